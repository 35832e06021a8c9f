#pragma once
// The run's transport-delay store: the history length of every delay, one ring of points per delay
// over a shared time ring, and per delay the linear combination of system variables its expression
// is and the accumulator of its parameter sensitivities. The code reorganisation sizes it, the
// component evaluation fills the combinations, the time loop stores the points with its analysis
// mode and step orders (the analyses' transport_delays.cpp) and the interpreter's DEL reads them
// back (engine/evaluation/delay_lookup.cpp).
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// The history lengths of the code reorganisation: entry d of delay d, entry 0 the largest.
struct DelayLengths {
  int n = 0;
  int maxVars = 1;
  RunArray<int> length;
};

// The coefficient list of a delayed expression and its parameter accumulator.
struct CoefficientList {
  int count = 0;
  RunArray<int> columns;
  RunArray<double> values;
  int accumulatorLength = 0;
  RunArray<double> accumulator;
};

struct DelayRing {
  int length = 0;  // len_d: points the ring holds
  int stored = 0;  // points stored, at most length
  double tau = 0.0;
  RunArray<double> current;      // S + 1: the latest value and its sensitivity entries
  RunArray<double> ring;         // column c at c * length, point p in slot (p - 1) mod length
  double lo = 0.0, hi = 0.0;     // the cached bracket
  int k = 0;                     // and its upper point
  RunArray<double> table;        // 7 (S + 1): the divided differences kept between calls
  RunArray<double> sensitivity;  // S
  CoefficientList list;
};

struct DelayHistory {
  bool allocated = false;
  int S = 0;
  int W = 0;  // points stored since the last reset, numbered 1 .. W
  int L = 0;  // time ring length
  RunArray<double> times;
  RunArray<int> orders;
  double t0 = 0.0, last = 0.0;
  int mode = 0;
  RunArray<DelayRing> delays;  // 1 .. n
};

struct RunDelayStore {
  DelayLengths lengths;
  DelayHistory history;
  // Whether the description asks for a transient or a periodic steady-state analysis (set with its
  // analysis requests, cleared with it): only then does DEL look into a history at all.
  bool timeAnalyses = false;
};
extern RunDelayStore RunDelays;

// The slot of point p in a ring of `length` entries.
inline int DelaySlot(int p, int length) {
  const int i = (p - 1) % length;
  return i < 0 ? i + length : i;
}
// The ring of delay d, nullptr when the store has none.
DelayRing* DelayRingOf(int d);

// Delay i of count gets a history of L / 10000 points (slot 0 the largest); amax the most argument
// codes of one component. Failures leave through the engine-side error exit.
void dellen(const int& count, const int& amax, const int& i, const int& L);
// The history length of delay i (0 the largest), 0 when none was sized.
int DelayHistoryLength(int i);

// The linear combination of system variables that a delayed expression is, by entries (variable
// code, coefficient) per delay, and the accumulator of its constant-parameter sensitivities.
// PutDelayCoefficient: false after message 882 (the list could not grow).
bool PutDelayCoefficient(int delay, int entry, int count, int code, double value);
int GetDelayCoefficientCount(int d);
void GetDelayCoefficient(int d, int j, int& column, double& value);
void ClearDelayAccumulators(const int* delays, int count, int P);
void AddDelayAccumulator(int delay, int p, double value);
double GetDelayAccumulator(int d, int k);
// Entry k (0 the value last passed to GetDelayedValue, 1 .. S its sensitivity entries) of delay d.
double GetDelayedValueEntry(int k, int d);
void PutDelaySensitivity(int d, int j, double value);
double GetDelaySensitivity(int d, int j);

// What the tests and the listing read of a delay: its ring length and the points it holds.
int DelayRingLength(int d);
int DelayStoredCount(int d);
int DelayWriteCount();

}  // namespace tirmex
