// Compiler routines that the driver calls and that are not built yet.
#include "engine/compiler/decoders.hpp"

namespace tirmex {

// No threshold arguments are decoded yet, so there are no time events to generate.
void EVTGEN(int, int&) {}

// SPICE library references are not recognised yet: the statement is taken as a list of files.
int SPITRX(int&, int) { return 0; }

}  // namespace tirmex
