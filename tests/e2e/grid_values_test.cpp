// The values a transient lists on its output grid, between the points the integration took, against
// the closed forms of their waveforms: networks without capacitors or inductors driven by sources of
// TIME, states beside or behind faster sources, sources with kinks and jumps, and the start of a
// delayed signal. Every listed value must agree with the expression that defines it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/closed_forms.hpp"
#include "support/e2e_helper.hpp"

using tirmex_test::ListingRows;
using tirmex_test::RunTirmex;

namespace {

using Waveform = std::function<double(double)>;

int Steps(const std::string& listing) {
  std::smatch m;
  const std::regex steps(R"(Number of integration steps +([0-9]+))");
  return std::regex_search(listing, m, steps) ? std::stoi(m[1]) : -1;
}

constexpr double kPi = 3.14159265358979323846;

// A 1 ms RC charged from 0 by a 1 V step, listing V(OUT) at ERROR=1E-6 on the given TIME.
tirmex_test::RunResult RunRc(const std::string& time) {
  return RunTirmex("RC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$PAR: TIME=" + time +
                   "; ERROR=1E-6; END;\n$OUT: V(OUT); END;\n$$STOP\n");
}

// RC low-pass (time constant tau) charged from 0 by 1 - exp(-t / a).
double RcOfExp(double t, double tau, double a) {
  return 1.0 - (tau * std::exp(-t / tau) - a * std::exp(-t / a)) / (tau - a);
}

// The step of "TIME=start,stop,step;": a number with an optional scale letter.
double GridStep(const std::string& text) {
  std::size_t used = 0;
  const double value = std::stod(text, &used);
  const char scale = used < text.size() ? static_cast<char>(std::toupper(text[used])) : ' ';
  return value * (scale == 'M' ? 1e-3 : scale == 'U' ? 1e-6 : scale == 'N' ? 1e-9 : 1.0);
}

struct GridCase {
  const char* name;
  std::string network;  // the $NET lines
  std::string par;      // the $PAR statements
  std::string out;      // the $OUT statements
  int rows;
  std::vector<Waveform> exact;  // one per listed column; NaN where the waveform jumps
  double tolerance;             // of each column's peak
  std::string detection = "";   // the $DETECTION statements, if any
};

TEST(GridValues, ListedValuesFollowTheirClosedForms) {
  const double w407 = 2 * kPi * 407, w10k = 2 * kPi * 1e4, w1k = 2 * kPi * 1e3;
  auto exp10u = [](double t) { return 1.0 - std::exp(-t / 1e-5); };
  const std::vector<GridCase> cases = {
      {"exp source on a divider, no states", "E1(A,0)=1-EXP(-TIME/1E-5);\nR1(A,B)=1E3;\nR2(B,0)=1E3;\n",
       "TIME=0,2.72E-4,1.36E-6; ERROR=1E-8;", "V(A); V(B);", 201,
       {exp10u, [&](double t) { return 0.5 * exp10u(t); }}, 1e-5},
      {"exp source at ERROR 1E-6", "E1(A,0)=1-EXP(-TIME/1E-5);\nR1(A,B)=1E3;\nR2(B,0)=1E3;\n",
       "TIME=0,2.72E-4,1.36E-6; ERROR=1E-6;", "V(A);", 201, {exp10u}, 1e-3},
      {"a lone sine", "E1(N0,0)=0.98*SIN(2*PI*407*TIME);\n", "TIME=0,10m,0.05m; ERROR=1E-6;", "V(N0);", 201,
       {[&](double t) { return 0.98 * std::sin(w407 * t); }}, 1e-3},
      {"a ramp bending between grid times", "E1(A,0)=MIN(1E3*TIME,1);\nR1(A,0)=1k;\n", "TIME=0,3m,0.07m; ERROR=1E-6;",
       "V(A);", 43, {[](double t) { return std::min(1e3 * t, 1.0); }}, 1e-3},
      {"a triangle peaking on a grid time", "E1(A,0)=PWL(TIME,(0,0),(1m,1),(2m,0));\nR1(A,0)=1k;\n",
       "TIME=0,2m,0.1m; ERROR=1E-6;", "V(A);", 21, {[](double t) { return t <= 1e-3 ? 1e3 * t : 2.0 - 1e3 * t; }},
       1e-3},
      {"jumps of a sawtooth and a step", "E1(A,0)=MOD(TIME,0.33m)*3000;\nE2(B,0)=IFGT(TIME,1.234m,1,0);\nR1(A,0)=1k;\nR2(B,0)=1k;\n",
       "TIME=0,3m,0.05m; ERROR=1E-6;", "V(A); V(B);", 61,
       {[](double t) {
          const double k = t / 0.33e-3;
          return std::fabs(k - std::round(k)) < 1e-6 ? NAN : 3000.0 * std::fmod(t, 0.33e-3);
        },
        [](double t) { return t > 1.234e-3 ? 1.0 : 0.0; }},
       1e-3},
      {"a state behind the exp source", "E1(A,0)=1-EXP(-TIME/1E-5);\nR1(A,OUT)=1k;\nC1(OUT,0)=50n;\n",
       "TIME=0,2.72E-4,1.36E-6; ERROR=1E-6;", "V(A); V(OUT);", 201,
       {exp10u, [](double t) { return RcOfExp(t, 5e-5, 1e-5); }}, 1e-3},
      {"a fast source beside a slow state",
       "E1(A,0)=SIN(2*PI*1E4*TIME);\nR1(A,0)=1k;\nE2(B,0)=1;\nR2(B,OUT)=1k;\nC2(OUT,0)=1u;\n", "TIME=0,2m,5u; ERROR=1E-6;",
       "V(A); V(OUT);", 401, {[&](double t) { return std::sin(w10k * t); }, [](double t) { return 1.0 - std::exp(-t / 1e-3); }},
       1e-3},
      {"the start of a delayed signal",
       "E1(IN,0)=SIN(2*PI*1000*TIME);\nR1(IN,0)=1k;\nE2(OUT,0)=DEL(V(IN),0.3m);\nR2(OUT,0)=1k;\n",
       "TIME=0,3m,10U; HMAX=2U; ERROR=1E-6;", "V(OUT);", 301,
       {[&](double t) { return t <= 0.3e-3 ? 0.0 : std::sin(w1k * (t - 0.3e-3)); }}, 1e-4},
      {"a delayed signal starting between grid times",
       "E1(IN,0)=SIN(2*PI*1000*TIME);\nR1(IN,0)=1k;\nE2(OUT,0)=DEL(V(IN),0.305m);\nR2(OUT,0)=1k;\n",
       "TIME=0,3m,10U; ERROR=1E-6;", "V(OUT);", 301,
       {[&](double t) { return t <= 0.305e-3 ? 0.0 : std::sin(w1k * (t - 0.305e-3)); }}, 1e-3},
      // Steps from a located peak (1.25e-8 s after it) end a hair after the grid times that follow.
      {"a sine whose peaks are events", "E1(A,0)=SIN(2*PI*1k*TIME);\nR1(A,0)=1k;\n", "TIME=0,2m,0.125m; ERROR=1E-4;",
       "V(A);", 17, {[&](double t) { return std::sin(w1k * t); }}, 1e-4, "V(A)'=0;"},
      // A step ends 4e-11 s after three grid times, ERROR-sized from them at this step length.
      {"a series RLC", "E1(IN,0)=1;\nR1(IN,A)=201.4;\nL1(A,B)=1.154m;\nC1(B,0)=3.981n;\n",
       "TIME=0,102u,2.04u; ERROR=1E-5;", "V(B);", 51,
       {[](double t) { return tirmex_test::SeriesRlcStep(t, 201.4, 1.154e-3, 3.981e-9); }}, 5e-3},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string detection = c.detection.empty() ? "" : "$DETECTION: " + c.detection + " END;\n";
    const auto r = RunTirmex(std::string(c.name) + "\n$$DES\n$NET:\n" + c.network + "END;\n$$TRA\n$PAR: " + c.par +
                             " END;\n" + detection + "$OUT: " + c.out + " END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << r.listing;
    // Row k stands at k step, as its printed time shows (half a unit of its last digit), the stop
    // closing a grid that does not end on it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(c.par, m, std::regex(R"(TIME=0,([^,]+),([^;]+);)")));
    const double stop = GridStep(m[1]), step = GridStep(m[2]);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const double t = std::min(static_cast<double>(k) * step, stop);
      const double unit = t > 0.0 ? std::pow(10.0, std::floor(std::log10(t)) - 6.0) : 0.0;
      EXPECT_NEAR(rows[k][0], t, 0.501 * unit) << "row " << k;
    }
    for (std::size_t k = 0; k < c.exact.size(); ++k) {
      double peak = 0.0, worst = 0.0, at = 0.0;
      for (const auto& row : rows) peak = std::max(peak, std::fabs(c.exact[k](row[0])));
      for (const auto& row : rows) {
        ASSERT_EQ(row.size(), c.exact.size() + 1);
        const double exact = c.exact[k](row[0]);
        if (std::isnan(exact)) continue;
        if (std::fabs(row[k + 1] - exact) > worst) {
          worst = std::fabs(row[k + 1] - exact);
          at = row[0];
        }
      }
      EXPECT_LT(worst, c.tolerance * peak) << "column " << k + 1 << " at TIME " << at;
    }
  }
}

// A series RLC (R = 1k, L = 1u, C = 1p) switched on far from TIME 0, where TIME resolves its steps of
// about 5E-11 s to a few rounding units (1.8E-12 s at 1E4): the rows 1 ns apart hold the closed form of
// the time since the start as closely as a start at 0 does (the integration's own error at ERROR 1E-4).
// A first step that TIME cannot resolve there at all (the default of 1E-7 of the interval) ends the
// run with message 607 rather than with values. At ERROR 1E-6 the rows hold it within 4E-4: the
// history's steps are the spans between the points' times, not the proposals TIME rounds.
TEST(GridValues, AStartFarFromTimeZeroListsTheValuesOfTheTimeSinceIt) {
  struct Case {
    const char* start;
    const char* stop;
    const char* hfirst;
    bool resolved;
    const char* error = "1E-4";
    double tolerance = 6e-3;
  };
  const Case cases[] = {
      {"0", "1E-7", "HFIRST=5E-11;", true},
      {"100", "100.0000001", "HFIRST=5E-11;", true},
      {"1E4", "1.00000000001E4", "HFIRST=5E-11;", true},
      {"100", "100.0000001", "", true},
      {"1E4", "1.00000000001E4", "", false},
      {"1E4", "1.00000000001E4", "HFIRST=5E-11;", true, "1E-6", 4e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.hfirst + " ERROR=" + c.error);
    const auto r = RunTirmex("Late start\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=1k;\nL1(A,B)=1u;\nC1(B,0)=1p;\nEND;\n$$TRA\n"
                             "$PAR: TIME=" + std::string(c.start) + "," + c.stop + ",1E-9; " + c.hfirst +
                             " ERROR=" + c.error + "; END;\n$OUT: V(B); END;\n$$STOP\n");
    const auto rows = ListingRows(r.listing);
    if (!c.resolved) {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_NE(r.listing.find("Error 607"), std::string::npos) << r.listing;
      EXPECT_LE(rows.size(), 1u);
      continue;
    }
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    ASSERT_EQ(rows.size(), 101u) << r.listing;
    for (std::size_t k = 0; k < rows.size(); ++k)
      EXPECT_NEAR(rows[k][1], tirmex_test::SeriesRlcStep(1e-9 * static_cast<double>(k), 1e3, 1e-6, 1e-12), c.tolerance)
          << "row " << k;
  }
}

// A source whose value jumps at every point (a new random number at every TIME) cannot be followed
// between points: the steps stay at the grid spacing and end on the grid times, where the listing
// holds the solved values, and the run ends.
TEST(GridValues, ANoiseSourceEndsWithStepsOfTheGridSpacing) {
  const auto r = RunTirmex("Noise\n$$DES\n$NET:\nE1(A,0)=RANDOM();\nR1(A,B)=1k;\nR2(B,0)=1k;\nEND;\n$$TRA\n"
                           "$PAR: TIME=0,10m,0.05m; ERROR=1E-6; END;\n$OUT: V(A); V(B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 201u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_GE(row[1], 0.0);
    EXPECT_LT(row[1], 1.0);
    // The divider of a solved point, never a polynomial through two draws.
    EXPECT_NEAR(row[2], 0.5 * row[1], 1e-6) << row[0];
  }
  EXPECT_LE(Steps(r.listing), 400);
}

// States alone keep their steps: the network of capacitors behind its source takes as many steps as
// its states need whether or not a grid is listed.
TEST(GridValues, AStateNetworkTakesTheStepsItsStatesNeed) {
  const auto grid = RunRc("0,5m,0.1m");
  const auto every = RunRc("0,5m,0");
  ASSERT_EQ(grid.exitStatus, 0) << grid.listing;
  ASSERT_EQ(every.exitStatus, 0) << every.listing;
  EXPECT_GT(Steps(every.listing), 0);
  EXPECT_EQ(Steps(grid.listing), Steps(every.listing));
}

// A step below 0 lists every integration step, as a step of 0 does: the integration still runs
// forward from start to stop.
TEST(GridValues, AStepBelowZeroListsEveryStepAsAStepOfZero) {
  const auto zero = RunRc("0,2m,0");
  const auto below = RunRc("0,2m,-1m");
  ASSERT_EQ(zero.exitStatus, 0) << zero.listing;
  ASSERT_EQ(below.exitStatus, 0) << below.listing;
  const auto rows = ListingRows(below.listing);
  EXPECT_EQ(rows, ListingRows(zero.listing));
  ASSERT_EQ(static_cast<int>(rows.size()), Steps(below.listing) + 1);
  EXPECT_EQ(rows.back()[0], 2e-3);
  EXPECT_NEAR(rows.back()[1], 1.0 - std::exp(-2.0), 1e-4);
}

}  // namespace
