// The integration driver: the settings that the hand-over gives once per run, the work vectors that
// the time loop and the corrector share, and the start of one integration.
#include <algorithm>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/solvers/jacobian_builders.hpp"

namespace tirmex {

IntegrationWork IntegrationData;

namespace {
constexpr int kNoRoomForIntegration = 900;
// InitNumericalIntegration's error by local index.
enum InitNumericalIntegrationError { kNoRoomForIntegrationArrays = 1 };  // 900
constexpr int kMaxordParameter = 10;

// The order the next integration runs up to: the pseudo-transient DC takes its own from the DC row
// (the hand-over's is that of the last analysis kind handed over), so the history must hold its
// ring too. An order the time loop refuses needs no room.
int RunningOrder() {
  const int order = RUNCOM.IMODE == kDcKind ? NearestInteger(RUNCOM.PAR(kMaxordParameter, kDcKind))
                                            : IntegrationData.MAXORD;
  return std::clamp(order, 1, kMaxIntegrationOrder);
}
}

// x and xdot address element 1 of the engine's vectors.
void SetIntegrationData(double* x, double* xdot, const double* channelTable, int N, int V1, int startEvaluation,
                        int maxord, int channelCount, int P) {
  IntegrationWork& w = IntegrationData;
  w.x = x;
  w.xdot = xdot;
  w.N = std::max(N, 0);
  w.A = std::max(V1, w.N + 1);
  w.startEvaluation = startEvaluation;
  w.MAXORD = maxord;
  // The timing keeps its lists in tables of ten channels.
  w.channelCount = std::clamp(channelCount, 0, kMaxOutputChannels);
  w.P = P;
  w.channels.Fill(0.0);
  for (int k = 1; k <= w.channelCount * kChannelWords && channelTable != nullptr; ++k) w.channels(k) = channelTable[k - 1];
}

bool InitNumericalIntegration() {
  TraceEnter("InitNumericalIntegration");
  IntegrationWork& w = IntegrationData;
  // A later integration with a larger system or a higher order needs larger vectors than the first.
  const int order = RunningOrder();
  if (!w.history.Exists() || w.A > w.sizedA || order > w.sizedOrder) {
    const int A = std::max(w.A, w.sizedA), maxord = std::max(order, w.sizedOrder);
    const long columns = static_cast<long>(maxord + 2) * A;
    bool ok = w.history.Allocate(columns);
    for (RunArray<double>* v : {&w.startCopy, &w.historySum, &w.predictor, &w.iterationStart, &w.zeroVector,
                                &w.residual})
      ok = ok && v->Allocate(A);
    ok = ok && w.iterates.Allocate(3L * A);
    if (!ok) {
      w.sizedA = w.sizedOrder = 0;
      w.history.Release();
      return TraceErrorExit("InitNumericalIntegration", kNoRoomForIntegrationArrays, kNoRoomForIntegration);
    }
    w.sizedA = A;
    w.sizedOrder = maxord;
  }
  View1<double> x = SolutionVector(), xdot = DerivativeVector();
  for (int i = 1; i <= w.N; ++i) {
    w.history(i - 1) = x(i);
    w.startCopy(i - 1) = x(i);
    xdot(i) = 0.0;
    w.zeroVector(i - 1) = 0.0;
    w.residual(i - 1) = 0.0;
  }
  // Level 1 (the start point's slot) holds the sensitivities of the start point.
  CopySensLevel(w.N, RingSensitivityCount(), 0, 1);
  TraceEnter("InitNumericalIntegration");
  return true;
}

bool NumericalIntegration(View1<double> weights, View1<double> saveArea, double endTime, View1<double> spectrum,
                          int lockState) {
  TraceEnter("NumericalIntegration");
  // The echo of input lines means nothing to the steps: it goes off for the rest of the session.
  Windows().SwitchEchoOff();
  IntegrationWork& w = IntegrationData;
  bool result = InitNumericalIntegration();
  if (result) {
    for (int i = 1; i <= w.N; ++i) weights(i) = 1.0;
    if (w.startEvaluation != 0 && w.N > 0) {
      const double none = 0.0;
      result = BuildFunctionVector(w.history.Stretch(0, w.N), w.zeroVector.Stretch(0, w.N),
                                   std::span<double>(DerivativeVector().Data(), static_cast<std::size_t>(w.N)),
                                   w.residual.Stretch(0, w.N),
                                   none);
    }
  }
  if (result) {
    DifferenceHistory history;
    history.columns = &w.history(0);
    history.A = w.sizedA;
    history.N = w.N;
    history.Link(w.MAXORD, 0.0);
    int A = w.sizedA;
    result = INTEG(saveArea, endTime, spectrum, lockState, A, history, WorkView(w.startCopy, w.N),
                   WorkView(w.historySum, w.N), weights, WorkView(w.predictor, w.N));
  }
  ELTIME("Transient solution");
  TraceEnter("NumericalIntegration");
  return result;
}

bool NumericalIntegration(double* weights, double& saveArea, double end, double& spectrum, int lockState) {
  return NumericalIntegration(View1<double>(weights, IntegrationData.N), View1<double>(&saveArea, 1), end,
                              View1<double>(&spectrum, 1), lockState);
}

bool RunNumericalIntegration(View1<double> weights, View1<double> saveArea, double& endTime, View1<double> spectrum,
                             int& lockState) {
  return NumericalIntegration(weights, saveArea, endTime, spectrum, lockState);
}


int AcceptedStepCount() { return IntegrationData.stepCount; }
double LastTimeStep() { return LastIntegrationFailure().step; }
bool LastTwoSolutions(int i, double& first, double& second) {
  const IntegrationFailurePoint& p = LastIntegrationFailure();
  if (p.step == 0.0 || i < 0 || i > p.N) return false;
  if (i == 0) {
    first = p.timeBefore;
    second = p.time;
  } else {
    first = p.solution(i) - p.increment(i);
    second = p.solution(i);
  }
  return true;
}

}  // namespace tirmex
