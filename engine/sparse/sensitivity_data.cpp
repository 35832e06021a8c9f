// The sensitivity data and the reads the model's evaluation and the outputs make of it.
#include "engine/sparse/sensitivity_data.hpp"

#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

SensitivityStoreData SensitivityData;

namespace {

SensitivityStoreData& gS = SensitivityData;

}  // namespace

// With Q = 3 the codes kRegisterAddressBase + 1 to + 3 pass; the base itself does not.
bool InSensParameterRange(int code) {
  return code > kRegisterAddressBase && static_cast<long>(code) <= static_cast<long>(kRegisterAddressBase) + gS.Q;
}

int GetSensParameterList(int* list) {
  // A null list only asks for the number.
  for (int j = 0; j < gS.P && list != nullptr && j < kSensitivityParameterEntries; ++j) list[j] = gS.parameters(j);
  return gS.P;
}

int SensitivityParameterCode(int, int p) { return p >= 1 && p <= gS.P ? gS.parameters(p - 1) : 0; }

int GetSensDependencies(int n, int* codes) {
  // A DEL is taken to depend on every sensitivity parameter, so its answer skips the dependency
  // lists.
  if (n == kFunctionDel) {
    for (int j = 0; j < gS.P && codes != nullptr; ++j) codes[j] = gS.parameters(j);
    return gS.P;
  }
  // Code NSTF + 1 is the first compiled function, f = 0.
  const int f = n - RUNCOM.NSTF - 1;
  if (f < 0 || f >= gS.F || !gS.dependencyCount.Exists()) return 0;
  const int count = gS.dependencyCount(f);
  // The pool holds register numbers counted from the base; adding it gives the codes that callers
  // compare with parameters.
  for (int i = 0; i < count && codes != nullptr; ++i)
    codes[i] = kRegisterAddressBase + gS.dependencyPool(gS.dependencyStart(f) + i);
  return count;
}

int GetSensOutputCount(int k) {
  return k >= 0 && k < kAnalysisSlotsWithSensitivities ? static_cast<int>(gS.entries[k].Size()) : 0;
}

}  // namespace tirmex
