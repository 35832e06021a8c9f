// The zoom of the real-time plot on the headless host: rubber bands dragged on the canvas and in a
// view with the pointer, the selector and its curve buttons, the views with their grid, labels and
// curve, the dotted marks on the plot, the interval messages, closing, and the calls the dialogs
// make. Regions are checked against the band's pixels turned into values by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/scales_dialog.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

using tirmex::RealTimeDisplay;
using tirmex::Connection;
using tirmex::ZoomState;

constexpr w32::UINT kWake = w32::WM_USER + 0x3FE;

class ZoomTest : public RunDisplayTest {
 protected:
  void SetUp() override {
    RunDisplayTest::SetUp();
    // V(OUT) from 0 to 1 and a second curve V(IN) from 0 to 2: fixed limits, so that pixels
    // turn into values by hand.
    auto& w = tirmex::DisplayData.window(2);
    w.NC = 3;
    Label(2, 3, "V(IN)");
    w.LO(2) = 0.0f;
    w.HI(2) = 1.0f;
    w.LO(3) = 0.0f;
    w.HI(3) = 2.0f;
    tirmex::RealTimeDisplayState& d = RealTimeDisplay();
    d.deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
    tirmex::ResetTableWindows();
    tirmex::ResetTextWindows();
    tirmex::CreateRunWindows();
    Drain();
    FeedStep(100);
    tirmex::FinishPartRescale();
    tirmex::CurveStore().calibrated = 1;
    Drain();
  }
  void TearDown() override {
    host->SetIdleHook(nullptr);
    tirmex::CloseTableWindows();
    tirmex::ResetTableWindows();
    RunDisplayTest::TearDown();
  }
  void Drain() {
    while (XEventsQueued(display, 0) != 0) tirmex::PollRunDisplay();
    clock_ = host->NowMilliseconds();
  }
  // Pointer steps on a window, each 20 ms after the one before; then the display handles them.
  void Press(Window w, int x, int y) {
    const ScreenXY p = ScreenPoint(w, x, y);
    clock_ = host->NowMilliseconds() + 20;
    ASSERT_TRUE(host->MoveTo(clock_, p.x, p.y)) << host->Refusal();
    ASSERT_TRUE(host->Press(clock_ + 1)) << host->Refusal();
    host->Sleep(30);
    Drain();
  }
  void MoveTo(Window w, int x, int y) {
    const ScreenXY p = ScreenPoint(w, x, y);
    clock_ = host->NowMilliseconds() + 20;
    ASSERT_TRUE(host->MoveTo(clock_, p.x, p.y)) << host->Refusal();
    host->Sleep(30);
    Drain();
  }
  void Release() {
    clock_ = host->NowMilliseconds() + 20;
    ASSERT_TRUE(host->Release(clock_)) << host->Refusal();
    host->Sleep(30);
    Drain();
  }
  void DragOn(Window w, int x0, int y0, int x1, int y1) {
    Press(w, x0, y0);
    MoveTo(w, (x0 + x1) / 2, (y0 + y1) / 2);
    MoveTo(w, x1, y1);
    Release();
  }
  void ClickButton(int button) {
    const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(button), 5, 5);
    clock_ = host->NowMilliseconds() + 20;
    ASSERT_TRUE(host->Click(clock_, p.x, p.y)) << host->Refusal();
    host->Sleep(30);
    Drain();
  }
  // The view of curve c opened on a band dragged over the canvas.
  void OpenView(int c, int x0, int y0, int x1, int y1) {
    DragOn(tirmex::GetPlotCanvas(), x0, y0, x1, y1);
    ASSERT_EQ(ZoomState().pending, 1);
    ClickButton(ZoomState().buttons[static_cast<std::size_t>(c - 1)]);
  }
  bool Shown(Window w) const { return w != 0 && w32::IsWindowVisible(Handle(w)) != 0; }
  static tirmex::ZoomView& View(int c) { return ZoomState().views[static_cast<std::size_t>(c)]; }
  static Pixel XorOf(Pixel p) { return p ^ (Slot(2) ^ Connection().whitePixel); }
  // Pixels of a colour along a horizontal stretch of a picture.
  static int CountOn(const Picture& p, int y, int x0, int x1, Pixel colour) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += p.At(x, y) == colour ? 1 : 0;
    return n;
  }
};

TEST_F(ZoomTest, ADraggedBandIsDrawnByExclusiveOrAndLeavesTheCanvasAsItWas) {
  const Window canvas = tirmex::GetPlotCanvas();
  const Picture before = Canvas();
  Press(canvas, 100, 60);
  MoveTo(canvas, 300, 200);
  const Picture band = Canvas();
  // The band's outline from the press to the pointer, less its far edges' last pixel.
  for (int x : {100, 180, 299}) EXPECT_EQ(band.At(x, 60), XorOf(before.At(x, 60))) << x;
  for (int y : {60, 130, 199}) EXPECT_EQ(band.At(100, y), XorOf(before.At(100, y))) << y;
  EXPECT_EQ(band.At(300, 60), before.At(300, 60));
  EXPECT_EQ(band.At(200, 130), before.At(200, 130));
  EXPECT_EQ(ZoomState().bandDrawn, 1);
  // Back over the start the band is gone: drawn twice, the canvas is as it was.
  MoveTo(canvas, 100, 60);
  EXPECT_TRUE(Canvas() == before);
  MoveTo(canvas, 300, 200);
  Release();
  EXPECT_EQ(ZoomState().pending, 1);
  EXPECT_TRUE(Shown(tirmex::GetZoomSelector()));
  // Another press on the plot gives the selection up: the selector goes, the band with the redraw.
  Press(canvas, 400, 100);
  EXPECT_EQ(ZoomState().pending, 0);
  EXPECT_FALSE(Shown(tirmex::GetZoomSelector()));
  EXPECT_TRUE(Canvas() == before);
  Release();
  EXPECT_EQ(RealTimeDisplay().paused, 0);
}

TEST_F(ZoomTest, ReleasingABandShowsTheSelectorAndCurveOneOpensItsView) {
  const Window canvas = tirmex::GetPlotCanvas();
  const tirmex::PlotLayout l = Layout();
  DragOn(canvas, 100, 60, 300, 200);
  ASSERT_EQ(ZoomState().pending, 1);
  const Window selector = tirmex::GetZoomSelector();
  ASSERT_TRUE(Shown(selector));
  // Above the band, its right edge at the band's right end (main-window coordinates).
  Window root = 0;
  int sx = 0, sy = 0, sw = 0, sh = 0, border = 0, depth = 0;
  XGetGeometry(display, selector, &root, &sx, &sy, &sw, &sh, &border, &depth);
  EXPECT_EQ(sw, XTextWidth(font, "Specify zoom-variable", 21) + 10);
  EXPECT_EQ(sh, 2 * (FontHeight(font) + 4) + 8);
  EXPECT_EQ(sx, l.x + 300 - sw);
  EXPECT_EQ(sy, l.y + 60 - sh - 2);

  ClickButton(ZoomState().buttons[0]);
  const tirmex::ZoomView& v = View(1);
  EXPECT_FALSE(Shown(selector));
  ASSERT_TRUE(Shown(v.window));
  EXPECT_EQ(v.shown, 1);
  EXPECT_EQ(tirmex::IsZoomTargetOn(1), 1);
  // The region is the band in the plot's values: TIME 0 .. 5 ms over W, V(OUT) 0 .. 1 over H.
  const double W = l.width, H = l.height;
  EXPECT_NEAR(v.xMinimum, 100 * kEndTime / W, 1e-9);
  EXPECT_NEAR(v.xMaximum, 300 * kEndTime / W, 1e-9);
  EXPECT_NEAR(v.yMinimum, (H - 200) / H, 1e-6);
  EXPECT_NEAR(v.yMaximum, (H - 60) / H, 1e-6);
  EXPECT_EQ(v.width, 338);
  EXPECT_EQ(v.height, 301);
  // The mark on the plot: a dotted rectangle in curve 1's colour where the band was.
  const Picture p = Canvas();
  EXPECT_GE(CountOn(p, 60, 100, 299, Slot(5)), 60);
  EXPECT_GE(CountOn(p, 199, 100, 299, Slot(5)), 60);
  EXPECT_LE(CountOn(p, 60, 100, 299, Slot(5)), 140);
  // The view: its grid lines at the widened range's tenths, the curve where the step is.
  const Picture view = PictureOf(v.window);
  float a = 0, b = 0;
  tirmex::WidenAxisRange(10, v.xMinimum, v.xMaximum, a, b);
  int gridColumns = 0;
  for (int k = 0; k <= 10; ++k) {
    const int px = tirmex::ZoomX(1, a + k * 0.1f * (b - a));
    if (px > v.left && px < v.left + v.innerWidth && view.At(px, v.top + 3) == Slot(3)) ++gridColumns;
  }
  EXPECT_GE(gridColumns, 3);
  for (double t : {1.2e-3, 1.6e-3}) {
    const int x = tirmex::ZoomX(1, static_cast<float>(t));
    const int y = tirmex::ZoomY(1, static_cast<float>(Step(t)));
    ASSERT_GT(x, v.left);
    ASSERT_GT(y, v.top);
    ASSERT_LT(y, v.top + v.innerHeight);
    EXPECT_TRUE(ColourNear(view, x, y, Slot(5))) << t;
  }
  EXPECT_TRUE(MatchesSnapshot(view.pixels, "zoom_view_curve1"));
  EXPECT_TRUE(MatchesSnapshot(PictureOf(main).pixels, "zoom_plot_with_mark"));
}

TEST_F(ZoomTest, ChoosingTheCurveAgainMovesTheRegionAndTheMark) {
  const Picture plain = Canvas();
  OpenView(1, 100, 60, 300, 200);
  ASSERT_GE(CountOn(Canvas(), 199, 100, 299, Slot(5)), 60);
  OpenView(1, 350, 250, 500, 330);
  const tirmex::ZoomView& v = View(1);
  const double W = Layout().width;
  EXPECT_NEAR(v.xMinimum, 350 * kEndTime / W, 1e-9);
  EXPECT_EQ(v.markX, 350);
  EXPECT_EQ(v.markY, 250);
  EXPECT_TRUE(Shown(v.window));
  // The first mark's lower edge is the plot's own row again.
  const Picture p = Canvas();
  EXPECT_EQ(CountOn(p, 199, 100, 299, Slot(5)), CountOn(plain, 199, 100, 299, Slot(5)));
  EXPECT_GE(CountOn(p, 329, 350, 499, Slot(5)), 45);
}

TEST_F(ZoomTest, ADragBegunBesideTheCanvasCountsInCanvasPixels) {
  const tirmex::PlotLayout l = Layout();
  // Left of the canvas, on the main window: the band starts at the canvas's left edge.
  Press(main, l.x - 3, l.y + 50);
  MoveTo(main, l.x + 120, l.y + 100);
  MoveTo(main, l.x + 200, l.y + 150);
  Release();
  const tirmex::ZoomDrag& d = ZoomState().drags[0];
  EXPECT_EQ(ZoomState().pending, 1);
  EXPECT_EQ(d.startX, 0);
  EXPECT_EQ(d.startY, 50);
  EXPECT_EQ(d.currentX, 200);
  EXPECT_EQ(d.currentY, 150);
  // Beyond the canvas the band stops at its edges.
  Press(tirmex::GetPlotCanvas(), 10, 10);
  Release();
  Press(tirmex::GetPlotCanvas(), l.width - 50, l.height - 40);
  MoveTo(main, l.x + l.width + 30, l.y + l.height + 20);
  EXPECT_EQ(d.currentX, l.width);
  EXPECT_EQ(d.currentY, l.height);
  Release();
  EXPECT_EQ(ZoomState().pending, 1);
}

TEST_F(ZoomTest, PointsThatArriveGoOnGrowingInTheView) {
  const tirmex::PlotLayout l = Layout();
  OpenView(1, 5, 5, l.width - 5, l.height - 5);
  const tirmex::ZoomView& v = View(1);
  // A second pass at half the height: its points reach the view as they come.
  for (int k = 0; k <= 50; ++k) {
    const double t = kEndTime * k / 50;
    Feed(t, 0.5 * Step(t), k == 0 ? 0 : 1);
  }
  const Picture view = PictureOf(v.window);
  for (double t : {2e-3, 4e-3}) {
    const int x = tirmex::ZoomX(1, static_cast<float>(t));
    const int y = tirmex::ZoomY(1, static_cast<float>(0.5 * Step(t)));
    ASSERT_GT(y, v.top);
    EXPECT_TRUE(ColourNear(view, x, y, Slot(5))) << t;
  }
}

TEST_F(ZoomTest, AClickWithoutMotionPausesAndANarrowBandIsRefused) {
  const Window canvas = tirmex::GetPlotCanvas();
  struct Case {
    const char* what;
    int dx, dy;
  };
  const Case cases[] = {{"click", 0, 0}, {"2 x 50", 2, 50}, {"50 x 2", 50, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RealTimeDisplay().paused, 0);
    Press(canvas, 200, 100);
    if (c.dx != 0 || c.dy != 0) MoveTo(canvas, 200 + c.dx, 100 + c.dy);
    // The release toggles the pause: the display then waits, and a look at it lets it go on.
    int pausedSeen = -1;
    host->SetIdleHook([&] {
      pausedSeen = RealTimeDisplay().paused;
      tirmex::SetPaused(0);
      return w32::PostMessageA(Handle(main), kWake, 0, 0) != 0;
    });
    Release();
    host->SetIdleHook(nullptr);
    EXPECT_EQ(pausedSeen, 1);
    EXPECT_EQ(ZoomState().pending, 0);
    EXPECT_FALSE(Shown(tirmex::GetZoomSelector()));
    EXPECT_EQ(ZoomState().drags[0].dragging, 0);
  }
}

TEST_F(ZoomTest, TheXAxisCurveAndACurveThePlotLacksOpenNoView) {
  tirmex::DisplayData.window(2).NC = 2;
  tirmex::CreateRunWindows();
  FeedStep(50);
  tirmex::FinishPartRescale();
  Drain();
  ZoomState().xCurve = 0;
  for (int c : {2, 3}) {
    DragOn(tirmex::GetPlotCanvas(), 100, 60, 300, 200);
    ASSERT_EQ(ZoomState().pending, 1);
    ClickButton(ZoomState().buttons[static_cast<std::size_t>(c - 1)]);
    EXPECT_EQ(ZoomState().pending, 1) << c;
    EXPECT_FALSE(Shown(View(c).window)) << c;
    EXPECT_EQ(View(c).markWidth, 0) << c;
    // Another press on the plot gives the selection up.
    Press(tirmex::GetPlotCanvas(), 10, 10);
    Release();
    EXPECT_EQ(ZoomState().pending, 0);
  }
  ZoomState().xCurve = 1;  // as after choosing curve 1 for the x axis
  DragOn(tirmex::GetPlotCanvas(), 100, 60, 300, 200);
  ClickButton(ZoomState().buttons[0]);
  EXPECT_FALSE(Shown(View(1).window));
}

// A view whose region is set by hand, shown.
class ZoomViewTest : public ZoomTest {
 protected:
  void ShowView(float x0, float x1, float y0, float y1) {
    OpenView(1, 20, 10, 600, 300);
    tirmex::ZoomView& v = View(1);
    v.xMinimum = x0;
    v.xMaximum = x1;
    v.yMinimum = y0;
    v.yMaximum = y1;
    tirmex::UpdateZoomGeometry(1);
    tirmex::RedrawZoomView(v.window);
    tirmex::RecomputeZoomMarks();
    tirmex::FillPlotCanvas(Slot(2));
    tirmex::RedrawPlot();
  }
};

TEST_F(ZoomViewTest, ADragInAViewShowsTheIntervalMessageWhileTheBandIsTooNarrow) {
  ShowView(1000.0f, 1000.5f, 0.0f, 1.0f);
  const tirmex::ZoomView& v = View(1);
  const int h = FontHeight(font);
  const Picture before = PictureOf(v.window);
  const auto messageArea = [&](const Picture& p) {
    int differing = 0;
    for (int y = v.top + h; y < v.top + 2 * h; ++y)
      for (int x = v.left + 10; x < v.left + 150; ++x) differing += p.At(x, y) != before.At(x, y) ? 1 : 0;
    return differing;
  };
  Press(v.window, v.left + 10, v.top + 10);
  // 3 pixels of a 0.5 wide region at 1000: far below a relative 0.0001.
  MoveTo(v.window, v.left + 13, v.top + 110);
  EXPECT_EQ(ZoomState().messageX, 1);
  EXPECT_EQ(ZoomState().messageY, 0);
  EXPECT_GT(messageArea(PictureOf(v.window)), 50);
  // The whole width is 0.0005 of the value: wide enough, the message goes.
  MoveTo(v.window, v.left + v.innerWidth, v.top + 110);
  EXPECT_EQ(ZoomState().messageX, 0);
  MoveTo(v.window, v.left + 13, v.top + 110);
  EXPECT_EQ(ZoomState().messageX, 1);
  Release();
  // The x region stays; y takes the band: rows 10 .. 110 of the inner height over 0 .. 1.
  EXPECT_FLOAT_EQ(v.xMinimum, 1000.0f);
  EXPECT_FLOAT_EQ(v.xMaximum, 1000.5f);
  const double ih = v.innerHeight;
  EXPECT_NEAR(v.yMinimum, (ih - 110) / ih, 1e-6);
  EXPECT_NEAR(v.yMaximum, (ih - 10) / ih, 1e-6);
  EXPECT_EQ(ZoomState().messageX, 0);
  EXPECT_EQ(ZoomState().drags[1].dragging, 0);
}

TEST_F(ZoomViewTest, ADragInAViewZoomsFurtherAndMovesTheMark) {
  ShowView(0.0f, 5e-3f, 0.0f, 1.0f);
  const tirmex::ZoomView& v = View(1);
  DragOn(v.window, v.left + 20, v.top + 30, v.left + 120, v.top + 130);
  const double iw = v.innerWidth, ih = v.innerHeight;
  EXPECT_NEAR(v.xMinimum, 20 * 5e-3 / iw, 1e-8);
  EXPECT_NEAR(v.xMaximum, 120 * 5e-3 / iw, 1e-8);
  EXPECT_NEAR(v.yMinimum, (ih - 130) / ih, 1e-6);
  EXPECT_NEAR(v.yMaximum, (ih - 30) / ih, 1e-6);
  EXPECT_NEAR(v.xScale, iw / (v.xMaximum - v.xMinimum), 1e-3 * v.xScale);
  // The mark follows the region on the plot.
  const tirmex::PlotLayout l = Layout();
  const double range = static_cast<float>(kEndTime);
  EXPECT_EQ(v.markX, static_cast<int>(std::trunc(static_cast<double>(v.xMinimum) * l.width / range)));
  EXPECT_EQ(v.markY, static_cast<int>(std::trunc(l.height + (0.0 - v.yMaximum) * l.height)));
  EXPECT_GE(CountOn(Canvas(), v.markY, v.markX, v.markX + v.markWidth - 1, Slot(5)), v.markWidth / 4);
}

TEST_F(ZoomViewTest, ClosingRestoresTheSizeAndTakesTheMarkOffThePlot) {
  ShowView(0.0f, 5e-3f, 0.0f, 1.0f);
  tirmex::ZoomView& v = View(1);
  // The window manager makes the view larger: the inner area and scales follow.
  ASSERT_TRUE(host->DragFrame(host->NowMilliseconds() + 20, Handle(v.window), w32::HTBOTTOMRIGHT, 60, 40));
  host->Sleep(40);
  Drain();
  EXPECT_EQ(v.width, 398);
  EXPECT_EQ(v.height, 341);
  EXPECT_EQ(v.innerWidth, 398 - v.left - 3);
  EXPECT_NEAR(v.xScale, v.innerWidth / 5e-3, 1.0);
  // Beside the plot, its Close button: the plot is drawn again without the mark.
  XMoveWindow(display, v.window, 850, 300);
  Drain();
  const int markY = v.markY, markX = v.markX, markWidth = v.markWidth;
  ASSERT_GT(markWidth, 10);
  ASSERT_GE(CountOn(Canvas(), markY, markX, markX + markWidth - 1, Slot(5)), markWidth / 4);
  ClickButton(v.closeButton);
  EXPECT_FALSE(Shown(v.window));
  EXPECT_EQ(v.shown, 0);
  EXPECT_EQ(v.markWidth, 0);
  EXPECT_EQ(tirmex::IsZoomTargetOn(1), 0);
  EXPECT_EQ(v.width, 338);
  EXPECT_EQ(v.height, 301);
  Window root = 0;
  int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(display, v.window, &root, &x, &y, &width, &height, &border, &depth);
  EXPECT_EQ(width, 338);
  EXPECT_EQ(height, 301);
  // The canvas is what the plot alone draws.
  const Picture after = Canvas();
  EXPECT_LT(CountOn(after, markY, markX, markX + markWidth - 1, Slot(5)), markWidth / 4);
  tirmex::FillPlotCanvas(Slot(2));
  tirmex::RedrawPlot();
  EXPECT_TRUE(Canvas() == after);
  // New points reach no closed view.
  Feed(1e-3, 0.5, 0);
}

// The x labels below the grid, each on its line, end inside the view: the one whose line lies near
// the right edge moves left (its unit's letter whole), unless it would then meet the label before,
// when it is left out. So every label stands whole: the ink below the grid falls into runs (a
// label's glyphs are at most 4 columns apart, labels on lines a field apart 9 or more), each no
// wider than a label's field and centred on a grid line, or (the moved one) on the field that ends
// at the view's right edge. A moved label drawn over the one before (0 to 2.05E-3: "2.0000m" over
// "1.5000m") leaves "1.50" off its line.
TEST_F(ZoomViewTest, EveryXLabelStandsWholeInsideTheView) {
  struct Case {
    float x0, x1;
  };
  for (const Case& c : {Case{0.8e-3f, 2.05e-3f}, Case{0.0f, 2.05e-3f}, Case{0.0f, 0.26f}, Case{3.0f, 9.6f},
                        Case{0.0f, 5e-3f}}) {
    SCOPED_TRACE(std::to_string(c.x0) + " .. " + std::to_string(c.x1));
    ShowView(c.x0, c.x1, 0.0f, 1.0f);
    const tirmex::ZoomView& v = View(1);
    const int lw = ZoomState().digitsWidth;
    const Picture p = PictureOf(v.window);
    // The label band: below the inner area, the labels in curve 1's colour; the columns with ink.
    int rightmost = -1, labelled = 0;
    std::vector<bool> inked(static_cast<std::size_t>(v.width), false);
    for (int y = v.top + v.innerHeight + 1; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x)
        if (p.At(x, y) == Slot(5)) {
          rightmost = std::max(rightmost, x);
          inked[static_cast<std::size_t>(x)] = true;
          ++labelled;
        }
    EXPECT_GT(labelled, 50) << "labels drawn";
    EXPECT_LT(rightmost, v.width - 1) << "the last label ends inside the view";
    // The grid's vertical lines: columns of the inner area mostly in the grid colour (the curve
    // crosses some).
    std::vector<int> lines;
    for (int x = v.left + 1; x < v.left + v.innerWidth; ++x) {
      int grid = 0;
      for (int y = v.top; y < v.top + v.innerHeight; ++y) grid += p.At(x, y) == ZoomState().grid ? 1 : 0;
      if (grid >= v.innerHeight * 3 / 4) lines.push_back(x);
    }
    ASSERT_GE(lines.size(), 3u);
    int runs = 0;
    const auto checkRun = [&](int first, int last) {
      ++runs;
      EXPECT_LE(last - first + 1, lw) << "a label over another at " << first;
      const double centre = (first + last) / 2.0;
      bool placed = std::abs(centre - (v.width - lw / 2.0)) <= 2.0;
      for (const int x : lines) placed = placed || std::abs(centre - x) <= 2.0;
      EXPECT_TRUE(placed) << "the label from " << first << " to " << last << " is off its line";
    };
    int runStart = -1, lastInk = -100;
    for (int x = 0; x < v.width; ++x) {
      if (!inked[static_cast<std::size_t>(x)]) continue;
      if (x - lastInk > 5) {
        if (runStart >= 0) checkRun(runStart, lastInk);
        runStart = x;
      }
      lastInk = x;
    }
    if (runStart >= 0) checkRun(runStart, lastInk);
    EXPECT_GE(runs, 2);
    tirmex::ZoomCloseButton(v.closeButton);
    Drain();
  }
}

// A view that stands over the canvas (the main window grew under it): its going exposes nothing
// there, the plot keeps its own pixels, and the close draws the plot again without the mark all the
// same.
TEST_F(ZoomViewTest, ClosingAViewOverThePlotTakesTheMarkOffToo) {
  ShowView(0.0f, 5e-3f, 0.0f, 1.0f);
  tirmex::ZoomView& v = View(1);
  const ScreenXY over = ScreenPoint(tirmex::GetPlotCanvas(), 40, 20);
  XMoveWindow(display, v.window, over.x, over.y);
  Drain();
  const int markY = v.markY, markX = v.markX, markWidth = v.markWidth;
  ASSERT_GT(markWidth, 10);
  ASSERT_GE(CountOn(Canvas(), markY, markX, markX + markWidth - 1, Slot(5)), markWidth / 4);
  ClickButton(v.closeButton);
  EXPECT_FALSE(Shown(v.window));
  const Picture after = Canvas();
  EXPECT_LT(CountOn(after, markY, markX, markX + markWidth - 1, Slot(5)), markWidth / 4);
  tirmex::FillPlotCanvas(Slot(2));
  tirmex::RedrawPlot();
  EXPECT_TRUE(Canvas() == after);
}

TEST_F(ZoomViewTest, TheWindowManagersCloseIsTheCloseButtonEvenWhileTheZoomWaits) {
  ShowView(0.0f, 5e-3f, 0.0f, 1.0f);
  const tirmex::ZoomView& v = View(1);
  // The Output window outside a hold takes the drags away, not the view's own close.
  RealTimeDisplay().outputWindowOpen = 1;
  ASSERT_EQ(tirmex::ZoomAllowed(), 0);
  ASSERT_TRUE(host->CloseBox(host->NowMilliseconds() + 20, Handle(v.window)));
  host->Sleep(40);
  Drain();
  RealTimeDisplay().outputWindowOpen = 0;
  EXPECT_FALSE(Shown(v.window));
  EXPECT_EQ(v.shown, 0);
  EXPECT_EQ(tirmex::IsZoomTargetOn(1), 0);
}

// ComputeZoomRange by hand: a view's region from a rectangle of its own inner area, or of the plot
// while a plot drag is being assigned.
TEST_F(ZoomTest, TheRegionOfARectangle) {
  struct Case {
    const char* what;
    bool plot;  // the plot's scales are the reference
    int decades;
    float x0, x1, y0, y1;  // the view's region before
    int iw, ih;            // the view's inner size
    int rx, ry, rw, rh;
    double xa, xb, ya, yb;  // expected
  };
  const tirmex::PlotLayout l = Layout();
  const double W = l.width, H = l.height;
  const Case cases[] = {
      {"inner rectangle", false, 0, 0, 10, -1, 1, 300, 200, 30, 50, 150, 100, 1, 6, -0.5, 0.5},
      {"x too narrow keeps x", false, 0, 1, 1.00001f, -1, 1, 300, 200, 30, 50, 150, 100, 1, 1.00001f, -0.5, 0.5},
      {"both limits 0 keep both", false, 0, 0, 0, 0, 0, 300, 200, 30, 50, 150, 100, 0, 0, 0, 0},
      {"empty view keeps all", false, 0, 0, 10, -1, 1, 0, 200, 30, 50, 150, 100, 0, 10, -1, 1},
      {"plot linear", true, 0, 7, 8, 7, 8, 300, 200, 100, 60, 200, 140, 100 * kEndTime / W, 300 * kEndTime / W,
       (H - 200) / H, (H - 60) / H},
      {"plot logarithmic", true, 3, 7, 8, 7, 8, 300, 200, static_cast<int>(W) / 3, 60, static_cast<int>(W) / 3, 140,
       std::pow(10.0, -1 + (static_cast<int>(W) / 3) * 3.0 / W),
       std::pow(10.0, -1 + (2 * (static_cast<int>(W) / 3)) * 3.0 / W), (H - 200) / H, (H - 60) / H},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tirmex::ZoomView& v = View(1);
    v.xMinimum = c.x0;
    v.xMaximum = c.x1;
    v.yMinimum = c.y0;
    v.yMaximum = c.y1;
    v.innerWidth = c.iw;
    v.innerHeight = c.ih;
    ZoomState().drags[0].dragging = c.plot ? 1 : 0;
    if (c.decades > 0) tirmex::SetXCurveLog(0, -1, -1 + c.decades);
    tirmex::ComputeZoomRange(1, c.rx, c.ry, c.rw, c.rh);
    if (c.decades > 0) tirmex::SetXCurveLog(0, 0, 0);
    EXPECT_NEAR(v.xMinimum, c.xa, 1e-6 * std::fabs(c.xa) + 1e-12);
    EXPECT_NEAR(v.xMaximum, c.xb, 1e-6 * std::fabs(c.xb) + 1e-12);
    EXPECT_NEAR(v.yMinimum, c.ya, 1e-6);
    EXPECT_NEAR(v.yMaximum, c.yb, 1e-6);
    if (c.xb != c.x1 && c.iw > 0) {
      EXPECT_NEAR(v.xScale, c.iw / (static_cast<double>(v.xMaximum) - v.xMinimum), 1e-6 * v.xScale);
    }
  }
  ZoomState().drags[0].dragging = 0;
}

TEST_F(ZoomTest, TheIntervalMessagesAsATable) {
  struct Case {
    const char* what;
    float x0, x1, y0, y1;
    int dx, dy;  // the band from (left + 10, top + 10)
    int fx, fy;  // the messages shown
  };
  const Case cases[] = {
      {"wide region", 0, 1, 0, 1, 50, 50, 0, 0},
      {"narrow x", 1000, 1000.5f, 0, 1, 3, 50, 1, 0},
      {"narrow y", 0, 1, 1000, 1000.5f, 50, 3, 0, 1},
      {"both narrow", 1000, 1000.5f, 1000, 1000.5f, 3, 3, 1, 1},
      {"band of 2 pixels shows nothing", 1000, 1000.5f, 1000, 1000.5f, 2, 50, 0, 0},
      {"x ends at 0", -1, 0, 0, 1, 50, 50, 0, 0},
  };
  OpenView(1, 20, 10, 600, 300);
  tirmex::ZoomView& v = View(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v.xMinimum = c.x0;
    v.xMaximum = c.x1;
    v.yMinimum = c.y0;
    v.yMaximum = c.y1;
    tirmex::UpdateZoomGeometry(1);
    tirmex::RedrawZoomView(v.window);
    const Picture before = PictureOf(v.window);
    tirmex::ZoomDrag& d = ZoomState().drags[1];
    d.startX = v.left + 10;
    d.startY = v.top + 10;
    d.currentX = d.startX + c.dx;
    d.currentY = d.startY + c.dy;
    int fx = 0, fy = 0;
    tirmex::CheckZoomInterval(1, fx, fy);
    EXPECT_EQ(fx, c.fx);
    EXPECT_EQ(fy, c.fy);
    // Shown twice is gone again.
    d.currentX = d.startX;
    d.currentY = d.startY;
    tirmex::CheckZoomInterval(1, fx, fy);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
    EXPECT_TRUE(PictureOf(v.window) == before);
  }
}

TEST_F(ZoomTest, TheDialogsSuspendAndResumeTheZoom) {
  OpenView(1, 100, 60, 300, 200);
  const tirmex::ZoomView& v = View(1);
  const int width = v.markWidth, height = v.markHeight;
  ASSERT_GT(width, 0);
  // The x-axis dialog: the marks are put aside and the plot takes no drag meanwhile.
  tirmex::SuspendZoom();
  EXPECT_EQ(v.markWidth, 0);
  EXPECT_EQ(ZoomState().enabled, 0);
  tirmex::ResumeZoom();
  EXPECT_EQ(v.markWidth, width);
  EXPECT_EQ(v.markHeight, height);
  EXPECT_EQ(ZoomState().enabled, 1);
  // A new x axis leaves the old marks away.
  tirmex::SuspendZoom();
  tirmex::SetZoomXCurve(2);
  tirmex::ResumeZoom();
  EXPECT_EQ(v.markWidth, 0);
  tirmex::SetZoomXCurve(0);
  // The change-scales dialog disables the zoom while it is up.
  tirmex::OpenScalesDialog(tirmex::GetScalesButton());
  EXPECT_EQ(ZoomState().enabled, 0);
  tirmex::CloseScalesDialog();
  EXPECT_EQ(ZoomState().enabled, 1);
  // The Output window outside a hold: no zoom, selector buttons insensitive.
  RealTimeDisplay().outputWindowOpen = 1;
  EXPECT_EQ(tirmex::ZoomAllowed(), 0);
  tirmex::DisableZoomButtons();
  for (int b : ZoomState().buttons) EXPECT_EQ(tirmex::IsButtonSensitive(b), 0);
  tirmex::EnableZoomButtons();
  for (int b : ZoomState().buttons) EXPECT_EQ(tirmex::IsButtonSensitive(b), 1);
  RealTimeDisplay().outputWindowOpen = 0;
}

TEST_F(ZoomTest, TheMappingIntoAViewStaysWithinItsLimits) {
  tirmex::ZoomView& v = View(1);
  v.left = 70;
  v.top = 16;
  v.innerHeight = 269;
  v.xMinimum = 0;
  v.yMinimum = 0;
  struct Case {
    double xScale, yScale;
    float value;
    int x, y;
  };
  const Case cases[] = {
      {100, 100, 1.5f, 70 + 150, 16 + 269 - 150},
      {100, 100, -0.019f, 70 - 1, 16 + 269 + 1},  // cut toward zero
      {1e9, 1e9, 1.0f, 70 + 30000, 16 + 269 - 30000},
      {1e9, 1e9, -1.0f, 70 - 30000, 16 + 269 + 30000},
      {0, 0, 5.0f, 70, 16 + 269},
      {std::nan(""), std::nan(""), 1.0f, 70 - 30000, 16 + 269 + 30000},
  };
  for (const Case& c : cases) {
    v.xScale = c.xScale;
    v.yScale = c.yScale;
    EXPECT_EQ(tirmex::ZoomX(1, c.value), c.x) << c.value << " " << c.xScale;
    EXPECT_EQ(tirmex::ZoomY(1, c.value), c.y) << c.value << " " << c.yScale;
    // A curve's point on the region's lower limit lies one row below the inner area: it is drawn
    // in the bottom row instead.
    EXPECT_EQ(tirmex::ZoomCurveY(1, c.value), c.y == 16 + 269 ? c.y - 1 : c.y) << c.value << " " << c.yScale;
  }
}

// The marks follow the regions when the plot's scales change; a region without a place on the
// plot's axes keeps the mark it had.
TEST_F(ZoomTest, TheMarksFollowTheRegionsOnThePlotsAxes) {
  OpenView(1, 100, 60, 300, 200);
  tirmex::ZoomView& v = View(1);
  const tirmex::PlotLayout l = Layout();
  const double W = l.width, H = l.height;
  struct Case {
    const char* what;
    int lowest, highest;  // the x axis's decades, none when equal
    float x0, x1, y0, y1;
    float curveMinimum, curveMaximum;
    bool moves;
    double markX, markWidth, markY, markHeight;
  };
  const Case cases[] = {
      {"linear", 0, 0, 1e-3f, 2e-3f, 0.25f, 0.75f, 0, 1, true, 1e-3 / 5e-3 * W, 1e-3 / 5e-3 * W, H - 0.75 * H,
       0.5 * H},
      {"logarithmic", -4, -1, 1e-3f, 1e-2f, 0.25f, 0.75f, 0, 1, true, 1.0 / 3 * W, 1.0 / 3 * W, H - 0.75 * H, 0.5 * H},
      {"a limit at 0 on a logarithmic axis", -4, -1, 0.0f, 1e-2f, 0.25f, 0.75f, 0, 1, false, 0, 0, 0, 0},
      {"a curve without range", 0, 0, 1e-3f, 2e-3f, 0.25f, 0.75f, 0.5f, 0.5f, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v.markX = 7;
    v.markWidth = 9;
    v.markY = 11;
    v.markHeight = 13;
    v.xMinimum = c.x0;
    v.xMaximum = c.x1;
    v.yMinimum = c.y0;
    v.yMaximum = c.y1;
    tirmex::SetCurveRange(1, c.curveMinimum, c.curveMaximum, "V(OUT)");
    if (c.lowest != c.highest) tirmex::SetXCurveLog(0, c.lowest, c.highest);
    tirmex::RecomputeZoomMarks();
    const tirmex::ZoomView seen = v;
    // Back on the linear axis (whose redraw places the marks again) before the next case.
    if (c.lowest != c.highest) tirmex::SetXCurveLog(0, 0, 0);
    if (!c.moves) {
      EXPECT_EQ(seen.markX, 7);
      EXPECT_EQ(seen.markWidth, 9);
      EXPECT_EQ(seen.markY, 11);
      EXPECT_EQ(seen.markHeight, 13);
      continue;
    }
    EXPECT_NEAR(seen.markX, c.markX, 1.0);
    EXPECT_NEAR(seen.markWidth, c.markWidth, 1.0);
    EXPECT_NEAR(seen.markY, c.markY, 1.0);
    EXPECT_NEAR(seen.markHeight, c.markHeight, 1.0);
  }
}

TEST_F(ZoomTest, TheCloseDownReleasesTheViews) {
  OpenView(1, 100, 60, 300, 200);
  ASSERT_TRUE(Shown(View(1).window));
  tirmex::ReleaseZoomViews();
  EXPECT_FALSE(Shown(View(1).window));
  EXPECT_EQ(tirmex::IsZoomTargetOn(1), 0);
  EXPECT_EQ(tirmex::GetZoomSelector(), 0);
  // The display's later calls find nothing to draw on.
  Feed(1e-3, 0.5, 0);
  tirmex::RedrawZoomViews();
  tirmex::DrawZoomMarks();
  tirmex::RecomputeZoomMarks();
  XEvent e{};
  e.type = tirmex::xl::ButtonPress;
  e.xbutton.window = tirmex::GetPlotCanvas();
  EXPECT_EQ(tirmex::ZoomDispatchEvent(&e), 0);
}

}  // namespace
}  // namespace tirmex_test
