#pragma once
// The session start: everything the compiler and the analyses expect to find ready, the banner, the
// windows or the batch status window, and the output listing.
#include <string>

#include "engine/frame/function_code.hpp"

namespace tirmex {

constexpr const char* kVersion = "4.15";
constexpr int kReservedNames = 45;
constexpr int kStringRegisters = 20;

struct ReservedName {
  const char* name;
  double value;
};
extern const ReservedName ReservedNameTable[kReservedNames];

// Names and argument counts of the built-in functions, in the order of their numbers.
struct BuiltinFunction {
  BuiltinFunctionNumber number;
  const char* name;
  int args;
};
extern const BuiltinFunction BuiltinFunctionTable[kBuiltinFunctions];

// commandText: empty for the process's own command line.
void STARTU(const char* commandText);
// The session's start stamp: "%d %b %Y %H:%M:%S" (20 characters).
std::string CDATE();
// The first state of RANDOM's generator from the time of day "hhmmss": 10 ss + 10000 mm +
// 10000000 hh + 1000000001 (a field that is not two digits counts 0).
int RandomSeedOfTime(const std::string& hhmmss);
// The build's six-character version date.
const char* VersionDate();

}  // namespace tirmex
