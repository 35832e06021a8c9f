// The sensitivity store: the specifications of the analysis kinds taken over at the hand-over, the
// numbering of the sensitivity parameters, the registers each compiled function depends on, the
// printable entries of each slot, the work arrays of the solve and the right-hand sides of the
// sensitivity equations.
#include "engine/analyses/sensitivity_store.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "engine/solvers/sensitivity_solve.hpp"

namespace tirmex {

namespace {

constexpr int kCommonGroup = kDescriptionSlot;      // the entries every analysis has
// A call word of a compiled function inside a body; stores and jumps lie further down.
constexpr int kLowestCallWord = -10000;

SensitivityStoreData& gS = SensitivityData;

// The specification table of the compiler: columns 1 to 5 of entry i of group g (1 to 5).
struct SpecificationTable {
  int Kind(int i, int g) const { return SensitivityLists.type(i, g); }
  int Item(int i, int g) const { return SensitivityLists.code(i, g); }
  int Parameter(int i, int g) const { return SensitivityLists.valueCode(i, g); }
  int Path(int i, int g) const { return SensitivityLists.path(i, g); }
  int Name(int i, int g) const { return SensitivityLists.nameSlot(i, g); }
};

int GroupCount(const int* counts, int g) {
  return counts != nullptr ? std::clamp(counts[g - 1], 0, kSensitivityPairs) : 0;
}

bool InParameterRange(int code) { return InSensParameterRange(code); }

int FunctionCount() { return std::max(RUNCOM.rangeTop(1) - RUNCOM.NSTF, 0); }

// The register indices that function f (from 0) refers to directly, the compiled functions it
// calls, and whether its body calls DEL.
void DirectReferences(int f, std::vector<int>& registers, std::vector<int>& callees, bool& delays) {
  registers.clear();
  callees.clear();
  delays = false;
  const int n = RUNCOM.NSTF + f + 1;
  if (!Table1<int, NWWCOD>::InRange(n)) return;
  const int h = KK(n);
  if (h < 0) {  // a table: the codes its entries refer to
    int code = 0, restart = 1;
    while (NextTableReference(-1 - h, code, restart) != 0)
      if (code > kRegisterAddressBase && code - kRegisterAddressBase <= gS.R) registers.push_back(code - kRegisterAddressBase);
    return;
  }
  if (h == 0 || !Table1<int, NWWCOD>::InRange(h)) return;
  const FunctionHead head(WordStore::Quiet(KK), h);
  const int last = std::min(head.End() - 1, NWWCOD);
  for (int p = std::max(head.BodyStart(), 1); p <= last; ++p) {
    const int w = KK(p);
    if (w > kRegisterAddressBase && w - kRegisterAddressBase <= gS.R) {
      registers.push_back(w - kRegisterAddressBase);
    } else if (w < 0 && w > kLowestCallWord && CodeRanges::IsCallWord(w)) {
      const int called = CodeRanges::FunctionOfCallWord(w);
      delays = delays || called == kFunctionDel;
      if (called > RUNCOM.NSTF && called - RUNCOM.NSTF <= gS.F) callees.push_back(called - RUNCOM.NSTF - 1);
    }
  }
}

class HiddenParameterBuilder {
 public:
  bool Run();

 private:
  enum Error { kTables = 1, kPool, kDependencyPool };
  static constexpr int kMessages[] = {0, 800, 801, 802};
  bool Fail(Error e) { return TraceErrorExit("GetHiddenParameters", e, kMessages[e]); }
};

// Every register a function reaches, through all the functions it calls whatever their numbers
// (a call of a later function counts as well), each once, ascending.
bool HiddenParameterBuilder::Run() {
  TraceEnter("GetHiddenParameters");
  const int F = gS.F;
  std::vector<std::vector<int>> direct(static_cast<std::size_t>(F)), calls(static_cast<std::size_t>(F));
  std::vector<char> delaysHere(static_cast<std::size_t>(F), 0);
  for (int f = 0; f < F; ++f) {
    bool delays = false;
    DirectReferences(f, direct[f], calls[f], delays);
    delaysHere[f] = delays ? 1 : 0;
  }
  if (!gS.hiddenCount.Allocate(F + 1L) || !gS.hiddenStart.Allocate(F + 1L) ||
      !gS.dependencyCount.Allocate(F + 1L) || !gS.dependencyStart.Allocate(F + 1L) || !gS.delays.Allocate(F + 1L))
    return Fail(kTables);
  std::vector<std::vector<int>> lists(static_cast<std::size_t>(F));
  std::vector<int> seen(static_cast<std::size_t>(F), -1), pending;
  long total = 0;
  for (int f = 0; f < F; ++f) {
    std::vector<int>& list = lists[f];
    list = direct[f];
    gS.delays(f) = delaysHere[f];
    // Functions call earlier ones, whose lists are complete by now; a later one is walked to its end.
    const bool earlier = std::all_of(calls[f].begin(), calls[f].end(), [f](int c) { return c < f; });
    if (earlier) {
      for (int c : calls[f]) {
        list.insert(list.end(), lists[c].begin(), lists[c].end());
        gS.delays(f) = gS.delays(f) | gS.delays(c);
      }
    } else {
      pending.assign(calls[f].begin(), calls[f].end());
      seen[f] = f;
      for (int c : pending) seen[c] = f;
      while (!pending.empty()) {
        const int g = pending.back();
        pending.pop_back();
        list.insert(list.end(), direct[g].begin(), direct[g].end());
        gS.delays(f) = gS.delays(f) | delaysHere[g];
        for (int c : calls[g])
          if (seen[c] != f) {
            seen[c] = f;
            pending.push_back(c);
          }
      }
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    total += static_cast<long>(list.size());
  }
  if (!gS.hiddenPool.Allocate(total + 1)) return Fail(kPool);
  long at = 0, parameters = 0;
  for (int f = 0; f < F; ++f) {
    gS.hiddenStart(f) = static_cast<int>(at);
    gS.hiddenCount(f) = static_cast<int>(lists[f].size());
    for (int r : lists[f]) {
      gS.hiddenPool(at++) = r;
      if (SensParameterIndex(kRegisterAddressBase + r) >= 0) ++parameters;
    }
    if (gS.delays(f) != 0) parameters += gS.P;
  }
  if (!gS.dependencyPool.Allocate(parameters + 1)) return Fail(kDependencyPool);
  TraceEnter("GetHiddenParameters");
  return true;
}

// Entry name of a slot: "BRANCH(" or "MUTUAL(" around a branch element's name.
void NameEntry(SensEntry& e, int kind, bool common) {
  std::string name = GetVariableNameText(e.nameCode);
  if (kind == kSensBranchItem) {
    const bool mutual = !common && InParameterRange(e.parameterCode) &&
                        GetRegisterType(e.parameterCode - kRegisterAddressBase - 1) == kTypeM;
    name = (mutual ? "MUTUAL(" : "BRANCH(") + name + ")";
  }
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
}

class EntryListBuilder {
 public:
  explicit EntryListBuilder(const int* counts) : counts_(counts) {}
  bool Run();

 private:
  enum Error { kRecords = 1, kBuffers };
  static constexpr int kMessages[] = {0, 815, 816};
  bool Fail(Error e) { return TraceErrorExit("SensitivityList", e, kMessages[e]); }
  const int* counts_;
};

bool EntryListBuilder::Run() {
  TraceEnter("SensitivityList");
  const SpecificationTable T;
  const int common = GroupCount(counts_, kCommonGroup);
  long L = common;
  for (int q = 0; q < kAnalysisSlotsWithSensitivities; ++q) {
    const int g = q + 1, own = GroupCount(counts_, g);
    L = std::max<long>(L, own);
    RunArray<SensEntry>& list = gS.entries[q];
    list.Release();
    gS.entryColumns[q].Release();
    if (common + own <= 0) continue;
    if (!list.Allocate(common + own)) return Fail(kRecords);
    int n = 0;
    for (int i = 1; i <= common; ++i) {
      SensEntry& e = list(n++);
      e = SensEntry{T.Parameter(i, kCommonGroup), T.Path(i, kCommonGroup), T.Name(i, kCommonGroup), {}};
      NameEntry(e, T.Kind(i, kCommonGroup), true);
    }
    for (int i = 1; i <= own; ++i) {
      bool present = false;
      for (int c = 1; c <= common && !present; ++c)
        present = T.Parameter(c, kCommonGroup) == T.Parameter(i, g) && T.Path(c, kCommonGroup) == T.Path(i, g);
      if (present) continue;
      SensEntry& e = list(n++);
      e = SensEntry{T.Parameter(i, g), T.Path(i, g), T.Name(i, g), {}};
      NameEntry(e, T.Kind(i, g), false);
    }
    // The slot keeps the records it filled; the rest of the allocation stays unused.
    if (!list.Resize(n)) return Fail(kRecords);
    RunArray<int>& columns = gS.entryColumns[q];
    if (!columns.Allocate(n)) return Fail(kRecords);
    for (int e = 0; e < n; ++e) {
      columns(e) = -1;
      for (int j = 0; j < gS.P && columns(e) < 0; ++j)
        if (gS.parameters(j) == list(e).parameterCode) columns(e) = j;
    }
  }
  // The buffers take an entry's values, or a register's partial derivatives by every parameter.
  L = std::max<long>(L, gS.P);
  if (!gS.values.Allocate(std::max<long>(L, 1)) || !gS.values2.Allocate(std::max<long>(L, 1))) return Fail(kBuffers);
  TraceEnter("SensitivityList");
  return true;
}

int SlotCount(int k) { return GetSensOutputCount(k); }

// The registers whose derivatives may feed a right-hand side: the parameters, the constants that
// depend on them and every register the description marked as depending on one.
void ListSourceRegisters() {
  std::vector<int> list;
  for (int r = 0; r < std::min(gS.Q, RegisterCount()); ++r) {
    const RegisterRecord* record = RegisterRecordAt(r);
    if (record != nullptr && (record->sensField >= 0 || record->dependenceCount > 0)) list.push_back(r);
  }
  gS.sourcesListed = gS.sourceRegisters.Allocate(static_cast<long>(list.size()));
  for (std::size_t i = 0; i < list.size() && gS.sourcesListed; ++i) gS.sourceRegisters(static_cast<long>(i)) = list[i];
}

// Element e0 + e of a matrix group (m elements), or the register alone (m = 0): its source term.
void AddSourceTerms(int r, int s, std::span<const double> x, std::span<const double> xdot, std::span<double> B) {
  const int c = kRegisterAddressBase + 1 + r;
  int nodes[3] = {};
  const int type = GetRegisterNodes(c, nodes);
  int m = 0;
  if (type == kTypeVariable && nodes[1] != 0 && HasModelInfo(nodes[1]) != 0) {
    int rows = 0, cols = 0;
    GetRegisterMatrixSize(c, rows, cols);
    m = std::max(rows, 0) * std::max(cols, 0);
  }
  const long column = static_cast<long>(gS.N) + 1;
  for (int j = 0; j < gS.P; ++j) {
    if (s != kHasPartials && s != j) continue;
    std::span<double> rhs = B.subspan(static_cast<std::size_t>(j * column), static_cast<std::size_t>(column));
    if (m == 0) {
      XSRHS(c, s == j ? 1.0 : GetPartialDerivative(r, j), x, xdot, 0, rhs);
      continue;
    }
    // Each element is a register of its own, two entries apart.
    for (int e = 0; e < m; ++e)
      XSRHS(c + 2 * e, s == j ? 1.0 : GetPartialDerivative(r + 2 * e, j), x, xdot, 0, rhs);
  }
}

}  // namespace

bool AllocateSensSpace(const int* counts, const int*, const int&, int registerCount) {
  TraceEnter("AllocateSensSpace");
  const SpecificationTable T;
  gS.Q = std::max(registerCount, 0);
  long total = 0;
  for (int g = 1; g <= kAnalysisSlotsWithSensitivities; ++g) total += GroupCount(counts, g);
  if (total > 0) {
    if (!gS.specs.Allocate(total)) return TraceErrorExit("AllocateSensSpace", 1, 803);
    if (!gS.parameters.Allocate(total)) return TraceErrorExit("AllocateSensSpace", 2, 804);
  }
  gS.driving = GroupCount(counts, kAcKind) > 0 ? kAcKind - 1 : GroupCount(counts, kTransientKind) > 0 ? kTransientKind - 1 : 0;
  gS.P = 0;
  long next = 0;
  for (int q = 0; q < kAnalysisSlotsWithSensitivities; ++q) {
    const int g = q + 1;
    gS.kindCount[q] = GroupCount(counts, g);
    gS.kindFirst[q] = static_cast<int>(next);
    for (int i = 1; i <= gS.kindCount[q]; ++i) {
      gS.specs(next++) = SensSpec{T.Item(i, g), T.Parameter(i, g), T.Kind(i, g)};
      if (q == gS.driving) gS.parameters(gS.P++) = T.Parameter(i, g);
    }
  }
  // The parameters that only the other kinds name follow: a DC operating point listed beside an AC
  // sweep has derivatives by its own parameters, not by the sweep's.
  for (int q = 0; q < kAnalysisSlotsWithSensitivities; ++q) {
    if (q == gS.driving) continue;
    for (int i = 1; i <= gS.kindCount[q]; ++i) {
      const int code = T.Parameter(i, q + 1);
      bool present = false;
      for (int j = 0; j < gS.P && !present; ++j) present = gS.parameters(j) == code;
      if (!present) gS.parameters(gS.P++) = code;
    }
  }
  SetSensitivityCount(gS.P);
  TraceEnter("AllocateSensSpace");
  return true;
}

void MarkSensParameters() {
  for (int j = 0; j < gS.P; ++j) SetSensitivityParameter(gS.parameters(j) - kRegisterAddressBase - 1, j);
}

int SensSpecCount(int q) { return q >= 0 && q < kAnalysisSlotsWithSensitivities ? gS.kindCount[q] : 0; }
SensSpec SensSpecOf(int q, int i) {
  if (i < 1 || i > SensSpecCount(q)) return {};
  return gS.specs(gS.kindFirst[q] + i - 1);
}

bool GetHiddenParameters(const int& count) {
  gS.R = std::max(count, 0);
  gS.F = FunctionCount();
  HiddenParameterBuilder builder;
  return builder.Run();
}

// A function that reaches a DEL depends on every sensitivity parameter: its delayed values carry
// their derivatives from the history, whatever registers its own code names.
void BuildSensDependencies(int& longest) {
  longest = gS.P;  // a plain DEL component lists every parameter
  long at = 0;
  for (int f = 0; f < gS.F && gS.hiddenCount.Exists(); ++f) {
    gS.dependencyCount(f) = 0;
    gS.dependencyStart(f) = static_cast<int>(at);
    std::vector<int> list;
    for (int i = 0; i < gS.hiddenCount(f); ++i) {
      const int r = gS.hiddenPool(gS.hiddenStart(f) + i);
      if (r <= gS.R && SensParameterIndex(kRegisterAddressBase + r) >= 0) list.push_back(r);
    }
    if (gS.delays(f) != 0) {
      for (int j = 0; j < gS.P; ++j) list.push_back(gS.parameters(j) - kRegisterAddressBase);
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    for (int r : list) {
      if (!gS.dependencyPool.InRange(at)) break;
      gS.dependencyPool(at++) = r;
      ++gS.dependencyCount(f);
    }
    longest = std::max(longest, gS.dependencyCount(f));
  }
}

std::span<const int> HiddenParameters(int f) {
  const int i = f - RUNCOM.NSTF - 1;
  if (i < 0 || i >= gS.F || !gS.hiddenCount.Exists()) return {};
  return gS.hiddenPool.Stretch(gS.hiddenStart(i), gS.hiddenCount(i));
}

bool SensitivityList(double*, const int* counts, const int*, const int&) {
  EntryListBuilder builder(counts);
  return builder.Run();
}

const SensEntry* SensEntryOf(int k, int i) {
  if (i < 1 || i > SlotCount(k)) return nullptr;
  return &gS.entries[k](i - 1);
}

int SensColumnOfEntry(int k, int i) {
  if (k < 0 || k >= kAnalysisSlotsWithSensitivities || !gS.entryColumns[k].InRange(i)) return -1;
  return gS.entryColumns[k](i);
}

const char* GetSensEntryName(int k, int i) {
  static char text[kSystemVariableNameChars + 1];
  text[0] = '\0';
  const SensEntry* e = SensEntryOf(k, i);
  if (e == nullptr) return text;
  // An internal matrix element shows as its matrix's element; any other name keeps its full text.
  std::string name = e->name;
  if (std::strncmp(e->name, "__", 2) == 0) {
    char element[21] = {};
    const int n = MakeElementName(e->name, element);
    if (n > 0) name.assign(element, static_cast<std::size_t>(std::min(n, 20)));
  }
  if (e->path <= 0) {
    std::snprintf(text, sizeof text, "%s", name.c_str());
    return text;
  }
  char path[kSystemVariableNameChars + 1] = {};
  const int levels = std::clamp(GetPathName(e->path, path, sizeof path), 0, 10);
  const std::string whole = std::string(path) + name + std::string(static_cast<std::size_t>(levels), ')');
  std::snprintf(text, sizeof text, "%s", whole.c_str());
  return text;
}

double GetSensScaleFactor(double y, int k, int i) {
  const SensEntry* e = SensEntryOf(k, i + 1);
  if (e == nullptr || !InParameterRange(e->parameterCode)) return 0.0;
  if (y == 0.0) return kNoValueMarker;
  return VV(e->parameterCode - kRegisterAddressBase) / y;
}

double* GetSensValueBuffer() {
  if (!gS.values.Exists()) gS.values.Allocate(1);
  return gS.values.Data();
}
double* GetSensValueBuffer2() {
  if (!gS.values2.Exists()) gS.values2.Allocate(1);
  return gS.values2.Data();
}

bool InitializeSensAnalysis(int P, int N) {
  TraceEnter("InitializeSensAnalysis");
  gS.N = std::max(N, 0);
  const long column = static_cast<long>(gS.N) + 1;
  if (!gS.work.Allocate(std::max(P, 0) * column) || !gS.extra.Allocate(column))
    return TraceErrorExit("InitializeSensAnalysis", 1, 805);
  ListSourceRegisters();
  TraceEnter("InitializeSensAnalysis");
  return true;
}

std::span<double> SensWorkColumn(int j) {
  const long column = static_cast<long>(gS.N) + 1;
  if (j < 1 || j > gS.P) return {};
  return gS.work.Stretch((j - 1) * column, column);
}

void SensSolve(std::span<const double> x, std::span<const double> xdot, int level) {
  if (gS.P <= 0) return;
  if (!gS.work.Exists() && !InitializeSensAnalysis(gS.P, Description.N)) return;
  // The solve takes as many columns as the analysis lists parameters, which for DC may be more than
  // the driving kind numbers: those columns stay without a right-hand side.
  const int kind = std::clamp(RUNCOM.IMODE, kDcKind, kAcKind);
  const long column = static_cast<long>(gS.N) + 1;
  const long width = std::max(gS.P, std::clamp(RUNCOM.MSENS(kind), 0, kSensitivityPairs));
  if (gS.work.Size() < width * column && !gS.work.Resize(width * column)) {
    TraceEnter("InitializeSensAnalysis");
    TraceErrorExit("InitializeSensAnalysis", 1, 805);
    return;
  }
  gS.work.Fill(0.0);
  // The right-hand sides read variable v at element v.
  static std::vector<double> shiftedX, shiftedXdot;
  shiftedX.assign(static_cast<std::size_t>(gS.N) + 1, 0.0);
  shiftedXdot.assign(static_cast<std::size_t>(gS.N) + 1, 0.0);
  for (int v = 1; v <= gS.N; ++v) {
    if (static_cast<std::size_t>(v) <= x.size()) shiftedX[static_cast<std::size_t>(v)] = x[static_cast<std::size_t>(v - 1)];
    if (static_cast<std::size_t>(v) <= xdot.size())
      shiftedXdot[static_cast<std::size_t>(v)] = xdot[static_cast<std::size_t>(v - 1)];
  }
  trasn(shiftedX, shiftedXdot, gS.work.Stretch(0, gS.work.Size()), gS.extra.Stretch(0, gS.extra.Size()), level);
}

void SensitivityRHS(std::span<const double> x, std::span<const double> xdot, std::span<double> B) {
  const long column = static_cast<long>(gS.N) + 1;
  if (gS.P <= 0 || static_cast<long>(B.size()) < gS.P * column) return;
  if (!gS.sourcesListed) ListSourceRegisters();
  // A matrix group's elements were handled with its first register: the walk skips them.
  int skipUntil = -1;
  for (long i = 0; i < gS.sourceRegisters.Size(); ++i) {
    const int r = gS.sourceRegisters(i);
    if (r <= skipUntil) continue;
    const int s = GetRegisterSensIndex(r);
    if (s < 0) continue;
    AddSourceTerms(r, s, x, xdot, B);
    int nodes[3] = {};
    const int c = kRegisterAddressBase + 1 + r;
    if (GetRegisterNodes(c, nodes) == kTypeVariable && nodes[1] != 0 && HasModelInfo(nodes[1]) != 0) {
      int rows = 0, cols = 0;
      GetRegisterMatrixSize(c, rows, cols);
      skipUntil = r + 2 * std::max(rows, 0) * std::max(cols, 0);
    }
  }
}

void FreeSensSpace() {
  gS = SensitivityStoreData{};
}

}  // namespace tirmex
