// The lookup of DEL(e, tau) in the delay store: the bracket of TIME - tau among the points held,
// and the interpolating polynomial through the newest points of a delay history, with its slope and
// the same interpolation of each sensitivity row.
#include <algorithm>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"
#include "engine/sparse/delay_store.hpp"

namespace tirmex {
namespace {

constexpr int kMaxDegree = 6;

struct InterpolationWork {
  double abscissa[kMaxDegree + 1];
  double ordinate[kMaxDegree + 1];
  double difference[kMaxDegree + 1][kMaxDegree + 1];
};
InterpolationWork gWork;

// Ring positions wrap into 0 .. length - 1.
int RingIndex(int position, int length) {
  int i = position % length;
  return i < 0 ? i + length : i;
}

// TIMDLY's errors by local index.
enum TimdlyError {
  kTimdlyNoError = 0,
  kRingTooShort,     // 513: a degree beyond the table, or rings shorter than its points
  kCoincidentPoints  // 515: two points of the history at one time
};
constexpr int kTimdlyMessages[kCoincidentPoints + 1] = {0, 513, 515};

void ReportDelayError(TimdlyError error) {
  PROCNM("TIMDLY");
  ERRMSG(error, kTimdlyMessages[error], "DEL");
  PROCNM("TIMDLY");
}

double PointTime(const DelayHistory& h, int p) { return h.times(DelaySlot(p, h.L)); }

}  // namespace

double POLINT(double t, const double* abscissae, const double* ordinates, double* coefficients, int n,
              int recompute, int derivativeWanted, double& derivative) {
  if (recompute != 0) {
    for (int i = 0; i <= n; ++i) gWork.difference[i][0] = ordinates[i];
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i)
        gWork.difference[i][j] =
            (gWork.difference[i - 1][j - 1] - gWork.difference[i][j - 1]) / (abscissae[i - j] - abscissae[i]);
    coefficients[0] = ordinates[0];
    for (int j = 1; j <= n; ++j) coefficients[j] = gWork.difference[j][j];
  }
  double p = coefficients[n];
  double dp = 0.0;
  for (int j = n; j >= 1; --j) {
    double h = t - abscissae[j - 1];
    if (derivativeWanted != 0) dp = h * dp + p;
    p = p * h + coefficients[j - 1];
  }
  derivative = dp;
  return p;
}

double TIMDLY(int LT, int LV, const double* timeRing, const double* valueRows, double t, double& slope,
              double* sensitivityValues, double* coefficientRows, int pos, int& recompute, int n, int P) {
  slope = 0.0;
  // The polynomial table holds degree 6, and the rings must hold the points it is laid through.
  if (n < 0 || n > kMaxDegree || LT < n + 1 || LV < n + 1) {
    ReportDelayError(kRingTooShort);
    return 0.0;
  }
  if (P > 0) recompute = 1;
  for (int i = 0; i <= n; ++i) {
    gWork.abscissa[i] = timeRing[RingIndex(pos - 1 - i, LT)];
    if (recompute != 0) gWork.ordinate[i] = valueRows[RingIndex(pos - 1 - i, LV)];
  }
  // Two points at one time would make a divided difference divide by zero.
  if (recompute != 0)
    for (int i = 0; i <= n; ++i)
      for (int k = 0; k < i; ++k)
        if (gWork.abscissa[i] == gWork.abscissa[k]) {
          ReportDelayError(kCoincidentPoints);
          return 0.0;
        }
  double value = POLINT(t, gWork.abscissa, gWork.ordinate, coefficientRows, n, recompute, 1, slope);
  for (int p = 1; p <= P; ++p) {
    const double* row = valueRows + static_cast<long>(p) * LV;
    for (int i = 0; i <= n; ++i) gWork.ordinate[i] = row[RingIndex(pos - 1 - i, LV)];
    double scratch = 0.0;
    sensitivityValues[p - 1] = POLINT(t, gWork.abscissa, gWork.ordinate,
                                      coefficientRows + static_cast<long>(p) * (kMaxDegree + 1), n, 1, 1, scratch);
  }
  slope = -slope;
  return value;
}

double CURTIM() { return VV(1); }

double GetDelayedValue(int& d, double& e, double& tau, double& dTau, double* derivs, int& nDeriv) {
  dTau = 0.0;
  for (int j = 0; j < nDeriv; ++j) derivs[j] = 0.0;
  if (!RunDelays.timeAnalyses) {
    dTau = -1.0;
    return e;
  }
  DelayRing* r = DelayRingOf(d);
  if (r != nullptr) {
    r->current(0) = e;
    r->tau = tau;
  }
  DelayHistory& h = RunDelays.history;
  if (r == nullptr || (h.mode != kTransientKind && h.mode != kPeriodicKind)) return e;
  // Nothing stored yet: the start point is the value itself.
  if (h.W < 1 || r->stored < 1) return e;
  const double t = CURTIM() - tau;
  const int newest = h.W;
  const int oldest = std::max({1, h.W - r->stored + 1, h.W - h.L + 1});
  auto value = [&](int p) { return r->ring(DelaySlot(p, r->length)); };
  // Before the start, or older than the oldest point the ring still holds (a delay that grew
  // faster than its ring): that point's value, never a read outside the ring.
  if (t <= h.t0 || t <= PointTime(h, oldest) || oldest == newest) return value(oldest);
  // The bracket (point k - 1, point k) from the cached one; a cache the ring has overwritten
  // starts the forward search at the oldest point.
  const bool cached = r->k > oldest && r->k <= newest;
  int k = 0;
  bool changed = true;
  if (cached && t < r->lo) {
    k = std::max(r->k - 1, oldest + 1);
    while (k - 1 > oldest && t < PointTime(h, k - 1)) --k;
  } else if (cached && t <= r->hi) {
    k = r->k;
    changed = false;
  } else {
    k = cached ? r->k : oldest + 1;
    while (k < newest && PointTime(h, k) < t) ++k;
  }
  const double tA = PointTime(h, k - 1), tB = PointTime(h, k);
  // The polynomial of the step order that reached point k, through the points held.
  const int m = std::clamp(h.orders(DelaySlot(k, h.L)), 0, std::min(kMaxDegree, k - oldest));
  const int S = std::min(std::max(nDeriv, 0), h.S);
  int recompute = changed || S > 0 ? 1 : 0;
  double slope = 0.0;
  const double result = TIMDLY(h.L, r->length, h.times.Data(), r->ring.Data(), t, slope, derivs, r->table.Data(),
                               k, recompute, m, S);
  dTau = slope;
  if (changed) {
    r->lo = tA;
    r->hi = tB;
    r->k = k;
  }
  return result;
}

}  // namespace tirmex
