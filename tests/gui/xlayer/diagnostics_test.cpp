/*
 * Drives the spy output calls and reads back what they leave behind: captured standard error,
 * tirmex.log and spy.out in the working directory, and the numbered lines of the report store. The
 * fixture moves into a temporary directory and resets the diagnostics around every test, because
 * the files go by relative names and the state lives on between calls. The last two tests also
 * create the report window and check when it shows, how it answers scroll messages and how its
 * rows are drawn.
 */
#include "gui/xlayer/diagnostics.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/xlayer/layer_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison in the test itself.
std::string FileText(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test is a program run of its own in a fresh working directory.
class Diagnostics : public tirmex_test::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    old_ = fs::current_path();
    // The process id keeps test programs running side by side apart; tests of one process reuse
    // the name, which works because TearDown removes the directory.
    dir_ = fs::temp_directory_path() / ("tirmex_spy_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ResetDiagnostics();
  }
  void TearDown() override {
    DestroySpyWindow();
    ResetDiagnostics();
    // The process has to leave dir_ before it is removed, and the next test's SetUp needs a
    // current path that exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
    LayerTest::TearDown();
  }
  fs::path old_, dir_;
};

TEST_F(Diagnostics, SpyPrintfWritesEachLineToTheConsoleAndTheLog) {
  testing::internal::CaptureStderr();
  SpyPrintf("a%db\n", 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a5b\n");
  EXPECT_EQ(FileText("tirmex.log"), "/* tirmex.log */\n\na5b\n");
  EXPECT_EQ(ConsoleIsOpen(), 1);

  // Each call writes what it has at once, a last piece without its line end too.
  testing::internal::CaptureStderr();
  SpyPrintf("x");
  EXPECT_EQ(FileText("tirmex.log"), "/* tirmex.log */\n\na5b\nx");
  SpyPrintf("y\n");
  SpyPrintf("%s", "100% sure %d\n");  // a "%" in a text is text
  // SpyPrintLine adds the line end itself: "last" arrives as "last\n" in both places.
  SpyPrintLine("last");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "xy\n100% sure %d\nlast\n");
  EXPECT_EQ(FileText("tirmex.log"), "/* tirmex.log */\n\na5b\nxy\n100% sure %d\nlast\n");
}

TEST_F(Diagnostics, TheFirstLineOfAProgramRunReplacesTheLog) {
  std::ofstream("tirmex.log") << "an older run's lines\n";
  testing::internal::CaptureStderr();
  SpyPrintf("first\n");
  SpyPrintf("second\n");
  EXPECT_EQ(FileText("tirmex.log"), "/* tirmex.log */\n\nfirst\nsecond\n");
  // The text goes behind the run's lines as it is: "%d" is no format here, and no line end is
  // added.
  WriteLogFile("", "50%d unchanged");
  EXPECT_EQ(FileText("tirmex.log"), "/* tirmex.log */\n\nfirst\nsecond\n50%d unchanged");
  ResetDiagnostics();  // the next program run
  SpyPrintf("again\n");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(FileText("tirmex.log"), "/* tirmex.log */\n\nagain\n");
}

TEST_F(Diagnostics, ALogThatCannotBeWrittenIsPassedOverSilently) {
  fs::create_directory("tirmex.log");  // in the way of the file
  testing::internal::CaptureStderr();
  SpyPrintf("still on the console\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "still on the console\n");
  EXPECT_TRUE(fs::is_directory("tirmex.log"));
}

TEST_F(Diagnostics, SpyWindowPrintfNumbersLinesAndKeepsTheLastOneOpen) {
  std::ofstream("spy.out") << "an older run's report\n";
  SpyWindowPrintf("one\ntwo");
  EXPECT_EQ(SpyReportLine(0), "one");
  EXPECT_EQ(SpyReportLine(1), "two");
  EXPECT_EQ(SpyCurrentLine(), 1);
  EXPECT_EQ(SpyCurrentColumn(), 3);
  EXPECT_EQ(FileText("spy.out"), "one\ntwo\n");
  SpyWindowPrintf(" and %d\n\nfour %s\n", 3, "%d");  // continues line 1; an empty line takes its number
  EXPECT_EQ(SpyReportLine(1), "two and 3");
  EXPECT_EQ(SpyReportLine(2), "");
  EXPECT_EQ(SpyReportLine(3), "four %d");
  EXPECT_EQ(SpyCurrentLine(), 4);
  EXPECT_EQ(SpyCurrentColumn(), 0);
  EXPECT_EQ(FileText("spy.out"), "one\ntwo\n and 3\nfour %d\n");
}

TEST_F(Diagnostics, SpyLinesAreCutAt255AndTheStoreKeeps5000) {
  std::string longer(300, 'L');
  SpyWindowPrintf("%s", longer.c_str());
  SpyWindowPrintf("more");  // the line is full
  EXPECT_EQ(SpyReportLine(0), std::string(255, 'L'));
  EXPECT_EQ(SpyCurrentColumn(), 255);
  SpyWindowPrintf("\n");
  for (int i = 1; i <= 5002; ++i) SpyWindowPrintf("line %d\n", i);
  EXPECT_EQ(SpyReportLine(4999), "line 4999");
  // The store holds numbers 0 to 4999 and reads as empty beyond, while the counter runs on: one
  // long line and 5002 short ones make 5003.
  EXPECT_EQ(SpyReportLine(5000), "");
  EXPECT_EQ(SpyCurrentLine(), 5003);
  std::string file = FileText("spy.out");
  EXPECT_EQ(file.substr(0, 256), std::string(255, 'L') + "\n");
  EXPECT_NE(file.find("\nline 5002\n"), std::string::npos);  // the file keeps every line
}

TEST_F(Diagnostics, TheSpyReportWindowShowsAtItsFirstLineAndWritesItsScrollCodes) {
  xl::RecordStartupData(xl::kProgramInstance, 0, "", xl::kShowNormal);
  CreateSpyWindow();
  w32::HWND spy = GetSpyWindow();
  ASSERT_TRUE(w32::IsWindow(spy));
  char title[32];
  w32::GetWindowTextA(spy, title, sizeof title);
  EXPECT_STREQ(title, "Spy Report");
  w32::RECT r;
  w32::GetWindowRect(spy, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, 750);
  EXPECT_EQ(r.bottom - r.top, 381);
  // Creating the window leaves it hidden; the first printed line shows it.
  EXPECT_FALSE(w32::IsWindowVisible(spy));
  SpyWindowPrintf("shown\n");
  EXPECT_TRUE(w32::IsWindowVisible(spy));
  struct Code {
    w32::WPARAM code;
    const char* line;
  };
  const Code codes[] = {{w32::SB_LINEUP, "lineup"}, {w32::SB_LINEDOWN, "linedown"}, {w32::SB_PAGEUP, "pageup"},
                        {w32::SB_PAGEDOWN, "pagedown"}};
  for (const Code& c : codes) {
    // The number is read before the message goes out, because the handler prints its code as a new
    // line under that number.
    int line = SpyCurrentLine();
    w32::SendMessageA(spy, w32::WM_VSCROLL, c.code, 0);
    EXPECT_EQ(SpyReportLine(line), c.line);
  }
  w32::SendMessageA(spy, w32::WM_VSCROLL, w32::SB_ENDSCROLL, 0);
  // "shown" and four codes make five lines; SB_ENDSCROLL writes none.
  EXPECT_EQ(SpyCurrentLine(), 5);
  DestroySpyWindow();
  EXPECT_FALSE(w32::IsWindow(spy));
  EXPECT_EQ(FileText("spy.out"), "shown\nlineup\nlinedown\npageup\npagedown\n");
}

// The report's rows: red labels from "  1>" on and black texts, the first rows drawn as they come,
// the last 23 once more lines came than the window shows.
TEST_F(Diagnostics, TheSpyReportDrawsItsNumberedRows) {
  xl::RecordStartupData(xl::kProgramInstance, 0, "", xl::kShowNormal);
  CreateSpyWindow();
  w32::HWND spy = GetSpyWindow();
  SpyWindowPrintf("Could not find colorname [%s]\n", "Black");
  w32::Surface drawn = host->WindowPicture(spy);  // drawn at once, before any paint
  int red = 0, black = 0;
  // The picture includes the frame, so the window's inside starts at (4, 23). The first 40 columns
  // belong to the label, the rest to the text.
  for (int y = 23 + 4; y < 23 + 4 + 15; ++y)
    for (int x = 4; x < 4 + 300; ++x) {
      if (drawn.Pixel(x, y) == w32::RGB(255, 0, 0) && x < 4 + 40) ++red;
      if (drawn.Pixel(x, y) == w32::RGB(0, 0, 0) && x >= 4 + 40) ++black;
    }
  EXPECT_GT(red, 10);
  EXPECT_GT(black, 100);
  w32::MSG m;
  while (w32::PeekMessageA(&m, spy, 0, 0, w32::PM_REMOVE)) w32::DispatchMessageA(&m);  // its paint, as a pump gives it
  w32::Surface first = host->WindowPicture(spy);
  EXPECT_TRUE(tirmex_test::MatchesSnapshot(first, "spy_report_first_row"));
  for (int i = 2; i <= 30; ++i) SpyWindowPrintf("line %d of the report\n", i);
  SpyWindowPrintf("open");
  EXPECT_TRUE(tirmex_test::MatchesSnapshot(host->WindowPicture(spy), "spy_report_last_rows"));
}

}  // namespace
