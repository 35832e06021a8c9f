// The process's entry: the shell's words are recorded and the whole program run starts.
// Real sessions show their windows on an X display: the Xlib host is chosen before anything runs,
// and connects (loading the X library) only when the windows open their display. An interrupt or
// termination signal ends a run at its next safe point, with its listing and dumps closed whole.
#include "platform/interrupts.hpp"
#include "platform/xhost/xlib_host.hpp"
#include "program/program_run.hpp"

int main(int argc, char** argv) {
  platform::CatchInterrupts();
  xhost::UseXlibHost();
  tirmex::SetProgramArguments(argc, argv);
  return tirmex::WinMain(tirmex::xl::kProgramInstance, 0, tirmex::xl::ProgramCommandLine().c_str(),
                         tirmex::xl::kShowNormal);
}
