// The impulse check at the start of a series: implicit steps shrinking by tens from the start point,
// and the values that grow as they shrink.
#include "engine/analyses/impulse_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/run_as_found.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

namespace {

// Each step a tenth of the one before: a value that grows like 1/h moves ten times as far from the
// second to the third as from the first to the second, one like 1/h^2 a hundred times, one that
// converges a tenth as far.
constexpr int kSteps = 3;
constexpr double kShrink = 10.0;
constexpr double kGrowsLikeInverse = 5.0, kGrowsLikeInverseSquare = 30.0;
// A growth this many times what the solve resolves of the variable is none of the rounding's (the
// rounding of a difference quotient grows like 1/h too).
constexpr double kAboveRounding = 1e3;
// and this many times what the last refinement of a solve still moved it.
constexpr double kAboveUnsure = 100.0;
// A state that moves at once by this many times ERROR as the error test weighs it has jumped; from
// values given at the start, by this share of its weight at most, whatever ERROR is.
constexpr double kJumpOverError = 10.0;
constexpr double kGivenJump = 1e-6;

// The values of the implicit steps of lengths h, h / 10, h / 100 (or the combination of such steps a
// restart reads), and for each variable what is left of the solve's error: what the solve resolves of
// it at the shortest step, the last refinement of each step (a factorisation with corrected pivots
// leaves more than rounding) and what TIME's rounding moves the sources by over the step.
struct ShrinkingSteps {
  std::array<std::vector<double>, kSteps> values;
  std::vector<double> rounding, unsure;
  bool converged = false;
};

// Refinements of each solve at most: each one a Newton step from the solution before.
constexpr int kRefinements = 3;
// The times just before and after a restart, this share of the step from it.
constexpr double kBeside = 1e-3;

// How the steps read the sources.
enum class Sources {
  kHeld,    // at their values at the start (TIME held at TS)
  kMoving,  // moving with TIME from the start
  // At a restart, where the history's point is no rest: the difference of the steps with the sources
  // just after and just before the restart (what their values jump by there), and the sum of the
  // steps forward and backward in TIME less those two (what their slopes jump by there). The point's
  // own share cancels in both.
  kValueJump,
  kSlopeJump,
};

// One implicit step of length h (as TIME resolves it at the end) from `from` (N values) with TIME at
// `time`, refined; unsure rises to the last refinement. False when a solve fails (recorded);
// converged false when the corrector does not converge.
bool Probe(int N, const ImpulseSettings& settings, const std::vector<double>& from, View1<const double> weights,
           double h, double time, std::vector<double>& x, std::vector<double>& unsure, bool& converged) {
  IntegrationWork& d = IntegrationData;
  const std::size_t size = static_cast<std::size_t>(N);
  double* sum = d.historySum.Data();
  double* predicted = d.predictor.Data();
  converged = false;
  x = from;
  for (std::size_t i = 0; i < size; ++i) sum[i] = from[i] / h;
  VV(kTimeRegister) = time;
  std::vector<double> before(size);
  for (int r = 0; r <= kRefinements; ++r) {
    before = x;
    std::copy(x.begin(), x.end(), predicted);
    double scale = 0.0, radius = settings.trustRadius;
    int status = 0, pivots = 0;
    d.nextNewtonStep = 0;
    if (!solver(View1<double>(x.data(), N), weights, 1.0 / h, scale, radius, settings.TOL, status, settings.blocCount,
                0, pivots))
      return false;
    if (status != 0) return true;
    if (r == 0) continue;
    double moved = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      moved = std::max(moved, std::fabs(x[i] - before[i]));
      largest = std::max(largest, std::fabs(x[i]));
    }
    if (r == kRefinements || !(moved > kResolvedShare * largest)) {
      for (std::size_t i = 0; i < size; ++i) unsure[i] = std::max(unsure[i], std::fabs(x[i] - before[i]));
      break;
    }
  }
  converged = true;
  return true;
}

// The steps from `from` (N values) as `sources` reads them. False when a solve fails (recorded);
// steps.converged false when a corrector does not converge.
bool Steps(int N, const ImpulseSettings& settings, const std::vector<double>& from, View1<const double> weights,
           Sources sources, ShrinkingSteps& steps) {
  const std::size_t size = static_cast<std::size_t>(N);
  const double TS = settings.TS;
  steps.converged = false;
  steps.unsure.assign(size, 0.0);
  std::vector<double> after(size), before(size), forward(size), backward(size);
  bool converged = true;
  for (int k = 0; k < kSteps; ++k) {
    const double end = TS + settings.h / std::pow(kShrink, k), h = end - TS;
    std::vector<double>& x = steps.values[static_cast<std::size_t>(k)];
    if (sources == Sources::kHeld || sources == Sources::kMoving) {
      if (!Probe(N, settings, from, weights, h, sources == Sources::kHeld ? TS : end, x, steps.unsure, converged))
        return false;
      if (!converged) return true;
    } else {
      x.assign(size, 0.0);
      const double beside = kBeside * h;
      if (!Probe(N, settings, from, weights, h, TS + beside, after, steps.unsure, converged) || !converged ||
          !Probe(N, settings, from, weights, h, TS - beside, before, steps.unsure, converged) || !converged)
        return converged;
      if (sources == Sources::kValueJump) {
        for (std::size_t i = 0; i < size; ++i) x[i] = after[i] - before[i];
      } else {
        if (!Probe(N, settings, from, weights, h, end, forward, steps.unsure, converged) || !converged ||
            !Probe(N, settings, from, weights, h, TS - h, backward, steps.unsure, converged) || !converged)
          return converged;
        for (std::size_t i = 0; i < size; ++i) x[i] = (forward[i] - after[i]) + (backward[i] - before[i]);
      }
    }
    // The sources are read at a TIME rounded to a few units of the last place of TS: what that moves
    // a value by over the step.
    if (sources != Sources::kHeld && sources != Sources::kValueJump)
      for (std::size_t i = 0; i < size; ++i) {
        const double base = sources == Sources::kMoving ? from[i] : 0.0;
        steps.unsure[i] = std::max(steps.unsure[i], std::fabs(x[i] - base) * 4.0 * kResolvedShare * std::fabs(TS) / h);
      }
  }
  steps.rounding.assign(size, 0.0);
  if (!RowRounding(std::span<const double>(steps.values[kSteps - 1]), steps.rounding)) steps.rounding.assign(size, 0.0);
  steps.converged = true;
  return true;
}

// How the values of the steps move as the steps shrink: for each variable 0 (converges or jumps),
// 1 (grows like 1/h) or 2 (like 1/h^2 or faster), and the largest jump of a state that converges,
// over ERROR as the error test weighs it.
struct Growth {
  std::vector<int> order;
  double stateJump = 0.0;
};

Growth Measure(int N, const ImpulseSettings& settings, const std::vector<double>& from, View1<const double> weights,
               StateColumnTest isState, const ShrinkingSteps& steps) {
  Growth growth;
  growth.order.assign(static_cast<std::size_t>(N), 0);
  const std::vector<double>&a = steps.values[0], &b = steps.values[1], &c = steps.values[2];
  for (int i = 1; i <= N; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    const double before = std::fabs(b[k] - a[k]), after = std::fabs(c[k] - b[k]);
    const double weight = std::max({weights(i), std::fabs(from[k]), std::fabs(c[k])});
    const double unsure = std::max(kAboveRounding * kResolvedShare * steps.rounding[k], kAboveUnsure * steps.unsure[k]);
    const double floor = std::max(unsure, settings.TOL * weight);
    // A value that grows moves on the same way at each shorter step, and its distance from where it
    // started grows with it: rounding that the steps' differences magnify turns back and forth.
    const bool onward = (c[k] - b[k]) * (b[k] - a[k]) > 0.0 &&
                        std::fabs(c[k] - from[k]) > kGrowsLikeInverse / 2 * std::fabs(b[k] - from[k]);
    if (onward && after > kGrowsLikeInverse * before && after > floor)
      growth.order[k] = after > kGrowsLikeInverseSquare * before ? 2 : 1;
    else if (isState(i) != 0 && std::fabs(c[k] - from[k]) > unsure)
      growth.stateJump = std::max(growth.stateJump, std::fabs(c[k] - from[k]) / weight);
  }
  return growth;
}

// The variable that grows fastest (the first of them), among those that count.
template <typename Counts>
int Fastest(const Growth& growth, Counts counts) {
  int found = 0, order = 0;
  for (std::size_t k = 0; k < growth.order.size(); ++k)
    if (growth.order[k] > order && counts(static_cast<int>(k + 1), growth.order[k])) {
      found = static_cast<int>(k + 1);
      order = growth.order[k];
    }
  return found;
}

}  // namespace

bool FindImpulse(int N, const ImpulseSettings& settings, View1<const double> start, View1<const double> weights,
                 StateColumnTest isState, ImpulseFound& found) {
  found = ImpulseFound{};
  IntegrationWork& d = IntegrationData;
  const double shortest = settings.h / (kShrink * kShrink);
  if (N <= 0 || N > d.N || start.Size() < N || weights.Size() < N || d.historySum.Size() < N ||
      d.predictor.Size() < N || !(shortest > 0.0) || !(settings.TS + shortest > settings.TS))
    return true;
  const std::size_t size = static_cast<std::size_t>(N);
  double* sum = d.historySum.Data();
  double* predicted = d.predictor.Data();
  const std::vector<double> keptSum(sum, sum + size), keptPrediction(predicted, predicted + size);
  std::vector<double> from(start.Data(), start.Data() + size);
  const double jump = settings.startGiven ? std::min(kJumpOverError * settings.TOL, kGivenJump)
                                           : kJumpOverError * settings.TOL;
  bool solved = true;
  {
    const RunAsFound restore;
    ShrinkingSteps steps;
    // What the values of the sources force at once: a state that grows as the steps shrink, or a
    // variable that grows like 1/h^2, is an impulse; one that grows like 1/h is the impulse of a
    // first-order jump (a current step into an inductor alone), which the start takes.
    const Sources values = settings.startGiven ? Sources::kHeld : Sources::kValueJump;
    const std::vector<double> zero(size, 0.0);
    solved = Steps(N, settings, from, weights, values, steps);
    if (solved && steps.converged) {
      const std::vector<double>& base = settings.startGiven ? from : zero;
      const Growth growth = Measure(N, settings, base, weights, isState, steps);
      if (growth.stateJump > jump) {
        found.variable = Fastest(growth, [&](int i, int order) { return order >= 2 || isState(i) != 0; });
        // From the start given, the states take those jumps before the sources move.
        if (found.variable == 0 && settings.startGiven)
          for (int i = 1; i <= N; ++i)
            if (isState(i) != 0 && growth.order[static_cast<std::size_t>(i - 1)] == 0)
              from[static_cast<std::size_t>(i - 1)] = steps.values[kSteps - 1][static_cast<std::size_t>(i - 1)];
      }
    }
    // What the sources' movement makes: any value that grows is an impulse.
    if (solved && found.variable == 0) {
      solved = Steps(N, settings, from, weights, settings.startGiven ? Sources::kMoving : Sources::kSlopeJump, steps);
      if (solved && steps.converged) {
        const Growth growth = Measure(N, settings, settings.startGiven ? from : zero, weights, isState, steps);
        if (growth.stateJump > jump)
          found.variable = Fastest(growth, [](int, int) { return true; });
      }
    }
  }
  std::copy(keptSum.begin(), keptSum.end(), sum);
  std::copy(keptPrediction.begin(), keptPrediction.end(), predicted);
  return solved;
}

}  // namespace tirmex
