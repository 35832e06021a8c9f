#pragma once
// Event location of the transient analysis and the periodic steady state: the crossings of the
// $DET equations (left side = right side) found after each accepted step, the step redone to end on
// the crossing, refined once by a Newton correction and then accepted: the state is put onto the
// event surface and the event is labelled for the report at the top of the next step.
#include <array>
#include <span>
#include <vector>

#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

constexpr int kEventLabelWidth = 80;  // each half of the label buffer

// The four codes of an event function, w8, w9 (left side) and w15, w16 (right side).
using EventCodes = std::array<int, 4>;

constexpr int kValueSearchTries = 40;  // redone steps of one search at order 1
constexpr int kSearchSwitches = 8;     // turns of one search to an earlier crossing

// The search at order 1, where the history's polynomial is a line and its slope the mean rate of
// the step: the step is redone from the same start until its end lies on the crossing within
// the tolerance, judged by the values solved at the redone ends (offsets from the step's start).
struct ValueSearch {
  bool active = false;
  int tries = 0;
  bool last = false;  // the step is redone once more, onto the estimate that met the tolerance
  double low = 0.0, fLow = 0.0, high = 0.0, fHigh = 0.0;  // a level's bracket
  int side = 0;                                           // the bracket's end moved last
  double sense = 1.0;   // a rate's zero: +1 the left side's maximum, -1 its minimum
  double rateConstant = 0.0;  // the right side's value a rate is compared with
  int points = 0;       // a rate's solved points: offset and the left side less the right times it
  std::array<double, kValueSearchTries + 3> at{}, value{};
};

// The event search of one integration, owned by the time loop.
struct EventSearch {
  int records = 0;           // event records of the analysis
  int crossings = 0;         // of them crossing events (not TIME or PERIOD breakpoints)
  int state = 0;             // 0 stepping, 1 step redone to the crossing, 2 refined: accept next
  double savedStep = 0.0;    // the step proposed before the search began
  double residual = 0.0;     // the event function after the refinement
  double slope = 0.0;        // a rate event's slope from the interpolation
  int event = 0;             // the crossing located (negative for a rate event)
  int record = 0;            // its record (negative for a downward crossing)
  double detection = 0.0;    // its function value when the crossing was detected
  double TOL = 0.0;          // the integration's ERROR: a crossing is found within TOL of the step
  int switches = 0;          // searches turned to an earlier crossing since the detection
  ValueSearch values;        // the search at order 1
  RunArray<double> previous, current;  // 1 .. crossings; a previous value of 0.0 is disarmed
};

// A crossing of another record in the step that ends on an accepted event, reported with it.
struct CoincidingEvent {
  std::array<char, 2 * kEventLabelWidth> label{};
  std::array<double, 2> interval{};
};

// What the time loop learns from one call of EVENT.
struct EventOutcome {
  bool redo = false;     // redo the step from the current point with the new h
  int kind = 0;          // an accepted event: 1, or 2 for a restart of the method
  double restartStep = 0.0;
  int direction = 0;     // the snap's direction word
  std::vector<CoincidingEvent> coinciding;  // further crossings at the same point
};

// The event search for the running analysis: its records counted and the function arrays sized
// from them, all disarmed. False after message 900 (no memory for the arrays).
bool StartEventSearch(EventSearch& search);

// After the step from T (slot c of the history) to T + h (slot n) passed its error test, before the
// differences are updated: xdot holds the derivatives at the new point. stepCount is the loop's
// count of accepted steps, q the order, lockState and recordedStep the periodic bookkeeping.
// label (160 characters) receives the event's label and its interval line, interval the low and
// high values of its left side. False when the interpolation failed (the time loop reports 609).
bool EVENT(double T, DifferenceHistory& history, int n, int q, int stepCount, double& h, View1<double> xdot,
           EventSearch& search, EventOutcome& outcome, std::span<char> label, std::span<double> interval,
           int& lockState, int& recordedStep);

// The crossing offset inside the step from T to T + hstep(n) of an event with the given codes;
// previous and current are the function values at both ends. False when the coefficients of the
// history's polynomial cannot be formed.
bool EVTINT(double T, const DifferenceHistory& history, int n, int q, const EventCodes& codes, double& offset,
            double previous, double current, bool rate, double& slope, int& direction, bool debug);

// (t1 - t2) - t3 + t4 of the column's components for the codes that name system variables, each
// term times factor.
double DIFF4(const EventCodes& codes, View1<const double> column, double factor);

// Puts the state onto the event surface: the component of one system variable of the codes in
// target is set so that the function of the values is 0; direction is signed by its value on entry.
void EVSNAP(const EventCodes& codes, const std::array<double, 4>& values, View1<double> target, int& direction);

// Opens the event-information file of an analysis whose EVENTIN asked for it ("infoev.dat" in the
// description's directory, deleted when closed). False after the open's own message.
bool OpenEventInformation(int kind);

}  // namespace tirmex
