#include "engine/analyses/integration_sensitivities.hpp"

#include "engine/analyses/analyses.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"

namespace tirmex {
namespace {

constexpr int kHistoryLevels = 9;

struct IntegSensArrays {
  int N = 0;
  int P = 0;
  bool allocated = false;
  RunArray<double> state;    // P (k) + p - 1, k = 0 .. N
  RunArray<double> history;  // P (9 k + level) + p - 1
  RunArray<double> post;     // P (k - 1) + p - 1, k = 1 .. N + 1

  // The positions of the three arrays, -1 outside them: callers pass the codes they hold, and a code
  // beyond the run's variables must not reach past the arrays.
  long StateAt(int k, int p) const { return k >= 1 && k <= N && p >= 1 && p <= P ? long(P) * k + p - 1 : -1; }
  long HistoryAt(int k, int level, int p) const {
    return k >= 1 && k <= N && level >= 0 && level < kHistoryLevels && p >= 1 && p <= P
               ? long(P) * (long(kHistoryLevels) * k + level) + p - 1
               : -1;
  }
  long PostAt(int k, int p) const { return k >= 1 && k <= N + 1 && p >= 1 && p <= P ? long(P) * (k - 1) + p - 1 : -1; }
};
IntegSensArrays gSens;

}  // namespace

bool AllocateNumIntegration(int N, int P) {
  if (gSens.allocated) return true;
  TraceEnter("AllocateNumIntegration");
  gSens.N = N < 0 ? 0 : N;
  gSens.P = P < 0 ? 0 : P;
  if (gSens.P > 0) {
    const long n = long(gSens.P) * (gSens.N + 1);
    if (!gSens.state.Allocate(n) || !gSens.post.Allocate(n)) {
      gSens = IntegSensArrays{};
      return TraceErrorExit("AllocateNumIntegration", 1, 920);
    }
    if (!gSens.history.Allocate(kHistoryLevels * n)) {
      gSens = IntegSensArrays{};
      return TraceErrorExit("AllocateNumIntegration", 2, 920);
    }
  }
  gSens.allocated = true;
  TraceEnter("AllocateNumIntegration");
  return true;
}

void FreeNumIntegration() { gSens = IntegSensArrays{}; }

void PutSensHistory(double value, int k, int level, int p) {
  const long at = gSens.HistoryAt(k, level, p);
  if (at >= 0) gSens.history(at) = value;
}
void PutStateSens(double value, int k, int p) {
  const long at = gSens.StateAt(k, p);
  if (at >= 0) gSens.state(at) = value;
}
double GetSensHistory(int k, int level, int p) {
  const long at = gSens.HistoryAt(k, level, p);
  return at >= 0 ? gSens.history(at) : 0.0;
}
double GetStateSens(int k, int p) {
  const long at = gSens.StateAt(k, p);
  return at >= 0 ? gSens.state(at) : 0.0;
}
double GetSensHistoryV(int k, int p) { return GetSensHistory(k, 0, p); }
double GetStateSensV(int k, int p) { return GetStateSens(k, p); }

void PutPostSens(int k, int p, double value) {
  const long at = gSens.PostAt(k, p);
  if (at >= 0) gSens.post(at) = value;
}
double GetPostSens(int k, int p) {
  const long at = gSens.PostAt(k, p);
  return at >= 0 ? gSens.post(at) : 0.0;
}

void EvalPostOutputs() {
  for (long i = 0; gSens.P > 0 && i < long(gSens.P) * (gSens.N + 1); ++i) gSens.post(i) = 0.0;
  FPOS();
}

}  // namespace tirmex
