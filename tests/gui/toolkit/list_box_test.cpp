// The list box as the list dialogs make it (pointer offset 20): arrow buttons and their stops, the
// row a click picks on every pixel line of every visible row, typed values with their limit, the
// value cells' geometry and the highlighted row as drawn.
#include "gui/toolkit/list_box.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// MakeList passes its address to CreateListBox. It is a global because FillRow receives nothing
// but a row number and still has to know where to draw.
int gRowPixmap = -1;
// Logs the edit state at the moment of the call, which lets a test tell a pick (state 1) from a
// value confirmed by Return (state 2).
void LogActivate(int listBox) {
  CallbackLog().push_back("activate " + std::to_string(listBox) + " state " +
                          std::to_string(GetListBoxEditState(listBox)));
}
void FillRow(int row) { DrawRowPixmapText(gRowPixmap, row, 2, ("row " + std::to_string(row)).c_str()); }

class ListBoxes : public ToolkitTest {
 protected:
  // A dialog-shaped owner 400 wide with room for five rows below a heading line and above a
  // button row, and a list of n rows in it.
  int MakeList(int rows) {
    fh = font->ascent + font->descent;
    const int rh = fh + 4;
    width = 400;
    height = 6 * fh + rh + 6 + 1;  // one spare line, so the last row's bottom line shows too
    owner = ShownTopLevel(width, height);
    gc = XCreateGC(display, owner, 0, nullptr);
    // The height passed comes to exactly five rows: 6 * fh + rh + 7, less fh, rh and 7, is 5 * fh.
    const int lb = CreateListBox(display, owner, 1, fh, width - 6, height - fh - rh - 7, gc, 0x000000, 0xFFFFFF, 20,
                                 font, rows, width, LogActivate, &gRowPixmap, nullptr);
    SetListBoxUserData(lb, owner);
    XMapSubwindows(display, owner);
    FillListBox(lb, FillRow);
    // The list is drawn and the log emptied before a test goes on, so that it sees only the
    // activations it causes itself.
    Pump();
    CallbackLog().clear();
    return lb;
  }
  // The GC is freed before the base class takes its part down, while the display can still be
  // used; gc is 0 until MakeList has run.
  void TearDown() override {
    if (gc != 0) XFreeGC(display, gc);
    ToolkitTest::TearDown();
  }
  // insideY counts from the top of the list's inside, so the row shown at place r covers the lines
  // r * fh to r * fh + fh - 1.
  void ClickRowLine(int lb, int insideY) { ClickButton(lb, 20, insideY); }
  // The clock also moves on by 100 for each character, so that the next input is stamped after the
  // typed text: "1.5" advances it by 400 in all.
  void TypeKeys(const std::string& text) {
    ASSERT_TRUE(host->Type(clock_ += 100, text)) << host->Refusal();
    clock_ += 100 * static_cast<std::int64_t>(text.size());
    Pump();
  }
  void Key(int vk) {
    ASSERT_TRUE(host->Key(clock_ += 100, vk)) << host->Refusal();
    Pump();
  }
  std::string Label(int lb) {
    char label[kButtonLabelSize];
    ButtonGetLabel(lb, label, sizeof label);
    return label;
  }
  Window owner = 0;
  GC gc = 0;
  int fh = 0, width = 0, height = 0;
};

TEST_F(ListBoxes, SixRowsInFiveGetArrowsAndFiveRowsAFullWidthList) {
  struct Case {
    int rows;
    bool arrows;
  };
  for (const Case c : {Case{6, true}, Case{5, false}, Case{10, true}, Case{0, false}}) {
    // Each case starts over, and the colormap is created again before MakeList makes its window
    // and list.
    ResetAll();
    tirmex::CreatePrivateColormap(display, 0, 0, DefaultVisual(display, 0));
    const int lb = MakeList(c.rows);
    const ListBoxRecord& l = *FindListBox(lb);
    EXPECT_EQ(l.visibleRows, 5) << c.rows;
    EXPECT_EQ(l.upArrow >= 0, c.arrows) << c.rows;
    EXPECT_EQ(l.downArrow >= 0, c.arrows) << c.rows;
    int x = 0, y = 0, w = 0, h = 0;
    GetButtonGeometry(lb, &x, &y, &w, &h);
    // Without arrows the list takes 400 - 6 = 394 pixels. Arrows cost it fh + 4 and a gap of 3, so
    // an fh of 16 would leave 394 - 20 - 3 = 371.
    EXPECT_EQ(w, c.arrows ? width - 6 - (fh + 4) - 3 : width - 6) << c.rows;
  }
}

TEST_F(ListBoxes, TheArrowsStopAtBothEnds) {
  const int lb = MakeList(7);
  const ListBoxRecord& l = *FindListBox(lb);
  // Seven rows with five visible can scroll by 7 - 5 = 2, so the third and fourth clicks must
  // leave the first row at 2.
  const int expected[] = {1, 2, 2, 2};
  for (int e : expected) {
    ClickButton(l.downArrow);
    EXPECT_EQ(l.firstRow, e);
  }
  for (int e : {1, 0, 0}) {
    ClickButton(l.upArrow);
    EXPECT_EQ(l.firstRow, e);
  }
}

TEST_F(ListBoxes, AClickPicksTheRowDrawnUnderThePointerOnEveryLineScrolledOrNot) {
  const int lb = MakeList(7);
  const ListBoxRecord& l = *FindListBox(lb);
  // The scroll positions 0 to 2 are all that seven rows allow.
  for (int scroll = 0; scroll <= 2; ++scroll) {
    while (l.firstRow < scroll) ClickButton(l.downArrow);
    ASSERT_EQ(l.firstRow, scroll);
    for (int shown = 0; shown < l.visibleRows; ++shown)
      for (int line : {0, fh / 2, fh - 1}) {
        // Emptied for each click, so the comparison below demands exactly one activation per click
        // and ignores whatever the scrolling logged.
        CallbackLog().clear();
        // Tries the first, middle and last line of the row. At scroll 1 the third place shown,
        // shown = 2, must pick row 3.
        ClickRowLine(lb, shown * fh + line);
        EXPECT_EQ(GetListBoxSelection(lb), scroll + shown) << "scroll " << scroll << " row " << shown << " line "
                                                           << line;
        EXPECT_EQ(CallbackLog(), std::vector<std::string>{"activate " + std::to_string(lb) + " state 1"});
      }
  }
}

TEST_F(ListBoxes, AClickBelowTheLastRowSelectsNothing) {
  const int lb = MakeList(3);
  ClickRowLine(lb, 1 * fh + 2);
  ASSERT_EQ(GetListBoxSelection(lb), 1);
  CallbackLog().clear();
  ClickRowLine(lb, 3 * fh + 1);
  EXPECT_EQ(GetListBoxSelection(lb), 1);
  EXPECT_TRUE(CallbackLog().empty());
}

TEST_F(ListBoxes, TheSelectedRowIsShownInverted) {
  const int lb = MakeList(5);
  const Window w = GetButtonWindow(lb);
  const int probeX = 300;  // right of the row texts, where no value is shown
  EXPECT_EQ(Inside(w, probeX, 2 * fh + fh / 2), 0xFFFFFFu);
  ClickRowLine(lb, 2 * fh + 1);
  EXPECT_EQ(Inside(w, probeX, 2 * fh + fh / 2), 0x000000u);
  EXPECT_EQ(Inside(w, probeX, 1 * fh + fh / 2), 0xFFFFFFu);
  // Picking another row has to repaint two rows, the one left and the one reached.
  ClickRowLine(lb, 4 * fh + 1);
  EXPECT_EQ(Inside(w, probeX, 2 * fh + fh / 2), 0xFFFFFFu) << "the old row is drawn normal again";
  EXPECT_EQ(Inside(w, probeX, 4 * fh + fh / 2), 0x000000u);
}

TEST_F(ListBoxes, TypedValuesAreConfirmedByReturnAndEditedByBackSpace) {
  const int lb = MakeList(6);
  FocusListBox(lb);
  TypeKeys("9");
  EXPECT_EQ(Label(lb), "") << "with no row selected keys do nothing";
  EXPECT_TRUE(CallbackLog().empty());

  ClickRowLine(lb, 1 * fh + 1);
  FocusListBox(lb);
  TypeKeys("1.5");
  Key(w32::VK_RETURN);
  const std::string id = std::to_string(lb);
  EXPECT_EQ(CallbackLog(), (std::vector<std::string>{"activate " + id + " state 1", "activate " + id + " state 2"}));
  EXPECT_EQ(GetListBoxEditState(lb), kListConfirmed);
  EXPECT_EQ(Label(lb), "1.5");
  // The label being edited and the row's stored value must stay in step after every key, so both
  // are checked.
  EXPECT_STREQ(FindListBox(lb)->values[1].data(), "1.5");

  Key(w32::VK_BACK);
  EXPECT_EQ(Label(lb), "1.");
  EXPECT_STREQ(FindListBox(lb)->values[1].data(), "1.");
  // Two of these three keys empty "1."; the last one meets an empty value and must leave it empty.
  Key(w32::VK_BACK);
  Key(w32::VK_BACK);
  Key(w32::VK_BACK);
  EXPECT_EQ(Label(lb), "");

  // A value takes 39 characters and no more; keys that make no printable character add nothing.
  TypeKeys(std::string(45, '7'));
  Key(w32::VK_LEFT);
  ASSERT_TRUE(host->Key(clock_ += 100, 'A', w32::kControlKey));
  Pump();
  EXPECT_EQ(Label(lb), std::string(39, '7'));
  EXPECT_EQ(std::string(FindListBox(lb)->values[1].data()), std::string(39, '7'));

  // A pick shows the picked row's value for editing.
  ClickRowLine(lb, 0 * fh + 1);
  // Row 0 never had a value typed, so its pick must empty the label and not leave row 1's text
  // there to be edited.
  EXPECT_EQ(Label(lb), "");
  ClickRowLine(lb, 1 * fh + 1);
  // Row 1's value was stored with the row and so outlives the pick of another one.
  EXPECT_EQ(Label(lb), std::string(39, '7'));
}

TEST_F(ListBoxes, EachValueCellIsAsWideAsNewvalAndEndsBeforeTheOwnersEdge) {
  const int lb = MakeList(6);
  // The 0 and 10 passed here do not decide where the cells end up: the checks below expect the
  // width of "newval" and a right edge at 400 - fh - 12, which would be 372 for an fh of 16.
  for (int r = 0; r < 6; ++r) SetListBoxItem(lb, r, 0, 10, 0x000000, 0xC0C0C0, "v");
  // Cleared ahead of the redraw, which must not bring the cell back.
  ClearListBoxItem(lb, 3);
  RedrawListBox(lb);
  const int nw = XTextWidth(font, "newval", 6);
  for (int r = 0; r < 6; ++r) {
    const ListBoxItem& it = FindListBox(lb)->items[static_cast<std::size_t>(r)];
    if (r == 3) {
      EXPECT_EQ(it.used, 0);
      continue;
    }
    EXPECT_EQ(it.width, nw) << r;
    EXPECT_EQ(it.x + it.width, width - fh - 12) << r;
  }
}

TEST_F(ListBoxes, AListBoxAndItsArrowsMayTakeTheLastButtonNumbers) {
  Window parent = ShownTopLevel(100, 100);
  // Uses up the button numbers 0 to 99, so that the list gets 100 and its two arrows the next two.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ButtonCreate(display, parent, 0, 0, 5, 5, 0, 0, 0, nullptr), i);
  const int lb = MakeList(7);
  ASSERT_EQ(lb, 100);
  const ListBoxRecord& l = *FindListBox(lb);
  EXPECT_EQ(l.upArrow, 101);
  EXPECT_EQ(l.downArrow, 102);
  ClickButton(l.downArrow);
  EXPECT_EQ(l.firstRow, 1);
  // After one scroll step the top place shows row 1, so a click on its second line must select 1
  // and not 0.
  ClickRowLine(lb, 1);
  EXPECT_EQ(GetListBoxSelection(lb), 1);
}

TEST_F(ListBoxes, NumbersOfNoListBoxAreLeftAlone) {
  MakeList(3);
  // Three rows need no arrows, so the list is the only button made and none of these numbers is a
  // list box. A colour set on such a number must read back as 0; the last two calls need only
  // return.
  for (int n : {-1, 50, 109, 110, 100000}) {
    EXPECT_EQ(GetListBoxSelection(n), -1) << n;
    EXPECT_EQ(GetListBoxEditState(n), 0) << n;
    SetListBoxRowColor(n, 1, 5);
    EXPECT_EQ(GetListBoxRowColor(n, 1), 0u) << n;
    ListBoxScrollDown(n);
    RedrawListBox(n);
  }
}

}  // namespace
