#pragma once
// The nonlinear iterations, written once over the pair of routines that give them the residual and
// the Jacobian. The run's equation system answers through the builders (SystemEquations); the
// solvers of nonlinear_solvers.hpp are these iterations over it, resolved at compile time, so the
// pair costs nothing per iteration. Everything else they use is the run's own: the Jacobian store
// and its LU, the segment search, the monitor and the work area.
//
// The Equations type offers
//   static bool Residual(x, x0, xdot out, f out, factor)     as BuildFunctionVector,
//   static bool Jacobian(x, xdot, factor, rowSum out, linear out, step, iteration)  as BuildJacobian,
// and may offer the pair that evaluates the components once for a residual followed by the Jacobian
// at the same point:
//   static bool ResidualForJacobian(x, x0, xdot out, f out, factor)   as BuildResidualForJacobian,
//   static bool JacobianAtResidual(x, xdot, factor, rowSum out, linear out, step, iteration)
//                                                             as BuildJacobianAtResidual.
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/evaluation/pwl_segments.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

struct SystemEquations {
  static bool Residual(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                       std::span<double> f, const double& factor) {
    return BuildFunctionVector(x, x0, xdot, f, factor);
  }
  static bool Jacobian(std::span<const double> x, std::span<const double> xdot, const double& factor,
                       double& rowSum, int& linear, int step, int iteration) {
    return BuildJacobian(x, xdot, factor, rowSum, linear, step, iteration);
  }
  static bool ResidualForJacobian(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                                  std::span<double> f, const double& factor) {
    return BuildResidualForJacobian(x, x0, xdot, f, factor);
  }
  static bool JacobianAtResidual(std::span<const double> x, std::span<const double> xdot, const double& factor,
                                 double& rowSum, int& linear, int step, int iteration) {
    return BuildJacobianAtResidual(x, xdot, factor, rowSum, linear, step, iteration);
  }
};

namespace solver_detail {

constexpr double kLarge = 1e38;
constexpr int kNoRoomForSolver = 903;
constexpr int kDivergence = 608;
constexpr int kSlowConvergence = 606;
constexpr int kNoBlocConvergence = 628;
constexpr int kStepRecords = 25;

// NewtonSolver's and HybridSolver's errors by local index.
enum IterationError {
  kNoWorkArea = 1,  // kNoRoomForSolver: the work area is missing or too short
  kNoDoglegStep     // kDivergence: HybridSolver's dogleg finds no step
};
// dcsolver's errors by local index.
enum DcsolverError {
  kBlocTooSlow = 1,   // kSlowConvergence: a bloc of the bloc iteration
  kBlocDiverged,      // kDivergence: a bloc of the bloc iteration
  kBlocsUnconverged,  // kNoBlocConvergence
  kSystemTooSlow,     // kSlowConvergence: the system solved whole
  kSystemDiverged     // kDivergence: the system solved whole
};
constexpr int kDcsolverMessages[kSystemDiverged + 1] = {
    0, kSlowConvergence, kDivergence, kNoBlocConvergence, kSlowConvergence, kDivergence};

inline bool DcsolverFail(DcsolverError error) {
  ERRMSG(error, kDcsolverMessages[error], FailedSolveContext());
  return TraceErrorExit("dcsolver", 0, 0);
}

// What a trial step of the last hybrid solve found not a finite number (NonFiniteContext,
// component_evaluation.hpp): the step is refused, and the evaluation back at the point before it no
// longer shows it. Empty when none.
std::string& RefusedNonFinite();
// The work area exists for the current order (inisolv ran for it).
bool WorkAreaReady();
// The bloc's variables (1-based numbers) after the bloc selection.
std::span<const int> SelectBloc(int bloc);
// Whole-vector copy over the order; the two may be the same vector.
void CopyVector(std::span<const double> from, std::span<double> to, int n);
// Element i of a work vector, by variable i.
inline double& At(std::span<double> v, int i) { return v[static_cast<std::size_t>(i - 1)]; }
inline double At(std::span<const double> v, int i) { return v[static_cast<std::size_t>(i - 1)]; }
inline bool Frozen(std::span<const int> frozen, int i) {
  return static_cast<std::size_t>(i - 1) < frozen.size() && frozen[static_cast<std::size_t>(i - 1)] != 0;
}
bool AnyFrozen(std::span<const int> list, std::span<const int> frozen);
// The Jacobian entries of the bloc that lie in frozen columns, taken before the factorisation
// overwrites the matrix: what the Newton step's frozen share would have done to the residual.
struct FrozenEntry {
  int row, column;
  double value;
};
void CollectFrozenEntries(int bloc, std::span<const int> list, std::span<const int> frozen,
                          std::span<int> rowColumns, std::span<double> rowValues, std::vector<FrozenEntry>& entries);
std::span<double> Work(RunArray<double>& v);
// The step vector (part 0) or the iterate (part 1) of record r of the step ring.
std::span<double> StepRecord(int r, int part);
// The iteration limit of a Newton level.
int NewtonLimit(int level);
// The Newton level of the current analysis kind.
int CurrentNewtonLevel();
// The two ways out of a solver: a failure already reported by the routine that failed, and an end
// with a status.
inline int Failed(const char* routine) { return TraceErrorExit(routine, 0, 0) ? 1 : 0; }
inline int Ended(const char* routine) {
  TraceEnter(routine);
  return 1;
}
// The caller's vector reaches every variable of the order.
inline bool Covers(std::size_t size) { return size >= static_cast<std::size_t>(SolverControls.order); }
template <class T>
bool Covers(std::span<T> v) {
  return Covers(v.size());
}

template <class Equations>
concept PairsResidualAndJacobian = requires { &Equations::ResidualForJacobian; &Equations::JacobianAtResidual; };

// The residual at x. When the solver's next request is the Jacobian at this same x (jacobianNext),
// equations that offer the pair evaluate the components once for both, and `paired` tells
// JacobianAt that the records of this evaluation are the Jacobian's.
template <class Equations>
bool ResidualAt(bool jacobianNext, std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                std::span<double> f, const double& factor, bool& paired) {
  paired = false;
  if constexpr (PairsResidualAndJacobian<Equations>) {
    if (jacobianNext) {
      paired = true;
      return Equations::ResidualForJacobian(x, x0, xdot, f, factor);
    }
  }
  return Equations::Residual(x, x0, xdot, f, factor);
}
template <class Equations>
bool JacobianAt(bool& paired, std::span<const double> x, std::span<const double> xdot, const double& factor,
                double& rowSum, int& linear, int step, int iteration) {
  if constexpr (PairsResidualAndJacobian<Equations>) {
    if (paired) {
      paired = false;
      return Equations::JacobianAtResidual(x, xdot, factor, rowSum, linear, step, iteration);
    }
  }
  return Equations::Jacobian(x, xdot, factor, rowSum, linear, step, iteration);
}

}  // namespace solver_detail

// ---- Newton ------------------------------------------------------------------------------------
template <class Equations>
int SolveNewton(std::span<double> x, std::span<const double> xStart, std::span<const double> weights,
                std::span<const double> xBase, const double& factor, double& jacobianNorm, int step, int& status,
                int bloc) {
  using namespace solver_detail;
  TraceEnter("NewtonSolver");
  status = 0;
  SolverControlsRecord& s = SolverControls;
  const int n = s.order;
  if (!WorkAreaReady() || !Covers(x) || !Covers(xStart) || !Covers(weights) || !Covers(xBase))
    return TraceErrorExit("NewtonSolver", kNoWorkArea, kNoRoomForSolver);
  const std::span<const int> list = SelectBloc(bloc);
  NXTRST();
  std::span<double> xdot = Work(s.xdot), f = Work(s.residual), dx = Work(s.correction);
  for (;;) {
    if (n == 0) {
      if (!Equations::Residual(xStart, xBase, xdot, f, factor)) return Failed("NewtonSolver");
      break;
    }
    int level = CurrentNewtonLevel();
    bool escalated = false;
    const double tol = s.tolerance, tol2 = tol * tol;
    bool converged = false, diverged = false;
    for (;;) {
      status = 0;
      double previous = kLarge;
      CopyVector(xStart, x, n);
      converged = diverged = false;
      bool done = false;
      int iteration = 0;
      while (!done && iteration < NewtonLimit(level)) {
        ++iteration;
        // The chord reuse keeps the factors of an earlier iteration, step or solver only while they
        // are this bloc's factors of the latest assembly.
        const bool refresh = step < 3 || level == 3 || (iteration == 1 && (escalated || level == 2)) ||
                             !FactorsOfLatestAssembly(bloc);
        bool paired = false;
        if (!ResidualAt<Equations>(refresh, x, xBase, xdot, f, factor, paired)) return Failed("NewtonSolver");
        double fmax = 0.0;
        for (const int i : list) fmax = std::fmax(fmax, std::fabs(At(f, i) / At(weights, i)));
        if (refresh) {
          int linear = 0, modified = 0;
          if (!JacobianAt<Equations>(paired, x, xdot, factor, jacobianNorm, linear, step, iteration))
            return Failed("NewtonSolver");
          if (LUFactorization(modified, bloc) == 0) return Failed("NewtonSolver");
        }
        if (substi(f, dx, bloc) == 0) return Failed("NewtonSolver");
        double scale = MaxBlocCRowSum(bloc) * factor;
        if (scale == 0.0) scale = 1.0;
        double sx2 = 0.0, sdx2 = 0.0, wdx2 = 0.0;
        for (const int i : list) {
          double& xi = At(x, i);
          const double d = At(dx, i);
          xi -= d;
          if (std::fabs(xi) < 1e-40) xi = 0.0;
          sx2 += xi * xi;
          sdx2 += d * d;
          const double wd = d / At(weights, i);
          wdx2 += wd * wd;
        }
        if ((wdx2 < 0.01 * tol2 && fmax < 0.1 * tol * scale) || sdx2 <= 1e-20 * sx2) {
          done = true;
          converged = true;
        }
        if (wdx2 > previous) {
          diverged = true;
          status = 2;
          done = true;
        }
        previous = wdx2;
      }
      if (converged) break;
      if (level < 3 && !escalated) {
        ++level;
        escalated = true;
        continue;
      }
      break;
    }
    if (!converged && !diverged) status = 1;
    const int check = NXTCHK();
    if (check == 1) continue;
    if (check == -1) status = 2;
    break;
  }
  return Ended("NewtonSolver");
}

// ---- Trust-region hybrid -----------------------------------------------------------------------
template <class Equations>
int SolveHybrid(std::span<double> x, std::span<const double> xStart, std::span<const double> xBase,
                const double& factor, double& radius, double eps, int step, std::span<const int> frozen,
                int maxIterations, int& status, int bloc) {
  using namespace solver_detail;
  TraceEnter("HybridSolver");
  status = 0;
  SolverControlsRecord& s = SolverControls;
  const int n = s.order;
  if (!WorkAreaReady() || !Covers(x) || !Covers(xStart) || !Covers(xBase))
    return TraceErrorExit("HybridSolver", kNoWorkArea, kNoRoomForSolver);
  const std::span<const int> list = SelectBloc(bloc);
  DCMBEG();
  NXTRST();
  RefusedNonFinite().clear();
  double& D = radius;
  if (D < 1e-35) D = 1e-35;
  const int kind = RUNCOM.IMODE;
  int k = 0;
  std::span<double> xdot = Work(s.xdot), f = Work(s.residual), g = Work(s.correction), Jg = Work(s.rowValues),
                    saved = Work(s.savedX);
  std::span<double> rowValues = Work(s.rowValues);
  std::span<int> rowColumns = s.rowColumns.Stretch(0, s.rowColumns.Size());
  // A system without a solution-dependent component shows no closing line.
  int linear = kLinearSystem;
  double S = 0.0, Fnew = 0.0;
  // Frozen variables take no part in the step model: gradient, Cauchy point, Newton step and
  // predicted decrease all see only the variables a step may move, so the ratio test compares
  // like with like. Without frozen variables none of this runs and the iteration is unchanged.
  // The flags are set before the solve and stay through it: without any, no step asks for them.
  const bool anyFrozen = AnyFrozen(list, frozen);
  std::vector<FrozenEntry> frozenEntries;
  // The part of f that the Newton step can no longer remove once its frozen share is dropped.
  std::vector<double> unreachedStore(anyFrozen ? static_cast<std::size_t>(n) : 0, 0.0);
  const std::span<double> unreached(unreachedStore);
  // Every Jacobian is taken at the point of the residual just before it: that residual forms the
  // derivatives as well wherever the loop goes on to a Jacobian.
  bool paired = false;
  for (;;) {
    if (!ResidualAt<Equations>(n != 0 && k < maxIterations, xStart, xBase, xdot, f, factor, paired))
      return Failed("HybridSolver");
    CopyVector(xStart, x, n);
    double F = BlocNorm2(f);
    bool converged = n == 0;
    while (!converged && k < maxIterations) {
      const int slot = k % kStepRecords;
      ++k;
      std::span<double> h = StepRecord(slot, 0), reached = StepRecord(slot, 1);
      for (int i = 0; i < n; ++i) g[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i)] =
          reached[static_cast<std::size_t>(i)] = 0.0;
      double R = 0.0;
      if (!JacobianAt<Equations>(paired, x, xdot, factor, R, linear, step, k)) return Failed("HybridSolver");

      // The gradient 2 J^T f over the bloc, abandoned once an entry overflows.
      double G = 0.0;
      bool overflow = false;
      // In a system of one bloc each row is read where it stands rather than copied out.
      const bool wholeBloc = BlocHoldsEveryVariable(bloc);
      const JacobianRowsView rows = wholeBloc ? JacobianRows() : JacobianRowsView{};
      // Without frozen variables each row's entries are read from the whole matrix in place, the
      // same products added to g in the same order and the pass left at the first overflow.
      const bool inPlace = rows.Whole() && !anyFrozen;
      for (const int r : list) {
        if (inPlace && r >= 1 && static_cast<std::size_t>(r) + 1 < rows.rowStart.size()) {
          const int* column = rows.columns.data();
          const double* value = rows.values.data();
          const double twiceF = 2.0 * At(f, r);
          const int end = rows.rowStart[static_cast<std::size_t>(r) + 1] - 1;
          for (int e = rows.rowStart[static_cast<std::size_t>(r)] - 1; e < end; ++e) {
            double& gc = At(g, column[e]);
            gc += twiceF * value[e];
            if (std::fabs(gc) > 1e18) {
              overflow = true;
              break;
            }
          }
          if (overflow) break;
          continue;
        }
        JacobianRowView row = rows.Whole() ? rows.Row(r) : wholeBloc ? JacobianRowEntries(r) : JacobianRowView{};
        if (row.columns.empty()) {
          const int count = GetBlocRowEntries(bloc, r, rowColumns, rowValues);
          row = {std::span<const int>(rowColumns).first(static_cast<std::size_t>(count)),
                 std::span<const double>(rowValues).first(static_cast<std::size_t>(count))};
        }
        const double twiceF = 2.0 * At(f, r);
        for (std::size_t e = 0; e < row.columns.size() && !overflow; ++e) {
          if (anyFrozen && Frozen(frozen, row.columns[e])) continue;
          double& gc = At(g, row.columns[e]);
          gc += twiceF * row.values[e];
          overflow = std::fabs(gc) > 1e18;
        }
        if (overflow) break;
      }
      G = overflow ? kLarge : BlocNorm2(g);
      if (anyFrozen) CollectFrozenEntries(bloc, list, frozen, rowColumns, rowValues, frozenEntries);

      // The Cauchy multiplier: alpha g minimises the linear model along g.
      double alpha = 0.0;
      if (G > 1e-38) {
        double largest = 0.0;
        BlocMatVec(bloc, 0, g, Jg, largest);
        double sum = 0.0;
        for (const int i : list) {
          const double term = At(Jg, i) * At(Jg, i) / G;
          if (term > 1e76) {
            status = 3;
            return Ended("HybridSolver");
          }
          sum += term;
        }
        if (sum < 1e-50) sum = 0.0;
        alpha = sum <= 1e-38 ? 1.0 : -0.5 / sum;
      }

      // The Newton step h: J h = f.
      int modified = 0;
      if (LUFactorization(modified, bloc) == 0) return Failed("HybridSolver");
      if (substi(f, h, bloc) == 0) return Failed("HybridSolver");
      // g.h, which is 2F while J h = f holds over every variable of the bloc.
      double gh = 2.0 * F;
      if (anyFrozen) {
        for (const int i : list) At(unreached, i) = 0.0;
        for (const FrozenEntry& e : frozenEntries)
          At(unreached, e.row) += e.value * At(h, e.column);
        gh = 0.0;
        for (const int i : list) {
          if (Frozen(frozen, i)) At(h, i) = 0.0;
          gh += At(g, i) * At(h, i);
        }
      }
      const double H = BlocNorm2(h);

      int method = 0;
      // A system linear in every branch takes whole plain steps: the branches a step reaches are
      // tried by the next one, and a trust region would stop at the edge where a branch changes.
      if ((linear == kLinearSystem && k == 1) || linear == kBranchedLinearSystem)
        method = 0;
      // A Newton step that reaches the trust radius exactly is taken whole: the composite step
      // would have nothing between the Cauchy point and it when the two coincide (a linear
      // equation in one variable), and its quadratic no root.
      else if (H <= D)
        method = 1;
      else if (alpha * alpha * G > D)
        method = 2;
      else
        method = 3;

      CopyVector(x, saved, n);
      S = 0.0;
      double pred = 0.0;
      if (method <= 1) {
        for (const int i : list) {
          const double p = anyFrozen && Frozen(frozen, i) ? 0.0 : At(h, i);
          At(x, i) -= p;
          S += p * p;
        }
        pred = F;
        if (anyFrozen && method == 1) pred = F - BlocNorm2(unreached);
      } else if (method == 2) {
        const double t = -std::sqrt(D / G);
        for (const int i : list) {
          const double p = anyFrozen && Frozen(frozen, i) ? 0.0 : t * At(g, i);
          At(x, i) += p;
          S += p * p;
        }
        pred = 0.5 * D / alpha - t * G;
      } else {
        // The dogleg: from the Cauchy point alpha g (lambda 0) toward the Newton point -h (lambda 1),
        // at squared length D.
        const double a = alpha * alpha * G + 2.0 * alpha * gh + H;
        const double b = -2.0 * alpha * (alpha * G + gh);
        const double c = alpha * alpha * G - D;
        double root1 = 0.0, lambda = 0.0;
        if (SolveQuadraticStep(a, b, c, root1, lambda) == 0) {
          ERRMSG(kNoDoglegStep, kDivergence, FailedSolveContext());
          return TraceErrorExit("HybridSolver", 0, 0);
        }
        const double mu = (1.0 - lambda) * alpha;
        for (const int i : list) {
          const double p = anyFrozen && Frozen(frozen, i) ? 0.0 : mu * At(g, i) - lambda * At(h, i);
          At(x, i) += p;
          S += p * p;
        }
        pred = (2.0 - lambda) * lambda * F - 0.5 * mu * (1.0 - lambda) * G;
        // The linear model's residual after the step: (1 - lambda) f + mu J g + lambda (the unreached part).
        if (anyFrozen) {
          double after = 0.0;
          for (const int i : list) {
            const double r = (1.0 - lambda) * At(f, i) + (mu != 0.0 ? mu * At(Jg, i) : 0.0) +
                             lambda * At(unreached, i);
            after += r * r;
          }
          pred = F - after;
        }
      }

      // Whether the loop ends here reads nothing of the new residual, unless branches are chosen.
      const double thr = eps * eps * (1.0 + BlocNorm2(x));
      if (S < 1e-38) S = 0.0;
      converged = linear == kLinearSystem || (F < R * R * thr && S < thr && method == 1);
      if (!ResidualAt<Equations>(!converged && k < maxIterations, x, xBase, xdot, f, factor, paired))
        return Failed("HybridSolver");

      Fnew = BlocNorm2(f);
      // A step taken whole, its residual untested, that leaves no number there: no later step
      // starts from it.
      if (linear != kNonlinearSystem && !std::isfinite(Fnew)) {
        status = 2;
        return Ended("HybridSolver");
      }
      if (!std::isfinite(Fnew))
        if (std::string found = NonFiniteContext(); found != " ") RefusedNonFinite() = std::move(found);
      // The step solved the branches it was taken in; it is the solution when they still hold there.
      if (linear == kBranchedLinearSystem) converged = Fnew <= R * R * thr;
      if (linear != kNonlinearSystem || Fnew <= F) {
        const double dF = F - Fnew;
        F = Fnew;
        if (linear == kNonlinearSystem) {
          if (dF > 0.75 * pred && method != 1) {
            D = 3.0 * D;
          } else if (dF < 0.15 * pred) {
            D = D * 0.3333333333333333;
            if (D < 1e-8) D = 1e-8;
          }
        }
      } else {
        for (const int i : list)
          if (!anyFrozen || !Frozen(frozen, i)) At(x, i) = At(saved, i);
        D = 0.25 * D;
        if (!ResidualAt<Equations>(!converged && k < maxIterations && D >= 1e-38, x, xBase, xdot, f, factor, paired))
          return Failed("HybridSolver");
      }
      if (D < 1e-38) {
        status = 4;
        return Ended("HybridSolver");
      }

      for (const int i : list) At(reached, i) = At(x, i);
      const IterationReport report{k, F, R, S, method, modified};
      DCMLIN(report.iteration, report.GAMMA, report.GNORM, report.HNORM, report.METHOD, report.DIAGMOD);
      int runStatus = 0;
      if (DCMSTP(k, runStatus) || runStatus == kAbortRequested) {
        status = kAbortRequested;
        return Ended("HybridSolver");
      }
    }
    if (!converged) {
      status = S < Fnew ? 2 : 1;
      return Ended("HybridSolver");
    }
    const int check = NXTCHK();
    if (check == 1) continue;
    if (check == -1) {
      status = 2;
      return Ended("HybridSolver");
    }
    break;
  }
  if (IsDc(kind) && (linear == kNonlinearSystem || k > 1)) DCMEND();
  return Ended("HybridSolver");
}

// ---- Bloc iteration ----------------------------------------------------------------------------
namespace solver_detail {
// The bloc-iteration state the check shares with the store's printout.
bool ShowingBlocIterations();
void SetBlocIterationRun(int blocCount, int showBlocit);
std::span<double> CheckBase();
std::span<double> SolutionHistory(int k);
// The history and the check's base vector go with the solver's work area.
void FreeBlocIterationVectors();
}  // namespace solver_detail

template <class Equations>
BlocCheck CheckBlocIteration(std::span<const double> x, double eps, int k) {
  using namespace solver_detail;
  SolverControlsRecord& s = SolverControls;
  const int n = s.order;
  std::span<double> base = CheckBase(), f = Work(s.residual);
  for (int i = 0; i < n; ++i) base[static_cast<std::size_t>(i)] = 0.0;
  // A failed evaluation is told to the caller; the norms are those of the residual it left.
  const bool evaluated = Equations::Residual(x, base, base, f, 0.0);
  double a2 = 0.0, w2 = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double fi = std::fabs(At(f, i)), xi = std::fabs(At(x, i));
    a2 += fi * fi;
    const double term = xi == 0.0 ? fi : fi / xi;
    w2 += term * term;
  }
  const double A = std::sqrt(a2), W = std::sqrt(w2);
  CopyVector(x, SolutionHistory(k % 3), n);
  double rate = 0.0;
  if (k > 1) {
    std::span<const double> now = SolutionHistory(k % 3), before = SolutionHistory((k - 1) % 3),
                            earlier = SolutionHistory((k - 2) % 3);
    double d1 = 0.0, d2 = 0.0;
    for (int i = 1; i <= n; ++i) {
      d1 += std::fabs(At(now, i) - At(before, i));
      d2 += std::fabs(At(before, i) - At(earlier, i));
    }
    if (d2 < 1e-38) d2 = 1e-38;
    rate = d1 / d2;
  }
  if (ShowingBlocIterations()) PrintSolutionVector(A, W, rate, k);
  if (!evaluated) return BlocCheck::kEvaluationFailed;
  return A < eps && W < eps ? BlocCheck::kConverged : BlocCheck::kNotConverged;
}

template <class Equations>
int SolveDc(std::span<double> x, std::span<const double> xBase, double& radius, const double& eps,
            std::span<const int> frozen, const int& maxIterations, const int& blocCount, const int& showBlocit) {
  using namespace solver_detail;
  TraceEnter("dcsolver");
  SetBlocIterationRun(blocCount, showBlocit);
  const double factor = 0.0;
  int status = 0;
  if (blocCount <= 1) {
    const int done = SolveHybrid<Equations>(x, x, xBase, factor, radius, eps, 0, frozen, maxIterations, status, 1);
    if (status == kAbortRequested) return TraceErrorExit("dcsolver", 0, 0);
    if (status == 1) return DcsolverFail(kSystemTooSlow);
    if (status >= 2) return DcsolverFail(kSystemDiverged);
    if (done == 0) return TraceErrorExit("dcsolver", 0, 0);
    return Ended("dcsolver");
  }
  if (AllocateBlocIterations(showBlocit) == 0) return TraceErrorExit("dcsolver", 0, 0);
  bool converged = false;
  for (int k = 0; k < maxIterations && !converged; ++k) {
    for (int b = 1; b <= blocCount; ++b) {
      const int done = SolveHybrid<Equations>(x, x, xBase, factor, radius, eps, 0, frozen, maxIterations, status, b);
      if (status == kAbortRequested) return TraceErrorExit("dcsolver", 0, 0);
      if (status == 1) return DcsolverFail(kBlocTooSlow);
      if (status >= 2) return DcsolverFail(kBlocDiverged);
      if (done == 0) return TraceErrorExit("dcsolver", 0, 0);
      if (ShowingBlocIterations()) StoreBlocSolution(x, b - 1);
    }
    const BlocCheck check = CheckBlocIteration<Equations>(x, eps, k);
    if (check == BlocCheck::kEvaluationFailed) return TraceErrorExit("dcsolver", 0, 0);
    converged = check == BlocCheck::kConverged;
  }
  if (!converged) return DcsolverFail(kBlocsUnconverged);
  return Ended("dcsolver");
}

}  // namespace tirmex
