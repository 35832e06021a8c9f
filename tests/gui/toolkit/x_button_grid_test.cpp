// The toolkit on a real X server: the button-grid window in its own program on a private Xvfb,
// clicked through XTest, runs the button's action and shows the same pixels as on the headless host
// after the same click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/display/colour_base.hpp"
#include "gui/display/window_state.hpp"
#include "gui/toolkit/button_grid_window.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "support/running_program.hpp"
#include "support/x_driver.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace tirmex::xl;
using tirmex_test::ButtonGridWindow;

std::vector<int>& Activated() {
  static std::vector<int> buttons;
  return buttons;
}
void RecordActivate(int button) {
  Activated().push_back(button);
  tirmex::ReleasePanelButton(button);
}

// Handles the layer's events until the script is over and nothing waits.
void Pump(w32::HeadlessHost& host, Display display) {
  while (host.StepsLeft() > 0 || XEventsQueued(display, 0) != 0) {
    if (XEventsQueued(display, 0) == 0) continue;
    XEvent e;
    XNextEvent(display, &e);
    tirmex::ButtonDispatchEvent(&e);
  }
}

// The client area of the button-grid window on the headless host after a click on `button`.
w32::Surface HeadlessPictureAfterClick(int button) {
  w32::HeadlessHost& host = w32::UseHeadlessHost();
  ResetWindowLayer();
  w32::SetSystemCaptionHeight(20);
  RefreshCaptionMetrics();
  tirmex::ResetPushButtons();
  tirmex::ResetColourBase();
  const Display display = XOpenDisplay("");
  ButtonGridWindow window;
  EXPECT_TRUE(tirmex_test::MakeButtonGridWindow(display, RecordActivate, &window));
  Pump(host, display);
  int x, y;
  tirmex_test::ButtonPointInTop(window, button, 10, 10, &x, &y);
  w32::POINT p{x, y};
  w32::ClientToScreen(Table().handle[static_cast<std::size_t>(window.top)], &p);
  EXPECT_TRUE(host.Click(1000, p.x, p.y));
  Pump(host, display);
  const w32::Surface whole = host.WindowPicture(Table().handle[static_cast<std::size_t>(window.top)]);
  int dx, dy;
  GetFrameOffsets(dx, dy);
  w32::Surface client(tirmex_test::kGridWindowWidth, tirmex_test::kGridWindowHeight, w32::SurfaceFormat::Colour24);
  for (int yy = 0; yy < client.Height(); ++yy)
    for (int xx = 0; xx < client.Width(); ++xx) client.SetValue(xx, yy, whole.Pixel(xx + dx, yy + dy));
  w32::ResetWindowSystem();
  ResetWindowLayer();
  XFreeFont(display, window.font);
  tirmex::ResetPushButtons();
  tirmex::ResetColourBase();
  tirmex::ResetWindowState();
  return client;
}

class XToolkit : public tirmex_test::XvfbTest {};

TEST_F(XToolkit, AClickOnAPanelButtonRunsItsActionAndShowsAsOnTheHeadlessHost) {
  const w32::Surface headless = HeadlessPictureAfterClick(1);
  ASSERT_EQ(Activated(), std::vector<int>{1});
  // The grid shows: raised buttons of group 3 (the clicked one sprang back), group 5's pressed one.
  const w32::COLORREF paper = headless.Pixel(5, 5), raised = headless.Pixel(12, 12), sunken = headless.Pixel(312, 12);
  EXPECT_NE(raised, paper);
  EXPECT_NE(sunken, raised);
  EXPECT_EQ(headless.Pixel(112, 12), raised);

  std::string problem;
  auto program = tirmex_test::RunningProgram::Start({TIRMEX_X_TOOLKIT_PROGRAM, "-display", Display()},
                                                    {{"DISPLAY", std::nullopt}}, &problem);
  ASSERT_NE(program, nullptr) << problem;
  ASSERT_TRUE(program->WaitForLine("ready"));
  auto driver = tirmex_test::XDriver::Connect(Display(), &problem);
  ASSERT_NE(driver, nullptr) << problem;
  const tirmex_test::XWindowId top = driver->FindWindowByTitle(tirmex_test::kGridWindowTitle);
  ASSERT_NE(top, 0u);

  // The grid's geometry is the same in both programs: button 1 lies at x 110.
  driver->Click(top, 110 + 2 + 10, 10 + 2 + 10);
  EXPECT_TRUE(program->WaitForLine("activate 1"));
  const w32::Surface real =
      driver->CaptureUntil(top, [&](const w32::Surface& p) { return tirmex_test::SamePixels(p, headless); });
  std::size_t differing = 0;
  const bool same = tirmex_test::SamePixels(real, headless, &differing);
  if (!same) {
    std::string error;
    tirmex_test::WriteCapture(real, std::string(TIRMEX_X_CAPTURES) + "/button_grid_x11.png", &error);
    tirmex_test::WriteCapture(headless, std::string(TIRMEX_X_CAPTURES) + "/button_grid_headless.png", &error);
  }
  EXPECT_TRUE(same) << differing << " pixels differ; captures in " << TIRMEX_X_CAPTURES;

  driver->SendDeleteWindow(top);
  EXPECT_EQ(program->Wait(), 0);
}

}  // namespace
