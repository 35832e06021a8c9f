/*
 * Holds the selected block and the cut buffer, and turns drags and block commands into edits of
 * the text grid. ExtendBlockSelection computes the block from an anchor and a moving end according
 * to gStyle; Describe freezes that geometry into a BlockDescriptor, from which copying, deleting
 * and pasting work. RepaintBlockSelection remembers which lines were shown last, so an old
 * highlight can be removed. Since the geometry depends on the style, a style change drops the
 * block.
 */
#include "gui/editor/block_selection.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/display/settings.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editbox_state.hpp"
#include "gui/editor/editor_links.hpp"

namespace tirmex {
using namespace editbox;

namespace {

// The anchor stays put while the block grows, so a drag can cross it in either direction. In the
// Cursor style the end lines have their own start and widths, and width holds the full line.
struct Selection {
  int active = 0;
  int anchorColumn = 0, anchorLine = 0;
  int firstLine = 0, lines = 0, firstColumn = 0, width = 0;
  int firstStart = 0, firstWidth = 0, lastWidth = 0;
  // The lines last painted selected, repainted when the block changes.
  int shownFirst = 0, shownLines = 0;
};

// The text holds the lines' cells end to end without separators, so it can be split again only
// with the widths in shape.
struct CutBuffer {
  std::string text;
  BlockDescriptor shape;
  int filled = 0;
};

int gStyle = kBlockWhole;
Selection gBlock;
CutBuffer gCut;
BlockDescriptor gDescriptor;

constexpr const char* kStyleNames[3][2] = {{"Whole", "Tout"}, {"Rect", "Rect"}, {"Cursor", "Curseur"}};

int Width() { return Grid(kMainEditbox).lineWidth; }

// An active block of no cell on one line counts as none.
bool Empty() {
  if (gBlock.lines >= 2) return false;
  // In the Cursor style width is the full line even for a single line, so firstWidth has to be
  // tested there.
  return (gStyle == kBlockCursor ? gBlock.firstWidth : gBlock.width) == 0;
}

void Describe(BlockDescriptor& d) {
  d = BlockDescriptor{};
  d.style = gStyle;
  d.lines = gBlock.lines;
  d.width = gBlock.width;
  d.firstLine = gBlock.firstLine;
  d.firstColumn = gBlock.firstColumn;
  if (gStyle == kBlockCursor) {
    d.firstLineWidth = gBlock.firstWidth;
    d.lastLineWidth = gBlock.lastWidth;
    d.firstLineStart = gBlock.firstStart;
    // A Cursor block of 4 lines from column 10 to column 4 on an 80-column grid counts 70 + 4 + 2
    // * 80 = 234 cells.
    d.cells = d.firstLineWidth + (d.lines >= 2 ? d.lastLineWidth : 0) + (d.lines >= 3 ? (d.lines - 2) * d.width : 0);
  } else {
    d.cells = d.lines * d.width;
  }
}

// Start and width of a descriptor's block on its i-th line.
void LinePart(const BlockDescriptor& d, int i, int& start, int& width) {
  if (d.style != kBlockCursor) {
    start = d.firstColumn;
    width = d.width;
  } else if (i == 0) {
    start = d.firstLineStart;
    width = d.firstLineWidth;
  } else if (i == d.lines - 1) {
    start = 0;
    width = d.lastLineWidth;
  } else {
    start = 0;
    width = d.width;
  }
}

bool WholeLines(const BlockDescriptor& d) {
  if (d.style == kBlockCursor) return d.lines >= 2 || d.firstLineWidth >= Width();
  return d.width >= Width() || (d.style == kBlockWhole && d.lines >= 2);
}

// Builds a block without a drag. The shown lines are carried over so the next repaint can still
// remove the highlight on screen.
void SelectLines(int first, int count) {
  const int shownFirst = gBlock.shownFirst, shownLines = gBlock.shownLines;
  gBlock = Selection{};
  gBlock.shownFirst = shownFirst;
  gBlock.shownLines = shownLines;
  gBlock.active = 1;
  gBlock.firstLine = first;
  gBlock.lines = count;
  gBlock.firstColumn = 0;
  gBlock.width = Width();
  gBlock.firstStart = 0;
  gBlock.firstWidth = Width();
  gBlock.lastWidth = Width();
}

void CopyBlock() {
  if (!IsBlockActive()) return;
  Describe(gCut.shape);
  gCut.text.clear();
  gCut.filled = 0;
  if (gCut.shape.cells <= 0) return;
  const TextGrid& g = Grid(kMainEditbox);
  for (int i = 0; i < gCut.shape.lines; ++i) {
    int start = 0, width = 0;
    LinePart(gCut.shape, i, start, width);
    const int line = gCut.shape.firstLine + i;
    // Cells beyond the text are stored as blanks, so each line contributes exactly its width and
    // PasteBlock can step through the text by widths.
    for (int c = start; c < start + width; ++c)
      gCut.text += line < g.lineCount && c < g.lineWidth ? RowOf(g, line)[c] : ' ';
  }
  gCut.filled = 1;
}

// Deletes the stream of a Cursor block over several lines: the first line keeps what lies before
// the start column, the middle lines go, the last line keeps what lies from the end column on,
// joined to the first line when both fit.
void DeleteStream(const BlockDescriptor& d) {
  EditboxRecord& r = Box(kMainEditbox);
  TextGrid& g = *r.grid;
  const int first = d.firstLine;
  int last = std::min(first + d.lines - 1, g.lineCount - 1);
  r.cursorLine = first;
  DeleteLineChars(kMainEditbox, d.firstLineStart, LengthOf(g, first));
  for (int line = first + 1; line < last; ++line) {
    r.cursorLine = first + 1;
    DeleteEditboxLine(kMainEditbox);
  }
  last = std::min(first + 1, g.lineCount - 1);
  if (last > first) {
    r.cursorLine = last;
    DeleteLineChars(kMainEditbox, 0, d.lastLineWidth);
    const int tail = LengthOf(g, last);
    // On an 80-column grid a start column of 10 and a tail of 20 join into a line of 30 cells; a
    // tail of 75 would need 85, so both lines stay.
    if (d.firstLineStart + tail <= g.lineWidth) {
      std::memcpy(RowOf(g, first) + d.firstLineStart, RowOf(g, last), static_cast<std::size_t>(tail));
      if (tail > 0) LengthOf(g, first) = d.firstLineStart + tail;
      DeleteEditboxLine(kMainEditbox);
    }
  }
  r.cursorLine = first;
  r.cursorColumn = d.firstLineStart;
}

// Finds how many cells fit at the cursor on all target lines without pushing text past the right
// edge. On 80 columns, with the cursor at 30 and lines of 20 and 65 cells, it returns min(50, 60,
// 15) = 15.
int PasteRoom(const BlockDescriptor& d, int lines) {
  const EditboxRecord& r = Box(kMainEditbox);
  const TextGrid& g = *r.grid;
  int room = g.lineWidth - r.cursorColumn;
  for (int i = 0; i < lines; ++i) {
    const int line = r.cursorLine + i;
    if (line >= g.lineCount) break;
    const int length = g.lineLength[g.lineIndex[line]];
    if (length >= g.lineWidth) return 0;
    room = std::min(room, g.lineWidth - length);
  }
  (void)d;
  return room;
}

// True when the buffer goes inside existing lines, false when PasteBlock adds its lines as new
// ones, as for full-width blocks and for Whole or Cursor blocks over several lines.
bool PartialPaste(const BlockDescriptor& d) {
  if (d.style == kBlockRect) return d.width < Width();
  if (d.style == kBlockWhole) return d.lines < 2 && d.width < Width();
  return d.lines < 2 && d.firstLineWidth < Width();
}

int Trimmed(const char* text, int count) {
  while (count > 0 && text[count - 1] == ' ') --count;
  return count;
}

}  // namespace

// The from position counts only when no block is active yet; later calls of the same drag keep the
// first anchor. A position outside the grid leaves the block unchanged, though toColumn may equal
// lineWidth, the place after the last cell.
void ExtendBlockSelection(int box, int fromColumn, int fromLine, int toColumn, int toLine) {
  const TextGrid& g = Grid(box);
  if (fromColumn < 0 || fromLine < 0 || toColumn > g.lineWidth || toLine >= g.maxLines || toColumn < 0 ||
      toLine < 0)
    return;
  if (!gBlock.active) {
    const int shownFirst = gBlock.shownFirst, shownLines = gBlock.shownLines;
    gBlock = Selection{};
    gBlock.shownFirst = shownFirst;
    gBlock.shownLines = shownLines;
    gBlock.active = 1;
    gBlock.anchorColumn = fromColumn;
    gBlock.anchorLine = fromLine;
  }
  const int ac = gBlock.anchorColumn, al = gBlock.anchorLine;
  gBlock.firstLine = std::min(toLine, al);
  gBlock.lines = std::abs(toLine - al) + 1;
  gBlock.firstColumn = std::min(toColumn, ac);
  gBlock.width = std::abs(toColumn - ac);
  gBlock.firstStart = gBlock.firstWidth = gBlock.lastWidth = 0;
  if (gStyle == kBlockWhole && toLine != al) {
    gBlock.firstColumn = 0;
    gBlock.width = g.lineWidth;
    if ((toLine > al && toColumn == 0) || (ac == 0 && toLine < al)) gBlock.lines = std::abs(toLine - al);
  } else if (gStyle == kBlockCursor) {
    if (toLine == al) {
      gBlock.firstStart = gBlock.firstColumn;
      gBlock.firstWidth = gBlock.width;
    } else {
      const int upper = toLine < al ? toColumn : ac;
      const int lower = toLine < al ? ac : toColumn;
      gBlock.firstStart = upper;
      gBlock.firstWidth = g.lineWidth - upper;
      gBlock.lastWidth = lower;
    }
    gBlock.firstColumn = 0;
    gBlock.width = g.lineWidth;
  }
  Shared().blockChanged = 1;
}

// Geometry and shown lines stay, as RepaintBlockSelection still needs the latter to remove the
// highlight.
void ClearBlockSelection() {
  if (gBlock.active) Shared().blockChanged = 1;
  gBlock.active = 0;
}

// Not a plain getter: a one-line block without cells is cleared here, so it does not count as a
// selection.
int IsBlockActive() {
  if (gBlock.active && Empty()) ClearBlockSelection();
  return gBlock.active;
}

int IsLineInBlock(int line) {
  return gBlock.active && line >= gBlock.firstLine && line < gBlock.firstLine + gBlock.lines ? 1 : 0;
}

int BlockLineStart(int line) {
  if (gStyle != kBlockCursor) return gBlock.firstColumn;
  if (line == gBlock.firstLine) return gBlock.firstStart;
  return 0;
}

int BlockLineWidth(int line) {
  if (gStyle != kBlockCursor) return gBlock.width;
  // Tested before the last line, so a one-line block yields firstWidth and not lastWidth, which is
  // 0 there.
  if (line == gBlock.firstLine) return gBlock.firstWidth;
  if (line == gBlock.firstLine + gBlock.lines - 1) return gBlock.lastWidth;
  return gBlock.width;
}

int IsCellInBlock(int line, int column) {
  if (!IsLineInBlock(line)) return 0;
  const int start = BlockLineStart(line);
  return column >= start && column < start + BlockLineWidth(line) ? 1 : 0;
}

int BlockFirstLine() { return gBlock.firstLine; }
int BlockLineCount() { return gBlock.lines; }
int BlockCellCount() {
  BlockDescriptor d;
  Describe(d);
  return d.cells;
}
BlockDescriptor* GetBlockDescriptor() {
  Describe(gDescriptor);
  return &gDescriptor;
}
int GetBlockStyle() { return gStyle; }
int BlockStyleCount() { return 3; }
const char* BlockStyleName(int style) { return kStyleNames[std::clamp(style, 0, 2)][GetLanguage() == 1 ? 1 : 0]; }
const char* CurrentBlockStyleName() { return BlockStyleName(gStyle); }

// The name must be spelled as in the current language; an unknown one changes nothing. The block
// is dropped because it was computed for the old style.
void SetBlockStyleByName(const char* name) {
  for (int s = 0; s < 3; ++s) {
    if (std::strcmp(name, BlockStyleName(s)) != 0) continue;
    gStyle = s;
    ClearBlockSelection();
    if (Box(kMainEditbox).grid != nullptr) RedrawEditbox(kMainEditbox);
    return;
  }
}

// Repaints the rows of the lines the block covered and covers now; every row repaint draws the
// selected cells in the selection colours.
void RepaintBlockSelection(int box, int full) {
  EditboxRecord& r = Box(box);
  int first = gBlock.shownFirst, end = gBlock.shownFirst + gBlock.shownLines;
  if (gBlock.active) {
    if (gBlock.shownLines == 0 || full) {
      first = gBlock.firstLine;
      end = gBlock.firstLine + gBlock.lines;
    } else {
      first = std::min(first, gBlock.firstLine);
      end = std::max(end, gBlock.firstLine + gBlock.lines);
    }
  }
  // The repaint range is shared state, so it is borrowed for this call and put back.
  const int keptFirst = Shared().repaintFirst, keptLast = Shared().repaintLast;
  SetRepaintRows(std::max(0, first - r.firstLine), std::min(r.visibleRows, end - r.firstLine));
  RepaintEditboxRows(box);
  SetRepaintRows(keptFirst, keptLast);
  gBlock.shownFirst = gBlock.active ? gBlock.firstLine : 0;
  gBlock.shownLines = gBlock.active ? gBlock.lines : 0;
}

void PaintBlockSpan(int box, int line, int column, int count, int selected) {
  EditboxRecord& r = Box(box);
  const TextGrid& g = *r.grid;
  for (int c = column; c < column + count; ++c) {
    const char ch = line < g.lineCount && c < g.lineWidth ? RowOf(g, line)[c] : ' ';
    DrawEditboxText(box, c - r.firstColumn, line - r.firstLine, &ch, 1, selected ? r.selection : r.background,
                    selected ? r.background : r.foreground);
  }
}

// Works from a descriptor taken before the first edit, then leaves the cursor at the block's
// start, which is where BlockCommand pastes when it replaces a selection.
void DeleteBlock() {
  if (!IsBlockActive()) return;
  EditboxRecord& r = Box(kMainEditbox);
  TextGrid& g = *r.grid;
  BlockDescriptor d;
  Describe(d);
  if (d.style == kBlockCursor && d.lines >= 2) {
    DeleteStream(d);
  } else if (WholeLines(d)) {
    r.cursorLine = std::min(d.firstLine, g.lineCount - 1);
    // The last line of the text is never deleted.
    for (int i = 0; i < d.lines && r.cursorLine < g.lineCount - 1; ++i) DeleteEditboxLine(kMainEditbox);
    r.cursorColumn = d.style == kBlockCursor ? d.firstLineStart : d.firstColumn;
  } else {
    for (int i = 0; i < d.lines && d.firstLine + i < g.lineCount; ++i) {
      int start = 0, width = 0;
      LinePart(d, i, start, width);
      r.cursorLine = d.firstLine + i;
      DeleteLineChars(kMainEditbox, start, width);
    }
    r.cursorLine = std::min(d.firstLine, g.lineCount - 1);
    r.cursorColumn = d.style == kBlockCursor ? d.firstLineStart : d.firstColumn;
  }
  ClearBlockSelection();
  MarkEditboxChange(kMainEditbox, 2, r.cursorColumn, r.cursorLine);
  SetRepaintRows(std::max(0, r.cursorLine - r.firstLine), r.visibleRows);
  Shared().repaintRows = 1;
  UpdateEditboxView(kMainEditbox, 0);
}

int CanPasteHere() {
  if (!gCut.filled) return 0;
  if (!PartialPaste(gCut.shape)) return 1;
  return PasteRoom(gCut.shape, gCut.shape.lines) > 0 ? 1 : 0;
}

void PasteBlock() {
  EditboxRecord& r = Box(kMainEditbox);
  TextGrid& g = *r.grid;
  const BlockDescriptor& d = gCut.shape;
  const int keptLine = r.cursorLine;
  const char* text = gCut.text.c_str();
  if (!PartialPaste(d)) {
    int offset = 0;
    for (int i = 0; i < d.lines; ++i) {
      int start = 0, width = 0;
      LinePart(d, i, start, width);
      // A Cursor block's first line gets its start column back as leading blanks, so text cut from
      // column 10 on lands at column 10 again.
      const int lead = d.style == kBlockCursor ? start : 0;
      std::string line(static_cast<std::size_t>(lead), ' ');
      line.append(text + offset, static_cast<std::size_t>(width));
      offset += width;
      const int count = std::min(Trimmed(line.data(), lead + width), g.lineWidth);
      // Each block line becomes a new line before the pasted position.
      if (!InsertLineAt(kMainEditbox, keptLine + i, line.data(), count)) break;
    }
  } else {
    const int width = d.style == kBlockCursor ? d.firstLineWidth : d.width;
    // Computed once, before the cursor moves, so all lines take the same number of cells. A block
    // 12 wide with room for 5 pastes the first 5 cells of each line, while the source still
    // advances by 12.
    const int n = std::min(width, PasteRoom(d, d.lines));
    for (int i = 0; i < d.lines && n > 0; ++i) {
      const int line = keptLine + i;
      const char* part = text + static_cast<std::size_t>(i) * width;
      if (line < g.lineCount) {
        r.cursorLine = line;
        AppendEmptyLastLine();
        InsertLineChars(kMainEditbox, r.cursorColumn, part, n);
      } else if (g.lineCount < g.maxLines) {
        std::string row(static_cast<std::size_t>(r.cursorColumn), ' ');
        row.append(part, static_cast<std::size_t>(n));
        r.cursorLine = g.lineCount - 1;
        InsertEditboxLine(kMainEditbox, row.data(), r.cursorColumn + n);
      }
    }
  }
  r.cursorLine = keptLine;
  MarkEditboxChange(kMainEditbox, 2, r.cursorColumn, r.cursorLine);
  SetRepaintRows(std::max(0, r.cursorLine - r.firstLine), r.visibleRows);
  Shared().repaintRows = 1;
  UpdateEditboxView(kMainEditbox, 0);
}

void BlockCommand(int operation) {
  switch (operation) {
    case kBlockCopy:
      CopyBlock();
      break;
    case kBlockPaste:
      // Checked before the deletion, so that pasting from an empty buffer does not destroy the
      // selection.
      if (!gCut.filled) break;
      if (IsBlockActive()) DeleteBlock();
      if (CanPasteHere()) PasteBlock();
      ShowYankMessage(-1);
      break;
    case kBlockClear:
      DeleteBlock();
      break;
    case kBlockFree:
      gCut.text.clear();
      gCut.text.shrink_to_fit();
      gCut.filled = 0;
      break;
    default:
      break;
  }
}

void EditClearCommand() {
  BlockCommand(kBlockClear);
  Shared().repaintRows = 1;
  UpdateEditboxView(kMainEditbox, 0);
}
void EditBlockCommand(int operation) { BlockCommand(operation); }
void FreeCutBuffer() { BlockCommand(kBlockFree); }

// Describe and DeleteBlock read gStyle, so the Whole style is set for the duration and the former
// one put back. The last line is refused, because DeleteBlock would keep it.
void CutCursorLine() {
  EditboxRecord& r = Box(kMainEditbox);
  if (r.cursorLine >= r.grid->lineCount - 1) return;
  const int line = r.cursorLine;
  const int style = gStyle;
  gStyle = kBlockWhole;
  SelectLines(line, 1);
  CopyBlock();
  DeleteBlock();
  gStyle = style;
  r.cursorLine = line;
}

void YankCursorLine() {
  EditboxRecord& r = Box(kMainEditbox);
  SharedState& s = Shared();
  if (r.cursorLine >= r.grid->lineCount - 1) return;
  const int first = std::max(0, r.cursorLine - s.yankCount);
  const int style = gStyle;
  gStyle = kBlockWhole;
  SelectLines(first, r.cursorLine - first + 1);
  CopyBlock();
  gBlock.active = 0;
  gStyle = style;
  ++s.yankCount;
  ShowYankMessage(s.yankCount);
  ++r.cursorLine;
}

const char* CutBufferText() { return gCut.text.c_str(); }
const BlockDescriptor& CutBufferShape() { return gCut.shape; }
int IsCutBufferFilled() { return gCut.filled; }

void ResetBlockSelection() {
  gStyle = kBlockWhole;
  gBlock = Selection{};
  gCut = CutBuffer{};
}

}  // namespace tirmex
