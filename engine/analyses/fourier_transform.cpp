// DFFT and ABSPOL.
#include "engine/analyses/fourier_transform.hpp"

#include <cmath>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

namespace {

constexpr int kLargestExponent = 30;
constexpr double kDegreesPerRadian = 57.29577951308237;

struct Pair {
  double re, im;
};
Pair Product(Pair a, Pair b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

}  // namespace

void DFFT(std::span<double> A, double sign, int M) {
  if (M < 0 || M > kLargestExponent || static_cast<long>(A.size()) < (2L << M)) {
    ReportTableOverrun(213);
    return;
  }
  const long N = 1L << M;
  View1<double> a(A.data(), 2 * N);
  auto get = [&](long i) { return Pair{a(2 * i - 1), a(2 * i)}; };
  auto put = [&](long i, Pair v) {
    a(2 * i - 1) = v.re;
    a(2 * i) = v.im;
  };

  // Bit reversal of the positions.
  long j = 1;
  for (long i = 1; i <= N - 1; ++i) {
    if (i < j) {
      const Pair t = get(j);
      put(j, get(i));
      put(i, t);
    }
    long k = N / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  // Butterflies; the twiddle factor advances by one product per group, one cosine and one sine
  // per stage.
  constexpr double kPi = 3.141592653589793;
  for (int l = 1; l <= M; ++l) {
    const long LE = 1L << l, LE1 = LE / 2;
    Pair U{1.0, 0.0};
    const Pair W{std::cos(sign * kPi / static_cast<double>(LE1)), std::sin(sign * kPi / static_cast<double>(LE1))};
    for (long jj = 1; jj <= LE1; ++jj) {
      for (long i = jj; i <= N; i += LE) {
        const long ip = i + LE1;
        const Pair T = Product(get(ip), U);
        const Pair Ai = get(i);
        put(ip, {Ai.re - T.re, Ai.im - T.im});
        put(i, {Ai.re + T.re, Ai.im + T.im});
      }
      U = Product(U, W);
    }
  }
  if (sign <= 0.0)
    for (long i = 1; i <= 2 * N; ++i) a(i) /= static_cast<double>(N);
}

void ABSPOL(double re, double im, double& magnitude, double& angle) {
  const double ax = std::fabs(re), ay = std::fabs(im);
  if (re == 0.0) {
    magnitude = ay;
  } else if (im == 0.0) {
    magnitude = ax;
  } else {
    const double L = ax >= ay ? ax : ay;
    const double S = ax >= ay ? ay : ax;
    if (std::sqrt(L) / std::sqrt(S) >= 10000.0) {
      magnitude = L;
    } else {
      // Scaled into the middle of the range so that the squares neither overflow nor underflow.
      const double s = L >= 1e19 ? 1e-19 : S <= 1e-19 ? 1e19 : 1.0;
      magnitude = std::sqrt((S * s) * (S * s) + (L * s) * (L * s)) / s;
      // The scales keep the squares in range up to about 1e173 either way; beyond, the squares
      // themselves overflow or vanish.
      if (!std::isfinite(magnitude) || magnitude < 0.5 * L) magnitude = std::hypot(ax, ay);
    }
  }

  angle = 0.0;
  if (im == 0.0) {
    if (re < 0.0) angle = 180.0;
  } else if (re == 0.0) {
    angle = im < 0.0 ? -90.0 : 90.0;
  } else if (std::sqrt(ay) / std::sqrt(ax) < 1e19) {
    angle = std::atan(im / re) * kDegreesPerRadian;
    if (re < 0.0) angle += 180.0;
    if (angle >= 180.0) angle -= 360.0;
  } else {
    angle = im > 0.0 ? 90.0 : -90.0;
  }
}

}  // namespace tirmex
