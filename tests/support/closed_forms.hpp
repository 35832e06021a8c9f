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

}  // namespace tirmex_test
