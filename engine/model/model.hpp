#pragma once
// What the rest of the engine calls of the model processing and expression evaluation.
#include "engine/frame/fixed_types.hpp"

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

// Model expansion of the decoded network: every use of a model replaced by its body. It sets the
// system-variable count (RUNCOM.nVariables); order is 3, or 2 when both component counts it keeps
// are above 0; dcPath / connection: a component other than C and DN / any component joins node 0.
void XPAND(int& order, int& dcPath, int& connection);
struct ExpansionCounts {
  int first = 0;
  int second = 0;
};
extern ExpansionCounts XPNCNT;
// The post-input processing at $$STOP (the function code moved into KK, the post-processing blocks
// relinked, the outputs checked, the sensitivity counts filled).
void INTERM(const Table1<int, 6>& videoMarks);
// Hands the quoted texts to the user-function library.
void USRTXT();
// Releases the work arrays of table interpolation.
void FreeTableWork();
// Writes the model path of a component entry as text; returns the number of parentheses opened.
int GetPathText(int pathWord, int& length, char* text, int size);

}  // namespace tirmex
