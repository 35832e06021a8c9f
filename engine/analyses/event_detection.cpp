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

// A rate record compares the rate of the left side with the right side: its zero is an extremum
// of the left side less the right side's value times the time, which the solved values show.
double RateConstant(const EventCodes& codes) {
  const int w15 = codes[2];
  return IsRegister(w15) && w15 != B() + kTimeRegister ? VV(w15 - B()) : 0.0;
}
double RateValue(const EventCodes& codes, View1<const double> column, double offset) {
  return DIFF4(codes, column, 1.0) - RateConstant(codes) * offset;
}

// The points of a rate record before the step at order 1: the step's start T (offset 0) and the
// point before it, which the first difference of the history gives exactly.
struct PointsBefore {
  double before = 0.0, gBefore = 0.0, gStart = 0.0;
};
PointsBefore RatePointsBefore(const DifferenceHistory& H, const EventCodes& codes) {
  PointsBefore p;
  p.before = -H.hstep(H.c);
  p.gStart = RateValue(codes, Const(Column(H, H.c)), 0.0);
  p.gBefore = p.gStart - DIFF4(codes, Const(Column(H, H.Back(H.c, 1))), 1.0) - RateConstant(codes) * p.before;
  return p;
}

// The parabola through three points: its slope at t, and the place of its extremum (false when the
// points lie on a line).
double ParabolaSlope(double t0, double g0, double t1, double g1, double t2, double g2, double t) {
  const double f01 = (g1 - g0) / (t1 - t0), f12 = (g2 - g1) / (t2 - t1);
  return f01 + (f12 - f01) / (t2 - t0) * ((t - t0) + (t - t1));
}
bool ParabolaVertex(double t0, double g0, double t1, double g1, double t2, double g2, double& vertex) {
  const double f01 = (g1 - g0) / (t1 - t0), f12 = (g2 - g1) / (t2 - t1);
  const double curvature = (f12 - f01) / (t2 - t0);
  if (!(curvature != 0.0) || !std::isfinite(curvature)) return false;
  vertex = 0.5 * (t0 + t1) - 0.5 * f01 / curvature;
  return std::isfinite(vertex);
}

// What a rate record compares at order 1: the mean rate of the step lags the rate at its end by
// half a step, so the rate is taken from the parabola through the step's end and the two points
// before it.
double OrderOneRate(const DifferenceHistory& H, int n, const EventCodes& codes) {
  const PointsBefore p = RatePointsBefore(H, codes);
  const double step = H.hstep(n);
  const double gEnd = RateValue(codes, Const(Column(H, n)), step);
  return ParabolaSlope(p.before, p.gBefore, 0.0, p.gStart, step, gEnd, step);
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

// The search at order 1 of the crossing just detected in the step of length `step`: a level's
// bracket from the values at both ends, a rate's points from the two before the step and its end.
void StartValueSearch(ValueSearch& v, const DifferenceHistory& H, int n, const EventCodes& codes, bool rate,
                      double previous, double current, double step) {
  v = ValueSearch{};
  v.active = true;
  if (!rate) {
    v.high = step;
    v.fLow = previous;
    v.fHigh = current;
    return;
  }
  const PointsBefore p = RatePointsBefore(H, codes);
  v.sense = previous > 0.0 ? 1.0 : -1.0;
  v.at = {};
  v.value = {};
  v.at[0] = p.before;
  v.value[0] = p.gBefore;
  v.at[1] = 0.0;
  v.value[1] = p.gStart;
  v.at[2] = step;
  v.value[2] = RateValue(codes, Const(Column(H, n)), step);
  v.points = 3;
}

// A level's bracket after the value f solved at the end h, and the next end by regula falsi (the
// end kept twice has its value halved, so both ends close in). True when the end h lies on the
// crossing within tol.
bool NextLevelEnd(ValueSearch& v, double h, double f, double tol, double& next) {
  if (f == 0.0) return true;
  if (Sign(f) == Sign(v.fLow)) {
    v.low = h;
    v.fLow = f;
    if (v.side < 0) v.fHigh *= 0.5;
    v.side = -1;
  } else {
    v.high = h;
    v.fHigh = f;
    if (v.side > 0) v.fLow *= 0.5;
    v.side = 1;
  }
  next = v.high - v.fHigh * (v.high - v.low) / (v.fHigh - v.fLow);
  if (!(next > v.low && next < v.high)) next = 0.5 * (v.low + v.high);
  return v.high - v.low <= tol || std::fabs(next - h) <= tol;
}

// A rate's points after the value g solved at the end h, and the next end: the extremum of the
// parabola through the best point and its neighbours, kept inside them and after the start. True
// when the end h lies on the extremum within tol.
bool NextRateEnd(ValueSearch& v, double h, double g, double tol, double& next) {
  if (v.points < static_cast<int>(v.at.size())) {
    v.at[static_cast<std::size_t>(v.points)] = h;
    v.value[static_cast<std::size_t>(v.points)] = g;
    ++v.points;
  }
  const auto P = static_cast<std::size_t>(v.points);
  std::size_t b = 0;
  for (std::size_t i = 1; i < P; ++i)
    if (v.sense * v.value[i] > v.sense * v.value[b]) b = i;
  const double tb = v.at[b];
  int l = -1, r = -1;
  for (std::size_t i = 0; i < P; ++i) {
    if (v.at[i] < tb && (l < 0 || v.at[i] > v.at[static_cast<std::size_t>(l)])) l = static_cast<int>(i);
    if (v.at[i] > tb && (r < 0 || v.at[i] < v.at[static_cast<std::size_t>(r)])) r = static_cast<int>(i);
  }
  if (r < 0) {
    // The best point is the last: the extremum lies at it.
    next = tb;
    return std::fabs(tb - h) <= tol;
  }
  const double tr = v.at[static_cast<std::size_t>(r)];
  const double lower = l < 0 ? 0.0 : std::max(v.at[static_cast<std::size_t>(l)], 0.0);
  double vertex = 0.0;
  const bool curved = l >= 0 && ParabolaVertex(v.at[static_cast<std::size_t>(l)], v.value[static_cast<std::size_t>(l)],
                                               tb, v.value[b], tr, v.value[static_cast<std::size_t>(r)], vertex);
  if (curved && vertex > lower && vertex < tr) next = vertex;
  else next = tb > lower ? 0.5 * (lower + tb) : lower + 0.1 * (tr - lower);
  return tr - lower <= tol || std::fabs(next - h) <= tol;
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

// The other records that crossed in the step from T to T + h that ends on the crossing being
// accepted. The earliest of them, when it lies clearly before h, is located instead (h cut back to
// it, the step redone); else all of them are listed in `coinciding`, to be reported at this point.
bool OtherCrossings(double T, const DifferenceHistory& H, int n, int q, double& h, double tol, bool debug,
                    const EventList& list, EventSearch& s, std::vector<int>& coinciding, EventOutcome& outcome) {
  const int m = std::abs(s.event);
  int earliest = 0, earliestRecord = 0;
  double at = h, slopeAt = 0.0;
  for (int r = 1, j = 0; r <= s.records; ++r) {
    const EventRecord record = list.Record(r);
    if (IsBreakpoint(record)) continue;
    ++j;
    if (j == m || s.previous(j) == 0.0) continue;
    const int filter = record.Jump() / 100;
    const int s0 = Sign(s.previous(j)), s1 = Sign(s.current(j));
    const bool admitted = filter == 1 ? s0 > 0 : filter == 2 ? s0 < 0 : true;
    if (!admitted) continue;
    if (s0 == s1) {
      // A function that reaches its surface within tol after the step's end crosses at this point:
      // its crossing is reported here rather than located on a step of next to no length, whose
      // rates would be noise.
      const double fall = std::fabs(s.previous(j)) - std::fabs(s.current(j));
      if (fall > 0.0 && std::fabs(s.current(j)) * h <= fall * tol) coinciding.push_back(j);
      continue;
    }
    double tc = h, slope = 0.0;
    int direction = 1;
    if (!EVTINT(T, H, n, q, CodesOf(record), tc, s.previous(j), s.current(j), IsRate(record), slope, direction, debug))
      return false;
    coinciding.push_back(j);
    if (tc < at) {
      at = tc;
      slopeAt = slope;
      earliest = j;
      earliestRecord = r;
    }
  }
  if (earliest == 0 || !(at < h - tol) || !(at > 0.0) || s.switches >= kSearchSwitches) return true;
  ++s.switches;
  const EventRecord record = list.Record(earliestRecord);
  const bool rate = IsRate(record);
  const int j = earliest;
  s.event = rate ? -j : j;
  s.record = s.previous(j) > s.current(j) ? -earliestRecord : earliestRecord;
  s.detection = s.current(j);
  s.slope = slopeAt;
  s.values = ValueSearch{};
  if (q == 1) StartValueSearch(s.values, H, n, CodesOf(record), rate, s.previous(j), s.current(j), h);
  s.state = 1;
  h = at;
  coinciding.clear();
  outcome.redo = true;
  return true;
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
    // At order 1 the extremum of the parabola through the step's end and the two points before it.
    const PointsBefore p = RatePointsBefore(H, codes);
    const double gEnd = RateValue(codes, Const(Column(H, n)), step);
    double vertex = 0.0;
    offset = 0.5 * step;
    // An extremum just before the start (the mean rates lag) is approached from the start.
    if (ParabolaVertex(p.before, p.gBefore, 0.0, p.gStart, step, gEnd, vertex))
      offset = vertex <= 0.0 ? 0.1 * step : std::min(vertex, step);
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
    const double value = !rate ? e.f : q == 1 ? OrderOneRate(H, n, e.codes) : RateComparison(e);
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
          s.values = ValueSearch{};
          if (q == 1) StartValueSearch(s.values, H, n, e.codes, rate, s.previous(j), value, h);
          found = true;
        }
      }
    }
    s.current(j) = value;
  }

  const int m = std::abs(s.event);
  double start = 0.0;
  std::vector<int> coinciding;  // records that crossed in the accepted step as well
  if (stepCount > 2) {
    if (s.state == 0) {
      if (found) {
        h = best;
        s.state = 1;
        s.switches = 0;
        outcome.redo = true;
        return true;
      }
    } else {
      const EventRecord record = list.Record(std::abs(s.record));
      const bool rate = s.event < 0;
      EventFunction e = EVLFUN(record, Const(column), Const(xdot));
      const double tol = s.TOL * s.savedStep;
      bool accept = s.state == 2;
      if (s.state == 1 && s.values.active) {
        // At order 1 the step is redone until it ends on the crossing.
        double next = h;
        const bool there = s.values.last ||
                           (rate ? NextRateEnd(s.values, h, RateValue(e.codes, Const(column), h), tol, next)
                                 : NextLevelEnd(s.values, h, e.f, tol, next));
        // (After the last step next is h.)
        const bool inside = next > 0.0 && next <= s.savedStep && next != h;
        if (inside && ++s.values.tries < kValueSearchTries) {
          // The estimate that met the tolerance is closer than the end that met it: the last step ends on it.
          s.values.last = there;
          h = next;
          outcome.redo = true;
          return true;
        }
        s.state = 2;
        accept = true;
      } else if (s.state == 1) {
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
      // Another record that crossed in this step as well: one clearly before this crossing is
      // located first; one at the same point is reported with it.
      if (!OtherCrossings(T, H, n, q, h, tol, debug, list, s, coinciding, outcome)) return false;
      if (outcome.redo) return true;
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
      if (std::fabs(value) > std::fabs(s.residual) && q != 1 && !s.values.active) {
        h = 0.2 * s.savedStep;
        s.state = 0;
        outcome.redo = true;
        return true;
      }
    }
    start = m > 0 ? s.previous(m) : 0.0;
  }
  std::vector<double> starts;
  for (int j : coinciding) starts.push_back(s.previous(j));
  for (int j = 1; j <= s.crossings; ++j) s.previous(j) = s.current(j);
  if (s.state != 2 || stepCount <= 2 || m == 0) return true;

  // The accepted event, disarmed until its function has been recorded again.
  s.previous(m) = 0.0;
  const EventRecord record = list.Record(std::abs(s.record));
  outcome.kind = KindOf(record);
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
    if (unit >= kFirstFileUnit) AppendEventInformation(unit, c.label, T + h, otherRight, c.interval[0], c.interval[1]);
    s.previous(j) = 0.0;
  }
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
