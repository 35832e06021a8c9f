#include "platform/edit_descriptors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::EditA;
using platform::EditD;
using platform::EditE;
using platform::EditF;
using platform::EditI;

struct Case {
  std::string got;
  const char* expected;
};

TEST(EditDescriptors, FieldsAsTheListingWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // Iw: right-aligned, asterisks when too wide.
      {EditI(42, 5), "   42"},
      {EditI(-42, 3), "-42"},
      {EditI(123456, 5), "*****"},
      {EditI(-1234, 4), "****"},
      {EditI(0, 1), "0"},
      // Fw.d: the leading zero goes only when the field needs the room; rounding; negative zero.
      {EditF(0.5, 4, 2), "0.50"},
      {EditF(0.5, 3, 2), ".50"},
      {EditF(-0.5, 4, 2), "-.50"},
      {EditF(12.345, 10, 2), "     12.35"},
      {EditF(2.675, 6, 1), "   2.7"},
      {EditF(-0.001, 7, 2), "  -0.00"},
      {EditF(123456.0, 5, 1), "*****"},
      {EditF(1234567.0, 16, 0), "        1234567."},
      // Ew.d without scale factor: 0.ddddE+xx.
      {EditE(123.456, 10, 3), " 0.123E+03"},
      {EditE(-0.000123, 12, 4), " -0.1230E-03"},
      {EditE(-0.000123, 10, 4), "-.1230E-03"},
      {EditE(0.0, 10, 4), "0.0000E+00"},
      {EditE(1e100, 12, 4), "  0.1000+101"},
      // 1PEw.d: one digit before the point, d after it.
      {EditE(1.0, 20, 13, 1), " 1.0000000000000E+00"},
      {EditE(-2.5e-7, 15, 8, 1), "-2.50000000E-07"},
      {EditE(0.0, 15, 8, 1), " 0.00000000E+00"},
      {EditE(9.99999999999e5, 11, 3, 1), "  1.000E+06"},
      {EditE(1.0, 6, 3, 1), "******"},
      // Dw.d with 1P.
      {EditD(1.5e-5, 12, 5, 1), " 1.50000D-05"},
      {EditD(-3.25, 11, 4, 1), "-3.2500D+00"},
      // Non-finite values.
      {EditF(inf, 10, 2), "  Infinity"},
      {EditF(-inf, 5, 2), " -Inf"},
      {EditE(std::nan(""), 8, 2), "     NaN"},
      // Aw: the first w characters, or right-aligned.
      {EditA("ABCDEF", 3), "ABC"},
      {EditA("AB", 4), "  AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace

namespace {

using platform::FormatItem;
using platform::WriteFormatList;

std::vector<std::string> Written(const char* format, const std::vector<FormatItem>& items, int expectedFault = 0) {
  std::vector<std::string> lines;
  EXPECT_EQ(WriteFormatList(format, items, lines), expectedFault) << format;
  return lines;
}
FormatItem N(double v) { return {false, v, {}}; }
FormatItem T(std::string_view t) { return {true, 0.0, t}; }

TEST(FormatLists, DumpRecordsWithTheirSeparators) {
  struct Row {
    const char* format;
    std::vector<FormatItem> items;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      // The dump defaults: the separator after each value but the last, scale factor 1P in force.
      {"1P,500(E11.4,A)", {N(1.23456), T("\t"), N(-7.5), T("\t"), N(0.0)},
       {" 1.2346E+00\t-7.5000E+00\t 0.0000E+00"}},
      {"(500(A,A))", {T("V(OUT)"), T("\t"), T("I(R1)")}, {"V(OUT)\tI(R1)"}},
      // Fixed point after 0P, blanks after the separator, widths of A.
      {"0P,3(F8.3,A,2X)", {N(2.5), T(","), N(-1.0)}, {"   2.500,    -1.000"}},
      {"A4,I5", {T("AB"), N(42.0)}, {"  AB   42"}},
      // More items than the repeated group takes: the record goes on in a new line from the group,
      // the scale factor staying.
      {"1P,2(E11.4,A)", {N(1), T("\t"), N(2), T("\t"), N(3), T("\t"), N(4), T("\t"), N(5)},
       {" 1.0000E+00\t 2.0000E+00\t", " 3.0000E+00\t 4.0000E+00\t", " 5.0000E+00"}},
      // Without a group the whole list is taken up again.
      {"E11.4", {N(1), N(2)}, {" 0.1000E+01", " 0.2000E+01"}},
      // Nothing to write: one empty record.
      {"500(A,A)", {}, {""}},
  };
  for (const Row& row : rows) EXPECT_EQ(Written(row.format, row.items), row.lines) << row.format;
}

TEST(FormatLists, FaultsAreReportedNotWritten) {
  Written("500(A,A", {T("x")}, platform::kFormatSyntax);
  Written("(E11)", {N(1)}, platform::kFormatSyntax);
  Written("Q5", {N(1)}, platform::kFormatSyntax);
  Written("0(A)", {T("x")}, platform::kFormatSyntax);
  Written("999999(A)", {T("x")}, platform::kFormatSyntax);
  Written("", {T("x")}, platform::kFormatSyntax);
  Written("E11.4", {T("x")}, platform::kFormatItemKind);
  Written("A", {N(1)}, platform::kFormatItemKind);
  Written("5X", {N(1)}, platform::kFormatNoField);
  // Nested counts of blanks or scale factors alone end with a fault instead of running away.
  Written("99999(99999(99999(1P)),A)", {T("x")}, platform::kFormatTooLong);
  Written("99999(99999(9999X),A)", {T("x")}, platform::kFormatTooLong);
}

}  // namespace

namespace {
TEST(EditDescriptors, WideFieldsKeepEveryDigit) {
  const std::string e = platform::EditE(1.5, 1006, 999, 1);
  ASSERT_EQ(e.size(), 1006u);
  EXPECT_EQ(e.substr(0, 6), " 1.500");
  EXPECT_EQ(e.substr(e.size() - 4), "E+00");
  const std::string f = platform::EditF(-2.25, 1004, 1000);
  ASSERT_EQ(f.size(), 1004u);
  EXPECT_EQ(f.substr(0, 7), " -2.250");
}
// The digits of E and F fields are the C library's correctly rounded ones: 1P,E(w,d) reads as
// printf's "%#.*E" and F(w,d) as "%#.*f", ties, subnormals and the extremes included.
TEST(EditDescriptors, DigitsAreThoseOfTheLibrarysFormattedPrint) {
  std::vector<double> values = {0.125, 0.375, 2.5, 1e23, 9.5, 0.05, 5e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, 123456789012345678.0, 0.1, 1.0 / 3.0};
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-95, 95);
  for (int k = 0; k < 400; ++k) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  char expected[512];
  for (const double v : values) {
    for (const double x : {v, -v}) {
      for (int d = 0; d <= 17; ++d) {
        SCOPED_TRACE(testing::Message() << x << " d=" << d);
        const int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
        if (std::abs(e) <= 98) {
          std::snprintf(expected, sizeof expected, "%#40.*E", d, x);
          EXPECT_EQ(EditE(x, 40, d, 1), expected);
        }
        // Without a scale factor: "0." and d digits, the exponent one higher; a field one short
        // loses the leading zero, one shorter still is stars (a negative value is one longer).
        if (d >= 1 && std::abs(e) <= 97) {
          char digits[64];
          std::snprintf(digits, sizeof digits, "%.*e", d - 1, std::fabs(x));
          std::string m = digits;
          const int exponent = std::atoi(m.c_str() + m.find('e') + 1) + 1;
          m = m.substr(0, m.find('e'));
          if (m.size() > 1) m.erase(1, 1);
          char tail[8];
          std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
          const std::string sign = x < 0 ? "-" : "";
          const std::string full = sign + "0." + m + tail, cut = sign + "." + m + tail;
          const int n = static_cast<int>(full.size());
          EXPECT_EQ(EditE(x, n + 2, d, 0), "  " + full);
          EXPECT_EQ(EditE(x, n, d, 0), full);
          EXPECT_EQ(EditE(x, n - 1, d, 0), cut);
          EXPECT_EQ(EditE(x, n - 2, d, 0), std::string(static_cast<std::size_t>(n - 2), '*'));
        }
        if (std::fabs(x) < 1e30) {
          std::snprintf(expected, sizeof expected, "%#.*f", d, x);
          const std::string f = expected;
          EXPECT_EQ(EditF(x, 60, d), std::string(60 - f.size(), ' ') + f);
        }
      }
    }
  }
  std::snprintf(expected, sizeof expected, "%#.0f", 1.7976931348623157e308);
  EXPECT_EQ(EditF(1.7976931348623157e308, 320, 0), std::string(320 - std::string(expected).size(), ' ') + expected);
}

}  // namespace
