// The user-function library shipped with the system: it registers no function. A library of one's
// own replaces this file (or links its own RegisterLibraryFunctions ahead of the engine's
// libraries: this file holds nothing else, so the linker then leaves it out).
#include "engine/evaluation/user_library.hpp"

namespace tirmex {

void RegisterLibraryFunctions() {}

}  // namespace tirmex
