#pragma once
// The line store of a text window: rows of blank-filled characters with one attribute byte each,
// logical lines mapped to physical rows (rows freed by deleted lines are reused first), and a ring
// mode in which writing past the last row reuses the oldest one, so that a rolling table keeps the
// newest lines. Lines and columns count from 0. A text handed out by GetStoreLineText lives in one
// shared buffer until the next call.
#include <cstdint>
#include <vector>

namespace tirmex {

constexpr int kMaxStoreColumns = 255;
constexpr int kStoreLineBuffer = 256;
constexpr int kFindForward = 2;

struct TextWindowStore {
  std::vector<char> characters;             // rows x columns, row-major by physical row
  std::vector<std::uint8_t> attributes;     // one per character, 0 plain
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<std::int32_t> visibleLength;  // per physical row: last non-blank + 1
  std::vector<std::int32_t> lineLength;     // per physical row, trailing blanks included
  std::vector<std::int32_t> lineOrder;      // logical line -> physical row
  std::int32_t freeCount = 0;
  std::vector<std::int32_t> freeStack;
  std::int32_t lastAllocatedRow = -1;
  std::int32_t highestLine = -1;
  std::int32_t ringFlag = 0;
  std::int32_t ringOffset = 0;
};

// 1, or 0 with nothing allocated (also for no rows, no columns or more than 255 columns).
int CreateTextWindowStore(TextWindowStore& store, int rows, int columns);
// 1 with the store larger and blank, or 0 with the old arrays and contents kept.
int GrowTextWindowStore(TextWindowStore& store, int extraRows, int extraColumns);
void BlankTextWindowStore(TextWindowStore& store);
void ClearTextWindowStore(TextWindowStore& store);
void FreeTextWindowStore(TextWindowStore& store);
void SetStoreRingMode(TextWindowStore& store, int flag);

// Writes up to count characters of the text (never past its NUL) at the column, the rest of the
// line moving right and cut at the row's end. A line past the last row reuses the oldest row in ring
// mode, else it is dropped with a spy line.
void InsertTextLine(TextWindowStore& store, int line, int column, const char* text, int count);
void DeleteTextChars(TextWindowStore& store, int line, int column, int count);
void ReplaceTextChars(TextWindowStore& store, int line, int column, int count, const char* text);
// In ring mode line 0 is the oldest line still held.
const char* GetStoreLineText(const TextWindowStore& store, int line, int firstColumn, int width);
int StoreMaxLineLength(const TextWindowStore& store);
void UpdateVisibleLength(TextWindowStore& store, int row);
// A physical row (-1 when none is left).
int AllocateStoreRow(TextWindowStore& store);
// The empty line's physical row, or -1 when the store has no room for another line.
int InsertStoreLine(TextWindowStore& store, int line);
void DeleteStoreLine(TextWindowStore& store, int line);
// Direction 2 searches forward from the position through the later lines, any other backward
// through the earlier ones. 1 with the place found, else 0.
int FindStoreText(const TextWindowStore& store, const char* text, int line, int column, int direction, int* outLine,
                  int* outColumn);
void SetStoreAttributes(TextWindowStore& store, int line, int column, int count, int value);
// The attribute at the position; when non-zero, the first and last column of its run.
int AttributeRunBounds(const TextWindowStore& store, int line, int column, int* first, int* last);
void TrimStoreLines(TextWindowStore& store);

}  // namespace tirmex
