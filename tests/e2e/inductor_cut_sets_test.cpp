// Networks with a node or a part reached only through inductors and current sources: KCL over the
// cut fixes the inductor current, and a node on an inductor alone has an empty diagonal. These are
// regular systems; they run to their end and their values are judged by closed forms and ngspice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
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

}  // namespace
