// The end-of-session countdown of the real program on a private Xvfb: its report stands in front
// of the Console, which opened over the main window during the run, and the pane under it follows
// the main window when that is resized.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/driven_program.hpp"

namespace {

// No plotted output: the run ends in the main window's countdown, not in a display's.
constexpr const char* kGood = "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";
constexpr w32::COLORREF kBlack = 0;

// A point of the countdown's panel (495 wide, centred) left of the run's narrower status frame.
bool PanelShown(const w32::Surface& s) {
  if (s.Width() < 100 || s.Height() < 100) return false;
  const w32::COLORREF c = s.Pixel(s.Width() / 2 - 235, s.Height() / 2);
  return c != kBlack && (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) > 150;  // the panel's light grey
}

class SessionCountdownProgram : public tirmex_test::DrivenProgramTest {};

TEST_F(SessionCountdownProgram, TheReportStaysInFrontAndThePaneFollowsAResize) {
  Write("rc.trx", kGood);
  Start("rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X", 30000);
  ASSERT_NE(main, 0u);
  const tirmex_test::XWindowId console = driver_->FindWindowByTitle("Tirmex Console", 30000);
  ASSERT_NE(console, 0u);
  ASSERT_TRUE(PanelShown(driver_->CaptureUntil(main, PanelShown, 30000))) << "no countdown";
  const std::vector<tirmex_test::XWindowId> order = driver_->TopLevelWindows();
  const auto at = [&](tirmex_test::XWindowId w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_GT(at(main), at(console)) << "the Console covers the countdown";

  const tirmex_test::XGeometry before = driver_->Geometry(main);
  const int width = before.width + 200, height = before.height + 100;
  driver_->Resize(main, width, height);
  ASSERT_TRUE(driver_->WaitForSize(main, width, height));
  const w32::Surface after = driver_->CaptureUntil(
      main, [&](const w32::Surface& s) { return s.Width() == width && PanelShown(s) && s.Pixel(width - 10, height - 10) == kBlack; },
      10000);
  EXPECT_TRUE(PanelShown(after)) << "the panel is not centred in the resized window";
  EXPECT_EQ(after.Pixel(width - 10, height - 10), kBlack) << "the pane does not reach the resized window's corner";
  program_->CloseInput();
}

}  // namespace
