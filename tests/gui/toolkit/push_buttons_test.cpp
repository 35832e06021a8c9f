// Push buttons: the table's limits and defaults, labels, the callbacks as the script's input reaches
// them, the display hold, the grid layout, scaling and the label painter.
#include "gui/toolkit/push_buttons.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// The count is the number of expose events still to follow in the series, so 0 marks the last one.
void LogDraw(Display, int button, XEvent* event) {
  CallbackLog().push_back("draw " + std::to_string(button) + " count " + std::to_string(event->xexpose.count));
}
// The logged types are X event numbers: 2 is a key press, 4 a button press and 5 a button release.
// Mouse events arrive with keysym 0 and an empty text, never a null one, since the text is
// appended to a string.
void LogInput(Display, int button, XEvent* event, KeySym keysym, const char* text) {
  CallbackLog().push_back("input " + std::to_string(button) + " type " + std::to_string(event->type) + " keysym " +
                          std::to_string(keysym) + " text '" + text + "'");
}
void LogActivate(int button) { CallbackLog().push_back("activate " + std::to_string(button)); }

class PushButtons : public ToolkitTest {
 protected:
  // With the default mask of 0 the button selects no events, which suits the tests that look only
  // at the table, the geometry or the fonts.
  int Plain(Window parent, int x, int y, int width, int height, std::int32_t mask = 0) {
    return ButtonCreate(display, parent, x, y, width, height, 0, Grey("grey80"), mask, nullptr);
  }
};

TEST_F(PushButtons, TheTableHolds110ButtonsAndOutOfRangeNumbersGetTheDefaults) {
  Window parent = ShownTopLevel(400, 300);
  EXPECT_EQ(GetButtonWindow(-1), 0);  // no button yet
  for (int i = 0; i < kMaxButtons; ++i) ASSERT_EQ(Plain(parent, i, 0, 10, 10), i);
  // Remembers the next window number, so the test can tell that a full table is noticed before a
  // window is made.
  const Window nextWindow = Table().nextId;
  EXPECT_EQ(Plain(parent, 0, 0, 10, 10), -1);
  EXPECT_EQ(Table().nextId, nextWindow) << "the refused button made a window";
  EXPECT_EQ(ButtonCount(), kMaxButtons);
  for (int b : {0, 109}) {
    EXPECT_NE(GetButtonWindow(b), 0);
    SetButtonGroup(b, 7);
    EXPECT_EQ(GetButtonGroup(b), 7);
  }

  // Getters out of range, at both ends.
  for (int b : {-1, 110}) {
    EXPECT_EQ(GetButtonWindow(b), GetButtonWindow(0)) << b;
    EXPECT_EQ(GetButtonGC(b), GetButtonGC(0)) << b;
    EXPECT_EQ(GetButtonGroup(b), -1) << b;
    EXPECT_EQ(GetButtonState(b), 0) << b;
    EXPECT_EQ(GetButtonTextColor(b), 0u) << b;
    EXPECT_EQ(IsButtonSensitive(b), 0) << b;
    // Set to 1 beforehand, so the zero sum shows that the getter wrote its outputs instead of
    // leaving them alone.
    int x = 1, y = 1, w = 1, h = 1;
    GetButtonGeometry(b, &x, &y, &w, &h);
    EXPECT_EQ(x + y + w + h, 0) << b;
    char label[kButtonLabelSize] = "old";
    ButtonGetLabel(b, label, sizeof label);
    EXPECT_STREQ(label, "") << b;
    // Setters change nothing anywhere.
    SetButtonGroup(b, 9);
    SetButtonState(b, 1);
    SetButtonInsensitive(b);
    ButtonSetLabel(b, "x");
  }
  // The buttons at both ends are the ones a clamped index would have hit, so they are checked for
  // the group, state and sensitivity the setters tried to give.
  EXPECT_EQ(GetButtonGroup(109), 7);
  EXPECT_EQ(GetButtonState(0), 0);
  EXPECT_EQ(IsButtonSensitive(109), 1);
}

TEST_F(PushButtons, LabelsOf89CharactersAreTakenAndLongerOnesRefusedWhole) {
  Window parent = ShownTopLevel(200, 100);
  const int b = Plain(parent, 0, 0, 50, 20);
  char label[kButtonLabelSize];
  struct Case {
    std::string text;
    std::string after;
  };
  const std::string l89(89, 'a'), l90(90, 'b'), l500(500, 'c');
  // The cases run in order on one button, so a refused label shows as the one before it: 90
  // characters leave the 89 in place, and after the empty label they leave it empty.
  const Case cases[] = {{"first", "first"}, {l89, l89}, {l90, l89}, {l500, l89}, {"", ""}, {l90, ""}};
  for (const Case& c : cases) {
    ButtonSetLabel(b, c.text.c_str());
    ButtonGetLabel(b, label, sizeof label);
    EXPECT_EQ(label, c.after) << c.text.size();
  }
  ButtonSetLabel(b, "kept");
  // A null label changes nothing, so the next read still finds "kept".
  ButtonSetLabel(b, nullptr);
  // Room for two characters and the terminator.
  char small[3];
  ButtonGetLabel(b, small, sizeof small);
  EXPECT_STREQ(small, "ke");  // cut to the caller's buffer
  ClearButtonLabel(b);
  ButtonGetLabel(b, label, sizeof label);
  EXPECT_STREQ(label, "");
}

// Input reaches the input callback and holds the display, apart from key releases, which do
// neither. The hold and the log are cleared between steps so that each one is judged alone.
TEST_F(PushButtons, ScriptedInputReachesTheCallbacksAndHoldsTheDisplayExceptKeyReleases) {
  Window parent = ShownTopLevel(300, 200);
  const std::int32_t mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
  const int b = Plain(parent, 20, 20, 80, 30, mask);
  SetButtonCallbacks(b, LogDraw, LogInput, LogActivate);
  MapButton(b);
  Pump();
  ASSERT_EQ(CallbackLog(), std::vector<std::string>{"draw 0 count 0"});
  CallbackLog().clear();

  // A click gives a press and a release. No "activate" line follows although that callback is set:
  // here it runs only through ActivateButton at the end.
  ClickButton(b);
  EXPECT_EQ(CallbackLog(), (std::vector<std::string>{"input 0 type 4 keysym 0 text ''",
                                                     "input 0 type 5 keysym 0 text ''"}));
  EXPECT_EQ(DisplayHeld(), 1);
  HoldDisplay(0);
  CallbackLog().clear();

  // The key goes to the button once it has the keyboard.
  XSetInputFocus(display, GetButtonWindow(b), 0, 0);
  ASSERT_TRUE(host->KeyDown(clock_ += 100, 'A'));
  Pump();
  // The script presses the key 'A' without shift, so the keysym is 97, the lower-case letter.
  EXPECT_EQ(CallbackLog(), std::vector<std::string>{"input 0 type 2 keysym 97 text 'a'"});
  EXPECT_EQ(DisplayHeld(), 1);
  HoldDisplay(0);
  CallbackLog().clear();
  // Key releases are in the button's mask, so the empty log is not for want of having asked for
  // them.
  ASSERT_TRUE(host->KeyUp(clock_ += 100, 'A'));
  Pump();
  EXPECT_TRUE(CallbackLog().empty());
  EXPECT_EQ(DisplayHeld(), 0);

  // An event of a window that is no button's is left alone; a button's is taken whatever it is.
  XEvent other{};
  other.xbutton.type = ButtonPress;
  other.xbutton.window = parent;
  EXPECT_EQ(ButtonDispatchEvent(&other), 0);
  XEvent visibility{};
  // No callback fits this type, yet the result is 1 because the window belongs to a button; the
  // display is not held for it.
  visibility.type = VisibilityNotify;
  visibility.xany.window = GetButtonWindow(b);
  EXPECT_EQ(ButtonDispatchEvent(&visibility), 1);
  EXPECT_TRUE(CallbackLog().empty());
  EXPECT_EQ(DisplayHeld(), 0);

  // Both calls run their callback directly, without a pump in between, and the redraw passes an
  // event with count 0 so that it is drawn.
  ActivateButton(b);
  RedrawButton(b);
  EXPECT_EQ(CallbackLog(), (std::vector<std::string>{"activate 0", "draw 0 count 0"}));
}

TEST_F(PushButtons, GridLayoutHandsTheRemainderToTheLastButtons) {
  Window parent = ShownTopLevel(600, 300);
  for (int i = 0; i < 7; ++i) Plain(parent, 0, 0, 10, 10);
  const int first = 0;
  // Each cell takes 2 pixels of gap and the row 2 more: 500 - 16 = 484, over 7 buttons 69 with 1
  // left over. The last button gets that pixel, the pitch is 69 + 2 = 71, and the height is 30 - 4
  // = 26.
  LayoutButtonGrid(first, 1, 7, 10, 20, 500, 30);
  for (int k = 0; k < 7; ++k) {
    int x, y, w, h;
    GetButtonGeometry(k, &x, &y, &w, &h);
    EXPECT_EQ(x, 10 + 71 * k) << k;
    EXPECT_EQ(y, 20) << k;
    EXPECT_EQ(w, k < 6 ? 69 : 70) << k;
    EXPECT_EQ(h, 26) << k;
  }
  int rx, ry, rw, rh, border, depth;
  Window root;
  // Asks the window itself, so that the stored geometry and the real one are known to agree.
  // Button 6 starts at 10 + 6 * 71 = 436.
  XGetGeometry(display, GetButtonWindow(6), &root, &rx, &ry, &rw, &rh, &border, &depth);
  EXPECT_EQ(rx, 10 + 426);
  EXPECT_EQ(rw, 70);

  // Two rows of three over 101 x 61: cells (101 - 8) / 3 = 31 rem 0, (61 - 6) / 2 = 27 rem 1.
  LayoutButtonGrid(1, 2, 3, 0, 0, 101, 61);
  struct Expect {
    int x, y, w, h;
  };
  const Expect want[] = {{0, 0, 31, 27}, {33, 0, 31, 27}, {66, 0, 31, 27},
                         {0, 29, 31, 27}, {33, 29, 31, 27}, {66, 29, 31, 28}};
  for (int k = 0; k < 6; ++k) {
    int x, y, w, h;
    GetButtonGeometry(1 + k, &x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{want[k].x, want[k].y, want[k].w, want[k].h})) << k;
  }
}

TEST_F(PushButtons, ScalingTakesTheFactorsInSinglePrecisionFromTheCreationGeometry) {
  Window parent = ShownTopLevel(300, 200);
  const int b = Plain(parent, 11, 10, 75, 10);
  // Results are cut, not rounded: 11 * 0.5 = 5.5 gives 5 and 75 * 0.5 = 37.5 gives 37.
  ScaleButton(b, 0.5, 0.9, 0.5, 0.9);
  int x, y, w, h;
  GetButtonGeometry(b, &x, &y, &w, &h);
  // 0.9 in single precision is a little below 0.9: 10 of it gives 8.
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{5, 8, 37, 8}));
  // Doubling gives 22 and 150 from the creation values 11 and 75; starting from the scaled 5 and
  // 37 it would give 10 and 74.
  ScaleButton(b, 2, 2, 2, 2);
  GetButtonGeometry(b, &x, &y, &w, &h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{22, 20, 150, 20}));

  ResizeButton(b, 40, 12);
  MoveButton(b, 3, 4);
  GetButtonGeometry(b, &x, &y, &w, &h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{3, 4, 40, 12}));
}

TEST_F(PushButtons, TheFontAscentComesFromButtonTwoOrTheFirstButtonWithAFont) {
  Window parent = ShownTopLevel(300, 200);
  EXPECT_EQ(ButtonFontAscent(), 0);
  for (int i = 0; i < 3; ++i) Plain(parent, 0, 0, 10, 10);
  EXPECT_EQ(ButtonFontAscent(), 0);
  XFontStruct* big = XLoadQueryFont(display, "W31-Arial-30-0-400-n-t");
  // The two fonts must differ in ascent, or the checks below could not tell which button supplied
  // it.
  ASSERT_GT(big->ascent, font->ascent);
  SetButtonFont(1, big);
  EXPECT_EQ(ButtonFontAscent(), big->ascent);
  // Once button 2 has a font, it wins over button 1, which still has the bigger one.
  SetButtonFont(2, font);
  EXPECT_EQ(ButtonFontAscent(), font->ascent);
  XFreeFont(display, big);
}

TEST_F(PushButtons, TheLabelPainterDrawsArrowsForBytesOneToFourAndCharactersOtherwise) {
  Window parent = ShownTopLevel(400, 100, Grey("grey80"));
  const Pixel face = Grey("grey80"), ink = Grey("black");
  // A point in the button and whether the label's ink must cover it; the uninked points pin down
  // the shape, not merely its presence.
  struct Probe {
    int x, y;
    bool inked;
  };
  struct Case {
    const char* label;
    std::vector<Probe> probes;
  };
  // A 40 x 30 button: centre (20, 15); the up arrow spans (14..26, 11..19).
  const Case cases[] = {
      {"\x02", {{20, 12, true}, {20, 15, true}, {15, 18, true}, {20, 9, false}, {14, 12, false}}},
      // A control byte that is no arrow code draws as a box, like any character without a glyph.
      {"\x05", {{17, 10, true}, {22, 18, true}, {17, 14, true}, {20, 14, false}, {20, 19, false}}},
      {"A", {{20, 10, true}, {20, 13, false}, {17, 18, true}}},
      {"", {}},
  };
  int x = 5;
  for (const Case& c : cases) {
    const int b = CreatePanelButton(display, parent, font, x, 10, 40, 30, ink, face, c.label, nullptr, nullptr);
    // Buttons are 40 wide and 50 apart, so no label is painted over its neighbour.
    x += 50;
    MapButton(b);
    Pump();
    const Window w = GetButtonWindow(b);
    for (const Probe& p : c.probes)
      EXPECT_EQ(Inside(w, p.x, p.y) == ink, p.inked) << static_cast<int>(c.label[0]) << " at " << p.x << "," << p.y;
    // The two outer pixels on each side are skipped, leaving the shaded edge out of the count.
    int inked = 0;
    for (int yy = 2; yy < 28; ++yy)
      for (int xx = 2; xx < 38; ++xx) inked += Inside(w, xx, yy) == ink ? 1 : 0;
    // Ties the two together: a label without probes must leave no ink at all, and each of the
    // others must leave some.
    EXPECT_EQ(inked == 0, c.probes.empty()) << static_cast<int>(c.label[0]);
  }
}

}  // namespace
