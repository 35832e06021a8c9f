// Rewritings of the statement buffer before a statement is decoded: quoted texts become string
// registers, integral ranges become the plain four-argument INTEGRAL call.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

QuotedTextTable QuotedTexts;

namespace {

int FindCharacter(std::string_view text, char c, int from, int last) {
  for (int p = std::max(from, 1); p <= last; ++p)
    if (TextAt(text, p) == c) return p;
  return 0;
}

// Whether the argument list that encloses position `quote` belongs to a built-in function.
bool ArgumentOfBuiltin(std::string_view text, int quote) {
  int depth = 0, open = 0;
  for (int p = quote - 1; p >= 1 && open == 0; --p) {
    char c = TextAt(text, p);
    if (c == ')') ++depth;
    if (c == '(') {
      if (depth == 0)
        open = p;
      else
        --depth;
    }
  }
  if (open <= 1) return false;
  constexpr std::string_view kEnds = "(),=+-*/";
  int first = open;
  while (first > 1 && kEnds.find(TextAt(text, first - 1)) == std::string_view::npos) --first;
  if (open - first > 8 || open == first) return false;
  std::string name(text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(open - first)));
  int high = RUNCOM.NSTF0;
  int position = 0;
  return SYMSRC(name, RUNCOM.rangeStart(1), high, position, kForward, kSearch) == 1;
}

// INTEGRAL(f,(x,a,b)): the form with the integration variable and its limits in parentheses is
// rewritten into the four-argument form INTEGRAL(f,x,a,b) that the expression compiler takes, the
// variable defined as a parameter.
class IntegralArguments {
 public:
  explicit IntegralArguments(int last) : last_(last) {}
  void Run();

 private:
  // INTARG's errors by local index; kIntargMessages gives their message numbers.
  enum Error {
    kUnusedIndex = 1,   // 292: a second argument not in parentheses, which is the valid plain form
    kVariableTooLong,   // 292: an item longer than the buffer
    kDelimiter,         // 293
    kNumber,            // 294
    kNameTooLong,       // 295
    kDefinedParameter,  // 296
    kLimits,            // 297
    kParametersFull     // 204: the register-name range
  };
  static constexpr int kIntargMessages[kParametersFull + 1] = {0, 292, 292, 293, 294, 295, 296, 297, 204};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  // The next INTEGRAL call from from_ on: false when there is none or after an error.
  bool NextCall();
  bool Variable(int& position);
  bool Limits(int position);

  int last_;
  int from_ = 1;
  int error_ = 0;
};

// The integration variable after "(": TIME, or a parameter made for it.
bool IntegralArguments::Variable(int& position) {
  StatementText& t = StatementBuffer;
  char item[kTokenItemChars];
  int length = 0, delimiter = 0;
  const int taken = ITEM(t.View(), last_, position, item, length, delimiter, "();,=+-*/", " ");
  if (taken == -1) return Fail(kVariableTooLong);
  if (delimiter != 5) return Fail(kDelimiter);
  const std::string name(item, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  if (NUMVAL(name, length, real, shortReal, integer) != kNotANumber) return Fail(kNumber);
  if (length > kSlotNameMax) return Fail(kNameTooLong);
  if (name == "TIME") return true;
  int slot = 0;
  if (SYMSRC(name, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), slot, kForward, kSearch) == 1)
    return II(slot) == 1 || Fail(kDefinedParameter);
  if (RUNCOM.rangeTop(5) >= RUNCOM.rangeStart(6) - 1) return Fail(kParametersFull);
  SYMSRC(name, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), slot, kForward, kAdd);
  II(slot) = 1;
  return true;
}

// The two limits after the variable and the closing parenthesis, which is blanked.
bool IntegralArguments::Limits(int position) {
  StatementText& t = StatementBuffer;
  t(position - 1) = ',';
  int depth = 2;
  int commas = 0, close = 0;
  for (int q = position; q <= last_ && close == 0; ++q) {
    const char d = t(q);
    if (d == '(') ++depth;
    if (d == ')' && --depth == 1) close = q;
    if (d == ',' && depth == 2) ++commas;
  }
  if (close == 0 || commas != 1) return Fail(kLimits);
  t(close) = ' ';
  from_ = close + 1;
  return true;
}

bool IntegralArguments::NextCall() {
  StatementText& t = StatementBuffer;
  for (;;) {
    const int keyword = STMPOS("INTEGRAL(", from_, last_, t.View());
    if (keyword == 0) return false;
    from_ = keyword + 9;
    int depth = 1, comma = 0, p = keyword + 9;
    for (; p <= last_ && depth > 0 && comma == 0; ++p) {
      const char c = t(p);
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c == ',' && depth == 1) comma = p;
    }
    if (comma == 0) {
      if (p > last_) return false;
      continue;  // the call closed before a second argument: it keeps its plain form
    }
    int open = 0;
    char c = '\0';
    CHNEXT(t.View(), comma + 1, last_, open, c);
    // INTEGRAL(f,x,a,b) as the expression compiler takes it keeps its form.
    if (c != '(') continue;
    t(open) = ' ';
    int position = open + 1;
    return Variable(position) && Limits(position);
  }
}

void IntegralArguments::Run() {
  while (NextCall()) {
  }
  if (error_ != 0) ERRMSG(error_, kIntargMessages[error_], " ");
}

}  // namespace

QuotedTextScan QUOSCN(int& last) {
  const std::string_view text = StatementBuffer.View();
  struct Pair {
    int open, close;
  };
  std::vector<Pair> pairs;
  int p = 1;
  while (p <= last) {
    int q = FindCharacter(text, '\'', p, last);
    if (q == 0) break;
    int before = 0;
    char opener = '\0';
    CHPREV(text, 1, q - 1, before, opener);
    if (opener != '=' && opener != '(' && opener != ',') {
      p = q + 1;
      continue;
    }
    int closing = 0;
    for (int r = q + 1; closing == 0;) {
      int candidate = FindCharacter(text, '\'', r, last);
      if (candidate == 0) break;
      if (candidate == last && opener == '=') {
        closing = candidate;
        break;
      }
      int after = 0;
      char next = '\0';
      CHNEXT(text, candidate + 1, last, after, next);
      if (next == ',' || next == ')') {
        if (ArgumentOfBuiltin(text, q)) return QuotedTextScan::kBuiltinArgument;
        closing = candidate;
        break;
      }
      r = candidate + 1;
    }
    if (closing == 0) break;
    pairs.push_back({q, closing});
    p = closing + 1;
  }
  if (pairs.empty()) return QuotedTextScan::kReplaced;

  const int limit = std::min(RUNCOM.stringRegisterCount, kQuotedTexts);
  std::string rebuilt;
  int from = 1;
  for (const Pair& pair : pairs) {
    rebuilt.append(text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(pair.open - from)));
    if (QuotedTexts.count >= limit) return QuotedTextScan::kTableFull;
    ++QuotedTexts.count;
    QuotedTexts.text(QuotedTexts.count) =
        text.substr(static_cast<std::size_t>(pair.open), static_cast<std::size_t>(pair.close - pair.open - 1));
    char name[16];
    std::snprintf(name, sizeof name, "STR#%04d", QuotedTexts.count);
    rebuilt += name;
    from = pair.close + 1;
  }
  rebuilt.append(
      text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(std::max(last - from + 1, 0))));
  if (static_cast<int>(rebuilt.size()) > kStatementChars) return QuotedTextScan::kTooLong;
  const int length = static_cast<int>(rebuilt.size());
  for (int i = 1; i <= std::max(length, last); ++i)
    StatementBuffer(i) = i <= length ? rebuilt[static_cast<std::size_t>(i - 1)] : ' ';
  last = length;
  return QuotedTextScan::kReplaced;
}

void INTARG(int last) {
  TraceScope trace("INTARG");
  IntegralArguments arguments(last);
  arguments.Run();
}

}  // namespace tirmex
