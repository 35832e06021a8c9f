// The periodic steady state: the storage of the analysis, its cycles of integration with the
// extrapolation of the period-end states, and the final period whose results are the analysis's.
#include "engine/analyses/periodic_steady_state.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/event_detection.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/step_control.hpp"
#include "engine/analyses/transport_delays.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/model.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

// Entries of the periodic analysis's parameter row.
constexpr int kParError = 1, kParNextrap = 2, kParPeriod = 3, kParM = 4, kParNper = 5, kParFft = 12, kParQ = 15;

// The decoder keeps Q + 2 M NPER within 50 periods when the cycles extrapolate, so M never needs
// more than 25; a larger value (no extrapolation, where M sizes nothing useful) is held there so
// that the storage stays bounded.
constexpr int kLargestM = 25;
constexpr int kLargestOrder = 2 * kLargestM;

constexpr int kTooManyPeriods = 243;
constexpr int kParameterOutOfRange = 629;
constexpr int kTooManyTransients = 616;
constexpr int kExtrapolationDiverges = 653;
constexpr int kTooManySpectrumOutputs = 654;
constexpr int kNoExtrapolationOrder = 655;
constexpr int kNoRoomForIntegration = 900;
constexpr int kNoRoomForVideo = 995;

// PeriodicSteadyState's error by local index.
enum PeriodicSteadyStateError { kNoRoomForPeriodicWork = 1 };  // 900: the period's work arrays
// PERCHK's error by local index.
enum PerchkError { kPeriodEndStoreFull = 1 };  // 616: 2 M + 2 columns exceed the store
// PERIS's errors by local index.
enum PerisError {
  kPlotBuffersUnavailable = 1,  // 995
  kExtrapolationOrderMissing,   // 655: M rounds to none
  kPeriodsBetweenSavesMissing,  // 629: NPER rounds to none
  kSpectrumOutputsOverflow,     // 654
  kPeriodsOverflow              // 243: Q + 2 M NPER beyond 50
};
// EXTRAP's error by local index.
enum ExtrapError { kEpsilonTableDiverges = 1 };  // 653

// The smallest change between two states, relative to the newest state's norm, that the odd levels
// of the epsilon table divide by.
constexpr double kSmallestRelativeChange = 1e-14;

struct PeriodicWork {
  RunArray<double> periodEnds, samples, epsilon;
  bool intervalSet = false;
  double start = 0.0, end = 0.0;
};
PeriodicWork gWork;

double Par(int j) { return RUNCOM.PAR(j, kPeriodicKind); }

// A closing line goes to the listing unit, and to the output-file unit when that is another one.
void WriteBoth(int spacing, const std::string& text) {
  DWRITE(RUNCOM.ConsoleUnit(), spacing, text);
  if (RUNCOM.OutputUnit() != RUNCOM.ConsoleUnit()) DWRITE(RUNCOM.OutputUnit(), spacing, text);
}

std::span<double> EngineSpan(View1<double> v) {
  return std::span<double>(v.Data(), v.Data() == nullptr ? 0 : static_cast<std::size_t>(kSystemVariableCapacity));
}

// The outputs of the point just written into the solution vector: its explicit variables first, so
// that the table of an extrapolated state shows them at that state.
void EvaluateOutputsAtSolution() {
  View1<double> x = SolutionVector(), xdot = DerivativeVector();
  if (x.Size() > 0 && (!fexpli(EngineSpan(x), EngineSpan(xdot), 0) || !ExplicitValuesFinite())) return;
  EvaluateAvailableOutputs(RUNCOM.IMODE);
}

// The statistics words and the limit of the period-end store: 2M + 2 columns must fit the 4800
// doubles of the extrapolation's budget per variable.
void PERCHK() {
  const int N = std::max(IntegrationData.N, 1);
  const int nmax = 4800 / N - 1;
  const int mmax = (nmax - 2) / 2;
  const double M = Par(kParM);
  RUNCOM.periodsPerIteration = static_cast<int>(2.0 * M);
  RUNCOM.periodsLowPass = static_cast<int>(Par(kParQ) + static_cast<double>(0.1f));
  if (static_cast<int>(2.0 * M) + 2 > nmax)
    ERRMSG(kPeriodEndStoreFull, kTooManyTransients, "MAX" + platform::EditI(mmax, 3));
}

// What the cycles cannot run with: no extrapolation order, periods between saves rounding to none,
// more periods than the store holds once rounded, more spectrum outputs than the sample store has
// rows.
void CheckPeriodicRequest(int NEX) {
  if (NEX > 0 && NearestInteger(Par(kParM)) < 1) ERRMSG(kExtrapolationOrderMissing, kNoExtrapolationOrder, "PERIS");
  if (NEX > 0 && NearestInteger(Par(kParNper)) < 1) ERRMSG(kPeriodsBetweenSavesMissing, kParameterOutOfRange, "PERIS");
  // The store holds the periods as they are counted, in whole periods.
  if (NEX > 0 && NearestInteger(Par(kParQ)) + 2.0 * NearestInteger(Par(kParM)) * NearestInteger(Par(kParNper)) > 50.0)
    ERRMSG(kPeriodsOverflow, kTooManyPeriods, "PERIS");
  if (Par(kParFft) != 0.0 && FFTOutputCount() > kSpectrumOutputs)
    ERRMSG(kSpectrumOutputsOverflow, kTooManySpectrumOutputs, "PERIS");
}

bool HasTransportDelays() {
  const int p = RUNCOM.DelayListPosition;
  return p > 0 && KK.InRange(p) && KK(p) > 0;
}

}  // namespace

void PERSIZ(int& N, int& Ncol, int& f, int& d) {
  N = std::max(IntegrationData.N, 0);
  const int M = std::clamp(NearestInteger(Par(kParM)), 0, kLargestM);
  d = 2 * M;
  Ncol = d + std::max(std::clamp(NearestInteger(Par(kParQ)), -1, 50), 1);
  f = Par(kParFft) != 0.0 ? 1 : 0;
}

bool PeriodicInterval(double& start, double& end) {
  if (!gWork.intervalSet) return false;
  start = gWork.start;
  end = gWork.end;
  return true;
}

bool PeriodicSteadyState(double* integ) {
  TraceEnter("PeriodicSteadyState");
  int N = 0, Ncol = 0, f = 0, d = 0;
  PERSIZ(N, Ncol, f, d);
  const long NC = 3L + static_cast<long>(d) * (d + 3) / 2;
  PeriodicWork& w = gWork;
  FreePeriodicSteps();
  bool ok = w.periodEnds.Allocate(static_cast<long>(N) * Ncol) && w.epsilon.Allocate(static_cast<long>(N) * NC);
  if (ok && f == 1)
    ok = w.samples.Allocate(static_cast<long>(kSpectrumOutputs) * kSpectrumSampleColumns);
  else
    w.samples.Release();
  // A run that cannot hold the analysis's storage fails with a message, not as a finished run.
  if (!ok) return TraceErrorExit("PeriodicSteadyState", kNoRoomForPeriodicWork, kNoRoomForIntegration);
  PERIS(View1<double>(integ, N), View1<double>(w.periodEnds.Data(), w.periodEnds.Size()),
        View1<double>(w.samples.Data(), w.samples.Size()), View1<double>(w.epsilon.Data(), w.epsilon.Size()),
        w.epsilon.Size());
  TraceEnter("PeriodicSteadyState");
  return true;
}

void FreePeriodicStore() {
  FreePeriodicSteps();
  gWork = PeriodicWork{};
}

void PERIS(View1<double> weights, View1<double> periodEnds, View1<double> samples, View1<double> epsilon,
           long epsilonSize) {
  PROCNM("PERIS");
  const int N = IntegrationData.N;
  if (N == 0) RUNCOM.PAR(kParNextrap, kPeriodicKind) = 0.0;
  const int NEX = NearestInteger(Par(kParNextrap)), NQ = NearestInteger(Par(kParQ));
  const double T = Par(kParPeriod), M = Par(kParM), NPER = Par(kParNper), Q = Par(kParQ);
  int sizeN = 0, Ncol = 0, f = 0, d = 0;
  PERSIZ(sizeN, Ncol, f, d);

  // The start of the analysis interval is the section's; its end covers one cycle. The step
  // settings of the integration read both, and never an interval shorter than one period.
  gWork.intervalSet = false;
  StepControlSettings section;
  INTPAR(section, kPeriodicKind, Table1<int, kParameterSlots>{});
  const double S0 = section.T0;
  const double cycleEnd = NEX <= 0 ? S0 + NQ * T : S0 + (2.0 * M * NPER + Q) * T;
  gWork.start = S0;
  gWork.end = std::max(cycleEnd, S0 + T);
  gWork.intervalSet = true;

  if (NEX > 0) PERCHK();
  CheckPeriodicRequest(NEX);
  jaceval(3, 0, 0);
  bool finish = RUNCOM.KSTAT <= 0;

  const bool delays = HasTransportDelays();
  const int NLOOP = std::max(NEX, 1);
  const int NITER = NLOOP + (NEX > 0 && delays ? 1 : 0);
  int k = 0, converged = 0;
  bool ranOut = true;
  for (int j = 1; j <= NITER && !finish; ++j) {
    if (RUNCOM.IECHO != 0) Windows().RestartPlot();
    if (Windows().PlotBuffersReady() == 0) ERRMSG(kPlotBuffersUnavailable, kNoRoomForVideo, " ");
    if (RUNCOM.KSTAT <= 0) {
      PROCNM("PERIS");
      return;
    }
    ++k;
    int lockState = std::min(k, 2);
    double end = k <= NLOOP ? cycleEnd : S0 + Q * T;
    OUTTAB();
    if (delays) ContinueDelayHistoryAt(S0);
    if (!RunNumericalIntegration(weights, periodEnds, end, samples, lockState)) {
      finish = true;
      break;
    }
    if (NEX > 0 && k <= NLOOP)
      EXTRAP(View1<const double>(periodEnds.Data(), periodEnds.Size()), epsilon, epsilonSize,
             View1<const double>(weights.Data(), weights.Size()), d, N, converged);
    if (RUNCOM.KSTAT <= 0) {
      finish = true;
      break;
    }
    if (delays) {
      // The delayed values must be those of the extrapolated state: one more cycle of Q periods
      // without extrapolation settles them.
      if (k == NITER && NEX > 0) {
        ranOut = false;
        break;
      }
      if (converged != 0) k = NITER - 1;
    } else if (converged != 0) {
      ranOut = false;
      break;
    }
  }

  if (!finish) {
    std::string closing = " STEADY STATE SOLUTION";
    if (ranOut) {
      k = std::max(NEX, 0);
      if (NEX <= 0)
        closing = " NO EXTRAPOLATIONS.  SOLUTION AFTER" + platform::EditI(NQ, 3) + " PERIOD(S)";
      else
        WriteBoth(2, "SLOW CONVERGENCE");
    }
    WriteBoth(2, closing.substr(0, 72));
    RUNCOM.periodicIterations = k;
    // The final period starts from a state, not from the last cycle's rates.
    View1<double> xdot = DerivativeVector();
    for (int i = 1; i <= xdot.Size(); ++i) xdot(i) = 0.0;
    if (RUNCOM.IECHO != 0) Windows().RestartPlot();
    // The final period's events go to infoev.dat.
    if (RUNCOM.eventUnits(kPeriodicKind) != 0 && !OpenEventInformation(kPeriodicKind)) finish = true;
  }
  if (!finish) {
    int lockState = -1;
    double end = S0 + T;
    if (delays) ContinueDelayHistoryAt(S0);
    if (RunNumericalIntegration(weights, periodEnds, end, samples, lockState)) {
      int continued = 0;
      if (Par(kParFft) != 0.0 && RUNCOM.IPVDO(kSpectrumSlot) > 0) {
        // The spectrum is drawn even when the display went away in the hold.
        const int echo = RUNCOM.IECHO;
        AGUIBK(continued, 1);
        RUNCOM.IECHO = echo;
      } else {
        AGUIBK(continued, 0);
      }
      if (Par(kParFft) != 0.0) RUNCOM.IMODE = -kPeriodicKind;
    }
  }
  ELTIME("Period. steady state");
  if (RUNCOM.IMODE == -kPeriodicKind) FF(View1<const double>(samples.Data(), samples.Size()));
  PROCNM("PERIS");
}

void EXTRAP(View1<const double> periodEnds, View1<double> epsilon, long epsilonSize, View1<const double> weights,
            int d, int N, int& converged) {
  const double BIG = RUNCOM.BIG;
  if (N < 1 || d < 2 || d > kLargestOrder) return;
  const long NC = 3L + static_cast<long>(d) * (d + 3) / 2;
  if (static_cast<long>(N) * NC > epsilonSize) return;
  auto E = [&](long column, int i) -> double& { return epsilon((column - 1) * N + i); };
  auto Y = [&](int j, int i) { return periodEnds(static_cast<long>(j - 1) * N + i); };
  View1<double> x = SolutionVector();
  const int out = RUNCOM.OutputUnit();

  for (int i = 1; i <= N; ++i) E(NC, i) = weights(i);
  // Columns are taken in turn; the anti-diagonal of level l from 0 holds entry (l, n - l) after the
  // arrival of state n + 1.
  Table<long, 0, kLargestOrder> previous, current;
  long next = 1;
  previous(0) = next++;
  for (int i = 1; i <= N; ++i) E(previous(0), i) = Y(1, i);
  for (int k = 1; k <= d; ++k) {
    current(0) = next++;
    double s = 0.0;
    for (int i = 1; i <= N; ++i) {
      E(current(0), i) = Y(k + 1, i);
      s += Y(k + 1, i) * Y(k + 1, i);
    }
    s = std::sqrt(s);
    for (int l = 1; l <= k; ++l) {
      current(l) = next++;
      for (int i = 1; i <= N; ++i) {
        const double a = E(current(l - 1), i), b = E(previous(l - 1), i), D = a - b;
        double value = 0.0;
        if (l == 1) {
          value = s != 0.0 && std::fabs(D) / s > kSmallestRelativeChange ? 1.0 / D : BIG;
        } else if (l % 2 == 1) {
          const bool changes = s == 0.0 ? D != 0.0 : std::fabs(D) / s > kSmallestRelativeChange;
          value = changes ? E(previous(l - 2), i) + 1.0 / D : BIG;
        } else if (a == BIG || b == BIG) {
          value = E(previous(l - 2), i);
        } else if (D == 0.0) {
          DWRITE(RUNCOM.ConsoleUnit(), 1, "DIVERGENCE");
          if (out != RUNCOM.ConsoleUnit()) DWRITE(out, 1, "DIVERGENCE");
          // The run ends in a numbered error: a stop without one would read as a finished analysis.
          ERRMSG(kEpsilonTableDiverges, kExtrapolationDiverges, "EXTRAP");
          converged = 0;
          return;
        } else {
          value = E(previous(l - 2), i) + 1.0 / D;
        }
        E(current(l), i) = value;
      }
    }
    if (k >= 2) {
      for (int i = 1; i <= N; ++i) x(i) = E(current(k), i);
      if (OPTCOM.debugP != 0) {
        DWRITE(out, 2, "EXTRAPOLATED VALUE LEVEL" + platform::EditI(k, 6));
        EvaluateOutputsAtSolution();
        OUTTAB();
      }
    }
    for (int l = 0; l <= k; ++l) previous(l) = current(l);
  }
  const long limit = previous(d);
  for (int i = 1; i <= N; ++i) x(i) = E(limit, i);
  EvaluateOutputsAtSolution();
  DWRITE(out, 2, "EXTRAPOLATED VALUE");
  OUTTAB();
  double r = 0.0;
  for (int i = 1; i <= N; ++i) {
    const double q = (E(limit, i) - Y(1, i)) / E(NC, i);
    r += q * q;
  }
  r = std::sqrt(r);
  for (int i = 1; i <= N; ++i) {
    x(i) = E(limit, i);
    E(1, i) = E(limit, i);
  }
  DWRITE(out, 2, " RELATIVE RESIDUAL" + platform::EditD(r, 15, 5, 1));
  if (r < std::min(100.0 * Par(kParError), 0.01)) converged = 1;
}

}  // namespace tirmex
