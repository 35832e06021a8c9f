// The display connection and the screen queries: one display and one screen, answered with
// constants and with the screen device's capabilities; opening the display computes the white and
// black pixels and builds the keysym table.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/user32.hpp"

namespace tirmex::xl {
namespace {

// The one display state of the process. Other files reach it through DisplayState, and
// ResetDisplayGlobals puts it back to its defaults.
DisplayGlobals gDisplay;

// What the display reports reaches the handlers the program set.
void ReportRefusedRequest(const w32::DisplayError& refused) {
  if (gDisplay.errorHandler == nullptr) return;
  // The code and text must be stored before the handler runs, because a handler calls
  // XGetErrorText, which can answer only from these two fields.
  gDisplay.lastErrorCode = refused.errorCode;
  gDisplay.lastErrorText = refused.text;
  XErrorEvent error;
  error.display = kDisplayHandle;
  error.serial = static_cast<std::uint32_t>(refused.serial);
  error.resourceid = static_cast<std::uint32_t>(refused.resource);
  error.error_code = static_cast<std::uint8_t>(refused.errorCode);
  error.request_code = static_cast<std::uint8_t>(refused.requestCode);
  error.minor_code = static_cast<std::uint8_t>(refused.minorCode);
  gDisplay.errorHandler(kDisplayHandle, &error);
}

void ReportLostConnection(const char*) {
  if (gDisplay.ioErrorHandler != nullptr) gDisplay.ioErrorHandler(kDisplayHandle);
}

// Passes on a reporting function only for a handler that is set, and null for the other. It has to
// run after each change to either handler, or the layer below would keep the former choice.
void ChooseDisplayHandlers() {
  w32::SetDisplayErrorHandlers(gDisplay.errorHandler != nullptr ? &ReportRefusedRequest : nullptr,
                               gDisplay.ioErrorHandler != nullptr ? &ReportLostConnection : nullptr);
}

// Takes a device context for just this one query; the ScreenDC gives it back on return.
int ScreenCapability(int index) {
  ScreenDC dc;
  return w32::GetDeviceCaps(dc.Get(), index);
}

}  // namespace

DisplayGlobals& DisplayState() { return gDisplay; }

void ResetDisplayGlobals() {
  gDisplay = DisplayGlobals{};
  // The handlers were just cleared, so this withdraws both reporting functions from the layer
  // below.
  ChooseDisplayHandlers();
}

// Returns the window table, queues, pointer, display and graphics contexts to their starting state
// together, so that none of them refers to what another has dropped.
void ResetWindowLayer() {
  ResetWindowTable();
  ResetQueues();
  ResetPointerState();
  ResetDisplayGlobals();
  ResetGraphicsContexts();
}

ScreenDC::ScreenDC() {
  // Uses window 1 when the table has it. Otherwise the handle is 0, for which Win32's GetDC gives
  // the context of the whole screen. The handle is kept because ReleaseDC needs the same one.
  window_ = IsWindowId(1) ? Table().handle[1] : 0;
  dc_ = w32::GetDC(window_);
}

ScreenDC::~ScreenDC() { w32::ReleaseDC(window_, dc_); }

// ---- Colours ----

Pixel ColorToPixel(int red, int green, int blue) {
  w32::COLORREF wanted = w32::RGB(red, green, blue);
  ScreenDC dc;
  w32::COLORREF nearest = w32::GetNearestColor(dc.Get(), wanted);
  // The test for failure must come before the mask: CLR_INVALID has all bits set, and masking it
  // would turn a failed query into white.
  return nearest == w32::CLR_INVALID ? wanted : (nearest & 0x00FFFFFFu);
}

// Takes the pixel apart from the low byte up: 33023 gives red 255, green 128 and blue 0. Bits
// above the lowest 24 are dropped.
std::uint32_t PixelToColorref(Pixel pixel) {
  return w32::RGB(static_cast<int>(pixel % 256), static_cast<int>((pixel / 256) % 256),
                  static_cast<int>((pixel / 65536) % 256));
}

std::uint32_t PixelToRGB(Pixel pixel) { return PixelToColorref(pixel); }

// ---- The display ----

Display XOpenDisplay(const char* name) {
  // The headless host never fails; the Xlib host connects now, to the display named or DISPLAY's;
  // without a host there is nothing to show the windows.
  w32::Host* host = w32::CurrentHost();
  if (host == nullptr) return 0;
  // A failure is the caller's to report, in one line of its own ("Cannot connect to X server").
  std::string failure;
  if (!host->OpenDisplay(name != nullptr ? name : "", &failure)) return 0;
  // Stores the resolved name, so that error messages show the value of DISPLAY when the caller
  // gave no name.
  gDisplay.name = XDisplayName(name);
  // Both pixels depend on the device's answer, so they are computed only after the host has opened
  // the display.
  gDisplay.whitePixel = ColorToPixel(255, 255, 255);
  gDisplay.blackPixel = ColorToPixel(0, 0, 0);
  BuildKeysymTable();
  gDisplay.handle = kDisplayHandle;
  return gDisplay.handle;
}

// The result points into one static string, which the next call overwrites; a caller that needs it
// longer must copy it, as XOpenDisplay does. Null and an empty name both fall back to DISPLAY, and
// an unset DISPLAY gives an empty string.
const char* XDisplayName(const char* name) {
  static std::string text;
  if (name != nullptr && name[0] != '\0') {
    text = name;
  } else {
    const char* environment = std::getenv("DISPLAY");
    text = environment != nullptr ? environment : "";
  }
  return text.c_str();
}

// Empty even while a display is open; the name in use is in DisplayState().name.
const char* DisplayString(Display) { return ""; }
const char* XServerVendor(Display) { return ""; }
int DefaultScreen(Display) { return 0; }
Screen XDefaultScreenOfDisplay(Display) { return kScreenHandle; }
Window RootWindow(Display, int) { return kRootWindow; }
Window XRootWindowOfScreen(Screen) { return kRootWindow; }
int DefaultDepth(Display, int) { return kDefaultDepth; }
int XDefaultDepth(Display, int) { return kDefaultDepth; }
int DefaultDepthOfScreen(Screen) { return kDefaultDepth; }
int XDefaultDepthOfScreen(Screen) { return kDefaultDepth; }
Colormap DefaultColormap(Display, int) { return kDefaultColormap; }
Colormap XDefaultColormapOfScreen(Screen) { return kDefaultColormap; }
// No colormap is made, and the 0 returned is not a handle to one.
Colormap XCreateColormap(Display, Window, Visual*, int) { return 0; }
// Points into the display state, so the caller must not pass it to XFree, and ResetDisplayGlobals
// changes what it points to.
Visual* DefaultVisual(Display, int) { return &gDisplay.defaultVisual; }
Visual* XDefaultVisualOfScreen(Screen) { return &gDisplay.defaultVisual; }

// Reports an empty list whatever is asked for. The count is set to 0 as well, so a caller that
// looks only at the count does not read through the null pointer.
XVisualInfo* XGetVisualInfo(Display, std::int32_t, const XVisualInfo*, int* count) {
  if (count != nullptr) *count = 0;
  return nullptr;
}

// Pixel sizes are read from the device at each call and not stored, so a changed screen size shows
// up in the next answer.
int DisplayWidth(Display, int) { return ScreenCapability(w32::HORZRES); }
int XDisplayWidth(Display, int) { return ScreenCapability(w32::HORZRES); }
int XWidthOfScreen(Screen) { return ScreenCapability(w32::HORZRES); }
int DisplayHeight(Display, int) { return ScreenCapability(w32::VERTRES); }
int XDisplayHeight(Display, int) { return ScreenCapability(w32::VERTRES); }
int XHeightOfScreen(Screen) { return ScreenCapability(w32::VERTRES); }
// HORZSIZE and VERTSIZE are in millimetres, unlike the pixel counts HORZRES and VERTRES above.
int XWidthMMOfScreen(Screen) { return ScreenCapability(w32::HORZSIZE); }
int XHeightMMOfScreen(Screen) { return ScreenCapability(w32::VERTSIZE); }

// The black and white queries ask the device each time and do not read the pixels stored by
// XOpenDisplay.
Pixel BlackPixel(Display, int) { return ColorToPixel(0, 0, 0); }
Pixel XBlackPixel(Display, int) { return ColorToPixel(0, 0, 0); }
Pixel XBlackPixelOfScreen(Screen) { return ColorToPixel(0, 0, 0); }
Pixel WhitePixel(Display, int) { return ColorToPixel(255, 255, 255); }
Pixel XWhitePixel(Display, int) { return ColorToPixel(255, 255, 255); }
Pixel WhitePixelOfScreen(Screen) { return ColorToPixel(255, 255, 255); }
Pixel XWhitePixelOfScreen(Screen) { return ColorToPixel(255, 255, 255); }

// Returns the handler it replaces, so a caller can put it back later. Null removes the handler,
// and refused requests then no longer reach this file.
XErrorHandlerProc XSetErrorHandler(XErrorHandlerProc handler) {
  XErrorHandlerProc previous = gDisplay.errorHandler;
  gDisplay.errorHandler = handler;
  ChooseDisplayHandlers();
  return previous;
}

XIOErrorHandlerProc XSetIOErrorHandler(XIOErrorHandlerProc handler) {
  XIOErrorHandlerProc previous = gDisplay.ioErrorHandler;
  gDisplay.ioErrorHandler = handler;
  ChooseDisplayHandlers();
  return previous;
}

// The server's words for the code of the last refused request, else nothing.
void XGetErrorText(Display, int code, char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return;
  std::string_view text = code == gDisplay.lastErrorCode ? std::string_view(gDisplay.lastErrorText) : std::string_view();
  // Keeps one byte for the terminator: a buffer of 120 takes at most 119 characters, and longer
  // text is cut.
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1));
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Releases with free, so only memory from the malloc family may be passed. Null is allowed.
void XFree(void* data) { std::free(data); }

// Keycodes and keysyms are the same numbers here, so this and XKeysymToKeycode undo each other;
// the index argument has no effect.
KeySym XKeycodeToKeysym(Display, int keycode, int) { return keycode; }
int XKeysymToKeycode(Display, KeySym keysym) { return keysym; }
const char* XKeysymToString(KeySym) { return ""; }
void XRefreshKeyboardMapping(XEvent*) {}
void XFreeColors(Display, Colormap, Pixel*, int, std::uint32_t) {}
void XFreeCursor(Display, Cursor) {}
Cursor XCreateFontCursor(Display, unsigned) { return 0; }

// For the value 5 bits 0 and 2 give 1 and bit 1 gives 0. A position outside 0 to 31 gives 0
// without shifting, since shifting a 32-bit value that far is undefined.
int TestBit(std::uint32_t value, int n) { return n >= 0 && n < 32 ? static_cast<int>((value >> n) & 1u) : 0; }

}  // namespace tirmex::xl
