#include "gui/app/parameter_set_pane.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

int Width(const xl::XFontStruct* font, const char* text) {
  return xl::XTextWidth(font, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

void FormatParameterSetRow(const xl::XFontStruct* font, int k, int n, SetRowPositions& positions, SetRowTexts& texts) {
  n = std::clamp(n, 0, kAcceptParameters);
  std::array<float, kAcceptParameters> values{};
  GetParameterSetValues(k, values.data());
  for (auto& t : texts) t.fill('\0');
  positions.fill(0);
  std::snprintf(texts[0].data(), kSetTextSize, "%3d", k);
  const int negative = Width(font, "-0.0000e+00");
  const int positive = Width(font, "0.0000e+00");
  for (int i = 1; i <= n; ++i) {
    const float v = values[static_cast<std::size_t>(i - 1)];
    std::snprintf(texts[static_cast<std::size_t>(i)].data(), kSetTextSize, "%11.4e", static_cast<double>(v));
    int x = (i - 1) * kSetColumnWidth + kSetLeftMargin + (kSetColumnWidth - negative) / 2;
    // A value without its sign starts later by about a minus sign's width, so the digits line up.
    if (!(v < 0)) x += 5 * (negative - positive) / 8;
    positions[static_cast<std::size_t>(i)] = x;
  }
}

}  // namespace tirmex
