// Block selection and the cut buffer of the main editbox, driven by the pointer and the keys.
#include "gui/editor/block_selection.hpp"

#include <functional>

#include "tests/gui/editor/editbox_fixture.hpp"

namespace tirmex_test {
namespace {

using Lines = std::vector<std::string>;

std::string Filled(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

Lines Letters(int count, int width) {
  Lines lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    for (int c = 0; c < width; ++c) line += static_cast<char>('a' + (i + c) % 26);
    lines.push_back(line);
  }
  return lines;
}

class BlockTest : public EditboxTest {
 protected:
  void SetUp() override {
    EditboxTest::SetUp();
    XDestroyWindow(display, parent);
    parent = ShownTopLevel(900, 340);
  }
};

struct BlockCase {
  const char* name;
  const char* style;
  int lines, width;
  Lines text;
  int c0, l0, c1, l1;  // the drag
  int firstLine, lineCount, cells;
  std::string copied;
  Lines afterClear;  // the text after Delete (Clear)
};

TEST_F(BlockTest, DraggedBlocksAreCopiedAndClearedByTheirStyle) {
  const Lines three = {"0123456789", "abcdefgh", "ABCDEFGH"};
  Lines long6 = Letters(8, 80);
  Lines cursorCleared = long6;
  cursorCleared[4] = long6[4].substr(0, 70);
  cursorCleared[6] = long6[6].substr(5);
  cursorCleared.erase(cursorCleared.begin() + 5);
  Lines rect14 = Letters(14, 20), rectCleared = rect14;
  for (int l = 10; l <= 12; ++l) rectCleared[l] = rect14[l].substr(0, 3) + rect14[l].substr(8);
  const BlockCase cases[] = {
      {"Whole on one line: the cells between", "Whole", 5, 20, three, 5, 0, 9, 0, 0, 1, 4, "5678",
       {"012349", "abcdefgh", "ABCDEFGH"}},
      {"Whole onto the next line: both lines whole", "Whole", 5, 20, three, 5, 0, 2, 1, 0, 2, 40,
       "0123456789" + Filled(' ', 10) + "abcdefgh" + Filled(' ', 12), {"ABCDEFGH"}},
      {"Whole ending at column 0 of the third line: the first two", "Whole", 5, 20, three, 5, 0, 0, 2, 0, 2, 40,
       "0123456789" + Filled(' ', 10) + "abcdefgh" + Filled(' ', 12), {"ABCDEFGH"}},
      {"Whole ending on the last line leaves it", "Whole", 5, 20, three, 3, 1, 2, 2, 1, 2, 40,
       "abcdefgh" + Filled(' ', 12) + "ABCDEFGH" + Filled(' ', 12), {"0123456789", "ABCDEFGH"}},
      {"Rect between two corners", "Rect", 14, 20, rect14, 3, 10, 8, 12, 10, 3, 15,
       rect14[10].substr(3, 5) + rect14[11].substr(3, 5) + rect14[12].substr(3, 5), rectCleared},
      {"Cursor stream: the cleared stream keeps both ends", "Cursor", 8, 80, long6, 70, 4, 5, 6, 4, 3, 95,
       long6[4].substr(70) + long6[5] + long6[6].substr(0, 5), cursorCleared},
      {"Cursor stream whose ends fit join on one line", "Cursor", 5, 20, three, 4, 0, 3, 2, 0, 3, 39,
       "456789" + Filled(' ', 10) + "abcdefgh" + Filled(' ', 12) + "ABC", {"0123DEFGH"}},
      {"a click without motion selects nothing", "Rect", 5, 20, three, 4, 1, 4, 1, 0, 0, 0, "", three},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    tirmex::ResetEditboxes();
    MakeBox(c.lines, c.width, c.text, 880, 300);
    tirmex::SetBlockStyleByName(c.style);
    ASSERT_STREQ(tirmex::CurrentBlockStyleName(), c.style);
    Drag(c.c0, c.l0, c.c1, c.l1);
    Pump();
    EXPECT_EQ(tirmex::IsBlockActive(), c.cells > 0 ? 1 : 0);
    if (c.cells > 0) {
      EXPECT_EQ(tirmex::BlockFirstLine(), c.firstLine);
      EXPECT_EQ(tirmex::BlockLineCount(), c.lineCount);
      EXPECT_EQ(tirmex::BlockCellCount(), c.cells);
    }
    EXPECT_EQ(tirmex::IsCutBufferFilled(), c.cells > 0 ? 1 : 0);
    EXPECT_EQ(std::string(tirmex::CutBufferText()), c.copied);
    Key(w32::VK_DELETE);
    Pump();
    if (c.cells > 0) EXPECT_EQ(Text(), c.afterClear);
    EXPECT_TRUE(GridSound());
    XDestroyWindow(display, tirmex::GetEditboxWindow(box));
    Pump();
  }
}

TEST_F(BlockTest, CutThenPasteBringsACursorStreamBack) {
  const Lines text = {"0123456789", "abcdefgh", "ABCDEFGH", "z"};
  MakeBox(8, 20, text, 400, 300);
  tirmex::SetBlockStyleByName("Cursor");
  Drag(4, 0, 3, 2);
  Pump();
  Key(w32::VK_DELETE, w32::kShiftKey);  // Cut
  Pump();
  EXPECT_EQ(Text(), (Lines{"0123DEFGH", "z"}));
  // The stream pasted as lines before the cursor line: its first line behind its start column.
  MoveTo(0, 1);
  Key('P', w32::kControlKey);
  Pump();
  EXPECT_EQ(Text(), (Lines{"0123DEFGH", "    456789", "abcdefgh", "ABC", "z"}));
  EXPECT_TRUE(GridSound());
}

TEST_F(BlockTest, PastesStayWithinTheLine) {
  MakeBox(6, 10, {"abcdefgh", "0123456789", "xy", "", "q"});
  tirmex::SetBlockStyleByName("Rect");
  Drag(1, 0, 4, 0);  // "bcd"
  Pump();
  // A full line among the target lines refuses the narrow block.
  MoveTo(2, 1);
  Key('P', w32::kControlKey);
  Pump();
  EXPECT_EQ(Text()[1], "0123456789");
  // Near the right edge only the room left is taken.
  MoveTo(8, 2);
  Key('P', w32::kControlKey);
  Pump();
  EXPECT_EQ(Text()[2], "xy      bc");
  // Button 3 pastes at the cursor and marks the text changed.
  tirmex::SetMainEditboxFlag(0);
  MoveTo(0, 4);
  Pump();
  RightClick(0, 4);
  Pump();
  EXPECT_EQ(Text()[4], "bcdq");
  EXPECT_EQ(tirmex::IsEditboxChanged(box), 1);
  EXPECT_TRUE(GridSound());
}

TEST_F(BlockTest, LineCommandsCollectAndCutLines) {
  Lines text = Letters(14, 10);
  MakeBox(16, 10, text, 400, 300);
  MoveTo(0, 10);
  // Control held down through the three presses: pressing it anew starts a new collection.
  clock_ += 20;
  ASSERT_TRUE(host->KeyDown(clock_, w32::VK_CONTROL));
  Key('Y');
  Key('Y');
  Key('Y');
  clock_ += 20;
  ASSERT_TRUE(host->KeyUp(clock_, w32::VK_CONTROL));
  Pump();
  EXPECT_EQ(tirmex::MenuBarYankText(), "Yanked 3 lines");
  EXPECT_EQ(std::string(tirmex::CutBufferText()), text[10] + text[11] + text[12]);
  EXPECT_EQ(Line(), 13);
  // On the last line Ctrl+Y and Ctrl+D do nothing.
  Key('Y', w32::kControlKey);
  Key('D', w32::kControlKey);
  Pump();
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(std::string(tirmex::CutBufferText()), text[10] + text[11] + text[12]);
  // Ctrl+D cuts the cursor line; the cursor keeps its line number.
  MoveTo(0, 2);
  Key('D', w32::kControlKey);
  Pump();
  EXPECT_EQ(std::string(tirmex::CutBufferText()), text[2]);
  Lines cut = text;
  cut.erase(cut.begin() + 2);
  EXPECT_EQ(Text(), cut);
  EXPECT_EQ(Line(), 2);
  // Shift with the cursor keys selects; Ctrl+Insert copies, Shift+Insert pastes over the selection.
  MoveTo(0, 0);
  Key(w32::VK_RIGHT, w32::kShiftKey);
  Key(w32::VK_RIGHT, w32::kShiftKey);
  Pump();
  EXPECT_EQ(tirmex::BlockCellCount(), 2);
  Key(w32::VK_INSERT, w32::kControlKey);
  Pump();
  EXPECT_EQ(std::string(tirmex::CutBufferText()), text[0].substr(0, 2));
  Key(w32::VK_RIGHT);  // drops the selection
  Pump();
  EXPECT_EQ(tirmex::IsBlockActive(), 0);
  EXPECT_TRUE(GridSound());
}

}  // namespace
}  // namespace tirmex_test
