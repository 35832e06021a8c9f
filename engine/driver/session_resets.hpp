#pragma once
// The resets that reach every subsystem. Each subsystem resets its own records; these call them in
// layer order, the window side's through the window port.
namespace tirmex {

// Session reset: every engine record to its empty state. It first connects the layers, so every
// session start (the program's, a test's, a fuzz run's) runs on the real routines.
void CLRCOM();
// Per-run reset before a further run: clears what belongs to one run and restores the start-up copies.
void ResetForNextRun();

}  // namespace tirmex
