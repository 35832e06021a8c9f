#pragma once
// The status window of a batch session ("-batch", "-noecho"): a small window that shows a label and
// the engine's progress text, pauses the run on a click and asks "close Tirmex?" when it is closed.
// In an interactive session the same drawing serves the main window's icon. CloseSession is the
// engine's call at the end of a run.
#include <array>

#include "gui/display/window_state.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kStatusTextSize = 15;  // the longest status text shown
constexpr int kStatusWidth = 126;
constexpr int kStatusWidthLargeCaption = 138;
constexpr int kStatusHeight = 52;
constexpr int kStatusIconTextWidth = 51;
constexpr int kStatusLabelBaseline = 20;
constexpr int kStatusTextBaseline = 41;
constexpr const char* kStatusFontName = "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1";

struct StatusWindowState {
  xl::Display display = 0;
  int screen = 0;
  xl::Window root = 0;
  xl::Visual* visual = nullptr;
  xl::Pixel blackPixel = 0, whitePixel = 0;
  xl::XFontStruct* font = nullptr;
  xl::Window statusWindow = 0;  // batch
  xl::Window iconWindow = 0;    // interactive
  xl::Window drawable = 0;      // the one in use
  xl::Pixmap iconBitmap = 0;
  xl::GC gc = 0;
  xl::Pixel iconColour = 0;
  std::array<char, kStatusTextSize + 1> text{};
  int textWidth = 0;
  int textX = 0;
  int batchWindowMode = 0;  // 1 once the batch status window exists
  int closing = 0;          // the close question is shown
  int mapped = 0;
  int textMode = 0;   // the icon shows text instead of the bitmap
  int completed = 0;  // "100%" was shown in icon mode
  int paused = 0;
  int statusWindowUp = 0;
  int confirmed = 0;  // the user confirmed the close: every later poll answers it
  int closed = 0;     // CloseSession closed the window and its display
  int visibility = 0;
  int width = kStatusWidth;
};
StatusWindowState& StatusState();
// A new program run.
void ResetStatusRecord();

// ---- Engine-callable ----
// Batch start: opens the display (the program ends with status 1 when it cannot) and the window.
void CreateStatusWindow();
void SetStatusText(const char* text);
// 1 go on, 0 once the user confirmed closing the window.
int PollStatusEvents();
void ResetStatusState();
void CloseSession(int mode);

// ---- Window side ----
xl::Window CreateStatusIconWindow(xl::Display display, xl::XFontStruct* font, xl::Window mainWindow);
void ToggleStatusPause();
int IsStatusWindowMode();
xl::Display GetStatusDisplay();
xl::Visual* GetStatusVisual();
xl::Window GetStatusRoot();
xl::Window GetStatusWindow();
void DrawStatusLabel();
void RedrawStatus();

}  // namespace tirmex
