// The post-processing compiler: the $POS subsection of an analysis section becomes one block of
// postfix code in the list store, located by IPPOST. An operator-precedence compiler driven by a
// state table (POSTFX), with IF-THEN-ELSE-ENDIF blocks compiled into skip words, and the operand
// resolver (ADDR, VARCHK) that turns numbers, post-processing variables, parameters, system
// variables, components and branch quantities into code words.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

PostReferenceRecord PostModelReferences;

namespace {

// POSTFX's errors by local index.
enum PostfxError {
  kNonMatchingIf = 1,  // 66: ELSE twice, or an IF block left open
  kBadTermination,     // 60
  kCodeFull,           // 209
  kSubstringTooLong,   // 68
  kAfterParenthesis,   // 61
  kIllegalSyntax,      // 62
  kStackFull,          // 213
  kUnknownFunction,    // 127
  kUnknownOperand,     // 128
  kCloseWithoutOpen,   // 27
  kArgumentsAtClose,   // 41
  kStackEmpty,         // 63
  kCommaOutside,       // 16
  kArgumentsAtComma,   // 41
  kStackNotEmpty,      // 67
  kOpenAtEnd,          // 27
  kMissingRightSide,   // 64
  kBadSubsectionEnd,   // 65: a statement cut off by the "$", or more after END
  kTooLong,            // 3
  kPortMode,           // 124
  kTimeInAc,           // 125
  kProcedureArgument,  // 126: an argument the procedure assigns
  kMemoryFunction,     // 136: OLD, DEL or ZEROREF
  kLocalTable,         // 168
  kMemoryInFunction,   // 170: a function with state slots
  kTableRoom,          // 250
  kIfNesting           // 200
};
constexpr int kPostfxMessages[kIfNesting + 1] = {0,  66, 60, 209, 68, 61, 62,  213, 127, 128, 27,  41,  63,  16,
                                                 41, 67, 27, 64,  65, 3,  124, 125, 126, 136, 168, 170, 250, 200};
// ADDR's errors by local index.
enum AddrError {
  kNumberAssigned = 1,  // 46: a number on the left side
  kCommonParameter,     // 129: the left side names a variable from before the subsection
  kUnknownVariable,     // 368: a "%" name of no system variable
  kNotPortMode,         // 443
  kOnePort,             // 444
  kUndefinedOperand,    // 130
  kApostrophe,          // 69: a time derivative where there is none
  kOperandTooLong,      // 70
  kRegisterFull         // 201
};
constexpr int kAddrMessages[kRegisterFull + 1] = {0, 46, 129, 368, 443, 444, 130, 69, 70, 201};
// VARCHK's errors by local index.
enum VarchkError {
  kNameTooLong = 1,    // 70
  kUndefinedPath,      // 447: the path runs to the end of the statement
  kArgumentDelimiter,  // 2: a "%" variable's name
  kUnendedVariable,    // 71
  kArgumentTooLong,    // 70
  kUnendedArguments,   // 71
  kTooManyArguments,   // 220
  kPathDelimiter,      // 2: a path level not closed by ")"
  kPathParentheses,    // 78
  kUnknownPath,        // 368
  kBranchDerivative    // 169: outside AC
};
constexpr int kVarchkMessages[kBranchDerivative + 1] = {0, 70, 447, 2, 71, 70, 71, 220, 2, 78, 368, 169};
// PSTMAT's errors by local index.
enum PstmatError { kElementRoom = 1, kUndefinedItem, kElementCount, kBadItem };
constexpr int kPstmatMessages[kBadItem + 1] = {0, 263, 313, 481, 199};

constexpr int kOperatorStack = 100;
constexpr int kParenthesisLevels = 20;
constexpr int kIfLevels = 20;
constexpr int kRegisterDerivative = 100000;
constexpr int kBranchReferences = 5000;

// 10 x action + new state, by class (rows) and state 1 to 3 (columns).
constexpr int kStateTable[20][3] = {
    {31, 42, 42}, {51, 51, 80}, {80, 80, 80}, {62, 80, 80}, {72, 80, 80}, {72, 80, 80}, {72, 80, 80},
    {80, 23, 80}, {72, 80, 80}, {72, 80, 80}, {72, 80, 80}, {72, 80, 80}, {72, 80, 80}, {72, 80, 80},
    {73, 13, 80}, {73, 23, 80}, {73, 80, 80}, {73, 80, 80}, {73, 80, 80}, {73, 73, 73}};

int Priority(int entry) {
  if (entry >= 21) return 10;
  constexpr int kPriorities[21] = {-1, 0, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 7, 7, 8, 8, 9, 0};
  return entry >= 1 ? kPriorities[entry] : -1;
}

class PostCompiler {
 public:
  explicit PostCompiler(int kind) : kind_(kind) {}
  void Run();

 private:
  // The errors of POSTFX, ADDR, VARCHK and PSTMAT, each by its own list, the context blanked or
  // naming the object; the routine that meets one reports it at its exit.
  bool Fail(PostfxError error) { return Record(error, kPostfxMessages[error], ""); }
  bool Fail(AddrError error, std::string_view object = "") {
    // A matrix element's value reports its own error in place of the operand's.
    if (quietAddr_) {
      addrRefused_ = true;
      return false;
    }
    return Record(error, kAddrMessages[error], object);
  }
  bool Fail(VarchkError error) { return Record(error, kVarchkMessages[error], ""); }
  bool Fail(PstmatError error, std::string_view object) { return Record(error, kPstmatMessages[error], object); }
  bool Record(int index, int number, std::string_view object) {
    ShowContextObject(object);
    failure_ = {index, number};
    return false;
  }
  // The one error exit of each routine, while the routine still stands on the trace.
  void ReportFailure() {
    if (failure_.number != 0) ERRMSG(failure_.index, failure_.number, ContextObject());
    failure_ = {};
  }
  bool Emit(int word) {
    ListStore.word(++ListStore.count) = word;
    return RUNCOM.KSTAT > 0;
  }
  std::string_view Text() const { return StatementBuffer.View(); }

  // The statement loop.
  bool Statements();
  bool NextStatement(bool& available);
  bool Statement(bool& ended);
  bool ElseOrEndif(bool& handled);
  bool IfStatement(std::string_view token);
  int FunctionOf(std::string_view token, int& arguments);

  // The operator stack.
  bool Push(int entry) {
    if (depth_ >= kOperatorStack) return Fail(kStackFull);
    stack_[++depth_] = entry;
    top_ = entry;
    return true;
  }
  bool Pop() {
    if (depth_ <= 0) return Fail(kStackEmpty);
    if (!Emit(-top_)) return false;
    --depth_;
    top_ = depth_ > 0 ? stack_[depth_] : -1;
    return true;
  }

  // Operands.
  int ADDR(std::string_view token, bool lhs, bool define, int& out);
  bool Address(std::string_view token, bool lhs, bool define, int& out);
  int VARCHK(std::string_view token);
  bool VariableReference(std::string_view token, bool& none);
  // The text is none of the routine's: none := true, and no error.
  static bool NotMine(bool& none) {
    none = true;
    return true;
  }
  bool NewVariable(std::string_view name, int& p);
  bool NewBranchParameter(int& p);
  bool Operand(std::string_view token, bool lhs, int& out);
  bool ProcedureArgument(std::string_view token, bool alone, int& out);

  // Matrix definitions.
  struct MatrixStatement {
    int pos = 0, nel = 0, internal = 0, rhs = 0;
  };
  int PSTMAT(int& newLength, bool& rewritten, int& elementSlot, int& elements);
  bool MatrixDefinition(const MatrixValues& values, const MatrixStatement& m, int& newLength, bool& rewritten,
                        int& elementSlot, int& elements);
  bool ElementValue(int code, std::string_view operand, bool& accepted);
  bool quietAddr_ = false;
  bool addrRefused_ = false;
  struct {
    int index = 0;   // in the list of the routine that met the error
    int number = 0;  // its message
  } failure_;

  int kind_;
  int first_ = 0;    // FIRST(1): the slot of the subsection's first variable
  int visible_ = 0;  // FIRST(2): the last slot that the right side may see
  int portWindow_ = 0;

  // Reading.
  int length_ = 0;
  int readResult_ = 1;
  bool endSeen_ = false;
  bool dollarRead_ = false;
  std::string pending_;

  // Expression state.
  int stack_[kOperatorStack + 1] = {};
  int depth_ = 0;
  int top_ = 0;
  int parentheses_ = 0;
  int commas_[kParenthesisLevels + 2] = {};
  int position_ = 1;
  int procedure_ = 0;  // the procedure of a procedure-call statement
  int procedureArguments_ = 0;

  // IF blocks: the positions of J and J2 (0 while there is no ELSE).
  int ifDepth_ = 0;
  int ifJ_[kIfLevels + 1] = {};
  int ifJ2_[kIfLevels + 1] = {};

  // Branch quantities: pairs (branch identifier, parameter code).
  int references_ = 0;
  Table1<int, 2 * kBranchReferences, 201> referenceList_;
};

// PSTNXT: the pending continuation, else the next statement of the subsection.
bool PostCompiler::NextStatement(bool& available) {
  available = false;
  if (!pending_.empty()) {
    StatementBuffer.Blank();
    for (std::size_t i = 0; i < pending_.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = pending_[i];
    length_ = static_cast<int>(pending_.size());
    pending_.clear();
    available = true;
  } else if (!dollarRead_) {
    readResult_ = NEXTA1(length_, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (readResult_ == 2) dollarRead_ = true;
    if (readResult_ == 3) SetEndOfInput(true);
    if (endSeen_ && readResult_ != 2 && readResult_ != 3) readResult_ = -10;
    available = readResult_ == 1;
    // A statement cut off by the "$" would be lost without a word.
    if (readResult_ == 2 && length_ > 0) readResult_ = -10;
  }
  if (available && TABREF(length_) == 0) {
    available = false;
    return Fail(kTableRoom);
  }
  return true;
}

// PSTEND: ELSE and ENDIF of the open IF block.
bool PostCompiler::ElseOrEndif(bool& handled) {
  handled = false;
  if (ifDepth_ == 0 || length_ <= 3) return true;
  const std::string text(Text().substr(0, static_cast<std::size_t>(length_)));
  if (text.rfind("ENDIF", 0) == 0) {
    int& open = ifJ2_[ifDepth_] != 0 ? ifJ2_[ifDepth_] : ifJ_[ifDepth_];
    ListStore.word(open) = JumpWord(ListStore.count - open);
    ifJ_[ifDepth_] = ifJ2_[ifDepth_] = 0;
    --ifDepth_;
    pending_ = text.substr(5);
    handled = true;
  } else if (text.rfind("ELSE", 0) == 0) {
    if (ifJ2_[ifDepth_] != 0) return Fail(kNonMatchingIf);
    const int j = ifJ_[ifDepth_];
    ListStore.word(j) = JumpWord(ListStore.count - j + 1);
    if (!Emit(0)) return false;
    ifJ2_[ifDepth_] = ListStore.count;
    pending_ = text.substr(4);
    handled = true;
  }
  return true;
}

// PSTIF: "IF(" condition ")THEN" rest; the statement is cut after the ")" and the rest is pending.
bool PostCompiler::IfStatement(std::string_view token) {
  if (token != "IF") return false;
  int level = 1;
  int p = position_;
  for (; p <= length_ && level > 0; ++p) {
    if (TextAt(Text(), p) == '(') ++level;
    if (TextAt(Text(), p) == ')') --level;
  }
  if (level != 0 || length_ - (p - 1) <= 3) return false;
  if (Text().substr(static_cast<std::size_t>(p - 1), 4) != "THEN") return false;
  pending_ = std::string(Text().substr(static_cast<std::size_t>(p + 3), static_cast<std::size_t>(length_ - p - 3)));
  for (int c = p; c <= length_; ++c) StatementBuffer(c) = ' ';
  length_ = p - 1;
  return true;
}

// PSTSRC: the number of the function that token names (0 when it is one that post-processing
// refuses), with its argument count; -1 when token names no function.
int PostCompiler::FunctionOf(std::string_view token, int& arguments) {
  if (token.size() > static_cast<std::size_t>(kSlotNameMax)) return -1;
  int top = RUNCOM.rangeTop(1), slot = 0;
  if (SYMSRC(token, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) != 1) return -1;
  const int fn = slot - RUNCOM.rangeStart(1) + 1;
  arguments = fn == kFunctionDel ? 2 : KFADR(fn);
  if (fn > RUNCOM.NSTF) {
    const int head = KFADR(fn);
    if (head < 0) {
      arguments = 2;
    } else {
      // A function with further slots (state, placeholders) has no meaning here.
      if (head == 0 || FunctionHead(KF, head).SlotKinds() != 0) return 0;
      arguments = FunctionHead(KF, head).ArgumentCount();
    }
  }
  return fn;
}

bool PostCompiler::NewVariable(std::string_view name, int& p) {
  const int extra = IsAc(kind_) ? 3 : 0;
  if (RUNCOM.rangeTop(5) + 1 + extra > RUNCOM.rangeStart(6) - 1) return Fail(kRegisterFull);
  int slot = 0;
  SYMSRC(name, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), slot, kForward, kAdd);
  p = slot - RUNCOM.rangeStart(5) + 1;
  VV(p) = 0;
  // In A.C a variable takes four consecutive registers.
  for (int i = 0; i < extra; ++i) {
    char amp[2] = {'&', '\0'};
    PutStringSlot(++RUNCOM.rangeTop(5), amp);
    VV(RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1) = 0;
  }
  return true;
}

bool PostCompiler::NewBranchParameter(int& p) {
  const int count = IsAc(kind_) ? 4 : 1;
  if (RUNCOM.rangeTop(5) + count > RUNCOM.rangeStart(6) - 1) return Fail(kRegisterFull);
  p = RUNCOM.rangeTop(5) + 1 - RUNCOM.rangeStart(5) + 1;
  for (int i = 0; i < count; ++i) {
    char name[3] = {'&', '&', '\0'};
    PutStringSlot(++RUNCOM.rangeTop(5), name);
    VV(RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1) = 0;
  }
  return true;
}

// ADDR: 0 for an empty operand, else 1 (its code appended, or an error recorded).
int PostCompiler::ADDR(std::string_view token, bool lhs, bool define, int& out) {
  out = 0;
  if (first_ == 0) first_ = RUNCOM.rangeTop(5) + 1;
  if (token.empty()) return 0;
  Address(token, lhs, define, out);
  ReportFailure();
  return 1;
}

// The code of a non-empty operand appended; false after an error.
bool PostCompiler::Address(std::string_view token, bool lhs, bool define, int& out) {
  bool mark = false;
  if (token.back() == '\'') {
    mark = true;
    token.remove_suffix(1);
  }
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  if (!token.empty() && NUMVAL(token, static_cast<int>(token.size()), real, shortReal, integer) != kNotANumber) {
    if (lhs) return Fail(kNumberAssigned, token);
    if (mark) return Fail(kApostrophe);
    const int code = StoreCoefficient(real);
    if (code == 0) return Fail(kRegisterFull);
    Emit(code);
    out = 1;
    return true;
  }
  if (lhs) {
    if (mark) return Fail(kApostrophe);
    if (token.size() > static_cast<std::size_t>(kSlotNameMax)) return Fail(kOperandTooLong);
    visible_ = RUNCOM.rangeTop(5);
    int slot = 0, top = RUNCOM.rangeTop(5);
    int p = 0;
    if (SYMSRC(token, RUNCOM.rangeStart(5), top, slot, kForward, kSearch) == 1) {
      if (slot < first_) return Fail(kCommonParameter, token);
      p = slot - RUNCOM.rangeStart(5) + 1;
    } else if (!NewVariable(token, p)) {
      return false;
    }
    Emit(RegisterCode(p));
    return true;
  }
  if (token.front() == '%') {
    if (token.size() > 9) return Fail(kOperandTooLong);
    FixedText<80> name(token.substr(1));
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&name, 1), slots, 3, 0, groups);
    if (groups[0] < 0) return Fail(kUnknownVariable, token);
    Emit(mark ? TimeDerivativeCode(groups[0]) : groups[0]);
    if (IsAc(kind_) || mark) out = 1;
    return true;
  }
  if (token.size() <= static_cast<std::size_t>(kSlotNameMax)) {
    int slot = 0, top = visible_;
    if (SYMSRC(token, RUNCOM.rangeStart(5), top, slot, kForward, kSearch) == 1) {
      if (slot < first_) out = 1;
      const int p = slot - RUNCOM.rangeStart(5) + 1;
      if (portWindow_ > 0 && p >= portWindow_ && p <= portWindow_ + 15) {
        if (RUNCOM.IPPORT(1) == 0) return Fail(kNotPortMode);
        if (RUNCOM.IPPORT(1) == 1 && p > portWindow_ + 3) return Fail(kOnePort);
      }
      Emit(RegisterCode(p) + (mark ? kRegisterDerivative : 0));
      if (mark) out = 1;
      return true;
    }
    // A component defined by a reference, at the top level.
    const ComponentList list;
    const int components = list.Position() > 0 ? list.Count() : 0;
    for (int i = 1; i <= components; ++i) {
      const ComponentRecord record = list.Record(i);
      if (record.Kind() != kTypeAssignment || record.Path() != 0) continue;
      if (SlotText(std::abs(record.NameSlot())) != token) continue;
      Emit(ComponentEntryCode(i + (mark ? components : 0)));
      out = 1;
      return true;
    }
    if (define) {
      int p = 0;
      if (!NewVariable(token, p)) return false;
      Emit(RegisterCode(p) + (mark ? kRegisterDerivative : 0));
      if (mark) out = 1;
      return true;
    }
  }
  return Fail(kUndefinedOperand, token);
}

// VARCHK: 1 when the operand with the parenthesised text after it was a variable reference (or an
// error was recorded), 0 when it is none.
int PostCompiler::VARCHK(std::string_view token) {
  bool none = false;
  VariableReference(token, none);
  ReportFailure();
  return none ? 0 : 1;
}

// The reference emitted; false after an error, none := the operand is no variable reference.
bool PostCompiler::VariableReference(std::string_view token, bool& none) {
  constexpr std::string_view kKinds = "VI%TQ";
  const std::string_view text = Text();
  FixedText<32> path[kPathNames];
  int levels = 0;
  int kind = -1;
  int p = position_;  // just after the "("
  std::string name;
  if (token.size() == 1 && kKinds.find(token[0]) != std::string_view::npos) {
    kind = static_cast<int>(kKinds.find(token[0])) + 1;
  } else {
    if (token.size() > static_cast<std::size_t>(kSlotNameMax)) return Fail(kNameTooLong);
    path[levels++] = FixedText<32>(token);
    while (kind < 0) {
      std::string level;
      for (;;) {
        if (p > length_) return Fail(kUndefinedPath);
        const char c = TextAt(text, p);
        if (std::string_view(",=+-*/").find(c) != std::string_view::npos) return NotMine(none);
        if (c == '(' || c == ')') break;
        level += c;
        ++p;
      }
      if (level.size() > static_cast<std::size_t>(kSlotNameMax)) return Fail(kNameTooLong);
      const char c = TextAt(text, p);
      if (level.size() == 1 && kKinds.find(level[0]) != std::string_view::npos && c == '(') {
        kind = static_cast<int>(kKinds.find(level[0])) + 1;
        ++p;
      } else if (!level.empty() && level[0] == '%') {
        kind = 3;
        p -= static_cast<int>(level.size()) - 1;  // the name after "%" is read as the argument
      } else if (c == '(') {
        if (levels >= kPathNames - 1) return Fail(kUndefinedPath);
        path[levels++] = FixedText<32>(level);
        ++p;
      } else {
        kind = 0;
        name = level;
      }
    }
  }
  // Arguments.
  FixedText<80> arguments[2];
  int count = 0;
  if (kind == 0) {
    arguments[0] = FixedText<80>(name);
    count = 1;
  } else {
    const int limit = (kind == 1 || kind == 4) ? 2 : 1;
    std::string argument;
    for (;;) {
      if (p > length_) return Fail(kind == 3 ? kUnendedVariable : kUnendedArguments);
      const char c = TextAt(text, p);
      if (kind == 3 && std::string_view("(,=+-*/").find(c) != std::string_view::npos) return Fail(kArgumentDelimiter);
      if (c == ',' || c == ')') {
        if (argument.size() > static_cast<std::size_t>(kSlotNameMax)) return Fail(kArgumentTooLong);
        if (count >= limit) return Fail(kTooManyArguments);
        arguments[count++] = FixedText<80>(argument);
        argument.clear();
        ++p;
        if (c == ')') break;
        continue;
      }
      argument += c;
      ++p;
    }
  }
  // The ")" of every model-path level.
  for (int i = 0; i < levels; ++i) {
    if (p > length_) return Fail(kPathParentheses);
    if (TextAt(text, p) != ')') return Fail(kPathDelimiter);
    ++p;
  }
  bool mark = false;
  if (p <= length_ && TextAt(text, p) == '\'') {
    mark = true;
    ++p;
  }
  int pathIndex = 0;
  if (levels > 0) {
    FNDNAM(levels + 1, pathIndex, std::span<const FixedText<32>>(path, static_cast<std::size_t>(levels)));
    if (pathIndex < 0) return Fail(kUnknownPath);
  }
  int slots[2] = {0, 0}, groups[2] = {0, 0};
  if (kind > 0)
    NAMTYP(count, std::span<const FixedText<80>>(arguments, 2), slots, kind, pathIndex, groups);
  else
    groups[0] = -1;
  if (groups[0] >= 0) {
    if (groups[0] != 0 && !Emit(mark ? TimeDerivativeCode(groups[0]) : groups[0])) return false;
    if (groups[1] != 0) {
      if (!Emit(mark ? TimeDerivativeCode(groups[1]) : groups[1])) return false;
      if (!Emit(groups[0] != 0 ? kSubtractWord : kNegationWord)) return false;
    }
  } else if (kind == 0) {
    int slot = 0, number = 0;
    NAMPOS(name, slot, pathIndex, number);
    if (number == 0) return NotMine(none);
    if (!Emit(0)) return false;
    if (PostModelReferences.count >= kPostModelReferences) return Fail(kRegisterFull);
    PostModelReferences.position(++PostModelReferences.count) = number;
  } else if (kind == 2 || kind == 5) {
    int slot = 0, branch = 0;
    NAMPOS(arguments[0].Trimmed(), slot, pathIndex, branch);
    if (branch == 0) return NotMine(none);
    if (mark && !IsAc(kind_)) return Fail(kBranchDerivative);
    int code = 0;
    for (int i = 1; i < 2 * references_ && code == 0; i += 2)
      if (referenceList_(i) == branch) code = referenceList_(i + 1);
    if (code == 0) {
      int parameter = 0;
      if (!NewBranchParameter(parameter)) return false;
      code = RegisterCode(parameter);
      if (references_ >= kBranchReferences) return Fail(kRegisterFull);
      ++references_;
      referenceList_(2 * references_ - 1) = branch;
      referenceList_(2 * references_) = code;
    }
    Emit(code + (mark ? kRegisterDerivative : 0));
  } else {
    return NotMine(none);
  }
  position_ = p;
  return true;
}

bool PostCompiler::Operand(std::string_view token, bool lhs, int& out) {
  out = 0;
  if (token.empty()) return true;
  ADDR(token, lhs, false, out);
  return RUNCOM.KSTAT > 0;
}

// An argument that the procedure assigns must be a plain variable of this subsection.
bool PostCompiler::ProcedureArgument(std::string_view token, bool alone, int& out) {
  out = 0;
  const int head = KFADR(procedure_);
  const int index = procedureArguments_ - commas_[1];
  const bool assigned = procedure_ > RUNCOM.NSTF && head > 0 && index >= 1 && FunctionHead(KF, head).Returns(index);
  if (!assigned) return Operand(token, false, out);
  if (!alone || token.empty()) return Fail(kProcedureArgument);
  ADDR(token, false, true, out);
  if (RUNCOM.KSTAT <= 0) return false;
  if (out != 0) return Fail(kProcedureArgument);
  return true;
}

// One element given by a value: its parameter, the value's operand, the assignment. accepted :=
// false when ADDR refuses the operand; nothing of the element stays in the block then.
bool PostCompiler::ElementValue(int code, std::string_view operand, bool& accepted) {
  accepted = false;
  if (ListStore.count + 3 > kListStoreWords) return Fail(kCodeFull);
  const int mark = ListStore.count;
  if (!Emit(code)) return false;
  quietAddr_ = true;
  addrRefused_ = false;
  int out = 0;
  const int given = ADDR(operand, false, false, out);
  quietAddr_ = false;
  if (RUNCOM.KSTAT <= 0) return false;
  if (addrRefused_ || given == 0) {
    ListStore.count = mark;
    return true;
  }
  accepted = true;
  return Emit(kAssignWord);
}

// PSTMAT: 1 when the statement is a matrix definition (compiled, rewritten, or refused with an
// error); the elements are new parameters of the subsection from elementSlot on.
int PostCompiler::PSTMAT(int& newLength, bool& rewritten, int& elementSlot, int& elements) {
  newLength = 0;
  rewritten = false;
  elementSlot = 0;
  elements = 0;
  static MatrixValues values;
  MatrixStatement m;
  if (MATDEF(values, kind_, m.pos, length_, m.nel, m.internal, m.rhs) == 0) return RUNCOM.KSTAT > 0 ? 0 : 1;
  TraceScope trace("PSTMAT");
  MatrixDefinition(values, m, newLength, rewritten, elementSlot, elements);
  ReportFailure();
  return 1;
}

// The matrix definition that MATDEF has read, compiled or rewritten; false after an error.
bool PostCompiler::MatrixDefinition(const MatrixValues& values, const MatrixStatement& m, int& newLength,
                                    bool& rewritten, int& elementSlot, int& elements) {
  const int pos = m.pos, nel = m.nel, internal = m.internal, rhs = m.rhs;
  MatrixTableRecord& T = MatrixTable;
  const int k = T.NMAT;
  const std::string matrixName = (internal ? "%" : "") + T.MATNAM(k).Str();
  // The elements belong to the subsection; the values may see only what was there before them.
  if (first_ == 0) first_ = RUNCOM.rangeTop(5) + 1;
  visible_ = RUNCOM.rangeTop(5);
  if (RUNCOM.rangeTop(5) + nel > RUNCOM.rangeStart(6) - 1) return Fail(kElementRoom, matrixName);
  const int firstCode = RegisterCode(RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 2);
  T.MATADR(k) = firstCode;
  T.MATEXP(k) = firstCode;
  elementSlot = RUNCOM.rangeTop(5) + 1;
  elements = nel;
  for (int i = 1; i <= nel; ++i) {
    std::string name = MatrixElementName(++T.NMATEL, false);
    const int slot = ++RUNCOM.rangeTop(5);
    PutStringSlot(slot, name.data());
    VV(slot - RUNCOM.rangeStart(5) + 1) = 0;
    if (i == 1) T.MATFST(k) = name;
  }
  bool accepted = false;
  if (rhs == 0) {
    if (T.MATINF(k) == 0) return true;
    for (int i = 1; i <= nel; ++i) {
      std::string value = platform::EditE(values(i), 17, 10);
      if (!value.empty() && value[0] == ' ') value[0] = '+';
      if (!ElementValue(firstCode + i - 1, value, accepted)) return false;
      if (!accepted) return Fail(kElementCount, matrixName);
    }
    return true;
  }
  if (T.MATRHS(k) == 0) {
    constexpr std::string_view kDelimiters = "()+-*/,=:";
    constexpr int kClose = 2, kPlus = 3, kMinus = 4, kComma = 7;
    char text[kTokenItemChars];
    int p = pos + 1;
    int count = 0;
    int length = 0, delimiter = 0;
    bool tooLong = false;
    auto next = [&] {
      tooLong = ITEM(Text(), length_, p, text, length, delimiter, kDelimiters, "") == -1;
    };
    do {
      std::string item;
      next();
      if (length == 0 && (delimiter == kPlus || delimiter == kMinus)) {
        if (delimiter == kMinus) item = "-";
        next();
      }
      item.append(text, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
      if (length == 0 || tooLong || (delimiter != kClose && delimiter != kComma)) return Fail(kBadItem, item);
      if (++count > nel) return Fail(kElementCount, matrixName);
      if (!ElementValue(firstCode + count - 1, item, accepted)) return false;
      if (!accepted) return Fail(kUndefinedItem, item);
    } while (delimiter == kComma);
    if (count != nel) return Fail(kElementCount, matrixName);
    return true;
  }
  if (MATCOD(length_, pos, RUNCOM.range4Start, newLength, 0) == 0) return false;
  rewritten = true;
  return true;
}

// POSTFX for one statement; ended := the subsection's END.
bool PostCompiler::Statement(bool& ended) {
  ended = false;
  visible_ = RUNCOM.rangeTop(5);
  depth_ = 0;
  top_ = 0;
  parentheses_ = 0;
  std::fill(std::begin(commas_), std::end(commas_), 0);
  procedure_ = 0;
  position_ = 1;
  const int start = ListStore.count;
  int state = 3;
  int previous = 0;
  bool firstToken = true;
  bool emptied = false;
  bool aloneStart = false;
  char item[kTokenItemChars];
  for (;;) {
    if (previous >= kTokenEnd) break;
    if (emptied) return Fail(kBadTermination);
    if (ListStore.count + depth_ + 10 > kListStoreWords) return Fail(kCodeFull);
    int length = 0, cls = 0, status = 0;
    NXTOKN(Text(), length_, position_, item, length, cls, status);
    if (status != 0) return Fail(kSubstringTooLong);
    const std::string_view token(item, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
    if (IsAc(kind_) && token == "TIME") return Fail(kTimeInAc);
    if (previous == kTokenClose && (!token.empty() || cls == kTokenOpen)) return Fail(kAfterParenthesis);
    bool lhs = false;
    if (firstToken) {
      firstToken = false;
      if (cls == kTokenEquals) lhs = true;
      if (token == "END" && cls == kTokenEnd) {
        endSeen_ = true;
        ended = true;
        return true;
      }
      if (cls == kTokenOpen && token != "IF" && !token.empty()) {
        procedure_ = -1;
        state = 2;
      }
    }
    const bool alone = aloneStart;
    aloneStart = false;
    if (!token.empty()) state = 1;
    if (token.empty() && previous == kTokenOpen && (cls == kTokenPlus || cls == kTokenMinus)) state = 2;
    const int entry = kStateTable[cls - 1][state - 1];
    const int action = entry / 10;
    state = entry % 10;
    int out = 0;
    switch (action) {
      case 1:
        break;
      case 2:
        if (!Push(cls == kTokenNot ? -kNotWord : -kNegationWord)) return false;
        break;
      case 3: {
        if (IfStatement(token)) {
          if (!Push(-kIfSkipWord)) return false;
          if (parentheses_ >= kParenthesisLevels) return Fail(kStackFull);
          commas_[++parentheses_] = 0;
          if (!Push(kTokenOpen)) return false;
          aloneStart = true;
          break;
        }
        int arguments = 0;
        const int fn = FunctionOf(token, arguments);
        if (fn == 0) return Fail(kMemoryInFunction);
        if (fn == kFunctionOld || fn == kFunctionDel || fn == kFunctionZeroref) return Fail(kMemoryFunction);
        if (fn > 0) {
          if (procedure_ == -1) {
            procedure_ = fn;
            procedureArguments_ = arguments;
          }
          if (!Push(-CallWord(fn))) return false;
          if (parentheses_ >= kParenthesisLevels) return Fail(kStackFull);
          commas_[++parentheses_] = arguments - 1;
          if (!Push(kTokenOpen)) return false;
          // The two written arguments get the gain 0 in front, as everywhere else.
          if (fn == kFunctionLaplace && !Operand("0", false, out)) return false;
          aloneStart = true;
          break;
        }
        const int before = ListStore.count;
        if (VARCHK(token) == 1) {
          if (RUNCOM.KSTAT <= 0) return false;
          if (IsAc(kind_) && RUNCOM.IPPORT(1) > 0 && ListStore.count > before) return Fail(kPortMode);
          cls = kTokenClose;
          state = 1;
          break;
        }
        return Fail(token == "TABLE" ? kLocalTable : kUnknownFunction);
      }
      case 4:
        if (!Push(kTokenOpen)) return false;
        if (parentheses_ >= kParenthesisLevels) return Fail(kStackFull);
        commas_[++parentheses_] = 0;
        aloneStart = true;
        break;
      case 5: {
        const bool procedureLevel = procedure_ > 0 && parentheses_ == 1;
        if (procedureLevel) {
          if (!ProcedureArgument(token, alone, out)) return false;
        } else if (!Operand(token, false, out)) {
          return false;
        }
        if (parentheses_ < 1) return Fail(kCloseWithoutOpen);
        const int commas = commas_[parentheses_];
        if (!(commas == 0 || (commas == -1 && previous == kTokenOpen && token.empty())))
          return Fail(kArgumentsAtClose);
        while (depth_ > 0 && top_ != kTokenOpen)
          if (!Pop()) return false;
        if (!Pop()) return false;
        --ListStore.count;
        --parentheses_;
        break;
      }
      case 6: {
        const bool procedureLevel = procedure_ > 0 && parentheses_ == 1;
        if (token.empty() && previous != kTokenClose) return Fail(kUnknownOperand);
        if (procedureLevel) {
          if (!ProcedureArgument(token, alone, out)) return false;
        } else if (!Operand(token, false, out)) {
          return false;
        }
        if (parentheses_ == 0) return Fail(kCommaOutside);
        if (commas_[parentheses_] < 1) return Fail(kArgumentsAtComma);
        --commas_[parentheses_];
        while (depth_ > 0 && top_ != kTokenOpen)
          if (!Pop()) return false;
        aloneStart = true;
        break;
      }
      case 7: {
        if (!Operand(token, lhs, out)) return false;
        if (depth_ == 0 && top_ == -1) return Fail(kStackEmpty);
        for (;;) {
          if (depth_ == 0 && top_ == -1) {
            emptied = true;
            break;
          }
          if (depth_ == 0 || Priority(top_) < Priority(cls)) {
            if (!Push(cls)) return false;
            break;
          }
          if (!Pop()) return false;
        }
        // The end of the statement stops the loop before the emptied stack counts.
        if (cls >= kTokenEnd) emptied = false;
        break;
      }
      default:
        return Fail(kIllegalSyntax);
    }
    previous = cls;
  }
  if (depth_ > 0) return Fail(kStackNotEmpty);
  if (parentheses_ > 0) return Fail(kOpenAtEnd);
  if (ListStore.count > start && ListStore.word(ListStore.count) == kIfSkipWord) {
    if (ifDepth_ >= kIfLevels) return Fail(kIfNesting);
    if (!Emit(0)) return false;
    ifJ_[++ifDepth_] = ListStore.count;
    ifJ2_[ifDepth_] = 0;
  }
  if (ListStore.count > start && ListStore.word(ListStore.count) == kAssignWord && ListStore.count - start < 3)
    return Fail(kMissingRightSide);
  return true;
}

// POSTFX's statement loop; false after an error.
bool PostCompiler::Statements() {
  for (;;) {
    bool available = false;
    if (!NextStatement(available)) return false;
    if (!available) {
      if (readResult_ == -10) return Fail(kBadSubsectionEnd);
      if (readResult_ < 0) return Fail(kTooLong);
      break;
    }
    bool handled = false;
    if (!ElseOrEndif(handled)) return false;
    if (handled) continue;
    int newLength = 0, elementSlot = 0, elements = 0;
    bool rewritten = false;
    const int matrix = PSTMAT(newLength, rewritten, elementSlot, elements);
    if (RUNCOM.KSTAT <= 0) return false;
    if (matrix == 1 && !rewritten) continue;
    bool ended = false;
    if (!rewritten) {
      if (!Statement(ended)) return false;
      continue;
    }
    // The rewritten statement assigns element (1,1) as a new variable, so its elements are out
    // of sight while it compiles.
    length_ = newLength;
    const int top = RUNCOM.rangeTop(5);
    RUNCOM.rangeTop(5) = elementSlot - 1;
    const bool compiled = Statement(ended);
    RUNCOM.rangeTop(5) = std::max(top, RUNCOM.rangeTop(5));
    // In A.C the new variable's three "&" slots fall on the next elements: give them back
    // their names.
    for (int i = 1; i <= elements; ++i) {
      std::string name = MatrixElementName(FirstElementNumber(MatrixTable.NMAT) + i - 1, false);
      if (SlotText(elementSlot + i - 1) != name) PutStringSlot(elementSlot + i - 1, name.data());
    }
    if (!compiled) return false;
  }
  // An IF block still open would leave its skip word unwritten.
  if (ifDepth_ > 0) return Fail(kNonMatchingIf);
  return true;
}

void PostCompiler::Run() {
  TraceScope trace("POST");
  ShowContextObject("");
  // The port window: the registers from Y11 on.
  portWindow_ = RUNCOM.IPPORT(2);
  if (portWindow_ == 0) {
    int top = RUNCOM.rangeTop(5), slot = 0;
    if (SYMSRC("Y11", RUNCOM.rangeStart(5), top, slot, kForward, kSearch) == 1)
      portWindow_ = slot - RUNCOM.rangeStart(5) + 1;
  }
  const int s = ++ListStore.count;
  {
    TraceScope inner("POSTFX");
    const bool compiled = Statements();
    ReportFailure();
    if (!compiled) return;
  }
  if (RUNCOM.KSTAT <= 0 || ListStore.count == s) return;
  const PostProcessingBlock block(ListStore.word, kind_, s);
  block.CodeLength() = ListStore.count - s;
  if (!Emit(OutermostEndWord())) return;
  block.Start() = s;
  block.FirstVariable() = first_ - RUNCOM.rangeStart(5) + 1;
  block.LastVariable() = RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1;
  block.ReferenceHead() = ListStore.count + 1;
  if (!Emit(2 * references_)) return;
  for (int i = 1; i <= 2 * references_; ++i)
    if (!Emit(referenceList_(i))) return;
}

}  // namespace

void POST(int kind) {
  PostCompiler compiler(kind);
  compiler.Run();
}

void PostProcessingSubsection(DecoderCall& call) { POST(call.kind); }

}  // namespace tirmex
