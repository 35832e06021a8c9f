// Viewports: scrollbars that come and go with the content (the 16-pixel rule), the first column
// pulled back on widening, the heading band scrolled sideways, key scrolling and action codes, the
// focus that waits for the viewport to show, and the table's limit.
#include "gui/toolkit/viewports.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;
namespace fs = std::filesystem;

// Drives single viewports over stores filled by the test, without the text windows around them.
// Store makes the content and Make puts a viewport on it; MapViewport then shows it, and
// PumpViewport feeds it the host's events and collects the action codes. Expected positions are
// computed from the visible rows and columns read back from the viewport, since scrollbars take
// room from the text. A viewport is given its store by pointer, so the viewports are reset before
// the stores are freed.
class Viewports : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ResetScrollbars();
    ResetViewports();
    parent = ShownTopLevel(700, 500);
    XFontStruct* f = XLoadQueryFont(display, "fixedsys");
    cw = XTextWidth(f, " ", 1);
    lh = f->ascent + f->descent;
    XFreeFont(display, f);
  }
  void TearDown() override {
    ResetViewports();
    ResetScrollbars();
    for (TextWindowStore& s : stores) FreeTextWindowStore(s);
    ToolkitTest::TearDown();
  }
  // A store of `lines` lines of `width` characters ('a' + line), in a store of 100 x 82.
  TextWindowStore& Store(int lines, int width) {
    // Growing the vector can move the stores it holds, so a reference or viewport from an earlier
    // call may be used after this one only if room was reserved.
    stores.emplace_back();
    TextWindowStore& s = stores.back();
    CreateTextWindowStore(s, 100, 82);
    for (int i = 0; i < lines; ++i) {
      const std::string text(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26));
      InsertTextLine(s, i, 0, text.c_str(), width);
    }
    return s;
  }
  ViewportRecord* Make(TextWindowStore& store, int width, int height, int mode = kViewportPlainMode,
                       int keysOff = 0) {
    ViewportSpec spec;
    spec.display = display;
    spec.parent = parent;
    spec.mode = mode;
    spec.fontName = "fixedsys";
    // These point at Make's own copies, so a value written back through them would not reach the
    // caller.
    spec.width = &width;
    spec.height = &height;
    spec.resizable = 1;
    spec.store = &store;
    spec.keysOff = keysOff;
    return CreateViewport(spec);
  }
  // Runs the script, every event offered to the viewport; the action codes it gave.
  std::vector<int> PumpViewport(ViewportRecord* v) {
    std::vector<int> codes;
    RunScript([&](const XEvent& e) {
      XEvent copy = e;
      const int code = ViewportEvent(v, &copy);
      if (code > 0) codes.push_back(code);
    });
    return codes;
  }
  std::int64_t Later(std::int64_t ms) const { return host->NowMilliseconds() + ms; }

  Window parent = 0;
  int cw = 0, lh = 0;
  std::vector<TextWindowStore> stores = std::vector<TextWindowStore>();
};

TEST_F(Viewports, ScrollbarsAppearOnlyWhereTheContentDoesNotFit) {
  // Room for the five stores of the cases, so that none of them moves while the vector grows.
  stores.reserve(8);
  struct Case {
    const char* what;
    int lines, width;         // content
    int columns, rowsPixels;  // the window: columns x cw wide, that many pixels high
    int horizontal, vertical, corner;
  };
  const int t = kViewportScrollbarThickness;
  // A bar takes its thickness from the other direction. With 31 columns in a width of 30, the
  // horizontal bar cuts into a height of exactly 10 lines, so the vertical bar is needed too, and
  // with both comes the corner; t more pixels of height leave room for the ten lines. The last
  // case rounds t up to whole columns: t = 16 and cells 7 wide would give 3 more.
  const Case cases[] = {
      {"fits exactly", 10, 30, 30, 10 * lh, 0, 0, 0},
      {"one column more brings both", 10, 31, 30, 10 * lh, 1, 1, 1},
      {"one column more with room below", 10, 31, 30, 10 * lh + t, 1, 0, 0},
      {"one line more brings both", 11, 30, 30, 10 * lh, 1, 1, 1},
      {"one line more with room beside", 11, 30, 30 + (t + cw - 1) / cw, 10 * lh, 0, 1, 0},
  };
  for (const Case& c : cases) {
    ResetViewports();
    ResetScrollbars();
    ViewportRecord* v = Make(Store(c.lines, c.width), c.columns * cw, c.rowsPixels);
    ASSERT_NE(v, nullptr);
    MapViewport(v);
    EXPECT_EQ(v->horizontalShown, c.horizontal) << c.what;
    EXPECT_EQ(v->verticalShown, c.vertical) << c.what;
    EXPECT_EQ(v->cornerShown, c.corner) << c.what;
    // The scrollbar's own record must agree with the viewport's flag, or a bar would be counted in
    // the layout without being on the screen.
    EXPECT_EQ(FindScrollbarRecord(v->horizontal)->mapped, c.horizontal) << c.what;
    EXPECT_EQ(FindScrollbarRecord(v->vertical)->mapped, c.vertical) << c.what;
  }
}

TEST_F(Viewports, KeysPageAndJumpWithinTheContent) {
  ViewportRecord* v = Make(Store(60, 70), 40 * cw, 10 * lh);
  MapViewport(v);
  PumpViewport(v);
  ASSERT_EQ(v->verticalShown, 1);
  // Read after mapping, when the scrollbars have already taken their share. At least 2 rows are
  // needed for the loop below to advance, as it moves by rows - 1.
  const int rows = v->visibleRows;
  ASSERT_GT(rows, 2);
  struct Case {
    KeySym key;
    int state;
    int firstLine, firstColumn;
  };
  // The cases run in sequence on one viewport, so each starts where the one before it stopped.
  std::vector<Case> cases;
  int expected = 0;
  // Page Down by rows - 1 until the end stops it.
  while (expected + rows < 60) {
    // One row of the old page stays in view. With 9 visible rows the first lines are 8, 16, 24,
    // 32, 40 and 48, and then 51 instead of 56, because 60 - 9 is the last position that fills the
    // view.
    expected = std::min(expected + rows - 1, 60 - rows);
    cases.push_back({XK_Next, 0, expected, 0});
  }
  cases.push_back({XK_Next, 0, 60 - rows, 0});
  cases.push_back({XK_Home, 4, 0, 0});
  cases.push_back({XK_Down, 0, 1, 0});
  cases.push_back({XK_Up, 0, 0, 0});
  cases.push_back({XK_Up, 0, 0, 0});
  cases.push_back({XK_Right, 0, 0, 1});
  // With state 4, Home and End move both ways, to the first or last line and column; with state 0,
  // Home moves only the column and leaves the line.
  cases.push_back({XK_End, 4, 60 - rows, 70 - v->visibleColumns});
  cases.push_back({XK_Prior, 0, 60 - rows - (rows - 1), 70 - v->visibleColumns});
  cases.push_back({XK_Home, 0, 60 - rows - (rows - 1), 0});
  for (const Case& c : cases) {
    ViewportKeyScroll(v, c.key, c.state);
    EXPECT_EQ(v->firstLine, c.firstLine) << std::hex << c.key;
    EXPECT_EQ(v->firstColumn, c.firstColumn) << std::hex << c.key;
  }
}

TEST_F(Viewports, WideningAWindowScrolledToItsLastColumnPullsTheFirstColumnBack) {
  ViewportRecord* v = Make(Store(5, 60), 40 * cw, 20 * lh);
  MapViewport(v);
  ViewportKeyScroll(v, XK_End, 0);
  const int columns = v->visibleColumns;
  EXPECT_EQ(v->firstColumn, 60 - columns);
  ResizeViewport(v, 50 * cw, 20 * lh);
  EXPECT_EQ(v->visibleColumns, columns + 10);
  // The line ends stay at the right edge: if 38 columns were visible, the first column goes from
  // 22 to 12 when ten more fit, and no empty space opens behind the text.
  EXPECT_EQ(v->firstColumn, 60 - v->visibleColumns);
  EXPECT_EQ(FindScrollbarRecord(v->horizontal)->position, v->firstColumn);
  // At 82 columns the 60 characters fit, so the bar goes away and the first column returns to 0.
  ResizeViewport(v, 82 * cw, 20 * lh);
  EXPECT_EQ(v->firstColumn, 0);
  EXPECT_EQ(v->horizontalShown, 0);
}

TEST_F(Viewports, WithKeysOffOnlyTheActionKeysAnswer) {
  for (int keysOff : {1, 0}) {
    ResetViewports();
    ResetScrollbars();
    ViewportRecord* v = Make(Store(60, 70), 40 * cw, 10 * lh, kViewportPlainMode, keysOff);
    MapViewport(v);
    SetViewportFocus(v);
    PumpViewport(v);
    std::int64_t at = Later(50);
    // The first six keys give the codes 1, 2, 5, 6, 4 and 7; Down and Next only scroll and give
    // none. Tab with Shift, sent last, gives 3 where plain Tab gave 2.
    for (int vk : std::vector<int>{w32::VK_ESCAPE, w32::VK_TAB, 0x71, 0x72, w32::VK_F1, w32::VK_F4, w32::VK_DOWN, w32::VK_NEXT}) {
      ASSERT_TRUE(host->Key(at, vk)) << host->Refusal();
      at += 20;
    }
    ASSERT_TRUE(host->Key(at, w32::VK_TAB, w32::kShiftKey));
    const std::vector<int> codes = PumpViewport(v);
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 5, 6, 4, 7, 3})) << keysOff;
    // With keys on, Down moves one line and Next a page of visibleRows - 1, which adds up to
    // visibleRows.
    EXPECT_EQ(v->firstLine, keysOff != 0 ? 0 : 1 + v->visibleRows - 1) << keysOff;
  }
}

TEST_F(Viewports, TheFocusWaitsForTheViewportToShow) {
  ViewportRecord* v = Make(Store(3, 10), 20 * cw, 5 * lh);
  SetViewportFocus(v);
  EXPECT_EQ(v->focusPending, 1);
  // The viewport counts itself as focused at once, while the window system's focus moves only
  // after mapping and the events that follow.
  EXPECT_EQ(v->hasFocus, 1);
  EXPECT_NE(Pointer().focusWindow, v->window);
  MapViewport(v);
  PumpViewport(v);
  EXPECT_EQ(v->visible, 1);
  EXPECT_EQ(v->focusPending, 0);
  EXPECT_EQ(Pointer().focusWindow, v->window);
}

TEST_F(Viewports, TheHeadingBandScrollsSidewaysAndAShortLineShowsItsLastCharacter) {
  TextWindowStore& store = Store(5, 60);
  ViewportRecord* v = Make(store, 30 * cw, 15 * lh, kViewportTextMode);
  const char* headings[] = {"ab", "", "0123456789012345678901234567890123456789"};
  SetViewportHeader(v, 3, headings);
  // Each heading line takes the font height and one pixel more, and one further pixel closes the
  // band; an empty heading takes its full place.
  EXPECT_EQ(v->headingHeight, 3 * (lh + 1) + 1);
  MapViewport(v);
  PumpViewport(v);
  for (int i = 0; i < 10; ++i) ViewportKeyScroll(v, XK_Right, 0);
  EXPECT_EQ(v->firstColumn, 10);
  EXPECT_EQ(v->bandFirstColumn, 10);
  // The events run before the picture is taken, so that the drawing they call for is in it.
  PumpViewport(v);
  const auto picture = PictureOf(v->window);
  const w32::COLORREF black = PixelToColorref(BlackPixel(display, 0));
  // Band line i has its text from the inner top - 1 + i x (lh + 1); cells are cw wide from x = 2.
  auto inkIn = [&](int line, int cell) {
    int ink = 0;
    for (int y = 1 + line * (lh + 1); y < 1 + (line + 1) * (lh + 1); ++y)
      for (int x = 2 + cell * cw; x < 2 + (cell + 1) * cw; ++x) ink += picture.At(x, y) == black ? 1 : 0;
    return ink;
  };
  // Scrolled by 10, a heading of 2 characters has nothing left at column 10, yet its "b" stays in
  // the first cell, while the 40 digits simply start at column 10.
  EXPECT_GT(inkIn(0, 0), 0) << "the last character of \"ab\"";
  EXPECT_EQ(inkIn(0, 1), 0);
  EXPECT_EQ(inkIn(1, 0), 0) << "an empty line draws nothing";
  EXPECT_GT(inkIn(2, 0), 0);
  // The rows under the band show the store's text from column 10 on.
  const w32::COLORREF text = PixelToColorref(v->textPixel);
  int ink = 0;
  for (int y = v->headingHeight; y < v->headingHeight + lh; ++y)
    for (int x = 0; x < cw; ++x) ink += picture.At(x, y) == text ? 1 : 0;
  EXPECT_GT(ink, 0);
}

TEST_F(Viewports, TheFortyFirstIsRefusedWithASpyLine) {
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("tirmex_viewports_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  TextWindowStore& store = Store(1, 5);
  std::vector<ViewportRecord*> made;
  for (int i = 0; i < kMaxViewports; ++i) {
    // All viewports share one store, so it is the viewport table that fills up, not the stores.
    made.push_back(Make(store, 10 * cw, 2 * lh));
    ASSERT_NE(made.back(), nullptr) << i;
  }
  EXPECT_EQ(Make(store, 10 * cw, 2 * lh), nullptr);
  std::ifstream log("tirmex.log");
  std::stringstream text;
  text << log.rdbuf();
  // The refusal gives a null pointer to the caller and a line in the log of the working directory.
  EXPECT_NE(text.str().find("could not create viewport\n"), std::string::npos);
  // Scrollbars ran out first: the later viewports keep none and still lay out.
  EXPECT_EQ(made.back()->vertical, -1);
  // A scrollbar number of -1 must be tolerated by both the layout and the key scrolling.
  MapViewport(made.back());
  ViewportKeyScroll(made.back(), XK_Next, 0);
  // A destroyed viewport's place in the table serves the next one.
  const int bar = made.front()->vertical;
  DestroyViewport(made.front());
  EXPECT_EQ(FindScrollbarRecord(bar)->inUse, 0);
  EXPECT_NE(Make(store, 10 * cw, 2 * lh), nullptr);
  ResetDiagnostics();
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
