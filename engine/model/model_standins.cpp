#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

bool matri(int& work) { return RUNCOM.KSTAT > 0; }
int SystemVariableName(int index, char* text80) {
  std::memset(text80, ' ', 80);
  return 0;
}
void FreeStateValues() {}
void FreeDescription() {}
void FreeDescriptionWork() {}

namespace {
int gEvaluatedRegister = 0;
}  // namespace
int GetEvaluatedRegister() { return gEvaluatedRegister; }
void SetEvaluatedRegister(int address) { gEvaluatedRegister = address; }

}  // namespace tirmex
