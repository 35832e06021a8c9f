// The window table: windows as small ids, each a Win32 window of its own class, with the geometry
// kept in X terms, and the window-manager requests (transient popups, size hints, the delete-window
// protocol) turned into styles and messages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"

namespace tirmex::xl {
namespace {

// The arrays of the table run in parallel: one id selects the record, the Win32 handle and the
// pixmap mark.
WindowTable gTable;
// Set by HasBorder as a side effect and read back through CurrentBorderWidth.
int gCurrentBorderWidth = 0;
// Static storage that XGetWMHints hands out for every window, so a caller must not free it, and a
// write through the pointer shows up in later calls.
XWMHints gStaticHints;

std::string Cut(const char* text) {
  std::string s = text != nullptr ? text : "";
  if (s.size() > static_cast<std::size_t>(kNameWidth)) s.resize(kNameWidth);
  return s;
}

// The index is not checked; callers make sure of the id with IsWindowId first.
w32::HWND HandleOf(Window w) { return gTable.handle[static_cast<std::size_t>(w)]; }

// The whole style value is compared, so a style with one extra bit would count as unframed and its
// sizes would be worked out from the border instead.
bool IsFramed(const WindowRecord& r) { return r.style == kTopLevelStyle || r.style == kTransientStyle; }

// SetWindowPos flags that leave a hidden window inactive.
w32::UINT ActivationFlag(const WindowRecord& r) { return r.mapped ? 0u : w32::SWP_NOACTIVATE; }

// Neither SWP_NOZORDER nor SWP_NOACTIVATE is given, so showing a window also raises it to the top
// and may activate it.
void PlaceAndShow(Window w) {
  const WindowRecord& r = Record(w);
  w32::SetWindowPos(HandleOf(w), w32::HWND_TOP, r.x, r.y, r.width, r.height, w32::SWP_SHOWWINDOW);
}

// The visibility message goes in before the map message. The two numbers go along for the error
// report and differ by caller: 1 and 2 from XMapRaised, 5 and 6 from ShowMappedChildren.
void AppendMapMessages(Window w, int visibilityError, int mapError) {
  PutNotQueableMsgOrReport(LayerMessage(w, kVisibilityMessage, 1), visibilityError);
  PutNotQueableMsgOrReport(LayerMessage(w, kMapMessage, 0), mapError);
}

// A mapped window shows its mapped children again, depth first. The walk keeps its own path rather
// than recursing: gcc 12's optimised, link-time-optimised program dropped the recursive call, and
// grandchildren stayed hidden.
void ShowMappedChildren(Window w) {
  struct Level {
    Window parent;
    Window next;  // the next id to look at among its children
  };
  // If 2 and 4 are mapped children of 1, and 3 is a mapped child of 2, starting at 1 shows 2, 3,
  // 4. The bottom entry is the window itself, which the caller has shown already.
  std::vector<Level> path{{w, 1}};
  while (!path.empty()) {
    Level& level = path.back();
    if (level.next >= gTable.nextId) {
      path.pop_back();
      continue;
    }
    // The position is advanced through the reference before the push_back below, which may move
    // the vector's storage and leave the reference dangling.
    const Window c = level.next++;
    // An unmapped child ends the descent there: its own mapped children are not visited until it
    // is mapped itself.
    if (!IsWindowId(c) || Record(c).parent != level.parent || !Record(c).mapped) continue;
    PlaceAndShow(c);
    AppendMapMessages(c, 5, 6);
    path.push_back({c, 1});
  }
}

// Expects the new size in the record already and the old outer size as arguments. Only children
// with SouthEastGravity follow the lower right corner; the others keep their place.
void MoveChildrenWithGravity(Window w, int oldWidth, int oldHeight) {
  const WindowRecord& r = Record(w);
  int dw = r.width - oldWidth, dh = r.height - oldHeight;
  // A child's recorded position includes the parent's border, and XMoveWindow adds that border
  // again, so it comes off first. With border 2, a child at 90 and a parent 20 wider, 90 - 2 + 20
  // = 108 is passed and 110 recorded.
  int shift = IsBorderedChild(w) ? r.borderWidth : 0;
  // The search can start after w because a parent must exist when its child is created, so
  // children have higher ids.
  for (Window c = w + 1; c < gTable.nextId; ++c) {
    if (!IsWindowId(c)) continue;
    const WindowRecord& child = Record(c);
    if (child.parent != w || child.gravity != SouthEastGravity) continue;
    XMoveWindow(kDisplayHandle, c, child.x - shift + dw, child.y - shift + dh);
  }
}

void ResizeWin32(Window w) {
  const WindowRecord& r = Record(w);
  // The zeros for order and position are ignored because of SWP_NOZORDER and SWP_NOMOVE.
  w32::SetWindowPos(HandleOf(w), 0, 0, 0, r.width, r.height,
                    w32::SWP_NOMOVE | w32::SWP_NOZORDER | ActivationFlag(r));
}

// The class's background brush, 0 when the class could not be registered.
w32::HBRUSH RegisterWindowClass(Window id, const WindowRecord& r) {
  w32::WNDCLASSA wc;
  wc.style = w32::CS_HREDRAW | w32::CS_VREDRAW;
  wc.lpfnWndProc = &XWinWindowProc;
  wc.hInstance = GetInstanceHandle();
  // The program's own icon for its first window, the standard one for the others.
  wc.hIcon = id == 1 ? w32::LoadIconA(GetInstanceHandle(), 1) : w32::LoadIconA(0, w32::IDI_APPLICATION);
  wc.hCursor = w32::LoadCursorA(0, w32::IDC_ARROW);
  wc.hbrBackground = w32::CreateSolidBrush(PixelToColorref(r.backgroundPixel));
  wc.lpszClassName = r.className.c_str();
  // On success the brush stays with the class and the caller gets its handle, to delete it if
  // creation fails later; on failure it is deleted here.
  if (w32::RegisterClassA(&wc) != 0) return wc.hbrBackground;
  w32::DeleteObject(wc.hbrBackground);
  return 0;
}

}  // namespace

WindowTable& Table() { return gTable; }

// Windows and pixmaps draw their ids from the same counter, so this accepts both, and IsWindowId
// then rules out the pixmaps.
bool IsDrawableId(Window w) { return w >= 1 && w < gTable.nextId && w < kWindowSlots; }
bool IsWindowId(Window w) { return IsDrawableId(w) && !gTable.isPixmap[static_cast<std::size_t>(w)]; }
// An id out of range is clamped to the first or last slot. The reference is then usable but
// belongs to another slot, so callers check the id before they trust the contents.
WindowRecord& Record(Window w) {
  return gTable.windows[static_cast<std::size_t>(std::clamp(w, 0, kWindowSlots - 1))];
}

Window WindowOfHandle(w32::HWND hwnd) {
  // A slot without a window can hold handle 0, so a zero handle must not reach the comparison.
  if (hwnd == 0) return -1;
  for (Window w = 1; w < gTable.nextId && w < kWindowSlots; ++w)
    if (!gTable.isPixmap[static_cast<std::size_t>(w)] && gTable.handle[static_cast<std::size_t>(w)] == hwnd) return w;
  return -1;
}

// Takes the id at once, and 0 means that the table is full. XCreateWindow does not use it, because
// it takes its id only after the class is registered.
Window TakeNextId() {
  if (gTable.nextId >= kWindowSlots) return 0;
  return gTable.nextId++;
}

void ReportFullWindowTable() {
  SpyPrintf("Error: windows[] array not large enough for creating");
  SpyPrintf(" more windows\n");
}

// Top-level and transient windows are left out even when a border width is recorded for them,
// because their outer size comes from the system frame.
bool IsBorderedChild(Window w) {
  return IsWindowId(w) && Record(w).style == kChildStyle && Record(w).borderWidth > 0;
}

int FrameHeight() { return GetFrameHeight(); }
int TitleBarOffset() { return GetTitleBarOffset(); }

// The recorded size is the outer one. A child of outer width 104 with border 2 has 104 - 4 = 100
// inside, and OuterWidthOf turns 100 back into 104.
int InnerWidth(Window w) {
  const WindowRecord& r = Record(w);
  return IsFramed(r) ? r.width - kFrameWidth : r.width - 2 * r.borderWidth;
}
// With a frame height of 27, a framed window recorded as 227 high has 200 inside.
int InnerHeight(Window w) {
  const WindowRecord& r = Record(w);
  return IsFramed(r) ? r.height - FrameHeight() : r.height - 2 * r.borderWidth;
}
int OuterWidthOf(Window w, int innerWidth) {
  const WindowRecord& r = Record(w);
  return IsFramed(r) ? innerWidth + kFrameWidth : innerWidth + 2 * std::max(r.borderWidth, 0);
}
int OuterHeightOf(Window w, int innerHeight) {
  const WindowRecord& r = Record(w);
  return IsFramed(r) ? innerHeight + FrameHeight() : innerHeight + 2 * std::max(r.borderWidth, 0);
}
// The distance between a position in X terms and the recorded one: 0 unless the parent is a child
// window with a border.
int ParentBorderShift(Window w) {
  Window p = Record(w).parent;
  return IsBorderedChild(p) ? Record(p).borderWidth : 0;
}

void ResetWindowTable() {
  // Only the records are forgotten. Win32 windows, classes and bitmaps are not released here, so
  // ShutdownXLayer has to come first when they exist, as it finds them through this table.
  gTable = WindowTable{};
  gCurrentBorderWidth = 0;
  gStaticHints = XWMHints{};
}

// ---- Creation ----

Window XCreateWindow(Display, Window parent, int x, int y, int width, int height, int borderWidth, int, int,
                     Visual*, std::uint32_t valuemask, const XSetWindowAttributes* attributes) {
  if (parent != kRootWindow && !IsWindowId(parent)) return 0;
  if (gTable.nextId >= kWindowSlots) {
    ReportFullWindowTable();
    return 0;
  }
  // The id is only read here and taken further down, so a failed class registration leaves it free
  // for the next call.
  Window id = gTable.nextId;
  WindowRecord r;
  bool given = attributes != nullptr;
  // An attribute counts only when its mask bit is set; otherwise the event mask is 0, the colours
  // are the display's white and black, and the gravity is NorthWestGravity.
  r.eventMask = given && (valuemask & CWEventMask) != 0 ? attributes->event_mask : 0;
  r.x = x;
  r.y = y;
  r.borderWidth = std::max(borderWidth, 0);
  r.backgroundPixel = given && (valuemask & CWBackPixel) != 0 ? attributes->background_pixel : DisplayState().whitePixel;
  r.borderPixel = given && (valuemask & CWBorderPixel) != 0 ? attributes->border_pixel : DisplayState().blackPixel;
  r.gravity = given && (valuemask & CWWinGravity) != 0 ? attributes->win_gravity : NorthWestGravity;
  char name[32];
  // The id makes the name unique, for example "class7". A class per window lets
  // XSetWindowBackground change one window's brush without touching the others.
  std::snprintf(name, sizeof name, "class%d", id);
  r.className = name;
  r.parent = parent;
  w32::HWND parentHandle = 0;
  if (parent == kRootWindow) {
    r.style = kTopLevelStyle;
    r.width = width + kFrameWidth;
    r.height = height + FrameHeight();
  } else {
    r.style = kChildStyle;
    parentHandle = HandleOf(parent);
    r.width = width + 2 * r.borderWidth;
    r.height = height + 2 * r.borderWidth;
    // A border is drawn inside the parent's own Win32 window, so the child's origin moves in by
    // its width: x 10 under border 2 is recorded as 12.
    if (IsBorderedChild(parent)) {
      r.x += Record(parent).borderWidth;
      r.y += Record(parent).borderWidth;
    }
  }
  w32::HBRUSH brush = RegisterWindowClass(id, r);
  if (brush == 0) return 0;
  // Win32 sends messages to the window procedure before CreateWindowExA returns, so id and record
  // are in place by then. The handle is not, and WindowOfHandle answers -1 for those first
  // messages.
  ++gTable.nextId;
  gTable.windows[static_cast<std::size_t>(id)] = r;
  w32::HWND hwnd = w32::CreateWindowExA(0, r.className.c_str(), "", r.style, r.x, r.y, r.width, r.height, parentHandle, 0,
                                        GetInstanceHandle(), 0);
  // Id, record, class and brush are all taken back, so the next call gets the same id and can
  // register the same class name again.
  if (hwnd == 0) {
    // No window system to show it (no host chosen): nothing was created.
    --gTable.nextId;
    gTable.windows[static_cast<std::size_t>(id)] = WindowRecord{};
    w32::UnregisterClassA(r.className.c_str(), GetInstanceHandle());
    w32::DeleteObject(brush);
    SpyPrintf("Error: could not create window %d\n", id);
    return 0;
  }
  gTable.handle[static_cast<std::size_t>(id)] = hwnd;
  return id;
}

// ---- Mapping ----

void XMapRaised(Display, Window w) {
  if (!IsWindowId(w)) return;
  WindowRecord& r = Record(w);
  // A window that is mapped already is neither raised nor announced again; it is only restored
  // when minimised.
  if (!r.mapped) {
    PlaceAndShow(w);
    Record(w).mapped = true;
    AppendMapMessages(w, 1, 2);
    // The window's own flag and messages come first, so the messages for its children follow those
    // of their parent.
    ShowMappedChildren(w);
    if (Record(w).startIconic && IsFramedWindow(w)) {
      // Cleared so that only the first map minimises the window; mapping it again later shows it
      // at its normal size.
      Record(w).startIconic = false;
      w32::ShowWindow(HandleOf(w), w32::SW_SHOWMINNOACTIVE);
    }
  } else if (w32::IsIconic(HandleOf(w))) {
    w32::ShowWindow(HandleOf(w), w32::SW_RESTORE);
  }
}

void XMapWindow(Display display, Window w) { XMapRaised(display, w); }

void XMapSubwindows(Display display, Window w) {
  // Each newly mapped window goes to the top, so the walk from the highest id down leaves the
  // oldest child above its siblings.
  for (Window c = std::min(gTable.nextId, kWindowSlots) - 1; c >= 1; --c)
    if (IsWindowId(c) && Record(c).parent == w) XMapRaised(display, c);
}

void XUnmapWindow(Display, Window w) {
  if (!IsWindowId(w)) return;
  // Hidden without WM_SHOWWINDOW, which would read as a map notification.
  w32::SetWindowPos(HandleOf(w), 0, 0, 0, 0, 0,
                    w32::SWP_NOMOVE | w32::SWP_NOSIZE | w32::SWP_NOZORDER | w32::SWP_NOACTIVATE | w32::SWP_HIDEWINDOW);
  // The children's flags are left alone, so that a later XMapRaised shows again just those that
  // were mapped.
  Record(w).mapped = false;
  PutNotQueableMsgOrReport(LayerMessage(w, kVisibilityMessage, 0), 3);
  PutNotQueableMsgOrReport(LayerMessage(w, kUnmapMessage, 0), 4);
}

void XUnmapSubwindows(Display display, Window w) {
  for (Window c = 0; c < gTable.nextId && c < kWindowSlots; ++c)
    if (IsWindowId(c) && Record(c).parent == w && Record(c).mapped) XUnmapWindow(display, c);
}

// The window is only hidden: its id, record and handle stay in the table until ShutdownXLayer, and
// XQueryTree still lists it.
void XDestroyWindow(Display display, Window w) { XUnmapWindow(display, w); }

void XRaiseWindow(Display, Window w) {
  if (IsWindowId(w)) w32::BringWindowToTop(HandleOf(w));
}

void XLowerWindow(Display, Window) {}

// ---- Geometry ----

void XMoveWindow(Display, Window w, int x, int y) {
  if (!IsWindowId(w)) return;
  WindowRecord& r = Record(w);
  // Callers give positions relative to the inside of the parent's border, while the record holds
  // what Win32 needs, measured from the parent's outer edge.
  r.x = x + ParentBorderShift(w);
  r.y = y + ParentBorderShift(w);
  w32::SetWindowPos(HandleOf(w), 0, r.x, r.y, 0, 0, w32::SWP_NOSIZE | w32::SWP_NOZORDER | ActivationFlag(r));
}

void XResizeWindow(Display, Window w, int width, int height) {
  if (!IsWindowId(w)) return;
  WindowRecord& r = Record(w);
  // The record is a reference and is overwritten next, so the old size must be copied now for the
  // gravity step.
  int oldWidth = r.width, oldHeight = r.height;
  r.width = OuterWidthOf(w, width);
  r.height = OuterHeightOf(w, height);
  ResizeWin32(w);
  MoveChildrenWithGravity(w, oldWidth, oldHeight);
}

void XMoveResizeWindow(Display, Window w, int x, int y, int width, int height) {
  if (!IsWindowId(w)) return;
  WindowRecord& r = Record(w);
  int oldWidth = r.width, oldHeight = r.height;
  r.x = x + ParentBorderShift(w);
  r.y = y + ParentBorderShift(w);
  r.width = OuterWidthOf(w, width);
  r.height = OuterHeightOf(w, height);
  // Place and size change in a single call, and the children follow afterwards, when the new size
  // is recorded.
  w32::SetWindowPos(HandleOf(w), 0, r.x, r.y, r.width, r.height, w32::SWP_NOZORDER | ActivationFlag(r));
  MoveChildrenWithGravity(w, oldWidth, oldHeight);
}

void XConfigureWindow(Display display, Window w, std::uint32_t mask, const XWindowChanges* changes) {
  if (!IsWindowId(w) || changes == nullptr) return;
  WindowRecord& r = Record(w);
  if ((mask & (CWX | CWY)) != 0) {
    // A coordinate left out keeps its place: the recorded one less the shift XMoveWindow adds.
    int x = (mask & CWX) != 0 ? changes->x : r.x - ParentBorderShift(w);
    int y = (mask & CWY) != 0 ? changes->y : r.y - ParentBorderShift(w);
    XMoveWindow(display, w, x, y);
  }
  if ((mask & (CWWidth | CWHeight)) != 0) {
    // A measure left out is filled with the present inner size, which XResizeWindow converts back
    // to the same outer size.
    int width = (mask & CWWidth) != 0 ? changes->width : InnerWidth(w);
    int height = (mask & CWHeight) != 0 ? changes->height : InnerHeight(w);
    XResizeWindow(display, w, width, height);
  }
  if ((mask & CWBorderWidth) != 0 && r.style == kChildStyle) {
    // The inner size stays; the Win32 window grows or shrinks by the border.
    int width = InnerWidth(w), height = InnerHeight(w);
    // The inner size was read under the old border, which is why the width changes only now: 100
    // inside with border 1 is 102 outside, and with border 3 it becomes 106.
    r.borderWidth = std::max(changes->border_width, 0);
    r.width = OuterWidthOf(w, width);
    r.height = OuterHeightOf(w, height);
    ResizeWin32(w);
  }
  DrawWindowBorder(w);
}

Status XGetGeometry(Display, Drawable d, Window* root, int* x, int* y, int* width, int* height, int* borderWidth,
                    int* depth) {
  // Pixmap ids are refused as well, and the outputs stay untouched when the result is 0.
  if (!IsWindowId(d)) return 0;
  const WindowRecord& r = Record(d);
  if (root != nullptr) *root = kRootWindow;
  if (x != nullptr) *x = r.x;
  if (y != nullptr) *y = r.y;
  if (width != nullptr) *width = InnerWidth(d);
  if (height != nullptr) *height = InnerHeight(d);
  if (borderWidth != nullptr) *borderWidth = IsFramed(r) ? 0 : r.borderWidth;
  if (depth != nullptr) *depth = kDefaultDepth;
  return 1;
}

Status XGetWindowAttributes(Display display, Window w, XWindowAttributes* attributes) {
  if (!IsWindowId(w) || attributes == nullptr) return 0;
  XWindowAttributes a;
  // The border width is left out because XGetGeometry answers 0 for a framed window; the next line
  // gives the recorded value instead.
  XGetGeometry(display, w, &a.root, &a.x, &a.y, &a.width, &a.height, nullptr, &a.depth);
  a.border_width = Record(w).borderWidth;
  a.win_gravity = Record(w).gravity;
  a.visual = DefaultVisual(display, 0);
  *attributes = a;
  return 1;
}

Status XQueryTree(Display, Window w, Window* root, Window* parent, Window** children, int* count) {
  if (w != kRootWindow && !IsWindowId(w)) return 0;
  std::vector<Window> list;
  // Only direct children are listed, in ascending id and so in the order of their creation.
  // Unmapped ones are included.
  for (Window c = 1; c < gTable.nextId && c < kWindowSlots; ++c)
    if (IsWindowId(c) && Record(c).parent == w) list.push_back(c);
  if (root != nullptr) *root = kRootWindow;
  if (parent != nullptr) *parent = w == kRootWindow ? kRootWindow : Record(w).parent;
  if (count != nullptr) *count = static_cast<int>(list.size());
  if (children != nullptr) {
    *children = nullptr;
    if (!list.empty()) {
      *children = static_cast<Window*>(std::malloc(list.size() * sizeof(Window)));
      // The array comes from malloc and passes to the caller, who must release it. If the
      // allocation fails, the pointer is null and the count 0, though the result is still 1.
      if (*children != nullptr) std::copy(list.begin(), list.end(), *children);
      else if (count != nullptr) *count = 0;
    }
  }
  return 1;
}

// ---- Attributes ----

void XChangeWindowAttributes(Display display, Window w, std::uint32_t valuemask, const XSetWindowAttributes* attributes) {
  if (!IsWindowId(w) || attributes == nullptr) return;
  WindowRecord& r = Record(w);
  if ((valuemask & CWEventMask) != 0) r.eventMask = attributes->event_mask;
  // Goes through the setter because the colour also lives in the class brush; the record alone
  // would not change what Win32 erases with.
  if ((valuemask & CWBackPixel) != 0) XSetWindowBackground(display, w, attributes->background_pixel);
  if ((valuemask & CWBorderPixel) != 0) {
    r.borderPixel = attributes->border_pixel;
    DrawWindowBorder(w);
  }
  if ((valuemask & CWWinGravity) != 0) r.gravity = attributes->win_gravity;
}

void XSetWindowBackground(Display, Window w, Pixel pixel) {
  if (!IsWindowId(w)) return;
  Record(w).backgroundPixel = pixel;
  w32::HBRUSH brush = w32::CreateSolidBrush(PixelToColorref(pixel));
  // The new brush is put in before the old one is deleted, so the class does not refer to a
  // deleted brush. Nothing is repainted here; the colour appears when the background is next
  // erased.
  w32::DWORD old = w32::SetClassLongA(HandleOf(w), w32::GCL_HBRBACKGROUND, static_cast<w32::LONG>(brush));
  if (old != 0) w32::DeleteObject(old);
}

void XStoreName(Display, Window w, const char* name) {
  if (!IsWindowId(w)) return;
  // The title is kept as well as passed on, because XSetTransientForHint has to set it again on
  // the window it makes.
  Record(w).title = Cut(name);
  w32::SetWindowTextA(HandleOf(w), Record(w).title.c_str());
}

void XSetClassHint(Display, Window w, const XClassHint* hint) {
  if (!IsWindowId(w) || hint == nullptr) return;
  Record(w).resourceName = Cut(hint->res_name);
}

void XSetTransientForHint(Display, Window w, Window owner) {
  if (!IsWindowId(w) || (owner != kRootWindow && !IsWindowId(owner))) return;
  WindowRecord& r = Record(w);
  // Children are left as they are, and so is a window that is transient already: a second call
  // does not change its owner.
  if (r.style != kTopLevelStyle) return;
  w32::HWND ownerHandle = owner != kRootWindow ? HandleOf(owner) : 0;
  w32::HWND old = HandleOf(w);
  r.style = kTransientStyle;
  // The popup is created anew with its owner, under the same id and class. Until this succeeds the
  // old window is untouched, so a failure needs only the style put back.
  w32::HWND made = w32::CreateWindowExA(0, r.className.c_str(), "", r.style, r.x, r.y, r.width, r.height, ownerHandle,
                                        0, GetInstanceHandle(), 0);
  if (made == 0) {
    r.style = kTopLevelStyle;
    return;
  }
  // The children move over before the old window is destroyed, since Win32 destroys child windows
  // along with their parent.
  for (Window c = 1; c < gTable.nextId && c < kWindowSlots; ++c)
    if (IsWindowId(c) && Record(c).parent == w) w32::SetParent(HandleOf(c), made);
  // Messages still waiting for the old window would find no window.
  Waiting().pending.remove_if([old](const PendingNode& n) { return n.msg.hwnd == old; });
  w32::DestroyWindow(old);
  // The table changes only now, so messages sent while the old window is being destroyed still
  // lead to this id.
  gTable.handle[static_cast<std::size_t>(w)] = made;
  if (!r.title.empty()) w32::SetWindowTextA(made, r.title.c_str());
  r.owner = owner;
  // A window mapped already stays on the screen.
  if (r.mapped) PlaceAndShow(w);
}

void XSetWMNormalHints(Display, Window w, const XSizeHints* hints) {
  if (!IsWindowId(w) || hints == nullptr) return;
  WindowRecord& r = Record(w);
  bool framed = IsFramed(r);
  // Hints give inner sizes and the record keeps outer ones: a minimum height of 100 under a frame
  // of 27 is stored as 127.
  int frameW = framed ? kFrameWidth : 0, frameH = framed ? FrameHeight() : 0;
  if ((hints->flags & PMinSize) != 0) {
    r.hasMinimum = true;
    r.minWidth = hints->min_width + frameW;
    r.minHeight = hints->min_height + frameH;
    if (r.width < r.minWidth || r.height < r.minHeight) {
      r.width = std::max(r.width, r.minWidth);
      r.height = std::max(r.height, r.minHeight);
      w32::SetWindowPos(HandleOf(w), 0, 0, 0, r.width, r.height,
                        w32::SWP_NOMOVE | w32::SWP_NOZORDER | w32::SWP_NOACTIVATE);
    }
  }
  // The maximum is applied last and wins over a larger minimum: an unframed window 250 wide with
  // minimum 300 and maximum 200 ends at 200. A limit whose flag is missing keeps its earlier
  // value.
  if ((hints->flags & PMaxSize) != 0) {
    r.hasMaximum = true;
    r.maxWidth = hints->max_width + frameW;
    r.maxHeight = hints->max_height + frameH;
    if (r.width > r.maxWidth || r.height > r.maxHeight) {
      r.width = std::min(r.width, r.maxWidth);
      r.height = std::min(r.height, r.maxHeight);
      w32::SetWindowPos(HandleOf(w), 0, 0, 0, r.width, r.height,
                        w32::SWP_NOMOVE | w32::SWP_NOZORDER | w32::SWP_NOACTIVATE);
    }
  }
}

// Only the initial state is read: a framed window asked to start iconic shows minimised at its first map.
void XSetWMHints(Display, Window w, const XWMHints* hints) {
  if (IsWindowId(w) && hints != nullptr && (hints->flags & StateHint) != 0)
    Record(w).startIconic = hints->initial_state == IconicState;
}

XWMHints* XGetWMHints(Display, Window) { return &gStaticHints; }

Status XSetWMProtocols(Display, Window w, const Atom*, int) {
  // The list of protocols is not read: any call turns on the delete-window message for this
  // window.
  if (IsWindowId(w)) Record(w).takesDeleteWindow = true;
  return 0;
}

// Every name gives the same atom, so atoms cannot be used to tell names apart.
Atom XInternAtom(Display, const char*, Bool) { return kDeleteWindowAtom; }

void XSetIconName(Display, Window, const char*) {}
void XSetCommand(Display, Window, char**, int) {}
void XSetWindowColormap(Display, Window, Colormap) {}
void XReparentWindow(Display, Window, Window, int, int) {}
void XDefineCursor(Display, Window, Cursor) {}

// ---- Borders and kinds ----

int HasBorder(Window w) {
  // Callers ask this first and then CurrentBorderWidth, which gives the width for the window asked
  // about last.
  if (IsBorderedChild(w)) {
    gCurrentBorderWidth = Record(w).borderWidth;
    return 1;
  }
  gCurrentBorderWidth = 0;
  return 0;
}

int CurrentBorderWidth() { return gCurrentBorderWidth; }

void DrawWindowBorder(Window w) {
  if (!IsBorderedChild(w)) return;
  const WindowRecord& r = Record(w);
  w32::HWND hwnd = HandleOf(w);
  w32::HDC dc = w32::GetDC(hwnd);
  if (dc == 0) return;
  w32::HPEN pen = w32::CreatePen(w32::PS_SOLID, 1, PixelToColorref(r.borderPixel));
  w32::HGDIOBJ oldPen = w32::SelectObject(dc, pen);
  // The null brush keeps Rectangle from filling, so only the outlines are drawn and the contents
  // stay.
  w32::HGDIOBJ oldBrush = w32::SelectObject(dc, w32::GetStockObject(w32::NULL_BRUSH));
  // One outline per pixel of border, each a pixel further in: width 3 on 100 by 50 draws
  // (0,0,100,50), (1,1,99,49) and (2,2,98,48). Rectangle leaves out the right and bottom edge, so
  // the last pixel drawn is 99, 49.
  for (int i = 0; i < r.borderWidth; ++i) w32::Rectangle(dc, i, i, r.width - i, r.height - i);
  w32::SelectObject(dc, oldBrush);
  // The old pen goes back before the deletion, because a pen must not be deleted while it is
  // selected into a device context.
  w32::SelectObject(dc, oldPen);
  w32::DeleteObject(pen);
  w32::ReleaseDC(hwnd, dc);
}

int IsTransientWindow(Window w) { return IsWindowId(w) && Record(w).style == kTransientStyle ? 1 : 0; }

int IsFramedWindow(Window w) { return IsWindowId(w) && IsFramed(Record(w)) ? 1 : 0; }

Window GetTopLevelAncestor(Window w) {
  for (int steps = 0; IsWindowId(w) && steps < kWindowSlots; ++steps) {
    // A transient popup counts as its own top level; the walk follows parents and does not go on
    // to the owner. The step limit ends it even if the parents formed a ring.
    if (IsFramed(Record(w))) return w;
    w = Record(w).parent;
  }
  return 0;
}

void EnableAllWindows(int flag) {
  for (Window w = 1; w < gTable.nextId && w < kWindowSlots; ++w)
    if (IsWindowId(w)) w32::EnableWindow(HandleOf(w), flag != 0 ? w32::TRUE : w32::FALSE);
}

void ShowOwnedPopups(bool show, Window owner) {
  bool ownerIconic = IsWindowId(owner) && Record(owner).iconic;
  for (Window w = 1; w < gTable.nextId && w < kWindowSlots; ++w) {
    if (!IsWindowId(w) || Record(w).owner != owner || owner == kRootWindow) continue;
    WindowRecord& r = Record(w);
    if (!show && r.mapped) {
      w32::SetWindowPos(HandleOf(w), 0, 0, 0, 0, 0,
                        w32::SWP_NOMOVE | w32::SWP_NOSIZE | w32::SWP_NOZORDER | w32::SWP_NOACTIVATE | w32::SWP_HIDEWINDOW);
      // Only the flag changes; unlike XUnmapWindow, no visibility or unmap message is queued.
      r.mapped = false;
      // Marked only when the owner is minimised, so a later show brings back just these popups and
      // not those hidden for another reason.
      if (ownerIconic) r.hiddenWithOwner = true;
    } else if (show && !r.mapped && r.hiddenWithOwner) {
      r.hiddenWithOwner = false;
      // XMapRaised queues the map messages and shows the popup's children as well, which it does
      // only because the mapped flag is still false.
      XMapRaised(kDisplayHandle, w);
    }
  }
}

}  // namespace tirmex::xl
