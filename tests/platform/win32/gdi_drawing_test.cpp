/*
 * Checks, pixel by pixel, what the GDI calls draw into off-screen bitmaps, and how handles, modes
 * and clipping behave. Most drawing goes to a Canvas and is read back through GetPixel; the tests
 * of window contexts draw through a surface context and read the shared store directly. The pixel
 * probes pair a drawing step with a checking step on a canvas of their own, so no probe depends on
 * another. Objects are selected out of a context before they are deleted, since deleting a
 * selected object is refused. Changed modes such as the viewport origin persist in a context until
 * they are set back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "tests/platform/win32/gdi_canvas.hpp"

namespace {

using namespace gdi_test;

// One probe: check runs after draw on the same canvas. Guards made in draw have ended by then, so
// their pens and brushes are already deselected, but modes and colours set on the context are
// still in force.
struct ProbeCase {
  const char* what;
  std::function<void(Canvas&)> draw;
  std::function<void(Canvas&)> check;
};

// A mismatch is reported without ending the test, so a wrong shape shows all its wrong pixels. The
// coordinates go through the context's viewport origin, as drawing does.
void ExpectAt(const Canvas& c, int x, int y, COLORREF expected) {
  EXPECT_EQ(c.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
}

// Both ends are included, unlike the right and bottom edges of the GDI calls: the line from 10 to
// 20 is checked as 10 to 19.
void ExpectRow(const Canvas& c, int y, int x0, int x1, COLORREF expected) {
  for (int x = x0; x <= x1; ++x) ExpectAt(c, x, y, expected);
}

void ExpectColumn(const Canvas& c, int x, int y0, int y1, COLORREF expected) {
  for (int y = y0; y <= y1; ++y) ExpectAt(c, x, y, expected);
}

// Sets the current position first, so the line does not depend on where an earlier call left it.
// The end point itself is not inked.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// A ground that is not uniform, so a restored picture proves more than one colour survived.
void Stripes(Canvas& c) {
  for (int y = 0; y < c.height(); ++y) {
    // Red alone makes the rows distinct: y * 5 runs from 0 to 195 in a canvas 40 high. Blue needs
    // the mask because y * 37 passes 255 from row 7 on (259 becomes 3).
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(y * 5, 255 - y * 3, (y * 37) & 0xFF));
    HGDIOBJ old = SelectObject(c.dc(), pen);
    // Ending at width() inks the last column too, as the end point is left out.
    Line(c.dc(), 0, y, c.width(), y);
    SelectObject(c.dc(), old);
    DeleteObject(pen);
  }
}

TEST(GdiDrawing, PixelProbes) {
  const ProbeCase cases[] = {
      {"LineTo (10,5)-(20,5) sets 10 to 19 only",
       [](Canvas& c) { Line(c.dc(), 10, 5, 20, 5); },
       [](Canvas& c) {
         // The pixels before the start and at the end point, and the rows above and below, must
         // stay ground, so a line that is too long or too thick fails as well.
         ExpectAt(c, 9, 5, kGround);
         ExpectRow(c, 5, 10, 19, kBlack);
         ExpectAt(c, 20, 5, kGround);
         ExpectRow(c, 4, 8, 22, kGround);
         ExpectRow(c, 6, 8, 22, kGround);
       }},
      {"LineTo (5,10)-(5,20) sets 10 to 19 only",
       [](Canvas& c) { Line(c.dc(), 5, 10, 5, 20); },
       [](Canvas& c) {
         ExpectAt(c, 5, 9, kGround);
         ExpectColumn(c, 5, 10, 19, kBlack);
         ExpectAt(c, 5, 20, kGround);
         ExpectColumn(c, 4, 8, 22, kGround);
       }},
      {"a line leaves out its end point in every direction",
       [](Canvas& c) {
         Line(c.dc(), 30, 30, 20, 20);  // right to left, upwards
         Line(c.dc(), 5, 30, 5, 25);    // upwards
       },
       [](Canvas& c) {
         // The start (30, 30) is inked and the end (20, 20) is not, so the run is 21 to 30
         // although the line was drawn towards smaller coordinates.
         for (int k = 21; k <= 30; ++k) ExpectAt(c, k, k, kBlack);
         ExpectAt(c, 20, 20, kGround);
         ExpectColumn(c, 5, 26, 30, kBlack);
         ExpectAt(c, 5, 25, kGround);
       }},
      {"a dotted pen leaves the ground between its dots",
       [](Canvas& c) {
         Selected pen(c.dc(), CreatePen(PS_DOT, 1, kRed));
         Line(c.dc(), 0, 5, 39, 5);
       },
       [](Canvas& c) {
         int ink = 0, ground = 0;
         for (int x = 0; x < 39; ++x) {
           const COLORREF p = c.At(x, 5);
           ink += p == kRed;
           ground += p == kGround;
         }
         // The two counts must fill columns 0 to 38, so there is no third colour: gaps painted in
         // the background colour would make the sum fall short.
         EXPECT_EQ(ink + ground, 39);
         EXPECT_GE(ink, 10);
         EXPECT_GE(ground, 10);
         ExpectAt(c, 0, 5, kRed);  // the pattern starts inked
       }},
      {"a dashed outline keeps the coloured ground in its gaps and inside",
       [](Canvas& c) {
         c.Fill(kYellow);
         Selected pen(c.dc(), CreatePen(PS_DASH, 1, kBlue));
         // The hollow brush leaves the inside alone; the context's own brush would fill it and
         // hide the yellow that the check looks for.
         HGDIOBJ old = SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
         Rectangle(c.dc(), 2, 2, 38, 38);
         SelectObject(c.dc(), old);
       },
       [](Canvas& c) {
         int ink = 0, ground = 0;
         // The right edge 38 is exclusive, so the top side covers columns 2 to 37, which are the
         // 36 pixels counted below.
         for (int x = 2; x <= 37; ++x) {
           ink += c.At(x, 2) == kBlue;
           ground += c.At(x, 2) == kYellow;
         }
         EXPECT_EQ(ink + ground, 36);
         EXPECT_GT(ink, 0);
         EXPECT_GT(ground, 0);
         ExpectRow(c, 20, 3, 36, kYellow);
         ExpectAt(c, 1, 20, kYellow);
         ExpectAt(c, 38, 20, kYellow);
       }},
      {"an exclusive-or line drawn twice restores the picture",
       [](Canvas& c) {
         Stripes(c);
         SetROP2(c.dc(), R2_XORPEN);
         for (int width : {1, 5}) {
           Selected pen(c.dc(), CreatePen(PS_SOLID, width, RGB(0x5A, 0xA5, 0x3C)));
           // The second pass flips the same bits again, and p ^ k ^ k is p. This holds where the
           // zigzag crosses itself too, provided both passes touch the same pixels the same number
           // of times.
           for (int pass = 0; pass < 2; ++pass) {
             const POINT zigzag[] = {{1, 1}, {30, 12}, {3, 35}, {38, 38}};
             Polyline(c.dc(), zigzag, 4);
           }
         }
         SetROP2(c.dc(), R2_COPYPEN);
       },
       [](Canvas& c) {
         // The reference is drawn afresh instead of being saved before the test, so Stripes must
         // give the same picture each time for a given size.
         Canvas fresh(c.width(), c.height());
         Stripes(fresh);
         EXPECT_EQ(c.Picture(), fresh.Picture());
       }},
      {"one exclusive-or line changes exactly the pixels a copy line inks",
       [](Canvas& c) {
         SetROP2(c.dc(), R2_XORPEN);
         // The pen has the colour of the ground, so a pixel inked once turns to 0 and one inked
         // twice returns to grey, where it would differ from the copy line.
         Selected pen(c.dc(), CreatePen(PS_SOLID, 3, RGB(0x80, 0x80, 0x80)));
         const POINT path[] = {{5, 5}, {30, 5}, {30, 30}};
         Polyline(c.dc(), path, 3);
         SetROP2(c.dc(), R2_COPYPEN);
       },
       [](Canvas& c) {
         Canvas copy(c.width(), c.height());
         Selected pen(copy.dc(), CreatePen(PS_SOLID, 3, kBlack));
         const POINT path[] = {{5, 5}, {30, 5}, {30, 30}};
         Polyline(copy.dc(), path, 3);
         // grey XOR grey is black: the joint is inked once, not cancelled.
         EXPECT_EQ(c.Picture(), copy.Picture());
       }},
      {"a SRCINVERT blit done twice restores the picture",
       [](Canvas& c) {
         Stripes(c);
         Canvas source(20, 20, kGround);
         Stripes(source);
         // The blit covers columns 7 to 26 and rows 9 to 28. Comparing the whole picture
         // afterwards also shows that nothing outside that area changed.
         for (int pass = 0; pass < 2; ++pass) BitBlt(c.dc(), 7, 9, 20, 20, source.dc(), 0, 0, SRCINVERT);
       },
       [](Canvas& c) {
         Canvas fresh(c.width(), c.height());
         Stripes(fresh);
         EXPECT_EQ(c.Picture(), fresh.Picture());
       }},
      {"Rectangle(10,10,20,20) outlines 10 to 19 and fills inside",
       [](Canvas& c) {
         Selected brush(c.dc(), CreateSolidBrush(kGreen));
         Rectangle(c.dc(), 10, 10, 20, 20);
       },
       [](Canvas& c) {
         // Right and bottom are exclusive, so the far sides of the outline lie on 19, not 20. The
         // outline comes from the pen the context starts with, which is black.
         ExpectRow(c, 10, 10, 19, kBlack);
         ExpectRow(c, 19, 10, 19, kBlack);
         ExpectColumn(c, 10, 10, 19, kBlack);
         ExpectColumn(c, 19, 10, 19, kBlack);
         for (int y = 11; y <= 18; ++y) ExpectRow(c, y, 11, 18, kGreen);
         ExpectRow(c, 9, 9, 20, kGround);
         ExpectRow(c, 20, 9, 20, kGround);
         ExpectColumn(c, 9, 9, 20, kGround);
         ExpectColumn(c, 20, 9, 20, kGround);
       }},
      {"a Pie with equal start and end points fills the ellipse",
       [](Canvas& c) {
         Selected brush(c.dc(), CreateSolidBrush(kGreen));
         Selected pen(c.dc(), CreatePen(PS_SOLID, 1, kBlue));
         // The box gives the centre (20, 18) and the radii 16 and 12. Start and end are the same
         // point, (36, 18), which must mean the full turn and not an empty slice.
         Pie(c.dc(), 4, 6, 36, 30, 36, 18, 36, 18);
       },
       [](Canvas& c) {
         // Pixel centres well inside the ellipse of the box are filled, those well outside untouched,
         // and no radius line crosses the fill.
         const double cx = 20.0, cy = 18.0, a = 16.0, b = 12.0;
         for (int y = 0; y < 40; ++y) {
           for (int x = 0; x < 40; ++x) {
             // The distance is taken from the pixel's centre in units of the radii, so 1 is the
             // ellipse itself. Pixel (4, 18) gives u = -15.5 / 16 and v = 0.5 / 12, so r is about
             // 0.97.
             const double u = (x + 0.5 - cx) / a, v = (y + 0.5 - cy) / b;
             const double r = std::sqrt(u * u + v * v);
             // Between 0.85 and 1.0 a pixel may be fill or outline but not ground, and just beyond
             // 1.0 either result is accepted. The exact rounding of the outline is thus left open.
             if (r < 0.85) ExpectAt(c, x, y, kGreen);
             if (r > 1.05) ExpectAt(c, x, y, kGround);
             if (r <= 1.0 + 1e-9) EXPECT_NE(c.At(x, y), kGround) << x << "," << y;
           }
         }
         ExpectAt(c, 4, 18, kBlue);
         ExpectAt(c, 35, 18, kBlue);
         ExpectAt(c, 20, 6, kBlue);
         ExpectAt(c, 20, 29, kBlue);
       }},
      {"a Pie from 0 to 90 degrees fills one quarter, counter-clockwise",
       [](Canvas& c) {
         Selected brush(c.dc(), CreateSolidBrush(kGreen));
         // The null pen keeps the outline out of the picture. It is a stock object, so the guard's
         // DeleteObject at the end does it no harm.
         Selected pen(c.dc(), GetStockObject(NULL_PEN));
         // From the centre (20, 20) the start point lies to the right and the end point straight
         // up. Since y grows downwards, counter-clockwise on the screen passes through the upper
         // right quarter.
         Pie(c.dc(), 0, 0, 40, 40, 40, 20, 20, 0);
       },
       [](Canvas& c) {
         ExpectAt(c, 28, 12, kGreen);  // upper right
         ExpectAt(c, 12, 12, kGround);
         ExpectAt(c, 12, 28, kGround);
         ExpectAt(c, 28, 28, kGround);
       }},
      {"an Arc draws only the outline between its rays",
       [](Canvas& c) {
         Arc(c.dc(), 0, 0, 40, 40, 0, 20, 40, 20);  // from the left, counter-clockwise: the lower half
       },
       [](Canvas& c) {
         // The bottom edge 40 is exclusive, so the lowest outline row is 39. The centre stays
         // ground because an arc has neither radius lines nor fill.
         ExpectAt(c, 20, 39, kBlack);
         ExpectAt(c, 20, 0, kGround);
         ExpectAt(c, 20, 20, kGround);
       }},
      {"a polygon is filled by the alternate rule, then outlined",
       [](Canvas& c) {
         Selected brush(c.dc(), CreateSolidBrush(kGreen));
         // A five-pointed star: its centre is enclosed twice, so it stays unfilled.
         const POINT star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
         Polygon(c.dc(), star, 5);
       },
       [](Canvas& c) {
         ExpectAt(c, 20, 20, kGround);
         ExpectAt(c, 20, 8, kGreen);
         ExpectAt(c, 20, 2, kBlack);
         ExpectAt(c, 0, 0, kGround);
       }},
      {"FillRect fills right and bottom exclusive, in copy mode whatever the mix mode",
       [](Canvas& c) {
         // With the mix mode applied, red over the grey ground would give RGB(0x7F, 0x80, 0x80)
         // instead of red, so the check can tell the two apart.
         SetROP2(c.dc(), R2_XORPEN);
         HBRUSH b = CreateSolidBrush(kRed);
         RECT r{3, 4, 9, 7};
         FillRect(c.dc(), &r, b);
         DeleteObject(b);
         SetROP2(c.dc(), R2_COPYPEN);
       },
       [](Canvas& c) {
         // The rectangle {3, 4, 9, 7} covers columns 3 to 8 and rows 4 to 6; row 7 and column 9
         // are the first ones left out.
         for (int y = 4; y <= 6; ++y) ExpectRow(c, y, 3, 8, kRed);
         ExpectRow(c, 7, 3, 8, kGround);
         ExpectColumn(c, 9, 4, 6, kGround);
       }},
      {"an opaque text cell covers the extent by ascent + descent",
       [](Canvas& c) {
         SetBkMode(c.dc(), OPAQUE);
         SetBkColor(c.dc(), kBlue);
         SetTextColor(c.dc(), kYellow);
         TextOut(c.dc(), 3, 4, "Hi", 2);
       },
       [](Canvas& c) {
         // The extent is measured on the same context after drawing. The font has not changed
         // since, so the size is that of the cell just drawn.
         SIZE s{};
         ASSERT_TRUE(GetTextExtentPoint32(c.dc(), "Hi", 2, &s));
         TEXTMETRIC tm{};
         ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
         EXPECT_EQ(s.cy, tm.tmAscent + tm.tmDescent);
         int yellow = 0;
         for (int y = 4; y < 4 + s.cy; ++y) {
           for (int x = 3; x < 3 + s.cx; ++x) {
             const COLORREF p = c.At(x, y);
             // Only the two set colours may occur in the cell, so letters with blended edges would
             // fail here.
             EXPECT_TRUE(p == kBlue || p == kYellow) << x << "," << y;
             yellow += p == kYellow;
           }
         }
         EXPECT_GT(yellow, 10);
         // One pixel beyond the cell on each side must still be ground: the cell starts at (3, 4)
         // and its right and bottom edges are exclusive.
         ExpectColumn(c, 2, 4, 4 + s.cy - 1, kGround);
         ExpectColumn(c, 3 + s.cx, 4, 4 + s.cy - 1, kGround);
         ExpectRow(c, 3, 3, 3 + s.cx - 1, kGround);
         ExpectRow(c, 4 + s.cy, 3, 3 + s.cx - 1, kGround);
       }},
      {"transparent text keeps the ground around its letters",
       [](Canvas& c) {
         SetBkMode(c.dc(), TRANSPARENT);
         // The background colour is set only to be absent: if the cell were painted, blue pixels
         // would make the sum below fall short of 40 x 40 = 1600.
         SetBkColor(c.dc(), kBlue);
         SetTextColor(c.dc(), kYellow);
         TextOut(c.dc(), 3, 4, "Hi", 2);
       },
       [](Canvas& c) {
         int yellow = 0, ground = 0;
         for (int y = 0; y < 40; ++y) {
           for (int x = 0; x < 40; ++x) {
             yellow += c.At(x, y) == kYellow;
             ground += c.At(x, y) == kGround;
           }
         }
         EXPECT_GT(yellow, 10);
         EXPECT_EQ(yellow + ground, 1600);
       }},
      {"a 1-bit pattern blitted gives 0 bits the text colour and 1 bits the background",
       [](Canvas& c) {
         // 8 x 2 pixels, rows padded to 16 bits: 11110000 and 00001111.
         const unsigned char bits[] = {0xF0, 0x00, 0x0F, 0x00};
         HBITMAP pattern = CreateBitmap(8, 2, 1, 1, bits);
         HDC mem = CreateCompatibleDC(c.dc());
         HGDIOBJ old = SelectObject(mem, pattern);
         // The colours are taken from the destination context at the time of the blit, so they
         // must be set before each BitBlt. The first copy keeps its colours when the pair changes.
         SetTextColor(c.dc(), kRed);
         SetBkColor(c.dc(), kGreen);
         BitBlt(c.dc(), 10, 10, 8, 2, mem, 0, 0, SRCCOPY);
         // The second colour pair.
         SetTextColor(c.dc(), kBlue);
         SetBkColor(c.dc(), kYellow);
         BitBlt(c.dc(), 10, 20, 8, 2, mem, 0, 0, SRCCOPY);
         SelectObject(mem, old);
         DeleteDC(mem);
         DeleteObject(pattern);
       },
       [](Canvas& c) {
         // The first byte, 0xF0, has its high four bits set, so columns 10 to 13 take the
         // background colour and columns 14 to 17 the text colour. The second row is the reverse.
         ExpectRow(c, 10, 10, 13, kGreen);
         ExpectRow(c, 10, 14, 17, kRed);
         ExpectRow(c, 11, 10, 13, kRed);
         ExpectRow(c, 11, 14, 17, kGreen);
         ExpectRow(c, 20, 10, 13, kYellow);
         ExpectRow(c, 20, 14, 17, kBlue);
         ExpectAt(c, 18, 10, kGround);
         ExpectAt(c, 10, 12, kGround);
       }},
      {"a scroll blit inside one bitmap keeps its rows, upwards and downwards",
       [](Canvas& c) {
         Stripes(c);
         BitBlt(c.dc(), 0, 0, 40, 30, c.dc(), 0, 5, SRCCOPY);   // up by 5
         // Source rows 9 to 36 overlap target rows 12 to 39. A plain copy from the top row down
         // would overwrite row 12 before reading it, so the direction of copying matters.
         BitBlt(c.dc(), 0, 12, 40, 28, c.dc(), 0, 9, SRCCOPY);  // then down by 3
       },
       [](Canvas& c) {
         Canvas fresh(c.width(), c.height());
         Stripes(fresh);
         // After the first copy row y holds row y + 5 (y < 30); after the second, row y (y >= 12) holds
         // what row y - 3 held after the first.
         for (int y = 0; y < 40; ++y) {
           // The two copies are undone in reverse order, the later one first. Row 20 came from 17,
           // which came from 22; row 35 came from 32, which the first copy did not touch.
           int from = y;
           if (y >= 12) from = y - 3;
           if (from < 30) from += 5;
           // Each row has one colour, so the four columns 0, 13, 26 and 39 are enough, both edges
           // included.
           for (int x = 0; x < 40; x += 13) EXPECT_EQ(c.At(x, y), fresh.At(x, from)) << x << "," << y;
         }
       }},
  };
  for (const ProbeCase& pc : cases) {
    SCOPED_TRACE(pc.what);
    // A new canvas for each case keeps modes, colours and pixels from carrying over. A fatal
    // failure inside a check leaves only that check, and the remaining cases still run.
    Canvas c(40, 40);
    pc.draw(c);
    pc.check(c);
  }
}

TEST(GdiDrawing, WidePensAreCentredWithRoundEnds) {
  Canvas c(40, 40);
  {
    Selected pen(c.dc(), CreatePen(PS_SOLID, 5, kRed));
    Line(c.dc(), 10, 20, 30, 20);
  }
  // Rows 18..22 along the line; the ends round off beyond 10 and 30 by the pen's half width.
  for (int y = 18; y <= 22; ++y) ExpectRow(c, y, 12, 28, kRed);
  // The rows just outside the five must stay ground, which shows that the pen is centred on row 20
  // and no wider than asked.
  ExpectRow(c, 17, 10, 30, kGround);
  ExpectRow(c, 23, 10, 30, kGround);
  // Half of 5 is 2.5, so the ends reach to about 7.5 and 32.5, and pixels 8 and 32 on the centre
  // row are inked.
  ExpectAt(c, 8, 20, kRed);
  ExpectAt(c, 32, 20, kRed);
  ExpectAt(c, 7, 18, kGround);  // the corner of a square end would be inked
  ExpectAt(c, 33, 22, kGround);
  {
    // An even width takes as many rows as its width.
    Canvas d(40, 40);
    Selected pen(d.dc(), CreatePen(PS_SOLID, 2, kRed));
    Line(d.dc(), 10, 20, 30, 20);
    int rows = 0;
    // Two rows cannot be centred on one, so only their number is checked and not which side of row
    // 20 the second one takes.
    for (int y = 15; y <= 25; ++y) rows += d.At(20, y) == kRed;
    EXPECT_EQ(rows, 2);
  }
}

TEST(GdiDrawing, ClipRegionsViewportAndWindowContexts) {
  // A window context over a shared store: the window's (0, 0) at (10, 5), visible in two pieces.
  auto store = std::make_shared<Surface>(60, 40, SurfaceFormat::Colour24);
  store->Fill(kGround);
  // The pieces are given in store coordinates, not window ones. They overlap in columns 25 to 29
  // and rows 20 to 24, and their union is what may be painted.
  const std::vector<RECT> visible{{10, 5, 30, 25}, {25, 20, 50, 35}};
  HDC dc = CreateSurfaceDC(store, POINT{10, 5}, visible);
  ASSERT_NE(dc, 0u);
  HBRUSH red = CreateSolidBrush(kRed);
  // Far larger than the store on every side, so the painted shape shows the clipping alone.
  RECT everything{-100, -100, 200, 200};
  FillRect(dc, &everything, red);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool inside = (x >= 10 && x < 30 && y >= 5 && y < 25) || (x >= 25 && x < 50 && y >= 20 && y < 35);
      EXPECT_EQ(store->Pixel(x, y), inside ? kRed : kGround) << x << "," << y;
    }
  }
  // A clip region in window coordinates clips further; the viewport origin moves drawing, not the region.
  store->Fill(kGround);
  // With the window at (10, 5) the region covers store columns 12 to 15 and rows 8 to 12. The
  // pixels checked below are two opposite corners of it and their outer neighbours.
  HRGN region = CreateRectRgn(2, 3, 6, 8);
  EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
  EXPECT_TRUE(DeleteObject(region));  // the context keeps its own copy
  // Set after the region on purpose: if the origin moved the region too, store pixel (12, 8) would
  // stay ground.
  SetViewportOrgEx(dc, 1, 1, nullptr);
  FillRect(dc, &everything, red);
  EXPECT_EQ(store->Pixel(12, 8), kRed);
  EXPECT_EQ(store->Pixel(15, 12), kRed);
  EXPECT_EQ(store->Pixel(11, 8), kGround);
  EXPECT_EQ(store->Pixel(16, 12), kGround);
  EXPECT_EQ(store->Pixel(12, 13), kGround);
  // The origin adds (1, 1) and the window's place adds (10, 5), so logical (2, 2) lands on store
  // pixel (13, 8).
  SetPixel(dc, 2, 2, kBlue);  // window (3, 3): inside the region
  EXPECT_EQ(store->Pixel(13, 8), kBlue);
  // Logical (0, 0) is window (1, 1), which lies outside the region starting at (2, 3), so reading
  // is clipped as well as drawing.
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // outside the clip
  // A zero region removes the clip, and drawing reaches the window's visible pieces again, such as
  // its corner at store pixel (10, 5).
  SelectClipRgn(dc, 0);
  FillRect(dc, &everything, red);
  EXPECT_EQ(store->Pixel(10, 5), kRed);
  // Window contexts take no bitmap and are ended by their own call only.
  HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
  EXPECT_EQ(SelectObject(dc, bm), 0u);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_TRUE(ReleaseSurfaceDC(dc));
  // The first release ended the handle, so a second one must be refused.
  EXPECT_FALSE(ReleaseSurfaceDC(dc));
  EXPECT_EQ(CreateSurfaceDC(nullptr, POINT{0, 0}, visible), 0u);
  DeleteObject(bm);
  DeleteObject(red);
}

TEST(GdiDrawing, BadInputIsClippedAndNeverWritesOutside) {
  // The bitmap sits inside a window context's store with a one-pixel margin the context may not touch.
  auto store = std::make_shared<Surface>(42, 42, SurfaceFormat::Colour24);
  store->Fill(kGround);
  // Only store pixels 1 to 40 are visible each way, which leaves rows and columns 0 and 41 as the
  // margin that would show a stray write.
  HDC dc = CreateSurfaceDC(store, POINT{1, 1}, {RECT{1, 1, 41, 41}});
  HBRUSH green = CreateSolidBrush(kGreen);
  HGDIOBJ old_brush = SelectObject(dc, green);
  const int far = 1000000;
  // The calls share one context and run in order, so a current position or mode set by one carries
  // on to the next. The values aim at overflow, reversed and empty boxes, and sizes far beyond the
  // surface.
  const std::vector<std::function<void()>> calls = {
      [&] { MoveToEx(dc, -far, -far, nullptr); LineTo(dc, far, far); },
      [&] { MoveToEx(dc, INT_MIN, 5, nullptr); LineTo(dc, INT_MAX, 7); },
      [&] { const POINT p[] = {{-far, 0}, {far, 39}, {0, far}, {INT_MAX, INT_MIN}}; Polyline(dc, p, 4); },
      [&] { Rectangle(dc, -far, -far, far, far); },
      [&] { Rectangle(dc, far, far, far + 10, far + 10); },
      [&] { Rectangle(dc, 20, 20, 10, 10); },
      [&] { Rectangle(dc, 10, 10, 10, 20); },
      [&] { RECT r{20, 20, 10, 10}; FillRect(dc, &r, green); },
      [&] { RECT r{INT_MIN, INT_MIN, INT_MAX, INT_MAX}; FillRect(dc, &r, green); },
      [&] { const POINT p[] = {{-far, -far}, {far, -far / 2}, {0, far}}; Polygon(dc, p, 3); },
      [&] { Pie(dc, -far, -far, far, far, far, 0, 0, -far); },
      [&] { Arc(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0); },
      [&] { Pie(dc, 5, 5, 5, 5, 0, 0, 1, 1); },
      [&] {
        HPEN wide = CreatePen(PS_SOLID, far, kRed);
        HGDIOBJ old = SelectObject(dc, wide);
        MoveToEx(dc, -far, 3, nullptr);
        LineTo(dc, far, 3);
        Arc(dc, -far, -far, far, far, 1, 0, 0, 1);
        SelectObject(dc, old);
        DeleteObject(wide);
      },
      [&] { TextOut(dc, far, far, "far away", 8); },
      [&] { TextOut(dc, -far, 10, "a long line that starts far to the left", 39); },
      [&] { SetViewportOrgEx(dc, INT_MAX, INT_MIN, nullptr); LineTo(dc, 0, 0); SetViewportOrgEx(dc, 0, 0, nullptr); },
      [&] {
        Canvas src(8, 8);
        BitBlt(dc, -far, -far, 2 * far, 2 * far, src.dc(), 0, 0, SRCCOPY);
        BitBlt(dc, 0, 0, far, far, src.dc(), -far, -far, SRCINVERT);
        // Reads 40 x 40 pixels from (4, 4) of an 8 x 8 bitmap, so most of the source area does not
        // exist.
        BitBlt(dc, 0, 0, 40, 40, src.dc(), 4, 4, SRCCOPY);
        BitBlt(dc, 0, 0, -5, 10, src.dc(), 0, 0, SRCCOPY);
      },
      [&] { BitBlt(dc, -3, -3, INT_MAX, INT_MAX, dc, 5, 5, SRCCOPY); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    calls[i]();
    // The margin is checked after each call and not once at the end, so the trace names the call
    // that wrote outside. What is drawn inside is not checked.
    for (int k = 0; k < 42; ++k) {
      EXPECT_EQ(store->Pixel(k, 0), kGround);
      EXPECT_EQ(store->Pixel(k, 41), kGround);
      EXPECT_EQ(store->Pixel(0, k), kGround);
      EXPECT_EQ(store->Pixel(41, k), kGround);
    }
  }
  // The brush has to leave the context first, or deleting it would be refused.
  SelectObject(dc, old_brush);
  DeleteObject(green);
  ReleaseSurfaceDC(dc);
}

TEST(GdiDrawing, ZeroSizedAndOversizedBitmaps) {
  HDC dc = CreateCompatibleDC(0);
  struct Size {
    int w, h;
    bool made;
  };
  // A zero side is accepted and a negative one refused. 100000 x 10 is refused although it holds
  // only a million pixels, so the total number of pixels is not the only limit.
  const Size sizes[] = {{0, 0, true}, {0, 5, true}, {5, 0, true}, {-1, 5, false}, {5, -1, false},
                        {100000, 10, false}, {20000, 20000, false}, {1, 1, true}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    // Each size is tried as a colour and as a monochrome bitmap, and both must follow the same
    // rule. A refused size gives a zero handle and has nothing to draw on or delete.
    for (HBITMAP bm : {CreateCompatibleBitmap(0, s.w, s.h), CreateBitmap(s.w, s.h, 1, 1, nullptr)}) {
      EXPECT_EQ(bm != 0, s.made);
      if (bm == 0) continue;
      HGDIOBJ old = SelectObject(dc, bm);
      ASSERT_NE(old, 0u);
      // A zero size gives one monochrome pixel, which takes drawing like any bitmap.
      if (s.w == 0 || s.h == 0) EXPECT_EQ(GetNearestColor(dc, RGB(10, 200, 30)), kBlack);
      Rectangle(dc, -5, -5, 5, 5);
      SetPixel(dc, 0, 0, kWhite);
      EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);
      // Each size that can be made here ends up as a single pixel, so (1, 0) is already outside.
      EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID);
      SelectObject(dc, old);
      EXPECT_TRUE(DeleteObject(bm));
    }
  }
  // More than one plane and 8 bits per pixel are both refused when given to CreateBitmap.
  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), 0u);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), 0u);
  DeleteDC(dc);
}

TEST(GdiDrawing, MonochromeBitmaps) {
  // Bits from the caller, rows padded to 16 bits, leftmost pixel in the high bit, 1 white.
  const unsigned char bits[] = {0xA0, 0xFF, 0x40, 0xFF};  // the padding bytes are not pixels
  // 0xA0 starts with the bits 101 and 0x40 with 010, which gives the two rows expected below.
  // Reading the 0xFF padding as pixels would turn the second row white.
  HBITMAP bm = CreateBitmap(3, 2, 1, 1, bits);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bm);
  const COLORREF expected[2][3] = {{kWhite, kBlack, kWhite}, {kBlack, kWhite, kBlack}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(dc, x, y), expected[y][x]) << x << "," << y;
  }
  // A colour is white in a monochrome bitmap when it is nearer white than black.
  struct Shade {
    COLORREF colour;
    COLORREF stored;
  };
  // By plain distance a colour is nearer white when its three parts add up to more than 382.5,
  // half of 765. So 128 three times (384) is white, while 127, 127, 128 (382) is black.
  const Shade shades[] = {{RGB(200, 200, 200), kWhite}, {RGB(100, 100, 100), kBlack},
                          {RGB(128, 128, 128), kWhite}, {RGB(127, 127, 128), kBlack},
                          {RGB(255, 255, 0), kWhite},   {RGB(255, 0, 0), kBlack}};
  for (const Shade& s : shades) {
    SetPixel(dc, 1, 1, s.colour);
    EXPECT_EQ(GetPixel(dc, 1, 1), s.stored) << std::hex << s.colour;
    EXPECT_EQ(GetNearestColor(dc, s.colour), s.stored);
  }
  // A compatible bitmap of a context holding a monochrome bitmap is monochrome too.
  HBITMAP twin = CreateCompatibleBitmap(dc, 4, 4);
  HDC other = CreateCompatibleDC(0);
  HGDIOBJ other_old = SelectObject(other, twin);
  // A colour bitmap would give RGB(1, 2, 3) back unchanged; black shows that the twin holds only
  // two colours.
  EXPECT_EQ(GetNearestColor(other, RGB(1, 2, 3)), kBlack);
  SelectObject(other, other_old);
  DeleteDC(other);
  DeleteObject(twin);
  // Colour to monochrome: the source's background colour gives 1 bits.
  Canvas colour(4, 1, kRed);
  SetPixel(colour.dc(), 2, 0, kBlue);
  // In this direction the source context's background colour decides, not the target's. Blue
  // pixels become white and the red ones black.
  SetBkColor(colour.dc(), kBlue);
  BitBlt(dc, 0, 0, 3, 1, colour.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(dc, 2, 0), kWhite);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(GdiObjects, SelectionAndDeletionFollowWin32) {
  Canvas c(10, 10);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HPEN blue = CreatePen(PS_SOLID, 1, kBlue);
  // The return value is the pen that was selected before. It is kept so that red can be released
  // later, and it shows that a new context starts with the stock black pen.
  HGDIOBJ original = SelectObject(c.dc(), red);
  EXPECT_EQ(original, GetStockObject(BLACK_PEN));
  // Deleting the selected pen is refused and the pen still draws.
  EXPECT_FALSE(DeleteObject(red));
  Line(c.dc(), 0, 0, 3, 0);
  EXPECT_EQ(c.At(1, 0), kRed);
  // A deleted handle, one never given, a context and an object of another kind never replace it.
  EXPECT_TRUE(DeleteObject(blue));
  EXPECT_FALSE(DeleteObject(blue));
  // A refused selection returns 0 and leaves the old pen in place, which the second red line
  // confirms.
  EXPECT_EQ(SelectObject(c.dc(), blue), 0u);
  EXPECT_EQ(SelectObject(c.dc(), 0x7FFFFF01u), 0u);
  EXPECT_EQ(SelectObject(c.dc(), c.dc()), 0u);
  EXPECT_EQ(SelectObject(0x7FFFFF01u, red), 0u);
  Line(c.dc(), 0, 1, 3, 1);
  EXPECT_EQ(c.At(1, 1), kRed);
  // Selecting another object frees the first.
  EXPECT_EQ(SelectObject(c.dc(), original), red);
  EXPECT_TRUE(DeleteObject(red));
  // A bitmap lives in one context at a time; once released it may go elsewhere or be deleted.
  HDC other = CreateCompatibleDC(0);
  // The canvas still holds this bitmap, so a second context cannot take it, and for the same
  // reason it cannot be deleted on the next line.
  EXPECT_EQ(SelectObject(other, c.bitmap()), 0u);
  EXPECT_FALSE(DeleteObject(c.bitmap()));
  HBITMAP mine = CreateCompatibleBitmap(0, 2, 2);
  HGDIOBJ other_default = SelectObject(other, mine);
  EXPECT_NE(other_default, 0u);
  EXPECT_FALSE(DeleteObject(mine));
  EXPECT_TRUE(DeleteDC(other));  // ending the context releases what it held
  EXPECT_FALSE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(mine));
  // Stock objects survive deletion.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  // The handle must still be selectable after the DeleteObject above reported success.
  EXPECT_NE(SelectObject(c.dc(), GetStockObject(WHITE_BRUSH)), 0u);
  for (int i : {NULL_BRUSH, NULL_PEN, OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT}) {
    EXPECT_NE(GetStockObject(i), 0u) << i;
  }
  // The colour of a solid brush, as the window manager erases with it.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3) | 0xFF000000u);
  COLORREF colour = 0;
  EXPECT_TRUE(BrushColour(brush, &colour));
  EXPECT_EQ(colour, RGB(1, 2, 3));
  EXPECT_TRUE(BrushColour(GetStockObject(LTGRAY_BRUSH), &colour));
  EXPECT_EQ(colour, RGB(192, 192, 192));
  // A hollow brush has no colour to report, a pen is not a brush, and a deleted brush is no longer
  // known, so all three are refused.
  EXPECT_FALSE(BrushColour(GetStockObject(NULL_BRUSH), &colour));
  EXPECT_FALSE(BrushColour(GetStockObject(BLACK_PEN), &colour));
  DeleteObject(brush);
  EXPECT_FALSE(BrushColour(brush, &colour));
  // Numbers below, between and beyond the known stock objects give a zero handle.
  EXPECT_EQ(GetStockObject(-1), 0u);
  EXPECT_EQ(GetStockObject(9), 0u);
  EXPECT_EQ(GetStockObject(1000), 0u);
}

TEST(GdiObjects, UnlistedStylesAndModesDrawSolidCopy) {
  struct Mode {
    int pen_style;
    int rop;
  };
  // Each row has an unlisted pen style, an unlisted mix mode or both. All must draw like a solid
  // pen in copy mode.
  const Mode modes[] = {{3, R2_COPYPEN}, {4, R2_COPYPEN}, {99, R2_COPYPEN}, {PS_SOLID, 4},
                        {PS_SOLID, 0}, {-7, 100}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(std::to_string(m.pen_style) + " / " + std::to_string(m.rop));
    Canvas c(30, 3);
    Selected pen(c.dc(), CreatePen(m.pen_style, 1, kBlue));
    SetROP2(c.dc(), m.rop);
    Line(c.dc(), 0, 1, 30, 1);
    // All 30 pixels must be blue: a dash pattern would leave gaps, and another mix mode would
    // change the colour over the grey ground.
    ExpectRow(c, 1, 0, 29, kBlue);
  }
  // BitBlt with another raster operation copies.
  Canvas src(3, 1, kRed), dst(3, 1, kBlue);
  BitBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 0x00BB0226u);
  ExpectRow(dst, 0, 0, 2, kRed);
}

TEST(GdiObjects, ModesAndCapabilities) {
  Canvas c(20, 20);
  EXPECT_EQ(SetMapMode(c.dc(), MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetMapMode(c.dc(), 2), 0);  // other modes are refused; drawing stays in pixels
  // Starts at -1 so that the zeros checked below prove that the call filled it in.
  POINT previous{-1, -1};
  EXPECT_TRUE(SetViewportOrgEx(c.dc(), 5, 6, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(previous.y, 0);
  Line(c.dc(), 0, 0, 2, 0);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), kBlack);  // read through the same origin
  // The origin must be back at zero before At is used for absolute pixels, because At reads
  // through the same context.
  SetViewportOrgEx(c.dc(), 0, 0, nullptr);
  EXPECT_EQ(c.At(5, 6), kBlack);
  EXPECT_EQ(c.At(0, 0), kGround);
  // Each setter returns the value it replaces, so these lines also state what a new context starts
  // with: copy mode, black text, white background and opaque cells.
  EXPECT_EQ(SetROP2(c.dc(), R2_XORPEN), R2_COPYPEN);
  EXPECT_EQ(GetROP2(c.dc()), R2_XORPEN);
  EXPECT_EQ(SetTextColor(c.dc(), kRed), kBlack);
  EXPECT_EQ(SetBkColor(c.dc(), kRed), kWhite);
  EXPECT_EQ(SetBkMode(c.dc(), TRANSPARENT), OPAQUE);
  // An unknown background mode is refused with 0, as an unknown map mode is above.
  EXPECT_EQ(SetBkMode(c.dc(), 3), 0);
  EXPECT_EQ(GetNearestColor(c.dc(), RGB(1, 2, 3)), RGB(1, 2, 3));

  // 96 dots per inch: 1024 pixels are 270.93 mm, 768 are 203.2 mm.
  struct Cap {
    int index;
    int value;
  };
  const Cap caps[] = {{HORZRES, 1024}, {VERTRES, 768}, {HORZSIZE, 271}, {VERTSIZE, 203}, {BITSPIXEL, 24},
                      {PLANES, 1},     {NUMCOLORS, -1}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {COLORRES, 24}};
  for (const Cap& cap : caps) EXPECT_EQ(GetDeviceCaps(c.dc(), cap.index), cap.value) << cap.index;
  EXPECT_GT(GetDeviceCaps(c.dc(), DRIVERVERSION), 0);
  // The size applies to a context that already exists, so it is shared and not copied when the
  // context is made. It has to be put back below for tests that run later.
  SetDeviceScreenSize(1280, 1024);
  EXPECT_EQ(GetDeviceCaps(c.dc(), HORZSIZE), 339);  // 338.67 mm
  EXPECT_EQ(GetDeviceCaps(c.dc(), VERTRES), 1024);
  SetDeviceScreenSize(1024, 768);
  // An unknown context has no capabilities and reports 0.
  EXPECT_EQ(GetDeviceCaps(0x7FFFFF01u, HORZRES), 0);
}

}  // namespace
