#include "engine/solvers/solvers.hpp"

namespace tirmex {

int AllocateJacobian() { return 1; }
void JacobianStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations) {
  nonzeros = factorOps = substOps = subMatrix = permutations = 0;
}
void ComplexLUStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations) {
  nonzeros = factorOps = substOps = subMatrix = permutations = 0;
}
double LUErrorMeasure() { return 0.0; }
void FreeJacobianDump() {}
void FreeMatrixStructure() {}
void FreeLinearCoefficients() {}
void FreeJacobian() {}
void FreeSolverArrays() {}
void FreeBlocIterationStore() {}
void FreeComplexCoefMatrix() {}
bool PiecewiseLinearSegment(int, double, double& slope, double& intercept) {
  slope = intercept = 0.0;
  return false;
}

}  // namespace tirmex
