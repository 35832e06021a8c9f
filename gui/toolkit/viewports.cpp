// Viewports.
#include "gui/toolkit/viewports.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "gui/display/colour_base.hpp"
#include "gui/display/fonts.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/clock.hpp"

namespace tirmex {

namespace {

using namespace xl;


// Shows a scrolling window onto a grid of text cells. This fixed table of slots owns the records;
// callers hold plain pointers that end with DestroyViewport or ResetViewports. LayoutViewport
// turns window size and content size into visible rows and columns, pulls the scroll position back
// into range and decides on the scrollbars, and DrawViewport paints from those numbers. Scroll
// requests go out through StepOf to the step procedure, and ViewportScrolled takes the new
// position. A viewport must be created and then mapped before layout does anything. New lines move
// the view at once but are painted at a limited pace.
std::array<std::unique_ptr<ViewportRecord>, kMaxViewports> gViewports{};
// Equals the number of records with rowsPending set, so DrawPendingViewports can leave at once on
// 0. Change it through SetRowsPending; ResetViewports alone writes it directly, after dropping the
// records.
int gPendingRows = 0;  // viewports whose new lines are not drawn yet

// borderWidth holds 2 by default even without a border, so the border flag decides whether it
// counts.
int Inset(const ViewportRecord& v) { return v.border != 0 ? v.borderWidth : 0; }

// The size at which the content fits without scrollbars: 80 columns of 8 pixels inside a border of
// 2 give 80 * 8 + 4 = 644. ResizeViewport uses it as the upper limit.
int PreferredWidth(const ViewportRecord& v) { return v.contentColumns * v.charWidth + 2 * Inset(v); }
int PreferredHeight(const ViewportRecord& v) { return v.contentRows * v.lineHeight + v.headingHeight + 2 * Inset(v); }

// Each heading line takes one pixel more than a row, plus one at the end: two headings at a line
// height of 13 need 2 * 14 + 1 = 29 pixels. Outside text mode the height is 0 whatever headings
// are held.
int HeadingHeight(const ViewportRecord& v) {
  return v.mode == kViewportTextMode && v.headingCount > 0 ? v.headingCount * (v.lineHeight + 1) + 1 : 0;
}

// A null array or a negative count means no headings, while a null entry becomes an empty string
// and keeps its line in the band. The height is computed last and depends on mode and lineHeight,
// so both must be set before this is called.
void SetHeadings(ViewportRecord& v, int count, const char* const* texts) {
  v.headings.clear();
  v.headingCount = texts != nullptr ? std::max(count, 0) : 0;
  for (int i = 0; i < v.headingCount; ++i) v.headings.emplace_back(texts[i] != nullptr ? texts[i] : "");
  v.headingHeight = HeadingHeight(v);
}

void Announce(ViewportRecord& v) {
  if (v.size != nullptr) v.size(PreferredWidth(v), PreferredHeight(v));
}

// The size a new viewport takes: the given one capped at the content, or the one that shows the
// given cells (with room for a scrollbar where the cells do not hold the content).
void InitialSize(ViewportRecord& v, const ViewportSpec& spec, int& width, int& height) {
  const int b = Inset(v);
  const int textWidth = v.contentColumns * v.charWidth;
  const int textHeight = v.contentRows * v.lineHeight + v.headingHeight;
  // The border comes off before the comparison and goes back on after it: a width of 500 over 400
  // pixels of text with a border of 2 becomes min(496, 400) + 4 = 404.
  if (spec.sizeMode == 1) {
    width = std::min(width - 2 * b, textWidth) + 2 * b;
    height = std::min(height - 2 * b, textHeight) + 2 * b;
    return;
  }
  const int columns = std::min(spec.cellColumns, v.contentColumns);
  const int rows = std::min(spec.cellRows, v.contentRows);
  // Ten rows shown out of twelve lines need a vertical scrollbar, so 40 columns of 8 pixels ask
  // for 320 + 16 = 336. The cap at the text size below limits that extra room.
  int w = columns * v.charWidth + (rows < ViewportLineTotal(v) ? kViewportScrollbarThickness : 0);
  int h = rows * v.lineHeight + v.headingHeight + (columns < ViewportWidestLine(v) ? kViewportScrollbarThickness : 0);
  width = std::min(w, textWidth) + 2 * b;
  height = std::min(h, textHeight) + 2 * b;
}

// Computes both boxes from the shown flags, so a flag must be updated before the boxes are asked
// for. With 200 x 100, a border of 2, no headings and both bars shown, the horizontal bar starts
// at (2, 82) and is 180 long, the vertical one at (182, 2) and is 80 long.
void ScrollbarBoxes(const ViewportRecord& v, int width, int height, int& hx, int& hy, int& hw, int& vx, int& vy,
                    int& vh) {
  const int b = Inset(v);
  // When both bars are shown, each gives up one thickness at its end for the corner square.
  const int g = v.horizontalShown != 0 && v.verticalShown != 0 ? kViewportScrollbarThickness : 0;
  hx = b, hy = height - kViewportScrollbarThickness - b, hw = width - g - 2 * b;
  vx = width - kViewportScrollbarThickness - b, vy = b + v.headingHeight;
  vh = height - g - 2 * b - v.headingHeight;
}

void PlaceHorizontal(ViewportRecord& v) {
  int hx, hy, hw, vx, vy, vh;
  ScrollbarBoxes(v, v.width, v.height, hx, hy, hw, vx, vy, vh);
  // A very small window can make the computed length zero or negative; X windows need at least one
  // pixel.
  MoveScrollbar(v.horizontal, hx, hy, std::max(hw, 1), kViewportScrollbarThickness);
}
void PlaceVertical(ViewportRecord& v) {
  int hx, hy, hw, vx, vy, vh;
  ScrollbarBoxes(v, v.width, v.height, hx, hy, hw, vx, vy, vh);
  MoveScrollbar(v.vertical, vx, vy, kViewportScrollbarThickness, std::max(vh, 1));
}

void ShowVerticalScrollbar(ViewportRecord& v) {
  // The flag goes first so that PlaceHorizontal already shortens the other bar to leave the corner
  // free.
  v.verticalShown = 1;
  if (v.horizontalShown != 0) PlaceHorizontal(v);
  int hx, hy, hw, vx, vy, vh;
  ScrollbarBoxes(v, v.width, v.height, hx, hy, hw, vx, vy, vh);
  MapScrollbar(v.vertical, vx, vy, kViewportScrollbarThickness, std::max(vh, 1));
  // The vertical bar changes how many columns are visible, so the heading band may have to be
  // drawn again.
  RefreshViewportHeader(&v);
}
void HideVerticalScrollbar(ViewportRecord& v) {
  UnmapScrollbar(v.vertical);
  // Cleared before the other bar is placed, which then grows back over the corner's room.
  v.verticalShown = 0;
  if (v.horizontalShown != 0) PlaceHorizontal(v);
}
void ShowHorizontalScrollbar(ViewportRecord& v) {
  v.horizontalShown = 1;
  if (v.verticalShown != 0) PlaceVertical(v);
  int hx, hy, hw, vx, vy, vh;
  ScrollbarBoxes(v, v.width, v.height, hx, hy, hw, vx, vy, vh);
  MapScrollbar(v.horizontal, hx, hy, std::max(hw, 1), kViewportScrollbarThickness);
}
void HideHorizontalScrollbar(ViewportRecord& v) {
  UnmapScrollbar(v.horizontal);
  v.horizontalShown = 0;
  if (v.verticalShown != 0) PlaceVertical(v);
}

void PlaceViewportCorner(ViewportRecord& v) {
  const int b = Inset(v);
  XMoveWindow(v.display, v.corner, v.width - kViewportScrollbarThickness - b,
              v.height - kViewportScrollbarThickness - b);
}
// cornerShown keeps the map and unmap calls paired, so layout may ask for the same state
// repeatedly.
void ShowViewportCorner(ViewportRecord& v) {
  if (v.cornerShown != 0) return;
  XMapWindow(v.display, v.corner);
  v.cornerShown = 1;
}
void HideViewportCorner(ViewportRecord& v) {
  if (v.cornerShown == 0) return;
  XUnmapWindow(v.display, v.corner);
  v.cornerShown = 0;
}

// The text of a visible row from the first visible column, padded to the width the grid shows.
int RowText(const ViewportRecord& v, int line, char* text) {
  // The caller's buffer holds kStoreLineBuffer characters, however wide the window is.
  constexpr std::size_t kRoom = kStoreLineBuffer - 1;
  // Clamped before the conversion, since a negative int would turn into a huge size_t.
  const auto columns = static_cast<std::size_t>(std::max(v.visibleColumns, 0));
  std::size_t n = 0;
  if (v.externalLines != 0) {
    // The row callback returns the line from its first column, so the horizontal scroll is applied
    // here by skipping firstColumn characters.
    const char* whole = v.row != nullptr ? v.row(line, v.visibleColumns) : nullptr;
    const std::size_t length = whole != nullptr ? strnlen(whole, kStoreLineBuffer) : 0;
    const auto first = static_cast<std::size_t>(std::max(v.firstColumn, 0));
    if (length > first) n = std::min({length - first, columns, kRoom});
    if (n > 0) std::memcpy(text, whole + first, n);
  } else if (v.store != nullptr) {
    // The store, in contrast, is given the first column itself, so the text it returns is copied
    // from its start.
    const char* stored = GetStoreLineText(*v.store, line, v.firstColumn, v.visibleColumns);
    n = strnlen(stored, kRoom);
    std::memcpy(text, stored, n);
  }
  // DrawViewport paints characters with their background and does not clear first, so the blanks
  // wipe what a longer row left behind. With "ABCDEFGH", first column 3, 10 visible columns and a
  // widest line of 10, n is 5 and five blanks follow. Nothing is padded past the widest line.
  const std::size_t padded = std::min({columns, static_cast<std::size_t>(std::max(ViewportWidestLine(v), 0)), kRoom});
  if (n < padded) {
    std::fill(text + n, text + padded, ' ');
    n = padded;
  }
  return static_cast<int>(n);
}

// Steps of zero are dropped, so callers may pass a computed distance without testing it. The
// record's own position is not touched here; it changes when ViewportScrolled is called.
int StepOf(ViewportRecord& v, int scrollbar, int step) {
  if (v.step != nullptr && step != 0) v.step(scrollbar, step);
  return 0;
}

// Counts transitions only, which keeps gPendingRows right when the same state is set twice. Pass 0
// or 1: two different nonzero values in a row would count one viewport twice.
void SetRowsPending(ViewportRecord& v, int pending) {
  if (v.rowsPending == pending) return;
  v.rowsPending = pending;
  gPendingRows += pending != 0 ? 1 : -1;
}

// The rows and the scrollbars as the new lines left them.
void DrawPendingRows(ViewportRecord& v) {
  // The mark is dropped even for an unmapped viewport, so it cannot keep the pending count above
  // zero.
  SetRowsPending(v, 0);
  if (v.mapped == 0) return;
  DrawViewport(&v, 0, 0);
  // ViewportShowNewLine moved the scrollbars while they were quiet, so their sliders are brought
  // up to date together with the rows.
  if (v.verticalShown != 0) DrawMovedScrollbarSlider(v.vertical);
  if (v.horizontalShown != 0) DrawMovedScrollbarSlider(v.horizontal);
  v.rowsDrawnAt = w32::PaceClockMilliseconds();
}

// rowsDrawnAt starts at -40, so even at clock 0 the difference is 40 and the first line is due.
bool RowsDue(const ViewportRecord& v, std::int64_t now) { return now - v.rowsDrawnAt >= kViewportLinePace; }

}  // namespace

// highestLine is a zero-based index, so a highest line of 11 means 12 lines. For external lines
// the owner's counter is read afresh at each call, with a negative value taken as 0.
int ViewportLineTotal(const ViewportRecord& v) {
  if (v.externalLines != 0) return v.lineCount != nullptr ? std::max(*v.lineCount, 0) : 0;
  return v.store != nullptr ? v.store->highestLine + 1 : 0;
}

// External lines are not measured; their width is taken as two columns less than the content
// width.
int ViewportWidestLine(const ViewportRecord& v) {
  if (v.externalLines != 0) return std::max(v.contentColumns - 2, 0);
  return v.store != nullptr ? StoreMaxLineLength(*v.store) : 0;
}

// Builds the record, its window, the corner and both scrollbars, but maps none of them;
// MapViewport does that. The record enters the table only at the end, so FindViewportByScrollbar
// cannot find it earlier. A full table returns null before anything has been created.
ViewportRecord* CreateViewport(const ViewportSpec& spec) {
  auto slot = std::find(gViewports.begin(), gViewports.end(), nullptr);
  if (slot == gViewports.end()) {
    SpyPrintf("could not create viewport\n");
    return nullptr;
  }
  auto v = std::make_unique<ViewportRecord>();
  v->display = spec.display;
  v->visual = spec.visual;
  v->parent = spec.parent;
  v->mode = spec.mode;
  v->border = spec.border;
  v->x = spec.x, v->y = spec.y;
  v->font = LoadFontWithFallback(spec.display, spec.fontName);
  // Without a font both cell sizes become 1, because LayoutViewport divides by them. One blank
  // stands for every character, which relies on a fixed-pitch font.
  v->charWidth = v->font != nullptr ? std::max(XTextWidth(v->font, " ", 1), 1) : 1;
  v->lineHeight = v->font != nullptr ? std::max(v->font->ascent + v->font->descent, 1) : 1;
  v->textPixel = GetColorPixel(spec.textColour);
  v->backgroundPixel = GetColorPixel(spec.backgroundColour);
  v->externalLines = spec.externalLines;
  v->row = spec.row;
  v->lineCount = spec.lineCount;
  v->store = spec.store;
  // A store supplies its own grid size; the sizes in the spec count for external lines or when
  // there is no store.
  if (spec.externalLines != 0 || spec.store == nullptr) {
    v->contentRows = spec.contentRows, v->contentColumns = spec.contentColumns;
  } else {
    v->contentRows = spec.store->rows, v->contentColumns = spec.store->columns;
  }
  v->resizable = spec.resizable;
  v->size = spec.size;
  v->keysOff = spec.keysOff;
  v->expose = spec.expose;
  v->press = spec.press;
  // Must come after mode and lineHeight and before InitialSize, which includes the heading height.
  SetHeadings(*v, spec.headingCount, spec.headings);
  SetPutOffDrawProc(DrawPendingViewports);

  int width = spec.width != nullptr ? *spec.width : 0, height = spec.height != nullptr ? *spec.height : 0;
  InitialSize(*v, spec, width, height);
  width = std::max(width, 1), height = std::max(height, 1);
  // The caller's variables receive the size actually used, which may be smaller than the one
  // requested.
  if (spec.width != nullptr) *spec.width = width;
  if (spec.height != nullptr) *spec.height = height;
  v->width = width, v->height = height;

  XSetWindowAttributes a;
  a.background_pixel = v->backgroundPixel;
  a.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask |
                 VisibilityChangeMask;
  v->window = XCreateWindow(spec.display, spec.parent, spec.x, spec.y, width, height, 0, 0, 0, spec.visual,
                            CWBackPixel | CWEventMask, &a);
  const int b = Inset(*v);
  // The corner needs no drawing code: the X server fills it with this background whenever it is
  // exposed.
  a.background_pixel = ScrollbarSliderPixel();
  a.event_mask = ExposureMask;
  v->corner = XCreateWindow(spec.display, v->window, width - kViewportScrollbarThickness - b,
                            height - kViewportScrollbarThickness - b, kViewportScrollbarThickness,
                            kViewportScrollbarThickness, 0, 0, 0, spec.visual, CWBackPixel | CWEventMask, &a);
  Announce(*v);
  // The scrollbar is given the address of the record's step field. The record sits on the heap and
  // moving the unique_ptr into its slot leaves it in place, so that address stays valid.
  v->horizontal = CreateScrollbar(spec.display, spec.visual, v->window, spec.parent, ViewportScrolled, &v->step,
                                  v->window, 0, kScrollbarHorizontal, spec.expose);
  v->vertical = CreateScrollbar(spec.display, spec.visual, v->window, spec.parent, ViewportScrolled, &v->step,
                                v->window, 0, kScrollbarVertical, spec.expose);
  *slot = std::move(v);
  return slot->get();
}

// Recomputes what is visible after a change of size, content or headings. It does nothing until
// the viewport is mapped, and it moves a scrollbar only when one appears or disappears.
void LayoutViewport(ViewportRecord* v) {
  if (v == nullptr || v->mapped == 0) return;
  const int b = Inset(*v);
  const int w = v->width - 2 * b, h = v->height - v->headingHeight - 2 * b;
  const int total = ViewportLineTotal(*v), widest = ViewportWidestLine(*v);
  const int t = kViewportScrollbarThickness;
  int columns = std::max(w / v->charWidth, 0), rows = std::max(h / v->lineHeight, 0);
  bool horizontal = columns < widest, vertical = rows < total;
  // A scrollbar takes room from the other direction: it can make the other one necessary.
  if (vertical && !horizontal)
    horizontal = (w - t) / v->charWidth < widest;
  else if (horizontal && !vertical)
    vertical = (h - t) / v->lineHeight < total;
  if (horizontal) rows = std::max((h - t) / v->lineHeight, 0);
  if (vertical) columns = std::max((w - t) / v->charWidth, 0);
  v->visibleColumns = columns, v->visibleRows = rows;
  // Pulls the view back when it would show space past the end: first column 5 with 18 visible of
  // 20 becomes 2, and the scrollbar is shifted by the same 3.
  if (v->firstColumn > 0 && v->firstColumn + columns > widest) {
    const int first = std::max(widest - columns, 0);
    ShiftScrollbarPosition(v->horizontal, v->firstColumn - first);
    v->firstColumn = first;
    RefreshViewportHeader(v);
  }
  if (v->firstLine > 0 && v->firstLine + rows > total) {
    const int first = std::max(total - rows, 0);
    ShiftScrollbarPosition(v->vertical, v->firstLine - first);
    v->firstLine = first;
  }
  SetScrollbarRange(v->horizontal, widest, columns, 0);
  SetScrollbarRange(v->vertical, total, rows, 0);
  // Last, because showing the vertical bar refreshes the heading band from the visible columns set
  // above.
  ShowViewportScrollbars(v, horizontal ? 1 : 0, vertical ? 1 : 0);
}

// Acts only where the wanted state differs from the shown one, so an unchanged scrollbar is
// neither mapped nor moved again.
void ShowViewportScrollbars(ViewportRecord* v, int horizontal, int vertical) {
  if (v == nullptr) return;
  if (vertical != 0 && v->verticalShown == 0) ShowVerticalScrollbar(*v);
  if (vertical == 0 && v->verticalShown != 0) HideVerticalScrollbar(*v);
  if (horizontal != 0 && v->horizontalShown == 0) ShowHorizontalScrollbar(*v);
  if (horizontal == 0 && v->horizontalShown != 0) HideHorizontalScrollbar(*v);
  if (v->horizontalShown != 0 && v->verticalShown != 0)
    ShowViewportCorner(*v);
  else
    HideViewportCorner(*v);
}

// Needed besides LayoutViewport for bars that stay shown while the window size or the heading
// height changes.
void PlaceViewportScrollbars(ViewportRecord* v, int width, int height) {
  if (v == nullptr) return;
  int hx, hy, hw, vx, vy, vh;
  ScrollbarBoxes(*v, width, height, hx, hy, hw, vx, vy, vh);
  if (v->horizontalShown != 0) MoveScrollbar(v->horizontal, hx, hy, std::max(hw, 1), kViewportScrollbarThickness);
  if (v->verticalShown != 0) MoveScrollbar(v->vertical, vx, vy, kViewportScrollbarThickness, std::max(vh, 1));
}

// Fills the band, draws the headings from the first visible column and records what was drawn for
// RefreshViewportHeader. With framed 0 the frame around it is left as it is.
void DrawViewportHeader(ViewportRecord* v, int framed) {
  if (v == nullptr || v->headingHeight <= 0 || v->font == nullptr) return;
  const int b = Inset(*v);
  const int width = v->width - 2 * b;
  if (framed != 0) Draw3DFrame(v->display, v->window, b, b, width, v->headingHeight, 1, 1, 2);
  const int innerX = b + 2, innerY = b + 2, innerW = width - 4, innerH = v->headingHeight - 4;
  if (innerW <= 0 || innerH <= 0) return;
  GC gc = XCreateGC(v->display, v->window, 0, nullptr);
  XSetForeground(v->display, gc, ScrollbarSliderPixel());
  XFillRectangle(v->display, v->window, gc, innerX, innerY, innerW, innerH);
  XRectangle clip;
  clip.x = static_cast<std::int16_t>(innerX), clip.y = static_cast<std::int16_t>(innerY);
  clip.width = static_cast<std::uint16_t>(innerW), clip.height = static_cast<std::uint16_t>(innerH);
  // Keeps heading text off the frame, since the last visible column may reach past the inner
  // width.
  XSetClipRectangles(v->display, gc, 0, 0, &clip, 1, 0);
  XSetForeground(v->display, gc, BlackPixel(v->display, 0));
  XSetFont(v->display, gc, v->font->fid);
  for (int i = 0; i < v->headingCount; ++i) {
    const std::string& text = v->headings[static_cast<std::size_t>(i)];
    const int length = static_cast<int>(text.size());
    // An empty heading line draws nothing.
    if (length == 0) continue;
    // A heading scrolled past its end still shows its last character: length 10 with first column
    // 15 starts at 9 and draws one character.
    const int start = std::min(v->firstColumn, length - 1);
    const int n = std::min(v->visibleColumns, length - start);
    if (n <= 0) continue;
    XDrawString(v->display, v->window, gc, innerX, innerY - 1 + i * (v->lineHeight + 1) + v->font->ascent,
                text.c_str() + start, n);
  }
  XFreeGC(v->display, gc);
  v->bandFirstColumn = v->firstColumn;
  v->bandColumns = v->visibleColumns;
}

// Cheap to call after any sideways change: the band is redrawn only when the first column or the
// column count differs from the last drawing.
void RefreshViewportHeader(ViewportRecord* v) {
  if (v == nullptr || v->mode != kViewportTextMode || v->headingCount <= 0 || v->mapped == 0) return;
  if (v->firstColumn != v->bandFirstColumn || v->visibleColumns != v->bandColumns) DrawViewportHeader(v, 0);
}

// Paints the visible rows; full adds the heading band and the border, clear first fills the area
// below the headings. Without clear, rows are simply painted over, and the area below the last
// line is left alone.
void DrawViewport(ViewportRecord* v, int clear, int full) {
  if (v == nullptr || v->font == nullptr) return;
  const int b = Inset(*v);
  const int width = v->width - 2 * b - (v->verticalShown != 0 ? kViewportScrollbarThickness : 0);
  const int height = v->height - 2 * b - (v->horizontalShown != 0 ? kViewportScrollbarThickness : 0);
  if (full != 0 && v->mode == kViewportTextMode && v->headingCount > 0) DrawViewportHeader(v, 1);
  const int top = b + v->headingHeight;
  GC gc = XCreateGC(v->display, v->window, 0, nullptr);
  XSetFont(v->display, gc, v->font->fid);
  XSetForeground(v->display, gc, v->backgroundPixel);
  if (clear != 0 && width > 0 && height - v->headingHeight > 0)
    XFillRectangle(v->display, v->window, gc, b, top, width, height - v->headingHeight);
  XSetForeground(v->display, gc, v->textPixel);
  XSetBackground(v->display, gc, v->backgroundPixel);
  const int total = ViewportLineTotal(*v);
  std::array<char, kStoreLineBuffer> text{};
  for (int r = 0; r < v->visibleRows && v->firstLine + r < total; ++r) {
    const int n = RowText(*v, v->firstLine + r, text.data());
    if (n > 0)
      XDrawImageString(v->display, v->window, gc, b, top + r * v->lineHeight + v->font->ascent, text.data(), n);
  }
  XFreeGC(v->display, gc);
  if (full != 0 && v->border != 0) Draw3DFrame(v->display, v->window, 0, 0, v->width, v->height, 1, 4, 2);
  XFlush(v->display);
}

void MapViewport(ViewportRecord* v) {
  if (v == nullptr) return;
  XMapRaised(v->display, v->window);
  // Set before LayoutViewport, which returns at once for an unmapped viewport. The pixels follow
  // with the Expose event.
  v->mapped = 1;
  v->firstColumn = v->firstLine = 0;
  LayoutViewport(v);
}

void UnmapViewport(ViewportRecord* v) {
  if (v == nullptr) return;
  HideViewportCorner(*v);
  UnmapScrollbar(v->vertical);
  UnmapScrollbar(v->horizontal);
  // Clearing the flags makes the next layout map the scrollbars again when they are needed.
  v->verticalShown = v->horizontalShown = 0;
  XUnmapWindow(v->display, v->window);
  v->mapped = v->visible = 0;
  SetRowsPending(*v, 0);
}

// The pointer is invalid afterwards, because resetting the slot frees the record and makes room
// for a new viewport.
void DestroyViewport(ViewportRecord* v) {
  if (v == nullptr) return;
  // Without this, gPendingRows would go on counting a record that no longer exists.
  SetRowsPending(*v, 0);
  ReleaseScrollbar(v->vertical);
  ReleaseScrollbar(v->horizontal);
  HideViewportCorner(*v);
  if (v->font != nullptr) XFreeFont(v->display, v->font);
  XUnmapWindow(v->display, v->window);
  for (auto& slot : gViewports)
    if (slot.get() == v) slot.reset();
}

// X refuses the input focus to a window that is not viewable, so the request is kept in
// focusPending and carried out by ViewportEvent on a later VisibilityNotify. hasFocus is set in
// both cases.
void SetViewportFocus(ViewportRecord* v) {
  if (v == nullptr) return;
  if (v->visible != 0 && v->mapped != 0)
    XSetInputFocus(v->display, v->window, 0, 0);
  else
    v->focusPending = 1;
  v->hasFocus = 1;
}

void ResizeViewport(ViewportRecord* v, int width, int height) {
  if (v == nullptr || v->resizable == 0) return;
  // Never larger than the content needs and never below one pixel, the least X accepts.
  v->width = std::max(std::min(width, PreferredWidth(*v)), 1);
  v->height = std::max(std::min(height, PreferredHeight(*v)), 1);
  XResizeWindow(v->display, v->window, v->width, v->height);
  PlaceViewportCorner(*v);
  LayoutViewport(v);
  PlaceViewportScrollbars(v, v->width, v->height);
}

void ViewportShowNewLine(ViewportRecord* v) {
  if (v == nullptr) return;
  if (v->mapped == 0) {
    LayoutViewport(v);
    return;
  }
  // A table may get a line at every step of a run: the view moves now, its pixels at the pace.
  SetScrollbarQuiet(v->vertical, 1);
  SetScrollbarQuiet(v->horizontal, 1);
  // Makes ViewportScrolled update the position without painting, so a burst of lines does not
  // redraw at each step.
  v->rowsHeld = 1;
  LayoutViewport(v);
  const int newest = ViewportLineTotal(*v) - 1;
  if (v->verticalShown != 0 && newest >= v->visibleRows) {
    if (newest < v->firstLine)
      StepOf(*v, v->vertical, newest - v->firstLine);
    else
      StepOf(*v, v->vertical, std::max(newest - (v->firstLine + v->visibleRows - 1), 0));
  }
  v->rowsHeld = 0;
  SetScrollbarQuiet(v->vertical, 0);
  SetScrollbarQuiet(v->horizontal, 0);
  // Marked first and drawn now if the pace allows; otherwise the mark waits for
  // DrawPendingViewports.
  SetRowsPending(*v, 1);
  if (RowsDue(*v, w32::PaceClockMilliseconds())) DrawPendingRows(*v);
}

void DrawPendingViewports(int all) {
  if (gPendingRows == 0) return;
  const std::int64_t now = w32::PaceClockMilliseconds();
  for (auto& slot : gViewports)
    if (slot != nullptr && slot->rowsPending != 0 && (all != 0 || RowsDue(*slot, now))) DrawPendingRows(*slot);
}

void SetViewportHeader(ViewportRecord* v, int count, const char* const* texts) {
  if (v == nullptr || v->mode != kViewportTextMode) return;
  SetHeadings(*v, count, texts);
  // No real column count is -1, so the next RefreshViewportHeader is bound to redraw the band.
  v->bandFirstColumn = v->bandColumns = -1;
  Announce(*v);
  LayoutViewport(v);
  // The vertical scrollbar starts below the headings, so it has to move when their height changes
  // even if it stays shown.
  PlaceViewportScrollbars(v, v->width, v->height);
  if (v->mapped != 0) {
    XClearWindow(v->display, v->window);
    DrawViewport(v, 1, 1);
  }
}

// Takes over the grid size and reports the new preferred size, but neither lays out nor draws. The
// result is 0 only for a null viewport.
int SetViewportExtent(ViewportRecord* v, const TextWindowStore& store) {
  if (v == nullptr) return 0;
  v->contentRows = store.rows, v->contentColumns = store.columns;
  Announce(*v);
  return 1;
}

void AnnounceViewportSize(ViewportRecord* v) {
  if (v != nullptr) Announce(*v);
}

void RedrawViewport(ViewportRecord* v) {
  if (v == nullptr || v->mapped == 0) return;
  // The full drawing below includes the waiting lines, so a second one is not needed.
  SetRowsPending(*v, 0);
  DrawViewport(v, 0, 1);
  if (v->verticalShown != 0) RedrawScrollbar(v->vertical);
  if (v->horizontalShown != 0) RedrawScrollbar(v->horizontal);
}

void ViewportScrolled(int scrollbar, int position) {
  ViewportRecord* v = FindViewportByScrollbar(scrollbar);
  if (v == nullptr) return;
  if (scrollbar == v->vertical) {
    v->firstLine = position;
  } else {
    v->firstColumn = position;
    RefreshViewportHeader(v);
  }
  // During ViewportShowNewLine the rows wait for the pace; otherwise each scroll paints at once.
  if (v->rowsHeld == 0) DrawViewport(v, 0, 0);
}

void ViewportKeyScroll(ViewportRecord* v, KeySym keysym, int state) {
  if (v == nullptr || v->keysOff != 0) return;
  const int total = ViewportLineTotal(*v), widest = ViewportWidestLine(*v);
  const bool h = v->horizontalShown != 0, vert = v->verticalShown != 0;
  const bool control = (state & ControlMask) != 0;
  switch (keysym) {
    case XK_Home:
      // Home and End move sideways, and with Control also to the first or last line.
      if (h && v->firstColumn > 0) StepOf(*v, v->horizontal, -v->firstColumn);
      if (control && v->firstLine > 0) StepOf(*v, v->vertical, -v->firstLine);
      break;
    case XK_Left:
      if (h && v->firstColumn > 0) StepOf(*v, v->horizontal, -1);
      break;
    case XK_Up:
      if (vert && v->firstLine > 0) StepOf(*v, v->vertical, -1);
      break;
    case XK_Right:
      if (h && v->firstColumn + v->visibleColumns < widest) StepOf(*v, v->horizontal, 1);
      break;
    case XK_Down:
      if (vert && v->firstLine + v->visibleRows < total) StepOf(*v, v->vertical, 1);
      break;
    case XK_Prior:
      if (vert && v->firstLine > 0) StepOf(*v, v->vertical, -std::min(v->firstLine, v->visibleRows - 1));
      break;
    case XK_Next:
      if (vert && v->firstLine + v->visibleRows < total) StepOf(*v, v->vertical, v->visibleRows - 1);
      break;
    case XK_End:
    case XK_Select:
      if (h && v->firstColumn + v->visibleColumns < widest) StepOf(*v, v->horizontal, widest - v->firstColumn);
      if (control && v->firstLine + v->visibleRows < total) StepOf(*v, v->vertical, total - v->firstLine);
      break;
    default: break;
  }
}

// Scrollbars get the event first, since their windows belong to the viewport too. Keys with a
// meaning for the owner come back as action codes; the other events on the window and the corner
// give -1.
int ViewportEvent(ViewportRecord* v, XEvent* event) {
  if (v == nullptr || event == nullptr) return 0;
  if (ScrollbarDispatchEvent(event) != 0) return -1;
  const Window w = event->xany.window;
  if (w != v->window && w != v->corner) return 0;
  switch (event->type) {
    case Expose:
      // No clearing needed: the server has already filled the exposed area with the window's
      // background.
      if (w == v->window) DrawViewport(v, 0, 1);
      return -1;
    case KeyPress: {
      KeySym keysym = 0;
      char text[4];
      XLookupString(&event->xkey, text, sizeof text, &keysym, nullptr);
      if (keysym == XK_Escape) return kViewportEscape;
      if (keysym == XK_Alt_L) return -1;
      if (keysym == XK_Tab && v->mode != 2) return (event->xkey.state & ShiftMask) != 0 ? kViewportBackTab : kViewportTab;
      // The four keysyms are consecutive, so F3 gives kViewportF1 + 2 = 6.
      if (keysym >= XK_F1 && keysym <= XK_F1 + 3) return kViewportF1 + static_cast<int>(keysym - XK_F1);
      ViewportKeyScroll(v, keysym, event->xkey.state);
      return -1;
    }
    case ButtonPress:
      if (v->press != nullptr) v->press(v);
      return -1;
    case VisibilityNotify:
      v->visible = event->xvisibility.state == VisibilityFullyObscured ? 0 : 1;
      // Completes a focus request that SetViewportFocus had to put off.
      if (v->visible != 0 && v->focusPending != 0 && v->mapped != 0) {
        XSetInputFocus(v->display, v->window, 0, 0);
        v->focusPending = 0;
      }
      return -1;
    default: return -1;
  }
}

ViewportRecord* FindViewportByScrollbar(int scrollbar) {
  // Records hold -1 until their scrollbars exist, so a negative number must not be looked up.
  if (scrollbar < 0) return nullptr;
  for (auto& slot : gViewports)
    if (slot != nullptr && (slot->vertical == scrollbar || slot->horizontal == scrollbar)) return slot.get();
  return nullptr;
}

int ViewportOwnsWindow(const ViewportRecord* v, Window w) {
  if (v == nullptr || w <= 0) return 0;
  if (w == v->window || w == v->corner) return 1;
  // A scrollbar's window counts only while that scrollbar is shown.
  if (v->verticalShown != 0 && w == ScrollbarWindow(v->vertical)) return 1;
  if (v->horizontalShown != 0 && w == ScrollbarWindow(v->horizontal)) return 1;
  return 0;
}

// Frees fonts and records without releasing scrollbars or unmapping windows, so every viewport
// pointer held elsewhere is invalid afterwards.
void ResetViewports() {
  for (auto& slot : gViewports) {
    if (slot != nullptr && slot->font != nullptr) XFreeFont(slot->display, slot->font);
    slot.reset();
  }
  gPendingRows = 0;
}

}  // namespace tirmex
