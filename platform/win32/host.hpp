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
#include <string>

#include "platform/win32/win32_types.hpp"

namespace w32 {

class Host {
 public:
  virtual ~Host() = default;

  // The window side's clock in milliseconds (GetTickCount, the timers, message times).
  virtual std::int64_t NowMilliseconds() = 0;
  // The same clock in seconds, as finely as the host keeps it (the engine's phase timer reads it).
  virtual double NowSeconds() { return static_cast<double>(NowMilliseconds()) / 1000.0; }
  // The same clock for paces read many times a step (PaceClockMilliseconds): it may lag a few
  // milliseconds where that makes it cheaper to read.
  virtual std::int64_t PaceMilliseconds() { return NowMilliseconds(); }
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
  // What was drawn goes to the screen now (GdiFlush) rather than at the host's own pace.
  virtual void SendDrawn() {}

  // ---- A display server, for a host that shows the windows on one ----
  // Connects to the display `name` (empty: the host's default one). False, with the reason in
  // `failure`, when it cannot be reached or cannot show our pixels; nothing waits (the Xlib host asks
  // a local display a second time at once, for a server that was resetting). A host without a server
  // always succeeds.
  virtual bool OpenDisplay(const std::string& name, std::string* failure) { return true; }
  // Ends the connection; the windows shown there go with it.
  virtual void CloseDisplay() {}
};

// Chooses the host (nullptr: none). Refused (false) while windows exist.
bool ChooseHost(Host* host);
Host* CurrentHost();

// A request that the display server refused (a protocol error), as the window layer reports it.
struct DisplayError {
  std::string display;  // the display's name
  unsigned long serial = 0;
  unsigned long resource = 0;
  int errorCode = 0;
  int requestCode = 0;
  int minorCode = 0;
  std::string text;  // the server's words for the error code
};
using DisplayErrorHandler = void (*)(const DisplayError& error);
// The connection to the display is lost; the handler ends the program (the host ends it with
// status 1 should the handler return).
using DisplayLostHandler = void (*)(const char* displayName);
// The window layer's handlers (nullptr: the host's own one-line report on standard error; a lost
// connection then ends the program with status 1). They stay chosen until changed.
void SetDisplayErrorHandlers(DisplayErrorHandler onError, DisplayLostHandler onLost);
DisplayErrorHandler CurrentDisplayErrorHandler();
DisplayLostHandler CurrentDisplayLostHandler();

}  // namespace w32
