#include "engine/frame/trace.hpp"

#include <algorithm>
#include <cstring>

namespace tirmex {

TraceStack TRCSTK;

namespace {
constexpr int kEntryWidth = 32;
constexpr char kBlankEntry[kEntryWidth + 1] = "                                ";

// The entry holds the name, cut or blank-padded to its width, without building that text: the
// evaluators trace every component they evaluate.
bool EntryHolds(const FixedText<kEntryWidth>& entry, std::string_view name) {
  const std::size_t n = std::min<std::size_t>(name.size(), kEntryWidth);
  return (n == 0 || std::memcmp(entry.Data(), name.data(), n) == 0) &&
         std::memcmp(entry.Data() + n, kBlankEntry, kEntryWidth - n) == 0;
}
}  // namespace

void PROCNM(std::string_view name) {
  if (TRCSTK.depth <= 0) {
    TRCSTK.entries(1) = name;
    TRCSTK.depth = 1;
    return;
  }
  if (EntryHolds(TRCSTK.entries(TRCSTK.depth), name)) {
    --TRCSTK.depth;
    return;
  }
  const FixedText<kEntryWidth> entry(name);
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
