#include "platform/edit_descriptors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
