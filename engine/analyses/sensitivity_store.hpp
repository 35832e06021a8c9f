#pragma once
// The sensitivity store of a run: which pooled constants are the sensitivity parameters and how
// they are numbered, the printable list of sensitivity entries of each analysis slot and the work
// arrays of the sensitivity solve. Set up by the hand-over in the order of AllocateSensSpace,
// MarkSensParameters (through conder), GetHiddenParameters and BuildSensDependencies (the
// registers every compiled function depends on, engine/model/sensitivity_dependencies.hpp),
// SensitivityList; InitializeSensAnalysis by the numerical phase; everything freed by FreeSensSpace.
// The data itself, with the reads the model makes of it, is engine/sparse/sensitivity_data.hpp; the
// right-hand sides of the sensitivity equations are the solvers' (sensitivity_solve.hpp); the
// routines declared in analyses.hpp for the rest of the engine are not repeated here.
#include <span>

#include "engine/model/sensitivity_dependencies.hpp"
#include "engine/sparse/sensitivity_data.hpp"

namespace tirmex {

// Item kinds of a sensitivity specification.
constexpr int kSensBranchItem = 7, kSensConstantItem = 9;

// The registers of the driving kind become parameters 0 to P - 1, in that list's order, followed by
// those that only the other kinds name: every analysis with sensitivity outputs solves for all P.
void MarkSensParameters();
// The P by (N + 1) work array and its extra column. False after message 805.
bool InitializeSensAnalysis(int P, int N);
// The number of specifications of kind q (0 DC .. 3 AC) and specification i (1-based) of it.
int SensSpecCount(int q);
SensSpec SensSpecOf(int q, int i);
// The value that stands for no value in stored results (printed "un-defined").
constexpr double kNoValueMarker = 1.797693134862315e308;
// Printable entries of analysis slot k (0 to 3): entry i from 1; its display name (a static text
// the next call overwrites); the parameter's value over y, entry i from 0: the factor that makes
// a derivative of y relative, kNoValueMarker for a y of 0, whose relative sensitivity is undefined.
const SensEntry* SensEntryOf(int k, int i);
// The parameter (0 to P - 1) of entry i (from 0) of slot k: the column its derivatives are solved
// in; -1 when there is none.
int SensColumnOfEntry(int k, int i);
const char* GetSensEntryName(int k, int i);
double GetSensScaleFactor(double y, int k, int i);
// The two value buffers lent to the output code (at least one real each).
double* GetSensValueBuffer();
double* GetSensValueBuffer2();
// The solve step of the engine drivers: the sensitivity equations at the solution x, x' (variable v
// at element v - 1, as the solvers take them); the results go to the integration's history level.
void SensSolve(std::span<const double> x, std::span<const double> xdot, int level);
// The work array: column j (1 to P) of N + 1 values.
std::span<double> SensWorkColumn(int j);

}  // namespace tirmex
