#pragma once
// What the rest of the engine calls of the analyses and results.
#include <span>

#include "engine/frame/resets.hpp"
#include "engine/model/model_links.hpp"

namespace tirmex {

void ResetAnalysisRecords(ResetKind kind);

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

// Delays and the step count read by the interpreter.
// x(TIME - tau) of delay `delay` from its history (x itself outside the transient and periodic
// analyses); slope := d x(TIME - tau) / d tau; sensitivityValues[0 .. P - 1] receive the delay
// sensitivities.
double GetDelayedValue(int& delay, double& x, double& tau, double& slope, double* sensitivityValues, int& P);
// The value of a "DEL" reference in the AC analysis, from the argument positions of the value
// stack; a non-zero status when the delay information cannot be set up.
double ACDELY(const int* argumentPositions, int& n1, int& n2, int& width, int& status);
// The integrator's count of accepted time steps (0 at the start of DC and of the transient).
int AcceptedStepCount();

// The names of the engine-side services (the widths in engine/model/model_links.hpp).
// The NUL-ended text (at most 32 characters) of name index k of the compiler's name store; callers
// copy it at once.
const char* GetVariableNameText(int k);
// The printable name of an output item {kind, path index, name index, 0, id, 0, 0} into text
// (kSystemVariableNameChars characters and a NUL); work is scratch of the same size.
void GetSystemVariableName(const int* item, char* text, char* work);

// Sensitivity data.
// The sensitivity parameters of the analysis that drives the sensitivity computation: their number
// P and their ids in list (kSensitivityParameterEntries entries).
int GetSensParameterList(int* list);
// The real and the imaginary row of the P sensitivities of a system variable from the AC results.
void GetACResults(int code, double* row1, double* row2);
// Adds the transport delays of the description to the assembled complex matrix at omega.
void StampACDelays(std::span<double> re, std::span<double> im, double omega);

}  // namespace tirmex
