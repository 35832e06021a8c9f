// The display window's settings as the real-time display reads and changes them through the
// bridge: split name lists, the sweep's stepping, the parameter values, and the axis arithmetic
// with limits that have no place on an axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/analyses/display_data.hpp"
#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"

namespace tirmex {
namespace {

// Sets up the global DisplayData record by hand and checks what the bridge functions read from it
// and write back to it. Window 2 is made the current one through cw, so the tests fill the window
// and analysis data of index 2 and the bridge calls name no window. The record is shared by the
// whole program, so it is saved, cleared and restored around each test. The axis arithmetic at the
// end needs none of this and is tested without the fixture.
class DisplayBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DisplayData;
    DisplayData = DisplayDataRecord{};
    DisplayData.cw = 2;
  }
  void TearDown() override { DisplayData = saved_; }
  static void Label(int c, const char* text) {
    FixedText<kDisplayLabelChars>& l = DisplayData.window(2).LABEL(c);
    // Labels are blank-padded fields counted from 1, with no terminating null of their own.
    l.Blank();
    for (int i = 0; text[i] != '\0'; ++i) l(i + 1) = text[i];
  }
  DisplayDataRecord saved_;
};

TEST_F(DisplayBridge, CurveLabelsLimitsAndPeriod) {
  DisplayWindowData& w = DisplayData.window(2);
  w.NC = 3;
  Label(1, "TIME");
  Label(2, "V(OUT)");
  Label(3, std::string(kDisplayLabelChars, 'A').c_str());  // a label filling its field
  w.LO(1) = 0.0f;
  w.HI(1) = 5e-3f;
  w.LO(2) = kNoLimit;
  w.HI(2) = -kNoLimit;
  w.LO(3) = -1.0f;
  w.HI(3) = 2.0f;
  DisplayData.period = 1.5f;
  float lo[5] = {}, hi[5] = {}, period = 0;
  const char* labels[5] = {};
  int count = 0;
  EXPECT_EQ(GetDisplayCurveLabels(lo, hi, count, labels, period), 3);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(labels[0], "TIME");
  EXPECT_STREQ(labels[1], "V(OUT)");
  // A label that fills its field leaves no room for a terminator there, yet the caller must still
  // get a terminated string of exactly kDisplayLabelChars characters.
  EXPECT_EQ(std::string(labels[2]), std::string(kDisplayLabelChars, 'A'));
  EXPECT_FLOAT_EQ(hi[0], 5e-3f);
  // The kNoLimit marker has to come through unchanged, since it is how the caller learns that a
  // curve has no lower limit.
  EXPECT_FLOAT_EQ(lo[1], kNoLimit);
  EXPECT_FLOAT_EQ(lo[2], -1.0f);
  EXPECT_FLOAT_EQ(period, 1.5f);
}

TEST_F(DisplayBridge, SweepStepsAndParametersTravelBothWays) {
  DisplayAnalysisData& a = DisplayData.analysis(2);
  a.step = 0.5;
  a.start = 1.0;
  a.stop = 2.0;
  a.factor = 0.0;
  a.count = 2;
  a.SNAME.Blank();
  a.SNAME(1) = 'R';
  a.SNAME(2) = '1';
  int count = -1;
  double values[4] = {};
  char name[kDisplayRangeNameBytes] = {};
  EXPECT_EQ(GetDisplayRange(count, values, name), 1);
  EXPECT_EQ(count, 2);
  // The array carries the step in values[0], the start in values[1] and the factor in values[3].
  EXPECT_DOUBLE_EQ(values[0], 0.5);
  EXPECT_DOUBLE_EQ(values[1], 1.0);
  EXPECT_DOUBLE_EQ(values[3], 0.0);
  EXPECT_STREQ(name, "R1");
  // The step number and the value are stored as passed; 1.5 is where the first step of 0.5 from
  // 1.0 arrives.
  SetDisplayAxisValue(1, 1.5);
  EXPECT_EQ(a.stepNumber, 1);
  EXPECT_DOUBLE_EQ(a.SWVAL, 1.5);
  // A step of zero means there is no sweep to read, even though the count is still 2.
  a.step = 0.0;
  EXPECT_EQ(GetDisplayRange(count, values, name), 0);

  // No parameters: the caller's names stay as they were.
  const char* names[10] = {"kept"};
  double parameters[10] = {};
  EXPECT_EQ(GetDisplayParameters(names, parameters), 0);
  EXPECT_STREQ(names[0], "kept");
  a.NPAR = 2;
  a.VAL(1) = 3.0;
  a.VAL(2) = 4.0;
  for (int i = 1; i <= 2; ++i) {
    a.PNAME(i).Blank();
    a.PNAME(i)(1) = static_cast<char>('A' + i - 1);
  }
  EXPECT_EQ(GetDisplayParameters(names, parameters), 2);
  EXPECT_STREQ(names[0], "A");
  EXPECT_STREQ(names[1], "B");
  EXPECT_DOUBLE_EQ(parameters[1], 4.0);
  const double changed[10] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  SetDisplayParameters(changed, 1);
  EXPECT_DOUBLE_EQ(a.VAL(1), 7.0);
  // All ten values are copied although NPAR is 2, so a caller must pass a full array of ten.
  EXPECT_DOUBLE_EQ(a.VAL(10), 16.0);
  EXPECT_EQ(DisplayData.parameterSetFlag, 1);
}

TEST_F(DisplayBridge, WindowAxesAndCurveEntries) {
  DisplayWindowData& w = DisplayData.window(2);
  w.XAXIS = 1;
  w.LOGX = 1;
  // Only the third flag differs, which shows that entries counts from 0: entries[2] is flags(3).
  for (int f = 1; f <= 6; ++f) w.flags(f) = f == 3 ? 3 : 1;
  int xCurve = -1, logFlag = -1, entries[5] = {};
  GetDisplayWindowAxes(xCurve, logFlag, entries);
  EXPECT_EQ(xCurve, 1);
  EXPECT_EQ(logFlag, 1);
  EXPECT_EQ(entries[2], 3);
  EXPECT_EQ(entries[4], 1);
}

TEST(DisplayAxisArithmetic, RangesAndDecadesInSinglePrecision) {
  struct Range {
    float lo, hi, wantLo, wantHi;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Range ranges[] = {
      {0.0f, 7.3f, 0.0f, 10.0f},
      {0.0f, 0.99326f, 0.0f, 1.0f},  // the RC step's samples
      {5.0f, 5.0f, 0.0f, 10.0f},
  };
  for (const Range& r : ranges) {
    float lo = -1, hi = -1;
    // Equal limits must still give an axis with some length: 5 to 5 widens to 0 to 10.
    WidenAxisRange(10, r.lo, r.hi, lo, hi);
    EXPECT_FLOAT_EQ(lo, r.wantLo) << r.lo << " " << r.hi;
    EXPECT_FLOAT_EQ(hi, r.wantHi) << r.lo << " " << r.hi;
  }
  // A limit with no place on an axis is handed back as it came, not rounded.
  float lo = 0, hi = 0;
  WidenAxisRange(10, 0.0f, inf, lo, hi);
  EXPECT_EQ(hi, inf);
  WidenAxisRange(10, std::nanf(""), 1.0f, lo, hi);
  EXPECT_TRUE(std::isnan(lo));

  struct Decades {
    double lo, hi;
    int result, low, high;
  };
  const Decades decades[] = {
      {0.1, 100.0, 1, -1, 2},
      {0.002, 350.0, 1, -3, 3},
      {-1.0, 10.0, 0, 7, 7},  // outputs unchanged
      {0.0, std::numeric_limits<double>::infinity(), 0, 7, 7},
      {std::nan(""), 10.0, 0, 7, 7},
  };
  for (const Decades& d : decades) {
    // 7 is no expected result of a successful call, so finding it afterwards proves that a refused
    // range left the outputs alone.
    int low = 7, high = 7;
    EXPECT_EQ(NiceAxisScale(d.lo, d.hi, low, high), d.result) << d.lo << " " << d.hi;
    // The low decade is rounded down and the high one up: 0.002 gives -3 and 350 gives 3, an axis
    // from 0.001 to 1000.
    EXPECT_EQ(low, d.low) << d.lo << " " << d.hi;
    EXPECT_EQ(high, d.high) << d.lo << " " << d.hi;
  }
}

}  // namespace
}  // namespace tirmex
