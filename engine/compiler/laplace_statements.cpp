// Laplace transfer-function statements: name=LAPLACE(arguments), name=gain*LAPLACE(arguments) and
// name=LAPLACE(arguments)*gain all become name=LAPLACE(gain,arguments), the gain being "0" when
// none is written, a system-variable reference as written, or an auxiliary "%" variable that holds
// the gain expression.
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

constexpr std::string_view kDelimiters = "();,=+-*/";

StatementText gGain;              // the statement aux=gain
std::vector<std::string> gNotes;  // for the listing, in the order of the statements

bool IsDelimiter(char c) { return kDelimiters.find(c) != std::string_view::npos || c == '.'; }

// The first "LAPLACE(" of text(from..last) that stands as a name of its own.
int FindLaplace(std::string_view text, int from, int last) {
  for (int at = STMPOS("LAPLACE(", from, last, text); at > 0; at = STMPOS("LAPLACE(", at + 1, last, text))
    if (IsDelimiter(TextAt(text, at - 1))) return at;
  return 0;
}

// The ")" that closes the "(" at position open, 0 when the text ends first.
int ClosingParenthesis(std::string_view text, int open, int last) {
  int depth = 0;
  for (int p = open; p <= last; ++p) {
    if (TextAt(text, p) == '(') ++depth;
    if (TextAt(text, p) == ')' && --depth == 0) return p;
  }
  return 0;
}

// The sign at gain[i] belongs to the exponent of a number (2E-3).
bool ExponentSign(const std::string& gain, std::size_t i) {
  if (i < 2) return false;
  char e = gain[i - 1];
  if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
  std::size_t start = i - 1;
  while (start > 0 && !IsDelimiter(gain[start - 1])) --start;
  if (start == i - 1) return false;
  for (std::size_t k = start; k < i - 1; ++k)
    if (!((gain[k] >= '0' && gain[k] <= '9') || gain[k] == '.')) return false;
  return true;
}

// The gain as the user wrote it: the pre-scan's V#A# back to V(A).
std::string ReadableGain(const std::string& gain) {
  std::string shown;
  for (std::size_t i = 0; i < gain.size(); ++i) {
    const char c = gain[i];
    const bool reference = std::string_view("VITQ").find(c) != std::string_view::npos && i + 1 < gain.size() &&
                           gain[i + 1] == '#' && (i == 0 || IsDelimiter(gain[i - 1]));
    const std::size_t close = reference ? gain.find('#', i + 2) : std::string::npos;
    if (close == std::string::npos) {
      shown += c;
      continue;
    }
    shown += std::string(1, c) + "(" + gain.substr(i + 2, close - i - 2) + ")";
    i = close;
  }
  return shown;
}

// A LAPLACE statement: the gain written before or after the call moves into it as its first
// argument, compiled as an auxiliary variable of its own unless it is a plain reference.
class LaplaceStatement {
 public:
  LaplaceStatement(NetworkScope& scope, int from, int& length, int equals, int at)
      : scope_(scope), from_(from), length_(length), equals_(equals), at_(at) {}
  void Run();

 private:
  // LAPDAT's errors by local index; kLapdatMessages gives their message numbers.
  enum Error {
    kTextAfterArguments = 1,  // 42: when the gain stands in front
    kInsideExpression,        // 307
    kOperandAfter,            // 61: an operand right after the argument list
    kDelimiterAfter,          // 61: a delimiter other than "*" there
    kGainNotProduct,          // 62: a gain that is not one product term
    kTooLong                  // 3: the rewritten statement
  };
  static constexpr int kLapdatMessages[kTooLong + 1] = {0, 42, 307, 61, 61, 62, 3};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  std::string ArgumentList(int open, int close) const;
  bool Split();
  bool GainIsProduct(bool& expression);
  bool GainText(bool expression, std::string& gainText);
  void NoteGain() const;
  // False after an error, or when the statement is left as it is.
  bool Rewrite();

  NetworkScope& scope_;
  int from_;
  int& length_;
  int equals_;
  int at_;
  std::string gain_;
  std::string arguments_;
  bool gainWritten_ = false;
  int error_ = 0;
};

std::string LaplaceStatement::ArgumentList(int open, int close) const {
  const std::string_view text = StatementBuffer.View();
  int first = open + 1;
  while (first < close && TextAt(text, first) == ' ') ++first;
  return std::string(text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(close - first)));
}

// The gain and the argument list: gain*LAPLACE(...) or LAPLACE(...)*gain. False without an error
// when the argument list does not close: the statement decoder has reported the parentheses.
bool LaplaceStatement::Split() {
  const std::string_view text = StatementBuffer.View();
  const int star = STMPOS("*LAPLACE(", equals_ + 1, length_, text);
  if (star != 0) {
    gain_ = std::string(text.substr(static_cast<std::size_t>(equals_), static_cast<std::size_t>(star - equals_ - 1)));
    gainWritten_ = true;
    const int open = star + 8;
    const int close = ClosingParenthesis(text, open, length_);
    if (close == 0) return false;
    arguments_ = ArgumentList(open, close);
    for (int p = close + 1; p <= length_; ++p)
      if (TextAt(text, p) != ' ') return Fail(kTextAfterArguments);
    return true;
  }
  if (at_ != equals_ + 1) return Fail(kInsideExpression);
  const int open = at_ + 7;
  const int close = ClosingParenthesis(text, open, length_);
  if (close == 0) return false;
  arguments_ = ArgumentList(open, close);
  if (close >= length_) return true;
  const char after = TextAt(text, close + 1);
  if (!IsDelimiter(after) || after == '.') return Fail(kOperandAfter);
  if (after != '*') return Fail(kDelimiterAfter);
  gain_ = std::string(text.substr(static_cast<std::size_t>(close + 1), static_cast<std::size_t>(length_ - close - 1)));
  gainWritten_ = true;
  return true;
}

// A sum at the top level would take only its last term as the product with LAPLACE; a leading
// sign and the sign of an exponent belong to the gain. expression: the gain is more than a name.
bool LaplaceStatement::GainIsProduct(bool& expression) {
  if (gain_.empty()) return Fail(kGainNotProduct);
  int depth = 0;
  for (std::size_t i = 0; i < gain_.size(); ++i) {
    const char c = gain_[i];
    if (std::string_view("()+-*/=,").find(c) != std::string_view::npos) expression = true;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if ((c == '+' || c == '-') && depth == 0 && i > 0 && !ExponentSign(gain_, i)) return Fail(kGainNotProduct);
  }
  return true;
}

// The gain's text in the call: "0" when none was written, a plain reference as it stands, else an
// auxiliary variable whose statement is compiled here.
bool LaplaceStatement::GainText(bool expression, std::string& gainText) {
  gainText = "0";
  if (!gainWritten_) return true;
  const bool reference = gain_.rfind("V#", 0) == 0 || gain_.rfind("I#", 0) == 0 || gain_.rfind("%", 0) == 0;
  if (!expression && reference) {
    gainText = gain_;
    return true;
  }
  char name[10] = {};
  INSAUX(std::span<char>(name, 9), LaplaceAuxiliaryCount);
  name[2] = 'L';
  const std::string statement = std::string(name) + "=" + gain_;
  gGain = statement;
  DECOMP(scope_, gGain, 1, static_cast<int>(statement.size()));
  if (RUNCOM.KSTAT <= 0) return false;
  gainText = name;
  return true;
}

bool LaplaceStatement::Rewrite() {
  if (!Split()) return false;
  bool expression = false;
  if (gainWritten_ && !GainIsProduct(expression)) return false;
  std::string gainText;
  if (!GainText(expression, gainText)) return false;
  const std::string_view text = StatementBuffer.View();
  const std::string rewritten =
      std::string(text.substr(static_cast<std::size_t>(from_ - 1), static_cast<std::size_t>(equals_ - from_))) +
      "=LAPLACE(" + gainText + "," + arguments_ + ")";
  if (from_ - 1 + static_cast<int>(rewritten.size()) > kStatementChars) return Fail(kTooLong);
  const int newLength = from_ - 1 + static_cast<int>(rewritten.size());
  for (int p = from_; p <= std::max(length_, newLength); ++p)
    StatementBuffer(p) = p <= newLength ? rewritten[static_cast<std::size_t>(p - from_)] : ' ';
  length_ = newLength;
  NoteGain();
  return true;
}

// The component takes the gain as its value. The user is told so also for a component of a library
// that is not shown.
void LaplaceStatement::NoteGain() const {
  const std::string_view text = StatementBuffer.View();
  std::string name(text.substr(static_cast<std::size_t>(from_ - 1), static_cast<std::size_t>(equals_ - from_)));
  name = name.substr(0, name.find('('));
  const std::string value = gainWritten_ ? ReadableGain(gain_) : "0";
  const std::string note =
      "*** " + name + " = " + value + ": LAPLACE gives its gain only; no transfer function is simulated";
  DWRITE(SavedUnits.listing, 1, note);
  if (SavedUnits.output != SavedUnits.listing) gNotes.push_back(note);
}

void LaplaceStatement::Run() {
  if (!Rewrite() && error_ != 0) ERRMSG(error_, kLapdatMessages[error_], ContextObject());
}

}  // namespace

void WriteLaplaceNotes() {
  if (gNotes.empty()) return;
  DWRITE(SavedUnits.output, 1, "");
  for (const std::string& note : gNotes) DWRITE(SavedUnits.output, 1, note);
  gNotes.clear();
}

void ResetLaplaceNotes() { gNotes.clear(); }

void LAPDAT(NetworkScope& scope, int from, int& length) {
  const std::string_view text = StatementBuffer.View();
  const int equals = STMPOS("=", from, length, text);
  if (equals == 0) return;
  const int at = FindLaplace(text, equals + 1, length);
  if (at == 0) return;
  TraceScope trace("LAPDAT");
  LaplaceStatement statement(scope, from, length, equals, at);
  statement.Run();
}

}  // namespace tirmex
