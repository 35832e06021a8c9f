// The process's entry: the window side records the command line, chooses its port and runs the engine.
#include "gui/xlayer/program_entry.hpp"

int main(int argc, char** argv) { return tirmex::RunProgram(argc, argv); }
