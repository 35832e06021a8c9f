#pragma once
// The expression compiler: every right-hand side that is not a plain number becomes postfix
// function code in KF (the FunctionCode format that the interpreter runs), with the tokeniser, the
// pre-scan of node and branch quantities, the logical type check, the INTEGRAL rewriting and the
// sharing of identical anonymous functions; and the two rewritings of a statement before it is
// decoded (quoted texts, integral ranges).
#include <span>
#include <string_view>

#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/function_code.hpp"

namespace tirmex {

using StatementText = FixedText<kStatementChars>;

// Token codes of NXTOKN (the delimiter after an item).
constexpr int kTokenOpen = 1, kTokenClose = 2, kTokenSemicolon = 3, kTokenComma = 4, kTokenEquals = 5, kTokenOr = 6,
              kTokenAnd = 7, kTokenNot = 8, kTokenGt = 9, kTokenNe = 14, kTokenPlus = 15, kTokenMinus = 16,
              kTokenTimes = 17, kTokenDivide = 18, kTokenPower = 19, kTokenEnd = 20;
constexpr int kTokenItemChars = 255;

// A word of the compiler's own, beside those of function code: the end of a compiled expression.
// (The logical negation, kNotWord, the type check turns into a negation word.)
constexpr int kEndOfExpression = -5;

// The register of "?", the marker of an absent value.
constexpr int kAbsentValueRegister = 44;

// The next item of text (from position, not beyond last) and the delimiter after it: item without
// blanks, its length, the token code; status 1 when the item did not fit. position is left after
// the delimiter (after a dotted operator's closing ".", after the second "*" of "**").
void NXTOKN(std::string_view text, int last, int& position, std::span<char> item, int& length, int& code, int& status);

// Rewrites V(a), V(a,b), I(x), T(x), Q(x) (the letters of kinds) into the internal names V#a#,
// (V#a#-V#b#) in place; last grows. False when the statement would no longer fit its buffer
// (message 3 recorded).
bool PRESCN(StatementText& text, int& last, std::string_view kinds);

// Compiles the expression from position to last into KF from KFTOP + 1, ending with -5. Local
// names are the name-store slots firstLocal..lastLocal (the last left out when owner <= 0); owner
// names the function being compiled. The flags are set (never cleared) for a dependence on time
// and on frequency. Errors go through ERRMSG; callers test KSTAT.
void RHSIDE(std::string_view text, int last, int& position, int firstLocal, int lastLocal, int owner, int& timeFlag,
            int& frequencyFlag);

// The logical type check of code(from..to) (1-based positions of the span): false on a mismatch of
// logical and numeric values; every -99 becomes -100.
bool BOOLOK(std::span<int> code, int from, int to, int workSize);

// The number of operands that the operator word -c takes.
int VARCLS(int c);
// The argument count of the call word of function n in compiled code. LAPLACE always carries its
// gain in front of the written arguments (0 when none is written).
int CallArgumentCount(int n);

// For each call word -op in code (1-based positions), in order of position: the starts of its
// arguments (start(0) the first argument's) and, in start(count), the call word's position.
struct ArgumentStarts {
  int start[8] = {};
};
int RHSLST(int op, std::span<const int> code, std::span<ArgumentStarts> calls);

// Compiles one expression as an anonymous function. function: -1 on entry for the procedure form;
// on return the (possibly shared) function number. type: the argument count on entry; on return
// with 1000 and 2000 added for time and frequency dependence.
void MACODE(std::string_view text, int last, int& position, int firstLocal, int lastLocal, int& function, int& type);
// The earlier functions known to the sharing of MACODE are forgotten (a new decoding).
void ResetFunctionSharing();

// What QUOSCN did with the quoted texts of a statement.
enum class QuotedTextScan {
  kReplaced,         // every one (or there were none)
  kTableFull,        // the quoted-text table is full
  kBuiltinArgument,  // a quoted text is an argument of a built-in function
  kTooLong           // the rewritten statement would not fit the buffer, which is left as it was
};
// Replaces quoted values and arguments of the statement buffer (1..last) by string-register names.
QuotedTextScan QUOSCN(int& last);
// Rewrites INTEGRAL(f,(x=a,b)) of the statement buffer into INTEGRAL(f, x ,a,b ) and marks x.
void INTARG(int last);

}  // namespace tirmex
