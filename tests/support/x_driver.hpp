#pragma once
// The X test driver: a second client on a test's X server that acts as the user does, through the
// XTest extension (pointer moves, clicks, keys, typed text), and as a window manager would ask
// (WM_DELETE_WINDOW, a resize), and reads back what a program showed there: windows found by their
// titles, their properties, their pixels (XGetImage, as w32 pixel stores for PNG files and
// comparisons), and the top-level windows left (XQueryTree of the root). The smoke tests drive the
// real programs with it. X's headers stay in its source; windows travel as plain X ids.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/surface.hpp"

namespace tirmex_test {

using XWindowId = unsigned long;

struct XGeometry {
  int x = 0, y = 0;  // of the window's corner inside its border, on the root
  int width = 0, height = 0;
};

// WM_NORMAL_HINTS as read back; a field is meaningful when its flag (X's PMinSize, PMaxSize ...) is set.
struct XSizeHintsRead {
  long flags = 0;
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  int winGravity = 0;
};

class XDriver {
 public:
  // Connects to `display`; nullptr with the reason in `problem` when there is no server or no XTest.
  static std::unique_ptr<XDriver> Connect(const std::string& display, std::string* problem);
  ~XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;

  // ---- Windows ----
  // The root's children (XQueryTree), bottom of the stacking first, mapped or not.
  std::vector<XWindowId> TopLevelWindows();
  // The first of the root's children with the title (WM_NAME); waits up to `timeoutMs` for it to
  // exist and be viewable; 0 when none came.
  XWindowId FindWindowByTitle(const std::string& title, int timeoutMs = 10000);
  std::string Title(XWindowId window);       // WM_NAME, as Latin-1 bytes
  std::string NetTitle(XWindowId window);    // _NET_WM_NAME, UTF-8
  XWindowId TransientFor(XWindowId window);  // 0 when not set
  XSizeHintsRead NormalHints(XWindowId window);
  // The atoms' names in WM_PROTOCOLS.
  std::vector<std::string> Protocols(XWindowId window);
  XGeometry Geometry(XWindowId window);
  bool IsShown(XWindowId window);
  bool Exists(XWindowId window);
  // Waits up to `timeoutMs` for the window's size to become width x height.
  bool WaitForSize(XWindowId window, int width, int height, int timeoutMs = 10000);
  // Waits up to `timeoutMs` for the window to be viewable (or, with false, not to be).
  bool WaitForViewable(XWindowId window, bool viewable, int timeoutMs = 10000);
  // The window holding the keyboard focus (0 for none, 1 for the pointer's root).
  XWindowId FocusWindow();
  // Counts the window's unmaps and maps from now on (as notices the server sends the driver), so that
  // a window unmapped and mapped again between two looks is still seen to have been.
  void WatchMapping(XWindowId window);
  // Waits up to `timeoutMs` for at least `unmaps` unmaps and `maps` maps since WatchMapping.
  bool WaitForMappings(XWindowId window, int unmaps, int maps, int timeoutMs = 10000);

  // ---- Windows of the driver's own ----
  // A plain grey window that no window manager handles, mapped at once: something to cover a
  // program's window with.
  XWindowId OpenWindow(int x, int y, int width, int height);
  // Destroys any window, the driver's or another client's.
  void DestroyWindow(XWindowId window);
  void SetInputFocus(XWindowId window);

  // ---- The user's input (XTest) ----
  void MovePointer(int rootX, int rootY);
  // The pointer to a point of the window (its own coordinates).
  void MovePointerInto(XWindowId window, int x, int y);
  // Buttons 1 (left), 2 (middle), 3 (right).
  void Button(int button, bool down);
  void Click(XWindowId window, int x, int y, int button = 1);
  // A press and release of a key by its keysym, with modifier keysyms (XK_Shift_L ...) held around it.
  bool Key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
  // Latin-1 text as a user types it: each character on its key (with Shift where that key needs it),
  // a character without a key of the server's layout on a spare key code given its keysym for the
  // moment. Tab, line feed, return and backspace are their keys. False for a character that no
  // keysym names (a control character).
  bool Type(const std::string& latin1);

  // ---- A window manager's requests ----
  void SendDeleteWindow(XWindowId window);
  void Resize(XWindowId window, int width, int height);
  void Move(XWindowId window, int x, int y);
  // WM_STATE as a window manager sets it when the user iconifies (3) or restores (1) a window.
  void SetWmState(XWindowId window, long state);

  // ---- Pixels ----
  // The window's pixels (XGetImage) as a colour store, red in the low byte; empty (0 x 0) when it
  // cannot be read.
  w32::Surface Capture(XWindowId window);
  // The part of the window at (x, y) of that size; empty when it does not lie inside the window.
  w32::Surface CaptureArea(XWindowId window, int x, int y, int width, int height);
  // The capture once two taken 100 ms apart agree (the program has drawn), within `timeoutMs`.
  w32::Surface CaptureSettled(XWindowId window, int timeoutMs = 10000);
  // The first capture that `done` accepts, taken every 20 ms; the last one after `timeoutMs`.
  w32::Surface CaptureUntil(XWindowId window, const std::function<bool(const w32::Surface&)>& done,
                               int timeoutMs = 10000);

  // Every request made has been carried out by the server.
  void Sync();
  // While the server is grabbed, it carries out no other client's requests: theirs wait, in order,
  // until the ungrab.
  void GrabServer();
  void UngrabServer();
  // Protocol errors met (a window gone meanwhile), since the last call.
  int TakeErrors();

  // The connection's state, kept in the driver's source.
  struct Connection;

 private:
  XDriver() = default;
  std::unique_ptr<Connection> c_;
};

// Whether two pictures have the same size and pixels; `differing` (when given) counts the pixels
// that differ.
bool SamePixels(const w32::Surface& a, const w32::Surface& b, std::size_t* differing = nullptr);

// The rows of column x, above row y (within 200 rows), in which two pictures differ: the extent of
// the nearest block of at least 10 rows, a pane that came up there. False when there is none.
bool ChangedBlockAbove(const w32::Surface& before, const w32::Surface& after, int x, int y, int& top, int& bottom);

// Writes a capture as a PNG file, creating the folder; false (and a message) when it cannot.
bool WriteCapture(const w32::Surface& picture, const std::string& path, std::string* error = nullptr);

}  // namespace tirmex_test
