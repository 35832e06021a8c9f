// The complex AC matrix store: allocation over the ordered pattern, the G and C coefficients and
// their stamps, the assembly for one complex frequency, and the chains of dynamic pivoting.
#include "engine/sparse/complex_matrix.hpp"

#include <algorithm>

#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/errors.hpp"
#include "engine/sparse/sparse.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

ComplexCoefMatrixRecord ComplexCoefMatrix;

namespace {

enum AllocationError {
  kDerivativeWorkspace = 957,
  kPivotingSpace = 959,
  kInitialSpace = 960,
};
// AllocateComplexCoefMatrix's errors by local index, with the messages above.
enum AllocateComplexCoefMatrixError {
  kNoRoomForValues = 2,          // 960
  kNoRoomForLinks = 3,           // 960
  kNoRoomForTransposes = 4,      // 959
  kNoRoomForWorkArrays = 5,      // 960: the coefficients, the rows and the work lists
  kNoRoomForRowOrder = 6,        // 959
  kNoRoomForModifiedPivots = 7,  // 957
  kNoRoomForLinkedList = 10,     // 957
  kPatternNotTaken = 11          // 960: the row starts or the sorted columns
};

ComplexCoefMatrixRecord& Y() { return ComplexCoefMatrix; }

// The pivoting word of the run options (switched on by the options or forced by the AC analysis for
// its pole-zero search); dynamic pivoting needs two variables to choose between.
int PivotingOption(int n) { return n < 2 ? 0 : (OPTCOM.pivoting != 0 ? 1 : 0); }

bool ValidVariable(int i) { return i >= 1 && i <= Y().order; }

// The position of (row, column) in the compressed rows of the pattern, 0 when absent.
int PositionOf(int row, int column) {
  if (!ValidVariable(row) || !ValidVariable(column)) return 0;
  const int p = FindPatternPosition(row, column);
  return p >= 1 && p <= Y().nonzeros ? p : 0;
}

// The position of column c in row r: a binary search over the pattern's sorted columns, then the
// chain of fill-ins that dynamic pivoting inserted.
int PositionInRow(int r, int c) {
  ComplexCoefMatrixRecord& y = Y();
  if (y.pivoting == 0) return PositionOf(r, c);
  for (int p = y.rowHead(r); p != 0; p = y.link(p)) {
    if (y.columnIndex(p) == c) return p;
    if (y.columnIndex(p) > c) break;
  }
  return 0;
}

// For every position of (i, j), the position of (j, i): the rows are sorted, so a binary search.
void BuildTransposePositions() {
  ComplexCoefMatrixRecord& y = Y();
  for (int p = 0; p <= y.nonzeros; ++p) y.transposePosition(p) = 0;
  for (int i = 1; i <= y.order; ++i)
    for (int p = y.rowStart(i); p < y.rowStart(i + 1); ++p) {
      const int j = y.columnIndex(p);
      int low = y.rowStart(j), high = y.rowStart(j + 1) - 1;
      while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int column = y.columnIndex(middle);
        if (column == i) {
          y.transposePosition(middle) = p;
          y.transposePosition(p) = middle;
          break;
        }
        if (column < i)
          low = middle + 1;
        else
          high = middle - 1;
      }
    }
}

bool AllocateMatrixArrays() {
  ComplexCoefMatrixRecord& y = Y();
  const long n1 = static_cast<long>(y.order) + 1;
  const long nnz1 = static_cast<long>(y.nonzeros) + 1;
  if (!y.realPart.Allocate(y.capacity) || !y.imagPart.Allocate(y.capacity) || !y.columnIndex.Allocate(y.capacity))
    return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForValues, kInitialSpace);
  if (y.pivoting != 0 && !y.link.Allocate(y.capacity))
    return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForLinks, kInitialSpace);
  if (!y.frequencyEntries.Allocate(nnz1) || !y.gCoefficients.Allocate(nnz1) || !y.cCoefficients.Allocate(nnz1))
    return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForWorkArrays, kInitialSpace);
  if (y.pivoting == 0 && !y.transposePosition.Allocate(nnz1))
    return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForTransposes, kPivotingSpace);
  if (!y.rowStart.Allocate(n1 + 1) || !y.rowHead.Allocate(n1 + 1) || !y.workReal.Allocate(n1) ||
      !y.workImag.Allocate(n1) || !y.pivotOrder.Allocate(n1) || !y.pivotPosition.Allocate(n1) ||
      !y.workList1.Allocate(n1) || !y.workList2.Allocate(n1) || !y.workList3.Allocate(n1) ||
      !y.workList4.Allocate(n1) || !y.workList5.Allocate(n1))
    return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForWorkArrays, kInitialSpace);
  if (y.pivoting != 0) {
    if (!y.rowOrder.Allocate(n1))
      return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForRowOrder, kPivotingSpace);
  } else if (!y.modifiedValue.Allocate(n1) || !y.modifiedVariable.Allocate(n1) || !y.pivotDivisors.Allocate(n1)) {
    return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForModifiedPivots, kDerivativeWorkspace);
  }
  return true;
}

// The rows of the pattern cover positions 1 .. nnz in order: the assembly and the solves walk them
// unchecked.
bool RowStartsHold() {
  const ComplexCoefMatrixRecord& y = Y();
  if (y.rowStart(1) != 1 || y.rowStart(y.order + 1) != y.nonzeros + 1) return false;
  for (int i = 1; i <= y.order; ++i)
    if (y.rowStart(i + 1) < y.rowStart(i)) return false;
  return true;
}

// The fixed-order factorisation's symbolic part, made once for every frequency: the column of each
// sorted position. The pattern is checked here as a whole (positions, columns, diagonals and order
// in range) so that the elimination can walk it without a check at every access.
bool BuildSortedColumns() {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order, nnz = y.nonzeros;
  if (y.sortedPosition == nullptr || y.diagonalIndex == nullptr || y.sortedPosition->Size() <= nnz ||
      y.diagonalIndex->Size() <= n || y.columnIndex.Size() <= nnz || !y.sortedColumn.Allocate(nnz + 1L))
    return false;
  for (int k = 1; k <= n; ++k)
    if (y.pivotOrder(k) < 1 || y.pivotOrder(k) > n) return false;
  for (int i = 1; i <= n; ++i) {
    const int first = y.rowStart(i), end = y.rowStart(i + 1);
    if (end < first || end > nnz + 1) return false;
    const int d = (*y.diagonalIndex)(i);
    if (d < first || d >= end) return false;
    for (int q = first; q < end; ++q) {
      const int p = (*y.sortedPosition)(q);
      if (p < first || p >= end || y.columnIndex(p) < 1 || y.columnIndex(p) > n) return false;
      y.sortedColumn(q) = y.columnIndex(p);
    }
    if (y.sortedColumn(d) != i) return false;
  }
  return true;
}

// The solves' walk, made once for every frequency: per pivot step, the row's L positions (columns
// eliminated before it) and then its U positions, each stretch in the row's own order, so that the
// sums add their terms in the order of a walk over the whole row. Needs the sorted columns (the
// pattern checked) and the transposed positions.
bool BuildSolveRows() {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order, nnz = y.nonzeros;
  if (!y.solveRows.Allocate(n + 1L) || !y.solveEntries.Allocate(static_cast<long>(nnz) - n + 1)) return false;
  RunArray<int>& step = y.workList5;  // the pivot step of each variable
  for (int k = 1; k <= n; ++k) step(y.pivotOrder(k)) = k;
  int next = 1;
  for (int k = 1; k <= n; ++k) {
    const int i = y.pivotOrder(k);
    SolveRow& row = y.solveRows(k);
    row.row = i;
    row.lowerFirst = next;
    for (const bool lower : {true, false}) {
      if (!lower) row.upperFirst = next;
      for (int p = y.rowStart(i); p < y.rowStart(i + 1); ++p) {
        const int j = y.columnIndex(p);
        if (j == i || (step(j) < k) != lower) continue;
        if (next > static_cast<long>(nnz) - n) return false;  // a row without its diagonal
        y.solveEntries(next++) = SolveEntry{p, j, y.transposePosition(p)};
      }
    }
    row.end = next;
  }
  return true;
}

}  // namespace

int AllocateComplexCoefMatrix() {
  ComplexCoefMatrixRecord& y = Y();
  if (y.realPart.Exists()) return 1;
  TraceEnter("AllocateComplexCoefMatrix");
  int one = 0, n = 0, nnz = 0;
  GetMatrixDimensions(one, n, nnz);
  if (n <= 0) {
    TraceEnter("AllocateComplexCoefMatrix");
    return 1;
  }
  y.order = n;
  y.pivoting = PivotingOption(n);
  y.nonzeros = nnz;
  y.deferredCount = y.interchangeCount = y.maxInterchanges = 0;
  y.modifiedCount = 0;
  y.frequencyEntryCount = y.frequencyCursor = 0;
  y.capacity = nnz + 1;
  if (!AllocateMatrixArrays()) return 0;
  const RunArray<int>*rowStart = nullptr, *columnIndex = nullptr, *pivotOrder = nullptr;
  GetMatrixPatternFull(rowStart, columnIndex, pivotOrder, y.sortedPosition, y.diagonalIndex);
  for (int k = 1; k <= n; ++k) y.pivotOrder(k) = (*pivotOrder)(k);
  for (int i = 1; i <= n + 1; ++i) y.rowStart(i) = (*rowStart)(i);
  for (int p = 1; p <= nnz; ++p) y.columnIndex(p) = (*columnIndex)(p);
  if (!RowStartsHold()) return TraceErrorExit("AllocateComplexCoefMatrix", kPatternNotTaken, kInitialSpace);
  if (y.pivoting != 0) {
    y.correctionCapacity = 0;
    if (ComplexLinkedListInit() == 0)
      return TraceErrorExit("AllocateComplexCoefMatrix", kNoRoomForLinkedList, kDerivativeWorkspace);
  } else {
    BuildTransposePositions();
    if (!BuildSortedColumns() || !BuildSolveRows())
      return TraceErrorExit("AllocateComplexCoefMatrix", kPatternNotTaken, kInitialSpace);
  }
  TraceEnter("AllocateComplexCoefMatrix");
  return 1;
}

int IncreaseComplexMatrixSize() {
  ComplexCoefMatrixRecord& y = Y();
  const long grown = static_cast<long>(y.capacity) + 5L * y.order;
  if (grown > 2147483647L) return -1;
  // Resize keeps the contents and zeroes the new positions; a failed one leaves the array as it was,
  // so the capacity only moves once all of them have grown.
  if (!y.realPart.Resize(grown) || !y.imagPart.Resize(grown) || !y.columnIndex.Resize(grown) ||
      (y.pivoting != 0 && !y.link.Resize(grown)))
    return -1;
  y.capacity = static_cast<int>(grown);
  return y.capacity;
}

int ComplexLinkedListInit() {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order;
  y.nextFree = y.rowStart(n + 1);
  if (IncreaseComplexMatrixSize() < 0) return 0;
  for (int i = 1; i <= n; ++i) {
    const int first = y.rowStart(i), end = y.rowStart(i + 1);
    y.rowHead(i) = first < end ? first : 0;
    for (int p = first; p < end; ++p) y.link(p) = p + 1 < end ? p + 1 : 0;
  }
  return 1;
}

void AddComplexCoefficient(double v, int row, int column, int part) {
  if (row == 0 || column == 0 || !Y().gCoefficients.Exists()) return;
  const int p = PositionOf(row, column);
  if (p == 0) return;
  if (part == 1)
    Y().gCoefficients(p) += v;
  else
    Y().cCoefficients(p) += v;
}

void AddComplexCoefficientAt(bool toC, int position, double v) {
  if (position == 0 || !Y().gCoefficients.Exists()) return;
  const int p = position < 0 ? -position : position;
  if (p > Y().nonzeros) return;
  const double value = position < 0 ? -v : v;
  if (toC)
    Y().cCoefficients(p) += value;
  else
    Y().gCoefficients(p) += value;
}

void LoadComplexCoefficients() {
  ComplexCoefMatrixRecord& y = Y();
  const RunArray<double>*G = nullptr, *C = nullptr;
  GetJacobianParts(G, C);
  // The parts cover positions 0 .. count - 1 each; the positions beyond hold no coefficient.
  const auto load = [&y](const RunArray<double>* part, RunArray<double>& to) {
    const long count = part != nullptr ? std::min<long>(part->Size(), y.nonzeros + 1L) : 0;
    double* const target = to.Data();
    if (count > 1) std::copy(part->Data() + 1, part->Data() + count, target + 1);
    std::fill(target + std::max(count, 1L), target + y.nonzeros + 1, 0.0);
  };
  load(G, y.gCoefficients);
  load(C, y.cCoefficients);
}

void SetComplexFrequency(const double& omega, const double& sigma) {
  ComplexCoefMatrixRecord& y = Y();
  y.omega = omega;
  y.sigma = sigma;
  y.frequencyEntryCount = 0;
  y.frequencyCursor = 0;
  if (!y.realPart.Exists()) return;
  // Every array here holds the nnz + 1 positions of the pattern (rowStart ends at nnz + 1).
  double* const re = y.realPart.Data();
  double* const im = y.imagPart.Data();
  const double* const g = y.gCoefficients.Data();
  const double* const cs = y.cCoefficients.Data();
  const int* const column = y.columnIndex.Data();
  FrequencyEntry* const entries = y.frequencyEntries.Data();
  const int* const rowStart = y.rowStart.Data();
  int count = 0;  // kept apart from the record, which the entries' stores could overwrite
  for (int i = 1; i <= y.order; ++i)
    for (int p = rowStart[i], end = rowStart[i + 1]; p < end; ++p) {
      const double c = cs[p];
      if (c == 0.0) {  // -0.0 too
        re[p] = g[p];
        im[p] = 0.0;
        continue;
      }
      re[p] = g[p] + sigma * c;
      im[p] = omega * c;
      entries[count++] = FrequencyEntry{c, i, column[p]};
    }
  y.frequencyEntryCount = count;
  // Every factorisation starts from zero at the fill-ins of dynamic pivoting.
  for (int p = y.nonzeros + 1; p < y.capacity; ++p) y.realPart(p) = y.imagPart(p) = 0.0;
}

void ComplexValueStretches(std::span<double>& re, std::span<double>& im) {
  ComplexCoefMatrixRecord& y = Y();
  re = y.realPart.Stretch(0, y.nonzeros + 1L);
  im = y.imagPart.Stretch(0, y.nonzeros + 1L);
}

void GetComplexFrequency(double& omega, double& sigma) {
  omega = Y().omega;
  sigma = Y().sigma;
}

void AddComplexEntry(const double& re, const double& im, const int& row, const int& column) {
  if (row == 0 || column == 0 || !Y().realPart.Exists() || !ValidVariable(row) || !ValidVariable(column)) return;
  const int p = PositionInRow(row, column);
  if (p == 0) return;
  Y().realPart(p) += re;
  Y().imagPart(p) += im;
}

int NextFrequencyEntry(double& value, int& row, int& column) {
  ComplexCoefMatrixRecord& y = Y();
  if (y.frequencyCursor >= y.frequencyEntryCount) {
    y.frequencyCursor = 0;
    return 0;
  }
  const FrequencyEntry& e = y.frequencyEntries(y.frequencyCursor++);
  value = e.value;
  row = e.row;
  column = e.column;
  return 1;
}

void SetComplexTolerances(double pivotTolerance, double correctionTolerance) {
  Y().pivotTolerance = pivotTolerance;
  Y().correctionTolerance = correctionTolerance;
}

void FreeComplexCoefMatrix() {
  ComplexCoefMatrixRecord& y = Y();
  y.realPart.Release();
  y.imagPart.Release();
  y.gCoefficients.Release();
  y.cCoefficients.Release();
  y.frequencyEntries.Release();
  y.transposePosition.Release();
  y.sortedColumn.Release();
  y.solveRows.Release();
  y.solveEntries.Release();
  y.pivotDivisors.Release();
  y.rowStart.Release();
  y.rowHead.Release();
  y.columnIndex.Release();
  y.link.Release();
  y.pivotOrder.Release();
  y.rowOrder.Release();
  y.pivotPosition.Release();
  y.workReal.Release();
  y.workImag.Release();
  y.workList1.Release();
  y.workList2.Release();
  y.workList3.Release();
  y.workList4.Release();
  y.workList5.Release();
  y.modifiedValue.Release();
  y.modifiedVariable.Release();
  y.WRe.Release();
  y.WIm.Release();
  y.FRe.Release();
  y.FIm.Release();
  y.ZRe.Release();
  y.ZIm.Release();
  y.correctionRows.Release();
  y.correctionColumns.Release();
  y.sortedPosition = nullptr;
  y.diagonalIndex = nullptr;
  y.order = y.nonzeros = y.capacity = y.nextFree = y.pivoting = 0;
  y.frequencyEntryCount = y.frequencyCursor = 0;
  y.modifiedCount = y.correctionCapacity = 0;
  y.deferredCount = y.interchangeCount = y.maxInterchanges = 0;
  y.omega = y.sigma = 0.0;
}

}  // namespace tirmex
