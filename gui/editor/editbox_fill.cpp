/*
 * Moves whole texts between a box's grid and files, strings or arrays of fixed-width rows. The
 * three fills reduce their source to one byte string and share FillFromBytes, which empties the
 * grid, lays the bytes out row by row, then resets the view, places the cursor and redraws. The
 * copy and the dump read the grid without changing it. Tab expansion rewrites rows in place and
 * leaves redrawing to its caller.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "gui/editor/editbox.hpp"
#include "gui/editor/editbox_state.hpp"
#include "gui/editor/editor_links.hpp"
#include "gui/editor/file_write.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
using namespace editbox;

namespace {

void FillFromBytes(int box, std::string_view bytes, int column, int line, int keepView) {
  EditboxRecord& r = Box(box);
  TextGrid& g = *r.grid;
  // The file name is carried over the clearing in a local copy, so a fill replaces the text but
  // not the name.
  char name[sizeof g.fileName];
  std::memcpy(name, g.fileName, sizeof name);
  ClearTextGrid(g, 0);
  std::memcpy(g.fileName, name, sizeof name);
  int row = 0, col = 0;
  bool full = false;
  // At the last permitted line, full ends both the byte loop and the blanks of a tab; the rest of
  // the input is dropped.
  auto nextRow = [&] {
    if (row + 1 >= g.maxLines) {
      full = true;
      return;
    }
    ++row;
    ++g.lineCount;
    UpdateTextGridHighWater(g);
    col = 0;
  };
  // The wrap waits for the next character: at width 80, 80 characters and a line feed take one
  // row, and only an 81st character opens another.
  auto put = [&](char c) {
    if (col >= g.lineWidth) nextRow();
    if (full) return;
    RowOf(g, row)[col++] = c;
    LengthOf(g, row) = col;
  };
  for (std::size_t i = 0; i < bytes.size() && !full; ++i) {
    const char c = bytes[i];
    if (c == '\0') continue;
    if (c == '\n')
      nextRow();
    else if (c == '\t')
      for (int k = 0; k < g.tabLength && !full; ++k) put(' ');
    else
      put(c);
  }
  r.keepView = keepView;
  ResetEditboxView(box);
  FinishEditboxFill(box, column, line);
}

}  // namespace

void LoadEditboxFile(int box, const char* name, int column, int line, int keepView) {
  std::FILE* f = name != nullptr ? std::fopen(name, "r") : nullptr;
  if (f == nullptr) return;
  std::string bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes += static_cast<char>(c);
  // fgetc returns EOF for an error as well as for the end, so the stream is asked before it is
  // closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (!failed) FillFromBytes(box, bytes, column, line, keepView);
}

void FillEditboxFromString(int box, const char* text, int column, int line, int keepView) {
  FillFromBytes(box, text != nullptr ? text : "", column, line, keepView);
}

void FillEditboxFromRows(int box, const char* rows, int count, int column, int line, int keepView) {
  const int stride = Grid(box).lineWidth + 1;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const char* row = rows + static_cast<std::size_t>(i) * stride;
    bytes.append(row, strnlen(row, static_cast<std::size_t>(stride - 1)));
    // The last row gets no line feed, which would open one more empty line.
    if (i + 1 < count) bytes += '\n';
  }
  FillFromBytes(box, bytes, column, line, keepView);
}

void CopyEditboxToRows(int box, char* rows, int count) {
  const TextGrid& g = Grid(box);
  const int stride = g.lineWidth + 1;
  for (int i = 0; i < count; ++i) {
    char* row = rows + static_cast<std::size_t>(i) * stride;
    if (i < g.lineCount)
      std::memcpy(row, RowOf(g, i), static_cast<std::size_t>(g.lineWidth));
    else
      std::memset(row, ' ', static_cast<std::size_t>(g.lineWidth));
    row[g.lineWidth] = '\0';
  }
}

void DumpEditboxText(int box, const char* name) {
  TextGrid& g = Grid(box);
  // If no line holds text, last ends at -1 and an empty text is written.
  int last = g.lineCount - 1;
  while (last >= 0 && LengthOf(g, last) == 0) --last;
  std::string text;
  for (int i = 0; i <= last; ++i) {
    text.append(RowOf(g, i), static_cast<std::size_t>(LengthOf(g, i)));
    text += '\n';
  }
  ReplaceFileContents(name, text, 0644);
}

void FinishEditboxFill(int box, int column, int line) {
  EditboxRecord& r = Box(box);
  const TextGrid& g = *r.grid;
  r.cursorLine = std::clamp(line, 0, g.lineCount - 1);
  r.cursorColumn = std::clamp(column, 0, g.lineWidth);
  ScrollToCursor(box);
  if (r.keepView) {
    SetEditboxScroll(box, r.firstColumn, std::max(0, r.cursorLine - r.visibleRows / 2));
    r.highlighted = 1;
    FocusEditbox(box);
  }
  RedrawEditbox(box);
}

void ExpandEditboxTabs(int box) {
  TextGrid& g = Grid(box);
  for (int i = 0; i < g.lineCount; ++i) {
    char* row = RowOf(g, i);
    char* tab = static_cast<char*>(std::memchr(row, '\t', static_cast<std::size_t>(g.lineWidth)));
    int length = g.lineWidth;
    while (length > 0 && row[length - 1] == ' ') --length;
    // With tab length 4 and width 80, a text of up to 77 columns can grow by 3; a longer one keeps
    // its tab.
    if (tab != nullptr && g.tabLength > 0 && length + g.tabLength - 1 <= g.lineWidth) {
      const int at = static_cast<int>(tab - row);
      std::memmove(row + at + g.tabLength, row + at + 1, static_cast<std::size_t>(length - at - 1));
      std::memset(row + at, ' ', static_cast<std::size_t>(g.tabLength));
      length += g.tabLength - 1;
      while (length > 0 && row[length - 1] == ' ') --length;
    }
    LengthOf(g, i) = length;
  }
}

}  // namespace tirmex
