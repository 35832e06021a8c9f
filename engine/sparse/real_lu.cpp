// The real LU: the fixed-order factorisation of one bloc with enlarged small pivots, its solve over
// the compressed rows with the correction over those pivots, and the entry points that choose
// between it and dynamic pivoting.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/sparse/solver_work.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {
namespace {

constexpr int kCorrectionOutOfMemory = 937;
// The cached correction's error, by the local index of the solve that prepares it.
enum CorrectionStoreError { kNoRoomForCorrection = 1 };  // 937: the small system cannot grow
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
  const std::span<const int> pivots = last >= first ? order.Stretch(first, last - first + 1) : std::span<const int>();
  // One sweep without early exit, as every solve asks and the answer is nearly always yes; a pivot
  // outside the vector reads its last element and makes the answer no.
  if (const std::size_t size = v.size(); !pivots.empty() && size > 0) {
    bool finite = true;
    for (const int i : pivots) {
      const std::size_t at = static_cast<unsigned>(i) - 1u;
      finite &= at < size;
      finite &= std::isfinite(v[std::min(at, size - 1)]);
    }
    return finite;
  }
  for (int k = first; k <= last; ++k)
    if (!std::isfinite(v[static_cast<std::size_t>(order(k) - 1)])) return false;
  return true;
}

// Whether every element is finite, read in order. An exponent field of all ones (infinity or NaN)
// is the only one that carries into the sign bit when one is added to its lowest bit; so the test
// is a few integer operations per element, several elements at a time.
bool AllFiniteInOrder(std::span<const double> v) {
  constexpr std::uint64_t kExponent = 0x7ff0000000000000u, kExponentOne = 0x0010000000000000u,
                          kSign = 0x8000000000000000u;
  std::uint64_t carried = 0;
  for (const double e : v) carried |= ((std::bit_cast<std::uint64_t>(e) & kExponent) + kExponentOne) & kSign;
  return carried == 0;
}

// How the kernels see the bloc of pivot steps first..last.
enum class BlocMarks {
  kChecked,  // the steps' stretch is not whole or names a non-variable: every pivot read is checked
  kPart,     // marked, plain pivots: some variables lie outside the bloc
  kEvery,    // marked, plain pivots, and the bloc holds every variable: no mark need be read
};

// Marks the variables of a plain stretch of pivots (marks all clear on entry, 0..order).
BlocMarks MarkBloc(std::span<const int> pivots, std::span<int> marks, int order) {
  if (pivots.empty() || static_cast<long>(marks.size()) != order + 1L) return BlocMarks::kChecked;
  // One sweep without early exit, so that it runs several pivots at a time.
  unsigned outside = 0;
  for (const int i : pivots) outside |= (static_cast<unsigned>(i) - 1u) >= static_cast<unsigned>(order) ? 1u : 0u;
  if (outside != 0) return BlocMarks::kChecked;
  int fresh = 0;
  for (const int i : pivots) {
    fresh += marks[static_cast<std::size_t>(i)] == 0 ? 1 : 0;
    marks[static_cast<std::size_t>(i)] = 1;
  }
  return fresh == order ? BlocMarks::kEvery : BlocMarks::kPart;
}

void ClearBloc(BlocMarks kind, std::span<const int> pivots, std::span<int> marks) {
  if (kind == BlocMarks::kEvery)
    std::fill(marks.begin() + 1, marks.end(), 0);
  else
    for (const int i : pivots) marks[static_cast<std::size_t>(i)] = 0;
}

// The checked pattern's arrays, taken as whole stretches once and indexed plainly: a position p at
// [p], a variable c at [c].
struct PatternViews {
  std::span<double> lu;
  std::span<const int> column, sorted, diagonal, rowStart;
  std::span<const int> marks;
};

// The pivot test of row i, pivot d, against r, its largest later entry of the bloc: a small pivot is
// enlarged, not refused (the solves correct for it). The sound pivot is tested first: it fails the
// test whenever r and d are both 0.
inline void TestPivot(double r, double d, int i, double& pivot, double pivotTolerance, double sqrtTolerance,
                      int& modifiedPivots) {
  if (r * pivotTolerance < std::fabs(d)) return;
  const double v = r == 0.0 && d == 0.0 ? 1.0 : sqrtTolerance * r;
  SparseJacobianRecord& s = J();
  if (modifiedPivots == 0) ERRCOM.singularPosition = i;
  ++modifiedPivots;
  s.modifiedValue(modifiedPivots) = v;
  s.modifiedRow(modifiedPivots) = i;
  pivot += v;
}

// Steps first..last run in stretches between polls of the stop request: a poll comes before step
// first + nextPoll - 1 and every kPollInterval steps after it. False on a stop request.
template <class Step>
bool StepsBetweenPolls(int first, int last, int nextPoll, Step step) {
  for (int k = first; k <= last;) {
    long pollAt = static_cast<long>(first) + nextPoll - 1;
    if (k == pollAt) {
      int aborted = 0;
      if (REQSTP(-1, aborted) || aborted != 0) return false;
      nextPoll += kPollInterval;
      pollAt += kPollInterval;
    }
    const int stretchLast = pollAt > k && pollAt <= last ? static_cast<int>(pollAt - 1) : last;
    for (; k <= stretchLast; ++k) step(k);
  }
  return true;
}

// The fixed-order factorisation of pivot steps first..last; pivotAt(k) gives step k's variable.
// kEvery: the bloc holds every variable, so every column is the bloc's. False on a stop request.
template <bool kEvery, class PivotAt>
bool FactorSteps(const PatternViews& a, std::span<double> w, PivotAt pivotAt, double pivotTolerance, int first,
                 int last, int nextPoll, int& modifiedPivots) {
  const std::span<double> lu = a.lu;
  const std::span<const int> column = a.column, sorted = a.sorted, diagonal = a.diagonal, rowStart = a.rowStart,
                             marks = a.marks;
  auto inBloc = [&](int c) { return kEvery || marks[static_cast<std::size_t>(c)] != 0; };
  const double sqrtTolerance = std::sqrt(pivotTolerance);
  return StepsBetweenPolls(first, last, nextPoll, [&](int k) {
    const int i = pivotAt(k);
    const int rowFirst = rowStart[i], rowEnd = rowStart[i + 1];
    for (int p = rowFirst; p < rowEnd; ++p)
      if (const int c = column[p]; inBloc(c)) w[c] = lu[p];
    // Eliminate the earlier columns in pivot order.
    const int diagonalAt = diagonal[i];
    if (k > first) {
      for (int q = rowFirst; q < diagonalAt; ++q) {
        const int j = column[sorted[q]];
        if (!inBloc(j)) continue;
        const double wj = w[j];
        if (wj == 0.0) continue;
        const int jDiagonal = diagonal[j];
        const double multiplier = wj / lu[sorted[jDiagonal]];
        w[j] = multiplier;
        for (int u = jDiagonal + 1, uEnd = rowStart[j + 1]; u < uEnd; ++u) {
          const int position = sorted[u];
          w[column[position]] -= multiplier * lu[position];
        }
      }
    }
    for (int p = rowFirst; p < rowEnd; ++p)
      if (const int c = column[p]; inBloc(c)) lu[p] = w[c];
    // Pivot test against the row's largest later entry of the bloc.
    double r = 0.0;
    for (int q = diagonalAt + 1; q < rowEnd; ++q) {
      const int c = column[sorted[q]];
      if (inBloc(c) && std::fabs(w[c]) > r) r = std::fabs(w[c]);
    }
    TestPivot(r, w[i], i, lu[sorted[diagonal[i]]], pivotTolerance, sqrtTolerance, modifiedPivots);
  });
}

// The fixed-order solve of pivot steps first..last: forward over the earlier columns of each row
// (done marks), backward over the later ones.
template <bool kEvery, class PivotAt>
void SolveSteps(const PatternViews& a, std::span<int> isDone, PivotAt pivotAt, std::span<const double> b,
                std::span<double> x, int first, int last) {
  const std::span<const double> lu = a.lu;
  const std::span<const int> column = a.column, rowStart = a.rowStart, marks = a.marks;
  auto inBloc = [&](int c) { return kEvery || marks[static_cast<std::size_t>(c)] != 0; };
  for (int k = first; k <= last; ++k) {
    const int i = pivotAt(k);
    double sum = b[static_cast<std::size_t>(i - 1)];
    for (int p = rowStart[i], pEnd = rowStart[i + 1]; p < pEnd; ++p)
      if (const int j = column[p]; inBloc(j) && isDone[j] != 0) sum -= x[static_cast<std::size_t>(j - 1)] * lu[p];
    x[static_cast<std::size_t>(i - 1)] = sum;
    isDone[i] = 1;
  }
  for (int k = last; k >= first; --k) {
    const int i = pivotAt(k);
    double sum = x[static_cast<std::size_t>(i - 1)];
    double d = 0.0;
    for (int p = rowStart[i], pEnd = rowStart[i + 1]; p < pEnd; ++p) {
      const int j = column[p];
      if (j == i)
        d = lu[p];
      else if (inBloc(j) && isDone[j] == 0)
        sum -= x[static_cast<std::size_t>(j - 1)] * lu[p];
    }
    isDone[i] = 0;
    x[static_cast<std::size_t>(i - 1)] = sum / d;
  }
}

// The walks of a bloc of every variable, made when the store factorises the same bloc again. They
// belong to the store's ordering (SparseJacobianRecord::luWalks): the store's pivots, row starts and
// columns and the pattern's sorted positions and diagonals do not change while it lives, and a
// switch to dynamic pivoting, a new store or a new pattern drops them. The factorisation then
// updates each row's entries where they stand, without the work vector, and the solve reads only
// the entries each sweep takes: the same operations on the same values in the same order. Rows
// with a column twice, or more updates than kMaxUpdatesPerEntry per entry, keep the general
// kernels.
constexpr long kMaxUpdatesPerEntry = 16;
constexpr long kMaxUpdates = 1L << 22;

}  // namespace

struct LUWalks {
  enum State { kMade, kRefused };
  State state = kRefused;
  int first = 0, last = 0;
  // The factorisation, step after step: the count of earlier columns to eliminate, each as its
  // entry, its pivot's entry and its count of updates followed by (later entry of its row, entry of
  // the same column in the row eliminated) pairs; then the row's pivot entry, the count of its later
  // entries and those entries.
  RunArray<int> factorWalk;
  // The forward sweep, step after step: the count of the row's entries of earlier steps, each as
  // (entry, variable - 1), in stored order.
  RunArray<int> forwardWalk;
  // The backward sweep, last step first: the same for the entries of later steps, then the pivot entry.
  RunArray<int> backwardWalk;
};

namespace {

// Set by LUFactorization while it factorises the bloc whose factors the store last held: only a bloc
// factorised again is worth its walks.
bool gFactorisingAgain = false;

struct PatternArrays {
  std::span<const int> pivots, rowStart, column, sorted, diagonal;
};

// The store's walks of steps first..last, or none.
const LUWalks* WalksOf(const SparseJacobianRecord& s, int first, int last) {
  const LUWalks* walks = s.luWalks.get();
  return walks != nullptr && walks->state == LUWalks::kMade && walks->first == first && walks->last == last ? walks
                                                                                                        : nullptr;
}

// One pass of the walk maker: counts the walks' lengths (fill false) or writes them. stamp and
// positionOf are scratch by variable; stepOf gives each variable's step from first. False for a row
// with a column twice or without its diagonal, or too many updates.
bool WalkPattern(LUWalks& walks, const PatternArrays& p, int first, int last, std::span<int> stamp,
                 std::span<int> positionOf, std::span<const int> stepOf, bool fill, long& factorLength,
                 long& forwardLength, long& backwardLength) {
  int* factor = walks.factorWalk.Data();
  int* forward = walks.forwardWalk.Data();
  int* backward = walks.backwardWalk.Data();
  long f = 0, g = 0, updates = 0;
  auto put = [&](int* walk, long& at, long value) {
    if (fill) walk[at] = static_cast<int>(value);
    ++at;
  };
  std::fill(stamp.begin(), stamp.end(), 0);
  for (int k = first; k <= last; ++k) {
    const int step = k - first;
    const int i = p.pivots[static_cast<std::size_t>(step)];
    const int rowFirst = p.rowStart[i], rowEnd = p.rowStart[i + 1], diagonalAt = p.diagonal[i];
    for (int at = rowFirst; at < rowEnd; ++at) {
      const int c = p.column[at];
      if (stamp[c] == step + 1) return false;
      stamp[c] = step + 1;
      positionOf[c] = at;
    }
    if (stamp[i] != step + 1) return false;
    put(factor, f, k > first ? diagonalAt - rowFirst : 0);
    for (int q = rowFirst; k > first && q < diagonalAt; ++q) {
      const int at = p.sorted[q], j = p.column[at];
      put(factor, f, at);
      put(factor, f, p.sorted[p.diagonal[j]]);
      const long countAt = f;
      put(factor, f, 0);
      long count = 0;
      for (int u = p.diagonal[j] + 1, uEnd = p.rowStart[j + 1]; u < uEnd; ++u) {
        const int position = p.sorted[u];
        if (const int c = p.column[position]; stamp[c] == step + 1) {
          put(factor, f, position);
          put(factor, f, positionOf[c]);
          ++count;
        }
      }
      if (fill) factor[countAt] = static_cast<int>(count);
      updates += count;
    }
    put(factor, f, p.sorted[diagonalAt]);
    put(factor, f, rowEnd - diagonalAt - 1);
    for (int q = diagonalAt + 1; q < rowEnd; ++q) put(factor, f, p.sorted[q]);
    const long countAt = g;
    put(forward, g, 0);
    long count = 0;
    for (int at = rowFirst; at < rowEnd; ++at)
      if (const int j = p.column[at]; stepOf[j] < step) {
        put(forward, g, at);
        put(forward, g, j - 1);
        ++count;
      }
    if (fill) forward[countAt] = static_cast<int>(count);
    if (updates > kMaxUpdates) return false;
  }
  long b = 0;
  for (int k = last; k >= first; --k) {
    const int step = k - first;
    const int i = p.pivots[static_cast<std::size_t>(step)];
    const long countAt = b;
    put(backward, b, 0);
    long count = 0;
    for (int at = p.rowStart[i]; at < p.rowStart[i + 1]; ++at)
      if (const int j = p.column[at]; j != i && stepOf[j] > step) {
        put(backward, b, at);
        put(backward, b, j - 1);
        ++count;
      }
    if (fill) backward[countAt] = static_cast<int>(count);
    put(backward, b, p.sorted[p.diagonal[i]]);
  }
  factorLength = f;
  forwardLength = g;
  backwardLength = b;
  return true;
}

// Makes the walks of a bloc of every variable (pivots a permutation of 1..order); an allocation that
// fails, like a pattern they cannot serve, only leaves the general kernels in use for the store's life.
void MakeWalks(SparseJacobianRecord& s, const PatternArrays& p, int first, int last, int order, long nnz) {
  if (s.luWalks != nullptr && s.luWalks->first == first && s.luWalks->last == last) return;
  s.luWalks = std::make_shared<LUWalks>();
  LUWalks& walks = *s.luWalks;
  walks.first = first;
  walks.last = last;
  RunArray<int> stamp, positionOf, stepOf;
  if (!stamp.Allocate(order + 1L) || !positionOf.Allocate(order + 1L) || !stepOf.Allocate(order + 1L)) return;
  for (int k = first; k <= last; ++k) stepOf(p.pivots[static_cast<std::size_t>(k - first)]) = k - first;
  const std::span<int> stampAll = stamp.Stretch(0, order + 1L), positionAll = positionOf.Stretch(0, order + 1L);
  const std::span<const int> stepAll = std::as_const(stepOf).Stretch(0, order + 1L);
  long factorLength = 0, forwardLength = 0, backwardLength = 0;
  if (!WalkPattern(walks, p, first, last, stampAll, positionAll, stepAll, false, factorLength, forwardLength,
                   backwardLength) ||
      factorLength > 2 * kMaxUpdatesPerEntry * (nnz + 1) + 4L * order)
    return;
  if (!walks.factorWalk.Allocate(factorLength) || !walks.forwardWalk.Allocate(forwardLength) ||
      !walks.backwardWalk.Allocate(backwardLength))
    return;
  if (!WalkPattern(walks, p, first, last, stampAll, positionAll, stepAll, true, factorLength, forwardLength,
                   backwardLength))
    return;
  walks.state = LUWalks::kMade;
}

// The factorisation along the walks: as FactorSteps<true>, each row's entries updated in place.
bool FactorByWalks(const LUWalks& walks, const PatternArrays& p, std::span<double> lu, double pivotTolerance,
                   int first, int last, int nextPoll, int& modifiedPivots) {
  const int* walk = walks.factorWalk.Data();
  const double sqrtTolerance = std::sqrt(pivotTolerance);
  return StepsBetweenPolls(first, last, nextPoll, [&](int k) {
    for (int items = *walk++; items > 0; --items) {
      const int at = walk[0], pivotAt = walk[1], updates = walk[2];
      walk += 3;
      const double wj = lu[at];
      if (wj == 0.0) {
        walk += 2 * updates;
        continue;
      }
      const double multiplier = wj / lu[pivotAt];
      lu[at] = multiplier;
      for (const int* end = walk + 2 * updates; walk < end; walk += 2) lu[walk[1]] -= multiplier * lu[walk[0]];
    }
    double& pivot = lu[*walk++];
    double r = 0.0;
    for (int later = *walk++; later > 0; --later)
      if (const double e = std::fabs(lu[*walk++]); e > r) r = e;
    TestPivot(r, pivot, p.pivots[static_cast<std::size_t>(k - first)], pivot, pivotTolerance, sqrtTolerance,
              modifiedPivots);
  });
}

// The solve along the walks: as SolveSteps<true>, over the entries each sweep takes.
void SolveByWalks(const LUWalks& walks, const PatternArrays& p, std::span<const double> lu, std::span<const double> b,
                  std::span<double> x, int first, int last) {
  const int* walk = walks.forwardWalk.Data();
  const int steps = last - first + 1;
  for (int step = 0; step < steps; ++step) {
    const std::size_t i = static_cast<std::size_t>(p.pivots[static_cast<std::size_t>(step)]);
    double sum = b[i - 1];
    for (int entries = *walk++; entries > 0; --entries, walk += 2)
      sum -= x[static_cast<std::size_t>(walk[1])] * lu[static_cast<std::size_t>(walk[0])];
    x[i - 1] = sum;
  }
  walk = walks.backwardWalk.Data();
  for (int step = steps - 1; step >= 0; --step) {
    const std::size_t i = static_cast<std::size_t>(p.pivots[static_cast<std::size_t>(step)]);
    double sum = x[i - 1];
    for (int entries = *walk++; entries > 0; --entries, walk += 2)
      sum -= x[static_cast<std::size_t>(walk[1])] * lu[static_cast<std::size_t>(walk[0])];
    x[i - 1] = sum / lu[static_cast<std::size_t>(*walk++)];
  }
}

}  // namespace

void LUFACS() {
  if (int kind = CounterKind(); kind != 0) ++RUNCOM.factorizations(kind);
}

void SUBCNT() {
  if (int kind = CounterKind(); kind != 0) ++RUNCOM.substitutions(kind);
}

void FreeLUWalks() {
  J().luWalks.reset();
  gFactorisingAgain = false;
}

bool LUFACN(double pivotTolerance, int n, int first, int last, int& modifiedPivots) {
  SparseJacobianRecord& s = J();
  RunArray<int>& inBloc = s.workList1;  // all clear between calls
  const int nextPoll = ECHOON() != 0 ? kPollInterval : n + kPollInterval;
  modifiedPivots = 0;
  // Every iteration factorises here: the pattern was checked when the store took it (every column a
  // variable, every sorted position and diagonal in its own row), so its arrays and, once they hold
  // variables only, the bloc's pivots are indexed plainly.
  const int order = s.order;
  const std::span<const int> pivots =
      last >= first ? std::as_const(s.pivotOrder).Stretch(first, last - first + 1) : std::span<const int>();
  const long nnz = order >= 1 ? s.rowStart(order + 1) - 1 : 0;
  const PatternArrays pattern = {pivots, std::as_const(s.rowStart).Stretch(0, order + 2),
                                 std::as_const(s.columnIndex).Stretch(0, nnz + 1),
                                 s.sortedPosition->Stretch(0, nnz + 1), s.diagonalIndex->Stretch(0, order + 1)};
  if (const std::span<double> lu = s.luValues.Stretch(0, nnz + 1); const LUWalks* walks = WalksOf(s, first, last)) {
    if (static_cast<long>(lu.size()) != nnz + 1) return false;
    if (!FactorByWalks(*walks, pattern, lu, pivotTolerance, first, last, nextPoll, modifiedPivots)) return false;
    LUFACS();
    return true;
  }
  const std::span<int> marks = inBloc.Stretch(0, order + 1);
  const BlocMarks kind = MarkBloc(pivots, marks, order);
  if (kind == BlocMarks::kChecked)
    for (int k = first; k <= last; ++k) inBloc(s.pivotOrder(k)) = 1;
  auto clearMarks = [&] {
    if (kind != BlocMarks::kChecked)
      ClearBloc(kind, pivots, marks);
    else
      for (int k = first; k <= last; ++k) inBloc(s.pivotOrder(k)) = 0;
  };
  const PatternViews a = {
      s.luValues.Stretch(0, nnz + 1), pattern.column, pattern.sorted, pattern.diagonal, pattern.rowStart, marks};
  const std::span<double> w = s.workVector.Stretch(0, order + 1);
  if (first <= last &&
      (static_cast<long>(a.lu.size()) != nnz + 1 || static_cast<long>(a.column.size()) != nnz + 1 ||
       static_cast<long>(a.sorted.size()) != nnz + 1 || static_cast<int>(w.size()) != order + 1 ||
       static_cast<int>(a.diagonal.size()) != order + 1 || static_cast<int>(marks.size()) != order + 1 ||
       static_cast<int>(a.rowStart.size()) != order + 2)) {
    clearMarks();
    return false;
  }
  auto plainPivot = [&](int k) { return pivots[static_cast<std::size_t>(k - first)]; };
  bool done = false;
  if (kind == BlocMarks::kEvery)
    done = FactorSteps<true>(a, w, plainPivot, pivotTolerance, first, last, nextPoll, modifiedPivots);
  else if (kind == BlocMarks::kPart)
    done = FactorSteps<false>(a, w, plainPivot, pivotTolerance, first, last, nextPoll, modifiedPivots);
  else
    done = FactorSteps<false>(
        a, w, [&](int k) { return s.pivotOrder(k); }, pivotTolerance, first, last, nextPoll, modifiedPivots);
  clearMarks();
  if (!done) return false;
  if (gFactorisingAgain && kind == BlocMarks::kEvery && static_cast<long>(pivots.size()) == order)
    MakeWalks(s, pattern, first, last, order, nnz);
  LUFACS();
  return true;
}

namespace {

// SUBROW, telling whether it solved along the walks (then the bloc is every variable).
bool SolveBloc(std::span<const double> b, std::span<double> x, int first, int last, bool& alongWalks) {
  alongWalks = false;
  SparseJacobianRecord& s = J();
  RunArray<int>& done = s.workList2;    // all clear between calls
  RunArray<int>& inBloc = s.workList3;  // all clear between calls
  // Every iteration solves here: as in LUFACN, the pattern checked when the store took it is
  // indexed plainly over whole stretches, and so is the pivot order once its stretch holds variables
  // only.
  const int order = s.order;
  const std::span<const int> pivots =
      last >= first ? std::as_const(s.pivotOrder).Stretch(first, last - first + 1) : std::span<const int>();
  const long nnz = order >= 1 ? s.rowStart(order + 1) - 1 : 0;
  if (const PatternArrays pattern = {pivots, std::as_const(s.rowStart).Stretch(0, order + 2),
                                     std::as_const(s.columnIndex).Stretch(0, nnz + 1),
                                     s.sortedPosition->Stretch(0, nnz + 1), s.diagonalIndex->Stretch(0, order + 1)};
      x.size() >= static_cast<std::size_t>(order) && b.size() >= static_cast<std::size_t>(order)) {
    if (const std::span<const double> lu = std::as_const(s.luValues).Stretch(0, nnz + 1);
        static_cast<long>(lu.size()) == nnz + 1 && WalksOf(s, first, last) != nullptr) {
      SolveByWalks(*WalksOf(s, first, last), pattern, lu, b, x, first, last);
      alongWalks = true;
      SUBCNT();
      return true;
    }
  }
  const std::span<int> marks = inBloc.Stretch(0, order + 1);
  const BlocMarks kind = MarkBloc(pivots, marks, order);
  if (kind == BlocMarks::kChecked)
    for (int k = first; k <= last; ++k) inBloc(s.pivotOrder(k)) = 1;
  const PatternViews a = {s.luValues.Stretch(0, nnz + 1),
                          std::as_const(s.columnIndex).Stretch(0, nnz + 1),
                          {},
                          {},
                          std::as_const(s.rowStart).Stretch(0, order + 2),
                          marks};
  const std::span<int> isDone = done.Stretch(0, order + 1);
  const bool whole = static_cast<long>(a.lu.size()) == nnz + 1 && static_cast<long>(a.column.size()) == nnz + 1 &&
                     static_cast<int>(a.rowStart.size()) == order + 2 && static_cast<int>(isDone.size()) == order + 1 &&
                     static_cast<int>(marks.size()) == order + 1 && x.size() >= static_cast<std::size_t>(order) &&
                     b.size() >= static_cast<std::size_t>(order);
  auto plainPivot = [&](int k) { return pivots[static_cast<std::size_t>(k - first)]; };
  if (whole && kind == BlocMarks::kEvery)
    SolveSteps<true>(a, isDone, plainPivot, b, x, first, last);
  else if (whole && kind == BlocMarks::kPart)
    SolveSteps<false>(a, isDone, plainPivot, b, x, first, last);
  else if (whole)
    SolveSteps<false>(
        a, isDone, [&](int k) { return s.pivotOrder(k); }, b, x, first, last);
  if (kind != BlocMarks::kChecked)
    ClearBloc(kind, pivots, marks);
  else
    for (int k = first; k <= last; ++k) inBloc(s.pivotOrder(k)) = 0;
  SUBCNT();
  return true;
}

}  // namespace

bool SUBROW(std::span<const double> b, std::span<double> x, int first, int last) {
  bool alongWalks = false;
  return SolveBloc(b, x, first, last, alongWalks);
}

namespace {

// The whole matrix with dynamic pivoting, the store growing as the deferrals ask. errorCode as
// LUFACT gives it (reported only with report); false also after a stop request, which leaves the
// factors unfinished.
bool FactoriseDynamically(int& errorCode, bool report) {
  SparseJacobianRecord& s = J();
  int restart = 1;
  for (;;) {
    errorCode = 0;
    const DynamicStep step = LUFACT(s.pivotTolerance, s.order, restart, SolverStatistics.deferredCount,
                                    SolverStatistics.maxInterchanges, errorCode, report);
    if (errorCode != 0 || step == DynamicStep::kStopped) return false;
    if (step == DynamicStep::kFinished) return true;
    if (IncreaseJacSize() < 0) return false;
  }
}

// The fixed-order factorisation of bloc b; false on a stop request.
bool FactoriseInFixedOrder(int bloc, bool again, int& first, int& last) {
  SparseJacobianRecord& s = J();
  int count = 0;
  BlocRange(bloc, first, last);
  gFactorisingAgain = again;
  const bool done = LUFACN(s.pivotTolerance, s.order, first, last, count);
  gFactorisingAgain = false;
  s.modifiedCount = done ? count : 0;
  return done;
}

bool PrepareCachedCorrection(int first, int last);

// A fixed-order factorisation whose enlarged pivots no correction can remove (a node reached only
// through inductors leaves its diagonal empty while the inductor's own grows as L/h) gives way to
// dynamic pivoting, for the rest of the run, on the matrix of the latest assembly. Only a
// factorisation of the whole system can: a bloc of a partitioned system is solved alone.
enum class TakeOver {
  kNotPossible,  // nothing changed
  kTaken,        // factorised with dynamic pivoting
  kSingular,     // singular for dynamic pivoting too: the fixed order's factors are made again, for
                 // the solve to report as before
  kFailed,       // an error or a stop request (reported)
};

TakeOver TakeOverWithDynamicPivoting(int bloc) {
  SparseJacobianRecord& s = J();
  if (s.pivoting != 0 || s.order < 2 || !BlocHoldsEveryVariable(bloc) || !FactorsOfLatestAssembly(bloc) ||
      s.singularAssembly == s.assemblyCount)
    return TakeOver::kNotPossible;
  const SolverStatisticsRecord before = SolverStatistics;
  if (SwitchToDynamicPivoting() == 0) return TakeOver::kFailed;
  int errorCode = 0;
  if (FactoriseDynamically(errorCode, false)) {
    s.factorsBloc = bloc;
    s.factorsAssembly = s.assemblyCount;
    return TakeOver::kTaken;
  }
  if (errorCode != 1 && errorCode != 2) return TakeOver::kFailed;
  SolverStatistics.deferredCount = before.deferredCount;
  SolverStatistics.maxInterchanges = before.maxInterchanges;
  ReturnToFixedOrder();
  s.singularAssembly = s.assemblyCount;
  int first = 1, last = 0;
  if (!FactoriseInFixedOrder(bloc, false, first, last) || !PrepareCachedCorrection(first, last))
    return TakeOver::kFailed;
  return TakeOver::kSingular;
}

}  // namespace

int LUFactorization(int& modifiedPivots, const int& bloc) {
  TraceEnter("LUFactorization");
  SparseJacobianRecord& s = J();
  const bool again = bloc != 0 && s.factorsBloc == bloc;
  s.correctionReady = 0;
  s.factorsBloc = 0;
  if (s.pivoting == 0) {
    int first = 1, last = 0;
    if (!FactoriseInFixedOrder(bloc, again, first, last)) return TraceErrorExit("LUFactorization", 0, 0);
    s.factorsBloc = bloc;
    s.factorsAssembly = s.assemblyCount;
    // Enlarged pivots are removed by the correction of every solve: when its small system is too
    // ill-conditioned to trust, dynamic pivoting may take the matrix over.
    if (s.modifiedCount > 0 && s.order >= 2 && BlocHoldsEveryVariable(bloc)) {
      if (!PrepareCachedCorrection(first, last)) return TraceErrorExit("LUFactorization", 0, 0);
      if (s.correctionRefused != 0 && TakeOverWithDynamicPivoting(bloc) == TakeOver::kFailed)
        return TraceErrorExit("LUFactorization", 0, 0);
    }
    modifiedPivots = s.pivoting != 0 ? 0 : s.modifiedCount;
    TraceEnter("LUFactorization");
    return 1;
  }
  int errorCode = 0;
  if (!FactoriseDynamically(errorCode, true)) return TraceErrorExit("LUFactorization", 0, 0);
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
      ERRC(kNoRoomForCorrection, kCorrectionOutOfMemory);  // the caller leaves through its own error exit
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
  bool everyVariable = false;
  // Fixed-order factors of the latest assembly that give no trustworthy answer may give way to
  // dynamic pivoting, which solves again; a matrix singular for it too is reported as before.
  bool takeOverFailed = false, tookOver = false;
  auto takeOver = [&] {
    switch (TakeOverWithDynamicPivoting(bloc)) {
      case TakeOver::kTaken:
        first = 1;
        last = n;
        everyVariable = false;
        SUBLNK(b, x);
        return tookOver = true;
      case TakeOver::kFailed:
        takeOverFailed = true;
        return false;
      case TakeOver::kSingular:
      case TakeOver::kNotPossible:
        return false;
    }
    return false;
  };
  if (s.pivoting != 0) {
    SUBLNK(b, x);
  } else {
    BlocRange(bloc, first, last);
    SolveBloc(b, x, first, last, everyVariable);
    const int m = s.modifiedCount;
    if (m > 0) {
      if ((s.correctionReady == 0 || s.correctionFirst != first || s.correctionLast != last) &&
          !PrepareCachedCorrection(first, last))
        return TraceErrorExit("substi", 0, 0);
      double lost = 0.0;
      if (s.correctionRefused != 0) {
        if (!takeOver()) {
          if (!takeOverFailed) RefuseCorrection("correctd", s.correctionIndicator, s.modifiedCount);
          return TraceErrorExit("substi", 0, 0);
        }
      } else if (const RealCorrectionWork work = {s.correctionMatrix.Stretch(0, static_cast<long>(m) * (m + 1)),
                                                  s.correctionFactors.Stretch(0, static_cast<long>(m) * m),
                                                  s.correctionY.Stretch(0, m), s.correctionRows.Stretch(0, m),
                                                  s.correctionColumns.Stretch(0, m)};
                 !ApplyRealCorrection(x, s.unitSolutions.Stretch(0, static_cast<long>(m) * n), work,
                                      s.modifiedRow.Stretch(1, m), n, m, s.pivotOrder.Stretch(first, last - first + 1),
                                      lost) &&
                 !takeOver()) {
        if (!takeOverFailed) RefuseCorrection("correctd", lost, m);
        return TraceErrorExit("substi", 0, 0);
      }
    }
  }
  // Finite data that solve to a non-finite answer come from a matrix too near singular to trust.
  // A bloc of every variable is all of x, read in order.
  auto solutionFinite = [&] {
    return everyVariable ? AllFiniteInOrder(x.first(static_cast<std::size_t>(n)))
                         : AllFinite(x, s.pivotOrder, first, last);
  };
  bool xFinite = solutionFinite();
  if (!xFinite && !tookOver && s.pivoting == 0 && AllFinite(b, s.pivotOrder, first, last)) {
    if (takeOver()) xFinite = solutionFinite();
    if (takeOverFailed) return TraceErrorExit("substi", 0, 0);
  }
  if (!xFinite && AllFinite(b, s.pivotOrder, first, last)) {
    RefuseNonFiniteSolution(s.pivoting, s.modifiedCount);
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
