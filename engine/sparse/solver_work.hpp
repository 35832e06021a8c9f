#pragma once
// Steps shared by the solver files only.
#include <span>

#include "engine/sparse/pivot_correction.hpp"

namespace tirmex {

// The real correction in its two halves, so that the unit solutions and the factorised small system
// of one factorisation serve every solve with it. PrepareRealCorrection builds the matrix part of W
// from Z and factorises it; ApplyRealCorrection takes x' into column 1 of W and corrects x.
void PrepareRealCorrection(std::span<const double> Z, RealCorrectionWork work, std::span<const double> v,
                           std::span<const int> rows, int n, int m, SmallSystemVerdict& verdict);
// Whether the small system may be trusted; a refused one gets its indicator raised to the measure
// that refused it.
bool CorrectionAccepted(double tolerance, int m, SmallSystemVerdict& verdict);
// False, after correcting, when the correction cancelled the whole solution (see kLostSolution);
// `lost` then receives the ratio of the largest correction to the largest corrected value.
bool ApplyRealCorrection(std::span<double> x, std::span<const double> Z, RealCorrectionWork work,
                         std::span<const int> rows, int n, int m, std::span<const int> variables, double& lost);
// Hands the solution vector, the step and the iteration of an assembly to the Jacobian dump.
void RecordJacobianDump(std::span<const double> solution, int step, int iteration);

// Records a refused correction for the singular-matrix diagnosis and reports 601 under `routine`.
void RefuseCorrection(const char* routine, double indicator, int m);

}  // namespace tirmex
