#pragma once
// The code reorganisation of a run's set-up: the compiled component records are finished for
// evaluation. Hidden state arguments of "OLD", "ZEROREF" and "RANDOM" get their own registers, the
// delay references of "DEL" are numbered and sized, the curves of piecewise-linear sources become
// "PWL#" elements, the integrator's state-reference list and the events of "ZEROREF" are written.
#include <span>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// Capacities of one pass: delay references of the run, piecewise-linear sets and call positions,
// delay references of one component (its nested functions included).
constexpr int kDelayReferenceCapacity = 800;
constexpr int kPwlSetCapacity = 100;
constexpr int kDelaysPerComponent = 10;

// The delay references of one pass: the largest delay of reference i (-1.0 when it is not a
// constant), the code of its delayed expression, and where its placeholder stands in KK.
struct DelayReferenceTables {
  Table1<double, kDelayReferenceCapacity, 255> DelayBound;
  Table1<int, kDelayReferenceCapacity, 255> DelayedCode;
  Table1<int, kDelayReferenceCapacity, 255> DelayPosition;
};

void REORD();
// Walks the code that one component's evaluation runs (function f on its argument codes), without
// evaluating it, for the delay bounds, the state-reference list and the events of "ZEROREF". True
// when the code calls "DEL".
bool DEPLST(int path, int f, std::span<const int> args, DelayReferenceTables& tables);
// One event for a "ZEROREF" crossing of the variable of code a1 (v = a1 mod 800) in the direction
// of code a2, with the third argument's code a3, in model path `path`.
void DEPRNG(int a1, int v, int a2, int a3, int path);

}  // namespace tirmex
