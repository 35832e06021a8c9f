#pragma once
// The engine's one door to the window side. Every call the engine makes of the application windows
// goes through the port that the session start chose: the session windows (gui/app), the scripted
// windows of the tests, later the real windows. The engine includes no window-side header; the
// window side implements this interface and hands it over with SetWindowPort before ETMAIN.
#include <string>

#include "engine/frame/resets.hpp"

namespace tirmex {

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Session start and end.
  // Checks the command line (the process's own when commandText is empty), re-prompting until it
  // is valid; 0 when the user gave up.
  virtual int PromptInputFile(const int& batchWord, const char* commandText) = 0;
  virtual void CreateStatusWindow() = 0;
  virtual void InitRealTimeDisplay(float* idleAccumulator) = 0;
  // 1 when a run is to start, 0 for Exit.
  virtual int RunHelloPane(const char* version, const char* versionDate, const char* startStamp) = 0;
  virtual void ResetHelloPane() = 0;
  virtual int GetUseEditorText() = 0;
  virtual void SetUseEditorText(int flag) = 0;
  virtual const char* GetInputFileName() = 0;
  // Dump-file name i (0 to 2) given by "-dmp"; empty when none.
  virtual const char* GetDumpFileName(int i) = 0;
  // The session's start time "%H:%M:%S" and date "%d %b %Y", taken once.
  virtual void GetDateTimeStamp(char* timeText, char* dateText) = 0;
  virtual void CloseSession(int closeMode) = 0;
  virtual void FreePlotBuffers() = 0;
  // The window side's engine-side texts, reset with the engine's records.
  virtual void ResetWindowRecords(ResetKind kind) = 0;

  // Echo pane and status window during a run.
  virtual void EchoErrorLine(int line, int column, int startLine, int endLine, int startColumn, int endColumn) = 0;
  virtual void PollEchoPane(int counter, int& abort, int& restart) = 0;
  virtual void FormatEchoMessage(int group, int number, const char* valueText, char* textOut) = 0;
  virtual void SetEchoCounter(int flag, int step, const char* text) = 0;
  virtual void SetEchoInputPhase(int maximum, int count, int width, int a, int b, const char* phase,
                                 const char* extra) = 0;
  // A phase of the echo pane with a rolling area: lineCount rows of lineWidth blank-padded
  // characters from rollingLines (the area stays the engine's; the pane shows it as it changes),
  // visibleLines of them on show, the counter started at counterValue, the phase title and the
  // column heading (NUL-ended).
  virtual void SetEchoPhase(int lineCount, int visibleLines, int counterValue, int a, int b, const char* rollingLines,
                            int lineWidth, const char* title, const char* heading) = 0;
  // The heading of a rolling table window (kind 3: the nonlinear-solver table): lineCount NUL-ended lines.
  virtual void SetTableHeader(int kind, int lineCount, const char* const* headingLines) = 0;
  // One NUL-ended line appended to the rolling table window of that kind, opened first when closed.
  virtual void AppendTableLine(int kind, const char* text) = 0;
  // One accepted integration step as a row of the Numerical Integration table (diagonal
  // modifications and order keep 8 bits); 0 when the table could not grow.
  virtual int AppendStepLog(int step, int substitutions, int factorizations, int diagonalModifications, int order,
                            double time, double stepLength, double truncationError) = 0;
  virtual void SetStatusText(const char* text) = 0;
  // The time integration starts: the echo pane's echo goes off for the rest of the session.
  virtual void SwitchEchoOff() {}
  // 0 once the status window's close was confirmed, else 1.
  virtual int PollStatusEvents() = 0;
  virtual int IsIconified() = 0;
  // One line of the console (unit 6).
  virtual void ShowConsoleAndWait(const char* text) = 0;
  // The diagnostic sink (console and log file).
  virtual void SpyPrint(const char* text) = 0;

  // Real-time display and error window.
  // The run status the display answers: 1 go on, 0 Stop, -1 Abort.
  virtual int PollRunDisplay() = 0;
  virtual int IsRunDisplayUp() = 0;
  virtual int PauseRunDisplay(int& expired, int mode) = 0;
  // The run windows of the display: created on first use, else cleared for the next run.
  virtual void CreateRunWindows() = 0;
  // 1 when the plot's sample and step-log buffers could be allocated.
  virtual int PlotBuffersReady() = 0;
  // Non-zero when the plot could not enlarge its point buffers.
  virtual int IsVideoActive() = 0;
  // Records and draws one plot point and polls the display: 1 go on, 0 Stop, -1 Abort.
  virtual int xxydrw(double x, const double* values, int flag) = 0;
  // One empty line in the Values table after a plotted point.
  virtual void AppendValuesTableBlank() = 0;
  // Brings the table of a kind up to date on the screen.
  virtual void FlushTableWindow(int kind) = 0;
  // A new period of the same display window: the stop flag cleared, the plot emptied and redrawn.
  virtual void RestartPlot() = 0;
  // Stop was pressed in the display since the run started.
  virtual bool WasStopPressed() = 0;
  // The user confirmed Abort in the display during the run (its answer was -1).
  virtual bool WasAbortConfirmed() { return false; }
  // Dynamic pivoting on for the rest of the run.
  virtual void SetPivoting() = 0;
  // Shows the error report lines, which it fetches with GetErrorLines: the error window of an
  // interactive session; a batch session has none, and shows them where it can.
  virtual void ShowEngineErrors() = 0;

  // Language of every bilingual text: 0 English, 1 French.
  virtual int GetLanguage() = 0;

  // The command-line retype prompt: shows the prompt and reads a line; false when there is no answer.
  virtual bool ShowErrorPrompt(const char* prompt, std::string& line) = 0;
};

// The port in use. Choosing none before the engine calls it is a fault of the program's start: it
// is reported on the error stream and the process ends.
WindowPort& Windows();
void SetWindowPort(WindowPort& port);

}  // namespace tirmex
