#pragma once
// The nonlinear solvers: the Newton solver that the integrator tries first on each step, the
// trust-region hybrid solver (the DC solver's only iteration and the integrator's fallback), the DC
// driver with its global bloc iteration, and the monitor through which the hybrid solver shows each
// iteration and hears the user's stop. They share one work area, allocated once per run for the
// run's order, and work bloc by bloc on the blocs of the ordered pattern. Vectors handed to and
// between them hold variable j at element j - 1.
#include <span>
#include <string>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// ---- The work area ---------------------------------------------------------------------------
struct SolverControlsRecord {
  int order = 0;                    // variables of the equation system
  double tolerance = 0;             // "ERROR" of the current analysis
  Table1<int, kAnalysisKinds> newtonLevel;  // by analysis kind: "MNL" + 0.1, truncated
  RunArray<double> xdot;            // order + 2: the derivative estimate the builders fill and read
  RunArray<double> residual;        // order + 2: f of the last evaluation
  RunArray<double> correction;      // order + 2: the Newton correction; the hybrid solver's gradient
  RunArray<double> rowValues;       // order + 2: one Jacobian row, then the product J g
  RunArray<double> savedX;          // order + 2: the iterate before a trial step
  RunArray<double> stepHistory;     // 50 (order + 2): 25 records of a step and the iterate after it
  RunArray<int> rowColumns;         // order + 2: the columns of one Jacobian row
  int cachedBloc = 0;               // the bloc of the last selection; 0 when none
  int blocSize = 0;                 // its variable count; 0 when order is 0
};
extern SolverControlsRecord SolverControls;

// inisolv (solvers.hpp) sets the order and allocates the work area for it.
// The transient's settings: the order, its "ERROR" as tolerance and the Newton level of every
// analysis kind from the parameter rows (parameters holds the rows of 50 doubles, DC first, from
// their "ERROR").
void SetSolverControls(const double& tolerance, std::span<const double> parameters, const int& order);

// The Newton level the solver uses for an "MNL" value: 1 to 3, the nearest of them outside.
int NewtonLevelInUse(int level);

// Sum of v[i - 1]^2 over the variables i of the selected bloc.
double BlocNorm2(std::span<const double> v);
// The real roots of a t^2 + b t + c = 0, the smaller in root1: 1, or 0 when there is none.
int SolveQuadraticStep(double a, double b, double c, double& root1, double& root2);

// ---- The solvers -----------------------------------------------------------------------------
// Weighted Newton iteration on one bloc with reuse of the LU factors (level 1 and 2), one escalation
// to a stricter level and a divergence test. status: 0 converged, 1 not within the iteration limit,
// 2 diverged or no consistent piecewise-linear segments. 1, or 0 when a builder, the factorisation
// or the solve failed (reported there); x then holds the iterate of that moment.
int NewtonSolver(std::span<double> x, std::span<const double> xStart, std::span<const double> weights,
                 std::span<const double> xBase, const double& factor, double& jacobianNorm, int step, int& status,
                 int bloc);

// NewtonSolver on the levels of condition groups `conditions` (the whole system, one bloc): the
// equations blend the networks of their parts, the THEN part of level k taken for shares[k] of the
// time (BuildSharedFunctionVector, jacobian_builders.hpp).
int SharedNewtonSolver(std::span<const int> conditions, std::span<const double> shares, std::span<double> x,
                       std::span<const double> xStart, std::span<const double> weights, std::span<const double> xBase,
                       const double& factor, double& jacobianNorm, int step, int& status);

// The values of one hybrid iteration, as the monitor shows them.
struct IterationReport {
  int iteration = 0;
  double GAMMA = 0;  // squared residual norm after the iteration (unchanged after a rejected step)
  double GNORM = 0;  // largest absolute row sum of the Jacobian
  double HNORM = 0;  // squared norm of the step taken (0 below 1e-38)
  int METHOD = 0;    // 1 "NEWT", 2 "GRAD", 3 "COMP", 0 the plain step of a linear system (blank)
  int DIAGMOD = 0;   // pivots the factorisation of this iteration modified
};

// Trust-region iteration on one bloc choosing Newton, gradient or composite (dogleg) steps. radius
// is the squared trust radius, carried from call to call. status: 0 converged, 1 the limit with the
// last step not below the residual, 2 the limit without progress or no consistent segments, 3
// overflow in the Cauchy terms, 4 the radius below 1e-38, -2000 the user stopped. 1, or 0 after a
// failure (608 when the composite step has no root).
int HybridSolver(std::span<double> x, std::span<const double> xStart, std::span<const double> xBase,
                 const double& factor, double& radius, double eps, int step, std::span<const int> frozen,
                 int maxIterations, int& status, int bloc);

// The DC operating point: one hybrid solve for one bloc, the global bloc iteration for several.
// Non-convergence ends in 606, 608 or 628; a stop ends without a message. 1 success, 0 failure.
int dcsolver(std::span<double> x, std::span<const double> xBase, double& radius, const double& eps,
             std::span<const int> frozen, const int& maxIterations, const int& blocCount, const int& showBlocit);

// The bracket of the message of a solve that failed: the element its last evaluation left not a
// finite number (NonFiniteContext, component_evaluation.hpp), else the one a refused trial step of
// the last hybrid solve found; a blank for none.
std::string FailedSolveContext();

// ---- Bloc iteration --------------------------------------------------------------------------
// Once per run: the solution history and the check's base vector, and with show the store of the
// blocs' solutions. 1, or 0 after 904 or 905.
int AllocateBlocIterations(int show);
// What the check after an outer iteration of the bloc iteration finds.
enum class BlocCheck { kNotConverged, kConverged, kEvaluationFailed };
// The whole system's residual at x against eps after outer iteration k (from 0).
BlocCheck BlocIterationCheck(std::span<const double> x, double eps, int k);
// labs2c (solvers.hpp) records the names and blocs of the variables for the printout.
int AllocIterationStore(int n, int blocs);
// Keeps the solution after bloc b (from 0) was solved in the current outer iteration.
void StoreBlocSolution(std::span<const double> x, int b);
// The printout of one outer iteration on the diagnostic console.
void PrintSolutionVector(double A, double W, double rate, int k);

// ---- The DC iteration monitor ----------------------------------------------------------------
struct DcMonitorRecord {
  FixedText<80> dcPhaseTitle;         // the echo pane's counter text of the DC phase
  FixedText<80> dcLastLine;           // the listing form of the last DC iteration
  int dcPhaseShown = 0;               // the DC phase announced in the echo pane since the last DCMBEG
  Table1<FixedText<80>, 50> echoLines;  // the echo pane's rolling area
  int echoLineCount = 0;
  int echoLastLine = 0;               // the iteration of the last line written into the area
};
extern DcMonitorRecord DCMONI;

void DCMBEG();
void DCMLIN(const int& iteration, const double& gamma, const double& gnorm, const double& hnorm, const int& method,
            const int& modified);
void DCMEND();
// True when the solve must stop now; runStatus := KSTAT after the poll.
bool DCMSTP(const int& iteration, int& runStatus);

}  // namespace tirmex
