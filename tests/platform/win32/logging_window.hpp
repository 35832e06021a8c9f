/*
 * Feeds window messages through one static procedure into the running test object, so that a test
 * can script input, pump it and compare what arrived. SetUp publishes the object in a static
 * pointer before a window can exist, and Proc reaches the log, the paint notes and the hook
 * through that pointer. Pump switches between emptying the queue and letting the host run its next
 * step, and Names turns the log into text for comparing.
 */
#pragma once
// A fixture for window tests on the headless host: two window classes whose procedure logs every
// message it gets, paints with BeginPaint/EndPaint (noting the colour it then finds) and passes the
// rest to DefWindowProcA, unless a test's hook answers first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/clock.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"

namespace tirmex_test {

using namespace w32;

// Added at the start of each Proc call, so sent and dispatched messages stand together in call
// order, and a message sent while another is handled comes after it.
struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD tick;  // GetTickCount when it arrived
};

struct PaintSeen {
  HWND hwnd;
  RECT area;
  COLORREF centre;  // the pixel at the middle of the paint rectangle right after BeginPaint
};

constexpr DWORD kTopStyle = 0x02CF0000;
constexpr DWORD kPopupStyle = 0x82CC0000;
constexpr DWORD kChildStyle = 0x46000000;
constexpr COLORREF kTopBrush = RGB(255, 255, 224);
constexpr COLORREF kChildBrush = RGB(176, 208, 255);

class WindowTest : public testing::Test {
 public:
  // A window procedure is a plain function pointer, so Proc finds the test here. It does not check
  // for null: windows may get messages just between SetUp and TearDown, with one fixture alive at
  // a time.
  static inline WindowTest* current = nullptr;
  std::vector<Logged> log;
  std::vector<PaintSeen> paints;
  // A value ends the message with that result; an empty optional lets it go on. A value for
  // WM_PAINT also skips BeginPaint, so paints gets no entry.
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> hook;
  bool passClose = true;

 public:
  void SetUp() override {
    current = this;
    ClearLog();
    hook = nullptr;
    passClose = true;
    host = &UseHeadlessHost();
    // Expected positions depend on this height: a kTopStyle window at (100, 50) then has its
    // client area start at (104, 73).
    SetSystemCaptionHeight(20);
    topBrush = CreateSolidBrush(kTopBrush);
    childBrush = CreateSolidBrush(kChildBrush);
    RegisterClassOf("top", topBrush);
    RegisterClassOf("child", childBrush);
  }
  void TearDown() override {
    // Comes first, while the brushes the classes use and the pointer Proc needs still exist.
    ResetWindowSystem();
    DeleteObject(topBrush);
    DeleteObject(childBrush);
    current = nullptr;
  }

  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    WindowTest* t = current;
    t->log.push_back(Logged{h, m, w, l, GetTickCount()});
    if (t->hook)
      if (std::optional<LRESULT> answer = t->hook(h, m, w, l)) return *answer;
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      COLORREF centre = 0;
      if (std::shared_ptr<Surface> store = TopLevelPixels(h)) {
        // rcPaint is in client coordinates, so the origin in the store is added: with o.x 14 and
        // an area from 0 to 100, x is 14 + 50 = 64.
        POINT o = WindowOriginInStore(h, false);
        centre = store->Pixel(o.x + (ps.rcPaint.left + ps.rcPaint.right) / 2,
                              o.y + (ps.rcPaint.top + ps.rcPaint.bottom) / 2);
      }
      t->paints.push_back(PaintSeen{h, ps.rcPaint, centre});
      EndPaint(h, &ps);
      return 0;
    }
    if (m == WM_CLOSE && !t->passClose) return 0;
    return DefWindowProcA(h, m, w, l);
  }

  void RegisterClassOf(const char* name, HBRUSH brush) {
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &WindowTest::Proc;
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassA(&wc), 0);
  }

  HWND Top(int x, int y, int w, int h, DWORD style = kTopStyle, HWND owner = 0) {
    return CreateWindowExA(0, "top", "", style, x, y, w, h, owner, 0, 0, 0);
  }
  HWND Child(HWND parent, int x, int y, int w, int h) {
    return CreateWindowExA(0, "child", "", kChildStyle, x, y, w, h, parent, 0, 0, 0);
  }

  // Takes and dispatches (translating keys) every message, moving the clock to the script's next
  // step until none is left (a step may bring no message: a release over the desktop).
  void Pump() {
    MSG m;
    for (;;) {
      while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      // Asked after the queue is empty, so what the last step brought is still dispatched before
      // the return.
      if (host->StepsLeft() == 0) return;
      host->WaitForInput(-1);
    }
  }

  // The names of the logged messages (of one window unless hwnd is 0), leaving out some.
  std::vector<std::string> Names(HWND hwnd = 0, std::vector<UINT> leaveOut = {WM_NCHITTEST}) const;
  void ClearLog() {
    log.clear();
    paints.clear();
  }

  HeadlessHost* host = nullptr;
  HBRUSH topBrush = 0;
  HBRUSH childBrush = 0;
};

inline std::string MessageName(UINT message) {
  static const struct {
    UINT message;
    const char* name;
  } kNames[] = {
      {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
      {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_ENABLE, "WM_ENABLE"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
      {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
      {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"}, {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
      {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"}, {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"},
      {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_SYSCHAR, "WM_SYSCHAR"},
      {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_TIMER, "WM_TIMER"}, {WM_VSCROLL, "WM_VSCROLL"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"}, {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
      {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"}, {WM_USER, "WM_USER"},
  };
  for (const auto& n : kNames)
    if (n.message == message) return n.name;
  // Messages not in the table come out as hex: WM_USER + 1 gives 0x0401. Ten characters and the
  // final null are the longest result, so 16 bytes suffice.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", message);
  return buffer;
}

// A list passed by the caller replaces the default one, so WM_NCHITTEST has to be named again to
// stay out.
inline std::vector<std::string> WindowTest::Names(HWND hwnd, std::vector<UINT> leaveOut) const {
  std::vector<std::string> names;
  for (const Logged& l : log)
    if ((hwnd == 0 || l.hwnd == hwnd) && std::find(leaveOut.begin(), leaveOut.end(), l.message) == leaveOut.end())
      names.push_back(MessageName(l.message));
  return names;
}

}  // namespace tirmex_test
