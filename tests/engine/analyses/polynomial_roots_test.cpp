// The polynomial root finder: roots of polynomials built from known roots (simple, multiple,
// complex pairs, spread magnitudes, high degree), the error radii that must enclose them, the slot
// layout of pairs and of roots at zero and at infinity, the coefficients handed back unchanged, and
// degenerate input answered by IERR with no number that is not finite.
#include "engine/analyses/polynomial_roots.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "engine/driver/session_resets.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {
namespace {

using Complex = std::complex<double>;

struct Solution {
  std::vector<Complex> roots;  // slot m at m - 1
  std::vector<float> radius;   // c(m) at m - 1
  std::vector<double> b;       // the coefficients as PZROOT handed them back
  int IERR = -1;
};

Solution Solve(std::vector<double> b, std::vector<float> c = {}) {
  const int n = static_cast<int>(b.size()) - 1;
  if (c.empty()) c.assign(b.size(), 0.0f);
  std::vector<double> roots(2 * n + 2, -7.0), reals(b.size() + 1);
  std::vector<float> words(3 * b.size());
  Solution s;
  PZROOT(b, n, roots, c, words, reals, s.IERR);
  for (int m = 1; m <= n; ++m) s.roots.emplace_back(roots[2 * m - 2], roots[2 * m - 1]);
  s.radius.assign(c.begin(), c.end());
  s.b = b;
  return s;
}

// Ascending real coefficients of lead * product of (z - r).
std::vector<double> FromRoots(const std::vector<Complex>& roots, double lead = 1.0) {
  std::vector<Complex> p{lead};
  for (const Complex& r : roots) {
    std::vector<Complex> q(p.size() + 1);
    for (std::size_t i = 0; i < p.size(); ++i) {
      q[i + 1] += p[i];
      q[i] -= r * p[i];
    }
    p = q;
  }
  std::vector<double> b;
  for (const Complex& v : p) b.push_back(v.real());
  return b;
}

// An uncertainty for each coefficient of FromRoots that covers its rounding: the polynomial of the
// exact roots lies within it, so the radii must reach the exact roots.
std::vector<float> RoundingBound(const std::vector<Complex>& roots, double lead = 1.0) {
  std::vector<Complex> moduli;
  for (const Complex& r : roots) moduli.emplace_back(-std::abs(r), 0.0);
  std::vector<float> c;
  const double n = static_cast<double>(roots.size());
  for (double m : FromRoots(moduli, std::fabs(lead))) c.push_back(static_cast<float>(4.0 * n * 2.3e-16 * m));
  return c;
}

std::vector<Complex> Conjugated(std::vector<Complex> roots) {
  const std::size_t n = roots.size();
  for (std::size_t i = 0; i < n; ++i)
    if (roots[i].imag() != 0.0) roots.push_back(std::conj(roots[i]));
  return roots;
}

class RootFinder : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
  }
};

TEST_F(RootFinder, KnownRootsAreFoundAndTheirRadiiEncloseThem) {
  struct Case {
    const char* name;
    std::vector<Complex> roots;  // one of each conjugate pair
    double lead;
    double tolerance;  // relative to max(1, |root|)
  };
  std::vector<Complex> unity16Upper{1.0, -1.0}, pairs;
  for (int k = 1; k < 8; ++k) unity16Upper.push_back(std::polar(1.0, 2 * M_PI * k / 16));
  for (int k = 1; k <= 12; ++k) pairs.push_back(std::polar(0.5 + 0.25 * k, 0.2 + 0.2 * k));
  const Case cases[] = {
      {"three real", {1.0, 2.0, 3.0}, 1.0, 1e-12},
      {"pair and real", {{-1.0, 2.0}, 0.5}, 2.0, 1e-12},
      {"imaginary pair", {{0.0, 1.0}}, 1.0, 1e-14},
      {"double root", {1.0, 1.0, -2.0}, 1.0, 1e-6},
      {"triple root", {1.0, 1.0, 1.0}, 1.0, 1e-4},
      {"double pair", {{1.0, 1.0}, {1.0, 1.0}}, 1.0, 1e-6},
      {"spread magnitudes", {1e-3, 1.0, 1e3, {-50.0, 400.0}}, 1.0, 1e-10},
      {"one to ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1.0, 1e-7},
      {"roots of unity", unity16Upper, 1.0, 1e-12},
      {"twelve pairs", pairs, 3.0, 1e-9},
      {"negative lead", {-4.0, {0.25, -3.0}}, -5.0, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Complex> all = Conjugated(c.roots);
    const std::vector<double> b = FromRoots(all, c.lead);
    const Solution s = Solve(b, RoundingBound(all, c.lead));
    ASSERT_EQ(s.IERR, kRootsFound);
    EXPECT_EQ(s.b, b);
    ASSERT_EQ(s.roots.size(), all.size());
    // Every true root lies within the radius of a computed one, close to it.
    std::vector<bool> used(all.size(), false);
    for (const Complex& r : all) {
      int best = -1;
      for (std::size_t m = 0; m < s.roots.size(); ++m)
        if (!used[m] && (best < 0 || std::abs(s.roots[m] - r) < std::abs(s.roots[best] - r))) best = static_cast<int>(m);
      ASSERT_GE(best, 0);
      used[best] = true;
      const double distance = std::abs(s.roots[best] - r);
      EXPECT_LE(distance, c.tolerance * std::max(1.0, std::abs(r))) << r;
      EXPECT_LE(distance, s.radius[best]) << r;
      EXPECT_TRUE(std::isfinite(s.radius[best]));
    }
  }
}

TEST_F(RootFinder, HighDegree) {
  // z^64 - 1, whose coefficients are exact: the 64 roots of unity.
  std::vector<double> b(65, 0.0);
  b[0] = -1.0;
  b[64] = 1.0;
  Solution s = Solve(b);
  ASSERT_EQ(s.IERR, kRootsFound);
  for (int k = 0; k < 64; ++k) {
    const Complex r = std::polar(1.0, 2.0 * M_PI * k / 64.0);
    double best = 1e9;
    float radius = 0.0f;
    for (std::size_t m = 0; m < s.roots.size(); ++m)
      if (std::abs(s.roots[m] - r) < best) {
        best = std::abs(s.roots[m] - r);
        radius = s.radius[m];
      }
    EXPECT_LT(best, 1e-13) << k;
    EXPECT_LE(best, radius) << k;
  }
  // Degree 40: ten real roots and fifteen pairs spread over [-2, 2] x [-2.1, 2.1].
  std::vector<Complex> roots;
  for (int i = 0; i < 10; ++i) roots.emplace_back(-1.9 + 0.41 * i, 0.0);
  for (int i = 0; i < 15; ++i) roots.emplace_back(std::cos(0.4 * i) * (0.6 + 0.09 * i), 0.1 + 0.13 * i);
  const std::vector<Complex> all = Conjugated(roots);
  s = Solve(FromRoots(all), RoundingBound(all));
  ASSERT_EQ(s.IERR, kRootsFound);
  for (const Complex& r : all) {
    bool inside = false;
    double best = 1e9;
    for (std::size_t m = 0; m < s.roots.size(); ++m) {
      best = std::min(best, std::abs(s.roots[m] - r));
      inside = inside || std::abs(s.roots[m] - r) <= s.radius[m];
    }
    EXPECT_LT(best, 1e-6) << r;
    EXPECT_TRUE(inside) << r;
  }
}

TEST_F(RootFinder, PairsTakeAdjacentSlotsWithOppositeImaginaryParts) {
  const Solution s = Solve({1.0, 0.0, 1.0});  // z^2 + 1
  ASSERT_EQ(s.IERR, kRootsFound);
  EXPECT_NEAR(s.roots[0].real(), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(s.roots[0].imag()), 1.0, 1e-15);
  EXPECT_EQ(s.roots[1], std::conj(s.roots[0]));
  EXPECT_EQ(s.radius[0], s.radius[1]);

  // A real root between two pairs: each pair in two adjacent slots, conjugate below.
  const std::vector<double> b = FromRoots(Conjugated({{1.0, 2.0}, 3.0, {-2.0, 0.5}}));
  const Solution t = Solve(b);
  ASSERT_EQ(t.IERR, kRootsFound);
  for (std::size_t m = 0; m < t.roots.size(); ++m) {
    if (t.roots[m].imag() == 0.0) continue;
    ASSERT_LT(m + 1, t.roots.size());
    EXPECT_EQ(t.roots[m + 1], std::conj(t.roots[m]));
    EXPECT_EQ(t.radius[m + 1], t.radius[m]);
    ++m;
  }
}

TEST_F(RootFinder, DegreeOneIsDividedOut) {
  const Solution s = Solve({6.0, -2.0});
  ASSERT_EQ(s.IERR, kRootsFound);
  EXPECT_EQ(s.roots[0], Complex(3.0, 0.0));
  EXPECT_EQ(s.b, (std::vector<double>{6.0, -2.0}));
  EXPECT_GE(s.radius[0], 0.0f);
  EXPECT_LT(s.radius[0], 1e-13f);
}

TEST_F(RootFinder, ZeroCoefficientsGiveRootsAtZeroAndAtInfinity) {
  const float BIG = static_cast<float>(1e38 / 10);
  // Leading zeros: (z - 1)(z - 2) written as a polynomial of degree 4.
  Solution s = Solve({2.0, -3.0, 1.0, 0.0, 0.0});
  ASSERT_EQ(s.IERR, kRootsFound);
  EXPECT_EQ(s.roots[3], Complex(BIG, 0.0));
  EXPECT_EQ(s.roots[2], Complex(BIG, 0.0));
  EXPECT_EQ(s.radius[3], BIG);
  EXPECT_EQ(s.radius[2], BIG);
  EXPECT_NEAR(std::min(s.roots[0].real(), s.roots[1].real()), 1.0, 1e-14);
  EXPECT_NEAR(std::max(s.roots[0].real(), s.roots[1].real()), 2.0, 1e-14);
  EXPECT_EQ(s.b, (std::vector<double>{2.0, -3.0, 1.0, 0.0, 0.0}));

  // Trailing zeros: z^2 (z - 1)(z - 2); the zero roots come without iteration, exactly 0.
  s = Solve({0.0, 0.0, 2.0, -3.0, 1.0});
  ASSERT_EQ(s.IERR, kRootsFound);
  int zeros = 0;
  for (std::size_t m = 0; m < s.roots.size(); ++m) {
    if (s.roots[m] == Complex(0.0, 0.0)) {
      ++zeros;
      EXPECT_GE(s.radius[m], 0.0f);
      EXPECT_LT(s.radius[m], 1e-6f);
    }
  }
  EXPECT_EQ(zeros, 2);

  // Only a constant: every root at infinity; nothing at all: the same.
  for (const std::vector<double>& b : {std::vector<double>{5.0, 0.0, 0.0}, std::vector<double>{0.0, 0.0, 0.0}}) {
    s = Solve(b);
    ASSERT_EQ(s.IERR, kRootsFound);
    for (int m = 0; m < 2; ++m) {
      EXPECT_EQ(s.roots[m], Complex(BIG, 0.0));
      EXPECT_EQ(s.radius[m], BIG);
    }
  }
}

TEST_F(RootFinder, CoincidentRootsShareOneClusterRadius) {
  const Solution s = Solve(FromRoots({2.0, 2.0, -1.0}));
  ASSERT_EQ(s.IERR, kRootsFound);
  std::vector<int> near2;
  for (std::size_t m = 0; m < 3; ++m)
    if (std::abs(s.roots[m] - 2.0) < 1e-4) near2.push_back(static_cast<int>(m));
  ASSERT_EQ(near2.size(), 2u);
  for (int m : near2) {
    // The radius of either root reaches the other computed root and the true double root.
    EXPECT_GE(s.radius[m], std::abs(s.roots[near2[0]] - s.roots[near2[1]]));
    EXPECT_GE(s.radius[m], std::abs(s.roots[m] - 2.0));
  }
}

TEST_F(RootFinder, RadiiCoverTheStatedCoefficientUncertainty) {
  // Coefficients known to 1e-6 relative: any polynomial within them has its roots in the disks.
  const std::vector<double> b = FromRoots({1.0, 2.0, 3.0, {-1.0, 1.0}, {-1.0, -1.0}});
  std::vector<float> c;
  for (double v : b) c.push_back(static_cast<float>(1e-6 * std::fabs(v)));
  const Solution s = Solve(b, c);
  ASSERT_EQ(s.IERR, kRootsFound);
  const double signs[3][6] = {{1, -1, 1, -1, 1, -1}, {1, 1, -1, -1, 1, 1}, {-1, 1, 1, -1, -1, 1}};
  for (const auto& sign : signs) {
    std::vector<double> perturbed = b;
    for (std::size_t j = 0; j < b.size(); ++j) perturbed[j] += 0.99 * sign[j] * c[j];
    const Solution p = Solve(perturbed);
    ASSERT_EQ(p.IERR, kRootsFound);
    for (const Complex& r : p.roots) {
      bool inside = false;
      for (std::size_t m = 0; m < s.roots.size(); ++m) inside = inside || std::abs(r - s.roots[m]) <= s.radius[m];
      EXPECT_TRUE(inside) << r;
    }
  }
  // A tighter statement gives tighter disks.
  const Solution exact = Solve(b);
  for (std::size_t m = 0; m < s.roots.size(); ++m) EXPECT_LT(exact.radius[m], s.radius[m]);
}

TEST_F(RootFinder, DegenerateInputIsRefusedWithoutNumbersThatAreNotFinite) {
  struct Case {
    const char* name;
    std::vector<double> b;
    std::vector<float> c;
  };
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  const Case cases[] = {
      {"not a number", {1.0, nan, 1.0}, {}},
      {"infinite lead", {1.0, 2.0, inf}, {}},
      {"infinite constant", {-inf, 1.0}, {}},
      {"uncertainty not a number", {2.0, 3.0, 1.0}, {0.0f, std::nanf(""), 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solution s = Solve(c.b, c.c);
    EXPECT_EQ(s.IERR, kRootsNotFound);
    for (const Complex& r : s.roots) {
      EXPECT_TRUE(std::isfinite(r.real()));
      EXPECT_TRUE(std::isfinite(r.imag()));
    }
    EXPECT_EQ(s.b.size(), c.b.size());
  }
  // Work arrays too short for the degree: refused, nothing touched.
  std::vector<double> b{2.0, -3.0, 1.0}, roots(4, -7.0), reals(3);
  std::vector<float> c(3, 0.0f), words(8);
  int IERR = -1;
  PZROOT(b, 2, roots, c, words, reals, IERR);
  EXPECT_EQ(IERR, kRootsNotFound);
  EXPECT_EQ(roots, std::vector<double>(4, -7.0));
  // Degree 0 has no roots.
  PZROOT(b, 0, roots, c, words, reals, IERR);
  EXPECT_EQ(IERR, kRootsFound);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

TEST_F(RootFinder, RadiusOverflowIsReported) {
  // The product over the roots outside a small root's circle passes 1e38.
  const std::vector<double> b = FromRoots({1.0, 1e10, 2e10, 3e10, 4e10, 5e10, 6e10});
  const Solution s = Solve(b);
  EXPECT_EQ(s.IERR, kRadiusOverflow);
}

TEST_F(RootFinder, EvaluationAndStepAgreeWithComplexArithmetic) {
  const std::vector<double> a{2.0, -3.0, 0.5, 4.0, -1.25};  // descending
  const View1<const double> view(a.data(), static_cast<long>(a.size()));
  for (const Complex z : {Complex(0.7, 0.0), Complex(-1.3, 0.4), Complex(0.2, -2.5), Complex(0.0, 1.0)}) {
    Complex expected = 0.0;
    for (double v : a) expected = expected * z + v;
    ComplexValue p;
    const double f = PZEVAL({z.real(), z.imag()}, p, static_cast<int>(a.size()), view);
    EXPECT_NEAR(p.re, expected.real(), 1e-13 * std::abs(expected) + 1e-14);
    EXPECT_NEAR(p.im, expected.imag(), 1e-13 * std::abs(expected) + 1e-14);
    EXPECT_NEAR(f, std::norm(expected), 1e-12 * std::norm(expected) + 1e-14);
  }
  for (const auto& [p, d] : {std::pair{Complex(1.0, 2.0), Complex(3.0, -4.0)}, std::pair{Complex(-2.0, 0.0), Complex(0.0, 1e-200)},
                             std::pair{Complex(1e200, 1e200), Complex(1e150, -1e150)}}) {
    ComplexValue step;
    PZSTEP({p.real(), p.imag()}, {d.real(), d.imag()}, step);
    const Complex expected = -(p / d);
    EXPECT_NEAR(step.re, expected.real(), 1e-14 * std::abs(expected));
    EXPECT_NEAR(step.im, expected.imag(), 1e-14 * std::abs(expected));
  }
}

TEST_F(RootFinder, PrecisionIsMeasuredNearTheDoubleRounding) {
  const double eps = RootFinderPrecision();
  EXPECT_GT(eps, 1.1e-16);
  EXPECT_LT(eps, 1.13e-16);
}

}  // namespace
}  // namespace tirmex
