#pragma once
// The symbolic side of the sparse solvers: the structure of the equation system's Jacobian, built
// once per run during the equation set-up and shared by the real Jacobian, the linear-coefficient
// store and the complex AC matrix. The set-up declares the order and the bloc of every variable
// (numbsys), ties branch-current variables to their nodes, marks the non-zero positions, and asks
// for the minimum-fill ordering (chkmat) and its operation statistics (statist). The ordering works
// bloc by bloc on the symmetric pattern; its results are the pivot order and a compressed-row
// pattern holding every fill-in, with the maps that let a factorisation walk each row in pivot
// order. The numeric work (sparse_jacobian.hpp) never changes any of it.
#include <cstdint>
#include <span>

#include "engine/sparse/solver_arrays.hpp"

namespace tirmex {

// Pattern positions and variables count from 1; element 0 of each array is the spare.
struct SparseMatrixStructureRecord {
  int order = 0;                   // n, the number of variables (rows and columns)
  int blocCount = 0;               // number of blocs (from blocOf[0]; empty trailing blocs dropped)
  std::span<const int> blocOf;     // the caller's bloc array, 0..n: [0] the bloc count, [i] the bloc of i
  BlocLists blocVariables;         // lists 1..blocCount: count, then the bloc's variables in index order
  // The marked positions while the pattern is built: each pair i < j once or more, packed i * 2^32 + j
  // (the diagonal is always part of the pattern and is not listed); 0..occupancyCount-1 in use.
  RunArray<std::uint64_t> occupancy;
  long occupancyCount = 0;
  RunArray<int> tiedVariable;   // 1..n: 0, or the branch variable tied to node i
  RunArray<unsigned char> freeFlag;  // 1..n: 1 while variable i may be chosen as the next pivot
  int filledNonzeros = 0;          // nnz: positions of the full n x n pattern after ordering, fill-ins included
  RunArray<int> pivotOrder;     // 1..n (n + 2 entries): the variable eliminated at step k, bloc after bloc
  RunArray<int> pivotRank;      // 1..n: the step k at which variable i is eliminated (0: in no bloc)
  RunArray<int> rowStart;       // 1..n+1: row i is positions rowStart[i] .. rowStart[i+1]-1; [n+1] = nnz + 1
  RunArray<int> columnIndex;    // 1..nnz: the columns of each row, increasing
  RunArray<int> sortedPosition; // 1..nnz: within row i's stretch, its positions by pivot rank of their column
  RunArray<int> diagonalIndex;  // 1..n: the index k of row i's stretch with columnIndex[sortedPosition[k]] = i
};
extern SparseMatrixStructureRecord SparseMatrixStructure;

// Records the order n and the caller's bloc array (kept by reference: it belongs to the engine's
// fixed data and must outlive the run); builds the bloc lists; every variable is free and untied.
// 1, or 0 after message 870.
int numbsys(const int& n, std::span<const int> blocOf);
// {node a, node b, variable v}: the branch-current variable of a voltage source waits until one of
// its nodes has been chosen as a pivot. A node tied twice keeps the later variable.
void TieVariableToNodes(std::span<const int, 3> record);
// Marks position (i, j), which is also (j, i); a zero or out-of-range index marks nothing.
void MarkPatternEntry(const int& i, const int& j);
// Counts the structural non-zeros, then orders: 1, or 0 when the ordering failed (it reported).
int chkmat();
// The minimum-fill ordering and the compressed pattern: 1, or 0 after messages 880 to 883 or a
// stop request (which has set the run status and has no message of its own).
int TinneyWalker();
// Operation statistics of the ordered pattern: structural non-zeros, non-zeros with fill-ins, the sum
// over pivots of the pivot row's remaining entries and the sum of their squares (the sums saturate
// at the largest integer). Message 885 when its work array cannot be had; nothing is written then.
void statist(int& structuralNonzeros, int& filledNonzeros, int& pivotRowSum, int& pivotRowSquares);
// Releases the marks of the pattern under construction (the set-up calls it after the ordering).
void FreeOccupancyBitmap();
// FreeMatrixStructure (solvers.hpp) releases the rest at the end of the run.

// Getters, valid from the end of the ordering until the structure is released.
std::span<const int> GetBlocVariableList(int b);  // list b: count first
std::span<const int> GetBlocNumbers();            // the bloc array, [0] the bloc count
void GetMatrixDimensions(int& one, int& order, int& nonzeros);
void GetMatrixPattern(const RunArray<int>*& rowStart, const RunArray<int>*& columnIndex,
                      const RunArray<int>*& pivotOrder);
void GetMatrixPatternFull(const RunArray<int>*& rowStart, const RunArray<int>*& columnIndex,
                          const RunArray<int>*& pivotOrder, const RunArray<int>*& sortedPosition,
                          const RunArray<int>*& diagonalIndex);
// The position of (i, j) in the compressed rows; 0 when absent or when i or j is outside 1..n.
int FindPatternPosition(int i, int j);
int GetFilledNonzeroCount();
// Copies the columns of a row, in stored order, into columns[0 ..]; returns their number (at most
// the room given).
int CopyRowColumns(const int& row, std::span<int> columns);

}  // namespace tirmex
