#pragma once
// The time-domain side of the transport delays DEL(e, tau): after every accepted step the value of
// each delayed expression (and its sensitivity entries) goes into a ring of points per delay; the
// interpreter's DEL reads e(TIME - tau) back by a bracket search and the interpolating polynomial
// of the step orders (GetDelayedValue, engine/evaluation/evaluation.hpp). AllocateDelays,
// ResetDelayHistory and FreeDelayTables are declared in analyses.hpp; the store itself, with the
// coefficient lists the component evaluation fills, is engine/sparse/delay_store.hpp.
#include "engine/sparse/delay_store.hpp"

namespace tirmex {

// A new point of every delay: its time and the integration order of the step that reached it (1 for
// the first point). putdreg then stores the point's column 0 (the value) and its sensitivity
// columns 1 .. S of delay d; false after message 887 or 888 (a ring that had to grow could not).
void PutDelayTime(double t, int m);
bool putdreg(int d, int column, double value);
// The time axis moved back by shift (a period end of a periodic integration).
void ShiftDelayTimes(double shift);
// The history goes on at time t: its time axis moved so that its newest point stands at t. A
// periodic steady state starts every integration at the start of its interval, from the state the
// integration before it ended with; without the move the new points would be stored before the old
// ones and a delayed value read from the start of the last integration instead of its end.
void ContinueDelayHistoryAt(double t);

// The delays' part of the update after an accepted step: the point of every delay of the delay
// list, with order m, and its sensitivity columns when the running analysis has sensitivity
// parameters. False after a recorded error.
bool StoreDelayPoints(int m);
}  // namespace tirmex
