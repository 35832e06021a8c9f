// The corrector solve of one integration step (Newton first, the trust-region iteration when Newton
// fails, the global bloc iteration over several blocs) and the output timing of the run's channels.
#include <cmath>
#include <cstdio>
#include <span>

#include "engine/analyses/integration_work.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

namespace {

constexpr int kBlocNotConverged = 628;
// solver's error by local index.
enum SolverError { kUnconvergedSweeps = 1 };  // 628: the bloc sweeps end unconverged
constexpr int kMaxBlocSweeps = 25;
constexpr double kTrustRegionTolerance = 1e-8;

std::span<double> Span(View1<double> v) { return {v.Data(), static_cast<std::size_t>(v.Size())}; }
std::span<const double> Span(View1<const double> v) { return {v.Data(), static_cast<std::size_t>(v.Size())}; }
// The span covers the first N entries of the run array in place, so what a solver writes through
// it lands in IntegrationData.
std::span<double> Work(RunArray<double>& v) { return v.Stretch(0, IntegrationData.N); }

// The cast cuts toward zero, and the added 0.1 makes up for a period number stored slightly low:
// 2.9999 gives 3, while 2.8 gives 2.
int RoundedPeriod(double value) { return static_cast<int>(value + 0.1); }

}  // namespace

// Channels count from 0 and words from 1, so word w of channel 0 sits at index w. An index out of
// range reads as 0.0, which callers can't tell from a stored zero.
double ChannelWord(int c, int w) {
  if (c < 0 || c >= kMaxOutputChannels || w < 1 || w > kChannelWords) return 0.0;
  return IntegrationData.channels(c * kChannelWords + w);
}
int ChannelCount() { return IntegrationData.channelCount; }

// Both bounds belong to the window: with words 6 and 7 at 2 and 4, periods 2, 3 and 4 are active.
bool ChannelActive(int c, int p) {
  const int lo = RoundedPeriod(ChannelWord(c, 6)), hi = RoundedPeriod(ChannelWord(c, 7));
  return lo < 0 || (lo <= p && p <= hi);
}

// A false return is an error exit. A true return with a nonzero status means the corrector found
// no solution, so the caller must test status before using x. With several blocs, each sweep
// solves them in turn, and each bloc starts from the x the one before it left.
bool solver(View1<double> x, View1<const double> w, double factor, double& jacobianScale, double& trustRadius,
            double tolerance, int& status, int blocCount, int stepCount, int& modifiedPivots) {
  TraceEnter("solver");
  IntegrationWork& d = IntegrationData;
  View1<const double> predictor(d.N > 0 ? &d.predictor(0) : nullptr, d.N);
  if (blocCount <= 1) {
    // Conditions on the unknowns may hold a level, which the iteration alone does not find.
    const bool ok = Description.conditionsOnUnknowns > 0
                        ? SolveSwitchingCorrector(x, w, factor, jacobianScale, trustRadius, status, stepCount)
                        : NumIntSolver(x, predictor, w, factor, jacobianScale, trustRadius, stepCount, status, 1);
    // The count is fetched before ok is tested, so the caller receives it on the error exit too.
    modifiedPivots = GetModifiedPivotCount();
    if (!ok) return TraceErrorExit("solver", 0, 0);
    TraceEnter("solver");
    return true;
  }
  // The sweeps must meet a tenth of the caller's tolerance: 1e-3 becomes 1e-4 for both residual
  // norms.
  const double blocTolerance = 0.1 * tolerance;
  View1<double> start(d.N > 0 ? &d.iterationStart(0) : nullptr, d.N);
  // The sweeps overwrite their start vector, so they work on a copy and the predictor stays as it
  // was.
  for (int i = 1; i <= d.N; ++i) start(i) = predictor(i);
  bool converged = false;
  for (int s = 0; s < kMaxBlocSweeps && !converged; ++s) {
    for (int b = 1; b <= blocCount; ++b) {
      const bool ok = NumIntSolver(x, View1<const double>(start.Data(), d.N), w, factor, jacobianScale, trustRadius,
                                   stepCount, status, b);
      modifiedPivots = GetModifiedPivotCount();
      if (!ok) return TraceErrorExit("solver", 0, 0);
      // One bloc without a solution ends the whole solve; the remaining blocs and the convergence
      // check are skipped, and status goes back to the caller.
      if (status != 0) {
        TraceEnter("solver");
        return true;
      }
      for (int i = 1; i <= d.N; ++i) start(i) = x(i);
    }
    int failed = 0;
    converged = CheckBlocConvergence(View1<const double>(x.Data(), d.N), w, blocTolerance, factor, s, failed, stepCount);
    if (failed != 0) return TraceErrorExit("solver", 0, 0);
  }
  if (!converged) return TraceErrorExit("solver", kUnconvergedSweeps, kBlocNotConverged);
  TraceEnter("solver");
  return true;
}

bool NumIntSolver(View1<double> x, View1<const double> start, View1<const double> w, double factor,
                  double& jacobianScale, double& trustRadius, int stepCount, int& status, int bloc) {
  TraceEnter("NumIntSolver");
  IntegrationWork& d = IntegrationData;
  // InitOutputTimes raises this flag. It is used up by the first solve, so a Newton pause left by
  // an earlier integration, whose step numbers were its own, does not carry over.
  if (d.newIntegration != 0) {
    d.nextNewtonStep = 0;
    d.newIntegration = 0;
  }
  // Newton runs once stepCount has reached nextNewtonStep: with 12 stored, a call at step 11 goes
  // straight to HybridSolver and one at step 12 tries Newton.
  if (d.nextNewtonStep <= stepCount) {
    if (NewtonSolver(Span(x), Span(start), Span(w), Work(d.historySum), factor, jacobianScale, stepCount, status,
                     bloc) == 0)
      return TraceErrorExit("NumIntSolver", 0, 0);
    if (status == 0) {
      TraceEnter("NumIntSolver");
      return true;
    }
    // Newton failed here: the next two steps go straight to the trust region.
    d.nextNewtonStep = stepCount + 2;
  }
  const std::span<const int> frozen =
      d.frozen != nullptr ? std::span<const int>(d.frozen, static_cast<std::size_t>(d.N)) : std::span<const int>();
  // The trust region gets the same start vector as Newton did, not Newton's last iterate, and its
  // own fixed tolerance instead of the weights w.
  if (HybridSolver(Span(x), Span(start), Work(d.historySum), factor, trustRadius, kTrustRegionTolerance, stepCount,
                   frozen, d.trustRegionLimit, status, bloc) == 0)
    return TraceErrorExit("NumIntSolver", 0, 0);
  // This replaces the shorter pause set above: a failure at step 10 stores 15, so steps 11 to 14
  // skip Newton, as does another call at step 10.
  if (status != 0) d.nextNewtonStep = stepCount + 5;
  TraceEnter("NumIntSolver");
  return true;
}

// Converged means that the plain and the weighted 2-norm of the residual at x are both below
// tolerance. When the function vector can't be built, failed becomes 1 but the norms are still
// formed, so the caller must look at failed before the result.
bool CheckBlocConvergence(View1<const double> x, View1<const double> w, double tolerance, double factor, int s,
                          int& failed, int stepCount) {
  IntegrationWork& d = IntegrationData;
  failed = 0;
  if (!BuildFunctionVector(Span(x), Work(d.historySum), std::span<double>(DerivativeVector().Data(), static_cast<std::size_t>(d.N)),
                           Work(d.residual), factor))
    failed = 1;
  double R = 0.0, WR = 0.0;
  for (int i = 0; i < d.N; ++i) {
    const double r = d.residual(i);
    const double weight = std::fabs(w(i + 1));
    R += r * r;
    // A zero weight would divide by zero, so that residual counts unweighted.
    const double wr = weight == 0.0 ? std::fabs(r) : std::fabs(r) / weight;
    WR += wr * wr;
  }
  R = std::sqrt(R);
  WR = std::sqrt(WR);
  // Three slots are used in rotation: at s = 4, x goes to slot 1, while slots 0 and 2 still hold
  // sweeps 3 and 2.
  const int slot = s % 3;
  for (int i = 1; i <= d.N; ++i) d.iterates(static_cast<long>(slot) * d.N + i - 1) = x(i);
  double rate = 0.0;
  // The rate needs two earlier iterates, so it stays 0 for the first two sweeps. It compares the
  // latest change of x with the one before: 0.02 after 0.1 gives 0.2. It is only displayed and
  // does not affect the verdict.
  if (s > 1) {
    const long last = static_cast<long>((s - 1) % 3) * d.N, before = static_cast<long>((s - 2) % 3) * d.N;
    double D1 = 0.0, D2 = 0.0;
    for (int i = 0; i < d.N; ++i) {
      D1 += std::fabs(x(i + 1) - d.iterates(last + i));
      D2 += std::fabs(d.iterates(last + i) - d.iterates(before + i));
    }
    // Two identical iterates would make the divisor zero.
    if (D2 < 1e-38) D2 = 1e-38;
    rate = D1 / D2;
  }
  if (d.blocDisplay != 0) PrintBlocIterationNorms(R, WR, rate, s, stepCount);
  return R < tolerance && WR < tolerance;
}

void PrintBlocIterationNorms(double R, double WR, double rate, int s, int stepCount) {
  char line[128];
  std::snprintf(line, sizeof line, "Int.step #%d, Iteration #%d\n", stepCount + 1, s + 1);
  Windows().SpyPrint(line);
  std::snprintf(line, sizeof line, "Norm2 of residual vector: %e\n", R);
  Windows().SpyPrint(line);
  std::snprintf(line, sizeof line, "Norm2 of weighted residual vector: %e\n", WR);
  Windows().SpyPrint(line);
  if (s > 1) {
    std::snprintf(line, sizeof line, "Convergence rate: %e\n", rate);
    Windows().SpyPrint(line);
  }
  Windows().SpyPrint("\n");
}

// Must run before NextOutputTime and the first solve of an integration, since it sets the
// channels' times, the first due list and the new-integration flag.
double InitOutputTimes(int p, const int* frozen, int trustRegionLimit, int blocDisplay) {
  IntegrationWork& d = IntegrationData;
  d.everyStepCount = 0;
  double earliest = kNoOutputTime;
  for (int c = 0; c < d.channelCount; ++c) {
    const double start = ChannelWord(c, 1), step = ChannelWord(c, 3);
    if (start < earliest) earliest = start;
    if (step <= 0.0) {
      // A channel without a positive step is listed for every step and gets no grid time, which
      // keeps it out of the due lists.
      d.everyStep[d.everyStepCount++] = c;
      d.nextTimes[c] = kNoOutputTime;
    } else {
      d.nextTimes[c] = start;
      d.gridIndex[c] = 0;
      // A logarithmic step counts the output times per decade.
      if (ChannelWord(c, 4) != 0.0) d.nextTimes[c] = start / std::pow(10.0, 1.0 / step);
    }
  }
  // The earliest start may belong to an every-step channel alone; the due list is then empty.
  d.dueCount = 0;
  for (int c = 0; c < d.channelCount; ++c)
    if (ChannelWord(c, 3) > 0.0 && ChannelWord(c, 1) == earliest) {
      d.due[d.dueCount] = c;
      d.dueActive[d.dueCount++] = ChannelActive(c, p) ? 1 : 0;
    }
  // Only the pointer is kept, so the caller's array must stay alive while NumIntSolver can run.
  d.frozen = frozen;
  d.trustRegionLimit = trustRegionLimit;
  d.blocDisplay = blocDisplay;
  d.newIntegration = 1;
  return earliest;
}

// Advances just the channels of the current due list, then builds the next list from the smallest
// pending time. Each call therefore uses up one output time, and GetOutputChannelLists must be
// read before the next call.
double NextOutputTime(int p) {
  IntegrationWork& d = IntegrationData;
  for (int e = 0; e < d.dueCount; ++e) {
    const int c = d.due[e];
    double t = d.nextTimes[c], s = ChannelWord(c, 3);
    const double end = ChannelWord(c, 2);
    if (ChannelWord(c, 4) != 0.0) {
      const double next = t * std::pow(10.0, 1.0 / s);
      // The gap to the next point stands in for the step in the end test below: at 10 points per
      // decade, time 1 moves to about 1.2589 and s becomes 0.2589.
      s = next - t;
      t = next;
    } else {
      ++d.gridIndex[c];
      // Multiplying the index, rather than adding the step repeatedly, keeps rounding errors from
      // piling up over a long grid.
      t = ChannelWord(c, 1) + static_cast<double>(d.gridIndex[c]) * s;
    }
    // The last time of a window lands on its end.
    if (std::fabs(t - end) < 1e-4 * s) t = end;
    // With start 0, step 0.1 and end 1, index 10 lands on 1 and index 11 gives 1.1, which retires
    // the channel.
    if (t > end) t = kNoOutputTime;
    d.nextTimes[c] = t;
  }
  d.nextOutputTime = kNoOutputTime;
  for (int c = 0; c < d.channelCount; ++c) d.nextOutputTime = std::fmin(d.nextOutputTime, d.nextTimes[c]);
  // Exact comparison works here because nextOutputTime is itself one of the channel times. The
  // test against kNoOutputTime keeps finished channels out once nothing is pending.
  d.dueCount = 0;
  for (int c = 0; c < d.channelCount; ++c)
    if (d.nextTimes[c] == d.nextOutputTime && d.nextTimes[c] < kNoOutputTime) {
      d.due[d.dueCount] = c;
      d.dueActive[d.dueCount++] = ChannelActive(c, p) ? 1 : 0;
    }
  return d.nextOutputTime;
}

// The caller's arrays must have room for all listed channels. Entry e of activeFlags belongs to
// entry e of dueChannels, and the return value is their count; reading the lists does not change
// them.
int GetOutputChannelLists(int* activeFlags, int* dueChannels, int& everyStepCount, int* everyStepChannels) {
  const IntegrationWork& d = IntegrationData;
  everyStepCount = d.everyStepCount;
  for (int e = 0; e < d.everyStepCount; ++e) everyStepChannels[e] = d.everyStep[e];
  for (int e = 0; e < d.dueCount; ++e) {
    dueChannels[e] = d.due[e];
    activeFlags[e] = d.dueActive[e];
  }
  return d.dueCount;
}

}  // namespace tirmex
