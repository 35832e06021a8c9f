#pragma once
// The run's sensitivity data: the specifications of the analysis kinds, the sensitivity parameters
// and their numbering, which registers every compiled function depends on, the printable entries of
// each analysis slot, and the work arrays of the sensitivity solve. The analyses fill it at the
// hand-over and solve with it (sensitivity_store.hpp); the model's evaluation reads it directly.
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// The sensitivity parameters an analysis may have.
constexpr int kSensitivityParameterEntries = 2000;
constexpr int kSensEntryNameChars = 40;
constexpr int kAnalysisSlotsWithSensitivities = 4;  // DC, transient, periodic, AC

// One specification of an analysis kind, and one printable entry of an analysis slot.
struct SensSpec {
  int itemCode = 0;
  int parameterCode = 0;
  int itemKind = 0;
};
struct SensEntry {
  int parameterCode = 0;
  int path = 0;
  int nameCode = 0;
  char name[kSensEntryNameChars + 1] = {};
};

struct SensitivityStoreData {
  int Q = 0;  // pooled constants: the registers that may be parameters
  int P = 0;
  int driving = 0;
  RunArray<SensSpec> specs;
  int kindCount[kAnalysisSlotsWithSensitivities] = {};
  int kindFirst[kAnalysisSlotsWithSensitivities] = {};
  RunArray<int> parameters;  // register codes, parameter j at j
  // Hidden-parameter and dependency lists of the compiled functions (f from 0).
  int F = 0, R = 0;
  RunArray<int> hiddenCount, hiddenStart, hiddenPool;
  RunArray<int> dependencyCount, dependencyStart, dependencyPool;
  RunArray<int> delays;  // 1 when the function reaches a DEL, itself or through what it calls
  // Printable entries per slot, the two value buffers.
  RunArray<SensEntry> entries[kAnalysisSlotsWithSensitivities];
  RunArray<int> entryColumns[kAnalysisSlotsWithSensitivities];  // the parameter of each entry
  RunArray<double> values, values2;
  // The solve: P columns of N + 1, the extra column, the registers the right-hand sides visit.
  int N = 0;
  RunArray<double> work, extra;
  RunArray<int> sourceRegisters;
  bool sourcesListed = false;
};
extern SensitivityStoreData SensitivityData;

// Whether a register code is one of the pooled constants that may be parameters.
bool InSensParameterRange(int code);
// The sensitivity parameters of the analysis that drives the sensitivity computation: their number
// P and their ids in list (kSensitivityParameterEntries entries).
int GetSensParameterList(int* list);
// The register code of parameter p (from 1); 0 beyond the parameters.
int SensitivityParameterCode(int kind, int p);
// The register codes of the sensitivity parameters that compiled function f depends on; their number.
int GetSensDependencies(int f, int* list);
// The number of sensitivity entries of analysis slot 0 DC, 1 transient, 2 periodic, 3 AC.
int GetSensOutputCount(int slot);

}  // namespace tirmex
