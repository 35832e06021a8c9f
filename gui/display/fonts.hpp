#pragma once
// The font loading with fixed-pitch fallbacks, which the editboxes and the windows with fixed-pitch
// text share.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// The named font, else the first of the fixed-pitch fallbacks that loads; silently. Null only when
// not even "fixed" loads.
xl::XFontStruct* LoadFontWithFallback(xl::Display display, const char* name);

}  // namespace tirmex
