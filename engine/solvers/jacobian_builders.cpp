// The residual and the Jacobian of the equation system for the nonlinear solvers and the
// integrator, and the factorisation statistics of dynamic pivoting. The builders evaluate the
// description on work copies of the solution vectors: the explicit variables are computed into the
// copy behind the implicit ones, where the solvers' vectors (one entry per implicit variable) have
// no room, and the evaluation never reads a vector its caller may release.
#include "engine/solvers/jacobian_builders.hpp"

#include <algorithm>
#include <vector>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

namespace {


// The vectors the evaluation reads: every system variable's value (explicit ones included) and the
// time derivatives.
struct EvaluationVectors {
  Table1<double, kSystemVariableCapacity> x, xdot;
};
EvaluationVectors gVectors;

// What the stamps of the last Jacobian said of the system.
int gLastLinearity = kNonlinearSystem;

// The order of the equation system.
int Order() { return std::clamp(Description.N, 0, kSystemVariableCapacity); }

// Copies the n implicit variables of a solver's vector into the evaluation vector.
void Take(std::span<const double> from, Table1<double, kSystemVariableCapacity>& to) {
  // n never passes the table's end (Order() is clamped to it): one copy.
  const long n = std::min(static_cast<long>(from.size()), static_cast<long>(Order()));
  if (n > 0) std::copy(from.begin(), from.begin() + n, to.Data());
}

std::span<double> All(Table1<double, kSystemVariableCapacity>& v) {
  return {v.Data(), static_cast<std::size_t>(kSystemVariableCapacity)};
}

}  // namespace

int LastJacobianLinearity() { return gLastLinearity; }

bool BuildJacobian(std::span<const double> x, std::span<const double> xdot, const double& factor,
                   double& largestRowSum, int& linear, int step, int iteration) {
  TraceEnter("BuildJacobian");
  LoadLinearCoefficients();
  Take(x, gVectors.x);
  Take(xdot, gVectors.xdot);
  const int mode = kStateList, withDerivatives = 1, withParameters = 0;
  if (fexpli(All(gVectors.x), All(gVectors.xdot), 1)) {
    SetSolutionVectors(All(gVectors.x), All(gVectors.xdot));
    if (jaceval(mode, withDerivatives, withParameters)) {
      StampComponentsJacobian(linear);
      gLastLinearity = linear;
      AssembleJacobian(factor, largestRowSum, x, step, iteration);
    }
  }
  TraceEnter("BuildJacobian");
  return ERROK();
}

namespace {

// The residual; with derivatives, the explicit variables and the state list also form the
// derivative columns that the Jacobian at this point stamps.
void ResidualOf(std::span<const double> x, std::span<const double> x0, std::span<double> xdot, std::span<double> f,
                const double& factor, int withDerivatives) {
  const int n = Order();
  const std::size_t m = std::min(static_cast<std::size_t>(n), xdot.size());
  if (x.size() >= m && x0.size() >= m) {
    const double a = factor;
    for (std::size_t i = 0; i < m; ++i) xdot[i] = a * x[i] - x0[i];
  } else {
    for (std::size_t i = 0; i < m; ++i) {
      const double xi = i < x.size() ? x[i] : 0.0;
      const double x0i = i < x0.size() ? x0[i] : 0.0;
      xdot[i] = factor * xi - x0i;
    }
  }
  if (!LinearResiduals(n, x, xdot, f))
    for (int i = 1; i <= n && static_cast<std::size_t>(i) <= f.size(); ++i)
      f[static_cast<std::size_t>(i - 1)] = LinearResidual(i, x, xdot);
  Take(x, gVectors.x);
  Take(xdot, gVectors.xdot);
  SetSolutionVectors(All(gVectors.x), All(gVectors.xdot));
  const int none = 0;
  if (fexpli(All(gVectors.x), All(gVectors.xdot), withDerivatives)) {
    const int timeList = kTimeList, stateList = kStateList;
    if (jaceval(timeList, none, none)) {
      AddComponentResiduals(f);
      if (jaceval(stateList, withDerivatives, none)) AddComponentResiduals(f);
    }
  }
}

}  // namespace

bool BuildFunctionVector(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                         std::span<double> f, const double& factor) {
  TraceEnter("BuildFunctionVector");
  ResidualOf(x, x0, xdot, f, factor, 0);
  TraceEnter("BuildFunctionVector");
  return ERROK();
}

bool BuildResidualForJacobian(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                              std::span<double> f, const double& factor) {
  TraceEnter("BuildFunctionVector");
  DerivativesAhead = DerivativesAheadRecord{true, false};
  ResidualOf(x, x0, xdot, f, factor, 1);
  DerivativesAhead.ahead = false;
  if (ERROK()) HoldEvaluatedRecords();
  TraceEnter("BuildFunctionVector");
  return ERROK();
}

// The evaluated records and the bound vectors are those the residual left at this point, unless
// another walk has come between (which clears the description's mark) or a derivative could not be
// formed ahead: then the Jacobian is built as BuildJacobian builds it, evaluating again (and
// reporting what the residual noted).
bool BuildJacobianAtResidual(std::span<const double> x, std::span<const double> xdot, const double& factor,
                             double& largestRowSum, int& linear, int step, int iteration) {
  if (const bool held = TakeEvaluatedRecords(); DerivativesAhead.unformed || !held) {
    DerivativesAhead.unformed = false;
    return BuildJacobian(x, xdot, factor, largestRowSum, linear, step, iteration);
  }
  TraceEnter("BuildJacobian");
  LoadLinearCoefficients();
  // The stamps read the residual's point, which only a builder (and so a walk) could change here.
  SetSolutionVectors(All(gVectors.x), All(gVectors.xdot));
  StampComponentsJacobian(linear);
  gLastLinearity = linear;
  AssembleJacobian(factor, largestRowSum, x, step, iteration);
  TraceEnter("BuildJacobian");
  return ERROK();
}

namespace {

// The parts' residuals and Jacobian parts of the levels held, summed with their weights.
std::vector<double> gPartResidual, gSharedG, gSharedC;

// The levels' parts in turn: combination `mask` takes the THEN part of level k where bit k is set.
// Its weight is the product of the shares of the parts it takes; the parts held before come back
// at the end of the scope.
class SharedParts {
 public:
  SharedParts(std::span<const int> conditions, std::span<const double> shares)
      : conditions_(conditions), shares_(shares) {
    for (const int c : conditions_) saved_.push_back(HeldConditionPart(c));
  }
  ~SharedParts() {
    for (std::size_t k = 0; k < conditions_.size(); ++k) HoldConditionPart(conditions_[k], saved_[k]);
  }
  SharedParts(const SharedParts&) = delete;
  SharedParts& operator=(const SharedParts&) = delete;
  unsigned Combinations() const { return 1u << conditions_.size(); }
  // Holds the parts of combination mask; its weight (0 for a combination no share takes).
  double Take(unsigned mask) const {
    double weight = 1.0;
    for (std::size_t k = 0; k < conditions_.size(); ++k) {
      const bool then = (mask >> k) & 1u;
      HoldConditionPart(conditions_[k], then ? 1 : -1);
      weight *= then ? shares_[k] : 1.0 - shares_[k];
    }
    return weight;
  }

 private:
  std::span<const int> conditions_;
  std::span<const double> shares_;
  std::vector<int> saved_;
};

}  // namespace

bool BuildSharedFunctionVector(std::span<const int> conditions, std::span<const double> shares,
                               std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                               std::span<double> f, const double& factor) {
  TraceEnter("BuildFunctionVector");
  const SharedParts parts(conditions, shares);
  gPartResidual.assign(f.size(), 0.0);
  std::vector<double> sum(f.size(), 0.0);
  bool any = false;
  for (unsigned mask = 0; mask < parts.Combinations() && ERROK(); ++mask) {
    const double weight = parts.Take(mask);
    if (weight == 0.0) continue;
    ResidualOf(x, x0, xdot, gPartResidual, factor, 0);
    for (std::size_t i = 0; i < f.size(); ++i) sum[i] += weight * gPartResidual[i];
    any = true;
  }
  if (any) std::copy(sum.begin(), sum.end(), f.begin());
  TraceEnter("BuildFunctionVector");
  return ERROK();
}

bool BuildSharedJacobian(std::span<const int> conditions, std::span<const double> shares, std::span<const double> x,
                         std::span<const double> xdot, const double& factor, double& largestRowSum, int& linear,
                         int step, int iteration) {
  TraceEnter("BuildJacobian");
  Take(x, gVectors.x);
  Take(xdot, gVectors.xdot);
  const int mode = kStateList, withDerivatives = 1, withParameters = 0;
  if (fexpli(All(gVectors.x), All(gVectors.xdot), 1)) {
    SetSolutionVectors(All(gVectors.x), All(gVectors.xdot));
    // Each combination of the parts is stamped over the linear part as the Jacobian of its own
    // network; the weighed sum of their parts is the blend's.
    const SharedParts parts(conditions, shares);
    bool first = true;
    unsigned last = 0;
    for (unsigned mask = 0; mask < parts.Combinations(); ++mask)
      if (parts.Take(mask) != 0.0) last = mask;
    for (unsigned mask = 0; mask < parts.Combinations() && ERROK(); ++mask) {
      const double weight = parts.Take(mask);
      if (weight == 0.0) continue;
      LoadLinearCoefficients();
      if (!jaceval(mode, withDerivatives, withParameters)) break;
      StampComponentsJacobian(linear);
      // A blend of parts is no one network's matrix.
      gLastLinearity = kNonlinearSystem;
      const std::span<double> G = JacobianPartStretch(false), C = JacobianPartStretch(true);
      if (first) {
        gSharedG.assign(G.size(), 0.0);
        gSharedC.assign(C.size(), 0.0);
        first = false;
      }
      for (std::size_t p = 0; p < G.size() && p < gSharedG.size(); ++p) gSharedG[p] += weight * G[p];
      for (std::size_t p = 0; p < C.size() && p < gSharedC.size(); ++p) gSharedC[p] += weight * C[p];
      if (mask != last) continue;
      std::copy(gSharedG.begin(), gSharedG.begin() + static_cast<std::ptrdiff_t>(std::min(G.size(), gSharedG.size())),
                G.begin());
      std::copy(gSharedC.begin(), gSharedC.begin() + static_cast<std::ptrdiff_t>(std::min(C.size(), gSharedC.size())),
                C.begin());
      AssembleJacobian(factor, largestRowSum, x, step, iteration);
    }
  }
  TraceEnter("BuildJacobian");
  return ERROK();
}

// Only dynamic pivoting changes the factors' pattern: row by row in pivot order, each pivot row's
// entries whose column is not yet eliminated count twice (the row of U and the column of L).
void JacobianStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations) {
  nonzeros = factorOps = substOps = 0;
  subMatrix = SolverStatistics.deferredCount;
  permutations = SolverStatistics.maxInterchanges;
  const SparseJacobianRecord& s = SparseJacobian;
  if (s.pivoting == 0 || s.order < 1 || !s.rowHead.Exists() || !s.link.Exists() || !s.pivotOrder.Exists()) return;
  const int n = s.order;
  std::vector<unsigned char> marked(static_cast<std::size_t>(n) + 1, 1);
  long long first = 0, second = 0, third = 0;
  for (int k = 1; k <= n; ++k) {
    const int c = s.pivotOrder(k);
    if (c < 1 || c > n) continue;
    marked[static_cast<std::size_t>(c)] = 0;
    long long r = 0;
    for (int p = s.rowHead(c), guard = 0; p != 0 && s.link.InRange(p) && guard < s.capacity; p = s.link(p), ++guard) {
      const int j = s.columnIndex(p);
      if (j >= 1 && j <= n && marked[static_cast<std::size_t>(j)] != 0) ++r;
    }
    first += 2 * r;
    third += r;
    second += r * r;
  }
  first += n;
  auto clamp = [](long long v) { return static_cast<int>(std::min<long long>(v, 2147483647LL)); };
  nonzeros = clamp(first);
  factorOps = clamp(second);
  substOps = clamp(third);
}

}  // namespace tirmex
