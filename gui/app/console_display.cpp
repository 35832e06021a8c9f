#include "gui/app/console_display.hpp"

#include "gui/app/colour_base.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/options.hpp"
#include "gui/app/settings.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

int InitConsoleDisplay() {
  using namespace xl;
  RealTimeDisplayState& d = RealTimeDisplay();
  BuildArgv(d.argc, d.argv);
  d.display = OpenAppDisplay(d.argc, d.argv.data(), d.screen, d.root, d.blackPixel, d.whitePixel, kUsageText);
  ComputeScreenSizeClass(DisplayWidth(d.display, d.screen), DisplayHeight(d.display, d.screen));
  FindVisual(d.display, d.screen, &d.visual, &d.depth);
  XSetWindowAttributes a;
  a.event_mask = ExposureMask;
  d.mainWindow = XCreateWindow(d.display, d.root, 0, 0, 10, 10, 0, d.depth, 0, d.visual, CWEventMask, &a);
  d.colormap = CreatePrivateColormap(d.display, d.screen, d.mainWindow, d.visual);
  SetDefaultDisplayColours();
  return 1;
}

}  // namespace tirmex
