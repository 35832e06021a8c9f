// The line store of the text windows.
#include "gui/toolkit/text_window_store.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>

#include "gui/xlayer/diagnostics.hpp"

namespace tirmex {

namespace {

// Keeps a window's lines in fixed rows of characters and finds each line through the map
// lineOrder, so inserting or deleting a line moves map entries and no text. Writes go from
// InsertTextLine through ExtendTo, which gives missing lines a physical row, to WriteIntoRow,
// which shifts the row's tail and updates its lengths. Deleted rows go to freeStack, and
// AllocateStoreRow takes them from there before touching fresh ones. CreateTextWindowStore has to
// succeed first, since an empty store has no valid line. Readers of GetStoreLineText share this
// one buffer, so a text must be used or copied before the next call.
std::array<char, kStoreLineBuffer> gLineText{};

std::size_t At(const TextWindowStore& s, int row, int column) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(s.columns) + static_cast<std::size_t>(column);
}
std::size_t Index(int i) { return static_cast<std::size_t>(i); }

char* RowText(TextWindowStore& s, int row) { return s.characters.data() + At(s, row, 0); }
const char* RowText(const TextWindowStore& s, int row) { return s.characters.data() + At(s, row, 0); }
std::uint8_t* RowAttributes(TextWindowStore& s, int row) { return s.attributes.data() + At(s, row, 0); }

// False for every line of an empty store, whose highestLine is -1. RowOf does no check of its own,
// so its callers test this first or have just created the line.
bool IsLine(const TextWindowStore& s, int line) { return line >= 0 && line <= s.highestLine && line < s.rows; }
int RowOf(const TextWindowStore& s, int line) { return s.lineOrder[Index(line)]; }

void BlankRow(TextWindowStore& s, int row) {
  std::fill_n(RowText(s, row), s.columns, ' ');
  std::fill_n(RowAttributes(s, row), s.columns, 0);
  s.visibleLength[Index(row)] = 0;
  s.lineLength[Index(row)] = 0;
}

// Sized arrays for rows x columns, or false when memory is short.
bool Allocate(TextWindowStore& s, int rows, int columns) {
  // The sizes are set last, after every array exists. A failure part way can leave some arrays
  // filled, so callers discard the store they passed.
  try {
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    s.characters.assign(cells, ' ');
    s.attributes.assign(cells, 0);
    s.visibleLength.assign(Index(rows), 0);
    s.lineLength.assign(Index(rows), 0);
    s.lineOrder.assign(Index(rows), 0);
    s.freeStack.assign(Index(rows), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.rows = rows;
  s.columns = columns;
  return true;
}

// The limit of 255 columns leaves room for the closing NUL in the 256-character line buffer and
// lets a whole row fit the tail copies of WriteIntoRow.
bool IsStoreSize(int rows, int columns) { return rows > 0 && columns > 0 && columns <= kMaxStoreColumns; }

// A physical row for every line up to `line`, in allocation order.
bool ExtendTo(TextWindowStore& s, int line) {
  while (s.highestLine < line) {
    const int row = AllocateStoreRow(s);
    if (row < 0) return false;
    ++s.highestLine;
    s.lineOrder[Index(s.highestLine)] = row;
    BlankRow(s, row);
  }
  return true;
}

int TextLength(const char* text, int count) {
  return text != nullptr && count > 0 ? static_cast<int>(strnlen(text, Index(count))) : 0;
}

// Expects a column inside the row. With "abcdef" in a row of 7 columns, "XY" at column 2 gives a
// tail of 4, m = 2 and kept = min(4, 3) = 3, so the row becomes "abXYcde" and the f is cut. A
// column beyond the line's end leaves blanks in the gap, which count towards lineLength.
void WriteIntoRow(TextWindowStore& s, int row, int column, const char* text, int count) {
  char* chars = RowText(s, row);
  std::uint8_t* attrs = RowAttributes(s, row);
  const int length = s.lineLength[Index(row)];
  // The tail from the column on moves behind the new characters.
  std::array<char, kStoreLineBuffer> tail{};
  std::array<std::uint8_t, kStoreLineBuffer> tailAttrs{};
  const int tailLength = column < length ? length - column : 0;
  // The tail is saved first because the new characters overwrite the place it is copied from.
  std::copy_n(chars + column, tailLength, tail.data());
  std::copy_n(attrs + column, tailLength, tailAttrs.data());
  const int m = std::min(TextLength(text, count), s.columns - column);
  std::copy_n(text, std::max(m, 0), chars + column);
  const int kept = std::min(tailLength, s.columns - column - m);
  std::copy_n(tail.data(), kept, chars + column + m);
  s.lineLength[Index(row)] = column + m + kept;
  UpdateVisibleLength(s, row);
  // Attributes travel with the characters they belong to, and inserted characters start plain.
  // When writing at or after the line's end there is no tail, and the attributes already set on
  // those cells stay.
  if (tailLength > 0) {
    std::fill_n(attrs + column, m, 0);
    std::copy_n(tailAttrs.data(), kept, attrs + column + m);
    std::fill(attrs + column + m + kept, attrs + s.columns, 0);
  }
}

}  // namespace

int CreateTextWindowStore(TextWindowStore& store, int rows, int columns) {
  // The store is emptied before the size test and again after a failed allocation, so a result of
  // 0 leaves no rows and later calls find no line in it.
  store = TextWindowStore{};
  if (!IsStoreSize(rows, columns) || !Allocate(store, rows, columns)) {
    store = TextWindowStore{};
    return 0;
  }
  BlankTextWindowStore(store);
  return 1;
}

int GrowTextWindowStore(TextWindowStore& store, int extraRows, int extraColumns) {
  const long long rows = static_cast<long long>(store.rows) + extraRows;
  const long long columns = static_cast<long long>(store.columns) + extraColumns;
  if (extraRows < 0 || extraColumns < 0 || !IsStoreSize(static_cast<int>(std::min<long long>(rows, 1 << 30)),
                                                        static_cast<int>(std::min<long long>(columns, 1 << 30))))
    return 0;
  // The larger arrays are built aside and moved in only when complete, which is what keeps the old
  // contents on failure. The ring flag has to be carried over by hand because a new store starts
  // with it off.
  TextWindowStore grown;
  grown.ringFlag = store.ringFlag;
  if (!Allocate(grown, static_cast<int>(rows), static_cast<int>(columns))) return 0;
  store = std::move(grown);
  BlankTextWindowStore(store);
  return 1;
}

// Keeps the sizes and the ring flag but forgets every line, the free rows and the ring position.
// Fresh rows are handed out from 0 again.
void BlankTextWindowStore(TextWindowStore& s) {
  for (int i = 0; i < s.rows; ++i) s.lineOrder[Index(i)] = i;
  std::fill(s.characters.begin(), s.characters.end(), ' ');
  std::fill(s.attributes.begin(), s.attributes.end(), 0);
  std::fill(s.visibleLength.begin(), s.visibleLength.end(), 0);
  std::fill(s.lineLength.begin(), s.lineLength.end(), 0);
  s.freeCount = 0;
  s.lastAllocatedRow = -1;
  s.highestLine = -1;
  s.ringOffset = 0;
}

void ClearTextWindowStore(TextWindowStore& store) { BlankTextWindowStore(store); }

void FreeTextWindowStore(TextWindowStore& store) { store = TextWindowStore{}; }

void SetStoreRingMode(TextWindowStore& store, int flag) { store.ringFlag = flag; }

void InsertTextLine(TextWindowStore& s, int line, int column, const char* text, int count) {
  if (column < 0 || column >= s.columns || line < 0 || text == nullptr) return;
  if (line >= s.rows) {
    if (s.ringFlag == 0) {
      SpyPrintf("could not insert text at line %d\n", line);
      return;
    }
    const int target = s.ringOffset % s.rows;
    DeleteTextChars(s, target, 0, s.columns);
    InsertTextLine(s, target, column, text, TextLength(text, count));
    ++s.ringOffset;
    return;
  }
  if (line > s.highestLine && !ExtendTo(s, line)) return;
  WriteIntoRow(s, RowOf(s, line), column, text, count);
}

void DeleteTextChars(TextWindowStore& s, int line, int column, int count) {
  if (!IsLine(s, line) || column < 0 || count <= 0) return;
  const int row = RowOf(s, line);
  const int length = s.lineLength[Index(row)];
  if (length == 0 || column >= length) return;
  // A count beyond the line's end is cut to what is there, so passing s.columns empties the line.
  // The cells freed at the end become blank and plain, which later writes beyond the line's end
  // rely on.
  count = std::min(count, length - column);
  char* chars = RowText(s, row);
  std::uint8_t* attrs = RowAttributes(s, row);
  std::copy(chars + column + count, chars + s.columns, chars + column);
  std::fill(chars + s.columns - count, chars + s.columns, ' ');
  std::copy(attrs + column + count, attrs + s.columns, attrs + column);
  std::fill(attrs + s.columns - count, attrs + s.columns, 0);
  s.lineLength[Index(row)] = length - count;
  UpdateVisibleLength(s, row);
}

void ReplaceTextChars(TextWindowStore& s, int line, int column, int count, const char* text) {
  // Deleting first makes room, so in a full row the tail is cut only by as much as the new text is
  // longer. "abcdef" with 2 characters at column 1 replaced by "XYZ" becomes "aXYZdef". A null
  // text just deletes.
  DeleteTextChars(s, line, column, count);
  InsertTextLine(s, line, column, text, TextLength(text, kStoreLineBuffer));
}

const char* GetStoreLineText(const TextWindowStore& s, int line, int firstColumn, int width) {
  gLineText[0] = '\0';
  if (s.rows <= 0 || line < 0 || firstColumn < 0) return gLineText.data();
  if (s.ringFlag != 0 && s.ringOffset > 0) line = (s.ringOffset % s.rows + line) % s.rows;
  if (!IsLine(s, line)) return gLineText.data();
  const int row = RowOf(s, line);
  const int start = std::min(firstColumn, s.columns - 1);
  int n = std::min(width, std::max(s.lineLength[Index(row)] - firstColumn, 0));
  // Also turns a negative width into an empty text and keeps n within the row, so the NUL fits the
  // buffer.
  n = std::clamp(n, 0, s.columns - start);
  std::copy_n(RowText(s, row) + start, n, gLineText.data());
  gLineText[Index(n)] = '\0';
  return gLineText.data();
}

int StoreMaxLineLength(const TextWindowStore& s) {
  // Looks at physical rows, used or not. Freed rows do not distort the result because
  // DeleteStoreLine blanks them and sets their length to 0.
  return s.lineLength.empty() ? 0 : *std::max_element(s.lineLength.begin(), s.lineLength.end());
}

void UpdateVisibleLength(TextWindowStore& s, int row) {
  if (row < 0 || row >= s.rows) return;
  const char* chars = RowText(s, row);
  // Starts from lineLength, so that must be set before the call. A line "ab  " of length 4 gets 2,
  // and an all-blank line gets 0.
  int n = s.lineLength[Index(row)];
  while (n > 0 && chars[n - 1] == ' ') --n;
  s.visibleLength[Index(row)] = n;
}

int AllocateStoreRow(TextWindowStore& s) {
  // The row freed last is reused first. The caller must enter the row in lineOrder, since nothing
  // else records that it is taken.
  if (s.freeCount > 0) return s.freeStack[Index(--s.freeCount)];
  if (s.lastAllocatedRow + 1 >= s.rows) return -1;
  return ++s.lastAllocatedRow;
}

int InsertStoreLine(TextWindowStore& s, int line) {
  if (line < 0 || line >= s.rows) return -1;
  if (line > s.highestLine) return ExtendTo(s, line) ? RowOf(s, line) : -1;
  // Every row holds a line: the later lines have nowhere to move.
  if (s.highestLine + 1 >= s.rows) return -1;
  const int row = AllocateStoreRow(s);
  if (row < 0) return -1;
  ++s.highestLine;
  for (int l = s.highestLine; l > line; --l) s.lineOrder[Index(l)] = s.lineOrder[Index(l - 1)];
  s.lineOrder[Index(line)] = row;
  BlankRow(s, row);
  return row;
}

void DeleteStoreLine(TextWindowStore& s, int line) {
  if (!IsLine(s, line)) return;
  const int row = RowOf(s, line);
  BlankRow(s, row);
  // The stack has one slot per row and a row is either mapped to a line or free, so the push stays
  // in range.
  s.freeStack[Index(s.freeCount++)] = row;
  for (int l = line; l < s.highestLine; ++l) s.lineOrder[Index(l)] = s.lineOrder[Index(l + 1)];
  --s.highestLine;
}

int FindStoreText(const TextWindowStore& s, const char* text, int line, int column, int direction, int* outLine,
                  int* outColumn) {
  const int n = TextLength(text, kStoreLineBuffer);
  if (n == 0 || !IsLine(s, line) || column < 0) return 0;
  const std::string_view needle(text, Index(n));
  const int step = direction == kFindForward ? 1 : -1;
  for (int l = line; l >= 0 && l <= s.highestLine; l += step) {
    const int row = RowOf(s, l);
    // The searched text ends at lineLength, so trailing blanks of the line can match but the
    // filler behind it cannot. A match does not run on into the next line.
    const std::string_view hay(RowText(s, row), Index(s.lineLength[Index(row)]));
    std::size_t at = std::string_view::npos;
    if (step > 0) {
      // Forward accepts a match at the position itself, so repeating a search needs the found
      // column + 1. Backward can be repeated with the found column unchanged; from column 0 it
      // goes straight to the earlier line.
      const std::size_t from = l == line ? Index(column) : 0;
      if (from <= hay.size()) at = hay.find(needle, from);
    } else if (l != line) {
      at = hay.rfind(needle);
    } else if (column > 0) {
      // Backward: a match that starts before the position.
      at = hay.rfind(needle, Index(column - 1));
    }
    if (at != std::string_view::npos) {
      if (outLine != nullptr) *outLine = l;
      if (outColumn != nullptr) *outColumn = static_cast<int>(at);
      return 1;
    }
  }
  return 0;
}

void SetStoreAttributes(TextWindowStore& s, int line, int column, int count, int value) {
  if (!IsLine(s, line) || column < 0 || column >= s.columns || count <= 0) return;
  // The range is cut at the row's end, not the line's end, so blank cells behind the text can be
  // marked too. Only the low 8 bits of the value are kept.
  std::fill_n(RowAttributes(s, RowOf(s, line)) + column, std::min(count, s.columns - column),
              static_cast<std::uint8_t>(value));
}

int AttributeRunBounds(const TextWindowStore& s, int line, int column, int* first, int* last) {
  if (!IsLine(s, line) || column < 0 || column >= s.columns) return 0;
  const std::uint8_t* attrs = s.attributes.data() + At(s, RowOf(s, line), 0);
  // With attributes 0 0 3 3 3 0, column 3 returns 3 with first = 2 and last = 4. For a plain cell
  // or a bad position the outputs are left untouched.
  const std::uint8_t value = attrs[column];
  if (value == 0) return 0;
  int a = column, b = column;
  while (a > 0 && attrs[a - 1] == value) --a;
  while (b + 1 < s.columns && attrs[b + 1] == value) ++b;
  if (first != nullptr) *first = a;
  if (last != nullptr) *last = b;
  return value;
}

void TrimStoreLines(TextWindowStore& s) {
  for (int l = 0; l <= s.highestLine; ++l) {
    const int row = RowOf(s, l);
    // Only the length shrinks; the cells given up are blanks already, so the text needs no change.
    s.lineLength[Index(row)] = s.visibleLength[Index(row)];
  }
}

}  // namespace tirmex
