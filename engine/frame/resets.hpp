#pragma once
// Each subsystem resets its own session records: the session reset empties them, the per-run reset
// clears what belongs to one run and keeps what belongs to the session.

namespace tirmex {

enum class ResetKind { Session, NextRun };

void ResetFrameRecords(ResetKind kind);     // engine/frame
void ResetCompilerRecords(ResetKind kind);  // engine/compiler
void ResetModelRecords(ResetKind kind);     // engine/model
void ResetAnalysisRecords(ResetKind kind);  // engine/analyses
void ResetWindowRecords(ResetKind kind);    // gui: the real-time display's engine-side texts

}  // namespace tirmex
