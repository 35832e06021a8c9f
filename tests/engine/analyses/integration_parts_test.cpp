// The parts of the integration beside the time loop: the timing of the output channels, the
// breakpoint list (building, hitting, advancing), the interpolation of the grid from the history,
// and the work vectors that a later, larger integration needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

class IntegrationParts : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
    RUNCOM.CodeBoundary = B;
    RUNCOM.IMODE = kTransientKind;
  }
  // The channels of a run: {start, end, step, logarithmic, spare, first period, last period}.
  static void Channels(const std::vector<std::vector<double>>& channels) {
    std::vector<double> table;
    for (const auto& c : channels) table.insert(table.end(), c.begin(), c.end());
    SetIntegrationData(&RUNCOM.XVEC(1), &RUNCOM.XD(1), table.data(), 1, 2, 0, 3, static_cast<int>(channels.size()), 0);
  }
};

TEST_F(IntegrationParts, LinearGridChannelsAreDueAtTheirStepsAndLandOnTheWindowEnd) {
  struct Case {
    double step;
    std::vector<double> times;
  } cases[] = {{0.3, {0.3, 0.6, 0.9}}, {0.25, {0.25, 0.5, 0.75, 1.0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Channels({{0, 1, c.step, 0, 0, -1, -1}});
    EXPECT_EQ(InitOutputTimes(0, nullptr, 10, 0), 0.0);
    for (double t : c.times) EXPECT_NEAR(NextOutputTime(0), t, 1e-15);
    EXPECT_EQ(NextOutputTime(0), kNoOutputTime);
  }
  // The fourth time of the quarter step is the window end itself.
  Channels({{0, 1, 0.25, 0, 0, -1, -1}});
  InitOutputTimes(0, nullptr, 10, 0);
  double t = 0.0;
  for (int k = 0; k < 4; ++k) t = NextOutputTime(0);
  EXPECT_EQ(t, 1.0);
}

TEST_F(IntegrationParts, LogarithmicChannelStartsOnItsWindowStart) {
  Channels({{1e-3, 1.0, 10, 1, 0, -1, -1}});
  EXPECT_EQ(InitOutputTimes(0, nullptr, 10, 0), 1e-3);
  EXPECT_NEAR(NextOutputTime(0), 1e-3, 1e-15);
  EXPECT_NEAR(NextOutputTime(0), 1e-3 * std::pow(10.0, 0.1), 1e-15);
}

TEST_F(IntegrationParts, ChannelListsKeepTableOrderAndPeriodRanges) {
  Channels({{0, 1, 0.5, 0, 0, 2, 3}, {0, 2, 0, 0, 0, -2, -2}, {0, 1, 0.5, 0, 0, -2, -2}});
  InitOutputTimes(1, nullptr, 10, 0);
  int active[kMaxOutputChannels], due[kMaxOutputChannels], every[kMaxOutputChannels], everyCount = 0;
  ASSERT_EQ(GetOutputChannelLists(active, due, everyCount, every), 2);
  EXPECT_EQ(due[0], 0);
  EXPECT_EQ(due[1], 2);
  EXPECT_EQ(active[0], 0);  // periods 2 to 3 only
  EXPECT_EQ(active[1], 1);
  ASSERT_EQ(everyCount, 1);
  EXPECT_EQ(every[0], 1);
  EXPECT_EQ(NextOutputTime(2), 0.5);
  ASSERT_EQ(GetOutputChannelLists(active, due, everyCount, every), 2);
  EXPECT_EQ(active[0], 1);
  for (int p : {0, 1, 4}) EXPECT_FALSE(ChannelActive(0, p)) << p;
  for (int p : {2, 3}) EXPECT_TRUE(ChannelActive(0, p)) << p;
  EXPECT_TRUE(ChannelActive(2, 7));
}

// Breakpoint records of the transient's event list, hand-written into KK: TIME = value (with a
// period and a restart step when given).
class Breakpoints : public IntegrationParts {
 protected:
  static constexpr int kHead = 1000;
  int Register(double value) {
    VV(++registers_) = value;
    return B + registers_;
  }
  void Record(double time, double period = 0.0, double restart = 0.0, int jump = 0) {
    const EventList events(KK, kHead);
    const EventRecord r = events.Record(++events.Count());
    r.Jump() = jump;
    r.Hint() = restart != 0.0 ? Register(restart) : 0;
    r.Side(1).Code(1) = B + 1;
    r.Side(1).Code(2) = period != 0.0 ? Register(period) : 0;
    r.Side(2).Code(1) = Register(time);
    r.Side(2).Code(2) = 0;
  }
  void SetUp() override {
    IntegrationParts::SetUp();
    RUNCOM.KKUSED = kHead + 100000;
    RUNCOM.IPDET(kTransientKind) = kHead;
    KK(kHead) = 0;
  }
  int registers_ = 100;
};

TEST_F(Breakpoints, RecordsBecomeBreakpointsWithTheirPeriodsAndMergedRestartSteps) {
  const double h = 0.01;
  Record(0.02, 0.5);         // within 3 h of the start: moved one period on
  Record(0.04 + 1e-9, 0.5);  // beyond 3 h: stays
  Record(0.3, 0.0, 0.0);     // no period: beyond the end
  Record(0.3, 0.0, 2e-3);    // same time: its restart step replaces the zero
  Record(0.3, 0.0, 1e-3);    // and the smaller wins
  BreakpointList list;
  double hb = 0.0;
  BRKSET(0.0, 1.0, 0.1, h, hb, list);
  ASSERT_EQ(list.n, 3);
  EXPECT_DOUBLE_EQ(list.time(1), 0.52);
  EXPECT_DOUBLE_EQ(list.period(1), 0.5);
  EXPECT_DOUBLE_EQ(list.time(2), 0.04 + 1e-9);
  EXPECT_DOUBLE_EQ(list.time(3), 0.3);
  EXPECT_DOUBLE_EQ(list.period(3), 2.0 * (1.0 - 0.1));
  EXPECT_DOUBLE_EQ(list.restartStep(3), 1e-3);
  EXPECT_DOUBLE_EQ(hb, 0.01);  // 0.01 (T1 - T0) is below every entry's distance
}

TEST_F(Breakpoints, TheNearestBreakpointInsideTheStepEndsIt) {
  struct Case {
    std::vector<double> times;
    double H;
    int found, index, beyond;
    double after;
    double T = 0.0;
  } cases[] = {
      {{1.0}, 1.0, 1, 1, 0, 1.0},             // exactly at the end: hit, step unchanged
      {{1.1}, 1.0, 0, 0, 1, 1.0},             // 0.1 h beyond: the beyond flag
      {{1.3}, 1.0, 0, 0, 0, 1.0},             // 0.3 h beyond: ignored
      {{0.9, 0.4, 0.7}, 1.0, 1, 2, 0, 0.4},  // three inside: the nearest
      // 34u - 32u rounds to a hair above 2u: the breakpoint is the step's end, not beyond it.
      {{34e-6}, 2e-6, 1, 1, 0, 34e-6 - 32e-6, 32e-6},
      {{1.0 + 1e-13}, 1.0, 0, 0, 1, 1.0},     // beyond by more than TIME resolves there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.times.size());
    BreakpointList list;
    list.time.Allocate(10);
    list.period.Allocate(10);
    list.restartStep.Allocate(10);
    list.kindCode.Allocate(10);
    for (double t : c.times) {
      list.time(++list.n) = t;
      list.kindCode(list.n) = list.n == 2 ? 1 : 0;
      list.restartStep(list.n) = 0.1 * list.n;
    }
    DifferenceHistory history;
    history.Link(3, c.H);
    double h = c.H, restart = 0.0;
    int found = 0, index = 0, beyond = 0, kind = 0;
    BRKHIT(c.T, found, index, h, list, beyond, kind, restart, history, 2);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(beyond, c.beyond);
    EXPECT_DOUBLE_EQ(history.hstep(2), c.after);
    if (c.index == 2) {
      EXPECT_EQ(kind, 2);
      EXPECT_DOUBLE_EQ(restart, 0.2);
    }
  }
}

// MOD(TIME,0.5)=0.1, MOD(TIME,0.3)=0.1, TIME=0.2 and JUMP(TIME=0.2) (restart steps 2e-3 and 1e-3),
// stepped through with steps of 0.05 that the breakpoints shorten: every statement's times come, each
// once where two meet (0.1, 0.2, and 1.6 as two sums of periods that round apart), 0.2 as a restart
// with the smaller restart step.
TEST_F(Breakpoints, StatementsMeetingAtATimeKeepTheirOwnPeriodsAndKinds) {
  Record(0.1, 0.5);
  Record(0.1, 0.3);
  Record(0.2, 0.0, 2e-3);
  Record(0.2, 0.0, 1e-3, 1);
  BreakpointList list;
  double hb = 0.0;
  BRKSET(0.0, 2.0, 0.0, 0.01, hb, list);
  ASSERT_EQ(list.n, 3);  // the two at 0.2 are one entry, of the JUMP's kind
  EXPECT_DOUBLE_EQ(list.period(2), 0.3);
  EXPECT_NE(list.kindCode(3) % 100, 0);
  EXPECT_DOUBLE_EQ(list.restartStep(3), 1e-3);
  const double expected[] = {0.1, 0.2, 0.4, 0.6, 0.7, 1.0, 1.1, 1.3, 1.6, 1.9};
  std::vector<double> hits;
  DifferenceHistory history;
  history.Link(3, 0.05);
  double T = 0.0;
  while (T < 1.95) {
    double h = 0.05, restart = 0.0;
    history.hstep(2) = h;
    int found = 0, index = 0, beyond = 0, kind = 0;
    BRKHIT(T, found, index, h, list, beyond, kind, restart, history, 2);
    T += history.hstep(2);
    if (found != 0) {
      hits.push_back(T);
      EXPECT_EQ(kind, std::fabs(T - 0.2) < 1e-12 ? 2 : 1) << T;
      if (kind == 2) {
        EXPECT_DOUBLE_EQ(restart, 1e-3);
      }
    }
    AdvanceBreakpoints(list, found != 0 ? index : 0, T, 2.0);
  }
  ASSERT_EQ(hits.size(), std::size(expected));
  for (std::size_t k = 0; k < hits.size(); ++k) EXPECT_NEAR(hits[k], expected[k], 1e-12) << k;
}

TEST_F(Breakpoints, AdvanceEndsForEveryPeriodAndTheListGrowsPast1000) {
  for (int e = 0; e < 1500; ++e) Record(0.5 + e * 1e-4, e % 3 == 0 ? 0.1 : 0.0);
  BreakpointList list;
  double hb = 0.0;
  // The first output time at the end: the default period is 0, and a zero period fires once.
  BRKSET(0.0, 1.0, 1.0, 1e-3, hb, list);
  ASSERT_EQ(list.n, 1500);
  EXPECT_DOUBLE_EQ(list.time(1500), 0.5 + 1499 * 1e-4);
  AdvanceBreakpoints(list, 1, 0.7, 1.0);
  for (int i = 1; i <= list.n; ++i) EXPECT_GT(list.time(i), 0.7) << i;
  EXPECT_DOUBLE_EQ(list.time(1), 0.8);   // 0.5 + 3 periods of 0.1
  EXPECT_TRUE(std::isinf(list.time(2)));  // no period left: never again
}

// A history built by the integration's own update from an exact polynomial of degree q: the
// interpolation must give the polynomial and its slope anywhere inside the last step.
TEST_F(IntegrationParts, InterpolationIsExactOnThePolynomialOfItsOrder) {
  for (int q = 1; q <= 4; ++q) {
    SCOPED_TRACE(q);
    auto p = [q](double t) { return std::pow(t - 0.3, q) + 2.0 * t - 1.0; };
    auto dp = [q](double t) { return q * std::pow(t - 0.3, q - 1) + 2.0; };
    std::vector<double> store(8 * 2, 0.0);
    DifferenceHistory H;
    H.Link(6, 0.1);
    H.columns = store.data();
    H.A = 2;
    H.N = 1;
    const double steps[] = {0.1, 0.13, 0.07, 0.11, 0.09, 0.12};
    double t = 0.0;
    H.X(1, 1) = p(0.0);
    IntegrationCoefficients co;
    for (int s = 0; s < 6; ++s) {
      const int order = std::min(s + 1, q);
      const double h = steps[s];
      const int n = H.next(H.c);
      ASSERT_TRUE(DIFCOF(H, h, order, co));
      H.hstep(n) = h;
      H.X(1, n) = p(t + h);
      UpdateDifferences(H, co, n, std::min(order + 1, s + 1));
      H.c = n;
      t += h;
    }
    // Inside the step, and a rounding unit or a trace of the step from either end, on the previous
    // point itself included (the last step is 0.12): a grid time stands that close to a point.
    const double H0 = steps[5];
    for (double d : {-0.1, -0.05, -0.01, -1e-17, -1e-13, -H0 + 1e-13, -H0 + 1e-17, -H0}) {
      double x = 0.0, xdot = 0.0;
      ASSERT_TRUE(InterpolateHistory(H, q, d, co, View1<double>(&x, 1), View1<double>(&xdot, 1))) << d;
      EXPECT_NEAR(x, p(t + d), 1e-12) << d;
      EXPECT_NEAR(xdot, dp(t + d), 1e-9) << d;
    }
  }
}

TEST_F(IntegrationParts, PreviousPointIsTheSolutionThere) {
  // Two accepted points x(0.1) = (1, -2) and x(0.3) = (4, 5) at order 1: the ring keeps x(0.3) and
  // the difference x(0.3) - x(0.1).
  std::vector<double> store(8 * 3, 0.0);
  DifferenceHistory H;
  H.Link(6, 0.1);
  H.columns = store.data();
  H.A = 3;
  H.N = 2;
  H.X(1, 1) = 1.0;
  H.X(2, 1) = -2.0;
  const int n = H.next(H.c);
  IntegrationCoefficients co;
  ASSERT_TRUE(DIFCOF(H, 0.2, 1, co));
  H.hstep(n) = 0.2;
  H.X(1, n) = 4.0;
  H.X(2, n) = 5.0;
  UpdateDifferences(H, co, n, 1);
  H.c = n;
  double x[2] = {};
  PreviousPoint(H, View1<double>(x, 2));
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  EXPECT_DOUBLE_EQ(x[1], -2.0);
}

TEST_F(IntegrationParts, ALargerLaterIntegrationGetsLargerWorkVectors) {
  for (auto [N, A, maxord] : {std::tuple{2, 3, 2}, std::tuple{5, 10, 6}, std::tuple{1, 2, 1}}) {
    SetIntegrationData(&RUNCOM.XVEC(1), &RUNCOM.XD(1), nullptr, N, A, 0, maxord, 0, 0);
    for (int i = 1; i <= N; ++i) RUNCOM.XVEC(i) = 0.5 * i;
    ASSERT_TRUE(InitNumericalIntegration());
    EXPECT_GE(IntegrationData.history.Size(), static_cast<long>(maxord + 2) * A);
    EXPECT_GE(IntegrationData.residual.Size(), A);
    for (int i = 1; i <= N; ++i) {
      EXPECT_EQ(IntegrationData.history(i - 1), 0.5 * i);
      EXPECT_EQ(IntegrationData.startCopy(i - 1), 0.5 * i);
      EXPECT_EQ(RUNCOM.XD(i), 0.0);
    }
  }
}

// The pseudo-transient DC runs up to the order of the DC row, whatever order the last analysis kind
// handed over: its ring must fit the history as well.
TEST_F(IntegrationParts, ThePseudoTransientGetsRoomForTheOrderOfItsOwnRow) {
  for (auto [handedOver, dcOrder] : {std::tuple{1, 6}, std::tuple{2, 3}, std::tuple{6, 2}}) {
    SCOPED_TRACE(dcOrder);
    CLRCOM();
    // As the first integration after the program starts.
    IntegrationData.history.Release();
    IntegrationData.sizedA = IntegrationData.sizedOrder = 0;
    RUNCOM.IMODE = kDcKind;
    RUNCOM.PAR(10, kDcKind) = dcOrder;
    const int N = 4, A = 7;
    SetIntegrationData(&RUNCOM.XVEC(1), &RUNCOM.XD(1), nullptr, N, A, 0, handedOver, 0, 0);
    ASSERT_TRUE(InitNumericalIntegration());
    EXPECT_GE(IntegrationData.history.Size(), static_cast<long>(dcOrder + 2) * A);
    EXPECT_GE(IntegrationData.sizedOrder, dcOrder);
  }
}

}  // namespace
}  // namespace tirmex
