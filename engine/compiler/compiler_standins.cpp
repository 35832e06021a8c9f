// Compiler routines that the driver and the network decoders call and that are not built yet.
#include <algorithm>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/string_slots.hpp"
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
