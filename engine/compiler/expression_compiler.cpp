// The expression compiler: operator-precedence translation of an expression into the postfix
// FunctionCode of KF, with function calls and their default arguments, pooled literals, the logical
// type check, the INTEGRAL rewriting and the sharing of identical anonymous functions.
#include "engine/compiler/expression_compiler.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {
namespace {

// The order fixes the token codes. NXTOKN takes positions 1 to 5 as they are and adds 9 to
// positions 6 to 9, so "(" is 1, "=" is 5, "+" is 15 and "/" is 18. Reordering the characters
// changes every code derived from them.
constexpr std::string_view kTokenDelimiters = "();,=+-*/";
// The index in this list is added to kTokenOr to form the token code, so the order must match the
// token codes and the rows of the priority table.
constexpr const char* kDottedOperators[9] = {".OR.", ".AND.", ".NOT.", ".GT.", ".GE.", ".LT.", ".LE.", ".EQ.", ".NE."};

// Finish also hands this depth to BOOLOK as the size of its type stack.
constexpr int kOperatorStack = 25;
constexpr int kCallLevels = 20;
constexpr int kMarker = 5;  // the bottom of the operator stack, written as the end word -5
// This value and kNot lie above 20, so Priority gives them 10. They are written before a binary
// operator that follows their operand: -A*B becomes A, unary minus, B, times.
constexpr int kUnaryMinus = 100;
constexpr int kNot = 99;

// RHSIDE's errors by local index; kReported: the error has been reported where it arose.
enum RhsideError {
  kReported = 0,
  kStackFull,              // 213
  kTerminator,             // 9
  kItemTooLong,            // 214
  kEqualsSign,             // 10
  kDelimiterSequence,      // 11
  kOpenAfterClose,         // 12
  kBinaryAtStart,          // 12
  kOperandAfterClose,      // 13
  kNumberBeforeOpen,       // 13
  kPwlUse,                 // 164: PWL where no function of that name is known
  kRegisterFull,           // 201
  kUndefinedVariable,      // 303
  kRecursion,              // 304
  kCodeFull,               // 209
  kDelimiterInExpression,  // 10: ";" or "="
  kUndefinedFunction,      // 305
  kCallStackFull,          // 213
  kUnmatchedParentheses,   // 78
  kArgumentCount,          // 306
  kDefaultsCodeFull,       // 209: the defaults of absent arguments
  kCommaOutside,           // 16
  kTooManyCommas,          // 306
  kCommaCodeFull,          // 209
  kOperatorCodeFull,       // 209
  kUnbalanced,             // 27
  kEndCodeFull,            // 209
  kSpecialFunction,        // 307
  kNotIsMonadic,           // 17
  kTableNumberArgument,    // 306: a table referenced by number
  kLogicalSyntax,          // 18
  kProcedureReference,     // 414
  kSplineArguments,        // 751
  kTooManyParameters       // 204
};
// Entries match RhsideError by position: kCommaOutside is index 21 and gives message 16. A new
// error needs its number inserted at the same place, or all later errors report the wrong message.
constexpr int kRhsideMessages[kTooManyParameters + 1] = {0,   213, 9,   214, 10,  11,  12, 12,  13,  13, 164, 201,
                                                         303, 304, 209, 10,  305, 213, 78, 306, 209, 16, 306, 209,
                                                         209, 27,  209, 307, 17,  306, 18, 414, 751, 204};

// An incoming operator first writes out stacked operators of equal or higher priority. Equality
// makes chains group from the left, so A-B+C becomes A B - C +. "(" has 0 and the marker 2, below
// the lowest operator at 3, so neither is popped by an operator. Pushed calls fall in the group
// from 20 up and get 10.
int Priority(int op) {
  static constexpr int kPriority[20] = {0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 7, 7, 8, 8, 9};
  if (op >= 20) return 10;
  return op >= 1 ? kPriority[op] : 0;
}

// Relies on the dotted operators having consecutive codes. .NOT. lies inside the range, so it
// alone also makes an expression logical.
bool IsRelationalOrLogical(int code) { return code >= kTokenOr && code <= kTokenNe; }

// Columns 8 to 80 of the context line.

// The register of a name of the register-name range, or 0.
int RegisterNamed(std::string_view name) {
  int top = RUNCOM.rangeTop(5);
  int position = 0;
  if (SYMSRC(name, RUNCOM.rangeStart(5), top, position, kForward, kSearch) != 1) return 0;
  return position - RUNCOM.rangeStart(5) + 1;
}

// The start of the subtree of postfix code that ends at position `end` (1-based), 0 when the code
// does not hold one. Omitted-argument words 0 are operands like any other.
int SubtreeStart(std::span<const int> code, int end) {
  // Walks backwards counting the operands still needed. For A B + it starts with 1, the plus
  // raises that to 2, B lowers it to 1 and A to 0, so the subtree starts at A.
  int need = 1;
  for (int p = end; p >= 1; --p) {
    int w = code[static_cast<std::size_t>(p - 1)];
    need += (w >= 0 ? 0 : VARCLS(-w)) - 1;
    if (need == 0) return p;
  }
  return 0;
}

// One translation of one expression. Compile feeds tokens to Operand or NoOperand, which write
// operands to KF at once and keep operators on a stack until Delimiter, CloseParenthesis or Finish
// writes them. Parentheses and call arguments have a level each, with its function, missing commas
// and current argument. The steps return false on failure after setting error_, and Run issues the
// one message.
class ExpressionCompiler {
 public:
  ExpressionCompiler(std::string_view text, int last, int& position, int firstLocal, int lastLocal, int owner,
                     int& timeFlag, int& frequencyFlag)
      : text_(text),
        last_(last),
        position_(position),
        firstLocal_(firstLocal),
        lastLocal_(lastLocal),
        owner_(owner),
        timeFlag_(timeFlag),
        frequencyFlag_(frequencyFlag) {}

  void Run() {
    TraceScope trace("RHSIDE");
    if (!Compile() && error_ != 0) ERRMSG(error_, kRhsideMessages[error_], ContextObject());
  }

 private:
  // An operand text together with the delimiter that follows it. A length of 0 means the delimiter
  // came without an operand, as in the second token of "(A)+B".
  struct Token {
    char item[kTokenItemChars];
    int length = 0;
    int code = 0;
    bool atEnd = false;
    std::string_view Item() const { return std::string_view(item, static_cast<std::size_t>(length)); }
  };
  // What came last, which decides whether a sign is unary, a "(" may open a level and an operand
  // may follow.
  enum class After { Start, Close, Operator };

  bool Fail(RhsideError error) {
    error_ = error;
    return false;
  }

  bool Read(Token& t) {
    int status = 0;
    NXTOKN(text_, last_, position_, t.item, t.length, t.code, status);
    // Keeps Item() within the item array whatever length was reported.
    t.length = std::clamp(t.length, 0, kTokenItemChars);
    t.atEnd = position_ > last_;
    if (status != 0) return Fail(kItemTooLong);
    return true;
  }

  // Leaves error_ alone, so that each caller can report a full code area under its own local
  // index.
  bool Write(int word) {
    if (KFTOP >= kFunctionCodeWords) return false;
    KF(++KFTOP) = word;
    return true;
  }

  // The stack is 1-based, and top_ repeats stack_[depth_]; whatever changes one must change the
  // other.
  bool Push(int op) {
    if (depth_ >= kOperatorStack) return false;
    stack_[++depth_] = op;
    top_ = op;
    return true;
  }

  // DESTAK: writes -top, then pops; empty when the bottom entry was written.
  bool Destak(bool& empty) {
    empty = false;
    if (!Write(-top_)) return false;
    if (depth_ <= 1) {
      empty = true;
      return true;
    }
    --depth_;
    top_ = stack_[depth_];
    return true;
  }

  // Pops and writes operators down to the "(" of the current level, leaving it.
  bool PopToParenthesis() {
    // The depth test stops at the bottom entry, so the marker is not written here as an end word.
    while (top_ != kTokenOpen && depth_ > 1) {
      bool empty = false;
      if (!Destak(empty)) return false;
    }
    return true;
  }

  // The value commas is the number of commas the level must still see: 0 for plain parentheses,
  // the argument count minus 1 for a call. A function without parameters would start at -1, which
  // CloseParenthesis rejects.
  bool OpenLevel(int function, int commas) {
    // The per-level tables hold 20 levels: one more is a stack too small for the expression.
    if (level_ >= kCallLevels) return Fail(kStackFull);
    if (!Push(kTokenOpen)) return Fail(kStackFull);
    ++level_;
    levelFunction_[level_] = function;
    levelCommas_[level_] = commas;
    levelArgument_[level_] = 1;
    levelOmitted_[level_] = 0;
    levelStart_[level_] = KFTOP + 1;
    implicit_[level_] = false;
    after_ = After::Start;
    lastCode_ = kTokenOpen;
    return true;
  }

  void ShowExpression() {
    int to = std::min(last_, position_ + 70);
    std::string shown;
    for (int p = position_; p <= to; ++p) shown += TextAt(text_, p);
    ShowContextObject(shown);
  }

  bool Compile() {
    start_ = KFTOP + 1;
    ShowExpression();

    // Pre-pass: a relational or logical operator makes the expression logical.
    const int saved = position_;
    Token t;
    for (;;) {
      if (!Read(t)) return false;
      if (IsRelationalOrLogical(t.code)) {
        logical_ = true;
        break;
      }
      if (t.code == kTokenEnd || position_ > last_) break;
    }
    position_ = saved;

    // The marker must be the first entry, since Finish recognises a well-formed stack by it and
    // its negated value becomes the end word.
    if (!Push(kMarker)) return Fail(kStackFull);
    for (;;) {
      Token tok;
      if (held_) {
        tok = heldToken_;
        held_ = false;
      } else {
        // With the text used up, the expression is complete only if its last token closed a
        // parenthesis, as in F(A). "A+" arrives here with a plus as the last code and is reported.
        // An expression ending in an operand finishes through the end token instead.
        if (atEnd_) {
          if (lastCode_ == kTokenClose) return Finish();
          return Fail(kTerminator);
        }
        if (!Read(tok)) return false;
        atEnd_ = tok.atEnd;
      }
      if (tableFirstArgument_) {
        tableFirstArgument_ = false;
        // For a table of form 1 the first argument must be written literally as 1; neither a
        // variable nor an expression starting with another token is accepted.
        if (!(tok.length == 1 && tok.item[0] == '1')) return Fail(kTableNumberArgument);
      }
      if (tok.code == kTokenEquals) return Fail(kEqualsSign);
      // A minus after a relational or logical operator opens an implicit parenthesis, so that
      // A.GT.-B compiles like A.GT.(-B).
      if (tok.length == 0 && tok.code == kTokenMinus && after_ == After::Operator && IsRelationalOrLogical(lastCode_)) {
        // The minus is held back and read again as the first token of the new level, where
        // NoOperand takes it as unary. After an arithmetic operator no level is opened, so A*-B
        // ends in kDelimiterSequence.
        Hold(tok);
        if (!OpenLevel(0, 0)) return false;
        implicit_[level_] = true;
        continue;
      }
      if (tok.length > 0) {
        if (!Operand(tok)) return false;
      } else if (!NoOperand(tok)) {
        return false;
      }
      if (done_) return Finish();
    }
  }

  void Hold(const Token& t) {
    // There is room for one token. The main loop empties it before reading on, so a second Hold
    // before that would lose a token.
    heldToken_ = t;
    held_ = true;
  }

  bool NoOperand(const Token& tok) {
    const int code = tok.code;
    switch (after_) {
      case After::Start:
        if (code == kTokenOpen) return OpenLevel(0, 0);
        if (code == kTokenMinus) {
          if (!Push(kUnaryMinus)) return Fail(kStackFull);
        } else if (code == kTokenNot) {
          if (!Push(kNot)) return Fail(kStackFull);
        } else if (code == kTokenPlus) {
          // A leading plus writes nothing and leaves the state at Start, so another sign may
          // follow it.
          return true;
        } else {
          return Fail(kBinaryAtStart);
        }
        after_ = After::Operator;
        lastCode_ = code;
        return true;
      case After::Close:
        if (code == kTokenOpen) return Fail(kOpenAfterClose);
        return Delimiter(code);
      case After::Operator:
        if (code == kTokenOpen) return OpenLevel(0, 0);
        return Fail(kDelimiterSequence);
    }
    return true;
  }

  // The operand word is written at once, before its delimiter is handled. That order puts operands
  // ahead of their operators in the postfix code.
  bool Operand(const Token& tok) {
    if (after_ == After::Close) return Fail(kOperandAfterClose);
    double real = 0;
    float shortReal = 0;
    int integer = 0;
    if (NUMVAL(tok.Item(), tok.length, real, shortReal, integer) != kNotANumber) {
      if (tok.code == kTokenOpen) return Fail(kNumberBeforeOpen);
      int reg = 0;
      // A literal becomes a pooled constant and is referred to by its register; register 0 means
      // that none could be had.
      INSCON(real, reg);
      if (reg == 0) return Fail(kRegisterFull);
      if (!Write(RegisterCode(reg))) return Fail(kCodeFull);
    } else if (tok.code == kTokenOpen) {
      return Call(tok);
    } else {
      int word = 0;
      if (!NameWord(tok, word)) return false;
      if (!Write(word)) return Fail(kCodeFull);
      // The flags go up to MACODE, which adds them to the function's type. They are set here for a
      // direct use of the registers and in Call for a use through a function.
      if (word == RegisterCode(kTimeRegister)) timeFlag_ = 1;
      if (word == RegisterCode(kFreqRegister) || word == RegisterCode(kOmegaRegister)) frequencyFlag_ = 1;
    }
    if (implicit_[level_]) {
      // The implicit parenthesis closes at the first delimiter after an operand at its level.
      if (!CloseParenthesis()) return false;
      // The delimiter read with the operand still has to act outside the implicit parenthesis, so
      // it is replayed without operand text. In A.GT.-B+C the level closes after B and the plus
      // then adds C to -B before the comparison is written.
      Token rest;
      rest.length = 0;
      rest.code = tok.code;
      rest.atEnd = tok.atEnd;
      Hold(rest);
      return true;
    }
    return Delimiter(tok.code);
  }

  // True when the name comes straight after the comma that begins the second argument. NameWord
  // adds the test that a comma or ")" follows, so the name must be the whole argument to be taken
  // as a table name.
  bool SecondArgumentOfTableFunction() const {
    if (level_ < 1) return false;
    int f = levelFunction_[level_];
    return (f == kFunctionSpline || f == kFunctionSteps) && levelArgument_[level_] == 2 && lastCode_ == kTokenComma;
  }

  // Looks at the enclosing levels too, so a name inside parentheses or a nested call within the
  // integrand is still recognised.
  bool InsideFirstIntegralArgument() const {
    for (int l = 1; l <= level_; ++l)
      if (levelFunction_[l] == kFunctionIntegral && levelArgument_[l] == 1) return true;
    return false;
  }

  // Lookup order matters: local names hide registers, and an unknown name is accepted only within
  // an integrand. Code words for locals count from the slot firstLocal_, so with firstLocal_ 40 a
  // name in slot 42 gives word 3. Slot 40 holds the function's own name, and using it as a
  // variable counts as recursion. A firstLocal_ below 1 means there are no locals.
  bool NameWord(const Token& tok, int& word) {
    std::string name(tok.Item());
    int high = owner_ > 0 ? lastLocal_ : lastLocal_ - 1;
    int position = 0;
    if (firstLocal_ >= 1 && SYMSRC(name, firstLocal_, high, position, kForward, kSearch) == 1) {
      if (position == firstLocal_) return Fail(kRecursion);
      word = position - firstLocal_ + 1;
      return true;
    }
    if (SecondArgumentOfTableFunction() && (tok.code == kTokenComma || tok.code == kTokenClose))
      name = TableValueRegisterName(name);
    int reg = RegisterNamed(name);
    if (reg > 0) {
      word = RegisterCode(reg);
      return true;
    }
    if (name == "#") {
      word = PlaceholderCode();
      return true;
    }
    if (InsideFirstIntegralArgument()) {
      // The integrand is read before the argument that names the integration variable, so its name
      // may be unknown here. Entering it lets later uses, including the second argument, find it
      // as a register. The test keeps the new entry from running into the next name range.
      if (RUNCOM.rangeTop(5) >= RUNCOM.rangeStart(6) - 1) return Fail(kTooManyParameters);
      SYMSRC(name, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), position, kForward, kAdd);
      word = PlaceholderCode();
      return true;
    }
    ShowContextObject(name);
    return Fail(kUndefinedVariable);
  }

  bool OwnerMayCallProcedures() const {
    if (owner_ == 0) return false;
    // MACODE stores a name beginning with "P#" for a procedure before it compiles the body, so the
    // prefix is already there when calls inside the body are checked.
    return SlotText(owner_).rfind("P#", 0) == 0;
  }

  // Finds the function and its argument count, stacks the call and opens its argument level.
  // Numbers up to NSTF are built in; above that, the sign of KFADR tells a table (negative) from a
  // compiled function (positive).
  bool Call(const Token& tok) {
    std::string name(tok.Item());
    ShowContextObject(name);
    int top = RUNCOM.rangeTop(1);
    int position = 0;
    if (SYMSRC(name, RUNCOM.rangeStart(1), top, position, kForward, kSearch) != 1)
      return Fail(name == "PWL" ? kPwlUse : kUndefinedFunction);
    const int n = position - RUNCOM.rangeStart(1) + 1;
    if (n < 1 || n > kFunctionHeads) return Fail(kUndefinedFunction);
    int count = 0;
    bool tableByNumber = false;
    if (n <= RUNCOM.NSTF) {
      count = CallArgumentCount(n);
      if (n > RUNCOM.NSTF0 && n <= NWWWRK) {
        // The magnitude is read as two flags: odd means time dependence, 2 or more means frequency
        // dependence, so 3 sets both.
        int attribute = std::abs(RUNCOM.libraryFunctionKind(n));
        if (attribute % 2 == 1) timeFlag_ = 1;
        if (attribute >= 2) frequencyFlag_ = 1;
      }
    } else {
      int head = KFADR(n);
      if (head < 0) {
        count = 2;
        int table = -head;
        tableByNumber = GetTableForm(table) == 1;
      } else if (head > 0 && Table1<int, kFunctionCodeWords>::InRange(head + 1)) {
        const FunctionHead called(KF, head);
        count = called.ArgumentCount();
        if (called.IsProcedure() && !OwnerMayCallProcedures()) return Fail(kProcedureReference);
        if (called.DependsOnTime()) timeFlag_ = 1;
        if (called.DependsOnFrequency()) frequencyFlag_ = 1;
      } else {
        return Fail(kUndefinedFunction);
      }
    }
    if (count < 0) return Fail(kSpecialFunction);
    // These functions make the caller depend on time even when none of their arguments does.
    if (n == kFunctionOld || n == kFunctionDel || n == kFunctionRandom || n == kFunctionZeroref) timeFlag_ = 1;
    // The call is stacked negated because Destak negates what it writes. It lies below the "(" of
    // its arguments, so it comes out after all of them and their defaults.
    if (!Push(-CallWord(n))) return Fail(kCallStackFull);

    // Reads one token ahead to recognise an empty argument list, which opens no level. This read
    // bypasses the main loop, so atEnd_ must be updated here; a held token does not update it
    // later.
    Token next;
    if (!Read(next)) return false;
    atEnd_ = next.atEnd;
    if (next.length == 0 && next.code == kTokenClose) {
      if (count != 0) return Fail(kArgumentCount);
      after_ = After::Close;
      lastCode_ = kTokenClose;
      return true;
    }
    Hold(next);
    if (!OpenLevel(n, count - 1)) return false;
    tableFirstArgument_ = tableByNumber;
    return true;
  }

  // Here k is the number of arguments still missing. The cases that allow omissions choose default
  // words and set k to 0; any other remainder is an error. Defaults are written after the last
  // argument's pending operators and before the call word, which is still on the stack.
  bool CloseParenthesis() {
    if (level_ == 0) return Fail(kUnmatchedParentheses);
    const int f = levelFunction_[level_];
    int k = levelCommas_[level_];
    int defaults[3] = {};
    int defaultCount = 0;
    bool insertZero = false, insertGain = false;
    switch (f) {
      case kFunctionDel:
        if (k == 1) {
          defaults[defaultCount++] = 0;
          k = 0;
        }
        break;
      case kFunctionZeroref:
        // ZEROREF(X) has two arguments missing and gets UPDOWN and then LASTSTEP; with a direction
        // written, only LASTSTEP is added. The order is the parameter order.
        if (k == 2) defaults[defaultCount++] = RegisterCode(RegisterNamed("UPDOWN"));
        if (k == 2 || k == 1) {
          defaults[defaultCount++] = RegisterCode(RegisterNamed("LASTSTEP"));
          k = 0;
        }
        break;
      case kFunctionLaplace:
        // The two written arguments get the gain 0 in front, as the Laplace statements write it.
        if (k == 1) {
          insertGain = true;
          k = 0;
        }
        break;
      case kFunctionTabl:
        if (k == 1) {
          insertZero = true;
          k = 0;
        }
        break;
      case kFunctionIntegral:
        if (k >= 1 && k <= 3) {
          const int words[3] = {RegisterCode(kTimeRegister), RegisterCode(RegisterNamed("Start#T")),
                                RegisterCode(RegisterNamed("Stop#T"))};
          // Takes the last k words of the list. INTEGRAL(f,x) has k = 2 and gets Start#T and
          // Stop#T as limits; INTEGRAL(f) has k = 3 and also gets TIME as its variable.
          for (int i = 3 - k; i < 3; ++i) defaults[defaultCount++] = words[i];
          levelOmitted_[level_] = k;
          k = 0;
        }
        break;
      case kFunctionSpline:
        if (k > 2) return Fail(kSplineArguments);
        for (int i = 0; i < k; ++i) defaults[defaultCount++] = RegisterCode(kAbsentValueRegister);
        if (k > 0) k = 0;
        break;
      case kFunctionSteps:
        if (k > 1) return Fail(kSplineArguments);
        if (k == 1) {
          defaults[defaultCount++] = 0;
          k = 0;
        }
        break;
      default:
        break;
    }
    // Commas still expected, or an argument given to a function that takes none.
    if (k != 0) return Fail(kArgumentCount);
    if (!PopToParenthesis()) return Fail(kDefaultsCodeFull);
    // The "(" is dropped without being written, as parentheses have no code word.
    if (top_ == kTokenOpen && depth_ > 1) {
      --depth_;
      top_ = stack_[depth_];
    }
    implicit_[level_] = false;
    --level_;
    if (insertZero) {
      if (KFTOP >= kFunctionCodeWords || KFTOP < start_) return Fail(kDefaultsCodeFull);
      // Puts the omitted-argument word 0 in front of the last code word, so A B becomes A 0 B.
      // Just one word is moved.
      KF(KFTOP + 1) = KF(KFTOP);
      KF(KFTOP) = 0;
      ++KFTOP;
    }
    if (insertGain) {
      // The level has been left already, but its start is still in the table one above level_. The
      // gain has to go before the first argument, so the whole argument code moves up by one, from
      // the top down to avoid overwriting words not yet copied.
      const int first = levelStart_[level_ + 1];
      int reg = 0;
      INSCON(0.0, reg);
      if (reg == 0) return Fail(kRegisterFull);
      if (KFTOP >= kFunctionCodeWords || first < start_ || first > KFTOP + 1) return Fail(kDefaultsCodeFull);
      for (int q = KFTOP; q >= first; --q) KF(q + 1) = KF(q);
      KF(first) = RegisterCode(reg);
      ++KFTOP;
    }
    for (int i = 0; i < defaultCount; ++i)
      if (!Write(defaults[i])) return Fail(kDefaultsCodeFull);
    after_ = After::Close;
    lastCode_ = kTokenClose;
    return true;
  }

  // Handles the delimiter after a complete operand or closed parenthesis. For A+B*C the times
  // outranks the stacked plus and is pushed above it, so the end gives A B C * +.
  bool Delimiter(int code) {
    switch (code) {
      case kTokenOpen: return Fail(kOpenAfterClose);
      case kTokenClose:
        return CloseParenthesis();
      case kTokenComma:
        if (level_ == 0) return Fail(kCommaOutside);
        if (levelCommas_[level_] <= 0) return Fail(kTooManyCommas);
        --levelCommas_[level_];
        ++levelArgument_[level_];
        // Operators of the finished argument are written, but the "(" stays for the next one. The
        // state returns to Start, so an argument may begin with a sign.
        if (!PopToParenthesis()) return Fail(kCommaCodeFull);
        after_ = After::Start;
        break;
      case kTokenSemicolon:
      case kTokenEquals: return Fail(kDelimiterInExpression);
      case kTokenNot: return Fail(kNotIsMonadic);
      case kTokenEnd:
        done_ = true;
        break;
      default:
        while (Priority(code) <= Priority(top_)) {
          bool empty = false;
          if (!Destak(empty)) return Fail(kOperatorCodeFull);
          if (empty) break;
        }
        if (!Push(code)) return Fail(kStackFull);
        after_ = After::Operator;
        break;
    }
    lastCode_ = code;
    return true;
  }

  // Empties the stack, which writes the remaining operators and finally the marker as the end
  // word. The type check and the integral rewriting follow, as both need the complete postfix
  // code.
  bool Finish() {
    if (level_ > 0) return Fail(kUnbalanced);
    const bool bottomIsMarker = depth_ >= 1 && stack_[1] == kMarker;
    for (;;) {
      bool empty = false;
      if (!Destak(empty)) return Fail(kEndCodeFull);
      if (empty) break;
    }
    if (!bottomIsMarker) return Fail(kUnmatchedParentheses);
    if (logical_) {
      // The range ends before the end word, which would otherwise be taken for an operator with
      // two operands. KSTAT is tested first because BOOLOK returns true after reporting an error
      // of its own.
      bool ok = BOOLOK(std::span<int>(KF.Data(), kFunctionCodeWords), start_, KFTOP - 1, kOperatorStack);
      if (RUNCOM.KSTAT <= 0) return Fail(kReported);
      if (!ok) return Fail(kLogicalSyntax);
    }
    ShowContextObject("");
    return RewriteIntegrals();
  }

  // INTEGRAL(f, x, a, b): the integration variables become local slots after the highest one in
  // use, and the code of each lower limit with a store into its variable goes in front.
  bool RewriteIntegrals() {
    const int end = KFTOP;  // the end word -5
    const int callWord = CallWord(kFunctionIntegral);
    const int words = end - start_;
    int callCount = 0;
    // Starts at 1 because slot 1 stands for the function itself, so new variables get slot 2 at
    // the lowest.
    int m = 1;
    for (int p = start_; p < end; ++p) {
      int w = KF(p);
      if (w == callWord) ++callCount;
      if (IsVariableCode(w)) m = std::max(m, w);
    }
    if (callCount == 0) return true;
    // RHSLST needs a span that begins at 1. The copy also keeps the original words and argument
    // positions while KF is being changed below.
    std::vector<int> code(static_cast<std::size_t>(words));
    for (int i = 0; i < words; ++i) code[static_cast<std::size_t>(i)] = KF(start_ + i);
    std::vector<ArgumentStarts> calls(static_cast<std::size_t>(callCount));
    int found = RHSLST(-callWord, code, calls);

    // Only the integration variables themselves are renumbered, in the order of their registers.
    std::vector<int> variables;
    for (int i = 0; i < found; ++i) {
      // start[1] is the 1-based position of the second argument, the integration variable. Words
      // that name no register are not collected and keep their value.
      int w = code[static_cast<std::size_t>(calls[static_cast<std::size_t>(i)].start[1] - 1)];
      if (RegisterOfCode(w) > 0) variables.push_back(w);
    }
    std::sort(variables.begin(), variables.end());
    variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
    if (!variables.empty())
      for (int p = start_; p < end; ++p) {
        auto at = std::lower_bound(variables.begin(), variables.end(), KF(p));
        // With 3 as the highest slot in use, two integration variables become slots 4 and 5. Other
        // words stay as they are.
        if (at != variables.end() && *at == KF(p)) KF(p) = m + 1 + static_cast<int>(at - variables.begin());
      }

    int shift = 0;
    for (int i = 0; i < found; ++i) {
      const ArgumentStarts& c = calls[static_cast<std::size_t>(i)];
      // Each insertion at the front moves the remaining code up, so positions found in the copy
      // are corrected by the words inserted so far.
      const int base = start_ - 1 + shift;
      const int v = KF(base + c.start[1]);
      if (v < 1 || v >= kStoreOffset) return Fail(kSpecialFunction);
      // The words of the lower limit plus one store word. With a limit of three words, n is 4.
      const int n = c.start[3] - c.start[2] + 1;
      if (KFTOP + n > kFunctionCodeWords) return Fail(kEndCodeFull);
      std::vector<int> lower;
      for (int p = base + c.start[2]; p < base + c.start[3]; ++p) lower.push_back(KF(p));
      // The limit was copied out before this move. Later calls go in front of earlier ones, and an
      // outer call comes after its inner calls in postfix order, so the outer variable is set
      // before the inner limits are computed. The original limit stays among the call's arguments.
      for (int q = KFTOP; q >= start_; --q) KF(q + n) = KF(q);
      for (int j = 0; j < n - 1; ++j) KF(start_ + j) = lower[static_cast<std::size_t>(j)];
      KF(start_ + n - 1) = StoreWord(v);
      KFTOP += n;
      shift += n;
    }
    return true;
  }

  std::string_view text_;
  int last_;
  int& position_;
  int firstLocal_, lastLocal_, owner_;
  int& timeFlag_;
  int& frequencyFlag_;

  int error_ = 0;
  int start_ = 0;
  bool logical_ = false;
  bool done_ = false;
  int stack_[kOperatorStack + 1] = {};
  int depth_ = 0;
  int top_ = 0;
  int level_ = 0;
  int levelFunction_[kCallLevels + 1] = {};
  // Commas still missing per level; index 0 of the level tables is not used for an open level.
  int levelCommas_[kCallLevels + 1] = {};
  int levelArgument_[kCallLevels + 1] = {};
  int levelOmitted_[kCallLevels + 1] = {};
  int levelStart_[kCallLevels + 1] = {};  // the first code word of the level's arguments
  bool implicit_[kCallLevels + 1] = {};
  After after_ = After::Start;
  int lastCode_ = 0;
  bool atEnd_ = false;
  bool held_ = false;
  Token heldToken_;
  bool tableFirstArgument_ = false;
};

// Sharing of anonymous functions: the earlier compiled functions by a hash of what the comparison
// reads, indexed lazily up to the function before the new one, so that a search does not walk all
// of them. A candidate is always compared word by word.
struct SharingIndex {
  std::unordered_multimap<std::uint64_t, int> byKey;
  int indexedUpTo = 0;
};
SharingIndex gSharing;

// The parts of a function record that hashing and comparison read. The body runs from codeStart to
// end - 1, so the end word itself is left out.
struct RecordShape {
  int head = 0;
  int type = 0;
  int kinds = 0;
  int codeStart = 0;
  int end = 0;
  bool procedureForm = false;
};

// Rejects built-in functions, tables and released numbers, whose KFADR holds no positive record
// position, as well as records reaching beyond the code area.
bool ShapeOf(int f, RecordShape& shape) {
  if (f <= RUNCOM.NSTF || f > kFunctionHeads) return false;
  const FunctionHead head(KF, KFADR(f));
  if (head.Position() <= 0 || !Table1<int, kFunctionCodeWords>::InRange(head.Position() + 2)) return false;
  shape.head = head.Position();
  shape.procedureForm = head.IsProcedure();
  shape.end = head.End();
  shape.type = head.TypeWord();
  shape.kinds = head.SlotKinds();
  shape.codeStart = head.BodyStart();
  return shape.end >= shape.codeStart && shape.end <= kFunctionCodeWords;
}

// Mixes just what SameCode requires to be equal, so equal functions always get equal keys. Whether
// a function is a procedure is not mixed in and is left to SameCode.
std::uint64_t KeyOf(const RecordShape& s) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(static_cast<std::uint32_t>(s.type));
  mix(static_cast<std::uint32_t>(s.kinds));
  mix(static_cast<std::uint32_t>(s.end - s.codeStart));
  for (int p = s.codeStart; p < s.end; ++p) mix(static_cast<std::uint32_t>(KF(p)));
  return h;
}

bool SameCode(const RecordShape& earlier, const RecordShape& fresh, bool procedure) {
  // MACODE stores the closing word negative for procedures, so a procedure is never shared with an
  // ordinary function.
  const int closing = FunctionHead(KF, earlier.head).ClosingWord();
  if (procedure ? closing > 0 : closing < 0) return false;
  if (earlier.type != fresh.type || earlier.kinds != fresh.kinds) return false;
  if (earlier.end - earlier.codeStart != fresh.end - fresh.codeStart) return false;
  for (int i = 0; i < fresh.end - fresh.codeStart; ++i)
    if (KF(earlier.codeStart + i) != KF(fresh.codeStart + i)) return false;
  return true;
}

// Returns the lowest-numbered earlier function with the same code, or 0. The head of function n
// must be filled in first, because its closing word, type and slot kinds are read here.
int SharedFunction(int n, bool procedure) {
  // Function numbers have gone back below what was indexed, so entries may describe replaced
  // records; the index is built anew.
  if (gSharing.indexedUpTo > n - 1) {
    gSharing.byKey.clear();
    gSharing.indexedUpTo = 0;
  }
  // Stops at n - 1 so that the new function cannot match itself.
  for (int f = std::max(gSharing.indexedUpTo + 1, RUNCOM.NSTF + 1); f <= n - 1; ++f) {
    RecordShape s;
    if (ShapeOf(f, s)) gSharing.byKey.emplace(KeyOf(s), f);
  }
  gSharing.indexedUpTo = std::max(gSharing.indexedUpTo, n - 1);
  RecordShape fresh;
  const FunctionHead head(KF, KFADR(n));
  fresh.head = head.Position();
  fresh.procedureForm = false;  // the new record has no descriptor words yet
  fresh.end = head.End();
  fresh.type = head.TypeWord();
  fresh.kinds = head.SlotKinds();
  fresh.codeStart = fresh.head + FunctionHead::kHeadWords;
  int best = 0;
  auto range = gSharing.byKey.equal_range(KeyOf(fresh));
  for (auto it = range.first; it != range.second; ++it) {
    int f = it->second;
    if (f >= n || (best != 0 && f >= best)) continue;
    RecordShape earlier;
    if (ShapeOf(f, earlier) && SameCode(earlier, fresh, procedure)) best = f;
  }
  return best;
}

// PRESCN's error by local index.
enum PrescnError { kPrescnTooLong = 1 };  // 3: the statement with a pair rewritten as a difference
constexpr int kPrescnTooLongMessage = 3;

// MACODE's error by local index.
enum MacodeError { kMacodeCodeFull = 1 };  // 209: no room for the function's head or its number
constexpr int kMacodeCodeFullMessage = 209;

}  // namespace

// For built-in functions KFADR holds the argument count instead of a position, and a negative
// count makes Call refuse the function. Compiled functions keep the count in their head, tables
// take 2 arguments, and a number without a record gives 0.
int CallArgumentCount(int n) {
  if (n < 1 || n > kFunctionHeads) return 0;
  if (n == kFunctionLaplace) return KFADR(n) + 1;
  if (n <= RUNCOM.NSTF) return KFADR(n);
  int head = KFADR(n);
  if (head < 0) return 2;
  if (head == 0 || !Table1<int, kFunctionCodeWords>::InRange(head + 1)) return 0;
  return FunctionHead(KF, head).ArgumentCount();
}

// Reads one operand and the delimiter after it, leaving position behind that delimiter. Status 1
// means ITEM rejected the item. A delimiter code outside 1 to 9 is returned as the end token.
void NXTOKN(std::string_view text, int last, int& position, std::span<char> item, int& length, int& code, int& status) {
  status = 0;
  const int start = position;
  int delimiter = 0;
  int result = ITEM(text, last, position, item, length, delimiter, kTokenDelimiters, " ");
  if (result == -1) status = 1;
  if (delimiter >= 1 && delimiter <= 5)
    code = delimiter;
  else if (delimiter >= 6 && delimiter <= 9)
    code = delimiter + 9;
  else
    code = kTokenEnd;
  const int stored = std::clamp(length, 0, static_cast<int>(item.size()));
  if (stored >= 4) {
    std::string_view it(item.data(), static_cast<std::size_t>(stored));
    // The "." is not a delimiter, so ITEM returns A.GT.B as one item and the operator has to be
    // cut out here. The leftmost one counts; later ones are found by the next call.
    int best = -1;
    std::size_t bestAt = std::string_view::npos;
    for (int k = 0; k < 9; ++k) {
      std::size_t at = it.find(kDottedOperators[k]);
      if (at != std::string_view::npos && at < bestAt) {
        bestAt = at;
        best = k;
      }
    }
    if (best >= 0) {
      const std::string_view op = kDottedOperators[best];
      std::string collected;
      // The text is read again from the start, skipping blanks, to find where the operator ends.
      // For "A.GT.B+C" it collects "A.GT.", giving item length 1 and position 6, so the next call
      // starts at B.
      int p = start;
      while (p <= last) {
        char c = TextAt(text, p);
        ++p;
        if (c == ' ') continue;
        collected += c;
        if (collected.size() >= op.size() && collected.compare(collected.size() - op.size(), op.size(), op) == 0) break;
      }
      length = static_cast<int>(collected.size() - op.size());
      for (int i = length; i < stored; ++i) item[static_cast<std::size_t>(i)] = ' ';
      code = kTokenOr + best;
      position = p;
      return;
    }
  }
  if (code == kTokenTimes) {
    // Two stars make the power operator even with blanks between them.
    int p = position;
    while (p <= last && TextAt(text, p) == ' ') ++p;
    if (p <= last && TextAt(text, p) == '*') {
      code = kTokenPower;
      position = p + 1;
    }
  }
}

// Rewrites references by a single letter listed in kinds, so that their parentheses no longer look
// like a call: V(A) becomes V#A#, and V(A,B) becomes (V#A#-V#B#). False is returned only for a
// statement grown too long; an unclosed reference ends the scan and is left as written.
bool PRESCN(StatementText& text, int& last, std::string_view kinds) {
  char item[kTokenItemChars];
  int length = 0, code = 0, status = 0;
  int position = 1;
  while (position <= last) {
    NXTOKN(text.View(), last, position, item, length, code, status);
    if (code == kTokenEnd) break;
    if (!(code == kTokenOpen && length == 1 && kinds.find(item[0]) != std::string_view::npos)) continue;
    const char letter = item[0];
    const int open = position - 1;
    int depth = 1, close = 0, lastComma = 0;
    for (int p = open + 1; p <= last; ++p) {
      char c = text(p);
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) {
          close = p;
          break;
        }
      } else if (c == ',' && depth == 1) {
        lastComma = p;
      }
    }
    if (close == 0) break;
    // A closing "'" belongs to the reference. In a pair it must be repeated on both parts, so
    // V(A,B)' becomes (V#A#'-V#B#').
    const bool mark = close + 1 <= last && text(close + 1) == '\'';
    if (lastComma == 0) {
      text(open) = '#';
      text(close) = '#';
      position = open + 1;
      continue;
    }
    // The pair form V(A,B) has 6 characters and its replacement 11, hence 5 more; with the mark it
    // goes from 7 to 13.
    const int shift = mark ? 6 : 5;
    if (last + shift > kStatementChars) {
      TraceScope trace("PRESCN");
      char limit[40];
      std::snprintf(limit, sizeof limit, "Max.length: %5d chars", kStatementChars);
      ERRMSG(kPrescnTooLong, kPrescnTooLongMessage, limit);
      return false;
    }
    std::string first, second;
    for (int p = open + 1; p < lastComma; ++p) first += text(p);
    for (int p = lastComma + 1; p < close; ++p) second += text(p);
    const std::string tick = mark ? "'" : "";
    std::string rebuilt =
        std::string("(") + letter + "#" + first + "#" + tick + "-" + letter + "#" + second + "#" + tick + ")";
    const int tailFrom = close + 1 + (mark ? 1 : 0);
    // Moves the tail from its end backwards, so that no character is overwritten before it is
    // copied. The mark is not part of the tail because the rebuilt text already contains it.
    for (int p = last; p >= tailFrom; --p) text(p + shift) = text(p);
    for (std::size_t i = 0; i < rebuilt.size(); ++i) text(open - 1 + static_cast<int>(i)) = rebuilt[i];
    last += shift;
    position = open - 1 + static_cast<int>(rebuilt.size());
  }
  return true;
}

// Writes the code behind KFTOP and advances position. The two flags are set to 1 where needed but
// never cleared, so the caller must initialise them.
void RHSIDE(std::string_view text, int last, int& position, int firstLocal, int lastLocal, int owner, int& timeFlag,
            int& frequencyFlag) {
  ExpressionCompiler compiler(text, last, position, firstLocal, lastLocal, owner, timeFlag, frequencyFlag);
  compiler.Run();
}

namespace {

// BOOLOK's errors by local index.
enum BoolokError {
  kBoolokNoError = 0,
  kBoolokWorkFull,       // 77: the type stack is full
  kBoolokMissingOperand  // 77: an operator finds too few operands
};
constexpr int kBoolokMessages[kBoolokMissingOperand + 1] = {0, 77, 77};

// Reports the error; BOOLOK answers true after a report, not false as for a type mismatch.
bool BoolokFail(BoolokError error) {
  ERRMSG(error, kBoolokMessages[error], " ");
  return true;
}

}  // namespace

// Runs the postfix code with types in place of values. Comparisons turn numbers into a logical
// value, .AND. and .OR. need logical operands, and arithmetic and calls need numeric ones.
// A.GT.B.AND.C fails because .AND. meets a logical and a numeric operand. False means a type
// mismatch; after a reported error the result is true, so callers must check KSTAT.
bool BOOLOK(std::span<int> code, int from, int to, int workSize) {
  TraceScope trace("BOOLOK");
  constexpr int kNumeric = 1, kLogical = -1;
  std::vector<int> types;
  types.reserve(static_cast<std::size_t>(std::max(workSize, 0)));
  for (int p = from; p <= to; ++p) {
    if (p < 1 || p > static_cast<int>(code.size())) break;
    int& w = code[static_cast<std::size_t>(p - 1)];
    if (w >= 0) {
      if (static_cast<int>(types.size()) >= workSize) return BoolokFail(kBoolokWorkFull);
      types.push_back(kNumeric);
      continue;
    }
    const int c = -w;
    const int operands = c < 20 ? 2 : c > 100 ? CallArgumentCount(FunctionOfCallWord(w)) : 1;
    if (static_cast<int>(types.size()) < operands) return BoolokFail(kBoolokMissingOperand);
    int type = kNumeric;
    if (operands > 0) {
      // All operands must have the type of the first one; mixed types are a mismatch.
      type = types[types.size() - static_cast<std::size_t>(operands)];
      for (std::size_t i = types.size() - static_cast<std::size_t>(operands); i < types.size(); ++i)
        if (types[i] != type) return false;
      types.resize(types.size() - static_cast<std::size_t>(operands));
    }
    int result = kNumeric;
    if (operands > 0 && type == kNumeric) {
      if ((c >= 9 && c <= 14) || c == kNot)
        result = kLogical;
      else if (c == 6 || c == 7)
        return false;
    } else if (operands > 0) {
      if (c == 6 || c == 7 || c == kNot)
        result = kLogical;
      else
        return false;
    }
    // The check also changes the code: the stack value of .NOT. is replaced by its final word. An
    // expression containing .NOT. therefore has to pass through here.
    if (c == kNot) w = kNegationWord;
    types.push_back(result);
  }
  return true;
}

// The number of operands an operator takes, with c as the positive form on the operator stack;
// callers holding a code word must negate it.
int VARCLS(int c) {
  if (c <= 20) return 2;
  if (c == kNot || c == kUnaryMinus) return 1;
  // c is a code word negated, as the operator stack holds it.
  if (IsCallWord(-c)) return CallArgumentCount(FunctionOfCallWord(-c));
  if (IsStoreWord(-c)) return 1;
  if (c < 100) return 1;
  return 0;
}

// Finds the uses of op and where each argument begins. With d arguments, start[0] to start[d-1]
// hold the argument starts and start[d] the operator, all 1-based; four one-word arguments before
// a call at 5 give 1, 2, 3, 4, 5. Arguments are found from last to first, as each ends just before
// the next begins. Uses with incomplete arguments or beyond the room in calls are left out.
int RHSLST(int op, std::span<const int> code, std::span<ArgumentStarts> calls) {
  const int d = std::clamp(VARCLS(op), 0, 7);
  int found = 0;
  for (int p = 1; p <= static_cast<int>(code.size()); ++p) {
    if (code[static_cast<std::size_t>(p - 1)] != -op) continue;
    ArgumentStarts s;
    s.start[d] = p;
    bool ok = true;
    for (int j = d; j >= 1 && ok; --j) {
      s.start[j - 1] = s.start[j] > 1 ? SubtreeStart(code, s.start[j] - 1) : 0;
      ok = s.start[j - 1] > 0;
    }
    if (!ok || found >= static_cast<int>(calls.size())) continue;
    calls[static_cast<std::size_t>(found++)] = s;
  }
  return found;
}

// Makes the next search index the compiled functions again from the first one after the built-in
// functions.
void ResetFunctionSharing() {
  gSharing.byKey.clear();
  gSharing.indexedUpTo = 0;
}

// Compiles an expression as an anonymous function. On entry, function is -1 for a procedure; on
// return it is the new number or that of an identical earlier function. The dependence flags are
// added to the caller's type, also when the code is shared.
void MACODE(std::string_view text, int last, int& position, int firstLocal, int lastLocal, int& function, int& type) {
  TraceScope trace("MACODE");
  const bool procedure = function == -1;
  const int n = ++RUNCOM.rangeTop(1);
  char name[9];
  std::memcpy(name, procedure ? "P#######" : "########", 9);
  PutStringSlot(n, name);
  // Tested before KFADR or KF is touched, since the head words and the table entry must both fit.
  if (KFTOP + FunctionHead::kHeadWords > kFunctionCodeWords || n > kFunctionHeads) {
    ERRMSG(kMacodeCodeFull, kMacodeCodeFullMessage, ContextObject());
    return;
  }
  const FunctionHead head(KF, KFTOP + 1);
  KFADR(n) = head.Position();
  // The head is reserved first so that RHSIDE writes the body directly behind it. Its words are
  // filled in afterwards, when the end and the flags are known.
  KFTOP += FunctionHead::kHeadWords;
  int timeFlag = 0, frequencyFlag = 0;
  RHSIDE(text, last, position, firstLocal, lastLocal, n, timeFlag, frequencyFlag);
  function = n;
  if (RUNCOM.KSTAT <= 0) return;
  if (timeFlag != 0) type += kTimeFlag;
  if (frequencyFlag != 0) type += kFrequencyFlag;
  // Records the position of the end word; the minus sign marks a procedure.
  head.ClosingWord() = procedure ? -KFTOP : KFTOP;
  head.TypeWord() = type;
  head.SlotKinds() = 0;
  int earlier = SharedFunction(n, procedure);
  if (earlier > 0) {
    function = earlier;
    // The new record is the last one in KF, so moving KFTOP back to before its head frees it. The
    // address, name slot and range top are undone with it, and the next function gets the same
    // number.
    KFTOP = head.Position() - 1;
    KFADR(n) = 0;
    char released[9];
    std::memcpy(released, "#*******", 9);
    PutStringSlot(n, released);
    --RUNCOM.rangeTop(1);
  }
}

}  // namespace tirmex
