#pragma once
// Clearing of large stores at the cost of what was used. The whole pages inside the store are
// handed back to the system, which maps them afresh, with their initial contents, at their next
// use: pages never touched since the last clearing cost nothing, and only the part pages at either
// end are written. The store's initial contents must be zeros: a zero-initialised static (the
// session's registers), or heap storage. A small store is simply written.
#include <cstddef>

namespace platform {

// Every byte of [data, data + size) reads 0 afterwards.
void ClearStorage(void* data, std::size_t size);

}  // namespace platform
