#include "gui/xlayer/program_entry.hpp"

#include <cstdio>

#include "engine/frame/main_routine.hpp"
#include "gui/app/options.hpp"

namespace tirmex {
namespace {
std::vector<const char*> gArguments;
}  // namespace

void SetProgramArguments(int argc, char** argv) {
  gArguments.assign(argv, argv + (argc > 0 ? argc : 0));
  if (gArguments.empty()) gArguments.push_back("tirmex");
}

std::vector<const char*> ProgramArgumentVector() { return gArguments; }

int RunProgram(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  HandleHelpOption(static_cast<int>(gArguments.size()), gArguments.data());
  ETMAIN();
  std::fflush(stdout);
  return SessionExitStatus();
}

}  // namespace tirmex
