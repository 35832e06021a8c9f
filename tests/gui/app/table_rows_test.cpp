// The rows of the Values and Numerical Integration tables and the step log behind the latter:
// the row texts against their fixed layouts, the log's growth and its refusal, and rows asked for
// lines that hold no record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
  void SetUp() override { tirmex::ResetStepLog(); }
  void TearDown() override {
    tirmex::ResetStepLog();
    if (borrowed_) {
      tirmex::CurveStoreRecord& s = tirmex::CurveStore();
      s.values = savedValues_;
      s.stride = savedStride_;
      s.sampleCount = savedCount_;
    }
    tirmex::test::NothrowAllocationsBeforeFailure() = -1;
  }
  // A sample table of `curves` dependent curves over the given rows, held by the test.
  void Samples(int curves, const float* rows, int count) {
    tirmex::CurveStoreRecord& s = tirmex::CurveStore();
    borrowed_ = true;
    savedValues_ = s.values;
    savedStride_ = s.stride;
    savedCount_ = s.sampleCount;
    s.values = const_cast<float*>(rows);
    s.stride = curves + 1;
    s.sampleCount = count;
  }
  bool borrowed_ = false;
  float* savedValues_ = nullptr;
  int savedStride_ = 1;
  int savedCount_ = 0;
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
  const tirmex::StepLogRecord& r = tirmex::StepLogRecords()[0];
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
  tirmex::CurveStore().values = const_cast<float*>(four);
  tirmex::CurveStore().stride = 5;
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

TEST_F(TableRows, TheLogGrowsByAThousandBeforeItRunsOut) {
  EXPECT_EQ(tirmex::StepLogCapacity(), 1000);
  for (int i = 0; i < 996; ++i) ASSERT_EQ(Append(i, 0, 0, 0, 0, i * 1e-6), 1);
  EXPECT_EQ(tirmex::StepLogCapacity(), 1000);
  ASSERT_EQ(Append(996, 0, 0, 0, 0, 996e-6), 1);  // four free records left: grown first
  EXPECT_EQ(tirmex::StepLogCapacity(), 2000);
  EXPECT_EQ(tirmex::StepLogCount(), 997);
  for (int i = 0; i < 997; ++i) ASSERT_EQ(tirmex::StepLogRecords()[i].step, i);
  EXPECT_DOUBLE_EQ(tirmex::StepLogRecords()[500].time, 500e-6);
}

TEST_F(TableRows, ALogThatCannotGrowKeepsItsRecordsAndRefuses) {
  for (int i = 0; i < 996; ++i) ASSERT_EQ(Append(i), 1);
  tirmex::test::NothrowAllocationsBeforeFailure() = 0;
  EXPECT_EQ(Append(996), 0);
  EXPECT_EQ(tirmex::StepLogCount(), 996);
  EXPECT_EQ(tirmex::StepLogCapacity(), 1000);
  EXPECT_EQ(tirmex::StepLogRecords()[995].step, 995);
  // The next growth that succeeds takes the record.
  EXPECT_EQ(Append(996), 1);
  EXPECT_EQ(tirmex::StepLogCount(), 997);
}

TEST_F(TableRows, TheLogIsClearedWithItsTableAndFreedWithThePlot) {
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(Append(i), 1);
  tirmex::FlushTableWindow(tirmex::kIntegrationTable);
  EXPECT_EQ(tirmex::StepLogCount(), 0);
  EXPECT_EQ(std::strlen(tirmex::StepLogRowText(0)), 0u);
  ASSERT_EQ(Append(7), 1);
  EXPECT_EQ(tirmex::StepLogRecords()[0].step, 7);
  tirmex::FreePlotBuffers();
  EXPECT_EQ(tirmex::StepLogRecords(), nullptr);
  EXPECT_EQ(tirmex::StepLogCount(), 0);
  // The capacity reached stays for the next set-up.
  EXPECT_EQ(tirmex::StepLogCapacity(), 2000);
  // Flushing another table leaves the log alone.
  ASSERT_EQ(Append(1), 1);
  tirmex::FlushTableWindow(tirmex::kValuesTable);
  EXPECT_EQ(tirmex::StepLogCount(), 1);
}

}  // namespace
