#pragma once
// The polynomial root finder of the pole-zero analysis: every root of a polynomial with real
// coefficients, each with the radius of a disk that holds it whatever the coefficients' stated
// uncertainties make of the polynomial.
//
// Arrays are the caller's and counted from 1 (element i of a span at position i - 1):
//   b      n + 1 doubles, ascending powers (b(1) the constant term, b(n + 1) the leading one);
//          handed back unchanged (it serves as workspace meanwhile);
//   roots  2n doubles: slot m holds the real part at 2m - 1 and the imaginary part at 2m; a complex
//          pair takes two adjacent slots, the root found in slot m and its conjugate in slot m - 1;
//          a zero leading coefficient gives a root at infinity, stored as the value BIG;
//   c      n + 1 single-precision reals: on entry c(j) the uncertainty of b(j); on return c(m)
//          the error radius of the root in slot m;
//   words  single-precision work entries, at least 3(n + 1);
//   reals  double work entries, at least n + 1.
#include <span>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

struct ComplexValue {
  double re = 0.0;
  double im = 0.0;
};

// IERR on return from PZROOT.
constexpr int kRootsFound = 0;
constexpr int kRadiusOverflow = 1;  // the error radii overflowed (some are not set)
// The roots could not be found: a coefficient or an uncertainty that is not a finite number, a work
// array that is too short, or an iteration that did not settle. No root or radius is then set.
constexpr int kRootsNotFound = 2;

void PZROOT(std::span<double> b, int n, std::span<double> roots, std::span<float> c, std::span<float> words,
            std::span<double> reals, int& IERR);

// The steps of PZROOT, for its tests. PZNEWT is false when an iteration did not settle.
bool PZNEWT(View1<double> b, int n, View1<double> roots, View1<double> a, float SMALL, float BIG, float EPSF);
// p := the polynomial with the m descending coefficients a(1..m) at z; returns |p|^2.
double PZEVAL(ComplexValue z, ComplexValue& p, int m, View1<const double> a);
// step := -p/d without overflow; d must not be 0.
void PZSTEP(ComplexValue p, ComplexValue d, ComplexValue& step);
// Error radii of the first k roots (k the true degree) into c(1..k); w(1..k + 1) the rebuilt
// polynomial, delta, mark and dist work vectors of k + 1 entries; largest the run's 1e38.
void PZITER(View1<const double> b, int k, View1<const double> roots, View1<float> c, View1<double> w,
            View1<float> delta, View1<float> mark, View1<float> dist, double largest, double EPS, int& IERR);
// The machine precision as the root finder measures it.
double RootFinderPrecision();

}  // namespace tirmex
