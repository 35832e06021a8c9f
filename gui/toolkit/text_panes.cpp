// Text panes.
#include "gui/toolkit/text_panes.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// Keeps rows of text in off-screen bitmaps one bit deep and copies them to windows on request. The
// drawing functions write ones on zeros into a pane's pixmap, and the CopyTextPane functions
// transfer them with XCopyPlane, so the colours come from the caller's GC. A pane is made once
// with a fixed number of rows, all of one font's height. lineCount ties appending together: it
// chooses the next row, decides when to scroll and supplies the line numbers.
struct TextPaneTable {
  std::array<TextPane, kMaxTextPanes> records{};
  int count = 0;
};
TextPaneTable gPanes;

// Drawing positions travel as 16-bit values: a taller pixmap could not be reached.
constexpr int kLargestPixmapSide = 32767;

TextPane* Find(int n) { return n >= 0 && n < gPanes.count ? &gPanes.records[static_cast<std::size_t>(n)] : nullptr; }

int RowHeight(const TextPane& p) { return p.font != nullptr ? FontHeight(p.font) : 0; }
// With a row height of 16 and a descent of 3, row 0 has its baseline at 12 and row 2 at 44. The
// font must not be null, which IsRow checks for the callers.
int Baseline(const TextPane& p, int row) { return (row + 1) * RowHeight(p) - 1 - p.font->descent; }
bool IsRow(const TextPane& p, int row) { return p.pixmap != 0 && p.font != nullptr && row >= 0 && row < p.rows; }

// The foreground goes back to 1 afterwards, because the same GC draws the text and would otherwise
// write zeros on zeros.
void Fill(const TextPane& p, int x, int y, int width, int height) {
  if (p.pixmap == 0) return;
  XSetForeground(p.display, p.gc, 0);
  XFillRectangle(p.display, p.pixmap, p.gc, x, y, width, height);
  XSetForeground(p.display, p.gc, 1);
}

void DrawAt(const TextPane& p, int x, int row, const char* text, int length) {
  if (length > 0) XDrawImageString(p.display, p.pixmap, p.gc, x, Baseline(p, row), text, length);
}

// The length of a text that may end before `length` bytes.
int TextLength(const char* text, int length) {
  return text != nullptr && length > 0 ? static_cast<int>(strnlen(text, static_cast<std::size_t>(length))) : 0;
}

// column x the width of "0000000000" / 10, as the owners lay their columns out.
int ColumnX(const TextPane& p, int column) {
  const int tenDigits = p.font != nullptr ? XTextWidth(p.font, "0000000000", 10) : 0;
  // Multiplying before dividing keeps the fraction of a digit's width: with ten digits 75 wide,
  // column 3 starts at 22, not 21. The wider type keeps the product from overflowing.
  return static_cast<int>(static_cast<long long>(column) * tenDigits / 10);
}

}  // namespace

const TextPane* FindTextPane(int n) { return Find(n); }

int CreateTextPane(Display display, Drawable drawable, XFontStruct* font, int rows, int visibleWidth) {
  if (gPanes.count >= kMaxTextPanes) {
    SpyPrintf("not enough space for more text panes\n");
    return -1;
  }
  const int n = gPanes.count++;
  TextPane& p = gPanes.records[static_cast<std::size_t>(n)];
  p = TextPane{};
  p.display = display;
  p.drawable = drawable;
  p.font = font;
  // createdRows keeps the number the pixmap was made for, and SetTextPaneRows never goes beyond
  // it.
  p.rows = p.createdRows = std::max(rows, 0);
  p.visibleWidth = visibleWidth;
  p.heightInUse = p.rows * RowHeight(p);
  // X allows no pixmap of height 0, so a pane without rows or font still gets one pixel. At the
  // other end, 2500 rows of 16 would need 40000 and get 32767.
  const int height = std::clamp(p.heightInUse, 1, kLargestPixmapSide);
  p.pixmap = XCreatePixmap(display, drawable, std::clamp(visibleWidth, kTextPaneWidth, kLargestPixmapSide), height, 1);
  p.gc = CreateForegroundGC(display, p.pixmap, 1, 0);
  if (font != nullptr) XSetFont(display, p.gc, font);
  // A new pixmap has undefined contents, so it is cleared before first use.
  ClearTextPane(n);
  return n;
}

void ClearTextPane(int n) {
  TextPane* p = Find(n);
  if (p == nullptr) return;
  Fill(*p, 0, 0, p->visibleWidth, p->heightInUse);
  p->lineCount = 0;
}

// Only a change of width has an effect; with the same width the height is ignored too. The new
// area is wiped, but lineCount is kept.
void SetTextPaneSize(int n, int width, int height) {
  TextPane* p = Find(n);
  if (p == nullptr || width == p->visibleWidth) return;
  p->visibleWidth = width;
  p->heightInUse = height;
  Fill(*p, 0, 0, width, height);
}

void SetTextPaneRows(int n, int rows) {
  TextPane* p = Find(n);
  if (p == nullptr) return;
  // The pixmap holds the rows of the creation and no more.
  rows = std::clamp(rows, 0, p->createdRows);
  // Has to run before p->rows is replaced, as it needs the difference: going from 10 rows to 6 at
  // 16 pixels takes 64 off the height.
  p->heightInUse += RowHeight(*p) * (rows - p->rows);
  p->rows = rows;
}

// Forward adds below the last line, backward puts the text in row 0 after moving the rest down. An
// empty or null text changes nothing and returns 0.
int AppendTextPaneLine(int n, const char* text, int length, int forward, int numbered) {
  TextPane* p = Find(n);
  const int used = TextLength(text, length);
  if (p == nullptr || used == 0) return 0;
  if (forward != 0) {
    int row = p->lineCount;
    if (row >= p->rows) {
      // Once the pane is full, lineCount goes on counting past the rows: with 20 rows and 25
      // lines, the next one scrolls the pane, lands in row 19 and is numbered 26.
      ScrollTextPane(n, 1);
      row = p->rows - 1;
    }
    DrawTextPaneLine(n, row, text, used, numbered);
    ++p->lineCount;
  } else {
    ScrollTextPane(n, -1);
    DrawTextPaneLine(n, 0, text, used, numbered);
    p->lineCount = std::max(p->lineCount - 1, 0);
  }
  return 1;
}

void DrawTextPaneLine(int n, int row, const char* text, int length, int numbered) {
  const TextPane* p = Find(n);
  if (p == nullptr || !IsRow(*p, row)) return;
  int x = 0;
  if (numbered != 0) {
    char prefix[16];
    // The number is lineCount + 1, so a caller has to draw before it counts the line. Numbers
    // above 9999 widen the prefix, which is why its width is measured.
    const int used = std::snprintf(prefix, sizeof prefix, "%4d>", p->lineCount + 1);
    DrawAt(*p, 0, row, prefix, used);
    x = XTextWidth(p->font, prefix, used);
  }
  DrawAt(*p, x, row, text, TextLength(text, length));
}

// A positive k moves the contents up, a negative one down. With 20 rows of 16 pixels and k = 1,
// 304 pixels go from y 16 to y 0. The rows left behind keep their old pixels until something is
// drawn there, and a shift by the whole pane or more does nothing.
void ScrollTextPane(int n, int k) {
  const TextPane* p = Find(n);
  if (p == nullptr || p->pixmap == 0 || k == 0 || std::abs(k) >= p->rows) return;
  const int h = RowHeight(*p), moved = (p->rows - std::abs(k)) * h;
  if (k > 0)
    XCopyPlane(p->display, p->pixmap, p->pixmap, p->gc, 0, k * h, p->visibleWidth, moved, 0, 0, 1);
  else
    XCopyPlane(p->display, p->pixmap, p->pixmap, p->gc, 0, 0, p->visibleWidth, moved, 0, -k * h, 1);
}

void DrawTextPaneFields(int n, int row, int count, const int* xPositions, const char* texts) {
  const TextPane* p = Find(n);
  if (p == nullptr || !IsRow(*p, row)) return;
  // The whole row is cleared first, because XDrawImageString paints the background only behind its
  // own characters.
  Fill(*p, 0, row * RowHeight(*p), p->visibleWidth, RowHeight(*p));
  for (int i = 0; xPositions != nullptr && texts != nullptr && i < count; ++i) {
    // The texts lie in slots of equal size, one after another. A text that fills its slot needs no
    // NUL, since TextLength stops at the slot's end.
    const char* slot = texts + static_cast<std::size_t>(i) * kTextPaneFieldWidth;
    DrawAt(*p, xPositions[i], row, slot, TextLength(slot, kTextPaneFieldWidth));
  }
}

void DrawTextPaneText(int n, int row, const char* text) {
  const TextPane* p = Find(n);
  if (p == nullptr || !IsRow(*p, row)) return;
  Fill(*p, 0, row * RowHeight(*p), p->visibleWidth, RowHeight(*p));
  if (text != nullptr) DrawAt(*p, 0, row, text, static_cast<int>(std::strlen(text)));
}

void CopyTextPane(int n, Window window, GC gc, int sourceX, int sourceY, int x, int y) {
  const TextPane* p = Find(n);
  if (p == nullptr || p->pixmap == 0) return;
  XCopyPlane(p->display, p->pixmap, window, gc, sourceX, sourceY, p->visibleWidth, p->heightInUse, x, y, 1);
}

// The row's offset is added to source and target alike, so the row lands where a copy of the whole
// pane would put it: row 3 at 16 pixels is 48 further down in both.
void CopyTextPaneRow(int n, Window window, GC gc, int row, int sourceX, int sourceY, int x, int y) {
  const TextPane* p = Find(n);
  if (p == nullptr || p->pixmap == 0) return;
  const int offset = row * RowHeight(*p);
  XCopyPlane(p->display, p->pixmap, window, gc, sourceX, sourceY + offset, p->visibleWidth, RowHeight(*p), x,
             y + offset, 1);
}

void CopyTextPaneSpan(int n, Window window, GC gc, int row, int firstColumn, int lastColumn, int sourceX, int sourceY,
                      int x, int y) {
  const TextPane* p = Find(n);
  if (p == nullptr || p->pixmap == 0) return;
  const int x0 = ColumnX(*p, firstColumn);
  // lastColumn is included, hence the + 1: with ten digits 80 wide, columns 3 to 5 cover pixels 24
  // to 47. The span is cut at the visible width, and one that starts beyond it copies nothing.
  const int x1 = std::min(ColumnX(*p, lastColumn + 1), p->visibleWidth);
  if (x1 <= x0) return;
  const int offset = row * RowHeight(*p);
  XCopyPlane(p->display, p->pixmap, window, gc, sourceX + x0, sourceY + offset, x1 - x0, RowHeight(*p), x + x0,
             y + offset, 1);
}

void ResetTextPanes() { gPanes = TextPaneTable{}; }

}  // namespace tirmex
