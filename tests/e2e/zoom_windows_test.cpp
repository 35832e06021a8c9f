// The zoom of the real program on a private Xvfb, driven as a user drives it: a band dragged on the
// plot of an RC run during the end-of-part hold, "1" in the selector that then shows, the "Curve 1"
// view on the screen, and Stop, after which the program ends with no window left. On a main window
// of 660 pixels the change-scales dialog is as wide as it; made larger, the main window shows a
// closed view's region no longer. After a view was closed, O opens the Output window on top.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/driven_program.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRcStep =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,5m,10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";

// The end-of-part hold has begun once its countdown box's pale green fills the band of its first
// line, in the main window's top-left corner.
bool HoldCountdownShown(const w32::Surface& main) {
  constexpr w32::COLORREF kPaleGreen = 143 | (188 << 8) | (143 << 16);
  int green = 0;
  for (int y = 8; y < 24 && y < main.Height(); ++y)
    for (int x = 15; x < 115 && x < main.Width(); ++x) green += main.Pixel(x, y) == kPaleGreen ? 1 : 0;
  return green > 500;
}

class ZoomProgram : public tirmex_test::DrivenProgramTest {
 protected:
  // A band dragged well inside the canvas (which fills the main window but for its labels and the
  // bar), as a user draws it: the selector of curves it opens.
  tirmex_test::XWindowId DragBand(tirmex_test::XWindowId main, const tirmex_test::XGeometry& g) {
    driver_->MovePointerInto(main, g.width / 4, g.height / 3);
    driver_->Button(1, true);
    driver_->MovePointerInto(main, g.width / 3, g.height / 2 - 20);
    driver_->MovePointerInto(main, g.width / 2, g.height / 2);
    driver_->Button(1, false);
    driver_->Sync();
    return driver_->FindWindowByTitle("tirmex modify parameters");
  }
};

TEST_F(ZoomProgram, ABandOnThePlotAndOneOpenTheCurveOneView) {
  Write("rc.trx", kRcStep);
  Start("rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  // The run is over within a second, even on a loaded machine within eight; its end-of-part hold
  // of thirty seconds then waits with the plot drawn and the zoom enabled.
  std::this_thread::sleep_for(std::chrono::milliseconds(8000));
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  ASSERT_GE(g.width, 500);
  ASSERT_GE(g.height, 400);
  const tirmex_test::XWindowId selector = DragBand(main, g);
  ASSERT_NE(selector, 0u);
  const tirmex_test::XGeometry s = driver_->Geometry(selector);
  // Its buttons "1" to "4" fill its lower half; "1" is the first.
  driver_->Click(selector, 10, s.height - 10);
  const tirmex_test::XWindowId view = driver_->FindWindowByTitle("Curve 1");
  ASSERT_NE(view, 0u);
  EXPECT_TRUE(driver_->IsShown(view));
  const tirmex_test::XGeometry v = driver_->Geometry(view);
  EXPECT_EQ(v.width, 338);
  EXPECT_EQ(v.height, 301);
  EXPECT_TRUE(driver_->WaitForViewable(selector, false));
  // Stop, third of the seven buttons along the bottom.
  driver_->Click(main, (g.width - 8) * 5 / 14 + 5, g.height - 14);
  EXPECT_EQ(program_->Wait(20000), 0);
  const std::string listing = Read("tirmex.out");
  EXPECT_NE(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << listing;
  EXPECT_FALSE(driver_->Exists(main));
  EXPECT_FALSE(driver_->Exists(view));
  EXPECT_TRUE(driver_->TopLevelWindows().empty());
}

// After a view was closed, O opens the Output window, and the pointer then goes on towards it as a
// user's does, over the strip above it where another window manager's frame would be: the Output
// window stays on top of the main window.
TEST_F(ZoomProgram, OAfterAClosedViewOpensTheOutputOnTop) {
  Write("rc.trx", kRcStep);
  Start("-geometry 660x480+10+10 rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  // The run is over at once; its hold then waits, its countdown box up in the top-left corner.
  ASSERT_TRUE(HoldCountdownShown(driver_->CaptureUntil(main, HoldCountdownShown, 30000)));
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  const tirmex_test::XWindowId selector = DragBand(main, g);
  ASSERT_NE(selector, 0u);
  driver_->Click(selector, 10, driver_->Geometry(selector).height - 10);
  const tirmex_test::XWindowId view = driver_->FindWindowByTitle("Curve 1");
  ASSERT_NE(view, 0u);
  driver_->Click(view, 15, 10);  // Close
  ASSERT_TRUE(driver_->WaitForViewable(view, false));
  // O, the lower of the two small buttons in the top-right corner.
  const int ox = g.width - 12, oy = 32;
  driver_->Click(main, ox, oy);
  const tirmex_test::XWindowId output = driver_->FindWindowByTitle("Tirmex Output");
  ASSERT_NE(output, 0u);
  const tirmex_test::XGeometry o = driver_->Geometry(output);
  ASSERT_GT(o.y, g.y + oy + 30) << "the Output window opens below the O button";
  // From O to the Output window's middle, a few pixels at a time.
  const int fromX = g.x + ox, fromY = g.y + oy, toX = o.x + o.width / 2, toY = o.y + o.height / 2;
  const int steps = std::max(std::abs(toX - fromX), std::abs(toY - fromY)) / 4;
  for (int k = 1; k <= steps; ++k) {
    driver_->MovePointer(fromX + (toX - fromX) * k / steps, fromY + (toY - fromY) * k / steps);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  driver_->Sync();
  const std::vector<tirmex_test::XWindowId> order = driver_->TopLevelWindows();
  const auto at = [&](tirmex_test::XWindowId w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_GT(at(output), at(main)) << "the Output window is on top";
  driver_->SendDeleteWindow(output);
  ASSERT_TRUE(driver_->WaitForViewable(output, false));
  // Stop, third of the seven buttons along the bottom.
  driver_->Click(main, (g.width - 8) * 5 / 14 + 5, g.height - 14);
  EXPECT_EQ(program_->Wait(20000), 0);
}

// Yellow pixels (curve 1 and its zoom mark) on row y of a picture, from x0 to x1.
int YellowOnRow(const w32::Surface& s, int y, int x0, int x1) {
  int n = 0;
  for (int x = std::max(x0, 0); x <= x1 && x < s.Width(); ++x) n += s.Pixel(x, y) == 0x00FFFF ? 1 : 0;
  return n;
}

TEST_F(ZoomProgram, TheScalesDialogFitsAndAClosedViewLeavesNoMarkOnTheLargerPlot) {
  Write("rc.trx", kRcStep);
  Start("-geometry 660x500 rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(8000));
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  ASSERT_EQ(g.width, 660);
  // Scales, fifth of the seven buttons along the bottom: the dialog below is as wide as the window.
  driver_->Click(main, (g.width - 8) * 9 / 14 + 5, g.height - 14);
  const tirmex_test::XWindowId scales = driver_->FindWindowByTitle("Tirmex - Change scales");
  ASSERT_NE(scales, 0u);
  EXPECT_EQ(driver_->Geometry(scales).width, 660);
  driver_->SendDeleteWindow(scales);
  ASSERT_TRUE(driver_->WaitForViewable(scales, false));

  driver_->Resize(main, 900, 650);
  ASSERT_TRUE(driver_->WaitForSize(main, 900, 650));
  // A band over the middle of the larger canvas; its view then stands over the canvas's right part.
  const int x0 = 200, y0 = 150, x1 = 420, y1 = 350;
  driver_->MovePointerInto(main, x0, y0);
  driver_->Button(1, true);
  driver_->MovePointerInto(main, (x0 + x1) / 2, (y0 + y1) / 2);
  driver_->MovePointerInto(main, x1, y1);
  driver_->Button(1, false);
  driver_->Sync();
  const tirmex_test::XWindowId selector = driver_->FindWindowByTitle("tirmex modify parameters");
  ASSERT_NE(selector, 0u);
  driver_->Click(selector, 10, driver_->Geometry(selector).height - 10);
  const tirmex_test::XWindowId view = driver_->FindWindowByTitle("Curve 1");
  ASSERT_NE(view, 0u);
  // The dashed mark along the band's top edge, in curve 1's yellow.
  const auto marked = [&](const w32::Surface& s) { return YellowOnRow(s, y0, x0 + 4, x1 - 4) > (x1 - x0) / 4; };
  ASSERT_TRUE(marked(driver_->CaptureUntil(main, marked)));
  // Close, at the view's top left.
  driver_->Click(view, 15, 10);
  ASSERT_TRUE(driver_->WaitForViewable(view, false));
  const w32::Surface after = driver_->CaptureUntil(main, [&](const w32::Surface& s) { return !marked(s); });
  EXPECT_LT(YellowOnRow(after, y0, x0 + 4, x1 - 4), 10) << "the mark is gone";
  driver_->Click(main, (900 - 8) * 5 / 14 + 5, 650 - 14);
  EXPECT_EQ(program_->Wait(20000), 0);
}

// Where the canvas lies in a capture of the main window: the longest stretch of columns (and then
// of rows) that are mostly black, the grid lines of a pixel or two within it.
struct CanvasPlace {
  int left = -1, right = -1, top = -1, bottom = -1;
  int Y(double fraction) const { return bottom - static_cast<int>(fraction * (bottom - top)); }
  int X(double fraction) const { return left + static_cast<int>(fraction * (right - left)); }
};

std::pair<int, int> Longest(const std::vector<bool>& marked) {
  std::pair<int, int> best{-1, -1};
  int start = -1, last = -1;
  for (int i = 0; i < static_cast<int>(marked.size()); ++i) {
    if (!marked[static_cast<std::size_t>(i)]) continue;
    if (start < 0 || i - last > 4) start = i;
    last = i;
    if (last - start > best.second - best.first) best = {start, last};
  }
  return best;
}

CanvasPlace FindCanvas(const w32::Surface& s) {
  CanvasPlace c;
  std::vector<bool> columns(static_cast<std::size_t>(s.Width())), rows(static_cast<std::size_t>(s.Height()));
  for (int x = 0; x < s.Width(); ++x) {
    int black = 0;
    for (int y = s.Height() / 4; y < 3 * s.Height() / 4; ++y) black += s.Pixel(x, y) == 0 ? 1 : 0;
    columns[static_cast<std::size_t>(x)] = black > s.Height() / 4;
  }
  std::tie(c.left, c.right) = Longest(columns);
  for (int y = 0; y < s.Height() && c.left >= 0; ++y) {
    int black = 0;
    for (int x = c.left; x <= c.right; ++x) black += s.Pixel(x, y) == 0 ? 1 : 0;
    rows[static_cast<std::size_t>(y)] = black > (c.right - c.left) / 2;
  }
  std::tie(c.top, c.bottom) = Longest(rows);
  return c;
}

// What a zoom view shows of its y labels: the Close button's box at the top left (the part that
// stands out of the view's grey), the yellow pixels just beside that box, and the height of each
// label below it (a run of rows with yellow in the label column; the x labels along the bottom left
// out).
struct ViewLabels {
  int boxBottom = 0, boxRight = 0;
  int beside = 0;
  std::vector<int> heights;
};

ViewLabels ReadViewLabels(const w32::Surface& v) {
  constexpr w32::COLORREF kYellow = 0x00FFFF;  // curve 1 and its labels
  ViewLabels r;
  if (v.Width() < 100 || v.Height() < 100) return r;
  const w32::COLORREF grey = v.Pixel(v.Width() - 1, v.Height() / 2);
  while (r.boxBottom + 1 < v.Height() && v.Pixel(2, r.boxBottom + 1) != grey) ++r.boxBottom;
  while (r.boxRight + 1 < v.Width() && v.Pixel(r.boxRight + 1, 2) != grey) ++r.boxRight;
  for (int y = 0; y <= r.boxBottom; ++y)
    for (int x = r.boxRight + 1; x < r.boxRight + 15; ++x) r.beside += v.Pixel(x, y) == kYellow ? 1 : 0;
  int run = 0;
  for (int y = r.boxBottom + 1; y < v.Height() - 20; ++y) {
    bool yellow = false;
    for (int x = 0; x <= r.boxRight && !yellow; ++x) yellow = v.Pixel(x, y) == kYellow;
    if (yellow) {
      ++run;
    } else if (run > 0) {
      r.heights.push_back(run);
      run = 0;
    }
  }
  return r;
}

// A view over V(OUT) from 0.5 to just above 0.75 has a grid line close under its top, whose
// label would stand beside the Close button. Every y label the view shows is whole: none shows
// beside the button's box or in part below it, all are as tall as the others.
TEST_F(ZoomProgram, TheCloseButtonLeavesTheYLabelsWhole) {
  Write("rc.trx", kRcStep);
  Start("rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(HoldCountdownShown(driver_->CaptureUntil(main, HoldCountdownShown, 30000)));
  // The plot as it stands once drawn whole (the end of the run may draw it once more): the same
  // canvas in two captures.
  CanvasPlace c, seen;
  driver_->CaptureUntil(main, [&](const w32::Surface& s) {
    c = FindCanvas(s);
    const bool settled = c.left == seen.left && c.right == seen.right && c.top == seen.top && c.bottom == seen.bottom;
    seen = c;
    return settled && c.right - c.left > 200 && c.bottom - c.top > 200;
  });
  ASSERT_GT(c.right - c.left, 200);
  ASSERT_GT(c.bottom - c.top, 200);
  // The curve is plotted on 0 to 1 over the canvas's height.
  driver_->MovePointerInto(main, c.X(0.2), c.Y(0.755));
  driver_->Button(1, true);
  driver_->MovePointerInto(main, c.X(0.35), c.Y(0.6));
  driver_->MovePointerInto(main, c.X(0.55), c.Y(0.5));
  driver_->Button(1, false);
  driver_->Sync();
  const tirmex_test::XWindowId selector = driver_->FindWindowByTitle("tirmex modify parameters");
  ASSERT_NE(selector, 0u);
  driver_->Click(selector, 10, driver_->Geometry(selector).height - 10);
  const tirmex_test::XWindowId view = driver_->FindWindowByTitle("Curve 1");
  ASSERT_NE(view, 0u);
  // The view drawn: the Close button's box and the y labels below it.
  ViewLabels labels;
  const w32::Surface v = driver_->CaptureUntil(view, [&](const w32::Surface& s) {
    labels = ReadViewLabels(s);
    return labels.heights.size() >= 3;
  });
  ASSERT_EQ(v.Width(), 338);
  ASSERT_GT(labels.boxBottom, 10);
  ASSERT_GT(labels.boxRight, 20);
  ASSERT_GE(labels.heights.size(), 3u);
  EXPECT_EQ(labels.beside, 0) << "no label beside the Close button";
  EXPECT_LE(*std::max_element(labels.heights.begin(), labels.heights.end()) -
                *std::min_element(labels.heights.begin(), labels.heights.end()),
            1)
      << "a label cut by the Close button's box is shorter than the others";
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  driver_->Click(main, (g.width - 8) * 5 / 14 + 5, g.height - 14);
  EXPECT_EQ(program_->Wait(20000), 0);
}

}  // namespace
