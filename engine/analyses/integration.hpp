#pragma once
// The numerical integration shared by the transient analysis, the periodic steady state and the
// pseudo-transient DC start: the driver that owns the work vectors, the corrector solve of one step,
// the output timing of the channels, the breakpoints, the start-point and after-step updates, the
// time loop and the fixed output grid. Vectors handed by address are 1-based views.
#include <limits>
#include <span>

#include "engine/analyses/step_control.hpp"
#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

constexpr int kMaxOutputChannels = 10;
constexpr int kChannelWords = 7;  // window start, window end, step, logarithmic flag, spare, periods

// ---- The driver --------------------------------------------------------------------------------
// Allocates the work vectors for the settings of the last SetIntegrationData (grown when a later
// integration needs more) and loads the start point; false after message 900.
bool InitNumericalIntegration();
// One integration to endTime from the current solution; weights receive the error weights (N),
// saveArea the period-end solutions of a periodic steady state, spectrum its samples. lockState is
// the step lock of a periodic steady state (0 otherwise). True when the integration reached its end.
bool NumericalIntegration(View1<double> weights, View1<double> saveArea, double endTime, View1<double> spectrum,
                          int lockState);
bool RunNumericalIntegration(View1<double> weights, View1<double> saveArea, double& endTime, View1<double> spectrum,
                             int& lockState);

// ---- The corrector solve of one step -----------------------------------------------------------
// Solves the formula's equations at the new point into x (the history column of the new point),
// bloc by bloc. status 0 converged; otherwise the status of the bloc that failed. False after an
// error (recorded), 628 when 25 global bloc sweeps do not converge.
bool solver(View1<double> x, View1<const double> w, double factor, double& jacobianScale, double& trustRadius,
            double tolerance, int& status, int blocCount, int stepCount, int& modifiedPivots);
// The corrector of one bloc holding all the system when conditions read the unknowns: NumIntSolver,
// and where the iteration goes back and forth across a condition's level, the solution on that
// level (switching_levels.cpp). False after an error (recorded), 631 when a second condition
// switches at its level while one holds its own.
bool SolveSwitchingCorrector(View1<double> x, View1<const double> w, double factor, double& jacobianScale,
                             double& trustRadius, int& status, int stepCount);
// After an accepted step: whether its point went onto a condition's level or off it (a corner of
// the solution, after which the method starts again at order 1).
bool LevelChangedAtAcceptance();
// One bloc: Newton first, the trust-region iteration after a Newton failure, each switched off for a
// few steps after it failed.
bool NumIntSolver(View1<double> x, View1<const double> start, View1<const double> w, double factor,
                  double& jacobianScale, double& trustRadius, int stepCount, int& status, int bloc);
// The convergence test of global bloc sweep s (from 0); failed := 1 when the residual could not be
// evaluated.
bool CheckBlocConvergence(View1<const double> x, View1<const double> w, double tolerance, double factor, int s,
                          int& failed, int stepCount);
void PrintBlocIterationNorms(double R, double WR, double rate, int s, int stepCount);

// ---- Output timing of the channels -------------------------------------------------------------
// Starts the timing for period p: the earliest window start of all channels.
double InitOutputTimes(int p, const int* frozen, int trustRegionLimit, int blocDisplay);
// The output time of no channel: beyond every time an integration reaches, however far its range.
inline constexpr double kNoOutputTime = std::numeric_limits<double>::infinity();
// Advances the channels due at the current output time; the next output time (kNoOutputTime when none).
double NextOutputTime(int p);
// The active flags and numbers (from 0) of the due channels, and the every-step channels; the due count.
int GetOutputChannelLists(int* activeFlags, int* dueChannels, int& everyStepCount, int* everyStepChannels);
// Word w (1 .. 7) of channel c (from 0) as the last hand-over copied it.
double ChannelWord(int c, int w);
int ChannelCount();

// ---- Breakpoints -------------------------------------------------------------------------------
struct BreakpointList {
  int n = 0;
  RunArray<double> time, period, restartStep;  // 1-based
  RunArray<int> kindCode;
};
// Builds the breakpoints of the running analysis from its event records; hb := the first-step bound.
void BRKSET(double T0, double T1, double t1, double h, double& hb, BreakpointList& list);
// Shortens the step that starts at T (hstep(k) and h) to end on the nearest breakpoint inside it.
void BRKHIT(double T, int& found, int& index, double& h, const BreakpointList& list, int& beyond, int& kind,
            double& restartStep, DifferenceHistory& history, int k);
// After an accepted step ending at TN: the breakpoint found at it and every one not after TN move on
// by their period, one period more each time they reach TFIN. A period that is no number or not
// positive fires once: the entry goes beyond the end.
void AdvanceBreakpoints(BreakpointList& list, int found, double TN, double TFIN);

// ---- Start point and update --------------------------------------------------------------------
void VALEVA();
void PREINT(int printFlag, View1<double> spectrum, double firstOutputTime);
void UPDA(int m);

// ---- The time loop and the output grid ---------------------------------------------------------
bool INTEG(View1<double> saveArea, double& endTime, View1<double> spectrum, int& lockState, int A,
           DifferenceHistory& history, View1<double> startCopy, View1<double> historySum, View1<double> weights,
           View1<double> predictor);
// Writes the due grid channels at every grid time up to TS from the history's polynomial; tout
// becomes the first grid time after TS; endFlag 1 when TFIN was written.
void OFGRID(double TS, DifferenceHistory& history, View1<double> spectrum, double& tout, int q,
            IntegrationCoefficients& coefficients, double TFIN, int& endFlag, int& sampleCounter);
// Whether two grid times are one time to TIME (they differ by rounding only), and whether the grid
// time tout has been reached at TS.
bool SameGridTime(double a, double b);
bool GridTimeReached(double tout, double TS);
// The solution at the point before the current one, from the current point and its first difference.
void PreviousPoint(const DifferenceHistory& history, View1<double> x);
// The value and derivative at offset d from the current point (d within the last step, not 0, and
// as close to either end as it may be): false when the coefficients cannot be formed.
bool InterpolateHistory(const DifferenceHistory& history, int q, double d, IntegrationCoefficients& coefficients,
                        View1<double> x, View1<double> xdot);

// The console lines (and, in an interactive run, the Event Detection table line) of a breakpoint or
// event: its time, its label and interval line from the label buffer.
void ShowEvent(double TIME, std::span<const char> label, std::span<const double> interval);

// The report of the breakpoint or event that the last step ended on, at the top of the next step
// (console lines, and the Event Detection table in an interactive run): order 1 again, and for kind 2
// a restart of the method from the current point (slot 1, every stored step the restart step, the
// weights 1, direction 0). kind and restartStep are cleared. label: 160 characters, the event's label
// up to a NUL in the first 80 ("TimeControlled" for a breakpoint), its interval line in the second
// 80; interval: the low and high values of the crossing's left side.
void RUNSTL(double TIME, double T0, double TEND, double defaultRestart, DifferenceHistory& history,
            View1<double> startCopy, View1<double> weights, double& h, double& restartStep, int& K, int& direction,
            int& kind, std::span<const char> label, std::span<const double> interval);

// ---- What the rest of the engine reads ---------------------------------------------------------
// The point the integration kept when it ended in an error: the step at the failure (0 when none),
// the times of the last two solutions, and per variable the solution and its last increment.
struct IntegrationFailurePoint {
  double step = 0.0;
  double timeBefore = 0.0, time = 0.0;
  int N = 0;
  RunArray<double> solution, increment;  // 1-based
};
const IntegrationFailurePoint& LastIntegrationFailure();
// A new run starts with no kept point.
void ForgetIntegrationFailure();

}  // namespace tirmex
