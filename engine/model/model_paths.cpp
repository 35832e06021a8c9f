// Model paths as text: the chain of model references of a model copy, read from the model-path
// list that the model expansion writes (in the list store while the description is compiled, in
// KK after the final code pass), and the names of the system variables by model path.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/control_lists.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

// Path p's name: the names of its model references, each followed by "("; false for no such path.
bool PathName(int p, std::string& name, int& levels) {
  const WordTable store = ControlCodeStore();
  const PathList paths(store, RUNCOM.IPPATH);
  if (!paths.Exists() || p < 1 || p > paths.Count()) return false;
  levels = std::max(paths.Levels(p), 0);
  name.clear();
  for (int level = 1; level <= levels; ++level) name += SlotText(paths.ReferenceSlot(p, level)) + "(";
  return true;
}

}  // namespace

int GetPathName(int p, char* buffer) {
  std::string name;
  int levels = 0;
  if (!PathName(p, name, levels)) return 0;
  const std::size_t n = std::min<std::size_t>(name.size(), kPathNameChars);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return levels;
}

const char* GetPathTextPtr(int p) {
  static std::string text;
  text.clear();
  const WordTable store = ControlCodeStore();
  const PathList paths(store, RUNCOM.IPPATH);
  if (paths.Exists() && p >= 1 && p <= paths.Count()) text = SlotText(paths.ModelSlot(p));
  return text.c_str();
}

int FindPathByName(const char* text) {
  const WordTable store = ControlCodeStore();
  const PathList paths(store, RUNCOM.IPPATH);
  if (!paths.Exists()) return 0;
  std::string name;
  int levels = 0;
  for (int p = 1; p <= paths.Count(); ++p)
    if (PathName(p, name, levels) && name == text) return p;
  return 0;
}

int LookupVariableMember(int g, int& key) {
  const WordTable store = ControlCodeStore();
  const SystemVariableList variables(store, RUNCOM.IPSYS);
  const int b = RUNCOM.CodeBoundary;
  if (!variables.Exists() || g < 0 || g > variables.Count() || variables.Pairs(g) <= 0) {
    key = 0;
    return 0;
  }
  for (int e = 1; e <= variables.Pairs(g); ++e)
    if (std::abs(variables.PairCode(g, e)) % b == key) return variables.PairSlot(g, e);
  key = std::abs(variables.PairCode(g, 1)) % b;
  return variables.PairSlot(g, 1);
}

int GetPathText(int pathWord, int& length, char* text, int size) {
  length = 0;
  std::string name;
  int levels = 0;
  if (size <= 0 || !PathName(pathWord, name, levels) || levels == 0) return 0;
  const int n = std::min(static_cast<int>(name.size()), size - 1);
  std::memcpy(text, name.data(), static_cast<std::size_t>(n));
  text[n] = '\0';
  length = n;
  return levels;
}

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
