// The corrector of a network that switches at a level. A condition on the unknowns chooses the
// part of its IF at every evaluation; where each part's network drives the condition's quantity
// back across its level (a resistor switched in above 0.6 V that pulls the node below it, and out
// below it), the step's equations have no solution in either part, and the iteration goes back and
// forth between the two. The network then holds the level: it switches faster than any step, and
// what the step sees is the two parts' networks each taken for a share of the time, with the share
// that keeps the condition's quantity on its level. The corrector finds that share from the
// condition's margin (how far its quantities stand from the level), and keeps solving on the level
// while neither part's network drives the margin away from it. Entering and leaving the level are
// corners of the solution, after which the time loop starts the method again at order 1
// (LevelChangedAtAcceptance).
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr int kLevelNotFollowed = 633, kSensitivitiesNotFollowed = 634;
// SolveSwitchingCorrector's errors by local index.
enum LevelError {
  kSecondLevel = 1,  // 633: a second condition switches at its level meanwhile
  kSensitivities     // 634: the run carries sensitivities, which the blended network does not give
};
// The search of the share on a level ends once the solution on the holding side stands within this
// part of the margins' spread from the level (a trace of what one step moves the quantity), once the
// shares meet at the rounding of 1, or after so many solves.
constexpr double kLevelTrace = 1e-9, kShareRounding = 4e-16;
constexpr int kMaxShareSteps = 60;
// The way a network drives a margin is read this part of the step's time scale further on.
constexpr double kDriftTrace = 1e-3;

// What the corrector found at a condition's level.
enum class LevelOutcome {
  kHeld,        // neither part's network is consistent: the solution holds the level
  kThenPart,    // only the THEN part's network is consistent with its solution
  kElsePart,    // only the ELSE part's
  kBothParts,   // both are: no level, the iteration chooses
  kCrossing,    // each part's network drives the margin the same way: a crossing, no level
  kUnsolved,    // a part's network or a share of them did not converge
  kSecondLevel  // another condition went back and forth across its level meanwhile
};

// The condition whose level the last corrector held (0 none), and the one the last accepted point
// holds; whether a corrector has solved since that point was accepted (a step tried again starts
// from the accepted point's level). An integration starts with none.
int gHeldCondition = 0, gAcceptedCondition = 0;
bool gSolvedSinceAcceptance = false;
// The work vectors of the level's solves.
std::vector<double> gThen, gElse, gLow, gHigh, gShare, gPlain, gXdot, gResidual;

std::span<double> Span(std::vector<double>& v) { return {v.data(), v.size()}; }
std::span<const double> Span(View1<const double> v) { return {v.Data(), static_cast<std::size_t>(v.Size())}; }

// One corrector solve with the conditions on the unknowns in play.
class SwitchingCorrector {
 public:
  SwitchingCorrector(View1<double> x, View1<const double> w, double factor, double& jacobianScale, double& trustRadius,
                     int stepCount)
      : x_(x),
        w_(w),
        factor_(factor),
        jacobianScale_(jacobianScale),
        trustRadius_(trustRadius),
        step_(stepCount),
        N_(IntegrationData.N) {}
  bool Run(int& status);

 private:
  bool Plain(int& status);
  bool Level(int condition, LevelOutcome& outcome);
  bool Classify(int condition, LevelOutcome& outcome);
  bool Share(int condition, LevelOutcome& outcome);
  bool Part(int condition, int branch, std::vector<double>& solution, int& status);
  bool Shared(int condition, double share, const std::vector<double>& start, std::vector<double>& solution,
              int& status);
  bool Watched(int condition, bool solved);
  bool MarginAt(int condition, const std::vector<double>& solution, double& margin, bool& known);
  bool DriftAt(int condition, const std::vector<double>& solution, double margin, double& drift, bool& known);
  void Take(const std::vector<double>& solution);
  bool NotFollowed();
  bool SensitivitiesNotFollowed(int condition);
  std::span<const double> Predictor() const {
    return {N_ > 0 ? &IntegrationData.predictor(0) : nullptr, static_cast<std::size_t>(N_)};
  }
  std::span<const double> HistorySum() const {
    return {N_ > 0 ? &IntegrationData.historySum(0) : nullptr, static_cast<std::size_t>(N_)};
  }

  View1<double> x_;
  View1<const double> w_;
  double factor_;
  double& jacobianScale_;
  double& trustRadius_;
  int step_, N_;
  // The condition's margins at the two parts' solutions.
  double thenMargin_ = 0.0, elseMargin_ = 0.0;
  // Another condition at its own level, met by the solves of this one's.
  int secondLevel_ = 0;
  // The step starts on the level of the condition it looks at.
  bool held_ = false;
};

bool SwitchingCorrector::Run(int& status) {
  IntegrationWork& d = IntegrationData;
  const std::size_t n = static_cast<std::size_t>(N_);
  for (std::vector<double>* v : {&gThen, &gElse, &gLow, &gHigh, &gShare, &gPlain, &gXdot, &gResidual})
    v->assign(n, 0.0);
  // A new integration starts off every level; a step tried again from the level of its start.
  if (d.newIntegration != 0) gHeldCondition = gAcceptedCondition = 0;
  if (gSolvedSinceAcceptance) gHeldCondition = gAcceptedCondition;
  gSolvedSinceAcceptance = true;
  if (gHeldCondition != 0) {
    LevelOutcome outcome = LevelOutcome::kUnsolved;
    const int condition = gHeldCondition;
    held_ = true;
    if (!Level(condition, outcome)) return false;
    held_ = false;
    switch (outcome) {
      case LevelOutcome::kHeld:
        if (RingSensitivityCount() > 0) return SensitivitiesNotFollowed(condition);
        Take(gLow);
        status = 0;
        return true;
      case LevelOutcome::kThenPart:
        Take(gThen);
        status = 0;
        gHeldCondition = 0;
        return true;
      case LevelOutcome::kElsePart:
        Take(gElse);
        status = 0;
        gHeldCondition = 0;
        return true;
      // The step is cut as after any corrector failure; the level stays for the shorter step.
      case LevelOutcome::kUnsolved: status = 1; return true;
      case LevelOutcome::kSecondLevel: return NotFollowed();
      case LevelOutcome::kBothParts:
      case LevelOutcome::kCrossing: gHeldCondition = 0; break;
    }
  }
  WatchConditions(true);
  const bool solved = Plain(status);
  WatchConditions(false);
  if (!solved) return false;
  int changes = 0;
  const int condition = MostChangedCondition(changes, 0);
  // An iteration that went to a part and back again may have met a level.
  if (condition == 0 || changes < 2) return true;
  for (std::size_t i = 0; i < n; ++i) gPlain[i] = x_(static_cast<int>(i) + 1);
  const int plainStatus = status;
  LevelOutcome outcome = LevelOutcome::kUnsolved;
  if (!Level(condition, outcome)) return false;
  switch (outcome) {
    case LevelOutcome::kHeld:
      if (RingSensitivityCount() > 0) return SensitivitiesNotFollowed(condition);
      gHeldCondition = condition;
      Take(gLow);
      status = 0;
      return true;
    case LevelOutcome::kSecondLevel: return NotFollowed();
    // Where the iteration itself failed, the part whose network its solution chooses is the step's.
    case LevelOutcome::kThenPart:
    case LevelOutcome::kElsePart:
      if (plainStatus > 0) {
        Take(outcome == LevelOutcome::kThenPart ? gThen : gElse);
        status = 0;
        return true;
      }
      break;
    case LevelOutcome::kBothParts:
    case LevelOutcome::kCrossing:
    case LevelOutcome::kUnsolved: break;
  }
  Take(gPlain);
  status = plainStatus;
  return true;
}

// The corrector as without levels: Newton, then the trust region.
bool SwitchingCorrector::Plain(int& status) {
  View1<const double> predictor(N_ > 0 ? &IntegrationData.predictor(0) : nullptr, N_);
  return NumIntSolver(x_, predictor, w_, factor_, jacobianScale_, trustRadius_, step_, status, 1);
}

// The level of `condition` at this step: the network of each part alone from the predictor and the
// margin of the condition at each solution; when each part's network leaves the condition on the
// other side of its level, the share of the THEN part whose solution stands on the level (into
// gLow, on the side where the condition holds, within a trace of the level).
bool SwitchingCorrector::Level(int condition, LevelOutcome& outcome) {
  secondLevel_ = 0;
  if (!Classify(condition, outcome) || (outcome == LevelOutcome::kHeld && !Share(condition, outcome))) return false;
  if (secondLevel_ != 0) outcome = LevelOutcome::kSecondLevel;
  return true;
}

// Which part's network is consistent with its own solution, and which way each drives the
// condition's margin there: the level holds where neither part's network drives the margin away from
// it (the THEN part's not up, the ELSE part's not down) and, off the level, each part's solution
// stands on the other side of it. Parts that both drive the margin one way make a crossing, which
// the step passes over as any other.
bool SwitchingCorrector::Classify(int condition, LevelOutcome& outcome) {
  outcome = LevelOutcome::kUnsolved;
  int thenStatus = 0, elseStatus = 0;
  if (!Part(condition, 1, gThen, thenStatus) || !Part(condition, -1, gElse, elseStatus)) return false;
  if (thenStatus > 0 || elseStatus > 0) return true;
  double thenDrift = 0.0, elseDrift = 0.0;
  bool known = false;
  if (!MarginAt(condition, gThen, thenMargin_, known)) return false;
  if (known && !DriftAt(condition, gThen, thenMargin_, thenDrift, known)) return false;
  if (known && !MarginAt(condition, gElse, elseMargin_, known)) return false;
  if (known && !DriftAt(condition, gElse, elseMargin_, elseDrift, known)) return false;
  if (!known) return true;
  // A part leaves the level when its network drives the margin away from it on its own side. A
  // margin that does not move there (the other side of an .AND. or .OR. standing nearer its level)
  // says nothing either way.
  const bool thenLeaves = thenDrift > 0.0, elseLeaves = elseDrift < 0.0;
  if (held_) {
    outcome = !thenLeaves && !elseLeaves ? LevelOutcome::kHeld
              : thenLeaves && elseLeaves ? LevelOutcome::kBothParts
              : thenLeaves               ? LevelOutcome::kThenPart
                                         : LevelOutcome::kElsePart;
    return true;
  }
  const bool thenHolds = thenMargin_ > 0.0, elseHolds = elseMargin_ > 0.0;
  outcome = thenHolds && !elseHolds      ? LevelOutcome::kBothParts
            : thenHolds                  ? LevelOutcome::kThenPart
            : !elseHolds                 ? LevelOutcome::kElsePart
            : !thenLeaves && !elseLeaves ? LevelOutcome::kHeld
                                         : LevelOutcome::kCrossing;
  return true;
}

// The share of the THEN part on the level: the ELSE part's network (share 0) leaves the condition
// holding, the THEN part's (share 1) not. Regula falsi on the margin (the end kept twice running
// weighed down by half) keeps a solution on either side of the level, and ends on the holding side.
bool SwitchingCorrector::Share(int condition, LevelOutcome& outcome) {
  // A step too short for a part's network to bring the margin back across the level from where the
  // last one left it, within a trace of the level, ends with that part's network: the nearest it gets.
  if (thenMargin_ > 0.0) {
    gLow = gThen;
    return true;
  }
  if (elseMargin_ <= 0.0) {
    gLow = gElse;
    return true;
  }
  double low = 0.0, high = 1.0;
  double marginLow = elseMargin_, weighedLow = elseMargin_, weighedHigh = thenMargin_;
  const double spread = elseMargin_ - thenMargin_;
  gLow = gElse;
  gHigh = gThen;
  int kept = 0;
  for (int k = 0; k < kMaxShareSteps && marginLow > kLevelTrace * spread && high - low > kShareRounding; ++k) {
    double share = (low * weighedHigh - high * weighedLow) / (weighedHigh - weighedLow);
    if (!(share > low && share < high)) share = 0.5 * (low + high);
    int status = 0;
    if (!Shared(condition, share, share - low < high - share ? gLow : gHigh, gShare, status)) return false;
    double margin = 0.0;
    bool known = false;
    if (status <= 0 && !MarginAt(condition, gShare, margin, known)) return false;
    if (status > 0 || !known) {
      outcome = LevelOutcome::kUnsolved;
      return true;
    }
    if (margin > 0.0) {
      low = share;
      marginLow = weighedLow = margin;
      gLow.swap(gShare);
      if (kept > 0) weighedHigh *= 0.5;
      kept = kept > 0 ? kept + 1 : 1;
    } else {
      high = share;
      weighedHigh = margin;
      gHigh.swap(gShare);
      if (kept < 0) weighedLow *= 0.5;
      kept = kept < 0 ? kept - 1 : -1;
    }
  }
  return true;
}

// The network of one part of `condition` (branch +1 THEN, -1 ELSE) from the predictor.
bool SwitchingCorrector::Part(int condition, int branch, std::vector<double>& solution, int& status) {
  WatchConditions(true);
  ForceCondition(condition, branch);
  const int solved =
      NewtonSolver(Span(solution), Predictor(), Span(w_), HistorySum(), factor_, jacobianScale_, step_, status, 1);
  ForceCondition(0, 0);
  return Watched(condition, solved != 0);
}

bool SwitchingCorrector::Shared(int condition, double share, const std::vector<double>& start,
                                std::vector<double>& solution, int& status) {
  WatchConditions(true);
  const int solved =
      SharedNewtonSolver(condition, share, Span(solution), std::span<const double>(start.data(), start.size()),
                         Span(w_), HistorySum(), factor_, jacobianScale_, step_, status);
  return Watched(condition, solved != 0);
}

// After a solve on the network of `condition`'s parts: another condition whose iteration went to a
// part and back again is at its own level too.
bool SwitchingCorrector::Watched(int condition, bool solved) {
  WatchConditions(false);
  int changes = 0;
  const int other = MostChangedCondition(changes, condition);
  if (secondLevel_ == 0 && other != 0 && changes >= 2) secondLevel_ = other;
  return solved;
}

// Which way a part's network drives the margin at its solution: the margin a trace of the step
// further along the solution's time derivatives, less the margin there.
bool SwitchingCorrector::DriftAt(int condition, const std::vector<double>& solution, double margin, double& drift,
                                 bool& known) {
  const std::span<const double> sum = HistorySum();
  const double along = kDriftTrace / factor_;
  for (std::size_t i = 0; i < gShare.size(); ++i) gShare[i] = solution[i] + along * (factor_ * solution[i] - sum[i]);
  double further = 0.0;
  if (!MarginAt(condition, gShare, further, known)) return false;
  drift = further - margin;
  return true;
}

// The margin of `condition` at a solution, after a walk there; known when the walk reached the
// condition and its branch has the margin's sign (else the margin does not measure the level).
bool SwitchingCorrector::MarginAt(int condition, const std::vector<double>& solution, double& margin, bool& known) {
  known = false;
  const long before = WalkCount();
  if (!BuildFunctionVector(std::span<const double>(solution.data(), solution.size()), HistorySum(), Span(gXdot),
                           Span(gResidual), factor_))
    return false;
  const int branch = ConditionBranch(condition, before);
  if (!ConditionMargin(condition, margin)) return false;
  known = branch != 0 && (branch > 0) == (margin > 0.0);
  return true;
}

void SwitchingCorrector::Take(const std::vector<double>& solution) {
  for (int i = 1; i <= N_; ++i) x_(i) = solution[static_cast<std::size_t>(i - 1)];
}

// The condition as its statement wrote it, with the model use it stands in.
std::string ConditionName(int condition) {
  const EngineDescription& d = Description;
  if (!d.groups.InRange(condition) || !d.records.InRange(d.groups(condition).records)) return "IF";
  const int address = d.records(d.groups(condition).records).registerAddress;
  const RegisterRecord* r = RegisterRecordAt(address - kRegisterAddressOffset - 1);
  const char* slot = r != nullptr ? GetVariableNameText(std::abs(r->nam)) : nullptr;
  // The condition's name counts the constructs of the run: "?20" and the count behind "?" fill.
  const std::string name = slot != nullptr ? slot : "";
  const std::size_t digits = name.find_first_of("0123456789", 3);
  const int construct = name.size() > 3 && digits != std::string::npos ? std::atoi(name.c_str() + digits) : 0;
  std::string text(WrittenCondition(construct));
  if (text.empty()) text = "IF";
  // Inside model uses, named through them as an output is: X1(X2(...)).
  char path[kPathNameChars + 1] = {};
  const int levels = r != nullptr && r->pth > 0 ? GetPathName(r->pth, path, static_cast<int>(sizeof path)) : 0;
  if (levels > 0) text = std::string(path) + text + std::string(static_cast<std::size_t>(levels), ')');
  return text;
}

// A second condition goes back and forth across its level while the solves hold another's.
bool SwitchingCorrector::NotFollowed() {
  gHeldCondition = gAcceptedCondition = 0;
  ERRMSG(kSecondLevel, kLevelNotFollowed,
         ConditionName(secondLevel_) + " at TIME=" + platform::EditE(VV(kTimeRegister), 12, 5, 1));
  return false;
}

// The sensitivities of a step on a level follow neither part's network: their equations would need
// the share as an unknown of its own. The run stops where the level is reached.
bool SwitchingCorrector::SensitivitiesNotFollowed(int condition) {
  gHeldCondition = gAcceptedCondition = 0;
  ERRMSG(kSensitivities, kSensitivitiesNotFollowed,
         ConditionName(condition) + " at TIME=" + platform::EditE(VV(kTimeRegister), 12, 5, 1));
  return false;
}

}  // namespace

bool LevelChangedAtAcceptance() {
  gSolvedSinceAcceptance = false;
  const bool changed = gHeldCondition != gAcceptedCondition;
  gAcceptedCondition = gHeldCondition;
  return changed;
}

bool SolveSwitchingCorrector(View1<double> x, View1<const double> w, double factor, double& jacobianScale,
                             double& trustRadius, int& status, int stepCount) {
  SwitchingCorrector corrector(x, w, factor, jacobianScale, trustRadius, stepCount);
  return corrector.Run(status);
}

}  // namespace tirmex
