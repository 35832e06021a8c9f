#pragma once
// The correction over modified pivots. The fixed-order factorisations never stop at a small pivot:
// they add v_k to the diagonal of row i_k and go on, so they factorise A' = A + sum v_k e_k e_k^T.
// A solve of A' x' = b becomes the solution of A by a low-rank correction: with Z = A'^-1 E (one
// extra solve per modified pivot, E = [e(i_1) .. e(i_m)], D = diag(v)),
//   x = x' - Z y,   where (E^T Z - D^-1) y = E^T x'.
// The small dense system is factorised with full pivoting; a condition indicator decides whether the
// correction can be trusted, else the solve fails with 601 (singular or ill-conditioned matrix).
// correctd serves the real Jacobian, ccorr the complex AC matrix.
#include <span>

namespace tirmex {

// Above this the correction is refused whatever the tolerance: the small system is singular.
constexpr double kSingularIndicator = 1e37;
// The indicator looks at the small system only. When the enlarged pivots themselves make A' nearly
// singular (an enlargement that happens to cancel the rest of its row, as in a loop of sources), x'
// and Z grow huge and x = x' - Z y is left to rounding. A real solve serves a Newton step, which the
// iteration corrects: it is refused (601) only when every corrected value lies below kLostSolution
// of the largest correction, nothing of the answer being left. A complex solve is an AC result: it
// is refused as soon as the largest corrected value lies below kLostAcSolution of the largest
// correction, more than half of the digits being gone.
constexpr double kLostSolution = 1e-12;
constexpr double kLostAcSolution = 1e-8;

// The small system of m modified pivots. W (m x (m + 1)) holds E^T x' in column 1 and E^T Z - D^-1
// in columns 2..m+1; F (m x m) its factors. Both column-major: (r, c) at element (c - 1) m + r - 1.
// P, Q: the row and column permutations, y: the solution; item k (from 1) at element k - 1.
struct RealCorrectionWork {
  std::span<double> W, F, y;
  std::span<int> P, Q;
};
struct ComplexCorrectionWork {
  std::span<double> WRe, WIm, FRe, FIm, yRe, yIm;
  std::span<int> P, Q;
};

// What the factorisation of the small system found: the condition indicator (kSingularIndicator when
// it is singular) and the sizes of its smallest and largest pivot.
struct SmallSystemVerdict {
  double indicator = kSingularIndicator;
  double smallestPivot = 0;
  double largestPivot = 0;
};

// Corrects x (variable j at x[j - 1]) over the given variables. Z: column k (from 1) of n values at
// element (k - 1) n, variable j at (k - 1) n + j - 1. v and rows: the amounts and rows of the
// modified pivots in the order of modification, item k at element k - 1. True after a correction;
// false after message 601: x left as it was when the small system was refused, cancelled when the
// correction lost the solution.
bool correctd(double tolerance, std::span<double> x, std::span<const double> Z, RealCorrectionWork work,
              std::span<const double> v, std::span<const int> rows, int n, int m,
              std::span<const int> variables);
// Factorises columns 2..m+1 of W into F with full pivoting.
void CORLU(int m, RealCorrectionWork work, SmallSystemVerdict& verdict);

// The complex form: x, Z, W, F and y in real and imaginary parts, the amounts real; every variable
// 1..n is corrected.
bool ccorr(double tolerance, std::span<double> xRe, std::span<double> xIm, std::span<const double> ZRe,
           std::span<const double> ZIm, ComplexCorrectionWork work, std::span<const double> v,
           std::span<const int> rows, int n, int m);
void CCORRD(int m, ComplexCorrectionWork work, SmallSystemVerdict& verdict);

// Finite data that solved to a non-finite answer: the matrix is too near singular to trust. Records
// the diagnosis (the modified pivots, none when the factorisation pivoted) and reports 601.
void RefuseNonFiniteSolution(int pivoting, int modifiedCount);

}  // namespace tirmex
