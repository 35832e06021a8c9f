#include "platform/edit_descriptors.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

std::string Stars(int w) { return std::string(w > 0 ? w : 0, '*'); }

std::string RightAlign(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return Stars(w);
  return std::string(w - s.size(), ' ') + s;
}

// Infinity and NaN as the run-time writes them: the long word when it fits, else the short one.
std::string NonFinite(double value, int w) {
  if (std::isnan(value)) return RightAlign("NaN", w);
  std::string sign = value < 0 ? "-" : "";
  int room = w - static_cast<int>(sign.size());
  return RightAlign(sign + (room >= 8 ? "Infinity" : "Inf"), w);
}

}  // namespace

std::string EditI(long long value, int w) {
  if (w <= 0) return {};
  return RightAlign(std::to_string(value), w);
}

std::string EditF(double value, int w, int d) {
  if (w <= 0) return {};
  if (!std::isfinite(value)) return NonFinite(value, w);
  if (d < 0) d = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(value));
  std::string digits = buf;
  if (d == 0) digits += '.';
  bool negative = std::signbit(value);
  // A value that rounds to zero keeps its minus sign, as the run-time prints it.
  std::string s = (negative ? "-" : "") + digits;
  if (static_cast<int>(s.size()) > w && digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
    s = (negative ? "-" : "") + digits.substr(1);
  }
  return RightAlign(s, w);
}

std::string EditE(double value, int w, int d, int scale, char letter) {
  if (w <= 0) return {};
  if (!std::isfinite(value)) return NonFinite(value, w);
  if (d < 0) d = 0;
  // Significant digits: d with no scale factor, d + 1 with 1P (and generally k + (d - k + 1)).
  int significant = scale > 0 ? d + 1 : d;
  if (significant < 1) significant = 1;
  bool negative = std::signbit(value);
  double mag = std::fabs(value);

  std::string mantissa;  // the significant digits, no point
  int exponent10 = 0;    // value = 0.mantissa * 10^exponent10
  if (mag == 0.0) {
    mantissa.assign(significant, '0');
    exponent10 = scale > 0 ? 1 : 0;
  } else {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, mag);
    // buf: d.ddddde+xx
    std::string b = buf;
    std::size_t epos = b.find('e');
    for (std::size_t i = 0; i < epos; ++i)
      if (b[i] != '.') mantissa += b[i];
    exponent10 = std::atoi(b.c_str() + epos + 1) + 1;
  }

  std::string body;
  int shownExponent;
  if (scale > 0) {
    int before = scale;
    if (before > significant) before = significant;
    body = mantissa.substr(0, before) + "." + mantissa.substr(before);
    shownExponent = exponent10 - before;
  } else {
    body = "0." + mantissa.substr(0, d);
    shownExponent = exponent10;
    if (mag == 0.0) shownExponent = 0;
  }
  if (mag == 0.0 && scale > 0) shownExponent = 0;

  std::string expText;
  int ae = std::abs(shownExponent);
  char sign = shownExponent < 0 ? '-' : '+';
  char ebuf[16];
  if (ae <= 99) {
    std::snprintf(ebuf, sizeof ebuf, "%c%c%02d", letter, sign, ae);
  } else if (ae <= 999) {
    std::snprintf(ebuf, sizeof ebuf, "%c%03d", sign, ae);
  } else {
    return Stars(w);
  }
  expText = ebuf;

  std::string s = (negative ? "-" : "") + body + expText;
  if (static_cast<int>(s.size()) > w && scale <= 0 && body.size() > 1 && body[0] == '0') {
    s = (negative ? "-" : "") + body.substr(1) + expText;
  }
  return RightAlign(s, w);
}

std::string EditA(std::string_view text, int w) {
  if (w < 0) return std::string(text);
  if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), ' ') + std::string(text);
}

}  // namespace platform
