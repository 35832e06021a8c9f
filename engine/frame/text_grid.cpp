#include "engine/frame/text_grid.hpp"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

#include "engine/frame/file_state.hpp"

namespace tirmex {
namespace {

TextGrid gInputText;
bool gInputTextChanged = false;
void (*gReleaseHook)() = nullptr;

}  // namespace

void BlankFillChars(char* chars, int columns, int rows) {
  if (chars == nullptr || columns <= 0 || rows <= 0) return;
  std::memset(chars, ' ', static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
}

namespace {

// Makes rows up to and including row ready: blank, with length 0.
void PrepareRowsThrough(TextGrid& grid, int row) {
  if (row >= grid.maxLines) row = grid.maxLines - 1;
  if (row < grid.readyRows) return;
  const int first = grid.readyRows;
  BlankFillChars(grid.chars + static_cast<std::size_t>(first) * grid.lineWidth, grid.lineWidth, row + 1 - first);
  for (int r = first; r <= row; ++r) grid.lineLength[r] = 0;
  grid.readyRows = row + 1;
}

}  // namespace

void ClearTextGrid(TextGrid& grid, int keepChars) {
  // The rows above the high-water mark are blank already, or not yet ready.
  int n = grid.highestLineCount > 0 ? grid.highestLineCount : grid.maxLines;
  if (n > grid.readyRows) n = grid.readyRows;
  for (int i = 0; i < grid.maxLines; ++i) grid.lineIndex[i] = i;
  for (int r = 0; r < n; ++r) grid.lineLength[r] = 0;
  grid.lineCount = 1;
  grid.fileName[0] = '\0';
  if (!keepChars) BlankFillChars(grid.chars, grid.lineWidth, n);
  grid.highestLineCount = 0;
  UpdateTextGridHighWater(grid);
}

void InitTextGrid(TextGrid& grid, char* chars, int keepChars, int maxLines, int lineWidth, int tabLength) {
  grid.chars = chars;
  grid.maxLines = maxLines;
  grid.lineWidth = lineWidth;
  grid.tabLength = tabLength;
  delete[] grid.lineIndex;
  delete[] grid.lineLength;
  grid.lineIndex = new int[static_cast<std::size_t>(maxLines)];
  grid.lineLength = new int[static_cast<std::size_t>(maxLines)];
  grid.highestLineCount = 0;
  // Kept characters are the caller's text: every row counts as ready.
  grid.readyRows = keepChars ? maxLines : 0;
  ClearTextGrid(grid, keepChars);
}

void UpdateTextGridHighWater(TextGrid& grid) {
  for (int line = grid.highestLineCount; line < grid.lineCount && line < grid.maxLines; ++line) {
    int row = grid.lineIndex[line];
    PrepareRowsThrough(grid, row > line ? row : line);
  }
  if (grid.lineCount > grid.highestLineCount) grid.highestLineCount = grid.lineCount;
}

namespace {

// Fills the cleared grid from a stream of characters (next() gives EOF at the end): the rules of a
// file's loading, shared by a text held in memory.
template <class NextChar>
int FillTextGrid(TextGrid& grid, NextChar next) {
  int line = 0, column = 0, indent = 0;
  bool started = false, tooMany = false, tooLong = false;
  int c;
  while (!tooMany && !tooLong && (c = next()) != EOF) {
    if (c == '\0' || c == '\r') continue;  // dropped (a carriage return of a CR LF file too)
    int row = grid.lineIndex[line];
    char* rowChars = grid.chars + static_cast<std::size_t>(row) * grid.lineWidth;
    if (c == '\n') {
      // Every line feed begins a line, so a text whose last line is empty (saved with a line feed
      // between lines) loads back whole.
      if (line + 1 < grid.maxLines) {
        ++line;
        ++grid.lineCount;
        UpdateTextGridHighWater(grid);
        column = 0;
        indent = 0;
        started = false;
      } else {
        tooMany = true;
      }
    } else if (c == '\t') {
      if (!started) {
        indent += grid.tabLength;
      } else {
        for (int k = 0; k < grid.tabLength; ++k) {
          if (column + k < grid.lineWidth) {
            rowChars[column + k] = ' ';
            ++grid.lineLength[row];
          }
        }
        column += grid.tabLength;
      }
    } else if (!started && c == ' ') {
      ++indent;
    } else {
      if (!started) {
        started = true;
        column = indent;
        grid.lineLength[row] = indent < grid.lineWidth ? indent : grid.lineWidth;
      }
      if (column < grid.lineWidth) {
        rowChars[column] = static_cast<char>(c);
        ++grid.lineLength[row];
      } else if (c != ' ') {
        tooLong = true;
      }
      ++column;
    }
  }
  if (tooMany || tooLong) {
    ClearTextGrid(grid, 0);
    return tooLong ? kGridLineTooLong : kGridTooManyLines;
  }
  return kGridLoaded;
}

void SetGridFileName(TextGrid& grid, const char* name) {
  std::strncpy(grid.fileName, name, sizeof grid.fileName - 1);
  grid.fileName[sizeof grid.fileName - 1] = '\0';
}

}  // namespace

namespace {

// What a load replaces, kept so that a read error can give the text back as it was.
struct GridSnapshot {
  std::vector<char> chars;
  std::vector<int> lineIndex, lineLength;
  char fileName[100] = {};
  int lineCount = 1, highestLineCount = 0;
};

// Lines at and above the high-water mark lie in their own rows (a clearing puts every line there,
// and only lines below the mark are ever moved), so the order below it is all a snapshot keeps.
void TakeSnapshot(const TextGrid& g, GridSnapshot& s) {
  const std::size_t rows = static_cast<std::size_t>(g.readyRows);
  s.chars.assign(g.chars, g.chars + rows * static_cast<std::size_t>(g.lineWidth));
  const int ordered = std::min(g.maxLines, std::max(g.highestLineCount, g.lineCount) + 1);
  s.lineIndex.assign(g.lineIndex, g.lineIndex + ordered);
  s.lineLength.assign(g.lineLength, g.lineLength + rows);
  std::memcpy(s.fileName, g.fileName, sizeof s.fileName);
  s.lineCount = g.lineCount;
  s.highestLineCount = g.highestLineCount;
}

// Rows the failed load made ready beyond the snapshot are blank with length 0 and stay ready.
void RestoreSnapshot(TextGrid& g, const GridSnapshot& s) {
  std::copy(s.chars.begin(), s.chars.end(), g.chars);
  std::copy(s.lineIndex.begin(), s.lineIndex.end(), g.lineIndex);
  std::copy(s.lineLength.begin(), s.lineLength.end(), g.lineLength);
  std::memcpy(g.fileName, s.fileName, sizeof g.fileName);
  g.lineCount = s.lineCount;
  g.highestLineCount = std::max(g.highestLineCount, s.highestLineCount);
}

}  // namespace

int LoadTextGrid(TextGrid& grid, const char* name) {
  // A cut name would be another file, which a later save would write.
  if (name == nullptr || std::strlen(name) >= sizeof grid.fileName) return kGridCannotOpen;
  if (!FileExists(name)) {
    CheckFileAccess("");
    ClearTextGrid(grid, 0);
    SetGridFileName(grid, name);
    return kGridLoaded;
  }
  if (!IsFileReadable(name)) return kGridNotReadable;
  // Opened before anything changes: a file that cannot be opened leaves the text and its name.
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr) return kGridCannotOpen;
  GridSnapshot before;
  TakeSnapshot(grid, before);
  ClearTextGrid(grid, 0);
  SetGridFileName(grid, name);
  int status = FillTextGrid(grid, [f] { return std::fgetc(f); });
  // A text cut short by a read error is no text: the one before stays, with its name.
  if (std::ferror(f)) {
    RestoreSnapshot(grid, before);
    status = kGridCannotOpen;
  } else {
    CheckFileAccess(name);
  }
  std::fclose(f);
  return status;
}

int LoadTextGridFromMemory(TextGrid& grid, const char* name, std::string_view text) {
  ClearTextGrid(grid, 0);
  SetGridFileName(grid, name);
  std::size_t i = 0;
  return FillTextGrid(grid, [&] { return i < text.size() ? static_cast<unsigned char>(text[i++]) : EOF; });
}

void FreeTextGridStore(TextGrid& grid) {
  delete[] grid.chars;
  grid.chars = nullptr;
  delete[] grid.lineLength;
  grid.lineLength = nullptr;
}

void InitInputText(char* chars, int maxLines, int lineWidth, int tabLength) {
  InitTextGrid(gInputText, chars, 0, maxLines, lineWidth, tabLength);
  gInputTextChanged = false;
}

TextGrid* GetInputText() { return &gInputText; }
const int* GetInputLineArray() { return gInputText.lineIndex; }
int GetInputLineCount() { return gInputText.lineCount; }

int LoadInputText(int& status, int& count, const char* name) {
  if (gInputText.chars == nullptr) {
    status = kGridCannotOpen;
    return 0;
  }
  status = LoadTextGrid(gInputText, name);
  if (status != kGridLoaded) return 0;
  count = gInputText.lineCount;
  return 1;
}

// A text loaded or cleared is set up afresh: edits of the one it replaced do not count.
int LoadInputTextFile(const char* name) {
  gInputTextChanged = false;
  return LoadTextGrid(gInputText, name);
}

void ClearInputText() {
  gInputTextChanged = false;
  ClearTextGrid(gInputText, 0);
}

int IsInputTextEmpty() {
  return gInputText.lineCount == 1 && gInputText.fileName[0] == '\0' && !gInputTextChanged ? 1 : 0;
}

void MarkInputTextChanged() { gInputTextChanged = true; }

void SetInputTextReleaseHook(void (*hook)()) { gReleaseHook = hook; }

void FreeInputText() {
  if (gReleaseHook != nullptr) gReleaseHook();
  delete[] gInputText.lineIndex;
  delete[] gInputText.lineLength;
  gInputText = TextGrid{};
}

}  // namespace tirmex
