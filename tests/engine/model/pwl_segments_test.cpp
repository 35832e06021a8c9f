#include "engine/evaluation/pwl_segments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/frame/function_code.hpp"
#include "engine/model/model_test_support.hpp"
#include "engine/solvers/solvers.hpp"

namespace tirmex::test {
namespace {

class PwlSegmentsTest : public ModelTest {
 protected:
  // A curve through the points (x, y); the code its table has as a function-table entry.
  static int Curve(const std::vector<std::pair<double, double>>& points) {
    std::vector<double> values;
    for (auto [x, y] : points) {
      values.push_back(x);
      values.push_back(y);
    }
    return -DefineTable(values);
  }
  // Evaluates element k at x as "PWL#" does, and checks that the line is the assumed segment's.
  static double At(int k, double x) {
    double slope = 0, intercept = 0;
    EXPECT_TRUE(PwlSegmentLine(k, x, slope, intercept));
    return slope * x + intercept;
  }
  static std::vector<int> Assumed() {
    std::vector<int> a;
    for (int k = 1; k <= PWLTAB.pwlElementCount; ++k) a.push_back(PWLTAB.assumedSegment(k));
    return a;
  }
};

// y = x^2 sampled at 0, 1, 2, 3: three chords.
const std::vector<std::pair<double, double>> kSquare = {{0, 0}, {1, 1}, {2, 4}, {3, 9}};

TEST_F(PwlSegmentsTest, SegmentsAreTheChordsOfTheCurve) {
  const int tables[] = {Curve(kSquare)};
  ASSERT_TRUE(INIPWL(1, tables));
  EXPECT_EQ(PWLTAB.firstSegment(1), 1);
  EXPECT_EQ(PWLTAB.firstSegment(2), 4);
  EXPECT_EQ(PWLTAB.combinationCount, 3);
  EXPECT_EQ(PWLTAB.combinationNumber, 1);
  // Chord i of x^2 from i - 1 to i: slope 2i - 1, value i^2 at its right end.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(PWLTAB.breakpoint(i), i);
    EXPECT_DOUBLE_EQ(PWLTAB.slope(i), 2.0 * i - 1.0);
    EXPECT_DOUBLE_EQ(PWLTAB.slope(i) * i + PWLTAB.intercept(i), i * i);
  }
  // Whatever x is, the element answers with the line of its assumed segment.
  EXPECT_DOUBLE_EQ(At(1, 2.5), 2.5);
  EXPECT_DOUBLE_EQ(PWLTAB.elementArgument(1), 2.5);
}

// A solve on segment 1 whose argument lies in segment 3 moves one combination at a time.
TEST_F(PwlSegmentsTest, CheckStepsThroughTheSegmentsUntilTheArgumentAgrees) {
  const int tables[] = {Curve(kSquare)};
  ASSERT_TRUE(INIPWL(1, tables));
  NXTRST();
  At(1, 2.5);
  EXPECT_EQ(NXTCHK(), 1);
  EXPECT_EQ(Assumed(), std::vector<int>{2});
  At(1, 2.5);
  EXPECT_EQ(NXTCHK(), 1);
  EXPECT_EQ(Assumed(), std::vector<int>{3});
  At(1, 2.5);
  EXPECT_EQ(NXTCHK(), 0);
  EXPECT_DOUBLE_EQ(At(1, 2.5), 5 * 2.5 - 6);
}

TEST_F(PwlSegmentsTest, ArgumentOnABreakpointBelongsToTheSegmentEndingThere) {
  const int tables[] = {Curve(kSquare)};
  ASSERT_TRUE(INIPWL(1, tables));
  NXTRST();
  At(1, 1.0);
  EXPECT_EQ(NXTCHK(), 0);
  EXPECT_EQ(Assumed(), std::vector<int>{1});
  // Beyond the last breakpoint the last segment holds the argument; before the first, the first.
  At(1, 1.0 + 1e-12);
  EXPECT_EQ(NXTCHK(), 1);
  At(1, -7.0);
  EXPECT_EQ(NXTCHK(), 1);  // segment 2 assumed, segment 1 needed: on to 3
  At(1, 50.0);
  EXPECT_EQ(NXTCHK(), 0);
}

// Element 1 changes fastest: its place value is 1, element 2's the segment count of element 1.
TEST_F(PwlSegmentsTest, CombinationsRunInMixedRadixOrderAndWrapAround) {
  const int tables[] = {Curve({{0, 0}, {1, 1}, {2, 0}}), Curve(kSquare)};
  ASSERT_TRUE(INIPWL(2, tables));
  EXPECT_EQ(PWLTAB.segmentCount(1), 2);
  EXPECT_EQ(PWLTAB.segmentCount(2), 3);
  EXPECT_EQ(PWLTAB.placeValue(1), 1);
  EXPECT_EQ(PWLTAB.placeValue(2), 2);
  EXPECT_EQ(PWLTAB.combinationCount, 6);
  const std::vector<std::vector<int>> order = {{2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {1, 1}, {2, 1}};
  int consistent = 1;
  long long combinations = 0;
  for (const auto& expected : order) {
    // Element 2 agrees with its segment; element 1 always needs the other one.
    At(2, PWLTAB.assumedSegment(2) - 0.5);
    At(1, PWLTAB.assumedSegment(1) == 1 ? 1.5 : 0.5);
    ASSERT_EQ(NXTSEG(consistent, combinations), 1);
    EXPECT_EQ(consistent, 0);
    EXPECT_EQ(combinations, 6);
    EXPECT_EQ(Assumed(), expected);
  }
}

TEST_F(PwlSegmentsTest, NoConvergenceWhenNoCombinationFits) {
  // A single segment: its one combination cannot be left.
  const int one[] = {Curve({{0, 0}, {1, 2}})};
  ASSERT_TRUE(INIPWL(1, one));
  NXTRST();
  At(1, 5.0);
  EXPECT_EQ(NXTCHK(), 0);  // beyond the last breakpoint the last (only) segment holds it
  // Two segments: one solve may try each once; the second disagreement has no combination left.
  const int two[] = {Curve({{0, 0}, {1, 1}, {2, 0}})};
  ASSERT_TRUE(INIPWL(1, two));
  NXTRST();
  At(1, 1.5);
  EXPECT_EQ(NXTCHK(), 1);
  At(1, 0.5);  // the argument moved back with the new line: segment 1 needed again
  EXPECT_EQ(NXTCHK(), -1);
  EXPECT_EQ(Assumed(), std::vector<int>{1});  // the new combination stays for the next solve
  NXTRST();
  At(1, 0.5);
  EXPECT_EQ(NXTCHK(), 0);
}

TEST_F(PwlSegmentsTest, ASingleCombinationIsNeverLeft) {
  // Two one-segment elements: one combination. An assumption that disagrees with it (here left
  // behind on purpose) has no other combination to go to: the search answers none set, keeps its
  // combination and its assumption, and the check answers that the segments are wrong.
  const int tables[] = {Curve({{0, 0}, {1, 2}}), Curve({{0, 1}, {2, 3}})};
  ASSERT_TRUE(INIPWL(2, tables));
  ASSERT_EQ(PWLTAB.combinationCount, 1);
  At(1, 0.5);
  At(2, 1.0);
  PWLTAB.assumedSegment(2) = 2;
  int consistent = 1;
  long long combinations = 0;
  EXPECT_EQ(NXTSEG(consistent, combinations), 0);
  EXPECT_EQ(consistent, 0);
  EXPECT_EQ(combinations, 1);
  EXPECT_EQ(PWLTAB.combinationNumber, 1);
  EXPECT_EQ(Assumed(), (std::vector<int>{1, 2}));
  NXTRST();
  EXPECT_EQ(NXTCHK(), -1);
  EXPECT_EQ(Assumed(), (std::vector<int>{1, 2}));
}

TEST_F(PwlSegmentsTest, WithoutElementsEveryCheckIsDone) {
  NXTRST();
  EXPECT_EQ(NXTCHK(), 0);
  double slope = 1, intercept = 1;
  EXPECT_FALSE(PwlSegmentLine(1, 0.0, slope, intercept));
  EXPECT_EQ(slope, 0.0);
  const int tables[] = {Curve(kSquare)};
  ASSERT_TRUE(INIPWL(1, tables));
  EXPECT_FALSE(PwlSegmentLine(0, 0.0, slope, intercept));
  EXPECT_FALSE(PwlSegmentLine(2, 0.0, slope, intercept));
  // The per-run reset clears the tables.
  ResetModelRecords(ResetKind::NextRun);
  EXPECT_EQ(PWLTAB.pwlElementCount, 0);
  EXPECT_EQ(PWLTAB.combinationCount, 0);
  EXPECT_FALSE(PwlSegmentLine(1, 0.0, slope, intercept));
}

// 33 curves of three segments: 3^33 combinations, beyond 32 bits, counted exactly.
TEST_F(PwlSegmentsTest, CombinationCountBeyondThirtyTwoBits) {
  const int t = Curve(kSquare);
  std::vector<int> tables(33, t);
  ASSERT_TRUE(INIPWL(33, tables.data()));
  EXPECT_EQ(PWLTAB.firstSegment(34), 100);
  long long expected = 1;
  for (int k = 1; k <= 33; ++k) expected *= 3;
  EXPECT_EQ(PWLTAB.combinationCount, expected);
  EXPECT_EQ(PWLTAB.placeValue(33), expected / 3);
  // The last element disagrees: the next combination changes element 1 only.
  At(33, 2.5);
  int consistent = 1;
  long long combinations = 0;
  EXPECT_EQ(NXTSEG(consistent, combinations), 1);
  EXPECT_EQ(combinations, expected);
  EXPECT_EQ(PWLTAB.assumedSegment(1), 2);
  EXPECT_EQ(PWLTAB.assumedSegment(33), 1);
}

// The tables hold 100 segments and 99 elements: one more is refused with its limit message.
TEST_F(PwlSegmentsTest, TablesRefuseOverflow) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i <= 100; ++i) points.push_back({i, i % 2});
  const int hundred[] = {Curve(std::vector(points.begin(), points.end()))};
  ASSERT_TRUE(INIPWL(1, hundred));
  EXPECT_EQ(PWLTAB.firstSegment(2), 101);
  points.push_back({101, 0});
  const int overflow[] = {Curve(points)};
  EXPECT_FALSE(INIPWL(1, overflow));
  EXPECT_EQ(ERRCOM.messageNumber, 212);
  EXPECT_EQ(PWLTAB.pwlElementCount, 0);

  RUNCOM.KSTAT = kRunning;
  const int line = Curve({{0, 0}, {1, 1}});
  std::vector<int> elements(kPwlElements, line);
  ASSERT_TRUE(INIPWL(kPwlElements, elements.data()));
  EXPECT_EQ(PWLTAB.firstSegment(kPwlElements + 1), 100);
  elements.push_back(line);
  EXPECT_FALSE(INIPWL(kPwlElements + 1, elements.data()));
  EXPECT_EQ(ERRCOM.messageNumber, 212);
}

// "PWL#" reads the element number from the register its second argument names (the number plus 0.1).
TEST_F(PwlSegmentsTest, BuiltinReadsTheAssumedSegment) {
  const int tables[] = {Curve(kSquare), Curve({{0, 1}, {4, -3}})};
  ASSERT_TRUE(INIPWL(2, tables));
  VV(5000) = B + 2 + 0.1;
  VV(5001) = 3.0;
  RUNCOM.IMODE = 2;
  EXPECT_DOUBLE_EQ(Evaluate(kFunctionPwl, {Reg(5001), Reg(5000)}, {}), 1.0 - 3.0);
  EXPECT_DOUBLE_EQ(PWLTAB.elementArgument(2), 3.0);
  VV(5000) = B + 1 + 0.1;
  PWLTAB.assumedSegment(1) = 2;
  EXPECT_DOUBLE_EQ(Evaluate(kFunctionPwl, {Reg(5001), Reg(5000)}, {}), 3 * 3.0 - 2);
}

}  // namespace
}  // namespace tirmex::test
