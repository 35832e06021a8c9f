#pragma once
// The data that the integration driver, the corrector solve, the output timing, the time loop and
// the output grid share: the settings of the last hand-over and the work vectors that every
// integration after the first reuses.
#include "engine/analyses/integration.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

struct IntegrationWork {
  // Settings of the hand-over.
  double* x = nullptr;     // element 1 of the engine's solution vector
  double* xdot = nullptr;  // element 1 of its time derivatives
  int N = 0;
  int A = 0;  // leading dimension of the history (above N)
  int startEvaluation = 0;
  int MAXORD = 0;
  int channelCount = 0;
  int P = 0;
  Table1<double, kMaxOutputChannels * kChannelWords> channels;  // 7 words per channel, in order

  // Work vectors, 0-based: element i holds variable i + 1. Their sizes grow with A and MAXORD.
  RunArray<double> history, startCopy, historySum, predictor, iterationStart, zeroVector, residual;
  int sizedA = 0, sizedOrder = 0;

  // The corrector.
  int nextNewtonStep = 0;
  int newIntegration = 0;
  const int* frozen = nullptr;
  int trustRegionLimit = 0;
  int blocDisplay = 0;
  RunArray<double> iterates;  // 3 sweeps of N

  // Output timing.
  double nextTimes[kMaxOutputChannels] = {};
  // Grid times of each linear channel counted from its window start: its next time is start + k step,
  // not a sum of steps that drifts from the grid by a rounding per time.
  long gridIndex[kMaxOutputChannels] = {};
  int everyStepCount = 0;
  int everyStep[kMaxOutputChannels] = {};
  int dueCount = 0;
  int due[kMaxOutputChannels] = {};
  int dueActive[kMaxOutputChannels] = {};
  double nextOutputTime = 0.0;

  // The completed periods of a periodic transient (register "IPER"; the channels' period number).
  int periodCount = 0;
  // Accepted steps of the integration running (OLD and ZEROREF read it).
  int stepCount = 0;
};
extern IntegrationWork IntegrationData;

// The engine's vectors as views of N.
// Before any hand-over they are the engine's own.
inline View1<double> SolutionVector() {
  return View1<double>(IntegrationData.x != nullptr ? IntegrationData.x : &RUNCOM.XVEC(1), IntegrationData.N);
}
inline View1<double> DerivativeVector() {
  return View1<double>(IntegrationData.xdot != nullptr ? IntegrationData.xdot : &RUNCOM.XD(1), IntegrationData.N);
}
// A 0-based work vector as a 1-based view of n elements.
inline View1<double> WorkView(RunArray<double>& v, int n) {
  return View1<double>(n > 0 && v.Size() >= n ? &v(0) : nullptr, n);
}

// Is channel c (from 0) active in period p.
bool ChannelActive(int c, int p);
// The kept failure point of the last integration (time loop).
IntegrationFailurePoint& FailurePointStore();

}  // namespace tirmex

namespace tirmex {

// The sensitivities along the ring (level j of the sensitivity history is ring slot j).
// The number of sensitivity parameters of the running integration (0 for the pseudo-transient DC).
int RingSensitivityCount();
void CopySensLevel(int N, int P, int from, int to);
// Level 0 := the predictor of the levels (the current level at the first step).
void PredictSensitivities(const DifferenceHistory& H, const IntegrationCoefficients& co, int K, int P, bool first);
// The state array := the history sums of the levels; false when a product exceeds 1e50.
bool SensitivityHistorySum(const DifferenceHistory& H, const IntegrationCoefficients& co, int K, int P);
// The sensitivity solve at the new point into level n, then the state array := their derivatives.
void SolveSensitivitiesAtNewPoint(const DifferenceHistory& H, int n, double beta1, View1<const double> xdot, int P);
void UpdateSensDifferences(const DifferenceHistory& H, const IntegrationCoefficients& co, int n, int KNEXT, int P);
// Level 0 := the levels' polynomial at the offset the coefficients were formed for.
void InterpolateSensitivities(const DifferenceHistory& H, const IntegrationCoefficients& co, int q, int P);

}  // namespace tirmex
