// Laplace transfer-function statements: name=LAPLACE(arguments), name=gain*LAPLACE(arguments) and
// name=LAPLACE(arguments)*gain all become name=LAPLACE(gain,arguments), the gain being "0" when
// none is written, a system-variable reference as written, or an auxiliary "%" variable that holds
// the gain expression.
#include <cstring>
#include <string>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

// LAPDAT's errors by local index: 1 text after the argument list when the gain stands in front,
// 2 LAPLACE inside a larger expression, 3 an operand right after the argument list, 4 a delimiter
// other than "*" there, 5 a gain that is not one product term, 6 the rewritten statement too long.
constexpr int kLapdatMessages[7] = {0, 42, 307, 61, 61, 62, 3};

constexpr std::string_view kDelimiters = "();,=+-*/";

StatementText gGain;  // the statement aux=gain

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

}  // namespace

void LAPDAT(NetworkScope& scope, int from, int& length) {
  const std::string_view text = StatementBuffer.View();
  const int equals = STMPOS("=", from, length, text);
  if (equals == 0) return;
  const int at = FindLaplace(text, equals + 1, length);
  if (at == 0) return;
  TraceScope trace("LAPDAT");
  int error = 0;
  std::string gain, arguments;
  bool gainWritten = false;
  const int star = STMPOS("*LAPLACE(", equals + 1, length, text);
  auto argumentList = [&](int open, int close) {
    int first = open + 1;
    while (first < close && TextAt(text, first) == ' ') ++first;
    return std::string(text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(close - first)));
  };
  if (star == 0) {
    if (at != equals + 1) {
      error = 2;
    } else {
      const int open = at + 7;
      const int close = ClosingParenthesis(text, open, length);
      if (close == 0) return;  // the statement decoder has reported unbalanced parentheses
      arguments = argumentList(open, close);
      if (close < length) {
        const char after = TextAt(text, close + 1);
        if (!IsDelimiter(after) || after == '.') {
          error = 3;
        } else if (after != '*') {
          error = 4;
        } else {
          gain = std::string(
              text.substr(static_cast<std::size_t>(close + 1), static_cast<std::size_t>(length - close - 1)));
          gainWritten = true;
        }
      }
    }
  } else {
    gain = std::string(text.substr(static_cast<std::size_t>(equals), static_cast<std::size_t>(star - equals - 1)));
    gainWritten = true;
    const int open = star + 8;
    const int close = ClosingParenthesis(text, open, length);
    if (close == 0) return;
    arguments = argumentList(open, close);
    for (int p = close + 1; p <= length && error == 0; ++p)
      if (TextAt(text, p) != ' ') error = 1;
  }

  bool expression = false;
  if (error == 0 && gainWritten) {
    if (gain.empty()) error = 5;
    int depth = 0;
    for (std::size_t i = 0; i < gain.size() && error == 0; ++i) {
      const char c = gain[i];
      if (std::string_view("()+-*/=,").find(c) != std::string_view::npos) expression = true;
      if (c == '(') ++depth;
      if (c == ')') --depth;
      // A sum at the top level would take only its last term as the product with LAPLACE; a
      // leading sign and the sign of an exponent belong to the gain.
      if ((c == '+' || c == '-') && depth == 0 && i > 0 && !ExponentSign(gain, i)) error = 5;
    }
  }
  std::string gainText = "0";
  if (error == 0 && gainWritten) {
    const bool reference = gain.rfind("V#", 0) == 0 || gain.rfind("I#", 0) == 0 || gain.rfind("%", 0) == 0;
    if (!expression && reference) {
      gainText = gain;
    } else {
      char name[10] = {};
      INSAUX(std::span<char>(name, 9), LaplaceAuxiliaryCount);
      name[2] = 'L';
      const std::string statement = std::string(name) + "=" + gain;
      gGain = statement;
      DECOMP(scope, gGain, 1, static_cast<int>(statement.size()));
      if (RUNCOM.KSTAT <= 0) return;
      gainText = name;
    }
  }
  std::string rewritten;
  if (error == 0) {
    rewritten = std::string(text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(equals - from))) +
                "=LAPLACE(" + gainText + "," + arguments + ")";
    if (from - 1 + static_cast<int>(rewritten.size()) > kStatementChars) error = 6;
  }
  if (error != 0) {
    ERRMSG(error, kLapdatMessages[error], ContextObject());
    return;
  }
  const int newLength = from - 1 + static_cast<int>(rewritten.size());
  for (int p = from; p <= std::max(length, newLength); ++p)
    StatementBuffer(p) = p <= newLength ? rewritten[static_cast<std::size_t>(p - from)] : ' ';
  length = newLength;
}

}  // namespace tirmex
