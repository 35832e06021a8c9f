// The delay histories of a set-up description fed point by point as the time loop does: the lookup
// reproduces a polynomial of the stored order exactly, from any bracket in either direction; the
// times before the start and older than the ring give the first and the oldest point; a ring too
// short for its delay grows with every point kept; a shifted time axis leaves every lookup as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/transport_delays.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/model/evaluation_session.hpp"
#include "support/allocation_failure.hpp"

namespace tirmex {
namespace {

class TransportDelays : public EvaluationSession {
 protected:
  // One delay (a single delay's history takes 100 points) in a transient run, its history reset at t0.
  void SetUp() override {
    EvaluationSession::SetUp();
    ASSERT_TRUE(SetUpRun("Delays\n$$DES\n$NET:\nE1(A,0)=SIN(TIME);\nR1(A,0)=1k;\nE2(B,0)=DEL(V(A),1m);\n"
                         "R2(B,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,1,0.1; END;\n$OUT: V(B); END;\n$$STOP\n"));
    ASSERT_EQ(Description.delayCount, 1);
    ASSERT_EQ(DelayHistoryLength(1), 100);
    ASSERT_TRUE(AllocateDelays(1, 0));
    Reset(kTransientKind, 0.0);
  }
  static void Reset(int mode, double t0) {
    const double range[4] = {t0, 1.0, 0.1, 0.0};
    ResetDelayHistory(mode, range);
  }
  // The point of delay 1 at t with order m.
  static void Store(double t, double value, int m) {
    PutDelayTime(t, m);
    ASSERT_TRUE(putdreg(1, 0, value));
  }
  // DEL at TIME of the expression whose current value is e, delayed by tau.
  static double Lookup(double TIME, double tau, double e, double* dTau = nullptr) {
    VV(kTimeRegister) = TIME;
    int d = 1, none = 0;
    double slope = 0.0;
    const double value = GetDelayedValue(d, e, tau, slope, nullptr, none);
    if (dTau != nullptr) *dTau = slope;
    return value;
  }
};

double Cubic(double t) { return 1.0 + 2.0 * t - t * t + 0.5 * t * t * t; }
double CubicSlope(double t) { return 2.0 - 2.0 * t + 1.5 * t * t; }

TEST_F(TransportDelays, ACubicStoredAtOrderThreeComesBackExactlyFromEveryBracket) {
  // Uneven steps, the first point at order 1 as the time loop stores it.
  std::vector<double> times = {0.0};
  for (double h : {0.05, 0.08, 0.11, 0.07, 0.13, 0.09, 0.1, 0.06}) times.push_back(times.back() + h);
  for (std::size_t i = 0; i < times.size(); ++i) Store(times[i], Cubic(times[i]), i < 3 ? 1 + static_cast<int>(i) : 3);
  const double TIME = times.back();
  // Forward from the start, back again, across and past the newest point.
  for (double tPrime : {0.2, 0.35, 0.6, 0.25, 0.31, 0.66, 0.5, 0.3, 0.71}) {
    SCOPED_TRACE(tPrime);
    double dTau = 0.0;
    const double v = Lookup(TIME, TIME - tPrime, 99.0, &dTau);
    EXPECT_NEAR(v, Cubic(tPrime), 1e-12);
    EXPECT_NEAR(dTau, -CubicSlope(tPrime), 1e-10);
  }
  // Only the first points, at their lower orders: the line and the parabola through them.
  Reset(kTransientKind, 0.0);
  Store(0.0, 1.0, 1);
  Store(0.1, 3.0, 1);
  EXPECT_NEAR(Lookup(0.1, 0.05, 0.0), 2.0, 1e-14);
  EXPECT_NEAR(Lookup(0.1, -0.1, 0.0), 5.0, 1e-14);  // beyond the newest point: the line extrapolates
}

TEST_F(TransportDelays, TheStartAndTheAnalysesWithoutHistoryGiveTheirOwnValues) {
  // Nothing stored yet: the expression's own value.
  EXPECT_EQ(Lookup(0.0, 1e-3, 7.0), 7.0);
  EXPECT_EQ(GetDelayedValueEntry(0, 1), 7.0);
  Store(0.0, 2.0, 1);
  Store(0.1, 4.0, 1);
  // Before the start: the first point.
  EXPECT_EQ(Lookup(0.1, 0.5, 9.0), 2.0);
  EXPECT_EQ(Lookup(0.1, 0.1, 9.0), 2.0);
  // DC and the history mode before any reset take the current value.
  Reset(kDcKind, 0.0);
  Store(0.0, 2.0, 1);
  Store(0.1, 4.0, 1);
  EXPECT_EQ(Lookup(0.1, 0.05, 9.0), 9.0);
  // An AC reset leaves the history as it was.
  Reset(kTransientKind, 0.0);
  Store(0.0, 2.0, 1);
  Store(0.1, 4.0, 1);
  Reset(kAcKind, 5.0);
  EXPECT_EQ(DelayWriteCount(), 2);
  EXPECT_NEAR(Lookup(0.1, 0.05, 9.0), 3.0, 1e-14);
}

TEST_F(TransportDelays, ARingShorterThanItsDelayGrowsAndKeepsEveryPointInOrder) {
  // A line stored at order 1 with a delay reaching back to the start: 100 points, then growth by 50.
  const double h = 0.01, tau = 10.0;
  int grown = 0;
  for (int p = 1; p <= 260; ++p) {
    const double t = (p - 1) * h;
    Lookup(t, tau, 0.0);  // the interpreter passes the delay before the point is stored
    const int before = DelayRingLength(1);
    Store(t, 3.0 * t - 1.0, 1);
    if (DelayRingLength(1) != before) {
      ++grown;
      EXPECT_EQ(DelayRingLength(1), before + 50) << p;
    }
  }
  EXPECT_EQ(grown, 4);  // at points 101, 151, 201 and 251
  EXPECT_EQ(DelayRingLength(1), 300);
  EXPECT_EQ(DelayStoredCount(1), 260);
  const double TIME = 259 * h;
  for (double tPrime : {0.005, 0.5, 1.234, 2.0, 2.585}) EXPECT_NEAR(Lookup(TIME, TIME - tPrime, 0.0), 3.0 * tPrime - 1.0, 1e-12) << tPrime;
}

// The growth at the 101st point refused: the time ring's two arrays give 887, the delay's own ring
// 888, each at putdreg's one exit; the ring keeps its length and the points it held.
TEST_F(TransportDelays, ARingThatCannotGrowEndsWithItsMessage) {
  const struct {
    int refused;  // the allocation of the growth that fails, from 0
    int message;
  } cases[] = {{0, 887}, {1, 887}, {2, 888}};
  const double h = 0.01, tau = 10.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    Reset(kTransientKind, 0.0);
    for (int p = 1; p <= 100; ++p) Store((p - 1) * h, 3.0 * (p - 1) * h - 1.0, 1);
    ASSERT_EQ(DelayRingLength(1), 100);
    const double TIME = 99 * h;
    Lookup(TIME + h, tau, 0.0);
    PutDelayTime(TIME + h, 1);
    ERRMSG(0, 0, " ");
    RUNCOM.KSTAT = 1;
    const int depth = TRCSTK.depth;
    test::NothrowAllocationsBeforeFailure() = c.refused;
    EXPECT_FALSE(putdreg(1, 0, 99.0));
    const bool refused = test::NothrowAllocationsBeforeFailure() == -1;
    test::NothrowAllocationsBeforeFailure() = -1;
    ASSERT_TRUE(refused);
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    EXPECT_EQ(ERRCOM.errorIndex, 1);
    EXPECT_EQ(TRCSTK.depth, depth);
    EXPECT_EQ(DelayRingLength(1), 100);
    EXPECT_EQ(DelayStoredCount(1), 100);
    ERRMSG(0, 0, " ");
    RUNCOM.KSTAT = 1;
  }
}

TEST_F(TransportDelays, ADelayedTimeOlderThanTheRingGivesTheOldestPointHeld) {
  // A short delay lets the ring wrap: 130 points in a ring of 100.
  const double h = 0.01;
  for (int p = 1; p <= 130; ++p) {
    const double t = (p - 1) * h;
    Lookup(t, 0.02, 0.0);
    Store(t, 10.0 + t, 1);
  }
  ASSERT_EQ(DelayRingLength(1), 100);
  const double TIME = 129 * h, oldest = 10.0 + 30 * h;
  // The delay then jumps beyond what the ring holds: the oldest point, read inside the ring.
  for (double tau : {1.0, 1.2, 1.29, 5.0}) EXPECT_NEAR(Lookup(TIME, tau, 0.0), oldest, 1e-14) << tau;
  EXPECT_NEAR(Lookup(TIME, 0.985, 0.0), 10.0 + TIME - 0.985, 1e-12);
}

TEST_F(TransportDelays, AShiftedTimeAxisGivesTheSameValues) {
  std::vector<double> times;
  for (int p = 0; p <= 20; ++p) times.push_back(0.05 * p + 0.001 * p * p);
  for (std::size_t i = 0; i < times.size(); ++i) Store(times[i], std::sin(3.0 * times[i]), i < 2 ? 1 : 2);
  const double TIME = times.back();
  std::vector<double> before;
  for (double tau : {0.1, 0.333, 0.7}) before.push_back(Lookup(TIME, tau, 0.0));
  ShiftDelayTimes(0.5);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const double tau = std::vector<double>{0.1, 0.333, 0.7}[i];
    EXPECT_NEAR(Lookup(TIME - 0.5, tau, 0.0), before[i], 1e-13);
    EXPECT_NEAR(before[i], std::sin(3.0 * (TIME - tau)), 5e-3);
  }
}

TEST_F(TransportDelays, AFreshRunAllocatesAnew) {
  Store(0.0, 1.0, 1);
  ReleaseAll();
  EXPECT_EQ(DelayRingLength(1), 0);
  EXPECT_EQ(DelayHistoryLength(1), 0);
  ASSERT_TRUE(SetUpRun("Delays\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,0)=1k;\nE2(B,0)=DEL(V(A),1m)+DEL(V(A),2m);\n"
                       "R2(B,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,1,0.1; END;\n$OUT: V(B); END;\n$$STOP\n"));
  ASSERT_TRUE(AllocateDelays(2, 0));
  EXPECT_EQ(DelayWriteCount(), 0);
  EXPECT_EQ(DelayRingLength(1), DelayHistoryLength(1));
  EXPECT_EQ(DelayRingLength(2), DelayHistoryLength(2));
  EXPECT_GE(DelayRingLength(2), DelayRingLength(1));
}

}  // namespace
}  // namespace tirmex
