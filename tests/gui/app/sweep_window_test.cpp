// The sweep window and the curve markers on the headless host: the list of swept values below the
// main window with each value's marker, its place near the bottom of the screen, and the markers
// that every pass of a swept display draws on its curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "gui/app/curve_store.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/sweep_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

using tirmex::RealTimeDisplay;
using tirmex::HoldDisplay;

// The ten glyphs as the user is to see them (top row first, '#' set).
constexpr const char* kGlyphs[10][9] = {
    {"...###...", "...###...", "...###...", "#########", "#########", "#########", "...###...", "...###...", "...###..."},
    {"##.....##", "###...###", ".###.###.", "..#####..", "...###...", "..#####..", ".###.###.", "###...###", "##.....##"},
    {"#########", "#########", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "#########", "#########"},
    {"....#....", "...###...", "...#.#...", "..##.##..", "..#...#..", ".##...##.", ".#.....#.", "#########", "#########"},
    {"#########", "#########", ".#.....#.", ".##...##.", "..#...#..", "..##.##..", "...#.#...", "...###...", "....#...."},
    {"....#....", "...###...", "..##.##..", ".##...##.", "##.....##", ".##...##.", "..##.##..", "...###...", "....#...."},
    {"#########", "#########", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "#########", "#########"},
    {"....#....", "...###...", "...###...", "..#####..", "..#####..", ".#######.", ".#######.", "#########", "#########"},
    {"#########", "#########", ".#######.", ".#######.", "..#####..", "..#####..", "...###...", "...###...", "....#...."},
    {"....#....", "...###...", "..#####..", ".#######.", "#########", ".#######.", "..#####..", "...###...", "....#...."},
};

class SweepWindowTest : public RunDisplayTest {
 protected:
  void SetUp() override {
    RunDisplayTest::SetUp();
    tirmex::ResetTableWindows();
    tirmex::ResetTextWindows();
  }
  void TearDown() override {
    tirmex::CloseTableWindows();
    tirmex::ResetTableWindows();
    RunDisplayTest::TearDown();
  }
  // The transient window's curve parameter: RL from start, n steps by an increment or a factor.
  static void Sweep(const char* name, double start, double increment, double factor, int n) {
    auto& a = tirmex::DisplayData.analysis(2);
    // The engine keeps 24 characters and a NUL.
    const int length = static_cast<int>(std::min<std::size_t>(std::strlen(name), 24));
    a.SNAME.Blank();
    for (int i = 0; i < length; ++i) a.SNAME(i + 1) = name[i];
    a.SNAME(length + 1) = '\0';
    a.start = start;
    a.step = increment;
    a.factor = factor;
    a.count = n;
  }
  void Drain() {
    while (XEventsQueued(display, 0) != 0) tirmex::PollRunDisplay();
  }
  void CreateRunWindows() {
    tirmex::CreateRunWindows();
    Drain();
  }
  bool Shown(Window w) const { return w != 0 && w32::IsWindowVisible(Handle(w)) != 0; }
  void Geometry(Window w, int& x, int& y, int& width, int& height) const {
    Window root = 0;
    int border = 0, depth = 0;
    XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth);
  }
  // True when glyph k is drawn centred on (x, y) in the foreground on the background; row `skip`
  // (0 .. 8, -1 none) is not compared (a curve's line crosses it).
  static bool GlyphAt(const Picture& p, int k, int x, int y, Pixel foreground, Pixel background, int skip = -1) {
    for (int row = 0; row < 9; ++row) {
      if (row == skip) continue;
      for (int column = 0; column < 9; ++column) {
        const Pixel want = kGlyphs[k - 1][row][column] == '#' ? foreground : background;
        if (p.At(x - 4 + column, y - 4 + row) != want) return false;
      }
    }
    return true;
  }
};

// Every glyph lands centred on its point, bit for bit, in the context's two colours; a step without
// a glyph draws nothing.
TEST_F(SweepWindowTest, EachMarkerGlyphIsDrawnCentredInTheContextsColours) {
  Sweep("RL", 1.0, 1.0, 0.0, 3);
  CreateRunWindows();
  const Pixel white = Grey("white"), black = Grey("black"), red = Grey("red");
  const Window canvas = ShownTopLevel(160, 40, white);
  const GC gc = XCreateGC(display, canvas, 0, nullptr);
  XSetForeground(display, gc, red);
  XSetBackground(display, gc, black);
  for (int k = 1; k <= 10; ++k) tirmex::DrawSweepMarker(canvas, gc, 15 * k, 12, k);
  for (int k : {0, -1, 11, 12}) tirmex::DrawSweepMarker(canvas, gc, 80, 30, k);
  const Picture p = PictureOf(canvas);
  for (int k = 1; k <= 10; ++k) EXPECT_TRUE(GlyphAt(p, k, 15 * k, 12, red, black)) << "glyph " << k;
  // The hollow square comes twice.
  for (int row = 0; row < 9; ++row) EXPECT_STREQ(kGlyphs[6][row], kGlyphs[2][row]);
  // Nothing round (80, 30) for the steps without a glyph, and nothing outside the glyphs' boxes.
  for (int y = 22; y < 40; ++y)
    for (int x = 0; x < 160; ++x) ASSERT_EQ(p.At(x, y), white) << x << "," << y;
}

// Start 1, factor 10, three steps: four values, the window titled and placed 25 pixels below the
// main window, each value after the first with its marker on both sides.
TEST_F(SweepWindowTest, AFourValueSweepListsItsValuesWithTheirMarkers) {
  host->SetScreenSize(1600, 1200);
  Sweep("RL", 1.0, 1.0, 10.0, 3);
  RealTimeDisplay().mainX = 40;
  RealTimeDisplay().mainY = 30;
  CreateRunWindows();
  const tirmex::SweepWindowState& s = tirmex::SweepWindow();
  const Window w = RealTimeDisplay().sweepWindow;
  ASSERT_NE(w, 0);
  EXPECT_TRUE(Shown(w));
  EXPECT_EQ(tirmex::SweepWindowHoldsValues(), 1);
  ASSERT_EQ(s.n, 3);
  EXPECT_EQ(s.values[0], 1.0);
  EXPECT_EQ(s.values[1], 10.0);
  EXPECT_EQ(s.values[2], 100.0);
  EXPECT_EQ(s.values[3], 1000.0);
  EXPECT_STREQ(s.name.data(), "RL");
  char title[64] = {};
  w32::GetWindowTextA(Handle(w), title, static_cast<int>(sizeof title));
  EXPECT_STREQ(title, "Tirmex Sweep");
  const int h = FontHeight(font);
  int x = 0, y = 0, width = 0, height = 0;
  Geometry(w, x, y, width, height);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30 + 600 + 25);
  EXPECT_EQ(height, 6 * h + font->descent);
  const std::string heading = " Swept Parameter Value ";
  EXPECT_EQ(width, XTextWidth(font, heading.c_str(), static_cast<int>(heading.size())));

  const Picture p = PictureOf(w);
  const Pixel black = Grey("black"), grey80 = Grey("grey80");
  const int q = (width - tirmex::NumberFieldWidth(font, 10)) / 4;
  for (int i = 1; i <= 3; ++i) {
    const int yc = (i + 3) * h - h / 3;
    EXPECT_TRUE(GlyphAt(p, i, q, yc, black, grey80)) << "left of value " << i;
    EXPECT_TRUE(GlyphAt(p, i, width - q, yc, black, grey80)) << "right of value " << i;
  }
  // No marker beside the first value.
  for (int row = -4; row <= 4; ++row)
    for (int column = -4; column <= 4; ++column) EXPECT_EQ(p.At(q + column, 3 * h - h / 3 + row), grey80);
  EXPECT_TRUE(MatchesSnapshot(p.pixels, "sweep_window"));
}

TEST_F(SweepWindowTest, WithoutASweepTheWindowIsMadeButNeverShown) {
  CreateRunWindows();
  const Window w = RealTimeDisplay().sweepWindow;
  ASSERT_NE(w, 0);
  EXPECT_EQ(tirmex::SweepWindow().n, -1);
  EXPECT_EQ(tirmex::SweepWindowHoldsValues(), 0);
  EXPECT_FALSE(Shown(w));
  // An iconify and a restore of the main window leave it hidden.
  ASSERT_TRUE(host->Minimise(host->NowMilliseconds() + 10, Handle(main)));
  host->Sleep(50);
  Drain();
  ASSERT_TRUE(host->Restore(host->NowMilliseconds() + 10, Handle(main)));
  host->Sleep(50);
  Drain();
  EXPECT_FALSE(Shown(w));
}

// A main window near the bottom of the screen: the list ends 25 pixels above the screen's edge.
TEST_F(SweepWindowTest, NearTheBottomOfTheScreenTheListMovesUp) {
  host->SetScreenSize(1024, 768);
  Sweep("RL", 1e3, 1e3, 0.0, 3);
  RealTimeDisplay().mainY = 300;
  CreateRunWindows();
  int x = 0, y = 0, width = 0, height = 0;
  Geometry(RealTimeDisplay().sweepWindow, x, y, width, height);
  EXPECT_EQ(height, 6 * FontHeight(font) + font->descent);
  EXPECT_EQ(y + height + 25, 768);
  EXPECT_EQ(tirmex::SweepWindow().values[3], 4e3);
}

// More steps than glyphs: the first eleven values are listed and no step past ten gets a marker.
TEST_F(SweepWindowTest, ALongSweepListsElevenValues) {
  host->SetScreenSize(1600, 1200);
  Sweep("A_VERY_LONG_PARAMETER_NAME_CUT", 0.0, 0.5, 0.0, 25);
  CreateRunWindows();
  const tirmex::SweepWindowState& s = tirmex::SweepWindow();
  EXPECT_EQ(s.n, 10);
  EXPECT_EQ(s.values[10], 5.0);
  int x = 0, y = 0, width = 0, height = 0;
  Geometry(RealTimeDisplay().sweepWindow, x, y, width, height);
  EXPECT_EQ(height, 13 * FontHeight(font) + font->descent);
  // The engine's name field holds 24 characters; the window is as wide as the longer text.
  EXPECT_EQ(std::string(s.name.data()), "A_VERY_LONG_PARAMETER_NA");
  EXPECT_EQ(width, std::max(XTextWidth(font, s.name.data(), 24),
                            XTextWidth(font, " Swept Parameter Value ", 23)));
}

// Map and unmap of the main window take the list along; its close box is refused.
TEST_F(SweepWindowTest, TheListFollowsTheMainWindowAndCannotBeClosed) {
  Sweep("RL", 1.0, 1.0, 0.0, 2);
  CreateRunWindows();
  const Window w = RealTimeDisplay().sweepWindow;
  ASSERT_TRUE(Shown(w));
  ASSERT_TRUE(host->CloseBox(host->NowMilliseconds() + 10, Handle(w)));
  host->Sleep(50);
  Drain();
  EXPECT_TRUE(Shown(w));
  EXPECT_EQ(RealTimeDisplay().abortPending, 0);
  ASSERT_TRUE(host->Minimise(host->NowMilliseconds() + 10, Handle(main)));
  host->Sleep(50);
  Drain();
  EXPECT_FALSE(Shown(w));
  ASSERT_TRUE(host->Restore(host->NowMilliseconds() + 10, Handle(main)));
  host->Sleep(50);
  Drain();
  EXPECT_TRUE(Shown(w));
}

// A swept display of two curves over four passes: from the second pass on, every curve carries the
// pass's marker at the odd multiples of W/8, curve 2 ten pixels right of curve 1, both as the
// points arrive and when the plot is drawn again. The last pass's end closes the list with the
// display.
TEST_F(SweepWindowTest, EachPassMarksItsCurvesAtTheOddEighths) {
  Sweep("RL", 1.0, 1.0, 0.0, 3);
  auto& window = tirmex::DisplayData.window(2);
  window.NC = 3;
  Label(2, 3, "V(IN)");
  for (int c : {2, 3}) {
    window.LO(c) = 0.0f;
    window.HI(c) = 1.0f;
  }
  CreateRunWindows();
  tirmex::PlotScales scales;
  tirmex::GetPlotScales(scales);
  const int W = scales.width;
  const int u = W / 8;
  ASSERT_GT(u, 20);
  // The values as the store keeps them (single precision), so that their pixels match.
  auto value = [](int curve, int k) { return static_cast<double>(static_cast<float>(0.1 * curve + 0.2 * k)); };
  const int points = 2 * W;
  for (int k = 0; k <= 3; ++k) {
    for (int j = 0; j <= points; ++j) {
      const double t = kEndTime * j / points;
      const double values[2] = {value(1, k), value(2, k)};
      ASSERT_EQ(tirmex::xxydrw(t, values, j == 0 ? 0 : 1), 1);
    }
    if (k < 3) {
      int due = 0;
      EXPECT_EQ(tirmex::PauseRunDisplay(due, 0), 0);
      EXPECT_EQ(due, 1) << "pass " << k;
    }
  }
  const Pixel background = Slot(2);
  auto check = [&](const char* when) {
    const Picture p = PictureOf(tirmex::GetPlotCanvas());
    for (int curve = 1; curve <= 2; ++curve) {
      const Pixel colour = Slot(4 + curve);
      for (int k = 1; k <= 3; ++k) {
        const int y = tirmex::CurveY(curve, value(curve, k));
        for (int m = 1; 2 * m - 1 < 8; ++m) {
          const int column = (2 * m - 1) * u + 10 * (curve - 1);
          if (column + 5 >= W) continue;
          // The first point past the column carries it; the curve's own line crosses the middle row.
          EXPECT_TRUE(GlyphAt(p, k, column + 1, y, colour, background, 4))
              << when << ": curve " << curve << " pass " << k << " column " << column;
        }
        // No marker between the columns.
        EXPECT_FALSE(GlyphAt(p, k, 2 * u + 1, y, colour, background, 4)) << when;
      }
      // The first pass has none.
      EXPECT_FALSE(GlyphAt(p, 1, u + 10 * (curve - 1) + 1, tirmex::CurveY(curve, value(curve, 0)), colour, background, 4))
          << when;
    }
  };
  check("as drawn");
  tirmex::ClearPlotCanvas();
  tirmex::RedrawPlot();
  check("redrawn");
  // The last pass: its hold counts down and ends the display; the list goes with the main window.
  HoldDisplay(0);
  int due = -1;
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 0), 1);
  EXPECT_EQ(due, 0);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_FALSE(Shown(main));
  EXPECT_FALSE(Shown(RealTimeDisplay().sweepWindow));
}

}  // namespace
}  // namespace tirmex_test
