/*
 * Reads the system's processor, monotonic and calendar clocks and turns each reading into the unit
 * or text its callers use. The functions keep no state between calls, so they may be called in any
 * order.
 */
#include "platform/clocks.hpp"

#include <clocale>
#include <ctime>
#include <locale.h>
#include <sys/resource.h>
#include <time.h>

namespace platform {

std::uint32_t CpuHundredths() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // The two microsecond parts may add up to more than a second without harm: 0.7 s user and 0.6 s
  // system give 1300000 us, hence 130 hundredths.
  std::uint64_t us = static_cast<std::uint64_t>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000u +
                     static_cast<std::uint64_t>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  return static_cast<std::uint32_t>(us / 10000u);
}

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::int64_t CoarseMonotonicMilliseconds() {
  timespec ts{};
  // Falls back to the exact clock where the coarse one cannot be read.
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string FormatLocalTime(const char* pattern) { return FormatLocalTime(pattern, std::time(nullptr)); }

std::string FormatLocalTime(const char* pattern, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[128];
  // Month names must be the English ones whatever the user's locale.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::size_t n = c != static_cast<locale_t>(0) ? strftime_l(buf, sizeof buf, pattern, &local, c)
                                                : std::strftime(buf, sizeof buf, pattern, &local);
  if (c != static_cast<locale_t>(0)) freelocale(c);
  // When the text and its terminator do not fit in buf, n is 0 and the result is empty.
  return std::string(buf, n);
}

}  // namespace platform
