// The font loading with fixed-pitch fallbacks.
#include "gui/display/fonts.hpp"

#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

constexpr const char* kFallbackFonts[] = {"-misc-fixed-medium-r-normal--15-120-100-100-c-90-iso8859-1", "9x15",
                                          "fixed"};

}  // namespace

// A null name goes straight to the fallbacks. The loop stops at the first font that loads, so the
// order of kFallbackFonts is the order of preference.
xl::XFontStruct* LoadFontWithFallback(xl::Display display, const char* name) {
  xl::XFontStruct* font = name != nullptr ? xl::XLoadQueryFont(display, name) : nullptr;
  for (const char* fallback : kFallbackFonts) {
    if (font != nullptr) break;
    font = xl::XLoadQueryFont(display, fallback);
  }
  return font;
}

}  // namespace tirmex
