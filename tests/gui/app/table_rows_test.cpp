// The rows of the Values and Numerical Integration tables and the step log behind the latter:
// the row texts against their fixed layouts, the log's growth and its refusal, rows asked for
// lines that hold no record, and the narrow form in which the log keeps step lengths and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gui/app/curve_store.hpp"
#include "gui/app/table_rows.hpp"
#include "gui/app/table_windows.hpp"
#include "tests/support/allocation_failure.hpp"

namespace {

using tirmex::AppendStepLog;

int Append(int step, int substitutions = 0, int factorizations = 0, int modifications = 0, int order = 0,
           double time = 0.0, double h = 0.0, double error = 0.0) {
  const std::int32_t s = step, u = substitutions, f = factorizations;
  const std::uint8_t m = static_cast<std::uint8_t>(modifications), k = static_cast<std::uint8_t>(order);
  return AppendStepLog(s, u, f, m, k, time, h, error);
}

class TableRows : public ::testing::Test {
 protected:
  void SetUp() override {
    tirmex::ResetStepLog();
    tirmex::ResetCurveStore();
  }
  void TearDown() override {
    tirmex::ResetStepLog();
    tirmex::ResetCurveStore();
    tirmex::test::NothrowAllocationsBeforeFailure() = -1;
  }
  // A sample table of `curves` dependent curves holding the given rows.
  static void Samples(int curves, const float* rows, int count) {
    tirmex::InitCurveStore(0, 0, curves, 1e38);
    const int stride = curves + 1;
    for (int r = 0; r < count; ++r) {
      float* row = tirmex::NewSampleRow();
      ASSERT_NE(row, nullptr);
      std::copy(rows + r * stride, rows + (r + 1) * stride, row);
      ++tirmex::CurveStore().sampleCount;
    }
  }
};

TEST_F(TableRows, AStepRowFollowsItsFixedColumns) {
  ASSERT_EQ(Append(12, 3, 2, 0, 2, 0.001, 0.00005, 0.00000012), 1);
  // %7d %7d %7d %8d %6d %15.8e %11.4e %11.4e, written out by hand.
  const std::string expected = std::string("     12") + " " + "      3" + " " + "      2" + " " + "       0" + " " +
                               "     2" + " " + " 1.00000000e-03" + " " + " 5.0000e-05" + " " + " 1.2000e-07";
  EXPECT_EQ(std::string(tirmex::StepLogRowText(0)), expected);
  EXPECT_EQ(std::strlen(tirmex::StepLogRowText(0)), 79u);
}

TEST_F(TableRows, TheLogKeepsEightBitsOfModificationsAndOrder) {
  ASSERT_EQ(Append(1, 1, 1, 255, 6), 1);
  const tirmex::StepLogRecord r = tirmex::StepLogAt(0);
  EXPECT_EQ(r.diagonalModifications, 255);
  EXPECT_EQ(r.order, 6);
  EXPECT_EQ(std::string(tirmex::StepLogRowText(0)).substr(24, 15), "     255      6");
}

TEST_F(TableRows, ValuesRowsTakeOneFieldPerCurve) {
  const float one[] = {0.5f, 0.25f};
  Samples(1, one, 1);
  EXPECT_EQ(std::string(tirmex::ValuesRowText(0)), " 5.000000e-01    2.500000e-01");
  EXPECT_EQ(std::strlen(tirmex::ValuesRowText(0)), 29u);
  const float four[] = {1.0f, 2.0f, -3.0f, 4.0f, 1e-3f};
  Samples(4, four, 1);
  EXPECT_EQ(std::strlen(tirmex::ValuesRowText(0)), 77u);
  EXPECT_EQ(std::string(tirmex::ValuesRowText(0)).substr(29, 16), "   -3.000000e+00");
}

TEST_F(TableRows, RowsOfLinesWithoutARecordAreEmpty) {
  const float two[] = {0.0f, 1.0f, 1.0f, 2.0f};
  Samples(1, two, 2);
  ASSERT_EQ(Append(0), 1);
  struct Case {
    int line;
    bool values;
    bool step;
  };
  // The table may count more lines than the log or the plot hold: those rows stay empty.
  const Case cases[] = {{-1, false, false}, {0, true, true}, {1, true, false}, {2, false, false}, {1000, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(std::strlen(tirmex::ValuesRowText(c.line)) > 0, c.values) << c.line;
    EXPECT_EQ(std::strlen(tirmex::StepLogRowText(c.line)) > 0, c.step) << c.line;
  }
}

TEST_F(TableRows, AValuesTableOfNoCurveKeepsThePreviousRow) {
  const float one[] = {0.5f, 0.25f};
  Samples(1, one, 1);
  const std::string before = tirmex::ValuesRowText(0);
  tirmex::CurveStore().stride = 1;
  EXPECT_EQ(std::string(tirmex::ValuesRowText(0)), before);
  tirmex::CurveStore().stride = 6;
  EXPECT_EQ(std::string(tirmex::ValuesRowText(0)), before);
}

TEST_F(TableRows, TheLogGrowsABlockAtATimeKeepingItsRecords) {
  constexpr int kBlock = tirmex::kStepLogBlockRecords;
  EXPECT_EQ(tirmex::StepLogCapacity(), 0);
  ASSERT_EQ(Append(0, 0, 0, 0, 0, 0.0), 1);
  EXPECT_EQ(tirmex::StepLogCapacity(), kBlock);
  for (int i = 1; i < kBlock; ++i) ASSERT_EQ(Append(i, 2 * i, i / 3, i % 7, 1 + i % 5, i * 1e-6, 1e-6, 1e-9), 1);
  EXPECT_EQ(tirmex::StepLogCapacity(), kBlock);
  ASSERT_EQ(Append(kBlock, 0, 0, 0, 0, kBlock * 1e-6), 1);  // the block is full: the next one is taken
  EXPECT_EQ(tirmex::StepLogCapacity(), 2 * kBlock);
  EXPECT_EQ(tirmex::StepLogCount(), kBlock + 1);
  for (int i = 1; i <= kBlock; ++i) ASSERT_EQ(tirmex::StepLogAt(i).step, i);
  const tirmex::StepLogRecord r = tirmex::StepLogAt(500);
  EXPECT_DOUBLE_EQ(r.time, 500e-6);
  EXPECT_EQ(r.substitutions, 1000);
  EXPECT_EQ(r.factorizations, 166);
  EXPECT_EQ(r.diagonalModifications, 500 % 7);
  EXPECT_EQ(r.order, 1 + 500 % 5);
  EXPECT_EQ(r.stepLength, 1e-6);
  EXPECT_EQ(r.truncationError, 1e-9);
}

TEST_F(TableRows, ALogThatCannotGrowKeepsItsRecordsAndRefuses) {
  constexpr int kBlock = tirmex::kStepLogBlockRecords;
  for (int i = 0; i < kBlock; ++i) ASSERT_EQ(Append(i), 1);
  tirmex::test::NothrowAllocationsBeforeFailure() = 0;
  EXPECT_EQ(Append(kBlock), 0);
  EXPECT_EQ(tirmex::StepLogCount(), kBlock);
  EXPECT_EQ(tirmex::StepLogCapacity(), kBlock);
  EXPECT_EQ(tirmex::StepLogAt(kBlock - 1).step, kBlock - 1);
  EXPECT_EQ(std::strlen(tirmex::StepLogRowText(kBlock)), 0u);
  // The next growth that succeeds takes the record.
  EXPECT_EQ(Append(kBlock), 1);
  EXPECT_EQ(tirmex::StepLogCount(), kBlock + 1);
  EXPECT_EQ(tirmex::StepLogAt(kBlock).step, kBlock);
}

TEST_F(TableRows, TheLogIsClearedWithItsTableAndFreedWithThePlot) {
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(Append(i), 1);
  tirmex::FlushTableWindow(tirmex::kIntegrationTable);
  EXPECT_EQ(tirmex::StepLogCount(), 0);
  EXPECT_EQ(std::strlen(tirmex::StepLogRowText(0)), 0u);
  ASSERT_EQ(Append(7), 1);
  EXPECT_EQ(tirmex::StepLogAt(0).step, 7);
  tirmex::FreePlotBuffers();
  EXPECT_EQ(tirmex::StepLogCount(), 0);
  EXPECT_EQ(tirmex::StepLogCapacity(), 0);
  EXPECT_EQ(tirmex::StepLogAt(0).step, 0);
  // Flushing another table leaves the log alone.
  ASSERT_EQ(Append(1), 1);
  tirmex::FlushTableWindow(tirmex::kValuesTable);
  EXPECT_EQ(tirmex::StepLogCount(), 1);
}

// The log keeps the step length and the error in 32 bits as "%.4e" shows them: the row reads
// exactly what the value itself would print, at the edges of the rounding and of the range too.
TEST_F(TableRows, TheNarrowStepLengthAndErrorPrintAsTheValuesDo) {
  const double cases[] = {0.0,
                          -0.0,
                          1.0,
                          5e-5,
                          1.2e-7,
                          9.99995,        // rounds up into the next decade
                          9.99994999,     // stays in its decade
                          0.000999995,    // 1.0000e-03 from below
                          99999.5,
                          1.00005,        // not a tie in binary
                          1.03125,        // a tie in binary: to even
                          1.03135,
                          123456789.0,
                          -2.5e-300,
                          1.7976931348623157e308,
                          2.2250738585072014e-308,
                          4.9406564584124654e-324,  // the least subnormal
                          1e-320,
                          1e23,
                          9.9999e22,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  auto shown = [](double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%11.4e", v);
    return std::string(text);
  };
  for (double v : cases) EXPECT_EQ(shown(tirmex::ValueOfShownDigits(tirmex::ShownDigitsOf(v))), shown(v)) << shown(v);
  // Powers of ten and the values just below and above each, across the range of normal numbers (a
  // subnormal has too few bits left to hold five digits again).
  for (int e = -307; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, std::numeric_limits<double>::infinity()), p * 0.999995, p * 0.9999949999})
      ASSERT_EQ(shown(tirmex::ValueOfShownDigits(tirmex::ShownDigitsOf(v))), shown(v)) << e;
  }
  // Random values of every magnitude.
  std::mt19937_64 random(58);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int k = 0; k < 200000; ++k) {
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    ASSERT_EQ(shown(tirmex::ValueOfShownDigits(tirmex::ShownDigitsOf(v))), shown(v)) << k;
  }
}

}  // namespace
