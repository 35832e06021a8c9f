#pragma once
// Closed forms the tests compare results with: oracles of their own, not the code under test.
#include <cmath>

namespace tirmex_test {

// Lambert's W on its principal branch for z > 0, by Newton on w e^w = z (z < 3) or on
// w + ln w = ln z.
inline double LambertW(double z) {
  double w = z < 3.0 ? 0.5 : std::log(z) - std::log(std::log(z));
  for (int i = 0; i < 200; ++i) {
    const double next = z < 3.0 ? w - (w * std::exp(w) - z) / (std::exp(w) * (w + 1.0))
                                : w - (w + std::log(w) - std::log(z)) / (1.0 + 1.0 / w);
    if (std::fabs(next - w) <= 1e-16 * std::fabs(w)) return next;
    w = next;
  }
  return w;
}

// The capacitor's voltage of a series R, L, C driven by a 1 V step from rest: 1 less the decaying
// response of the roots of L C s^2 + R C s + 1, damped, critical or oscillating.
inline double SeriesRlcStep(double t, double R, double L, double C) {
  const double a = R / (2.0 * L), w0 = 1.0 / std::sqrt(L * C);
  if (a > w0) {
    const double r = std::sqrt(a * a - w0 * w0), s1 = -a + r, s2 = -a - r;
    return 1.0 + (s2 * std::exp(s1 * t) - s1 * std::exp(s2 * t)) / (s1 - s2);
  }
  if (a == w0) return 1.0 - std::exp(-a * t) * (1.0 + a * t);
  const double wd = std::sqrt(w0 * w0 - a * a);
  return 1.0 - std::exp(-a * t) * (std::cos(wd * t) + a / wd * std::sin(wd * t));
}

}  // namespace tirmex_test
