// The time-domain transport delays: the rings of the delay store (engine/sparse/delay_store.hpp)
// laid out and filled after every accepted step.
#include "engine/analyses/transport_delays.hpp"

#include <algorithm>
#include <cmath>

#include "engine/analyses/analyses.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/delay_store.hpp"

namespace tirmex {

namespace {

constexpr int kTableRows = 7;  // the interpolating polynomial goes through at most 7 points
// Lower limit, in points, on the growth of a ring. It outweighs the proportional share of initial
// / 50 until the initial length reaches 2550.
constexpr int kMinimumGrowth = 50;
constexpr int kDerivativeCodes = 800;
// putdreg's error by local index: a ring that cannot grow, each with its message.
enum PutdregError { kRingCannotGrow = 1 };  // 887: the time ring; 888: the delay's own ring
constexpr int kTimeRingMessage = 887, kDelayRingMessage = 888;
// AllocateDelays' error by local index: every array of the history reports at it, each with its message.
enum AllocateDelaysError { kNoRoomForHistory = 1 };  // 881 to 886, below
constexpr int kDelayRingsMessage = 881, kSensitivityListsMessage = 882, kCurrentValuesMessage = 883,
              kInterpolationTablesMessage = 884, kTimesMessage = 885, kRingValuesMessage = 886;

// Both names are references into RunDelays, so assigning to them replaces the shared records
// themselves. W counts the points recorded since the last reset. Point p lies in the slot that
// DelaySlot gives for the length of the ring in question, so the same point can have different
// slots in the time ring and in each delay's ring.
DelayLengths& gLengths = RunDelays.lengths;
DelayHistory& gHistory = RunDelays.history;

double PointTime(int p) { return gHistory.times(DelaySlot(p, gHistory.L)); }

// The time ring and its order ring laid anew for L' entries, every held point kept in place.
bool GrowTimeRing(int newL) {
  // Both new rings are allocated before the history changes, so a failed allocation leaves the old
  // rings usable. Slots depend on the ring length, hence the copy point by point: with L = 5 and W
  // = 12, points 8 to 12 move.
  DelayHistory& h = gHistory;
  RunArray<double> times;
  RunArray<int> orders;
  if (!times.Allocate(newL) || !orders.Allocate(newL)) return false;
  for (int p = std::max(1, h.W - h.L + 1); p <= h.W; ++p) {
    times(DelaySlot(p, newL)) = h.times(DelaySlot(p, h.L));
    orders(DelaySlot(p, newL)) = h.orders(DelaySlot(p, h.L));
  }
  h.times = std::move(times);
  h.orders = std::move(orders);
  h.L = newL;
  return true;
}

// The ring of d laid anew for a longer history: the points held before the one being stored keep
// their order.
bool GrowDelayRing(DelayRing& r, int newLength) {
  // W already counts the point being stored, whose value is not written yet, so the held points
  // are W - stored to W - 1. With W = 12 and stored = 5 they are 7 to 11. Each column c starts at
  // c times the ring length, so all S + 1 columns have to move together.
  const int S = gHistory.S, W = gHistory.W;
  RunArray<double> ring;
  if (!ring.Allocate(static_cast<long>(S + 1) * newLength)) return false;
  for (int c = 0; c <= S; ++c)
    for (int p = std::max(1, W - r.stored); p <= W - 1; ++p)
      ring(static_cast<long>(c) * newLength + DelaySlot(p, newLength)) =
          r.ring(static_cast<long>(c) * r.length + DelaySlot(p, r.length));
  r.ring = std::move(ring);
  r.length = newLength;
  return true;
}

// A ring whose held points span less than its delay grows before the next point overwrites one.
bool GrowIfTooShort(int d, DelayRing& r) {
  DelayHistory& h = gHistory;
  if (h.W <= r.length) return true;
  // The span is measured from the oldest point that remains once the new one is in: with stored =
  // 5 and W = 12, from point 8 to point 12. A span equal to the delay still counts as too short.
  const double span = h.last - PointTime(h.W - r.stored + 1);
  if (r.tau < span) return true;
  const int initial = DelayHistoryLength(d);
  // An initial length of 5000 adds 100 points, one of 1000 adds the minimum of 50. The time ring
  // is kept at least two entries longer than the delay rings, since their values are useless
  // without the times of the same points.
  const int newLength = r.length + std::max(kMinimumGrowth, initial / 50);
  if (newLength + 2 > h.L && !GrowTimeRing(newLength + 2))
    return TraceErrorExit("putdreg", kRingCannotGrow, kTimeRingMessage);
  if (!GrowDelayRing(r, newLength)) return TraceErrorExit("putdreg", kRingCannotGrow, kDelayRingMessage);
  return true;
}

}  // namespace

bool AllocateDelays(int n, int P) {
  TraceEnter("AllocateDelays");
  DelayHistory& h = gHistory;
  if (h.allocated) {
    TraceEnter("AllocateDelays");
    return true;
  }
  n = std::max(0, std::min(n, gLengths.n));
  // Drops whatever an earlier failed attempt left behind. The allocated flag is set only after the
  // last array succeeds, so such an attempt is started over by the next call.
  h = DelayHistory{};
  // Column 0 of a ring holds the delayed quantity and columns 1 to S its sensitivities: 3
  // variables and P = 2 give S = 6, thus 7 columns.
  h.S = gLengths.maxVars * std::max(P, 0);
  const int S = h.S;
  if (!h.delays.Allocate(n + 1L)) return TraceErrorExit("AllocateDelays", kNoRoomForHistory, kDelayRingsMessage);
  for (int d = 1; d <= n; ++d) h.delays(d).length = std::max(1, DelayHistoryLength(d));
  if (S > 0)
    for (int d = 1; d <= n; ++d) {
      DelayRing& r = h.delays(d);
      if (!r.list.accumulator.Allocate(S) || !r.sensitivity.Allocate(S))
        return TraceErrorExit("AllocateDelays", kNoRoomForHistory, kSensitivityListsMessage);
      r.list.accumulatorLength = S;
    }
  for (int d = 1; d <= n; ++d)
    if (!h.delays(d).current.Allocate(S + 1L))
      return TraceErrorExit("AllocateDelays", kNoRoomForHistory, kCurrentValuesMessage);
  for (int d = 1; d <= n; ++d)
    if (!h.delays(d).table.Allocate(static_cast<long>(kTableRows) * (S + 1)))
      return TraceErrorExit("AllocateDelays", kNoRoomForHistory, kInterpolationTablesMessage);
  h.L = std::max(1, DelayHistoryLength(0)) + 2;
  if (!h.times.Allocate(h.L) || !h.orders.Allocate(h.L))
    return TraceErrorExit("AllocateDelays", kNoRoomForHistory, kTimesMessage);
  for (int d = 1; d <= n; ++d) {
    DelayRing& r = h.delays(d);
    if (!r.ring.Allocate(static_cast<long>(S + 1) * r.length))
      return TraceErrorExit("AllocateDelays", kNoRoomForHistory, kRingValuesMessage);
  }
  h.allocated = true;
  TraceEnter("AllocateDelays");
  return true;
}

void ResetDelayHistory(int mode, const double* range) {
  DelayHistory& h = gHistory;
  if (mode >= kAcKind || !h.allocated) return;
  const double t0 = range != nullptr ? range[0] : 0.0;
  // Zeroing W and the stored counts is enough to discard the old points; the arrays keep their
  // contents and any grown length.
  h.W = 0;
  h.mode = mode;
  h.t0 = h.last = t0;
  for (int d = 1; d < h.delays.Size(); ++d) {
    DelayRing& r = h.delays(d);
    r.lo = r.hi = t0;
    r.k = 0;
    r.stored = 0;
  }
}

void PutDelayTime(double t, int m) {
  DelayHistory& h = gHistory;
  if (!h.allocated || h.L < 1) return;
  // Runs once per point, before any putdreg for it, because putdreg writes at the slot of the W
  // advanced here.
  h.times(DelaySlot(h.W + 1, h.L)) = t;
  h.orders(DelaySlot(h.W + 1, h.L)) = m;
  h.last = t;
  ++h.W;
}

bool putdreg(int d, int column, double value) {
  TraceEnter("putdreg");
  DelayRing* r = DelayRingOf(d);
  if (r == nullptr || column < 0 || column > gHistory.S || gHistory.W < 1) {
    TraceEnter("putdreg");
    return true;
  }
  // Column 0 has to be the first column written for a point: it alone may lengthen the ring, which
  // changes the slots, and it alone counts the point. Later columns then use the same slot.
  if (column == 0 && !GrowIfTooShort(d, *r)) return false;
  r->ring(static_cast<long>(column) * r->length + DelaySlot(gHistory.W, r->length)) = value;
  if (column == 0) r->stored = std::min(r->stored + 1, r->length);
  TraceEnter("putdreg");
  return true;
}

void ShiftDelayTimes(double shift) {
  DelayHistory& h = gHistory;
  if (!h.allocated) return;
  // Shifts every slot, filled or not, together with the limits of each delay, so time differences
  // and the order of the points are preserved.
  for (long i = 0; i < h.times.Size(); ++i) h.times(i) -= shift;
  h.t0 -= shift;
  h.last -= shift;
  for (int d = 1; d < h.delays.Size(); ++d) {
    h.delays(d).lo -= shift;
    h.delays(d).hi -= shift;
  }
}

void ContinueDelayHistoryAt(double t) {
  const DelayHistory& h = gHistory;
  if (!h.allocated || h.W < 1 || h.last == t) return;
  // With the last point at 5 and t = 2 the shift is 3, which puts that point at 2 and the earlier
  // ones before it.
  ShiftDelayTimes(h.last - t);
}

bool StoreDelayPoints(int m) {
  const int position = RUNCOM.DelayListPosition;
  if (position <= 0 || !gHistory.allocated) return true;
  PutDelayTime(VV(kTimeRegister), m);
  const int B = RUNCOM.CodeBoundary;
  const int n = KK(position);
  const int kind = RUNCOM.IMODE;
  const int P = kind >= 1 && kind <= kSensitivityKinds ? SensitivityColumns(kind) : 0;
  // Maps a source code to its current value. The test against B comes first: codes from B up read
  // VV, 1 to 800 read XVEC, and those between read XD, so 805 below B reads XD(5). Codes below 1
  // give 0.
  auto valueOf = [&](int c) {
    if (c >= B) return VV(c - B);
    if (c >= 1 && c <= kDerivativeCodes) return RUNCOM.XVEC(c);
    if (c > kDerivativeCodes) return RUNCOM.XD(c - kDerivativeCodes);
    return 0.0;
  };
  for (int i = 1; i <= n; ++i) {
    const int source = KK(position + 2 * i);
    if (!putdreg(i, 0, source == 0 ? GetDelayedValueEntry(0, i) : valueOf(source))) return false;
    for (int p = 1; p <= P; ++p) {
      auto sens = [&](int c) { return c <= kDerivativeCodes ? GetSensHistory(c, 0, p) : GetStateSens(c - kDerivativeCodes, p); };
      // The sensitivity to p is rebuilt from zero at each point as the sum of coefficient times
      // source sensitivity, plus the accumulator. Coefficients 2 and -1 on sensitivities 0.5 and 3
      // with an accumulator of 0.25 give 1 - 3 + 0.25 = -1.75.
      PutDelaySensitivity(i, p, 0.0);
      for (int j = 1; j <= GetDelayCoefficientCount(i); ++j) {
        int c = 0;
        double v = 0.0;
        GetDelayCoefficient(i, j, c, v);
        PutDelaySensitivity(i, p, GetDelaySensitivity(i, p) + v * sens(c));
      }
      PutDelaySensitivity(i, p, GetDelaySensitivity(i, p) + GetDelayAccumulator(i, p));
      // Stays 0 for a source at or above B, which is read from VV and contributes no sensitivity
      // here.
      double point = 0.0;
      if (source == 0)
        point = GetDelaySensitivity(i, p);
      else if (source >= 1 && source < B)
        point = sens(source);
      if (!putdreg(i, p, point)) return false;
    }
  }
  return true;
}

void FreeDelayTables() {
  // Clears the allocated flag along with the arrays. The lengths go too, so they have to be set
  // again before AllocateDelays, which limits n by them.
  gHistory = DelayHistory{};
  gLengths = DelayLengths{};
}

}  // namespace tirmex
