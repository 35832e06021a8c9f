/*
 * Sizes and releases the shared sensitivity arrays, and clears the stored output sensitivities
 * before a post-processing pass recomputes them. Allocation happens once until FreeNumIntegration
 * resets the structure; a failed attempt resets it too, so that a later call starts from nothing
 * and not from half the arrays.
 */
#include "engine/analyses/integration_sensitivities.hpp"

#include "engine/analyses/analyses.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"

namespace tirmex {
namespace {

IntegSensArrays& gSens = SensitivityHistory;

// AllocateNumIntegration's errors by local index.
enum AllocateNumIntegrationError {
  kNoRoomForSensitivityColumns = 1,  // 920: the state and output columns
  kNoRoomForSensitivityHistory       // 920: the history levels
};
constexpr int kNoRoomForSensitivitiesMessage = 920;

}  // namespace

bool AllocateNumIntegration(int N, int P) {
  if (gSens.allocated) return true;
  TraceEnter("AllocateNumIntegration");
  gSens.N = N < 0 ? 0 : N;
  gSens.P = P < 0 ? 0 : P;
  if (gSens.P > 0) {
    // The extra element per parameter is variable 0, the absent one: N = 3 and P = 2 give n = 8,
    // and the nine history levels together take 72.
    const long n = long(gSens.P) * (gSens.N + 1);
    if (!gSens.state.Allocate(n) || !gSens.post.Allocate(n)) {
      gSens = IntegSensArrays{};
      return TraceErrorExit("AllocateNumIntegration", kNoRoomForSensitivityColumns, kNoRoomForSensitivitiesMessage);
    }
    if (!gSens.history.Allocate(kSensitivityHistoryLevels * n)) {
      gSens = IntegSensArrays{};
      return TraceErrorExit("AllocateNumIntegration", kNoRoomForSensitivityHistory, kNoRoomForSensitivitiesMessage);
    }
  }
  gSens.allocated = true;
  TraceEnter("AllocateNumIntegration");
  return true;
}

void FreeNumIntegration() { gSens = IntegSensArrays{}; }

void EvalPostOutputs() {
  for (long i = 0; gSens.P > 0 && i < long(gSens.P) * (gSens.N + 1); ++i) gSens.post(i) = 0.0;
  FPOS();
}

}  // namespace tirmex
