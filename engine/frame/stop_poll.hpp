#pragma once
// The user's stop requests reach the engine only when it asks: long loops call these polls.

namespace tirmex {

// True when the caller must stop; aborted is 1 when the echo pane reported Abort.
bool REQSTP(int counter, int& aborted);
bool REQSTC(int counter);
// The polls of the ordering and of the output-list builders: false when the run must stop.
bool ECHCNT(int step);
bool ECHCN2(int count, int counter);

}  // namespace tirmex
