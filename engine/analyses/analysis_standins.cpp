#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/dump_writer.hpp"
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

struct AcPostPairs {
  int first = 0, last = 0;
  int count = 0;
  RunArray<int> pairs;  // value code, node code
  bool initialised = false;
};
AcPostPairs gAcPost;

}  // namespace

void StampACDelays(std::span<double>, std::span<double>, double) {}
void FreePeriodicStore() { FreePeriodicSteps(); }
void FreeACResults() { gAcPost = AcPostPairs{}; }
double ACDELY(const int*, int&, int&, int&, int& status) {
  status = 0;
  return 0.0;
}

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

// The excitation stays as the caller set it; no display sweep gives no label.
void ACSVEC(std::span<double>, const int&) {}

void ResetAnalysisRecords(ResetKind) {
  ResetDumpWriter();
  ResetResultPrinters();
  ForgetIntegrationFailure();
  FreeDelayTables();
  gAcPost = AcPostPairs{};
}
// The analyses and the dump files of later work.
bool PeriodicSteadyState(double*) { return true; }
bool ACAnalysis(double*, int, int) { return true; }
int AllocateACOutputWork(int, double*, double*, double*) { return 1; }
void FreeACOutputWork() {}
void GetACResults(int, double*, double*) {}

// The spectrum printer writes nothing yet; the report of a breakpoint prints nothing yet, and a
// restart after one of kind 2 starts the method anew.
void OUTFFT(double*) {}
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
