/*
 * Drives the window system through its Win32-style calls and through a test host, then checks
 * which messages reached the window procedure, in what order, and what state and pixels were left.
 * Messages go into a log kept by the fixture and paints into a second list, so a test usually
 * creates its windows, pumps until the queue is quiet, clears the log, acts, and pumps again
 * before comparing. Calls such as showing or moving send their messages at once, while posted
 * messages and paints wait for the pump. Visible regions and pixel probes use the coordinates of
 * the top-level's store, where the client area starts at (4, 23) with a 20-pixel caption.
 */
#include "platform/win32/window_manager.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/win32/logging_window.hpp"

namespace {

using namespace tirmex_test;

// Adds names for window handles to the shared fixture, so that a logged sequence can be compared
// as text although handle values are not known beforehand.
class Windows : public WindowTest {
 public:
  // Logged messages as "label:WM_NAME", leaving out hit tests.
  std::vector<std::string> Labelled() const {
    std::vector<std::string> out;
    for (const Logged& l : log) {
      if (l.message == WM_NCHITTEST) continue;
      // A window without a label shows up as "?:WM_PAINT" and the like, so a message to an
      // unexpected window makes the comparison fail instead of going unseen.
      auto it = labels.find(l.hwnd);
      out.push_back((it != labels.end() ? it->second : "?") + ":" + MessageName(l.message));
    }
    return out;
  }
  // Hands the handle back so that it can wrap a creating call. Messages sent during creation are
  // logged before the label exists, which does no harm because names are looked up when the log is
  // read.
  HWND Label(HWND h, const std::string& name) {
    labels[h] = name;
    return h;
  }
  // Two windows made with the default name cannot be told apart in Labelled(); give them names of
  // their own where the order between them matters.
  HWND ShownTop(int x, int y, int w, int h, const std::string& name = "top") {
    HWND t = Label(Top(x, y, w, h), name);
    ShowWindow(t, SW_SHOW);
    return t;
  }
  std::map<HWND, std::string> labels;
};

// One scripted run and the log it must leave. The expected list covers what was logged since the
// script's last ClearLog, so a script that never clears must list the creation messages too.
struct SequenceCase {
  const char* what;
  // An ASSERT that fails in here returns from this function alone; the loop still compares the log
  // afterwards and goes on to the next case.
  std::function<void(Windows&)> act;
  std::vector<std::string> expected;
};

TEST_F(Windows, MessageSequencesOfWindowsDrivenByScript) {
  const SequenceCase cases[] = {
      {"top-level created hidden",
       [](Windows& t) { t.Label(t.Top(100, 50, 400, 300), "top"); },
       {"top:WM_CREATE", "top:WM_SIZE", "top:WM_MOVE"}},
      {"top-level shown: paint after the waiting posted message",
       [](Windows& t) {
         HWND top = t.Label(t.Top(100, 50, 400, 300), "top");
         t.ClearLog();
         // Posted before the show, so it is already waiting when the window gets its update area.
         // The show's own four messages are sent inside ShowWindow and come first, and WM_PAINT
         // yields to the posted message.
         PostMessageA(top, WM_USER, 0, 0);
         ShowWindow(top, SW_SHOW);
         t.Pump();
       },
       {"top:WM_SHOWWINDOW", "top:WM_ACTIVATE", "top:WM_SETFOCUS", "top:WM_WINDOWPOSCHANGED", "top:WM_USER",
        "top:WM_PAINT"}},
      {"child shown in a shown parent: only the child paints",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         // Uses up the parent's first paint. Without it a top:WM_PAINT would still be waiting and
         // would appear in the child's sequence.
         t.Pump();
         t.ClearLog();
         HWND child = t.Label(t.Child(top, 10, 10, 100, 50), "child");
         ShowWindow(child, SW_SHOW);
         t.Pump();
       },
       {"child:WM_CREATE", "child:WM_SIZE", "child:WM_MOVE", "child:WM_SHOWWINDOW", "child:WM_WINDOWPOSCHANGED",
        "child:WM_PAINT"}},
      {"hidden parent shown with its child: parent paints, then the child",
       [](Windows& t) {
         HWND top = t.Label(t.Top(100, 50, 400, 300), "top");
         HWND child = t.Label(t.Child(top, 10, 10, 100, 50), "child");
         // Showing a child under a hidden parent logs its messages here, before the clear; its
         // paint can come only once the parent is shown, and so falls into the checked part.
         ShowWindow(child, SW_SHOW);
         t.ClearLog();
         ShowWindow(top, SW_SHOW);
         t.Pump();
       },
       {"top:WM_SHOWWINDOW", "top:WM_ACTIVATE", "top:WM_SETFOCUS", "top:WM_WINDOWPOSCHANGED", "top:WM_PAINT",
        "child:WM_PAINT"}},
      {"resize by SetWindowPos: WM_SIZE only, then a paint",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         t.Pump();
         t.ClearLog();
         // The two zeros are no position: SWP_NOMOVE makes the call ignore them, and that is why
         // no WM_MOVE is expected.
         SetWindowPos(top, 0, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
         t.Pump();
       },
       {"top:WM_WINDOWPOSCHANGED", "top:WM_SIZE", "top:WM_PAINT"}},
      {"move by SetWindowPos: WM_MOVE only, no paint",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         t.Pump();
         t.ClearLog();
         SetWindowPos(top, 0, 120, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         t.Pump();
       },
       {"top:WM_WINDOWPOSCHANGED", "top:WM_MOVE"}},
      {"minimise box, then a restore",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         t.Pump();
         t.ClearLog();
         // The host works the box with the mouse, so non-client mouse messages lead up to
         // WM_SYSCOMMAND. The restore below starts at WM_SYSCOMMAND, gives the focus back and ends
         // in the one paint.
         ASSERT_TRUE(t.host->Minimise(100, top));
         ASSERT_TRUE(t.host->Restore(200, top));
         t.Pump();
       },
       {"top:WM_NCMOUSEMOVE", "top:WM_NCLBUTTONDOWN", "top:WM_SYSCOMMAND", "top:WM_ACTIVATE", "top:WM_KILLFOCUS",
        "top:WM_WINDOWPOSCHANGED", "top:WM_SIZE", "top:WM_SYSCOMMAND", "top:WM_ACTIVATE", "top:WM_SETFOCUS",
        "top:WM_WINDOWPOSCHANGED", "top:WM_SIZE", "top:WM_PAINT"}},
      {"close box kept by the procedure: the window stays",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         t.Pump();
         t.ClearLog();
         t.passClose = false;
         ASSERT_TRUE(t.host->CloseBox(100, top));
         t.Pump();
         EXPECT_TRUE(IsWindow(top));
       },
       {"top:WM_NCMOUSEMOVE", "top:WM_NCLBUTTONDOWN", "top:WM_SYSCOMMAND", "top:WM_CLOSE"}},
      {"close box passed on: DefWindowProc destroys",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         t.Pump();
         t.ClearLog();
         // The window loses activation and focus before WM_DESTROY. Its label outlives it, so
         // these last messages still carry its name.
         ASSERT_TRUE(t.host->CloseBox(100, top));
         t.Pump();
         EXPECT_FALSE(IsWindow(top));
       },
       {"top:WM_NCMOUSEMOVE", "top:WM_NCLBUTTONDOWN", "top:WM_SYSCOMMAND", "top:WM_CLOSE", "top:WM_ACTIVATE",
        "top:WM_KILLFOCUS", "top:WM_DESTROY"}},
      {"Alt+F4 asks to close",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         t.Pump();
         t.ClearLog();
         t.passClose = false;
         // Alt and F4 each give a key-down and a key-up. The close is asked for while F4's
         // key-down is handled, hence before both key-ups; the refusal keeps the window there to
         // receive them.
         ASSERT_TRUE(t.host->Key(100, VK_F4, kAltKey));
         t.Pump();
         EXPECT_TRUE(IsWindow(top));  // the close was refused
       },
       {"top:WM_SYSKEYDOWN", "top:WM_SYSKEYDOWN", "top:WM_SYSCOMMAND", "top:WM_CLOSE", "top:WM_SYSKEYUP",
        "top:WM_SYSKEYUP"}},
      {"click on an inactive top-level activates it before the press",
       [](Windows& t) {
         t.ShownTop(0, 0, 200, 150, "A");
         // Shown last, B is the active window. The click at (50, 60) falls inside A, which spans 0
         // to 200 by 0 to 150, so A has to take activation and focus from B before it sees the
         // button.
         t.ShownTop(300, 0, 200, 150, "B");
         t.Pump();
         t.ClearLog();
         ASSERT_TRUE(t.host->Click(100, 50, 60));
         t.Pump();
       },
       {"A:WM_MOUSEMOVE", "B:WM_ACTIVATE", "A:WM_ACTIVATE", "B:WM_KILLFOCUS", "A:WM_SETFOCUS", "A:WM_LBUTTONDOWN",
        "A:WM_LBUTTONUP"}},
      {"hiding the parent hides its child: no paint",
       [](Windows& t) {
         HWND top = t.ShownTop(100, 50, 400, 300);
         HWND child = t.Label(t.Child(top, 10, 10, 100, 50), "child");
         ShowWindow(child, SW_SHOW);
         t.Pump();
         t.ClearLog();
         // The child gets no message of its own. It stops being visible because its parent is
         // hidden, and its visible region and pixels go with that.
         ShowWindow(top, SW_HIDE);
         t.Pump();
         EXPECT_FALSE(IsWindowVisible(child));
         EXPECT_TRUE(VisibleRegion(child, false).Empty());
         EXPECT_EQ(TopLevelPixels(child), nullptr);
       },
       {"top:WM_SHOWWINDOW", "top:WM_ACTIVATE", "top:WM_KILLFOCUS", "top:WM_WINDOWPOSCHANGED"}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilds the whole window system between cases, so that windows, focus and waiting messages
    // of one case cannot leak into the next. The labels belong to this class and are cleared
    // separately, or a handle given out again could carry an old name.
    TearDown();
    SetUp();
    labels.clear();
    c.act(*this);
    EXPECT_EQ(Labelled(), c.expected);
  }
}

TEST_F(Windows, CreationReportsClientSizeAndPlaceForEachCaptionHeight) {
  struct Case {
    int caption;
    DWORD style;
    RECT client;
    POINT moveParam;
  };
  // The frame takes 4 pixels at the left, right and bottom. Caption 20 puts the client 23 below
  // the top: 300 - 23 - 4 = 273 high, at (100 + 4, 50 + 23). Caption 21 puts it 31 below, a step
  // of 8 for one more pixel asked for: 300 - 31 - 4 = 265, at y 81. The scroll bar takes 16 from
  // the width, 392 to 376.
  const Case cases[] = {
      {20, kTopStyle, {0, 0, 392, 273}, {104, 73}},
      {21, kTopStyle, {0, 0, 392, 265}, {104, 81}},
      {20, kPopupStyle, {0, 0, 392, 273}, {104, 73}},
      {20, kTopStyle | WS_VSCROLL, {0, 0, 376, 273}, {104, 73}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ClearLog();
    // Has to come before the window is created, since the sizes reported during creation are what
    // is checked.
    SetSystemCaptionHeight(c.caption);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), c.caption);
    HWND top = Top(100, 50, 400, 300, c.style);
    RECT r;
    ASSERT_TRUE(GetClientRect(top, &r));
    EXPECT_EQ(r.right, c.client.right);
    EXPECT_EQ(r.bottom, c.client.bottom);
    ASSERT_TRUE(GetWindowRect(top, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 350);
    // Must stop the test on a wrong count, because the entries are indexed below; the first one is
    // WM_CREATE.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].message, WM_SIZE);
    EXPECT_EQ(log[1].lParam, MAKELPARAM(c.client.right, c.client.bottom));
    EXPECT_EQ(log[2].message, WM_MOVE);
    EXPECT_EQ(log[2].lParam, MAKELPARAM(c.moveParam.x, c.moveParam.y));
    DestroyWindow(top);
  }
}

TEST_F(Windows, PaintedAreaIsAlreadyInTheClassBrushColour) {
  HWND top = ShownTop(100, 50, 400, 300);
  HWND child = Child(top, 10, 10, 100, 50);
  ShowWindow(child, SW_SHOW);
  Pump();
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].hwnd, top);
  EXPECT_EQ(paints[0].centre, kTopBrush);
  EXPECT_EQ(paints[1].hwnd, child);
  EXPECT_EQ(paints[1].centre, kChildBrush);
  RECT whole{0, 0, 100, 50};
  EXPECT_EQ(paints[1].area.right, whole.right);
  EXPECT_EQ(paints[1].area.bottom, whole.bottom);

  // A new class brush erases the next paint.
  HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
  // The call returns the brush it replaces. The change by itself is not relied on to repaint: the
  // invalidation that follows, with TRUE for erasing, brings the new colour to the screen.
  EXPECT_EQ(SetClassLongA(child, GCL_HBRBACKGROUND, static_cast<LONG>(green)), childBrush);
  InvalidateRect(child, nullptr, TRUE);
  ClearLog();
  Pump();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].centre, RGB(0, 160, 0));
  DeleteObject(green);
}

TEST_F(Windows, UpdateAreasUniteAndPaintComesBackUntilValidated) {
  HWND top = ShownTop(100, 50, 400, 300);
  Pump();
  RECT a{10, 10, 20, 20}, b{50, 40, 60, 45};
  InvalidateRect(top, &a, TRUE);
  InvalidateRect(top, &b, TRUE);
  RECT u;
  // The two areas are reported as the one rectangle around both: (10, 10)-(20, 20) and (50,
  // 40)-(60, 45) give (10, 10)-(60, 45).
  EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 10);
  EXPECT_EQ(u.right, 60);
  EXPECT_EQ(u.bottom, 45);

  MSG m;
  // The message is taken but never dispatched, so nothing validates the window. Removing WM_PAINT
  // from the queue does not clear the update area, and the same message is made again in each
  // round.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) << round;
    EXPECT_EQ(m.message, WM_PAINT);
    EXPECT_EQ(m.hwnd, top);
  }
  // A band across the whole width shrinks the area; the rest still waits.
  RECT band{0, 0, 400, 30};
  // The area is cut as one rectangle: rows 10 to 45 become 30 to 45. The top is thus 30 and not
  // 40, where the second invalidated rectangle began.
  ValidateRect(top, &band);
  EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
  EXPECT_EQ(u.top, 30);
  EXPECT_EQ(u.bottom, 45);
  ValidateRect(top, nullptr);
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  // A hidden window takes no update area.
  ShowWindow(top, SW_HIDE);
  // The call still succeeds on a hidden window, so its result does not tell whether an update area
  // was recorded.
  EXPECT_TRUE(InvalidateRect(top, nullptr, TRUE));
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
}

TEST_F(Windows, ChildrenDrawClippedByParentSiblingsAboveAndOwnChildren) {
  WNDCLASSA wc;
  HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
  wc.lpfnWndProc = &WindowTest::Proc;
  wc.hbrBackground = red;
  wc.lpszClassName = "red";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND top = ShownTop(0, 0, 300, 200);  // client origin (4, 23) in its store
  HWND lower = Child(top, 10, 10, 100, 60);
  // Has a class with its own colour, because two windows of the "child" class would leave the same
  // pixels and their overlap could not be judged.
  HWND upper = CreateWindowExA(0, "red", "", kChildStyle, 60, 40, 100, 60, top, 0, 0, 0);
  HWND inner = Child(lower, 5, 5, 20, 20);
  HWND outside = Child(top, 250, 150, 100, 100);  // reaches past the parent's client area
  for (HWND h : {lower, inner, outside}) ShowWindow(h, SW_SHOW);
  ShowWindow(upper, SW_SHOWNA);
  // A new child starts below its siblings, so it must be raised to cover part of the lower one;
  // the flags leave its place, size and activation alone.
  SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Pump();

  Region lowerArea = VisibleRegion(lower, false);
  struct Probe {
    int x, y;
    bool inLower;
  };
  // In the parent's client area, lower spans 10 to 110 by 10 to 70, upper starts at (60, 40), and
  // the inner child spans 15 to 35 both ways. Points on both sides of these edges catch a region
  // that is off by one.
  const Probe probes[] = {
      {14, 33, true},     // lower's corner
      {4 + 59, 23 + 39, true},   // just left of and above upper
      {4 + 60, 23 + 40, false},  // under upper, which is above it
      {4 + 16, 23 + 16, false},  // under its own child
      {4 + 109, 23 + 10, true},  // its last column
      {4 + 110, 23 + 10, false},
  };
  for (const Probe& p : probes) EXPECT_EQ(lowerArea.Contains(p.x, p.y), p.inLower) << p.x << "," << p.y;
  // The window would reach 350 by 250, but the parent's client area ends at 300 - 8 = 292 and 200
  // - 23 - 4 = 173.
  RECT b = VisibleRegion(outside, false).Bounds();
  EXPECT_EQ(b.right, 4 + 292);  // cut at the parent's client area
  EXPECT_EQ(b.bottom, 23 + 173);
  EXPECT_FALSE(VisibleRegion(top, false).Contains(4 + 20, 23 + 20));  // the parent's own children

  // What the erasing left: each window's colour only where it may draw.
  std::shared_ptr<Surface> store = TopLevelPixels(top);
  ASSERT_NE(store, nullptr);
  // The point (80, 50) lies in both siblings, so red here shows that the lower one's erasing did
  // not run over the upper one.
  EXPECT_EQ(store->Pixel(4 + 80, 23 + 50), RGB(220, 0, 0));
  EXPECT_EQ(store->Pixel(4 + 30, 23 + 20), kChildBrush);
  EXPECT_EQ(store->Pixel(4 + 200, 23 + 20), kTopBrush);
  // Origins add up through the parents: lower sits at 10 and inner at 5 within it.
  EXPECT_EQ(WindowOriginInStore(inner, false).x, 4 + 15);
  DeleteObject(red);
}

TEST_F(Windows, NothingDrawnIntoAHiddenTopLevelSurvivesItsNextShow) {
  HWND top = ShownTop(0, 0, 300, 200);
  Pump();
  // This pointer keeps the old surface alive after the window is hidden, so it must not be used to
  // judge the new show; the last check asks for the store again.
  std::shared_ptr<Surface> store = TopLevelPixels(top);
  ASSERT_NE(store, nullptr);
  POINT o = WindowOriginInStore(top, false);
  store->SetValue(o.x + 5, o.y + 5, RGB(1, 2, 3));
  ShowWindow(top, SW_HIDE);
  EXPECT_EQ(TopLevelPixels(top), nullptr);
  ShowWindow(top, SW_SHOW);
  ClearLog();
  Pump();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(TopLevelPixels(top)->Pixel(o.x + 5, o.y + 5), kTopBrush);
}

TEST_F(Windows, CallsOnHandlesNeverGivenOrDestroyedFailAndChangeNothing) {
  HWND top = ShownTop(0, 0, 300, 200);
  // Made and destroyed so that its handle was once valid. It is never shown, so the focus stays
  // with the other window, and the pump and clear below remove its messages from the final check
  // of the log.
  HWND gone = Top(0, 0, 50, 50);
  ASSERT_TRUE(DestroyWindow(gone));
  Pump();
  ClearLog();
  RECT r{};
  POINT p{};
  MSG m;
  PAINTSTRUCT ps;
  for (HWND bad : {HWND{0x01FFFFFF}, gone, HWND{12345}}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_FALSE(DestroyWindow(bad));
    EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(bad, 0, 1, 2, 3, 4, 0));
    EXPECT_FALSE(InvalidateRect(bad, nullptr, TRUE));
    EXPECT_FALSE(ValidateRect(bad, nullptr));
    EXPECT_FALSE(GetUpdateRect(bad, &r, FALSE));
    EXPECT_EQ(BeginPaint(bad, &ps), 0u);
    EXPECT_FALSE(PostMessageA(bad, WM_USER, 0, 0));
    EXPECT_FALSE(PeekMessageA(&m, bad, 0, 0, PM_REMOVE));
    // The failure value is -1, since 0 from GetMessage means WM_QUIT. The call also has to return
    // at once: waiting for a message to a window that does not exist would hang the test.
    EXPECT_EQ(GetMessageA(&m, bad, 0, 0), -1);
    EXPECT_EQ(SetTimer(bad, 1, 100), 0u);
    EXPECT_FALSE(KillTimer(bad, 1));
    EXPECT_FALSE(GetClientRect(bad, &r));
    EXPECT_FALSE(GetWindowRect(bad, &r));
    EXPECT_FALSE(ClientToScreen(bad, &p));
    // A bad handle is tried on either side, as the window to move and as the new parent.
    EXPECT_EQ(SetParent(bad, top), 0u);
    EXPECT_EQ(SetParent(top, bad), 0u);
    EXPECT_FALSE(EnableWindow(bad, FALSE));
    EXPECT_FALSE(BringWindowToTop(bad));
    EXPECT_FALSE(SetWindowTextA(bad, "x"));
    EXPECT_FALSE(IsIconic(bad));
    EXPECT_EQ(SetFocus(bad), 0u);
    EXPECT_EQ(SetCapture(bad), 0u);
    EXPECT_EQ(CreateWindowExA(0, "child", "", kChildStyle, 0, 0, 10, 10, bad, 0, 0, 0), 0u);
    EXPECT_EQ(SendMessageA(bad, WM_USER, 0, 0), 0);
  }
  EXPECT_EQ(CreateWindowExA(0, "no such class", "", kTopStyle, 0, 0, 10, 10, 0, 0, 0, 0), 0u);
  EXPECT_EQ(CreateWindowExA(0, "child", "", kChildStyle, 0, 0, 10, 10, 0, 0, 0, 0), 0u);  // a child needs a parent
  // The refused calls must leave no trace: no message logged, focus still on the valid window, no
  // capture, nothing waiting in the queue.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(GetFocus(), top);
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(Windows, TitlesAreKeptAndReadBackWithinTheBuffer) {
  HWND top = CreateWindowExA(0, "top", "first", kTopStyle, 0, 0, 100, 100, 0, 0, 0, 0);
  char buffer[8];
  EXPECT_EQ(GetWindowTextA(top, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "first");
  ASSERT_TRUE(SetWindowTextA(top, "TIRMEX error"));
  // Eight bytes hold seven characters and the terminating zero, so the text is cut just after the
  // space and the result counts the seven.
  EXPECT_EQ(GetWindowTextA(top, buffer, sizeof buffer), 7);  // cut to the buffer, still ended
  EXPECT_STREQ(buffer, "TIRMEX ");
  // A bad handle still writes to the buffer, leaving an empty string instead of the earlier title.
  EXPECT_EQ(GetWindowTextA(0x01FFFFFF, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(Windows, WithNoHostChosenNoWindowOpens) {
  ResetWindowSystem();
  // Registered anew after the reset, so that the creation below fails for want of a host and not
  // for want of a class.
  RegisterClassOf("plain", topBrush);
  EXPECT_EQ(CurrentHost(), nullptr);
  EXPECT_EQ(CreateWindowExA(0, "plain", "", kTopStyle, 0, 0, 100, 100, 0, 0, 0, 0), 0u);
}

TEST_F(Windows, ClassesRegisterOnceAndUnregisterOnlyWithoutWindows) {
  WNDCLASSA wc;
  wc.lpfnWndProc = &WindowTest::Proc;
  wc.lpszClassName = "TOP";  // names do not depend on case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  wc.lpszClassName = "";
  EXPECT_EQ(RegisterClassA(&wc), 0);
  // Takes an unused, non-empty name, so that the null procedure is the one reason left for
  // refusing.
  wc.lpszClassName = "noproc";
  wc.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassA(&wc), 0);
  HWND top = Top(0, 0, 100, 100);
  EXPECT_FALSE(UnregisterClassA("top", 0));
  DestroyWindow(top);
  EXPECT_TRUE(UnregisterClassA("top", 0));
  EXPECT_FALSE(UnregisterClassA("top", 0));
  EXPECT_EQ(Top(0, 0, 100, 100), 0u);
}

TEST_F(Windows, SetParentMovesAWindowUnderAnotherAndRefusesLoops) {
  HWND a = ShownTop(0, 0, 300, 200);
  HWND b = ShownTop(400, 100, 300, 200);
  HWND child = Child(a, 10, 20, 50, 50);
  HWND grandchild = Child(child, 1, 1, 5, 5);
  ShowWindow(child, SW_SHOW);
  // The result is the parent the window had before. Its position of (10, 20) is kept relative to
  // the new parent, which gives 400 + 4 + 10 and 100 + 23 + 20 on the screen.
  EXPECT_EQ(SetParent(child, b), a);
  EXPECT_EQ(GetParent(child), b);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 400 + 4 + 10);
  EXPECT_EQ(r.top, 100 + 23 + 20);
  // The grandchild is below the child, so this would close a loop; the call returns 0 and the
  // parent stays as it was.
  EXPECT_EQ(SetParent(child, grandchild), 0u);
  EXPECT_EQ(GetParent(child), b);
  EXPECT_EQ(SetParent(a, 0), GetDesktopWindow());
}

TEST_F(Windows, DisabledChildLetsItsClicksReachTheParent) {
  HWND top = Label(ShownTop(0, 0, 300, 200), "top");
  HWND child = Label(Child(top, 10, 10, 100, 50), "child");
  ShowWindow(child, SW_SHOW);
  Pump();
  // The result tells whether the window was disabled before the call: no the first time, yes the
  // second.
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_TRUE(EnableWindow(child, FALSE));
  ClearLog();
  ASSERT_TRUE(host->Click(10, 4 + 20, 23 + 20));
  Pump();
  EXPECT_EQ(Labelled(), (std::vector<std::string>{"top:WM_MOUSEMOVE", "top:WM_LBUTTONDOWN", "top:WM_LBUTTONUP"}));
  EXPECT_EQ(log.back().message, WM_LBUTTONUP);
  // The position is in the parent's client area, (20, 20); within the child, which starts at (10,
  // 10), it would have been (10, 10).
  EXPECT_EQ(log.back().lParam, MAKELPARAM(20, 20));
  // A disabled top-level takes no clicks at all.
  EnableWindow(top, FALSE);
  ClearLog();
  ASSERT_TRUE(host->Click(20, 4 + 200, 23 + 20));
  Pump();
  EXPECT_TRUE(log.empty());
}

TEST_F(Windows, OwnedPopupsStayAboveTheirOwner) {
  HWND owner = ShownTop(0, 0, 300, 200);
  HWND popup = Top(50, 50, 100, 100, kPopupStyle, owner);
  ShowWindow(popup, SW_SHOW);
  HWND other = ShownTop(20, 20, 300, 200);
  EXPECT_EQ(ShownTopLevelsBottomUp(), (std::vector<HWND>{owner, popup, other}));
  // The popup moves up with its owner and stays above it, yet the owner, not the popup, becomes
  // the active window.
  BringWindowToTop(owner);
  EXPECT_EQ(ShownTopLevelsBottomUp(), (std::vector<HWND>{other, owner, popup}));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetParent(popup), owner);
  // Destroying the owner takes the popup with it.
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(GetActiveWindow(), other);
}

// What a host's own window system reports: its keyboard focus, the keyboard's state, the size
// limits it is to enforce.
TEST_F(Windows, AHostActivatesAndDeactivatesTopLevels) {
  HWND first = ShownTop(0, 0, 200, 100, "first");
  HWND second = ShownTop(300, 0, 200, 100, "second");
  HWND hidden = Label(Top(0, 300, 200, 100), "hidden");
  HWND child = Label(Child(first, 10, 10, 50, 20), "child");
  ShowWindow(child, SW_SHOW);
  ASSERT_EQ(GetActiveWindow(), second);
  ClearLog();
  ActivateFromHost(first);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetFocus(), first);
  EXPECT_EQ(ShownTopLevelsBottomUp().back(), first);
  // The old window is told it is inactive before the new one is activated, and the focus changes
  // hands after both.
  EXPECT_EQ(Labelled(), (std::vector<std::string>{"second:WM_ACTIVATE", "first:WM_ACTIVATE", "second:WM_KILLFOCUS",
                                                  "first:WM_SETFOCUS"}));
  // Hidden windows, children and windows never made are left alone.
  for (HWND ignored : {hidden, child, HWND{0x7777}}) ActivateFromHost(ignored);
  EXPECT_EQ(GetActiveWindow(), first);
  ClearLog();
  // Zero means that none of these windows is active any longer, so activation and focus are both
  // given up. Repeating it below must send nothing.
  ActivateFromHost(0);
  EXPECT_EQ(GetActiveWindow(), 0u);
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(Labelled(), (std::vector<std::string>{"first:WM_ACTIVATE", "first:WM_KILLFOCUS"}));
  EXPECT_EQ(log.front().wParam, WA_INACTIVE);
  ClearLog();
  ActivateFromHost(0);
  EXPECT_TRUE(log.empty());
}

TEST_F(Windows, AKeyStateSetByTheHostIsSeenAtOnceWithoutAMessage) {
  HWND top = ShownTop(0, 0, 200, 100);
  ClearLog();
  // GetKeyState widens a byte with its sign: 0x80 for down and 0x01 for toggled make 0x81, read as
  // 0xFF81, while AsyncKeyState gives the plain 0x81. The states last beyond the loop, so the
  // final case lifts Shift and leaves Caps Lock's toggle as the reason for the capital.
  struct Case {
    BYTE vk;
    bool down, toggled;
    SHORT state;
  } cases[] = {{VK_SHIFT, true, false, SHORT(0xFF80)}, {VK_CAPITAL, false, true, 1}, {VK_NUMLOCK, true, true, SHORT(0xFF81)},
               {VK_SHIFT, false, false, 0}};
  for (const Case& c : cases) {
    SetKeyState(c.vk, c.down, c.toggled);
    EXPECT_EQ(GetKeyState(c.vk), c.state) << int(c.vk);
    EXPECT_EQ(AsyncKeyState(c.vk), (c.down ? 0x80 : 0) | (c.toggled ? 1 : 0));
  }
  EXPECT_TRUE(log.empty());
  // The next key press carries it: Caps Lock's toggle makes a capital.
  host->Key(10, 'A');
  Pump();
  std::vector<WPARAM> chars;
  for (const Logged& l : log)
    if (l.hwnd == top && l.message == WM_CHAR) chars.push_back(l.wParam);
  EXPECT_EQ(chars, std::vector<WPARAM>{'A'});
}

TEST_F(Windows, TrackSizeLimitsAreTheWindowsAnswerMadeSound) {
  HWND top = ShownTop(0, 0, 200, 100);
  struct Case {
    const char* what;
    POINT minAnswer, maxAnswer;
    POINT minimum, maximum;
  } cases[] = {
      {"as answered", {150, 80}, {600, 400}, {150, 80}, {600, 400}},
      {"negative minimum", {-5, -1}, {600, 400}, {0, 0}, {600, 400}},
      {"maximum below the minimum", {300, 200}, {100, 50}, {300, 200}, {300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Captures the case by reference, so the hook is valid only within its own round; it is
    // replaced in the next one and cleared after the loop.
    hook = [&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
      if (h != top || m != WM_GETMINMAXINFO) return std::nullopt;
      MINMAXINFO* mmi = MinMaxInfoFromLParam(l);
      if (mmi == nullptr) return std::nullopt;
      mmi->ptMinTrackSize = c.minAnswer;
      mmi->ptMaxTrackSize = c.maxAnswer;
      return 0;
    };
    POINT minimum, maximum;
    // Answers are corrected, not refused: a minimum below zero becomes 0, and a maximum of (100,
    // 50) under a minimum of (300, 200) is raised to (300, 200).
    ASSERT_TRUE(TrackSizeLimits(top, &minimum, &maximum));
    EXPECT_EQ(minimum.x, c.minimum.x);
    EXPECT_EQ(minimum.y, c.minimum.y);
    EXPECT_EQ(maximum.x, c.maximum.x);
    EXPECT_EQ(maximum.y, c.maximum.y);
  }
  // Without an answer: the defaults, 112 wide at least and the screen with the frame at most.
  hook = nullptr;
  POINT minimum, maximum;
  ASSERT_TRUE(TrackSizeLimits(top, &minimum, &maximum));
  EXPECT_EQ(minimum.x, 112);
  // The screen is 1024 wide, and the frame adds 4 on either side.
  EXPECT_EQ(maximum.x, 1024 + 8);
  HWND child = Child(top, 0, 0, 10, 10);
  EXPECT_FALSE(TrackSizeLimits(child, &minimum, &maximum));
  EXPECT_FALSE(TrackSizeLimits(0x7777, &minimum, &maximum));
}

}  // namespace
