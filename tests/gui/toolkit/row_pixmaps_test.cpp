// Row pixmaps (the table's limit, resizes that keep or clear the rows, copies in normal and inverted
// colours, pixmaps grown for wide owners and tall fonts) and the top-level shell with the command
// line's "-geom" and "-icon" words.
#include "gui/toolkit/row_pixmaps.hpp"

#include <gtest/gtest.h>

#include "gui/toolkit/toolkit_fixture.hpp"
#include "platform/win32/user32.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// A colour that neither context draws with, so a pixel that still has it was not reached by a
// copy.
constexpr Pixel kPaper = 0x00FF00;
constexpr Pixel kBlack = 0x000000, kWhite = 0xFFFFFF;

class RowPixmaps : public ToolkitTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the window needs its display, and the contexts in turn
    // need the window.
    ToolkitTest::SetUp();
    w = ShownTopLevel(400, 200, kPaper);
    normal = CreateForegroundGC(display, w, kBlack, kWhite);
    inverted = CreateForegroundGC(display, w, kWhite, kBlack);
  }
  // The rows of the window's band 0..height-1 at x 0..width-1 that hold ink of the colour.
  int Count(Pixel colour, int x0, int y0, int width, int height) {
    // One picture serves the whole count, so all pixels come from the same moment. The far edges
    // are left out: x0 + width and y0 + height are not counted.
    const Picture p = PictureOf(w);
    int n = 0;
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + width; ++x) n += p.At(x, y) == colour ? 1 : 0;
    return n;
  }
  Window w = 0;
  GC normal = 0, inverted = 0;
};

TEST_F(RowPixmaps, TheTableHoldsTenAndAnEleventhIsRefused) {
  for (int i = 0; i < kMaxRowPixmaps; ++i) ASSERT_EQ(CreateRowPixmap(display, w, 300, 5, font), i);
  // As with the buttons, a refusal must come before any new identifier is used up.
  const Window next = Table().nextId;
  EXPECT_EQ(CreateRowPixmap(display, w, 300, 5, font), -1);
  EXPECT_EQ(Table().nextId, next);
}

TEST_F(RowPixmaps, OneRowCopiesInNormalAndInvertedColours) {
  const int fh = FontHeight(font);
  const int n = CreateRowPixmap(display, w, 300, 4, font);
  // Rows count from 0, so rows 0 and 3 stay empty, and a copy that is off by one row would show.
  DrawRowPixmapText(n, 1, 10, "Row one");
  DrawRowPixmapText(n, 2, 10, "Row two");
  // The first and last row are both included, so 1, 1 copies a single row. The inverted copy lands
  // 50 pixels lower, clear of the first.
  CopyRowPixmapRows(n, 1, 1, w, normal, 0, 0);
  CopyRowPixmapRows(n, 1, 1, w, inverted, 0, 50);
  const Picture p = PictureOf(w);
  int ink = 0;
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < 300; ++x) {
      const w32::COLORREF a = p.At(x, y), b = p.At(x, y + 50);
      ASSERT_TRUE(a == kBlack || a == kWhite) << x << "," << y;
      // Each pixel is compared with its twin 50 rows below: black must become white and white
      // black, the background of the row included.
      EXPECT_EQ(b, a == kBlack ? kWhite : kBlack) << x << "," << y;
      ink += a == kBlack ? 1 : 0;
    }
  EXPECT_GT(ink, 20);
  // Exactly one row of one font height, as wide as the width in use.
  EXPECT_EQ(p.At(10, fh), kPaper);
  EXPECT_EQ(p.At(300, 0), kPaper);
  EXPECT_EQ(p.At(299, 0), kWhite);

  // Row one copied alone equals the first band of rows one and two copied together.
  CopyRowPixmapRows(n, 1, 2, w, normal, 0, 100);
  const Picture q = PictureOf(w);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(q.At(x, y + 100), q.At(x, y)) << x << "," << y;
  // The second band holds row two, which shows that the copy went on past its first row.
  EXPECT_GT(Count(kBlack, 0, 100 + fh, 300, fh), 20);
}

TEST_F(RowPixmaps, AResizeKeepsTheRowsUnlessSomethingChanged) {
  const int fh = FontHeight(font);
  const int n = CreateRowPixmap(display, w, 300, 4, font);
  // The window is cleared before each copy, so ink from an earlier one cannot be counted. The band
  // keeps the first font's height even after the font has changed.
  auto inkAfterCopy = [&] {
    XClearWindow(display, w);
    CopyRowPixmapRows(n, 0, 0, w, normal, 0, 0);
    return Count(kBlack, 0, 0, 300, fh);
  };
  DrawRowPixmapText(n, 0, 5, "kept");
  // The same width, row count and font as before: the drawn text must survive.
  ResizeRowPixmap(n, 300, 4, font);
  EXPECT_GT(inkAfterCopy(), 10);

  XFontStruct* other = XLoadQueryFont(display, "9x15");
  // Only the font differs, and that is enough to empty the rows.
  ResizeRowPixmap(n, 300, 4, other);
  EXPECT_EQ(FindRowPixmap(n)->font, other);
  EXPECT_EQ(inkAfterCopy(), 0);
  // The new font is the context's: the text drawn now is in it.
  DrawRowPixmapText(n, 0, 5, "kept");
  const int inkOther = inkAfterCopy();
  EXPECT_GT(inkOther, 10);

  // Now only the width differs, with the same result.
  ResizeRowPixmap(n, 200, 4, other);
  EXPECT_EQ(inkAfterCopy(), 0);
  DrawRowPixmapText(n, 0, 5, "kept");
  // Clears row 0 from x 0 over 200 pixels, the whole width in use, right after text was drawn into
  // it.
  ClearRowPixmapRow(n, 0, 0, 200);
  EXPECT_EQ(inkAfterCopy(), 0);
  XFreeFont(display, other);
}

TEST_F(RowPixmaps, WideOwnersAndTallFontsGetAPixmapLargeEnough) {
  const int n = CreateRowPixmap(display, w, 1500, 3, font);
  ASSERT_GE(FindRowPixmap(n)->pixmapWidth, 1500);
  DrawRowPixmapText(n, 0, 1400, "W");
  // The right end of the span lands in the window.
  CopyRowPixmapRows(n, 0, 0, w, normal, -1200, 0);
  EXPECT_GT(Count(kBlack, 195, 0, 30, FontHeight(font)), 5);

  XFontStruct* tall = XLoadQueryFont(display, "W31-Arial-40-0-400-n-t");
  // The font has to be taller than the standard row, or the resize would have no reason to grow
  // the pixmap.
  ASSERT_GT(FontHeight(tall), kRowPixmapRowHeight);
  ResizeRowPixmap(n, 300, 3, tall);
  EXPECT_GE(FindRowPixmap(n)->pixmapHeight, 3 * FontHeight(tall));
  // The last of the three rows is the one that would fall outside a pixmap that was too low.
  DrawRowPixmapText(n, 2, 5, "Tall");
  XClearWindow(display, w);
  CopyRowPixmapRows(n, 2, 2, w, normal, 0, 0);
  EXPECT_GT(Count(kBlack, 0, 0, 300, FontHeight(tall)), 20);
  XFreeFont(display, tall);
}

class TopLevelShell : public ToolkitTest {
 protected:
  struct Made {
    Window w;
    int x, y, width, height;
  };
  Made Make(std::vector<const char*> argv) {
    // The position and size go in as the caller's wish and come back as what was used. The 629 and
    // 465 passed below are the smallest size the window may be dragged to.
    Made m{0, 30, 40, 640, 480};
    m.w = CreateTopLevelShell(display, kRootWindow, static_cast<int>(argv.size()), argv.data(), 629, 465, &m.x, &m.y,
                              &m.width, &m.height, 0, Grey("grey80"), 0x87D, nullptr, "T I R M E X", "tirmex",
                              "Tirmex");
    return m;
  }
};

TEST_F(TopLevelShell, TheCommandLineGeometryAndInitialState) {
  Made plain = Make({"tirmex", "file.trx"});
  EXPECT_EQ((std::vector<int>{plain.x, plain.y, plain.width, plain.height}), (std::vector<int>{30, 40, 640, 480}));
  Window root;
  int x, y, width, height, border, depth;
  XGetGeometry(display, plain.w, &root, &x, &y, &width, &height, &border, &depth);
  EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{30, 40, 640, 480}));
  EXPECT_EQ(IsIconified(), 0);
  // The states are the X values: 1 for normal and 3 for iconic. The temporary vector lives until
  // the end of the full expression, long enough for the call.
  EXPECT_EQ(GetInitialWindowState(2, std::vector<const char*>{"tirmex", "file.trx"}.data()), 1);

  // Negative offsets count from the screen's lower right corner, the caller's size kept.
  Made corner = Make({"tirmex", "-geom", "-10-10", "file.trx"});
  // Position plus size must end 10 pixels short of the screen: on one 1024 wide, x would be 1024 -
  // 10 - 640 = 374.
  EXPECT_EQ((std::vector<int>{corner.x + corner.width, corner.y + corner.height, corner.width, corner.height}),
            (std::vector<int>{DisplayWidth(display, 0) - 10, DisplayHeight(display, 0) - 10, 640, 480}));
  XGetGeometry(display, corner.w, &root, &x, &y, &width, &height, &border, &depth);
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{corner.x, corner.y}));
  EXPECT_EQ(IsIconified(), 0);

  // A size in the word replaces the caller's 640 x 480 as well as the position.
  Made sized = Make({"tirmex", "-geom", "700x500+5+6"});
  EXPECT_EQ((std::vector<int>{sized.x, sized.y, sized.width, sized.height}), (std::vector<int>{5, 6, 700, 500}));

  struct Case {
    std::vector<const char*> argv;
    int state;
  };
  // The first word is the program's name and is skipped, even when it reads "-iconic". Any later
  // word that starts with "-icon" counts, also one standing where the geometry is expected, while
  // "-ico" is too short.
  const Case cases[] = {{{"tirmex", "-iconic"}, 3},       {{"tirmex", "f.trx", "-icon"}, 3},
                        {{"tirmex", "-iconify", "x"}, 3}, {{"-iconic", "f.trx"}, 1},
                        {{"tirmex", "-ico"}, 1},          {{"tirmex", "-geom", "-icon"}, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(GetInitialWindowState(static_cast<int>(c.argv.size()), c.argv.data()), c.state) << c.argv.back();
}

TEST_F(TopLevelShell, IconicStartsIconifiedAndTheMinimumSizeHolds) {
  Made iconic = Make({"tirmex", "-iconic"});
  // The state is already known after creation; the native window is asked only once it has been
  // mapped.
  EXPECT_EQ(IsIconified(), 1);
  XMapWindow(display, iconic.w);
  Pump();
  EXPECT_NE(w32::IsIconic(Handle(iconic.w)), 0);

  // Clears what the first shell recorded, so the next check cannot rest on it.
  ResetWindowState();
  Made normal = Make({"tirmex"});
  EXPECT_EQ(IsIconified(), 0);
  XMapWindow(display, normal.w);
  Pump();
  EXPECT_EQ(w32::IsIconic(Handle(normal.w)), 0);
  // Without a limit the drag would leave 340 x 180; the window stops at the minimum of 629 x 465
  // instead.
  ASSERT_TRUE(host->DragFrame(clock_ += 100, Handle(normal.w), w32::HTBOTTOMRIGHT, -300, -300));
  Pump();
  Window root;
  int x, y, width, height, border, depth;
  XGetGeometry(display, normal.w, &root, &x, &y, &width, &height, &border, &depth);
  EXPECT_EQ(width, 629);
  EXPECT_EQ(height, 465);
}

}  // namespace
