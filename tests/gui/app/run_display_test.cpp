// The real-time display's polls on the headless host with its virtual clock: a poll with nothing
// queued, a pause inside the plot feed, the end-of-part hold with its countdown (expiry, continue,
// each user action that holds, a pending sweep step), the end of the display and the engine's
// later calls, and a poll made from inside the pump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/app/run_display_fixture.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/display/settings.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

using tirmex::RealTimeDisplay;
using tirmex::DisplayHeld;
using tirmex::HoldDisplay;

constexpr w32::UINT kWake = w32::WM_USER + 0x3FE;

class RunDisplayPolls : public RunDisplayTest {
 protected:
  void SetUp() override {
    RunDisplayTest::SetUp();
    tirmex::CreateRunWindows();
    Drain();
    clock_ = host->NowMilliseconds();
  }
  void TearDown() override {
    host->SetIdleHook(nullptr);
    RunDisplayTest::TearDown();
  }
  // Lets the display handle what its creation queued (exposures, focus).
  void Drain() {
    while (XEventsQueued(display, 0) != 0) tirmex::PollRunDisplay();
    idle = 0;
  }
  // When the display waits with nothing scripted, `action` runs and the wait ends.
  void OnIdle(std::function<void()> action) {
    host->SetIdleHook([this, action] {
      action();
      return w32::PostMessageA(Handle(main), kWake, 0, 0) != 0;
    });
  }
  // What Stop does to a held display.
  void StopWhenIdle() {
    OnIdle([] {
      RealTimeDisplay().leave = 1;
      RealTimeDisplay().RunStatus = 0;
    });
  }
  void ClickMain(std::int64_t at, int x = 400, int y = 300) {
    const ScreenXY p = ScreenPoint(main, x, y);
    ASSERT_TRUE(host->Click(at, p.x, p.y)) << host->Refusal();
  }
  bool Shown(Window w) const { return w32::IsWindowVisible(Handle(w)) != 0; }
  double Seconds() const { return host->NowMilliseconds() / 1000.0; }
};

TEST_F(RunDisplayPolls, APollWithNothingQueuedBooksNoTime) {
  const std::int64_t before = host->NowMilliseconds();
  EXPECT_EQ(tirmex::PollRunDisplay(), 1);
  EXPECT_EQ(idle, 0.0f);
  EXPECT_LE(host->NowMilliseconds() - before, 1);
  RealTimeDisplay().RunStatus = -1;
  EXPECT_EQ(tirmex::PollRunDisplay(), -1);
}

TEST_F(RunDisplayPolls, APauseHoldsTheFeedUntilTheNextClick) {
  FeedStep(10);
  const int stored = tirmex::CurveStore().sampleCount;
  ClickMain(clock_ + 100);
  host->Key(clock_ + 1100, w32::VK_MENU);  // Alt alone does not resume
  ClickMain(clock_ + 5100);
  host->Sleep(200);
  // The first click reaches the feed's poll: the engine waits there until the second.
  EXPECT_EQ(Feed(5e-3, 0.99, 1), 1);
  EXPECT_EQ(tirmex::CurveStore().sampleCount, stored + 1);
  EXPECT_NEAR(idle, 4.9f, 0.05f);
  EXPECT_EQ(RealTimeDisplay().paused, 0);
  EXPECT_FALSE(Shown(RealTimeDisplay().pauseWindow));
  EXPECT_EQ(DisplayHeld(), 1);
  EXPECT_EQ(host->StepsLeft(), 0u);
}

TEST_F(RunDisplayPolls, ThePauseWindowShowsWhilePaused) {
  ClickMain(clock_ + 100);
  // While the engine waits, the pause window is up and the feed's count stands still.
  int seen = -1;
  OnIdle([&] {
    seen = Shown(RealTimeDisplay().pauseWindow) ? 1 : 0;
    tirmex::SetPaused(0);
  });
  host->Sleep(200);
  FeedStep(3);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(tirmex::CurveStore().sampleCount, 4);
  EXPECT_FALSE(Shown(RealTimeDisplay().pauseWindow));
}

TEST_F(RunDisplayPolls, APollFromInsideThePumpOnlyAnswers) {
  ClickMain(clock_ + 100);
  int inner = 99;
  OnIdle([&] {
    inner = tirmex::PollRunDisplay();
    tirmex::SetPaused(0);
  });
  host->Sleep(200);
  EXPECT_EQ(tirmex::PollRunDisplay(), 1);
  EXPECT_EQ(inner, 1);
}

TEST_F(RunDisplayPolls, TheCountdownExpiresAndTheDisplayEnds) {
  int due = -1;
  const double start = Seconds();
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 0), 1);
  EXPECT_EQ(due, 0);
  EXPECT_NEAR(Seconds() - start, 31.0, 1.0);
  EXPECT_NEAR(idle, Seconds() - start, 0.01);
  EXPECT_EQ(tirmex::PartCountdownNumber(), 1);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_FALSE(Shown(main));
  // The engine's later calls do nothing and answer as a display that was left.
  const float booked = idle;
  EXPECT_EQ(tirmex::PollRunDisplay(), 1);
  const int stored = tirmex::CurveStore().sampleCount;
  EXPECT_EQ(Feed(1e-3, 0.5, 1), 1);
  EXPECT_EQ(tirmex::CurveStore().sampleCount, stored);
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 0), 1);
  tirmex::RestartPlot();
  tirmex::CreateRunWindows();
  EXPECT_EQ(RealTimeDisplay().leave, 1);
  EXPECT_EQ(idle, booked);
}

TEST_F(RunDisplayPolls, BetweenPartsTheCountdownGoesOnWithoutClosing) {
  int due = -1;
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 1), 1);
  EXPECT_EQ(tirmex::PartCountdownNumber(), 1);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
  EXPECT_TRUE(Shown(main));
  EXPECT_EQ(RealTimeDisplay().continueMode, 1);
  tirmex::RestartPlot();
  EXPECT_EQ(RealTimeDisplay().leave, 0);
}

TEST_F(RunDisplayPolls, EachUserActionHoldsTheDisplay) {
  enum Action { kKey, kClick, kResize, kIconify };
  for (Action action : {kKey, kClick, kResize, kIconify}) {
    SCOPED_TRACE(static_cast<int>(action));
    tirmex::CreateRunWindows();
    HoldDisplay(0);
    Drain();
    clock_ = host->NowMilliseconds();
    const std::int64_t at = clock_ + 5000;
    switch (action) {
      case kKey: ASSERT_TRUE(host->Key(at, 'A')); break;
      case kClick: ClickMain(at); break;
      case kResize: ASSERT_TRUE(host->DragFrame(at, Handle(main), w32::HTBOTTOMRIGHT, 40, 30)); break;
      case kIconify: ASSERT_TRUE(host->Minimise(at, Handle(main))); break;
    }
    int countdownShown = -1;
    OnIdle([&] {
      countdownShown = Shown(RealTimeDisplay().countdownWindow) ? 1 : 0;
      RealTimeDisplay().leave = 1;
    });
    int due = -1;
    EXPECT_EQ(tirmex::PauseRunDisplay(due, 1), 1);
    EXPECT_EQ(countdownShown, 0);
    EXPECT_EQ(DisplayHeld(), 1);
    EXPECT_NEAR(idle, 5.0f, 1.5f);
    // The numbers shown stopped where the action came.
    EXPECT_GE(tirmex::PartCountdownNumber(), 25);
    host->SetIdleHook(nullptr);
    if (action == kIconify) {
      ASSERT_TRUE(host->Restore(host->NowMilliseconds() + 10, Handle(main)));
      Drain();
    }
    RealTimeDisplay().leave = 0;
  }
}

TEST_F(RunDisplayPolls, AHeldDisplayStartsNoCountdownAtTheNextPart) {
  HoldDisplay(1);
  StopWhenIdle();
  int due = -1;
  const double start = Seconds();
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 0), 1);
  EXPECT_EQ(tirmex::PartCountdownNumber(), 0);
  EXPECT_LT(Seconds() - start, 1.0);
  EXPECT_EQ(RealTimeDisplay().RunStatus, 0);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
}

TEST_F(RunDisplayPolls, APendingSweepStepReturnsAtOnce) {
  tirmex::DisplayAnalysisData& a = tirmex::DisplayData.analysis(2);
  a.step = 1.0;
  a.count = 2;
  tirmex::CreateRunWindows();
  Drain();
  const double start = Seconds();
  int due = -1;
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 0), 0);
  EXPECT_EQ(due, 1);
  EXPECT_DOUBLE_EQ(a.SWVAL, 1.0);
  EXPECT_LT(Seconds() - start, 0.5);
  EXPECT_FALSE(Shown(RealTimeDisplay().countdownWindow));
  EXPECT_EQ(idle, 0.0f);
}

TEST(PartCountdown, NumbersFollowTheClockEvenWhenItJumps) {
  // The countdown's own arithmetic, without a window: each tick sleeps one second.
  w32::HeadlessHost& host = w32::UseHeadlessHost();
  tirmex::ResetPartCountdown();
  tirmex::StartPartCountdown(0);  // no window: nothing shown, the clock still read
  struct Tick {
    int jumpMs;  // added before the tick
    int expired;
  };
  const Tick ticks[] = {{0, 0}, {0, 0}, {4000, 0}, {23000, 1}, {5000, 1}};
  for (const Tick& t : ticks) {
    host.Sleep(static_cast<w32::DWORD>(t.jumpMs));
    EXPECT_EQ(tirmex::TickPartCountdown(), t.expired) << t.jumpMs;
  }
  w32::ResetWindowSystem();
}

// The countdown's window is painted after its first drawing (it was mapped and sized): its Expose
// draws the texts and the number again, so that they stay while the seconds are counted.
TEST_F(RunDisplayPolls, TheCountdownsTextsOutliveItsPaint) {
  RealTimeDisplay().countdownActive = 1;
  RealTimeDisplay().continueMode = 0;
  tirmex::StartPartCountdown(0);
  const Window w = RealTimeDisplay().countdownWindow;
  auto textPixels = [&] {
    const auto picture = PictureOf(w);
    int black = 0;
    for (int y = 3; y < FontHeight(RealTimeDisplay().mainFont); ++y)
      for (int x = 5; x < 60; ++x) black += picture.At(x, y) == Grey("black") ? 1 : 0;
    return black;
  };
  EXPECT_GT(textPixels(), 20);
  // Two seconds of the pump: a tick, then what is queued offered as the display offers it.
  for (int second = 0; second < 3; ++second) {
    tirmex::TickPartCountdown();
    while (XEventsQueued(display, 0) != 0) {
      XEvent e;
      XNextEvent(display, &e);
      char text[32] = {};
      if (tirmex::ButtonDispatchEvent(&e) == 0) tirmex::DispatchDisplayEvent(text, &e);
    }
  }
  EXPECT_GT(textPixels(), 20);
  EXPECT_EQ(tirmex::PartCountdownNumber(), 29);
  tirmex::StopPartCountdown();
  RealTimeDisplay().countdownActive = 0;
}

TEST_F(RunDisplayPolls, CountdownShowsThirtyDownToOneInAlternatingColours) {
  tirmex::StartPartCountdown(0);
  std::vector<int> numbers;
  std::vector<Pixel> colours;
  int expired = 0;
  for (int i = 0; i < 40 && expired == 0; ++i) {
    expired = tirmex::TickPartCountdown();
    if (numbers.empty() || numbers.back() != tirmex::PartCountdownNumber()) {
      numbers.push_back(tirmex::PartCountdownNumber());
      colours.push_back(tirmex::PartCountdownNumberPixel());
    }
  }
  EXPECT_EQ(expired, 1);
  ASSERT_FALSE(numbers.empty());
  if (numbers.front() == 0) {
    numbers.erase(numbers.begin());
    colours.erase(colours.begin());
  }
  ASSERT_EQ(numbers.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(numbers[static_cast<std::size_t>(i)], 30 - i);
    // Elapsed seconds 1, 2, ...: odd ones black, even ones white.
    EXPECT_EQ(colours[static_cast<std::size_t>(i)], (i + 1) % 2 == 0 ? Grey("white") : Grey("black")) << i;
  }
  // A jump of the clock skips numbers: the next tick shows the one for the time passed.
  tirmex::StartPartCountdown(0);
  tirmex::TickPartCountdown();
  host->Sleep(9000);
  tirmex::TickPartCountdown();
  EXPECT_EQ(tirmex::PartCountdownNumber(), 21);
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

// The main window as the user sees it: the RC step after its part, paused, and counting down.
TEST_F(RunDisplayPolls, SnapshotsOfTheRunDisplay) {
  FeedStep(100);
  tirmex::FinishPartRescale();
  tirmex::RedrawMainWindow();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(main).pixels, "run_display_rc_step"));

  ClickMain(host->NowMilliseconds() + 100);
  host->Sleep(200);
  bool matched = false;
  OnIdle([&] {
    matched = MatchesSnapshot(PictureOf(main).pixels, "run_display_paused");
    tirmex::SetPaused(0);
  });
  tirmex::PollRunDisplay();
  EXPECT_TRUE(matched);
  host->SetIdleHook(nullptr);

  RealTimeDisplay().countdownActive = 1;
  tirmex::StartPartCountdown(0);
  for (int i = 0; i < 4; ++i) tirmex::TickPartCountdown();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(main).pixels, "run_display_countdown"));
  RealTimeDisplay().countdownActive = 0;
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

// The end-of-part countdown box in the program's font, on a main window of the case's width, in
// the case's language, for the end (continue 0) and between parts (1).
struct CountdownCase {
  int width;
  int language;
  int continueMode;
};

class PartCountdownBox : public RunDisplayTest, public testing::WithParamInterface<CountdownCase> {
 protected:
  void SetUp() override {
    const CountdownCase c = GetParam();
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("tirmex_countdown_box_" + std::to_string(::getpid()) + "_" + std::to_string(c.width) + "_" +
            std::to_string(c.language) + "_" + std::to_string(c.continueMode));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    if (c.language == 1) std::ofstream("tirmex.ini") << "[values]\nlanguage=1\n";
    tirmex::ResetSettingsState();
    tirmex::LoadLanguage();
    RunDisplayTest::SetUp();
    program_ = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1");
    ASSERT_NE(program_, nullptr);
    tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
    d.mainFont = d.headingFont = d.smallFont = program_;
    XResizeWindow(display, main, c.width, 480);
    d.mainWidth = c.width;
    d.mainHeight = 480;
    tirmex::CreateRunWindows();
  }
  void TearDown() override {
    tirmex::StopPartCountdown();
    RunDisplayTest::TearDown();
    XFreeFont(display, program_);
    tirmex::ResetSettingsState();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // A window's place in its parent and size.
  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Box Geometry(Window w) const {
    Window root = 0;
    Box b;
    int border = 0, depth = 0;
    XGetGeometry(display, w, &root, &b.x, &b.y, &b.width, &b.height, &border, &depth);
    return b;
  }
  bool Shown(Window w) const { return w32::IsWindowVisible(Handle(w)) != 0; }
  Box ButtonBox(int button) const {
    Box b;
    tirmex::GetButtonGeometry(button, &b.x, &b.y, &b.width, &b.height);
    return b;
  }

  std::filesystem::path old_, dir_;
  XFontStruct* program_ = nullptr;
};

// The box stands inside the main window, left of the corner box that holds "C" and "O", covering
// neither; it is as wide as its longest line, so no word is cut, and the seconds' number is drawn
// inside it. Where the texts are too wide for one line each (French on the usual main windows)
// they go on further lines: the box grows taller, never wider than the room.
TEST_P(PartCountdownBox, TheBoxFitsLeftOfTheCornerButtonsWithEveryWordWhole) {
  const CountdownCase c = GetParam();
  RealTimeDisplay().countdownActive = 1;
  RealTimeDisplay().continueMode = c.continueMode;
  tirmex::StartPartCountdown(c.continueMode);
  // The first second shows 30; the paint due since the box was mapped and sized comes meanwhile.
  for (int tick = 0; tick < 2; ++tick) {
    tirmex::TickPartCountdown();
    while (XEventsQueued(display, 0) != 0) {
      XEvent e;
      XNextEvent(display, &e);
      char text[32] = {};
      if (tirmex::ButtonDispatchEvent(&e) == 0) tirmex::DispatchDisplayEvent(text, &e);
    }
  }
  const Window w = RealTimeDisplay().countdownWindow;
  ASSERT_TRUE(Shown(w));
  const Box box = Geometry(w);
  const int h = FontHeight(program_);
  const int cornerBox = c.width - h - 14;
  EXPECT_LE(box.x + box.width, cornerBox) << "the box ends left of the corner box";
  for (const int button : {tirmex::GetColoursButton(), tirmex::GetConsoleButton()}) {
    const Box b = ButtonBox(button);
    EXPECT_LE(box.x + box.width, b.x) << "the box leaves the button free";
  }
  EXPECT_EQ((box.height - 10) % h, 0) << "whole lines";
  EXPECT_GE(box.height, 2 * h + 10);
  // The ink of the texts and of the number lies inside the box, clear of its bevel.
  const Picture p = PictureOf(w);
  int inkRight = -1, ink = 0;
  for (int y = 2; y < box.height - 2; ++y)
    for (int x = 2; x < box.width - 2; ++x)
      if (p.At(x, y) == Grey("black") || p.At(x, y) == Grey("white")) {
        inkRight = std::max(inkRight, x);
        ++ink;
      }
  EXPECT_GT(ink, 200);
  EXPECT_LT(inkRight, box.width - 4);
  EXPECT_EQ(tirmex::PartCountdownNumber(), 30);
  if (c.width == 660 && c.continueMode == 0)
    EXPECT_TRUE(MatchesSnapshot(p.pixels, c.language == 1 ? "part_countdown_660_fr" : "part_countdown_660"));
}

// 629: the smallest main window; 660: the usual one; 800: a wide one.
INSTANTIATE_TEST_SUITE_P(MainWindowWidths, PartCountdownBox,
                         testing::Values(CountdownCase{629, 0, 0}, CountdownCase{660, 0, 0}, CountdownCase{660, 0, 1},
                                         CountdownCase{629, 1, 0}, CountdownCase{660, 1, 0}, CountdownCase{660, 1, 1},
                                         CountdownCase{800, 1, 0}, CountdownCase{800, 1, 1}),
                         [](const testing::TestParamInfo<CountdownCase>& i) {
                           return std::to_string(i.param.width) + (i.param.language == 1 ? "French" : "English") +
                                  (i.param.continueMode == 1 ? "BetweenParts" : "AtTheEnd");
                         });

}  // namespace
}  // namespace tirmex_test
