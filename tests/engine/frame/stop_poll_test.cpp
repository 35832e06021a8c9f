#include "engine/frame/stop_poll.hpp"

#include <gtest/gtest.h>

#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "gui/app/display_state.hpp"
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

TEST_F(StopPoll, AnswersMapToTheRunStatus) {
  struct Case {
    int displayUp, displayAnswer, abort, restart;
    bool stop;
    int aborted, kstat;
  } cases[] = {
      {0, 1, 0, 0, false, 0, kRunning},
      {0, 1, 1, 0, false, 1, kAbortRequested},
      {0, 1, 0, 1, true, 0, kRestartRequested},
      {0, 1, 1, 1, true, 1, kRestartRequested},
      {1, 1, 0, 0, false, 0, kRunning},
      {1, 0, 0, 0, true, 0, kStopped},
      {1, -1, 0, 0, true, 0, kErrorStatus},
  };
  for (const Case& c : cases) {
    SetUp();
    // The display's record as its run windows and its Stop and Abort leave it.
    RealTimeDisplay().runWindowsExist = c.displayUp;
    RealTimeDisplay().RunStatus = c.displayAnswer;
    ScriptEchoPaneAnswer(1, c.abort, c.restart);
    int aborted = -1;
    EXPECT_EQ(REQSTP(7, aborted), c.stop);
    EXPECT_EQ(aborted, c.aborted);
    EXPECT_EQ(RUNCOM.KSTAT, c.kstat);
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

TEST_F(StopPoll, NothingIsPolledWithoutWindows) {
  OPTCOM.noWindows = 1;
  ScriptEchoPaneAnswer(1, 1, 0);
  int aborted = -1;
  EXPECT_FALSE(REQSTP(1, aborted));
  EXPECT_EQ(aborted, 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(EchoPanePollCount(), 0);
}

TEST_F(StopPoll, PhasePollsOnlyWithTheInteractiveWindows) {
  ScriptEchoPaneAnswer(1, 1, 0);
  EXPECT_TRUE(ECHCNT(1));
  EXPECT_TRUE(ECHCN2(5, 1));
  EXPECT_EQ(EchoPanePollCount(), 0);
  RUNCOM.IECHO = 1;
  EXPECT_FALSE(ECHCNT(1));  // an Abort stops the ordering
  EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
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
