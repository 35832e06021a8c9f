// The text windows' line store: insertion with its attributes, deletion, replacement, the texts
// handed out, searching, attribute runs, the row allocation and the ring of a rolling table.
#include "gui/toolkit/text_window_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/xlayer/diagnostics.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

// Checks the line store through its functions and its raw arrays, with no window involved. A line
// number leads through lineOrder to a row, and characters, attributes and both lengths are kept by
// row, so the helpers that read the arrays look the row up first. Line reads through the store's
// own text function instead, so what callers get and what is held are both compared. Each test
// makes its own store, and the test of a full store also moves to a directory of its own, where it
// reads the log.
std::string Line(const TextWindowStore& s, int line) { return GetStoreLineText(s, line, 0, kMaxStoreColumns); }
// The array is read directly, so the line must already have a row and n must not exceed the column
// count; a larger n would run on into the attributes of the next row.
std::vector<int> Attributes(const TextWindowStore& s, int line, int n) {
  std::vector<int> a;
  const int row = s.lineOrder[static_cast<std::size_t>(line)];
  for (int c = 0; c < n; ++c) a.push_back(s.attributes[static_cast<std::size_t>(row * s.columns + c)]);
  return a;
}
// The length without trailing blanks: "abcdef" followed by two blanks has line length 8 but
// visible length 6.
int VisibleLength(const TextWindowStore& s, int line) {
  return s.visibleLength[static_cast<std::size_t>(s.lineOrder[static_cast<std::size_t>(line)])];
}
int LineLength(const TextWindowStore& s, int line) {
  return s.lineLength[static_cast<std::size_t>(s.lineOrder[static_cast<std::size_t>(line)])];
}

TEST(TextWindowStore, EditsOfOneLine) {
  // Each case starts from "abcdef" with attributes 1 to 6 in a store of 10 columns.
  enum Op { kInsert, kDelete, kReplace };
  struct Case {
    Op op;
    int column, count;
    const char* text;
    std::string after;
    int length, visible;
    std::vector<int> attributes;  // of the first 8 columns
  };
  // Inserted cells get attribute 0, and the cells behind them take their own attributes along. For
  // a replacement the count is what is taken out, and the text goes in whole: "cd" out of "abcdef"
  // and "XYZ" in gives length 6 - 2 + 3 = 7, with attributes 5 and 6 now at columns 5 and 6.
  const Case cases[] = {
      {kInsert, 2, 2, "XY", "abXYcdef", 8, 8, {1, 2, 0, 0, 3, 4, 5, 6}},
      {kInsert, 0, 1, "Z", "Zabcdef", 7, 7, {0, 1, 2, 3, 4, 5, 6, 0}},
      {kInsert, 6, 3, "ghi", "abcdefghi", 9, 9, {1, 2, 3, 4, 5, 6, 0, 0}},
      {kInsert, 8, 1, "Z", "abcdef  Z", 9, 9, {1, 2, 3, 4, 5, 6, 0, 0}},    // past the end: blanks between
      {kInsert, 4, 5, "VWXYZ", "abcdVWXYZe", 10, 10, {1, 2, 3, 4, 0, 0, 0, 0}},  // the tail is cut at the row end
      {kInsert, 2, 3, "  ", "ab  cdef", 8, 8, {1, 2, 0, 0, 3, 4, 5, 6}},    // the count never reads past the NUL
      {kInsert, 6, 2, "  ", "abcdef  ", 8, 6, {1, 2, 3, 4, 5, 6, 0, 0}},    // trailing blanks are not visible
      {kInsert, 10, 1, "Z", "abcdef", 6, 6, {1, 2, 3, 4, 5, 6, 0, 0}},      // column at the row end: nothing
      {kDelete, 1, 2, "", "adef", 4, 4, {1, 4, 5, 6, 0, 0, 0, 0}},
      {kDelete, 4, 9, "", "abcd", 4, 4, {1, 2, 3, 4, 0, 0, 0, 0}},          // cut to the line's end
      {kDelete, 6, 1, "", "abcdef", 6, 6, {1, 2, 3, 4, 5, 6, 0, 0}},        // at the line's end: nothing
      {kDelete, 0, 6, "", "", 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {kReplace, 2, 2, "XYZ", "abXYZef", 7, 7, {1, 2, 0, 0, 0, 5, 6, 0}},
  };
  for (const Case& c : cases) {
    TextWindowStore s;
    ASSERT_EQ(CreateTextWindowStore(s, 4, 10), 1);
    InsertTextLine(s, 0, 0, "abcdef", 6);
    // A different attribute on each character shows where every one of them ends up after the
    // edit.
    for (int i = 0; i < 6; ++i) SetStoreAttributes(s, 0, i, 1, i + 1);
    if (c.op == kInsert) InsertTextLine(s, 0, c.column, c.text, c.count);
    if (c.op == kDelete) DeleteTextChars(s, 0, c.column, c.count);
    if (c.op == kReplace) ReplaceTextChars(s, 0, c.column, c.count, c.text);
    const std::string what = std::to_string(c.op) + " at " + std::to_string(c.column) + " '" + c.text + "'";
    EXPECT_EQ(Line(s, 0), c.after) << what;
    EXPECT_EQ(LineLength(s, 0), c.length) << what;
    EXPECT_EQ(VisibleLength(s, 0), c.visible) << what;
    EXPECT_EQ(Attributes(s, 0, 8), c.attributes) << what;
    // Behind the line the row stays blank.
    const int row = s.lineOrder[0];
    // Read from the array because the text function stops at the line's length and would not show
    // characters left over from a deletion.
    for (int col = c.length; col < 10; ++col)
      EXPECT_EQ(s.characters[static_cast<std::size_t>(row * 10 + col)], ' ') << what << " column " << col;
  }
}

TEST(TextWindowStore, TextsHandedOutFromAColumn) {
  TextWindowStore s;
  ASSERT_EQ(CreateTextWindowStore(s, 4, 10), 1);
  InsertTextLine(s, 0, 0, "abcdef", 6);
  InsertTextLine(s, 1, 0, "abc   ", 6);
  struct Case {
    int line, first, width;
    std::string text;
  };
  // A start at or past the line's end, a width of 0, a line not yet filled and line numbers
  // outside the store all give an empty text. Trailing blanks that were inserted are handed out.
  const Case cases[] = {{0, 0, 100, "abcdef"}, {0, 2, 3, "cde"},   {0, 5, 9, "f"},   {0, 6, 9, ""}, {0, 8, 9, ""},
                        {0, 2, 0, ""},         {1, 0, 10, "abc   "}, {2, 0, 10, ""}, {-1, 0, 10, ""}, {9, 0, 10, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(GetStoreLineText(s, c.line, c.first, c.width), c.text) << c.line << " from " << c.first;
  EXPECT_EQ(StoreMaxLineLength(s), 6);
  EXPECT_EQ(VisibleLength(s, 1), 3);
  TrimStoreLines(s);
  EXPECT_EQ(LineLength(s, 1), 3);
  EXPECT_EQ(LineLength(s, 0), 6);
}

TEST(TextWindowStore, FindsTextForwardAndBackward) {
  TextWindowStore s;
  ASSERT_EQ(CreateTextWindowStore(s, 5, 20), 1);
  const char* lines[] = {"alpha beta", "gamma beta", "delta"};
  for (int i = 0; i < 3; ++i) InsertTextLine(s, i, 0, lines[i], 20);
  struct Case {
    const char* text;
    int line, column, direction;
    int found, atLine, atColumn;
  };
  const Case cases[] = {
      {"beta", 0, 0, kFindForward, 1, 0, 6},  {"beta", 0, 7, kFindForward, 1, 1, 6},
      {"beta", 1, 7, kFindForward, 0, 0, 0},  {"delta", 0, 3, kFindForward, 1, 2, 0},
      {"beta", 1, 6, 1, 1, 0, 6},             {"beta", 1, 7, 1, 1, 1, 6},
      {"alpha", 2, 4, 1, 1, 0, 0},            {"alpha", 0, 0, 1, 0, 0, 0},
      {"zeta", 0, 0, kFindForward, 0, 0, 0},  {"", 0, 0, kFindForward, 0, 0, 0},
      {"beta", 7, 0, kFindForward, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int line = -1, column = -1;
    EXPECT_EQ(FindStoreText(s, c.text, c.line, c.column, c.direction, &line, &column), c.found)
        << c.text << " from " << c.line << "," << c.column << " direction " << c.direction;
    if (c.found == 1) {
      EXPECT_EQ(line, c.atLine) << c.text;
      EXPECT_EQ(column, c.atColumn) << c.text;
    }
  }
}

TEST(TextWindowStore, AttributeRunsAroundAPosition) {
  TextWindowStore s;
  ASSERT_EQ(CreateTextWindowStore(s, 2, 12), 1);
  InsertTextLine(s, 0, 0, "0123456789", 10);
  SetStoreAttributes(s, 0, 3, 3, 7);
  SetStoreAttributes(s, 0, 6, 2, 9);
  SetStoreAttributes(s, 0, 10, 50, 4);  // cut at the row's end
  struct Case {
    int column, value, first, last;
  };
  // A run ends where the value changes, so 7 covers columns 3 to 5 although 9 follows directly.
  // Attribute 0 is no run, and its bounds stay -1. The run of 4 lies at columns 10 and 11, behind
  // the ten characters of text.
  const Case cases[] = {{0, 0, -1, -1}, {3, 7, 3, 5}, {4, 7, 3, 5}, {5, 7, 3, 5},
                        {6, 9, 6, 7},   {8, 0, -1, -1}, {11, 4, 10, 11}, {12, 0, -1, -1}};
  for (const Case& c : cases) {
    int first = -1, last = -1;
    EXPECT_EQ(AttributeRunBounds(s, 0, c.column, &first, &last), c.value) << c.column;
    EXPECT_EQ(first, c.first) << c.column;
    EXPECT_EQ(last, c.last) << c.column;
  }
}

TEST(TextWindowStore, ARingKeepsTheNewestLinesWithTheOldestFirst) {
  TextWindowStore s;
  ASSERT_EQ(CreateTextWindowStore(s, 100, 82), 1);
  SetStoreRingMode(s, 1);
  for (int i = 1; i <= 150; ++i) {
    const std::string text = "line " + std::to_string(i);
    // The line number goes on counting past the 100 rows; in ring mode each number from 100 on
    // displaces the oldest line.
    InsertTextLine(s, i - 1, 0, text.c_str(), 82);
  }
  EXPECT_EQ(s.highestLine, 99);
  EXPECT_EQ(s.ringOffset, 50);
  for (int line = 0; line < 100; ++line) EXPECT_EQ(Line(s, line), "line " + std::to_string(51 + line)) << line;
  // A line wider than the store keeps its first columns.
  const std::string wide(90, 'w');
  InsertTextLine(s, 150, 0, wide.c_str(), 90);
  EXPECT_EQ(Line(s, 99), std::string(82, 'w'));
  EXPECT_EQ(Line(s, 0), "line 52");
  ClearTextWindowStore(s);
  EXPECT_EQ(s.highestLine, -1);
  EXPECT_EQ(s.ringOffset, 0);
  EXPECT_EQ(Line(s, 0), "");
  // Clearing empties the lines and the offset but leaves ring mode on.
  EXPECT_EQ(s.ringFlag, 1);
}

TEST(TextWindowStore, AFullStoreWithoutRingDropsTheLineWithASpyLine) {
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("tirmex_store_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The log is read by its bare name, so the working directory decides which file that is; the
  // process id in the path keeps parallel runs apart.
  fs::current_path(dir);
  TextWindowStore s;
  ASSERT_EQ(CreateTextWindowStore(s, 3, 8), 1);
  for (int i = 0; i < 3; ++i) InsertTextLine(s, i, 0, "kept", 4);
  InsertTextLine(s, 3, 0, "dropped", 7);
  EXPECT_EQ(s.highestLine, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Line(s, i), "kept");
  std::ifstream log("tirmex.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("could not insert text at line 3\n"), std::string::npos) << text.str();
  ResetDiagnostics();
  // The old working directory comes back before the temporary one is removed, so the process is
  // never left in a deleted directory.
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST(TextWindowStore, RowsFreedByDeletedLinesAreReusedFirst) {
  TextWindowStore s;
  ASSERT_EQ(CreateTextWindowStore(s, 4, 8), 1);
  // A line far down gets rows for the lines before it, in order.
  InsertTextLine(s, 2, 0, "C", 1);
  EXPECT_EQ(s.highestLine, 2);
  EXPECT_EQ(s.lastAllocatedRow, 2);
  InsertTextLine(s, 0, 0, "A", 1);
  InsertTextLine(s, 1, 0, "B", 1);
  // Remembered before the deletion, because afterwards lineOrder[1] belongs to "C".
  const int rowOfB = s.lineOrder[1];
  DeleteStoreLine(s, 1);
  EXPECT_EQ(s.highestLine, 1);
  EXPECT_EQ(Line(s, 0), "A");
  EXPECT_EQ(Line(s, 1), "C");
  EXPECT_EQ(s.freeCount, 1);
  // The return value is the row, not the line: the freed row of "B" is taken before the untouched
  // row 3.
  EXPECT_EQ(InsertStoreLine(s, 0), rowOfB);
  EXPECT_EQ(s.freeCount, 0);
  EXPECT_EQ(Line(s, 0), "");
  EXPECT_EQ(Line(s, 1), "A");
  EXPECT_EQ(Line(s, 2), "C");
  EXPECT_EQ(InsertStoreLine(s, 3), 3);  // extends the store up to the line
  EXPECT_EQ(InsertStoreLine(s, 1), -1) << "every row holds a line";
  EXPECT_EQ(Line(s, 2), "C");
  DeleteStoreLine(s, 9);  // no such line: nothing
  EXPECT_EQ(s.highestLine, 3);
}

TEST(TextWindowStore, SizesOutsideTheStoreAreRefusedAndGrowingBlanks) {
  TextWindowStore s;
  EXPECT_EQ(CreateTextWindowStore(s, 10, kMaxStoreColumns + 1), 0);
  EXPECT_EQ(CreateTextWindowStore(s, 0, 10), 0);
  EXPECT_EQ(CreateTextWindowStore(s, 10, 0), 0);
  EXPECT_TRUE(s.characters.empty());
  ASSERT_EQ(CreateTextWindowStore(s, 2, 250), 1);
  InsertTextLine(s, 0, 0, "kept", 4);
  // The arguments are added to the present size: 250 + 6 columns would pass the limit, so the call
  // is refused and size and text stay. With 5 more the store reaches the limit exactly, and the
  // text is gone.
  EXPECT_EQ(GrowTextWindowStore(s, 1, 6), 0);
  EXPECT_EQ(s.columns, 250);
  EXPECT_EQ(Line(s, 0), "kept");
  EXPECT_EQ(GrowTextWindowStore(s, 3, 5), 1);
  EXPECT_EQ(s.rows, 5);
  EXPECT_EQ(s.columns, kMaxStoreColumns);
  EXPECT_EQ(s.highestLine, -1);
  EXPECT_EQ(Line(s, 0), "");
  const std::string full(kMaxStoreColumns, 'x');
  InsertTextLine(s, 4, 0, full.c_str(), kMaxStoreColumns);
  EXPECT_EQ(Line(s, 4), full);
  FreeTextWindowStore(s);
  EXPECT_EQ(s.rows, 0);
  InsertTextLine(s, 0, 0, "x", 1);  // a freed store takes nothing
  EXPECT_EQ(Line(s, 0), "");
}

}  // namespace
