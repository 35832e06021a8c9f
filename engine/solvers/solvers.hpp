#pragma once
// What the rest of the engine calls of the numerical solvers.

namespace tirmex {

int AllocateJacobian();
// Factorisation statistics of dynamic pivoting: non-zeros with fill-ins, factorization and
// substitution operations, full sub-matrix size, permutations (the first is 0 without pivoting).
void JacobianStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations);
void ComplexLUStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations);
// The error measure that the perturbation method of the LU kernels reached.
double LUErrorMeasure();
void FreeJacobianDump();
void FreeMatrixStructure();
void FreeLinearCoefficients();
void FreeJacobian();
void FreeSolverArrays();
void FreeBlocIterationStore();
void FreeComplexCoefMatrix();

// The "PWL#" element k evaluated at x: records x as the element's argument and gives the line of
// its assumed segment; false when k names no piecewise-linear element.
bool PiecewiseLinearSegment(int element, double x, double& slope, double& intercept);

}  // namespace tirmex
