// Event location: after each accepted step every crossing event compares the sign of its function
// with the sign at the step's start; a change in the watched direction has the step redone until it
// ends on the crossing, which is then accepted with the state put onto the event surface. The
// accepted event is labelled for the report at the top of the next step and, when the analysis
// keeps event information, appended to its file.
#include "engine/analyses/event_detection.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/step_control.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "engine/compiler/control_lists.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"

namespace tirmex {

namespace {

constexpr int kDerivativeCodes = 800;  // codes 801 on name the derivative of variable c - 800
constexpr int kNoRoomForEvents = 900;
// StartEventSearch's error by local index.
enum StartEventSearchError { kNoRoomForEventSearch = 1 };  // 900: the event search's arrays
constexpr int kFirstFileUnit = 10;     // an event-information unit word from 10 on is an open file
constexpr char kEventFileName[] = "infoev.dat";

int B() { return RUNCOM.CodeBoundary; }
bool IsRegister(int c) { return c >= B(); }
bool IsVariable(int c, int N) { return c >= 1 && c <= std::min(N, kDerivativeCodes); }

EventList Events() { return EventList(ControlCodeStore(), RUNCOM.IPDET(RUNCOM.IMODE)); }
bool HasEvents() {
  const int kind = RUNCOM.IMODE;
  return IsAnalysisKind(kind) && RUNCOM.IPDET(kind) > 0;
}

// The values and rates of the four codes at a solution column and its derivatives, and the event
// function f = (a8 - a9) - (a15 - a16) with its rate.
struct EventFunction {
  EventCodes codes{};
  std::array<double, 4> values{}, rates{};
  double f = 0.0, r = 0.0;
};

EventFunction EVLFUN(const EventRecord& record, View1<const double> column, View1<const double> xdot) {
  EventFunction e;
  e.codes = CodesOf(record);
  const int N = column.Size();
  for (int m = 0; m < 4; ++m) {
    const int c = e.codes[static_cast<std::size_t>(m)];
    double value = 0.0, rate = 0.0;
    if (IsRegister(c)) {
      value = VV(c - B());
    } else if (IsVariable(c, N)) {
      value = column(c);
      rate = c <= xdot.Size() ? xdot(c) : 0.0;
    } else if (c > kDerivativeCodes && c - kDerivativeCodes <= xdot.Size()) {
      value = xdot(c - kDerivativeCodes);
    }
    e.values[static_cast<std::size_t>(m)] = value;
    e.rates[static_cast<std::size_t>(m)] = rate;
  }
  e.f = (e.values[0] - e.values[1]) - (e.values[2] - e.values[3]);
  e.r = (e.rates[0] - e.rates[1]) - (e.rates[2] - e.rates[3]);
  return e;
}

// What a rate record compares: the left side's rate against the right side's value.
double RateComparison(const EventFunction& e) {
  const int w15 = e.codes[2];
  const double c = IsRegister(w15) && w15 != B() + kTimeRegister ? VV(w15 - B()) : e.rates[2];
  return e.rates[0] - e.rates[1] - c + e.rates[3];
}

View1<double> Column(const DifferenceHistory& H, int j) { return View1<double>(&H.X(1, j), H.N); }
View1<const double> Const(View1<double> v) { return View1<const double>(v.Data(), v.Size()); }

// The value of the right side that the label and the record show: its register's value when the
// right side has no name.
double RightValue(const EventRecord& r) {
  const int w15 = r.Side(2).Code(1);
  return r.Side(2).QuantityKind() <= 0 && IsRegister(w15) ? VV(w15 - B()) : 0.0;
}

// "left=right;  UP  " with the names of the event-detect output list, then the interval line.
void WriteLabel(const EventRecord& r, int record, bool rate, bool up, double low, double high, std::span<char> label) {
  char name[512];
  std::string text;
  if (r.Side(1).QuantityKind() > 0) {
    if (rate) text += "RATE(";
    EventOutputName(RUNCOM.IMODE, record, 1, name);
    std::string left = name;
    // The list names a watched rate by its derivative mark, which RATE( ) already says.
    if (rate && !left.empty() && left.back() == '\'') left.pop_back();
    text += left;
    if (rate) text += ")";
  }
  text += "=";
  if (r.Side(2).QuantityKind() > 0) {
    EventOutputName(RUNCOM.IMODE, record, 2, name);
    text += name;
  } else {
    text += platform::EditE(RightValue(r), 12, 5, 1);
  }
  text += ";  ";
  text += up ? "UP  " : "DOWN";
  text.resize(std::min<std::size_t>(text.size(), kEventLabelWidth - 1));
  const std::string interval = "          INTERPOLATING INTERVAL: " + platform::EditE(low, 20, 13, 1) + "  " +
                               platform::EditE(high, 20, 13, 1);
  std::fill(label.begin(), label.end(), ' ');
  std::copy(text.begin(), text.end(), label.begin());
  label[text.size()] = '\0';
  if (label.size() >= 2 * kEventLabelWidth) {
    const std::size_t n = std::min<std::size_t>(interval.size(), kEventLabelWidth - 1);
    std::copy_n(interval.begin(), n, label.begin() + kEventLabelWidth);
    label[kEventLabelWidth + n] = '\0';
  }
}

// One record of the event-information file: the 80-character label, the time, the right side's
// value and the interval.
void AppendEventInformation(int unit, std::span<const char> label, double time, double right, double low,
                            double high) {
  unsigned char record[kEventLabelWidth + 4 * sizeof(double)];
  std::memset(record, ' ', kEventLabelWidth);
  for (int i = 0; i < kEventLabelWidth && i < static_cast<int>(label.size()) && label[i] != '\0'; ++i)
    record[i] = static_cast<unsigned char>(label[i]);
  const double values[4] = {time, right, low, high};
  std::memcpy(record + kEventLabelWidth, values, sizeof values);
  platform::WriteUnformatted(unit, record, sizeof record);
}

// The record of crossing event j (breakpoint records are not counted).
int CrossingRecord(const EventList& list, int records, int j) {
  for (int r = 1, k = 0; r <= records; ++r) {
    if (IsBreakpoint(list.Record(r))) continue;
    if (++k == j) return r;
  }
  return 0;
}

// An accepted event goes on with the method (1) or restarts it (2).
int KindOf(const EventRecord& r) { return r.Jump() % 100 != 0 ? 2 : 1; }

// Did the step cross: every crossing event's function at the step's end, kept as its current value;
// in normal stepping the earliest of the crossings in the step is taken for the search, its first
// end the interpolated offset. False when an interpolation failed.
bool StepCrossings(const EventStep& step, const EventList& list, double h, EventSearch& s, bool& found,
                   double& first) {
  const View1<const double> column = Const(Column(step.H, step.n)), xdot = Const(step.xdot);
  const double tol = s.TOL * s.savedStep, shortest = ShortestEnd(step.T, tol);
  found = false;
  first = h;
  for (int r = 1, j = 0; r <= s.records; ++r) {
    const EventRecord record = list.Record(r);
    if (IsBreakpoint(record)) continue;
    ++j;
    const bool rate = IsRate(record);
    const EventFunction e = EVLFUN(record, column, xdot);
    const SearchKind kind = KindOfSearch(e.codes, rate, step.H.N);
    const double value = kind == SearchKind::kLevel ? e.f
                         : kind == SearchKind::kExtremum && step.q == 1 ? OrderOneRate(step.H, step.n, e.codes)
                                                                       : RateComparison(e);
    s.current(j) = value;
    if (s.state != EventState::kStepping || j == s.deferred || s.previous(j) == 0.0) continue;
    double tc = h;
    if (Crosses(record, s.previous(j), value)) {
      double slope = 0.0;
      int direction = 1;
      if (!EVTINT(step.T, step.H, step.n, step.q, e.codes, tc, s.previous(j), value, rate, slope, direction,
                  step.debug))
        return false;
    } else if (kind != SearchKind::kExtremum || !Crosses(record, s.previous(j), -s.previous(j)) ||
               !ExtremumNear(step.H, step.n, e.codes, s.previous(j), tol, tc)) {
      continue;
    }
    // A later record wins a tie.
    if (tc > first) continue;
    first = tc;
    s.event = rate ? -j : j;
    s.record = s.previous(j) >= 0.0 ? -r : r;
    s.detection = value;
    s.search.Begin(step.H, step.n, e.codes, kind, s.previous(j), value, h, tol, shortest);
    found = true;
  }
  first = std::max(first, shortest);
  return true;
}

// Where: the step redone to the crossing ends at h. The verdict kRedo leaves the next end to try in
// h (redo set in the outcome, or set by a turn to an earlier crossing of another record). On the
// crossing the state is put onto the event surface. False when an interpolation failed.
bool LocateCrossing(const EventStep& step, const EventList& list, double& h, EventSearch& s,
                    std::vector<int>& coinciding, SearchVerdict& verdict, EventOutcome& outcome) {
  const View1<double> column = Column(step.H, step.n);
  const EventRecord record = list.Record(std::abs(s.record));
  const EventFunction e = EVLFUN(record, Const(column), Const(step.xdot));
  verdict = SearchVerdict::kOnCrossing;
  if (s.state == EventState::kLocating) {
    const SearchKind kind = s.search.Kind();
    const double value = kind == SearchKind::kLevel       ? e.f
                         : kind == SearchKind::kStateRate ? RateComparison(e)
                                                          : RateValue(e.codes, Const(column), h);
    double next = h;
    const bool newton = kind == SearchKind::kLevel && OfStates(e.codes, step.H.N);
    verdict = s.search.Judge(h, value, newton ? e.r : 0.0, next);
    if (verdict == SearchVerdict::kRedo && next > 0.0 && next <= s.savedStep) {
      h = next;
      outcome.redo = true;
      return true;
    }
    if (verdict == SearchVerdict::kBeyondEnd) return true;
    verdict = SearchVerdict::kOnCrossing;
    s.state = EventState::kOnCrossing;
  }
  // Another record that crossed in this step as well: one clearly before this crossing is located
  // first; one at the same point is reported with it.
  if (!OtherCrossings(step, list, h, s.TOL * s.savedStep, s, coinciding, outcome.redo)) return false;
  if (outcome.redo) return true;
  int direction = s.record;
  if (s.event > 0)
    EVSNAP(e.codes, e.values, column, direction);
  else
    EVSNAP(e.codes, e.rates, step.xdot, direction);
  outcome.direction = direction;
  outcome.lockSteps = true;
  return true;
}

// The accepted event m and the records crossing with it: labelled, reported to the event file and
// disarmed until their functions have been recorded again. starts(k) is the function of coinciding
// record k at the step's start.
void ReportAccepted(const EventStep& step, const EventList& list, double h, EventSearch& s, int m, double start,
                    const std::vector<int>& coinciding, const std::vector<double>& starts, EventOutcome& outcome) {
  s.previous(m) = 0.0;
  const EventRecord record = list.Record(std::abs(s.record));
  outcome.kind = KindOf(record);
  const int w2 = record.Hint();
  outcome.restartStep = w2 > 0 && IsRegister(w2) ? VV(w2 - B()) : 0.0;
  const double right = RightValue(record);
  const double low = start + right, high = s.detection + right;
  WriteLabel(record, std::abs(s.record), s.event < 0, s.record > 0, low, high, outcome.label);
  outcome.interval = {low, high};
  // The crossing's time is the end of the step that ends on it.
  const int unit = RUNCOM.eventUnits(RUNCOM.IMODE);
  if (unit >= kFirstFileUnit) AppendEventInformation(unit, outcome.label, step.T + h, right, low, high);
  for (std::size_t k = 0; k < coinciding.size(); ++k) {
    const int j = coinciding[k];
    const int r = CrossingRecord(list, s.records, j);
    const EventRecord other = list.Record(r);
    const double otherRight = RightValue(other);
    CoincidingEvent& c = outcome.coinciding.emplace_back();
    c.interval = {starts[k] + otherRight, s.current(j) + otherRight};
    WriteLabel(other, r, IsRate(other), starts[k] < s.current(j), c.interval[0], c.interval[1], c.label);
    outcome.kind = std::max(outcome.kind, KindOf(other));
    if (outcome.restartStep == 0.0 && other.Hint() > 0 && IsRegister(other.Hint()))
      outcome.restartStep = VV(other.Hint() - B());
    if (unit >= kFirstFileUnit)
      AppendEventInformation(unit, c.label, step.T + h, otherRight, c.interval[0], c.interval[1]);
    s.previous(j) = 0.0;
  }
  s.event = s.record = 0;
}

}  // namespace

void EVSNAP(const EventCodes& codes, const std::array<double, 4>& a, View1<double> Y, int& direction) {
  const int c1 = codes[0], c2 = codes[1], c4 = codes[3];
  const bool negative = direction < 0;
  auto put = [&](int c, double v) {
    if (IsVariable(c, Y.Size())) Y(c) = v;
  };
  if (c2 == 0) {
    put(c1, a[2] - a[3]);
    direction = c1;
  } else if (c1 == 0) {
    put(c2, a[3] - a[2]);
    direction = -c2;
  } else if (a[0] + a[1] >= a[2] + a[3]) {
    put(c2, a[0] - a[2] + a[3]);
    direction = -c2;
  } else {
    put(c4, a[2] - a[0] + a[1]);
    direction = c4;
  }
  if (negative) direction = -direction;
  DWRITE(RUNCOM.ConsoleUnit(), 1, "EVENT");
}

bool StartEventSearch(EventSearch& s) {
  s = EventSearch{};
  if (!HasEvents()) return true;
  const EventList list = Events();
  s.records = std::max(0, list.Count());
  for (int e = 1; e <= s.records; ++e)
    if (!IsBreakpoint(list.Record(e))) ++s.crossings;
  if (!s.previous.Allocate(s.crossings + 1L) || !s.current.Allocate(s.crossings + 1L)) {
    s.crossings = 0;
    TraceEnter("StartEventSearch");
    return TraceErrorExit("StartEventSearch", kNoRoomForEventSearch, kNoRoomForEvents);
  }
  return true;
}

bool EVENT(const EventStep& step, double& h, EventSearch& s, EventOutcome& outcome) {
  outcome = EventOutcome{};
  if (s.crossings == 0 || step.stepCount < 2 || !HasEvents()) return true;
  const EventList list = Events();
  if (s.state == EventState::kStepping) s.savedStep = h;
  if (step.stepCount == 2) s.state = EventState::kOnCrossing;  // the values are only recorded

  bool found = false;
  double first = h;
  if (!StepCrossings(step, list, h, s, found, first)) return false;
  std::vector<int> coinciding;  // records that crossed in the accepted step as well
  if (step.stepCount > 2 && s.state != EventState::kStepping) {
    SearchVerdict verdict = SearchVerdict::kOnCrossing;
    if (!LocateCrossing(step, list, h, s, coinciding, verdict, outcome)) return false;
    if (outcome.redo) return true;
    if (verdict == SearchVerdict::kBeyondEnd) {
      // The extremum lies after this step: its record waits for the next one, and the others are
      // tested at this end as at any other.
      s.deferred = std::abs(s.event);
      s.event = s.record = 0;
      s.state = EventState::kStepping;
      if (!StepCrossings(step, list, h, s, found, first)) return false;
    }
  }
  if (step.stepCount > 2 && s.state == EventState::kStepping && found) {
    h = first;
    s.state = EventState::kLocating;
    s.switches = 0;
    outcome.redo = true;
    return true;
  }
  const int m = std::abs(s.event);
  const double start = step.stepCount > 2 && m > 0 ? s.previous(m) : 0.0;
  std::vector<double> starts;
  for (int j : coinciding) starts.push_back(s.previous(j));
  for (int j = 1; j <= s.crossings; ++j)
    if (j != s.deferred) s.previous(j) = s.current(j);
  s.deferred = 0;
  if (s.state != EventState::kOnCrossing || step.stepCount <= 2 || m == 0) return true;
  ReportAccepted(step, list, h, s, m, start, coinciding, starts, outcome);
  return true;
}

void AppendBreakpointInformation(double from, double time) {
  const int unit = IsAnalysisKind(RUNCOM.IMODE) ? RUNCOM.eventUnits(RUNCOM.IMODE) : 0;
  if (unit < kFirstFileUnit) return;
  std::array<char, kEventLabelWidth> label{};
  const std::string text = "TIME=" + platform::EditE(time, 12, 5, 1) + ";  UP  ";
  std::copy(text.begin(), text.end(), label.begin());
  AppendEventInformation(unit, label, time, time, from, time);
}

bool OpenEventInformation(int kind) {
  if (!IsAnalysisKind(kind) || RUNCOM.eventUnits(kind) != 1) return true;
  int& word = RUNCOM.eventUnits(kind);
  word = -1;
  int unit = -1;
  if (!OPFILE(unit, GetInputDirPath() + kEventFileName, UnitOpen::New, UnitForm::Unformatted, UnitKeep::Temporary)) {
    word = 0;
    return false;
  }
  word = unit;
  return true;
}

}  // namespace tirmex
