// The fixed output grid: the values at each grid time inside the last step come from the
// integration's own polynomial (the difference history), the description is evaluated there, the due
// grid channels write, and the state of the current point comes back.
#include <cmath>
#include <span>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/result_printers.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

// OFGRID's error by local index.
enum OfgridError { kInterpolationFailed = 1 };  // 614: no value at the output time
constexpr int kNoInterpolation = 614;

std::span<double> EngineX() { return {&RUNCOM.XVEC(1), static_cast<std::size_t>(kSystemVariableCapacity)}; }
std::span<double> EngineXD() { return {&RUNCOM.XD(1), static_cast<std::size_t>(kSystemVariableCapacity)}; }

// The due grid channels write the current point.
void WriteDueChannels(View1<double> spectrum, int& sampleCounter) {
  int active[kMaxOutputChannels] = {}, due[kMaxOutputChannels] = {}, every[kMaxOutputChannels] = {};
  int everyCount = 0;
  const int dueCount = GetOutputChannelLists(active, due, everyCount, every);
  for (int e = 0; e < dueCount; ++e) {
    if (active[e] == 0) continue;
    const int kind = OutputInterval(due[e] + 1).Type();
    if (RUNCOM.IMODE == kPeriodicKind && kind == 3) ++sampleCounter;
    if (kind == 7) {
      OUTTAB();
    } else if (kind > 7) {
      OUT9(kind);
    } else if (kind == 3) {
      const long first = 10L * (sampleCounter - 1) + 1;
      OUTFFT(sampleCounter >= 1 && first + 9 <= spectrum.Size() ? &spectrum(first) : nullptr);
    } else {
      OUTSPC(kind);
    }
  }
}

}  // namespace

bool InterpolateHistory(const DifferenceHistory& history, int q, double d, IntegrationCoefficients& co,
                        View1<double> x, View1<double> xdot) {
  if (!DIFCOF(history, d, q, co)) return false;
  const int c = history.c;
  for (int i = 1; i <= history.N; ++i) {
    double value = history.X(i, c), sum = 0.0;
    for (int m = 1; m <= q; ++m) {
      value += co.ALPHA(m) * history.X(i, history.Back(c, m));
      sum += co.BETA(m) * history.X(i, history.Back(c, m - 1));
    }
    x(i) = value;
    xdot(i) = co.BETA(1) * value - sum;
  }
  return true;
}

void PreviousPoint(const DifferenceHistory& history, View1<double> x) {
  // After the difference update the column before the current one holds x(TS) - x(TS - H).
  for (int i = 1; i <= history.N; ++i) x(i) = history.X(i, history.c) - history.X(i, history.prev(history.c));
}

void OFGRID(double TS, DifferenceHistory& history, View1<double> spectrum, double& tout, int q,
            IntegrationCoefficients& co, double TFIN, int& endFlag, int& sampleCounter) {
  PROCNM("OFGRID");
  const int N = history.N;
  View1<double> X(&RUNCOM.XVEC(1), N), XD(&RUNCOM.XD(1), N);
  const double H = history.hstep(history.c);
  const int P = RingSensitivityCount();
  const int sensitivities = P > 0 ? 1 : 0;
  // The derivative of the current point, brought back after the grid times. Only its first N
  // entries are written and read: the buffer is not cleared, which every output point would pay for.
  double xdotAtTS[kSystemVariableCapacity];
  for (int i = 1; i <= N; ++i) xdotAtTS[i - 1] = XD(i);
  // The grid times are evaluated where X and XD stand, not at the corrector's last iterate.
  SetSolutionVectors(EngineX(), EngineXD());
  for (;;) {
    endFlag = 0;
    if (std::fabs(TFIN - tout) <= 1e-4 * H) tout = TFIN;
    const double d = tout - TS;
    if (tout == TFIN) endFlag = 1;
    if (std::fabs(d + H) < 1e-4 * H) {
      // The previous point: its solution is the current one less the first difference.
      VV(kTimeRegister) = TS - H;
      PreviousPoint(history, X);
      if (!jaceval(2, 0, sensitivities)) break;
      // The level of the previous point is the current one less the first difference.
      for (int p = 1; p <= P; ++p)
        for (int i = 1; i <= N; ++i)
          PutSensHistory(GetSensHistory(i, history.c, p) - GetSensHistory(i, history.prev(history.c), p), i, 0, p);
    } else if (tout <= TFIN && std::fabs(d) >= 1e-4 * H) {
      if (!InterpolateHistory(history, q, d, co, X, XD)) {
        ERRMSG(kInterpolationFailed, kNoInterpolation, "OFGRID");
        break;
      }
      if (P > 0) InterpolateSensitivities(history, co, q, P);
      VV(kTimeRegister) = tout;
      if (!jaceval(2, 0, sensitivities)) break;
    }
    if (!fexpli(EngineX(), EngineXD(), 0)) break;
    if (RUNCOM.IPPOST(1, RUNCOM.IMODE) > 0) EvalPostOutputs();
    if (RUNCOM.KSTAT < 1) break;
    // The fixed values stand as the start of the run left them (nothing during a run changes
    // them) and the explicit variables were just computed here: the state values alone follow the
    // point, with their derivatives.
    SetSolutionVectors(EngineX(), EngineXD());
    if (!jaceval(3, 1, 0) || (P > 0 && !jaceval(3, 0, 1))) break;
    EvaluateAvailableOutputs(RUNCOM.IMODE);
    WriteDueChannels(spectrum, sampleCounter);
    // Back to the current point, its derivative included: the update after the step reads it.
    VV(kTimeRegister) = TS;
    for (int i = 1; i <= N; ++i) {
      X(i) = history.X(i, history.c);
      XD(i) = xdotAtTS[i - 1];
    }
    if (P > 0) CopySensLevel(N, P, history.c, 0);
    if (!jaceval(2, 0, sensitivities) || !fexpli(EngineX(), EngineXD(), 0)) break;
    if (RUNCOM.IMODE < kTransientKind) break;
    tout = NextOutputTime(IntegrationData.periodCount);
    if (TS + 1e-4 * H < tout) break;
  }
  PROCNM("OFGRID");
}

}  // namespace tirmex
