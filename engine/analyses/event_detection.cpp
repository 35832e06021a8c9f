// Event location: after each accepted step every crossing event compares the sign of its function
// with the sign at the step's start; a change in the watched direction has the step redone to the
// interpolated crossing, refined once by a Newton correction and then accepted, with the state put
// onto the event surface. The accepted event is labelled for the report at the top of the next step
// and, when the analysis keeps event information, appended to its file.
#include "engine/analyses/event_detection.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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
constexpr int kRegressionSteps = 10;   // regula falsi iterations of the crossing offset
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

// TIME and PERIOD on the left make a record a breakpoint, which the breakpoint list handles.
bool IsBreakpoint(const EventRecord& r) {
  const int w8 = r.Side(1).Code(1), w9 = r.Side(1).Code(2);
  if (w8 == B() + kTimeRegister) return true;
  const int period = RUNCOM.periodRegister;
  return period > 0 && w8 == B() + period && IsRegister(w9) &&
         NearestInteger(VV(period)) == NearestInteger(VV(w9 - B()));
}

EventCodes CodesOf(const EventRecord& r) {
  return {r.Side(1).Code(1), r.Side(1).Code(2), r.Side(2).Code(1), r.Side(2).Code(2)};
}
bool IsRate(const EventRecord& r) { return r.Side(1).Derivative() == 1; }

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

int Sign(double v) { return v >= 0.0 ? 1 : -1; }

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

void DebugLine(double a, double b, double c, double d, double e, double f, double g, double h) {
  const int out = RUNCOM.OutputUnit();
  if (out <= 0) return;
  std::string line;
  for (double v : {a, b, c, d, e, f, g, h}) line += " " + platform::EditE(v, 11, 4, 1);
  DWRITE(out, 1, line);
}

// The history's predictor polynomial of the event function at T + theta; false when its
// coefficients cannot be formed.
bool PolynomialValue(const DifferenceHistory& H, int q, const EventCodes& codes, double f0, double theta,
                     double& value) {
  IntegrationCoefficients co;
  if (!DIFCOF(H, theta, q, co)) return false;
  value = f0;
  for (int i = 1; i <= q; ++i) value += DIFF4(codes, Const(Column(H, H.Back(H.c, i))), co.ALPHA(i));
  return true;
}

// The crossing of a rate record: the root of the rate of a cubic through both ends with both slopes.
double CubicRateRoot(double fa, double fb, double s, double d0, double d1, double& slope) {
  const double D = fb - fa, u = 1.0 / s;
  const double A = (3.0 * D * u - d1 - 2.0 * d0) * u;
  const double Bc = ((d1 + d0) - 2.0 * D * u) * u * u;
  // The two roots of 3 B t^2 + 2 A t + d0 in the form that stays exact when B is small or 0 (then
  // the second is the root of the line d0 + 2 A t).
  const double root = std::sqrt(std::max(0.0, A * A - 3.0 * Bc * d0));
  const double qq = -(A + (A >= 0.0 ? root : -root));
  const double first = Bc != 0.0 ? qq / (3.0 * Bc) : -1.0, second = qq != 0.0 ? d0 / qq : -1.0;
  double t = first;
  if (!(t >= 0.0 && t <= s)) t = second;
  // Rounding can put both roots just outside: the rate's own line then.
  if (!(t >= 0.0 && t <= s)) t = d1 != d0 ? -d0 * s / (d1 - d0) : 0.5 * s;
  // The derivative of d0 + 2 A t + 3 B t^2 is the Newton slope of the refinement.
  slope = 2.0 * A + 6.0 * Bc * t;
  return t;
}

}  // namespace

double DIFF4(const EventCodes& codes, View1<const double> column, double factor) {
  const int N = column.Size();
  double t[4];
  for (int m = 0; m < 4; ++m) {
    const int c = codes[static_cast<std::size_t>(m)];
    t[m] = IsVariable(c, N) ? column(c) : 0.0;
    if (factor != 1.0) t[m] *= factor;
  }
  return (t[0] - t[1]) - t[2] + t[3];
}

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

bool EVTINT(double T, const DifferenceHistory& H, int n, int q, const EventCodes& codes, double& offset,
            double previous, double current, bool rate, double& slope, int& direction, bool debug) {
  direction = 1;
  const double step = H.hstep(n);
  const double shift = IsRegister(codes[2]) ? VV(codes[2] - B()) : 0.0;
  double fa = DIFF4(codes, Const(Column(H, H.c)), 1.0) - shift;
  double fb = DIFF4(codes, Const(Column(H, n)), 1.0) - shift;
  const double f0 = fa;
  const int out = RUNCOM.OutputUnit();
  if (!rate) {
    // A function exactly 0 at the step's start gives no better offset than the whole step.
    offset = step;
    if (fa == 0.0) return true;
    if (debug && out > 0) DWRITE(out, 1, "T1,T0,T2,V1,V0,V2");
    if (fb == 0.0) return true;
    double ta = 0.0, tb = step;
    for (int i = 0; i < kRegressionSteps; ++i) {
      const double theta = tb - (ta - tb) * fb / (fa - fb);
      double fc = 0.0;
      if (!PolynomialValue(H, q, codes, f0, theta, fc)) return false;
      if (fa > fb) direction = -1;
      if ((fc > 0.0 && fa > 0.0) || (fc <= 0.0 && fa <= 0.0)) {
        ta = theta;
        fa = fc;
      } else {
        tb = theta;
        fb = fc;
      }
      offset = theta;
      if (debug) DebugLine(T + ta, T + theta, T + tb, fa, fc, fb, offset, 0.0);
    }
    return true;
  }
  if (debug && out > 0) DWRITE(out, 1, "T1,T0,T2,D1,D0,D2");
  const double d0 = previous, d1 = current;
  const int nq = std::min(q, 3);
  slope = 0.0;
  if (nq < 2) {
    offset = 0.2 * step;
  } else if (nq == 2 || d1 == d0) {
    offset = d1 != d0 ? -d0 * step / (d1 - d0) : 0.5 * step;
    slope = (d1 - d0) / step;
  } else {
    offset = CubicRateRoot(fa, fb, step, d0, d1, slope);
  }
  if (nq >= 2) {
    double value = 0.0;
    if (!PolynomialValue(H, q, codes, f0, offset, value)) return false;
    if (debug) DebugLine(T, T + offset, T + step, d0, 0.0, d1, value, offset);
  }
  if (d0 > d1) direction = -1;
  return true;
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

bool EVENT(double T, DifferenceHistory& H, int n, int q, int stepCount, double& h, View1<double> xdot,
           EventSearch& s, EventOutcome& outcome, std::span<char> label, std::span<double> interval, int& lockState,
           int& recordedStep) {
  outcome = EventOutcome{};
  if (s.crossings == 0 || stepCount < 2 || !HasEvents()) return true;
  const EventList list = Events();
  const bool debug = (OPTCOM.debugT != 0 && RUNCOM.IMODE == kTransientKind) ||
                     (OPTCOM.debugP != 0 && RUNCOM.IMODE == kPeriodicKind);
  const View1<double> column = Column(H, n);
  bool found = false;
  if (s.state == 0) s.savedStep = h;
  if (stepCount == 2) s.state = 2;  // the values are only recorded

  // Every crossing event at the new point; in normal stepping the earliest crossing is located.
  double best = h;
  for (int r = 1, j = 0; r <= s.records; ++r) {
    const EventRecord record = list.Record(r);
    if (IsBreakpoint(record)) continue;
    ++j;
    const int filter = record.Jump() / 100;
    const bool rate = IsRate(record);
    const EventFunction e = EVLFUN(record, Const(column), Const(xdot));
    const double value = rate ? RateComparison(e) : e.f;
    if (s.state == 0 && s.previous(j) != 0.0) {
      const int s0 = Sign(s.previous(j)), s1 = Sign(value);
      const bool admitted = filter == 1 ? s0 > s1 : filter == 2 ? s0 < s1 : true;
      if (s0 != s1 && admitted) {
        double tc = h, slope = 0.0;
        int direction = 1;
        if (!EVTINT(T, H, n, q, e.codes, tc, s.previous(j), value, rate, slope, direction, debug)) return false;
        // A later record wins a tie.
        if (tc <= best) {
          best = tc;
          s.event = rate ? -j : j;
          s.record = s0 > s1 ? -r : r;
          s.detection = value;
          s.slope = slope;
          found = true;
        }
      }
    }
    s.current(j) = value;
  }

  const int m = std::abs(s.event);
  double start = 0.0;
  if (stepCount > 2) {
    if (s.state == 0) {
      if (found) {
        h = best;
        s.state = 1;
        outcome.redo = true;
        return true;
      }
    } else {
      const EventRecord record = list.Record(std::abs(s.record));
      const bool rate = s.event < 0;
      EventFunction e = EVLFUN(record, Const(column), Const(xdot));
      bool accept = s.state == 2;
      if (s.state == 1) {
        s.state = 2;
        if (!rate) {
          if (e.r != 0.0) h -= e.f / e.r;
          s.residual = e.f;
        } else if (q == 1) {
          accept = true;
        } else {
          const double slope = q == 2 ? (s.current(m) - s.previous(m)) / h : s.slope;
          if (slope != 0.0) h -= s.current(m) / slope;
          s.residual = s.current(m);
        }
        if (!accept) {
          // A correction that leaves the step abandons the search; the crossing is found again.
          if (h <= 0.0 || h > s.savedStep) {
            h = 0.2 * s.savedStep;
            s.state = 0;
          }
          outcome.redo = true;
          return true;
        }
      }
      // Acceptance: the state onto the event surface.
      int direction = s.record;
      double value = e.f;
      if (!rate) {
        EVSNAP(e.codes, e.values, column, direction);
      } else {
        value = RateComparison(e);
        EVSNAP(e.codes, e.rates, xdot, direction);
      }
      outcome.direction = direction;
      if (lockState > kFreeSteps) {
        lockState = kStepLockRequested;
        recordedStep = 1;
      }
      if (std::fabs(value) > std::fabs(s.residual) && q != 1) {
        h = 0.2 * s.savedStep;
        s.state = 0;
        outcome.redo = true;
        return true;
      }
    }
    start = m > 0 ? s.previous(m) : 0.0;
  }
  for (int j = 1; j <= s.crossings; ++j) s.previous(j) = s.current(j);
  if (s.state != 2 || stepCount <= 2 || m == 0) return true;

  // The accepted event, disarmed until its function has been recorded again.
  s.previous(m) = 0.0;
  const EventRecord record = list.Record(std::abs(s.record));
  outcome.kind = record.Jump() % 100 != 0 ? 2 : 1;
  const int w2 = record.Hint();
  outcome.restartStep = w2 > 0 && IsRegister(w2) ? VV(w2 - B()) : 0.0;
  const double right = RightValue(record);
  const double low = start + right, high = s.detection + right;
  WriteLabel(record, std::abs(s.record), s.event < 0, s.record > 0, low, high, label);
  if (interval.size() >= 2) {
    interval[0] = low;
    interval[1] = high;
  }
  // The crossing's time is the end of the step that ends on it.
  const int unit = RUNCOM.eventUnits(RUNCOM.IMODE);
  if (unit >= kFirstFileUnit) AppendEventInformation(unit, label, T + h, right, low, high);
  s.event = s.record = 0;
  return true;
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
