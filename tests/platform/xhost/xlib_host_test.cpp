// The Xlib host in this process, on a private Xvfb, looked at and driven by a second client (the X
// test driver): windows, properties, pixels, focus, keys, the window manager's requests, and the
// failures of the connection.
#include "platform/xhost/xlib_host.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "support/resetting_display.hpp"
#include "support/x_driver.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace w32;
using tirmex_test::XDriver;
using tirmex_test::XvfbTest;
using tirmex_test::XWindowId;

constexpr DWORD kTopStyle = 0x02CF0000;
constexpr COLORREF kBrushColour = RGB(255, 255, 224);

double Seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Logged> gLog;

LRESULT LoggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  gLog.push_back(Logged{h, m, w, l});
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

int Count(HWND hwnd, UINT message) {
  int n = 0;
  for (const Logged& l : gLog)
    if (l.hwnd == hwnd && l.message == message) ++n;
  return n;
}

class XlibHostTest : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ResetWindowSystem();
    ASSERT_TRUE(xhost::UseXlibHost());
    host = CurrentHost();
    std::string failure;
    ASSERT_TRUE(host->OpenDisplay(Display(), &failure)) << failure;
    std::string problem;
    driver = XDriver::Connect(Display(), &problem);
    ASSERT_NE(driver, nullptr) << problem;
    SetSystemCaptionHeight(20);
    brush = CreateSolidBrush(kBrushColour);
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &LoggingProc;
    wc.hbrBackground = brush;
    wc.lpszClassName = "xtop";
    ASSERT_NE(RegisterClassA(&wc), 0);
    gLog.clear();
  }
  void TearDown() override {
    if (host != nullptr) {
      ResetWindowSystem();
      host->CloseDisplay();
      DeleteObject(brush);
    }
    driver.reset();
    SetDisplayErrorHandlers(nullptr, nullptr);
    XvfbTest::TearDown();
  }

  HWND Top(const char* title, int x, int y, int clientWidth, int clientHeight, bool show = true) {
    // The frame with the small caption: 4 on the sides and below, 23 above.
    HWND h = CreateWindowExA(0, "xtop", title, kTopStyle, x, y, clientWidth + 8, clientHeight + 27, 0, 0, 0, 0);
    if (h != 0 && show) ShowWindow(h, SW_SHOW);
    return h;
  }

  // Takes and dispatches the stand-in's messages until `done` says so or `timeoutMs` passes.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    double until = Seconds() + timeoutMs / 1000.0;
    for (;;) {
      MSG m;
      while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      if (done()) return true;
      if (Seconds() >= until) return false;
      host->WaitForInput(host->NowMilliseconds() + 20);
    }
  }
  // Everything due has gone to the server and every event come back has been handled.
  void Settle() { PumpUntil([] { return false; }, 150); }

  Host* host = nullptr;
  std::unique_ptr<XDriver> driver;
  HBRUSH brush = 0;
};

// ---- Opening the display ----

TEST(XlibHostOpening, ADisplayThatCannotBeReachedFailsAtOnceNamingIt) {
  ResetWindowSystem();
  ASSERT_TRUE(xhost::UseXlibHost());
  Host* host = CurrentHost();
  const char* saved = std::getenv("DISPLAY");
  std::string savedDisplay = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  struct Case {
    const char* name;
    const char* failure;
  } cases[] = {
      {":4987", "cannot connect to the X server of display :4987"},
      {"nocolon", "cannot connect to the X server of display nocolon"},
      {":x", "cannot connect to the X server of display :x"},
      {"", "no display is named (neither -display nor DISPLAY)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string failure;
    double start = Seconds();
    EXPECT_FALSE(host->OpenDisplay(c.name, &failure));
    EXPECT_LT(Seconds() - start, 2.0) << "opening waited";
    EXPECT_EQ(failure, c.failure);
  }
  // Without a display nothing can come: a wait with a deadline ends on time.
  double start = Seconds();
  host->WaitForInput(host->NowMilliseconds() + 50);
  EXPECT_GE(Seconds() - start, 0.045);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  if (saved != nullptr) setenv("DISPLAY", savedDisplay.c_str(), 1);
  ResetWindowSystem();
}

// An X server resetting after its last client left closes the connections that reach it meanwhile
// before it answers their setup: one more try, at once, is taken after the reset; a server that
// closes that one too is not asked a third time.
class ResettingServer : public XvfbTest {};

TEST_F(ResettingServer, AConnectionClosedDuringItsSetupIsMadeOnceMore) {
  struct Case {
    int closing;
    bool opens;
  } cases[] = {{1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closing);
    ResetWindowSystem();
    ASSERT_TRUE(xhost::UseXlibHost());
    Host* host = CurrentHost();
    std::string problem;
    auto front = tirmex_test::ResettingDisplay::Start(Display(), c.closing, &problem);
    ASSERT_NE(front, nullptr) << problem;
    std::string failure;
    EXPECT_EQ(host->OpenDisplay(front->Display(), &failure), c.opens) << failure;
    EXPECT_EQ(front->SetupsClosed(), c.closing);
    if (c.opens) {
      EXPECT_EQ(front->Relayed(), 1);
      EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);  // the real server's screen
    } else {
      EXPECT_EQ(front->Relayed(), 0);
      EXPECT_EQ(failure, "cannot connect to the X server of display " + front->Display());
    }
    host->CloseDisplay();
    ResetWindowSystem();
  }
}

class EightBitScreen : public XvfbTest {
 protected:
  std::string Screen() const override { return "640x480x8"; }
};

TEST_F(EightBitScreen, AScreenWithoutTrueColourOf24Or32BitsIsRefused) {
  ResetWindowSystem();
  ASSERT_TRUE(xhost::UseXlibHost());
  std::string failure;
  EXPECT_FALSE(CurrentHost()->OpenDisplay(Display(), &failure));
  EXPECT_EQ(failure, "display " + Display() + " has no TrueColor visual of depth 24 or 32");
  ResetWindowSystem();
}

TEST_F(XlibHostTest, TheScreenIsTheDisplays) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // The clock is the monotonic one, in step with the wall.
  std::int64_t before = host->NowMilliseconds();
  Sleep(30);
  EXPECT_GE(host->NowMilliseconds() - before, 30);
}

TEST_F(XlibHostTest, WithNoNameTheDisplayIsDisplays) {
  host->CloseDisplay();
  const char* saved = std::getenv("DISPLAY");
  std::string savedDisplay = saved != nullptr ? saved : "";
  setenv("DISPLAY", Display().c_str(), 1);
  std::string failure;
  EXPECT_TRUE(host->OpenDisplay("", &failure)) << failure;
  if (saved != nullptr)
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
  Top("by DISPLAY", 10, 10, 50, 50);
  Settle();
  EXPECT_NE(driver->FindWindowByTitle("by DISPLAY", 5000), 0u);
}

// One thread: a blocking wait sleeps on the connection until the next timer is due, on the
// monotonic clock, and spends no processor time meanwhile.
TEST_F(XlibHostTest, GetMessageSleepsOnTheConnectionUntilTheNextTimer) {
  HWND h = Top("timer", 10, 10, 50, 50);
  Settle();
  ASSERT_NE(SetTimer(h, 7, 300), 0u);
  double start = Seconds();
  std::clock_t cpu = std::clock();
  MSG m;
  do {
    ASSERT_EQ(GetMessageA(&m, 0, 0, 0), TRUE);
    DispatchMessageA(&m);
  } while (m.message != WM_TIMER);
  double waited = Seconds() - start;
  double busy = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_GE(waited, 0.29);
  EXPECT_LT(waited, 2.0);
  EXPECT_LT(busy, 0.15) << "the wait spun";
}

// ---- Windows and their properties ----

TEST_F(XlibHostTest, AShownTopLevelIsAnXWindowOfItsClientAreaWithTitleHintsAndProtocols) {
  HWND h = Top("Caf\xE9", 50, 60, 200, 100);
  Settle();
  XWindowId w = driver->FindWindowByTitle("Caf\xE9", 5000);
  ASSERT_NE(w, 0u);
  tirmex_test::XGeometry g = driver->Geometry(w);
  EXPECT_EQ(g.x, 54);
  EXPECT_EQ(g.y, 83);
  EXPECT_EQ(g.width, 200);
  EXPECT_EQ(g.height, 100);
  EXPECT_EQ(driver->NetTitle(w), "Caf\xC3\xA9");
  EXPECT_EQ(driver->Protocols(w), std::vector<std::string>{"WM_DELETE_WINDOW"});
  EXPECT_EQ(driver->TransientFor(w), 0u);
  // No answer to WM_GETMINMAXINFO: the stand-in's defaults, less the frame (112 wide at least, as
  // large as the screen at most).
  tirmex_test::XSizeHintsRead hints = driver->NormalHints(w);
  EXPECT_NE(hints.flags & (1L << 4), 0);  // PMinSize
  EXPECT_NE(hints.flags & (1L << 5), 0);  // PMaxSize
  EXPECT_EQ(hints.minWidth, 104);
  EXPECT_EQ(hints.minHeight, 1);
  EXPECT_EQ(hints.maxWidth, 1024);
  EXPECT_EQ(hints.maxHeight, 768);
  EXPECT_EQ(hints.winGravity, 10);  // StaticGravity: the client area stays where it is asked to be

  SetWindowTextA(h, "renamed");
  Settle();
  EXPECT_EQ(driver->Title(w), "renamed");
  EXPECT_EQ(driver->NetTitle(w), "renamed");
  EXPECT_EQ(driver->TakeErrors(), 0);
}

TEST_F(XlibHostTest, SizesBeyondXsLimitsAreClampedAndAnEmptyClientAreaIsOnePixel) {
  struct Case {
    const char* title;
    int width, height;
    int xWidth, xHeight;
  } cases[] = {
      {"empty", 0, 0, 1, 1},
      {"one", 1, 1, 1, 1},
      {"widest", 32767, 2, 32767, 2},
      {"too wide", 40000, 3, 32767, 3},
  };
  for (const Case& c : cases) Top(c.title, 0, 0, c.width, c.height);
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    XWindowId w = driver->FindWindowByTitle(c.title, 5000);
    ASSERT_NE(w, 0u);
    tirmex_test::XGeometry g = driver->Geometry(w);
    EXPECT_EQ(g.width, c.xWidth);
    EXPECT_EQ(g.height, c.xHeight);
  }
  EXPECT_EQ(driver->TakeErrors(), 0);
}

TEST_F(XlibHostTest, AnExposeIsAnsweredFromTheKeptPixelsWithoutAPaint) {
  HWND h = Top("exposed", 100, 100, 120, 80);
  ASSERT_TRUE(PumpUntil([&] { return Count(h, WM_PAINT) > 0; }));
  Settle();
  XWindowId w = driver->FindWindowByTitle("exposed", 5000);
  ASSERT_NE(w, 0u);
  Surface before = driver->CaptureUntil(w, [](const Surface& p) { return p.Pixel(60, 40) == kBrushColour; });
  ASSERT_EQ(before.Width(), 120);
  EXPECT_EQ(before.Pixel(60, 40), kBrushColour);
  gLog.clear();
  XWindowId cover = driver->OpenWindow(90, 110, 100, 50);
  driver->DestroyWindow(cover);
  Settle();
  EXPECT_EQ(Count(h, WM_PAINT), 0);
  Surface after = driver->CaptureSettled(w);
  EXPECT_TRUE(tirmex_test::SamePixels(after, before));
}

// What the program draws goes out at the host's pace, at the next look at the connection; GdiFlush
// sends it with nothing else done (the last lines of windows about to close).
TEST_F(XlibHostTest, GdiFlushSendsWhatWasDrawnAtOnce) {
  HWND h = Top("flushed", 100, 100, 120, 80);
  ASSERT_TRUE(PumpUntil([&] { return Count(h, WM_PAINT) > 0; }));
  Settle();
  XWindowId w = driver->FindWindowByTitle("flushed", 5000);
  ASSERT_NE(w, 0u);
  ASSERT_EQ(driver->CaptureUntil(w, [](const Surface& p) { return p.Pixel(60, 40) == kBrushColour; }).Pixel(60, 40),
            kBrushColour);
  constexpr COLORREF kRed = RGB(255, 0, 0);
  HDC dc = GetDC(h);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{10, 10, 50, 50};
  FillRect(dc, &r, red);
  ReleaseDC(h, dc);
  DeleteObject(red);
  GdiFlush();
  Surface after = driver->CaptureUntil(w, [&](const Surface& p) { return p.Pixel(30, 30) == kRed; }, 3000);
  EXPECT_EQ(after.Pixel(30, 30), kRed);
  EXPECT_EQ(after.Pixel(60, 40), kBrushColour);
}

TEST_F(XlibHostTest, HidingWithdrawsAndMinimisingWithNoWindowManagerUnmapsUntilRestored) {
  HWND h = Top("shown", 10, 10, 100, 50);
  Settle();
  XWindowId w = driver->FindWindowByTitle("shown", 5000);
  ASSERT_NE(w, 0u);
  struct Step {
    int command;
    bool viewable;
  } steps[] = {{SW_HIDE, false}, {SW_SHOW, true}, {SW_MINIMIZE, false}, {SW_RESTORE, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    gLog.clear();
    ShowWindow(h, s.command);
    Settle();
    EXPECT_TRUE(driver->WaitForViewable(w, s.viewable, 3000));
    // Shown again, the window paints anew and the picture is its own.
    if (s.viewable) {
      EXPECT_GT(Count(h, WM_PAINT), 0);
      EXPECT_EQ(driver->CaptureUntil(w, [](const Surface& p) { return p.Pixel(50, 25) == kBrushColour; }).Pixel(50, 25),
                kBrushColour);
    }
  }
}

TEST_F(XlibHostTest, AnOwnedWindowIsTransientForItsOwnersXWindow) {
  HWND owner = Top("owner", 10, 10, 100, 50);
  HWND popup = CreateWindowExA(0, "xtop", "owned", 0x82CC0000, 300, 10, 108, 77, owner, 0, 0, 0);
  ShowWindow(popup, SW_SHOWNA);
  Settle();
  XWindowId o = driver->FindWindowByTitle("owner", 5000);
  XWindowId p = driver->FindWindowByTitle("owned", 5000);
  ASSERT_NE(o, 0u);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(driver->TransientFor(p), o);
  EXPECT_EQ(driver->TransientFor(o), 0u);
}

// X shows none of the stand-in's frames. A window shown over another (the Output window a click
// opens) has its caption in the stand-in where X shows the window below: the pointer moving on over
// that strip keeps the new window on top; a press there brings the window below forward, as X
// shows it there.
TEST_F(XlibHostTest, APointerMoveOverAFramesStripKeepsTheStackingAndAPressRaises) {
  HWND lower = Top("lower", 10, 10, 400, 300);
  Settle();
  HWND upper = Top("upper", 60, 100, 200, 100);
  Settle();
  XWindowId xlower = driver->FindWindowByTitle("lower", 5000);
  XWindowId xupper = driver->FindWindowByTitle("upper", 5000);
  ASSERT_NE(xlower, 0u);
  ASSERT_NE(xupper, 0u);
  const auto upperOnTop = [&] {
    const std::vector<XWindowId> order = driver->TopLevelWindows();
    const auto at = [&](XWindowId w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    return at(xupper) > at(xlower);
  };
  ASSERT_TRUE(upperOnTop());
  // A point of the upper window's caption, in the lower window's client area.
  RECT outer;
  ASSERT_TRUE(GetWindowRect(upper, &outer));
  POINT p{outer.left + 60, outer.top + 5};
  ASSERT_TRUE(ScreenToClient(lower, &p));
  for (int step = 0; step < 4; ++step) {
    driver->MovePointerInto(xlower, p.x + 10 * step, p.y);
    Settle();
  }
  EXPECT_TRUE(upperOnTop()) << "a move leaves the stacking alone";
  EXPECT_EQ(TopLevelWindowOf(WindowFromScreenPoint(outer.left + 60, outer.top + 5)), upper);
  driver->Click(xlower, p.x, p.y);
  Settle();
  EXPECT_FALSE(upperOnTop()) << "a press brings the window under the pointer forward";
  EXPECT_EQ(TopLevelWindowOf(WindowFromScreenPoint(outer.left + 60, outer.top + 5)), lower);
}

// ---- The window manager's side ----

TEST_F(XlibHostTest, MovesAndResizesOnTheXSideMoveAndSizeTheStandInsWindow) {
  HWND h = Top("placed", 100, 100, 200, 120);
  Settle();
  XWindowId w = driver->FindWindowByTitle("placed", 5000);
  ASSERT_NE(w, 0u);
  gLog.clear();
  driver->Move(w, 300, 250);
  driver->Resize(w, 260, 150);
  ASSERT_TRUE(PumpUntil([&] { return Count(h, WM_SIZE) > 0 && Count(h, WM_PAINT) > 0; }));
  RECT client;
  GetClientRect(h, &client);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  EXPECT_EQ(origin.x, 300);
  EXPECT_EQ(origin.y, 250);
  EXPECT_EQ(client.right, 260);
  EXPECT_EQ(client.bottom, 150);
  const Logged* size = nullptr;
  for (const Logged& l : gLog)
    if (l.hwnd == h && l.message == WM_SIZE) size = &l;
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->lParam, MAKELPARAM(260, 150));
  // The grown part is painted in the class colour.
  EXPECT_EQ(
      driver->CaptureUntil(w, [](const Surface& p) { return p.Pixel(250, 140) == kBrushColour; }).Pixel(250, 140),
      kBrushColour);
  EXPECT_EQ(driver->TakeErrors(), 0);
}

TEST_F(XlibHostTest, TheWindowManagersIconifyAndRestoreBecomeTheStandInsMinimiseAndRestore) {
  HWND h = Top("iconified", 100, 100, 200, 120);
  Settle();
  XWindowId w = driver->FindWindowByTitle("iconified", 5000);
  ASSERT_NE(w, 0u);
  gLog.clear();
  driver->SetWmState(w, 3);  // IconicState
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(h) != 0; }));
  driver->SetWmState(w, 1);  // NormalState
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(h) == 0 && Count(h, WM_PAINT) > 0; }));
  std::vector<WPARAM> commands;
  for (const Logged& l : gLog)
    if (l.hwnd == h && l.message == WM_SYSCOMMAND) commands.push_back(l.wParam & 0xFFF0);
  EXPECT_EQ(commands, (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE}));
}

TEST_F(XlibHostTest, WmDeleteWindowGivesTheCloseCommandThenWmClose) {
  HWND h = Top("closing", 100, 100, 200, 120);
  Settle();
  XWindowId w = driver->FindWindowByTitle("closing", 5000);
  ASSERT_NE(w, 0u);
  gLog.clear();
  driver->SendDeleteWindow(w);
  // The default processing of WM_CLOSE destroys the window, and its X window goes with it.
  ASSERT_TRUE(PumpUntil([&] { return IsWindow(h) == 0; }));
  std::vector<UINT> seen;
  for (const Logged& l : gLog)
    if (l.message == WM_SYSCOMMAND || l.message == WM_CLOSE || l.message == WM_DESTROY) seen.push_back(l.message);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
  driver->Sync();
  EXPECT_FALSE(driver->Exists(w));
}

// ---- Focus and keys ----

TEST_F(XlibHostTest, TheActiveWindowAndTheXInputFocusFollowEachOther) {
  HWND a = Top("first", 10, 10, 100, 50);
  HWND b = Top("second", 300, 10, 100, 50);
  Settle();
  XWindowId xa = driver->FindWindowByTitle("first", 5000);
  XWindowId xb = driver->FindWindowByTitle("second", 5000);
  ASSERT_NE(xa, 0u);
  ASSERT_NE(xb, 0u);
  // Shown last, b is active: it has the keyboard without a window manager.
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(driver->FocusWindow(), xb);
  driver->SetInputFocus(xa);
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == a; }));
  EXPECT_EQ(GetFocus(), a);
  driver->SetInputFocus(1);  // the pointer's root: none of ours
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == 0; }));
  EXPECT_EQ(GetFocus(), 0u);
  SetFocus(b);
  Settle();
  EXPECT_EQ(driver->FocusWindow(), xb);
}

// The program activates one window and then another before the server's answer to the first
// (a window shown by a run, then the user's click on another): the echo of the first focus request
// comes back after the second was sent. It is stale and must not activate the window again, else
// the keys typed next go to the window the program left.
TEST_F(XlibHostTest, TheEchoOfAnOvertakenFocusRequestActivatesNothing) {
  HWND a = Top("first", 10, 10, 100, 50);
  HWND b = Top("second", 300, 10, 100, 50);
  Settle();
  XWindowId xb = driver->FindWindowByTitle("second", 5000);
  ASSERT_NE(xb, 0u);
  ASSERT_EQ(GetActiveWindow(), b);
  // Held by the grab, the server carries out both focus requests only after the second was sent.
  driver->GrabServer();
  for (HWND h : {a, b}) {
    SetFocus(h);
    // A peek past the look interval sends the focus and reads nothing yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host->DeliverPendingInput();
  }
  gLog.clear();
  driver->UngrabServer();
  Settle();
  EXPECT_EQ(Count(a, WM_ACTIVATE), 0);
  EXPECT_EQ(Count(b, WM_ACTIVATE), 0);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(driver->FocusWindow(), xb);
}

TEST_F(XlibHostTest, KeysBecomeVirtualKeysWithSystemKeysUnderAltAndTheLocksInGetKeyState) {
  HWND h = Top("keys", 10, 10, 100, 50);
  Settle();
  ASSERT_NE(driver->FindWindowByTitle("keys", 5000), 0u);
  ASSERT_EQ(GetFocus(), h);
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::pair<UINT, WPARAM>> messages;
  } cases[] = {
      {"letter", [&] { driver->Key(XK_a); }, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
      {"capital", [&] { driver->Type("B"); },
       {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'B'}, {WM_KEYUP, 'B'}, {WM_KEYUP, VK_SHIFT}}},
      {"Alt held", [&] { driver->Key(XK_x, {XK_Alt_L}); },
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, 'x'}, {WM_SYSKEYUP, 'X'}, {WM_SYSKEYUP, VK_MENU}}},
      {"Num Lock on", [&] { driver->Key(XK_Num_Lock); }, {{WM_KEYDOWN, VK_NUMLOCK}, {WM_KEYUP, VK_NUMLOCK}}},
      {"keypad digit under Num Lock", [&] { driver->Key(XK_KP_End); },
       {{WM_KEYDOWN, VK_NUMPAD0 + 1}, {WM_CHAR, '1'}, {WM_KEYUP, VK_NUMPAD0 + 1}}},
      {"Num Lock off", [&] { driver->Key(XK_Num_Lock); }, {{WM_KEYDOWN, VK_NUMLOCK}, {WM_KEYUP, VK_NUMLOCK}}},
      {"keypad key without Num Lock", [&] { driver->Key(XK_KP_End); }, {{WM_KEYDOWN, VK_END}, {WM_KEYUP, VK_END}}},
      {"Caps Lock on", [&] { driver->Key(XK_Caps_Lock); }, {{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}}},
      {"letter under Caps Lock", [&] { driver->Key(XK_q); }, {{WM_KEYDOWN, 'Q'}, {WM_CHAR, 'Q'}, {WM_KEYUP, 'Q'}}},
      {"Caps Lock off", [&] { driver->Key(XK_Caps_Lock); }, {{WM_KEYDOWN, VK_CAPITAL}, {WM_KEYUP, VK_CAPITAL}}},
      {"character with no key", [&] { driver->Type("\xE9"); },
       {{WM_KEYDOWN, VK_PACKET}, {WM_CHAR, 0xE9}, {WM_KEYUP, VK_PACKET}}},
  };
  auto isKey = [](UINT m) { return m >= WM_KEYDOWN && m <= WM_SYSCHAR; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gLog.clear();
    c.act();
    std::vector<std::pair<UINT, WPARAM>> seen;
    PumpUntil([&] {
      seen.clear();
      for (const Logged& l : gLog)
        if (l.hwnd == h && isKey(l.message)) seen.emplace_back(l.message, l.wParam);
      return seen.size() >= c.messages.size();
    });
    Settle();
    seen.clear();
    for (const Logged& l : gLog)
      if (l.hwnd == h && isKey(l.message)) seen.emplace_back(l.message, l.wParam);
    EXPECT_EQ(seen, c.messages);
    if (std::string(c.what) == "keypad digit under Num Lock") {
      EXPECT_NE(GetKeyState(VK_NUMLOCK) & 1, 0);
    }
    if (std::string(c.what) == "letter under Caps Lock") {
      EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, 0);
    }
  }
  EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
}

// ---- Failures of the connection ----

std::vector<DisplayError> gErrors;
void RecordError(const DisplayError& e) { gErrors.push_back(e); }

TEST_F(XlibHostTest, AProtocolErrorGoesToTheLayersHandlerAndTheProgramGoesOn) {
  gErrors.clear();
  SetDisplayErrorHandlers(&RecordError, nullptr);
  HWND h = Top("doomed", 10, 10, 100, 50);
  Settle();
  XWindowId w = driver->FindWindowByTitle("doomed", 5000);
  ASSERT_NE(w, 0u);
  // Destroyed by another client; the host puts its next pixels there before it hears of it.
  driver->DestroyWindow(w);
  NotifyPixelsChanged(h, RECT{0, 0, 50, 50});
  // A wait sends everything before it reads (a peek might read the window's end first, within its
  // pace, and put nothing).
  host->WaitForInput(host->NowMilliseconds());
  Settle();
  ASSERT_EQ(gErrors.size(), 1u);
  EXPECT_EQ(gErrors[0].errorCode, 9);     // BadDrawable
  EXPECT_EQ(gErrors[0].requestCode, 72);  // PutImage
  EXPECT_EQ(gErrors[0].resource, w);
  EXPECT_EQ(gErrors[0].display, Display());
  EXPECT_FALSE(gErrors[0].text.empty());
  // Shown again, the window gets a new X window.
  ShowWindow(h, SW_HIDE);
  ShowWindow(h, SW_SHOW);
  Settle();
  EXPECT_NE(driver->FindWindowByTitle("doomed", 5000), 0u);
  EXPECT_EQ(gErrors.size(), 1u);
}

void LayerLost(const char* display) {
  std::fprintf(stderr, "layer: connection to %s lost\n", display);
  std::exit(1);
}

// The death tests run in a fresh process with its own Xvfb ("threadsafe"), so that this test's
// server outlives the one the child kills.
TEST_F(XlibHostTest, ALostConnectionCallsTheLayersHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetDisplayErrorHandlers(nullptr, &LayerLost);
        kill(Server().Pid(), SIGKILL);
        host->WaitForInput(-1);
      },
      testing::ExitedWithCode(1), "layer: connection to :[0-9]+ lost");
}

TEST_F(XlibHostTest, ALostConnectionWithNoHandlerSaysSoAndExits1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kill(Server().Pid(), SIGKILL);
        host->WaitForInput(-1);
      },
      testing::ExitedWithCode(1), "window side: the connection to the X server of display :[0-9]+ is lost");
}

}  // namespace
