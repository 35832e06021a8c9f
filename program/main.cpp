// The process's entry: the window side records the command line, chooses its port and runs the engine.
// Real sessions show their windows on an X display: the Xlib host is chosen before anything runs,
// and connects only when the windows open their display.
#include "gui/xlayer/program_entry.hpp"
#include "platform/xhost/xlib_host.hpp"

int main(int argc, char** argv) {
  xhost::UseXlibHost();
  return tirmex::RunProgram(argc, argv);
}
