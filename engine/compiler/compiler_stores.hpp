#pragma once
// The compiler's stores besides the code registers: the name store (string slots in six ranges with
// II in parallel), the literal pool in VV, the alias table of node names, auxiliary names, the
// lookups of the analysis sections and the counted-list primitives.
#include <span>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

constexpr int kSlotNameMax = 31;
// Registers 1 to 5000 are named by range 5; the pool of literal values follows.
constexpr int kLiteralPoolStart = 5001;

enum SearchDirection { kForward, kBackward };
enum SearchMode { kSearch, kAdd };

// Aliases of node names (ALIAS_NODE statements): a name found here means the slot given with it.
constexpr int kAliasEntries = NWWALI;
struct AliasTable {
  Table1<FixedText<32>, kAliasEntries> names;
  Table1<int, kAliasEntries> slots;  // 0 ends the used part
};
extern AliasTable Aliases;

// 1 when name is in slots low..high (or in the alias table with a slot there), position its slot;
// else 0, and with kAdd the name is stored in slot high + 1 and high raised. No limit is checked:
// callers test the range's end before adding.
int SYMSRC(std::string_view name, int low, int& high, int& position, SearchDirection direction, SearchMode mode);
// The register of value in the literal pool (added when new); 0 when the pool is full.
void INSCON(double value, int& reg);
// Raises counter and writes the auxiliary name "%" + "#" fill + counter into name's first 9 characters.
void INSAUX(std::span<char> name, int& counter);
// The first component of the component list with model path `code` and this name.
void NAMPOS(std::string_view name, int& slot, int code, int& index);
// The model path whose n - 1 model-call names are names[0..n-2]: 0 for the top level (n <= 1),
// -1 when none matches.
void FNDNAM(int n, int& index, std::span<const FixedText<32>> names);
// Finds each name among the system variables of the kind's class and path; groups[0] := -1 when
// one is found nowhere (or n is 0).
void NAMTYP(int n, std::span<const FixedText<80>> names, std::span<int> slots, int kind, int path,
            std::span<int> groups);

// Counted lists: the caller keeps the count.
template <class T, long N, int M>
int LSTGET(const Table1<T, N, M>& list, int i) {
  return list(i);
}
template <class T, long N, int M>
void LSTADD(Table1<T, N, M>& list, int& count, int value) {
  if (count >= 0) ++count;
  list(count < 0 ? -count : count) = value;
}
// Appends an output-code record (record(1) = n, then four head words and n item codes; the count
// word is not copied) to store at top + 1, raising count and writing it into store(head).
template <long N, int M>
void ITMOUT(int& top, int head, int& count, Table1<int, N, M>& store, std::span<const int> record) {
  ++count;
  store(head) = count;
  int items = record.empty() ? 0 : record[0];
  for (int i = 0; i < 4 + items && i + 1 < static_cast<int>(record.size()); ++i)
    store(top + 1 + i) = record[static_cast<std::size_t>(i + 1)];
  top += items + 4;
}

// Empties the literal pool and the alias table for a new decoding.
void ResetLiteralPool();
void ResetAliasTable();

}  // namespace tirmex
