#pragma once
// Descriptions decoded in-process through the end of input (the post-input processing included),
// with lookups in the final layout of KK and VV: components by name, system variables by node name,
// registers by name, and the names of each system variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/compiler/compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

class PostInputSession : public CompilerSession {
 protected:
  static constexpr int B = 100000000;

  static ComponentList Components() { return ComponentList(KK, RUNCOM.IPCOMP); }
  static ComponentRecord Record(int i) { return Components().Record(i); }
  static int Count() { return Components().Count(); }
  // The value register code of component i (its last word).
  static int ValueCode(int i) { return Components().LastWord(i); }
  static double Value(int i) { return VV(ValueCode(i) - B); }
  // The first component of that name in model path `path` (0 when none).
  static int Number(const std::string& name, int path = 0) {
    for (int i = 1; i <= Count(); ++i)
      if (Record(i).Path() == path && SlotText(std::abs(Record(i).NameSlot())) == name) return i;
    return 0;
  }
  // Every component of that name (any path).
  static std::vector<int> All(const std::string& name) {
    std::vector<int> found;
    for (int i = 1; i <= Count(); ++i)
      if (SlotText(std::abs(Record(i).NameSlot())) == name) found.push_back(i);
    return found;
  }
  static int Kind(int i) { return Record(i).Kind(); }
  // The system variable of a node or variable name at the top level (-1 when none).
  static int V(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(4);
    return SYMSRC(name, RUNCOM.range4Start, top, position, kForward, kSearch) == 1 ? position - RUNCOM.range4Start + 1
                                                                                   : -1;
  }
  static int Reg(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(5);
    return SYMSRC(name, RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1
               ? B + position - RUNCOM.rangeStart(5) + 1
               : -1;
  }
  // The names of system variable v (its pairs' name slots as texts).
  static std::vector<std::string> Names(int v) {
    const SystemVariableList list(KK, RUNCOM.IPSYS);
    std::vector<std::string> names;
    for (int e = 1; e <= list.Pairs(v); ++e) names.push_back(SlotText(list.PairSlot(v, e)));
    return names;
  }
};

}  // namespace tirmex
