// The sparsity pattern under construction (bloc lists, ties, marks), its operation statistics and the
// getters through which the Jacobian store, the linear store and the complex matrix read the ordered
// pattern. The ordering itself is in fill_ordering.cpp.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/sparse/sparse.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

// Builds the symmetric non-zero pattern of the equation system in one global record and serves the
// ordered result to its readers. numbsys must come first, since it sets the order against which
// the index checks compare and allocates the arrays that ties and marks write. Positions then
// collect as packed pairs until chkmat removes the repeats, counts them and calls TinneyWalker.
// statist replays the resulting pivot order, and the getters return copies, spans or pointers into
// the same record, so FreeMatrixStructure empties what they hand out.
SparseMatrixStructureRecord SparseMatrixStructure;
SolverStatisticsRecord SolverStatistics;

namespace {

constexpr int kOutOfMemory = 870;
constexpr int kStatisticsOutOfMemory = 885;
// numbsys' error by local index.
enum NumbsysError { kNoRoomForStructure = 1 };  // 870: the bloc lists or the marks
// MarkPatternEntry's error by local index.
enum MarkPatternEntryError { kMarksCannotGrow = 2 };  // 870
// statist's error by local index.
enum StatistError { kNoRoomForMarks = 1 };  // 885
constexpr long kFirstMarkRoom = 1024;

SparseMatrixStructureRecord& S() { return SparseMatrixStructure; }

// Caps only the upper side, which is enough for the counts and sums of squares passed here, none
// of them negative.
int Saturated(long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

bool ValidVariable(long i) { return i >= 1 && i <= S().order; }

}  // namespace

// A counting sort in three passes: find the highest bloc in use, count the members, then place
// them. With n = 4 and blocOf = {3, 2, 1, 2, 0}, bloc 3 is empty and dropped and variable 4
// belongs to no list, so words becomes {2, 1, 2, 2, 1, 3} with start(1) = 1 and start(2) = 3. A
// false return can leave the lists partly allocated.
bool BuildBlocLists(BlocLists& lists, std::span<const int> blocOf, int n) {
  lists.Release();
  const int declared = BlocOfVariable(blocOf, 0);
  int used = 0;
  for (int i = 1; i <= n; ++i) {
    const int b = BlocOfVariable(blocOf, i);
    // Only empty blocs at the end are dropped; an empty one in between keeps its number and gets a
    // list with count 0.
    if (b >= 1 && b <= declared && b > used) used = b;
  }
  if (!lists.start.Allocate(static_cast<long>(used) + 1)) return false;
  RunArray<int> counts;
  if (!counts.Allocate(static_cast<long>(used) + 1)) return false;
  long inBlocs = 0;
  for (int i = 1; i <= n; ++i) {
    const int b = BlocOfVariable(blocOf, i);
    if (b >= 1 && b <= used) {
      ++counts(b);
      ++inBlocs;
    }
  }
  // One word for the number of blocs, one count word per bloc, and one word for each variable that
  // has a valid bloc.
  if (!lists.words.Allocate(1 + used + inBlocs)) return false;
  long next = 1;
  lists.start(0) = 0;
  lists.words(0) = used;
  for (int b = 1; b <= used; ++b) {
    lists.start(b) = static_cast<int>(next);
    lists.words(next) = counts(b);
    next += counts(b) + 1;
    counts(b) = lists.start(b);  // now the last word written of list b
  }
  for (int i = 1; i <= n; ++i) {
    const int b = BlocOfVariable(blocOf, i);
    // The increment comes first because counts(b) starts at the list's count word; going through i
    // upwards leaves each list in index order.
    if (b >= 1 && b <= used) lists.words(++counts(b)) = i;
  }
  lists.blocCount = used;
  return true;
}

int numbsys(const int& n, std::span<const int> blocOf) {
  TraceEnter("numbsys");
  FreeMatrixStructure();
  SparseMatrixStructureRecord& s = S();
  // A negative n becomes an order of 0, for which ValidVariable refuses every index.
  s.order = n > 0 ? n : 0;
  s.blocOf = blocOf;
  if (!BuildBlocLists(s.blocVariables, blocOf, s.order))
    return TraceErrorExit("numbsys", kNoRoomForStructure, kOutOfMemory);
  s.blocCount = s.blocVariables.blocCount;
  const long room = std::max<long>(kFirstMarkRoom, 4L * s.order);
  if (!s.occupancy.Allocate(room) || !s.tiedVariable.Allocate(static_cast<long>(s.order) + 1) ||
      !s.freeFlag.Allocate(static_cast<long>(s.order) + 1))
    return TraceErrorExit("numbsys", kNoRoomForStructure, kOutOfMemory);
  s.occupancyCount = 0;
  for (int i = 1; i <= s.order; ++i) s.freeFlag(i) = 1;
  TraceEnter("numbsys");
  return 1;
}

// Node 0 and other indices outside the order are skipped one by one, so {3, 0, 7} ties variable 7
// to node 3 alone and still takes 7 out of the free pivots.
void TieVariableToNodes(std::span<const int, 3> record) {
  SparseMatrixStructureRecord& s = S();
  const int a = record[0], b = record[1], v = record[2];
  if (ValidVariable(a)) s.tiedVariable(a) = v;
  if (ValidVariable(b)) s.tiedVariable(b) = v;
  if (ValidVariable(v)) s.freeFlag(v) = 0;
}

// Diagonal positions are dropped here because chkmat adds them through the order. When the marks
// cannot grow the position is not recorded, and as nothing is returned, the error report is the
// only sign of it.
void MarkPatternEntry(const int& i, const int& j) {
  SparseMatrixStructureRecord& s = S();
  if (!ValidVariable(i) || !ValidVariable(j) || i == j) return;
  if (s.occupancyCount >= s.occupancy.Size()) {
    // The marks grow with the description, not with n squared.
    if (!s.occupancy.Resize(std::max<long>(kFirstMarkRoom, 2 * s.occupancy.Size()))) {
      if (ERROK()) {
        TraceEnter("MarkPatternEntry");
        TraceErrorExit("MarkPatternEntry", kMarksCannotGrow, kOutOfMemory);
      }
      return;
    }
  }
  // The smaller index goes in the high half, so (5, 3) and (3, 5) both give 3 * 2^32 + 5 and the
  // repeats become equal words. Sorting the words orders the pairs by the smaller index, then by
  // the larger.
  const std::uint64_t low = static_cast<std::uint64_t>(std::min(i, j));
  const std::uint64_t high = static_cast<std::uint64_t>(std::max(i, j));
  s.occupancy(s.occupancyCount++) = (low << 32) | high;
}

int chkmat() {
  TraceEnter("chkmat");
  SparseMatrixStructureRecord& s = S();
  // Each position counts once however often it was marked.
  std::uint64_t* marks = s.occupancy.Data();
  if (marks != nullptr) {
    // std::unique removes only neighbouring repeats, so the sort has to come first.
    std::sort(marks, marks + s.occupancyCount);
    s.occupancyCount = std::unique(marks, marks + s.occupancyCount) - marks;
  }
  // Each distinct pair stands for two positions and the diagonal adds one per variable: order 4
  // with 3 pairs gives 4 + 6 = 10.
  SolverStatistics.structuralNonzeros = Saturated(static_cast<long long>(s.order) + 2LL * s.occupancyCount);
  if (TinneyWalker() == 0) return TraceErrorExit("chkmat", 0, 0);
  TraceEnter("chkmat");
  return 1;
}

// Walks the pivots in elimination order and counts in each pivot row the columns not yet
// eliminated. A full 3 x 3 pattern gives rows of 2, 1 and 0 entries, hence a sum of 3 and squares
// of 5. The structural count is the one chkmat stored, so chkmat must have run before.
void statist(int& structuralNonzeros, int& filledNonzeros, int& pivotRowSum, int& pivotRowSquares) {
  TraceEnter("statist");
  const SparseMatrixStructureRecord& s = S();
  RunArray<unsigned char> mark;
  if (!mark.Allocate(static_cast<long>(s.order) + 1)) {
    TraceErrorExit("statist", kNoRoomForMarks, kStatisticsOutOfMemory);
    return;
  }
  mark.Fill(1);
  long long sum = 0, squares = 0;
  const int steps = s.rowStart.Exists() ? s.order : 0;  // nothing is ordered after a failed ordering
  for (int k = 1; k <= steps; ++k) {
    const int p = s.pivotOrder(k);
    if (!ValidVariable(p)) continue;
    // Cleared before the row is counted, so that the pivot's own diagonal entry is left out.
    mark(p) = 0;
    long long r = 0;
    for (int q = s.rowStart(p); q < s.rowStart(p + 1); ++q)
      if (mark(s.columnIndex(q)) == 1) ++r;
    sum += r;
    squares += r * r;
  }
  SolverStatistics.pivotRowSum = sum;
  SolverStatistics.pivotRowSquares = squares;
  structuralNonzeros = SolverStatistics.structuralNonzeros;
  filledNonzeros = s.filledNonzeros;
  pivotRowSum = Saturated(sum);
  pivotRowSquares = Saturated(squares);
  TraceEnter("statist");
}

// The count goes back to 0 with the array, so a later mark finds no room and allocates again
// instead of writing through a stale index.
void FreeOccupancyBitmap() {
  S().occupancy.Release();
  S().occupancyCount = 0;
}

void FreeMatrixStructure() {
  SparseMatrixStructure = SparseMatrixStructureRecord{};
  SolverStatistics.structuralNonzeros = 0;
  SolverStatistics.pivotRowSum = 0;
  SolverStatistics.pivotRowSquares = 0;
}

std::span<const int> GetBlocVariableList(int b) { return S().blocVariables.List(b); }

std::span<const int> GetBlocNumbers() { return S().blocOf; }

void GetMatrixDimensions(int& one, int& order, int& nonzeros) {
  one = 1;
  order = S().order;
  nonzeros = S().filledNonzeros;
}

// The pointers lead to members of the global record, which is reassigned in place: they keep their
// address when the structure is freed, but the arrays behind them are then empty.
void GetMatrixPattern(const RunArray<int>*& rowStart, const RunArray<int>*& columnIndex,
                      const RunArray<int>*& pivotOrder) {
  rowStart = &S().rowStart;
  columnIndex = &S().columnIndex;
  pivotOrder = &S().pivotOrder;
}

void GetMatrixPatternFull(const RunArray<int>*& rowStart, const RunArray<int>*& columnIndex,
                          const RunArray<int>*& pivotOrder, const RunArray<int>*& sortedPosition,
                          const RunArray<int>*& diagonalIndex) {
  GetMatrixPattern(rowStart, columnIndex, pivotOrder);
  sortedPosition = &S().sortedPosition;
  diagonalIndex = &S().diagonalIndex;
}

// Positions count from 1, which leaves 0 free to mean absent. If row i holds columns 1, 2, 5 at
// positions 4 to 6, a search for 5 tries position 5, moves low to 6 and returns 6.
int FindPatternPosition(int i, int j) {
  const SparseMatrixStructureRecord& s = S();
  if (!ValidVariable(i) || !ValidVariable(j) || !s.rowStart.Exists()) return 0;
  // The columns of a row are increasing and distinct, so a binary search finds the one position.
  int low = s.rowStart(i), high = s.rowStart(i + 1) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = s.columnIndex(mid);
    if (c == j) return mid;
    if (c < j)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return 0;
}

int GetFilledNonzeroCount() { return S().filledNonzeros; }

// A row longer than the room is cut without notice, so a result equal to columns.size() may not be
// the whole row.
int CopyRowColumns(const int& row, std::span<int> columns) {
  const SparseMatrixStructureRecord& s = S();
  if (!ValidVariable(row) || !s.rowStart.Exists()) return 0;
  int count = 0;
  for (int q = s.rowStart(row); q < s.rowStart(row + 1) && static_cast<std::size_t>(count) < columns.size(); ++q)
    columns[static_cast<std::size_t>(count++)] = s.columnIndex(q);
  return count;
}

}  // namespace tirmex
