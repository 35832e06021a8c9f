#include "gui/xlayer/program_entry.hpp"

#include <cstdio>

#include "engine/driver/main_routine.hpp"
#include "engine/frame/window_port.hpp"
#include "gui/app/batch_console.hpp"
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
  // Every session runs on the batch console until the windows exist.
  static BatchConsole console;
  SetWindowPort(console);
  ETMAIN();
  std::fflush(stdout);
  return SessionExitStatus();
}

}  // namespace tirmex
