#pragma once
// Interrupt and termination signals (SIGINT, SIGTERM) of a running program. The first one is only
// noted: the program ends at its next safe point, where what it computed is complete and its files
// can be closed whole. A second one (a second or more after the first), or one that comes while the
// program waits for a person (no safe point comes then), ends the process at once, as the signal
// would by default.

namespace platform {

// Catches SIGINT and SIGTERM from now on. Harmless to call again.
void CatchInterrupts();
// The signal noted since the program started (or since ForgetInterrupt); 0 for none.
int InterruptSignal();
// The name of a caught signal ("SIGINT", "SIGTERM"); "signal" for any other.
const char* InterruptName(int signal);
// The exit status of a process that ends on the signal: 128 + its number.
int InterruptExitStatus(int signal);
// Called where the program waits for a person: a noted signal ends the process now, after the
// lines written so far have reached their files.
void EndAtOnceIfInterrupted();
// Forgets a noted signal (tests).
void ForgetInterrupt();

}  // namespace platform
