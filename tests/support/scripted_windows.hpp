#pragma once
// The window side of the in-process tests: the session windows, except that some answers of the
// display can be scripted (the run status at a poll, a plotted point's answer, the end-of-part hold)
// and the calls and error reports handed over are kept. The echo pane is always the real one: a test
// answers it by clicks on a headless host (support/echo_pane_run.hpp). A test that chose no window
// host gets no windows: the status window is not made, the retype prompt reads standard input and
// the console lines go to standard output. It is the port of every unit test (installed with the
// engine's layer links before the first test).
#include <string>
#include <vector>

#include "gui/app/session_windows.hpp"

namespace tirmex {

class ScriptedWindows : public SessionWindows {
 public:
  void CreateStatusWindow() override;
  void InitRealTimeDisplay(float* idleAccumulator) override;
  int RunHelloPane(const char* version, const char* versionDate, const char* startStamp) override;
  bool ShowErrorPrompt(const char* prompt, std::string& line) override;
  int PollRunDisplay() override;
  int PollStatusEvents() override;
  int PauseRunDisplay(int& expired, int mode) override;
  void CreateRunWindows() override;
  int PlotBuffersReady() override;
  int xxydrw(double x, const double* values, int flag) override;
  int IsVideoActive() override;
  void AppendValuesTableBlank() override;
  void FlushTableWindow(int kind) override;
  bool WasStopPressed() override;
  void ShowEngineErrors() override;
  void SetEchoCounter(int flag, int step, const char* text) override;
  void SetEchoPhase(int lineCount, int visibleLines, int counterValue, int a, int b, const char* rollingLines,
                    int lineWidth, const char* title, const char* heading) override;
  void SetEchoInputPhase(int maximum, int count, int width, int a, int b, const char* phase,
                         const char* extra) override;
  void SetTableHeader(int kind, int lineCount, const char* const* headingLines) override;
  void AppendTableLine(int kind, const char* text) override;
  void SetStatusText(const char* text) override;
  int IsIconified() override;
  void ShowConsoleAndWait(const char* text) override;
  void SpyPrint(const char* text) override;
};

// What the engine showed through the port since the script was cleared.
struct ShownWindowCalls {
  std::vector<std::string> echoCounters;  // texts of SetEchoCounter with the counter on
  int echoPhases = 0;                     // SetEchoPhase calls
  std::string echoPhaseTitle, echoPhaseHeading;
  std::string inputPhase;  // the input reader's phase line and its line count
  int inputPhaseCount = -1;
  const char* rollingLines = nullptr;     // the rolling area of the last phase
  int rollingLineCount = 0, rollingLineWidth = 0;
  std::vector<std::string> tableHeaders;                // "kind:line" per heading line
  std::vector<std::pair<int, std::string>> tableLines;  // (kind, line)
  std::vector<std::string> statusTexts;
  std::vector<std::string> consoleLines;  // lines of the console (unit 6)
  std::string spyText;                    // everything the diagnostic sink received
  // The plotted points: the independent variable, the first values of the caller's point buffer
  // (which holds kPlotPointValues doubles) and the first-point flag.
  struct PlotPoint {
    double x = 0.0;
    std::vector<double> values;
    int flag = 0;
  };
  std::vector<PlotPoint> plotPoints;
  int valuesTableBlanks = 0;
  std::vector<int> tableFlushes;  // kinds
};
const ShownWindowCalls& ShownCalls();
// Row r (from 1) of the rolling area of the last echo phase, as the pane would show it.
std::string RollingLine(int r);
// Makes the main window count as iconified.
void ScriptIconified(int iconified);

// The port every unit test runs on.
ScriptedWindows& TestWindows();

// The in-process sessions of the test that follow show their windows (the batch status window, the
// tables) on a fresh headless host; the window session ends with the test.
void UseStatusWindowHost();
// Ends that window session before the test does.
void EndStatusWindowHost();
// At the poll-th poll (from 1) of the status window, the user clicks its close box and types "y"
// there (on the host of UseStatusWindowHost).
void ClickStatusCloseBoxAtPoll(int poll);
// The end-of-part hold of the display: the n-th hold (from 1) calls the hook, which answers as the
// display does (expired: a sweep step was applied; result non-zero: the display was closed). Without
// a hook the hold answers as the session windows do (no step, not closed).
using PauseHook = int (*)(int call, int& expired, int mode);
void ScriptPauseRunDisplay(PauseHook hook);
int PauseRunDisplayCount();
void ScriptPlotBuffersReady(int ready);
void ScriptStopPressed(bool pressed);
// Answer of the n-th plot point (from 1); unscripted points answer 1. The points drawn so far.
void ScriptPlotPointAnswer(int point, int status);
// At the n-th plot point (from 1) the display's run status becomes status, as Stop (0) or Abort (-1)
// pressed while the point is drawn would leave it; the real display answers the point and every
// poll after it.
void ScriptRunStatusAtPlotPoint(int point, int status);
int PlotPointCount();
// From the n-th plot point (from 1) on, the display's point store cannot grow.
void ScriptPlotStoreFullAtPoint(int point);
int CreateRunWindowsCount();
void ClearPollScript();
// Each console line (unit 6) is handed to the hook as it is shown, while the engine's state is the
// one the line reports on.
using ConsoleLineHook = void (*)(const std::string& line);
void ScriptConsoleLines(ConsoleLineHook hook);
// The polls of the real-time display since the script was cleared.
int RunDisplayPollCount();
// At the poll-th poll (from 1) of the real-time display its run status becomes status, as Stop (0)
// or Abort (-1) pressed just before would leave it; the display answers from then on.
void ScriptRunStatusAtPoll(int poll, int status);
// The error reports handed to the window side since the script was cleared, each as its lines.
const std::vector<std::vector<std::string>>& ShownErrorReports();

}  // namespace tirmex
