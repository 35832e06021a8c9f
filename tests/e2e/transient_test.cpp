// The transient analysis as a user meets it with "tirmex -B": one table row per grid time, a step
// ending on a breakpoint under "-db t", the order rising on a smooth problem, and an integration that
// cannot go on ending with its numbered error, the last two solutions and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

const char* const kRc = "RC charge\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n";

// The times of the table rows of a listing (a row begins with its TIME in 1PE13.6).
std::vector<double> RowTimes(const std::string& listing) {
  std::vector<double> times;
  const std::regex row(R"(^ +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})( .*)?$)");
  std::smatch m;
  for (const std::string& line : Lines(listing))
    if (std::regex_match(line, m, row)) times.push_back(std::stod(m[1]));
  return times;
}

TEST(Transient, TheGridPrintsOneRowPerGridTime) {
  const auto r = RunTirmex(std::string(kRc) + "$PAR: TIME=0,5m,0.1m; END;\n$OUT: V(OUT); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<double> times = RowTimes(r.listing);
  ASSERT_EQ(times.size(), 51u) << r.listing;
  for (std::size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], 1e-4 * static_cast<double>(k), 1e-12) << k;
  EXPECT_NE(r.console.find(" TIME= 1.000000E-04"), std::string::npos);
  EXPECT_NE(r.console.find(" TIME= 5.000000E-03"), std::string::npos);
}

// The grid runs from the start by whole steps up to the stop: a grid time within 1E-4 of a step of
// the stop is written at the stop, and a stop off the grid gets no row of its own, while the
// integration still runs on to it (its last step, on the console, ends there). Each row lies on the
// RC charge 1 - e^(-t/RC).
TEST(Transient, TheGridRunsByWholeStepsUpToTheStop) {
  struct Case {
    const char* time;
    std::vector<double> rows;
    const char* lastStep;
  };
  const Case cases[] = {
      {"0,5m,1.5m", {0.0, 1.5e-3, 3e-3, 4.5e-3}, " T 0.50000D-02 "},
      {"0,1m,0.3333333m", {0.0, 0.3333333e-3, 0.6666666e-3, 1e-3}, " T 0.10000D-02 "},
      {"0,1m,0.25m", {0.0, 0.25e-3, 0.5e-3, 0.75e-3, 1e-3}, " T 0.10000D-02 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const auto r =
        RunTirmex(std::string(kRc) + "$PAR: TIME=" + c.time + "; ERROR=1E-6; END;\n$OUT: V(OUT); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::vector<double>> rows = tirmex_test::ListingRows(r.listing);
    ASSERT_EQ(rows.size(), c.rows.size()) << r.listing;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].size(), 2u) << k;
      EXPECT_NEAR(rows[k][0], c.rows[k], 1e-12) << k;
      EXPECT_NEAR(rows[k][1], 1.0 - std::exp(-rows[k][0] / 1e-3), 1e-4) << k;
    }
    const std::size_t last = r.console.rfind("\nS ");
    ASSERT_NE(last, std::string::npos) << r.console;
    EXPECT_NE(r.console.substr(last, r.console.find('\n', last + 1) - last).find(c.lastStep), std::string::npos)
        << r.console;
  }
}

// Several TIME statements: the integration runs from the smallest start to the largest stop of them
// all, in whichever order they stand, and every grid time of each is a row on the RC charge, the
// start included.
TEST(Transient, SeveralTimeStatementsAreAllInsideTheIntegration) {
  const double grid[] = {0.0, 1e-4, 2e-4, 1e-3, 2e-3, 3e-3};
  for (const char* intervals : {"TIME=0,0.2m,0.1m; TIME=1m,3m,1m;", "TIME=1m,3m,1m; TIME=0,0.2m,0.1m;"}) {
    SCOPED_TRACE(intervals);
    const auto r = RunTirmex(std::string(kRc) + "$PAR: " + intervals + " ERROR=1E-6; END;\n$OUT: V(OUT); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    const std::regex row(R"(^ +([0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
    std::smatch m;
    std::vector<double> times;
    for (const std::string& line : Lines(r.listing)) {
      if (!std::regex_match(line, m, row)) continue;
      const double t = std::stod(m[1]);
      times.push_back(t);
      EXPECT_NEAR(std::stod(m[2]), 1.0 - std::exp(-t / 1e-3), 1e-4) << line;
    }
    ASSERT_EQ(times.size(), std::size(grid)) << r.listing;
    for (std::size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], grid[k], 1e-12) << k;
  }
}

TEST(Transient, GridValuesFollowTheRcChargeAtTheirTolerance) {
  double previousWorst = 0.0;
  for (const char* error : {"1E-4", "1E-5", "1E-6"}) {
    SCOPED_TRACE(error);
    const auto r = RunTirmex(std::string(kRc) + "$PAR: TIME=0,5m,0.1m; ERROR=" + error +
                             "; END;\n$OUT: V(OUT); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::regex row(R"(^ +([0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
    std::smatch m;
    int rows = 0;
    double worst = 0.0;
    for (const std::string& line : Lines(r.listing)) {
      if (!std::regex_match(line, m, row)) continue;
      ++rows;
      const double t = std::stod(m[1]), v = std::stod(m[2]);
      worst = std::max(worst, std::fabs(v - (1.0 - std::exp(-t / 1e-3))));
    }
    EXPECT_EQ(rows, 51);
    EXPECT_LT(worst, 100.0 * std::stod(error));
    if (previousWorst > 0.0) EXPECT_GE(previousWorst / worst, 3.0);
    previousWorst = worst;
  }
}

// A network with both capacitors and inductors integrates up to order 2 unless its $PAR says more:
// the global error of an order-p method whose steps keep their local error at ERROR grows as
// ERROR^(p / (p + 1)), so at order 2 the bound widens by the cube root of each tightening.
TEST(Transient, TheSeriesRlcStepFollowsItsClosedFormAtTheDefaultOrder) {
  RunOptions options;
  options.args = {"-B", "-db", "t"};
  const double alpha = 5000.0, omega = std::sqrt(1.0 / (10e-3 * 1e-6) - alpha * alpha);
  double previousWorst = 0.0;
  for (double error : {1e-4, 1e-5, 1e-6}) {
    SCOPED_TRACE(error);
    char text[32];
    std::snprintf(text, sizeof text, "%.0E", error);
    const auto r = RunTirmex(std::string("Series RLC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=100;\nL1(A,B)=10m;\n"
                                         "C1(B,0)=1u;\nEND;\n$$TRA\n$PAR: TIME=0,1.5m,0.03m; ERROR=") +
                                 text + "; END;\n$OUT: V(B); END;\n$$STOP\n",
                             options);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::regex row(R"(^ +([0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
    std::smatch m;
    int rows = 0, highest = 0;
    double worst = 0.0;
    for (const std::string& line : Lines(r.listing)) {
      if (line.rfind(" S", 0) == 0 && line.size() == 73) highest = std::max(highest, line[29] - '0');
      if (!std::regex_match(line, m, row)) continue;
      ++rows;
      const double t = std::stod(m[1]), v = std::stod(m[2]);
      const double exact = 1.0 - std::exp(-alpha * t) * (std::cos(omega * t) + alpha / omega * std::sin(omega * t));
      worst = std::max(worst, std::fabs(v - exact));
    }
    EXPECT_EQ(rows, 51);
    EXPECT_EQ(highest, 2);
    EXPECT_LT(worst, 100.0 * error * std::cbrt(1e-4 / error));
    if (previousWorst > 0.0) EXPECT_GE(previousWorst / worst, 3.0);
    previousWorst = worst;
  }
}

TEST(Transient, DebugLinesShowABreakpointStepAndTheOrderRising) {
  RunOptions options;
  options.args = {"-B", "-db", "t"};
  const auto r = RunTirmex(std::string(kRc) + "$PAR: TIME=0,5m,0.1m; ERROR=1E-5; END;\n$DET: TIME=1.234m;\nEND;\n"
                                              "$OUT: V(OUT); END;\n$$STOP\n",
                           options);
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  std::vector<std::string> debug;
  for (const std::string& line : Lines(r.listing))
    if (line.rfind(" S", 0) == 0 && line.size() == 73) debug.push_back(line);
  ASSERT_GT(debug.size(), 10u) << r.listing;
  bool hit = false;
  int highest = 0;
  for (const std::string& line : debug) {
    hit = hit || line.find(" T 0.12340D-02") != std::string::npos;
    highest = std::max(highest, line[29] - '0');
  }
  EXPECT_TRUE(hit);
  EXPECT_GE(highest, 2);
}

// A step of HMIN is accepted whatever its error estimate, so an HMIN above what ERROR needs gives up
// the accuracy: on the RC step (RC = 1 ms) steps of HMIN = RC are implicit Euler steps at order 1,
// 1 - 2^-n at n ms where 1 - e^-n is exact. Steps fall below HMIN only where they must: the last one
// ends on the stop, and HMAX, at most (stop - start) / 10, is the longer rule when it is the shorter step.
TEST(Transient, AStepOfHminIsTakenWhateverItsError) {
  struct Case {
    const char* parameters;
    double stop, shortest;  // every step but the last is at least shortest
    int eulerRows;          // rows at 1, 2, ... ms on 1 - 2^-n
  };
  const Case cases[] = {
      {"TIME=0,10m,1m; ERROR=1E-4; HMIN=1m;", 10e-3, 1e-3, 8},
      {"TIME=0,5.3m,1m; ERROR=1E-4; HMIN=0.4m;", 5.3e-3, 0.4e-3, 0},
      {"TIME=0,5m,1m; ERROR=1E-4; HMIN=1m;", 5e-3, 0.5e-3, 1},
      // An HMAX that equals HMIN, or one of 0, which sets no limit, is no contradiction.
      {"TIME=0,10m,1m; ERROR=1E-4; HMIN=1m; HMAX=1m;", 10e-3, 1e-3, 8},
      {"TIME=0,10m,1m; ERROR=1E-4; HMAX=0; HMIN=1m;", 10e-3, 1e-3, 8},
  };
  RunOptions options;
  options.args = {"-B", "-db", "t"};
  const std::regex debug(R"( S +\d+ F.* T *([-0-9.D+]+) E *([-0-9.D+]+) D +\d+)");
  auto number = [](std::string d) {
    d[d.find('D')] = 'E';
    return std::stod(d);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    const auto r = RunTirmex(std::string(kRc) + "$PAR: " + c.parameters + " END;\n$OUT: V(OUT); END;\n$$STOP\n", options);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    std::vector<double> ends, errors;
    std::smatch m;
    for (const std::string& line : Lines(r.listing))
      if (std::regex_match(line, m, debug)) {
        ends.push_back(number(m[1]));
        errors.push_back(number(m[2]));
      }
    ASSERT_GE(ends.size(), 3u) << r.listing;
    EXPECT_DOUBLE_EQ(ends.back(), c.stop);
    for (std::size_t k = 1; k + 1 < ends.size(); ++k) EXPECT_GE(ends[k] - ends[k - 1], c.shortest * (1 - 1e-9)) << k;
    EXPECT_LT(ends.back() - ends[ends.size() - 2], c.shortest * (1 + 1e-9));
    if (c.eulerRows == 0) continue;
    // The first estimates are far above ERROR, and the steps stand.
    EXPECT_GT(errors.front(), 1000 * 1e-4);
    const std::vector<std::vector<double>> rows = tirmex_test::ListingRows(r.listing);
    for (int n = 1; n <= c.eulerRows; ++n) {
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<double>& w) {
        return w.size() == 2 && std::fabs(w[0] - 1e-3 * n) < 1e-12;
      });
      ASSERT_NE(row, rows.end()) << n << "\n" << r.listing;
      EXPECT_NEAR((*row)[1], 1.0 - std::pow(2.0, -n), 1e-6) << n;
    }
  }
}

// PERIOD=1m, NPER=3: every period integrates from TIME 0 again, from the state the last one left;
// its rows follow v = exp(-(p + t / RC)) in period p (from 0), and IPER shows the periods completed.
TEST(Transient, APeriodicTransientWritesTheRowsOfEveryPeriod) {
  const auto r = RunTirmex(
      "Periodic decay\n$$DES\n$NET:\nR1(A,0)=1k;\nC1(A,0)=1u;\nEND;\n$$TRA\n$INI:\nV(A)=1;\nEND;\n"
      "$PAR: TIME=0,1m,0.1m; PERIOD=1m; NPER=3; ERROR=1E-6; END;\n$OUT: V(A); IPER; END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::regex row(R"(^ +([0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
  std::smatch m;
  std::vector<std::vector<double>> rows;
  for (const std::string& line : Lines(r.listing))
    if (std::regex_match(line, m, row)) rows.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3])});
  // The start point, then ten grid times per period.
  ASSERT_EQ(rows.size(), 31u) << r.listing;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    const int period = k == 0 ? 0 : static_cast<int>((k - 1) / 10);
    const double t = k == 0 ? 0.0 : 1e-4 * static_cast<double>((k - 1) % 10 + 1);
    EXPECT_NEAR(rows[k][0], t, 1e-12);
    EXPECT_NEAR(rows[k][1], std::exp(-(period + t / 1e-3)), 1e-4);
    EXPECT_EQ(rows[k][2], period);
  }
}

// The run allocates the sensitivities along the integration: dv/dR of the RC step is
// -(t / (R^2 C)) exp(-t / RC), whose peak is 1 / (e R).
TEST(Transient, TheRcStepListsItsSensitivityToTheResistorAtEveryGridTime) {
  const auto r = RunTirmex(std::string(kRc) + "$PAR: TIME=0,5m,0.5m; ERROR=1E-6; END;\n"
                                              "$OUT: V(OUT); (V(OUT),DER(BRANCH(R1))); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const double R = 1e3, C = 1e-6, peak = 1.0 / (std::exp(1.0) * R);
  const std::regex time(R"(^  TIME= +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2}) +V\(OUT\): +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
  const std::regex derivative(R"(^ +d\(V\(OUT\)\)/d\(BRANCH\(R1\)\): +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
  std::smatch m;
  double t = -1.0;
  int points = 0;
  for (const std::string& line : Lines(r.listing)) {
    if (std::regex_match(line, m, time)) {
      t = std::stod(m[1]);
      EXPECT_NEAR(std::stod(m[2]), 1.0 - std::exp(-t / (R * C)), 1e-4) << line;
    } else if (std::regex_match(line, m, derivative)) {
      ASSERT_GE(t, 0.0) << line;
      EXPECT_NEAR(std::stod(m[1]), -(t / (R * R * C)) * std::exp(-t / (R * C)), 1e-3 * peak) << t;
      ++points;
    }
  }
  EXPECT_EQ(points, 11) << r.listing;
}

// A relative sensitivity divides by its quantity: V(OUT) of the RC step is 0 at t = 0, where the
// listing and the text special file print the AC tables' "un-defined" instead of the number that
// stands for no value; after it the sensitivity to R1 is -x e^(-x) / (1 - e^(-x)), x = t / RC.
TEST(Transient, ARelativeSensitivityOfAQuantityAtZeroIsUndefined) {
  const auto r = RunTirmex(std::string(kRc) + "$PAR: TIME=0,5m,0.5m; ERROR=1E-6; FILE/ASCII=<res>:(TIME=0,1m,0.5m); "
                                              "END;\n$OUT: V(OUT); (V(OUT),SEN(BRANCH(R1))); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::regex time(R"(^  TIME= +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2}) +V\(OUT\): +(\S+)$)");
  const std::regex relative(R"(^ +SENS\(V\(OUT\),BRANCH\(R1\)\): +(\S+)$)");
  std::smatch m;
  double t = -1.0;
  int points = 0;
  for (const std::string& line : Lines(r.listing)) {
    if (std::regex_match(line, m, time)) {
      t = std::stod(m[1]);
    } else if (std::regex_match(line, m, relative)) {
      ASSERT_GE(t, 0.0) << line;
      ++points;
      if (t == 0.0) {
        EXPECT_EQ(m[1], "un-defined") << line;
        continue;
      }
      const double x = t / 1e-3;
      EXPECT_NEAR(std::stod(m[1]), -x * std::exp(-x) / (1.0 - std::exp(-x)), 1e-3) << line;
    }
  }
  EXPECT_EQ(points, 11) << r.listing;
  EXPECT_EQ(r.listing.find("+308"), std::string::npos) << r.listing;
  // The special file's first record: TIME 0, V(OUT) 0 and the marker's words.
  const std::string file = r.File("res");
  EXPECT_NE(file.find(" 0.000000E+00 0.000000E+00   un-defined"), std::string::npos) << file;
  EXPECT_EQ(file.find("+308"), std::string::npos) << file;
}

TEST(Transient, ABlowUpEndsWithItsErrorAndTheLastTwoSolutions) {
  const auto r = RunTirmex(
      "Blow-up\n$$DES\n$NET:\nC1(A,0)=1;\nJ1(A,0)=-V(A)*V(A);\nEND;\n$$TRA\n$INI:\nV(A)=1;\nEND;\n"
      "$PAR: TIME=0,2,0.1; END;\n$OUT: V(A); END;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 1);
  const std::regex error(R"(Error 6(07|08|10) )");
  EXPECT_TRUE(std::regex_search(r.listing, error)) << r.listing;
  const std::size_t block = r.listing.find("LAST 2 SUCCESSFUL SOLUTION VECTORS (TIMESTEP=");
  ASSERT_NE(block, std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("TIME:", block), std::string::npos);
  EXPECT_NE(r.listing.find("V(A):", block), std::string::npos);
}

// The time derivative of a "%" variable defined by others, directly and inside a model use, under a
// sine into an RC (tau = 1 ms, w tau = 2 pi): v = (sin wt - w tau cos wt + w tau e^(-t/tau)) /
// (1 + (w tau)^2), v' = (sin wt - v) / tau, so %Y' = 2 v' and X1(%Z') = 3 v'. A variable whose
// derivative nothing reads (%W) is still computed from its definition, outside the equations.
TEST(Transient, TheDerivativeOfADefinedVariableFollowsTheRcUnderASine) {
  const auto r = RunTirmex(
      "RC under a sine\n$$DES\n$MOD:\nTRIPLE(P);\n%Z=V(P)*3;\nEND;\n$NET:\nE1(A,0)=SIN(2*PI*1k*TIME);\n"
      "R1(A,M)=1k;\nC1(M,0)=1u;\n%Y=V(M)*2;\n%W=V(M)*5;\nX1(M)=TRIPLE;\nEND;\n$$TRA\n"
      "$PAR: TIME=0,1m,0.1m; ERROR=1E-7; END;\n$OUT: V(M); %Y'; X1(%Z'); %W; END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const double tau = 1e-3, a = 2.0 * M_PI, w = a / tau;
  const std::vector<std::vector<double>> rows = tirmex_test::ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 11u) << r.listing;
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    const double t = row[0];
    const double v = (std::sin(w * t) - a * std::cos(w * t) + a * std::exp(-t / tau)) / (1.0 + a * a);
    const double dv = (std::sin(w * t) - v) / tau;  // its amplitude is about 1000 V/s
    EXPECT_NEAR(row[1], v, 1e-5) << "TIME=" << t;
    EXPECT_NEAR(row[2], 2.0 * dv, 2.0) << "TIME=" << t;
    EXPECT_NEAR(row[3], 3.0 * dv, 3.0) << "TIME=" << t;
    EXPECT_NEAR(row[4], 5.0 * v, 5e-5) << "TIME=" << t;
  }
  EXPECT_NE(r.listing.find("Number of variables:    6     (of which    5 are implicit)"), std::string::npos)
      << r.listing;
}

}  // namespace
