// The numeric and text services of the real-time display: nice axis ranges, decade scales of a
// logarithmic axis, the values table's headings and the name lists the dialogs read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/analyses/display_data.hpp"
#include "engine/frame/runcom.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

TEST(AxisRange, NiceLinearRanges) {
  struct Case {
    int n;
    double xmin, xmax, lo, hi;
  };
  const Case cases[] = {
      {10, 0.0, 7.3, 0.0, 10.0},
      {10, 5.0, 5.0, 0.0, 10.0},     // one value: 0.5 to 9.5 first
      {10, -7.3, 0.0, -10.0, 0.0},
      {10, 0.0, 0.0, -1e-30, 1e-30},  // nothing but zero
      {10, 1.0, 2.0, 1.0, 2.0},
      {10, 0.15, 0.85, 0.0, 1.0},
      {10, -3.0, 4.0, -5.0, 5.0},
      // Spans beyond what the plot's single precision keeps are held at +-1e36.
      {10, 0.0, 1e37, -1e36, 1e36},
  };
  for (const Case& c : cases) {
    double lo = 0, hi = 0;
    AXRANG(c.n, c.xmin, c.xmax, lo, hi);
    const double tolerance = 1e-9 * std::max(std::fabs(c.hi - c.lo), 1e-30);
    EXPECT_NEAR(lo, c.lo, tolerance) << c.xmin << " " << c.xmax;
    EXPECT_NEAR(hi, c.hi, tolerance) << c.xmin << " " << c.xmax;
    // The range holds the data and its width is a nice multiple of the divisions.
    if (c.xmax > c.xmin && c.xmax < 1e36) {
      EXPECT_LE(lo, c.xmin);
      EXPECT_GE(hi, c.xmax);
    }
  }
}

TEST(AxisScale, DecadesOfALogarithmicAxis) {
  struct Case {
    double xmin, xmax;
    int lo, hi;
    bool scaled;
  };
  const Case cases[] = {
      {0.002, 350.0, -3, 3, true}, {1.0, 100.0, 0, 2, true},  // 100 is its own decade's top
      {1.0, 101.0, 0, 3, true},    {0.0, 50.0, -1, 2, true},  // no decade reaches 0: three below the top
      {1e-20, 1.0, -3, 0, true},                              // at most ten decades down, else three
      {1.0, 0.0, 0, 0, false},     {-1.0, 10.0, 0, 0, false},
  };
  for (const Case& c : cases) {
    int lo = 0, hi = 0;
    EXPECT_EQ(AXSCAL(c.xmin, c.xmax, lo, hi), c.scaled) << c.xmin << " " << c.xmax;
    if (!c.scaled) continue;
    EXPECT_EQ(lo, c.lo) << c.xmin << " " << c.xmax;
    EXPECT_EQ(hi, c.hi) << c.xmin << " " << c.xmax;
  }
}

class DisplayTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPollScript();
    saved_ = DisplayData.cw;
    DisplayData.cw = 2;
  }
  void TearDown() override { DisplayData.cw = saved_; }
  static void Curves(std::vector<std::string> labels) {
    DisplayWindowData& w = DisplayData.window(2);
    w.NC = static_cast<int>(labels.size());
    for (int c = 1; c <= kDisplayCurves; ++c) w.LABEL(c).Blank();
    for (int c = 1; c <= w.NC; ++c) w.LABEL(c).Set(labels[static_cast<std::size_t>(c - 1)]);
  }
  int saved_ = 0;
};

TEST_F(DisplayTexts, ShortLabelsAreCentredInOneHeadingLine) {
  Curves({"TIME", "V(OUT)"});
  COLHED();
  ASSERT_EQ(ShownCalls().tableHeaders.size(), 1u);
  const std::string line = ShownCalls().tableHeaders[0].substr(2);  // after "0:"
  EXPECT_EQ(ShownCalls().tableHeaders[0].substr(0, 2), "0:");
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.find("TIME"), 5u);    // column 6
  EXPECT_EQ(line.find("V(OUT)"), 20u);  // column 21
}

TEST_F(DisplayTexts, LongLabelsAreNumberedOnLinesOfTheirOwn) {
  Curves({"TIME", "A_VERY_LONG_NAME_OF_A_NODE"});
  COLHED();
  const std::vector<std::string> expected = {"0:#0: TIME", "0:#1: A_VERY_LONG_NAME_OF_A_NODE",
                                             "0:      #0              #1   "};
  EXPECT_EQ(ShownCalls().tableHeaders, expected);
}

TEST_F(DisplayTexts, TheDialogsNameListsAndTheParameterSet) {
  DisplayAnalysisData& a = DisplayData.analysis(2);
  a.NPAR = 2;
  a.PNAME(1).Set("RL");
  a.PNAME(1)(3) = '\0';
  a.PNAME(2).Set("GAIN");
  a.VAL(1) = 1e3;
  a.VAL(2) = 2.0;
  char names[64];
  int count = 0;
  double values[10];
  DSPPAR(names, sizeof names, count, values);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(names), std::string("RL\1GAIN"));
  EXPECT_EQ(values[1], 2.0);
  const double applied[10] = {5e3, 3.0};
  DSPPST(applied, 1);
  EXPECT_EQ(a.VAL(1), 5e3);
  EXPECT_EQ(DisplayData.parameterSetFlag, 1);
  DisplayData.parameterSetFlag = 0;
  a.NPAR = 0;
  int xaxis = -1, logx = -1, flags[5];
  DisplayData.window(2).XAXIS = 1;
  DSPWIN(xaxis, logx, flags);
  EXPECT_EQ(xaxis, 1);
  DisplayData.window(2).XAXIS = 0;
}

}  // namespace
}  // namespace tirmex
