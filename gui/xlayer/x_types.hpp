#pragma once
// The records, numbers and masks of the window layer's X-style interface. Windows, pixmaps, the
// display, screens, colormaps and atoms are small integers; pixel values are colour values with red
// in the low byte, then green, then blue. Event types are X's numbers, plus the layer's own 200 map,
// 201 unmap and 202 configure, and for every other message the message number itself (the window
// timer arrives as 275). The event masks are the layer's own values, not X's.
#include <cstdint>
#include <string>

namespace tirmex::xl {

using Display = std::int32_t;   // 1 once opened, 0 before (and when the display cannot be opened)
using Window = std::int32_t;    // 0 the root; windows and pixmaps share one numbering from 1
using Drawable = std::int32_t;
using Pixmap = std::int32_t;
using Screen = std::int32_t;    // the one screen's handle, 1
using Colormap = std::int32_t;  // the default colormap, 1
using Atom = std::int32_t;
using Cursor = std::int32_t;
using Time = std::int32_t;
using KeySym = std::int32_t;
using Status = std::int32_t;
using Bool = std::int32_t;
using Pixel = std::uint32_t;

constexpr Window kRootWindow = 0;
constexpr Display kDisplayHandle = 1;
constexpr Screen kScreenHandle = 1;
constexpr Colormap kDefaultColormap = 1;
// The one atom the layer knows: it stands for WM_DELETE_WINDOW and WM_PROTOCOLS alike.
constexpr Atom kDeleteWindowAtom = -32000;
constexpr int kDefaultDepth = 8;
constexpr int kPseudoColor = 3;

// ---- Event types ----
constexpr int KeyPress = 2;
constexpr int KeyRelease = 3;
constexpr int ButtonPress = 4;
constexpr int ButtonRelease = 5;
constexpr int MotionNotify = 6;
constexpr int FocusIn = 9;
constexpr int FocusOut = 10;
constexpr int Expose = 12;
constexpr int VisibilityNotify = 15;
constexpr int ClientMessage = 33;
constexpr int MapNotify = 200;
constexpr int UnmapNotify = 201;
constexpr int ConfigureNotify = 202;
constexpr int TimerNotify = 275;

// VisibilityNotify states.
constexpr int VisibilityUnobscured = 0;
constexpr int VisibilityFullyObscured = 2;

// Mouse buttons.
constexpr int Button1 = 112;  // left
constexpr int Button2 = 113;  // middle
constexpr int Button3 = 114;  // right

// State bits of key, button and motion events.
constexpr int ShiftMask = 1;
constexpr int LockMask = 2;
constexpr int ControlMask = 4;
constexpr int Mod1Mask = 8;  // Alt, key events only
constexpr int Button1Mask = 256;
constexpr int Button2Mask = 512;
constexpr int Button3Mask = 1024;

// Event masks.
constexpr std::int32_t NoEventMask = 0;
constexpr std::int32_t KeyPressMask = 1;
constexpr std::int32_t KeyReleaseMask = 2;
constexpr std::int32_t ButtonPressMask = 4;
constexpr std::int32_t ButtonReleaseMask = 8;
constexpr std::int32_t ButtonMotionMask = 16;    // motion while exactly one button and no modifier is down
constexpr std::int32_t PointerMotionMask = 256;  // with ButtonMotionMask: every motion
constexpr std::int32_t ExposureMask = 32;
constexpr std::int32_t StructureNotifyMask = 64;
constexpr std::int32_t FocusChangeMask = 2048;
constexpr std::int32_t VisibilityChangeMask = 65536;

// ---- Keysyms the layer gives ----
constexpr KeySym XK_BackSpace = 0xFF08;
constexpr KeySym XK_Tab = 0xFF09;
constexpr KeySym XK_Clear = 0xFF0B;
constexpr KeySym XK_Return = 0xFF0D;
constexpr KeySym XK_Scroll_Lock = 0xFF14;
constexpr KeySym XK_Escape = 0xFF1B;
constexpr KeySym XK_Home = 0xFF50;
constexpr KeySym XK_Left = 0xFF51;
constexpr KeySym XK_Up = 0xFF52;
constexpr KeySym XK_Right = 0xFF53;
constexpr KeySym XK_Down = 0xFF54;
constexpr KeySym XK_Prior = 0xFF55;
constexpr KeySym XK_Next = 0xFF56;
constexpr KeySym XK_End = 0xFF57;
constexpr KeySym XK_Select = 0xFF60;
constexpr KeySym XK_Insert = 0xFF63;
constexpr KeySym XK_Menu = 0xFF67;
constexpr KeySym XK_Cancel = 0xFF69;
constexpr KeySym XK_Help = 0xFF6A;
constexpr KeySym XK_Num_Lock = 0xFF7F;
constexpr KeySym XK_KP_0 = 0xFFB0;
constexpr KeySym XK_KP_9 = 0xFFB9;
constexpr KeySym XK_F1 = 0xFFBE;
constexpr KeySym XK_F24 = 0xFFD5;
// The modifier keys.
constexpr KeySym XK_Shift_L = 0xFFE1;
constexpr KeySym XK_Shift_R = 0xFFE2;
constexpr KeySym XK_Control_L = 0xFFE3;
constexpr KeySym XK_Control_R = 0xFFE4;
constexpr KeySym XK_Caps_Lock = 0xFFE5;
constexpr KeySym XK_Meta_L = 0xFFE7;
constexpr KeySym XK_Meta_R = 0xFFE8;
constexpr KeySym XK_Alt_L = 0xFFE9;
constexpr KeySym XK_Alt_R = 0xFFEA;
constexpr KeySym XK_Hyper_R = 0xFFEE;  // the last modifier
constexpr KeySym XK_Delete = 0xFFFF;
// Alt or Meta on either side, or the menu key.
constexpr bool IsAltOrMetaKey(KeySym k) {
  return k == XK_Alt_L || k == XK_Alt_R || k == XK_Meta_L || k == XK_Meta_R || k == XK_Menu;
}

// ---- Event records: 14 words of 32 bits, the first five common to all ----
struct XAnyEvent {
  std::int32_t type;
  std::int32_t serial;
  std::int32_t send_event;
  std::int32_t display;
  Window window;
};

// A key event carries the message it came from (words 7 to 13), so that XLookupString can have it
// translated into its character.
struct XKeyEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  std::int32_t keycode;  // the virtual-key code
  std::int32_t state;
  std::int32_t message_window;
  std::int32_t message;
  std::int32_t wparam;
  std::int32_t lparam;
  std::int32_t time;
  std::int32_t x_root;
  std::int32_t y_root;
};

struct XButtonEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  std::int32_t x, y;
  std::int32_t button;
  std::int32_t state;
  std::int32_t time;
};

struct XMotionEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  std::int32_t x, y;
  std::int32_t state;
  std::int32_t time;
};

struct XExposeEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  std::int32_t count;
  std::int32_t x, y, width, height;
};

struct XVisibilityEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  std::int32_t state;
};

struct XClientMessageEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  Atom message;  // kDeleteWindowAtom: the window was asked to close
};

// The inner size, and the position the layer records (a framed window's outer corner on the screen).
struct XConfigureEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  std::int32_t x, y, width, height;
};

// Hit tests (132) and the start and end of a user's move or size (561, 562) carry their message.
struct XMessageEvent {
  std::int32_t type, serial, send_event, display;
  Window window;
  std::int32_t message_window, message, wparam, lparam, time, x_root, y_root;
};

union XEvent {
  std::int32_t type;
  XAnyEvent xany;
  XKeyEvent xkey;
  XButtonEvent xbutton;
  XMotionEvent xmotion;
  XExposeEvent xexpose;
  XVisibilityEvent xvisibility;
  XClientMessageEvent xclient;
  XConfigureEvent xconfigure;
  XMessageEvent xmessage;
  std::int32_t words[14];
};
static_assert(sizeof(XEvent) == 14 * sizeof(std::int32_t));

// ---- Records callers pass in ----
// Valuemask bits of XCreateWindow and XChangeWindowAttributes.
constexpr std::uint32_t CWBackPixel = 2;
constexpr std::uint32_t CWBorderPixel = 8;
constexpr std::uint32_t CWWinGravity = 32;
constexpr std::uint32_t CWEventMask = 2048;

constexpr int NorthWestGravity = 108;  // the default: the window keeps its place
constexpr int SouthEastGravity = 107;  // keeps its distance to the parent's lower right corner

struct XSetWindowAttributes {
  Pixmap background_pixmap = 0;  // not read
  Pixmap border_pixmap = 0;      // not read
  Pixel background_pixel = 0;
  Pixel border_pixel = 0;
  std::int32_t event_mask = 0;
  std::int32_t bit_gravity = 0;  // not read
  std::int32_t win_gravity = 0;
  std::int32_t override_redirect = 0;  // not read
  Colormap colormap = 0;              // not read
  Cursor cursor = 0;                  // not read
};

// XConfigureWindow's mask bits.
constexpr std::uint32_t CWX = 1;
constexpr std::uint32_t CWY = 2;
constexpr std::uint32_t CWWidth = 4;
constexpr std::uint32_t CWHeight = 8;
constexpr std::uint32_t CWBorderWidth = 16;

struct XWindowChanges {
  std::int32_t x = 0, y = 0, width = 0, height = 0, border_width = 0;
  Window sibling = 0;
  std::int32_t stack_mode = 0;
};

// Size-hint flags, the layer's own values: position, size, minimum and maximum given.
constexpr std::int32_t PPosition = 1;
constexpr std::int32_t PSize = 2;
constexpr std::int32_t PMinSize = 4;
constexpr std::int32_t PMaxSize = 8;

struct XSizeHints {
  std::int32_t flags = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::int32_t min_width = 0, min_height = 0;
  std::int32_t max_width = 0, max_height = 0;
  std::int32_t width_inc = 0, height_inc = 0;  // not read
};

// Window-manager hint flags and the normal initial state.
constexpr std::int32_t InputHint = 1;
constexpr std::int32_t StateHint = 2;
constexpr std::int32_t NormalState = 1;
constexpr std::int32_t IconicState = 3;

struct XWMHints {
  std::int32_t flags = 0;
  Bool input = 0;
  std::int32_t initial_state = 0;
  Pixmap icon_pixmap = 0;
  Window icon_window = 0;
  std::int32_t icon_x = 0, icon_y = 0;
  Pixmap icon_mask = 0;
  std::int32_t window_group = 0;
};

struct XClassHint {
  const char* res_name = nullptr;
  const char* res_class = nullptr;
};

struct Visual {
  std::int32_t visual_class = kPseudoColor;
};

struct XWindowAttributes {
  std::int32_t x = 0, y = 0, width = 0, height = 0, border_width = 0;
  std::int32_t depth = 0;
  Visual* visual = nullptr;
  Window root = 0;
  std::int32_t c_class = 0;
  std::int32_t bit_gravity = 0;
  std::int32_t win_gravity = 0;
};

struct XVisualInfo {
  Visual* visual = nullptr;
  std::int32_t visualid = 0;
  std::int32_t screen = 0;
  std::int32_t depth = 0;
  std::int32_t c_class = 0;
};

// ---- Graphics contexts, drawing, colours and fonts ----
// Graphics contexts are the ids 1 to 148 that XCreateGC hands out; 0 is none.
using GC = std::int32_t;
struct XFontStruct;
// A font is known by its record's address.
using Font = XFontStruct*;

// Raster functions as callers give them (the layer's own codes, not X's).
constexpr int GXxor = 1;
constexpr int GXcopy = 2;
// Line styles: LineDoubleDash draws a dotted line.
constexpr int LineSolid = 0;
constexpr int LineOnOffDash = 1;
constexpr int LineDoubleDash = 2;
constexpr int CapButt = 1;
constexpr int JoinMiter = 0;
// Orderings, shapes and coordinate modes are taken and not read.
constexpr int Unsorted = 0;
constexpr int Complex = 0;
constexpr int Convex = 2;
constexpr int CoordModeOrigin = 0;

// XCreateGC's value-mask bits.
constexpr std::uint32_t GCFunction = 1;
constexpr std::uint32_t GCForeground = 4;
constexpr std::uint32_t GCBackground = 8;
constexpr std::uint32_t GCLineWidth = 16;
constexpr std::uint32_t GCLineStyle = 32;
constexpr std::uint32_t GCFont = 0x4000;

struct XGCValues {
  std::int32_t function = GXcopy;
  std::uint32_t plane_mask = 0;  // not read
  Pixel foreground = 0;
  Pixel background = 0;
  std::int32_t line_width = 0;
  std::int32_t line_style = LineSolid;
  // Not read.
  std::int32_t cap_style = 0, join_style = 0, fill_style = 0, fill_rule = 0, arc_mode = 0;
  Pixmap tile = 0, stipple = 0;
  std::int32_t ts_x_origin = 0, ts_y_origin = 0;
  Font font = nullptr;
  std::int32_t subwindow_mode = 0;      // not read
  Bool graphics_exposures = 0;          // not read
};

struct XPoint {
  std::int16_t x = 0, y = 0;
};

struct XRectangle {
  std::int16_t x = 0, y = 0;
  std::uint16_t width = 0, height = 0;
};

// A colour request: 16-bit components, of which the layer uses the high bytes.
constexpr std::uint8_t DoRed = 1;
constexpr std::uint8_t DoGreen = 2;
constexpr std::uint8_t DoBlue = 4;
struct XColor {
  Pixel pixel = 0;
  std::uint16_t red = 0, green = 0, blue = 0;
  std::uint8_t flags = 0;
};

// One loaded font, owned by the caller until XFreeFont. Its description is the "W31" text it was
// made from (empty for a stock font); the handle is the window system's font.
struct XFontStruct {
  Font fid = nullptr;
  std::int32_t descent = 0;
  std::int32_t ascent = 0;
  std::int32_t height = 0;
  std::string name;
  std::string description;
  std::int32_t stock_font = 0;
  Bool described = 0;
  std::uint32_t font_handle = 0;
};

// XReadBitmapFile's results.
constexpr int BitmapSuccess = 0;
constexpr int BitmapFileInvalid = 2;

// Images are not kept: the image calls do nothing.
struct XImage;

// XParseGeometry's flags.
constexpr int XValue = 1;
constexpr int YValue = 2;
constexpr int WidthValue = 4;
constexpr int HeightValue = 8;
constexpr int XNegative = 16;
constexpr int YNegative = 32;

// A protocol error as the display reports it to the handler set with XSetErrorHandler.
struct XErrorEvent {
  std::int32_t type = 0;
  Display display = 0;
  std::uint32_t serial = 0;
  std::uint32_t resourceid = 0;
  std::uint8_t error_code = 0;
  std::uint8_t request_code = 0;
  std::uint8_t minor_code = 0;
};

using XErrorHandlerProc = int (*)(Display display, XErrorEvent* error);
using XIOErrorHandlerProc = int (*)(Display display);

}  // namespace tirmex::xl
