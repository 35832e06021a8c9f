#pragma once
// Where a crossing lies inside a step. The event search asks two questions of each accepted step:
// did an event function change sign over it in a watched direction (Crosses), and where. The first
// answer to "where" is EVTINT's, from the integration's own polynomial; the step is then redone
// from its start, and the values solved at the ends tried move its end (CrossingSearch) until it
// lies on the crossing within the tolerance. Before the event is accepted the other records that
// crossed in the same step are looked at (OtherCrossings): an earlier one is located first.
#include <array>
#include <cstddef>
#include <vector>

#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// The four codes of an event function, w8, w9 (left side) and w15, w16 (right side).
using EventCodes = std::array<int, 4>;

constexpr int kLocationTries = 40;  // redone steps of one search
constexpr int kSearchSwitches = 8;  // turns of one search to an earlier crossing

// The event search over the calls of EVENT; the time loop returns it to kStepping after every step
// in which it was not.
enum class EventState : int {
  kStepping = 0,    // crossings are tested at each accepted step
  kLocating = 1,    // the step is redone from its start to end on the crossing found in it
  kOnCrossing = 2,  // the step ends on the crossing; at the loop's second step values are only recorded
};

// What a search judges at the ends it tries.
enum class SearchKind {
  kLevel,      // the event function, moved by a Newton correction with its solved rate or by regula falsi
  kStateRate,  // a rate of states: the integration's derivative, bracketed as a level
  kExtremum,   // any other rate: the extremum of the left side less the right side's value times the time
};

// Whether every system variable of the codes is a state, whose derivative the network's equations
// are solved with: the rate of a function of states is the integration's own.
bool OfStates(const EventCodes& codes, int N);

// A rate of states is the derivative the network's equations are solved with at the step's end, at
// every order. A variable that no state holds (a source's node) has for its derivative only the
// history's polynomial differentiated, late by what the polynomial's order misses (by half a step
// at order 1): its rate's crossing is the extremum that its solved values show, as exactly as they
// are solved.
SearchKind KindOfSearch(const EventCodes& codes, bool rate, int N);

// What the end of a redone step tells the search.
enum class SearchVerdict {
  kRedo,        // the crossing lies elsewhere in the step: redo it to the next end
  kOnCrossing,  // the end lies on the crossing
  kBeyondEnd,   // the solved values put the extremum after the step's whole length: no crossing in it
};

// The search for the end of a step that lies on a crossing, judged by the values solved at the ends
// tried (offsets from the step's start). A level (or a rate of states) is kept in a bracket of its
// values and moved by a Newton correction with the rate solved at the end, or by regula falsi; an
// extremum is moved to the vertex of the parabola through the best point and its neighbours.
class CrossingSearch {
 public:
  // The crossing detected in the step of length `step`: a bracket from the values at both ends, or
  // an extremum's points from the two before the step and its end. No end closer to the start than
  // `shortest` is tried (a crossing nearer the start lies on that end); tol is the distance from the
  // crossing within which an end lies on it.
  void Begin(const DifferenceHistory& H, int n, const EventCodes& codes, SearchKind kind, double previous,
             double current, double step, double tol, double shortest);
  SearchKind Kind() const { return kind_; }
  // The end h just solved, with the value there that the kind judges (an extremum's: the left side
  // less the right side's value times h) and, for a level of states, its rate (else 0: the rate of
  // a variable no state holds lags). Unless the verdict is kRedo the search is over; after
  // kLocationTries ends the last one is taken.
  SearchVerdict Judge(double h, double value, double rate, double& next);

 private:
  bool BracketEnd(double h, double f, double rate, double& next);
  bool ExtremumEnd(double h, double g, double& next, bool& beyond);
  bool EndIsBest(std::size_t b, int l, double h, double& next, bool& beyond);
  bool SameEnd(double a, double b) const;

  SearchKind kind_ = SearchKind::kLevel;
  int tries_ = 0;
  bool last_ = false;    // the step is redone once more, onto the estimate that met the tolerance
  bool beyond_ = false;  // ... or onto its whole length, the extremum lying beyond it
  double step_ = 0.0, tol_ = 0.0, shortest_ = 0.0;
  double low_ = 0.0, fLow_ = 0.0, high_ = 0.0, fHigh_ = 0.0;  // a bracket
  int side_ = 0;                                              // the bracket's end moved last
  double move_ = 0.0;                                         // the last move of the bracket's end
  double sense_ = 1.0;    // an extremum: +1 the left side's maximum, -1 its minimum
  double probe_ = -1.0;   // the end tried just before the step's end, whose value is the best
  int points_ = 0;      // an extremum's solved points: offset and value
  std::array<double, kLocationTries + 3> at_{}, value_{};
};

// The event search of one integration, owned by the time loop.
struct EventSearch {
  int records = 0;    // event records of the analysis
  int crossings = 0;  // of them crossing events (not TIME or PERIOD breakpoints)
  EventState state = EventState::kStepping;
  double savedStep = 0.0;  // the step proposed before the search began
  double TOL = 0.0;        // the integration's ERROR: a crossing is found within TOL of the step
  int event = 0;           // the crossing located (negative for a rate event)
  int record = 0;          // its record (negative for a downward crossing)
  double detection = 0.0;  // its function value when the crossing was detected
  int switches = 0;        // searches turned to an earlier crossing since the detection
  int deferred = 0;        // a crossing event whose extremum lies beyond the step: it keeps its start value
  CrossingSearch search;
  RunArray<double> previous, current;  // 1 .. crossings; a previous value of 0.0 is disarmed
};

// The step just accepted, from T (slot c of the history) to T + hstep(n) (slot n) at order q;
// xdot holds the derivatives at the new point.
struct EventStep {
  double T = 0.0;
  DifferenceHistory& H;
  int n = 0;
  int q = 1;
  int stepCount = 0;
  View1<double> xdot;
  bool debug = false;
};

// The shortest end a search tries from a start at T: ERROR's distance tol from the crossing, and
// no less than TIME resolves well there.
double ShortestEnd(double T, double tol);

// TIME and PERIOD on the left make a record a breakpoint, which the breakpoint list handles.
bool IsBreakpoint(const EventRecord& record);
EventCodes CodesOf(const EventRecord& record);
bool IsRate(const EventRecord& record);

// Did the function cross its surface between the values at a step's ends, in a direction the
// record's filter (w1 / 100: 1 down only, 2 up only) admits? The sign of 0 counts as +1.
bool Crosses(const EventRecord& record, double previous, double current);

// (t1 - t2) - t3 + t4 of the column's components for the codes that name system variables, each
// term times factor.
double DIFF4(const EventCodes& codes, View1<const double> column, double factor);

// A rate record's left side less the right side's value times the offset from the step's start:
// its extremum is the rate's crossing.
double RateValue(const EventCodes& codes, View1<const double> column, double offset);

// What a rate record of a variable no state holds compares at order 1, where its derivative is the
// mean rate of the step and lags by half a step: the slope at the step's end of the parabola through
// the end and the two points before it.
double OrderOneRate(const DifferenceHistory& H, int n, const EventCodes& codes);

// An extremum that the sign of a rate without states can miss, its rate being the polynomial's and
// off by what the order misses: the parabola through the step's end and the two points before it
// turns, after rising or falling as `previous` says, inside the step or within half a step after its
// end. `first` is the first end to try (one within tol of the end when the turn lies beyond it).
bool ExtremumNear(const DifferenceHistory& H, int n, const EventCodes& codes, double previous, double tol,
                  double& first);

// The crossing offset inside the step from T to T + hstep(n) of an event with the given codes;
// previous and current are the function values at both ends. False when the coefficients of the
// history's polynomial cannot be formed.
bool EVTINT(double T, const DifferenceHistory& history, int n, int q, const EventCodes& codes, double& offset,
            double previous, double current, bool rate, double& slope, int& direction, bool debug);

// The other records that crossed in the step that ends on the crossing being accepted. The earliest
// of them, when it lies clearly before the end, is located instead: h is cut back to it and redo
// is set. Otherwise the crossing events in `coinciding` are reported with the accepted one. False
// when an interpolation failed.
bool OtherCrossings(const EventStep& step, const EventList& list, double& h, double tol, EventSearch& search,
                    std::vector<int>& coinciding, bool& redo);

}  // namespace tirmex
