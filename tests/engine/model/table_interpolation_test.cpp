#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/evaluation/table_records.hpp"
#include "model_test_support.hpp"

namespace tirmex::test {
namespace {

double Encoded(int k) { return (Reg(k) + 0.10000000149011612) * 1.0000000000000005e+200; }

class InterpolationTest : public ModelTest {
 protected:
  // The table function without derivative requests.
  static double Lookup(int t, double a1, double a2, int& status, double* dfda1 = nullptr, double* dfda2 = nullptr) {
    double d1 = 0, d2 = 0;
    int k = 0;
    double v = EvaluateTableFunction(a1, a2, d1, d2, {}, t, k, {}, {}, status);
    if (dfda1 != nullptr) *dfda1 = d1;
    if (dfda2 != nullptr) *dfda2 = d2;
    return v;
  }
  static int Grid(const std::vector<double>& xs, const std::vector<std::vector<double>>& columns) {
    int tableClass = 2;
    initab(tableClass);
    for (double x : xs) AppendTableValue(x);
    for (const auto& column : columns)
      for (double v : column) AppendTableValue(v);
    int form[5] = {2, 2, static_cast<int>(xs.size()), static_cast<int>(columns.size()), 0};
    int layout = -1;
    EXPECT_EQ(termtab(form, layout), 1);
    return TableCount();
  }
  static int Family(const std::vector<std::vector<double>>& curves) {
    int tableClass = 2;
    initab(tableClass);
    for (std::size_t k = 0; k < curves.size(); ++k) {
      if (k > 0) tabbloc();
      for (double v : curves[k]) AppendTableValue(v);
    }
    int form[5] = {2, 2, -1, static_cast<int>(curves.size()) + 1, 0};
    int layout = 1;
    EXPECT_EQ(termtab(form, layout), 1);
    return TableCount();
  }
  static double Spline(int t, double x, double s1, double s2, int& status, double* slope = nullptr) {
    double d = 0;
    double v = EvaluateSpline(x, s1, s2, d, t, status);
    if (slope != nullptr) *slope = d;
    return v;
  }
  static double Steps(int t, double x, double w) {
    double d = 1;
    int status = 0;
    double v = EvaluateSteps(x, w, d, t, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(d, 0.0);
    return v;
  }
};

TEST_F(InterpolationTest, ColumnLookupSelectsColumnsAndExtrapolates) {
  // Two value columns: y1 = 2x, y2 = 10 - x.
  int t = DefineTable({0, 0, 10, 1, 2, 9, 3, 6, 7}, 2, 2);
  struct Case {
    double selector, x, value;
    int status;
  };
  const Case cases[] = {
      {1, 0.5, 1, 0},  {0.3, 2, 4, 0},   {2.0, 2, 8, 0}, {2.85, 2, 8, 0}, {0.7, 2, 2, 0},  // 0.7: abscissae
      {1, -1, -2, 0},  {1, 5, 10, 0},    {2, 5, 5, 0},   {2.9, 1, 0, 1},  {3.0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    int status = -1;
    double d1 = -1, d2 = 0;
    EXPECT_DOUBLE_EQ(Lookup(t, c.selector, c.x, status, &d1, &d2), c.value);
    EXPECT_EQ(status, c.status);
    if (c.status == 0) EXPECT_EQ(d1, 0.0);
  }
  int status = 0;
  double d2 = 0;
  Lookup(t, 1, 1.5, status, nullptr, &d2);
  EXPECT_DOUBLE_EQ(d2, 2.0);

  // Through the interpreter a missing column is message 760.
  KK(60) = -t;
  DefineFunction(42, 1, {Reg(6001), 2, Call(60)});
  VV(6001) = 3.0;
  Evaluate(42, {1}, {1.0});
  EXPECT_EQ(ERRCOM.messageNumber, 760);
}

TEST_F(InterpolationTest, RepeatedTableReducesItsArgument) {
  int t = DefineTable({0, 0, 5, 5, 10, 0});
  int unused = 0;
  ASSERT_EQ(CheckPeriodicTable(unused), 1);
  int status = 0;
  EXPECT_DOUBLE_EQ(Lookup(t, 1, 25, status), 5.0);
  EXPECT_DOUBLE_EQ(Lookup(t, 1, 22, status), 2.0);
  EXPECT_DOUBLE_EQ(Lookup(t, 1, -5, status), -5.0);  // reduced to -5, then the first segment
}

// f = z at the grid points (x, y); between them the two-argument rule of the table.
TEST_F(InterpolationTest, GridInterpolatesAlongXOnTwoCurvesAndBetweenThem) {
  int t = Grid({0, 1, 3}, {{10, 0, 1, 5}, {20, 2, 4, 6}, {40, 3, 3, 3}});
  auto expected = [](double x, double y) {
    // Curves 10 and 20 below y = 20, else 20 and 40; on each the segment around x.
    auto onCurve = [x](double x0, double f0, double x1, double f1) { return f0 + (x - x0) * (f1 - f0) / (x1 - x0); };
    double g1, g2, ylo, yhi;
    bool lowPair = y < 20;
    bool firstSegment = x < 1;
    if (lowPair) {
      g1 = firstSegment ? onCurve(0, 0, 1, 1) : onCurve(1, 1, 3, 5);
      g2 = firstSegment ? onCurve(0, 2, 1, 4) : onCurve(1, 4, 3, 6);
      ylo = 10, yhi = 20;
    } else {
      g1 = firstSegment ? onCurve(0, 2, 1, 4) : onCurve(1, 4, 3, 6);
      g2 = 3;
      ylo = 20, yhi = 40;
    }
    return g1 + (y - ylo) * (g2 - g1) / (yhi - ylo);
  };
  const double points[][2] = {{0.5, 15}, {2, 12}, {2, 30}, {0.25, 35}, {2, 5}, {4, 50}, {-1, 15}};
  for (const auto& p : points) {
    int status = 0;
    double d1 = 0, d2 = 0;
    double v = Lookup(t, p[0], p[1], status, &d1, &d2);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(v, expected(p[0], p[1]), 1e-12) << p[0] << " " << p[1];
    double h = 1e-6;
    EXPECT_NEAR(d1, (expected(p[0] + h, p[1]) - expected(p[0] - h, p[1])) / (2 * h), 1e-6);
    EXPECT_NEAR(d2, (expected(p[0], p[1] + h) - expected(p[0], p[1] - h)) / (2 * h), 1e-6);
  }
}

TEST_F(InterpolationTest, FamilyOfCurvesWithTheirOwnAbscissae) {
  int t = Family({{1, 0, 0, 2, 2}, {3, 0, 10, 1, 11, 4, 14}});
  int status = 0;
  // Lower curve y = x at x = 1.5: 1.5; upper curve between (1, 11) and (4, 14): 11.5; halfway at 2.
  EXPECT_DOUBLE_EQ(Lookup(t, 1.5, 2, status), 6.5);
  EXPECT_EQ(status, 0);
}

// The derivative by a register that a table entry names, against a change of the register.
TEST_F(InterpolationTest, GridDerivativesByReferencedEntries) {
  VV(7001) = 1.0;  // an abscissa shared by both curves
  VV(7002) = 4.0;  // a value of the upper curve
  VV(7003) = 20.0;  // the upper curve's parameter
  int t = Grid({0, Encoded(7001), 3}, {{10, 0, 1, 5}, {Encoded(7003), 2, Encoded(7002), 6}});
  std::vector<double> output(3);
  const std::vector<int> codes{Reg(7001), Reg(7002), Reg(7003)};
  const std::vector<int> positions{1, 2, 3};
  auto value = [&](double x, double y) {
    int status = 0, k = 3;
    double d1, d2;
    return EvaluateTableFunction(x, y, d1, d2, output, t, k, codes, positions, status);
  };
  for (const auto& p : {std::pair{0.5, 15.0}, std::pair{2.0, 12.0}}) {
    value(p.first, p.second);
    std::vector<double> derivatives = output;
    for (int r = 0; r < 3; ++r) {
      double& reg = VV(7001 + r);
      double keep = reg, h = 1e-6;
      reg = keep + h;
      double up = value(p.first, p.second);
      reg = keep - h;
      double down = value(p.first, p.second);
      reg = keep;
      EXPECT_NEAR(derivatives[r], (up - down) / (2 * h), 1e-6) << "register " << r;
    }
  }
}

// The slopes' derivatives by the referenced entries (the mixed columns of a call asked for by a
// variable and by a parameter), against a change of each register: a column of one variable, a grid
// and a family of curves, the references standing for abscissae, values and curve parameters.
TEST_F(InterpolationTest, SlopeDerivativesByReferencedEntries) {
  VV(7001) = 1.0;
  VV(7002) = 4.0;
  VV(7003) = 20.0;
  const std::vector<int> codes{Reg(7001), Reg(7002), Reg(7003)};
  const std::vector<int> positions{1, 2, 3};
  struct Case {
    const char* name;
    int table;
    std::vector<std::pair<double, double>> points;
  };
  const Case cases[] = {
      {"column", DefineTable({0, 0, Encoded(7001), Encoded(7002), 3, 5}), {{1.0, 0.5}, {1.0, 2.0}}},
      {"grid", Grid({0, Encoded(7001), 3}, {{10, 0, 1, 5}, {Encoded(7003), 2, Encoded(7002), 6}}),
       {{0.5, 15.0}, {2.0, 12.0}}},
      {"family", Family({{10, 0, 0, Encoded(7001), 2}, {Encoded(7003), 0, 1, 2, Encoded(7002)}}),
       {{0.5, 15.0}, {1.5, 12.0}}},
  };
  for (const Case& c : cases) {
    auto slopes = [&](double x, double y, std::vector<double>& s1, std::vector<double>& s2) {
      int status = 0, k = 3;
      double d1 = 0, d2 = 0;
      std::vector<double> output(3);
      s1.assign(3, -1.0);
      s2.assign(3, -1.0);
      EvaluateTableFunction(x, y, d1, d2, output, c.table, k, codes, positions, status, s1, s2);
      EXPECT_EQ(status, 0) << c.name;
      return std::pair{d1, d2};
    };
    for (const auto& [x, y] : c.points) {
      std::vector<double> s1, s2, spare1, spare2;
      slopes(x, y, s1, s2);
      for (int r = 0; r < 3; ++r) {
        double& reg = VV(7001 + r);
        const double keep = reg, h = 1e-6;
        reg = keep + h;
        const auto up = slopes(x, y, spare1, spare2);
        reg = keep - h;
        const auto down = slopes(x, y, spare1, spare2);
        reg = keep;
        EXPECT_NEAR(s1[r], (up.first - down.first) / (2 * h), 1e-6) << c.name << " register " << r << " at " << x;
        EXPECT_NEAR(s2[r], (up.second - down.second) / (2 * h), 1e-6) << c.name << " register " << r << " at " << x;
      }
    }
  }
}

TEST_F(InterpolationTest, ReferencesThatCollapseAnIntervalAreRefused) {
  VV(7001) = 2.0;
  int t = DefineTable({0, 0, Encoded(7001), 1, 3, 5});
  int status = 0;
  EXPECT_DOUBLE_EQ(Lookup(t, 1, 1, status), 0.5);
  VV(7001) = 0.0;  // now equal to the first abscissa
  Lookup(t, 1, -1.0, status);
  EXPECT_EQ(status, kTableNotIncreasing);

  KK(60) = -t;
  DefineFunction(42, 1, {Reg(6001), 2, Call(60)});
  VV(6001) = 1.0;
  VV(7001) = 0.0;
  Evaluate(42, {1}, {-1.0});
  EXPECT_EQ(ERRCOM.messageNumber, 520);

  SetUp();
  VV(7003) = 10.0;
  t = Grid({0, 1}, {{10, 0, 1}, {Encoded(7003), 2, 4}});
  Lookup(t, 0.5, 12, status);
  EXPECT_EQ(status, kTableNotIncreasing);
}

// Second derivatives of the cubic spline through (x_i, y_i), solved densely from its conditions:
// continuity of the first derivative at the inner points, and at the ends either the given slopes,
// zero curvature, or (periodic) equal curvature and equal slope at both ends.
std::vector<double> DenseSpline(const std::vector<double>& x, const std::vector<double>& y, bool startGiven,
                                double y1p, bool endGiven, double ymp, bool periodic) {
  const int m = static_cast<int>(x.size());
  std::vector<std::vector<double>> A(m, std::vector<double>(m + 1, 0.0));
  auto h = [&](int i) { return x[i + 1] - x[i]; };
  auto d = [&](int i) { return (y[i + 1] - y[i]) / h(i); };
  // Slope at the left end of interval i: d_i - h_i (2 s_i + s_{i+1}) / 6; at the right end:
  // d_i + h_i (s_i + 2 s_{i+1}) / 6.
  for (int i = 1; i < m - 1; ++i) {
    A[i][i - 1] = h(i - 1) / 6;
    A[i][i] = (h(i - 1) + h(i)) / 3;
    A[i][i + 1] = h(i) / 6;
    A[i][m] = d(i) - d(i - 1);
  }
  if (startGiven) {
    A[0][0] = -h(0) / 3;
    A[0][1] = -h(0) / 6;
    A[0][m] = y1p - d(0);
  } else if (periodic) {
    A[0][0] = 1;
    A[0][m - 1] = -1;
  } else {
    A[0][0] = 1;
  }
  if (endGiven) {
    A[m - 1][m - 2] = h(m - 2) / 6;
    A[m - 1][m - 1] = h(m - 2) / 3;
    A[m - 1][m] = ymp - d(m - 2);
  } else if (periodic) {  // slope at the start equals slope at the end
    A[m - 1][0] += -h(0) / 3;
    A[m - 1][1] += -h(0) / 6;
    A[m - 1][m - 2] += -h(m - 2) / 6;
    A[m - 1][m - 1] += -h(m - 2) / 3;
    A[m - 1][m] = d(m - 2) - d(0);
  } else {
    A[m - 1][m - 1] = 1;
  }
  for (int c = 0; c < m; ++c) {
    int pivot = c;
    for (int r = c + 1; r < m; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[pivot][c])) pivot = r;
    std::swap(A[c], A[pivot]);
    for (int r = c + 1; r < m; ++r) {
      double f = A[r][c] / A[c][c];
      for (int k = c; k <= m; ++k) A[r][k] -= f * A[c][k];
    }
  }
  std::vector<double> s(m);
  for (int r = m - 1; r >= 0; --r) {
    double v = A[r][m];
    for (int k = r + 1; k < m; ++k) v -= A[r][k] * s[k];
    s[r] = v / A[r][r];
  }
  return s;
}

TEST_F(InterpolationTest, SplineAgreesWithADenseSolutionOfItsConditions) {
  const std::vector<double> x{0.0, 0.4, 1.1, 1.5, 2.6, 3.0, 4.2, 5.0, 2 * M_PI};
  std::vector<double> y;
  for (double v : x) y.push_back(std::sin(v) + 0.3 * std::cos(2 * v));
  y.back() = y.front();  // a period: first and last value equal
  std::vector<double> values;
  for (std::size_t i = 0; i < x.size(); ++i) {
    values.push_back(x[i]);
    values.push_back(y[i]);
  }
  struct Case {
    const char* label;
    double start, end;
    bool periodic;
  };
  const Case cases[] = {{"natural", 1e200, 1e200, false},
                        {"clamped", 0.7, -1.3, false},
                        {"start slope only", 0.7, 1e200, false},
                        {"periodic", 1e200, 1e200, true},
                        {"periodic with an end slope", 1e200, 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    int t = DefineTable(values);
    int unused = 0;
    if (c.periodic) ASSERT_EQ(CheckPeriodicTable(unused), 1);
    std::vector<double> s = DenseSpline(x, y, c.start < 1e199, c.start, c.end < 1e199, c.end, c.periodic);
    for (double v = 0.0; v <= x.back(); v += 0.137) {
      std::size_t i = 0;
      while (i + 2 < x.size() && v >= x[i + 1]) ++i;
      double h = x[i + 1] - x[i], A = (x[i + 1] - v) / h, B = (v - x[i]) / h;
      double ref = A * y[i] + B * y[i + 1] + ((A * A * A - A) * s[i] + (B * B * B - B) * s[i + 1]) * h * h / 6;
      double refSlope = (y[i + 1] - y[i]) / h + ((3 * B * B - 1) * s[i + 1] - (3 * A * A - 1) * s[i]) * h / 6;
      int status = -1;
      double slope = 0;
      EXPECT_NEAR(Spline(t, v, c.start, c.end, status, &slope), ref, 1e-12) << v;
      EXPECT_NEAR(slope, refSlope, 1e-12) << v;
      EXPECT_EQ(status, 0);
    }
  }
}

TEST_F(InterpolationTest, SplineEndsRangeAndCache) {
  int t = DefineTable({0, 1, 1, 3, 2, 2, 4, 0});
  int status = 0;
  EXPECT_DOUBLE_EQ(Spline(t, 0, 1e200, 1e200, status), 1.0);
  EXPECT_DOUBLE_EQ(Spline(t, 4, 1e200, 1e200, status), 0.0);
  Spline(t, 4.000001, 1e200, 1e200, status);
  EXPECT_EQ(status, 2);
  Spline(t, -1e-9, 1e200, 1e200, status);
  EXPECT_EQ(status, 2);
  double slope = 0;
  Spline(t, 0, 2.5, -1.5, status, &slope);
  EXPECT_NEAR(slope, 2.5, 1e-12);
  Spline(t, 4, 2.5, -1.5, status, &slope);
  EXPECT_NEAR(slope, -1.5, 1e-12);
  Spline(t, 1, 2e200, 1e200, status);  // absent again: the natural set-up is reused
  EXPECT_EQ(FindTable(t)->splineCount, 2);
  // Slopes that change at every call keep the cache bounded and the values right.
  for (int k = 0; k < 100; ++k) {
    Spline(t, 0, 0.01 * k, 1e200, status, &slope);
    EXPECT_NEAR(slope, 0.01 * k, 1e-12);
  }
  EXPECT_LE(FindTable(t)->splineCount, 32);
  EXPECT_DOUBLE_EQ(Spline(t, 1, 1e200, 1e200, status), 3.0);

  // In the interpreter: out of range is 754.
  KK(60) = -t;
  VV(6001) = 60.1;
  VV(6002) = 1e200;
  DefineFunction(42, 1, {2, Reg(6001), Reg(6002), Reg(6002), Call(41)});
  DerivativeRequest.firstRequest(1) = 1;
  EXPECT_NEAR(Evaluate(42, {1}, {1.0}, 1, 0), 3.0, 1e-12);
  Evaluate(42, {1}, {5.0});
  EXPECT_EQ(ERRCOM.messageNumber, 754);
}

// A set-up follows the referenced points it was made from: (0,0), (1,K), (2,0) has the natural
// spline value 0.6875 K at 0.5; a moved abscissa gives what a table of those points gives.
TEST_F(InterpolationTest, SplineIsMadeAgainWhenAReferencedPointChanges) {
  VV(7001) = 2.0;
  VV(7002) = 1.0;
  const int t = DefineTable({0, 0, Encoded(7002), Encoded(7001), 2, 0});
  int status = 0;
  for (double K : {2.0, 4.0, 6.0, 4.0}) {
    VV(7001) = K;
    EXPECT_NEAR(Spline(t, 0.5, 1e200, 1e200, status), 0.6875 * K, 1e-12 * K) << "K=" << K;
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(FindTable(t)->splineCount, 1);
  VV(7002) = 1.5;
  const double moved = Spline(t, 0.5, 1e200, 1e200, status);
  const int literal = DefineTable({0, 0, 1.5, 4, 2, 0});
  EXPECT_DOUBLE_EQ(moved, Spline(literal, 0.5, 1e200, 1e200, status));
  EXPECT_NE(moved, 0.6875 * 4.0);
}

TEST_F(InterpolationTest, StepsWithAndWithoutBlends) {
  // Steps 1 on [0, 2), 3 on [2, 5), 2 on [5, 6); the last value 7 is never used.
  int t = DefineTable({0, 1, 2, 3, 5, 2, 6, 7});
  EXPECT_DOUBLE_EQ(Steps(t, 5, 0), 2);
  EXPECT_DOUBLE_EQ(Steps(t, 4.99, 0), 3);
  EXPECT_DOUBLE_EQ(Steps(t, 5, 1), 2.5);     // midpoint at the step
  EXPECT_DOUBLE_EQ(Steps(t, 4.5, 1), 3);     // the blend begins half a width before
  EXPECT_DOUBLE_EQ(Steps(t, 4.75, 1), 3 - 0.5 * (1 / 0.25) * 0.0625);
  EXPECT_DOUBLE_EQ(Steps(t, 5.25, 1), 2 + 0.5 * 1 / 0.25 * 0.0625);
  EXPECT_DOUBLE_EQ(Steps(t, 9, 0), 2);  // beyond the last point: the last step
  EXPECT_DOUBLE_EQ(Steps(t, 9, 1), 2);
  EXPECT_DOUBLE_EQ(Steps(t, -1, 1), 1);  // no blend before the first step without a period

  // With a period the first step blends from the last.
  SetUp();
  t = DefineTable({0, 1, 2, 3, 4, 1});
  int unused = 0;
  ASSERT_EQ(CheckPeriodicTable(unused), 1);
  EXPECT_DOUBLE_EQ(Steps(t, 0, 1), 2);  // between the last step (3) and the first (1)
  EXPECT_DOUBLE_EQ(Steps(t, 4.2, 0), 1);
}

}  // namespace
}  // namespace tirmex::test
