#pragma once
// The piecewise-linear segment search as the nonlinear solvers call it after each solve.

namespace tirmex {

// The start of a solver call: its first attempt.
void NXTRST();
// After a solve: 1 solve again on the new combination, -1 the segments disagree and no further
// combination may be tried in this solve, 0 done.
int NXTCHK();

}  // namespace tirmex
