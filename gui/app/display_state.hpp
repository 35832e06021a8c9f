#pragma once
// The real-time display's one state record, which the application windows and the engine consult
// through small accessors: the fonts and fixed pixels, the display's windows, whether the display
// was started and its run windows exist, the run status the engine's poll returns, and the main
// window's geometry and focus. The display's start-up, pump and polls give the fields their meaning;
// until a window exists its fields keep their initial values (all 0, the run status 1). The
// connection below them is the window layer's, the user's hold and the iconified flag the display
// base's.
#include <array>

#include "gui/display/window_state.hpp"
#include "gui/xlayer/display_connection.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// Flags hold 0 or 1.
struct RealTimeDisplayState {
  // Fonts: the heading font is the main font itself when their names are equal.
  xl::XFontStruct* mainFont = nullptr;
  xl::XFontStruct* headingFont = nullptr;
  xl::XFontStruct* smallFont = nullptr;
  // Fixed pixels, set with the default colours.
  std::array<xl::Pixel, 2> grey80{};
  xl::Pixel lightBlue = 0;
  std::array<xl::Pixel, 2> black{};
  xl::Pixel paleGreen = 0;  // grey85 on a screen of 20 colours
  xl::Pixel red = 0;
  xl::Pixel mediumSeaGreen = 0;
  xl::Pixel blue = 0;
  // The main window.
  xl::Window mainWindow = 0;
  xl::Atom deleteWindowAtom = 0;
  xl::GC mainGc = 0;
  int mainX = 0, mainY = 0, mainWidth = 0, mainHeight = 0;
  // The other windows of the display.
  xl::Window helloPane = 0;
  xl::Window helpWindow = 0;
  xl::Window statusIconWindow = 0;
  xl::Window errorWindow = 0;
  xl::Window debugOutputWindow = 0;
  xl::Window controlPanel = 0;
  xl::Window plotPane = 0;
  xl::Window zoomWindow = 0;
  xl::Window sweepWindow = 0;
  xl::Window scalesDialog = 0;
  xl::Window acceptDialog = 0;
  xl::Window parameterSetPane = 0;
  xl::Window xyFormatDialog = 0;
  xl::Window indepVarDialog = 0;
  xl::Window tablesPane = 0;
  xl::Window confirmPane = 0;
  xl::Window countdownWindow = 0;
  xl::Window pauseWindow = 0;
  // The engine's idle-time accumulator.
  float* idleAccumulator = nullptr;
  // 1 go on, 0 Stop pressed, -1 Abort confirmed.
  int RunStatus = 1;
  // Control flags.
  int displayStarted = 0;
  int runWindowsExist = 0;
  int leave = 0;
  int onePassRequest = 0;
  int endOfPartHold = 0;
  int countdownActive = 0;
  int continueMode = 0;
  int paused = 0;
  int sweepStepDue = 0;
  int stopPressed = 0;
  int abortPending = 0;
  int focusPending = 0;  // the main window takes the keyboard at its next map
  int syncMode = 0;
  // Up flags of the panes and dialogs.
  int helpShown = 0;
  int errorWindowUp = 0;
  int scalesDialogUp = 0;
  int acceptDialogUp = 0;
  int parameterSetPaneUp = 0;
  int xyFormatDialogUp = 0;
  int indepVarDialogUp = 0;
  int tablesPaneUp = 0;
  int colourDialogOpen = 0;
  int outputWindowOpen = 0;
  // The pause window, laid out at its first showing.
  int pauseMapped = 0;
  int pauseLaidOut = 0;
  int pauseWidth = 0, pauseHeight = 0, pauseLineHeight = 0;
  // The button group of the dialog now open, and the button that opened each dialog.
  int dialogGroup = 0;
  int scalesOpener = 0;
  int xyFormatOpener = 0;
  int indepVarOpener = 0;
  int tablesOpener = 0;
  int confirmOpener = 0;
};
RealTimeDisplayState& RealTimeDisplay();
// A new program run: every field at its initial value.
void ResetRealTimeDisplayState();

// ---- Engine-callable ----
// 1 once the run windows exist (the engine's stop poll then asks the display).
int IsRunDisplayUp();
// 1 once Stop was pressed in this program run.
int WasStopPressed();

// ---- Window side ----
// What every window creator takes; the batch status window's visual while that window exists.
xl::Visual* GetDisplayVisual();
xl::Display GetCurrentDisplay();
xl::Window GetCurrentRootWindow();
// 1 from the start of the display on (batch options are then refused).
int DisplayStarted();
xl::Window GetMainWindow();
xl::Window GetHelpWindow();
xl::Window GetControlPanelWindow();
int GetRunStatus();
int IsDisplayPaused();
// 1 while the display is left, held at the end of a part or paused.
int IsDisplayHalted();
int NoEndOfPartHold();
void SetDisplaySyncMode(int flag);
// The main window's place and size from its configure events; saved under window id 0.
void RecordMainWindowGeometry(const xl::XEvent& event);
void GetMainWindowGeometry(int& x, int& y, int& width, int& height);
void SaveMainWindowGeometry();
// 1 for the close request of window w.
int IsDeleteWindowEvent(const xl::XEvent& event, xl::Window w);
// Gives the main window the keyboard once the run windows exist; while it is iconified the focus
// waits for its next map.
void FocusMainWindow();
void SetHelpShown(int flag);
void ErrorWindowClosed();
// Frees the three fonts (the heading font once only) and forgets them.
void FreeDisplayFonts();
// The colour slots at their defaults (the colour base's) and the fixed pixels.
void SetDefaultDisplayColours();
// The fixed black, white, red, medium sea green and blue.
void GetDisplayColours(xl::Pixel& black, xl::Pixel& white, xl::Pixel& red, xl::Pixel& green, xl::Pixel& blue);

}  // namespace tirmex
