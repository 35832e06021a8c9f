#pragma once
// The arithmetic of whole matrices whose elements carry derivative columns, shared by the
// compiler's matrix evaluation and the matrix components of a run. Each caller keeps its own
// layout and hands the kernels element accessors: a(i, j, q) is element (i, j) of a matrix (both
// from 1), column q of it (0 the value, 1 .. columns the derivatives).
namespace tirmex::matrix_arithmetic {

// a := a + sign b over `elements` elements (from 1) and their columns 0 .. columns; e(i, q) is
// element i, column q.
template <class A, class B>
void AddMatrices(int elements, int columns, double sign, A a, B b) {
  for (int i = 1; i <= elements; ++i)
    for (int q = 0; q <= columns; ++q) a(i, q) += sign * b(i, q);
}

// c := a b for an r x k matrix a and a k x n matrix b, the derivative columns by the product rule:
// c(i, j) = sum over l of a(i, l) b(l, j), and c_q(i, j) = sum over l of (a_q(i, l) b(l, j) +
// a(i, l) b_q(l, j)), the sums taken over l in order. A term whose two derivative factors are both
// 0 adds nothing and is passed over.
template <class A, class B, class C>
void MultiplyMatrices(int r, int k, int n, int columns, A a, B b, C c) {
  for (int i = 1; i <= r; ++i)
    for (int j = 1; j <= n; ++j) {
      double value = 0.0;
      for (int l = 1; l <= k; ++l) value += a(i, l, 0) * b(l, j, 0);
      c(i, j, 0) = value;
      for (int q = 1; q <= columns; ++q) {
        double sum = 0.0;
        for (int l = 1; l <= k; ++l) {
          const double da = a(i, l, q), db = b(l, j, q);
          if (da == 0.0 && db == 0.0) continue;
          sum += da * b(l, j, 0) + a(i, l, 0) * db;
        }
        c(i, j, q) = sum;
      }
    }
}

}  // namespace tirmex::matrix_arithmetic
