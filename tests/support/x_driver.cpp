/*
 * Acts on an X server as a separate client: input is faked through XTest, windows are found,
 * changed and read back through Xlib. Connect opens the display and enters the connection in a
 * process-wide list, which the error handler searches to count that connection's protocol errors.
 * Input and window requests end in Sync, so the server has carried them out when the call returns;
 * the waiting methods look again and again until a monotonic deadline. Characters without a plain
 * key borrow a spare key code, which the connection records and the destructor gives back.
 */
#include "support/x_driver.hpp"

// The stand-in's headers come first: X's macros (None, Bool ...) are defined after them.
#include "support/png_file.hpp"
#include "platform/xhost/pixel_channels.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace tirmex_test {

// Its address is kept in gConnections from Connect until the destructor, so it must not move while
// the driver lives.
struct XDriver::Connection {
  Display* display = nullptr;
  Window root = 0;
  // Raised by CountError, read and reset by TakeErrors.
  int errors = 0;
  // Spare key codes given a keysym for characters the layout has no key for. They keep it until the
  // driver goes: the program looks the mapping up when it handles the key, which may be later.
  std::vector<std::pair<KeySym, KeyCode>> lent;
  // Interned once in Connect and valid for this display's server.
  Atom wmProtocols = 0, wmDeleteWindow = 0, netWmName = 0, utf8String = 0;
  // Unmaps and maps of the watched windows.
  std::map<Window, std::pair<int, int>> mappings;
};

namespace {

// Protocol errors of the drivers' connections are counted, not fatal: a window may go while it is
// looked at. Errors of other connections go to the handler that was there before.
std::vector<XDriver::Connection*>* gConnections = nullptr;
// The handler found when CountError was installed; null passes nothing on.
XErrorHandler gPrevious = nullptr;

int CountError(Display* display, XErrorEvent* e) {
  if (gConnections != nullptr)
    for (XDriver::Connection* c : *gConnections)
      if (c->display == display) {
        ++c->errors;
        return 0;
      }
  return gPrevious != nullptr ? gPrevious(display, e) : 0;
}

// Seconds on the monotonic clock, so a change of the system time cannot shorten or lengthen a
// wait.
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Pause(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// The property's bytes, or an empty string when it is absent, of another type or not made of 8-bit
// items. The length limit counts 32-bit units, so at most 4 * 65536 = 262144 bytes are read.
std::string Property(Display* d, Window w, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string value;
  // Success alone does not mean a value: Xlib also reports it for a missing property or one of
  // another type, hence the test of the actual type below.
  if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (actual == type && format == 8) value.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return value;
}

using xhost::Channel;
using xhost::ChannelOf;
using xhost::Take;

}  // namespace

// The display is closed by hand on the XTest failure because no driver owns it yet; from the
// assignment to c.display on, the destructor closes it.
std::unique_ptr<XDriver> XDriver::Connect(const std::string& display, std::string* problem) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    *problem = "the driver cannot connect to display " + display;
    return nullptr;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    XCloseDisplay(d);
    *problem = "display " + display + " has no XTest extension";
    return nullptr;
  }
  std::unique_ptr<XDriver> driver(new XDriver);
  driver->c_ = std::make_unique<Connection>();
  Connection& c = *driver->c_;
  c.display = d;
  c.root = DefaultRootWindow(d);
  c.wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  c.wmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  c.netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  c.utf8String = XInternAtom(d, "UTF8_STRING", False);
  if (gConnections == nullptr) gConnections = new std::vector<Connection*>;
  // Entered before the handler is installed, so that CountError knows this connection from its
  // first error on.
  gConnections->push_back(&c);
  XErrorHandler previous = XSetErrorHandler(&CountError);
  // With a second driver the previous handler is CountError itself; storing it would make
  // CountError call itself without end for an unknown display.
  if (previous != &CountError) gPrevious = previous;
  // Fake events are never held back by a grab of ours.
  XTestGrabControl(d, True);
  return driver;
}

// Lent key codes go back to having no keysym, which makes them spare again for a later driver.
// This needs the display, so it comes before the close.
XDriver::~XDriver() {
  if (c_ == nullptr) return;
  for (const auto& [sym, code] : c_->lent) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(c_->display, code, 1, &none, 1);
  }
  if (gConnections != nullptr)
    gConnections->erase(std::remove(gConnections->begin(), gConnections->end(), c_.get()), gConnections->end());
  XCloseDisplay(c_->display);
}

// False keeps the events already queued; discarding them would lose the map and unmap notices that
// WaitForMappings counts.
void XDriver::Sync() { XSync(c_->display, False); }

void XDriver::GrabServer() {
  XGrabServer(c_->display);
  Sync();
}

void XDriver::UngrabServer() {
  XUngrabServer(c_->display);
  Sync();
}

// Errors arrive asynchronously, so the Sync comes first: it brings in those of all earlier
// requests before the count is read.
int XDriver::TakeErrors() {
  Sync();
  int n = c_->errors;
  c_->errors = 0;
  return n;
}

// ---- Windows ----

std::vector<XWindowId> XDriver::TopLevelWindows() {
  Window rootReturn, parent;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<XWindowId> windows;
  if (XQueryTree(c_->display, c_->root, &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
    windows.assign(children, children + count);
    XFree(children);
  }
  return windows;
}

// Looks before it tests the deadline, so a timeout of 0 still gives one look. Among several
// matches the lowest in the stacking wins.
XWindowId XDriver::FindWindowByTitle(const std::string& title, int timeoutMs) {
  double until = Now() + timeoutMs / 1000.0;
  for (;;) {
    for (XWindowId w : TopLevelWindows())
      if (Title(w) == title && IsShown(w)) return w;
    if (Now() >= until) return 0;
    Pause(20);
  }
}

std::string XDriver::Title(XWindowId window) { return Property(c_->display, window, XA_WM_NAME, XA_STRING); }

std::string XDriver::NetTitle(XWindowId window) {
  return Property(c_->display, window, c_->netWmName, c_->utf8String);
}

XWindowId XDriver::TransientFor(XWindowId window) {
  Window owner = 0;
  if (XGetTransientForHint(c_->display, window, &owner) == 0) return 0;
  return owner;
}

// When the hints cannot be read the result keeps flags at 0, which marks every field as not set.
XSizeHintsRead XDriver::NormalHints(XWindowId window) {
  XSizeHintsRead read;
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  if (hints != nullptr && XGetWMNormalHints(c_->display, window, hints, &supplied) != 0) {
    read.flags = hints->flags;
    read.minWidth = hints->min_width;
    read.minHeight = hints->min_height;
    read.maxWidth = hints->max_width;
    read.maxHeight = hints->max_height;
    read.winGravity = hints->win_gravity;
  }
  if (hints != nullptr) XFree(hints);
  return read;
}

std::vector<std::string> XDriver::Protocols(XWindowId window) {
  Atom* atoms = nullptr;
  int count = 0;
  std::vector<std::string> names;
  if (XGetWMProtocols(c_->display, window, &atoms, &count) != 0 && atoms != nullptr) {
    for (int i = 0; i < count; ++i) {
      // Each name is allocated by Xlib: it is copied into the vector, then freed.
      char* name = XGetAtomName(c_->display, atoms[i]);
      if (name != nullptr) {
        names.push_back(name);
        XFree(name);
      }
    }
    XFree(atoms);
  }
  return names;
}

// All zeros for a window that is gone. The position is translated to the root, since the
// attributes give it relative to the parent, which may be a window manager's frame.
XGeometry XDriver::Geometry(XWindowId window) {
  XGeometry g;
  XWindowAttributes a;
  if (XGetWindowAttributes(c_->display, window, &a) == 0) return g;
  Window child;
  XTranslateCoordinates(c_->display, window, c_->root, 0, 0, &g.x, &g.y, &child);
  g.width = a.width;
  g.height = a.height;
  return g;
}

// IsViewable requires the ancestors to be mapped too; a mapped window inside an unmapped parent
// counts as not shown.
bool XDriver::IsShown(XWindowId window) {
  XWindowAttributes a;
  return XGetWindowAttributes(c_->display, window, &a) != 0 && a.map_state == IsViewable;
}

// Looks among the root's children only, so a window nested in another gives false.
bool XDriver::Exists(XWindowId window) {
  for (XWindowId w : TopLevelWindows())
    if (w == window) return true;
  return false;
}

// A window that is gone measures 0 x 0, so waiting for a real size then runs to the timeout.
bool XDriver::WaitForSize(XWindowId window, int width, int height, int timeoutMs) {
  double until = Now() + timeoutMs / 1000.0;
  for (;;) {
    XGeometry g = Geometry(window);
    if (g.width == width && g.height == height) return true;
    if (Now() >= until) return false;
    Pause(20);
  }
}

// A destroyed window counts as not viewable, so waiting with false also succeeds when it goes
// away.
bool XDriver::WaitForViewable(XWindowId window, bool viewable, int timeoutMs) {
  double until = Now() + timeoutMs / 1000.0;
  for (;;) {
    if (IsShown(window) == viewable) return true;
    if (Now() >= until) return false;
    Pause(20);
  }
}

XWindowId XDriver::FocusWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(c_->display, &focus, &revert);
  return focus;
}

void XDriver::WatchMapping(XWindowId window) {
  // The driver's own selection: the program's event mask on the window is its own.
  XSelectInput(c_->display, window, StructureNotifyMask);
  Sync();
  c_->mappings[window] = {0, 0};
}

// The counts are totals and a successful wait does not reset them: after a wait for 1 and 1, the
// next unmap and map is awaited with 2 and 2.
bool XDriver::WaitForMappings(XWindowId window, int unmaps, int maps, int timeoutMs) {
  double until = Now() + timeoutMs / 1000.0;
  for (;;) {
    // Notices of every watched window are counted here, so waiting for one window does not lose
    // those of another.
    while (XPending(c_->display) > 0) {
      XEvent e;
      XNextEvent(c_->display, &e);
      if (e.type == UnmapNotify && c_->mappings.count(e.xunmap.window) != 0) ++c_->mappings[e.xunmap.window].first;
      if (e.type == MapNotify && c_->mappings.count(e.xmap.window) != 0) ++c_->mappings[e.xmap.window].second;
    }
    // Looked up with count first, because operator[] would add an entry for a window that is not
    // watched.
    const auto counts = c_->mappings.count(window) != 0 ? c_->mappings[window] : std::pair<int, int>{0, 0};
    if (counts.first >= unmaps && counts.second >= maps) return true;
    if (Now() >= until) return false;
    Pause(20);
  }
}

XWindowId XDriver::OpenWindow(int x, int y, int width, int height) {
  XSetWindowAttributes a;
  // Override-redirect makes the server map the window directly instead of passing the request to a
  // window manager.
  a.override_redirect = True;
  a.background_pixel = 0x808080;
  Window w = XCreateWindow(c_->display, c_->root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(c_->display, w);
  Sync();
  return w;
}

void XDriver::DestroyWindow(XWindowId window) {
  XDestroyWindow(c_->display, window);
  Sync();
}

void XDriver::SetInputFocus(XWindowId window) {
  // If the window later stops being viewable, the focus falls back to the pointer's root.
  XSetInputFocus(c_->display, window, RevertToPointerRoot, CurrentTime);
  Sync();
}

// ---- Input ----

void XDriver::MovePointer(int rootX, int rootY) {
  XTestFakeMotionEvent(c_->display, DefaultScreen(c_->display), rootX, rootY, CurrentTime);
  Sync();
}

// XTest moves the pointer in root coordinates, so the window's point is translated first, at the
// window's present position.
void XDriver::MovePointerInto(XWindowId window, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(c_->display, window, c_->root, x, y, &rx, &ry, &child);
  MovePointer(rx, ry);
}

void XDriver::Button(int button, bool down) {
  XTestFakeButtonEvent(c_->display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  Sync();
}

void XDriver::Click(XWindowId window, int x, int y, int button) {
  MovePointerInto(window, x, y);
  Button(button, true);
  Button(button, false);
}

namespace {

// A key code with no keysym at all, for characters the layout has no key for.
KeyCode SpareKeyCode(Display* d) {
  int low = 0, high = 0;
  XDisplayKeycodes(d, &low, &high);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
  if (map == nullptr) return 0;
  KeyCode spare = 0;
  // Searches from the highest code down. The table holds perCode keysyms for each code: with low 8
  // and perCode 7, code 10 starts at index 14.
  for (int code = high; code >= low && spare == 0; --code) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i)
      if (map[(code - low) * perCode + i] != NoSymbol) empty = false;
    if (empty) spare = static_cast<KeyCode>(code);
  }
  XFree(map);
  return spare;
}

}  // namespace

// The key code that types `keysym` alone, a spare one lent to it when no key has it at its first
// level; 0 when none is left.
static KeyCode PlainKeyCode(XDriver::Connection& c, KeySym sym) {
  // Lent codes come first, so a repeated character reuses its code instead of using up another
  // spare one.
  for (const auto& [lentSym, code] : c.lent)
    if (lentSym == sym) return code;
  KeyCode code = XKeysymToKeycode(c.display, sym);
  // XKeysymToKeycode also finds a keysym at a higher level: for A it gives the key whose first
  // level is a, which typed alone would not produce A.
  if (code != 0 && XkbKeycodeToKeysym(c.display, code, 0, 0) == sym) return code;
  code = SpareKeyCode(c.display);
  if (code == 0) return 0;
  XChangeKeyboardMapping(c.display, code, 1, &sym, 1);
  // The new mapping must be in place on the server before the caller presses the key.
  XSync(c.display, False);
  c.lent.emplace_back(sym, code);
  return code;
}

// Returns false before anything is pressed when no key code can be had. A modifier without a key
// is skipped, and the held ones are released in reverse order.
bool XDriver::Key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
  Display* d = c_->display;
  KeyCode code = XKeysymToKeycode(d, keysym);
  // A keysym at a higher level of its key is pressed as that key: the modifiers say the level.
  if (code == 0) code = PlainKeyCode(*c_, keysym);
  if (code == 0) return false;
  std::vector<KeyCode> held;
  for (unsigned long m : modifiers) {
    KeyCode mc = XKeysymToKeycode(d, m);
    if (mc == 0) continue;
    XTestFakeKeyEvent(d, mc, True, CurrentTime);
    held.push_back(mc);
  }
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  Sync();
  return true;
}

// Sends character by character, so on false the characters before the refused one have already
// been typed.
bool XDriver::Type(const std::string& latin1) {
  Display* d = c_->display;
  for (unsigned char c : latin1) {
    KeySym sym;
    if (c == '\t') {
      sym = XK_Tab;
    } else if (c == '\n' || c == '\r') {
      sym = XK_Return;
    } else if (c == '\b') {
      sym = XK_BackSpace;
    } else if ((c >= 0x20 && c <= 0x7E) || c >= 0xA0) {
      sym = c;  // the Latin-1 keysyms are their characters
    } else {
      return false;
    }
    KeyCode code = XKeysymToKeycode(d, sym);
    // Shift is used only when the keysym is at the key's second level and not at its first: A on
    // the a key takes it, a space does not.
    if (code != 0 && XkbKeycodeToKeysym(d, code, 0, 1) == sym && XkbKeycodeToKeysym(d, code, 0, 0) != sym) {
      if (!Key(sym, {XK_Shift_L})) return false;
      continue;
    }
    // What remains is typed alone: a first-level character on its own key, one reachable only
    // through a third level on a spare code.
    code = PlainKeyCode(*c_, sym);
    if (code == 0) return false;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    Sync();
  }
  return true;
}

// ---- A window manager's requests ----

void XDriver::SendDeleteWindow(XWindowId window) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = c_->wmProtocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(c_->wmDeleteWindow);
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events it has selected.
  XSendEvent(c_->display, window, False, NoEventMask, &e);
  Sync();
}

void XDriver::Resize(XWindowId window, int width, int height) {
  XResizeWindow(c_->display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  Sync();
}

void XDriver::Move(XWindowId window, int x, int y) {
  XMoveWindow(c_->display, window, x, y);
  Sync();
}

void XDriver::SetWmState(XWindowId window, long state) {
  Atom wmState = XInternAtom(c_->display, "WM_STATE", False);
  // Xlib takes format 32 data as an array of long, even where long has 64 bits. The second item,
  // the icon window, is none.
  long data[2] = {state, 0};
  XChangeProperty(c_->display, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data),
                  2);
  Sync();
}

// ---- Pixels ----

w32::Surface XDriver::Capture(XWindowId window) {
  XWindowAttributes a;
  if (XGetWindowAttributes(c_->display, window, &a) == 0) return w32::Surface(0, 0, w32::SurfaceFormat::Colour24);
  return CaptureArea(window, 0, 0, a.width, a.height);
}

w32::Surface XDriver::CaptureArea(XWindowId window, int x0, int y0, int width, int height) {
  w32::Surface picture(0, 0, w32::SurfaceFormat::Colour24);
  XWindowAttributes a;
  // The area must lie wholly inside the window, since XGetImage answers one that reaches outside
  // with a protocol error; the empty picture is returned instead.
  if (XGetWindowAttributes(c_->display, window, &a) == 0 || width <= 0 || height <= 0 || x0 < 0 || y0 < 0 ||
      x0 + width > a.width || y0 + height > a.height)
    return picture;
  XImage* image = XGetImage(c_->display, window, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  // The visual's masks tell which bits of a pixel hold each colour, so the channel order is not
  // assumed.
  Channel red = ChannelOf(a.visual->red_mask), green = ChannelOf(a.visual->green_mask),
          blue = ChannelOf(a.visual->blue_mask);
  picture.Resize(width, height, 0, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      picture.SetValue(x, y, w32::RGB(Take(p, red), Take(p, green), Take(p, blue)));
    }
  XDestroyImage(image);
  return picture;
}

// Waits at least 100 ms. At the timeout the latest capture is returned even if it still differs
// from the one before.
w32::Surface XDriver::CaptureSettled(XWindowId window, int timeoutMs) {
  double until = Now() + timeoutMs / 1000.0;
  w32::Surface last = Capture(window);
  for (;;) {
    Pause(100);
    w32::Surface now = Capture(window);
    bool same = SamePixels(now, last);
    last = std::move(now);
    // Two failed captures are equal as well, both 0 x 0; the width test keeps them from passing as
    // a settled picture.
    if ((same && last.Width() > 0) || Now() >= until) return last;
  }
}

// The condition is tried at least once and may be handed an empty picture when the window cannot
// be read.
w32::Surface XDriver::CaptureUntil(XWindowId window, const std::function<bool(const w32::Surface&)>& done,
                                      int timeoutMs) {
  double until = Now() + timeoutMs / 1000.0;
  for (;;) {
    w32::Surface picture = Capture(window);
    if (done(picture) || Now() >= until) return picture;
    Pause(20);
  }
}

// Walks up from y: the first differing row is bottom, each further one moves top. With y = 300 and
// rows 250 to 290 differing, row 249 ends the walk with top 250 and bottom 290.
bool ChangedBlockAbove(const w32::Surface& before, const w32::Surface& after, int x, int y, int& top, int& bottom) {
  bottom = -1;
  for (int r = y; r >= 0 && r > y - 200; --r) {
    const bool differs = before.Pixel(x, r) != after.Pixel(x, r);
    if (differs && bottom < 0) bottom = r;
    if (differs) top = r;
    // An unchanged row ends the block only once bottom - top has reached 10; shorter runs are
    // bridged and merge with differing rows further up.
    if (!differs && bottom >= 0 && bottom - top >= 10) return true;
  }
  return false;
}

bool SamePixels(const w32::Surface& a, const w32::Surface& b, std::size_t* differing) {
  if (differing != nullptr) *differing = 0;
  // Pictures of different size or format return false with differing left at 0, so that count
  // alone does not show equality.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Format() != b.Format()) return false;
  std::size_t n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += a.Row(y)[x] != b.Row(y)[x];
  if (differing != nullptr) *differing = n;
  return n == 0;
}

bool WriteCapture(const w32::Surface& picture, const std::string& path, std::string* error) {
  std::error_code ec;
  // The error code keeps a failure here from throwing; it is not examined, and the result is that
  // of writing the file.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return w32::WritePng(picture, path, error);
}

}  // namespace tirmex_test
