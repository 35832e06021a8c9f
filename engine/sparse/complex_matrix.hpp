#pragma once
// The complex AC matrix Y(s) = G + sC over the ordered pattern (sparse_pattern.hpp): the two
// coefficient arrays loaded from the real Jacobian and completed by the components' AC stamps, the
// matrix assembled for one complex frequency, and its LU in place. Without dynamic pivoting the
// whole system is factorised in the fixed pivot order, small pivots are enlarged and recorded, and
// every solve removes their effect by the low-rank correction; with dynamic pivoting bad pivots are
// deferred with fill-ins linked into sorted row chains and the deferred tail is factorised with row
// interchanges. The small-signal analyses solve with it, plain or transposed, and the pole-zero
// search asks for its determinant. Allocated once per run, released with the run's storage.
#include <span>

#include "engine/sparse/solver_arrays.hpp"

namespace tirmex {

// Positions index realPart, imagPart, columnIndex and link alike and count from 1; vectors by
// variable count from 1 with element 0 the spare.
struct FrequencyEntry {
  double value = 0;  // the C coefficient
  int row = 0;
  int column = 0;
};

// The fixed order's solves walk each row as two stretches, its L positions and then its U positions
// (each in the row's own order, the pivot left out), so that neither solve tests a mark per entry.
struct SolveEntry {
  int position = 0;  // of a(i, j)
  int column = 0;    // j
  int mirror = 0;    // the position of a(j, i), which the transposed solve reads
};
struct SolveRow {
  int row = 0;         // the row of this pivot step
  int lowerFirst = 0;  // its L entries: lowerFirst .. upperFirst - 1 of solveEntries
  int upperFirst = 0;  // its U entries: upperFirst .. end - 1
  int end = 0;
};
// A pivot as the quotients by it read it: a / b = a conj(b) / |b|^2, with b and |b|^2 worked out
// once per factorisation instead of at every quotient. Where |b|^2 leaves the range of normal
// numbers, b is kept scaled by 2^-scale and each quotient is scaled back; the scale is 0 otherwise.
struct PivotDivisor {
  double re = 0, im = 0;  // b, scaled
  double square = 0;      // re^2 + im^2 of the scaled b
  int scale = 0;
};

struct ComplexCoefMatrixRecord {
  int order = 0;                 // n, from the pattern
  int nonzeros = 0;              // nnz of the ordered pattern, fill-ins of the ordering included
  int capacity = 0;              // positions in realPart, imagPart, columnIndex, link: nnz + 1, + 5n per growth
  int nextFree = 0;              // dynamic pivoting: the next free position for a fill-in
  int pivoting = 0;              // dynamic pivoting on; 0 whenever n < 2
  RunArray<double> realPart, imagPart;          // 0..capacity-1: Y(s), then its LU factors
  RunArray<double> gCoefficients, cCoefficients;  // 0..nnz: per position, d/dx and d/dx'
  RunArray<FrequencyEntry> frequencyEntries;    // 0..nnz: the frequency-dependent entries, from 0
  int frequencyEntryCount = 0;
  int frequencyCursor = 0;
  RunArray<int> transposePosition;  // 0..nnz: fixed order: the position of (j, i) for that of (i, j)
  RunArray<int> rowStart;           // 1..n+1: copy of the pattern's row pointers
  RunArray<int> rowHead;            // 1..n: dynamic pivoting: the first position of each row's chain
  RunArray<int> columnIndex;        // 0..capacity-1: the pattern's columns, then those of fill-ins
  RunArray<int> link;               // 0..capacity-1: dynamic pivoting: next position of the row, 0 at the end
  RunArray<int> pivotOrder;         // 1..n: copy of the pivot order; dynamic pivoting rearranges it
  RunArray<int> rowOrder;           // 1..n: dynamic pivoting: the row used at each step
  RunArray<int> pivotPosition;      // 1..n: dynamic pivoting: per row, the position of its pivot
  const RunArray<int>* sortedPosition = nullptr;  // the pattern's own, 1..nnz
  const RunArray<int>* diagonalIndex = nullptr;   // the pattern's own, 1..n
  RunArray<int> sortedColumn;       // 1..nnz: fixed order: the column at each sorted position
  RunArray<SolveRow> solveRows;     // 1..n by pivot step: fixed order: the stretches of each row
  RunArray<SolveEntry> solveEntries;  // the rows' off-diagonal positions, step after step
  // 1..n: fixed order: each row's pivot as its divisor, set by every factorisation and read by the
  // multipliers of the later rows and by both solves.
  RunArray<PivotDivisor> pivotDivisors;
  RunArray<double> workReal, workImag;  // 1..n: the dense row, or row scales and pivot qualities
  RunArray<int> workList1, workList2, workList3, workList4, workList5;  // 1..n: marks and lists
  RunArray<double> modifiedValue;   // 1..n: fixed order: the amount added to each modified pivot
  RunArray<int> modifiedVariable;   // 1..n: its row
  int modifiedCount = 0;
  int correctionCapacity = 0;       // modified pivots the correction arrays are sized for
  RunArray<double> WRe, WIm;        // c x (c + 1) each
  RunArray<double> FRe, FIm;        // c x c each
  RunArray<double> ZRe, ZIm;        // c columns of n values each
  RunArray<int> correctionRows, correctionColumns;  // c each: the small system's permutations
  int deferredCount = 0, interchangeCount = 0, maxInterchanges = 0;
  double omega = 0, sigma = 0;
  double pivotTolerance = 0, correctionTolerance = 0;
};
extern ComplexCoefMatrixRecord ComplexCoefMatrix;

// ---- The store ----------------------------------------------------------------------------------
// Once per run: 1, or 0 after 957, 959 or 960. A second call in the run changes nothing.
int AllocateComplexCoefMatrix();
// Grows the position arrays by 5n: the new capacity, or -1 (capacity unchanged).
int IncreaseComplexMatrixSize();
int ComplexLinkedListInit();
// Adds v at (row, column) of the G (part 1) or C (any other part) coefficients; nothing outside
// the pattern or for a row or column 0.
void AddComplexCoefficient(double v, int row, int column, int part);
// Adds v (subtracted for a negative position) at position abs(position); nothing for position 0.
void AddComplexCoefficientAt(bool toC, int position, double v);
// The real Jacobian's G and C parts become the coefficients.
void LoadComplexCoefficients();
// Y(s) for s = sigma + j omega, from the coefficients alone; the transport delays are added on top
// (their values live with the analyses: see StampACDelays).
void SetComplexFrequency(const double& omega, const double& sigma);
// The real and imaginary values of Y at the pattern's positions, position p at element p (the
// fill-in positions of dynamic pivoting start from zero at every factorisation).
void ComplexValueStretches(std::span<double>& re, std::span<double>& im);
void GetComplexFrequency(double& omega, double& sigma);
void AddComplexEntry(const double& re, const double& im, const int& row, const int& column);
// The next frequency-dependent entry of the last assembly: 1; 0 at the end (and rewound).
int NextFrequencyEntry(double& value, int& row, int& column);
void SetComplexTolerances(double pivotTolerance, double correctionTolerance);
// FreeComplexCoefMatrix and ComplexLUStatistics: solvers.hpp.

// ---- Factorisation and solve -------------------------------------------------------------------
// Factorises Y(s) in place; modifiedPivots receives the fixed order's modified-pivot count (0 with
// dynamic pivoting). 1, or 0 after a stop request or 626, 627, 959.
int cmplxlu(int& modifiedPivots);
// Solves Y x = b, or Y^T x = b (not conjugated) when transposed is non-zero; variable j at element
// j - 1 of each vector. 1, or 0 after 601, 651 or 957.
int cmplxsub(std::span<const double> bRe, std::span<const double> bIm, std::span<double> xRe,
             std::span<double> xIm, const int& transposed);
// det Y = (detRe + j detIm) x 10^exponent from the last factors; the caller sets exponent to 0.
// 1, or 0 after 627 when a pivot is zero (no determinant: detRe = detIm = 0).
int ComplexDeterminant(double& detRe, double& detIm, int& exponent);
// The product of the operands, each first normalised to a size between 0.1 and 10; their decimal
// exponents are added to exponent. The product may be written over a.
void CPXMUL(const double& aRe, const double& aIm, const double& bRe, const double& bIm, double& pRe, double& pIm,
            int& exponent);

// The kernels.
bool CLUFAC(double pivotTolerance, int& modifiedPivots);
enum class ComplexStep { kFinished, kShortOfRoom };
// From step restart to n; kShortOfRoom sets restart to the step to take again once the matrix has
// grown; errorCode 1 (626), 2 (627) or 3 (a growth inside a fill-in insertion failed).
ComplexStep CLUPIV(double pivotTolerance, int& restart, int& errorCode);
bool CSLUSB(std::span<const double> bRe, std::span<const double> bIm, std::span<double> xRe, std::span<double> xIm,
            int transposed);
bool CSUBLK(std::span<const double> bRe, std::span<const double> bIm, std::span<double> xRe, std::span<double> xIm,
            int transposed);
bool ComplexHasLinkSpace();
// Links column j into row i's chain: 1 when inserted, 0 when present, -1 when the matrix could not grow.
int ComplexInsertFillEntry(const int& row, const int& column);

}  // namespace tirmex
