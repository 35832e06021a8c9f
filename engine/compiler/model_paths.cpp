// The node variables of a model path, read from the system-variable list that the model expansion
// writes (in the list store while the description is compiled, in KK after the final code pass).
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/compiler/control_lists.hpp"

namespace tirmex {

void COLIST(Table1<int, 400>& record, int path) {
  const WordTable store = ControlCodeStore();
  const SystemVariableList variables(store, RUNCOM.IPSYS);
  int count = 0;
  const int g = variables.Exists() ? variables.Count() : 0;
  // The buffer bounds the list: words 7 to 400.
  for (int v = 1; v <= g && count < 400 - 6; ++v) {
    if (variables.Pairs(v) <= 0) continue;
    const int kind = NameKind(variables.PairCode(v, 1));
    if (kind != 1 && kind != 4) continue;
    bool onPath = path == 0;
    for (int e = 1; e <= variables.Pairs(v) && !onPath; ++e) onPath = NamePath(variables.PairCode(v, e)) == path;
    if (onPath) record(7 + count++) = v;
  }
  record(1) = count + 1;
  record(6) = count;
}

}  // namespace tirmex
