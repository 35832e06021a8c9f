#pragma once
// The lexical rules of the description language: items, numbers with their scale suffixes, operand
// codes, the closing END of a subsection, and small utilities on texts of 80-column card images
// (position p is column (p - 1) mod 80 + 1 of card image (p - 1) / 80 + 1). Positions count from 1;
// a position outside a text reads as a blank and is never written.
#include <span>
#include <string_view>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kCardWidth = 80;

// Number kinds of NUMVAL.
constexpr int kNotANumber = 0;
constexpr int kRealNumber = 1;
constexpr int kIntegerNumber = 2;

// Character p (from 1) of a text, blank outside it.
inline char TextAt(std::string_view text, long p) {
  return p >= 1 && p <= static_cast<long>(text.size()) ? text[static_cast<std::size_t>(p - 1)] : ' ';
}

template <int N>
std::span<char> Writable(FixedText<N>& text) {
  return std::span<char>(text.Data(), N);
}

// Takes the next item of text from position up to last: 1 taken, -1 taken but longer than the
// item (the excess dropped), 0 nothing taken (position outside 1..last). delimiter: its index in
// the delimiter set, or the set's length + 1 when the item ended at last. The position is left
// after the delimiter.
int ITEM(std::string_view text, int last, int& position, std::span<char> item, int& length, int& delimiter,
         std::string_view delimiters, std::string_view skip);
template <int N>
int ITEM(std::string_view text, int last, int& position, FixedText<N>& item, int& length, int& delimiter,
         std::string_view delimiters, std::string_view skip) {
  return ITEM(text, last, position, Writable(item), length, delimiter, delimiters, skip);
}

// The kind of the first `length` characters of text as a number (0 none, 1 real, 2 integer), with
// its value; `integer` is meaningful for kind 2 only.
int NUMVAL(std::string_view text, int length, double& real, float& shortReal, int& integer);
// 1 when text begins with a suffix of the scale suffix table (the longest wins): its power of ten
// and the suffix itself (at most 2 characters kept).
int SUFVAL(std::string_view text, int& power, char (&suffix)[3]);
// 0 to 9 for a decimal digit, -1 otherwise.
int DIGVAL(char c);
// A register code for an operand text (a pooled number or a name of the register-name range), 0
// when it is neither, -1 when the literal pool is full, -2 when longer than 31 characters. The text
// and its length are rewritten without blanks.
int KONVAL(std::span<char> text, int& length);
template <int N>
int KONVAL(FixedText<N>& text, int& length) {
  return KONVAL(Writable(text), length);
}
// After a statement of a subsection: 1 the statement was END (the reader now stands after the "$"
// that follows), 2 an empty statement, 3 any other statement, 4 an empty statement at the end of
// the input, 5 the run was stopped while reading.
int GTNEXT(int length, int readerResult);

// Card-image utilities.
int STMPOS(std::string_view pattern, int from, int last, std::string_view text);
void TXTSUB(int first, int last, std::string_view text, std::span<char> result);
void TXTCPY(std::string_view source, int from, int to, std::span<char> destination, int at);
void TXTPUT(std::string_view string, int at, std::span<char> destination);
void CHNEXT(std::string_view text, int low, int high, int& position, char& c);
void CHPREV(std::string_view text, int low, int high, int& position, char& c);
bool TXTLEV(int from, int to);
int ISTEXT(std::string_view line, int end, std::string_view pattern);
void ADIGIT(int n, std::span<char> text, int& position);

}  // namespace tirmex
