#include <cstring>

#include "engine/frame/runcom.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

bool matri(int& work) { return RUNCOM.KSTAT > 0; }
void USRINI() {}
int SystemVariableName(int index, char* text80) {
  std::memset(text80, ' ', 80);
  return 0;
}
void FormatErrorContext() {}
void FreeStateValues() {}
void FreeDescription() {}
void FreeDescriptionWork() {}

// Of the post-input processing, only the coefficient store is handed over yet.
void INTERM(const Table1<int, kOutputSlots>&) { AppendCoefficientStore(); }
void USRTXT() {}

double USRFUN(Table1<double, kInterpreterWords, 502>&, Table1<double, kMaxArgumentSlots, 516>&,
              const Table1<int, kMaxArgumentSlots, 516>&, int&, int& status, int&) {
  status = 1;
  return 0.0;
}

}  // namespace tirmex
