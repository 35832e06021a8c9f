#include "engine/analyses/dc_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/plot_feed.hpp"
#include "engine/analyses/result_printers.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/analyses/state_equations.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/branch_graph.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/frame/function_code.hpp"

namespace tirmex {
namespace {

constexpr int kError = 1, kMaxit = 9, kSmallDiagonal = 17, kConditionNumber = 18;
constexpr int kValuesTable = 0;
constexpr int kNoRoomForVideo = 994;
// DC's error by local index.
enum DcError { kVideoSpaceExhausted = 5 };  // 994: the display cannot grow for the point

// The class (1 to 3) of system variable s, from the type word of its record.
int VariableClass(int s) {
  const WordStore store = ControlCodeStore();
  const long entry = static_cast<long>(RUNCOM.IPSYS) + 1 + s;
  if (RUNCOM.IPSYS <= 0 || !store.Holds(entry)) return 0;
  const long record = std::labs(store(entry));
  if (!store.Holds(record)) return 0;
  const int c = store(record) / RUNCOM.CodeBoundary;
  return c == 0 ? 3 : c;
}

void SetVariable(int t, double value) {
  if (t >= 1 && t <= kSystemVariableCapacity) RUNCOM.XVEC(t) = value;
}
double Register(int code) {
  const int i = code - RUNCOM.CodeBoundary;
  return i >= 1 && i <= NWWREL ? VV(i) : 0.0;
}

// MAXIT is a count: rounded, and held inside what an int holds whatever the description says.
int IterationLimit() {
  const double given = RUNCOM.PAR(kMaxit, kDcKind);
  return static_cast<int>(std::isnan(given) ? 0.0 : std::clamp(std::round(given), 0.0, 2.0e9));
}

// Every equation of the system may be estimated.
constexpr int kEstimatedEquations = kSystemVariableCapacity;
constexpr int kElock = 21;

// The frozen flags that the DC solver receives.
Table1<int, kSystemVariableCapacity> FROZEN;
std::span<int> Frozen() { return std::span<int>(&FROZEN(1), kSystemVariableCapacity); }

// One walk of VOLTIN over the component list.
class NodeEstimate {
 public:
  explicit NodeEstimate(std::span<int> frozen) : frozen_(frozen) {}

  bool Run() {
    int best = 0, phase = 1;
    for (int pass = 1;; ++pass) {
      if (!Pass(pass, phase)) return false;
      if (count_ > best) {
        best = count_;
        phase = 1;
      } else if (phase == 1) {
        phase = 2;
      } else {
        break;
      }
    }
    if (RUNCOM.PAR(kElock, kDcKind) > 0)
      for (int i = 1; i <= static_cast<int>(frozen_.size()); ++i)
        frozen_[static_cast<std::size_t>(i - 1)] = i <= kEstimatedEquations && known_[static_cast<std::size_t>(i)] ? 1 : 0;
    return true;
  }

 private:
  bool Pass(int pass, int phase) {
    const ComponentList list(KK, RUNCOM.IPCOMP);
    const int n = list.Exists() ? list.Count() : 0;
    const int B = RUNCOM.CodeBoundary;
    for (int i = 1; i <= n; ++i) {
      const ComponentRecord r = list.Record(i);
      const int t = r.Kind();
      if (t == kTypeJump) {
        // The jump over a conditional group: word 4 holds -(B + its length).
        i += std::max(-r.Connection(1) - B, 0);
        continue;
      }
      const bool evaluated = t == kTypeVariable || t == kTypeE || t == kTypeCondition || (t == kTypeAssignment && pass == 1);
      if (!evaluated) continue;
      if (t == kTypeE && phase == 2) {
        if (r.Connection(1) == 0 || r.Connection(2) == 0) continue;
      } else if (phase == 2 && t != kTypeCondition) {
        continue;
      }
      double v = 0.0;
      bool usable = true;
      if (!Value(list, i, usable, v)) return false;
      if (!usable) continue;
      if (t == kTypeCondition) {
        if (v > 0) ++i;
      } else if (t == kTypeAssignment) {
        if (double* target = Register(list.LastWord(i))) *target = v;
      } else if (t == kTypeVariable) {
        Learn(r.Connection(1), v);
      } else if (phase == 1) {
        if (r.Connection(2) == 0) Learn(r.Connection(1), v);
        else if (r.Connection(1) == 0) Learn(r.Connection(2), -v);
      } else {
        const int a = r.Connection(1), b = r.Connection(2);
        if (Known(a) && Equation(b) && !Known(b)) Learn(b, RUNCOM.XVEC(a) - v);
        else if (Known(b) && Equation(a) && !Known(a)) Learn(a, RUNCOM.XVEC(b) + v);
      }
    }
    return true;
  }

  // The value of component i when every variable it reads is known; usable false otherwise.
  bool Value(const ComponentList& list, int i, bool& usable, double& v) {
    const ComponentRecord r = list.Record(i);
    const double* scale = r.ValueWord() != 0 ? Register(r.ValueWord()) : nullptr;
    v = scale != nullptr ? *scale : 1.0;
    if (!list.HasFunctionPart(i)) return true;
    const int B = RUNCOM.CodeBoundary;
    std::vector<int> arguments;
    for (int a = 1; a <= std::max(r.ArgumentCount(), 0); ++a) {
      const int c = r.Argument(a);
      // Variables and their derivatives beyond what is known, or slot codes, leave the value open.
      if (c >= 1 && c <= kSystemVariableCapacity && !known_[static_cast<std::size_t>(c)]) usable = false;
      if (c > 2 * kSystemVariableCapacity && c < B) usable = false;
      arguments.push_back(c);
    }
    if (!usable) return true;
    const std::span<const double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
    v *= FUNVAL(r.FunctionNumber(), arguments, RunFunctionCode(), x, xdot, 0, 0, 0);
    return RUNCOM.KSTAT > 0;
  }

  static bool Equation(int e) { return e >= 1 && e <= kEstimatedEquations; }
  bool Known(int e) const { return Equation(e) && known_[static_cast<std::size_t>(e)]; }
  void Learn(int e, double v) {
    if (!Equation(e) || known_[static_cast<std::size_t>(e)]) return;
    RUNCOM.XVEC(e) = v;
    known_[static_cast<std::size_t>(e)] = true;
    ++count_;
  }
  static double* Register(int code) {
    const int i = code - RUNCOM.CodeBoundary;
    return i >= 1 && i <= NWWREL ? &VV(i) : nullptr;
  }

  std::span<int> frozen_;
  // Every variable code a function may read has its flag.
  std::vector<bool> known_ = std::vector<bool>(kSystemVariableCapacity + 1, false);
  int count_ = 0;
};

bool HasDcSweep() {
  double range[4];
  int index = 0;
  char name[kDisplayNameBytes];
  return GetDefaultRecord(range, index, name) != 0;
}

// METHOD=TRANSI: a silent integration from the start of the DC interval to the TRANSI time carries
// the solution near the operating point before the solver starts. With no time given, a shift of
// the G diagonal stands in for the reactive terms that a purely resistive point lacks.
bool PseudoTransientStart(double* weights) {
  if (RUNCOM.dcMethod != kTransientMethod) return true;
  const bool shifted = RUNCOM.transiArgument == 0.0;
  const double dcTime = VV(kTimeRegister);
  if (shifted && AllocDiagonalShift(GraphNodeMarks()) == 0) return false;
  double none = 0.0;
  const bool reached = weights != nullptr && NumericalIntegration(weights, none, RUNCOM.transiArgument, none, 0);
  // Removed on failure too: a shifted diagonal must not reach a later analysis.
  if (shifted) RemoveDiagonalShift();
  for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XD(v) = 0.0;
  // The DC point is solved, evaluated and printed at the DC time, not at the pseudo-time reached.
  VV(kTimeRegister) = dcTime;
  return reached && RUNCOM.KSTAT > 0;
}

// After the explicit variables: the DC post-processing statements, before anything prints. They
// read the solution itself, not the solver's last evaluated iterate.
bool PostProcessing() {
  if (RUNCOM.IPPOST(1, kDcKind) == 0) return RUNCOM.KSTAT > 0;
  SetSolutionVectors({&RUNCOM.XVEC(1), kSystemVariableCapacity}, {&RUNCOM.XD(1), kSystemVariableCapacity});
  EvalPostOutputs();
  return RUNCOM.KSTAT > 0;
}

// SET in the $INITIAL of the D.C section: while an operating point is solved, penalty stamps of
// 1e4 times the largest linear conductance hold the capacitor voltages and inductor currents it
// names at their values; the stamps leave the constant part as soon as the point is out, so that no
// analysis after it sees them.
// Whether the solver's last Jacobian was assembled while the stamps stood: taking them out of the
// constant part does not take them out of a Jacobian already built from it.
bool gJacobianHeld = false;

class HeldReactiveElements {
 public:
  HeldReactiveElements() {
    gJacobianHeld = RUNCOM.frozenValuesFlag != 0;
    if (RUNCOM.frozenValuesFlag == 0) return;
    double largestG = 0.0, largestC = 0.0;
    MaxLinearCoefficients(largestG, largestC);
    scale_ = largestG != 0.0 ? largestG : 1.0;
    CLINMK(scale_);
  }
  ~HeldReactiveElements() { Release(); }
  HeldReactiveElements(const HeldReactiveElements&) = delete;
  HeldReactiveElements& operator=(const HeldReactiveElements&) = delete;

  void Release() {
    if (scale_ == 0.0) return;
    const double removal = -scale_;
    scale_ = 0.0;
    CLINMK(removal);
  }

 private:
  double scale_ = 0.0;
};

bool SavedSolutionOfDc() { return std::abs(RUNCOM.lastDumpRequest) / RUNCOM.CodeBoundary == kDcKind; }

}  // namespace

bool DcJacobianHeld() { return gJacobianHeld; }

void INIVAL() {
  const int k = RUNCOM.IMODE;
  if (k < 1 || k > kAnalysisKinds) return;
  const WordStore store = ControlCodeStore();
  const int N = std::min(Description.N, kSystemVariableCapacity);
  if (RUNCOM.IPINIT(k) > 0) {
    const ExpandedInitialValues triples(store, RUNCOM.IPINIT(k));
    for (int e = 1; triples.Holds(1) && e <= triples.Count() && triples.Holds(1 + 3 * e); ++e)
      if (triples.Variable(e) > 0) SetVariable(triples.Variable(e), Register(triples.ValueCode(e)));
  }
  if (RUNCOM.INITL(k) > 0) {
    const InitialValueList pairs(store, RUNCOM.INITL(k));
    for (int e = 1; pairs.Holds(1) && e <= pairs.Count() && pairs.Holds(2 * e + 1); ++e) {
      const int c = pairs.Variable(e);
      const double value = Register(pairs.ValueCode(e));
      if (c > 0 && c < RUNCOM.CodeBoundary) {
        SetVariable(c, value);
      } else if (c >= RUNCOM.CodeBoundary) {
        // V, I, %, T and Q*ALL name their class (T with V, Q with I); SYSVAR*ALL every variable.
        const int group = c % RUNCOM.CodeBoundary;
        const int m = (group - 1) % 3 + 1;
        for (int s = 1; s <= N; ++s)
          if (group == InitialValueList::kEveryVariableGroup || VariableClass(s) == m) SetVariable(s, value);
      }
    }
  }
}

bool VOLTIN(std::span<int> frozen) {
  TraceScope trace("VOLTIN");
  return NodeEstimate(frozen).Run() && RUNCOM.KSTAT > 0;
}

bool PREDC(std::span<const double> start, int firstPass) {
  TraceScope trace("PREDC");
  RUNCOM.IMODE = kDcKind;
  if ((!HasDcSweep() && RUNCOM.IPOUT(kDcKind) > 0) || RUNCOM.IPOUT(kDescriptionSlot) > 0) RUNHED("D.C. ANALYSIS");
  // Errors of the solve name the analysis, not the set-up that ended before it.
  ERRTXT("in D.C. ANALYSIS");
  SetAnalysisKind(kDcKind - 1);
  VV(kTimeRegister) = RUNCOM.intervalRecords(1, kDcKind);
  if (Description.delayCount > 0) ResetDelayHistory(kDcKind, &RUNCOM.intervalRecords(1, kDcKind));
  for (int v = 1; v <= kSystemVariableCapacity; ++v) {
    RUNCOM.XD(v) = 0.0;
    RUNCOM.XVEC(v) = static_cast<std::size_t>(v) <= start.size() ? start[static_cast<std::size_t>(v - 1)] : 0.0;
  }
  HeldReactiveElements held;
  if (firstPass != 0) INIVAL();
  SetPivotTolerances(RUNCOM.PAR(kSmallDiagonal, kDcKind), RUNCOM.PAR(kConditionNumber, kDcKind));
  FROZEN.Fill(0);
  const std::span<double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
  bool solved = false;
  if (RUNCOM.dcMethod == kContinuationMethod) {
    solved = CONMET(Frozen());
  } else if (VOLTIN(Frozen()) && PseudoTransientStart(RunVectorData(RunVector::kIntegration).data())) {
    for (double& d : xdot) d = 0.0;
    double radius = 1.0;
    const double eps = RUNCOM.PAR(kError, kDcKind);
    const int maxIterations = IterationLimit();
    const int blocCount = BlocPartition()[0];
    solved = dcsolver(x, xdot, radius, eps, Frozen(), maxIterations, blocCount, OPTCOM.showBlocit) != 0;
  }
  // The operating point's derivatives by the sensitivity parameters, before the explicit variables.
  if (solved && RUNCOM.KSTAT > 0 && RUNCOM.MSENS(kDcKind) > 0) SensSolve(x, xdot, 0);
  if (solved && RUNCOM.KSTAT > 0 && StateEquationsRequested()) STVALS();
  solved = solved && RUNCOM.KSTAT > 0 && fexpli(x, xdot, 0) && ExplicitValuesFinite() && PostProcessing();
  if (solved) {
    EvaluateAvailableOutputs(kDcKind);
    // A sweep prints its own points; the operating point alone prints when there is none.
    if ((!HasDcSweep() && RUNCOM.IPOUT(kDcKind) > 0) || RUNCOM.IPOUT(kDescriptionSlot) > 0) OUTTAB();
  }
  held.Release();
  FROZEN.Fill(0);
  // The phase is timed whether or not the solve succeeded; only a solution is saved: a failed or
  // stopped solve would write its last iterate over the solution an earlier run saved.
  ELTIME("DC solution");
  if (solved && RUNCOM.KSTAT > 0 && SavedSolutionOfDc()) SAVSOL();
  return solved && RUNCOM.KSTAT > 0;
}

}  // namespace tirmex

namespace tirmex {

bool dc(double* sweepVector, double* integ) {
  TraceScope trace("dc");
  double range[4];
  int index = 0;
  char name[kDisplayNameBytes] = {};
  if (GetDefaultRecord(range, index, name) == 0) return true;
  RUNCOM.IMODE = kDcKind;
  char label[81] = {};
  int length = 0;
  DSPVAL(label, length);
  if (RUNCOM.ConsoleUnit() != RUNCOM.OutputUnit() && length > 0)
    DWRITE(RUNCOM.OutputUnit(), 2, std::string_view(label, static_cast<std::size_t>(std::clamp(length, 0, 80))));
  const int N = std::clamp(Description.N, 0, kSystemVariableCapacity);
  for (int i = 1; i <= kSystemVariableCapacity; ++i) RUNCOM.XD(i) = 0.0;
  FROZEN.Fill(0);
  HeldReactiveElements held;
  double start = 0, stop = 0, step = 0, factor = 0;
  int n = 0;
  if (!STEPNO(range, start, stop, step, factor, n)) return RUNCOM.KSTAT > 0;
  SetSweepLabel(std::string_view(name, std::strlen(name)));
  // No listing on the console while the user watches the sweep in its window.
  const int listing = RUNCOM.ConsoleUnit();
  if (RUNCOM.IECHO != 0) RUNCOM.ConsoleUnit() = -std::abs(listing);
  const std::span<double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
  for (int i = 1; i <= N; ++i) sweepVector[i - 1] = RUNCOM.XVEC(i);
  double v = factor != 0.0 ? start / factor : start;
  double radius = 1.0;
  double plotted[kPlotPointValues] = {};
  const std::span<double> point(plotted);
  for (int j = 0; j <= n; ++j) {
    v = factor == 0.0 ? start + j * step : v * factor;
    if (index >= 1 && index <= NWWREL) VV(index) = v;
    if (RUNCOM.nstepRegister >= 1 && RUNCOM.nstepRegister <= NWWREL) VV(RUNCOM.nstepRegister) = v;
    if (!CONUPD(DisplayParameter.dependents)) break;
    // The predictor: each point starts from the line through the two before it.
    for (int i = 1; i <= N; ++i) {
      const double d = j > 0 ? RUNCOM.XVEC(i) - sweepVector[i - 1] : 0.0;
      sweepVector[i - 1] = RUNCOM.XVEC(i);
      RUNCOM.XVEC(i) += d;
    }
    // The user may stop before the first point while no display window stands to be asked.
    if (RUNCOM.IECHO != 0 && j == 0 && Windows().IsRunDisplayUp() == 0) {
      int aborted = 0;
      if (REQSTP(-1, aborted) || aborted != 0) break;
    }
    if (!PseudoTransientStart(integ)) break;
    if (dcsolver(x, xdot, radius, RUNCOM.PAR(kError, kDcKind), Frozen(), IterationLimit(), BlocPartition()[0],
                 OPTCOM.showBlocit) == 0 ||
        RUNCOM.KSTAT <= 0)
      break;
    if (RUNCOM.MSENS(kDcKind) > 0) SensSolve(x, xdot, 0);
    if (RUNCOM.KSTAT > 0 && StateEquationsRequested()) STVALS();
    if (RUNCOM.KSTAT <= 0 || !fexpli(x, xdot, 0) || !ExplicitValuesFinite() || !PostProcessing()) break;
    EvaluateAvailableOutputs(kDcKind);
    if (RUNCOM.IECHO != 0 && j == 0) Windows().FlushTableWindow(kValuesTable);
    TRAPLO(point, std::min(j, 1));
    if (Windows().IsVideoActive() != 0) ERRMSG(kVideoSpaceExhausted, kNoRoomForVideo, " ");
    if (RUNCOM.KSTAT <= 0) break;
    if (RUNCOM.IPOUT(kDcKind) != 0 || RUNCOM.IPOUT(kDescriptionSlot) != 0) OUTTAB();
    if (RUNCOM.IPDUMP(kDcKind) != 0 && RUNCOM.OutputUnit() > 0)
      for (int i = 1; i <= RUNCOM.NINTVL && i <= 10; ++i)
        if (OutputInterval(i).Type() >= kIntervalDumpBase + 1) OUT9(OutputInterval(i).Type());
    if (RUNCOM.KSTAT <= 0 || StopOnInterrupt()) break;
  }
  RUNCOM.ConsoleUnit() = listing;
  held.Release();
  FROZEN.Fill(0);
  ELTIME("DC solution");
  // A sweep that failed or was stopped keeps the solution saved before it.
  if (RUNCOM.KSTAT > 0 && SavedSolutionOfDc()) SAVSOL();
  return RUNCOM.KSTAT > 0;
}

}  // namespace tirmex
