// Reading compiled code without evaluating it: how a call depends on the system variables (not at
// all, linearly or nonlinearly), which parameters its code refers to, and which of its arguments
// are passed as variables.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

constexpr int kLevels = kMaxNesting + 1;  // the outermost function and 11 nested ones
constexpr int kStackEntries = kInterpreterWords;
// Function numbers of compiled functions that the walk follows stay below this.
constexpr int kWalkFunctionLimit = 900;
// The function number that denotes code kept at the top of the code register.
constexpr int kTopCode = 299999;

enum DependenceError { kTooDeep = 1, kBufferFull = 2 };
// Indexed by DependenceError; entry 0 stands for no error.
constexpr int kDependenceMessages[3] = {0, 232, 213};

int NamedRegisters() { return RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1; }
// A position outside KK reads as 0, which the tests below take as no function.
int Word(long p) { return Table1<int, NWWCOD>::InRange(p) ? KK(p) : 0; }

// The value code of the first element component of matrix k (the last word of its record).
int MatrixFirstValueCode(int k) {
  // Returns 0 if there is no component list or the matrix's address is not a component number.
  const ComponentList components(WordStore::Quiet(KK), RUNCOM.IPCOMP);
  const int i = MatrixTable.MATADR(k);
  if (RUNCOM.IPCOMP <= 0 || i < 1 || i > components.Count()) return 0;
  return components.LastWord(i);
}

// The word at a function's number tells its sort: positive is the position of a compiled head,
// negative refers to a table record.
bool IsCompiled(int f) { return f > RUNCOM.NSTF && f <= NWWCOD && Word(f) > 0; }
bool IsTableFunction(int f) { return f > RUNCOM.NSTF && f <= NWWCOD && Word(f) < 0; }

// The head of the compiled function whose head is at h, read as 0 outside KK.
FunctionHead HeadAt(int h) { return FunctionHead(WordStore::Quiet(KK), h); }
// The first word of the body: after a procedure's kind words, one per slot and one more.
int BodyStart(int h) { return HeadAt(h).BodyStart(); }
int BodyEnd(int h) { return HeadAt(h).End(); }

// The dependence class of one call, on a stack of classes.
class DependenceClass {
 public:
  // The classes are 0 for constant, 1 for linear and 2 for nonlinear. args holds the codes passed
  // to f, not their values, and delAC is written through the reference.
  DependenceClass(int f, std::span<const int> args, int& delAC) : f_(f), args_(args), delAC_(delAC) {}
  int Run();

 private:
  // pc is the position of the word read last, as the walk advances before reading. All frames
  // share one slot vector, each starting at its own slots entry.
  struct Level {
    int pc = 0;
    int slots = 0;  // first entry of the frame's slot classes
    int end = 0;    // the position whose word was replaced, 0 for none
    int saved = 0;
  };
  bool Fail(DependenceError e) {
    error_ = e;
    return false;
  }
  // On an empty stack this refers to entry 1, so assigning to the top stays within the vector.
  int& Top() { return stack_[static_cast<std::size_t>(std::max(top_, 1))]; }
  // An empty stack yields class 0, so malformed code cannot drive the index below the stack.
  int Pop() {
    const int c = top_ >= 1 ? stack_[static_cast<std::size_t>(top_)] : 0;
    if (top_ >= 1) --top_;
    return c;
  }
  void Push(int c) {
    if (top_ + 1 < kStackEntries) stack_[static_cast<std::size_t>(++top_)] = c;
  }
  int SlotClass(int slot) const {
    const long at = static_cast<long>(levels_[static_cast<std::size_t>(depth_)].slots) + slot;
    return at >= 0 && at < static_cast<long>(slots_.size()) ? slots_[static_cast<std::size_t>(at)] : 0;
  }
  void SetSlotClass(int slot, int c) {
    const long at = static_cast<long>(levels_[static_cast<std::size_t>(depth_)].slots) + slot;
    if (at >= 0) {
      // A slot written beyond the frame's known size extends the vector; new slots start as
      // constants.
      if (at >= static_cast<long>(slots_.size())) slots_.resize(static_cast<std::size_t>(at) + 1, 0);
      slots_[static_cast<std::size_t>(at)] = c;
    }
  }
  bool InitialClasses(int& result);
  void Builtin(int n);
  void Library(int n);
  bool Call(int n);
  void Return();
  void RestoreEndWords();
  bool Step(int word, int& result, bool& done);

  int f_;
  std::span<const int> args_;
  int& delAC_;
  std::vector<int> stack_ = std::vector<int>(kStackEntries + 1, 0);
  int top_ = 0;
  std::vector<int> slots_;
  Level levels_[kLevels];
  int depth_ = 0;
  int largest_ = 0;
  DependenceError error_{};
  std::vector<int> synthetic_;  // the code of a built-in, library or table function
};

bool DependenceClass::InitialClasses(int& result) {
  // Arguments occupy the slots from 2 on, hence two more entries than there are arguments.
  slots_.assign(args_.size() + 2, 0);
  for (std::size_t a = 0; a < args_.size(); ++a) {
    const int c = args_[a];
    if (IsVariableCode(c)) {
      slots_[a + 2] = 1;
      // A time derivative is nonlinear in an integrating analysis; an explicit variable carries
      // the class the elimination found for it.
      if (IsTimeDerivativeCode(c) && (RUNCOM.KOMAND(kTransientKind) != 0 || RUNCOM.KOMAND(kPeriodicKind) != 0)) {
        result = 2;
        return true;
      }
      const int v = VariableOfCode(c);
      // If the explicit variable is itself nonlinear in the system variables, the call is too, and
      // no code needs to be walked.
      if (v > RUNCOM.NSYSV && ExplicitVariableClass(v) == 2) {
        result = 2;
        return true;
      }
    }
  }
  return false;
}

// A built-in function's class from its arguments' classes on the stack.
void DependenceClass::Builtin(int n) {
  auto linearIn = [&](int count) {
    bool any = false;
    // Looking for class 1 is enough: a class 2 has already been recorded in largest_ by Step when
    // it reached the top, so the final result cannot fall below it.
    for (int i = 0; i < count; ++i) any = any || (top_ - i >= 1 && stack_[static_cast<std::size_t>(top_ - i)] == 1);
    return any;
  };
  auto popKeeping = [&](int pops, int c) {
    // A function of m arguments pops m - 1 entries and overwrites the last one with its result.
    // The class passed in is worked out before anything is popped.
    for (int i = 0; i < pops; ++i) Pop();
    Top() = c;
  };
  switch (n) {
    case kFunctionMax:
    case kFunctionMin:
    case kFunctionMod:
      popKeeping(1, linearIn(2) ? 2 : 0);
      return;
    case kFunctionDif: {
      const int b = Pop();
      // A difference is as nonlinear as its worse operand, like the subtraction word in Step.
      Top() = std::max(Top(), b);
      return;
    }
    case kFunctionIdentity:
      return;
    case kFunctionRad:
      // Nonlinear whatever its arguments are, as is OLD below.
      popKeeping(1, 2);
      return;
    case kFunctionOld:
      popKeeping(1, 2);
      return;
    case kFunctionDel: {
      // DEL has four arguments on the stack, so the delayed value lies three below the top and the
      // delay two below.
      const int first = top_ - 3 >= 1 ? stack_[static_cast<std::size_t>(top_ - 3)] : 0;
      const int second = top_ - 2 >= 1 ? stack_[static_cast<std::size_t>(top_ - 2)] : 0;
      int c = 2;
      if (RUNCOM.KOMAND(kAcKind) == 0) {
        ++RUNCOM.NDELCL;
      } else {
        // In an AC analysis a constant delay keeps the class of the delayed value, while a delay
        // that depends on a variable makes the call nonlinear. delAC_ tells the caller that a DEL
        // was met.
        c = second > 0 ? 2 : first;
        delAC_ = 1;
      }
      popKeeping(3, c);
      return;
    }
    case kFunctionZeroref:
      popKeeping(3, 1);
      return;
    case kFunctionPwl:
      popKeeping(2, 2);
      return;
    case kFunctionQuant:
    case kFunctionIfgt:
    case kFunctionIflt:
    case kFunctionIfeq:
      popKeeping(3, linearIn(4) ? 2 : 0);
      return;
    default: {
      // Every other built-in is nonlinear in a variable argument.
      const int count = std::max(Word(n), 1);
      popKeeping(count - 1, linearIn(count) ? 2 : 0);
      return;
    }
  }
}

void DependenceClass::Library(int n) {
  const int m = Word(n);
  if (m <= 0) return;
  int largest = 0;
  bool any = false;
  for (int i = 0; i < m; ++i) {
    const int c = top_ - i >= 1 ? stack_[static_cast<std::size_t>(top_ - i)] : 0;
    largest = std::max(largest, c);
    any = any || c != 0;
  }
  const int kind = n <= NWWWRK ? RUNCOM.libraryFunctionKind(n) : 0;
  // A negative kind marks a function as nonlinear in any variable argument; otherwise the largest
  // argument class carries over.
  if (kind < 0 && any) largest = 2;
  for (int i = 0; i < m - 1; ++i) Pop();
  Top() = largest;
}

// A compiled function's call: its arguments leave the stack for the callee's slots.
bool DependenceClass::Call(int n) {
  // Checked before the depth grows, so a recursive function ends in an error rather than an index
  // past levels_.
  if (depth_ + 1 >= kLevels) return Fail(kTooDeep);
  const int h = Word(n);
  // The declared arguments and the hidden slots.
  const int count = HeadAt(h).SlotCount();
  const int base = static_cast<int>(slots_.size());
  slots_.resize(slots_.size() + static_cast<std::size_t>(count) + 2, 0);
  // The last argument is on top, so the slots fill from the highest down. With base 10 and two
  // arguments, the first pop goes to entry 13 and the second to entry 12, which are slots 3 and 2.
  for (int s = count; s >= 1; --s) slots_[static_cast<std::size_t>(base + s + 1)] = Pop();
  Level& level = levels_[static_cast<std::size_t>(++depth_)];
  level.slots = base;
  level.end = BodyEnd(h);
  // The word is saved before the mark replaces it. For a function active twice the inner level
  // saves the outer level's mark, so levels must be undone innermost first.
  level.saved = Word(level.end);
  if (Table1<int, NWWCOD>::InRange(level.end)) KK(level.end) = NestedEndWord();
  // One before the body, because Run advances the position before it reads.
  level.pc = BodyStart(h) - 1;
  return true;
}

void DependenceClass::Return() {
  Level& level = levels_[static_cast<std::size_t>(depth_)];
  // Puts the callee's own end word back. The result's class stays on the stack, and the caller
  // resumes at the pc kept in its level.
  if (level.end > 0 && Table1<int, NWWCOD>::InRange(level.end)) KK(level.end) = level.saved;
  level.end = 0;
  --depth_;
}

void DependenceClass::RestoreEndWords() {
  // The walk can stop inside nested functions, so every level still open is undone from the
  // deepest outwards. Without this, marks would stay in KK and corrupt the code for later use.
  for (; depth_ >= 0; --depth_) {
    Level& level = levels_[static_cast<std::size_t>(depth_)];
    if (level.end > 0 && Table1<int, NWWCOD>::InRange(level.end)) KK(level.end) = level.saved;
    level.end = 0;
  }
  depth_ = 0;
}

bool DependenceClass::Step(int word, int& result, bool& done) {
  if (word >= 0) {
    // Codes below the registers are slots and carry their frame's class; register codes count as
    // constants.
    Push(IsBelowRegisters(word) ? SlotClass(word) : 0);
  } else if (word >= kSubtractWord) {
    const int c = Pop();
    Top() = std::max(Top(), c);
  } else if (word == kMultiplyWord) {
    const int c = Pop();
    // A constant times a linear value stays linear (0 and 1 give 1), but two variable factors give
    // 2.
    Top() = c != 0 && Top() != 0 ? 2 : std::max(Top(), c);
  } else if (word == kDivideWord) {
    const int divisor = Pop();
    // Dividing by a constant keeps the numerator's class; a divisor that depends on a variable
    // makes the quotient nonlinear.
    Top() = divisor == 0 ? Top() : 2;
  } else if (word == kPowerWord) {
    const int c = Pop();
    Top() = c == 1 || Top() == 1 ? 2 : std::max(Top(), c);
  } else if (word == kSkipWord) {
    if (Top() != 0) Top() = 2;
  } else if (word == kNegationWord) {
    // The class stays.
  } else if (word == OutermostEndWord()) {
    // largest_ counts as well, because a nonlinear intermediate value may have been stored or
    // popped before the end.
    result = std::max(Top(), largest_);
    done = true;
    return true;
  } else if (word == NestedEndWord()) {
    Return();
  } else if (IsStoreWord(word)) {
    SetSlotClass(SlotOfStoreWord(word), Top());
    Pop();
  } else if (IsCallWord(word)) {
    const int n = FunctionOfCallWord(word);
    if (IsTableFunction(n)) {
      const std::string name = SlotText(n);
      if (!name.empty() && name[0] == '#' && name.size() <= 4) {
        result = 2;
        done = true;
        return true;
      }
      const int second = Pop();
      Top() = second == 1 || Top() == 1 ? 2 : 0;
    } else if (n > RUNCOM.NSTF0 && n <= RUNCOM.NSTF) {
      Library(n);
    } else if (n <= RUNCOM.NSTF) {
      // Reached for numbers up to NSTF0, since the branch before it has taken those from there to
      // NSTF. Swapping the two would send library functions here.
      Builtin(n);
    } else if (IsCompiled(n)) {
      if (!Call(n)) return false;
    }
  }
  // Other words (jumps, the stop word) leave the classes as they are.
  largest_ = std::max(largest_, top_ >= 1 ? Top() : 0);
  // Outside AC the answer is settled once a 2 appears, as the final class is at least largest_. In
  // AC the walk goes on, so that a later DEL can still set delAC_.
  if (!IsAc(RUNCOM.IMODE) && top_ >= 1 && Top() > 1) {
    result = Top();
    done = true;
  }
  return true;
}

int DependenceClass::Run() {
  delAC_ = 0;
  int result = 0;
  // Returns before any word of KK is replaced, so there is nothing to restore.
  if (InitialClasses(result)) return result;
  levels_[0] = Level{};
  depth_ = 0;
  int pc = 0;
  if (IsCompiled(f_)) {
    const int h = Word(f_);
    Level& outer = levels_[0];
    outer.end = BodyEnd(h);
    outer.saved = Word(outer.end);
    if (Table1<int, NWWCOD>::InRange(outer.end)) KK(outer.end) = OutermostEndWord();
    pc = BodyStart(h) - 1;
  }
  // A built-in, library or table function: its arguments pushed, its call, the end.
  synthetic_.clear();
  // The pushed words are slot numbers: two arguments give 2, 3, the call and the end word, which
  // Step handles just like compiled code.
  for (std::size_t a = 0; a < args_.size(); ++a) synthetic_.push_back(static_cast<int>(a) + 2);
  synthetic_.push_back(CallWord(f_));
  synthetic_.push_back(OutermostEndWord());
  const bool compiled = IsCompiled(f_);
  levels_[0].pc = pc;
  int next = 0;
  bool done = false;
  while (!done) {
    int word = 0;
    if (depth_ == 0 && !compiled) {
      if (next >= static_cast<int>(synthetic_.size())) break;
      word = synthetic_[static_cast<std::size_t>(next++)];
    } else {
      int& at = levels_[static_cast<std::size_t>(depth_)].pc;
      ++at;
      if (!Table1<int, NWWCOD>::InRange(at)) break;
      word = KK(at);
    }
    if (!Step(word, result, done)) {
      // KK is restored before the message is raised. The result 2 is the cautious answer for code
      // that could not be followed.
      RestoreEndWords();
      ERRMSG(error_, kDependenceMessages[error_], " ");
      return 2;
    }
  }
  RestoreEndWords();
  // Without an end word reached, the largest class seen so far stands.
  return done ? result : std::max(largest_, top_ >= 1 ? Top() : 0);
}

// The walk over a function's code and the codes of the functions it calls.
class CodeWalk {
 public:
  CodeWalk(std::span<int> buffer, int& k, int& del) : buffer_(buffer), k_(k), del_(del) {}
  // The one exit of the walk's errors.
  void Run(int f) {
    if (!Walk(f) && error_ != 0) ERRMSG(error_, kDependenceMessages[error_], " ");
  }

 private:
  bool Walk(int f);
  bool Add(int code) {
    // Codes are kept once each, in order of first appearance. A code already present succeeds even
    // when the buffer is full.
    for (int i = 0; i < k_; ++i)
      if (buffer_[static_cast<std::size_t>(i)] == code) return true;
    if (k_ >= static_cast<int>(buffer_.size())) {
      error_ = kBufferFull;
      return false;
    }
    buffer_[static_cast<std::size_t>(k_++)] = code;
    return true;
  }
  bool TableCodes(int f) {
    std::vector<int> codes(static_cast<std::size_t>(NWWSYS) * 4, 0);
    // The table word encodes its record as -1 - record: -41 leads to record 40.
    const int record = -1 - Word(f);
    const int n = CollectTableReferences(record, codes);
    for (int i = 0; i < n; ++i)
      if (!Add(codes[static_cast<std::size_t>(i)])) return false;
    return true;
  }
  std::span<int> buffer_;
  int& k_;
  int& del_;
  int error_ = 0;
};

bool CodeWalk::Walk(int f) {
  k_ = 0;
  del_ = 0;
  if (f == kTopCode) return true;
  if (f > RUNCOM.NSTF && Word(f) < 0) return TableCodes(f);
  if (!IsCompiled(f)) return true;
  struct Level {
    int pc, end;
  };
  Level levels[kLevels];
  int depth = 0;
  levels[0] = {BodyStart(Word(f)) - 1, BodyEnd(Word(f))};
  while (depth >= 0) {
    Level& level = levels[depth];
    // The end position serves as the limit here, so unlike DependenceClass this walk leaves KK
    // unchanged. Words are read straight through, jumps included, so code on both sides of a
    // branch is collected.
    if (++level.pc >= level.end) {
      --depth;
      continue;
    }
    const int w = Word(level.pc);
    // The upper limit keeps out registers after the named ones, so just references to named
    // registers are collected.
    if (IsRegisterCode(w) && RegisterOfCode(w) >= 1 && RegisterOfCode(w) <= NamedRegisters()) {
      if (!Add(w)) return false;
    } else if (IsCallWord(w)) {
      const int n = FunctionOfCallWord(w);
      if (n == kFunctionDel) del_ = 1;
      if (n > RUNCOM.NSTF && n < kWalkFunctionLimit) {
        if (Word(n) < 0) {
          if (!TableCodes(n)) return false;
        } else if (Word(n) > 0) {
          if (depth + 1 >= kLevels) {
            error_ = kTooDeep;
            return false;
          }
          levels[++depth] = {BodyStart(Word(n)) - 1, BodyEnd(Word(n))};
        }
      }
    }
  }
  return true;
}

}  // namespace

// Returns 0, 1 or 2. KK is modified during the walk and restored before the return, so nothing
// else may run or read compiled code meanwhile.
int DEPCLS(int f, std::span<const int> args, int& delAC) {
  DependenceClass dependence(f, args, delAC);
  return dependence.Run();
}

void CODSCN(int f, std::span<int> buffer, int& k, int& del) {
  CodeWalk walk(buffer, k, del);
  walk.Run(f);
}

// Leaves in buffer the codes that f refers to and that L contains, in order of first appearance,
// and returns their count.
int CODREF(int f, std::span<const int> L, std::span<int> buffer) {
  int k = 0, del = 0;
  if (f != kFunctionDel) CODSCN(f, buffer, k, del);
  // A DEL, as f itself or anywhere in its code, counts as a reference to the first entry of L,
  // added here unless it is already present.
  if ((del != 0 || f == kFunctionDel) && !L.empty() && k < static_cast<int>(buffer.size())) {
    bool present = false;
    for (int i = 0; i < k; ++i) present = present || buffer[static_cast<std::size_t>(i)] == L[0];
    if (!present) buffer[static_cast<std::size_t>(k++)] = L[0];
  }
  int kept = 0;
  for (int i = 0; i < k; ++i) {
    const int code = buffer[static_cast<std::size_t>(i)];
    // Compacts in place: kept is at most i, so no unread entry is overwritten.
    if (std::find(L.begin(), L.end(), code) != L.end()) buffer[static_cast<std::size_t>(kept++)] = code;
  }
  return kept;
}

// out1 gets each argument's code, or 0 if L lacks it, then the codes f uses without being passed
// them; out2 gets one-based positions in L. With L = {501, 502, 503}, arguments {502, 7} and a
// compiled f using 502 and 503, out1 is 502, 0, 503, out2 is 2, 3, nextra is 1 and the result is
// 2.
int CODWLK(int f, std::span<const int> args, std::span<const int> L, std::span<int> out1, std::span<int> out2,
           int& nextra, bool matflag) {
  std::vector<int> x(L.size() + 1, 0);
  int xs = 0;
  if (!matflag && (IsCompiled(f) || f == kFunctionDel)) xs = CODREF(f, L, x);
  int m = 0, o = 0;
  auto match = [&](int code) {
    const auto at = std::find(L.begin(), L.end(), code);
    if (at == L.end()) return 0;
    if (m < static_cast<int>(out2.size())) out2[static_cast<std::size_t>(m)] = static_cast<int>(at - L.begin()) + 1;
    // Counts on even when out2 is full, so the returned count can exceed what was stored; put does
    // the same for out1.
    ++m;
    const auto in = std::find(x.begin(), x.begin() + xs, code);
    if (in != x.begin() + xs) {
      // A code passed as an argument is taken out of x, so that it is not reported again among the
      // extra codes.
      std::copy(in + 1, x.begin() + xs, in);
      --xs;
    }
    return code;
  };
  auto put = [&](int value) {
    if (o < static_cast<int>(out1.size())) out1[static_cast<std::size_t>(o)] = value;
    ++o;
  };
  for (int a : args) {
    if (!matflag) {
      put(match(a));
      continue;
    }
    // The argument names a whole matrix by its first element's value code or first code.
    for (int k = 1; k <= std::min(MatrixTable.NMAT, NWWMAT); ++k) {
      const int kind = MatrixTable.MATKND(k);
      int step = 0;
      if (kind != 0 && a == MatrixFirstValueCode(k)) step = 2;
      if (kind == 0 && a == MatrixTable.MATADR(k)) step = 1;
      if (step == 0) continue;
      // Consecutive elements lie step codes apart: a 2 by 2 matrix with step 2 and first code 120
      // covers 120, 122, 124 and 126.
      for (int e = 1; e <= MatrixTable.MATROW(k) * MatrixTable.MATCOL(k); ++e) put(match(a + (e - 1) * step));
      break;
    }
  }
  nextra = xs;
  for (int i = 0; i < xs; ++i) {
    const int code = x[static_cast<std::size_t>(i)];
    put(code);
    const auto at = std::find(L.begin(), L.end(), code);
    if (m < static_cast<int>(out2.size())) out2[static_cast<std::size_t>(m)] = static_cast<int>(at - L.begin()) + 1;
    ++m;
  }
  return m;
}

// Lists the arguments a procedure returns values through, as slot numbers: argument 1 is reported
// as 2. Other functions give 0, and the count does not exceed the size of out.
int FUNVAR(int f, int n, std::span<int> out) {
  if (!IsCompiled(f)) return 0;
  const FunctionHead head = HeadAt(Word(f));
  if (!head.IsProcedure()) return 0;
  int count = 0;
  for (int a = 1; a <= n; ++a)
    if (head.Returns(a) && count < static_cast<int>(out.size())) out[static_cast<std::size_t>(count++)] = a + 1;
  return count;
}

}  // namespace tirmex
