#include "engine/compiler/compiler.hpp"

namespace tirmex {

Table1<int, kFunctionCodeWords, 209> KF;
int KFTOP = 0;
Table1<int, NWWCOF, 219> KFADR;

}  // namespace tirmex
