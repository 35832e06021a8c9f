/*
 * Keeps the editor's text boxes: a fixed array of records, plus state they share, such as the
 * graphics context, the drag and Alt-digit input. A box comes to life in steps: EditboxCreate
 * hands out the next number and makes the window, AttachTextGrid gives it text and a size, and
 * ShowEditbox maps it. From then on EditboxEvent finds the box by its window and sends keys to the
 * editing code and mouse actions to the cursor and block selection. ResetEditboxes frees fonts and
 * row lists and empties the records.
 */
#include "gui/editor/editbox.hpp"

#include "gui/editor/block_selection.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/file_state.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/fonts.hpp"
#include "gui/editor/editbox_state.hpp"
#include "gui/editor/editor_links.hpp"
#include "gui/editor/file_write.hpp"
#include "gui/editor/text_rows.hpp"
#include "gui/editor/text_search.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
using namespace xl;

namespace editbox {
namespace {
// Box numbers index this array in creation order, so callers must create the boxes in the order
// their numbers assume.
EditboxRecord gBoxes[kEditboxCount];
SharedState gShared;
}  // namespace

SharedState& Shared() { return gShared; }
EditboxRecord& Box(int box) { return gBoxes[box]; }
// Kept at 1 or more because the result is used as a divisor. The width of a space stands for every
// character, which presumes a fixed-width font.
int CharWidth(int box) { return std::max(1, XTextWidth(Box(box).font, " ", 1)); }
int LineHeight(int box) {
  const EditboxRecord& r = Box(box);
  return std::max(1, r.font->ascent + r.font->descent + r.lineSpacing);
}
int IndentOf(int box, int line) {
  TextGrid& g = Grid(box);
  const char* row = RowOf(g, line);
  const int length = LengthOf(g, line);
  for (int c = 0; c < length; ++c)
    if (row[c] != ' ') return c;
  return length;
}

}  // namespace editbox

using namespace editbox;

namespace {

constexpr int kMaxPathName = 99;  // the grid's fileName field

int FrameWidth(const EditboxRecord& r) {
  if (r.frameStyle == 0) return 0;
  return (r.frameStyle & 4) ? 2 : 4;
}

// Tops a narrow left margin up to one character: 8-pixel characters and a margin of 3 give 5, a
// margin of 8 or more gives 0.
int ExtraWidth(int box) {
  const int w = CharWidth(box);
  return w > Box(box).leftMargin ? w - Box(box).leftMargin : 0;
}

int FindBox(Window w) {
  for (int i = 0; i < Shared().count; ++i)
    if (Box(i).window == w && w != 0) return i;
  return -1;
}

void RunCursorCallback(int box) {
  EditboxRecord& r = Box(box);
  if (r.hasCursorCallback && r.cursorCallback) r.cursorCallback(r.cursorLine, r.cursorColumn);
}

// Moves the cursor to the cell under the pointer; the packed cell, or -1 when outside the grid.
int CellUnderPointer(int box, int x, int y) {
  EditboxRecord& r = Box(box);
  const int column = (x - r.leftMargin) / CharWidth(box);
  const int row = (y - r.topMargin) / LineHeight(box);
  // The raw x and y are tested too, because integer division would turn a point slightly left of
  // the margin into column 0. Column lineWidth is allowed: it is the cursor's place after the last
  // cell.
  if (x < r.leftMargin || y < r.topMargin || column > r.grid->lineWidth || row >= r.grid->maxLines) return -1;
  r.cursorColumn = std::min(column + r.firstColumn, r.grid->lineWidth);
  r.cursorLine = std::clamp(row + r.firstLine, 0, r.grid->lineCount - 1);
  RunCursorCallback(box);
  return (r.cursorLine << 16) | r.cursorColumn;
}

// Presses do the typing. Releases matter for Alt, which completes a character code typed on the
// keypad, and for Control, which updates the yank message when no line was yanked.
void KeyEvent(int box, XEvent* event) {
  SharedState& s = Shared();
  if (EditorKeyFilter(event)) return;
  if (box == kMainEditbox && s.mainObscured) return;
  char text[8] = {};
  KeySym keysym = 0;
  const int n = XLookupString(&event->xkey, text, sizeof text - 1, &keysym, nullptr);
  // XLookupString does not terminate the text; one byte of the buffer was held back for this.
  text[n > 0 ? std::min(n, 7) : 0] = '\0';
  const int state = event->xkey.state;
  const bool alt = keysym == XK_Menu || keysym == XK_Alt_L || keysym == XK_Meta_L;
  if (event->type == KeyPress) {
    if (keysym == XK_Control_L || keysym == XK_Control_R) {
      ResetYankCount();
    } else if (alt) {
      s.collectingAlt = 1;
      s.altDigitCount = 0;
    } else if (keysym == XK_Return && Box(box).hasReturnCallback && Box(box).returnCallback) {
      Box(box).returnCallback();
    } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9 && s.collectingAlt) {
      if (s.altDigitCount < 3) s.altDigits[s.altDigitCount++] = keysym - XK_KP_0;
    } else {
      EditboxKey(box, text, keysym, state);
    }
    return;
  }
  if (alt && s.collectingAlt) {
    if (s.altDigitCount > 0) {
      int code = 0;
      // Digits 2, 3, 3 make 233. Up to three are collected, so the code can reach 999 and is
      // checked against 256 before the lookup.
      for (int i = 0; i < s.altDigitCount; ++i) code = code * 10 + s.altDigits[i];
      char typed[2];
      int tableCode = 0;
      if (code < 256 && LookupLatin1Char(code, typed, tableCode)) EditboxKey(box, typed, tableCode, 0);
    }
    s.collectingAlt = 0;
    s.altDigitCount = 0;
  } else if ((keysym == XK_Control_L || keysym == XK_Control_R) && s.yankCount == 0) {
    ShowYankMessage(-1);
  }
}

void ButtonPressEvent(int box, XEvent* event) {
  EditboxRecord& r = Box(box);
  if (box == kMainEditbox) {
    if (EditorKeyFilter(event) || Shared().mainObscured || !IsEditorFocused()) return;
    if (event->xbutton.button == Button1) {
      ClearBlockSelection();
      // The mark is erased where it was drawn once the cursor has left that cell.
      const int cell = CellUnderPointer(box, event->xbutton.x, event->xbutton.y);
      UpdateCursorMark(box, 0);
      UpdateCursorMark(box, 1);
      Shared().dragging = 1;
      Shared().dragCell = cell;
    }
    return;
  }
  FocusEditbox(box);
  if (box == 3 || box == 4) {
    SetActiveChangeBox(box);
    RedrawEditbox(3);
    RedrawEditbox(4);
  }
  (void)r;
}

void MotionEvent(int box, XEvent* event) {
  if (box != kMainEditbox || !Shared().dragging) return;
  SwitchMarksOff();
  EditboxRecord& r = Box(box);
  // Read before CellUnderPointer moves the cursor: on the first motion of a drag this old position
  // becomes the block's anchor.
  const int fromColumn = r.cursorColumn, fromLine = r.cursorLine;
  if (CellUnderPointer(box, event->xmotion.x, event->xmotion.y) < 0) return;
  ExtendBlockSelection(box, fromColumn, fromLine, r.cursorColumn, r.cursorLine);
  UpdateEditboxView(box, 0);
}

}  // namespace

// Returns the new box's number, or -1 when all kEditboxCount are taken. The first call also makes
// the graphics context and colours that later boxes share. Events for the box are ignored until
// AttachTextGrid and ShowEditbox have run.
int EditboxCreate(Display display, Window parent, int x, int y, int width, int height, Pixel background,
                  Pixel foreground, Pixel selection, Pixel cursor, int frameStyle, int scrollbarFlags, int leftMargin,
                  int topMargin, const char* fontName, int lineSpacing, int cursorStyle, int maxWidth, int maxHeight,
                  int fullSize, XFontStruct* font, int fit80Columns, int /*depth*/, Visual* /*visual*/) {
  SharedState& s = Shared();
  if (s.count >= kEditboxCount) return -1;
  XSetWindowAttributes a;
  a.background_pixel = background;
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                 PointerMotionMask | ExposureMask | StructureNotifyMask | VisibilityChangeMask;
  const Window w =
      XCreateWindow(display, parent, x, y, width, height, 0, 0, 0, nullptr, CWBackPixel | CWEventMask, &a);
  if (s.count == 0) {
    SetSysKeyUpHandled(w, 1);
    s.gc = XCreateGC(display, w, 0, nullptr);
    s.white = GetColorPixel("white");
    s.grey35 = GetColorPixel("grey35");
    s.orange = GetColorPixel("orange");
    s.red = GetColorPixel("red");
  }
  const int box = s.count++;
  EditboxRecord& r = Box(box);
  r = EditboxRecord{};
  r.display = display;
  r.window = w;
  r.parent = parent;
  r.x = x;
  r.y = y;
  r.scrollbarFlags = scrollbarFlags;
  r.frameStyle = frameStyle;
  r.number = box;
  r.leftMargin = leftMargin;
  r.topMargin = topMargin;
  r.lineSpacing = lineSpacing;
  r.cursorStyle = cursorStyle;
  r.requestedWidth = width;
  r.requestedHeight = height;
  r.maxWidth = maxWidth;
  r.maxHeight = maxHeight;
  r.fullSize = fullSize;
  r.fit80Columns = fit80Columns;
  // A scrollbar takes 15 pixels: flag 1 takes them from the width, flag 2 from the height.
  r.innerWidth = width - ((scrollbarFlags & 1) ? 15 : 0);
  r.innerHeight = height - ((scrollbarFlags & 2) ? 15 : 0);
  r.background = background;
  r.foreground = foreground;
  r.selection = selection;
  r.cursorColour = cursor;
  r.font = font;
  if (fontName != nullptr && fontName[0] != '\0') {
    if (XFontStruct* loaded = LoadFontWithFallback(display, fontName)) {
      r.font = loaded;
      // Recorded so that FreeEditboxFonts releases it; a font passed in by the caller is not freed
      // here.
      s.loadedFonts[box] = loaded;
    }
  }
  return box;
}

// The grid is borrowed and must outlive its use by the box. freeRows is owned and sized for
// maxLines, so a box can be attached again to a grid of another size; it has to exist before
// ResetEditboxView, which fills it through RebuildRowAllocator.
void AttachTextGrid(int box, TextGrid* grid, void (*sizeCallback)(int, int, int, int)) {
  EditboxRecord& r = Box(box);
  r.grid = grid;
  r.sizeCallback = sizeCallback;
  delete[] r.freeRows;
  r.freeRows = new int[static_cast<std::size_t>(grid->maxLines)];
  const int frame = FrameWidth(r);
  // With 8-pixel characters, a margin of 3, a frame of 4 and 80 columns this is 5 + 6 + 4 + 640 =
  // 655 pixels, the width that shows a whole line.
  const int fullWidth = ExtraWidth(box) + 2 * r.leftMargin + frame + CharWidth(box) * grid->lineWidth;
  const int fullHeight = frame + r.topMargin + LineHeight(box) * grid->maxLines;
  int horizontal = 0, vertical = 0;
  GetEditboxMargins(horizontal, vertical);
  if (r.fit80Columns) r.requestedWidth = 80 * CharWidth(box) + 2 * r.leftMargin + horizontal;
  r.requestedWidth = std::min(r.requestedWidth, fullWidth);
  r.requestedHeight = std::min(r.requestedHeight, fullHeight);
  if (sizeCallback) {
    if (r.fullSize)
      sizeCallback(r.requestedWidth, r.requestedHeight, fullWidth, fullHeight);
    else
      sizeCallback(r.requestedWidth, r.requestedHeight, r.requestedWidth, r.requestedHeight);
  }
  ResizeEditbox(box, 0, 0, r.requestedWidth, r.requestedHeight);
  ResetEditboxView(box);
}

void ResizeEditbox(int box, int keepColumn, int keepLine, int width, int height) {
  EditboxRecord& r = Box(box);
  r.innerWidth = width - ((r.scrollbarFlags & 1) ? 15 : 0);
  r.innerHeight = height - ((r.scrollbarFlags & 2) ? 15 : 0);
  XResizeWindow(r.display, r.window, width, height);
  if (r.grid == nullptr) return;
  const int frame = FrameWidth(r);
  const int columns = std::max(0, (r.innerWidth - frame - ExtraWidth(box) - 2 * r.leftMargin) / CharWidth(box));
  const int rows = std::max(0, (r.innerHeight - frame - r.topMargin) / LineHeight(box));
  // With keepColumn the right edge stays fixed: first column 10 with 80 visible columns shrinking
  // to 60 gives 30, so the view still ends at 90. Otherwise the view moves left when it would
  // reach past the grid, and a negative result keeps the old position.
  int column = keepColumn ? r.firstColumn + (r.visibleColumns - columns) : std::min(r.firstColumn, r.grid->lineWidth - columns - 1);
  if (keepColumn && column < 1) column = 0;
  int line = keepLine ? r.firstLine + (r.visibleRows - rows) : std::min(r.firstLine, r.grid->maxLines - rows - 1);
  if (keepLine && line < 1) line = 0;
  if (column >= 0) r.firstColumn = column;
  if (line >= 0) r.firstLine = line;
  r.visibleColumns = columns;
  r.visibleRows = rows;
  bool moved = false;
  if (r.cursorColumn > r.firstColumn + r.visibleColumns) {
    const int sum = r.firstColumn + r.visibleColumns;
    r.cursorColumn = sum < 2 ? 0 : sum - 1;
    moved = true;
  }
  if (r.cursorLine > r.firstLine + r.visibleRows) {
    const int sum = r.firstLine + r.visibleRows;
    r.cursorLine = sum < 2 ? 0 : sum - 1;
    moved = true;
  }
  if (moved) RunCursorCallback(box);
}

namespace {

// The row allocator from the rows the lines use: a text edited before (rows out of order, rows
// freed) must never hand out a row that a line still holds.
void RebuildRowAllocator(EditboxRecord& r) {
  r.highestRow = -1;
  r.freeRowCount = 0;
  if (r.grid == nullptr || r.freeRows == nullptr) return;
  const TextGrid& g = *r.grid;
  std::vector<char> used(static_cast<std::size_t>(g.maxLines), 0);
  // Lines reach their characters through lineIndex, so rows need not follow line order. Three
  // lines on rows 0, 3 and 1 give highestRow 3 and one free row, 2.
  for (int i = 0; i < g.lineCount; ++i) {
    used[static_cast<std::size_t>(g.lineIndex[i])] = 1;
    r.highestRow = std::max(r.highestRow, g.lineIndex[i]);
  }
  for (int row = r.highestRow - 1; row >= 0; --row)
    if (!used[static_cast<std::size_t>(row)]) r.freeRows[r.freeRowCount++] = row;
}

}  // namespace

void ResetEditboxView(int box) {
  EditboxRecord& r = Box(box);
  RebuildRowAllocator(r);
  r.highlighted = 0;
  r.drawnColumn = r.drawnRow = -1;
  r.overwrite = 0;
  r.cursorColumn = r.cursorLine = 0;
  r.firstColumn = r.firstLine = 0;
  RunCursorCallback(box);
  if (box == kMainEditbox) {
    DrawOverwriteLabel(0);
    ShowYankMessage(-1);
  }
  ClearDialogScratch();
  SetMatchSelected(0);
  if (box == kMainEditbox) ClearBlockSelection();
  r.markShown = 0;
}

void RefreshEditbox(int box) {
  ResetEditboxView(box);
  MarkEditboxChange(box, 1, 0, 0);
  // Cleared after MarkEditboxChange, so that loading text does not count as an edit.
  Box(box).changed = 0;
  SwitchMarksOff();
  RedrawEditbox(box);
}

void ShowEditbox(int box, int column, int line, int markFlag, int regionCount, const MarkedRegion* regions) {
  if (box < 0 || box >= kEditboxCount || Box(box).window == 0 || Box(box).grid == nullptr) {
    SpyWindowPrintf("Error: editbox %d not yet created!\n", box);
    return;
  }
  EditboxRecord& r = Box(box);
  XEvent pending;
  // The mapped flag lags behind the server: a queued UnmapNotify means the window has already left
  // the screen. The loop drains these events, since one handled later by EditboxEvent would clear
  // mapped again after the window is back.
  const bool unmapPending = XCheckTypedWindowEvent(r.display, r.window, UnmapNotify, &pending) != 0;
  if (!r.mapped || unmapPending) {
    while (XCheckTypedWindowEvent(r.display, r.window, UnmapNotify, &pending)) {
    }
    XMapRaised(r.display, r.window);
    r.mapped = 1;
    XFlush(r.display);
  }
  r.cursorLine = std::clamp(line, 0, r.grid->lineCount - 1);
  r.cursorColumn = std::clamp(column, 0, r.grid->lineWidth);
  if (box == kMainEditbox && markFlag) SetMarkedRegions(regionCount, regions);
  MarkEditboxChange(box, 1, r.cursorColumn, r.cursorLine);
  r.changed = 0;
  RunCursorCallback(box);
  FocusEditbox(box);
}

void HideEditbox(int box) {
  XUnmapWindow(Box(box).display, Box(box).window);
  Box(box).mapped = 0;
}

// Returns 0 when the window belongs to no box and 1 otherwise, including events ignored because
// the box is unmapped or has no grid.
int EditboxEvent(XEvent* event) {
  const int box = FindBox(event->xany.window);
  if (box < 0) return 0;
  EditboxRecord& r = Box(box);
  if (!r.mapped || r.grid == nullptr) return 1;
  SharedState& s = Shared();
  switch (event->type) {
    case KeyPress:
    case KeyRelease:
      KeyEvent(box, event);
      break;
    case ButtonPress:
      if (event->xbutton.button == Button3 && box == kMainEditbox) {
        if (EditorKeyFilter(event) || s.mainObscured || !IsEditorFocused()) break;
        BlockCommand(kBlockPaste);
        SetMainEditboxFlag(1);
        break;
      }
      ButtonPressEvent(box, event);
      break;
    case ButtonRelease:
      if (box == kMainEditbox && s.dragging) {
        // A dragged selection always lands in the cut buffer.
        if (IsBlockActive() && BlockCellCount() >= 1) BlockCommand(kBlockCopy);
        s.dragging = 0;
      }
      break;
    case MotionNotify:
      MotionEvent(box, event);
      break;
    case Expose: {
      XRectangle clip;
      clip.x = static_cast<std::int16_t>(event->xexpose.x);
      clip.y = static_cast<std::int16_t>(event->xexpose.y);
      clip.width = static_cast<std::uint16_t>(event->xexpose.width);
      clip.height = static_cast<std::uint16_t>(event->xexpose.height);
      // The graphics context is shared by the boxes, so the clip to the exposed area must be
      // lifted afterwards or later drawing would be cut off.
      XSetClipRectangles(r.display, s.gc, 0, 0, &clip, 1, Unsorted);
      RedrawEditbox(box);
      XSetClipMask(r.display, s.gc, 0);
      break;
    }
    case VisibilityNotify:
      r.visible = event->xvisibility.state == VisibilityFullyObscured ? 0 : 1;
      // Partial covering already counts as obscured for the main box and stops its keys and
      // clicks, while visible drops only at full covering.
      if (box == kMainEditbox) s.mainObscured = event->xvisibility.state != VisibilityUnobscured ? 1 : 0;
      // Carries out a focus request that FocusEditbox had to put off: X rejects input focus for a
      // window that is not viewable.
      if (r.visible && r.focusWanted && IsEditorMapped()) {
        XSetInputFocus(r.display, r.window, 0, 0);
        r.focusWanted = 0;
      }
      break;
    case UnmapNotify:
      r.visible = 0;
      r.mapped = 0;
      break;
    default:
      break;
  }
  return 1;
}

// Joins the lines with newlines and adds none after the last, so a final newline in the file comes
// from an empty last line. The changed flag is cleared only once the write has succeeded; a failed
// save leaves it as it was.
int SaveEditboxText(int box, const char* name) {
  EditboxRecord& r = Box(box);
  // A cut name would be another file.
  if (name == nullptr || name[0] == '\0' || std::strlen(name) > kMaxPathName) return kSaveCannotOpen;
  if (!IsFileWritable(name)) return kSaveNotWritable;
  TextGrid& g = *r.grid;
  std::string text;
  for (int line = 0; line < g.lineCount; ++line) {
    text.append(RowOf(g, line), static_cast<std::size_t>(LengthOf(g, line)));
    if (line + 1 < g.lineCount) text += '\n';
  }
  if (!ReplaceFileContents(name, text, RecordedSaveMode())) return kSaveCannotOpen;
  RestoreFileMode(name);
  MarkEditboxChange(box, 1, 0, 0);
  r.changed = 0;
  return kSaveDone;
}

int IsEditboxChanged(int box) { return Box(box).changed; }
void SetEditboxChanged(int box, int value) { Box(box).changed = value; }
void SetMainEditboxFlag(int value) { Box(kMainEditbox).changed = value; }
void SetAltDigitsActive(int on) {
  Shared().collectingAlt = on ? 1 : 0;
  Shared().altDigitCount = 0;
}
void GetFirstChangePosition(int& column, int& line) {
  column = Shared().firstChangeColumn;
  line = Shared().firstChangeLine;
}
Window GetEditboxWindow(int box) { return Box(box).window; }
void GetEditboxSize(int box, int& width, int& height) {
  width = Box(box).innerWidth;
  height = Box(box).innerHeight;
}
void SetEditboxTabLength(int box, int length) { Grid(box).tabLength = length; }
int GetEditboxTabLength(int box) { return Grid(box).tabLength; }
// Only negative values are corrected; the caller must keep the position within the grid, and the
// cursor callback is not run.
void SetEditboxCursor(int box, int column, int line) {
  Box(box).cursorColumn = std::max(0, column);
  Box(box).cursorLine = std::max(0, line);
}
int GetEditboxCursor(int box) { return (Box(box).cursorLine << 16) | (Box(box).cursorColumn & 0xFFFF); }
void SetEditboxCursorCallback(int box, void (*callback)(int, int)) {
  Box(box).cursorCallback = callback;
  Box(box).hasCursorCallback = callback != nullptr;
}
void SetEditboxReturnCallback(int box, void (*callback)()) {
  Box(box).returnCallback = callback;
  Box(box).hasReturnCallback = callback != nullptr;
}
void FocusEditbox(int box) {
  EditboxRecord& r = Box(box);
  if (r.visible && IsEditorMapped())
    XSetInputFocus(r.display, r.window, 0, 0);
  else
    r.focusWanted = 1;
  XRaiseWindow(r.display, r.window);
}
void SetEditboxVisible(int box, int value) { Box(box).visible = value; }
// The buffer needs room for the line's length plus the terminating zero, and line must lie within
// the text. GetEditboxLineAt checks the line first and leaves the buffer untouched when it is out
// of range.
void GetEditboxLine(int box, int line, char* buffer) {
  TextGrid& g = Grid(box);
  const int length = LengthOf(g, line);
  std::memcpy(buffer, RowOf(g, line), static_cast<std::size_t>(length));
  buffer[length] = '\0';
}
void GetEditboxLineAt(int box, char* buffer, int line) {
  if (line >= 0 && line < Grid(box).maxLines && line < Grid(box).lineCount) GetEditboxLine(box, line, buffer);
}
EditboxRecord* GetEditboxRecords() { return &Box(0); }
int IsMainEditboxObscured() { return Shared().mainObscured; }
// Also frees the row lists. Pointers are cleared so that a second call frees nothing twice;
// without a row list RebuildRowAllocator returns early until AttachTextGrid makes a new one.
void FreeEditboxFonts() {
  for (int i = 0; i < Shared().count; ++i) {
    if (Shared().loadedFonts[i] != nullptr) XFreeFont(Box(i).display, Shared().loadedFonts[i]);
    Shared().loadedFonts[i] = nullptr;
    delete[] Box(i).freeRows;
    Box(i).freeRows = nullptr;
  }
}
int IsLineInEditboxRange(int box, int line) {
  const EditboxRecord& r = Box(box);
  if (!r.rangeActive) return 0;
  const int a = std::min(r.rangeAnchor, r.rangeAnchor + r.rangeExtent);
  const int b = std::max(r.rangeAnchor, r.rangeAnchor + r.rangeExtent);
  return line >= a && line <= b ? 1 : 0;
}
// Turning one box on turns the others off, so at most one is highlighted.
void ToggleEditboxHighlight(int box) {
  // A width and height of 0 clear the whole window, and the last argument makes the server send an
  // Expose event, which redraws the box through EditboxEvent.
  auto expose = [](int i) { XClearArea(Box(i).display, Box(i).window, 0, 0, 0, 0, 1); };
  if (!Box(box).highlighted) {
    for (int i = 0; i < Shared().count; ++i)
      if (i != box && Box(i).highlighted) {
        Box(i).highlighted = 0;
        expose(i);
      }
  }
  Box(box).highlighted = !Box(box).highlighted;
  expose(box);
}

void ResetEditboxes() {
  // Comes first, since it needs the records and the box count that the next steps wipe.
  FreeEditboxFonts();
  for (int i = 0; i < kEditboxCount; ++i) Box(i) = EditboxRecord{};
  ResetBlockSelection();
  ForgetSearch();
  Shared() = SharedState{};
}

}  // namespace tirmex
