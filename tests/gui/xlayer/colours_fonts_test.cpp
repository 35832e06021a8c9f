// Colours by request and by name, and fonts by X name or "W31" description.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/xlayer/layer_fixture.hpp"
#include "platform/win32/gdi.hpp"

namespace {

using namespace tirmex_test;

// Checks how the layer turns colour requests, colour names and font names into pixels and fonts.
// SetUp records the startup data on top of the base fixture, and the expected "(NT)" font names
// rest on it. The colour tests compare pixels that hold red in the lowest byte. The font tests
// load a font, compare its fields with what MetricsOf reads from the window system, and free it
// again. Standard error is captured around many calls because the message, or its absence, is part
// of the result.
class ColoursAndFonts : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The program's start: the version class of the system it runs on (the NT family here).
    RecordStartupData(kProgramInstance, 0, "", kShowNormal);
  }
  // The metrics the window system gives for a font handle.
  static w32::TEXTMETRIC MetricsOf(std::uint32_t handle) {
    // A memory context is enough here: metrics depend on the selected font and need no window.
    w32::HDC dc = w32::CreateCompatibleDC(0);
    w32::HGDIOBJ old = w32::SelectObject(dc, handle);
    w32::TEXTMETRIC m{};
    w32::GetTextMetrics(dc, &m);
    // The previous object goes back before the context is deleted, so the font is not left
    // selected anywhere when the caller frees it.
    w32::SelectObject(dc, old);
    w32::DeleteDC(dc);
    return m;
  }
};

TEST_F(ColoursAndFonts, AColourRequestTakesTheHighBytesOfItsComponents) {
  struct Case {
    std::uint16_t red, green, blue;
    Pixel pixel;
  };
  // Each component is cut to its high byte, not rounded. In the first case red 65535 gives FF in
  // the low byte, green gives 00 and blue 32768 gives 80 in the third, so 0x8000FF. In the second,
  // red 0x00FF drops to 00, while 0x0100 and 0x01FF both become 01.
  for (const Case& c : {Case{65535, 0, 32768, 0x8000FF}, Case{0x00FF, 0x0100, 0x01FF, 0x010100},
                        Case{0, 0, 0, 0}, Case{65535, 65535, 65535, 0xFFFFFF}}) {
    XColor color;
    color.red = c.red;
    color.green = c.green;
    color.blue = c.blue;
    color.flags = DoRed | DoGreen | DoBlue;
    EXPECT_EQ(XAllocColor(display, DefaultColormap(display, 0), &color), 1);
    EXPECT_EQ(color.pixel, c.pixel) << c.red << " " << c.green << " " << c.blue;
  }
  // A null request is answered with 0 and must not be read through.
  EXPECT_EQ(XAllocColor(display, 1, nullptr), 0);
}

TEST_F(ColoursAndFonts, NamesAreMatchedExactlyInTheLayersTable) {
  struct Case {
    const char* name;
    Status found;
    Pixel pixel;
  };
  // Case and spaces count: "White", "grey 50" and "seagreen" fail although near spellings exist. A
  // failed row expects 0x424242, the value put in beforehand. Since red is the low byte, "red" is
  // 0x0000FF.
  const Case cases[] = {
      {"white", 1, 0xFCFCFC},     {"black", 1, 0x000000},      {"sea green", 1, 0x6B8E23},
      {"red", 1, 0x0000FF},       {"grey0", 1, 0x000000},      {"grey5", 1, 0x111111},
      {"grey50", 1, 0x828282},    {"gray50", 1, 0x828282},     {"grey100", 1, 0xFFFFFF},
      {"light gray", 1, 0xA8A8A8}, {"yellow green", 1, 0x32CC99}, {"aquamarine", 1, 0x93DB70},
      {"White", 0, 0x424242},     {"grey", 1, 0xC0C0C0},       {"grey 50", 0, 0x424242},
      {"", 0, 0x424242},          {"seagreen", 0, 0x424242},
  };
  for (const Case& c : cases) {
    XColor screen, exact;
    // This marker equals no found colour in the table, so a lookup that fails but still writes the
    // pixel would show.
    screen.pixel = 0x424242;
    testing::internal::CaptureStderr();
    EXPECT_EQ(XAllocNamedColor(display, 1, c.name, &screen, &exact), c.found) << c.name;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(screen.pixel, c.pixel) << c.name;
    EXPECT_EQ(said, c.found != 0 ? "" : "Colorname [" + std::string(c.name) + "] not found\n") << c.name;

    // The quiet lookup finds the same names, with the components behind the same pixel.
    XColor looked;
    testing::internal::CaptureStderr();
    EXPECT_EQ(XLookupColor(display, 1, c.name, &looked, nullptr), c.found) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    if (c.found != 0) {
      // Components are 16 bits wide, hence the shift to the high byte. For "yellow green",
      // 0x32CC99, the bytes are red 99, green CC and blue 32.
      EXPECT_EQ(ColorToPixel(looked.red >> 8, looked.green >> 8, looked.blue >> 8), c.pixel) << c.name;
      EXPECT_EQ(looked.pixel, c.pixel) << c.name;
    }
  }
}

TEST_F(ColoursAndFonts, XNamesLeadToStockFontsOrDescriptions) {
  struct Case {
    const char* asked;
    const char* name;
    int stock;
    const char* description;
  };
  // A row has either a stock font number or a description, never both. The description need not
  // repeat the size in the X name: the last name says 20 and its description says 18.
  const Case cases[] = {
      {"fixed", "fixed", w32::SYSTEM_FONT, ""},
      {"8x13", "8x13", w32::OEM_FIXED_FONT, ""},
      {"6*13", "6*13", w32::ANSI_VAR_FONT, ""},
      {"-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1", "-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1",
       w32::ANSI_FIXED_FONT, ""},
      // The NT family has faces of its own for two names.
      {"9x15", "9x15(NT)", 0, "W31-Fixedsys-10-2-500-n-t"},
      {"fixedsys", "fixedsys(NT)", 0, "W31-Fixedsys-10-2-500-n-t"},
      {"-Adobe-Courier-Bold-R-Normal--14-*-*-*-*-*-*", "-Adobe-Courier-Bold-R-Normal--14-*-*-*-*-*-*", 0,
       "W31-Courier New-14-0-700-n-t"},
      {"-adobe-courier-bold-r-normal--20-140-100-100-m-110-iso8859-1",
       "-adobe-courier-bold-r-normal--20-140-100-100-m-110-iso8859-1", 0, "W31-Courier New Bold-18-0-500-n-t"},
  };
  for (const Case& c : cases) {
    XFontStruct* font = XLoadQueryFont(display, c.asked);
    ASSERT_NE(font, nullptr);
    // The font id is the structure's own address, which is why these tests can give XSetFont
    // either the id or the pointer.
    EXPECT_EQ(font->fid, font);
    EXPECT_EQ(font->name, c.name);
    EXPECT_EQ(font->description, c.description) << c.asked;
    EXPECT_EQ(font->described, c.description[0] != '\0' ? 1 : 0) << c.asked;
    // Zero marks a described font in this table. It cannot be mistaken for a stock font, because
    // number 0 is the white brush in the window system.
    if (c.stock != 0) {
      EXPECT_EQ(font->stock_font, c.stock) << c.asked;
      EXPECT_EQ(font->font_handle, w32::GetStockObject(c.stock)) << c.asked;
    }
    // The expected sizes come from the window system at run time, so the check does not depend on
    // fixed pixel heights.
    w32::TEXTMETRIC m = MetricsOf(font->font_handle);
    EXPECT_EQ(font->ascent, m.tmAscent) << c.asked;
    EXPECT_EQ(font->descent, m.tmDescent) << c.asked;
    EXPECT_EQ(font->height, m.tmHeight) << c.asked;
    EXPECT_EQ(FontHeight(font), font->ascent + font->descent);
    XFreeFont(display, font);
  }
}

TEST_F(ColoursAndFonts, ADescriptionIsItsOwnFont) {
  // A name in the "W31" form is parsed directly: 20 becomes the height, 700 the bold weight and
  // "i" the slant. The second font below, with 400 and "n", shows that weight and slant follow the
  // text.
  XFontStruct* font = XLoadQueryFont(display, "W31-Arial-20-0-700-i-t");
  EXPECT_EQ(font->described, 1);
  EXPECT_EQ(font->description, "W31-Arial-20-0-700-i-t");
  EXPECT_EQ(FontHeight(font), 20);
  w32::TEXTMETRIC m = MetricsOf(font->font_handle);
  EXPECT_EQ(m.tmWeight, w32::FW_BOLD);
  EXPECT_EQ(m.tmItalic, 1);
  XFontStruct* upright = XLoadQueryFont(display, "W31-Arial-20-0-400-n-t");
  EXPECT_EQ(MetricsOf(upright->font_handle).tmItalic, 0);
  EXPECT_EQ(MetricsOf(upright->font_handle).tmWeight, w32::FW_NORMAL);
  XFreeFont(display, font);
  XFreeFont(display, upright);
}

TEST_F(ColoursAndFonts, IncompleteDescriptionsCountMissingNumbersAsZero) {
  struct Case {
    const char* description;
    bool complete;
  };
  // Forty letters exceed the 31 that a window system face name can hold, yet the description still
  // counts as complete and draws no message.
  const std::string longFace = "W31-" + std::string(40, 'A') + "-14-0-400-n-t";
  // The last two rows show how loosely a description is recognised: "W31" without a dash and
  // "xW31-" get the message for an incomplete description, not the one for an unknown font.
  for (const Case& c : {Case{"W31-Courier New-16-0-300-n-t", true}, Case{longFace.c_str(), true},
                        Case{"W31-Arial", false}, Case{"W31-Arial-x-0-400-n", false}, Case{"W31", false},
                        Case{"xW31-", false}}) {
    testing::internal::CaptureStderr();
    XFontStruct* font = XLoadQueryFont(display, c.description);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, c.complete ? "" : "Incomplete font description [" + std::string(c.description) + "]\n")
        << c.description;
    // Even a spoiled description must give a real handle and a positive height, so callers can
    // draw without testing for failure.
    EXPECT_NE(font->font_handle, 0u) << c.description;
    EXPECT_GT(FontHeight(font), 0) << c.description;
    XFreeFont(display, font);
  }
}

TEST_F(ColoursAndFonts, AnUnknownNameSaysSoAndStillDraws) {
  testing::internal::CaptureStderr();
  XFontStruct* font = XLoadQueryFont(display, "-unknown-font-*");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Couldn't find requested font in font table.\nSystem default font used instead.\n");
  EXPECT_EQ(font->stock_font, w32::SYSTEM_FONT);
  EXPECT_EQ(font->described, 0);
  testing::internal::CaptureStderr();
  XFontStruct* none = XLoadQueryFont(display, nullptr);
  // Ends the capture begun for the null name; the text is dropped, as only the fallback font
  // matters here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(none->stock_font, w32::SYSTEM_FONT);
  XFreeFont(display, none);

  Window w = ShownTopLevel(100, 40);
  GC gc = XCreateGC(display, w, 0, nullptr);
  XSetFont(display, gc, font->fid);
  XDrawString(display, w, gc, 5, 25, "Mm", 2);
  Picture p = PictureOf(w);
  // Counts the pixels of value 0 that the two letters leave. The bound is loose so that it does
  // not depend on the exact shapes of the default font.
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) ink += p.At(x, y) == 0 ? 1 : 0;
  EXPECT_GT(ink, 20);
  XFreeFont(display, font);
}

TEST_F(ColoursAndFonts, TextWidthsAddUpAndNoTextIsNoWidth) {
  XFontStruct* font = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1");
  EXPECT_EQ(XTextWidth(font, "Hello", 0), 0);
  EXPECT_EQ(XTextWidth(font, nullptr, 5), 0);
  EXPECT_EQ(XTextWidth(font, "Hello", -3), 0);
  const int hello = XTextWidth(font, "Hello", 5);
  EXPECT_GT(hello, 0);
  // Widths are plain sums of character widths, with no kerning, so splitting the text anywhere
  // gives the same total.
  EXPECT_EQ(hello, XTextWidth(font, "He", 2) + XTextWidth(font, "llo", 3));
  EXPECT_EQ(XTextWidth(font, "Hello world", 5), hello);  // only the first count characters
  XFontStruct* mono = XLoadQueryFont(display, "8x13");
  EXPECT_EQ(XTextWidth(mono, "iiii", 4), XTextWidth(mono, "WWWW", 4));
  EXPECT_NE(XTextWidth(font, "iiii", 4), XTextWidth(font, "WWWW", 4));
  // The width travels as 16 bits.
  std::string wide(9000, 'W');
  // The total wraps instead of stopping at a limit: were a "W" 8 pixels wide, 9000 of them would
  // make 72000, reported as 6464.
  EXPECT_EQ(XTextWidth(mono, wide.c_str(), 9000), (9000 * XTextWidth(mono, "W", 1)) % 65536);
  XFreeFont(display, font);
  XFreeFont(display, mono);
}

TEST_F(ColoursAndFonts, FreeingAFontLeavesNoContextWithIt) {
  XFontStruct* font = XLoadQueryFont(display, "8x13");
  GC a = XCreateGC(display, 0, 0, nullptr);
  XGCValues v;
  v.font = font->fid;
  // The font reaches the two contexts by different routes, at creation through the GCFont mask and
  // later through XSetFont. Freeing must clear both, or a context would keep a pointer to released
  // memory.
  GC b = XCreateGC(display, 0, GCFont, &v);
  XSetFont(display, a, font);
  EXPECT_EQ(GcTable()[static_cast<std::size_t>(b)].font, font);
  XFreeFont(display, font);
  EXPECT_EQ(GcTable()[static_cast<std::size_t>(a)].font, nullptr);
  EXPECT_EQ(GcTable()[static_cast<std::size_t>(b)].font, nullptr);
  XFreeFont(display, nullptr);
  // A font set that is no font of the layer's draws in the default one.
  XFontStruct stray;
  XSetFont(display, a, &stray);
  Window w = ShownTopLevel(60, 30);
  XDrawString(display, w, a, 2, 20, "x", 1);
  XFreeFont(display, &stray);  // not the layer's: left alone
  // The array and its strings come from the C heap, since the callee releases them. It is given no
  // count, so the closing null is what marks the end.
  char** names = static_cast<char**>(std::malloc(3 * sizeof(char*)));
  names[0] = strdup("a");
  names[1] = strdup("b");
  names[2] = nullptr;
  XFreeFontNames(names);
  XFreeFontNames(nullptr);
}

}  // namespace
