// The code reorganisation: the compiled component records finished for evaluation, once per run
// between the pattern marks and the hand-over to the engine-side description. Every placeholder and
// the piecewise-linear marker lie at or above the code boundary, so the pattern marks never saw
// them as variables and do not depend on what is done here; the description copies the finished
// records and reads the delay list, so this pass must come before it.
#include "engine/model/code_reorganisation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/evaluation/pwl_segments.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"
#include "engine/sparse/delay_store.hpp"
#include "platform/zeroed_array.hpp"

namespace tirmex {

namespace {

// The errors of the pass by local index: the delay references of one component, the run's delay
// references, the piecewise-linear sets, the real-number register, the code register, functions
// nested too deeply and the walk's stack.
enum ReorganisationError {
  kTooManyDelays = 1,
  kDelayTableFull,
  kPwlTableFull,
  kRegisterFull,
  kCodeRegisterFull,
  kNestingTooDeep,
  kWalkStackFull,
};
constexpr int kReorganisationMessages[] = {0, 991, 255, 212, 201, 235, 232, 213};

void Report(ReorganisationError e) { ERRMSG(e, kReorganisationMessages[e], " "); }

int Word(long p) { return Table1<int, NWWCOD>::InRange(p) ? KK(p) : 0; }

// The reserved register names of the session start, the last of which is "@0".
constexpr int kReservedRegisterNames = 45;
constexpr double kTwo32 = 4294967296.0;
constexpr int kRandomSeedSpread = 32222;
constexpr int kCodeOffsetOfRegister = 1;  // a state register's value names the register after it
constexpr double kCodeRounding = 0.1;     // a register that stands for a code holds the code + 0.1
constexpr int kPwlFunction = kFunctionPwl;

// The next state of RANDOM's generator: a linear congruence, spread by the root of the state.
double NextRandomSeed(double seed) {
  seed = std::fmod(69069.0 * seed + 1.0, kTwo32);
  return std::fmod(seed + std::round(std::fmod(std::sqrt(seed), kRandomSeedSpread)), kTwo32);
}

// count new registers at the end of VV; the first of them, or 0 after message 201.
int NewRegisters(int count) {
  if (RUNCOM.registerCount + count > NWWREL) {
    Report(kRegisterFull);
    return 0;
  }
  const int first = RUNCOM.registerCount + 1;
  RUNCOM.registerCount += count;
  return first;
}

// One word appended to KK behind the last word in use; false after message 235.
bool AppendWord(int word) {
  if (RUNCOM.KKUSED + 1 > NWWCOD) {
    Report(kCodeRegisterFull);
    return false;
  }
  KK(++RUNCOM.KKUSED) = word;
  return true;
}

bool IsRegister(int code, int B) { return code > B && code < 2 * B; }

FunctionHead HeadOf(int f) { return FunctionHead(KK, Word(f)); }

// ---------------------------------------------------------------------------------------------
// The walk of one component's code: a stack of the codes its entries came from (a variable or
// register code, 0 for an absent argument, -1 for a computed value).

class DelayWalk {
 public:
  DelayWalk(int path, DelayReferenceTables& tables) : path_(path), tables_(tables), B_(RUNCOM.CodeBoundary) {}
  bool Run(int f, std::span<const int> args);

 private:
  static constexpr int kLevels = kMaxNesting + 1;  // the outermost function and 11 nested ones
  static constexpr int kSlots = kInterpreterWords;
  struct Level {
    long pc = 0;       // the caller's position while a nested function runs
    long closing = 0;  // the position whose word was replaced, 0 for none
    int saved = 0;
  };

  bool Fail(ReorganisationError e) {
    error_ = e;
    return false;
  }
  int Entry(int fromTop) const { return top_ - fromTop >= 1 ? stack_[static_cast<std::size_t>(top_ - fromTop)] : 0; }
  bool Push(int code) {
    if (top_ + 1 >= static_cast<int>(stack_.size())) return Fail(kWalkStackFull);
    stack_[static_cast<std::size_t>(++top_)] = code;
    return true;
  }
  void Pop(int count) { top_ = std::max(top_ - std::max(count, 0), 0); }
  int& Slot(int level, int slot) {
    static int scratch;
    if (slot < 0 || slot >= kSlots) return scratch = 0;
    Storage& a = Area();
    a.highest[level] = std::max(a.highest[level], slot);
    return a.slots[static_cast<std::size_t>(level) * kSlots + static_cast<std::size_t>(slot)];
  }
  bool Step(int word, long& pc, bool& done);
  bool CallCompiled(int n, long& pc);
  bool CallBuiltin(int n);
  void StateReference(int arguments);
  void DelayReference();
  void Return(long& pc);
  void RestoreClosingWords();

  // The stack and the frames' slots, kept from walk to walk: a walk clears only the slots that an
  // earlier one wrote, so a network of many components does not clear the whole area each time.
  struct Storage {
    platform::ZeroedArray<int> stack{kInterpreterWords + 1};
    platform::ZeroedArray<int> slots{static_cast<std::size_t>(kLevels) * kSlots};
    int highest[kLevels] = {};
  };
  static Storage& Area() {
    static Storage area;
    return area;
  }
  void ClearLevel(int level) {
    Storage& a = Area();
    for (int k = 0; k <= a.highest[level]; ++k) a.slots[static_cast<std::size_t>(level) * kSlots + k] = 0;
    a.highest[level] = 0;
  }

  int path_;
  DelayReferenceTables& tables_;
  int B_;
  platform::ZeroedArray<int>& stack_ = Area().stack;
  int top_ = 0;
  Level levels_[kLevels];
  int depth_ = 0;
  bool delay_ = false;
  int error_ = 0;
};

void DelayWalk::RestoreClosingWords() {
  for (; depth_ >= 0; --depth_) {
    Level& level = levels_[depth_];
    if (level.closing > 0) KK(level.closing) = level.saved;
    level.closing = 0;
  }
  depth_ = 0;
}

bool DelayWalk::CallCompiled(int n, long& pc) {
  if (depth_ + 1 >= kLevels) return Fail(kNestingTooDeep);
  const FunctionHead head = HeadOf(n);
  const int count = head.SlotCount();
  levels_[depth_].pc = pc;
  Level& callee = levels_[++depth_];
  callee.closing = head.End();
  callee.saved = Word(callee.closing);
  if (Table1<int, NWWCOD>::InRange(callee.closing)) KK(callee.closing) = NestedEndWord();
  else callee.closing = 0;
  ClearLevel(depth_);
  for (int s = count; s >= 1; --s) {
    Slot(depth_, s + 1) = Entry(0);
    Pop(1);
  }
  pc = head.BodyStart() - 1;
  return true;
}

void DelayWalk::Return(long& pc) {
  Level& level = levels_[depth_];
  if (level.closing > 0) KK(level.closing) = level.saved;
  level.closing = 0;
  --depth_;
  pc = levels_[depth_].pc;
}

// "OLD" (value, state) and "ZEROREF" (value, direction, third, state): the integrator updates the
// register after the state argument's after each step.
void DelayWalk::StateReference(int arguments) {
  if (RUNCOM.StateRefListPosition == 0) {
    if (!AppendWord(0)) return;
    RUNCOM.StateRefListPosition = RUNCOM.KKUSED;
  }
  const int state = Entry(0);
  const int first = Entry(arguments - 1);
  if (!AppendWord(state + kCodeOffsetOfRegister) || !AppendWord(std::max(0, first))) return;
  ++KK(RUNCOM.StateRefListPosition);
  if (arguments == 4 && (RUNCOM.IPDET(2) > 0 || RUNCOM.IPDET(3) > 0))
    DEPRNG(first, first % kDerivativeCodeOffset, Entry(2), Entry(1), path_);
}

// "DEL" (x, tau, largest delay, delay number): the history of reference i must reach back over its
// largest delay, known only when it is a constant.
void DelayWalk::DelayReference() {
  const int i = Entry(0) - 3 * B_;
  if (i < 1 || i > kDelayReferenceCapacity) return;
  const int tau = Entry(2), largest = Entry(1);
  double bound = -1.0;
  if (IsRegister(largest, B_)) bound = VV(largest - B_);
  else if (IsRegister(tau, B_)) bound = VV(tau - B_);
  tables_.DelayBound(i) = bound;
  tables_.DelayedCode(i) = Entry(3);
  delay_ = true;
}

bool DelayWalk::CallBuiltin(int n) {
  int arguments = 0;
  if (n > RUNCOM.NSTF) {
    arguments = 1;  // a curve of the table store
  } else if (n == kFunctionOld) {
    arguments = 2;
    StateReference(arguments);
  } else if (n == kFunctionZeroref) {
    arguments = 4;
    StateReference(arguments);
  } else if (n == kFunctionDel) {
    arguments = 4;
    DelayReference();
  } else {
    arguments = Word(n);
  }
  if (RUNCOM.KSTAT <= 0) return false;
  Pop(arguments);
  return Push(-1);
}

bool DelayWalk::Step(int word, long& pc, bool& done) {
  const CodeRanges codes{B_};
  if (word >= 0) return Push(word == 0 ? 0 : word < B_ ? Slot(depth_, word) : word);
  if (word == codes.OutermostEndWord()) {
    done = true;
    return true;
  }
  if (word == codes.NestedEndWord()) {
    if (depth_ == 0) {
      done = true;
      return true;
    }
    Return(pc);
    return true;
  }
  if (codes.IsStoreWord(word)) {
    Slot(depth_, CodeRanges::SlotOfStoreWord(word)) = Entry(0);
    Pop(1);
    return true;
  }
  // Jumps are passed over: both branches of a construct are walked.
  if (codes.IsJumpWord(word)) return true;
  if (CodeRanges::IsCallWord(word)) {
    const int n = CodeRanges::FunctionOfCallWord(word);
    if (n > RUNCOM.NSTF && Word(n) > 0) return CallCompiled(n, pc);
    return CallBuiltin(n);
  }
  if (word == kNegationWord || word == kSkipWord) {
    if (top_ >= 1) stack_[static_cast<std::size_t>(top_)] = -1;
    return true;
  }
  if (word > kNegationWord) {
    Pop(1);
    if (top_ >= 1) stack_[static_cast<std::size_t>(top_)] = -1;
  }
  return true;
}

bool DelayWalk::Run(int f, std::span<const int> args) {
  ClearLevel(0);
  // The argument codes are the slots 2, 3, ... of the outermost frame.
  for (std::size_t a = 0; a < args.size(); ++a) Slot(0, static_cast<int>(a) + 2) = args[a];
  const bool compiled = f > RUNCOM.NSTF && Word(f) > 0;
  std::vector<int> synthetic;
  long pc = 0;
  if (compiled) {
    const FunctionHead head = HeadOf(f);
    levels_[0].closing = head.End();
    levels_[0].saved = Word(levels_[0].closing);
    if (Table1<int, NWWCOD>::InRange(levels_[0].closing)) KK(levels_[0].closing) = OutermostEndWord();
    else levels_[0].closing = 0;
    pc = head.BodyStart() - 1;
  } else {
    // A built-in, library or table function: its arguments pushed, its call, the end.
    for (std::size_t a = 0; a < args.size(); ++a) synthetic.push_back(static_cast<int>(a) + 2);
    synthetic.push_back(CallWord(f));
    synthetic.push_back(OutermostEndWord());
  }
  // Every word is walked once per call that reaches it; the bound only stops a body without end.
  long steps = 0;
  const long kStepLimit = 64L * NWWCOD;
  bool done = false;
  while (!done && RUNCOM.KSTAT > 0) {
    ++pc;
    int word = 0;
    if (!compiled && depth_ == 0) {
      if (pc > static_cast<long>(synthetic.size())) break;
      word = synthetic[static_cast<std::size_t>(pc - 1)];
    } else {
      if (!Table1<int, NWWCOD>::InRange(pc)) break;
      word = KK(pc);
    }
    if (!Step(word, pc, done) || ++steps > kStepLimit) break;
  }
  RestoreClosingWords();
  if (error_ != 0) Report(static_cast<ReorganisationError>(error_));
  return delay_;
}

// ---------------------------------------------------------------------------------------------
// The pass.

class Reorganisation {
 public:
  Reorganisation() : B_(RUNCOM.CodeBoundary), list_(KK, RUNCOM.IPCOMP) {}
  void Run();

 private:
  bool Fail(ReorganisationError e) {
    error_ = e;
    return false;
  }
  // The position in KK of argument i of component j, and the number of its arguments that its
  // record holds.
  int ArgumentPosition(int j, int i) const {
    return list_.RecordPosition(j) + ComponentRecord::kArgumentCountAt - 1 + i;
  }
  int Arguments(int j) const {
    if (!list_.HasFunctionPart(j)) return 0;
    const int room = list_.RecordEnd(j) - 1 - ArgumentPosition(j, 1);
    return std::clamp(list_.Record(j).ArgumentCount(), 0, std::max(room, 0));
  }
  void FindMarker();
  void ResolveNameReference(const ComponentRecord& r);
  void RememberName(const ComponentRecord& r);
  bool PiecewiseLinearSource(int j);
  bool Placeholder(long q, int nd0);
  bool FirstPass();
  bool DelayHistories();
  void CopyVariableCodes(int j);
  void SecondPass();
  void SegmentTables();

  int B_;
  ComponentList list_;
  int marker_ = 0;  // the code of the reserved register "@0", 0 when it has no name
  DelayReferenceTables tables_;
  Table1<int, kPwlSetCapacity, 212> PwlCurve;
  Table1<int, kPwlSetCapacity, 212> PwlCallPosition;
  int nd_ = 0, s_ = 0, k_ = 0, amax_ = 1;
  // Per model path and name, the name slot of the first component that carries it.
  std::unordered_map<std::string, int> names_;
  int error_ = 0;
};

void Reorganisation::FindMarker() {
  for (int i = 1; i <= kReservedRegisterNames; ++i)
    if (SlotText(RUNCOM.rangeStart(5) + i - 1).substr(0, 2) == "@0") {
      marker_ = B_ + i;
      return;
    }
}

// A component that names another component of its path takes that one's name slot (kept negative).
void Reorganisation::ResolveNameReference(const ComponentRecord& r) {
  const auto found = names_.find(std::to_string(r.Path()) + '\n' + SlotText(-r.NameSlot()));
  if (found != names_.end()) r.NameSlot() = -found->second;
}

void Reorganisation::RememberName(const ComponentRecord& r) {
  if (r.NameSlot() <= 0) return;
  names_.emplace(std::to_string(r.Path()) + '\n' + SlotText(r.NameSlot()), r.NameSlot());
}

// A "J" or "E" whose value is a curve marked with "@0": the curve becomes a piecewise-linear
// element, whose number a new register holds in place of the marker.
bool Reorganisation::PiecewiseLinearSource(int j) {
  const ComponentRecord r = list_.Record(j);
  int at = 0;
  for (int i = 1; i <= Arguments(j) && at == 0; ++i)
    if (r.Argument(i) == marker_) at = i;
  if (at == 0) return true;
  const int f = r.FunctionNumber();
  const int entry = f >= 1 ? Word(f) : 0;
  long call = 0;
  int curve = 0;
  if (entry < 0) {
    curve = entry;
  } else if (f > RUNCOM.NSTF && entry > 0) {
    const FunctionHead head = HeadOf(f);
    for (long p = head.Position() + FunctionHead::kHeadWords; p < head.End() && call == 0; ++p) {
      const int w = Word(p);
      if (w > -1000 && w < -kCallOffset && Word(CodeRanges::FunctionOfCallWord(w)) < 0) {
        call = p;
        curve = Word(CodeRanges::FunctionOfCallWord(w));
      }
    }
    if (call == 0) return true;
  } else {
    return true;
  }
  if (s_ == kPwlSetCapacity || (call != 0 && k_ == kPwlSetCapacity)) return Fail(kPwlTableFull);
  PwlCurve(++s_) = curve;
  const int reg = NewRegisters(1);
  if (reg == 0) return false;
  VV(reg) = B_ + s_ + kCodeRounding;
  r.Argument(at) = B_ + reg;
  if (call == 0)
    r.FunctionNumber() = kPwlFunction;
  else
    PwlCallPosition(++k_) = static_cast<int>(call);
  return true;
}

bool Reorganisation::Placeholder(long q, int nd0) {
  const int w = Word(q);
  if (w == StateSlotCode(kStateSlotKind)) {
    // "OLD" and "ZEROREF": a register that names the next one, then three that start at 0.
    const int r = NewRegisters(4);
    if (r == 0) return false;
    KK(q) = B_ + r;
    VV(r) = B_ + r + kCodeOffsetOfRegister + kCodeRounding;
    VV(r + 1) = VV(r + 2) = VV(r + 3) = 0.0;
  } else if (w == StateSlotCode(kRandomSlotKind)) {
    // "RANDOM": a register that names the next one, the generator state and a 0.
    ++RUNCOM.RandomRefCount;
    const int r = NewRegisters(3);
    if (r == 0) return false;
    KK(q) = B_ + r;
    VV(r) = B_ + r + kCodeOffsetOfRegister + kCodeRounding;
    RUNCOM.RandomSeed = NextRandomSeed(RUNCOM.RandomSeed);
    VV(r + 1) = RUNCOM.RandomSeed;
    VV(r + 2) = 0.0;
  } else if (w == StateSlotCode(kDelaySlotKind)) {
    if (nd_ - nd0 == kDelaysPerComponent) return Fail(kTooManyDelays);
    if (nd_ == kDelayReferenceCapacity) return Fail(kDelayTableFull);
    KK(q) = 3 * B_ + ++nd_;
    tables_.DelayPosition(nd_) = static_cast<int>(q);
  }
  return RUNCOM.KSTAT > 0;
}

bool Reorganisation::FirstPass() {
  const int c = list_.Count();
  for (int j = 1; j <= c; ++j) {
    const ComponentRecord r = list_.Record(j);
    const int w = r.TypeWord();
    ERRCOM.statementReference = r.Position();
    const int nd0 = nd_;
    if (w != 0) {
      if (r.NameSlot() < 0) ResolveNameReference(r);
      const int kind = TypeKind(w);
      const bool hasCode = list_.HasFunctionPart(j);
      const int m = Arguments(j);
      if (kind <= kTypeCondition && (kind != kTypeCondition || hasCode)) {
        if ((kind == kTypeJ || kind == kTypeE) && hasCode && marker_ != 0 && !PiecewiseLinearSource(j)) return false;
        if (kind != kTypeCondition)
          for (int k = 1; k <= ComponentRecord::kConnections; ++k)
            if (!Placeholder(r.Position() + ComponentRecord::kConnectionAt - 1 + k - 1, nd0)) return false;
        for (int i = 1; i <= m; ++i)
          if (!Placeholder(ArgumentPosition(j, i), nd0)) return false;
        if (hasCode) {
          int variables = 0;
          std::vector<int> args;
          for (int i = 1; i <= m; ++i) {
            variables += IsVariableCode(r.Argument(i)) ? 1 : 0;
            args.push_back(r.Argument(i));
          }
          amax_ = std::max(amax_, variables);
          DEPLST(r.Path(), r.FunctionNumber(), args, tables_);
          if (RUNCOM.KSTAT <= 0) return false;
        }
      }
    }
    RememberName(r);
  }
  return true;
}

// The histories share 100 points per delay in proportion to the delays' bounds, at least 50 each.
bool Reorganisation::DelayHistories() {
  double tmax = 0.0;
  for (int i = 1; i <= nd_; ++i) tmax = std::max(tmax, tables_.DelayBound(i));
  double T = 0.0;
  for (int i = 1; i <= nd_; ++i) {
    if (tables_.DelayBound(i) < 0.0) tables_.DelayBound(i) = tmax;
    T += tables_.DelayBound(i);
  }
  if (RUNCOM.KOMAND(kTransientKind) != 0 || RUNCOM.KOMAND(kPeriodicKind) != 0) {
    for (int i = 1; i <= nd_; ++i) {
      const int L = tmax > 0.0
                        ? static_cast<int>(std::max(500000.0, std::round(nd_ * 1000000.0 * tables_.DelayBound(i) / T)))
                        : 1000000;
      dellen(nd_, amax_, i, L);
      if (RUNCOM.KSTAT <= 0) return false;
    }
  }
  // The delay list, and every placeholder becomes a register holding its delay's number.
  if (!AppendWord(nd_)) return false;
  RUNCOM.DelayListPosition = RUNCOM.KKUSED;
  for (int i = 1; i <= nd_; ++i) {
    const int r = NewRegisters(1);
    if (r == 0) return false;
    VV(r) = i + kCodeRounding;
    KK(tables_.DelayPosition(i)) = B_ + r;
    if (!AppendWord(i) || !AppendWord(std::max(0, tables_.DelayedCode(i)))) return false;
  }
  return true;
}

// A stamp or a user bloc holds its variable codes from its first connection word on, as many
// reserved words behind them (the codes below the boundary, half each): each code is copied there.
void Reorganisation::CopyVariableCodes(int j) {
  const ComponentRecord r = list_.Record(j);
  const long first = r.Position() + ComponentRecord::kConnectionAt - 1;
  long below = 0;
  while (first + below < list_.RecordEnd(j) && Word(first + below) < B_) ++below;
  const long n = below / 2;
  for (long i = 0; i < n; ++i)
    if (Word(first + i) > 0) KK(first + n + i) = Word(first + i);
  if (r.Kind() != kTypeUserBloc || first + below + 1 >= list_.RecordEnd(j)) return;
  // A user bloc is run once for what it sets up; its value is not kept. Its function's number
  // follows the first code at or above the boundary, its arguments are its words from the first
  // connection word on.
  const int f = Word(first + below + 1);
  std::vector<int> args;
  for (long q = first; q < list_.RecordEnd(j); ++q) args.push_back(Word(q));
  if (f >= 1 && f <= NWWCOD)
    FUNVAL(f, args, RunFunctionCode(), std::span<const double>(RUNCOM.XVEC.Data(), kSystemVariableCapacity),
           std::span<const double>(RUNCOM.XD.Data(), kSystemVariableCapacity), 0, 0, 0);
}

// The position of the last copy of a record's connection words, which follow the connections.
int CopyEnd(const ComponentRecord& r) {
  return r.Position() + ComponentRecord::kConnectionAt - 1 + 2 * ComponentRecord::kConnections - 1;
}

// Copies of the connection words that the evaluation keeps, and the one evaluation of user blocs.
void Reorganisation::SecondPass() {
  const int c = list_.Count();
  // An error of a user bloc's evaluation does not end the pass: the set-up stops after it.
  for (int j = 1; j <= c; ++j) {
    const ComponentRecord r = list_.Record(j);
    if (RUNCOM.KSTAT > 0) ERRCOM.statementReference = r.Position();
    const int kind = r.Kind();
    if (kind == kTypeStamp || kind == kTypeStampDerivative || kind == kTypeUserBloc) {
      CopyVariableCodes(j);
    } else if (kind < kTypeCondition && list_.RecordEnd(j) > CopyEnd(r)) {
      for (int k = 1; k <= ComponentRecord::kConnections; ++k)
        if (r.Connection(k) > 0) r.ConnectionCopy(k) = r.Connection(k);
    }
  }
}

void Reorganisation::SegmentTables() {
  if (s_ == 0) return;
  std::vector<int> curves;
  for (int s = 1; s <= s_; ++s) curves.push_back(PwlCurve(s));
  if (!INIPWL(s_, curves.data())) return;
  for (int k = 1; k <= k_; ++k) KK(PwlCallPosition(k)) = CallWord(kPwlFunction);
}

void Reorganisation::Run() {
  for (int i = 1; i <= kDelayReferenceCapacity; ++i) tables_.DelayBound(i) = 0.0;
  FindMarker();
  RUNCOM.RandomRefCount = 0;
  if (!list_.Exists()) return;
  if (!FirstPass()) {
    if (error_ != 0) Report(static_cast<ReorganisationError>(error_));
    return;
  }
  if (nd_ > 0 && !DelayHistories()) return;
  SecondPass();
  SegmentTables();
  if (RUNCOM.KSTAT > 0) ERRCOM.statementReference = 0;
}

}  // namespace

bool DEPLST(int path, int f, std::span<const int> args, DelayReferenceTables& tables) {
  DelayWalk walk(path, tables);
  return walk.Run(f, args);
}

void DEPRNG(int a1, int v, int a2, int a3, int path) {
  const int B = RUNCOM.CodeBoundary;
  const int L = RUNCOM.IPDET(3) > 0 ? RUNCOM.IPDET(3) : RUNCOM.IPDET(2);
  if (L <= 0) return;
  constexpr int kEntryWords = 16;
  int direction = 0;
  if (IsRegister(a2, B)) {
    const double d = std::round(VV(a2 - B));
    direction = d < 0 ? 100 : d > 0 ? 200 : 0;
  }
  // The variable's kind and its name word on this path, from its segment of the system-variable list.
  const bool listed = RUNCOM.IPSYS > 0 && v >= 0 && v <= Word(RUNCOM.IPSYS);
  const long from = listed ? Word(RUNCOM.IPSYS + 1 + v) : 0, to = listed ? Word(RUNCOM.IPSYS + 2 + v) : 0;
  int kind = to > from ? Word(from) / B : 0;
  if (kind == 0) kind = 3;
  int name = to > from ? Word(from + 1) : 0;
  for (long e = from; e + 1 < to; e += 2)
    if (std::abs(Word(e)) % B == path) {
      name = Word(e + 1);
      break;
    }
  const int derivative = a1 > kDerivativeCodeOffset ? 1 : 0;
  const int count = Word(L);
  auto at = [L](int e, int w) { return static_cast<long>(L) + kEntryWords * (e - 1L) + w; };
  for (int e = 1; e <= count; ++e) {
    if (Word(at(e, 3)) != derivative || Word(at(e, 8)) != v || Word(at(e, 4)) != kind || Word(at(e, 5)) != path ||
        Word(at(e, 6)) != name)
      continue;
    // The same crossing asked for twice: both directions, and the smaller third argument.
    if (Word(at(e, 1)) != direction) KK(at(e, 1)) = 0;
    const int kept = Word(at(e, 2));
    if (IsRegister(a3, B) && IsRegister(kept, B) && VV(a3 - B) < VV(kept - B)) KK(at(e, 2)) = a3;
    return;
  }
  if (!Table1<int, NWWCOD>::InRange(at(count + 1, kEntryWords))) {
    Report(kCodeRegisterFull);
    return;
  }
  KK(at(count + 1, 1)) = direction;
  KK(at(count + 1, 2)) = a3;
  KK(at(count + 1, 3)) = derivative;
  KK(at(count + 1, 4)) = kind;
  KK(at(count + 1, 5)) = path;
  KK(at(count + 1, 6)) = name;
  KK(at(count + 1, 8)) = v;
  KK(L) = count + 1;
}

void REORD() {
  TraceScope trace("REORD");
  Reorganisation pass;
  pass.Run();
}

}  // namespace tirmex
