/*
 * Opens the X display and prepares a visual, a small main window and a private colormap, so that
 * colours are there before other windows are.
 */
#include "gui/app/console_display.hpp"

#include "gui/app/display_state.hpp"
#include "gui/app/options.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

int InitConsoleDisplay() {
  using namespace xl;
  RealTimeDisplayState& d = RealTimeDisplay();
  DisplayConnection& c = Connection();
  BuildArgv(c.argc, c.argv);
  c.display = OpenAppDisplay(c.argc, c.argv.data(), c.screen, c.root, c.blackPixel, c.whitePixel, kUsageText);
  ComputeScreenSizeClass(DisplayWidth(c.display, c.screen), DisplayHeight(c.display, c.screen));
  FindVisual(c.display, c.screen, &c.visual, &c.depth);
  XSetWindowAttributes a;
  a.event_mask = ExposureMask;
  // Created but not mapped here. The colormap call below takes this window, and the default
  // colours are set only after that colormap exists.
  d.mainWindow = XCreateWindow(c.display, c.root, 0, 0, 10, 10, 0, c.depth, 0, c.visual, CWEventMask, &a);
  c.colormap = CreatePrivateColormap(c.display, c.screen, d.mainWindow, c.visual);
  SetDefaultDisplayColours();
  return 1;
}

}  // namespace tirmex
