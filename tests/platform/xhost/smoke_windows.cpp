/*
 * Creates two sets of test windows, the smoke windows and the gallery, and handles the messages of
 * both in one window procedure. That procedure finds out which window it serves from file-level
 * state, which the create functions fill in and ForgetSmokeWindows clears. While a log is set,
 * messages other than hit tests and mouse moves go to it as a line of text before they are
 * handled. Classes and brushes are recorded as they are made, so that the cleanup can release them
 * once the windows are gone.
 */
#include "platform/xhost/smoke_windows.hpp"

#include <cstdio>
#include <map>

#include "platform/win32/gdi.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "tests/platform/win32/gdi_gallery.hpp"

namespace tirmex_test {
namespace {

using namespace w32;

constexpr DWORD kTopStyle = 0x02CF0000;
constexpr DWORD kPopupStyle = 0x82CC0000;
constexpr DWORD kChildStyle = 0x46000000;

// Empty until CreateSmokeWindows sets it and again after ForgetSmokeWindows; Proc logs nothing
// while it is empty.
SmokeLog gLog;
SmokeWindows gWindows;
// The gallery's windows and what each paints.
enum class GalleryPart { Top, LowerChild, UpperChild };
std::map<HWND, GalleryPart> gGallery;
// The classes use these brushes as backgrounds, so they must outlive the classes.
std::vector<HBRUSH> gBrushes;
std::vector<std::string> gClasses;

// A handle is stored only after its creation call returns, so a message sent during that call is
// logged under "window".
std::string NameOf(HWND hwnd) {
  if (hwnd == gWindows.top) return "top";
  if (hwnd == gWindows.child) return "child";
  if (hwnd == gWindows.popup) return "popup";
  return gGallery.count(hwnd) != 0 ? "gallery" : "window";
}

// Returns null for a message outside the table, and SmokeLine then prints its number.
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

// The mouse range also takes in the left and right double clicks, which lie between the listed
// button messages. For WM_SIZE the pair is width and height.
bool CarriesPoint(UINT m) {
  return m == WM_MOVE || m == WM_SIZE || (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP);
}

LRESULT Proc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  // Logging comes before handling, so a click on the child is listed ahead of the focus messages
  // it causes.
  if (gLog && m != WM_NCHITTEST && m != WM_MOUSEMOVE) gLog(SmokeLine(NameOf(hwnd), m, w, l));
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The BeginPaint and EndPaint pair is needed even where nothing is drawn: it clears the
      // update region, without which WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      auto g = gGallery.find(hwnd);
      if (g != gGallery.end()) {
        RECT client;
        GetClientRect(hwnd, &client);
        if (g->second == GalleryPart::Top)
          DrawGallery(dc);
        else
          DrawGalleryChild(dc, client, g->second == GalleryPart::LowerChild);
      }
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
      // WM_CLOSE ends up here, and the default handling destroys the window.
      return DefWindowProcA(hwnd, m, w, l);
  }
}

bool Register(const char* name, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  // Recorded before the registration is tried, so the brush is released even if that fails.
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

}  // namespace

// Takes the point as two signed 16-bit halves, so positions left of or above the origin stay
// negative: lParam 0x00C80140 prints as 320,200, and a low half of 0xFFF6 as -10.
std::string SmokeLine(const std::string& window, UINT message, WPARAM wParam, LPARAM lParam) {
  char buffer[160];
  const char* name = MessageName(message);
  // Declared outside the if because name may point into it until the line is formatted.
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
  // Set before any window exists, so that creation messages are logged too.
  gLog = std::move(log);
  gWindows = SmokeWindows{};
  if (!Register("smoke_top", kSmokeTopColour) || !Register("smoke_child", kSmokeChildColour)) return false;
  gWindows.top = Make("smoke_top", "TIRMEX smoke", kTopStyle, kSmokeTop, 0);
  gWindows.child = Make("smoke_child", "", kChildStyle, kSmokeChild, gWindows.top);
  gWindows.popup = Make("smoke_top", "TIRMEX smoke popup", kPopupStyle, kSmokePopup, gWindows.top);
  if (gWindows.top == 0 || gWindows.child == 0 || gWindows.popup == 0) return false;
  // The child is shown before its parent, so it appears together with it. The popup comes last and
  // without activation, which leaves the top window active.
  ShowWindow(gWindows.child, SW_SHOW);
  ShowWindow(gWindows.top, SW_SHOW);
  ShowWindow(gWindows.popup, SW_SHOWNA);
  *windows = gWindows;
  return true;
}

std::vector<GalleryWindow> GalleryWindows() {
  return {GalleryWindow{kGalleryTitle, RECT{20, 20, 20 + kGalleryClientWidth + 8, 20 + kGalleryClientHeight + 27}}};
}

bool CreateGalleryWindows(std::vector<HWND>* topLevels) {
  if (!Register("smoke_gallery", RGB(255, 255, 255)) || !Register("smoke_gallery_child", kSmokeChildColour))
    return false;
  for (const GalleryWindow& g : GalleryWindows()) {
    HWND top = Make("smoke_gallery", g.title.c_str(), kTopStyle, g.outer, 0);
    HWND lower = Make("smoke_gallery_child", "", kChildStyle, kGalleryLowerChild, top);
    HWND upper = Make("smoke_gallery_child", "", kChildStyle, kGalleryUpperChild, top);
    if (top == 0 || lower == 0 || upper == 0) return false;
    // Filled in before the windows are shown, since Proc draws nothing for a handle it cannot find
    // here.
    gGallery[top] = GalleryPart::Top;
    gGallery[lower] = GalleryPart::LowerChild;
    gGallery[upper] = GalleryPart::UpperChild;
    // Puts this child above its sibling; the flags make the call ignore the zero position and
    // size.
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(lower, SW_SHOW);
    ShowWindow(upper, SW_SHOW);
    ShowWindow(top, SW_SHOW);
    topLevels->push_back(top);
  }
  return true;
}

void ForgetSmokeWindows() {
  // The popup goes before its owner, whose destruction would take it along. IsWindow skips handles
  // that are zero or already closed.
  for (HWND h : {gWindows.popup, gWindows.top})
    if (IsWindow(h)) DestroyWindow(h);
  // Only top windows are destroyed here, as their children go with them. Proc merely looks handles
  // up in the map, so messages sent meanwhile do not disturb the loop.
  for (const auto& [hwnd, part] : gGallery)
    if (part == GalleryPart::Top && IsWindow(hwnd)) DestroyWindow(hwnd);
  // Classes can go only after their windows, and brushes only after the classes that use them.
  for (const std::string& c : gClasses) UnregisterClassA(c.c_str(), 0);
  for (HBRUSH b : gBrushes) DeleteObject(b);
  gClasses.clear();
  gBrushes.clear();
  gGallery.clear();
  gWindows = SmokeWindows{};
  // Cleared at the end, so the destruction messages above are still logged.
  gLog = nullptr;
}

}  // namespace tirmex_test
