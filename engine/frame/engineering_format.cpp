#include "engine/frame/engineering_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tirmex {
namespace {

constexpr const char* kSuffixes = "fpnum kMGT";  // groups -5 to 4

// A positive value as its exact decimal digits: value = 0.digits * 10^(point).
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal Exact(double a) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.60e", a);
  Decimal d;
  const char* e = std::strchr(buf, 'e');
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') d.digits += *p;
  d.point = std::atoi(e + 1) + 1;
  return d;
}

// Rounds half away from zero, keeping the digits whose power of ten is at least `lowest`.
Decimal RoundAt(const Decimal& x, int lowest) {
  int keep = x.point - lowest;  // number of digits kept
  Decimal r;
  r.point = x.point;
  if (keep < 0) {
    r.digits = "0";
    r.point = lowest + 1;
    return r;
  }
  r.digits = x.digits.substr(0, static_cast<std::size_t>(keep));
  bool up = static_cast<std::size_t>(keep) < x.digits.size() && x.digits[static_cast<std::size_t>(keep)] >= '5';
  if (up) {
    int i = keep - 1;
    while (i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9') r.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++r.digits[static_cast<std::size_t>(i)];
    } else {
      r.digits.insert(r.digits.begin(), '1');
      ++r.point;
    }
  }
  if (r.digits.empty()) {
    r.digits = "0";
    r.point = lowest + 1;
  }
  return r;
}

Decimal RoundSignificant(const Decimal& x, int significant) { return RoundAt(x, x.point - significant); }

// The decimal exponent E of a rounded value (10^E <= value < 10^(E+1)).
int ExponentOf(const Decimal& r) { return r.point - 1; }

int FloorDiv3(int e) { return e >= 0 ? e / 3 : -((-e + 2) / 3); }

// Writes the value of group k with `significant` digits: j digits before the point, then the point
// and the rest. Returns false when the rounding carried the value into the next group.
bool GroupMantissa(const Decimal& x, int k, int significant, bool atLeastJ, std::string& text) {
  int j = x.point - 3 * k;  // digits before the point
  if (j < 1) j = 1;
  for (;;) {
    if (j > 3) return false;
    int s = significant;
    if (atLeastJ && s < j) s = j;
    const Decimal r = RoundAt(x, 3 * k + j - s);
    // A value just below a power of ten rounds up to it: its digits start one place higher, and the
    // rounding is made again there so that the leading digit is written too.
    const int rj = r.point - 3 * k;
    if (rj > j) {
      j = rj;
      continue;
    }
    // Digits from power 3k + j - 1 down to 3k + j - s.
    std::string digits;
    for (int p = 3 * k + j - 1; p >= 3 * k + j - s; --p) {
      const int idx = r.point - 1 - p;
      digits += (idx >= 0 && idx < static_cast<int>(r.digits.size())) ? r.digits[static_cast<std::size_t>(idx)] : '0';
    }
    text = digits.substr(0, static_cast<std::size_t>(j)) + "." + digits.substr(static_cast<std::size_t>(j));
    return true;
  }
}

void Overflow(char* text, int n) {
  std::memset(text, '*', static_cast<std::size_t>(n));
  text[n] = '\0';
}

}  // namespace

void ENGFMT(char* text, double value, int width) {
  int n = width < 6 ? 6 : (width > 16 ? 16 : width);
  if (!std::isfinite(value)) {
    Overflow(text, n);
    return;
  }
  char sign = value < 0 ? '-' : ' ';
  std::string out(1, sign);
  if (value == 0) {
    out = " 0." + std::string(20, '0');
    std::memcpy(text, out.data(), static_cast<std::size_t>(n));
    text[n] = '\0';
    return;
  }
  Decimal x = Exact(std::fabs(value));
  int k = FloorDiv3(ExponentOf(RoundSignificant(x, n - 3)));

  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string mantissa;
    if (k == 0) {
      if (!GroupMantissa(x, 0, n - 2, false, mantissa)) {
        ++k;
        continue;
      }
      out += mantissa;
    } else if (k >= -5 && k <= 4) {
      if (!GroupMantissa(x, k, n - 3, false, mantissa)) {
        ++k;
        continue;
      }
      out += mantissa;
      out += kSuffixes[k + 5];
    } else if (n <= 7) {
      Decimal r = RoundSignificant(x, 1);
      int e = ExponentOf(r);
      if (std::abs(e) > 99) {
        Overflow(text, n);
        return;
      }
      out += r.digits.substr(0, 1);
      if (n == 7) out += '.';
      char exp[8];
      std::snprintf(exp, sizeof exp, "e%c%02d", e < 0 ? '-' : '+', std::abs(e));
      out += exp;
    } else {
      if (!GroupMantissa(x, k, n - 6, true, mantissa)) {
        ++k;
        continue;
      }
      std::string m = out + mantissa;
      m.resize(static_cast<std::size_t>(n - 4), ' ');
      if (std::abs(3 * k) > 99) {
        Overflow(text, n);
        return;
      }
      char exp[8];
      std::snprintf(exp, sizeof exp, "e%c%02d", k < 0 ? '-' : '+', std::abs(3 * k));
      out = m + exp;
    }
    break;
  }
  out.resize(static_cast<std::size_t>(n), ' ');
  std::memcpy(text, out.data(), static_cast<std::size_t>(n));
  text[n] = '\0';
}

void FormatEngineeringNumber(double value, int width, char* buffer) { ENGFMT(buffer, value, width); }

void FormatEngineeringSingle(float value, int width, char* buffer) {
  double decimal = value;
  if (std::isfinite(value)) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
      std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
      if (std::strtof(text, nullptr) == value) {
        decimal = std::strtod(text, nullptr);
        break;
      }
    }
  }
  ENGFMT(buffer, decimal, width);
}

}  // namespace tirmex
