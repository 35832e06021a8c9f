// The editbox's keys, typed through the window layer onto small grids.
#include <functional>

#include "tests/gui/editor/editbox_fixture.hpp"

namespace tirmex_test {
namespace {

using Lines = std::vector<std::string>;

// Sends keys and clicks through the headless host to editboxes over tiny grids, then compares the
// text, the cursor and the soundness of the grid. Key, Type and MoveTo put events into the host's
// script, and they reach EditboxEvent when Pump runs, so checks come after a Pump. Other tests
// call editbox routines directly for replacements, visibility, going to a line and filling the
// Find field. The using lines open the protected helpers to the key functions in the case table,
// which get the fixture by reference.
class EditboxKeysTest : public EditboxTest {
 public:
  using EditboxTest::Key;
  using EditboxTest::MoveTo;
  using EditboxTest::Type;
};
using T = EditboxKeysTest;

// One editing case: the text to start from, the keys, and the text and cursor expected afterwards.
// The width varies because many rules depend on the room left in a row; columns and lines count
// from 0.
struct KeyCase {
  const char* name;
  int width;
  Lines text;
  std::function<void(T&)> keys;
  Lines expected;
  int column, line;
};

TEST_F(EditboxKeysTest, KeysEditTheGridWithinItsRows) {
  // Where a row is too short, an edit is cut down or refused. Tab at column 3 of "abcdef" aims for
  // column 8; with width 10 the rest "def" can start no later than column 7, yet the cursor still
  // goes to 8. Delete at the end of "abcdefgh" would join "abc" without its blanks, and 8 + 3 = 11
  // passes the width, so both lines stay as they are.
  const KeyCase cases[] = {
      {"Tab from column 3 moves the rest to the stop", 20, {"abcdef"},
       [](T& t) { t.MoveTo(3, 0); t.Key(w32::VK_TAB); }, {"abc     def"}, 8, 0},
      {"Tab near the edge moves the rest only as far as the width allows", 10, {"abcdef"},
       [](T& t) { t.MoveTo(3, 0); t.Key(w32::VK_TAB); }, {"abc    def"}, 8, 0},
      {"Return splits with the indent", 20, {"    x = 1;"},
       [](T& t) { t.MoveTo(5, 0); t.Key(w32::VK_RETURN); }, {"    x", "    = 1;"}, 4, 1},
      {"a full line refuses a typed character in insert mode", 10, {"0123456789"},
       [](T& t) { t.MoveTo(2, 0); t.Type("x"); }, {"0123456789"}, 2, 0},
      {"overwrite mode replaces on a full line", 10, {"0123456789"},
       [](T& t) { t.MoveTo(2, 0); t.Key(w32::VK_INSERT); t.Type("x"); }, {"01x3456789"}, 3, 0},
      {"insert mode moves the rest right", 10, {"abc", "z"},
       [](T& t) { t.MoveTo(1, 0); t.Type("XY"); }, {"aXYbc", "z"}, 3, 0},
      {"typing past the end leaves the gap blank", 10, {"ab", "z"},
       [](T& t) { t.MoveTo(5, 0); t.Type("q"); }, {"ab   q", "z"}, 6, 0},
      {"Delete joins the next line without its blanks", 10, {"ab", "   abc", "z"},
       [](T& t) { t.MoveTo(0, 0); t.Key(w32::VK_END); t.Key(w32::VK_DELETE); }, {"ababc", "z"}, 2, 0},
      {"Delete refuses a join that does not fit", 10, {"abcdefgh", "   abc"},
       [](T& t) { t.MoveTo(0, 0); t.Key(w32::VK_END); t.Key(w32::VK_DELETE); }, {"abcdefgh", "   abc"}, 8, 0},
      {"Delete inside the line removes the character", 10, {"abcd"},
       [](T& t) { t.MoveTo(1, 0); t.Key(w32::VK_DELETE); }, {"acd"}, 1, 0},
      {"Right stops at the width and typing there does nothing", 10, {"ab", "z"},
       [](T& t) { t.MoveTo(12, 0); t.Type("x"); }, {"ab", "z"}, 10, 0},
      {"BackSpace removes before the cursor, never joins lines", 10, {"abc", "def"},
       [](T& t) { t.MoveTo(2, 1); t.Key(w32::VK_BACK); t.Key(w32::VK_BACK); t.Key(w32::VK_BACK); },
       {"abc", "f"}, 0, 1},
      {"BackSpace beyond the end only moves left", 10, {"ab"},
       [](T& t) { t.MoveTo(5, 0); t.Key(w32::VK_BACK); }, {"ab"}, 4, 0},
      {"Return on a full grid does nothing", 10, {"a", "b", "c", "d", "e"},
       [](T& t) { t.MoveTo(1, 0); t.Key(w32::VK_RETURN); }, {"a", "b", "c", "d", "e"}, 1, 0},
      {"Ctrl+L opens a line above at the indent", 10, {"  ab", "z"},
       [](T& t) { t.MoveTo(0, 0); t.Key('L', w32::kControlKey); }, {"", "  ab", "z"}, 2, 0},
      {"Ctrl+O opens a line below at the indent", 10, {"  ab", "z"},
       [](T& t) { t.MoveTo(0, 0); t.Key('O', w32::kControlKey); }, {"  ab", "", "z"}, 2, 1},
      {"Home goes to the first non-blank, Ctrl+End to the last line", 10, {"   ab", "x", "yz"},
       [](T& t) { t.MoveTo(5, 0); t.Key(w32::VK_HOME); t.Key(w32::VK_UP); }, {"   ab", "x", "yz"}, 3, 0},
      {"Ctrl+End", 10, {"   ab", "x", "yz"},
       [](T& t) { t.MoveTo(4, 0); t.Key(w32::VK_END, w32::kControlKey); }, {"   ab", "x", "yz"}, 0, 2},
      {"a control character types nothing", 10, {"ab", "z"},
       [](T& t) { t.MoveTo(1, 0); t.Key('A', w32::kControlKey); }, {"ab", "z"}, 1, 0},
      {"typing on an empty last line appends an empty line", 10, {""},
       [](T& t) { t.Type("q"); }, {"q", ""}, 1, 0},
      {"lines typed into an empty text end with the one empty line", 10, {""},
       [](T& t) {
         // Typing on the empty last line adds a new empty line below it. Return at the end of "ab"
         // then moves onto that line instead of inserting another, and the same happens after
         // "Cd", so the text ends with one empty line, not several.
         t.Type("ab");
         t.Key(w32::VK_RETURN);
         t.Type("Cd");
         t.Key(w32::VK_RETURN);
       },
       {"ab", "Cd", ""}, 0, 2},
      {"Return at the end of the text takes its empty last line", 10, {"  ab", ""},
       [](T& t) { t.MoveTo(4, 0); t.Key(w32::VK_RETURN); }, {"  ab", ""}, 2, 1},
      {"Return on the empty last line adds a line", 10, {"ab", ""},
       [](T& t) { t.MoveTo(0, 1); t.Key(w32::VK_RETURN); }, {"ab", "", ""}, 0, 2},
      {"Return inside the last line of text splits it", 10, {"abcd", ""},
       [](T& t) { t.MoveTo(2, 0); t.Key(w32::VK_RETURN); }, {"ab", "cd", ""}, 0, 1},
      {"Shift alone types nothing", 10, {"ab", "z"},
       [](T& t) { t.MoveTo(1, 0); t.Key(w32::VK_SHIFT); }, {"ab", "z"}, 1, 0},
      {"deleted lines give their rows back for new ones", 10, {"a", "b", "c"},
       [](T& t) {
         t.MoveTo(1, 0);
         t.Key(w32::VK_DELETE);  // joins "b"
         t.Key(w32::VK_RETURN);
         t.Key(w32::VK_RETURN);
         t.Type("x");
       },
       {"a", "", "xb", "c"}, 1, 2},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    tirmex::ResetEditboxes();
    // The grid has five rows in each case, so the case that starts with five lines is the full
    // one.
    MakeBox(5, c.width, c.text);
    c.keys(*this);
    // Up to here the keys are just scripted; this delivers them to the box.
    Pump();
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(Column(), c.column);
    EXPECT_EQ(Line(), c.line);
    EXPECT_TRUE(GridSound());
    XDestroyWindow(display, tirmex::GetEditboxWindow(box));
    Pump();
  }
}

// Digits typed on the keypad while Alt is down are collected into a code, and the character
// appears when Alt is released. A code without a character types nothing.
TEST_F(EditboxKeysTest, AltWithKeypadDigitsTypesTheCodePageCharacter) {
  struct AltCase {
    std::vector<int> digits;
    std::string expected;
  };
  // 256 is one past the last code of a byte. In 1, 3, 0, 5 the first three digits already make
  // 130, so the 5 is dropped and the result is that of the first case.
  const AltCase cases[] = {
      {{1, 3, 0}, "\xE9"},    // é
      {{2, 5, 6}, ""},        // past the table
      {{1, 7, 6}, ""},        // a code without a character
      {{1, 3, 0, 5}, "\xE9"}, // a fourth digit is ignored
  };
  for (const AltCase& c : cases) {
    tirmex::ResetEditboxes();
    // The second line keeps the first from being the last, where typing would also append an empty
    // line.
    MakeBox(5, 10, {"", "z"});
    clock_ += 20;
    // Alt is pressed and released by hand around the digits, since Key would send a complete
    // stroke.
    ASSERT_TRUE(host->KeyDown(clock_, w32::VK_MENU));
    for (int d : c.digits) Key(w32::VK_NUMPAD0 + d);
    clock_ += 20;
    ASSERT_TRUE(host->KeyUp(clock_, w32::VK_MENU));
    Pump();
    EXPECT_EQ(Text()[0], c.expected);
    XDestroyWindow(display, tirmex::GetEditboxWindow(box));
    Pump();
  }
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

TEST_F(EditboxKeysTest, ChangeReplacementsStayWithinTheRow) {
  MakeBox(5, 10, {"abc abc", "zz"});
  struct ReplaceCase {
    int column, count;
    std::string text;
    std::string expected;
  };
  // The cases build on each other, as the box is made once. "abc abc" becomes "x abc"; from column
  // 2, nine letters would end at 11 in a row of 10 and change nothing, while eight end exactly at
  // 10. The last case finds the row full.
  const ReplaceCase cases[] = {
      {0, 3, "x", "x abc"},
      {2, 3, "abcdefghi", "x abc"},                   // would pass the row's end: refused whole
      {2, 3, "ABCDEFGH", "x ABCDEFGH"},               // exactly fits
      {0, 300, std::string(256, 'q'), "x ABCDEFGH"},  // a long replacement never runs into the next row
  };
  for (const ReplaceCase& c : cases) {
    tirmex::ReplaceLineChars(box, 0, c.column, c.count, c.text.c_str());
    EXPECT_EQ(Text()[0], c.expected) << c.text;
    // The neighbouring line would show a replacement that ran past its own row.
    EXPECT_EQ(Text()[1], "zz");
    EXPECT_EQ(Line(), 0);
    EXPECT_TRUE(GridSound());
  }
  // Inserting more than the row holds is refused.
  tirmex::InsertLineChars(box, 0, "0", 1);
  // The row already holds its 10 characters, so there is no room for even one more.
  EXPECT_EQ(Text()[0], "x ABCDEFGH");
}

TEST_F(EditboxKeysTest, AClickInAChangeFieldMakesItTheActiveOne) {
  MakeBox(5, 10, {"main"});
  std::vector<char> a(20, ' '), b(20, ' ');
  tirmex::TextGrid fa, fb;
  tirmex::InitTextGrid(fa, a.data(), 0, 1, 20, 8);
  tirmex::InitTextGrid(fb, b.data(), 0, 1, 20, 8);
  int boxes[4];
  // MakeBox has taken number 0, so these boxes get 1 to 4, and the calls below use 3 and 4
  // directly. The first three share one grid and the fourth has its own.
  for (int i = 1; i <= 4; ++i) {
    boxes[i - 1] = tirmex::EditboxCreate(display, parent, 10, 150 + 30 * i, 150, 24, Grey("white"), Grey("black"),
                                         Grey("grey70"), Grey("navy blue"), 5, 0, 4, 2, "", 0, 0, 0, 0, 0, font, 0,
                                         0, nullptr);
    tirmex::AttachTextGrid(boxes[i - 1], i == 4 ? &fb : &fa, nullptr);
    tirmex::ShowEditbox(boxes[i - 1], 0, 0, 0, 0, nullptr);
  }
  Pump();
  // Field 4 starts as the active one, so the click on field 3 has to move the activity away from
  // it.
  tirmex::SetActiveChangeBox(4);
  const ScreenXY p = ScreenPoint(tirmex::GetEditboxWindow(3), 20, 10);
  clock_ += 1000;
  ASSERT_TRUE(host->Click(clock_, p.x, p.y)) << host->Refusal();
  Pump();
  EXPECT_EQ(tirmex::GetActiveChangeBox(), 3);
  // Only the active change field shows its cursor.
  auto cursorPixels = [&](int field) {
    // The cursor colour is navy blue in these fields, so counting its pixels over the 150 by 24
    // window tells whether a cursor is drawn.
    const Picture p = PictureOf(tirmex::GetEditboxWindow(field));
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 150; ++x) n += p.At(x, y) == Grey("navy blue");
    return n;
  };
  EXPECT_GT(cursorPixels(3), 0);
  EXPECT_EQ(cursorPixels(4), 0);
  // Typing now goes to the field clicked, not the main text.
  Type("ab");
  Pump();
  // A line's text is found through lineIndex, which gives its row in the character store; rows
  // here are 20 wide.
  EXPECT_EQ(std::string(a.data() + fa.lineIndex[0] * 20, static_cast<std::size_t>(fa.lineLength[fa.lineIndex[0]])), "ab");
  EXPECT_EQ(Text()[0], "main");
  // The boxes still refer to the two local grids, so they are reset before the line arrays go. The
  // fixture's TearDown deletes the arrays of its own grid, not of these.
  tirmex::ResetEditboxes();
  for (tirmex::TextGrid* g : {&fa, &fb}) {
    delete[] g->lineIndex;
    delete[] g->lineLength;
  }
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

// A grid's lines may sit in any rows, and after deletions the free rows need not be the last ones.
// Attaching such a grid again has to work out the free rows from the lines in use.
TEST_F(EditboxKeysTest, AnEditedTextAttachedAgainNeverSharesARow) {
  MakeBox(6, 10, {"a", "b", "c", "d"});
  // Joining "b" frees a row below rows still in use.
  MoveTo(1, 0);
  // Three lines are left, but one of them still sits in the fourth row. Taking the line count as
  // the next free row would hand out the row of "d".
  Key(w32::VK_DELETE);
  Pump();
  ASSERT_EQ(Text(), (Lines{"ab", "c", "d"}));
  // The editor opens the same text again: new lines must take rows no line holds.
  tirmex::AttachTextGrid(box, &grid, nullptr);
  tirmex::ShowEditbox(box, 0, 0, 0, 0, nullptr);
  Pump();
  Key(w32::VK_END);
  Key(w32::VK_RETURN);
  Type("p");
  Key(w32::VK_RETURN);
  Type("q");
  Pump();
  EXPECT_EQ(Text(), (Lines{"ab", "p", "q", "c", "d"}));
  // Besides the blanks, this checks that no two lines point to the same row, which the text
  // comparison alone might not show.
  EXPECT_TRUE(GridSound());
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

TEST_F(EditboxKeysTest, KeysReachTheMainBoxOnlyWhileItIsNotObscured) {
  MakeBox(5, 10, {"ab", "z"});
  // Hands a made-up visibility event straight to EditboxEvent, without the host's script, so it
  // takes effect at once. The result 1 means the event was the editbox's.
  auto visibility = [&](int state) {
    XEvent e{};
    e.type = VisibilityNotify;
    e.xvisibility.window = tirmex::GetEditboxWindow(box);
    e.xvisibility.state = state;
    EXPECT_EQ(tirmex::EditboxEvent(&e), 1);
  };
  visibility(VisibilityFullyObscured);
  EXPECT_EQ(tirmex::IsMainEditboxObscured(), 1);
  Type("x");
  // The key must be delivered while the box still counts as obscured; left in the script, it would
  // arrive after the next visibility change.
  Pump();
  EXPECT_EQ(Text()[0], "ab");
  visibility(VisibilityUnobscured);
  Type("x");
  Pump();
  // One x, not two: the key typed while the box was obscured is lost, not kept for later.
  EXPECT_EQ(Text()[0], "xab");
  // An event of another window is not the editbox's.
  XEvent other{};
  other.type = KeyPress;
  other.xany.window = parent;
  // The result 0 tells the caller that the event is still to be handled elsewhere.
  EXPECT_EQ(tirmex::EditboxEvent(&other), 0);
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

TEST_F(EditboxKeysTest, GoToLineAndTheFindFieldsPrefill) {
  MakeBox(8, 10, {"one", "two", "three", "four"});
  struct GoCase {
    std::vector<tirmex::xl::KeySym> digits;
    int line;
  };
  const GoCase cases[] = {
      {{'3'}, 2},
      {{XK_KP_0 + 1}, 0},
      {{'9', '9'}, 3},                   // past the text: its last line
      {{'0'}, 0},                        // line 0 is the first
      {{'0', '0', '0', '0', '2', '7'}, 1},  // a sixth digit is not kept
  };
  for (const GoCase& c : cases) {
    // A first argument of 1 adds a digit; the call with 0 after the loop ends the number and moves
    // the cursor. The next case then starts a new number.
    for (tirmex::xl::KeySym k : c.digits) tirmex::GoToLineDigit(1, k);
    tirmex::GoToLineDigit(0, 0);
    EXPECT_EQ(Line(), c.line);
  }
  // The Find field takes its text from the main box's line.
  std::vector<char> chars2(20, ' ');
  tirmex::TextGrid field;
  tirmex::InitTextGrid(field, chars2.data(), 0, 1, 20, 8);
  const int f = tirmex::EditboxCreate(display, parent, 10, 250, 150, 24, Grey("white"), Grey("black"),
                                      Grey("grey70"), Grey("navy blue"), 0, 0, 4, 2, "", 0, 0, 0, 0, 0, font, 0, 0,
                                      nullptr);
  tirmex::AttachTextGrid(f, &field, nullptr);
  tirmex::SetEditboxFirstLine(box, 1, 2, 3, f, 0);
  EXPECT_EQ(std::string(chars2.data(), static_cast<std::size_t>(field.lineLength[field.lineIndex[0]])), "hre");
  tirmex::SetEditboxFirstLine(box, 8, 2, 5, f, 0);  // past the row: nothing
  // The refused call leaves the earlier three characters in the field instead of emptying it.
  EXPECT_EQ(field.lineLength[field.lineIndex[0]], 3);
  // The field's box is reset while its grid is still whole; the line arrays are deleted here
  // because this grid is local to the test.
  tirmex::ResetEditboxes();
  delete[] field.lineIndex;
  delete[] field.lineLength;
}

}  // namespace
}  // namespace tirmex_test
