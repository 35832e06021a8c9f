// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"

namespace tirmex {

// The parameter statement register of $CON is not built yet: the records of matrix elements that
// follow other parameters are not kept.
bool AppendParameterStatement(std::span<const int>) { return true; }

}  // namespace tirmex
