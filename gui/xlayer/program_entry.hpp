#pragma once
// The program's entry on the window side: it records the command line and starts the engine.
#include <vector>

namespace tirmex {

int RunProgram(int argc, char** argv);
// Word 0 the program's file name, then the command-line words.
std::vector<const char*> ProgramArgumentVector();
void SetProgramArguments(int argc, char** argv);

}  // namespace tirmex
