#include "engine/frame/engineering_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Eng(double v, int w) {
  char text[20];
  tirmex::ENGFMT(text, v, w);
  return text;
}

TEST(EngineeringFormat, ExamplesAndEdges) {
  struct Case {
    double value;
    int width;
    const char* text;
  } cases[] = {
      {0, 6, " 0.000"},          {0, 8, " 0.00000"},         {0, 12, " 0.000000000"},
      {1, 6, " 1.000"},          {1, 8, " 1.00000"},         {1, 12, " 1.000000000"},
      {12.5, 6, " 12.50"},       {12.5, 8, " 12.5000"},      {12.5, 12, " 12.50000000"},
      {1234.5, 6, " 1.23k"},     {1234.5, 8, " 1.2345k"},    {1234.5, 12, " 1.23450000k"},
      {0.5, 6, " 500.m"},        {0.5, 8, " 500.00m"},       {0.5, 12, " 500.000000m"},
      {-0.000123, 6, "-123.u"},  {-0.000123, 8, "-123.00u"}, {-0.000123, 12, "-123.000000u"},
      {4.7e13, 6, " 47.0T"},     {4.7e13, 8, " 47.000T"},    {4.7e13, 12, " 47.0000000T"},
      {2.5e20, 6, " 3e+20"},     {2.5e20, 8, " 250e+18"},    {2.5e20, 12, " 250.000e+18"},
      {3.3e-17, 6, " 3e-17"},    {3.3e-17, 8, " 33.e-18"},   {3.3e-17, 12, " 33.0000e-18"},
      // widths outside 6 to 16 are clamped
      {1, 3, " 1.000"},          {1, 20, " 1.0000000000000"},
      // rounding across a power of 1000
      {999999, 6, " 1.00M"},     {999999, 12, " 999.999000k"}, {0.99995, 6, " 1.000"},
      {1e-15, 6, " 1.00f"},      {9e-16, 6, " 9e-16"},       {-2.5e20, 7, "-3.e+20"},
      // rounding half away from zero
      {0.125, 7, " 125.0m"},     {1.0625, 6, " 1.063"},    {-1.0625, 6, "-1.063"},
      // exponents of three digits do not fit: overflow text, never a wrong number
      {1e100, 8, " 10.e+99"},   {1e105, 8, "********"},    {1e-120, 6, "******"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eng(c.value, c.width), c.text) << c.value << " width " << c.width;
}

// Values just below a power of ten that round up to it: the leading digit of the rounded value is
// written, whatever prefix or exponent it falls in (an axis ending at 10 ms read "0.000000m").
TEST(EngineeringFormat, ValuesJustBelowAPowerOfTenShowTheRoundedPower) {
  struct Case {
    double value;
    int width;
    const char* text;
  } cases[] = {
      {0.01f, 10, " 10.00000m"},      {0.01f, 12, " 9.99999978m"},  // the float itself, at 9 digits
      {0.00999999, 8, " 10.000m"},    {0.0099999, 6, " 10.0m"},     {9.99999e-5, 6, " 100.u"},
      {0.0000999999, 8, " 100.00u"},  {0.000999999, 8, " 1.0000m"}, {9.9999999e-6, 8, " 10.000u"},
      {9.9999999e-9, 8, " 10.000n"},  {9.9999999e-12, 8, " 10.000p"}, {9.9999999e-15, 8, " 10.000f"},
      {-9.9999999e-12, 8, "-10.000p"}, {9.9999999, 8, " 10.0000"},  {99.999999, 8, " 100.000"},
      {99999.999, 8, " 100.00k"},     {9.9999999e8, 8, " 1.0000G"}, {9.9999999e-17, 8, " 100e-18"},
      {9.9999999e16, 12, " 100.000e+15"}, {0.0999999999, 10, " 100.0000m"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eng(c.value, c.width), c.text) << c.value << " width " << c.width;
  // Every power of ten and every width: the double just below reads as the power itself; so does
  // the nearest single-precision value where the width shows at most 7 digits (widths 6 to 9).
  for (int e = -20; e <= 20; ++e) {
    char power[16];
    std::snprintf(power, sizeof power, "1e%d", e);
    const double p = std::strtod(power, nullptr);
    for (int w = 6; w <= 16; ++w) {
      EXPECT_EQ(Eng(std::nextafter(p, 0.0), w), Eng(p, w)) << power << " width " << w;
      EXPECT_EQ(Eng(-std::nextafter(p, 0.0), w), Eng(-p, w)) << power << " width " << w;
      if (w <= 9) EXPECT_EQ(Eng(static_cast<float>(p), w), Eng(p, w)) << power << " width " << w;
    }
  }
}

// The plot keeps its limits in single precision: they read as the decimals they stand for.
TEST(EngineeringFormat, SinglePrecisionLimitsReadAsTheirDecimals) {
  struct Case {
    float value;
    int width;
    const char* text;
  } cases[] = {
      {0.01f, 12, " 10.0000000m"}, {0.01f, 10, " 10.00000m"}, {0.3f, 16, " 300.0000000000m"},
      {-2.5e-6f, 8, "-2.5000u"},   {1e10f, 8, " 10.000G"},   {0.0f, 6, " 0.000"},
      {1.2345678e-3f, 12, " 1.23456780m"},  // no shorter decimal reads back as this float
  };
  for (const auto& c : cases) {
    char text[20];
    tirmex::FormatEngineeringSingle(c.value, c.width, text);
    EXPECT_EQ(std::string(text), c.text) << c.value << " width " << c.width;
  }
}

}  // namespace
