#pragma once
// The clocks of the run: processor time, a monotonic elapsed-time clock, and the local date and time.
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Processor time of the process (user + system) in hundredths of a second.
std::uint32_t CpuHundredths();
// Seconds of a monotonic clock: differences never go negative (not even across midnight).
double MonotonicSeconds();
// Milliseconds of the same clock as the system last ticked it (a few milliseconds behind at most),
// for paces that a run looks at many times a step: far cheaper to read than the exact clock.
std::int64_t CoarseMonotonicMilliseconds();
// The local time now formatted with strftime in the C locale (English month names).
std::string FormatLocalTime(const char* pattern);
// The same for a given calendar time (several texts of one instant).
std::string FormatLocalTime(const char* pattern, std::time_t when);

}  // namespace platform
