/*
 * Checks how the layer queues events between a headless window system and a program: their order,
 * which calls drop or keep them, and what a look-ahead leaves unchanged. Each test makes windows,
 * schedules input on the host or sends events itself, and moves the clock with Sleep. It then
 * takes events out with RunScript, XNextEvent or the check calls. The fixture's display and host
 * are shared state, so tests that loop over cases start a new session for each one and make their
 * windows again afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/xlayer/layer_fixture.hpp"
#include "platform/win32/clock.hpp"

namespace {

using namespace tirmex_test;

// Zeroes the whole event first, so send_event is 0 until a send sets it. The number goes into
// words[10], where a test reads it back to tell apart events that are otherwise alike.
XEvent ClientEvent(Window w, int type, int number) {
  XEvent e{};
  e.type = type;
  e.xany.window = w;
  e.words[10] = number;
  return e;
}

class Queues : public LayerTest {};

// The key is scheduled first but the send happens at its own moment, so the order must come from
// the times and not from the order of the calls. With the key at 20 and the send at 10, the client
// message is expected first.
TEST_F(Queues, ASentEventKeepsItsPlaceInTimeAmongTheWindowSystemsMessages) {
  struct Case {
    std::int64_t keyAt, sendAt;
    std::vector<int> order;
  };
  const Case cases[] = {
      {10, 20, {KeyPress, ClientMessage}},  // the waiting key press is older
      {20, 20, {KeyPress, ClientMessage}},  // equal times: the key first
      {20, 10, {ClientMessage, KeyPress}},
  };
  for (const Case& c : cases) {
    StartSession(20);
    Window top = TopLevel(100, 50, 400, 300, KeyPressMask);
    XMapWindow(display, top);
    // Drains what mapping the window caused before t0 is read, so the case starts from an empty
    // queue.
    RunScript();
    std::int64_t t0 = host->NowMilliseconds();
    host->KeyDown(t0 + c.keyAt, 'K');
    // Moves the clock to t0 + sendAt, so the send below takes place at that time. A key due by
    // then is already waiting, while a later one is still to come.
    host->Sleep(static_cast<w32::DWORD>(c.sendAt));
    XEvent sent = ClientEvent(top, ClientMessage, 7);
    ASSERT_EQ(XSendEvent(display, top, 0, 0, &sent), 1);
    std::vector<XEvent> events = RunScript({KeyPress, ClientMessage});
    EXPECT_EQ(Types(events), c.order) << c.keyAt << " " << c.sendAt;
  }
}

// There is a single slot for an event put back: the second call replaces the first event, which is
// lost. The slot is read before the Expose that mapping had already caused, so the program gets
// number 2 and then Expose.
TEST_F(Queues, PutBackHoldsOneEventAndComesFirst) {
  Window top = TopLevel(100, 50, 400, 300, ExposureMask);
  XMapWindow(display, top);
  XEvent first = ClientEvent(top, ButtonPress, 1), second = ClientEvent(top, ButtonPress, 2);
  XPutBackEvent(display, &first);
  XPutBackEvent(display, &second);
  std::vector<XEvent> events = RunScript();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].words[10], 2);
  EXPECT_EQ(events[0].xbutton.send_event, 0);  // put back as it was
  EXPECT_EQ(events[1].type, Expose);
}

// Counting has a side effect: events that no window selected are consumed and not just left out of
// the count. A mask set afterwards can't bring them back.
TEST_F(Queues, EventsQueuedDropsWhatNoWindowSelected) {
  Window quiet = TopLevel(100, 50, 400, 300);
  XMapWindow(display, quiet);
  EXPECT_EQ(XEventsQueued(display, 0), 0);
  EXPECT_TRUE(Waiting().pending.empty());
  w32::RECT update;
  EXPECT_FALSE(w32::GetUpdateRect(Handle(quiet), &update, 0));  // its paint is done with
  // Widens the mask only after the poll. If the poll had merely skipped the events, they would
  // match now and the next count would be 1.
  SetMask(quiet, ExposureMask | StructureNotifyMask | VisibilityChangeMask);
  EXPECT_EQ(XEventsQueued(display, 0), 0);  // what was dropped stays dropped

  Window wanting = TopLevel(10, 10, 50, 50, ExposureMask);
  XMapWindow(display, wanting);
  EXPECT_EQ(XEventsQueued(display, 0), 1);
  std::vector<XEvent> events = RunScript();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, Expose);
  EXPECT_EQ(events[0].xany.window, wanting);
  EXPECT_EQ(events[0].xexpose.width, 50);  // invalidated again when it is painted
  EXPECT_EQ(events[0].xexpose.height, 50);

  // A release with no press in force is not counted (under the grab, the pointer asks no window
  // which part it is over, so the release is the only message).
  SetMask(wanting, ButtonReleaseMask);
  XGrabPointer(display, wanting);
  host->MoveTo(host->NowMilliseconds() + 10, 30, 50);
  host->Release(host->NowMilliseconds() + 20);
  // Takes the clock past the move at 10 and the release at 20, so both have happened before the
  // poll. Without this wait a count of 0 would prove nothing.
  host->Sleep(30);
  EXPECT_EQ(XEventsQueued(display, 0), 0);
  XUngrabPointer(display);
}

// Neither window is given an event mask, yet the check calls return their events. A call that
// names a window must also leave another window's event of the same type in place: other is mapped
// first, but its MapNotify is still there after top's has been taken.
TEST_F(Queues, CheckCallsDeliverWithoutTheSelection) {
  Window top = TopLevel(100, 50, 400, 300);
  Window other = TopLevel(600, 50, 100, 100);
  XMapWindow(display, other);
  XMapWindow(display, top);
  XEvent e;
  EXPECT_EQ(XCheckTypedWindowEvent(display, top, MapNotify, &e), 1);
  EXPECT_EQ(e.xany.window, top);
  EXPECT_EQ(XCheckTypedEvent(display, MapNotify, &e), 1);
  EXPECT_EQ(e.xany.window, other);
  EXPECT_EQ(XCheckTypedEvent(display, MapNotify, &e), 0);
  EXPECT_EQ(XCheckTypedWindowEvent(display, top, Expose, &e), 1);
  EXPECT_EQ(e.xany.window, top);
  EXPECT_EQ(e.xexpose.width, 400);
  EXPECT_EQ(XCheckTypedEvent(display, VisibilityNotify, &e), 1);
  EXPECT_EQ(XCheckTypedEvent(display, KeyPress, &e), 0);
  EXPECT_EQ(XCheckTypedWindowEvent(display, 4711, Expose, &e), 0);

  // The put-back slot obeys the window filter as well. The check for top returns 0 and must leave
  // the event there for the check that names other.
  XEvent put = ClientEvent(other, ButtonPress, 3);
  XPutBackEvent(display, &put);
  EXPECT_EQ(XCheckTypedWindowEvent(display, top, ButtonPress, &e), 0);
  EXPECT_EQ(XCheckTypedWindowEvent(display, other, ButtonPress, &e), 1);
  EXPECT_EQ(e.words[10], 3);
}

// A check call has to search past events of other types without losing or reordering them. The 150
// numbered messages make a dropped, doubled or swapped one visible.
TEST_F(Queues, CheckCallsTakeSentEventsOfTheTypeAndKeepTheRestInOrder) {
  Window top = TopLevel(100, 50, 400, 300);
  for (int i = 0; i < 150; ++i) {
    XEvent e = ClientEvent(top, ClientMessage, i);
    ASSERT_EQ(XSendEvent(display, top, 0, 0, &e), 1);
    // The press goes in right after message 120, so 121 messages lie ahead of it and 29 behind it.
    if (i == 120) {
      XEvent press = ClientEvent(top, ButtonPress, 1000);
      ASSERT_EQ(XSendEvent(display, top, 0, 0, &press), 1);
    }
  }
  XEvent e;
  ASSERT_EQ(XCheckTypedEvent(display, ButtonPress, &e), 1);
  EXPECT_EQ(e.words[10], 1000);
  EXPECT_EQ(e.xbutton.send_event, 1);
  // Taking a sent press starts a grab just as a real press would, even when it was fetched by a
  // check call.
  EXPECT_EQ(tirmex::xl::Pointer().grabWindow, top);
  EXPECT_EQ(XCheckTypedEvent(display, ButtonRelease, &e), 0);  // none of that type: all kept
  std::vector<int> numbers;
  for (const XEvent& x : RunScript({ClientMessage})) numbers.push_back(x.words[10]);
  ASSERT_EQ(numbers.size(), 150u);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(numbers[static_cast<std::size_t>(i)], i);
}

namespace {
// Kept at namespace scope because a window procedure is a plain function and can't capture a
// test's local variables.
std::vector<w32::UINT> gForeignMessages;
w32::LRESULT ForeignProc(w32::HWND h, w32::UINT m, w32::WPARAM w, w32::LPARAM l) {
  gForeignMessages.push_back(m);
  return w32::DefWindowProcA(h, m, w, l);
}
}  // namespace

// The foreign window's message is posted first, so the check call meets it before the one it
// wants. It must pass that message on to ForeignProc and go on searching.
TEST_F(Queues, CheckCallsHandAWindowThatIsNotTheLayersItsOwnMessage) {
  w32::WNDCLASSA wc;
  wc.lpfnWndProc = &ForeignProc;
  wc.lpszClassName = "foreign";
  ASSERT_NE(w32::RegisterClassA(&wc), 0);
  w32::HWND foreign = w32::CreateWindowExA(0, "foreign", "", 0x02CF0000, 0, 0, 100, 100, 0, 0, 0, 0);
  Window top = TopLevel(100, 50, 400, 300);
  // Creating the window already sent messages to ForeignProc. They are cleared so that the final
  // comparison sees only what the check call handed over.
  gForeignMessages.clear();
  // The size 1 by 2 differs from top's 400 by 300, so a mix-up of the two messages would show in
  // the width checked below.
  w32::PostMessageA(foreign, w32::WM_SIZE, 0, w32::MAKELPARAM(1, 2));
  w32::PostMessageA(Handle(top), w32::WM_SIZE, 0, w32::MAKELPARAM(400, 300));
  Waiting().pending.clear();  // the creation's own sizes
  XEvent e;
  ASSERT_EQ(XCheckTypedEvent(display, ConfigureNotify, &e), 1);
  EXPECT_EQ(e.xany.window, top);
  EXPECT_EQ(e.xconfigure.width, 400);
  // Comparing the whole list also shows that the message was dispatched exactly once.
  EXPECT_EQ(gForeignMessages, std::vector<w32::UINT>{w32::WM_SIZE});
}

// Without the protocol the close request gives no event, and with it the program gets one
// ClientMessage. In both cases the window must stay open and visible, because closing it is left
// to the program.
TEST_F(Queues, TheCloseBoxAsksTheProgramOnlyAfterTheProtocolIsSet) {
  for (bool protocols : {false, true}) {
    StartSession(20);
    Window top = TopLevel(100, 50, 400, 300);
    if (protocols) {
      Atom atom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
      EXPECT_EQ(XSetWMProtocols(display, top, &atom, 1), 0);
    }
    XMapWindow(display, top);
    RunScript();
    host->CloseBox(host->NowMilliseconds() + 10, Handle(top));
    std::vector<XEvent> events = RunScript({ClientMessage});
    ASSERT_EQ(events.size(), protocols ? 1u : 0u);
    if (protocols) {
      EXPECT_EQ(events[0].xclient.message, -32000);
      EXPECT_EQ(events[0].xany.window, top);
    }
    EXPECT_TRUE(w32::IsWindow(Handle(top)));  // never closed by the window system
    EXPECT_TRUE(w32::IsWindowVisible(Handle(top)));
  }
}

// The first argument of SetWindowTimer starts the timer with 1 and stops it with 0, and both calls
// must return nonzero. The ticks arrive although the window was given no event mask.
TEST_F(Queues, TheWindowTimerTicksOncePerSecondUntilStopped) {
  Window top = TopLevel(100, 50, 400, 300);
  XMapWindow(display, top);
  RunScript();
  ASSERT_NE(SetWindowTimer(1, top, 1000), 0u);
  std::vector<std::int64_t> ticks;
  std::int64_t start = host->NowMilliseconds();
  for (int second = 1; second <= 4; ++second) {
    host->Sleep(1000);
    // Polls before each XNextEvent, which would otherwise wait for an event when none is queued.
    while (XEventsQueued(display, 0) != 0) {
      XEvent e;
      XNextEvent(display, &e);
      EXPECT_EQ(e.type, TimerNotify);
      EXPECT_EQ(e.xany.window, top);
      ticks.push_back(host->NowMilliseconds() - start);
    }
  }
  EXPECT_EQ(ticks.size(), 4u);
  EXPECT_NE(SetWindowTimer(0, top, 0), 0u);
  // Three more periods pass, so a timer that still ran would have left a tick to find.
  host->Sleep(3000);
  EXPECT_EQ(XEventsQueued(display, 0), 0);
}

// Windows keeps producing WM_PAINT for as long as a window has an update region. The layer must
// therefore validate the window even when it passes no Expose on, or the same paint would come
// back endlessly.
TEST_F(Queues, APaintOfAWindowThatDoesNotSelectExposureIsValidated) {
  Window top = TopLevel(100, 50, 400, 300, StructureNotifyMask);
  XMapWindow(display, top);
  RunScript();
  w32::RECT update;
  EXPECT_FALSE(w32::GetUpdateRect(Handle(top), &update, 0));
  w32::MSG m;
  EXPECT_FALSE(w32::PeekMessageA(&m, 0, w32::WM_PAINT, w32::WM_PAINT, w32::PM_NOREMOVE));
}

// Keys typed ahead of a poll: Shift+a, b, Shift+c all wait when the program looks ahead.
struct TypedKey {
  int type;
  int keycode;
  // A Shift press and its release both carry 0 here: the key's own bit is not counted, only
  // modifiers held besides it.
  int state;
  bool shiftDown;    // GetKeyState while the event is handled
  const char* text;  // XLookupString of a press
};
// Ten events, five of them presses. The unshifted b between two shifted letters exposes a Shift
// state that leaks from one event into another.
constexpr TypedKey kTypedAbC[] = {
    {KeyPress, w32::VK_SHIFT, 0, true, ""},   {KeyPress, 'A', ShiftMask, true, "A"},
    {KeyRelease, 'A', ShiftMask, true, ""},   {KeyRelease, w32::VK_SHIFT, 0, false, ""},
    {KeyPress, 'B', 0, false, "b"},           {KeyRelease, 'B', 0, false, ""},
    {KeyPress, w32::VK_SHIFT, 0, true, ""},   {KeyPress, 'C', ShiftMask, true, "C"},
    {KeyRelease, 'C', ShiftMask, true, ""},   {KeyRelease, w32::VK_SHIFT, 0, false, ""},
};

enum class Taking { OneByOne, PollFirst, PollBeforeLookup, CheckPresses };

// However far the program looks ahead, each event must carry the Shift state of its own moment, in
// its state field, in GetKeyState and in the looked-up text.
TEST_F(Queues, KeysTakenOutAheadKeepTheirOwnShift) {
  const struct {
    const char* name;
    Taking taking;
  } cases[] = {
      {"no look-ahead", Taking::OneByOne},
      {"a poll before each event", Taking::PollFirst},
      {"a poll between the event and its lookup", Taking::PollBeforeLookup},
      {"presses checked for after a poll", Taking::CheckPresses},
  };
  for (const auto& c : cases) {
    StartSession(20);
    Window top = TopLevel(100, 50, 400, 300, KeyPressMask | KeyReleaseMask);
    XMapWindow(display, top);
    RunScript();
    ASSERT_TRUE(host->Type(host->NowMilliseconds() + 10, "AbC"));
    host->Sleep(100);  // all typed before the program looks
    if (c.taking != Taking::OneByOne) {
      // Ten events wait here and the answer is still 1, so the result says whether something
      // waits, not how much.
      ASSERT_EQ(XEventsQueued(display, 0), 1) << c.name;
      // GetKeyState is negative while a key is down. The first waiting event is a Shift press, and
      // the poll must not apply it before the program takes it.
      EXPECT_GE(w32::GetKeyState(w32::VK_SHIFT), 0) << c.name << ": looking ahead pressed Shift";
    }
    std::vector<TypedKey> expected;
    for (const TypedKey& k : kTypedAbC)
      if (c.taking != Taking::CheckPresses || k.type == KeyPress) expected.push_back(k);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const TypedKey& want = expected[i];
      XEvent e{};
      if (c.taking == Taking::CheckPresses) {
        ASSERT_EQ(XCheckTypedEvent(display, KeyPress, &e), 1) << c.name << " #" << i;
      } else {
        if (c.taking == Taking::PollFirst) ASSERT_EQ(XEventsQueued(display, 0), 1) << c.name << " #" << i;
        XNextEvent(display, &e);
      }
      // This poll may read on to later keys. The checks below must still see the keyboard as it
      // was for the event in hand.
      if (c.taking == Taking::PollBeforeLookup) XEventsQueued(display, 0);
      EXPECT_EQ(e.type, want.type) << c.name << " #" << i;
      EXPECT_EQ(e.xkey.keycode, want.keycode) << c.name << " #" << i;
      EXPECT_EQ(e.xkey.state, want.state) << c.name << " #" << i;
      EXPECT_EQ(w32::GetKeyState(w32::VK_SHIFT) < 0, want.shiftDown) << c.name << " #" << i;
      if (e.type != KeyPress) continue;
      char text[4] = {};
      KeySym sym = 0;
      int n = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
      EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), want.text) << c.name << " #" << i;
    }
    // Checking only for presses leaves the five releases queued, so one poll still answers 1. The
    // other ways have taken everything.
    EXPECT_EQ(XEventsQueued(display, 0), c.taking == Taking::CheckPresses ? 1 : 0) << c.name;
  }
}

// Covers a sent event in both places it can wait: one already moved to the pending list by the
// poll, the other not yet fetched. Neither may be delivered after the display is closed.
TEST_F(Queues, ClosingTheDisplayLeavesNoMessageOnAFreedEvent) {
  Window top = TopLevel(100, 50, 400, 300);
  XEvent e = ClientEvent(top, ClientMessage, 1);
  XSendEvent(display, top, 0, 0, &e);
  XSendEvent(display, top, 0, 0, &e);
  EXPECT_EQ(XEventsQueued(display, 0), 1);  // one waits in the pending-message list now
  XCloseDisplay(display);
  EXPECT_TRUE(RunScript({ClientMessage}).empty());
  XEvent got;
  EXPECT_EQ(XCheckTypedEvent(display, ClientMessage, &got), 0);
}

}  // namespace
