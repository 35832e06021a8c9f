// The message queue: posted messages and arrived input in arrival order, WM_PAINT and WM_TIMER
// made when nothing else waits, the key state, and the window timers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/clock.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "platform/win32/window_state.hpp"

namespace w32 {
namespace detail {

namespace {

// Both bounds zero mean no filter, as PeekMessage callers expect; otherwise the bounds are
// inclusive, so first = last = WM_PAINT lets only WM_PAINT through.
bool InRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONUP);
}

// Bit 0x80 of a key's byte is "held down". The caller passes the state saved when the input
// arrived, so the flags stay right however late the message is taken.
WPARAM MouseFlags(const std::array<BYTE, 256>& keys) {
  WPARAM flags = 0;
  if ((keys[VK_LBUTTON] & 0x80) != 0) flags |= MK_LBUTTON;
  if ((keys[VK_RBUTTON] & 0x80) != 0) flags |= MK_RBUTTON;
  if ((keys[VK_MBUTTON] & 0x80) != 0) flags |= MK_MBUTTON;
  if ((keys[VK_SHIFT] & 0x80) != 0) flags |= MK_SHIFT;
  if ((keys[VK_CONTROL] & 0x80) != 0) flags |= MK_CONTROL;
  return flags;
}

// Mouse input goes to the capture window in its client coordinates, else to the window under the
// pointer after asking it which part was hit; a press activates an inactive top-level first.
bool RouteMouse(QueueEntry& e, UINT clientMessage, UINT frameMessage, bool press) {
  WindowSystem& s = System();
  POINT pt = e.msg.pt;
  e.msg.wParam = MouseFlags(e.keys);
  // Capture skips the hit test and the activation. Positions are client coordinates even outside
  // the window: a pointer at x = 90 with the client origin at x = 100 gives -10.
  if (const Window* capture = Find(s.capture)) {
    POINT o = ScreenOrigin(*capture, true);
    e.msg.hwnd = s.capture;
    e.msg.message = clientMessage;
    e.msg.lParam = MAKELPARAM(pt.x - o.x, pt.y - o.y);
    return true;
  }
  HWND target = WindowFromScreenPoint(pt.x, pt.y);
  if (target == 0) return false;
  LRESULT part = Send(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  // The window's procedure has just run and may have destroyed the window, so the handle is looked
  // up again. The same holds after Activate below, and it is what lets the later code dereference
  // Find(target).
  if (Find(target) == nullptr) return false;
  if (press) {
    HWND top = TopLevelOf(target);
    if (s.active != top) Activate(top, true);
    if (Find(target) == nullptr) return false;
  }
  e.msg.hwnd = target;
  if (part == HTCLIENT) {
    POINT o = ScreenOrigin(*Find(target), true);
    e.msg.message = clientMessage;
    e.msg.lParam = MAKELPARAM(pt.x - o.x, pt.y - o.y);
    return true;
  }
  // Hit codes of zero and below name no part of a window, so the input is dropped. For a frame
  // part the message carries the hit code in wParam, in place of the button flags, and screen
  // coordinates in lParam.
  if (part <= HTNOWHERE) return false;
  e.msg.message = frameMessage;
  e.msg.wParam = static_cast<WPARAM>(part);
  e.msg.lParam = MAKELPARAM(pt.x, pt.y);
  return true;
}

// Keys go to the focus window; with none, to the active window as system keys.
bool RouteKey(QueueEntry& e) {
  WindowSystem& s = System();
  if (Find(s.focus) != nullptr) {
    e.msg.hwnd = s.focus;
    return true;
  }
  // Without a focus window the plain key messages become their system forms; keys that arrived as
  // system keys already keep theirs. With no active window either, the caller drops the key.
  if (Find(s.active) == nullptr) return false;
  e.msg.hwnd = s.active;
  if (e.msg.message == WM_KEYDOWN) e.msg.message = WM_SYSKEYDOWN;
  if (e.msg.message == WM_KEYUP) e.msg.message = WM_SYSKEYUP;
  return true;
}

// One row for each button number; the columns are press and release in the client area, then press
// and release on the frame.
constexpr UINT kButtonMessages[3][4] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP},
    {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_NCRBUTTONDOWN, WM_NCRBUTTONUP},
    {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_NCMBUTTONDOWN, WM_NCMBUTTONUP},
};

// Turns the arrived input at `index` into its message, in its place, or drops it when it reaches
// no window. Window procedures run meanwhile (WM_NCHITTEST, activation), so the entry leaves the
// queue while it is routed and goes back by its sequence number.
void ConvertArrived(std::size_t index) {
  WindowSystem& s = System();
  // A copy is needed because the erase below destroys the element. While the entry is out of the
  // queue, a window procedure that runs its own message loop cannot route the same input a second
  // time.
  QueueEntry e = s.queue[index];
  s.queue.erase(s.queue.begin() + static_cast<std::ptrdiff_t>(index));
  RawKind kind = e.raw;
  e.raw = RawKind::None;
  bool routed = false;
  switch (kind) {
    case RawKind::MouseMove:
      routed = RouteMouse(e, WM_MOUSEMOVE, WM_NCMOUSEMOVE, false);
      break;
    case RawKind::Button: {
      const UINT* m = kButtonMessages[std::clamp(e.rawButton, 0, 2)];
      routed = RouteMouse(e, e.rawDown ? m[0] : m[1], e.rawDown ? m[2] : m[3], e.rawDown);
      break;
    }
    case RawKind::Key:
      routed = RouteKey(e);
      break;
    case RawKind::None:
      routed = true;
      break;
  }
  if (!routed) return;
  // The index may be stale by now, so the place is found anew. With 5, 7 and 9 queued and 7 being
  // routed, a message posted meanwhile gets 10 and the entry still goes in before 9. This relies
  // on the queue staying sorted by sequence number.
  auto at = std::find_if(s.queue.begin(), s.queue.end(), [&](const QueueEntry& q) { return q.sequence > e.sequence; });
  s.queue.insert(at, e);
}

// Scans from the front for the first message that `wanted` accepts, routing each raw entry it
// meets on the way, even one the filter then passes over. Routing happens once: a peek without
// remove leaves the finished message in the queue, with its window already chosen.
template <class Wanted>
bool TakeQueued(MSG* msg, bool remove, Wanted wanted) {
  WindowSystem& s = System();
  for (std::size_t i = 0; i < s.queue.size();) {
    if (s.queue[i].raw != RawKind::None) {
      ConvertArrived(i);
      i = 0;  // routing may have changed the queue
      continue;
    }
    if (wanted(s.queue[i].msg)) {
      *msg = s.queue[i].msg;
      if (remove) {
        // The thread's key state moves forward only when input is taken, to the state saved at its
        // arrival. GetKeyState therefore matches the message being handled, while AsyncKeyState
        // may be ahead. Posted messages leave it alone.
        if (s.queue[i].input) s.threadKeys = s.queue[i].keys;
        s.queue.erase(s.queue.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return true;
    }
    ++i;
  }
  return false;
}

bool MatchesFilter(const MSG& m, HWND hwnd, UINT first, UINT last) {
  return (hwnd == 0 || m.hwnd == hwnd) && InRange(m.message, first, last);
}

// Depth first, a window before its children. A hidden window ends the search of its whole subtree,
// so a shown child of a hidden parent gets no paint message.
const Window* FirstToPaint(const Window& w, HWND hwnd) {
  if (!IsShown(w)) return nullptr;
  if (!IsRectEmpty(w.update) && (hwnd == 0 || hwnd == w.handle)) return &w;
  for (HWND child : w.children)
    if (const Window* c = Find(child))
      if (const Window* found = FirstToPaint(*c, hwnd)) return found;
  return nullptr;
}

// The message is made from the window's update region and never queued, so it comes back on each
// call until that region is empty. Taking it with remove changes nothing here.
bool PaintMessage(MSG* msg, HWND hwnd) {
  WindowSystem& s = System();
  // A program that polls its queue between every two steps of a long computation looks here each time.
  if (s.nothingToPaintAt == s.invalidations) return false;
  for (HWND top : s.topLevels) {
    const Window* w = Find(top);
    if (w == nullptr) continue;
    if (const Window* p = FirstToPaint(*w, hwnd)) {
      *msg = MSG{p->handle, WM_PAINT, 0, 0, GetTickCount(), s.cursor};
      return true;
    }
  }
  // Only a search over all windows proves that nothing needs painting; one limited to `hwnd` may
  // have passed over others. The shortcut above holds as long as every new invalidation changes
  // the counter.
  if (hwnd == 0) s.nothingToPaintAt = s.invalidations;
  return false;
}

// Picks the timer longest overdue; on a tie the earlier one in the list wins. Missed ticks are
// merged: with period 100, due 1000 and now 1250, taking the tick adds 100 * (250 / 100 + 1) =
// 300, so the next is due at 1300. Without remove the timer stays due.
bool TimerMessage(MSG* msg, HWND hwnd, bool remove) {
  WindowSystem& s = System();
  // A run peeks between its steps; with no timer there is no need to read the clock each time.
  if (s.timers.empty()) return false;
  std::int64_t now = ClockMilliseconds();
  Timer* best = nullptr;
  for (Timer& t : s.timers)
    if ((hwnd == 0 || t.hwnd == hwnd) && t.due <= now && (best == nullptr || t.due < best->due)) best = &t;
  if (best == nullptr) return false;
  *msg = MSG{best->hwnd, WM_TIMER, best->id, 0, static_cast<DWORD>(now), s.cursor};
  // One tick waits at most: taking it schedules the next one past now, on the timer's own beat.
  if (remove) best->due += best->period * ((now - best->due) / best->period + 1);
  return true;
}

// The earliest due time among the timers this filter could return, or -1 (no deadline for the
// host) when there is none. Timers outside the filter must not count: nobody would take their
// overdue tick, and GetMessageA would wake at once again and again.
std::int64_t NextTimerDue(HWND hwnd, UINT first, UINT last) {
  if (!InRange(WM_TIMER, first, last)) return -1;
  std::int64_t next = -1;
  for (const Timer& t : System().timers)
    if ((hwnd == 0 || t.hwnd == hwnd) && (next < 0 || t.due < next)) next = t.due;
  return next;
}

// The order sets the priority: queued messages and input, then painting, then timers. `idle` is
// set for polling callers only; GetMessageA clears it because it goes on to wait in the host.
bool PeekCore(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove, bool idle) {
  WindowSystem& s = System();
  if (s.host != nullptr) s.host->DeliverPendingInput();
  if (TakeQueued(msg, remove, [&](const MSG& m) { return MatchesFilter(m, hwnd, first, last); })) return true;
  if (InRange(WM_PAINT, first, last) && PaintMessage(msg, hwnd)) return true;
  if (InRange(WM_TIMER, first, last) && TimerMessage(msg, hwnd, remove)) return true;
  if (idle && s.host != nullptr) s.host->IdlePoll();
  return false;
}

std::int64_t NextSequence() { return System().nextSequence++; }

// Stamps the entry with the cursor and key state of this moment, so callers must update both
// before they call. The target window is chosen later, when the queue is read.
void AppendArrived(QueueEntry e) {
  WindowSystem& s = System();
  e.sequence = NextSequence();
  e.input = true;
  e.msg.time = GetTickCount();
  e.msg.pt = s.cursor;
  e.keys = s.asyncKeys;
  s.queue.push_back(e);
}

// Bit 0x80 is "down" and bit 0x01 the toggle. Two full presses from zero run 0x81, 0x01, 0x80,
// 0x00; a repeated press while the key is held leaves the toggle alone.
void PressKey(BYTE vk, bool down) {
  BYTE& k = System().asyncKeys[vk];
  if (down) {
    if ((k & 0x80) == 0) k ^= 0x01;  // each new press flips the toggle
    k |= 0x80;
  } else {
    k &= static_cast<BYTE>(~0x80);
  }
}

void InjectKeyEvent(BYTE vk, bool down, BYTE scan) {
  WindowSystem& s = System();
  // Read before PressKey changes it, since it tells a repeat from a first press.
  bool wasDown = (s.asyncKeys[vk] & 0x80) != 0;
  PressKey(vk, down);
  // Alt's own release still counts as an Alt key, although PressKey has already cleared its down
  // bit.
  bool alt = (s.asyncKeys[VK_MENU] & 0x80) != 0 || (vk == VK_MENU && !down);
  bool control = (s.asyncKeys[VK_CONTROL] & 0x80) != 0;
  // Alt (without Control) and F10 make system keys.
  bool system = !control && (alt || vk == VK_F10);
  QueueEntry e;
  e.raw = RawKind::Key;
  e.rawVk = vk;
  e.rawScan = scan;
  e.msg.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  e.msg.wParam = vk;
  // The key message layout: repeat count 1, scan code in bits 16 to 23, Alt in bit 29, previously
  // down in bit 30, release in bit 31. With scan 0 and no Alt, a first press gives 0x00000001, a
  // repeat 0x40000001 and a release 0xC0000001.
  std::uint32_t l = 1u | (static_cast<std::uint32_t>(scan) << 16);
  if (alt) l |= 1u << 29;
  if (wasDown || !down) l |= 1u << 30;
  if (!down) l |= 1u << 31;
  e.msg.lParam = static_cast<LPARAM>(l);
  AppendArrived(e);
}

struct OemKey {
  BYTE vk;
  char plain;
  char shifted;
};
constexpr OemKey kOemKeys[] = {
    {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
    {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},
};
// Indexed by the digit itself, so it starts with the character above 0: entry 2 is '@'.
// KeyOfCharacter searches it the other way round.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// The Latin-1 character of a key press on the United States layout, -1 for none.
int CharacterOfKey(WPARAM vk, LPARAM lParam, const std::array<BYTE, 256>& keys) {
  bool shift = (keys[VK_SHIFT] & 0x80) != 0;
  bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
  bool control = (keys[VK_CONTROL] & 0x80) != 0;
  bool alt = (keys[VK_MENU] & 0x80) != 0;
  // InjectCharacter puts the character in the scan code bits. This comes before the modifier
  // tests, so held keys do not change it.
  if (vk == VK_PACKET) return (static_cast<std::uint32_t>(lParam) >> 16) & 0xFF;
  if (control && alt) return -1;
  if (vk >= 'A' && vk <= 'Z') {
    // Control with a letter gives the control codes 1 to 26: Control+C is 'C' - 'A' + 1 = 3.
    if (control) return static_cast<int>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other, for letters only; 32 is the distance from 'A' to 'a'.
    return (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk + 32);
  }
  if (control) {
    if (vk == VK_RETURN) return 10;
    if (vk == VK_BACK) return 127;
    if (vk == VK_ESCAPE) return 27;
    return -1;
  }
  if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : static_cast<int>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<int>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: break;
  }
  for (const OemKey& k : kOemKeys)
    if (k.vk == vk) return shift ? k.shifted : k.plain;
  return -1;
}

}  // namespace

void DropQueuedFor(HWND hwnd) {
  auto& q = System().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const QueueEntry& e) { return e.msg.hwnd == hwnd; }), q.end());
}

void DropTimersFor(HWND hwnd) {
  auto& t = System().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

void ClearQueue() {
  WindowSystem& s = System();
  s.queue.clear();
  s.timers.clear();
}

// Takes the next mouse message whatever its window and leaves the other messages queued, though
// raw input ahead of it is routed on the way. It neither waits nor makes paint or timer messages.
bool TakeMouseMessage(MSG* msg) {
  WindowSystem& s = System();
  if (s.host != nullptr) s.host->DeliverPendingInput();
  return TakeQueued(msg, true, [](const MSG& m) { return IsMouseMessage(m.message); });
}

void ReportStall(const char* where) {
  std::fprintf(stderr,
               "window side: %s waits for input that can never come (no message queued, no timer, no "
               "host to bring input)\n",
               where);
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail

using namespace detail;

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (msg == nullptr || (hwnd != 0 && Find(hwnd) == nullptr)) return FALSE;
  return PeekCore(msg, hwnd, first, last, (remove & PM_REMOVE) != 0, true) ? TRUE : FALSE;
}

// Returns -1 for a null `msg` or a window that does not exist. The window is checked on each round
// because routing input runs window procedures, which may destroy it. After a wait the whole
// search starts again, whether input or a timer ended it.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (msg == nullptr) return -1;
  for (;;) {
    if (hwnd != 0 && Find(hwnd) == nullptr) return -1;
    if (PeekCore(msg, hwnd, first, last, true, false)) return TRUE;
    Host* host = System().host;
    // ReportStall aborts the process, so `host` is not null below.
    if (host == nullptr) ReportStall("GetMessageA");
    host->WaitForInput(NextTimerDue(hwnd, first, last));
  }
}

// A zero `hwnd` queues a message for no window: the message loop receives it, but DispatchMessageA
// does nothing with it.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowSystem& s = System();
  if (hwnd != 0 && Find(hwnd) == nullptr) return FALSE;
  QueueEntry e;
  e.sequence = NextSequence();
  e.msg = MSG{hwnd, message, wParam, lParam, GetTickCount(), s.cursor};
  s.queue.push_back(e);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == 0) return 0;
  return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Uses the thread's key state, which is that of the key message just taken, so it should be called
// before another input message is removed. TRUE means that `msg` is a key message, even when no
// character results, as for a release or an arrow key.
BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_KEYUP && m != WM_SYSKEYUP) return FALSE;
  if (m == WM_KEYUP || m == WM_SYSKEYUP) return TRUE;
  WindowSystem& s = System();
  int ch = CharacterOfKey(msg->wParam, msg->lParam, s.threadKeys);
  if (ch < 0) return TRUE;
  // The character is taken next, before any input that came after its key.
  QueueEntry e;
  // One below the front keeps the queue sorted: before an entry numbered 12 the character gets 11.
  // With a fresh, higher number, ConvertArrived would put raw input 12 back ahead of the
  // character.
  e.sequence = s.queue.empty() ? NextSequence() : s.queue.front().sequence - 1;
  e.msg = MSG{msg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(ch), msg->lParam, msg->time,
              msg->pt};
  s.queue.push_front(e);
  return TRUE;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  // Widening through signed char copies bit 0x80 into the high byte, so a held key reads as
  // negative, while the toggle stays in bit 0: 0x81 becomes -127.
  return static_cast<SHORT>(static_cast<signed char>(System().threadKeys[static_cast<std::size_t>(virtualKey)]));
}

BOOL GetKeyboardState(BYTE* keys) {
  if (keys == nullptr) return FALSE;
  std::copy(System().threadKeys.begin(), System().threadKeys.end(), keys);
  return TRUE;
}

BOOL SetKeyboardState(const BYTE* keys) {
  if (keys == nullptr) return FALSE;
  std::copy(keys, keys + System().threadKeys.size(), System().threadKeys.begin());
  return TRUE;
}

UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, std::nullptr_t) {
  WindowSystem& s = System();
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  // Win32's shortest period.
  std::int64_t period = std::max<std::int64_t>(milliseconds, 10);
  // Without a window the caller's id is ignored and a free nonzero one is assigned, so each such
  // call adds a timer. With a window, an id already in use restarts that timer with the new
  // period.
  if (hwnd == 0) {
    do {
      id = s.nextThreadTimer++;
    } while (std::any_of(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == 0 && t.id == id; }) ||
             id == 0);
  }
  std::int64_t due = ClockMilliseconds() + period;
  for (Timer& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = period;
      t.due = due;
      return hwnd == 0 || id != 0 ? id : 1;
    }
  }
  s.timers.push_back(Timer{hwnd, id, period, due});
  return hwnd == 0 || id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& t = System().timers;
  auto end = std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  bool found = end != t.end();
  t.erase(end, t.end());
  return found ? TRUE : FALSE;
}

void InjectMouseMove(int x, int y) {
  WindowSystem& s = System();
  // The cursor moves at once, before the message is taken; the entry keeps its own copy of the
  // position.
  s.cursor = POINT{x, y};
  QueueEntry e;
  e.raw = RawKind::MouseMove;
  AppendArrived(e);
}

void InjectButton(int button, bool down) {
  static constexpr BYTE kButtonKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  button = std::clamp(button, 0, 2);
  // Done before the entry is made, so a press message has its own button among the MK_ flags and a
  // release does not.
  PressKey(kButtonKeys[button], down);
  QueueEntry e;
  e.raw = RawKind::Button;
  e.rawButton = button;
  e.rawDown = down;
  AppendArrived(e);
}

BYTE AsyncKeyState(BYTE virtualKey) { return System().asyncKeys[virtualKey]; }

void SetKeyState(BYTE virtualKey, bool down, bool toggled) {
  WindowSystem& s = System();
  BYTE state = static_cast<BYTE>((down ? 0x80 : 0) | (toggled ? 0x01 : 0));
  s.asyncKeys[virtualKey] = state;
  // Nothing reports it as a message, so GetKeyState sees it at once.
  s.threadKeys[virtualKey] = state;
}

// Finds the key and Shift state that type a character on the United States layout, the reverse of
// CharacterOfKey with Caps Lock off. 'a' gives key 'A' without Shift, '@' gives key '2' with it. A
// character without a key returns false and leaves both outputs untouched.
bool KeyOfCharacter(BYTE character, BYTE* virtualKey, bool* shift) {
  if (virtualKey == nullptr || shift == nullptr) return false;
  unsigned char c = character;
  BYTE vk = 0;
  bool shifted = false;
  if (c >= 'a' && c <= 'z') {
    vk = static_cast<BYTE>(c - 32);
  } else if (c >= 'A' && c <= 'Z') {
    vk = c;
    shifted = true;
  } else if (c >= '0' && c <= '9') {
    vk = c;
  } else {
    for (int d = 0; d < 10 && vk == 0; ++d)
      if (kShiftedDigits[d] == static_cast<char>(c)) {
        vk = static_cast<BYTE>('0' + d);
        shifted = true;
      }
    for (const OemKey& k : kOemKeys) {
      if (vk != 0) break;
      if (k.plain == static_cast<char>(c)) vk = k.vk;
      if (k.shifted == static_cast<char>(c)) {
        vk = k.vk;
        shifted = true;
      }
    }
    switch (c) {
      case ' ': vk = VK_SPACE; break;
      case '\t': vk = VK_TAB; break;
      case '\n': case '\r': vk = VK_RETURN; break;
      case '\b': vk = VK_BACK; break;
      default: break;
    }
  }
  if (vk == 0) return false;
  *virtualKey = vk;
  *shift = shifted;
  return true;
}

void InjectKey(BYTE virtualKey, bool down) { InjectKeyEvent(virtualKey, down, 0); }

void InjectCharacter(BYTE character, bool down) { InjectKeyEvent(VK_PACKET, down, character); }

}  // namespace w32
