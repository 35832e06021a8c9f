// Device contexts of windows (GetDC, GetWindowDC, BeginPaint's): they draw into the top-level's
// store where the window may draw, and follow the window when it moves, is resized, covered, hidden
// or destroyed while they are held, so that a context never draws where the window no longer is.
#include <memory>
#include <vector>

#include "platform/win32/gdi.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "platform/win32/window_state.hpp"

namespace w32 {
namespace detail {

namespace {

// The store of a context that draws nowhere: the desktop's (the host owns the screen's pixels) and
// those of windows not shown or gone. Text measures and capabilities still work in it.
const std::shared_ptr<Surface>& Nowhere() {
  static const std::shared_ptr<Surface> nowhere = std::make_shared<Surface>(0, 0, SurfaceFormat::Colour24);
  return nowhere;
}

struct Placement {
  std::shared_ptr<Surface> store;
  POINT origin;
  std::vector<RECT> visible;
};

Placement PlacementOf(const WindowContext& kind) {
  Placement p{Nowhere(), POINT{}, {}};
  if (kind.hwnd == 0 || Find(kind.hwnd) == nullptr) return p;
  std::shared_ptr<Surface> store = TopLevelPixels(kind.hwnd);
  if (!store) return p;
  p.store = std::move(store);
  p.origin = WindowOriginInStore(kind.hwnd, kind.whole);
  Region area = VisibleRegion(kind.hwnd, kind.whole);
  // A painting context draws only what is being painted.
  if (kind.painting) area.Intersect(OffsetRectBy(kind.paint, p.origin.x, p.origin.y));
  p.visible = area.Rects();
  return p;
}

}  // namespace

HDC OpenWindowContext(const WindowContext& kind) {
  Placement p = PlacementOf(kind);
  HDC hdc = CreateSurfaceDC(std::move(p.store), p.origin, p.visible);
  if (hdc != 0) System().contexts[hdc] = kind;
  return hdc;
}

BOOL CloseWindowContext(HDC hdc) {
  auto& contexts = System().contexts;
  auto it = contexts.find(hdc);
  if (it == contexts.end()) return FALSE;
  const HWND hwnd = it->second.hwnd;
  contexts.erase(it);
  RECT drawn{};
  ReleaseSurfaceDC(hdc, &drawn);
  if (hwnd != 0 && !IsRectEmpty(drawn)) NotifyPixelsChanged(hwnd, drawn);
  return TRUE;
}

void RefreshWindowContexts() {
  for (const auto& [hdc, kind] : System().contexts) {
    Placement p = PlacementOf(kind);
    RetargetSurfaceDC(hdc, std::move(p.store), p.origin, p.visible);
  }
}

void CloseAllWindowContexts() {
  auto& contexts = System().contexts;
  for (const auto& entry : contexts) ReleaseSurfaceDC(entry.first);
  contexts.clear();
}

}  // namespace detail

using namespace detail;

namespace {

HDC OpenFor(HWND hwnd, bool whole) {
  // The desktop's context is the screen's.
  if (hwnd == GetDesktopWindow()) hwnd = 0;
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  WindowContext kind;
  kind.hwnd = hwnd;
  kind.whole = whole;
  return OpenWindowContext(kind);
}

}  // namespace

HDC GetDC(HWND hwnd) { return OpenFor(hwnd, false); }

HDC GetWindowDC(HWND hwnd) { return OpenFor(hwnd, true); }

int ReleaseDC(HWND, HDC hdc) { return CloseWindowContext(hdc) ? 1 : 0; }

BOOL GdiFlush() {
  if (Host* host = CurrentHost()) host->SendDrawn();
  return TRUE;
}

void PaintCaptionText(HWND topLevel, const std::shared_ptr<Surface>& store, const RECT& band, bool active) {
  char title[256];
  const int length = GetWindowTextA(topLevel, title, static_cast<int>(sizeof title));
  if (length <= 0 || !store || IsRectEmpty(band)) return;
  HDC dc = CreateSurfaceDC(store, POINT{band.left, band.top}, {band});
  if (dc == 0) return;
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, active ? RGB(255, 255, 255) : RGB(192, 192, 192));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  TextOut(dc, 1, (band.bottom - band.top - tm.tmHeight) / 2, title, length);
  ReleaseSurfaceDC(dc);
}

}  // namespace w32
