#pragma once
// Resets of the work areas of engine/evaluation, called by the model's reset only.

namespace tirmex {

void ResetInterpreterWork();
// The segment tables of the "PWL#" elements (pwl_segments.hpp), cleared.
void ResetPwlTables();

}  // namespace tirmex
