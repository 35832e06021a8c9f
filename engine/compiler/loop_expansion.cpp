// FOR-DO loops and bracketed index expressions of networks and model bodies. Loops are expanded as
// text: the statements of a nest are stored with their loop-dependent places cut out; after the
// outermost ENDDO every pass rebuilds each statement with the current values and hands it to the
// ordinary statement decoders, which never see a loop.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"

namespace tirmex {
namespace {

constexpr int kLoopLevels = 5;
constexpr int kNestLoops = 20;
constexpr int kNestStatements = 49;
constexpr int kPackedChars = 12749;
constexpr int kInsertionEntries = 299;
constexpr int kIndexCodeWords = 50000;
constexpr std::size_t kLoopNameChars = 8;
constexpr std::size_t kEchoWidth = 72;
// A nest may not make more passes or decode more statements than this: the stores fill long before
// a sound description gets there, and an empty body must not spin for ever.
constexpr long long kPassLimit = 1000000;
constexpr long long kDecodeLimit = 200000;

// FORDO's errors by local index; kFordoMessages gives their message numbers.
enum FordoError {
  kLoopSyntax = 1,      // 48
  kNameIsParameter,     // 49
  kHeaderUnbalanced,    // 78
  kTooManyBounds,       // 118
  kBoundOnTime,         // 119: a bound that depends on TIME or FREQ
  kBoundCallsFunction,  // 120
  kUnmatched,           // 50: FOR(...) without DO, or ENDDO with no loop open
  kAfterEnddo,          // 51
  kUnterminated,        // 55: the subsection ends inside the nest
  kTangled,             // 56: with an IF construct
  kTooManyLoops,        // 237
  kTooDeep,             // 226
  kRelationalBound,     // 18: a relational or logical word in a bound
  kTooLong,             // 3: a statement of the nest
  kIndexCodeFull,       // 239
  kBoundOutside         // 46: a bound outside the integer range
};
constexpr int kFordoMessages[kBoundOutside + 1] = {0,  48, 49,  78,  118, 119, 120, 50, 51,
                                                   55, 56, 237, 226, 18,  3,   239, 46};

using LoopValues = std::array<int, kLoopLevels + 1>;  // the value of the loop at each level 1 to 5

struct LoopBound {
  int value = 0;
  int reference = 0;  // 0 a fixed value, -k the expression at word k of the index code
};

struct LoopEntry {
  std::string name;
  int level = 0;
  LoopBound bound[3];  // start, end, step
  int marker = 0;      // the statement number of its marker "#"
};

// The stores of one loop nest (or of one bracketed statement outside loops).
struct NestStore {
  Table1<LoopEntry, kNestLoops> loops;
  int loopCount = 0;
  int depth = 0;
  Table1<int, kLoopLevels> levelLoop;
  int statementCount = 0;
  std::string packed;
  int entryCount = 0;
  Table1<int, kInsertionEntries> point, code;
  Table1<int, kNestStatements + 1> firstEntry;
  Table1<int, kNestStatements + 1> belongsTo;  // the loop each statement belongs to directly; 0 ends
  Table1<int, kIndexCodeWords> indexCode;
  int indexCount = 0;
};
// Made at their first use: they are large, and most descriptions have no loop.
NestStore& Nest() {
  static NestStore store;
  return store;
}
NestStore& Brackets() {
  static NestStore store;
  return store;
}

StatementText gExpression;  // an index expression or loop bound being compiled

// Slots above the register names that hold loop names while a nest is read, with their former texts.
struct SavedSlot {
  int slot;
  std::string text;
};
std::vector<SavedSlot> gSavedSlots;

void WriteLoopSlot(int slot, std::string_view name) {
  bool saved = false;
  for (const SavedSlot& s : gSavedSlots) saved = saved || s.slot == slot;
  if (!saved) {
    char buffer[kSlotNameMax + 1] = {};
    int n = GetStringSlot(slot, buffer);
    gSavedSlots.push_back({slot, std::string(buffer, static_cast<std::size_t>(std::max(n, 0)))});
  }
  PutSlotName(slot, name);
}

// Writes the former texts back; a slot that the register names have taken meanwhile keeps its name.
void RestoreLoopSlots() {
  for (auto it = gSavedSlots.rbegin(); it != gSavedSlots.rend(); ++it)
    if (it->slot > RUNCOM.rangeTop(5)) PutSlotName(it->slot, it->text);
  gSavedSlots.clear();
}

int RegisterNamed(std::string_view name) {
  int top = RUNCOM.rangeTop(5);
  int slot = 0;
  if (name.empty() || SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kForward, kSearch) != 1) return 0;
  return slot - RUNCOM.rangeStart(5) + 1;
}

bool InIntegerRange(long long v) { return v >= INT_MIN && v <= INT_MAX; }

// What a power in integers gives.
enum class PowerResult { kInRange, kDivisionByZero, kOutsideIntegers };

// a ** b in integers; b < 0 with a 0 is a division by zero.
PowerResult IntegerPower(long long a, long long b, long long& result) {
  if (b < 0) {
    if (a == 0) return PowerResult::kDivisionByZero;
    result = a == 1 ? 1 : a == -1 ? (b % 2 == 0 ? 1 : -1) : 0;
    return PowerResult::kInRange;
  }
  result = 1;
  long long base = a;
  while (b > 0) {
    if (b & 1) {
      result *= base;
      if (!InIntegerRange(result)) return PowerResult::kOutsideIntegers;
    }
    b >>= 1;
    if (b > 0) {
      base *= base;
      if (!InIntegerRange(base)) return PowerResult::kOutsideIntegers;
    }
  }
  return PowerResult::kInRange;
}

// Problems of an index expression: 1 it depends on TIME or FREQ, 2 it calls a function, 3 it holds a
// relational or logical word, 4 the index-code buffer is full.
int CompileIndexExpression(NestStore& s, const std::string& expression, int levels, int& problem) {
  problem = 0;
  const int length = static_cast<int>(expression.size());
  {
    char item[kTokenItemChars];
    int itemLength = 0, code = 0, status = 0, p = 1;
    while (p <= length) {
      NXTOKN(expression, length, p, item, itemLength, code, status);
      if (code >= kTokenOr && code <= kTokenNe) {
        problem = 3;
        return 0;
      }
      if (code == kTokenEnd) break;
    }
  }
  // The local names are an empty slot (the expression compiler keeps the first for the owner's
  // name) followed by the names of the open loops, level by level.
  const int base = RUNCOM.rangeTop(5) + 1;
  WriteLoopSlot(base, "");
  for (int d = 1; d <= levels; ++d) WriteLoopSlot(base + d, s.loops(s.levelLoop(d)).name);
  gExpression = expression;
  const int saved = KFTOP;
  int position = 1, timeFlag = 0, frequencyFlag = 0;
  RHSIDE(gExpression.View(), length, position, base, base + levels, 1, timeFlag, frequencyFlag);
  int k = 0;
  if (RUNCOM.KSTAT > 0) {
    const int n = KFTOP - saved;
    if (timeFlag != 0 || frequencyFlag != 0) {
      problem = 1;
    } else {
      for (int p = saved + 1; p <= KFTOP && problem == 0; ++p)
        if (KF(p) <= CallWord(1)) problem = 2;  // a call, or any word beyond the operators
    }
    if (problem == 0 && s.indexCount + n > kIndexCodeWords) problem = 4;
    if (problem == 0) {
      k = s.indexCount + 1;
      for (int p = saved + 1; p <= KFTOP; ++p) {
        int w = KF(p);
        if (w >= 2 && w <= levels + 1) w -= 1;  // a loop name: the level of its loop
        s.indexCode(++s.indexCount) = w;
      }
    }
  }
  // The words served only to build the index code; nothing refers to them in KF.
  for (int p = saved + 1; p <= KFTOP && p <= kFunctionCodeWords; ++p) KF(p) = 0;
  KFTOP = std::min(KFTOP, saved);
  return k;
}

// The value of an integer expression of the index code, on a stack of integers.
class IndexValue {
 public:
  IndexValue(const NestStore& s, const LoopValues& values) : s_(s), values_(values) {}
  // The value of the expression at word start; 0 after an error.
  int Run(int start);

 private:
  // TOKSCN's errors by local index; kTokscnMessages gives their message numbers.
  enum Error {
    kDivisionByZero = 1,  // 505
    kOutsideIntegers      // 46: a value outside the integer range
  };
  static constexpr int kTokscnMessages[kOutsideIntegers + 1] = {0, 505, 46};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  void Push(long long v) {
    if (top_ < static_cast<int>(stack_.size())) stack_[static_cast<std::size_t>(top_++)] = v;
  }
  long long Pop() { return top_ > 0 ? stack_[static_cast<std::size_t>(--top_)] : 0; }
  bool Operation(int w);
  bool Evaluate(int start);

  const NestStore& s_;
  const LoopValues& values_;
  std::array<long long, 64> stack_{};
  int top_ = 0;
  int error_ = 0;
};

bool IndexValue::Operation(int w) {
  const long long b = Pop(), a = Pop();
  long long r = 0;
  switch (w) {
    case kSubtractWord: r = a - b; break;
    case kMultiplyWord: r = a * b; break;
    case kDivideWord:
      if (b == 0) return Fail(kDivisionByZero);
      r = a / b;
      break;
    case kPowerWord:
      switch (IntegerPower(a, b, r)) {
        case PowerResult::kDivisionByZero: return Fail(kDivisionByZero);
        case PowerResult::kOutsideIntegers: return Fail(kOutsideIntegers);
        case PowerResult::kInRange: break;
      }
      break;
    default: r = a + b; break;
  }
  Push(r);
  return true;
}

bool IndexValue::Evaluate(int start) {
  for (int p = start; p >= 1 && p <= s_.indexCount; ++p) {
    const int w = s_.indexCode(p);
    if (w == kEndOfExpression) break;
    if (RegisterOfCode(w) > 0) {
      const double v = VV(RegisterOfCode(w));
      if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) return Fail(kOutsideIntegers);
      // The register's single-precision value, rounded half away from zero.
      Push(std::llround(static_cast<double>(static_cast<float>(v))));
    } else if (w >= 1 && w <= kLoopLevels) {
      Push(values_[static_cast<std::size_t>(w)]);
    } else if (w == kNegationWord) {
      Push(-Pop());
    } else if (w < 0) {
      if (!Operation(w)) return false;
    } else {
      Push(0);
    }
    if (top_ > 0 && !InIntegerRange(stack_[static_cast<std::size_t>(top_ - 1)])) return Fail(kOutsideIntegers);
  }
  return true;
}

int IndexValue::Run(int start) {
  if (Evaluate(start)) return top_ > 0 ? static_cast<int>(stack_[static_cast<std::size_t>(top_ - 1)]) : 0;
  TraceScope trace("TOKSCN");
  ERRMSG(error_, kTokscnMessages[error_], " ");
  return 0;
}

// The value of the integer expression at word start of the index code.
int TOKSCN(const NestStore& s, int start, const LoopValues& values) {
  IndexValue value(s, values);
  return value.Run(start);
}

bool IsLoopDelimiter(char c) { return std::string_view("+-*/(),=;").find(c) != std::string_view::npos; }

// One statement of a nest into the store: its text packed without blanks, with an entry for each
// place where a loop's value or an index expression goes.
class NestStatement {
 public:
  NestStatement(NestStore& s, int depth) : s_(s), depth_(depth) {
    for (int d = 1; d <= depth && d <= kLoopLevels; ++d) {
      const std::string& name = s.loops(s.levelLoop(d)).name;
      letters_[d] = name.empty() ? '\0' : name[0];
    }
  }
  bool Run(std::string_view text);

 private:
  // STOSTA's errors by local index; kStostaMessages gives their message numbers.
  enum Error {
    kNestedBrackets = 1,  // 52
    kUnmatchedBracket,    // 53
    kIndexOnTime,         // 119: an index that depends on TIME or FREQ
    kIndexCallsFunction,  // 120
    kTooManyStatements,   // 236
    kTooManyEntries,      // 238
    kTooMuchText,         // 239
    kRelationalIndex,     // 18: a relational or logical word in an index
    kIndexCodeFull        // 239
  };
  static constexpr int kStostaMessages[kIndexCodeFull + 1] = {0, 52, 53, 119, 120, 236, 238, 239, 18, 239};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool AddEntry(int code);
  // The level of the open loop whose name begins with c, 0 when none.
  int LevelOf(char c) const;
  bool AddIndex(const std::string& index);
  // False after an error, or when the run stopped.
  bool Store(std::string_view text);

  NestStore& s_;
  int depth_;
  char letters_[kLoopLevels + 1] = {};
  int error_ = 0;
};

bool NestStatement::AddEntry(int code) {
  if (s_.entryCount >= kInsertionEntries) return Fail(kTooManyEntries);
  ++s_.entryCount;
  s_.point(s_.entryCount) = static_cast<int>(s_.packed.size());
  s_.code(s_.entryCount) = code;
  return true;
}

int NestStatement::LevelOf(char c) const {
  for (int d = 1; d <= depth_ && d <= kLoopLevels; ++d)
    if (letters_[d] != '\0' && letters_[d] == c) return d;
  return 0;
}

// An index in brackets: empty, a loop's name, or any other expression, which is worked out, one
// character as well as more: a digit or a one-letter register name gives its value.
bool NestStatement::AddIndex(const std::string& index) {
  if (index.empty()) return AddEntry(0);
  if (index.size() == 1 && LevelOf(index[0]) > 0) return AddEntry(LevelOf(index[0]));
  int problem = 0;
  const int k = CompileIndexExpression(s_, index, depth_, problem);
  if (RUNCOM.KSTAT <= 0) return false;
  // The problems of an index expression, in CompileIndexExpression's order (0 is none).
  constexpr Error kProblemErrors[5] = {kNestedBrackets, kIndexOnTime, kIndexCallsFunction, kRelationalIndex,
                                       kIndexCodeFull};
  if (problem != 0) return Fail(kProblemErrors[problem]);
  return AddEntry(-k);
}

// The conditions of the IF(...)THEN prefixes that open a statement (also after an ELSE or ENDIF that
// opens it), as ranges [first, last) of the statement without its blanks, the closing ")" included.
std::vector<std::pair<std::size_t, std::size_t>> ConditionRanges(const std::string& packed) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t at = 0;
  for (;;) {
    const std::string_view rest = std::string_view(packed).substr(at);
    if (rest.starts_with("ENDIF")) {
      at += 5;
    } else if (rest.starts_with("ELSE")) {
      at += 4;
    } else if (rest.starts_with("IF(")) {
      std::size_t p = at + 3;
      int depth = 1;
      for (; p < packed.size() && depth > 0; ++p) depth += packed[p] == '(' ? 1 : packed[p] == ')' ? -1 : 0;
      if (depth != 0 || std::string_view(packed).substr(p).substr(0, 4) != "THEN") break;
      ranges.emplace_back(at + 3, p);
      at = p + 4;
    } else {
      break;
    }
  }
  return ranges;
}

// The length of the relational or logical word (.GT., .AND., ...) that starts at position at, 0 when
// none does.
std::size_t RelationalWordAt(const std::string& packed, std::size_t at) {
  static constexpr std::string_view kWords[] = {".GT.", ".GE.", ".LT.", ".LE.", ".EQ.",
                                                ".NE.", ".AND.", ".OR.", ".NOT."};
  for (const std::string_view w : kWords)
    if (std::string_view(packed).substr(at).starts_with(w)) return w.size();
  return 0;
}

bool NestStatement::Store(std::string_view text) {
  if (s_.statementCount >= kNestStatements) return Fail(kTooManyStatements);
  const int st = ++s_.statementCount;
  bool inBracket = false, seenEquals = false, firstItem = true;
  std::string index;
  char before = '\0';
  int itemLength = 0;
  const std::string statement = std::string(text) + ";";
  // In an IF condition the loop letter stands for its value as after "=": there the relational and
  // logical words (.GT., .AND.) delimit it as well.
  std::string packed;
  for (const char c : statement)
    if (c != ' ') packed += c;
  const auto conditions = ConditionRanges(packed);
  auto inCondition = [&](std::size_t p) {
    for (const auto& [first, last] : conditions)
      if (p >= first && p < last) return true;
    return false;
  };
  std::size_t position = 0;  // of c in the statement without its blanks
  std::size_t wordLeft = 0;  // characters of a relational or logical word still to copy
  for (const char c : statement) {
    if (c == ' ') continue;
    const std::size_t at = position++;
    if (wordLeft > 0) {
      --wordLeft;
      s_.packed += c;
      continue;
    }
    const bool condition = !inBracket && inCondition(at);
    const std::size_t word = condition && c == '.' ? RelationalWordAt(packed, at) : 0;
    if (word > 0) {
      if (itemLength == 1 && before != ')') {
        const int level = LevelOf(s_.packed.back());
        if (level > 0) {
          s_.packed.pop_back();
          if (!AddEntry(level)) return false;
        }
      }
      s_.packed += c;
      wordLeft = word - 1;
      before = '.';
      itemLength = 0;
      firstItem = false;
      continue;
    }
    if (inBracket) {
      if (c == '[') return Fail(kNestedBrackets);
      if (c == ';') return Fail(kUnmatchedBracket);
      if (c == ']' || c == ',') {
        if (!AddIndex(index)) return false;
        index.clear();
        if (c == ',')
          s_.packed += ',';
        else
          inBracket = false;
      } else {
        index += c;
      }
    } else if (c == '[') {
      inBracket = true;
      itemLength += 2;
    } else if (c == ']') {
      return Fail(kUnmatchedBracket);
    } else if (IsLoopDelimiter(c)) {
      // A one-character item that names an open loop by its first letter, from the first "=" on.
      if (itemLength == 1 && before != ')' && c != '(' && (seenEquals || (firstItem && c == '=') || condition)) {
        const int level = LevelOf(s_.packed.back());
        if (level > 0) {
          s_.packed.pop_back();
          if (!AddEntry(level)) return false;
        }
      }
      if (c == '=') seenEquals = true;
      if (c != ';') s_.packed += c;
      before = c;
      itemLength = 0;
      firstItem = false;
    } else {
      s_.packed += c;
      ++itemLength;
    }
    if (static_cast<int>(s_.packed.size()) > kPackedChars) return Fail(kTooMuchText);
  }
  if ((s_.entryCount < s_.firstEntry(st) || s_.point(s_.entryCount) != static_cast<int>(s_.packed.size())) &&
      !AddEntry(0))
    return false;
  s_.firstEntry(st + 1) = s_.entryCount + 1;
  return true;
}

bool NestStatement::Run(std::string_view text) {
  if (s_.statementCount == 0) {
    s_.firstEntry(1) = 1;
    s_.packed.clear();
    s_.entryCount = 0;
    s_.indexCount = 0;
  }
  const bool stored = Store(text);
  if (error_ != 0) ERRMSG(error_, kStostaMessages[error_], " ");
  return stored;
}

// Appends text (without ";") as the next statement of the store; depth loops are open.
bool STOSTA(NestStore& s, std::string_view text, int depth) {
  TraceScope trace("STOSTA");
  NestStatement statement(s, depth);
  return statement.Run(text);
}

// NETSTM's error by local index.
enum NetstmError { kStatementTooLong = 1 };  // 3: the statement with its loop values written in
constexpr int kStatementTooLongMessage = 3;

// Rebuilds stored statement k into the statement buffer with the current loop values and decodes
// it; decoded is 1 when the statement decoder was called. False when the run must stop.
bool NETSTM(NestStore& s, int k, const LoopValues& values, NetworkScope& scope, int& decoded) {
  decoded = 0;
  std::string out;
  const int from = s.firstEntry(k), to = s.firstEntry(k + 1) - 1;
  int previous = from > 1 ? s.point(from - 1) : 0;
  for (int e = from; e <= to; ++e) {
    const int p = s.point(e);
    if (p > previous) out.append(s.packed, static_cast<std::size_t>(previous), static_cast<std::size_t>(p - previous));
    previous = p;
    const int c = s.code(e);
    if (c >= 1 && c <= kLoopLevels) {
      out += std::to_string(values[static_cast<std::size_t>(c)]);
    } else if (c < 0) {
      const int v = TOKSCN(s, -c, values);
      if (RUNCOM.KSTAT <= 0) return false;
      out += std::to_string(v);
    }
  }
  if (static_cast<int>(out.size()) > kStatementChars) {
    TraceScope trace("NETSTM");
    char limit[40];
    std::snprintf(limit, sizeof limit, "Max.length: %5d chars", kStatementChars);
    ERRMSG(kStatementTooLong, kStatementTooLongMessage, limit);
    return false;
  }
  int length = static_cast<int>(out.size());
  StatementBuffer.Blank();
  for (int p = 1; p <= length; ++p) StatementBuffer(p) = out[static_cast<std::size_t>(p - 1)];
  if (OPTCOM.debugI != 0) DWRITE(RUNCOM.OutputUnit(), 1, "");
  if (out.empty() || out[0] == '#') return true;
  for (std::size_t at = 0; at < out.size(); at += kEchoWidth)
    DWRITE(RUNCOM.ConsoleUnit(), 1, std::string_view(out).substr(at, kEchoWidth));

  int position = 0;
  CONDI(position, length, scope);
  if (RUNCOM.KSTAT <= 0) return false;
  bool consumed = position != 0;
  while (IfConstructs.depth > 0 && !consumed && length > 0 && ELSEND(length, scope)) {
    if (RUNCOM.KSTAT <= 0) return false;
    if (length == 0) break;
    position = 0;
    CONDI(position, length, scope);
    if (RUNCOM.KSTAT <= 0) return false;
    consumed = position != 0;
  }
  if (RUNCOM.KSTAT <= 0) return false;
  if (length == 0) return true;
  if (OPTCOM.debugI != 0) DWRITE(RUNCOM.OutputUnit(), 1, StatementBuffer.View().substr(0, kEchoWidth));
  DEKOD(scope, length);
  decoded = 1;
  return RUNCOM.KSTAT > 0;
}

// The passes of a collected nest.
class LoopExpansion {
 public:
  LoopExpansion(NestStore& s, NetworkScope& scope) : s_(s), scope_(scope) {}

  // False when a decoding or a stop request ended the expansion; status 1 when a pass changed the
  // IF depth.
  bool DOLOOP(int& status) {
    TraceScope trace("DOLOOP");
    int next = 0;
    const Outcome outcome = Expand(1, 1, next);
    if (shownTotal_ > 0 && RUNCOM.IECHO != 0) Windows().SetEchoCounter(0, 0, "");
    status = outcome == Outcome::Tangled ? 1 : 0;
    if (limitReached_) ERRMSG(kTooMuchExpansion, kTooMuchExpansionMessage, " ");
    return outcome != Outcome::Stopped;
  }

 private:
  enum class Outcome { Done, Stopped, Tangled };
  // DOLOOP's error by local index.
  enum Error { kTooMuchExpansion = 1 };  // 239: more passes or decoded statements than the limits allow
  static constexpr int kTooMuchExpansionMessage = 239;

  bool Count(long long& counter, long long limit) {
    if (++counter <= limit) return true;
    limitReached_ = true;
    return false;
  }

  Outcome Expand(int level, int loop, int& next) {
    const LoopEntry& entry = s_.loops(loop);
    long long start = 0, end = 0, step = 0;
    bool empty = skipping_;
    if (!skipping_) {
      long long v[3];
      for (int i = 0; i < 3; ++i) {
        const LoopBound& b = entry.bound[i];
        v[i] = b.reference == 0 ? b.value : TOKSCN(s_, -b.reference, values_);
        if (RUNCOM.KSTAT <= 0) return Outcome::Stopped;
      }
      start = v[0];
      end = v[1];
      step = v[2];
      empty = step == 0 || (step > 0 && end < start) || (step < 0 && start < end);
    }
    // An empty range is passed through once with the value 0, decoding nothing of it.
    const bool setsSkip = empty && !skipping_;
    if (setsSkip) skipping_ = true;
    const long long passes = empty ? 1 : (end - start + step) / step;
    count_[static_cast<std::size_t>(level)] = passes;
    Outcome outcome = Outcome::Done;
    int after = entry.marker + 1;
    for (long long n = 0; n < passes && outcome == Outcome::Done; ++n) {
      if (!Count(passes_, kPassLimit)) {
        outcome = Outcome::Stopped;
        break;
      }
      number_[static_cast<std::size_t>(level)] = n;
      ifDepth_[static_cast<std::size_t>(level)] = IfConstructs.depth;
      values_[static_cast<std::size_t>(level)] = empty ? 0 : static_cast<int>(start + n * step);
      if (n == 0) ShowProgress(level);
      int st = entry.marker + 1;
      while (st <= s_.statementCount && outcome == Outcome::Done) {
        const int b = s_.belongsTo(st);
        if (b == loop) {
          if (!skipping_) outcome = Decode(st, level);
          ++st;
        } else if (b > 0 && s_.loops(b).level == level + 1 && s_.loops(b).marker == st) {
          int nestedNext = 0;
          outcome = Expand(level + 1, b, nestedNext);
          st = nestedNext;
        } else {
          break;
        }
      }
      after = st;
      if (outcome == Outcome::Done && IfConstructs.depth != ifDepth_[static_cast<std::size_t>(level)])
        outcome = Outcome::Tangled;
    }
    if (setsSkip) skipping_ = false;
    next = after;
    return outcome;
  }

  Outcome Decode(int st, int level) {
    // A rebuilt statement is a fresh statement: its threshold arguments are still to be compiled.
    ThresholdsCompiled = false;
    int decoded = 0;
    if (!NETSTM(s_, st, values_, scope_, decoded)) return Outcome::Stopped;
    if (decoded == 0) return Outcome::Done;
    if (!Count(decodes_, kDecodeLimit)) return Outcome::Stopped;
    if (RUNCOM.IECHO != 0) {
      int aborted = 0;
      if (REQSTP(RunningPass(level), aborted) || aborted != 0) return Outcome::Stopped;
    }
    return Outcome::Done;
  }

  static long long Saturated(long long a, long long b) {
    if (a != 0 && b > LLONG_MAX / a) return LLONG_MAX;
    return a * b;
  }

  // 1 + the passes made before the current one over the levels 1 to level.
  int RunningPass(int level) const {
    long long total = 1;
    for (int l = 1; l <= level; ++l) {
      long long below = number_[static_cast<std::size_t>(l)];
      for (int m = l + 1; m <= level; ++m) below = Saturated(below, count_[static_cast<std::size_t>(m)]);
      total = below > LLONG_MAX - total ? LLONG_MAX : total + below;
    }
    return static_cast<int>(std::min<long long>(total, INT_MAX));
  }

  void ShowProgress(int level) {
    if (RUNCOM.IECHO == 0) return;
    long long total = 1;
    for (int l = 1; l <= level; ++l) total = Saturated(total, count_[static_cast<std::size_t>(l)]);
    if (total <= shownTotal_) return;
    shownTotal_ = total;
    char value[32], text[256];
    std::snprintf(value, sizeof value, "%5lld", total);
    Windows().FormatEchoMessage(0, 3, value, text);
    Windows().SetEchoCounter(1, 52, text);
  }

  NestStore& s_;
  NetworkScope& scope_;
  LoopValues values_{};
  std::array<long long, kLoopLevels + 2> count_{}, number_{};
  std::array<int, kLoopLevels + 2> ifDepth_{};
  bool skipping_ = false;
  bool limitReached_ = false;
  long long passes_ = 0, decodes_ = 0;
  long long shownTotal_ = 0;
};

// Reads the nest that begins with the loop header at position.
class NestReader {
 public:
  NestReader(NestStore& s, NetworkScope& scope) : s_(s), scope_(scope) {}

  // Reads and expands the nest; an ENDDO with no loop open stores and expands nothing.
  void Run(bool enddo, int position, int& last) {
    if (enddo) {
      Fail(kUnmatched);
    } else {
      const bool read = Read(position, last);
      RestoreLoopSlots();
      if (read && RUNCOM.KSTAT > 0) Expand();
    }
    if (error_ != 0) ERRMSG(error_, kFordoMessages[error_], " ");
  }

 private:
  bool Fail(FordoError error) {
    error_ = error;
    return false;
  }

  bool Expand() {
    LoopExpansion expansion(s_, scope_);
    int status = 0;
    expansion.DOLOOP(status);
    if (RUNCOM.KSTAT > 0 && status == 1) return Fail(kTangled);
    return true;
  }

  // True when the nest was read; false after an error, when the run was stopped or when STOSTA
  // reported its own error.
  bool Read(int position, int& last) {
    s_.loopCount = 0;
    s_.depth = 0;
    s_.statementCount = 0;
    s_.levelLoop.Fill(0);
    int pos = position;
    for (;;) {
      const std::string_view text = StatementBuffer.View();
      if (text.substr(static_cast<std::size_t>(pos), 4) == "FOR(") {
        if (!Header(pos, last) || RUNCOM.KSTAT <= 0) return false;
        continue;
      }
      if (text.substr(static_cast<std::size_t>(pos), 5) == "ENDDO") {
        --s_.depth;
        if (s_.depth == 0) {
          if (pos + 5 < last) return Fail(kAfterEnddo);
          break;
        }
        // The rest of a statement that closes an inner loop is dropped.
      } else if (pos < last) {
        if (!STOSTA(s_, text.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(last - pos)), s_.depth))
          return false;
        s_.belongsTo(s_.statementCount) = s_.levelLoop(s_.depth);
      }
      int length = 0;
      const int result = NEXTA1(length, ";$", " ");
      if (RUNCOM.KSTAT <= 0) return false;
      if (result == -1) return Fail(kTooLong);
      if (result != 1) return Fail(kUnterminated);
      INTARG(length);
      if (RUNCOM.KSTAT <= 0) return false;
      scope_.LOCEND = std::max(scope_.LOCEND, RUNCOM.rangeTop(5));
      pos = 0;
      last = length;
    }
    s_.belongsTo(s_.statementCount + 1) = 0;
    return true;
  }

  // A header FOR(name=start,end,step)DO at position; pos moves to the "O" of DO.
  bool Header(int& pos, int last) {
    const std::string_view text = StatementBuffer.View();
    const int open = pos + 4;
    int depth = 0, close = 0;
    for (int p = open; p <= last && close == 0; ++p) {
      if (TextAt(text, p) == '(') ++depth;
      if (TextAt(text, p) == ')' && --depth == 0) close = p;
    }
    if (close == 0 || text.substr(static_cast<std::size_t>(close), 2) != "DO") return Fail(kUnmatched);
    if (!STOSTA(s_, "#", s_.depth)) return false;
    if (s_.depth >= kLoopLevels) return Fail(kTooDeep);
    if (s_.loopCount >= kNestLoops) return Fail(kTooManyLoops);
    const int loop = ++s_.loopCount;
    ++s_.depth;
    s_.levelLoop(s_.depth) = loop;
    s_.belongsTo(s_.statementCount) = loop;
    LoopEntry& entry = s_.loops(loop);
    entry = LoopEntry{};
    entry.level = s_.depth;
    entry.marker = s_.statementCount;
    entry.bound[2].value = 1;

    const std::string header(text.substr(static_cast<std::size_t>(open), static_cast<std::size_t>(close - open - 1)));
    const std::size_t equals = header.find('=');
    if (equals == std::string::npos || equals == 0) return Fail(kLoopSyntax);
    entry.name = header.substr(0, std::min(equals, kLoopNameChars));
    if (RegisterNamed(entry.name) > 0) return Fail(kNameIsParameter);
    // The name is in place for the bounds of the loops inside this one.
    std::vector<std::string> values(1);
    int level = 0;
    for (std::size_t i = equals + 1; i < header.size(); ++i) {
      const char c = header[i];
      if (c == '(') ++level;
      if (c == ')' && --level < 0) return Fail(kHeaderUnbalanced);
      if (c == ',' && level == 0) {
        values.emplace_back();
        continue;
      }
      if (c != ' ') values.back() += c;
    }
    if (values.size() > 3) return Fail(kTooManyBounds);
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!Bound(values[i], entry.bound[i]) || RUNCOM.KSTAT <= 0) return false;
    if (values.size() == 1) entry.bound[1] = entry.bound[0];
    pos = close + 2;
    return true;
  }

  bool Bound(const std::string& value, LoopBound& bound) {
    if (value.empty()) return Fail(kLoopSyntax);
    double real = 0;
    float shortReal = 0;
    int integer = 0;
    if (NUMVAL(value, static_cast<int>(value.size()), real, shortReal, integer) != kNotANumber) {
      const double r = std::round(real);
      if (!InIntegerRange(static_cast<long long>(std::clamp(r, -1e18, 1e18)))) return Fail(kBoundOutside);
      bound = {static_cast<int>(r), 0};
      return true;
    }
    if (value.size() <= kLoopNameChars) {
      if (int reg = RegisterNamed(value); reg > 0) {
        const double r = std::round(VV(reg));
        if (!std::isfinite(r) || !InIntegerRange(static_cast<long long>(std::clamp(r, -1e18, 1e18))))
          return Fail(kBoundOutside);
        bound = {static_cast<int>(r), 0};
        return true;
      }
    }
    int problem = 0;
    const int k = CompileIndexExpression(s_, value, s_.depth - 1, problem);
    if (RUNCOM.KSTAT <= 0) return false;
    // The problems of an index expression, in CompileIndexExpression's order (0 is none).
    constexpr FordoError kProblemErrors[5] = {kLoopSyntax, kBoundOnTime, kBoundCallsFunction, kRelationalBound,
                                              kIndexCodeFull};
    if (problem != 0) return Fail(kProblemErrors[problem]);
    bound = {0, -k};
    return true;
  }

  NestStore& s_;
  NetworkScope& scope_;
  int error_ = 0;
};

bool IsLoopHeader(std::string_view text, int position, int last) {
  if (text.substr(static_cast<std::size_t>(position), 4) != "FOR(") return false;
  int depth = 0;
  for (int p = position + 4; p <= last; ++p) {
    if (TextAt(text, p) == '(') ++depth;
    if (TextAt(text, p) == ')' && --depth == 0) return text.substr(static_cast<std::size_t>(p), 2) == "DO";
  }
  return false;
}

}  // namespace

bool FORDO(int& position, int& last, NetworkScope& scope) {
  const std::string_view text = StatementBuffer.View();
  const bool enddo = text.substr(static_cast<std::size_t>(position), 5) == "ENDDO";
  if (!enddo && !IsLoopHeader(text, position, last)) return false;
  TraceScope trace("FORDO");
  NestReader reader(Nest(), scope);
  reader.Run(enddo, position, last);
  last = 0;
  return true;
}

void DecodeBracketStatement(int& last, NetworkScope& scope) {
  NestStore& brackets = Brackets();
  brackets.statementCount = 0;
  brackets.depth = 0;
  const bool stored = STOSTA(brackets, StatementBuffer.View().substr(0, static_cast<std::size_t>(last)), 0);
  RestoreLoopSlots();
  if (!stored || RUNCOM.KSTAT <= 0) return;
  brackets.belongsTo(1) = 0;
  brackets.belongsTo(2) = 0;
  LoopValues values{};
  int decoded = 0;
  NETSTM(brackets, 1, values, scope, decoded);
}

}  // namespace tirmex
