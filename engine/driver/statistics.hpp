#pragma once
// The operation statistics written at the end of a run without error.

namespace tirmex {

void OPSTAT();
// True when any output list of analysis kinds 1 to 5 exists (the listing then holds results).
bool AnyOutputListExists();

}  // namespace tirmex
