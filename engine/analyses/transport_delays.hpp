#pragma once
// The time-domain side of the transport delays DEL(e, tau): after every accepted step the value of
// each delayed expression (and its sensitivity entries) goes into a ring of points per delay; the
// interpreter's DEL reads e(TIME - tau) back by a bracket search and the interpolating polynomial
// of the step orders. dellen, AllocateDelays, ResetDelayHistory, GetDelayedValue, FreeDelayTables
// and the coefficient-list entries the interpreter calls are declared in analyses.hpp.
namespace tirmex {

// A new point of every delay: its time and the integration order of the step that reached it (1 for
// the first point). putdreg then stores the point's column 0 (the value) and its sensitivity
// columns 1 .. S of delay d; false after message 887 or 888 (a ring that had to grow could not).
void PutDelayTime(double t, int m);
bool putdreg(int d, int column, double value);
// The time axis moved back by shift (a period end of a periodic integration).
void ShiftDelayTimes(double shift);

// The delays' part of the update after an accepted step: the point of every delay of the delay
// list, with order m, and its sensitivity columns when the running analysis has sensitivity
// parameters. False after a recorded error.
bool StoreDelayPoints(int m);

// The linear combination of system variables that a delayed expression is, by entries (variable
// code, coefficient) per delay, and the accumulator of its constant-parameter sensitivities.
int GetDelayCoefficientCount(int d);
void GetDelayCoefficient(int d, int j, int& column, double& value);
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
