// The independent-variable and XY-format dialogs on the headless host: which curve gives the x
// axis, the logarithmic axis and its refusal on a range that reaches below 0, the curve styles and
// visibility, and what OK keeps and Cancel puts back.
#include <gtest/gtest.h>

#include <cstring>

#include "support/snapshot_check.hpp"
#include "gui/app/plot_format_dialogs.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/layer_state.hpp"

namespace tirmex_test {
namespace {

// Drives the two dialogs without simulated clicks: each test fills the display window, runs the
// bar's opening protocol, opens a dialog and then calls its button callbacks directly, handing
// them the index of a button found by its label. Results are read back from the button states, the
// selection getters and the curve store. The display data, curve store and dialogs are global
// state shared by the tests, so the dialogs are reset before and after each one. Open must come
// first, since it makes the anchor button and both dialog windows that everything else refers to.
class PlotFormatDialogsTest : public RunDisplayTest {
 protected:
  void SetUp() override {
    RunDisplayTest::SetUp();
    tirmex::ResetPlotFormatDialogs();
  }
  // The reverse order of SetUp: the dialogs let go of their state before the base fixture is torn
  // down.
  void TearDown() override {
    tirmex::ResetPlotFormatDialogs();
    RunDisplayTest::TearDown();
  }
  // The display window with `dependent` curves (V(OUT), V(A), ...) and TIME from `low`.
  void Open(int dependent, float low = 0.0f, XFontStruct* in = nullptr) {
    // A null `in` means the fixture's own font.
    XFontStruct* f = in != nullptr ? in : font;
    auto& w = tirmex::DisplayData.window(2);
    // The count includes the x column, so three dependent curves give NC = 4. The name table has
    // four entries, so `dependent` may be at most 4.
    w.NC = dependent + 1;
    const char* names[] = {"V(OUT)", "V(A)", "V(B)", "V(C)"};
    for (int c = 0; c < dependent; ++c) {
      // Column 1 is the x axis, so dependent curve c goes to column c + 2: V(OUT) with c = 0 lands
      // in column 2 and is curve 1 in the store, where x is curve 0.
      Label(2, c + 2, names[c]);
      w.LO(c + 2) = -1.0f;
      w.HI(c + 2) = 1.0f;
    }
    w.LO(1) = low;
    tirmex::CreateRunWindows();
    anchor = tirmex::CreatePanelButton(display, main, f, 300, 560, 80, 30, Grey("black"), Grey("grey80"), "Bar",
                                       nullptr, DefaultVisual(display, 0));
    // A failing ASSERT returns from Open only; the calling test goes on to its next statement.
    ASSERT_GE(anchor, 0);
    // The same group number that Protocol makes insensitive and names as the dialog's group; the
    // two must agree.
    tirmex::SetButtonGroup(anchor, 1);
    xy = tirmex::CreateXYFormatDialog(display, main, f, 0, Grey("white"), Grey("black"), Grey("grey80"), 80);
    indep = tirmex::CreateIndepVarDialog(display, main, f, 0, Grey("white"), Grey("black"), Grey("grey80"), 80);
    ASSERT_NE(xy, 0u);
    ASSERT_NE(indep, 0u);
  }
  // The display's dialog protocol as the bar runs it.
  void Protocol() {
    tirmex::RealTimeDisplay().dialogGroup = 1;
    tirmex::SetGroupInsensitive(1);
    tirmex::PressPanelButton(anchor);
  }
  // The button of a dialog by its label.
  static int Labelled(Window dialog, const std::string& label) {
    // Only indices 0 to 109 are searched; a button beyond them would count as not found.
    for (int b = 0; b < 110; ++b) {
      const Window w = tirmex::GetButtonWindow(b);
      // The parent has to match because both dialogs have buttons with the same labels, such as
      // "OK", "Cancel" and "1".
      if (w == 0 || tirmex::xl::Table().windows[static_cast<std::size_t>(w)].parent != dialog) continue;
      char text[100] = {};
      tirmex::ButtonGetLabel(b, text, sizeof text);
      if (label == text) return b;
    }
    // Callers mostly pass the result straight to a callback, so a changed label shows up as a
    // callback called with -1.
    return -1;
  }
  // k = 0 is the button that is not a number: "A" for all curves in the format dialog, "X" in the
  // other. Numbers from 1 are the labels themselves.
  int SelectionButton(Window dialog, int k) const {
    return Labelled(dialog, k == 0 ? (dialog == xy ? "A" : "X") : std::to_string(k));
  }
  static int Style(int c) { return tirmex::CurveStore().curves[static_cast<std::size_t>(c)].style; }
  static int Visible(int c) { return tirmex::CurveStore().curves[static_cast<std::size_t>(c)].visible; }
  int anchor = -1;
  Window xy = 0, indep = 0;
};


TEST_F(PlotFormatDialogsTest, HistogramForAllThenCancelRestoresTheFormatsOfTheOpening) {
  Open(3);
  Protocol();
  tirmex::OpenXYFormatDialog(anchor);
  EXPECT_TRUE(tirmex::xl::Table().windows[static_cast<std::size_t>(xy)].mapped);
  EXPECT_EQ(tirmex::GetSelectedCurve(), tirmex::kNoCurveSelected) << "the opening selects nothing";
  tirmex::XYPointsButton(Labelled(xy, "Points"));
  for (int c = 0; c <= 3; ++c) EXPECT_EQ(Style(c), 1) << "Points with no selection changes nothing";

  // "A" selects the dependent curves only, which is why the histogram style reaches curves 1 to 3
  // and not curve 0.
  tirmex::XYAllButton(SelectionButton(xy, 0));
  tirmex::XYHistogramButton(Labelled(xy, "Histogram"));
  EXPECT_EQ(Style(0), 1) << "the x axis keeps its style";
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(Style(c), 3) << c;

  tirmex::XYFormatCancel(Labelled(xy, "Cancel"));
  for (int c = 0; c <= 3; ++c) EXPECT_EQ(Style(c), 1) << c;
  EXPECT_EQ(tirmex::RealTimeDisplay().xyFormatDialogUp, 0);
  EXPECT_FALSE(tirmex::xl::Table().windows[static_cast<std::size_t>(xy)].mapped);
  EXPECT_EQ(tirmex::IsButtonSensitive(anchor), 1) << "the bar's group is sensitive again";
  EXPECT_EQ(tirmex::GetButtonState(anchor), 0);
}

// In the program's own font over a bar button narrower than "Continuous" or "OK Cancel" need: the
// dialog grows to fit its labels inside their bevels.
TEST_F(PlotFormatDialogsTest, SnapshotInTheProgramsFontWhereTheLabelsFit) {
  XFontStruct* program = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1");
  Open(3, 0.0f, program);
  Protocol();
  tirmex::OpenXYFormatDialog(anchor);
  // Buttons get each event first; a nonzero answer means it was handled, and only the rest go to
  // the display. The copy is needed because the handlers take a non-const pointer.
  RunScript([](const XEvent& e) {
    XEvent copy = e;
    if (tirmex::ButtonDispatchEvent(&copy) != 0) return;
    char text[32] = {};
    tirmex::DispatchDisplayEvent(text, &copy);
  });
  for (const char* label : {"Continuous", "Histogram", "Cancel", "OK"}) {
    const int b = Labelled(xy, label);
    ASSERT_GE(b, 0) << label;
    int x = 0, y = 0, w = 0, h = 0;
    tirmex::GetButtonGeometry(b, &x, &y, &w, &h);
    // Four pixels of the width are kept for the bevels: a button 80 wide may hold a label of at
    // most 76.
    EXPECT_LE(XTextWidth(program, label, static_cast<int>(std::strlen(label))), w - 4) << label;
  }
  EXPECT_TRUE(MatchesSnapshot(PictureOf(xy).pixels, "xy_format_dialog_program_font"));
  tirmex::XYFormatOk(Labelled(xy, "OK"));
  XFreeFont(display, program);
}

TEST_F(PlotFormatDialogsTest, SnapshotsOfBothDialogs) {
  Open(3);
  // Passes the waiting events on to the handlers, so that the dialog is painted before its picture
  // is taken.
  const auto offer = [this] {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      if (tirmex::ButtonDispatchEvent(&copy) != 0) return;
      char text[32] = {};
      tirmex::DispatchDisplayEvent(text, &copy);
    });
  };
  Protocol();
  tirmex::OpenXYFormatDialog(anchor);
  tirmex::XYAllButton(SelectionButton(xy, 0));
  offer();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(xy).pixels, "xy_format_dialog"));
  tirmex::XYFormatOk(Labelled(xy, "OK"));
  // Closing a dialog releases the anchor and its group, so every opening needs the protocol again.
  Protocol();
  tirmex::OpenIndepVarDialog(anchor);
  offer();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(indep).pixels, "indep_var_dialog"));
  tirmex::IndepVarCancel(Labelled(indep, "Cancel"));
}

TEST_F(PlotFormatDialogsTest, BothDialogsLeaveThePauseAsItWasAndClicksOnThePlotDoNotChangeIt) {
  Open(2);
  tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
  // Both starting values are needed: with one alone, a dialog that forced the pause to that value
  // would pass.
  for (int pausedBefore : {0, 1}) {
    SCOPED_TRACE(pausedBefore);
    d.paused = pausedBefore;
    Protocol();
    tirmex::OpenIndepVarDialog(anchor);
    tirmex::TogglePauseDisplay();  // a click on the plot
    EXPECT_EQ(d.paused, pausedBefore);
    tirmex::IndepVarOk(Labelled(indep, "OK"));
    EXPECT_EQ(d.paused, pausedBefore);
    Protocol();
    tirmex::OpenXYFormatDialog(anchor);
    tirmex::TogglePauseDisplay();
    EXPECT_EQ(d.paused, pausedBefore);
    tirmex::XYFormatCancel(Labelled(xy, "Cancel"));
    EXPECT_EQ(d.paused, pausedBefore);
  }
}

TEST_F(PlotFormatDialogsTest, ShowAndHideFollowTheSelectedCurve) {
  Open(3);
  Protocol();
  tirmex::OpenXYFormatDialog(anchor);
  const int show = tirmex::GetXYShowButton(), hide = tirmex::GetXYHideButton();
  tirmex::XYCurveButton(SelectionButton(xy, 2));
  EXPECT_EQ(tirmex::GetSelectedCurve(), 2);
  EXPECT_EQ(tirmex::GetButtonState(show), 1);
  EXPECT_EQ(tirmex::GetButtonState(hide), 0);
  tirmex::XYHideButton(hide);
  EXPECT_EQ(Visible(2), 0);
  EXPECT_EQ(tirmex::GetButtonState(hide), 1);
  EXPECT_EQ(tirmex::GetButtonState(show), 0);

  // Two shown and one hidden: "A" presses neither.
  tirmex::XYAllButton(SelectionButton(xy, 0));
  EXPECT_EQ(tirmex::GetButtonState(show), 0);
  EXPECT_EQ(tirmex::GetButtonState(hide), 0);
  tirmex::XYShowButton(show);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(Visible(c), 1) << c;

  // A fourth dependent curve does not exist: the selection stays.
  tirmex::XYCurveButton(SelectionButton(xy, 1));
  tirmex::XYCurveButton(SelectionButton(xy, 4));
  EXPECT_EQ(tirmex::GetSelectedCurve(), 1);

  tirmex::XYHideButton(hide);
  tirmex::XYFormatOk(Labelled(xy, "OK"));
  EXPECT_EQ(Visible(1), 0) << "OK keeps the change";
}

TEST_F(PlotFormatDialogsTest, WithOneDependentCurveTheCurveButtonsDoNothing) {
  Open(1);
  Protocol();
  tirmex::OpenIndepVarDialog(anchor);
  for (int k = 1; k <= 4; ++k) {
    tirmex::IndepVarCurveButton(SelectionButton(indep, k));
    EXPECT_EQ(tirmex::GetXCurve(), 0) << k;
  }
  // The x axis is still the independent variable, so the logarithmic switch stays available.
  EXPECT_EQ(tirmex::IsButtonSensitive(Labelled(indep, "Log/Lin")), 1);
}

TEST_F(PlotFormatDialogsTest, WithThreeDependentCurvesButtonFourDoesNothing) {
  Open(3);
  struct Case {
    int pressed, xCurve;
  };
  // Button 4 has no curve behind it, so x stays on curve 0, the independent variable.
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 0}};
  for (const Case& c : cases) {
    Protocol();
    tirmex::OpenIndepVarDialog(anchor);
    tirmex::IndepVarCurveButton(SelectionButton(indep, c.pressed));
    EXPECT_EQ(tirmex::GetXCurve(), c.xCurve) << c.pressed;
    // Log/Lin is offered only while the independent variable is the x axis.
    EXPECT_EQ(tirmex::IsButtonSensitive(Labelled(indep, "Log/Lin")), c.xCurve == 0 ? 1 : 0) << c.pressed;
    tirmex::IndepVarXButton(SelectionButton(indep, 0));
    EXPECT_EQ(tirmex::GetXCurve(), 0);
    EXPECT_EQ(tirmex::IsButtonSensitive(Labelled(indep, "Log/Lin")), 1) << "X makes Log/Lin sensitive";
    // OK keeps the axis, so X was pressed beforehand to let the next case start from curve 0.
    tirmex::IndepVarOk(Labelled(indep, "OK"));
  }
}

TEST_F(PlotFormatDialogsTest, CancelPutsTheAxisOfTheOpeningBack) {
  Open(3);
  Protocol();
  tirmex::OpenIndepVarDialog(anchor);
  tirmex::IndepVarCurveButton(SelectionButton(indep, 2));
  ASSERT_EQ(tirmex::GetXCurve(), 2);
  tirmex::IndepVarCancel(Labelled(indep, "Cancel"));
  EXPECT_EQ(tirmex::GetXCurve(), 0);
  EXPECT_EQ(tirmex::RealTimeDisplay().indepVarDialogUp, 0);

}

TEST_F(PlotFormatDialogsTest, LogarithmicAxisOnlyOnAPositiveRange) {
  struct Case {
    float low;
    int log, decades;
  };
  // TIME up to 5 ms: from 1 us the decades run from 1e-6 to 1e-2.
  const Case cases[] = {{1e-6f, 1, 4}, {-1e-3f, 0, 0}};
  for (const Case& c : cases) {
    // Open runs once per case within one test, so the dialogs of the previous case are cleared
    // first.
    tirmex::ResetPlotFormatDialogs();
    Open(1, c.low);
    Protocol();
    tirmex::OpenIndepVarDialog(anchor);
    tirmex::IndepVarLogLinButton(Labelled(indep, "Log/Lin"));
    EXPECT_EQ(tirmex::IsXLogRequested(), c.log) << c.low;
    EXPECT_EQ(tirmex::GetPlotDecades(), c.decades) << c.low;
    // The exclusion works both ways: while the axis is logarithmic, the curve buttons cannot be
    // used to choose another x.
    EXPECT_EQ(tirmex::IsButtonSensitive(SelectionButton(indep, 1)), c.log == 0 ? 1 : 0) << c.low;
    // Cancel switches a logarithmic axis of the dialog off again.
    tirmex::IndepVarCancel(Labelled(indep, "Cancel"));
    EXPECT_EQ(tirmex::IsXLogRequested(), 0) << c.low;
    EXPECT_EQ(tirmex::GetPlotDecades(), 0) << c.low;
  }
}

}  // namespace
}  // namespace tirmex_test
