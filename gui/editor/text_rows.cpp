/*
 * Moves text between files and a caller's flat array of fixed-width, NUL-terminated rows, where an
 * empty row is one whose first byte is NUL. Reading fills the array directly; writing gathers the
 * whole text in memory and hands it to ReplaceFileContents in one piece. It also turns code page
 * 437 codes into one-character Latin-1 strings.
 */
#include "gui/editor/text_rows.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

#include <sys/stat.h>

#include "gui/editor/file_write.hpp"

namespace tirmex {
namespace {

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

unsigned char Cp437ToLatin1(int code) {
  if (code == 21) return 0xA7;
  if (code < 32 || code == 127) return 0;
  if (code < 127) return static_cast<unsigned char>(code);
  return kCp437High[code - 128];
}

}  // namespace

// A code without a glyph still returns 1, but text is then empty, so callers must not take 1 to
// mean a visible character.
int LookupLatin1Char(int code, char* text, int& codeOut) {
  if (code < 0 || code > 255) return 0;
  text[0] = static_cast<char>(Cp437ToLatin1(code));
  text[1] = '\0';
  codeOut = code;
  return 1;
}

// Only rows the file reaches are set, so call ClearTextRows first if old rows must not remain.
void ReadTextRows(const char* name, char* rows, int maxRows, int rowWidth, int tabLength) {
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr || maxRows <= 0 || rowWidth <= 1) {
    if (f != nullptr) std::fclose(f);
    return;
  }
  int row = 0, col = 0;
  auto put = [&](char ch) {
    if (col >= rowWidth - 1) {
      ++row;
      col = 0;
      // A long line can run out of rows in the middle of a tab or a wrap; this check stops the
      // write past the array.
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
      // A NUL byte from the file would end the row early, so it is stored as a space.
      put(c == '\0' ? ' ' : static_cast<char>(c));
    }
  }
  std::fclose(f);
}

void ClearTextRows(char* rows, int count, int rowWidth) {
  for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i) * rowWidth] = '\0';
}

// Looks strictly after the given row, so -1 asks about the whole array.
int HasTextAfterRow(const char* rows, int count, int rowWidth, int row) {
  for (int i = row + 1; i < count; ++i)
    if (rows[static_cast<std::size_t>(i) * rowWidth] != '\0') return 1;
  return 0;
}

void WriteTextRows(const char* name, const char* rows, int count, int rowWidth) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const char* r = rows + static_cast<std::size_t>(i) * rowWidth;
    for (int k = 0; k < rowWidth && r[k] != '\0'; ++k) text += r[k];
    // Rows "a", "", "b", "" are written as "a\n\nb": the inner empty row is kept, the trailing one
    // is not.
    if (HasTextAfterRow(rows, count, rowWidth, i)) text += '\n';
  }
  // An existing file keeps its mode; the old text stays whole until the new one is on disk.
  struct stat st {};
  // The mask drops the file-type bits of st_mode. stat follows a symbolic link, so the mode is
  // that of the file the link leads to.
  const unsigned mode = stat(name, &st) == 0 ? (st.st_mode & 07777u) : 0644u;
  ReplaceFileContents(name, text, mode);
}

// The buffer is static and shared, so its contents last only until the next user writes to it.
char* GetTextGridScratch() { return gScratch; }

}  // namespace tirmex
