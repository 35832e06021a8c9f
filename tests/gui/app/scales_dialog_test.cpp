// The change-scales dialog and the list-dialog window it is built on, on the headless host: the
// template's height and place, the typed limits through the real list box, OK with each row state
// against the plot's curve ranges, and the pause the dialog holds while it is up.
#include <gtest/gtest.h>

#include <string>

#include "gui/app/list_dialog.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "support/snapshot_check.hpp"
#include "gui/app/scales_dialog.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/layer_state.hpp"

namespace tirmex_test {
namespace {

// Tests drive the real dialog by clicks, typed text and direct calls of its button handlers, then
// read the outcome from two places: the dialog's own row records and the plot's scales. The
// dialog's state lives outside the fixture, so it is reset on both sides of each test. Create has
// to run before PickRow and Type, because they use the list box and font height it stores. A new
// entry first marks a row, and the plot takes it only at ScalesOk, whereas automatic scaling
// reaches the plot at once.
class ScalesDialogTest : public RunDisplayTest {
 protected:
  // The resets come before CreateRunWindows, so the run windows are built with no dialog state
  // left from an earlier test.
  void SetUp() override {
    RunDisplayTest::SetUp();
    tirmex::ResetScalesDialog();
    tirmex::ResetListDialogs();
    tirmex::CreateRunWindows();
  }
  void TearDown() override {
    tirmex::ResetScalesDialog();
    tirmex::ResetListDialogs();
    RunDisplayTest::TearDown();
  }
  // A failed assertion in here leaves only Create, not the calling test. The dialog is already
  // open on return, so tests that need no other starting state can pick a row directly.
  void Create() {
    dialog = tirmex::CreateScalesDialog(display, kRootWindow, main, font, 0, Grey("black"), Grey("black"),
                                        Grey("grey80"), &lb);
    ASSERT_NE(dialog, 0u);
    ASSERT_GE(lb, 0);
    fh = FontHeight(font);
    tirmex::OpenScalesDialog(-1);
  }
  // Aims at the middle of a row counted from the list's top: with fh 16, row 1 is clicked at y 24.
  // This holds only while the list is not scrolled.
  void PickRow(int row) { ClickButton(lb, 30, row * fh + fh / 2); }
  // Return always follows the text. The clock moves on by 100 per character first, so that Return
  // comes after the last one: from 1000, "0,5" starts at 1100 and Return is given at 1500. An
  // empty text sends Return alone.
  void Type(const std::string& text) {
    tirmex::FocusListBox(lb);
    if (!text.empty()) {
      ASSERT_TRUE(host->Type(clock_ += 100, text)) << host->Refusal();
      clock_ += 100 * static_cast<std::int64_t>(text.size());
      Pump();
    }
    ASSERT_TRUE(host->Key(clock_ += 100, w32::VK_RETURN)) << host->Refusal();
    Pump();
  }
  // A reference into the live state, so reading it again after a handler shows what that handler
  // left.
  static const tirmex::ScaleRow& Row(int i) { return tirmex::ScalesDialog().rows[static_cast<std::size_t>(i)]; }
  static std::pair<float, float> Limits(int curve) {
    float lo = 0, hi = 0;
    tirmex::GetCurveLimits(curve, lo, hi);
    return {lo, hi};
  }
  // 1 means the curve scales automatically, 0 that it keeps fixed limits.
  static int AutoScale(int curve) {
    tirmex::PlotScales s;
    tirmex::GetPlotScales(s);
    return s.autoScale[static_cast<std::size_t>(curve)];
  }
  Window dialog = 0;
  // -1 stands for no list box, which is why Create accepts 0 as a valid number.
  int lb = -1;
  int fh = 0;
};

TEST_F(ScalesDialogTest, TheListDialogIsSizedForItsRowsAndKeptAboveTheScreenBottom) {
  // The expected height is one line more than the rows shown, plus rh and 6. With fh 16, no rows
  // give 42, two rows give 74, and seven rows give 122 because the count stops at five.
  const int fh = FontHeight(font), rh = fh + 4;
  EXPECT_EQ(tirmex::ListDialogHeight(0, fh), fh + rh + 6);
  EXPECT_EQ(tirmex::ListDialogHeight(2, fh), 3 * fh + rh + 6);
  EXPECT_EQ(tirmex::ListDialogHeight(7, fh), 6 * fh + rh + 6) << "five rows are shown, the list scrolls";

  tirmex::ListDialogParts parts{};
  const Window empty = tirmex::CreateListDialog(display, kRootWindow, main, "empty", 0, font, Grey("black"),
                                                Grey("grey80"), 0, 0, parts, {}, {}, nullptr, nullptr, nullptr,
                                                nullptr);
  ASSERT_NE(empty, 0u);
  // With no rows there is neither a list box nor a row pixmap, and both numbers say so with -1.
  EXPECT_EQ(parts.listBox, -1);
  EXPECT_EQ(parts.rowPixmap, -1);
  Window root = 0;
  int x = 0, y = 0, w = 0, h = 0, border = 0, depth = 0;
  XGetGeometry(display, empty, &root, &x, &y, &w, &h, &border, &depth);
  EXPECT_EQ(h, fh + rh + 6);
  EXPECT_EQ(w, 800);

  // A main window near the screen's bottom: the dialog ends 25 pixels above it.
  int sw = 0, sh = 0;
  tirmex::GetScreenSize(display, &sw, &sh);
  tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
  // Only the display record is changed; the main window itself is not moved.
  d.mainY = sh - 100;
  const Window low = tirmex::CreateListDialog(display, kRootWindow, main, "low", 0, font, Grey("black"),
                                              Grey("grey80"), 0, 0, parts, {}, {}, nullptr, nullptr, nullptr, nullptr);
  XGetGeometry(display, low, &root, &x, &y, &w, &h, &border, &depth);
  EXPECT_EQ(y, sh - (fh + rh + 6) - 25);
}

TEST_F(ScalesDialogTest, TheRowsAreThePlottedCurvesWithTheirLimits) {
  Create();
  const tirmex::ScalesDialogState& s = tirmex::ScalesDialog();
  ASSERT_EQ(s.rowCount, 2);
  EXPECT_STREQ(Row(0).name.data(), "TIME");
  EXPECT_STREQ(Row(1).name.data(), "V(OUT)");
  EXPECT_DOUBLE_EQ(Row(0).initialLow, 0.0);
  // The end time goes through float before the comparison, since a curve's limits are floats and a
  // plain double could differ in the last digits.
  EXPECT_DOUBLE_EQ(Row(0).initialHigh, static_cast<double>(static_cast<float>(kEndTime)));
  // Automatic scaling is recorded as an inverted pair, a huge low and a hugely negative high,
  // which no typed range in these tests resembles.
  EXPECT_GT(Row(1).initialLow, 1e35) << "no limits: automatic";
  EXPECT_LT(Row(1).initialHigh, -1e35);
  EXPECT_EQ(tirmex::IsScalesDialogTitle("Tirmex - Change scales"), 1);
  EXPECT_EQ(tirmex::IsScalesDialogTitle("Tirmex - Changement d'échelles"), 1);
  EXPECT_EQ(tirmex::IsScalesDialogTitle("Tirmex Modify Parameters"), 0);
  char help[20] = {};
  tirmex::ButtonGetLabel(tirmex::GetScalesDialogFirstButton(), help, sizeof help);
  EXPECT_STREQ(help, "Help") << "the first button is remembered for the help window";
}

TEST_F(ScalesDialogTest, TypedLimitsChangeARowOnlyWhenTheyAreTwoDifferentNumbers) {
  Create();
  struct Case {
    const char* text;
    int message;
    int state;
    double low, high;
  };
  // The cases build on each other. Rejected entries keep both the mark and the numbers of the last
  // accepted one, here 1e-3 and 2e3, and an empty Return removes the mark but still leaves those
  // numbers.
  const Case cases[] = {
      {"0,5", tirmex::kScalesAccepted, tirmex::kScaleNewValue, 0, 5},
      {"10,-10", tirmex::kScalesAccepted, tirmex::kScaleNewValue, 10, -10},  // low above high is taken
      {"1m,2k", tirmex::kScalesAccepted, tirmex::kScaleNewValue, 1e-3, 2e3},
      {"5,5", tirmex::kScalesWrongFormat, tirmex::kScaleNewValue, 1e-3, 2e3},
      {"1,2,3", tirmex::kScalesWrongFormat, tirmex::kScaleNewValue, 1e-3, 2e3},
      {"7", tirmex::kScalesWrongFormat, tirmex::kScaleNewValue, 1e-3, 2e3},
      {"a,b", tirmex::kScalesWrongFormat, tirmex::kScaleNewValue, 1e-3, 2e3},
      {"", tirmex::kScalesNoChange, tirmex::kScaleUnchanged, 1e-3, 2e3},
  };
  // One pick serves the whole loop, so the row has to stay selected after each Return, including a
  // rejected one.
  PickRow(1);
  EXPECT_EQ(tirmex::ScalesDialog().message, tirmex::kScalesTypeLimits);
  for (const Case& c : cases) {
    // Empties the input text so that each case is judged on its own characters.
    tirmex::ClearButtonLabel(lb);
    Type(c.text);
    EXPECT_EQ(tirmex::ScalesDialog().message, c.message) << c.text;
    EXPECT_EQ(Row(1).state, c.state) << c.text;
    EXPECT_DOUBLE_EQ(Row(1).newLow, c.low) << c.text;
    EXPECT_DOUBLE_EQ(Row(1).newHigh, c.high) << c.text;
    EXPECT_EQ(Row(0).state, tirmex::kScaleUnchanged) << c.text;
  }
}

TEST_F(ScalesDialogTest, OkAppliesEachRowStateToThePlot) {
  Create();
  tirmex::RealTimeDisplay().paused = 1;  // as the open dialog keeps it
  struct Case {
    int row, state;
    double newLow, newHigh;
    float low, high;
    int automatic;
  };
  // Order matters: the third case proves something only because the second moved row 0 off its
  // initial range, and the last returns row 1 from 2..8 to automatic. The -1 limits there are
  // never compared.
  const Case cases[] = {
      {1, tirmex::kScaleNewValue, 2, 8, 2, 8, 0},
      {0, tirmex::kScaleNewValue, 1e-3, 4e-3, 1e-3f, 4e-3f, 0},
      {0, tirmex::kScaleInitial, 0, 0, 0, static_cast<float>(kEndTime), 0},
      {1, tirmex::kScaleAutomatic, 0, 0, -1, -1, 1},
  };
  for (const Case& c : cases) {
    tirmex::OpenScalesDialog(-1);
    // Rows are marked through the list as the user would.
    PickRow(c.row);
    if (c.state == tirmex::kScaleNewValue) {
      tirmex::ClearButtonLabel(lb);
      // to_string writes six decimals, so 1e-3 is typed as "0.001000"; a limit below 1e-6 would
      // lose its value here.
      Type(std::to_string(c.newLow) + "," + std::to_string(c.newHigh));
    } else if (c.state == tirmex::kScaleInitial) {
      tirmex::ScalesInitialValues(-1);
    } else {
      tirmex::ScalesAutoScaling(-1);
    }
    ASSERT_EQ(Row(c.row).state, c.state);
    tirmex::ScalesOk(-1);
    EXPECT_EQ(Row(c.row).state, tirmex::kScaleUnchanged) << "OK clears every mark";
    EXPECT_EQ(AutoScale(c.row), c.automatic) << c.row << " " << c.state;
    if (c.automatic == 0) {
      EXPECT_FLOAT_EQ(Limits(c.row).first, c.low) << c.row << " " << c.state;
      EXPECT_FLOAT_EQ(Limits(c.row).second, c.high) << c.row << " " << c.state;
    } else {
      // An automatic curve has no fixed range to compare, so the inverted pair is checked in the
      // row's last values instead.
      EXPECT_GT(Row(c.row).lastLow, 1e35);
      EXPECT_LT(Row(c.row).lastHigh, -1e35);
    }
    tirmex::RealTimeDisplay().paused = 1;
  }
}

TEST_F(ScalesDialogTest, InitialValuesOfAnAutomaticCurveAreCommittedAsAutomatic) {
  Create();
  tirmex::RealTimeDisplay().paused = 1;
  // Row 1 starts out automatic. It is first given 2..8, so that the final automatic state can only
  // come from committing its initial values.
  PickRow(1);
  tirmex::ClearButtonLabel(lb);
  Type("2,8");
  tirmex::ScalesOk(-1);
  ASSERT_EQ(AutoScale(1), 0);
  tirmex::OpenScalesDialog(-1);
  PickRow(1);
  tirmex::ScalesInitialValues(-1);
  tirmex::ScalesOk(-1);
  EXPECT_EQ(AutoScale(1), 1);
  EXPECT_GT(Row(1).lastLow, 1e35);
}

TEST_F(ScalesDialogTest, AutoScalingActsAtOnceAndCancelLeavesIt) {
  Create();
  tirmex::OpenScalesDialog(-1);
  PickRow(0);
  // Row 0 must start with fixed limits, or the change to automatic below would show nothing.
  ASSERT_EQ(AutoScale(0), 0);
  tirmex::ScalesAutoScaling(-1);
  EXPECT_EQ(AutoScale(0), 1) << "before OK";
  // Cancel drops the row's mark but does not undo scaling that has already reached the plot.
  tirmex::ScalesCancel(-1);
  EXPECT_EQ(AutoScale(0), 1);
  EXPECT_EQ(Row(0).state, tirmex::kScaleUnchanged);
}

TEST_F(ScalesDialogTest, TheDialogPausesTheDisplayAndItsCloseResumesIt) {
  Create();
  tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
  // In the first pass the dialog is still up from Create, so opening it again is covered too; the
  // second pass opens it after a close.
  for (int pausedBefore : {0, 1}) {
    d.paused = pausedBefore;
    tirmex::OpenScalesDialog(-1);
    EXPECT_EQ(d.scalesDialogUp, 1);
    EXPECT_EQ(d.paused, 1);
    EXPECT_TRUE(tirmex::xl::Table().windows[static_cast<std::size_t>(dialog)].mapped) << pausedBefore;
    tirmex::ScalesCancel(-1);
    EXPECT_EQ(d.scalesDialogUp, 0);
    EXPECT_EQ(d.paused, 0) << "closing resumes even a display the user had paused";
    EXPECT_FALSE(tirmex::xl::Table().windows[static_cast<std::size_t>(dialog)].mapped);
  }
}

TEST_F(ScalesDialogTest, TheMessageBoxTakesTheStateColour) {
  Create();
  tirmex::OpenScalesDialog(-1);
  const int x = tirmex::ScaleBy640(432, 800) + 4;
  const int y = fh / 2;
  struct Case {
    const char* text;
    const char* colour;
  };
  // One entry for each outcome: equal limits are refused, two different numbers are accepted, and
  // an empty Return changes nothing.
  const Case cases[] = {{"5,5", "red"}, {"0,1", "medium sea green"}, {"", "blue"}};
  PickRow(0);
  // Picking a row only asks for limits, and the box is still black at that point.
  EXPECT_EQ(PictureOf(dialog).At(x, y), Grey("black"));
  for (const Case& c : cases) {
    tirmex::ClearButtonLabel(lb);
    Type(c.text);
    EXPECT_EQ(PictureOf(dialog).At(x, y), Grey(c.colour)) << c.text;
  }
}

TEST_F(ScalesDialogTest, SnapshotOfARowMarkedNewval) {
  Create();
  PickRow(0);
  // Return commits the entry, so the picture holds the marked row together with the message for
  // accepted limits.
  Type("0,5");
  EXPECT_TRUE(MatchesSnapshot(PictureOf(dialog).pixels, "scales_dialog"));
}

}  // namespace
}  // namespace tirmex_test
