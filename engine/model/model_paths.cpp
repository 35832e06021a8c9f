// Model paths as text: the chain of model references of a model copy, read from the model-path
// list that the model expansion leaves in the list store.
#include <algorithm>
#include <cstring>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

int GetPathText(int pathWord, int& length, char* text, int size) {
  length = 0;
  const int ip = RUNCOM.IPPATH;
  auto word = [](long i) { return Table1<int, kListStoreWords>::InRange(i) ? ListStore.word(i) : 0; };
  if (ip <= 0 || pathWord < 1 || pathWord > word(ip) || size <= 0) return 0;
  const int from = word(ip + pathWord), to = word(ip + pathWord + 1);
  if (from < 1 || to <= from) return 0;
  int written = 0;
  for (int p = from + 1; p < to; ++p) {
    char name[kSlotTextMax + 1] = {};
    const int n = GetStringSlot(word(p), name);
    for (int i = 0; i < n && written < size - 1; ++i) text[written++] = name[i];
    if (written < size - 1) text[written++] = '(';
  }
  text[written] = '\0';
  length = written;
  return to - from - 1;
}

void COLIST(Table1<int, 400>& record, int path) {
  const int ip = RUNCOM.IPSYS;
  auto word = [](long i) { return Table1<int, kListStoreWords>::InRange(i) ? ListStore.word(i) : 0; };
  int count = 0;
  const int g = ip > 0 ? word(ip) : 0;
  // The buffer bounds the list: words 7 to 400.
  for (int v = 1; v <= g && count < 400 - 6; ++v) {
    const int from = word(ip + 1 + v), to = word(ip + 2 + v);
    if (to <= from + 1) continue;
    const int kind = NameKind(word(from));
    if (kind != 1 && kind != 4) continue;
    bool onPath = path == 0;
    for (int e = from; e + 1 < to && !onPath; e += 2) onPath = NamePath(word(e)) == path;
    if (onPath) record(7 + count++) = v;
  }
  record(1) = count + 1;
  record(6) = count;
}

}  // namespace tirmex
