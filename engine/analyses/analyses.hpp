#pragma once
// What the rest of the engine calls of the analyses and results.

namespace tirmex {

bool conel();
void Compute();
// Printable name of system variable `index` into an 80-character text; its length is returned.
int SVNAME(int index, char* text80);
// Writes the list of system variables to the console and output-file units.
void VNAMES();
// The display text of an internal matrix element name (NUL-ended) into a 20-character text; its length.
int MakeElementName(const char* name, char* text20);
// The transient integrator's last step (0 when no transient step was taken).
double LastTimeStep();
void FreePeriodicStore();
void FreeNumIntegration();
void FreeDelayTables();
void FreeSensSpace();
void FreeOutputLists();
void FreeACResults();

}  // namespace tirmex
