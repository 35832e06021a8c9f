/*
 * Stands between the engine and the session windows in tests: each call is recorded, answered from
 * a script, passed on to SessionWindows, or some of these together. Scripts and records share one
 * global, gScript, which the free functions fill and read and ClearPollScript starts afresh. What
 * reaches the real windows depends on whether a window host is current and, for some calls,
 * whether the display has started. UseStatusWindowHost opens a window session on a headless host,
 * and a test listener closes it when the test ends.
 */
#include "support/scripted_windows.hpp"

#include "engine/analyses/plot_feed.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "engine/driver/layer_links.hpp"
#include "engine/frame/error_report.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/options.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/row_pixmaps.hpp"
#include "gui/toolkit/scrollbars.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/toolkit/text_panes.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "gui/toolkit/viewports.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/window_manager.hpp"

namespace tirmex {
namespace {

// Holds both what a test scripts and what the calls leave behind, so one assignment resets
// everything. The counters are raised before a script is looked up, so the first poll, hold or
// point is number 1 and a default of 0 matches none.
struct PollScript {
  int statusCloseAt = 0;  // the poll at which the close box is clicked and "y" typed
  int statusPolls = 0, displayPolls = 0;
  std::map<int, int> runStatus;  // display poll -> the run status it finds
  std::vector<std::vector<std::string>> shownErrors;
  ShownWindowCalls calls;
  int iconified = 0;
  PauseHook pause = nullptr;
  int pauses = 0;
  int plotReady = 1;
  bool stopPressed = false;
  std::map<int, int> points;
  std::map<int, int> pointStatus;  // plot point -> the run status it finds
  int pointCount = 0;
  int storeFullAt = 0;  // the plot point from which the display's point store cannot grow
  int runWindows = 0;
  ConsoleLineHook consoleLine = nullptr;
};
PollScript gScript;
w32::HeadlessHost* gWindowHost = nullptr;  // chosen by UseStatusWindowHost for the running test

// Run both when a session opens and when it ends, so that neither the windows of an earlier test
// nor those of this one leave state in these modules. A module that keeps such state between
// sessions needs its reset here.
void ResetSmallWindowRecords() {
  ResetStatusRecord();
  ResetTableWindows();
  ResetTextWindows();
  ResetViewports();
  ResetScrollbars();
  ResetTextFields();
  ResetColourBase();
  ResetPushButtons();
  ResetPanelButtons();
  ResetTextPanes();
  ResetRowPixmaps();
  ResetHelpWindow();
  ResetErrorWindows();
  ResetEditorWindow();
  ResetEditorDialog();
  ResetEditboxes();
  ResetHelloPaneState();
  ResetRealTimeDisplayState();
}

// The interactive windows of an in-process session exist only on a host a test chose.
bool InteractiveWindows() { return w32::CurrentHost() != nullptr && RealTimeDisplay().displayStarted != 0; }

// Ends the window session of a test that opened one, so the next test starts without a host.
void EndWindowSession() {
  // Makes a second call harmless: after EndStatusWindowHost the listener still calls this at the
  // end of the test and finds nothing to do.
  if (gWindowHost == nullptr) return;
  ResetSmallWindowRecords();
  w32::ResetWindowSystem();
  xl::ResetWindowLayer();
  // The session's windows loaded the settings (the language) of its working directory.
  ResetSettingsState();
  gWindowHost = nullptr;
}

// The test framework calls this after each test, passed or failed, so a test that stops early at a
// fatal assertion still gives up its host.
class WindowSessionEnder : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { EndWindowSession(); }
};

// Tests that call engine routines without a session start still find the program's set-up.
class ScriptedWindowsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    SetWindowPort(TestWindows());
    ConnectEngineLayers();
    // The framework's listener list takes ownership of the object, so nothing here deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new WindowSessionEnder);
  }
};
// The initialiser is what matters: it registers the environment before main runs, and the
// framework then owns it. The variable itself is not read, hence maybe_unused.
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new ScriptedWindowsEnvironment);

}  // namespace

ScriptedWindows& TestWindows() {
  // Built at the first call, so its use does not depend on the order in which the source files'
  // globals are initialised.
  static ScriptedWindows windows;
  return windows;
}

void ScriptedWindows::CreateStatusWindow() {
  if (w32::CurrentHost() != nullptr) {
    SessionWindows::CreateStatusWindow();
    return;
  }
  LoadLanguage();
}

bool ScriptedWindows::ShowErrorPrompt(const char* prompt, std::string& line) {
  if (w32::CurrentHost() != nullptr) return SessionWindows::ShowErrorPrompt(prompt, line);
  std::fprintf(stderr, "%s\n", prompt);
  std::fflush(stderr);
  line.clear();
  // False is kept for the end of input. An empty line still answers true, and the caller decides
  // what it means.
  if (!std::getline(std::cin, line)) {
    line.clear();
    return false;
  }
  // getline removes the newline but not a carriage return before it, which would otherwise become
  // part of a file name.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Without a host the session has no main window: the run starts at once when the command line
// named the file; otherwise the file is asked for on the terminal, and an empty answer is Exit.
void ScriptedWindows::InitRealTimeDisplay(float* idleAccumulator) {
  if (w32::CurrentHost() != nullptr) {
    SessionWindows::InitRealTimeDisplay(idleAccumulator);
    return;
  }
  LoadLanguage();
}

// Without a started display, answers 1 once an input file name is set, and 0 when the input ends
// or the answer is blank.
int ScriptedWindows::RunHelloPane(const char* version, const char* versionDate, const char* startStamp) {
  if (InteractiveWindows()) return SessionWindows::RunHelloPane(version, versionDate, startStamp);
  if (tirmex::GetInputFileName()[0] != '\0') return 1;
  std::string line;
  if (!ShowErrorPrompt("Specify Input Filename:", line)) return 0;
  std::size_t a = line.find_first_not_of(' ');
  if (a == std::string::npos) return 0;
  std::size_t b = line.find_last_not_of(' ');
  // Only the outer spaces go: for "  a.dat " a is 2 and b is 6, so the 5 characters "a.dat" are
  // kept.
  SetInputFileName(line.substr(a, b - a + 1).c_str());
  return 1;
}

int ScriptedWindows::PollStatusEvents() {
  ++gScript.statusPolls;
  const xl::Window status = GetStatusWindow();
  // Equality makes the click happen at one poll only. If there is no status window at that poll
  // the click is dropped, not put off, since the count has already moved on. The input is given
  // before the session's own poll below, so that this same poll can find it.
  if (gScript.statusCloseAt == gScript.statusPolls && gWindowHost != nullptr && status != 0) {
    const std::int64_t now = gWindowHost->NowMilliseconds();
    EXPECT_TRUE(gWindowHost->CloseBox(now, xl::Table().handle[status])) << gWindowHost->Refusal();
    // The click on its frame made the status window the one that takes the keys.
    xl::XSetInputFocus(GetStatusDisplay(), status, 0, 0);
    EXPECT_TRUE(gWindowHost->Type(now, "y")) << gWindowHost->Refusal();
  }
  return SessionWindows::PollStatusEvents();
}

// Unscripted, the display's calls reach the real display (which does nothing until a session's
// main window exists).
int ScriptedWindows::PauseRunDisplay(int& expired, int mode) {
  ++gScript.pauses;
  // Cleared before the hook runs, so a hook that does not touch it reports no sweep step.
  expired = 0;
  if (gScript.pause != nullptr) return gScript.pause(gScript.pauses, expired, mode);
  return SessionWindows::PauseRunDisplay(expired, mode);
}
void ScriptedWindows::CreateRunWindows() {
  ++gScript.runWindows;
  SessionWindows::CreateRunWindows();
}
// A script can only force "not ready"; with any other value the real display decides.
int ScriptedWindows::PlotBuffersReady() { return gScript.plotReady == 0 ? 0 : SessionWindows::PlotBuffersReady(); }
// Each point is recorded and counted first, even if it is then not drawn. A scripted answer
// returns at once, so the real display does not see the point and a run status scripted for the
// same point is not applied. Otherwise the run status is set before the drawing, so the display
// finds it while handling this point.
int ScriptedWindows::xxydrw(double x, const double* values, int flag) {
  ShownWindowCalls::PlotPoint point;
  point.x = x;
  point.flag = flag;
  // The values are copied, as the caller may reuse its buffer for the next point. A null buffer
  // leaves the list empty.
  for (int i = 0; values != nullptr && i < kPlotPointValues - 1; ++i) point.values.push_back(values[i]);
  gScript.calls.plotPoints.push_back(point);
  ++gScript.pointCount;
  auto it = gScript.points.find(gScript.pointCount);
  if (it != gScript.points.end()) return it->second;
  auto status = gScript.pointStatus.find(gScript.pointCount);
  if (status != gScript.pointStatus.end()) RealTimeDisplay().RunStatus = status->second;
  return SessionWindows::xxydrw(x, values, flag);
}
int ScriptedWindows::IsVideoActive() {
  // xxydrw counts a point before drawing it, so with storeFullAt 3 the answer is already 1 while
  // the third point is being drawn.
  if (gScript.storeFullAt > 0 && gScript.pointCount >= gScript.storeFullAt) return 1;
  return SessionWindows::IsVideoActive();
}
bool ScriptedWindows::WasStopPressed() { return gScript.stopPressed || SessionWindows::WasStopPressed(); }
void ScriptedWindows::AppendValuesTableBlank() {
  // Recorded even when no window is there to show it, so tests without a host can check the call
  // too.
  ++gScript.calls.valuesTableBlanks;
  if (InteractiveWindows()) SessionWindows::AppendValuesTableBlank();
}
void ScriptedWindows::FlushTableWindow(int kind) {
  gScript.calls.tableFlushes.push_back(kind);
  if (InteractiveWindows()) SessionWindows::FlushTableWindow(kind);
}
void ScriptPauseRunDisplay(PauseHook hook) { gScript.pause = hook; }
int PauseRunDisplayCount() { return gScript.pauses; }
void ScriptPlotBuffersReady(int ready) { gScript.plotReady = ready; }
void ScriptStopPressed(bool pressed) { gScript.stopPressed = pressed; }
void ScriptPlotPointAnswer(int point, int status) { gScript.points[point] = status; }
void ScriptRunStatusAtPlotPoint(int point, int status) { gScript.pointStatus[point] = status; }
int PlotPointCount() { return gScript.pointCount; }
void ScriptPlotStoreFullAtPoint(int point) { gScript.storeFullAt = point; }
int CreateRunWindowsCount() { return gScript.runWindows; }

void ScriptedWindows::ShowEngineErrors() {
  const char* lines[kReportLines];
  const int count = GetErrorLines(lines, kReportLines);
  // The lines are copied into strings, so a kept report does not change when the engine reports
  // its next error.
  gScript.shownErrors.emplace_back(lines, lines + count);
  if (InteractiveWindows()) SessionWindows::ShowEngineErrors();
}

void ScriptedWindows::SetEchoCounter(int flag, int step, const char* text) {
  if (flag == 1) gScript.calls.echoCounters.emplace_back(text);
  if (InteractiveWindows()) SessionWindows::SetEchoCounter(flag, step, text);
}

void ScriptedWindows::SetEchoInputPhase(int maximum, int count, int width, int a, int b, const char* phase,
                                        const char* extra) {
  SessionWindows::SetEchoInputPhase(maximum, count, width, a, b, phase, extra);
  // A null phase is stored as empty text, because a std::string cannot be assigned from a null
  // pointer.
  gScript.calls.inputPhase = phase != nullptr ? phase : "";
  gScript.calls.inputPhaseCount = count;
}

void ScriptedWindows::SetEchoPhase(int lineCount, int visibleLines, int counterValue, int a, int b,
                                   const char* rollingLines, int lineWidth, const char* title, const char* heading) {
  if (InteractiveWindows())
    SessionWindows::SetEchoPhase(lineCount, visibleLines, counterValue, a, b, rollingLines, lineWidth, title, heading);
  ShownWindowCalls& c = gScript.calls;
  ++c.echoPhases;
  c.echoPhaseTitle = title;
  c.echoPhaseHeading = heading;
  // Only the pointer is kept, while title and heading are copied. RollingLine therefore shows what
  // the caller's buffer holds when it is asked, and that buffer must still exist then.
  c.rollingLines = rollingLines;
  c.rollingLineCount = lineCount;
  c.rollingLineWidth = lineWidth;
}

// Recorded only, not passed to the session windows. Kind 2 with the heading lines "A" and "B" adds
// "2:A" and "2:B".
void ScriptedWindows::SetTableHeader(int kind, int lineCount, const char* const* headingLines) {
  for (int i = 0; i < lineCount; ++i)
    gScript.calls.tableHeaders.push_back(std::to_string(kind) + ":" + headingLines[i]);
}

void ScriptedWindows::AppendTableLine(int kind, const char* text) { gScript.calls.tableLines.emplace_back(kind, text); }
void ScriptedWindows::SetStatusText(const char* text) { gScript.calls.statusTexts.emplace_back(text); }
int ScriptedWindows::IsIconified() { return gScript.iconified; }

void ScriptedWindows::ShowConsoleAndWait(const char* text) {
  gScript.calls.consoleLines.emplace_back(text);
  // Runs before the line is shown. The hook gets a reference into the record itself, so after
  // calling ClearPollScript it must not use the line any more.
  if (gScript.consoleLine != nullptr) gScript.consoleLine(gScript.calls.consoleLines.back());
  if (w32::CurrentHost() != nullptr) {
    SessionWindows::ShowConsoleAndWait(text);
    return;
  }
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void ScriptedWindows::SpyPrint(const char* text) {
  gScript.calls.spyText += text;
  SessionWindows::SpyPrint(text);
}

const ShownWindowCalls& ShownCalls() { return gScript.calls; }

// The rows lie back to back at a fixed width with no terminators: at width 80, row 3 starts at
// character 160. The row comes back at full width, padding included, and a row outside the area
// gives an empty string.
std::string RollingLine(int r) {
  const ShownWindowCalls& c = gScript.calls;
  if (c.rollingLines == nullptr || r < 1 || r > c.rollingLineCount) return {};
  return std::string(c.rollingLines + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(c.rollingLineWidth),
                     static_cast<std::size_t>(c.rollingLineWidth));
}

void ScriptIconified(int iconified) { gScript.iconified = iconified; }

// Any session still open is ended first. EndWindowSession does nothing when there was none, so the
// window layer and the module records are reset here as well, now with the new host in place.
void UseStatusWindowHost() {
  EndWindowSession();
  gWindowHost = &w32::UseHeadlessHost();
  xl::ResetWindowLayer();
  xl::RefreshCaptionMetrics();
  ResetSmallWindowRecords();
}

void EndStatusWindowHost() { EndWindowSession(); }

void ClickStatusCloseBoxAtPoll(int poll) { gScript.statusCloseAt = poll; }
void ClearPollScript() {
  gScript = PollScript{};
  // The display's state lives outside the script, so it is set back separately; otherwise a
  // scripted Stop or Abort would carry over into the next run. A window session stays open.
  RealTimeDisplay().runWindowsExist = 0;
  RealTimeDisplay().RunStatus = 1;
}
void ScriptConsoleLines(ConsoleLineHook hook) { gScript.consoleLine = hook; }
int RunDisplayPollCount() { return gScript.displayPolls; }
void ScriptRunStatusAtPoll(int poll, int status) { gScript.runStatus[poll] = status; }

// The real display answers; a scripted poll first finds the run status the user's button set.
int ScriptedWindows::PollRunDisplay() {
  ++gScript.displayPolls;
  auto it = gScript.runStatus.find(gScript.displayPolls);
  // Nothing here restores the earlier value, so the status remains for later polls until the
  // display or another script entry changes it.
  if (it != gScript.runStatus.end()) RealTimeDisplay().RunStatus = it->second;
  return SessionWindows::PollRunDisplay();
}
const std::vector<std::vector<std::string>>& ShownErrorReports() { return gScript.shownErrors; }

}  // namespace tirmex
