// A network that switches at a level, as a user meets it with "tirmex -B": an RC charged through
// 1 kOhm from 1 V whose condition V(OUT) > 0.6 switches in an element that pulls the node back below
// 0.6 V holds 0.6 V from RC ln 2.5 on, for every kind of element and every ERROR, with a few dozen
// steps, also with an event at the level; the level of one side of an .AND.; a level held from
// above; a comparator that makes an RC follow a sine; a capacitor switched in at a level, which
// holds none; and sensitivities, which stop where a level is reached. Every run has a time limit, so
// that one that spins fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlock;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

constexpr double kRC = 1e-3;
// V(OUT) reaches 0.6 V at RC ln 2.5.
const double kLevelTime = kRC * std::log(2.5);

RunOptions Limited() {
  RunOptions options;
  options.timeoutSeconds = 60;
  return options;
}

// The number after "Number of integration steps" in the listing's statistics (-1 when none).
int IntegrationSteps(const std::string& listing) {
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find("Number of integration steps");
    if (at != std::string::npos) return std::atoi(line.c_str() + at + 27);
  }
  return -1;
}

// The RC from 1 V with `part` as the THEN part of IF(V(OUT).GT.0.6) and `otherwise` as its ELSE part.
std::string Switched(const std::string& part, const std::string& otherwise, const std::string& parameters,
                     const std::string& outputs = "V(OUT);", const std::string& detection = "") {
  return "Switched at 0.6 V\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nIF(V(OUT).GT.0.6)THEN " + part +
         " ELSE " + otherwise + " ENDIF;\nEND;\n$$TRA\n$PAR: " + parameters + " END;\n" + detection +
         "$OUT: " + outputs + " END;\n$$STOP\n";
}

// The charge up to the level, then the level.
double ChargedToTheLevel(double t) { return t < kLevelTime ? 1.0 - std::exp(-t / kRC) : 0.6; }

struct SwitchedElement {
  const char* part;
  const char* otherwise;
  std::function<double(double)> v;  // V(OUT) at t
  bool level = true;                // the node holds 0.6 V from RC ln 2.5 on
  // The steps at most: an inductor switched in drives the node back only once its current has grown
  // past what R1 brings, a fraction of a microsecond; it switches a few times before the level holds.
  int steps = 300;
};

TEST(SwitchingLevels, EachElementThatPullsTheNodeBackHoldsTheLevel) {
  const SwitchedElement elements[] = {
      {"R2(OUT,0)=1k;", "", ChargedToTheLevel},
      {"R2(OUT,0)=1k;", "R2(OUT,0)=1G;", ChargedToTheLevel},
      {"G2(OUT,0)=1m;", "", ChargedToTheLevel},
      {"J2(OUT,0)=1m;", "", ChargedToTheLevel},
      {"E2(OUT,0)=0.5;", "", ChargedToTheLevel},
      {"L2(OUT,0)=1m;", "", ChargedToTheLevel, true, 1000},
      // A second capacitor only slows the charge: the node passes the level once, RC doubled above it.
      {"C2(OUT,0)=1u;", "",
       [](double t) {
         return t < kLevelTime ? 1.0 - std::exp(-t / kRC) : 1.0 - 0.4 * std::exp(-(t - kLevelTime) / (2 * kRC));
       },
       false},
  };
  for (const SwitchedElement& e : elements) {
    SCOPED_TRACE(std::string(e.part) + " ELSE " + e.otherwise);
    const auto r = RunTirmex(Switched(e.part, e.otherwise, "TIME=0,3m,0.25m; ERROR=1E-6;"), Limited());
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    int rows = 0;
    for (const std::vector<double>& row : ListingRows(r.listing)) {
      if (row.size() != 2) continue;
      // Off the level V(OUT) is as accurate as the steps make any charge (a corner passed inside a
      // step included); on it, it stands at 0.6.
      EXPECT_NEAR(row[1], e.v(row[0]), e.level && row[0] > kLevelTime ? 1e-9 : 1e-4) << "TIME=" << row[0];
      ++rows;
    }
    EXPECT_EQ(rows, 13) << r.listing;
    // The level takes a few dozen steps, not the millions of steps of its switching.
    EXPECT_GT(IntegrationSteps(r.listing), 0) << r.listing;
    EXPECT_LT(IntegrationSteps(r.listing), e.steps) << r.listing;
  }
}

// On the level the resistor carries what R1 brings, (1 - 0.6) / 1k: its mean over the switching.
TEST(SwitchingLevels, TheSwitchedResistorCarriesItsMeanCurrentOnTheLevel) {
  const auto r = RunTirmex(Switched("R2(OUT,0)=1k;", "", "TIME=0,3m,0.5m; ERROR=1E-4;", "V(OUT); I(R2);"), Limited());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  int level = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 3) continue;
    if (row[0] < kLevelTime) {
      EXPECT_EQ(row[2], 0.0) << "TIME=" << row[0];
      continue;
    }
    EXPECT_NEAR(row[1], 0.6, 1e-9) << "TIME=" << row[0];
    EXPECT_NEAR(row[2], 4e-4, 1e-12) << "TIME=" << row[0];
    ++level;
  }
  EXPECT_EQ(level, 5) << r.listing;
  EXPECT_LT(IntegrationSteps(r.listing), 100) << r.listing;
}

TEST(SwitchingLevels, TheLevelHoldsAtEveryError) {
  for (const char* error : {"1E-4", "1E-6", "1E-8", "1E-10"}) {
    SCOPED_TRACE(error);
    const double tolerance = std::atof(error);
    const auto r =
        RunTirmex(Switched("R2(OUT,0)=1k;", "", std::string("TIME=0,3m,0.5m; ERROR=") + error + ";"), Limited());
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    int rows = 0;
    for (const std::vector<double>& row : ListingRows(r.listing)) {
      if (row.size() != 2) continue;
      // Before the level the charge is as accurate as ERROR makes any RC; on it the node stands at 0.6.
      EXPECT_NEAR(row[1], ChargedToTheLevel(row[0]), row[0] < kLevelTime ? std::max(50 * tolerance, 1e-6) : 1e-9)
          << "TIME=" << row[0];
      ++rows;
    }
    EXPECT_EQ(rows, 7) << r.listing;
    EXPECT_LT(IntegrationSteps(r.listing), 500) << r.listing;
  }
}

// The level is a crossing of V(OUT) = 0.6 reached once: one event, at RC ln 2.5, then the level.
TEST(SwitchingLevels, AnEventAtTheLevelIsReportedOnceAndTheLevelHolds) {
  for (const char* otherwise : {"", "R2(OUT,0)=1G;"}) {
    SCOPED_TRACE(otherwise);
    const auto r = RunTirmex(
        Switched("R2(OUT,0)=1k;", otherwise, "TIME=0,3m,0.5m; ERROR=1E-8;", "V(OUT);", "$DET: V(OUT)=0.6;\nEND;\n"),
        Limited());
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    std::vector<double> events;
    for (const std::string& line : Lines(r.console))
      if (line.rfind(" EVENT AT TIME: ", 0) == 0) events.push_back(std::atof(line.c_str() + 16));
    ASSERT_EQ(events.size(), 1u) << r.console;
    // As close as the solution's own error at ERROR=1E-8 (some 4E-7 V at a slope of 400 V/s).
    EXPECT_NEAR(events[0], kLevelTime, 1e-8);
    EXPECT_NE(r.console.find(";  V(OUT)= 6.00000E-01;  UP"), std::string::npos) << r.console;
    int rows = 0;
    for (const std::vector<double>& row : ListingRows(r.listing)) {
      if (row.size() != 2) continue;
      EXPECT_NEAR(row[1], ChargedToTheLevel(row[0]), row[0] < kLevelTime ? 1e-6 : 1e-9) << "TIME=" << row[0];
      ++rows;
    }
    EXPECT_EQ(rows, 7) << r.listing;
    EXPECT_LT(IntegrationSteps(r.listing), 300) << r.listing;
  }
}

// The condition's level may be that of one side of an .AND.: up to 1.5 ms only TIME decides and the
// node charges past 0.6 V; then R2 pulls it down towards 0.5 V (1k || 1k, RC 0.5 ms) until it meets
// 0.6 V, where it stays.
TEST(SwitchingLevels, TheLevelOfOneSideOfAnAndHolds) {
  const auto r = RunTirmex(
      "Joined condition\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n"
      "IF(V(OUT).GT.0.6.AND.TIME.GT.1.5m)THEN R2(OUT,0)=1k; ELSE ENDIF;\nEND;\n$$TRA\n$PAR: TIME=0,3m,0.25m; "
      "ERROR=1E-6; END;\n$OUT: V(OUT); END;\n$$STOP\n",
      Limited());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const double charged = 1.0 - std::exp(-1.5), reached = 1.5e-3 + 0.5e-3 * std::log((charged - 0.5) / 0.1);
  const auto v = [&](double t) {
    return t < 1.5e-3    ? 1.0 - std::exp(-t / kRC)
           : t < reached ? 0.5 + (charged - 0.5) * std::exp(-(t - 1.5e-3) / 0.5e-3)
                         : 0.6;
  };
  int level = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 2) continue;
    // A row just after the level is reached lies in the step that reached it.
    const bool onLevel = row[0] > reached + 1e-4;
    EXPECT_NEAR(row[1], v(row[0]), onLevel ? 1e-9 : 1e-4) << "TIME=" << row[0];
    if (onLevel) ++level;
  }
  EXPECT_EQ(level, 4) << r.listing;
  EXPECT_LT(IntegrationSteps(r.listing), 300) << r.listing;
}

// Discharged from 1 V towards 0 through R1, the node is pulled up through 100 Ohm while it is below
// 0.6 V: e^(-t/RC) down to 0.6 at RC ln(1/0.6), then 0.6, R2 bringing what R1 takes away.
TEST(SwitchingLevels, ALevelIsHeldFromAboveByAPartTakenBelowIt) {
  const auto r = RunTirmex(
      "Pulled up below 0.6 V\n$$DES\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nINIT_TRANS(V(OUT)=1);\n"
      "E3(UP,0)=1;\nIF(V(OUT).LT.0.6)THEN R2(OUT,UP)=100; ELSE ENDIF;\nEND;\n$$TRA\n$PAR: TIME=0,3m,0.25m; "
      "ERROR=1E-6; END;\n$OUT: V(OUT); I(R2); END;\n$$STOP\n",
      Limited());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const double reached = kRC * std::log(1 / 0.6);
  int level = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 3) continue;
    if (row[0] < reached) {
      EXPECT_NEAR(row[1], std::exp(-row[0] / kRC), 2e-5) << "TIME=" << row[0];
      continue;
    }
    EXPECT_NEAR(row[1], 0.6, 1e-9) << "TIME=" << row[0];
    EXPECT_NEAR(row[2], -6e-4, 1e-12) << "TIME=" << row[0];
    ++level;
  }
  EXPECT_EQ(level, 10) << r.listing;
  EXPECT_LT(IntegrationSteps(r.listing), 300) << r.listing;
}

// A comparator without hysteresis drives an RC with +1 or -1 V, whichever brings its output to a
// 100 Hz sine of 0.5 V: the output follows the sine exactly, driven by the sine plus RC times its
// slope (within +-1 V, which the two parts can give).
TEST(SwitchingLevels, AComparatorMakesAnRcFollowASine) {
  const auto r = RunTirmex(
      "Comparator\n$$DES\n$NET:\nE0(IN,0)=0.5*SIN(2*PI*100*TIME);\nIF(V(OUT).LT.V(IN))THEN E2(DRV,0)=1; ELSE "
      "E2(DRV,0)=-1; ENDIF;\nR1(DRV,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$PAR: TIME=0,20m,1m; ERROR=1E-5; END;\n"
      "$OUT: V(OUT); V(IN); V(DRV); END;\n$$STOP\n",
      Limited());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const double w = 2 * M_PI * 100;
  int rows = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 4 || row[0] == 0.0) continue;
    const double t = row[0];
    // The rows between the points are interpolated alike for V(OUT) and V(IN).
    EXPECT_NEAR(row[1], row[2], 1e-9) << "TIME=" << t;
    EXPECT_NEAR(row[1], 0.5 * std::sin(w * t), 5e-5) << "TIME=" << t;
    EXPECT_NEAR(row[3], 0.5 * std::sin(w * t) + kRC * 0.5 * w * std::cos(w * t), 1e-3) << "TIME=" << t;
    ++rows;
  }
  EXPECT_EQ(rows, 20) << r.listing;
  EXPECT_LT(IntegrationSteps(r.listing), 1000) << r.listing;
}

}  // namespace

namespace {

// On the level each step is a share of the two parts' networks, whose sensitivities are not computed:
// a run with them stops where the level is reached, naming the condition and the time, with the rows
// before it. Before the level it lists them as ever.
TEST(SwitchingLevels, SensitivitiesStopWhereTheLevelIsReached) {
  const auto r = RunTirmex(
      "Sensitivities\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nIF(V(OUT).GT.0.6)THEN R2(OUT,0)=1k; "
      "ELSE ENDIF;\nEND;\n$$TRA\n$PAR: TIME=0,3m,0.5m; ERROR=1E-4; END;\n$OUT: V(OUT); (V(OUT),DER(BRANCH(R1))); "
      "END;\n$$STOP\n",
      Limited());
  EXPECT_EQ(r.exitStatus, 1) << r.listing;
  const std::vector<std::string> block = ErrorBlock(r.listing, 3);
  ASSERT_EQ(block.size(), 3u) << r.listing;
  EXPECT_EQ(block[0], " Error 634  (in TRANSIENT ANALYSIS)");
  EXPECT_EQ(block[1], " Sensitivities cannot follow a network that holds a switch at its level");
  EXPECT_EQ(block[2].rfind(" [IF(V(OUT).GT.0.6)THEN at TIME= ", 0), 0u) << block[2];
  // The instant the level is reached, as near as the charge's error at ERROR=1E-4 puts it.
  const double stopped = std::atof(block[2].c_str() + 33);
  EXPECT_NEAR(stopped, kLevelTime, 1e-6);
  // The row at 0.5 ms: V(OUT) = 1 - e^-0.5 and its derivative by R1, -t / (R1^2 C1) e^-0.5.
  const std::size_t at = r.listing.find("  TIME= 5.000000E-04");
  ASSERT_NE(at, std::string::npos) << r.listing;
  std::istringstream row(r.listing.substr(at));
  std::string word, value, derivative;
  row >> word >> word >> word >> value >> word >> derivative;
  EXPECT_NEAR(std::stod(value), 1.0 - std::exp(-0.5), 1e-3);
  EXPECT_NEAR(std::stod(derivative), -0.5e-3 / (1e6 * 1e-6) * std::exp(-0.5), 1e-5);
}

}  // namespace
