// Step-size and order control: the settings of an integration (INTPAR, DCTPAR), the coefficients
// and formulas of the variable-step backward differentiation method (DIFCOF), the error estimate
// and acceptance test, the restart of the first step (RESTH0), the order and step selection, the fit
// of the step to the end of a period (STPFIT) and the period bookkeeping with the step lock of the
// periodic steady state (STEPLK).
#include "engine/analyses/step_control.hpp"

#include "engine/analyses/periodic_steady_state.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

// Entries of an analysis parameter row.
constexpr int kParError = 1, kParPeriod = 3, kParNper = 5, kParHmin = 6, kParHmax = 7, kParMnl = 8, kParMaxit = 9,
              kParMaxord = 10, kParHfirst = 14, kParQ = 15;
constexpr int kNamedParameters = 24;

constexpr double kSmallestSpan = 1e-36;   // a time span of the history below it: the step is too small
constexpr double kLargestRatio = 1e36;    // a predictor weight above it: the same
constexpr double kOverflowProduct = 1e50;  // a history-sum product above it: the integration overflows
constexpr int kLongestPeriod = 50000;      // recorded steps of one period under the step lock

// INT: toward zero, limited to the integers (a value that is no number counts as the largest).
long long Truncated(double value) {
  if (!(value < 9.2e18)) return LLONG_MAX / 2;
  if (value < -9.2e18) return LLONG_MIN / 2;
  return static_cast<long long>(value);
}
int TruncatedInt(double value) {
  const long long t = Truncated(value);
  return static_cast<int>(std::clamp<long long>(t, INT_MIN, INT_MAX));
}

// PAR(j) of the running analysis kind.
double RunningParameter(int j) {
  const int kind = RUNCOM.IMODE;
  if (!IsAnalysisKind(kind)) return 0.0;
  return RUNCOM.PAR(j, kind);
}

// psi_l over the step just taken (hstep of the current slot) and the stored steps before it.
double Span(const DifferenceHistory& history, int l) {
  double psi = 0.0;
  int j = history.c;
  for (int q = 1; q <= l; ++q) {
    psi += history.hstep(j);
    j = history.prev(j);
  }
  return psi;
}

// The interval of a transient or periodic integration: the kind's analysis range, which the display
// set-up fills from all output intervals together (the smallest start, the largest stop), so that
// every interval lies inside the integration whatever the order of the TIME statements. Without
// that set-up, the same span is taken from the interval table.
void IntegrationInterval(int kind, double& T0, double& TEND) {
  // The periodic steady state integrates whole cycles of periods from its section's start.
  if (kind == kPeriodicKind && PeriodicInterval(T0, TEND)) return;
  T0 = AnalysisInterval(kind).Start();
  TEND = AnalysisInterval(kind).Stop();
  if (TEND != T0) return;
  bool found = false;
  for (int i = 1; i <= RUNCOM.NINTVL && i <= kIntervals; ++i) {
    const OutputInterval interval(i);
    if (interval.Kind() != kind) continue;
    T0 = found ? std::min(T0, interval.Start()) : interval.Start();
    TEND = found ? std::max(TEND, interval.Stop()) : interval.Stop();
    found = true;
  }
}

// C_m of the selection: the error constant of order m over the step just taken and the stored steps.
double ErrorConstant(const DifferenceHistory& history, int m) {
  double sum = 0.0;
  for (int l = 1; l <= m; ++l) sum += 1.0 / Span(history, l);
  return (1.0 / Span(history, m + 1)) / sum;
}

// RATIO(m) of an estimate: the growth it allows at order m, at most the limit of the order.
double SelectionRatio(const DifferenceHistory& history, int m, double TOL, double EST) {
  const double limit = kStepGrowthLimit[m - 1];
  if (!(EST > 0.0)) return limit;
  return std::min(std::pow(TOL / EST / ErrorConstant(history, m), 1.0 / (m + 1)), limit);
}

// The weighted norm of the N differences a - b (a alone when b is absent) over the state variables
// (states) or over the others, w the weights. With floating parts (held_levels.hpp), each set's states
// are split into the shift of the set that fits their differences best in that norm (the sum over
// them of d / w^2 over the sum of 1 / w^2), its level, and the differences inside the set, which stay
// with the states. The level of a set that is split off joins the others; that of a set that is not
// stays with the states; *share receives the norm of those levels alone and the norm without them
// (the two parts are orthogonal in it).
double WeightedNorm(int N, const double* a, const double* b, const double* w, StateColumnTest isState, bool states,
                    const FloatingParts* parts, LevelShare* share = nullptr) {
  auto difference = [&](int i) { return b != nullptr ? a[i - 1] - b[i - 1] : a[i - 1]; };
  const bool sets = parts != nullptr && parts->count > 0 && parts->part.size() > static_cast<std::size_t>(N) &&
                    parts->split.size() > static_cast<std::size_t>(parts->count);
  if (!sets) {
    // Most networks, several times a step: no floating set, so no level shares in the norm.
    double norm = 0.0;
    for (int i = 1; i <= N; ++i) {
      if ((isState(i) != 0) != states) continue;
      const double e = difference(i) / w[i - 1];
      norm += e * e;
    }
    if (share != nullptr) *share = {0.0, std::sqrt(norm)};
    return std::sqrt(norm);
  }
  const std::size_t count = static_cast<std::size_t>(parts->count);
  const int* part = parts->part.data();
  auto setOf = [&](int i, bool state) { return state ? part[i] : 0; };
  // Per set its shift, from the sum of d / w^2 over its states (the first count + 1 elements) and that
  // of 1 / w^2 (the others). A network has few sets: their sums need no allocation.
  constexpr std::size_t kFewSets = 8;
  std::array<double, 2 * (kFewSets + 1)> few{};
  std::vector<double> many;
  if (count > kFewSets) many.assign(2 * (count + 1), 0.0);
  double* shift = count > kFewSets ? many.data() : few.data();
  for (int i = 1; i <= N; ++i) {
    if (part[i] == 0 || isState(i) == 0) continue;
    const std::size_t g = static_cast<std::size_t>(part[i]);
    const double inverse = 1.0 / (w[i - 1] * w[i - 1]);
    shift[g] += difference(i) * inverse;
    shift[count + 1 + g] += inverse;
  }
  for (std::size_t g = 1; g <= count; ++g) {
    const double weight = shift[count + 1 + g];
    shift[g] = weight > 0.0 ? shift[g] / weight : 0.0;
  }
  // A level is weighed at least by what the solve resolves of it.
  const bool floors = parts->levelFloor.size() > count;
  auto levelWeight = [&](int i, std::size_t g) {
    return floors ? std::max(w[i - 1], parts->levelFloor[g]) : w[i - 1];
  };
  double norm = 0.0, level = 0.0, without = 0.0;
  for (int i = 1; i <= N; ++i) {
    const bool state = isState(i) != 0;
    const int g = setOf(i, state);
    const std::size_t k = static_cast<std::size_t>(g);
    const bool split = g != 0 && parts->split[k] != 0;
    double e = 0.0;
    if (split) {
      e = states ? (difference(i) - shift[k]) / w[i - 1] : shift[k] / levelWeight(i, k);
    } else if (state == states) {
      if (g != 0) {
        const double eLevel = shift[k] / levelWeight(i, k), inner = (difference(i) - shift[k]) / w[i - 1];
        level += eLevel * eLevel;
        without += inner * inner;
        norm += (inner + eLevel) * (inner + eLevel);
        continue;
      }
      e = difference(i) / w[i - 1];
    } else {
      continue;
    }
    norm += e * e;
    without += e * e;
  }
  if (share != nullptr) {
    share->levels = std::sqrt(level);
    share->without = std::sqrt(without);
  }
  return std::sqrt(norm);
}

// EST(m) and RATIO(m), m = 1 .. KMAX, over the state variables (states) or over the others, with the
// differences of the new point in the current slot.
void OrderEstimates(const DifferenceHistory& history, View1<const double> weights, StateColumnTest isState, bool states,
                    int KMAX, double TOL, Table1<double, kMaxIntegrationOrder + 1>& EST,
                    Table1<double, kMaxIntegrationOrder + 1>& RATIO, const FloatingParts* parts) {
  for (int m = 1; m <= KMAX; ++m) {
    const double* phi = history.Column(history.Back(history.c, m + 1));
    EST(m) = phi != nullptr && weights.Size() >= history.N
                 ? WeightedNorm(history.N, phi, nullptr, weights.Data(), isState, states, parts)
                 : 0.0;
    RATIO(m) = SelectionRatio(history, m, TOL, EST(m));
  }
}

// The order with the largest ratio (the first of equal ones), then the lowest order whose estimate is
// no larger: it does as well.
int BestOrder(const Table1<double, kMaxIntegrationOrder + 1>& EST, const Table1<double, kMaxIntegrationOrder + 1>& RATIO,
              int KMAX) {
  int KBEST = 1;
  for (int m = 1; m <= KMAX; ++m)
    if (RATIO(m) > RATIO(KBEST)) KBEST = m;
  for (int j = 1; j < KBEST; ++j)
    if (EST(j) <= EST(KBEST)) return j;
  return KBEST;
}

}  // namespace

int NearestInteger(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(std::lround(value));
}

void INTPAR(StepControlSettings& s, int kind, const Table1<int, kParameterSlots>& expressionCodes) {
  s = StepControlSettings{};
  if (!IsAnalysisKind(kind)) return;
  // Parameters given by a variable follow it at every step.
  const int B = RUNCOM.CodeBoundary;
  for (int j = 1; j <= kNamedParameters; ++j) {
    const int code = expressionCodes(j);
    if (code >= B) RUNCOM.PAR(j, kind) = VV(code - B);
    else if (code > 0 && code <= kSystemVariableCapacity) RUNCOM.PAR(j, kind) = RUNCOM.XVEC(code);
  }
  s.TOL = RUNCOM.PAR(kParError, kind);
  s.HMIN = RUNCOM.PAR(kParHmin, kind);
  s.newtonLevel = NearestInteger(RUNCOM.PAR(kParMnl, kind));
  s.trustRegionLimit = 10 * s.newtonLevel;
  if (RUNCOM.PAR(kParMaxit, kind) > 0) s.trustRegionLimit = NearestInteger(RUNCOM.PAR(kParMaxit, kind));
  IntegrationInterval(kind, s.T0, s.TEND);
  s.HMAX = 0.1 * (s.TEND - s.T0);
  // HMAX's default, the run's largest value, sets no limit: a span beyond ten times it would be
  // stepped in steps of that value, without end.
  const double hmax = RUNCOM.PAR(kParHmax, kind);
  if (hmax > 0 && hmax < s.HMAX && hmax < RUNCOM.BIG) s.HMAX = hmax;
  s.hs = RUNCOM.PAR(kParHfirst, kind);
  s.firstStepFixed = s.hs != 0.0;
  if (s.hs > s.HMAX && s.HMAX > 0.0) {
    s.hs = s.HMAX;
    s.firstStepFixed = false;
  }
  if (s.hs == 0.0) {
    s.hs = s.HMIN;
    if (s.hs <= 0.0) s.hs = 1e-7 * (s.TEND - s.T0);
  }
}

void DCTPAR(StepControlSettings& s, int& MAXORD) {
  s = StepControlSettings{};
  s.TOL = 100.0 * RUNCOM.PAR(kParError, kDcKind);
  s.newtonLevel = 2;
  s.trustRegionLimit = 50;
  s.T0 = AnalysisInterval(kDcKind).Start();
  const double span = RUNCOM.transiArgument;
  s.TEND = s.T0 + (span != 0.0 ? span : 100.0);
  s.HMAX = 0.1 * (s.TEND - s.T0);
  s.HMIN = 1e-10 * s.HMAX;
  s.hs = 1e4 * s.HMIN;
  s.firstStepFixed = RUNCOM.PAR(kParHfirst, kDcKind) != 0.0;
  MAXORD = NearestInteger(RUNCOM.PAR(kParMaxord, kDcKind));
}

bool DIFCOF(const DifferenceHistory& history, double h, int K, IntegrationCoefficients& co) {
  if (K < 1 || K > kMaxIntegrationOrder) return false;
  co.ALPHA(0) = 1.0;
  int j = history.c;
  double S = 0.0, P = h;
  for (int i = 1; i <= K + 1; ++i) {
    if (!(std::fabs(P) >= kSmallestSpan)) return false;
    co.BETA(i) = P;
    S += history.hstep(j);
    P += history.hstep(j);
    co.ALPHA(i) = co.ALPHA(i - 1) * co.BETA(i) / S;
    if (!(std::fabs(co.ALPHA(i)) <= kLargestRatio)) return false;
    co.BETA(i) = 1.0 / co.BETA(i);
    j = history.prev(j);
  }
  for (int i = K; i >= 2; --i) {
    co.BETA(i - 1) += co.BETA(i);
    co.BETA(i) *= co.ALPHA(i - 1);
  }
  return true;
}

// The passes over N below run column by column; each element still sums its terms in the order
// of m, as the formulas give them.
void PredictSolution(const DifferenceHistory& history, const IntegrationCoefficients& co, int K,
                     View1<double> predictor) {
  const int N = history.N;
  const double* x = history.Column(history.c);
  double* out = predictor.Data();
  if (N <= 0 || x == nullptr || out == nullptr || predictor.Size() < N) return;
  for (int i = 0; i < N; ++i) out[i] = x[i];
  for (int m = 1; m <= K; ++m) {
    const double* phi = history.Column(history.Back(history.c, m));
    if (phi == nullptr) return;
    const double alpha = co.ALPHA(m);
    for (int i = 0; i < N; ++i) out[i] += alpha * phi[i];
  }
}

bool HistorySum(const DifferenceHistory& history, const IntegrationCoefficients& co, int K, View1<double> sum) {
  const int N = history.N;
  double* s = sum.Data();
  if (N <= 0) return true;
  if (s == nullptr || sum.Size() < N) return false;
  for (int i = 0; i < N; ++i) s[i] = 0.0;
  bool finite = true;
  for (int m = 1; m <= K; ++m) {
    const double* phi = history.Column(history.Back(history.c, m - 1));
    if (phi == nullptr) return false;
    const double beta = co.BETA(m);
    for (int i = 0; i < N; ++i) {
      const double product = beta * phi[i];
      finite = finite && std::fabs(product) <= kOverflowProduct;
      s[i] += product;
    }
  }
  return finite;
}

void UpdateDifferences(DifferenceHistory& history, const IntegrationCoefficients& co, int n, int KNEXT) {
  const int N = history.N;
  int d = n, e = history.c;
  for (int m = 1; m <= KNEXT; ++m) {
    const double alpha = co.ALPHA(m - 1);
    const double* from = history.Column(d);
    double* to = history.Column(e);
    if (from == nullptr || to == nullptr) return;
    for (int i = 0; i < N; ++i) to[i] = from[i] - alpha * to[i];
    d = e;
    e = history.prev(e);
  }
}

void RaiseWeights(int N, View1<double> weights, View1<const double> xnew, View1<const double> rounding, double TOL) {
  if (N <= 0 || weights.Size() < N || xnew.Size() < N) return;
  double* w = weights.Data();
  const double* x = xnew.Data();
  for (int i = 0; i < N; ++i) w[i] = std::max(w[i], std::fabs(x[i]));
  if (!(TOL > 0.0) || rounding.Size() < N) return;
  const double* r = rounding.Data();
  for (int i = 0; i < N; ++i) w[i] = std::max(w[i], kResolvedShare * r[i] / TOL);
}

double ErrorEstimate(int N, View1<double> weights, View1<const double> predictor, View1<const double> xnew,
                     StateColumnTest isState, const IntegrationCoefficients& co, int K, const FloatingParts* parts,
                     LevelShare* share) {
  if (share != nullptr) *share = LevelShare{};
  if (N <= 0 || weights.Size() < N || predictor.Size() < N || xnew.Size() < N) return 0.0;
  double* w = weights.Data();
  const double *p = predictor.Data(), *x = xnew.Data();
  for (int i = 0; i < N; ++i) w[i] = std::max(w[i], std::fabs(x[i]));
  const double coefficient = co.BETA(K + 1) / co.BETA(1);
  const double error = WeightedNorm(N, p, x, w, isState, true, parts, share) * coefficient;
  if (share != nullptr) {
    share->levels *= coefficient;
    share->without *= coefficient;
  }
  return error;
}

namespace {

// The step an error above the tolerance asks for, with the growth and order of the refused step taken
// back; 0 when the error allows the step as it is.
double CutStep(TimeLoopState& st, const StepControlSettings& s, double error) {
  int I = TruncatedInt(std::pow(error / s.TOL, 1.0 / (st.K + 1)));
  if (s.HMIN > 0.0) {
    const float quotient = static_cast<float>(st.h) / static_cast<float>(s.HMIN);
    I = std::min(I, TruncatedInt(std::min(static_cast<double>(quotient), 32366.0)));
  }
  if (I <= 1) return 0.0;
  st.stepRequests = false;
  double h = st.GROWF > 1.0 ? st.h / std::sqrt(st.GROWF) : st.h / I;
  if (st.afterBreakpoint) h = std::min(st.h, h);
  st.GROWF = 1.0;
  st.K = st.KOLD;
  return st.periodicTransient ? STPFIT(h, st.TS, st.TFIN) : h;
}

}  // namespace

StepVerdict TestStepError(TimeLoopState& st, const StepControlSettings& s, double error) {
  // A second step far more accurate than asked for: the first step was too small.
  const bool firstTooSmall =
      st.firstFlag != 0 && st.stepCount == 1 && st.h < s.HMAX && error > 1e-15 && error < 0.01 * s.TOL;
  if (!firstTooSmall && (error < 10.0 * s.TOL || st.lockState == kReplayingPeriod)) return StepVerdict::kAccept;
  if (st.stepCount <= 1 && !s.firstStepFixed && st.h != s.HMIN && st.repeatFlag == 0)
    return StepVerdict::kRestart;
  const double h = CutStep(st, s, error);
  if (h == 0.0) return StepVerdict::kAccept;
  st.h = h;
  return StepVerdict::kRetry;
}

double InterpolationEstimate(int N, View1<const double> weights, View1<const double> predictor,
                             View1<const double> xnew, StateColumnTest isState, const IntegrationCoefficients& co,
                             int K, const FloatingParts* parts) {
  if (N <= 0 || weights.Size() < N || predictor.Size() < N || xnew.Size() < N) return 0.0;
  return WeightedNorm(N, predictor.Data(), xnew.Data(), weights.Data(), isState, false, parts) * co.BETA(K + 1) /
         co.BETA(1);
}

StepVerdict TestInterpolationError(TimeLoopState& st, const StepControlSettings& s, double estimate,
                                   double gridReach) {
  if (estimate < 10.0 * s.TOL || st.lockState == kReplayingPeriod) return StepVerdict::kAccept;
  const double h = CutStep(st, s, estimate);
  if (h == 0.0) return StepVerdict::kAccept;
  // The step is tried again ending on the grid time, where the listing holds the solved point; the
  // cut step stays the proposal for the steps after it.
  st.h = std::max(h, gridReach);
  st.heldAtGrid = true;
  return StepVerdict::kRetry;
}

CorrectorFailureVerdict ReduceStepAfterFailure(TimeLoopState& st, const StepControlSettings& s, int status,
                                               double TIME) {
  if (st.h <= s.HMIN) return CorrectorFailureVerdict::kAtMinimum;
  if (st.lockState == kReplayingPeriod) st.lockState = kStepLockRequested;
  st.h *= 0.2;
  if (st.h < 0.001 * st.HPREV) st.restartOrderFlag = 1;
  st.NEXTCHG += 5;
  st.h = std::max(st.h, s.HMIN);
  st.stepRequests = false;
  st.lastFailure = std::abs(status);
  st.firstFlag = 0;
  return TIME + st.h > TIME ? CorrectorFailureVerdict::kRetry : CorrectorFailureVerdict::kNoProgress;
}

bool FirstStepEstimateGrew(const TimeLoopState& st, double error) {
  return st.restartStep > 0.0 && st.h <= 0.5 * st.restartStep && error > 2.0 * st.restartError;
}

double LongerFirstStep(TimeLoopState& st, double error) {
  if (st.longerTried) {
    if (!(st.h > st.restartStep && error < st.longerError)) return -1.0;
    st.longerError = error;
    return 2.0 * st.h;
  }
  if (!FirstStepEstimateGrew(st, error)) return 0.0;
  st.longerTried = true;
  st.longerError = st.restartError;
  return 2.0 * st.restartStep;
}

void RESTH0(const StepControlSettings& s, TimeLoopState& st, double error, DifferenceHistory& history,
            View1<const double> startCopy, View1<double> weights, View1<double> x) {
  st.restartStep = st.h;
  st.restartError = error;
  double h = st.h * std::sqrt(s.TOL / error);
  if (error < s.TOL && h > s.HMAX) h = s.HMAX;
  if (h < s.HMIN) h = s.HMIN;
  if (h > st.hb) h = st.hb;
  // The same proposal again: the first step cannot be chosen better, stop restarting.
  const int kept = std::min(st.restartCount, 5);
  for (int j = 1; j <= kept; ++j) {
    const double r = st.proposals(j);
    if (std::fabs(r - h) / (h + r) < 0.001 && error < s.TOL) st.repeatFlag = 1;
  }
  ++st.restartCount;
  st.proposals((st.restartCount - 1) % 5 + 1) = h;
  st.h = h;
  for (int i = 1; i <= history.N; ++i) {
    weights(i) = 1.0;
    history.X(i, 1) = startCopy(i);
    x(i) = startCopy(i);
  }
}

void SelectOrderAndStep(TimeLoopState& st, const StepControlSettings& s, const DifferenceHistory& history,
                        View1<const double> weights, StateColumnTest isState, int MAXORD, bool debug,
                        double gridSpacing, const FloatingParts* parts) {
  const int maxord = std::clamp(MAXORD, 1, kMaxIntegrationOrder);
  const int KMAX = std::min(st.K + 1, maxord);
  OrderEstimates(history, weights, isState, true, KMAX, s.TOL, st.EST, st.RATIO, parts);
  if (debug) {
    std::string line = "HDER";
    for (int m = 1; m <= KMAX; ++m) line += platform::EditD(st.EST(m), 10, 3, 1);
    DWRITE(RUNCOM.OutputUnit(), 1, line);
  }
  int KBEST = BestOrder(st.EST, st.RATIO, KMAX);
  double ratio = st.RATIO(KBEST), ratioNow = st.RATIO(st.K);
  st.heldAtGrid = false;
  if (gridSpacing > 0.0) {
    // The other variables join, each estimate counting up to the one that would hold the step at the
    // grid spacing: a step of one spacing ends on a grid time, so a jump or noise in a source can
    // neither drive the step to nothing nor choose the order.
    Table1<double, kMaxIntegrationOrder + 1> EST, RATIO;
    Table1<int, kMaxIntegrationOrder + 1> held;
    OrderEstimates(history, weights, isState, false, KMAX, s.TOL, EST, RATIO, parts);
    const double floorRatio = gridSpacing / st.h;
    for (int m = 1; m <= KMAX; ++m) {
      const double cap = s.TOL / ErrorConstant(history, m) / std::pow(floorRatio, m + 1);
      held(m) = 0;
      if (EST(m) > cap) {
        EST(m) = cap;
        RATIO(m) = SelectionRatio(history, m, s.TOL, cap);
        held(m) = RATIO(m) < st.RATIO(m) ? 1 : 0;
      }
      EST(m) = std::max(EST(m), st.EST(m));
      RATIO(m) = std::min(RATIO(m), st.RATIO(m));
    }
    KBEST = BestOrder(EST, RATIO, KMAX);
    ratio = RATIO(KBEST);
    ratioNow = RATIO(st.K);
    st.heldAtGrid = held(KBEST) != 0;
  }
  st.NEXTCHG = st.stepCount + KBEST + 1;
  if (s.newtonLevel == 1 && 0.6 < ratioNow && ratioNow < 2.0 && KBEST == st.K) return;

  st.KOLD = st.K;
  st.K = KBEST;
  const double HOLD = st.h;
  const double grown = st.h * ratio;
  st.h = st.afterBreakpoint ? std::min(st.h, grown) : grown;
  if (st.h < s.HMIN && ratio < 1.0) st.h = s.HMIN;
  if (st.h > s.HMAX) st.h = s.HMAX;
  if (st.h > HOLD) st.GROWF = st.h / HOLD;
  if (st.periodicTransient) st.h = STPFIT(st.h, st.TS, st.TFIN);
}

double STPFIT(double h, double TS, double TFIN) {
  const double D = TFIN - TS;
  if (D == 0.0 || std::fabs(D / (TFIN + TS)) <= 1e-15) return h;
  const double n = D / h;
  if (n < 50.0 && std::fabs(n - static_cast<double>(Truncated(n + 0.5))) >= 1e-5 * n) {
    const long long steps = Truncated(n) + 1;
    if (steps > 0) return D / static_cast<double>(steps);
  }
  return h;
}

void STEPLK(TimeLoopState& st, PeriodBookkeeping& p, const DifferenceHistory& history, View1<double> saveArea) {
  const int out = RUNCOM.OutputUnit();
  if (st.TS > p.TP || std::fabs(st.TS - p.TP) <= 0.001 * st.h) {
    if (p.printFlag == 0) {
      p.periodLineFlag = 1;
      ++p.periodTally;
      const int Q = NearestInteger(RunningParameter(kParQ));
      const int NPER = NearestInteger(RunningParameter(kParNper));
      // The saves after Q periods and then every NPER periods feed the extrapolation.
      if (NPER > 0 && p.periodTally >= Q && (p.periodTally - Q) % NPER == 0) {
        DWRITE(out, 1, "SOLUTION DUMPED AT TIME=" + platform::EditD(st.TS, 12, 5, 1));
        ++p.savedCount;
        const long first = static_cast<long>(p.savedCount - 1) * history.N;
        for (int i = 1; i <= history.N; ++i) saveArea(first + i) = history.X(i, history.c);
      }
    }
    p.TP += RunningParameter(kParPeriod);
    p.recordedStep = 0;
    if (st.lockState == kStepLockRequested || st.lockState == kRecordingPeriod) ++st.lockState;
  }
  if (st.lockState != kReplayingPeriod) {
    // Equal steps to the period end.
    const double n = (p.TP - st.TS) / st.h;
    if (std::fabs(n) <= 32766.0 && std::fabs(n - static_cast<double>(Truncated(n + 0.5))) >= 1e-5 * n) {
      const long long steps = Truncated(n) + 1;
      if (steps != 0) st.h = (p.TP - st.TS) / static_cast<double>(steps);
    }
  }
  if (st.lockState > kStepLockRequested) {
    if (++p.recordedStep > kLongestPeriod) {
      p.recordedStep = 1;
      st.lockState = kStepLockRequested;
      DWRITE(out, 1, "WARNING: OUT OF STEPLOCK");
    }
    if (st.lockState == kReplayingPeriod) {
      double step = 0.0;
      int order = 0;
      GetPeriodicValue(p.recordedStep, step, order);
      if (order >= 1 && order <= kMaxIntegrationOrder && step > 0.0) {
        st.h = step;
        st.K = order;
      } else {
        // Past the recorded period: go on with free steps until the lock is taken again.
        st.lockState = kStepLockRequested;
      }
    }
  }
}

}  // namespace tirmex
