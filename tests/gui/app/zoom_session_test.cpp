// A zoom view inside a whole interactive session on the headless host: the real engine runs the RC
// step, a band dragged on the plot during the end-of-part hold opens the view of V(OUT), and the
// close-down of the windows takes the view with it.
#include <string>

#include "gui/app/plot_pane.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/zoom_views.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

constexpr const char* kRcStep =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,5m,10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";

using ZoomSession = InteractiveSession;

bool Visible(tirmex::xl::Window w) {
  return w != 0 && w32::IsWindowVisible(tirmex::xl::Table().handle[static_cast<std::size_t>(w)]) != 0;
}

TEST_F(ZoomSession, ABandOnThePlotOpensTheViewOfCurveOneUntilTheCloseDown) {
  Write("rc.trx", kRcStep);
  Then([this] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    // A click inside the countdown that follows the run holds the display.
    w32::POINT p{300, 250};
    w32::ClientToScreen(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())], &p);
    EXPECT_TRUE(host_->Click(At() + 8000, p.x, p.y)) << host_->Refusal();
  });
  Then([this] {
    ASSERT_EQ(tirmex::DisplayHeld(), 1);
    ASSERT_EQ(tirmex::ZoomState().enabled, 1);
    const tirmex::xl::Window canvas = tirmex::GetPlotCanvas();
    const w32::POINT a = WindowPoint(canvas, 50, 40);
    const w32::POINT b = WindowPoint(canvas, 250, 160);
    const std::int64_t t = At();
    EXPECT_TRUE(host_->MoveTo(t, a.x, a.y));
    EXPECT_TRUE(host_->Press(t + 1));
    EXPECT_TRUE(host_->MoveTo(t + 20, (a.x + b.x) / 2, (a.y + b.y) / 2));
    EXPECT_TRUE(host_->MoveTo(t + 40, b.x, b.y));
    EXPECT_TRUE(host_->Release(t + 60));
  });
  Click([] { return tirmex::ZoomState().pending != 0 ? tirmex::ZoomState().buttons[0] : -1; });
  Check([] {
    const tirmex::ZoomView& v = tirmex::ZoomState().views[1];
    EXPECT_TRUE(Visible(v.window));
    char title[64] = {};
    w32::GetWindowTextA(tirmex::xl::Table().handle[static_cast<std::size_t>(v.window)], title, sizeof title);
    EXPECT_STREQ(title, "Curve 1");
    EXPECT_EQ(tirmex::IsZoomTargetOn(1), 1);
    // The region is a part of the run's 5 ms and of V(OUT)'s 0 .. 1.
    EXPECT_GT(v.xMinimum, 0.0f);
    EXPECT_LT(v.xMaximum, 5e-3f);
    EXPECT_GT(v.yMinimum, 0.0f);
    EXPECT_LT(v.yMaximum, 1.0f);
  });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(tirmex::IsZoomTargetOn(1), 0);
  EXPECT_EQ(tirmex::GetZoomSelector(), 0);
  EXPECT_EQ(Count(Read("tirmex.out"), "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

}  // namespace
}  // namespace tirmex_test
