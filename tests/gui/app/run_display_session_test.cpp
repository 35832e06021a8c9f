// The real-time display inside whole interactive sessions on the headless host: the real engine
// runs the RC step of the examples, the run windows come up over the main window, and the end of
// the analysis holds the display with its countdown until it expires or the user acts.
#include <cstring>
#include <sstream>
#include <string>

#include "engine/frame/phase_timer.hpp"
#include "gui/app/bar_panes.hpp"
#include "gui/app/part_countdown.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/scales_dialog.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/table_rows.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

constexpr const char* kRcStep =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,5m,10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";

using RunDisplaySession = InteractiveSession;

TEST_F(RunDisplaySession, TheEndOfTheAnalysisCountsDownAndTheWindowsClose) {
  Write("rc.trx", kRcStep);
  Type("rc.trx\r");
  const std::int64_t start = host_->NowMilliseconds();
  Run({});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1) << listing;
  EXPECT_NE(tirmex::GetPlotCanvas(), 0);
  EXPECT_STREQ(tirmex::GetCurveLabel(1), "V(OUT)");
  EXPECT_EQ(tirmex::PartCountdownNumber(), 1);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_GE(host_->NowMilliseconds() - start, 30000);
  // The 30 seconds of the hold are the session's idle time, not the run's.
  const std::size_t total = listing.find("\n TOTAL");
  ASSERT_NE(total, std::string::npos) << listing;
  std::istringstream row(listing.substr(total + 7, 60));
  double elapsed = 0, idle = -1, cpu = 0;
  row >> elapsed >> idle >> cpu;
  EXPECT_GE(idle, 30.0) << listing.substr(total, 80);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

TEST_F(RunDisplaySession, AClickDuringTheCountdownHoldsTheDisplayUntilItIsClosed) {
  Write("rc.trx", kRcStep);
  Then([this] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    // Well inside the countdown that follows the run.
    w32::POINT p{300, 250};
    w32::ClientToScreen(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())], &p);
    EXPECT_TRUE(host_->Click(At() + 8000, p.x, p.y)) << host_->Refusal();
  });
  Check([] {
    // Held: the countdown is gone, its last number stays, the display waits.
    EXPECT_EQ(tirmex::DisplayHeld(), 1);
    EXPECT_EQ(tirmex::RealTimeDisplay().countdownActive, 0);
    EXPECT_GT(tirmex::PartCountdownNumber(), 1);
    EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
    EXPECT_EQ(tirmex::IsGuiOpen(), 1);
  });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(tirmex::WasStopPressed(), 1);
  EXPECT_EQ(Count(Read("tirmex.out"), "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

TEST_F(RunDisplaySession, TheCloseBoxDuringTheHoldAsksAndConfirmEndsTheDisplay) {
  Write("rc.trx", kRcStep);
  Then([this] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    w32::POINT p{300, 250};
    w32::ClientToScreen(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())], &p);
    EXPECT_TRUE(host_->Click(At() + 8000, p.x, p.y)) << host_->Refusal();
  });
  CloseMain();
  Check([] {
    EXPECT_EQ(tirmex::RealTimeDisplay().abortPending, 1);
    EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
    // The step table of the run: the all-zero first row, then one row per accepted step up to the
    // end time (a restart numbers its steps from 1 again and may log its point again).
    const int n = tirmex::StepLogCount();
    ASSERT_GE(n, 3);
    EXPECT_EQ(tirmex::StepLogAt(0).step, 0);
    EXPECT_EQ(tirmex::StepLogAt(0).time, 0.0);
    for (int i = 1; i < n; ++i) {
      EXPECT_GE(tirmex::StepLogAt(i).step, 1);
      EXPECT_GE(tirmex::StepLogAt(i).time, tirmex::StepLogAt(i - 1).time);
    }
    EXPECT_NEAR(tirmex::StepLogAt(n - 1).time, 5e-3, 1e-12);
    EXPECT_EQ(std::strlen(tirmex::StepLogRowText(n - 1)), 79u);
  });
  Click([] { return tirmex::GetUndoButton(); });
  Check([] { EXPECT_EQ(tirmex::RealTimeDisplay().abortPending, 0); });
  CloseMain();
  Click([] { return tirmex::GetConfirmButton(); });
  Run({});
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(tirmex::WasStopPressed(), 0);
  EXPECT_EQ(tirmex::RealTimeDisplay().RunStatus, -1);
  EXPECT_EQ(Count(Read("tirmex.out"), "EXECUTION OF TIRMEX TERMINATED"), 1);
}

// The close box while the session's last countdown runs ends the countdown at once, as its last
// second would: no Abort question, the windows close, the session ends with status 0 and the whole
// listing. (A held display asks about the Abort, above.)
TEST_F(RunDisplaySession, TheCloseBoxDuringTheLastCountdownEndsIt) {
  Write("rc.trx", kRcStep);
  std::int64_t start = 0;
  Then([this, &start] {
    start = host_->NowMilliseconds();
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    // Well inside the countdown that follows the run.
    const w32::HWND main = tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())];
    EXPECT_TRUE(host_->CloseBox(At() + 8000, main)) << host_->Refusal();
  });
  Run({});
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(tirmex::RealTimeDisplay().abortPending, 0) << "no Abort question";
  EXPECT_EQ(tirmex::RealTimeDisplay().RunStatus, 1);
  EXPECT_EQ(tirmex::WasStopPressed(), 0);
  EXPECT_GT(tirmex::PartCountdownNumber(), 20) << "the countdown ended with its seconds";
  EXPECT_LT(host_->NowMilliseconds() - start, 12000);
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1) << listing;
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

// The change-scales dialog opened after the main window was made larger or smaller stands below it,
// as wide; made larger or smaller while the dialog is up, the dialog follows.
TEST_F(RunDisplaySession, TheScalesDialogFollowsTheMainWindowAtEverySize) {
  Write("rc.trx", kRcStep);
  Then([this] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    // A click in the countdown that follows the run holds the display (the countdown's seconds
    // give the session no idle moment for the actions).
    w32::POINT p{300, 250};
    w32::ClientToScreen(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())], &p);
    EXPECT_TRUE(host_->Click(At() + 8000, p.x, p.y)) << host_->Refusal();
  });
  int checked = 0;
  for (const MainSize& size : {MainSize{900, 650}, MainSize{640, 480}}) {
    ResizeMain(size.width, size.height);
    Click([] { return tirmex::GetScalesButton(); });
    Check([] {
      EXPECT_EQ(tirmex::RealTimeDisplay().scalesDialogUp, 1);
      ExpectBelowMain(tirmex::ScalesDialog().dialog);
    });
    ResizeMain(size.width + 60, size.height + 40);
    Check([] { ExpectBelowMain(tirmex::ScalesDialog().dialog); });
    Click([] { return tirmex::GetScalesDialogFirstButton() + 1; });  // Cancel
    Check([&checked] {
      EXPECT_EQ(tirmex::RealTimeDisplay().scalesDialogUp, 0);
      ++checked;
    });
  }
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(checked, 2) << "every size was tried";
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

}  // namespace
}  // namespace tirmex_test
