#pragma once
// The window layer's own records, shared by the files of this folder only: the window table, the
// pointer and keyboard state, the places where input waits, and the display's globals. Other
// folders use xlayer.hpp.
#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "gui/xlayer/x_types.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/win32_types.hpp"

namespace tirmex::xl {

// ---- Window table ----
constexpr int kWindowSlots = 200;  // id 0 the root, so at most 199 windows and pixmaps together
constexpr int kNameWidth = 99;

constexpr w32::DWORD kTopLevelStyle = 0x02CF0000;   // overlapped window clipping its children
constexpr w32::DWORD kTransientStyle = 0x82CC0000;  // popup with caption, system menu and sizing frame
constexpr w32::DWORD kChildStyle = 0x46000000;      // child clipping siblings and children
constexpr int kFrameWidth = 8;                      // 4 pixels on each side of a framed window

struct WindowRecord {
  Window parent = 0;
  Window owner = 0;
  std::int32_t x = 0, y = 0;
  std::int32_t minWidth = 0, minHeight = 0;
  std::int32_t maxWidth = 0, maxHeight = 0;
  std::int32_t width = 0, height = 0;  // outer size
  std::int32_t borderWidth = 0;
  bool hasMinimum = false, hasMaximum = false;
  bool hiddenWithOwner = false;
  bool iconic = false;
  bool startIconic = false;  // the manager hints asked for an iconic start: taken at the first map
  Pixel backgroundPixel = 0;
  Pixel borderPixel = 0;
  std::int32_t gravity = NorthWestGravity;
  std::string className;     // "class%d", the registered class
  std::string resourceName;  // from XSetClassHint; never the registered class
  std::string title;
  w32::DWORD style = 0;
  std::int32_t eventMask = 0;
  bool mapped = false;
  bool takesDeleteWindow = false;
};

// The records and their parallel arrays, indexed by id.
struct WindowTable {
  std::array<WindowRecord, kWindowSlots> windows{};
  std::array<w32::HWND, kWindowSlots> handle{};
  std::array<w32::HBITMAP, kWindowSlots> pixmapBitmap{};
  std::array<w32::HWND, kWindowSlots> pixmapOwner{};
  std::array<bool, kWindowSlots> pixmapMono{};
  std::array<bool, kWindowSlots> isPixmap{};
  std::array<bool, kWindowSlots> keepSysKeyUp{};
  Window nextId = 1;  // ids are never reused
};
WindowTable& Table();

// An id the layer handed out for a window (not a pixmap, not the root).
bool IsWindowId(Window w);
// A window or pixmap id the layer handed out.
bool IsDrawableId(Window w);
WindowRecord& Record(Window w);
// The id of a Win32 window, searched from 1 upward; -1 when it is none of the layer's.
Window WindowOfHandle(w32::HWND hwnd);
// Takes the next id for a window or pixmap; 0 when the table is full.
Window TakeNextId();
// The window table's two lines when no id is left.
void ReportFullWindowTable();
bool IsBorderedChild(Window w);
// The frame that a framed window's outer size adds to its inner size (0 for a child).
int FrameHeight();
int TitleBarOffset();
// Recorded outer size less the frame or the border: the inner size X callers give and get.
int InnerWidth(Window w);
int InnerHeight(Window w);
// Outer size of an inner size by the window's kind.
int OuterWidthOf(Window w, int innerWidth);
int OuterHeightOf(Window w, int innerHeight);
// The parent's border width when the parent is a bordered child, else 0.
int ParentBorderShift(Window w);
void ShowOwnedPopups(bool show, Window owner);

// ---- Pointer and keyboard ----
struct PointerState {
  int pressedButton = 0;  // 112, 113 or 114 while a press is in force
  bool buttonDown = false;
  Window grabWindow = -1;
  Window grabAncestor = 0;
  w32::POINT grabOrigin;
  Window focusWindow = -1;
  Window lastWindow = 0;
  w32::POINT lastCursor;
  bool altAlone = false;
};
PointerState& Pointer();

// ---- Where input waits ----
// Layer messages, carried like Win32 messages.
constexpr w32::UINT kCloseRequestMessage = 65531;
constexpr w32::UINT kVisibilityMessage = 65532;
constexpr w32::UINT kUnmapMessage = 65533;
constexpr w32::UINT kMapMessage = 65534;
constexpr w32::UINT kClientEventMessage = 65535;

struct PendingNode {
  w32::MSG msg;
  bool wasInvalid = false;
  // A message XEventsQueued took out ahead keeps the key state of its moment (Shift of its own key,
  // not of the last key taken), to be the state again while it is handled.
  bool keysKept = false;
  std::array<w32::BYTE, 256> keys{};
};

struct Queues {
  std::list<PendingNode> pending;  // the pending-message list, in arrival order
  bool putBackFull = false;
  XEvent putBack{};
  // Client events travel by id: a message whose event is gone finds nothing.
  struct ClientEvent {
    std::int32_t id;
    XEvent event;
    w32::DWORD time;  // of its message
    bool inQueue;     // its message still waits in the window system's queue
  };
  std::list<ClientEvent> clientEvents;
  std::int32_t nextClientEventId = 1;
  // Set while XNextEvent blocks on the Win32 queue: a message the window procedure appends
  // meanwhile must wake it.
  bool waiting = false;
  bool wakePosted = false;
};
Queues& Waiting();

// Appends a message to the pending-message list (a paint notes whether its window is still
// invalid); 1, or 0 when no node could be made.
int PutNotQueableMsg(const w32::MSG& msg);
// Removes and returns the first node with the message number (and window, unless -1); the key
// state becomes the node's own when it kept one.
int TakeNotQueableMsg(w32::UINT message, Window w, w32::MSG& msg, bool& wasInvalid);
// Prints "Error:PutNotQueableMsg()<n>" when the append fails.
void PutNotQueableMsgOrReport(const w32::MSG& msg, int number);
w32::MSG LayerMessage(Window w, w32::UINT message, w32::WPARAM wParam);
// The client event queued under id; nullptr when it is gone.
const XEvent* FindClientEvent(std::int32_t id);
void RemoveClientEvent(std::int32_t id);

// ---- Event selection and translation ----
// Kind 0: the keysym is the table's; 1: the key's character is its keysym; 2: no key.
struct KeysymEntry {
  KeySym keysym = 0;
  int kind = 1;
};
void BuildKeysymTable();
const KeysymEntry& KeysymOf(int keycode);
// The messages that can yield an event of a type (the check calls look for them).
struct EventTypeMessages {
  int type;
  int count;
  w32::UINT messages[3];
};
const EventTypeMessages* GetEventTypeMessages(int type);
int StateFromMouseFlags(w32::WPARAM flags);
int IsEventSelected(Window w, const w32::MSG& msg);
int TranslateMsgToEvent(XEvent& event, Window w, const w32::MSG& msg, bool wasInvalid);
int IsCountedRelease(const w32::MSG& msg);
w32::LRESULT XWinWindowProc(w32::HWND hwnd, w32::UINT message, w32::WPARAM wParam, w32::LPARAM lParam);

// ---- Display ----
struct DisplayGlobals {
  Display handle = 0;
  Pixel whitePixel = 0x00FFFFFF;
  Pixel blackPixel = 0;
  Visual defaultVisual;
  XWMHints wmHints;
  std::string name;  // the display's name as opened
  XErrorHandlerProc errorHandler = nullptr;
  XIOErrorHandlerProc ioErrorHandler = nullptr;
  int lastErrorCode = -1;     // of the last refused request the display reported
  std::string lastErrorText;  // the server's words for it
};
DisplayGlobals& DisplayState();

// A device context on the screen for colour matching, metrics and capabilities: the first window's
// while it exists, else the screen's own.
class ScreenDC {
 public:
  ScreenDC();
  ~ScreenDC();
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  w32::HDC Get() const { return dc_; }

 private:
  w32::HWND window_ = 0;
  w32::HDC dc_ = 0;
};

// ---- Graphics contexts ----
constexpr int kGcSlots = 149;  // ids 1 to 148; slot 0 stays all zero and serves the clearing of windows
constexpr int kClipRectangles = 100;
constexpr int kClipBoxReset = 2000;

struct GcRecord {
  int function = 0;  // the mix mode: 13 copy, 7 exclusive or
  Pixel foreground = 0;
  Pixel background = 0;
  int lineWidth = 0;
  int lineStyle = 0;
  XFontStruct* font = nullptr;
  std::uint32_t planeMask = 0;
  bool inUse = false;
  bool clipActive = false;
  std::array<XRectangle, kClipRectangles> clipRectangles{};
  std::array<XPoint, kClipRectangles> clipCorners{};
  // The clip box, made a region when the context is bound.
  std::int32_t clipMinX = kClipBoxReset, clipMinY = kClipBoxReset, clipMaxX = 0, clipMaxY = 0;
};
std::array<GcRecord, kGcSlots>& GcTable();
// The drawable that stands for the device context SetPaintDC named.
constexpr Drawable kPaintDrawable = -1;
// A context handed out and not freed.
bool IsGcInUse(GC gc);

// A font record XLoadQueryFont made and XFreeFont has not freed.
bool IsLiveFont(const XFontStruct* font);
// The device context SetPaintDC named, 0 when none.
w32::HDC PaintDC();
bool MeasureInPaintDC();

// Colour choices of a binding.
enum class BindColour { None = 0, Border = 1, Background = 2, Foreground = 3, GcBackground = 4, White = 5, Black = 6 };

// A graphics context bound to the device context of a drawable for one drawing call: a window's own
// (its whole window with plane mask 3), a memory context holding a pixmap's bitmap, or the named paint
// context for the drawable -1. The pen and brush of the chosen colours, the font and the clip box are
// selected; everything is given back when the binding ends. X coordinates become device coordinates
// by adding (dx, dy): a bordered child's border, a frame's client offset.
class GcBinding {
 public:
  // Nothing is bound for a context not in use.
  GcBinding(Drawable d, GC gc, BindColour pen, BindColour brush, bool withFont);
  // Slot 0 with pen and brush in the window's background, with which windows are cleared.
  struct Clearing {};
  GcBinding(Window w, Clearing);
  ~GcBinding();
  GcBinding(const GcBinding&) = delete;
  GcBinding& operator=(const GcBinding&) = delete;
  bool Bound() const { return dc_ != 0; }
  w32::HDC Dc() const { return dc_; }
  int Dx() const { return dx_; }
  int Dy() const { return dy_; }
  const w32::TEXTMETRIC& Metrics() const { return metrics_; }
  const GcRecord& Gc() const { return *gc_; }
  // The GC's raster function onto the context (lines, rectangles, points, polygons).
  void UseRasterFunction();

 private:
  enum class Source { None, Window, Pixmap, Paint };
  void Bind(Drawable d, const GcRecord* gc, BindColour pen, BindColour brush, bool withFont);
  Source source_ = Source::None;
  w32::HWND window_ = 0;
  w32::HDC dc_ = 0;
  const GcRecord* gc_ = nullptr;
  int dx_ = 0, dy_ = 0;
  w32::TEXTMETRIC metrics_{};
  w32::HGDIOBJ oldPen_ = 0, oldBrush_ = 0, oldFont_ = 0, oldBitmap_ = 0;
  w32::HPEN pen_ = 0;
  w32::HBRUSH brush_ = 0;
  w32::HRGN clip_ = 0;
  // What a paint context had before (it is someone else's).
  int oldRop_ = 0, oldBkMode_ = 0;
  w32::COLORREF oldText_ = 0, oldBk_ = 0;
};
// A pixel as a binding draws it: 1 is the white pixel and 0 the black one.
w32::COLORREF GcColour(Pixel pixel);

// Resets of the folder's records at a new window session.
void ResetWindowTable();
void ResetQueues();
void ResetPointerState();
void ResetDisplayGlobals();
void ResetGraphicsContexts();

}  // namespace tirmex::xl
