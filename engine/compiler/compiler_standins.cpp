// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"

namespace tirmex {}  // namespace tirmex
