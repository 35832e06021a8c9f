#pragma once
// The button-grid window that the toolkit's X test shows on Xvfb and on the headless host alike: a
// framed window "TIRMEX buttons" (client area 420 x 50 at 50, 50, grey80) holding a 1 x 4 grid of
// panel buttons over (10, 10, 400, 30): "One", an up arrow, "Three" (insensitive), all of group 3,
// and "Other" of group 5, shown pressed. The colour base is allocated and the font is "fixedsys".
#include <array>

#include "gui/toolkit/panel_buttons.hpp"

namespace tirmex_test {

constexpr int kGridWindowX = 50, kGridWindowY = 50;
constexpr int kGridWindowWidth = 420, kGridWindowHeight = 50;
constexpr const char* kGridWindowTitle = "TIRMEX buttons";

struct ButtonGridWindow {
  tirmex::xl::Window top = 0;
  std::array<int, 4> buttons{};
  tirmex::xl::XFontStruct* font = nullptr;  // the buttons' font, the caller's to free at the end
};

// Builds and maps the window on the open display; false when something could not be made.
bool MakeButtonGridWindow(tirmex::xl::Display display, tirmex::ButtonActivateProc activate, ButtonGridWindow* out);
// The client point of a button's inside (x, y) in the top window.
void ButtonPointInTop(const ButtonGridWindow& window, int button, int x, int y, int* topX, int* topY);

}  // namespace tirmex_test
