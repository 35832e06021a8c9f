// Text windows: the ring of a rolling table as the window shows it, key scrolling over it, the window
// manager's close, moves and resizes, external lines, new lines drawn at the pace of the clock, the
// stored geometry, dropped lines and the table's limit.
#include "gui/toolkit/text_windows.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/display/settings.hpp"
#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;
namespace fs = std::filesystem;

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void LogClose(int n) { Calls().push_back("close " + std::to_string(n)); }
void LogFocus(int n) { Calls().push_back("focus " + std::to_string(n)); }
const char* ExternalRow(int line, int) {
  static std::string text;
  text = "row " + std::to_string(line);
  return text.c_str();
}

class TextWindows : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ResetTextWindows();
    ResetViewports();
    ResetScrollbars();
    Calls().clear();
    old = fs::current_path();
    dir = fs::temp_directory_path() / ("tirmex_text_windows_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    XFontStruct* f = XLoadQueryFont(display, "fixedsys");
    cw = XTextWidth(f, " ", 1);
    lh = f->ascent + f->descent;
    XFreeFont(display, f);
  }
  void TearDown() override {
    ResetTextWindows();
    ResetViewports();
    ResetScrollbars();
    ResetDiagnostics();
    fs::current_path(old);
    fs::remove_all(dir);
    ToolkitTest::TearDown();
  }
  int Make(int rows, int columns, int ring, int closeAllowed = 1, int external = 0) {
    TextWindowSpec spec;
    spec.display = display;
    spec.parent = kRootWindow;
    // Side by side, so that a click on one's frame reaches it.
    spec.x = 20 + 480 * (made++ % 2), spec.y = 30;
    spec.width = columns * cw + 4 + kViewportScrollbarThickness;
    spec.height = 20 * lh + 4;
    spec.rows = rows, spec.columns = columns;
    spec.title = "Console";
    spec.textMode = 1;
    spec.ring = ring;
    spec.fontName = "fixedsys";
    spec.resizable = 1;
    spec.close = LogClose;
    spec.focus = LogFocus;
    spec.closeAllowed = closeAllowed;
    spec.externalLines = external;
    spec.row = ExternalRow;
    return CreateTextWindow(spec);
  }
  void PumpWindows() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      TextWindowEvent(&copy);
    });
  }
  std::string Log() const {
    std::ifstream log("tirmex.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }
  std::int64_t Later(std::int64_t ms) const { return host->NowMilliseconds() + ms; }

  fs::path old, dir;
  int cw = 0, lh = 0;
  int made = 0;
};

TEST_F(TextWindows, ARingWindowShowsTheNewestLinesAndScrollsOverThem) {
  const int n = Make(100, 82, 1);
  ASSERT_EQ(n, 0);
  ShowTextWindow(n);
  PumpWindows();
  for (int i = 1; i <= 150; ++i) AppendTextWindowLine(n, ("line " + std::to_string(i)).c_str());
  const TextWindowRecord& r = *FindTextWindowRecord(n);
  ViewportRecord& v = *r.viewport;
  EXPECT_EQ(r.lineCount, 150);
  EXPECT_EQ(r.store.highestLine, 99);
  EXPECT_EQ(v.verticalShown, 1);
  EXPECT_EQ(v.horizontalShown, 0);
  const int rows = v.visibleRows;
  ASSERT_EQ(rows, 20);
  // The newest line at the bottom, the oldest held is line 51.
  EXPECT_EQ(v.firstLine, 100 - rows);
  EXPECT_EQ(std::string(GetStoreLineText(r.store, v.firstLine + rows - 1, 0, 82)), "line 150");
  EXPECT_EQ(std::string(GetStoreLineText(r.store, 0, 0, 82)), "line 51");
  EXPECT_EQ(FindScrollbarRecord(v.vertical)->position, v.firstLine);

  ViewportKeyScroll(&v, XK_Home, 4);
  EXPECT_EQ(v.firstLine, 0);
  std::vector<int> pages;
  for (int i = 0; i < 6; ++i) {
    ViewportKeyScroll(&v, XK_Next, 0);
    pages.push_back(v.firstLine);
  }
  EXPECT_EQ(pages, (std::vector<int>{19, 38, 57, 76, 80, 80}));
  ViewportKeyScroll(&v, XK_Home, 4);
  ViewportKeyScroll(&v, XK_End, 4);
  EXPECT_EQ(v.firstLine, 80);

  // A line wider than the store keeps its first 82 characters.
  const std::string wide = std::string(82, 'w') + "12345678";
  AppendTextWindowLine(n, wide.c_str());
  EXPECT_EQ(std::string(GetStoreLineText(r.store, 99, 0, 255)), std::string(82, 'w'));
}

TEST_F(TextWindows, ALineWithoutRingPastTheLastRowIsDropped) {
  const int n = Make(3, 20, 0);
  for (const char* text : {"a", "b", "c", "d"}) AppendTextWindowLine(n, text);
  const TextWindowRecord& r = *FindTextWindowRecord(n);
  EXPECT_EQ(r.store.highestLine, 2);
  EXPECT_EQ(std::string(GetStoreLineText(r.store, 2, 0, 20)), "c");
  EXPECT_NE(Log().find("could not insert text at line 3\n"), std::string::npos) << Log();
}

TEST_F(TextWindows, TheWindowManagersCloseHidesOnlyAWindowThatAllowsIt) {
  const int allows = Make(50, 40, 1, 1), refuses = Make(50, 40, 1, 0);
  ShowTextWindow(allows);
  ShowTextWindow(refuses);
  PumpWindows();
  ASSERT_TRUE(host->CloseBox(Later(50), Handle(FindTextWindowRecord(allows)->window))) << host->Refusal();
  ASSERT_TRUE(host->CloseBox(Later(100), Handle(FindTextWindowRecord(refuses)->window))) << host->Refusal();
  PumpWindows();
  EXPECT_EQ(FindTextWindowRecord(allows)->mapped, 0);
  EXPECT_EQ(FindTextWindowRecord(refuses)->mapped, 1);
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "close 0"), Calls().end());
  EXPECT_EQ(std::find(Calls().begin(), Calls().end(), "close 1"), Calls().end());
  // Hidden, it goes on receiving lines.
  AppendTextWindowLine(allows, "while hidden");
  EXPECT_EQ(FindTextWindowRecord(allows)->lineCount, 1);
  EXPECT_EQ(std::string(GetStoreLineText(FindTextWindowRecord(allows)->store, 0, 0, 40)), "while hidden");
  ShowTextWindow(allows);
  EXPECT_EQ(FindTextWindowRecord(allows)->mapped, 1);
}

TEST_F(TextWindows, AMoveSetsMovedAndAResizeLaysTheViewportOut) {
  const int n = Make(100, 60, 1);
  ShowTextWindow(n);
  PumpWindows();
  for (int i = 0; i < 40; ++i) AppendTextWindowLine(n, "x");
  const TextWindowRecord& r = *FindTextWindowRecord(n);
  const int width = r.width, height = r.height, x = r.x, rows = r.viewport->visibleRows;
  const w32::HWND hwnd = Handle(r.window);
  ASSERT_TRUE(host->DragFrame(Later(50), hwnd, w32::HTCAPTION, 30, 10)) << host->Refusal();
  PumpWindows();
  EXPECT_EQ(r.moved, 1);
  EXPECT_EQ(r.x, x + 30);
  EXPECT_EQ(r.width, width);
  EXPECT_EQ(r.height, height);
  ASSERT_TRUE(host->DragFrame(Later(50), hwnd, w32::HTBOTTOMRIGHT, 0, -5 * lh)) << host->Refusal();
  PumpWindows();
  EXPECT_EQ(r.height, height - 5 * lh);
  EXPECT_EQ(r.viewport->height, height - 5 * lh);
  EXPECT_EQ(r.viewport->visibleRows, rows - 5);
}

TEST_F(TextWindows, AnExternalLinesWindowShowsTheRowsOfItsCallback) {
  const int n = Make(100, 30, 0, 1, 1);
  ShowTextWindow(n);
  for (int i = 0; i < 3; ++i) AppendTextWindowLine(n, "ignored");
  const TextWindowRecord& r = *FindTextWindowRecord(n);
  EXPECT_EQ(r.lineCount, 3);
  EXPECT_TRUE(r.store.characters.empty());
  RedrawViewport(r.viewport);
  PumpWindows();
  EXPECT_EQ(ViewportLineTotal(*r.viewport), 3);
  // Row 2 shows ink, row 3 (no line) none.
  const auto picture = PictureOf(r.viewport->window);
  const w32::COLORREF text = PixelToColorref(r.viewport->textPixel);
  auto inkInRow = [&](int row) {
    int ink = 0;
    for (int y = 2 + row * lh; y < 2 + (row + 1) * lh; ++y)
      for (int x = 2; x < 2 + 5 * cw; ++x) ink += picture.At(x, y) == text ? 1 : 0;
    return ink;
  };
  EXPECT_GT(inkInRow(2), 0);
  EXPECT_EQ(inkInRow(3), 0);
}

TEST_F(TextWindows, AnExternalLinesWindowFollowsItsNewRows) {
  const int n = Make(100, 30, 0, 1, 1);
  ShowTextWindow(n);
  PumpWindows();
  const TextWindowRecord& r = *FindTextWindowRecord(n);
  for (int i = 0; i < 50; ++i) AppendTextWindowLine(n, "ignored");
  ViewportRecord& v = *r.viewport;
  ASSERT_GT(v.visibleRows, 0);
  ASSERT_LT(v.visibleRows, 50);
  // The newest row is the last one shown, drawn without a redraw being asked for once the program
  // next looks for input.
  EXPECT_EQ(v.firstLine, 50 - v.visibleRows);
  EXPECT_NE(v.verticalShown, 0);
  PumpWindows();
  const auto picture = PictureOf(v.window);
  const w32::COLORREF text = PixelToColorref(v.textPixel);
  int ink = 0;
  const int row = v.visibleRows - 1;
  for (int y = 2 + row * lh; y < 2 + (row + 1) * lh; ++y)
    for (int x = 2; x < 2 + 6 * cw; ++x) ink += picture.At(x, y) == text ? 1 : 0;
  EXPECT_GT(ink, 0);
}

// A table fed at every step of a run (the Console's own lines, the Values table's rows): the view
// follows each line at once, its pixels at most once per pace of the clock however many lines come,
// and the lines that wait are drawn when the program waits for input, as at the end of a run.
TEST_F(TextWindows, NewLinesAreDrawnAtThePaceAndTheLastOnesBeforeTheProgramWaits) {
  for (const int external : {0, 1}) {
    SCOPED_TRACE(external != 0 ? "external lines" : "lines of its own");
    const int n = Make(100, 30, external != 0 ? 0 : 1, 1, external);
    ShowTextWindow(n);
    PumpWindows();
    ViewportRecord& v = *FindTextWindowRecord(n)->viewport;
    // A line and a poll per step; each poll that finds nothing moves the host's clock a millisecond.
    Picture shown = PictureOf(v.window);
    int changes = 0;
    const std::int64_t start = host->NowMilliseconds();
    for (int i = 1; i <= 400; ++i) {
      AppendTextWindowLine(n, ("line " + std::to_string(i)).c_str());
      XEventsQueued(display, 0);
      Picture now = PictureOf(v.window);
      if (!(now == shown)) ++changes;
      shown = std::move(now);
      ASSERT_EQ(v.firstLine, std::max(ViewportLineTotal(v) - v.visibleRows, 0));
    }
    const std::int64_t paces = (host->NowMilliseconds() - start) / kViewportLinePace;
    EXPECT_GE(paces, 9);
    EXPECT_LE(changes, paces + 1);
    EXPECT_GE(changes, paces - 1);
    EXPECT_EQ(FindScrollbarRecord(v.vertical)->position, v.firstLine);
    // A line just after a drawing waits for the pace; the program's wait for input draws it, and
    // then the window shows what a full redraw shows.
    PumpWindows();
    const Picture drawn = PictureOf(v.window);
    AppendTextWindowLine(n, "the last line");
    EXPECT_TRUE(PictureOf(v.window) == drawn);
    PumpWindows();
    const Picture last = PictureOf(v.window);
    EXPECT_FALSE(last == drawn);
    RedrawViewport(&v);
    EXPECT_TRUE(PictureOf(v.window) == last);
  }
}

TEST_F(TextWindows, ClosingStoresTheGeometryUnderTheNextKeyOnce) {
  const int n = Make(10, 30, 1);
  ShowTextWindow(n);
  PumpWindows();
  const TextWindowRecord& r = *FindTextWindowRecord(n);
  const int x = r.x, y = r.y, width = r.width, height = r.height;
  CloseTextWindow(4, n);
  EXPECT_EQ(r.closed, 1);
  EXPECT_EQ(r.viewport, nullptr);
  int gx = 0, gy = 0, gw = 0, gh = 0;
  LoadWindowPosSize(5, gx, gy, gw, gh);
  EXPECT_EQ(std::vector<int>({gx, gy, gw, gh}), std::vector<int>({x, y, width, height}));
  // A closed window ignores everything, a second close included.
  SaveWindowPosSize(5, 1, 2, 3, 4);
  CloseTextWindow(4, n);
  AppendTextWindowLine(n, "x");
  ShowTextWindow(n);
  LoadWindowPosSize(5, gx, gy, gw, gh);
  EXPECT_EQ(gx, 1);
  EXPECT_EQ(r.lineCount, 0);
  EXPECT_EQ(r.mapped, 0);
  EXPECT_EQ(FindTextWindow(r.window), -1);
  EXPECT_EQ(IsTextWindow(n), 1);
}

TEST_F(TextWindows, TheSeventhWindowIsRefused) {
  for (int i = 0; i < kMaxTextWindows; ++i) ASSERT_EQ(Make(5, 10, 1), i);
  EXPECT_EQ(Make(5, 10, 1), -1);
  EXPECT_EQ(IsTextWindow(6), 0);
  EXPECT_EQ(FindTextWindow(FindTextWindowRecord(3)->window), 3);
  EXPECT_EQ(FindTextWindowOfWidget(FindTextWindowRecord(3)->viewport->window), 3);
}

}  // namespace
