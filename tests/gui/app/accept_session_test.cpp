// The ACCEPT dialog inside whole interactive sessions on the headless host: the real engine runs the
// RC step of examples/rc_accept.trx, the dialog comes up in the end-of-part hold instead of the
// countdown, and what the user does there decides the next run: OK with a new R1, Cancel, the close
// box, a parameter set chosen for output, or Stop.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "gui/app/accept_dialog.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/parameter_set_pane.hpp"
#include "gui/app/part_countdown.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/toolkit/list_box.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

std::string Example() {
  std::ifstream in(std::string(TIRMEX_SOURCE_DIR) + "/examples/rc_accept.trx");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The plotted points follow the closed form within a few per cent (the integrator's own accuracy);
// the two time constants lie 0.2 apart and more.
constexpr double kNear = 0.05;

class AcceptSession : public InteractiveSession {
 protected:
  void SetUp() override {
    InteractiveSession::SetUp();
    Write("rc.trx", Example());
    Type("rc.trx\r");
  }
  // The next showing of the dialog, at the end of a run.
  void DialogUp() {
    WaitFor([] { return tirmex::RealTimeDisplay().acceptDialogUp != 0 || tirmex::IsGuiOpen() == 0; });
    Check([this] { ++shown_; });
    DialogStillUp();
  }
  // The dialog is up in the hold, and no countdown runs meanwhile.
  void DialogStillUp() {
    Check([] {
      const tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
      EXPECT_EQ(d.acceptDialogUp, 1);
      EXPECT_EQ(d.endOfPartHold, 1);
      EXPECT_EQ(d.countdownActive, 0);
      EXPECT_TRUE(tirmex::xl::Table().windows[static_cast<std::size_t>(tirmex::AcceptDialog().dialog)].mapped);
      EXPECT_FALSE(tirmex::xl::Table().windows[static_cast<std::size_t>(d.countdownWindow)].mapped);
    });
  }
  // A click on a row of the dialog's list, `later` milliseconds from now.
  void PickRow(int row, std::int64_t later = 0) {
    Then([this, row, later] {
      const int lb = tirmex::AcceptDialog().listBox;
      const int fh = FontHeight(tirmex::RealTimeDisplay().mainFont);
      const w32::POINT p = WindowPoint(tirmex::GetButtonWindow(lb), 30, row * fh + fh / 2);
      EXPECT_TRUE(host_->Click(At() + later, p.x, p.y)) << host_->Refusal();
    });
  }
  // The dialog's buttons: Help, Cancel, Select, ClearEntry, InitValue, OK.
  void DialogButton(int k) {
    Click([k] { return tirmex::GetAcceptDialogFirstButton() + k; });
  }
  // Runs are listed only once a parameter set was chosen for output.
  static int ListedRuns(const std::string& listing) { return Count(listing, "\n TRANSIENT ANALYSIS"); }
  // The largest distance of the latest run's plotted points of V(OUT) from the step response
  // 1 - exp(-t / rc); large when the run had another time constant.
  static double DeviationFrom(double rc) {
    const tirmex::CurveStoreRecord& s = tirmex::CurveStore();
    if (s.runCount <= 0 || s.sampleCount < 10) return 1e30;
    double worst = 0;
    for (int i = s.runStart[static_cast<std::size_t>(s.runCount - 1)]; i < s.sampleCount; ++i) {
      const float* row = tirmex::SampleRow(i);
      worst = std::max(worst, std::abs(static_cast<double>(row[1]) - (1.0 - std::exp(-static_cast<double>(row[0]) / rc))));
    }
    return worst;
  }
  int shown_ = 0;  // the dialog's showings: one at the end of each run
};

// The sizes the main window is given in turn: larger, then smaller than it opened, then between.
constexpr MainSize kMainSizes[] = {{900, 650}, {640, 480}, {760, 520}};

TEST_F(AcceptSession, OkRunsAgainWithTheTypedValue) {
  DialogUp();
  Check([] {
    // The first run's curve: RC = 1 ms.
    EXPECT_LT(DeviationFrom(1e-3), kNear);
    EXPECT_EQ(tirmex::AcceptDialog().count, 1);
    EXPECT_STREQ(tirmex::AcceptDialog().parameters[0].name.data(), "BRANCH(R1)");
  });
  PickRow(0);
  Type("2000\r");
  Check([] {
    EXPECT_EQ(tirmex::AcceptDialog().parameters[0].state, tirmex::kAcceptNewValue);
    EXPECT_EQ(tirmex::AcceptDialog().status, tirmex::kAcceptAccepted);
  });
  DialogButton(5);
  // The second run ends in the dialog again: its curve follows RC = 2 ms.
  DialogUp();
  Check([] {
    EXPECT_LT(DeviationFrom(2e-3), kNear);
    EXPECT_GT(DeviationFrom(1e-3), 0.2);
    EXPECT_DOUBLE_EQ(tirmex::AcceptDialog().parameters[0].last, 2000.0);
    EXPECT_EQ(tirmex::GetParameterSetCount(), 1);
  });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(shown_, 2);
  // Stop without a Select: no run's results, but the listing ends as every listing does.
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(ListedRuns(listing), 0) << listing;
  EXPECT_EQ(Count(listing, "THE FOLLOWING RESULTS HAVE BEEN COMPUTED"), 0) << listing;
  EXPECT_EQ(Count(listing, " Number of variables:"), 1) << listing;
  EXPECT_EQ(Count(listing, "ELAPSED TIME"), 1) << listing;
  const std::size_t end = listing.rfind("EXECUTION OF TIRMEX TERMINATED");
  ASSERT_NE(end, std::string::npos) << listing;
  EXPECT_EQ(listing.find_first_not_of(" \n", end + 30), std::string::npos) << "the listing's last line";
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
  EXPECT_EQ(tirmex::WasStopPressed(), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// The dialog follows the main window while it is up, and the next run's dialog (after OK) comes up
// below the main window as it then stands.
TEST_F(AcceptSession, TheDialogFollowsTheMainWindowAtEverySizeAndAfterOk) {
  // A screen with room below the main window: its frame's corner stays clear of the dialog.
  host_->SetScreenSize(1600, 1200);
  DialogUp();
  int checked = 0;
  for (const MainSize& size : kMainSizes) {
    ResizeMain(size.width, size.height);
    Check([] { ExpectBelowMain(tirmex::AcceptDialog().dialog); });
    DialogButton(5);
    DialogUp();
    Check([&checked] {
      ExpectBelowMain(tirmex::AcceptDialog().dialog);
      ++checked;
    });
  }
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(checked, 3) << "every size was tried";
  EXPECT_EQ(shown_, 4);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

TEST_F(AcceptSession, CancelAndTheCloseBoxRunAgainWithTheLastValues) {
  DialogUp();
  PickRow(0);
  Type("5000\r");
  DialogButton(1);
  DialogUp();
  Check([] {
    EXPECT_LT(DeviationFrom(1e-3), kNear) << "Cancel dropped the typed value";
    EXPECT_EQ(tirmex::GetParameterSetCount(), 0);
  });
  PickRow(0);
  Type("3000\r");
  Then([this] {
    EXPECT_TRUE(host_->CloseBox(At(), tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::AcceptDialog().dialog)]))
        << host_->Refusal();
  });
  DialogUp();
  Check([] { EXPECT_LT(DeviationFrom(1e-3), kNear) << "the close box is Cancel"; });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(shown_, 3);
  EXPECT_EQ(tirmex::GetParameterSetCount(), 0);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

TEST_F(AcceptSession, TheDialogWaitsPastTheCountdownsThirtySeconds) {
  DialogUp();
  // A minute of the user's thinking: no countdown ends the hold meanwhile.
  PickRow(0, 60000);
  Check([] {
    EXPECT_EQ(tirmex::IsGuiOpen(), 1);
    EXPECT_EQ(tirmex::AcceptDialog().status, tirmex::kAcceptTypeValue);
  });
  DialogStillUp();
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(tirmex::WasStopPressed(), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

TEST_F(AcceptSession, AParameterSetChosenForOutputRunsOnceMoreAndTheDialogStaysAway) {
  DialogUp();
  PickRow(0);
  Type("2000\r");
  DialogButton(5);
  DialogUp();
  // Select, then Cancel: the pane goes, the dialog stays.
  DialogButton(2);
  Check([] { EXPECT_EQ(tirmex::RealTimeDisplay().parameterSetPaneUp, 1); });
  Click([] { return tirmex::ParameterSetPane().buttons[1]; });
  Check([] {
    EXPECT_EQ(tirmex::RealTimeDisplay().parameterSetPaneUp, 0);
    EXPECT_EQ(tirmex::RealTimeDisplay().acceptDialogUp, 1);
  });
  // Select, pick set 0 (the initial values), OK.
  DialogButton(2);
  Then([this] {
    const tirmex::ParameterSetPaneState& p = tirmex::ParameterSetPane();
    const w32::POINT at = WindowPoint(p.listWindow, 40, 3 + p.fh / 2);
    EXPECT_TRUE(host_->Click(At(), at.x, at.y)) << host_->Refusal();
  });
  Check([] { EXPECT_EQ(tirmex::ParameterSetPane().selected, 0); });
  Click([] { return tirmex::ParameterSetPane().buttons[2]; });
  // The run of the chosen set ends in a hold without the dialog (and, the user having acted, without
  // a countdown).
  WaitFor([] { return tirmex::RealTimeDisplay().endOfPartHold != 0; });
  Check([] {
    EXPECT_EQ(tirmex::IsParameterSetChosen(), 1);
    EXPECT_EQ(tirmex::RealTimeDisplay().acceptDialogUp, 0);
    EXPECT_LT(DeviationFrom(1e-3), kNear) << "set 0 holds R1 = 1k";
  });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(shown_, 2);
  // Only the run of the chosen set is listed, under its parameter set.
  EXPECT_EQ(ListedRuns(listing), 1) << listing;
  EXPECT_EQ(Count(listing, "THE FOLLOWING RESULTS HAVE BEEN COMPUTED"), 1) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1) << listing;
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

TEST_F(AcceptSession, SelectsOkWithoutAPickOnlyClosesThePane) {
  DialogUp();
  DialogButton(2);
  Click([] { return tirmex::ParameterSetPane().buttons[2]; });
  Check([] {
    EXPECT_EQ(tirmex::RealTimeDisplay().parameterSetPaneUp, 0);
    EXPECT_EQ(tirmex::RealTimeDisplay().acceptDialogUp, 1);
    EXPECT_EQ(tirmex::IsParameterSetChosen(), 0);
  });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(tirmex::IsParameterSetChosen(), 0);
}

}  // namespace
}  // namespace tirmex_test
