// The periodic steady state's two numerical cores, judged by closed forms: the epsilon
// extrapolation of period-end states (a fixed vector plus geometric terms is reproduced exactly, a
// table dividing by zero is a numbered divergence, the convergence tolerance) and the transform of
// the final period's samples (cosines of known amplitude, constant samples, Parseval's identity).
#include "engine/analyses/periodic_steady_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/analyses/integration_work.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

constexpr int kSamples = 1025;
constexpr double kPi = std::numbers::pi;

// The spectrum row of samples f((j - 1) / 1024), j = 1 .. 1025 (t in periods).
template <class F>
std::vector<double> SpectrumOf(F f) {
  std::vector<double> samples(kSamples), row(kSpectrumRowLength, 0.0);
  for (int j = 0; j < kSamples; ++j) samples[static_cast<std::size_t>(j)] = f(j / 1024.0);
  TransformSpectrumOutput(View1<const double>(samples.data(), kSamples), 10, 40, row.data());
  return row;
}
double Magnitude(const std::vector<double>& row, int h) { return row[static_cast<std::size_t>(5 * h + 2)]; }
double Angle(const std::vector<double>& row, int h) { return row[static_cast<std::size_t>(5 * h + 3)]; }
double Level(const std::vector<double>& row, int h) { return row[static_cast<std::size_t>(5 * h + 4)]; }

TEST(FrequencySpectrum, CosinesGiveHalfTheirAmplitudeAndTheHalfPeriodAngle) {
  struct Case {
    double a, b;
  };
  for (const Case c : {Case{2.0, 0.5}, Case{1.0, 1.0}, Case{-0.3, 7.0}}) {
    SCOPED_TRACE(c.a);
    const auto row = SpectrumOf([&](double t) { return c.a * std::cos(2 * kPi * t) + c.b * std::cos(6 * kPi * t); });
    EXPECT_NEAR(row[0], 0.0, 1e-12);
    EXPECT_NEAR(Magnitude(row, 1), std::fabs(c.a) / 2, 1e-9);
    EXPECT_NEAR(Magnitude(row, 3), std::fabs(c.b) / 2, 1e-9);
    for (int h : {2, 4, 5, 17, 40}) EXPECT_NEAR(Magnitude(row, h), 0.0, 1e-9) << h;
    // Odd harmonics change sign over half a period: a positive cosine is seen at 180 degrees.
    EXPECT_NEAR(std::fabs(Angle(row, 1)), c.a > 0 ? 180.0 : 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(Angle(row, 3)), 180.0, 1e-6);
    EXPECT_NEAR(Level(row, 1), 0.0, 1e-12);
    EXPECT_NEAR(Level(row, 3), 20.0 * std::log10(std::fabs(c.b / c.a)), 1e-9);
    // Rounding leaves the missing harmonics far below any signal.
    EXPECT_LT(Level(row, 2), -250.0);
  }
}

TEST(FrequencySpectrum, ConstantSamplesHaveOnlyTheirMean) {
  const auto constant = SpectrumOf([](double) { return 3.5; });
  EXPECT_NEAR(constant[0], 3.5, 1e-12);
  for (int h = 1; h <= 40; ++h) {
    EXPECT_NEAR(Magnitude(constant, h), 0.0, 1e-12) << h;
    EXPECT_EQ(Level(constant, h), -1000.0) << h;
  }
  // Only the mean of the first and the last sample enters the transform.
  const auto ends = SpectrumOf([](double t) { return t == 0.0 ? 1.0 : t == 1.0 ? 3.0 : 2.0; });
  EXPECT_NEAR(ends[0], 2.0, 1e-12);
  for (int h = 1; h <= 40; ++h) EXPECT_NEAR(Magnitude(ends, h), 0.0, 1e-12) << h;
}

TEST(FrequencySpectrum, ASquareWaveHasItsOddHarmonics) {
  // +1 over the first half period, -1 over the second: |c_k| = 2 / (1024 sin(pi k / 1024)) for odd k,
  // near 2 / (pi k), the half of the amplitude 4 / (pi k).
  const auto row = SpectrumOf([](double t) { return std::fmod(t, 1.0) < 0.5 ? 1.0 : -1.0; });
  EXPECT_NEAR(row[0], 0.0, 1e-15);
  for (int k = 1; k <= 40; ++k) {
    SCOPED_TRACE(k);
    if (k % 2 == 1) {
      EXPECT_NEAR(Magnitude(row, k), 2.0 / (1024.0 * std::sin(kPi * k / 1024.0)), 1e-12);
      // Sampling moves the low harmonics by (pi k / 1024)^2 / 6 relative at most.
      if (k <= 9) EXPECT_NEAR(Magnitude(row, k), 2.0 / (kPi * k), 2e-4 * 2.0 / (kPi * k));
      EXPECT_NEAR(Level(row, k), 20.0 * std::log10(std::sin(kPi / 1024.0) / std::sin(kPi * k / 1024.0)), 1e-9);
    } else {
      EXPECT_NEAR(Magnitude(row, k), 0.0, 1e-14);
    }
  }
}

TEST(FrequencySpectrum, AZeroFundamentalGivesNoLevelRatherThanAnInfinity) {
  // A square wave of half the period: every odd harmonic, the fundamental first, is exactly zero.
  const auto row = SpectrumOf([](double t) { return std::fmod(2.0 * t, 1.0) < 0.5 ? 1.0 : -1.0; });
  EXPECT_EQ(Magnitude(row, 1), 0.0);
  EXPECT_NEAR(Magnitude(row, 2), 2.0 / kPi, 1e-5);
  for (int h = 1; h <= 40; ++h) {
    EXPECT_TRUE(std::isfinite(Level(row, h))) << h;
    EXPECT_EQ(Level(row, h), -1000.0) << h;
  }
}

TEST(FrequencySpectrum, ParsevalHoldsForASignalBelowTheFortiethHarmonic) {
  std::mt19937 random(31);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  const double mean = coefficient(random);
  std::vector<double> a(40, 0.0), b(40, 0.0);
  for (int h = 1; h < 40; ++h) {
    a[static_cast<std::size_t>(h)] = coefficient(random);
    b[static_cast<std::size_t>(h)] = coefficient(random);
  }
  auto f = [&](double t) {
    double v = mean;
    for (int h = 1; h < 40; ++h)
      v += a[static_cast<std::size_t>(h)] * std::cos(2 * kPi * h * t) + b[static_cast<std::size_t>(h)] * std::sin(2 * kPi * h * t);
    return v;
  };
  const auto row = SpectrumOf(f);
  double power = row[0] * row[0];
  for (int h = 1; h <= 40; ++h) power += 2.0 * Magnitude(row, h) * Magnitude(row, h);
  double squares = 0.0;
  for (int j = 0; j < 1024; ++j) squares += f(j / 1024.0) * f(j / 1024.0);
  squares /= 1024.0;
  EXPECT_NEAR(power, squares, 1e-9 * squares);
  EXPECT_NEAR(row[0], mean, 1e-12);
  for (int h = 1; h < 40; ++h)
    EXPECT_NEAR(Magnitude(row, h), std::hypot(a[static_cast<std::size_t>(h)], b[static_cast<std::size_t>(h)]) / 2, 1e-9)
        << h;
}

// The extrapolation on the solution vector of a set-up run of two variables.
class Extrapolation : public EvaluationSession {
 protected:
  void SetUp() override {
    EvaluationSession::SetUp();
    ASSERT_TRUE(SetUpRun("Extrapolation\n$$DES\n$NET:\nC1(A,0)=1; R1(A,0)=1; C2(B,0)=1; R2(B,0)=1;\nEND;\n"
                         "$$PER\n$PAR: PERIOD=1; END;\n$OUT: V(A); END;\n$$STOP\n"))
        << ERRCOM.messageNumber;
    ASSERT_EQ(IntegrationData.N, 2);
    RUNCOM.IMODE = kPeriodicKind;
    RUNCOM.ConsoleUnit() = 6;
    RUNCOM.OutputUnit() = 6;
  }
  // EXTRAP over the states y_j(i) (j from 1 to d + 1) with unit weights; converged is returned.
  int Run(const std::vector<std::vector<double>>& states, int d, double error = 1e-4) {
    RUNCOM.PAR(1, kPeriodicKind) = error;
    const int N = 2;
    std::vector<double> ends;
    for (const auto& y : states) ends.insert(ends.end(), y.begin(), y.end());
    const long NC = 3 + d * (d + 3) / 2;
    epsilon_.assign(static_cast<std::size_t>(N * NC), 0.0);
    const std::vector<double> weights(N, 1.0);
    int converged = 0;
    EXTRAP(View1<const double>(ends.data(), static_cast<long>(ends.size())),
           View1<double>(epsilon_.data(), static_cast<long>(epsilon_.size())), static_cast<long>(epsilon_.size()),
           View1<const double>(weights.data(), N), d, N, converged);
    return converged;
  }
  static double X(int i) { return SolutionVector()(i); }
  std::vector<double> epsilon_;
};

TEST_F(Extrapolation, AFixedStatePlusGeometricTermsIsItsLimit) {
  // M = 1: one geometric term per variable; M = 2: two.
  std::vector<std::vector<double>> one, two;
  for (int j = 0; j <= 4; ++j) {
    if (j <= 2) one.push_back({0.75 - 0.5 * std::pow(0.6, j), -2.0 + 3.0 * std::pow(-0.3, j)});
    two.push_back({1.5 + 0.4 * std::pow(0.8, j) - 0.7 * std::pow(0.2, j), 0.25 * std::pow(0.5, j) + std::pow(-0.6, j)});
  }
  EXPECT_EQ(Run(one, 2), 0);
  EXPECT_NEAR(X(1), 0.75, 1e-12);
  EXPECT_NEAR(X(2), -2.0, 1e-12);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  Run(two, 4);
  EXPECT_NEAR(X(1), 1.5, 1e-9);
  EXPECT_NEAR(X(2), 0.0, 1e-9);
  // The residual printed is the weighted distance of the limit from the first state.
  const auto& lines = ShownCalls().consoleLines;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "EXTRAPOLATED VALUE"), 2);
  const double r = std::hypot(1.5 - (1.5 + 0.4 - 0.7), 0.0 - (0.25 + 1.0));
  bool found = false;
  for (const std::string& line : lines)
    if (line.rfind(" RELATIVE RESIDUAL", 0) == 0) {
      std::string number = line.substr(18);
      std::replace(number.begin(), number.end(), 'D', 'E');
      found = std::fabs(std::stod(number) - r) < 1e-4 * r;
    }
  EXPECT_TRUE(found);
}

TEST_F(Extrapolation, EqualStatesPassThroughAndAZeroStateStays) {
  EXPECT_EQ(Run({{4.0, 0.0}, {4.0, 0.0}, {4.0, 0.0}}, 2), 1);
  EXPECT_EQ(X(1), 4.0);
  EXPECT_EQ(X(2), 0.0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

TEST_F(Extrapolation, ATableDividingByZeroIsANumberedDivergence) {
  // Equal steps make the level-1 entries equal: the even level divides by zero.
  EXPECT_EQ(Run({{1.0, 0.0}, {2.0, 0.0}, {3.0, 0.0}}, 2), 0);
  EXPECT_EQ(ERRCOM.messageNumber, 653);
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  const auto& lines = ShownCalls().consoleLines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DIVERGENCE"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "EXTRAPOLATED VALUE"), lines.end());
}

TEST_F(Extrapolation, ConvergenceIsAResidualBelowTheTolerance) {
  struct Case {
    double error, limit;
    int converged;
  };
  // The tolerance is min(100 ERROR, 0.01).
  for (const Case c : {Case{1e-4, 0.0099, 1}, Case{1e-4, 0.0101, 0}, Case{1e-5, 0.0009, 1}, Case{1e-5, 0.0011, 0},
                       Case{1e-3, 0.0099, 1}, Case{1e-3, 0.011, 0}}) {
    SCOPED_TRACE(c.error);
    SCOPED_TRACE(c.limit);
    std::vector<std::vector<double>> states;
    for (int j = 0; j <= 2; ++j) states.push_back({c.limit * (1.0 - std::pow(0.5, j)), 0.0});
    EXPECT_EQ(Run(states, 2, c.error), c.converged);
    EXPECT_NEAR(X(1), c.limit, 1e-15);
  }
}

}  // namespace
}  // namespace tirmex
