// The start of the real-time display: the display connection, the fonts, the main window "T I R M E X"
// with its colours, and the windows that live on it for the whole session (the status icon, the hello
// pane with the editor, the error and DEBUG OUTPUT windows, the help window).
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/options.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/status_window.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/row_pixmaps.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr const char* kMainFontName = "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1";
constexpr const char* kHeadingFontName = kMainFontName;
constexpr const char* kSmallFontName = "8x13";
constexpr int kMinimumWidth = 629, kMinimumHeight = 465;
constexpr std::int32_t kMainEventMask = 0x87d;
constexpr int kBackgroundSlot = 0, kSpareSlot = 9;
constexpr int kMainWindowSettingsId = 0;
constexpr const char* kSystemText = "WIN32 (Windows 95/NT)";

// Asks for the named font first and for "fixed" only when the first request gives null. The second
// answer goes back unchecked, so the result is null when the display has neither font.
XFontStruct* LoadFontOrFixed(Display display, const char* name) {
  XFontStruct* font = XLoadQueryFont(display, name);
  return font != nullptr ? font : XLoadQueryFont(display, "fixed");
}

}  // namespace

// Each step feeds the next, so the order matters: the connection gives the display that fonts,
// visual and windows take, the visual is needed for the main window, and the main window for the
// colormap. The child windows come last because they take the finished fonts, pixels and parent
// window.
void InitRealTimeDisplay(float* idleAccumulator) {
  RealTimeDisplayState& d = RealTimeDisplay();
  DisplayConnection& c = Connection();
  LoadLanguage();
  // Set before the connection is opened, so DisplayStarted() already answers 1 during the rest of
  // the start.
  d.displayStarted = 1;
  BuildArgv(c.argc, c.argv);
  d.idleAccumulator = idleAccumulator;
  c.display = OpenAppDisplay(c.argc, c.argv.data(), c.screen, c.root, c.blackPixel, c.whitePixel, kUsageText);
  ComputeScreenSizeClass(DisplayWidth(c.display, c.screen), DisplayHeight(c.display, c.screen));
  int x = 0, y = 0, width = 0, height = 0;
  LoadWindowPosSize(kMainWindowSettingsId, x, y, width, height);
  d.mainFont = LoadFontOrFixed(c.display, kMainFontName);
  // Both names are the same constant, so the font is loaded once and shared; FreeDisplayFonts
  // compares the two pointers to free it once.
  d.headingFont = d.mainFont;
  (void)kHeadingFontName;
  d.smallFont = LoadFontOrFixed(c.display, kSmallFontName);
  FindVisual(c.display, c.screen, &c.visual, &c.depth);
  d.mainWindow = CreateTopLevelShell(c.display, c.root, c.argc, c.argv.data(), kMinimumWidth, kMinimumHeight, &x, &y,
                                     &width, &height, c.blackPixel, c.blackPixel, kMainEventMask, c.visual,
                                     "T I R M E X", "tirmex", "Tirmex");
  // The shell gets these four by address, so the values kept are the ones it left in them.
  // RecordMainWindowGeometry replaces them at later configure events.
  d.mainX = x, d.mainY = y, d.mainWidth = width, d.mainHeight = height;
  c.colormap = CreatePrivateColormap(c.display, c.screen, d.mainWindow, c.visual);
  SetDefaultDisplayColours();
  ColourSlots& slots = DisplayColourSlots();
  slots.pixels[kSpareSlot] = GetColorPixel("grey80");
  ReadColorFile(DefaultColourSlots(), slots);
  // Read after the colour file, so an entry from the file wins over the default.
  // XSetWindowBackground does not repaint a window by itself, hence its place before XMapRaised.
  XSetWindowBackground(c.display, d.mainWindow, slots.pixels[kBackgroundSlot]);
  d.deleteWindowAtom = XInternAtom(c.display, "WM_DELETE_WINDOW", 0);
  XSetWMProtocols(c.display, d.mainWindow, &d.deleteWindowAtom, 1);
  d.statusIconWindow = CreateStatusIconWindow(c.display, d.mainFont, d.mainWindow);
  XMapRaised(c.display, d.mainWindow);
  (void)kSystemText;
  d.helloPane = CreateHelloPane(c.display, d.mainWindow, d.mainFont);
  d.errorWindow = CreateErrorWindow(c.display, c.root, d.helloPane, kErrorWindowMask);
  d.debugOutputWindow =
      CreateDebugOutputWindow(c.display, d.mainWindow, c.root, d.smallFont, GetColorPixel("black"),
                              GetColorPixel("grey95"), GetColorPixel("black"), GetColorPixel("grey80"), kErrorWindowMask);
  d.helpWindow = CreateHelpWindow(c.display, c.root, d.mainWindow, d.mainFont, 10, 5, GetColorPixel("black"),
                                  GetColorPixel("pale green"), GetColorPixel("black"), 0x21);
  // The help window registers the same atom as the main window; IsDeleteWindowEvent tells the two
  // close requests apart by window.
  XSetWMProtocols(c.display, d.helpWindow, &d.deleteWindowAtom, 1);
  // Leaving the display during a run ends the session's windows the one way.
  SetCloseDownHook(CloseDownGui);
}

}  // namespace tirmex
