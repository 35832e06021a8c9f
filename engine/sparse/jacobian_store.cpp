// The sparse real Jacobian store: allocation over the ordered pattern, the G and C parts, the linear
// coefficients with the DC diagonal shift, assembly, and the bloc products of the nonlinear solvers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#include <utility>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/sparse/solver_work.hpp"
#include "engine/sparse/sparse.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

SparseJacobianRecord SparseJacobian;

namespace {

// The store's failures by message, one for each array of the store.
enum StoreError {
  kPartsArrays = 930,
  kLinkArray = 931,
  kWorkArrays = 932,
  kRowOrderArray = 933,
  kModifiedPivotArrays = 934,
  kPatternCopy = 935,
  kLinkGrowth = 936,
};
// The store's routines' errors by local index, with the messages above.
enum AllocateJacobianError {
  kNoRoomForParts = 1,  // 930
  kNoRoomForLinks       // 931
};
enum JacAllocError { kNoRoomForStoreArrays = 1 };  // 932 to 935, by the array
enum InitializeNumOperationsError {
  kNoRoomForBlocs = 2,  // 932
  kNoRoomForTheWay      // 931, 933 or 934: the arrays of the way of factorising
};
enum SwitchToDynamicPivotingError { kNoRoomForPivoting = 1 };  // 931 or 933
enum IncreaseJacSizeError {
  kValuesCannotGrow = 1,  // 935
  kLinksCannotGrow        // 936
};
enum AllocDiagonalShiftError { kNoRoomForShift = 1 };  // 932

SparseJacobianRecord& J() { return SparseJacobian; }

// The pivoting word of the engine's run options ("-piv" or "-pivot", or dynamic pivoting switched on
// for the AC analysis). Dynamic pivoting needs at least two variables to choose between.
int PivotingOption(int n) { return n < 2 ? 0 : (OPTCOM.pivoting != 0 ? 1 : 0); }

bool ValidVariable(long i) { return i >= 1 && i <= J().order; }

int BlocOf(int variable) { return BlocOfVariable(J().blocOf, variable); }

// The arrays that only one of the two ways of factorising uses, made for the way chosen now (the AC
// analysis may switch pivoting on after the store was allocated).
bool ArraysForTheWay(const char* routine, int site) {
  SparseJacobianRecord& s = J();
  const long n1 = static_cast<long>(s.order) + 1;
  if (s.pivoting != 0) {
    if (!s.link.Exists() && !s.link.Allocate(s.capacity)) return TraceErrorExit(routine, site, kLinkArray);
    if (!s.rowOrder.Exists() && !s.rowOrder.Allocate(n1)) return TraceErrorExit(routine, site, kRowOrderArray);
  } else if (!s.modifiedValue.Exists() || !s.modifiedRow.Exists()) {
    if (!s.modifiedValue.Allocate(n1) || !s.modifiedRow.Allocate(n1))
      return TraceErrorExit(routine, site, kModifiedPivotArrays);
  }
  return true;
}

int DiagonalPosition(int i) { return FindPatternPosition(i, i); }

// The fixed-order kernels run at every iteration over the pattern's rows with plain indexing: the
// pattern they index by is checked once here, when the store takes it. Rows cover 1..nnz in order,
// every column and pivot is a variable, every sorted position and diagonal index lies in its own
// row, and the diagonal index names the row's own column.
bool PatternHolds() {
  const SparseJacobianRecord& s = J();
  const int n = s.order;
  if (n < 1) return true;
  if (s.sortedPosition == nullptr || s.diagonalIndex == nullptr || s.rowStart(1) != 1 ||
      s.rowStart(n + 1) != s.nonzeros + 1 || s.sortedPosition->Size() <= s.nonzeros || s.diagonalIndex->Size() <= n)
    return false;
  for (int k = 1; k <= n; ++k)
    if (s.pivotOrder(k) < 1 || s.pivotOrder(k) > n) return false;
  for (int i = 1; i <= n; ++i) {
    const int from = s.rowStart(i), to = s.rowStart(i + 1);
    if (to < from) return false;
    for (int p = from; p < to; ++p) {
      const int c = s.columnIndex(p), q = (*s.sortedPosition)(p);
      if (c < 1 || c > n || q < from || q >= to) return false;
    }
    const int d = (*s.diagonalIndex)(i);
    if (d < from || d >= to || s.columnIndex((*s.sortedPosition)(d)) != i) return false;
  }
  return true;
}

// The C part and the columns the state facts (stateColumn, stateRowSum) were taken from.
void KeepFactsSource(std::span<const double> C, std::span<const int> columns) {
  SparseJacobianRecord& s = J();
  const long nnz = static_cast<long>(C.size());
  if (s.keptC.Size() != nnz || s.keptColumns.Size() != nnz) return;
  std::copy(C.begin(), C.end(), s.keptC.Data());
  std::copy(columns.begin(), columns.end(), s.keptColumns.Data());
  s.factsKept = 1;
}

// The state facts depend on the C part and the columns alone: while both are the same bit for bit
// as when the facts were last taken, an assembly makes the values and their row sums only, each row
// as the full assembly makes it. False, having done nothing, otherwise.
// The smallest diagonal of the assembled matrix that is not 0, for RowTermsBound.
double SmallestDiagonal(const SparseJacobianRecord& s, const double* lu) {
  const int n = s.order;
  const std::span<const int> diagonal = s.diagonalPosition.Stretch(1, n);
  if (static_cast<int>(diagonal.size()) != n) return 0.0;
  double smallest = 0.0;
  for (const int d : diagonal) {
    const double a = std::fabs(lu[d - 1]);
    if (a > 0.0 && (smallest == 0.0 || a < smallest)) smallest = a;
  }
  return smallest;
}

bool AssembleOverKeptFacts(double& largestRowSum) {
  SparseJacobianRecord& s = J();
  const int n = s.order;
  if (s.factsKept == 0 || s.rowsHold == 0 || n < 1) return false;
  const long nnz = s.rowStart(n + 1) - 1;
  const std::span<double> lu = s.luValues.Stretch(1, nnz);
  const std::span<const double> G = std::as_const(s.GPart).Stretch(1, nnz), C = std::as_const(s.CPart).Stretch(1, nnz);
  const std::span<const int> columns = std::as_const(s.columnIndex).Stretch(1, nnz);
  const std::span<const int> rowStart = std::as_const(s.rowStart).Stretch(1, n + 1);
  if (nnz < 1 || static_cast<long>(lu.size()) != nnz || static_cast<long>(G.size()) != nnz ||
      static_cast<long>(C.size()) != nnz || static_cast<long>(columns.size()) != nnz ||
      static_cast<int>(rowStart.size()) != n + 1 || s.keptC.Size() != nnz || s.keptColumns.Size() != nnz ||
      std::memcmp(s.keptC.Data(), C.data(), C.size_bytes()) != 0 ||
      std::memcmp(s.keptColumns.Data(), columns.data(), columns.size_bytes()) != 0)
    return false;
  const double f = s.assemblyFactor;
  double* a = lu.data();
  const double *g = G.data(), *c = C.data();
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    const int end = rowStart[static_cast<std::size_t>(i) + 1] - 1;
    double sum = 0.0;
    for (int k = rowStart[static_cast<std::size_t>(i)] - 1; k < end; ++k) {
      const double ak = f * c[k] + g[k];
      a[k] = ak;
      sum += std::fabs(ak);
    }
    if (sum > largest) largest = sum;
  }
  largestRowSum = largest;
  s.largestRowSum = largest;
  s.smallestDiagonal = SmallestDiagonal(s, lu.data());
  return true;
}

// A column outside the variables reaches the store's checked write (and its overrun report) off
// the assembly's path.
[[gnu::cold, gnu::noinline]] void MarkStateColumnOutside(int column) { J().stateColumn(column) = 1; }

}  // namespace

int AllocateJacobian() {
  TraceEnter("AllocateJacobian");
  FreeJacobian();
  SparseJacobianRecord& s = J();
  int one = 0;
  GetMatrixDimensions(one, s.order, s.nonzeros);
  s.growthTarget = 0;
  s.pivoting = PivotingOption(s.order);
  s.capacity = s.nonzeros + 1;
  if (!s.luValues.Allocate(s.capacity) || !s.GPart.Allocate(s.capacity) || !s.CPart.Allocate(s.capacity))
    return TraceErrorExit("AllocateJacobian", kNoRoomForParts, kPartsArrays);
  if (s.pivoting != 0 && !s.link.Allocate(s.capacity))
    return TraceErrorExit("AllocateJacobian", kNoRoomForLinks, kLinkArray);
  if (s.order >= 1 && JacAlloc() == 0) return TraceErrorExit("AllocateJacobian", 0, 0);
  TraceEnter("AllocateJacobian");
  return 1;
}

int JacAlloc() {
  TraceEnter("JacAlloc");
  SparseJacobianRecord& s = J();
  s.rowsHold = 0;
  s.factsKept = 0;
  SolverStatistics.deferredCount = 0;
  SolverStatistics.maxInterchanges = 0;
  const long n1 = static_cast<long>(s.order) + 1;
  if (!s.stateRowSum.Allocate(n1) || !s.workVector.Allocate(n1) || !s.pivotQuality.Allocate(n1) ||
      !s.rowHead.Allocate(n1 + 1) || !s.workList1.Allocate(n1) || !s.workList2.Allocate(n1) ||
      !s.workList3.Allocate(n1) || !s.workList4.Allocate(n1) || !s.workList5.Allocate(n1) ||
      !s.stateColumn.Allocate(n1) || !s.keptC.Allocate(s.nonzeros) || !s.keptColumns.Allocate(s.nonzeros))
    return TraceErrorExit("JacAlloc", kNoRoomForStoreArrays, kWorkArrays);
  if (s.pivoting != 0) {
    if (!s.rowOrder.Allocate(n1)) return TraceErrorExit("JacAlloc", kNoRoomForStoreArrays, kRowOrderArray);
  } else if (!s.modifiedValue.Allocate(n1) || !s.modifiedRow.Allocate(n1)) {
    return TraceErrorExit("JacAlloc", kNoRoomForStoreArrays, kModifiedPivotArrays);
  }
  const RunArray<int>*rowStart = nullptr, *columnIndex = nullptr, *pivotOrder = nullptr;
  GetMatrixPatternFull(rowStart, columnIndex, pivotOrder, s.sortedPosition, s.diagonalIndex);
  if (!s.pivotOrder.Allocate(n1 + 1) || !s.rowStart.Allocate(n1 + 1) || !s.columnIndex.Allocate(s.capacity))
    return TraceErrorExit("JacAlloc", kNoRoomForStoreArrays, kPatternCopy);
  for (int k = 1; k <= s.order; ++k) s.pivotOrder(k) = (*pivotOrder)(k);
  for (int i = 1; i <= s.order + 1; ++i) s.rowHead(i) = s.rowStart(i) = (*rowStart)(i);
  for (int p = 1; p <= s.nonzeros; ++p) s.columnIndex(p) = (*columnIndex)(p);
  if (!PatternHolds()) return TraceErrorExit("JacAlloc", kNoRoomForStoreArrays, kPatternCopy);
  if (!s.diagonalPosition.Allocate(n1)) return TraceErrorExit("JacAlloc", kNoRoomForStoreArrays, kWorkArrays);
  for (int i = 1; i <= s.order; ++i) s.diagonalPosition(i) = (*s.sortedPosition)((*s.diagonalIndex)(i));
  s.rowsHold = 1;
  TraceEnter("JacAlloc");
  return 1;
}

int InitializeNumOperations() {
  TraceEnter("InitializeNumOperations");
  SparseJacobianRecord& s = J();
  s.correctionCapacity = 0;
  s.correctionReady = 0;
  s.blocOf = GetBlocNumbers();
  if (!BuildBlocLists(s.blocVariables, s.blocOf, s.order))
    return TraceErrorExit("InitializeNumOperations", kNoRoomForBlocs, kWorkArrays);
  s.blocCount = s.blocVariables.blocCount;
  if (!s.blocStart.Allocate(static_cast<long>(s.blocCount) + 2))
    return TraceErrorExit("InitializeNumOperations", kNoRoomForBlocs, kWorkArrays);
  s.blocStart(1) = 1;
  for (int b = 1; b <= s.blocCount; ++b) s.blocStart(b + 1) = s.blocStart(b) + s.blocVariables.Count(b);
  const int clearTo = s.growthTarget > 0 ? s.growthTarget - 1 : s.nonzeros;
  for (int p = 0; p <= clearTo && p < s.luValues.Size(); ++p) s.luValues(p) = 0.0;
  // The cleared values hold no factors for a solver to reuse.
  s.factorsBloc = 0;
  s.pivoting = PivotingOption(s.order);
  if (s.order >= 1 && !ArraysForTheWay("InitializeNumOperations", kNoRoomForTheWay)) return 0;
  // The kernels keep their marks clear between calls; the other way of factorising may have used them.
  for (RunArray<int>* marks : {&s.workList1, &s.workList2, &s.workList3, &s.workList4, &s.workList5}) marks->Fill(0);
  if (s.pivoting != 0 && LinkedListInit() == 0) return TraceErrorExit("InitializeNumOperations", 0, 0);
  TraceEnter("InitializeNumOperations");
  return 1;
}

int LinkedListInit() {
  TraceEnter("LinkedListInit");
  SparseJacobianRecord& s = J();
  s.nextFree = s.rowStart(s.order + 1);
  if (IncreaseJacSize() < 0) return TraceErrorExit("LinkedListInit", 0, 0);
  for (int i = 1; i <= s.order; ++i) {
    const int first = s.rowStart(i), end = s.rowStart(i + 1);
    s.rowHead(i) = first;
    for (int p = first; p < end; ++p) s.link(p) = p + 1 < end ? p + 1 : 0;
  }
  TraceEnter("LinkedListInit");
  return 1;
}

int SwitchToDynamicPivoting() {
  TraceEnter("SwitchToDynamicPivoting");
  SparseJacobianRecord& s = J();
  if (s.order < 2 || s.pivoting != 0) return TraceErrorExit("SwitchToDynamicPivoting", 0, 0);
  s.pivoting = 1;
  if (!ArraysForTheWay("SwitchToDynamicPivoting", kNoRoomForPivoting)) return 0;
  for (RunArray<int>* marks : {&s.workList1, &s.workList2, &s.workList3, &s.workList4, &s.workList5}) marks->Fill(0);
  if (LinkedListInit() == 0) return TraceErrorExit("SwitchToDynamicPivoting", 0, 0);
  // The fixed-order factors overwrote the matrix: it is made again from the parts of its assembly.
  const double f = s.assemblyFactor;
  for (int p = 1; p <= s.nonzeros; ++p) s.luValues(p) = f * s.CPart(p) + s.GPart(p);
  for (int p = s.nonzeros + 1; p < s.capacity; ++p) s.luValues(p) = 0.0;
  s.modifiedCount = 0;
  s.correctionReady = 0;
  FreeLUWalks();
  TraceEnter("SwitchToDynamicPivoting");
  return 1;
}

void ReturnToFixedOrder() {
  SparseJacobianRecord& s = J();
  const RunArray<int>*rowStart = nullptr, *columnIndex = nullptr, *pivotOrder = nullptr;
  const RunArray<int>*sorted = nullptr, *diagonal = nullptr;
  GetMatrixPatternFull(rowStart, columnIndex, pivotOrder, sorted, diagonal);
  s.pivoting = 0;
  for (int k = 1; k <= s.order; ++k) s.pivotOrder(k) = (*pivotOrder)(k);
  for (int i = 1; i <= s.order; ++i) s.rowHead(i) = s.rowStart(i);
  for (RunArray<int>* marks : {&s.workList1, &s.workList2, &s.workList3, &s.workList4, &s.workList5}) marks->Fill(0);
  const double f = s.assemblyFactor;
  for (int p = 1; p <= s.nonzeros; ++p) s.luValues(p) = f * s.CPart(p) + s.GPart(p);
  for (int p = s.nonzeros + 1; p < s.capacity; ++p) s.luValues(p) = 0.0;
  s.modifiedCount = 0;
  s.correctionReady = 0;
}

FactorisationWay CurrentFactorisationWay() {
  const SparseJacobianRecord& s = J();
  FactorisationWay way;
  way.pivoting = s.pivoting;
  way.capacity = s.capacity;
  way.growthTarget = s.growthTarget;
  way.singularAssembly = s.singularAssembly;
  way.deferredCount = SolverStatistics.deferredCount;
  way.maxInterchanges = SolverStatistics.maxInterchanges;
  if (s.pivoting != 0 && s.order >= 1 && s.nextFree >= 1) {
    way.nextFree = s.nextFree;
    const std::span<const int> order = s.pivotOrder.Stretch(1, s.order), heads = s.rowHead.Stretch(1, s.order),
                               links = s.link.Stretch(0, s.nextFree);
    way.pivotOrder.assign(order.begin(), order.end());
    way.rowHead.assign(heads.begin(), heads.end());
    way.link.assign(links.begin(), links.end());
  }
  return way;
}

namespace {

// The room taken since the way was kept goes back, or every series start would grow the store. An
// array that cannot be given it back stays longer than the capacity, which nothing reads.
void GiveBackRoom(SparseJacobianRecord& s, const FactorisationWay& way) {
  if (way.capacity >= s.capacity) return;
  (void)s.luValues.Resize(way.capacity);
  (void)s.columnIndex.Resize(way.capacity);
  if (s.pivoting != 0)
    (void)s.link.Resize(way.capacity);
  else
    s.link.Release();
  s.capacity = way.capacity;
  s.growthTarget = way.growthTarget;
}

}  // namespace

void RestoreFactorisationWay(const FactorisationWay& way) {
  SparseJacobianRecord& s = J();
  if (s.pivoting == 0) return;
  if (way.pivoting == 0) {
    ReturnToFixedOrder();
    s.singularAssembly = way.singularAssembly;
  } else {
    // A deferral moved columns to the end of the order and linked fill-ins into the chains, where
    // they stay for the run: the order and the chains come back as they were.
    const std::span<int> order = s.pivotOrder.Stretch(1, s.order), heads = s.rowHead.Stretch(1, s.order),
                         links = s.link.Stretch(0, way.nextFree);
    if (way.nextFree < 1 || way.nextFree > s.nextFree || way.pivotOrder.size() != order.size() ||
        way.rowHead.size() != heads.size() || way.link.size() != links.size())
      return;
    std::copy(way.pivotOrder.begin(), way.pivotOrder.end(), order.begin());
    std::copy(way.rowHead.begin(), way.rowHead.end(), heads.begin());
    std::copy(way.link.begin(), way.link.end(), links.begin());
    s.nextFree = way.nextFree;
  }
  GiveBackRoom(s, way);
  SolverStatistics.deferredCount = way.deferredCount;
  SolverStatistics.maxInterchanges = way.maxInterchanges;
  // The matrix was made again from its parts, or holds factors of an order given up: no factors to reuse.
  s.factorsBloc = 0;
}

int IncreaseJacSize() {
  TraceEnter("IncreaseJacSize");
  SparseJacobianRecord& s = J();
  const long target = static_cast<long>(s.capacity) + 5L * s.order;
  if (target > INT_MAX || !s.luValues.Resize(target) || !s.columnIndex.Resize(target)) {
    TraceErrorExit("IncreaseJacSize", kValuesCannotGrow, kPatternCopy);
    return -1;
  }
  if (s.pivoting != 0 && !s.link.Resize(target)) {
    TraceErrorExit("IncreaseJacSize", kLinksCannotGrow, kLinkGrowth);
    return -1;
  }
  s.capacity = static_cast<int>(target);
  s.growthTarget = s.capacity;
  TraceEnter("IncreaseJacSize");
  return s.capacity;
}

void AddJacobianEntry(double v, int row, int column, int part) {
  const int p = FindPatternPosition(row, column);
  if (p == 0 || p > J().nonzeros) return;
  (part == 1 ? J().GPart : J().CPart)(p) += v;
}

void AddJacobianEntryAt(bool toC, int position, double v) {
  if (position == 0) return;
  const long p = position < 0 ? -static_cast<long>(position) : position;
  if (p > J().nonzeros) return;
  (toC ? J().CPart : J().GPart)(p) += position < 0 ? -v : v;
}

std::span<double> JacobianPartStretch(bool toC) {
  SparseJacobianRecord& s = J();
  return (toC ? s.CPart : s.GPart).Stretch(1, s.nonzeros);
}

void GetJacobianParts(const RunArray<double>*& GPart, const RunArray<double>*& CPart) {
  GPart = &J().GPart;
  CPart = &J().CPart;
}

const RunArray<double>& GetLUValues() { return J().luValues; }

void SetPivotTolerances(const double& pivotTolerance, const double& correctionTolerance) {
  J().pivotTolerance = pivotTolerance;
  J().correctionTolerance = correctionTolerance;
}

void LoadLinearCoefficients() {
  SparseJacobianRecord& s = J();
  RunArray<double>& G = LinearCoefficientStore.linearG;
  const RunArray<double>& C = LinearCoefficientStore.linearC;
  const bool haveStore = G.Size() > s.nonzeros && C.Size() > s.nonzeros;
  if (s.diagonalShift.Exists() && s.shiftApplied == 0 && haveStore) {
    // Rows reached by no impedance branch get their absolute row sum on the diagonal, so that a DC
    // solution can start where the network alone would leave the matrix singular. The sum goes the
    // way the diagonal already points: a row written as f - x (a % variable's) would otherwise lose
    // its diagonal, and the pseudo-transient would settle on the roots of f alone.
    for (int i = 1; i <= s.order; ++i) {
      s.diagonalShift(i) = 0.0;
      if (s.shiftExempt(i) != 0) continue;
      double sum = 0.0;
      for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p) sum += std::fabs(G(p));
      const int d = DiagonalPosition(i);
      if (G(d) < 0.0) sum = -sum;
      s.diagonalShift(i) = sum;
      s.diagonalBeforeShift(i) = G(d);
      G(d) += sum;
    }
    s.shiftApplied = 1;
  }
  // Once per iteration: whole stretches, not element by element.
  const std::span<double> toG = s.GPart.Stretch(1, s.nonzeros), toC = s.CPart.Stretch(1, s.nonzeros);
  const std::span<const double> fromG = std::as_const(G).Stretch(1, s.nonzeros), fromC = C.Stretch(1, s.nonzeros);
  if (haveStore && fromG.size() == toG.size() && fromC.size() == toC.size()) {
    std::copy(fromG.begin(), fromG.end(), toG.begin());
    std::copy(fromC.begin(), fromC.end(), toC.begin());
  } else {
    std::fill(toG.begin(), toG.end(), 0.0);
    std::fill(toC.begin(), toC.end(), 0.0);
  }
  for (int p = s.nonzeros + 1; p < s.growthTarget && p < s.luValues.Size(); ++p) s.luValues(p) = 0.0;
}

int AllocDiagonalShift(std::span<const unsigned char> rowMarks) {
  SparseJacobianRecord& s = J();
  // Zeroed, so that a removal before any load changes nothing.
  if (!s.diagonalShift.Allocate(static_cast<long>(s.order) + 1) ||
      !s.diagonalBeforeShift.Allocate(static_cast<long>(s.order) + 1) ||
      !s.shiftExempt.Allocate(static_cast<long>(s.order) + 1)) {
    s.diagonalShift.Release();
    s.diagonalBeforeShift.Release();
    TraceEnter("AllocDiagonalShift");
    return TraceErrorExit("AllocDiagonalShift", kNoRoomForShift, kWorkArrays);
  }
  for (int i = 1; i <= s.order; ++i)
    s.shiftExempt(i) = static_cast<std::size_t>(i) < rowMarks.size() ? rowMarks[static_cast<std::size_t>(i)] : 0;
  s.shiftApplied = 0;
  return 1;
}

void RemoveDiagonalShift() {
  SparseJacobianRecord& s = J();
  RunArray<double>& G = LinearCoefficientStore.linearG;
  if (s.diagonalShift.Exists() && s.shiftApplied != 0 && G.Size() > s.nonzeros) {
    for (int i = 1; i <= s.order; ++i) {
      const double shift = s.diagonalShift(i);
      if (shift == 0.0) continue;
      // Undone exactly: a subtraction would lose a diagonal much smaller than the shift.
      const int d = DiagonalPosition(i);
      const double before = s.diagonalBeforeShift(i);
      G(d) = G(d) == before + shift ? before : G(d) - shift;
    }
  }
  s.shiftApplied = 0;
  s.diagonalShift.Release();
  s.diagonalBeforeShift.Release();
  s.shiftExempt.Release();
}

void AssembleJacobian(const double& factor, double& largestRowSum, std::span<const double> solution, int step,
                      int iteration) {
  SparseJacobianRecord& s = J();
  largestRowSum = 0.0;
  s.assemblyFactor = factor;
  const int n = s.order;
  // Every iteration passes here: the pattern's positions 1..nnz and the row facts 1..n are read as
  // checked stretches once, and each row is made and summed in one pass, in registers.
  const std::span<int> stateColumn = s.stateColumn.Stretch(1, n);
  const std::span<double> stateRowSum = s.stateRowSum.Stretch(1, n);
  if (AssembleOverKeptFacts(largestRowSum)) {
    s.correctionReady = 0;
    ++s.assemblyCount;
    RecordJacobianDump(solution, step, iteration);
    return;
  }
  s.factsKept = 0;
  if (n >= 1 && static_cast<int>(stateColumn.size()) == n && static_cast<int>(stateRowSum.size()) == n) {
    std::fill(stateColumn.begin(), stateColumn.end(), 0);
    std::fill(stateRowSum.begin(), stateRowSum.end(), 0.0);
  } else {
    for (int i = 1; i <= n; ++i) {
      s.stateColumn(i) = 0;
      s.stateRowSum(i) = 0.0;
    }
  }
  const long nnz = n >= 1 ? s.rowStart(n + 1) - 1 : 0;
  const std::span<double> lu = s.luValues.Stretch(1, nnz);
  const std::span<const double> G = std::as_const(s.GPart).Stretch(1, nnz), C = std::as_const(s.CPart).Stretch(1, nnz);
  const std::span<const int> columns = std::as_const(s.columnIndex).Stretch(1, nnz);
  const double f = factor;
  const std::span<const int> rowStart = std::as_const(s.rowStart).Stretch(1, n + 1);
  const bool rowFacts = static_cast<int>(stateColumn.size()) == n && static_cast<int>(stateRowSum.size()) == n;
  if (static_cast<long>(lu.size()) == nnz && static_cast<long>(G.size()) == nnz &&
      static_cast<long>(C.size()) == nnz && static_cast<long>(columns.size()) == nnz) {
    double largest = 0.0;
    if (rowFacts && static_cast<int>(rowStart.size()) == n + 1) {
      double* a = lu.data();
      const double *g = G.data(), *c = C.data();
      const int* column = columns.data();
      int* state = stateColumn.data();
      for (int i = 0; i < n; ++i) {
        const int end = rowStart[static_cast<std::size_t>(i) + 1] - 1;
        double stateSum = 0.0, sum = 0.0;
        for (int k = rowStart[static_cast<std::size_t>(i)] - 1; k < end; ++k) {
          const double ck = c[k];
          const double ak = f * ck + g[k];
          a[k] = ak;
          if (ck != 0.0) {
            const int j = column[k];
            if (j >= 1 && j <= n) [[likely]]
              state[j - 1] = 1;
            else
              MarkStateColumnOutside(j);
            stateSum += std::fabs(ck);
          }
          sum += std::fabs(ak);
        }
        stateRowSum[static_cast<std::size_t>(i)] = stateSum;
        if (sum > largest) largest = sum;
      }
    } else {
      for (int i = 1; i <= n; ++i) {
        const long end = s.rowStart(i + 1) - 1;
        double stateSum = 0.0, sum = 0.0;
        for (long q = s.rowStart(i) - 1; q < end; ++q) {
          const std::size_t k = static_cast<std::size_t>(q);
          lu[k] = f * C[k] + G[k];
          if (C[k] != 0.0) {
            s.stateColumn(columns[k]) = 1;
            stateSum += std::fabs(C[k]);
          }
          sum += std::fabs(lu[k]);
        }
        s.stateRowSum(i) = stateSum;
        if (sum > largest) largest = sum;
      }
    }
    largestRowSum = largest;
    s.largestRowSum = largest;
    s.smallestDiagonal = SmallestDiagonal(s, lu.data());
    if (rowFacts && static_cast<int>(rowStart.size()) == n + 1) KeepFactsSource(C, columns);
  }
  s.correctionReady = 0;
  ++s.assemblyCount;
  RecordJacobianDump(solution, step, iteration);
}

int IsStateColumn(const int& column) { return ValidVariable(column) ? J().stateColumn(column) : 0; }

namespace {

// Row r's columns and assembled values as two stretches checked once, for the passes the
// iterations make over every row; empty when the row does not lie whole in the store (its
// callers then walk it through the checked accessors, as before).
struct RowEntries {
  std::span<const int> columns;
  std::span<const double> values;
  bool Whole() const { return !columns.empty() && columns.size() == values.size(); }
};
RowEntries RowOf(const SparseJacobianRecord& s, int first, int end) {
  if (end <= first) return {};
  return {s.columnIndex.Stretch(first, end - first), s.luValues.Stretch(first, end - first)};
}

}  // namespace

bool BlocHoldsEveryVariable(int b) {
  const SparseJacobianRecord& s = J();
  if (s.order < 1 || s.blocVariables.Count(b) != s.order) return false;
  // Asked at every iteration: the bloc numbers of 1..n are read where they stand when all are there.
  if (static_cast<std::size_t>(s.order) < s.blocOf.size()) {
    const int* blocOf = s.blocOf.data();
    int differ = 0;
    for (int i = 1; i <= s.order; ++i) differ |= blocOf[i] ^ b;
    return differ == 0;
  }
  for (int i = 1; i <= s.order; ++i)
    if (BlocOf(i) != b) return false;
  return true;
}

JacobianRowView JacobianRowEntries(int row) {
  const SparseJacobianRecord& s = J();
  if (!ValidVariable(row)) return {};
  const RowEntries e = RowOf(s, s.rowStart(row), s.rowStart(row + 1));
  if (!e.Whole()) return {};
  return {e.columns, e.values};
}

JacobianRowsView JacobianRows() {
  const SparseJacobianRecord& s = J();
  const int n = s.order;
  if (n < 1) return {};
  const std::span<const int> rowStart = s.rowStart.Stretch(0, static_cast<long>(n) + 2);
  if (rowStart.empty() || rowStart[1] != 1) return {};
  // Only JacAlloc writes the row starts: once it found them in order they stay so.
  if (s.rowsHold == 0)
    for (int i = 1; i <= n; ++i)
      if (rowStart[static_cast<std::size_t>(i) + 1] < rowStart[static_cast<std::size_t>(i)]) return {};
  const long positions = rowStart[static_cast<std::size_t>(n) + 1] - 1;
  const std::span<const int> columns = s.columnIndex.Stretch(1, positions);
  const std::span<const double> values = s.luValues.Stretch(1, positions);
  if (positions < 1 || static_cast<long>(columns.size()) != positions || static_cast<long>(values.size()) != positions)
    return {};
  return {rowStart, columns, values};
}

bool RowRounding(std::span<const double> x, std::span<double> rounding, std::span<const int> group,
                 std::span<double> groupRounding) {
  const SparseJacobianRecord& s = J();
  const int n = s.order;
  const JacobianRowsView rows = JacobianRows();
  const bool everyRow = !rounding.empty();
  if (n < 1 || !rows.Whole() || x.size() < static_cast<std::size_t>(n) ||
      (everyRow && rounding.size() < static_cast<std::size_t>(n)) || s.diagonalPosition.Size() <= n)
    return false;
  const long nnz = rows.rowStart[static_cast<std::size_t>(n) + 1] - 1;
  const std::span<const double> G = s.GPart.Stretch(1, nnz), C = s.CPart.Stretch(1, nnz);
  if (static_cast<long>(G.size()) != nnz || static_cast<long>(C.size()) != nnz) return false;
  const std::size_t groups = group.size() > static_cast<std::size_t>(n) ? groupRounding.size() : 0;
  if (!everyRow && groups == 0) return false;
  std::vector<double> groupTerms(groups, 0.0), groupG(groups, 0.0), groupC(groups, 0.0);
  const double f = s.assemblyFactor;
  const int* column = rows.columns.data();
  const double *g = G.data(), *c = C.data();
  auto groupOf = [&](int j) {
    const int k = group[static_cast<std::size_t>(j)];
    return k > 0 && static_cast<std::size_t>(k) < groups ? static_cast<std::size_t>(k) : 0;
  };
  for (int i = 1; i <= n; ++i) {
    const std::size_t own = groups != 0 ? groupOf(i) : 0;
    if (!everyRow && own == 0) continue;
    const int first = rows.rowStart[static_cast<std::size_t>(i)] - 1, end = rows.rowStart[static_cast<std::size_t>(i) + 1] - 1;
    double terms = 0.0;
    for (int k = first; k < end; ++k) terms += std::fabs(f * c[k] + g[k]) * std::fabs(x[static_cast<std::size_t>(column[k] - 1)]);
    if (everyRow) {
      const int d = s.diagonalPosition(i) - 1;
      const double diagonal = d >= first && d < end ? std::fabs(f * c[d] + g[d]) : 0.0;
      rounding[static_cast<std::size_t>(i - 1)] = diagonal > 0.0 ? terms / diagonal : 0.0;
    }
    if (own == 0) continue;
    groupTerms[own] += terms * terms;
    for (int k = first; k < end; ++k)
      if (groupOf(column[k]) == own) {
        groupG[own] += g[k];
        groupC[own] += c[k];
      }
  }
  std::vector<double> tie(groups, 0.0);
  bool throughOthers = false;
  for (std::size_t k = 1; k < groups; ++k) {
    const double coefficient = std::fabs(groupG[k] + f * groupC[k]);
    groupRounding[k] = coefficient > 0.0 ? std::sqrt(groupTerms[k]) / coefficient : 0.0;
    throughOthers = throughOthers || (coefficient == 0.0 && groupTerms[k] > 0.0);
  }
  if (!throughOthers || !everyRow) return true;
  // A group whose own coefficients cancel (only inductors lead out of it) is tied through the variables
  // its rows hold outside it: each one, solved from its own row, moves with the group's level by s/d
  // (s its row's coefficients over the group, d its diagonal). The level resolves to the rounding of
  // the group's rows over that tie, which reaches each such variable by s/d: at very short steps an
  // inductor's current rounds to far more than its own row's terms say. The group's own rounding
  // stays 0 (its level is no state's).
  auto value = [&](int k) { return f * c[k] + g[k]; };
  // s/d of each such variable and the group it was last found for (one as a rule; a variable that
  // two groups reach, through a coupling or an entry of the pattern alone, is found again for each).
  // Kept between calls: the integration reads them at every step.
  static std::vector<double> shareOf;
  static std::vector<std::size_t> tiedGroup;
  shareOf.assign(static_cast<std::size_t>(n) + 1, 0.0);
  tiedGroup.assign(static_cast<std::size_t>(n) + 1, 0);
  auto share = [&](int j, std::size_t own) {
    const std::size_t at = static_cast<std::size_t>(j);
    if (tiedGroup[at] == own) return shareOf[at];
    const int first = rows.rowStart[at] - 1, end = rows.rowStart[at + 1] - 1;
    const int d = s.diagonalPosition(j) - 1;
    const double diagonal = d >= first && d < end ? value(d) : 0.0;
    double sum = 0.0;
    for (int k = first; k < end; ++k)
      if (groupOf(column[k]) == own) sum += value(k);
    tiedGroup[at] = own;
    shareOf[at] = diagonal != 0.0 ? sum / diagonal : 0.0;
    return shareOf[at];
  };
  // A group that one variable alone ties (one inductor beside current sources) has that variable
  // fixed by KCL over the cut, whatever the level: the level's rounding reaches only the variables
  // that share a tie.
  std::vector<int> firstTie(groups, 0);
  std::vector<char> shared(groups, 0);
  for (int i = 1; i <= n; ++i) {
    const std::size_t own = groupOf(i);
    if (own == 0 || !(groupRounding[own] == 0.0 && groupTerms[own] > 0.0)) continue;
    const int first = rows.rowStart[static_cast<std::size_t>(i)] - 1, end = rows.rowStart[static_cast<std::size_t>(i) + 1] - 1;
    for (int k = first; k < end; ++k) {
      const int j = column[k];
      if (groupOf(j) == own) continue;
      const double through = value(k) * share(j, own);
      if (through == 0.0) continue;
      tie[own] += through;
      if (firstTie[own] == 0) firstTie[own] = j;
      else if (firstTie[own] != j) shared[own] = 1;
    }
  }
  for (std::size_t k = 1; k < groups; ++k)
    if (!shared[k]) tie[k] = 0.0;
  for (int i = 1; i <= n; ++i) {
    const std::size_t own = groupOf(i);
    if (own == 0 || tie[own] == 0.0) continue;
    const double level = std::sqrt(groupTerms[own]) / std::fabs(tie[own]);
    const int first = rows.rowStart[static_cast<std::size_t>(i)] - 1, end = rows.rowStart[static_cast<std::size_t>(i) + 1] - 1;
    for (int k = first; k < end; ++k)
      if (const int j = column[k]; groupOf(j) != own) {
        double& r = rounding[static_cast<std::size_t>(j - 1)];
        r = std::max(r, level * std::fabs(share(j, own)));
      }
  }
  return true;
}

double RowTermsBound() {
  const SparseJacobianRecord& s = J();
  return s.smallestDiagonal > 0.0 ? s.largestRowSum / s.smallestDiagonal : 0.0;
}

int GetBlocRowEntries(int b, int row, std::span<int> columns, std::span<double> values) {
  const SparseJacobianRecord& s = J();
  if (!ValidVariable(row)) return 0;
  std::size_t count = 0;
  const int first = s.rowStart(row), end = s.rowStart(row + 1);
  if (const RowEntries e = RowOf(s, first, end); e.Whole()) {
    for (std::size_t k = 0; k < e.columns.size(); ++k) {
      const int c = e.columns[k];
      if (BlocOf(c) != b) continue;
      if (count >= columns.size() || count >= values.size()) break;
      columns[count] = c;
      values[count] = e.values[k];
      ++count;
    }
    return static_cast<int>(count);
  }
  for (int p = s.rowStart(row); p < s.rowStart(row + 1); ++p) {
    const int c = s.columnIndex(p);
    if (BlocOf(c) != b) continue;
    if (count >= columns.size() || count >= values.size()) break;
    columns[count] = c;
    values[count] = s.luValues(p);
    ++count;
  }
  return static_cast<int>(count);
}

void BlocMatVec(int b, int transposed, std::span<const double> v, std::span<double> y, double& m) {
  const SparseJacobianRecord& s = J();
  m = 0.0;
  const std::size_t n = static_cast<std::size_t>(s.order);
  if (v.size() < n || y.size() < n) return;
  for (std::size_t i = 0; i < n; ++i) y[i] = 0.0;
  std::span<const int> list = s.blocVariables.List(b);
  // In a system of one bloc every column is in it: no look-up per entry.
  const bool whole = BlocHoldsEveryVariable(b);
  // The products of every iteration: with the rows checked once, a row of y is summed in a register
  // (the same products added in the same order) unless y and v share storage.
  const JacobianRowsView rows = JacobianRows();
  const bool apart = v.data() + n <= y.data() || y.data() + n <= v.data();
  if (whole && transposed == 0 && rows.Whole() && apart) {
    const int* rowStart = rows.rowStart.data();
    const int* columns = rows.columns.data();
    const double* values = rows.values.data();
    const int count = list[0];
    for (int k = 1; k <= count; ++k) {
      const int r = list[static_cast<std::size_t>(k)];
      const std::size_t i = static_cast<std::size_t>(r - 1);
      if (i >= n) {
        // Outside the rows: as the store's checked row reads leave it.
        (void)s.rowStart(r);
        (void)s.rowStart(r + 1);
        continue;
      }
      double yr = y[i];
      const int end = rowStart[i + 2] - 1;
      for (int q = rowStart[i + 1] - 1; q < end; ++q) yr += v[static_cast<std::size_t>(columns[q] - 1)] * values[q];
      y[i] = yr;
    }
    for (int k = 1; k <= count; ++k) {
      const double yr = y[static_cast<std::size_t>(list[static_cast<std::size_t>(k)] - 1)];
      if (yr > m) m = yr;
    }
    return;
  }
  for (int k = 1; k <= list[0]; ++k) {
    const int r = list[static_cast<std::size_t>(k)];
    if (rows.Whole() && apart && r >= 1 && static_cast<std::size_t>(r) <= n) {
      const JacobianRowView e = rows.Row(r);
      if (transposed == 0) {
        double yr = y[static_cast<std::size_t>(r - 1)];
        for (std::size_t q = 0; q < e.columns.size(); ++q) {
          const int c = e.columns[q];
          if (!whole && BlocOf(c) != b) continue;
          yr += v[static_cast<std::size_t>(c - 1)] * e.values[q];
        }
        y[static_cast<std::size_t>(r - 1)] = yr;
      } else {
        const double vr = v[static_cast<std::size_t>(r - 1)];
        for (std::size_t q = 0; q < e.columns.size(); ++q) {
          const int c = e.columns[q];
          if (!whole && BlocOf(c) != b) continue;
          y[static_cast<std::size_t>(c - 1)] += vr * e.values[q];
        }
      }
      continue;
    }
    const int first = s.rowStart(r), end = s.rowStart(r + 1);
    if (const RowEntries e = RowOf(s, first, end); e.Whole()) {
      for (std::size_t q = 0; q < e.columns.size(); ++q) {
        const int c = e.columns[q];
        if (!whole && BlocOf(c) != b) continue;
        if (transposed == 0)
          y[static_cast<std::size_t>(r - 1)] += v[static_cast<std::size_t>(c - 1)] * e.values[q];
        else
          y[static_cast<std::size_t>(c - 1)] += v[static_cast<std::size_t>(r - 1)] * e.values[q];
      }
      continue;
    }
    for (int p = s.rowStart(r); p < s.rowStart(r + 1); ++p) {
      const int c = s.columnIndex(p);
      if (BlocOf(c) != b) continue;
      if (transposed == 0)
        y[static_cast<std::size_t>(r - 1)] += v[static_cast<std::size_t>(c - 1)] * s.luValues(p);
      else
        y[static_cast<std::size_t>(c - 1)] += v[static_cast<std::size_t>(r - 1)] * s.luValues(p);
    }
  }
  for (int k = 1; k <= list[0]; ++k) {
    const double yr = y[static_cast<std::size_t>(list[static_cast<std::size_t>(k)] - 1)];
    if (yr > m) m = yr;
  }
}

void CPartMatVec(std::span<const double> v, std::span<double> y) {
  const SparseJacobianRecord& s = J();
  const std::size_t n = static_cast<std::size_t>(s.order);
  if (v.size() < n || y.size() < n) return;
  for (int i = 1; i <= s.order; ++i) {
    double sum = 0.0;
    for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p)
      sum += s.CPart(p) * v[static_cast<std::size_t>(s.columnIndex(p) - 1)];
    y[static_cast<std::size_t>(i - 1)] = sum;
  }
}

double MaxBlocCRowSum(int b) {
  const SparseJacobianRecord& s = J();
  std::span<const int> list = s.blocVariables.List(b);
  double largest = 0.0;
  for (int k = 1; k <= list[0]; ++k) {
    const double sum = s.stateRowSum(list[static_cast<std::size_t>(k)]);
    if (sum > largest) largest = sum;
  }
  return largest;
}

void FreeJacobian() {
  SparseJacobian = SparseJacobianRecord{};
  FreeLUWalks();
}

}  // namespace tirmex
