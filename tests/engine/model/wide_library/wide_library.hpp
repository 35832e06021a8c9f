#pragma once
// The shape of the 40-function test library.
namespace tirmex {

constexpr int kWideLibraryFunctions = 40;
constexpr int WideLibraryArguments(int k) { return 1 + k % 3; }

}  // namespace tirmex
