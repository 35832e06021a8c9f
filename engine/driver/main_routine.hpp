#pragma once
// The engine's entry, its main routine with the run loop, and one run.

namespace tirmex {

int ETMAIN();
int TIRMEX(const char* commandText);
bool NXTRUN();
void trxwrk(double* runRegisterBase);
bool NEWRUN();
void CopyDescriptionLines();

// The session's final status for the process: 0 after a clean end, 1 when the last run ended with
// an error (a failure must not look like success to a script).
int SessionExitStatus();
void SetSessionExitStatus(int status);

}  // namespace tirmex
