// The switching instants of a network whose conditions read the unknowns (switching_instants.hpp):
// the parts held over each step, the crossings located on the steps' ends, the settling of the
// parts at an instant and the levels held where it goes round.
#include "engine/analyses/switching_instants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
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

constexpr int kNothingConsistent = 633, kSensitivitiesOnLevel = 634, kSensitivitiesAtInstant = 635;
// SettleSwitching's errors by local index.
enum SwitchingError {
  kNoConsistentParts = 1,  // 633: no parts and shares of the conditions are consistent at the instant
  kSensitivities,          // 634: the run carries sensitivities, which a held level does not give
  kSensitivitiesSwitched   // 635: nor does an instant where the parts change (they jump there)
};
// The network is solved this part of the step after the instant: far enough that the margins move
// by more than the crossing's location leaves them off their level, near enough to be its side.
constexpr double kJustAfter = 1e-3;
// A share outside 0 .. 1 by more than this leaves the level; the shares stop once the margins stand
// within this part of their spread from the levels, or once a correction is below the rounding of 1.
constexpr double kShareTrace = 1e-9, kLevelTrace = 1e-10, kShareRounding = 1e-12;
constexpr int kMaxShareIterations = 30;
// Levels held at once (each doubles the networks blended), redone ends of one location.
constexpr int kMaxHeldLevels = 4, kMaxLocationTries = 12;
// A redone step ends this part of the estimate's correction past it.
constexpr double kPastEstimate = 0.02;
// A margin whose move at the step's start would bring it to its level within this part of the step
// may have crossed it and come back by the step's end.
constexpr double kTurnShare = 0.5, kTurnGrowth = 2.0;
constexpr double kNoMargin = std::numeric_limits<double>::quiet_NaN();
// A variable that moves this many times as far each time the step is a tenth, and by more than this
// many times ERROR, is an impulse: it grows like 1/h (a value that only jumps converges).
constexpr double kImpulseGrowth = 5.0, kImpulseOverError = 10.0;

struct SwitchingState {
  bool active = false;
  int N = 0;
  std::vector<int> conditions;  // the groups, in list order
  // By condition: the margin at the step's start, at the end just solved, at the instant.
  std::vector<double> startMargin, endMargin, instantMargin;
  // The conditions that crossed at the instant: 1 on their level there (a located crossing), 2 past
  // it (the end of a step that is not redone).
  std::vector<char> crossed;
  // The levels held: their conditions (indexes into conditions), shares and the shares' Jacobian of
  // the margins (row-major, empty when not known).
  std::vector<int> held;
  std::vector<double> shares, acceptedShares, wanted, jacobian;
  // One level's margins between its two parts' networks at the last bracket, over the step's time
  // scale (1 / factor), which the spread of a step follows.
  double spreadRate = 0.0;
  int leftLevel = -1;  // the held level whose share left 0 .. 1 in the last corrector (index into held)
  // The location of a crossing: the tries, and the last end redone with its earliest margin.
  int tries = 0;
  double lastEnd = 0.0, lastMargin = 0.0;
  int lastCondition = -1;
  // The margins at the start of the step accepted last and its length (0 where none since a corner):
  // the move of each margin towards its level that the next step starts with.
  std::vector<double> previousMargin;
  double previousStep = 0.0, judgedStep = 0.0;
  double instantLeftShare = 0.0;  // the share the level left towards, at the instant
  double instantTol = 0.0;        // how near the instant lies to its crossing
  int instantLeft = -1;           // the condition whose level was left at the instant
};
SwitchingState gS;

// Work vectors.
std::vector<double> gXdot, gResidual, gStart, gBase, gSolution, gTrial, gMargins, gTrialMargins;

std::span<double> Span(std::vector<double>& v) { return {v.data(), v.size()}; }
std::span<const double> Span(const std::vector<double>& v) { return {v.data(), v.size()}; }
std::span<const double> Span(View1<const double> v) {
  return {v.Data(), static_cast<std::size_t>(v.Data() != nullptr ? v.Size() : 0)};
}
std::size_t Count() { return gS.conditions.size(); }
int Sign(double v) { return v > 0.0 ? 1 : -1; }
bool IsHeld(int k) { return std::find(gS.held.begin(), gS.held.end(), k) != gS.held.end(); }

std::vector<int> HeldGroups() {
  std::vector<int> groups;
  for (const int k : gS.held) groups.push_back(gS.conditions[static_cast<std::size_t>(k)]);
  return groups;
}

// The margins of the conditions at x, after the walk of the equations there (xdot := factor x -
// xBase): NaN for a condition the walk did not reach.
bool MarginsAt(std::span<const double> x, std::span<const double> xBase, double factor, std::vector<double>& margins) {
  const std::size_t n = static_cast<std::size_t>(gS.N);
  gXdot.assign(n, 0.0);
  gResidual.assign(n, 0.0);
  const long before = WalkCount();
  if (!BuildFunctionVector(x, xBase, Span(gXdot), Span(gResidual), factor)) return false;
  margins.assign(Count(), kNoMargin);
  for (std::size_t k = 0; k < Count(); ++k) {
    const int g = gS.conditions[k];
    if (ConditionBranch(g, before) == 0) continue;
    double margin = 0.0;
    if (!ConditionMargin(g, margin)) return false;
    margins[k] = margin;
  }
  return true;
}

// One solve of the step's equations from start with the parts held: Newton, then the trust region.
bool SolvePlain(std::vector<double>& x, std::span<const double> start, std::span<const double> w,
                std::span<const double> xBase, double factor, int step, int& status) {
  double scale = 0.0;
  std::copy(start.begin(), start.end(), x.begin());
  if (NewtonSolver(Span(x), start, w, xBase, factor, scale, step, status, 1) == 0) return false;
  if (status == 0) return true;
  std::copy(start.begin(), start.end(), x.begin());
  double radius = 1.0;
  return HybridSolver(Span(x), start, xBase, factor, radius, 1e-8, step, {}, IntegrationData.trustRegionLimit, status,
                      1) != 0;
}

// The blend of the levels held at shares s from start, and the margins of their conditions there.
bool SolveBlend(const std::vector<double>& s, std::vector<double>& x, std::vector<double>& margins,
                std::span<const double> start, std::span<const double> w, std::span<const double> xBase, double factor,
                int step, int& status) {
  const std::vector<int> groups = HeldGroups();
  double scale = 0.0;
  std::copy(start.begin(), start.end(), x.begin());
  if (SharedNewtonSolver(groups, Span(s), Span(x), start, w, xBase, factor, scale, step, status) == 0) return false;
  if (status > 0) return true;
  std::vector<double> all;
  if (!MarginsAt(Span(x), xBase, factor, all)) return false;
  margins.assign(gS.held.size(), 0.0);
  for (std::size_t j = 0; j < gS.held.size(); ++j) {
    margins[j] = all[static_cast<std::size_t>(gS.held[j])];
    // A held level's condition reached by no walk has nothing to keep.
    if (std::isnan(margins[j])) status = 2;
  }
  return true;
}

// The solution of a small dense system a d = b (row-major, k x k): false when singular.
bool SolveDense(std::vector<double> a, std::vector<double> b, std::vector<double>& d) {
  const std::size_t k = b.size();
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < k; ++r)
      if (std::fabs(a[r * k + c]) > std::fabs(a[p * k + c])) p = r;
    if (!(std::fabs(a[p * k + c]) > 0.0)) return false;
    for (std::size_t j = 0; j < k; ++j) std::swap(a[c * k + j], a[p * k + j]);
    std::swap(b[c], b[p]);
    for (std::size_t r = c + 1; r < k; ++r) {
      const double f = a[r * k + c] / a[c * k + c];
      for (std::size_t j = c; j < k; ++j) a[r * k + j] -= f * a[c * k + j];
      b[r] -= f * b[c];
    }
  }
  d.assign(k, 0.0);
  for (std::size_t c = k; c-- > 0;) {
    double v = b[c];
    for (std::size_t j = c + 1; j < k; ++j) v -= a[c * k + j] * d[j];
    d[c] = v / a[c * k + c];
  }
  return true;
}

// SolveShares for one level: from the last share along the margins' slope by the share while that
// stays within 0 .. 1 and converges, else regula falsi (the end kept twice running weighed down by
// half) between the ELSE part's network (share 0) and the THEN part's (share 1). Where both leave
// the margin on one side, the nearer one is taken.
bool SolveOneShare(std::vector<double>& x, std::span<const double> start, std::span<const double> w,
                   std::span<const double> xBase, double factor, int step, double from, int& status) {
  double s = std::clamp(gS.shares.empty() ? 0.5 : gS.shares[0], 0.0, 1.0);
  std::vector<double> m;
  auto solve = [&](double share, std::vector<double>& into, double& margin) {
    if (!SolveBlend({share}, into, m, start, w, xBase, factor, step, status)) return false;
    margin = m.empty() ? 0.0 : m[0];
    return true;
  };
  double margin = 0.0, slope = gS.jacobian.size() == 1 ? gS.jacobian[0] : 0.0;
  if (!solve(s, x, margin)) return false;
  if (status > 0) return true;
  // The margins' spread between the two parts' networks measures the level (the slope at the share
  // where it is known, which the blend of two rows need not keep from one end to the other).
  auto scale = [&]() { return gS.spreadRate > 0.0 ? gS.spreadRate / factor : std::fabs(slope); };
  bool converged = slope != 0.0 && std::fabs(margin) <= kLevelTrace * scale();
  std::vector<double> trial(x.size());
  for (int iteration = 0; iteration < 3 && !converged && slope != 0.0; ++iteration) {
    const double next = s - margin / slope;
    if (!(next >= 0.0 && next <= 1.0)) break;
    double m1 = 0.0;
    if (!solve(next, trial, m1)) return false;
    if (status > 0) return true;
    if (next != s && m1 != margin) slope = (m1 - margin) / (next - s);
    s = next;
    margin = m1;
    x.swap(trial);
    converged = std::fabs(margin) <= kLevelTrace * scale();
  }
  if (!converged) {
    std::vector<double> xLow(x.size()), xHigh(x.size());
    double low = 0.0, high = 1.0, mLow = 0.0, mHigh = 0.0;
    if (!solve(low, xLow, mLow)) return false;
    if (status > 0) return true;
    if (!solve(high, xHigh, mHigh)) return false;
    if (status > 0) return true;
    slope = mHigh - mLow;
    gS.spreadRate = std::fabs(slope) * factor;
    if ((mLow > 0.0) == (mHigh > 0.0) || mLow == 0.0 || mHigh == 0.0) {
      const bool nearLow = std::fabs(mLow) <= std::fabs(mHigh);
      s = nearLow ? low : high;
      margin = nearLow ? mLow : mHigh;
      x = nearLow ? xLow : xHigh;
    } else {
      double weighedLow = mLow, weighedHigh = mHigh;
      int kept = 0;
      s = low;
      margin = mLow;
      x = xLow;
      for (int k = 0; k < 60 && high - low > kShareRounding; ++k) {
        double share = (low * weighedHigh - high * weighedLow) / (weighedHigh - weighedLow);
        if (!(share > low && share < high)) share = 0.5 * (low + high);
        double mt = 0.0;
        if (!solve(share, trial, mt)) return false;
        if (status > 0) return true;
        s = share;
        margin = mt;
        x = trial;
        if (std::fabs(mt) <= kLevelTrace * std::fabs(mHigh - mLow)) break;
        if ((mt > 0.0) == (mLow > 0.0)) {
          low = share;
          weighedLow = mt;
          if (kept > 0) weighedHigh *= 0.5;
          kept = kept > 0 ? kept + 1 : 1;
        } else {
          high = share;
          weighedHigh = mt;
          if (kept < 0) weighedLow *= 0.5;
          kept = kept < 0 ? kept - 1 : -1;
        }
        slope = (weighedHigh - weighedLow) / (high - low);
      }
    }
  }
  gS.shares.assign(1, s);
  gS.jacobian.assign(1, slope);
  // The share that keeps the margin where it stood.
  gS.wanted.assign(1, slope != 0.0 ? s + (from - margin) / slope : s);
  if (gS.wanted[0] < -kShareTrace || gS.wanted[0] > 1.0 + kShareTrace) gS.leftLevel = 0;
  return true;
}

// The margins of the held levels in `margins` (by condition), 0 where none.
std::vector<double> HeldMargins(const std::vector<double>& margins) {
  std::vector<double> held(gS.held.size(), 0.0);
  for (std::size_t j = 0; j < gS.held.size(); ++j) {
    const std::size_t k = static_cast<std::size_t>(gS.held[j]);
    if (k < margins.size() && !std::isnan(margins[k])) held[j] = margins[k];
  }
  return held;
}

// The shares that bring the held levels' margins to 0 for the step's equations: Newton on the
// shares, each solve one of the blended network, the Jacobian of the margins by the shares from
// differences and carried from step to step (a Broyden update after each correction). A share is
// kept within 0 .. 1, so that a level reached a little off its mark (by what its crossing's location
// leaves) comes onto it over the next steps. The level is left where even the share that only keeps
// the margins where they stood at the step's start (`from`) lies outside 0 .. 1: that share goes to
// gS.wanted, the level to gS.leftLevel.
bool SolveShares(std::vector<double>& x, std::span<const double> start, std::span<const double> w,
                 std::span<const double> xBase, double factor, int step, const std::vector<double>& from, int& status) {
  const std::size_t k = gS.held.size();
  gS.leftLevel = -1;
  if (k == 1) return SolveOneShare(x, start, w, xBase, factor, step, from.empty() ? 0.0 : from[0], status);
  std::vector<double> s = gS.shares, m, trial = s, mt, d;
  for (double& v : s) v = std::clamp(v, 0.0, 1.0);
  if (!SolveBlend(s, x, m, start, w, xBase, factor, step, status)) return false;
  if (status > 0) return true;
  auto spread = [&](std::size_t r) {
    double sum = 0.0;
    for (std::size_t j = 0; j < k && gS.jacobian.size() == k * k; ++j) sum += std::fabs(gS.jacobian[r * k + j]);
    return sum;
  };
  auto converged = [&]() {
    if (gS.jacobian.size() != k * k) return false;
    for (std::size_t r = 0; r < k; ++r)
      if (std::fabs(m[r]) > kLevelTrace * spread(r)) return false;
    return true;
  };
  for (int iteration = 0; iteration < kMaxShareIterations && !converged(); ++iteration) {
    if (gS.jacobian.size() != k * k) {
      gS.jacobian.assign(k * k, 0.0);
      for (std::size_t j = 0; j < k; ++j) {
        trial = s;
        const double delta = s[j] < 0.5 ? 0.25 : -0.25;
        trial[j] += delta;
        std::vector<double> xt(x.size());
        if (!SolveBlend(trial, xt, mt, start, w, xBase, factor, step, status)) return false;
        if (status > 0) return true;
        for (std::size_t r = 0; r < k; ++r) gS.jacobian[r * k + j] = (mt[r] - m[r]) / delta;
      }
    }
    std::vector<double> minus(k);
    for (std::size_t r = 0; r < k; ++r) minus[r] = -m[r];
    if (!SolveDense(gS.jacobian, minus, d)) {
      // The shares move no margin: the levels hold nothing that a blend can keep.
      gS.jacobian.clear();
      gS.spreadRate = 0.0;
      status = 2;
      return true;
    }
    double largest = 0.0;
    for (std::size_t j = 0; j < k; ++j) {
      // Far outside 0 .. 1 the blend means nothing: the share stops at the bound.
      d[j] = std::clamp(s[j] + d[j], 0.0, 1.0) - s[j];
      largest = std::max(largest, std::fabs(d[j]));
      s[j] += d[j];
    }
    if (largest < kShareRounding) break;
    std::vector<double> before = m;
    if (!SolveBlend(s, x, m, start, w, xBase, factor, step, status)) return false;
    if (status > 0) return true;
    // Broyden: the change of the margins that the Jacobian did not foresee, along the correction.
    double dd = 0.0;
    for (std::size_t j = 0; j < k; ++j) dd += d[j] * d[j];
    if (dd > 0.0)
      for (std::size_t r = 0; r < k; ++r) {
        double foreseen = before[r];
        for (std::size_t j = 0; j < k; ++j) foreseen += gS.jacobian[r * k + j] * d[j];
        const double miss = m[r] - foreseen;
        for (std::size_t j = 0; j < k; ++j) gS.jacobian[r * k + j] += miss * d[j] / dd;
      }
  }
  gS.shares = s;
  // The shares that keep the margins where they stood: from the last solve along the Jacobian.
  std::vector<double> keep(k);
  for (std::size_t r = 0; r < k; ++r) keep[r] = (r < from.size() ? from[r] : 0.0) - m[r];
  if (gS.jacobian.size() != k * k || !SolveDense(gS.jacobian, keep, d)) return true;
  gS.wanted = s;
  for (std::size_t j = 0; j < k; ++j) {
    gS.wanted[j] += d[j];
    const double wanted = gS.wanted[j];
    if ((wanted < -kShareTrace || wanted > 1.0 + kShareTrace) &&
        (gS.leftLevel < 0 ||
         std::fabs(wanted - 0.5) > std::fabs(gS.wanted[static_cast<std::size_t>(gS.leftLevel)] - 0.5)))
      gS.leftLevel = static_cast<int>(j);
  }
  return true;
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

// The settling of the parts at one instant.
class Settling {
 public:
  Settling(View1<const double> x, View1<const double> w, double h)
      : x_(x), w_(w), delta_(kJustAfter * h), instant_(VV(kTimeRegister)) {}
  ~Settling() { VV(kTimeRegister) = instant_; }
  bool Run(SettledInstant& settled);

 private:
  enum class Outcome { kSettled, kRound, kUnsolved };
  bool Settle(bool oldAfter, Outcome& outcome, std::vector<int>& round);
  void ReferAfter();
  bool SolveJustAfter(std::span<const double> from, std::vector<double>& x, int& status, int traces = 1);
  bool Hold(const std::vector<int>& round, bool& held);
  bool Fail(SwitchingError error, int k);
  void HoldParts() const {
    for (std::size_t k = 0; k < Count(); ++k)
      if (!IsHeld(static_cast<int>(k))) HoldConditionPart(gS.conditions[k], parts_[k]);
  }

  View1<const double> x_, w_;
  double delta_, instant_;
  std::vector<signed char> parts_;
  // The solutions a trace and two traces after the instant, and the margins there.
  std::vector<double> after_, twice_, margins_, further_;
  bool referredAfter_ = false;  // the state references read the values after the first change
};

// The network a trace of the step after `from` (so many traces after the instant), solved with the
// parts held (and the levels' shares).
bool Settling::SolveJustAfter(std::span<const double> from, std::vector<double>& x, int& status, int traces) {
  VV(kTimeRegister) = instant_ + traces * delta_;
  const double factor = 1.0 / delta_;
  gBase.assign(from.begin(), from.end());
  for (double& v : gBase) v *= factor;
  x.assign(from.begin(), from.end());
  HoldParts();
  if (!gS.held.empty())
    return SolveShares(x, from, Span(w_), Span(gBase), factor, 0, HeldMargins(gS.instantMargin), status);
  return SolvePlain(x, from, Span(w_), Span(gBase), factor, 0, status);
}

// The state references take the values of the network just after the instant (the walk there
// gave those of their functions; a reference of a variable reads the solution vector).
void Settling::ReferAfter() {
  referredAfter_ = true;
  const std::size_t n = static_cast<std::size_t>(gS.N);
  std::vector<double> kept(n);
  for (std::size_t i = 0; i < n; ++i) {
    kept[i] = RUNCOM.XVEC(static_cast<int>(i) + 1);
    RUNCOM.XVEC(static_cast<int>(i) + 1) = after_[i];
  }
  UpdateStateReferences();
  for (std::size_t i = 0; i < n; ++i) RUNCOM.XVEC(static_cast<int>(i) + 1) = kept[i];
}

// Judges every condition on the network just after the instant and changes the first one, in the
// order of the walk, whose part its solution does not choose, until none changes (kSettled), or
// until the parts come round to parts taken before (kRound, the conditions that changed on the
// way round in `round`). A condition that crossed at the instant stands on its level there: the
// side it goes to is the way its margin moves from the instant. With oldAfter the state references
// read the values after the first change, not those at the instant.
bool Settling::Settle(bool oldAfter, Outcome& outcome, std::vector<int>& round) {
  std::vector<std::vector<signed char>> taken;
  const std::span<const double> at = Span(x_);
  const std::size_t limit = 4 * Count() + 8;
  round.clear();
  for (std::size_t pass = 0; pass < limit; ++pass) {
    int status = 0;
    if (!SolveJustAfter(at, after_, status)) return false;
    if (status > 0) {
      outcome = Outcome::kUnsolved;
      return true;
    }
    if (!MarginsAt(Span(after_), Span(gBase), 1.0 / delta_, margins_)) return false;
    if (oldAfter && pass == 0) ReferAfter();
    if (!SolveJustAfter(Span(after_), twice_, status, 2)) return false;
    if (status > 0) {
      outcome = Outcome::kUnsolved;
      return true;
    }
    if (!MarginsAt(Span(twice_), Span(gBase), 1.0 / delta_, further_)) return false;
    // A level whose share the network just after the instant takes outside 0 .. 1 is left: its
    // condition takes the part the share went to.
    if (gS.leftLevel >= 0 && static_cast<std::size_t>(gS.leftLevel) < gS.held.size()) {
      const std::size_t j = static_cast<std::size_t>(gS.leftLevel);
      parts_[static_cast<std::size_t>(gS.held[j])] = static_cast<signed char>(gS.wanted[j] > 0.5 ? 1 : -1);
      gS.held.erase(gS.held.begin() + static_cast<std::ptrdiff_t>(j));
      gS.shares.erase(gS.shares.begin() + static_cast<std::ptrdiff_t>(j));
      gS.jacobian.clear();
      gS.spreadRate = 0.0;
      gS.leftLevel = -1;
      continue;
    }
    // A part is consistent where its network leaves the margin on its side; for a condition that
    // crossed its level at the instant, also where it does not drive the margin back across the
    // level sooner than the instant is known (reached a little past its mark by what the
    // crossing's location leaves).
    int change = -1;
    for (std::size_t k = 0; k < Count(); ++k) {
      const double m = margins_[k];
      if (IsHeld(static_cast<int>(k)) || std::isnan(m)) continue;
      const double rate = std::isnan(further_[k]) ? 0.0 : (further_[k] - m) / delta_;
      signed char chosen = static_cast<signed char>(Sign(m));
      if (gS.crossed[k] == 1 && rate != 0.0 && Sign(rate) != chosen &&
          std::fabs(m) <= std::fabs(rate) * (gS.instantTol + delta_))
        chosen = static_cast<signed char>(-chosen);
      if (parts_[k] == 0) {
        parts_[k] = chosen;
      } else if (parts_[k] != chosen && change < 0) {
        change = static_cast<int>(k);
      }
    }
    if (change < 0) {
      outcome = Outcome::kSettled;
      return true;
    }
    auto seen = std::find(taken.begin(), taken.end(), parts_);
    if (seen != taken.end()) {
      for (std::size_t k = 0; k < Count(); ++k)
        if (std::any_of(seen, taken.end(), [&](const std::vector<signed char>& p) { return p[k] != parts_[k]; }))
          round.push_back(static_cast<int>(k));
      outcome = Outcome::kRound;
      return true;
    }
    taken.push_back(parts_);
    parts_[static_cast<std::size_t>(change)] = static_cast<signed char>(-parts_[static_cast<std::size_t>(change)]);
  }
  outcome = Outcome::kRound;
  for (std::size_t k = 0; k < Count(); ++k)
    if (gS.crossed[k]) round.push_back(static_cast<int>(k));
  return true;
}

// The conditions that went round hold their levels, with the shares that keep them there.
bool Settling::Hold(const std::vector<int>& round, bool& held) {
  held = false;
  if (round.empty() || gS.held.size() + round.size() > static_cast<std::size_t>(kMaxHeldLevels)) return true;
  for (const int k : round) {
    gS.held.push_back(k);
    gS.shares.push_back(0.5);
    parts_[static_cast<std::size_t>(k)] = 0;
    HoldConditionPart(gS.conditions[static_cast<std::size_t>(k)], 0);
  }
  gS.jacobian.clear();
  gS.spreadRate = 0.0;
  int status = 0;
  if (!SolveJustAfter(Span(x_), after_, status)) return false;
  held = status == 0 && gS.leftLevel < 0;
  if (held) return true;
  // No shares keep them: they are no levels.
  for (std::size_t j = 0; j < round.size(); ++j) {
    gS.held.pop_back();
    gS.shares.pop_back();
  }
  for (const int k : round)
    parts_[static_cast<std::size_t>(k)] = static_cast<signed char>(Sign(gS.instantMargin[static_cast<std::size_t>(k)]));
  gS.jacobian.clear();
  gS.spreadRate = 0.0;
  return true;
}

bool Settling::Fail(SwitchingError error, int k) {
  const int group = k >= 0 && static_cast<std::size_t>(k) < Count() ? gS.conditions[static_cast<std::size_t>(k)] : 0;
  ERRMSG(error,
         error == kSensitivities           ? kSensitivitiesOnLevel
         : error == kSensitivitiesSwitched ? kSensitivitiesAtInstant
                                           : kNothingConsistent,
         ConditionName(group) + " at TIME=" + platform::EditE(instant_, 12, 5, 1));
  return false;
}

bool Settling::Run(SettledInstant& settled) {
  const std::size_t n = static_cast<std::size_t>(gS.N);
  parts_.assign(Count(), 0);
  for (std::size_t k = 0; k < Count(); ++k) parts_[k] = static_cast<signed char>(HeldConditionPart(gS.conditions[k]));
  const std::vector<signed char> before = parts_;
  const std::size_t heldBefore = gS.held.size();
  int first = -1;
  for (std::size_t k = 0; k < Count(); ++k)
    if (gS.crossed[k]) {
      if (first < 0) first = static_cast<int>(k);
      parts_[k] = static_cast<signed char>(-parts_[k]);
    }
  // A level left at the instant: its condition takes the part its share went to.
  if (gS.instantLeft >= 0) {
    const auto at = std::find(gS.held.begin(), gS.held.end(), gS.instantLeft);
    if (at != gS.held.end()) {
      const std::size_t j = static_cast<std::size_t>(at - gS.held.begin());
      gS.held.erase(at);
      gS.shares.erase(gS.shares.begin() + static_cast<std::ptrdiff_t>(j));
      gS.jacobian.clear();
      gS.spreadRate = 0.0;
    }
    parts_[static_cast<std::size_t>(gS.instantLeft)] = static_cast<signed char>(gS.instantLeftShare > 0.5 ? 1 : -1);
    gS.crossed[static_cast<std::size_t>(gS.instantLeft)] = 1;
    gS.instantMargin[static_cast<std::size_t>(gS.instantLeft)] = 0.0;
    if (first < 0) first = gS.instantLeft;
  }
  Outcome outcome = Outcome::kUnsolved;
  std::vector<int> round;
  bool settledParts = false;
  // The state references read the values at the instant; where the parts go round with them, they
  // read those after the first change (a part kept by OLD); where they still go round, the levels
  // are held. Twice at most: levels held, then the rest settled around them.
  for (int holds = 0; holds < 2 && !settledParts; ++holds) {
    const std::vector<signed char> start = parts_;
    for (const bool oldAfter : {false, true}) {
      parts_ = start;
      if (!Settle(oldAfter, outcome, round)) return false;
      if (outcome != Outcome::kRound) break;
    }
    if (outcome == Outcome::kSettled) {
      settledParts = true;
      break;
    }
    if (outcome == Outcome::kUnsolved) break;
    bool held = false;
    if (!round.empty() && RingSensitivityCount() > 0) return Fail(kSensitivities, round.front());
    if (!Hold(round, held)) return false;
    if (!held) break;
  }
  if (!settledParts) return Fail(kNoConsistentParts, round.empty() ? first : round.front());
  // The sensitivities jump where the parts change, by what the instant's move with the parameter
  // makes of the change of the rates; they are not carried across as if nothing switched.
  if (parts_ != before && RingSensitivityCount() > 0) {
    int changed = first;
    for (std::size_t k = 0; k < Count() && changed < 0; ++k)
      if (parts_[k] != before[k]) changed = static_cast<int>(k);
    return Fail(kSensitivitiesSwitched, changed);
  }
  HoldParts();
  // The values just after the instant and their rate: from the solutions a trace and two traces
  // after it, drawn back to the instant.
  settled.after.assign(n, 0.0);
  settled.slope.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    settled.slope[i] = (twice_[i] - after_[i]) / delta_;
    settled.after[i] = 2.0 * after_[i] - twice_[i];
  }
  // OLD reading the values after the first change switches the network as a part does.
  settled.changed = parts_ != before || gS.held.size() != heldBefore || referredAfter_;
  // The next step starts from the margins just after the instant.
  gS.startMargin = margins_;
  gS.acceptedShares = gS.shares;
  return true;
}

// A step whose end leaves every margin on its side may still have passed a level twice: a margin
// driven by a source with a corner (a triangle, a MOD of TIME) turns back between the ends. Where a
// margin's move over the step before would bring it to its level early in this step, yet it ends no
// nearer its level than it started, the step is redone to end there (once), so that the crossing
// falls at or beyond its end.
bool ShortOfTurn(const SwitchingStep& step, SwitchingVerdict& verdict, double& hNew) {
  gS.judgedStep = step.h;
  if (step.fixed || gS.tries > 0 || !(gS.previousStep > 0.0) || step.h < kTurnGrowth * gS.previousStep || gS.previousMargin.size() != Count()) return true;
  double nearest = step.h;
  for (std::size_t k = 0; k < Count(); ++k) {
    const double m0 = k < gS.startMargin.size() ? gS.startMargin[k] : kNoMargin, before = gS.previousMargin[k];
    const double m1 = k < gS.endMargin.size() ? gS.endMargin[k] : kNoMargin;
    // A margin that ends nearer its level than it started has only slowed down.
    if (IsHeld(static_cast<int>(k)) || std::isnan(m0) || std::isnan(before) || std::isnan(m1) || m0 == 0.0 ||
        std::fabs(m1) < std::fabs(m0))
      continue;
    const double rate = (m0 - before) / gS.previousStep;
    if (rate == 0.0 || (rate > 0.0) == (m0 > 0.0)) continue;
    const double at = -m0 / rate;
    if (at > 0.0 && at < kTurnShare * step.h) nearest = std::min(nearest, at);
  }
  if (!(nearest < step.h)) return true;
  verdict = SwitchingVerdict::kRedo;
  hNew = std::max(nearest + 0.5 * step.tol + kPastEstimate * (step.h - nearest), step.shortest);
  ++gS.tries;
  gS.lastCondition = -1;
  return true;
}

}  // namespace

bool SwitchingHeld() { return gS.active; }

bool StartSwitching(int N, View1<const double> x, bool transient) {
  gS = SwitchingState{};
  HoldConditionParts({});
  const std::span<const int> conditions = ConditionsOnUnknowns();
  if (!transient || conditions.empty() || N <= 0) return true;
  gS.active = true;
  gS.N = N;
  gS.conditions.assign(conditions.begin(), conditions.end());
  gS.crossed.assign(Count(), 0);
  gS.instantMargin.assign(Count(), kNoMargin);
  // The start point's walk with every condition free: the parts it takes are held.
  gStart.assign(Span(x).begin(), Span(x).end());
  gBase.assign(static_cast<std::size_t>(N), 0.0);
  if (!MarginsAt(Span(gStart), Span(gBase), 0.0, gS.startMargin)) return false;
  for (std::size_t k = 0; k < Count(); ++k)
    if (!std::isnan(gS.startMargin[k])) HoldConditionPart(gS.conditions[k], Sign(gS.startMargin[k]));
  return true;
}

bool SwitchingAtSeriesStart(View1<const double> x, bool& changed) {
  changed = false;
  if (!gS.active) return true;
  gStart.assign(Span(x).begin(), Span(x).end());
  gBase.assign(static_cast<std::size_t>(gS.N), 0.0);
  std::vector<double> margins;
  if (!MarginsAt(Span(gStart), Span(gBase), 0.0, margins)) return false;
  gS.startMargin = margins;
  gS.previousStep = 0.0;
  // One condition at a time, the last in the walk: the later conditions read what the earlier ones
  // set, so that an earlier one disagrees too while a later one's part is wrong. A margin on its
  // level leaves either part consistent: the one taken stays.
  for (std::size_t k = Count(); k-- > 0;) {
    const int part = HeldConditionPart(gS.conditions[k]);
    if (IsHeld(static_cast<int>(k)) || part == 0 || std::isnan(margins[k]) || margins[k] == 0.0 ||
        Sign(margins[k]) == part)
      continue;
    HoldConditionPart(gS.conditions[k], -part);
    changed = true;
    return true;
  }
  return true;
}

void EndSwitching() {
  HoldConditionParts({});
  gS = SwitchingState{};
}

bool SwitchingAtStepEnd(const SwitchingStep& step, View1<const double> xnew, View1<const double> xBase,
                        SwitchingVerdict& verdict, double& hNew) {
  verdict = SwitchingVerdict::kNone;
  hNew = step.h;
  if (!gS.active) return true;
  if (!MarginsAt(Span(xnew), Span(xBase), step.factor, gS.endMargin)) return false;
  // The earliest crossing inside the step: from the margins at both ends, and once redone from the
  // last end redone as well (a secant towards the crossing).
  double earliest = step.h;
  int which = -1;
  std::vector<char> crossed(Count(), 0);
  for (std::size_t k = 0; k < Count(); ++k) {
    const double m1 = gS.endMargin[k];
    const int part = HeldConditionPart(gS.conditions[k]);
    if (IsHeld(static_cast<int>(k)) || part == 0 || std::isnan(m1) || Sign(m1) == part) continue;
    crossed[k] = 1;
    const double m0 = k < gS.startMargin.size() ? gS.startMargin[k] : kNoMargin;
    double at = 0.0;
    if (!std::isnan(m0) && Sign(m0) == part && m0 != m1) at = step.h * m0 / (m0 - m1);
    if (gS.tries > 0 && gS.lastCondition == static_cast<int>(k) && gS.lastMargin != m1 && gS.lastEnd != step.h) {
      const double secant = step.h - m1 * (step.h - gS.lastEnd) / (m1 - gS.lastMargin);
      if (secant > 0.0 && secant < step.h) at = secant;
    }
    if (at < earliest || which < 0) {
      earliest = std::min(at, step.h);
      which = static_cast<int>(k);
    }
  }
  // A held level whose share left 0 .. 1: where the share reached its bound.
  int left = -1;
  double leftShare = 0.0;
  if (gS.leftLevel >= 0 && static_cast<std::size_t>(gS.leftLevel) < gS.held.size()) {
    const std::size_t j = static_cast<std::size_t>(gS.leftLevel);
    const double s0 = j < gS.acceptedShares.size() ? gS.acceptedShares[j] : 0.5, s1 = gS.wanted[j];
    const double bound = s1 > 1.0 ? 1.0 : 0.0;
    const double at = s1 != s0 ? std::clamp(step.h * (bound - s0) / (s1 - s0), 0.0, step.h) : step.h;
    left = gS.held[j];
    leftShare = s1;
    if (at < earliest || which < 0) {
      earliest = at;
      which = left;
    }
  }
  if (which < 0) return ShortOfTurn(step, verdict, hNew);
  const bool located = step.h - earliest <= step.tol;
  if (step.fixed || gS.tries >= kMaxLocationTries || located) {
    verdict = SwitchingVerdict::kInstant;
    // Only a located crossing stands on its level at the instant.
    if (!located)
      for (char& c : crossed) c = c != 0 ? 2 : 0;
    gS.crossed = crossed;
    gS.instantMargin = gS.endMargin;
    gS.instantTol = located ? step.tol : 0.0;
    gS.instantLeft = left;
    gS.instantLeftShare = leftShare;
    return true;
  }
  verdict = SwitchingVerdict::kRedo;
  // Aimed a little past the estimate: from an end past the crossing the secant through the two ends
  // finds it, while an end short of it is a step of its own before the search starts again.
  hNew = std::max(earliest + 0.5 * step.tol + kPastEstimate * (step.h - earliest), step.shortest);
  ++gS.tries;
  gS.lastEnd = step.h;
  gS.lastMargin = which < static_cast<int>(Count()) && !std::isnan(gS.endMargin[static_cast<std::size_t>(which)])
                      ? gS.endMargin[static_cast<std::size_t>(which)]
                      : 0.0;
  gS.lastCondition = which;
  return true;
}

void SwitchingAccepted() {
  if (!gS.active) return;
  gS.previousMargin = gS.startMargin;
  gS.previousStep = gS.judgedStep;
  gS.startMargin = gS.endMargin;
  gS.acceptedShares = gS.shares;
  gS.tries = 0;
  gS.lastCondition = -1;
}

bool SettleSwitching(View1<const double> x, View1<const double> w, double h, SettledInstant& settled) {
  settled = SettledInstant{};
  if (!gS.active) return true;
  Settling settling(x, w, h);
  const bool ok = settling.Run(settled);
  gS.crossed.assign(Count(), 0);
  gS.instantLeft = -1;
  gS.tries = 0;
  gS.lastCondition = -1;
  // Past the corner the margins move anew.
  gS.previousStep = 0.0;
  return ok;
}

bool SwitchingImpulse(View1<const double> x, View1<const double> w, double h, double TOL, int& variable) {
  variable = 0;
  if (!gS.active || !gS.held.empty() || !(h > 0.0)) return true;
  const std::size_t n = static_cast<std::size_t>(gS.N);
  const double instant = VV(kTimeRegister);
  const std::span<const double> from = Span(x);
  std::vector<std::vector<double>> moves;
  for (int k = 0; k < 3; ++k) {
    const double step = h * std::pow(0.1, k);
    if (!(instant + step > instant)) break;
    VV(kTimeRegister) = instant + step;
    gBase.assign(from.begin(), from.end());
    for (double& v : gBase) v /= step;
    std::vector<double> solved(n);
    int status = 0;
    const bool ok = SolvePlain(solved, from, Span(w), Span(gBase), 1.0 / step, 0, status);
    VV(kTimeRegister) = instant;
    if (!ok) return false;
    if (status > 0) return true;
    for (std::size_t i = 0; i < n; ++i) solved[i] -= from[i];
    moves.push_back(std::move(solved));
  }
  if (moves.size() < 3) return true;
  double fastest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = std::fabs(moves[0][i]), b = std::fabs(moves[1][i]), c = std::fabs(moves[2][i]);
    const double weight = w.Size() > static_cast<int>(i) ? w(static_cast<int>(i) + 1) : 1.0;
    if (!(c > kImpulseOverError * TOL * weight) || !(b > kImpulseGrowth * a) || !(c > kImpulseGrowth * b)) continue;
    if (c / weight > fastest) {
      fastest = c / weight;
      variable = static_cast<int>(i) + 1;
    }
  }
  return true;
}

bool SolveSwitchingCorrector(View1<double> x, View1<const double> w, double factor, double& jacobianScale,
                             double& trustRadius, int& status, int stepCount) {
  IntegrationWork& d = IntegrationData;
  View1<const double> predictor(d.N > 0 ? &d.predictor(0) : nullptr, d.N);
  if (!gS.active || gS.held.empty())
    return NumIntSolver(x, predictor, w, factor, jacobianScale, trustRadius, stepCount, status, 1);
  gSolution.assign(static_cast<std::size_t>(d.N), 0.0);
  const std::span<const double> base(d.N > 0 ? &d.historySum(0) : nullptr, static_cast<std::size_t>(d.N));
  if (!SolveShares(gSolution, Span(predictor), Span(w), base, factor, stepCount, HeldMargins(gS.startMargin), status))
    return false;
  if (status == 0)
    for (int i = 1; i <= d.N; ++i) x(i) = gSolution[static_cast<std::size_t>(i - 1)];
  return true;
}

}  // namespace tirmex
