#pragma once
// The window side of a session: the retype prompt, the batch status window with its polls, the
// rolling tables, the error window, and in an interactive session the main window with its hello
// and echo panes and the end-of-session countdown; "-B" writes its console lines to standard
// output, a batch session's error report lines go to the standard error stream, and the run
// display's polls answer "go on" until the display's run windows exist. The command line, the input
// and dump file names and the language come from the options and the settings as in every session.
#include <string>

#include "engine/frame/window_port.hpp"

namespace tirmex {

class SessionWindows : public WindowPort {
 public:
  int PromptInputFile(const int& batchWord, const char* commandText) override;
  void CreateStatusWindow() override;
  void InitRealTimeDisplay(float* idleAccumulator) override;
  int RunHelloPane(const char* version, const char* versionDate, const char* startStamp) override;
  void ResetHelloPane() override;
  int GetUseEditorText() override;
  void SetUseEditorText(int flag) override;
  const char* GetInputFileName() override;
  const char* GetDumpFileName(int i) override;
  void GetDateTimeStamp(char* timeText, char* dateText) override;
  void CloseSession(int closeMode) override;
  void FreePlotBuffers() override;
  void ResetWindowRecords(ResetKind kind) override;

  void EchoErrorLine(int line, int column, int startLine, int endLine, int startColumn, int endColumn) override;
  void PollEchoPane(int counter, int& abort, int& restart) override;
  void FormatEchoMessage(int group, int number, const char* valueText, char* textOut) override;
  void SetEchoCounter(int flag, int step, const char* text) override;
  void SetEchoInputPhase(int maximum, int count, int width, int a, int b, const char* phase,
                         const char* extra) override;
  void SetEchoPhase(int lineCount, int visibleLines, int counterValue, int a, int b, const char* rollingLines,
                    int lineWidth, const char* title, const char* heading) override;
  void SetTableHeader(int kind, int lineCount, const char* const* headingLines) override;
  void AppendTableLine(int kind, const char* text) override;
  int AppendStepLog(int step, int substitutions, int factorizations, int diagonalModifications, int order,
                    double time, double stepLength, double truncationError) override;
  void SetStatusText(const char* text) override;
  void SwitchEchoOff() override;
  int PollStatusEvents() override;
  int IsIconified() override;
  void ShowConsoleAndWait(const char* text) override;
  void SpyPrint(const char* text) override;

  int PollRunDisplay() override;
  int IsRunDisplayUp() override;
  int PauseRunDisplay(int& expired, int mode) override;
  void CreateRunWindows() override;
  int PlotBuffersReady() override;
  int IsVideoActive() override;
  int xxydrw(double x, const double* values, int flag) override;
  void AppendValuesTableBlank() override;
  void FlushTableWindow(int kind) override;
  void RestartPlot() override;
  bool WasStopPressed() override;
  bool WasAbortConfirmed() override;
  void SetPivoting() override;
  void ShowEngineErrors() override;

  int GetLanguage() override;
  bool ShowErrorPrompt(const char* prompt, std::string& line) override;

 protected:
  bool WindowsClosed() const;

 private:
  // The session started its interactive windows: its errors are the error window's.
  bool interactive_ = false;
};

}  // namespace tirmex
