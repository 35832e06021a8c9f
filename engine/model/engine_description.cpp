// The engine-side description: its classification of components, the counting walk that sizes
// every table and pool, the conversion walk that fills them, the post-processing groups, and the
// readers of the evaluation and the analyses.
#include "engine/model/engine_description.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/model.hpp"
#include "engine/model/post_statements.hpp"
#include "engine/model/register_store.hpp"
#include "engine/model/sensitivity_dependencies.hpp"
#include "engine/sparse/delay_store.hpp"
#include "engine/sparse/sensitivity_data.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

EngineDescription Description;

namespace {

constexpr int kTableMemory = 910, kParameterMemory = 911, kStackMemory = 912, kPostMemory = 914;

// AllocateDescriptionSpace's allocations by local index (910 unless noted). Some indexes stand for
// two arrays; the numbers are kept so a report reads as it always has.
enum DescriptionSpaceSite {
  kResultBuffers = 1,           // 911: the evaluators' result buffers
  kParameterPool = 2,           // 911
  kMatrixValues = 4,
  kMatrixMemberCodes = 5,
  kMatrixOutputCodes = 5,
  kMatrixGroups = 6,
  kMatrixConnectionCodes = 6,
  kMatrixConnectionFlags = 7,
  kDerivativePool = 7,
  kMatrixDerivatives = 8,
  kCodePool = 8,
  kFlagPool = 9,
  kFrequencyPool = 10,
  kIncidencePool = 11,
  kPositionPool = 12,
  kArgumentPool = 13,
  kGroups = 15,
  kRecords = 16,
  kEvaluated = 17,
  kCoefficientMatrices = 18,
  kCoefficientCodes = 19,
  kCoefficientValues = 20,
  kExpansionValues = 22,
  kExpansionCodes = 23,
  kFixedClassList = 25,
  kTimeClassList = 25,
  kFrequencyClassList = 26,
  kStateClassList = 27
};
// PostProcComponents' errors by local index (914).
enum PostProcSite { kPostRecord = 1, kPostList = 5 };
// ConvertDataFromEngine's allocations by local index (912; the component-register list 910).
enum ConversionSite {
  kDependencyBuffer = 1,
  kMatrixWork = 3,
  kEvaluatorWork = 4,
  kComponentRegisters = 5,
  kSwitchedElements = 6  // 910
};
constexpr int kIncidenceSlots = 9;  // the most incidence positions of one element
constexpr int kPostSeparator = -5;
// The evaluation flag of a record whose group is on the state list: its register is evaluated at
// every iteration.
constexpr int kEvaluatedEveryIteration = 1;

EngineDescription& S() { return Description; }
int Word(long p) { return Table1<int, NWWCOD>::InRange(p) ? KK(p) : 0; }
int RegisterIndexOf(int address) { return address - kRegisterAddressOffset - 1; }
bool IsAddress(int code) { return code > kRegisterAddressOffset; }
bool IsConnection(int code) { return code > 0 && code < kRegisterAddressOffset; }

// The component list of the conversion, read through its record view.
struct Components {
  int ipcomp = 0;
  ComponentList View() const { return ComponentList(KK, ipcomp); }
  int Count() const { return View().Exists() ? std::max(View().Count(), 0) : 0; }
  ComponentRecord Record(int k) const { return View().Record(k); }
  int Length(int k) const { return View().RecordEnd(k) - View().RecordPosition(k); }
  bool HasFunctionPart(int k) const { return View().HasFunctionPart(k); }
  // The argument words up to the value code, whatever the argument count says.
  int ArgumentWords(int k) const { return std::max(Length(k) - ComponentRecord::kArgumentCountAt - 1, 0); }
  int ValueCode(int k) const { return View().LastWord(k); }
  int WordBeforeValueCode(int k) const { return Record(k).Word(Length(k) - 1); }
  // A coefficient block: its k variable codes from the first connection word on, then k reserved
  // words, the coefficient code and the value code.
  int StampVariables(int k) const { return std::max((Length(k) - ComponentRecord::kConnectionAt) / 2, 0); }
  int StampVariable(int k, int i) const { return Record(k).Word(ComponentRecord::kConnectionAt - 1 + i); }
  int StampCoefficientCode(int k) const { return View().Stamp(k).CoefficientWord(); }
  // The number of results of a procedure, counted as the evaluator stores them: the kind words of
  // output arguments among the component's argument count.
  int Results(int k) const {
    const int f = Record(k).FunctionNumber();
    const int h = f >= 1 && f <= NWWCOD ? KK(f) : 0;
    if (h <= f || !WordStore(KK).Holds(h)) return 0;
    const FunctionHead head(KK, h);
    if (!head.IsProcedure()) return 0;
    int m = 0;
    for (int s = 1; s <= Record(k).ArgumentCount(); ++s) m += head.Returns(s) ? 1 : 0;
    return m;
  }
};

// What the conversion keeps while the hand-over runs.
struct Conversion {
  ConversionInputs in;
  Components list;
  // The counts of the sizing walk.
  long T = 0, A = 0, Q = 0, coefficientCodes = 0, coefficientValues = 0;
  int coefficientRecords = 0;
  int classCounts[kClassLists + 1] = {};
  int dependencyCount = 0;  // the longest list of sensitivity dependences of one function
};
Conversion gConversion;

bool Exit(const char* name, int site, int message) { return TraceErrorExit(name, site, message); }

template <class T>
bool Allocate(RunArray<T>& array, long size) {
  return array.Allocate(std::max(size, 1L));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Classification.

int ClassificationValue(int w, bool ac) {
  int a = std::abs(w);
  // A value on the continuation's parameters and on nothing else that varies changes at every step
  // of the ramp: it is evaluated with the system, not once per run into the constant part.
  if (a >= 8000 && a % 4000 < 1000) return w <= 0 ? -a : a;
  if (a > 5999) a %= 4000;
  if (a % 4000 >= 2000 && !ac) a -= 2000;
  const int t = a % 2000;
  // An AC run holds TIME where its operating point was solved, so what depends on time alone is
  // evaluated once with the fixed part. Value statements, conditions and jumps go there too: an IF
  // on TIME whose condition walked the time list would leave its elements on the fixed list, where
  // both parts are stamped, and an element would read a value statement before the walk that sets it.
  if (t > 1000 && ac) a -= 1000;
  if (w <= 0) a = -a;
  return a;
}

int EvaluationClass(int a) {
  if (a == 0) return 0;
  if (a >= 1 && a <= 99) return kFixedList;
  if (a >= 1002 && a <= 1021) return kTimeList;
  if (a >= 2000 && a < 4000) return kFrequencyList;
  return kStateList;
}

namespace {

bool RunHasAc() { return S().analysisFlags[3] != 0; }

// ---------------------------------------------------------------------------------------------
// The counting walk.

void CountComponents(Conversion& c) {
  EngineDescription& d = S();
  const bool ac = RunHasAc();
  for (int k = 1; k <= c.list.Count(); ++k) {
    const int w = c.list.Record(k).TypeWord();
    ++c.classCounts[EvaluationClass(ClassificationValue(w, ac))];
    const int kind = TypeKind(w);
    if (kind == kTypeUserBloc) continue;
    if (kind == kTypeStamp || kind == kTypeStampDerivative) {
      const long n = c.list.StampVariables(k);
      ++c.coefficientRecords;
      c.coefficientCodes += n;
      c.coefficientValues += n * n;
      continue;
    }
    if (!c.list.HasFunctionPart(k)) continue;
    const int m = c.list.Results(k);
    long cc = 0;
    for (int a = 1; a <= c.list.ArgumentWords(k); ++a) cc += IsConnection(c.list.Record(k).Argument(a)) ? 1 : 0;
    d.maxConnectionCount = std::max(d.maxConnectionCount, static_cast<int>(cc));
    if (m > 0) cc *= m;
    d.maxResultCount = std::max(d.maxResultCount, m);
    c.T += cc;
    c.A += c.list.ArgumentWords(k);
  }
}

}  // namespace

bool AllocateDescriptionSpace(const ConversionInputs& in) {
  TraceEnter("AllocateDescriptionSpace");
  NoteDescriptionStructureChange();
  EngineDescription& d = S();
  Conversion& c = gConversion;
  const char* name = "AllocateDescriptionSpace";
  // The matrix groups with their arrays.
  if (d.matrixGroupCount > 0) {
    if (!d.matrixGroups.Allocate(d.matrixGroupCount)) {
      d.matrixGroupCount = 0;
      return Exit(name, kMatrixGroups, kTableMemory);
    }
    for (int g = 0; g < d.matrixGroupCount; ++g) {
      auto& m = d.matrixGroups(g);
      const int rows = g < static_cast<int>(in.matrixRows.size()) ? in.matrixRows[static_cast<std::size_t>(g)] : 0;
      const int cols = g < static_cast<int>(in.matrixCols.size()) ? in.matrixCols[static_cast<std::size_t>(g)] : 0;
      const long S0 = std::max(static_cast<long>(rows) * cols, 0L);
      if (!Allocate(m.values, S0)) return Exit(name, kMatrixValues, kTableMemory);
      if (!Allocate(m.memberCodes, S0 + 1)) return Exit(name, kMatrixMemberCodes, kTableMemory);
      const bool computed =
          g < static_cast<int>(in.matrixComputed.size()) && in.matrixComputed[static_cast<std::size_t>(g)] == 1;
      if (computed) {
        const long K = g < static_cast<int>(in.matrixConnections.size())
                           ? std::max(in.matrixConnections[static_cast<std::size_t>(g)], 0)
                           : 0;
        if (!Allocate(m.outputCodes, S0 + 1)) return Exit(name, kMatrixOutputCodes, kTableMemory);
        if (!Allocate(m.connectionCodes, K)) return Exit(name, kMatrixConnectionCodes, kTableMemory);
        if (!Allocate(m.connectionFlags, K)) return Exit(name, kMatrixConnectionFlags, kTableMemory);
        if (!Allocate(m.derivatives, S0 * K)) return Exit(name, kMatrixDerivatives, kTableMemory);
      }
    }
  }
  CountComponents(c);
  const long n = c.list.Count();
  // The connection pools.
  if (!Allocate(d.derivativePool, c.T + 1)) return Exit(name, kDerivativePool, kTableMemory);
  if (!Allocate(d.codePool, c.T + 1)) return Exit(name, kCodePool, kTableMemory);
  if (!Allocate(d.flagPool, c.T + 1)) return Exit(name, kFlagPool, kTableMemory);
  if (RunHasAc() && !Allocate(d.frequencyPool, c.T + 1)) return Exit(name, kFrequencyPool, kTableMemory);
  if (d.W > 0 && !Allocate(d.parameterPool, (c.T + 1) * d.W)) return Exit(name, kParameterPool, kParameterMemory);
  if (!Allocate(d.incidencePool, kIncidenceSlots * n)) return Exit(name, kIncidencePool, kTableMemory);
  if (!Allocate(d.positionPool, 3 * (c.T + 1))) return Exit(name, kPositionPool, kTableMemory);
  if (!Allocate(d.argumentPool, c.A + 1 + c.Q)) return Exit(name, kArgumentPool, kTableMemory);
  if (!Allocate(d.groups, n + 1 + c.Q)) return Exit(name, kGroups, kTableMemory);
  if (!Allocate(d.records, n + 1 + c.Q)) return Exit(name, kRecords, kTableMemory);
  if (!Allocate(d.evaluated, n + 1 + c.Q)) return Exit(name, kEvaluated, kTableMemory);
  // The coefficient matrices: their codes and, per matrix, n x n values.
  if (!Allocate(d.coefficientMatrices, c.coefficientRecords + 1L)) return Exit(name, kCoefficientMatrices, kTableMemory);
  if (!Allocate(d.coefficientCodePool, c.coefficientCodes + 1)) return Exit(name, kCoefficientCodes, kTableMemory);
  if (!Allocate(d.coefficientPool, c.coefficientValues + 1)) return Exit(name, kCoefficientValues, kTableMemory);
  // The explicit-expansion buffers of the stamping.
  if (!Allocate(d.expansionValues, 2L * d.N + 1)) return Exit(name, kExpansionValues, kTableMemory);
  if (!Allocate(d.expansionCodes, 2L * d.N + 1)) return Exit(name, kExpansionCodes, kTableMemory);
  // The class lists.
  if (!Allocate(d.lists[kFixedList], c.classCounts[kFixedList] + 2L)) return Exit(name, kFixedClassList, kTableMemory);
  if (!Allocate(d.lists[kTimeList], c.classCounts[kTimeList] + 2L)) return Exit(name, kTimeClassList, kTableMemory);
  if (!Allocate(d.lists[kFrequencyList], c.classCounts[kFrequencyList] + 2L)) return Exit(name, kFrequencyClassList, kTableMemory);
  if (AllocateOmegaRegister(c.classCounts[kFrequencyList]) == 0) return Exit(name, 0, 0);
  if (!Allocate(d.lists[kStateList], c.classCounts[kStateList] + 2L)) return Exit(name, kStateClassList, kTableMemory);
  // The evaluators' result buffers, for the largest group seen since the program started.
  const long mmax = d.maxResultCount + 1L, cmax = d.maxConnectionCount + 1L;
  if (!Allocate(d.resultValues, mmax) || !Allocate(d.resultRegisters, mmax) ||
      !Allocate(d.resultDerivatives, cmax * mmax) || !Allocate(d.resultParameterDerivatives, cmax * mmax))
    return Exit(name, kResultBuffers, kParameterMemory);
  for (int l = 1; l <= kClassLists; ++l) d.listCounts[l] = 0;
  d.coefficientMatrixCount = 0;
  d.coefficientCodeFill = d.coefficientFill = 0;
  TraceEnter(name);
  return true;
}

int ComputeIncidencePositions(int kind, int t0, int t1, int t2) {
  EngineDescription& d = S();
  auto P = [](int i, int j) { return FindPatternPosition(i, j); };
  int count = 0;
  auto add = [&](int position) {
    if (d.incidencePool.InRange(d.incidenceFill)) d.incidencePool(d.incidenceFill++) = position;
    ++count;
  };
  if (kind == 4 || kind == 5 || kind == 9) {
    if (t1 != 0 && t2 != 0) {
      add(P(t1, t1));
      add(P(t2, t2));
      add(-P(t1, t2));
      add(-P(t2, t1));
      if (t0 != 0) {
        add(P(t0, t1));
        add(-P(t0, t2));
      }
    } else if (t1 != 0) {
      add(P(t1, t1));
      if (t0 != 0) add(P(t0, t1));
    } else if (t2 != 0) {
      add(P(t2, t2));
      if (t0 != 0) add(-P(t0, t2));
    }
  } else if (kind == 8) {
    add(P(t1, t2));
    add(P(t2, t1));
  } else if (kind == 2 || kind == 3) {
    if (t0 != 0) add(P(t0, t0));
  }
  return count;
}

// Fills the m records from firstRecord of components first .. first + m - 1, whose connections
// are the argument codes of component head.
void UpdateDescription(int head, int first, int m, int firstRecord, int matrixGroup, int evaluate) {
  NoteDescriptionStructureChange();
  EngineDescription& d = S();
  const Components& list = gConversion.list;
  const long s0 = d.connectionFill;
  // The head's connections, and its sensitivity dependences.
  int nd = 0;
  std::vector<int> dependences;
  if (d.P > 0 && list.HasFunctionPart(head)) {
    dependences.assign(static_cast<std::size_t>(std::max(gConversion.dependencyCount, 0)) + 1, 0);
    nd = std::clamp(GetSensDependencies(list.Record(head).FunctionNumber(), dependences.data()), 0,
                    static_cast<int>(dependences.size()));
  }
  int k = 0;
  for (int a = 1; a <= list.ArgumentWords(head); ++a) {
    const int x = list.Record(head).Argument(a);
    if (IsConnection(x)) {
      if (d.flagPool.InRange(s0 + k)) {
        d.flagPool(s0 + k) = x > d.D ? 1 : 0;
        d.codePool(s0 + k) = x % d.D;
      }
      ++k;
    } else if (IsAddress(x) && d.P > 0) {
      for (int j = 0; j < m; ++j)
        MergeRegisterDependencies(RegisterIndexOf(list.ValueCode(first + j)), RegisterIndexOf(x));
    }
  }
  d.maxConnectionCount = std::max(d.maxConnectionCount, k);
  int t1 = 0;
  for (int j = 0; j < m; ++j) {
    const int f = first + j;
    const int kind = TypeKind(list.Record(f).TypeWord());
    const int r = list.ValueCode(f);
    for (int e = 0; e < nd; ++e) MergeRegisterDependencies(RegisterIndexOf(r), RegisterIndexOf(dependences[static_cast<std::size_t>(e)]));
    const int t0 = list.Record(f).Connection(3);
    t1 = list.Record(f).Connection(1);
    const int t2 = list.Record(f).Connection(2);
    const int triple[3] = {t0, t1, t2};
    SetRegisterDescription(RegisterIndexOf(r), list.Record(f).NameSlot(), list.Record(f).Path(), static_cast<std::uint8_t>(kind), triple,
                           evaluate);
    if (!d.records.InRange(firstRecord + j)) continue;
    EngineDescription::ComponentRecord& R = d.records(firstRecord + j);
    R.incidencePositions = d.incidenceFill;
    R.incidenceCount = static_cast<std::uint8_t>(ComputeIncidencePositions(kind, t0, t1, t2));
    R.registerAddress = r;
    R.coefficientMatrix = 0;
    R.connectionCount = k;
    R.derivatives = R.connectionCodes = R.connectionFlags = d.connectionFill;
    R.sensDerivatives = d.W > 0 ? d.connectionFill * d.W : -1;
    R.freqDerivatives = d.frequencyFill;
    R.matrixGroup = matrixGroup;
    // Member 0 copies its connections onto themselves; every member has its own slots.
    for (int i = 0; i < k; ++i) {
      if (d.codePool.InRange(d.connectionFill) && d.codePool.InRange(s0 + i)) {
        d.codePool(d.connectionFill) = d.codePool(s0 + i);
        d.flagPool(d.connectionFill) = d.flagPool(s0 + i);
      }
      ++d.connectionFill;
      // In an AC run every record owns its d/dOMEGA slots: one shared with the next record would
      // take that record's values.
      if (RunHasAc() && d.frequencyPool.InRange(d.frequencyFill)) d.frequencyPool(d.frequencyFill++) = 0.0;
    }
    R.connectionPositions = d.positionFill;
    auto position = [&d](int value) {
      if (d.positionPool.InRange(d.positionFill)) d.positionPool(d.positionFill++) = value;
    };
    for (int i = 0; i < k; ++i) {
      const int code = d.codePool.InRange(R.connectionCodes + i) ? d.codePool(R.connectionCodes + i) : 0;
      if (kind == 2 || kind == 3 || kind == 7) {
        if (t0 > 0) position(FindPatternPosition(t0, code));
      } else if (t1 <= d.N) {
        if (t0 > 0) position(FindPatternPosition(t0, code));
        if (t1 > 0) position(FindPatternPosition(t1, code));
        if (t2 > 0) position(-FindPatternPosition(t2, code));
      }
    }
  }
  // A computed matrix: its outputs, and its connections element by element of the matrices read.
  if (matrixGroup >= 0 && matrixGroup < d.matrixGroupCount) {
    auto& g = d.matrixGroups(matrixGroup);
    g.connectionCount = 0;
    if (g.computed != 0) {
      const auto& K = gConversion.in.matrixConnections;
      const int width = matrixGroup < static_cast<int>(K.size()) ? K[static_cast<std::size_t>(matrixGroup)] : 0;
      d.maxConnectionCount = std::max(d.maxConnectionCount, width);
      d.maxMatrixConnectionCount = std::max(d.maxMatrixConnectionCount, width);
      for (int i = 0; i < g.rows * g.cols; ++i)
        if (g.outputCodes.InRange(i)) g.outputCodes(i) = t1 + i;
      int filled = 0;
      for (int i = 0; i < k; ++i) {
        const int x = d.codePool.InRange(s0 + i) ? d.codePool(s0 + i) : 0;
        const std::uint8_t flag = d.flagPool.InRange(s0 + i) ? d.flagPool(s0 + i) : 0;
        const int read = GetModelGroupNumber(x) - 1;
        // A connection that belongs to no matrix of variables adds none.
        if (read < 0 || read >= d.matrixGroupCount) continue;
        const int elements = d.matrixGroups(read).rows * d.matrixGroups(read).cols;
        for (int e = 0; e < elements && filled < width; ++e, ++filled) {
          g.connectionCodes(filled) = x + e;
          g.connectionFlags(filled) = flag;
        }
      }
      g.connectionCount = filled;
    }
  }
  d.recordCount += m;
}

bool InitPostProcRecord(int record, int matrixGroup, int registerAddress) {
  NoteDescriptionStructureChange();
  EngineDescription& d = S();
  const int triple[3] = {0, 0, 0};
  SetRegisterDescription(RegisterIndexOf(registerAddress), 0, -1, kTypeAssignment, triple, 0);
  if (!d.records.InRange(record)) return false;
  EngineDescription::ComponentRecord& R = d.records(record);
  R.incidencePositions = d.incidenceFill;
  R.incidenceCount = 0;
  R.registerAddress = registerAddress;
  R.coefficientMatrix = 0;
  R.connectionCount = 0;
  R.derivatives = R.connectionCodes = R.connectionFlags = d.connectionFill;
  R.connectionPositions = d.positionFill;
  R.freqDerivatives = d.frequencyFill;
  R.matrixGroup = matrixGroup;
  return true;
}

void SetCoefficientMatrixComponent(int component, int record) {
  NoteDescriptionStructureChange();
  EngineDescription& d = S();
  const Components& list = gConversion.list;
  const int r = list.ValueCode(component);
  const int kind = TypeKind(list.Record(component).TypeWord());
  const int triple[3] = {0, 0, 0};
  // The factor's register may be a literal or a value statement's own register, which other
  // records share: a description it already has is kept.
  if (GetRegisterType(RegisterIndexOf(r)) == 0)
    SetRegisterDescription(RegisterIndexOf(r), 0, -1, static_cast<std::uint8_t>(kind), triple, 0);
  if (!d.records.InRange(record)) return;
  EngineDescription::ComponentRecord& R = d.records(record);
  R.incidencePositions = d.incidenceFill;
  R.incidenceCount = 0;
  R.registerAddress = r;
  R.connectionCount = 0;
  R.derivatives = R.connectionCodes = R.connectionFlags = d.connectionFill;
  R.connectionPositions = d.positionFill;
  R.freqDerivatives = d.frequencyFill;
  R.matrixGroup = -1;
  R.coefficientMatrix = ++d.coefficientMatrixCount;
  if (!d.coefficientMatrices.InRange(d.coefficientMatrixCount)) return;
  EngineDescription::CoefficientMatrix& c = d.coefficientMatrices(d.coefficientMatrixCount);
  const int n = list.StampVariables(component);
  c.n = n;
  c.kind = kind;
  c.factorAddress = r > kRegisterAddressOffset ? r : 0;
  c.entered = 0.0;
  c.codes = d.coefficientCodeFill;
  for (int i = 1; i <= n; ++i)
    if (d.coefficientCodePool.InRange(d.coefficientCodeFill)) d.coefficientCodePool(d.coefficientCodeFill++) = list.StampVariable(component, i);
  c.coefficients = d.coefficientFill;
  const int first = list.StampCoefficientCode(component) - kRegisterAddressOffset;  // VV(first) is element (1, 1)
  for (int e = 0; e < n * n; ++e)
    if (d.coefficientPool.InRange(d.coefficientFill))
      d.coefficientPool(d.coefficientFill++) = Table1<double, NWWREL>::InRange(first + e) ? VV(first + e) : 0.0;
}

// The post-processing statements of analysis k: each a group of one record whose arguments are the
// statement's register and the distinct operands of its function in order of first appearance (the
// function's slots 2, 3, ...). An IF condition is a group of its own, whose register (reserved for it
// by the final code pass) takes the condition type, and each skip word a jump group over the groups
// it passes. The AC statements stay whole: the complex interpreter runs their code itself.
bool PostProcComponents(int k, int listPosition, int firstFunction) {
  NoteDescriptionStructureChange();
  TraceEnter("PostProcComponents");
  EngineDescription& d = S();
  const char* name = "PostProcComponents";
  const int words = Word(listPosition);
  auto at = [listPosition](int i) { return Word(listPosition + i); };  // PL(i + 1) for i from 1
  const bool ac = k + 1 == kAcKind;
  std::vector<PostUnit> units;
  if (ac) {
    for (int i = 1; i <= words;) {
      PostUnit u;
      u.first = i;
      while (i < words && at(i) != kPostSeparator) ++i;
      u.last = i;
      u.bodyFirst = u.first + 1;
      u.bodyLast = at(i) == kPostSeparator ? i - 1 : i;
      units.push_back(u);
      ++i;
    }
  } else {
    units = PostStatementUnits(at, words);
  }
  std::vector<int> scratch;
  const int l = kPostDcList + k;
  if (!d.lists[l].Allocate(static_cast<long>(units.size()) + 1L)) return Exit(name, kPostList, kPostMemory);
  d.listCounts[l] = 0;
  d.lists[l](0) = 0;
  int statement = 0, condition = 0;
  const int conditionBase = ac ? 0 : PostVariables.conditionRegister(k + 1);
  for (const PostUnit& u : units) {
    const int g = ++d.groupCount;
    if (!d.groups.InRange(g)) return Exit(name, kPostRecord, kPostMemory);
    d.lists[l](d.listCounts[l]++) = g;
    d.lists[l](d.listCounts[l]) = 0;
    EngineDescription::ComponentGroup& G = d.groups(g);
    G.valueCode = 0;
    G.records = d.recordCount;
    G.arguments = d.argumentFill;
    if (u.kind == PostUnitKind::kSkip) {
      G.functionNumber = 0;
      G.argumentCount = 0;
      G.recordCount = 0;
      G.jump = u.skipped;
      continue;
    }
    const bool isCondition = u.kind == PostUnitKind::kCondition;
    const int reg = isCondition ? (conditionBase > 0 ? RegisterCode(conditionBase + condition++) : 0) : at(u.first);
    scratch.clear();
    scratch.push_back(reg);
    for (int i = u.bodyFirst; i <= u.bodyLast; ++i) {
      const int w = at(i);
      if (w >= 0 && std::find(scratch.begin() + 1, scratch.end(), w) == scratch.end()) scratch.push_back(w);
    }
    int c = -1;
    for (int m = 0; m < d.matrixGroupCount && c < 0 && !isCondition; ++m)
      if (m < static_cast<int>(gConversion.in.matrixStart.size()) && gConversion.in.matrixStart[static_cast<std::size_t>(m)] == reg)
        c = m;
    if (c >= 0) {
      auto& group = d.matrixGroups(c);
      group.memberCodes.Fill(0);
      group.rows = gConversion.in.matrixRows[static_cast<std::size_t>(c)];
      group.cols = gConversion.in.matrixCols[static_cast<std::size_t>(c)];
      SetGroupInfo(c, reg, group.rows, group.cols);
    }
    G.functionNumber = firstFunction + statement;
    // A matrix computed by a post-processing statement is sized and end-marked here: no component
    // check walks these statements, and the evaluator's work must hold their operand stack. A matrix
    // of listed values is no computation: each element's statement is an assignment of its own.
    const bool computed = c >= 0 && c < static_cast<int>(gConversion.in.matrixComputed.size()) &&
                          gConversion.in.matrixComputed[static_cast<std::size_t>(c)] != 0;
    if (computed) {
      int elements = 0, depth = 0;
      if (MATERR(G.functionNumber, scratch, RunFunctionCode(), elements, depth) != 0) return Exit(name, 0, 0);
      MatrixTable.MAXMEL = std::max(MatrixTable.MAXMEL, elements);
      MatrixTable.MAXDEP = std::max(MatrixTable.MAXDEP, depth);
    }
    G.argumentCount = static_cast<int>(scratch.size());
    d.maxArgumentCount = std::max(d.maxArgumentCount, G.argumentCount);
    G.recordCount = 1;
    G.jump = 0;
    for (int a : scratch)
      if (d.argumentPool.InRange(d.argumentFill)) d.argumentPool(d.argumentFill++) = a;
    if (!InitPostProcRecord(d.recordCount, computed ? c : -1, reg)) return Exit(name, kPostRecord, kPostMemory);
    if (isCondition) {
      const int triple[3] = {0, 0, 0};
      SetRegisterDescription(RegisterIndexOf(reg), 0, -1, kTypeCondition, triple, 0);
    }
    ++d.recordCount;
    ++statement;
  }
  TraceEnter(name);
  return true;
}

namespace {

// The matrix group whose first member is component k, -1 when none.
int MatrixGroupOfComponent(const ConversionInputs& in, int k) {
  for (int g = 0; g < in.matrixGroups && g < static_cast<int>(in.matrixStart.size()); ++g)
    if (in.matrixStart[static_cast<std::size_t>(g)] == k) return g;
  return -1;
}

// Whether the members of the matrix starting at component k define their elements one by one: a
// member with a function, or one that is not a value statement.
bool DefinedElementWise(const Components& list, int k, int members) {
  for (int e = 0; e < members && k + e <= list.Count(); ++e)
    if (list.Record(k + e).Kind() != kTypeAssignment || list.HasFunctionPart(k + e)) return true;
  return false;
}

// Whether a record's connections reach the unknowns: an implicit variable, or an explicit one that
// is computed from them (one of TIME alone is not).
bool ReadsUnknowns(const EngineDescription::ComponentRecord& R) {
  const EngineDescription& d = S();
  for (int k = 0; k < R.connectionCount; ++k) {
    const int v = d.codePool.InRange(R.connectionCodes + k) ? d.codePool(R.connectionCodes + k) : 0;
    if ((v >= 1 && v <= d.N) || ExplicitVariableClass(v) > 0) return true;
  }
  return false;
}

// The conversion walk: one group per evaluated unit, its records filled from the components.
void ConvertComponents(Conversion& c) {
  EngineDescription& d = S();
  const bool ac = RunHasAc();
  const int n = c.list.Count();
  for (int k = 1; k <= n; ++k) {
    const int w = c.list.Record(k).TypeWord();
    const int kind = TypeKind(w);
    const int cls = EvaluationClass(ClassificationValue(w, ac));
    const int r = kind == 1 ? c.list.Record(k).Connection(1) : c.list.ValueCode(k);
    const int g0 = MatrixGroupOfComponent(c.in, k);
    int members = 0;
    if (g0 >= 0) {
      auto& group = d.matrixGroups(g0);
      group.memberCodes.Fill(0);
      group.computed = static_cast<std::uint8_t>(c.in.matrixComputed[static_cast<std::size_t>(g0)]);
      group.rows = c.in.matrixRows[static_cast<std::size_t>(g0)];
      group.cols = c.in.matrixCols[static_cast<std::size_t>(g0)];
      members = group.rows * group.cols;
      if (kind == kTypeAssignment && HasModelInfo(c.list.WordBeforeValueCode(k)) == 0)
        for (int e = 1; e <= members; ++e)
          if (group.memberCodes.InRange(e)) group.memberCodes(e) = c.list.WordBeforeValueCode(k + e - 1);
      SetGroupInfo(g0, r, group.rows, group.cols);
    }
    // A matrix whose elements are defined one by one (neither computed by a matrix function nor a
    // list of values to copy) keeps each element a component of its own, evaluated and stamped like
    // any other: as a group only its first element would ever be evaluated.
    const int recordGroup = g0 >= 0 && d.matrixGroups(g0).computed == 0 && DefinedElementWise(c.list, k, members) ? -1 : g0;
    if (recordGroup < 0) members = 0;
    const int g = ++d.groupCount;
    if (cls > 0) {
      d.lists[cls](d.listCounts[cls]++) = g;
      d.lists[cls](d.listCounts[cls]) = 0;
    }
    const int evaluate = cls == kStateList ? kEvaluatedEveryIteration : 0;
    EngineDescription::ComponentGroup& G = d.groups(g);
    G = EngineDescription::ComponentGroup{};
    G.valueCode = c.list.Record(k).ValueWord();
    G.recordCount = 1;
    G.records = d.recordCount;
    G.arguments = d.argumentFill;
    if (kind == kTypeUserBloc) {
      // A user bloc ran once for what it sets up and keeps no value: its record ends with its last
      // argument, not with a register of its own, so it gets no record to evaluate (that argument
      // may be PI or another component's register). The empty group keeps its place in the list,
      // which a jump over it counts.
      G.recordCount = 0;
    } else if (kind == kTypeStamp || kind == kTypeStampDerivative) {
      SetCoefficientMatrixComponent(k, d.recordCount);
      ++d.recordCount;
    } else if (!c.list.HasFunctionPart(k)) {
      if (kind != kTypeJump) UpdateDescription(k, k, 1, G.records, recordGroup, evaluate);
    } else {
      G.functionNumber = c.list.Record(k).FunctionNumber();
      G.argumentCount = c.list.Record(k).ArgumentCount();
      d.maxArgumentCount = std::max(d.maxArgumentCount, G.argumentCount);
      for (int a = 1; a <= c.list.ArgumentWords(k); ++a)
        if (d.argumentPool.InRange(d.argumentFill)) d.argumentPool(d.argumentFill++) = c.list.Record(k).Argument(a);
      const int m = c.list.Results(k);
      if (m > 0) {
        d.maxResultCount = std::max(d.maxResultCount, m);
        G.recordCount = m;
        UpdateDescription(k, k + 1, m, G.records, recordGroup, evaluate);
        k += m;
      } else {
        UpdateDescription(k, k, 1, G.records, recordGroup, evaluate);
      }
    }
    if (kind == kTypeJump) {
      G.jump = -(c.list.Record(k).Connection(1) + kRegisterAddressOffset);
      G.recordCount = 0;
    }
    if (kind == kTypeCondition && cls == kStateList && d.records.InRange(G.records) &&
        ReadsUnknowns(d.records(G.records))) {
      ++d.conditionsOnUnknowns;
      d.unknownConditions.push_back(g);
    }
    if (recordGroup >= 0 && members > 0) k += members - 1;
  }
}

// Record r as a network element of its own (no matrix member, no stamp): its kind and node triple
// into kind and t; false for any other record.
bool ElementRecord(int r, int& kind, int (&t)[3]) {
  const EngineDescription& d = S();
  if (!d.records.InRange(r)) return false;
  const EngineDescription::ComponentRecord& R = d.records(r);
  if (R.coefficientMatrix > 0 || R.matrixGroup >= 0) return false;
  const RegisterRecord* g = RegisterRecordAt(RegisterIndexOf(R.registerAddress));
  if (g == nullptr || !IsElementKind(g->type)) return false;
  kind = g->type;
  t[0] = g->n0;
  t[1] = g->n1;
  t[2] = g->n2;
  return true;
}

// The register of the element that AC source e drives: the component the source names when it is
// still that element, else the only element of the source's kind and connections; 0 when none or
// several could be meant.
int SourceRegister(const AcSource& source, const Components& list) {
  const int k = source.Component();
  const int kind = std::abs(source.Kind());
  auto same = [&](int c, int(&t)[3]) {
    return c == kind && t[0] == source.Connection(3) && t[1] == source.Connection(1) && t[2] == source.Connection(2);
  };
  int t[3] = {};
  if (k >= 1 && k <= list.Count()) {
    const ComponentRecord named = list.Record(k);
    t[0] = named.Connection(3);
    t[1] = named.Connection(1);
    t[2] = named.Connection(2);
    if (same(named.Kind(), t)) return list.ValueCode(k);
  }
  const EngineDescription& d = S();
  int found = 0;
  for (int r = 0; r < d.recordCount; ++r) {
    int c = 0;
    if (!ElementRecord(r, c, t) || !same(c, t)) continue;
    const int a = d.records(r).registerAddress;
    if (found != 0 && found != a) return 0;
    found = a;
  }
  return found;
}

// The switched elements and, per jump group, those of the groups it passes over (a jump over a part
// that holds a construct passes over that construct's elements too). An element defined again in
// the ELSE part keeps its register and its branch row: it is left out only when the walk passes
// over both records. A definition outside every part always stands, so its element is never
// switched.
bool ListSwitchedElements(const Components& list) {
  EngineDescription& d = S();
  d.switchedElementCount = 0;
  d.absentCount = 0;
  struct Pass {
    int jump, record, list;
  };
  std::vector<Pass> passes;  // grouped by jump group
  std::vector<char> inPart(static_cast<std::size_t>(std::max(d.recordCount, 0)), 0);
  int kind = 0, t[3] = {};
  for (int l = 1; l <= kClassLists; ++l) {
    const long n = d.lists[l].Exists() ? std::min<long>(d.listCounts[l], d.lists[l].Size()) : 0;
    for (long i = 0; i < n; ++i) {
      const int g = d.lists[l](i);
      if (!d.groups.InRange(g) || d.groups(g).recordCount != 0 || d.groups(g).jump <= 0) continue;
      const long end = std::min(i + d.groups(g).jump, n - 1);
      for (long k = i + 1; k <= end; ++k) {
        const int h = d.lists[l](k);
        if (!d.groups.InRange(h)) continue;
        const EngineDescription::ComponentGroup& H = d.groups(h);
        for (int r = H.records; r < H.records + H.recordCount; ++r)
          if (ElementRecord(r, kind, t)) {
            passes.push_back({g, r, l});
            if (r >= 0 && r < d.recordCount) inPart[static_cast<std::size_t>(r)] = 1;
          }
      }
    }
  }
  if (passes.empty()) return true;
  // Per register: its definitions, the list and a record of its part, and its element's number
  // (-1 while it has a definition outside the parts).
  struct Definitions {
    int all = 0, inParts = 0, record = 0, list = 0, element = -1;
  };
  std::unordered_map<int, Definitions> byRegister;
  for (const Pass& pass : passes) {
    Definitions& e = byRegister[d.records(pass.record).registerAddress];
    e.list = pass.list;
  }
  for (int r = 0; r < d.recordCount; ++r) {
    const auto it = ElementRecord(r, kind, t) ? byRegister.find(d.records(r).registerAddress) : byRegister.end();
    if (it == byRegister.end()) continue;
    ++it->second.all;
    if (inPart[static_cast<std::size_t>(r)] != 0) ++it->second.inParts;
    it->second.record = r;
  }
  // Elements numbered in record order, so that every run stamps them alike.
  std::vector<int> order;
  int lastIndex = -1;
  for (const auto& entry : byRegister)
    if (entry.second.all == entry.second.inParts) {
      order.push_back(entry.second.record);
      lastIndex = std::max(lastIndex, RegisterIndexOf(entry.first));
    }
  if (order.empty()) return true;
  std::sort(order.begin(), order.end());
  const int count = static_cast<int>(order.size());
  const AcSourceList sources(KK, RUNCOM.NAC);
  const int sourceCount = RUNCOM.NAC > 0 && Table1<int, NWWCOD>::InRange(RUNCOM.NAC) ? std::max(sources.Count(), 0) : 0;
  if (!Allocate(d.switchedElements, count) || !Allocate(d.absent, count) ||
      !Allocate(d.switchedOfRegister, lastIndex + 1L) || !Allocate(d.switchedOfSource, sourceCount + 1L) ||
      !Allocate(d.passStart, d.groupCount + 2L) || !Allocate(d.passElements, static_cast<long>(passes.size())))
    return Exit("ConvertDataFromEngine", kSwitchedElements, kTableMemory);
  for (const int r : order) {
    ElementRecord(r, kind, t);
    const int a = d.records(r).registerAddress;
    Definitions& e = byRegister[a];
    e.element = d.switchedElementCount++;
    d.switchedOfRegister(RegisterIndexOf(a)) = e.element + 1;
    EngineDescription::SwitchedElement& element = d.switchedElements(e.element);
    element = EngineDescription::SwitchedElement{};
    element.list = e.list;
    element.definitions = e.all;
    if ((kind == kTypeR || kind == kTypeL || kind == kTypeE) && t[0] > 0) {
      element.row = t[0];
      element.node1 = t[1];
      element.node2 = t[2];
      element.diagonal = FindPatternPosition(t[0], t[0]);
      element.first = t[1] > 0 ? FindPatternPosition(t[0], t[1]) : 0;
      element.second = t[2] > 0 ? FindPatternPosition(t[0], t[2]) : 0;
    }
  }
  // The occurrences by jump group: passStart(g) is where group g's begin.
  std::stable_sort(passes.begin(), passes.end(), [](const Pass& a, const Pass& b) { return a.jump < b.jump; });
  long fill = 0;
  std::size_t p = 0;
  for (int g = 0; g <= d.groupCount; ++g) {
    d.passStart(g) = fill;
    for (; p < passes.size() && passes[p].jump == g; ++p) {
      const int element = byRegister[d.records(passes[p].record).registerAddress].element;
      if (element >= 0) d.passElements(fill++) = element;
    }
  }
  d.passStart(d.groupCount + 1) = fill;
  for (int e = 1; e <= sourceCount; ++e) {
    const AcSource source = sources.Entry(e);
    if (!source.Holds(AcSource::kWords) || source.Component() < 0) break;
    const int a = SourceRegister(source, list);
    const int index = a > kRegisterAddressOffset ? RegisterIndexOf(a) : -1;
    if (d.switchedOfRegister.InRange(index)) d.switchedOfSource(e) = d.switchedOfRegister(index);
  }
  return true;
}

}  // namespace

namespace {

bool ElementLeftOut(int element) {
  const EngineDescription& d = S();
  if (!d.switchedElements.InRange(element)) return false;
  const EngineDescription::SwitchedElement& e = d.switchedElements(element);
  return e.leftOutBy != 0 && e.list >= 1 && e.list <= kClassLists && e.leftOutBy == d.listWalks[e.list];
}

}  // namespace

bool RegisterLeftOut(int r) {
  const EngineDescription& d = S();
  return d.switchedOfRegister.InRange(r) && ElementLeftOut(d.switchedOfRegister(r) - 1);
}

bool AcSourceLeftOut(int e) {
  const EngineDescription& d = S();
  return d.switchedOfSource.InRange(e) && ElementLeftOut(d.switchedOfSource(e) - 1);
}

namespace {

// The matrix evaluator's work array: one slot per operand-stack level and one scratch slot.
bool AllocateMatrixWork(const Conversion& c) {
  EngineDescription& d = S();
  // The post-processing matrices may have raised the maxima after the set-up handed them over.
  const long elements = std::max(c.in.largestElementCount, MatrixTable.MAXMEL);
  const long depth = std::max({c.in.largestStackDepth, MatrixTable.MAXDEP, 0});
  if (elements <= 0) return true;
  long z = elements * (d.P + 1);
  if (d.maxMatrixConnectionCount > 0) z = std::max(z, elements * (d.maxMatrixConnectionCount + 1));
  if (!Allocate(d.matrixWork, z * (depth + 1L)))
    return Exit("ConvertDataFromEngine", kMatrixWork, kStackMemory);
  return true;
}

// The five work arrays of the function evaluator, for the largest group seen.
bool AllocateEvaluatorWork(const Conversion& c) {
  EngineDescription& d = S();
  const char* name = "ConvertDataFromEngine";
  const long cmax = d.maxConnectionCount + 1L, mmax = d.maxResultCount + 1L;
  const long mixed = d.W > 0 ? (d.P + 1L) * cmax * mmax : 1;
  if (!Allocate(d.sensitivityValues, d.P + 1L) || !Allocate(d.variableList, cmax) ||
      !Allocate(d.mixedDerivatives, mixed) ||
      !Allocate(d.sensitivityList, d.maxArgumentCount + d.P + c.dependencyCount + 10L) ||
      !Allocate(d.extraList, c.dependencyCount + 1L))
    return Exit(name, kEvaluatorWork, kStackMemory);
  return true;
}

}  // namespace

namespace {
long gStructureChanges = 0;
}  // namespace

long DescriptionStructureCount() { return gStructureChanges; }
void NoteDescriptionStructureChange() { ++gStructureChanges; }

bool ConvertDataFromEngine(const ConversionInputs& in) {
  TraceEnter("ConvertDataFromEngine");
  NoteDescriptionStructureChange();
  BeginRunTranslations();
  const char* name = "ConvertDataFromEngine";
  EngineDescription& d = S();
  Conversion& c = gConversion;
  c = Conversion{};
  c.in = in;
  c.list.ipcomp = in.IPCOMP;
  // 1. Counts and fill positions start afresh; the maxima stay.
  d.groupCount = d.recordCount = d.coefficientMatrixCount = 0;
  d.conditionsOnUnknowns = 0;
  d.unknownConditions.clear();
  d.heldParts.clear();
  for (int l = 0; l <= kDescriptionLists; ++l) d.listCounts[l] = 0;
  d.connectionFill = d.positionFill = d.incidenceFill = d.argumentFill = d.frequencyFill = 0;
  d.coefficientCodeFill = d.coefficientFill = 0;
  d.N = in.N;
  d.D = in.D > 0 ? in.D : 800;
  d.registerBase = in.registers;
  d.matrixGroupCount = std::max(in.matrixGroups, 0);
  // 2. The sensitivity parameters: derivative columns only in AC runs.
  std::vector<int> parameters(kSensitivityParameterEntries, 0);
  d.P = std::max(GetSensParameterList(parameters.data()), 0);
  d.W = RunHasAc() ? d.P : 0;
  // 3. The post-processing statements' words.
  for (int k = 0; k < 4 && in.IPPOST != nullptr; ++k)
    if (in.IPPOST[5 * k] > 0) c.Q += std::max(Word(in.IPPOST[5 * k]), 0);
  // 4. Which compiled functions depend on which sensitivity parameters.
  if (d.P > 0) {
    if (!GetHiddenParameters(in.namedRegisters)) return Exit(name, 0, 0);
    BuildSensDependencies(c.dependencyCount);
    if (!Allocate(d.dependencyBuffer, c.dependencyCount + 1L)) return Exit(name, kDependencyBuffer, kStackMemory);
  }
  // 5, 6.
  if (!AllocateDescriptionSpace(in)) return Exit(name, 0, 0);
  d.groups(0) = EngineDescription::ComponentGroup{};
  ConvertComponents(c);
  // 7, 8: the matrix evaluator's work array, the post-processing groups.
  if (!AllocateMatrixWork(c)) return false;
  for (int k = 0; k < 4 && in.IPPOST != nullptr; ++k)
    if (in.IPPOST[5 * k] > 0 && !PostProcComponents(k, in.IPPOST[5 * k], in.IPPOST[5 * k + 4]))
      return Exit(name, 0, 0);
  if (!AllocateMatrixWork(c)) return false;
  // 9. Matrices computed by post-processing: their members are set by the post-processing.
  for (int g = 0; g < d.matrixGroupCount && g < static_cast<int>(in.matrixPostMark.size()); ++g) {
    if (in.matrixPostMark[static_cast<std::size_t>(g)] >= 0) continue;
    auto& group = d.matrixGroups(g);
    const int start = in.matrixStart[static_cast<std::size_t>(g)];
    group.rows = in.matrixRows[static_cast<std::size_t>(g)];
    group.cols = in.matrixCols[static_cast<std::size_t>(g)];
    SetGroupInfo(g, start, group.rows, group.cols);
    group.memberCodes.Fill(-1);
    if (IsAddress(start)) SetRegisterMatrixFlag(RegisterIndexOf(start));
  }
  // 10, 11, 12.
  if (CountBranches() == 0 || SetRegDerivatives() == 0) return Exit(name, 0, 0);
  if (!AllocateEvaluatorWork(c)) return false;
  if (!ListSwitchedElements(c.list)) return false;
  // The stamps of the components are walked through this list: without it they would be missing.
  if (BuildComponentRegisterList() == 0) return Exit(name, kComponentRegisters, kTableMemory);
  TraceEnter(name);
  return true;
}

void SetDescriptionAnalyses(const int* requests, bool spectrum) {
  EngineDescription& d = S();
  d.lastKind = 0;
  for (int k = 1; k <= 4; ++k) {
    d.analysisFlags[k - 1] = requests != nullptr && requests[k - 1] > 0 ? 1 : 0;
    if (d.analysisFlags[k - 1] != 0) d.lastKind = k;
  }
  d.analysisFlags[4] = 0;
  d.analysisFlags[5] = spectrum ? 1 : 0;
  RunDelays.timeAnalyses = DescriptionHasDelayFlags();
}

bool AllocateACResultVector(long count) { return Allocate(S().acResults, count); }

// ---------------------------------------------------------------------------------------------
// Readers.

void GetDescriptionCounts(int& W, int& maxConnections, int& maxArguments) {
  W = S().W;
  maxConnections = S().maxConnectionCount;
  maxArguments = S().maxArgumentCount;
}

int FindIndexInList(int value, int n, const int* list) {
  for (int i = 0; i < n; ++i)
    if (list[i] == value) return i;
  return -1;
}

namespace {

// A record's connections as signed codes (a time derivative negated) with their derivatives.
int RecordConnections(const EngineDescription::ComponentRecord& R, int* codes, double* derivatives) {
  const EngineDescription& d = S();
  for (int i = 0; i < R.connectionCount; ++i) {
    const int code = d.codePool.InRange(R.connectionCodes + i) ? d.codePool(R.connectionCodes + i) : 0;
    const bool flag = d.flagPool.InRange(R.connectionFlags + i) && d.flagPool(R.connectionFlags + i) != 0;
    if (codes != nullptr) codes[i] = flag ? -code : code;
    if (derivatives != nullptr)
      derivatives[i] = d.derivativePool.InRange(R.derivatives + i) ? d.derivativePool(R.derivatives + i) : 0.0;
  }
  return R.connectionCount;
}

const EngineDescription::ComponentRecord* RecordOfGroup(int group, int index) {
  const EngineDescription& d = S();
  if (!d.groups.InRange(group)) return nullptr;
  const int r = d.groups(group).records + index;
  return d.records.InRange(r) ? &d.records(r) : nullptr;
}

// The group's value alone (no derivatives), stored into its registers.
void EvaluateGroupValue(int group) {
  EngineDescription& d = S();
  const EngineDescription::ComponentGroup& G = d.groups(group);
  const int m = std::min<long>(G.recordCount, d.resultRegisters.Size());
  for (int j = 0; j < m; ++j) d.resultRegisters(j) = d.records.InRange(G.records + j) ? d.records(G.records + j).registerAddress : 0;
  const EvaluatorWork work{
      d.sensitivityValues.Stretch(0, d.sensitivityValues.Size()),
      d.mixedDerivatives.Stretch(0, d.mixedDerivatives.Size()), d.variableList.Stretch(0, d.variableList.Size()),
      d.sensitivityList.Stretch(0, d.sensitivityList.Size()), d.extraList.Stretch(0, d.extraList.Size())};
  FX(G.functionNumber, d.argumentPool.Stretch(G.arguments, G.argumentCount), G.valueCode, BoundSolution(),
     BoundSolutionDerivatives(), m, d.resultRegisters.Stretch(0, m), d.resultValues.Stretch(0, d.resultValues.Size()),
     0, {}, 0, 0, 0, work);
}

}  // namespace

double GetRegisterComponent(int a, std::uint8_t& kind, int* triple, int& count, int* codes, double* derivatives,
                            double* partials) {
  const EngineDescription& d = S();
  const int i = RegisterIndexOf(a);
  int group = -1, index = 0;
  GetRegisterComponentRef(i, group, index);
  const EngineDescription::ComponentRecord* R = group >= 0 ? RecordOfGroup(group, index) : nullptr;
  kind = 0;
  triple[0] = triple[1] = triple[2] = 0;
  count = 0;
  if (R != nullptr) {
    kind = static_cast<std::uint8_t>(GetRegisterType(i));
    // A current source's value is taken afresh, at the bound vectors.
    if (kind == 6 && d.P == 0) EvaluateGroupValue(group);
    GetRegisterNodeTriple(i, triple);
    count = RecordConnections(*R, codes, derivatives);
  }
  // A register that is a sensitivity parameter has the derivative 1 by itself.
  const int s = GetRegisterSensIndex(i);
  for (int j = 0; j < d.P && partials != nullptr; ++j)
    partials[j] = s == kHasPartials || s < 0 ? GetPartialDerivative(i, j) : (s == j ? 1.0 : 0.0);
  return Table1<double, NWWREL>::InRange(i + 1) ? VV(i + 1) : 0.0;
}

int GetEvaluatedRegister() { return S().evaluatingRegister; }
void SetEvaluatedRegister(int address) { S().evaluatingRegister = address; }
int GetEvaluationDepth() { return 0; }

void GetRegisterMatrixSize(int a, int& rows, int& cols) {
  rows = cols = 0;
  const int g = GetModelInfo(a);
  if (g < 0 || g >= S().matrixGroupCount) return;
  rows = S().matrixGroups(g).rows;
  cols = S().matrixGroups(g).cols;
}

int GetCurrentComponent(int* triple) {
  const EngineDescription& d = S();
  for (int k = 0; k < 3; ++k) triple[k] = d.nodeTriple[k];
  return d.registerType;
}

int CoefficientMatrixCount() { return S().coefficientMatrixCount; }

bool GetCoefficientMatrix(int m, int& n, int& kind, int& factorAddress) {
  const EngineDescription& d = S();
  n = kind = factorAddress = 0;
  if (m < 1 || m > d.coefficientMatrixCount || !d.coefficientMatrices.InRange(m)) return false;
  const EngineDescription::CoefficientMatrix& c = d.coefficientMatrices(m);
  n = c.n;
  kind = c.kind;
  factorAddress = c.factorAddress;
  return true;
}

double CoefficientMatrixEntry(int m, int i, int j) {
  const EngineDescription& d = S();
  if (m < 1 || m > d.coefficientMatrixCount || !d.coefficientMatrices.InRange(m)) return 0.0;
  const EngineDescription::CoefficientMatrix& c = d.coefficientMatrices(m);
  if (i < 1 || i > c.n || j < 1 || j > c.n) return 0.0;
  const long at = c.coefficients + static_cast<long>(i - 1) * c.n + (j - 1);
  return d.coefficientPool.InRange(at) ? d.coefficientPool(at) : 0.0;
}

int CoefficientMatrixVariable(int m, int i) {
  const EngineDescription& d = S();
  if (m < 1 || m > d.coefficientMatrixCount || !d.coefficientMatrices.InRange(m)) return 0;
  const EngineDescription::CoefficientMatrix& c = d.coefficientMatrices(m);
  if (i < 1 || i > c.n) return 0;
  return d.coefficientCodePool.InRange(c.codes + i - 1) ? d.coefficientCodePool(c.codes + i - 1) : 0;
}

int GetComponentStamp(int& a, int& type, int* triple, int& W, int& count, int* codes, double* derivatives,
                      double* parameterDerivatives) {
  const EngineDescription& d = S();
  int group = -1, index = 0;
  W = d.W;
  count = 0;
  type = 0;
  if (NextComponentRegister(a, group, index) == 0) return 0;
  const int i = RegisterIndexOf(a);
  type = GetRegisterType(i);
  const EngineDescription::ComponentRecord* R = group >= 0 ? RecordOfGroup(group, index) : nullptr;
  if (R == nullptr || R->connectionCount == 0) return 1;
  GetRegisterNodeTriple(i, triple);
  count = RecordConnections(*R, codes, derivatives);
  for (long e = 0; e < static_cast<long>(R->connectionCount) * d.W && parameterDerivatives != nullptr; ++e)
    parameterDerivatives[e] = d.parameterPool.InRange(R->sensDerivatives + e) ? d.parameterPool(R->sensDerivatives + e) : 0.0;
  return 1;
}

int NextComponentEntry(double& value, double* omegaVector, double* frequencyDerivatives, int* codes, int& count,
                       int* triple, int& type) {
  EngineDescription& d = S();
  if (d.entryCursor >= d.evaluatedCount || !d.evaluated.InRange(d.entryCursor)) {
    d.entryCursor = 0;
    return 0;
  }
  const int r = d.evaluated(d.entryCursor++);
  if (!d.records.InRange(r)) return 0;
  const EngineDescription::ComponentRecord& R = d.records(r);
  const int i = RegisterIndexOf(R.registerAddress);
  value = Table1<double, NWWREL>::InRange(i + 1) ? VV(i + 1) : 0.0;
  if (omegaVector != nullptr) GetOmegaVector(i, omegaVector);
  count = RecordConnections(R, codes, nullptr);
  for (int k = 0; k < R.connectionCount && frequencyDerivatives != nullptr; ++k)
    frequencyDerivatives[k] = d.frequencyPool.InRange(R.freqDerivatives + k) ? d.frequencyPool(R.freqDerivatives + k) : 0.0;
  type = GetRegisterType(i);
  GetRegisterNodeTriple(i, triple);
  return 1;
}

void SetMatrixGroupDerivative(const int& group, const int& e, const int& j, const double& value) {
  EngineDescription& d = S();
  if (group < 0 || group >= d.matrixGroupCount) return;
  auto& g = d.matrixGroups(group);
  const long at = static_cast<long>(e - 1) * g.connectionCount + (j - 1);
  if (g.derivatives.InRange(at)) g.derivatives(at) = value;
}

void SetMatrixGroupValue(const int& group, const int& e, const double& value) {
  EngineDescription& d = S();
  if (group < 0 || group >= d.matrixGroupCount) return;
  auto& g = d.matrixGroups(group);
  if (g.values.InRange(e - 1)) g.values(e - 1) = value;
}

std::uint8_t GetDescriptionFlag(int index) {
  if (index < 0 || index > 5 || index == 4) return 0;
  return S().analysisFlags[index];
}

bool DescriptionHasDelayFlags() { return S().analysisFlags[1] != 0 || S().analysisFlags[2] != 0; }

void SetAnalysisKind(int k) {
  if (S().analysisKindWord != nullptr) *S().analysisKindWord = k + 1;
}

std::span<const int> DescriptionListGroups(int l) {
  const EngineDescription& d = S();
  if (l < 1 || l > kDescriptionLists || !d.lists[l].Exists()) return {};
  return d.lists[l].Stretch(0, d.listCounts[l]);
}

void FreeDescription() {
  NoteDescriptionStructureChange();
  ReleaseRunTranslations();
  ReleaseStampPlans();
  EngineDescription& d = S();
  const int maxima[4] = {d.maxConnectionCount, d.maxResultCount, d.maxArgumentCount, d.maxMatrixConnectionCount};
  RunArray<double> work[5];
  for (int k = 0; k < 5; ++k) work[k] = std::move(d.workVectors[k]);
  RunArray<double> ac = std::move(d.acResults);
  d = EngineDescription{};
  RunDelays.timeAnalyses = false;
  d.maxConnectionCount = maxima[0];
  d.maxResultCount = maxima[1];
  d.maxArgumentCount = maxima[2];
  d.maxMatrixConnectionCount = maxima[3];
  for (int k = 0; k < 5; ++k) d.workVectors[k] = std::move(work[k]);
  d.acResults = std::move(ac);
}

void FreeDescriptionWork() {
  for (auto& v : S().workVectors) v.Release();
  S().acResults.Release();
}

}  // namespace tirmex
