#include "engine/frame/stop_poll.hpp"

#include <gtest/gtest.h>

#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/hello_pane.hpp"
#include "support/echo_pane_run.hpp"
#include "support/scripted_windows.hpp"

namespace {

using namespace tirmex;

class StopPoll : public testing::Test {
 protected:
  void SetUp() override {
    ClearPollScript();
    OPTCOM = OptionRecord{};
    RUNCOM.KSTAT = kRunning;
    RUNCOM.IECHO = 0;
  }
  void TearDown() override { ClearPollScript(); }
};

// The echo pane's answers come from the clicks on its Abort and Restart; while the display's run
// windows stand, the display answers instead, from what its Stop and Abort left.
TEST_F(StopPoll, AnswersMapToTheRunStatus) {
  enum Click { kNone, kAbort, kRestart };
  struct Case {
    int displayUp, displayAnswer;
    Click click;
    bool stop;
    int aborted, kstat;
  } cases[] = {
      {0, 1, kNone, false, 0, kRunning},
      {0, 1, kAbort, false, 1, kAbortRequested},
      {0, 1, kRestart, true, 0, kRestartRequested},
      {1, 1, kNone, false, 0, kRunning},
      {1, 0, kNone, true, 0, kStopped},
      {1, -1, kNone, true, 0, kErrorStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.displayUp << " " << c.displayAnswer << " " << c.click);
    SetUp();
    EchoPaneRun run;
    if (c.displayUp == 0) {
      run.Open();
      if (c.click == kAbort) run.ClickAbort();
      if (c.click == kRestart) run.ClickRestart();
    }
    // The display's record as its run windows and its Stop and Abort leave it.
    RealTimeDisplay().runWindowsExist = c.displayUp;
    RealTimeDisplay().RunStatus = c.displayAnswer;
    int aborted = -1;
    EXPECT_EQ(REQSTP(7, aborted), c.stop);
    EXPECT_EQ(aborted, c.aborted);
    EXPECT_EQ(RUNCOM.KSTAT, c.kstat);
    // An abort closes the windows at once.
    if (c.displayUp == 0) {
      EXPECT_EQ(IsGuiOpen(), c.click == kAbort ? 0 : 1);
    }
  }
}

// A run that already ends (a Stop answered before, an error recorded) stays ended when the next
// poll of the display answers "go on": its caller may not have looked at the earlier answer.
TEST_F(StopPoll, TheDisplaysGoOnNeverLiftsARunThatEnds) {
  for (const int before : {kStopped, kErrorStatus}) {
    SetUp();
    RealTimeDisplay().runWindowsExist = 1;
    RUNCOM.KSTAT = before;
    int aborted = -1;
    EXPECT_TRUE(REQSTP(7, aborted));
    EXPECT_EQ(RUNCOM.KSTAT, before);
  }
}

// A click waiting on Abort stays unseen while nothing polls: the pane never takes it.
TEST_F(StopPoll, NothingIsPolledWithoutWindows) {
  EchoPaneRun run;
  run.Open();
  run.ClickAbort();
  OPTCOM.noWindows = 1;
  int aborted = -1;
  EXPECT_FALSE(REQSTP(1, aborted));
  EXPECT_EQ(aborted, 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(IsGuiOpen(), 1);
  EXPECT_EQ(EchoPaneRun::Pane().abort, 0);
}

TEST_F(StopPoll, PhasePollsOnlyWithTheInteractiveWindows) {
  EchoPaneRun run;
  run.Open();
  run.ClickAbort();
  EXPECT_TRUE(ECHCNT(1));
  EXPECT_TRUE(ECHCN2(5, 1));
  EXPECT_EQ(IsGuiOpen(), 1);  // the click still waits
  RUNCOM.IECHO = 1;
  EXPECT_FALSE(ECHCNT(1));  // an Abort stops the ordering
  EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
  EXPECT_EQ(IsGuiOpen(), 0);
}

TEST_F(StopPoll, ConfirmedCloseOfTheStatusWindowIsLatched) {
  UseStatusWindowHost();
  Windows().CreateStatusWindow();
  ClickStatusCloseBoxAtPoll(1);
  EXPECT_EQ(Windows().PollStatusEvents(), 0);
  EXPECT_EQ(Windows().PollStatusEvents(), 0);  // stays closed
  int aborted = 0;
  REQSTP(1, aborted);
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
}

}  // namespace
