#include "engine/frame/engineering_format.hpp"

#include <gtest/gtest.h>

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

}  // namespace
