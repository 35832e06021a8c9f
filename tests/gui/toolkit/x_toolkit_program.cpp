// The toolkit's X test program: the button-grid window on the Xlib host, on the display given by
// "-display" (else DISPLAY). It writes "ready" once its first events are handled, "activate N" for
// each panel button whose action runs, and exits 0 at the window's close request. A display that
// cannot be opened: exit 1.
//
//   tirmex_x_toolkit_program [-display NAME]
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/toolkit/button_grid_window.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/process.hpp"
#include "platform/xhost/xlib_host.hpp"

namespace {

using namespace tirmex::xl;

void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void SayActivate(int button) {
  Say("activate " + std::to_string(button));
  tirmex::ReleasePanelButton(button);
}

}  // namespace

int main(int argc, char** argv) {
  std::string name;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-display") == 0) name = argv[i + 1];
  xhost::UseXlibHost();
  w32::SetSystemCaptionHeight(20);
  RefreshCaptionMetrics();
  const Display display = XOpenDisplay(name.c_str());
  if (display == 0) return 1;
  tirmex_test::ButtonGridWindow window;
  if (!tirmex_test::MakeButtonGridWindow(display, SayActivate, &window)) return 3;
  bool ready = false;
  for (;;) {
    if (!ready && XEventsQueued(display, 0) == 0) {
      ready = true;
      Say("ready");
    }
    XEvent e;
    XNextEvent(display, &e);
    if (tirmex::ButtonDispatchEvent(&e) != 0) continue;
    if (e.type == ClientMessage && e.xclient.window == window.top) break;
  }
  XFreeFont(display, window.font);
  XCloseDisplay(display);
  return 0;
}
