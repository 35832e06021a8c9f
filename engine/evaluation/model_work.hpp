#pragma once
// Resets of the work areas of engine/evaluation, called by the model's reset only.

namespace tirmex {

void ResetInterpreterWork();

}  // namespace tirmex
