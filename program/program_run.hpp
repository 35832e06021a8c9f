#pragma once
// The whole program run, from the process's entry: the start is recorded with the window layer, a
// "-help" is answered before anything else starts, the engine's main routine runs every session
// on the window port, and the window layer's objects are released when it returns.
#include "gui/xlayer/program_entry.hpp"

namespace tirmex {

// Runs the whole program run; returns the session's exit status (non-zero after a batch run that
// ended in an error). The process's words are recorded before (SetProgramArguments).
int WinMain(xl::InstanceHandle instance, xl::InstanceHandle previous, const char* commandLine, int showMode);
// Calls the engine's main routine once; returns 0.
int RunEngineMain();

}  // namespace tirmex
