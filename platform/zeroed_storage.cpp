#include "platform/zeroed_storage.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Below this a store is written: a call to the system costs more than writing a page or two. Above
// it, a page that was never used costs nothing, where writing it would first fault it in.
constexpr std::size_t kPagedClearSize = 16 * 1024;

std::uintptr_t PageSize() {
  static const std::uintptr_t size = [] {
    long s = sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::uintptr_t>(s) : std::uintptr_t{4096};
  }();
  return size;
}

}  // namespace

void ClearStorage(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return;
  auto* bytes = static_cast<unsigned char*>(data);
  if (size < kPagedClearSize) {
    std::memset(bytes, 0, size);
    return;
  }
  const std::uintptr_t page = PageSize();
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t end = begin + size;
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  if (last <= first) {
    std::memset(bytes, 0, size);
    return;
  }
  std::memset(bytes, 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, end - last);
  // The pages come back with their initial contents, zeros; should the system refuse, they are
  // written instead.
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
    std::memset(reinterpret_cast<void*>(first), 0, last - first);
}

}  // namespace platform
