#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

namespace {

// One record of the keyed display store: an analysis range, the swept register and its name.
struct DisplayRecord {
  bool exists = false;
  double values[4] = {};
  int integer = 0;
  char name[kDisplayNameBytes] = {};
};
struct DisplayListEntry {
  int integer = 0;
  char name[kDisplayNameBytes] = {};
};
struct DisplayList {
  int capacity = 0;
  int count = 0;
  DisplayListEntry entries[kDisplayNameBytes / 8] = {};  // a kind has at most a few ACCEPT parameters
};
struct KeyedDisplayStore {
  DisplayRecord defaultRecord;
  DisplayRecord keyed[kDisplayKeys];
  DisplayList lists[kDisplayKeys];
  int changed = 0;
};
KeyedDisplayStore gStore;

constexpr int kListRoom = kDisplayNameBytes / 8;

void CopyName(char* to, const char* from) {
  std::size_t n = from != nullptr ? strnlen(from, kDisplayNameBytes - 1) : 0;
  if (n > 0) std::memcpy(to, from, n);
  to[n] = '\0';
}

// The low byte of a key word names the slot; anything outside 1 .. 4 names none.
int SlotOf(int key) {
  const int k = key & 0xff;
  return key >= 1 && k >= 1 && k <= kDisplayKeys ? k - 1 : -1;
}

void Store(DisplayRecord& r, const double* values, int integer, const char* name) {
  r.exists = true;
  for (int i = 0; i < 4; ++i) r.values[i] = values[i];
  r.integer = integer;
  CopyName(r.name, name);
}

void Give(const DisplayRecord& r, double* values, int& integer, char* name) {
  for (int i = 0; i < 4; ++i) values[i] = r.exists ? r.values[i] : 0.0;
  integer = r.exists ? r.integer : 0;
  CopyName(name, r.exists ? r.name : "");
}

// The display name of a referenced parameter and its register index.
int NameOf(int code, int kind, char* name) {
  char text[kDisplayNameBytes] = {};
  int length = 0;
  const int index = INSNAM(code, kind, std::span<char>(text, kDisplayNameBytes - 1), length);
  length = std::clamp(length, 0, kDisplayNameBytes - 1);
  std::memcpy(name, text, static_cast<std::size_t>(length));
  name[length] = '\0';
  return index;
}

// The sweep and ACCEPT definitions of the run, in the keyed store.
void StoreSweepsAndAccepts() {
  char name[kDisplayNameBytes] = {};
  if (RUNCOM.dcSweepCode != 0) {
    const int index = NameOf(RUNCOM.dcSweepCode, RUNCOM.dcSweepKind, name);
    StoreDefaultRecord(RUNCOM.dcSweepValues.Data(), index, name);
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    const int p = RUNCOM.IPACC(1, k);
    if (p > 0) {
      const int n = KK(p);
      for (int e = 1; e <= n; ++e) {
        const int index = NameOf(KK(p + 2 * e), KK(p + 2 * e - 1), name);
        AddKeyedListEntry(n, index, k, name);
      }
    }
    const int q = RUNCOM.IPSWEP(1, k);
    if (q > 0) {
      const int index = NameOf(KK(q + 2), KK(q + 1), name);
      double range[4];
      for (int i = 0; i < 4; ++i) range[i] = VV(RUNCOM.IPSWEP(3, k) + i);
      StoreKeyedRecord(range, index, k, name);
    }
  }
}

// Every range that an analysis of the run will step must be steppable: a zero step or a
// logarithmic range through zero would divide by zero or never end. The name of the first range
// that cannot be stepped (into name), or false when all can.
bool UnsteppedRange(char* name) {
  double start = 0, stop = 0, step = 0, factor = 0;
  int n = 0;
  double values[4];
  int index = 0;
  if (RUNCOM.KOMAND(kDcKind) > 0 && GetDefaultRecord(values, index, name) != 0 &&
      !STEPNO(values, start, stop, step, factor, n))
    return true;
  if (RUNCOM.KOMAND(kAcKind) > 0) {
    const AnalysisInterval ac(kAcKind);
    const double range[4] = {ac.Start(), ac.Stop(), ac.Step(), ac.Logarithmic()};
    std::strcpy(name, "FREQ");
    if (!STEPNO(range, start, stop, step, factor, n)) return true;
  }
  for (int k = 1; k <= kAnalysisKinds; ++k)
    if (GetKeyedRecord(k, values, index, name) != 0 && !STEPNO(values, start, stop, step, factor, n)) return true;
  return false;
}

// The constant part of the Jacobian; false at the first failure, whose error the callee recorded.
// stopped is set when an evaluation recorded an error without failing.
bool BuildConstantPart(bool& stopped) {
  if (linalloc() == 0) return false;
  if (RUNCOM.IECHO != 0 && Windows().IsRunDisplayUp() == 0) SetEvaluationEcho(2);
  const std::span<double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
  SetSolutionVectors(x, xdot);
  if (RUNCOM.KOMAND(kDcKind) > 0 || RUNCOM.KOMAND(kTransientKind) > 0 || RUNCOM.KOMAND(kPeriodicKind) > 0) {
    const int kept = RUNCOM.IMODE;
    if (!jaceval(1, 0, 0)) return false;
    if (RUNCOM.KSTAT <= 0) {
      stopped = true;
      return false;
    }
    if (!fexpli(x, xdot, 1)) return false;
    RUNCOM.IMODE = kept;
  }
  if (!StampIncidenceEntries() || !jaceval(1, 1, 0)) return false;
  if (RUNCOM.KSTAT <= 0) {
    stopped = true;
    return false;
  }
  StampComponentsFixedPart();
  DWRITE(RUNCOM.ConsoleUnit(), 2, "TERMINATED");
  return true;
}

// conel's error by local index.
enum ConelError { kUnsteppedRange = 1 };  // 652: a sweep range that cannot be stepped
constexpr int kRangeNotStepped = 652;

}  // namespace

void ClearDisplayStore() { gStore = KeyedDisplayStore{}; }

void StoreDefaultRecord(const double* values, const int& integer, const char* name) {
  Store(gStore.defaultRecord, values, integer, name);
}

void StoreKeyedRecord(const double* values, const int& integer, const int& key, const char* name) {
  const int s = SlotOf(key);
  if (s < 0) return;
  Store(gStore.keyed[s], values, integer, name);
  gStore.changed = 1;
}

void AddKeyedListEntry(const int& capacity, const int& integer, const int& key, const char* name) {
  const int s = SlotOf(key);
  if (s < 0) return;
  DisplayList& list = gStore.lists[s];
  if (list.count == 0) list.capacity = std::clamp(capacity, 0, kListRoom);
  if (list.count >= list.capacity) return;
  list.entries[list.count].integer = integer;
  CopyName(list.entries[list.count].name, name);
  ++list.count;
  gStore.changed = 1;
}

int KeyedListCount(const int& key) {
  const int s = key >= 1 && key <= kDisplayKeys ? key - 1 : -1;
  return s < 0 ? 0 : gStore.lists[s].count;
}

void GetKeyedListEntry(const int& key, const int& j, int& integer, char* name) {
  const int s = key >= 1 && key <= kDisplayKeys ? key - 1 : -1;
  if (s < 0 || j < 1 || j > gStore.lists[s].count) {
    integer = 0;
    CopyName(name, "");
    return;
  }
  integer = gStore.lists[s].entries[j - 1].integer;
  CopyName(name, gStore.lists[s].entries[j - 1].name);
}

int GetDefaultRecord(double* values, int& integer, char* name) {
  Give(gStore.defaultRecord, values, integer, name);
  return gStore.defaultRecord.exists ? 1 : 0;
}

int GetKeyedRecord(const int& key, double* values, int& integer, char* name) {
  if (key < 0) return 0;
  const int s = SlotOf(key);
  const DisplayRecord empty;
  const DisplayRecord& r = s < 0 ? empty : gStore.keyed[s];
  Give(r, values, integer, name);
  return r.exists ? 1 : 0;
}

int StoreChanged() { return gStore.changed; }

bool conel() {
  TraceScope trace("conel");
  bool stopped = false;
  if (RUNCOM.KSTAT > 0) {
    VV(2) = AnalysisInterval(kAcKind).Start();
    VV(3) = VV(2) * 6.283185307179586;
    ClearDisplayStore();
    StoreSweepsAndAccepts();
    char name[kDisplayNameBytes] = {};
    if (UnsteppedRange(name)) ERRMSG(kUnsteppedRange, kRangeNotStepped, name);
  }
  if (RUNCOM.KSTAT > 0) {
    if (RUNCOM.intervalFileName.Trimmed().empty()) RUNCOM.intervalFileName.Set("FORT7");
    DWRITE(RUNCOM.ConsoleUnit(), 2, " CONSTANT PART OF JACOBIAN");
    BuildConstantPart(stopped);
  }
  if (!stopped) {
    if (RUNCOM.KSTAT <= 0)
      for (int k = 1; k <= kAnalysisKinds; ++k) RUNCOM.KOMAND(k) = 0;
    if (Description.N == 0) RUNCOM.lastDumpRequest = 0;
    ELTIME("Equation generation");
    CVIDEO();
    for (int c = 1; c <= 5; ++c) ERRCOM.statementText(c) = '#';
  }
  SetEvaluationEcho(-1);
  return RUNCOM.KSTAT > 0;
}

namespace {

// What the penalty stamps of CLINMK overwrote, in the order saved: a G coefficient (by pattern
// position) or a fixed term (by row) with its value before them.
struct HeldEntry {
  bool fixedTerm = false;
  int at = 0;
  double value = 0.0;
};
std::vector<HeldEntry> gHeldEntries;

void SaveHeldEntries(int a, int b) {
  LinearCoefficientStoreRecord& store = LinearCoefficientStore;
  for (const int row : {a, b}) {
    if (row < 1 || row > store.order || !store.fixedTerm.InRange(row)) continue;
    gHeldEntries.push_back({true, row, store.fixedTerm(row)});
    for (const int column : {a, b})
      if (const int p = FindPatternPosition(row, column); p > 0 && store.linearG.InRange(p))
        gHeldEntries.push_back({false, p, store.linearG(p)});
  }
}

// Back in reverse order, so that an entry saved twice ends with its first value.
void RestoreHeldEntries() {
  LinearCoefficientStoreRecord& store = LinearCoefficientStore;
  for (auto e = gHeldEntries.rbegin(); e != gHeldEntries.rend(); ++e) {
    if (e->fixedTerm && store.fixedTerm.InRange(e->at)) store.fixedTerm(e->at) = e->value;
    if (!e->fixedTerm && store.linearG.InRange(e->at)) store.linearG(e->at) = e->value;
  }
  gHeldEntries.clear();
}

}  // namespace

void CLINMK(const double& scale) {
  // The removal puts back the coefficients the stamps changed: subtracting a penalty of 1e4 times
  // the largest conductance again would leave its rounding in the small conductances beside it.
  if (scale < 0.0 && !gHeldEntries.empty()) {
    RestoreHeldEntries();
    return;
  }
  if (scale > 0.0) gHeldEntries.clear();
  const double F = scale * 10000.0;
  if (RUNCOM.INITL(kDcKind) <= 0) return;
  const InitialValueList pairs(KK, RUNCOM.INITL(kDcKind));
  const ComponentList components;
  for (int e = 1; e <= pairs.Count(); ++e) {
    if (pairs.Variable(e) >= 0) continue;
    const ComponentRecord r = components.Record(-pairs.Variable(e));
    const double value = VV(pairs.ValueCode(e) - RUNCOM.CodeBoundary);
    // A type word with flags is no plain capacitor or inductor.
    if (r.TypeWord() == kTypeC) {
      if (scale > 0.0) SaveHeldEntries(r.Connection(1), r.Connection(2));
      StampReactiveElement(value, F, r.Connection(1), r.Connection(2));
    } else if (r.TypeWord() == kTypeL) {
      if (scale > 0.0) SaveHeldEntries(r.Connection(3), 0);
      StampReactiveElement(value, F, r.Connection(3), 0);
    }
  }
}

}  // namespace tirmex
