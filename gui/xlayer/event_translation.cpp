// Event selection and translation: whether a window wants the event a message would give, and the
// event record made from the message, with the implicit pointer grab between a press and its
// release, the keyboard focus, the modifier state and the keysyms behind XLookupString.
#include <algorithm>
#include <array>

#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/user32.hpp"

namespace tirmex::xl {
namespace {

using namespace w32;

// Messages pass through two steps in a fixed order: IsEventSelected decides whether a window wants
// one, then TranslateMsgToEvent fills an XEvent from it and returns 0 when the message yields no
// event. Both steps read and change this shared pointer state, so the first is more than a query:
// it can move the grab or forget a press. A press records the button, grab window and origin that
// later moves and the release are measured by. Key events carry a copy of their message, which
// XLookupString replays to obtain a character.
PointerState gPointer;
// Indexed by virtual key. BuildKeysymTable fills it, and has to run before KeysymOf gives useful
// entries.
std::array<KeysymEntry, 256> gKeysyms{};

struct KeysymRow {
  BYTE first, last;  // a range of virtual keys with consecutive keysyms
  KeySym keysym;
  // 0 means the keysym is fixed by the row, 2 means the key gives no keysym. Keys without a row
  // get kind 1, whose character comes from replaying the key message.
  int kind;
};
constexpr KeysymRow kKeysymRows[] = {
    {VK_LBUTTON, VK_LBUTTON, 0, 2},
    {VK_RBUTTON, VK_RBUTTON, 0, 2},
    {VK_MBUTTON, VK_MBUTTON, 0, 2},
    {VK_PAUSE, VK_PAUSE, 0, 2},
    {VK_PRINT, VK_PRINT, 0, 2},
    {VK_EXECUTE, VK_EXECUTE, 0, 2},
    {VK_SNAPSHOT, VK_SNAPSHOT, 0, 2},
    {VK_CANCEL, VK_CANCEL, XK_Cancel, 0},
    {VK_BACK, VK_BACK, XK_BackSpace, 0},
    {VK_TAB, VK_TAB, XK_Tab, 0},
    {VK_CLEAR, VK_CLEAR, XK_Clear, 0},
    {VK_RETURN, VK_RETURN, XK_Return, 0},
    {VK_SHIFT, VK_SHIFT, XK_Shift_L, 0},
    {VK_CONTROL, VK_CONTROL, XK_Control_L, 0},
    {VK_MENU, VK_MENU, XK_Menu, 0},
    {VK_CAPITAL, VK_CAPITAL, XK_Caps_Lock, 0},
    {VK_ESCAPE, VK_ESCAPE, XK_Escape, 0},
    {VK_PRIOR, VK_PRIOR, XK_Prior, 0},
    {VK_NEXT, VK_NEXT, XK_Next, 0},
    {VK_END, VK_END, XK_End, 0},
    {VK_HOME, VK_HOME, XK_Home, 0},
    {VK_LEFT, VK_LEFT, XK_Left, 0},
    {VK_UP, VK_UP, XK_Up, 0},
    {VK_RIGHT, VK_RIGHT, XK_Right, 0},
    {VK_DOWN, VK_DOWN, XK_Down, 0},
    {VK_SELECT, VK_SELECT, XK_Select, 0},
    {VK_INSERT, VK_INSERT, XK_Insert, 0},
    {VK_DELETE, VK_DELETE, XK_Delete, 0},
    {VK_HELP, VK_HELP, XK_Help, 0},
    {VK_NUMPAD0, VK_NUMPAD9, XK_KP_0, 0},
    {VK_F1, VK_F24, XK_F1, 0},
    {VK_NUMLOCK, VK_NUMLOCK, XK_Num_Lock, 0},
    {VK_SCROLL, VK_SCROLL, XK_Scroll_Lock, 0},
};

// The number after the type tells how many of the three slots hold messages; the rest are zero
// padding. WM_SHOWWINDOW and WM_WINDOWPOSCHANGED stand under both MapNotify and UnmapNotify
// because TranslateShown picks the type only later, from the window's iconic flag.
constexpr EventTypeMessages kEventTypeMessages[] = {
    {KeyPress, 2, {WM_KEYDOWN, WM_SYSKEYDOWN, 0}},
    {KeyRelease, 2, {WM_KEYUP, WM_SYSKEYUP, 0}},
    {VisibilityNotify, 1, {kVisibilityMessage, 0, 0}},
    {FocusIn, 1, {WM_SETFOCUS, 0, 0}},
    {FocusOut, 1, {WM_KILLFOCUS, 0, 0}},
    {ConfigureNotify, 2, {WM_SIZE, WM_MOVE, 0}},
    {Expose, 1, {WM_PAINT, 0, 0}},
    {ButtonPress, 3, {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN}},
    {ButtonRelease, 3, {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP}},
    {MotionNotify, 1, {WM_MOUSEMOVE, 0, 0}},
    {MapNotify, 3, {kMapMessage, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED}},
    {UnmapNotify, 3, {kUnmapMessage, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED}},
};

bool IsButtonDown(UINT m) { return m == WM_LBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_RBUTTONDOWN; }
bool IsButtonUp(UINT m) { return m == WM_LBUTTONUP || m == WM_MBUTTONUP || m == WM_RBUTTONUP; }
bool IsKeyDown(UINT m) { return m == WM_KEYDOWN || m == WM_SYSKEYDOWN; }
bool IsKeyUp(UINT m) { return m == WM_KEYUP || m == WM_SYSKEYUP; }

// Anything that is not a left or middle message counts as Button3, so callers must pass only
// messages that IsButtonDown or IsButtonUp accepts.
int ButtonOf(UINT m) {
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) return Button1;
  if (m == WM_MBUTTONDOWN || m == WM_MBUTTONUP) return Button2;
  return Button3;
}

// An id that is not a window has an empty mask, so Selects can be asked about an unset focus or
// grab window without touching a record.
std::int32_t MaskOf(Window w) { return IsWindowId(w) ? Record(w).eventMask : 0; }
bool Selects(Window w, std::int32_t bits) { return (MaskOf(w) & bits) != 0; }
bool IsMapped(Window w) { return IsWindowId(w) && Record(w).mapped; }
bool Framed(Window w) { return IsFramedWindow(w) != 0; }

// The grab window takes the pointer while a button is down; another window that wants the event
// takes the grab over.
bool GrabWants(Window w, std::int32_t bits) {
  if (Selects(gPointer.grabWindow, bits) && IsMapped(gPointer.grabWindow)) return true;
  if (Selects(w, bits) && IsMapped(w)) {
    // This lasts beyond the test: TranslateMotion and TranslateButtonRelease then report the event
    // for the new window, and take its coordinates straight from lParam because w and the grab
    // window now agree.
    gPointer.grabWindow = w;
    return true;
  }
  return false;
}

// Ends the press without an event. The grab window, origin and ancestor keep their old values, and
// buttonDown tells whether they still govern pointer events.
void ClearPress() {
  gPointer.pressedButton = 0;
  gPointer.buttonDown = false;
}

// A window that does not want its moves and sizes still keeps its recorded geometry.
void UpdateGeometry(Window w, UINT message) {
  // The caller must have checked the id, since both the record and the handle table are indexed by
  // it.
  WindowRecord& r = Record(w);
  HWND hwnd = Table().handle[static_cast<std::size_t>(w)];
  if (message == WM_SIZE) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The client area of a bordered child includes its border on both sides: a client width of 104
    // with a border of 2 gives 100, from which the recorded outer width is made.
    int border = IsBorderedChild(w) ? r.borderWidth : 0;
    r.width = OuterWidthOf(w, client.right - 2 * border);
    r.height = OuterHeightOf(w, client.bottom - 2 * border);
  } else if (Framed(w)) {
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    r.x = outer.left;
    r.y = outer.top;
  }
}

// A pointer position on the screen in the grab window's terms, continuing the press's coordinates.
void GrabCoordinates(POINT screen, std::int32_t& x, std::int32_t& y) {
  // With a press at client x 10 and screen x 110 in a frameless window, the origin is 100, so a
  // pointer at screen x 150 gives 50. For a framed window the frame and title offsets were already
  // taken off the origin at the press, and taking them off again here cancels them out.
  x = screen.x - gPointer.grabOrigin.x;
  y = screen.y - gPointer.grabOrigin.y;
  if (Framed(gPointer.grabWindow)) {
    x -= kFrameWidth;
    y -= TitleBarOffset();
  }
}

// Writes seven consecutive 32-bit words, so the destination must be the first of seven adjacent
// fields in this order. XLookupString rebuilds the message from them.
void CopyMessage(const MSG& msg, std::int32_t* words) {
  words[0] = static_cast<std::int32_t>(msg.hwnd);
  words[1] = static_cast<std::int32_t>(msg.message);
  words[2] = static_cast<std::int32_t>(msg.wParam);
  words[3] = msg.lParam;
  words[4] = static_cast<std::int32_t>(msg.time);
  words[5] = msg.pt.x;
  words[6] = msg.pt.y;
}

// The high bit of the returned short marks a held key and makes the value negative. The state
// belongs to the message last taken from the queue, not to the moment of the call.
bool Down(int vk) { return GetKeyState(vk) < 0; }

int KeyState(const MSG& msg) {
  int state = 0;
  if (Down(VK_SHIFT)) state |= ShiftMask;
  // Caps Lock counts both while it is held (0x8000) and while it is toggled on (1).
  if ((GetKeyState(VK_CAPITAL) & 0x8001) != 0) state |= LockMask;
  if (Down(VK_CONTROL)) state |= ControlMask;
  if (Down(VK_MENU)) state |= Mod1Mask;
  // The press of a modifier does not report the modifier itself.
  if (IsKeyDown(msg.message)) {
    switch (msg.wParam) {
      case VK_SHIFT: state &= ~ShiftMask; break;
      case VK_CAPITAL: state &= ~LockMask; break;
      case VK_CONTROL: state &= ~ControlMask; break;
      case VK_MENU: state &= ~Mod1Mask; break;
      default: break;
    }
  }
  return state;
}

int TranslateButtonPress(XEvent& e, Window w, const MSG& msg) {
  // A second button pressed during a grab is dropped, so the grab stays with the first. Its
  // release is dropped as well, because TranslateButtonRelease compares the button with the
  // recorded one.
  if (gPointer.pressedButton != 0) return 0;
  XButtonEvent& b = e.xbutton;
  b.type = ButtonPress;
  b.button = ButtonOf(msg.message);
  b.x = LOWORD(static_cast<std::uint32_t>(msg.lParam));
  b.y = HIWORD(static_cast<std::uint32_t>(msg.lParam));
  b.state = StateFromMouseFlags(msg.wParam);
  b.time = static_cast<std::int32_t>(msg.time);
  gPointer.buttonDown = true;
  gPointer.pressedButton = b.button;
  gPointer.grabWindow = w;
  POINT origin = msg.pt;
  // These offsets must stay the same as those in GrabCoordinates, or positions in a framed window
  // would jump once the pointer leaves it.
  if (Framed(w)) {
    origin.x -= kFrameWidth;
    origin.y -= TitleBarOffset();
  }
  gPointer.grabOrigin = POINT{origin.x - b.x, origin.y - b.y};
  // Kept so that this top-level window losing the focus can end the press, whose release might
  // then go elsewhere.
  gPointer.grabAncestor = GetTopLevelAncestor(w);
  // The keyboard follows the click to a window that takes keys.
  if (IsMapped(w) && Selects(w, KeyPressMask)) gPointer.focusWindow = w;
  return 1;
}

int TranslateButtonRelease(XEvent& e, Window w, const MSG& msg) {
  int button = ButtonOf(msg.message);
  if (button != gPointer.pressedButton) return 0;
  XButtonEvent& b = e.xbutton;
  b.type = ButtonRelease;
  // Replaces the window TranslateMsgToEvent put in: the release belongs to the window holding the
  // grab, even when the pointer is over another.
  b.window = gPointer.grabWindow;
  gPointer.buttonDown = false;
  // lParam is relative to the window that received the message, so it serves only when that is the
  // grab window. Otherwise the screen position is converted.
  if (w == gPointer.grabWindow) {
    b.x = LOWORD(static_cast<std::uint32_t>(msg.lParam));
    b.y = HIWORD(static_cast<std::uint32_t>(msg.lParam));
  } else {
    GrabCoordinates(msg.pt, b.x, b.y);
  }
  b.button = button;
  b.state = StateFromMouseFlags(msg.wParam);
  b.time = static_cast<std::int32_t>(msg.time);
  gPointer.pressedButton = 0;
  return 1;
}

int TranslateMotion(XEvent& e, Window w, const MSG& msg) {
  XMotionEvent& m = e.xmotion;
  m.type = MotionNotify;
  // During a press the motion is reported for the grab window, as the release will be; without one
  // it stays with the window under the pointer.
  if (gPointer.buttonDown) {
    m.window = gPointer.grabWindow;
    if (w == gPointer.grabWindow) {
      m.x = LOWORD(static_cast<std::uint32_t>(msg.lParam));
      m.y = HIWORD(static_cast<std::uint32_t>(msg.lParam));
    } else {
      GrabCoordinates(msg.pt, m.x, m.y);
    }
  } else {
    m.x = LOWORD(static_cast<std::uint32_t>(msg.lParam));
    m.y = HIWORD(static_cast<std::uint32_t>(msg.lParam));
  }
  m.state = StateFromMouseFlags(msg.wParam);
  m.time = static_cast<std::int32_t>(msg.time);
  return 1;
}

int TranslateKey(XEvent& e, Window w, const MSG& msg) {
  bool altKey = msg.wParam == VK_MENU;
  // Holding Alt repeats WM_SYSKEYDOWN. Only the first is reported; altAlone suppresses the repeats
  // until Alt is released or Alt+Tab is pressed, after which the release may never arrive here.
  if (gPointer.altAlone && msg.message == WM_SYSKEYDOWN && altKey) return 0;
  XKeyEvent& k = e.xkey;
  k.type = IsKeyDown(msg.message) ? KeyPress : KeyRelease;
  k.state = KeyState(msg);
  if (msg.message == WM_SYSKEYDOWN && altKey) gPointer.altAlone = true;
  if ((IsKeyUp(msg.message) && altKey) || (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_TAB))
    gPointer.altAlone = false;
  k.keycode = static_cast<std::int32_t>(msg.wParam);
  CopyMessage(msg, &k.message_window);
  // System keys still need the default procedure for combinations such as Alt+F4. The key-up can
  // be withheld per window through keepSysKeyUp, since its default handling for Alt activates the
  // window menu.
  if (msg.message == WM_SYSKEYDOWN ||
      (msg.message == WM_SYSKEYUP && !Table().keepSysKeyUp[static_cast<std::size_t>(w)]))
    DefWindowProcA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  return 1;
}

int TranslatePaint(XEvent& e, Window w, bool wasInvalid) {
  HWND hwnd = Table().handle[static_cast<std::size_t>(w)];
  // A paint taken out early had its area validated: the whole window is due again.
  if (wasInvalid) InvalidateRect(hwnd, nullptr, TRUE);
  PAINTSTRUCT ps;
  // Nothing is drawn between these two calls. They fetch the invalid rectangle and validate it;
  // without that WM_PAINT would keep coming. A rectangle from (10, 20) to (110, 70) becomes an
  // Expose of 100 by 50 at (10, 20).
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  XExposeEvent& x = e.xexpose;
  x.type = Expose;
  x.count = 0;
  x.x = ps.rcPaint.left;
  x.y = ps.rcPaint.top;
  x.width = ps.rcPaint.right - ps.rcPaint.left;
  x.height = ps.rcPaint.bottom - ps.rcPaint.top;
  // Comes after BeginPaint, which may erase the background and would wipe out a border drawn
  // earlier.
  DrawWindowBorder(w);
  return 1;
}

int TranslateMove(XEvent& e, Window w) {
  WindowRecord& r = Record(w);
  // Only a framed window's position is read back from the system; others report the position
  // already in their record.
  if (Framed(w)) {
    RECT outer{};
    GetWindowRect(Table().handle[static_cast<std::size_t>(w)], &outer);
    r.x = outer.left;
    r.y = outer.top;
  }
  XConfigureEvent& c = e.xconfigure;
  c.type = ConfigureNotify;
  c.x = r.x;
  c.y = r.y;
  c.width = InnerWidth(w);
  c.height = InnerHeight(w);
  return 1;
}

int TranslateSize(XEvent& e, Window w, int clientWidth, int clientHeight) {
  WindowRecord& r = Record(w);
  XConfigureEvent& c = e.xconfigure;
  c.type = ConfigureNotify;
  c.x = r.x;
  c.y = r.y;
  c.width = clientWidth;
  c.height = clientHeight;
  // The event carries the inner size, while the record keeps the outer one, so the two must not be
  // exchanged.
  r.width = OuterWidthOf(w, clientWidth);
  r.height = OuterHeightOf(w, clientHeight);
  return 1;
}

int TranslateShown(XEvent& e, Window w) {
  // The type follows the recorded iconic flag, not the message's parameters, so the flag has to be
  // current before this runs. Owned popups are hidden or shown along with the window.
  if (Record(w).iconic) {
    e.type = UnmapNotify;
    ShowOwnedPopups(false, w);
  } else {
    e.type = MapNotify;
    ShowOwnedPopups(true, w);
  }
  return 1;
}

int TranslateClientEvent(XEvent& e, Window w, const MSG& msg) {
  const XEvent* queued = FindClientEvent(msg.lParam);
  if (queued == nullptr) return 0;
  // Copied before the removal, after which the pointer may no longer be valid. The copy replaces
  // the whole record, including the window set by TranslateMsgToEvent.
  e = *queued;
  RemoveClientEvent(msg.lParam);
  if (e.type == ButtonPress || e.type == ButtonRelease) e.xbutton.send_event = 1;
  // Only the grab window changes: buttonDown and pressedButton stay as they were, so a sent press
  // does not itself begin a grab.
  if (e.type == ButtonPress) gPointer.grabWindow = w;
  return 1;
}

// While a button is down, the pointer over a frame still moves and releases for the grab.
int TranslateOther(XEvent& e, Window w, const MSG& msg) {
  if (gPointer.buttonDown && (msg.message == WM_NCMOUSEMOVE || msg.message == WM_NCLBUTTONUP)) {
    MSG rewritten = msg;
    rewritten.message = msg.message == WM_NCMOUSEMOVE ? WM_MOUSEMOVE : WM_LBUTTONUP;
    if (msg.message == WM_NCLBUTTONUP) rewritten.lParam = 0;
    // A frame message's wParam is the frame part: the buttons held come from the key state.
    rewritten.wParam = 0;
    if (Down(VK_LBUTTON)) rewritten.wParam |= MK_LBUTTON;
    if (Down(VK_MBUTTON)) rewritten.wParam |= MK_MBUTTON;
    if (Down(VK_RBUTTON)) rewritten.wParam |= MK_RBUTTON;
    if (Down(VK_SHIFT)) rewritten.wParam |= MK_SHIFT;
    if (Down(VK_CONTROL)) rewritten.wParam |= MK_CONTROL;
    // The frame message was let through by default, so the rewritten one needs its own selection
    // test, which may also move the grab. The call after it goes only one level deep, as moves and
    // releases do not come back here.
    if (IsEventSelected(w, rewritten) == 0) return 0;
    return TranslateMsgToEvent(e, w, rewritten, false);
  }
  e.type = static_cast<std::int32_t>(msg.message);
  DispatchMessageA(&msg);
  return 1;
}

}  // namespace

PointerState& Pointer() { return gPointer; }
void ResetPointerState() { gPointer = PointerState{}; }

void BuildKeysymTable() {
  // Kind 1 is the default for keys without a row. A range row counts upward from its first key:
  // VK_F3 lies two past VK_F1 and gets XK_F1 + 2.
  gKeysyms.fill(KeysymEntry{0, 1});
  for (const KeysymRow& row : kKeysymRows)
    for (int vk = row.first; vk <= row.last; ++vk)
      gKeysyms[static_cast<std::size_t>(vk)] = KeysymEntry{row.kind == 0 ? row.keysym + (vk - row.first) : 0, row.kind};
}

// The mask keeps the index within 0 to 255 whatever the keycode, negative ones included.
const KeysymEntry& KeysymOf(int keycode) { return gKeysyms[static_cast<std::size_t>(keycode & 0xFF)]; }

// Returns null for types without a row, such as ClientMessage.
const EventTypeMessages* GetEventTypeMessages(int type) {
  for (const EventTypeMessages& row : kEventTypeMessages)
    if (row.type == type) return &row;
  return nullptr;
}

// Mouse flags carry neither Caps Lock nor Alt, so LockMask and Mod1Mask are not set here, unlike
// in KeyState.
int StateFromMouseFlags(WPARAM flags) {
  int state = 0;
  if ((flags & MK_SHIFT) != 0) state |= ShiftMask;
  if ((flags & MK_CONTROL) != 0) state |= ControlMask;
  if ((flags & MK_LBUTTON) != 0) state |= Button1Mask;
  if ((flags & MK_MBUTTON) != 0) state |= Button2Mask;
  if ((flags & MK_RBUTTON) != 0) state |= Button3Mask;
  return state;
}

int IsEventSelected(Window w, const MSG& msg) {
  UINT m = msg.message;
  Window focus = gPointer.focusWindow;
  // Keys are wanted if either the receiving window or the focus window selects them.
  if (IsKeyDown(m)) return Selects(w, KeyPressMask) || Selects(focus, KeyPressMask) ? 1 : 0;
  // The release of Alt passes even when nobody selects it, because TranslateKey must see it to
  // clear altAlone.
  if (IsKeyUp(m)) return Selects(w, KeyReleaseMask) || Selects(focus, KeyReleaseMask) || msg.wParam == VK_MENU ? 1 : 0;
  if (IsButtonDown(m)) return Selects(w, ButtonPressMask) ? 1 : 0;
  if (IsButtonUp(m)) {
    bool result = Selects(w, ButtonReleaseMask);
    if (gPointer.buttonDown) {
      if (GrabWants(w, ButtonReleaseMask)) return 1;
      // Nobody takes the release, so the press is forgotten here. Otherwise pressedButton would
      // stay set and TranslateButtonPress would drop later presses.
      ClearPress();
    }
    return result ? 1 : 0;
  }
  if (m == WM_MOUSEMOVE) {
    WPARAM flags = msg.wParam;
    // The flags must equal one button exactly: MK_LBUTTON passes, but MK_LBUTTON with MK_SHIFT or
    // a second button does not. The grab test below does not look at the flags.
    bool oneButton = flags == MK_LBUTTON || flags == MK_MBUTTON || flags == MK_RBUTTON;
    bool result = (Selects(w, ButtonMotionMask) && oneButton) || Selects(w, PointerMotionMask);
    if (gPointer.buttonDown && GrabWants(w, ButtonMotionMask)) return 1;
    return result ? 1 : 0;
  }
  if (m == WM_PAINT) return Selects(w, ExposureMask) && IsMapped(w) ? 1 : 0;
  if (m == WM_MOVE || m == WM_SIZE) {
    if (Selects(w, StructureNotifyMask)) return 1;
    if (IsWindowId(w)) UpdateGeometry(w, m);
    return 0;
  }
  if (m == WM_SHOWWINDOW || m == WM_WINDOWPOSCHANGED || m == kUnmapMessage || m == kMapMessage)
    return Selects(w, StructureNotifyMask) ? 1 : 0;
  if (m == WM_SETFOCUS || m == WM_KILLFOCUS) {
    if (Selects(w, FocusChangeMask)) return 1;
    // TranslateMsgToEvent does the same when the window selects focus changes; this covers the
    // case where the message goes no further.
    if (m == WM_KILLFOCUS && w == gPointer.grabAncestor) ClearPress();
    return 0;
  }
  if (m == kVisibilityMessage) return Selects(w, VisibilityChangeMask) ? 1 : 0;
  // Messages without a mask of their own pass, among them close requests, client events and frame
  // messages.
  return 1;
}

int TranslateMsgToEvent(XEvent& e, Window w, const MSG& msg, bool wasInvalid) {
  e.xany.window = w;
  // Comes before the handle table is indexed. The window field is already set, but the event has
  // no type when this returns 0.
  if (!IsWindowId(w)) return 0;
  RECT client{};
  GetClientRect(Table().handle[static_cast<std::size_t>(w)], &client);
  int border = HasBorder(w) != 0 ? CurrentBorderWidth() : 0;
  int clientWidth = client.right - 2 * border, clientHeight = client.bottom - 2 * border;
  UINT m = msg.message;
  if (IsButtonDown(m)) return TranslateButtonPress(e, w, msg);
  if (IsButtonUp(m)) return TranslateButtonRelease(e, w, msg);
  if (m == WM_MOUSEMOVE) return TranslateMotion(e, w, msg);
  if (IsKeyDown(m) || IsKeyUp(m)) return TranslateKey(e, w, msg);
  switch (m) {
    case WM_SETFOCUS:
      e.type = FocusIn;
      return 1;
    case WM_KILLFOCUS:
      e.type = FocusOut;
      if (w == gPointer.grabAncestor) ClearPress();
      return 1;
    case WM_PAINT:
      return TranslatePaint(e, w, wasInvalid);
    case WM_MOVE:
      return TranslateMove(e, w);
    case WM_SIZE:
      return TranslateSize(e, w, clientWidth, clientHeight);
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGED:
      return TranslateShown(e, w);
    case kCloseRequestMessage:
      e.type = ClientMessage;
      e.xclient.message = kDeleteWindowAtom;
      return 1;
    case kVisibilityMessage:
      e.type = VisibilityNotify;
      e.xvisibility.state = msg.wParam == 1 ? VisibilityUnobscured : VisibilityFullyObscured;
      return 1;
    case kUnmapMessage:
      e.type = UnmapNotify;
      return 1;
    case kMapMessage:
      e.type = MapNotify;
      return 1;
    case kClientEventMessage:
      return TranslateClientEvent(e, w, msg);
    case WM_NCHITTEST:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      // These travel as events whose type is the message number, with the whole message copied in.
      e.type = static_cast<std::int32_t>(m);
      CopyMessage(msg, &e.xmessage.message_window);
      return 1;
    default:
      return TranslateOther(e, w, msg);
  }
}

// ---- Keys, focus and pointer ----

int XLookupString(const XKeyEvent* event, char* buffer, int bufferSize, KeySym* keysym, int* status) {
  if (event == nullptr) return 0;
  const KeysymEntry& entry = KeysymOf(event->keycode);
  KeySym sym = 0;
  if (entry.kind == 0) {
    sym = entry.keysym;
  } else if (entry.kind == 1) {
    MSG key;
    key.hwnd = static_cast<HWND>(event->message_window);
    key.message = static_cast<UINT>(event->message);
    key.wParam = static_cast<WPARAM>(event->wparam);
    key.lParam = event->lparam;
    key.time = static_cast<DWORD>(event->time);
    key.pt = POINT{event->x_root, event->y_root};
    // Posts the character message to this thread's queue, from which it is then taken.
    TranslateMessage(&key);
    MSG ch;
    // Removing the message keeps the character from also reaching the main loop. The second range
    // serves keys pressed with Alt; when neither holds anything, the virtual key itself becomes
    // the keysym.
    if (PeekMessageA(&ch, 0, WM_CHAR, WM_DEADCHAR, PM_REMOVE) || PeekMessageA(&ch, 0, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE))
      sym = static_cast<KeySym>(ch.wParam);
    else
      sym = event->keycode;
  }
  if (keysym != nullptr) *keysym = sym;
  if (status != nullptr) *status = 0;
  char c = 0;
  int n = 0;
  if (sym > 0 && sym < 255) {
    c = static_cast<char>(sym);
    // Keypad digits lie outside the one-byte range and are turned into text: XK_KP_0 + 7 gives
    // '7'.
    n = 1;
  } else if (sym >= XK_KP_0 && sym <= XK_KP_9) {
    c = static_cast<char>('0' + (sym - XK_KP_0));
    n = 1;
  }
  // No terminator is written, so the caller must go by the returned count. Without a usable buffer
  // the count is 0, though the keysym has still been stored.
  if (n == 1 && buffer != nullptr && bufferSize > 0) buffer[0] = c;
  return buffer != nullptr && bufferSize > 0 ? n : 0;
}

void XSetInputFocus(Display, Window w, int, Time) {
  // A window that is unmapped or does not select key presses is ignored, and the focus stays where
  // it was.
  if (IsMapped(w) && Selects(w, KeyPressMask)) gPointer.focusWindow = w;
}

Bool XQueryPointer(Display, Window w, Window* root, Window* child, int* rootX, int* rootY, int* x, int* y,
                   std::uint32_t* mask) {
  // The answer starts from the last recorded cursor position; the system is not asked.
  POINT p = gPointer.lastCursor;
  if (root != nullptr) *root = kRootWindow;
  if (child != nullptr) *child = 0;
  if (mask != nullptr) *mask = 0;
  if (rootX != nullptr) *rootX = p.x;
  if (rootY != nullptr) *rootY = p.y;
  if (w > 0 && IsWindowId(w)) {
    Window cur = w;
    // Subtracts each window's position up to the framed one, whose frame offsets come off last.
    // With the cursor at x 300, a child at 20, its framed parent at 100 and an offset of 4, the
    // result is 176. The step limit ends the walk should the parent links form a loop.
    for (int steps = 0; IsWindowId(cur) && steps < kWindowSlots; ++steps) {
      p.x -= Record(cur).x;
      p.y -= Record(cur).y;
      if (Framed(cur)) {
        int dx = 0, dy = 0;
        GetFrameOffsets(dx, dy);
        p.x -= dx;
        p.y -= dy;
        break;
      }
      cur = Record(cur).parent;
    }
  }
  if (x != nullptr) *x = p.x;
  if (y != nullptr) *y = p.y;
  return 1;
}

int XGrabPointer(Display, Window w, Bool, std::uint32_t, int, int, Window, Cursor, Time) {
  // Capture directs mouse messages to this window. It is separate from the implicit grab in
  // gPointer, which neither this call nor XUngrabPointer changes.
  if (IsWindowId(w)) SetCapture(Table().handle[static_cast<std::size_t>(w)]);
  return 0;
}

int XUngrabPointer(Display, Time) {
  ReleaseCapture();
  return 0;
}

}  // namespace tirmex::xl
