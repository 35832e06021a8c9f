#pragma once
// The figures of the sparse solvers that outlive one factorisation and reach the end-of-run
// operation statistics: statist copies the pattern's into the run-control words, the factorisation
// and substitution counters per analysis kind are the run-control rows themselves (LUFACS, SUBCNT).
namespace tirmex {

struct SolverStatisticsRecord {
  int structuralNonzeros = 0;        // positions of the full n x n pattern before ordering (diagonal once, pairs twice)
  long long pivotRowSum = 0;         // sum over the pivot steps of the entries left in the pivot row
  long long pivotRowSquares = 0;     // sum of their squares
  int deferredCount = 0;             // dynamic pivoting: columns deferred to the tail, kept for the run
  int maxInterchanges = 0;           // dynamic pivoting: most row interchanges of one factorisation
};
extern SolverStatisticsRecord SolverStatistics;

// Counts one factorisation / one substitution for the current analysis kind (abs(IMODE), DC with
// the method TRANSI counting as kind 5); nothing outside an analysis.
void LUFACS();
void SUBCNT();

}  // namespace tirmex
