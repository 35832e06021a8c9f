#include "gui/app/batch_console.hpp"

#include <cstdio>
#include <cstring>

#include "engine/frame/error_report.hpp"
#include "engine/frame/runcom.hpp"
#include "gui/app/error_prompt.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/colour_base.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/plot_feed.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/options.hpp"
#include "gui/app/settings.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/xlayer/diagnostics.hpp"

namespace tirmex {
namespace {

struct Bilingual {
  const char* english;
  const char* french;
};
// Echo messages of group 0, by number.
constexpr Bilingual kEchoMessages[9] = {
    {"", ""},
    {"Input Decoding of %s lines. #  ", "Décodage de %s lignes. #  "},
    {"Checking %s System components. #  ", "Vérification de %s composants. #  "},
    {"Decoding. Looping %s times on ForDo statement. #  ", "Décodage. Déroulement d'une boucle %s fois. #  "},
    {"Renumbering %s Variables. #  ", "Renumérotation de %s variables. #  "},
    {"Preparing output labels. #  ", "Préparation d'étiquettes pour le fichier résultats. #  "},
    {"Creating code for %s outputs. #  ", "Génération de code pour %s sorties. #  "},
    {"Checking %s model paths. #  ", "Vérification de %s chemins de modèles. #  "},
    {"Extraction of implicit variables (%s variables), #  ", "Extraction des variables implicites (%s variables), #  "},
};
// Echo messages of group 1 (the numerical phases), by number.
constexpr Bilingual kSolverEchoMessages[2] = {
    {"", ""},
    {"Iterating for stationary solution; Iteration count:  ", "Itération vers une solution stationnaire; Itération #  "},
};

}  // namespace

int BatchConsole::PromptInputFile(const int& batchWord, const char* commandText) {
  return tirmex::PromptInputFile(batchWord, commandText);
}

void BatchConsole::CreateStatusWindow() { tirmex::CreateStatusWindow(); }
void BatchConsole::InitRealTimeDisplay(float* idleAccumulator) {
  LoadLanguage();
  // The display books the time the user keeps it waiting here.
  RealTimeDisplay().idleAccumulator = idleAccumulator;
  interactive_ = true;
}

// Without a hello pane the run starts at once when the command line named the file; otherwise the
// file is asked for on the terminal, and an empty answer is Exit.
int BatchConsole::RunHelloPane(const char*, const char*, const char*) {
  if (tirmex::GetInputFileName()[0] != '\0') return 1;
  std::string line;
  if (!ShowErrorPrompt("Specify Input Filename:", line)) return 0;
  std::size_t a = line.find_first_not_of(' ');
  if (a == std::string::npos) return 0;
  std::size_t b = line.find_last_not_of(' ');
  SetInputFileName(line.substr(a, b - a + 1).c_str());
  return 1;
}

void BatchConsole::ResetHelloPane() {}
int BatchConsole::GetUseEditorText() { return useEditorText_; }
void BatchConsole::SetUseEditorText(int flag) { useEditorText_ = flag; }
const char* BatchConsole::GetInputFileName() { return tirmex::GetInputFileName(); }
const char* BatchConsole::GetDumpFileName(int i) { return tirmex::GetDumpFileName(i); }

void BatchConsole::GetDateTimeStamp(char* timeText, char* dateText) { tirmex::GetDateTimeStamp(timeText, dateText); }

void BatchConsole::CloseSession(int closeMode) { tirmex::CloseSession(closeMode); }
void BatchConsole::FreePlotBuffers() { tirmex::FreePlotBuffers(); }

void BatchConsole::ResetWindowRecords(ResetKind kind) {
  if (kind != ResetKind::Session) return;
  useEditorText_ = 0;
  interactive_ = false;
  ResetRunDisplay();
}

void BatchConsole::EchoErrorLine(int, int, int, int, int, int) {}

// A batch session is stopped from its status window: a confirmed close there is the Abort.
void BatchConsole::PollEchoPane(int, int& abort, int& restart) {
  abort = IsStatusWindowMode() != 0 && tirmex::PollStatusEvents() == 0 ? 1 : 0;
  restart = 0;
}

void BatchConsole::FormatEchoMessage(int group, int number, const char* valueText, char* textOut) {
  const char* format = "";
  if (group == 0 && number >= 1 && number <= 8)
    format = GetLanguage() == 1 ? kEchoMessages[number].french : kEchoMessages[number].english;
  if (group == 1 && number == 1)
    format = GetLanguage() == 1 ? kSolverEchoMessages[number].french : kSolverEchoMessages[number].english;
  char buf[256];
  if (valueText != nullptr)
    std::snprintf(buf, sizeof buf, format, valueText);
  else
    std::snprintf(buf, sizeof buf, "%s", format);
  std::strcpy(textOut, buf);
}

void BatchConsole::SetEchoCounter(int, int, const char*) {}
void BatchConsole::SetEchoInputPhase(int, int, int, int, int, const char*, const char*) {}
void BatchConsole::SetEchoPhase(int, int, int, int, int, const char*, int, const char*, const char*) {}
// "-B" never opens a display: its tables have nowhere to go.
void BatchConsole::SetTableHeader(int kind, int lineCount, const char* const* headingLines) {
  if (OPTCOM.noWindows == 0) tirmex::SetTableHeader(kind, lineCount, headingLines);
}
void BatchConsole::AppendTableLine(int kind, const char* text) {
  if (OPTCOM.noWindows == 0) tirmex::AppendTableLine(kind, text);
}
void BatchConsole::SetStatusText(const char* text) { tirmex::SetStatusText(text); }
int BatchConsole::PollStatusEvents() { return tirmex::PollStatusEvents(); }
int BatchConsole::IsIconified() { return tirmex::IsIconified(); }

// "-B" writes its console lines to standard output; every other session shows them in the Console
// table, on the display of its windows or on one of the Console's own.
void BatchConsole::ShowConsoleAndWait(const char* text) {
  if (OPTCOM.noWindows == 0) {
    tirmex::ShowConsoleAndWait(text);
    return;
  }
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void BatchConsole::SpyPrint(const char* text) {
  SpyPrintf("%s", text);
}

int BatchConsole::PollRunDisplay() { return tirmex::PollRunDisplay(); }
int BatchConsole::IsRunDisplayUp() { return tirmex::IsRunDisplayUp(); }

int BatchConsole::PauseRunDisplay(int& expired, int mode) { return tirmex::PauseRunDisplay(expired, mode); }

// Without the display's main window there is nothing to create or draw: the plot counts as ready
// and every point as taken.
void BatchConsole::CreateRunWindows() { tirmex::CreateRunWindows(); }
int BatchConsole::PlotBuffersReady() { return tirmex::PlotBuffersReady(); }
int BatchConsole::IsVideoActive() { return tirmex::IsVideoActive(); }
int BatchConsole::xxydrw(double x, const double* values, int flag) { return tirmex::xxydrw(x, values, flag); }
bool BatchConsole::WasStopPressed() { return tirmex::WasStopPressed() != 0; }
void BatchConsole::SetPivoting() { ForcePivoting(); }

// Scripts, jobs and people at a terminal look for the reason of a failure on the error stream: a
// batch session has no error window, its status window shows only a word. An interactive session
// shows them in its error window.
void BatchConsole::ShowEngineErrors() {
  if (interactive_) {
    // A display that was left shows nothing more.
    if (IsRunDisplayClosed() == 0) tirmex::ShowEngineErrors();
    return;
  }
  const char* lines[kReportLines];
  const int count = GetErrorLines(lines, kReportLines);
  for (int i = 0; i < count; ++i) {
    std::fputs(lines[i], stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

int BatchConsole::GetLanguage() { return tirmex::GetLanguage(); }

bool BatchConsole::ShowErrorPrompt(const char* prompt, std::string& line) {
  char reply[kPromptReplySize] = {};
  tirmex::ShowErrorPrompt(prompt, reply);
  line = reply;
  return true;
}

}  // namespace tirmex
