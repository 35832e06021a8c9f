// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// No DC sweep yet.
bool DcSweepParameter(int& type, int& code) {
  type = 0;
  code = 0;
  return false;
}

}  // namespace tirmex
