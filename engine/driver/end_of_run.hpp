#pragma once
// The end of a run: the error report or the statistics, the time table and the final line, the
// closing of the work units and the release of the run's storage.

namespace tirmex {

void ETERM();
void ReleaseAll();

}  // namespace tirmex
