// The window layer on a real X server: capitals typed through XTest while the program is busy all
// wait in the queue when it polls, and each key is still read with its own Shift.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "platform/xhost/xlib_host.hpp"
#include "support/x_driver.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace tirmex::xl;
using Clock = std::chrono::steady_clock;

class XTypedKeys : public tirmex_test::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    w32::ResetWindowSystem();
    ResetWindowLayer();
    ASSERT_TRUE(xhost::UseXlibHost());
    host = w32::CurrentHost();
    w32::SetSystemCaptionHeight(20);
    RefreshCaptionMetrics();
    display = XOpenDisplay(Display().c_str());
    ASSERT_NE(display, 0);
    std::string problem;
    driver = tirmex_test::XDriver::Connect(Display(), &problem);
    ASSERT_NE(driver, nullptr) << problem;
    opened = true;
  }
  void TearDown() override {
    if (opened) {
      XCloseDisplay(display);
      w32::ResetWindowSystem();
      ResetWindowLayer();
      host->CloseDisplay();
    }
    driver.reset();
    XvfbTest::TearDown();
  }

  // Handles nothing, takes every event, for `ms` milliseconds of real time.
  void Drain(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      if (XEventsQueued(display, 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      XEvent e;
      XNextEvent(display, &e);
    }
  }

  tirmex::xl::Display display = 0;
  bool opened = false;
  w32::Host* host = nullptr;
  std::unique_ptr<tirmex_test::XDriver> driver;
};

TEST_F(XTypedKeys, CapitalsTypedAheadOfAPollKeepTheirShift) {
  XSetWindowAttributes a;
  a.event_mask = KeyPressMask | KeyReleaseMask | ExposureMask;
  const Window top = XCreateWindow(display, kRootWindow, 40, 40, 200, 100, 0, 0, 0, nullptr, CWEventMask, &a);
  XStoreName(display, top, "typed keys");
  XMapWindow(display, top);
  Drain(200);
  const tirmex_test::XWindowId shown = driver->FindWindowByTitle("typed keys");
  ASSERT_NE(shown, 0u);
  driver->SetInputFocus(shown);
  Drain(300);

  // Typed while the program does not look: every key waits when it polls.
  ASSERT_TRUE(driver->Type("AbC"));
  driver->Sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::string typed, shiftWhileHandled, stateOfPresses;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (typed.size() < 3 && Clock::now() < until) {
    if (XEventsQueued(display, 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    XEvent e;
    XNextEvent(display, &e);
    if (e.type != KeyPress || e.xkey.keycode == w32::VK_SHIFT) continue;
    XEventsQueued(display, 0);  // the handler polls again before it reads the key
    char text[4] = {};
    KeySym sym = 0;
    if (XLookupString(&e.xkey, text, sizeof text, &sym, nullptr) != 1) continue;
    typed += text[0];
    shiftWhileHandled += w32::GetKeyState(w32::VK_SHIFT) < 0 ? 'S' : '-';
    stateOfPresses += (e.xkey.state & ShiftMask) != 0 ? 'S' : '-';
  }
  EXPECT_EQ(typed, "AbC");
  EXPECT_EQ(shiftWhileHandled, "S-S");
  EXPECT_EQ(stateOfPresses, "S-S");
}

}  // namespace
