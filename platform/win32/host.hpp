#pragma once
// The host shows the window side somewhere and brings its input in: the headless host (a screen in
// memory, scripted input, a virtual clock) for tests, the Xlib host for real sessions. One host is
// chosen before the first window; with none, window creation fails, so the engine's tests, the fuzz
// targets and the benchmarks never open a window.
//
// The window manager calls the host for time and waiting; the host hands input back through the
// input routines of input.hpp (InjectMouseMove, InjectButton, InjectKey ...). The notices below let a
// host mirror the top-level windows; each has an empty default.
#include <cstdint>

#include "platform/win32/win32_types.hpp"

namespace w32 {

class Host {
 public:
  virtual ~Host() = default;

  // The window side's clock in milliseconds (GetTickCount, the timers, message times).
  virtual std::int64_t NowMilliseconds() = 0;
  // Hands over, through the input routines, the input that has arrived by now; never waits.
  virtual void DeliverPendingInput() = 0;
  // A poll of the queue found nothing.
  virtual void IdlePoll() {}
  // Blocks until input has been handed over or the clock reaches `deadline` (no deadline when
  // negative). A blocking wait that can never end is the host's to report.
  virtual void WaitForInput(std::int64_t deadline) = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;

  // Top-level notices: shown or hidden (minimised counts as hidden), moved or resized, restacked,
  // retitled, destroyed; and pixels of a top-level's store changed within `area` (window coordinates).
  virtual void TopLevelShown(HWND) {}
  virtual void TopLevelHidden(HWND) {}
  virtual void TopLevelPlaced(HWND) {}
  virtual void TopLevelRestacked() {}
  virtual void TopLevelRetitled(HWND) {}
  virtual void TopLevelDestroyed(HWND) {}
  virtual void PixelsChanged(HWND, const RECT&) {}
};

// Chooses the host (nullptr: none). Refused (false) while windows exist.
bool ChooseHost(Host* host);
Host* CurrentHost();

}  // namespace w32
