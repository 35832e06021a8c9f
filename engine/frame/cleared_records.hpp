#pragma once
// Records of tables and counts whose initial value is all zeros are set back to it as one store:
// its whole pages are handed back (platform::ClearStorage), so a session start costs only what the
// last session used. Tables cleared one by one are each below the size that is worth a call to the
// system, and would be written page by page, used or not.
#include <type_traits>

#include "platform/zeroed_storage.hpp"

namespace tirmex {

// `record` must be a record whose every member starts at zero (no other initial value).
template <class Record>
void ClearZeroRecord(Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>, "a record of plain tables and counts");
  platform::ClearStorage(&record, sizeof record);
}

}  // namespace tirmex
