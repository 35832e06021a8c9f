#pragma once
// The sensitivity parameters' dependences of the compiled functions, which the hand-over works out
// over the run's code after the parameters are marked (the data is engine/sparse/sensitivity_data.hpp).
#include <span>

namespace tirmex {

// The tables of the registers every compiled function reaches, count the named registers. False
// after its own error (messages 800 to 802).
bool GetHiddenParameters(const int& count);
// Per compiled function the sensitivity parameters it depends on; count := the longest list.
void BuildSensDependencies(int& count);
// The hidden-parameter list of compiled function f (numbered from NSTF + 1): register indices,
// ascending; empty outside the compiled functions.
std::span<const int> HiddenParameters(int f);

}  // namespace tirmex
