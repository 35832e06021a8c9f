#include "program/program_run.hpp"

#include <cstdio>

#include "engine/driver/main_routine.hpp"
#include "engine/frame/window_port.hpp"
#include "gui/app/options.hpp"
#include "gui/app/session_windows.hpp"

namespace tirmex {

int RunEngineMain() {
  ETMAIN();
  return 0;
}

int WinMain(xl::InstanceHandle instance, xl::InstanceHandle previous, const char* commandLine, int showMode) {
  xl::RecordStartupData(instance, previous, commandLine, showMode);
  // "-help" needs no display: the usage goes out before anything else starts.
  int argc = 0;
  xl::ArgvSlots argv{};
  xl::BuildArgv(argc, argv);
  HandleHelpOption(argc, argv.data());
  // One window side for batch and interactive sessions alike.
  static SessionWindows windows;
  SetWindowPort(windows);
  RunEngineMain();
  std::fflush(stdout);
  xl::ShutdownXLayer();
  return SessionExitStatus();
}

}  // namespace tirmex
