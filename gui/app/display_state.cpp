/*
 * Keeps one record for the whole process, gDisplay, which the display's start fills through
 * RealTimeDisplay() and the functions here read or change a few fields at a time. The main
 * window's geometry makes a round trip through it: configure events update it, and saving writes
 * the last values out. Display, visual and root come from the status window in that mode and from
 * the shared connection otherwise. Fonts, focus and colours need the connection open first.
 */
#include "gui/app/display_state.hpp"

#include "gui/app/status_window.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

RealTimeDisplayState gDisplay;

// The main window's place in the settings file.
constexpr int kMainWindowSettingsId = 0;
// A screen of this many colours shows grey85 where others show pale green.
constexpr int kSixteenColourScreen = 20;
// XSetInputFocus's revert mode and time as the display gives them.
constexpr int kRevertToNone = 0;
constexpr xl::Time kFocusTime = 1;

}  // namespace

RealTimeDisplayState& RealTimeDisplay() { return gDisplay; }
// This forgets fonts and windows without releasing them, so FreeDisplayFonts has to run earlier,
// while the pointers are still known. The hold flag and the connection live outside the record and
// are reset separately.
void ResetRealTimeDisplayState() {
  gDisplay = RealTimeDisplayState{};
  ResetDisplayConnection();
  HoldDisplay(0);
}

int IsRunDisplayUp() { return gDisplay.runWindowsExist; }
int WasStopPressed() { return gDisplay.stopPressed; }

// All three getters make the same test, so a window creator that takes them together gets a
// matching visual, display and root.
xl::Visual* GetDisplayVisual() { return IsStatusWindowMode() != 0 ? GetStatusVisual() : Connection().visual; }
xl::Display GetCurrentDisplay() { return IsStatusWindowMode() != 0 ? GetStatusDisplay() : Connection().display; }
xl::Window GetCurrentRootWindow() { return IsStatusWindowMode() != 0 ? GetStatusRoot() : Connection().root; }

int DisplayStarted() { return gDisplay.displayStarted; }
xl::Window GetMainWindow() { return gDisplay.mainWindow; }
xl::Window GetHelpWindow() { return gDisplay.helpWindow; }
xl::Window GetControlPanelWindow() { return gDisplay.controlPanel; }
int GetRunStatus() { return gDisplay.RunStatus; }
int IsDisplayPaused() { return gDisplay.paused; }

int IsDisplayHalted() {
  return gDisplay.leave != 0 || gDisplay.endOfPartHold != 0 || gDisplay.paused != 0 ? 1 : 0;
}

int NoEndOfPartHold() { return gDisplay.endOfPartHold == 0 ? 1 : 0; }
void SetDisplaySyncMode(int flag) { gDisplay.syncMode = flag; }

// The event's window is not compared, so the caller must pass the main window's events only;
// another window's size would end up in the saved geometry.
void RecordMainWindowGeometry(const xl::XEvent& event) {
  if (event.type != xl::ConfigureNotify) return;
  gDisplay.mainX = event.xconfigure.x;
  gDisplay.mainY = event.xconfigure.y;
  gDisplay.mainWidth = event.xconfigure.width;
  gDisplay.mainHeight = event.xconfigure.height;
}

void GetMainWindowGeometry(int& x, int& y, int& width, int& height) {
  x = gDisplay.mainX;
  y = gDisplay.mainY;
  width = gDisplay.mainWidth;
  height = gDisplay.mainHeight;
}

void SaveMainWindowGeometry() {
  SaveWindowPosSize(kMainWindowSettingsId, gDisplay.mainX, gDisplay.mainY, gDisplay.mainWidth, gDisplay.mainHeight);
}

int IsDeleteWindowEvent(const xl::XEvent& event, xl::Window w) {
  return event.type == xl::ClientMessage && event.xclient.message == gDisplay.deleteWindowAtom &&
                 event.xany.window == w
             ? 1
             : 0;
}

// X refuses the focus to a window that is not viewable, so for an iconified window the wish is
// only noted in focusPending.
void FocusMainWindow() {
  if (gDisplay.runWindowsExist == 0) return;
  if (GetIconified() != 0) {
    gDisplay.focusPending = 1;
    return;
  }
  xl::XSetInputFocus(Connection().display, gDisplay.mainWindow, kRevertToNone, kFocusTime);
}

void SetHelpShown(int flag) { gDisplay.helpShown = flag; }
void ErrorWindowClosed() { gDisplay.errorWindowUp = 0; }

// Needs the connection still open and the fonts loaded; afterwards the pointers are null, so it is
// meant to run once per start.
void FreeDisplayFonts() {
  if (gDisplay.headingFont != gDisplay.mainFont) xl::XFreeFont(Connection().display, gDisplay.headingFont);
  xl::XFreeFont(Connection().display, gDisplay.mainFont);
  xl::XFreeFont(Connection().display, gDisplay.smallFont);
  gDisplay.mainFont = nullptr;
  gDisplay.headingFont = nullptr;
  gDisplay.smallFont = nullptr;
}

void SetDefaultDisplayColours() {
  SetDefaultColourSlots();
  int colours = 0, planes = 0, resolution = 0;
  xl::GetColorCaps(colours, planes, resolution);
  gDisplay.paleGreen = GetColorPixel(colours == kSixteenColourScreen ? "grey85" : "pale green");
  gDisplay.grey80[0] = GetColorPixel("grey80");
  gDisplay.lightBlue = GetColorPixel("light blue");
  gDisplay.grey80[1] = GetColorPixel("grey80");
  gDisplay.black[0] = GetColorPixel("black");
  gDisplay.black[1] = GetColorPixel("black");
  gDisplay.red = GetColorPixel("red");
  gDisplay.mediumSeaGreen = GetColorPixel("medium sea green");
  gDisplay.blue = GetColorPixel("blue");
}

void GetDisplayColours(xl::Pixel& black, xl::Pixel& white, xl::Pixel& red, xl::Pixel& green, xl::Pixel& blue) {
  black = gDisplay.black[0];
  white = Connection().whitePixel;
  red = gDisplay.red;
  green = gDisplay.mediumSeaGreen;
  blue = gDisplay.blue;
}

}  // namespace tirmex
