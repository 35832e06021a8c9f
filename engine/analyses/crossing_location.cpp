// Where a crossing lies inside a step: the sign test of a record over the step, the first offset
// from the integration's polynomial (EVTINT), the search on the values solved at the redone ends,
// and the look at the other records that crossed in the step that ends on a crossing.
#include "engine/analyses/crossing_location.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/analyses/step_control.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr int kDerivativeCodes = 800;  // codes 801 on name the derivative of variable c - 800
constexpr int kRegressionSteps = 10;   // regula falsi iterations of EVTINT's crossing offset
// Values closer than this many rounding units of their size no longer show a parabola's curvature.
constexpr double kRoundingUnits = 16.0;
// A step shorter than this many rounding units of TIME is no step the corrector can be trusted on.
constexpr double kResolvedSteps = 1024.0;
// The time loop's step is the difference of two times, the end asked for rounded at TIME's scale:
// ends closer than this part of the shortest end are the same.
constexpr double kSameEndPart = 1.0 / 256.0;
// A turn of the solved values this part of a step after its end may still lie inside it.
constexpr double kTurnAhead = 0.5;

int B() { return RUNCOM.CodeBoundary; }
bool IsRegister(int c) { return c >= B(); }
bool IsVariable(int c, int N) { return c >= 1 && c <= std::min(N, kDerivativeCodes); }
int Sign(double v) { return v >= 0.0 ? 1 : -1; }

View1<double> Column(const DifferenceHistory& H, int j) { return View1<double>(&H.X(1, j), H.N); }
View1<const double> Const(View1<double> v) { return View1<const double>(v.Data(), v.Size()); }

// The right side's value a rate record compares with (a register other than TIME; a variable on the
// right side is part of DIFF4).
double RateConstant(const EventCodes& codes) {
  const int w15 = codes[2];
  return IsRegister(w15) && w15 != B() + kTimeRegister ? VV(w15 - B()) : 0.0;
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

// The points of a rate record before the step: the step's start T (offset 0) and the point before
// it, which the first difference of the history gives exactly.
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

// The crossing of a rate record: the root of the rate of a cubic through both ends with both
// slopes. fa and fb are the left side less the right side's value times the offset, so that d0 and
// d1 are their slopes.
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
  // The derivative of d0 + 2 A t + 3 B t^2.
  slope = 2.0 * A + 6.0 * Bc * t;
  return t;
}

}  // namespace

double ShortestEnd(double T, double tol) {
  return std::max(tol, kResolvedSteps * std::numeric_limits<double>::epsilon() * std::fabs(T));
}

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

bool Crosses(const EventRecord& record, double previous, double current) {
  const int filter = record.Jump() / 100;
  const int s0 = Sign(previous), s1 = Sign(current);
  if (s0 == s1) return false;
  return filter == 1 ? s0 > s1 : filter == 2 ? s0 < s1 : true;
}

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

double RateValue(const EventCodes& codes, View1<const double> column, double offset) {
  return DIFF4(codes, column, 1.0) - RateConstant(codes) * offset;
}

double OrderOneRate(const DifferenceHistory& H, int n, const EventCodes& codes) {
  const PointsBefore p = RatePointsBefore(H, codes);
  const double step = H.hstep(n);
  const double gEnd = RateValue(codes, Const(Column(H, n)), step);
  return ParabolaSlope(p.before, p.gBefore, 0.0, p.gStart, step, gEnd, step);
}

bool ExtremumNear(const DifferenceHistory& H, int n, const EventCodes& codes, double previous, double tol,
                  double& first) {
  const PointsBefore p = RatePointsBefore(H, codes);
  const double step = H.hstep(n);
  const double gEnd = RateValue(codes, Const(Column(H, n)), step);
  double vertex = 0.0;
  if (!ParabolaVertex(p.before, p.gBefore, 0.0, p.gStart, step, gEnd, vertex)) return false;
  // Still rising (or falling) at the start, as before it: the turn ahead is the extremum looked for.
  const double slope = ParabolaSlope(p.before, p.gBefore, 0.0, p.gStart, step, gEnd, 0.0);
  if (Sign(slope) != Sign(previous) || !(vertex > 0.0) || vertex > (1.0 + kTurnAhead) * step) return false;
  first = std::min(vertex, step - std::min(tol, 0.5 * step));
  return true;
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
    // The rates compared are the left side's less the right side's value: so are the cubic's ends.
    offset = CubicRateRoot(fa, fb - RateConstant(codes) * step, step, d0, d1, slope);
  }
  if (nq >= 2) {
    double value = 0.0;
    if (!PolynomialValue(H, q, codes, f0, offset, value)) return false;
    if (debug) DebugLine(T, T + offset, T + step, d0, 0.0, d1, value, offset);
  }
  if (d0 > d1) direction = -1;
  return true;
}

bool OfStates(const EventCodes& codes, int N) {
  for (const int c : codes)
    if (IsVariable(c, N) && IsStateColumn(c) == 0) return false;
  return true;
}

SearchKind KindOfSearch(const EventCodes& codes, bool rate, int N) {
  if (!rate) return SearchKind::kLevel;
  return OfStates(codes, N) ? SearchKind::kStateRate : SearchKind::kExtremum;
}

void CrossingSearch::Begin(const DifferenceHistory& H, int n, const EventCodes& codes, SearchKind kind,
                           double previous, double current, double step, double tol, double shortest) {
  *this = CrossingSearch{};
  kind_ = kind;
  step_ = step;
  tol_ = tol;
  shortest_ = shortest;
  move_ = step;
  if (kind != SearchKind::kExtremum) {
    high_ = step;
    fLow_ = previous;
    fHigh_ = current;
    return;
  }
  const PointsBefore p = RatePointsBefore(H, codes);
  sense_ = previous > 0.0 ? 1.0 : -1.0;
  at_[0] = p.before;
  value_[0] = p.gBefore;
  at_[1] = 0.0;
  value_[1] = p.gStart;
  at_[2] = step;
  value_[2] = RateValue(codes, Const(Column(H, n)), step);
  points_ = 3;
}

bool CrossingSearch::SameEnd(double a, double b) const { return std::fabs(a - b) <= kSameEndPart * shortest_; }

SearchVerdict CrossingSearch::Judge(double h, double value, double rate, double& next) {
  next = h;
  // The end the last estimate asked for.
  if (last_) return beyond_ ? SearchVerdict::kBeyondEnd : SearchVerdict::kOnCrossing;
  bool beyond = false;
  const bool there =
      kind_ == SearchKind::kExtremum ? ExtremumEnd(h, value, next, beyond) : BracketEnd(h, value, rate, next);
  if (beyond) {
    // The step ends on its whole length again, with no crossing in it.
    if (h == step_) return SearchVerdict::kBeyondEnd;
    next = step_;
    last_ = beyond_ = true;
    return SearchVerdict::kRedo;
  }
  // A crossing nearer the start than the shortest end lies on that end.
  next = std::max(next, shortest_);
  if (SameEnd(next, h) || ++tries_ >= kLocationTries) return SearchVerdict::kOnCrossing;
  // An end that meets the tolerance still leaves the estimate closer: the last step ends on it.
  last_ = there;
  return SearchVerdict::kRedo;
}

// The bracket after the value f solved at the end h, and the next end: a Newton correction with
// the rate solved there while it stays inside the bracket and halves the last move, else regula
// falsi (the end kept twice has its value halved, so both ends close in).
bool CrossingSearch::BracketEnd(double h, double f, double rate, double& next) {
  if (f == 0.0) return true;
  if (Sign(f) == Sign(fLow_)) {
    low_ = h;
    fLow_ = f;
    if (side_ < 0) fHigh_ *= 0.5;
    side_ = -1;
  } else {
    high_ = h;
    fHigh_ = f;
    if (side_ > 0) fLow_ *= 0.5;
    side_ = 1;
  }
  const double newton = rate != 0.0 ? h - f / rate : -1.0;
  if (newton > low_ && newton < high_ && std::fabs(newton - h) <= 0.5 * move_) {
    next = newton;
  } else {
    next = high_ - fHigh_ * (high_ - low_) / (fHigh_ - fLow_);
    if (!(next > low_ && next < high_)) next = 0.5 * (low_ + high_);
  }
  move_ = std::fabs(next - h);
  return high_ - low_ <= tol_ || std::fabs(next - h) <= tol_;
}

// The best point is the step's end. With a point within tol before it the extremum lies there, when
// the rounding of the values no longer tells the two apart, or beyond the end. Otherwise the parabola
// through the end and the two points before it puts the extremum clearly before the end, where the
// search goes on, or near or beyond the end: a point tol before the end tells which.
bool CrossingSearch::EndIsBest(std::size_t b, int l, double h, double& next, bool& beyond) {
  const double tb = at_[b];
  if (l < 0) {
    beyond = true;
    return false;
  }
  const auto L = static_cast<std::size_t>(l);
  const double near = std::max(tol_, kRoundingUnits * std::numeric_limits<double>::epsilon() * tb);
  if (tb - at_[L] <= near + kSameEndPart * shortest_ || SameEnd(at_[L], probe_)) {
    const double noise = kRoundingUnits * std::numeric_limits<double>::epsilon() *
                         std::max(std::fabs(value_[L]), std::fabs(value_[b]));
    if (sense_ * (value_[b] - value_[L]) <= noise) {
      next = tb;
      return true;
    }
    beyond = true;
    return false;
  }
  int l2 = -1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(points_); ++i)
    if (at_[i] < at_[L] && (l2 < 0 || at_[i] > at_[static_cast<std::size_t>(l2)])) l2 = static_cast<int>(i);
  double vertex = 0.0;
  const auto L2 = static_cast<std::size_t>(l2);
  if (l2 >= 0 && ParabolaVertex(at_[L2], value_[L2], at_[L], value_[L], tb, value_[b], vertex) && vertex > at_[L] &&
      vertex < tb - near) {
    next = vertex;
    return std::fabs(next - h) <= tol_;
  }
  next = probe_ = tb - near;
  return false;
}

// The points after the value g solved at the end h, and the next end: the extremum of the parabola
// through the best point and its neighbours, kept inside them and after the start.
bool CrossingSearch::ExtremumEnd(double h, double g, double& next, bool& beyond) {
  if (points_ < static_cast<int>(at_.size())) {
    at_[static_cast<std::size_t>(points_)] = h;
    value_[static_cast<std::size_t>(points_)] = g;
    ++points_;
  }
  const auto P = static_cast<std::size_t>(points_);
  std::size_t b = 0;
  for (std::size_t i = 1; i < P; ++i)
    if (sense_ * value_[i] > sense_ * value_[b]) b = i;
  const double tb = at_[b];
  int l = -1, r = -1;
  for (std::size_t i = 0; i < P; ++i) {
    if (at_[i] < tb && (l < 0 || at_[i] > at_[static_cast<std::size_t>(l)])) l = static_cast<int>(i);
    if (at_[i] > tb && (r < 0 || at_[i] < at_[static_cast<std::size_t>(r)])) r = static_cast<int>(i);
  }
  if (r < 0) return EndIsBest(b, l, h, next, beyond);
  const auto L = static_cast<std::size_t>(l), R = static_cast<std::size_t>(r);
  const double tr = at_[R];
  const double lower = l < 0 ? 0.0 : std::max(at_[L], 0.0);
  // Neighbours that the rounding of the values no longer tells from the best point: the extremum
  // is as close to it as the values show.
  if (l >= 0) {
    const double noise = kRoundingUnits * std::numeric_limits<double>::epsilon() *
                         std::max({std::fabs(value_[L]), std::fabs(value_[b]), std::fabs(value_[R])});
    if (sense_ * (value_[b] - value_[L]) <= noise && sense_ * (value_[b] - value_[R]) <= noise) {
      next = tb;
      return true;
    }
  }
  double vertex = 0.0;
  const bool curved = l >= 0 && ParabolaVertex(at_[L], value_[L], tb, value_[b], tr, value_[R], vertex);
  if (curved && vertex > lower && vertex < tr)
    next = vertex;
  else
    next = tb > lower ? 0.5 * (lower + tb) : lower + 0.1 * (tr - lower);
  return tr - lower <= tol_ || std::fabs(next - h) <= tol_;
}

bool OtherCrossings(const EventStep& step, const EventList& list, double& h, double tol, EventSearch& s,
                    std::vector<int>& coinciding, bool& redo) {
  const int m = std::abs(s.event);
  int earliest = 0, earliestRecord = 0;
  double at = h;
  for (int r = 1, j = 0; r <= s.records; ++r) {
    const EventRecord record = list.Record(r);
    if (IsBreakpoint(record)) continue;
    ++j;
    if (j == m || j == s.deferred || s.previous(j) == 0.0) continue;
    if (!Crosses(record, s.previous(j), s.current(j))) {
      // A function that reaches its surface within tol after the step's end crosses at this point:
      // its crossing is reported here rather than located on a step of next to no length, whose
      // rates would be noise.
      const int filter = record.Jump() / 100;
      const bool admitted = filter == 1 ? s.previous(j) >= 0.0 : filter == 2 ? s.previous(j) < 0.0 : true;
      const double fall = std::fabs(s.previous(j)) - std::fabs(s.current(j));
      if (admitted && Sign(s.previous(j)) == Sign(s.current(j)) && fall > 0.0 &&
          std::fabs(s.current(j)) * h <= fall * tol)
        coinciding.push_back(j);
      continue;
    }
    double tc = h, slope = 0.0;
    int direction = 1;
    if (!EVTINT(step.T, step.H, step.n, step.q, CodesOf(record), tc, s.previous(j), s.current(j), IsRate(record),
                slope, direction, step.debug))
      return false;
    coinciding.push_back(j);
    if (tc < at) {
      at = tc;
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
  const double shortest = ShortestEnd(step.T, tol);
  s.search.Begin(step.H, step.n, CodesOf(record), KindOfSearch(CodesOf(record), rate, step.H.N), s.previous(j),
                 s.current(j), h, tol, shortest);
  s.state = EventState::kLocating;
  h = std::max(at, shortest);
  coinciding.clear();
  redo = true;
  return true;
}

}  // namespace tirmex
