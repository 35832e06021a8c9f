// Text fields and the focus ring: creation and reuse, editing of the caller's buffer by scripted
// keys, the width and length limits, typed bytes that are no characters, the Tab walk and the
// event filter's verdicts, and the caret and selection as drawn.
#include "gui/toolkit/text_fields.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// Drives text fields and the focus ring through scripted clicks and keys, then checks the caller's
// text buffer, the field's record, the ring's slots and the drawn pixels. The helpers advance a
// shared clock, schedule an action on the host and pump it at once, so an action is complete when
// its helper returns. A field edits the buffer it was given in place, so that buffer has to
// outlive the field's use. Verdicts of key presses collect in keyVerdicts across pumps, and tests
// that compare them clear the list first where earlier keys could be in it.
class TextFields : public ToolkitTest {
 protected:
  // Every event offered to the filter first; the verdicts of key presses are kept.
  void PumpFields() {
    // The dispatcher takes a pointer it may write through, so it gets a copy; the type is read
    // from the untouched original.
    RunScript([this](const XEvent& e) {
      XEvent copy = e;
      const int consumed = DispatchFieldEvent(&copy);
      if (e.type == KeyPress) keyVerdicts.push_back(consumed);
    });
  }
  int Field(Window parent, char* text, int x, int y, int width, int slot, int inRing = 1) {
    // Asks for a height of 50, which the field replaces with one that suits its font.
    return CreateTextField(display, nullptr, parent, x, y, width, 50, text, slot, inRing, "");
  }
  void ClickField(int field, int x = 3, int y = 3) {
    const ScreenXY p = ScreenPoint(FindTextFieldRecord(field)->window, x, y);
    // The clock is advanced before the click is scheduled, so successive actions stay 100 ms
    // apart. A failed ASSERT leaves just this helper, not the calling test.
    ASSERT_TRUE(host->Click(clock_ += 100, p.x, p.y)) << host->Refusal();
    PumpFields();
  }
  void Key(int vk, unsigned modifiers = 0) {
    ASSERT_TRUE(host->Key(clock_ += 100, vk, modifiers)) << host->Refusal();
    PumpFields();
  }
  void Type(const std::string& text) {
    ASSERT_TRUE(host->Type(clock_ += 100, text)) << host->Refusal();
    // Moves the clock on by 100 ms for each character, so that the next action is scheduled after
    // the whole text: 60 letters add 6000 ms.
    clock_ += 100 * static_cast<std::int64_t>(text.size());
    PumpFields();
  }
  int TextWidth(const char* text) {
    // Measures with the fields' default font, loaded separately so that the result does not depend
    // on a field's record.
    XFontStruct* f = XLoadQueryFont(display, kDefaultFieldFont);
    const int w = XTextWidth(f, text, static_cast<int>(std::strlen(text)));
    XFreeFont(display, f);
    return w;
  }
  std::vector<int> keyVerdicts;
};

TEST_F(TextFields, CreationTakesTheFontHeightAndReusesAHiddenFieldOfTheSameParent) {
  Window parent = ShownTopLevel(400, 300);
  Window other = ShownTopLevel(200, 100);
  char text[256] = "abc";
  const int f = Field(parent, text, 10, 20, 120, 3);
  ASSERT_EQ(f, 0);
  XFontStruct* font8 = XLoadQueryFont(display, kDefaultFieldFont);
  const int expected = font8->ascent + font8->descent + 8;
  XFreeFont(display, font8);
  // The reference is kept through hiding, showing and reuse, since the record stays at its place
  // in the table.
  const TextFieldRecord& r = *FindTextFieldRecord(f);
  EXPECT_EQ(r.height, expected) << "height 50 asked";
  EXPECT_EQ(FieldHeightForFont(f), expected);
  // The caret starts behind the last character of the given text.
  EXPECT_EQ(r.caret, 3);
  EXPECT_EQ(r.active, 1);
  EXPECT_STREQ(r.fontName.data(), kDefaultFieldFont);
  EXPECT_EQ(TheFocusRing().slots[3], 1);
  int x = 0, y = 0, w = 0, h = 0, border = 0, depth = 0;
  Window root = 0;
  XGetGeometry(display, r.window, &root, &x, &y, &w, &h, &border, &depth);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, 20, 120, expected}));
  EXPECT_EQ(FindTextField(r.window), f);
  EXPECT_EQ(FindTextField(parent), -1);

  // Hiding frees the ring slot as well, so the Tab walk passes the field by. The record and its
  // window stay for reuse.
  HideTextField(f);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(r.inRing, 0);
  EXPECT_EQ(TheFocusRing().slots[3], 0);
  char second[256] = "";
  EXPECT_EQ(Field(other, second, 0, 0, 50, 4), 1) << "another parent makes a new field";
  EXPECT_EQ(Field(parent, second, 0, 0, 50, 5), f) << "the hidden field comes back with its number";
  // Compares pointers, not text: the reused field now edits the new buffer itself.
  EXPECT_EQ(r.text, second);
  EXPECT_EQ(r.caret, 0);

  HideTextField(f);
  char longer[256] = "longer text";
  ShowTextField(f, longer, 90);
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(r.width, 90);
  EXPECT_EQ(r.caret, 0) << "showing does not move the caret";
  // The field returns to slot 5, the one given when it was last created, not to its first slot 3.
  EXPECT_EQ(TheFocusRing().slots[5], 1);

  // A caret beyond a shorter new text is brought back to its end, so keys never write past it.
  SetFieldFocus(f, 1);  // caret at the end: 11
  HideTextField(f);
  char shorter[256] = "ab";
  // The end mark at index 2 stays, and bytes 3 to 22 become a pattern that shows stray writes.
  // Typing x puts the letter at 2 and a new end mark at 3, so index 4 must still hold Z.
  std::memset(shorter + 3, 'Z', 20);
  ShowTextField(f, shorter, 90);
  EXPECT_EQ(r.caret, 2);
  XUnmapWindow(display, other);  // it lies over the parent
  ClickField(f);
  Type("x");
  Key(w32::VK_DELETE);
  EXPECT_STREQ(shorter, "abx");
  EXPECT_EQ(shorter[4], 'Z');
}

TEST_F(TextFields, TheTableHolds39FieldsAndTheNextIsRefused) {
  Window parent = ShownTopLevel(400, 300);
  // Static, so the buffers start as empty texts. There is one more than the table holds, for the
  // refused field.
  static char texts[kMaxTextFields + 1][256];
  for (int i = 0; i < kMaxTextFields; ++i) ASSERT_EQ(Field(parent, texts[i], 0, 0, 20, i), i);
  // The window table's next number stands still if the refusal comes before a window is made.
  const Window next = Table().nextId;
  EXPECT_EQ(Field(parent, texts[kMaxTextFields], 0, 0, 20, 50), -1);
  EXPECT_EQ(Table().nextId, next) << "the refused field made a window";
  EXPECT_EQ(TheFocusRing().slots[50], 0);
  // Number 17 is the one free entry and has the same parent, so the next creation gets it.
  HideTextField(17);
  EXPECT_EQ(Field(parent, texts[kMaxTextFields], 0, 0, 20, 50), 17);
}

TEST_F(TextFields, KeysEditTheCallersBufferAtTheCaret) {
  Window parent = ShownTopLevel(400, 300);
  struct Case {
    const char* start;
    std::vector<int> keys;  // virtual keys after a click
    const char* after;
    int caret;
  };
  // The click leaves the caret at the end, 3 for "abc". Two Lefts take it to 1; Delete then
  // removes the b behind it and the caret stays at 1, while Left and Backspace remove the b before
  // it and move the caret from 2 to 1.
  const Case cases[] = {
      {"abc", {w32::VK_LEFT}, "abc", 2},
      {"abc", {w32::VK_LEFT, w32::VK_LEFT, w32::VK_LEFT, w32::VK_LEFT}, "abc", 0},
      {"abc", {w32::VK_RIGHT}, "abc", 3},
      {"abc", {w32::VK_LEFT, w32::VK_LEFT, w32::VK_DELETE}, "ac", 1},
      {"abc", {w32::VK_DELETE}, "abc", 3},
      {"abc", {w32::VK_BACK}, "ab", 2},
      {"abc", {w32::VK_LEFT, w32::VK_BACK}, "ac", 1},
      {"", {w32::VK_BACK, w32::VK_DELETE, w32::VK_LEFT}, "", 0},
      {"ab", {w32::VK_LEFT, 'X'}, "axb", 2},
      {"ab", {w32::VK_UP, w32::VK_DOWN}, "ab", 2},
      {"ab", {w32::VK_NUMPAD9}, "ab9", 3},
  };
  for (const Case& c : cases) {
    // Each case gets an empty table, so fields of earlier cases cannot take the click.
    ResetTextFields();
    char text[256];
    std::strcpy(text, c.start);
    const int f = Field(parent, text, 10, 10, 200, 1);
    ClickField(f);
    for (int vk : c.keys) Key(vk);
    EXPECT_STREQ(text, c.after) << c.start << " " << c.keys.size();
    EXPECT_EQ(FindTextFieldRecord(f)->caret, c.caret) << c.start << " " << c.keys.size();
  }
}

TEST_F(TextFields, AClickFocusesTheFieldAndTypingIntoASelectedTextAppends) {
  Window parent = ShownTopLevel(400, 300);
  char a[256] = "one", b[256] = "two";
  const int fa = Field(parent, a, 10, 10, 150, 1);
  const int fb = Field(parent, b, 10, 60, 150, 2);
  ClickField(fb);
  EXPECT_EQ(FindTextFieldRecord(fb)->hasFocus, 1);
  EXPECT_EQ(FindTextFieldRecord(fa)->hasFocus, 0);
  EXPECT_EQ(TheFocusRing().current, 2);
  EXPECT_EQ(TheFocusRing().clickFocusClass, kFieldFocusClass);
  EXPECT_EQ(TheFocusRing().pointerDown, 0) << "the release cleared it";

  // The second argument selects the text. Moving the focus takes it from the other field.
  SetFieldFocus(fa, 1);
  EXPECT_EQ(FindTextFieldRecord(fb)->hasFocus, 0);
  EXPECT_EQ(FindTextFieldRecord(fa)->selected, 1);
  Key(w32::VK_UP);
  Key(w32::VK_DOWN);
  EXPECT_EQ(FindTextFieldRecord(fa)->selected, 1) << "Up and Down keep the selection";
  // Typing does not replace the selection: x goes in at the caret, which stands at the end, and
  // the selection is dropped.
  Type("x");
  EXPECT_STREQ(a, "onex");
  EXPECT_EQ(FindTextFieldRecord(fa)->selected, 0);

  SetFieldFocus(fa, 1);
  Key(w32::VK_LEFT);
  EXPECT_EQ(FindTextFieldRecord(fa)->selected, 0) << "Left drops it";
  // The text is "onex" now, so focusing put the caret at 4 and Left moved it to 3.
  EXPECT_EQ(FindTextFieldRecord(fa)->caret, 3);
  EXPECT_STREQ(b, "two");
}

TEST_F(TextFields, AFieldTakesCharactersWhileTheTextFitsAndNeverMoreThan255) {
  Window parent = ShownTopLevel(600, 300);
  char text[256] = "";
  const int f = Field(parent, text, 10, 10, 100, 1);
  ClickField(f);
  Type(std::string(60, 'W'));
  const int n = static_cast<int>(std::strlen(text));
  ASSERT_GT(n, 0);
  ASSERT_LT(n, 60);
  // The text may use the field's width less 8 pixels, 100 - 8 = 92.
  EXPECT_LE(TextWidth(text), 92);
  std::string more(text);
  more += 'W';
  EXPECT_GT(TextWidth(more.c_str()), 92) << "one more would have fitted";
  Type("i");  // a narrower character may still fit: only the width decides
  EXPECT_LE(TextWidth(text), 92);

  ResetTextFields();
  char full[256];
  // 254 characters leave room for one more and the end mark in a buffer of 256. The field is 30000
  // wide so that the width does not stop the typing first.
  std::memset(full, 'i', 254);
  full[254] = '\0';
  const int wide = Field(parent, full, 0, 0, 30000, 1);
  ClickField(wide);
  // j takes index 254 and the end mark moves to 255; k and l are dropped.
  Type("jkl");
  EXPECT_EQ(std::strlen(full), 255u);
  EXPECT_EQ(full[254], 'j');
  EXPECT_EQ(full[255], '\0');
}

TEST_F(TextFields, ControlKeysAndBytesThatAreNoCharactersLeaveTheTextAlone) {
  Window parent = ShownTopLevel(400, 300);
  char text[256] = "abc";
  const int f = Field(parent, text, 10, 10, 200, 1);
  ClickField(f);
  // Ctrl+A and Ctrl+H arrive as the control codes 1 and 8, below the first printable character
  // 0x20.
  Key('A', w32::kControlKey);
  Key('H', w32::kControlKey);
  Key(w32::VK_ESCAPE);
  Key(w32::VK_F1);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(std::strlen(text), 3u);
  Type("\xe9\xff");
  // Latin-1 letters are characters, whichever way the host delivers them; nothing else got in.
  for (const char* p = text; *p != '\0'; ++p) EXPECT_GE(static_cast<unsigned char>(*p), 0x20) << (p - text);
  EXPECT_EQ(std::string(text, 3), "abc");
}

TEST_F(TextFields, TabWalksTheOccupiedSlotsAndWrapsFrom99To0) {
  Window parent = ShownTopLevel(400, 300);
  char t0[256] = "zero", t50[256] = "fifty", t99[256] = "last";
  // The fields are created in the order 50, 99, 0, so a walk by creation order would fail as well.
  const int f50 = Field(parent, t50, 10, 60, 150, 50);
  const int f99 = Field(parent, t99, 10, 110, 150, 99);
  const int f0 = Field(parent, t0, 10, 10, 150, 0);
  EXPECT_EQ(SlotWidgetClass(50), kFieldFocusClass);
  EXPECT_EQ(SlotWidgetClass(51), kNoFocusClass);
  EXPECT_EQ(FieldUsesSlot(99), 1);

  struct Step {
    int field;
    int slot;
  };
  // Starting at slot 0, Tab skips the empty slots up to 50, goes on to 99 and wraps round to 0.
  const Step walk[] = {{f50, 50}, {f99, 99}, {f0, 0}, {f50, 50}};
  ClickField(f0);
  keyVerdicts.clear();
  for (const Step& s : walk) {
    Key(w32::VK_TAB);
    EXPECT_EQ(TheFocusRing().current, s.slot);
    EXPECT_EQ(FindTextFieldRecord(s.field)->hasFocus, 1) << s.slot;
    EXPECT_EQ(FindTextFieldRecord(s.field)->selected, 1) << s.slot;
    EXPECT_EQ(FindTextFieldRecord(s.field)->caret, static_cast<int>(std::strlen(FindTextFieldRecord(s.field)->text)));
  }
  EXPECT_EQ(keyVerdicts, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_STREQ(t50, "fifty") << "Tab is no character";

  // Return is never consumed, and never reaches the field.
  keyVerdicts.clear();
  // A verdict of 0 leaves Return to the caller, and the selection made by the last Tab is
  // untouched.
  Key(w32::VK_RETURN);
  EXPECT_EQ(keyVerdicts, std::vector<int>{0});
  EXPECT_EQ(FindTextFieldRecord(f50)->selected, 1);
}

TEST_F(TextFields, TheWalkFindsNothingWhenTheCurrentSlotIsTheOnlyOne) {
  // The arguments are the first slot, the number of slots and the new state. No fields exist here,
  // so the ring is tested alone.
  SetFocusSlots(1, 1, 1);
  SetCurrentFocusSlot(1);
  EXPECT_EQ(FocusNextField(), 0);
  EXPECT_EQ(TheFocusRing().current, 1);
  // Slot 0 is free, but the walk can start from it and finds slot 1.
  SetCurrentFocusSlot(0);
  EXPECT_EQ(FocusNextField(), 1);
  EXPECT_EQ(TheFocusRing().current, 1);
  EXPECT_EQ(TheFocusRing().clickFocusClass, kNoFocusClass) << "no widget holds slot 1";
  // Freeing the current slot makes slot 0 current.
  SetFocusSlots(1, 1, 0);
  EXPECT_EQ(TheFocusRing().current, 0);
  // The call asks for 98 to 102; 98 and 99 are set and the rest is dropped.
  SetFocusSlots(98, 5, 1);  // slots past 99 do not exist
  EXPECT_EQ(TheFocusRing().slots[99], 1);
}

TEST_F(TextFields, TabWithAltHeldOnlyClearsTheKeyboardMode) {
  Window parent = ShownTopLevel(400, 300);
  char a[256] = "a", b[256] = "b";
  const int fa = Field(parent, a, 10, 10, 150, 1);
  const int fb = Field(parent, b, 10, 60, 150, 2);
  ClickField(fa);
  keyVerdicts.clear();
  // KeyDown leaves Alt held, unlike Key, so the Tab below arrives with the modifier down.
  ASSERT_TRUE(host->KeyDown(clock_ += 100, w32::VK_MENU));
  PumpFields();
  EXPECT_EQ(TheFocusRing().keyboardMode, 1);
  ASSERT_TRUE(host->KeyDown(clock_ += 100, w32::VK_TAB));
  PumpFields();
  EXPECT_EQ(TheFocusRing().keyboardMode, 0);
  EXPECT_EQ(TheFocusRing().current, 1);
  EXPECT_EQ(FindTextFieldRecord(fb)->hasFocus, 0);
  EXPECT_EQ(FindTextFieldRecord(fa)->hasFocus, 1);
  EXPECT_STREQ(a, "a");
  // Both keys are released so that the script does not end with a modifier held.
  ASSERT_TRUE(host->KeyUp(clock_ += 100, w32::VK_TAB));
  ASSERT_TRUE(host->KeyUp(clock_ += 100, w32::VK_MENU));
  PumpFields();
  EXPECT_EQ(IsModifierKey(0xFFE9), 1);
  EXPECT_EQ(IsModifierKey(0xFF67), 1);
  EXPECT_EQ(IsModifierKey(XK_Tab), 0);
}

TEST_F(TextFields, TheFocusedFieldShowsItsIBeamAndASelectedTextIsInverted) {
  Window parent = ShownTopLevel(400, 300);
  char a[256] = "Hi", b[256] = "All";
  const int fa = Field(parent, a, 10, 10, 150, 1);
  const int fb = Field(parent, b, 10, 60, 150, 2);
  PumpFields();
  // Focus without selection, so the caret is drawn as an I-beam behind the text.
  SetFieldFocus(fa, 0);
  PumpFields();
  XFontStruct* font8 = XLoadQueryFont(display, kDefaultFieldFont);
  const TextFieldRecord& ra = *FindTextFieldRecord(fa);
  const int baseline = BaselineForHeight(ra.height, font8);
  const int top = baseline - font8->ascent;
  // The text starts at x 5, so the caret stands at 5 plus the width of both letters.
  const int caretX = 5 + XTextWidth(font8, a, 2);
  const Picture pa = PictureOf(ra.window);
  EXPECT_EQ(pa.At(caretX, top + 2), 0x000000u) << "caret line";
  EXPECT_EQ(pa.At(caretX - 1, top), 0x000000u) << "I-beam top stroke";
  EXPECT_EQ(pa.At(caretX + 1, top + font8->ascent + font8->descent), 0x000000u) << "bottom stroke";
  // Three pixels to the right the field is white again, so the black found above is a thin line
  // and no filled box.
  EXPECT_EQ(pa.At(caretX + 3, top + 2), 0xFFFFFFu);

  SetFieldFocus(fb, 1);
  PumpFields();
  EXPECT_EQ(ra.hasFocus, 0);
  const Picture pb = PictureOf(FindTextFieldRecord(fb)->window);
  // The box runs from 4, one pixel before the text, to 5 + widthB - 1; the caret takes the next
  // column.
  const int widthB = XTextWidth(font8, b, 3);
  EXPECT_EQ(pb.At(4, top), 0x000000u) << "the selection box starts at x 4";
  EXPECT_EQ(pb.At(5 + widthB - 1, top), 0x000000u) << "the box covers the text";
  EXPECT_EQ(pb.At(5 + widthB, top), 0xFFFFFFu) << "the caret is white over the selection";
  EXPECT_EQ(pb.At(5 + widthB + 2, top), 0xFFFFFFu) << "the box ends after the text";
  EXPECT_EQ(pb.At(5 + widthB + 2, top + 1), 0xFFFFFFu) << "and a selected text has no I-beam strokes";
  XFreeFont(display, font8);
}

}  // namespace

namespace {

using namespace tirmex;
using namespace tirmex_test;

// Takes over the field helpers unchanged and gives these tests a suite name of their own.
class FieldKeyServices : public TextFields {};

TEST_F(FieldKeyServices, ASentTabWalksTheRingAndTheScreenSizeIsTheHosts) {
  Window parent = ShownTopLevel(400, 300);
  char a[256] = "a", b[256] = "b";
  const int fa = CreateTextField(display, nullptr, parent, 10, 10, 150, 0, a, 1, 1, "");
  const int fb = CreateTextField(display, nullptr, parent, 10, 60, 150, 0, b, 2, 1, "");
  SetFieldFocus(fa, 0);
  // The walk starts from the ring's current slot, so that is set along with the field's focus.
  SetCurrentFocusSlot(1);
  // The key does not come from the host's script, yet it passes through the same filter, is
  // consumed and moves the focus to slot 2.
  SendTabKey(display, FindTextFieldRecord(fa)->window);
  PumpFields();
  EXPECT_EQ(keyVerdicts, std::vector<int>{1});
  EXPECT_EQ(FindTextFieldRecord(fb)->hasFocus, 1);
  EXPECT_EQ(TheFocusRing().current, 2);

  int width = 0, height = 0;
  // The size is changed with the display already open, so the query has to report the host's
  // present size.
  host->SetScreenSize(800, 600);
  GetScreenSize(display, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
}

}  // namespace
