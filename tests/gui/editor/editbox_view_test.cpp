// What the editbox shows: page scrolling, the cursor colours, the marked error regions, what a key
// redraws, and snapshots of the main box and a dialog field.
#include "gui/editor/block_selection.hpp"
#include "tests/gui/editor/editbox_fixture.hpp"
#include "tests/support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

class EditboxViewTest : public EditboxTest {
 protected:
  Picture Shown() const { return PictureOf(tirmex::GetEditboxWindow(box)); }
  int CharW() const { return XTextWidth(font, " ", 1); }
  int LineH() const { return font->ascent + font->descent; }
  // The middle of a cell of the view (top margin 2, the text drawn from its baseline).
  w32::COLORREF CellMiddle(const Picture& p, int column, int row) const {
    return p.At(2 + column * CharW() + CharW() / 2, 2 + font->descent + row * LineH() + LineH() / 2);
  }
  int CountIn(const Picture& p, int column, int row, int cells, w32::COLORREF colour) const {
    int n = 0;
    const int top = 2 + font->descent + row * LineH();
    for (int y = top; y < top + LineH(); ++y)
      for (int x = 2 + column * CharW(); x < 2 + (column + cells) * CharW(); ++x) n += p.At(x, y) == colour;
    return n;
  }
};

TEST_F(EditboxViewTest, PageDownNearTheEndOfTheInputTextEndsTheLastPageThere) {
  std::string text;
  for (int i = 0; i < 24999; ++i) text += "x\n";
  chars.assign(25000u * 80u, ' ');
  tirmex::InitTextGrid(grid, chars.data(), 0, 25000, 80, 8);
  ASSERT_EQ(tirmex::LoadTextGridFromMemory(grid, "", text + "end"), tirmex::kGridLoaded);
  ASSERT_EQ(grid.lineCount, 25000);
  box = tirmex::EditboxCreate(display, parent, 10, 10, 300, 200, Grey("white"), Grey("black"), Grey("grey70"),
                              Grey("medium spring green"), 0, 0, 2, 2, "", 0, 1, 0, 0, 0, font, 0, 0, nullptr);
  tirmex::AttachTextGrid(box, &grid, nullptr);
  tirmex::ShowEditbox(box, 0, 0, 0, 0, nullptr);
  Pump();
  const tirmex::EditboxRecord& r = tirmex::GetEditboxRecords()[box];
  const int rows = r.visibleRows;
  ASSERT_GT(rows, 3);
  Key(w32::VK_END, w32::kControlKey);
  for (int i = 0; i < rows + 3; ++i) Key(w32::VK_UP);
  Pump();
  EXPECT_EQ(r.firstLine, 24999 - rows - 3);
  Key(w32::VK_NEXT);
  Pump();
  EXPECT_EQ(r.firstLine + rows, 25000);
  EXPECT_EQ(Line(), 24999 - 3);
  // The text's last line is shown at the foot of the last page.
  EXPECT_GT(CountIn(Shown(), 0, rows - 1, 3, Grey("black")), 0);
}

TEST_F(EditboxViewTest, TheBlockCursorIsGreenInInsertModeAndOrangeInOverwriteMode) {
  MakeBox(5, 10, {"ab", "cd"});
  MoveTo(5, 1);
  Pump();
  EXPECT_EQ(CellMiddle(Shown(), 5, 1), Grey("medium spring green"));
  Key(w32::VK_INSERT);
  Pump();
  EXPECT_EQ(CellMiddle(Shown(), 5, 1), Grey("orange"));
  EXPECT_EQ(tirmex::MenuBarOverwriteShown(), 1);
  Key(w32::VK_LEFT);
  Pump();
  EXPECT_EQ(CellMiddle(Shown(), 5, 1), Grey("white"));  // the old cell erased
  EXPECT_EQ(CellMiddle(Shown(), 4, 1), Grey("orange"));
}

// A click moves the block cursor: the cell it leaves is drawn plain again, so the box shows one
// block whatever the clicks; past the end of a line the block stands in the blank cell where the
// next typed character goes.
TEST_F(EditboxViewTest, AClickMovesTheOneBlockCursor) {
  MakeBox(5, 20, {"", "cd"});
  Type("ab");
  Pump();
  const Pixel green = Grey("medium spring green");
  const auto blocks = [&](int row) {
    std::vector<int> columns;
    const Picture p = Shown();
    for (int c = 0; c < 20; ++c)
      if (CountIn(p, c, row, 1, green) > 0) columns.push_back(c);
    return columns;
  };
  EXPECT_EQ(blocks(0), std::vector<int>{2});
  Drag(0, 0, 0, 0);  // a click on the a
  Pump();
  EXPECT_EQ(blocks(0), std::vector<int>{0});
  Drag(6, 1, 6, 1);  // past the end of line 1
  Pump();
  EXPECT_EQ(blocks(0), std::vector<int>{});
  EXPECT_EQ(blocks(1), std::vector<int>{6});
  EXPECT_EQ(Column(), 6);
  Type("x");
  Pump();
  EXPECT_EQ(Text()[1], "cd    x");
  EXPECT_EQ(blocks(1), std::vector<int>{7});
  EXPECT_GT(CountIn(Shown(), 6, 1, 1, Grey("black")), 0);  // the x drawn where the block stood
}

TEST_F(EditboxViewTest, AMarkedRegionStaysRedUntilAKeyThatIsNotACursorKey) {
  MakeBox(5, 10, {"abcdef", "ghij"});
  const tirmex::MarkedRegion region{0, 1, 4};
  tirmex::ShowEditbox(box, 0, 1, 1, 1, &region);
  tirmex::RedrawEditbox(box);
  Pump();
  const Pixel red = Grey("red");
  EXPECT_GT(CountIn(Shown(), 1, 0, 3, red), 0);
  EXPECT_EQ(CountIn(Shown(), 4, 0, 2, red), 0);
  for (int vk : {w32::VK_RIGHT, w32::VK_UP, w32::VK_END, w32::VK_HOME, w32::VK_DOWN}) Key(vk);
  Pump();
  EXPECT_GT(CountIn(Shown(), 1, 0, 3, red), 0);
  Key(w32::VK_ESCAPE);
  Pump();
  EXPECT_EQ(CountIn(Shown(), 0, 0, 10, red), 0);
  EXPECT_EQ(tirmex::AreMarksShown(), 0);
}

TEST_F(EditboxViewTest, ATypedCharacterRedrawsOnlyItsRow) {
  MakeBox(5, 10, {"abcdef", "ghij", "klmn"});
  MoveTo(2, 1);
  Pump();
  const Picture before = Shown();
  Type("x");
  Pump();
  const Picture after = Shown();
  const int top = 2 + font->descent + 1 * LineH();
  int changed = 0, outside = 0;
  for (int y = 0; y < before.pixels.Height(); ++y)
    for (int x = 0; x < before.pixels.Width(); ++x) {
      if (before.At(x, y) == after.At(x, y)) continue;
      ++changed;
      outside += y < top || y >= top + LineH();
    }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(Text()[1], "ghxij");
}

TEST_F(EditboxViewTest, SnapshotsOfTheMainBoxAndADialogField) {
  MakeBox(6, 24, {"* a small circuit", "R1 1 2 1k", "C1 2 0 1u", "V1 1 0 DC 5", ".END"}, 240, 110);
  tirmex::SetBlockStyleByName("Rect");
  Drag(2, 0, 8, 1);
  Pump();
  // A run error marked after the drag (a drag switches the marks off).
  const tirmex::MarkedRegion region{2, 3, 6};
  tirmex::ShowEditbox(box, 8, 1, 1, 1, &region);
  tirmex::RedrawEditbox(box);
  Pump();
  EXPECT_TRUE(MatchesSnapshot(Shown().pixels, "editbox_main_selection"));
  Key(w32::VK_INSERT);
  Pump();
  EXPECT_TRUE(MatchesSnapshot(Shown().pixels, "editbox_main_overwrite"));
  // A one-line field with an I-beam cursor and a double bevel.
  std::vector<char> fieldChars(40, ' ');
  tirmex::TextGrid field;
  tirmex::InitTextGrid(field, fieldChars.data(), 0, 1, 40, 8);
  ASSERT_EQ(tirmex::LoadTextGridFromMemory(field, "", "name.trx"), tirmex::kGridLoaded);
  const int f = tirmex::EditboxCreate(display, parent, 10, 150, 200, 28, Grey("white"), Grey("black"),
                                      Grey("grey70"), Grey("navy blue"), 1, 0, 6, 4, "", 0, 0, 0, 0, 0, font, 0, 0,
                                      nullptr);
  tirmex::AttachTextGrid(f, &field, nullptr);
  tirmex::ShowEditbox(f, 4, 0, 0, 0, nullptr);
  Pump();
  tirmex::RedrawEditbox(f);
  Pump();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(tirmex::GetEditboxWindow(f)).pixels, "editbox_field"));
  tirmex::FreeEditboxFonts();
  delete[] field.lineIndex;
  delete[] field.lineLength;
}

}  // namespace
}  // namespace tirmex_test
