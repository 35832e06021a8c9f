/*
 * Keeps two side indexes over the compiler's stores, one from name to string slots and one from
 * literal value to register, so that a lookup needs no scan of the store. The name index is built
 * at the first search and then follows the slots through an observer. The value index is brought
 * level with RUNCOM.registerCount at the start of each insertion, and a hit is compared with VV
 * before it is used. The lookups of components, model paths and system variables walk the counted
 * lists of the control codes instead and answer through their output parameters.
 */
#include "engine/compiler/compiler_stores.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/model_links.hpp"

namespace tirmex {

AliasTable Aliases;
IntegerListStore ListStore;
DisplayParameterRecord DisplayParameter;
FixedText<80> CONTXT;
FixedText<80> QuietStopText;
Table<double, 0, kOuterSweepValues> OuterSweepValues;

namespace {

// The pool is searched through an index by value; it follows the register count, which others may
// raise (registers written behind it) or lower (a pooled entry given back).
struct PoolIndex {
  std::unordered_map<std::uint64_t, int> registerOf;  // the lowest register holding the value
  // Registers from kLiteralPoolStart up to this one are indexed; 5000, one below the start, means
  // that none is.
  int indexedTop = kLiteralPoolStart - 1;
};
PoolIndex gPool;

// Every name of the name store with the slots that hold it, in ascending order, so that a search of
// a slot range costs a binary search instead of a scan. The string slots tell every change, so the
// index stays current whoever writes a name.
struct NameIndex {
  // Stays set once the observer is in place; the resets of this file do not touch the name index.
  bool installed = false;
  std::unordered_map<std::string, std::vector<int>> slotsOf;
};
NameIndex gNames;

// Keeps the slot list ascending and free of duplicates, which the binary searches in SYMSRC rely
// on.
void IndexSlot(int slot, const char* text) {
  std::vector<int>& slots = gNames.slotsOf[text];
  auto at = std::lower_bound(slots.begin(), slots.end(), slot);
  if (at == slots.end() || *at != slot) slots.insert(at, slot);
}

void UnindexSlot(int slot, const char* text) {
  auto found = gNames.slotsOf.find(text);
  if (found == gNames.slotsOf.end()) return;
  std::vector<int>& slots = found->second;
  auto at = std::lower_bound(slots.begin(), slots.end(), slot);
  if (at != slots.end() && *at == slot) slots.erase(at);
  if (slots.empty()) gNames.slotsOf.erase(found);
}

// Slot 0 stands for all slots at once and empties the index. Otherwise a null text means no name
// on that side. The removal must come before the entry: when a slot is rewritten with the same
// name, the other order would drop it from the index.
void SlotChanged(int slot, const char* before, const char* after) {
  if (slot == 0) {
    gNames.slotsOf.clear();
    return;
  }
  if (before != nullptr) UnindexSlot(slot, before);
  if (after != nullptr) IndexSlot(slot, after);
}

void EnsureNameIndex() {
  if (gNames.installed) return;
  gNames.installed = true;
  gNames.slotsOf.clear();
  char buffer[kSlotNameMax + 1];
  for (int k = 1; k <= StringSlotCount(); ++k) {
    // A slot never written holds no name; one written empty holds the empty name.
    buffer[0] = '\1';
    buffer[1] = '\0';
    int n = GetStringSlot(k, buffer);
    if (n > 0 || buffer[0] == '\0') IndexSlot(k, buffer);
  }
  // Set after the scan, which has entered the names already present; from here on changes arrive
  // one by one.
  SetStringSlotObserver(SlotChanged);
}

// The key is the bit pattern, so equal values must have equal bits; the two zeros are the
// exception and are merged first.
std::uint64_t KeyOf(double value) {
  if (value == 0) value = 0;  // 0.0 and -0.0 are equal values
  std::uint64_t key;
  std::memcpy(&key, &value, sizeof key);
  return key;
}

// emplace keeps an entry that is already there, so walking upwards leaves the lowest register for
// each value. A NaN is unequal to itself and is left out.
void IndexRegisters(int from, int to) {
  for (int r = from; r <= to; ++r)
    if (VV(r) == VV(r)) gPool.registerOf.emplace(KeyOf(VV(r)), r);
}

void RebuildPoolIndex() {
  gPool.registerOf.clear();
  int top = std::min(RUNCOM.registerCount, NWWREL);
  IndexRegisters(kLiteralPoolStart, top);
  gPool.indexedTop = std::max(top, kLiteralPoolStart - 1);
}

// After a drop the whole index is rebuilt, because entries above the new count would still be
// found. After a rise only the new registers are added: from 5010 to 5012 that is 5011 and 5012.
void FollowRegisterCount() {
  int count = std::min(RUNCOM.registerCount, NWWREL);
  if (count < gPool.indexedTop) {
    RebuildPoolIndex();
  } else if (count > gPool.indexedTop) {
    IndexRegisters(gPool.indexedTop + 1, count);
    gPool.indexedTop = count;
  }
}

// The name as written: up to its first NUL, without trailing blanks, at most 31 characters.
std::string_view NameOf(std::string_view name) {
  std::size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  name = TrimRight(name);
  return name.substr(0, std::min<std::size_t>(name.size(), kSlotNameMax));
}

// A position outside the store reads as 0, so a broken list ends a walk instead of reading past
// the store.
int SafeList(long i) {
  const WordTable store = ControlCodeStore();
  return store.Holds(i) ? store(i) : 0;
}

}  // namespace

// Only the index starts afresh: VV and the register count stay as they are, and pooled registers
// within the count are indexed again.
void ResetLiteralPool() {
  gPool = PoolIndex{};
  RebuildPoolIndex();
}

void ResetAliasTable() { Aliases = AliasTable{}; }

// The slots themselves are tried before the aliases. The direction picks the lowest or the highest
// match: with the name in slots 3, 8, 9 and 12 and the range 5 to 10, kForward gives 8 and
// kBackward gives 9.
int SYMSRC(std::string_view name, int low, int& high, int& position, SearchDirection direction, SearchMode mode) {
  std::string text(NameOf(name));
  int first = std::max(low, 1);
  int last = std::min(high, StringSlotCount());
  EnsureNameIndex();
  auto found = gNames.slotsOf.find(text);
  if (found != gNames.slotsOf.end() && first <= last) {
    const std::vector<int>& slots = found->second;
    if (direction == kForward) {
      auto at = std::lower_bound(slots.begin(), slots.end(), first);
      if (at != slots.end() && *at <= last) {
        position = *at;
        return 1;
      }
    } else {
      auto at = std::upper_bound(slots.begin(), slots.end(), last);
      if (at != slots.begin() && *(at - 1) >= first) {
        position = *(at - 1);
        return 1;
      }
    }
  }
  // The first fitting alias wins whatever the direction, and the range test applies to the slot it
  // stands for.
  for (int i = 1; i <= kAliasEntries && Aliases.slots(i) != 0; ++i) {
    int slot = Aliases.slots(i);
    if (slot >= low && slot <= high && Aliases.names(i).Trimmed() == text) {
      position = slot;
      return 1;
    }
  }
  // An added name still returns 0, so callers tell new from found by the result and read the slot
  // from position.
  if (mode == kAdd) {
    ++high;
    char buffer[kSlotNameMax + 1];
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    PutStringSlot(high, buffer);
    position = high;
  } else {
    position = 0;
  }
  return 0;
}

// A NaN skips the search and takes a new register each time, since no comparison could find it
// again.
void INSCON(double value, int& reg) {
  FollowRegisterCount();
  if (value == value) {
    auto found = gPool.registerOf.find(KeyOf(value));
    if (found != gPool.registerOf.end()) {
      int r = found->second;
      if (r <= RUNCOM.registerCount && VV(r) == value) {
        reg = r;
        return;
      }
      // A register was changed behind the pool's back: look again over the whole pool.
      RebuildPoolIndex();
      found = gPool.registerOf.find(KeyOf(value));
      if (found != gPool.registerOf.end()) {
        reg = found->second;
        return;
      }
    }
  }
  // The limit is tested only after the search, so a full pool still serves the values it holds.
  if (RUNCOM.registerCount >= RUNCOM.registerLimit || RUNCOM.registerCount >= NWWREL) {
    reg = 0;
    return;
  }
  ++RUNCOM.registerCount;
  VV(RUNCOM.registerCount) = value;
  if (value == value) gPool.registerOf.emplace(KeyOf(value), RUNCOM.registerCount);
  gPool.indexedTop = RUNCOM.registerCount;
  reg = RUNCOM.registerCount;
}

// The number is set right-aligned: a counter going from 41 to 42 gives "%######42". No NUL is
// added, and a shorter span gets only the first characters.
void INSAUX(std::span<char> name, int& counter) {
  ++counter;
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%d", counter);
  char aux[9];
  aux[0] = '%';
  for (int i = 1; i < 9; ++i) aux[i] = '#';
  for (int i = 0; i < n && i < 8; ++i) aux[9 - n + i] = digits[i];
  for (std::size_t i = 0; i < 9 && i < name.size(); ++i) name[i] = aux[i];
}

// Both results stay 0 when nothing matches. The slot comes back positive even where the record
// holds it negated.
void NAMPOS(std::string_view name, int& slot, int code, int& index) {
  index = 0;
  slot = 0;
  std::string_view wanted = NameOf(name);
  if (RUNCOM.IPCOMP <= 0) return;
  const ComponentList list(WordStore::Quiet(KK), RUNCOM.IPCOMP);
  int count = list.Count();
  for (int i = 1; i <= count; ++i) {
    const ComponentRecord record = list.Record(i);
    if (record.Path() != code) continue;
    int s = record.NameSlot();
    if (SlotText(s) == wanted) {
      slot = s < 0 ? -s : s;
      index = i;
      return;
    }
  }
}

void FNDNAM(int n, int& index, std::span<const FixedText<32>> names) {
  index = 0;
  if (n <= 1) return;
  index = -1;
  int ip = RUNCOM.IPPATH;
  if (ip <= 0) return;
  int paths = SafeList(ip);
  for (int i = 1; i <= paths; ++i) {
    int from = SafeList(ip + i);
    int to = SafeList(ip + i + 1);
    // Word ip + i holds the start of path i and the next word the start of the one after it; the
    // names lie between, behind one leading word. For n = 3, a path from 100 to 103 fits, with its
    // names at 101 and 102.
    if (to - from - 1 != n - 1) continue;
    bool same = true;
    for (int j = 1; j <= n - 1 && same; ++j) {
      if (static_cast<std::size_t>(j - 1) >= names.size()) {
        same = false;
        break;
      }
      same = SlotText(SafeList(from + j)) == NameOf(names[static_cast<std::size_t>(j - 1)].View());
    }
    if (same) {
      index = i;
      return;
    }
  }
}

// Names are handled in order, and the first one not found ends the work. Empty names, and "0" for
// kinds 1 and 4, are skipped and leave their groups and slots entries untouched.
void NAMTYP(int n, std::span<const FixedText<80>> names, std::span<int> slots, int kind, int path,
            std::span<int> groups) {
  if (groups.empty()) return;
  if (n <= 0) {
    groups[0] = -1;
    return;
  }
  int wantedClass = (kind == 1 || kind == 4) ? 1 : (kind == 2 || kind == 5) ? 2 : 0;
  int ip = RUNCOM.IPSYS;
  // The first word is the highest group number, so the groups run from 0 to g; -1 makes the search
  // find nothing.
  int g = ip > 0 ? SafeList(ip) : -1;
  for (int j = 0; j < n && static_cast<std::size_t>(j) < names.size(); ++j) {
    std::string_view name = NameOf(names[static_cast<std::size_t>(j)].View());
    if (name.empty()) continue;
    if (name == "0" && (kind == 1 || kind == 4)) continue;
    bool found = false;
    for (int v = 0; v <= g && !found; ++v) {
      int from = SafeList(ip + 1 + v);
      int to = SafeList(ip + 2 + v);
      // Each entry is a pair: a word packing class and path, then the name's slot.
      for (int e = from; e + 1 < to && !found; e += 2) {
        int word = SafeList(e);
        if (NameKind(word) != wantedClass || NamePath(word) != path) continue;
        int slot = SafeList(e + 1);
        if (SlotText(slot) == name) {
          found = true;
          if (static_cast<std::size_t>(j) < groups.size()) groups[static_cast<std::size_t>(j)] = v;
          if (static_cast<std::size_t>(j) < slots.size()) slots[static_cast<std::size_t>(j)] = slot;
        } else if (wantedClass == 1) {
          for (int a = 1; a <= kAliasEntries && Aliases.slots(a) != 0; ++a) {
            if (Aliases.slots(a) == slot && Aliases.names(a).Trimmed() == name) {
              found = true;
              if (static_cast<std::size_t>(j) < groups.size()) groups[static_cast<std::size_t>(j)] = v;
              // A match through an alias is reported as the negated alias entry, which sets it
              // apart from a slot number.
              if (static_cast<std::size_t>(j) < slots.size()) slots[static_cast<std::size_t>(j)] = -a;
              break;
            }
          }
        }
      }
    }
    if (!found) {
      groups[0] = -1;
      return;
    }
  }
}

}  // namespace tirmex
