// The sensitivity solve, the right-hand sides of the sensitivity equations and the parameter stamp
// of their terms.
#include "engine/solvers/sensitivity_solve.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/sensitivity_data.hpp"
#include "engine/sparse/sensitivity_history.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {
namespace {

constexpr int kSensitivityWorkspace = 957;
// trasn's error by local index.
enum TrasnError { kNoWorkspace = 1 };   // kSensitivityWorkspace: the sweep's vectors
constexpr int kAccuracyParameter = 1;   // ERROR: the run's accuracy
constexpr int kIterationParameter = 9;  // MAXIT: the most bloc sweeps
constexpr double kDefaultAccuracy = 1e-8;

SparseJacobianRecord& J() { return SparseJacobian; }
SensitivityStoreData& gS = SensitivityData;

int AnalysisKind() {
  const int kind = RUNCOM.IMODE < 0 ? -RUNCOM.IMODE : RUNCOM.IMODE;
  return kind >= kDcKind && kind <= kAcKind ? kind : 0;
}

// Column k (from 1) of B as n values, row i at element i - 1.
std::span<double> Column(std::span<double> B, int n, int k) {
  const std::size_t first = static_cast<std::size_t>(k - 1) * (static_cast<std::size_t>(n) + 1) + 1;
  return B.subspan(first, static_cast<std::size_t>(n));
}

bool CouplesToLaterBlocs() {
  const SparseJacobianRecord& s = J();
  for (int i = 1; i <= s.order; ++i)
    for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p)
      if (BlocOfVariable(s.blocOf, s.columnIndex(p)) > BlocOfVariable(s.blocOf, i) &&
          (s.GPart(p) != 0.0 || s.CPart(p) != 0.0))
        return true;
  return false;
}

// Every bloc of J s = B_k, each with its own factors of the last assembly, the couplings to the
// other blocs on the right-hand side; sweeps until the sensitivities settle to the run's accuracy
// (one sweep when no bloc depends on a later one). False after a failed factorisation or solve.
bool SolveAcrossBlocs(std::span<double> B, int P, int kind, int level) {
  SparseJacobianRecord& s = J();
  const int n = s.order;
  RunArray<double> S, rhs, x;
  if (!S.Allocate(static_cast<long>(P) * n) || !rhs.Allocate(n) || !x.Allocate(n))
    return TraceErrorExit("trasn", kNoWorkspace, kSensitivityWorkspace);
  double accuracy = RUNCOM.PAR(kAccuracyParameter, kind);
  if (!(accuracy > 0.0)) accuracy = kDefaultAccuracy;
  const int sweeps = RUNCOM.PAR(kIterationParameter, kind) >= 1.0 ? static_cast<int>(RUNCOM.PAR(kIterationParameter, kind)) : 1;
  const bool iterate = CouplesToLaterBlocs();
  const double factor = s.assemblyFactor;
  for (int sweep = 1; sweep <= sweeps; ++sweep) {
    double change = 0.0, size = 0.0;
    for (int b = 1; b <= s.blocCount; ++b) {
      std::span<const int> list = s.blocVariables.List(b);
      for (std::size_t q = 1; q < list.size(); ++q) {
        const int i = list[q];
        for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p) s.luValues(p) = factor * s.CPart(p) + s.GPart(p);
      }
      s.correctionReady = 0;
      int modified = 0;
      if (LUFactorization(modified, b) == 0) return false;
      for (int k = 1; k <= P; ++k) {
        std::span<double> column = Column(B, n, k);
        std::span<double> Sk = S.Stretch(static_cast<long>(k - 1) * n, n);
        for (std::size_t q = 1; q < list.size(); ++q) {
          const int i = list[q];
          double sum = column[static_cast<std::size_t>(i - 1)];
          for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p)
            if (const int j = s.columnIndex(p); BlocOfVariable(s.blocOf, j) != b)
              sum -= (factor * s.CPart(p) + s.GPart(p)) * Sk[static_cast<std::size_t>(j - 1)];
          rhs(i - 1) = sum;
        }
        if (substi(rhs.Stretch(0, n), x.Stretch(0, n), b) == 0) return false;
        for (std::size_t q = 1; q < list.size(); ++q) {
          const std::size_t i = static_cast<std::size_t>(list[q] - 1);
          change = std::fmax(change, std::fabs(x(static_cast<long>(i)) - Sk[i]));
          Sk[i] = x(static_cast<long>(i));
          size = std::fmax(size, std::fabs(Sk[i]));
        }
      }
    }
    if (!iterate || change <= accuracy * size) break;
  }
  for (int k = 1; k <= P; ++k)
    for (int i = 1; i <= n; ++i) PutSensHistory(S(static_cast<long>(k - 1) * n + i - 1), i, level, k);
  return true;
}

}  // namespace

bool SolveSensitivityColumns(std::span<double> B, std::span<double> w, int P, int level) {
  const SparseJacobianRecord& s = J();
  const int n = s.order;
  if (P <= 0 || n == 0) return true;
  if (s.pivoting != 0 || s.blocCount <= 1) {
    // One system: the factors of the solution's own assembly.
    for (int k = 1; k <= P; ++k) {
      if (substi(Column(B, n, k), w, 1) == 0) break;
      for (int i = 1; i <= n; ++i) PutSensHistory(w[static_cast<std::size_t>(i - 1)], i, level, k);
    }
    return true;
  }
  return SolveAcrossBlocs(B, P, AnalysisKind(), level);
}

void trasn(std::span<const double> x, std::span<const double> xdot, std::span<double> B, std::span<double> w,
           int level) {
  TraceEnter("trasn");
  SparseJacobianRecord& s = J();
  const int n = s.order;
  const int kind = AnalysisKind();
  int P = SensitivityColumns(kind);
  // Stores too small for the P columns are never written past: no parameter is solved then.
  if (P < 0 || B.size() < static_cast<std::size_t>(P) * (static_cast<std::size_t>(n) + 1) ||
      w.size() < static_cast<std::size_t>(n))
    P = 0;
  for (int k = 1; k <= P; ++k) {
    for (int i = 1; i <= n; ++i) w[static_cast<std::size_t>(i - 1)] = GetStateSens(i, k);
    CPartMatVec(w, Column(B, n, k));
  }
  for (int mode = 1; mode <= 3; ++mode)
    if (!jaceval(mode, 0, 1)) {
      TraceEnter("trasn");
      return;
    }
  if (P == 0 || n == 0) {
    TraceEnter("trasn");
    return;
  }
  SensitivityRHS(x, xdot, B);
  if (!SolveSensitivityColumns(B, w, P, level)) return;
  TraceEnter("trasn");
}

void XSRHS(int code, double D, std::span<const double> x, std::span<const double> xdot, int k, std::span<double> R) {
  // Node 0 and rows outside R take no part.
  auto add = [&R](int i, double v) {
    if (i >= 1 && static_cast<std::size_t>(i) < R.size()) R[static_cast<std::size_t>(i)] += v;
  };
  auto at = [](std::span<const double> v, int i) {
    return i >= 1 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0.0;
  };
  if (k >= 1) {
    add(k, -D);
    return;
  }
  int nodes[3] = {};
  const int type = GetRegisterNodes(code, nodes);
  const int q = nodes[0], a = nodes[1], b = nodes[2];
  if (RUNCOM.IMODE == kDcKind && (type == kTypeL || type == kTypeC || type == kTypeM)) return;
  switch (type) {
    case kTypeVariable:
      add(a, -D);
      break;
    case kTypeR:
      add(q, D * at(x, q));
      break;
    case kTypeL:
      add(q, D * at(xdot, q));
      break;
    case kTypeC:
    case kTypeG: {
      std::span<const double> v = type == kTypeC ? xdot : x;
      const double t = D * at(v, a) - D * at(v, b);
      add(a, -t);
      add(b, t);
      add(q, -t);
      break;
    }
    case kTypeJ:
      add(a, -D);
      add(b, D);
      add(q, -D);
      break;
    case kTypeE:
      add(q, D);
      break;
    case kTypeM:
      add(b, D * at(xdot, a));
      add(a, D * at(xdot, b));
      break;
    case kTypeReciprocalG: {
      const long index = static_cast<long>(code) - kRegisterAddressBase;
      if (index < 1 || index > NWWREL) break;
      const double V = VV(index);
      if (V == 0.0) break;  // no conductance to differentiate: the register defines none
      const double d = -D / (V * V);
      const double t = d * at(x, a) - d * at(x, b);
      add(a, -t);
      add(b, t);
      break;
    }
    default:
      break;
  }
}

void ListSourceRegisters() {
  std::vector<int> list;
  for (int r = 0; r < std::min(gS.Q, RegisterCount()); ++r) {
    const RegisterRecord* record = RegisterRecordAt(r);
    if (record != nullptr && (record->sensField >= 0 || record->dependenceCount > 0)) list.push_back(r);
  }
  gS.sourcesListed = gS.sourceRegisters.Allocate(static_cast<long>(list.size()));
  for (std::size_t i = 0; i < list.size() && gS.sourcesListed; ++i) gS.sourceRegisters(static_cast<long>(i)) = list[i];
}

namespace {

// Element e0 + e of a matrix group (m elements), or the register alone (m = 0): its source term.
void AddSourceTerms(int r, int s, std::span<const double> x, std::span<const double> xdot, std::span<double> B) {
  const int c = kRegisterAddressBase + 1 + r;
  int nodes[3] = {};
  const int type = GetRegisterNodes(c, nodes);
  int m = 0;
  if (type == kTypeVariable && nodes[1] != 0 && HasModelInfo(nodes[1]) != 0) {
    int rows = 0, cols = 0;
    GetRegisterMatrixSize(c, rows, cols);
    m = std::max(rows, 0) * std::max(cols, 0);
  }
  const long column = static_cast<long>(gS.N) + 1;
  for (int j = 0; j < gS.P; ++j) {
    if (s != kHasPartials && s != j) continue;
    std::span<double> rhs = B.subspan(static_cast<std::size_t>(j * column), static_cast<std::size_t>(column));
    if (m == 0) {
      XSRHS(c, s == j ? 1.0 : GetPartialDerivative(r, j), x, xdot, 0, rhs);
      continue;
    }
    // Each element is a register of its own, two entries apart.
    for (int e = 0; e < m; ++e)
      XSRHS(c + 2 * e, s == j ? 1.0 : GetPartialDerivative(r + 2 * e, j), x, xdot, 0, rhs);
  }
}

// A stamp enters its coefficients times its factor: a parameter that the factor follows moves the
// rows of the stamp by d(factor)/dp times the coefficients times the variables (the time
// derivatives for a capacitance stamp, which a DC solution holds at 0).
void AddStampTerms(std::span<const double> x, std::span<const double> xdot, std::span<double> B) {
  const long column = static_cast<long>(gS.N) + 1;
  auto at = [](std::span<const double> v, int i) {
    return i >= 1 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0.0;
  };
  for (int m = 1; m <= CoefficientMatrixCount(); ++m) {
    int n = 0, kind = 0, factor = 0;
    if (!GetCoefficientMatrix(m, n, kind, factor) || factor == 0) continue;
    if (kind == kTypeStampDerivative && RUNCOM.IMODE == kDcKind) continue;
    std::span<const double> v = kind == kTypeStampDerivative ? xdot : x;
    for (int j = 0; j < gS.P; ++j) {
      const double D = GetRegisterSensDerivative(factor, j + 1);
      if (D == 0.0) continue;
      std::span<double> rhs = B.subspan(static_cast<std::size_t>(j * column), static_cast<std::size_t>(column));
      for (int r = 1; r <= n; ++r) {
        const int row = CoefficientMatrixVariable(m, r);
        if (row < 1 || static_cast<std::size_t>(row) >= rhs.size()) continue;
        double sum = 0.0;
        for (int c = 1; c <= n; ++c) sum += CoefficientMatrixEntry(m, r, c) * at(v, CoefficientMatrixVariable(m, c));
        rhs[static_cast<std::size_t>(row)] -= D * sum;
      }
    }
  }
}

}  // namespace

void SensitivityRHS(std::span<const double> x, std::span<const double> xdot, std::span<double> B) {
  const long column = static_cast<long>(gS.N) + 1;
  if (gS.P <= 0 || static_cast<long>(B.size()) < gS.P * column) return;
  if (!gS.sourcesListed) ListSourceRegisters();
  // A matrix group's elements were handled with its first register: the walk skips them.
  int skipUntil = -1;
  for (long i = 0; i < gS.sourceRegisters.Size(); ++i) {
    const int r = gS.sourceRegisters(i);
    if (r <= skipUntil) continue;
    const int s = GetRegisterSensIndex(r);
    // An element in a part of an IF that is not taken keeps the partials of its last evaluation.
    if (s < 0 || RegisterLeftOut(r)) continue;
    AddSourceTerms(r, s, x, xdot, B);
    int nodes[3] = {};
    const int c = kRegisterAddressBase + 1 + r;
    if (GetRegisterNodes(c, nodes) == kTypeVariable && nodes[1] != 0 && HasModelInfo(nodes[1]) != 0) {
      int rows = 0, cols = 0;
      GetRegisterMatrixSize(c, rows, cols);
      skipUntil = r + 2 * std::max(rows, 0) * std::max(cols, 0);
    }
  }
  AddStampTerms(x, xdot, B);
}

}  // namespace tirmex
