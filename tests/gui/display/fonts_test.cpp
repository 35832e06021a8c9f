// The font loading with fallbacks: a font that loads is taken, another falls back to the fixed fonts.
#include "gui/display/fonts.hpp"

#include <gtest/gtest.h>

#include "gui/xlayer/layer_fixture.hpp"

namespace {

using namespace tirmex_test;

class FontFallback : public LayerTest {};

// The first of the fallback names that loads on this host, measured by its own load.
int FallbackHeight(Display display) {
  for (const char* name : {"-misc-fixed-medium-r-normal--15-120-100-100-c-90-iso8859-1", "9x15", "fixed"}) {
    XFontStruct* f = XLoadQueryFont(display, name);
    if (f == nullptr) continue;
    const int height = FontHeight(f);
    XFreeFont(display, f);
    return height;
  }
  return -1;
}

TEST_F(FontFallback, ANamedFontLoadsAndAnUnknownOneFallsBack) {
  XFontStruct* named = XLoadQueryFont(display, "fixedsys");
  ASSERT_NE(named, nullptr);
  XFontStruct* viaFallback = tirmex::LoadFontWithFallback(display, "fixedsys");
  ASSERT_NE(viaFallback, nullptr);
  EXPECT_EQ(FontHeight(viaFallback), FontHeight(named));
  EXPECT_EQ(XTextWidth(viaFallback, "W", 1), XTextWidth(named, "W", 1));
  XFreeFont(display, named);
  XFreeFont(display, viaFallback);

  for (const char* name : {"no such font at all", "", static_cast<const char*>(nullptr)}) {
    XFontStruct* f = tirmex::LoadFontWithFallback(display, name);
    ASSERT_NE(f, nullptr) << (name != nullptr ? name : "(null)");
    EXPECT_EQ(FontHeight(f), FallbackHeight(display));
    XFreeFont(display, f);
  }
}

}  // namespace
