/*
 * Holds text as a fixed grid of characters and loads it from a file or from memory. Both loaders
 * clear the grid, set its name and feed FillTextGrid one character at a time. The functions on the
 * input text apply the same code to one shared grid, which InitInputText must set up first. Apart
 * from the grid, the row functions read and write plain arrays of NUL-terminated rows, and a
 * lookup turns code page 437 codes into Latin-1 text.
 */
#include "gui/editor/text_grid.hpp"

#include <cstdio>
#include <cstring>
#include <new>

#include "gui/editor/file_state.hpp"

namespace tirmex {
namespace {

TextGrid gInputText;
// Set by MarkInputTextChanged and reset only by InitInputText; clearing or loading the text leaves
// it as it is.
bool gInputTextChanged = false;
char gScratch[1024];

struct Latin1Entry {
  unsigned char character;
  unsigned char code;
};

// Code page 437 codes 128 to 255 as Latin-1 bytes; 0 where Latin-1 has no such glyph (or the
// glyph is deliberately left out, as for 230, 241, 250, 253 and 255).
constexpr unsigned char kCp437High[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 128
    0xC9, 0xE6, 0xC6, 0xD4, 0xD6, 0xD2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x00, 0x83,  // 144
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x00, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // 160
    0x00, 0x00, 0x00, '|',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 176
    0x00, 0x00, 0x00, 0x00, '-',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, '=',  0x00, 0x00,  // 192
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 208
    0x00, 0xDF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 224
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 240
};

// Expects 0 to 255, which its caller checks: after the tests above the last line only codes from
// 128 remain, so the index stays within 0 to 127.
unsigned char Cp437ToLatin1(int code) {
  if (code == 21) return 0xA7;
  if (code < 32 || code == 127) return 0;
  if (code < 127) return static_cast<unsigned char>(code);
  return kCp437High[code - 128];
}

}  // namespace

void BlankFillChars(char* chars, int columns, int rows) {
  if (chars == nullptr || columns <= 0 || rows <= 0) return;
  std::memset(chars, ' ', static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
}

// Empties the grid down to one empty line. Only rows up to the high-water mark are blanked, which
// saves work on a large grid, so code that adds lines must keep that mark current through
// UpdateTextGridHighWater. With keepChars the cells stay, but the lengths still become 0.
void ClearTextGrid(TextGrid& grid, int keepChars) {
  int n = grid.highestLineCount > 0 ? grid.highestLineCount : grid.maxLines;
  if (n > grid.maxLines) n = grid.maxLines;
  // Lines map to rows through lineIndex; clearing restores the identity, line i in row i.
  for (int i = 0; i < grid.maxLines; ++i) grid.lineIndex[i] = i;
  for (int r = 0; r < n; ++r) grid.lineLength[r] = 0;
  grid.lineCount = 1;
  grid.fileName[0] = '\0';
  if (!keepChars) BlankFillChars(grid.chars, grid.lineWidth, n);
  grid.highestLineCount = 1;
}

// The caller provides chars with room for maxLines * lineWidth cells; an earlier buffer is not
// freed here. The index arrays are owned by the grid, so on entry they must be null or come from
// new[].
void InitTextGrid(TextGrid& grid, char* chars, int keepChars, int maxLines, int lineWidth, int tabLength) {
  grid.chars = chars;
  grid.maxLines = maxLines;
  grid.lineWidth = lineWidth;
  grid.tabLength = tabLength;
  delete[] grid.lineIndex;
  delete[] grid.lineLength;
  grid.lineIndex = new int[static_cast<std::size_t>(maxLines)];
  grid.lineLength = new int[static_cast<std::size_t>(maxLines)];
  // Zero makes ClearTextGrid treat every row as used, which the fresh, uninitialised lineLength
  // array needs.
  grid.highestLineCount = 0;
  ClearTextGrid(grid, keepChars);
}

void UpdateTextGridHighWater(TextGrid& grid) {
  if (grid.lineCount > grid.highestLineCount) grid.highestLineCount = grid.lineCount;
}

namespace {

// Fills the cleared grid from a stream of characters (next() gives EOF at the end): the rules of a
// file's loading, shared by a text held in memory.
template <class NextChar>
int FillTextGrid(TextGrid& grid, NextChar next) {
  int line = 0, column = 0, indent = 0;
  bool started = false, tooMany = false, tooLong = false;
  // A line feed ends its line; the next line begins only when a character follows, so a file whose
  // last line ends with a line feed has no extra empty line.
  bool pendingLine = false;
  int c;
  while (!tooMany && !tooLong && (c = next()) != EOF) {
    if (c == '\0' || c == '\r') continue;  // dropped (a carriage return of a CR LF file too)
    if (pendingLine) {
      pendingLine = false;
      // Tested only once a further character arrives, so a text of exactly maxLines lines passes
      // even with a final line feed.
      if (line + 1 < grid.maxLines) {
        ++line;
        ++grid.lineCount;
        UpdateTextGridHighWater(grid);
        column = 0;
        indent = 0;
        started = false;
      } else {
        tooMany = true;
        break;
      }
    }
    int row = grid.lineIndex[line];
    char* rowChars = grid.chars + static_cast<std::size_t>(row) * grid.lineWidth;
    if (c == '\n') {
      pendingLine = true;
    } else if (c == '\t') {
      if (!started) {
        // Leading blanks are only counted, as the cleared cells already hold spaces. A line of
        // blanks alone therefore keeps length 0.
        indent += grid.tabLength;
      } else {
        // A tab is always tabLength spaces and does not align to tab stops. Spaces beyond the
        // width are dropped, but column still moves the full distance, so a later visible
        // character is seen as too long.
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
        // With a tab length of 4, a tab followed by x sets length 4 here, and storing x in cell 4
        // makes it 5.
        grid.lineLength[row] = indent < grid.lineWidth ? indent : grid.lineWidth;
      }
      if (column < grid.lineWidth) {
        rowChars[column] = static_cast<char>(c);
        // Spaces past the right edge are dropped silently; any other character there fails the
        // whole load.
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

// A name with no file behind it succeeds as an empty text bearing that name. An unreadable file is
// refused before the grid is touched, so the old text survives. The name must not point into
// grid.fileName, which is emptied before the copy.
int LoadTextGrid(TextGrid& grid, const char* name) {
  if (!FileExists(name)) {
    CheckFileAccess("");
    ClearTextGrid(grid, 0);
    SetGridFileName(grid, name);
    return kGridLoaded;
  }
  if (!IsFileReadable(name)) return kGridNotReadable;
  ClearTextGrid(grid, 0);
  SetGridFileName(grid, name);
  CheckFileAccess(name);
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr) return kGridCannotOpen;
  int status = FillTextGrid(grid, [f] { return std::fgetc(f); });
  std::fclose(f);
  return status;
}

int LoadTextGridFromMemory(TextGrid& grid, const char* name, std::string_view text) {
  ClearTextGrid(grid, 0);
  SetGridFileName(grid, name);
  std::size_t i = 0;
  // The cast keeps byte 0xFF from turning into a negative value that could equal EOF.
  return FillTextGrid(grid, [&] { return i < text.size() ? static_cast<unsigned char>(text[i++]) : EOF; });
}

void FreeTextGridStore(TextGrid& grid) {
  delete[] grid.chars;
  grid.chars = nullptr;
  delete[] grid.lineLength;
  grid.lineLength = nullptr;
}

// Returns 0 only for a code outside 0 to 255. A code without a glyph still returns 1, with an
// empty text; code 196 gives "-".
int LookupLatin1Char(int code, char* text, int& codeOut) {
  if (code < 0 || code > 255) return 0;
  text[0] = static_cast<char>(Cp437ToLatin1(code));
  text[1] = '\0';
  codeOut = code;
  return 1;
}

void InitInputText(char* chars, int maxLines, int lineWidth, int tabLength) {
  InitTextGrid(gInputText, chars, 0, maxLines, lineWidth, tabLength);
  gInputTextChanged = false;
}

TextGrid* GetInputText() { return &gInputText; }
const int* GetInputLineArray() { return gInputText.lineIndex; }
int GetInputLineCount() { return gInputText.lineCount; }

// count is written only on success, status in every case.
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

int LoadInputTextFile(const char* name) { return LoadTextGrid(gInputText, name); }

void ClearInputText() { ClearTextGrid(gInputText, 0); }

// Judges by line count, name and changed mark, not by characters: one loaded line under a file
// name is not empty.
int IsInputTextEmpty() {
  return gInputText.lineCount == 1 && gInputText.fileName[0] == '\0' && !gInputTextChanged ? 1 : 0;
}

void MarkInputTextChanged() { gInputTextChanged = true; }

// Frees the index arrays only; the character buffer came in through InitInputText, and just the
// pointer to it is dropped.
void FreeInputText() {
  delete[] gInputText.lineIndex;
  delete[] gInputText.lineLength;
  gInputText = TextGrid{};
}

// Fills rows from the file, wrapping long lines. Rows beyond the last one reached keep their old
// contents, as do all rows if the file cannot be opened.
void ReadTextRows(const char* name, char* rows, int maxRows, int rowWidth, int tabLength) {
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr || maxRows <= 0 || rowWidth <= 1) {
    if (f != nullptr) std::fclose(f);
    return;
  }
  int row = 0, col = 0;
  auto put = [&](char ch) {
    // Keeps one cell for the terminator and wraps only when another character comes: with rowWidth
    // 5, "abcdef" becomes "abcd" and "ef", and "abcd" alone takes one row.
    if (col >= rowWidth - 1) {
      ++row;
      col = 0;
      if (row >= maxRows) return;
    }
    char* r = rows + static_cast<std::size_t>(row) * rowWidth;
    r[col++] = ch;
    r[col] = '\0';
  };
  rows[0] = '\0';
  int c;
  while (row < maxRows && (c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      ++row;
      col = 0;
      if (row < maxRows) rows[static_cast<std::size_t>(row) * rowWidth] = '\0';
    } else if (c == '\t') {
      for (int k = 0; k < tabLength && row < maxRows; ++k) put(' ');
    } else {
      put(c == '\0' ? ' ' : static_cast<char>(c));
    }
  }
  std::fclose(f);
}

void ClearTextRows(char* rows, int count, int rowWidth) {
  for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i) * rowWidth] = '\0';
}

int HasTextAfterRow(const char* rows, int count, int rowWidth, int row) {
  for (int i = row + 1; i < count; ++i)
    if (rows[static_cast<std::size_t>(i) * rowWidth] != '\0') return 1;
  return 0;
}

void WriteTextRows(const char* name, const char* rows, int count, int rowWidth) {
  std::remove(name);
  std::FILE* f = std::fopen(name, "a");
  if (f == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const char* r = rows + static_cast<std::size_t>(i) * rowWidth;
    for (int k = 0; k < rowWidth && r[k] != '\0'; ++k) std::fprintf(f, "%c", r[k]);
    // Line feeds go only between rows up to the last one with text, so trailing empty rows are not
    // written and the file ends without a line feed.
    if (HasTextAfterRow(rows, count, rowWidth, i)) std::fputc('\n', f);
  }
  std::fclose(f);
}

// One static buffer of 1024 bytes for all callers; each use overwrites the last.
char* GetTextGridScratch() { return gScratch; }

}  // namespace tirmex
