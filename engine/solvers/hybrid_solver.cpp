// The trust-region hybrid solver of the run's equation system and the roots of its composite step.
#include <cmath>
#include <string>

#include "engine/solvers/nonlinear_iteration.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"

namespace tirmex {

// Solves a x^2 + b x + c = 0 for its real roots, giving them in ascending order and returning 1,
// or returning 0 with both outputs untouched when there is none. Beside it stand scans of variable
// lists for frozen entries and one shared text that the failure message can fall back on. The
// iteration itself is the SolveHybrid template, entered here with SystemEquations as its
// equations.
int SolveQuadraticStep(double a, double b, double c, double& root1, double& root2) {
  if (a == 0.0) {
    if (b == 0.0) return 0;
    root1 = root2 = -c / b;
    return 1;
  }
  if (b == 0.0) {
    const double t = -c / a;
    if (t < 0.0) return 0;
    root2 = std::sqrt(t);
    root1 = -root2;
    return 1;
  }
  const double d = b * b - 4.0 * a * c;
  if (d < 0.0) return 0;
  // The root that does not cancel first, the other from the product of the roots.
  const double q = b > 0.0 ? -0.5 * (b + std::sqrt(d)) : -0.5 * (b - std::sqrt(d));
  // b is not zero here, so the sum that forms q cannot cancel to zero and c / q is defined. With a
  // = 1, b = -3, c = 2: d = 1, q = 2, the quotients are 2 and 1, and the roots come back as 1 and
  // 2.
  const double r1 = q / a, r2 = c / q;
  root1 = r1 < r2 ? r1 : r2;
  root2 = r1 < r2 ? r2 : r1;
  return 1;
}

std::string FailedSolveContext() {
  const std::string context = NonFiniteContext();
  // A single blank counts as no context; only then does a non-empty refused text take its place.
  return context == " " && !solver_detail::RefusedNonFinite().empty() ? solver_detail::RefusedNonFinite() : context;
}

namespace solver_detail {

std::string& RefusedNonFinite() {
  static std::string found;
  return found;
}

bool AnyFrozen(std::span<const int> list, std::span<const int> frozen) {
  for (const int i : list)
    if (Frozen(frozen, i)) return true;
  return false;
}

void CollectFrozenEntries(int bloc, std::span<const int> list, std::span<const int> frozen,
                          std::span<int> rowColumns, std::span<double> rowValues, std::vector<FrozenEntry>& entries) {
  entries.clear();
  for (const int r : list) {
    const int count = GetBlocRowEntries(bloc, r, rowColumns, rowValues);
    for (int e = 0; e < count; ++e) {
      const int c = rowColumns[static_cast<std::size_t>(e)];
      if (Frozen(frozen, c)) entries.push_back({r, c, rowValues[static_cast<std::size_t>(e)]});
    }
  }
}

}  // namespace solver_detail

int HybridSolver(std::span<double> x, std::span<const double> xStart, std::span<const double> xBase,
                 const double& factor, double& radius, double eps, int step, std::span<const int> frozen,
                 int maxIterations, int& status, int bloc) {
  return SolveHybrid<SystemEquations>(x, xStart, xBase, factor, radius, eps, step, frozen, maxIterations, status,
                                      bloc);
}

}  // namespace tirmex
