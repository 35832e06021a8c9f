#include "platform/xhost/smoke_windows.hpp"

#include <cstdio>
#include <map>
#include <memory>

#include "platform/win32/surface.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"

namespace tirmex_test {
namespace {

using namespace w32;

constexpr DWORD kTopStyle = 0x02CF0000;
constexpr DWORD kPopupStyle = 0x82CC0000;
constexpr DWORD kChildStyle = 0x46000000;

SmokeLog gLog;
SmokeWindows gWindows;
std::map<HWND, GalleryWindow> gGallery;
std::vector<HBRUSH> gBrushes;
std::vector<std::string> gClasses;

std::string NameOf(HWND hwnd) {
  if (hwnd == gWindows.top) return "top";
  if (hwnd == gWindows.child) return "child";
  if (hwnd == gWindows.popup) return "popup";
  auto it = gGallery.find(hwnd);
  return it != gGallery.end() ? it->second.title : "window";
}

const char* MessageName(UINT message) {
  static const struct {
    UINT message;
    const char* name;
  } kNames[] = {
      {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
      {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
      {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
      {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"},
      {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_SYSCHAR, "WM_SYSCHAR"},
      {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},
  };
  for (const auto& n : kNames)
    if (n.message == message) return n.name;
  return nullptr;
}

bool CarriesPoint(UINT m) {
  return m == WM_MOVE || m == WM_SIZE || (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP);
}

void PaintGallery(HWND hwnd, const GalleryWindow& g) {
  // Drawn on a context of its own and copied into the window's pixels, as window contexts are not
  // there yet; with them, the drawing goes to BeginPaint's context.
  RECT client;
  GetClientRect(hwnd, &client);
  auto surface = std::make_shared<Surface>(client.right, client.bottom, SurfaceFormat::Colour24);
  HDC dc = CreateSurfaceDC(surface, POINT{0, 0}, {client});
  if (dc == 0) return;
  g.draw(dc, client.right, client.bottom);
  ReleaseSurfaceDC(dc);
  PixelStore* store = TopLevelPixels(hwnd);
  if (store == nullptr) return;
  POINT o = WindowOriginInStore(hwnd, false);
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) store->Set(o.x + x, o.y + y, surface->Pixel(x, y));
  NotifyPixelsChanged(hwnd, RECT{o.x, o.y, o.x + client.right, o.y + client.bottom});
}

LRESULT Proc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (gLog && m != WM_NCHITTEST && m != WM_MOUSEMOVE) gLog(SmokeLine(NameOf(hwnd), m, w, l));
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      auto g = gGallery.find(hwnd);
      if (g != gGallery.end()) PaintGallery(hwnd, g->second);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (hwnd == gWindows.child) SetFocus(hwnd);
      return 0;
    case WM_GETMINMAXINFO:
      if (hwnd == gWindows.top)
        if (MINMAXINFO* mmi = MinMaxInfoFromLParam(l)) {
          mmi->ptMinTrackSize = kSmokeMinTrack;
          mmi->ptMaxTrackSize = kSmokeMaxTrack;
        }
      return 0;
    default:
      return DefWindowProcA(hwnd, m, w, l);
  }
}

bool Register(const char* name, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  gBrushes.push_back(brush);
  WNDCLASSA wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &Proc;
  wc.hbrBackground = brush;
  wc.lpszClassName = name;
  if (RegisterClassA(&wc) == 0) return false;
  gClasses.push_back(name);
  return true;
}

HWND Make(const char* cls, const char* title, DWORD style, const RECT& r, HWND parent) {
  return CreateWindowExA(0, cls, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 0, 0, 0);
}

// The drawing of our own that stands in the gallery: fills, lines, figures and text in the colours
// and fonts of the drawing stand-in.
void DrawOwnGallery(HDC dc, int width, int height) {
  HBRUSH back = CreateSolidBrush(RGB(250, 250, 240));
  RECT all{0, 0, width, height};
  FillRect(dc, &all, back);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(200, 30, 30));
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(20, 110, 40));
  HBRUSH blue = CreateSolidBrush(RGB(40, 80, 200));
  HGDIOBJ oldPen = SelectObject(dc, red);
  for (int i = 0; i < 10; ++i) {
    MoveToEx(dc, 10, 10 + 6 * i, nullptr);
    LineTo(dc, 150, 20 + 9 * i);
  }
  SelectObject(dc, wide);
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  Rectangle(dc, 170, 10, 260, 70);
  Arc(dc, 10, 90, 120, 170, 0, 0, 0, 0);
  Pie(dc, 140, 90, 240, 170, 240, 130, 190, 90);
  POINT star[] = {{300, 20}, {320, 80}, {270, 40}, {330, 40}, {280, 80}};
  Polygon(dc, star, 5);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  const char text[] = "TIRMEX gallery: \xC4\xE9\xE8 0123";
  TextOut(dc, 10, 180, text, static_cast<int>(sizeof text - 1));
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 220, 120));
  TextOut(dc, 10, 200, "opaque", 6);
  for (int x = 0; x < 64; ++x) SetPixel(dc, 250 + x, 200 + (x * x) % 17, RGB(4 * x, 255 - 4 * x, 128));
  DeleteObject(red);
  DeleteObject(wide);
  DeleteObject(blue);
  DeleteObject(back);
}

}  // namespace

std::string SmokeLine(const std::string& window, UINT message, WPARAM wParam, LPARAM lParam) {
  char buffer[160];
  const char* name = MessageName(message);
  char number[16];
  if (name == nullptr) {
    std::snprintf(number, sizeof number, "0x%04X", message);
    name = number;
  }
  if (CarriesPoint(message)) {
    std::snprintf(buffer, sizeof buffer, "%s %s 0x%X %d,%d", window.c_str(), name, wParam,
                  static_cast<int>(static_cast<SHORT>(lParam & 0xFFFF)),
                  static_cast<int>(static_cast<SHORT>((lParam >> 16) & 0xFFFF)));
  } else {
    std::snprintf(buffer, sizeof buffer, "%s %s 0x%X 0x%08X", window.c_str(), name, wParam,
                  static_cast<unsigned>(lParam));
  }
  return buffer;
}

bool CreateSmokeWindows(SmokeWindows* windows, SmokeLog log) {
  gLog = std::move(log);
  gWindows = SmokeWindows{};
  if (!Register("smoke_top", kSmokeTopColour) || !Register("smoke_child", kSmokeChildColour)) return false;
  gWindows.top = Make("smoke_top", "TIRMEX smoke", kTopStyle, kSmokeTop, 0);
  gWindows.child = Make("smoke_child", "", kChildStyle, kSmokeChild, gWindows.top);
  gWindows.popup = Make("smoke_top", "TIRMEX smoke popup", kPopupStyle, kSmokePopup, gWindows.top);
  if (gWindows.top == 0 || gWindows.child == 0 || gWindows.popup == 0) return false;
  ShowWindow(gWindows.child, SW_SHOW);
  ShowWindow(gWindows.top, SW_SHOW);
  ShowWindow(gWindows.popup, SW_SHOWNA);
  *windows = gWindows;
  return true;
}

std::vector<GalleryWindow> GalleryWindows() {
  return {
      GalleryWindow{"TIRMEX gallery 1", RECT{30, 30, 30 + 408, 30 + 267}, &DrawOwnGallery},
  };
}

bool CreateGalleryWindows(std::vector<HWND>* windows) {
  if (!Register("smoke_gallery", RGB(255, 255, 255))) return false;
  for (const GalleryWindow& g : GalleryWindows()) {
    HWND hwnd = Make("smoke_gallery", g.title.c_str(), kTopStyle, g.outer, 0);
    if (hwnd == 0) return false;
    gGallery[hwnd] = g;
    ShowWindow(hwnd, SW_SHOW);
    windows->push_back(hwnd);
  }
  return true;
}

void ForgetSmokeWindows() {
  for (HWND h : {gWindows.popup, gWindows.top})
    if (IsWindow(h)) DestroyWindow(h);
  for (const auto& [hwnd, g] : gGallery)
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  for (const std::string& c : gClasses) UnregisterClassA(c.c_str(), 0);
  for (HBRUSH b : gBrushes) DeleteObject(b);
  gClasses.clear();
  gBrushes.clear();
  gGallery.clear();
  gWindows = SmokeWindows{};
  gLog = nullptr;
}

}  // namespace tirmex_test
