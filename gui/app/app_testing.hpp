#pragma once
// Scripted answers of the window side's polls, for tests: the n-th poll (from 1) of a kind gives the
// scripted answer instead of "go on".

namespace tirmex {

void ScriptEchoPaneAnswer(int poll, int abort, int restart);
void ScriptStatusWindowClose(int poll);
void ScriptRunDisplayAnswer(int poll, int status);
// Makes the real-time display count as up (its polls then answer for the engine).
void ScriptRunDisplayUp(int up);
void ClearPollScript();
int EchoPanePollCount();

}  // namespace tirmex
