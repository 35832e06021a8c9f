#pragma once
// The DC analysis's own routines beside PREDC: the initial values of the running analysis and the
// saved solution that a LASTDUMP statement asks for.
#include <span>

namespace tirmex {

// Applies the $INI values of the running analysis (IMODE) to the engine's solution vector: the
// expanded INIT_ triples first, then the pairs, so that a pair for the same variable wins.
void INIVAL();
// Writes the saved solution (LAST.DAT or the LASTDUMP name): one 80-character record
// "name= d.ddddddddddE+xx" per system variable; binary in the input directory, or text by the name
// as given. An open failure is message 147 from the open.
void SAVSOL();
// Estimates node voltages from the sources, the "%" definitions and the values that need no
// unknown, into the solution vector; with ELOCK of the running analysis the estimated variables
// are marked in frozen. False after an evaluation error.
bool VOLTIN(std::span<int> frozen);
// Re-evaluates the $CON constants of a list (its KK head; 0 or below: nothing). False after an error.
bool CONUPD(int list);
// The continuation of METHOD=CONTIN: the listed parameters and component values ramped from zero in
// KONTIN steps, the operating point solved at each. False after the solver's error.
bool CONMET(std::span<int> frozen);

}  // namespace tirmex
