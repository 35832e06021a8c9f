#include "engine/evaluation/value_and_derivatives.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tirmex {
namespace {

// Both sets of variables are (x, y), so that the first-set, second-set and mixed columns of an
// entry hold the gradient twice and the Hessian: the closed forms below are the oracle.
constexpr EntryColumns kBothSets{2, 2};
constexpr int kWidth = 9;
using Words = std::array<double, kWidth>;

// An entry over words with value v, gradient g and Hessian h (column (i, j) = h[i-1][j-1]).
ValueAndDerivatives Fill(Words& w, double v, std::array<double, 2> g, std::array<std::array<double, 2>, 2> h) {
  ValueAndDerivatives e(w.data(), kBothSets);
  e.Value() = v;
  for (int i = 1; i <= 2; ++i) {
    e.First(i) = g[static_cast<std::size_t>(i - 1)];
    e.Second(i) = g[static_cast<std::size_t>(i - 1)];
    for (int j = 1; j <= 2; ++j) e.Mixed(i, j) = h[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  }
  return e;
}

void ExpectGradientAndHessian(ValueAndDerivatives e, std::array<double, 2> g,
                              std::array<std::array<double, 2>, 2> h) {
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NEAR(e.First(i), g[static_cast<std::size_t>(i - 1)], 1e-12) << "first " << i;
    EXPECT_NEAR(e.Second(i), g[static_cast<std::size_t>(i - 1)], 1e-12) << "second " << i;
    for (int j = 1; j <= 2; ++j)
      EXPECT_NEAR(e.Mixed(i, j), h[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)], 1e-12)
          << "mixed " << i << "," << j;
  }
}

TEST(ValueAndDerivatives, ColumnsLieWhereTheCallersReadThem) {
  // N1 = 2, N2 = 1: column (i, j) at offset i + 3 j.
  std::array<double, 6> w{0, 1, 2, 3, 4, 5};
  const ValueAndDerivatives e(w.data(), EntryColumns{2, 1});
  EXPECT_EQ(e.Width(), 6);
  EXPECT_EQ(e.Value(), 0);
  EXPECT_EQ(e.First(2), 2);
  EXPECT_EQ(e.Second(1), 3);
  EXPECT_EQ(e.Mixed(1, 1), 4);
  EXPECT_EQ(e.Mixed(2, 1), 5);
  e.SetConstant(7);
  EXPECT_EQ(w, (std::array<double, 6>{7, 0, 0, 0, 0, 0}));
}

// f(a, b) = a / b with a = x y and b = x + y, at (x, y) = (2, 3): the columns of the result are the
// gradient and Hessian of x y / (x + y).
TEST(ValueAndDerivatives, ChainRuleOfTwoOperandsGivesGradientAndHessian) {
  const double x = 2, y = 3;
  Words aw{}, bw{};
  const ValueAndDerivatives a = Fill(aw, x * y, {y, x}, {{{0, 1}, {1, 0}}});
  const ValueAndDerivatives b = Fill(bw, x + y, {1, 1}, {{{0, 0}, {0, 0}}});
  const double av = a.Value(), bv = b.Value();
  Partials p;
  p.fa = 1 / bv;
  p.fb = -av / (bv * bv);
  p.fab = -1 / (bv * bv);
  p.fbb = 2 * av / (bv * bv * bv);
  a.Value() = av / bv;
  ApplyChainRule(a, b, p);
  const double s = x + y, s3 = s * s * s;
  // d/dx = y^2 / s^2, d2/dx2 = -2 y^2 / s^3, d2/dxdy = 2 x y / s^3, d2/dy2 = -2 x^2 / s^3.
  ExpectGradientAndHessian(a, {y * y / (s * s), x * x / (s * s)},
                           {{{-2 * y * y / s3, 2 * x * y / s3}, {2 * x * y / s3, -2 * x * x / s3}}});
  EXPECT_DOUBLE_EQ(a.Value(), 1.2);
}

// f(a) = sin a with a = x y: the one-operand rule.
TEST(ValueAndDerivatives, ChainRuleOfOneOperandGivesGradientAndHessian) {
  const double x = 0.5, y = 1.5;
  Words aw{};
  const ValueAndDerivatives a = Fill(aw, x * y, {y, x}, {{{0, 1}, {1, 0}}});
  Partials p;
  p.fa = std::cos(x * y);
  p.faa = -std::sin(x * y);
  a.Value() = std::sin(x * y);
  ApplyChainRule(a, p);
  const double c = std::cos(x * y), s = std::sin(x * y);
  ExpectGradientAndHessian(a, {y * c, x * c}, {{{-y * y * s, c - x * y * s}, {c - x * y * s, -x * x * s}}});
}

// Only the columns the entry has are formed: with N2 = 0 a first-set column is fa a_i + fb b_i, and a
// partial of exactly 0 leaves its operand's column unread (an infinite one gives no NaN).
TEST(ValueAndDerivatives, ChainRuleWithOneSetAndAZeroPartial) {
  std::array<double, 3> aw{2, 1, 0}, bw{5, INFINITY, 1};
  const ValueAndDerivatives a(aw.data(), EntryColumns{2, 0});
  const ValueAndDerivatives b(bw.data(), EntryColumns{2, 0});
  Partials p;
  p.fa = 3;
  ApplyChainRule(a, b, p);
  EXPECT_EQ(aw, (std::array<double, 3>{2, 3, 0}));
}

}  // namespace
}  // namespace tirmex
