// Fuzz target: a whole description, decoded twice in one session.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tirmex_fuzz::DecodeTwice(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
