#pragma once
// The entries of the application windows that the engine calls. In a batch session without
// windows they do the batch thing: console lines go to standard output and polls answer "go on".
#include <string>

namespace tirmex {

// Session start and end.
int PromptInputFile(const int& batchWord, const char* commandText);
void CreateStatusWindow();
void InitRealTimeDisplay(float* idleAccumulator);
int RunHelloPane(const char* version, const char* versionDate, const char* startStamp);
void ResetHelloPane();
int GetUseEditorText();
void SetUseEditorText(int flag);
const char* GetInputFileName();
void SetInputFileName(const char* text);
const char* GetDumpFileName(int i);
void GetDateTimeStamp(char* timeText, char* dateText);
void CloseSession(int closeMode);
void FreePlotBuffers();

// Echo pane and status window during a run.
void EchoErrorLine(int line, int column, int startLine, int endLine, int startColumn, int endColumn);
void PollEchoPane(int counter, int& abort, int& restart);
void FormatEchoMessage(int group, int number, const char* valueText, char* textOut);
void SetEchoCounter(int flag, int step, const char* text);
void SetEchoInputPhase(int maximum, int count, int width, int a, int b, const char* phase, const char* extra);
void SetStatusText(const char* text);
int PollStatusEvents();
int IsIconified();
void ShowConsoleAndWait(const char* text);

// Real-time display and error window.
int PollRunDisplay();
int IsRunDisplayUp();
int PauseRunDisplay(int& expired, int mode);
void ShowEngineErrors();

// Language of every bilingual text: 0 English, 1 French.
int GetLanguage();
int GetLanguageF(const void* unused = nullptr);

// The command-line retype prompt: shows the prompt and reads a line; false when there is no answer.
bool ShowErrorPrompt(const char* prompt, std::string& line);

}  // namespace tirmex
