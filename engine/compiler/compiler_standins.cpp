// Compiler routines that the driver calls and that are not built yet.
#include "engine/compiler/decoders.hpp"

namespace tirmex {

// No threshold arguments are decoded yet, so there are no time events to generate.
void EVTGEN(int, int&) {}

}  // namespace tirmex
