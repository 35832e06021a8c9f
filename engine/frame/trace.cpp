#include "engine/frame/trace.hpp"

#include <cstring>

namespace tirmex {

TraceStack TRCSTK;

void PROCNM(std::string_view name) {
  // The name is padded into a fixed-size entry with no call to the library's variable-length
  // copies, and compared as a whole.
  FixedText<32> entry;
  const std::size_t n = name.size() < 32 ? name.size() : 32;
  for (std::size_t i = 0; i < n; ++i) entry.Data()[i] = name[i];
  PROCNM(entry);
}

void PROCNM(const FixedText<32>& entry) {
  if (TRCSTK.depth <= 0) {
    TRCSTK.entries(1) = entry;
    TRCSTK.depth = 1;
    return;
  }
  if (TRCSTK.entries(TRCSTK.depth) == entry) {
    --TRCSTK.depth;
    return;
  }
  // At the full depth further names are not recorded.
  if (TRCSTK.depth < kTraceEntries) {
    ++TRCSTK.depth;
    TRCSTK.entries(TRCSTK.depth) = entry;
  }
}

void PROCNC(const char* first, int length) {
  PROCNM(std::string_view(first, length > 0 ? static_cast<std::size_t>(length) : 0));
}

void TraceEnter(const char* name) { PROCNC(name, static_cast<int>(std::strlen(name))); }

}  // namespace tirmex
