// Constants: the $CON subsection. Every parameter becomes a register name whose VV entry holds its
// value, computed at once while the description is read; a value computed from an expression (or
// by a procedure) keeps its statement as a record of the parameter statement register KQ, so that
// it can be computed again later.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {

Table1<int, kParameterStatementWords, 207> KQ;
int KQTOP = 0;
int NKQ = 0;
Table1<int, kParameterStatementWords + 1, 207> KQPOS;

namespace {

// CONDAT's errors by local index.
constexpr int kCondatMessages[20] = {0,   3,   4,   204, 205, 206, 301, 111, 207, 108,
                                     450, 209, 251, 116, 318, 451, 174, 175, 260, 112};
enum CondatError {
  kTooLong = 1,
  kIllegalStatement,
  kRangeFull,
  kReservedName,
  kLongOperand,
  kUndefined,
  kTimeDependent,
  kRegisterFull,
  kTimeOperand,
  kOperatorOnLeft,
  kCodeFull,
  kTooManyTexts,
  kShortcirOperand,
  kDigitOnLeft,
  kNumberOnLeft,
  kQuotedText,
  kPercentOnLeft,
  kFunctionsFull,
  kMissingEnd
};

constexpr char kTableDelimiters[18] = {'(', ')', 6, 7, 8, 9, 10, 11, 12, 13, 14, '+', '-', '*', '/', ',', '=', ':'};
constexpr int kValueChars = 80;  // a number value is read from at most 80 characters

bool NumberValue(std::string_view text, double& value) {
  float shortReal = 0;
  int integer = 0;
  return !text.empty() && NUMVAL(text, static_cast<int>(text.size()), value, shortReal, integer) != kNotANumber;
}

int RegisterSlot(int code) { return RUNCOM.rangeStart(5) + RegisterOfCode(code) - 1; }

class ConstantDecoder {
 public:
  void Run();

 private:
  bool Fail(int index, std::string_view object = "") {
    if (!object.empty()) ShowContextObject(object);
    error_ = index;
    return false;
  }
  bool Statement(int length, bool& done);
  bool Parameter(int equals, int& slot);
  bool DirectCall(int from, int last, int& function, std::vector<int>& codes);
  bool Operands(int from, int last, int procedureHead, std::vector<int>& codes, std::vector<int>& marks);
  bool MatrixValues(int k, int function, int target, const std::vector<int>& codes);

  int error_ = 0;
  int calls_ = 0;
  int shortcirCode_ = 0;
};

// The left side: a new or redefined register name; slot receives its slot in range 5.
bool ConstantDecoder::Parameter(int equals, int& slot) {
  const std::string left = StatementTextOf(1, equals - 1);
  ShowContextObject(left);
  if (!left.empty() && DIGVAL(left[0]) >= 0) return Fail(kDigitOnLeft);
  if (!left.empty() && left[0] == '%') return Fail(kPercentOnLeft);
  double value = 0;
  if (NumberValue(left, value)) return Fail(kNumberOnLeft);
  if (left.empty()) return Fail(kOperatorOnLeft);
  int top = RUNCOM.rangeTop(5);
  const int reserved = RUNCOM.rangeStart(5) + RUNCOM.reservedNameCount;
  if (SYMSRC(left, RUNCOM.rangeStart(5), top, slot, kBackward, kSearch) != 1) {
    if (top >= RUNCOM.rangeStart(6) - 1) return Fail(kRangeFull);
    SYMSRC(left, RUNCOM.rangeStart(5), top, slot, kBackward, kAdd);
    RUNCOM.rangeTop(5) = top;
  } else {
    int first = 0, high = reserved;
    if (SYMSRC(left, RUNCOM.rangeStart(5), high, first, kForward, kSearch) == 1) return Fail(kReservedName);
  }
  II(slot) = 0;
  ShowContextObject("");
  return true;
}

// A right side that is one call of a function with plain operands (numbers and parameters):
// the function and the operand codes, in argument order.
bool ConstantDecoder::DirectCall(int from, int last, int& function, std::vector<int>& codes) {
  function = 0;
  codes.clear();
  const std::string_view text = StatementBuffer.View();
  int p = from, length = 0, code = 0, status = 0;
  char item[kTokenItemChars];
  NXTOKN(text, last, p, item, length, code, status);
  if (status != 0 || code != kTokenOpen || length <= 0) return false;
  const std::string name(item, static_cast<std::size_t>(length));
  int top = RUNCOM.rangeTop(1), slot = 0;
  if (SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) != 1) return false;
  const int f = slot - RUNCOM.rangeStart(1) + 1;
  // The built-ins with a memory of earlier values have no meaning for a value computed once, and an
  // integral runs its integrand's compiled code again at every abscissa.
  if (f == kFunctionOld || f == kFunctionDel || f == kFunctionRandom || f == kFunctionZeroref ||
      f == kFunctionIntegral)
    return false;
  int expected = 0;
  bool byNumber = false;
  if (f <= RUNCOM.NSTF) {
    expected = KFADR(f);
    if (f > RUNCOM.NSTF0 && f <= NWWWRK && RUNCOM.libraryFunctionKind(f) != 0) return false;
  } else if (KFADR(f) < 0) {
    expected = 2;
    byNumber = GetTableForm(-KFADR(f)) == 1;
  } else if (KFADR(f) > 0) {
    expected = FunctionHead(KF, KFADR(f)).TypeWord();
  } else {
    return false;
  }
  std::vector<std::string> arguments;
  for (;;) {
    NXTOKN(text, last, p, item, length, code, status);
    if (status != 0 || (code != kTokenClose && code != kTokenComma)) return false;
    if (length <= 0) return false;
    arguments.emplace_back(item, static_cast<std::size_t>(length));
    if (code == kTokenClose) break;
  }
  if (p <= last) return false;
  // The codes are kept only for a direct call: the caller then collects the operands into the
  // same list, which must start empty.
  std::vector<int> found;
  for (const std::string& argument : arguments) {
    char buffer[kTokenItemChars];
    int n = static_cast<int>(std::min<std::size_t>(argument.size(), kTokenItemChars));
    std::copy(argument.begin(), argument.begin() + n, buffer);
    const int c = KONVAL(std::span<char>(buffer, static_cast<std::size_t>(n)), n);
    if (c <= 0) return false;
    found.push_back(c);
  }
  const int count = static_cast<int>(found.size());
  if (byNumber && count == 1) {
    // A table referenced by number takes its column first: UP, the constant 1.
    int up = 0, high = RUNCOM.rangeTop(5);
    if (SYMSRC("UP", RUNCOM.rangeStart(5), high, up, kForward, kSearch) != 1) return false;
    found.insert(found.begin(), RegisterCode(up - RUNCOM.rangeStart(5) + 1));
  } else if (count != expected % kTypeKindModulus || (byNumber && arguments[0] != "1")) {
    return false;
  }
  codes = std::move(found);
  function = f;
  return true;
}

// The operands of an expression: every identifier that is not a number or a function name, once
// each, as register codes; for a procedure call the argument word of each operand's argument.
bool ConstantDecoder::Operands(int from, int last, int procedureHead, std::vector<int>& codes,
                               std::vector<int>& marks) {
  const std::string_view text = StatementBuffer.View();
  std::vector<std::string> seen;
  int p = from, depth = 0, argument = 1;
  char item[kTokenItemChars];
  while (p <= last) {
    int length = 0, code = 0, status = 0;
    NXTOKN(text, last, p, item, length, code, status);
    if (status != 0) return Fail(kLongOperand, std::string(item, kTokenItemChars).substr(0, 73));
    const std::string name(item, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
    const int standsIn = argument;
    if (code == kTokenOpen) ++depth;
    if (code == kTokenClose) --depth;
    if (code == kTokenComma && depth == 1) ++argument;
    double value = 0;
    if (!name.empty() && code != kTokenOpen && !NumberValue(name, value) &&
        std::find(seen.begin(), seen.end(), name) == seen.end()) {
      if (static_cast<int>(name.size()) > kSlotNameMax) return Fail(kLongOperand, name);
      if (name == "TIME" || name == "FREQ" || name == "OMEGA") return Fail(kTimeOperand, name);
      int top = RUNCOM.rangeTop(5), slot = 0;
      if (SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kBackward, kSearch) != 1)
        return Fail(name[0] == '\'' ? kQuotedText : kUndefined, name);
      const int c = RegisterCode(slot - RUNCOM.rangeStart(5) + 1);
      if (c == shortcirCode_ || name == "SHORTCIR") return Fail(kShortcirOperand, name);
      // The string registers hold the codes of quoted texts, not values.
      if (name.compare(0, 4, "STR#") == 0 && slot < RUNCOM.rangeStart(5) + RUNCOM.reservedNameCount)
        return Fail(kQuotedText, name);
      seen.push_back(name);
      codes.push_back(c);
      const FunctionHead procedure(KF, procedureHead);
      marks.push_back(procedureHead > 0 && procedure.Holds(4 + standsIn) ? procedure.SlotKind(standsIn) : 0);
    }
    if (code == kTokenEnd) break;
  }
  return true;
}

// The elements of matrix k, computed by its compiled expression, go to the consecutive registers
// from target on; the sizes of the expression are checked first and kept with their maxima.
bool ConstantDecoder::MatrixValues(int k, int function, int target, const std::vector<int>& codes) {
  MatrixTableRecord& T = MatrixTable;
  const std::span<const int> operands(codes.data(), codes.size());
  int elements = 0, depth = 0;
  if (MATERR(function, operands, DecodingFunctionCode(), elements, depth) != 0) return false;
  T.MATMEL(k) = elements;
  T.MATDEP(k) = depth;
  T.MAXMEL = std::max(T.MAXMEL, elements);
  T.MAXDEP = std::max(T.MAXDEP, depth);
  if (MATFUN(k, KFADR(function), operands, DecodingFunctionCode(), {}, {}, 0, 0, 0, {}) == 0) return false;
  if (RUNCOM.KSTAT <= 0) return false;
  const int count = T.MATROW(k) * T.MATCOL(k);
  for (int i = 1; i <= count; ++i) VV(RegisterOfCode(target) + i - 1) = ValueStack(i);
  return true;
}

bool ConstantDecoder::Statement(int length, bool& done) {
  int last = length;
  int newLength = 0, address = 0;
  // An element of a $CON matrix is a parameter of its own: M.(i,j)=value; sets it wherever it stands,
  // the way a parameter is given again. The rule that an update follows its matrix at once belongs to
  // the network, where the update is a second definition of the element's component.
  if (int rewritten = last; MATELE(StatementBuffer, 1, last, rewritten, 0) == 1) last = rewritten;
  if (RUNCOM.KSTAT <= 0) return false;
  if (PARMAT(last, newLength, address) != 0 && newLength == 0) return RUNCOM.KSTAT > 0;
  if (RUNCOM.KSTAT <= 0) return false;
  // A matrix expression goes on as the assignment to its element (1,1) over the operands' first
  // elements, and is evaluated over whole matrices.
  int matrix = 0;
  if (newLength > 0) {
    last = newLength;
    matrix = MatrixTable.NMAT;
  }
  INTARG(last);
  if (RUNCOM.KSTAT <= 0) return false;
  switch (QUOSCN(last)) {
    case QuotedTextScan::kReplaced: break;
    case QuotedTextScan::kTableFull: return Fail(kTooManyTexts);
    case QuotedTextScan::kBuiltinArgument: return Fail(kQuotedText);
    case QuotedTextScan::kTooLong: return Fail(kTooLong);
  }

  int procedureHead = 0;
  if (STMPOS("=", 1, last, StatementBuffer.View()) == 0) {
    std::vector<char> buffer(static_cast<std::size_t>(last) + 1);
    int position = 1, itemLength = 0, delimiter = 0;
    ITEM(StatementBuffer.View(), last, position, std::span<char>(buffer), itemLength, delimiter, "()+-*/,=:", "");
    if (position > last) {
      const std::string whole = StatementTextOf(1, last);
      if (whole == "END") {
        done = true;
        const int next = GTNEXT(last, 1);
        return next == 1 || next == 5;
      }
      if (last <= 3) return Fail(kIllegalStatement, whole);
    }
    // A procedure call: the arguments that the procedure assigns become new parameters.
    ++calls_;
    int function = 0;
    const int before = RUNCOM.rangeTop(5);
    if (!PROREF(1, last, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), RUNCOM.rangeStart(6) - 1, function)) return false;
    // The new parameters enter the procedure as 0, not as what an earlier run left in VV.
    for (int s = before + 1; s <= RUNCOM.rangeTop(5); ++s) VV(s - RUNCOM.rangeStart(5) + 1) = 0;
    procedureHead = KFADR(function);
    char name[16];
    std::snprintf(name, sizeof name, "P#P0%04d=", calls_ % 10000);
    if (!InsertStatementText(1, name, last)) return Fail(kTooLong);
  }

  std::vector<char> buffer(static_cast<std::size_t>(last) + 1);
  int position = 1, itemLength = 0, delimiter = 0;
  ITEM(StatementBuffer.View(), last, position, std::span<char>(buffer), itemLength, delimiter, "()+-*/,=:", "");
  if (delimiter != 8) {
    ShowContextObject(StatementTextOf(1, std::min(last, 73)));
    return Fail(kOperatorOnLeft);
  }
  const int equals = position - 1;
  int slot = 0;
  if (!Parameter(equals, slot)) return false;
  const int target = RegisterCode(slot - RUNCOM.rangeStart(5) + 1);

  double value = 0;
  if (NumberValue(StatementTextOf(equals + 1, std::min(last, equals + kValueChars)), value) && last <= equals + kValueChars) {
    VV(RegisterOfCode(target)) = value;
    return true;
  }

  int rewritten = last;
  TABEXP(last, rewritten, std::string_view(kTableDelimiters, sizeof kTableDelimiters));
  if (RUNCOM.KSTAT <= 0) return false;
  last = rewritten;

  int function = 0;
  std::vector<int> codes, marks;
  int count = 0;
  if (DirectCall(equals + 1, last, function, codes)) {
    const FunctionHead head(KF, function > RUNCOM.NSTF ? KFADR(function) : 0);
    count = head.Position() > 0 ? head.TypeWord() : static_cast<int>(codes.size());
    // The thousands of the type word flag a dependence on TIME, FREQ or OMEGA.
    if (count >= kTypeKindModulus) return Fail(kTimeDependent, SlotText(RUNCOM.rangeStart(1) + function - 1));
    count = static_cast<int>(codes.size());
    for (int i = 1; i <= count; ++i)
      marks.push_back(head.Position() > 0 && head.IsProcedure() ? head.SlotKind(i) : 0);
  } else {
    if (!Operands(equals + 1, last, procedureHead, codes, marks)) return false;
    count = static_cast<int>(codes.size());
    if (RUNCOM.rangeTop(1) >= RUNCOM.rangeStart(2) - 1) return Fail(kFunctionsFull);
    // The anonymous function's arguments: the parameter's own name, then the operands.
    const int first = RUNCOM.rangeTop(5) + 1;
    if (first + count > RUNCOM.rangeStart(6) - 1) return Fail(kRangeFull);
    PutSlotName(first, SlotText(slot));
    for (int i = 0; i < count; ++i) PutSlotName(first + 1 + i, SlotText(RegisterSlot(codes[static_cast<std::size_t>(i)])));
    const int before = RUNCOM.rangeTop(1);
    function = procedureHead > 0 ? -1 : 0;
    int type = count;
    int p = equals + 1;
    MACODE(StatementBuffer.View(), last, p, first, first + count, function, type);
    if (RUNCOM.KSTAT <= 0) return false;
    if (type >= kTypeKindModulus) return Fail(kTimeDependent, StatementTextOf(equals + 1, std::min(last, equals + 73)));
    if (procedureHead > 0 && RUNCOM.rangeTop(1) > before) {
      const FunctionHead head(KF, KFADR(function));
      const int inserted = count + 1;
      if (KFTOP + inserted >= kFunctionCodeWords) return Fail(kCodeFull);
      // The body moves up behind the kind words of the procedure's slots.
      for (int q = KFTOP; q >= head.Position() + 3; --q) KF(q + inserted) = KF(q);
      head.SlotKind(0) = 0;
      for (int i = 0; i < count; ++i) head.SlotKind(1 + i) = marks[static_cast<std::size_t>(i)];
      head.ClosingWord() -= inserted;
      KFTOP += inserted;
    }
  }

  if (KQTOP + ParameterStatement::kHeadWords + count > kParameterStatementWords) return Fail(kRegisterFull);
  const ParameterStatement record(KQ, KQTOP + 1);
  for (int w = 1; w <= ParameterStatement::kHeadWords; ++w) record.Word(w) = 0;
  record.NameSlot() = slot;
  record.Target() = target;
  record.FunctionNumber() = function;
  record.ArgumentCount() = count;
  for (int i = 1; i <= count; ++i) record.Argument(i) = codes[static_cast<std::size_t>(i - 1)];
  KQTOP += ParameterStatement::kHeadWords + count;
  ++NKQ;
  KQPOS(NKQ + 1) = KQTOP + 1;

  if (matrix > 0) return MatrixValues(matrix, function, target, codes);

  const double result =
      FUNVAL(function, std::span<const int>(codes.data(), codes.size()), DecodingFunctionCode(), {}, {}, 0, 0, 0);
  if (RUNCOM.KSTAT <= 0) return false;
  VV(RegisterOfCode(target)) = result;
  // A procedure leaves the arguments it assigned in its slots: slot 1 its own name, then the
  // arguments (or the operands of the anonymous function around the call).
  const bool procedure =
      function > RUNCOM.NSTF && KFADR(function) > 0 && FunctionHead(KF, KFADR(function)).IsProcedure();
  if (procedure)
    for (int i = 0; i < count; ++i)
      if (marks[static_cast<std::size_t>(i)] >= FunctionHead::kOutputArgument &&
          RegisterOfCode(codes[static_cast<std::size_t>(i)]) > 0)
        VV(RegisterOfCode(codes[static_cast<std::size_t>(i)])) = SlotArea(i + 2);
  return true;
}

void ConstantDecoder::Run() {
  TraceScope trace("CONDAT");
  ShowContextObject("");
  const int top = RUNCOM.rangeTop(5);
  for (int s = RUNCOM.rangeStart(5); s <= top && shortcirCode_ == 0; ++s)
    if (VV(s - RUNCOM.rangeStart(5) + 1) == RUNCOM.shortcirValue)
      shortcirCode_ = RegisterCode(s - RUNCOM.rangeStart(5) + 1);
  KQPOS(1) = 1;
  for (;;) {
    int length = 0;
    const int result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return;
    if (result < 0) {
      error_ = kTooLong;
      break;
    }
    if (result == 3) {
      // The end of a file inside the subsection: the driver reports or pops the level.
      SetEndOfInput(true);
      return;
    }
    if (result == 2) {
      // A statement cut off by the next "$": the subsection has lost its END.
      if (length == 3 && StatementTextOf(1, 3) == "END") return;
      ShowContextObject(StatementTextOf(1, std::min(length, 73)));
      error_ = kMissingEnd;
      break;
    }
    bool done = false;
    if (!Statement(length, done)) break;
    if (done) break;
  }
  RUNCOM.namedRegisterCount = RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1;
  if (error_ != 0) ERRMSG(error_, kCondatMessages[error_], ContextObject());
}

}  // namespace

void CONDAT(DecoderCall&) {
  ConstantDecoder decoder;
  decoder.Run();
}

bool AppendParameterStatement(std::span<const int> record) {
  const int n = static_cast<int>(record.size());
  if (KQTOP + n > kParameterStatementWords) return false;
  for (int i = 0; i < n; ++i) KQ(KQTOP + 1 + i) = record[static_cast<std::size_t>(i)];
  KQTOP += n;
  ++NKQ;
  KQPOS(NKQ + 1) = KQTOP + 1;
  return true;
}

void ResetConstantRecords() {
  KQ.Fill(0);
  KQTOP = 0;
  NKQ = 0;
  KQPOS.Fill(0);
  KQPOS(1) = 1;
}

}  // namespace tirmex
