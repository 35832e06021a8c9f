/*
 * Cuts description text into items and turns them into numbers or register codes. NUMVAL does the
 * numeric work, with SUFVAL reading the scale suffix, and KONVAL builds on it: a number goes to
 * the literal pool, other text is looked up among the register names. GTNEXT works on the shared
 * StatementBuffer and may read further statements, overwriting it. The remaining functions search,
 * copy and format card text and keep no state.
 */
#include "engine/compiler/items_and_numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {
namespace {

// A suffix of up to 7 characters and its signed power of ten in three characters; the blank entry
// ends the table. "M" is mega and "m" milli; "E", "D" and "e" (power 0) are exponent letters.
constexpr const char* ScaleSuffixTable[23] = {
    "f      -15", "F      -15", "p      -12", "P      -12", "N      -09", "n      -09", "N      -09", "u      -06",
    "U      -06", "m      -03", "W      -03", "E      000", "D      000", "e      000", "k      003", "K      003",
    "M      006", "MC     -06", "MG     006", "ML     -03", "G      009", "T      012", "          ",
};
constexpr int kSuffixWidth = 7;

// An empty set is given as an empty text or one whose first character is NUL.
std::string_view SetOf(std::string_view set) { return set.empty() || set[0] == '\0' ? std::string_view() : set; }

bool InSet(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// The power starts at column 8 of the entry, with a minus sign or a hundreds digit: -09 gives -9
// and 006 gives 6. The blank closing entry must not be passed in.
int PowerOf(const char* entry) {
  const char* p = entry + kSuffixWidth;
  int value = (p[1] - '0') * 10 + (p[2] - '0');
  if (p[0] == '-') return -value;
  return (p[0] - '0') * 100 + value;
}

double TimesPowerOfTen(double value, int k) {
  // Dividing by an exact power of ten rounds a negative scale once, as the literal is written.
  if (k >= 0) return value * std::pow(10.0, k);
  return value / std::pow(10.0, -k);
}

}  // namespace

int DIGVAL(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

int ITEM(std::string_view text, int last, int& position, std::span<char> item, int& length, int& delimiter,
         std::string_view delimiters, std::string_view skip) {
  delimiters = SetOf(delimiters);
  skip = SetOf(skip);
  // Preset to one past the set, which is what the caller sees when the item runs up to last
  // without a delimiter.
  delimiter = static_cast<int>(delimiters.size()) + 1;
  length = 0;
  if (position < 1 || position > last) return 0;
  std::fill(item.begin(), item.end(), ' ');
  int result = 1;
  // A digit as the first "previous" keeps the numeric mark alive while the first character is
  // handled.
  char previous = '0';
  while (position <= last && InSet(skip, TextAt(text, position))) ++position;
  char first = TextAt(text, position);
  bool numeric = DIGVAL(first) >= 0 || first == '.';
  while (position <= last) {
    char c = TextAt(text, position);
    ++position;
    // Skipped characters are dropped inside the item as well as before it.
    if (InSet(skip, c)) continue;
    std::size_t k = delimiters.find(c);
    if (k != std::string_view::npos) {
      // A sign right after an exponent letter belongs to the number. With a minus as delimiter,
      // 1E-5-2 gives the item 1E-5, while AE-5 stops at AE because it does not start like a
      // number.
      bool exponentSign = numeric && (c == '+' || c == '-') &&
                          (previous == 'E' || previous == 'D' || previous == 'e' || previous == 'd');
      if (!exponentSign) {
        delimiter = static_cast<int>(k) + 1;
        return result;
      }
    }
    if (length < static_cast<int>(item.size())) {
      item[static_cast<std::size_t>(length)] = c;
      ++length;
    } else {
      // Reading goes on after the item is full, so the position still ends up behind the
      // delimiter.
      result = -1;
    }
    // The test looks at the character before this one, so an exponent letter clears the mark only
    // after the sign that may follow it has been judged.
    if (DIGVAL(previous) < 0 && previous != '.') numeric = false;
    previous = c;
  }
  return result;
}

int SUFVAL(std::string_view text, int& power, char (&suffix)[3]) {
  power = 0;
  suffix[0] = suffix[1] = suffix[2] = '\0';
  // Widths run from long to short so that ML is not taken for M. Text beyond its end reads as
  // blank, which lets ML match the full width of its entry; MX falls back to M at width 1.
  for (int w = kSuffixWidth; w >= 1; --w) {
    for (const char* entry : ScaleSuffixTable) {
      if (entry[0] == ' ') break;
      bool match = true;
      for (int i = 0; i < w && match; ++i) match = entry[i] == TextAt(text, i + 1);
      for (int i = w; i < kSuffixWidth && match; ++i) match = entry[i] == ' ';
      if (!match) continue;
      power = PowerOf(entry);
      // The suffix array was zeroed, so a NUL in its second place tells NUMVAL that the suffix has
      // one character.
      for (int i = 0; i < w && i < 2 && entry[i] != ' '; ++i) suffix[i] = entry[i];
      return 1;
    }
  }
  return 0;
}

int NUMVAL(std::string_view text, int length, double& real, float& shortReal, int& integer) {
  real = 0;
  shortReal = 0;
  integer = 0;
  if (length > static_cast<int>(text.size())) length = static_cast<int>(text.size());
  if (length < 1) return kNotANumber;
  int p = 1;
  bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') p = 2;
  // A text that begins like a suffix is a name.
  char lead = TextAt(text.substr(0, static_cast<std::size_t>(length)), p);
  if (lead == ' ') return kNotANumber;
  for (const char* entry : ScaleSuffixTable)
    if (entry[0] == lead) return kNotANumber;

  double value = 0;
  bool isReal = false;
  int decimals = 0;
  int scale = 0;  // the suffix's power or the signed exponent
  for (; p <= length; ++p) {
    char c = text[static_cast<std::size_t>(p - 1)];
    int d = DIGVAL(c);
    if (d >= 0) {
      // Digits on both sides of the point build one whole number, and decimals remembers how many
      // came after it.
      value = value * 10 + d;
      if (isReal) ++decimals;
      continue;
    }
    if (c == '.') {
      if (isReal) return kNotANumber;
      isReal = true;
      continue;
    }
    isReal = true;
    int power = 0;
    char suffix[3];
    std::string_view rest = text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(length - p + 1));
    if (SUFVAL(rest, power, suffix) == 0) return kNotANumber;
    int width = suffix[1] == '\0' ? 1 : 2;
    if (power != 0) {
      // A scale suffix must be the last thing in the text, so 2k is a number but 2k5 and 2kV are
      // not.
      if (p + width - 1 != length) return kNotANumber;
      scale = power;
      break;
    }
    // An exponent letter: an optional sign and one or two digits up to the end.
    int q = p + 1;
    bool minus = false;
    if (q <= length && (text[static_cast<std::size_t>(q - 1)] == '+' || text[static_cast<std::size_t>(q - 1)] == '-')) {
      minus = text[static_cast<std::size_t>(q - 1)] == '-';
      ++q;
    }
    // An exponent letter with no digit after it, as in 1E or 1E+, is not a number.
    if (q > length) return kNotANumber;
    int exponent = 0;
    for (; q <= length; ++q) {
      int e = DIGVAL(text[static_cast<std::size_t>(q - 1)]);
      // The check comes before the digit is added, which keeps the exponent at 99 or less: in
      // 1E123 it is already 12 when the 3 arrives.
      if (e < 0 || exponent > 9) return kNotANumber;
      exponent = exponent * 10 + e;
    }
    scale = minus ? -exponent : exponent;
    break;
  }
  // A whole number above 32766 is treated as real: 40000 returns kRealNumber and leaves integer at
  // 0.
  if (!isReal && value > 32766) isReal = true;
  int kind;
  if (isReal) {
    // Suffix and decimals are combined into one scaling step: 2.5m has value 25, scale -3 and one
    // decimal, so 25 is divided by 10000 to give 0.0025.
    real = TimesPowerOfTen(value, scale - decimals);
    kind = kRealNumber;
  } else {
    real = value;
    integer = static_cast<int>(std::floor(value + 0.1));
    kind = kIntegerNumber;
  }
  if (negative) {
    real = -real;
    integer = -integer;
  }
  shortReal = static_cast<float>(real);
  return kind;
}

int KONVAL(std::span<char> text, int& length) {
  if (length > static_cast<int>(text.size())) length = static_cast<int>(text.size());
  int n = 0;
  // Blanks are squeezed out in place and the freed tail is blanked, so the caller's text and
  // length agree afterwards.
  for (int i = 0; i < length; ++i)
    if (text[static_cast<std::size_t>(i)] != ' ')
      text[static_cast<std::size_t>(n++)] = text[static_cast<std::size_t>(i)];
  for (int i = n; i < length; ++i) text[static_cast<std::size_t>(i)] = ' ';
  length = n;
  std::string_view operand(text.data(), static_cast<std::size_t>(n));
  // A name that starts with STR# and has at least eight characters is exempt from the operator
  // test, which its # would otherwise fail.
  bool stringRegister = n >= 8 && operand.substr(0, 4) == "STR#";
  if (!stringRegister && operand.find_first_of("%#(),*/") != std::string_view::npos) return 0;
  if (n > kSlotNameMax) return -2;
  double real;
  float shortReal;
  int integer;
  if (NUMVAL(operand, n, real, shortReal, integer) != kNotANumber) {
    int reg = 0;
    // INSCON supplies the place of the number in the pool; 0 is passed on as the "pool full"
    // result.
    INSCON(real, reg);
    return reg == 0 ? -1 : RegisterCode(reg);
  }
  int low = RUNCOM.rangeStart(5);
  int top = RUNCOM.rangeTop(5);
  int position = 0;
  // A name whose attribute word is negative is not a usable register name: look further on.
  while (low <= top && SYMSRC(operand, low, top, position, kForward, kSearch) == 1) {
    if (II(position) >= 0) return RegisterCode(position - RUNCOM.rangeStart(5) + 1);
    // Restarting just after the rejected entry moves the search forward each time, so the loop
    // ends.
    low = position + 1;
  }
  return 0;
}

int GTNEXT(int length, int readerResult) {
  FixedText<kCardWidth> item;
  int position = 1, itemLength = 0, delimiter = 0;
  // With no delimiters and blanks skipped, the item is the whole statement without its blanks, so
  // E N D also counts as END.
  ITEM(StatementBuffer.View(), length, position, item, itemLength, delimiter, "", " ");
  if (itemLength == 3 && item.View().substr(0, 3) == "END") {
    // In this range the dollar sign has not been reached yet, so statements are read and dropped
    // up to it. After a result of 2 or -2 it is already behind the reader, and reading on would
    // swallow the next subsection.
    if (readerResult >= -1 && readerResult <= 1) {
      int result = 0;
      do {
        int n = 0;
        result = NEXTA1(n, ";$", " ");
        if (RUNCOM.KSTAT <= 0) return 5;
      } while (result != 2 && result != -2 && result != 3);
      // The end of the input was met during the skipping, so it is recorded before success is
      // returned.
      if (result == 3) SetEndOfInput(true);
    }
    return 1;
  }
  if (length == 0) return readerResult == 3 ? 4 : 2;
  return 3;
}

int STMPOS(std::string_view pattern, int from, int last, std::string_view text) {
  int m = static_cast<int>(pattern.size());
  if (m == 0) return 0;
  if (last > static_cast<int>(text.size())) last = static_cast<int>(text.size());
  if (from < 1) from = 1;
  // The whole pattern must fit between from and last; a match that would run past last is not
  // found.
  for (int p = from; p + m - 1 <= last; ++p)
    if (text.compare(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(m), pattern) == 0) return p;
  return 0;
}

void TXTSUB(int first, int last, std::string_view text, std::span<char> result) {
  std::fill(result.begin(), result.end(), ' ');
  int cards = static_cast<int>(text.size()) / kCardWidth;
  if (first < 1) return;
  int card = (first - 1) / kCardWidth + 1;
  // The copy reaches at most to the end of the card after the one holding first: from position 75
  // of a text of several cards it stops at 160.
  int limit = (card < cards ? card + 1 : card) * kCardWidth;
  if (last > limit) last = limit;
  std::size_t k = 0;
  for (int p = first; p <= last && k < result.size(); ++p) result[k++] = TextAt(text, p);
}

// Columns outside the destination are passed over while the source moves on, so a copy starting at
// 0 loses only its first character.
void TXTCPY(std::string_view source, int from, int to, std::span<char> destination, int at) {
  for (int p = from; p <= to; ++p, ++at)
    if (at >= 1 && at <= static_cast<int>(destination.size()))
      destination[static_cast<std::size_t>(at - 1)] = TextAt(source, p);
}

void TXTPUT(std::string_view string, int at, std::span<char> destination) {
  TXTCPY(string, 1, static_cast<int>(string.size()), destination, at);
}

// Finds the first non-blank character in the range. Position 0 with a NUL character means that the
// range holds only blanks or is empty; CHPREV answers the same way from the other end.
void CHNEXT(std::string_view text, int low, int high, int& position, char& c) {
  for (int p = std::max(low, 1); p <= high && p <= static_cast<int>(text.size()); ++p) {
    if (TextAt(text, p) != ' ') {
      position = p;
      c = TextAt(text, p);
      return;
    }
  }
  position = 0;
  c = '\0';
}

void CHPREV(std::string_view text, int low, int high, int& position, char& c) {
  for (int p = std::min(high, static_cast<int>(text.size())); p >= low && p >= 1; --p) {
    if (TextAt(text, p) != ' ') {
      position = p;
      c = TextAt(text, p);
      return;
    }
  }
  position = 0;
  c = '\0';
}

// Compares the numbers of opening and closing parentheses, not their order, so ")(" counts as
// level. An asterisk in the range gives false at once.
bool TXTLEV(int from, int to) {
  int opened = 0, closed = 0;
  for (int p = from; p <= to; ++p) {
    char c = TextAt(StatementBuffer.View(), p);
    if (c == '*') return false;
    if (c == '(') ++opened;
    if (c == ')') ++closed;
  }
  return opened != closed;
}

int ISTEXT(std::string_view line, int end, std::string_view pattern) {
  int m = static_cast<int>(pattern.size());
  int start = end - m + 1;
  if (m == 0 || start < 1) return 0;
  for (int i = 0; i < m; ++i) {
    // Positions wrap at the card width: a three-character pattern ending at 82 starts at 80 and is
    // compared with columns 80, 1 and 2.
    int column = (start + i - 1) % kCardWidth + 1;
    if (TextAt(line, column) != pattern[static_cast<std::size_t>(i)]) return 0;
  }
  return start;
}

void ADIGIT(int n, std::span<char> text, int& position) {
  // Only the eight columns of the field are written: a negative n gets its sign, a longer number
  // keeps its last digits.
  long v = n < 0 ? -static_cast<long>(n) : n;
  int column = 8;
  // The loop body runs at least once, so zero is written as one digit. For -47 the digits go to
  // columns 7 and 8, the sign to 6, and position becomes 6.
  do {
    if (column >= 1 && column <= static_cast<int>(text.size()))
      text[static_cast<std::size_t>(column - 1)] = static_cast<char>('0' + v % 10);
    v /= 10;
    --column;
  } while (v > 0 && column >= 1);
  if (n < 0 && column >= 1) {
    if (column <= static_cast<int>(text.size())) text[static_cast<std::size_t>(column - 1)] = '-';
    --column;
  }
  position = column + 1;
}

}  // namespace tirmex

namespace tirmex {

bool ConvertNumberItem(std::string_view item, double& value) {
  // Trailing blanks go first, because NUMVAL would take one after the digits for an unknown suffix
  // and refuse the number. On failure value is left unchanged.
  item = TrimRight(item);
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  if (NUMVAL(item, static_cast<int>(item.size()), real, shortReal, integer) == kNotANumber) return false;
  value = real;
  return true;
}

}  // namespace tirmex
