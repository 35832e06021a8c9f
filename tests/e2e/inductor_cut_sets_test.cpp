// Networks with a node or a part reached only through inductors and current sources: KCL over the
// cut fixes the inductor current, and a node on an inductor alone has an empty diagonal. These are
// regular systems; they run to their end and their values are judged by closed forms and ngspice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// The rows of the result table: the lines after the heading that starts with `first`, each of
// numbers only, until the first line that is not.
std::vector<std::vector<double>> TableRows(const std::string& listing, const std::string& first) {
  static const std::regex number(R"(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})");
  std::vector<std::vector<double>> rows;
  bool inTable = false;
  for (const std::string& line : Lines(listing)) {
    if (!inTable) {
      inTable = line.find(first) != std::string::npos && line.find("TIME") != std::string::npos;
      continue;
    }
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    std::vector<double> row;
    for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it)
      row.push_back(std::stod(it->str()));
    if (row.empty() || line.find_first_not_of(" 0123456789.E+-") != std::string::npos) break;
    rows.push_back(row);
  }
  return rows;
}

// The values of a DC point's listing ("V(B):   4.500000E-01"), by name.
std::map<std::string, double> PointValues(const std::string& listing) {
  static const std::regex value(R"(([A-Z]+\([A-Z0-9]+\)):\s+(-?[0-9]\.[0-9]{6}E[-+][0-9]{2}))");
  std::map<std::string, double> values;
  for (std::sregex_iterator it(listing.begin(), listing.end(), value), end; it != end; ++it)
    values[(*it)[1].str()] = std::stod((*it)[2].str());
  return values;
}

const double kPi = std::numbers::pi;

TEST(InductorCutSets, TransientsRunToTheirEndOnTheClosedForm) {
  // Each row of the table: TIME and the outputs; check tells how far the row is from the closed form.
  struct Case {
    const char* what;
    std::string network;
    std::string outputs;
    std::function<double(const std::vector<double>&)> error;  // of one table row
    double tolerance;
  };
  // E1 = sin(2 pi 1 MHz t) on the divider A -1k- B -1k- 0: V(B) = sin / 2 when no current leaves B.
  const std::string divider = "E1(A,0)=SIN(2*PI*1E6*TIME);\nR1(A,B)=1E3;\nR2(B,0)=1E3;\n";
  auto half = [](double t) { return 0.5 * std::sin(2 * kPi * 1e6 * t); };
  const Case cases[] = {
      // Node C meets only L1: no current can flow in it, so V(C) = V(B) and I(L1) = 0 for all time.
      {"a node on one inductor of 10 H", divider + "L1(C,B)=1E1;\n", "V(B);V(C);I(L1);",
       [&](const std::vector<double>& r) {
         return std::max({std::fabs(r[1] - half(r[0])), std::fabs(r[2] - r[1]), 1e6 * std::fabs(r[3])});
       },
       1e-3},
      {"a node on one inductor of 1 kH", divider + "L1(C,B)=1E3;\n", "V(B);V(C);I(L1);",
       [&](const std::vector<double>& r) {
         return std::max({std::fabs(r[1] - half(r[0])), std::fabs(r[2] - r[1]), 1e6 * std::fabs(r[3])});
       },
       1e-3},
      // C, D and E hang on L1 with resistors and a second inductor among them: still no current,
      // every node of the part at V(B).
      {"a part hanging on one inductor",
       divider + "L1(C,B)=1E1;\nR3(C,D)=1E3;\nR4(D,E)=2E3;\nR5(D,E)=3E3;\nL2(E,C)=1E-3;\n",
       "V(B);V(C);V(E);I(L1);",
       [&](const std::vector<double>& r) {
         return std::max({std::fabs(r[1] - half(r[0])), std::fabs(r[2] - r[1]), std::fabs(r[3] - r[1]),
                          1e6 * std::fabs(r[4])});
       },
       1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex("$$DES\n$NET:\n" + c.network + "END;\n$$TRA\n$PAR: TIME=0,2E-6,5E-8; ERROR=1E-6; "
                             "HMAX=2E-9; END;\n$OUT: " + c.outputs + " END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::vector<double>> rows = TableRows(r.listing, "V(B)");
    ASSERT_EQ(rows.size(), 41u) << r.listing;
    for (const std::vector<double>& row : rows) EXPECT_LT(c.error(row), c.tolerance) << "at TIME " << row[0];
  }
}

// A series RLC from rest: E1 = sin(wt), w = 2 pi 1 kHz, through L1 = 10 mH into C1 = 1 uF and R1 = 100
// to the reference. A sits between the inductor and the capacitor, which joins it to B, which R1
// ties: no level here is held by inductors alone, and every node counts in the error. With q the
// capacitor's charge, L q'' + R q' + q / C = sin(wt), q(0) = q'(0) = 0; V(A) = q / C + R q' and
// V(B) = R q' (V(A) is 0.851845 at 0.2 ms). At ERROR=1E-4 every grid value lies within 5e-3 of it;
// with A and B taken for such a part their level was left out of the error and ran 8e-3 to 0.1 off.
TEST(InductorCutSets, TheNodeBetweenTheInductorAndTheCapacitorOfASeriesRlcCounts) {
  constexpr double L = 10e-3, C = 1e-6, R = 100.0;
  const double w = 2 * kPi * 1e3;
  using Complex = std::complex<double>;
  const Complex Q = 1.0 / Complex(1.0 / C - L * w * w, w * R);  // q's response to exp(jwt)
  const double a = R / (2 * L), wd = std::sqrt(1.0 / (L * C) - a * a);
  // The free response e^(-at) (A cos + B sin)(wd t) starts the forced one from rest.
  const double A = -Q.imag(), B = (-(Complex(0.0, w) * Q).imag() + a * A) / wd;
  auto charge = [&](double t) {
    return (Q * std::exp(Complex(0.0, w * t))).imag() + std::exp(-a * t) * (A * std::cos(wd * t) + B * std::sin(wd * t));
  };
  auto current = [&](double t) {
    return (Complex(0.0, w) * Q * std::exp(Complex(0.0, w * t))).imag() +
           std::exp(-a * t) * ((wd * B - a * A) * std::cos(wd * t) - (a * B + wd * A) * std::sin(wd * t));
  };
  EXPECT_NEAR(charge(2e-4) / C + R * current(2e-4), 0.851845, 1e-6);
  const auto r = RunTirmex(
      "Series RLC\n$$DES\n$NET:\nE1(IN,0)=SIN(2*PI*1000*TIME);\nL1(IN,A)=10m;\nC1(A,B)=1u;\nR1(B,0)=100;\nEND;\n"
      "$$TRA\n$PAR: TIME=0,2m,0.05m; ERROR=1E-4; END;\n$OUT: V(A); V(B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = TableRows(r.listing, "V(A)");
  ASSERT_EQ(rows.size(), 41u) << r.listing;
  for (const std::vector<double>& row : rows) {
    const double t = row[0];
    EXPECT_NEAR(row[1], charge(t) / C + R * current(t), 5e-3) << "V(A) at TIME " << t;
    EXPECT_NEAR(row[2], R * current(t), 5e-3) << "V(B) at TIME " << t;
  }
}

TEST(InductorCutSets, OperatingPointsOfPartsOnInductorsAndCurrentSources) {
  // E1 = 1 V on A -1k- B -1k- 0. C, D and E hang on L1 (C to B) and on J1, which draws 0.1 mA from
  // E: the 0.1 mA come through L1 and L2, so V(B) = (1 - 0.1) / 2, the inductors short C and D to B,
  // and E lies 1k x 0.1 mA below them.
  struct Case {
    const char* what;
    std::string network;
    std::map<std::string, double> expected;
  };
  const std::string source = "E1(A,0)=1;\nR1(A,B)=1E3;\nR2(B,0)=1E3;\n";
  const Case cases[] = {
      {"a node on one inductor", source + "L1(C,B)=1E1;\n", {{"V(B)", 0.5}, {"V(C)", 0.5}, {"I(L1)", 0.0}}},
      {"a part on two inductors and a current source",
       source + "L1(C,B)=1E1;\nL2(D,C)=1E-3;\nR3(D,E)=1E3;\nJ1(E,0)=1E-4;\n",
       {{"V(B)", 0.45}, {"V(C)", 0.45}, {"V(D)", 0.45}, {"V(E)", 0.35}, {"I(L1)", -1e-4}, {"I(L2)", -1e-4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string outputs;
    for (const auto& [name, value] : c.expected) outputs += name + ";";
    const auto r = RunTirmex("$$DES\n$NET:\n" + c.network + "END;\n$$D.C\n$OUT: " + outputs + " END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::map<std::string, double> values = PointValues(r.listing);
    for (const auto& [name, value] : c.expected) {
      ASSERT_TRUE(values.contains(name)) << name << "\n" << r.listing;
      EXPECT_NEAR(values.at(name), value, 1e-7) << name;
    }
  }
}

bool HaveNgspice() { return std::system("command -v ngspice > /dev/null 2>&1") == 0; }

// Six nodes C .. H hang on L1 (C to B) and on the ramped current source J1 (H to ground), with a
// second inductor among them: KCL over the cut makes I(L1) = -t and V(C) = V(B) - L1 for t > 0.
// The steps are bounded so that the listed values are those of the steps, not of an interpolation
// across long ones.
TEST(InductorCutSets, SixNodesOnOneInductorAndARampAgreeWithNgspice) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const auto r = RunTirmex(
      "$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1E3*TIME);\nR1(A,B)=1E3;\nR2(B,0)=1E3;\nL1(C,B)=1E-1;\nR3(C,D)=1E3;\n"
      "R4(D,E)=1E3;\nR5(E,F)=1E3;\nL2(F,G)=1E-2;\nR6(F,G)=1E3;\nR7(G,H)=1E3;\nR8(C,H)=2E3;\nJ1(H,0)=TIME;\nEND;\n"
      "$$TRA\n$PAR: TIME=0,2E-3,1E-4; ERROR=1E-6; HMAX=2E-6; END;\n$OUT: V(B);V(C);V(H);I(L1); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = TableRows(r.listing, "V(B)");
  ASSERT_EQ(rows.size(), 21u) << r.listing;
  {
    std::ofstream netlist(r.dir / "six.cir");
    netlist << "six nodes on one inductor\nV1 A 0 SIN(0 1 1k)\nR1 A B 1k\nR2 B 0 1k\nL1 C B 0.1\nR3 C D 1k\n"
               "R4 D E 1k\nR5 E F 1k\nL2 F G 0.01\nR6 F G 1k\nR7 G H 1k\nR8 C H 2k\nB1 H 0 I=time\n"
               ".options reltol=1e-7 abstol=1e-14 vntol=1e-10\n.tran 1e-6 2e-3 0 1e-6\n.control\nrun\n"
               "linearize\nwrdata out.txt v(b) v(c) v(h) i(l1)\n.endc\n.end\n";
  }
  const std::string command = "cd '" + r.dir.string() + "' && ngspice -b six.cir > /dev/null 2>&1";
  static_cast<void>(std::system(command.c_str()));
  // wrdata: one line per point, each signal as a (time, value) pair.
  std::vector<std::vector<double>> spice;
  std::ifstream in(r.dir / "out.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> pairs;
    for (double v = 0; fields >> v;) pairs.push_back(v);
    if (pairs.size() == 8) spice.push_back({pairs[0], pairs[1], pairs[3], pairs[5], pairs[7]});
  }
  ASSERT_EQ(spice.size(), 2001u);
  // ngspice's current through L1 runs from C to B as ours: the sign of a branch current is the same.
  std::vector<double> peaks(5, 0.0);
  for (const std::vector<double>& ref : spice)
    for (std::size_t k = 1; k < ref.size(); ++k) peaks[k] = std::max(peaks[k], std::fabs(ref[k]));
  for (const std::vector<double>& row : rows) {
    const std::vector<double>& ref = spice[static_cast<std::size_t>(std::lround(row[0] / 1e-6))];
    ASSERT_NEAR(ref[0], row[0], 1e-12);
    for (std::size_t k = 1; k < row.size(); ++k)
      EXPECT_NEAR(row[k], ref[k], 1e-4 * peaks[k]) << "signal " << k << " at TIME " << row[0];
    if (row[0] > 0) {
      EXPECT_NEAR(row[4], -row[0], 1e-9) << "I(L1) = -t";
      EXPECT_NEAR(row[2], row[1] - 0.1, 1e-6) << "V(C) = V(B) - L1 dI/dt";
    }
  }
}


// The step lines of "-db t": the error estimates of the accepted steps (a line whose successor
// counts one step more, and the run's last line), the lines of a first step, and what is left.
struct StepLines {
  std::vector<double> acceptedErrors;
  int firstSteps = 0;
  std::string rest;  // the listing without them
};

StepLines ReadStepLines(const std::string& listing) {
  static const std::regex line(R"( S +(\d+) F.* E *([-0-9.D+]+) D +\d+)");
  std::vector<std::pair<int, double>> steps;
  std::smatch m;
  for (const std::string& text : Lines(listing))
    if (std::regex_match(text, m, line)) {
      std::string e = m[2];
      e[e.find('D')] = 'E';
      steps.emplace_back(std::stoi(m[1]), std::stod(e));
    }
  StepLines found;
  for (const std::string& text : Lines(listing))
    if (text.rfind(" S ", 0) != 0 && text.rfind(" HDER", 0) != 0) found.rest += text + "\n";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].first == 1) ++found.firstSteps;
    if (i + 1 == steps.size() || steps[i + 1].first == steps[i].first + 1)
      found.acceptedErrors.push_back(steps[i].second);
  }
  return found;
}

// Networks whose middle reaches ground only through inductors (with a current source on the cut,
// or diodes and a coupled inductor beside it): the level of such a part follows L dI/dt of currents
// that KCL fixes, and is no state of the integration. At every ERROR the steps are tested and
// chosen as in any other network: after the first steps the step count rises, no accepted step's
// estimate passes the acceptance bound of 10 x ERROR, and the results come closer to their
// references as ERROR tightens.
TEST(InductorCutSets, TheStepControlKeepsControllingAsTheErrorTightens) {
  // Six nodes C .. H hang on L1 (C to B) and on the ramped J1: I(L1) = -t, V(B) = (sin - 1000 t) / 2,
  // V(C) = V(B) - L1 for t > 0. 1 nF inside, with 10 H the level moves by 10 V at 0+.
  const std::string six =
      "E1(A,0)=SIN(2*PI*1E3*TIME);\nR1(A,B)=1E3;\nR2(B,0)=1E3;\nL1(C,B)=1E1;\nC1(D,F)=1E-9;\nR3(C,D)=1E3;\n"
      "R4(D,E)=1E3;\nR5(E,F)=1E3;\nL2(F,G)=1E-2;\nR6(F,G)=1E3;\nR7(G,H)=1E3;\nR8(C,H)=2E3;\nJ1(H,0)=TIME;\n";
  // The largest distance of a table from the closed form, in volts (I(L1) in mA); the listing shows
  // V(C) near -10 V to 1e-5 V.
  auto sixError = [](const std::vector<std::vector<double>>& rows) {
    double worst = 0.0;
    for (const std::vector<double>& r : rows) {
      const double vb = (std::sin(2 * kPi * 1e3 * r[0]) - 1e3 * r[0]) / 2;
      worst = std::max({worst, std::fabs(r[1] - vb), std::fabs(r[2] - (r[0] > 0 ? vb - 10.0 : vb)),
                        1e3 * std::fabs(r[3] + r[0])});
    }
    return worst;
  };
  // A biased 503 kHz sine through diodes into a part on L2 and L5 (coupled to L1) with current
  // sources on it. Its values at every fifth grid time, V(N2), V(N6), V(N7) and I(L2), are
  // ngspice's (trapezoidal, reltol=1e-9, abstol=1e-13, vntol=1e-10, the diodes as B sources, G1
  // as a resistor of 1 / G1 and M1 as the coupling M1 / sqrt(L1 L5)), which its Gear rule
  // confirms to 1.3e-5 of each signal's peak.
  const std::string diodes =
      "E1(N0,0)=-1.2538201E+00+1.7944478E+00*SIN(2*PI*5.0312069E+05*TIME);\nR1(N0,N1)=1.5967183E+03;\n"
      "L1(N1,0)=4.4987269E-04;\nL2(N7,0)=9.9283637E-04;\nR2(N3,N7)=1.5954369E+03;\nR3(N5,N1)=5.7245200E+03;\n"
      "R4(N4,N3)=2.8609100E+04;\nR5(N10,0)=2.3947627E+03;\nL3(N9,N4)=7.1887992E-04;\nR6(N6,N4)=1.5451345E+03;\n"
      "R7(N8,N6)=1.7817082E+04;\nL4(N2,N6)=6.9377007E-03;\nC1(N7,N2)=1.2416243E-11;\nR8(N5,N1)=2.7906843E+02;\n"
      "L5(N5,N6)=1.0963546E-02;\nC2(N2,N3)=6.1336281E-11;\nC3(N4,N9)=3.8335196E-09;\nR9(N8,N7)=4.1583857E+03;\n"
      "R10(N5,N10)=5.9853159E+02;\nR11(N6,N2)=3.7845215E+03;\nG1(N4,N6)=5.7951860E-04;\nM1(L1,L5)=6.9192144E-04;\n"
      "J1(N8,N3)=-2.2640687E-04;\nJ2(N4,N2)=-1.3991460E-03;\n"
      "JD1(N10,N6)=2.4570029E-14*(EXP(V(N10,N6)/2.5850000E-02)-1);\nC4(N10,N6)=1.6592268E-12;\n"
      "JD2(N1,0)=3.0450511E-15*(EXP(V(N1)/2.5850000E-02)-1);\n"
      "JD3(N1,N6)=3.9217088E-15*(EXP(V(N1,N6)/2.5850000E-02)-1);\n";
  static const double spice[][5] = {
      {0, -1.336066581e-03, -1.336066581e-03, 0.000000000e+00, 5.467341735e-06},
      {5, 8.298352044e-02, 9.035484417e-02, 8.235838192e-02, 8.116433784e-06},
      {10, 1.773659758e-02, 3.244367778e-02, 1.188179568e-02, 1.101427296e-05},
      {15, -7.919757058e-02, -7.195074091e-02, -8.665830091e-02, 8.692368463e-06},
      {20, 3.367518163e-03, 3.915024689e-03, -1.943037549e-03, 6.351971361e-06},
      {25, 3.741623147e-02, 4.070553300e-02, 3.152287433e-02, 7.345468641e-06},
      {30, 4.010536086e-02, 4.763670627e-02, 3.168799384e-02, 8.986291477e-06},
      {35, 3.552222522e-02, 4.638105640e-02, 2.388885558e-02, 1.039686936e-05},
      {40, 2.751061574e-02, 4.016085021e-02, 1.254788318e-02, 1.132342374e-05},
      {45, 1.473401281e-02, 2.723398059e-02, -3.197961388e-03, 1.158358948e-05},
      {50, -1.047575558e-02, -9.333277222e-04, -3.035173067e-02, 1.082088726e-05},
      {55, -6.450372344e-02, -6.319964854e-02, -8.391256097e-02, 8.075019988e-06},
      {60, -1.338560346e-01, -1.487350146e-01, -1.480606059e-01, 2.240124623e-06},
      {65, -1.951035371e-01, -2.331270102e-01, -1.977183112e-01, -6.524553218e-06},
      {70, -2.061194102e-01, -2.696415798e-01, -1.907194774e-01, -1.671520317e-05},
      {75, -5.606384412e-02, -1.315439077e-01, -2.076949621e-02, -2.263526409e-05},
      {80, 9.608429391e-02, 3.572966307e-02, 1.432260601e-01, -1.892318428e-05},
      {85, 5.474045981e-02, 1.735083441e-02, 1.047690772e-01, -1.187065157e-05},
      {90, -8.370095296e-02, -1.141330743e-01, -3.056830382e-02, -1.010491648e-05},
      {95, -1.162126461e-01, -1.524165726e-01, -5.456991812e-02, -1.294189735e-05},
      {100, -1.913842187e-02, -5.363388510e-02, 5.152533533e-02, -1.328580243e-05},
      {105, 5.901900499e-02, 4.082895307e-02, 1.325468296e-01, -8.244984849e-06},
      {110, 2.653575162e-02, 2.656510654e-02, 9.722947675e-02, -2.059689173e-06},
      {115, -4.475929554e-02, -3.670514576e-02, 2.281305790e-02, 8.278012797e-07},
      {120, -4.746209859e-02, -3.781143615e-02, 1.898459449e-02, 1.486640765e-06},
      {125, 1.439935061e-02, 3.032511873e-02, 7.861683218e-02, 3.844563782e-06},
      {130, 5.402323545e-02, 8.310704130e-02, 1.116862886e-01, 8.884510481e-06},
      {135, 3.176764476e-02, 7.294947120e-02, 7.956464546e-02, 1.388758990e-05},
      {140, -3.607959730e-03, 4.271784869e-02, 3.425201854e-02, 1.663735596e-05},
      {145, 2.918267357e-03, 5.056690100e-02, 3.181233303e-02, 1.808414819e-05},
      {150, 3.978845356e-02, 9.092082477e-02, 5.893404603e-02, 2.034323075e-05},
      {155, 5.781901295e-02, 1.148980004e-01, 6.507162278e-02, 2.361398337e-05},
      {160, 4.183476264e-02, 1.026287987e-01, 3.610815222e-02, 2.624665993e-05},
      {165, 2.304067304e-02, 8.268816509e-02, 5.203097896e-03, 2.720510677e-05},
      {170, 2.864314932e-02, 8.464883675e-02, 5.730617832e-05, 2.722565123e-05},
      {175, 4.736115991e-02, 1.004687127e-01, 8.459047997e-03, 2.744670122e-05},
      {180, 5.218372997e-02, 1.029126161e-01, 2.906305163e-03, 2.782349183e-05},
      {185, 3.873406736e-02, 8.503493801e-02, -2.014908836e-02, 2.742981795e-05},
      {190, 2.617809817e-02, 6.505264672e-02, -4.043866129e-02, 2.585588937e-05},
      {195, 2.744872481e-02, 5.763244946e-02, -4.486799361e-02, 2.365706795e-05},
      {200, 3.760991827e-02, 5.975293578e-02, -3.894821573e-02, 2.150886294e-05},
  };
  constexpr double kGrid = 9.95e-9;
  std::vector<double> peaks(5, 0.0);
  for (const auto& ref : spice)
    for (std::size_t k = 1; k < 5; ++k) peaks[k] = std::max(peaks[k], std::fabs(ref[k]));
  // The largest distance of a table from the references, in parts of each signal's peak.
  auto diodeError = [&peaks](const std::vector<std::vector<double>>& rows) {
    double worst = 0.0;
    for (const auto& ref : spice) {
      const auto& row = rows[static_cast<std::size_t>(ref[0])];
      EXPECT_NEAR(row[0], ref[0] * kGrid, 1e-6 * ref[0] * kGrid);
      for (std::size_t k = 1; k < 5; ++k) worst = std::max(worst, std::fabs(row[k] - ref[k]) / peaks[k]);
    }
    return worst;
  };
  struct Case {
    const char* what;
    const std::string& network;
    const char *time, *error, *outputs, *first;
    std::size_t rows;
    std::function<double(const std::vector<std::vector<double>>&)> distance;
    double tolerance;
  };
  const Case cases[] = {
      {"six nodes, ERROR=1E-8", six, "0,2u,0.1u", "1E-8", "V(B);V(C);I(L1);", "V(B)", 21, sixError, 2e-5},
      {"six nodes, ERROR=1E-10", six, "0,2u,0.1u", "1E-10", "V(B);V(C);I(L1);", "V(B)", 21, sixError, 2e-5},
      {"diodes, ERROR=1E-8", diodes, "0,1.99E-6,9.95E-9", "1E-8", "V(N2);V(N6);V(N7);I(L2);", "V(N2)", 201,
       diodeError, 3e-4},
      {"diodes, ERROR=1E-10", diodes, "0,1.99E-6,9.95E-9", "1E-10", "V(N2);V(N6);V(N7);I(L2);", "V(N2)", 201,
       diodeError, 4e-5},
  };
  RunOptions options;
  options.args = {"-B", "-db", "t"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex(std::string("$$DES\n$NET:\n") + c.network + "END;\n$$D.C\n$$TRA\n$PAR: TIME=" + c.time +
                                 "; ERROR=" + c.error + "; END;\n$OUT: " + c.outputs + " END;\n$$STOP\n",
                             options);
    EXPECT_EQ(r.exitStatus, 0) << r.console;
    const StepLines steps = ReadStepLines(r.listing);
    if (r.exitStatus != 0 || steps.acceptedErrors.size() < 10) {
      ADD_FAILURE() << steps.acceptedErrors.size() << " steps accepted";
      continue;
    }
    EXPECT_LE(steps.firstSteps, 5);
    const double error = std::stod(c.error);
    EXPECT_LT(*std::max_element(steps.acceptedErrors.begin(), steps.acceptedErrors.end()), 10 * error);
    const std::vector<std::vector<double>> rows = TableRows(steps.rest, c.first);
    if (rows.size() != c.rows) {
      ADD_FAILURE() << rows.size() << " rows\n" << steps.rest;
      continue;
    }
    EXPECT_LT(c.distance(rows), c.tolerance);
  }
}

}  // namespace
