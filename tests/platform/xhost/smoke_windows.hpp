#pragma once
// The windows of the X smoke tests, built by the same code in the smoke program (on the Xlib host,
// in an Xvfb) and in the test itself (on the headless host), so that the two can be compared.
//
// The window set: a top-level "TIRMEX smoke" with a child, and a popup "TIRMEX smoke popup" owned
// by it; every message they get is logged as one line ("child WM_LBUTTONDOWN 0x1 5,7"). A click
// gives the child the keyboard focus. The top-level answers WM_GETMINMAXINFO with fixed track sizes.
//
// The gallery: windows each painted by one drawing of GDI calls. GalleryWindows() is the hook the
// GDI gallery of the drawing stand-in plugs into; until then it holds a small drawing of our own.
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/gdi.hpp"
#include "platform/win32/win32_types.hpp"

namespace tirmex_test {

using SmokeLog = std::function<void(const std::string& line)>;

struct SmokeWindows {
  w32::HWND top = 0, child = 0, popup = 0;
};

// Outer rectangles on the screen, client sizes, and the track sizes the top-level answers.
constexpr w32::RECT kSmokeTop{40, 40, 40 + 408, 40 + 327};  // client 400 x 300 with the small caption
constexpr w32::RECT kSmokeChild{20, 30, 20 + 120, 30 + 60};  // in the top-level's client area
constexpr w32::RECT kSmokePopup{520, 40, 520 + 208, 40 + 127};
constexpr w32::POINT kSmokeMinTrack{208, 127};
constexpr w32::POINT kSmokeMaxTrack{808, 627};
constexpr w32::COLORREF kSmokeTopColour = w32::RGB(255, 255, 224);
constexpr w32::COLORREF kSmokeChildColour = w32::RGB(176, 208, 255);

// Registers the classes and creates and shows the three windows (the popup without activating it);
// every message is logged. False when a window could not be made.
bool CreateSmokeWindows(SmokeWindows* windows, SmokeLog log);

// One window of the gallery: its title, outer rectangle on the screen, and its drawing, made on a
// context whose point (0, 0) is the client area's corner.
struct GalleryWindow {
  std::string title;
  w32::RECT outer;
  std::function<void(w32::HDC dc, int width, int height)> draw;
};
std::vector<GalleryWindow> GalleryWindows();
// Creates and shows the gallery's windows; each paints its drawing at WM_PAINT.
bool CreateGalleryWindows(std::vector<w32::HWND>* windows);

// Ends what the two calls above made (classes included), for a next test in the same process.
void ForgetSmokeWindows();

// The line a message is logged as.
std::string SmokeLine(const std::string& window, w32::UINT message, w32::WPARAM wParam, w32::LPARAM lParam);

}  // namespace tirmex_test
