// Scrollbars: the slider's geometry, steps and their callbacks, the table's limit and reuse, and the
// pointer's presses, auto-repeat, drag and modifier release as the host's script gives them.
#include "gui/toolkit/scrollbars.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/frame/run_environment.hpp"
#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;
namespace fs = std::filesystem;

// Exercises the scrollbars against a scripted host: tests create bars under a top-level window,
// some schedule pointer and key events at fixed times, and the results are read from the bar's
// record, the press state and the reported steps. The bars report through plain function
// callbacks, so steps and presses land in file-wide state that SetUp empties before each test. A
// step keeps its time as well as its position, which lets auto-repeat be checked to the
// millisecond. Scheduled events reach the bars when PumpBars runs the script.
struct Step {
  int position;
  double at;  // seconds on the window side's clock
};
std::vector<Step>& Steps() {
  static std::vector<Step> steps;
  return steps;
}
void RecordStep(int, int position) { Steps().push_back({position, WallClockSeconds()}); }
int gPresses = 0;
void CountPress(int) { ++gPresses; }

class Scrollbars : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The bar table is shared between tests, so it is emptied here; the limit test counts on
    // numbers starting at 0.
    ResetScrollbars();
    Steps().clear();
    gPresses = 0;
    parent = ShownTopLevel(400, 300);
  }
  void TearDown() override {
    // The bars go before the base class tears down, the reverse of the order in SetUp.
    ResetScrollbars();
    ToolkitTest::TearDown();
  }
  int Vertical(int width, int height, int frame = 0) {
    // RecordStep and CountPress are the owner's callbacks, and the address of step lets the call
    // hand back the function that moves the bar.
    const int n = CreateScrollbar(display, nullptr, parent, 0, RecordStep, &step, 0, frame, kScrollbarVertical,
                                  CountPress);
    MapScrollbar(n, 10, 10, width, height);
    return n;
  }
  // Runs the script, every event offered to the scrollbars.
  void PumpBars() {
    // The script passes its events as const, while the dispatcher takes a pointer it may write
    // through, hence the copy.
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      ScrollbarDispatchEvent(&copy);
    });
  }
  // The host's pointer moves in screen coordinates, so points chosen inside a bar are converted
  // here.
  ScreenXY At(int n, int x, int y) const { return ScreenPoint(ScrollbarWindow(n), x, y); }
  // Script times are absolute. Take this after a pump, because running the script moves the host's
  // clock on.
  std::int64_t Later(std::int64_t ms) const { return host->NowMilliseconds() + ms; }
  // The step times from the first one, in milliseconds, rounded.
  static std::vector<int> StepTimes() {
    // The first step is the zero point. It is read inside the loop, so an empty list gives an
    // empty result and no access out of range.
    std::vector<int> times;
    for (const Step& s : Steps()) times.push_back(static_cast<int>(std::lround((s.at - Steps()[0].at) * 1000)));
    return times;
  }
  // The expected times of a held press: the step at the press itself, then from, from + period and
  // so on, with until included. For (600, 30, 1000) that is 0, 600, 630 up to 990, 15 entries.
  static std::vector<int> RepeatTimes(int from, int period, int until) {
    std::vector<int> times{0};
    for (int t = from; t <= until; t += period) times.push_back(t);
    return times;
  }

  Window parent = 0;
  // Written by CreateScrollbar through the address passed to it; null until the first bar is made.
  ScrollStepProc step = nullptr;
};

TEST_F(Scrollbars, TheSliderShowsTheVisibleShareAndThePosition) {
  struct Case {
    int width, height, frame, total, visible, position;
    int sliderLength, sliderStart, maximum;
  };
  // Without a frame: a = t, trough = len - 2t from t; with one everything is inset by 2.
  const Case cases[] = {
      {16, 200, 0, 100, 100, 0, 168, 16, 0},     // everything visible: the slider fills the trough
      {16, 60, 0, 1000, 10, 0, 16, 16, 990},     // a short bar keeps the slider as long as an arrow
      {16, 200, 0, 10, 5, 2, 84, 16 + 33, 5},    // 84 / 5 * 2 = 33.6, truncated
      {16, 200, 0, 10, 5, 5, 84, 100, 5},        // at the maximum the slider ends at the second arrow
      {16, 200, 2, 10, 5, 0, 86, 14, 5},         // framed: a = 12, trough 172 from 14
      {16, 40, 0, 1000, 10, 0, 8, 16, 990},      // trough shorter than an arrow: never longer than it
      {200, 16, 0, 10, 5, 5, 84, 100, 5},        // horizontal
  };
  for (const Case& c : cases) {
    ResetScrollbars();
    const int orientation = c.width > c.height ? kScrollbarHorizontal : kScrollbarVertical;
    const int n = CreateScrollbar(display, nullptr, parent, 0, RecordStep, &step, 0, c.frame, orientation, nullptr);
    MapScrollbar(n, 0, 0, c.width, c.height);
    SetScrollbarRange(n, c.total, c.visible, 1);
    // The new range has reset the position to 0, so a step by c.position lands on that position,
    // or on the maximum if that is smaller.
    step(n, c.position);
    const ScrollbarRecord& r = *FindScrollbarRecord(n);
    EXPECT_EQ(r.sliderLength, c.sliderLength) << c.width << "x" << c.height << " total " << c.total;
    EXPECT_EQ(r.sliderStart, c.sliderStart) << c.width << "x" << c.height << " total " << c.total;
    EXPECT_EQ(r.maximumPosition, c.maximum) << c.width << "x" << c.height << " total " << c.total;
    EXPECT_EQ(r.position, std::min(c.position, c.maximum));
  }
}

TEST_F(Scrollbars, StepsClampToTheRangeAndOnlyAChangeCallsTheOwner) {
  const int n = Vertical(16, 200);
  SetScrollbarRange(n, 20, 5, 0);
  struct Case {
    int step, position;
    bool called;
  };
  // The cases share one bar and build on each other: with 20 lines and 5 visible the maximum is
  // 15, so 3 + 100 stops at 15, one more changes nothing, and -20 goes back to 0.
  const Case cases[] = {{0, 0, false}, {-1, 0, false}, {3, 3, true}, {100, 15, true}, {1, 15, false}, {-20, 0, true}};
  for (const Case& c : cases) {
    Steps().clear();
    ScrollbarStep(n, c.step);
    EXPECT_EQ(FindScrollbarRecord(n)->position, c.position) << c.step;
    ASSERT_EQ(Steps().size(), c.called ? 1u : 0u) << c.step;
    if (c.called) {
      EXPECT_EQ(Steps()[0].position, c.position);
    }
  }
  // Range changes: the position stays without reset (inside the new maximum), returns to 0 with it.
  ScrollbarStep(n, 10);
  SetScrollbarRange(n, 40, 5, 0);
  EXPECT_EQ(FindScrollbarRecord(n)->position, 10);
  // The maximum is now 8 - 5 = 3, so the old position 10 is cut to 3 even without a reset.
  SetScrollbarRange(n, 8, 5, 0);
  EXPECT_EQ(FindScrollbarRecord(n)->position, 3);
  SetScrollbarRange(n, 8, 5, 1);
  EXPECT_EQ(FindScrollbarRecord(n)->position, 0);
  // A total of 0 is raised to 1, and the visible count is cut down to the total.
  SetScrollbarRange(n, 0, 9, 0);
  EXPECT_EQ(FindScrollbarRecord(n)->total, 1);
  EXPECT_EQ(FindScrollbarRecord(n)->visible, 1);
  // The shift subtracts its argument, 0 - (-4) = 4, and unlike a step it is not held to the range,
  // whose maximum is 0 here.
  ShiftScrollbarPosition(n, -4);
  EXPECT_EQ(FindScrollbarRecord(n)->position, 4);
}

TEST_F(Scrollbars, TheFortiethIsRefusedWithASpyLineAndAReleasedOneIsReusedByItsParent) {
  const fs::path old = fs::current_path();
  // The log is opened by a relative name, so the test moves into a directory of its own; the
  // process id keeps parallel runs apart.
  const fs::path dir = fs::temp_directory_path() / ("tirmex_bars_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  for (int i = 0; i < kMaxScrollbars; ++i)
    ASSERT_EQ(CreateScrollbar(display, nullptr, parent, 0, nullptr, &step, 0, 0, kScrollbarVertical, nullptr), i);
  EXPECT_EQ(CreateScrollbar(display, nullptr, parent, 0, nullptr, &step, 0, 0, kScrollbarVertical, nullptr), -1);
  std::ifstream log("tirmex.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("not enough space for more scrollbars\n"), std::string::npos) << text.str();

  const Window other = ShownTopLevel(100, 100);
  const Window w7 = ScrollbarWindow(7);
  // A released bar keeps its record and its window. That window is a child of the old parent, so
  // the slot is of no use to another parent and the request for one is still refused.
  ReleaseScrollbar(7);
  EXPECT_EQ(FindScrollbarRecord(7)->inUse, 0);
  EXPECT_EQ(CreateScrollbar(display, nullptr, other, 0, nullptr, &step, 0, 0, kScrollbarVertical, nullptr), -1);
  EXPECT_EQ(CreateScrollbar(display, nullptr, parent, 0, nullptr, &step, 0, 0, kScrollbarHorizontal, nullptr), 7);
  EXPECT_EQ(ScrollbarWindow(7), w7);
  EXPECT_EQ(FindScrollbarRecord(7)->orientation, kScrollbarHorizontal);
  EXPECT_EQ(FindScrollbar(w7), 7);
  EXPECT_EQ(ScrollbarParent(w7), parent);
  EXPECT_EQ(ScrollbarParent(parent), 0);
  EXPECT_EQ(ScrollbarWindow(-1), 0);
  EXPECT_EQ(ScrollbarWindow(kMaxScrollbars), 0);
  // The diagnostics are reset before the directory that holds the log is left and removed.
  ResetDiagnostics();
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST_F(Scrollbars, AnArrowHeldStepsAtThePressAfterTheDelayAndThenEveryPeriod) {
  const int n = Vertical(16, 200);
  SetScrollbarRange(n, 1000, 10, 1);
  // Deals with the events left from creating the bar before the script's times are worked out.
  PumpBars();
  const std::int64_t t = Later(100);
  // The second arrow covers y 184 to 199 of the 200 high bar, so 192 is its middle.
  const ScreenXY arrow = At(n, 8, 192);
  ASSERT_TRUE(host->MoveTo(t, arrow.x, arrow.y)) << host->Refusal();
  ASSERT_TRUE(host->Press(t + 10)) << host->Refusal();
  // The button is held for 1000 ms: one step at the press, then 14 from 600 to 990, which makes 15
  // steps and position 15.
  ASSERT_TRUE(host->Release(t + 1010)) << host->Refusal();
  PumpBars();
  EXPECT_EQ(StepTimes(), RepeatTimes(600, 30, 1000));
  EXPECT_EQ(FindScrollbarRecord(n)->position, static_cast<int>(Steps().size()));
  EXPECT_EQ(gPresses, 1);
  EXPECT_EQ(ScrollbarPress().mode, 0);
  EXPECT_EQ(FindScrollbarRecord(n)->secondArrowPressed, 0);
  // The press started on the press's time.
  EXPECT_NEAR(Steps()[0].at, (t + 10) / 1000.0, 0.0015);
}

TEST_F(Scrollbars, LeavingTheArrowStopsTheRepeatAndComingBackResumesIt) {
  const int n = Vertical(16, 200);
  SetScrollbarRange(n, 1000, 10, 1);
  PumpBars();
  const std::int64_t t = Later(100);
  const ScreenXY arrow = At(n, 8, 8), trough = At(n, 8, 100);
  ASSERT_TRUE(host->MoveTo(t, arrow.x, arrow.y));
  ASSERT_TRUE(host->Press(t + 10));
  // The pointer leaves 700 ms after the press and is back at 800, with the button still down.
  ASSERT_TRUE(host->MoveTo(t + 10 + 700, trough.x, trough.y));
  ASSERT_TRUE(host->MoveTo(t + 10 + 800, arrow.x, arrow.y));
  ASSERT_TRUE(host->Release(t + 10 + 900));
  // Start below the top, so that the first arrow has room to step.
  ScrollbarStep(n, 500);
  // The step to 500 was reported as well; dropping it makes the press the zero point of the times.
  Steps().clear();
  std::vector<int> raisedSeen;
  RunScript([&](const XEvent& e) {
    XEvent copy = e;
    ScrollbarDispatchEvent(&copy);
    raisedSeen.push_back(FindScrollbarRecord(n)->firstArrowPressed);
  });
  // No 720 while the pointer is away. The return steps at once and then every 30 ms, without a
  // second 600 ms delay; nine steps up from 500 leave 491.
  const std::vector<int> expected{0, 600, 630, 660, 690, 800, 830, 860, 890};
  EXPECT_EQ(StepTimes(), expected);
  EXPECT_EQ(FindScrollbarRecord(n)->position, 500 - static_cast<int>(expected.size()));
  EXPECT_EQ(FindScrollbarRecord(n)->firstArrowPressed, 0);
  // After the pointer left, the loop's next event (the move back) found the arrow raised.
  ASSERT_FALSE(raisedSeen.empty());
  EXPECT_EQ(ScrollbarPress().mode, 0);
}

TEST_F(Scrollbars, ReleasingAltEndsThePress) {
  const int n = Vertical(16, 200);
  SetScrollbarRange(n, 1000, 10, 1);
  PumpBars();
  const std::int64_t t = Later(100);
  const ScreenXY arrow = At(n, 8, 192);
  ASSERT_TRUE(host->MoveTo(t, arrow.x, arrow.y));
  ASSERT_TRUE(host->KeyDown(t + 5, w32::VK_MENU));
  ASSERT_TRUE(host->Press(t + 10));
  // Alt goes up 300 ms after Alt and the press began, well inside the 600 ms delay, so the step at
  // the press is the only one although the button stays down until 2000.
  ASSERT_TRUE(host->KeyUp(t + 300, w32::VK_MENU));
  ASSERT_TRUE(host->Release(t + 2000));
  PumpBars();
  EXPECT_EQ(StepTimes(), std::vector<int>{0});
  EXPECT_EQ(ScrollbarPress().mode, 0);
  EXPECT_EQ(FindScrollbarRecord(n)->secondArrowPressed, 0);
}

TEST_F(Scrollbars, DraggingTheSliderReachesExactlyTheEndsAndAFullSliderMovesNothing) {
  const int n = Vertical(16, 200);
  SetScrollbarRange(n, 1000, 10, 1);
  PumpBars();
  const std::int64_t t = Later(100);
  // The slider has its shortest length, 16, and covers y 16 to 31, so 20 grips it. The targets 400
  // and 2 lie beyond the trough's two ends.
  const ScreenXY grip = At(n, 8, 20), far = At(n, 8, 400), back = At(n, 8, 2);
  ASSERT_TRUE(host->MoveTo(t, grip.x, grip.y));
  ASSERT_TRUE(host->Press(t + 10));
  ASSERT_TRUE(host->MoveTo(t + 50, far.x, far.y));
  // The pump ends with the button still down, so the drag carries on into the next script.
  PumpBars();
  ASSERT_FALSE(Steps().empty());
  EXPECT_EQ(Steps().back().position, 990);
  EXPECT_EQ(FindScrollbarRecord(n)->sliderStart, 200 - 16 - 16);
  ASSERT_TRUE(host->MoveTo(Later(50), back.x, back.y));
  ASSERT_TRUE(host->Release(Later(100)));
  PumpBars();
  EXPECT_EQ(Steps().back().position, 0);
  EXPECT_EQ(FindScrollbarRecord(n)->sliderStart, 16);
  EXPECT_EQ(ScrollbarPress().mode, 0);

  // Everything visible: arrows, trough and slider move nothing and call nothing.
  SetScrollbarRange(n, 100, 100, 1);
  Steps().clear();
  // The middles of both arrows and of the trough, which the slider now fills from 16 to 183.
  const ScreenXY parts[] = {At(n, 8, 8), At(n, 8, 192), At(n, 8, 100)};
  std::int64_t at = Later(100);
  for (const ScreenXY& p : parts) {
    ASSERT_TRUE(host->Click(at, p.x, p.y));
    at += 100;
  }
  ASSERT_TRUE(host->MoveTo(at, parts[2].x, parts[2].y));
  ASSERT_TRUE(host->Press(at + 10));
  ASSERT_TRUE(host->MoveTo(at + 50, far.x, far.y));
  ASSERT_TRUE(host->Release(at + 100));
  PumpBars();
  EXPECT_TRUE(Steps().empty());
  EXPECT_EQ(FindScrollbarRecord(n)->position, 0);
  EXPECT_EQ(FindScrollbarRecord(n)->sliderStart, 16);
}

TEST_F(Scrollbars, TheExposedBarShowsArrowsTroughAndSlider) {
  const int n = Vertical(16, 200);
  SetScrollbarRange(n, 40, 10, 1);
  // At position 0 the slider would touch the first arrow, and the sample 3 pixels above it would
  // hit the arrow instead of the trough.
  ScrollbarStep(n, 10);
  PumpBars();
  const ScrollbarRecord& r = *FindScrollbarRecord(n);
  const auto picture = PictureOf(ScrollbarWindow(n));
  const Pixel grey75 = Grey("grey75"), grey90 = Grey("grey90");
  EXPECT_EQ(picture.At(8, r.sliderStart + r.sliderLength / 2), PixelToColorref(grey75));
  EXPECT_EQ(picture.At(8, r.sliderStart - 3), PixelToColorref(grey90));
  EXPECT_EQ(picture.At(8, r.sliderStart + r.sliderLength + 3), PixelToColorref(grey90));
  // The arrows' squares: grey75 away from the glyph, the glyph black at the centre.
  EXPECT_EQ(picture.At(3, 12), PixelToColorref(grey75));
  EXPECT_EQ(picture.At(8, 8), PixelToColorref(BlackPixel(display, 0)));
  EXPECT_EQ(picture.At(8, 192), PixelToColorref(BlackPixel(display, 0)));
}

}  // namespace
