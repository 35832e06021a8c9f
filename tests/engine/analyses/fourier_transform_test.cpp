// The radix-2 transform against a direct sum, Parseval's identity and the two-point case, and the
// overflow-safe magnitude and angle at the edges of the double range.
#include "engine/analyses/fourier_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "engine/driver/session_resets.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {
namespace {

using Complex = std::complex<double>;

// Interleaves the values so that number k sits at 2k (real) and 2k + 1 (imaginary), the layout
// DFFT transforms in place: {3+i, 5-2i} becomes {3, 1, 5, -2}.
std::vector<double> Pairs(const std::vector<Complex>& values) {
  std::vector<double> a;
  for (const Complex& v : values) {
    a.push_back(v.real());
    a.push_back(v.imag());
  }
  return a;
}

// A_k = sum over n of x_n e^(i sign 2 pi n k / N), divided by N when sign <= 0.
std::vector<Complex> DirectTransform(const std::vector<Complex>& x, double sign) {
  const std::size_t N = x.size();
  std::vector<Complex> out(N);
  for (std::size_t k = 0; k < N; ++k) {
    Complex sum = 0.0;
    // The factor repeats every N steps of n * k, so the remainder leaves the sum unchanged while
    // keeping the angle within one turn, where it loses less to rounding: for N = 1024 and n = k =
    // 1023 the product 1046529 becomes 1.
    for (std::size_t n = 0; n < N; ++n) sum += x[n] * std::polar(1.0, sign * 2.0 * M_PI * double((n * k) % N) / double(N));
    out[k] = sign <= 0 ? sum / double(N) : sum;
  }
  return out;
}

class Transform : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    // The refusal test leaves KSTAT at the error status, so each test sets its own running status
    // before calling the transform.
    RUNCOM.KSTAT = kRunning;
  }
};

TEST_F(Transform, MatchesTheDirectSumForEveryLengthAndSign) {
  std::mt19937 generator(17);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  // M is the base-2 logarithm of the length, from a single point at 0 to 1024 points at 10.
  for (int M : {0, 1, 2, 3, 5, 8, 10}) {
    for (double sign : {-1.0, 1.0}) {
      SCOPED_TRACE(M);
      std::vector<Complex> x(std::size_t{1} << M);
      for (Complex& v : x) v = {value(generator), value(generator)};
      std::vector<double> a = Pairs(x);
      DFFT(a, sign, M);
      const std::vector<Complex> expected = DirectTransform(x, sign);
      // The tolerance follows the largest coefficient, since one that nearly cancels still carries
      // rounding from the full-sized terms.
      double scale = 0.0;
      for (const Complex& v : expected) scale = std::max(scale, std::abs(v));
      for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_NEAR(a[2 * k], expected[k].real(), 1e-13 * scale);
        EXPECT_NEAR(a[2 * k + 1], expected[k].imag(), 1e-13 * scale);
      }
    }
  }
}

TEST_F(Transform, ConservesEnergyAndInvertsItself) {
  std::mt19937 generator(3);
  std::normal_distribution<double> value;
  const int M = 10;
  // 2 << M is 2048 doubles, a real and an imaginary part for each of 1024 points.
  std::vector<double> a(2 << M);
  for (double& v : a) v = value(generator);
  const std::vector<double> original = a;
  double energy = 0.0;
  for (double v : a) energy += v * v;
  DFFT(a, -1.0, M);
  // With the 1/N of the forward transform: sum |x_n|^2 = N sum |c_k|^2.
  double spectral = 0.0;
  for (double v : a) spectral += v * v;
  EXPECT_NEAR(spectral * (1 << M), energy, 1e-12 * energy);
  // Only the forward direction divides by N, so the backward call restores the input with no
  // further scaling.
  DFFT(a, 1.0, M);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], original[i], 1e-12);
}

TEST_F(Transform, TwoPointsAreSumAndDifference) {
  std::vector<double> a{3.0, 1.0, 5.0, -2.0};
  DFFT(a, -1.0, 1);
  // (3+i + 5-2i) / 2 = 4 - 0.5i and (3+i - 5+2i) / 2 = -1 + 1.5i; halves are exact in binary, so
  // plain equality holds.
  EXPECT_EQ(a, (std::vector<double>{4.0, -0.5, -1.0, 1.5}));
  a = {3.0, 1.0, 5.0, -2.0};
  DFFT(a, 1.0, 1);
  EXPECT_EQ(a, (std::vector<double>{8.0, -1.0, -2.0, 3.0}));
}

TEST_F(Transform, AnArrayTooShortIsRefusedUntouched) {
  std::vector<double> a{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  // M = 2 means four points, hence eight doubles, and the array has six.
  DFFT(a, -1.0, 2);
  EXPECT_EQ(a, (std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 213);
  RUNCOM.KSTAT = kRunning;
  DFFT(a, -1.0, -1);
  EXPECT_EQ(ERRCOM.messageNumber, 213);
}

TEST_F(Transform, MagnitudeAndAngle) {
  struct Case {
    double re, im;
    double magnitude, angle;
  };
  // Angles are in degrees, with the negative real axis at +180. Squaring 3e200 directly would give
  // 9e400, past the double limit near 1.8e308, and squaring 3e-200 would give 0.
  const Case cases[] = {
      {-1.0, 0.0, 1.0, 180.0},   {0.0, -2.0, 2.0, -90.0},     {0.0, 3.0, 3.0, 90.0},
      {-1.0, -1.0, std::sqrt(2.0), -135.0},                  {1.0, 1.0, std::sqrt(2.0), 45.0},
      {-1.0, 1.0, std::sqrt(2.0), 135.0},                    {3.0, -4.0, 5.0, -53.13010235415598},
      {1e-40, 1.0, 1.0, 90.0},   {-1e-40, 1.0, 1.0, 90.0},    {-1e-40, -1.0, 1.0, -90.0},
      {0.0, 0.0, 0.0, 0.0},      {2.0, 0.0, 2.0, 0.0},
      // The larger part alone when the ratio reaches 1e8.
      {1.0, 1e-8, 1.0, 5.729577951308237e-07},               {1e300, -1e292, 1e300, -5.729577951308237e-07},
      // Scaled squares: no overflow, no underflow.
      {3e200, 4e200, 5e200, 53.13010235415598},              {-3e-200, 4e-200, 5e-200, 126.86989764584402},
      {6e19, 8e19, 1e20, 53.13010235415598},                 {3e-20, -4e-20, 5e-20, -53.13010235415598},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.re << " " << c.im);
    // No case expects -1 for either result, so an output left unwritten fails.
    double magnitude = -1.0, angle = -1.0;
    ABSPOL(c.re, c.im, magnitude, angle);
    // The bound is purely relative, so it stays meaningful at 5e-200 and demands exactly 0 for the
    // zero vector.
    EXPECT_NEAR(magnitude, c.magnitude, 1e-15 * c.magnitude);
    EXPECT_NEAR(angle, c.angle, 1e-12 * std::max(1.0, std::fabs(c.angle)));
  }
  double magnitude = 0.0, angle = 0.0;
  ABSPOL(1.0, 1e-9, magnitude, angle);
  EXPECT_EQ(magnitude, 1.0);  // exactly the larger part
}

}  // namespace
}  // namespace tirmex
