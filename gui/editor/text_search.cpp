/*
 * Searches an editbox's grid row by row for a pattern and remembers the last hit so that a repeat
 * can go on from it. FindText keeps the pattern and match in gSearch. ShowFoundText moves the
 * cursor there, selects the match and notes the place it showed. A repeat goes on past the match
 * when the cursor still stands at that place, and otherwise starts at the cursor. FindFrom and
 * GetFindPreset leave gSearch unchanged.
 */
#include "gui/editor/text_search.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "gui/editor/block_selection.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editbox_state.hpp"
#include "gui/editor/editor_links.hpp"

namespace tirmex {
using namespace editbox;

namespace {

struct SearchState {
  std::string text;
  int active = 0;
  int matchColumn = 0, matchLine = 0;
  // -1 equals no cursor position, so until a match has been shown a repeat starts at the cursor.
  int shownColumn = -1, shownLine = -1;
};
SearchState gSearch;

// The first occurrence in the line's stored characters from column `from`; -1 when none.
int FindInLine(const TextGrid& g, int line, int from, std::string_view pattern) {
  const int length = g.lineLength[g.lineIndex[line]];
  // An empty pattern would match at once in any row, so it is refused here. In a row of 5 stored
  // characters, a start at column 5 finds nothing.
  if (from >= length || pattern.empty()) return -1;
  const std::string_view row(RowOf(g, line), static_cast<std::size_t>(length));
  const std::size_t at = row.find(pattern, static_cast<std::size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

int FindText(int box, const char* text, short& column, short& line, int newSearch) {
  // gSearch is written only after a hit, so a new search that fails leaves the earlier text and
  // match ready for a repeat.
  if (!newSearch && !gSearch.active) return 0;
  const std::string pattern = newSearch ? std::string(text != nullptr ? text : "") : gSearch.text;
  if (pattern.empty()) return 0;
  const EditboxRecord& r = Box(box);
  const TextGrid& g = *r.grid;
  int startColumn = r.cursorColumn, startLine = r.cursorLine;
  // With "aa" found at column 0 of "aaa", the repeat starts at column 2, so overlapping matches
  // are passed over.
  if (!newSearch && r.cursorColumn == gSearch.shownColumn && r.cursorLine == gSearch.shownLine) {
    startColumn = gSearch.matchColumn + static_cast<int>(pattern.size());
    startLine = gSearch.matchLine;
  }
  int foundLine = -1, foundColumn = -1;
  if (startLine < g.lineCount) {
    foundColumn = FindInLine(g, startLine, startColumn, pattern);
    if (foundColumn >= 0) foundLine = startLine;
  }
  // With the cursor on row 3 of 5, the order is row 3 from the cursor, row 4, then rows 0 to 4 in
  // full. The wrap takes in row 3 again for a match before the cursor.
  for (int l = startLine + 1; foundLine < 0 && l < g.lineCount; ++l)
    if ((foundColumn = FindInLine(g, l, 0, pattern)) >= 0) foundLine = l;
  for (int l = 0; foundLine < 0 && l < g.lineCount; ++l)
    if ((foundColumn = FindInLine(g, l, 0, pattern)) >= 0) foundLine = l;
  if (foundLine < 0) return 0;
  gSearch.text = pattern;
  gSearch.active = 1;
  gSearch.matchColumn = foundColumn;
  gSearch.matchLine = foundLine;
  column = static_cast<short>(foundColumn);
  line = static_cast<short>(foundLine);
  return 1;
}

void ShowFoundText(int box, short column, short line, int length) {
  EditboxRecord& r = Box(box);
  if (length == 0) length = static_cast<int>(gSearch.text.size());
  ClearBlockSelection();
  r.cursorColumn = column;
  r.cursorLine = line;
  gSearch.shownColumn = column;
  gSearch.shownLine = line;
  // The end column is exclusive and capped: column 70 with length 15 in an 80-wide grid passes 80.
  ExtendBlockSelection(box, std::min(column + length, r.grid->lineWidth), line, column, line);
  SetBlockRepaintFlag(1);
  SetMatchSelected(1);
  UpdateEditboxView(box, 0);
}

int FindFrom(int box, const char* text, short& column, short& line) {
  const TextGrid& g = Grid(box);
  const std::string_view pattern(text != nullptr ? text : "");
  for (int l = std::max<int>(0, line); l < g.lineCount; ++l) {
    // The column counts only in the starting row; a negative line starts at row 0, column 0.
    const int found = FindInLine(g, l, l == line ? column : 0, pattern);
    if (found < 0) continue;
    column = static_cast<short>(found + static_cast<int>(pattern.size()));
    line = static_cast<short>(l);
    return 1;
  }
  return 0;
}

int GetFindPreset(int& line, int& column, int& length) {
  const EditboxRecord& r = Box(kMainEditbox);
  const TextGrid& g = *r.grid;
  if (IsBlockActive() && BlockLineCount() == 1) {
    line = BlockFirstLine();
    column = BlockLineStart(line);
    length = BlockLineWidth(line);
    const char* row = RowOf(g, line);
    while (length > 0 && (column + length > g.lineWidth || row[column + length - 1] == ' ')) --length;
    return 1;
  }
  const char* row = RowOf(g, r.cursorLine);
  // In "set pressure 5" with the cursor on column 6, the word runs from column 4 up to 12, giving
  // length 8.
  if (r.cursorColumn >= g.lineWidth || row[r.cursorColumn] == ' ') return 0;
  int first = r.cursorColumn, end = r.cursorColumn;
  while (first > 0 && row[first - 1] != ' ') --first;
  while (end < g.lineWidth && row[end] != ' ') ++end;
  line = r.cursorLine;
  column = first;
  length = end - first;
  return 1;
}

void ResetSearch() {
  gSearch.text.clear();
  gSearch.active = 0;
}
void ClearSearchText() { gSearch.text.clear(); }
int IsSearchActive() { return gSearch.active; }
void ForgetSearch() { gSearch = SearchState{}; }
const char* GetSearchText() { return gSearch.text.c_str(); }

void DrawStoredMark(int box, int on) {
  EditboxRecord& r = Box(box);
  // markText may fill its array without a NUL, so the count is bounded by the array size.
  const int count = static_cast<int>(strnlen(r.markText, sizeof r.markText));
  DrawEditboxText(box, r.markColumn, r.markRow, r.markText, count, on ? r.cursorColour : r.background,
                  on ? r.background : r.foreground);
}

}  // namespace tirmex
