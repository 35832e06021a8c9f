// The select-parameter-set pane on the headless host over the ACCEPT dialog's store: the table of
// the stored sets, its arrows when it does not fit, scrolling by rows and columns, the pick that
// stays highlighted, and OK handing the picked set to the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/app/accept_dialog.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/parameter_set_pane.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

class ParameterSetPaneTest : public RunDisplayTest {
 protected:
  void SetUp() override {
    RunDisplayTest::SetUp();
    tirmex::ResetAcceptDialog();
    tirmex::ResetListDialogs();
    tirmex::ResetParameterSetPane();
  }
  void TearDown() override {
    tirmex::ResetParameterSetPane();
    tirmex::ResetAcceptDialog();
    tirmex::ResetListDialogs();
    RunDisplayTest::TearDown();
  }
  // The dialog and the pane of n parameters, and `runs` OKs, run r giving the first parameter r.
  void Create(int n, int runs) {
    const char* names[] = {"R1", "C1", "L1", "R2", "R3", "R4", "R5"};
    for (int i = 1; i <= n; ++i) Parameter(i, names[i - 1], 1000.0 * i);
    int count = 0;
    dialog = tirmex::CreateAcceptDialog(display, kRootWindow, main, font, 0, Grey("black"), Grey("black"),
                                        Grey("grey80"), &lb, &count);
    ASSERT_NE(dialog, 0u);
    pane = tirmex::CreateParameterSetPane(display, kRootWindow, main, font, 0, Grey("black"), Grey("black"),
                                          Grey("grey80"));
    ASSERT_NE(pane, 0u);
    fh = FontHeight(font);
    for (int r = 1; r <= runs; ++r) {
      Show();
      ClickButton(lb, 30, fh / 2);
      tirmex::FocusListBox(lb);
      ASSERT_TRUE(host->Type(clock_ += 100, std::to_string(r) + "\r")) << host->Refusal();
      clock_ += 1000;
      Pump();
      tirmex::AcceptOK(-1);
    }
    Show();
    tirmex::AcceptSelect(-1);
    Offer();
  }
  void Show() {
    tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
    d.endOfPartHold = 1;
    d.acceptDialogUp = 1;
    XMapRaised(display, dialog);
    XMapSubwindows(display, dialog);
    tirmex::RefillAcceptDialog();
  }
  static const tirmex::ParameterSetPaneState& P() { return tirmex::ParameterSetPane(); }
  // The script run, each event offered to the buttons and then to the display's dispatcher.
  void Offer() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      if (tirmex::ButtonDispatchEvent(&copy) != 0) return;
      char text[32] = {};
      tirmex::DispatchDisplayEvent(text, &copy);
    });
  }
  void Press(int button, int x = 5, int y = 5) {
    const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(button), x, y);
    clock_ += 100;
    ASSERT_TRUE(host->Click(clock_, p.x, p.y)) << host->Refusal();
    Offer();
  }
  void Arrow(int k) { Press(P().arrows[static_cast<std::size_t>(k)]); }
  void PickSet(int visibleRow) { Press(P().listButton, 40, 3 + visibleRow * fh + fh / 2); }
  Picture List() const { return PictureOf(P().listWindow); }
  // The header and the table as the pane shows them (left of the arrows).
  std::vector<w32::COLORREF> Table() const {
    const Picture p = PictureOf(pane);
    std::vector<w32::COLORREF> pixels;
    for (int y = 0; y < 6 * fh + 2; ++y)
      for (int x = 0; x < P().listWidth; ++x) pixels.push_back(p.At(x, y));
    return pixels;
  }
  int Border() const { return HasBorder(P().listWindow) ? CurrentBorderWidth() : 0; }
  // Whether a visible row of the table shows any text, and whether it is drawn inverted (its
  // blank right end in the text colour).
  bool RowHasText(int row) const {
    const Picture p = List();
    const int b = Border();
    for (int y = row * fh; y < (row + 1) * fh; ++y)
      for (int x = 0; x < 600; ++x)
        if (p.At(x + b, y + b) == Grey("black")) return true;
    return false;
  }
  bool RowInverted(int row) const {
    return List().At(P().listWidth - 4 + Border(), row * fh + fh / 2 + Border()) == Grey("black");
  }
  static bool Mapped(Window w) { return w != 0 && tirmex::xl::Table().windows[static_cast<std::size_t>(w)].mapped; }

  Window dialog = 0, pane = 0;
  int lb = -1, fh = 0;
};

TEST_F(ParameterSetPaneTest, ThreeRunsOfFourParametersFitWithoutArrows) {
  Create(4, 3);
  EXPECT_EQ(tirmex::GetParameterSetCount(), 3);
  EXPECT_TRUE(Mapped(pane));
  EXPECT_EQ(P().arrowsShown, 0);
  for (int a : P().arrows) EXPECT_FALSE(Mapped(tirmex::GetButtonWindow(a)));
  EXPECT_EQ(P().rowsDrawn, 4);
  for (int row = 0; row < 4; ++row) EXPECT_TRUE(RowHasText(row)) << row;
  EXPECT_FALSE(RowHasText(4));
  EXPECT_TRUE(MatchesSnapshot(PictureOf(pane).pixels, "parameter_set_pane"));
}

TEST_F(ParameterSetPaneTest, SevenParametersGiveArrowsAndRightMovesTwiceAtMost) {
  Create(7, 1);
  EXPECT_EQ(P().arrowsShown, 1);
  for (int a : P().arrows) EXPECT_TRUE(Mapped(tirmex::GetButtonWindow(a)));
  EXPECT_EQ(P().listWidth, P().width - 10 - fh);
  const auto first = Table();
  std::vector<std::vector<w32::COLORREF>> shown;
  for (int k = 0; k < 3; ++k) {
    Arrow(1);  // right
    shown.push_back(Table());
  }
  EXPECT_EQ(P().firstColumn, 2);
  EXPECT_FALSE(shown[0] == first);
  EXPECT_FALSE(shown[1] == shown[0]);
  EXPECT_TRUE(shown[2] == shown[1]) << "a third Right moves nothing";
  Arrow(2);  // left
  EXPECT_EQ(P().firstColumn, 1);
  EXPECT_TRUE(Table() == shown[0]);
  Arrow(2);
  Arrow(2);
  EXPECT_EQ(P().firstColumn, 0);
  EXPECT_TRUE(Table() == first);
}

TEST_F(ParameterSetPaneTest, RowsScrollDownAndBackUpToTheSameTable) {
  Create(2, 7);  // sets 0 to 7: eight rows, five visible
  ASSERT_EQ(P().arrowsShown, 1);
  Arrow(3);  // down: sets 1 to 5
  const Picture once = List();
  Arrow(3);  // sets 2 to 6
  const Picture twice = List();
  Arrow(3);
  Arrow(3);  // the last set is in view: no further
  EXPECT_EQ(P().firstRow, 3);
  Arrow(0);
  Arrow(0);  // up twice: sets 1 to 5 again
  EXPECT_EQ(P().firstRow, 1);
  EXPECT_EQ(P().rowsDrawn, 5);
  EXPECT_TRUE(List() == once);
  // Down after up scrolls as well: the rows keep matching their sets.
  Arrow(3);
  EXPECT_EQ(P().firstRow, 2);
  EXPECT_TRUE(List() == twice);
}

TEST_F(ParameterSetPaneTest, APickStaysHighlightedAndOkHandsItsSetOver) {
  Create(2, 3);
  PickSet(2);
  EXPECT_EQ(P().selected, 2);
  EXPECT_TRUE(RowInverted(2));
  EXPECT_FALSE(RowInverted(1));
  // Below the last stored set nothing is picked.
  PickSet(4);
  EXPECT_EQ(P().selected, 2);
  EXPECT_FALSE(RowInverted(4));
  PickSet(1);
  EXPECT_TRUE(RowInverted(1));
  EXPECT_FALSE(RowInverted(2));
  // Closed and opened again: the pick is still shown.
  Press(P().buttons[1]);
  EXPECT_FALSE(Mapped(pane));
  tirmex::AcceptSelect(-1);
  Offer();
  EXPECT_TRUE(RowInverted(1));
  Press(P().buttons[2]);
  EXPECT_FALSE(Mapped(pane));
  EXPECT_EQ(tirmex::IsParameterSetChosen(), 1);
  EXPECT_EQ(tirmex::DisplayData.parameterSetFlag, 1);
  EXPECT_DOUBLE_EQ(tirmex::DisplayData.analysis(2).VAL(1), 1.0) << "set 1 is the first run's";
  EXPECT_EQ(tirmex::RealTimeDisplay().acceptDialogUp, 0);
  EXPECT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 0);
}

}  // namespace
}  // namespace tirmex_test
