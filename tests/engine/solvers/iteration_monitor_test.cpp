// The DC iteration monitor: the line formats, where each line goes in batch, interactive and
// transient runs, the closing line of the listing and the stop poll.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/display/settings.hpp"
#include "support/echo_pane_run.hpp"
#include "tests/engine/solvers/hand_made_system.hpp"

namespace tirmex::test {
namespace {

class Monitor : public HandMadeTest {
 protected:
  static const std::vector<std::string>& Console() { return ShownCalls().consoleLines; }
  void Interactive() {
    OPTCOM.batch = 0;
    OPTCOM.noWindows = 0;
    RUNCOM.IECHO = 1;
  }
};

TEST_F(Monitor, DcLineLayout) {
  struct Case {
    int iteration;
    double gamma, gnorm, hnorm;
    int method, modified;
    const char* line;
  };
  const Case cases[] = {
      {1, 1.234e5, 2.5, 0.0, 1, 0, "I=   1  GAM=1.234D+05  GNORM=2.500D+00  HNORM=0.000D+00  NEWT NDIAG=  0"},
      {12, 3.5e-7, 1e30, 4.0, 2, 7, "I=  12  GAM=3.500D-07  GNORM=1.000D+30  HNORM=4.000D+00  GRAD NDIAG=  7"},
      {500, 0.0, 1.0, 1e-3, 3, 123, "I= 500  GAM=0.000D+00  GNORM=1.000D+00  HNORM=1.000D-03  COMP NDIAG=123"},
      // Method 0 is four blanks, which the console drops at the end of no line.
      {1, 1.0, 1.0, 1.0, 0, 0, "I=   1  GAM=1.000D+00  GNORM=1.000D+00  HNORM=1.000D+00       NDIAG=  0"},
  };
  for (const Case& c : cases) {
    DCMLIN(c.iteration, c.gamma, c.gnorm, c.hnorm, c.method, c.modified);
    ASSERT_FALSE(Console().empty());
    EXPECT_EQ(Console().back(), c.line);
    EXPECT_EQ(DCMONI.dcLastLine.Trimmed(), c.line);
  }
  // A console unit of 0 or below receives nothing.
  RUNCOM.ConsoleUnit() = 0;
  const std::size_t shown = Console().size();
  DCMLIN(2, 1.0, 1.0, 1.0, 1, 0);
  EXPECT_EQ(Console().size(), shown);
}

TEST_F(Monitor, ClosingLineGoesToTheListingUnlessTheMethodIsTransi) {
  OpenListing();
  DCMLIN(7, 2.0, 3.0, 4.0, 1, 1);
  DCMEND();
  const std::vector<std::string> lines = {"", "", " I=   7  GAM=2.000D+00  GNORM=3.000D+00  HNORM=4.000D+00  NEWT NDIAG=  1",
                                          ""};
  EXPECT_EQ(Listing(), lines);
  RUNCOM.dcMethod = 5;
  DCMEND();
  EXPECT_EQ(Listing(), lines);
}

TEST_F(Monitor, EchoPaneRollsFiftyLines) {
  Interactive();
  DCMBEG();
  ASSERT_EQ(ShownCalls().echoCounters.size(), 1u);
  EXPECT_EQ(ShownCalls().echoCounters[0], "Iterating for stationary solution; Iteration count:  ");
  for (int k = 1; k <= 51; ++k) DCMLIN(k, 1.5 * k, 2.0, 0.25, k % 4, k);
  // The phase is announced at the first iteration only; iteration 51 overwrote row 1.
  EXPECT_EQ(ShownCalls().echoPhases, 1);
  EXPECT_EQ(ShownCalls().echoPhaseHeading, " ITERATION     GAMMA        GNORM        HNORM    METHOD  DIAG.MOD");
  EXPECT_EQ(ShownCalls().echoPhaseTitle.substr(0, 53), "Iterating for stationary solution; Iteration count:  ");
  EXPECT_EQ(RollingLine(1), "     51     7.65000E+01  2.00000E+00  2.50000E-01  COMP     51" + std::string(18, ' '));
  EXPECT_EQ(RollingLine(2).substr(0, 62), "      2     3.00000E+00  2.00000E+00  2.50000E-01  GRAD      2");
  EXPECT_EQ(RollingLine(4).substr(0, 62), "      4     6.00000E+00  2.00000E+00  2.50000E-01            4");
  EXPECT_EQ(DCMONI.echoLastLine, 51);
  EXPECT_EQ(DCMONI.echoLineCount, 50);
  // Nothing reaches the console of an interactive session.
  EXPECT_TRUE(Console().empty());
}

TEST_F(Monitor, FrenchPhaseTitle) {
  namespace fs = std::filesystem;
  const fs::path old = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  std::ofstream("tirmex.ini") << "\n[values]\nlanguage=1\n";
  LoadLanguage();
  fs::remove("tirmex.ini");
  fs::current_path(old);
  Interactive();
  DCMBEG();
  ResetSettingsState();
  ASSERT_EQ(ShownCalls().echoCounters.size(), 1u);
  EXPECT_EQ(ShownCalls().echoCounters[0], "Itération vers une solution stationnaire; Itération #  ");
}

TEST_F(Monitor, TransientIterationsGoToTheSolverTable) {
  Interactive();
  RUNCOM.IMODE = 2;
  VV(1) = 1e-3;
  DCMBEG();
  DCMLIN(1, 1.5, 2.0, 0.25, 1, 0);
  DCMLIN(2, 1.5, 2.0, 0.25, 0, 3);
  ASSERT_EQ(ShownCalls().tableHeaders.size(), 1u);
  EXPECT_EQ(ShownCalls().tableHeaders[0],
            "3:       Time    Iteration  gamma         gnorm         hnorm      method diagmod");
  const std::vector<std::pair<int, std::string>> lines = {
      {3, " "},
      {3, "   1.0000000E-03    1  1.500000E+00  2.000000E+00  2.500000E-01    Newton  0"},
      {3, "   1.0000000E-03    2  1.500000E+00  2.000000E+00  2.500000E-01            3"},
  };
  EXPECT_EQ(ShownCalls().tableLines, lines);
  EXPECT_EQ(ShownCalls().echoPhases, 0);
  VV(1) = 0.0;
}

TEST_F(Monitor, BeginShowsTheStatusWindowOfABatchRun) {
  struct Case {
    int batch, noWindows, iconified;
    bool status, counter;
  };
  const Case cases[] = {
      {1, 1, 0, false, false},  // -B: no window at all
      {1, 0, 0, true, false},   // -batch: the status window
      {0, 0, 0, false, true},   // interactive: the echo pane's counter
      {0, 0, 1, true, true},    // interactive, iconified: the status window too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.batch << c.noWindows << c.iconified);
    ClearPollScript();
    OPTCOM.batch = c.batch;
    OPTCOM.noWindows = c.noWindows;
    ScriptIconified(c.iconified);
    DCMBEG();
    const std::vector<std::string> shown = {" ", "DC-solve"};
    EXPECT_EQ(ShownCalls().statusTexts, c.status ? shown : std::vector<std::string>());
    EXPECT_EQ(ShownCalls().echoCounters.size(), c.counter ? 1u : 0u);
  }
  ScriptIconified(0);
}

TEST_F(Monitor, StopPollAnswersAsTheSessionDoes) {
  // -B polls nothing: an Abort clicked in the echo pane stays waiting.
  int runStatus = 0;
  {
    EchoPaneRun pane;
    pane.Open();
    pane.ClickAbort();
    EXPECT_FALSE(DCMSTP(1, runStatus));
    EXPECT_EQ(runStatus, kRunning);
    EXPECT_EQ(IsGuiOpen(), 1);
  }

  // -batch: a confirmed close of the status window aborts the run, as at the input's polls.
  ClearPollScript();
  OPTCOM.noWindows = 0;
  UseStatusWindowHost();
  Windows().CreateStatusWindow();
  ClickStatusCloseBoxAtPoll(1);
  EXPECT_FALSE(DCMSTP(1, runStatus));
  EXPECT_EQ(runStatus, kAbortRequested);
  RUNCOM.KSTAT = kRunning;
  EndStatusWindowHost();

  // Interactive: Abort and Restart clicked in the echo pane.
  struct Case {
    int abort, restart, status;
  };
  const Case cases[] = {{1, 0, kAbortRequested}, {0, 1, kRestartRequested}, {0, 0, kRunning}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.abort << c.restart);
    ClearPollScript();
    EchoPaneRun pane;
    pane.Open();
    Interactive();
    RUNCOM.KSTAT = kRunning;
    DCMONI.dcPhaseShown = 1;
    if (c.abort != 0) pane.ClickAbort();
    if (c.restart != 0) pane.ClickRestart();
    EXPECT_EQ(DCMSTP(1, runStatus), c.status != kRunning);
    EXPECT_EQ(runStatus, c.status);
    EXPECT_EQ(DCMONI.dcPhaseShown, 0);  // without "-echo" the phase is announced again
  }
  RUNCOM.KSTAT = kRunning;
}

}  // namespace
}  // namespace tirmex::test
