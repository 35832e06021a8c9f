// Panel buttons and button grids: geometry, the radio behaviour of a group under scripted clicks,
// insensitive buttons, the draw callback's expose rule and the contexts of failed creations.
#include "gui/toolkit/panel_buttons.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// Logs the button's table number, not its place in the grid; the two differ once a cell has been
// left empty.
void LogActivate(int button) { CallbackLog().push_back("activate " + std::to_string(button)); }

// The array starts zeroed and at most size - 1 characters are copied, so the last byte stays zero
// and a longer text is cut.
GridLabel Label(const char* text) {
  GridLabel l{};
  for (std::size_t i = 0; text[i] != '\0' && i + 1 < l.size(); ++i) l[i] = text[i];
  return l;
}

class PanelButtons : public ToolkitTest {
 protected:
  // A 1 x n grid with the given labels and groups, all grey80 with black text, logging activations.
  std::vector<int> Grid(Window parent, const std::vector<const char*>& labels, const std::vector<int>& groups, int x,
                        int y, int width, int height, int rows = 1) {
    // The groups need one entry per label, as every array is handed over cell by cell. The column
    // count is labels divided by rows, so the labels must fill the rows evenly.
    const std::size_t n = labels.size();
    std::vector<Pixel> text(n, Grey("black")), face(n, Grey("grey80"));
    std::vector<ButtonActivateProc> activates(n, LogActivate);
    std::vector<GridLabel> cells;
    for (const char* l : labels) cells.push_back(Label(l));
    // Filled with 99, which no cell is expected to return, so a -1 or a button number in the
    // result must have been written by the call.
    std::vector<int> out(n, 99);
    CreateButtonGrid(display, parent, font, rows, static_cast<int>(n) / rows, x, y, width, height, text, face, groups,
                     activates, cells, out, nullptr);
    return out;
  }
  static std::vector<int> Geometry(int b) {
    int x, y, w, h;
    GetButtonGeometry(b, &x, &y, &w, &h);
    return {x, y, w, h};
  }
  // The inner top-left pixel: grey50 when sunken, grey95 when raised.
  w32::COLORREF TopLeft(int b) { return Inside(GetButtonWindow(b), 0, 0); }
};

TEST_F(PanelButtons, GridsPlaceOneButtonPerLabelledCell) {
  Window parent = ShownTopLevel(500, 200);
  const std::vector<int> out = Grid(parent, {"One", "Two", "", "Four"}, {0, 0, 0, 0}, 10, 5, 400, 30);
  EXPECT_EQ(out, (std::vector<int>{0, 1, -1, 2}));
  EXPECT_EQ(ButtonCount(), 3);
  // Four columns over 400 pixels give a pitch of 100, of which 2 are left as a gap, so each button
  // is 98 wide. The empty third cell keeps its place: the next button is number 2 but stands at 10
  // + 3 * 100 = 310.
  EXPECT_EQ(Geometry(0), (std::vector<int>{10, 5, 98, 30}));
  EXPECT_EQ(Geometry(1), (std::vector<int>{110, 5, 98, 30}));
  EXPECT_EQ(Geometry(2), (std::vector<int>{310, 5, 98, 30}));
  char label[kButtonLabelSize];
  ButtonGetLabel(2, label, sizeof label);
  EXPECT_STREQ(label, "Four");

  // Rows take two pixels of height off when there is more than one; a lone column keeps its width.
  const std::vector<int> tall = Grid(parent, {"A", "B"}, {0, 0}, 0, 100, 90, 60, 2);
  // Two rows over 60 pixels give a pitch of 30 and a height of 28, and the second row starts at
  // 100 + 30 = 130.
  EXPECT_EQ(Geometry(tall[0]), (std::vector<int>{0, 100, 90, 28}));
  EXPECT_EQ(Geometry(tall[1]), (std::vector<int>{0, 130, 90, 28}));

  // An entry that fills its 15 bytes is still ended inside them.
  std::vector<GridLabel> cells{GridLabel{}};
  // All bytes are set, so the entry has no terminator of its own, and a plain string copy would
  // run past it.
  cells[0].fill('z');
  std::vector<Pixel> px{0};
  std::vector<int> groups{0}, out1{0};
  std::vector<ButtonActivateProc> acts{nullptr};
  CreateButtonGrid(display, parent, font, 1, 1, 0, 0, 50, 20, px, px, groups, acts, cells, out1, nullptr);
  ButtonGetLabel(out1[0], label, sizeof label);
  EXPECT_EQ(std::string(label), std::string(14, 'z'));
  // No rows or no columns: nothing, and no division by zero.
  CreateButtonGrid(display, parent, font, 0, 3, 0, 0, 50, 20, px, px, groups, acts, cells, out1, nullptr);
  CreateButtonGrid(display, parent, font, 3, 0, 0, 0, 50, 20, px, px, groups, acts, cells, out1, nullptr);
  // Three from the first grid, two from the second and the one with the long label; the empty
  // grids added none.
  EXPECT_EQ(ButtonCount(), 6);
}

TEST_F(PanelButtons, AClickPressesItsButtonAndRaisesTheOthersOfItsGroupOnly) {
  Window parent = ShownTopLevel(500, 100, Grey("grey80"));
  const std::vector<int> b = Grid(parent, {"One", "Two", "Three", "Other"}, {3, 3, 3, 5}, 10, 10, 400, 30);
  for (int n : b) MapButton(n);
  Pump();
  // Pressing from code changes state and picture without running the activate callback, which is
  // why the log below holds the click's line alone.
  PressPanelButton(b[0]);
  PressPanelButton(b[3]);
  const Pixel grey50 = Grey("grey50"), grey95 = Grey("grey95");
  ASSERT_EQ(TopLeft(b[0]), grey50);
  ASSERT_EQ(TopLeft(b[1]), grey95);

  ClickButton(b[1]);
  EXPECT_EQ(CallbackLog(), std::vector<std::string>{"activate 1"});
  EXPECT_EQ(GetButtonState(b[1]), 1);
  EXPECT_EQ(TopLeft(b[1]), grey50);
  // Button 0 was down and has to come up; button 2 was up already and has to stay so.
  for (int n : {b[0], b[2]}) {
    EXPECT_EQ(GetButtonState(n), 0) << n;
    EXPECT_EQ(TopLeft(n), grey95) << n;
  }
  // Group 5 stays pressed.
  EXPECT_EQ(GetButtonState(b[3]), 1);
  EXPECT_EQ(TopLeft(b[3]), grey50);
  // The click leaves the display held, and the release from code below must still repaint the
  // button.
  EXPECT_EQ(DisplayHeld(), 1);

  // A momentary button springs back when its action releases it.
  ReleasePanelButton(b[1]);
  EXPECT_EQ(GetButtonState(b[1]), 0);
  EXPECT_EQ(TopLeft(b[1]), grey95);
}

TEST_F(PanelButtons, AnInsensitiveButtonShowsGrey90TextAndIgnoresClicks) {
  Window parent = ShownTopLevel(300, 100, Grey("grey80"));
  const std::vector<int> b = Grid(parent, {"Wide", "Mmm"}, {3, 3}, 10, 10, 200, 30);
  for (int n : b) MapButton(n);
  Pump();
  PressPanelButton(b[0]);
  SetButtonInsensitive(b[1]);
  Pump();
  const Window w = GetButtonWindow(b[1]);
  // Counts over the 98 x 30 button less two pixels on each side, so the shaded edge does not enter
  // the text's count.
  auto countOf = [&](Pixel p) {
    int count = 0;
    for (int y = 2; y < 28; ++y)
      for (int x = 2; x < 96; ++x) count += Inside(w, x, y) == p ? 1 : 0;
    return count;
  };
  // A lower bound instead of an exact number, as the count depends on how the font's glyphs are
  // drawn.
  EXPECT_GT(countOf(Grey("grey90")), 10);
  EXPECT_EQ(countOf(Grey("black")), 0);
  EXPECT_EQ(IsButtonSensitive(b[1]), 0);

  // The click must stop before the radio step as well: button 0 shares the group and would
  // otherwise be raised.
  ClickButton(b[1]);
  EXPECT_TRUE(CallbackLog().empty());
  EXPECT_EQ(GetButtonState(b[1]), 0);
  EXPECT_EQ(GetButtonState(b[0]), 1);
  EXPECT_EQ(TopLeft(b[0]), Grey("grey50"));

  // Sensitivity returns for the whole group at once; the black text and the working click show
  // that button 1 was included.
  SetGroupSensitive(3);
  Pump();
  EXPECT_EQ(countOf(Grey("grey90")), 0);
  EXPECT_GT(countOf(Grey("black")), 10);
  ClickButton(b[1]);
  EXPECT_EQ(CallbackLog(), std::vector<std::string>{"activate 1"});
}

TEST_F(PanelButtons, OnlyTheLastExposeOfASeriesDrawsTheButton) {
  Window parent = ShownTopLevel(300, 100, Grey("grey80"));
  const int b = CreatePanelButton(display, parent, font, 10, 10, 80, 30, Grey("black"), Grey("grey80"), "Go",
                                  LogActivate, nullptr);
  MapButton(b);
  Pump();
  ASSERT_EQ(TopLeft(b), Grey("grey95"));
  // Clearing the face leaves the edge as it was, so the corner pixel still tells which state was
  // drawn last.
  ClearButtonFace(b);
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.window = GetButtonWindow(b);
  e.xexpose.count = 1;
  // Only the recorded state changes here; the corner turns grey50 once a draw with count 0 runs.
  SetButtonState(b, 1);
  DrawPanelButton(display, b, &e);
  EXPECT_EQ(TopLeft(b), Grey("grey95"));
  e.xexpose.count = 0;
  DrawPanelButton(display, b, &e);
  EXPECT_EQ(TopLeft(b), Grey("grey50"));
}

TEST_F(PanelButtons, RefusedCreationsGiveTheirContextsBack) {
  Window parent = ShownTopLevel(300, 100);
  // Fills the table first, so that each creation after it is refused for want of a free entry.
  for (int i = 0; i < kMaxButtons; ++i)
    ASSERT_EQ(CreatePanelButton(display, parent, font, 0, 0, 5, 5, 0, 0, "b", nullptr, nullptr), i);
  // More refusals than there are contexts left.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(CreatePanelButton(display, parent, font, 0, 0, 5, 5, 0, 0, "b", nullptr, nullptr), -1);
  // One context lost per refusal would have used up the supply by now, so this creation succeeds
  // only if they were returned.
  const GC gc = XCreateGC(display, parent, 0, nullptr);
  EXPECT_NE(gc, 0);
  XFreeGC(display, gc);
}

}  // namespace
