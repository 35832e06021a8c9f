#pragma once
// Event location of the transient analysis and the periodic steady state: the crossings of the
// $DET equations (left side = right side) found after each accepted step, the step redone until it
// ends on the crossing (crossing_location.hpp) and then accepted: the state is put onto the event
// surface and the event is labelled for the report at the top of the next step.
#include <array>
#include <vector>

#include "engine/analyses/crossing_location.hpp"
#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

constexpr int kEventLabelWidth = 80;  // each half of the label buffer

// A crossing of another record in the step that ends on an accepted event, reported with it.
struct CoincidingEvent {
  std::array<char, 2 * kEventLabelWidth> label{};
  std::array<double, 2> interval{};
};

// What the time loop learns from one call of EVENT.
struct EventOutcome {
  bool redo = false;  // redo the step from the current point with the new h
  int kind = 0;       // an accepted event: 1, or 2 for a restart of the method
  double restartStep = 0.0;
  int direction = 0;       // the snap's direction word
  bool lockSteps = false;  // an event was accepted: a periodic steady state locks its steps anew
  // The accepted event's label up to a NUL and its interval line in the second half; the low and
  // high values of its left side.
  std::array<char, 2 * kEventLabelWidth> label{};
  std::array<double, 2> interval{};
  std::vector<CoincidingEvent> coinciding;  // further crossings at the same point
};

// The event search for the running analysis: its records counted and the function arrays sized
// from them, all disarmed. False after message 900 (no memory for the arrays).
bool StartEventSearch(EventSearch& search);

// After the step passed its error test, before the differences are updated: the crossings of the
// step, the step redone to end on one of them, and the crossing accepted. h is the step's length
// (the new length when the step is to be redone). False when the interpolation failed (the time
// loop reports 609).
bool EVENT(const EventStep& step, double& h, EventSearch& search, EventOutcome& outcome);

// Puts the state onto the event surface: the component of one system variable of the codes in
// target is set so that the function of the values is 0; direction is signed by its value on entry.
void EVSNAP(const EventCodes& codes, const std::array<double, 4>& values, View1<double> target, int& direction);

// A step from `from` that ended on a breakpoint at `time` (a time event of the description): its
// record in the event-information file, when the analysis keeps one, as TIME reaching its value.
void AppendBreakpointInformation(double from, double time);

// Opens the event-information file of an analysis whose EVENTIN asked for it ("infoev.dat" in the
// description's directory, deleted when closed). False after the open's own message.
bool OpenEventInformation(int kind);

}  // namespace tirmex
