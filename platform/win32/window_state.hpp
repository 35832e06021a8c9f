#pragma once
// The window manager's own records, shared by the files of this folder only (windows, queue,
// default processing). Other folders use user32.hpp and window_manager.hpp.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/host.hpp"
#include "platform/win32/surface.hpp"
#include "platform/win32/win32_types.hpp"

namespace w32::detail {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH brush = 0;
};

struct Window {
  HWND handle = 0;
  WindowClass* cls = nullptr;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = 0;  // 0 for a top-level window
  HWND owner = 0;   // the top-level this one is owned by, 0 if none
  RECT rect;        // outer rectangle: screen coordinates for a top-level, else the parent's client ones
  bool iconic = false;
  bool destroying = false;
  std::vector<HWND> children;  // front is the top of the Z order
  RECT update;                 // client coordinates; empty when nothing waits to be painted
  bool erasePending = false;
  // Top-levels only, while shown: the whole window, frame included. Shared with the device contexts
  // drawing into it; a new store is made at each show.
  std::shared_ptr<Surface> store;
};

// One input event as it arrived, turned into a message only when a retrieval reaches it, so that
// the capture, focus and windows of that moment decide where it goes (a drag loop that took the
// capture gets the moves that follow its button press).
enum class RawKind { None, MouseMove, Button, Key };

struct QueueEntry {
  std::int64_t sequence = 0;  // arrival order; a character made from a key goes before the others
  MSG msg;
  bool input = false;  // an input message: taking it sets the key state GetKeyState reports
  RawKind raw = RawKind::None;
  int rawButton = 0;  // 0 left, 1 right, 2 middle
  bool rawDown = false;
  BYTE rawVk = 0;
  BYTE rawScan = 0;
  std::array<BYTE, 256> keys{};  // the key state when the input arrived
};

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  std::int64_t period = 0;
  std::int64_t due = 0;
};

struct SentRecord {
  LPARAM key = 0;
  int kind = 0;
  void* data = nullptr;
};

// A device context of a window (GetDC, GetWindowDC, BeginPaint), kept so that it follows the window
// when the window changes while the context is held.
struct WindowContext {
  HWND hwnd = 0;       // 0 for the desktop's
  bool whole = false;  // the whole window, frame included (GetWindowDC)
  bool painting = false;
  RECT paint;  // BeginPaint's area (client coordinates), to which a painting context is cut
};

struct WindowSystem {
  Host* host = nullptr;
  std::unordered_map<HWND, Window> windows;
  std::vector<HWND> topLevels;  // front is the top of the Z order
  std::uint32_t nextWindowSerial = 2;  // serial 1 is the desktop's
  std::vector<std::unique_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  HWND active = 0;
  HWND focus = 0;
  HWND capture = 0;
  POINT cursor;
  std::array<BYTE, 256> asyncKeys{};   // the keyboard as it is now
  std::array<BYTE, 256> threadKeys{};  // as of the last input message taken
  std::deque<QueueEntry> queue;
  std::int64_t nextSequence = std::int64_t{1} << 40;
  std::vector<Timer> timers;
  UINT nextThreadTimer = 1;
  std::vector<SentRecord> records;
  LPARAM nextRecordKey = 0x40000000;
  std::unordered_map<HDC, WindowContext> contexts;
  // Update areas are only ever set by an invalidation, and hiding clears them: while no invalidation
  // came since a search of every window found nothing to paint, there is still nothing to paint.
  std::uint64_t invalidations = 0;
  std::uint64_t nothingToPaintAt = ~std::uint64_t{0};
};

WindowSystem& System();
Window* Find(HWND hwnd);
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Frame parts of a window style, in pixels.
struct FrameMetrics {
  int left = 0, top = 0, right = 0, bottom = 0;
  int scrollWidth = 0;  // a vertical scroll bar between the client area and the right frame
  bool caption = false;
};
FrameMetrics FrameOf(const Window& w);
// The frame's furniture in window coordinates (the outer corner at 0, 0); empty where absent.
struct FrameParts {
  RECT band, close, maximise, minimise;
  RECT scroll, scrollUp, scrollThumb, scrollDown;
};
FrameParts FramePartsOf(const Window& w);
LRESULT HitTest(const Window& w, int screenX, int screenY);
RECT ClientRectOf(const Window& w);  // client coordinates (0, 0, width, height)
POINT ScreenOrigin(const Window& w, bool client);
bool IsShown(const Window& w);  // visible up to its top-level, which is not minimised
HWND TopLevelOf(HWND hwnd);
bool InSubtree(HWND hwnd, HWND root);
// Whether `owner` owns hwnd directly or through owned windows.
bool InSubtreeOfOwner(HWND hwnd, HWND owner);
void Activate(HWND top, bool byClick);
void RedrawFrame(HWND top);
int TitleBarOffset();

// Records carried by a sent message's lParam.
enum RecordKind { kWindowPosRecord = 1, kMinMaxRecord = 2, kCreateRecord = 3 };
class ScopedRecord {
 public:
  ScopedRecord(int kind, void* data);
  ~ScopedRecord();
  ScopedRecord(const ScopedRecord&) = delete;
  ScopedRecord& operator=(const ScopedRecord&) = delete;
  LPARAM Key() const { return key_; }

 private:
  LPARAM key_;
};

// The queue's side of the window manager.
void DropQueuedFor(HWND hwnd);
void DropTimersFor(HWND hwnd);
void ClearQueue();
// Takes the first mouse message, turning arrived input into messages on the way; false when none.
bool TakeMouseMessage(MSG* msg);
void ReportStall(const char* where);
void AfterHidden(Window& w);

// The window contexts' side (window_contexts.cpp).
HDC OpenWindowContext(const WindowContext& kind);
// Ends a window context; the host is told what it drew. FALSE for a handle that is not one.
BOOL CloseWindowContext(HDC hdc);
// Every open window context follows the windows as they are now.
void RefreshWindowContexts();
// Ends every window context (the window session ends).
void CloseAllWindowContexts();

}  // namespace w32::detail
