// Functions and procedures: a $FUN or $PRO subsection defines one of them in a small statement
// language (assignments, IF-THEN-ELSE-ENDIF, procedure calls) compiled into one record of KF; the
// checks of a procedure call shared with the network and the constants.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

// FUNCST's errors by local index.
constexpr int kFuncstMessages[23] = {0,   219, 209, 3,   23,  24, 5,  314, 220, 316, 25, 317,
                                     112, 318, 4,   319, 221, 18, 46, 250, 54,  200, 232};
// The values index kFuncstMessages, so the order here and the order of that table must stay in
// step: kRangeFull (1) reports message 219, kTooComplex (22) message 232. Zero means that no error
// was recorded.
enum FuncstError {
  kRangeFull = 1,
  kCodeFull,
  kTooLong,
  kIncompleteHead,
  kMissingName,
  kWrongFormat,
  kNameUsed,
  kTooManyArguments,
  kRepeatedArgument,
  kAfterArguments,
  kDigitInHead,
  kMissingEnd,
  kDigitOnLeft,
  kIllegalStatement,
  kIfStructure,
  kLinkageOverflow,
  kShortcir,
  kArgumentLimit,
  kTableReferences,
  kIfSyntax,
  kTooDeep,
  kTooComplex
};

// Also sizes the position array of ProcedureReference::Reference, where n arguments need n + 1
// positions.
constexpr int kMaxArguments = 500;
// The assigned-flag table holds the result and 49 arguments.
constexpr int kAssignedFlags = 50;
// Limits how many IFs may be open at once; Statement tests it before it compiles another
// condition.
constexpr int kMaxLevels = 1000;

// The delimiters before which an inline TABLE( or PWL( may stand.
constexpr char kTableDelimiters[18] = {'(', ')', 6, 7, 8, 9, 10, 11, 12, 13, 14, '+', '-', '*', '/', ',', '=', ':'};

// An empty text is no number. PROREF uses this to refuse a constant where the procedure would
// store a value.
bool IsNumber(std::string_view text) {
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  return !text.empty() && NUMVAL(text, static_cast<int>(text.size()), real, shortReal, integer) != kNotANumber;
}

// Compiles one definition straight into KF: Head reserves the head words and enters the arguments,
// Body compiles statement after statement behind them, and Completion closes the record, renumbers
// slots and enters the name. The steps depend on this order, because the body is addressed from s_
// and the slot numbers from n_.
class FunctionDefinition {
 public:
  // kind 0 is a function, which leaves a value on the stack; kind 1 is a procedure, which gets
  // kind words and a negative closing word.
  explicit FunctionDefinition(int kind) : kind_(kind) {}
  void Run();

 private:
  // One open IF. skip is the KF position of the word to be filled at ELSE; elseWord stays 0 until
  // ELSE is met and then is the position of the word to be filled at ENDIF.
  struct Level {
    int skip = 0;
    int elseWord = 0;
  };
  // Records the error and returns false, so that a caller can leave with it in one statement; Run
  // reports it later. An empty object keeps the context shown before.
  bool Fail(int index, std::string_view object = "") {
    if (!object.empty()) ShowContextObject(object);
    error_ = index;
    return false;
  }
  // KFTOP is the last word in use, so it is raised before the store; a full table is refused
  // without moving it.
  bool Write(int word) {
    if (KFTOP >= kFunctionCodeWords) return Fail(kCodeFull);
    KF(++KFTOP) = word;
    return true;
  }
  bool Head();
  bool Body();
  bool Statement(int& last, bool& ended);
  bool Assignment(int p, int& last, bool& ended);
  bool Completion(int length, int result);
  int LocalSlot(const std::string& name, bool add);
  // The head of the function being compiled.
  FunctionHead HeadWords() const { return FunctionHead(KF, s_); }

  // State of the record being built: s_ is the KF position of its first head word, n_ the number
  // of arguments. Slot 1 is the function's own name, slots 2 to n_ + 1 are the arguments, and
  // locals follow.
  const int kind_;
  int error_ = 0;
  int s_ = 0;
  int n_ = 0;
  std::string name_;
  int firstLocal_ = 0, lastLocal_ = 0;
  // Indexed by slot number from 1, which is why it has one element more than kAssignedFlags.
  std::vector<char> assigned_ = std::vector<char>(kAssignedFlags + 1, 0);
  std::vector<Level> levels_;
  // The first KF position behind the latest ELSE or ENDIF. A store before it may lie in one branch
  // only, so Completion must not drop it.
  int afterConstruct_ = 0;
  // Numbers the procedure calls of this body, to give each an artificial left-hand name.
  int calls_ = 0;
  int timeFlag_ = 0, frequencyFlag_ = 0;
};

// The slot of a local name (its own name first, then the arguments and the locals); 0 when absent
// and not added, -1 when the local-name area is full.
int FunctionDefinition::LocalSlot(const std::string& name, bool add) {
  // SYMSRC works on name-store positions; the result is made relative to firstLocal_, so the first
  // name gives 1. Adding raises lastLocal_, which must stay below rangeStart(4).
  int position = 0;
  if (SYMSRC(name, firstLocal_, lastLocal_, position, kForward, kSearch) == 1) return position - firstLocal_ + 1;
  if (!add) return 0;
  if (lastLocal_ >= RUNCOM.rangeStart(4) - 1) return -1;
  SYMSRC(name, firstLocal_, lastLocal_, position, kForward, kAdd);
  return position - firstLocal_ + 1;
}

bool FunctionDefinition::Head() {
  // The name is entered only in Completion, but a full function range is refused before any code
  // is written.
  if (RUNCOM.rangeTop(1) >= RUNCOM.rangeStart(2) - 1) return Fail(kRangeFull);
  if (KFTOP + 3 > kFunctionCodeWords) return Fail(kCodeFull);
  s_ = ++KFTOP;
  int length = 0;
  const int result = NEXTA1(length, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result < 0) return Fail(kTooLong);
  ShowContextObject(StatementTextOf(1, std::min(length, 73)));

  // The local range starts empty, just above the top of range 3, which this class does not move.
  firstLocal_ = RUNCOM.rangeTop(3) + 1;
  lastLocal_ = firstLocal_ - 1;
  const std::string text = StatementTextOf(1, length);
  std::vector<char> buffer(text.size() + 1);
  const int last = static_cast<int>(text.size());
  int position = 1, itemLength = 0, delimiter = 0;
  // Delimiter codes follow the list "(),": 1 for "(", 2 for ")", 3 for ",", and 4 for the end of
  // the text. F(A,B) yields F with 1, A with 3 and B with 2. Past the end it keeps giving an empty
  // item with 4, so the loop below terminates.
  auto next = [&]() {
    if (position > last) {
      itemLength = 0;
      delimiter = 4;
      return std::string();
    }
    ITEM(text, last, position, std::span<char>(buffer), itemLength, delimiter, "(),", "");
    return std::string(buffer.data(), static_cast<std::size_t>(std::max(itemLength, 0)));
  };
  name_ = next();
  if (name_.empty()) return Fail(kMissingName);
  if (delimiter != 1 && delimiter != 4) return Fail(kWrongFormat, name_);
  int top = RUNCOM.rangeTop(1), slot = 0;
  if (SYMSRC(name_, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) == 1) return Fail(kNameUsed, name_);
  if (DIGVAL(name_[0]) >= 0) return Fail(kDigitInHead, name_);
  // The own name must be added first: the slot arithmetic everywhere below relies on it being slot
  // 1, so that argument i is slot i + 1.
  if (LocalSlot(name_, true) < 0) return Fail(kTooManyArguments, name_);
  if (delimiter == 1) {
    for (;;) {
      const std::string argument = next();
      if (delimiter == 4) return Fail(kIncompleteHead, argument);
      if (delimiter == 1) return Fail(kWrongFormat, argument);
      if (argument.empty()) return Fail(kMissingName);
      ++n_;
      // Since the own name already has slot 1, this also refuses an argument named like the
      // function itself.
      if (LocalSlot(argument, false) != 0) return Fail(kRepeatedArgument, argument);
      if (LocalSlot(argument, true) < 0) return Fail(kTooManyArguments, argument);
      if (DIGVAL(argument[0]) >= 0) return Fail(kDigitInHead, argument);
      if (delimiter == 2) break;
    }
    if (position <= last) return Fail(kAfterArguments, text.substr(static_cast<std::size_t>(position - 1)));
  }
  if (n_ > kMaxArguments) return Fail(kArgumentLimit);
  // At most 49 arguments pass: with the result they fill slots 1 to 50, the whole assigned-flag
  // table.
  if (n_ >= kAssignedFlags) return Fail(kTooManyArguments);
  HeadWords().TypeWord() = n_;
  HeadWords().SlotKinds() = 0;
  // KFTOP now stands on the last head word, so the body begins at s_ + kHeadWords. The closing
  // word is unknown until Completion.
  KFTOP = s_ + FunctionHead::kHeadWords - 1;
  if (result != 1) return Fail(kMissingEnd);
  ShowContextObject("");
  return true;
}

// Compiles the text from p as name=expression. A procedure call has no equals sign, so it is first
// given an artificial left side and then goes round the loop as an ordinary assignment.
bool FunctionDefinition::Assignment(int p, int& last, bool& ended) {
  for (;;) {
    const int equals = STMPOS("=", p, last, StatementBuffer.View());
    if (equals == 0) {
      // A short text ends the body: END itself, or what the check after completion refuses.
      if (last - p + 1 <= 3) {
        ended = true;
        return true;
      }
      ++calls_;
      int function = 0;
      // The output arguments must become local names before the call is compiled, because the
      // expression compiler looks names up in firstLocal_ to lastLocal_; PROREF raises lastLocal_
      // for them.
      if (!PROREF(p, last, firstLocal_, lastLocal_, RUNCOM.rangeStart(4) - 1, function)) return false;
      char call[16];
      // The first call becomes P#000001=...; the remainder keeps the number at four digits and the
      // name at eight characters.
      std::snprintf(call, sizeof call, "P#00%04d=", calls_ % 10000);
      if (!InsertStatementText(p, call, last)) return Fail(kTooLong);
      continue;
    }
    const std::string left = StatementTextOf(p, equals - 1);
    ShowContextObject(left);
    if (left.empty()) return Fail(kWrongFormat);
    if (DIGVAL(left[0]) >= 0) return Fail(kDigitOnLeft);
    // A relational operator or "IF(" on the left means a condition that FUNIF did not accept, such
    // as one without THEN, so it is reported as IF syntax and not taken for a name.
    for (const char* op : {".EQ.", ".NE.", ".GT.", ".GE.", ".LT.", ".LE."})
      if (left.find(op) != std::string::npos) return Fail(kIfSyntax);
    if (left.compare(0, 3, "IF(") == 0) return Fail(kIfSyntax);
    const int k = LocalSlot(left, true);
    if (k < 0) return Fail(kTooComplex);
    ShowContextObject("");
    int position = equals + 1;
    const int target = firstLocal_ + k - 1;
    RHSIDE(StatementBuffer.View(), last, position, firstLocal_, lastLocal_, target, timeFlag_, frequencyFlag_);
    if (RUNCOM.KSTAT <= 0) return false;
    // RHSIDE leaves its end word -5 at KFTOP; the store into slot k takes that place, so
    // consecutive statements run on without a gap.
    KF(KFTOP) = StoreWord(k);
    // Only the result and the arguments are tracked; for a procedure, these flags decide in
    // Completion which slots are output arguments.
    if (k <= n_ + 1) assigned_[static_cast<std::size_t>(k)] = 1;
    return true;
  }
}

// Compiles one statement. The rewritings work in place on the statement buffer and may change its
// length, so they come before any position in it is taken. After them, leading IFs, ELSE or ENDIF
// are handled and the remainder goes to Assignment.
bool FunctionDefinition::Statement(int& last, bool& ended) {
  if (STMPOS("SHORTCIR", 1, last, StatementBuffer.View()) > 0) return Fail(kShortcir);
  INTARG(last);
  if (RUNCOM.KSTAT <= 0) return false;
  if (!PRESCN(StatementBuffer, last, "VITQ")) return false;
  if (TABREF(last) == 0) return Fail(kTableReferences);
  int rewritten = last;
  TABEXP(last, rewritten, std::string_view(kTableDelimiters, sizeof kTableDelimiters));
  if (RUNCOM.KSTAT <= 0) return false;
  last = rewritten;

  // p is where the uncompiled text starts and k the position just before it, as FUNIF expects.
  int p = 1, k = 0;
  for (;;) {
    int conditionStart = 0, conditionEnd = 0, restStart = 0;
    // Several IFs may follow one another in a statement, as in IF(A)THENIF(B)THENX=1; each opens a
    // further level inside the one before.
    while (FUNIF(k, last, conditionStart, conditionEnd, restStart) == 1) {
      if (static_cast<int>(levels_.size()) >= kMaxLevels) return Fail(kTooDeep);
      int position = conditionStart;
      RHSIDE(StatementBuffer.View(), conditionEnd, position, firstLocal_, lastLocal_, firstLocal_, timeFlag_,
             frequencyFlag_);
      if (RUNCOM.KSTAT <= 0) return false;
      // The skip word replaces the end word of the condition, and the 0 behind it reserves room
      // for the jump, whose distance is known only at ELSE.
      KF(KFTOP) = kSkipWord;
      if (!Write(0)) return false;
      levels_.push_back({KFTOP, 0});
      p = restStart;
      k = restStart - 1;
    }
    // ELSE and ENDIF count only at the start of a statement and while an IF is open; otherwise the
    // text is treated as an assignment or a call.
    if (!levels_.empty() && p == 1) {
      const std::string head = StatementTextOf(1, std::min(last, 5));
      if (head.compare(0, 4, "ELSE") == 0) {
        Level& level = levels_.back();
        // A second ELSE of one level would leave its first jump word unwritten.
        if (level.elseWord != 0) return Fail(kIfStructure, "ELSE");
        // This word ends the THEN branch and will jump over the ELSE branch; ENDIF fills it in.
        if (!Write(0)) return false;
        level.elseWord = KFTOP;
        // Distances run from the jump word itself to the last word before the target. With the
        // skip word at 20 and the ELSE word at 27 the jump is 7, and the ELSE branch begins at 28.
        KF(level.skip) = JumpWord(level.elseWord - level.skip);
        afterConstruct_ = KFTOP + 1;
        // Continues behind the four letters of ELSE, so an IF or an assignment may follow in the
        // same statement.
        p = 5;
        k = 4;
        continue;
      }
      if (head == "ENDIF") {
        // ENDIFs may be run together: ENDIFENDIF closes two levels, innermost first, five
        // characters at a time. Both jumps then end at the same KFTOP.
        for (int q = 1; q <= last; q += 5) {
          if (StatementTextOf(q, std::min(last, q + 4)) != "ENDIF" || levels_.empty()) return Fail(kIfStructure, "ENDIF");
          const Level level = levels_.back();
          // A level without ELSE is refused, since its skip jump still holds 0.
          if (level.elseWord == 0) return Fail(kIfStructure, "ENDIF");
          KF(level.elseWord) = JumpWord(KFTOP - level.elseWord);
          levels_.pop_back();
        }
        afterConstruct_ = KFTOP + 1;
        return true;
      }
    }
    return Assignment(p, last, ended);
  }
}

// Reads statements until END or a short text without an equals sign; both go to Completion, which
// checks what follows the definition.
bool FunctionDefinition::Body() {
  for (;;) {
    int length = 0;
    const int result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) return Fail(kTooLong);
    if (length == 3 && StatementTextOf(1, 3) == "END") return Completion(length, result);
    if (result != 1) return Fail(kMissingEnd);
    bool ended = false;
    int last = length;
    if (!Statement(last, ended)) return false;
    if (ended) return Completion(last, result);
  }
}

// Closes the record in a fixed order: end of code, slot numbers, name and address, linkage, then
// the kind words of a procedure. The kind words come after the renumbering because they count uses
// by final slot number.
bool FunctionDefinition::Completion(int length, int result) {
  int E = 0;
  const FunctionHead head = HeadWords();
  if (kind_ == 0 && KFTOP >= s_ + FunctionHead::kHeadWords && KF(KFTOP) == StoreWord(1) && KFTOP >= afterConstruct_) {
    // The stored value stays on top of the stack and the store is not executed.
    E = KFTOP;
  } else {
    // Word 1 is the variable code of slot 1: it loads the result, which the last statement did not
    // leave on the stack. A procedure leaves no value and gets only the closing 0.
    if (kind_ == 0 && !Write(1)) return false;
    if (KFTOP >= kFunctionCodeWords) return Fail(kCodeFull);
    E = KFTOP + 1;
    KF(E) = 0;
    KFTOP = E;
  }
  head.ClosingWord() = E;

  // Placeholder slots follow the arguments; the locals move up behind them.
  const int bodyStart = s_ + FunctionHead::kHeadWords;
  // Counted before anything is renumbered, because each local moves up by the total. With 2
  // arguments and 1 placeholder, the placeholder becomes slot 4 and the local that was slot 4
  // becomes slot 5, in loads and stores alike.
  int placeholders = 0;
  for (int p = bodyStart; p < E; ++p) placeholders += KF(p) == PlaceholderCode() ? 1 : 0;
  head.SlotKinds() = placeholders;
  if (placeholders > 0) {
    int numbered = 0;
    for (int p = bodyStart; p < E; ++p) {
      const int w = KF(p);
      if (w == PlaceholderCode())
        KF(p) = n_ + 1 + ++numbered;
      else if (IsVariableCode(w) && w > n_ + 1)
        KF(p) = w + placeholders;
      else if (IsStoreWord(w) && SlotOfStoreWord(w) >= n_ + 2)
        KF(p) = StoreWord(SlotOfStoreWord(w) + placeholders);
    }
  }

  if (RUNCOM.rangeTop(1) >= RUNCOM.rangeStart(2) - 1) return Fail(kRangeFull);
  // Entering the name only after the body is compiled means that PROARG cannot find a procedure
  // from within its own body.
  int top = RUNCOM.rangeTop(1), slot = 0;
  SYMSRC(name_, RUNCOM.rangeStart(1), top, slot, kForward, kAdd);
  RUNCOM.rangeTop(1) = top;
  II(slot) = 0;
  // The address must stand before FUNLNK is called, which is given only the slot.
  KFADR(slot) = s_;

  int kinds = 0, overflow = 0;
  FUNLNK(true, slot, kinds, overflow);
  if (overflow == 1) return Fail(kLinkageOverflow);
  if (overflow == 2) return Fail(kCodeFull);

  if (kind_ == 1) {
    // One kind word per slot (100 or more: an output argument), and one more, before the body.
    const int end = head.ClosingWord();
    // m counts the result, the arguments and the placeholders; locals get no kind word.
    const int m = n_ + 1 + FunctionHead::SlotDigits(head.SlotKinds());
    if (KFTOP + m >= kFunctionCodeWords) return Fail(kCodeFull);
    // Moves from the top down, since source and target overlap and an upward copy would overwrite
    // words not yet moved.
    for (int q = KFTOP; q >= bodyStart; --q) KF(q + m) = KF(q);
    for (int j = 1; j <= m; ++j) {
      int word = j <= n_ + 1 && j <= kAssignedFlags && assigned_[static_cast<std::size_t>(j)] != 0
                     ? FunctionHead::kOutputArgument
                     : 0;
      // Adds the number of loads of slot j in the moved body. An argument that is assigned and
      // read 3 times gets kOutputArgument + 3; one that is only read 3 times gets 3.
      for (int q = bodyStart + m; q < end + m; ++q) word += KF(q) == j ? 1 : 0;
      head.SlotKind(j - 1) = word;
    }
    // The sign marks a procedure: PROARG takes a positive closing word as not being one. The
    // magnitude follows the code, which moved up by m.
    head.ClosingWord() = -(end + m);
    KFTOP += m;
  }
  // An IF still open at the end has a jump word that was never filled, so the definition is
  // refused.
  if (!levels_.empty()) return Fail(kIfStructure);
  // Added to the argument count already in the word: 2 arguments with time dependence give 2 +
  // kTimeFlag.
  head.TypeWord() += kTimeFlag * timeFlag_ + kFrequencyFlag * frequencyFlag_;

  // The record is complete here; this decides only whether the text behind the definition is
  // acceptable.
  switch (GTNEXT(length, result)) {
    case 1:
    case 5:
      return true;
    case 2:
    case 4:
      return Fail(kMissingEnd);
    default:
      return Fail(kIllegalStatement);
  }
}

// error_ remains 0 on success and also when a called routine failed through KSTAT or its own
// message, so such a failure is not reported a second time here.
void FunctionDefinition::Run() {
  TraceScope trace("FUNCST");
  ShowContextObject("");
  if (Head()) Body();
  if (error_ != 0) ERRMSG(error_, kFuncstMessages[error_], ContextObject());
}

}  // namespace

// A new object for each definition, so no levels, flags or local names carry over from the one
// before.
void FUNCST(int kind) {
  FunctionDefinition definition(kind);
  definition.Run();
}

// The form of the subsection serves as the kind: 0 for a function, 1 for a procedure.
void FunctionSubsection(DecoderCall& call) { FUNCST(call.form); }

// Recognises IF(condition)THEN right behind position k, matching nested parentheses. For
// IF(A.GT.B)THENX=1 and k = 0 the condition is 4 to 9 and the rest starts at 15. On 0 the three
// results are left untouched.
int FUNIF(int k, int last, int& conditionStart, int& conditionEnd, int& restStart) {
  const std::string_view text = StatementBuffer.View();
  if (TextAt(text, k + 1) != 'I' || TextAt(text, k + 2) != 'F' || TextAt(text, k + 3) != '(') return 0;
  int depth = 1;
  for (int p = k + 4; p < last; ++p) {
    const char c = TextAt(text, p);
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) {
      // THEN must follow the closing parenthesis directly; the search covers just the four
      // characters behind it.
      if (STMPOS("THEN", p + 1, std::min(last, p + 4), text) != p + 1) return 0;
      conditionStart = k + 4;
      conditionEnd = p - 1;
      restStart = p + 5;
      return 1;
    }
  }
  return 0;
}

// The form for a reference that starts at the first character of the statement buffer.
ProcedureArguments PROARG(int length, int& function, std::span<int> positions, int& count) {
  return PROARG(1, length, function, positions, count);
}

// Splits name(arguments) and checks it against the compiled head. positions receives the opening
// parenthesis, the commas between arguments and the closing parenthesis: P(A,B(1,2)) gives 2, 4,
// 11 and count 3, the comma at 8 being nested. Argument i lies strictly between positions i - 1
// and i, counted from 0.
ProcedureArguments PROARG(int from, int length, int& function, std::span<int> positions, int& count) {
  const std::string_view text = StatementBuffer.View();
  function = 0;
  count = 0;
  int open = 0;
  for (int p = from; p <= std::min(length, from + 32) && open == 0; ++p)
    if (TextAt(text, p) == '(') open = p;
  if (open == 0) return kProcedureNoOpening;
  if (TextAt(text, length) != ')') return kProcedureNoClosing;
  const std::string name = StatementTextOf(from, open - 1);
  int top = RUNCOM.rangeTop(1), slot = 0;
  if (name.empty() || SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) != 1) return kProcedureUnknown;
  // Set before the checks that follow, so the caller gets the number even when the function turns
  // out to be built in or a table.
  function = slot - RUNCOM.rangeStart(1) + 1;
  const int head = function <= kFunctionHeads ? KFADR(function) : 0;
  if (function <= RUNCOM.NSTF) return kProcedureBuiltin;
  if (head < 0) return kProcedureTable;
  // The range test must come before the closing word is read; a positive closing word belongs to a
  // function, which cannot be called as a procedure.
  if (head == 0 || !Table1<int, kFunctionCodeWords>::InRange(head + 1) || FunctionHead(KF, head).ClosingWord() > 0)
    return kProcedureNotCompiled;
  std::vector<int> found{open};
  int depth = 0;
  bool closed = false;
  for (int p = open + 1; p <= length; ++p) {
    const char c = TextAt(text, p);
    if (c == '(') ++depth;
    if (c == ',' && depth == 0) found.push_back(p);
    if (c == ')') {
      if (depth == 0) {
        // A parenthesis that closes the list before the end, as in P(A)+(B), leaves closed false
        // and is reported as unbalanced.
        if (p != length) break;
        found.push_back(p);
        closed = true;
        break;
      }
      --depth;
    }
  }
  if (!closed) return kProcedureUnbalanced;
  const int arguments = static_cast<int>(found.size()) - 1;
  // The second test keeps the copy below inside the caller's span, which needs one place more than
  // there are arguments.
  if (arguments != FunctionHead(KF, head).ArgumentCount() || found.size() > positions.size())
    return kProcedureArgumentCount;
  for (std::size_t i = 0; i < found.size(); ++i) positions[i] = found[i];
  count = static_cast<int>(found.size());
  return kProcedureReference;
}

namespace {

// A procedure reference name(arguments) in the statement buffer: the arguments that the procedure
// assigns become names of the caller, kept in slots low to high (at most limit).
class ProcedureReference {
 public:
  // high is held by reference, so names added here raise the caller's own upper bound.
  ProcedureReference(int low, int& high, int limit) : low_(low), high_(high), limit_(limit) {}
  bool Run(int from, int last, int& function);

 private:
  // PROREF's errors by local index: PROARG's findings 1 to 8, then its own; kMessages gives their
  // message numbers.
  enum Error {
    // Continues the numbering of PROARG's findings, so a finding can be passed to Fail unchanged
    // and one table serves both.
    kAssignedArgument = kProcedureArgumentCount + 1,  // 417: an argument that may not be modified
    kNamesFull                                        // 232: the caller's names
  };
  static constexpr int kMessages[kNamesFull + 1] = {0, 37, 38, 415, 416, 416, 416, 78, 306, 417, 232};

  bool Fail(int error) {
    error_ = error;
    return false;
  }
  bool Reference(int from, int last, int& function);

  const int low_;
  int& high_;
  const int limit_;
  int error_ = 0;
};

// Checks the call, then enters the arguments that the procedure assigns. Names added before a
// failure stay entered; the error ends the caller's work.
bool ProcedureReference::Reference(int from, int last, int& function) {
  int positions[kMaxArguments + 2] = {};
  int count = 0;
  // While the name is resolved it stands in the context, so that a failing look-up names it.
  int open = STMPOS("(", from, std::min(last, from + 32), StatementBuffer.View());
  ShowContextObject(StatementTextOf(from, open > 0 ? open - 1 : std::min(last, from + 31)));
  if (const ProcedureArguments found = PROARG(from, last, function, positions, count); found != kProcedureReference)
    return Fail(found);
  ShowContextObject("");
  const FunctionHead head(KF, KFADR(function));
  for (int i = 1; i < count; ++i) {
    if (!head.Returns(i)) continue;
    const std::string argument = StatementTextOf(positions[i - 1] + 1, positions[i] - 1);
    int position = 0, top5 = RUNCOM.rangeTop(5);
    // An output argument must be a plain new name of at most 8 characters. One already among the
    // caller's names is refused, so the same variable cannot receive the output of two calls, nor
    // appear twice as an output of one.
    const bool allowed = !argument.empty() && argument.size() <= 8 &&
                         argument.find_first_of("+-*/()") == std::string::npos && !IsNumber(argument) &&
                         SYMSRC(argument, RUNCOM.rangeStart(5), top5, position, kBackward, kSearch) != 1 &&
                         SYMSRC(argument, low_, high_, position, kForward, kSearch) != 1;
    if (!allowed) {
      ShowContextObject(argument);
      return Fail(kAssignedArgument);
    }
    // Tested before adding, because the slot at limit is the last that may be used.
    if (high_ >= limit_) return Fail(kNamesFull);
    SYMSRC(argument, low_, high_, position, kForward, kAdd);
    II(position) = 0;
  }
  return true;
}

// Reference returns false only through Fail, so error_ indexes a real message here.
bool ProcedureReference::Run(int from, int last, int& function) {
  ShowContextObject("");
  if (Reference(from, last, function)) return true;
  ERRMSG(error_, kMessages[error_], ContextObject());
  return false;
}

}  // namespace

// On success high covers the new output names and function holds the procedure's number; on false
// the error has already been reported through ERRMSG.
bool PROREF(int from, int last, int low, int& high, int limit, int& function) {
  TraceScope trace("PROREF");
  ProcedureReference reference(low, high, limit);
  return reference.Run(from, last, function);
}

}  // namespace tirmex
