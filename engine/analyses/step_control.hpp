#pragma once
// Step-size and order control of the time loop: backward differentiation formulas of orders 1 to
// MAXORD (at most 6) with variable step, in modified divided differences. The predictor
// extrapolates the history to the new time, the corrector solves the formula there, their
// difference gives the local error, and after an accepted step the next order and step come from
// the error estimates of the neighbouring orders. The routines work on the time loop's records
// (time_loop_records.hpp); the time loop calls them at the places of its step loop.
#include <limits>

#include "engine/analyses/held_levels.hpp"
#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// The step-control settings of one integration.
struct StepControlSettings {
  double T0 = 0.0, TEND = 0.0;
  double TOL = 0.0;  // the error tolerance
  double hs = 0.0;   // first step
  double HMIN = 0.0, HMAX = 0.0;
  // HFIRST given and taken as it is: the first step stands untested. An HFIRST beyond HMAX (and so
  // beyond the range) starts at HMAX and is tested like any first step.
  bool firstStepFixed = false;
  int newtonLevel = 0;
  int trustRegionLimit = 0;
};

// The coefficients of one step of order K: ALPHA(0 .. K + 1), the predictor weights and difference
// factors; BETA(1 .. K + 1), BETA(1) the leading coefficient (the factor of the Jacobian) and
// BETA(K + 1) / BETA(1) the error coefficient.
struct IntegrationCoefficients {
  Table<double, 0, kMaxIntegrationOrder + 1> ALPHA;
  Table1<double, kMaxIntegrationOrder + 1> BETA;
};

// Growth limits of the step per selection, by candidate order.
constexpr double kStepGrowthLimit[kMaxIntegrationOrder] = {10.0, 2.6, 1.9, 1.5, 1.2, 1.05};

// The test that a column of the last assembled Jacobian carries time-derivative entries (the
// solvers' IsStateColumn): only state variables enter the error estimates.
using StateColumnTest = int (*)(const int& column);

// Settings of a transient (kind 2) or periodic (kind 3) integration. expressionCodes(j) is the
// value code of the register that gives parameter j of the kind (0 when a number gives it); those
// parameters are read again first.
void INTPAR(StepControlSettings& settings, int kind, const Table1<int, kParameterSlots>& expressionCodes);
// Settings of the pseudo-transient DC solution, from the DC row and the TRANSI span; MAXORD := the
// order bound of the DC row.
void DCTPAR(StepControlSettings& settings, int& MAXORD);

// Coefficients for the step h from the current slot at order K; false when a time span falls
// below 1e-36 or a ratio exceeds 1e36 (the step has become too small).
bool DIFCOF(const DifferenceHistory& history, double h, int K, IntegrationCoefficients& coefficients);

// The formulas of one step. N variables, vectors from 1.
// predictor := x_n + sum over m = 1 .. K of ALPHA(m) phi_m.
void PredictSolution(const DifferenceHistory& history, const IntegrationCoefficients& coefficients, int K,
                     View1<double> predictor);
// sum := sum over m = 1 .. K of BETA(m) phi_(m-1), with xdot = BETA(1) x - sum at the new point; false
// when a product exceeds 1e50 in magnitude (an overflow of the integration).
bool HistorySum(const DifferenceHistory& history, const IntegrationCoefficients& coefficients, int K,
                View1<double> sum);
// After acceptance, the new point in slot n: for m = 1 .. KNEXT, phi_m(new) := phi_(m-1)(new) -
// ALPHA(m - 1) phi_(m-1)(old). Column n then holds the new point and the columns before it its
// differences; the caller moves the current slot to n.
void UpdateDifferences(DifferenceHistory& history, const IntegrationCoefficients& coefficients, int n, int KNEXT);

// The local error estimate of a step whose corrector converged at xnew (column n): the weights are
// raised to |xnew|; the weighted norm of predictor - xnew over the state variables times the error
// coefficient of order K. With floating parts (held_levels.hpp), the levels of the sets split off
// are left out: each such set's states lose the common shift of their differences (weighted as the
// norm weighs them). *share receives the share of the estimate that the levels of the other sets
// make, and the estimate without them: estimate^2 = without^2 + levels^2.
struct LevelShare {
  double levels = 0.0, without = 0.0;
};
double ErrorEstimate(int N, View1<double> weights, View1<const double> predictor, View1<const double> xnew,
                     StateColumnTest isState, const IntegrationCoefficients& coefficients, int K,
                     const FloatingParts* parts = nullptr, LevelShare* share = nullptr);

// Before the error estimate: each weight rises to |xnew(i)| and to what the arithmetic resolves of
// the variable, over TOL. A solve carries each variable to a few units of the last place of the terms
// of its own equation (rounding(i): their sum over its coefficient there, RowRounding); a variable far
// smaller than those terms (a current KCL holds at 0 beside voltages of 1E24, the output of a large
// gain) moves by their rounding from step to step, and a weight of that rounding over TOL keeps no
// step cut for it. A value elsewhere in the network does not reach the weight.
// What the arithmetic resolves of a variable, as a share of the terms of its equation: two units of
// the last place of double.
constexpr double kResolvedShare = 2.0 * std::numeric_limits<double>::epsilon();
void RaiseWeights(int N, View1<double> weights, View1<const double> xnew, View1<const double> rounding, double TOL);

// The acceptance test of a step after its error estimate.
enum class StepVerdict {
  kAccept,
  kRetry,    // rejected: h, K and GROWF are set for the next try
  kRestart,  // rejected at the first test: the integration starts again from its start point (RESTH0)
};
StepVerdict TestStepError(TimeLoopState& state, const StepControlSettings& settings, double error);

// The values listed between two points come from the history polynomial. For a state the error test
// above bounds it; a variable that no capacitor or inductor holds (a node driven by a source of TIME,
// a source's current) follows its sources point by point, and the polynomial through its points can
// stray from it between them. These two follow those other variables over the steps that hold a
// grid time: the same estimate as the states' over the other variables (weights already raised), and
// its test against 10 x TOL. A rejected step is cut as the states' test cuts it, but never short of
// gridReach (the grid time it holds, from TS): a step ending there lists the solved point, so a jump
// or noise in a source costs one more step, never a collapse of the step. The levels of the floating
// sets split off the states' estimate count with the other variables.
double InterpolationEstimate(int N, View1<const double> weights, View1<const double> predictor,
                             View1<const double> xnew, StateColumnTest isState, const IntegrationCoefficients& coefficients,
                             int K, const FloatingParts* parts = nullptr);
StepVerdict TestInterpolationError(TimeLoopState& state, const StepControlSettings& settings, double estimate,
                                   double gridReach);

// After a corrector failure with status > 0.
enum class CorrectorFailureVerdict {
  kRetry,       // the step is tried again with the reduced h
  kAtMinimum,   // h was at HMIN: the integration fails (message by status)
  kNoProgress,  // the reduced step no longer moves TIME (message 607)
};
CorrectorFailureVerdict ReduceStepAfterFailure(TimeLoopState& state, const StepControlSettings& settings, int status,
                                               double TIME);

// A new first step after a rejected first test; weights, the history's column 1 and x go back to
// the start copy. error is the estimate of the rejected step; state.h in and out.
void RESTH0(const StepControlSettings& settings, TimeLoopState& state, double error, DifferenceHistory& history,
            View1<const double> startCopy, View1<double> weights, View1<double> x);

// Whether a first step cut to half or less by a restart was rejected for an estimate more than twice
// that of the longer try: the method's error falls with the step, so such an estimate is not the
// method's (the start's values at a step the arithmetic does not resolve), and no shorter first step
// meets ERROR.
bool FirstStepEstimateGrew(const TimeLoopState& state, double error);

// The first step to try after a restart, the last try's estimate error: where a shorter first step
// only raised the estimate, the longer side is walked, doubling from the step of the smaller estimate
// while each doubling lowers it. 0: restart as usual; negative: the estimate rose both ways and no
// first step meets ERROR.
double LongerFirstStep(TimeLoopState& state, double error);

// Order and step after an accepted step whose count has reached NEXTCHG (lock state not 4), with the
// new point in the current slot and its differences up to order K + 2. With the debug flag the
// estimates of the states go to the output file as the "HDER" line. With a positive gridSpacing (the
// spacing of the output grid ahead) the other variables join the estimates: the order is the best
// over all variables, the step grows or shrinks by the states' ratio at that order or by the other
// variables' ratio when that is smaller, but the other variables never bring it below the grid
// spacing. Without the other variables the selection is the states' alone. The states' estimates
// leave out the levels of the floating sets split off as the error estimate does; with the other
// variables, those levels count among them.
void SelectOrderAndStep(TimeLoopState& state, const StepControlSettings& settings, const DifferenceHistory& history,
                        View1<const double> weights, StateColumnTest isState, int MAXORD, bool debug,
                        double gridSpacing = 0.0, const FloatingParts* parts = nullptr);

// Equal steps to the end of the period of a periodic transient.
double STPFIT(double h, double TS, double TFIN);

// Period bookkeeping after an accepted step of a periodic integration (lock state not 0): period
// ends with their saves into the columns of saveArea (N x saved count, column-major), the steps
// fitted to the next period end, and the step lock.
void STEPLK(TimeLoopState& state, PeriodBookkeeping& period, const DifferenceHistory& history, View1<double> saveArea);

// NINT: to the nearest integer, halves away from zero (limited to the integers).
int NearestInteger(double value);

}  // namespace tirmex
