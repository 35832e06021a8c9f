// The nonlinear solvers' work area (allocated once per run for the run's order), the bloc selection
// and the norms they share, and the Newton solver of the run's equation system.
#include <cstring>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/solvers/nonlinear_iteration.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

SolverControlsRecord SolverControls;

namespace {

constexpr int kParametersPerKind = kParameterSlots;
constexpr int kNewtonLevelParameter = 8;  // "MNL"
constexpr int kStepRing = 2 * solver_detail::kStepRecords;
// inisolv's error by local index.
enum InisolvError { kInisolvNoRoom = 1 };  // kNoRoomForSolver: the solver's vectors

// The selected bloc's variables, from the pattern's own list.
std::span<const int> gBlocList;

long VectorLength() { return static_cast<long>(SolverControls.order) + 2; }

// Allocates v for the order unless a vector is already there.
bool Ensure(RunArray<double>& v, long size) { return v.Exists() || v.Allocate(size); }
bool Ensure(RunArray<int>& v, long size) { return v.Exists() || v.Allocate(size); }

}  // namespace

namespace solver_detail {

bool WorkAreaReady() {
  const SolverControlsRecord& s = SolverControls;
  if (s.order < 0) return false;
  if (s.order == 0) return true;
  const long length = VectorLength();
  return s.xdot.Size() >= length && s.residual.Size() >= length && s.correction.Size() >= length &&
         s.rowValues.Size() >= length && s.savedX.Size() >= length && s.rowColumns.Size() >= length &&
         s.stepHistory.Size() >= kStepRing * length && SparseMatrixStructure.order == s.order &&
         SparseJacobian.order == s.order;
}

std::span<const int> SelectBloc(int bloc) {
  SolverControlsRecord& s = SolverControls;
  if (s.order == 0) {
    s.blocSize = 0;
    s.cachedBloc = bloc;
    gBlocList = {};
    return gBlocList;
  }
  // The list is asked for at every call: it is one lookup, and a list kept from an earlier run's
  // pattern could not be trusted.
  const std::span<const int> list = GetBlocVariableList(bloc);
  const int count = list.empty() ? 0 : list[0];
  gBlocList = count > 0 && static_cast<std::size_t>(count) < list.size() ? list.subspan(1, static_cast<std::size_t>(count))
                                                                         : std::span<const int>();
  s.blocSize = static_cast<int>(gBlocList.size());
  s.cachedBloc = bloc;
  return gBlocList;
}

void CopyVector(std::span<const double> from, std::span<double> to, int n) {
  if (n <= 0 || from.data() == to.data()) return;
  std::memmove(to.data(), from.data(), static_cast<std::size_t>(n) * sizeof(double));
}

std::span<double> Work(RunArray<double>& v) { return v.Stretch(0, VectorLength()); }

std::span<double> StepRecord(int r, int part) {
  return SolverControls.stepHistory.Stretch((2L * r + part) * VectorLength(), VectorLength());
}

int NewtonLimit(int level) {
  switch (level) {
    case 1:
      return 3;
    case 2:
      return 5;
    default:
      return 10;
  }
}

int CurrentNewtonLevel() {
  const int kind = RUNCOM.IMODE < 0 ? -RUNCOM.IMODE : RUNCOM.IMODE;
  // The solvers run only inside the four analyses; any other mode takes the transient's level.
  return NewtonLevelInUse(SolverControls.newtonLevel(IsAnalysisKind(kind) ? kind : kTransientKind));
}

}  // namespace solver_detail

int NewtonLevelInUse(int level) { return level < 1 ? 1 : level > 3 ? 3 : level; }

double BlocNorm2(std::span<const double> v) {
  // Several times per iteration: four terms per turn, still added one after the other in list order.
  const int* list = gBlocList.data();
  const std::size_t count = gBlocList.size();
  const double* w = v.data();
  double sum = 0.0;
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const double a = w[list[k] - 1], b = w[list[k + 1] - 1], c = w[list[k + 2] - 1], d = w[list[k + 3] - 1];
    sum += a * a;
    sum += b * b;
    sum += c * c;
    sum += d * d;
  }
  for (; k < count; ++k) {
    const double a = w[list[k] - 1];
    sum += a * a;
  }
  return sum;
}

int inisolv(const int& order) {
  TraceEnter("inisolv");
  SolverControlsRecord& s = SolverControls;
  s.order = order < 0 ? 0 : order;
  const long length = VectorLength();
  // Vectors allocated before a failure stay until the end of the run releases them.
  if (!Ensure(s.xdot, length) || !Ensure(s.residual, length) || !Ensure(s.correction, length) ||
      !Ensure(s.rowValues, length) || !Ensure(s.savedX, length) || !Ensure(s.stepHistory, kStepRing * length) ||
      !Ensure(s.rowColumns, length))
    return TraceErrorExit("inisolv", kInisolvNoRoom, solver_detail::kNoRoomForSolver);
  TraceEnter("inisolv");
  return 1;
}

void SetSolverControls(const double& tolerance, std::span<const double> parameters, const int& order) {
  SolverControlsRecord& s = SolverControls;
  s.order = order;
  s.tolerance = tolerance;
  for (int k = kDcKind; k <= kAnalysisKinds; ++k) {
    const std::size_t at = static_cast<std::size_t>(kNewtonLevelParameter - 1 + kParametersPerKind * (k - 1));
    const double level = at < parameters.size() ? parameters[at] + 0.1 : 2.0;
    // Truncated toward zero; a value no level can be reads as the nearest one the solver uses.
    s.newtonLevel(k) = level >= 1.0 && level < 4.0 ? static_cast<int>(level) : level >= 4.0 ? 3 : 1;
  }
}

void FreeSolverArrays() {
  SolverControlsRecord& s = SolverControls;
  s.xdot.Release();
  s.residual.Release();
  s.correction.Release();
  s.rowValues.Release();
  s.savedX.Release();
  s.stepHistory.Release();
  s.rowColumns.Release();
  s.cachedBloc = 0;
  s.blocSize = 0;
  gBlocList = {};
  solver_detail::FreeBlocIterationVectors();
}

int NewtonSolver(std::span<double> x, std::span<const double> xStart, std::span<const double> weights,
                 std::span<const double> xBase, const double& factor, double& jacobianNorm, int step, int& status,
                 int bloc) {
  return SolveNewton<SystemEquations>(x, xStart, weights, xBase, factor, jacobianNorm, step, status, bloc);
}

namespace {

// The equations on the levels held, for the solve in hand (one thread: one blend at a time).
struct SharedBranches {
  static inline std::span<const int> conditions;
  static inline std::span<const double> shares;
  static bool Residual(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                       std::span<double> f, const double& factor) {
    return BuildSharedFunctionVector(conditions, shares, x, x0, xdot, f, factor);
  }
  static bool Jacobian(std::span<const double> x, std::span<const double> xdot, const double& factor,
                       double& rowSum, int& linear, int step, int iteration) {
    return BuildSharedJacobian(conditions, shares, x, xdot, factor, rowSum, linear, step, iteration);
  }
};

}  // namespace

int SharedNewtonSolver(std::span<const int> conditions, std::span<const double> shares, std::span<double> x,
                       std::span<const double> xStart, std::span<const double> weights, std::span<const double> xBase,
                       const double& factor, double& jacobianNorm, int step, int& status) {
  SharedBranches::conditions = conditions;
  SharedBranches::shares = shares;
  return SolveNewton<SharedBranches>(x, xStart, weights, xBase, factor, jacobianNorm, step, status, 1);
}

}  // namespace tirmex
