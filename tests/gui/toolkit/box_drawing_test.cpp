// The shared painters and text metrics: frame pixels by kind, variant and relief, bevel boxes of
// both reliefs, text boxes, the 640-grid scaling and the text edits within their buffers.
#include "gui/toolkit/box_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// Gives each test a fresh 200 by 100 window on green paper, so that a pixel which differs from
// kPaper was painted by the call under test.
class BoxDrawing : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    w = ShownTopLevel(200, 100, kPaper);
  }
  // Counts the pixels of the window that are not paper.
  int Drawn() {
    // The picture is taken once, before the scan, so that the count describes a single state of
    // the window.
    const Picture p = PictureOf(w);
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) n += p.At(x, y) != kPaper ? 1 : 0;
    return n;
  }
  // Paints the background over the whole window again. Without it the lines of one case would
  // still be there for the probes of the next.
  void Clear() { XClearWindow(display, w); }
  static constexpr Pixel kPaper = 0x00FF00;  // green: no grey of a frame
  Window w = 0;
};

TEST_F(BoxDrawing, ThreeDFramesPaintTheirGreysOnTheirLines) {
  struct Probe {
    int x, y;
    const char* grey;
  };
  // The three numbers go to Draw3DFrame as they stand; the probes name single pixels and the grey
  // each must show, so a case checks chosen points of the frame and not its whole outline.
  struct Case {
    int kind, variant, relief;
    std::vector<Probe> probes;
  };
  // On (10, 10, 100, 20): the inside lines run from x 10 to 109 and y 10 to 29.
  const Case cases[] = {
      {1, 4, 2, {{50, 29, "grey95"}, {109, 20, "grey95"}, {50, 28, "grey80"}, {108, 20, "grey80"},
                 {50, 10, "grey60"}, {10, 20, "grey60"}, {50, 11, "grey25"}, {11, 20, "grey25"}}},
      {1, 1, 2, {{50, 29, "grey25"}, {50, 28, "grey60"}, {50, 10, "grey80"}, {11, 20, "grey95"}}},
      // Outside: two pixels round the rectangle.
      {1, 1, 1, {{50, 31, "grey25"}, {111, 20, "grey25"}, {50, 30, "grey60"}, {50, 8, "grey80"}, {8, 20, "grey80"},
                 {50, 9, "grey95"}, {9, 20, "grey95"}}},
      {2, 1, 2, {{50, 29, "grey25"}, {10, 20, "grey25"}, {50, 11, "grey60"}, {108, 20, "grey60"}}},
      {3, 1, 1, {{50, 29, "grey25"}, {50, 10, "grey95"}}},
      {3, 2, 1, {{50, 29, "grey95"}, {50, 10, "grey25"}}},
      {4, 1, 1, {{50, 29, "grey25"}, {50, 28, "grey25"}, {50, 10, "grey95"}, {50, 11, "grey95"}}},
      {4, 4, 2, {{50, 29, "grey95"}, {50, 11, "grey25"}}},
      {5, 9, 9, {{50, 29, "grey80"}, {109, 20, "grey80"}, {50, 10, "grey60"}}},
      {6, 0, 0, {{50, 29, "grey95"}, {50, 28, "grey80"}, {50, 10, "grey25"}, {50, 11, "grey60"}}},
  };
  for (const Case& c : cases) {
    Clear();
    Draw3DFrame(display, w, 10, 10, 100, 20, c.kind, c.variant, c.relief);
    for (const Probe& p : c.probes)
      EXPECT_EQ(PictureOf(w).At(p.x, p.y), Grey(p.grey))
          << "kind " << c.kind << " variant " << c.variant << " relief " << c.relief << " at " << p.x << "," << p.y;
    // Inside stays untouched where no inner pair is drawn.
    EXPECT_EQ(PictureOf(w).At(50, 20), kPaper);
  }
  // What draws nothing.
  const int nothing[][3] = {{2, 1, 1}, {1, 2, 2}, {1, 1, 3}, {0, 1, 2}, {7, 1, 2}, {-1, 4, 2}};
  // Kinds 0, 7 and -1 are outside the kinds drawn above; the first three rows pair a drawn kind
  // with a variant or relief it has no lines for. Counting over the whole window finds a stray
  // pixel anywhere, which a few probes could miss.
  for (const auto& n : nothing) {
    Clear();
    Draw3DFrame(display, w, 10, 10, 100, 20, n[0], n[1], n[2]);
    EXPECT_EQ(Drawn(), 0) << n[0] << " " << n[1] << " " << n[2];
  }
}

// Draws each style twice, the second time with its sign reversed, and compares the two pictures
// pixel by pixel: where one shows light the other must show dark.
TEST_F(BoxDrawing, BevelBoxesOfOppositeStylesDrawTheSameLinesInExchangedColours) {
  const Pixel light = 0x0000FF, dark = 0xFF0000;
  for (int style : {1, 2}) {
    Clear();
    DrawBevelBox(display, w, 20, 20, 60, 40, light, dark, style);
    const Picture raised = PictureOf(w);
    Clear();
    DrawBevelBox(display, w, 20, 20, 60, 40, light, dark, -style);
    const Picture sunken = PictureOf(w);
    int lines = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const w32::COLORREF a = raised.At(x, y), b = sunken.At(x, y);
        // Paper in the raised picture must be paper in the sunken one as well, so neither sign may
        // paint a pixel that the other leaves alone.
        if (a == kPaper) {
          EXPECT_EQ(b, kPaper) << style << " " << x << "," << y;
          continue;
        }
        ++lines;
        EXPECT_EQ(b, a == light ? dark : light) << style << " " << x << "," << y;
      }
    // Two empty pictures would agree everywhere, so the count proves that something was drawn. One
    // outline of the 60 by 40 box has 2 * 60 + 2 * 38 = 196 pixels, so more than 300 takes more
    // than a single line round it.
    EXPECT_GT(lines, 300) << style;
    // Raised: light on the outer top-left, dark on the outer bottom-right.
    EXPECT_EQ(raised.At(20, 40), light) << style;
    // The box starts at x 20 and is 60 wide, so its last column is 20 + 60 - 1 = 79.
    EXPECT_EQ(raised.At(79, 40), dark) << style;
  }
  // Style 2 reaches one pixel above the box.
  Clear();
  DrawBevelBox(display, w, 20, 20, 60, 40, light, dark, 2);
  EXPECT_EQ(PictureOf(w).At(40, 19), light);
}

// The band reaches one pixel past the box on either side, from x 19 to 80 for a box of 20 to 79.
// Vertically it covers the font's ascent above baseline 40 and its descent from the baseline down.
TEST_F(BoxDrawing, TextBoxesFillTheirBandAroundTheBaseline) {
  const GC gc = CreateForegroundGC(display, w, 0, 0);
  XSetFont(display, gc, font);
  const Pixel box = 0xFF00FF, ink = 0x000000;
  DrawTextInBox(display, w, gc, font, ink, box, 20, 40, 60, "00");
  const Picture p = PictureOf(w);
  EXPECT_EQ(p.At(19, 40 - font->ascent), box);
  EXPECT_EQ(p.At(80, 40 + font->descent - 1), box);
  EXPECT_EQ(p.At(81, 40), kPaper);
  EXPECT_EQ(p.At(19, 40 + font->descent), kPaper);
  // The text is centred: its ink lies within the text's width placed in the middle of the box.
  const int textWidth = XTextWidth(font, "00", 2), x0 = 20 + (60 - textWidth) / 2;
  // The starting values lie outside the picture on the wrong sides, so the first ink pixel
  // replaces both. With no ink at all the spread would be -1 - 1000 = -1001 and the last check
  // below would fail.
  int leftmost = 1000, rightmost = -1;
  for (int y = 40 - font->ascent; y < 40 + font->descent; ++y)
    for (int x = 19; x <= 80; ++x)
      if (p.At(x, y) == ink) leftmost = std::min(leftmost, x), rightmost = std::max(rightmost, x);
  EXPECT_GE(leftmost, x0);
  EXPECT_LT(rightmost, x0 + textWidth);
  // A single 0 takes half the width of "00", so ink spread over more than half of it needs both
  // digits.
  EXPECT_GT(rightmost - leftmost, textWidth / 2);
  XFreeGC(display, gc);
}

TEST_F(BoxDrawing, TextMetricsAndTheDesignGridScale) {
  EXPECT_EQ(NumberFieldWidth(font, 2), XTextWidth(font, "-0", 2));
  EXPECT_EQ(NumberFieldWidth(font, 0), 0);
  // The sample text is 15 characters long and is the longest one measured: a count of 40 gives the
  // same width, and zero or a negative count gives 0.
  EXPECT_EQ(NumberFieldWidth(font, 15), XTextWidth(font, "-0.000000000000", 15));
  EXPECT_EQ(NumberFieldWidth(font, 40), NumberFieldWidth(font, 15));
  EXPECT_EQ(NumberFieldWidth(font, -3), 0);

  struct Scale {
    int value, size, scaled;
  };
  // The result is value * size / 640, cut towards zero: 320 * 800 / 640 = 400, while -639 / 640
  // gives 0 and not -1. The last row's product is 10000000000, too large for 32 bits, so the
  // multiplication needs a wider type.
  const Scale scales[] = {{320, 800, 400}, {-320, 800, -400}, {640, 1024, 1024}, {1, 639, 0},
                          {-1, 639, 0},    {100000, 100000, 15625000}};
  for (const Scale& s : scales) EXPECT_EQ(ScaleBy640(s.value, s.size), s.scaled) << s.value << " " << s.size;

  // Ten pixels more than the font's height leave five above the text, which puts the baseline at
  // the ascent plus 5.
  EXPECT_EQ(BaselineForHeight(FontHeight(font) + 10, font), font->ascent + 5);
  EXPECT_EQ(CentredTextX(100, font, "00"), (100 - XTextWidth(font, "00", 2)) / 2);
  const char* texts[] = {"a", "wwww", "ii"};
  EXPECT_EQ(MaxTextWidth(texts, 3, font), XTextWidth(font, "wwww", 4));
  EXPECT_EQ(MaxTextWidth(texts, 0, font), 0);
}

TEST_F(BoxDrawing, TextEditsStayInsideTheirBuffers) {
  struct Insert {
    const char* text;
    std::size_t capacity;
    int position;
    const char* insertion;
    const char* after;
  };
  // The capacity includes the terminator: "abcd" with "XY" needs 4 + 2 + 1 = 7 bytes, so 7 just
  // fits and 6 leaves the text unchanged. Positions outside the text are moved to its nearer end,
  // so 99 appends and -5 inserts at the front.
  const Insert inserts[] = {
      {"abcd", 10, 2, "XY", "abXYcd"}, {"abcd", 10, 0, "X", "Xabcd"},   {"abcd", 10, 4, "X", "abcdX"},
      {"abcd", 10, 99, "X", "abcdX"},  {"abcd", 10, -5, "X", "Xabcd"},  {"abcd", 7, 1, "XY", "aXYbcd"},
      {"abcd", 6, 1, "XY", "abcd"},  // one byte short: nothing inserted
      {"abcd", 10, 1, "", "abcd"},
  };
  for (const Insert& c : inserts) {
    char buffer[16];
    // The filler shows any write past the capacity, as the bytes from there to the end must still
    // be '#'. The strcpy stores five bytes, fewer than the smallest capacity in the table.
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.text);
    const int length = StringInsertAt(buffer, c.capacity, c.position, c.insertion);
    EXPECT_STREQ(buffer, c.after) << c.text << " " << c.capacity << " " << c.position;
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.after)));
    for (std::size_t i = c.capacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "written past at " << i;
  }
  struct Delete {
    int position, count;
    const char* after;
  };
  // A count past the end stops at the end, so 3 characters from position 5 remove just the 'f'. A
  // position at the terminator, a negative position and a count of 0 change nothing.
  const Delete deletes[] = {{1, 2, "adef"}, {0, 99, ""}, {5, 3, "abcde"}, {6, 1, "abcdef"}, {-1, 1, "abcdef"}, {2, 0, "abcdef"}};
  for (const Delete& c : deletes) {
    char buffer[16] = "abcdef";
    EXPECT_EQ(StringDeleteAt(buffer, c.position, c.count), static_cast<int>(std::strlen(c.after)));
    EXPECT_STREQ(buffer, c.after) << c.position << " " << c.count;
  }
  // Only a to z may change; the byte 0xE9, a small letter in Latin-1, has to stay. The '!' also
  // ends the hex escape, being no hex digit.
  char upper[] = "abz AZ 09 \xe9!";
  StringToUpperAscii(upper);
  EXPECT_STREQ(upper, "ABZ AZ 09 \xe9!");
}

}  // namespace
