/*
 * Scripts pointer, key and timer input on the headless host and checks which messages come out, in
 * what order and with what values. Tests create windows, queue input for given virtual times, then
 * either take messages themselves with PeekMessageA or GetMessageA, or let Pump dispatch them and
 * read the fixture's log. Time is virtual, so expected times are exact. The log also holds what
 * window calls send at once, so tests clear it between set-up and the part they check.
 */
#include <gtest/gtest.h>

#include "platform/win32/clock.hpp"
#include "platform/win32/logging_window.hpp"

namespace {

using namespace tirmex_test;

class Queue : public WindowTest {
 public:
  // A shown top-level at (100, 50), 400 x 300 (client origin 104, 73), already painted, with a
  // shown child at (10, 10), 100 x 50 in its client area (screen 114, 83).
  void MakeWindows() {
    top = Top(100, 50, 400, 300);
    child = Child(top, 10, 10, 100, 50);
    // The child is shown while its parent is still hidden; showing top then brings up both and
    // gives top the focus. Pump uses up the first paints, and ClearLog drops the set-up messages.
    ShowWindow(child, SW_SHOW);
    ShowWindow(top, SW_SHOW);
    Pump();
    ClearLog();
  }
  // Copies in log order, so the result outlives a later ClearLog.
  std::vector<Logged> Only(std::vector<UINT> messages) const {
    std::vector<Logged> out;
    for (const Logged& l : log)
      if (std::find(messages.begin(), messages.end(), l.message) != messages.end()) out.push_back(l);
    return out;
  }
  // Set by MakeWindows and not by SetUp, so after a restart of the fixture the old handles are
  // dead until it runs again.
  HWND top = 0;
  HWND child = 0;
};

TEST_F(Queue, PeekMessageTakesByRangeAndWindowWithOrWithoutRemoval) {
  MakeWindows();
  DWORD t0 = GetTickCount();
  host->Sleep(40);
  PostMessageA(top, WM_USER + 1, 11, 12);
  host->Sleep(10);
  PostMessageA(child, WM_USER + 2, 21, 22);
  PostMessageA(top, WM_USER + 3, 31, 32);
  PostMessageA(0, WM_USER + 4, 0, 0);
  MSG m;
  // Four messages wait in the order posted. This look leaves the child's message in place, so it
  // is found again below.
  ASSERT_TRUE(PeekMessageA(&m, child, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // Both WM_USER + 3 and + 4 fit the range; the older is taken, past two still older ones outside
  // the range.
  ASSERT_TRUE(PeekMessageA(&m, 0, WM_USER + 3, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3u);
  EXPECT_EQ(m.lParam, 32);
  ASSERT_TRUE(PeekMessageA(&m, top, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_EQ(m.wParam, 11u);
  EXPECT_EQ(m.time, t0 + 40);  // the time it was posted, not taken
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  EXPECT_EQ(m.time, t0 + 50);
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 4u);
  EXPECT_EQ(m.hwnd, 0u);
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(Queue, InputAndPostedMessagesKeepTimeOrderThenPaintThenTimer) {
  MakeWindows();
  // Due at 10 ms, well before the loop below starts at 20, yet its tick comes last: a timer
  // message gives way to input, posted messages and paints.
  SetTimer(top, 7, 10);
  ASSERT_TRUE(host->Click(host->NowMilliseconds() + 5, 114 + 20, 83 + 5));
  PostMessageA(top, WM_USER, 0, 0);
  host->Sleep(20);  // the click arrives now, after the posted message
  PostMessageA(top, WM_USER + 1, 0, 0);
  InvalidateRect(top, nullptr, TRUE);
  std::vector<std::string> taken;
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    taken.push_back(MessageName(m.message));
    // Dispatching lets Proc call BeginPaint, which clears the invalid area; otherwise WM_PAINT
    // would keep coming and the timer would not get its turn.
    DispatchMessageA(&m);
    if (m.message == WM_TIMER) break;
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"WM_USER", "WM_MOUSEMOVE", "WM_LBUTTONDOWN", "WM_LBUTTONUP", "0x0401",
                                             "WM_PAINT", "WM_TIMER"}));
}

TEST_F(Queue, TimerTicksOncePerVirtualSecondUntilKilled) {
  MakeWindows();
  std::int64_t start = host->NowMilliseconds();
  ASSERT_EQ(SetTimer(top, 1, 1000), 1u);
  std::vector<DWORD> ticks;
  MSG m;
  while (ticks.size() < 4 && GetMessageA(&m, 0, 0, 0) > 0) {
    if (m.message == WM_TIMER) {
      EXPECT_EQ(m.wParam, 1u);
      // Both sides are cut to 32 bits, and unsigned subtraction gives the right difference even
      // across a wrap.
      ticks.push_back(m.time - static_cast<DWORD>(start));
    }
    DispatchMessageA(&m);
  }
  EXPECT_EQ(ticks, (std::vector<DWORD>{1000, 2000, 3000, 4000}));
  // Five seconds unattended still leave one tick waiting, not five.
  host->Sleep(5000);
  int waiting = 0;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) waiting += m.message == WM_TIMER;
  EXPECT_EQ(waiting, 1);
  EXPECT_TRUE(KillTimer(top, 1));
  host->Sleep(3000);
  EXPECT_FALSE(PeekMessageA(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(KillTimer(top, 1));
  // A timer of no window gets an id of its own and ticks with hwnd 0.
  UINT id = SetTimer(0, 0, 200);
  EXPECT_NE(id, 0u);
  host->Sleep(200);
  ASSERT_TRUE(PeekMessageA(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, 0u);
  EXPECT_EQ(m.wParam, id);
  EXPECT_TRUE(KillTimer(0, id));
  // Destroying the window ends its timers.
  SetTimer(top, 2, 100);
  DestroyWindow(top);
  host->Sleep(500);
  EXPECT_FALSE(PeekMessageA(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(Queue, VirtualClockMovesOnlyWhenTheProgramWaits) {
  MakeWindows();
  MSG m;
  std::int64_t t0 = host->NowMilliseconds();
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(t0));
  EXPECT_EQ(host->NowMilliseconds(), t0);  // reading the clock moves nothing
  Sleep(250);
  EXPECT_EQ(host->NowMilliseconds(), t0 + 250);
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(host->NowMilliseconds(), t0 + 251);  // an empty poll: 1 ms
  // The point is inside top (x 100 to 500, y 50 to 350) but below the child, so the move yields a
  // message for the wait to return.
  ASSERT_TRUE(host->MoveTo(t0 + 700, 200, 200));
  ASSERT_EQ(GetMessageA(&m, 0, 0, 0), TRUE);  // a blocking wait jumps to the scripted input
  EXPECT_EQ(host->NowMilliseconds(), t0 + 700);
  EXPECT_DOUBLE_EQ(ClockSeconds(), (t0 + 700) / 1000.0);
}

TEST_F(Queue, ClicksReachTheDeepestChildInItsCoordinatesWithButtonFlags) {
  MakeWindows();
  // Steps with the same time run in the order scripted: Shift goes down, the click follows, then
  // Shift goes up, so the second click has no MK_SHIFT.
  ASSERT_TRUE(host->KeyDown(10, VK_SHIFT));
  ASSERT_TRUE(host->Click(10, 114 + 20, 83 + 5));
  ASSERT_TRUE(host->KeyUp(10, VK_SHIFT));
  ASSERT_TRUE(host->Click(20, 114 + 30, 83 + 6, MouseButton::Right));
  Pump();
  auto mouse = Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP});
  struct Want {
    UINT message;
    WPARAM flags;
    int x, y;
  };
  // Each click makes a move, a press and a release. The flags show the state after the event, so a
  // press includes its own button and a release does not.
  const Want want[] = {
      {WM_MOUSEMOVE, MK_SHIFT, 20, 5},   {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 20, 5},
      {WM_LBUTTONUP, MK_SHIFT, 20, 5},   {WM_MOUSEMOVE, 0, 30, 6},
      {WM_RBUTTONDOWN, MK_RBUTTON, 30, 6}, {WM_RBUTTONUP, 0, 30, 6},
  };
  ASSERT_EQ(mouse.size(), std::size(want));
  for (std::size_t i = 0; i < mouse.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mouse[i].hwnd, child);
    EXPECT_EQ(mouse[i].message, want[i].message);
    EXPECT_EQ(mouse[i].wParam, want[i].flags);
    EXPECT_EQ(GET_X_LPARAM(mouse[i].lParam), want[i].x);
    EXPECT_EQ(GET_Y_LPARAM(mouse[i].lParam), want[i].y);
  }
  // Every pointer event asked the window which part it hit.
  EXPECT_EQ(Only({WM_NCHITTEST}).size(), 6u);
}

TEST_F(Queue, CaptureGetsTheReleaseOutsideWithNegativeCoordinates) {
  MakeWindows();
  // Takes the capture on the press and gives it back on the release, then passes the message on,
  // so the log and the default handling are unaffected.
  hook = [this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == child && m == WM_LBUTTONDOWN) SetCapture(child);
    if (h == child && m == WM_LBUTTONUP) ReleaseCapture();
    return std::nullopt;
  };
  ASSERT_TRUE(host->MoveTo(10, 114 + 20, 83 + 5));
  ASSERT_TRUE(host->Press(10));
  ASSERT_TRUE(host->MoveTo(20, 50, 20));  // over the desktop
  ASSERT_TRUE(host->Release(30));
  Pump();
  auto mouse = Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(mouse.size(), 4u);
  EXPECT_EQ(mouse[2].message, WM_MOUSEMOVE);
  EXPECT_EQ(mouse[3].message, WM_LBUTTONUP);
  EXPECT_EQ(mouse[3].hwnd, child);
  // 50 - 114 = -64 and 20 - 83 = -63. GET_X_LPARAM keeps the sign, where LOWORD would read -64 as
  // 65472.
  EXPECT_EQ(GET_X_LPARAM(mouse[3].lParam), 50 - 114);
  EXPECT_EQ(GET_Y_LPARAM(mouse[3].lParam), 20 - 83);
  EXPECT_EQ(mouse[2].wParam, MK_LBUTTON);
  EXPECT_EQ(GetCapture(), 0u);
  // Without the capture the same release over the desktop reaches nobody.
  ClearLog();
  hook = nullptr;
  ASSERT_TRUE(host->MoveTo(40, 114 + 20, 83 + 5));
  ASSERT_TRUE(host->Press(40));
  ASSERT_TRUE(host->MoveTo(50, 50, 20));
  ASSERT_TRUE(host->Release(60));
  Pump();
  EXPECT_TRUE(Only({WM_LBUTTONUP}).empty());
}

TEST_F(Queue, PointerOverTheFrameGivesHitTestsAndFrameMessages) {
  MakeWindows();
  POINT caption, close;
  ASSERT_TRUE(FramePartPoint(top, HTCAPTION, &caption));
  ASSERT_TRUE(FramePartPoint(top, HTCLOSE, &close));
  ASSERT_TRUE(host->MoveTo(10, caption.x, caption.y));
  ASSERT_TRUE(host->MoveTo(20, 100 + 399, 50 + 150));  // right edge
  ASSERT_TRUE(host->MoveTo(30, close.x, close.y));
  Pump();
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const Logged& l : log) {
    if (l.message == WM_NCHITTEST) EXPECT_EQ(l.hwnd, top);
    if (l.message == WM_NCMOUSEMOVE) seen.emplace_back(l.message, l.wParam);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{
                      {WM_NCMOUSEMOVE, HTCAPTION}, {WM_NCMOUSEMOVE, HTRIGHT}, {WM_NCMOUSEMOVE, HTCLOSE}}));
  EXPECT_EQ(Only({WM_NCHITTEST}).size(), 3u);
  // A press on the caption is a frame press with the screen position.
  ClearLog();
  passClose = false;
  ASSERT_TRUE(host->Click(40, caption.x, caption.y));
  Pump();
  auto presses = Only({WM_NCLBUTTONDOWN});
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(presses[0].lParam, MAKELPARAM(caption.x, caption.y));
}

TEST_F(Queue, UserResizeObeysTheMinimumTrackSize) {
  MakeWindows();
  // Returning 0 keeps the message from DefWindowProcA, so the minimum set here stands. Other
  // messages go on as usual.
  hook = [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m != WM_GETMINMAXINFO) return std::nullopt;
    MINMAXINFO* mmi = MinMaxInfoFromLParam(l);
    if (mmi == nullptr) return std::nullopt;
    mmi->ptMinTrackSize = POINT{300, 200};
    return 0;
  };
  // The drag asks for 400 - 300 = 100 by 300 - 300 = 0 and is held at 300 by 200. Pulling the
  // bottom right corner leaves left and top alone.
  ASSERT_TRUE(host->DragFrame(10, top, HTBOTTOMRIGHT, -300, -300));
  Pump();
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  EXPECT_EQ(Names(top, {WM_NCHITTEST, WM_NCMOUSEMOVE, WM_PAINT}),
            (std::vector<std::string>{"WM_NCLBUTTONDOWN", "WM_SYSCOMMAND", "WM_ENTERSIZEMOVE", "WM_GETMINMAXINFO",
                                      "WM_WINDOWPOSCHANGED", "WM_SIZE", "WM_EXITSIZEMOVE"}));
  auto sizes = Only({WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  // The frame takes 8 of the width and 27 of the height: 300 - 8 = 292 and 200 - 27 = 173.
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(292, 173));
  // A caption drag moves the window with the pointer.
  ClearLog();
  ASSERT_TRUE(host->DragFrame(host->NowMilliseconds() + 10, top, HTCAPTION, 40, 30));
  Pump();
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 140);
  EXPECT_EQ(r.top, 80);
  EXPECT_EQ(Only({WM_MOVE}).size(), 1u);
  EXPECT_TRUE(Only({WM_SIZE}).empty());
}

TEST_F(Queue, VerticalScrollBarGivesLineAndPageCodes) {
  HWND spy = Top(0, 0, 300, 200, kTopStyle | WS_VSCROLL);
  ShowWindow(spy, SW_SHOW);
  Pump();
  ClearLog();
  POINT down;
  ASSERT_TRUE(FramePartPoint(spy, HTVSCROLL, &down));
  // The bar runs from y 23 to 196 at x 280 to 296: up arrow, thumb, track, down arrow.
  ASSERT_TRUE(host->Click(10, 288, 23 + 8));
  ASSERT_TRUE(host->Click(20, 288, 23 + 80));
  ASSERT_TRUE(host->Click(30, down.x, down.y));
  ASSERT_TRUE(host->Click(40, 288, 23 + 24));  // the thumb does not move here
  Pump();
  // Three clicks give an action and SB_ENDSCROLL each; the one on the thumb adds nothing, hence
  // six codes.
  std::vector<WPARAM> codes;
  for (const Logged& l : Only({WM_VSCROLL})) codes.push_back(l.wParam);
  EXPECT_EQ(codes, (std::vector<WPARAM>{SB_LINEUP, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL}));
}

// The script queues input and Pump runs it. In expected, the second value is a virtual key for key
// messages and a character code for WM_CHAR and WM_SYSCHAR, so a plain a is key 'A' and character
// 'a'.
struct KeyCase {
  const char* what;
  std::function<void(HeadlessHost&)> script;
  std::vector<std::pair<std::string, WPARAM>> expected;
};

TEST_F(Queue, KeysGiveKeyAndCharacterMessagesToTheFocusWindow) {
  // Alt or F10 gives the WM_SYS forms. Control+C gives character 3, the letter's place in the
  // alphabet. A character without a key of its own here, such as E9, comes as VK_PACKET.
  const KeyCase cases[] = {
      {"Shift+A", [](HeadlessHost& h) { h.Key(10, 'A', kShiftKey); },
       {{"WM_KEYDOWN", VK_SHIFT}, {"WM_KEYDOWN", 'A'}, {"WM_CHAR", 'A'}, {"WM_KEYUP", 'A'}, {"WM_KEYUP", VK_SHIFT}}},
      {"a alone", [](HeadlessHost& h) { h.Key(10, 'A'); }, {{"WM_KEYDOWN", 'A'}, {"WM_CHAR", 'a'}, {"WM_KEYUP", 'A'}}},
      {"Alt+X", [](HeadlessHost& h) { h.Key(10, 'X', kAltKey); },
       {{"WM_SYSKEYDOWN", VK_MENU},
        {"WM_SYSKEYDOWN", 'X'},
        {"WM_SYSCHAR", 'x'},
        {"WM_SYSKEYUP", 'X'},
        {"WM_SYSKEYUP", VK_MENU}}},
      {"F10", [](HeadlessHost& h) { h.Key(10, VK_F10); }, {{"WM_SYSKEYDOWN", VK_F10}, {"WM_SYSKEYUP", VK_F10}}},
      {"Control+C", [](HeadlessHost& h) { h.Key(10, 'C', kControlKey); },
       {{"WM_KEYDOWN", VK_CONTROL}, {"WM_KEYDOWN", 'C'}, {"WM_CHAR", 3}, {"WM_KEYUP", 'C'}, {"WM_KEYUP", VK_CONTROL}}},
      {"typed e acute", [](HeadlessHost& h) { h.Type(10, "\xE9"); },
       {{"WM_KEYDOWN", VK_PACKET}, {"WM_CHAR", 0xE9}, {"WM_KEYUP", VK_PACKET}}},
      {"typed ?", [](HeadlessHost& h) { h.Type(10, "?"); },
       {{"WM_KEYDOWN", VK_SHIFT}, {"WM_KEYDOWN", VK_OEM_2}, {"WM_CHAR", '?'}, {"WM_KEYUP", VK_OEM_2},
        {"WM_KEYUP", VK_SHIFT}}},
      {"Caps Lock then a", [](HeadlessHost& h) { h.Key(10, VK_CAPITAL); h.Key(10, 'A'); },
       {{"WM_KEYDOWN", VK_CAPITAL}, {"WM_KEYUP", VK_CAPITAL}, {"WM_KEYDOWN", 'A'}, {"WM_CHAR", 'A'},
        {"WM_KEYUP", 'A'}}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // GoogleTest has already run SetUp and will run TearDown after the test, so calling them in
    // this order keeps each pair matched. The windows go with the reset, so MakeWindows must
    // follow.
    TearDown();
    SetUp();
    MakeWindows();
    SetFocus(child);
    // Drops the two focus messages SetFocus just caused, which would otherwise head the list.
    ClearLog();
    c.script(*host);
    Pump();
    std::vector<std::pair<std::string, WPARAM>> got;
    for (const Logged& l : log) {
      EXPECT_EQ(l.hwnd, child);
      got.emplace_back(MessageName(l.message), l.wParam);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(Queue, KeyStateIsThatOfTheMessageBeingHandled) {
  MakeWindows();
  std::vector<std::pair<UINT, SHORT>> shift, caps, alt, control;
  // Notes each pressed key with the state of four keys at that moment. The presses are Shift, A,
  // Caps Lock, two modifiers and B, so index 1 is A, 2 is Caps Lock and 5 is B.
  hook = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
      shift.emplace_back(static_cast<UINT>(w), GetKeyState(VK_SHIFT));
      caps.emplace_back(static_cast<UINT>(w), GetKeyState(VK_CAPITAL));
      alt.emplace_back(static_cast<UINT>(w), GetKeyState(VK_MENU));
      control.emplace_back(static_cast<UINT>(w), GetKeyState(VK_CONTROL));
    }
    return std::nullopt;
  };
  // All keys arrive before the program looks: each message still sees the state of its moment.
  ASSERT_TRUE(host->Key(10, 'A', kShiftKey));
  ASSERT_TRUE(host->Key(10, VK_CAPITAL));
  ASSERT_TRUE(host->Key(10, 'B', kAltKey | kControlKey));
  Pump();
  ASSERT_EQ(shift.size(), 6u);
  // The top bit means down and makes the SHORT negative; the lowest bit is the toggle.
  EXPECT_LT(shift[1].second, 0);  // A with Shift down
  EXPECT_EQ(caps[1].second, 0);
  EXPECT_EQ(caps[2].second & 0x8001, 0x8001);  // Caps Lock: down and toggled
  EXPECT_GE(shift[2].second, 0);
  EXPECT_EQ(caps[5].second, 1);  // later: toggled, not down
  EXPECT_LT(alt[5].second, 0);
  EXPECT_LT(control[5].second, 0);
  EXPECT_GE(alt[1].second, 0);
}

TEST_F(Queue, WithoutFocusKeysGoToTheActiveWindowAsSystemKeys) {
  MakeWindows();
  // The log is not cleared after this, so WM_KILLFOCUS comes first and log[1] is the key press.
  SetFocus(0);
  ASSERT_TRUE(host->Key(10, 'Q'));
  Pump();
  EXPECT_EQ(Names(), (std::vector<std::string>{"WM_KILLFOCUS", "WM_SYSKEYDOWN", "WM_SYSCHAR", "WM_SYSKEYUP"}));
  EXPECT_EQ(log[1].hwnd, top);
}

TEST_F(Queue, ShowingAndFocusMoveFocusWithMessages) {
  MakeWindows();
  EXPECT_EQ(GetFocus(), top);
  EXPECT_EQ(SetFocus(child), top);
  EXPECT_EQ(Names(), (std::vector<std::string>{"WM_KILLFOCUS", "WM_SETFOCUS"}));
  EXPECT_EQ(log[0].hwnd, top);
  // WM_KILLFOCUS carries the window that gains the focus, WM_SETFOCUS the one that loses it.
  EXPECT_EQ(log[0].wParam, child);
  EXPECT_EQ(log[1].hwnd, child);
  EXPECT_EQ(log[1].wParam, top);
  // Hiding the focus window gives the focus back to its top-level.
  ClearLog();
  ShowWindow(child, SW_HIDE);
  EXPECT_EQ(GetFocus(), top);
  // A second top-level shown takes the activation and the focus.
  HWND other = Top(0, 0, 100, 100);
  ShowWindow(other, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), other);
  // Shown without activation, it leaves them alone.
  HWND quiet = Top(0, 0, 100, 100);
  ShowWindow(quiet, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(Queue, ABlockingWaitWithNothingToComeStopsAtOnce) {
  // This style runs the test again in a fresh process up to the fatal call, so the test process
  // itself lives on to check the idle hook.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MakeWindows();
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_DEATH(GetMessageA(&m, 0, 0, 0), "blocking wait has nothing to wait for");
  // An idle hook may bring something instead.
  bool called = false;
  // The hook's result tells the wait whether something came; here the post succeeded, so
  // GetMessageA looks again and returns it.
  host->SetIdleHook([&] {
    called = true;
    return PostMessageA(top, WM_USER + 9, 0, 0) != FALSE;
  });
  ASSERT_EQ(GetMessageA(&m, 0, 0, 0), TRUE);
  EXPECT_TRUE(called);
  EXPECT_EQ(m.message, WM_USER + 9u);
}

}  // namespace
