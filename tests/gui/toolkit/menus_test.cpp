// Pull-down menus: a three-level menu driven by the script's pointer, the choice written back into
// the caller's levels, the level count kept within three, the table's limit, the spy report's
// listing, and the focus ring shared with the text fields.
#include "gui/toolkit/menus.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// Reads the index back from the caller's first level, so a logged "select 0" also shows that the
// choice was written there before the callback ran. The number is always the first level's item,
// even when the chosen leaf lies deeper.
void LogSelect(MenuRecord* menu) {
  CallbackLog().push_back("select " + std::to_string(menu->first->current));
}

// File > Recent > b.trx is three levels deep; Edit is a leaf of the first level.
struct ThreeLevels {
  // The levels point at arrays inside the same object, so a copy of this struct would still point
  // into the one it was copied from. Items with a submenu carry a 1 and its level; leaves carry 0
  // and a null pointer.
  MenuItem files[2] = {{"a.trx", 1, 0, nullptr}, {"b.trx", 2, 0, nullptr}};
  MenuLevel recentLevel{0, 0, 0, 0, 2, 0, 0, 0, files};
  MenuItem fileItems[2] = {{"Open", 3, 0, nullptr}, {"Recent", 4, 1, &recentLevel}};
  MenuLevel fileLevel{0, 0, 0, 0, 2, 0, 0, 0, fileItems};
  MenuItem top[3] = {{"File", 5, 1, &fileLevel}, {"Edit", 6, 0, nullptr}, {"View", 7, 0, nullptr}};
  // Three items with item 1, Edit, as the current one; the tests rely on that start value to tell
  // a fresh menu from one whose choice has changed.
  MenuLevel first{0, 0, 0, 0, 3, 1, 0, 0, top};
};

class Menus : public ToolkitTest {
 protected:
  // The dispatcher takes a pointer it may write through while the script hands out const events,
  // hence the copy.
  void PumpFields() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      DispatchFieldEvent(&copy);
    });
  }
  // The middle of item i of an open level, on the screen.
  ScreenXY ItemPoint(int menu, int level, int item) {
    // The record is dereferenced unchecked, so the menu must exist.
    const MenuRecord& m = *FindMenuRecord(menu);
    // An item is the title's height less 4, and the first starts one pixel down. With a title
    // height of 24, item 1 has its middle at 1 + 20 + 10 = 31.
    return ScreenPoint(m.levels[static_cast<std::size_t>(level)], 10, 1 + (m.height - 4) * item + (m.height - 4) / 2);
  }
  // The level must already be open and placed, since the point is taken from its window. Each step
  // moves the clock on by 100 to keep the script's times rising. A failed ASSERT here leaves only
  // this helper, and the calling test goes on.
  void MoveToItem(int menu, int level, int item) {
    const ScreenXY p = ItemPoint(menu, level, item);
    ASSERT_TRUE(host->MoveTo(clock_ += 100, p.x, p.y)) << host->Refusal();
    PumpFields();
  }
  void ClickAt(ScreenXY p) {
    ASSERT_TRUE(host->Click(clock_ += 100, p.x, p.y)) << host->Refusal();
    PumpFields();
  }
  void ClickTitle(int menu) { ClickAt(ScreenPoint(FindMenuRecord(menu)->title, 5, 5)); }
};

TEST_F(Menus, AThreeLevelMenuOpensTracksAndChoosesALeaf) {
  Window parent = ShownTopLevel(400, 300);
  ThreeLevels t;
  // The 7 is the menu's slot in the focus ring and the 3 its number of levels; both are checked
  // below.
  const int m = CreateMenu(display, nullptr, parent, 20, 20, 120, Grey("grey50"), 7, 1, 3, &t.first, nullptr,
                           LogSelect, "");
  ASSERT_EQ(m, 0);
  // A reference and not a copy, so each later check reads the live record.
  const MenuRecord& r = *FindMenuRecord(m);
  EXPECT_EQ(r.height, MenuTitleHeight(""));
  EXPECT_EQ(t.first.itemHeight, r.height - 4);
  EXPECT_EQ(r.current[0], 1) << "the first level's current item";
  PumpFields();

  ClickTitle(m);
  EXPECT_EQ(r.open[0], 1);
  // The current item is still Edit, a leaf, and no second level shows.
  EXPECT_EQ(r.open[1], 0);
  EXPECT_EQ(CurrentOpenMenu(), m);
  EXPECT_EQ(TheFocusRing().current, 7);
  EXPECT_EQ(TheFocusRing().clickFocusClass, kMenuFocusClass);
  // Three items plus one pixel at the top and one at the bottom, the same layout that ItemPoint
  // counts on.
  EXPECT_EQ(t.first.height, (r.height - 4) * 3 + 2);
  EXPECT_EQ(t.first.width, 120);

  // Moving the pointer is enough to open a submenu; no further press is made until a leaf is
  // chosen.
  MoveToItem(m, 0, 0);
  EXPECT_EQ(r.current[0], 0);
  EXPECT_EQ(r.open[1], 1) << "File has a submenu";
  MoveToItem(m, 1, 1);
  EXPECT_EQ(r.open[2], 1) << "Recent has one too";
  EXPECT_EQ(t.recentLevel.y - t.fileLevel.y, (r.height - 4) * 1) << "placed by the item above it";

  // A release on an item with a submenu chooses nothing.
  ClickAt(ItemPoint(m, 1, 1));
  EXPECT_TRUE(CallbackLog().empty());
  EXPECT_EQ(r.open[2], 1);

  // Item 1 of the third level is b.trx. The log says 0 because LogSelect prints the first level's
  // choice, File, while the deeper levels receive 1 and 1.
  ClickAt(ItemPoint(m, 2, 1));
  EXPECT_EQ(CallbackLog(), std::vector<std::string>{"select 0"});
  EXPECT_EQ((std::vector<int>{r.open[0], r.open[1], r.open[2]}), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(t.first.current, 0);
  EXPECT_EQ(t.fileLevel.current, 1);
  EXPECT_EQ(t.recentLevel.current, 1);
  EXPECT_EQ(CurrentOpenMenu(), -1);

  // A leaf of the first level.
  CallbackLog().clear();
  // The menu opens a second time from the state left by the first choice, and View, a leaf, must
  // not bring the old submenus back.
  ClickTitle(m);
  MoveToItem(m, 0, 2);
  EXPECT_EQ(r.open[1], 0);
  ClickAt(ItemPoint(m, 0, 2));
  EXPECT_EQ(CallbackLog(), std::vector<std::string>{"select 2"});
  EXPECT_EQ(t.fileLevel.current, 1) << "the deeper levels keep their choice";
}

// The first click on the field only closes the menu; the same click repeated is what gives the
// field the focus.
TEST_F(Menus, APressOutsideClosesTheOpenMenuAndAFieldClickTakesTheFocusBack) {
  Window parent = ShownTopLevel(400, 300);
  ThreeLevels t;
  char text[256] = "x";
  const int f = CreateTextField(display, nullptr, parent, 200, 20, 100, 0, text, 3, 1, "");
  const int m = CreateMenu(display, nullptr, parent, 20, 20, 120, Grey("grey50"), 7, 1, 3, &t.first, nullptr,
                           LogSelect, "");
  PumpFields();
  ClickTitle(m);
  ASSERT_EQ(CurrentOpenMenu(), m);
  ClickAt(ScreenPoint(FindTextFieldRecord(f)->window, 3, 3));
  EXPECT_EQ(CurrentOpenMenu(), -1);
  EXPECT_EQ(FindMenuRecord(m)->highlighted, 0);
  EXPECT_EQ(FindTextFieldRecord(f)->hasFocus, 0) << "the press went to the open menu";
  ClickAt(ScreenPoint(FindTextFieldRecord(f)->window, 3, 3));
  EXPECT_EQ(FindTextFieldRecord(f)->hasFocus, 1);
  EXPECT_EQ(TheFocusRing().clickFocusClass, kFieldFocusClass);

  // Tab from the field's slot 3 reaches the menu's slot 7: the field gives up the focus.
  SetCurrentFocusSlot(3);
  EXPECT_EQ(SlotWidgetClass(7), kMenuFocusClass);
  EXPECT_EQ(FocusNextField(), 1);
  EXPECT_EQ(TheFocusRing().current, 7);
  EXPECT_EQ(FindMenuRecord(m)->highlighted, 1);
  EXPECT_EQ(FindTextFieldRecord(f)->hasFocus, 0);
  EXPECT_EQ(FocusNextField(), 1);
  EXPECT_EQ(FindMenuRecord(m)->highlighted, 0);
  EXPECT_EQ(FindTextFieldRecord(f)->hasFocus, 1);
}

TEST_F(Menus, LevelCountsAreKeptWithinThree) {
  Window parent = ShownTopLevel(400, 300);
  ThreeLevels t;
  struct Case {
    int asked, kept;
  };
  // Both ends are covered: 5 comes down to 3, while 0 and -4 come up to 1. The reset makes each
  // case start from an empty table.
  for (const Case c : {Case{5, 3}, Case{3, 3}, Case{1, 1}, Case{0, 1}, Case{-4, 1}}) {
    ResetMenus();
    const int m = CreateMenu(display, nullptr, parent, 0, 0, 100, 0, 1, 0, c.asked, &t.first, nullptr, nullptr, "");
    EXPECT_EQ(FindMenuRecord(m)->levelCount, c.kept) << c.asked;
  }
}

// Five windows a menu: 39 of them nearly fill the window table.
TEST_F(Menus, TheTableHolds39AndAHiddenMenuIsReusedByItsParent) {
  Window parent = ShownTopLevel(400, 300);
  ThreeLevels t;
  // Numbers are handed out in order from 0, so the index of the loop is the expected result.
  for (int i = 0; i < kMaxMenus; ++i)
    ASSERT_EQ(CreateMenu(display, nullptr, parent, 0, 0, 100, 0, 1, 0, 1, &t.first, nullptr, nullptr, ""), i);
  EXPECT_EQ(CreateMenu(display, nullptr, parent, 0, 0, 100, 0, 1, 0, 1, &t.first, nullptr, nullptr, ""), -1);
  // Hiding keeps the record and its windows, so the drop button still leads to menu 20. A new menu
  // of the same parent then takes over number 20 although the table was full a moment ago.
  HideMenu(20);
  int part = 0;
  EXPECT_EQ(FindMenu(FindMenuRecord(20)->dropButton, &part), 20);
  EXPECT_EQ(part, kMenuDropPart);
  EXPECT_EQ(CreateMenu(display, nullptr, parent, 0, 0, 100, 0, 1, 0, 1, &t.first, nullptr, nullptr, ""), 20);
}

TEST_F(Menus, TheTreeAndTheStateReachTheSpyReport) {
  Window parent = ShownTopLevel(400, 300);
  ThreeLevels t;
  const int m = CreateMenu(display, nullptr, parent, 0, 0, 100, 0, 1, 0, 3, &t.first, nullptr, nullptr, "");
  // The report may already hold lines, so only those from here on are compared.
  const int start = SpyCurrentLine();
  DumpMenuTree(&t.first);
  DumpMenuState(m);
  // The listing starts below the first level, so File, Edit and View have no lines of their own.
  // Level 0 shows the starting item 1, and the levels not yet opened show -1.
  const std::vector<std::string> expected = {
      "  submenu: 2 items - current subitem 0",       "  subitem  0 \"Open\"",
      "  subitem  1 \"Recent\"",                       "    subsubmenu: 2 items - current subitem 0",
      "    subsubitem  0 \"a.trx\"",                   "    subsubitem  1 \"b.trx\"",
      "level 0: temp 1",                              "level 0: curr 1",
      "level 1: temp -1",                             "level 1: curr -1",
      "level 2: temp -1",                             "level 2: curr -1"};
  std::vector<std::string> lines;
  for (int i = start; i < SpyCurrentLine(); ++i) lines.push_back(SpyReportLine(i));
  EXPECT_EQ(lines, expected);
}

}  // namespace
