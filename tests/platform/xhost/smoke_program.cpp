// The smoke program of the X tests: the smoke windows or the gallery on the Xlib host, on the display
// given by "-display" (else DISPLAY). It writes one line per message its windows get to standard
// output, "ready" once the windows are shown and painted, "destroyed" once its last window is gone,
// and then waits for its standard input to end before it closes the display and exits 0. A display
// that cannot be opened: its reason on standard error, exit 1.
//
//   tirmex_x_smoke_program windows|gallery [-display NAME]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/host.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "platform/xhost/smoke_windows.hpp"
#include "platform/xhost/xlib_host.hpp"

namespace {

using namespace w32;

void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool AnyWindowLeft(const std::vector<HWND>& windows) {
  for (HWND h : windows)
    if (IsWindow(h)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::string display;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-display") == 0) display = argv[i + 1];
  if (mode != "windows" && mode != "gallery") {
    std::fprintf(stderr, "usage: %s windows|gallery [-display NAME]\n", argv[0]);
    return 2;
  }
  xhost::UseXlibHost();
  Host* host = CurrentHost();
  std::string failure;
  if (!host->OpenDisplay(display, &failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  SetSystemCaptionHeight(20);
  std::vector<HWND> windows;
  if (mode == "windows") {
    tirmex_test::SmokeWindows smoke;
    if (!tirmex_test::CreateSmokeWindows(&smoke, &Say)) return 3;
    windows = {smoke.top, smoke.child, smoke.popup};
  } else if (!tirmex_test::CreateGalleryWindows(&windows)) {
    return 3;
  }
  bool ready = false;
  while (AnyWindowLeft(windows)) {
    MSG msg;
    if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    if (!ready) {
      // The queue is empty: every window is painted, and the wait below puts its pixels out.
      ready = true;
      Say("ready");
    }
    // A close request that arrived during the peek may already have destroyed the last window.
    if (!AnyWindowLeft(windows)) break;
    host->WaitForInput(-1);
  }
  host->DeliverPendingInput();
  Say("destroyed");
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  tirmex_test::ForgetSmokeWindows();
  host->CloseDisplay();
  ResetWindowSystem();
  return 0;
}
