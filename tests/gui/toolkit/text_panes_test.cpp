// Text panes: numbered forward appends that scroll, backward appends, spans of columns, empty
// lines, the row limit and the table's limit.
#include "gui/toolkit/text_panes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;
namespace fs = std::filesystem;

// Checks text panes by their pixels: text goes into a pane, the pane is copied to a window, and
// the window's picture is compared with a reference pane or with known colours. Appending forward
// scrolls up and counts lines, while appending backward scrolls down; direct drawing by row
// supplies the references. The window keeps what was copied to it earlier, so pictures taken
// together use separate heights or the window is cleared in between.
constexpr Pixel kPaper = 0x00FF00;
// The context's two colours. The green paper is neither of them, so a pixel that is still green
// was not touched by a copy.
constexpr Pixel kBlack = 0x000000, kWhite = 0xFFFFFF;

class TextPanes : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    w = ShownTopLevel(700, 300, kPaper);
    gc = CreateForegroundGC(display, w, kBlack, kWhite);
    fh = FontHeight(font);
  }
  // The pane copied whole at (0, y), as the window shows it.
  Picture Shown(int pane, int y = 0) {
    // Earlier copies stay in the window. A caller that compares two panes in one picture has to
    // pick y so that they do not overlap.
    CopyTextPane(pane, w, gc, 0, 0, 0, y);
    return PictureOf(w);
  }
  // Compares two bands of equal size from x 0 and stops at the first pixel that differs.
  static bool SameBand(const Picture& p, int y1, const Picture& q, int y2, int width, int height) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (p.At(x, y1 + y) != q.At(x, y2 + y)) return false;
    return true;
  }
  Window w = 0;
  GC gc = 0;
  int fh = 0;
};

TEST_F(TextPanes, NumberedForwardLinesScrollSoTheLastRowsShow) {
  const int pane = CreateTextPane(display, w, font, 5, 600);
  for (int i = 1; i <= 7; ++i) {
    const std::string line = "line " + std::to_string(i);
    EXPECT_EQ(AppendTextPaneLine(pane, line.c_str(), static_cast<int>(line.size()), 1, 1), 1);
  }
  EXPECT_EQ(FindTextPane(pane)->lineCount, 7);
  // The same rows written directly, number and text as one text.
  const int reference = CreateTextPane(display, w, font, 5, 600);
  for (int row = 0; row < 5; ++row) {
    char text[32];
    std::snprintf(text, sizeof text, "%4d>line %d", row + 3, row + 3);
    DrawTextPaneText(reference, row, text);
  }
  const Picture shown = Shown(pane, 0);
  // The reference is copied 10 pixels below the five rows of the first pane, so both fit in the
  // window.
  const Picture expected = Shown(reference, 5 * fh + 10);
  for (int row = 0; row < 5; ++row)
    EXPECT_TRUE(SameBand(shown, row * fh, expected, 5 * fh + 10 + row * fh, 600, fh)) << "row " << row;
  // The last row reads "   7>": its number is right-aligned in four columns.
  char seven[] = "   7>line 7";
  DrawTextPaneText(reference, 0, seven);
  EXPECT_TRUE(SameBand(shown, 4 * fh, Shown(reference, 5 * fh + 10), 5 * fh + 10, 600, fh));
}

TEST_F(TextPanes, BackwardLinesScrollDownAndTheCountStaysAtZeroOrAbove) {
  const int pane = CreateTextPane(display, w, font, 3, 300);
  const int reference = CreateTextPane(display, w, font, 3, 300);
  // The fourth argument is the direction, 0 for backward, and the last one switches the numbering.
  EXPECT_EQ(AppendTextPaneLine(pane, "older", 5, 0, 0), 1);
  EXPECT_EQ(AppendTextPaneLine(pane, "oldest", 6, 0, 0), 1);
  EXPECT_EQ(FindTextPane(pane)->lineCount, 0);
  // Each backward line enters at row 0 and pushes the others down, so the one appended last is on
  // top.
  DrawTextPaneText(reference, 0, "oldest");
  DrawTextPaneText(reference, 1, "older");
  const Picture shown = Shown(pane, 0);
  EXPECT_TRUE(SameBand(shown, 0, Shown(reference, 100), 100, 300, 2 * fh));
}

TEST_F(TextPanes, ASpanOfColumnsEndsAtTheVisibleWidth) {
  const int pane = CreateTextPane(display, w, font, 2, 640);
  // Ten digits are measured together and divided only after multiplying by 5: if they take 60
  // pixels, column 5 starts at 30.
  const int column = XTextWidth(font, "0000000000", 10);
  const int x0 = 5 * column / 10;
  // Asks for 200 columns from column 5 of row 1; the copy has to stop at the pane's width of 640,
  // inside the 700 wide window.
  CopyTextPaneSpan(pane, w, gc, 1, 5, 200, 0, 0, 0, 0);
  const Picture p = PictureOf(w);
  // The cleared pane copies as the context's background, white.
  EXPECT_EQ(p.At(x0, fh), kWhite);
  EXPECT_EQ(p.At(639, 2 * fh - 1), kWhite);
  // One pixel beyond each of the four edges must still be paper.
  EXPECT_EQ(p.At(640, fh), kPaper);
  EXPECT_EQ(p.At(x0 - 1, fh), kPaper);
  EXPECT_EQ(p.At(x0, fh - 1), kPaper);
  EXPECT_EQ(p.At(x0, 2 * fh), kPaper);

  // One row alone, at its own place.
  XClearWindow(display, w);
  CopyTextPaneRow(pane, w, gc, 1, 0, 0, 0, 0);
  const Picture r = PictureOf(w);
  EXPECT_EQ(r.At(0, fh), kWhite);
  EXPECT_EQ(r.At(0, fh - 1), kPaper);
  EXPECT_EQ(r.At(639, 2 * fh - 1), kWhite);
  EXPECT_EQ(r.At(640, fh), kPaper);
}

TEST_F(TextPanes, AnEmptyLineNeitherDrawsNorCounts) {
  const int pane = CreateTextPane(display, w, font, 3, 300);
  AppendTextPaneLine(pane, "one", 3, 1, 1);
  const Picture before = Shown(pane);
  struct Case {
    const char* text;
    int length;
  };
  // A line counts as empty if its length is 0 or less, its pointer is null, or its first byte is
  // the end mark, even with a length of 4.
  const Case cases[] = {{"", 0}, {"abc", 0}, {"\0abc", 4}, {nullptr, 5}, {"abc", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(AppendTextPaneLine(pane, c.text, c.length, 1, 1), 0) << c.length;
    EXPECT_EQ(AppendTextPaneLine(pane, c.text, c.length, 0, 1), 0) << c.length;
  }
  EXPECT_EQ(FindTextPane(pane)->lineCount, 1);
  EXPECT_TRUE(Shown(pane) == before);
  // A length longer than the text stops at its end.
  EXPECT_EQ(AppendTextPaneLine(pane, "two", 80, 1, 0), 1);
  EXPECT_EQ(FindTextPane(pane)->lineCount, 2);
}

TEST_F(TextPanes, RowsStayWithinTheCreationAndFieldsDrawAtTheirPositions) {
  const int pane = CreateTextPane(display, w, font, 5, 400);
  // The five rows given at creation are the upper limit and 0 the lower one: 12 becomes 5 and -4
  // becomes 0.
  SetTextPaneRows(pane, 12);
  EXPECT_EQ(FindTextPane(pane)->rows, 5);
  EXPECT_EQ(FindTextPane(pane)->heightInUse, 5 * fh);
  SetTextPaneRows(pane, 3);
  EXPECT_EQ(FindTextPane(pane)->rows, 3);
  EXPECT_EQ(FindTextPane(pane)->heightInUse, 3 * fh);
  SetTextPaneRows(pane, -4);
  EXPECT_EQ(FindTextPane(pane)->rows, 0);
  SetTextPaneRows(pane, 5);
  // Rows outside the pane are ignored.
  DrawTextPaneText(pane, 5, "outside");
  DrawTextPaneText(pane, -1, "outside");
  DrawTextPaneLine(pane, 7, "outside", 7, 0);

  char fields[2 * kTextPaneFieldWidth] = {};
  std::strcpy(fields, "left");
  // The slot has no end mark and is the last in the array, so drawing has to stop at the slot's
  // width.
  std::memset(fields + kTextPaneFieldWidth, 'r', kTextPaneFieldWidth);  // a full slot, unended
  const int xs[] = {0, 200};
  DrawTextPaneFields(pane, 1, 2, xs, fields);
  const int reference = CreateTextPane(display, w, font, 5, 400);
  DrawTextPaneText(reference, 1, "left");
  const std::string rs(kTextPaneFieldWidth, 'r');
  const Picture shown = Shown(pane, 0), expected = Shown(reference, 150);
  // Just the first 200 columns are compared, because the second field starts there.
  EXPECT_TRUE(SameBand(shown, fh, expected, 150 + fh, 200, fh));
  // The second field starts at 200 with its first 'r'.
  DrawTextPaneText(reference, 1, rs.c_str());
  const Picture second = Shown(reference, 150);
  bool same = true;
  for (int y = 0; y < fh; ++y)
    for (int x = 200; x < 400; ++x) same = same && shown.At(x, fh + y) == second.At(x - 200, 150 + fh + y);
  EXPECT_TRUE(same);

  SetTextPaneSize(pane, 300, 2 * fh);
  EXPECT_EQ(FindTextPane(pane)->visibleWidth, 300);
  EXPECT_EQ(FindTextPane(pane)->heightInUse, 2 * fh);
}

TEST_F(TextPanes, TheFortyThirdPaneIsRefusedWithASpyLine) {
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("tirmex_panes_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The log has a relative name, so it is written to and read from this directory.
  fs::current_path(dir);
  for (int i = 0; i < kMaxTextPanes; ++i) ASSERT_EQ(CreateTextPane(display, w, font, 1, 100), i);
  EXPECT_EQ(CreateTextPane(display, w, font, 1, 100), -1);
  std::ifstream log("tirmex.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("not enough space for more text panes\n"), std::string::npos) << text.str();
  // Comes before the directory that holds the log is left and removed.
  ResetDiagnostics();
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
