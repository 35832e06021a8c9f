#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/compiler/decoders.hpp"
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

// No variable is explicit before the elimination of explicit variables exists.
int ExplicitVariableClass(int) { return 0; }

// Of the post-input processing, the final code pass runs yet.
void INTERM(const Table1<int, kOutputSlots>&) {
  TraceScope trace("INTERM");
  int regbase = 0;
  TERMIN(std::span<const double>(OuterSweepValues.Data(), kOuterSweepValues + 1), regbase);
}

}  // namespace tirmex
