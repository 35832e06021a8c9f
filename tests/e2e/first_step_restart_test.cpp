// A first step found far too small restarts the integration from its start with a larger one. What
// the listing shows of it, with every-step output and "-db t": the second step's line shows the test
// that took the first try back, whose point is not listed; the restart's first step is
// h * sqrt(TOL / error), and from there on every time is listed once, in order, on the closed form of
// the RC step. A first step after a jump the network forces on a state is solved again from the values
// after it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

TEST(FirstStepRestart, TheRestartedIntegrationListsEachPointOnceOnTheClosedForm) {
  constexpr double kRC = 1e-3, kTol = 1e-6;
  RunOptions o;
  o.args = {"-B", "-db", "t"};
  const auto r = RunTirmex("RC from rest\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$INI:\n"
                           "V(OUT)=0;\nEND;\n$PAR:\nTIME=0,5m,0;\nERROR=1E-6;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
                           o);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::regex row(R"( +([-0-9.E+]+) +([-0-9.E+]+))");
  const std::regex debug(R"( S +(\d+) F.* H *([-0-9.D+]+) T *([-0-9.D+]+) E *([-0-9.D+]+) D +\d+)");
  std::vector<double> times, values, errors, ends, steps;
  std::vector<int> counts;
  std::smatch m;
  for (const std::string& line : Lines(r.listing)) {
    if (std::regex_match(line, m, row)) {
      times.push_back(std::stod(m[1]));
      values.push_back(std::stod(m[2]));
    } else if (std::regex_match(line, m, debug)) {
      auto number = [](std::string d) {
        d[d.find('D')] = 'E';
        return std::stod(d);
      };
      counts.push_back(std::stoi(m[1]));
      steps.push_back(number(m[2]));
      ends.push_back(number(m[3]));
      errors.push_back(number(m[4]));
    }
  }
  ASSERT_GE(times.size(), 4u) << r.listing;
  ASSERT_GE(counts.size(), 2u) << r.listing;
  // The second step of the first try found an error below TOL / 100: the count starts again.
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 1);
  ASSERT_LT(errors[0], 0.01 * kTol);
  // The first try's step: its second step ended at T after a step of H.
  const double h0 = ends[0] - steps[0];
  EXPECT_NEAR(times[1], h0 * std::sqrt(kTol / errors[0]), 2e-3 * times[1]);
  for (std::size_t j = 0; j < times.size(); ++j) {
    if (j > 0) EXPECT_GT(times[j], times[j - 1]) << j;
    EXPECT_NEAR(values[j], 1 - std::exp(-times[j] / kRC), 100 * kTol) << times[j];
  }
  EXPECT_DOUBLE_EQ(times.back(), 5e-3);
  // The total counts the first try and leaves out the step that ends the run: the listing holds the
  // start point and the steps of the integration that went on.
  const std::regex total(R"(Number of integration steps +(\d+))");
  ASSERT_TRUE(std::regex_search(r.listing, m, total)) << r.listing;
  EXPECT_EQ(times.size(), static_cast<std::size_t>(std::stoi(m[1])) + 1);
}

// Written at every step, the listing and the dump file hold the start point and the accepted points
// only: a first step that the second step takes back (too small from the start, too long after the
// restart at 2.2 ms) writes nothing. Each row lies on the closed form of the RC charge, in strictly
// increasing time, and the dump's rows are the listing's.
TEST(FirstStepRestart, EveryStepOutputsWriteOnlyTheAcceptedPoints) {
  constexpr double kRC = 1e-3;
  const struct {
    const char* detection;
    int takenBack;  // first steps taken back: the step total counts them
  } cases[] = {{"", 1}, {"$DET: JUMP((TIME=2.2m,H=0.25m)); END;\n", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detection);
    const auto r = RunTirmex(std::string("RC from rest\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n") +
                             "$$TRA\n$INI: V(OUT)=0; END;\n$PAR: TIME=0,5m,0; ERROR=1E-6; END;\n" + c.detection +
                             "$OUT: V(OUT); END;\n$DUM:\nFILENAME=<every.dmp>;\nTIME=0,5m,0;\nTIME; V(OUT);\n"
                             "VALUEFORMAT(E16T);\nEND;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    const auto dumped = DumpRows(r.File("every.dmp"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.listing, m, std::regex(R"(Number of integration steps +(\d+))"))) << r.listing;
    EXPECT_EQ(static_cast<int>(rows.size()), std::stoi(m[1]) + 2 - c.takenBack) << r.listing;
    ASSERT_EQ(dumped.size(), rows.size()) << r.File("every.dmp");
    ASSERT_GE(rows.size(), 10u) << r.listing;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      SCOPED_TRACE(j);
      ASSERT_EQ(rows[j].size(), 2u);
      ASSERT_EQ(dumped[j].size(), 2u);
      const double t = rows[j][0];
      if (j > 0) {
        EXPECT_GT(t, rows[j - 1][0]);
        EXPECT_GT(dumped[j][0], dumped[j - 1][0]);
      }
      EXPECT_NEAR(rows[j][1], 1.0 - std::exp(-t / kRC), 1e-4) << t;
      EXPECT_NEAR(dumped[j][0], t, 1e-6 * t);
      EXPECT_NEAR(dumped[j][1], 1.0 - std::exp(-dumped[j][0] / kRC), 1e-4) << t;
    }
    EXPECT_EQ(rows.front()[0], 0.0);
    EXPECT_EQ(rows.back()[0], 5e-3);
  }
}

// The first step of a series written at every step and on the output grid, with and without a given
// first step (HFIRST), for six nodes hung on an inductor (their level jumps at the start: the start
// point of the history takes the values just after it, the listing keeps the start values) and for an
// RC charge (its first try is taken back and not listed). Times increase strictly, every row lies on
// the closed form, and written at every step the listing holds the start, the accepted points and the
// last one. The grid times inside a given first step longer than the grid spacing come from the
// polynomial through both first steps: the parabola through the values just after the start and the
// next two points of the same run written at every step (8.738418E-02 at 0.1 ms in the RC, where the
// line through the first step gives 8.695652E-02; V(C) of the hung nodes lies L1 x 1 A/s below V(B)
// on it, where a parabola from the start values would bend it up to them).
TEST(FirstStepRestart, FirstStepsListEachPointOnceAndTheirGridTimesFromBothSteps) {
  constexpr double kPi = 3.141592653589793, kRC = 1e-3, kHfirst = 0.15e-3;
  auto hungOn = [](const char* henry, const char* farad) {
    return std::string("Six nodes on one inductor\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1E3*TIME);\nR1(A,B)=1E3;\n") +
           "R2(B,0)=1E3;\nL1(C,B)=" + henry + ";\nC1(D,F)=" + farad + ";\nR3(C,D)=1E3;\nR4(D,E)=1E3;\nR5(E,F)=1E3;\n" +
           "L2(F,G)=1E-2;\nR6(F,G)=1E3;\nR7(G,H)=1E3;\nR8(C,H)=2E3;\nJ1(H,0)=TIME;\nEND;\n$$TRA\n";
  };
  // With 0.1 H and 1 uF, and with 1 H and 1 mF.
  const std::string hung = hungOn("0.1", "1E-6"), hungLong = hungOn("1", "1E-3");
  const std::string rc = "RC charge\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n"
                         "$INI: V(OUT)=0; END;\n";
  // KCL over the cut: I(L1) = -t, V(B) = (V(A) - 1k t) / 2, V(C) = V(B) - L1 x 1 A/s for t > 0.
  auto hungForm = [&](double t, double henry) {
    const double vb = (std::sin(2 * kPi * 1e3 * t) - 1e3 * t) / 2;
    return std::vector<double>{vb, t > 0 ? vb - henry : vb, -t};
  };
  auto hung01 = [&](double t) { return hungForm(t, 0.1); };
  auto hung1 = [&](double t) { return hungForm(t, 1.0); };
  auto rcForm = [&](double t) { return std::vector<double>{1.0 - std::exp(-t / kRC)}; };
  // After a given first step of backward Euler, h / (RC + h), the RC charges on from there.
  auto rcAfterHfirst = [&](double t) {
    if (t < kHfirst) return rcForm(t);
    return std::vector<double>{1.0 - (1.0 - kHfirst / (kRC + kHfirst)) * std::exp(-(t - kHfirst) / kRC)};
  };
  struct Case {
    const char* what;
    const std::string& network;
    const char* out;
    const char* par;  // after TIME=0,2m,<spacing>;
    double spacing;   // 0: every step
    bool hfirst;
    int takenBack;  // every step: first points taken back, which the step total counts
    std::function<std::vector<double>(double)> exact;
    std::vector<double> tolerance;  // per column
  };
  const std::vector<Case> cases = {
      // Its first try (2E-10 s) is far too small and is taken back.
      {"hung on an inductor, every step", hung, "V(B); V(C); I(L1);", "ERROR=1E-6;", 0, false, 1, hung01,
       {1e-4, 1e-4, 1e-8}},
      // Its first tries (2E-10 s, 6.2E-09 s and 7.2E-07 s, each from the start values) are far too
      // small and are taken back.
      {"hung on 1 H, every step", hungLong, "V(B); V(C); I(L1);", "ERROR=1E-6;", 0, false, 3, hung1,
       {1e-4, 1e-4, 1e-8}},
      {"hung on an inductor, grid", hung, "V(B); V(C); I(L1);", "ERROR=1E-6;", 0.1e-3, false, 0, hung01,
       {1e-4, 1e-4, 1e-8}},
      {"hung on 1 H, grid", hungLong, "V(B); V(C); I(L1);", "ERROR=1E-6;", 0.1e-3, false, 0, hung1,
       {1e-4, 1e-4, 1e-8}},
      {"hung on an inductor, grid and HFIRST", hung, "V(B); V(C); I(L1);", "ERROR=1E-6; HFIRST=0.15m;", 0.1e-3, true,
       0, hung01, {1e-4, 1e-4, 1e-8}},
      {"RC, every step", rc, "V(OUT);", "ERROR=1E-4;", 0, false, 1, rcForm, {1e-3}},
      {"RC, grid", rc, "V(OUT);", "ERROR=1E-4;", 0.1e-3, false, 0, rcForm, {1e-3}},
      {"RC, grid and HFIRST", rc, "V(OUT);", "ERROR=1E-4; HFIRST=0.15m;", 0.1e-3, true, 0, rcAfterHfirst, {1e-3}},
  };
  auto run = [](const std::string& network, const std::string& time, const char* par, const char* out) {
    return RunTirmex(network + "$PAR: TIME=0,2m," + time + "; " + par + " END;\n$OUT: " + out + " END;\n$$STOP\n");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = run(c.network, c.spacing > 0 ? "0.1m" : "0", c.par, c.out);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_GE(rows.size(), 3u) << r.listing;
    EXPECT_EQ(rows.front()[0], 0.0);
    EXPECT_NEAR(rows.back()[0], 2e-3, 1e-15);
    if (c.spacing > 0) {
      ASSERT_EQ(rows.size(), 21u) << r.listing;
      for (std::size_t j = 0; j < rows.size(); ++j) EXPECT_NEAR(rows[j][0], c.spacing * j, 1e-9 * c.spacing);
    } else {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.listing, m, std::regex(R"(Number of integration steps +(\d+))"))) << r.listing;
      EXPECT_EQ(static_cast<int>(rows.size()), std::stoi(m[1]) + 2 - c.takenBack) << r.listing;
    }
    // The parabola through the values just after the start and the next two points of the run
    // written at every step.
    std::vector<std::vector<double>> first;
    if (c.hfirst) {
      const auto every = run(c.network, "0", c.par, c.out);
      ASSERT_EQ(every.exitStatus, 0) << every.listing;
      first = ListingRows(every.listing);
      ASSERT_GE(first.size(), 3u) << every.listing;
      first.resize(3);
      ASSERT_DOUBLE_EQ(first[1][0], kHfirst);
      const std::vector<double> after = c.exact(1e-300);
      for (std::size_t k = 1; k < first[0].size(); ++k) first[0][k] = after[k - 1];
    }
    auto parabola = [&](std::size_t k, double t) {
      double sum = 0.0;
      for (std::size_t i = 0; i < 3; ++i) {
        double term = first[i][k];
        for (std::size_t j = 0; j < 3; ++j)
          if (j != i) term *= (t - first[j][0]) / (first[i][0] - first[j][0]);
        sum += term;
      }
      return sum;
    };
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const double t = rows[j][0];
      SCOPED_TRACE(t);
      ASSERT_EQ(rows[j].size(), c.tolerance.size() + 1);
      if (j > 0) EXPECT_GT(t, rows[j - 1][0]);
      const bool inside = c.hfirst && t > 0 && t < kHfirst;
      const std::vector<double> exact = c.exact(t);
      for (std::size_t k = 1; k < rows[j].size(); ++k) {
        if (inside)
          EXPECT_NEAR(rows[j][k], parabola(k, t), 2e-5) << "column " << k;
        else
          EXPECT_NEAR(rows[j][k], exact[k - 1], c.tolerance[k - 1]) << "column " << k;
      }
    }
  }
}

// A run that fails at its second step (the source jumps to 50 V on the diode at 0.7 ns, the step is
// already HMIN) has no test that takes its first step back: the listing holds the start point and
// that first point, the two points the failure report names as the last successful ones.
TEST(FirstStepRestart, ARunFailingAtItsSecondStepListsItsFirstPoint) {
  const auto r = RunTirmex(
      "Fails at its second step\n$$DES\n$NET:\nE1(A,0)=50*MAX(0,MIN(1,(TIME-0.7E-9)/1E-12));\n"
      "J1(A,B)=1E-14*(EXP(V(A,B)/0.025)-1);\nC1(B,0)=1u;\nR1(B,0)=1k;\nEND;\n$$TRA\n"
      "$PAR: TIME=0,5m,0; ERROR=1E-6; HMIN=5E-10; END;\n$OUT: V(B); END;\n$$STOP\n");
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_NE(r.listing.find(" Error 608  (in TRANSIENT ANALYSIS)"), std::string::npos) << r.listing;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.listing, m, std::regex(R"(TIME: ([-0-9.D+]+) +([-0-9.D+]+))"))) << r.listing;
  auto number = [](std::string d) {
    d[d.find('D')] = 'E';
    return std::stod(d);
  };
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 2u) << r.listing;
  EXPECT_EQ(rows[0][0], number(m[1]));
  EXPECT_EQ(rows[1][0], number(m[2]));
  // Before 0.7 ns the source is 0 V: nothing charges C1.
  for (const auto& row : rows) EXPECT_EQ(row[1], 0.0);
}

// A first step beyond HMAX (and beyond the range) is no step the integration can take as it is: it
// starts at HMAX, tested like any first step, so the RC step from rest keeps the accuracy of its
// ERROR. Written at every step, the first point after the start lies within HMAX; on a grid of 1 ms
// the values are those of the run without HFIRST.
TEST(FirstStepRestart, AFirstStepBeyondHmaxStartsWithinIt) {
  auto rc = [](const std::string& parameters) {
    return "RC from rest\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$PAR: " +
           parameters + " END;\n$OUT: V(OUT); END;\n$$STOP\n";
  };
  const struct {
    const char* parameters;
    double hmax;
  } everyStep[] = {{"TIME=0,2m,0; ERROR=1E-4; HFIRST=5m;", 0.2e-3},
                   {"TIME=0,2m,0; ERROR=1E-4; HFIRST=1m; HMAX=0.05m;", 0.05e-3}};
  for (const auto& c : everyStep) {
    SCOPED_TRACE(c.parameters);
    const auto r = RunTirmex(rc(c.parameters));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_GE(rows.size(), 10u) << r.listing;
    EXPECT_GT(rows[1][0], 0.0);
    EXPECT_LE(rows[1][0], c.hmax * (1 + 1e-12)) << r.listing;
    for (const auto& row : rows) EXPECT_NEAR(row[1], 1.0 - std::exp(-row[0] / 1e-3), 5e-4) << row[0];
  }
  const auto given = RunTirmex(rc("TIME=0,2m,1m; ERROR=1E-4; HFIRST=5m;"));
  const auto free = RunTirmex(rc("TIME=0,2m,1m; ERROR=1E-4;"));
  ASSERT_EQ(given.exitStatus, 0) << given.listing;
  const auto rows = ListingRows(given.listing);
  ASSERT_EQ(rows.size(), 3u) << given.listing;
  EXPECT_EQ(rows, ListingRows(free.listing));
  EXPECT_NEAR(rows[1][1], 0.6321206, 5e-4);
  EXPECT_NEAR(rows[2][1], 0.8646647, 5e-4);
}

// A current step into an inductor that nothing else reaches forces its current to jump: the start
// point takes I(L1) = 1 mA, and the first step is solved again from there. Listed at every step, each
// point after the start holds the values after the jump, V(A) = L1 dI/dt + V(B) = V(B): 1 V with R1 =
// 1k to ground, 0 with L1 to ground (the first step solved from the start before the jump read
// L1 x 1 mA / h, 2E6 V and 2E3 V at its 5E-13 s).
TEST(FirstStepRestart, AFirstStepAfterAForcedJumpHoldsTheValuesAfterIt) {
  struct Case {
    const char* network;
    double v;  // V(A) after the jump
  };
  const Case cases[] = {{"J1(0,A)=1m;\nL1(A,B)=1m;\nR1(B,0)=1k;\n", 1.0}, {"J1(0,A)=1m;\nL1(A,0)=1u;\n", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    const auto r = RunTirmex(std::string("Current step into an inductor\n$$DES\n$NET:\n") + c.network +
                             "END;\n$$TRA\n$PAR: TIME=0,5u,0; ERROR=1E-6; END;\n$OUT: V(A); I(L1); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_GE(rows.size(), 3u) << r.listing;
    EXPECT_EQ(rows[0], (std::vector<double>{0.0, 0.0, 0.0}));
    for (std::size_t k = 1; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].size(), 3u);
      EXPECT_NEAR(rows[k][1], c.v, 1e-6) << "TIME " << rows[k][0];
      EXPECT_NEAR(rows[k][2], 1e-3, 1e-12) << "TIME " << rows[k][0];
    }
  }
}

// A given first step meets a forced jump as a free one does: the first short steps read L1 dI/dt back at
// 0 once I(L1) stands (a rounding either side of 0 at a step of some 0.1 us), and the start takes the
// jump, where a rounding read as ringing left I(L1) at 0, every second step then cut its first one and
// the run ended with 610. An HFIRST beyond HMAX (0.2 us of the range) starts at HMAX; one within it is
// taken as it is. Each row against the exact solution on the grid: I(L1) = 1 mA and V(A) = 0 after the
// start; the capacitor charged through nothing at once, V(A) = 1 and I(E1) = 0; the RC from rest,
// 1 - e^(-t/1ms). Without $$D.C the start row lists the start values.
TEST(FirstStepRestart, AGivenFirstStepTakesAForcedJumpAsAFreeOneDoes) {
  struct Case {
    const char* network;
    const char* parameters;  // after TIME=
    const char* out;
    std::size_t rows;  // the start and the grid times
    std::function<std::vector<double>(double)> exact;  // after the start
    double tolerance;
  };
  auto inductor = [](double) { return std::vector<double>{0.0, 1e-3}; };
  auto capacitor = [](double) { return std::vector<double>{1.0, 0.0}; };
  auto rc = [](double t) { return std::vector<double>{1.0 - std::exp(-t / 1e-3)}; };
  const char* step = "J1(0,A)=1m;\nL1(A,0)=1u;\n";
  const char* charge = "E1(A,0)=1;\nC1(A,0)=1n;\n";
  const Case cases[] = {
      {step, "0,2u,0.25u; HFIRST=0.5u; ERROR=1E-6;", "V(A); I(L1);", 9, inductor, 1e-12},
      {step, "0,2u,0.25u; HFIRST=0.5u; ERROR=1E-10;", "V(A); I(L1);", 9, inductor, 1e-12},
      {step, "0,2u,0.25u; HFIRST=1u; HMAX=2u; ERROR=1E-6;", "V(A); I(L1);", 9, inductor, 1e-12},
      {step, "0,2u,0.25u; HFIRST=0.5u;", "V(A); I(L1);", 9, inductor, 1e-12},
      {charge, "0,2u,0.25u; HFIRST=0.5u; ERROR=1E-6;", "V(A); I(E1);", 9, capacitor, 1e-12},
      {charge, "0,2u,0.25u; HFIRST=1u; HMAX=2u; ERROR=1E-10;", "V(A); I(E1);", 9, capacitor, 1e-12},
      {"E1(A,0)=1;\nR1(A,B)=1k;\nC1(B,0)=1u;\n", "0,5m,0.5m; HFIRST=1u; ERROR=1E-6;", "V(B);", 11, rc, 5e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.network) + c.parameters);
    const auto r = RunTirmex(std::string("A given first step\n$$DES\n$NET:\n") + c.network + "END;\n$$TRA\n$PAR: TIME=" +
                             c.parameters + " END;\n$OUT: " + c.out + " END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), c.rows) << r.listing;
    for (double v : rows[0]) EXPECT_EQ(v, 0.0);
    for (std::size_t k = 1; k < rows.size(); ++k) {
      const std::vector<double> exact = c.exact(rows[k][0]);
      ASSERT_EQ(rows[k].size(), exact.size() + 1);
      for (std::size_t j = 0; j < exact.size(); ++j)
        EXPECT_NEAR(rows[k][j + 1], exact[j], c.tolerance) << "TIME " << rows[k][0] << " column " << j + 1;
    }
  }
}

}  // namespace
