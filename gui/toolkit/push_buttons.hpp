#pragma once
// The push button, the toolkit's base widget: a bordered child window with a label, three colours,
// a state word, a sensitivity flag, a group number and three callbacks. The button has no look of
// its own: its draw and input callbacks decide what it shows and how it answers the pointer. The
// event loops offer every event to ButtonDispatchEvent before their other handlers.
//
// Buttons are numbered 0 to count - 1 in creation order and are never freed. Setters and drawing
// calls ignore a number out of range; getters give the default their comment names.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxButtons = 110;
constexpr int kButtonLabelSize = 91;  // at most 89 characters, the terminator and a spare byte
constexpr int kMaxButtonLabel = 89;
constexpr int kButtonBorderWidth = 2;

// Texts of one byte that draw an arrow instead of a character.
constexpr char kArrowRightLabel = 1;
constexpr char kArrowUpLabel = 2;
constexpr char kArrowLeftLabel = 3;
constexpr char kArrowDownLabel = 4;

// Draw: on Expose. Input: on key press, button press and release and motion; keysym 0 and an empty
// text for pointer events, else the key's keysym and its character (at most one). Activate: when the
// button's action runs.
using ButtonDrawProc = void (*)(xl::Display display, int button, xl::XEvent* event);
using ButtonInputProc = void (*)(xl::Display display, int button, xl::XEvent* event, xl::KeySym keysym,
                                 const char* text);
using ButtonActivateProc = void (*)(int button);

struct ButtonCallbacks {
  ButtonDrawProc draw = nullptr;
  ButtonActivateProc activate = nullptr;
  ButtonInputProc input = nullptr;
};

struct ButtonRecord {
  xl::Display display = 0;
  xl::Window parent = 0;
  xl::Window window = 0;
  xl::GC gc = 0;
  xl::XFontStruct* font = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  int createX = 0, createY = 0, createWidth = 0, createHeight = 0;
  xl::Pixel textColor = 0;
  xl::Pixel background = 0;
  xl::Pixel insensitiveColor = 0;
  int state = 0;  // 1 pressed or selected, 0 released; other values are the caller's
  int sensitive = 1;
  int group = 0;
  std::array<char, kButtonLabelSize> label{};
  ButtonCallbacks callbacks;
};

// The record of a button in range, else nullptr (for the toolkit's own families and the tests).
const ButtonRecord* FindButton(int button);
int ButtonCount();

// -1 when 110 buttons exist or the window layer made no window.
int ButtonCreate(xl::Display display, xl::Window parent, int x, int y, int width, int height, xl::Pixel borderPixel,
                 xl::Pixel backgroundPixel, std::int32_t eventMask, xl::Visual* visual);
// Out of range: the window (context) of button 0, 0 before any button exists.
xl::Window GetButtonWindow(int button);
xl::GC GetButtonGC(int button);
void SetButtonGC(int button, xl::GC gc);
void SetButtonFont(int button, xl::XFontStruct* font);
void SetButtonBackground(int button, xl::Pixel pixel);
// The context's foreground: the pixel while sensitive, the insensitive colour while not.
void SetButtonForeground(int button, xl::Pixel pixel);
void SetButtonTextColor(int button, xl::Pixel pixel);
void SetButtonInsensitiveColor(int button, xl::Pixel pixel);
// Out of range 0.
xl::Pixel GetButtonTextColor(int button);
// Out of range -1.
int GetButtonGroup(int button);
void SetButtonGroup(int button, int group);
// Out of range 0. Setting draws nothing.
int GetButtonState(int button);
void SetButtonState(int button, int state);
// Copies the label into a buffer of `size` bytes (cut to fit); out of range: the empty text.
void ButtonGetLabel(int button, char* buffer, int size);
// A text of 90 characters or more (or none) leaves the label as it was; nothing is drawn.
void ButtonSetLabel(int button, const char* text);
void ClearButtonLabel(int button);
// A null callback is one that does nothing.
void SetButtonCallbacks(int button, ButtonDrawProc draw, ButtonInputProc input, ButtonActivateProc activate);
void ActivateButton(int button);
void ButtonDrawLine(int button, int x1, int y1, int x2, int y2);
// The 2-pixel bevel: dark first looks pressed, light first raised. The context keeps the second
// pixel as its foreground.
void DrawButtonBevel(int button, xl::Pixel topLeft, xl::Pixel bottomRight);
void RedrawGroupExcept(int skip, int group, xl::Pixel topLeft, xl::Pixel bottomRight);
void SetGroupStateExcept(int skip, int group, int state);
// 1 up, -1 down, 2 right, -2 left: a filled triangle centred in the button.
void DrawButtonArrow(int button, int direction);
// Centred image text, or an arrow for a text whose first byte is 1 to 4.
void DrawButtonText(int button, const char* text);
void DrawButtonLabel(int button);
// A synthetic Expose covering the button: its draw callback runs and the display is flushed.
void RedrawButton(int button);
void ShowButtonInsensitive(int button);
void ShowButtonSensitive(int button);
void SetButtonInsensitive(int button);
void SetButtonSensitive(int button);
void SetGroupInsensitive(int group);
void SetGroupSensitive(int group);
// Out of range 0.
int IsButtonSensitive(int button);
void ClearButtonFace(int button);
void MapButton(int button);
void UnmapButton(int button);
void ResizeButton(int button, int width, int height);
void MoveButton(int button, int x, int y);
// The creation geometry scaled by the factors, each taken in single precision.
void ScaleButton(int button, double fx, double fy, double fwidth, double fheight);
// Moves and sizes the button as if it had been created there: later scalings start from this.
void RebaseButton(int button, int x, int y, int width, int height);
// Zeros out of range.
void GetButtonGeometry(int button, int* x, int* y, int* width, int* height);
// The ascent of button 2's font; without one, that of the first button that has a font, else 0.
int ButtonFontAscent();
// 1 when the event's window is a button's (after the button has processed it), else 0.
int ButtonDispatchEvent(xl::XEvent* event);
int ButtonHandleEvent(int button, xl::XEvent* event);
// Lays out rows x columns consecutive buttons from `first` in the rectangle.
void LayoutButtonGrid(const int& first, int rows, int columns, int x, int y, int width, int height);

// A new window session: no buttons.
void ResetPushButtons();

}  // namespace tirmex
