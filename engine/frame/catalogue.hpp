#pragma once
#include <span>
#include <string_view>

namespace tirmex {

// The message catalogue of one language (0 English, 1 French): its lines in order; entry 0 is
// unused, and the table ends with the bare "####" end mark followed by one empty line.
std::span<const std::string_view> MessageCatalogue(int language);

}  // namespace tirmex
