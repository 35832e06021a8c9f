#pragma once
// The parameter sensitivities of the system variables while an integration runs: the state array
// (history sums during a step, then the sensitivities of the time derivatives), nine history levels
// (level 0 the current point) and the sensitivities that the post-processing pass stores. Variables
// k count from 0 (an absent variable, which reads as 0.0), parameters p from 1. The arrays and their
// reads and writes are engine/sparse/sensitivity_history.hpp.
#include "engine/sparse/sensitivity_history.hpp"

namespace tirmex {

// Allocates for N variables and P parameters, once per run (a second call changes nothing); with P
// of 0 nothing is allocated. False after message 920.
bool AllocateNumIntegration(int N, int P);
// The post-processing pass of the running analysis, its sensitivities cleared first.
void EvalPostOutputs();

}  // namespace tirmex
