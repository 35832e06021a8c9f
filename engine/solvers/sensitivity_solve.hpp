#pragma once
// The sensitivity solve: after every solution of an analysis step, the systems J s_p = r_p for the
// sensitivity parameters p, solved with the real Jacobian's factors, give s_p = dx/dp.
#include <span>

namespace tirmex {

// B: P columns of n + 1 values (row i of column k at element (k - 1)(n + 1) + i); w: n values
// (variable j at element j - 1). Builds the right-hand sides, solves them (every bloc, across the
// couplings between blocs) and stores the sensitivities at the history level. A failing evaluation
// or solve ends it early; the failure was reported where it happened.
void trasn(std::span<const double> x, std::span<const double> xdot, std::span<double> B, std::span<double> w,
           int level);
// The solve of trasn for right-hand sides already built: the P columns of B with the factors of the
// last assembly, the results stored at the history level; w: n values of work. False after a
// failed sweep across blocs; a failed substitution ends the columns early. Either failure was
// reported where it happened.
bool SolveSensitivityColumns(std::span<double> B, std::span<double> w, int P, int level);
// Adds, per parameter j, the derivative of every source by it to column j + 1 of B (P columns of
// N + 1 values, row i of a column at element i); x and xdot hold variable v at element v.
void SensitivityRHS(std::span<const double> x, std::span<const double> xdot, std::span<double> B);
// Lists the registers whose derivatives may feed a right-hand side: the parameters, the constants
// that depend on them and every register the description marked as depending on one.
void ListSourceRegisters();
// Adds the derivative D of the value of register `code` by one parameter to the right-hand side R
// (row i at element i), by the kind of component the register defines; x and xdot hold variable v at
// element v. With k >= 1 only R[k] -= D.
void XSRHS(int code, double D, std::span<const double> x, std::span<const double> xdot, int k, std::span<double> R);

}  // namespace tirmex
