// Row pixmaps and the top-level shell.
#include "gui/toolkit/row_pixmaps.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "gui/display/window_state.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// Keeps up to kMaxRowPixmaps off-screen row buffers, addressed by the index that creation hands
// out. Text is drawn and cleared in a buffer row by row and then copied to a window; the pixmap
// size is rechecked on creation and on a resize, and both leave the rows blank. Slots below count
// are in use, and count grows by one for each creation until ResetRowPixmaps.
struct RowPixmapTable {
  std::array<RowPixmap, kMaxRowPixmaps> records{};
  int count = 0;
};
RowPixmapTable gRows;

// Drawing positions travel as 16-bit values: nothing beyond can be reached.
constexpr int kLargestPixmapSide = 32767;

RowPixmap* Find(int n) { return n >= 0 && n < gRows.count ? &gRows.records[static_cast<std::size_t>(n)] : nullptr; }

// Without a font a row has height 0, so clearing and copying then cover no pixels.
int RowHeight(const RowPixmap& r) { return r.font != nullptr ? FontHeight(r.font) : 0; }

// The pixmap must hold the span in use and every row at the font's height, or copies would read
// outside it: a wider owner or a taller font gets a larger pixmap.
void EnsurePixmapSize(RowPixmap& r, Drawable drawable) {
  const int rows = std::max(r.rows, 0);
  const int wantWidth = std::max(kRowPixmapWidth, r.width);
  // Twenty rows of a 30-pixel font want 600 pixels, where the minimum of 24 a row would give 480.
  // The product is taken in long long so that it cannot overflow before the cap.
  const long long wantRows = static_cast<long long>(rows) * std::max(kRowPixmapRowHeight, RowHeight(r));
  const int wantHeight = static_cast<int>(std::min<long long>(wantRows, kLargestPixmapSide));
  if (r.pixmap != 0 && wantWidth <= r.pixmapWidth && wantHeight <= r.pixmapHeight) return;
  if (r.pixmap != 0) XFreePixmap(r.display, r.pixmap);
  const int width = std::min(std::max(wantWidth, r.pixmapWidth), kLargestPixmapSide);
  // X refuses a pixmap of zero height, hence at least 1 when there are no rows. The earlier size
  // counts as a minimum, so the pixmap does not shrink.
  const int height = std::min(std::max({wantHeight, r.pixmapHeight, 1}), kLargestPixmapSide);
  r.pixmap = XCreatePixmap(r.display, drawable, width, height, 1);
  r.pixmapWidth = r.pixmap != 0 ? width : 0;
  r.pixmapHeight = r.pixmap != 0 ? height : 0;
}

void FillRows(const RowPixmap& r, int x, int y, int width, int height) {
  if (r.pixmap == 0) return;
  // The context is shared with the text drawing, which relies on foreground 1, so 0 is set just
  // for the erase.
  XSetForeground(r.display, r.gc, 0);
  XFillRectangle(r.display, r.pixmap, r.gc, x, y, width, height);
  XSetForeground(r.display, r.gc, 1);
}

}  // namespace

const RowPixmap* FindRowPixmap(int n) { return Find(n); }

int CreateRowPixmap(Display display, Drawable drawable, int width, int rows, XFontStruct* font) {
  if (gRows.count >= kMaxRowPixmaps) return -1;
  const int n = gRows.count++;
  RowPixmap& r = gRows.records[static_cast<std::size_t>(n)];
  r = RowPixmap{};
  r.display = display;
  r.font = font;
  r.width = width;
  r.rows = rows;
  EnsurePixmapSize(r, drawable);
  // The context is made for the pixmap, so the pixmap has to exist first.
  r.gc = CreateForegroundGC(display, r.pixmap, 1, 0);
  if (font != nullptr) XSetFont(display, r.gc, font);
  ClearRowPixmap(n);
  return n;
}

void ClearRowPixmap(int n) {
  const RowPixmap* r = Find(n);
  if (r != nullptr) FillRows(*r, 0, 0, r->width, r->rows * RowHeight(*r));
}

void ResizeRowPixmap(int n, int width, int rows, XFontStruct* font) {
  RowPixmap* r = Find(n);
  if (r == nullptr || (width == r->width && rows == r->rows && font == r->font)) return;
  // Must be read before the record takes the new font.
  const bool newFont = font != r->font;
  r->width = width;
  r->rows = rows;
  r->font = font;
  if (newFont && font != nullptr) XSetFont(r->display, r->gc, font);
  // The old texts are gone after this, whether the pixmap is replaced or just cleared, so the rows
  // need drawing again.
  EnsurePixmapSize(*r, kRootWindow);
  ClearRowPixmap(n);
}

void DrawRowPixmapText(int n, int row, int x, const char* text) {
  const RowPixmap* r = Find(n);
  if (r == nullptr || r->pixmap == 0 || text == nullptr || r->font == nullptr) return;
  // One pixel above the descent at the row's foot: with height 16 and descent 3, row 2 covers 32
  // to 47 and its baseline is 48 - 3 - 1 = 44.
  const int baseline = (row + 1) * RowHeight(*r) - r->font->descent - 1;
  XDrawImageString(r->display, r->pixmap, r->gc, x, baseline, text, static_cast<int>(std::strlen(text)));
}

void ClearRowPixmapRow(int n, int row, int x, int width) {
  const RowPixmap* r = Find(n);
  if (r != nullptr) FillRows(*r, x, row * RowHeight(*r), width, RowHeight(*r));
}

void CopyRowPixmapRows(int n, int first, int last, Window window, GC gc, int x, int y) {
  const RowPixmap* r = Find(n);
  if (r == nullptr || r->pixmap == 0 || last < first) return;
  const int h = RowHeight(*r);
  // Both ends count: rows 2 to 4 at height 16 copy 48 pixels starting at y 32.
  XCopyPlane(r->display, r->pixmap, window, gc, 0, first * h, r->width, (last - first + 1) * h, x, y, 1);
}

// Five characters are compared, so -iconic matches as well; a null argv or a null word is passed
// over.
int GetInitialWindowState(int argc, const char* const* argv) {
  for (int i = 1; argv != nullptr && i < argc; ++i)
    if (argv[i] != nullptr && std::strncmp(argv[i], "-icon", 5) == 0) return kIconicWindowState;
  return kNormalWindowState;
}

Window CreateTopLevelShell(Display display, Window parent, int argc, const char** argv, int minWidth, int minHeight,
                           int* x, int* y, int* width, int* height, Pixel borderPixel, Pixel backgroundPixel,
                           std::int32_t eventMask, Visual* visual, const char* title, const char* resourceName,
                           const char* resourceClass) {
  // Comes first because the window and its size hints both use the geometry it may change.
  ApplyGeomOption(argc, argv, DisplayWidth(display, 0), DisplayHeight(display, 0), x, y, width, height);
  const Window w = CreateSimpleWindowEx(display, parent, *x, *y, *width, *height, 2, borderPixel, backgroundPixel,
                                        eventMask, visual);
  // A maximum of 10000 is none.
  SetNormalHints(display, w, minWidth, minHeight, 10000, 10000, *x, *y, *width, *height);
  XClassHint hint;
  hint.res_name = resourceName;
  hint.res_class = resourceClass;
  XSetClassHint(display, w, &hint);
  XStoreName(display, w, title);
  const int state = GetInitialWindowState(argc, argv);
  if (state == kIconicWindowState) SetIconified(1);
  SetInitialState(display, w, state);
  XSetCommand(display, w, const_cast<char**>(argv), argc);
  XSetWindowBackground(display, w, backgroundPixel);
  return w;
}

void ResetRowPixmaps() { gRows = RowPixmapTable{}; }

}  // namespace tirmex
