#pragma once
// The main window's pane of an interactive session. Before a run it is the hello pane: the logo,
// the version and session lines, the input line in which the user names the description (with
// options), and the buttons Exit, Clear Entry, Edit and Help; Edit opens the editor on the shared
// input text, whose "Go" starts the run on the edited text. During a run it is the echo pane: the
// engine's phase and count, and the echo window that lists the input lines as they are decoded.
// After the last run it carries the end-of-session countdown. CloseDownGui ends every path: it runs
// once, after the editor's save question when its text holds changes never saved, and afterwards
// every window-side entry of the engine returns at once.
#include <array>
#include <string>

#include "gui/editor/editbox.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kHelloRowButtons = 4;
constexpr int kRunRowButtons = 3;
constexpr int kEchoRowButtons = 5;
constexpr int kHelloLabelLimit = 75;  // typed characters the input line takes
constexpr int kEchoColumns = 87;
constexpr int kCountdownSeconds = 30;
constexpr const char* kEchoFontName = "-adobe-courier-bold-r-normal--12-100-100-100-m-90-iso8859-1";
constexpr const char* kFixedFontName = "fixedsys";

// Flags hold 0 or 1.
struct HelloPaneState {
  // Windows.
  xl::Display display = 0;
  xl::Window mainWindow = 0;
  int pane = -1;  // the pane's push button
  xl::Window paneWindow = 0;
  xl::GC gc = 0;       // the pane's own: cyan on black, the main font
  xl::GC textGc = 0;   // the status line and the panel's texts
  xl::GC countGc = 0;  // the counts
  xl::GC echoGc = 0;   // the echo window's list
  xl::XFontStruct* font = nullptr;
  xl::XFontStruct* echoFont = nullptr;
  // Colours.
  xl::Pixel black = 0, cyan = 0, khaki = 0, red = 0, grey80 = 0, grey95 = 0, grey35 = 0, shadow = 0,
            springGreen = 0, grey65 = 0, brown = 0, blackPixel = 0, whitePixel = 0;
  // Geometry.
  int width = 0, height = 0;
  int frameWidth = 450;
  int frameX = 0, frameY = 0;
  int bandHeight = 0;
  int inputX = 0, inputY = 0, inputWidth = 0;
  int cursorX = -1;
  // Buttons.
  std::array<int, kHelloRowButtons> helloRow{-1, -1, -1, -1};  // Exit, Clear Entry, Edit, Help
  int outputButton = -1;
  int countdownExitButton = -1;
  std::array<int, kRunRowButtons> runRow{-1, -1, -1};  // Help, Abort, Echo
  std::array<int, kEchoRowButtons> echoRow{-1, -1, -1, -1, -1};  // Abort, Echo off, Edit, Restart, Help
  xl::Pixmap logo = 0;
  // Texts.
  std::string versionLine, sessionLine, message, inputFileName;
  // Flags.
  int running = 0;
  int start = 0;
  int inputMode = 1;
  int echo = 0;
  int runStarted = 0;
  int countdownMode = 0;
  int guiClosed = 0;
  int useEditorText = 0;
  int editorOpened = 0;
  int firstAttach = 1;
  int outputWindowOpen = 0;
  int exposedOnce = 0;
  int loadStatus = 4;
  int editsDeclined = 0;  // the save question was answered No for the changes now in the text
  // The error region for the editor: first line, last line, first column, last column.
  int regionFirstLine = 0, regionLastLine = 0, regionFirstColumn = 0, regionLastColumn = 0;

  // The echo pane.
  std::string phaseText;
  int counterColumn = -1;
  int count = 0;
  int lineCapacity = 0;
  // The description's lines in the input phase: its counts end there (-1: a phase without a bound).
  int lineTotal = -1;
  const char* lineStore = nullptr;
  int lineWidth = 80;
  int lineNumbers = 0;
  int lineMarking = 0;
  std::string subPhaseText;
  int subCounterColumn = -1;
  int subCount = 0;
  int subPhase = 0;
  std::string headerText;
  int phaseSet = 0;
  int echoShown = 0;
  int echoDisabled = 0;
  int linesShown = 0;
  int lastLineNonEmpty = 0;
  xl::Window echoWindow = 0;
  int echoWidth = 0, echoHeight = 0;
  int textPane = -1;
  int listRows = 0;
  std::array<int, 256> lastColumn{};  // per slot of the line capacity, -1 none
  int abort = 0, restart = 0, wait = 0, unpauseOnButton = 0, paused = 0;
  int errorLine = 0, errorColumn = 0;

  // The countdown.
  int countdownRunning = 0;
  int timerRunning = 0;
  int secondsLeft = kCountdownSeconds;
  int secondsX = 0, secondsY = 0;
  int countdownPanelX = 0, countdownPanelY = 0, countdownPanelWidth = 0, countdownPanelHeight = 0;
};
HelloPaneState& HelloPane();

// ---- Engine-callable ----
// Builds the real-time display's main window, the hello pane on it and the editor.
void InitRealTimeDisplay(float* idleAccumulator);
// 1 when a run is to start, 0 when the session ends.
int RunHelloPane(const char* version, const char* versionDate, const char* startStamp);
void SetUseEditorText(int flag);
int GetUseEditorText();
const char* GetHelloInputFileName();
const char* GetInputFileNameForEditor();
void ResetHelloPane();
// The echo message table's text in the current language (buffer of 256 bytes at least).
void FormatEchoMessage(int group, int number, const char* valueText, char* buffer);
void SetEchoPhase(int capacity, int counterColumn, int lineNumbers, int lineMarking, const char* lineStore,
                  int lineWidth, const char* phase, const char* header);
// The input phase over the engine's line store, whose description holds `lines` lines.
void SetEchoInputPhase(int capacity, int lines, int counterColumn, int lineNumbers, int lineMarking, const char* phase,
                       const char* header);
void SetEchoCounter(int on, int counterColumn, const char* text);
void PollEchoPane(int count, int& abort, int& restart);
void EchoErrorLine(int line, int column, int firstLine, int lastLine, int firstColumn, int lastColumn);
void SwitchEchoOff();
// The end-of-session countdown; returns when the windows are closed.
void RunCloseCountdown();

// ---- Window side ----
xl::Window CreateHelloPane(xl::Display display, xl::Window mainWindow, xl::XFontStruct* font);
// Splits, checks the options and the file: 1 with the file name, else 0 with the message.
int CheckTypedLine(const char* text, std::string& message, std::string& fileName);
void RedrawHelloPane();
// The pane covers the main window less 4 pixels: after the window's size changed, it is laid out
// again for the new size.
void FitHelloPane();
void UpdateEditButton();
void EditorAppMenuCommand(int code);
void HelloExitButton(int button);
void ClearEntryButton(int button);
void EditButton(int button);
void HelloHelpButton(int button);
const char* GetFixedFontName();
int IsGuiOpen();
int IsCountdownMode();
void RaiseMainWindow();
int TrackMainIconState(xl::XEvent* event);
int HandleMainCloseRequest(xl::XEvent* event);
// The editor's question when its text holds changes never saved: 0 when the user cancelled.
int SaveEditsBeforeClose();
// The close-down of the windows; only the first call does anything.
void CloseDownGui();
// Echo pane, window side.
void OpenEchoWindow();
void RedrawEchoWindow();
void DrawEchoStatusLine();
void ShowRunRow();
void EchoAbortButton(int button);
void EchoOnButton(int button);
void EchoOffButton(int button);
void RestartButton(int button);
// Countdown, window side.
void OutputButton(int button);
void CountdownExitButton(int button);
void OutputWindowClosed();
void DrawCountdownPanel();
void DrawCountdownSeconds(int n);
// The editor's marked regions of the error region (the echo's Edit).
int ErrorRegions(std::array<MarkedRegion, 64>& regions);
// A new program run: the pane's record back to its start.
void ResetHelloPaneState();

}  // namespace tirmex
