/*
 * Checks the number reader, the item cutter, the card-image text routines and KONVAL against fixed
 * texts. The number and item rules are tables whose rows run through NUMVAL and ITEM; the other
 * tests call their routines directly. Results come back through reference arguments and caller's
 * buffers as well as return values, so many tests preset these to filler values that the expected
 * results cannot be confused with. Text positions count from 1 throughout, while the C++ indices
 * used to build the texts count from 0. Only the KONVAL test needs a decoded session, because it
 * reads and fills the register table.
 */
#include "engine/compiler/items_and_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "compiler_session.hpp"
#include "engine/compiler/statement_reader.hpp"

namespace tirmex {
namespace {

// The integer field is compared only when the kind is kIntegerNumber, so the 0 in the real rows is
// a filler. The value field is compared for both kinds.
struct NumberCase {
  const char* text;
  int kind;
  double value;
  int integer;
};

// The number rules: scale suffixes ("M" mega, "m" milli), exponent letters, integers above 32766
// turning real, and the texts that are not numbers.
constexpr NumberCase kNumbers[] = {
    {"12", kIntegerNumber, 12, 12},    {"12.", kRealNumber, 12, 0},      {"1.2E1", kRealNumber, 12, 0},
    {"0.012k", kRealNumber, 12, 0},    {"4.7K", kRealNumber, 4700, 0},   {"32766", kIntegerNumber, 32766, 32766},
    {"32767", kRealNumber, 32767, 0},  {"99999", kRealNumber, 99999, 0}, {".5", kRealNumber, 0.5, 0},
    {"-3", kIntegerNumber, -3, -3},    {"+5", kIntegerNumber, 5, 5},     {"-2.5k", kRealNumber, -2500, 0},
    {"2.5MC", kRealNumber, 2.5e-6, 0}, {"3MG", kRealNumber, 3e6, 0},     {"3ML", kRealNumber, 3e-3, 0},
    {"1e-12", kRealNumber, 1e-12, 0},  {"1.5E+3", kRealNumber, 1500, 0}, {"1D2", kRealNumber, 100, 0},
    {"1E099", kRealNumber, 1e99, 0},   {"1M", kRealNumber, 1e6, 0},      {"1m", kRealNumber, 1e-3, 0},
    {"7W", kRealNumber, 7e-3, 0},      {"2f", kRealNumber, 2e-15, 0},    {"2F", kRealNumber, 2e-15, 0},
    {"3p", kRealNumber, 3e-12, 0},     {"3P", kRealNumber, 3e-12, 0},    {"4N", kRealNumber, 4e-9, 0},
    {"4n", kRealNumber, 4e-9, 0},      {"5u", kRealNumber, 5e-6, 0},     {"5U", kRealNumber, 5e-6, 0},
    {"6k", kRealNumber, 6e3, 0},       {"1G", kRealNumber, 1e9, 0},      {"1T", kRealNumber, 1e12, 0},
    {"1MEG", kNotANumber, 0, 0},       {"10uF", kNotANumber, 0, 0},      {"5d3", kNotANumber, 0, 0},
    {"1E100", kNotANumber, 0, 0},      {"2.2.2", kNotANumber, 0, 0},     {"k5", kNotANumber, 0, 0},
    {"M5", kNotANumber, 0, 0},         {"E5", kNotANumber, 0, 0},        {"1E", kNotANumber, 0, 0},
    {"1E+", kNotANumber, 0, 0},        {"1k5", kNotANumber, 0, 0},       {"12ab", kNotANumber, 0, 0},
    {"1 2", kNotANumber, 0, 0},        {"-", kNotANumber, 0, 0},         {"", kNotANumber, 0, 0},
};

TEST(Numbers, NumvalFollowsTheNumberRules) {
  for (const NumberCase& c : kNumbers) {
    // No row expects -7, so an output that NUMVAL leaves unset shows up as a mismatch.
    double real = -7;
    float shortReal = -7;
    int integer = -7;
    int kind = NUMVAL(c.text, static_cast<int>(std::strlen(c.text)), real, shortReal, integer);
    EXPECT_EQ(kind, c.kind) << c.text;
    // A wrong kind has already been reported above, and for a text that is no number the outputs
    // carry no promise.
    if (kind == kNotANumber || c.kind == kNotANumber) continue;
    EXPECT_DOUBLE_EQ(real, c.value) << c.text;
    EXPECT_FLOAT_EQ(shortReal, static_cast<float>(c.value)) << c.text;
    if (kind == kIntegerNumber) {
      EXPECT_EQ(integer, c.integer) << c.text;
    }
  }
}

TEST(Numbers, NumvalReadsOnlyTheGivenLength) {
  double real;
  float shortReal;
  int integer;
  // The text goes on with digits after the given length, so reading past it would give 12345
  // instead of 12.
  EXPECT_EQ(NUMVAL("12345", 2, real, shortReal, integer), kIntegerNumber);
  EXPECT_EQ(integer, 12);
}

TEST(Numbers, SufvalTakesTheLongestSuffix) {
  int power = 0;
  // Two suffix characters and the terminating null that EXPECT_STREQ relies on.
  char suffix[3];
  ASSERT_EQ(SUFVAL("MC", power, suffix), 1);
  EXPECT_EQ(power, -6);
  EXPECT_STREQ(suffix, "MC");
  ASSERT_EQ(SUFVAL("M", power, suffix), 1);
  EXPECT_EQ(power, 6);
  EXPECT_STREQ(suffix, "M");
  ASSERT_EQ(SUFVAL("MEG", power, suffix), 1);  // only "M" matches; NUMVAL then refuses the rest
  EXPECT_STREQ(suffix, "M");
  // An exponent letter counts as a match but scales by nothing itself: the power stays 0 and the
  // -3 is not taken into it.
  ASSERT_EQ(SUFVAL("e-3", power, suffix), 1);
  EXPECT_EQ(power, 0);
  // The lower-case "d" is no exponent letter, in line with the rows where "1D2" is 100 and "5d3"
  // is no number.
  EXPECT_EQ(SUFVAL("d", power, suffix), 0);
  EXPECT_EQ(SUFVAL(" ", power, suffix), 0);
}

TEST(Numbers, ConvertNumberItemUsesTheSameRules) {
  double v = 0;
  EXPECT_TRUE(ConvertNumberItem("1m", v));
  EXPECT_DOUBLE_EQ(v, 1e-3);
  EXPECT_TRUE(ConvertNumberItem("12", v));
  EXPECT_DOUBLE_EQ(v, 12);
  EXPECT_FALSE(ConvertNumberItem("1MEG", v));
  EXPECT_FALSE(ConvertNumberItem("abc", v));
}

// The result is 1 for an item, 0 for none and -1 for an item longer than the capacity. The
// delimiter field is the index, from 1, of the delimiter that ended the item, or one more than
// their number when the text ended first. A found delimiter is stepped over: "A+B" is cut at
// column 2 and reading goes on at 3.
struct ItemCase {
  const char* text;
  int position;
  const char* delimiters;
  const char* skip;
  int capacity;
  int result;
  const char* item;
  int delimiter;
  int positionAfter;
};

// A sign after an exponent letter ends the item only if the item is no number so far: "1.5E+3+X"
// is cut at column 7, but "X1E+3" at column 4. With room for 3, "ABCDE" gives "ABC", yet the
// position still moves to 6, past the whole item.
constexpr ItemCase kItems[] = {
    {"A+B", 1, "+", "", 10, 1, "A", 1, 3},
    {"1.5E+3+X", 1, "+", "", 10, 1, "1.5E+3", 1, 8},
    {"1.5D-3-2", 1, "-", "", 10, 1, "1.5D-3", 1, 8},
    {"X1E+3", 1, "+", "", 10, 1, "X1E", 1, 5},
    {"A B,C", 1, ",", " ", 10, 1, "AB", 1, 5},
    {"  AB", 1, ",", " ", 10, 1, "AB", 2, 5},
    {"ABCDE", 1, ",", "", 3, -1, "ABC", 2, 6},
    {"A,B", 3, ",", "", 10, 1, "B", 2, 4},
    {"A,B", 4, ",", "", 10, 0, "", 2, 4},
    {"A,B", 0, ",", "", 10, 0, "", 2, 0},
    {"A,B", 1, "", "", 10, 1, "A,B", 1, 4},
};

TEST(Items, ItemCutsTheTextAtItsDelimiters) {
  for (const ItemCase& c : kItems) {
    std::string item(static_cast<std::size_t>(c.capacity), '?');
    int position = c.position, length = -1, delimiter = -1;
    std::string_view text(c.text);
    int result = ITEM(text, static_cast<int>(text.size()), position, std::span<char>(item.data(), item.size()), length,
                      delimiter, c.delimiters, c.skip);
    EXPECT_EQ(result, c.result) << c.text;
    if (result != 0) {
      EXPECT_EQ(item.substr(0, static_cast<std::size_t>(length)), c.item) << c.text;
    }
    EXPECT_EQ(delimiter, c.delimiter) << c.text;
    EXPECT_EQ(position, c.positionAfter) << c.text;
  }
}

TEST(Items, ItemBlanksTheRestOfTheItem) {
  // Old characters in the buffer make it visible that ITEM clears everything after the two it
  // stores.
  FixedText<8> item("XXXXXXXX");
  int position = 1, length = 0, delimiter = 0;
  ITEM("AB", 2, position, item, length, delimiter, ",", "");
  EXPECT_EQ(item.View(), "AB      ");
}

// A text of two card images with a pattern across the boundary.
std::string TwoCards() {
  // Two cards of 80 columns: indices 78 and 79 are the last two columns of the first card, index
  // 80 is the first column of the second.
  std::string text(160, ' ');
  text[78] = 'X';
  text[79] = 'Y';
  text[80] = 'Z';
  text[100] = 'Q';
  return text;
}

TEST(CardImages, SearchAndCopyAcrossCardBoundaries) {
  std::string text = TwoCards();
  // The pattern must lie wholly inside the limits: a start at 80 misses the X in column 79, and an
  // end at 80 misses the Z in column 81.
  EXPECT_EQ(STMPOS("XYZ", 1, 160, text), 79);
  EXPECT_EQ(STMPOS("XYZ", 80, 160, text), 0);
  EXPECT_EQ(STMPOS("XYZ", 1, 80, text), 0);

  char result[10];
  TXTSUB(79, 83, text, std::span<char>(result, 10));
  EXPECT_EQ(std::string(result, 10), "XYZ       ");
  TXTSUB(79, 83, std::string_view(text).substr(0, 80), std::span<char>(result, 10));
  EXPECT_EQ(std::string(result, 10), "XY        ");  // a single card: nothing beyond column 80

  char destination[10];
  std::memset(destination, '.', 10);
  // From column 8 only three of the ten columns are left, so D and E are dropped.
  TXTPUT("ABCDE", 8, std::span<char>(destination, 10));
  EXPECT_EQ(std::string(destination, 10), ".......ABC");
  TXTCPY(text, 79, 81, std::span<char>(destination, 10), 1);
  EXPECT_EQ(std::string(destination, 3), "XYZ");

  int position = -1;
  char c = '?';
  // The search starts just after the Z, skips blanks and stops at the Q; the backward search below
  // starts just before the Q and finds the Z. Position 0 with a null character means that only
  // blanks were met.
  CHNEXT(text, 82, 160, position, c);
  EXPECT_EQ(position, 101);
  EXPECT_EQ(c, 'Q');
  CHPREV(text, 1, 100, position, c);
  EXPECT_EQ(position, 81);
  EXPECT_EQ(c, 'Z');
  CHNEXT(text, 102, 160, position, c);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(c, '\0');
}

TEST(CardImages, IstextWrapsWithinTheLine) {
  std::string line(80, ' ');
  line[77] = 'X';
  line[78] = 'Y';
  line[79] = 'Z';
  line[0] = 'A';
  line[1] = 'B';
  // The number is the column where the text must end, and the result is the column where it
  // starts. Column 82 folds back to column 2 of the 80, so "XYZAB" runs from 78 over the edge. An
  // end given as plain 2 does not wrap backwards.
  EXPECT_EQ(ISTEXT(line, 82, "XYZAB"), 78);
  EXPECT_EQ(ISTEXT(line, 80, "XYZ"), 78);
  EXPECT_EQ(ISTEXT(line, 80, "XYA"), 0);
  EXPECT_EQ(ISTEXT(line, 2, "XYZAB"), 0);
}

TEST(CardImages, TxtlevComparesTheParentheses) {
  StatementBuffer = "F(A,(B)";
  EXPECT_TRUE(TXTLEV(1, 7));
  StatementBuffer = "F(A)";
  EXPECT_FALSE(TXTLEV(1, 4));
  StatementBuffer = "F((*)";
  // This text also has one more opening than closing parenthesis, yet the answer is false, so a
  // plain count of the two would not do.
  EXPECT_FALSE(TXTLEV(1, 5));
}

TEST(CardImages, AdigitStaysInItsEightColumns) {
  char text[8];
  int position = 0;
  std::memset(text, ' ', 8);
  // The number is set flush right and the position is its first column: three digits in eight
  // columns start at 6. Of nine digits the leading one is lost.
  ADIGIT(123, std::span<char>(text, 8), position);
  EXPECT_EQ(std::string(text, 8), "     123");
  EXPECT_EQ(position, 6);
  std::memset(text, ' ', 8);
  ADIGIT(0, std::span<char>(text, 8), position);
  EXPECT_EQ(position, 8);
  std::memset(text, ' ', 8);
  ADIGIT(123456789, std::span<char>(text, 8), position);
  EXPECT_EQ(std::string(text, 8), "23456789");
  EXPECT_EQ(position, 1);
  std::memset(text, ' ', 8);
  ADIGIT(-42, std::span<char>(text, 8), position);
  EXPECT_EQ(std::string(text, 8), "     -42");
}

TEST(CardImages, DigvalAndEchlin) {
  EXPECT_EQ(DIGVAL('0'), 0);
  EXPECT_EQ(DIGVAL('9'), 9);
  EXPECT_EQ(DIGVAL('a'), -1);
  char text[15];
  // Unlike ADIGIT, the number starts at the first character and ends with a null.
  ECHLIN(-42, text);
  EXPECT_STREQ(text, "-42");
  ECHLIN(25000, text);
  EXPECT_STREQ(text, "25000");
}

class Konval : public CompilerSession {};

TEST_F(Konval, OperandTextsBecomeRegisterCodes) {
  StartSession();
  PutDescription("$$DES\n$NET:\nEND;\n$$STOP\n");
  ASSERT_TRUE(Decode());
  ResumeDecoding();
  const int b = RUNCOM.CodeBoundary;

  FixedText<32> text("1 0k");
  // The length goes in as 4 and comes back as 3, because KONVAL squeezes the blank out of the
  // caller's text.
  int length = 4;
  int code = KONVAL(text, length);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(text.View().substr(0, 3), "10k");
  ASSERT_GT(code, b + 5000);
  // Codes above the boundary stand for registers, and the code less the boundary is the index into
  // VV.
  EXPECT_DOUBLE_EQ(VV(code - b), 10000.0);
  FixedText<32> again("10000");
  length = 5;
  EXPECT_EQ(KONVAL(again, length), code);  // pooled once

  struct NameCase {
    const char* text;
    int code;
  };
  // A code of 0 means that the text is no known single operand; the name of 32 characters is
  // refused with -2 instead.
  const NameCase names[] = {
      {"PI", b + 12}, {"STR#0001", b + 46}, {"A(1)", 0},
      {"X*Y", 0},     {"NOSUCH", 0},        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456", -2},
  };
  for (const NameCase& n : names) {
    FixedText<40> t(n.text);
    int len = static_cast<int>(std::strlen(n.text));
    EXPECT_EQ(KONVAL(t, len), n.code) << n.text;
  }

  // A full register table leaves no room for the new constant 1.25, which gives -1. This comes
  // last because the session has no free register afterwards.
  RUNCOM.registerCount = RUNCOM.registerLimit;
  FixedText<32> full("1.25");
  length = 4;
  EXPECT_EQ(KONVAL(full, length), -1);
}

}  // namespace
}  // namespace tirmex
