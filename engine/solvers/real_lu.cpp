// The real LU: the fixed-order factorisation of one bloc with enlarged small pivots, its solve over
// the compressed rows with the correction over those pivots, and the entry points that choose
// between it and dynamic pivoting.
#include <cmath>
#include <span>
#include <utility>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/solvers/solver_statistics.hpp"
#include "engine/solvers/solver_work.hpp"
#include "engine/solvers/sparse_jacobian.hpp"

namespace tirmex {
namespace {

constexpr int kCorrectionOutOfMemory = 937;
constexpr int kSingularSolve = 601;
constexpr int kPollInterval = 100;  // columns of a bloc between two polls in interactive runs

SparseJacobianRecord& J() { return SparseJacobian; }

// The counter row of the current analysis kind (the spectrum counts with the periodic steady state);
// 0 outside an analysis.
int CounterKind() {
  int kind = RUNCOM.IMODE < 0 ? -RUNCOM.IMODE : RUNCOM.IMODE;
  if (IsDc(kind) && RUNCOM.dcMethod == kTransientMethod) kind = kDcByTransientKind;
  return kind >= kDcKind && kind <= kDcByTransientKind ? kind : 0;
}

// The pivot steps of bloc b (empty for a bloc that does not exist).
void BlocRange(int b, int& first, int& last) {
  const SparseJacobianRecord& s = J();
  first = 1;
  last = 0;
  if (b < 1 || b > s.blocCount) return;
  first = s.blocStart(b);
  last = s.blocStart(b + 1) - 1;
}

bool AllFinite(std::span<const double> v, const RunArray<int>& order, int first, int last) {
  for (int k = first; k <= last; ++k)
    if (!std::isfinite(v[static_cast<std::size_t>(order(k) - 1)])) return false;
  return true;
}

}  // namespace

void LUFACS() {
  if (int kind = CounterKind(); kind != 0) ++RUNCOM.factorizations(kind);
}

void SUBCNT() {
  if (int kind = CounterKind(); kind != 0) ++RUNCOM.substitutions(kind);
}

bool LUFACN(double pivotTolerance, int n, int first, int last, int& modifiedPivots) {
  SparseJacobianRecord& s = J();
  RunArray<int>& inBloc = s.workList1;  // all clear between calls
  int nextPoll = ECHOON() != 0 ? kPollInterval : n + kPollInterval;
  modifiedPivots = 0;
  for (int k = first; k <= last; ++k) inBloc(s.pivotOrder(k)) = 1;
  auto clearMarks = [&] {
    for (int k = first; k <= last; ++k) inBloc(s.pivotOrder(k)) = 0;
  };
  // The kernel of every iteration: the pattern was checked when the store took it (every column a
  // variable, every sorted position and diagonal in its own row), so the arrays are taken as whole
  // stretches once and indexed plainly: a position p at [p], a variable c at [c].
  const int order = s.order;
  const long nnz = order >= 1 ? s.rowStart(order + 1) - 1 : 0;
  const std::span<double> lu = s.luValues.Stretch(0, nnz + 1), w = s.workVector.Stretch(0, order + 1);
  const std::span<const int> column = std::as_const(s.columnIndex).Stretch(0, nnz + 1),
                             sorted = s.sortedPosition->Stretch(0, nnz + 1),
                             diagonal = s.diagonalIndex->Stretch(0, order + 1),
                             rowStart = std::as_const(s.rowStart).Stretch(0, order + 2);
  const std::span<int> marks = inBloc.Stretch(0, order + 1);
  if (first <= last && (static_cast<long>(lu.size()) != nnz + 1 || static_cast<long>(column.size()) != nnz + 1 ||
                        static_cast<long>(sorted.size()) != nnz + 1 || static_cast<int>(w.size()) != order + 1 ||
                        static_cast<int>(diagonal.size()) != order + 1 || static_cast<int>(marks.size()) != order + 1 ||
                        static_cast<int>(rowStart.size()) != order + 2)) {
    clearMarks();
    return false;
  }
  const double sqrtTolerance = std::sqrt(pivotTolerance);
  for (int k = first; k <= last; ++k) {
    const int i = s.pivotOrder(k);
    if (k - first + 1 == nextPoll) {
      int aborted = 0;
      if (REQSTP(-1, aborted) || aborted != 0) {
        clearMarks();
        return false;
      }
      nextPoll += kPollInterval;
    }
    const int rowFirst = rowStart[i], rowEnd = rowStart[i + 1];
    for (int p = rowFirst; p < rowEnd; ++p)
      if (const int c = column[p]; marks[c] != 0) w[c] = lu[p];
    // Eliminate the earlier columns in pivot order.
    const int diagonalAt = diagonal[i];
    if (k > first) {
      for (int q = rowFirst; q < diagonalAt; ++q) {
        const int j = column[sorted[q]];
        if (marks[j] == 0 || w[j] == 0.0) continue;
        w[j] = w[j] / lu[sorted[diagonal[j]]];
        const double multiplier = w[j];
        for (int u = diagonal[j] + 1, uEnd = rowStart[j + 1]; u < uEnd; ++u) {
          const int position = sorted[u];
          w[column[position]] -= multiplier * lu[position];
        }
      }
    }
    for (int p = rowFirst; p < rowEnd; ++p)
      if (const int c = column[p]; marks[c] != 0) lu[p] = w[c];
    // Pivot test against the row's largest later entry of the bloc.
    double r = 0.0;
    for (int q = diagonalAt + 1; q < rowEnd; ++q) {
      const int c = column[sorted[q]];
      if (marks[c] != 0 && std::fabs(w[c]) > r) r = std::fabs(w[c]);
    }
    const double d = w[i];
    double v = 0.0;
    if (r == 0.0 && d == 0.0)
      v = 1.0;
    else if (r * pivotTolerance < std::fabs(d))
      continue;
    else
      v = sqrtTolerance * r;
    // Enlarged, not refused: the solves correct for it.
    if (modifiedPivots == 0) ERRCOM.singularPosition = i;
    ++modifiedPivots;
    s.modifiedValue(modifiedPivots) = v;
    s.modifiedRow(modifiedPivots) = i;
    lu[sorted[diagonal[i]]] += v;
  }
  clearMarks();
  LUFACS();
  return true;
}

bool SUBROW(std::span<const double> b, std::span<double> x, int first, int last) {
  SparseJacobianRecord& s = J();
  RunArray<int>& done = s.workList2;    // all clear between calls
  RunArray<int>& inBloc = s.workList3;  // all clear between calls
  // Every iteration solves here: as in LUFACN, the pattern checked when the store took it is
  // indexed plainly over whole stretches (a position p at [p], a variable c at [c]), and so is the
  // pivot order once its stretch holds variables only.
  const int order = s.order;
  const std::span<const int> pivots =
      last >= first ? std::as_const(s.pivotOrder).Stretch(first, last - first + 1) : std::span<const int>();
  bool pivotsWhole = static_cast<long>(pivots.size()) == (last >= first ? last - first + 1 : 0) &&
                     inBloc.Size() >= order + 1L;
  for (const int i : pivots) pivotsWhole = pivotsWhole && i >= 1 && i <= order;
  auto pivot = [&](int k) { return pivotsWhole ? pivots[static_cast<std::size_t>(k - first)] : s.pivotOrder(k); };
  for (int k = first; k <= last; ++k) {
    if (pivotsWhole)
      inBloc.Data()[pivot(k)] = 1;
    else
      inBloc(s.pivotOrder(k)) = 1;
  }
  const long nnz = order >= 1 ? s.rowStart(order + 1) - 1 : 0;
  const std::span<const double> lu = std::as_const(s.luValues).Stretch(0, nnz + 1);
  const std::span<const int> column = std::as_const(s.columnIndex).Stretch(0, nnz + 1),
                             rowStart = std::as_const(s.rowStart).Stretch(0, order + 2);
  const std::span<int> isDone = done.Stretch(0, order + 1), marks = inBloc.Stretch(0, order + 1);
  const bool whole = static_cast<long>(lu.size()) == nnz + 1 && static_cast<long>(column.size()) == nnz + 1 &&
                     static_cast<int>(rowStart.size()) == order + 2 && static_cast<int>(isDone.size()) == order + 1 &&
                     static_cast<int>(marks.size()) == order + 1 && x.size() >= static_cast<std::size_t>(order) &&
                     b.size() >= static_cast<std::size_t>(order);
  for (int k = first; whole && k <= last; ++k) {
    const int i = pivot(k);
    double sum = b[static_cast<std::size_t>(i - 1)];
    for (int p = rowStart[i]; p < rowStart[i + 1]; ++p)
      if (const int j = column[p]; marks[j] != 0 && isDone[j] != 0) sum -= x[static_cast<std::size_t>(j - 1)] * lu[p];
    x[static_cast<std::size_t>(i - 1)] = sum;
    isDone[i] = 1;
  }
  for (int k = last; whole && k >= first; --k) {
    const int i = pivot(k);
    double sum = x[static_cast<std::size_t>(i - 1)];
    double d = 0.0;
    for (int p = rowStart[i]; p < rowStart[i + 1]; ++p) {
      const int j = column[p];
      if (j == i)
        d = lu[p];
      else if (marks[j] != 0 && isDone[j] == 0)
        sum -= x[static_cast<std::size_t>(j - 1)] * lu[p];
    }
    isDone[i] = 0;
    x[static_cast<std::size_t>(i - 1)] = sum / d;
  }
  for (int k = first; k <= last; ++k) {
    if (pivotsWhole)
      inBloc.Data()[pivot(k)] = 0;
    else
      inBloc(s.pivotOrder(k)) = 0;
  }
  SUBCNT();
  return true;
}

int LUFactorization(int& modifiedPivots, const int& bloc) {
  TraceEnter("LUFactorization");
  SparseJacobianRecord& s = J();
  s.correctionReady = 0;
  s.factorsBloc = 0;
  if (s.pivoting == 0) {
    int first = 1, last = 0, count = 0;
    BlocRange(bloc, first, last);
    const bool done = LUFACN(s.pivotTolerance, s.order, first, last, count);
    s.modifiedCount = done ? count : 0;
    if (!done) return TraceErrorExit("LUFactorization", 0, 0);
    modifiedPivots = count;
    s.factorsBloc = bloc;
    s.factorsAssembly = s.assemblyCount;
    TraceEnter("LUFactorization");
    return 1;
  }
  int restart = 1;
  for (;;) {
    int errorCode = 0;
    const DynamicStep step = LUFACT(s.pivotTolerance, s.order, restart, SolverStatistics.deferredCount,
                                    SolverStatistics.maxInterchanges, errorCode);
    // A stop request leaves the factors unfinished: the caller must not solve with them.
    if (errorCode != 0 || step == DynamicStep::kStopped) return TraceErrorExit("LUFactorization", 0, 0);
    if (step == DynamicStep::kFinished) break;
    if (IncreaseJacSize() < 0) return TraceErrorExit("LUFactorization", 0, 0);
  }
  s.factorsBloc = bloc;
  s.factorsAssembly = s.assemblyCount;
  TraceEnter("LUFactorization");
  return 1;
}

namespace {

// The unit solutions and the small system of the last factorisation's modified pivots, made once.
bool PrepareCachedCorrection(int first, int last) {
  SparseJacobianRecord& s = J();
  const int m = s.modifiedCount, n = s.order;
  if (m > s.correctionCapacity) {
    const long mm = static_cast<long>(m);
    if (!s.correctionMatrix.Resize(mm * (mm + 1)) || !s.correctionFactors.Resize(mm * mm) ||
        !s.unitSolutions.Resize(mm * n) || !s.correctionRows.Resize(mm) || !s.correctionColumns.Resize(mm) ||
        !s.correctionY.Resize(mm)) {
      TraceErrorExit("substi", 1, kCorrectionOutOfMemory);
      return false;
    }
    s.correctionCapacity = m;
  }
  std::span<double> unit = s.workVector.Stretch(1, n);
  for (int k = 1; k <= m; ++k) {
    for (int q = first; q <= last; ++q) unit[static_cast<std::size_t>(s.pivotOrder(q) - 1)] = 0.0;
    unit[static_cast<std::size_t>(s.modifiedRow(k) - 1)] = 1.0;
    SUBROW(unit, s.unitSolutions.Stretch(static_cast<long>(k - 1) * n, n), first, last);
  }
  SmallSystemVerdict verdict;
  const RealCorrectionWork work = {s.correctionMatrix.Stretch(0, static_cast<long>(m) * (m + 1)),
                                   s.correctionFactors.Stretch(0, static_cast<long>(m) * m),
                                   s.correctionY.Stretch(0, m), s.correctionRows.Stretch(0, m),
                                   s.correctionColumns.Stretch(0, m)};
  PrepareRealCorrection(s.unitSolutions.Stretch(0, static_cast<long>(m) * n), work, s.modifiedValue.Stretch(1, m),
                        s.modifiedRow.Stretch(1, m), n, m, verdict);
  s.correctionRefused = CorrectionAccepted(s.correctionTolerance, m, verdict) ? 0 : 1;
  s.correctionIndicator = verdict.indicator;
  s.correctionFirst = first;
  s.correctionLast = last;
  s.correctionReady = 1;
  return true;
}

}  // namespace

int substi(std::span<const double> b, std::span<double> x, const int& bloc) {
  TraceEnter("substi");
  SparseJacobianRecord& s = J();
  const int n = s.order;
  if (b.size() < static_cast<std::size_t>(n) || x.size() < static_cast<std::size_t>(n))
    return TraceErrorExit("substi", 0, 0);
  int first = 1, last = n;
  if (s.pivoting != 0) {
    SUBLNK(b, x);
  } else {
    BlocRange(bloc, first, last);
    SUBROW(b, x, first, last);
    const int m = s.modifiedCount;
    if (m > 0) {
      if ((s.correctionReady == 0 || s.correctionFirst != first || s.correctionLast != last) &&
          !PrepareCachedCorrection(first, last))
        return 0;
      if (s.correctionRefused != 0) {
        RefuseCorrection("correctd", s.correctionIndicator, m);
        return TraceErrorExit("substi", 0, 0);
      }
      const RealCorrectionWork work = {s.correctionMatrix.Stretch(0, static_cast<long>(m) * (m + 1)),
                                       s.correctionFactors.Stretch(0, static_cast<long>(m) * m),
                                       s.correctionY.Stretch(0, m), s.correctionRows.Stretch(0, m),
                                       s.correctionColumns.Stretch(0, m)};
      double lost = 0.0;
      if (!ApplyRealCorrection(x, s.unitSolutions.Stretch(0, static_cast<long>(m) * n), work,
                               s.modifiedRow.Stretch(1, m), n, m, s.pivotOrder.Stretch(first, last - first + 1), lost)) {
        RefuseCorrection("correctd", lost, m);
        return TraceErrorExit("substi", 0, 0);
      }
    }
  }
  // Finite data that solve to a non-finite answer come from a matrix too near singular to trust.
  if (!AllFinite(x, s.pivotOrder, first, last) && AllFinite(b, s.pivotOrder, first, last)) {
    ERRCOM.perturbationCount = s.pivoting != 0 ? 0 : s.modifiedCount;
    if (ERRCOM.perturbationCount == 0) ERRCOM.singularPosition = 0;
    ERRCOM.conditionIndicator = kSingularIndicator;
    ERRC(1, kSingularSolve);
    return TraceErrorExit("substi", 0, 0);
  }
  TraceEnter("substi");
  return 1;
}

int GetModifiedPivotCount() { return J().modifiedCount; }

bool FactorsOfLatestAssembly(int bloc) {
  const SparseJacobianRecord& s = J();
  return s.factorsBloc != 0 && s.factorsBloc == bloc && s.factorsAssembly == s.assemblyCount;
}

}  // namespace tirmex
