#include "engine/frame/trace.hpp"

#include <cstdint>
#include <cstring>

namespace tirmex {

TraceStack TRCSTK;

namespace {

// Two entries compared as four machine words, with no call to the library's compare.
bool SameEntry(const FixedText<32>& a, const FixedText<32>& b) {
  std::uint64_t x[4], y[4];
  std::memcpy(x, a.Data(), sizeof x);
  std::memcpy(y, b.Data(), sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

}  // namespace

void PROCNM(std::string_view name) {
  // The name is cut or padded into a fixed-size entry and compared as a whole.
  PROCNM(FixedText<32>(name));
}

void PROCNM(const FixedText<32>& entry) {
  int& depth = TRCSTK.depth;
  if (depth <= 0) {
    TRCSTK.entries.Data()[0] = entry;
    depth = 1;
    return;
  }
  if (depth > kTraceEntries) {
    // Only a stack set from outside gets here: the checked access reports it.
    if (TRCSTK.entries(depth) == entry) --depth;
    return;
  }
  if (SameEntry(TRCSTK.entries.Data()[depth - 1], entry)) {
    --depth;
    return;
  }
  // At the full depth further names are not recorded.
  if (depth < kTraceEntries) TRCSTK.entries.Data()[depth++] = entry;
}

void PROCNC(const char* first, int length) {
  PROCNM(std::string_view(first, length > 0 ? static_cast<std::size_t>(length) : 0));
}

void TraceEnter(const char* name) { PROCNM(FixedText<32>(std::string_view(name))); }

}  // namespace tirmex
