// Fuzz target: a whole description, decoded twice in one session. The description file holds the
// same text as the editor, so that a description can include itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string description(reinterpret_cast<const char*>(data), size);
  tirmex_fuzz::SetUpDirectories();
  tirmex_fuzz::PutFiles({{tirmex_fuzz::kDescriptionName, description}}, {});
  tirmex_fuzz::DecodeTwice(description);
  return 0;
}
