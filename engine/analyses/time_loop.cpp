// The time loop: integrates the equation system from the start of the interval to its end with
// variable step and order, for the transient analysis, the periodic steady state and the
// pseudo-transient DC start. Per step: the breakpoints, the predictor, the corrector, the error
// estimate and the acceptance test; after an accepted step the breakpoints move on, the history is
// updated, the next order and step are chosen and the due outputs are written.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/plot_feed.hpp"
#include "engine/analyses/result_printers.hpp"
#include "engine/analyses/dc_analysis.hpp"
#include "engine/analyses/derivative_orders.hpp"
#include "engine/analyses/event_detection.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/held_levels.hpp"
#include "engine/analyses/impulse_check.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/series_start.hpp"
#include "engine/analyses/switching_instants.hpp"
#include "engine/analyses/transport_delays.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr int kParError = 1, kParPeriod = 3, kParNper = 5, kParHmin = 6, kParHmax = 7, kParQ = 15,
              kParSmallDiagonal = 17, kParConditionNumber = 18;
// INTEG's errors by local index.
enum IntegError {
  kNoError = 0,
  kStepTooSmall,          // 607: the history allows no smaller step
  kDivergedFirst,         // 608: the corrector's last failure of kind 1
  kDivergedSecond,        // 608: of kind 2
  kDivergedOther,         // 608: of any other kind
  kNoProgress,            // 607: the step cut back to no progress
  kEventSearchDiverged,   // 609
  kOverflow,              // 610: the history sum
  kNoRoomForStepLock,     // 650
  kNoRoomForVideo,        // 994: the display's point
  kNoRoomForStepLog,      // 994: the step table's row
  kOrderOutOfRange,       // 629: the maximum order
  kPeriodCountOutOfRange,  // 629: the periods of a periodic transient
  kErrorOutOfRange,        // 629: ERROR given by a variable of the description
  kErrorBeyondArithmetic,  // 630: the step cut for estimates at the arithmetic's resolution
  kImpulse,                // 631: a variable carries an impulse at the start of a series
  kStepLimitsCross         // 632: HMIN above HMAX, one of them given by a variable of the description
};
constexpr int kIntegMessages[kStepLimitsCross + 1] = {0,   607, 608, 608, 608, 607, 609, 610, 650,
                                                      994, 994, 629, 629, 629, 630, 631, 632};
// The failures of the solution itself, whose message names a value the last evaluation left not a
// finite number; the others are of the settings or of room.
constexpr bool SolveFailure(IntegError e) {
  return e == kStepTooSmall || e == kDivergedFirst || e == kDivergedSecond || e == kDivergedOther ||
         e == kNoProgress || e == kEventSearchDiverged || e == kOverflow || e == kErrorBeyondArithmetic;
}
constexpr int kIntegrationTable = 1;
// The steps a series takes before the levels of the floating sets join the states' test; the first
// steps of a series solved again after states forced to jump, at most.
constexpr int kLevelsOutAtStart = 10, kForcedStarts = 3;
// A state that a switching moves at once by this many times ERROR, as the error test weighs it, has
// jumped there.
constexpr double kStateJumpOverError = 10.0;
// Checked readings of the determinant's sign that rounding may have signed before the signs are no
// longer read; factorisations that bracket an unstable pole, at most.
constexpr int kPoleUntoldTries = 8, kPoleProbes = 24;
// Step matrices of steps shorter than the span over this are not read: there G is little more than a
// rounding beside s C, and the sign the pivots give can be the rounding's (a passive network whose
// inductors a current source holds read a pole there, and its steps held below it went to 1E-19 s).
// A real pole that fast overflows the values within that share of the span.
constexpr double kPoleSpanSteps = 1e8;
constexpr const char* kStepTableHeading =
    "   Step Substit. Factoriz. Diag.Mod Order     Time       Steplength  TruncError";
constexpr int kStatusTextWidth = 80;
constexpr std::string_view kBreakpointText = "TimeControlled";

IntegrationFailurePoint gFailure;

// The explicit variables stand behind the N implicit ones in the engine's vectors.
std::span<double> EngineSpan(View1<double> v) {
  return {v.Data(), static_cast<std::size_t>(v.Data() != nullptr ? kSystemVariableCapacity : 0)};
}

double Par(int j) { return RUNCOM.PAR(j, RUNCOM.IMODE); }
// A value as the bracket of a message shows it: 1.000E-20.
std::string ShortValue(double v) {
  const std::string text = platform::EditE(v, 10, 3, 1);
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? text : text.substr(first);
}

void SetRegister(int index, double value) {
  if (index >= 1) VV(index) = value;
}

// One call of the time loop: its settings, its ring and its words.
class TimeLoop {
 public:
  TimeLoop(View1<double> saveArea, double& endTime, View1<double> spectrum, int& lockState, DifferenceHistory& history,
           View1<double> startCopy, View1<double> historySum, View1<double> weights, View1<double> predictor)
      : saveArea_(saveArea), endTime_(endTime), spectrum_(spectrum), lockState_(lockState), H_(history),
        startCopy_(startCopy), s_(historySum), w_(weights), predictor_(predictor) {}
  bool Run();

 private:
  bool Fail(IntegError error) {
    failure_ = ErrorBeyondArithmetic(error) ? kErrorBeyondArithmetic : error;
    return false;
  }
  // The step cut for its error estimates alone (no corrector failed) until the history takes no
  // shorter one or overflows, while the variables that decide the estimates are measured at what
  // the arithmetic resolves of them: no step length meets ERROR there. A solution that escapes, or
  // a method's error that no step meets, fails as it is.
  bool ErrorBeyondArithmetic(IntegError error) const {
    if (error != kOverflow && error != kStepTooSmall && error != kNoProgress) return false;
    return st_.lastFailure == 0 && atResolution_;
  }
  // The corrector's failure by the kind of its last one.
  bool Diverged(int kind) { return Fail(kind == 1 ? kDivergedFirst : kind == 2 ? kDivergedSecond : kDivergedOther); }
  // What the step table shows of an accepted step.
  struct StepRecord {
    int step = 0, substitutions = 0, factorizations = 0, pivots = 0, order = 0;
    double time = 0.0, h = 0.0, error = 0.0;
  };
  // A first point of a series is accepted without a test; the second step's test may take it back
  // and start the series again. What the point writes (its step record, its display point and its
  // every-step channels) waits for that test, with the outputs evaluated at the point.
  struct HeldPoint {
    bool held = false;
    double time = 0.0;
    std::vector<double> outputs;
    StepRecord record;
  };
  bool SetUp();
  bool ReadBoundSettings();
  bool BoundSettingsHold();
  std::string BoundSettingText(int j) const;
  void SolveFirstStepAgain();
  bool StartStepTable();
  StepRecord CurrentStepRecord(int step, double time, double h, double error) const;
  bool LogStep(const StepRecord& record);
  bool HoldsFirstPoint() const;
  void Hold(const StepRecord& record);
  bool WriteHeld(HeldPoint& point);
  bool WritePoint(const StepRecord& record);
  bool EveryStepOutputs();
  bool Step(bool& done);
  bool Corrector(bool& accepted, bool& retry);
  bool SwitchingAtEnd(bool& retry);
  bool SettleAtSwitching();
  void RestartAtSwitching(const SettledInstant& settled);
  bool FirstStepPastCornerTooLong();
  bool FollowUnstablePole(bool& retry);
  bool PoleSignUntold();
  bool UsesPoleWatch() const;
  void FindLevels();
  double WeighFloatingLevels(double error, const LevelShare& share);
  bool ShortStep();
  StartTaken ConsistentStart();
  bool DecidedAtResolution(View1<const double> xnew) const;
  void RejoinLevels();
  bool RefuseImpulse(bool& refused);
  bool RefuseImpulseFrom(View1<const double> start, double h, bool given, bool& refused);
  void BackToSeriesStart();
  bool ListsGrid() const;
  void EndOnGridTime(int n);
  bool InterpolationHolds();
  double GridSpacing() const;
  bool AfterAcceptance(bool& done);
  bool GridOutputs(bool& done);
  bool ListGrid(double TS, int q, bool& done);
  bool NextPeriod(bool& done);
  void Progress();
  std::string DebugLine() const;
  void Finish();
  View1<double> Column(int j) const { return View1<double>(&H_.X(1, j), N_); }
  // N values into a view of at least N (the vectors of one integration all hold N).
  void Copy(const double* from, View1<double> to) const {
    if (from != nullptr && N_ > 0 && to.Size() >= N_ && to.Data() != nullptr)
      std::copy(from, from + N_, to.Data());
  }

  View1<double> saveArea_;
  double& endTime_;
  View1<double> spectrum_;
  int& lockState_;
  DifferenceHistory& H_;
  View1<double> startCopy_, s_, w_, predictor_;
  View1<double> x_, xdot_;

  // The sensitivities of the start point, for a restart of the first step.
  void KeepSensStart() {
    sensStart_.assign(static_cast<std::size_t>(N_) * P_, 0.0);
    for (int p = 1; p <= P_; ++p)
      for (int i = 1; i <= N_; ++i) sensStart_[static_cast<std::size_t>((p - 1) * N_ + i - 1)] = GetSensHistory(i, 1, p);
  }
  void RestoreSensStart() {
    for (int p = 1; p <= P_ && !sensStart_.empty(); ++p)
      for (int i = 1; i <= N_; ++i) PutSensHistory(sensStart_[static_cast<std::size_t>((p - 1) * N_ + i - 1)], i, 1, p);
  }
  std::vector<double> sensStart_;
  int P_ = 0;
  int N_ = 0, mode_ = 0, maxord_ = 0, NPER_ = 1, blocCount_ = 1;
  bool periodic_ = false, debug_ = false, solverFailed_ = false;
  int savedEcho_ = 0;
  StepControlSettings set_;
  TimeLoopState st_;
  PeriodBookkeeping period_;
  IntegrationCoefficients co_;
  Table1<int, kParameterSlots> bindings_;  // value codes of the parameters given by a variable
  // The start point of a run without a DC solution holds values no solve gave: a parameter given by
  // a variable is read there only while in range, and is otherwise taken from the row until the
  // first solved point gives it (its first step is then solved again with it).
  bool unsolvedStart_ = false, provisional_ = false;
  Table1<double, kParameterSlots> rowValues_;  // the row's own values, before a variable gave any
  BreakpointList breakpoints_;
  EventSearch events_;
  bool Events(bool& redo, bool& postEvent);
  bool Plot(int first);
  std::array<double, kPlotPointValues> plotPoint_{};
  double TN_ = 0.0, TEND_ = 0.0, TSPAN_ = 0.0, outputTime_ = 0.0, trustRadius_ = 1.0, error_ = 0.0;
  double failureStep_ = 0.0;
  IntegError failure_ = kNoError;
  int stepFailure_ = 0;  // the corrector's last failure that cut the step since the last accepted one
  double restartTime_ = 0.0;  // the time of the start point in startCopy_, where a restart of the first step goes
  // The floating parts of the network (node voltages that capacitors join and nothing ties down),
  // found at the first error estimate of the integration (the first Jacobian of its corrector): the
  // error test leaves their levels out.
  FloatingParts levels_;
  bool levelsFound_ = false;
  // The last estimate whose rejection the floating levels still in the test decided alone.
  LevelDecision levelsDecision_;
  std::vector<double> rounding_;  // what the solve resolves of each variable at the new point (RowRounding)
  std::vector<double> levelRounding_;  // and of each floating set's level
  DerivativeChains chains_;  // the states weighed with the other variables (derivative_orders.hpp)
  // The values the short steps of a series found (empty when none).
  ShortStepValues shortStep_;
  // The levels the network's structure splits off the states' test; whether the levels showed that
  // they follow the steps (all of them then stay out).
  std::vector<char> structuralSplit_;
  bool levelsFollowSteps_ = false;
  int forcedStarts_ = 0;  // first steps of the series solved again after a state forced to jump
  int partStarts_ = 0;    // and after a condition took another part at the start
  bool startJumped_ = false;  // the first step of the series started from values after a jump
  bool atResolution_ = false;  // the last try failed its test on states measured at their resolution
  std::string failureName_;    // what the failure's message names, when it names something
  // The step ends on a switching instant; a crossing is being located (the step first tried before).
  bool switchInstant_ = false, switchLocating_ = false;
  double switchSavedStep_ = 0.0;
  bool pastCorner_ = false;  // the next step is the first after a switching instant
  // The sign of det(G + factor C) of a linear network at the largest factor (the shortest step) whose
  // factors told it: a step matrix of a smaller factor with the other sign has a real pole with a
  // positive real part between the two, which the longer step damps instead of following.
  double poleReferenceFactor_ = 0.0;
  int poleReferenceSign_ = 0;
  int poleUntold_ = 0;       // checked readings that rounding may have signed, since the last told one
  double poleStep_ = 0.0;    // the longest step that follows the pole found, 0 while none is
  double poleSameSign_ = 0.0;  // the factor of the last step matrix read with the reference's sign
  // The first point of the series being tested.
  HeldPoint held_;
  std::vector<double> currentOutputs_;  // the current point's outputs while a held point writes
  double resumeStep_ = 0.0;  // the proposal a step ending on a grid time was shortened from
  int Kused_ = 1, lastKnext_ = 1, modifiedPivots_ = 0, lastPercent_ = -1, sampleCounter_ = 0, accepted_ = 0;
  // The breakpoint the step being tried ends on, and the one the last accepted step ended on.
  int hitFound_ = 0, hitIndex_ = 0, hitKind_ = 0, pendingKind_ = 0, beyond_ = 0;
  double hitRestart_ = 0.0, pendingRestart_ = 0.0;
  // Further crossings at the point of the event, reported after it.
  std::vector<CoincidingEvent> hitCoinciding_, pendingCoinciding_;
  // What the report of a breakpoint or event shows: its label up to a NUL in the first half, its
  // interval line in the second; the crossing direction and the interval of the left side.
  std::array<char, 2 * kStatusTextWidth> statusText_{};
  std::array<double, 2> interval_{};
  int direction_ = 0;
  void SetReportLabel(std::string_view text) {
    statusText_.fill(' ');
    std::copy(text.begin(), text.end(), statusText_.begin());
    statusText_[text.size()] = '\0';
  }
};

bool TimeLoop::Run() {
  bool done = false;
  bool ok = SetUp();
  // An interval of no length has nothing to integrate beyond its start point.
  if (ok && !(st_.TFIN > st_.TS)) done = true;
  while (ok && !done) ok = Step(done);
  // A run that fails before the second step's test took its first point back leaves that point
  // standing, as the report of the failure shows it: it is written before the error is raised.
  if (failure_ != kNoError && RUNCOM.KSTAT >= 1) {
    const IntegError failure = failure_;
    (void)WriteHeld(held_);
    failure_ = failure;
  }
  if (failure_ != kNoError) {
    if (failureName_.empty() && SolveFailure(failure_)) failureName_ = FailedSolveContext();
    ERRMSG(failure_, kIntegMessages[failure_], failureName_.empty() ? std::string(" ") : failureName_);
    failureStep_ = st_.h;
  }
  Finish();
  return ok && done && RUNCOM.KSTAT > 0;
}

bool TimeLoop::SetUp() {
  IntegrationWork& d = IntegrationData;
  N_ = d.N;
  mode_ = RUNCOM.IMODE;
  x_ = SolutionVector();
  xdot_ = DerivativeVector();
  savedEcho_ = RUNCOM.IECHO;
  periodic_ = mode_ == kTransientKind && Par(kParPeriod) > 0.0;
  maxord_ = d.MAXORD;
  if (mode_ == kDcKind) {
    RUNCOM.IECHO = 0;
    DCTPAR(set_, maxord_);
    endTime_ = set_.TEND;
  } else {
    // Parameters given by a variable of the description follow its value.
    Table1<int, kParameterSlots> codes;
    for (int j = 1; j <= kParameterSlots; ++j) {
      const int position = RUNCOM.parameterBindings(j);
      codes(j) = position > 0 ? position - RUNCOM.range4Start + 1 : 0;
    }
    bindings_ = codes;
    for (int j = 1; j <= kParameterSlots; ++j) rowValues_(j) = RUNCOM.PAR(j, mode_);
    unsolvedStart_ = RUNCOM.KOMAND(kDcKind) <= 0;
    INTPAR(set_, mode_, bindings_);
  }
  // The ring and the selection are laid out for orders 1 to 6; a periodic transient needs a period.
  if (maxord_ < 1 || maxord_ > kMaxIntegrationOrder) return Fail(kOrderOutOfRange);
  st_.TS = set_.T0;
  if (!BoundSettingsHold()) return false;
  P_ = RingSensitivityCount();
  if (P_ > 0) KeepSensStart();
  if (periodic_) {
    NPER_ = NearestInteger(Par(kParNper));
    if (NPER_ < 1) return Fail(kPeriodCountOutOfRange);
    SetRegister(RUNCOM.periodRegister, Par(kParPeriod));
  }
  const double t1 = InitOutputTimes(0, nullptr, set_.trustRegionLimit, OPTCOM.showBlocit);
  SetSolverControls(set_.TOL, std::span<const double>(&RUNCOM.PAR(1, 1), kParameterSlots * kAnalysisKinds), N_);
  SetRegister(RUNCOM.nstepRegister, 0.0);
  VV(kTimeRegister) = set_.T0;
  H_.Link(maxord_, set_.hs);
  st_ = TimeLoopState{};
  st_.TS = set_.T0;
  restartTime_ = set_.T0;
  st_.periodicTransient = periodic_;
  d.stepCount = 0;
  if (N_ == 0 && !jaceval(2, 0, 0)) return false;
  // The pseudo-transient DC prints nothing: its heading would turn the DC table into a time table.
  if (mode_ != kDcKind) TABHDR();
  if (!StartStepTable()) return false;
  debug_ = (OPTCOM.debugT != 0 && mode_ == kTransientKind) || (OPTCOM.debugP != 0 && mode_ == kPeriodicKind);
  st_.NEXTCHG = 2;
  trustRadius_ = 1.0;
  st_.h = set_.hs;
  st_.HPREV = set_.hs;
  TEND_ = set_.TEND;
  if (periodic_) {
    st_.TFIN = Par(kParPeriod);
    endTime_ = NPER_ * Par(kParPeriod);
    TEND_ = Par(kParPeriod);
    d.periodCount = 0;
    SetRegister(RUNCOM.iperRegister, 0.0);
  } else {
    st_.TFIN = endTime_;
    d.periodCount = 0;
  }
  TSPAN_ = TEND_ - set_.T0;
  if (RUNCOM.KOMAND(kDcKind) <= 0) VALEVA();
  if (RUNCOM.KSTAT < 1) return false;
  if (RUNCOM.StateRefListPosition > 0 || RUNCOM.DelayListPosition > 0) UPDA(1);
  if (RUNCOM.KSTAT < 1) return false;
  // The pseudo-transient DC writes nothing: the channels it holds are those of the transient or
  // periodic section handed over last.
  period_.printFlag = (mode_ == kPeriodicKind && lockState_ > 0) || mode_ == kDcKind ? 0 : 1;
  lockState_ = std::abs(lockState_);
  st_.lockState = lockState_;
  if (!fexpli(EngineSpan(x_), EngineSpan(xdot_), 0) || !ExplicitValuesFinite())
    return false;
  if (RUNCOM.IPPOST(1, mode_) > 0) EvalPostOutputs();
  if (RUNCOM.KSTAT < 1) return false;
  EvaluateAvailableOutputs(mode_);
  PREINT(period_.printFlag, spectrum_, t1);
  // The start point is the spectrum's first sample: the grid's samples follow it from column 2.
  sampleCounter_ = mode_ == kPeriodicKind ? 1 : 0;
  double hb = 0.0;
  BRKSET(set_.T0, TEND_, t1, st_.h, hb, breakpoints_);
  if (!StartEventSearch(events_)) return false;
  if (mode_ == kPeriodicKind) period_.TP = set_.T0 + Par(kParPeriod);
  if (RUNCOM.KSTAT < 1) return false;
  if (!Plot(0)) return false;
  if ((OPTCOM.batch != 0 || Windows().IsIconified() != 0) && OPTCOM.noWindows == 0) Windows().SetStatusText(" ");
  if (mode_ >= kTransientKind) {
    // A first grid time after the start has not been written: it stays the next one.
    int active[kMaxOutputChannels] = {}, due[kMaxOutputChannels] = {}, every[kMaxOutputChannels] = {};
    int everyCount = 0;
    const int dueCount = GetOutputChannelLists(active, due, everyCount, every);
    bool linear = dueCount > 0;
    for (int e = 0; e < dueCount; ++e) linear = linear && ChannelWord(due[e], 4) == 0.0;
    outputTime_ = linear && t1 > set_.T0 && t1 < kNoOutputTime ? t1 : NextOutputTime(d.periodCount);
  } else {
    outputTime_ = st_.TFIN;
  }
  st_.hb = 0.2 * std::min(hb, outputTime_ - st_.TS);
  if (mode_ == kPeriodicKind && NearestInteger(Par(kParQ)) == 0) {
    for (int i = 1; i <= N_; ++i) saveArea_(i) = H_.X(i, H_.c);
    DWRITE(RUNCOM.OutputUnit(), 1, "SOLUTION DUMPED AT TIME=" + platform::EditD(st_.TS, 12, 5, 1));
    period_.savedCount = 1;
  }
  SetPivotTolerances(Par(kParSmallDiagonal), Par(kParConditionNumber));
  blocCount_ = std::max(1, BlocPartition().empty() ? 1 : BlocPartition()[0]);
  // The parts the conditions take at the start are those of the first steps.
  return StartSwitching(N_, View1<const double>(H_.Column(H_.c), N_), mode_ != kDcKind);
}

bool TimeLoop::Step(bool& done) {
  IntegrationWork& d = IntegrationData;
  SetRegister(RUNCOM.laststepRegister, st_.h);
  if (st_.restartOrderFlag != 0) {
    st_.K = st_.KOLD = 1;
    st_.restartOrderFlag = 0;
  }
  if (pendingKind_ != 0 && pendingRestart_ != 0.0) st_.h = pendingRestart_;
  if (poleStep_ > 0.0 && st_.h > poleStep_) st_.h = poleStep_;
  int n = H_.next(H_.c);
  TN_ = st_.TS + st_.h;
  // The last step lands on the end; an event or breakpoint the step before ended on is still
  // reported (and restarts the method) below, or it would be lost.
  if (TN_ > st_.TFIN - 0.01 * st_.h) {
    st_.h = st_.TFIN - st_.TS;
    TN_ = st_.TFIN;
  }
  H_.hstep(n) = st_.h;
  st_.afterBreakpoint = pendingKind_ != 0;
  if (pendingKind_ != 0) {
    if (pendingKind_ == 2) {
      st_.stepCount = 0;
      st_.NEXTCHG = 2;
      if (mode_ == kPeriodicKind) st_.lockState = lockState_ = kFreeSteps;
    }
    const int from = H_.c;
    const bool restart = pendingKind_ == 2;
    // A new series leaves the first point of the old one untested: it stands.
    if (restart && !WriteHeld(held_)) return false;
    // A time event reaches the event information as the crossings do, from the step that ended on it.
    if (std::string_view(statusText_.data(), kBreakpointText.size()) == kBreakpointText)
      AppendBreakpointInformation(st_.TS - H_.hstep(H_.c), st_.TS);
    RUNSTL(st_.TS, set_.T0, TEND_, 0.0, H_, startCopy_, w_, st_.h, pendingRestart_, st_.K, direction_, pendingKind_,
           statusText_, interval_);
    for (const CoincidingEvent& other : pendingCoinciding_) ShowEvent(st_.TS, other.label, other.interval);
    if (restart) {
      // A new series of first steps: the restarts of an earlier start are no measure of this one.
      restartTime_ = st_.TS;
      st_.restartCount = 0;
      st_.repeatFlag = 0;
      st_.restartStep = 0.0;
      st_.longerTried = false;
      forcedStarts_ = 0;
      partStarts_ = 0;
      startJumped_ = false;
    }
    if (restart && P_ > 0) {
      CopySensLevel(N_, P_, from, 1);
      KeepSensStart();
    }
    n = H_.next(H_.c);
    if (st_.TS + st_.h > st_.TFIN - 0.01 * st_.h) st_.h = st_.TFIN - st_.TS;
    H_.hstep(n) = st_.h;
    TN_ = st_.TS + st_.h;
  }
  EndOnGridTime(n);
  hitFound_ = hitIndex_ = hitKind_ = 0;
  hitRestart_ = 0.0;
  hitCoinciding_.clear();
  pendingCoinciding_.clear();
  statusText_.fill(' ');
  if (st_.stepCount >= 2 && breakpoints_.n > 0) {
    beyond_ = 0;
    BRKHIT(st_.TS, hitFound_, hitIndex_, st_.h, breakpoints_, beyond_, hitKind_, hitRestart_, H_, n);
    TN_ = st_.TS + H_.hstep(n);
    if (hitFound_ != 0) SetReportLabel(kBreakpointText);
    if (hitFound_ != 0 && mode_ == kPeriodicKind) {
      st_.lockState = lockState_ = std::min(lockState_, static_cast<int>(kStepLockRequested));
      period_.recordedStep = 1;
    }
  }
  // The history's steps are the spans between the times the points stand at: far from TIME 0 a
  // step is a whole number of TIME's rounding units there, and the proposal's rounding would shift
  // every interpolation in the step (the grid's rows, the crossings) against its points.
  H_.hstep(n) = TN_ - st_.TS;
  VV(kTimeRegister) = TN_;
  if (N_ == 0 && !jaceval(2, 0, 0)) return false;
  if (!ReadBoundSettings()) return false;
  // The first point was solved with a parameter its variable had not given yet: now it has.
  if (provisional_ && st_.stepCount == 1) {
    provisional_ = false;
    if (held_.held) {
      SolveFirstStepAgain();
      return true;
    }
  }
  Kused_ = st_.K;
  if (!DIFCOF(H_, TN_ - st_.TS, st_.K, co_)) {
    // The corrector's divergence is the cause only where it cut this step: one long before (a first
    // step far beyond an escape) says nothing of a step the error test has cut since.
    if (stepFailure_ == 0) return Fail(kStepTooSmall);
    return Diverged(stepFailure_);
  }
  const int c = H_.c;
  if (st_.stepCount == 0) {
    Copy(H_.Column(c), predictor_);
  } else {
    PredictSolution(H_, co_, st_.K, predictor_);
  }
  if (P_ > 0) PredictSensitivities(H_, co_, st_.K, P_, st_.stepCount == 0);
  if (!HistorySum(H_, co_, st_.K, s_) || (P_ > 0 && !SensitivityHistorySum(H_, co_, st_.K, P_))) return Fail(kOverflow);
  // A restart of the first step keeps the start that the first try found: short steps of a shorter
  // first step resolve the values after the start no better, and moving the start again at every
  // restart leaves it where no try began.
  if (st_.stepCount == 0 && st_.restartCount == 0) {
    bool refused = false;
    if (!RefuseImpulse(refused) || refused || !ShortStep()) return false;
  }
  Copy(predictor_.Data(), Column(n));
  bool accepted = false, retry = false;
  if (!Corrector(accepted, retry)) return false;
  if (retry) {
    resumeStep_ = 0.0;
    return true;
  }
  (void)d;
  return AfterAcceptance(done);
}

// The corrector and the acceptance test of the step into slot next(c).
bool TimeLoop::Corrector(bool& accepted, bool& retry) {
  const int n = H_.next(H_.c);
  double scale = 0.0;
  int status = 0;
  if (N_ > 0 && !solver(Column(n), View1<const double>(w_.Data(), N_), co_.BETA(1), scale, trustRadius_, set_.TOL,
                        status, blocCount_, st_.stepCount, modifiedPivots_)) {
    solverFailed_ = true;
    return false;
  }
  if (status > 0) {
    hitFound_ = 0;
    stepFailure_ = std::abs(status);
    switch (ReduceStepAfterFailure(st_, set_, status, VV(kTimeRegister))) {
      case CorrectorFailureVerdict::kAtMinimum: return Diverged(status);
      case CorrectorFailureVerdict::kNoProgress: return Fail(kNoProgress);
      case CorrectorFailureVerdict::kRetry:
        lockState_ = st_.lockState;
        retry = true;
        return true;
    }
  }
  if (!FollowUnstablePole(retry)) return false;
  if (retry) {
    hitFound_ = 0;
    return true;
  }
  FindLevels();
  if (st_.stepCount == 0) {
    error_ = 0.0;
    const StartTaken taken = ConsistentStart();
    // A state the network forces to jump moved in the start point: the first step is solved again
    // from there, so that no point of the series holds the impulse of the jump.
    if (taken == StartTaken::kStates && forcedStarts_ < kForcedStarts) {
      ++forcedStarts_;
      retry = true;
      return true;
    }
    // The parts the conditions took at the start were chosen there before the values just after it
    // were known (an unsolved start, a jump): where those choose another, it is taken from the start.
    if (taken != StartTaken::kNothing && taken != StartTaken::kRinging && partStarts_ < kForcedStarts) {
      bool changed = false;
      if (!SwitchingAtSeriesStart(View1<const double>(H_.Column(H_.c), N_), changed)) return false;
      if (changed) {
        ++partStarts_;
        retry = true;
        return true;
      }
    }
    if (!SwitchingAtEnd(retry)) return false;
    accepted = true;
    return true;
  }
  LevelShare share;
  const View1<const double> xnew(&H_.X(1, n), N_);
  // Weights are at least 1: the rows' rounding is read only where it may reach half of that over TOL
  // (where it decides weights and the test, DecidedAtResolution), and the floating sets' always. The
  // level of a set that only inductors hold passes its rounding on to their currents: with such a set,
  // every row is read.
  double largest = 0.0;
  for (int i = 1; i <= N_; ++i) largest = std::max(largest, std::fabs(xnew(i)));
  const bool sets = levels_.count > 0 && levels_.part.size() > static_cast<std::size_t>(N_);
  const bool held = sets && std::find(levels_.held.begin(), levels_.held.end(), 1) != levels_.held.end();
  const bool rows = held || 2.0 * kResolvedShare * largest * RowTermsBound() >= set_.TOL;
  rounding_.assign(rows ? static_cast<std::size_t>(N_) : 0, 0.0);
  levelRounding_.assign(static_cast<std::size_t>(levels_.count + 1), 0.0);
  if ((rows || sets) &&
      !RowRounding(std::span<const double>(xnew.Data(), static_cast<std::size_t>(N_)), rounding_,
                   sets ? std::span<const int>(levels_.part) : std::span<const int>(), levelRounding_))
    rounding_.clear();
  // Each floating set's level is weighed at least by what the solve resolves of it.
  levels_.levelFloor.assign(levelRounding_.size(), 0.0);
  for (std::size_t g = 1; g < levelRounding_.size(); ++g)
    levels_.levelFloor[g] = kResolvedShare * levelRounding_[g] / set_.TOL;
  RaiseWeights(N_, w_, xnew, View1<const double>(rounding_.data(), static_cast<int>(rounding_.size())), set_.TOL);
  // The states that are derivatives of the series' own network (a switching changes it), weighed
  // with the variables no state holds.
  if (st_.stepCount == 1) chains_.Start();
  chains_.Update(std::span<const double>(&H_.X(1, n), static_cast<std::size_t>(N_)),
                 std::span<const double>(xdot_.Data(), static_cast<std::size_t>(N_)),
                 std::span<const double>(w_.Data(), static_cast<std::size_t>(N_)));
  SetUntestedVariables(chains_.Untested().empty() ? nullptr : &chains_.Untested());
  error_ = ErrorEstimate(N_, w_, View1<const double>(predictor_.Data(), N_), View1<const double>(&H_.X(1, n), N_),
                         &TestedColumn, co_, st_.K, &levels_, &share);
  error_ = WeighFloatingLevels(error_, share);
  // At the first test of a series the levels of the floating sets jump with the sources, like the
  // variables no state holds, and the history's first point lies before the jump: where they reject
  // the step, alone or beside the rest, they stay out of the states' test until the series has left
  // its start, and the rest alone sizes the first step. A shorter first step does not make a jump
  // smaller: cut for it, the first steps fall below what the solve resolves of those levels. A first
  // step they rejected is no first step too short to be kept.
  const bool levelsReject = share.without < 10.0 * set_.TOL || !(share.levels < 10.0 * set_.TOL);
  if (st_.stepCount == 1 && startJumped_ && share.levels > 0.0 && levelsReject && !(error_ < 10.0 * set_.TOL)) {
    for (std::size_t g = 1; g < levels_.split.size(); ++g) levels_.split[g] = 1;
    error_ = std::max(share.without, 0.01 * set_.TOL);
  }
  atResolution_ = !(error_ < 10.0 * set_.TOL) && DecidedAtResolution(xnew);
  SetRegister(RUNCOM.nstepRegister, st_.stepCount);
  // The step's line: at once in the listing under "-db", on the list unit (the console of a batch
  // run) after the polls.
  const bool listed = RUNCOM.ConsoleUnit() > 0, debugged = debug_ && RUNCOM.OutputUnit() > 0;
  const std::string line = listed || debugged ? DebugLine() : std::string();
  if (debugged) DWRITE(RUNCOM.OutputUnit(), 1, line);
  Progress();
  if (RUNCOM.KSTAT < 1 || StopOnInterrupt()) return false;
  if (OPTCOM.batch == 0 && RUNCOM.IECHO != 0) {
    int aborted = 0;
    if (REQSTP(st_.stepCount, aborted) || aborted != 0) return false;
  }
  if (RUNCOM.ConsoleUnit() > 0) DWRITE(RUNCOM.ConsoleUnit(), 1, line);
  const StepVerdict verdict = TestStepError(st_, set_, error_);
  if (verdict == StepVerdict::kAccept) levelsDecision_.decided = false;
  switch (verdict) {
    case StepVerdict::kAccept:
      if (!InterpolationHolds()) {
        hitFound_ = 0;
        retry = true;
        return true;
      }
      if (FirstStepPastCornerTooLong()) {
        hitFound_ = 0;
        retry = true;
        return true;
      }
      if (!SwitchingAtEnd(retry)) return false;
      if (retry) return true;
      accepted = true;
      return true;
    case StepVerdict::kRetry:
      hitFound_ = 0;
      retry = true;
      return true;
    case StepVerdict::kRestart: {
      hitFound_ = 0;
      // A shorter first step only raised the estimate: longer ones are tried while they lower it;
      // where it rises both ways no first step meets ERROR.
      const double longer = LongerFirstStep(st_, error_);
      if (longer < 0.0) return Fail(kErrorBeyondArithmetic);
      // The first point is taken back: nothing of it is written.
      held_.held = false;
      BackToSeriesStart();
      RESTH0(set_, st_, error_, H_, View1<const double>(startCopy_.Data(), N_), w_, x_);
      if (longer > 0.0) st_.h = std::min({longer, st_.hb, set_.HMAX});
      RestoreSensStart();
      retry = true;
      return true;
    }
  }
  return true;
}

// The step into slot next(c) passed its test: where a condition changed its part over it, it is
// redone to end on the crossing (retry), or it ends on it (a switching instant, settled after its
// acceptance).
bool TimeLoop::SwitchingAtEnd(bool& retry) {
  switchInstant_ = false;
  if (!SwitchingHeld()) return true;
  const int n = H_.next(H_.c);
  SwitchingStep step;
  step.TS = st_.TS;
  step.h = TN_ - st_.TS;
  step.factor = co_.BETA(1);
  if (!switchLocating_) switchSavedStep_ = step.h;
  step.tol = set_.TOL * switchSavedStep_;
  step.shortest = ShortestEnd(st_.TS, step.tol);
  // Replayed steps keep their lengths; a first step is cut to a crossing inside it as any other.
  step.fixed = st_.lockState == kReplayingPeriod;
  SwitchingVerdict verdict = SwitchingVerdict::kNone;
  double h = step.h;
  if (!SwitchingAtStepEnd(step, View1<const double>(&H_.X(1, n), N_), View1<const double>(s_.Data(), N_), verdict, h))
    return false;
  switchInstant_ = verdict == SwitchingVerdict::kInstant;
  if (verdict != SwitchingVerdict::kRedo) return true;
  switchLocating_ = true;
  st_.h = h;
  hitFound_ = 0;
  retry = true;
  return true;
}

// The parts settled at the switching instant just accepted, and the method started again from the
// values just after it.
bool TimeLoop::SettleAtSwitching() {
  switchInstant_ = false;
  SettledInstant settled;
  // The look just after the instant scales with the steps before it, and with the interval where
  // those were cut to nothing (an event located at the same point).
  const double scale = std::max({H_.hstep(H_.c), switchSavedStep_, 1e-6 * TSPAN_});
  if (!SettleSwitching(View1<const double>(H_.Column(H_.c), N_), View1<const double>(w_.Data(), N_), scale,
                       settled)) {
    solverFailed_ = true;
    return false;
  }
  if (!settled.changed) return true;
  // A first point of a series that ends on the instant stands: it and the grid times its step
  // passed are listed before the history turns the corner.
  if (held_.held) {
    bool done = false;
    if (!WriteHeld(held_) || !ListGrid(st_.TS, Kused_, done)) return false;
  }
  // A state whose value the new parts move at once (an inductor's only path opened, a capacitor
  // switched across a source of other value) may make what reads its derivative an impulse there:
  // no step follows it, and every value after it would be off. The network is solved from the
  // values at the instant over shrinking steps; a variable that grows like 1/h is the impulse. Where
  // every state goes on from its value, as at an ordinary switching, nothing is solved.
  if (mode_ != kDcKind && N_ > 0 && settled.after.size() == static_cast<std::size_t>(N_)) {
    int jumped = 0;
    for (int i = 1; i <= N_; ++i) {
      const double moved = std::fabs(settled.after[static_cast<std::size_t>(i - 1)] - H_.X(i, H_.c)) / w_(i);
      if (IsStateColumn(i) != 0 && moved > kStateJumpOverError * set_.TOL) jumped = i;
    }
    int variable = 0;
    if (jumped != 0 && !SwitchingImpulse(View1<const double>(H_.Column(H_.c), N_), View1<const double>(w_.Data(), N_),
                                         std::max(st_.h, H_.hstep(H_.c)), set_.TOL, variable)) {
      solverFailed_ = true;
      return false;
    }
    if (variable != 0) {
      char name[81] = {};
      const int length = std::clamp(SVNAME(variable, name), 0, 80);
      failureName_.assign(name, static_cast<std::size_t>(length));
      failureName_ += " at TIME=" + platform::EditE(st_.TS, 12, 5, 1);
      return Fail(kImpulse);
    }
  }
  RestartAtSwitching(settled);
  return true;
}

// The one place where the method starts again after a switching instant: the current point takes
// the values just after it, its first difference their rate over the last step, the differences
// before the corner are dropped, and the next step is of order 1.
void TimeLoop::RestartAtSwitching(const SettledInstant& settled) {
  const int c = H_.c;
  const double last = H_.hstep(c);
  for (int m = 2; m < H_.slots; ++m)
    for (int i = 1; i <= N_; ++i) H_.X(i, H_.Back(c, m)) = 0.0;
  for (int i = 1; i <= N_ && static_cast<std::size_t>(N_) <= settled.after.size(); ++i) {
    H_.X(i, c) = settled.after[static_cast<std::size_t>(i - 1)];
    H_.X(i, H_.prev(c)) = last * settled.slope[static_cast<std::size_t>(i - 1)];
  }
  Copy(H_.Column(c), x_);
  st_.restartOrderFlag = 1;
  st_.NEXTCHG = st_.stepCount + 2;
  pastCorner_ = true;
  // A first point that ends on the instant stands: the series does not go back behind the corner.
  if (st_.stepCount <= 1) {
    st_.firstFlag = 0;
    st_.repeatFlag = 1;
  }
}

// The first step after a switching instant is tried at the length the steps before the corner had
// come to, which the order-1 restart need not bear: where its estimate is above ERROR it is tried
// again at the length the estimate asks for (with a margin), so that each corner adds no more error
// than an ordinary step does. False when the step stands.
bool TimeLoop::FirstStepPastCornerTooLong() {
  if (!pastCorner_ || !(error_ > set_.TOL) || st_.lockState == kReplayingPeriod) return false;
  const double h = TN_ - st_.TS;
  const double shorter = h * std::clamp(std::pow(0.5 * set_.TOL / error_, 1.0 / (st_.K + 1)), 0.1, 0.9);
  if (!(shorter > set_.HMIN) || !(st_.TS + shorter > st_.TS)) return false;
  st_.h = shorter;
  return true;
}

// The step matrices the determinant's sign is read from: those of a linear network in one bloc, in a
// transient whose steps are free, factorised in the fixed order.
bool TimeLoop::UsesPoleWatch() const {
  return mode_ == kTransientKind && !periodic_ && blocCount_ == 1 && N_ >= 2 &&
         LastJacobianLinearity() == kLinearSystem && SparseJacobian.pivoting == 0 &&
         SparseJacobian.assemblyFactor == co_.BETA(1) && FactorsOfLatestAssembly(1);
}

// A real pole p > 0 of a linear network makes det(G + s C) change its sign at s = p, and no stable
// pole lies at an s > 0. A step whose matrix (s = BETA(1), about 1/h) has the other sign than that of
// a shorter step lies beyond 1/p: its implicit formula damps the growth e^(p t), by 1/(1 - p h), and
// no error estimate sees what it skipped. Where the signs of both, taken again from the same G and C
// with every pivot trusted, still disagree, the pole is bracketed by halving log s, the step is taken
// back and every later one held to half of 1/p's bound: the steps then follow the growth, and the
// error test and the overflow of the history do the rest.
bool TimeLoop::FollowUnstablePole(bool& retry) {
  retry = false;
  if (!UsesPoleWatch()) return true;
  const double factor = co_.BETA(1);
  if (!(factor * TSPAN_ <= kPoleSpanSteps)) return true;
  if (factor > poleReferenceFactor_) {
    // A few untold readings only: a network whose factors never tell it is not read at every step.
    if (poleUntold_ >= kPoleUntoldTries) return true;
    const int sign = CheckedDeterminantSign(factor);
    if (sign == 0) return PoleSignUntold();
    poleUntold_ = 0;
    poleReferenceFactor_ = factor;
    poleReferenceSign_ = sign;
    poleSameSign_ = 0.0;
    return true;
  }
  // Steps of one length (held by HMAX or the grid) factorise the same matrix again.
  if (st_.stepCount == 0 || poleReferenceSign_ == 0 || !(factor < poleReferenceFactor_) || factor == poleSameSign_)
    return true;
  const int sign = FactorsDeterminantSign();
  if (sign == poleReferenceSign_) poleSameSign_ = factor;
  if (sign == 0 || sign == poleReferenceSign_) return true;
  if (CheckedDeterminantSign(factor) != sign) return PoleSignUntold();
  int reference = 0;
  if (!DeterminantSignAt(poleReferenceFactor_, reference)) return false;
  if (reference == 0) {
    if (!FactoriseLatestAssemblyAgain()) return false;
    return PoleSignUntold();
  }
  double below = factor, above = poleReferenceFactor_;
  bool found = reference == -sign;
  // The pole lies between a factor of the step's sign (below) and one of the other (above).
  for (int probe = 0; found && probe < kPoleProbes && above > 2.0 * below; ++probe) {
    const double middle = std::sqrt(below * above);
    int at = 0;
    if (!DeterminantSignAt(middle, at)) return false;
    if (at == 0) break;
    (at == sign ? below : above) = middle;
  }
  if (reference != poleReferenceSign_) {
    poleReferenceSign_ = reference;
    poleSameSign_ = 0.0;
  }
  if (!FactoriseLatestAssemblyAgain()) return false;
  if (!found) return true;
  const double step = 0.5 / above;
  poleStep_ = poleStep_ > 0.0 ? std::min(poleStep_, step) : step;
  st_.h = std::min(st_.h, poleStep_);
  st_.GROWF = 1.0;
  retry = true;
  return true;
}

// A reading whose pivots rounding may have signed: after a few, the signs are no longer read (true).
bool TimeLoop::PoleSignUntold() {
  if (++poleUntold_ >= kPoleUntoldTries) poleReferenceSign_ = 0;
  return true;
}

// The floating sets of the network, once per integration, from the Jacobian of its first corrector.
void TimeLoop::FindLevels() {
  if (levelsFound_) return;
  levels_ = FindFloatingParts(N_);
  levelsFound_ = true;
  structuralSplit_ = levels_.split;
}

// The estimate to test, the floating levels weighed (held_levels.hpp).
double TimeLoop::WeighFloatingLevels(double error, const LevelShare& share) {
  const double weighed = tirmex::WeighFloatingLevels(levels_, levelsDecision_, error, share.levels, share.without,
                                                     TN_ - st_.TS, st_.K, set_.TOL);
  if (weighed != error) levelsFollowSteps_ = true;
  return weighed;
}

// The values just after the start of a series (series_start.hpp), taken before the first step's
// own solve, whose factors the sensitivities then use.
bool TimeLoop::ShortStep() {
  shortStep_ = ShortStepValues{};
  if (mode_ == kDcKind || N_ <= 0) return true;
  const ShortStepSettings settings{st_.TS, TN_ - st_.TS, set_.TOL, trustRadius_, blocCount_};
  if (tirmex::ShortStep(N_, settings, View1<const double>(H_.Column(H_.c), N_), View1<const double>(w_.Data(), N_),
                        shortStep_))
    return true;
  solverFailed_ = true;
  return false;
}

// After the first step of a series: the history's start point and the start copy, where a restart
// of the first step goes back, take the values just after the start (series_start.hpp).
StartTaken TimeLoop::ConsistentStart() {
  const std::size_t size = static_cast<std::size_t>(N_);
  double* start = H_.Column(H_.c);
  StartTaken taken = StartTaken::kNothing;
  bool jumped = false;
  if (size > 0 && start != nullptr)
    taken = tirmex::ConsistentStart(N_, View1<double>(start, N_), shortStep_, View1<const double>(w_.Data(), N_),
                                    &IsStateColumn, levels_, set_.TOL, &jumped);
  // The restarts of the first step keep the start that the series' first tries found, and its jump
  // while they shorten the step: a longer one leaves the jump behind it.
  if (shortStep_.Found(N_))
    startJumped_ = startJumped_ || jumped;
  else
    startJumped_ = startJumped_ && st_.h <= st_.restartStep;
  shortStep_ = ShortStepValues{};
  if (taken == StartTaken::kNothing || taken == StartTaken::kRinging) return taken;
  std::copy(start, start + size, startCopy_.Data());
  return taken;
}

// Whether the states measured at what the arithmetic resolves of them (the weight no more than twice
// that floor) make the larger part of the estimate of the try into slot next(c).
bool TimeLoop::DecidedAtResolution(View1<const double> xnew) const {
  const bool rows = rounding_.size() == static_cast<std::size_t>(N_);
  double atResolution = 0.0, all = 0.0;
  for (int i = 1; i <= N_; ++i) {
    if (IsStateColumn(i) == 0) continue;
    const double e = (predictor_(i) - xnew(i)) / w_(i), e2 = e * e;
    all += e2;
    double floor = rows ? kResolvedShare * rounding_[static_cast<std::size_t>(i - 1)] / set_.TOL : 0.0;
    if (const int g = levels_.part.size() > static_cast<std::size_t>(N_) ? levels_.part[static_cast<std::size_t>(i)] : 0;
        g > 0 && static_cast<std::size_t>(g) < levels_.levelFloor.size())
      floor = std::max(floor, levels_.levelFloor[static_cast<std::size_t>(g)]);
    if (2.0 * floor >= w_(i)) atResolution += e2;
  }
  return all > 0.0 && atResolution > 0.5 * all;
}

// The impulse check at the start of a series (impulse_check.hpp): the one place every start of a
// series goes through, the integration's and each restart of the method. refused when a variable
// carries an impulse there: the run stops with its name and the time. False after an error.
bool TimeLoop::RefuseImpulse(bool& refused) {
  refused = false;
  if (mode_ == kDcKind || N_ <= 0) return true;
  const bool given = accepted_ == 0 && st_.TS == set_.T0;
  return RefuseImpulseFrom(View1<const double>(H_.Column(H_.c), N_), TN_ - st_.TS, given, refused);
}

// The impulse check from start, the first step h long.
bool TimeLoop::RefuseImpulseFrom(View1<const double> start, double h, bool given, bool& refused) {
  refused = false;
  const ImpulseSettings settings{st_.TS, h, set_.TOL, trustRadius_, blocCount_, given};
  ImpulseFound found;
  if (!FindImpulse(N_, settings, start, View1<const double>(w_.Data(), N_), &IsStateColumn, found)) {
    solverFailed_ = true;
    return false;
  }
  if (found.variable == 0) return true;
  char name[81] = {};
  const int length = std::clamp(SVNAME(found.variable, name), 0, 80);
  failureName_.assign(name, static_cast<std::size_t>(length));
  failureName_ += " at TIME=" + platform::EditE(st_.TS, 12, 5, 1);
  refused = true;
  return Fail(kImpulse);
}

// The parameters given by variables of the description, read at the point the solution stands at.
bool TimeLoop::ReadBoundSettings() {
  if (RUNCOM.parameterBindingFlag == 0 || mode_ == kDcKind) return true;
  // Back at an unsolved start the values read at the last solved point hold.
  if (unsolvedStart_ && st_.stepCount == 0 && st_.TS == set_.T0) return true;
  StepControlSettings again;
  INTPAR(again, mode_, bindings_);
  set_.TOL = again.TOL;
  set_.HMIN = again.HMIN;
  set_.HMAX = again.HMAX;
  return BoundSettingsHold();
}

// ERROR at least 1E-15, and HMIN not above HMAX (an HMAX of 0 or less sets no limit): where a variable
// gives them, at every point; written values the decoding checked. At an unsolved start an ERROR out
// of range is the row's own until the first solved point.
bool TimeLoop::BoundSettingsHold() {
  if (!(set_.TOL >= kLeastError)) {
    if (bindings_(kParError) == 0) return Fail(kErrorOutOfRange);
    if (unsolvedStart_ && st_.stepCount == 0 && st_.TS == set_.T0 && rowValues_(kParError) >= kLeastError) {
      set_.TOL = rowValues_(kParError);
      RUNCOM.PAR(kParError, mode_) = set_.TOL;
      provisional_ = true;
      return true;
    }
    failureName_ = BoundSettingText(kParError) + " at TIME " + ShortValue(st_.TS);
    return Fail(kErrorOutOfRange);
  }
  if (bindings_(kParHmin) == 0 && bindings_(kParHmax) == 0) return true;
  const double hmin = Par(kParHmin), hmax = Par(kParHmax);
  if (!(hmax > 0.0) || !(hmin > hmax)) return true;
  failureName_ = BoundSettingText(kParHmin) + ", " + BoundSettingText(kParHmax) + " at TIME " + ShortValue(st_.TS);
  return Fail(kStepLimitsCross);
}

// "ERROR=%EV (1.000E-20)" for a parameter given by a variable, "HMAX=2.000E-04" for one written.
std::string TimeLoop::BoundSettingText(int j) const {
  static constexpr const char* kNames[kParHmax + 1] = {"", "ERROR", "", "", "", "", "HMIN", "HMAX"};
  std::string text = std::string(kNames[j]) + "=";
  const int code = bindings_(j);
  if (code <= 0) return text + ShortValue(Par(j));
  char name[81] = {};
  const int length = code <= kSystemVariableCapacity ? std::clamp(SVNAME(code, name), 0, 80) : 0;
  text += length > 0 ? std::string(name, static_cast<std::size_t>(length)) : std::string("?");
  return text + " (" + ShortValue(Par(j)) + ")";
}

// The first point taken back: the first step is solved again from the start of the series.
void TimeLoop::SolveFirstStepAgain() {
  held_.held = false;
  BackToSeriesStart();
  for (int i = 1; i <= N_; ++i) {
    w_(i) = 1.0;
    H_.X(i, 1) = startCopy_(i);
    x_(i) = startCopy_(i);
  }
  st_.h = set_.hs;
  RestoreSensStart();
}

void TimeLoop::RejoinLevels() {
  if (structuralSplit_.size() == levels_.split.size() && !levelsFollowSteps_) levels_.split = structuralSplit_;
}

void TimeLoop::BackToSeriesStart() {
  st_.stepCount = 0;
  H_.c = 1;
  VV(kTimeRegister) = restartTime_;
  st_.TS = restartTime_;
}

// Whether this integration lists grid times that fall between its points (transient and periodic
// integrations that write, while the grid lasts).
bool TimeLoop::ListsGrid() const {
  return (mode_ == kTransientKind || mode_ == kPeriodicKind) && period_.printFlag != 0 && RUNCOM.OutputUnit() > 0 &&
         outputTime_ < kNoOutputTime;
}

// While the other variables want steps shorter than the grid spacing, a step that holds a grid time
// ends on it, as on a breakpoint, but the order and the proposed step go on.
void TimeLoop::EndOnGridTime(int n) {
  resumeStep_ = 0.0;
  // Replayed steps of a locked period keep their lengths.
  if (!st_.heldAtGrid || st_.lockState == kReplayingPeriod || !ListsGrid()) return;
  const double step = TN_ - st_.TS, reach = outputTime_ - st_.TS;
  if (!(reach > 1e-4 * step && reach < step - 1e-4 * step)) return;
  resumeStep_ = st_.h;
  st_.h = reach;
  H_.hstep(n) = reach;
  TN_ = st_.TS + reach;
}

// The step into slot next(c) holds a grid time: the other variables must agree with the polynomial
// that lists them there, else the step is tried again (h set by the test).
bool TimeLoop::InterpolationHolds() {
  if (!ListsGrid() || st_.stepCount == 0) return true;
  const double step = TN_ - st_.TS, reach = outputTime_ - st_.TS;
  // A grid time within a trace of the step from either end takes values next to a solved point.
  if (!(reach > 1e-4 * step && reach < step - 1e-4 * step)) return true;
  const int n = H_.next(H_.c);
  const double estimate = InterpolationEstimate(N_, View1<const double>(w_.Data(), N_),
                                                View1<const double>(predictor_.Data(), N_),
                                                View1<const double>(&H_.X(1, n), N_), &TestedColumn, co_, st_.K, &levels_);
  return TestInterpolationError(st_, set_, estimate, reach) == StepVerdict::kAccept;
}

// The spacing of the output grid at the next grid time (0 when nothing is listed on a grid): the
// smallest of the due channels', a logarithmic channel's from the grid time before.
double TimeLoop::GridSpacing() const {
  if (!ListsGrid()) return 0.0;
  int active[kMaxOutputChannels] = {}, due[kMaxOutputChannels] = {}, every[kMaxOutputChannels] = {};
  int everyCount = 0;
  const int dueCount = GetOutputChannelLists(active, due, everyCount, every);
  double spacing = 0.0;
  for (int e = 0; e < dueCount; ++e) {
    double step = ChannelWord(due[e], 3);
    if (ChannelWord(due[e], 4) != 0.0 && step > 0.0) step = outputTime_ * (1.0 - std::pow(10.0, -1.0 / step));
    if (step > 0.0 && (spacing == 0.0 || step < spacing)) spacing = step;
  }
  return spacing;
}

// The crossings of the step just accepted: redo is set when the step must be tried again with a
// length cut back to a crossing; postEvent when the next step returns to the length from before
// the search.
bool TimeLoop::Events(bool& redo, bool& postEvent) {
  const int n = H_.next(H_.c);
  for (int i = 1; i <= N_; ++i) xdot_(i) = co_.BETA(1) * H_.X(i, n) - s_(i);
  double h = TN_ - st_.TS;
  EventOutcome event;
  events_.TOL = set_.TOL;
  const EventStep step{st_.TS, H_, n, st_.K, st_.stepCount, xdot_, debug_};
  if (!EVENT(step, h, events_, event)) return Fail(kEventSearchDiverged);
  // A located event starts the step lock of a periodic steady state again.
  if (event.lockSteps && st_.lockState > kFreeSteps) {
    st_.lockState = kStepLockRequested;
    period_.recordedStep = 1;
  }
  lockState_ = st_.lockState;
  if (event.redo) {
    st_.h = h;
    redo = true;
    return true;
  }
  if (event.kind != 0) {
    // The event replaces a breakpoint the step may have ended on.
    hitFound_ = 1;
    hitIndex_ = 0;
    hitKind_ = event.kind;
    hitRestart_ = event.restartStep;
    beyond_ = 0;
    direction_ = event.direction;
    statusText_ = event.label;
    interval_ = event.interval;
    hitCoinciding_ = std::move(event.coinciding);
  }
  postEvent = events_.state != EventState::kStepping;
  events_.state = EventState::kStepping;
  return true;
}

bool TimeLoop::AfterAcceptance(bool& done) {
  IntegrationWork& d = IntegrationData;
  const int n = H_.next(H_.c);
  bool redo = false, postEvent = false;
  if (events_.crossings > 0) {
    if (!Events(redo, postEvent)) return false;
    if (redo) return true;
  }
  // The step passed its test: the first point of the series it was tested against stands.
  if (!WriteHeld(held_)) return false;
  stepFailure_ = 0;
  pastCorner_ = false;
  SwitchingAccepted();
  switchLocating_ = false;
  AdvanceBreakpoints(breakpoints_, hitFound_ != 0 ? hitIndex_ : 0, TN_, st_.TFIN);
  int KNEXT = st_.K;
  if (st_.NEXTCHG - 1 <= st_.stepCount) KNEXT = st_.K + 1;
  if (st_.stepCount == st_.NEXTCHG && st_.K < maxord_) KNEXT = st_.K + 2;
  if (const double* xn = H_.Column(n); xn != nullptr && N_ > 0) {
    const double beta1 = co_.BETA(1);
    double* xd = xdot_.Data();
    const double* sum = s_.Data();
    for (int i = 0; i < N_; ++i) xd[i] = beta1 * xn[i] - sum[i];
  }
  if (P_ > 0) {
    SolveSensitivitiesAtNewPoint(H_, n, co_.BETA(1), View1<const double>(xdot_.Data(), N_), P_);
    if (RUNCOM.KSTAT < 1) return false;
    UpdateSensDifferences(H_, co_, n, KNEXT, P_);
  }
  UpdateDifferences(H_, co_, n, KNEXT);
  // The series has left its start: the levels that follow the network join the test again.
  if (st_.stepCount == kLevelsOutAtStart && levelsFound_) RejoinLevels();
  lastKnext_ = KNEXT;
  H_.c = n;
  st_.TS = TN_;
  if (st_.lockState != kReplayingPeriod) {
    if (st_.lockState == kRecordingPeriod && !PutPeriodicValue(period_.recordedStep, st_.h, st_.K))
      return Fail(kNoRoomForStepLock);
    if (st_.stepCount >= st_.NEXTCHG)
      SelectOrderAndStep(st_, set_, H_, View1<const double>(w_.Data(), N_), &TestedColumn, maxord_, debug_,
                         GridSpacing(), &levels_);
    else if (resumeStep_ > 0.0)
      st_.h = resumeStep_;
  }
  resumeStep_ = 0.0;
  if (st_.lockState != kNoPeriodBookkeeping) {
    STEPLK(st_, period_, H_, saveArea_);
    lockState_ = st_.lockState;
  }
  Copy(H_.Column(H_.c), x_);
  if (P_ > 0) CopySensLevel(N_, P_, H_.c, 0);
  if (!fexpli(EngineSpan(x_), EngineSpan(xdot_), 0) || !ExplicitValuesFinite())
    return false;
  // The post-processing and the outputs read the accepted point, not the corrector's last iterate.
  SetSolutionVectors(EngineSpan(x_), EngineSpan(xdot_));
  if (RUNCOM.IPPOST(1, mode_) > 0) EvalPostOutputs();
  if (RUNCOM.KSTAT < 1) return false;
  st_.HPREV = st_.h;
  EvaluateAvailableOutputs(mode_);
  // A silent cycle shows its period ends as table lines of their own.
  if (period_.periodLineFlag != 0) {
    period_.periodLineFlag = 0;
    OUTTAB();
  }
  const StepRecord record = CurrentStepRecord(st_.stepCount + 1, TN_, st_.h, error_);
  if (HoldsFirstPoint()) {
    Hold(record);
  } else {
    if (!WritePoint(record)) return false;
    if (!GridOutputs(done)) return false;
    if (done) return true;
  }
  if (st_.TS >= st_.TFIN) {
    if (!NextPeriod(done)) return false;
    if (done) return true;
  }
  ++st_.stepCount;
  d.stepCount = st_.stepCount;
  if (st_.stepCount >= 2) st_.firstFlag = 0;
  if (st_.stepCount > 1) {
    st_.restartCount = 0;
    st_.repeatFlag = 0;
    st_.restartStep = 0.0;
    st_.longerTried = false;
  }
  ++accepted_;
  if (RUNCOM.StateRefListPosition > 0 || RUNCOM.DelayListPosition > 0) UPDA(st_.KOLD);
  if (RUNCOM.KSTAT < 1) return false;
  // The point is a switching instant: the parts settle there, with OLD reading its values.
  if (switchInstant_ && !SettleAtSwitching()) return false;
  pendingKind_ = hitFound_ != 0 ? hitKind_ : 0;
  pendingRestart_ = hitFound_ != 0 ? hitRestart_ : 0.0;
  pendingCoinciding_ = std::move(hitCoinciding_);
  if (postEvent && st_.stepCount != 3 && pendingKind_ != 2)
    st_.h = periodic_ ? STPFIT(events_.savedStep, st_.TS, st_.TFIN) : events_.savedStep;
  return true;
}

// The point of the display: the start point (first 0) and every accepted one. The pseudo-transient
// DC plots nothing, as it prints nothing: its points would join the DC display's curves.
bool TimeLoop::Plot(int first) {
  if (mode_ == kDcKind) return true;
  TRAPLO(plotPoint_, first);
  if (RUNCOM.KSTAT < 1) return false;
  if (Windows().IsVideoActive() != 0) return Fail(kNoRoomForVideo);
  return true;
}

// Whether the point just accepted is the first of a series that the next step's test may take back
// (a series restarts from its start only with no first step given; the last step is not tested).
bool TimeLoop::HoldsFirstPoint() const {
  return st_.stepCount == 0 && st_.TS < st_.TFIN && mode_ != kDcKind && !set_.firstStepFixed;
}

void TimeLoop::Hold(const StepRecord& record) {
  held_.held = true;
  held_.time = VV(kTimeRegister);
  held_.record = record;
  SaveAvailableOutputs(mode_, held_.outputs);
}

// A held point writes with the time and outputs it was accepted with; the current point's come back.
bool TimeLoop::WriteHeld(HeldPoint& point) {
  if (!point.held) return true;
  point.held = false;
  SaveAvailableOutputs(mode_, currentOutputs_);
  const double time = VV(kTimeRegister);
  RestoreAvailableOutputs(mode_, point.outputs);
  VV(kTimeRegister) = point.time;
  const bool written = WritePoint(point.record);
  VV(kTimeRegister) = time;
  RestoreAvailableOutputs(mode_, currentOutputs_);
  return written;
}

// The step record, the display point and the every-step channels of an accepted point.
bool TimeLoop::WritePoint(const StepRecord& record) {
  if (RUNCOM.IECHO != 0 && !LogStep(record)) return false;
  if (OPTCOM.batch == 0 && !Plot(1)) return false;
  return EveryStepOutputs();
}

// The every-step channels of the accepted point.
bool TimeLoop::EveryStepOutputs() {
  if (period_.printFlag == 0 || RUNCOM.OutputUnit() <= 0) return true;
  int active[kMaxOutputChannels] = {}, due[kMaxOutputChannels] = {}, every[kMaxOutputChannels] = {};
  int everyCount = 0;
  GetOutputChannelLists(active, due, everyCount, every);
  const double TIME = VV(kTimeRegister);
  for (int e = 0; e < everyCount; ++e) {
    const int c = every[e];
    const int analysis = OutputInterval(c + 1).Kind(), kind = OutputInterval(c + 1).Type();
    if (analysis != kTransientKind && analysis != kPeriodicKind) continue;
    if (TIME < ChannelWord(c, 1) || TIME > ChannelWord(c, 2) || !ChannelActive(c, IntegrationData.periodCount))
      continue;
    if (kind == 7)
      OUTTAB();
    else if (kind > 7)
      OUT9(kind);
    else if (kind != 3)
      OUTSPC(kind);
  }
  return RUNCOM.KSTAT >= 1;
}

// The fixed grid up to the accepted point.
bool TimeLoop::GridOutputs(bool& done) {
  if (period_.printFlag == 0 || RUNCOM.OutputUnit() <= 0) return true;
  const double TS = st_.TS;
  // The first step of a series is tested by the error of the second, which may take it back: the
  // grid times it passes are listed once the second step is accepted, from the polynomial through
  // both steps when the history holds it.
  if (st_.stepCount == 0 && TS < st_.TFIN) return true;
  const int q = st_.stepCount == 1 && lastKnext_ >= 2 ? std::max(Kused_, 2) : Kused_;
  return ListGrid(TS, q, done);
}

// The grid times up to TS, from the history's polynomial of order q.
bool TimeLoop::ListGrid(double TS, int q, bool& done) {
  if (GridTimeReached(outputTime_, TS) || TS == st_.TFIN) {
    if (outputTime_ < kNoOutputTime)
      DWRITE(RUNCOM.ConsoleUnit(), 1, " TIME=" + platform::EditE(std::fmin(outputTime_, st_.TFIN), 13, 6, 1));
    int endFlag = 0;
    OFGRID(TS, H_, spectrum_, outputTime_, q, co_, st_.TFIN, endFlag, sampleCounter_);
    if (RUNCOM.KSTAT < 1) return false;
    if (endFlag != 0 && !periodic_ && TS >= st_.TFIN) done = true;
  }
  return RUNCOM.KSTAT >= 1;
}

// The end of a period of a periodic transient, or of the integration.
bool TimeLoop::NextPeriod(bool& done) {
  IntegrationWork& d = IntegrationData;
  if (!periodic_) {
    done = true;
    return true;
  }
  ++d.periodCount;
  SetRegister(RUNCOM.iperRegister, d.periodCount);
  if (d.periodCount >= NPER_) {
    done = true;
    return true;
  }
  VV(kTimeRegister) -= st_.TS;
  restartTime_ -= st_.TS;
  ShiftDelayTimes(st_.TS);
  st_.TS = 0.0;
  const double t1 = InitOutputTimes(d.periodCount, nullptr, set_.trustRegionLimit, OPTCOM.showBlocit);
  outputTime_ = NextOutputTime(d.periodCount);
  double hb = 0.0;
  BRKSET(set_.T0, TEND_, t1, st_.h, hb, breakpoints_);
  return true;
}

// The percentage of the batch status window and its poll.
void TimeLoop::Progress() {
  if (!((OPTCOM.batch != 0 || Windows().IsIconified() != 0) && OPTCOM.noWindows == 0)) return;
  const int p = TSPAN_ != 0.0 ? NearestInteger(100.0 * (TN_ - set_.T0) / TSPAN_) : 100;
  if (p != lastPercent_) {
    Windows().SetStatusText((platform::EditI(p, 3) + "%").c_str());
    lastPercent_ = p;
  }
  if (OPTCOM.batch != 0) RUNCOM.KSTAT = StatusWindowRunStatus();
}

// The interactive step table: its heading, emptied when the display applied a parameter set or a
// periodic steady state starts again, then the all-zero first row.
bool TimeLoop::StartStepTable() {
  if (RUNCOM.IECHO == 0) return true;
  // The console lines of an interactive integration are silent: its steps go to the step table.
  RUNCOM.ConsoleUnit() = -std::abs(RUNCOM.ConsoleUnit());
  const char* heading[1] = {kStepTableHeading};
  Windows().SetTableHeader(kIntegrationTable, 1, heading);
  if (DisplayData.parameterSetFlag != 0 || mode_ == kPeriodicKind) {
    Windows().FlushTableWindow(0);
    Windows().FlushTableWindow(kIntegrationTable);
  }
  return LogStep(StepRecord{});
}

TimeLoop::StepRecord TimeLoop::CurrentStepRecord(int step, double time, double h, double error) const {
  const int kind = std::clamp(mode_, 1, kAnalysisKinds);
  StepRecord r;
  r.step = step;
  r.substitutions = step == 0 ? 0 : RUNCOM.substitutions(kind);
  r.factorizations = step == 0 ? 0 : RUNCOM.factorizations(kind);
  r.order = step == 0 ? 0 : st_.K;
  r.pivots = step == 0 ? 0 : modifiedPivots_;
  r.time = time;
  r.h = h;
  r.error = error;
  return r;
}

bool TimeLoop::LogStep(const StepRecord& r) {
  if (Windows().AppendStepLog(r.step, r.substitutions, r.factorizations, r.pivots, r.order, r.time, r.h, r.error) == 0)
    return Fail(kNoRoomForStepLog);
  return true;
}

std::string TimeLoop::DebugLine() const {
  const int kind = std::clamp(mode_, 1, kAnalysisKinds);
  return "S" + platform::EditI(st_.stepCount, 7) + " F" + platform::EditI(RUNCOM.factorizations(kind), 7) + " D" +
         platform::EditI(RUNCOM.substitutions(kind), 7) + " K" + platform::EditI(st_.K, 1) + " H" +
         platform::EditD(st_.h, 10, 3, 1) + " T" + platform::EditD(TN_, 12, 5) + " E" + platform::EditD(error_, 10, 3) +
         " D" + platform::EditI(modifiedPivots_, 3);
}

void TimeLoop::Finish() {
  if (!solverFailed_) {
    if (mode_ == kDcKind)
      RUNCOM.preDcTransientSteps += accepted_;
    else if (mode_ == kTransientKind)
      RUNCOM.transientSteps += accepted_;
    else
      RUNCOM.periodicSteps += accepted_;
    RUNCOM.ConsoleUnit() = std::abs(RUNCOM.ConsoleUnit());
    const int request = RUNCOM.lastDumpRequest;
    if (period_.printFlag != 0 && request != 0 && std::abs(request) / RUNCOM.CodeBoundary == mode_) SAVSOL();
  }
  if (RUNCOM.KSTAT < 1 && failureStep_ != 0.0) {
    // The last point for the end-of-run report: the solution and its last increment.
    gFailure.step = failureStep_;
    gFailure.time = st_.TS;
    gFailure.timeBefore = st_.TS - H_.hstep(H_.c);
    gFailure.N = N_;
    if (gFailure.solution.Allocate(N_ + 1L) && gFailure.increment.Allocate(N_ + 1L)) {
      for (int i = 1; i <= N_; ++i) {
        gFailure.solution(i) = H_.X(i, H_.c);
        gFailure.increment(i) = H_.X(i, H_.prev(H_.c));
      }
    } else {
      gFailure.N = 0;
    }
  }
  RUNCOM.IECHO = savedEcho_;
  RUNCOM.dcMethod = 0;
  EndSwitching();
}

}  // namespace

IntegrationFailurePoint& FailurePointStore() { return gFailure; }
const IntegrationFailurePoint& LastIntegrationFailure() { return gFailure; }
void ForgetIntegrationFailure() { gFailure.step = 0.0; }

bool INTEG(View1<double> saveArea, double& endTime, View1<double> spectrum, int& lockState, int,
           DifferenceHistory& history, View1<double> startCopy, View1<double> historySum, View1<double> weights,
           View1<double> predictor) {
  PROCNM("INTEG");
  gFailure.step = 0.0;
  TimeLoop loop(saveArea, endTime, spectrum, lockState, history, startCopy, historySum, weights, predictor);
  const bool result = loop.Run();
  SetUntestedVariables(nullptr);
  PROCNM("INTEG");
  return result;
}

}  // namespace tirmex
