#pragma once
// The diagnostic sink of the window layer, the widgets and the engine-side services.

namespace tirmex {

void SpyPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SpyFlush();

}  // namespace tirmex
