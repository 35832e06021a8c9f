#pragma once
// One clock for the whole window side: the chosen host's (the headless host's virtual clock in
// tests), else the process's monotonic clock. The engine's wall clock reads it too, so code that
// times itself is exact under a scripted test.
#include <cstdint>

#include "platform/win32/win32_types.hpp"

namespace w32 {

std::int64_t ClockMilliseconds();
// The clock for paces that a run looks at many times a step (a table's drawing, the talk with a
// display server): the same clock, perhaps a few milliseconds behind, cheaper to read.
std::int64_t PaceClockMilliseconds();
double ClockSeconds();
DWORD GetTickCount();
// With the headless host, moves the virtual clock by `milliseconds` (input due meanwhile arrives).
void Sleep(DWORD milliseconds);

}  // namespace w32
