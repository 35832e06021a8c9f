#pragma once
// The numeric side of the sparse solvers: the real Jacobian over the ordered pattern
// (sparse_pattern.hpp), its G and C parts, the assembled matrix that the LU factorises in place, and
// the solves. Without dynamic pivoting each bloc is factorised in the fixed pivot order, small
// pivots are enlarged and recorded, and every solve removes their effect by a low-rank correction;
// with dynamic pivoting ("-piv") the whole matrix is factorised with deferred pivots, fill-in
// insertion and a row-interchanging tail. A refactorisation reuses the same structure; nothing here
// changes the pattern record. The complex AC matrix and the transposed solves sit beside this store.
#include <memory>
#include <span>
#include <vector>

#include "engine/sparse/solver_arrays.hpp"

namespace tirmex {

// Positions index luValues, GPart, CPart, columnIndex and link alike and count from 1; vectors by
// variable count from 1 with element 0 the spare, unless a line says otherwise.
// The fixed-order factorisation's walks of a bloc (real_lu.cpp).
struct LUWalks;

struct SparseJacobianRecord {
  int order = 0;                   // n, from the pattern
  int nonzeros = 0;                // nnz of the ordered pattern, fill-ins of the ordering included
  int capacity = 0;                // positions allocated in luValues, columnIndex, link: nnz + 1, + 5n per growth
  int growthTarget = 0;            // the capacity the last growth produced; 0 until the first growth of the run
  int nextFree = 0;                // dynamic pivoting: the next free position for a fill-in
  int pivoting = 0;                // dynamic pivoting on; 0 whenever n < 2
  RunArray<double> luValues;    // 0..capacity-1: the assembled matrix, overwritten by its LU factors
  RunArray<double> GPart;       // 0..nnz: derivatives by the variables, per position
  RunArray<double> CPart;       // 0..nnz: derivatives by their time derivatives, per position
  RunArray<int> rowStart;       // 1..n+1 (n + 2 entries): copy of the pattern's row pointers
  int rowsHold = 0;                // 1 once JacAlloc found the copy sound (rows in order over 1..nnz)
  RunArray<int> rowHead;        // 1..n (n + 2 entries): dynamic pivoting: first position of each row's chain
  RunArray<int> columnIndex;    // 0..capacity-1: the pattern's columns, then those of inserted fill-ins
  RunArray<int> link;           // 0..capacity-1: dynamic pivoting: next position of the row by column, 0 at the end
  RunArray<int> pivotOrder;     // 1..n (n + 2 entries): copy of the pivot order; dynamic pivoting rearranges it
  RunArray<int> rowOrder;       // 1..n: dynamic pivoting: the row used at each step
  const RunArray<int>* sortedPosition = nullptr;  // the pattern's own, 1..nnz
  const RunArray<int>* diagonalIndex = nullptr;   // the pattern's own, 1..n
  int blocCount = 0;               // from the pattern
  std::span<const int> blocOf;     // the pattern's bloc array, 0..n
  BlocLists blocVariables;         // lists 0..blocCount, count first; list 0 holds the bloc count
  RunArray<int> blocStart;      // 1..blocCount+1: bloc b is pivot steps blocStart[b] .. blocStart[b+1]-1
  RunArray<double> stateRowSum; // 1..n: per row, the sum of abs(CPart) of the last assembly
  RunArray<int> stateColumn;    // 1..n: 1 when the column held a non-zero CPart entry in the last assembly
  RunArray<double> keptC;       // 0..nnz-1 (made by JacAlloc): the CPart positions 1..nnz the two state facts were taken from
  RunArray<int> keptColumns;    // 0..nnz-1: the columns of positions 1..nnz then
  int factsKept = 0;               // 1 while keptC and keptColumns describe the state facts
  RunArray<double> workVector;  // 1..n: kernel work (row scales of dynamic pivoting)
  RunArray<double> pivotQuality;  // 1..n: dynamic pivoting: how far each diagonal cancelled
  RunArray<int> workList1, workList2, workList3, workList4, workList5;  // 1..n each: kernel marks and lists
  RunArray<double> modifiedValue;  // 1..n: fixed order: the amount added to each modified pivot, in order
  RunArray<int> modifiedRow;       // 1..n: fixed order: its row
  int modifiedCount = 0;              // modified pivots of the last factorisation
  int correctionCapacity = 0;         // largest modified-pivot count seen (0 after InitializeNumOperations)
  RunArray<double> correctionMatrix;   // 0..c(c+1)-1: W, column-major with leading dimension m
  RunArray<double> correctionFactors;  // 0..c*c-1: F, the same layout
  RunArray<double> unitSolutions;      // 0..c*n-1: column k (from 1) at (k-1)n, variable j at (k-1)n + j-1
  RunArray<double> diagonalShift;      // 1..n, or none: the DC shift added to each row's G-kind diagonal
  RunArray<double> diagonalBeforeShift;  // 1..n: each G-kind diagonal as it was before the shift
  RunArray<int> shiftExempt;           // 1..n: rows that keep their diagonal (non-zero)
  int shiftApplied = 0;               // the shift is in the linear coefficients
  double pivotTolerance = 0;          // set by SetPivotTolerances
  double correctionTolerance = 0;     // set by SetPivotTolerances
  double assemblyFactor = 0;          // the factor of CPart in the last assembly
  double largestRowSum = 0;           // the largest absolute row sum of the last assembly
  double smallestDiagonal = 0;        // and its smallest diagonal that is not 0 (0 when every one is)
  RunArray<int> diagonalPosition;     // 1..n (made by JacAlloc): the position of each row's diagonal
  // The correction of the last factorisation, made by its first solve and reused by the next ones:
  // the unit solutions, the factorised small system and its verdict.
  int correctionReady = 0;            // 1 once made for the bloc range below
  int correctionFirst = 0, correctionLast = 0;  // the pivot steps it was made for
  int correctionRefused = 0;          // 1 when the small system was judged singular or ill-conditioned
  double correctionIndicator = 0;     // its condition indicator
  RunArray<int> correctionRows;    // 1..c: P, the row permutation of the small system
  RunArray<int> correctionColumns; // 1..c: Q, its column permutation
  RunArray<double> correctionY;    // 1..c: y, the small system's solution
  // Whose factors luValues holds: a solver that reuses them must know they are its bloc's factors of
  // the latest assembly, not another bloc's or rows a later assembly overwrote.
  long assemblyCount = 0;             // assemblies made in the run
  int factorsBloc = 0;                // the bloc of the last completed factorisation; 0 when none
  long factorsAssembly = 0;           // the assembly it factorised
  long singularAssembly = -1;         // the assembly dynamic pivoting, taking over, found singular too
  // The walks of the bloc of every variable, made from this record's ordering when that bloc is
  // factorised again: they live and die with the ordering (FreeLUWalks where it changes).
  std::shared_ptr<LUWalks> luWalks;
};
extern SparseJacobianRecord SparseJacobian;

// ---- The store (allocation, assembly, products) ---------------------------------------------
// AllocateJacobian (solvers.hpp): the store over the ordered pattern, at the start of a run.
int JacAlloc();
// Once per run before the numerical phases: bloc lists and starts, a cleared matrix, the chains of
// dynamic pivoting. 1 or 0.
int InitializeNumOperations();
int LinkedListInit();
// The fixed order met a pivot that the correction cannot remove: from now on the run factorises the
// whole system with dynamic pivoting, starting from the matrix of the latest assembly (made again
// from its parts). 1, or 0 when the chains could not be had (reported).
int SwitchToDynamicPivoting();
// Undoes the switch when dynamic pivoting found the matrix singular as well: the fixed pivot order
// and the matrix of the latest assembly are back, for the fixed order to factorise and report.
void ReturnToFixedOrder();
// What solves on the side (the short steps before a series' first step) may change of the way the
// run factorises: the switch to dynamic pivoting, the columns dynamic pivoting deferred with the
// fill-ins they brought, the room both took and the figures the listing reports of them.
struct FactorisationWay {
  int pivoting = 0;
  int capacity = 0, growthTarget = 0;
  long singularAssembly = -1;
  int deferredCount = 0, maxInterchanges = 0;
  // With dynamic pivoting: the order it has come to and the row chains (the fill-ins up to nextFree).
  int nextFree = 0;
  std::vector<int> pivotOrder, rowHead, link;
};
FactorisationWay CurrentFactorisationWay();
// Back to the way kept before such solves: a switch to dynamic pivoting that they made is undone
// (ReturnToFixedOrder), and so are the deferrals of a run that pivoted dynamically before them, each
// with its room and its figures; the matrix holds no factors to reuse.
void RestoreFactorisationWay(const FactorisationWay& way);
// Grows luValues, columnIndex (and link) by 5n positions: the new capacity, or -1 after 935 or 936.
int IncreaseJacSize();
// Adds v at (row, column) of GPart (part 1) or CPart (any other part); nothing outside the pattern.
void AddJacobianEntry(double v, int row, int column, int part);
// Adds v (subtracted for a negative position) at position abs(position); nothing for position 0.
void AddJacobianEntryAt(bool toC, int position, double v);
// Positions 1..nnz of CPart (toC) or GPart as one stretch, position p at element p - 1; empty when
// the part does not hold them all.
std::span<double> JacobianPartStretch(bool toC);
void GetJacobianParts(const RunArray<double>*& GPart, const RunArray<double>*& CPart);
const RunArray<double>& GetLUValues();
void SetPivotTolerances(const double& pivotTolerance, const double& correctionTolerance);
// Copies the linear store into GPart and CPart; while a DC shift vector exists, shifts the diagonals
// of the rows without a mark once, and keeps them shifted until RemoveDiagonalShift.
void LoadLinearCoefficients();
// The DC shift vector; rows whose element of rowMarks is non-zero (the rows an impedance branch of
// the network reaches: the branch graph's node marks) are not shifted.
int AllocDiagonalShift(std::span<const unsigned char> rowMarks);
void RemoveDiagonalShift();
// luValues := factor CPart + GPart; largest absolute row sum; the C-part facts per row and column.
// The solution vector, step and iteration go to the Jacobian dump.
void AssembleJacobian(const double& factor, double& largestRowSum, std::span<const double> solution, int step,
                      int iteration);
int IsStateColumn(const int& column);
// Row i's entries whose column is in bloc b, in stored order: columns and values from element 0 on.
int GetBlocRowEntries(int b, int row, std::span<int> columns, std::span<double> values);
// Whether every variable lies in bloc b (a system of one bloc): then a row's entries of the bloc are
// the row as it stands, which JacobianRowEntries gives without a copy.
bool BlocHoldsEveryVariable(int b);
// Row i's columns and values in stored order, as stretches of the store; empty when the row has no
// entry or does not lie whole in the store.
struct JacobianRowView {
  std::span<const int> columns;
  std::span<const double> values;
};
JacobianRowView JacobianRowEntries(int row);
// Every row at once for a pass over the whole matrix: the row starts of rows 1..n+1 and the
// columns and values of positions 1..nnz, checked once. Row(r) is JacobianRowEntries(r) for r in
// 1..n; the view is empty when the rows do not lie whole in the store.
struct JacobianRowsView {
  std::span<const int> rowStart;  // element r: the first position of row r (element 0 unused)
  std::span<const int> columns;   // position p at element p - 1
  std::span<const double> values;
  bool Whole() const { return !rowStart.empty(); }
  JacobianRowView Row(int r) const {
    if (r < 1 || static_cast<std::size_t>(r) + 1 >= rowStart.size()) return {};
    const std::size_t from = static_cast<std::size_t>(rowStart[static_cast<std::size_t>(r)] - 1);
    const std::size_t count = static_cast<std::size_t>(rowStart[static_cast<std::size_t>(r) + 1] - 1) - from;
    return {columns.subspan(from, count), values.subspan(from, count)};
  }
};
JacobianRowsView JacobianRows();
// What a solve resolves of each variable at the solution x (variable j at element j - 1): the
// rounding of a row's residual is a few units of the last place of its terms, the entries of the
// last assembly (factor CPart + GPart) by the values they multiply, and it falls on the variable
// whose equation the row is. rounding[j - 1] := the sum of the terms of row j over the magnitude of
// its diagonal, 0 where the diagonal is 0. With groups (group[j] of variable j, 0 for none, counted
// from 1 up to groupRounding's size - 1): a group's common level takes the rounding of all its rows,
// which add as independent errors (the root of the sum of the squares of their terms), over their
// coefficients on the group's own variables taken together (capacitances between its variables
// cancel there, leaving what ties the group to the rest); groupRounding[g] := that quotient, 0 where
// the coefficients cancel to nothing. Such a group (only inductors lead out of it) is tied through
// the variables its rows hold outside it; with rounding given, each of them takes at least the
// group's rounding over that tie, as far as it moves with the level, where two or more share it (one
// alone is what KCL over the cut fixes). With rounding empty only the groups' rows are read. False,
// and nothing written, when the rows do not lie whole in the store or the vectors are short.
bool RowRounding(std::span<const double> x, std::span<double> rounding, std::span<const int> group = {},
                 std::span<double> groupRounding = {});
// What no row's terms exceed, over its own diagonal, per unit of the largest value they multiply: the
// largest absolute row sum of the last assembly over its smallest diagonal that is not 0 (0 when every
// diagonal is). A rounding of the rows below what a weight takes is known without the pass over them.
double RowTermsBound();
// y := A_bb v (or A_bb^T v when transposed), y[0..n-1] cleared first; m := the largest y over the
// bloc's rows, from 0. Vectors by variable from element 0.
void BlocMatVec(int b, int transposed, std::span<const double> v, std::span<double> y, double& m);
void CPartMatVec(std::span<const double> v, std::span<double> y);
double MaxBlocCRowSum(int b);
// FreeJacobian (solvers.hpp) releases the store at the end of the run.

// ---- Factorisation and solve -------------------------------------------------------------------
// Factorises bloc b in the fixed order (modified pivots counted into modifiedPivots), or the whole
// matrix with dynamic pivoting. 1, or 0 (a stop request, or an error already reported).
int LUFactorization(int& modifiedPivots, const int& bloc);
// Solves over bloc b (the whole system with dynamic pivoting) and removes the modified pivots'
// effect. b and x hold variable j at element j - 1; only the bloc's variables of x are written.
// 1, or 0 after 601 or 937.
int substi(std::span<const double> b, std::span<double> x, const int& bloc);
int GetModifiedPivotCount();
// True when luValues holds the completed factors of bloc b made from the latest assembly.
bool FactorsOfLatestAssembly(int bloc);

// The sign of det(factor C + G) from the fixed-order factors of the bloc of every variable that the
// store holds (their enlarged pivots taken back through the small system of the correction): +1 or
// -1, 0 where those factors do not tell it (dynamic pivoting, a bloc of part of the variables, a DC
// shift, a refused correction, a zero pivot). A few operations per variable.
int FactorsDeterminantSign();
// The same, 0 also where a pivot, or one of the small system, does not stand well above the terms
// that made it (what rounding left of a near-singular matrix); factor is the one the factors were
// assembled with. A pass over the matrix.
int CheckedDeterminantSign(double factor);
// Assembles factor CPart + GPart, factorises it in the fixed order and gives its checked sign (0 as
// above, and where only dynamic pivoting would factorise it, which is then taken back); the
// assembly's facts and count stay, and the factors are no solve's. False after a failed
// factorisation (reported).
bool DeterminantSignAt(double factor, int& sign);
// The factors of the latest assembly made again from its parts, after DeterminantSignAt. False
// after a failed factorisation (reported).
bool FactoriseLatestAssemblyAgain();

// The kernels. Vectors by variable hold variable j at element j - 1.
// Fixed-order factorisation of pivot steps first..last, counting the modified pivots; false on a stop
// request.
bool LUFACN(double pivotTolerance, int n, int first, int last, int& modifiedPivots);
// Fixed-order solve over pivot steps first..last, with the two mark lists left all clear.
bool SUBROW(std::span<const double> b, std::span<double> x, int first, int last);
// Drops the store's walks (luWalks) where its ordering changes: a switch to dynamic pivoting.
void FreeLUWalks();
// Dynamic pivoting. The answer of one factorisation call:
enum class DynamicStep { kFinished, kShortOfRoom, kStopped };
// From step restart to n; kShortOfRoom sets restart to the step to take again once the store has
// grown; errorCode 1 (626), 2 (627) or 3 (a growth inside a fill-in insertion failed, reported).
// Without report, 626 and 627 are left to the caller: only their codes are given.
DynamicStep LUFACT(double pivotTolerance, int n, int& restart, int& deferredCount, int& maxInterchanges,
                   int& errorCode, bool report = true);
bool SUBLNK(std::span<const double> b, std::span<double> x);
bool HasLinkSpace();
// Links column j into row i's chain: 1 when inserted, 0 when present, -1 when the store could not grow.
int InsertFillEntry(const int& row, const int& column);

}  // namespace tirmex
