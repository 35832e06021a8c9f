// The fixed output grid: the values at each grid time inside the last step come from the
// integration's own polynomial (the difference history), the description is evaluated there, the due
// grid channels write, and the state of the current point comes back.
#include <array>
#include <cmath>
#include <limits>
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
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

// The derivative coefficients of DIFCOF hold to this part of the step from either end.
constexpr double kNearEnd = 1e-4;
// Times closer than this part of their size are one time to TIME.
constexpr double kGridRounding = 4.0 * std::numeric_limits<double>::epsilon();
constexpr double kSmallestSpan = 1e-36;  // as DIFCOF's: a history without time spans no polynomial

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

bool SameGridTime(double a, double b) {
  // The time of no output (infinite) is reached by no time.
  if (!std::isfinite(a) || !std::isfinite(b)) return a == b;
  return std::fabs(a - b) <= kGridRounding * std::fmax(std::fabs(a), std::fabs(b));
}

bool GridTimeReached(double tout, double TS) { return tout <= TS || SameGridTime(tout, TS); }

bool InterpolateHistory(const DifferenceHistory& history, int q, double d, IntegrationCoefficients& co,
                        View1<double> x, View1<double> xdot) {
  const int c = history.c;
  const double H = history.hstep(c);
  if (std::fabs(d) >= kNearEnd * H && std::fabs(d + H) >= kNearEnd * H) {
    if (!DIFCOF(history, d, q, co)) return false;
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
  // Next to an end of the step the derivative coefficients divide by an offset next to 0 (and
  // cannot be formed on the previous point): the polynomial's coefficients and their slopes come
  // from its product form, term by term, which holds at the ends as well.
  if (q < 1 || q > kMaxIntegrationOrder) return false;
  std::array<double, kMaxIntegrationOrder + 1> slope{};
  co.ALPHA(0) = 1.0;
  double psi = 0.0;
  for (int m = 1, j = c; m <= q; ++m, j = history.prev(j)) {
    const double lead = d + psi;
    psi += history.hstep(j);
    if (!(std::fabs(psi) >= kSmallestSpan)) return false;
    co.ALPHA(m) = co.ALPHA(m - 1) * lead / psi;
    slope[static_cast<std::size_t>(m)] = (slope[static_cast<std::size_t>(m - 1)] * lead + co.ALPHA(m - 1)) / psi;
  }
  for (int i = 1; i <= history.N; ++i) {
    double value = history.X(i, c), rate = 0.0;
    for (int m = 1; m <= q; ++m) {
      const double phi = history.X(i, history.Back(c, m));
      value += co.ALPHA(m) * phi;
      rate += slope[static_cast<std::size_t>(m)] * phi;
    }
    x(i) = value;
    xdot(i) = rate;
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
    if (SameGridTime(tout, TFIN)) tout = TFIN;
    const double d = tout - TS;
    if (tout == TFIN) endFlag = 1;
    // A row stands at its grid time: the values of TS only when TS is that time (or when the grid
    // has ended and the end of the integration is written), else those of the polynomial there,
    // however close to an end of the step.
    if (d == -H) {
      // The previous point: its solution is the current one less the first difference.
      VV(kTimeRegister) = tout;
      PreviousPoint(history, X);
      if (!jaceval(2, 0, sensitivities)) break;
      // The level of the previous point is the current one less the first difference.
      for (int p = 1; p <= P; ++p)
        for (int i = 1; i <= N; ++i)
          PutSensHistory(GetSensHistory(i, history.c, p) - GetSensHistory(i, history.prev(history.c), p), i, 0, p);
    } else if (tout <= TFIN && d != 0.0) {
      if (!InterpolateHistory(history, q, d, co, X, XD)) {
        ERRMSG(kInterpolationFailed, kNoInterpolation, "OFGRID");
        break;
      }
      if (P > 0) InterpolateSensitivities(history, co, q, P);
      VV(kTimeRegister) = tout;
      if (!jaceval(2, 0, sensitivities)) break;
    }
    if (!fexpli(EngineX(), EngineXD(), 0) || !ExplicitValuesFinite()) break;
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
    // A step may hold any number of grid times: a stop signal ends the rows at a whole one.
    if (StopOnInterrupt()) break;
    tout = NextOutputTime(IntegrationData.periodCount);
    if (!GridTimeReached(tout, TS)) break;
  }
  PROCNM("OFGRID");
}

}  // namespace tirmex
