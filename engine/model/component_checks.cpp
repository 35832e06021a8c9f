// The "Processing of input" phase: every component is classified by what its value depends on
// (time, frequency, an ACCEPT, sweep or display parameter, a continuation parameter, the system
// variables) into its type word; the constant components are evaluated and short circuits merged;
// branch currents become system variables and the outputs that name them are bound; initial values
// and bloc entries given by name find their variables; then the explicit variables are eliminated.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/model/post_input.hpp"

namespace tirmex {

int TYPWRD(int kind, bool t, bool f, bool p4, bool p8, bool neg) {
  const int word = kind + (t ? kTimeFlag : 0) + (f ? kFrequencyFlag : 0) + (p4 ? kParameterFlag : 0) +
                   (p8 ? kComeFlag : 0);
  return neg ? -word : word;
}

void DECFLG(int word, bool& p8, bool& p4, bool& f, bool& t) {
  if (word < kTimeFlag) return;
  if (word >= kComeFlag) p8 = true;
  const int w8 = word % kComeFlag;
  if (w8 >= kParameterFlag) p4 = true;
  const int w4 = w8 % kParameterFlag;
  if (w4 >= kFrequencyFlag) f = true;
  if (w4 % kFrequencyFlag >= kTimeFlag) t = true;
}

bool MEMBER(const Table1<int, kDependenceSetWords>& list, int value) {
  if (list(1) <= 0) return false;
  for (int i = 1; i <= kDependenceSetWords && list(i) != 0; ++i)
    if (list(i) == value) return true;
  return false;
}

namespace {

constexpr int kMaxNameLabel = 1000000;  // a path word above it carries an output label

enum ClassificationError {
  kSetFull = 1,         // 213: a dependence set is full
  kCodeRegisterFull,    // 235: no room in KK for a list
  kRegisterFull,        // 201: no VV room for a private constant factor
  kNoConstantFactor,    // 229: a parameter names a component without a constant factor
  kTooManyValues,       // 228: the value statements do not fit the work list
};
constexpr int kClassificationMessages[6] = {0, 213, 235, 201, 229, 228};

// The dependence flags of one value.
struct Flags {
  bool t = false, f = false, p4 = false, p8 = false, neg = false;
  void Add(const Flags& o) {
    t = t || o.t;
    f = f || o.f;
    p4 = p4 || o.p4;
    p8 = p8 || o.p8;
    neg = neg || o.neg;
  }
  void Decode(int word) { DECFLG(word, p8, p4, f, t); }
  void Reserved(int register_) {
    if (register_ < 1 || register_ > kReservedRegisters) return;
    if (kReservedDependences[register_] / 10 != 0) t = true;
    if (kReservedDependences[register_] % 10 != 0) f = true;
  }
  int Word(int kind) const { return TYPWRD(kind, t, f, p4, p8, neg); }
};

// One dependence set: the list ended by 0, with an index for the membership tests.
class DependenceSet {
 public:
  explicit DependenceSet(Table1<int, kDependenceSetWords>& list) : list_(list) {
    list_.Fill(0);
  }
  bool Has(int value) const { return index_.contains(value); }
  // False when the set is full (its last word stays the ending 0).
  bool Add(int value) {
    if (value == 0 || Has(value)) return true;
    if (count_ + 1 >= kDependenceSetWords) return false;
    list_(++count_) = value;
    index_.insert(value);
    return true;
  }
  int Count() const { return count_; }
  int At(int i) const { return list_(i); }

 private:
  Table1<int, kDependenceSetWords>& list_;
  std::unordered_set<int> index_;
  int count_ = 0;
};

// A compiled function's head position (0 for a built-in, library or table function).
int HeadOf(int f) {
  if (f <= RUNCOM.NSTF || f > RUNCOM.rangeTop(1) || !Table1<int, NWWCOD>::InRange(f)) return 0;
  const int h = KK(f);
  return h > 0 && Table1<int, NWWCOD>::InRange(h + 2) ? h : 0;
}
bool HasArgumentKinds(int h) { return h > 0 && KK(h) < 0; }
// The kind word of argument a (1-based) of a procedure: 100 or more for a variable argument.
int ArgumentKind(int h, int a) {
  const long at = static_cast<long>(h) + 3 + a;
  return Table1<int, NWWCOD>::InRange(at) ? KK(at) : 0;
}
int BodyStart(int h) { return KK(h) < 0 ? h + 4 + KK(h + 1) % 1000 : h + 3; }
int BodyEnd(int h) { return std::min(std::abs(KK(h)), NWWCOD); }

// The words of a component record as the classification reads them: the pairs of connection words
// (three, or for a user bloc the pairs before its first register code), the constant factor, and a
// function part when the record goes on after it.
struct RecordShape {
  int pairs = 3;
  int factorAt = 10;
  bool function = false;
  int f = 0, count = 0, firstArgument = 0;
};
RecordShape ShapeOf(const ComponentList& components, int i) {
  RecordShape s;
  const ComponentRecord r = components.Record(i);
  const int length = components.RecordEnd(i) - components.RecordPosition(i);
  if (TypeKind(r.Word(1)) == kTypeUserBloc) {
    int words = 0;
    while (4 + words < length && IsBelowRegisters(r.Word(4 + words))) ++words;
    s.pairs = words / 2;
  }
  s.factorAt = 4 + 2 * s.pairs;
  s.function = length > 2 * s.pairs + 5;
  if (s.function) {
    s.f = r.Word(s.factorAt + 1);
    s.count = std::max(0, std::min(r.Word(s.factorAt + 2), length - s.factorAt - 3));
    s.firstArgument = s.factorAt + 3;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// PARDEP.

class ParameterDependence {
 public:
  ParameterDependence(std::span<const ParameterListReference> lists, int flag, DependenceSet& regs, DependenceSet& funcs)
      : lists_(lists), flag_(flag), regs_(regs), funcs_(funcs), con_(KK, RUNCOM.IPCON),
        components_(KK, RUNCOM.IPCOMP) {}
  // 0, or the error.
  ClassificationError Run();
  std::string context = " ";

 private:
  bool Marks(int s);
  bool MarkStatement(int s);
  bool FunctionDepends(int f);
  ClassificationError PrivateFactors();

  std::span<const ParameterListReference> lists_;
  int flag_;
  DependenceSet& regs_;
  DependenceSet& funcs_;
  ListView con_;
  ComponentList components_;
  std::vector<bool> marked_;
};

// Whether $CON statement s takes a value that depends on the parameters found so far.
bool ParameterDependence::Marks(int s) {
  const int B = RUNCOM.CodeBoundary;
  const ListView r(KK, std::abs(con_.Word(1 + s)));
  const int scale = r.Word(5), f = r.Word(6), n = std::max(r.Word(7), 0);
  if (scale > RegisterCode(kReservedRegisters) && regs_.Has(scale)) return true;
  if (f != 0 && funcs_.Has(f)) return true;
  const int h = HeadOf(f);
  for (int a = 1; a <= n; ++a) {
    if (HasArgumentKinds(h) && ArgumentKind(h, a) >= 100) continue;
    if (regs_.Has(r.Word(7 + a))) return true;
  }
  (void)B;
  return false;
}

// A marked statement's target (a whole matrix kept in registers when the target is one of its
// elements) and the variables it returns depend on the parameters too.
bool ParameterDependence::MarkStatement(int s) {
  const ListView r(KK, std::abs(con_.Word(1 + s)));
  const int target = r.Word(4), f = r.Word(6), n = std::max(r.Word(7), 0);
  const int h = HeadOf(f);
  bool range = false;
  if (!HasArgumentKinds(h)) {
    bool byArgument = false;
    for (int a = 1; a <= n && !byArgument; ++a) byArgument = regs_.Has(r.Word(7 + a));
    if (byArgument) {
      for (int m = 1; m <= std::min(MatrixTable.NMAT, NWWMAT) && !range; ++m) {
        if (MatrixTable.MATKND(m) != kMatrixPlain) continue;
        const int first = MatrixTable.MATADR(m), last = first + MatrixTable.MATROW(m) * MatrixTable.MATCOL(m) - 1;
        if (target < first || target > last) continue;
        range = true;
        for (int c = first; c <= last; ++c)
          if (!regs_.Add(c)) return false;
      }
    }
  }
  if (!range && !regs_.Add(target)) return false;
  for (int a = 1; a <= n; ++a)
    if (HasArgumentKinds(h) && ArgumentKind(h, a) >= 100 && !regs_.Add(r.Word(7 + a))) return false;
  return true;
}

// Whether compiled function f (or the table used as f) reads a dependent register or calls a
// dependent function.
bool ParameterDependence::FunctionDepends(int f) {
  if (f > RUNCOM.NSTF && Table1<int, NWWCOD>::InRange(f) && KK(f) < 0) {
    std::vector<int> codes(static_cast<std::size_t>(NWWSYS) * 4, 0);
    const int n = CollectTableReferences(-1 - KK(f), codes);
    for (int i = 0; i < n; ++i)
      if (regs_.Has(codes[static_cast<std::size_t>(i)])) return true;
    return false;
  }
  const int h = HeadOf(f);
  if (h == 0) return false;
  for (int p = BodyStart(h); p < BodyEnd(h); ++p) {
    const int w = KK(p);
    if (IsRegisterCode(w) && w > RegisterCode(kReservedRegisters) && regs_.Has(w)) return true;
    if (IsCallWord(w) && funcs_.Has(FunctionOfCallWord(w))) return true;
  }
  return false;
}

// Every component a parameter list names gets a constant factor of its own, marked with the flag.
ClassificationError ParameterDependence::PrivateFactors() {
  const int n = components_.Exists() ? components_.Count() : 0;
  for (const ParameterListReference& P : lists_) {
    if (P.list <= 0) continue;
    const ParameterList list(KK, P.list);
    for (int e = 1; e <= list.Count(); ++e) {
      const int kind = list.Kind(e), m = list.Code(e);
      if (kind == ParameterList::kRegisterEntry || m < 1 || m > n) continue;
      const ComponentRecord r = components_.Record(m);
      const int factor = r.Word(ComponentRecord::kValueAt);
      if (factor == 0) {
        context = SlotText(r.Word(ComponentRecord::kNameAt));
        if (context.empty()) context = " ";
        return kNoConstantFactor;
      }
      if (RUNCOM.registerCount + 1 > NWWREL) return kRegisterFull;
      VV(++RUNCOM.registerCount) = VV(RegisterOfCode(factor));
      r.Word(ComponentRecord::kValueAt) = RegisterCode(RUNCOM.registerCount);
      r.Word(1) = r.Word(1) % kParameterFlag + flag_;
    }
  }
  return {};
}

ClassificationError ParameterDependence::Run() {
  for (const ParameterListReference& P : lists_) {
    if (P.list <= 0) continue;
    const ParameterList list(KK, P.list);
    for (int e = 1; e <= list.Count(); ++e)
      if (list.Kind(e) == ParameterList::kRegisterEntry && !regs_.Add(list.Code(e))) return kSetFull;
  }
  const int statements = con_.Exists() ? std::max(con_.Word(1), 0) : 0;
  marked_.assign(static_cast<std::size_t>(statements) + 1, false);
  for (bool grew = true; grew;) {
    grew = false;
    for (int s = 1; s <= statements; ++s) {
      if (marked_[static_cast<std::size_t>(s)] || !Marks(s)) continue;
      marked_[static_cast<std::size_t>(s)] = true;
      const int before = regs_.Count();
      if (!MarkStatement(s)) return kSetFull;
      grew = grew || regs_.Count() != before;
    }
    for (int f = RUNCOM.NSTF + 1; f <= RUNCOM.rangeTop(1); ++f) {
      if (funcs_.Has(f) || !FunctionDepends(f)) continue;
      if (!funcs_.Add(f)) return kSetFull;
      grew = true;
    }
  }
  int count = 0;
  for (int s = 1; s <= statements; ++s) count += marked_[static_cast<std::size_t>(s)] ? 1 : 0;
  int position = 0;
  if (count > 0) {
    if (!AppendToCode(count)) return kCodeRegisterFull;
    position = RUNCOM.KKUSED;
    for (int s = 1; s <= statements; ++s)
      if (marked_[static_cast<std::size_t>(s)] && !AppendToCode(s)) return kCodeRegisterFull;
  }
  for (const ParameterListReference& P : lists_)
    if (P.dependents != nullptr) *P.dependents = P.list > 0 ? position : 0;
  return PrivateFactors();
}

// ---------------------------------------------------------------------------------------------
// COMCHK.

class Classification {
 public:
  Classification(DependenceSets& sets, std::span<int> work)
      : work_(work), components_(KK, RUNCOM.IPCOMP), ac_(RUNCOM.KOMAND(kAcKind) != 0),
        acc_(sets.ACCREG), accf_(sets.ACCFUN), com_(sets.COMREG), comf_(sets.COMFUN), swp_(sets.SWPREG),
        swpf_(sets.SWPFUN) {}
  void Run();

 private:
  struct Group {
    bool open = false;
    int start = 0, end = 0;
    Flags flags;
  };
  bool Fail(ClassificationError e, std::string context = " ") {
    error_ = e;
    context_ = std::move(context);
    return false;
  }
  bool Dependences();
  bool ListDependences(std::span<const ParameterListReference> lists, int flag, DependenceSet& regs,
                       DependenceSet& funcs);
  bool ValueList();
  bool Progress(int done);
  void CloseGroup();
  void OpenGroup(int i);
  void StampFlags(int i, Flags& fl);
  int FunctionFlags(int i, const RecordShape& s, Flags& fl);
  void InheritFlags(int code, Flags& fl);
  bool MatrixElement(int i, int word);
  bool Steps();

  std::span<int> work_;
  ComponentList components_;
  bool ac_;
  DependenceSet acc_, accf_, com_, comf_, swp_, swpf_;
  int values_ = 0;  // kind-10 components listed in work
  // The first value statement of each value code.
  std::unordered_map<int, int> valueOwner_;
  // The reserved-register dependences of each compiled function's code.
  std::unordered_map<int, Flags> codeFlags_;
  Group group_;
  ClassificationError error_{};
  std::string context_ = " ";
};

// The registers and functions on which the parameters of the lists depend, into regs and funcs.
bool Classification::ListDependences(std::span<const ParameterListReference> lists, int flag, DependenceSet& regs,
                                     DependenceSet& funcs) {
  ParameterDependence dependence(lists, flag, regs, funcs);
  const ClassificationError e = dependence.Run();
  return e == 0 ? true : Fail(e, dependence.context);
}

bool Classification::Dependences() {
  std::vector<ParameterListReference> accept, sweep;
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    accept.push_back({RUNCOM.IPACC(1, k), &RUNCOM.IPACC(2, k)});
    sweep.push_back({RUNCOM.IPSWEP(1, k), &RUNCOM.IPSWEP(2, k)});
  }
  if (!ListDependences(accept, kParameterFlag, acc_, accf_) || !ListDependences(sweep, kParameterFlag, swp_, swpf_))
    return false;
  // The display's parameter: its dependents count with the sweep's.
  if (!AppendToCode(1) || !AppendToCode(DisplayParameter.kind) || !AppendToCode(DisplayParameter.code))
    return Fail(kCodeRegisterFull);
  const int displayList = RUNCOM.KKUSED - 2;
  DisplayParameter.dependents = 0;
  if (DisplayParameter.code != 0) {
    Table1<int, kDependenceSetWords> regs, funcs;
    DependenceSet displayRegs(regs), displayFuncs(funcs);
    const ParameterListReference display[1] = {{displayList, &DisplayParameter.dependents}};
    if (!ListDependences(display, kParameterFlag, displayRegs, displayFuncs)) return false;
    for (int i = 1; i <= displayRegs.Count(); ++i)
      if (!swp_.Add(displayRegs.At(i))) return Fail(kSetFull);
    for (int i = 1; i <= displayFuncs.Count(); ++i)
      if (!swpf_.Add(displayFuncs.At(i))) return Fail(kSetFull);
  }
  const ParameterListReference come[1] = {{RUNCOM.IPCOME(1), &RUNCOM.IPCOME(2)}};
  return ListDependences(come, kComeFlag, com_, comf_);
}

bool Classification::ValueList() {
  values_ = 0;
  for (int i = 1; i <= components_.Count(); ++i) {
    if (TypeKind(components_.Record(i).Word(1)) != kTypeAssignment) continue;
    if (values_ >= static_cast<int>(work_.size())) return Fail(kTooManyValues);
    work_[static_cast<std::size_t>(values_++)] = i;
    valueOwner_.try_emplace(components_.LastWord(i), i);
  }
  return true;
}

// False when the user asked to stop (KSTAT tells how).
bool Classification::Progress(int done) {
  if (RUNCOM.IECHO != 0 && done == 0) {
    char value[16], text[128];
    std::snprintf(value, sizeof value, "%5d", components_.Count());
    Windows().FormatEchoMessage(0, 2, value, text);
    Windows().SetEchoCounter(1, 39, text);
  }
  int aborted = 0;
  const bool stop = REQSTP(done, aborted);
  return !(stop || aborted != 0);
}

// Every member of an IF group, from its condition to its end, takes the group's flags.
void Classification::CloseGroup() {
  const int last = std::min(group_.end, components_.Count());
  for (int j = std::max(group_.start, 1); j <= last; ++j) {
    int& word = components_.Record(j).Word(1);
    word = group_.flags.Word(TypeKind(word));
  }
  group_ = Group{};
}

// The condition at list position p opens a group that ends where the jump after its THEN part
// lands.
void Classification::OpenGroup(int p) {
  const int n = components_.Count();
  auto jumpOf = [&](int at) {
    if (at < 1 || at > n) return 0;
    const int w = components_.Record(at).Word(4);
    return IsCountWord(w) ? CountOfWord(w) : 0;
  };
  const int g = p + 1 + jumpOf(p + 1);
  group_.open = true;
  group_.start = p;
  group_.end = g + jumpOf(g);
  group_.flags = Flags{};
}

// A matrix stamp takes time and frequency from the register of its value.
void Classification::StampFlags(int i, Flags& fl) {
  const ComponentRecord r = components_.Record(i);
  const int length = components_.RecordEnd(i) - components_.RecordPosition(i);
  int at = 4;
  while (at < length && IsBelowRegisters(r.Word(at))) ++at;
  if (at + 1 > length) return;
  const int c = r.Word(at + 1);
  if (c >= RegisterCode(1) && c <= RegisterCode(kReservedRegisters)) {
    fl.Reserved(RegisterOfCode(c));
    return;
  }
  // A factor that a sweep, an ACCEPT or the continuation changes is entered again with the system.
  if (acc_.Has(c) || swp_.Has(c)) fl.p4 = true;
  if (com_.Has(c)) fl.p8 = true;
  for (int v = values_ - 1; v >= 0; --v) {
    const int j = work_[static_cast<std::size_t>(v)];
    if (j >= i) continue;
    const int w = components_.Record(j).Word(1);
    if (w <= kTypeAssignment || components_.LastWord(j) != c) continue;
    if ((w / 1000) % 2 == 1) fl.t = true;
    if (w / 1000 >= 2) fl.f = true;
    return;
  }
}

// The flags of the first value statement whose value is code.
void Classification::InheritFlags(int code, Flags& fl) {
  auto found = valueOwner_.find(code);
  if (found == valueOwner_.end()) return;
  fl.Decode(std::abs(components_.Record(found->second).Word(1)));
}

// The flags that a component's function and arguments give; the number of its variable arguments.
int Classification::FunctionFlags(int i, const RecordShape& s, Flags& fl) {
  const ComponentRecord r = components_.Record(i);
  const int f = s.f;
  if (f == kFunctionOld || f == kFunctionDel || f == kFunctionRandom || f == kFunctionZeroref) fl.t = true;
  if (f > RUNCOM.NSTF0 && f <= RUNCOM.NSTF && f <= NWWWRK) {
    const int a = RUNCOM.libraryFunctionKind(f);
    if (std::abs(a) > 1) fl.f = true;
    if (std::abs(a) % 2 == 1) fl.t = true;
    if (a < 0) fl.neg = true;
  }
  const int h = HeadOf(f);
  if (h != 0) {
    auto [at, added] = codeFlags_.try_emplace(f);
    if (added) {
      std::vector<int> buffer(NWWSYS * 4, 0);
      int k = 0, del = 0;
      CODSCN(f, buffer, k, del);
      for (int j = 0; j < k; ++j) {
        const int c = buffer[static_cast<std::size_t>(j)];
        if (c <= RegisterCode(kReservedRegisters)) at->second.Reserved(RegisterOfCode(c));
      }
    }
    const Flags code = at->second;
    fl.t = fl.t || code.t;
    fl.f = fl.f || code.f;
  }
  int variables = 0;
  for (int a = 1; a <= s.count; ++a) {
    const int c = r.Word(s.firstArgument + a - 1);
    if (c > RUNCOM.CodeBoundary) InheritFlags(c, fl);
    if (HasArgumentKinds(h) && ArgumentKind(h, a) >= 100) {
      ++variables;
      continue;
    }
    if (c > 3 * RUNCOM.CodeBoundary) {
      fl.t = true;
    } else if (IsVariableCode(c)) {
      fl.neg = true;
    } else if (c >= RUNCOM.CodeBoundary) {
      if (acc_.Has(c) || swp_.Has(c)) fl.p4 = true;
      if (com_.Has(c)) fl.p8 = true;
      if (c <= RegisterCode(kReservedRegisters)) fl.Reserved(RegisterOfCode(c));
    }
  }
  return variables;
}

// An element of a matrix (a component named "__..."): the matrix's first element carries what its
// elements depend on. False when the component is not such an element.
bool Classification::MatrixElement(int i, int word) {
  const MatrixTableRecord& T = MatrixTable;
  const ComponentRecord r = components_.Record(i);
  const std::string name = SlotText(r.Word(ComponentRecord::kNameAt));
  const int matrices = std::min(T.NMAT, NWWMAT);
  if (matrices <= 0 || name.rfind("__", 0) != 0) return false;
  const int n = components_.Count();
  auto elements = [&](int m) { return T.MATROW(m) * T.MATCOL(m); };
  auto firstElement = [&](int m) { return T.MATADR(m) >= 1 && T.MATADR(m) <= n ? T.MATADR(m) : 0; };
  for (int m = 1; m <= matrices; ++m) {
    const int first = firstElement(m);
    if (first == 0 || i < first || i > first + elements(m) - 1) continue;
    if (word > 1000 && word < 2000) {
      int& firstWord = components_.Record(first).Word(1);
      if (firstWord >= 0 && firstWord <= 999) firstWord += kTimeFlag;
      return true;
    }
    break;
  }
  const int path = r.Word(ComponentRecord::kPathAt);
  // The matrix whose elements hold i, else one of the same path that has an element of its name.
  // Looking at the positions first keeps the name comparisons off the common case: element by
  // element they would cost the square of the matrix size.
  int owner = 0;
  for (int m = 1; m <= matrices && owner == 0; ++m) {
    const int first = firstElement(m);
    if (first != 0 && T.MATPTH(m) == path && i >= first && i <= first + elements(m) - 1) owner = m;
  }
  for (int m = owner != 0 ? owner : 1; m <= matrices; ++m) {
    const int first = firstElement(m);
    if (first == 0 || T.MATPTH(m) != path) continue;
    bool same = m == owner;
    for (int e = first; e <= std::min(first + elements(m) - 1, n) && !same; ++e)
      same = SlotText(components_.Record(e).Word(ComponentRecord::kNameAt)) == name;
    if (!same) continue;
    // The first element carries what every element depends on: a later element adds its flags to
    // those already there, so an element that depends on nothing never clears the system-variable
    // flag of an earlier one (a product of variable matrices would be evaluated only once).
    int& firstWord = components_.Record(first).Word(1);
    if (i == first) {
      firstWord = word;
    } else {
      Flags merged, own;
      merged.Decode(std::abs(firstWord));
      merged.neg = firstWord < 0;
      own.Decode(std::abs(word));
      own.neg = word < 0;
      merged.Add(own);
      firstWord = merged.Word(TypeKind(firstWord));
    }
    break;
  }
  return true;
}

bool Classification::Steps() {
  if (!Dependences()) return false;
  if (!components_.Exists()) return true;
  if (!ValueList()) return false;
  const int n = components_.Count();
  for (int i = 1; i <= n; ++i) {
    if (!Progress(i - 1)) return true;
    if (group_.open && group_.end < i) CloseGroup();
    ComponentRecord r = components_.Record(i);
    int w = r.Word(1);
    if (!ac_ && w > 0) {
      const int rest = w % 2000;
      if (rest > 1000 && rest != 1010 && rest != 1020 && rest != 1021)
        w = -w;
      else if (group_.open && group_.flags.t && rest != kTypeAssignment && rest != kTypeCondition && rest != kTypeJump)
        w = -(w + kTimeFlag);
      r.Word(1) = w;
    }
    Flags fl;
    const int kind = TypeKind(w);
    if (kind == kTypeCondition && !group_.open) OpenGroup(i);
    if (kind == kTypeUserBloc) fl.f = fl.neg = true;
    fl.Decode(w);
    const RecordShape s = ShapeOf(components_, i);
    int variables = 0;
    if (kind == kTypeJump) {
    } else if (kind == kTypeStamp || kind == kTypeStampDerivative) {
      StampFlags(i, fl);
    } else if (s.function) {
      variables = FunctionFlags(i, s, fl);
      if (fl.neg && (w == kTypeVariable || w == kTypeJ || w == kTypeE)) {
        std::vector<int> args;
        for (int a = 1; a <= s.count; ++a) args.push_back(r.Word(s.firstArgument + a - 1));
        int delAC = 0;
        if (DEPCLS(s.f, args, delAC) < 2) fl.neg = false;
        if (RUNCOM.KSTAT <= 0) return true;
      }
      const int h = HeadOf(s.f);
      if (h != 0) {
        if (accf_.Has(s.f) || swpf_.Has(s.f)) fl.p4 = true;
        if (comf_.Has(s.f)) fl.p8 = true;
        const int thousands = std::abs(KK(h + 1)) / 1000;
        if (thousands % 2 == 1) fl.t = true;
        if (thousands > 1) fl.f = true;
      }
    }
    const int word = fl.Word(kind);
    if (!group_.flags.t && w > 0) r.Word(1) = word;
    // A member made state-dependent by the group's time flag keeps the whole group in the state
    // list: in the time list a branch-current element would miss its Jacobian entries.
    if (group_.open && (word < 0 || w < 0)) group_.flags.neg = true;
    for (int j = 1; j <= variables && i + 1 <= n; ++j) {
      ++i;
      int& next = components_.Record(i).Word(1);
      next = fl.Word(TypeKind(next));
    }
    if (MatrixElement(i - variables, word)) continue;
    if (group_.open) group_.flags.Add(fl);
    int& now = components_.Record(i - variables).Word(1);
    if (!ac_ && now >= 0 && now % 2000 > 1000 && now % 2000 < 1010) {
      now = -now;
      if (group_.open) group_.flags.neg = true;
    }
  }
  if (group_.open) CloseGroup();
  return true;
}

void Classification::Run() {
  TraceScope trace("COMCHK");
  if (!Steps() && error_ != 0) ERRMSG(error_, kClassificationMessages[error_], context_);
}

// ---------------------------------------------------------------------------------------------
// MODCOM.

enum ProcessingError { kListFull = 1 };  // 235: no room in KK for the new variables' names
constexpr int kListFullMessage = 235;

class InputProcessing {
 public:
  explicit InputProcessing(std::span<int> work) : work_(work), components_(KK, RUNCOM.IPCOMP) {}
  void Run();

 private:
  bool AddNames(int oldcount);
  void BindCurrents(int oldcount);
  void InitialValuesByName();
  void TableFunctions();
  void BindBlocEntries();
  bool Steps();

  std::span<int> work_;
  ComponentList components_;
  DependenceSets sets_;
  NodeMergeLists merge_;
  CurrentSensingLists sensing_;
  Table1<int, kNodeClasses> renumbering_;
};

// The new branch-current variables get a name each in the system-variable list, which grows by one
// position and one name pair per variable: everything behind the list in KK moves up.
bool InputProcessing::AddNames(int oldcount) {
  const int d = RUNCOM.NSYSV - oldcount;
  if (d <= 0 || RUNCOM.IPSYS <= 0) return true;
  const SystemVariableList names(KK, RUNCOM.IPSYS);
  const int count = names.Count();
  const int first = names.Start(0), end = names.Start(count + 1);
  if (first != RUNCOM.IPSYS + count + 3 || end < first || end > RUNCOM.KKUSED + 1) return false;
  if (RUNCOM.KKUSED + 3 * d > NWWCOD) return false;
  const int by = 3 * d;
  auto move = [&](int& position) {
    if (position >= end) position += by;
  };
  for (int k = 1; k <= kOutputSlots; ++k) {
    move(RUNCOM.IPOUT(k));
    move(RUNCOM.IPVDO(k));
    move(RUNCOM.IPDET(k));
    if (RUNCOM.IPDUMP(k) >= end) {
      const DumpLists dumps(KK, RUNCOM.IPDUMP(k));
      for (int f = 1; f <= DumpLists::kFiles; ++f) move(dumps.ListPosition(f));
      move(RUNCOM.IPDUMP(k));
    }
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    move(RUNCOM.IPPOST(1, k));
    move(RUNCOM.IPPOST(4, k));
    move(RUNCOM.INITL(k));
    move(RUNCOM.IPINIT(k));
    for (int w = 1; w <= 2; ++w) {
      move(RUNCOM.IPSWEP(w, k));
      move(RUNCOM.IPACC(w, k));
    }
  }
  for (int b = 1; b <= std::min(BlocTable.count, kMaxBlocs); ++b) move(BlocTable.listPosition(b));
  for (int w = 1; w <= 2; ++w) move(RUNCOM.IPCOME(w));
  move(RUNCOM.NAC);
  move(RUNCOM.NFL);
  move(RUNCOM.IPFFT);
  move(DisplayParameter.dependents);
  for (int p = RUNCOM.KKUSED; p >= end; --p) KK(p + by) = KK(p);
  for (int p = end - 1; p >= first; --p) KK(p + d) = KK(p);
  RUNCOM.KKUSED += by;
  for (int v = 0; v <= count; ++v) names.Start(v) += d;
  for (int j = 1; j <= d; ++j) {
    const int at = end + d + 2 * (j - 1);
    names.Start(count + j) = at;
    KK(at) = sensing_.SENCOD(j);
    KK(at + 1) = sensing_.SENNAM(j);
  }
  names.Start(count + d + 1) = end + by;
  names.Count() = count + d;
  return true;
}

// The outputs and post-processing references that name a branch current by its component bind to
// the new variable.
void InputProcessing::BindCurrents(int oldcount) {
  const int first = oldcount + 1;
  for (int k = 1; k <= kDescriptionSlot; ++k) {
    auto table = [&](int head) {
      if (head == 0) return;
      const OutputList items(KK, head);
      CURREF(items.Count(), items.First().Position(), first, false);
    };
    table(RUNCOM.IPOUT(k));
    if (RUNCOM.IPDUMP(k) != 0) {
      const DumpLists dumps(KK, RUNCOM.IPDUMP(k));
      for (int f = 1; f <= DumpLists::kFiles; ++f) table(dumps.ListPosition(f));
    }
    if (RUNCOM.IPVDO(k) != 0) CURREF(KK(RUNCOM.IPVDO(k)), RUNCOM.IPVDO(k) + 1, first, true);
    if (k > kAnalysisKinds || RUNCOM.IPPOST(4, k) == 0 || RUNCOM.IPPOST(1, k) == 0) continue;
    // The references are pairs (component number, statement word).
    const PostProcessingBlock block(KK, k);
    const SystemVariableList names(KK, RUNCOM.IPSYS);
    const int n = components_.Exists() ? components_.Count() : 0;
    for (int e = 1; e <= block.ReferenceWords() / 2; ++e) {
      const int m = block.Reference(2 * e - 1);
      if (m < 1 || m > n) continue;
      const ComponentRecord r = components_.Record(m);
      const int code = 2 * RUNCOM.CodeBoundary + r.Word(ComponentRecord::kPathAt);
      const std::string name = SlotText(r.Word(ComponentRecord::kNameAt));
      int variable = 0;
      for (int v = first; v <= RUNCOM.NSYSV && variable == 0; ++v)
        for (int p = 1; p <= names.Pairs(v) && variable == 0; ++p)
          if (names.PairCode(v, p) == code && SlotText(names.PairSlot(v, p)) == name) variable = v;
      if (variable == 0) continue;
      for (int i = 1; i <= block.CodeLength(); ++i) {
        if (block.Code(i) != block.Reference(2 * e)) continue;
        block.Code(i) = variable;
        break;
      }
      block.Reference(2 * e - 1) = 0;
      block.Reference(2 * e) = 0;
    }
  }
}

// An initial value given by the name of a variable inside a model copy finds the variable that
// carries that name in the copy; none, and the entry is dropped.
void InputProcessing::InitialValuesByName() {
  const SystemVariableList names(KK, RUNCOM.IPSYS);
  std::map<std::pair<int, std::string>, int> byName;
  if (names.Exists())
    for (int v = 1; v <= std::min(names.Count(), RUNCOM.NSYSV); ++v)
      for (int p = 1; p <= names.Pairs(v); ++p)
        byName.try_emplace({std::abs(names.PairCode(v, p)) % RUNCOM.CodeBoundary, SlotText(names.PairSlot(v, p))}, v);
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPINIT(k) == 0) continue;
    const ExpandedInitialValues values(KK, RUNCOM.IPINIT(k));
    for (int e = 1; e <= values.Count(); ++e) {
      if (values.Variable(e) <= RUNCOM.NSYSV) continue;
      auto found = byName.find({values.Path(e), SlotText(values.Variable(e))});
      if (found != byName.end()) {
        values.Variable(e) = found->second;
      } else {
        values.Path(e) = 0;
        values.Variable(e) = 0;
      }
    }
  }
}

// The internal table functions "#T" c by their character c.
void InputProcessing::TableFunctions() {
  for (int slot = RUNCOM.rangeStart(1); slot <= RUNCOM.rangeTop(1); ++slot) {
    const std::string name = SlotText(slot);
    if (name.size() >= 3 && name.compare(0, 2, "#T") == 0)
      TABMAP(static_cast<unsigned char>(name[2])) = slot - RUNCOM.rangeStart(1) + 1;
  }
}

// A bloc entry that names a component's current takes the component's branch-current variable.
void InputProcessing::BindBlocEntries() {
  const int n = components_.Exists() ? components_.Count() : 0;
  for (int b = 1; b <= std::min(BlocTable.count, kMaxBlocs); ++b) {
    if (BlocTable.listPosition(b) <= 0) continue;
    const BlocList entries(KK, BlocTable.listPosition(b));
    for (int e = 1; e <= entries.Count(); ++e) {
      int& kind = entries.Record(e).TypeWord();
      int& m = entries.Record(e).Code();
      if ((kind != -kOutCurrent && kind != -kOutQ) || m < 1 || m > n) continue;
      const ComponentRecord r = components_.Record(m);
      if (r.Word(1) == 0 || r.Word(6) == 0) continue;
      m = r.Word(6);
      kind = -kind;
    }
  }
}

bool InputProcessing::Steps() {
  COMCHK(sets_, work_);
  if (RUNCOM.KSTAT <= 0) return true;
  CONCOM(merge_);
  if (RUNCOM.KSTAT <= 0) return true;
  int oldcount = 0;
  CURVAR(sensing_, oldcount);
  if (RUNCOM.KSTAT <= 0) return true;
  if (!AddNames(oldcount)) return false;
  BindCurrents(oldcount);
  if (merge_.count > 0) RENUMB(merge_, renumbering_);
  if (RUNCOM.KSTAT <= 0) return true;
  InitialValuesByName();
  TableFunctions();
  ELTIME("Processing of input");
  if (RUNCOM.KSTAT > 0) EXPLIC();
  if (RUNCOM.KSTAT <= 0) return true;
  BindBlocEntries();
  return true;
}

void InputProcessing::Run() {
  TraceScope trace("MODCOM");
  if (!Steps()) ERRMSG(kListFull, kListFullMessage, " ");
}

}  // namespace

void PARDEP(std::span<const ParameterListReference> lists, int flag, Table1<int, kDependenceSetWords>& regs,
            Table1<int, kDependenceSetWords>& funcs) {
  TraceScope trace("PARDEP");
  DependenceSet r(regs), f(funcs);
  ParameterDependence dependence(lists, flag, r, f);
  const ClassificationError e = dependence.Run();
  if (e != 0) ERRMSG(e, kClassificationMessages[e], dependence.context);
}

void COMCHK(DependenceSets& sets, std::span<int> work) {
  Classification classification(sets, work);
  classification.Run();
}

void CURREF(int count, int position, int first, bool videoRows) {
  const int B = RUNCOM.CodeBoundary;
  const ComponentList components(KK, RUNCOM.IPCOMP);
  const int n = components.Exists() ? components.Count() : 0;
  const SystemVariableList names(KK, RUNCOM.IPSYS);
  int p = position;
  for (int e = 1; e <= count; ++e) {
    const OutputEntry item(KK, p);
    const int length = videoRows ? VideoRecord::kRowWords : item.Length();
    if (item.TypeWord() < 0 && item.Type() == kOutCurrent) {
      int path = item.PathWord();
      if (path < 0) {
        const int m = item.Code();
        path = m >= 1 && m <= n ? components.Record(m).Word(ComponentRecord::kPathAt) : -1;
      } else {
        path %= kMaxNameLabel;
      }
      const std::string name = SlotText(item.First());
      bool bound = false;
      for (int v = first; v <= RUNCOM.NSYSV && !bound && path >= 0; ++v) {
        for (int q = 1; q <= names.Pairs(v) && !bound; ++q) {
          if (names.PairCode(v, q) != 2 * B + path || SlotText(names.PairSlot(v, q)) != name) continue;
          item.TypeWord() = -item.TypeWord();
          item.First() = names.PairSlot(v, q);
          item.Second() = 0;
          item.Code() = v;
          item.SecondCode() = 0;
          bound = true;
        }
      }
    }
    p += length;
  }
}

void MODCOM(std::span<int> work) {
  InputProcessing processing(work);
  processing.Run();
}

}  // namespace tirmex
