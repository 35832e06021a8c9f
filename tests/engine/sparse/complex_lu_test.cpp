// The complex AC matrix and its LU against closed forms and dense complex solves: an RC low-pass,
// an RLC circuit and a ladder stamped through the store; transposed solves against the transpose
// taken by hand; enlarged pivots and their correction; dynamic pivoting with deferrals and the
// row-interchanging tail; determinants against dense elimination; the singular cases.
#include <complex>
#include <string>
#include <random>
#include <vector>

#include "engine/sparse/complex_matrix.hpp"
#include "gui/app/options.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

using Cplx = std::complex<long double>;
using Vec = std::vector<std::complex<double>>;

// A dense complex matrix, row-major, 1-based access.
struct CDense {
  int n = 0;
  std::vector<std::complex<double>> a;
  explicit CDense(int size = 0) : n(size), a(static_cast<std::size_t>(size) * size) {}
  std::complex<double>& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
  std::complex<double> operator()(int i, int j) const { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
  CDense Transposed() const {
    CDense t(n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) t(j, i) = (*this)(i, j);
    return t;
  }
};

// Gaussian elimination with partial pivoting in long double: the solution, and the determinant.
bool DenseComplexSolve(const CDense& A, const Vec& b, Vec& x, Cplx* determinant = nullptr) {
  const int n = A.n;
  std::vector<Cplx> M(static_cast<std::size_t>(n) * (n + 1));
  auto m = [&](int r, int c) -> Cplx& { return M[static_cast<std::size_t>(r) * (n + 1) + c]; };
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) m(r, c) = Cplx(A(r + 1, c + 1));
    m(r, n) = b.empty() ? Cplx() : Cplx(b[static_cast<std::size_t>(r)]);
  }
  Cplx det = 1;
  for (int k = 0; k < n; ++k) {
    int best = k;
    for (int r = k + 1; r < n; ++r)
      if (std::abs(m(r, k)) > std::abs(m(best, k))) best = r;
    if (m(best, k) == Cplx()) {
      if (determinant != nullptr) *determinant = 0;
      return false;
    }
    if (best != k) {
      det = -det;
      for (int c = 0; c <= n; ++c) std::swap(m(k, c), m(best, c));
    }
    det *= m(k, k);
    for (int r = k + 1; r < n; ++r) {
      const Cplx l = m(r, k) / m(k, k);
      for (int c = k; c <= n; ++c) m(r, c) -= l * m(k, c);
    }
  }
  if (determinant != nullptr) *determinant = det;
  x.assign(static_cast<std::size_t>(n), 0.0);
  for (int k = n - 1; k >= 0; --k) {
    Cplx s = m(k, n);
    for (int c = k + 1; c < n; ++c) s -= m(k, c) * Cplx(x[static_cast<std::size_t>(c)]);
    x[static_cast<std::size_t>(k)] = std::complex<double>(s / m(k, k));
  }
  return true;
}

double RelativeDifference(const Vec& x, const Vec& reference) {
  double diff = 0.0, size = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    diff = std::max(diff, std::abs(x[i] - reference[i]));
    size = std::max(size, std::abs(reference[i]));
  }
  return size > 0 ? diff / size : diff;
}

class ComplexLU : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    RUNCOM.KOMAND(kAcKind) = 0;
    FreeComplexCoefMatrix();
  }
  void TearDown() override {
    RUNCOM.KOMAND(kAcKind) = 0;
    FreeComplexCoefMatrix();
    SolverTest::TearDown();
  }
  // Orders the pattern of G + C, allocates the matrix (dynamic pivoting when asked) and stamps the
  // coefficients: G at part 1, C at part 2.
  void Load(const Dense& G, const Dense& C, bool pivoting, double pivotTolerance = 1e-3) {
    n_ = G.n;
    OPTCOM.pivoting = pivoting ? 1 : 0;
    HandPattern p;
    p.n = G.n;
    p.blocs = OneBloc(G.n);
    for (int i = 1; i <= G.n; ++i)
      for (int j = i + 1; j <= G.n; ++j)
        if (G(i, j) != 0.0 || G(j, i) != 0.0 || C(i, j) != 0.0 || C(j, i) != 0.0) p.marks.push_back({i, j});
    ASSERT_EQ(OrderPattern(p), 1);
    ASSERT_EQ(AllocateComplexCoefMatrix(), 1);
    SetComplexTolerances(pivotTolerance, 1e12);
    for (int i = 1; i <= G.n; ++i)
      for (int j = 1; j <= G.n; ++j) {
        if (G(i, j) != 0.0) AddComplexCoefficient(G(i, j), i, j, 1);
        if (C(i, j) != 0.0) AddComplexCoefficient(C(i, j), i, j, 2);
      }
  }
  // Loads a complex matrix as G = its real part, C = its imaginary part, assembled at omega = 1.
  void LoadComplex(const CDense& A, bool pivoting, double pivotTolerance = 1e-3) {
    Dense G(A.n), C(A.n);
    for (int i = 1; i <= A.n; ++i)
      for (int j = 1; j <= A.n; ++j) {
        G(i, j) = A(i, j).real();
        C(i, j) = A(i, j).imag();
      }
    Load(G, C, pivoting, pivotTolerance);
    SetComplexFrequency(1.0, 0.0);
  }
  // cmplxsub of b, plain or transposed.
  int Solve(const Vec& b, Vec& x, int transposed) {
    std::vector<double> bRe(b.size()), bIm(b.size()), xRe(b.size()), xIm(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) bRe[i] = b[i].real(), bIm[i] = b[i].imag();
    const int ok = cmplxsub(bRe, bIm, xRe, xIm, transposed);
    x.resize(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) x[i] = {xRe[i], xIm[i]};
    return ok;
  }
  Vec Unit(int v) const {
    Vec b(static_cast<std::size_t>(n_));
    b[static_cast<std::size_t>(v - 1)] = 1.0;
    return b;
  }
  int n_ = 0;
};

// RC low-pass driven by a 1 V source: variables V(in), V(out), the source current.
void StampRcLowPass(double R, double C, Dense& G, Dense& Cm) {
  G = Dense(3);
  Cm = Dense(3);
  const double g = 1.0 / R;
  G(1, 1) += g, G(1, 2) -= g, G(2, 1) -= g, G(2, 2) += g;
  Cm(2, 2) += C;
  G(1, 3) = 1.0, G(3, 1) = 1.0;
}

TEST_F(ComplexLU, RcLowPassFollowsItsClosedFormInBothWaysOfFactorising) {
  constexpr double R = 1.0e3, C = 1.0e-6;
  for (bool pivoting : {false, true}) {
    SetUp();
    Dense G, Cm;
    StampRcLowPass(R, C, G, Cm);
    Load(G, Cm, pivoting);
    for (double omega : {0.0, 10.0, 1.0e3, 3.7e4, 1.0e7}) {
      SetComplexFrequency(omega, 0.0);
      int modified = -1;
      ASSERT_EQ(cmplxlu(modified), 1);
      Vec x;
      ASSERT_EQ(Solve(Unit(3), x, 0), 1);
      const double wrc = omega * R * C;
      const std::complex<double> H = x[1];
      EXPECT_NEAR(std::abs(H), 1.0 / std::sqrt(1.0 + wrc * wrc), 1e-12) << omega << " pivoting " << pivoting;
      EXPECT_NEAR(std::arg(H), -std::atan(wrc), 1e-12) << omega;
      EXPECT_NEAR(std::abs(x[0] - 1.0), 0.0, 1e-12);
    }
    TearDown();
  }
}

// A series RLC (source, R, L, C to ground) and an RC ladder, over a decade sweep, against a dense
// complex solve of the same Y(s), plain and transposed, with sigma as well as omega.
Dense RlcG(Dense& Cm) {
  // Variables: 1 V(in), 2 V(a), 3 V(b), 4 I(source), 5 I(L).
  Dense G(5);
  Cm = Dense(5);
  const double g = 1.0 / 50.0, L = 1e-3, C = 1e-6;
  G(1, 1) += g, G(1, 2) -= g, G(2, 1) -= g, G(2, 2) += g;
  G(2, 5) += 1, G(3, 5) -= 1, G(5, 2) += 1, G(5, 3) -= 1, Cm(5, 5) -= L;
  Cm(3, 3) += C;
  G(1, 4) = G(4, 1) = 1.0;
  return G;
}

Dense LadderG(int sections, Dense& Cm, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.5, 2.0);
  const int n = sections + 2;  // input node, section nodes, source current
  Dense G(n);
  Cm = Dense(n);
  for (int s = 1; s <= sections; ++s) {
    const double g = u(rng) * 1e-3;
    const int a = s, b = s + 1;
    G(a, a) += g, G(a, b) -= g, G(b, a) -= g, G(b, b) += g;
    Cm(b, b) += u(rng) * 1e-7;
  }
  G(1, n) = G(n, 1) = 1.0;
  return G;
}

TEST_F(ComplexLU, RlcAndLadderAgreeWithDenseComplexSolves) {
  std::mt19937 rng(7);
  for (int circuit = 0; circuit < 2; ++circuit)
    for (bool pivoting : {false, true}) {
      SetUp();
      Dense G, Cm;
      G = circuit == 0 ? RlcG(Cm) : LadderG(40, Cm, rng);
      Load(G, Cm, pivoting);
      for (double omega : {1.0, 1e3, 3.16e4, 1e6})
        for (double sigma : {0.0, -250.0}) {
          SetComplexFrequency(omega, sigma);
          CDense A(G.n);
          for (int i = 1; i <= G.n; ++i)
            for (int j = 1; j <= G.n; ++j) A(i, j) = G(i, j) + std::complex<double>(sigma, omega) * Cm(i, j);
          int modified = 0;
          ASSERT_EQ(cmplxlu(modified), 1);
          for (int transposed : {0, 1}) {
            Vec b(static_cast<std::size_t>(G.n));
            for (int i = 0; i < G.n; ++i) b[static_cast<std::size_t>(i)] = {1.0 + i, -0.5 * i};
            Vec x, reference;
            ASSERT_EQ(Solve(b, x, transposed), 1);
            ASSERT_TRUE(DenseComplexSolve(transposed ? A.Transposed() : A, b, reference));
            EXPECT_LT(RelativeDifference(x, reference), 1e-10)
                << "circuit " << circuit << " pivoting " << pivoting << " omega " << omega << " T " << transposed;
          }
        }
      TearDown();
    }
}

// A random structurally symmetric complex matrix whose last 2 x `zeroPairs` variables come in pairs
// with zero diagonals, coupled to each other and to a variable of the random part: whichever of a
// pair the ordering takes first meets a zero pivot.
CDense RandomMatrix(std::mt19937& rng, int n, double density, int zeroPairs) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), p(0.0, 1.0);
  CDense A(n);
  const int randomPart = n - 2 * zeroPairs;
  for (int i = 1; i <= randomPart; ++i) {
    A(i, i) = {u(rng) + 3.0, u(rng)};
    for (int j = i + 1; j <= randomPart; ++j)
      if (p(rng) < density) A(i, j) = {u(rng), u(rng)}, A(j, i) = {u(rng), u(rng)};
  }
  for (int k = 0; k < zeroPairs; ++k) {
    const int a = randomPart + 2 * k + 1, b = a + 1, hub = 1 + k % randomPart;
    A(a, b) = {1.0, 0.5};
    A(b, a) = {0.75, -0.25};
    A(a, hub) = A(hub, a) = {0.3, 0.1};
  }
  return A;
}

// Solves of the transposed system equal the plain solves of the transpose taken by hand, and the
// adjoint identity y^T (A x) = (A^T y)^T x holds; with and without modified pivots.
TEST_F(ComplexLU, TransposedSolveIsTheSolveOfTheTransposeTakenByHand) {
  std::mt19937 rng(11);
  for (int zeros : {0, 4})
    for (bool pivoting : {false, true}) {
      const CDense A = RandomMatrix(rng, 25, 0.15, zeros / 2);
      Vec b(25);
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = {std::cos(1.0 * i), std::sin(2.0 * i)};
      SetUp();
      LoadComplex(A, pivoting);
      int modified = 0;
      ASSERT_EQ(cmplxlu(modified), 1);
      if (!pivoting && zeros > 0) EXPECT_GT(modified, 0);
      Vec xt, x;
      ASSERT_EQ(Solve(b, xt, 1), 1);
      ASSERT_EQ(Solve(b, x, 0), 1);
      TearDown();
      SetUp();
      LoadComplex(A.Transposed(), pivoting);
      ASSERT_EQ(cmplxlu(modified), 1);
      Vec byHand;
      ASSERT_EQ(Solve(b, byHand, 0), 1);
      EXPECT_LT(RelativeDifference(xt, byHand), 1e-10) << "zeros " << zeros << " pivoting " << pivoting;
      // Adjoint identity: b . x (x = A^-1 b) equals (A^-T b) . b ... both sides from the two solves.
      std::complex<double> left = 0, right = 0;
      for (std::size_t i = 0; i < b.size(); ++i) left += xt[i] * b[i], right += b[i] * x[i];
      EXPECT_LT(std::abs(left - right), 1e-9 * std::abs(right));
      TearDown();
    }
}

// The fixed-order pivot rules, on symmetric 2 x 2 systems whose result does not depend on which
// variable the ordering takes first.
TEST_F(ComplexLU, FixedOrderPivotRules) {
  struct Case {
    double diagonal, offDiagonal, tolerance;
    int modified;
    double amount;  // the first modified pivot's amount
  } cases[] = {
      {1.0, 2.0, 0.5, 0, 0.0},                          // r t equals size(d): accepted
      {1.0, 2.0, 0.5000001, 1, 2.0 * 1000 * 0.5000001},  // just too small: r 1000 t added
      {0.0, 2.0, 1e-3, 1, 0.002},                       // zero pivot: 0.001 r
  };
  for (const Case& c : cases) {
    SetUp();
    CDense A(2);
    A(1, 1) = A(2, 2) = c.diagonal;
    A(1, 2) = A(2, 1) = c.offDiagonal;
    LoadComplex(A, false, c.tolerance);
    int modified = -1;
    ASSERT_EQ(cmplxlu(modified), 1);
    EXPECT_EQ(modified, c.modified) << c.tolerance;
    if (c.modified > 0) {
      EXPECT_DOUBLE_EQ(ComplexCoefMatrix.modifiedValue(1), c.amount);
      EXPECT_EQ(ComplexCoefMatrix.modifiedVariable(1), ComplexCoefMatrix.pivotOrder(1));
      EXPECT_EQ(ERRCOM.singularPosition, ComplexCoefMatrix.pivotOrder(1));
    }
    // The corrected solve is the solve of the matrix as stamped, plain and transposed.
    for (int transposed : {0, 1}) {
      Vec x, reference;
      const Vec b = {{1.0, 2.0}, {-3.0, 0.5}};
      ASSERT_EQ(Solve(b, x, transposed), 1);
      ASSERT_TRUE(DenseComplexSolve(A, b, reference));
      EXPECT_LT(RelativeDifference(x, reference), 1e-12);
    }
    TearDown();
  }
}

TEST_F(ComplexLU, ManyModifiedPivotsAreCorrectedInEverySolve) {
  std::mt19937 rng(5);
  const CDense A = RandomMatrix(rng, 30, 0.1, 4);
  LoadComplex(A, false);
  int modified = 0;
  ASSERT_EQ(cmplxlu(modified), 1);
  ASSERT_GT(modified, 1);
  EXPECT_EQ(ComplexCoefMatrix.correctionCapacity, 0);
  for (int round = 0; round < 2; ++round)
    for (int transposed : {0, 1}) {
      Vec b(30), x, reference;
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = {1.0 / (1.0 + i + round), 0.25 * round};
      ASSERT_EQ(Solve(b, x, transposed), 1);
      ASSERT_TRUE(DenseComplexSolve(transposed ? A.Transposed() : A, b, reference));
      EXPECT_LT(RelativeDifference(x, reference), 1e-9);
    }
  EXPECT_EQ(ComplexCoefMatrix.correctionCapacity, modified);
}

// A singular matrix: its zero pivot with nothing beside it gets 1.0, and the correction refuses.
TEST_F(ComplexLU, SingularMatrixGives601) {
  CDense A(3);
  A(1, 1) = A(1, 2) = A(2, 1) = A(2, 2) = {1.0, 1.0};
  A(3, 3) = 2.0;
  A(2, 3) = A(3, 2) = 0.5;
  A(1, 3) = A(3, 1) = 0.5;
  RUNCOM.IMODE = kAcKind;
  LoadComplex(A, false);
  int modified = 0;
  ASSERT_EQ(cmplxlu(modified), 1);
  ASSERT_EQ(modified, 1);
  // Whatever the order, the later of the two equal rows cancels to nothing, its U entries included.
  EXPECT_EQ(ComplexCoefMatrix.modifiedValue(1), 1.0);
  EXPECT_NE(ComplexCoefMatrix.modifiedVariable(1), 3);
  Vec x;
  EXPECT_EQ(Solve(Unit(1), x, 0), 0);
  EXPECT_EQ(ERRCOM.messageNumber, 601);
  // The diagnosis speaks of the coefficient matrix.
  EXPECT_EQ(ERRCOM.acFlag, 1);
  EXPECT_EQ(ERRCOM.perturbationCount, 1);
  EXPECT_GE(ERRCOM.conditionIndicator, 1e12);
  EXPECT_EQ(RUNCOM.factorizations(kAcKind), 1);
  EXPECT_GE(RUNCOM.substitutions(kAcKind), 2);
}

// Dynamic pivoting on random matrices with zero diagonals: deferrals, solves and determinants
// against dense elimination; the deferred columns stay in the tail at the next frequency point.
TEST_F(ComplexLU, DynamicPivotingMatchesDenseSolvesAndDeterminants) {
  std::mt19937 rng(3);
  for (int round = 0; round < 4; ++round) {
    SetUp();
    const CDense A = RandomMatrix(rng, 20, 0.2, 3);
    LoadComplex(A, true);
    int modified = -1;
    ASSERT_EQ(cmplxlu(modified), 1) << ERRCOM.messageNumber;
    EXPECT_EQ(modified, 0);
    EXPECT_GT(ComplexCoefMatrix.deferredCount, 0);
    Cplx det;
    Vec b(20), reference, x;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = {1.0, -1.0 * i};
    ASSERT_TRUE(DenseComplexSolve(A, b, reference, &det));
    for (int transposed : {0, 1}) {
      ASSERT_EQ(Solve(b, x, transposed), 1);
      Vec ref;
      ASSERT_TRUE(DenseComplexSolve(transposed ? A.Transposed() : A, b, ref));
      EXPECT_LT(RelativeDifference(x, ref), 1e-9) << round << " T " << transposed;
    }
    double re = 0, im = 0;
    int exponent = 0;
    ASSERT_EQ(ComplexDeterminant(re, im, exponent), 1);
    const std::complex<long double> ours = Cplx(re, im) * std::pow(10.0L, exponent);
    EXPECT_LT(std::abs(ours - det) / std::abs(det), 1e-10L);
    EXPECT_LT(std::max(std::fabs(re), std::fabs(im)), 100.0);
    const int deferred = ComplexCoefMatrix.deferredCount;
    SetComplexFrequency(1.0, 0.0);
    ASSERT_EQ(cmplxlu(modified), 1);
    EXPECT_EQ(ComplexCoefMatrix.deferredCount, deferred);
    ASSERT_EQ(Solve(b, x, 0), 1);
    EXPECT_LT(RelativeDifference(x, reference), 1e-9);
    TearDown();
  }
}

TEST_F(ComplexLU, FixedOrderDeterminantAgreesWithDense) {
  std::mt19937 rng(9);
  const CDense A = RandomMatrix(rng, 40, 0.1, 0);
  LoadComplex(A, false);
  int modified = 0;
  ASSERT_EQ(cmplxlu(modified), 1);
  ASSERT_EQ(modified, 0);
  Cplx det;
  Vec x;
  ASSERT_TRUE(DenseComplexSolve(A, {}, x, &det));
  double re = 0, im = 0;
  int exponent = 0;
  ASSERT_EQ(ComplexDeterminant(re, im, exponent), 1);
  EXPECT_GT(exponent, 10);  // forty pivots of size about 3
  EXPECT_LT(std::abs(Cplx(re, im) * std::pow(10.0L, exponent) - det) / std::abs(det), 1e-10L);
}

TEST_F(ComplexLU, IdentityDeterminantAndTheSignOfAnInterchange) {
  for (bool pivoting : {false, true}) {
    SetUp();
    CDense I(6);
    for (int i = 1; i <= 6; ++i) I(i, i) = 1.0;
    LoadComplex(I, pivoting);
    int modified = 0;
    ASSERT_EQ(cmplxlu(modified), 1);
    double re = 9, im = 9;
    int exponent = 0;
    ASSERT_EQ(ComplexDeterminant(re, im, exponent), 1);
    EXPECT_EQ(re, 1.0);
    EXPECT_EQ(im, 0.0);
    EXPECT_EQ(exponent, 0);
    TearDown();
  }
  // Both diagonals zero: both columns deferred, the tail interchanges the rows once.
  SetUp();
  CDense A(2);
  A(1, 2) = {2.0, 1.0};
  A(2, 1) = {3.0, 0.0};
  LoadComplex(A, true);
  int modified = 0;
  ASSERT_EQ(cmplxlu(modified), 1);
  EXPECT_EQ(ComplexCoefMatrix.deferredCount, 2);
  EXPECT_EQ(ComplexCoefMatrix.interchangeCount, 1);
  double re = 0, im = 0;
  int exponent = 0;
  ASSERT_EQ(ComplexDeterminant(re, im, exponent), 1);
  const std::complex<double> det = std::complex<double>(re, im) * std::pow(10.0, exponent);
  EXPECT_NEAR(det.real(), -6.0, 1e-12);
  EXPECT_NEAR(det.imag(), -3.0, 1e-12);
  int figures[5] = {};
  ComplexLUStatistics(figures[0], figures[1], figures[2], figures[3], figures[4]);
  EXPECT_EQ(figures[3], 2);
  EXPECT_EQ(figures[4], 1);
}

// The tail compares scaled sizes in single precision: sizes equal there leave the earlier row.
TEST_F(ComplexLU, TailTiesInSinglePrecisionKeepTheEarlierRow) {
  struct Case {
    double delta;
    int interchanges;
  } cases[] = {{1e-10, 0}, {1e-3, 1}};
  for (const Case& c : cases) {
    SetUp();
    CDense A(2);
    A(1, 1) = A(2, 2) = 1.0;
    A(1, 2) = A(2, 1) = 1.0 + c.delta;
    LoadComplex(A, true, 2.0);  // every diagonal is bad: the whole system is the tail
    int modified = 0;
    ASSERT_EQ(cmplxlu(modified), 1);
    EXPECT_EQ(ComplexCoefMatrix.deferredCount, 2);
    EXPECT_EQ(ComplexCoefMatrix.interchangeCount, c.interchanges) << c.delta;
    double re = 0, im = 0;
    int exponent = 0;
    ASSERT_EQ(ComplexDeterminant(re, im, exponent), 1);
    const double expected = 1.0 - (1.0 + c.delta) * (1.0 + c.delta);
    EXPECT_NEAR(re * std::pow(10.0, exponent), expected, 1e-9 * std::fabs(expected));
    Vec x, reference;
    const Vec b = {1.0, 2.0};
    ASSERT_EQ(Solve(b, x, 0), 1);
    ASSERT_TRUE(DenseComplexSolve(A, b, reference));
    EXPECT_LT(RelativeDifference(x, reference), 1e-5);
    TearDown();
  }
}

// A diagonal cancelled to nothing or nearly nothing by the eliminations before it.
TEST_F(ComplexLU, CancelledDiagonalsGive626And627) {
  struct Case {
    double delta;
    int message;
  } cases[] = {{0.0, 627}, {1e-13, 626}};
  for (const Case& c : cases) {
    SetUp();
    CDense A(2);
    A(1, 1) = A(1, 2) = A(2, 1) = 1.0;
    A(2, 2) = 1.0 + c.delta;
    A(1, 1) = 1.0 + c.delta;
    LoadComplex(A, true);
    int modified = 0;
    EXPECT_EQ(cmplxlu(modified), 0);
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    TearDown();
  }
}

// A zero column whose zero last pivot passes the factorisation: the solve fails with 651 and there
// is no determinant (627), never a logarithm of zero.
TEST_F(ComplexLU, ZeroLastPivotFailsTheSolveAndTheDeterminant) {
  CDense A(2);
  A(1, 2) = 1.0;
  A(2, 2) = 1.0;
  LoadComplex(A, true);
  int modified = 0;
  ASSERT_EQ(cmplxlu(modified), 1);
  for (int transposed : {0, 1}) {
    ERRCOM.messageNumber = 0;
    Vec x;
    EXPECT_EQ(Solve(Unit(1), x, transposed), 0);
    EXPECT_EQ(ERRCOM.messageNumber, 651);
  }
  double re = 5, im = 5;
  int exponent = 0;
  EXPECT_EQ(ComplexDeterminant(re, im, exponent), 0);
  EXPECT_EQ(ERRCOM.messageNumber, 627);
  EXPECT_EQ(re, 0.0);
  EXPECT_EQ(im, 0.0);
  EXPECT_EQ(exponent, 0);
}

TEST_F(ComplexLU, StatisticsOfTheComplexFactors) {
  struct Case {
    bool pivoting;
    bool full;
    int figures[5];
  } cases[] = {
      {false, true, {0, 0, 0, 0, 0}},
      {true, false, {3, 0, 0, 0, 0}},  // a diagonal: nothing left beside any pivot
      {true, true, {5, 1, 1, 0, 0}},   // a full 2 x 2 plus a separate variable
  };
  for (const Case& c : cases) {
    SetUp();
    CDense A(3);
    for (int i = 1; i <= 3; ++i) A(i, i) = 4.0;
    if (c.full) A(1, 2) = A(2, 1) = 1.0;
    LoadComplex(A, c.pivoting);
    int modified = 0;
    ASSERT_EQ(cmplxlu(modified), 1);
    int f[5] = {-1, -1, -1, -1, -1};
    ComplexLUStatistics(f[0], f[1], f[2], f[3], f[4]);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(f[k], c.figures[k]) << k;
    TearDown();
  }
}

// The assembly: frequency entries, a negative zero C counting as zero, the rewinding reader, and
// the store's edges.
TEST_F(ComplexLU, AssemblyAndFrequencyEntries) {
  Dense G(2), C(2);
  G(1, 1) = 2.0, G(1, 2) = G(2, 1) = -1.0, G(2, 2) = 3.0;
  C(1, 1) = 1e-3, C(2, 2) = 1.0;  // (2, 2) becomes -0.0 below
  Load(G, C, false);
  AddComplexCoefficient(-1.0, 2, 2, 2);
  AddComplexCoefficient(5.0, 0, 1, 1);  // a row 0: nothing
  AddComplexCoefficientAt(true, 0, 7.0);
  ComplexCoefMatrix.cCoefficients(FindPatternPosition(2, 2)) = -0.0;
  SetComplexFrequency(100.0, 2.0);
  const int p11 = FindPatternPosition(1, 1), p22 = FindPatternPosition(2, 2);
  EXPECT_DOUBLE_EQ(ComplexCoefMatrix.realPart(p11), 2.0 + 2.0 * 1e-3);
  EXPECT_DOUBLE_EQ(ComplexCoefMatrix.imagPart(p11), 0.1);
  EXPECT_EQ(ComplexCoefMatrix.realPart(p22), 3.0);
  EXPECT_EQ(ComplexCoefMatrix.imagPart(p22), 0.0);
  double value = 0, omega = 0, sigma = 0;
  int row = 0, column = 0;
  GetComplexFrequency(omega, sigma);
  EXPECT_EQ(omega, 100.0);
  EXPECT_EQ(sigma, 2.0);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(NextFrequencyEntry(value, row, column), 1);
    EXPECT_EQ(value, 1e-3);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(NextFrequencyEntry(value, row, column), 0);  // rewinds
  }
  // Entries added after the assembly; a second allocation in the run changes nothing.
  AddComplexEntry(1.0, -1.0, 2, 1);
  AddComplexEntry(1.0, -1.0, 0, 1);
  EXPECT_EQ(ComplexCoefMatrix.imagPart(FindPatternPosition(2, 1)), -1.0);
  const double* before = ComplexCoefMatrix.realPart.Data();
  EXPECT_EQ(AllocateComplexCoefMatrix(), 1);
  EXPECT_EQ(ComplexCoefMatrix.realPart.Data(), before);
  // omega = sigma = 0: the real part is G and the imaginary part zero.
  SetComplexFrequency(0.0, 0.0);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      const int p = FindPatternPosition(i, j);
      EXPECT_EQ(ComplexCoefMatrix.realPart(p), G(i, j));
      EXPECT_EQ(ComplexCoefMatrix.imagPart(p), 0.0);
    }
  // The transposed positions pair (i, j) with (j, i).
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      EXPECT_EQ(ComplexCoefMatrix.transposePosition(FindPatternPosition(i, j)), FindPatternPosition(j, i));
  FreeComplexCoefMatrix();
  EXPECT_FALSE(ComplexCoefMatrix.realPart.Exists());
  EXPECT_EQ(ComplexCoefMatrix.correctionCapacity, 0);
}

TEST_F(ComplexLU, OrderZeroAndOrderOne) {
  HandPattern none;
  none.blocs = {0};
  ASSERT_EQ(OrderPattern(none), 1);
  EXPECT_EQ(AllocateComplexCoefMatrix(), 1);
  EXPECT_FALSE(ComplexCoefMatrix.realPart.Exists());
  FreeMatrixStructure();
  OPTCOM.pivoting = 1;
  Dense G(1), C(1);
  G(1, 1) = 2.0;
  Load(G, C, true);
  EXPECT_EQ(ComplexCoefMatrix.pivoting, 0);  // one variable never pivots dynamically
}

// Fill-ins go in at the free positions, sorted into their row chains; when the free positions run
// out the matrix grows inside the insertion instead of writing past its end. Then a factorisation
// with many deferrals over the grown chains still solves exactly.
TEST_F(ComplexLU, FillInsertionGrowsTheMatrixWhenItIsFull) {
  std::mt19937 rng(21);
  const int n = 40;
  const CDense A = RandomMatrix(rng, n, 0.05, 8);
  LoadComplex(A, true);
  ComplexCoefMatrixRecord& y = ComplexCoefMatrix;
  const int capacity = y.capacity;
  int inserted = 0;
  for (int i = 1; i <= n && y.nextFree < capacity + 3; ++i)
    for (int j = 1; j <= n; ++j)
      if (ComplexInsertFillEntry(i, j) == 1) ++inserted;
  EXPECT_GT(y.capacity, capacity);
  EXPECT_LE(y.nextFree, y.capacity);
  EXPECT_EQ(ComplexInsertFillEntry(1, 1), 0);  // present
  for (int i = 1; i <= n; ++i) {
    int previous = 0;
    for (int p = y.rowHead(i); p != 0; p = y.link(p)) {
      EXPECT_GT(y.columnIndex(p), previous) << "row " << i;
      previous = y.columnIndex(p);
    }
  }
  // The inserted positions are zero: the factors are still those of A.
  int modified = 0;
  ASSERT_EQ(cmplxlu(modified), 1) << ERRCOM.messageNumber;
  EXPECT_GT(y.deferredCount, 0);
  Vec b(static_cast<std::size_t>(n), {1.0, 0.0}), x, reference;
  for (int transposed : {0, 1}) {
    ASSERT_EQ(Solve(b, x, transposed), 1);
    ASSERT_TRUE(DenseComplexSolve(transposed ? A.Transposed() : A, b, reference));
    EXPECT_LT(RelativeDifference(x, reference), 1e-9);
  }
}

// With an AC analysis and several blocs the pattern holds the fill of eliminating the whole system,
// so the complex LU across blocs is exact; the bloc orderings are those of a run without AC.
TEST_F(ComplexLU, SeveralBlocsKeepTheFillOfTheWholeSystemForAc) {
  std::mt19937 rng(17);
  for (int round = 0; round < 3; ++round) {
    const HandPattern layout = RandomNetwork(rng, 30, 4, 3, 0.12);
    std::vector<int> withoutAc, withAc;
    for (int ac : {0, 1}) {
      SetUp();
      RUNCOM.KOMAND(kAcKind) = ac;
      ASSERT_EQ(OrderPattern(layout), 1);
      std::vector<int>& order = ac != 0 ? withAc : withoutAc;
      const RunArray<int>*rowStart = nullptr, *columnIndex = nullptr, *pivotOrder = nullptr;
      GetMatrixPattern(rowStart, columnIndex, pivotOrder);
      for (int k = 1; k <= layout.n; ++k) order.push_back((*pivotOrder)(k));
      if (ac == 0) {
        TearDown();
        continue;
      }
      // A non-singular complex matrix over the marks: a dominant diagonal, random couplings.
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      CDense A(layout.n);
      for (int i = 1; i <= layout.n; ++i) A(i, i) = {8.0 + u(rng), u(rng)};
      for (auto [i, j] : layout.marks) A(i, j) = {u(rng), u(rng)}, A(j, i) = {u(rng), u(rng)};
      ASSERT_EQ(AllocateComplexCoefMatrix(), 1);
      SetComplexTolerances(1e-3, 1e12);
      for (int i = 1; i <= layout.n; ++i)
        for (int j = 1; j <= layout.n; ++j)
          if (A(i, j) != 0.0) {
            AddComplexCoefficient(A(i, j).real(), i, j, 1);
            AddComplexCoefficient(A(i, j).imag(), i, j, 2);
          }
      SetComplexFrequency(1.0, 0.0);
      n_ = layout.n;
      int modified = 0;
      ASSERT_EQ(cmplxlu(modified), 1);
      Vec b(static_cast<std::size_t>(layout.n)), x, reference;
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = {1.0 + i, 1.0};
      for (int transposed : {0, 1}) {
        ASSERT_EQ(Solve(b, x, transposed), 1);
        ASSERT_TRUE(DenseComplexSolve(transposed ? A.Transposed() : A, b, reference));
        EXPECT_LT(RelativeDifference(x, reference), 1e-10) << "round " << round << " T " << transposed;
      }
      TearDown();
    }
    EXPECT_EQ(withAc, withoutAc);
  }
}

// The pole-zero analysis forces dynamic pivoting on through the options: the next allocation of the
// complex matrix pivots.
TEST_F(ComplexLU, ForcedPivotingReachesTheComplexMatrix) {
  ResetOptionFlags();
  ForcePivoting();
  EXPECT_EQ(GetPivoting(), 1);
  HandPattern p;
  p.n = 3;
  p.blocs = OneBloc(3);
  p.marks = {{1, 2}, {2, 3}};
  ASSERT_EQ(OrderPattern(p), 1);
  ASSERT_EQ(AllocateComplexCoefMatrix(), 1);
  EXPECT_EQ(ComplexCoefMatrix.pivoting, 1);
  EXPECT_TRUE(ComplexCoefMatrix.link.Exists());
  EXPECT_FALSE(ComplexCoefMatrix.transposePosition.Exists());
  ResetOptionFlags();
}

// The product of normalised operands: each operand's decimal exponent (its log10 truncated toward
// zero) goes to the exponent, the mantissas multiply; subnormal and huge operands stay finite.
TEST_F(ComplexLU, NormalisedProducts) {
  struct Case {
    double aRe, aIm, bRe, bIm;
    double pRe, pIm;
    int exponent;
  } cases[] = {
      {2000.0, 0.0, 0.05, 0.0, 1.0, 0.0, 2},      // 2 x 10^3 times 0.5 x 10^-1
      {1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0},
      {0.0, -300.0, 0.0, 2.0, 6.0, 0.0, 2},        // -3j x 10^2 times 2j
      {1e-310, 0.0, 1e300, 0.0, 0.0, 0.0, 0},      // checked by value below
  };
  for (const Case& c : cases) {
    double re = 0, im = 0;
    int exponent = 0;
    CPXMUL(c.aRe, c.aIm, c.bRe, c.bIm, re, im, exponent);
    ASSERT_TRUE(std::isfinite(re) && std::isfinite(im));
    if (c.pRe == 0.0 && c.pIm == 0.0) {
      EXPECT_NEAR(re * std::pow(10.0, exponent), 1e-10, 1e-22);
      continue;
    }
    EXPECT_NEAR(re, c.pRe, 1e-12);
    EXPECT_NEAR(im, c.pIm, 1e-12);
    EXPECT_EQ(exponent, c.exponent);
  }
}

// A pivot tolerance of 0 never lets a zero diagonal be divided by: it is deferred.
TEST_F(ComplexLU, ZeroToleranceDefersZeroPivots) {
  CDense A(2);
  A(1, 2) = A(2, 1) = A(2, 2) = 1.0;
  A(1, 1) = 0.0;
  LoadComplex(A, true, 0.0);
  int modified = 0;
  ASSERT_EQ(cmplxlu(modified), 1);
  Vec x, reference;
  const Vec b = {{1.0, 1.0}, {2.0, 0.0}};
  ASSERT_EQ(Solve(b, x, 0), 1);
  ASSERT_TRUE(DenseComplexSolve(A, b, reference));
  EXPECT_LT(RelativeDifference(x, reference), 1e-14);
}

// Pivots whose squared size leaves the range of doubles (beyond 1e154 or below 1e-154) still divide
// right, in both ways of factorising and in both solves: the quotient of such a pivot once came
// out as 0 or infinite (a solve of exactly 0 reported as good, or 627 on a sound matrix).
TEST_F(ComplexLU, PivotsOfExtremeSizeDivideRight) {
  struct Case {
    const char* what;
    std::complex<double> a11, a12, a21, a22;
    bool fixedOrder = true;  // false: the fixed order refuses it (601), dynamic pivoting solves it
  };
  const Case cases[] = {{"a huge real pivot", {-1e300, 0}, {0, 0}, {0, 0}, {2, 1}},
                        {"a huge imaginary pivot", {0, 3e250}, {0, 0}, {0, 0}, {1, 0}},
                        {"a tiny pivot", {1e-200, 1e-200}, {0, 0}, {0, 0}, {1, -1}},
                        {"a huge pivot coupled to a normal one", {5e200, 0}, {1e200, 0}, {1e200, 0}, {3, 0}},
                        {"tiny couplings", {1e-170, 0}, {1e-170, 0}, {1e-170, 1e-170}, {1e-160, 0}},
                        // Its square leaves the range: the diagonal must still lose against its row.
                        {"a huge diagonal small against its row", {0, 0}, {1e240, 0}, {1e240, 0}, {1e212, 0}, false}};
  for (const Case& c : cases)
    for (bool pivoting : {false, true}) {
      if (!pivoting && !c.fixedOrder) continue;
      SCOPED_TRACE(std::string(c.what) + (pivoting ? ", pivoting" : ", fixed order"));
      SetUp();
      CDense A(2);
      A(1, 1) = c.a11, A(1, 2) = c.a12, A(2, 1) = c.a21, A(2, 2) = c.a22;
      LoadComplex(A, pivoting);
      int modified = -1;
      ASSERT_EQ(cmplxlu(modified), 1) << ERRCOM.messageNumber;
      const Vec b = {{1.0, 2.0}, {-3.0, 0.5}};
      for (int transposed : {0, 1}) {
        Vec x, reference;
        ASSERT_EQ(Solve(b, x, transposed), 1) << ERRCOM.messageNumber;
        ASSERT_TRUE(DenseComplexSolve(transposed != 0 ? A.Transposed() : A, b, reference));
        for (std::size_t i = 0; i < x.size(); ++i)
          EXPECT_LE(std::abs(x[i] - reference[i]), 1e-12 * std::abs(reference[i])) << "x" << i + 1;
      }
      TearDown();
    }
}

// The determinant is that of the factors: the product of the pivots as they stand in them, an
// enlarged pivot with its enlargement (the factors are those of the matrix with v added to that
// diagonal, v also where it turns a small negative pivot positive), a pivot whose square leaves the
// range of normal numbers at its own size and not at the scaled size its quotients use, and with
// dynamic pivoting (which enlarges nothing) the sign of the interchanges. Each case against the
// dense determinant of the matrix the factors are of. Variable 3 ties the others, so the pivot
// order takes 1 and 2 first: the small pivots are met before anything is added to them.
TEST_F(ComplexLU, DeterminantsAreThoseOfTheFactors) {
  using C = std::complex<double>;
  struct Case {
    const char* what;
    C a11, a13, a31, a22, a23, a32, a33;
    int enlarged;  // pivots the fixed order enlarges
  };
  const Case cases[] = {
      {"no pivot enlarged", {2, 1}, {1, -1}, {0.5, 0}, {-3, 2}, {1, 0}, {0, 1}, {4, 0}, 0},
      {"a zero pivot enlarged by 0.001 r", {0, 0}, {2, 0}, {2, 1}, {-3, 2}, {1, 0}, {0, 1}, {4, 0}, 1},
      {"a small negative pivot enlarged past zero", {-1e-9, 0}, {1, 0}, {1, 0}, {-3, 2}, {1, 0}, {0, 1}, {3, 0}, 1},
      {"a pivot beyond the range", {5e200, 0}, {1e200, 0}, {1e200, 1e199}, {0, 3}, {1, 0}, {1, 0}, {3, 0}, 0},
      {"an enlarged pivot whose square is below the range", {1e-200, 0}, {1e-170, 0}, {1e-170, 0}, {2, 0}, {1, 0},
       {1, 0}, {1e-160, 1e-161}, 1},
      {"two enlarged pivots", {0, 0}, {1, 0}, {1, 0}, {1e-4, 1e-4}, {1, 0}, {1, 1}, {5, 0}, 2},
  };
  for (const Case& c : cases)
    for (bool pivoting : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pivoting ? ", pivoting" : ", fixed order"));
      SetUp();
      CDense A(3);
      A(1, 1) = c.a11, A(1, 3) = c.a13, A(3, 1) = c.a31;
      A(2, 2) = c.a22, A(2, 3) = c.a23, A(3, 2) = c.a32, A(3, 3) = c.a33;
      LoadComplex(A, pivoting);
      int modified = -1;
      ASSERT_EQ(cmplxlu(modified), 1) << ERRCOM.messageNumber;
      EXPECT_EQ(modified, pivoting ? 0 : c.enlarged);
      CDense factored = A;
      for (int k = 1; k <= modified; ++k) {
        const int v = ComplexCoefMatrix.modifiedVariable(k);
        factored(v, v) += ComplexCoefMatrix.modifiedValue(k);
      }
      Cplx expected;
      Vec unused;
      ASSERT_TRUE(DenseComplexSolve(factored, {}, unused, &expected));
      double re = 0, im = 0;
      int exponent = 0;
      ASSERT_EQ(ComplexDeterminant(re, im, exponent), 1) << ERRCOM.messageNumber;
      EXPECT_LT(std::max(std::fabs(re), std::fabs(im)), 100.0);
      const Cplx ours = Cplx(re, im) * std::pow(10.0L, exponent);
      EXPECT_LT(std::abs(ours - expected) / std::abs(expected), 1e-10L) << re << ", " << im << " e" << exponent;
      TearDown();
    }
}

// A node that a source holds at 0 V solves to exactly 0, and the source's current to exactly 1: the
// solves divide a pivot's sum by the pivot, so a pivot divided by itself is 1 to the last bit. With
// the quotient taken through the pivot's reciprocal, V(A) came out near 5e-15 and the port mode,
// which reads it, found an admittance of 1.8e14 where the port has none (612). Variables V(A), V(B)
// and the current of E1 of E1(A,0)=0; R1(A,B)=1k; R2(B,0)=1k with the port's 50-ohm termination.
TEST_F(ComplexLU, ANodeASourceHoldsSolvesToAnExactZero) {
  CDense A(3);
  A(1, 1) = 1e-3 + 0.02, A(1, 2) = A(2, 1) = -1e-3, A(2, 2) = 2e-3;
  A(1, 3) = A(3, 1) = 1.0;
  LoadComplex(A, false);
  int modified = -1;
  ASSERT_EQ(cmplxlu(modified), 1);
  ASSERT_EQ(modified, 0);
  Vec x;
  ASSERT_EQ(Solve(Unit(1), x, 0), 1);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(x[2], 1.0);
}

// A solution beyond the range of doubles is no solution: the solve fails with 601 instead of
// answering infinite values as good.
TEST_F(ComplexLU, ASolutionBeyondTheRangeOfDoublesGives601) {
  for (bool pivoting : {false, true}) {
    SCOPED_TRACE(pivoting ? "pivoting" : "fixed order");
    SetUp();
    CDense A(2);
    A(1, 1) = {1e-10, 0}, A(2, 2) = {1, 0};
    LoadComplex(A, pivoting);
    int modified = -1;
    ASSERT_EQ(cmplxlu(modified), 1);
    Vec x;
    EXPECT_EQ(Solve({{1e300, 0}, {1, 0}}, x, 0), 0);
    EXPECT_EQ(ERRCOM.messageNumber, 601);
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    TearDown();
  }
}

// A loop of sources through a node whose diagonal is tiny: enlarging that pivot by r x 1000 x t
// (exactly 1 here) makes the factorised matrix itself singular, so the correction subtracts two
// huge, nearly equal vectors and nothing of the solution is left (it came out as zeros, reported as
// good). The solve now fails with 601, plain and transposed; the matrix without the enlargement is
// well conditioned and a pivot tolerance that enlarges by another amount solves it.
TEST_F(ComplexLU, AnEnlargedPivotThatMakesTheFactorsSingularFailsTheSolve) {
  HandPattern p;
  p.n = 4;
  p.blocs = {3, 1, 2, 3, 2};
  p.marks = {{1, 4}, {2, 4}};
  p.ties = {{2, 1, 4}};
  CDense A(4);
  A(1, 1) = 1e-14, A(1, 4) = -1, A(2, 2) = -1, A(2, 4) = 1, A(3, 3) = -1, A(4, 1) = -1, A(4, 2) = 1;
  const Vec b = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
  for (double tolerance : {1e-3, 1e-2}) {
    SetUp();
    RUNCOM.KOMAND(kAcKind) = 1;
    ASSERT_EQ(OrderPattern(p), 1);
    ASSERT_EQ(AllocateComplexCoefMatrix(), 1);
    SetComplexTolerances(tolerance, 1e12);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        if (A(i, j) != 0.0) AddComplexCoefficient(A(i, j).real(), i, j, 1);
    SetComplexFrequency(1.0, 0.0);
    n_ = 4;
    int modified = 0;
    ASSERT_EQ(cmplxlu(modified), 1);
    ASSERT_EQ(modified, 1);
    for (int transposed : {0, 1}) {
      SCOPED_TRACE("tolerance " + std::to_string(tolerance) + (transposed != 0 ? ", transposed" : ""));
      Vec x, reference;
      const int solved = Solve(b, x, transposed);
      if (tolerance == 1e-3) {
        EXPECT_EQ(solved, 0);
        EXPECT_EQ(ERRCOM.messageNumber, 601);
        EXPECT_GT(ERRCOM.conditionIndicator, 1e12);
        ERRCOM = ErrorRecord{};
        RUNCOM.KSTAT = kRunning;
      } else {
        ASSERT_EQ(solved, 1) << ERRCOM.messageNumber;
        ASSERT_TRUE(DenseComplexSolve(transposed != 0 ? A.Transposed() : A, b, reference));
        EXPECT_LT(RelativeDifference(x, reference), 1e-10);
      }
    }
    TearDown();
  }
}

}  // namespace
}  // namespace tirmex::test
