// The set-up of a run's equation system: the branch graph with its loop check, the marks of the
// Jacobian's pattern and its ordering, the code reorganisation, the sources on nonlinear explicit
// variables, the hand-over to the engine-side description, the solver's work area, the AC
// post-processing pairs, the bloc-iteration names and the state equations.
#include "engine/driver/equation_setup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/branch_graph.hpp"
#include "engine/model/code_reorganisation.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

namespace {

// Records from this kind on are no network elements and add no equation of their own.
constexpr int kFirstNonElementKind = kTypeAssignment;
// The loop list and the operand list of the set-up hold every variable of the system.
constexpr int kSetupListEntries = kSystemVariableCapacity;

int Word(long p) { return Table1<int, NWWCOD>::InRange(p) ? KK(p) : 0; }

// The component list at IPCOMP read through its record view, with what the set-up asks of a record.
class ComponentWalk {
 public:
  int count() const { return list_.Exists() ? list_.Count() : 0; }
  ComponentRecord Record(int j) const { return list_.Record(j); }
  int Kind(int j) const { return Record(j).Kind(); }
  int Connection(int j, int k) const { return Record(j).Connection(k); }
  // A jump holds -(B + n) in its first connection word, n the components it passes over.
  int JumpCount(int j) const { return CountOfWord(Connection(j, 1)); }
  // A coefficient block's variable codes start where other records hold their connections.
  int StampVariable(int j, int r) const { return Record(j).Word(ComponentRecord::kConnectionAt - 1 + r); }
  int StampVariables(int j) const {
    return std::max((list_.RecordEnd(j) - list_.RecordPosition(j) - ComponentRecord::kConnectionAt) / 2, 0);
  }
  int StampCoefficientCode(int j) const { return list_.Stamp(j).CoefficientWord(); }
  int& ListEntry(int j) const { return list_.Entry(j); }
  int ValueCode(int j) const { return list_.LastWord(j); }
  bool HasCode(int j) const { return list_.HasFunctionPart(j); }
  int Arguments(int j) const {
    const int room = list_.RecordEnd(j) - 1 - (list_.RecordPosition(j) + ComponentRecord::kArgumentCountAt);
    return HasCode(j) ? std::clamp(Record(j).ArgumentCount(), 0, std::max(room, 0)) : 0;
  }
  int Argument(int j, int i) const { return Record(j).Argument(i); }
  // The number of output arguments of the component's procedure, 0 when its function is none.
  int Outputs(int j) const {
    const int f = HasCode(j) ? Record(j).FunctionNumber() : 0;
    if (f <= RUNCOM.NSTF || f > NWWCOD || KK(f) <= 0) return 0;
    const FunctionHead head(KK, KK(f));
    if (!head.IsProcedure()) return 0;
    int q = 0;
    for (int s = 1; s <= Arguments(j); ++s) q += head.Returns(s) ? 1 : 0;
    return q;
  }

 private:
  ComponentList list_{KK, RUNCOM.IPCOMP};
};

// The record of a model path in the path list at IPPATH: the name slot of the path's model, then
// those of its model references, outermost first; empty for the top level.
std::vector<int> PathRecord(int path) {
  const int ip = RUNCOM.IPPATH;
  if (ip <= 0 || path < 1 || path > Word(ip)) return {};
  std::vector<int> slots;
  for (long p = Word(ip + path); p < Word(ip + path + 1) && slots.size() < 64; ++p) slots.push_back(Word(p));
  return slots;
}

// ---------------------------------------------------------------------------------------------
// MATRIX.

// MATRIX's errors, each with its local index and message.
enum MatrixError {
  kNoMatrixError = 0,
  kGraphStorage,     // 5, 800
  kGraphGrowth,      // 6, 800
  kProcedureGrowth,  // 7, 800
  kLoopSearch,       // 8, 800
  kLoopTooLong,      // 9, 244
  kOperandsTooMany,  // 10, 213
  kLoop              // 5, 619: shares the graph storage's index
};
constexpr int kMatrixErrorIndexes[kLoop + 1] = {0, 5, 6, 7, 8, 9, 10, 5};
constexpr int kMatrixErrorMessages[kLoop + 1] = {0, 800, 800, 800, 800, 244, 213, 619};

class EquationMatrix {
 public:
  void Run();

 private:
  bool Fail(MatrixError error, std::string_view object = " ") {
    ERRMSG(kMatrixErrorIndexes[error], kMatrixErrorMessages[error], object);
    return false;
  }
  bool OfConstants(int j) const;
  bool Holds(int j) const;
  bool GraphPass();
  bool AddBranch(int j, MatrixError error);
  std::string LoopReport(int k);
  bool PatternPass();
  bool Operands(int j, std::vector<int>& L);
  void MarkElement(int j, const std::vector<int>& L);
  void MarkMatrixOperands(int j, int m0, const std::vector<int>& L);
  void MarkStamp(int j);

  ComponentWalk list_;
  int n_ = RUNCOM.NSYSV;
  // One entry more than the list holds: a loop that fills it is one too long.
  std::vector<int> loop_ = std::vector<int>(kSetupListEntries + 1, 0);
  // Per variable, the component whose operand list holds it already.
  std::vector<int> listedFor_ = std::vector<int>(static_cast<std::size_t>(std::max(n_, 0)) + 1, 0);
};

bool EquationMatrix::AddBranch(int j, MatrixError error) {
  if (AddGraphBranch(j, list_.Connection(j, 1), list_.Connection(j, 2), list_.Connection(j, 3)) == 0) return Fail(error);
  return true;
}

// Whether condition j is one of constants (no flag, no sign): the constant components evaluated it
// when their walk reached it, and its part is chosen for the whole run.
bool EquationMatrix::OfConstants(int j) const {
  const int w = list_.Record(j).TypeWord();
  return w >= 0 && w < kTypeKindModulus;
}
bool EquationMatrix::Holds(int j) const {
  const int r = RegisterOfCode(list_.ValueCode(j));
  return !Table1<double, NWWREL>::InRange(r) || VV(r) > 0.0;
}

// The graph holds the impedance branches that apply when every condition holds: the else-part
// that a jump passes over is not entered. A condition of constants is the exception: it chose its
// part once, and the part not taken, which is not in the network, is passed over instead. The walk
// of the constant components passes over the THEN part of every other condition, so a condition
// of constants there has no value and counts as holding.
bool EquationMatrix::GraphPass() {
  const int c = list_.count();
  const bool dc = RUNCOM.KOMAND(kDcKind) != 0;
  int unevaluatedUntil = 0;  // the end of such a THEN part
  for (int j = 1; j <= c; ++j) {
    const int kind = list_.Kind(j);
    if (kind == 0) continue;
    if (kind == kTypeCondition) {
      const bool chosen = j > unevaluatedUntil && OfConstants(j);
      if (!chosen && j < c) unevaluatedUntil = std::max(unevaluatedUntil, j + 1 + std::max(list_.JumpCount(j + 1), 0));
      // A condition that fails leaves the jump after it to pass over the THEN part.
      if (!chosen || Holds(j)) ++j;
    } else if (kind == kTypeJump) {
      // A static walk only moves forward, whatever the jump word holds.
      j += std::max(list_.JumpCount(j), 0);
    } else if (kind == kTypeR || (kind == kTypeL && dc)) {
      if (!AddBranch(j, kGraphGrowth)) return false;
    } else if (kind == kTypeE) {
      bool onVariable = false;
      for (int i = 1; i <= list_.Arguments(j); ++i) onVariable = onVariable || IsVariableCode(list_.Argument(j, i));
      if (!onVariable && !AddBranch(j, kGraphGrowth)) return false;
    } else if (kind == kTypeVariable && list_.Arguments(j) > 0) {
      const int q = list_.Outputs(j);
      for (int o = 1; o <= q && j < c; ++o) {
        ++j;
        const int t = list_.Kind(j);
        if ((t == kTypeR || t == kTypeL || t == kTypeE) && !AddBranch(j, kProcedureGrowth))
          return false;
      }
    }
  }
  return true;
}

// The branches of the loop with their full names and models, on the console and in the output file.
// Returns the full names as the error's object: "E1, E2", cut with "..." where they would not fit.
std::string EquationMatrix::LoopReport(int k) {
  constexpr std::size_t kObjectChars = 73;
  std::string names;
  std::vector<std::string> lines;
  lines.push_back("MATRIX GENERATION ERROR: ILLEGAL LOOP OF IMPEDANCE ELEMENTS:");
  lines.push_back("BRANCH REF." + std::string(15, ' ') + "COMPONENT" + std::string(7, ' ') + "(IN MODEL)");
  constexpr std::size_t kLineChars = 52;
  for (int e = 0; e < std::min(k, kSetupListEntries); ++e) {
    const int j = std::abs(loop_[static_cast<std::size_t>(e)]);
    const std::string own = SlotText(std::abs(list_.Record(j).NameSlot()));
    const std::vector<int> record = PathRecord(list_.Record(j).Path());
    std::string line;
    for (std::size_t level = 1; level < record.size(); ++level) line += SlotText(record[level]) + "(";
    line += own + std::string(record.empty() ? 0 : record.size() - 1, ')');
    names += names.empty() ? "" : ", ";
    names += TrimRight(line);
    line.resize(kLineChars, ' ');
    line.replace(26, kLineChars - 26, (own + std::string(kLineChars, ' ')).substr(0, kLineChars - 26));
    if (!record.empty()) line.replace(44, 8, (SlotText(record[0]) + std::string(8, ' ')).substr(0, 8));
    lines.push_back(line);
  }
  const int console = RUNCOM.ConsoleUnit(), output = RUNCOM.OutputUnit();
  for (int unit : {console, output}) {
    if (unit == output && output == console) break;
    for (std::size_t i = 0; i < lines.size(); ++i) DWRITE(unit, i < 2 ? 2 : 1, TrimRight(lines[i]));
  }
  if (names.size() > kObjectChars) {
    const std::size_t cut = names.rfind(", ", kObjectChars - 5);
    names = names.substr(0, cut == std::string::npos ? kObjectChars - 3 : cut + 2) + "...";
  }
  return names;
}

// The operands of a component's function: its variables, an explicit variable by the variables it
// depends on. Each variable is listed once (a value and its time derivative, or two explicit
// variables on the same one, mark the same positions), so the list never outgrows the system.
// False after the limit message when they exceed the list.
bool EquationMatrix::Operands(int j, std::vector<int>& L) {
  L.clear();
  auto add = [&](int v) {
    if (v >= 1 && v <= n_) {
      if (listedFor_[static_cast<std::size_t>(v)] == j) return;
      listedFor_[static_cast<std::size_t>(v)] = j;
    }
    L.push_back(v);
  };
  for (int i = 1; i <= list_.Arguments(j); ++i) {
    const int code = list_.Argument(j, i);
    if (!IsBelowRegisters(code)) continue;
    const int v = VariableOfCode(code);
    if (v <= n_) {
      add(v);
    } else {
      for (int d : ExplicitVariableDependencies(v)) add(VariableOfCode(d));
    }
    if (static_cast<int>(L.size()) > kSetupListEntries) return Fail(kOperandsTooMany);
  }
  return true;
}

// The marks of one element with connection words (a, b, t0) against its operands.
void EquationMatrix::MarkElement(int j, const std::vector<int>& L) {
  const int t = list_.Kind(j);
  const int a = list_.Connection(j, 1), b = list_.Connection(j, 2), t0 = list_.Connection(j, 3);
  if (t == kTypeR || t == kTypeL || t == kTypeE) {
    if (t0 == 0) return;
    for (int v : L)
      if (v > 0) MarkPatternEntry(t0, v);
    if (a != 0) MarkPatternEntry(a, t0);
    if (b != 0) MarkPatternEntry(b, t0);
    return;
  }
  const int words[3] = {a, b, t0};
  for (int p = 0; p < 3; ++p)
    for (int q = p + 1; q < 3; ++q)
      if (words[p] != 0 && words[q] != 0) MarkPatternEntry(words[p], words[q]);
  for (int w : words)
    if (w != 0)
      for (int v : L) MarkPatternEntry(w, v);
}

// A computed matrix: each of its elements against each element of every matrix it reads.
void EquationMatrix::MarkMatrixOperands(int j, int m0, const std::vector<int>& L) {
  const int own = MatrixTable.MATROW(m0) * MatrixTable.MATCOL(m0);
  const int first = list_.Connection(j, 1);
  for (int v : L) {
    const int m = MATLOC(v);
    if (m <= 0) continue;
    const int elements = MatrixTable.MATROW(m) * MatrixTable.MATCOL(m);
    const int start = MatrixTable.MATADR(m);
    for (int s = 1; s <= elements; ++s) {
      const int variable = list_.Connection(start + s - 1, 1);
      for (int u = 1; u <= own; ++u) MarkPatternEntry(first + u - 1, variable);
    }
  }
}

// A coefficient block of k variables: the positions of its non-zero coefficients, symmetrically.
void EquationMatrix::MarkStamp(int j) {
  const int k = list_.StampVariables(j);
  const int base = list_.StampCoefficientCode(j) - RUNCOM.CodeBoundary;  // VV(base) is element (1, 1)
  auto element = [base, k](int r, int s) { return VV(base + (r - 1) * k + (s - 1)); };
  for (int r = 1; r <= k; ++r)
    for (int s = 1; s <= k; ++s) {
      const int a = VariableOfCode(list_.StampVariable(j, r)), b = VariableOfCode(list_.StampVariable(j, s));
      if (a != 0 && b != 0 && (element(r, s) != 0.0 || element(s, r) != 0.0)) MarkPatternEntry(a, b);
    }
}

// Every structurally non-zero position, the else-parts of conditions included.
bool EquationMatrix::PatternPass() {
  const int c = list_.count();
  std::vector<int> L;
  for (int j = 1; j <= c; ++j) {
    const int t = list_.Kind(j);
    if (t == 0) continue;
    int m0 = 0, elements = 0;
    if (MatrixTable.NMAT > 0 && t == kTypeVariable && (m0 = MATLOC(list_.Connection(j, 1))) > 0) {
      elements = MatrixTable.MATROW(m0) * MatrixTable.MATCOL(m0);
      if (MatrixTable.MATRHS(m0) != 0)
        for (int v = list_.Connection(j, 1); v < list_.Connection(j, 1) + elements; ++v) MarkPatternEntry(v, v);
    }
    if (t == kTypeE) {
      const int tie[3] = {list_.Connection(j, 1), list_.Connection(j, 2), list_.Connection(j, 3)};
      TieVariableToNodes(std::span<const int, 3>(tie));
    }
    if (t < kFirstNonElementKind && list_.HasCode(j)) {
      if (!Operands(j, L)) return false;
      const int q = list_.Outputs(j);
      if (q > 0) {
        for (int o = 1; o <= q && j < c; ++o) {
          ++j;
          if (list_.Kind(j) < kFirstNonElementKind) MarkElement(j, L);
        }
      } else if (m0 > 0 && MatrixTable.MATRHS(m0) != 0) {
        MarkMatrixOperands(j, m0, L);
        j += std::max(elements - 1, 0);
      } else {
        // An element that no matrix function computes is a component of its own, with its own
        // operands (the engine-side description evaluates it so).
        MarkElement(j, L);
      }
    } else if (t < kFirstNonElementKind) {
      const int a = list_.Connection(j, 1), b = list_.Connection(j, 2), t0 = list_.Connection(j, 3);
      if (t == kTypeR || t == kTypeL || t == kTypeE) {
        if (t0 > 0) {
          if (a > 0) MarkPatternEntry(a, t0);
          if (b > 0) MarkPatternEntry(b, t0);
        }
      } else {
        MarkElement(j, {});
      }
    } else if (t == kTypeStamp || t == kTypeStampDerivative) {
      MarkStamp(j);
    }
  }
  return true;
}

void EquationMatrix::Run() {
  if (numbsys(n_, BlocPartition()) == 0) return;
  if (InitBranchGraph(n_) == 0) {
    Fail(kGraphStorage);
    return;
  }
  if (!GraphPass()) return;
  const int k = FindBranchLoop(loop_);
  if (k < 0) {
    Fail(kLoopSearch);
    return;
  }
  if (k > kSetupListEntries) {
    Fail(kLoopTooLong);
    return;
  }
  if (k > 0) {
    const std::string names = LoopReport(k);
    Fail(kLoop, names);
    return;
  }
  if (!PatternPass()) return;
  if (chkmat() != 0) statist(RUNCOM.nonzerosBefore, RUNCOM.nonzerosWithFill, RUNCOM.substOperations,
                             RUNCOM.factorOperations);
}

// ---------------------------------------------------------------------------------------------
// matri.

void ShowSetUpStatus() {
  if (OPTCOM.noWindows != 0) return;
  if (OPTCOM.batch == 0 && Windows().IsIconified() == 0) return;
  Windows().SetStatusText(" ");
  if (OPTCOM.batch != 0)
    Windows().SetStatusText(Windows().GetLanguage() == 1 ? "création équ." : "equ.set-up");
  else
    Windows().SetStatusText("set-up");
}

// A "%", "J" or "E" that reads an explicit variable depending nonlinearly on the implicit ones
// counts as depending on system variables.
void MarkSourcesOnNonlinearVariables() {
  const ComponentWalk list;
  for (int j = 1; j <= list.count(); ++j) {
    list.ListEntry(j) = std::abs(list.ListEntry(j));
    const int w = list.Record(j).TypeWord();
    if ((w != kTypeVariable && w != kTypeJ && w != kTypeE) || !list.HasCode(j)) continue;
    for (int i = 1; i <= list.Arguments(j); ++i) {
      const int c = list.Argument(j, i);
      if (IsVariableCode(c) && VariableOfCode(c) > RUNCOM.NSYSV && ExplicitVariableClass(VariableOfCode(c)) > 1) {
        list.Record(j).TypeWord() = -w;
        break;
      }
    }
  }
}

// The matrices of the description as the hand-over reads them, group g for matrix g + 1.
struct MatrixGroupWords {
  std::vector<int> start, cols, rows, computed, connections, postMark;
  std::vector<char> names, secondNames;
};

// The scalar connections of a computed matrix: the elements of every matrix of variables whose
// first element its code reads.
int MatrixConnections(int m) {
  const MatrixTableRecord& T = MatrixTable;
  const ComponentWalk list;
  const int j = T.MATADR(m);
  if (T.MATKND(m) != kMatrixInternalCopy || j < 1 || j > list.count() || !list.HasCode(j)) return 0;
  int K = 0;
  for (int i = 1; i <= list.Arguments(j); ++i) {
    const int c = list.Argument(j, i);
    if (!IsVariableCode(c)) continue;
    for (int e = 1; e <= std::min(T.NMAT, NWWMAT); ++e) {
      const int first = T.MATADR(e);
      if (T.MATKND(e) == kMatrixInternalCopy && first >= 1 && first <= list.count() &&
          list.Connection(first, 1) == VariableOfCode(c)) {
        K += T.MATROW(e) * T.MATCOL(e);
        break;
      }
    }
  }
  return K;
}

MatrixGroupWords MatrixGroups() {
  const MatrixTableRecord& T = MatrixTable;
  MatrixGroupWords w;
  constexpr int kAnalysisContexts = 4;  // a matrix of $POS names its analysis kind as its context
  for (int m = 1; m <= std::min(T.NMAT, NWWMAT); ++m) {
    w.start.push_back(T.MATADR(m));
    w.cols.push_back(T.MATCOL(m));
    w.rows.push_back(T.MATROW(m));
    w.computed.push_back(T.MATRHS(m) != 0 ? 1 : 0);
    w.connections.push_back(T.MATRHS(m) != 0 ? MatrixConnections(m) : 0);
    w.postMark.push_back(T.MATCTX(m) >= 1 && T.MATCTX(m) <= kAnalysisContexts ? -1 : 0);
    for (int c = 1; c <= 32; ++c) {
      w.names.push_back(T.MATNAM(m)(c));
      w.secondNames.push_back(T.MATFST(m)(c));
    }
  }
  return w;
}

void HandOver() {
  const MatrixGroupWords matrices = MatrixGroups();
  HandOverArguments a;
  a.matrixGroups = static_cast<int>(matrices.start.size());
  a.matrixStart = matrices.start;
  a.matrixCols = matrices.cols;
  a.matrixRows = matrices.rows;
  a.matrixComputed = matrices.computed;
  a.matrixConnections = matrices.connections;
  a.matrixPostMark = matrices.postMark;
  a.largestElementCount = MatrixTable.MAXMEL;
  a.largestStackDepth = MatrixTable.MAXDEP;
  a.matrixNames = matrices.names.data();
  a.matrixSecondNames = matrices.secondNames.data();
  a.registers = &VV(1);
  a.x = &RUNCOM.XVEC(1);
  a.xdot = &RUNCOM.XD(1);
  a.acParameters = &RUNCOM.PAR(1, 4);
  a.intervalRecords = &RUNCOM.intervalRecords(1, 1);
  a.analysisKind = &RUNCOM.IMODE;
  a.dcMethod = RUNCOM.dcMethod;
  a.analysisRequests = &RUNCOM.KOMAND(1);
  a.sensitivityCounts = &RUNCOM.MSENS(1);
  a.registerCount = RUNCOM.registerCount;
  a.N = RUNCOM.NSYSV;
  a.delayList = RUNCOM.DelayListPosition;
  a.V = RUNCOM.NSYSTO;
  a.namedRegisters = RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1;
  a.firstRegisterName = RUNCOM.rangeStart(5);
  a.IPCOMP = RUNCOM.IPCOMP;
  a.outputWords[0] = RUNCOM.IPOUT(1);
  a.outputWords[1] = RUNCOM.IPDUMP(1);
  a.outputWords[2] = RUNCOM.IPVDO(1);
  a.outputWords[3] = RUNCOM.IPDET(1);
  a.IPFFT = RUNCOM.IPFFT;
  a.IPPATH = RUNCOM.IPPATH;
  a.IPPOST = &RUNCOM.IPPOST(1, 1);
  a.IPSYS = RUNCOM.IPSYS;
  // MAXORD is entry 10 of the row.
  constexpr int kMaxord = 10;
  a.maximumOrder = 0;
  if (RUNCOM.KOMAND(kTransientKind) != 0)
    a.maximumOrder = static_cast<int>(RUNCOM.PAR(kMaxord, kTransientKind) + 0.1);
  else if (RUNCOM.KOMAND(kPeriodicKind) != 0)
    a.maximumOrder = static_cast<int>(RUNCOM.PAR(kMaxord, kPeriodicKind) + 0.1);
  a.NINTVL = RUNCOM.NINTVL;
  // The integration reads the output channels as seven words each, channel after channel.
  static double channels[10 * 7];
  for (int k = 1; k <= 10; ++k)
    for (int w = 1; w <= 7; ++w) channels[(k - 1) * 7 + (w - 1)] = RUNCOM.OUTIME(k, w);
  a.intervalRecords = channels;
  a.integrationCount = RUNCOM.parameterBindingFlag;
  data2c(a);
}

// The AC post-processing reads branch values: the pairs (value code of the component, node code).
bool AcPostProcessingPairs() {
  const PostProcessingBlock ac(KK, kAcKind);
  if (!ac.Exists() || ac.Start() <= 0 || ac.ReferenceHead() <= 0) return true;
  const int q = ac.ReferenceWords() / 2;
  if (q < 1) {
    acppinit(ac.FirstVariable(), ac.LastVariable(), 0, 0, 0);
    return RUNCOM.KSTAT > 0;
  }
  const ComponentWalk list;
  for (int e = 1; e <= q; ++e) {
    const int j = ac.Reference(2 * e - 1), w = ac.Reference(2 * e);
    const int valueCode = j >= 1 && j <= list.count() ? list.ValueCode(j) : 0;
    acppinit(ac.FirstVariable(), ac.LastVariable(), q, valueCode, w);
    if (RUNCOM.KSTAT <= 0) return false;
  }
  return true;
}

// With "-show blocit" the bloc iteration's report names every implicit variable.
void BlocIterationNames() {
  if (OPTCOM.showBlocit == 0 || BlocTable.count <= 1) return;
  const int n = RUNCOM.NSYSV;
  auto name = [](int i, std::vector<char>& text) {
    text.assign(kSystemVariableNameWidth + 1, ' ');
    const int length = std::clamp(SystemVariableName(i, text.data()), 0, kSystemVariableNameWidth);
    text[static_cast<std::size_t>(length)] = '\0';
    return length;
  };
  std::vector<char> text;
  int total = 0;
  for (int i = 1; i <= n; ++i) total += name(i, text) + 1;
  const std::span<const int> blocs = BlocPartition();
  for (int i = 1; i <= n; ++i) {
    name(i, text);
    const int bloc = i < static_cast<int>(blocs.size()) ? blocs[static_cast<std::size_t>(i)] : 0;
    labs2c(n, i, bloc, total, text.data());
  }
}

}  // namespace

void MATRIX() {
  TraceScope trace("MATRIX");
  EquationMatrix matrix;
  matrix.Run();
  FreeOccupancyBitmap();
}

bool matri(int& noDescription) {
  ERRTXT("during set-up of equation system");
  TraceScope trace("matri");
  RUNCOM.acEvaluationFlag = 0;
  bool proceed = true;
  if (RUNCOM.NSYSV > 0 && noDescription == 0) {
    ShowSetUpStatus();
    MATRIX();
    if (RUNCOM.KSTAT > 0) REORD();
    proceed = RUNCOM.KSTAT > 0;
  }
  if (proceed) {
    if (RUNCOM.IPCOMP > 0) MarkSourcesOnNonlinearVariables();
    if (RUNCOM.KSTAT > 0) {
      HandOver();
      if (RUNCOM.KSTAT > 0) ELTIME("Set-up of sparse-matrix structure");
    }
    // After an error the solver's set-up would take the trace entry that names the routine the
    // error report shows.
    if (RUNCOM.KSTAT <= 0) return false;
    const bool solver = inisolv(RUNCOM.NSYSV) != 0;
    if (!solver || AcPostProcessingPairs()) {
      BlocIterationNames();
      if (RUNCOM.KSTAT > 0) STATEV();
    }
  }
  return OPTCOM.stop == 0 && RUNCOM.KSTAT > 0;
}

}  // namespace tirmex
