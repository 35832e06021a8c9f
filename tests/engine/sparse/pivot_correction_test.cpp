// The correction over modified pivots on its own: a matrix A' = A + sum v_k e_k e_k^T is solved
// densely, and the correction of that solution must give the dense solution of A itself (real and
// complex, one and several modified pivots); singular small systems are refused.
#include "engine/sparse/pivot_correction.hpp"
#include "engine/sparse/solver_work.hpp"

#include <complex>
#include <random>
#include <vector>

#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

using Cx = std::complex<long double>;

// Solves M x = b by Gaussian elimination with partial pivoting (M row-major, n x n).
std::vector<Cx> ComplexSolve(std::vector<Cx> M, std::vector<Cx> b, int n) {
  auto at = [&](int r, int c) -> Cx& { return M[static_cast<std::size_t>(r * n + c)]; };
  for (int k = 0; k < n; ++k) {
    int best = k;
    for (int r = k + 1; r < n; ++r)
      if (std::abs(at(r, k)) > std::abs(at(best, k))) best = r;
    for (int c = 0; c < n; ++c) std::swap(at(k, c), at(best, c));
    std::swap(b[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(best)]);
    for (int r = k + 1; r < n; ++r) {
      const Cx l = at(r, k) / at(k, k);
      for (int c = k; c < n; ++c) at(r, c) -= l * at(k, c);
      b[static_cast<std::size_t>(r)] -= l * b[static_cast<std::size_t>(k)];
    }
  }
  std::vector<Cx> x(static_cast<std::size_t>(n));
  for (int k = n - 1; k >= 0; --k) {
    Cx s = b[static_cast<std::size_t>(k)];
    for (int c = k + 1; c < n; ++c) s -= at(k, c) * x[static_cast<std::size_t>(c)];
    x[static_cast<std::size_t>(k)] = s / at(k, k);
  }
  return x;
}

// One correction case: A (n x n), modified rows and amounts, right-hand side.
struct Problem {
  int n = 0;
  std::vector<Cx> A, b;
  std::vector<int> rows;
  std::vector<double> amounts;
  // A' = A + the enlargements; Z = A'^-1 E, column k at (k - 1) n; x' = A'^-1 b; x = A^-1 b.
  std::vector<Cx> Z, xModified, x;

  void Solve() {
    std::vector<Cx> modified = A;
    for (std::size_t k = 0; k < rows.size(); ++k)
      modified[static_cast<std::size_t>((rows[k] - 1) * n + rows[k] - 1)] += amounts[k];
    xModified = ComplexSolve(modified, b, n);
    x = ComplexSolve(A, b, n);
    Z.clear();
    for (int r : rows) {
      std::vector<Cx> e(static_cast<std::size_t>(n), 0.0L);
      e[static_cast<std::size_t>(r - 1)] = 1.0L;
      const std::vector<Cx> column = ComplexSolve(modified, e, n);
      Z.insert(Z.end(), column.begin(), column.end());
    }
  }
};

Problem RandomProblem(std::mt19937& rng, int n, int m, bool complex) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Problem p;
  p.n = n;
  for (int i = 0; i < n * n; ++i) p.A.push_back(Cx(u(rng), complex ? u(rng) : 0.0));
  for (int i = 0; i < n; ++i) {
    p.A[static_cast<std::size_t>(i * n + i)] += 3.0L;
    p.b.push_back(Cx(u(rng), complex ? u(rng) : 0.0));
  }
  std::vector<int> all;
  for (int i = 1; i <= n; ++i) all.push_back(i);
  std::shuffle(all.begin(), all.end(), rng);
  for (int k = 0; k < m; ++k) {
    p.rows.push_back(all[static_cast<std::size_t>(k)]);
    p.amounts.push_back(0.5 + std::fabs(u(rng)));
  }
  p.Solve();
  return p;
}

std::vector<double> Real(const std::vector<Cx>& v) {
  std::vector<double> out;
  for (const Cx& z : v) out.push_back(static_cast<double>(z.real()));
  return out;
}
std::vector<double> Imag(const std::vector<Cx>& v) {
  std::vector<double> out;
  for (const Cx& z : v) out.push_back(static_cast<double>(z.imag()));
  return out;
}

class PivotCorrection : public SolverTest {};

TEST_F(PivotCorrection, RealCorrectionGivesTheSolutionWithoutTheEnlargements) {
  std::mt19937 rng(17);
  for (int m = 1; m <= 5; ++m)
    for (int repeat = 0; repeat < 5; ++repeat) {
      SCOPED_TRACE(testing::Message() << m << " modified pivots");
      const int n = 8;
      const Problem p = RandomProblem(rng, n, m, false);
      std::vector<double> x = Real(p.xModified), W(static_cast<std::size_t>(m * (m + 1))), F(static_cast<std::size_t>(m * m)),
                          y(static_cast<std::size_t>(m));
      std::vector<int> P(static_cast<std::size_t>(m)), Q(static_cast<std::size_t>(m)), all;
      for (int i = 1; i <= n; ++i) all.push_back(i);
      ASSERT_TRUE(correctd(1e10, x, Real(p.Z), RealCorrectionWork{W, F, y, P, Q}, p.amounts, p.rows, n, m, all));
      const std::vector<double> expected = Real(p.x);
      EXPECT_LE(RelativeError(x, expected, all), 1e-13);
    }
}

TEST_F(PivotCorrection, ComplexCorrectionGivesTheSolutionWithoutTheEnlargements) {
  std::mt19937 rng(18);
  for (int m = 1; m <= 5; ++m)
    for (int repeat = 0; repeat < 5; ++repeat) {
      SCOPED_TRACE(testing::Message() << m << " modified pivots");
      const int n = 7;
      const Problem p = RandomProblem(rng, n, m, true);
      std::vector<double> xRe = Real(p.xModified), xIm = Imag(p.xModified);
      const std::size_t w = static_cast<std::size_t>(m * (m + 1)), f = static_cast<std::size_t>(m * m),
                        mm = static_cast<std::size_t>(m);
      std::vector<double> WRe(w), WIm(w), FRe(f), FIm(f), yRe(mm), yIm(mm);
      std::vector<int> P(mm), Q(mm);
      ASSERT_TRUE(ccorr(1e10, xRe, xIm, Real(p.Z), Imag(p.Z), ComplexCorrectionWork{WRe, WIm, FRe, FIm, yRe, yIm, P, Q},
                        p.amounts, p.rows, n, m));
      double error = 0.0, size = 0.0;
      for (int i = 0; i < n; ++i) {
        const std::complex<double> got(xRe[static_cast<std::size_t>(i)], xIm[static_cast<std::size_t>(i)]);
        const std::complex<double> want(static_cast<double>(p.x[static_cast<std::size_t>(i)].real()),
                                        static_cast<double>(p.x[static_cast<std::size_t>(i)].imag()));
        error = std::max(error, std::abs(got - want));
        size = std::max(size, std::abs(want));
      }
      EXPECT_LE(error / size, 1e-13);
    }
}

TEST_F(PivotCorrection, AComponentThatCancelsIsExactlyZero) {
  // A = [[0.49, 2.558], [2.315, 0]] enlarged at row 2 by 1, b = A (0, 3): x' and the unit solution
  // Z of the enlarged matrix as a double solve gives them. In doubles the first component comes out
  // as -2.2e-16 against an amount of 1.41 taken off it: that is a cancellation, and it is zero.
  std::vector<double> x = {-1.4127991428208486, 3.2706300156302643};
  const std::vector<double> Z = {0.4709330476069495, -0.09021000521008807};
  std::vector<double> W(2), F(1), y(1);
  std::vector<int> P(1), Q(1);
  ASSERT_TRUE(correctd(1e10, x, Z, RealCorrectionWork{W, F, y, P, Q}, std::vector<double>{1.0},
                       std::vector<int>{2}, 2, 1, std::vector<int>{1, 2}));
  EXPECT_EQ(x[0], 0.0);
  EXPECT_NEAR(x[1], 3.0, 1e-15);
}

TEST_F(PivotCorrection, AComponentLeftWithDigitsIsKept) {
  // One pivot enlarged by 1 at row 2, Z = (1e11, 2) and x' = (1e13 + 1.25, 100): y = 100/(2 - 1), and
  // the first component keeps 1.25 after 1e13 is taken off it, exactly, as a nearly singular
  // enlarged matrix leaves a true value at 1e-13 of x'. It is an answer, not a rounding remainder.
  std::vector<double> x = {1e13 + 1.25, 100.0};
  const std::vector<double> Z = {1e11, 2.0};
  std::vector<double> W(2), F(1), y(1);
  std::vector<int> P(1), Q(1);
  ASSERT_TRUE(correctd(1e10, x, Z, RealCorrectionWork{W, F, y, P, Q}, std::vector<double>{1.0},
                       std::vector<int>{2}, 2, 1, std::vector<int>{1, 2}));
  EXPECT_EQ(x[0], 1.25);
  EXPECT_EQ(x[1], -100.0);

  // The complex correction tests each part the same way (y = 1e6, Z y = (1e13, -1e13) at the first).
  std::vector<double> re = {1e13 + 1.25, 1e6}, im = {-1e13 - 0.5, 0.0}, zr = {1e7, 2.0}, zi = {-1e7, 0.0};
  std::vector<double> wr(2), wi(2), fr(1), fi(1), yr(1), yi(1);
  ASSERT_TRUE(ccorr(1e10, re, im, zr, zi, ComplexCorrectionWork{wr, wi, fr, fi, yr, yi, P, Q},
                    std::vector<double>{1.0}, std::vector<int>{2}, 2, 1));
  EXPECT_EQ(re[0], 1.25);
  EXPECT_EQ(im[0], -0.5);
  EXPECT_EQ(re[1], -1e6);
}

TEST_F(PivotCorrection, ASingularSmallSystemIsRefusedUnderTheRoutinesName) {
  // A = [[0]] enlarged by 1: the unit solution is 1 and W = 1 - 1/1 = 0.
  std::vector<double> x = {5.0}, Z = {1.0}, W(2), F(1), y(1);
  std::vector<int> P(1), Q(1);
  ERRCOM.singularPosition = -1;
  EXPECT_FALSE(correctd(1e10, x, Z, RealCorrectionWork{W, F, y, P, Q}, std::vector<double>{1.0},
                        std::vector<int>{1}, 1, 1, std::vector<int>{1}));
  EXPECT_EQ(ERRCOM.messageNumber, 601);
  EXPECT_EQ(ERRCOM.conditionIndicator, kSingularIndicator);
  EXPECT_EQ(ERRCOM.perturbationCount, 1);
  EXPECT_EQ(ERRCOM.singularPosition, 1);  // made non-negative
  EXPECT_EQ(ERRCOM.traceDepth, 1);
  EXPECT_EQ(TRCSTK.entries(1), FixedText<32>("correctd"));
  EXPECT_EQ(x[0], 5.0);

  SetUp();
  std::vector<double> re = {5.0}, im = {1.0}, zr = {1.0}, zi = {0.0}, wr(2), wi(2), fr(1), fi(1), yr(1), yi(1);
  EXPECT_FALSE(ccorr(1e10, re, im, zr, zi, ComplexCorrectionWork{wr, wi, fr, fi, yr, yi, P, Q},
                     std::vector<double>{1.0}, std::vector<int>{1}, 1, 1));
  EXPECT_EQ(ERRCOM.messageNumber, 601);
  EXPECT_EQ(TRCSTK.entries(1), FixedText<32>("ccorr"));
  EXPECT_EQ(re[0], 5.0);

  // Several pivots whose leading part is singular: the search finds only zeros.
  const int m = 3;
  std::vector<double> W3(12, 0.0), F3(9), y3(3);
  std::vector<int> P3(3), Q3(3);
  SmallSystemVerdict verdict;
  CORLU(m, RealCorrectionWork{W3, F3, y3, P3, Q3}, verdict);
  EXPECT_EQ(verdict.indicator, kSingularIndicator);
  EXPECT_FALSE(CorrectionAccepted(1e40, m, verdict));  // refused whatever the tolerance
}

}  // namespace
}  // namespace tirmex::test
