// The value half of the component decoder: the value text of a component becomes its value word
// (a pooled numeric factor) and its function words (a direct call of a function with plain operands,
// or an anonymous compiled function of the value's operands), with the operand codes of its
// arguments and the state slots that DEL, OLD, ZEROREF and RANDOM need.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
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

// The three values that NUMVAL converts are dropped; the result says just whether the whole text
// reads as a number.
bool IsNumber(std::string_view text) {
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  return NUMVAL(text, static_cast<int>(text.size()), real, shortReal, integer) != kNotANumber;
}

// The number of a function name of range 1, 0 when none.
int FunctionNamed(std::string_view name) {
  // The number counts from the start of range 1, so a name in its first slot is function 1 and 0
  // stays free to mean "not found". The same number indexes KFADR.
  int top = RUNCOM.rangeTop(1);
  int slot = 0;
  if (SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) != 1) return 0;
  return slot - RUNCOM.rangeStart(1) + 1;
}

// The state slot a built-in needs, by kind (0 none).
int BuiltinSlotKind(int n) {
  // The kinds end up as base-4 digits in FUNLNK's packed word, where a digit 0 means no slot, so a
  // kind has to lie between 1 and 3.
  if (n == kFunctionDel) return kDelaySlotKind;
  if (n == kFunctionOld || n == kFunctionZeroref) return kStateSlotKind;
  if (n == kFunctionRandom) return kRandomSlotKind;
  return 0;
}

// A function is entered once, however many statements or calls lead here with its number.
void AddToZerorefList(int f) {
  for (int i = 1; i <= ZerorefList.count; ++i)
    if (ZerorefList.function(i) == f) return;
  if (ZerorefList.count < NWWWRK) ZerorefList.function(++ZerorefList.count) = f;
}

// One lexical step: the item read and, in code, the delimiter that ended it. For "F(A,B)" the
// steps are F with kTokenOpen, A with kTokenComma and B with kTokenClose. An item can be empty, as
// before a sign or an opening parenthesis, so callers look at length as well as code.
struct Token {
  char item[kTokenItemChars];
  int length = 0;
  int code = 0;
  int status = 0;
  // The length is clamped to the buffer, so a length outside it cannot make the string read past
  // the item array.
  std::string Text() const {
    return std::string(item, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
  }
};

// Reads from p and moves p behind the delimiter. The scanning loops depend on this: p > end after
// a token means that nothing follows it.
void Next(std::string_view text, int end, int& p, Token& t) {
  NXTOKN(text, end, p, t.item, t.length, t.code, t.status);
}

// Used to tell a whole name from a part of a longer one. "#", "%" and "'" count as name
// characters, so an occurrence inside a reference such as V#A# is not taken for the name A.
bool IsNameCharacter(char c) { return std::string_view("();,=+-*/. ").find(c) == std::string_view::npos; }

}  // namespace

// Positions in the text count from 1. In "2.5*F(X)" with pos 1 the star is at 4, the candidate is
// "2.5" and pos becomes 5. When the result is false, pos is unchanged and factor does not hold a
// usable number.
bool NUMFAC(std::string_view text, int end, int& pos, double& factor) {
  factor = 0;
  const int star = STMPOS("*", pos, end, text);
  const int candidateEnd = star > 0 ? star - 1 : end;
  const int length = candidateEnd - pos + 1;
  if (length < 1 || length >= 21) return false;
  std::string candidate(text.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(length)));
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  if (NUMVAL(candidate, length, real, shortReal, integer) == kNotANumber) return false;
  if (star > 0) {
    // A second star makes this a power: in "2**X" the 2 is a base and not a factor.
    if (TextAt(text, star + 1) == '*') return false;
    // The factor may be split off only if it multiplies the whole rest. In "2*A+B" the plus stands
    // at depth 0 and the result is false, because 2 applies to A alone. In "2*(A+B)" the plus is
    // at depth 1 and the factor is accepted.
    int p = star + 1, depth = 0;
    Token t;
    while (p <= end) {
      Next(text, end, p, t);
      if (depth == 0 && t.code != kTokenOpen && t.code != kTokenClose && t.code != kTokenTimes &&
          t.code != kTokenDivide && t.code != kTokenEnd)
        return false;
      if (t.code == kTokenOpen) ++depth;
      if (t.code == kTokenClose) --depth;
      if (t.code == kTokenEnd) break;
    }
    pos = star + 1;
  } else {
    // The number is the whole value; Value recognises this by pos > end and then compiles no
    // function.
    pos = end + 2;
  }
  factor = real;
  return true;
}

namespace {

// A value that is one direct call of a function with plain operands for arguments; absent
// arguments that the function allows are filled in.
class SimpleCall {
 public:
  // The operand scope is kept by reference and the text as a view, so the object must not outlive
  // the call that supplies them; SIMFUN uses it as a local.
  SimpleCall(std::string_view text, int end, const OperandScope& s) : text_(text), end_(end), s_(s) {}
  // False when the value is no such call; true with function 0 after an error.
  bool Run(int pos, int& function, int& arguments, std::vector<int>& codes);

 private:
  // SIMFUN's errors; kMessages gives their message numbers. Each is reported under the one local
  // index kReportedIndex.
  enum Error {
    // The numbering starts at 1 because error_ == 0 means that nothing is left to report, which is
    // also the state after ACHECK has reported an error itself.
    kTableArgument = 1,  // 753: SPLINE's or STEPS's second argument names no table
    kSplineArguments,    // 751: SPLINE or STEPS
    kDelayArguments,     // 76
    kZerorefArguments,   // 83
    kRegisterFull,       // 201
    kTableByNumber,      // 82
    kArgumentCount       // 41
  };
  // Indexed by Error, so a new error needs its message number at the same place here; the leading
  // 0 fills the unused index 0.
  static constexpr int kMessages[kArgumentCount + 1] = {0, 753, 751, 76, 83, 201, 82, 41};
  static constexpr int kReportedIndex = 1;

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  // The three steps run in this order: Recognise sets f_, expected_, byNumber_ and args_, Operands
  // turns args_ into codes, and Complete adjusts the codes to the argument list the function
  // expects.
  bool Recognise(int pos);
  bool Operands(std::vector<int>& codes);
  bool Complete(std::vector<int>& codes);

  const std::string_view text_;
  const int end_;
  const OperandScope& s_;
  int f_ = 0;
  int expected_ = 0;
  bool byNumber_ = false;  // a table referenced by number
  std::vector<std::string> args_;
  int error_ = 0;
};

// The function's name, its expected argument count and the argument texts; false when the value
// is anything else.
bool SimpleCall::Recognise(int pos) {
  // The value has to begin with a name directly followed by "(". A number in that place, or an
  // unknown name, leaves the value to the expression compiler.
  int p = pos;
  Token t;
  Next(text_, end_, p, t);
  if (t.code != kTokenOpen || t.length <= 0 || t.status != 0) return false;
  const std::string name = t.Text();
  if (IsNumber(name)) return false;
  f_ = FunctionNamed(name);
  // An integral runs its integrand's code again at every abscissa: it needs a compiled function
  // even when each argument is a plain operand.
  if (f_ == 0 || f_ == kFunctionIntegral) return false;
  // KFADR tells the kinds of function apart: negative is a table, with the table number as its
  // magnitude, and positive is the position of a compiled function's head in KF. Built-ins up to
  // NSTF are settled before KFADR is consulted.
  if (f_ <= RUNCOM.NSTF) {
    expected_ = CallArgumentCount(f_);
  } else if (KFADR(f_) < 0) {
    expected_ = 2;
    int table = -KFADR(f_);
    byNumber_ = GetTableForm(table) == 1;
  } else if (KFADR(f_) > 0 && Table1<int, kFunctionCodeWords>::InRange(KFADR(f_) + 1)) {
    expected_ = FunctionHead(KF, KFADR(f_)).ArgumentCount();
  } else {
    return false;
  }
  // An argument has to be one item ended by a comma, semicolon or closing parenthesis. "F(A,2*B)"
  // stops at the star and "F(G(X))" at the inner parenthesis, and both need a compiled function.
  for (;;) {
    Next(text_, end_, p, t);
    if (t.status != 0) return false;
    if (t.code != kTokenClose && t.code != kTokenSemicolon && t.code != kTokenComma) return false;
    // Empty arguments are skipped, not counted; Complete sees just the number of those written.
    if (t.length > 0) {
      args_.push_back(t.Text());
      if (static_cast<int>(args_.size()) > expected_) return false;
    }
    // The closing parenthesis must also end the value. "F(A)" passes, whereas in "F(A)+1" text
    // remains behind it and the call is just part of an expression.
    if (t.code == kTokenClose) return p > end_;
  }
}

// The codes of the arguments given; false also when ACHECK has reported an error.
bool SimpleCall::Operands(std::vector<int>& codes) {
  for (std::size_t i = 0; i < args_.size(); ++i) {
    std::string operand = args_[i];
    // The second argument of SPLINE and STEPS is a table, passed by value through the register
    // that holds it. It is replaced by that register's name before ACHECK, which would look up the
    // bare table name as an operand.
    if ((f_ == kFunctionSpline || f_ == kFunctionSteps) && i == 1) {
      operand = TableValueRegisterName(operand);
      if (RegisterCodeOf(operand) == 0) return Fail(kTableArgument);
    }
    int code = 0, kind = 0;
    ACHECK(operand, s_, code, kind);
    // ACHECK has reported its error already. Returning with error_ still 0 keeps Run from
    // reporting a second one.
    if (RUNCOM.KSTAT <= 0) return false;
    codes.push_back(code);
  }
  return true;
}

// Omitted arguments are filled in; too few for SPLINE, STEPS or ZEROREF leave no argument word
// undefined but are refused.
bool SimpleCall::Complete(std::vector<int>& codes) {
  // A full argument list is taken as written, except for a table referenced by number, whose first
  // argument must then be the literal text "1".
  const int count = static_cast<int>(args_.size());
  if (count == expected_ && (!byNumber_ || args_[0] == "1")) return true;
  const int absent = RegisterCode(kAbsentValueRegister);
  if (f_ == kFunctionSpline) {
    if (count != 2 && count != 3) return Fail(kSplineArguments);
    // SPLINE(X,TAB) has the codes {x, tab} and becomes {x, tab, absent, absent}; with three
    // arguments one absent code is added.
    codes.resize(4, absent);
  } else if (f_ == kFunctionSteps) {
    if (count != 2) return Fail(kSplineArguments);
    codes.push_back(0);
  } else if (f_ == kFunctionDel) {
    if (count != 2) return Fail(kDelayArguments);
    codes.push_back(0);
  } else if (f_ == kFunctionZeroref) {
    // The code of UPDOWN is also left in RUNCOM. With one argument both UP and UPDOWN are
    // appended, with two just UPDOWN, so three codes result either way.
    RUNCOM.updownCode = RegisterCodeOf("UPDOWN");
    if (count == 1) {
      codes.push_back(RegisterCodeOf("UP"));
      codes.push_back(RUNCOM.updownCode);
    } else if (count == 2) {
      codes.push_back(RUNCOM.updownCode);
    } else {
      return Fail(kZerorefArguments);
    }
  } else if (f_ == kFunctionLaplace && count == 2) {
    // The missing argument of the two-argument form is the first one. A pooled 0.0 goes in front
    // and shifts the two given codes to places two and three.
    int reg = 0;
    INSCON(0.0, reg);
    if (reg == 0) return Fail(kRegisterFull);
    codes.insert(codes.begin(), RegisterCode(reg));
  } else if (f_ == kFunctionTabl) {
    if (count != 2) return Fail(kTableByNumber);
    // The missing argument is the middle one: {a, b} becomes {a, 0, b}.
    codes = {codes[0], 0, codes[1]};
  } else if (byNumber_ && count == 1) {
    // A table by number written with one argument gets UP as its first code, so that T(X) yields
    // the two codes that expected_ promises.
    codes = {RegisterCodeOf("UP"), codes[0]};
  } else {
    return Fail(kArgumentCount);
  }
  return true;
}

// Once Recognise has accepted the value the result is true even if an operand is wrong, because
// compiling it as an expression would report the same value again. function is then 0 and codes
// may be partly filled, so the caller has to test KSTAT first.
bool SimpleCall::Run(int pos, int& function, int& arguments, std::vector<int>& codes) {
  function = 0;
  arguments = 0;
  codes.clear();
  if (!Recognise(pos)) return false;
  TraceScope trace("SIMFUN");
  if (Operands(codes) && Complete(codes)) {
    function = f_;
    arguments = expected_;
  } else if (error_ != 0) {
    ERRMSG(kReportedIndex, kMessages[error_], ContextObject());
  }
  return true;
}

}  // namespace

bool SIMFUN(std::string_view text, int end, int pos, const OperandScope& s, int& function, int& arguments,
            std::vector<int>& codes) {
  SimpleCall call(text, end, s);
  return call.Run(pos, function, arguments, codes);
}

namespace {

// An operand of a component's value: a number, a reference V#node#, I#branch#, T#..#, Q#..# or
// %variable (a time derivative with a closing "'"), a formal argument of the model, or a
// component of the body that assigns a value.
class OperandCheck {
 public:
  // The name is kept as a view, so its text must stay alive and unchanged until Run returns.
  OperandCheck(std::string_view name, const OperandScope& s) : name_(name), s_(s), scope_(*s.scope) {}
  void Run(int& code, int& kind);

 private:
  // ACHECK's errors by local index; kMessages gives their message numbers.
  enum Error {
    // Index 0 is kept for "no error": Run combines it with a false result of Check to recognise
    // the parameter operands.
    kPoolFull = 1,         // 201: the literal pool
    kReferenceNode,        // 308
    kSystemVariablesFull,  // 216
    kKindDiffers,          // 309: the name is a variable of another kind
    kModelComponent,       // 310
    kNoVariable,           // 311: the component defines no system variable
    kOtherVariable,        // 312: it defines one of another kind
    kUndefined,            // 313
    kTooLong               // 299
  };
  // In the order of Error, with an unused entry at index 0. Unlike in SimpleCall, the index of the
  // error itself is passed to ERRMSG.
  static constexpr int kMessages[kTooLong + 1] = {0, 201, 308, 216, 309, 310, 311, 312, 313, 299};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Check(int& code, int& kind);
  bool Reference(int& code, int& kind);
  bool LinkComponent(const std::string& variable, int slot, int referenceKind);
  bool Named(int& code);

  std::string_view name_;
  const OperandScope& s_;
  const NetworkScope& scope_;
  int error_ = 0;
};

// A new variable named like a component of the body before this one is that component's own
// variable, when the component defines one of the same kind.
bool OperandCheck::LinkComponent(const std::string& variable, int slot, int referenceKind) {
  // The search ends one slot before the component being decoded, so a component cannot be linked
  // to itself here. Node variables (kind 1) are not linked, and finding no such component is no
  // error.
  int component = 0;
  int before = s_.componentSlot - 1;
  if (referenceKind < 2 || s_.componentSlot <= 0 ||
      SYMSRC(variable, scope_.COMPFST, before, component, kForward, kSearch) != 1)
    return true;
  const int r = std::abs(II(component));
  const int componentType = Table1<int, NWWCOD>::InRange(r) ? KK(r) : 0;
  const ComponentData* data = ComponentDataOf(componentType);
  if (componentType > kTypeModel) return Fail(kModelComponent);
  if (data == nullptr || data->spec == 0) return Fail(kNoVariable);
  if (std::abs(data->spec) / 1000 != referenceKind) return Fail(kOtherVariable);
  // The positive kind replaces the negative one that Reference entered for a name not yet tied to
  // a component. The earlier component's record then receives the variable's number, so that both
  // use the same variable.
  II(slot) = referenceKind;
  BranchRecord(KK, r, data->words - 4).Word(std::abs(data->spec) % 10) = slot - scope_.SYSFST + 1;
  return true;
}

// A reference to a system variable, found among the scope's or added to them.
bool OperandCheck::Reference(int& code, int& kind) {
  // Messages show the reference in its source form: the first "#" becomes "(" and the second ")",
  // so "V#A#'" is shown as "V(A)'".
  std::string shown(name_);
  for (int k = 0, n = 0; k < static_cast<int>(shown.size()) && n < 2; ++k)
    if (shown[static_cast<std::size_t>(k)] == '#') shown[static_cast<std::size_t>(k)] = n++ == 0 ? '(' : ')';
  ShowContextObject(shown);
  const bool derivative = name_.back() == '\'';
  std::string_view body = derivative ? name_.substr(0, name_.size() - 1) : name_;
  std::string variable;
  int referenceKind = 3;
  if (body[0] == '%') {
    variable = std::string(body.substr(1));
  } else {
    referenceKind = body[0] == 'V' || body[0] == 'T' ? 1 : 2;
    std::size_t close = body.find('#', 2);
    variable = std::string(body.substr(2, close == std::string_view::npos ? std::string_view::npos : close - 2));
  }
  // The reference node has no system variable, so it is refused before the search below could add
  // it as a new name.
  if (referenceKind == 1 && (variable == "NREF" || variable == "0")) return Fail(kReferenceNode);
  // The search may add a name, so a slot must be free below range 5 beforehand. If range 5 starts
  // at 100, a last-used slot of 98 passes and leaves 99 for the new name.
  if (*s_.e4 > RUNCOM.rangeStart(5) - 2) return Fail(kSystemVariablesFull);
  int slot = 0;
  const bool found = SYMSRC(variable, scope_.SYSFST, *s_.e4, slot, kForward, kAdd) == 1;
  if (!found) {
    // A new variable starts with its kind negated, which is why later references compare the
    // absolute value. LinkComponent comes last because it may replace this entry by the positive
    // kind.
    II(slot) = -referenceKind;
    if (referenceKind == 1) MapAliasNode(variable, slot);
    if (referenceKind == 3 && s_.type >= kTypeModel) II(slot) = 3;
    if (!LinkComponent(variable, slot, referenceKind)) return false;
  } else if (std::abs(II(slot)) != referenceKind) {
    // A name stands for one kind of variable within the scope: having been entered as a node, it
    // cannot be referenced as a branch.
    return Fail(kKindDiffers);
  }
  const int number = slot - scope_.SYSFST + 1;
  code = derivative ? TimeDerivativeCode(number) : number;
  kind = referenceKind;
  return true;
}

// A formal argument of the model, or a component of the body that assigns a value.
bool OperandCheck::Named(int& code) {
  // Formal arguments are searched first, so one hides a component of the same name. Their codes
  // are offset by kFormalArgumentOffset, which keeps them apart from the slot numbers used for
  // components.
  int slot = 0;
  int lastArgument = s_.lastArgument;
  if (s_.firstArgument <= s_.lastArgument &&
      SYMSRC(name_, s_.firstArgument, lastArgument, slot, kForward, kSearch) == 1) {
    code = ComponentCode(kFormalArgumentOffset + slot - s_.firstArgument + 1);
    return true;
  }
  int low = scope_.COMPFST;
  int high = s_.e3;
  while (low <= high && SYMSRC(name_, low, high, slot, kForward, kSearch) == 1) {
    int r = std::abs(II(slot));
    if (Table1<int, NWWCOD>::InRange(r) && KK(r) == kTypeAssignment) {
      code = ComponentCode(slot - RUNCOM.rangeStart(3) + 1);
      return true;
    }
    // Range 3 can hold the name more than once. An entry that is not an assignment is passed over
    // and the search resumes behind it.
    low = slot + 1;
  }
  ShowContextObject(name_);
  return Fail(kUndefined);
}

// The order of the tests matters. The parameter operands come first, because "%P#" would otherwise
// be read as a % variable, then constants, then references; what remains is looked up as a name.
bool OperandCheck::Check(int& code, int& kind) {
  if (name_.size() == 8 && name_.substr(0, 3) == "PP#") {
    ShowContextObject("");
    return false;
  }
  if (name_.size() > 3 && name_.substr(0, 3) == "%P#") {
    kind = 3;
    ShowContextObject("");
    return false;
  }
  // KONVAL gets a writable copy of the name. Its result is an operand code when positive and 0
  // when the name is no constant; -2 means too long and has to be tested before the other negative
  // results, which mean a full pool.
  char buffer[kTokenItemChars];
  int length = static_cast<int>(std::min<std::size_t>(name_.size(), kTokenItemChars));
  std::memcpy(buffer, name_.data(), static_cast<std::size_t>(length));
  const int constant = name_.size() > static_cast<std::size_t>(kTokenItemChars)
                           ? -2
                           : KONVAL(std::span<char>(buffer, static_cast<std::size_t>(length)), length);
  const bool reference =
      (name_.size() >= 2 && std::string_view("VTIQ").find(name_[0]) != std::string_view::npos && name_[1] == '#') ||
      (!name_.empty() && name_[0] == '%');
  if (constant > 0) {
    code = constant;
    return true;
  }
  if (constant == -2) return Fail(kTooLong);
  if (constant < 0) return Fail(kPoolFull);
  return reference ? Reference(code, kind) : Named(code);
}

// The parameter operands PP# and %P# stand for themselves and leave the context blank as it is:
// Check gives false for them without an error.
void OperandCheck::Run(int& code, int& kind) {
  code = 0;
  kind = 0;
  if (!Check(code, kind) && error_ == 0) return;
  if (error_ != 0) ERRMSG(error_, kMessages[error_], ContextObject());
  ShowContextObject("");
}

}  // namespace

// After an error code and kind are both 0, which is also what a parameter operand PP# gives, so
// callers test RUNCOM.KSTAT and not the code.
void ACHECK(std::string_view name, const OperandScope& s, int& code, int& kind) {
  TraceScope trace("ACHECK");
  OperandCheck check(name, s);
  check.Run(code, kind);
}

// The kinds are packed base 4 with the first slot in the lowest digit: the slots 1, 2 give 2 * 4 +
// 1 = 9. Value takes them off with k % 4 in the same order and appends one operand for each, so
// this order ties the operands to the calls.
void FUNLNK(bool fresh, int f, int& kinds, int& overflow) {
  kinds = 0;
  overflow = 0;
  if (f <= RUNCOM.NSTF) {
    kinds = BuiltinSlotKind(f);
    if (f == kFunctionZeroref) AddToZerorefList(f);
    return;
  }
  if (f > kFunctionHeads) return;
  const FunctionHead head(KF, KFADR(f));
  if (head.Position() <= 0 || !Table1<int, kFunctionCodeWords>::InRange(head.Position() + 2)) return;
  // A function that existed before has its slot operands in its code already. Inserting them again
  // would shift its operand numbers, so its recorded kinds are just read.
  if (!fresh) {
    kinds = head.SlotKinds();
    return;
  }
  const bool procedure = head.IsProcedure();
  const int declared = head.ArgumentCount();
  const int codeStart = head.BodyStart();
  const int end = head.End();
  if (end < codeStart || end > KFTOP) return;
  std::vector<int> slots;
  bool callsZeroref = false;
  // A call of a compiled function contributes the slots that function itself needs, so nested
  // memory references surface in the outer function's operand list.
  auto slotsOfCall = [&](int w, std::vector<int>& into) {
    if (!IsCallWord(w)) return;
    const int n = FunctionOfCallWord(w);
    if (n <= RUNCOM.NSTF) {
      if (int k = BuiltinSlotKind(n)) into.push_back(k);
      if (n == kFunctionZeroref) callsZeroref = true;
    } else if (n <= kFunctionHeads && KFADR(n) > 0 && Table1<int, kFunctionCodeWords>::InRange(KFADR(n) + 2)) {
      for (int m = FunctionHead(KF, KFADR(n)).SlotKinds(); m > 0; m /= 4)
        if (m % 4 != 0) into.push_back(m % 4);
    }
  };
  // This pass counts the slots before a word is changed, because the renumbering below needs the
  // total.
  for (int p = codeStart; p < end; ++p) slotsOfCall(KF(p), slots);
  if (callsZeroref) AddToZerorefList(f);
  if (slots.empty()) return;
  long packed = 0;
  for (std::size_t j = slots.size(); j-- > 0;) packed = packed * 4 + slots[j];
  // Seven base-4 digits reach at most 16383; an eighth slot is refused here, before the code is
  // touched.
  if (slots.size() > 7 || packed >= 32768) {
    overflow = 1;
    return;
  }
  const int added = static_cast<int>(slots.size());
  // The code can grow in place only while it is the last in KF, since the words behind it would be
  // overwritten otherwise.
  if (end != KFTOP || KFTOP + added > kFunctionCodeWords) {
    overflow = 2;
    return;
  }
  std::vector<int> out;
  // Where the words of each old position begin in the new code (the inserted operands of a call
  // first), so that the jumps of IF-THEN-ELSE bodies keep their targets.
  std::vector<int> moved(static_cast<std::size_t>(end - codeStart + 1), 0);
  int next = 0;
  for (int p = codeStart; p < end; ++p) {
    // The slot operands take the codes from declared + 2 on, so old codes from there up move by
    // the number added. With two declared arguments and one slot, the new operand is 4 and the old
    // 4 becomes 5, in loads and stores alike.
    int w = KF(p);
    if (IsVariableCode(w) && w >= declared + 2)
      w += added;
    else if (IsStoreWord(w) && SlotOfStoreWord(w) >= declared + 2)
      w = StoreWord(SlotOfStoreWord(w) + added);
    moved[static_cast<std::size_t>(p - codeStart)] = static_cast<int>(out.size());
    std::vector<int> ofCall;
    slotsOfCall(KF(p), ofCall);
    // The slot operands go directly in front of their call word, numbered in the order of the
    // calls, which is the order of the packed digits.
    for (std::size_t j = 0; j < ofCall.size(); ++j) out.push_back(declared + 1 + (++next));
    out.push_back(w);
  }
  moved[static_cast<std::size_t>(end - codeStart)] = static_cast<int>(out.size());
  // Jump lengths are relative and have to grow by the words inserted in between. A jump of length
  // 3 at offset 0 aims at offset 4; with one operand inserted on the way the target moves to 5 and
  // the length becomes 4. A jump to a call lands on its inserted operands, so they are not
  // skipped.
  for (int p = codeStart; p < end; ++p) {
    const int w = KF(p);
    if (!IsJumpWord(w)) continue;
    const int target = p + JumpLength(w) + 1;
    if (target < codeStart || target > end) continue;
    const int from = moved[static_cast<std::size_t>(p - codeStart + 1)] - 1;
    const int to = moved[static_cast<std::size_t>(target - codeStart)];
    out[static_cast<std::size_t>(from)] = JumpWord(to - from - 1);
  }
  out.push_back(KF(end));
  for (std::size_t i = 0; i < out.size(); ++i) KF(codeStart + static_cast<int>(i)) = out[i];
  KFTOP += added;
  // The closing word holds the end position, negative for a procedure, and is set anew because the
  // end has moved up.
  head.ClosingWord() = procedure ? -(end + added) : end + added;
  head.SlotKinds() = static_cast<int>(packed);
  kinds = static_cast<int>(packed);
}

// The text, end and stampModel are changed only when the result is true, so a caller can try this
// first and decode the value normally if it fails.
bool RELOPS(StatementText& text, int from, int& end, int& stampModel) {
  int p = from;
  if (TextAt(text.View(), p) == '=' || TextAt(text.View(), p) == ':') ++p;
  const int valueStart = p;
  std::string operands[2];
  int count = 0;
  Token t;
  for (;;) {
    Next(text.View(), end, p, t);
    if (t.status != 0 || t.length <= 0) return false;
    std::string operand = t.Text();
    if (operand.size() > static_cast<std::size_t>(kSlotNameMax) && !IsNumber(operand)) return false;
    // The value may be one operand or a product of two; a third factor or another operator makes
    // it an ordinary value.
    if (count == 2) return false;
    operands[count++] = operand;
    if (t.code == kTokenEnd) break;
    if (t.code != kTokenTimes) return false;
  }
  int stamps = 0, which = -1, model = 0;
  for (int i = 0; i < count; ++i) {
    int top = RUNCOM.rangeTop(2);
    int slot = 0;
    if (operands[i].size() > static_cast<std::size_t>(kSlotNameMax) ||
        SYMSRC(operands[i], RUNCOM.rangeStart(2), top, slot, kForward, kSearch) != 1)
      continue;
    // The model's entry in II gives the place of its first component in range 3, counted from 1,
    // and that component's entry leads to the record whose type word is tested. An operand naming
    // a model of another type ends the attempt.
    const int first = RUNCOM.rangeStart(3) + II(slot) - 1;
    const int r = first >= 1 && first <= NWWCOF ? std::abs(II(first)) : 0;
    if (!Table1<int, NWWCOD>::InRange(r) || KK(r) != kTypeStamp) return false;
    ++stamps;
    which = i;
    model = slot - RUNCOM.rangeStart(2) + 1;
  }
  // Exactly one operand must be a stamp; a product of two has no plain argument. "M*2" and "2*M"
  // both become "M(2)", and "M" alone becomes "M(1)".
  if (stamps != 1) return false;
  const std::string value = operands[which] + "(" + (count == 2 ? operands[1 - which] : std::string("1")) + ")";
  const int newEnd = valueStart + static_cast<int>(value.size()) - 1;
  if (newEnd > kStatementChars) return false;
  // The loop runs to the longer of the two ends, so characters of an old text that was longer are
  // blanked.
  for (int q = valueStart; q <= std::max(end, newEnd); ++q)
    text(q) = q <= newEnd ? value[static_cast<std::size_t>(q - valueStart)] : ' ';
  end = newEnd;
  stampModel = model;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The value path of the component decoder.

bool ComponentDecoder::Value() {
  // The steps build on each other: the value is split into a factor and a function, the record is
  // written at KPOS, the function words follow, and KPOS moves on last. A return of false leaves
  // KPOS where it was.
  const int depth = IfConstructs.depth;
  if (IfConstructs.systemDependent(depth) != 0 && type_ == kTypeAssignment) return Fail(kSystemDependentValue);
  // to_ can be negative; its magnitude is the position of the statement's last character, and
  // ReplaceText and CheckTableCall keep the sign when they move it.
  int end = std::abs(to_);
  if (position_ <= end && (text_(position_) == '=' || text_(position_) == ':')) ++position_;
  if (!NodesComplete()) return Fail(kTooFewNodes);
  // This type has no fixed node count. Its record length follows from the nodes read, so that L_ -
  // 4 gives the node count as for the other types.
  if (type_ == kTypeUserBloc) L_ = nodesRead_ + 4;
  const int r = scope_.KPOS;
  if (type_ != kTypeUserBloc) {
    if (valuesLeft_ <= 0) return Fail(kComponentValues);
    --valuesLeft_;
  }

  int pos = position_;
  double factor = 0;
  bool hasFactor = false, whole = false, fresh = false;
  int function = 0, arguments = 0;
  std::vector<int> codes;
  if (NUMFAC(text_.View(), end, pos, factor)) {
    hasFactor = true;
    // The value word of this type is taken by the placeholder code below, which leaves no place
    // for a factor.
    if (type_ == kTypeUserBloc) return Fail(kRelationalSyntax);
    whole = pos > end;
  }
  if (!whole) {
    bool direct = SIMFUN(text_.View(), end, pos, Operands(), function, arguments, codes);
    // SIMFUN returns true after an error too, so this test has to come before direct is used.
    if (RUNCOM.KSTAT <= 0) return Fail(kReported);
    if (!direct && !CompileValue(pos, end, function, arguments, codes, fresh)) return false;
  }
  if (valuesLeft_ > 0 && type_ != kTypeUserBloc) return Fail(kValueCount);

  int valueWord = 0;
  if (hasFactor) {
    int reg = 0;
    INSCON(factor, reg);
    if (reg == 0) return Fail(kRegisterFull);
    valueWord = RegisterCode(reg);
  } else if (type_ == kTypeUserBloc) {
    valueWord = PlaceholderCode();
  }
  // KK(1) is the last word the record may occupy. The test stands before the first write, and it
  // is repeated below once the number of arguments, state slots included, is known.
  if (r + L_ - 1 > KK(1)) return Fail(kRegisterFull);
  const BranchRecord record(KK, r, L_ - 4);
  record.TypeWord() = type_;
  record.ValueWord() = valueWord;
  int length = record.PlainLength();
  if (function != 0) {
    int kinds = 0, overflow = 0;
    // This runs after the value is compiled and before the arguments are stored, because it may
    // add slot operands to a fresh function's code, and codes must receive the matching entries
    // behind the function's own arguments.
    FUNLNK(fresh, function, kinds, overflow);
    if (overflow == 1) return Fail(kMemoryReferences);
    if (overflow == 2) return Fail(kFunctionCodeFull);
    for (int k = kinds; k > 0; k /= 4) {
      const int kind = k % 4;
      if (kind == 0) continue;
      // DEL is refused inside an IF; the other kinds of state slot are accepted there.
      if (kind == kDelaySlotKind && depth > 0) return Fail(kDelayNotAllowed);
      codes.push_back(StateSlotCode(kind));
    }
    const int n = static_cast<int>(codes.size());
    if (r + L_ - 1 + n + 1 > KK(1)) return Fail(kRegisterFull);
    record.FunctionNumber() = function;
    record.ArgumentCount() = n;
    for (int i = 1; i <= n; ++i) record.Argument(i) = codes[static_cast<std::size_t>(i - 1)];
    length = record.LengthWith(n);
    // An assignment's value may not use a system variable, and this also covers variables that
    // reached codes through a compiled expression.
    for (int code : codes)
      if (IsVariableCode(code)) {
        if (type_ == kTypeAssignment) return Fail(kSystemDependentValue);
        if (type_ == kTypeUserBloc) return Fail(kUserblocVariables);
      }
  }
  // A condition counts as system dependent if it uses a system variable itself or if the enclosing
  // IF is already so. Assignments in the branches are then refused at the top of this method,
  // however deeply they are nested.
  if (type_ == kTypeCondition) {
    int flag = depth > 0 ? IfConstructs.systemDependent(depth - 1) : 0;
    for (int code : codes)
      if (IsVariableCode(code)) flag = 1;
    IfConstructs.systemDependent(depth) = flag;
  }
  if (!localDefinition_ && ComponentDataOf(type_) != nullptr && !DefineVariable(spec_)) return false;

  // KPOS advances only now, because Record() builds its view of the current record from it.
  scope_.KLEN = length;
  scope_.KPOS = r + length;
  // The component code follows the record of every component kind.
  if (type_ <= kTypeJump) {
    if (scope_.KPOS > KK(1)) return Fail(kRegisterFull);
    KK(scope_.KPOS) = componentCode_;
    ++scope_.KPOS;
  }
  // The same component in another branch of an IF must connect the same nodes. One node is
  // compared for the types below kTypeR and two from there on.
  if (redefinition_ && type_ >= kTypeVariable && type_ <= kTypeReciprocalG) {
    const BranchRecord earlier(KK, earlierRecord_, record.Nodes());
    if (record.Node(1) != earlier.Node(1)) return Fail(kNameInIf);
    if (type_ >= kTypeR && record.Node(2) != earlier.Node(2)) return Fail(kNameInIf);
  }
  return true;
}

// open is the position just behind the "(", so the depth starts at 1. Only commas at that depth
// separate arguments; those of nested calls are ignored. On success the table name in the text has
// been replaced by its register's name.
bool ComponentDecoder::CheckTableCall(std::string_view name, int open, int& end) {
  int depth = 1, close = 0;
  std::vector<int> commas;
  for (int q = open; q <= end && close == 0; ++q) {
    char c = text_(q);
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) close = q;
    if (c == ',' && depth == 1) commas.push_back(q);
  }
  if (close == 0) return true;  // the expression compiler reports the parentheses
  const int count = close == open ? 0 : static_cast<int>(commas.size()) + 1;
  const int most = name == "SPLINE" ? 4 : 3;
  // At least two arguments also means at least one comma, which the next step relies on to find
  // the second argument.
  if (count < 2 || count > most) return Fail(kSplineArguments);
  const int from = commas[0] + 1;
  const int to = (commas.size() >= 2 ? commas[1] : close) - 1;
  int p = from, tokens = 0, start = from;
  bool single = true;
  std::string table;
  Token t;
  while (p <= to) {
    const int at = p;
    Next(text_.View(), to, p, t);
    if (t.code == kTokenPlus || t.code == kTokenMinus) continue;
    ++tokens;
    if (t.length <= 0 || t.code != kTokenEnd) single = false;
    table = t.Text();
    start = at;
  }
  if (tokens != 1 || !single) return Fail(kSplineExpression);
  // A positive KFADR belongs to a compiled function, which cannot serve as the table.
  const int f = FunctionNamed(table);
  if (f == 0 || KFADR(f) > 0) return Fail(kSplineTable);
  // The table is passed by value, as its register.
  const std::string byValue = TableValueRegisterName(table);
  while (start <= to && text_(start) != table.front()) ++start;
  const int grow = static_cast<int>(byValue.size() - table.size());
  const int last = std::abs(to_);
  if (last + grow > kStatementChars) return Fail(kBufferOverflow);
  // The text moves right from its end backwards, so that no character is overwritten before it has
  // been copied. Both to_ and the caller's end then grow by the same amount.
  for (int q = last; q >= start; --q) text_(q + grow) = text_(q);
  for (std::size_t i = 0; i < byValue.size(); ++i) text_(start + static_cast<int>(i)) = byValue[i];
  to_ = to_ < 0 ? to_ - grow : to_ + grow;
  end += grow;
  return true;
}

// The replacement must not be longer than what it replaces, since the rest is copied leftwards
// from its front. Replacing 35 characters by 31 moves the rest 4 places left, blanks the last 4
// and lowers both to_ and end by 4.
void ComponentDecoder::ReplaceText(int from, int to, std::string_view replacement, int& end) {
  const int diff = (to - from + 1) - static_cast<int>(replacement.size());
  const int last = std::abs(to_);
  for (std::size_t i = 0; i < replacement.size(); ++i) text_(from + static_cast<int>(i)) = replacement[i];
  for (int q = to + 1; q <= last; ++q) text_(q - diff) = text_(q);
  for (int q = last - diff + 1; q <= last; ++q) text_(q) = ' ';
  to_ = to_ < 0 ? to_ + diff : to_ - diff;
  end -= diff;
}

// The operand names are collected in temporary slots behind the function's own slot, and MACODE
// then compiles the text against these names. The i-th code belongs to the i-th operand slot, so
// both must grow together.
bool ComponentDecoder::CompileValue(int pos, int& end, int& function, int& arguments, std::vector<int>& codes,
                                    bool& fresh) {
  const int first = scope_.LOCEND + 1;
  const int limit = RUNCOM.rangeStart(6) - 1 - scope_.NARG;
  if (first > limit) return Fail(kFunctionsFull);
  PutSlotName(first, type_ >= kTypeAssignment && type_ <= kTypeJump ? std::string_view(name_) : std::string_view());
  int lastLocal = first;

  // A generated procedure call compiles in the procedure form and notes the procedure's
  // argument words.
  const bool procedureCall = generated_ && (name_.rfind("%P##", 0) == 0 || name_.rfind("P###", 0) == 0);
  int procedureHead = 0;
  if (procedureCall) {
    // The callee's name runs from pos to just before the "(". Its head supplies the slot kinds
    // that are copied into the calling procedure below.
    int open = STMPOS("(", pos, end, text_.View());
    if (open > pos) {
      std::string callee(text_.View().substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(open - pos)));
      int f = FunctionNamed(callee);
      if (f > RUNCOM.NSTF && KFADR(f) > 0) procedureHead = KFADR(f);
    }
  }
  std::vector<int> marks;

  int longNames = 0;
  int p = pos;
  Token t;
  while (p <= end) {
    const int tokenStart = p;
    Next(text_.View(), end, p, t);
    const std::string item = t.Text();
    // A name before "(" is a function and takes no operand slot. CheckTableCall may lengthen the
    // text here, but behind p, so the scan can continue.
    if (t.code == kTokenOpen && !item.empty()) {
      if ((item == "SPLINE" || item == "STEPS") && !CheckTableCall(item, p, end)) return false;
      continue;
    }
    if (item.empty() || IsNumber(item)) {
      if (t.code == kTokenEnd) break;
      continue;
    }
    if (item.size() > static_cast<std::size_t>(kSlotNameMax) && t.status == 0) {
      // A long operand name is cut to 28 characters, "#" and its number within the statement, here
      // and wherever else the value names it.
      char number[8];
      std::snprintf(number, sizeof number, "#%02d", ++longNames % 100);
      const std::string shortName = item.substr(0, 28) + number;
      int spanStart = tokenStart;
      while (spanStart <= end && text_(spanStart) == ' ') ++spanStart;
      int spanEnd = spanStart;
      for (std::size_t got = 0; spanEnd <= end; ++spanEnd)
        if (text_(spanEnd) != ' ' && ++got == item.size()) break;
      ReplaceText(spanStart, spanEnd, shortName, end);
      // Later occurrences are shortened as well, or the compiler would meet a name that has no
      // slot. The characters on both sides are checked so that a part of a longer name is left
      // alone.
      for (int at = STMPOS(item, spanStart + 1, end, text_.View()); at > 0;
           at = STMPOS(item, at + 1, end, text_.View())) {
        const int after = at + static_cast<int>(item.size());
        if (IsNameCharacter(text_(at - 1)) || (after <= end && IsNameCharacter(text_(after)))) continue;
        ReplaceText(at, after - 1, shortName, end);
      }
      // Scanning again from the same place lets the shortened name pass through the normal operand
      // path.
      p = tokenStart;
      continue;
    }
    int slot = 0;
    int high = lastLocal;
    // An operand used more than once gets one slot and one code: X*X+Y yields two arguments.
    if (SYMSRC(item, first, high, slot, kForward, kSearch) != 1) {
      if (lastLocal >= limit) return Fail(kFunctionsFull);
      PutSlotName(++lastLocal, item);
      int code = 0, kind = 0;
      ACHECK(item, Operands(), code, kind);
      if (RUNCOM.KSTAT <= 0) return Fail(kReported);
      codes.push_back(code);
      if (procedureHead > 0) {
        const FunctionHead procedure(KF, procedureHead);
        const int slot = static_cast<int>(codes.size());
        marks.push_back(procedure.Holds(4 + slot) ? procedure.SlotKind(slot) : 0);
      }
    }
    if (t.code == kTokenEnd) break;
  }

  // Compiling may add one function, so range 1 needs a free slot below range 2 before MACODE is
  // called.
  if (RUNCOM.rangeTop(1) >= RUNCOM.rangeStart(2) - 1) return Fail(kBranchValues);
  // The -1 asks for the procedure form. type goes in as the number of operand names and comes back
  // with the argument count in its remainder by kTypeKindModulus.
  function = procedureCall ? -1 : 0;
  int type = lastLocal - first;
  const int before = RUNCOM.rangeTop(1);
  int position = pos;
  MACODE(text_.View(), end, position, first, lastLocal, function, type);
  if (RUNCOM.KSTAT <= 0) return Fail(kReported);
  arguments = type % kTypeKindModulus;
  // If range 1 has not grown, the result is a function that was there before, and neither this
  // method nor FUNLNK may alter its code.
  fresh = RUNCOM.rangeTop(1) > before;
  if (procedureCall && fresh) {
    const FunctionHead head(KF, KFADR(function));
    // One word more than there are arguments, because the kind words start at index 0.
    const int inserted = arguments + 1;
    constexpr int kInsertionLimit = 50000;
    if (KFTOP + inserted >= kInsertionLimit) return Fail(kFunctionsFull);
    // The body moves up behind the kind words of the procedure's slots.
    for (int q = KFTOP; q >= head.Position() + 3; --q) KF(q + inserted) = KF(q);
    head.SlotKind(0) = 0;
    for (int i = 0; i < arguments; ++i)
      head.SlotKind(1 + i) = static_cast<std::size_t>(i) < marks.size() ? marks[static_cast<std::size_t>(i)] : 0;
    // A procedure's closing word is the negative end position, so subtracting moves the end up by
    // the inserted words.
    head.ClosingWord() -= inserted;
    KFTOP += inserted;
  }
  return true;
}

}  // namespace tirmex
