/*
 * Draws the text, cursor, selection and red marks of the editboxes and keeps each box's scroll
 * origin in step with its cursor. UpdateEditboxView is the incremental path: it scrolls, erases
 * the old cursor mark, repaints the requested rows, lays block and marks over them and draws the
 * cursor last. RedrawEditbox starts from a cleared window instead. The repaint range, repaint
 * flags and page request live in one SharedState for all boxes, so a request is used up by the
 * next box that consumes it, not by the box it was meant for.
 */
#include <algorithm>
#include <cstring>

#include "gui/display/colour_base.hpp"
#include "gui/editor/block_selection.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editbox_state.hpp"
#include "gui/editor/editor_links.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
using namespace xl;
using namespace editbox;

namespace {

// Upper limit of cells drawn per row; the row buffer in RepaintEditboxRows is sized from it.
constexpr int kLineOfBlanks = 256;

// Positions off the grid read as a blank, so a cursor below the last line or at column lineWidth
// still has a character to draw.
char CharAt(int box, int line, int column) {
  const TextGrid& g = Grid(box);
  if (line < 0 || line >= g.lineCount || column < 0 || column >= g.lineWidth) return ' ';
  return RowOf(g, line)[column];
}

}  // namespace

// The cursor may stand one column past the visible ones: with firstColumn 0 and visibleColumns 20,
// column 20 is still inside and 21 is outside.
int IsCursorOutsideColumns(int box) {
  const EditboxRecord& r = Box(box);
  return r.cursorColumn < r.firstColumn || r.cursorColumn > r.firstColumn + r.visibleColumns ? 1 : 0;
}

int IsCursorOutsideRows(int box) {
  const EditboxRecord& r = Box(box);
  return r.cursorLine < r.firstLine || r.cursorLine > r.firstLine + r.visibleRows - 1 ? 1 : 0;
}

// Each axis is checked alone, and a value out of range leaves that axis as it was. With lineWidth
// 80 and 20 visible columns, firstColumn can reach 61, which leaves room for the cursor after a
// full line. The row limit is maxLines, not lineCount, so the view may reach below the text.
void SetEditboxScroll(int box, int firstColumn, int firstLine) {
  EditboxRecord& r = Box(box);
  if (firstColumn >= 0 && firstColumn + r.visibleColumns <= r.grid->lineWidth + 1) r.firstColumn = firstColumn;
  if (firstLine >= 0 && firstLine + r.visibleRows <= r.grid->maxLines) r.firstLine = firstLine;
}

// Moves the origin by the least amount that shows the cursor: cursor column 25 with 20 visible
// columns and origin 0 gives origin 5. A page request replaces this for the rows, but not for the
// columns.
void ScrollToCursor(int box) {
  EditboxRecord& r = Box(box);
  SharedState& s = Shared();
  int column = r.firstColumn;
  while (r.cursorColumn - column > r.visibleColumns) ++column;
  while (r.cursorColumn < column) --column;
  int line = r.firstLine;
  if (s.pageScroll == 1) {
    line = std::max(0, line - r.visibleRows);
  } else if (s.pageScroll == 2) {
    // Pulled back until the page fits, because SetEditboxScroll would refuse it outright: origin
    // 60, 30 rows and maxLines 100 give 90, then 70.
    line += r.visibleRows;
    while (line > 0 && line + r.visibleRows > r.grid->maxLines) --line;
  } else {
    while (r.cursorLine - line > r.visibleRows - 1) ++line;
    while (r.cursorLine < line) --line;
  }
  // A page request counts once; left set, it would page again at the next update.
  s.pageScroll = 0;
  SetEditboxScroll(box, column, line);
}

void UpdateEditboxView(int box, int full) {
  EditboxRecord& r = Box(box);
  SharedState& s = Shared();
  const int oldColumn = r.firstColumn, oldLine = r.firstLine;
  ScrollToCursor(box);
  // A scrolled view shows other text in every row.
  if (r.firstColumn != oldColumn || r.firstLine != oldLine) {
    full = 1;
    // The remembered mark is in cells of the old origin; the full repaint covers it, so nothing is
    // left to erase.
    r.drawnColumn = r.drawnRow = -1;
  }
  if (full) SetRepaintRows(0, r.visibleRows);
  // Erasing comes before the row repaint, so that it can't wipe pixels of freshly drawn text.
  UpdateCursorMark(box, 0);
  if (s.repaintRows || full) {
    RepaintEditboxRows(box);
    s.repaintRows = 0;
  }
  if (box == kMainEditbox) {
    // Only the main box has a block, so updates of the other boxes leave the flag waiting for it.
    if (s.blockChanged) RepaintBlockSelection(box, 0);
    s.blockChanged = 0;
    if (s.marksShown) DrawMarkedRegions();
  }
  // Drawn last, since the row, block and mark drawing would paint over it.
  UpdateCursorMark(box, 1);
  // Called on each update, whether or not the cursor moved, with the line before the column.
  if (r.hasCursorCallback && r.cursorCallback) r.cursorCallback(r.cursorLine, r.cursorColumn);
}

void RedrawEditbox(int box) {
  EditboxRecord& r = Box(box);
  SharedState& s = Shared();
  if (r.grid == nullptr || r.window == 0) return;
  SetRepaintRows(0, r.visibleRows);
  XSetForeground(r.display, s.gc, r.background);
  XFillRectangle(r.display, r.window, s.gc, 0, 0, r.innerWidth, r.innerHeight);
  if (r.frameStyle != 0) {
    // Bit 0 picks the variant and bit 2 the bevel: style 5 is a single bevel of variant 1, style 2
    // a double bevel of variant 2.
    const int variant = (r.frameStyle & 1) ? 1 : 2;
    if (r.frameStyle & 4)
      DrawSingleBevel(r.display, r.window, s.gc, s.white, s.grey35, variant, 0, 0, r.innerWidth, r.innerHeight);
    else
      DrawDoubleBevel(r.display, r.window, s.gc, s.white, s.grey35, variant, 0, 0, r.innerWidth, r.innerHeight);
  }
  ScrollToCursor(box);
  RepaintEditboxRows(box);
  if (box == kMainEditbox && s.marksShown) DrawMarkedRegions();
  // The fill above removed the old mark, so there is none to erase later.
  r.drawnColumn = r.drawnRow = -1;
  // Box numbers above 2 get a cursor only while GetActiveChangeBox names them, so of the two
  // Change fields just one shows it.
  if (box <= 2 || GetActiveChangeBox() == box) UpdateCursorMark(box, 1);
}

void RepaintEditboxRows(int box) {
  EditboxRecord& r = Box(box);
  const TextGrid& g = *r.grid;
  static const char blanks[kLineOfBlanks + 1] = {};
  char cells[kLineOfBlanks + 2];
  // repaintLast is exclusive; both ends are clamped to the rows on screen.
  const int last = std::min(Shared().repaintLast, r.visibleRows);
  for (int row = std::max(0, Shared().repaintFirst); row < last; ++row) {
    const int line = r.firstLine + row;
    // One cell more than the visible columns, for the cursor's place after the last one.
    const int count = std::min(r.visibleColumns + 1, kLineOfBlanks);
    for (int c = 0; c < count; ++c) {
      const int column = r.firstColumn + c;
      // Cells beyond the text are drawn as blanks, which is what wipes longer text left there
      // before.
      cells[c] = line < g.lineCount && column < g.lineWidth ? RowOf(g, line)[column] : ' ';
    }
    // Up to three runs: before, inside and after the selected cells of the line.
    int start = count, end = count;
    if (box == kMainEditbox && IsLineInBlock(line)) {
      // With firstColumn 10, count 21 and a block of width 8 from column 15, start is 5 and end
      // 13: the runs are 0 to 5, 5 to 13 and 13 to 21. Empty runs are dropped by DrawEditboxText.
      start = std::clamp(BlockLineStart(line) - r.firstColumn, 0, count);
      end = std::clamp(BlockLineStart(line) + BlockLineWidth(line) - r.firstColumn, start, count);
    }
    DrawEditboxText(box, 0, row, cells, start, r.background, r.foreground);
    DrawEditboxText(box, start, row, cells + start, end - start, r.selection, r.background);
    DrawEditboxText(box, end, row, cells + end, count - end, r.background, r.foreground);
  }
  (void)blanks;
}

// With draw 0 it erases the remembered mark, but only if the cursor left that cell; with draw 1 it
// draws the mark and remembers where.
void UpdateCursorMark(int box, int draw) {
  EditboxRecord& r = Box(box);
  const int column = r.cursorColumn - r.firstColumn;
  const int row = r.cursorLine - r.firstLine;
  const int height = r.font->ascent + r.font->descent;
  if (!draw) {
    if (r.drawnColumn >= 0 && (r.drawnColumn != column || r.drawnRow != row))
      DrawCursorCell(box, 1, r.drawnColumn, r.drawnRow, 4, height);
    return;
  }
  DrawCursorCell(box, 0, column, row, 4, height);
  r.drawnColumn = column;
  r.drawnRow = row;
}

// Style 0 is a stem with two cross strokes, style 1 recolours the whole cell, and any other style
// is a two-pixel bar under it. Overwrite mode turns each of them orange.
void DrawCursorCell(int box, int erase, int column, int row, int width, int height) {
  EditboxRecord& r = Box(box);
  SharedState& s = Shared();
  const Pixel cursor = r.overwrite ? s.orange : r.cursorColour;
  if (r.cursorStyle == 1) {
    const int line = r.firstLine + row;
    const int gridColumn = r.firstColumn + column;
    const char c = column >= r.visibleColumns + 1 ? ' ' : CharAt(box, line, gridColumn);
    if (erase) {
      // Erasing a cell cursor must bring back the colours the cell had: block colours win over the
      // red of a mark.
      const bool marked = s.marksShown && box == kMainEditbox && IsInMarkedRegion(line, gridColumn);
      if (box == kMainEditbox && IsCellInBlock(line, gridColumn))
        DrawEditboxText(box, column, row, &c, 1, r.selection, r.background);
      else
        DrawEditboxText(box, column, row, &c, 1, r.background, marked ? s.red : r.foreground);
    } else {
      const bool marked = s.marksShown && box == kMainEditbox && IsInMarkedRegion(line, gridColumn);
      DrawEditboxText(box, column, row, &c, 1, cursor, marked ? s.red : r.background);
    }
    return;
  }
  // These styles are erased by drawing the same shape in the background colour; the text under it
  // is not redrawn here.
  XSetForeground(r.display, s.gc, erase ? r.background : cursor);
  const int x = r.leftMargin + column * CharWidth(box) - 1;
  if (r.cursorStyle == 0) {
    const int y = r.topMargin + (row + 1) * LineHeight(box) - r.lineSpacing / 2 + 1;
    XDrawLine(r.display, r.window, s.gc, x, y - height, x, y);
    XDrawLine(r.display, r.window, s.gc, x - width / 2, y - height, x + width / 2, y - height);
    XDrawLine(r.display, r.window, s.gc, x - width / 2, y, x + width / 2, y);
    return;
  }
  // A bar under the cell.
  const int y = r.topMargin + (row + 1) * LineHeight(box) - 2;
  XFillRectangle(r.display, r.window, s.gc, x + 1, y, CharWidth(box), 2);
}

// Cells outside the view are rejected here by their starting column and row, so callers such as
// DrawMarkedRegions may pass negative positions. XDrawImageString fills the background too, so old
// text needs no clearing first.
void DrawEditboxText(int box, int column, int row, const char* text, int count, Pixel background,
                     Pixel foreground) {
  EditboxRecord& r = Box(box);
  SharedState& s = Shared();
  if (column < 0 || column > r.visibleColumns || row < 0 || row >= r.visibleRows || count <= 0) return;
  XSetFont(r.display, s.gc, r.font->fid);
  XSetForeground(r.display, s.gc, foreground);
  XSetBackground(r.display, s.gc, background);
  const int x = r.leftMargin + column * CharWidth(box);
  const int y = r.topMargin + r.font->ascent + r.font->descent + row * LineHeight(box);
  XDrawImageString(r.display, r.window, s.gc, x, y, text, count);
}

// Red while marksShown is set, the normal colour otherwise; the second case is how SwitchMarksOff
// removes the marks.
void DrawMarkedRegions() {
  SharedState& s = Shared();
  EditboxRecord& r = Box(kMainEditbox);
  if (r.grid == nullptr) return;
  for (int i = 0; i < s.regionCount; ++i) {
    const MarkedRegion& m = s.regions[i];
    if (m.line < 0 || m.line >= r.grid->lineCount) continue;
    for (int c = std::max(0, m.firstColumn); c < m.endColumn && c < r.grid->lineWidth; ++c) {
      const char ch = RowOf(*r.grid, m.line)[c];
      DrawEditboxText(kMainEditbox, c - r.firstColumn, m.line - r.firstLine, &ch, 1, r.background,
                      s.marksShown ? s.red : r.foreground);
    }
  }
}

// endColumn is exclusive: a region from 3 to 6 covers columns 3, 4 and 5.
int IsInMarkedRegion(int line, int column) {
  const SharedState& s = Shared();
  for (int i = 0; i < s.regionCount; ++i)
    if (s.regions[i].line == line)
      return column >= s.regions[i].firstColumn && column < s.regions[i].endColumn ? 1 : 0;
  return 0;
}

// Copies at most as many regions as the array holds and draws nothing itself; the next view update
// shows them.
void SetMarkedRegions(int count, const MarkedRegion* regions) {
  SharedState& s = Shared();
  s.regionCount = std::clamp(count, 0, static_cast<int>(sizeof s.regions / sizeof s.regions[0]));
  for (int i = 0; i < s.regionCount; ++i) s.regions[i] = regions[i];
  s.marksShown = 1;
}

void SwitchMarksOff() {
  SharedState& s = Shared();
  if (!s.marksShown) return;
  // Cleared before drawing, because DrawMarkedRegions takes its colour from it.
  s.marksShown = 0;
  if (Box(kMainEditbox).mapped) DrawMarkedRegions();
}

int AreMarksShown() { return Shared().marksShown; }
void SetUpdateNeededFlag(int value) { Shared().updateNeeded = value; }
void SetBlockRepaintFlag(int value) { Shared().blockChanged = value; }
void SetRowsRepaintFlag(int value) { Shared().repaintRows = value; }
// Sets the range only; UpdateEditboxView repaints it when the rows flag is set too, and a full
// update replaces it.
void SetRepaintRows(int first, int last) {
  Shared().repaintFirst = first;
  Shared().repaintLast = last;
}
// 1 pages up, 2 pages down; the next ScrollToCursor uses it up.
void SetPageScroll(int mode) { Shared().pageScroll = mode; }
Pixel GetOrangePixel() { return GetColorPixel("orange"); }
Pixel GetNavyBluePixel() { return GetColorPixel("navy blue"); }

}  // namespace tirmex
