// MorvEdit's window: its title, the menus by mouse and keyboard in both languages, the status
// fields and the window's geometry.
#include <functional>

#include "tests/gui/editor/editor_fixture.hpp"

namespace tirmex_test {
namespace {

using tirmex::GetEditorMenuView;

// The fixture's members are public, so the menu table's lambdas can drive a test through a plain
// reference to it.
class EditorWindowTest : public EditorTest {};

TEST_F(EditorWindowTest, TheTitleShowsTheFileNameInCapitalsAndTheReadOnlyMark) {
  OpenEditor({"text"});
  EXPECT_EQ(WindowTitle(top), "MorvEdit - (Unnamed)");
  Write(Path("run1.txt"), "a\n");
  // The relative name resolves because SetUp made the temporary directory the working directory.
  // The final newline in "a\n" yields a second, empty line, hence two entries in the text.
  tirmex::LoadEditorFile("run1.txt");
  Pump();
  EXPECT_EQ(WindowTitle(top), "MorvEdit - RUN1.TXT");
  EXPECT_EQ(Text(), (std::vector<std::string>{"a", ""}));
  // The read-only mark follows the file state the load recorded.
  tirmex::SetReadOnly(1);
  tirmex::UpdateEditorTitle();
  EXPECT_EQ(WindowTitle(top), "MorvEdit - RUN1.TXT  [Read only]");
  // Switching the language rewrites tirmex.ini and reloads the setting while the window is open;
  // the French title is checked once the new document has set it again.
  UseLanguage(1);
  tirmex::NewEditorDocument();
  EXPECT_EQ(WindowTitle(top), "MorvEdit - (Sans titre)");
  EXPECT_STREQ(tirmex::GetSaveFileName(), "");
}

// One row of the menu table. Menus count from 1 on the bar (File is 1, Edit 2, the application
// menu 5), and currentMenu is 0 once the bar is closed. Application codes start at 21, so Go gives
// 21 and Help 22.
struct MenuCase {
  const char* name;
  int language;
  // Queues steps in the host's script and returns; nothing reaches the editor until Pump runs
  // them, so a row may give keys for a pull-down that is not open yet.
  std::function<void(EditorWindowTest&)> input;
  std::vector<int> appCommands;  // the application menu's codes run
  bool exited;                   // File/Exit ran (the window closed)
  int currentMenu, pullDownOpen;  // the bar's state afterwards (when not exited)
};

// Each row gets a fresh editor and a fresh directory. The text is left unmodified, so the rows
// that exit need no answer to a save question.
TEST_F(EditorWindowTest, MenuInputRunsItsCommand) {
  // Mouse rows aim at fixed geometry: pull-down rows are 24 pixels high and start at y 28, so item
  // 5 of File is clicked at 28 + 4 * 24 + 12 = 136.
  const MenuCase cases[] = {
      {"Alt alone highlights File without its pull-down", 0, [](EditorWindowTest& t) { t.AltTap(); }, {}, false, 1, 0},
      {"Alt then Down opens File", 0, [](EditorWindowTest& t) { t.AltTap(), t.Key(w32::VK_DOWN); }, {}, false, 1, 1},
      {"Alt then Return opens File", 0, [](EditorWindowTest& t) { t.AltTap(), t.Key(w32::VK_RETURN); }, {}, false, 1, 1},
      {"Alt, F, X runs Exit", 0, [](EditorWindowTest& t) { t.AltTap(), t.Key('F'), t.Key('X'); }, {}, true, 0, 0},
      {"Alt+F, X runs Exit", 0, [](EditorWindowTest& t) { t.AltKey('F'), t.Key('X'); }, {}, true, 0, 0},
      {"Alt, Left wraps to the application menu, G runs Go", 0,
       [](EditorWindowTest& t) { t.AltTap(), t.Key(w32::VK_LEFT), t.Key(w32::VK_RETURN), t.Key('G'); }, {21}, false, 0, 0},
      {"Alt+R opens the application menu, H runs Help", 0, [](EditorWindowTest& t) { t.AltKey('R'), t.Key('H'); }, {22},
       false, 0, 0},
      {"in French g runs Go", 1, [](EditorWindowTest& t) { t.AltKey('R'), t.Key('G'); }, {21}, false, 0, 0},
      {"in French L (Lancer) runs Go", 1, [](EditorWindowTest& t) { t.AltKey('R'), t.Key('L'); }, {21}, false, 0, 0},
      {"in French h runs Help", 1, [](EditorWindowTest& t) { t.AltKey('R'), t.Key('H'); }, {22}, false, 0, 0},
      {"in French S (Sortir) runs Exit", 1, [](EditorWindowTest& t) { t.AltKey('F'), t.Key('S'); }, {}, true, 0, 0},
      {"Edit takes no letters", 0, [](EditorWindowTest& t) { t.AltKey('E'), t.Key('C'); }, {}, false, 2, 1},
      {"Up from the first item wraps to the last (Exit)", 0,
       [](EditorWindowTest& t) { t.AltKey('F'), t.Key(w32::VK_UP), t.Key(w32::VK_RETURN); }, {}, true, 0, 0},
      {"Alt again closes the bar", 0, [](EditorWindowTest& t) { t.AltKey('F'), t.AltTap(); }, {}, false, 0, 0},
      {"a click on a title opens it, a click on an item runs it", 0,
       [](EditorWindowTest& t) { t.ClickTitle(5), t.ClickItem(5, 1); }, {21}, false, 0, 0},
      {"the mouse reaches Exit", 0, [](EditorWindowTest& t) { t.ClickTitle(1), t.ClickItem(1, 5); }, {}, true, 0, 0},
      {"a press on the bar outside every title closes it", 0,
       [](EditorWindowTest& t) { t.ClickTitle(1), t.ClickIn(t.top, 600, 16); }, {}, false, 0, 0},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come after SetUp, which resets the settings and changes to a new, empty directory,
    // and before OpenEditor, so that the menus are built and used in the row's language.
    UseLanguage(c.language);
    OpenEditor({"text"});
    AppCommands().clear();
    c.input(*this);
    Pump();
    // Comparing the whole list also catches a command that ran twice or one that ran beside the
    // expected one.
    EXPECT_EQ(AppCommands(), c.appCommands);
    EXPECT_EQ(Mapped(), c.exited ? 0 : 1);
    if (!c.exited) {
      EXPECT_EQ(GetEditorMenuView().currentMenu, c.currentMenu);
      EXPECT_EQ(GetEditorMenuView().pullDownOpen, c.pullDownOpen);
    }
    EXPECT_EQ(Text(), std::vector<std::string>{"text"});  // no key reached the text
    // Restarts the fixture by hand between rows. SetUp must follow even after the last row,
    // because the test framework calls TearDown once more when the test ends.
    TearDown();
    SetUp();
  }
}

TEST_F(EditorWindowTest, FrenchHelpMenuTakesTheSecondLetterOfAide) {
  UseLanguage(1);
  OpenEditor();
  AltKey('I');
  Key('R');           // Raccourcis
  Key(w32::VK_ESCAPE);  // closes the help page
  Pump();
  // The kind and the dialog window's title can still be read after Escape has closed the page;
  // IsEditorDialogActive is what tells that no dialog is up.
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindHelp);
  EXPECT_EQ(WindowTitle(tirmex::GetEditorDialogWindow()), "Editeur - Aide  (Raccourcis)");
  char heading[100];
  tirmex::HelpPageLine(2, 0, heading, sizeof heading);
  EXPECT_STREQ(heading, "Raccourcis:");
  EXPECT_EQ(Mapped(), 1);
  EXPECT_EQ(tirmex::IsEditorDialogActive(), 0);
}

TEST_F(EditorWindowTest, ThePositionFieldPadsLineAndColumn) {
  OpenEditor({"text"});
  EXPECT_STREQ(tirmex::GetPositionFieldText(), "00001:001");
  // Line and column go in counted from 0 and are shown from 1, padded to five and three digits:
  // (122, 6) becomes 00123:007. The last case is the input grid's limit, its 25000th line with the
  // cursor just past column 80.
  const struct {
    int line, column;
    const char* shown;
  } cases[] = {{122, 6, "00123:007"}, {9, 79, "00010:080"}, {9998, 0, "09999:001"}, {9999, 10, "10000:011"},
               {24999, 80, "25000:081"}};
  for (const auto& c : cases) {
    tirmex::EditorCursorMoved(c.line, c.column);
    EXPECT_STREQ(tirmex::GetPositionFieldText(), c.shown);
  }
  // Typing moves the cursor and the field follows it.
  tirmex::EditorCursorMoved(0, 0);
  Type("abc");
  Pump();
  EXPECT_STREQ(tirmex::GetPositionFieldText(), "00001:004");
}

TEST_F(EditorWindowTest, OverwriteLabelAndYankMessage) {
  OpenEditor({"one", "two", "three", "four"});
  Key('I', w32::kControlKey);
  Pump();
  EXPECT_EQ(tirmex::MenuBarOverwriteShown(), 1);
  Key('I', w32::kControlKey);
  Pump();
  EXPECT_EQ(tirmex::MenuBarOverwriteShown(), 0);
  // Ctrl stays down across the three presses, and the message counts them together.
  ASSERT_TRUE(host->KeyDown(Next(), w32::VK_CONTROL));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host->Key(Next(), 'Y'));
  ASSERT_TRUE(host->KeyUp(Next(), w32::VK_CONTROL));
  Pump();
  EXPECT_EQ(tirmex::MenuBarYankText(), "Yanked 3 lines");
}

TEST_F(EditorWindowTest, CtrlDigitsGoToTheLineWhenCtrlIsReleased) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("line " + std::to_string(i));
  OpenEditor(lines);
  // The digits build one number while Ctrl is held, 2 then 5 making 25, and the jump comes with
  // the release. The thirty lines keep that target inside the text.
  ASSERT_TRUE(host->KeyDown(Next(), w32::VK_CONTROL));
  ASSERT_TRUE(host->Key(Next(), '2'));
  ASSERT_TRUE(host->Key(Next(), '5'));
  ASSERT_TRUE(host->KeyUp(Next(), w32::VK_CONTROL));
  Pump();
  EXPECT_EQ(tirmex::GetEditboxCursor(tirmex::kMainEditbox) >> 16, 24);
  EXPECT_STREQ(tirmex::GetPositionFieldText(), "00025:001");
}

TEST_F(EditorWindowTest, AResizeByTheLeftEdgeKeepsTheStoredXInStep) {
  OpenEditor({"text"});
  // Moved near the left of the screen, then made narrower by its right edge: the corner stays.
  ASSERT_TRUE(host->DragFrame(Next(), Handle(top), w32::HTCAPTION, -65, 0));
  // The caption drag took x from 125 to 60; this one takes the width from 700 to 500.
  ASSERT_TRUE(host->DragFrame(Next(), Handle(top), w32::HTRIGHT, -200, 0));
  Pump();
  // Held as a copy, so the later drags cannot change the values compared against.
  const auto before = GetEditorMenuView();
  EXPECT_EQ(before.x, 60);
  // Widened by its left edge: the stored corner moves left by the growth.
  ASSERT_TRUE(host->DragFrame(Next(), Handle(top), w32::HTLEFT, -50, 0));
  Pump();
  const auto after = GetEditorMenuView();
  EXPECT_EQ(after.width, before.width + 50);
  EXPECT_EQ(after.x, 10);
  int w = 0, h = 0;
  tirmex::GetEditboxSize(tirmex::kMainEditbox, w, h);
  // The edit box is 8 pixels narrower than the window: 550 gives 542.
  EXPECT_EQ(w, after.width - 8);
  // Never below -4, however far the edge goes.
  ASSERT_TRUE(host->DragFrame(Next(), Handle(top), w32::HTLEFT, -100, 0));
  Pump();
  // Without the limit the stored x would be 10 - 100 = -90.
  EXPECT_EQ(GetEditorMenuView().x, -4);
}

TEST_F(EditorWindowTest, TheCloseBoxAsksAsFileExitDoes) {
  OpenEditor({"text"}, "");
  // The typed letter makes the text modified, and with no file name the question shown is the
  // no-name one.
  Type("x");
  ASSERT_TRUE(host->CloseBox(Next(), Handle(top)));
  Key(w32::VK_ESCAPE);  // Cancel: the editor stays
  Pump();
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindNoName);
  EXPECT_EQ(Mapped(), 1);
  ASSERT_TRUE(host->CloseBox(Next(), Handle(top)));
  Key(w32::VK_TAB);     // the frame moves from Yes to No
  Key(w32::VK_RETURN);  // and Return presses it
  Pump();
  EXPECT_EQ(Mapped(), 0);
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

TEST_F(EditorWindowTest, TheApplicationMenuKeepsTwoItems) {
  OpenEditor({"text"});
  const char* items[] = {"Go", "Help", "Third", "Fourth", "Fifth"};
  const int underlines[] = {0, 0, 0, 0, 0};
  tirmex::AddEditorAppMenu(top, "Tirmex", 5, items, underlines, RecordCommand);
  // Down from the second item wraps to the first: there is no third.
  AltKey('R');
  // The pull-down opens with item 1 highlighted, so two Downs go 1, 2, 1 and Return runs Go. A
  // kept third item would take the second Down instead.
  Key(w32::VK_DOWN);
  Key(w32::VK_DOWN);
  Key(w32::VK_RETURN);
  Pump();
  EXPECT_EQ(AppCommands(), std::vector<int>{21});
  tirmex::RunEditorCommand(23);  // beyond the kept items: nothing runs
  EXPECT_EQ(AppCommands(), std::vector<int>{21});
}

TEST_F(EditorWindowTest, EditMenuByMouseAndReopeningAfterExit) {
  OpenEditor({"alpha", "beta"});
  // Selects columns 0 to 5 of the first line, the whole of "alpha" without its line end, so the
  // cut leaves an empty line behind.
  tirmex::ExtendBlockSelection(tirmex::kMainEditbox, 0, 0, 5, 0);
  ClickTitle(2);
  ClickItem(2, 1);  // Cut
  Pump();
  EXPECT_EQ(Text(), (std::vector<std::string>{"", "beta"}));
  EXPECT_EQ(std::string(tirmex::CutBufferText()).substr(0, 5), "alpha");
  EXPECT_EQ(tirmex::IsEditorTextModified(), 1);
  // Exit without saving, open again: the text is there and takes keys.
  AltKey('F'), Key('X'), No();
  Pump();
  ASSERT_EQ(Mapped(), 0);
  // The second argument is the starting line counted from 0, which is why the typed x lands in
  // front of "beta".
  ASSERT_EQ(tirmex::OpenEditorOnInput(0, 1, 0, 0, nullptr), 1);
  Pump();
  EXPECT_EQ(Mapped(), 1);
  Type("x");
  Pump();
  EXPECT_EQ(Text(), (std::vector<std::string>{"", "xbeta"}));
  EXPECT_STREQ(tirmex::GetPositionFieldText(), "00002:002");
}

TEST_F(EditorWindowTest, ANameTooLongToKeepWholeLeavesTheTextUnnamed) {
  OpenEditor({"text"});
  // The boundary is 99 characters: one more gives an empty name, not a shortened one.
  tirmex::SetEditorFileName(std::string(100, 'n').c_str());
  EXPECT_STREQ(tirmex::GetSaveFileName(), "");
  tirmex::SetEditorFileName(std::string(99, 'n').c_str());
  EXPECT_EQ(std::string(tirmex::GetSaveFileName()), std::string(99, 'n'));
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

// With a pull-down open, the pointer moving over another title switches to its menu, and over
// the items highlights the one under it.
TEST_F(EditorWindowTest, MotionSwitchesMenusAndHighlightsItems) {
  OpenEditor({"text"});
  ClickTitle(1);
  int x = 0, width = 0;
  tirmex::GetMenuTitleSpan(3, x, width);
  // Points are turned into screen coordinates now, before the script runs, so the window must not
  // move in between.
  const ScreenXY over = ScreenPoint(top, x + width / 2, 16);
  ASSERT_TRUE(host->MoveTo(Next(), over.x, over.y));
  // The middle of the third row: 28 + 2 * 24 + 12 = 88, measured from menu 3's left edge.
  const ScreenXY item = ScreenPoint(top, x + 20, 28 + 2 * 24 + 12);
  ASSERT_TRUE(host->MoveTo(Next(), item.x, item.y));
  Pump();
  // No button is pressed after the first click, so the bar stays open on the third menu with its
  // third item, counted from 1, highlighted.
  EXPECT_EQ(GetEditorMenuView().currentMenu, 3);
  EXPECT_EQ(GetEditorMenuView().pullDownOpen, 1);
  EXPECT_EQ(GetEditorMenuView().highlighted, 3);
}

}  // namespace
}  // namespace tirmex_test
