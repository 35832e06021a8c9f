#include "support/scripted_windows.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/driver/layer_links.hpp"
#include "engine/frame/error_report.hpp"
#include "gui/app/display_state.hpp"

namespace tirmex {
namespace {

struct PollScript {
  std::map<int, std::pair<int, int>> echo;  // poll -> (abort, restart)
  std::map<int, int> statusClose;
  std::map<int, int> display;
  int echoPolls = 0, statusPolls = 0, displayPolls = 0;
  bool statusClosed = false;  // a confirmed close is latched
  std::vector<std::vector<std::string>> shownErrors;
};
PollScript gScript;

// Tests that call engine routines without a session start still find the program's set-up.
class ScriptedWindowsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    SetWindowPort(TestWindows());
    ConnectEngineLayers();
  }
};
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new ScriptedWindowsEnvironment);

}  // namespace

ScriptedWindows& TestWindows() {
  static ScriptedWindows windows;
  return windows;
}

void ScriptedWindows::PollEchoPane(int, int& abort, int& restart) {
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

int ScriptedWindows::PollStatusEvents() {
  ++gScript.statusPolls;
  if (gScript.statusClose.count(gScript.statusPolls) != 0) gScript.statusClosed = true;
  return gScript.statusClosed ? 0 : 1;
}

int ScriptedWindows::PollRunDisplay() {
  ++gScript.displayPolls;
  auto it = gScript.display.find(gScript.displayPolls);
  return it != gScript.display.end() ? it->second : 1;
}

void ScriptedWindows::ShowEngineErrors() {
  const char* lines[kReportLines];
  const int count = GetErrorLines(lines, kReportLines);
  gScript.shownErrors.emplace_back(lines, lines + count);
}

void ScriptEchoPaneAnswer(int poll, int abort, int restart) { gScript.echo[poll] = {abort, restart}; }
void ScriptStatusWindowClose(int poll) { gScript.statusClose[poll] = 1; }
void ScriptRunDisplayAnswer(int poll, int status) { gScript.display[poll] = status; }
void ScriptRunDisplayUp(int up) { RealTimeDisplay().runWindowsExist = up; }
void ClearPollScript() {
  gScript = PollScript{};
  RealTimeDisplay().runWindowsExist = 0;
}
int EchoPanePollCount() { return gScript.echoPolls; }
const std::vector<std::vector<std::string>>& ShownErrorReports() { return gScript.shownErrors; }

}  // namespace tirmex
