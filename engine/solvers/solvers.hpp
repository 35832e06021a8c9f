#pragma once
// What the rest of the engine calls of the numerical solvers. The sparse linear core has its own
// headers: sparse_pattern.hpp (the ordered pattern, built once per run), sparse_jacobian.hpp (the
// real Jacobian, its factorisation and solves), linear_coefficients.hpp (the constant part),
// pivot_correction.hpp (the correction over modified pivots) and solver_statistics.hpp.

namespace tirmex {

// The real Jacobian store over the ordered pattern, at the start of a run: 1, or 0 after 930 to 935.
int AllocateJacobian();
// Factorisation statistics of dynamic pivoting: non-zeros with fill-ins, factorization and
// substitution operations, full sub-matrix size, permutations (the first is 0 without pivoting).
void JacobianStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations);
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
// Releases of the run's sparse storage: the ordered pattern, the linear coefficients, the Jacobian.
void FreeMatrixStructure();
void FreeLinearCoefficients();
void FreeJacobian();
void FreeSolverArrays();
void FreeBlocIterationStore();
void FreeComplexCoefMatrix();

// The nonlinear solver's work area for N variables: 1, or 0 after its own error.
int inisolv(const int& N);
// The name and bloc of variable i of N for the bloc-iteration debug listing (total: the characters
// of all names with their NULs).
void labs2c(const int& N, const int& i, const int& bloc, const int& total, const char* name);

// The "PWL#" element k evaluated at x: records x as the element's argument and gives the line of
// its assumed segment; false when k names no piecewise-linear element.
bool PwlSegmentLine(int element, double x, double& slope, double& intercept);

}  // namespace tirmex
