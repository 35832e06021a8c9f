// The DC sweep as a user meets it with "tirmex -B": one table block per point headed by the swept
// parameter and its value, a $CON constant that follows the parameter, a dump file of the points
// (heading, TAB-separated labels and values), and a diode swept against its closed form (Lambert's W).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/closed_forms.hpp"
#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

using tirmex_test::LambertW;

TEST(DcSweep, EveryPointIsListedAndDumped) {
  const auto r = RunTirmex(
      "Divider sweep\n$$DES\n$CON: VIN=1; VHALF=VIN/2; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\n"
      "E2(H,0)=VHALF;\nR3(H,0)=1k;\nEND;\n$$D.C\n$PAR: SWEEP(VIN=0,1,0.25); END;\n$OUT: V(OUT); V(H); END;\n"
      "$DUM:\nV(OUT); V(H);\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  // The table: five points, each headed by the swept parameter's name and value.
  std::vector<double> swept;
  for (const std::string& line : Lines(r.listing)) {
    const std::size_t at = line.find("VIN= ");
    if (at == std::string::npos || line.find("V(OUT):") == std::string::npos) continue;
    swept.push_back(std::strtod(line.c_str() + at + 4, nullptr));
    const double out = std::strtod(line.c_str() + line.find("V(OUT):") + 7, nullptr);
    EXPECT_NEAR(out, 0.75 * swept.back(), 1e-6 * 0.75);
  }
  EXPECT_EQ(swept, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0})) << r.listing;

  // The dump file: its heading, the labels, and a record per point with the constant that follows VIN.
  ASSERT_TRUE(r.HasFile("tirmex.dmp")) << r.listing;
  const std::string dump = r.File("tirmex.dmp");
  const std::vector<std::string> lines = Lines(dump);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 7), "TIRMEX ");
  EXPECT_EQ(lines[2], std::string(1, '\0'));
  EXPECT_EQ(lines[3], "V(OUT)\tV(H)");
  const std::vector<std::vector<double>> rows = DumpRows(dump);
  ASSERT_EQ(rows.size(), 5u) << dump;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const double vin = 0.25 * static_cast<double>(j);
    ASSERT_EQ(rows[j].size(), 2u);
    EXPECT_NEAR(rows[j][0], 0.75 * vin, 1e-12);
    EXPECT_NEAR(rows[j][1], 0.5 * vin, 1e-12);
  }
}

// A sweep runs from its start towards its stop whatever the sign of its step: the divider's
// V(OUT) = 0.75 VIN at each point, in the order of the sweep.
TEST(DcSweep, ASweepRunsTowardsItsStopWhateverTheSignOfItsStep) {
  struct Case {
    const char* sweep;
    std::vector<double> points;
  };
  const Case cases[] = {
      {"VIN=1,0,0.25", {1.0, 0.75, 0.5, 0.25, 0.0}},
      {"VIN=1,0,-0.25", {1.0, 0.75, 0.5, 0.25, 0.0}},
      {"VIN=0,1,-0.25", {0.0, 0.25, 0.5, 0.75, 1.0}},
      {"VIN=1,0", {1.0, 0.0}},
      {"VIN=0.5,0.5,0.1", {0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sweep);
    const auto r = RunTirmex(std::string("Divider sweep\n$$DES\n$CON: VIN=1; END;\n$NET:\nE1(IN,0)=VIN;\n"
                                         "R1(IN,OUT)=1k;\nR2(OUT,0)=3k;\nEND;\n$$D.C\n$PAR: SWEEP(") +
                             c.sweep + "); END;\n$OUT: V(OUT); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    std::vector<double> swept;
    for (const std::string& line : Lines(r.listing)) {
      const std::size_t at = line.find("VIN= ");
      if (at == std::string::npos || line.find("V(OUT):") == std::string::npos) continue;
      swept.push_back(std::strtod(line.c_str() + at + 4, nullptr));
      EXPECT_NEAR(std::strtod(line.c_str() + line.find("V(OUT):") + 7, nullptr), 0.75 * swept.back(), 1e-9) << line;
    }
    ASSERT_EQ(swept.size(), c.points.size()) << r.listing;
    for (std::size_t j = 0; j < swept.size(); ++j) EXPECT_NEAR(swept[j], c.points[j], 1e-12) << j;
  }
}

TEST(DcSweep, DiodeFollowsItsClosedFormAtEveryPoint) {
  constexpr double kIs = 1e-14, kVt = 0.025, kR = 1e3;
  const auto r = RunTirmex(
      "Diode sweep\n$$DES\n$CON: E=5; END;\n$NET:\nE1(IN,0)=E;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n"
      "$$D.C\n$PAR: SWEEP(E=0.5,5,0.5); END;\n$OUT: V(A); END;\n$DUM:\nV(IN); V(A);\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 10u) << r.File("tirmex.dmp");
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    const double e = row[0];
    const double expected = kVt / kR * LambertW(kR * kIs / kVt * std::exp((e + kR * kIs) / kVt)) - kIs;
    EXPECT_NEAR((e - row[1]) / kR, expected, 1e-7 * expected) << "E=" << e;
  }
}

// A source linear in V(A) whose slope is a swept constant: J1 is a conductance G, J2 draws 1 A, so
// V(A) = -1/G at every point, whichever the sign of G. A Newton step that lands exactly on the trust
// radius carried from the point before is taken, not refused as a divergence.
TEST(DcSweep, ASweptSlopeOfALinearSourceFollowsEveryPoint) {
  struct Case {
    const char* sweep;
    std::vector<double> g;
  };
  const Case cases[] = {
      {"SWEEP(G=0.5,2,0.5);", {0.5, 1.0, 1.5, 2.0}},
      {"SWEEP(G=-1,-0.5,0.5);", {-1.0, -0.5}},
      {"SWEEP(G=4,0.25,-1.25);", {4.0, 2.75, 1.5, 0.25}},
      {"SWEEP(G=1E-3,1,LOG:1);", {1e-3, 1e-2, 0.1, 1.0}},
      // A logarithmic range may fall as well as rise.
      {"SWEEP(G=1,1E-3,LOG:1);", {1.0, 0.1, 1e-2, 1e-3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sweep);
    const auto r = RunTirmex(std::string("Swept slope\n$$DES\n$CON: G=1; END;\n$NET:\nJ1(A,0)=G*V(A);\nJ2(A,0)=1;\n"
                                         "END;\n$$D.C\n$PAR: ") +
                             c.sweep + " END;\n$OUT: V(A); END;\n$DUM:\nV(A);\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
    const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), c.g.size()) << r.File("tirmex.dmp");
    for (std::size_t j = 0; j < rows.size(); ++j) {
      ASSERT_EQ(rows[j].size(), 1u);
      EXPECT_NEAR(rows[j][0], -1.0 / c.g[j], 1e-9 / std::fabs(c.g[j])) << "G=" << c.g[j];
    }
  }
}

// SET holds its value at every point of the sweep, not only at the operating point before it. A
// capacitor held at 4 V behind R3 from VIN: V(C) = 4 and I(R3) = (VIN - 4) / 1k. An inductor held at
// 2 mA between R1 from VIN and R2 to ground: V(A) = VIN - 2 and V(B) = 2. The dump's first column is
// VIN; each case gives the rest at VIN with their tolerances.
TEST(DcSweep, SetHoldsItsValueAtEveryPoint) {
  struct Case {
    const char* what;
    const char* network;
    const char* set;
    const char* dumped;
    std::vector<double> (*expected)(double vin);
    std::vector<double> tolerance;
  };
  const Case cases[] = {
      {"capacitor", "E1(IN,0)=VIN;\nR3(IN,C)=1k;\nC1(C,0)=1u;\n", "SET(V(C1)=4);", "V(IN); V(C); I(R3);",
       [](double vin) { return std::vector<double>{4.0, (vin - 4.0) / 1e3}; }, {1e-5, 1e-8}},
      {"inductor", "E1(IN,0)=VIN;\nR1(IN,A)=1k;\nL1(A,B)=1m;\nR2(B,0)=1k;\n", "SET(I(L1)=2m);",
       "V(IN); I(L1); V(A); V(B);", [](double vin) { return std::vector<double>{2e-3, vin - 2.0, 2.0}; },
       {1e-6 * 2e-3, 1e-6, 1e-6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex(std::string("Held sweep\n$$DES\n$CON: VIN=10; END;\n$NET:\n") + c.network +
                             "END;\n$$D.C\n$INITIAL: " + c.set + " END;\n$PAR: SWEEP(VIN=0,10,5); END;\n" +
                             "$OUT: V(IN); END;\n$DUM:\n" + c.dumped + "\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), 3u) << r.File("tirmex.dmp");
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const double vin = 5.0 * static_cast<double>(j);
      const std::vector<double> expected = c.expected(vin);
      ASSERT_EQ(rows[j].size(), expected.size() + 1);
      EXPECT_NEAR(rows[j][0], vin, 1e-12);
      for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(rows[j][k + 1], expected[k], c.tolerance[k]) << "VIN=" << vin << " column " << k + 1;
    }
  }
}

// The same kind of slope ramped by the continuation method: with R1 beside a negative conductance
// -G, the slope goes from 1 to 1 - G while G ramps. Every step converges and the end point is
// V(A) = -1/(1 - G).
TEST(DcSweep, AContinuationRampOfALinearSourcesSlopeConvergesAtEveryStep) {
  struct Case {
    const char* g;
    const char* source;
  };
  // The slope by the constant itself, or by a constant that follows it.
  const Case cases[] = {{"G=0.5;", "J1(A,0)=-G*V(A);"}, {"G=0.5; GN=-G;", "J1(A,0)=GN*V(A);"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto r = RunTirmex(std::string("Ramped slope\n$$DES\n$CON: ") + c.g + " END;\n$NET:\nR1(A,0)=1;\n" +
                             c.source + "\nJ2(A,0)=1;\nEND;\n$$D.C\n$PAR: METHOD=CONTIN(4,G); END;\n"
                             "$OUT: V(A); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
    int steps = 0;
    for (const std::string& line : Lines(r.console))
      steps += line.find("CONTINUATION METHOD CONVERGES") != std::string::npos ? 1 : 0;
    EXPECT_EQ(steps, 5) << r.console;
    std::vector<double> values;
    for (const std::string& line : Lines(r.listing))
      if (const std::size_t at = line.find("V(A):"); at != std::string::npos && line.find("TIME=") != std::string::npos)
        values.push_back(std::strtod(line.c_str() + at + 5, nullptr));
    ASSERT_EQ(values.size(), 1u) << r.listing;
    EXPECT_NEAR(values[0], -2.0, 1e-6);
  }
}

// A branch chosen by the swept node: R1 = 1k when V(A) > 5, else 1k/3, so V(B) = VIN/2 above 5 and
// 3 VIN/4 up to it. A point that starts from the one before on the other side of 5 (VIN 6 after 4
// going up, 4 after 6 going down) solves the branch of its own solution, not of its start.
TEST(DcSweep, ABranchOnTheSweptNodeFollowsEveryPoint) {
  for (const char* sweep : {"VIN=4,10,2", "VIN=6,0,-2", "VIN=0,10,1"}) {
    SCOPED_TRACE(sweep);
    const auto r = RunTirmex(std::string("Branch on the swept node\n$$DES\n$CON: VIN=0; END;\n$NET:\nE1(A,0)=VIN;\n"
                                         "IF(V(A).GT.5)THEN R1(A,B)=1k; ELSE R1(A,B)=1k/3; ENDIF;\nR2(B,0)=1k;\nEND;\n"
                                         "$$D.C\n$PAR: SWEEP(") +
                             sweep + "); END;\n$OUT: V(B); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    int points = 0;
    for (const std::string& line : Lines(r.listing)) {
      const std::size_t at = line.find("VIN= ");
      if (at == std::string::npos || line.find("V(B):") == std::string::npos) continue;
      const double vin = std::strtod(line.c_str() + at + 4, nullptr);
      const double vb = std::strtod(line.c_str() + line.find("V(B):") + 5, nullptr);
      EXPECT_NEAR(vb, vin > 5.0 ? vin / 2.0 : 0.75 * vin, 1e-9) << "VIN=" << vin;
      ++points;
    }
    EXPECT_GE(points, 4) << r.listing;
  }
}

}  // namespace
