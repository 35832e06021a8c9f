// The real-time display's polls on the headless host with its virtual clock: a poll with nothing
// queued, a pause inside the plot feed, the end-of-part hold with its countdown (expiry, continue,
// each user action that holds, a pending sweep step), the end of the display and the engine's
// later calls, and a poll made from inside the pump.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/app/run_display_fixture.hpp"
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
