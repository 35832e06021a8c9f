// Components whose value depends on nothing are evaluated once: their values are stored, short
// circuits merge their two nodes into one node class, constant matrix statements are evaluated and
// fixed resistors become conductances (kind 9). Then every resistor left, and in an AC run every
// capacitor, conductance and current source whose current an AC output senses, gets a branch-current
// system variable, shared by the records of one name and model path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

constexpr int kCurrentName = 2;  // the name kind of a branch current

// The key of a component's name and model path, for the searches by name.
std::string NameKey(const ComponentRecord& r) {
  return std::to_string(r.Path()) + ":" + SlotText(std::abs(r.NameSlot()));
}

// ---------------------------------------------------------------------------------------------
// CONCOM.

enum ConstantError {
  kTooManyShorts = 1,  // 228
  kNotFinite           // 515: a value past the largest double, which the solution would only spread
};
constexpr int kConstantMessages[kNotFinite + 1] = {0, 228, 515};

class ConstantComponents {
 public:
  explicit ConstantComponents(NodeMergeLists& lists) : L_(lists), components_(KK, RUNCOM.IPCOMP) {}
  void Run();

 private:
  bool Fail(ConstantError e) {
    error_ = e;
    return false;
  }
  int ClassOf(int v) const { return v >= 1 && v <= kNodeClasses ? L_.NODCLS(v) : 0; }
  bool ShortCircuit(int i);
  bool KindRule(int i, double v);
  bool MatrixStatements(int i);
  bool MatrixValues(int i, int& next);
  bool Evaluate(int i, int& next);
  bool FiniteFactor(int i);
  bool Steps();

  NodeMergeLists& L_;
  ComponentList components_;
  ConstantError error_{};
  std::vector<double> zeros_ = std::vector<double>(kNodeClasses, 0.0);
  int order_ = 0;
  // The matrix whose statement the current component evaluates (0 none).
  int matrix_ = 0;
};

// The short circuit of component i between nodes a and b: the node kept and the node removed, and
// the classes of the removed one join the kept one's.
bool ConstantComponents::ShortCircuit(int i) {
  const ComponentRecord r = components_.Record(i);
  const int a = r.Connection(1), b = r.Connection(2);
  int k = a, removed = b;
  if (a == 0) {
    k = 0;
    removed = b;
  } else if (b == 0) {
    k = 0;
    removed = a;
  } else if (b >= 1 && b <= kNodeClasses && a >= 1 && a <= kNodeClasses && L_.NODORD(b) != 0 &&
             L_.NODORD(b) <= L_.NODORD(a)) {
    k = b;
    removed = a;
  }
  if (k >= 1 && k <= kNodeClasses && L_.NODORD(k) == 0) L_.NODORD(k) = ++order_;
  const int from = ClassOf(removed), to = ClassOf(k);
  if (from != to)
    for (int v = 1; v <= kNodeClasses; ++v)
      if (L_.NODCLS(v) == from) L_.NODCLS(v) = to;
  if (L_.count >= kNodeClasses) return Fail(kTooManyShorts);
  L_.SHORTL(++L_.count) = i;
  return true;
}

// The value v of component i: short circuits and fixed resistors change its kind.
bool ConstantComponents::KindRule(int i, double v) {
  const ComponentRecord r = components_.Record(i);
  int kind = r.Kind();
  if (kind >= kTypeR) {
    if (v == RUNCOM.shortcirValue && !ShortCircuit(i)) return false;
    if (kind == kTypeR && v != 0.0) kind = kTypeReciprocalG;
  }
  r.TypeWord() = kind;
  return true;
}

// A matrix statement whose element (1,1) is component i is checked, and remembered for evaluation.
bool ConstantComponents::MatrixStatements(int i) {
  matrix_ = 0;
  MatrixTableRecord& T = MatrixTable;
  const ComponentRecord r = components_.Record(i);
  const int kind = r.Kind();
  if ((kind != kTypeVariable && kind != kTypeAssignment) || T.NMAT <= 0 || !components_.HasFunctionPart(i)) return true;
  const int f = r.FunctionNumber(), n = r.ArgumentCount();
  std::vector<int> operands;
  for (int a = 1; a <= n; ++a) operands.push_back(r.Argument(a));
  for (int m = 1; m <= std::min(T.NMAT, NWWMAT); ++m) {
    if (T.MATKND(m) == kMatrixPlain || T.MATADR(m) != i || T.MATRHS(m) != 1) continue;
    int elements = 0, depth = 0;
    if (MATERR(f, operands, RunFunctionCode(), elements, depth) != 0) return false;
    T.MATMEL(m) = elements;
    T.MATDEP(m) = depth;
    T.MAXMEL = std::max(T.MAXMEL, elements);
    T.MAXDEP = std::max(T.MAXDEP, depth);
    matrix_ = m;
  }
  return true;
}

// The elements of the remembered matrix go to the values of its element components.
bool ConstantComponents::MatrixValues(int i, int& next) {
  const MatrixTableRecord& T = MatrixTable;
  const ComponentRecord r = components_.Record(i);
  const int f = r.FunctionNumber(), n = r.ArgumentCount();
  std::vector<int> operands;
  for (int a = 1; a <= n; ++a) operands.push_back(r.Argument(a));
  const int m = matrix_;
  if (MATFUN(m, KK(f), operands, RunFunctionCode(), {}, {}, 0, 0, 0, {}) == 0 || RUNCOM.KSTAT <= 0) return false;
  const int rows = T.MATROW(m), columns = T.MATCOL(m);
  for (int e = 1; e <= rows * columns; ++e) {
    const int c = i + e - 1;
    if (c > components_.Count()) break;
    VV(RegisterOfCode(components_.LastWord(c))) = ValueStack(e);
  }
  next = i + rows * columns;
  return true;
}

// The factor of component i, a value the description gives (a constant expression folded to a
// number), is a finite number: one past the largest double fails wherever the element stands.
bool ConstantComponents::FiniteFactor(int i) {
  const int factorCode = components_.Record(i).ValueWord();
  const int r = factorCode > RUNCOM.CodeBoundary ? RegisterOfCode(factorCode) : 0;
  if (r < 1 || r >= NWWREL || std::isfinite(VV(r))) return true;
  return Fail(kNotFinite);
}

// Component i evaluated at the current values: its factor times its function.
bool ConstantComponents::Evaluate(int i, int& next) {
  const ComponentRecord r = components_.Record(i);
  const bool function = components_.HasFunctionPart(i);
  const int f = function ? r.FunctionNumber() : 0;
  const int n = function ? r.ArgumentCount() : 0;
  std::vector<int> args;
  for (int a = 1; a <= n; ++a) args.push_back(r.Argument(a));
  // A "DEL" placeholder has no value until the code reorganisation.
  if (std::find(args.begin(), args.end(), StateSlotCode(kDelaySlotKind)) != args.end()) return true;
  const int factorCode = r.ValueWord();
  double v = factorCode == 0 ? 1.0 : VV(RegisterOfCode(factorCode));
  if (function) {
    v *= FUNVAL(f, args, RunFunctionCode(), zeros_, zeros_, 0, 0, 0);
    if (RUNCOM.KSTAT <= 0) return false;
  }
  if (!std::isfinite(v)) return Fail(kNotFinite);
  VV(RegisterOfCode(components_.LastWord(i))) = v;
  const int kind = r.Kind();
  if (kind == kTypeCondition) {
    if (v > 0) next = i + 2;
    return true;
  }
  if (!KindRule(i, v)) return false;
  // The variables a procedure returns are the values of the components that follow it.
  std::vector<int> variables(static_cast<std::size_t>(std::max(n, 0)), 0);
  const int m = function ? FUNVAR(f, n, variables) : 0;
  for (int j = 1; j <= m && i + j <= components_.Count(); ++j) {
    VV(RegisterOfCode(components_.LastWord(i + j))) = SlotArea(variables[static_cast<std::size_t>(j - 1)]);
    if (!KindRule(i + j, SlotArea(variables[static_cast<std::size_t>(j - 1)]))) return false;
  }
  next = i + 1 + m;
  return true;
}

bool ConstantComponents::Steps() {
  for (int v = 1; v <= kNodeClasses; ++v) {
    L_.NODCLS(v) = v;
    L_.NODORD(v) = 0;
    L_.SHORTL(v) = 0;
  }
  L_.count = 0;
  if (!components_.Exists()) return true;
  const int count = components_.Count();
  for (int i = 1; i <= count;) {
    ERRCOM.statementReference = components_.RecordPosition(i);
    int next = i + 1;
    if (!MatrixStatements(i)) return false;
    const ComponentRecord r = components_.Record(i);
    const int type = r.TypeWord();
    const int kind = r.Kind();
    if (kind != kTypeJump && kind != kTypeStamp && kind != kTypeStampDerivative && kind != kTypeUserBloc &&
        !FiniteFactor(i))
      return false;
    // Values that depend on time, frequency, parameters or the system variables wait for the analyses.
    if (type < 0 || type >= kTypeKindModulus || kind == kTypeStamp || kind == kTypeStampDerivative ||
        kind == kTypeUserBloc) {
      i = next;
      continue;
    }
    if (kind == kTypeJump) {
      // A jump passes over the components of the branch not taken; it never goes back.
      const int over = CountOfWord(r.Connection(1));
      i = next + std::max(over, 0);
      continue;
    }
    if (matrix_ != 0) {
      if (!MatrixValues(i, next)) return false;
    } else if (!Evaluate(i, next)) {
      return false;
    }
    i = next;
  }
  if (RUNCOM.KSTAT > 0) ERRCOM.statementReference = 0;
  return true;
}

void ConstantComponents::Run() {
  TraceScope trace("CONCOM");
  if (!Steps() && error_ != 0) ERRMSG(error_, kConstantMessages[error_], error_ == kNotFinite ? "Value not a finite number" : " ");
}

// ---------------------------------------------------------------------------------------------
// Current sensing.

enum SensingError { kTooManySensed = 1, kTooManyVariables, kNameRangeFull };
constexpr int kSensingMessages[kNameRangeFull + 1] = {0, 233, 233, 216};

// CURSEN: the components whose current an AC output needs.
bool SensedComponents(CurrentSensingLists& S) {
  S.sensedCount = 0;
  S.SENSED.Fill(0);
  auto add = [&](int position) {
    const int m = CURCMP(position);
    return m == 0 || ADDUNQ(S.SENSED, S.sensedCount, m);
  };
  auto items = [&](int head, bool all) {
    const OutputList list(KK, head);
    OutputEntry item = list.First();
    for (int e = 1; e <= list.Count(); ++e, item = item.Next())
      if ((all || item.Type() < kOutGroup) && !add(item.Position())) return false;
    return true;
  };
  if (RUNCOM.IPDUMP(kAcKind) != 0) {
    const DumpLists dumps(KK, RUNCOM.IPDUMP(kAcKind));
    for (int k = 1; k <= std::min(RUNCOM.NINTVL, kIntervals); ++k) {
      // An interval's output selector above kIntervalDumpBase names a dump file's list.
      const int e = OutputInterval(k).Type();
      if (e <= kIntervalDumpBase || e - kIntervalDumpBase > DumpLists::kFiles) continue;
      const int head = dumps.ListPosition(e - kIntervalDumpBase);
      if (head != 0 && !items(head, true)) return false;
    }
  }
  for (int slot : {kDescriptionSlot, kAcKind})
    if (RUNCOM.IPOUT(slot) != 0 && !items(RUNCOM.IPOUT(slot), false)) return false;
  if (RUNCOM.IPVDO(kAcKind) != 0) {
    const VideoRecord video(KK, RUNCOM.IPVDO(kAcKind));
    for (int row = 2; row <= video.Count(); ++row)
      if (!add(video.Row(row))) return false;
  }
  return true;
}

class CurrentVariables {
 public:
  CurrentVariables(CurrentSensingLists& lists, int& oldcount)
      : S_(lists), oldcount_(oldcount), components_(KK, RUNCOM.IPCOMP) {}
  void Run();

 private:
  bool Fail(SensingError e) {
    error_ = e;
    return false;
  }
  bool Steps();
  bool NewVariable(int i, int& v);

  CurrentSensingLists& S_;
  int& oldcount_;
  ComponentList components_;
  SensingError error_{};
};

// A new branch-current variable named after component i.
bool CurrentVariables::NewVariable(int i, int& v) {
  if (RUNCOM.NSYSV >= kNodeClasses) return Fail(kTooManyVariables);
  if (RUNCOM.rangeTop(4) >= RUNCOM.rangeStart(5) - 1) return Fail(kNameRangeFull);
  const ComponentRecord r = components_.Record(i);
  v = ++RUNCOM.NSYSV;
  const int slot = ++RUNCOM.rangeTop(4);
  PutSlotName(slot, SlotText(std::abs(r.NameSlot())));
  II(slot) = kCurrentName;
  S_.SENCOD(v - oldcount_) = kCurrentName * RUNCOM.CodeBoundary + r.Path();
  S_.SENNAM(v - oldcount_) = slot;
  return true;
}

bool CurrentVariables::Steps() {
  oldcount_ = RUNCOM.NSYSV;
  if (RUNCOM.KOMAND(kAcKind) != 0 && !SensedComponents(S_)) return Fail(kTooManySensed);
  if (!components_.Exists()) return true;
  const int n = components_.Count();
  // The records of each name and path, in list order.
  std::unordered_map<std::string, std::vector<int>> byName;
  for (int i = 1; i <= n; ++i) byName[NameKey(components_.Record(i))].push_back(i);
  for (int i = 1; i <= n; ++i) {
    if (components_.Record(i).TypeWord() != kTypeReciprocalG) continue;
    for (int j : byName[NameKey(components_.Record(i))]) components_.Record(j).TypeWord() = kTypeReciprocalG;
  }
  for (int i = 1; i <= n; ++i) {
    const ComponentRecord r = components_.Record(i);
    bool sensed = false;
    for (int s = 1; s <= S_.sensedCount && !sensed; ++s) sensed = S_.SENSED(s) == i;
    // The branch current is the third connection word.
    if ((!sensed && r.Kind() != kTypeR) || r.Connection(3) != 0) continue;
    const std::vector<int>& same = byName[NameKey(r)];
    int v = 0;
    for (int j : same)
      if (j != i && components_.Record(j).Connection(3) != 0) v = components_.Record(j).Connection(3);
    if (v == 0 && !NewVariable(i, v)) return false;
    r.Connection(3) = v;
    for (int j : same) {
      if (j == i) continue;
      components_.Record(j).TypeWord() = r.TypeWord();
      components_.Record(j).Connection(3) = v;
    }
  }
  return true;
}

void CurrentVariables::Run() {
  TraceScope trace("CURVAR");
  if (!Steps()) {
    // As the model expansion reports too many variables.
    char text[40];
    std::snprintf(text, sizeof text, "%4d variables (max %4d)", RUNCOM.NSYSV + 1, kNodeClasses);
    std::string shown(text);
    shown.erase(0, shown.find_first_not_of(' '));
    ERRMSG(error_, kSensingMessages[error_], error_ == kTooManyVariables ? shown : std::string(" "));
  }
}

}  // namespace

void CONCOM(NodeMergeLists& lists) {
  ConstantComponents constants(lists);
  constants.Run();
}

bool ADDUNQ(Table1<int, kNodeClasses>& list, int& count, int value) {
  for (int i = 1; i <= count; ++i)
    if (list(i) == value) return true;
  if (count >= kNodeClasses) return false;
  list(++count) = value;
  return true;
}

int CURCMP(int position) {
  // A component's current with a sensitivity parameter.
  const OutputEntry item(KK, position);
  if (item.SensitivityParameter() == 0 || item.SignedType() != -kOutCurrent) return 0;
  int m = item.Code();
  const ComponentList components(KK, RUNCOM.IPCOMP);
  if (!components.Exists() || m < 1 || m > components.Count()) return 0;
  // A secondary record of the same component stands for it.
  const ComponentRecord wanted = components.Record(m);
  const std::string key = NameKey(wanted);
  for (int j = 1; j <= components.Count(); ++j) {
    if (!components.Skipped(j)) continue;
    const ComponentRecord r = components.Record(j);
    if (r.TypeWord() == wanted.TypeWord() && NameKey(r) == key) m = j;
  }
  const int kind = components.Record(m).Kind();
  return kind == kTypeC || kind == kTypeG || kind == kTypeJ ? m : 0;
}

void CURSEN(CurrentSensingLists& lists) {
  if (!SensedComponents(lists)) ERRMSG(kTooManySensed, kSensingMessages[kTooManySensed], " ");
}

void CURVAR(CurrentSensingLists& lists, int& oldcount) {
  CurrentVariables variables(lists, oldcount);
  variables.Run();
}

}  // namespace tirmex
