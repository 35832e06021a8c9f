#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/linear_coefficients.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/solvers/sparse_jacobian.hpp"
#include "engine/model/register_store.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

// The history lengths of the run's delays: slot 0 the largest.
struct DelayHistoryLengths {
  int count = 0;
  int amax = 0;
  RunArray<int> length;
};
DelayHistoryLengths gDelays;

struct AcPostPairs {
  int first = 0, last = 0;
  int count = 0;
  RunArray<int> pairs;  // value code, node code
  bool initialised = false;
};
AcPostPairs gAcPost;

}  // namespace

// The equation generation: the linear store, the explicit variables, and the fixed list stamped
// once, at the engine's vectors (the run's start: every variable 0).
bool conel() {
  if (RUNCOM.KSTAT <= 0 || linalloc() == 0) return false;
  const std::span<double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
  if (!fexpli(x, xdot, 1)) return false;
  SetSolutionVectors(x, xdot);
  if (OPTCOM.batch != 0 || Windows().IsRunDisplayUp() == 0) SetEvaluationEcho(2);
  const int fixed = 1, none = 0, with = 1;
  bool ok = true;
  if (RUNCOM.KOMAND(kDcKind) > 0 || RUNCOM.KOMAND(kTransientKind) > 0 || RUNCOM.KOMAND(kPeriodicKind) > 0) ok = jaceval(fixed, none, none);
  if (ok) {
    StampIncidenceEntries();
    if (jaceval(fixed, with, none)) StampComponentsFixedPart();
  }
  SetEvaluationEcho(-1);
  return RUNCOM.KSTAT > 0;
}
// The DC operating point from zero, the explicit variables computed at it.
bool PREDC() {
  TraceScope trace("PREDC");
  constexpr int kError = 1, kMaxit = 9, kSmallDiagonal = 17, kConditionNumber = 18;
  // Errors of the solve name the analysis, not the set-up that ended before it.
  ERRTXT("in D.C. ANALYSIS");
  SetAnalysisKind(kDcKind - 1);
  VV(kTimeRegister) = RUNCOM.intervalRecords(1, kDcKind);
  SetPivotTolerances(RUNCOM.PAR(kSmallDiagonal, kDcKind), RUNCOM.PAR(kConditionNumber, kDcKind));
  for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = RUNCOM.XD(v) = 0.0;
  const std::span<double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
  double radius = 1.0;
  const double eps = RUNCOM.PAR(kError, kDcKind);
  // MAXIT is a count: rounded, and held inside what an int holds whatever the description says.
  const double given = RUNCOM.PAR(kMaxit, kDcKind);
  const double maxit = std::isnan(given) ? 0.0 : std::clamp(std::round(given), 0.0, 2.0e9);
  const int maxIterations = static_cast<int>(maxit);
  const int blocCount = BlocPartition()[0];
  if (dcsolver(x, xdot, radius, eps, {}, maxIterations, blocCount, OPTCOM.showBlocit) == 0) return false;
  return fexpli(x, xdot, 0);
}

// The numerical phase: its operations set up, the analyses (the DC operating point yet), the
// Jacobian dump of their assemblies written even when an analysis failed.
void Compute() {
  if (InitializeNumOperations() == 0 || JacobiDump(Description.N) == 0) return;
  if (RUNCOM.KOMAND(kDcKind) > 0) PREDC();
  WriteJacobianDump();
}
int SVNAME(int index, char* text80) { return ABSNAM(index, std::span<char>(text80, 80)); }
void VNAMES() {}
int MakeElementName(const char* name, char* text20) {
  int n = 0;
  while (n < 20 && name[n] != '\0') {
    text20[n] = name[n];
    ++n;
  }
  return n;
}
void StampACDelays(std::span<double>, std::span<double>, double) {}
void FreePeriodicStore() { FreePeriodicSteps(); }
void FreeDelayTables() { gDelays = DelayHistoryLengths{}; }
void FreeSensSpace() {}
void FreeOutputLists() {}
void FreeACResults() { gAcPost = AcPostPairs{}; }
double GetDelayedValue(int&, double& x, double&, double& slope, double* sensitivityValues, int& P) {
  slope = 0.0;
  for (int p = 0; p < P; ++p) sensitivityValues[p] = 0.0;
  return x;
}
double ACDELY(const int*, int&, int&, int&, int& status) {
  status = 0;
  return 0.0;
}

// Without sensitivity parameters nothing is recorded.
int SensitivityParameterCode(int, int) { return 0; }
bool PutDelayCoefficient(int, int, int, int, double) { return true; }
void ClearDelayAccumulators(const int*, int, int) {}
void AddDelayAccumulator(int, int, double) {}
bool NextPostValue(int, double&, double*) { return false; }
void PutPostSens(int, int, double) {}
// The AC group evaluator evaluates as the function evaluator does, with no frequency derivatives.
double ACFX(int f, std::span<const int> arguments, int factorCode, std::span<const double> x,
            std::span<const double> xdot, int m, std::span<const int> resultCodes, std::span<double> results, int ncols,
            std::span<double> derivatives, std::span<double> parameterDerivatives, int P, int parametersFlag,
            int& errorFlag) {
  EngineDescription& d = Description;
  const EvaluatorWork work{d.sensitivityValues.Stretch(0, d.sensitivityValues.Size()),
                           d.mixedDerivatives.Stretch(0, d.mixedDerivatives.Size()),
                           d.variableList.Stretch(0, d.variableList.Size()),
                           d.sensitivityList.Stretch(0, d.sensitivityList.Size()),
                           d.extraList.Stretch(0, d.extraList.Size())};
  const double value = FX(f, arguments, factorCode, x, xdot, m, resultCodes, results, ncols, derivatives, P,
                          ncols > 0 ? 1 : 0, parametersFlag, errorFlag, work);
  for (double& v : parameterDerivatives) v = 0.0;
  return value;
}

// The hand-over's stores, doing the least each must: no sensitivity parameter, no output list.
void SetACParameters(double*, const double*, const int&) {}
bool AllocateSensSpace(const int*, const int*, const int&, int) {
  SetSensitivityCount(0);
  return true;
}
bool PostProc(const int*, const int&) { return true; }
void InitOutputLists(double*, double*, double*, double*, double*, const int&, const int&, const int*, const int*,
                     const char*, const char*) {}
void GetOutputs(const int&, const int&, const int&, const int&) {}
void UpdateOutputData(const int*) {}
int conder() { return 1; }
bool SensitivityList(double*, const int*, const int*, const int&) { return true; }
bool GetHiddenParameters(const int&) { return true; }
void BuildSensDependencies(int& count) { count = 0; }
int GetSensDependencies(int, int*) { return 0; }
int GetSensOutputCount(int) { return 0; }
int SensParameterIndex(int) { return -1; }
double GetRegisterSensDerivative(int, int) { return 0.0; }
double GetSensHistory(int, int, int) { return 0.0; }
double GetSensHistoryV(int, int) { return 0.0; }
double GetStateSens(int, int) { return 0.0; }
double GetStateSensV(int, int) { return 0.0; }


void dellen(const int& count, const int& amax, const int& i, const int& L) {
  gDelays.amax = amax;
  if (i == 1) {
    gDelays.count = count;
    if (!gDelays.length.Allocate(static_cast<long>(count < 0 ? 0 : count) + 1)) {
      gDelays.count = 0;
      TraceEnter("dellen");
      TraceErrorExit("dellen", 1, 887);
      return;
    }
  }
  if (!gDelays.length.InRange(i)) return;
  gDelays.length(i) = L / 10000;
  if (gDelays.length(i) > gDelays.length(0)) gDelays.length(0) = gDelays.length(i);
}

int DelayHistoryLength(int i) { return gDelays.length.InRange(i) ? gDelays.length(i) : 0; }

void acppinit(const int& first, const int& last, const int& count, const int& valueCode, const int& nodeCode) {
  if (!gAcPost.initialised) {
    gAcPost.first = first - 1;
    gAcPost.last = last - 1;
    if (!gAcPost.pairs.Allocate(2 * (static_cast<long>(count < 0 ? 0 : count) + 1))) {
      TraceEnter("acppinit");
      TraceErrorExit("acppinit", 1, 902);
      return;
    }
    gAcPost.count = 0;
    gAcPost.initialised = true;
  }
  if (!gAcPost.pairs.InRange(2 * gAcPost.count + 1)) return;
  gAcPost.pairs(2 * gAcPost.count) = valueCode;
  gAcPost.pairs(2 * gAcPost.count + 1) = nodeCode;
  ++gAcPost.count;
}

int AcPostPairCount() { return gAcPost.count; }
void AcPostPair(int e, int& valueCode, int& nodeCode) {
  valueCode = gAcPost.pairs.InRange(2 * e - 1) ? gAcPost.pairs(2 * e - 2) : 0;
  nodeCode = gAcPost.pairs.InRange(2 * e - 1) ? gAcPost.pairs(2 * e - 1) : 0;
}

void STATEV() {}
void FreeStateValues() {}

void ResetAnalysisRecords(ResetKind) {
  gDelays = DelayHistoryLengths{};
  gAcPost = AcPostPairs{};
}
const char* GetVariableNameText(int k) {
  static std::string text;
  text = SlotText(k);
  return text.c_str();
}
// The printable name of a register item is its own name until the name lists print paths.
void GetSystemVariableName(const int* item, char* text, char*) {
  std::snprintf(text, kSystemVariableNameChars + 1, "%s", GetVariableNameText(item[2]));
}
int GetSensParameterList(int*) { return 0; }
void GetACResults(int, double*, double*) {}

// The result printers and the output accessors, doing the least the integration needs of them: no
// table or record is written yet; a restart after a breakpoint of kind 2 starts the method anew.
void TABHDR() {}
void OUTTAB() {}
void OUT9(int) {}
void OUTSPC(int) {}
void OUTFFT(double*) {}
void EvaluateAvailableOutputs(int) {}
void SAVSOL() {}
void RUNSTL(double, double T0, double TEND, double defaultRestart, DifferenceHistory& history,
            View1<double> startCopy, View1<double> weights, double& h, double& restartStep, int& K, int& kind) {
  if (kind == 2) {
    const double hr = defaultRestart > 0.0 ? defaultRestart : (TEND - T0) * 1e-5;
    h = std::min(h, hr);
    if (restartStep != 0.0) h = restartStep;
    for (int j = 1; j <= history.slots; ++j) history.hstep(j) = h;
    for (int i = 1; i <= history.N; ++i) {
      history.X(i, 1) = history.X(i, history.c);
      startCopy(i) = history.X(i, history.c);
      weights(i) = 1.0;
    }
    history.c = 1;
  }
  kind = 0;
  restartStep = 0.0;
  K = 1;
}
}  // namespace tirmex
