#pragma once
// Panel buttons, the system's buttons: push buttons that draw themselves with a 2-pixel grey bevel
// (grey50 and grey95, insensitive text in grey90) and act as radio buttons within their group. A
// momentary button's action ends by releasing its own button. Button grids make rows and columns
// of them over a rectangle in one call.
#include <array>
#include <span>

#include "gui/toolkit/push_buttons.hpp"

namespace tirmex {

// A panel button receives button presses and exposures only.
constexpr std::int32_t kPanelButtonEventMask = xl::ButtonPressMask | xl::ExposureMask;
constexpr int kGridLabelSize = 15;  // at most 14 characters and the terminator
using GridLabel = std::array<char, kGridLabelSize>;

// The greys every panel button shares, looked up again by each creation (0 before the first).
struct PanelColours {
  xl::Pixel shadow = 0;       // grey50
  xl::Pixel light = 0;        // grey95
  xl::Pixel insensitive = 0;  // grey90
};
const PanelColours& PanelButtonColours();

// A push button with its own graphics context on the parent; -1 when the button table is full or
// the layer made no window (the context is then given back).
int CreatePanelButton(xl::Display display, xl::Window parent, xl::XFontStruct* font, int x, int y, int width,
                      int height, xl::Pixel textPixel, xl::Pixel facePixel, const char* label,
                      ButtonActivateProc activate, xl::Visual* visual);
// One panel button per cell with a non-empty label, taken row by row; every cell's number, or -1,
// goes to out. Cells beyond the shortest of the arrays get no button.
void CreateButtonGrid(xl::Display display, xl::Window parent, xl::XFontStruct* font, int rows, int columns, int x,
                      int y, int width, int height, std::span<const xl::Pixel> textPixels,
                      std::span<const xl::Pixel> facePixels, std::span<const int> groups,
                      std::span<const ButtonActivateProc> activates, std::span<const GridLabel> labels,
                      std::span<int> out, xl::Visual* visual);
// The buttons of a grid placed again over a new rectangle, each in its cell as CreateButtonGrid
// places it there (cells without a button, -1, are skipped), and scaled from there on.
void PlaceButtonGrid(std::span<const int> buttons, int rows, int columns, int x, int y, int width, int height);
// ScaleButton on each button: x and width by newWidth / referenceWidth, y and height by
// newHeight / referenceHeight, the quotients in single precision.
void ScaleButtonRow(int n, const int* buttons, int referenceWidth, int referenceHeight, int newWidth, int newHeight);
// The panel buttons' callbacks.
void PanelButtonInput(xl::Display display, int button, xl::XEvent* event, xl::KeySym keysym, const char* text);
void DrawPanelButton(xl::Display display, int button, xl::XEvent* event);
// State 1 and sunken / state 0 and raised; no callback runs.
void PressPanelButton(int button);
void ReleasePanelButton(int button);

// A new window session.
void ResetPanelButtons();

}  // namespace tirmex
