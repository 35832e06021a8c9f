#include "engine/compiler/compiler.hpp"
#include "engine/frame/record_views.hpp"

namespace tirmex {

Table1<int, kFunctionCodeWords, 209> KF;
int KFTOP = 0;
Table1<int, kFunctionHeads, 219> KFADR;

FunctionCodeView DecodingFunctionCode() { return {KF.Data(), kFunctionCodeWords, KFADR.Data(), NWWCOF}; }

bool CompiledFunctionIsProcedure(int f) {
  // Read only inside the tables: the error report asks this after anything may have gone wrong.
  if (f <= RUNCOM.NSTF || !Table1<int, kFunctionHeads>::InRange(f)) return false;
  int head = KFADR(f);
  if (!Table1<int, kFunctionCodeWords>::InRange(head)) return false;
  return FunctionHead(KF, head).IsProcedure();
}

}  // namespace tirmex
