/*
 * Checks how mouse and key input on a headless host turns into pointer and key events, with the
 * right window, coordinates, modifier state and text. Most tests run a table of cases: each case
 * starts a new session, makes and maps its windows, schedules input at rising times, then lets
 * RunScript deliver the events to compare. The layer's own pointer state, such as the focus
 * window, is checked afterwards, since it decides where later input goes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/xlayer/layer_fixture.hpp"

namespace {

using namespace tirmex_test;
using w32::MouseButton;

// A top-level T at (100, 50), 400 x 300 (its inside from (104, 73) on the screen), with children A
// at (10, 10) and B at (200, 10), each 100 x 50, and a second top-level U at (600, 350).
class Pointer : public LayerTest {
 protected:
  // Must run after each StartSession, since the windows belong to that session. The final
  // RunScript drains the events of mapping, so a case sees only those its own steps cause.
  void MakeWindows() {
    // The masks differ on purpose: T selects buttons but no motion, A selects motion only while a
    // button is down, B selects all motion, and U is given no mask.
    t = TopLevel(100, 50, 400, 300, ButtonPressMask | ButtonReleaseMask);
    a = Child(t, 10, 10, 100, 50, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask);
    b = Child(t, 200, 10, 100, 50, PointerMotionMask | ButtonMotionMask);
    u = TopLevel(600, 350, 200, 100);
    for (Window w : {a, b, u, t}) XMapWindow(display, w);
    RunScript();
  }
  Window t = 0, a = 0, b = 0, u = 0;
};

struct Expected {
  int type;
  char window;  // 'T', 'A', 'B'
  // The place is relative to the inside of the window named above. For motion the button is
  // written as 0 and not compared.
  int x, y, button;
};

struct PointerCase {
  const char* name;
  // Each step receives the time at which its input is to happen and schedules it on the host.
  std::vector<std::function<void(w32::HeadlessHost&, std::int64_t)>> steps;
  std::vector<Expected> events;
};

using H = w32::HeadlessHost;

// A press ties the pointer to the window under it until that button is released. Motion and the
// release go to that window, even from outside it, and a second button is ignored meanwhile.
TEST_F(Pointer, PressesReleasesAndMotionFollowTheImplicitGrab) {
  // A's inside starts at (104 + 10, 73 + 10) = (114, 83) on the screen, so a press at (120, 90) is
  // (6, 7) in A. Dragged to (320, 100), over B, it reads (206, 17), still counted from A. In the
  // third case T gets no motion event because it does not select motion.
  const PointerCase cases[] = {
      {"a second button while one is down gives nothing, nor does its release",
       {[](H& h, std::int64_t t) { h.MoveTo(t, 120, 90); }, [](H& h, std::int64_t t) { h.Press(t); },
        [](H& h, std::int64_t t) { h.Press(t, MouseButton::Right); },
        [](H& h, std::int64_t t) { h.Release(t, MouseButton::Right); }, [](H& h, std::int64_t t) { h.Release(t); }},
       {{ButtonPress, 'A', 6, 7, Button1}, {ButtonRelease, 'A', 6, 7, Button1}}},
      {"motion and the release elsewhere go to the pressed window, continuing its coordinates",
       {[](H& h, std::int64_t t) { h.MoveTo(t, 120, 90); }, [](H& h, std::int64_t t) { h.Press(t); },
        [](H& h, std::int64_t t) { h.MoveTo(t, 320, 100); }, [](H& h, std::int64_t t) { h.Release(t); }},
       {{ButtonPress, 'A', 6, 7, Button1}, {MotionNotify, 'A', 206, 17, 0}, {ButtonRelease, 'A', 206, 17, Button1}}},
      {"a framed window pressed and released over another top-level",
       {[](H& h, std::int64_t t) { h.MoveTo(t, 150, 200); }, [](H& h, std::int64_t t) { h.Press(t, MouseButton::Middle); },
        [](H& h, std::int64_t t) { h.MoveTo(t, 620, 380); },
        [](H& h, std::int64_t t) { h.Release(t, MouseButton::Middle); }},
       {{ButtonPress, 'T', 46, 127, Button2}, {ButtonRelease, 'T', 516, 307, Button2}}},
      {"motion without a button reaches only a window that selects every motion",
       {[](H& h, std::int64_t t) { h.MoveTo(t, 130, 95); }, [](H& h, std::int64_t t) { h.MoveTo(t, 310, 90); }},
       {{MotionNotify, 'B', 6, 7, 0}}},
  };
  for (const PointerCase& c : cases) {
    StartSession(20);
    MakeWindows();
    std::int64_t at = host->NowMilliseconds();
    // The time is raised before it is passed on, so the first step falls 10 ms after the start and
    // the others follow 10 ms apart.
    for (const auto& step : c.steps) step(*host, at += 10);
    std::vector<XEvent> events = RunScript({ButtonPress, ButtonRelease, MotionNotify});
    // Stops the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(events.size(), c.events.size()) << c.name;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Expected& x = c.events[i];
      Window w = x.window == 'A' ? a : x.window == 'B' ? b : t;
      const XButtonEvent& e = events[i].xbutton;
      EXPECT_EQ(e.type, x.type) << c.name << " #" << i;
      EXPECT_EQ(e.window, w) << c.name << " #" << i;
      if (x.type == MotionNotify) {
        EXPECT_EQ(events[i].xmotion.x, x.x) << c.name << " #" << i;
        EXPECT_EQ(events[i].xmotion.y, x.y) << c.name << " #" << i;
      } else {
        EXPECT_EQ(e.x, x.x) << c.name << " #" << i;
        EXPECT_EQ(e.y, x.y) << c.name << " #" << i;
        EXPECT_EQ(e.button, x.button) << c.name << " #" << i;
      }
    }
    // Each case releases what it pressed, so no button may count as down at the end. The full name
    // is needed because Pointer alone means the fixture here.
    EXPECT_FALSE(tirmex::xl::Pointer().buttonDown) << c.name;
  }
}

// The click at (310, 90) lands in clicks and the one at (120, 90) in keys. Only the latter selects
// key presses, so only it may take the focus.
TEST_F(Pointer, AClickGivesTheKeyboardOnlyToAWindowThatTakesKeys) {
  Window top = TopLevel(100, 50, 400, 300);
  Window keys = Child(top, 10, 10, 100, 50, ButtonPressMask | KeyPressMask);
  Window clicks = Child(top, 200, 10, 100, 50, ButtonPressMask);
  // Selects key presses like keys does, so not being mapped is the only thing that can keep the
  // focus from it.
  Window unmapped = Child(top, 10, 100, 100, 50, KeyPressMask);
  for (Window w : {keys, clicks, top}) XMapWindow(display, w);
  RunScript();
  host->Click(host->NowMilliseconds() + 10, 310, 90);
  RunScript();
  // No window has the focus yet, because the only click so far went to a window that takes no
  // keys.
  EXPECT_EQ(tirmex::xl::Pointer().focusWindow, -1);
  host->Click(host->NowMilliseconds() + 10, 120, 90);
  RunScript();
  EXPECT_EQ(tirmex::xl::Pointer().focusWindow, keys);
  // Clicks the window that takes no keys while keys has the focus. The x typed 10 ms later must
  // still reach keys.
  host->Click(host->NowMilliseconds() + 10, 310, 90);
  host->Type(host->NowMilliseconds() + 20, "x");
  std::vector<XEvent> presses = RunScript({KeyPress});
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].xkey.window, keys);
  // The keycode names the key and not the character, so a typed small x is reported as capital X.
  EXPECT_EQ(presses[0].xkey.keycode, 'X');
  XSetInputFocus(display, clicks, 0, 0);    // takes no keys
  XSetInputFocus(display, unmapped, 0, 0);  // not mapped
  EXPECT_EQ(tirmex::xl::Pointer().focusWindow, keys);
}

// The place is computed through every parent, including frames and borders, and is given even when
// it lies outside the window asked about.
TEST_F(Pointer, QueryPointerGivesThePlaceInsideTheWindow) {
  Window top = TopLevel(100, 50, 400, 300);
  Window child = Child(top, 10, 20, 100, 50);
  // The last argument is a border of 3, which moves the inside of this window to (104 + 10 + 3, 73
  // + 10 + 3) = (117, 86) on the screen. Its child inner then starts at (122, 91).
  Window bordered = Child(top, 10, 10, 200, 100, 0, 3);
  Window inner = Child(bordered, 5, 5, 20, 20);
  for (Window w : {child, bordered, inner, top}) XMapWindow(display, w);
  host->MoveTo(host->NowMilliseconds() + 10, 200, 150);
  RunScript();
  struct Case {
    Window w;
    int x, y;
  };
  // Window 0 stands for the screen, so its answer is the root position itself. For inner, (200 -
  // 122, 150 - 91) gives (78, 59), well outside its 20 by 20 area.
  for (const Case& c : {Case{0, 200, 150}, Case{top, 96, 77}, Case{child, 86, 57}, Case{inner, 78, 59}}) {
    Window root = -1, under = -1;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    std::uint32_t mask = 99;
    EXPECT_EQ(XQueryPointer(display, c.w, &root, &under, &rootX, &rootY, &x, &y, &mask), 1);
    EXPECT_EQ(rootX, 200);
    EXPECT_EQ(rootY, 150);
    EXPECT_EQ(x, c.x) << c.w;
    EXPECT_EQ(y, c.y) << c.w;
    // Window 0 has no handle of its own to convert with, so it is left out of this second check.
    if (c.w != 0) {
      // The same place as the window system finds inside the window.
      w32::POINT p{200, 150};
      w32::ScreenToClient(Handle(c.w), &p);
      EXPECT_EQ(p.x, c.x) << c.w;
      EXPECT_EQ(p.y, c.y) << c.w;
    }
  }
}

struct KeyExpected {
  int type;
  int keycode;
  // Modifiers in force besides the key itself. Caps Lock is a toggle, so its bit already shows on
  // the release of the press that turned it on.
  int state;
};

struct KeyCase {
  const char* name;
  std::vector<std::function<void(w32::HeadlessHost&, std::int64_t)>> steps;
  std::vector<KeyExpected> events;
  // True when the last key pressed was Alt and it has not been released since.
  bool altAloneAfter;
};

// Repeated Alt presses are swallowed only while Alt is alone. After Tab has come between, another
// Alt press is reported again and Alt counts as alone once more.
TEST_F(Pointer, ModifierStatesAndAltAlone) {
  using w32::VK_CAPITAL;
  using w32::VK_CONTROL;
  using w32::VK_MENU;
  using w32::VK_SHIFT;
  using w32::VK_TAB;
  // Key with a modifier flag also presses and releases the modifier around the key, so that single
  // step gives four events.
  const KeyCase cases[] = {
      {"Alt pressed alone", {[](H& h, std::int64_t t) { h.KeyDown(t, VK_MENU); }}, {{KeyPress, VK_MENU, 0}}, true},
      {"Alt pressed again while alone gives nothing",
       {[](H& h, std::int64_t t) { h.KeyDown(t, VK_MENU); }, [](H& h, std::int64_t t) { h.KeyDown(t, VK_MENU); }},
       {{KeyPress, VK_MENU, 0}},
       true},
      {"Alt released",
       {[](H& h, std::int64_t t) { h.KeyDown(t, VK_MENU); }, [](H& h, std::int64_t t) { h.KeyUp(t, VK_MENU); }},
       {{KeyPress, VK_MENU, 0}, {KeyRelease, VK_MENU, 0}},
       false},
      {"Alt and Tab end Alt alone",
       {[](H& h, std::int64_t t) { h.KeyDown(t, VK_MENU); }, [](H& h, std::int64_t t) { h.KeyDown(t, VK_TAB); },
        [](H& h, std::int64_t t) { h.KeyDown(t, VK_MENU); }},
       {{KeyPress, VK_MENU, 0}, {KeyPress, VK_TAB, Mod1Mask}, {KeyPress, VK_MENU, 0}},
       true},
      {"Shift alone, then A with Shift",
       {[](H& h, std::int64_t t) { h.Key(t, 'A', w32::kShiftKey); }},
       {{KeyPress, VK_SHIFT, 0}, {KeyPress, 'A', ShiftMask}, {KeyRelease, 'A', ShiftMask}, {KeyRelease, VK_SHIFT, 0}},
       false},
      {"Control and A",
       {[](H& h, std::int64_t t) { h.Key(t, 'A', w32::kControlKey); }},
       {{KeyPress, VK_CONTROL, 0}, {KeyPress, 'A', ControlMask}, {KeyRelease, 'A', ControlMask}, {KeyRelease, VK_CONTROL, 0}},
       false},
      {"Caps Lock toggled on",
       {[](H& h, std::int64_t t) { h.Key(t, VK_CAPITAL); }, [](H& h, std::int64_t t) { h.KeyDown(t, 'A'); }},
       {{KeyPress, VK_CAPITAL, 0}, {KeyRelease, VK_CAPITAL, LockMask}, {KeyPress, 'A', LockMask}},
       false},
  };
  for (const KeyCase& c : cases) {
    StartSession(20);
    Window top = TopLevel(100, 50, 400, 300, KeyPressMask | KeyReleaseMask);
    XMapWindow(display, top);
    RunScript();
    std::int64_t at = host->NowMilliseconds();
    for (const auto& step : c.steps) step(*host, at += 10);
    std::vector<XEvent> events = RunScript({KeyPress, KeyRelease});
    ASSERT_EQ(events.size(), c.events.size()) << c.name;
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].type, c.events[i].type) << c.name << " #" << i;
      EXPECT_EQ(events[i].xkey.keycode, c.events[i].keycode) << c.name << " #" << i;
      EXPECT_EQ(events[i].xkey.state, c.events[i].state) << c.name << " #" << i;
      EXPECT_EQ(events[i].xkey.window, top) << c.name << " #" << i;
    }
    // This flag outlives the events and decides whether the next Alt press is reported, so it is
    // checked as well as the list.
    EXPECT_EQ(tirmex::xl::Pointer().altAlone, c.altAloneAfter) << c.name;
  }
}

struct LookupCase {
  const char* name;
  std::function<void(w32::HeadlessHost&, std::int64_t)> step;
  // Picks one press out of several: Shift with A gives a press of Shift first, which must not be
  // looked up.
  int keycode;  // of the press looked up
  KeySym keysym;
  std::string text;
};

// Keysym and text are separate results. Return, F1 and Delete have a keysym but no text, keypad 5
// has its own keysym and the text 5, and a key without a keysym gives 0 and no text.
TEST_F(Pointer, LookupStringGivesTheKeysymAndTheCharacter) {
  const LookupCase cases[] = {
      {"a letter", [](H& h, std::int64_t t) { h.Key(t, 'A'); }, 'A', 97, "a"},
      {"a capital", [](H& h, std::int64_t t) { h.Key(t, 'A', w32::kShiftKey); }, 'A', 65, "A"},
      {"Return", [](H& h, std::int64_t t) { h.Key(t, w32::VK_RETURN); }, w32::VK_RETURN, XK_Return, ""},
      {"keypad 5", [](H& h, std::int64_t t) { h.Key(t, w32::VK_NUMPAD0 + 5); }, w32::VK_NUMPAD0 + 5, XK_KP_0 + 5, "5"},
      {"F1", [](H& h, std::int64_t t) { h.Key(t, w32::VK_F1); }, w32::VK_F1, XK_F1, ""},
      {"Delete", [](H& h, std::int64_t t) { h.Key(t, w32::VK_DELETE); }, w32::VK_DELETE, XK_Delete, ""},
      {"a minus", [](H& h, std::int64_t t) { h.Key(t, w32::VK_OEM_MINUS); }, w32::VK_OEM_MINUS, '-', "-"},
      {"e acute", [](H& h, std::int64_t t) { h.Type(t, "\xE9"); }, w32::VK_PACKET, 0xE9, "\xE9"},
      {"y diaeresis has no character", [](H& h, std::int64_t t) { h.Type(t, "\xFF"); }, w32::VK_PACKET, 0xFF, ""},
      {"a key of no keysym", [](H& h, std::int64_t t) { h.Key(t, w32::VK_PAUSE); }, w32::VK_PAUSE, 0, ""},
  };
  for (const LookupCase& c : cases) {
    StartSession(20);
    Window top = TopLevel(100, 50, 400, 300, KeyPressMask);
    XMapWindow(display, top);
    RunScript();
    c.step(*host, host->NowMilliseconds() + 10);
    int looked = 0;
    // Looks the key up inside the callback, while the press is being handled, because the keyboard
    // may have moved on once the script has ended.
    RunScript([&](const XEvent& e) {
      if (e.type != KeyPress || e.xkey.keycode != c.keycode) return;
      // The filler shows up in the comparison if the lookup returns a length without writing the
      // characters. The -1 values below likewise reveal a result that was never set.
      char buffer[4] = {'?', '?', '?', '?'};
      KeySym sym = -1;
      int status = -1;
      int n = XLookupString(&e.xkey, buffer, sizeof buffer, &sym, &status);
      EXPECT_EQ(sym, c.keysym) << c.name;
      EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), c.text) << c.name;
      EXPECT_EQ(status, 0);
      ++looked;
    });
    // Makes sure the checks in the callback ran, and ran once. With no matching press they would
    // be skipped and the case would pass unnoticed.
    EXPECT_EQ(looked, 1) << c.name;
  }
}

}  // namespace
