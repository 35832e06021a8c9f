// Step-size and order control: the coefficients of the variable-step formulas against their closed
// forms and against polynomials they must integrate exactly, the error estimate, the acceptance
// test with its rejection and restart rules, the order and step selection, the settings of an
// integration, the fit to the end of a period and the period bookkeeping of the step lock.
#include "engine/analyses/step_control.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/driver/session_resets.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

int AllStates(const int&) { return 1; }
int OddStates(const int& i) { return i % 2; }

// A history of N variables over MAXORD + 2 columns.
struct History {
  History(int N, int maxord, double hs) : store(static_cast<std::size_t>((maxord + 2) * (N + 1)), 0.0) {
    h.Link(maxord, hs);
    h.columns = store.data();
    h.A = N + 1;
    h.N = N;
  }
  std::vector<double> store;
  DifferenceHistory h;
};

class StepControl : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
    RUNCOM.CodeBoundary = B;
    RUNCOM.IMODE = kTransientKind;
  }
  static void TearDownTestSuite() { FreePeriodicSteps(); }
};

TEST_F(StepControl, EqualStepsGiveTheClassicalCoefficients) {
  const double h = 0.25;
  const double leading[] = {1.0 / h, 3.0 / (2.0 * h), 11.0 / (6.0 * h), 25.0 / (12.0 * h), 137.0 / (60.0 * h), 147.0 / (60.0 * h)};
  const double error[] = {1.0 / 2.0, 2.0 / 9.0, 3.0 / 22.0, 12.0 / 125.0, 10.0 / 137.0, 20.0 / 343.0};
  for (int K = 1; K <= 6; ++K) {
    SCOPED_TRACE(K);
    History H(1, 6, h);
    IntegrationCoefficients co;
    ASSERT_TRUE(DIFCOF(H.h, h, K, co));
    EXPECT_NEAR(co.BETA(1), leading[K - 1], 1e-14 * leading[K - 1]);
    EXPECT_NEAR(co.BETA(K + 1) / co.BETA(1), error[K - 1], 1e-14);
    for (int m = 0; m <= K + 1; ++m) EXPECT_DOUBLE_EQ(co.ALPHA(m), 1.0);
  }
}

TEST_F(StepControl, SecondOrderFormulaMatchesItsClosedFormForVariableSteps) {
  struct Case {
    double h, hp;  // the new step and the last one
    double x0, x1, x2;  // x_(n-1), x_n, x_(n+1)
  };
  const Case cases[] = {{0.1, 0.1, 1.0, 2.0, 4.0}, {0.3, 0.1, -1.0, 0.5, 0.25}, {0.01, 2.0, 3.0, -2.0, 7.0}, {1e-6, 1e-3, 1.0, 1.0, 1.0 + 1e-9}};
  for (const Case& c : cases) {
    History H(1, 3, c.hp);
    H.h.X(1, H.h.c) = c.x1;
    H.h.X(1, H.h.prev(H.h.c)) = c.x1 - c.x0;  // the first difference of the current point
    IntegrationCoefficients co;
    ASSERT_TRUE(DIFCOF(H.h, c.h, 2, co));
    double s = 0.0;
    ASSERT_TRUE(HistorySum(H.h, co, 2, View1<double>(&s, 1)));
    const double xdot = co.BETA(1) * c.x2 - s;
    const double h = c.h, hp = c.hp;
    const double expected =
        c.x2 * (1.0 / h + 1.0 / (h + hp)) - c.x1 * (h + hp) / (h * hp) + c.x0 * h / (hp * (h + hp));
    EXPECT_NEAR(xdot, expected, 1e-9 * std::fabs(expected) + 1e-9);
    // The predictor is the line through the last two points.
    double predictor = 0.0;
    PredictSolution(H.h, co, 1, View1<double>(&predictor, 1));
    EXPECT_NEAR(predictor, c.x1 + (c.x1 - c.x0) * h / hp, 1e-9 * std::fabs(predictor) + 1e-12);
  }
}

// Integrating along a polynomial of degree q with the exact values as corrector solutions: once
// the order has reached q and the history holds q + 1 points, predictor and derivative are exact.
TEST_F(StepControl, FormulasAreExactOnPolynomialsUpToTheirOrder) {
  auto p = [](double t, int q) { return q == 3 ? 2.0 - t + 0.5 * t * t - 3.0 * t * t * t : q == 2 ? 1.0 + 4.0 * t - t * t : 0.5 - 2.0 * t; };
  auto dp = [](double t, int q) { return q == 3 ? -1.0 + t - 9.0 * t * t : q == 2 ? 4.0 - 2.0 * t : -2.0; };
  const double steps[] = {0.1, 0.13, 0.05, 0.2, 0.07, 0.31, 0.11, 0.02, 0.09};
  for (int q : {1, 2, 3}) {
    SCOPED_TRACE(q);
    const int maxord = 3;
    History H(1, maxord, steps[0]);
    double t = 0.0;
    H.h.X(1, H.h.c) = p(t, q);
    for (int n = 0; n < 9; ++n) {
      // The order rises as the points come, as the selection lets it.
      const int K = std::max(1, std::min(n, maxord));
      const double h = steps[n];
      const int next = H.h.next(H.h.c);
      H.h.hstep(next) = h;
      IntegrationCoefficients co;
      ASSERT_TRUE(DIFCOF(H.h, h, K, co));
      double predictor = 0.0, s = 0.0;
      PredictSolution(H.h, co, K, View1<double>(&predictor, 1));
      ASSERT_TRUE(HistorySum(H.h, co, K, View1<double>(&s, 1)));
      const double exact = p(t + h, q);
      H.h.X(1, next) = exact;
      const double xdot = co.BETA(1) * exact - s;
      if (K >= q) {
        EXPECT_NEAR(xdot, dp(t + h, q), 1e-11) << n;
        // The first step predicts the start point: no differences yet.
        if (n >= K) {
          EXPECT_NEAR(predictor, exact, 1e-12) << n;
        }
      } else if (n >= 1) {
        EXPECT_GT(std::fabs(xdot - dp(t + h, q)), 1e-6) << n;  // one order short is not exact
      }
      UpdateDifferences(H.h, co, next, K + 1);
      EXPECT_EQ(H.h.X(1, next), exact);
      H.h.c = next;
      t += h;
    }
  }
}

TEST_F(StepControl, CoefficientsFailWhenTheStepHasBecomeTooSmall) {
  History H(1, 3, 1e-40);
  IntegrationCoefficients co;
  EXPECT_FALSE(DIFCOF(H.h, 1e-40, 1, co));   // a span below 1e-36
  History G(1, 3, 1e-20);
  EXPECT_FALSE(DIFCOF(G.h, 1e20, 1, co));    // a ratio above 1e36
  EXPECT_FALSE(DIFCOF(G.h, 0.1, 1, co));     // the second ratio 5e37
  EXPECT_TRUE(DIFCOF(G.h, 1e-3, 1, co));
  EXPECT_FALSE(DIFCOF(G.h, 1e-3, 0, co));    // no such order
  EXPECT_FALSE(DIFCOF(G.h, 1e-3, 7, co));
}

TEST_F(StepControl, HistorySumOverflowIsRefused) {
  History H(2, 3, 1.0);
  H.h.X(2, H.h.c) = 1e51;
  IntegrationCoefficients co;
  ASSERT_TRUE(DIFCOF(H.h, 1.0, 1, co));
  double s[2] = {};
  EXPECT_FALSE(HistorySum(H.h, co, 1, View1<double>(s, 2)));
  H.h.X(2, H.h.c) = 1e49;
  EXPECT_TRUE(HistorySum(H.h, co, 1, View1<double>(s, 2)));
}

TEST_F(StepControl, ErrorEstimateWeighsStateVariablesOnly) {
  History H(1, 3, 0.5);
  IntegrationCoefficients co;
  ASSERT_TRUE(DIFCOF(H.h, 0.5, 2, co));  // error coefficient 2/9
  double w[4] = {1.0, 1.0, 4.0, 1.0};
  const double predictor[4] = {1.0, 0.0, 2.0, 10.0};
  const double xnew[4] = {1.3, 0.0, 2.0 + 1.2, 2.0};
  const double error = ErrorEstimate(4, View1<double>(w, 4), View1<const double>(predictor, 4),
                                     View1<const double>(xnew, 4), OddStates, co, 2);
  // Weights rise to |xnew|: 1.3 and 4 (unchanged); the even variables do not count.
  EXPECT_DOUBLE_EQ(w[0], 1.3);
  EXPECT_DOUBLE_EQ(w[2], 4.0);
  EXPECT_DOUBLE_EQ(w[3], 2.0);
  const double e = std::sqrt((0.3 / 1.3) * (0.3 / 1.3) + (1.2 / 4.0) * (1.2 / 4.0));
  EXPECT_NEAR(error, e * 2.0 / 9.0, 1e-15);
}

// The level of a floating set split off the test is no state: each such set's states lose the shift
// that fits their differences best in the weighted norm, and what is left are the differences inside
// it. A set not split keeps its level in the estimate, and the share reports it apart; the other
// variables' estimate takes the split levels.
TEST_F(StepControl, ErrorEstimateLeavesOutTheLevelsOfFloatingSetsSplitOff) {
  History H(1, 3, 0.5);
  IntegrationCoefficients co;
  ASSERT_TRUE(DIFCOF(H.h, 0.5, 2, co));  // error coefficient 2/9
  // Variables 1 and 2 form set 1, 4 and 5 set 2, 3 is outside; 6 is no state.
  FloatingParts parts;
  parts.part = {0, 1, 1, 0, 2, 2, 0};
  parts.count = 2;
  parts.split = {0, 1, 1};
  double w[6] = {10.0, 10.0, 10.0, 10.0, 20.0, 10.0};
  const double predictor[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  // Set 1 moves by 5 with 0.1 across it, set 2 by 3 with 0.5 across it, weighted 1 : 1/4.
  const double xnew[6] = {5.1, 4.9, 2.0, 3.0 + 0.4, 3.0 - 0.1, 7.0};
  auto odd = [](const int& i) { return i == 6 ? 0 : 1; };
  const double error = ErrorEstimate(6, View1<double>(w, 6), View1<const double>(predictor, 6),
                                     View1<const double>(xnew, 6), odd, co, 2, &parts);
  // Set 2's shift: 3 + (0.4 / 100 - 0.1 / 400) / (1 / 100 + 1 / 400) = 3.3.
  const double e = std::sqrt(2 * (0.1 / 10) * (0.1 / 10) + (2.0 / 10) * (2.0 / 10) + (0.1 / 10) * (0.1 / 10) +
                             (0.4 / 20) * (0.4 / 20));
  EXPECT_NEAR(error, e * 2.0 / 9.0, 1e-15);
  // Without sets every difference counts.
  double w2[6] = {10.0, 10.0, 10.0, 10.0, 20.0, 10.0};
  const double all = ErrorEstimate(6, View1<double>(w2, 6), View1<const double>(predictor, 6),
                                   View1<const double>(xnew, 6), odd, co, 2);
  const double a = std::sqrt((5.1 * 5.1 + 4.9 * 4.9 + 2.0 * 2.0 + 3.4 * 3.4) / 100 + (2.9 / 20) * (2.9 / 20));
  EXPECT_NEAR(all, a * 2.0 / 9.0, 1e-15);
  // Set 1 kept in the test: the estimate is the full one, its level of 5 makes the share, and the
  // estimate without it is the split one's.
  parts.split = {0, 0, 1};
  LevelShare share;
  const double kept = ErrorEstimate(6, View1<double>(w2, 6), View1<const double>(predictor, 6),
                                    View1<const double>(xnew, 6), odd, co, 2, &parts, &share);
  const double level = std::sqrt(2 * (5.0 / 10) * (5.0 / 10));
  EXPECT_NEAR(kept, std::sqrt(e * e + level * level) * 2.0 / 9.0, 1e-15);
  EXPECT_NEAR(share.levels, level * 2.0 / 9.0, 1e-15);
  EXPECT_NEAR(share.without, e * 2.0 / 9.0, 1e-15);
  // The others' estimate: variable 6 and the level of the split set 2 at both its variables.
  const double others = InterpolationEstimate(6, View1<const double>(w2, 6), View1<const double>(predictor, 6),
                                              View1<const double>(xnew, 6), odd, co, 2, &parts);
  EXPECT_NEAR(others, std::sqrt(0.7 * 0.7 + (3.3 / 10) * (3.3 / 10) + (3.3 / 20) * (3.3 / 20)) * 2.0 / 9.0, 1e-15);
  // A level weighed by what the solve resolves of it (set 1 at 50, set 2 at 40): the level alone, not
  // the differences inside the set, which keep their weights.
  parts.levelFloor = {0.0, 50.0, 40.0};
  const double floored = ErrorEstimate(6, View1<double>(w2, 6), View1<const double>(predictor, 6),
                                       View1<const double>(xnew, 6), odd, co, 2, &parts, &share);
  EXPECT_NEAR(floored,
              std::sqrt(0.11 * 0.11 + 0.09 * 0.09 + 0.2 * 0.2 + 0.01 * 0.01 + 0.02 * 0.02) * 2.0 / 9.0, 1e-15);
  EXPECT_NEAR(share.levels, std::sqrt(2 * 0.1 * 0.1) * 2.0 / 9.0, 1e-15);
  EXPECT_NEAR(share.without, e * 2.0 / 9.0, 1e-15);
  const double othersFloored = InterpolationEstimate(6, View1<const double>(w2, 6), View1<const double>(predictor, 6),
                                                     View1<const double>(xnew, 6), odd, co, 2, &parts);
  EXPECT_NEAR(othersFloored, std::sqrt(0.7 * 0.7 + 2 * (3.3 / 40) * (3.3 / 40)) * 2.0 / 9.0, 1e-15);
}

// A first step cut to half or less by a restart whose estimate more than doubled: no shorter first
// step meets ERROR. One whose estimate fell, or a cut of less than half, says nothing.
TEST_F(StepControl, AFirstStepWhoseEstimateGrewAsItWasCut) {
  StepControlSettings s;
  s.TOL = 1e-10;
  s.HMAX = 1.0;
  History H(1, 3, 1e-11);
  const double start[1] = {0.0};
  double w[1] = {1.0}, x[1] = {0.0};
  TimeLoopState st;
  st.stepCount = 1;
  st.h = 2e-11;
  st.hb = 1.0;
  EXPECT_FALSE(FirstStepEstimateGrew(st, 43.0 * s.TOL));  // no restart yet
  RESTH0(s, st, 43.0 * s.TOL, H.h, View1<const double>(start, 1), View1<double>(w, 1), View1<double>(x, 1));
  EXPECT_EQ(st.restartStep, 2e-11);
  EXPECT_EQ(st.restartError, 43.0 * s.TOL);
  ASSERT_LE(st.h, 0.5 * 2e-11);
  EXPECT_TRUE(FirstStepEstimateGrew(st, 480.0 * s.TOL));
  EXPECT_FALSE(FirstStepEstimateGrew(st, 80.0 * s.TOL));
  EXPECT_FALSE(FirstStepEstimateGrew(st, 20.0 * s.TOL));
  st.h = 0.6 * 2e-11;
  EXPECT_FALSE(FirstStepEstimateGrew(st, 480.0 * s.TOL));
}

// The walk to longer first steps after a shorter one raised the estimate: from twice the step of the
// smaller estimate, doubling while each try lowers the estimate; a longer try that does not lower it
// ends the walk (no first step meets ERROR). An estimate falling like 1/h (a start that the first step
// resolves better the longer it is), or slowly, reaches ERROR; one that stays, or rises as the step
// grows, does not.
TEST_F(StepControl, LongerFirstStepsAreTriedWhileTheyLowerTheEstimate) {
  struct Case {
    const char* name;
    std::vector<double> longerErrors;  // the estimates of the longer tries, in TOLs
    std::vector<double> steps;         // the steps proposed after each (0: as usual, negative: none)
  };
  const Case cases[] = {
      {"falls like 1/h", {90.0, 44.0, 21.0}, {4e-9, 8e-9, 16e-9}},
      {"stays", {186.0}, {-1.0}},
      {"rises", {400.0}, {-1.0}},
      {"falls slowly, then rises", {170.0, 150.0, 160.0}, {4e-9, 8e-9, -1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double TOL = 1e-6;
    TimeLoopState st;
    st.stepCount = 1;
    // A try of 1e-9 rejected at 186 TOL, then one of 1e-10 at 1300 TOL.
    st.restartStep = 1e-9;
    st.restartError = 186.0 * TOL;
    st.h = 1e-10;
    EXPECT_EQ(LongerFirstStep(st, 1300.0 * TOL), 2e-9);
    st.restartStep = st.h;
    st.h = 2e-9;
    for (std::size_t k = 0; k < c.longerErrors.size(); ++k) {
      const double next = LongerFirstStep(st, c.longerErrors[k] * TOL);
      EXPECT_DOUBLE_EQ(next, c.steps[k]) << k;
      st.restartStep = st.h;
      if (next > 0.0) st.h = next;
    }
  }
  // No restart that raised the estimate: as usual.
  TimeLoopState st;
  st.restartStep = 1e-9;
  st.restartError = 186e-6;
  st.h = 0.3e-9;
  EXPECT_EQ(LongerFirstStep(st, 50e-6), 0.0);
  EXPECT_FALSE(st.longerTried);
}

TEST_F(StepControl, InterpolationEstimateWeighsTheOtherVariables) {
  History H(1, 3, 0.5);
  IntegrationCoefficients co;
  ASSERT_TRUE(DIFCOF(H.h, 0.5, 2, co));  // error coefficient 2/9
  const double w[4] = {1.3, 2.0, 4.0, 5.0};
  const double predictor[4] = {1.0, 1.0, 2.0, 10.0};
  const double xnew[4] = {1.3, 2.0, 3.2, 5.0};
  // The even variables only, weights as the states' estimate left them.
  const double estimate = InterpolationEstimate(4, View1<const double>(w, 4), View1<const double>(predictor, 4),
                                                View1<const double>(xnew, 4), OddStates, co, 2);
  EXPECT_NEAR(estimate, std::sqrt(0.5 * 0.5 + 1.0 * 1.0) * 2.0 / 9.0, 1e-15);
  EXPECT_EQ(InterpolationEstimate(4, View1<const double>(w, 4), View1<const double>(predictor, 4),
                                  View1<const double>(xnew, 4), AllStates, co, 2),
            0.0);
}

TEST_F(StepControl, InterpolationTestCutsTheStepNoShorterThanItsGridTime) {
  StepControlSettings s;
  s.TOL = 1e-3;
  s.HMAX = 1.0;
  struct Case {
    const char* name;
    int K;
    double GROWF, factor, reach;  // estimate / TOL; the grid time from TS
    int lockState;
    StepVerdict verdict;
    double h;  // from 0.1
  };
  const Case cases[] = {
      {"five tolerances pass", 1, 1.0, 5.0, 0.05, 0, StepVerdict::kAccept, 0.1},
      {"twenty quarter the step", 1, 1.0, 20.0, 0.01, 0, StepVerdict::kRetry, 0.025},
      {"after growth by 2.6", 2, 2.6, 20.0, 0.01, 0, StepVerdict::kRetry, 0.1 / std::sqrt(2.6)},
      {"twelve at order three", 3, 1.0, 12.0, 0.05, 0, StepVerdict::kAccept, 0.1},
      // A jump: the cut would end the step short of the grid time; it ends there instead.
      {"a jump ends the step on its grid time", 1, 1.0, 1e6, 0.03, 0, StepVerdict::kRetry, 0.03},
      {"replayed steps pass", 1, 1.0, 1e6, 0.03, kReplayingPeriod, StepVerdict::kAccept, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeLoopState st;
    st.stepCount = 5;
    st.h = 0.1;
    st.K = c.K;
    st.KOLD = 1;
    st.GROWF = c.GROWF;
    st.lockState = c.lockState;
    EXPECT_EQ(TestInterpolationError(st, s, c.factor * s.TOL, c.reach), c.verdict);
    EXPECT_NEAR(st.h, c.h, 1e-15);
    EXPECT_EQ(st.K, c.verdict == StepVerdict::kRetry ? 1 : c.K);
    // A retry ends on the grid time.
    EXPECT_EQ(st.heldAtGrid, c.verdict == StepVerdict::kRetry);
  }
}

TEST_F(StepControl, AcceptanceTestRejectsAndProposesTheNextStep) {
  StepControlSettings s;
  s.TOL = 1e-3;
  s.HMIN = 0.0;
  s.HMAX = 1.0;
  struct Case {
    const char* name;
    int K, KOLD;
    double GROWF;
    double factor;  // error / TOL
    int lockState;
    StepVerdict verdict;
    double h;  // the new step for a retry, from 0.1
    int newK;
  };
  const Case cases[] = {
      {"five tolerances pass", 1, 1, 1.0, 5.0, 0, StepVerdict::kAccept, 0.1, 1},
      {"twenty quarter the step", 1, 1, 1.0, 20.0, 0, StepVerdict::kRetry, 0.1 / 4.0, 1},
      {"after growth by 2.6", 2, 1, 2.6, 20.0, 0, StepVerdict::kRetry, 0.1 / std::sqrt(2.6), 1},
      {"twelve at order three", 3, 2, 1.0, 12.0, 0, StepVerdict::kAccept, 0.1, 3},
      {"a hundred at order three", 3, 2, 1.0, 100.0, 0, StepVerdict::kRetry, 0.1 / 3.0, 2},
      {"replayed steps pass", 1, 1, 1.0, 1e6, kReplayingPeriod, StepVerdict::kAccept, 0.1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeLoopState st;
    st.stepCount = 5;
    st.firstFlag = 0;
    st.h = 0.1;
    st.K = c.K;
    st.KOLD = c.KOLD;
    st.GROWF = c.GROWF;
    st.lockState = c.lockState;
    st.stepRequests = true;
    EXPECT_EQ(TestStepError(st, s, c.factor * s.TOL), c.verdict);
    EXPECT_NEAR(st.h, c.h, 1e-15);
    EXPECT_EQ(st.K, c.newK);
    if (c.verdict == StepVerdict::kRetry) {
      EXPECT_EQ(st.GROWF, 1.0);
      EXPECT_FALSE(st.stepRequests);
    } else {
      EXPECT_EQ(st.GROWF, c.GROWF);
      EXPECT_TRUE(st.stepRequests);
    }
  }
}

TEST_F(StepControl, RejectionLimitsNearTheSmallestStep) {
  StepControlSettings s;
  s.TOL = 1e-3;
  s.HMIN = 0.04;
  s.HMAX = 1.0;
  TimeLoopState st;
  st.stepCount = 5;
  st.firstFlag = 0;
  st.h = 0.079;  // shorter than 2 HMIN: accepted whatever the error
  EXPECT_EQ(TestStepError(st, s, 1e3 * s.TOL), StepVerdict::kAccept);
  st.h = 0.13;  // h / HMIN = 3.25: the divisor is at most 3
  EXPECT_EQ(TestStepError(st, s, 1e3 * s.TOL), StepVerdict::kRetry);
  EXPECT_NEAR(st.h, 0.13 / 3.0, 1e-15);
  // Right after a breakpoint, and in a periodic transient, fitted to the period end.
  st.h = 0.1;
  st.afterBreakpoint = true;
  st.periodicTransient = true;
  st.TS = 0.0;
  st.TFIN = 1.03;
  // I = 5, at most INT(h / HMIN) = 2: h / 2 = 0.05 leaves 20.6 steps, fitted to 21.
  EXPECT_EQ(TestStepError(st, s, 25.0 * s.TOL), StepVerdict::kRetry);
  EXPECT_NEAR(st.h, 1.03 / 21.0, 1e-15);
}

TEST_F(StepControl, FirstTestRestartsWhenTheFirstStepWasTooSmall) {
  StepControlSettings s;
  s.TOL = 1e-3;
  s.HMIN = 0.0;
  s.HMAX = 1.0;
  TimeLoopState st;
  st.stepCount = 1;
  st.firstFlag = 1;
  st.h = 1e-4;
  st.hb = 0.5;
  EXPECT_EQ(TestStepError(st, s, 1e-3 * s.TOL), StepVerdict::kRestart);
  // With HFIRST given the first test never restarts; the tiny error then passes.
  s.firstStepFixed = true;
  EXPECT_EQ(TestStepError(st, s, 1e-3 * s.TOL), StepVerdict::kAccept);
  s.firstStepFixed = false;
  // An error too small to trust (1e-15 or less) is no reason to restart.
  EXPECT_EQ(TestStepError(st, s, 1e-16), StepVerdict::kAccept);
  // A large error at the second step restarts too, with a smaller first step.
  EXPECT_EQ(TestStepError(st, s, 50.0 * s.TOL), StepVerdict::kRestart);
  // The repeat flag stops the restarts.
  st.repeatFlag = 1;
  EXPECT_EQ(TestStepError(st, s, 1e-3 * s.TOL), StepVerdict::kAccept);
}

// The first test restarts the first step until the second step's error passes. The error that
// decides is that of the first try's step, whatever it does as the step is cut (the error of the
// method at order 1 falls as h^2; one with a floor does not fall at all): no first step is kept while
// that error is above the acceptance bound, a restart never lengthens a first step whose error is
// too large, and a tighter ERROR never ends in a longer first step.
TEST_F(StepControl, FirstStepsAreKeptOnlyWithinTheBoundAndShrinkAsTheErrorTightens) {
  struct Case {
    const char* name;
    double power;  // the error goes as e0 (h / 1e-3)^power
  };
  const Case cases[] = {
      {"an error of the method", 2.0},
      {"an error shrinking as the step", 1.0},
      // An estimate that stays as the step shrinks is no proof of rounding (a jump left in the
      // history, an impulse): no try is taken that the test does not pass.
      {"an error that stays", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double lastKept = 0.0;
    for (const double TOL : {1e-4, 1e-6, 1e-8, 1e-10, 1e-12}) {
      SCOPED_TRACE(TOL);
      StepControlSettings s;
      s.TOL = TOL;
      s.HMIN = 0.0;
      s.HMAX = 1.0;
      History H(1, 3, 1e-3);
      const double start[1] = {0.0};
      double w[1] = {1.0}, x[1] = {0.0};
      TimeLoopState st;
      st.stepCount = 1;
      st.h = 1e-3;
      st.hb = 1.0;
      const double e0 = 1e-5;  // the error of the first try
      double kept = 0.0;
      for (int test = 1; test <= 60 && kept == 0.0; ++test) {
        const double h = st.h, error = e0 * std::pow(h / 1e-3, c.power);
        const StepVerdict verdict = TestStepError(st, s, error);
        if (verdict == StepVerdict::kAccept) {
          EXPECT_LT(error, 10.0 * TOL) << "test " << test;
          kept = h;
          break;
        }
        ASSERT_EQ(verdict, StepVerdict::kRestart) << "test " << test;
        RESTH0(s, st, error, H.h, View1<const double>(start, 1), View1<double>(w, 1), View1<double>(x, 1));
        EXPECT_LT(st.h, h) << "test " << test;
      }
      if (c.power == 0.0) {
        // Below the bound at once the first try stands; above it the error never passes and the step
        // only falls (the time loop ends such a run with 607, or 630 where the states measured at
        // their resolution decide it).
        if (e0 < 10.0 * TOL) {
          EXPECT_EQ(kept, 1e-3);
        } else {
          EXPECT_EQ(kept, 0.0);
          EXPECT_LT(st.h, 1e-20);
        }
        continue;
      }
      ASSERT_GT(kept, 0.0);
      if (lastKept > 0.0) EXPECT_LT(kept, lastKept);
      lastKept = kept;
    }
  }
}

// The same after the first steps: a cut whose estimate did not fall is cut again, at the same point
// or the next, and a failed solve before it changes nothing.
TEST_F(StepControl, ACutWhoseEstimateDidNotFallIsCutAgain) {
  StepControlSettings s;
  s.TOL = 1e-3;
  s.HMAX = 1.0;
  TimeLoopState st;
  st.stepCount = 5;
  st.firstFlag = 0;
  st.TS = 2.0;
  st.h = 0.1;
  EXPECT_EQ(TestStepError(st, s, 100.0 * s.TOL), StepVerdict::kRetry);
  EXPECT_NEAR(st.h, 0.01, 1e-15);
  EXPECT_EQ(TestStepError(st, s, 200.0 * s.TOL), StepVerdict::kRetry);
  EXPECT_NEAR(st.h, 0.01 / 14.0, 1e-15);
  // A corrector that fails at the shorter step, then the estimate of 100 x ERROR again.
  ASSERT_EQ(ReduceStepAfterFailure(st, s, 1, st.TS), CorrectorFailureVerdict::kRetry);
  const double afterFailure = st.h;
  EXPECT_NEAR(afterFailure, 0.2 * 0.01 / 14.0, 1e-17);
  EXPECT_EQ(TestStepError(st, s, 100.0 * s.TOL), StepVerdict::kRetry);
  EXPECT_LT(st.h, afterFailure);
  EXPECT_EQ(TestStepError(st, s, 5.0 * s.TOL), StepVerdict::kAccept);
}

// Weights rise to the magnitudes and to what the solve resolves of each variable over TOL: two units
// of the last place of the terms of its own equation over its coefficient there. A variable far
// smaller than those terms (a current KCL holds at 0 beside 1E24) weighs their rounding; a value
// elsewhere in the network, however large, changes no other weight.
TEST_F(StepControl, WeightsRiseToWhatTheSolveResolvesOfEachVariable) {
  const double eps = std::numeric_limits<double>::epsilon();
  struct Case {
    const char* name;
    double x[3];
    double rounding[3];  // the terms of each variable's equation over its coefficient
    double TOL;
    double w[3];
  };
  const Case cases[] = {
      {"values near 1", {0.5, -2.0, 0.0}, {1.0, 2.0, 0.5}, 1e-8, {1.0, 2.0, 1.0}},
      {"a value of 1E12 beside values near 1", {1e12, 0.5, 0.0}, {2e12, 1.0, 0.0}, 1e-12,
       {2 * eps * 2e12 / 1e-12, 1.0, 1.0}},
      {"a zero whose equation holds terms of 1E24", {1e24, -3e23, 1e-8}, {2e24, 6e23, 3e24}, 1e-8,
       {2 * eps * 2e24 / 1e-8, 2 * eps * 6e23 / 1e-8, 2 * eps * 3e24 / 1e-8}},
      {"a tolerance near the last place", {100.0, 1.0, 0.0}, {200.0, 2.0, 0.0}, 1e-15,
       {2 * eps * 200.0 / 1e-15, 2 * eps * 2.0 / 1e-15, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double w[3] = {1.0, 1.0, 1.0};
    RaiseWeights(3, View1<double>(w, 3), View1<const double>(c.x, 3), View1<const double>(c.rounding, 3), c.TOL);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(w[i], std::max(c.w[i], std::fabs(c.x[i]))) << i;
  }
  // Without the rounding (no Jacobian at hand) the weights follow the magnitudes alone.
  double w[2] = {1.0, 1.0};
  const double x[2] = {1e24, 0.0};
  RaiseWeights(2, View1<double>(w, 2), View1<const double>(x, 2), View1<const double>(nullptr, 0), 1e-8);
  EXPECT_EQ(w[0], 1e24);
  EXPECT_EQ(w[1], 1.0);
}

TEST_F(StepControl, RestartProposesAnEnlargedFirstStepAndDetectsRepeats) {
  StepControlSettings s;
  s.TOL = 1e-3;
  s.HMIN = 1e-9;
  s.HMAX = 1.0;
  History H(2, 3, 1e-4);
  H.h.X(1, 1) = 9.0;
  H.h.X(2, 1) = 9.0;
  const double start[2] = {1.5, -2.5};
  double w[2] = {7.0, 8.0}, x[2] = {0.0, 0.0};
  TimeLoopState st;
  st.h = 1e-4;
  st.hb = 1.0;
  RESTH0(s, st, 1e-3 * s.TOL, H.h, View1<const double>(start, 2), View1<double>(w, 2), View1<double>(x, 2));
  EXPECT_NEAR(st.h, 1e-4 * std::sqrt(1000.0), 1e-18);
  EXPECT_EQ(st.restartCount, 1);
  EXPECT_EQ(st.repeatFlag, 0);
  EXPECT_EQ(st.proposals(1), st.h);
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(w[1], 1.0);
  EXPECT_EQ(H.h.X(1, 1), 1.5);
  EXPECT_EQ(H.h.X(2, 1), -2.5);
  EXPECT_EQ(x[1], -2.5);
  // The same proposal again stops the restarts.
  st.h = 1e-4;
  RESTH0(s, st, 1e-3 * s.TOL, H.h, View1<const double>(start, 2), View1<double>(w, 2), View1<double>(x, 2));
  EXPECT_EQ(st.repeatFlag, 1);
  EXPECT_EQ(st.restartCount, 2);
  // Bounds: HMAX (only for an error below TOL), the first-step bound, HMIN.
  TimeLoopState b;
  b.h = 0.1;
  b.hb = 10.0;
  RESTH0(s, b, 1e-6 * s.TOL, H.h, View1<const double>(start, 2), View1<double>(w, 2), View1<double>(x, 2));
  EXPECT_EQ(b.h, 1.0);
  b.h = 0.1;
  b.hb = 0.2;
  RESTH0(s, b, 1e-6 * s.TOL, H.h, View1<const double>(start, 2), View1<double>(w, 2), View1<double>(x, 2));
  EXPECT_EQ(b.h, 0.2);
  b.h = 1e-9;
  RESTH0(s, b, 1e6 * s.TOL, H.h, View1<const double>(start, 2), View1<double>(w, 2), View1<double>(x, 2));
  EXPECT_EQ(b.h, 1e-9);
  // Six proposals: the slot of the sixth is the first's.
  EXPECT_EQ(b.restartCount, 3);
  for (int i = 0; i < 3; ++i) RESTH0(s, b, 1e3 * s.TOL, H.h, View1<const double>(start, 2), View1<double>(w, 2), View1<double>(x, 2));
  EXPECT_EQ(b.restartCount, 6);
  EXPECT_EQ(b.proposals(1), b.h);
}

TEST_F(StepControl, CorrectorFailureCutsTheStepToAFifth) {
  StepControlSettings s;
  s.HMIN = 1e-6;
  TimeLoopState st;
  st.h = 1e-3;
  st.HPREV = 1e-3;
  st.NEXTCHG = 7;
  st.lockState = kReplayingPeriod;
  st.stepRequests = true;
  EXPECT_EQ(ReduceStepAfterFailure(st, s, 2, 0.5), CorrectorFailureVerdict::kRetry);
  EXPECT_DOUBLE_EQ(st.h, 2e-4);
  EXPECT_EQ(st.NEXTCHG, 12);
  EXPECT_EQ(st.lockState, kStepLockRequested);
  EXPECT_EQ(st.restartOrderFlag, 0);
  EXPECT_EQ(st.lastFailure, 2);
  EXPECT_EQ(st.firstFlag, 0);
  EXPECT_FALSE(st.stepRequests);
  // Far below the last proposal: the next step runs at order 1; never below HMIN.
  st.h = 4e-6;
  st.HPREV = 1.0;
  EXPECT_EQ(ReduceStepAfterFailure(st, s, 1, 0.5), CorrectorFailureVerdict::kRetry);
  EXPECT_EQ(st.restartOrderFlag, 1);
  EXPECT_EQ(st.h, 1e-6);
  EXPECT_EQ(ReduceStepAfterFailure(st, s, 1, 0.5), CorrectorFailureVerdict::kAtMinimum);
  // A step that no longer moves TIME.
  s.HMIN = 0.0;
  st.h = 1e-20;
  EXPECT_EQ(ReduceStepAfterFailure(st, s, 1, 1e10), CorrectorFailureVerdict::kNoProgress);
}

// A history whose differences give chosen estimates: column prev^(m+1)(c) of the one state variable
// holds d(m) (weight 1).
struct SelectionCase {
  const char* name;
  int K;
  std::vector<double> d;  // d(1 .. 4): the differences phi_2 .. phi_5
  int newtonLevel;
  bool afterBreakpoint;
  int expectedK;
  double expectedFactor;  // new h / old h
};

TEST_F(StepControl, OrderAndStepSelection) {
  const double h = 0.01, TOL = 1e-4;
  // C_m with equal steps: 1 / ((m + 1)(1 + 1/2 + ... + 1/m)).
  auto C = [](int m) {
    double sum = 0.0;
    for (int l = 1; l <= m; ++l) sum += 1.0 / l;
    return 1.0 / ((m + 1) * sum);
  };
  auto ratio = [&](int m, double est) {
    const double limit = kStepGrowthLimit[m - 1];
    return est > 0 ? std::min(std::pow(TOL / est / C(m), 1.0 / (m + 1)), limit) : limit;
  };
  const SelectionCase cases[] = {
      {"nothing to estimate: the limit of order 1", 1, {0.0, 0.0, 0.0, 0.0}, 2, false, 1, 10.0},
      {"order rises", 1, {1e-3, 1e-6, 0.0, 0.0}, 2, false, 2, ratio(2, 1e-6)},
      {"order falls to the best ratio", 3, {1e-5, 1e-5, 1e-5, 1e-5}, 2, false, 1, ratio(1, 1e-5)},
      // Order 3 has the best ratio, but order 1 estimates no worse.
      {"step shrinks at the first no-larger estimate", 2, {1.0, 1.0, 1.0, 1.0}, 2, false, 1, ratio(1, 1.0)},
      {"Newton level 1 keeps a middling ratio", 2, {10.0, 1.23e-4, 1.0, 1.0}, 1, false, 2, 1.0},
      {"no growth after a breakpoint", 1, {0.0, 0.0, 0.0, 0.0}, 2, true, 1, 1.0},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    History H(1, 6, h);
    const int cc = H.h.c;
    for (int m = 1; m <= 4; ++m) H.h.X(1, H.h.Back(cc, m + 1)) = c.d[m - 1];
    StepControlSettings s;
    s.TOL = TOL;
    s.HMAX = 1.0;
    s.newtonLevel = c.newtonLevel;
    TimeLoopState st;
    st.h = h;
    st.K = c.K;
    st.KOLD = 5;
    st.stepCount = 9;
    st.afterBreakpoint = c.afterBreakpoint;
    const double w = 1.0;
    SelectOrderAndStep(st, s, H.h, View1<const double>(&w, 1), AllStates, 6, false);
    EXPECT_EQ(st.K, c.expectedK);
    EXPECT_NEAR(st.h / h, c.expectedFactor, 1e-12 * c.expectedFactor);
    EXPECT_EQ(st.NEXTCHG, 9 + c.expectedK + 1);
    for (int m = 1; m <= std::min(c.K + 1, 6); ++m) EXPECT_NEAR(st.EST(m), std::fabs(c.d[m - 1]), 1e-15);
    if (c.expectedFactor > 1.0) {
      EXPECT_NEAR(st.GROWF, c.expectedFactor, 1e-12 * c.expectedFactor);
    }
    if (c.newtonLevel == 1) {
      EXPECT_EQ(st.KOLD, 5);  // untouched
    }
  }
}

TEST_F(StepControl, SelectionKeepsWithinTheLimitsOfOrderAndStep) {
  History H(1, 6, 0.01);
  StepControlSettings s;
  s.TOL = 1e-4;
  s.HMAX = 1.0;
  s.HMIN = 0.009;
  s.newtonLevel = 2;
  const double w = 1.0;
  // Order 6 best: it grows the step by 1.05 at most.
  for (int m = 1; m <= 5; ++m) H.h.X(1, H.h.Back(H.h.c, m + 1)) = 1.0;
  TimeLoopState st;
  st.h = 0.01;
  st.K = 5;
  SelectOrderAndStep(st, s, H.h, View1<const double>(&w, 1), AllStates, 6, false);
  EXPECT_EQ(st.K, 6);
  EXPECT_NEAR(st.h, 0.0105, 1e-15);
  EXPECT_EQ(st.KOLD, 5);
  // Never beyond MAXORD: with MAXORD 5 order 6 is no candidate.
  st.h = 0.01;
  st.K = 5;
  SelectOrderAndStep(st, s, H.h, View1<const double>(&w, 1), AllStates, 5, false);
  EXPECT_LE(st.K, 5);
  // At order 1 with nothing to estimate: 10 times, cut to HMAX.
  s.HMAX = 0.05;
  History Z(1, 6, 0.01);
  st.h = 0.01;
  st.K = 1;
  SelectOrderAndStep(st, s, Z.h, View1<const double>(&w, 1), AllStates, 6, false);
  EXPECT_NEAR(st.h, 0.05, 1e-15);
  EXPECT_NEAR(st.GROWF, 5.0, 1e-14);
  // A shrinking step stops at HMIN.
  st.h = 0.01;
  st.K = 1;
  SelectOrderAndStep(st, s, H.h, View1<const double>(&w, 1), AllStates, 6, false);
  EXPECT_EQ(st.h, 0.009);
}

// A state (variable 1) and another variable (2): with a grid spacing the other variable joins the
// selection, never driving the step below the spacing; without one the states choose alone.
TEST_F(StepControl, TheOtherVariablesJoinTheSelectionDownToTheGridSpacing) {
  const double h = 0.01, TOL = 1e-4;
  auto C = [](int m) {
    double sum = 0.0;
    for (int l = 1; l <= m; ++l) sum += 1.0 / l;
    return 1.0 / ((m + 1) * sum);
  };
  auto ratio = [&](int m, double est) { return std::min(std::pow(TOL / est / C(m), 1.0 / (m + 1)), kStepGrowthLimit[m - 1]); };
  struct Case {
    const char* name;
    std::vector<double> state, other;  // phi_2 .. phi_5 of each
    double spacing;
    int expectedK;
    double expectedFactor;
    bool heldAtGrid;
  };
  const Case cases[] = {
      {"no grid: the states alone", {0, 0, 0, 0}, {1e-3, 1e-6, 0, 0}, 0.0, 1, 10.0, false},
      {"the order rises with the other variable", {0, 0, 0, 0}, {1e-3, 1e-6, 0, 0}, 1e-9, 2, ratio(2, 1e-6), false},
      {"the other variable shrinks the step", {0, 0, 0, 0}, {1e-2, 1e-2, 1e-2, 1e-2}, 1e-9, 1, ratio(1, 1e-2), false},
      {"down to the grid spacing", {0, 0, 0, 0}, {1.0, 1.0, 1.0, 1.0}, 0.005, 1, 0.5, true},
      {"the states still shrink below it", {1.0, 1.0, 1.0, 1.0}, {0, 0, 0, 0}, 0.005, 1, ratio(1, 1.0), false},
      // A jump in the other variable's history does not keep the states from raising the order.
      {"the order stays the states' under the floor", {1e-3, 1e-6, 0, 0}, {1.0, 1.0, 0, 0}, 1.0, 2, ratio(2, 1e-6),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    History H(2, 6, h);
    for (int m = 1; m <= 4; ++m) {
      H.h.X(1, H.h.Back(H.h.c, m + 1)) = c.state[m - 1];
      H.h.X(2, H.h.Back(H.h.c, m + 1)) = c.other[m - 1];
    }
    StepControlSettings s;
    s.TOL = TOL;
    s.HMAX = 1.0;
    s.newtonLevel = 2;
    TimeLoopState st;
    st.h = h;
    st.K = 1;
    st.stepCount = 9;
    const double w[2] = {1.0, 1.0};
    SelectOrderAndStep(st, s, H.h, View1<const double>(w, 2), OddStates, 6, false, c.spacing);
    EXPECT_EQ(st.K, c.expectedK);
    EXPECT_NEAR(st.h / h, c.expectedFactor, 1e-12 * c.expectedFactor);
    EXPECT_EQ(st.NEXTCHG, 9 + c.expectedK + 1);
    EXPECT_EQ(st.heldAtGrid, c.heldAtGrid);
    // The recorded estimates are the states' own.
    EXPECT_NEAR(st.EST(1), std::fabs(c.state[0]), 1e-15);
  }
}

TEST_F(StepControl, SettingsOfAnIntegration) {
  RUNCOM.intervalRecords(1, kTransientKind) = 1.0;
  RUNCOM.intervalRecords(2, kTransientKind) = 3.0;
  RUNCOM.PAR(1, kTransientKind) = 1e-3;
  RUNCOM.PAR(6, kTransientKind) = 0.0;
  RUNCOM.PAR(7, kTransientKind) = 9.999999999999998e37;
  RUNCOM.PAR(8, kTransientKind) = 2.5;   // NINT rounds halves away from zero
  RUNCOM.PAR(9, kTransientKind) = -2.0;
  RUNCOM.PAR(14, kTransientKind) = 0.0;
  Table1<int, kParameterSlots> codes;
  StepControlSettings s;
  INTPAR(s, kTransientKind, codes);
  EXPECT_EQ(s.T0, 1.0);
  EXPECT_EQ(s.TEND, 3.0);
  EXPECT_EQ(s.TOL, 1e-3);
  EXPECT_DOUBLE_EQ(s.HMAX, 0.2);
  EXPECT_DOUBLE_EQ(s.hs, 2e-7);
  EXPECT_EQ(s.newtonLevel, 3);
  EXPECT_EQ(s.trustRegionLimit, 30);
  // HMAX and MAXIT given, HMIN as the first step; a parameter given by a register.
  RUNCOM.PAR(7, kTransientKind) = 0.05;
  RUNCOM.PAR(9, kTransientKind) = 77.4;
  RUNCOM.PAR(6, kTransientKind) = 1e-6;
  VV(500) = 4e-3;
  codes(1) = B + 500;
  INTPAR(s, kTransientKind, codes);
  EXPECT_EQ(s.HMAX, 0.05);
  EXPECT_EQ(s.trustRegionLimit, 77);
  EXPECT_EQ(s.hs, 1e-6);
  EXPECT_EQ(s.TOL, 4e-3);
  EXPECT_EQ(RUNCOM.PAR(1, kTransientKind), 4e-3);
  RUNCOM.PAR(14, kTransientKind) = 3e-5;
  INTPAR(s, kTransientKind, codes);
  EXPECT_EQ(s.hs, 3e-5);
  EXPECT_TRUE(s.firstStepFixed);
  // An HFIRST beyond HMAX starts at HMAX and is tested like a first step of the integration's own.
  RUNCOM.PAR(14, kTransientKind) = 0.5;
  INTPAR(s, kTransientKind, codes);
  EXPECT_EQ(s.hs, 0.05);
  EXPECT_FALSE(s.firstStepFixed);
  RUNCOM.PAR(14, kTransientKind) = 0.0;
  // HMAX's default, the run's largest value, limits no range: one of 1E40 is stepped in tenths.
  RUNCOM.intervalRecords(1, kTransientKind) = 0.0;
  RUNCOM.intervalRecords(2, kTransientKind) = 1e40;
  RUNCOM.PAR(7, kTransientKind) = RUNCOM.BIG;
  INTPAR(s, kTransientKind, codes);
  EXPECT_DOUBLE_EQ(s.HMAX, 1e39);

  // The pseudo-transient DC: its own span, or 100.
  RUNCOM.intervalRecords(1, kDcKind) = 0.0;
  RUNCOM.PAR(1, kDcKind) = 1e-8;
  RUNCOM.PAR(10, kDcKind) = 5.6;
  RUNCOM.transiArgument = 1e-3;
  int maxord = 0;
  DCTPAR(s, maxord);
  EXPECT_NEAR(s.TOL, 1e-6, 1e-21);
  EXPECT_DOUBLE_EQ(s.TEND, 1e-3);
  EXPECT_DOUBLE_EQ(s.HMAX, 1e-4);
  EXPECT_DOUBLE_EQ(s.HMIN, 1e-14);
  EXPECT_DOUBLE_EQ(s.hs, 1e-10);
  EXPECT_EQ(s.newtonLevel, 2);
  EXPECT_EQ(s.trustRegionLimit, 50);
  EXPECT_EQ(maxord, 6);
  RUNCOM.transiArgument = 0.0;
  DCTPAR(s, maxord);
  EXPECT_EQ(s.TEND, 100.0);
}

TEST_F(StepControl, FitToThePeriodEnd) {
  struct Case {
    double h, TS, TFIN, fitted;
  };
  const Case cases[] = {
      {0.1, 0.0, 1.03, 1.03 / 11.0},  // 10.3 steps left: 11 equal ones
      {0.1, 0.0, 1.0, 0.1},           // exactly 10 left
      {0.1, 0.0, 6.0, 0.1},           // 60 left: nothing changes
      {0.3, 0.5, 0.5, 0.3},           // at the end
      {0.25, 0.0, 0.3, 0.15},         // 1.2 steps: two of 0.15
  };
  for (const Case& c : cases) EXPECT_NEAR(STPFIT(c.h, c.TS, c.TFIN), c.fitted, 1e-15) << c.TFIN;
}

class PeriodBookkeepingTest : public StepControl {
 protected:
  void SetUp() override {
    StepControl::SetUp();
    RUNCOM.IMODE = kPeriodicKind;
    RUNCOM.PAR(3, kPeriodicKind) = 1.0;  // PERIOD
    RUNCOM.PAR(15, kPeriodicKind) = 1.0;  // Q
    RUNCOM.PAR(5, kPeriodicKind) = 2.0;  // NPER
    path_ = (std::filesystem::temp_directory_path() / ("tirmex_steplk_" + std::to_string(::getpid()))).string();
    ASSERT_EQ(platform::OpenUnit(11, path_, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
    RUNCOM.OutputUnit() = 11;
  }
  void TearDown() override {
    platform::CloseUnit(11, true);
    RUNCOM.OutputUnit() = 7;
    FreePeriodicSteps();
  }
  std::string Listing() {
    platform::FlushUnit(11);
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path_;
};

TEST_F(PeriodBookkeepingTest, PeriodEndsSaveTheDueSolutionsAndLockTheSteps) {
  History H(2, 3, 0.1);
  std::vector<double> save(2 * 3, 0.0);
  ASSERT_TRUE(PutPeriodicValue(1, 0.1, 2));
  TimeLoopState st;
  st.lockState = kStepLockRequested;
  st.h = 0.1;
  PeriodBookkeeping p;
  p.TP = 1.0;
  p.printFlag = 0;
  // Periods 1, 2 and 3 end; saves after Q = 1 period and then every NPER = 2.
  for (int period = 1; period <= 3; ++period) {
    st.TS = period + 1e-5;  // within 0.001 h of the period end counts as the end
    H.h.X(1, H.h.c) = 10.0 * period;
    H.h.X(2, H.h.c) = -10.0 * period;
    STEPLK(st, p, H.h, View1<double>(save.data(), static_cast<long>(save.size())));
    EXPECT_EQ(p.periodLineFlag, 1);
    EXPECT_EQ(p.periodTally, period);
    EXPECT_DOUBLE_EQ(p.TP, period + 1.0);
    p.periodLineFlag = 0;
  }
  EXPECT_EQ(p.savedCount, 2);
  EXPECT_EQ(save, (std::vector<double>{10.0, -10.0, 30.0, -30.0, 0.0, 0.0}));
  EXPECT_EQ(Listing(), " SOLUTION DUMPED AT TIME= 1.00001D+00\n SOLUTION DUMPED AT TIME= 3.00001D+00\n");
  // 2 to 3 at the first period end, 3 to 4 at the second; each period end restarts the index.
  EXPECT_EQ(st.lockState, kReplayingPeriod);
}

TEST_F(PeriodBookkeepingTest, StepsAreFittedToThePeriodEndAndReplayed) {
  History H(1, 3, 0.1);
  double save = 0.0;
  TimeLoopState st;
  st.lockState = kRecordingPeriod;
  st.TS = 0.35;
  st.h = 0.1;
  PeriodBookkeeping p;
  p.TP = 1.0;
  p.recordedStep = 4;
  STEPLK(st, p, H.h, View1<double>(&save, 1));
  EXPECT_NEAR(st.h, 0.65 / 7.0, 1e-15);  // 6.5 steps left: 7 equal ones
  EXPECT_EQ(p.recordedStep, 5);
  EXPECT_EQ(p.periodTally, 0);

  // In state 4 the steps come from the recorded period, not from the fit.
  ASSERT_TRUE(PutPeriodicValue(1, 0.02, 3));
  ASSERT_TRUE(PutPeriodicValue(2, 0.03, 2));
  st.lockState = kReplayingPeriod;
  p.recordedStep = 0;
  st.TS = 0.5;
  STEPLK(st, p, H.h, View1<double>(&save, 1));
  EXPECT_EQ(st.h, 0.02);
  EXPECT_EQ(st.K, 3);
  STEPLK(st, p, H.h, View1<double>(&save, 1));
  EXPECT_EQ(st.h, 0.03);
  EXPECT_EQ(st.K, 2);
  // Past the recorded steps the lock is released and the step stays.
  STEPLK(st, p, H.h, View1<double>(&save, 1));
  EXPECT_EQ(st.lockState, kStepLockRequested);
  EXPECT_EQ(st.h, 0.03);
}

TEST_F(PeriodBookkeepingTest, MoreThan50000StepsInOnePeriodReleaseTheLock) {
  History H(1, 3, 1e-6);
  double save = 0.0;
  TimeLoopState st;
  st.lockState = kRecordingPeriod;
  st.TS = 0.0;
  st.h = 1e-6;
  PeriodBookkeeping p;
  p.TP = 1.0;
  for (int i = 1; i <= 50001; ++i) {
    st.TS = i * 1e-7;
    STEPLK(st, p, H.h, View1<double>(&save, 1));
  }
  EXPECT_EQ(st.lockState, kStepLockRequested);
  EXPECT_EQ(p.recordedStep, 1);
  EXPECT_EQ(Listing(), " WARNING: OUT OF STEPLOCK\n");
}

TEST_F(PeriodBookkeepingTest, TheDebugLineShowsTheEstimatesOfTheCandidateOrders) {
  History H(1, 6, 0.01);
  H.h.X(1, H.h.Back(H.h.c, 2)) = 1e-3;
  H.h.X(1, H.h.Back(H.h.c, 3)) = -2e-5;
  StepControlSettings s;
  s.TOL = 1e-4;
  s.HMAX = 1.0;
  s.newtonLevel = 2;
  TimeLoopState st;
  st.h = 0.01;
  const double w = 1.0;
  SelectOrderAndStep(st, s, H.h, View1<const double>(&w, 1), AllStates, 6, true);
  SelectOrderAndStep(st, s, H.h, View1<const double>(&w, 1), AllStates, 6, false);
  EXPECT_EQ(Listing(), " HDER 1.000D-03 2.000D-05\n");
}

TEST_F(PeriodBookkeepingTest, StepStoreGrowsAndKeepsItsRecords) {
  for (int i = 1; i <= 2500; ++i) ASSERT_TRUE(PutPeriodicValue(i, i * 1e-3, i % 6 + 1));
  double step = 0.0;
  int order = 0;
  GetPeriodicValue(1991, step, order);
  EXPECT_EQ(step, 1.991);
  EXPECT_EQ(order, 1991 % 6 + 1);
  GetPeriodicValue(999999, step, order);
  EXPECT_EQ(step, 0.0);
  EXPECT_EQ(order, 0);
  EXPECT_FALSE(PutPeriodicValue(0, 1.0, 1));
}

}  // namespace
}  // namespace tirmex
