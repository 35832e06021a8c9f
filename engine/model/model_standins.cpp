#include <cstring>

#include "engine/frame/resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

bool matri(int& work) { return RUNCOM.KSTAT > 0; }
void SetTableValueBase(double*) {}
void ResetTableStore() {}
void USRINI() {}
int SystemVariableName(int index, char* text80) {
  std::memset(text80, ' ', 80);
  return 0;
}
void FormatErrorContext() {}
void FreeStateValues() {}
void FreeDescription() {}
void FreeTables() {}
void FreeDescriptionWork() {}
void ResetModelRecords(ResetKind) {}

}  // namespace tirmex
