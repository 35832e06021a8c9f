// The smoke tests of the Xlib host: a separate program (tirmex_x_smoke_program) shows its windows
// on a private Xvfb and the X test driver works them as a user and a window manager would; what the
// program reports, and what its windows show, is compared with the same windows on the headless host.
#include <gtest/gtest.h>

#include <time.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/win32/headless_host.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "platform/xhost/smoke_windows.hpp"
#include "support/running_program.hpp"
#include "support/x_driver.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace w32;
using tirmex_test::RunningProgram;
using tirmex_test::XDriver;
using tirmex_test::XWindowId;

double Seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool IsKeyLine(const std::string& line) {
  return line.find(" WM_KEY") != std::string::npos || line.find(" WM_SYSKEY") != std::string::npos ||
         line.find(" WM_CHAR") != std::string::npos || line.find(" WM_SYSCHAR") != std::string::npos;
}

// Takes and dispatches the headless host's messages until its script is done.
void PumpHeadless(HeadlessHost& host) {
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (host.StepsLeft() == 0) return;
    host.WaitForInput(-1);
  }
}

// The key messages the smoke windows get on the headless host when the child is clicked and
// `text` typed.
std::vector<std::string> HeadlessKeyLines(const std::string& text) {
  HeadlessHost& host = UseHeadlessHost();
  SetSystemCaptionHeight(20);
  std::vector<std::string> lines;
  tirmex_test::SmokeWindows windows;
  EXPECT_TRUE(tirmex_test::CreateSmokeWindows(&windows, [&](const std::string& l) { lines.push_back(l); }));
  PumpHeadless(host);
  POINT p{5, 7};
  ClientToScreen(windows.child, &p);
  host.Click(10, p.x, p.y);
  host.Type(20, text);
  PumpHeadless(host);
  tirmex_test::ForgetSmokeWindows();
  ResetWindowSystem();
  std::vector<std::string> keys;
  for (const std::string& l : lines)
    if (IsKeyLine(l)) keys.push_back(l);
  return keys;
}

std::vector<std::string> KeyLinesFrom(const std::vector<std::string>& lines, std::size_t first) {
  std::vector<std::string> keys;
  for (std::size_t i = first; i < lines.size(); ++i)
    if (IsKeyLine(lines[i])) keys.push_back(lines[i]);
  return keys;
}

// The index of `line` at or after `from`, or -1.
long IndexOf(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<long>(i);
  return -1;
}

class XSmoke : public tirmex_test::XvfbTest {
 protected:
  std::unique_ptr<RunningProgram> Run(const std::string& mode) {
    std::string problem;
    // The display comes by "-display" alone: DISPLAY is removed.
    auto program = RunningProgram::Start({TIRMEX_X_SMOKE_PROGRAM, mode, "-display", Display()},
                                         {{"DISPLAY", std::nullopt}}, &problem);
    EXPECT_NE(program, nullptr) << problem;
    return program;
  }
  std::unique_ptr<XDriver> Driver() {
    std::string problem;
    auto driver = XDriver::Connect(Display(), &problem);
    EXPECT_NE(driver, nullptr) << problem;
    return driver;
  }
  // Waits until none of the windows is left on the root.
  static bool AllGone(XDriver& driver, const std::vector<XWindowId>& windows, int timeoutMs = 5000) {
    double until = Seconds() + timeoutMs / 1000.0;
    for (;;) {
      bool any = false;
      for (XWindowId w : windows) any = any || driver.Exists(w);
      if (!any) return true;
      if (Seconds() >= until) return false;
      usleep(20000);
    }
  }
};

TEST_F(XSmoke, TheWindowsTakeClicksKeysResizesAndCloseRequestsAsOnTheHeadlessHost) {
  const std::vector<std::string> headlessKeys = HeadlessKeyLines("A\xE9");
  ASSERT_FALSE(headlessKeys.empty());

  auto program = Run("windows");
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->WaitForLine("ready"));
  auto driver = Driver();
  ASSERT_NE(driver, nullptr);
  XWindowId top = driver->FindWindowByTitle("TIRMEX smoke");
  XWindowId popup = driver->FindWindowByTitle("TIRMEX smoke popup");
  ASSERT_NE(top, 0u);
  ASSERT_NE(popup, 0u);

  // Title, transient-for and size hints read back as set; the X window is the client area.
  EXPECT_EQ(driver->TransientFor(popup), top);
  EXPECT_EQ(driver->TransientFor(top), 0u);
  tirmex_test::XSizeHintsRead hints = driver->NormalHints(top);
  EXPECT_EQ(hints.minWidth, tirmex_test::kSmokeMinTrack.x - 8);
  EXPECT_EQ(hints.minHeight, tirmex_test::kSmokeMinTrack.y - 27);
  EXPECT_EQ(hints.maxWidth, tirmex_test::kSmokeMaxTrack.x - 8);
  EXPECT_EQ(hints.maxHeight, tirmex_test::kSmokeMaxTrack.y - 27);
  EXPECT_EQ(driver->Protocols(top), std::vector<std::string>{"WM_DELETE_WINDOW"});
  tirmex_test::XGeometry g = driver->Geometry(top);
  EXPECT_EQ(g.x, tirmex_test::kSmokeTop.left + 4);
  EXPECT_EQ(g.y, tirmex_test::kSmokeTop.top + 23);
  EXPECT_EQ(g.width, 400);
  EXPECT_EQ(g.height, 300);

  // A click reaches the child in its own client coordinates.
  driver->Click(top, tirmex_test::kSmokeChild.left + 5, tirmex_test::kSmokeChild.top + 7);
  ASSERT_TRUE(program->WaitForLine("child WM_LBUTTONUP 0x0 5,7"));
  long down = IndexOf(program->Lines(), "child WM_LBUTTONDOWN 0x1 5,7");
  EXPECT_GE(down, 0);
  EXPECT_LT(down, IndexOf(program->Lines(), "child WM_LBUTTONUP 0x0 5,7"));

  // Typed text gives the key messages the headless host gives.
  std::size_t mark = program->Lines().size();
  ASSERT_TRUE(driver->Type("A\xE9"));
  double until = Seconds() + 10.0;
  while (KeyLinesFrom(program->Lines(), mark).size() < headlessKeys.size() && Seconds() < until)
    program->WaitForLines(program->Lines().size() + 1, 200);
  EXPECT_EQ(KeyLinesFrom(program->Lines(), mark), headlessKeys);

  // Resizing the X window gives WM_SIZE and a repaint of the new area.
  mark = program->Lines().size();
  driver->Resize(top, 300, 200);
  ASSERT_TRUE(program->WaitForLine("top WM_SIZE 0x0 300,200", 10000, mark));
  long size = IndexOf(program->Lines(), "top WM_SIZE 0x0 300,200", mark);
  EXPECT_TRUE(program->WaitForLine("top WM_PAINT 0x0 0x00000000", 10000, static_cast<std::size_t>(size)));
  Surface picture =
      driver->CaptureUntil(top, [](const Surface& p) { return p.Pixel(295, 195) == tirmex_test::kSmokeTopColour; });
  ASSERT_EQ(picture.Width(), 300);
  ASSERT_EQ(picture.Height(), 200);
  EXPECT_EQ(picture.Pixel(295, 195), tirmex_test::kSmokeTopColour);
  EXPECT_EQ(picture.Pixel(tirmex_test::kSmokeChild.left + 60, tirmex_test::kSmokeChild.top + 30),
            tirmex_test::kSmokeChildColour);

  // WM_DELETE_WINDOW gives WM_CLOSE; closed, the windows go from the root.
  driver->SendDeleteWindow(popup);
  ASSERT_TRUE(program->WaitForLine("popup WM_CLOSE 0x0 0x00000000"));
  EXPECT_TRUE(AllGone(*driver, {popup}));
  driver->SendDeleteWindow(top);
  ASSERT_TRUE(program->WaitForLine("top WM_CLOSE 0x0 0x00000000"));
  ASSERT_TRUE(program->WaitForLine("destroyed"));
  EXPECT_TRUE(AllGone(*driver, {top, popup}));
  for (XWindowId w : driver->TopLevelWindows()) {
    std::string title = driver->Title(w);
    EXPECT_EQ(title.find("TIRMEX"), std::string::npos) << "a window titled \"" << title << "\" is left";
  }
  program->CloseInput();
  EXPECT_EQ(program->Wait(), 0);
  EXPECT_EQ(driver->TakeErrors(), 0);
}

TEST_F(XSmoke, TheGalleryInRealWindowsIsTheHeadlessScreenPixelForPixel) {
  // The headless screen after the same script: each window's client area.
  std::vector<Surface> headless;
  {
    HeadlessHost& host = UseHeadlessHost();
    SetSystemCaptionHeight(20);
    std::vector<HWND> windows;
    ASSERT_TRUE(tirmex_test::CreateGalleryWindows(&windows));
    PumpHeadless(host);
    Surface screen = host.Screen();
    for (HWND h : windows) {
      RECT client;
      POINT o{0, 0};
      GetClientRect(h, &client);
      ClientToScreen(h, &o);
      Surface part(client.right, client.bottom, SurfaceFormat::Colour24);
      part.CopyFrom(screen, RECT{o.x, o.y, o.x + client.right, o.y + client.bottom}, 0, 0);
      headless.push_back(part);
    }
    tirmex_test::ForgetSmokeWindows();
    ResetWindowSystem();
  }

  auto program = Run("gallery");
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->WaitForLine("ready"));
  auto driver = Driver();
  ASSERT_NE(driver, nullptr);
  const std::vector<tirmex_test::GalleryWindow> gallery = tirmex_test::GalleryWindows();
  ASSERT_EQ(gallery.size(), headless.size());
  std::vector<XWindowId> shown;
  for (std::size_t i = 0; i < gallery.size(); ++i) {
    SCOPED_TRACE(gallery[i].title);
    XWindowId w = driver->FindWindowByTitle(gallery[i].title);
    ASSERT_NE(w, 0u);
    shown.push_back(w);
    Surface real = driver->CaptureSettled(w);
    // Side by side for a person to compare, named by the title's plain letters.
    std::string name;
    for (char c : gallery[i].title) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    name.erase(name.find_last_not_of('_') + 1);
    std::string stem = std::string(TIRMEX_X_CAPTURES) + "/" + name;
    std::string error;
    EXPECT_TRUE(tirmex_test::WriteCapture(real, stem + "_x11.png", &error)) << error;
    EXPECT_TRUE(tirmex_test::WriteCapture(headless[i], stem + "_headless.png", &error)) << error;
    ASSERT_EQ(real.Width(), headless[i].Width());
    ASSERT_EQ(real.Height(), headless[i].Height());
    std::size_t differing = 0;
    tirmex_test::SamePixels(real, headless[i], &differing);
    EXPECT_EQ(differing, 0u) << "pixels differ; see " << stem << "_x11.png and " << stem << "_headless.png";
  }
  for (XWindowId w : shown) driver->SendDeleteWindow(w);
  ASSERT_TRUE(program->WaitForLine("destroyed"));
  EXPECT_TRUE(AllGone(*driver, shown));
  program->CloseInput();
  EXPECT_EQ(program->Wait(), 0);
}

TEST(XSmokeOpening, ADisplayWithNoServerFailsAtOnceNamingIt) {
  std::string problem;
  double start = Seconds();
  auto program = RunningProgram::Start({TIRMEX_X_SMOKE_PROGRAM, "windows", "-display", ":4987"},
                                       {{"DISPLAY", std::nullopt}}, &problem, true);
  ASSERT_NE(program, nullptr) << problem;
  EXPECT_EQ(program->Wait(5000), 1);
  EXPECT_LT(Seconds() - start, 5.0);
  program->WaitForLines(1, 1000);
  ASSERT_FALSE(program->Lines().empty());
  EXPECT_EQ(program->Lines().back(), "cannot connect to the X server of display :4987");
}

}  // namespace
