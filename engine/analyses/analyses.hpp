#pragma once
// What the rest of the engine calls of the analyses and results.
#include <span>
#include <string_view>

#include "engine/evaluation/model_links.hpp"
#include "engine/frame/resets.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "engine/model/sensitivity_dependencies.hpp"
#include "engine/sparse/delay_store.hpp"
#include "engine/sparse/sensitivity_data.hpp"
#include "engine/sparse/sensitivity_history.hpp"

namespace tirmex {

void ResetAnalysisRecords(ResetKind kind);

// Equation generation: the frequency registers, the keyed display store, the constant part of the
// Jacobian and the display data. False when the run must not go on to Compute.
bool conel();
// Adds (scale > 0) or removes (the negated scale) the penalty stamps that hold the capacitors and
// inductors given an initial value in the DC section at that value.
void CLINMK(const double& scale);
// The DC operating point: from the start vector (zero beyond it) and, at the run's first pass, the
// initial values, the hybrid solver or the bloc iteration under the DC row's settings, then the
// explicit variables at the solution. The phase is timed and a LASTDUMP of
// the DC section written also after a failure. False after the solver's error.
bool PREDC(std::span<const double> start = {}, int firstPass = 1);
// True when the Jacobian that the last DC solution left assembled was built with the penalty stamps
// of CLINMK: an analysis that linearises at the operating point must assemble its own.
bool DcJacobianHeld();
// The numerical phase: the run vectors, the numerical operations, then the passes of the run's one
// main analysis.
void Compute();
void NumericalOperations();
// Prepares one pass of the analysis kind (first: the run's first pass; firstPass: the first of an
// outer pass): true when the pass may run.
bool preops(const int& kind, const int& first, const int& firstPass, double* start, double* result, double* integ);
// The run heading of an analysis (the error context, heading line 3, the output-file page).
void RUNHED(std::string_view title);
// The results heading of a parameter set the display applied; false when none was applied.
bool RESHED();
// The display's parameter values into their registers, then the constants that depend on them.
bool ACAPLY();
// The end time of the transient analysis.
double CRVAL();
// The sweep of an analysis range {start, stop, step, logarithmic flag}: n intervals (n + 1 points),
// linear start + j step or logarithmic start x factor^j. False (n 0, factor 0) for a range that
// cannot be stepped: a zero step between different values, a logarithmic range whose ratio is not
// positive or that has no point per decade, a value that is not finite or too many points.
bool STEPNO(const double* range, double& start, double& stop, double& step, double& factor, int& n);
// The run vectors ((8N + 1) doubles each), allocated by Compute and released with the run's
// description work (FreeDescriptionWork).
enum class RunVector { kStart = 0, kResult = 1, kDCSweep = 2, kIntegration = 3, kPreviousResult = 4 };
std::span<double> RunVectorData(RunVector v);
// Printable name of system variable `index` into an 80-character text; its length is returned.
int SVNAME(int index, char* text80);
// Writes the list of system variables to the console and output-file units.
void VNAMES();
// The display text of an internal matrix element name (NUL-ended) into a 20-character text; its length.
int MakeElementName(const char* name, char* text20);
// The transient integrator's last step (0 when no transient step was taken).
double LastTimeStep();
// After an integration error, its last two solutions: for i = 0 their times, for variable i its values
// at them. False when none are kept.
bool LastTwoSolutions(int i, double& first, double& second);
void FreePeriodicStore();
void FreeNumIntegration();
void FreeDelayTables();
void FreeSensSpace();
// The post-processing tables go with the run's other storage.
void FreePostProcessingTables();
void FreeOutputLists();
void FreeACResults();

// The hand-over of a run's equation system: the analyses' stores receive their settings (called by
// the hand-over in this order).
// The AC settings of the AC row for N variables.
void SetACParameters(double* vv, const double* acRow, const int& N);
// The integration set-up of one analysis kind: x and x' (element 1 of each), the output channels (7
// words each, channelCount of them), N, V + 1, the start-evaluation flag, MAXORD, the channel count
// and the number of sensitivity parameters.
void SetIntegrationData(double* x, double* xdot, const double* channelTable, int N, int V1, int startEvaluation,
                        int maxord, int channelCount, int P);
// The sensitivity specification store (counts per kind, specification table, capacity, VV entries in
// use); hands the number of sensitivity parameters to the register store. False after its own error.
bool AllocateSensSpace(const int* counts, const int* specifications, const int& capacity, int registerCount);
// The post-processing tables of the four analyses. False after its own error.
bool PostProc(const int* ippostRows, const int& ipcomp);
// Records the bases of the output lists and clears them.
void InitOutputLists(double* vv, double* x, double* xdot, double* acResults, double* acResultsAfterV, const int& D,
                     const int& matrixGroups, const int* cols, const int* rows, const char* names,
                     const char* secondNames);
// Builds the output lists of every analysis slot from the four output-specification words.
void GetOutputs(const int& a, const int& b, const int& c, const int& d);
// Adds one item {0, kind, path, name, 0, id, 0, extra} to the output list being built.
void UpdateOutputData(const int* item);
// The derivatives of the fixed parameters by the sensitivity parameters: non-zero on success.
int conder();
// The printable list of sensitivity parameters. False after its own error.
bool SensitivityList(double* vv, const int* counts, const int* specifications, const int& capacity);
// The AC post-processing pairs: the first call keeps first - 1 and last - 1 and makes room for count
// + 1 pairs; every call appends (value code, node code). Message 902 when memory fails.
void acppinit(const int& first, const int& last, const int& count, const int& valueCode, const int& nodeCode);
// The pairs acppinit received, in order (value code, node code), and the kept first and last.
int AcPostPairCount();
void AcPostPair(int e, int& valueCode, int& nodeCode);
// The state-equation extraction ("state.var").
void STATEV();
// Release of the state equations at the end of a run.
void FreeStateValues();

// Delays and the step count read by the interpreter.
// The value of a "DEL" reference in the AC analysis, from the argument positions of the value
// stack; a non-zero status when the delay information cannot be set up.
double ACDELY(const int* argumentPositions, int& n1, int& n2, int& width, int& status);
// The integrator's count of accepted time steps (0 at the start of DC and of the transient).
int AcceptedStepCount();

// What the component evaluation reads and fills of the sensitivity data (see ModelLinks).
bool NextPostValue(int kind, double& value, double* sensitivities);
// The AC form of the group evaluator (see ModelLinks).
double ACFX(int f, std::span<const int> arguments, int factorCode, std::span<const double> x,
            std::span<const double> xdot, int m, std::span<const int> resultCodes, std::span<double> results, int ncols,
            std::span<double> derivatives, std::span<double> parameterDerivatives, int P, int parametersFlag);

// The names of the engine-side services (the widths in engine/evaluation/model_links.hpp).
// The printable name of an output item {kind, path index, name index, 0, id, 0, 0} into text
// (kSystemVariableNameChars characters and a NUL); work is scratch of the same size.
void GetSystemVariableName(const int* item, char* text, char* work);

// Sensitivity data.
// The real and the imaginary row of the P sensitivities of a system variable from the AC results.
void GetACResults(int code, double* row1, double* row2);

// The result printers of the current point: the table heading of the run, the table lines, a dump
// record of channel kind 8 to 10, a special-file record (kind 4 or -4), the spectrum values into a
// column of ten doubles (the available outputs are computed by output_lists.hpp).
void TABHDR();
void OUTTAB();
void OUT9(int kind);
void OUTSPC(int kind);
void OUTFFT(double* column);
// Adds the transport delays of the description to the assembled complex matrix at omega.
void StampACDelays(std::span<double> re, std::span<double> im, double omega);
// Y(s) of the complex matrix at s = sigma + j omega with the transport delays, after its
// coefficients were loaded and the components stamped.
void SetACFrequency(double omega, double sigma);

// The output accessors of the analyses (engine/analyses/output_lists.hpp has the others).
// The table outputs of analysis kind k; the label of output i into 80 characters, blank-padded
// (no NUL), its length.
int TableOutputCount(int k);
int GetTableOutputLabel(int k, int i, int& type, int& adr1, int& adr2, int& sensitivityFlag, char* label80);
// The pole-zero store: T + 1 rows (T the AC table outputs) of n entries, from 0; T, or -1 when
// memory is short.
int InitPoleZeroStore(int n);
void PutPoleZeroRoot(int row, int position, int exponent, double re, double im);
void GetPoleZeroRoot(int row, int position, int& exponent, double& re, double& im);
// The AC outputs from the AC solution, and the value of AC table output i.
void EvaluateACAvailableOutputs();
void GetACOutputPair(int i, double* pair);
// The AC excitation into column (NN doubles); the label of the display's sweep value (NUL-ended,
// 80 characters at most), its value stored into the swept register.
void ACSVEC(std::span<double> column, const int& NN);
double DSPVAL(char* label80, int& length);

// Routines of the analyses that later work replaces; until then each does the least its callers
// need and answers true.
bool dc(double* sweep, double* integ);
// One integration to end from the current solution (integration.hpp): the error weights into
// weights (N), a scratch double for the save area and for the spectrum, the step lock (0 outside the
// periodic steady state).
bool NumericalIntegration(double* weights, double& saveArea, double end, double& spectrum, int lockState);
bool PeriodicSteadyState(double* integ);
bool ACAnalysis(double* acVector, int nn, int points);
bool OPDUMP();
bool AllocateDelays(int D, int P);
void ResetDelayHistory(int kind, const double* range);
// The AC output code's work for N equations; 0 when memory fails.
int AllocateACOutputWork(int N, double* re, double* im, double* x);
void FreeACOutputWork();

}  // namespace tirmex
