/*
 * Turns keys into edits of the grid and moves of the cursor, and offers the same line and
 * character edits to other callers. EditboxKey clears the shared repaint flags, runs one key's
 * action and then updates the view once if the cursor moved or a flag was raised. Lines reach
 * their rows through lineIndex, so inserting or removing a line shifts indices and not text. The
 * character edits work on the cursor line; a routine with another line in mind sets cursorLine for
 * the call and puts it back. Blank columns past a line's length are relied on throughout.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "gui/editor/block_selection.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editbox_state.hpp"
#include "gui/editor/editor_links.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
using namespace xl;
using namespace editbox;

namespace {

constexpr KeySym kInsertCharacter = 0x1000FF72, kDeleteCharacter = 0x1000FF73;

bool IsCursorKey(KeySym k) {
  return k == XK_Left || k == XK_Right || k == XK_Up || k == XK_Down || k == XK_Home || k == XK_End ||
         k == XK_Select || k == XK_Prior || k == XK_Next;
}

// Shift, Control, Caps Lock, Alt and their kin (X's modifier keysyms) and Num Lock: held or
// locked for the next key, they are no key of their own.
bool IsModifierKey(KeySym k) { return (k >= XK_Shift_L && k <= XK_Hyper_R) || k == XK_Num_Lock; }

// Accepts the control code itself or the lower-case letter 96 above it: code 4 matches keysym 4
// and keysym 100, the letter d.
bool CtrlKey(int state, KeySym k, int code) { return (state & ControlMask) && (k == code || k == code + 96); }

// A row for a new line: the top of the free stack, else the one after the highest handed out;
// blank, length 0.
int TakeRow(int box) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  const int row = r.freeRowCount > 0 ? r.freeRows[--r.freeRowCount] : ++r.highestRow;
  // Rows the grid has not handed out yet are made ready up to this one first.
  while (g.readyRows <= row) {
    std::memset(g.chars + static_cast<long>(g.readyRows) * g.lineWidth, ' ', static_cast<std::size_t>(g.lineWidth));
    g.lineLength[g.readyRows++] = 0;
  }
  // A row from the free stack still holds its old text, so it is blanked here even when it was
  // ready long ago.
  std::memset(g.chars + static_cast<long>(row) * g.lineWidth, ' ', static_cast<std::size_t>(g.lineWidth));
  g.lineLength[row] = 0;
  return row;
}

// Giving back the highest row lowers the mark; another row goes on the stack. TakeRow empties the
// stack before it raises the mark, so a row is not handed out twice.
void GiveRowBack(int box, int row) {
  EditboxRecord& r = Box(box);
  if (row == r.highestRow)
    --r.highestRow;
  else
    r.freeRows[r.freeRowCount++] = row;
}

}  // namespace

// Puts a new line before index at; at equal to lineCount appends. Returns 0 and changes nothing
// when the grid is full, and cuts text longer than a row. Marking the change, repainting and
// moving the cursor are left to the caller.
int editbox::InsertLineAt(int box, int at, const char* text, int count) {
  TextGrid& g = Grid(box);
  if (g.lineCount >= g.maxLines) return 0;
  const int row = TakeRow(box);
  // Runs from the end down, so that each index is copied before it is overwritten.
  for (int i = g.lineCount; i > at; --i) g.lineIndex[i] = g.lineIndex[i - 1];
  g.lineIndex[at] = row;
  ++g.lineCount;
  if (g.lineCount > g.highestLineCount) g.highestLineCount = g.lineCount;
  count = std::clamp(count, 0, g.lineWidth);
  if (count > 0) std::memcpy(g.chars + static_cast<long>(row) * g.lineWidth, text, static_cast<std::size_t>(count));
  g.lineLength[row] = count;
  return 1;
}

namespace {

void RemoveLineAt(int box, int at) {
  TextGrid& g = Grid(box);
  // The sole remaining line stays, so a grid does not become empty through this.
  if (g.lineCount <= 1) return;
  GiveRowBack(box, g.lineIndex[at]);
  for (int i = at; i < g.lineCount - 1; ++i) g.lineIndex[i] = g.lineIndex[i + 1];
  --g.lineCount;
}

// The range starts at the cursor line's row in the window, or at the top row when that line lies
// above the window.
void RepaintFromCursorDown(int box) {
  EditboxRecord& r = Box(box);
  SetRepaintRows(std::max(0, r.cursorLine - r.firstLine), r.visibleRows);
  Shared().repaintRows = 1;
  Shared().updateNeeded = 1;
}

void RepaintCursorRow(int box) {
  EditboxRecord& r = Box(box);
  const int row = r.cursorLine - r.firstLine;
  SetRepaintRows(row, row + 1);
  Shared().repaintRows = 1;
  Shared().updateNeeded = 1;
}

// Reports the cursor position as the place of the change, so callers that move the cursor along a
// line do so after this call.
void Changed(int box) { MarkEditboxChange(box, 2, Box(box).cursorColumn, Box(box).cursorLine); }

void ToggleOverwrite(int box) {
  EditboxRecord& r = Box(box);
  r.overwrite = !r.overwrite;
  if (box == kMainEditbox) DrawOverwriteLabel(r.overwrite);
  r.drawnColumn = r.drawnRow = -1;
  Shared().updateNeeded = 1;
}

void TabKey(int box) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  if (IsFindPrefilled()) ClearCursorLine(box);
  if (g.tabLength <= 0) return;
  // The next stop lies strictly to the right: with tab length 8, column 10 goes to 16 and column
  // 16 to 24.
  const int stop = (r.cursorColumn / g.tabLength + 1) * g.tabLength;
  if (stop >= g.lineWidth) return;
  int& length = LengthOf(g, r.cursorLine);
  char* row = RowOf(g, r.cursorLine);
  if (r.cursorColumn < length) {
    const int moved = length - r.cursorColumn;
    // The text behind the cursor moves to the stop, or as far as the row allows. At width 80,
    // length 78, column 10 and stop 16, 68 characters move, so start is 12, while the cursor still
    // goes to 16.
    const int start = std::max(r.cursorColumn, std::min(stop, g.lineWidth - moved));
    std::memmove(row + start, row + r.cursorColumn, static_cast<std::size_t>(moved));
    std::memset(row + r.cursorColumn, ' ', static_cast<std::size_t>(start - r.cursorColumn));
    length = start + moved;
    Changed(box);
    RepaintCursorRow(box);
  }
  r.cursorColumn = stop;
  Shared().updateNeeded = 1;
}

void ReturnKey(int box) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  if (g.lineCount >= g.maxLines) return;
  const int line = r.cursorLine;
  char* row = RowOf(g, line);
  int& length = LengthOf(g, line);
  // The indent is read before the split, because cutting the line at the cursor can change it.
  int indent = IndentOf(box, line);
  if (indent >= g.lineWidth) indent = 0;
  // At the end of the last line of text, the empty line that typing keeps after it (so that the
  // text is written with its final line feed) takes the new line: no second empty line follows.
  if (box == kMainEditbox && r.cursorColumn >= length && line + 2 == g.lineCount && LengthOf(g, line + 1) == 0) {
    r.cursorLine = line + 1;
    r.cursorColumn = indent;
    return;
  }
  std::string rest;
  if (r.cursorColumn < length) {
    int from = r.cursorColumn;
    while (from < length && row[from] == ' ') ++from;
    // Blanks at the break are dropped, since the new line gets its own indent. With "    foo
    // bar" split at column 7, the old line keeps "    foo", the new one is "    bar" and the
    // cursor lands in column 4.
    rest.assign(row + from, static_cast<std::size_t>(length - from));
    std::memset(row + r.cursorColumn, ' ', static_cast<std::size_t>(length - r.cursorColumn));
    length = r.cursorColumn;
  }
  std::string text(static_cast<std::size_t>(indent), ' ');
  text += rest.substr(0, static_cast<std::size_t>(g.lineWidth - indent));
  const int count = static_cast<int>(text.size());
  InsertLineAt(box, line + 1, text.data(), count);
  r.cursorLine = line + 1;
  r.cursorColumn = indent;
  Changed(box);
  // The split line has lost its tail and must be repainted too. RepaintFromCursorDown starts at
  // cursorLine, which is therefore set back for that call.
  r.cursorLine = line;
  RepaintFromCursorDown(box);
  r.cursorLine = line + 1;
}

// Within the text, removes the character under the cursor. At or past the end, it joins the next
// line on at the cursor column without its leading blanks: "int a" followed by "   b" becomes "int
// ab" with the cursor at column 5.
void DeleteKey(int box) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  const int length = LengthOf(g, r.cursorLine);
  if (r.cursorColumn < length) {
    DeleteLineChars(box, r.cursorColumn, 1);
    RepaintCursorRow(box);
    return;
  }
  if (r.cursorLine >= g.lineCount - 1) return;
  const int next = r.cursorLine + 1;
  const char* nextRow = RowOf(g, next);
  const int nextLength = LengthOf(g, next);
  int from = 0;
  while (from < nextLength && nextRow[from] == ' ') ++from;
  const int moved = nextLength - from;
  // A join that would not fit in the row is refused whole, so no text is lost.
  if (r.cursorColumn + moved > g.lineWidth) return;
  std::memcpy(RowOf(g, r.cursorLine) + r.cursorColumn, nextRow + from, static_cast<std::size_t>(moved));
  LengthOf(g, r.cursorLine) = r.cursorColumn + moved;
  // The next line goes only after its text has been copied, as its row may be handed out again
  // from then on. The cursor line keeps its index because the removed line is below it.
  RemoveLineAt(box, next);
  Changed(box);
  RepaintFromCursorDown(box);
}

// Does not join lines: at column 0 nothing happens. Past the end of the text there is nothing to
// delete and just the cursor moves left; directly behind the last character, that character goes.
void BackSpaceKey(int box) {
  EditboxRecord& r = Box(box);
  if (r.cursorColumn == 0) return;
  const int length = LengthOf(Grid(box), r.cursorLine);
  if (length > 0 && r.cursorColumn <= length) {
    DeleteLineChars(box, r.cursorColumn - 1, 1);
    RepaintCursorRow(box);
  }
  --r.cursorColumn;
  Shared().updateNeeded = 1;
}

void OpenLine(int box, bool above) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  if (g.lineCount >= g.maxLines) return;
  // Must be read before the insertion: opening above puts the new empty line at the cursor line's
  // index.
  int indent = IndentOf(box, r.cursorLine);
  if (indent >= g.lineWidth) indent = 0;
  const int at = above ? r.cursorLine : r.cursorLine + 1;
  InsertLineAt(box, at, "", 0);
  const int first = std::min(at, r.cursorLine);
  r.cursorLine = first;
  Changed(box);
  RepaintFromCursorDown(box);
  r.cursorLine = at;
  r.cursorColumn = indent;
}

void TypeCharacter(int box, const char* text) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  if (IsFindPrefilled()) ClearCursorLine(box);
  const unsigned char c0 = static_cast<unsigned char>(text[0]);
  // Typing replaces the selection.
  if (box == kMainEditbox && c0 >= 32 && c0 != 127 && IsBlockActive()) DeleteBlock();
  const unsigned char c = static_cast<unsigned char>(text[0]);
  // A control character is no text.
  if (c < 32 || c == 127) return;
  int& length = LengthOf(g, r.cursorLine);
  // Inserting needs a spare column in the line, while overwriting also works in a full row.
  // Neither can write at column lineWidth, where the cursor may stand.
  if (!(length < g.lineWidth || r.overwrite) || r.cursorColumn >= g.lineWidth) return;
  AppendEmptyLastLine();
  char* row = RowOf(g, r.cursorLine);
  int& len = LengthOf(g, r.cursorLine);
  (void)length;
  if (r.cursorColumn < len) {
    if (r.overwrite) {
      row[r.cursorColumn] = static_cast<char>(c);
    } else {
      // The shift pushes the row's last column out. That column is blank, since inserting has been
      // admitted only for a line shorter than the row.
      std::memmove(row + r.cursorColumn + 1, row + r.cursorColumn, static_cast<std::size_t>(g.lineWidth - 1 - r.cursorColumn));
      row[r.cursorColumn] = static_cast<char>(c);
      ++len;
    }
  } else {
    row[r.cursorColumn] = static_cast<char>(c);
    // Typing past the end takes in the blanks between: at length 3 and column 10, the length
    // becomes 11.
    len = r.cursorColumn + 1;
  }
  Changed(box);
  RepaintCursorRow(box);
  ++r.cursorColumn;
}

}  // namespace

void ResetYankCount() { Shared().yankCount = 0; }
int GetYankCount() { return Shared().yankCount; }

void EditboxKey(int box, const char* text, KeySym keysym, int state) {
  // The Shift before a capital must leave a proposed Find text to be replaced by it.
  if (IsModifierKey(keysym)) return;
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  SharedState& s = Shared();
  // Cleared for each key, so that the test at the end sees just what this key asked for.
  SetRepaintRows(0, 0);
  s.repaintRows = 0;
  s.updateNeeded = 0;
  const int oldColumn = r.cursorColumn, oldLine = r.cursorLine;
  if (!IsCursorKey(keysym) && box == kMainEditbox) SwitchMarksOff();
  const bool control = (state & ControlMask) != 0;
  bool keepsPrefill = false;
  // Another Control combination ends a run of Ctrl+Y (25 or 121); keys without Control leave the
  // count alone here.
  if (control && !(keysym == 25 || keysym == 121)) ResetYankCount();
  switch (keysym) {
    case XK_Left:
      if (r.cursorColumn > 0) --r.cursorColumn;
      break;
    case XK_Right:
      if (r.cursorColumn < g.lineWidth) ++r.cursorColumn;
      break;
    case XK_Up:
      if (r.cursorLine > 0) --r.cursorLine;
      break;
    case XK_Down:
      if (r.cursorLine < g.lineCount - 1) ++r.cursorLine;
      break;
    // Goes to the first character after the indent, or to column 0 when the indent is the whole
    // line. With Control it goes to the start of the text.
    case XK_Home:
      if (control) r.cursorColumn = r.cursorLine = 0;
      else r.cursorColumn = IndentOf(box, r.cursorLine) == LengthOf(g, r.cursorLine) ? 0 : IndentOf(box, r.cursorLine);
      break;
    case XK_End:
    case XK_Select:
      if (control && keysym == XK_End) {
        r.cursorColumn = 0;
        r.cursorLine = g.lineCount - 1;
      } else {
        r.cursorColumn = LengthOf(g, r.cursorLine);
      }
      break;
    case XK_Prior:
      // The test is on the view, not the cursor: when the first line is already at the top, the
      // cursor stays where it is.
      if (r.firstLine > 0) {
        r.cursorLine = std::max(0, r.cursorLine - r.visibleRows);
        s.pageScroll = 1;
        s.updateNeeded = 1;
      }
      break;
    case XK_Next:
      if (r.firstLine + r.visibleRows - 1 < g.lineCount - 1) {
        r.cursorLine = std::min(g.lineCount - 1, r.cursorLine + r.visibleRows);
        s.pageScroll = 2;
        s.updateNeeded = 1;
      }
      break;
    case XK_BackSpace:
      BackSpaceKey(box);
      break;
    case XK_Delete:
    case kDeleteCharacter:
      // With a selection, Shift+Delete copies before it clears, so the text can be pasted again;
      // the order matters.
      if (box == kMainEditbox && IsBlockActive()) {
        if (state & ShiftMask) BlockCommand(kBlockCopy);
        BlockCommand(kBlockClear);
      } else {
        DeleteKey(box);
      }
      break;
    case XK_Insert:
    case kInsertCharacter:
      if (!(state & (ControlMask | ShiftMask)))
        ToggleOverwrite(box);
      else if (box == kMainEditbox)
        BlockCommand((state & ControlMask) ? kBlockCopy : kBlockPaste);
      break;
    case XK_Tab:
      TabKey(box);
      keepsPrefill = true;
      break;
    case XK_Return:
      if (box == kMainEditbox) ClearBlockSelection();
      ReturnKey(box);
      break;
    case XK_Escape:
      if (box == kMainEditbox) ClearBlockSelection();
      break;
    default:
      // The Control combinations come before the plain characters because their keysyms also lie
      // below 256: Ctrl+D may arrive as 100 and would otherwise reach TypeCharacter.
      if (control && box == kMainEditbox && CtrlKey(state, keysym, 4)) {
        CutCursorLine();
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 25)) {
        YankCursorLine();
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 16)) {
        BlockCommand(kBlockPaste);
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 12)) {
        OpenLine(box, true);
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 15)) {
        OpenLine(box, false);
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 6)) {
        OptionsMenuCommand(11);
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 18)) {
        OptionsMenuCommand(12);
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 14)) {
        EditorFindNext();
      } else if (control && box == kMainEditbox && CtrlKey(state, keysym, 9)) {
        ToggleOverwrite(box);
      } else if ((keysym >= 0 && keysym < 256) || (keysym >= XK_KP_0 && keysym <= XK_KP_9)) {
        TypeCharacter(box, text != nullptr ? text : "");
        keepsPrefill = true;
      }
      break;
  }
  // Typing and Tab test the prefilled state themselves and replace the proposed text. After
  // another key the proposal counts as accepted, and later typing edits it.
  if (!keepsPrefill) SetFindPrefilled(0);
  // Shift with a cursor key extends the selection; without it the selection goes.
  if (box == kMainEditbox && IsCursorKey(keysym) &&
      !(control && (keysym == XK_Home || keysym == XK_End))) {
    if (state & ShiftMask)
      ExtendBlockSelection(box, oldColumn, oldLine, r.cursorColumn, r.cursorLine);
    else
      ClearBlockSelection();
    if (s.blockChanged) s.updateNeeded = 1;
  }
  const bool moved = r.cursorColumn != oldColumn || r.cursorLine != oldLine;
  if (moved) r.markShown = 0;
  // The move alone is enough for an update, as the plain cursor keys, and Return when it steps
  // onto the spare empty line, raise no flag.
  if (moved || s.updateNeeded || s.repaintRows) UpdateEditboxView(box, 0);
}

// Works on the cursor line and leaves the cursor where it is; text must hold count bytes. A column
// past the end is allowed, and the blanks between become part of the line.
void InsertLineChars(int box, int column, const char* text, int count) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  int& length = LengthOf(g, r.cursorLine);
  char* row = RowOf(g, r.cursorLine);
  const int tail = column < length ? length - column : 0;
  // Nothing is written past the row: what does not fit is refused.
  if (column < 0 || count <= 0 || column + count + tail > g.lineWidth) return;
  if (tail > 0) std::memmove(row + column + count, row + column, static_cast<std::size_t>(tail));
  std::memcpy(row + column, text, static_cast<std::size_t>(count));
  // At length 5, inserting 3 characters at column 2 moves a tail of 3 and gives 8; at column 7
  // there is no tail and the length becomes 10.
  length = tail + column + count;
  MarkEditboxChange(box, 2, column, r.cursorLine);
}

void DeleteLineChars(int box, int column, int count) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  int& length = LengthOf(g, r.cursorLine);
  if (column < 0 || column >= length || count <= 0) return;
  // A count beyond the end is cut to what is left, so passing the full length empties the line.
  count = std::min(count, length - column);
  char* row = RowOf(g, r.cursorLine);
  std::memmove(row + column, row + column + count, static_cast<std::size_t>(length - column - count));
  // Blanks the columns the text has left: removing 2 at column 1 from "abcdef" gives "adef" and
  // two blanks. Later edits past the end count on them.
  std::memset(row + length - count, ' ', static_cast<std::size_t>(count));
  length -= count;
  MarkEditboxChange(box, 2, column, r.cursorLine);
}

void ReplaceLineChars(int box, int line, int column, int count, const char* text) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  if (line < 0 || line >= g.lineCount) return;
  const int kept = r.cursorLine;
  // The two edits below work on the cursor line, so it is borrowed here and restored on the
  // refused path too.
  r.cursorLine = line;
  const int n = static_cast<int>(std::strlen(text));
  const int length = LengthOf(g, line);
  // A column past the end gives a negative remainder, which becomes 0; at most 256 characters are
  // removed in one call.
  const int removed = std::clamp(std::min(count, length - column), 0, 256);
  // Refused whole when the replacement would not fit in the row.
  if (column >= 0 && length - removed + n <= g.lineWidth) {
    DeleteLineChars(box, column, removed);
    InsertLineChars(box, column, text, n);
  }
  r.cursorLine = kept;
}

void SetEditboxFirstLine(int source, int column, int line, int count, int target, int targetColumn) {
  const TextGrid& g = Grid(source);
  if (line < 0 || line >= g.lineCount || column < 0 || count <= 0 || column + count > g.lineWidth) return;
  EditboxRecord& t = Box(target);
  const int kept = t.cursorLine;
  // InsertLineChars writes to the cursor line, so the target's is set to 0 for the call. It may
  // still refuse text that does not fit the target's row.
  t.cursorLine = 0;
  InsertLineChars(target, targetColumn, RowOf(g, line) + column, count);
  t.cursorLine = kept;
}

void GoToLineDigit(int mode, KeySym keysym) {
  SharedState& s = Shared();
  if (mode != 0) {
    int digit = -1;
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) digit = keysym - XK_KP_0;
    if (keysym >= '0' && keysym <= '9') digit = keysym - '0';
    // A sixth digit is ignored, which keeps the number at 99999 or below.
    if (digit >= 0 && s.lineDigitCount < 5) s.lineDigits[s.lineDigitCount++] = digit;
    return;
  }
  if (s.lineDigitCount == 0) return;
  int number = 0;
  for (int i = 0; i < s.lineDigitCount; ++i) number = number * 10 + s.lineDigits[i];
  s.lineDigitCount = 0;
  EditboxRecord& r = Box(kMainEditbox);
  if (r.grid == nullptr) return;
  // Digits 1, 2, 0 ask for index 119; in a text of 50 lines the cursor goes to index 49. The
  // number 0 goes to the first line.
  r.cursorLine = std::clamp(number - 1, 0, r.grid->lineCount - 1);
  RedrawEditbox(kMainEditbox);
  if (r.hasCursorCallback && r.cursorCallback) r.cursorCallback(r.cursorLine, r.cursorColumn);
}

void ClearCursorLine(int box) {
  EditboxRecord& r = Box(box);
  // Must come before the cursor is reset, since both the length and the deletion refer to the
  // cursor line.
  DeleteLineChars(box, 0, LengthOf(Grid(box), r.cursorLine));
  r.cursorColumn = 0;
  r.cursorLine = 0;
  r.firstColumn = 0;
  SetFindPrefilled(0);
}

// Adds the line below the cursor line. Neither this nor DeleteEditboxLine marks a change, repaints
// or moves the cursor, and a full grid goes unreported.
void InsertEditboxLine(int box, const char* text, int count) {
  InsertLineAt(box, Box(box).cursorLine + 1, text, count);
}

// After the last of several lines is removed, cursorLine equals lineCount, so the caller has to
// move the cursor back into the text before further edits.
void DeleteEditboxLine(int box) { RemoveLineAt(box, Box(box).cursorLine); }

void AppendEmptyLastLine() {
  EditboxRecord& r = Box(kMainEditbox);
  if (r.grid == nullptr) return;
  TextGrid& g = *r.grid;
  // Acts when the main box's cursor is on an empty last line: typing into an empty one-line text
  // first makes it two lines. Once the line has text, or another line follows it, nothing is
  // added.
  if (r.cursorLine != g.lineCount - 1 || LengthOf(g, r.cursorLine) != 0) return;
  if (InsertLineAt(kMainEditbox, g.lineCount, "", 0)) MarkEditboxChange(kMainEditbox, 2, r.cursorColumn, r.cursorLine);
}

// Operation 1 declares the text unchanged and stores the given position; operation 2 records an
// edit. Calls for the dialog fields are ignored, so the edit routines can report without checking
// which box they work on.
void MarkEditboxChange(int box, int operation, int column, int line) {
  if (box != kMainEditbox) return;
  SharedState& s = Shared();
  EditboxRecord& r = Box(box);
  if (operation == 1) {
    r.changed = 0;
    s.firstChangeColumn = column;
    s.firstChangeLine = line;
  } else if (operation == 2) {
    if (!r.changed || line < s.firstChangeLine || (line == s.firstChangeLine && column < s.firstChangeColumn)) {
      s.firstChangeColumn = column;
      s.firstChangeLine = line;
    }
    r.changed = 1;
    if (r.grid == GetInputText()) MarkInputTextChanged();
  }
}

}  // namespace tirmex
