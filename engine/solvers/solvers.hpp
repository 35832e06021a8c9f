#pragma once
// What the rest of the engine calls of the nonlinear solvers. The sparse linear core lies below
// them, in engine/sparse (sparse.hpp for its storage as a whole).
#include "engine/sparse/sparse.hpp"

namespace tirmex {

// Factorisation statistics of dynamic pivoting: non-zeros with fill-ins, factorization and
// substitution operations, full sub-matrix size, permutations (the first is 0 without pivoting).
void JacobianStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations);
// Releases of the nonlinear solvers' work areas.
void FreeSolverArrays();
void FreeBlocIterationStore();

// The nonlinear solver's work area for N variables: 1, or 0 after its own error.
int inisolv(const int& N);
// The name and bloc of variable i of N for the bloc-iteration debug listing (total: the characters
// of all names with their NULs).
void labs2c(const int& N, const int& i, const int& bloc, const int& total, const char* name);

}  // namespace tirmex
