// The ACCEPT dialog on the headless host with the engine's display data: typed values through the
// real list box, OK handing the values to the engine and storing each run's set, Cancel, the
// initial value and the clearing of an entry, and a stored set handed over for output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// The dialog keeps its state in the toolkit layer behind free functions, not in this class, so one
// test's entries would reach the next without the resets at both ends. A test calls Create once,
// then PickRow and Type against the list box, and Show again after anything that ended the hold.
class AcceptDialogTest : public RunDisplayTest {
 protected:
  void SetUp() override {
    RunDisplayTest::SetUp();
    tirmex::ResetAcceptDialog();
    tirmex::ResetListDialogs();
  }
  void TearDown() override {
    tirmex::ResetAcceptDialog();
    tirmex::ResetListDialogs();
    RunDisplayTest::TearDown();
  }
  // Takes at most 7 parameters, the length of names. Parameter i counts from 1 and starts at 1000
  // * i, so R1 is 1000 and C1 is 2000; later checks rely on both numbers.
  void Create(int parameters) {
    const char* names[] = {"R1", "C1", "L1", "R2", "R3", "R4", "R5"};
    for (int i = 1; i <= parameters; ++i) Parameter(i, names[i - 1], 1000.0 * i);
    int count = 0;
    dialog = tirmex::CreateAcceptDialog(display, kRootWindow, main, font, 0, Grey("black"), Grey("black"),
                                        Grey("grey80"), &lb, &count);
    ASSERT_NE(dialog, 0u);
    ASSERT_EQ(count, parameters);
    fh = FontHeight(font);
    Show();
  }
  // As the display shows it at the end of a part: the engine waits in the hold.
  void Show() {
    tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
    // No engine runs here, so the hold is set by hand. The tests can then see OK, Cancel and a
    // chosen set clear these flags again.
    d.endOfPartHold = 1;
    d.acceptDialogUp = 1;
    XMapRaised(display, dialog);
    XMapSubwindows(display, dialog);
    tirmex::RefillAcceptDialog();
  }
  // Rows count from 0 and the click lands at half height: with fh = 14, row 1 is hit at y = 14 + 7
  // = 21.
  void PickRow(int row) { ClickButton(lb, 30, row * fh + fh / 2); }
  // Replaces the entry and ends it with Return. An empty text sends Return alone, which is how the
  // tests enter nothing.
  void Type(const std::string& text) {
    tirmex::ClearButtonLabel(lb);
    tirmex::FocusListBox(lb);
    if (!text.empty()) {
      ASSERT_TRUE(host->Type(clock_ += 100, text)) << host->Refusal();
      // The clock moves on 100 ms for each character, so Return is stamped after the text: "2000"
      // takes 100 + 400 + 100 = 600 ms in all.
      clock_ += 100 * static_cast<std::int64_t>(text.size());
      Pump();
    }
    ASSERT_TRUE(host->Key(clock_ += 100, w32::VK_RETURN)) << host->Refusal();
    Pump();
  }
  // Counts from 0, while EngineValue counts from 1: P(0) and EngineValue(1) are the same
  // parameter.
  static const tirmex::AcceptParameter& P(int i) {
    return tirmex::AcceptDialog().parameters[static_cast<std::size_t>(i)];
  }
  static double EngineValue(int i) { return tirmex::DisplayData.analysis(2).VAL(i); }
  // Set k counts from 0, and i must stay below 10, the size of the buffer. The buffer starts at
  // zero, so a value that is not filled in reads as 0.
  static float SetValue(int k, int i) {
    float v[10] = {};
    tirmex::GetParameterSetValues(k, v);
    return v[i];
  }
  Window dialog = 0;
  int lb = -1, fh = 0;
};

TEST_F(AcceptDialogTest, TypedTextsMarkARowOnlyWhenTheyAreOneNumber) {
  Create(2);
  struct Case {
    const char* text;
    int status, state;
    double typed;
  };
  // The order matters, since all the texts go to the same row. "1,2" and "x" are refused and leave
  // the 2000 from "2k" in place; the empty text takes the mark off the row but leaves typed at
  // 2000.
  const Case cases[] = {
      {"2000", tirmex::kAcceptAccepted, tirmex::kAcceptNewValue, 2000},
      {"1e-3", tirmex::kAcceptAccepted, tirmex::kAcceptNewValue, 1e-3},
      {"2k", tirmex::kAcceptAccepted, tirmex::kAcceptNewValue, 2000},
      {"1,2", tirmex::kAcceptWrongFormat, tirmex::kAcceptNewValue, 2000},
      {"x", tirmex::kAcceptWrongFormat, tirmex::kAcceptNewValue, 2000},
      {"", tirmex::kAcceptNoChange, tirmex::kAcceptUnchanged, 2000},
  };
  PickRow(0);
  EXPECT_EQ(tirmex::AcceptDialog().status, tirmex::kAcceptTypeValue);
  for (const Case& c : cases) {
    Type(c.text);
    EXPECT_EQ(tirmex::AcceptDialog().status, c.status) << c.text;
    EXPECT_EQ(P(0).state, c.state) << c.text;
    EXPECT_DOUBLE_EQ(P(0).typed, c.typed) << c.text;
    EXPECT_EQ(P(1).state, tirmex::kAcceptUnchanged) << c.text;
  }
}

// The four showings build on each other: three OKs store sets 1 to 3, Cancel stores none, and the
// last OK stores set 4.
TEST_F(AcceptDialogTest, OkHandsTheValuesToTheEngineEndsTheHoldAndStoresTheSet) {
  Create(2);
  PickRow(0);
  Type("2000");
  tirmex::AcceptOK(-1);
  EXPECT_DOUBLE_EQ(EngineValue(1), 2000.0);
  EXPECT_DOUBLE_EQ(EngineValue(2), 2000.0) << "an unchanged parameter keeps its last value";
  EXPECT_EQ(tirmex::DisplayData.parameterSetFlag, 0);
  // A reference to the live state, so the check after Cancel further down sees the flags as they
  // are then.
  const tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
  EXPECT_EQ(d.endOfPartHold, 0);
  EXPECT_EQ(d.acceptDialogUp, 0);
  EXPECT_FALSE(tirmex::xl::Table().windows[static_cast<std::size_t>(dialog)].mapped);
  // The count leaves out set 0: after one OK it is 1, yet sets 0 and 1 can both be read.
  EXPECT_EQ(tirmex::GetParameterSetCount(), 1);
  EXPECT_FLOAT_EQ(SetValue(0, 0), 1000.0f) << "set 0 holds the initial values";
  EXPECT_FLOAT_EQ(SetValue(1, 0), 2000.0f);

  // InitValue after a typed value: the next OK takes the initial value.
  Show();
  PickRow(0);
  Type("5000");
  tirmex::AcceptInitValue(-1);
  tirmex::AcceptOK(-1);
  EXPECT_DOUBLE_EQ(EngineValue(1), 1000.0);

  // ClearEntry: the last value stays.
  Show();
  PickRow(1);
  Type("7");
  tirmex::AcceptClearEntry(-1);
  tirmex::AcceptOK(-1);
  EXPECT_DOUBLE_EQ(EngineValue(2), 2000.0);

  // Cancel drops the typed values; the next OK stores a set anyway.
  Show();
  PickRow(0);
  Type("9");
  tirmex::AcceptCancel(-1);
  EXPECT_EQ(d.endOfPartHold, 0) << "Cancel ends the hold too";
  // The last value is the 1000 that InitValue brought back, not the dropped 9, and set 4 below
  // stores it again.
  EXPECT_DOUBLE_EQ(P(0).last, 1000.0);
  EXPECT_EQ(tirmex::GetParameterSetCount(), 3);
  Show();
  tirmex::AcceptOK(-1);
  EXPECT_EQ(tirmex::GetParameterSetCount(), 4);
  EXPECT_FLOAT_EQ(SetValue(4, 0), 1000.0f);
}

TEST_F(AcceptDialogTest, SnapshotOfARowMarkedNewval) {
  Create(2);
  PickRow(0);
  Type("2000");
  EXPECT_TRUE(MatchesSnapshot(PictureOf(dialog).pixels, "accept_dialog"));
}

TEST_F(AcceptDialogTest, TheWindowManagersCloseIsCancel) {
  Create(1);
  PickRow(0);
  Type("3");
  tirmex::AcceptCloseRequest();
  EXPECT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 0);
  // The row loses its mark, the engine keeps the initial 1000, and with no OK the count stays 0.
  EXPECT_EQ(P(0).state, tirmex::kAcceptUnchanged);
  EXPECT_DOUBLE_EQ(EngineValue(1), 1000.0);
  EXPECT_EQ(tirmex::GetParameterSetCount(), 0);
}

TEST_F(AcceptDialogTest, AStoredSetIsHandedOverForOutputAndTheStoreGrowsPastAHundredSets) {
  Create(2);
  // Run n stores n as R1, so a set's number and its first value agree, and a set lost or moved as
  // the store grows would show.
  for (int run = 1; run <= 120; ++run) {
    Show();
    PickRow(0);
    Type(std::to_string(run));
    tirmex::AcceptOK(-1);
  }
  EXPECT_EQ(tirmex::GetParameterSetCount(), 120);
  EXPECT_FLOAT_EQ(SetValue(120, 0), 120.0f);
  EXPECT_FLOAT_EQ(SetValue(57, 0), 57.0f);

  // The last OK ended the hold; it is put up again so that the check below shows the selection
  // ending it.
  Show();
  tirmex::SelectParameterSet(57);
  EXPECT_EQ(tirmex::DisplayData.parameterSetFlag, 1);
  EXPECT_DOUBLE_EQ(EngineValue(1), 57.0);
  EXPECT_DOUBLE_EQ(EngineValue(2), 2000.0);
  EXPECT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 0);

  // A set that is not stored hands nothing.
  tirmex::DisplayData.parameterSetFlag = 0;
  // Sets 0 to 120 exist here, so these are the nearest numbers outside at either end. The flag was
  // cleared first because the selection of set 57 had left it at 1.
  for (int k : {-1, 121}) {
    tirmex::SelectParameterSet(k);
    EXPECT_EQ(tirmex::DisplayData.parameterSetFlag, 0) << k;
  }
}

TEST_F(AcceptDialogTest, TheStatusBoxTakesTheStateColour) {
  Create(2);
  const int x = tirmex::ScaleBy640(432, 800) + 4;
  const int y = fh / 2;
  PickRow(0);
  struct Case {
    const char* text;
    const char* colour;
  };
  // A refused text gives red, an accepted one green, and an empty entry, which means no change,
  // blue.
  const Case cases[] = {{"1,2", "red"}, {"4", "medium sea green"}, {"", "blue"}};
  for (const Case& c : cases) {
    Type(c.text);
    EXPECT_EQ(PictureOf(dialog).At(x, y), Grey(c.colour)) << c.text;
  }
  EXPECT_EQ(tirmex::IsAcceptDialogTitle("Tirmex Modify Parameters"), 1);
  char help[20] = {};
  tirmex::ButtonGetLabel(tirmex::GetAcceptDialogFirstButton(), help, sizeof help);
  EXPECT_STREQ(help, "Help") << "the first button is remembered for the help window";
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

// Creates its own dialog because Create only offers positive values, and the alignment needs both
// signs.
TEST_F(AcceptDialogTest, SetRowsLineTheirDigitsUpWhateverTheSign) {
  const double values[] = {-1.5, 2.25e-3, -7e6, 0.0, 1e-9, -3.0, 42.0};
  const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
  for (int i = 1; i <= 7; ++i) Parameter(i, names[i - 1], values[i - 1]);
  int count = 0;
  ASSERT_NE(tirmex::CreateAcceptDialog(display, kRootWindow, main, font, 0, Grey("black"), Grey("black"),
                                       Grey("grey80"), &lb, &count),
            0u);
  ASSERT_EQ(count, 7);
  tirmex::SetRowPositions x{};
  tirmex::SetRowTexts t{};
  tirmex::FormatParameterSetRow(font, 0, 7, x, t);
  EXPECT_STREQ(t[0].data(), "  0");
  EXPECT_EQ(x[0], 0);
  const int minus = XTextWidth(font, "-", 1);
  const int column = tirmex::kSetColumnWidth;
  for (int i = 1; i <= 7; ++i) {
    char expected[32];
    // The sets hold floats, so the expected text goes through float as well. A width of 11 just
    // fits "-1.5000e+00"; a value without a sign gets a leading blank.
    std::snprintf(expected, sizeof expected, "%11.4e", static_cast<double>(static_cast<float>(values[i - 1])));
    EXPECT_STREQ(t[static_cast<std::size_t>(i)].data(), expected) << i;
    // The first digit's place in its column, behind a minus sign or not.
    const int digit = x[static_cast<std::size_t>(i)] - (i - 1) * column + (values[i - 1] < 0 ? minus : 0);
    const int reference = x[1] + minus;  // column 1 holds a negative value
    // The column offset is taken off first, so every column is compared with column 1. The play is
    // half a minus sign and a pixel: 4 pixels for a sign 6 wide.
    EXPECT_LE(std::abs(digit - reference), minus / 2 + 1) << i;
  }
  // Beyond the stored sets and beyond ten parameters nothing is read.
  tirmex::FormatParameterSetRow(font, 5, 12, x, t);
  // No OK was pressed, so set 5 is not stored: its number is still printed, and the tenth value
  // reads as zero.
  EXPECT_STREQ(t[0].data(), "  5");
  EXPECT_STREQ(t[10].data(), " 0.0000e+00");
}

}  // namespace
}  // namespace tirmex_test
