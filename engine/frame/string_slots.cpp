/*
 * Keeps two stores in file-level state: numbered text slots and a table of fixed-width key-value
 * rows. AllocStringSlots must set the slot count first, since every slot access is checked against
 * it and a count of 0 refuses them all. Slot writes end in PutStringSlot, which creates storage on
 * demand and then tells the observer; reads go through SlotAt without creating anything. Key-value
 * rows grow separately and are dropped only by ResetStringSlots.
 */
#include "engine/frame/string_slots.hpp"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tirmex {
namespace {

struct Slot {
  char text[kSlotTextMax + 1];
};
// The slots in chunks that come into being with their first written slot: the store spans the
// whole name store, a run writes a few hundred names.
constexpr int kChunkSlots = 1024;
struct SlotChunk {
  std::unique_ptr<Slot> slots[kChunkSlots];
};
struct SlotStore {
  std::vector<std::unique_ptr<SlotChunk>> chunks;
  int count = 0;
};
SlotStore gSlots;

// Slot k (1 to count), created with its chunk when create is set; null when it holds no text.
std::unique_ptr<Slot>* SlotAt(int k, bool create) {
  if (k < 1 || k > gSlots.count) return nullptr;
  const std::size_t chunk = static_cast<std::size_t>(k - 1) / kChunkSlots;
  // Chunks may be missing in the middle: a first write to slot 2049 makes chunk 2 and leaves 0 and
  // 1 null.
  if (chunk >= gSlots.chunks.size() || !gSlots.chunks[chunk]) {
    if (!create) return nullptr;
    if (chunk >= gSlots.chunks.size()) gSlots.chunks.resize(chunk + 1);
    gSlots.chunks[chunk] = std::make_unique<SlotChunk>();
  }
  return &gSlots.chunks[chunk]->slots[static_cast<std::size_t>(k - 1) % kChunkSlots];
}

constexpr int kEntryBytes = 91;
struct KeyValueTable {
  std::vector<char> entries;  // capacity * 91 bytes
  int capacity = 0;
  int count = 0;
};
KeyValueTable gKeys;
StringSlotObserver gObserver = nullptr;

}  // namespace

void SetStringSlotObserver(StringSlotObserver observer) { gObserver = observer; }

void ResetStringSlots() {
  gSlots = SlotStore{};
  gKeys = KeyValueTable{};
  if (gObserver != nullptr) gObserver(0, nullptr, nullptr);
}

// Drops all slot texts even when n is unchanged, but leaves the key-value rows alone.
void AllocStringSlots(int n) {
  gSlots = SlotStore{};
  gSlots.count = n > 0 ? n : 0;
  if (gObserver != nullptr) gObserver(0, nullptr, nullptr);
}

int StringSlotCount() { return gSlots.count; }

bool PutStringSlot(int k, char* text) {
  if (k < 1 || k > gSlots.count) return false;
  if (std::strlen(text) > static_cast<std::size_t>(kSlotTextMax)) text[kSlotTextMax] = '\0';
  auto& slot = *SlotAt(k, true);
  // The old text is copied out because the write below overwrites it in place and the observer
  // needs both.
  char before[kSlotTextMax + 1];
  bool written = static_cast<bool>(slot);
  if (written) std::strcpy(before, slot->text);
  if (!slot) slot = std::make_unique<Slot>();
  std::strcpy(slot->text, text);
  if (gObserver != nullptr) gObserver(k, written ? before : nullptr, slot->text);
  return true;
}

int CompareStringSlot(int j, const char* text) {
  const auto* slot = SlotAt(j + 1, false);
  return slot != nullptr && *slot && std::strcmp((*slot)->text, text) == 0 ? 1 : 0;
}

int GetStringSlot(int k, char* buffer) {
  const auto* slot = SlotAt(k, false);
  if (slot == nullptr || !*slot) return 0;
  std::strcpy(buffer, (*slot)->text);
  return static_cast<int>(std::strlen((*slot)->text));
}

std::string SlotText(int k) {
  char buffer[kSlotTextMax + 1] = {};
  const int n = GetStringSlot(k < 0 ? -k : k, buffer);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, kSlotTextMax)));
}

// The local copy supplies the closing NUL that a view may lack and the writable buffer that
// PutStringSlot requires.
void PutSlotName(int k, std::string_view name) {
  char buffer[kSlotTextMax + 1];
  const std::size_t n = std::min<std::size_t>(name.size(), kSlotTextMax);
  if (n > 0) std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  PutStringSlot(k, buffer);
}

void PutKeyValue(int i, const char* text) {
  if (i < 1) return;
  // The count follows the latest index, not the highest, so writing row 1 again hides later rows
  // until they are rewritten.
  gKeys.count = i;
  while (i - 1 >= gKeys.capacity) {
    gKeys.capacity += 10;
    gKeys.entries.resize(static_cast<std::size_t>(gKeys.capacity) * kEntryBytes, '\0');
  }
  char* e = gKeys.entries.data() + static_cast<std::size_t>(i - 1) * kEntryBytes;
  std::size_t n = std::strlen(text);
  // Columns 0 to 8 are the blank-padded key, column 9 is dropped and the value starts at column
  // 10: "ABCDEFGHI=12" gives "ABCDEFGHI" and "12".
  for (int b = 0; b < 9; ++b) e[b] = static_cast<std::size_t>(b) < n ? text[b] : ' ';
  e[9] = '\0';
  std::size_t v = 0;
  if (n > 10) {
    for (; v < 80 && text[10 + v] != '\0'; ++v) e[10 + v] = text[10 + v];
  }
  e[10 + v] = '\0';
}

int FormatKeyValue(int i, char* buffer, int size) {
  if (i < 1 || i > gKeys.count || size <= 0) return 0;
  const char* e = gKeys.entries.data() + static_cast<std::size_t>(i - 1) * kEntryBytes;
  int n = std::snprintf(buffer, static_cast<std::size_t>(size), "%s=%s", e, e + 10);
  // snprintf returns the uncut length, so a 20-character result in a 16-byte buffer is reported as
  // 15.
  return n < size ? n : size - 1;
}

int FindKeyValue(const char* key, char* buffer) {
  for (int i = 1; i <= gKeys.count; ++i) {
    const char* e = gKeys.entries.data() + static_cast<std::size_t>(i - 1) * kEntryBytes;
    // The row's first character is skipped and the ninth compared byte is its NUL, so key must be
    // exactly eight characters, blanks included.
    if (std::strncmp(e + 1, key, 9) == 0) {
      std::strcpy(buffer, e + 10);
      return static_cast<int>(std::strlen(e + 10));
    }
  }
  return 0;
}

int KeyValueCount() { return gKeys.count; }

}  // namespace tirmex
