// The parameter sensitivities of the system variables ride on the integration's ring: history
// level j of the sensitivity arrays belongs to ring slot j (level 0 the current point), and the
// predictor, the history sum, the difference update and the grid interpolation apply to the levels
// the formulas they apply to the solution.
#include <cmath>
#include <span>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/register_store.hpp"

namespace tirmex {

// Outside transient and periodic runs the count is zero, and a P of zero leaves the parameter
// loops below with nothing to do.
int RingSensitivityCount() {
  const int kind = RUNCOM.IMODE;
  if (kind != kTransientKind && kind != kPeriodicKind) return 0;
  return SensitivityColumns(kind);
}

// Levels are ring slots with 0 as the current point, while variables and parameters are numbered
// from 1 here.
void CopySensLevel(int N, int P, int from, int to) {
  for (int p = 1; p <= P; ++p)
    for (int i = 1; i <= N; ++i) PutSensHistory(GetSensHistory(i, from, p), i, to, p);
}

// The prediction lands in level 0 and leaves the ring levels as they were. With first set, the sum
// over earlier levels is skipped and the prediction is the sensitivity at H.c unchanged.
void PredictSensitivities(const DifferenceHistory& H, const IntegrationCoefficients& co, int K, int P, bool first) {
  for (int p = 1; p <= P; ++p)
    for (int i = 1; i <= H.N; ++i) {
      double s = GetSensHistory(i, H.c, p);
      for (int m = 1; m <= K && !first; ++m) s += co.ALPHA(m) * GetSensHistory(i, H.Back(H.c, m), p);
      PutSensHistory(s, i, 0, p);
    }
}

// Leaves the history sum in the state sensitivities, where SolveSensitivitiesAtNewPoint subtracts
// it, so this must run before that solve. BETA(1) goes with the level zero steps back from H.c,
// BETA(2) with one step back.
bool SensitivityHistorySum(const DifferenceHistory& H, const IntegrationCoefficients& co, int K, int P) {
  for (int p = 1; p <= P; ++p)
    for (int i = 1; i <= H.N; ++i) {
      double s = 0.0;
      for (int m = 1; m <= K; ++m) {
        const double product = co.BETA(m) * GetSensHistory(i, H.Back(H.c, m - 1), p);
        // The negated comparison also refuses a NaN, which a plain "greater than" would let
        // through. On false, the sums of the variables already passed have been stored and the
        // rest keep their old values.
        if (!(std::fabs(product) <= 1e50)) return false;
        s += product;
      }
      PutStateSens(s, i, p);
    }
  return true;
}

// First the sensitivities of point n are solved, then each state sensitivity becomes beta1 times
// the new value less the stored history sum. With beta1 = 2, a new value of 3 and a sum of 5 it
// becomes 1.
void SolveSensitivitiesAtNewPoint(const DifferenceHistory& H, int n, double beta1, View1<const double> xdot, int P) {
  SensSolve(std::span<const double>(&H.X(1, n), static_cast<std::size_t>(H.N)),
            std::span<const double>(xdot.Data(), static_cast<std::size_t>(H.N)), n);
  for (int p = 1; p <= P; ++p)
    for (int i = 1; i <= H.N; ++i) PutStateSens(beta1 * GetSensHistory(i, n, p) - GetStateSens(i, p), i, p);
}

// Turns the ring levels into differences for the next step, walking back from H.c. With a new
// value of 5, old levels 3 and 1 and both ALPHA factors 1, the levels become 5 - 3 = 2 and then 2
// - 1 = 1. Level n itself is not changed.
void UpdateSensDifferences(const DifferenceHistory& H, const IntegrationCoefficients& co, int n, int KNEXT, int P) {
  int d = n, e = H.c;
  for (int m = 1; m <= KNEXT; ++m) {
    const double alpha = co.ALPHA(m - 1);
    for (int p = 1; p <= P; ++p)
      for (int i = 1; i <= H.N; ++i)
        PutSensHistory(GetSensHistory(i, d, p) - alpha * GetSensHistory(i, e, p), i, e, p);
    // The level just rewritten is what the next older one is subtracted from, so the levels must
    // be handled from newest to oldest.
    d = e;
    e = H.prev(e);
  }
}

// Same sum as the predictor, cut at order q. It overwrites level 0, so a current point still
// needed there must be used first.
void InterpolateSensitivities(const DifferenceHistory& H, const IntegrationCoefficients& co, int q, int P) {
  for (int p = 1; p <= P; ++p)
    for (int i = 1; i <= H.N; ++i) {
      double s = GetSensHistory(i, H.c, p);
      for (int m = 1; m <= q; ++m) s += co.ALPHA(m) * GetSensHistory(i, H.Back(H.c, m), p);
      PutSensHistory(s, i, 0, p);
    }
}

}  // namespace tirmex
