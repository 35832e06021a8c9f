// The Xlib host: the connection, the wait for input, the X windows that mirror the shown top-levels,
// their pixels, and X's events turned into the stand-in's input and commands.
//
// The stand-in tells the host what changed through its notices; the host keeps those as work due and
// does it when the program next calls into the message queue (DeliverPendingInput, WaitForInput,
// Sleep), never in the middle of a window operation: creating, mapping and placing X windows,
// titles and hints, stacking, the input focus, and the changed pixels (XPutImage). A program that
// only peeks at its queue (a run polling at every step) is served at the pace of connection_pace.hpp;
// a wait sends everything. An X window's Expose is answered from the kept pixels, without a WM_PAINT.
#include "platform/xhost/xlib_host.hpp"

// The stand-in's headers come first: X's macros (None, Bool, Status ...) are defined after them.
#include "platform/clocks.hpp"
#include "platform/loaded_library.hpp"
#include "platform/interrupts.hpp"
#include "platform/win32/clock.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/region.hpp"
#include "platform/win32/surface.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"
#include "platform/xhost/connection_pace.hpp"
#include "platform/xhost/key_mapping.hpp"
#include "platform/xhost/pixel_channels.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace xhost {
namespace {

// ---------------------------------------------------------------------------------------------
// The X library

// Xlib's entry points, taken from the system's libX11 when the first display is opened: a session
// that never shows a window (every batch run) neither loads nor relocates the X libraries. The
// members are named as the functions, so a call reads as Xlib's own.
#define TIRMEX_XLIB_ENTRIES(entry)                                                                            \
  entry(XAllocSizeHints) entry(XAllocWMHints) entry(XChangeProperty) entry(XCheckTypedWindowEvent)            \
  entry(XCloseDisplay) entry(XCreateColormap) entry(XCreateGC) entry(XCreateWindow) entry(XDeleteProperty)    \
  entry(XDestroyWindow) entry(XDisplayName) entry(XEventsQueued) entry(XFlush) entry(XFree)                   \
  entry(XFreeColormap) entry(XFreeGC) entry(XFreeModifiermap) entry(XGetErrorText) entry(XGetModifierMapping) \
  entry(XGetWindowAttributes) entry(XGetWindowProperty) entry(XIconifyWindow) entry(XInitImage)               \
  entry(XInternAtoms) entry(XLookupString) entry(XMapWindow) entry(XMatchVisualInfo) entry(XMoveResizeWindow) \
  entry(XNextEvent) entry(XOpenDisplay) entry(XPending) entry(XPutImage) entry(XQueryPointer)                 \
  entry(XRaiseWindow) entry(XRefreshKeyboardMapping) entry(XSetErrorHandler) entry(XSetIOErrorHandler)        \
  entry(XSetInputFocus) entry(XSetTransientForHint) entry(XSetWMHints) entry(XSetWMNormalHints)               \
  entry(XSetWMProtocols) entry(XSync) entry(XTranslateCoordinates) entry(XUnmapWindow) entry(XWithdrawWindow) \
  entry(XkbKeycodeToKeysym) entry(XkbQueryExtension) entry(XkbRefreshKeyboardMapping) entry(XkbSelectEvents)  \
  entry(XkbSetDetectableAutoRepeat)

struct XlibEntries {
#define TIRMEX_XLIB_MEMBER(name) decltype(&::name) name = nullptr;
  TIRMEX_XLIB_ENTRIES(TIRMEX_XLIB_MEMBER)
#undef TIRMEX_XLIB_MEMBER
};
XlibEntries xlib;

// Loads libX11 and fills `xlib` once. False, with the reason in `failure`, when the library or one
// of its entry points is missing; `xlib` then stays empty.
bool LoadXlib(std::string* failure) {
  static platform::LoadedLibrary library;
  static bool loaded = false;
  if (loaded) return true;
  if (!library.Open("libX11.so.6", failure)) return false;
  XlibEntries found;
#define TIRMEX_XLIB_FIND(name) \
  if (!library.Find(#name, found.name, failure)) return false;
  TIRMEX_XLIB_ENTRIES(TIRMEX_XLIB_FIND)
#undef TIRMEX_XLIB_FIND
#undef TIRMEX_XLIB_ENTRIES
  xlib = found;
  loaded = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Geometry and texts

using w32::BYTE;
using w32::HWND;
using w32::POINT;
using w32::RECT;

// X's coordinates and sizes are 16-bit; a window is at least 1 x 1.
constexpr int kLargestSize = 32767;
int ClampSize(long v) { return static_cast<int>(std::clamp<long>(v, 1, kLargestSize)); }
int ClampPosition(long v) { return static_cast<int>(std::clamp<long>(v, -32768, 32767)); }

// A client area on the screen (X's root coordinates).
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

bool HostIsLittleEndian() {
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Latin-1 titles as UTF-8, for _NET_WM_NAME.
std::string Utf8OfLatin1(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// What the X server was last asked to show of one top-level, and what waits to go out.
struct TopLevel {
  Window xid = 0;
  bool due = true;            // the stand-in changed something: reconcile at the next flush
  bool mapped = false;        // asked to be mapped (and not withdrawn since)
  bool iconified = false;     // asked to be iconified (or found so)
  bool viewable = false;      // mapped by the server (MapNotify seen, no UnmapNotify since)
  bool shownBefore = false;   // the stand-in showed it at the last reconcile
  Placement sent;             // the client area last asked of X or found there
  int hintsWidth = -1, hintsHeight = -1;  // the client size at which the size limits were asked
  unsigned long configureSerial = 0;  // events older than our last configure request are stale
  std::string title;
  bool titleSent = false;
  HWND owner = 0;
  std::vector<RECT> dirty;    // client coordinates, waiting for XPutImage
};

class XlibHost;
XlibHost* gHost = nullptr;
XErrorHandler gPreviousErrorHandler = nullptr;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;

class XlibHost final : public w32::Host, private PacedConnection {
 public:
  // ---- Host ----
  std::int64_t NowMilliseconds() override {
    return static_cast<std::int64_t>(std::floor(platform::MonotonicSeconds() * 1000.0));
  }
  double NowSeconds() override { return platform::MonotonicSeconds(); }
  std::int64_t PaceMilliseconds() override { return platform::CoarseMonotonicMilliseconds(); }
  void DeliverPendingInput() override;
  void IdlePoll() override;
  void WaitForInput(std::int64_t deadline) override;
  void Sleep(w32::DWORD milliseconds) override;
  int ScreenWidth() override { return display_ != nullptr ? DisplayWidth(display_, screen_) : 1024; }
  int ScreenHeight() override { return display_ != nullptr ? DisplayHeight(display_, screen_) : 768; }

  void TopLevelShown(HWND hwnd) override { MarkDue(hwnd); }
  void TopLevelHidden(HWND hwnd) override { MarkDue(hwnd); }
  void TopLevelPlaced(HWND hwnd) override { MarkDue(hwnd); }
  void TopLevelRestacked() override {
    restackDue_ = true;
    windowsDue_ = true;
  }
  void TopLevelRetitled(HWND hwnd) override { MarkDue(hwnd); }
  void TopLevelDestroyed(HWND hwnd) override;
  void SendDrawn() override { Flush(); }
  void PixelsChanged(HWND hwnd, const RECT& area) override;

  bool OpenDisplay(const std::string& name, std::string* failure) override;
  void CloseDisplay() override;

  // ---- For the error handlers ----
  Display* Connection() const { return display_; }
  const std::string& Name() const { return name_; }

 private:
  bool ChooseVisual(std::string* failure);
  void FindModifierMasks();

  // ---- PacedConnection: what a peek asks of the connection ----
  int EventsHeld() override { return display_ != nullptr ? xlib.XEventsQueued(display_, QueuedAlready) : 0; }
  bool Readable() override;
  int ReadEvents() override { return HandleEvents(); }
  bool WindowsDue() override { return windowsDue_; }
  void SendDue(bool pixels) override { Flush(pixels); }

  // Work due; the changed pixels go too unless `pixels` is false.
  void MarkDue(HWND hwnd);
  void Flush(bool pixels = true);
  void Reconcile(HWND hwnd);
  bool EnsureWindow(HWND hwnd);
  void SendTitle(HWND hwnd, TopLevel& t);
  void SendOwner(HWND hwnd, TopLevel& t);
  void SendSizeHints(HWND hwnd, TopLevel& t);
  void SendPlacement(TopLevel& t, const Placement& p);
  void Withdraw(TopLevel& t);
  void Restack();
  void MirrorFocus();
  void PutDirty(HWND hwnd, TopLevel& t);
  void PutArea(HWND hwnd, TopLevel& t, const RECT& area);
  bool WindowManagerRuns();

  // Events.
  int HandleEvents();
  void Handle(XEvent& e);
  void HandleConfigure(HWND hwnd, const XConfigureEvent& e);
  void HandleState(HWND hwnd);
  void HandleFocus(HWND hwnd, const XFocusChangeEvent& e);
  void HandleButton(HWND hwnd, const XButtonEvent& e);
  void HandleMotion(HWND hwnd, int x, int y, unsigned state);
  void HandleKey(HWND hwnd, XKeyEvent& e);
  void SyncModifiers(unsigned state, BYTE keyOfEvent);
  void PointerTo(HWND hwnd, int x, int y, bool press);
  bool WaitReadable(int timeout);

  TopLevel* Find(HWND hwnd) {
    auto it = tops_.find(hwnd);
    return it == tops_.end() ? nullptr : &it->second;
  }
  HWND HwndOf(Window xid) const {
    auto it = byX_.find(xid);
    return it == byX_.end() ? 0 : it->second;
  }

  Display* display_ = nullptr;
  std::string name_;
  int screen_ = 0;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = 0;
  bool ownColormap_ = false;
  GC gc_ = nullptr;
  Channel red_, green_, blue_;
  std::uint32_t alphaBits_ = 0;
  Atom wmProtocols_ = 0, wmDeleteWindow_ = 0, wmState_ = 0, netWmName_ = 0, utf8String_ = 0;
  unsigned numLockMask_ = Mod2Mask;
  unsigned altMask_ = Mod1Mask;
  int xkbEventBase_ = -1;

  std::unordered_map<HWND, TopLevel> tops_;
  std::unordered_map<Window, HWND> byX_;
  bool restackDue_ = false;
  bool windowsDue_ = false;    // a window or the stacking waits to be sent
  std::vector<HWND> stacked_;  // the order last sent, bottom first
  HWND focusSent_ = 0;
  unsigned long focusSerial_ = 0;  // focus events older than our last focus request are stale
  std::array<KeyInput, 256> pressed_{};  // what each X key code's press became
  ConnectionPace pace_;
  std::vector<std::uint32_t> image_;  // XPutImage's pixels
};

// ---------------------------------------------------------------------------------------------
// Errors

int OnXError(Display* display, XErrorEvent* e) {
  if (gHost == nullptr || display != gHost->Connection())
    return gPreviousErrorHandler != nullptr ? gPreviousErrorHandler(display, e) : 0;
  w32::DisplayError error;
  error.display = gHost->Name();
  error.serial = e->serial;
  error.resource = e->resourceid;
  error.errorCode = e->error_code;
  error.requestCode = e->request_code;
  error.minorCode = e->minor_code;
  char text[120] = {0};
  xlib.XGetErrorText(display, e->error_code, text, sizeof text);
  error.text = text;
  if (w32::DisplayErrorHandler handler = w32::CurrentDisplayErrorHandler()) {
    handler(error);
  } else {
    std::fprintf(stderr, "window side: X error %d (%s) of request %d.%d on resource 0x%lx, display %s\n",
                 error.errorCode, error.text.c_str(), error.requestCode, error.minorCode, error.resource,
                 error.display.c_str());
  }
  return 0;
}

int OnXIOError(Display* display) {
  if (gHost == nullptr || display != gHost->Connection())
    return gPreviousIOErrorHandler != nullptr ? gPreviousIOErrorHandler(display) : 0;
  std::string name = gHost->Name();
  if (w32::DisplayLostHandler handler = w32::CurrentDisplayLostHandler()) {
    handler(name.c_str());
  } else {
    std::fprintf(stderr, "window side: the connection to the X server of display %s is lost\n", name.c_str());
  }
  std::fflush(nullptr);
  std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// The connection

// ":0", ":0.1", "unix:0": a server on this machine, reached through its socket.
bool IsLocalDisplayName(const std::string& name) {
  std::size_t colon = name.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = name.substr(0, colon);
  return host.empty() || host == "unix";
}

bool XlibHost::OpenDisplay(const std::string& name, std::string* failure) {
  if (display_ != nullptr) return true;
  std::string loadFailure;
  if (!LoadXlib(&loadFailure)) {
    if (failure != nullptr) *failure = "the X library cannot be loaded: " + loadFailure;
    return false;
  }
  const char* asked = name.empty() ? nullptr : name.c_str();
  std::string shown = xlib.XDisplayName(asked);
  Display* display = xlib.XOpenDisplay(asked);
  // An X server that resets when its last client leaves (Xvfb's default) closes, unanswered, the
  // connections that reach it while it does, such as a session started just after another ended.
  // A local display is asked once more at once: the server takes that connection after its reset,
  // and where no server listens the second try fails as fast as the first.
  if (display == nullptr && IsLocalDisplayName(shown)) display = xlib.XOpenDisplay(asked);
  if (display == nullptr) {
    if (failure != nullptr)
      *failure = shown.empty() ? "no display is named (neither -display nor DISPLAY)"
                               : "cannot connect to the X server of display " + shown;
    return false;
  }
  display_ = display;
  name_ = DisplayString(display);
  screen_ = DefaultScreen(display);
  root_ = RootWindow(display, screen_);
  if (!ChooseVisual(failure)) {
    xlib.XCloseDisplay(display_);
    display_ = nullptr;
    return false;
  }
  gHost = this;
  XErrorHandler previous = xlib.XSetErrorHandler(&OnXError);
  if (previous != &OnXError) gPreviousErrorHandler = previous;
  XIOErrorHandler previousIO = xlib.XSetIOErrorHandler(&OnXIOError);
  if (previousIO != &OnXIOError) gPreviousIOErrorHandler = previousIO;

  const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "_NET_WM_NAME", "UTF8_STRING"};
  Atom atoms[5];
  xlib.XInternAtoms(display_, const_cast<char**>(names), 5, False, atoms);
  wmProtocols_ = atoms[0];
  wmDeleteWindow_ = atoms[1];
  wmState_ = atoms[2];
  netWmName_ = atoms[3];
  utf8String_ = atoms[4];
  // A held key repeats as presses alone, as the stand-in's key messages expect.
  Bool supported = False;
  xlib.XkbSetDetectableAutoRepeat(display_, True, &supported);
  // Key lookups go through the keyboard extension's map, which its own notices bring up to date.
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  xkbEventBase_ = -1;
  if (xlib.XkbQueryExtension(display_, &opcode, &xkbEventBase_, &error, &major, &minor))
    xlib.XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
  else
    xkbEventBase_ = -1;
  FindModifierMasks();
  w32::SetDeviceScreenSize(ScreenWidth(), ScreenHeight());
  return true;
}

bool XlibHost::ChooseVisual(std::string* failure) {
  Visual* standard = DefaultVisual(display_, screen_);
  int standardDepth = DefaultDepth(display_, screen_);
  XVisualInfo info;
  bool found = false;
  if (standard->c_class == TrueColor && (standardDepth == 24 || standardDepth == 32)) {
    visual_ = standard;
    depth_ = standardDepth;
    colormap_ = DefaultColormap(display_, screen_);
    ownColormap_ = false;
    found = true;
  } else {
    for (int depth : {24, 32}) {
      if (xlib.XMatchVisualInfo(display_, screen_, depth, TrueColor, &info) != 0) {
        visual_ = info.visual;
        depth_ = depth;
        colormap_ = xlib.XCreateColormap(display_, root_, visual_, AllocNone);
        ownColormap_ = true;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    if (failure != nullptr)
      *failure = "display " + std::string(DisplayString(display_)) + " has no TrueColor visual of depth 24 or 32";
    return false;
  }
  red_ = ChannelOf(visual_->red_mask);
  green_ = ChannelOf(visual_->green_mask);
  blue_ = ChannelOf(visual_->blue_mask);
  std::uint32_t depthBits = depth_ >= 32 ? 0xFFFFFFFFu : ((1u << depth_) - 1);
  // A 32-bit visual's remaining bits are alpha: opaque.
  alphaBits_ = depthBits & ~static_cast<std::uint32_t>(visual_->red_mask | visual_->green_mask | visual_->blue_mask);
  return true;
}

// Which modifier bits Num Lock and Alt set in the events' state.
void XlibHost::FindModifierMasks() {
  numLockMask_ = Mod2Mask;
  altMask_ = Mod1Mask;
  XModifierKeymap* map = xlib.XGetModifierMapping(display_);
  if (map == nullptr) return;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
      if (code == 0) continue;
      KeySym sym = xlib.XkbKeycodeToKeysym(display_, code, 0, 0);
      if (sym == XK_Num_Lock) numLockMask_ = 1u << modifier;
      if (sym == XK_Alt_L || sym == XK_Alt_R) altMask_ = 1u << modifier;
    }
  }
  xlib.XFreeModifiermap(map);
}

void XlibHost::CloseDisplay() {
  if (display_ == nullptr) return;
  for (auto& [hwnd, t] : tops_)
    if (t.xid != 0) xlib.XDestroyWindow(display_, t.xid);
  if (gc_ != nullptr) xlib.XFreeGC(display_, gc_);
  if (ownColormap_) xlib.XFreeColormap(display_, colormap_);
  xlib.XCloseDisplay(display_);
  display_ = nullptr;
  gc_ = nullptr;
  tops_.clear();
  byX_.clear();
  stacked_.clear();
  focusSent_ = 0;
  focusSerial_ = 0;  // a new connection counts its requests from the start
  restackDue_ = windowsDue_ = false;
  pressed_ = {};
}

bool XlibHost::WindowManagerRuns() {
  XWindowAttributes a;
  if (xlib.XGetWindowAttributes(display_, root_, &a) == 0) return false;
  return (a.all_event_masks & SubstructureRedirectMask) != 0;
}

// ---------------------------------------------------------------------------------------------
// Waiting

// The program waits here for a person: an interrupt or termination signal, which no safe point of
// a run would see while the wait lasts, ends it at once.
bool XlibHost::WaitReadable(int timeout) {
  pollfd p{ConnectionNumber(display_), POLLIN, 0};
  for (;;) {
    platform::EndAtOnceIfInterrupted();
    int n = ::poll(&p, 1, timeout);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

bool XlibHost::Readable() {
  if (display_ == nullptr) return false;
  pollfd p{ConnectionNumber(display_), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

void XlibHost::DeliverPendingInput() {
  if (display_ == nullptr) return;
  pace_.Peek(*this, PaceMilliseconds());
}

void XlibHost::IdlePoll() {
  if (display_ != nullptr) pace_.FoundNothing(*this, PaceMilliseconds());
}

void XlibHost::WaitForInput(std::int64_t deadline) {
  Flush();
  if (display_ == nullptr) {
    if (deadline < 0) {
      std::fprintf(stderr, "window side: a wait for input with no display open can never end\n");
      std::fflush(stderr);
      std::abort();
    }
    std::int64_t left = deadline - NowMilliseconds();
    if (left > 0) w32::Sleep(static_cast<w32::DWORD>(left));
    return;
  }
  for (;;) {
    if (HandleEvents() > 0) {
      Flush();
      pace_.AllSent(PaceMilliseconds());
      return;
    }
    // Everything drawn is on the screen before the program waits (a capture sees it).
    xlib.XSync(display_, False);
    if (xlib.XEventsQueued(display_, QueuedAlready) > 0) continue;
    int timeout = -1;
    if (deadline >= 0) {
      std::int64_t left = deadline - NowMilliseconds();
      if (left <= 0) {
        pace_.AllSent(PaceMilliseconds());
        return;
      }
      timeout = static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
    }
    if (!WaitReadable(timeout) && deadline >= 0 && NowMilliseconds() >= deadline) {
      pace_.AllSent(PaceMilliseconds());
      return;
    }
  }
}

void XlibHost::Sleep(w32::DWORD milliseconds) {
  std::int64_t until = NowMilliseconds() + milliseconds;
  Flush();
  for (;;) {
    std::int64_t left = until - NowMilliseconds();
    if (left <= 0) {
      pace_.AllSent(PaceMilliseconds());
      return;
    }
    if (display_ == nullptr) {
      platform::EndAtOnceIfInterrupted();
      ::poll(nullptr, 0, static_cast<int>(left));
      continue;
    }
    if (HandleEvents() > 0) Flush();
    if (xlib.XEventsQueued(display_, QueuedAlready) > 0) continue;
    left = until - NowMilliseconds();
    if (left > 0) WaitReadable(static_cast<int>(left));
  }
}

// ---------------------------------------------------------------------------------------------
// Work due: windows, their properties, stacking and focus

void XlibHost::MarkDue(HWND hwnd) {
  TopLevel& t = tops_[hwnd];
  t.due = true;
  windowsDue_ = true;
}

void XlibHost::TopLevelDestroyed(HWND hwnd) {
  TopLevel* t = Find(hwnd);
  if (t == nullptr) return;
  // At once, and waited for: the stand-in may be reset and this host no longer chosen before the
  // next flush, and a window the program destroyed must be gone for every other client too.
  if (display_ != nullptr && t->xid != 0) {
    xlib.XDestroyWindow(display_, t->xid);
    xlib.XSync(display_, False);
  }
  byX_.erase(t->xid);
  tops_.erase(hwnd);
  if (focusSent_ == hwnd) focusSent_ = 0;
  stacked_.erase(std::remove(stacked_.begin(), stacked_.end(), hwnd), stacked_.end());
}

void XlibHost::PixelsChanged(HWND hwnd, const RECT& area) {
  TopLevel* t = Find(hwnd);
  if (t == nullptr || t->xid == 0 || !t->mapped) return;
  POINT origin = w32::WindowOriginInStore(hwnd, false);
  RECT client;
  if (!w32::GetClientRect(hwnd, &client)) return;
  RECT r = w32::IntersectRects(w32::OffsetRectBy(area, -origin.x, -origin.y), client);
  if (w32::IsRectEmpty(r)) return;
  // Few rectangles: one that meets another joins it; past a handful they become one.
  for (RECT& d : t->dirty) {
    if (!w32::IsRectEmpty(w32::IntersectRects(d, r))) {
      d = w32::UnionRects(d, r);
      return;
    }
  }
  t->dirty.push_back(r);
  if (t->dirty.size() > 8) {
    RECT all{};
    for (const RECT& d : t->dirty) all = w32::UnionRects(all, d);
    t->dirty.assign(1, all);
  }
}

void XlibHost::Flush(bool pixels) {
  if (display_ == nullptr) return;
  windowsDue_ = false;
  // Window procedures run meanwhile (WM_GETMINMAXINFO), so the records are found again each time.
  std::vector<HWND> due;
  for (const auto& [hwnd, t] : tops_)
    if (t.due) due.push_back(hwnd);
  for (HWND hwnd : due) Reconcile(hwnd);
  if (restackDue_) Restack();
  MirrorFocus();
  if (pixels)
    for (auto& [hwnd, t] : tops_)
      if (!t.dirty.empty()) PutDirty(hwnd, t);
  xlib.XFlush(display_);
}

// The client area of a top-level on the screen, as X is to show it.
bool ClientPlacement(HWND hwnd, Placement* p) {
  RECT client;
  POINT origin{0, 0};
  if (!w32::GetClientRect(hwnd, &client) || !w32::ClientToScreen(hwnd, &origin)) return false;
  p->x = ClampPosition(origin.x);
  p->y = ClampPosition(origin.y);
  p->width = ClampSize(client.right);
  p->height = ClampSize(client.bottom);
  return true;
}

// The frame around the client area: left, top, right and bottom widths.
RECT FrameInsets(HWND hwnd) {
  RECT outer, client;
  POINT origin{0, 0};
  if (!w32::GetWindowRect(hwnd, &outer) || !w32::GetClientRect(hwnd, &client) || !w32::ClientToScreen(hwnd, &origin))
    return RECT{};
  return RECT{origin.x - outer.left, origin.y - outer.top, outer.right - (origin.x + client.right),
              outer.bottom - (origin.y + client.bottom)};
}

void XlibHost::Reconcile(HWND hwnd) {
  TopLevel* t = Find(hwnd);
  if (t == nullptr) return;
  t->due = false;
  if (!w32::IsWindow(hwnd)) return;
  bool visible = w32::IsWindowVisible(hwnd) != 0;
  bool iconic = visible && w32::IsIconic(hwnd) != 0;
  bool shown = visible && !iconic;
  if (!shown) {
    t->shownBefore = false;
    t->dirty.clear();
    if (t->xid == 0 || !t->mapped) return;
    if (!iconic) {
      Withdraw(*t);
    } else if (!t->iconified) {
      // With no window manager there is no icon: the window goes until it is restored.
      if (WindowManagerRuns())
        xlib.XIconifyWindow(display_, t->xid, screen_);
      else
        xlib.XUnmapWindow(display_, t->xid);
      t->iconified = true;
    }
    return;
  }
  if (!EnsureWindow(hwnd) || (t = Find(hwnd)) == nullptr) return;
  SendTitle(hwnd, *t);
  SendOwner(hwnd, *t);
  Placement p;
  if ((t = Find(hwnd)) == nullptr || !ClientPlacement(hwnd, &p)) return;
  // The limits are asked again when the window is shown or has a new size, by either side.
  if (!t->shownBefore || p.width != t->hintsWidth || p.height != t->hintsHeight) {
    t->hintsWidth = p.width;
    t->hintsHeight = p.height;
    SendSizeHints(hwnd, *t);
    if ((t = Find(hwnd)) == nullptr || !ClientPlacement(hwnd, &p)) return;
  }
  if (!(p == t->sent)) SendPlacement(*t, p);
  if (!t->mapped || t->iconified) {
    xlib.XMapWindow(display_, t->xid);
    t->mapped = true;
    t->iconified = false;
    restackDue_ = true;
  }
  if (!t->shownBefore) {
    t->dirty.assign(1, RECT{0, 0, p.width, p.height});
    t->shownBefore = true;
  }
}

bool XlibHost::EnsureWindow(HWND hwnd) {
  TopLevel& t = tops_[hwnd];
  if (t.xid != 0) return true;
  Placement p;
  if (!ClientPlacement(hwnd, &p)) return false;
  XSetWindowAttributes a;
  a.background_pixmap = None;
  a.border_pixel = 0;
  a.colormap = colormap_;
  a.bit_gravity = NorthWestGravity;
  a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                 ButtonReleaseMask | PointerMotionMask | EnterWindowMask | FocusChangeMask | PropertyChangeMask;
  unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask;
  t.xid = xlib.XCreateWindow(display_, root_, p.x, p.y, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 0,
                        depth_, InputOutput, visual_, mask, &a);
  if (t.xid == 0) return false;
  byX_[t.xid] = hwnd;
  t.sent = p;
  t.mapped = t.iconified = t.viewable = false;
  t.titleSent = false;
  t.owner = 0;
  xlib.XSetWMProtocols(display_, t.xid, &wmDeleteWindow_, 1);
  XWMHints* hints = xlib.XAllocWMHints();
  if (hints != nullptr) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    xlib.XSetWMHints(display_, t.xid, hints);
    xlib.XFree(hints);
  }
  if (gc_ == nullptr) gc_ = xlib.XCreateGC(display_, t.xid, 0, nullptr);
  return true;
}

void XlibHost::SendTitle(HWND hwnd, TopLevel& t) {
  std::vector<char> buffer(4096);
  int n = w32::GetWindowTextA(hwnd, buffer.data(), static_cast<int>(buffer.size()));
  std::string title(buffer.data(), static_cast<std::size_t>(std::max(n, 0)));
  if (t.titleSent && title == t.title) return;
  t.title = title;
  t.titleSent = true;
  xlib.XChangeProperty(display_, t.xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  std::string utf8 = Utf8OfLatin1(title);
  xlib.XChangeProperty(display_, t.xid, netWmName_, utf8String_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void XlibHost::SendOwner(HWND hwnd, TopLevel& t) {
  HWND owner = w32::GetParent(hwnd);
  if (owner == t.owner) return;
  Window ownerX = 0;
  if (owner != 0) {
    HWND top = w32::TopLevelWindowOf(owner);
    // The owner gets its X window now, shown or not, for the window manager to know the pair.
    Window self = t.xid;
    if (top == 0 || !EnsureWindow(top)) return;
    ownerX = tops_[top].xid;
    TopLevel* again = Find(hwnd);
    if (again == nullptr || again->xid != self) return;
    again->owner = owner;
    xlib.XSetTransientForHint(display_, self, ownerX);
    return;
  }
  t.owner = 0;
  xlib.XDeleteProperty(display_, t.xid, XA_WM_TRANSIENT_FOR);
}

void XlibHost::SendSizeHints(HWND hwnd, TopLevel& t) {
  Window xid = t.xid;
  POINT minimum, maximum;
  // The window answers WM_GETMINMAXINFO; its limits are outer sizes.
  if (!w32::TrackSizeLimits(hwnd, &minimum, &maximum)) return;
  TopLevel* again = Find(hwnd);
  if (again == nullptr || again->xid != xid) return;
  RECT f = FrameInsets(hwnd);
  int frameWidth = f.left + f.right, frameHeight = f.top + f.bottom;
  Placement p;
  if (!ClientPlacement(hwnd, &p)) return;
  XSizeHints* hints = xlib.XAllocSizeHints();
  if (hints == nullptr) return;
  hints->flags = PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
  hints->x = p.x;
  hints->y = p.y;
  hints->width = p.width;
  hints->height = p.height;
  hints->min_width = ClampSize(minimum.x - frameWidth);
  hints->min_height = ClampSize(minimum.y - frameHeight);
  hints->max_width = std::max(hints->min_width, ClampSize(maximum.x - frameWidth));
  hints->max_height = std::max(hints->min_height, ClampSize(maximum.y - frameHeight));
  // The position given is the client area's, kept where it is by a reparenting window manager.
  hints->win_gravity = StaticGravity;
  xlib.XSetWMNormalHints(display_, xid, hints);
  xlib.XFree(hints);
}

void XlibHost::SendPlacement(TopLevel& t, const Placement& p) {
  t.configureSerial = NextRequest(display_);
  xlib.XMoveResizeWindow(display_, t.xid, p.x, p.y, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height));
  t.sent = p;
}

void XlibHost::Withdraw(TopLevel& t) {
  xlib.XWithdrawWindow(display_, t.xid, screen_);
  t.mapped = false;
  t.iconified = false;
}

// X's stacking follows the stand-in's Z order of the shown top-levels.
void XlibHost::Restack() {
  restackDue_ = false;
  std::vector<HWND> order;
  for (HWND hwnd : w32::ShownTopLevelsBottomUp()) {
    const TopLevel* t = Find(hwnd);
    if (t != nullptr && t->xid != 0 && t->mapped && !t->iconified) order.push_back(hwnd);
  }
  if (order == stacked_) return;
  stacked_ = order;
  for (HWND hwnd : order) xlib.XRaiseWindow(display_, tops_[hwnd].xid);
}

// A window the stand-in activates gets the X input focus, so keys reach it without a window manager.
void XlibHost::MirrorFocus() {
  HWND active = w32::GetActiveWindow();
  if (active == focusSent_ || active == 0) return;
  const TopLevel* t = Find(active);
  if (t == nullptr || t->xid == 0 || !t->viewable) return;
  focusSerial_ = NextRequest(display_);
  xlib.XSetInputFocus(display_, t->xid, RevertToParent, CurrentTime);
  focusSent_ = active;
}

// ---------------------------------------------------------------------------------------------
// Pixels

void XlibHost::PutDirty(HWND hwnd, TopLevel& t) {
  std::vector<RECT> areas;
  areas.swap(t.dirty);
  if (t.xid == 0 || !t.mapped || t.iconified) return;
  for (const RECT& area : areas) PutArea(hwnd, t, area);
}

void XlibHost::PutArea(HWND hwnd, TopLevel& t, const RECT& area) {
  std::shared_ptr<w32::Surface> store = w32::TopLevelPixels(hwnd);
  if (store == nullptr || store->IsMono()) return;
  POINT origin = w32::WindowOriginInStore(hwnd, false);
  RECT r = w32::IntersectRects(area, RECT{0, 0, t.sent.width, t.sent.height});
  // Only what the store holds goes out.
  r = w32::IntersectRects(r, RECT{-origin.x, -origin.y, store->Width() - origin.x, store->Height() - origin.y});
  if (w32::IsRectEmpty(r)) return;
  int width = r.right - r.left, height = r.bottom - r.top;
  // The image's buffer stays between puts: a run's plot puts one every draw interval.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (image_.size() < count) image_.resize(count);
  std::uint32_t* pixels = image_.data();
  for (int y = 0; y < height; ++y) {
    // A colour store's values are the colours.
    const std::uint32_t* row = store->Row(origin.y + r.top + y) + origin.x + r.left;
    std::uint32_t* out = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      w32::COLORREF c = row[x];
      out[x] = Place(w32::GetRValue(c), red_) | Place(w32::GetGValue(c), green_) | Place(w32::GetBValue(c), blue_) |
               alphaBits_;
    }
  }
  XImage image;
  std::memset(&image, 0, sizeof image);
  image.width = width;
  image.height = height;
  image.xoffset = 0;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(pixels);
  image.byte_order = HostIsLittleEndian() ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = depth_;
  image.bytes_per_line = width * 4;
  image.bits_per_pixel = 32;
  image.red_mask = visual_->red_mask;
  image.green_mask = visual_->green_mask;
  image.blue_mask = visual_->blue_mask;
  if (xlib.XInitImage(&image) == 0) return;
  xlib.XPutImage(display_, t.xid, gc_, &image, 0, 0, r.left, r.top, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
}

// ---------------------------------------------------------------------------------------------
// Events

int XlibHost::HandleEvents() {
  int handled = 0;
  while (display_ != nullptr && xlib.XPending(display_) > 0) {
    XEvent e;
    xlib.XNextEvent(display_, &e);
    Handle(e);
    ++handled;
  }
  return handled;
}

void XlibHost::Handle(XEvent& e) {
  if (xkbEventBase_ >= 0 && e.type == xkbEventBase_) {
    XkbEvent* xkb = reinterpret_cast<XkbEvent*>(&e);
    if (xkb->any.xkb_type == XkbMapNotify) {
      xlib.XkbRefreshKeyboardMapping(&xkb->map);
      FindModifierMasks();
    }
    return;
  }
  if (e.type == MappingNotify) {
    xlib.XRefreshKeyboardMapping(&e.xmapping);
    if (e.xmapping.request == MappingModifier || e.xmapping.request == MappingKeyboard) FindModifierMasks();
    return;
  }
  HWND hwnd = HwndOf(e.xany.window);
  if (hwnd == 0) return;
  TopLevel* t = Find(hwnd);
  if (t == nullptr) return;
  switch (e.type) {
    case Expose:
      if (t->mapped && !t->iconified)
        t->dirty.push_back(RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
      return;
    case MapNotify:
      t->viewable = true;
      return;
    case UnmapNotify:
      t->viewable = false;
      if (focusSent_ == hwnd) focusSent_ = 0;
      return;
    case DestroyNotify:
      // Destroyed by another client: a new X window is made when the stand-in shows it again.
      byX_.erase(t->xid);
      t->xid = 0;
      t->mapped = t->iconified = t->viewable = t->shownBefore = false;
      t->due = true;
      return;
    case ConfigureNotify:
      HandleConfigure(hwnd, e.xconfigure);
      return;
    case PropertyNotify:
      if (e.xproperty.atom == wmState_) HandleState(hwnd);
      return;
    case ClientMessage:
      if (e.xclient.message_type == wmProtocols_ && e.xclient.format == 32 &&
          static_cast<Atom>(e.xclient.data.l[0]) == wmDeleteWindow_)
        w32::InjectSystemCommand(hwnd, w32::SC_CLOSE);
      return;
    case FocusIn:
    case FocusOut:
      HandleFocus(hwnd, e.xfocus);
      return;
    case ButtonPress:
    case ButtonRelease:
      HandleButton(hwnd, e.xbutton);
      return;
    case MotionNotify: {
      // Only the latest of a run of moves matters.
      XEvent next;
      while (xlib.XCheckTypedWindowEvent(display_, e.xmotion.window, MotionNotify, &next)) e = next;
      HandleMotion(hwnd, e.xmotion.x, e.xmotion.y, e.xmotion.state);
      return;
    }
    case EnterNotify:
      if (e.xcrossing.mode == NotifyNormal) HandleMotion(hwnd, e.xcrossing.x, e.xcrossing.y, e.xcrossing.state);
      return;
    case KeyPress:
    case KeyRelease:
      HandleKey(hwnd, e.xkey);
      return;
    default:
      return;
  }
}

// A move or resize made on the X side (the user through the window manager, or another client)
// becomes the stand-in's: WM_MOVE, WM_SIZE and a repaint.
void XlibHost::HandleConfigure(HWND hwnd, const XConfigureEvent& e) {
  TopLevel* t = Find(hwnd);
  if (t == nullptr || e.serial < t->configureSerial) return;
  int x = 0, y = 0;
  Window child;
  if (!xlib.XTranslateCoordinates(display_, t->xid, root_, 0, 0, &x, &y, &child)) return;
  if ((t = Find(hwnd)) == nullptr) return;
  Placement p{x, y, std::max(e.width, 1), std::max(e.height, 1)};
  if (p == t->sent) return;
  t->sent = p;
  if (!w32::IsWindowVisible(hwnd) || w32::IsIconic(hwnd)) return;
  RECT f = FrameInsets(hwnd);
  w32::SetWindowPos(hwnd, 0, p.x - f.left, p.y - f.top, p.width + f.left + f.right, p.height + f.top + f.bottom,
                    w32::SWP_NOZORDER | w32::SWP_NOACTIVATE);
}

// The window manager's WM_STATE: the user's iconify and restore become the stand-in's.
void XlibHost::HandleState(HWND hwnd) {
  TopLevel* t = Find(hwnd);
  if (t == nullptr || t->xid == 0) return;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (xlib.XGetWindowProperty(display_, t->xid, wmState_, 0, 2, False, wmState_, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr) {
    return;
  }
  long state = (format == 32 && count >= 1) ? reinterpret_cast<long*>(data)[0] : WithdrawnState;
  xlib.XFree(data);
  bool standInIconic = w32::IsIconic(hwnd) != 0;
  if (state == IconicState) {
    t->iconified = true;
    if (!standInIconic && w32::IsWindowVisible(hwnd)) w32::InjectSystemCommand(hwnd, w32::SC_MINIMIZE);
  } else if (state == NormalState) {
    t->iconified = false;
    if (standInIconic) w32::InjectSystemCommand(hwnd, w32::SC_RESTORE);
  }
}

void XlibHost::HandleFocus(HWND hwnd, const XFocusChangeEvent& e) {
  // A grab's focus changes (a window manager's key bindings) and the pointer's are not the user's.
  if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return;
  if (e.detail == NotifyPointer || e.detail == NotifyInferior) return;
  // The echo of a focus request that a later one of ours has overtaken (sent before its echo was
  // read): taken for the user's, it would hand the keyboard back to the window the program left.
  if (e.serial < focusSerial_) return;
  if (e.type == FocusIn) {
    focusSent_ = hwnd;
    if (w32::GetActiveWindow() != hwnd) w32::ActivateFromHost(hwnd);
    // Modifiers and locks may have changed while another program had the keyboard.
    Window rootReturn, childReturn;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    if (xlib.XQueryPointer(display_, root_, &rootReturn, &childReturn, &rx, &ry, &wx, &wy, &mask)) SyncModifiers(mask, 0);
    return;
  }
  if (focusSent_ == hwnd) focusSent_ = 0;
  if (w32::GetActiveWindow() == hwnd) w32::ActivateFromHost(0);
}

void XlibHost::SyncModifiers(unsigned state, BYTE keyOfEvent) {
  struct Held {
    BYTE vk;
    unsigned mask;
  };
  const Held held[] = {{w32::VK_SHIFT, ShiftMask}, {w32::VK_CONTROL, ControlMask}, {w32::VK_MENU, altMask_}};
  for (const Held& h : held) {
    if (h.vk == keyOfEvent) continue;
    BYTE s = w32::AsyncKeyState(h.vk);
    bool down = (state & h.mask) != 0;
    if (((s & 0x80) != 0) != down) w32::SetKeyState(h.vk, down, (s & 0x01) != 0);
  }
  const Held locks[] = {{w32::VK_CAPITAL, LockMask}, {w32::VK_NUMLOCK, numLockMask_}};
  for (const Held& l : locks) {
    // A lock key's own event says the state before it; its press flips the toggle itself.
    if (l.vk == keyOfEvent) continue;
    BYTE s = w32::AsyncKeyState(l.vk);
    bool on = (state & l.mask) != 0;
    if (((s & 0x01) != 0) != on) w32::SetKeyState(l.vk, (s & 0x80) != 0, on);
  }
}

// Whether a screen point lies in the client area of a top-level (not in its frame).
bool InClientArea(HWND top, POINT p) {
  RECT client;
  if (!w32::ScreenToClient(top, &p) || !w32::GetClientRect(top, &client)) return false;
  return p.x >= client.left && p.y >= client.top && p.x < client.right && p.y < client.bottom;
}

// Brings the pointer to a point of hwnd's client area. The stand-in routes it by its own Z order:
// where X shows this window on top, the stand-in raises it first. X shows none of the stand-in's
// frames (a window manager draws its own, or none): a move over a point where only another
// window's frame lies in the stand-in leaves the stacking alone, so that a window just opened (the
// Output window under the pointer that clicked "O") stays on top while the pointer moves on over
// the strip of its frame. A press there brings the window forward, as the press would anyway.
void XlibHost::PointerTo(HWND hwnd, int x, int y, bool press) {
  POINT p{x, y};
  if (!w32::ClientToScreen(hwnd, &p)) return;
  const TopLevel* t = Find(hwnd);
  bool inside = t != nullptr && x >= 0 && y >= 0 && x < t->sent.width && y < t->sent.height;
  if (inside && w32::GetCapture() == 0) {
    HWND under = w32::WindowFromScreenPoint(p.x, p.y);
    HWND top = under != 0 ? w32::TopLevelWindowOf(under) : 0;
    if (top != hwnd && (top == 0 || press || InClientArea(top, p)))
      w32::SetWindowPos(hwnd, w32::HWND_TOP, 0, 0, 0, 0, w32::SWP_NOMOVE | w32::SWP_NOSIZE | w32::SWP_NOACTIVATE);
  }
  POINT cursor;
  w32::GetCursorPos(&cursor);
  if (cursor.x != p.x || cursor.y != p.y) w32::InjectMouseMove(p.x, p.y);
}

void XlibHost::HandleMotion(HWND hwnd, int x, int y, unsigned state) {
  SyncModifiers(state, 0);
  PointerTo(hwnd, x, y, false);
}

void XlibHost::HandleButton(HWND hwnd, const XButtonEvent& e) {
  // X's buttons 1, 2, 3 are the left, middle and right ones; the wheel's are not used.
  int button;
  switch (e.button) {
    case Button1: button = 0; break;
    case Button2: button = 2; break;
    case Button3: button = 1; break;
    default: return;
  }
  SyncModifiers(e.state, 0);
  PointerTo(hwnd, e.x, e.y, e.type == ButtonPress);
  w32::InjectButton(button, e.type == ButtonPress);
}

void XlibHost::HandleKey(HWND hwnd, XKeyEvent& e) {
  KeySym keysym = NoSymbol;
  char text[16];
  xlib.XLookupString(&e, text, sizeof text, &keysym, nullptr);
  bool press = e.type == KeyPress;
  KeyInput input = KeyInputOfKeysym(keysym, (w32::AsyncKeyState(w32::VK_SHIFT) & 0x80) != 0);
  unsigned code = e.keycode & 0xFF;
  if (!press && pressed_[code].kind != KeyInput::Kind::Ignored) input = pressed_[code];
  pressed_[code] = press ? input : KeyInput{};
  BYTE own = input.kind == KeyInput::Kind::VirtualKey ? input.code : 0;
  SyncModifiers(e.state, own);
  if (press) {
    // Recomputed after the modifiers are known: Shift decides which key types a character.
    input = KeyInputOfKeysym(keysym, (w32::AsyncKeyState(w32::VK_SHIFT) & 0x80) != 0);
    pressed_[code] = input;
  }
  switch (input.kind) {
    case KeyInput::Kind::VirtualKey:
      w32::InjectKey(input.code, press);
      return;
    case KeyInput::Kind::Character:
      w32::InjectCharacter(input.code, press);
      return;
    case KeyInput::Kind::Ignored:
      return;
  }
}

XlibHost& TheHost() {
  static XlibHost host;
  return host;
}

}  // namespace

bool UseXlibHost() { return w32::ChooseHost(&TheHost()); }

}  // namespace xhost
