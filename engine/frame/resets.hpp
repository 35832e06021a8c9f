#pragma once
// Each subsystem resets its own session records: the session reset empties them, the per-run reset
// clears what belongs to one run and keeps what belongs to the session.

namespace tirmex {

enum class ResetKind { Session, NextRun };

// The frame's records. The other subsystems declare theirs in their own headers; the resets that
// reach them all (CLRCOM, ResetForNextRun) belong to the run driver.
void ResetFrameRecords(ResetKind kind);

}  // namespace tirmex
