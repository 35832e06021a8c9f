#pragma once
// Resets of the work areas of engine/model, called by the subsystem's reset only.

namespace tirmex {

void ResetInterpreterWork();

}  // namespace tirmex
