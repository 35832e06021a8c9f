// The application windows as a session without them sees them: console lines go to standard
// output, the prompt is read from standard input, the polls answer "go on" (or what a test scripted).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "engine/frame/resets.hpp"
#include "gui/app/app.hpp"
#include "gui/app/app_testing.hpp"
#include "gui/app/settings.hpp"
#include "platform/clocks.hpp"

namespace tirmex {
namespace {

struct PollScript {
  std::map<int, std::pair<int, int>> echo;  // poll -> (abort, restart)
  std::map<int, int> statusClose;
  std::map<int, int> display;
  int echoPolls = 0, statusPolls = 0, displayPolls = 0;
  int displayUp = 0;
  bool statusClosed = false;  // a confirmed close is latched
};
PollScript gScript;

struct DateStamp {
  bool taken = false;
  std::string time, date;
};
DateStamp gStamp;

int gUseEditorText = 0;

struct Bilingual {
  const char* english;
  const char* french;
};
// Echo messages of group 0, by number.
constexpr Bilingual kEchoMessages[7] = {
    {"", ""},
    {"Input Decoding of %s lines. #  ", "Décodage de %s lignes. #  "},
    {"", ""},
    {"Decoding. Looping %s times on ForDo statement. #  ", "Décodage. Déroulement d'une boucle %s fois. #  "},
    {"Renumbering %s Variables. #  ", "Renumérotation de %s variables. #  "},
    {"Preparing output labels. #  ", "Préparation d'étiquettes pour le fichier résultats. #  "},
    {"Creating code for %s outputs. #  ", "Génération de code pour %s sorties. #  "},
};

}  // namespace

void ScriptEchoPaneAnswer(int poll, int abort, int restart) { gScript.echo[poll] = {abort, restart}; }
void ScriptStatusWindowClose(int poll) { gScript.statusClose[poll] = 1; }
void ScriptRunDisplayAnswer(int poll, int status) { gScript.display[poll] = status; }
void ScriptRunDisplayUp(int up) { gScript.displayUp = up; }
void ClearPollScript() { gScript = PollScript{}; }
int EchoPanePollCount() { return gScript.echoPolls; }

void ResetWindowRecords(ResetKind kind) {
  if (kind == ResetKind::Session) gUseEditorText = 0;
}

void CreateStatusWindow() { LoadLanguage(); }
void InitRealTimeDisplay(float*) { LoadLanguage(); }

// Without a hello pane the run starts at once when the command line named the file; otherwise the
// file is asked for on the terminal, and an empty answer is Exit.
int RunHelloPane(const char*, const char*, const char*) {
  if (GetInputFileName()[0] != '\0') return 1;
  std::string line;
  if (!ShowErrorPrompt("Specify Input Filename:", line)) return 0;
  std::size_t a = line.find_first_not_of(' ');
  if (a == std::string::npos) return 0;
  std::size_t b = line.find_last_not_of(' ');
  SetInputFileName(line.substr(a, b - a + 1).c_str());
  return 1;
}

void ResetHelloPane() {}
int GetUseEditorText() { return gUseEditorText; }
void SetUseEditorText(int flag) { gUseEditorText = flag; }

void GetDateTimeStamp(char* timeText, char* dateText) {
  if (!gStamp.taken) {
    gStamp.time = platform::FormatLocalTime("%H:%M:%S");
    gStamp.date = platform::FormatLocalTime("%d %b %Y");
    gStamp.taken = true;
  }
  std::strcpy(timeText, gStamp.time.c_str());
  std::strcpy(dateText, gStamp.date.c_str());
}

void CloseSession(int) {}
void FreePlotBuffers() {}
void EchoErrorLine(int, int, int, int, int, int) {}

void PollEchoPane(int, int& abort, int& restart) {
  ++gScript.echoPolls;
  abort = 0;
  restart = 0;
  auto it = gScript.echo.find(gScript.echoPolls);
  if (it != gScript.echo.end()) {
    abort = it->second.first;
    restart = it->second.second;
  }
  // In a batch session the status window's confirmed close is the Abort.
  if (gScript.statusClosed) abort = 1;
}

void FormatEchoMessage(int group, int number, const char* valueText, char* textOut) {
  const char* format = "";
  if (group == 0 && number >= 1 && number <= 6) format = GetLanguage() == 1 ? kEchoMessages[number].french : kEchoMessages[number].english;
  char buf[256];
  if (valueText != nullptr)
    std::snprintf(buf, sizeof buf, format, valueText);
  else
    std::snprintf(buf, sizeof buf, "%s", format);
  std::strcpy(textOut, buf);
}

void SetEchoCounter(int, int, const char*) {}
void SetEchoInputPhase(int, int, int, int, int, const char*, const char*) {}
void SetStatusText(const char*) {}

int PollStatusEvents() {
  ++gScript.statusPolls;
  if (gScript.statusClose.count(gScript.statusPolls) != 0) gScript.statusClosed = true;
  return gScript.statusClosed ? 0 : 1;
}

int IsIconified() { return 0; }

void ShowConsoleAndWait(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

int PollRunDisplay() {
  ++gScript.displayPolls;
  auto it = gScript.display.find(gScript.displayPolls);
  return it != gScript.display.end() ? it->second : 1;
}

int IsRunDisplayUp() { return gScript.displayUp; }

int PauseRunDisplay(int& expired, int) {
  expired = 0;
  return 0;
}

void ShowEngineErrors() {}

bool ShowErrorPrompt(const char* prompt, std::string& line) {
  std::fprintf(stderr, "%s\n", prompt);
  std::fflush(stderr);
  line.clear();
  if (!std::getline(std::cin, line)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace tirmex
