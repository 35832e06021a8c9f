#pragma once
// The real-time display's tests: the toolkit's headless session with the display's colours, a
// shown main window 800 x 600 holding the display's fonts, and the engine's display data of a
// transient run whose window plots V(OUT) against TIME from 0 to 5 ms with no limits for V(OUT).
// The display's state is set as the display's start-up leaves it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/analyses/display_data.hpp"
#include "engine/frame/runcom.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/part_countdown.hpp"
#include "gui/app/plot_feed.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/run_display.hpp"
#include "gui/toolkit/toolkit_fixture.hpp"
#include "tests/support/allocation_failure.hpp"

namespace tirmex_test {

constexpr double kRC = 1e-3;
constexpr double kEndTime = 5e-3;

class RunDisplayTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // Each test starts from the display a fresh program has: nothing left by the one before.
    tirmex::ResetRealTimeDisplayState();
    tirmex::ResetHelloPaneState();
    tirmex::ResetRunDisplay();
    tirmex::ResetErrorWindows();
    tirmex::ResetHelpWindow();
    saved_ = tirmex::DisplayData;
    tirmex::DisplayData = tirmex::DisplayDataRecord{};
    tirmex::SetDefaultDisplayColours();
    tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
    tirmex::DisplayConnection& dc = tirmex::Connection();
    main = ShownTopLevel(800, 600, tirmex::DisplayColourSlots().pixels[0]);
    SetMask(main, 0x87d);
    dc.display = display;
    dc.root = kRootWindow;
    dc.visual = DefaultVisual(display, 0);
    dc.whitePixel = Grey("white");
    dc.blackPixel = Grey("black");
    d.mainWindow = main;
    d.mainFont = d.headingFont = d.smallFont = font;
    d.mainWidth = 800;
    d.mainHeight = 600;
    d.displayStarted = 1;
    d.idleAccumulator = &idle;
    RcWindow();
    Heading({"", "RC step response", "TRANSIENT ANALYSIS"});
  }
  void TearDown() override {
    tirmex::ResetRealTimeDisplayState();
    tirmex::ResetHelloPaneState();
    tirmex::ResetRunDisplay();
    tirmex::ResetErrorWindows();
    tirmex::ResetHelpWindow();
    tirmex::DisplayData = saved_;
    Heading({"", "", ""});
    tirmex::test::NothrowAllocationsBeforeFailure() = -1;
    ToolkitTest::TearDown();
  }

  static void Label(int w, int c, const char* text) {
    auto& l = tirmex::DisplayData.window(w).LABEL(c);
    l.Blank();
    for (int i = 0; text[i] != '\0'; ++i) l(i + 1) = text[i];
  }
  // The transient window of the RC step: TIME 0 to 5 ms, V(OUT) without limits.
  static void RcWindow() {
    tirmex::DisplayData.cw = 2;
    tirmex::DisplayData.period = 1e38f;
    auto& w = tirmex::DisplayData.window(2);
    w.NC = 2;
    Label(2, 1, "TIME");
    Label(2, 2, "V(OUT)");
    w.LO(1) = 0.0f;
    w.HI(1) = static_cast<float>(kEndTime);
    w.LO(2) = tirmex::kNoLimit;
    w.HI(2) = -tirmex::kNoLimit;
    for (int f = 1; f <= 6; ++f) w.flags(f) = 1;
  }
  // The run heading the engine would have written.
  // ACCEPT parameter i of the transient window: its name and value.
  static void Parameter(int i, const char* name, double value) {
    auto& a = tirmex::DisplayData.analysis(2);
    a.NPAR = std::max(a.NPAR, i);
    auto& n = a.PNAME(i);
    n.Blank();
    int k = 0;
    for (; name[k] != '\0'; ++k) n(k + 1) = name[k];
    n(k + 1) = '\0';
    a.VAL(i) = value;
  }
  static void Heading(std::vector<std::string> lines) {
    for (int i = 1; i <= 3; ++i) {
      auto& l = tirmex::SESTXT.runHeading(i);
      l.Blank();
      const std::string& text = lines[static_cast<std::size_t>(i - 1)];
      for (std::size_t k = 0; k < text.size() && k < 80; ++k) l(static_cast<int>(k) + 1) = text[k];
    }
  }
  static double Step(double t) { return 1.0 - std::exp(-t / kRC); }
  static int Feed(double x, double y, int flag) {
    const double values[4] = {y, y, y, y};
    return tirmex::xxydrw(x, values, flag);
  }
  // The RC step in n + 1 points from 0 to 5 ms.
  static void FeedStep(int n) {
    for (int k = 0; k <= n; ++k) {
      const double t = kEndTime * k / n;
      Feed(t, Step(t), k == 0 ? 0 : 1);
    }
  }
  static tirmex::PlotLayout Layout() { return tirmex::ComputePlotLayout(); }
  Picture Canvas() const { return PictureOf(tirmex::GetPlotCanvas()); }
  static Pixel Slot(int s) { return tirmex::DisplayColourSlots().pixels[static_cast<std::size_t>(s)]; }
  // True when a pixel of the colour lies within `radius` pixels of (x, y) on the picture.
  static bool ColourNear(const Picture& p, int x, int y, Pixel colour, int radius = 2) {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= p.pixels.Width() || py >= p.pixels.Height()) continue;
        if (p.At(px, py) == colour) return true;
      }
    return false;
  }

  // Columns of the canvas that hold the grid colour from top to bottom.
  static std::vector<int> GridColumns(const Picture& p, int width, int height, Pixel grid) {
    std::vector<int> columns;
    for (int x = 0; x < width; ++x) {
      bool full = true;
      for (int y = 0; y < height && full; y += 7) full = p.At(x, y) == grid;
      if (full) columns.push_back(x);
    }
    return columns;
  }

  Window main = 0;
  float idle = 0;
  tirmex::DisplayDataRecord saved_;
};

}  // namespace tirmex_test
