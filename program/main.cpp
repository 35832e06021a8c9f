// The process's entry: the shell's words are recorded and the window side's entry runs the program.
#include "gui/xlayer/program_entry.hpp"

int main(int argc, char** argv) {
  tirmex::SetProgramArguments(argc, argv);
  return tirmex::xl::WinMain(tirmex::xl::kProgramInstance, 0, tirmex::xl::ProgramCommandLine().c_str(),
                             tirmex::xl::kShowNormal);
}
