#pragma once
// What the test library saw of its last calls, and the error text it is to give.
#include <string>

namespace tirmex {

struct LibraryProbe {
  double request = 0;  // x[0] of the last call of GAIN
  double contextValues[4] = {};
  std::string text;  // the last quoted text TXTLEN read
  std::string errorText = "negative argument";
};
extern LibraryProbe Probe;

// Function numbers of the test library after the built-in functions.
constexpr int kGain = 42, kProduct = 43, kFails = 44, kTextLength = 45, kWide = 46, kLongName = 47;

}  // namespace tirmex
