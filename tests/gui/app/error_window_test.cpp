// The error window and the DEBUG OUTPUT window: the error window's size and place for 1 and 26 lines
// (more are never taken), taller by h + 19 once DEBUG OUTPUT holds a line (also when that line comes
// later), an iconified owner mapped again first, the engine's error lines through the bridge, and
// the DEBUG OUTPUT pool's limits.
#include "gui/app/error_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/frame/error_report.hpp"
#include "gui/app/display_state.hpp"
#include "gui/display/fonts.hpp"
#include "small_windows_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// These tests feed lines to the error and debug windows and compare the resulting geometry with
// sizes worked out from the same font. The fixture shows an owner window, records it as the main
// window and creates the error window for it. Error lines arrive through ShowErrorLines or through
// ERRGUI and ShowEngineErrors, debug lines through AddDebugLine. Both windows keep state between
// calls, so a test that starts over calls ResetErrorWindows and creates its window again.
constexpr int kOwnerWidth = 640;

class ErrorWindow : public SmallWindowsTest {
 protected:
  void SetUp() override {
    SmallWindowsTest::SetUp();
    owner = ShownTopLevel(kOwnerWidth, 400);
    RealTimeDisplay().mainWindow = owner;
    error = CreateErrorWindow(display, kRootWindow, owner, kErrorWindowMask);
    XFontStruct* f = LoadFontWithFallback(display, "fixedsys");
    h = FontHeight(f);
    fixed = f;
  }
  void TearDown() override {
    // The font is freed while the base fixture's display is still up.
    XFreeFont(display, fixed);
    SmallWindowsTest::TearDown();
  }
  std::vector<std::string> LinesOf(int n, const std::string& stem) const {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(stem + std::to_string(i + 1));
    return lines;
  }
  // The pointers borrow the strings' storage, which lasts for the whole call because the caller
  // owns the lines.
  void Show(const std::vector<std::string>& lines) {
    std::vector<const char*> p;
    for (const std::string& s : lines) p.push_back(s.c_str());
    ShowErrorLines(static_cast<int>(p.size()), p.data());
  }
  // Only the first n lines are measured, since lines beyond the shown ones must not widen the
  // window.
  int WidestOf(const std::vector<std::string>& lines, std::size_t n) const {
    int widest = 0;
    for (std::size_t i = 0; i < std::min(n, lines.size()); ++i)
      widest = std::max(widest, XTextWidth(fixed, lines[i].c_str(), static_cast<int>(lines[i].size())));
    return widest;
  }
  Window owner = 0, error = 0;
  XFontStruct* fixed = nullptr;
  int h = 0;
};

TEST_F(ErrorWindow, SizedByItsLinesTwelvePixelsInsideTheOwner) {
  struct Case {
    int lines;
    int debugLines;
    // 30 lines are cut to 26, and three debug lines add the same h + 19 as one does.
    int shownLines;
  } cases[] = {{1, 0, 1}, {26, 0, 26}, {30, 0, 26}, {1, 1, 1}, {26, 3, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.debugLines) + " debug lines");
    ResetErrorWindows();
    error = CreateErrorWindow(display, kRootWindow, owner, kErrorWindowMask);
    // The debug lines come before Show here, so the extra height is there from the start; the next
    // test takes the opposite order.
    for (int i = 0; i < c.debugLines; ++i) AddDebugLine("debug");
    const std::vector<std::string> lines = LinesOf(c.lines, c.lines > 20 ? "Error 313 line " : "Error 313");
    Show(lines);
    EXPECT_EQ(GetErrorWindowLineCount(), c.shownLines);
    const Geometry g = GeometryOf(error);
    const int width = WidestOf(lines, static_cast<std::size_t>(c.shownLines)) + 9;
    EXPECT_EQ(g.height, c.shownLines * h + 10 + (c.debugLines > 0 ? h + 19 : 0));
    EXPECT_EQ(g.width, width);
    // The right edge stays 12 pixels inside the owner whatever the width: with a widest line of
    // 100 the window is 109 wide and starts at 640 - 12 - 109 = 519.
    EXPECT_EQ(g.x, kOwnerWidth - 12 - width);
    EXPECT_EQ(g.y, kErrorWindowInitialY);
    EXPECT_EQ(TitleOf(error), "Tirmex error!");
    EXPECT_TRUE(Table().windows[error].mapped);
  }
}

TEST_F(ErrorWindow, TheFirstDebugLineMakesAShownWindowTaller) {
  Show({"Error 104", "Subsections specified in wrong order"});
  EXPECT_EQ(GeometryOf(error).height, 2 * h + 10);
  AddDebugLine("first diagnostic");
  EXPECT_EQ(GeometryOf(error).height, 2 * h + 10 + h + 19);
  AddDebugLine("second diagnostic");  // only the first line makes room
  EXPECT_EQ(GeometryOf(error).height, 2 * h + 10 + h + 19);
}

TEST_F(ErrorWindow, AnIconifiedOwnerIsMappedFirst) {
  XUnmapWindow(display, owner);
  // The window's mapping and the iconified flag are kept apart, so both are set to imitate an
  // iconified owner.
  SetIconified(1);
  ASSERT_FALSE(Table().windows[owner].mapped);
  Show({"Error 313"});
  EXPECT_TRUE(Table().windows[owner].mapped);
  EXPECT_TRUE(Table().windows[error].mapped);
}

TEST_F(ErrorWindow, EngineErrorsComeThroughTheBridgeAndHoldTheDisplay) {
  std::ofstream("tirmex.ini") << "[values]\nlanguage=1\n";
  // The language has to be loaded before the errors are shown, as the French title below depends
  // on it.
  LoadLanguage();
  ERRGUI({"Erreur 313  (during input decoding, section/subsection $$DES $NET)", "Le paramètre n'a pas été défini",
          "[1kEND]"});
  ShowEngineErrors();
  EXPECT_EQ(GetErrorWindowLineCount(), 3);
  EXPECT_EQ(RealTimeDisplay().errorWindowUp, 1);
  EXPECT_EQ(DisplayHeld(), 1);
  EXPECT_EQ(RealTimeDisplay().countdownActive, 0);
  EXPECT_EQ(TitleOf(error), "Tirmex, Erreur!");
  // The window draws its text on Expose, so the pending events are run before the picture is
  // compared.
  RunScript([](const XEvent& e) {
    if (e.type == Expose && e.xany.window == GetErrorWindow()) RedrawErrorWindow();
  });
  EXPECT_TRUE(MatchesSnapshot(PictureOf(error).pixels, "error_window_french"));
}

TEST_F(ErrorWindow, TheDebugPoolKeepsTwentyLinesAndItsSize) {
  Window debug = CreateDebugOutputWindow(display, owner, kRootWindow, fixed, BlackPixel(display, 0),
                                         WhitePixel(display, 0), BlackPixel(display, 0), Grey("grey80"),
                                         kErrorWindowMask);
  EXPECT_EQ(TitleOf(debug), "DEBUG OUTPUT");
  // With terminators these 25 lines take 10 * 13 + 15 * 14 = 340 characters, far below the pool's
  // 1620, so it is the line limit that stops them.
  for (int i = 0; i < 25; ++i) AddDebugLine(("diagnostic " + std::to_string(i)).c_str());
  EXPECT_EQ(GetDebugLineCount(), kDebugLines);
  // The reset empties the pool, so the size limit can be tried from zero.
  ResetErrorWindows();
  debug = CreateDebugOutputWindow(display, owner, kRootWindow, fixed, BlackPixel(display, 0), WhitePixel(display, 0),
                                  BlackPixel(display, 0), Grey("grey80"), kErrorWindowMask);
  // 1620 characters in all, each line with its terminator: a line that does not fit is dropped,
  // a shorter one after it still goes in.
  const std::string long800(800, 'x');
  AddDebugLine(long800.c_str());  // 801
  AddDebugLine(long800.c_str());  // 1602
  AddDebugLine(long800.c_str());  // would need 2403: dropped
  EXPECT_EQ(GetDebugLineCount(), 2);
  AddDebugLine(std::string(16, 'y').c_str());  // 1619
  AddDebugLine("");                            // 1620: the pool is full
  AddDebugLine("");
  // The four are the two long lines, the 16 characters and one empty line; the second empty line
  // would have needed 1621.
  EXPECT_EQ(GetDebugLineCount(), 4);
  ShowDebugOutput(100);
  EXPECT_EQ(IsDebugOutputShown(), 1);
  const Geometry g = GeometryOf(debug);
  EXPECT_EQ(g.height, 4 * h + 10);
  // The width is fixed at 80 digits, even though two of the lines are 800 characters long.
  EXPECT_EQ(g.width, 80 * XTextWidth(fixed, "0", 1));
  // The window's top lies h + 4 above the position passed to ShowDebugOutput.
  EXPECT_EQ(g.y, 100 - h - 4);
}

}  // namespace
