/*
 * Replaces the nothrow array new with one that counts down a shared static counter and returns
 * null once when the counter stands at zero.
 */
#include "tests/support/allocation_failure.hpp"

#include <new>

namespace tirmex::test {

int& NothrowAllocationsBeforeFailure() {
  static int before = -1;
  return before;
}

}  // namespace tirmex::test

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  int& before = tirmex::test::NothrowAllocationsBeforeFailure();
  if (before == 0) {
    before = -1;
    return nullptr;
  }
  // A count of 2 lets two allocations pass and refuses the third; a negative count stays as it is.
  if (before > 0) --before;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
