#include "gui/xlayer/diagnostics.hpp"

#include <cstdarg>
#include <cstdio>

namespace tirmex {

void SpyPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void SpyFlush() { std::fflush(stderr); }

}  // namespace tirmex
