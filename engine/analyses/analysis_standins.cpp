#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/plot_feed.hpp"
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


}  // namespace

void FreePeriodicStore() { FreePeriodicSteps(); }
void FreeDelayTables() { gDelays = DelayHistoryLengths{}; }
double GetDelayedValue(int&, double& x, double&, double& slope, double* sensitivityValues, int& P) {
  slope = 0.0;
  for (int p = 0; p < P; ++p) sensitivityValues[p] = 0.0;
  return x;
}

bool PutDelayCoefficient(int, int, int, int, double) { return true; }
void ClearDelayAccumulators(const int*, int, int) {}
void AddDelayAccumulator(int, int, double) {}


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


void ResetAnalysisRecords(ResetKind) {
  ResetDumpWriter();
  ResetResultPrinters();
  ResetPlotFeed();
  ForgetIntegrationFailure();
  gDelays = DelayHistoryLengths{};
  FreeACResults();
}
// The analyses and the dump files of later work.
bool PeriodicSteadyState(double*) { return true; }
bool AllocateDelays(int, int) { return true; }
void ResetDelayHistory(int, const double*) {}

// The spectrum printer writes nothing yet.
void OUTFFT(double*) {}
}  // namespace tirmex
