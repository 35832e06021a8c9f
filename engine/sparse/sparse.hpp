#pragma once
// The run's sparse storage as the rest of the engine sees it whole: its allocation, its statistics,
// the Jacobian dump and the releases. The parts have their own headers: sparse_pattern.hpp (the
// ordered pattern, built once per run), sparse_jacobian.hpp (the real Jacobian, its factorisation
// and solves), linear_coefficients.hpp (the constant part), complex_matrix.hpp (the AC matrix),
// pivot_correction.hpp (the correction over modified pivots) and solver_statistics.hpp.

namespace tirmex {

// The real Jacobian store over the ordered pattern, at the start of a run: 1, or 0 after 930 to 935.
int AllocateJacobian();
// The complex LU's: an operation estimate, the sum of squares and the sum of the pivot rows' remaining
// entries (all 0 without dynamic pivoting), the deferred columns and the most interchanges of the run.
void ComplexLUStatistics(int& operations, int& squares, int& sum, int& deferred, int& interchanges);
// The Jacobian dump of the "-j" option: JacobiDump sets up the ring for n variables and writes the
// head of "tirmex.jac" at the start of the numerical phase (1, or 0 after 990 or the file's own
// message); every assembly keeps a copy; WriteJacobianDump writes the kept copies, oldest first, to
// the file and the console at its end. VARJAC writes one copy.
int JacobiDump(int n);
void WriteJacobianDump();
void VARJAC(const int& nnz, const int& n, const int& step, const int& iteration, const double* values,
            const double* vector);
void FreeJacobianDump();
// Releases of the run's sparse storage: the ordered pattern, the linear coefficients, the Jacobian,
// the complex AC matrix.
void FreeMatrixStructure();
void FreeLinearCoefficients();
void FreeJacobian();
void FreeComplexCoefMatrix();

}  // namespace tirmex
