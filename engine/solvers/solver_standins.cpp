/*
 * Reports zero for the complex LU statistics and makes the matrix release do nothing.
 */
#include "engine/solvers/solver_work.hpp"
#include "engine/solvers/solvers.hpp"

namespace tirmex {

// All five outputs are overwritten, so callers need not initialise them.
void ComplexLUStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations) {
  nonzeros = factorOps = substOps = subMatrix = permutations = 0;
}
void FreeComplexCoefMatrix() {}

}  // namespace tirmex
