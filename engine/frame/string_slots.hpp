#pragma once
// Numbered string slots (texts of at most 31 characters) on which the compiler's name store is
// built, and the small key-value table of the threshold and event decoder.

#include <string>
#include <string_view>

namespace tirmex {

constexpr int kSlotTextMax = 31;

// Told of every change of a slot's text: slot k (from 1) with its former text (nullptr when the slot
// was never written) and its new text; slot 0 (both texts nullptr) when the whole store is emptied.
// The compiler keeps its index of names current through it, whoever writes the slots.
using StringSlotObserver = void (*)(int slot, const char* before, const char* after);
void SetStringSlotObserver(StringSlotObserver observer);

void AllocStringSlots(int n);
int StringSlotCount();
// Stores text into slot k (1 to n); a text longer than 31 characters is cut, in the caller's own
// buffer too. Returns false for a slot outside the store.
bool PutStringSlot(int k, char* text);
// Slot j + 1 (j from 0) holds exactly text.
int CompareStringSlot(int j, const char* text);
// Copies slot k with its NUL into buffer (32 bytes); its length, or 0 for an empty or unknown slot.
int GetStringSlot(int k, char* buffer);
// The text of slot |k| (empty for an empty or unknown slot).
std::string SlotText(int k);
// Stores name into slot k, cut to 31 characters.
void PutSlotName(int k, std::string_view name);

void PutKeyValue(int i, const char* text);
int FormatKeyValue(int i, char* buffer, int size);
int FindKeyValue(const char* key, char* buffer);
int KeyValueCount();

void ResetStringSlots();

}  // namespace tirmex
