// Pixel probes of the drawing calls on the headless screen: end points, arcs, clipping, clearing
// a bordered child, exclusive-or drawing, text placement, pixmaps and plane copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gui/xlayer/layer_fixture.hpp"
#include "platform/win32/gdi.hpp"

namespace {

using namespace tirmex_test;

constexpr w32::COLORREF kWhite = 0xFFFFFF;
constexpr w32::COLORREF kBlack = 0x000000;
// Colours keep red in the lowest byte, for drawing and for reading back alike, so 0x0000FF in the
// probes below is red and 0xFF0000 is blue.
constexpr Pixel kRed = 0x0000FF;
constexpr Pixel kGreen = 0x00FF00;
constexpr Pixel kBlue = 0xFF0000;

// The tests draw, take a Picture and probe it. A Picture is a copy: it does not follow later
// drawing and has to be taken again. For a bordered child its coordinates count from the outer
// edge of the border.
class Drawing : public LayerTest {
 protected:
  // The pixels of a run of a row or column, as 1 where the colour is, 0 elsewhere.
  static std::string Row(const Picture& p, int y, int from, int to, w32::COLORREF colour) {
    // Both ends are included: 9 to 21 gives 13 characters, so a probe can show the pixel just
    // before and just after a shape.
    std::string s;
    for (int x = from; x <= to; ++x) s += p.At(x, y) == colour ? '1' : '0';
    return s;
  }
  static std::string Column(const Picture& p, int x, int from, int to, w32::COLORREF colour) {
    std::string s;
    for (int y = from; y <= to; ++y) s += p.At(x, y) == colour ? '1' : '0';
    return s;
  }
  static int Count(const Picture& p, int width, int height, w32::COLORREF colour) {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += p.At(x, y) == colour ? 1 : 0;
    return n;
  }
  // A pixmap's pixel, read through a memory context.
  static w32::COLORREF PixmapPixel(Pixmap p, int x, int y) {
    w32::HDC dc = w32::CreateCompatibleDC(0);
    // The pixmap's number indexes the table directly, so only numbers from XCreatePixmap may be
    // passed.
    w32::HGDIOBJ old = w32::SelectObject(dc, Table().pixmapBitmap[static_cast<std::size_t>(p)]);
    w32::COLORREF c = w32::GetPixel(dc, x, y);
    // GDI lets a bitmap be selected into one context at a time; putting the old object back frees
    // it for the layer's next drawing.
    w32::SelectObject(dc, old);
    w32::DeleteDC(dc);
    return c;
  }
};

TEST_F(Drawing, HorizontalLinesKeepTheirEndPointAndOthersLeaveItOut) {
  Window w = ShownTopLevel(40, 40);
  GC gc = XCreateGC(display, w, 0, nullptr);
  XDrawLine(display, w, gc, 10, 5, 20, 5);
  XDrawLine(display, w, gc, 5, 10, 5, 20);
  XDrawPoint(display, w, gc, 30, 30);
  Picture p = PictureOf(w);
  EXPECT_EQ(Row(p, 5, 9, 21, kBlack), "0111111111110");     // 10 to 20
  EXPECT_EQ(Column(p, 5, 9, 21, kBlack), "0111111111100");  // 10 to 19
  // Counting the whole window also rules out stray pixels outside the two probed runs.
  EXPECT_EQ(Count(p, 40, 40, kBlack), 11 + 10 + 1);         // and one pixel for the point
  EXPECT_EQ(p.At(30, 30), kBlack);
}

TEST_F(Drawing, PointsRectanglesAndFills) {
  Window w = ShownTopLevel(60, 60);
  GC gc = CreateForegroundGC(display, w, kRed, kGreen);
  const XPoint points[] = {{2, 2}, {4, 2}, {6, 3}};
  XDrawPoints(display, w, gc, points, 3, CoordModeOrigin);
  Picture p = PictureOf(w);
  EXPECT_EQ(Row(p, 2, 1, 7, 0x0000FF), "0101000");
  EXPECT_EQ(Count(p, 60, 60, 0x0000FF), 3);

  // An outline of width 5 covers six columns and a fill of width 5 only five, hence the different
  // runs in the strings below.
  XDrawRectangle(display, w, gc, 10, 10, 5, 3);  // outline 10..15, 10..13
  XFillRectangle(display, w, gc, 30, 30, 5, 3);  // 30..34, 30..32
  p = PictureOf(w);
  EXPECT_EQ(Row(p, 10, 9, 16, 0x0000FF), "01111110");
  EXPECT_EQ(Row(p, 11, 9, 16, 0x0000FF), "01000010");
  EXPECT_EQ(Row(p, 13, 9, 16, 0x0000FF), "01111110");
  EXPECT_EQ(Row(p, 14, 9, 16, 0x0000FF), "00000000");
  EXPECT_EQ(Row(p, 31, 29, 35, 0x0000FF), "0111110");
  EXPECT_EQ(Column(p, 31, 29, 33, 0x0000FF), "01110");

  // A dotted outline leaves its gaps as they were.
  XFillRectangle(display, w, gc, 40, 40, 15, 15);
  // The dots are blue over a red square, while the context's background is green: a gap filled
  // with the background would be neither blue nor red and fail.
  XSetForeground(display, gc, kBlue);
  XSetLineAttributes(display, gc, 1, LineDoubleDash, CapButt, JoinMiter);
  XDrawRectangle(display, w, gc, 40, 40, 14, 14);
  p = PictureOf(w);
  std::string top = Row(p, 40, 40, 54, 0xFF0000);
  EXPECT_NE(top.find('1'), std::string::npos);
  for (int x = 40; x <= 54; ++x)
    EXPECT_TRUE(p.At(x, 40) == 0xFF0000 || p.At(x, 40) == 0x0000FF) << x;
  // The dash pattern itself is left open; it is enough that both colours occur along the edge.
  EXPECT_NE(Row(p, 40, 40, 54, 0x0000FF).find('1'), std::string::npos);
}

TEST_F(Drawing, AFullTurnFillsTheWholeEllipseAndHalfATurnItsUpperHalf) {
  Window w = ShownTopLevel(120, 60);
  GC gc = XCreateGC(display, w, 0, nullptr);
  // Angles count in 64ths of a degree: 23040 is 360 degrees and 11520 is 180.
  XFillArc(display, w, gc, 10, 10, 40, 20, 0, 23040);
  XFillArc(display, w, gc, 70, 10, 40, 20, 0, 11520);
  Picture p = PictureOf(w);
  // The whole ellipse: its centre and a point inside each quarter, nothing outside its box.
  for (auto [x, y] : {std::pair{30, 20}, std::pair{30, 12}, std::pair{30, 27}, std::pair{13, 20}, std::pair{47, 20}})
    EXPECT_EQ(p.At(x, y), kBlack) << x << "," << y;
  // The first four points lie one pixel or so outside the box; (11, 11) is inside the box but
  // beyond the curve, so a filled rectangle would fail.
  for (auto [x, y] : {std::pair{9, 20}, std::pair{51, 20}, std::pair{30, 9}, std::pair{30, 31}, std::pair{11, 11}})
    EXPECT_EQ(p.At(x, y), kWhite) << x << "," << y;
  // Counter-clockwise from three o'clock: half a turn is the upper half.
  EXPECT_EQ(p.At(90, 14), kBlack);
  EXPECT_EQ(p.At(90, 26), kWhite);
  // Only the left 60 columns are counted, as the half ellipse starts at column 70.
  const int whole = Count(p, 60, 60, kBlack);
  EXPECT_NEAR(whole, 3.14159 * 20 * 10, 60);  // the ellipse's area, within its outline
  // An outline only: its inside stays.
  XDrawArc(display, w, gc, 10, 35, 40, 20, 0, 23040);
  p = PictureOf(w);
  EXPECT_EQ(p.At(30, 45), kWhite);
  EXPECT_EQ(p.At(10, 45), kBlack);
}

TEST_F(Drawing, TwoClipRectanglesClipToTheirBox) {
  // The points in "inside" have to come out black and those in "outside" white after one fill of
  // the whole window.
  struct Case {
    const char* what;
    std::vector<XRectangle> rectangles;
    int clipX, clipY;
    std::vector<std::pair<int, int>> inside, outside;
  };
  // The first case has (30, 30) black although neither square holds it: the clip is the box around
  // both, 0 to 59. In the second the origin moves 0 to 9 to the columns 20 to 29 and the rows 30
  // to 39.
  const Case cases[] = {
      {"two squares", {{0, 0, 10, 10}, {50, 50, 10, 10}}, 0, 0, {{30, 30}, {0, 0}, {59, 59}, {5, 55}},
       {{60, 30}, {30, 60}, {70, 70}}},
      {"moved by the origin", {{0, 0, 10, 10}}, 20, 30, {{20, 30}, {29, 39}}, {{19, 30}, {30, 30}, {5, 5}}},
      {"no rectangles: nothing", {}, 0, 0, {}, {{0, 0}, {30, 30}, {79, 79}}},
  };
  for (const Case& c : cases) {
    // A new window for each case starts white, so ink from the case before cannot count.
    Window w = ShownTopLevel(80, 80);
    GC gc = XCreateGC(display, w, 0, nullptr);
    // A list of no rectangles is not the same as no clipping: it lets nothing through, as the
    // third case shows.
    XSetClipRectangles(display, gc, c.clipX, c.clipY, c.rectangles.data(), static_cast<int>(c.rectangles.size()),
                       Unsorted);
    XFillRectangle(display, w, gc, 0, 0, 80, 80);
    Picture p = PictureOf(w);
    for (auto [x, y] : c.inside) EXPECT_EQ(p.At(x, y), kBlack) << c.what << " " << x << "," << y;
    for (auto [x, y] : c.outside) EXPECT_EQ(p.At(x, y), kWhite) << c.what << " " << x << "," << y;
  }
  // Clipping turned off draws everywhere again.
  Window w = ShownTopLevel(80, 80);
  GC gc = XCreateGC(display, w, 0, nullptr);
  const XRectangle small{0, 0, 5, 5};
  XSetClipRectangles(display, gc, 0, 0, &small, 1, Unsorted);
  XSetClipMask(display, gc, 0);
  XFillRectangle(display, w, gc, 0, 0, 80, 80);
  EXPECT_EQ(PictureOf(w).At(70, 70), kBlack);
}

TEST_F(Drawing, ClearingABorderedChildClearsInsideItsBorderAndCanExposeIt) {
  Window top = ShownTopLevel(100, 100);
  XSetWindowAttributes a;
  a.background_pixel = kBlue;
  a.border_pixel = kGreen;
  a.event_mask = ExposureMask;
  Window child = XCreateWindow(display, top, 10, 10, 20, 10, 3, 0, 0, nullptr, CWBackPixel | CWBorderPixel | CWEventMask, &a);
  XMapWindow(display, child);
  // This uses up the exposure that mapping causes, so the one read later can only come from
  // XClearArea.
  RunScript();
  GC gc = XCreateGC(display, child, 0, nullptr);
  // Drawing on a bordered child starts inside its border.
  XFillRectangle(display, child, gc, 0, 0, 20, 10);
  Picture p = PictureOf(child);
  // The child is 20 wide with a border of 3 on each side, so a row of its picture has 26 pixels:
  // 3, 20 and 3.
  EXPECT_EQ(Row(p, 5, 0, 25, 0x00FF00), "11100000000000000000000111");
  EXPECT_EQ(Row(p, 5, 0, 25, kBlack), "00011111111111111111111000");

  // A width and height of 0 reach to the window's far edges, and the last argument asks for an
  // Expose event.
  XClearArea(display, child, 0, 0, 0, 0, 1);
  p = PictureOf(child);
  EXPECT_EQ(Row(p, 5, 0, 25, 0x00FF00), "11100000000000000000000111");
  EXPECT_EQ(Row(p, 5, 0, 25, 0xFF0000), "00011111111111111111111000");
  EXPECT_EQ(Column(p, 10, 0, 15, 0xFF0000), "0001111111111000");
  std::vector<XEvent> exposes = RunScript({Expose});
  ASSERT_EQ(exposes.size(), 1u);
  EXPECT_EQ(exposes[0].xexpose.window, child);
  EXPECT_EQ(exposes[0].xexpose.count, 0);
  // The event's position counts the border, so the inside's corner is (3, 3) and not (0, 0).
  EXPECT_EQ(exposes[0].xexpose.x, 3);
  EXPECT_EQ(exposes[0].xexpose.y, 3);
  EXPECT_EQ(exposes[0].xexpose.width, 20);
  EXPECT_EQ(exposes[0].xexpose.height, 10);

  // A part of it, without exposures.
  XFillRectangle(display, child, gc, 0, 0, 20, 10);
  XClearWindow(display, child);
  EXPECT_EQ(PictureOf(child).At(13, 8), 0xFF0000u);
  XFillRectangle(display, child, gc, 0, 0, 20, 10);
  // With the border of 3 added, the area at (2, 1) of 4 by 3 covers the columns 5 to 8 and the
  // rows 4 to 6, which the row 5 below shows.
  XClearArea(display, child, 2, 1, 4, 3, 0);
  p = PictureOf(child);
  EXPECT_EQ(Row(p, 5, 3, 12, 0xFF0000), "0011110000");
  EXPECT_TRUE(RunScript({Expose}).empty());
}

TEST_F(Drawing, PointListsOnABorderedChildLeaveTheCallersPointsAsTheyWere) {
  Window top = ShownTopLevel(100, 100);
  XSetWindowAttributes a;
  a.background_pixel = kWhite;
  a.border_pixel = kGreen;
  a.event_mask = ExposureMask;
  Window child = XCreateWindow(display, top, 10, 10, 40, 40, 4, 0, 0, nullptr, CWBackPixel | CWBorderPixel | CWEventMask, &a);
  XMapWindow(display, child);
  RunScript();
  GC gc = XCreateGC(display, child, 0, nullptr);
  XPoint line[] = {{0, 10}, {20, 10}, {20, 30}};
  XPoint dots[] = {{30, 2}, {32, 2}};
  // The second round uses the same arrays. Had the first written the border's offset of 4 into
  // them, the shapes would land 4 pixels further in.
  for (int i = 0; i < 2; ++i) {
    XDrawLines(display, child, gc, line, 3, CoordModeOrigin);
    XDrawPoints(display, child, gc, dots, 2, CoordModeOrigin);
  }
  EXPECT_EQ(line[0].x, 0);
  EXPECT_EQ(line[2].y, 30);
  EXPECT_EQ(dots[1].x, 32);
  Picture p = PictureOf(child);
  // Both times inside the border at the same place: nothing twice the border further in.
  EXPECT_EQ(Row(p, 14, 3, 26, kBlack), "0" + std::string(21, '1') + "00");
  // The points 30 and 32 in row 2 appear at 34 and 36 in row 6, the border of 4 added.
  EXPECT_EQ(Row(p, 6, 33, 37, kBlack), "01010");
  EXPECT_EQ(Row(p, 18, 0, 47, kBlack), std::string(24, '0') + "1" + std::string(23, '0'));
}

TEST_F(Drawing, ExclusiveOrDrawnTwiceGivesThePictureBack) {
  Window w = ShownTopLevel(200, 100);
  GC fill = CreateForegroundGC(display, w, kRed, kWhite);
  XFillRectangle(display, w, fill, 20, 20, 60, 30);
  XFontStruct* big = XLoadQueryFont(display, "W31-Arial-40-0-400-n-t");
  XSetFont(display, fill, big);
  XDrawString(display, w, fill, 30, 90, "W", 1);
  Picture before = PictureOf(w);
  GC band = CreateXorGC(display, w, BlackPixel(display, 0), WhitePixel(display, 0));
  XSetFont(display, band, big);
  // Both passes go through this one function, because the picture only comes back if every pixel
  // is flipped the same number of times again, also where the shapes cross.
  auto drawBand = [&] {
    XDrawRectangle(display, w, band, 10, 10, 50, 50);
    XDrawLine(display, w, band, 0, 0, 119, 79);
    XFillArc(display, w, band, 130, 10, 30, 30, 0, 23040);
    XDrawString(display, w, band, 100, 50, "Xor text", 8);
  };
  drawBand();
  Picture once = PictureOf(w);
  // Without this check a context that draws nothing would pass the test too.
  EXPECT_FALSE(once == before);
  // White XOR black turns white black and red cyan.
  EXPECT_EQ(once.At(10, 15), kBlack);
  // The band's right edge, at 10 + 50, crosses the red fill here: 0x0000FF with all bits flipped
  // is 0xFFFF00.
  EXPECT_EQ(once.At(60, 30), 0xFFFF00u);
  EXPECT_EQ(once.At(145, 25), kBlack);
  drawBand();
  EXPECT_TRUE(PictureOf(w) == before);
  XFreeFont(display, big);
}

TEST_F(Drawing, ExclusiveOrTextComesOutWholeWhateverItsSize) {
  Window w = ShownTopLevel(400, 120);
  GC band = CreateXorGC(display, w, BlackPixel(display, 0), WhitePixel(display, 0));
  // A small text first, then a taller and much wider one.
  XDrawString(display, w, band, 0, 0, "i", 1);
  XFontStruct* tall = XLoadQueryFont(display, "W31-Arial-60-0-400-n-t");
  XSetFont(display, band, tall);
  const char* text = "MMMMMMMM";
  // With an exclusive-or context the y given is the top of the text's cell and not its baseline,
  // so the ink is looked for from row 20 downwards.
  XDrawString(display, w, band, 10, 20, text, 8);
  Picture p = PictureOf(w);
  // Ink far below the fourteenth row under the text's top and near its right end.
  int lowest = -1, rightmost = -1;
  for (int y = 20; y < 20 + tall->height; ++y)
    for (int x = 10; x < 400; ++x)
      if (p.At(x, y) == kBlack) {
        lowest = std::max(lowest, y);
        rightmost = std::max(rightmost, x);
      }
  // The bounds lie far beyond what the small "i" covered, so a tall text cut to the size of the
  // earlier one fails here.
  EXPECT_GT(lowest, 20 + 40);
  EXPECT_GT(rightmost, 10 + XTextWidth(tall, text, 8) - 12);
  XFreeFont(display, tall);
}

TEST_F(Drawing, TextSitsOnItsBaselineAndImageTextFillsItsCell) {
  Window w = ShownTopLevel(200, 80, kWhite);
  XFontStruct* font = XLoadQueryFont(display, "fixed");
  GC gc = CreateForegroundGC(display, w, kBlue, kGreen);
  XSetFont(display, gc, font);
  XDrawString(display, w, gc, 10, 30, "H", 1);
  XDrawImageString(display, w, gc, 100, 30, "H", 1);
  Picture p = PictureOf(w);
  // The start values lie outside the window, so a letter that leaves no ink fails the checks after
  // the loop.
  int top = 1000, bottom = -1, left = 1000;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 90; ++x)
      if (p.At(x, y) == 0xFF0000) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
      }
  EXPECT_EQ(bottom, 29);  // an H stands on the baseline
  EXPECT_GE(top, 30 - font->ascent);
  EXPECT_GE(left, 10);
  // Transparent: nothing but ink.
  EXPECT_EQ(Count(p, 90, 80, 0x00FF00), 0);
  // Image text: the cell from ascent above to descent below the baseline, in the background.
  const int width = XTextWidth(font, "H", 1);
  // The cell runs from row 30 - ascent to row 30 + descent - 1 and from column 100 to 99 + width.
  // The probes take the first and last row inside and the nearest pixels outside.
  EXPECT_EQ(p.At(100, 30 - font->ascent), 0x00FF00u);
  EXPECT_EQ(p.At(100, 30 + font->descent - 1), 0x00FF00u);
  EXPECT_EQ(p.At(100, 30 + font->descent), kWhite);
  EXPECT_EQ(p.At(100, 30 - font->ascent - 1), kWhite);
  EXPECT_EQ(p.At(100 + width, 30), kWhite);
  // A text without letters draws nothing.
  XDrawString(display, w, gc, 10, 60, "H", 0);
  // A null text draws nothing even when its count says 3.
  XDrawImageString(display, w, gc, 10, 60, nullptr, 3);
  EXPECT_TRUE(PictureOf(w) == p);
  XFreeFont(display, font);
}

TEST_F(Drawing, PlaneMaskThreeReachesTheFrame) {
  Window w = ShownTopLevel(60, 40);
  GC gc = CreateForegroundGC(display, w, kRed, kWhite);
  XDrawLine(display, w, gc, 0, -5, 20, -5);  // into the title bar: cut at the inside's edge
  // This picture includes the frame: the inside starts at (4, 23), so the point (10, -5) of the
  // line is (14, 18) here.
  w32::Surface framed = host->WindowPicture(Handle(w));
  EXPECT_NE(framed.Pixel(4 + 10, 23 - 5), 0x0000FFu);
  // The plane mask 3 works as a switch: drawing is no longer cut at the inside's edge, while
  // coordinates still count from the inside's corner.
  XSetPlaneMask(display, gc, 3);
  XDrawLine(display, w, gc, 0, -5, 20, -5);
  XDrawPoint(display, w, gc, 0, 0);
  framed = host->WindowPicture(Handle(w));
  EXPECT_EQ(framed.Pixel(4 + 10, 23 - 5), 0x0000FFu);
  EXPECT_EQ(framed.Pixel(4, 23), 0x0000FFu);  // (0, 0) is still the inside's corner
}

TEST_F(Drawing, PixmapsAreDrawnLikeWindowsAndCopiedInTheContextsColours) {
  Window w = ShownTopLevel(100, 60);
  Pixmap bits = XCreatePixmap(display, w, 16, 8, 1);
  ASSERT_GT(bits, 0);
  // On a one-bit pixmap 1 is the white pixel: set bits.
  XGCValues v;
  v.foreground = 1;
  v.background = 0;
  GC ones = XCreateGC(display, bits, GCForeground | GCBackground, &v);
  XFillRectangle(display, bits, ones, 0, 0, 8, 8);  // the left half set
  XDrawLine(display, bits, ones, 8, 0, 15, 0);      // and the top row
  EXPECT_EQ(PixmapPixel(bits, 3, 3), kWhite);
  EXPECT_EQ(PixmapPixel(bits, 12, 3), kBlack);
  EXPECT_EQ(PixmapPixel(bits, 12, 0), kWhite);

  GC colours = CreateForegroundGC(display, w, kRed, kBlue);
  XCopyPlane(display, bits, w, colours, 0, 0, 16, 8, 10, 10, 1);
  // A plain copy takes no colours from the context: the same red and blue context gives white and
  // black here, unlike the plane copy above.
  XCopyArea(display, bits, w, colours, 0, 0, 16, 8, 40, 10);
  Picture p = PictureOf(w);
  EXPECT_EQ(p.At(13, 13), 0x0000FFu);  // one-bits in the foreground
  EXPECT_EQ(p.At(22, 13), 0xFF0000u);  // zero-bits in the background
  EXPECT_EQ(p.At(22, 10), 0x0000FFu);
  EXPECT_EQ(p.At(26, 13), kWhite);     // the copy ends at its width
  EXPECT_EQ(p.At(43, 13), kWhite);     // a plain copy: one-bits white
  EXPECT_EQ(p.At(52, 13), kBlack);     // zero-bits black

  // A copy inside one pixmap moves its rows; text draws into a pixmap as into a window.
  XCopyArea(display, bits, bits, ones, 0, 0, 16, 4, 0, 4);
  EXPECT_EQ(PixmapPixel(bits, 12, 4), kWhite);
  Pixmap text = XCreatePixmap(display, w, 40, 20, 1);
  XDrawString(display, text, ones, 2, 15, "W", 1);
  int set = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) set += PixmapPixel(text, x, y) == kWhite ? 1 : 0;
  EXPECT_GT(set, 10);
  EXPECT_LT(set, 200);  // transparent: only the letter
  // Exclusive-or text into a one-bit pixmap flips the letter's bits in the context's colours: the
  // same letter at its cell's corner takes it away again.
  GC flip = CreateXorGC(display, text, 1, 0);
  XFontStruct* font = XLoadQueryFont(display, "fixed");
  XSetFont(display, ones, font);
  XSetFont(display, flip, font);
  Pixmap letter = XCreatePixmap(display, w, 40, 30, 1);
  XDrawString(display, letter, ones, 2, 25, "W", 1);
  // The first context takes y as the baseline and this one as the cell's top, so 25 less the
  // ascent puts the second letter exactly over the first. Any bit left set shows a shift or a
  // different shape.
  XDrawString(display, letter, flip, 2, 25 - font->ascent, "W", 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(PixmapPixel(letter, x, y), kBlack) << x << "," << y;
  XFreeFont(display, font);
}

TEST_F(Drawing, CopiesToABorderedChildStayInsideTheBorder) {
  Window top = ShownTopLevel(100, 100);
  XSetWindowAttributes a;
  a.background_pixel = kBlue;
  a.border_pixel = kGreen;
  a.event_mask = ExposureMask;
  Window child = XCreateWindow(display, top, 10, 10, 20, 10, 2, 0, 0, nullptr, CWBackPixel | CWBorderPixel | CWEventMask, &a);
  XMapWindow(display, child);
  RunScript();
  Pixmap bits = XCreatePixmap(display, top, 40, 40, 1);
  // Foreground and background are both red, so every copied pixel shows whatever the pixmap holds.
  GC gc = CreateForegroundGC(display, child, kRed, kRed);
  // The 40 by 40 source is larger than the child's inside of 20 by 10; what is too much has to
  // stop at the border.
  XCopyPlane(display, bits, child, gc, 0, 0, 40, 40, 0, 0, 1);
  Picture p = PictureOf(child);
  EXPECT_EQ(Row(p, 5, 0, 23, 0x00FF00), "110000000000000000000011");
  EXPECT_EQ(Row(p, 5, 0, 23, 0x0000FF), "001111111111111111111100");
  EXPECT_EQ(Column(p, 5, 0, 13, 0x0000FF), "00111111111100");
}

TEST_F(Drawing, NothingIsDrawnThroughIdsNeverHandedOut) {
  Window w = ShownTopLevel(40, 40);
  GC gc = XCreateGC(display, w, 0, nullptr);
  GC freed = XCreateGC(display, w, 0, nullptr);
  XFreeGC(display, freed);
  Picture before = PictureOf(w);
  // The picture is compared after each call and not once at the end, so a failure points to the
  // call and the id behind it.
  for (GC bad : {0, -1, freed, 149}) {
    XDrawLine(display, w, bad, 0, 0, 30, 30);
    EXPECT_TRUE(PictureOf(w) == before) << bad;
    XFillRectangle(display, w, bad, 0, 0, 30, 30);
    EXPECT_TRUE(PictureOf(w) == before) << bad;
    XDrawString(display, w, bad, 5, 20, "x", 1);
    EXPECT_TRUE(PictureOf(w) == before) << bad;
    XCopyArea(display, w, w, bad, 0, 0, 10, 10, 5, 5);
    EXPECT_TRUE(PictureOf(w) == before) << bad;
  }
  for (Drawable bad : {0, 150, 199, 1000, -5}) {
    XDrawLine(display, bad, gc, 0, 0, 30, 30);
    XFillArc(display, bad, gc, 0, 0, 30, 30, 0, 23040);
    XFillPolygon(display, bad, gc, nullptr, 3, Complex, CoordModeOrigin);
    XClearArea(display, bad, 0, 0, 0, 0, 1);
    // Here the bad id is the source and the real window the target, so anything copied would show
    // in the comparison after the loop.
    XCopyPlane(display, bad, w, gc, 0, 0, 10, 10, 0, 0, 1);
  }
  // The drawable -1 is nothing while no paint context is named.
  XDrawLine(display, -1, gc, 0, 0, 30, 30);
  XDrawString(display, kRootWindow, gc, 5, 20, "x", 1);
  EXPECT_TRUE(PictureOf(w) == before);
  // Far coordinates are cut, never wrapped.
  XDrawLine(display, w, gc, 2147483647, 5, 2147483647, 5);
  XFillRectangle(display, w, gc, -2147483647, -2147483647, 2147483647, 2147483647);
  XFillArc(display, w, gc, 2147483647, 0, 2147483647, 10, 2147483647, -2147483647);
}

TEST_F(Drawing, ThePaintContextTakesTheDrawableMinusOneAndTextOnTheRoot) {
  w32::HDC memory = w32::CreateCompatibleDC(0);
  // A new memory context holds a single monochrome pixel, so a 24-bit bitmap is needed before
  // colours can be drawn and read back.
  w32::HBITMAP bitmap = w32::CreateBitmap(50, 30, 1, 24, nullptr);
  w32::HGDIOBJ old = w32::SelectObject(memory, bitmap);
  // From here until the flag is cleared, the drawable -1 and text on the root window go to this
  // context; the test before shows that they draw nothing without it.
  SetPaintDC(1, &memory);
  GC gc = CreateForegroundGC(display, 0, kRed, kWhite);
  XDrawLine(display, -1, gc, 0, 3, 9, 3);
  EXPECT_EQ(w32::GetPixel(memory, 5, 3), 0x0000FFu);
  XFontStruct* font = XLoadQueryFont(display, "8x13");
  XSetFont(display, gc, font);
  XDrawString(display, kRootWindow, gc, 20, 20, "W", 1);
  int ink = 0;
  // The columns start at 15 to keep the red line, which ends at column 9, out of the count.
  for (int y = 0; y < 30; ++y)
    for (int x = 15; x < 50; ++x) ink += w32::GetPixel(memory, x, y) == 0x0000FFu ? 1 : 0;
  EXPECT_GT(ink, 5);
  // It measures text there while the flag is set.
  EXPECT_EQ(XTextWidth(font, "WW", 2), 2 * XTextWidth(font, "W", 1));
  // The layer has to let go of the context before it is deleted below, or later calls could still
  // draw through it.
  SetPaintDC(0, nullptr);
  XFreeFont(display, font);
  // GDI does not delete a bitmap that is still selected, so the old object goes back first.
  w32::SelectObject(memory, old);
  w32::DeleteObject(bitmap);
  w32::DeleteDC(memory);
}

}  // namespace
