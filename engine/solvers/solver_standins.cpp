#include "engine/solvers/solver_work.hpp"
#include "engine/solvers/solvers.hpp"

namespace tirmex {

void JacobianStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations) {
  nonzeros = factorOps = substOps = subMatrix = permutations = 0;
}
void FreeJacobianDump() {}
void RecordJacobianDump(std::span<const double>, int, int) {}
void FreeSolverArrays() {}
void FreeBlocIterationStore() {}
bool PiecewiseLinearSegment(int, double, double& slope, double& intercept) {
  slope = intercept = 0.0;
  return false;
}

}  // namespace tirmex
