// Where a crossing lies inside a step, judged by closed forms: DIFF4 of a column, the first offset
// of a rate crossing from a cubic at order 3 (at the level 0 and at others) and from the parabola of
// the last three points at order 1, the failure on a vanishing step, and the search on the values
// solved at the ends it asks for: a level and a rate of states bracketed, an extremum from the
// parabola of its best points, one beyond the step's end given up, one on its start put on the
// shortest end.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "engine/analyses/crossing_location.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {
namespace {

TEST(CrossingLocation, Diff4TakesTheSystemVariablesOfItsCodes) {
  std::array<double, 5> x = {0.0, 1.0, 2.0, 4.0, 8.0};
  const View1<const double> column(&x[1], 4);
  const int R = RUNCOM.CodeBoundary + 5;  // a register counts 0
  struct Case {
    EventCodes codes;
    double factor, value;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 1.0, (1.0 - 2.0) - 4.0 + 8.0},
      {{1, 0, 0, 0}, 1.0, 1.0},
      {{1, 2, R, 4}, 0.5, 0.5 * ((1.0 - 2.0) + 8.0)},
      {{R, 0, 3, 801}, 1.0, -4.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DIFF4(c.codes, column, c.factor), c.value);
}

// The rate crossing at order 3 from a cubic through both ends with both slopes: for a left side that
// is a cubic (or a parabola, whose cubic term is 0) the offset is the exact place where its rate
// reaches the level of the right side (a register), and the slope handed on is its second derivative
// there. A level other than 0 is compared with the left side less the level times the time.
TEST(CrossingLocation, ARateCrossingOfACubicIsItsExactRoot) {
  struct Case {
    double a, b, c, d;  // g(t) = a + b t + c t^2 + d t^3 on [0, s]
    double level;       // the rate crossed
  };
  const double s = 0.1;
  const int R = RUNCOM.CodeBoundary + 5;
  const double saved = VV(5);
  const Case cases[] = {{1.0, -2.0, 3.0, 100.0, 0.0}, {0.5, 1.0, -8.0, 0.0, 0.0}, {0.0, -0.3, 1.0, 25.0, 0.0},
                        {1.0, -2.0, 3.0, 100.0, 1.0}, {0.5, 1.0, -8.0, 0.0, -0.3}, {0.0, -0.3, 1.0, 25.0, 0.4}};
  for (const Case& g : cases) {
    SCOPED_TRACE(g.level);
    auto f = [&](double t) { return g.a + g.b * t + g.c * t * t + g.d * t * t * t; };
    auto rate = [&](double t) { return g.b + 2 * g.c * t + 3 * g.d * t * t; };
    ASSERT_LT((rate(0) - g.level) * (rate(s) - g.level), 0.0);
    std::array<double, 2 * 5> columns{};
    DifferenceHistory H;
    H.columns = columns.data();
    H.A = 1;
    H.N = 1;
    H.Link(3, s);
    const int n = H.next(H.c);
    H.X(1, H.c) = f(0.0);
    H.X(1, n) = f(s);
    VV(5) = g.level;
    const EventCodes codes = {1, 0, g.level != 0.0 ? R : 0, 0};
    double offset = 0.0, slope = 0.0;
    int direction = 0;
    ASSERT_TRUE(EVTINT(0.0, H, n, 3, codes, offset, rate(0.0) - g.level, rate(s) - g.level, true, slope, direction,
                       false));
    EXPECT_NEAR(rate(offset), g.level, 1e-12) << g.d;
    EXPECT_GE(offset, 0.0);
    EXPECT_LE(offset, s);
    EXPECT_NEAR(slope, 2 * g.c + 6 * g.d * offset, 1e-9);
    EXPECT_EQ(direction, rate(0.0) > rate(s) ? -1 : 1);
  }
  VV(5) = saved;
}

// A step that has shrunk below what the history's polynomial can be formed for: the interpolation
// reports its failure, which the time loop turns into message 609.
TEST(CrossingLocation, AnInterpolationOnAVanishingStepFails) {
  std::array<double, 5> columns{};
  DifferenceHistory H;
  H.columns = columns.data();
  H.A = 1;
  H.N = 1;
  H.Link(3, 1e-40);
  const int n = H.next(H.c);
  H.X(1, H.c) = -1.0;
  H.X(1, n) = 1.0;
  double offset = 0.0, slope = 0.0;
  int direction = 0;
  EXPECT_FALSE(EVTINT(0.0, H, n, 2, {1, 0, 0, 0}, offset, -1.0, 1.0, false, slope, direction, false));
}

// An order-1 history of one variable through f at -s and 0, the new point's column holding f(s);
// that column is returned. `columns` holds at least three columns.
template <class F>
int ThreePoints(DifferenceHistory& H, double* columns, double s, F f) {
  H.columns = columns;
  H.A = 1;
  H.N = 1;
  H.Link(1, s);
  const int n = H.next(H.c);
  H.X(1, H.c) = f(0.0);
  H.X(1, H.Back(H.c, 1)) = f(0.0) - f(-s);
  H.X(1, n) = f(s);
  return n;
}

// At order 1 the history's polynomial is a line, whose slope is the mean rate of the step: a rate
// crossing is the extremum of the parabola through the point before the step (the history's first
// difference), its start and its end, exact for a left side that is a parabola; one just before
// the start is approached from the start.
TEST(CrossingLocation, ARateCrossingAtOrderOneIsTheExtremumOfTheLastThreePoints) {
  struct Case {
    double c, p, expected;  // g(t) = c (t - p)^2 on [-s, s]
  };
  const double s = 0.1;
  for (const Case g : {Case{1.0, 0.03, 0.03}, Case{-2.0, 0.07, 0.07}, Case{1.0, -0.02, 0.1 * s}}) {
    auto f = [&](double t) { return g.c * (t - g.p) * (t - g.p); };
    std::array<double, 3> columns{};
    DifferenceHistory H;
    const int n = ThreePoints(H, columns.data(), s, f);
    const double before = (f(0.0) - f(-s)) / s, after = (f(s) - f(0.0)) / s;
    double offset = 0.0, slope = 0.0;
    int direction = 0;
    ASSERT_TRUE(EVTINT(0.0, H, n, 1, {1, 0, 0, 0}, offset, before, after, true, slope, direction, false));
    EXPECT_NEAR(offset, g.expected, 1e-14) << g.p;
    EXPECT_EQ(direction, before > after ? -1 : 1);
  }
}

// A search fed with a closed form: every end it asks for is solved exactly. The history holds the
// point one step before the start (for an extremum's parabola); the first end is half the step.
struct SearchRun {
  SearchVerdict verdict = SearchVerdict::kRedo;
  double end = 0.0;
  int ends = 0;
};
SearchRun Search(SearchKind kind, const std::function<double(double)>& f, const std::function<double(double)>& rate,
                 double previous, double step, double tol, double shortest, double T) {
  std::array<double, 3 * 3> columns{};
  DifferenceHistory H;
  const int n = ThreePoints(H, columns.data(), step, f);
  CrossingSearch search;
  search.Begin(H, n, {1, 0, 0, 0}, kind, previous, kind == SearchKind::kExtremum ? 0.0 : f(step), step, tol,
               shortest);
  SearchRun run;
  double h = 0.5 * step, next = h;
  for (run.ends = 1; run.ends <= kLocationTries + 2; ++run.ends) {
    run.verdict = search.Judge(h, f(h), rate ? rate(h) : 0.0, next);
    run.end = h;
    if (run.verdict != SearchVerdict::kRedo) break;
    // The time loop's step is the difference of the end's time and T.
    h = (T + next) - T;
  }
  return run;
}

// The search on a sine of 1 kHz over a step of 0.1 ms (a tenth of its period): a level's crossing and
// a rate's zero bracketed and closed in on, by Newton with the solved rate and by regula falsi; the
// extremum of the values wherever it lies in the step; one beyond the step's end, or the step's
// whole length, is no crossing of the step; one on or before its start lies on the shortest end.
// From a start at 1 s the ends come back rounded at its scale, and are still the ends asked for.
TEST(CrossingLocation, ASearchEndsOnTheCrossingOfItsClosedForm) {
  const double w = 2 * M_PI * 1000, step = 1e-4, tol = 1e-9, shortest = 2e-9;
  struct Case {
    const char* name;
    SearchKind kind;
    double at;  // the crossing, as a fraction of the step
    bool rate;  // a level's rate handed to the search
    double T;   // the step's start, whose rounding the ends tried carry
    SearchVerdict verdict;
    double end;  // where the search ends: at the crossing (-1), or there
    int ends;    // at most this many solved ends
  };
  const Case cases[] = {
      {"level by Newton", SearchKind::kLevel, 0.37, true, 0.0, SearchVerdict::kOnCrossing, -1, 5},
      {"level by regula falsi", SearchKind::kLevel, 0.37, false, 0.0, SearchVerdict::kOnCrossing, -1, 12},
      {"level near the end", SearchKind::kLevel, 0.995, false, 0.0, SearchVerdict::kOnCrossing, -1, 12},
      {"rate of states", SearchKind::kStateRate, 0.61, false, 0.0, SearchVerdict::kOnCrossing, -1, 12},
      {"extremum", SearchKind::kExtremum, 0.61, false, 0.0, SearchVerdict::kOnCrossing, -1, 12},
      {"extremum near the end", SearchKind::kExtremum, 0.99, false, 0.0, SearchVerdict::kOnCrossing, -1, 16},
      {"extremum beyond the end", SearchKind::kExtremum, 1.05, false, 0.0, SearchVerdict::kBeyondEnd, step, 3},
      {"extremum on the start", SearchKind::kExtremum, 0.0, false, 0.0, SearchVerdict::kOnCrossing, shortest, 16},
      {"extremum before the start", SearchKind::kExtremum, -0.02, false, 0.0, SearchVerdict::kOnCrossing, shortest, 16},
      {"extremum near the end, rounded", SearchKind::kExtremum, 0.99, false, 1.0, SearchVerdict::kOnCrossing, -1, 16},
      {"extremum beyond the end, rounded", SearchKind::kExtremum, 1.05, false, 1.0, SearchVerdict::kBeyondEnd, step, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double at = c.at * step;
    // A level: sin(w (t - at)) rises through 0 at `at`; a rate of states: cos(w (t - at) + pi/2) the
    // same; an extremum: the maximum of cos(w (t - at)), whose rate is positive before it.
    std::function<double(double)> f, rate;
    double previous = 0.0;
    if (c.kind == SearchKind::kExtremum) {
      f = [&](double t) { return std::cos(w * (t - at)); };
      previous = 1.0;
    } else {
      f = [&](double t) { return std::sin(w * (t - at)); };
      if (c.rate) rate = [&](double t) { return w * std::cos(w * (t - at)); };
      previous = f(0.0);
    }
    const SearchRun run = Search(c.kind, f, rate, previous, step, tol, shortest, c.T);
    EXPECT_EQ(run.verdict, c.verdict);
    EXPECT_NEAR(run.end, c.end < 0 ? at : c.end, tol);
    EXPECT_LE(run.ends, c.ends);
  }
}

// The turn of a parabola g(t) = sense (-(t - p)^2) through the step's end and the two points before
// it, with the rate before the step rising into a maximum (or falling into a minimum): one inside the
// step is looked for from its vertex, one within half a step after the end from just before the end;
// one farther on, one already passed, or one that the rate before the step does not lead into is not.
TEST(CrossingLocation, AnExtremumNearTheStepIsLookedForThoughTheRateHasNotTurned) {
  struct Case {
    const char* name;
    double p;         // the turn, as a fraction of the step
    double sense;     // +1 a maximum, -1 a minimum
    double previous;  // the rate's sign before the step
    bool near;
    double first;  // the first end, as a fraction of the step
  };
  const double s = 1e-4, tol = 1e-9;
  const Case cases[] = {
      {"maximum inside", 0.6, 1, 1, true, 0.6},         {"minimum inside", 0.3, -1, -1, true, 0.3},
      {"just beyond", 1.3, 1, 1, true, 1.0 - tol / s}, {"far beyond", 1.7, 1, 1, false, 0},
      {"passed", -0.5, 1, -1, false, 0},                {"not led into", 0.6, 1, -1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = [&](double t) { return -c.sense * (t - c.p * s) * (t - c.p * s); };
    std::array<double, 3> columns{};
    DifferenceHistory H;
    const int n = ThreePoints(H, columns.data(), s, f);
    double first = -1.0;
    EXPECT_EQ(ExtremumNear(H, n, {1, 0, 0, 0}, c.previous, tol, first), c.near);
    if (c.near) {
      EXPECT_NEAR(first, c.first * s, 1e-12 * s);
    }
  }
}

}  // namespace
}  // namespace tirmex
