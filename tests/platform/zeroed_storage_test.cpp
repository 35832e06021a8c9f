#include "platform/zeroed_storage.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A static store as large as the registers, with guard bytes on either side.
struct Guarded {
  unsigned char before[64];
  unsigned char store[1 << 21];
  unsigned char after[64];
};
Guarded gStatic;

// Clears [offset, offset + size) of bytes after filling everything with 0xA5; checks the range is
// zero and every byte around it untouched.
void CheckClear(unsigned char* bytes, std::size_t total, std::size_t offset, std::size_t size) {
  std::memset(bytes, 0xA5, total);
  platform::ClearStorage(bytes + offset, size);
  std::size_t wrongInside = 0, wrongOutside = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const bool inside = i >= offset && i < offset + size;
    if (inside && bytes[i] != 0) ++wrongInside;
    if (!inside && bytes[i] != 0xA5) ++wrongOutside;
  }
  EXPECT_EQ(wrongInside, 0u) << "offset " << offset << " size " << size;
  EXPECT_EQ(wrongOutside, 0u) << "offset " << offset << " size " << size;
}

TEST(ClearStorage, ClearsExactlyTheRangeInStaticAndHeapStores) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    std::size_t offset, size;
  } cases[] = {
      {0, 0},          {3, 1},           {1, 16 * 1024 - 1},   // below the paged size: written
      {0, 16 * 1024},  {1, 16 * 1024},   {7, 3 * page + 5},    // the smallest paged clearings
      {0, 1 << 21},    {page - 1, (1 << 21) - page}, {page, 16 * page},  // whole and aligned
  };
  auto heap = std::make_unique<unsigned char[]>((1 << 21) + page);
  for (const Case& c : cases) {
    CheckClear(gStatic.store, sizeof gStatic.store, c.offset, c.size);
    CheckClear(heap.get(), (1 << 21) + page, c.offset, c.size);
  }
  for (unsigned char b : gStatic.before) EXPECT_EQ(b, 0);
  for (unsigned char b : gStatic.after) EXPECT_EQ(b, 0);
}

// The cost of a clearing follows the use: the whole pages of a cleared store are given back, so
// they are not in memory until they are used again.
TEST(ClearStorage, WholePagesAreGivenBack) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::memset(gStatic.store, 1, sizeof gStatic.store);
  platform::ClearStorage(gStatic.store, sizeof gStatic.store);
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(gStatic.store) + page - 1) / page * page;
  const std::size_t pages = sizeof gStatic.store / page - 1;
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(reinterpret_cast<void*>(first), pages * page, resident.data()), 0);
  std::size_t inMemory = 0;
  for (unsigned char r : resident) inMemory += r & 1;
  EXPECT_EQ(inMemory, 0u);
  gStatic.store[sizeof gStatic.store / 2] = 7;  // a page used again reads its new contents
  EXPECT_EQ(gStatic.store[sizeof gStatic.store / 2], 7);
  EXPECT_EQ(gStatic.store[sizeof gStatic.store / 2 + 1], 0);
}

}  // namespace
