#include <cstdio>
#include <cstring>
#include <string>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"

namespace tirmex {

bool conel() { return RUNCOM.KSTAT > 0; }
void Compute() {}
int SVNAME(int index, char* text80) {
  std::memset(text80, ' ', 80);
  return 0;
}
void VNAMES() {}
int MakeElementName(const char* name, char* text20) {
  int n = 0;
  while (n < 20 && name[n] != '\0') {
    text20[n] = name[n];
    ++n;
  }
  return n;
}
double LastTimeStep() { return 0.0; }
void StampACDelays(std::span<double>, std::span<double>, double) {}
void FreePeriodicStore() { FreePeriodicSteps(); }
void FreeNumIntegration() {}
void FreeDelayTables() {}
void FreeSensSpace() {}
void FreeOutputLists() {}
void FreeACResults() {}
double GetDelayedValue(int&, double& x, double&, double& slope, double* sensitivityValues, int& P) {
  slope = 0.0;
  for (int p = 0; p < P; ++p) sensitivityValues[p] = 0.0;
  return x;
}
double ACDELY(const int*, int&, int&, int&, int& status) {
  status = 0;
  return 0.0;
}
int AcceptedStepCount() { return 0; }
const char* GetVariableNameText(int k) {
  static std::string text;
  text = SlotText(k);
  return text.c_str();
}
// The printable name of a register item is its own name until the name lists print paths.
void GetSystemVariableName(const int* item, char* text, char*) {
  std::snprintf(text, kSystemVariableNameChars + 1, "%s", GetVariableNameText(item[2]));
}
int GetSensParameterList(int*) { return 0; }
void GetACResults(int, double*, double*) {}
void ResetAnalysisRecords(ResetKind) {}

}  // namespace tirmex
