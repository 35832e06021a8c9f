#pragma once
// The window side of the in-process tests: the batch console, except that the polls give scripted
// answers and the error reports handed over are kept instead of shown. The n-th poll (from 1) of a
// kind gives the scripted answer instead of "go on". It is the port of every unit test (installed
// with the engine's layer links before the first test).
#include <string>
#include <vector>

#include "gui/app/batch_console.hpp"

namespace tirmex {

class ScriptedWindows : public BatchConsole {
 public:
  void PollEchoPane(int counter, int& abort, int& restart) override;
  int PollStatusEvents() override;
  int PollRunDisplay() override;
  void ShowEngineErrors() override;
};

// The port every unit test runs on.
ScriptedWindows& TestWindows();

void ScriptEchoPaneAnswer(int poll, int abort, int restart);
void ScriptStatusWindowClose(int poll);
void ScriptRunDisplayAnswer(int poll, int status);
// Makes the real-time display count as up (its polls then answer for the engine): the display's
// record says its run windows exist.
void ScriptRunDisplayUp(int up);
void ClearPollScript();
int EchoPanePollCount();
// The error reports handed to the window side since the script was cleared, each as its lines.
const std::vector<std::vector<std::string>>& ShownErrorReports();

}  // namespace tirmex
