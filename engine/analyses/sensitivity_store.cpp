// The sensitivity store: the specifications of the analysis kinds taken over at the hand-over, the
// numbering of the sensitivity parameters, the printable entries of each slot and the work arrays
// of the solve.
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
// AllocateSensSpace's errors by local index, with their messages.
enum AllocateSensSpaceError {
  kNoRoomForSpecifications = 1,  // 803
  kNoRoomForParameters           // 804
};
// Indexed by the local error number, which starts at 1, hence the filler in front.
constexpr int kAllocateSensSpaceMessages[] = {0, 803, 804};
// InitializeSensAnalysis' error by local index.
enum InitializeSensAnalysisError { kNoRoomForSolveColumns = 1 };  // 805: the work columns of the solve
constexpr int kNoRoomForSensitivityAnalysis = 805;

// A reference to the shared SensitivityData, so what is written here is seen by other users of
// that object.
SensitivityStoreData& gS = SensitivityData;

// The specification table of the compiler: columns 1 to 5 of entry i of group g (1 to 5).
struct SpecificationTable {
  int Kind(int i, int g) const { return SensitivityLists.type(i, g); }
  int Item(int i, int g) const { return SensitivityLists.code(i, g); }
  int Parameter(int i, int g) const { return SensitivityLists.valueCode(i, g); }
  int Path(int i, int g) const { return SensitivityLists.path(i, g); }
  int Name(int i, int g) const { return SensitivityLists.nameSlot(i, g); }
};

// Groups are numbered from 1 but the counts from 0. A missing count array reads as empty groups,
// and a count outside 0 to kSensitivityPairs is clamped, which bounds the loops over the table.
int GroupCount(const int* counts, int g) {
  return counts != nullptr ? std::clamp(counts[g - 1], 0, kSensitivityPairs) : 0;
}

bool InParameterRange(int code) { return InSensParameterRange(code); }

// Entry name of a slot: "BRANCH(" or "MUTUAL(" around a branch element's name.
void NameEntry(SensEntry& e, int kind, bool common) {
  // The range test comes before the type lookup because the lookup turns the code into a register
  // index. A common entry is never marked as mutual. A name too long for the field is cut by
  // snprintf.
  std::string name = GetVariableNameText(e.nameCode);
  if (kind == kSensBranchItem) {
    const bool mutual = !common && InParameterRange(e.parameterCode) &&
                        GetRegisterType(e.parameterCode - kRegisterAddressBase - 1) == kTypeM;
    name = (mutual ? "MUTUAL(" : "BRANCH(") + name + ")";
  }
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
}

// Builds the printable entries of each slot, the common ones first and then the slot's own, and
// pairs each entry with the number of its parameter.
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

// Needs the parameter numbering of AllocateSensSpace, since the columns are looked up in
// gS.parameters. On failure the slots already handled keep their new lists.
bool EntryListBuilder::Run() {
  TraceEnter("SensitivityList");
  const SpecificationTable T;
  const int common = GroupCount(counts_, kCommonGroup);
  long L = common;
  for (int q = 0; q < kAnalysisSlotsWithSensitivities; ++q) {
    const int g = q + 1, own = GroupCount(counts_, g);
    L = std::max<long>(L, own);
    RunArray<SensEntry>& list = gS.entries[q];
    // Released before the emptiness test, so a slot without entries does not keep the list of an
    // earlier run.
    list.Release();
    gS.entryColumns[q].Release();
    if (common + own <= 0) continue;
    // Room for the case without duplicates; the list is cut to its real length below.
    if (!list.Allocate(common + own)) return Fail(kRecords);
    int n = 0;
    for (int i = 1; i <= common; ++i) {
      SensEntry& e = list(n++);
      e = SensEntry{T.Parameter(i, kCommonGroup), T.Path(i, kCommonGroup), T.Name(i, kCommonGroup), {}};
      NameEntry(e, T.Kind(i, kCommonGroup), true);
    }
    // An own entry is dropped when a common one has both the same parameter and the same path; the
    // same parameter under another path stays. With 2 common and 3 own entries, one of them a
    // duplicate, the slot ends with 4. Own entries are not compared with each other.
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
      // -1 stands for a parameter without a number and also keeps the search going; the first
      // match ends it.
      columns(e) = -1;
      for (int j = 0; j < gS.P && columns(e) < 0; ++j)
        if (gS.parameters(j) == list(e).parameterCode) columns(e) = j;
    }
  }
  // The buffers take an entry's values, or a register's partial derivatives by every parameter.
  L = std::max<long>(L, gS.P);
  // At least one element each, so the buffers exist even when nothing is listed.
  if (!gS.values.Allocate(std::max<long>(L, 1)) || !gS.values2.Allocate(std::max<long>(L, 1))) return Fail(kBuffers);
  TraceEnter("SensitivityList");
  return true;
}

int SlotCount(int k) { return GetSensOutputCount(k); }

}  // namespace

// Takes over the specifications and numbers the parameters; SensitivityList and MarkSensParameters
// rely on this numbering. Both arrays have one place per specification, which suffices because a
// specification adds at most one parameter.
bool AllocateSensSpace(const int* counts, const int*, const int&, int registerCount) {
  TraceEnter("AllocateSensSpace");
  const SpecificationTable T;
  gS.Q = std::max(registerCount, 0);
  long total = 0;
  for (int g = 1; g <= kAnalysisSlotsWithSensitivities; ++g) total += GroupCount(counts, g);
  if (total > 0) {
    if (!gS.specs.Allocate(total))
      return TraceErrorExit("AllocateSensSpace", kNoRoomForSpecifications,
                            kAllocateSensSpaceMessages[kNoRoomForSpecifications]);
    if (!gS.parameters.Allocate(total))
      return TraceErrorExit("AllocateSensSpace", kNoRoomForParameters,
                            kAllocateSensSpaceMessages[kNoRoomForParameters]);
  }
  // AC takes precedence over transient, and slot 0 serves when neither has specifications. Slots
  // count from 0 and kinds from 1, hence the subtraction.
  gS.driving = GroupCount(counts, kAcKind) > 0 ? kAcKind - 1 : GroupCount(counts, kTransientKind) > 0 ? kTransientKind - 1 : 0;
  gS.P = 0;
  long next = 0;
  for (int q = 0; q < kAnalysisSlotsWithSensitivities; ++q) {
    const int g = q + 1;
    gS.kindCount[q] = GroupCount(counts, g);
    // The specifications of the slots lie one after another. Counts of 2, 0 and 3 give first
    // positions 0, 2 and 2.
    gS.kindFirst[q] = static_cast<int>(next);
    for (int i = 1; i <= gS.kindCount[q]; ++i) {
      gS.specs(next++) = SensSpec{T.Item(i, g), T.Parameter(i, g), T.Kind(i, g)};
      // The driving kind's parameters are taken without a duplicate test, so parameter j is the
      // one named by its specification j.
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
      // If the driving kind lists A and B and another kind lists B and C, the numbering becomes A,
      // B, C and P is 3.
      for (int j = 0; j < gS.P && !present; ++j) present = gS.parameters(j) == code;
      if (!present) gS.parameters(gS.P++) = code;
    }
  }
  SetSensitivityCount(gS.P);
  TraceEnter("AllocateSensSpace");
  return true;
}

void MarkSensParameters() {
  // The register index here counts from 0, hence the extra 1 taken off; VV in GetSensScaleFactor
  // counts from 1 and takes off the base alone.
  for (int j = 0; j < gS.P; ++j) SetSensitivityParameter(gS.parameters(j) - kRegisterAddressBase - 1, j);
}

// A slot out of range counts as empty, which also makes SensSpecOf return an empty specification
// for it.
int SensSpecCount(int q) { return q >= 0 && q < kAnalysisSlotsWithSensitivities ? gS.kindCount[q] : 0; }
SensSpec SensSpecOf(int q, int i) {
  if (i < 1 || i > SensSpecCount(q)) return {};
  return gS.specs(gS.kindFirst[q] + i - 1);
}

// Of the arguments only the counts are used.
bool SensitivityList(double*, const int* counts, const int*, const int&) {
  EntryListBuilder builder(counts);
  return builder.Run();
}

// Slot k counts from 0 but entry i from 1. An entry outside the slot's output count gives null,
// which the callers below test for.
const SensEntry* SensEntryOf(int k, int i) {
  if (i < 1 || i > SlotCount(k)) return nullptr;
  return &gS.entries[k](i - 1);
}

// Here i counts from 0, unlike in SensEntryOf. The result -1 means either no such entry or an
// entry whose parameter has no number.
int SensColumnOfEntry(int k, int i) {
  if (k < 0 || k >= kAnalysisSlotsWithSensitivities || !gS.entryColumns[k].InRange(i)) return -1;
  return gS.entryColumns[k](i);
}

// The text lives in a static buffer that the next call overwrites, so a caller that keeps it must
// copy it. An entry that does not exist gives an empty string.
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
    // When no element name can be made, the internal name stays. The cap of 20 matches the array
    // less its ending NUL.
    if (n > 0) name.assign(element, static_cast<std::size_t>(std::min(n, 20)));
  }
  if (e->path <= 0) {
    std::snprintf(text, sizeof text, "%s", name.c_str());
    return text;
  }
  char path[kSystemVariableNameChars + 1] = {};
  // One closing parenthesis is added per path level. A path text "X1(X2(" with two levels and the
  // name R1 gives "X1(X2(R1))".
  const int levels = std::clamp(GetPathName(e->path, path, sizeof path), 0, 10);
  const std::string whole = std::string(path) + name + std::string(static_cast<std::size_t>(levels), ')');
  std::snprintf(text, sizeof text, "%s", whole.c_str());
  return text;
}

// Returns parameter over y, the factor that turns a derivative into a relative sensitivity: a
// parameter of 1000 and y = 5 give 200. Index i counts from 0. The parameter is checked first, so
// an unusable one gives 0 even when y is zero; a zero y otherwise gives the marker instead of a
// division.
double GetSensScaleFactor(double y, int k, int i) {
  const SensEntry* e = SensEntryOf(k, i + 1);
  if (e == nullptr || !InParameterRange(e->parameterCode)) return 0.0;
  if (y == 0.0) return kNoValueMarker;
  return VV(e->parameterCode - kRegisterAddressBase) / y;
}

double* GetSensValueBuffer() {
  // Lets a caller ask for the buffer before SensitivityList has sized it.
  if (!gS.values.Exists()) gS.values.Allocate(1);
  return gS.values.Data();
}
double* GetSensValueBuffer2() {
  if (!gS.values2.Exists()) gS.values2.Allocate(1);
  return gS.values2.Data();
}

// A column has N + 1 elements because variable v sits at element v and element 0 is left over. P =
// 3 and N = 4 take 15 elements.
bool InitializeSensAnalysis(int P, int N) {
  TraceEnter("InitializeSensAnalysis");
  gS.N = std::max(N, 0);
  const long column = static_cast<long>(gS.N) + 1;
  if (!gS.work.Allocate(std::max(P, 0) * column) || !gS.extra.Allocate(column))
    return TraceErrorExit("InitializeSensAnalysis", kNoRoomForSolveColumns, kNoRoomForSensitivityAnalysis);
  ListSourceRegisters();
  TraceEnter("InitializeSensAnalysis");
  return true;
}

// Columns count from 1 and lie end to end: with N = 4, column 2 covers elements 5 to 9. A column
// beyond gS.P gives an empty span.
std::span<double> SensWorkColumn(int j) {
  const long column = static_cast<long>(gS.N) + 1;
  if (j < 1 || j > gS.P) return {};
  return gS.work.Stretch((j - 1) * column, column);
}

void SensSolve(std::span<const double> x, std::span<const double> xdot, int level) {
  if (gS.P <= 0) return;
  // The first solve sets up the work arrays itself if the analysis has not done so.
  if (!gS.work.Exists() && !InitializeSensAnalysis(gS.P, Description.N)) return;
  // The solve takes as many columns as the analysis lists parameters, which for DC may be more than
  // the driving kind numbers: those columns stay without a right-hand side.
  const int kind = std::clamp(RUNCOM.IMODE, kDcKind, kAcKind);
  const long column = static_cast<long>(gS.N) + 1;
  // With gS.P = 2, a listed count of 3 and N = 4, the work area must hold 3 * 5 = 15 elements, and
  // it is enlarged if it was set up for two columns.
  const long width = std::max(gS.P, std::clamp(RUNCOM.MSENS(kind), 0, kSensitivityPairs));
  if (gS.work.Size() < width * column && !gS.work.Resize(width * column)) {
    TraceEnter("InitializeSensAnalysis");
    TraceErrorExit("InitializeSensAnalysis", kNoRoomForSolveColumns, kNoRoomForSensitivityAnalysis);
    return;
  }
  // Cleared after any growth, so that neither new columns nor those of the previous solve carry
  // old values into this one.
  gS.work.Fill(0.0);
  // The right-hand sides read variable v at element v.
  static std::vector<double> shiftedX, shiftedXdot;
  // The vectors are static to reuse their storage between calls, so each call must reset them.
  // Variables beyond the end of a shorter span then stay zero.
  shiftedX.assign(static_cast<std::size_t>(gS.N) + 1, 0.0);
  shiftedXdot.assign(static_cast<std::size_t>(gS.N) + 1, 0.0);
  for (int v = 1; v <= gS.N; ++v) {
    if (static_cast<std::size_t>(v) <= x.size()) shiftedX[static_cast<std::size_t>(v)] = x[static_cast<std::size_t>(v - 1)];
    if (static_cast<std::size_t>(v) <= xdot.size())
      shiftedXdot[static_cast<std::size_t>(v)] = xdot[static_cast<std::size_t>(v - 1)];
  }
  trasn(shiftedX, shiftedXdot, gS.work.Stretch(0, gS.work.Size()), gS.extra.Stretch(0, gS.extra.Size()), level);
}

void FreeSensSpace() {
  // Assigns through the reference, so the shared SensitivityData itself goes back to its initial
  // state; pointers and spans taken from its arrays must not be used afterwards.
  gS = SensitivityStoreData{};
}

}  // namespace tirmex
