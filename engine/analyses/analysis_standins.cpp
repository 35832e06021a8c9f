#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_standins.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/output_access.hpp"
#include "engine/analyses/result_printers.hpp"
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
double LastTimeStep() { return 0.0; }
void StampACDelays(std::span<double>, std::span<double>, double) {}
void FreePeriodicStore() { FreePeriodicSteps(); }
void FreeDelayTables() { gDelays = DelayHistoryLengths{}; }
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
int AcceptedStepCount() { return 0; }

bool PutDelayCoefficient(int, int, int, int, double) { return true; }
void ClearDelayAccumulators(const int*, int, int) {}
void AddDelayAccumulator(int, int, double) {}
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

// The hand-over's stores, doing the least each must: no output list.
void SetACParameters(double*, const double*, const int&) {}
void SetIntegrationData(double*, double*, const double*, int, int, int, int, int, int) {}
void InitOutputLists(double*, double*, double*, double*, double*, const int&, const int&, const int*, const int*,
                     const char*, const char*) {}
void GetOutputs(const int&, const int&, const int&, const int&) {}
void UpdateOutputData(const int*) {}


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

// The output accessors, doing the least: the stand-in table outputs, the AC ones as voltages from
// the AC solution (columns 1 and 2 of the AC result vector), and the pole-zero store.
namespace {
struct StandInOutputs {
  std::vector<StandInTableOutput> table[kAnalysisKinds + 1];
  std::vector<double> values;  // re, im per output
  int storeEntries = 0;
  std::vector<double> store;   // re, im per entry, rows one after another
  std::vector<int> exponents;
};
StandInOutputs gOutputs;

double SolutionPart(int column, int v) {
  const int NN = Description.N + 1;
  const long at = static_cast<long>(column - 1) * NN + (v - 1);
  if (v < 1 || v > Description.N || !Description.acResults.InRange(at)) return 0.0;
  return Description.acResults(at);
}
bool StoreEntry(int row, int position, std::size_t& at) {
  if (row < 0 || row > static_cast<int>(gOutputs.table[kAcKind].size()) || position < 0 || position >= gOutputs.storeEntries)
    return false;
  at = static_cast<std::size_t>(row) * static_cast<std::size_t>(gOutputs.storeEntries) +
       static_cast<std::size_t>(position);
  return at < gOutputs.exponents.size();
}
}  // namespace

void SetStandInTableOutputs(int k, std::vector<StandInTableOutput> outputs) {
  if (k < 1 || k > kAnalysisKinds) return;
  gOutputs.table[k] = std::move(outputs);
  gOutputs.values.assign(2 * gOutputs.table[kAcKind].size(), 0.0);
  gOutputs.storeEntries = 0;
  gOutputs.store.clear();
  gOutputs.exponents.clear();
}
int TableOutputCount(int k) { return k >= 1 && k <= kAnalysisKinds ? static_cast<int>(gOutputs.table[k].size()) : 0; }
int GetTableOutputLabel(int k, int i, int& type, int& adr1, int& adr2, int& sensitivityFlag, char* label80) {
  type = adr1 = adr2 = sensitivityFlag = 0;
  std::memset(label80, ' ', 80);
  if (i < 1 || i > TableOutputCount(k)) return 0;
  const StandInTableOutput& o = gOutputs.table[k][static_cast<std::size_t>(i - 1)];
  type = 1;
  adr1 = o.first;
  adr2 = o.second;
  sensitivityFlag = o.sensitivity;
  const std::size_t n = std::min<std::size_t>(o.label.size(), 80);
  std::memcpy(label80, o.label.data(), n);
  return static_cast<int>(n);
}
// The table values in list order: the voltage between the two variables of each stand-in output.
int NextTableOutputValue(const int& k, double& value) {
  static int cursor[kAnalysisKinds + 1] = {};
  value = 0.0;
  if (k < 1 || k > kAnalysisKinds) return 0;
  if (cursor[k] >= TableOutputCount(k)) {
    cursor[k] = 0;
    return 0;
  }
  const StandInTableOutput& o = gOutputs.table[k][static_cast<std::size_t>(cursor[k]++)];
  auto x = [](int v) { return v >= 1 && v <= kSystemVariableCapacity ? RUNCOM.XVEC(v) : 0.0; };
  value = x(o.first) - x(o.second);
  return 1;
}
int InitPoleZeroStore(int n) {
  const std::size_t entries = (gOutputs.table[kAcKind].size() + 1) * static_cast<std::size_t>(std::max(n, 0));
  gOutputs.storeEntries = std::max(n, 0);
  gOutputs.store.assign(2 * entries, 0.0);
  gOutputs.exponents.assign(entries, 0);
  return static_cast<int>(gOutputs.table[kAcKind].size());
}
void PutPoleZeroRoot(int row, int position, int exponent, double re, double im) {
  std::size_t at = 0;
  if (!StoreEntry(row, position, at)) return;
  gOutputs.exponents[at] = exponent;
  gOutputs.store[2 * at] = re;
  gOutputs.store[2 * at + 1] = im;
}
void GetPoleZeroRoot(int row, int position, int& exponent, double& re, double& im) {
  std::size_t at = 0;
  exponent = 0;
  re = im = 0.0;
  if (!StoreEntry(row, position, at)) return;
  exponent = gOutputs.exponents[at];
  re = gOutputs.store[2 * at];
  im = gOutputs.store[2 * at + 1];
}
void EvaluateACAvailableOutputs() {
  for (std::size_t i = 0; i < gOutputs.table[kAcKind].size(); ++i) {
    const StandInTableOutput& o = gOutputs.table[kAcKind][i];
    gOutputs.values[2 * i] = SolutionPart(1, o.first) - SolutionPart(1, o.second);
    gOutputs.values[2 * i + 1] = SolutionPart(2, o.first) - SolutionPart(2, o.second);
  }
}
void GetACOutputPair(int i, double* pair) {
  const bool in = i >= 1 && i <= static_cast<int>(gOutputs.table[kAcKind].size());
  pair[0] = in ? gOutputs.values[2 * static_cast<std::size_t>(i - 1)] : 0.0;
  pair[1] = in ? gOutputs.values[2 * static_cast<std::size_t>(i - 1) + 1] : 0.0;
}
// The excitation stays as the caller set it; no display sweep gives no label.
void ACSVEC(std::span<double>, const int&) {}
double DSPVAL(char*, int& length) {
  length = 0;
  return 0.0;
}

void ResetAnalysisRecords(ResetKind) {
  ResetDumpWriter();
  ResetResultPrinters();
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
void GetACResults(int, double*, double*) {}
}  // namespace tirmex
