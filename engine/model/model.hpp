#pragma once
// What the rest of the engine calls of the model processing and expression evaluation.

namespace tirmex {

// Set-up of the equation system of the compiled description.
bool matri(int& work);
// The table store: its value base for the run, and its reset between runs.
void SetTableValueBase(double* base);
void ResetTableStore();
// Registers the user-library functions after the built-in ones (the session start).
void USRINI();
// Printable name of system variable `index` (its length is returned).
int SystemVariableName(int index, char* text80);
// Formats where in the engine-side description an error arose, as extra lines of the error record.
void FormatErrorContext();
// Release of the engine-side description at the end of a run.
void FreeStateValues();
void FreeDescription();
void FreeTables();
void FreeDescriptionWork();

}  // namespace tirmex
