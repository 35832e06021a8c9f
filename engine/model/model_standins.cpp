#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/compiler/decoders.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/control_lists.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

// The bloc partition: until the post-input processing partitions the variables, all in bloc 1.
Table<int, 0, kSystemVariableCapacity> gBlocs;

constexpr int kConditionKind = 20, kJumpKind = 21, kUserBlocKind = 30;
constexpr int kTimeRegisterCode = 1, kFreqRegisterCode = 2, kOmegaRegisterCode = 3, kReservedCodes = 9;
constexpr int kCodeWalkEntries = 2000;

struct DependenceFlags {
  bool time = false, frequency = false, variables = false;
  void Reserved(int code, int B) {
    const int r = code - B;
    if (r == kTimeRegisterCode) time = true;
    if (r == kFreqRegisterCode || r == kOmegaRegisterCode) frequency = true;
  }
};

// A reduced classification of a component, until the component checks exist: what its value
// depends on from its function and its arguments (time, frequency, the system variables). IF
// groups, ACCEPT, sweep and $CON parameters and matrix elements are left as the compiler wrote
// them.
int ReducedTypeWord(const ComponentListView& list, int i, bool ac) {
  const ListView r = list.Record(i);
  const int w = r.Word(1);
  const int kind = std::abs(w) % 1000;
  if (w <= 0 || w > 999 || kind >= kConditionKind || !list.HasFunctionPart(i)) return w;
  const int B = RUNCOM.CodeBoundary;
  DependenceFlags flags;
  const int f = r.Word(ComponentListView::kFunctionAt), n = r.Word(ComponentListView::kArgumentCountAt);
  std::vector<int> args;
  for (int a = 1; a <= n && list.Start(i) + 11 + a < list.End(i) - 1; ++a)
    args.push_back(r.Word(ComponentListView::kArgumentCountAt + a));
  if (f == kFunctionOld || f == kFunctionDel || f == kFunctionRandom || f == kFunctionZeroref) flags.time = true;
  if (f > RUNCOM.NSTF0 && f <= RUNCOM.NSTF && f <= NWWWRK) {
    const int attribute = RUNCOM.libraryFunctionKind(f);
    flags.frequency = flags.frequency || std::abs(attribute) > 1;
    flags.time = flags.time || std::abs(attribute) % 2 == 1;
    flags.variables = flags.variables || attribute < 0;
  }
  if (f > RUNCOM.NSTF && f <= NWWCOD && KK(f) > 0) {
    const int thousands = std::abs(KK(KK(f) + 1)) / 1000;
    flags.time = flags.time || thousands % 2 == 1;
    flags.frequency = flags.frequency || thousands > 1;
    std::vector<int> codes(kCodeWalkEntries, 0);
    int k = 0, del = 0;
    CODSCN(f, codes, k, del);
    for (int c = 0; c < std::min(k, kCodeWalkEntries); ++c)
      if (codes[static_cast<std::size_t>(c)] > B && codes[static_cast<std::size_t>(c)] <= B + kReservedCodes)
        flags.Reserved(codes[static_cast<std::size_t>(c)], B);
  }
  for (int c : args) {
    if (c > 0 && c < B) flags.variables = true;
    if (c > 3 * B) flags.time = true;
    if (c > B && c <= B + kReservedCodes) flags.Reserved(c, B);
  }
  if (flags.variables && (w == 1 || w == 6 || w == 7)) {
    int delAC = 0;
    if (DEPCLS(f, args, delAC) < 2) flags.variables = false;
  }
  int word = kind + (flags.time ? 1000 : 0) + (flags.frequency ? 2000 : 0);
  // Without an AC section a time-dependent element takes part in every iteration.
  const int t = word % 2000;
  if (!ac && t > 1000 && t < 1010) flags.variables = true;
  return flags.variables ? -word : word;
}

// The model-local value codes (2B + k) bound to value entries of their own, per model path: the
// first component of a path with a value gets two new VV entries, and every reference to that value
// within the path (and within the paths nested in it) takes the new code.
bool BindModelValues() {
  const ComponentListView list(KK, RUNCOM.IPCOMP);
  if (!list.Exists()) return true;
  const int B = RUNCOM.CodeBoundary;
  const PathListView paths(KK, RUNCOM.IPPATH);
  const int pathCount = paths.Exists() ? std::max(paths.Count(), 0) : 0;
  auto references = [&](int p) {
    std::vector<int> words;
    for (int level = 1; p > 0 && level <= paths.Levels(p); ++level) words.push_back(paths.ReferenceSlot(p, level));
    return words;
  };
  // Whether path q is path p or nested in it.
  auto within = [&](int q, const std::vector<int>& P) {
    const std::vector<int> Q = references(q);
    return Q.size() >= P.size() && std::equal(P.begin(), P.end(), Q.begin());
  };
  for (int p = 0; p <= pathCount; ++p) {
    std::vector<std::pair<int, int>> bound;  // old value code, new code
    for (int i = 1; i <= list.Count(); ++i) {
      if (list.Record(i).Word(2) != p || std::abs(list.Record(i).Word(1)) >= kJumpKind) continue;
      int& v = list.LastWord(i);
      const auto found = std::find_if(bound.begin(), bound.end(), [v](const auto& b) { return b.first == v; });
      if (found != bound.end()) {
        v = found->second;
        continue;
      }
      if (RUNCOM.registerCount + 2 > NWWREL) {
        ERRMSG(1, 201, " ");
        return false;
      }
      const int fresh = B + RUNCOM.registerCount + 1;
      RUNCOM.registerCount += 2;
      bound.push_back({v, fresh});
      v = fresh;
    }
    if (bound.empty()) continue;
    const std::vector<int> P = references(p);
    auto rebind = [&](int& word) {
      if (word <= 2 * B || word >= 3 * B) return;
      for (const auto& [old, fresh] : bound)
        if (word == old) word = fresh;
    };
    for (int i = 1; i <= list.Count(); ++i) {
      if (p > 0 && !within(list.Record(i).Word(2), P)) continue;
      const bool bloc = std::abs(list.Record(i).Word(1)) % 1000 == kUserBlocKind;
      for (long q = list.Start(i); q < list.End(i) - (bloc ? 0 : 1); ++q) rebind(KK(q));
    }
    for (int k = 1; k <= kAnalysisKinds; ++k) {
      if (RUNCOM.IPINIT(k) <= 0) continue;
      const ExpandedInitialValues triples(KK, RUNCOM.IPINIT(k));
      for (int e = 1; e <= triples.Count(); ++e)
        if (p == 0 || within(triples.Path(e), P)) rebind(triples.ValueCode(e));
    }
  }
  return true;
}

void ClassifyComponents() {
  const ComponentListView list(KK, RUNCOM.IPCOMP);
  if (!list.Exists()) return;
  const bool ac = RUNCOM.KOMAND(4) != 0;
  for (int i = 1; i <= list.Count(); ++i) {
    const int kind = std::abs(list.Record(i).Word(1)) % 1000;
    if (kind == kUserBlocKind || kind == kJumpKind) continue;
    list.Record(i).Word(1) = ReducedTypeWord(list, i, ac);
  }
}

}  // namespace

std::span<const int> BlocPartition() {
  const int n = std::clamp(RUNCOM.nVariables, 0, kSystemVariableCapacity);
  return std::span<const int>(gBlocs.Data(), static_cast<std::size_t>(n) + 1);
}

// No variable is explicit before the elimination of explicit variables exists.
std::span<const int> ExplicitVariableDependencies(int) { return {}; }
std::span<const double> ExplicitVariableDerivatives(int) { return {}; }
bool fexpli(std::span<double>, std::span<const double>, int) { return RUNCOM.KSTAT > 0; }
int ExplicitVariableClass(int) { return 0; }

// Of the post-input processing, the final code pass runs yet.
void INTERM(const Table1<int, kOutputSlots>&) {
  TraceScope trace("INTERM");
  int regbase = 0;
  TERMIN(std::span<const double>(OuterSweepValues.Data(), kOuterSweepValues + 1), regbase);
  gBlocs.Fill(1);
}

// What the post-input processing does not yet do before the equation set-up: the model-local
// values bound, a reduced classification, the constant components with their short circuits, the
// branch currents of resistors and the renumbering.
void FinishPostInput() {
  if (RUNCOM.KSTAT <= 0 || RUNCOM.KKUSED <= 0 || !BindModelValues()) return;
  ClassifyComponents();
  static NodeMergeLists merged;
  static CurrentSensingLists sensed;
  static Table1<int, kNodeClasses> work;
  CONCOM(merged);
  if (RUNCOM.KSTAT <= 0) return;
  int oldcount = 0;
  CURVAR(sensed, oldcount);
  if (RUNCOM.KSTAT <= 0) return;
  if (merged.count > 0) RENUMB(merged, work);
  // Nothing is eliminated as explicit: every variable is implicit.
  RUNCOM.nImplicit = RUNCOM.nVariables;
  gBlocs.Fill(1);
}

}  // namespace tirmex
