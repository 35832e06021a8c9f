// The text windows as the screen shows them: a rolling console with its vertical scrollbar, and a
// table with a heading band scrolled sideways together with its rows.
#include <gtest/gtest.h>

#include <string>

#include "gui/toolkit/text_windows.hpp"
#include "gui/toolkit/toolkit_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// Builds two text windows on one screen, fills both, scrolls the second sideways and compares the
// whole screen with a stored picture. The fixture empties the window, viewport and scrollbar
// tables before and after the test, so the two windows get the numbers 0 and 1. Lines and key
// steps come first, then the pending events are handed to the text windows, and the picture is
// taken last.
class TextWindowGallery : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ResetTextWindows();
    ResetViewports();
    ResetScrollbars();
  }
  void TearDown() override {
    ResetTextWindows();
    ResetViewports();
    ResetScrollbars();
    ToolkitTest::TearDown();
  }
};

TEST_F(TextWindowGallery, SnapshotOfAConsoleAndATableScrolledSideways) {
  host->SetScreenSize(760, 420);
  TextWindowSpec console;
  console.display = display;
  console.parent = kRootWindow;
  console.x = 10, console.y = 10, console.width = 330, console.height = 200;
  console.rows = 100, console.columns = 82;
  console.backgroundColour = "white";
  console.textColour = "black";
  console.title = "Console";
  console.ring = 1;
  console.fontName = "fixedsys";
  console.resizable = 1;
  const int a = CreateTextWindow(console);
  ASSERT_EQ(a, 0);
  ShowTextWindow(a);
  for (int i = 1; i <= 150; ++i) AppendTextWindowLine(a, ("console line " + std::to_string(i)).c_str());

  // The table starts as a copy of the console's spec, so the display, the parent, the ring of 100
  // rows, the font and the resizing carry over, and a change to those above changes both windows.
  TextWindowSpec table = console;
  table.x = 360, table.y = 10, table.width = 380, table.height = 300;
  table.columns = 85;
  table.title = "Nonlinear Solver";
  table.textMode = 1;
  table.backgroundColour = "grey90";
  table.textColour = "blue";
  const char* headings[] = {"  Iter      Residual        Step  Damping   Jacobians   Remark",
                            "  ----  ------------  ----------  -------   ---------   ------"};
  table.headingCount = 2;
  table.headings = headings;
  const int b = CreateTextWindow(table);
  ASSERT_EQ(b, 1);
  ShowTextWindow(b);
  for (int i = 1; i <= 12; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "  %4d  %12.5e  %10.3e  %7.3f   %9d   %s", i, 1.0 / (i * i * i), 0.5 / i,
                  1.0 - 0.05 * i, i / 3, i % 4 == 0 ? "damped step" : "");
    AppendTextWindowLine(b, line);
  }
  // Eight steps to the right need content at least eight columns wider than the view. The rows
  // ending in "damped step" are the widest, at 56 + 11 = 67 characters.
  for (int i = 0; i < 8; ++i) ViewportKeyScroll(FindTextWindowRecord(b)->viewport, XK_Right, 0);
  RunScript([](const XEvent& e) {
    XEvent copy = e;
    TextWindowEvent(&copy);
  });
  EXPECT_EQ(FindTextWindowRecord(b)->viewport->firstColumn, 8);
  EXPECT_TRUE(MatchesSnapshot(host->Screen(), "toolkit_text_windows"));
}

}  // namespace
