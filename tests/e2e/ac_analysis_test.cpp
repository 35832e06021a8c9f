// The AC analysis as a user runs it: "tirmex -B" on small networks whose transfer functions, group
// delays, sensitivities and port admittances are known in closed form; the values are read from an
// AC dump written with 16 digits, the layout from the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::ErrorBlock;
using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegree = 57.29577951308232;

// The six AC columns of one output, as the dump writes them.
std::string AllColumns(const std::string& q) {
  return "REAL(" + q + "); IMAG(" + q + "); MAGN(" + q + ");\nANGLE(" + q + "); DB(" + q + "); DELAY(" + q + ");\n";
}

std::string AcDescription(const std::string& title, const std::string& network, const std::string& sources,
                          const std::string& sweep, const std::string& outputs, const std::string& dump,
                          const std::string& extra = "") {
  return title + "\n$$DES\n" + network + "$$A.C\n$SOU:\n" + sources + "END;\n$PAR:\n" + sweep + "END;\n" + extra +
         "$OUT:\n" + outputs + "END;\n$DUM:\n" + dump + "VALUEFORMAT(E16T);\nEND;\n$$STOP\n";
}

// Log sweep frequencies: start x ratio^i by repeated multiplication, as the sweep takes them.
std::vector<double> LogFrequencies(double start, int perDecade, int count) {
  std::vector<double> f;
  const double ratio = std::pow(10.0, 1.0 / perDecade);
  double v = start / ratio;
  for (int i = 0; i < count; ++i) f.push_back(v *= ratio);
  return f;
}

// The group delay -d(arg H)/d(omega) of H = 1/D from D and dD/d(omega).
double DelayOfReciprocal(Complex D, Complex dD) { return (dD * std::conj(D)).imag() / std::norm(D); }

void ExpectColumns(const std::vector<double>& row, std::size_t at, Complex H, double delay, double tolerance,
                   const std::string& what) {
  ASSERT_GE(row.size(), at + 6) << what;
  const double m = std::abs(H);
  auto near = [&](double actual, double expected, double scale, const char* column) {
    EXPECT_NEAR(actual, expected, tolerance * scale) << what << " " << column;
  };
  near(row[at], H.real(), m, "REAL");
  near(row[at + 1], H.imag(), m, "IMAG");
  near(row[at + 2], m, m, "MAGN");
  near(row[at + 3], std::arg(H) * kDegree, 180.0, "ANGLE");
  near(row[at + 4], 20.0 * std::log10(m), 1.0, "DB");
  near(row[at + 5], delay, std::fabs(delay), "DELAY");
}

TEST(AcAnalysis, RcLowPassMatchesItsTransferFunctionAtEveryPoint) {
  constexpr double R = 1e3, C = 1e-6;
  const auto r = RunTirmex(AcDescription("RC low-pass", "$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n",
                                         "E1=1;\n", "FREQ=10,100K,LOG:10;\n", "V(OUT);\n", AllColumns("V(OUT)")));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  const std::vector<double> f = LogFrequencies(10, 10, 41);
  ASSERT_EQ(rows.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double w = kTwoPi * f[i];
    const Complex H = 1.0 / Complex(1.0, w * R * C);
    ExpectColumns(rows[i], 0, H, R * C / (1.0 + w * w * R * R * C * C), 1e-9, "f=" + std::to_string(f[i]));
  }
  // One progress line per point, then the table with its headings and 41 rows.
  int solving = 0;
  for (const std::string& line : Lines(r.console)) solving += line.find(" - SOLVING") != std::string::npos ? 1 : 0;
  EXPECT_EQ(solving, 41);
  EXPECT_NE(r.console.find("FREQ= 1.000E+01 - SOLVING"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("PROCESSING OF: V(OUT)  FOR OUTPUT TABLES"), std::string::npos) << r.console;
  EXPECT_NE(r.listing.find("     FREQ        REAL       IMAG       MAGN        ANGLE       DB      GR-DEL"),
            std::string::npos)
      << r.listing;
  EXPECT_NE(r.listing.find("  1.00000E+01  9.961E-01 -6.258E-02  9.980E-01     -3.595     -0.017  9.961E-04"),
            std::string::npos)
      << r.listing;
}

// An open RC ladder of 60 sections (1 kOhm, 1 nF) fed by a voltage source, against its cascade
// computed in long double: V(k) = V(k - 1) / (1 + R Y(k)), Y(k) = s C + Y(k + 1) / (1 + R Y(k + 1)).
// Eliminated from its open end, the ladder leaves the source node with a pivot of exactly zero at
// 0 Hz (every capacitor entry is zero there and the open ladder draws no current), so it is
// enlarged and corrected; at the low end of the logarithmic sweep the pivot is a small fraction of
// its row, enlarged below the tolerance and kept above it, and its reciprocal serves the rows after
// it. Each point must agree with the cascade to 1e-12 of the voltage's size.
TEST(AcAnalysis, AnOpenLadderFollowsItsCascadeFromZeroFrequencyUp) {
  using Exact = std::complex<long double>;
  constexpr int kSections = 60;
  constexpr long double R = 1e3L, C = 1e-9L;
  const int probes[] = {1, 30, kSections};
  std::string network = "$NET:\nE1(N0,0)=0;\n", dump;
  for (int k = 1; k <= kSections; ++k)
    network += "R" + std::to_string(k) + "(N" + std::to_string(k - 1) + ",N" + std::to_string(k) + ")=1k;  C" +
               std::to_string(k) + "(N" + std::to_string(k) + ",0)=1n;\n";
  network += "END;\n";
  for (int p : probes) dump += "REAL(V(N" + std::to_string(p) + ")); IMAG(V(N" + std::to_string(p) + "));\n";
  struct Sweep {
    const char* statement;
    std::vector<double> frequencies;
  };
  const Sweep sweeps[] = {{"FREQ=0,1K,250;\n", {0, 250, 500, 750, 1000}},
                          {"FREQ=1E-3,1E6,LOG:4;\n", LogFrequencies(1e-3, 4, 37)}};
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.statement);
    const auto r = RunTirmex(AcDescription("Open ladder", network, "E1=1;\n", sweep.statement, "V(N60);\n", dump));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), sweep.frequencies.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Exact s(0.0L, static_cast<long double>(kTwoPi * sweep.frequencies[i]));
      Exact Y[kSections + 1], V[kSections + 1];
      Y[kSections] = s * C;
      for (int k = kSections - 1; k >= 1; --k) Y[k] = s * C + Y[k + 1] / (1.0L + R * Y[k + 1]);
      V[0] = 1.0L;
      for (int k = 1; k <= kSections; ++k) V[k] = V[k - 1] / (1.0L + R * Y[k]);
      ASSERT_EQ(rows[i].size(), 2 * std::size(probes));
      for (std::size_t j = 0; j < std::size(probes); ++j) {
        const Exact expected = V[probes[j]];
        const Exact got(rows[i][2 * j], rows[i][2 * j + 1]);
        EXPECT_LE(std::abs(got - expected), 1e-12L * std::abs(expected))
            << "f=" << sweep.frequencies[i] << " V(N" << probes[j] << ")";
      }
    }
  }
}

// A logarithmic sweep from a high frequency down to a low one takes the same points downwards.
// The operating point before an AC analysis is solved and labelled at the TIME of the D.C section,
// 0 when it gives none, never at the first frequency. J3 feeds TIME x 1 mA (less 1e-9 V(C)^2) into
// 1k, so V(C) shows the TIME the point was solved at, within the square term's 1e-6 relative.
TEST(AcAnalysis, TheOperatingPointBeforeItIsSolvedAtItsOwnTime) {
  struct Case {
    const char* dcParameters;
    double time;
  };
  const Case cases[] = {{"", 0.0}, {"$PAR: TIME=2; END;\n", 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const auto r = RunTirmex(std::string("Point before AC\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,0)=1k;\n"
                                         "J3(C,0)=-TIME*1m-V(C)*V(C)*1E-9;\nR3(C,0)=1k;\nEND;\n$$D.C\n") +
                             c.dcParameters + "$OUT: V(C); END;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,100,LOG:1; END;\n" +
                             "$OUT: V(A); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::regex point(R"(^  TIME= (-?[0-9]\.[0-9]{6}E[-+][0-9]{2})    V\(C\): +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
    std::smatch m;
    int points = 0;
    for (const std::string& line : Lines(r.listing)) {
      if (!std::regex_match(line, m, point)) continue;
      ++points;
      EXPECT_EQ(std::stod(m[1]), c.time) << line;
      EXPECT_NEAR(std::stod(m[2]), c.time, 1e-5 + 1e-5 * c.time) << line;
    }
    EXPECT_EQ(points, 1) << r.listing;
  }
}

// An IF on TIME beside an AC section: the operating point and the response take the part the
// condition picks at the TIME of the D.C section, and that part alone (both parts' resistors were
// summed into the fixed part, and a value statement on time was read as 0 before it was set). R1 =
// 1k over the lower resistor R at A (C1 carries no DC current: V(A) = V(B) = R/(R1 + R)), R3 = 1k into
// C1 = 1u at B: V(A) = Z/(R1 + Z) with Z = R || (R3 + 1/(jwC1)), V(B) = V(A)/(1 + jwR3C1).
TEST(AcAnalysis, AnIfOnTimeTakesOnlyItsPartForTheOperatingPointAndTheResponse) {
  constexpr double R1 = 1e3, R3 = 1e3, C1 = 1e-6;
  const char* both = "IF(TIME.GT.1m)THEN R2(A,0)=1k; ELSE R2(A,0)=3k; ENDIF;\n";
  struct Case {
    const char* what;
    const char* lower;  // what stands from A to ground
    const char* dcParameters;
    double R;
  };
  const Case cases[] = {
      {"a resistor in each part, THEN taken", both, "$PAR: TIME=2m; END;\n", 1e3},
      {"a resistor in each part, ELSE taken", both, "", 3e3},
      {"a resistor in the THEN part alone, beside 3k", "R4(A,0)=3k;\nIF(TIME.GT.1m)THEN R2(A,0)=1k; ELSE ENDIF;\n",
       "$PAR: TIME=2m; END;\n", 750.0},
      {"a value that the IF picks", "IF(TIME.GT.1m)THEN X=1k; ELSE X=3k; ENDIF;\nR2(A,0)=X;\n",
       "$PAR: TIME=2m; END;\n", 1e3},
      {"a value on TIME", "X=1k+TIME*1E6;\nR2(A,0)=X;\n", "$PAR: TIME=2m; END;\n", 3e3},
  };
  const std::vector<double> f = LogFrequencies(100, 1, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex(std::string("IF on TIME beside AC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=1k;\n") + c.lower +
                             "R3(A,B)=1k;\nC1(B,0)=1u;\nEND;\n$$D.C\n" + c.dcParameters +
                             "$OUT: V(A); V(B); END;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=100,10K,LOG:1; END;\n"
                             "$OUT: V(B); END;\n$DUM:\nREAL(V(A)); IMAG(V(A)); REAL(V(B)); IMAG(V(B));\n"
                             "VALUEFORMAT(E16T);\nEND;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const double dc = c.R / (R1 + c.R);
    const std::regex point(R"(^  TIME= [-0-9.E+]+    V\(A\): +([-0-9.E+]+)$)");
    const std::regex next(R"(^ {24}V\(B\): +([-0-9.E+]+)$)");
    const std::vector<std::string> lines = Lines(r.listing);
    int points = 0;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
      std::smatch a, b;
      if (!std::regex_match(lines[k], a, point)) continue;
      ++points;
      EXPECT_NEAR(std::stod(a[1]), dc, 1e-6) << lines[k];
      ASSERT_TRUE(std::regex_match(lines[k + 1], b, next)) << lines[k + 1];
      EXPECT_NEAR(std::stod(b[1]), dc, 1e-6) << lines[k + 1];
    }
    EXPECT_EQ(points, 1) << r.listing;
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), f.size()) << r.listing;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const Complex jw(0.0, kTwoPi * f[i]);
      const Complex branch = R3 + 1.0 / (jw * C1);
      const Complex Z = c.R * branch / (c.R + branch);
      const Complex A = Z / (R1 + Z), B = A / (1.0 + jw * R3 * C1);
      ASSERT_EQ(rows[i].size(), 4u);
      EXPECT_LE(std::abs(Complex(rows[i][0], rows[i][1]) - A), 1e-9 * std::abs(A)) << "V(A) f=" << f[i];
      EXPECT_LE(std::abs(Complex(rows[i][2], rows[i][3]) - B), 1e-9 * std::abs(B)) << "V(B) f=" << f[i];
    }
  }
}

TEST(AcAnalysis, AFallingLogarithmicSweepStepsDown) {
  constexpr double R = 1e3, C = 1e-6;
  const auto r = RunTirmex(AcDescription("RC low-pass", "$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n",
                                         "E1=1;\n", "FREQ=10K,10,LOG:2;\n", "V(OUT);\n", AllColumns("V(OUT)")));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 7u) << r.listing;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double f = 1e4 * std::pow(10.0, -0.5 * static_cast<double>(i));
    const double w = kTwoPi * f;
    const Complex H = 1.0 / Complex(1.0, w * R * C);
    ExpectColumns(rows[i], 0, H, R * C / (1.0 + w * w * R * R * C * C), 1e-9, "f=" + std::to_string(f));
  }
}

TEST(AcAnalysis, SeriesRlcAndButterworthLadderMatchClosedForms) {
  // Series RLC (100 ohm, 10 mH, 1 uF), output across C: H = 1/(1 - w^2 LC + jwRC); |H| = Q = 1 at w0.
  {
    constexpr double R = 100, L = 10e-3, C = 1e-6;
    const auto r = RunTirmex(AcDescription(
        "Series RLC", "$NET:\nE1(IN,0)=0;\nR1(IN,A)=100;\nL1(A,OUT)=10m;\nC1(OUT,0)=1u;\nEND;\n", "E1=1;\n",
        "FREQ=100,100K,LOG:20;\n", "V(OUT);\n", AllColumns("V(OUT)")));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    const std::vector<double> f = LogFrequencies(100, 20, 61);
    ASSERT_EQ(rows.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      const double w = kTwoPi * f[i];
      const Complex D(1.0 - w * w * L * C, w * R * C), dD(-2.0 * w * L * C, R * C);
      ExpectColumns(rows[i], 0, 1.0 / D, DelayOfReciprocal(D, dD), 1e-9, "RLC f=" + std::to_string(f[i]));
    }
  }
  // Third-order Butterworth (1, 2, 1) between 1-ohm terminations, scaled to 1 kHz.
  {
    constexpr double wc = kTwoPi * 1000.0;
    const std::string network = "$CON: CV=1/(2*PI*1000); LV=2/(2*PI*1000); END;\n$NET:\nE1(S,0)=0;\nRS(S,IN)=1;\n"
                                "C1(IN,0)=CV;\nL2(IN,OUT)=LV;\nC3(OUT,0)=CV;\nRL(OUT,0)=1;\nEND;\n";
    const auto r = RunTirmex(AcDescription("Butterworth", network, "E1=1;\n", "FREQ=10,100K,LOG:10;\n", "V(OUT);\n",
                                           AllColumns("V(OUT)")));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    const std::vector<double> f = LogFrequencies(10, 10, 41);
    ASSERT_EQ(rows.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      const double W = kTwoPi * f[i] / wc;
      const double magnitude = 0.5 / std::sqrt(1.0 + std::pow(W, 6));
      const double delay = (2.0 + W * W + 2.0 * std::pow(W, 4)) / ((1.0 + std::pow(W, 6)) * wc);
      ASSERT_GE(rows[i].size(), 6u);
      EXPECT_NEAR(rows[i][2], magnitude, 1e-9 * magnitude) << f[i];
      EXPECT_NEAR(rows[i][5], delay, 1e-9 * delay) << f[i];
    }
  }
}

TEST(AcAnalysis, ATransportDelayTurnsThePhaseAndDelaysTheGroup) {
  const std::string network = "$NET:\nE1(IN,0)=0;\nR1(IN,0)=1k;\nE2(OUT,0)=DEL(V(IN),1m);\nR2(OUT,0)=1k;\nEND;\n";
  const auto r = RunTirmex(
      AcDescription("Delay", network, "E1=1;\n", "FREQ=50,1000,50;\n", "V(OUT);\n", AllColumns("V(OUT)")));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 20u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double f = 50.0 * static_cast<double>(i + 1);
    const Complex H = std::exp(Complex(0.0, -kTwoPi * f * 1e-3));
    ExpectColumns(rows[i], 0, H, 1e-3, 1e-9, "f=" + std::to_string(f));
  }
  // At 250 Hz the output is -j V(IN).
  EXPECT_LT(std::fabs(rows[4][0]), 1e-12);
  EXPECT_NEAR(rows[4][1], -1.0, 1e-12);
}

TEST(AcAnalysis, AdjointSensitivitiesMatchTheirClosedForms) {
  constexpr double R = 1e3, C = 1e-6, A = 2.0;
  const std::string network = "$CON: A=2; RV=1k; CV=1u; END;\n$NET:\nE1(IN,0)=A;\nR1(IN,OUT)=RV;\nC1(OUT,0)=CV;\nEND;\n";
  const std::string dump = "(REAL(V(OUT)),DER(RV,CV,A));\n(IMAG(V(OUT)),DER(RV,CV,A));\n"
                           "(MAGN(V(OUT)),SEN(A));\n";
  const auto r = RunTirmex(
      AcDescription("RC sensitivities", network, "E1=A;\n", "FREQ=10,100K,LOG:5;\n", "V(OUT);\n(V(OUT),SEN(RV,CV,A));\n", dump));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  const std::vector<double> f = LogFrequencies(10, 5, 21);
  ASSERT_EQ(rows.size(), f.size()) << r.File("tirmex.dmp");
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double w = kTwoPi * f[i];
    const Complex D(1.0, w * R * C), jw(0.0, w);
    const Complex expected[3] = {-A * jw * C / (D * D), -A * jw * R / (D * D), 1.0 / D};  // by RV, CV, A
    ASSERT_GE(rows[i].size(), 7u);
    for (int p = 0; p < 3; ++p) {
      const Complex got(rows[i][static_cast<std::size_t>(p)], rows[i][static_cast<std::size_t>(3 + p)]);
      EXPECT_LT(std::abs(got - expected[p]), 1e-8 * std::abs(expected[p])) << "parameter " << p << " f=" << f[i];
    }
    // |V| is proportional to the source amplitude.
    EXPECT_NEAR(rows[i][6], 1.0, 1e-9) << f[i];
  }
  EXPECT_NE(r.listing.find("SENS(V(OUT),RV) (Relative Sensitivity)"), std::string::npos);
  EXPECT_NE(r.listing.find("     FREQ        REAL       IMAG       MAGN        DEG/%      DB/%     GR-DEL"),
            std::string::npos)
      << r.listing;
}

// An RC whose output is delayed by 1 ms: asking for sensitivities keeps the delay in the matrix,
// V(B) = e^(-jw 1ms)/(1 + jwRC) and dV(B)/dR = -jwC V(B)/(1 + jwRC).
TEST(AcAnalysis, ADelayStaysInTheMatrixWhenSensitivitiesAreAsked) {
  constexpr double R = 1e3, C = 1e-6, tau = 1e-3;
  const std::string network =
      "$CON: RV=1k; END;\n$NET:\nE1(IN,0)=0;\nR1(IN,A)=RV;\nC1(A,0)=1u;\nE2(B,0)=DEL(V(A),1m);\nR2(B,0)=1k;\nEND;\n";
  const std::string dump = "REAL(V(B)); IMAG(V(B));\n(REAL(V(B)),DER(RV));\n(IMAG(V(B)),DER(RV));\n";
  const auto r = RunTirmex(
      AcDescription("Delay sensitivities", network, "E1=1;\n", "FREQ=10,10K,LOG:2;\n", "V(B);\n(V(B),SEN(RV));\n", dump));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  const std::vector<double> f = LogFrequencies(10, 2, 7);
  ASSERT_EQ(rows.size(), f.size()) << r.File("tirmex.dmp");
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double w = kTwoPi * f[i];
    const Complex D(1.0, w * R * C), H = std::exp(Complex(0.0, -w * tau)) / D;
    const Complex dH = -Complex(0.0, w * C) * H / D;
    ASSERT_GE(rows[i].size(), 4u);
    EXPECT_LT(std::abs(Complex(rows[i][0], rows[i][1]) - H), 1e-9) << f[i];
    EXPECT_LT(std::abs(Complex(rows[i][2], rows[i][3]) - dH), 1e-8 * std::abs(dH)) << f[i];
  }
}

TEST(AcAnalysis, FrequencyDependentComponentsEnterValueAndGroupDelay) {
  // G1 = OMEGA x 1u is a conductance that grows with frequency; J2 = 2m V + 1u V' is linear in a
  // variable and its time derivative, whatever the operating point.
  constexpr double R = 1e3;
  const std::string network = "$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nG1(OUT,0)=OMEGA*1u;\n"
                              "J2(OUT,0)=2m*V(OUT)+1u*V(OUT)';\nEND;\n";
  const auto r = RunTirmex(AcDescription("Frequency-dependent", network, "E1=1;\n", "FREQ=10,100K,LOG:4;\n",
                                         "V(OUT);\n", AllColumns("V(OUT)")));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  const std::vector<double> f = LogFrequencies(10, 4, 17);
  ASSERT_EQ(rows.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double w = kTwoPi * f[i];
    const Complex Y = Complex(1e-6 * w + 2e-3, 2e-6 * w), dY(1e-6, 2e-6);
    const Complex D = 1.0 + R * Y, dD = R * dY;
    ExpectColumns(rows[i], 0, 1.0 / D, DelayOfReciprocal(D, dD), 1e-9, "f=" + std::to_string(f[i]));
  }
}

TEST(AcAnalysis, AComponentOfManyVariablesKeepsEveryCoefficient) {
  // 50 node voltages of 0.5 each drive one current source: more variables than a fixed work table of
  // 47 would hold.
  std::string network = "$NET:\nE1(IN,0)=0;\n";
  std::string terms;
  for (int k = 1; k <= 50; ++k) {
    network += "R" + std::to_string(k) + "(IN,N" + std::to_string(k) + ")=1k; RG" + std::to_string(k) + "(N" +
               std::to_string(k) + ",0)=1k;\n";
    terms += (k > 1 ? "+" : "") + std::string("V(N") + std::to_string(k) + ")";
  }
  std::string statement = "J1(OUT,0)=-1m*(" + terms + ");";
  for (std::size_t at = 0; at < statement.size(); at += 78) network += statement.substr(at, 78) + "\n";
  network += "ROUT(OUT,0)=1k;\nEND;\n";
  const auto r = RunTirmex(AcDescription("Wide group", network, "E1=1;\n", "FREQ=1,1;\n", "V(OUT);\n",
                                         "REAL(V(OUT)); IMAG(V(OUT));\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_GE(rows[0].size(), 2u);
  EXPECT_NEAR(rows[0][0], 25.0, 1e-12);
  EXPECT_EQ(rows[0][1], 0.0);
}

TEST(AcAnalysis, PostProcessedQuantitiesCarryTheirSensitivities) {
  // H = V(OUT)/V(IN) of an RC low-pass: dH/dC = -jwR/(1 + jwRC)^2 through the complex interpreter.
  constexpr double R = 1e3, C = 1e-6;
  const std::string network = "$CON: RV=1k; CV=1u; END;\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=RV;\nC1(OUT,0)=CV;\nEND;\n";
  const auto r = RunTirmex(AcDescription("Post-processing sensitivities", network, "E1=2;\n", "FREQ=10,100K,LOG:2;\n",
                                         "H;\n", "(REAL(H),DER(CV)); (IMAG(H),DER(CV)); (MAGN(H),DER(CV));\n",
                                         "$POS: H=V(OUT)/V(IN); END;\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  const std::vector<double> f = LogFrequencies(10, 2, 9);
  ASSERT_EQ(rows.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double w = kTwoPi * f[i];
    const Complex D(1.0, w * R * C), H = 1.0 / D, d = Complex(0.0, -w * R) / (D * D);
    ASSERT_GE(rows[i].size(), 3u);
    EXPECT_LT(std::abs(Complex(rows[i][0], rows[i][1]) - d), 1e-8 * std::abs(d)) << f[i];
    const double magnitude = (H.real() * d.real() + H.imag() * d.imag()) / std::abs(H);
    EXPECT_NEAR(rows[i][2], magnitude, 1e-8 * std::fabs(magnitude)) << f[i];
  }
}

TEST(AcAnalysis, SourcesGiveTheirValueInEveryForm) {
  const struct {
    const char* network;
    const char* source;
    Complex expected;  // V(A)
  } cases[] = {
      {"E1(A,0)=0;\nR1(A,0)=1k;\n", "E1=3;\n", {3.0, 0.0}},
      {"E1(A,0)=0;\nR1(A,0)=1k;\n", "E1=COM(1,-1);\n", {1.0, -1.0}},
      {"E1(A,0)=0;\nR1(A,0)=1k;\n", "E1=POL(2,90);\n", {0.0, 2.0}},
      // A current source from A to the reference draws its value out of A.
      {"J1(A,0)=0;\nR1(A,0)=1k;\n", "J1=1m;\n", {-1.0, 0.0}},
      {"J1(0,A)=0;\nR1(A,0)=1k;\n", "J1=POL(1m,180);\n", {-1.0, 0.0}},
  };
  for (const auto& c : cases) {
    const auto r = RunTirmex(AcDescription("Source forms", std::string("$NET:\n") + c.network + "END;\n", c.source,
                                           "FREQ=1,1;\n", "V(A);\n", "REAL(V(A)); IMAG(V(A));\n"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), 1u) << c.source;
    ASSERT_GE(rows[0].size(), 2u);
    EXPECT_NEAR(rows[0][0], c.expected.real(), 1e-12) << c.source;
    EXPECT_NEAR(rows[0][1], c.expected.imag(), 1e-12) << c.source;
  }
}

TEST(AcAnalysis, SensitivitiesReachParametersInsideComponentFunctions) {
  // GV sets a controlled conductance; CV a capacitor and a frequency-dependent conductance at once.
  constexpr double R = 1e3, C = 1e-6, G = 2e-3;
  const std::string network = "$CON: GV=2m; CV=1u; END;\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=CV;\n"
                              "J2(OUT,0)=GV*V(OUT);\nJ3(OUT,0)=CV*OMEGA*V(OUT);\nEND;\n";
  const auto r = RunTirmex(AcDescription("Parameters in functions", network, "E1=1;\n", "FREQ=10,100K,LOG:3;\n",
                                         "V(OUT);\n", "(REAL(V(OUT)),DER(GV,CV));\n(IMAG(V(OUT)),DER(GV,CV));\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  const std::vector<double> f = LogFrequencies(10, 3, 13);
  ASSERT_EQ(rows.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double w = kTwoPi * f[i];
    const Complex D = 1.0 + R * Complex(G + C * w, w * C);
    const Complex expected[2] = {-R / (D * D), -R * Complex(w, w) / (D * D)};  // by GV, CV
    ASSERT_GE(rows[i].size(), 4u);
    for (int p = 0; p < 2; ++p) {
      const Complex got(rows[i][static_cast<std::size_t>(p)], rows[i][static_cast<std::size_t>(2 + p)]);
      EXPECT_LT(std::abs(got - expected[p]), 1e-8 * std::abs(expected[p])) << "parameter " << p << " f=" << f[i];
    }
  }
}

TEST(AcAnalysis, SensitivitiesThroughTheOperatingPointMatchCentredDifferences) {
  // The diode's small-signal conductance depends on ISV directly and through the DC solution.
  auto run = [](double is) {
    char value[32];
    std::snprintf(value, sizeof value, "%.17g", is);
    const std::string network = std::string("$CON: ISV=") + value +
                                "; END;\n$NET:\nE1(IN,0)=2;\nR1(IN,A)=1k;\n"
                                "J1(A,0)=ISV*(EXP(V(A)/0.025864917007157463)-1);\nC1(A,0)=1n;\nEND;\n"
                                "$$D.C\n$PAR: ERROR=1E-13; END;\n$OUT: V(A); END;\n";
    const auto r = RunTirmex(AcDescription("Diode sensitivity", network, "E1=1;\n", "FREQ=1k,1M,LOG:1;\n", "V(A);\n",
                                           "REAL(V(A)); IMAG(V(A));\n(REAL(V(A)),DER(ISV)); (IMAG(V(A)),DER(ISV));\n"));
    EXPECT_EQ(r.exitStatus, 0) << r.listing;
    return DumpRows(r.File("tirmex.dmp"));
  };
  constexpr double kIs = 1e-14, kStep = 1e-18;
  const auto base = run(kIs), up = run(kIs + kStep), down = run(kIs - kStep);
  ASSERT_EQ(base.size(), 4u);
  ASSERT_EQ(up.size(), 4u);
  ASSERT_EQ(down.size(), 4u);
  for (std::size_t i = 0; i < base.size(); ++i) {
    ASSERT_GE(base[i].size(), 4u);
    const Complex adjoint(base[i][2], base[i][3]);
    const Complex centred((up[i][0] - down[i][0]) / (2 * kStep), (up[i][1] - down[i][1]) / (2 * kStep));
    EXPECT_LT(std::abs(adjoint - centred), 1e-6 * std::abs(adjoint)) << "point " << i;
  }
}

TEST(AcAnalysis, BranchCurrentSensitivitiesKeepKirchhoffsLaw) {
  // Node B: I(L1) = I(C1) + I(J2) + I(G3), and so are their derivatives by GV, whose adjoint systems
  // differ (element currents from their registers, the inductor's from its branch variable).
  const std::string network = "$CON: GV=1m; END;\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nL1(OUT,B)=1m;\n"
                              "C1(B,0)=1u;\nJ2(B,0)=GV*V(OUT);\nG3(B,0)=GV;\nEND;\n";
  std::string dump;
  for (const char* q : {"I(L1)", "I(C1)", "I(J2)", "I(G3)"})
    dump += "(REAL(" + std::string(q) + "),DER(GV)); (IMAG(" + q + "),DER(GV));\n";
  const auto r = RunTirmex(AcDescription("Branch sensitivities", network, "E1=1;\n", "FREQ=100,100K,LOG:2;\n",
                                         "I(L1);\n", dump));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 7u);
  for (const auto& row : rows) {
    ASSERT_GE(row.size(), 8u);
    auto d = [&](int k) { return Complex(row[2 * static_cast<std::size_t>(k)], row[2 * static_cast<std::size_t>(k) + 1]); };
    EXPECT_GT(std::abs(d(0)), 0.0);
    EXPECT_LT(std::abs(d(0) - d(1) - d(2) - d(3)), 1e-10 * std::abs(d(0)));
  }
}

TEST(AcAnalysis, PostProcessingComputesInComplexArithmetic) {
  constexpr double R = 1e3, C = 1e-6;
  const std::string network = "$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n";
  const auto r = RunTirmex(AcDescription("RC post-processing", network, "E1=2;\n", "FREQ=100,1000,300;\n", "H;\n",
                                         "REAL(H); IMAG(H); REAL(M); REAL(P); REAL(G);\n", "$POS:\nH=V(OUT)/V(IN);\nM=ABS(H);\nP=ARG(H);\nG=LOG10(M);\nEND;\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double w = kTwoPi * (100.0 + 300.0 * static_cast<double>(i));
    const Complex H = 1.0 / Complex(1.0, w * R * C);
    ASSERT_GE(rows[i].size(), 5u);
    EXPECT_NEAR(rows[i][0], H.real(), 1e-12);
    EXPECT_NEAR(rows[i][1], H.imag(), 1e-12);
    EXPECT_NEAR(rows[i][2], std::abs(H), 1e-12);
    EXPECT_NEAR(rows[i][3], std::arg(H), 1e-12);
    EXPECT_NEAR(rows[i][4], std::log10(std::abs(H)), 1e-12);
  }
}

TEST(AcAnalysis, PortModeGivesTheAdmittanceMatrix) {
  // A pi network: Ya = 1/100 at port 1, Yb = jwC between the ports, Yc = 1/200 at port 2.
  const std::string network = "$NET:\nRA(A,0)=100;\nC1(A,B)=1u;\nRC(B,0)=200;\nEND;\n";
  // The imaginary part of a port parameter Ymn is its register Ymn#1.
  const std::string dump = "REAL(Y11); IMAG(Y11); REAL(Y12); IMAG(Y12);\nREAL(Y21); IMAG(Y21); "
                           "REAL(Y22); IMAG(Y22);\n";
  const auto r = RunTirmex(AcDescription("Ports", network, "PORT(1)=NODE(A);\nPORT(2)=NODE(B);\n",
                                         "FREQ=1,10,4;\n", "Y11; Y12;\n", dump));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  // 1 to 10 step 4 gives the rows 1, 5, 9 and 13.
  ASSERT_EQ(rows.size(), 4u);
  const double f[] = {1, 5, 9, 13};
  for (std::size_t i = 0; i < 4; ++i) {
    const Complex Ya(0.01), Yb(0.0, kTwoPi * f[i] * 1e-6), Yc(0.005);
    const Complex expected[4] = {Ya + Yb, -Yb, -Yb, Yb + Yc};
    ASSERT_GE(rows[i].size(), 8u);
    for (int k = 0; k < 4; ++k) {
      const Complex got(rows[i][2 * static_cast<std::size_t>(k)], rows[i][2 * static_cast<std::size_t>(k) + 1]);
      EXPECT_LT(std::abs(got - expected[k]), 1e-9 * std::abs(expected[k])) << "element " << k << " f=" << f[i];
    }
  }
  EXPECT_NE(r.listing.find("  1.30000E+01"), std::string::npos) << r.listing;

  // One port across a resistor to the reference, at 0 Hz only: Y11 = 1/R, Y11#1 = 0.
  const auto one = RunTirmex(AcDescription("One port", "$NET:\nR1(A,0)=250;\nEND;\n", "PORT(1)=NODE(A);\n",
                                           "FREQ=0,0;\n", "Y11;\n", "REAL(Y11); IMAG(Y11);\n"));
  ASSERT_EQ(one.exitStatus, 0) << one.listing;
  const auto single = DumpRows(one.File("tirmex.dmp"));
  ASSERT_EQ(single.size(), 1u);
  ASSERT_GE(single[0].size(), 2u);
  EXPECT_NEAR(single[0][0], 1.0 / 250.0, 1e-9 / 250.0);
  EXPECT_EQ(single[0][1], 0.0);
}

TEST(AcAnalysis, ReciprocityAndTellegenHoldForAPassiveNetwork) {
  // A two-port RLC network: Y12 = Y21 at every frequency.
  const std::string network = "$NET:\nR1(A,C)=10;\nL1(C,B)=1m;\nC1(C,0)=2u;\nR2(B,0)=50;\nC2(A,B)=100n;\nEND;\n";
  const auto r = RunTirmex(AcDescription("Reciprocity", network, "PORT(1)=NODE(A);\nPORT(2)=NODE(B);\n",
                                         "FREQ=100,1M,LOG:5;\n", "Y12;\n",
                                         "REAL(Y12); IMAG(Y12); REAL(Y21); IMAG(Y21);\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 21u);
  for (const auto& row : rows) {
    ASSERT_GE(row.size(), 4u);
    const Complex y12(row[0], row[1]), y21(row[2], row[3]);
    EXPECT_LT(std::abs(y12 - y21), 1e-10 * std::abs(y12));
  }
  // Tellegen: the complex power into the network equals the power the branches take.
  const std::string driven = "$NET:\nE1(IN,0)=0;\nR1(IN,C)=10;\nL1(C,B)=1m;\nC1(C,0)=2u;\nR2(B,0)=50;\nC2(IN,B)=100n;\nEND;\n";
  std::string dump;
  for (const char* q : {"V(IN)", "V(C)", "V(B)", "I(R1)", "I(C1)", "I(R2)", "I(C2)"})
    dump += "REAL(" + std::string(q) + "); IMAG(" + q + ");\n";
  const auto t = RunTirmex(AcDescription("Tellegen", driven, "E1=1;\n", "FREQ=100,1M,LOG:5;\n", "V(B);\n", dump));
  ASSERT_EQ(t.exitStatus, 0) << t.listing;
  const auto values = DumpRows(t.File("tirmex.dmp"));
  ASSERT_EQ(values.size(), 21u);
  for (const auto& row : values) {
    ASSERT_GE(row.size(), 14u);
    auto v = [&](int k) { return Complex(row[2 * static_cast<std::size_t>(k)], row[2 * static_cast<std::size_t>(k) + 1]); };
    const Complex vin = v(0), vc = v(1), vb = v(2), iR1 = v(3), iC1 = v(4), iR2 = v(5), iC2 = v(6);
    // The inductor carries I(R1) - I(C1) from C to B; the source delivers I(R1) + I(C2).
    const Complex iL = iR1 - iC1, iSource = iR1 + iC2;
    const Complex branches = (vin - vc) * std::conj(iR1) + vc * std::conj(iC1) + (vc - vb) * std::conj(iL) +
                             vb * std::conj(iR2) + (vin - vb) * std::conj(iC2);
    const Complex delivered = vin * std::conj(iSource);
    EXPECT_LT(std::abs(branches - delivered), 1e-10 * std::abs(delivered));
  }
}

TEST(AcAnalysis, AZeroOutputShowsMinusInfinityAndAnUndefinedDelay) {
  const auto r = RunTirmex(AcDescription("Zero output", "$NET:\nE1(IN,0)=0;\nR1(IN,0)=1k;\nR2(OUT,0)=1k;\nEND;\n",
                                         "E1=1;\n", "FREQ=10,20,10;\n", "V(OUT);\n(V(OUT),FOR=DELAY);\n", "REAL(V(IN));\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_NE(r.listing.find("  1.00000E+01  0.000E+00  0.000E+00  0.000E+00      0.000  -infin.   un-defined"),
            std::string::npos)
      << r.listing;
}

// The series RLC (L1 = 10m, C1 = 1u, R1 = 50) at omega = 9000 and at its resonance 10000, where
// V(B) = 1 and the solve leaves a few units of the last place in its imaginary part: that part counts
// as 0, its relative sensitivity is "un-defined" rather than some -7E+15, and the other columns keep
// theirs. With Z = R + j(wL - 1/(wC)): V = R/Z and dV/dL = -jwR/Z^2.
TEST(AcAnalysis, APartThatIsZeroButForRoundingHasNoRelativeSensitivity) {
  const auto r = RunTirmex(
      AcDescription("Series RLC at resonance", "$NET:\nE1(IN,0)=0;\nL1(IN,A)=10m;\nC1(A,B)=1u;\nR1(B,0)=50;\nEND;\n",
                    "E1=1;\n", "OMEGA=9000,10000,1000;\n", "(V(B),SEN(BRANCH(L1)));\n", "REAL(V(B));\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::string> lines = Lines(r.listing);
  const auto header = std::find(lines.begin(), lines.end(),
                                "     FREQ        REAL       IMAG       MAGN        DEG/%      DB/%     GR-DEL");
  ASSERT_NE(header, lines.end()) << r.listing;
  ASSERT_LT(header + 2, lines.end());
  constexpr double L = 10e-3, C = 1e-6, R = 50.0;
  for (int k = 0; k < 2; ++k) {
    const double w = 9000.0 + 1000.0 * k;
    SCOPED_TRACE("omega=" + std::to_string(w));
    const Complex Z(R, w * L - 1.0 / (w * C)), V = R / Z, dV = Complex(0.0, -w) * R / (Z * Z) * L;  // dV/dL x L
    std::istringstream row(*(header + 1 + k));
    std::string f, re, im, magnitude, degree, db, delay;
    ASSERT_TRUE(row >> f >> re >> im >> magnitude >> degree >> db >> delay) << *(header + 1 + k);
    EXPECT_NEAR(std::stod(re), dV.real() / V.real(), 1e-3 * std::abs(dV / V));
    if (k == 1) {
      EXPECT_EQ(im, "un-defined");
    } else {
      EXPECT_NEAR(std::stod(im), dV.imag() / V.imag(), 1e-3 * std::fabs(dV.imag() / V.imag()));
    }
    EXPECT_NEAR(std::stod(magnitude), (dV / V).real(), 1e-3 * std::abs(dV / V));
    EXPECT_NEAR(std::stod(degree), (dV / V).imag() * kDegree / 100.0, 1e-3);
    EXPECT_NEAR(std::stod(db), 8.68588963806 * (dV / V).real() / 100.0, 1e-3);
    EXPECT_EQ(delay, "not-avail.");
  }
}

// Three RC branches of the same time constant from one source: V(A,B) and V(A,E) are 0 up to the
// rounding of the node values, V(A,C) exactly 0. Their angle and level are no number, and neither is
// a relative sensitivity of either: every column of each relative table is "un-defined", as the
// magnitude's.
TEST(AcAnalysis, AValueThatIsZeroButForRoundingHasNoRelativeSensitivityInAnyColumn) {
  const auto r = RunTirmex(AcDescription(
      "RC bridge",
      "$CON:\nC3V=1u/3;\nC4V=1u/7;\nEND;\n$NET:\nE1(IN,0)=0;\nR1(IN,A)=1k;\nC1(A,0)=1u;\nR2(IN,B)=3k;\nC2(B,0)=C3V;\n"
      "R4(IN,E)=7k;\nC4(E,0)=C4V;\nR3(IN,C)=1k;\nC3(C,0)=1u;\nEND;\n",
      "E1=1;\n", "FREQ=100,300,100;\n",
      "(V(A,B),SEN(BRANCH(R1)));\n(V(A,E),SEN(BRANCH(R1)));\n(V(A,C),SEN(BRANCH(R1)));\n", "REAL(V(A));\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::string> lines = Lines(r.listing);
  int tables = 0;
  for (auto at = lines.begin(); at != lines.end(); ++at) {
    if (*at != "     FREQ        REAL       IMAG       MAGN        DEG/%      DB/%     GR-DEL") continue;
    ++tables;
    for (int k = 1; k <= 3; ++k) {
      ASSERT_LT(at + k, lines.end());
      std::istringstream row(*(at + k));
      std::string f, column;
      row >> f;
      for (int c = 0; c < 5; ++c) {
        ASSERT_TRUE(row >> column) << *(at + k);
        EXPECT_EQ(column, "un-defined") << *(at + k);
      }
    }
  }
  EXPECT_EQ(tables, 3) << r.listing;
}

// A SET in the $INITIAL of the D.C section holds a capacitor voltage or an inductor current while
// the operating point is solved; the AC analysis after it linearises the network free of the hold.
// At omega = 1000 (FREQ = 159.155): the RC of 1k and 1 uF gives 1/(1 + j); the RL of 1k and 1 H
// gives I(L1) = 1/(1k (1 + j)); a diode at the held node adds its small-signal conductance Is/Vt
// e^(V/Vt) at the operating point that the listing shows.
TEST(AcAnalysis, TheAnalysisAfterAHeldOperatingPointRunsFreeOfTheHold) {
  struct Case {
    const char* name;
    const char* network;
    const char* hold;
    const char* output;
    const char* dcOutput;
    double held;
    bool diode;
  };
  const Case cases[] = {
      {"capacitor", "E1(IN,0)=10;\nR1(IN,C)=1k;\nC1(C,0)=1u;\n", "SET(V(C1)=4);", "V(C)", "V(C)", 4.0, false},
      {"inductor", "E1(IN,0)=1;\nR1(IN,A)=1k;\nL1(A,0)=1;\n", "SET(I(L1)=2m);", "I(L1)", "I(L1)", 2e-3, false},
      {"diode", "E1(IN,0)=10;\nR1(IN,C)=1k;\nC1(C,0)=1u;\nJ1(C,0)=1E-14*(EXP(V(C)/0.025)-1);\n", "SET(V(C1)=0.5);",
       "V(C)", "V(C)", 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string network = std::string("$NET:\n") + c.network + "END;\n$$D.C\n$INI: " + c.hold +
                                " END;\n$OUT: " + c.dcOutput + "; END;\n";
    const auto r = RunTirmex(AcDescription(std::string("Held ") + c.name, network, "E1=1;\n", "FREQ=159.155,159.155,1;\n",
                                           std::string(c.output) + ";\n", AllColumns(c.output)));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    double dc = 0.0;
    for (const std::string& line : Lines(r.listing))
      if (line.find("TIME=") != std::string::npos && line.find(std::string(c.dcOutput) + ":") != std::string::npos)
        dc = std::stod(line.substr(line.find(':') + 1));
    // The operating point is held within what the penalty of 10^4 x the largest conductance leaves.
    EXPECT_NEAR(dc, c.held, 2e-3 * c.held) << r.listing;
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), 1u) << r.listing;
    const double w = kTwoPi * 159.155;
    const Complex jw(0.0, w);
    Complex H, dH;  // and dH/d(omega), for the group delay
    if (c.diode) {
      const double g = 1e-14 / 0.025 * std::exp(dc / 0.025);
      H = 1e-3 / (1e-3 + g + jw * 1e-6);
      dH = -1e-3 * Complex(0.0, 1e-6) / ((1e-3 + g + jw * 1e-6) * (1e-3 + g + jw * 1e-6));
    } else if (std::string(c.name) == "inductor") {
      H = 1.0 / (1e3 + jw * 1.0);
      dH = -Complex(0.0, 1.0) / ((1e3 + jw) * (1e3 + jw));
    } else {
      H = 1.0 / (1.0 + jw * 1e-3);
      dH = -Complex(0.0, 1e-3) / ((1.0 + jw * 1e-3) * (1.0 + jw * 1e-3));
    }
    // The diode's conductance is taken at the operating point as the listing prints it, to 7 digits.
    ExpectColumns(rows[0], 0, H, -(dH / H).imag(), c.diode ? 1e-5 : 1e-9, c.name);
  }
}

// A FOR list chooses the columns of an AC table; one that names DELAY records no choice and the
// table keeps all six. The RC low-pass at omega = 1/RC: 0.5 - 0.5j, 0.7071 at -45 degrees,
// -3.010 dB, a group delay of RC/2.
TEST(AcAnalysis, AForListThatNamesDelayPrintsTheWholeTable) {
  const std::string all = "     FREQ        REAL       IMAG       MAGN        ANGLE       DB      GR-DEL";
  struct Case {
    const char* list;
    const char* heading;
    std::vector<int> columns;  // 1 REAL ... 6 GR-DEL
  };
  const Case cases[] = {{"FOR=DELAY", all.c_str(), {1, 2, 3, 4, 5, 6}},
                        {"FOR=MAGN,DELAY", all.c_str(), {1, 2, 3, 4, 5, 6}},
                        {"FOR=ANGLE,DELAY", all.c_str(), {1, 2, 3, 4, 5, 6}},
                        {"FOR=MAGN,DB", "     FREQ        MAGN         DB", {3, 5}},
                        {"FOR=ANGLE", "     FREQ         ANGLE", {4}}};
  const Complex H = 1.0 / Complex(1.0, 1.0);
  const double expected[6] = {H.real(), H.imag(), std::abs(H), std::arg(H) * kDegree, 20.0 * std::log10(std::abs(H)),
                              0.5e-3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const auto r = RunTirmex(AcDescription("FOR lists", "$NET:\nE1(IN,0)=0;\nR1(IN,B)=1k;\nC1(B,0)=1u;\nEND;\n",
                                           "E1=1;\n", "FREQ=159.1549431,159.1549431,1;\n",
                                           std::string("(V(B),") + c.list + ");\n", "REAL(V(B));\n"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::string> lines = Lines(r.listing);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].rfind("     FREQ", 0) != 0) ++at;
    ASSERT_LT(at + 1, lines.size()) << r.listing;
    EXPECT_EQ(lines[at], c.heading);
    std::istringstream row(lines[at + 1]);
    double f = 0.0;
    row >> f;
    EXPECT_NEAR(f, 159.15494, 1e-3);
    for (int column : c.columns) {
      double v = 0.0;
      row >> v;
      const double e = expected[column - 1];
      EXPECT_NEAR(v, e, column == 4 || column == 5 ? 1e-3 : 1e-3 * std::fabs(e)) << "column " << column;
    }
  }
}

// The group delay of a port parameter and of an AC post-processing variable is not computed: their
// DELAY column holds the no-value number, never a delay of 0, while a node voltage beside them gets
// its own. Y22 of G1 (A to ground), G2 (A to B), G3 and C1 (B to ground) is G2 + G3 + j omega C1.
TEST(AcAnalysis, ADelayThatIsNotComputedHasNoValue) {
  const std::string network = "$NET:\nG1(A,0)=1m;\nG2(A,B)=2m;\nG3(B,0)=3m;\nC1(B,0)=1u;\nEND;\n";
  const auto r = RunTirmex(AcDescription("Y22", network, "PORT(1)=NODE(A);\nPORT(2)=NODE(B);\n", "FREQ=100,1k,LOG:1;\n",
                                         "Y22;\n", "FREQ; MAGN(Y22); ANGLE(Y22); DELAY(Y22);\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    const Complex y22(5e-3, kTwoPi * row[0] * 1e-6);
    EXPECT_NEAR(row[1], std::abs(y22), 1e-12);
    EXPECT_NEAR(row[2], std::arg(y22) * kDegree, 1e-9);
  }
  // 1.797693134862315E+308, written with a three-digit exponent.
  const std::string dump = r.File("tirmex.dmp");
  std::size_t marks = 0;
  for (std::size_t at = dump.find("1.797693134862315+308"); at != std::string::npos;
       at = dump.find("1.797693134862315+308", at + 1))
    ++marks;
  EXPECT_EQ(marks, 2u) << dump;

  const auto post = RunTirmex(AcDescription(
      "Post-processed delay", "$NET:\nE1(IN,0)=0;\nR1(IN,B)=1k;\nC1(B,0)=1u;\nEND;\n", "E1=1;\n",
      "FREQ=159.1549431,159.1549431,1;\n", "V(B);\n", "DELAY(H); DELAY(V(B));\n", "$POS:\nH=V(B)/V(IN);\nEND;\n"));
  ASSERT_EQ(post.exitStatus, 0) << post.listing;
  const auto values = DumpRows(post.File("tirmex.dmp"));
  ASSERT_EQ(values.size(), 1u);
  ASSERT_EQ(values[0].size(), 2u);
  EXPECT_NE(post.File("tirmex.dmp").find("1.797693134862315+308"), std::string::npos) << post.File("tirmex.dmp");
  EXPECT_NEAR(values[0][1], 0.5e-3, 1e-9);
}

// A $$D.C section with a SWEEP before an AC section solves one operating point, at the sweep's first
// value, and prints nothing of it; the AC analysis linearises the diode there. At VIN = 1 the diode
// current I solves (1 - V)/1k = Is (e^(V/Vt) - 1); its small-signal resistance Vt / (I + Is) makes
// V(A) / V(IN) = rd / (1k + rd).
TEST(AcAnalysis, ASweptDcSectionLinearisesAtTheSweepsFirstValue) {
  const std::string network =
      "$CON: VIN=0; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n"
      "$$D.C\n$PAR: SWEEP(VIN=1,3,1); END;\n$OUT: V(A); END;\n";
  const auto r = RunTirmex(AcDescription("Swept DC before AC", network, "E1=1;\n", "FREQ=1k,1k,1;\n",
                                         "(V(A),FOR=MAGN);\n", "REAL(V(A)); IMAG(V(A));\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  double v = 0.6;
  for (int i = 0; i < 100; ++i) {
    const double e = 1e-14 * std::exp(v / 0.025);
    v -= ((1.0 - v) / 1e3 - (e - 1e-14)) / (-1e-3 - e / 0.025);
  }
  const double rd = 0.025 / ((1.0 - v) / 1e3 + 1e-14);
  const auto rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_NEAR(rows[0][0], rd / (1e3 + rd), 1e-6 * rd / (1e3 + rd));
  EXPECT_NEAR(rows[0][1], 0.0, 1e-12);
  EXPECT_EQ(r.listing.find("VIN= "), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find("V(A):"), std::string::npos) << r.listing;
}

TEST(AcAnalysis, APortOnTheReferenceEndsTheSweepWithItsMessage) {
  const auto r = RunTirmex(AcDescription("Bad port", "$NET:\nR1(A,0)=100;\nEND;\n", "PORT(1)=NODE(0);\n",
                                         "FREQ=1,10,1;\n", "Y11;\n", "REAL(Y11);\n"));
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_NE(r.listing.find("Port-mode error: Y-matrix is not defined"), std::string::npos) << r.listing;
}

// Every place where the fixed-order factorisation or the port solve meets a zero or small pivot, as
// the user reads it. A port that a source or a short holds at 0 V has no admittance: 612, status 1,
// no table, no dump row (its voltage must come out as exactly 0: with the quotients taken through
// the pivots' reciprocals the first port below got a Y11 of 1.8e14 and status 0). A pivot that is
// zero or small against its row is enlarged and the plain and the transposed solves remove the
// enlargement: the closed form, status 0. A matrix that is singular once the enlargement is removed
// is refused: 601 with its diagnosis.
TEST(AcAnalysis, ZeroAndSmallPivotsEndAsTheUserReadsThem) {
  using Rows = std::vector<std::vector<double>>;
  struct Case {
    const char* what;
    std::string network, sources, sweep, outputs, dump;
    std::vector<std::string> block;  // the error block's lines, in order; empty for a run that ends well
    std::function<void(const Rows&)> check = nullptr;  // the dump rows of a run that ends well
  };
  const std::string held = "$NET:\nE1(A,0)=0;\nR1(A,B)=1k;\nR2(B,0)=1k;\nEND;\n";
  const std::string rc = "$CON: RV=1k; END;\n$NET:\nE1(N0,0)=0;\nR1(N0,N1)=RV;\nC1(N1,0)=1u;\nEND;\n";
  const std::vector<std::string> noAdmittance = {" Error 612  (in A.C. ANALYSIS)",
                                                 " Port-mode error: Y-matrix is not defined"};
  // V(N1) = 1 / (1 + jwRC) and its derivative by R, -jwC / (1 + jwRC)^2, which comes through the
  // transposed solve and, where the pivot is enlarged, its correction: 1e-9 of its size, and 1e-18
  // where it is 0 (at 0 Hz).
  const auto onTheRc = [](const std::vector<double>& f) {
    return [f](const Rows& rows) {
      ASSERT_EQ(rows.size(), f.size());
      for (std::size_t i = 0; i < f.size(); ++i) {
        const Complex jwC(0.0, kTwoPi * f[i] * 1e-6), D = 1.0 + 1e3 * jwC;
        const Complex expected[2] = {1.0 / D, -jwC / (D * D)};
        const double relative[2] = {1e-12, 1e-9}, absolute[2] = {0.0, 1e-18};
        ASSERT_GE(rows[i].size(), 2 * std::size(expected));
        for (std::size_t k = 0; k < std::size(expected); ++k) {
          const Complex got(rows[i][2 * k], rows[i][2 * k + 1]);
          EXPECT_LE(std::abs(got - expected[k]), relative[k] * std::abs(expected[k]) + absolute[k])
              << "f=" << f[i] << (k == 0 ? " V(N1)" : " dV(N1)/dRV");
        }
      }
    };
  };
  const std::string rcDump = "REAL(V(N1)); IMAG(V(N1));\n(REAL(V(N1)),DER(RV)); (IMAG(V(N1)),DER(RV));\n";
  const Case cases[] = {
      {"one port that a source holds", held, "PORT(1)=NODE(A);\n", "FREQ=100,100;\n", "Y11;\n", "REAL(Y11);\n",
       noAdmittance},
      {"two ports, the first held by a source", held, "PORT(1)=NODE(A);\nPORT(2)=NODE(B);\n", "FREQ=100,100;\n",
       "Y11; Y22;\n", "REAL(Y11);\n", noAdmittance},
      {"two ports that a source ties together", "$NET:\nE1(A,B)=0;\nR1(A,0)=1k;\nR2(B,0)=1k;\nEND;\n",
       "PORT(1)=NODE(A);\nPORT(2)=NODE(B);\n", "FREQ=100,100;\n", "Y11;\n", "REAL(Y11);\n", noAdmittance},
      // At 0 Hz the inductor shorts the port, and A's pivot is zero: enlarged, then the port voltage 0.
      {"a port that an inductor shorts at 0 Hz", "$NET:\nL1(A,0)=1m;\nR1(A,B)=1k;\nR2(B,0)=1k;\nEND;\n",
       "PORT(1)=NODE(A);\n", "FREQ=0,100,50;\n", "Y11;\n", "REAL(Y11);\n", noAdmittance},
      // The source node's pivot is exactly zero at 0 Hz, ...
      {"a zero pivot, enlarged and corrected", rc, "E1=1;\n", "FREQ=0,0;\n", "V(N1);\n(V(N1),SEN(RV));\n", rcDump,
       {}, onTheRc({0.0})},
      // ... and about jwC, small against its row, up to 0.1 Hz: enlarged there, kept above.
      {"small pivots, enlarged and corrected", rc, "E1=1;\n", "FREQ=1E-3,1K,LOG:1;\n",
       "V(N1);\n(V(N1),SEN(RV));\n", rcDump, {}, onTheRc(LogFrequencies(1e-3, 1, 7))},
      // At 0 Hz the inductor joins A and B and only the open capacitor holds them: singular.
      {"a current source into a part that nothing holds at 0 Hz",
       "$NET:\nJ1(A,0)=0;\nL1(A,B)=1m;\nC1(B,0)=1u;\nEND;\n", "J1=1;\n", "FREQ=0,100,50;\n", "V(B);\n",
       "REAL(V(B));\n",
       {" Error 601  (in A.C. ANALYSIS)", " Row:    V(A)", " A perturbation method using  2 diagonal perturbations"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex(AcDescription(c.what, c.network, c.sources, c.sweep, c.outputs, c.dump));
    const std::vector<std::string> block = ErrorBlock(r.listing, 12);
    const bool table = r.listing.find("     FREQ        REAL") != std::string::npos;
    const Rows rows = r.HasFile("tirmex.dmp") ? DumpRows(r.File("tirmex.dmp")) : Rows{};
    if (c.block.empty()) {
      EXPECT_EQ(r.exitStatus, 0) << r.listing;
      EXPECT_TRUE(block.empty()) << r.listing;
      EXPECT_TRUE(table) << r.listing;
      c.check(rows);
      continue;
    }
    EXPECT_EQ(r.exitStatus, 1) << r.listing;
    EXPECT_FALSE(table) << r.listing;
    EXPECT_TRUE(rows.empty());
    auto next = block.begin();
    for (const std::string& line : c.block) {
      next = std::find(next, block.end(), line);
      EXPECT_NE(next, block.end()) << line << "\n" << r.listing;
    }
  }
}

TEST(AcAnalysis, PoleZeroListingComesBeforeTheSweep) {
  // Series RLC across C: poles -5000 +- j8660.254, no zeros, gain 1e8.
  const std::string network = "$NET:\nE1(IN,0)=0;\nR1(IN,A)=100;\nL1(A,OUT)=10m;\nC1(OUT,0)=1u;\nEND;\n";
  const auto r = RunTirmex(AcDescription("Poles", network, "E1=1;\n", "FREQ=100,1000,LOG:1;\nPOLZER=1000;\n",
                                         "V(OUT);\n", "REAL(V(OUT));\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::size_t poles = r.listing.find("SYSTEM POLES");
  ASSERT_NE(poles, std::string::npos) << r.listing;
  EXPECT_LT(poles, r.listing.find("     FREQ        REAL"));
  EXPECT_NE(r.listing.find("NETWORK FUNCTION GAIN:"), std::string::npos);
  EXPECT_NE(r.listing.find("NO ZEROS"), std::string::npos);
  bool found = false;
  for (const std::string& line : Lines(r.listing)) {
    double re = 0, im = 0;
    std::string text = line;
    for (char& c : text)
      if (c == 'D') c = 'E';
    if (std::sscanf(text.c_str(), "%lf %lf", &re, &im) == 2 && std::fabs(re + 5000.0) < 5e-3 &&
        std::fabs(std::fabs(im) - 8660.254037844386) < 1e-2)
      found = true;
  }
  EXPECT_TRUE(found) << r.listing;
}

}  // namespace
