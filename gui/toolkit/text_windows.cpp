// Text windows.
#include "gui/toolkit/text_windows.hpp"

#include <array>

#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// User position, user size and the maximum size (11); no minimum.
constexpr std::int32_t kHintFlags = PPosition | PSize | PMaxSize;

// Runs a small fixed set of top-level windows, each pairing a viewport with the lines it shows.
// CreateTextWindow fills the next record and builds the X window, the store and the viewport in
// that order; ShowTextWindow then maps them. AppendTextWindowLine puts a line into the store, or
// just counts it when the owner supplies the rows, and tells the viewport to follow.
// TextWindowEvent offers events to the viewports first and handles what is left for the top-level
// window itself. Operations look up their record through Open, so a closed window drops out of
// them all.
struct TextWindowTable {
  std::array<TextWindowRecord, kMaxTextWindows> records{};
  int count = 0;
  Display display = 0;
};
TextWindowTable gWindows;

// An open window (not closed), else nullptr.
TextWindowRecord* Open(int n) {
  if (n < 0 || n >= gWindows.count) return nullptr;
  TextWindowRecord& r = gWindows.records[static_cast<std::size_t>(n)];
  return r.closed == 0 ? &r : nullptr;
}

// The viewport's size callback passes just a width and a height, so the window number is built
// into a separate function for each slot.
template <int N>
void SizeHintOf(int width, int height) {
  TextWindowSizeHint(N, width, height);
}
// Indexed by window number. Raising kMaxTextWindows needs more entries here, because the missing
// ones would be null.
constexpr ViewportSizeCallback kSizeWrappers[kMaxTextWindows] = {SizeHintOf<0>, SizeHintOf<1>, SizeHintOf<2>,
                                                                 SizeHintOf<3>, SizeHintOf<4>, SizeHintOf<5>};

void HandleOwnEvent(int n, TextWindowRecord& r, const XEvent& e) {
  switch (e.type) {
    case FocusIn:
      SetViewportFocus(r.viewport);
      if (r.focus != nullptr) r.focus(n);
      break;
    case ClientMessage:
      if (e.xclient.message == r.deleteAtom && r.closeAllowed != 0) {
        // The owner's callback runs while the window is still open and mapped. If it closes the
        // window itself, HideTextWindow finds nothing open and does nothing. Otherwise the window
        // is only hidden and can be shown again.
        if (r.close != nullptr) r.close(n);
        HideTextWindow(n);
        XFlush(gWindows.display);
      }
      break;
    case ConfigureNotify:
      if (e.xconfigure.width == r.width && e.xconfigure.height == r.height) {
        if (e.xconfigure.x != r.x || e.xconfigure.y != r.y) {
          r.x = e.xconfigure.x, r.y = e.xconfigure.y;
          r.moved = 1;
        }
      } else {
        // The new size is stored before the viewport is resized, so a repeated notice with the
        // same size falls into the other branch and causes no second resize.
        r.width = e.xconfigure.width, r.height = e.xconfigure.height;
        ResizeViewport(r.viewport, r.width, r.height);
      }
      break;
    default: break;
  }
}

}  // namespace

const TextWindowRecord* FindTextWindowRecord(int n) {
  return n >= 0 && n < gWindows.count ? &gWindows.records[static_cast<std::size_t>(n)] : nullptr;
}

int CreateTextWindow(const TextWindowSpec& spec) {
  if (gWindows.count >= kMaxTextWindows) return -1;
  // The first window's display serves all later ones; the display in their specs is not used.
  if (gWindows.display == 0) gWindows.display = spec.display;
  Display display = gWindows.display;
  const int n = gWindows.count;
  TextWindowRecord& r = gWindows.records[static_cast<std::size_t>(n)];
  // A failed attempt can leave this slot marked closed, and Open would then refuse it during the
  // next creation.
  r = TextWindowRecord{};

  XSetWindowAttributes a;
  a.background_pixel = GetColorPixel(spec.backgroundColour);
  // StructureNotifyMask brings the ConfigureNotify events and FocusChangeMask the FocusIn events
  // that HandleOwnEvent acts on. Client messages arrive without any mask.
  a.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask;
  const Window w = XCreateWindow(display, spec.parent, spec.x, spec.y, spec.width, spec.height, 0, 0, 0, spec.visual,
                                 CWBackPixel | CWEventMask, &a);
  if (w <= 0) return -1;
  XStoreName(display, w, spec.title != nullptr ? spec.title : "");
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  XSetWMProtocols(display, w, &deleteAtom, 1);
  if (spec.transientOwner != 0) XSetTransientForHint(display, w, spec.transientOwner);
  XWMHints wm;
  wm.flags = InputHint;
  // Tells the window manager that the window wants the keyboard focus.
  wm.input = 1;
  XSetWMHints(display, w, &wm);
  // Filled before the viewport exists, because its size callback may send these hints to the
  // window manager while it is being made.
  r.hints.x = spec.x, r.hints.y = spec.y, r.hints.width = spec.width, r.hints.height = spec.height;
  r.hints.max_width = spec.width, r.hints.max_height = spec.height;

  if (spec.externalLines == 0) {
    if (CreateTextWindowStore(r.store, spec.rows, spec.columns) == 0) return -1;
    SetStoreRingMode(r.store, spec.ring);
  }
  // The viewport receives pointers to these two locals, and whatever size they hold after
  // CreateViewport is what the window is set to below.
  int width = spec.width, height = spec.height;
  ViewportSpec v;
  v.display = display;
  v.visual = spec.visual;
  v.parent = w;
  v.mode = spec.textMode != 0 ? kViewportTextMode : kViewportPlainMode;
  v.fontName = spec.fontName;
  v.textColour = spec.textColour;
  v.backgroundColour = spec.backgroundColour;
  v.border = 1;
  v.width = &width;
  v.height = &height;
  v.sizeMode = spec.sizeMode;
  v.cellRows = spec.rows, v.cellColumns = spec.columns;
  v.resizable = spec.resizable;
  v.size = kSizeWrappers[n];
  // An external-lines window gets no store; its rows come from the row callback instead.
  v.store = spec.externalLines == 0 ? &r.store : nullptr;
  v.headingCount = spec.headingCount;
  v.headings = spec.headings;
  v.expose = TextWindowExpose;
  v.press = spec.press;
  v.externalLines = spec.externalLines;
  v.row = spec.row;
  v.contentRows = spec.rows, v.contentColumns = spec.columns;
  // The viewport sees the count through this pointer, as it does the store. Both lie in the fixed
  // array of the table, so their addresses do not change when windows are added.
  v.lineCount = &r.lineCount;
  // The wrappers of this slot may run while the viewport is made: the record counts from now on.
  r.window = w;
  gWindows.count = n + 1;
  r.viewport = CreateViewport(v);
  if (r.viewport == nullptr) {
    FreeTextWindowStore(r.store);
    r.closed = 1;
    // Taking the count back gives the number to the next attempt, so a failure uses up no slot.
    gWindows.count = n;
    return -1;
  }
  XMoveResizeWindow(display, w, spec.x, spec.y, width, height);
  r.hints.flags = kHintFlags;
  r.hints.width = width, r.hints.height = height;
  XSetWMNormalHints(display, w, &r.hints);
  r.deleteAtom = deleteAtom;
  r.x = spec.x, r.y = spec.y, r.width = width, r.height = height;
  r.close = spec.close;
  r.focus = spec.focus;
  r.closeAllowed = spec.closeAllowed;
  r.externalLines = spec.externalLines;
  return n;
}

int TextWindowEvent(XEvent* event) {
  if (event == nullptr) return 0;
  for (int i = 0; i < gWindows.count; ++i) {
    TextWindowRecord* r = Open(i);
    if (r == nullptr || r->viewport == nullptr) continue;
    // The first viewport that reports a code ends the search, and its code goes back to the caller
    // unchanged.
    const int code = ViewportEvent(r->viewport, event);
    if (code != 0) return code;
  }
  const int n = FindTextWindow(event->xany.window);
  if (n < 0) return 0;
  // Open cannot fail here, since FindTextWindow returns open windows only.
  HandleOwnEvent(n, *Open(n), *event);
  return 1;
}

void ShowTextWindow(int n) {
  TextWindowRecord* r = Open(n);
  if (r == nullptr || r->mapped != 0) return;
  // The window is mapped before the redraw because X discards what is drawn into an unmapped
  // window.
  XMapRaised(gWindows.display, r->window);
  r->mapped = 1;
  MapViewport(r->viewport);
  SetViewportFocus(r->viewport);
  RedrawViewport(r->viewport);
}

void RaiseTextWindow(int n) {
  TextWindowRecord* r = Open(n);
  if (r == nullptr) return;
  if (r->mapped != 0)
    XRaiseWindow(gWindows.display, r->window);
  else
    ShowTextWindow(n);
}

// Record, store and viewport all survive, so lines can still be appended while the window is
// hidden and appear when it is shown again.
void HideTextWindow(int n) {
  TextWindowRecord* r = Open(n);
  if (r == nullptr || r->mapped == 0) return;
  UnmapViewport(r->viewport);
  XUnmapWindow(gWindows.display, r->window);
  r->mapped = 0;
}

// The order matters: HideTextWindow needs an open record with its viewport, so closed is set last.
// The viewport goes before the store it was given a pointer to. A second call finds the window
// closed and does not save the geometry again.
void CloseTextWindow(int key, int n) {
  TextWindowRecord* r = Open(n);
  if (r == nullptr) return;
  SaveWindowPosSize(key + 1, r->x, r->y, r->width, r->height);
  HideTextWindow(n);
  DestroyViewport(r->viewport);
  r->viewport = nullptr;
  FreeTextWindowStore(r->store);
  r->closed = 1;
}

void AppendTextWindowLine(int n, const char* text) {
  TextWindowRecord* r = Open(n);
  if (r == nullptr || text == nullptr) return;
  if (r->externalLines != 0) {
    // The row comes from the owner when shown; the view follows it as it follows its own lines.
    ++r->lineCount;
    ViewportShowNewLine(r->viewport);
    return;
  }
  InsertTextLine(r->store, r->lineCount, 0, text, r->store.columns);
  // Counted before the viewport is told, because the viewport was given a pointer to this count.
  ++r->lineCount;
  ViewportShowNewLine(r->viewport);
}

void SetTextWindowHeader(int n, int count, const char* const* texts) {
  TextWindowRecord* r = Open(n);
  if (r != nullptr) SetViewportHeader(r->viewport, count, texts);
}

int GrowTextWindowLines(int n, int extraRows, int extraColumns) {
  TextWindowRecord* r = Open(n);
  // If the store refuses to grow, the viewport's extent is left alone; otherwise the result is
  // that of SetViewportExtent.
  if (r == nullptr || GrowTextWindowStore(r->store, extraRows, extraColumns) == 0) return 0;
  return SetViewportExtent(r->viewport, r->store);
}

void ClearTextWindow(int n) {
  TextWindowRecord* r = Open(n);
  if (r == nullptr) return;
  r->lineCount = 0;
  ClearTextWindowStore(r->store);
}

void ResetTextWindowScroll(int n) {
  TextWindowRecord* r = Open(n);
  // Changes only the position; no redraw is issued here.
  if (r != nullptr && r->viewport != nullptr) r->viewport->firstLine = 0;
}

// True for closed windows too, because their number stays assigned.
int IsTextWindow(int n) { return n >= 0 && n < gWindows.count ? 1 : 0; }

// Matches the top-level window only. FindTextWindowOfWidget is the one that recognises the windows
// inside a viewport.
int FindTextWindow(Window w) {
  for (int i = 0; i < gWindows.count; ++i) {
    const TextWindowRecord* r = Open(i);
    if (r != nullptr && r->window == w) return i;
  }
  return -1;
}

int FindTextWindowOfWidget(Window w) {
  for (int i = 0; i < gWindows.count; ++i) {
    const TextWindowRecord* r = Open(i);
    if (r != nullptr && ViewportOwnsWindow(r->viewport, w) != 0) return i;
  }
  return -1;
}

void TextWindowSizeHint(int n, int width, int height) {
  TextWindowRecord* r = Open(n);
  if (r == nullptr) return;
  // The flags are set here as well, since the callback can come before CreateTextWindow has set
  // them. All the hints are sent again because each call replaces the whole property.
  r->hints.flags = kHintFlags;
  r->hints.max_width = width, r->hints.max_height = height;
  XSetWMNormalHints(gWindows.display, r->window, &r->hints);
}

void TextWindowExpose(int) {
  for (int i = 0; i < gWindows.count; ++i) {
    TextWindowRecord* r = Open(i);
    if (r == nullptr || r->viewport == nullptr) continue;
    const ViewportRecord& v = *r->viewport;
    bool exposed = false;
    XEvent e;
    for (Window w : {v.window, v.corner, ScrollbarWindow(v.vertical), ScrollbarWindow(v.horizontal)}) {
      if (w <= 0 || ViewportOwnsWindow(&v, w) == 0) continue;
      while (XCheckTypedWindowEvent(gWindows.display, w, Expose, &e) != 0) exposed = true;
    }
    if (exposed) RedrawViewport(r->viewport);
  }
}

void ResetTextWindows() {
  for (TextWindowRecord& r : gWindows.records) FreeTextWindowStore(r.store);
  // Numbering starts again at 0, and the next window created supplies the display.
  gWindows = TextWindowTable{};
}

}  // namespace tirmex
