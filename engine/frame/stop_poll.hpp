#pragma once
// The user's stop requests reach the engine only when it asks: long loops call these polls.

namespace tirmex {

// True when the caller must stop; aborted is 1 when the echo pane reported Abort.
bool REQSTP(int counter, int& aborted);
bool REQSTC(int counter);
// The batch status window's poll as the run status: 1 to go on; a confirmed close is the Abort,
// whichever poll of the run takes the user's answer.
int StatusWindowRunStatus();
// The polls of the ordering and of the output-list builders: false when the run must stop.
bool ECHCNT(int step);
bool ECHCN2(int count, int counter);

// The safe points of a run (an accepted integration step, a DC iteration, a finished sweep point)
// ask whether an interrupt or termination signal came: the run then stops as by Stop in the
// display, keeping what it computed (KSTAT 0, unless it already ends otherwise). True then. Asked
// in every mode, "-B" included, since the signal is the only stop request a script can make.
bool StopOnInterrupt();
// The signal that asked the session to end; 0 for none.
int SessionInterrupt();

}  // namespace tirmex
