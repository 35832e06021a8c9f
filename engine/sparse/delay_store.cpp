// The transport-delay store: the history lengths, the rings and the coefficient lists of the delays,
// and the reads and writes the model's evaluation and the time loop make in them.
#include "engine/sparse/delay_store.hpp"

#include <algorithm>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// Keeps the run's delay data in one global record and reads and writes it by delay number, counted
// from 1. dellen sizes the history lengths and must be called with i = 1 first, since that call
// resets and allocates them. The rings are reached through DelayRingOf, whose null result turns
// writes into no-ops and reads into zeros. Callers count list and accumulator entries from 1,
// while the arrays hold them from 0.
RunDelayStore RunDelays;

namespace {

DelayLengths& gLengths = RunDelays.lengths;
DelayHistory& gHistory = RunDelays.history;

// dellen's error by local index.
enum DellenError { kNoRoomForLengths = 1 };  // 880: the delays' history lengths
constexpr int kLengthsMessage = 880;
// PutDelayCoefficient's error by local index.
enum PutDelayCoefficientError { kNoRoomForCoefficients = 1 };  // 882: a delay's coefficient list
constexpr int kCoefficientsMessage = 882;

}  // namespace

// Element 0 of delays is the spare, so n delays take n + 1 elements and d = n is the last one
// accepted.
DelayRing* DelayRingOf(int d) {
  if (!gHistory.allocated || d < 1 || d >= gHistory.delays.Size()) return nullptr;
  return &gHistory.delays(d);
}

void dellen(const int& count, const int& amax, const int& i, const int& code) {
  TraceEnter("dellen");
  if (i == 1) {
    gLengths = DelayLengths{};
    if (!gLengths.length.Allocate(static_cast<long>(std::max(count, 0)) + 1)) {
      TraceErrorExit("dellen", kNoRoomForLengths, kLengthsMessage);
      return;
    }
    gLengths.n = std::max(count, 0);
    gLengths.length(0) = code / 10000;
  }
  gLengths.maxVars = std::max(1, amax);
  if (i >= 1 && i <= gLengths.n) {
    gLengths.length(i) = code / 10000;
    // Entry 0 keeps a running maximum: codes 30000, 50000 and 20000 store 3, 5 and 2 points and
    // leave 5 here.
    gLengths.length(0) = std::max(gLengths.length(0), gLengths.length(i));
  }
  TraceEnter("dellen");
}

int DelayHistoryLength(int i) {
  return i >= 0 && i <= gLengths.n && gLengths.length.InRange(i) ? gLengths.length(i) : 0;
}

bool PutDelayCoefficient(int d, int j, int n, int column, double value) {
  DelayRing* r = DelayRingOf(d);
  // With nowhere to store, the result is still true, because false is kept for a list that could
  // not grow.
  if (r == nullptr || gHistory.S <= 0 || j < 1) return true;
  CoefficientList& l = r->list;
  if (n > l.columns.Size() && !(l.columns.Resize(n) && l.values.Resize(n))) {
    TraceEnter("PutDelayCoefficient");
    return TraceErrorExit("PutDelayCoefficient", kNoRoomForCoefficients, kCoefficientsMessage);
  }
  // The count follows n at every call, while the arrays only grow: n = 2 after n = 5 keeps five
  // places but exposes two entries.
  l.count = std::min<int>(n, static_cast<int>(l.columns.Size()));
  if (j <= l.count) {
    l.columns(j - 1) = column;
    l.values(j - 1) = value;
  }
  return true;
}

int GetDelayCoefficientCount(int d) {
  const DelayRing* r = DelayRingOf(d);
  return r != nullptr ? r->list.count : 0;
}

void GetDelayCoefficient(int d, int j, int& column, double& value) {
  const DelayRing* r = DelayRingOf(d);
  column = 0;
  value = 0.0;
  if (r == nullptr || j < 1 || j > r->list.count) return;
  column = r->list.columns(j - 1);
  value = r->list.values(j - 1);
}

void ClearDelayAccumulators(const int* list, int m, int n) {
  for (int i = 0; i < m && list != nullptr; ++i) {
    DelayRing* r = DelayRingOf(list[i]);
    if (r == nullptr) continue;
    // The usable length never exceeds the allocated room: n = 8 with five places gives 5. Adds and
    // reads beyond it are ignored.
    r->list.accumulatorLength = std::clamp(n, 0, static_cast<int>(r->list.accumulator.Size()));
    r->list.accumulator.Fill(0.0);
  }
}

void AddDelayAccumulator(int d, int k, double value) {
  DelayRing* r = DelayRingOf(d);
  if (r != nullptr && k >= 1 && k <= r->list.accumulatorLength) r->list.accumulator(k - 1) += value;
}

double GetDelayAccumulator(int d, int k) {
  const DelayRing* r = DelayRingOf(d);
  return r != nullptr && k >= 1 && k <= r->list.accumulatorLength ? r->list.accumulator(k - 1) : 0.0;
}

double GetDelayedValueEntry(int k, int d) {
  const DelayRing* r = DelayRingOf(d);
  // Here k is used unshifted, because element 0 is the value itself and the sensitivity entries
  // start at 1.
  return r != nullptr && r->current.InRange(k) ? r->current(k) : 0.0;
}

void PutDelaySensitivity(int d, int j, double value) {
  DelayRing* r = DelayRingOf(d);
  if (r != nullptr && j >= 1 && j <= r->sensitivity.Size()) r->sensitivity(j - 1) = value;
}

double GetDelaySensitivity(int d, int j) {
  const DelayRing* r = DelayRingOf(d);
  return r != nullptr && j >= 1 && j <= r->sensitivity.Size() ? r->sensitivity(j - 1) : 0.0;
}

int DelayRingLength(int d) {
  const DelayRing* r = DelayRingOf(d);
  return r != nullptr ? r->length : 0;
}
int DelayStoredCount(int d) {
  const DelayRing* r = DelayRingOf(d);
  return r != nullptr ? r->stored : 0;
}
int DelayWriteCount() { return gHistory.W; }

}  // namespace tirmex
