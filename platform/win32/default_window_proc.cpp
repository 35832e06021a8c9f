// Default processing of messages: frame hit tests, the close and minimise boxes, the user's moves
// and resizes, the scroll bar's codes, Alt+F4, and the WM_MOVE/WM_SIZE that a changed window
// position gives.
#include <algorithm>

#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "platform/win32/window_state.hpp"

namespace w32 {
namespace detail {

LRESULT HitTest(const Window& w, int screenX, int screenY) {
  POINT o = ScreenOrigin(w, false);
  int x = screenX - o.x, y = screenY - o.y;
  int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  if (!PointInRect(RECT{0, 0, width, height}, x, y)) return HTNOWHERE;
  FrameMetrics f = FrameOf(w);
  RECT client = OffsetRectBy(ClientRectOf(w), f.left, f.top);
  if (PointInRect(client, x, y)) return HTCLIENT;
  FrameParts p = FramePartsOf(w);
  if (PointInRect(p.scroll, x, y)) return HTVSCROLL;
  if (PointInRect(p.close, x, y)) return HTCLOSE;
  if (PointInRect(p.minimise, x, y)) return HTMINBUTTON;
  if (PointInRect(p.maximise, x, y)) return HTMAXBUTTON;
  if (PointInRect(p.band, x, y)) return HTCAPTION;
  if ((w.style & WS_THICKFRAME) != 0) {
    // The corners take 16 pixels along each edge, as users expect of a sizing frame.
    constexpr int kCorner = 16;
    int side = f.left;
    bool left = x < side, right = x >= width - side, top = y < side, bottom = y >= height - side;
    bool nearLeft = x < kCorner, nearRight = x >= width - kCorner;
    bool nearTop = y < kCorner, nearBottom = y >= height - kCorner;
    if (top) return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
    if (bottom) return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
    if (right) return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  return f.caption && y < f.top ? HTCAPTION : HTNOWHERE;
}

}  // namespace detail

using namespace detail;

namespace {

bool IsButtonUp(UINT message) { return message == WM_LBUTTONUP || message == WM_NCLBUTTONUP; }

// Takes the mouse messages of a held left button until its release, handing each to `step`.
// While it runs the window holds the capture, so the pointer may leave it. Returns false when the
// window went away meanwhile.
template <class Step>
bool TrackLeftButton(HWND hwnd, Step step) {
  WindowSystem& s = System();
  HWND previous = s.capture;
  s.capture = hwnd;
  bool alive = true;
  for (;;) {
    MSG msg;
    if (!TakeMouseMessage(&msg)) {
      if (s.host == nullptr) break;
      s.host->WaitForInput(-1);
      continue;
    }
    if (Find(hwnd) == nullptr) {
      alive = false;
      break;
    }
    step(msg);
    if (IsButtonUp(msg.message)) break;
  }
  if (alive && Find(hwnd) != nullptr) s.capture = Find(previous) != nullptr ? previous : 0;
  return alive && Find(hwnd) != nullptr;
}

// The WMSZ code of a frame part: 1 left, 2 right, 3 top, 4 top left, 5 top right, 6 bottom,
// 7 bottom left, 8 bottom right.
bool SizingEdges(int code, bool* left, bool* right, bool* top, bool* bottom) {
  if (code < 1 || code > 8) return false;
  *left = code == 1 || code == 4 || code == 7;
  *right = code == 2 || code == 5 || code == 8;
  *top = code == 3 || code == 4 || code == 5;
  *bottom = code == 6 || code == 7 || code == 8;
  return true;
}

MINMAXINFO DefaultMinMax(const Window& w) {
  FrameMetrics f = FrameOf(w);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  MINMAXINFO mmi;
  mmi.ptMaxSize = POINT{sw + f.left + f.right, sh + f.top + f.bottom};
  mmi.ptMaxPosition = POINT{-f.left, -f.left};
  mmi.ptMinTrackSize = POINT{112, f.top + f.bottom};
  mmi.ptMaxTrackSize = POINT{sw + f.left + f.right, sh + f.top + f.bottom};
  return mmi;
}

// The user's move (code 0) or resize by a frame part, from the press at `start` until the release.
void TrackMoveSize(HWND hwnd, int code, POINT start) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->parent != 0 || w->iconic) return;
  bool left = false, right = false, top = false, bottom = false;
  if (code != 0 && !SizingEdges(code, &left, &right, &top, &bottom)) return;
  SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  if ((w = Find(hwnd)) == nullptr) return;
  MINMAXINFO mmi = DefaultMinMax(*w);
  {
    ScopedRecord record(kMinMaxRecord, &mmi);
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, record.Key());
  }
  if ((w = Find(hwnd)) == nullptr) return;
  const RECT from = w->rect;
  int minW = std::max<int>(mmi.ptMinTrackSize.x, 0), minH = std::max<int>(mmi.ptMinTrackSize.y, 0);
  int maxW = std::max<int>(mmi.ptMaxTrackSize.x, minW), maxH = std::max<int>(mmi.ptMaxTrackSize.y, minH);
  TrackLeftButton(hwnd, [&](const MSG& msg) {
    Window* cur = Find(hwnd);
    if (cur == nullptr) return;
    int dx = msg.pt.x - start.x, dy = msg.pt.y - start.y;
    RECT r = from;
    if (code == 0) {
      r = OffsetRectBy(from, dx, dy);
    } else {
      if (left) r.left = std::clamp<int>(from.left + dx, from.right - maxW, from.right - minW);
      if (right) r.right = std::clamp<int>(from.right + dx, from.left + minW, from.left + maxW);
      if (top) r.top = std::clamp<int>(from.top + dy, from.bottom - maxH, from.bottom - minH);
      if (bottom) r.bottom = std::clamp<int>(from.bottom + dy, from.top + minH, from.top + maxH);
    }
    const RECT& now = cur->rect;
    if (r.left != now.left || r.top != now.top || r.right != now.right || r.bottom != now.bottom)
      SetWindowPos(hwnd, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  });
  if (Find(hwnd) != nullptr) SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// A box of the caption acts when the button is released over it.
bool TrackBox(HWND hwnd, LRESULT part) {
  bool over = true;
  bool alive = TrackLeftButton(hwnd, [&](const MSG& msg) {
    if (const Window* w = Find(hwnd)) over = HitTest(*w, msg.pt.x, msg.pt.y) == part;
  });
  return alive && over;
}

// The scroll bar does not move here: its arrows and track give their codes, then SB_ENDSCROLL on
// the release.
void ScrollBarPress(HWND hwnd, POINT at) {
  const Window* w = Find(hwnd);
  if (w == nullptr) return;
  POINT o = ScreenOrigin(*w, false);
  int x = at.x - o.x, y = at.y - o.y;
  FrameParts p = FramePartsOf(*w);
  WPARAM code;
  if (PointInRect(p.scrollUp, x, y))
    code = SB_LINEUP;
  else if (PointInRect(p.scrollDown, x, y))
    code = SB_LINEDOWN;
  else if (PointInRect(p.scrollThumb, x, y))
    return;
  else if (!IsRectEmpty(p.scrollThumb) && y < p.scrollThumb.top)
    code = SB_PAGEUP;
  else
    code = SB_PAGEDOWN;
  SendMessageA(hwnd, WM_VSCROLL, code, 0);
  if (Find(hwnd) == nullptr) return;
  if (TrackLeftButton(hwnd, [](const MSG&) {})) SendMessageA(hwnd, WM_VSCROLL, SB_ENDSCROLL, 0);
}

void NonClientPress(HWND hwnd, LRESULT part, LPARAM lParam) {
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (part) {
    case HTCAPTION:
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | 2u, lParam);
      return;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(part - HTLEFT + 1), lParam);
      return;
    case HTCLOSE:
      if (TrackBox(hwnd, part)) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      return;
    case HTMINBUTTON:
      if (TrackBox(hwnd, part)) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
      return;
    case HTVSCROLL:
      ScrollBarPress(hwnd, at);
      return;
    default:
      return;
  }
}

void SystemCommand(HWND hwnd, WPARAM command, LPARAM lParam) {
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (command & 0xFFF0) {
    case SC_CLOSE:
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      return;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      return;
    case SC_MOVE:
      TrackMoveSize(hwnd, 0, at);
      return;
    case SC_SIZE:
      TrackMoveSize(hwnd, static_cast<int>(command & 0x000F), at);
      return;
    default:
      return;
  }
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_NCHITTEST:
      return HitTest(*w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* pos = WindowPosFromLParam(lParam);
      if (pos == nullptr) return 0;
      UINT flags = pos->flags;
      if ((flags & SWP_NOCLIENTMOVE) == 0) {
        FrameMetrics f = FrameOf(*w);
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + f.left, w->rect.top + f.top));
      }
      if ((flags & SWP_NOCLIENTSIZE) == 0 && (w = Find(hwnd)) != nullptr) {
        RECT client = ClientRectOf(*w);
        SendMessageA(hwnd, WM_SIZE, w->iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                     MAKELPARAM(client.right, client.bottom));
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      // Validates, so that a window that draws nothing of its own does not get WM_PAINT forever.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !w->iconic) SetFocus(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      SystemCommand(hwnd, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDOWN:
      NonClientPress(hwnd, static_cast<LRESULT>(wParam), lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 (bit 29: Alt was down) closes the top-level window.
      if (wParam == VK_F4 && (static_cast<std::uint32_t>(lParam) & (1u << 29)) != 0)
        SendMessageA(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    default:
      return 0;
  }
}

bool TrackSizeLimits(HWND topLevel, POINT* minimum, POINT* maximum) {
  const Window* w = Find(topLevel);
  if (w == nullptr || w->parent != 0 || w->destroying || minimum == nullptr || maximum == nullptr) return false;
  MINMAXINFO mmi = DefaultMinMax(*w);
  {
    ScopedRecord record(kMinMaxRecord, &mmi);
    SendMessageA(topLevel, WM_GETMINMAXINFO, 0, record.Key());
  }
  if (Find(topLevel) == nullptr) return false;
  // As a user's resize obeys them: no negative size, the maximum never below the minimum.
  minimum->x = std::max<LONG>(mmi.ptMinTrackSize.x, 0);
  minimum->y = std::max<LONG>(mmi.ptMinTrackSize.y, 0);
  maximum->x = std::max<LONG>(mmi.ptMaxTrackSize.x, minimum->x);
  maximum->y = std::max<LONG>(mmi.ptMaxTrackSize.y, minimum->y);
  return true;
}

void InjectSystemCommand(HWND hwnd, WPARAM command) {
  if (Find(hwnd) != nullptr) SendMessageA(hwnd, WM_SYSCOMMAND, command, 0);
}

}  // namespace w32
