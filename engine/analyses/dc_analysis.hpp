#pragma once
// The DC analysis's own routines beside PREDC: the initial values of the running analysis and the
// saved solution that a LASTDUMP statement asks for.
namespace tirmex {

// Applies the $INI values of the running analysis (IMODE) to the engine's solution vector: the
// expanded INIT_ triples first, then the pairs, so that a pair for the same variable wins.
void INIVAL();
// Writes the saved solution (LAST.DAT or the LASTDUMP name): one 80-character record
// "name= d.ddddddddddE+xx" per system variable; binary in the input directory, or text by the name
// as given. An open failure is message 147 from the open.
void SAVSOL();

}  // namespace tirmex
