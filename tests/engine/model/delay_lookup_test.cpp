#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model_test_support.hpp"

namespace tirmex::test {
namespace {

// A history ring of 8 points at times 0.0, 0.5, 1.0, ... with the values of p(t), and two
// sensitivity rows 2 p(t) and p(t) + 1 behind it.
struct History {
  static constexpr int L = 8;
  std::vector<double> times = std::vector<double>(L);
  std::vector<double> rows = std::vector<double>(3 * L);
  std::vector<double> coefficients = std::vector<double>(3 * 7);
  template <class F>
  History(F p, int newest) {
    // The newest point sits just before ring position `newest`; older ones wrap backwards.
    for (int age = 0; age < L; ++age) {
      int i = ((newest - 1 - age) % L + L) % L;
      double t = 0.5 * (L - 1 - age);
      times[i] = t;
      rows[i] = p(t);
      rows[L + i] = 2 * p(t);
      rows[2 * L + i] = p(t) + 1;
    }
  }
};

double Cubic(double t) { return 1 - 2 * t + 0.5 * t * t * t; }
double CubicSlope(double t) { return -2 + 1.5 * t * t; }

class DelayLookupTest : public ModelTest {};

TEST_F(DelayLookupTest, DegreeZeroAndOneAroundTheNewestPoints) {
  History h(Cubic, 3);  // newest point (t = 3.5) at ring index 2
  double slope = 1;
  int recompute = 1;
  EXPECT_DOUBLE_EQ(TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), 3.2, slope, nullptr,
                          h.coefficients.data(), 3, recompute, 0, 0),
                   Cubic(3.5));
  EXPECT_EQ(slope, 0.0);
  double secant = (Cubic(3.5) - Cubic(3.0)) / 0.5;
  EXPECT_NEAR(TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), 3.2, slope, nullptr,
                     h.coefficients.data(), 3, recompute, 1, 0),
              Cubic(3.0) + 0.2 * secant, 1e-14);
  EXPECT_NEAR(slope, -secant, 1e-14);
}

// A cubic through four or more points is reproduced exactly, across the wrap of the ring.
TEST_F(DelayLookupTest, PolynomialReproducedWithSlopeAndSensitivityRows) {
  for (int newest : {1, 5, 8}) {
    History h(Cubic, newest);
    for (int n : {3, 5, 6}) {
      double slope = 0;
      double sensitivity[2] = {};
      int recompute = 0;
      double t = 2.2;
      double v = TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), t, slope, sensitivity,
                        h.coefficients.data(), newest, recompute, n, 2);
      EXPECT_EQ(recompute, 1);  // sensitivity rows always recompute
      EXPECT_NEAR(v, Cubic(t), 1e-12);
      EXPECT_NEAR(slope, -CubicSlope(t), 1e-11);
      EXPECT_NEAR(sensitivity[0], 2 * Cubic(t), 1e-12);
      EXPECT_NEAR(sensitivity[1], Cubic(t) + 1, 1e-12);
    }
  }
}

TEST_F(DelayLookupTest, CachedCoefficientsServeUntilThePointsChange) {
  History h(Cubic, 4);
  double slope = 0;
  int recompute = 1;
  TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), 1.0, slope, nullptr, h.coefficients.data(), 4,
         recompute, 2, 0);
  for (double& v : h.rows) v += 100;  // the caller has not reported a change
  recompute = 0;
  double t = 1.7;
  double cached = TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), t, slope, nullptr,
                         h.coefficients.data(), 4, recompute, 2, 0);
  recompute = 1;
  double fresh = TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), t, slope, nullptr,
                        h.coefficients.data(), 4, recompute, 2, 0);
  EXPECT_NEAR(fresh - cached, 100, 1e-9);
  EXPECT_DOUBLE_EQ(CURTIM(), VV(1));
}

// Two points at one time, or a degree beyond the table, end with a numbered error.
TEST_F(DelayLookupTest, HistoriesThatCannotBeInterpolatedAreRefused) {
  History h(Cubic, 4);
  h.times[2] = h.times[1];
  double slope = 0;
  int recompute = 1;
  TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), 1.0, slope, nullptr, h.coefficients.data(), 4,
         recompute, 3, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 515);
  SetUp();
  TIMDLY(History::L, History::L, h.times.data(), h.rows.data(), 1.0, slope, nullptr, h.coefficients.data(), 4,
         recompute, 7, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 513);
}

}  // namespace
}  // namespace tirmex::test
