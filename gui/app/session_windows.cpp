#include "gui/app/session_windows.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/frame/error_report.hpp"
#include "engine/frame/runcom.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_prompt.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/options.hpp"
#include "gui/app/plot_feed.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_rows.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/xlayer/diagnostics.hpp"

namespace tirmex {

int SessionWindows::PromptInputFile(const int& batchWord, const char* commandText) {
  return tirmex::PromptInputFile(batchWord, commandText);
}

void SessionWindows::CreateStatusWindow() { tirmex::CreateStatusWindow(); }
void SessionWindows::InitRealTimeDisplay(float* idleAccumulator) {
  tirmex::InitRealTimeDisplay(idleAccumulator);
  interactive_ = true;
}

int SessionWindows::RunHelloPane(const char* version, const char* versionDate, const char* startStamp) {
  return tirmex::RunHelloPane(version, versionDate, startStamp);
}

void SessionWindows::ResetHelloPane() {
  if (interactive_) tirmex::ResetHelloPane();
}
int SessionWindows::GetUseEditorText() { return tirmex::GetUseEditorText(); }
void SessionWindows::SetUseEditorText(int flag) { tirmex::SetUseEditorText(flag); }
const char* SessionWindows::GetInputFileName() { return tirmex::GetInputFileName(); }
const char* SessionWindows::GetDumpFileName(int i) { return tirmex::GetDumpFileName(i); }

void SessionWindows::GetDateTimeStamp(char* timeText, char* dateText) { tirmex::GetDateTimeStamp(timeText, dateText); }

void SessionWindows::CloseSession(int closeMode) {
  if (WindowsClosed()) return;
  tirmex::CloseSession(closeMode);
}
void SessionWindows::FreePlotBuffers() { tirmex::FreePlotBuffers(); }

void SessionWindows::ResetWindowRecords(ResetKind kind) {
  if (kind != ResetKind::Session) return;
  // A new session: the pane's record is back at its start (its windows are made again).
  ResetHelloPaneState();
  interactive_ = false;
  ResetRunDisplay();
}

void SessionWindows::EchoErrorLine(int line, int column, int startLine, int endLine, int startColumn, int endColumn) {
  if (interactive_) tirmex::EchoErrorLine(line, column, startLine, endLine, startColumn, endColumn);
}

// A batch session is stopped from its status window: a confirmed close there is the Abort. An
// interactive one asks its echo pane, which after the close-down answers "go on".
void SessionWindows::PollEchoPane(int counter, int& abort, int& restart) {
  if (interactive_) {
    tirmex::PollEchoPane(counter, abort, restart);
    return;
  }
  abort = IsStatusWindowMode() != 0 && tirmex::PollStatusEvents() == 0 ? 1 : 0;
  restart = 0;
}

void SessionWindows::FormatEchoMessage(int group, int number, const char* valueText, char* textOut) {
  tirmex::FormatEchoMessage(group, number, valueText, textOut);
}

void SessionWindows::SetEchoCounter(int flag, int step, const char* text) {
  if (interactive_) tirmex::SetEchoCounter(flag, step, text);
}
void SessionWindows::SetEchoInputPhase(int maximum, int count, int width, int a, int b, const char* phase,
                                       const char* extra) {
  if (interactive_) tirmex::SetEchoInputPhase(maximum, count, width, a, b, phase, extra);
}
void SessionWindows::SetEchoPhase(int lineCount, int, int counterValue, int a, int b, const char* rollingLines,
                                int lineWidth, const char* title, const char* heading) {
  if (interactive_) tirmex::SetEchoPhase(lineCount, counterValue, a, b, rollingLines, lineWidth, title, heading);
}
// "-B" never opens a display: its tables have nowhere to go.
void SessionWindows::SetTableHeader(int kind, int lineCount, const char* const* headingLines) {
  if (OPTCOM.noWindows == 0) tirmex::SetTableHeader(kind, lineCount, headingLines);
}
void SessionWindows::AppendTableLine(int kind, const char* text) {
  if (OPTCOM.noWindows == 0) tirmex::AppendTableLine(kind, text);
}
int SessionWindows::AppendStepLog(int step, int substitutions, int factorizations, int diagonalModifications, int order,
                                double time, double stepLength, double truncationError) {
  // Without tables there is nothing to keep, which is no failure.
  if (OPTCOM.noWindows != 0 || WindowsClosed()) return 1;
  const auto modifications = static_cast<std::uint8_t>(diagonalModifications & 0xFF);
  const auto kept = static_cast<std::uint8_t>(order & 0xFF);
  return tirmex::AppendStepLog(step, substitutions, factorizations, modifications, kept, time, stepLength,
                               truncationError);
}
void SessionWindows::SwitchEchoOff() {
  if (interactive_) tirmex::SwitchEchoOff();
}
void SessionWindows::SetStatusText(const char* text) {
  if (!WindowsClosed()) tirmex::SetStatusText(text);
}
int SessionWindows::PollStatusEvents() { return WindowsClosed() ? 1 : tirmex::PollStatusEvents(); }
int SessionWindows::IsIconified() { return tirmex::IsIconified(); }

// "-B" writes its console lines to standard output; every other session shows them in the Console
// table, on the display of its windows or on one of the Console's own.
void SessionWindows::ShowConsoleAndWait(const char* text) {
  if (OPTCOM.noWindows == 0) {
    tirmex::ShowConsoleAndWait(text);
    return;
  }
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

// After the close-down of an interactive session's windows nothing may touch the closed display.
bool SessionWindows::WindowsClosed() const { return interactive_ && IsGuiOpen() == 0; }

void SessionWindows::SpyPrint(const char* text) {
  SpyPrintf("%s", text);
}

int SessionWindows::PollRunDisplay() { return tirmex::PollRunDisplay(); }
int SessionWindows::IsRunDisplayUp() { return tirmex::IsRunDisplayUp(); }

int SessionWindows::PauseRunDisplay(int& expired, int mode) { return tirmex::PauseRunDisplay(expired, mode); }

// Without the display's main window there is nothing to create or draw: the plot counts as ready
// and every point as taken.
void SessionWindows::CreateRunWindows() { tirmex::CreateRunWindows(); }
int SessionWindows::PlotBuffersReady() { return tirmex::PlotBuffersReady(); }
int SessionWindows::IsVideoActive() { return tirmex::IsVideoActive(); }
int SessionWindows::xxydrw(double x, const double* values, int flag) { return tirmex::xxydrw(x, values, flag); }
void SessionWindows::AppendValuesTableBlank() {
  if (OPTCOM.noWindows == 0 && !WindowsClosed()) tirmex::AppendValuesTableBlank();
}
void SessionWindows::FlushTableWindow(int kind) {
  if (OPTCOM.noWindows == 0 && !WindowsClosed()) tirmex::FlushTableWindow(kind);
}
void SessionWindows::RestartPlot() { tirmex::RestartPlot(); }
bool SessionWindows::WasStopPressed() { return tirmex::WasStopPressed() != 0; }
bool SessionWindows::WasAbortConfirmed() { return RealTimeDisplay().RunStatus == -1; }
void SessionWindows::SetPivoting() { ForcePivoting(); }

// Scripts, jobs and people at a terminal look for the reason of a failure on the error stream: a
// batch session has no error window, its status window shows only a word. An interactive session
// shows them in its error window.
void SessionWindows::ShowEngineErrors() {
  if (interactive_) {
    // A display that was left, or windows closed down, show nothing more.
    if (!WindowsClosed() && IsRunDisplayClosed() == 0) tirmex::ShowEngineErrors();
    return;
  }
  const char* lines[kReportLines];
  const int count = GetErrorLines(lines, kReportLines);
  // The console lines written so far come first where both streams meet (a terminal, "2>&1"): the
  // error must not show ahead of them or inside their last line.
  std::fflush(stdout);
  for (int i = 0; i < count; ++i) {
    std::fputs(lines[i], stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

int SessionWindows::GetLanguage() { return tirmex::GetLanguage(); }

bool SessionWindows::ShowErrorPrompt(const char* prompt, std::string& line) {
  char reply[kPromptReplySize] = {};
  tirmex::ShowErrorPrompt(prompt, reply);
  line = reply;
  return true;
}

}  // namespace tirmex
