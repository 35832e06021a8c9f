// Matrices as a user meets them: matrix definitions and element references in the network, matrix
// files, matrix stamps with coefficient lists and coefficient files, and their numbered errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// An unformatted sequential file of 64-bit reals, one per record between 4-byte length markers.
std::string CoefficientFile(const std::vector<double>& values) {
  std::string file;
  for (double v : values) {
    const std::int32_t marker = sizeof v;
    file.append(reinterpret_cast<const char*>(&marker), 4);
    file.append(reinterpret_cast<const char*>(&v), sizeof v);
    file.append(reinterpret_cast<const char*>(&marker), 4);
  }
  return file;
}

// The error block after the row of stars: the heading, the message lines and the context.
std::vector<std::string> ErrorBlock(const std::string& listing, std::size_t lines) {
  std::vector<std::string> all = Lines(listing);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == " *********" && i + 1 + lines <= all.size())
      return std::vector<std::string>(all.begin() + static_cast<long>(i) + 1,
                                      all.begin() + static_cast<long>(i + 1 + lines));
  return {};
}

TEST(Matrices, NetworkMatricesFilesAndStampsDecode) {
  RunOptions o;
  o.files = {{"m.dat", "1 2, 3\n4k 5 6\n"}, {"s2.coef", CoefficientFile({2, -2, -2, 2})}};
  const std::string description =
      "Matrices of every kind\n"
      "$$DES\n"
      "$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n"
      "$MAT:\nS2(2,1);\nCOEF=<s2.coef>;\nEND;\n"
      "$NET:\n"
      "R1=5;\n"
      "MAT(A)(2,2)=(1,-2,R1,3);\n"
      "MAT(F)(2,3)=<m.dat>;\n"
      "MAT(B)(2,2);\n"
      "MAT(C)(2,2)=A*B+A;\n"
      "X=A.(2,1)+F.(2,3);\n"
      "C1(IN,OUT)=S1*2;  G2(OUT,0)=S2;\n"
      "R2(IN,0)=1k;\n"
      "END;\n"
      "$$STOP\n";
  auto r = RunTirmex(description, o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// Matrices of $CON computed from a matrix expression, element references in $CON and in the
// network, a matrix file and a stamp referenced by a capacitor, all in one description.
TEST(Matrices, ConstantMatrixExpressionsWithStampsAndReferences) {
  RunOptions o;
  o.files = {{"m.dat", "1 2, 3\n4k 5 6\n"}};
  const std::string description =
      "Constant matrices\n"
      "$$DES\n"
      "$CON:\nMAT(P)(2,3)=(1,2,3,4,5,6);\nMAT(Q)(3,2)=(7,8,9,10,11,12);\nMAT(S)(2,2)=P*Q;\nK=S.(2,2)*2;\nEND;\n"
      "$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n"
      "$NET:\nR1=5;\nMAT(A)(2,2)=(1,-2,R1,3);\nMAT(F)(2,3)=<m.dat>;\nX=A.(2,1)+F.(2,3)+K;\n"
      "C1(IN,OUT)=S1*2;\nR2(IN,0)=1k;\nR3(OUT,0)=1k;\nEND;\n"
      "$$STOP\n";
  auto r = RunTirmex(description, o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  const std::vector<std::string> lines = Lines(r.listing);
  for (const char* echoed : {" MAT(S)(2,2)=P*Q;", " K=S.(2,2)*2;", " C1(IN,OUT)=S1*2;"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), echoed), lines.end()) << echoed;
  EXPECT_EQ(lines.back(), " EXECUTION OF TIRMEX TERMINATED");
}

// Elements of a plain and of an internal matrix of the network named in an output list.
TEST(Matrices, OutputsNameMatrixElements) {
  auto r = RunTirmex(
      "$$DES\n$NET:\nMAT(A)(2,2)=(1,2,3,4);\nMAT(%I)(1,2)=(V(N),V(N));\nR1(N,0)=A.(1,1);\nJ1(N,0)=1;\nEND;\n"
      "$$TRA\n$OUT:\nA.(2,1),%I.(1,2);\nEND;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// A matrix declared without values holds zeros, also right after a matrix read from a file: every
// element, the last one too, and the file's matrix keeps its own values.
TEST(Matrices, AMatrixWithoutValuesAfterAFileMatrixHoldsZeros) {
  RunOptions o;
  o.files = {{"m.dat", "1 2\n3 4\n"}};
  auto r = RunTirmex("$$DES\n$NET:\nMAT(F)(2,2)=<m.dat>;\nMAT(B)(2,2);\nE1(A,0)=1;\nR1(A,0)=1k;\nEND;\n"
                     "$$D.C\n$OUT:\nF.(1,1); F.(2,2); B.(1,1); B.(1,2); B.(2,1); B.(2,2);\nEND;\n$$STOP\n",
                     o);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::pair<const char*, double> expected[] = {{"F.(1,1)", 1.0}, {"F.(2,2)", 4.0}, {"B.(1,1)", 0.0},
                                                     {"B.(1,2)", 0.0}, {"B.(2,1)", 0.0}, {"B.(2,2)", 0.0}};
  for (const auto& [name, value] : expected) {
    const std::string label = std::string(name) + ":";
    std::string shown;
    for (const std::string& line : Lines(r.listing))
      if (line.find(label) != std::string::npos) shown = line.substr(line.size() - 13);
    ASSERT_FALSE(shown.empty()) << name << "\n" << r.listing;
    EXPECT_EQ(std::stod(shown), value) << name;
  }
}

// A stamp enters its coefficients times its factor, added to what the other elements enter at its
// nodes. S1 is a unit conductance between its two nodes: as a G it is a conductance of the factor's
// value, as a C a capacitance of it. 1 V through 1 kOhm into G gives V(B) = 1 / (1 + 1k G); a C
// stamp behind 1 kOhm from a 1 V source charges with the time constant 1k x C; a G and a C stamp
// that share one literal factor each keep their own kind.
TEST(Matrices, AStampActsWithItsFactor) {
  const std::string stamp = "$$DES\n$CON: K=4; END;\n$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n$NET:\n"
                            "E1(IN,0)=1;\nR1(IN,B)=1k;\n";
  struct DcCase {
    const char* elements;
    double conductance;
  };
  const DcCase dc[] = {{"G1(B,0)=S1*2;", 2.0},
                       {"G1(B,0)=2*S1;", 2.0},
                       {"G1(B,0)=S1*1m;", 1e-3},
                       {"G1(B,0)=S1;", 1.0},
                       {"G1(B,0)=S1*K;", 4.0},
                       {"X=0.5*K;\nG1(B,0)=S1*X;", 2.0},
                       {"G1(B,0)=S1*1m;\nR2(B,0)=1k;", 2e-3},
                       {"R2(B,0)=1k;\nG1(B,0)=S1*1m;\nG2(B,0)=S1*1m;", 3e-3}};
  for (const DcCase& c : dc) {
    SCOPED_TRACE(c.elements);
    auto r = RunTirmex(stamp + c.elements + "\nEND;\n$$D.C\n$OUT: V(B); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    std::string shown;
    for (const std::string& line : Lines(r.listing))
      if (line.find("V(B):") != std::string::npos) shown = line.substr(line.find("V(B):") + 5);
    ASSERT_FALSE(shown.empty()) << r.listing;
    const double expected = 1.0 / (1.0 + 1e3 * c.conductance);
    EXPECT_NEAR(std::stod(shown), expected, 1e-6 * expected);
  }
  // A swept factor: the stamp follows it at every point.
  auto swept = RunTirmex(stamp + "G1(B,0)=S1*K;\nEND;\n$$D.C\n$PAR: SWEEP(K=1m,3m,1m); END;\n$OUT: V(B); END;\n$$STOP\n");
  ASSERT_EQ(swept.exitStatus, 0) << swept.listing;
  std::vector<double> points;
  for (const std::string& line : Lines(swept.listing))
    if (line.find("K= ") != std::string::npos && line.find("V(B):") != std::string::npos) {
      const double k = std::stod(line.substr(line.find("K= ") + 3));
      EXPECT_NEAR(std::stod(line.substr(line.find("V(B):") + 5)), 1.0 / (1.0 + 1e3 * k), 1e-6) << line;
      points.push_back(k);
    }
  EXPECT_EQ(points.size(), 3u) << swept.listing;

  struct TransientCase {
    const char* elements;
    double tau, final;
  };
  const TransientCase transient[] = {
      {"C1(B,0)=S1*1u;", 1e-3, 1.0},
      {"C1(B,0)=S1*2u;", 2e-3, 1.0},
      // 1 mF across 1 kOhm || 1 kOhm: 0.5 s towards 0.5 V.
      {"G1(B,0)=S1*1m;\nC1(B,0)=S1*1m;", 0.5, 0.5},
  };
  for (const TransientCase& c : transient) {
    SCOPED_TRACE(c.elements);
    const std::string grid = c.tau < 0.1 ? "TIME=0,4m,0.5m;" : "TIME=0,2,0.25;";
    auto r = RunTirmex(stamp + c.elements + "\nEND;\n$$TRA\n$INI: V(B)=0; END;\n$PAR: " +
                       grid + " ERROR=1E-6; END;\n$OUT: V(B); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::vector<double>> rows = ListingRows(r.listing);
    ASSERT_GE(rows.size(), 8u) << r.listing;
    for (const std::vector<double>& row : rows) {
      ASSERT_EQ(row.size(), 2u);
      EXPECT_NEAR(row[1], c.final * (1.0 - std::exp(-row[0] / c.tau)), 1e-4) << "TIME=" << row[0];
    }
  }

  // A factor that follows time: G = TIME siemens gives V(B) = 1 / (1 + 1k TIME) at every step after
  // the start row, which shows the start value.
  auto r = RunTirmex(stamp + "G1(B,0)=S1*TIME;\nEND;\n$$TRA\n$PAR: TIME=0,4m,0.5m; ERROR=1E-6; END;\n"
                             "$OUT: V(B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 9u) << r.listing;
  for (std::size_t k = 1; k < rows.size(); ++k)
    EXPECT_NEAR(rows[k][1], 1.0 / (1.0 + 1e3 * rows[k][0]), 1e-6) << "TIME=" << rows[k][0];

  // In the AC analysis the C stamp of 1 uF behind 1 kOhm has its corner at 1 / (2 pi 1m): 1/sqrt(2), -45 degrees.
  auto ac = RunTirmex(stamp + "C1(B,0)=S1*1u;\nEND;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=159.1549,159.1549,1; END;\n"
                              "$OUT: V(B); END;\n$$STOP\n");
  ASSERT_EQ(ac.exitStatus, 0) << ac.listing;
  bool found = false;
  for (const std::string& line : Lines(ac.listing)) {
    double f = 0, re = 0, im = 0, magnitude = 0, angle = 0;
    if (std::sscanf(line.c_str(), " %lf %lf %lf %lf %lf", &f, &re, &im, &magnitude, &angle) != 5 || f < 159 || f > 160)
      continue;
    found = true;
    EXPECT_NEAR(magnitude, std::sqrt(0.5), 1e-3) << line;
    EXPECT_NEAR(angle, -45.0, 1e-2) << line;
  }
  EXPECT_TRUE(found) << ac.listing;
}

// The poles and the gain that a POLZER listing gives: each root row as real and imaginary part.
struct PoleZeroListing {
  std::vector<std::pair<double, double>> poles;
  double gain = 0.0;
};
PoleZeroListing PolesAndGain(const std::string& listing) {
  PoleZeroListing p;
  bool poles = false;
  for (const std::string& line : Lines(listing)) {
    if (line.find("SYSTEM POLES") != std::string::npos) poles = true;
    if (line.find("NETWORK FUNCTION FROM SOURCE") != std::string::npos) poles = false;
    std::string text = line;
    std::replace(text.begin(), text.end(), 'D', 'E');
    double re = 0, im = 0, error = 0;
    if (poles && std::sscanf(text.c_str(), " %lf %lf %lf", &re, &im, &error) == 3) p.poles.emplace_back(re, im);
    if (const std::size_t at = text.find("NETWORK FUNCTION GAIN:"); at != std::string::npos)
      p.gain = std::stod(text.substr(at + 22));
  }
  return p;
}

// A capacitance stamp adds to the degree of the network's functions as its capacitors would: the
// pole-zero analysis finds the pole of 1 kOhm against the stamp. With a G stamp of 1 mS beside a C
// stamp of 1 uF the pole is at -(1m + 1m)/1u and the gain 1m/1u; a C stamp of its unit factor
// alone (1 F) puts it at -1m/1.
TEST(Matrices, APoleZeroAnalysisCountsTheCapacitanceOfAStamp) {
  struct Case {
    const char* elements;
    const char* polzer;
    double pole, gain;
  };
  const Case cases[] = {{"C1(B,0)=S1*1u;\nG1(B,0)=S1*GK;", "POLZER=318.31;", -2000.0, 1000.0},
                        {"C1(B,0)=S1;", "POLZER=1.5915E-4;", -1e-3, 1e-3},
                        {"C1(B,0)=S1*CK;\nR2(B,0)=1k;", "POLZER=318.31;", -2000.0, 1000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elements);
    const auto r = RunTirmex(std::string("Stamp poles\n$$DES\n$CON: GK=1m; CK=1u; END;\n$MAT:\nS1(1,2);\n"
                                         "COEF=1,-1,-1,1;\nEND;\n$NET:\nE1(IN,0)=1;\nR1(IN,B)=1k;\n") +
                             c.elements + "\nEND;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1m,1k,LOG:1; " + c.polzer +
                             " END;\n$OUT: V(B); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const PoleZeroListing p = PolesAndGain(r.listing);
    EXPECT_EQ(p.poles.size(), 1u) << r.listing;
    if (p.poles.size() != 1) continue;
    EXPECT_NEAR(p.poles[0].first, c.pole, 1e-9 * std::fabs(c.pole));
    EXPECT_NEAR(p.poles[0].second, 0.0, 1e-9 * std::fabs(c.pole));
    EXPECT_NEAR(p.gain, c.gain, 1e-9 * c.gain);
  }
}

// A parameter used as a stamp's factor moves the stamp's coefficients: the sensitivities of the DC,
// transient and AC analyses follow it. 1 V through R = 1 kOhm into the stamps G = GK and C = CK:
// DC V = g/(g + GK), dV/dGK = -g/(g + GK)^2 = -250; a transient from 0 towards 1 V through the C
// stamp alone, V = 1 - e^(-t/RC), (CK/V) dV/dCK = -(t/RC) e^(-t/RC)/(1 - e^(-t/RC)), -0.58198 at t =
// RC; AC V = g/(g + GK + j omega CK), dV/dGK = -g/Y^2.
TEST(Matrices, SensitivitiesFollowAParameterThatIsAStampsFactor) {
  const std::string head = "Stamp sensitivities\n$$DES\n$CON: GK=1m; CK=1u; END;\n$MAT:\nS1(1,2);\n"
                           "COEF=1,-1,-1,1;\nEND;\n$NET:\nE1(IN,0)=1;\nR1(IN,B)=1k;\n";
  const auto dc = RunTirmex(head + "G1(B,0)=S1*GK;\nC1(B,0)=S1*CK;\nEND;\n$$D.C\n"
                                   "$OUT: (V(B),DER(GK)); (V(B),SEN(GK)); END;\n$$STOP\n");
  ASSERT_EQ(dc.exitStatus, 0) << dc.listing;
  std::vector<double> dcValues;
  for (const std::string& line : Lines(dc.listing))
    if (line.find("(V(B)") != std::string::npos && line.find("GK):") != std::string::npos)
      dcValues.push_back(std::stod(line.substr(line.find("GK):") + 4)));
  ASSERT_EQ(dcValues.size(), 2u) << dc.listing;
  EXPECT_NEAR(dcValues[0], -250.0, 1e-6 * 250.0);
  EXPECT_NEAR(dcValues[1], -0.5, 1e-6);

  const auto transient = RunTirmex(head + "C1(B,0)=S1*CK;\nEND;\n$$TRA\n$PAR: TIME=0,2m,1m; ERROR=1E-7; END;\n"
                                          "$OUT: (V(B),SEN(CK)); END;\n$$STOP\n");
  ASSERT_EQ(transient.exitStatus, 0) << transient.listing;
  const std::vector<std::vector<double>> rows = ListingRows(transient.listing);
  ASSERT_EQ(rows.size(), 2u) << transient.listing;  // the start row has no value: "un-defined"
  for (const std::vector<double>& row : rows) {
    const double x = row[0] / 1e-3;
    EXPECT_NEAR(row[1], -x * std::exp(-x) / (1.0 - std::exp(-x)), 1e-4) << "TIME=" << row[0];
  }

  const auto ac = RunTirmex(head + "G1(B,0)=S1*GK;\nC1(B,0)=S1*CK;\nEND;\n$$A.C\n$SOU: E1=1; END;\n"
                                   "$PAR: FREQ=318.31,318.31,1; END;\n$OUT: (V(B),SEN(GK)); END;\n"
                                   "$DUM: FREQ; (REAL(V(B)),DER(GK)); (IMAG(V(B)),DER(GK)); VALUEFORMAT(E16T); END;\n"
                                   "$$STOP\n");
  ASSERT_EQ(ac.exitStatus, 0) << ac.listing;
  const std::vector<std::vector<double>> values = tirmex_test::DumpRows(ac.File("tirmex.dmp"));
  ASSERT_EQ(values.size(), 1u);
  ASSERT_EQ(values[0].size(), 3u);
  using Complex = std::complex<double>;
  const Complex Y(2e-3, 6.283185307179586 * values[0][0] * 1e-6), V = 1e-3 / Y, dV = -1e-3 / (Y * Y);
  EXPECT_NEAR(values[0][1], dV.real(), 1e-9 * std::abs(dV));
  EXPECT_NEAR(values[0][2], dV.imag(), 1e-9 * std::abs(dV));
  // The relative table: each column's derivative times GK over the column (angle and dB over 100).
  const double s = std::norm(V), m = std::abs(V), dm = (V.real() * dV.real() + V.imag() * dV.imag()) / m;
  const double expected[5] = {dV.real() * 1e-3 / V.real(), dV.imag() * 1e-3 / V.imag(), dm * 1e-3 / m,
                              (V.real() * dV.imag() - V.imag() * dV.real()) * 57.2957795131 / s * 1e-5,
                              dm * 8.68588963806 / m * 1e-5};
  bool found = false;
  for (const std::string& line : Lines(ac.listing)) {
    double f = 0, columns[5] = {};
    if (std::sscanf(line.c_str(), " %lf %lf %lf %lf %lf %lf", &f, &columns[0], &columns[1], &columns[2], &columns[3],
                    &columns[4]) != 6 || f < 318 || f > 319)
      continue;
    found = true;
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(columns[k], expected[k], std::max(1e-3 * std::fabs(expected[k]), k >= 3 ? 1e-3 : 1e-12)) << k;
  }
  EXPECT_TRUE(found) << ac.listing;
}

// An element of a matrix read from a file may be given again in the network, whatever the length of
// the matrix's name; a matrix given by a list keeps its elements (message 275).
TEST(Matrices, AnElementOfAFileMatrixIsUpdatedInTheNetwork) {
  RunOptions o;
  o.files = {{"b.dat", "1 2\n3 4\n"}};
  auto r = RunTirmex("$$DES\n$NET:\nMAT(B)(2,2)=<b.dat>;\nB.(1,2)=10;\nE1(A,0)=B.(1,2)+B.(2,2);\nR1(A,0)=1k;\nEND;\n"
                     "$$D.C\n$OUT: B.(1,1); B.(1,2); B.(2,2); V(A); END;\n$$STOP\n",
                     o);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::pair<const char*, double> expected[] = {{"B.(1,1)", 1.0}, {"B.(1,2)", 10.0}, {"B.(2,2)", 4.0}, {"V(A)", 14.0}};
  for (const auto& [name, value] : expected) {
    const std::string label = std::string(name) + ":";
    std::string shown;
    for (const std::string& line : Lines(r.listing))
      if (line.find(label) != std::string::npos) shown = line.substr(line.size() - 13);
    ASSERT_FALSE(shown.empty()) << name << "\n" << r.listing;
    EXPECT_EQ(std::stod(shown), value) << name;
  }

  auto listed = RunTirmex("$$DES\n$NET:\nMAT(B)(2,2)=(1,2,3,4);\nB.(1,2)=10;\nR1(A,0)=1k;\nEND;\n$$STOP\n");
  EXPECT_EQ(listed.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(listed.listing, 2),
            (std::vector<std::string>{" Error 275  (during input decoding, section/subsection $$DES $NET)",
                                      " Only matrices defined by data from file can be overwritten"}))
      << listed.listing;
}

// In $CON every element is a parameter: M.(i,j)=value; sets it wherever it stands after the matrix,
// whatever gave the matrix, and what is computed from it later sees the new value.
TEST(Matrices, AnElementOfAConstantMatrixIsSetLikeAParameter) {
  RunOptions o;
  o.files = {{"m.dat", "1 2 3\n4 5 6\n7 8 1\n"}};
  auto r = RunTirmex("$$DES\n$CON:\nMAT(M)(3,3)=<m.dat>;\nM.(3,3)=9;\nMAT(L)(2,2)=(1,2,3,4);\nX=1;\nL.(1,2)=7;\n"
                     "MAT(P)(2,2)=L*L;\nK=M.(1,1)+M.(3,3);\nEND;\n"
                     "$NET:\nE1(A,0)=K;\nR1(A,0)=1k;\nEND;\n"
                     "$$D.C\n$OUT: M.(3,2); M.(3,3); L.(1,2); P.(1,1); P.(1,2); V(A); END;\n$$STOP\n",
                     o);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  // L = (1 7; 3 4): L*L = (22 35; 15 37).
  const std::pair<const char*, double> expected[] = {{"M.(3,2)", 8.0},  {"M.(3,3)", 9.0},  {"L.(1,2)", 7.0},
                                                     {"P.(1,1)", 22.0}, {"P.(1,2)", 35.0}, {"V(A)", 10.0}};
  for (const auto& [name, value] : expected) {
    const std::string label = std::string(name) + ":";
    std::string shown;
    for (const std::string& line : Lines(r.listing))
      if (line.find(label) != std::string::npos) shown = line.substr(line.size() - 13);
    ASSERT_FALSE(shown.empty()) << name << "\n" << r.listing;
    EXPECT_EQ(std::stod(shown), value) << name;
  }
}

TEST(Matrices, ErrorsAreNumberedAfterTheStatement) {
  struct Case {
    std::string subsections;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {"$NET:\nMAT(A)(2,2)=(1,2,3);\nEND;\n",
       {" Error 481  (during input decoding, section/subsection $$DES $NET)",
        " Number of matrix elements not in accordance with dimension-", " declarations", " [A]"}},
      {"$NET:\nMAT(A)(2,2);\nX=A.(3,1);\nEND;\n",
       {" Error 497  (during input decoding, section/subsection $$DES $NET)",
        " Row index for matrix element outside range", " [A]"}},
      {"$NET:\nMAT(A)(2,2)=<short.dat>;\nEND;\n",
       {" Error 273  (during input decoding, section/subsection $$DES $NET)",
        " Wrong number of elements in matrix file"}},
      {"$MAT:\nS1(1,1);\nCOEF=1;\nEND;\n$NET:\nEND;\n",
       {" Error 322  (during input decoding, section/subsection $$DES $MAT)",
        " An external node identifier occurs more then once"}},
      {"$MAT:\nS1(1,3);\nCOEF=1,2,3,4;\nEND;\n$NET:\nEND;\n",
       {" Error 362  (during input decoding, section/subsection $$DES $MAT)",
        " External node-identifiers should be positive integer numbers"}},
      {"$CON:\nMAT(P)(2,3);\nMAT(S)(3,3)=P*P;\nEND;\n$NET:\nEND;\n",
       {" Error 483  (during input decoding, section/subsection $$DES $CON)",
        " Imcompatible matrices for multiplication"}},
      {"$CON:\nMAT(P)(2,3);\nMAT(S)(3,3)=P;\nEND;\n$NET:\nEND;\n",
       {" Error 575  (during input decoding, section/subsection $$DES $CON)",
        " Incompatible matrices on the two sides of assignment statement"}},
      {"$NET:\nMAT(A)(2,2);\nX=A.(0,1);\nEND;\n",
       {" Error 497  (during input decoding, section/subsection $$DES $NET)",
        " Row index for matrix element outside range", " [A]"}},
  };
  RunOptions o;
  o.files = {{"short.dat", "1 2 3\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsections);
    auto r = RunTirmex("$$DES\n" + c.subsections + "$$STOP\n", o);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(r.listing, c.block.size()), c.block) << r.listing;
  }
}

}  // namespace
