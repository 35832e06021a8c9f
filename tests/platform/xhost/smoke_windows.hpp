#pragma once
// The windows of the X smoke tests, built by the same code in the smoke program (on the Xlib host,
// in an Xvfb) and in the test itself (on the headless host), so that the two can be compared.
//
// The window set: a top-level "TIRMEX smoke" with a child, and a popup "TIRMEX smoke popup" owned
// by it; every message they get is logged as one line ("child WM_LBUTTONDOWN 0x1 5,7"). A click
// gives the child the keyboard focus. The top-level answers WM_GETMINMAXINFO with fixed track sizes.
//
// The gallery: the GDI gallery of the drawing stand-in (tests/platform/win32/gdi_gallery.hpp) in a
// top-level of its own, its two children included, painted through the windows' paint contexts.
#include <functional>
#include <string>
#include <vector>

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

// The gallery's top-levels: title and outer rectangle on the screen.
struct GalleryWindow {
  std::string title;
  w32::RECT outer;
};
std::vector<GalleryWindow> GalleryWindows();
// Creates and shows the gallery's windows; `topLevels` receives the top-levels, in the order above.
bool CreateGalleryWindows(std::vector<w32::HWND>* topLevels);

// Ends what the two calls above made (classes included), for a next test in the same process.
void ForgetSmokeWindows();

// The line a message is logged as.
std::string SmokeLine(const std::string& window, w32::UINT message, w32::WPARAM wParam, w32::LPARAM lParam);

}  // namespace tirmex_test
