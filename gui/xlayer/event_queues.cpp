// Event queues and delivery: the pending-message list (the messages the window system sends straight
// to a window procedure, and the layer's own map, unmap and visibility messages), the put-back
// slot and the client events of XSendEvent, and the order in which XNextEvent, XEventsQueued and
// the check calls take them.
#include <algorithm>
#include <array>
#include <vector>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/clock.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"

namespace tirmex::xl {
namespace {

using namespace w32;

Queues gQueues;
PutOffDrawProc gPutOffDraw = nullptr;

constexpr UINT kLastOrdinaryMessage = 0xFFFE;

bool IsKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }
bool IsInputMessage(UINT m) {
  return IsKeyMessage(m) || (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONUP);
}
bool IsButtonRelease(UINT m) { return m == WM_LBUTTONUP || m == WM_MBUTTONUP || m == WM_RBUTTONUP; }
int ReleasedButton(UINT m) { return m == WM_LBUTTONUP ? Button1 : m == WM_MBUTTONUP ? Button2 : Button3; }
bool IsLockKey(WPARAM vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

// The wake-up that a window procedure posts while XNextEvent waits.
bool IsWakeUp(const MSG& msg) { return msg.hwnd == 0 && msg.message == WM_NULL; }

HWND HandleOf(Window w) { return IsWindowId(w) ? Table().handle[static_cast<std::size_t>(w)] : 0; }

// A node leaves the pending-message list to be handled: GetKeyState, and the characters
// TranslateMessage makes, answer as when its message was taken.
void TakeKeysOf(const PendingNode& node) {
  if (node.keysKept) SetKeyboardState(node.keys.data());
}

// A client event's message left the window system's queue.
void NoteTaken(const MSG& msg) {
  if (msg.message != kClientEventMessage) return;
  for (Queues::ClientEvent& c : gQueues.clientEvents)
    if (c.id == msg.lParam) c.inQueue = false;
}

const Queues::ClientEvent* OldestWaitingClientEvent() {
  for (const Queues::ClientEvent& c : gQueues.clientEvents)
    if (c.inQueue) return &c;
  return nullptr;
}

// The next message of the window system's queue: a client event keeps its place in time among the
// ordinary messages (an ordinary one of the same time goes first); blocks when nothing waits. The
// layer knows which client events wait and when they were sent, so it never searches the queue for
// them past input that a drag started meanwhile must still receive.
void TakeQueueMessage(MSG& msg) {
  if (const Queues::ClientEvent* client = OldestWaitingClientEvent()) {
    MSG ordinary;
    if (PeekMessageA(&ordinary, 0, 0, kLastOrdinaryMessage, PM_NOREMOVE) && ordinary.time <= client->time) {
      PeekMessageA(&msg, 0, 0, kLastOrdinaryMessage, PM_REMOVE);
      return;
    }
    if (PeekMessageA(&msg, 0, kClientEventMessage, kClientEventMessage, PM_REMOVE)) {
      NoteTaken(msg);
      return;
    }
    // Its window went away with the message: none waits any more.
    for (Queues::ClientEvent& c : gQueues.clientEvents) c.inQueue = false;
  }
  gQueues.waiting = true;
  gQueues.wakePosted = false;
  GetMessageA(&msg, 0, 0, 0);
  gQueues.waiting = false;
  NoteTaken(msg);
}

void DispatchSystemKey(Window w, const MSG& msg) {
  if (msg.message == WM_SYSKEYDOWN ||
      (msg.message == WM_SYSKEYUP && !(IsWindowId(w) && Table().keepSysKeyUp[static_cast<std::size_t>(w)])))
    DispatchMessageA(&msg);
}

// What becomes of a message no window wants.
void Unwanted(Window w, const MSG& msg) {
  PointerState& p = Pointer();
  if (IsButtonRelease(msg.message)) {
    p.buttonDown = false;
    if (p.pressedButton == ReleasedButton(msg.message)) p.pressedButton = 0;
  }
  if (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) DispatchSystemKey(w, msg);
  if (((msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) && msg.wParam == VK_MENU) ||
      (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_TAB))
    p.altAlone = false;
  // A paint nobody draws is done with: left invalid, it would come back at every wait.
  if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
}

// Steps of XNextEvent after a message was taken; true when it gave the event.
bool Deliver(XEvent& event, const MSG& msg, bool wasInvalid) {
  PointerState& p = Pointer();
  if (IsWakeUp(msg)) return false;
  if (msg.message == WM_SYSKEYUP) {
    p.pressedButton = 0;
    p.buttonDown = false;
  }
  if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE || msg.message == WM_NCLBUTTONDOWN)
    p.lastCursor = msg.pt;
  Window w = WindowOfHandle(msg.hwnd);
  if (w > 0) {
    if (!p.buttonDown) p.lastWindow = w;
  } else if (!p.buttonDown || !IsInputMessage(msg.message)) {
    // A window that is not the layer's (a dialog of the system's own, the spy window); only the
    // pointer and keys of a press in force belong to the last window.
    DispatchMessageA(&msg);
    return false;
  } else {
    w = p.lastWindow;
  }
  if (IsKeyMessage(msg.message) && IsWindowId(p.focusWindow)) w = p.focusWindow;
  bool produced = false;
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_LWIN || msg.wParam == VK_RWIN)) {
    DispatchMessageA(&msg);
  } else if (IsEventSelected(w, msg) != 0) {
    produced = TranslateMsgToEvent(event, w, msg, wasInvalid) != 0;
  } else {
    Unwanted(w, msg);
  }
  // The keyboard lights follow their keys.
  if (IsKeyMessage(msg.message) && IsLockKey(msg.wParam)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return produced;
}

bool MatchesWindow(const XEvent& e, Window only) { return only < 0 || e.xany.window == only; }

// Client events of the type: those already in the pending-message list first, then those of the
// window system's queue, taken one by one; the ones passed over keep their order.
bool TakeTypedClientEvent(int type, Window only, XEvent& event) {
  for (auto it = gQueues.pending.begin(); it != gQueues.pending.end(); ++it) {
    if (it->msg.message != kClientEventMessage) continue;
    if (only >= 0 && it->msg.hwnd != HandleOf(only)) continue;
    const XEvent* queued = FindClientEvent(it->msg.lParam);
    if (queued == nullptr || queued->type != type || !MatchesWindow(*queued, only)) continue;
    MSG msg = it->msg;
    gQueues.pending.erase(it);
    return TranslateMsgToEvent(event, only >= 0 ? only : WindowOfHandle(msg.hwnd), msg, false) != 0;
  }
  HWND filter = only >= 0 ? HandleOf(only) : 0;
  if ((only >= 0 && filter == 0) || OldestWaitingClientEvent() == nullptr) return false;
  std::vector<MSG> passed;
  MSG msg;
  bool found = false;
  while (PeekMessageA(&msg, filter, kClientEventMessage, kClientEventMessage, PM_REMOVE)) {
    NoteTaken(msg);
    const XEvent* queued = FindClientEvent(msg.lParam);
    if (queued == nullptr) continue;  // its event is gone (the display was closed)
    if (queued->type == type && MatchesWindow(*queued, only)) {
      found = TranslateMsgToEvent(event, only >= 0 ? only : WindowOfHandle(msg.hwnd), msg, false) != 0;
      break;
    }
    passed.push_back(msg);
  }
  for (const MSG& m : passed) PutNotQueableMsg(m);
  return found;
}

Bool CheckTypedEvent(int type, Window only, XEvent* event) {
  if (event == nullptr) return 0;
  *event = XEvent{};
  if (only >= 0 && !IsWindowId(only)) return 0;
  if (gQueues.putBackFull && gQueues.putBack.type == type && MatchesWindow(gQueues.putBack, only)) {
    *event = gQueues.putBack;
    gQueues.putBackFull = false;
    return 1;
  }
  if (TakeTypedClientEvent(type, only, *event)) return 1;
  const EventTypeMessages* row = GetEventTypeMessages(type);
  if (row == nullptr) return 0;
  HWND filter = only >= 0 ? HandleOf(only) : 0;
  PointerState& p = Pointer();
  for (int i = 0; i < row->count; ++i) {
    UINT message = row->messages[i];
    for (;;) {
      MSG msg;
      bool wasInvalid = false;
      bool fromList = TakeNotQueableMsg(message, only, msg, wasInvalid) != 0;
      if (!fromList && !PeekMessageA(&msg, filter, message, message, PM_REMOVE)) break;
      Window w = only;
      if (w < 0) {
        w = WindowOfHandle(msg.hwnd);
        if (p.buttonDown && (fromList || type == ButtonRelease || type == MotionNotify)) w = p.grabWindow;
      }
      if (!IsWindowId(w)) {
        // Not a window of the layer's: it gets its message, and the search goes on.
        DispatchMessageA(&msg);
        if (message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
        continue;
      }
      return TranslateMsgToEvent(*event, w, msg, wasInvalid) != 0 ? 1 : 0;
    }
  }
  return 0;
}

}  // namespace

Queues& Waiting() { return gQueues; }

void ResetQueues() { gQueues = Queues{}; }

MSG LayerMessage(Window w, UINT message, WPARAM wParam) {
  MSG msg;
  msg.hwnd = HandleOf(w);
  msg.message = message;
  msg.wParam = wParam;
  return msg;
}

int PutNotQueableMsg(const MSG& msg) {
  PendingNode node;
  node.msg = msg;
  if (msg.message == WM_PAINT) {
    RECT update{};
    node.wasInvalid = GetUpdateRect(msg.hwnd, &update, FALSE) != 0;
  }
  gQueues.pending.push_back(node);
  // XNextEvent waits on the window system's queue: a wake-up there lets it find this message.
  if (gQueues.waiting && !gQueues.wakePosted) {
    PostMessageA(0, WM_NULL, 0, 0);
    gQueues.wakePosted = true;
  }
  return 1;
}

void PutNotQueableMsgOrReport(const MSG& msg, int number) {
  if (PutNotQueableMsg(msg) == 0) SpyPrintf("Error:PutNotQueableMsg()%d\n", number);
}

int TakeNotQueableMsg(UINT message, Window w, MSG& msg, bool& wasInvalid) {
  HWND hwnd = w >= 0 ? HandleOf(w) : 0;
  if (w >= 0 && hwnd == 0) return 0;
  for (auto it = gQueues.pending.begin(); it != gQueues.pending.end(); ++it) {
    if (it->msg.message != message || (w >= 0 && it->msg.hwnd != hwnd)) continue;
    msg = it->msg;
    wasInvalid = it->wasInvalid;
    TakeKeysOf(*it);
    gQueues.pending.erase(it);
    return 1;
  }
  return 0;
}

const XEvent* FindClientEvent(std::int32_t id) {
  for (const Queues::ClientEvent& c : gQueues.clientEvents)
    if (c.id == id) return &c.event;
  return nullptr;
}

void RemoveClientEvent(std::int32_t id) {
  gQueues.clientEvents.remove_if([id](const Queues::ClientEvent& c) { return c.id == id; });
}

int IsCountedRelease(const MSG& msg) { return IsButtonRelease(msg.message) && Pointer().pressedButton == 0 ? 0 : 1; }

void SetPutOffDrawProc(PutOffDrawProc proc) { gPutOffDraw = proc; }

void XNextEvent(Display, XEvent* event) {
  if (event == nullptr) return;
  if (gPutOffDraw != nullptr) gPutOffDraw(1);
  for (;;) {
    *event = XEvent{};
    if (gQueues.putBackFull) {
      *event = gQueues.putBack;
      gQueues.putBackFull = false;
      return;
    }
    MSG msg;
    bool wasInvalid = false;
    if (!gQueues.pending.empty()) {
      msg = gQueues.pending.front().msg;
      wasInvalid = gQueues.pending.front().wasInvalid;
      TakeKeysOf(gQueues.pending.front());
      gQueues.pending.pop_front();
    } else {
      TakeQueueMessage(msg);
    }
    if (Deliver(*event, msg, wasInvalid)) return;
  }
}

int XEventsQueued(Display, int) {
  if (gPutOffDraw != nullptr) gPutOffDraw(0);
  MSG msg;
  // A press on a frame part is tracked by the system until its release, which it takes from the
  // queue itself: while such a press waits here, looking further ahead would hide that release.
  bool framePress = std::any_of(gQueues.pending.begin(), gQueues.pending.end(),
                                [](const auto& p) { return p.msg.message == WM_NCLBUTTONDOWN; });
  // Taking a message sets the key state; looking ahead must not, so each message keeps its own
  // for when it is handled and the state of the last one handled comes back.
  std::array<BYTE, 256> handled{};
  GetKeyboardState(handled.data());
  while (!framePress && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    NoteTaken(msg);
    PutNotQueableMsg(msg);
    PendingNode& taken = gQueues.pending.back();
    taken.keysKept = true;
    GetKeyboardState(taken.keys.data());
    // Taken out now and painted later: its window is marked to be invalidated again then.
    if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
    framePress = msg.message == WM_NCLBUTTONDOWN;
  }
  SetKeyboardState(handled.data());
  std::size_t count = gQueues.pending.size();
  for (auto it = gQueues.pending.begin(); count > 0 && it != gQueues.pending.end(); --count) {
    MSG m = it->msg;
    Window w = WindowOfHandle(m.hwnd);
    if (w < 0) {
      TakeKeysOf(*it);
      it = gQueues.pending.erase(it);
      DispatchMessageA(&m);
      continue;
    }
    if (IsEventSelected(w, m) != 0 && IsCountedRelease(m) != 0) return 1;
    // Dropped unheard, it is handled all the same: the key state moves past it.
    TakeKeysOf(*it);
    it = gQueues.pending.erase(it);
  }
  return 0;
}

Bool XCheckTypedEvent(Display, int type, XEvent* event) { return CheckTypedEvent(type, -1, event); }

Bool XCheckTypedWindowEvent(Display, Window w, int type, XEvent* event) {
  if (!IsWindowId(w)) return 0;
  return CheckTypedEvent(type, w, event);
}

void XPutBackEvent(Display, const XEvent* event) {
  if (event == nullptr) return;
  gQueues.putBack = *event;
  gQueues.putBackFull = true;
}

Status XSendEvent(Display, Window w, Bool, std::int32_t, const XEvent* event) {
  if (!IsWindowId(w) || event == nullptr) return 0;
  std::int32_t id = gQueues.nextClientEventId++;
  gQueues.clientEvents.push_back({id, *event, GetTickCount(), true});
  if (!PostMessageA(HandleOf(w), kClientEventMessage, 0, id)) {
    RemoveClientEvent(id);
    SpyPrintf("error PutNotQueableMsg() in XSendEvent()\n");
    return 0;
  }
  return 1;
}

void XCloseDisplay(Display) { gQueues.clientEvents.clear(); }

int XFlush(Display display) { return display; }

void XSync(Display, Bool) {}

unsigned SetWindowTimer(int on, Window w, int milliseconds) {
  HWND hwnd = HandleOf(w);
  if (hwnd == 0) return 0;
  if (on == 1) return SetTimer(hwnd, 1, static_cast<UINT>(std::max(milliseconds, 0)));
  return static_cast<unsigned>(KillTimer(hwnd, 1));
}

void SetSysKeyUpHandled(Window w, int flag) {
  if (IsWindowId(w)) Table().keepSysKeyUp[static_cast<std::size_t>(w)] = flag != 0;
}

void SetFocusToWindow(Window w) {
  if (IsWindowId(w)) SetFocus(HandleOf(w));
}

LRESULT XWinWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  switch (message) {
    case WM_SIZE:
    case WM_MOVE:
    case WM_SHOWWINDOW:
    case WM_NCHITTEST:
      PutNotQueableMsg(msg);
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      PutNotQueableMsgOrReport(msg, message == WM_SETFOCUS ? 7 : 8);
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_WINDOWPOSCHANGED: {
      Window w = WindowOfHandle(hwnd);
      bool iconic = IsIconic(hwnd) != FALSE;
      if (w > 0 && Record(w).iconic != iconic) {
        Record(w).iconic = iconic;
        MSG changed = msg;
        changed.wParam = 0;
        changed.lParam = 0;
        PutNotQueableMsgOrReport(changed, 9);
      }
      return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_CLOSE: {
      // The window system never closes a layer window: the program is asked, when it listens.
      Window w = WindowOfHandle(hwnd);
      if (w > 0 && Record(w).takesDeleteWindow) PutNotQueableMsg(LayerMessage(w, kCloseRequestMessage, 0));
      return 0;
    }
    case WM_GETMINMAXINFO: {
      Window w = WindowOfHandle(hwnd);
      MINMAXINFO* info = MinMaxInfoFromLParam(lParam);
      if (w > 0 && info != nullptr) {
        const WindowRecord& r = Record(w);
        if (r.hasMinimum) info->ptMinTrackSize = POINT{r.minWidth, r.minHeight};
        if (r.hasMaximum) info->ptMaxTrackSize = POINT{r.maxWidth, r.maxHeight};
      }
      return 0;
    }
    case WM_PAINT:
      // Painted by the delivery calls, which take paint requests from the queue.
      return 0;
    case WM_DROPFILES: {
      char name[256];
      DragQueryFileA(static_cast<HDROP>(wParam), 0, name, sizeof name);
      DragFinish(static_cast<HDROP>(wParam));
      return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace tirmex::xl
