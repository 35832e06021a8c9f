/*
 * Reads the time and sleeps through the current host if there is one and through the system if
 * not, asking for the host again on each call.
 */
#include "platform/win32/clock.hpp"

#include <cmath>
#include <time.h>

#include "platform/clocks.hpp"
#include "platform/win32/host.hpp"

namespace w32 {

std::int64_t ClockMilliseconds() {
  if (Host* host = CurrentHost()) return host->NowMilliseconds();
  return static_cast<std::int64_t>(std::floor(platform::MonotonicSeconds() * 1000.0));
}

std::int64_t PaceClockMilliseconds() {
  if (Host* host = CurrentHost()) return host->PaceMilliseconds();
  return platform::CoarseMonotonicMilliseconds();
}

double ClockSeconds() {
  if (Host* host = CurrentHost()) return host->NowSeconds();
  return platform::MonotonicSeconds();
}

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(ClockMilliseconds()); }

void Sleep(DWORD milliseconds) {
  if (Host* host = CurrentHost()) {
    host->Sleep(milliseconds);
    return;
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early and leaves the remaining time in `ts`, so the loop sleeps just
  // the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace w32
