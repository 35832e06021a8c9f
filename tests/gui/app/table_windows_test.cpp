// The rolling table windows: the newest 100 lines of a rolling table, headings kept in their slots
// and the Values window sized by a heading of several lines, a table closed by its close box still
// receiving lines, the Output window showing the listing once however often it opens (and leaving
// the listing as it was), the places stored at close-down, the Console's own display with its pause
// loop, and the entries after close-down.
#include "gui/app/table_windows.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/bridge.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "gui/app/display_state.hpp"
#include "gui/display/fonts.hpp"
#include "platform/file_units.hpp"
#include "small_windows_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

class TableWindows : public SmallWindowsTest {
 protected:
  // The tables of an interactive session whose real-time display has started on the test's display.
  void StartDisplay() {
    RealTimeDisplayState& d = RealTimeDisplay();
    DisplayConnection& c = Connection();
    c.display = display;
    c.root = kRootWindow;
    d.displayStarted = 1;
  }
  const TextWindowRecord* Window(int kind) const { return FindTextWindowRecord(TableKindOf(kind).window); }
  // Line i (from 0) of a table's store as it holds it, trailing blanks cut.
  std::string StoreLine(int kind, int i) const {
    const TextWindowRecord* r = Window(kind);
    std::string s = GetStoreLineText(r->store, i, 0, r->store.columns);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int LineCount(int kind) const { return Window(kind)->lineCount; }
  static int TextWindowsMade() {
    int n = 0;
    while (n < kMaxTextWindows && FindTextWindowRecord(n) != nullptr) ++n;
    return n;
  }
};

TEST_F(TableWindows, ARollingTableKeepsItsNewestHundredLines) {
  StartDisplay();
  for (int i = 1; i <= 100; ++i) AppendTableLine(kEventTable, ("event " + std::to_string(i)).c_str());
  ASSERT_NE(Window(kEventTable), nullptr);
  EXPECT_EQ(StoreLine(kEventTable, 0), "event 1");
  EXPECT_EQ(StoreLine(kEventTable, 99), "event 100");
  AppendTableLine(kEventTable, "event 101");  // line 2 becomes the top
  EXPECT_EQ(StoreLine(kEventTable, 0), "event 2");
  EXPECT_EQ(StoreLine(kEventTable, 99), "event 101");
  EXPECT_EQ(Window(kEventTable)->store.rows, 100);
  // Opened on its first line, hidden until asked for; titled in the session's language.
  EXPECT_EQ(Window(kEventTable)->mapped, 0);
  EXPECT_EQ(TitleOf(Window(kEventTable)->window), "Tirmex Tables: Event Detection Info");
}

TEST_F(TableWindows, HeadingsKeepSixLinesOfTheirSlotAndSizeTheValuesWindow) {
  StartDisplay();
  XFontStruct* f = LoadFontWithFallback(display, TableKindOf(kValuesTable).fontName);
  const int lineHeight = FontHeight(f);
  XFreeFont(display, f);
  const std::string longLine(120, 'v');
  const char* lines[] = {"   TIME", "   V(A)", longLine.c_str()};
  SetTableHeader(kValuesTable, 3, lines);
  EXPECT_EQ(ValuesHeadingHeight(), 2 * (lineHeight + 1) + 1);
  EXPECT_EQ(TableKindOf(kValuesTable).headingCount, 3);
  // The default Values window of an interactive run on a screen of class 2: 119 + the heading.
  EXPECT_EQ(TableKindOf(kValuesTable).height, 119 + 2 * (lineHeight + 1) + 1);
  // Eight lines: the first six are kept, each at most its 84 characters.
  std::vector<std::string> eight;
  for (int i = 0; i < 8; ++i) eight.push_back(std::string(100, static_cast<char>('a' + i)));
  std::vector<const char*> p;
  for (const std::string& s : eight) p.push_back(s.c_str());
  SetTableHeader(kSolverTable, 8, p.data());
  EXPECT_EQ(TableKindOf(kSolverTable).headingCount, 6);
  ASSERT_NE(Window(kSolverTable), nullptr);
  // A table closed meanwhile keeps its heading when a line opens it: nothing is written past a slot.
  SetTableHeader(kEventTable, 1, lines);
  EXPECT_EQ(TableKindOf(kEventTable).headingCount, 1);
}

// Where the user left a table, it opens again; a table never placed keeps its own default.
TEST_F(TableWindows, ASavedPlaceReplacesTheDefault) {
  StartDisplay();
  SetScreenSize(1024, 768, 0);
  std::ofstream("tirmex.ini") << "[possize]\n3,2,0=5,6,700,300\n";
  AppendTableLine(kEventTable, "event");
  AppendTableLine(kSolverTable, "iteration");
  const TableKindRecord& event = TableKindOf(kEventTable);
  EXPECT_EQ(event.x, 5);
  EXPECT_EQ(event.y, 6);
  EXPECT_EQ(event.width, 700);
  EXPECT_EQ(event.height, 300);
  const TableKindRecord& solver = TableKindOf(kSolverTable);
  EXPECT_EQ(solver.x, 40);
  EXPECT_EQ(solver.y, 36);
  EXPECT_EQ(solver.width, 658);
  EXPECT_EQ(solver.height, 103);
}

TEST_F(TableWindows, AClosedTableStillReceivesLinesAndShowsThemAgain) {
  StartDisplay();
  AppendTableLine(kSolverTable, "iteration 1");
  ToggleTableWindow(kSolverTable);
  EXPECT_EQ(TableKindOf(kSolverTable).shown, 1);
  EXPECT_EQ(Window(kSolverTable)->mapped, 1);
  RunScript([](const XEvent& e) {
    XEvent copy = e;
    TableWindowEvent(&copy);
  });
  ASSERT_TRUE(host->CloseBox(Now() + 10, Handle(Window(kSolverTable)->window)));
  RunScript([](const XEvent& e) {
    XEvent copy = e;
    TableWindowEvent(&copy);
  });
  EXPECT_EQ(TableKindOf(kSolverTable).shown, 0);
  EXPECT_EQ(Window(kSolverTable)->mapped, 0);
  AppendTableLine(kSolverTable, "iteration 2");
  EXPECT_EQ(LineCount(kSolverTable), 2);
  ToggleTableWindow(kSolverTable);
  EXPECT_EQ(Window(kSolverTable)->mapped, 1);
  EXPECT_EQ(StoreLine(kSolverTable, 1), "iteration 2");
  // Clearing empties the table.
  FlushTableWindow(kSolverTable);
  EXPECT_EQ(LineCount(kSolverTable), 0);
}

TEST_F(TableWindows, TheOutputWindowShowsTheListingOnceAndNeverMovesItsWriter) {
  StartDisplay();
  const std::string path = (dir_ / "tirmex.out").string();
  ASSERT_EQ(platform::OpenUnit(11, path, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
  RUNCOM.OutputUnit() = 11;
  RUNCOM.outputLineCount = 0;
  for (int i = 1; i <= 3; ++i) DWRITE(11, 1, "line " + std::to_string(i));
  ASSERT_EQ(OpenOutputWindow(), 1);
  ASSERT_EQ(OpenOutputWindow(), 1);  // opened twice: each line once
  EXPECT_EQ(LineCount(kOutputTable), 3);
  EXPECT_EQ(StoreLine(kOutputTable, 0), " line 1");
  EXPECT_EQ(StoreLine(kOutputTable, 2), " line 3");
  EXPECT_EQ(Window(kOutputTable)->mapped, 1);
  EXPECT_EQ(TableKindOf(kOutputTable).rows, 53);
  DWRITE(11, 1, "line 4");
  DWRITE(11, 1, "line 5");
  ASSERT_EQ(OpenOutputWindow(), 1);  // a longer listing: the store grows
  EXPECT_EQ(LineCount(kOutputTable), 5);
  EXPECT_EQ(StoreLine(kOutputTable, 4), " line 5");
  DWRITE(11, 1, "line 6");
  platform::CloseUnit(11);
  CloseOutputReader();
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), " line 1\n line 2\n line 3\n line 4\n line 5\n line 6\n");
  // A shorter listing than the last filling leaves the window as it is.
  RUNCOM.outputLineCount = 0;
  EXPECT_EQ(OpenOutputWindow(), 0);
  EXPECT_EQ(LineCount(kOutputTable), 5);
  RUNCOM.OutputUnit() = 7;
}

// The listing's page break (a form feed on a line of its own) is an empty line in the window.
TEST_F(TableWindows, TheOutputWindowShowsAPageBreakAsAnEmptyLine) {
  StartDisplay();
  ASSERT_EQ(platform::OpenUnit(11, (dir_ / "tirmex.out").string(), platform::OpenStatus::New,
                               platform::RecordForm::Formatted),
            0);
  RUNCOM.OutputUnit() = 11;
  RUNCOM.outputLineCount = 0;
  DWRITE(11, 1, "page 1");
  DWRITE(11, 100, "page 2");
  ASSERT_EQ(OpenOutputWindow(), 1);
  EXPECT_EQ(LineCount(kOutputTable), 3);
  EXPECT_EQ(StoreLine(kOutputTable, 0), " page 1");
  EXPECT_EQ(StoreLine(kOutputTable, 1), "");
  EXPECT_EQ(StoreLine(kOutputTable, 2), " page 2");
  platform::CloseUnit(11);
  CloseOutputReader();
  RUNCOM.OutputUnit() = 7;
}

TEST_F(TableWindows, CloseDownStoresThePlacesAndLaterEntriesReturnAtOnce) {
  StartDisplay();
  for (int kind : {kValuesTable, kIntegrationTable, kEventTable, kSolverTable, kConsoleTable})
    AppendTableLine(kind, "a line");
  ASSERT_EQ(OpenOutputWindow(), 1);
  CloseTableWindows();
  std::ifstream in("tirmex.ini");
  std::stringstream ss;
  ss << in.rdbuf();
  for (int key = 1; key <= 6; ++key)
    EXPECT_NE(ss.str().find("\n" + std::to_string(key) + ","), std::string::npos) << key << "\n" << ss.str();
  EXPECT_EQ(TablesClosed(), 1);
  const int windows = TextWindowsMade();
  AppendTableLine(kEventTable, "late");
  ShowConsoleAndWait("late console line");
  EXPECT_EQ(OpenOutputWindow(), 0);
  CloseTableWindows();
  EXPECT_EQ(TextWindowsMade(), windows);
}

// A session with neither the real-time display nor the status window opens a display for its
// Console; a click in the Console pauses the engine there until the next click.
TEST_F(TableWindows, TheConsolesOwnDisplayAndItsPauseLoop) {
  ShowConsoleAndWait("first line");
  ASSERT_NE(Window(kConsoleTable), nullptr);
  EXPECT_NE(RealTimeDisplay().mainWindow, 0u);  // the hidden main window of the Console's display
  EXPECT_EQ(Window(kConsoleTable)->mapped, 1);
  EXPECT_EQ(TitleOf(Window(kConsoleTable)->window), "Tirmex Console");
  RunScript([](const XEvent& e) {
    XEvent copy = e;
    TableWindowEvent(&copy);
  });
  const ScreenXY p = ScreenPoint(Window(kConsoleTable)->window, 40, 60);
  const std::int64_t start = Now();
  ASSERT_TRUE(host->Click(start + 10, p.x, p.y));
  ASSERT_TRUE(host->Click(start + 9000, p.x, p.y));
  Deliver(20);
  // Each line takes one pending event; the click's press pauses, and the line waits for the next.
  for (int i = 2; i <= 6; ++i) ShowConsoleAndWait(("line " + std::to_string(i)).c_str());
  EXPECT_GE(Now(), start + 9000);
  EXPECT_EQ(IsConsolePaused(), 0);
  EXPECT_EQ(LineCount(kConsoleTable), 6);
}

}  // namespace
