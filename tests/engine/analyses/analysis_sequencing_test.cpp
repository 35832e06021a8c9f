// The passes of a run: the sweep-count rule, the keyed display store, equation generation's range
// check, and the loop of passes under a scripted real-time display (sweep steps, the extrapolated
// start, Stop and a closed display).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/model/evaluation_session.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

TEST(SweepCount, IntervalsOfLinearAndLogarithmicRanges) {
  struct Case {
    double range[4];
    int n;
    double factor;
    double last;  // the last point: start + n step, or start factor^n
  };
  const Case cases[] = {
      {{1, 2, 0.3, 0}, 4, 0.0, 2.2},
      {{1, 10, 4, 0}, 3, 0.0, 13.0},
      {{1, 10, 3, 0}, 3, 0.0, 10.0},
      {{10, 1, -3, 0}, 3, 0.0, 1.0},            // downwards
      {{10, 1, 3, 0}, 3, 0.0, 1.0},             // a step pointing away from the stop is taken towards it
      {{1, 10, -3, 0}, 3, 0.0, 10.0},
      {{0, 0, 0, 0}, 0, 0.0, 0.0},
      {{5, 5, 0, 0}, 0, 0.0, 5.0},              // a single point steps nowhere
      {{1, 50, 10, 1}, 17, std::pow(10.0, 0.1), std::pow(10.0, 1.7)},
      {{10, 1000, 2, 1}, 4, std::sqrt(10.0), 1000.0},
      {{1, 10, 2.5, 1}, 3, std::pow(10.0, 1.0 / 3.0), 10.0},  // 2.5 points per decade round to 3
      {{0, 1e8, 1, 0}, 100000000, 0.0, 1e8},                 // the most steps a range may take
      {{1000, 10, 2, 1}, 4, 1.0 / std::sqrt(10.0), 10.0},    // a falling range steps down
      {{1e-10, 1e-20, 1, 1}, 10, 0.1, 1e-20},
  };
  for (const Case& c : cases) {
    double start = -1, stop = -1, step = -1, factor = -1;
    int n = -1;
    EXPECT_TRUE(STEPNO(c.range, start, stop, step, factor, n));
    EXPECT_EQ(n, c.n) << c.range[0] << " " << c.range[1];
    EXPECT_NEAR(factor, c.factor, 1e-12);
    EXPECT_EQ(start, c.range[0]);
    EXPECT_EQ(stop, c.range[1]);
    const double last = c.range[3] == 0 ? start + n * step : start * std::pow(factor, n);
    EXPECT_NEAR(last, c.last, 1e-9 * std::fabs(c.last) + 1e-12) << c.range[0] << " " << c.range[1];
  }
  {
    // The most steps of a logarithmic range: 4 decades of 2.5E7 points.
    double start = 0, stop = 0, step = 0, factor = 0;
    int n = 0;
    const double range[4] = {1, 1e4, 2.5e7, 1};
    EXPECT_TRUE(STEPNO(range, start, stop, step, factor, n));
    EXPECT_EQ(n, 100000000);
  }
  // Points of 10 to 1000 at 2 per decade.
  double start = 0, stop = 0, step = 0, factor = 0;
  int n = 0;
  const double range[4] = {10, 1000, 2, 1};
  ASSERT_TRUE(STEPNO(range, start, stop, step, factor, n));
  const double points[] = {10, std::sqrt(1000.0), 100, std::sqrt(100000.0), 1000};
  for (int j = 0; j <= n; ++j) EXPECT_NEAR(start * std::pow(factor, j), points[j], 1e-9 * points[j]);
}

TEST(SweepCount, RangesThatCannotBeSteppedAreRefused) {
  const double cases[][4] = {
      {1, 2, 0, 0},                         // zero step between different values
      {0, 10, 2, 1},                        // a logarithmic range from 0
      {-1, 10, 2, 1},                       // through zero
      {1, 10, 0, 1},                        // no point per decade
      {1, 10, 0.4, 1},                      // rounds to none
      {1, 10, -2, 1},
      {0, 1e300, 1e-300, 0},                // more points than anyone can step
      {0, 1e8 + 1, 1, 0},                   // one step more than the most
      {1, 100, 5e7 + 1, 1},
      {1, std::nan(""), 1, 0},
  };
  for (const auto& range : cases) {
    double start = 0, stop = 0, step = 0, factor = 7, n0 = 0;
    int n = 7;
    (void)n0;
    EXPECT_FALSE(STEPNO(range, start, stop, step, factor, n)) << range[0] << " " << range[1] << " " << range[2];
    EXPECT_EQ(n, 0);
    EXPECT_EQ(factor, 0.0);
  }
}

TEST(KeyedDisplayStore, RecordsAndListsOfOneRun) {
  ClearDisplayStore();
  double values[4] = {9, 9, 9, 9};
  int integer = 9;
  char name[kDisplayNameBytes] = "old";
  EXPECT_EQ(GetKeyedRecord(2, values, integer, name), 0);
  EXPECT_EQ(values[0], 0.0);
  EXPECT_EQ(integer, 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(StoreChanged(), 0);
  const double range[4] = {1, 3, 1, 0};
  StoreKeyedRecord(range, 42, 0x302, "RL");  // the key's low byte names the slot
  EXPECT_EQ(StoreChanged(), 1);
  ASSERT_EQ(GetKeyedRecord(2, values, integer, name), 1);
  EXPECT_EQ(values[1], 3.0);
  EXPECT_EQ(integer, 42);
  EXPECT_STREQ(name, "RL");
  integer = 5;
  EXPECT_EQ(GetKeyedRecord(-1, values, integer, name), 0);
  EXPECT_EQ(integer, 5);  // untouched
  for (const char* p : {"P1", "P2", "P3", "P4"}) AddKeyedListEntry(3, 10, 2, p);
  EXPECT_EQ(KeyedListCount(2), 3);  // the first addition's capacity holds
  EXPECT_EQ(KeyedListCount(1), 0);
  GetKeyedListEntry(2, 3, integer, name);
  EXPECT_STREQ(name, "P3");
  EXPECT_EQ(GetDefaultRecord(values, integer, name), 0);
  // A name longer than the record keeps its first 255 characters and a NUL.
  const std::string longName(400, 'X');
  StoreDefaultRecord(range, 1, longName.c_str());
  ASSERT_EQ(GetDefaultRecord(values, integer, name), 1);
  EXPECT_EQ(std::strlen(name), 255u);
  ClearDisplayStore();
  EXPECT_EQ(GetDefaultRecord(values, integer, name), 0);
  EXPECT_EQ(KeyedListCount(2), 0);
}

constexpr const char* kSweptNetwork =
    "Swept\n$$DES\n$CON:\nRL=1K;\nEND;\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1K;\nR2(OUT,0)=RL;\nC1(OUT,0)=1u;\nEND;\n"
    "$$D.C\n$OUT:\nV(OUT);\nEND;\n"
    "$$TRA\n$PAR:\nTIME=0,10m,10u;\nSWEEP(RL=1K,3K,1K);\nEND;\n$OUT:\nV(OUT)!;\nEND;\n$$STOP\n";

class AnalysisPasses : public EvaluationSession {
 protected:
  void TearDown() override {
    ScriptPauseRunDisplay(nullptr);
    EvaluationSession::TearDown();
  }
  static std::vector<std::vector<double>>& Starts() {
    static std::vector<std::vector<double>> starts;
    return starts;
  }
  // The display's hold after each pass: keeps the start vector of the next pass, applies the next
  // sweep value while there is one, then closes the display.
  static int Hold(int call, int& expired, int) {
    const std::span<double> start = RunVectorData(RunVector::kStart);
    Starts().emplace_back(start.begin(), start.begin() + Description.N);
    const DisplayAnalysisData& a = DisplayData.analysis(kTransientKind);
    if (call <= a.count) {
      DSPSTX(call, a.start + call * a.step);
      expired = 1;
      return 0;
    }
    return 1;
  }
};

TEST_F(AnalysisPasses, EachSweepPassStartsFromTheExtrapolatedResult) {
  ASSERT_TRUE(SetUpRun(kSweptNetwork)) << ERRCOM.messageNumber;
  // The transient's range is its output interval's.
  EXPECT_EQ(AnalysisInterval(kTransientKind).Start(), 0.0);
  EXPECT_NEAR(AnalysisInterval(kTransientKind).Stop(), 0.01, 1e-15);
  EXPECT_NEAR(CRVAL(), 0.01, 1e-15);
  ASSERT_EQ(DisplayData.cw, kTransientKind);
  ASSERT_EQ(DisplayData.analysis(kTransientKind).count, 2);
  Starts().clear();
  ScriptPauseRunDisplay(&AnalysisPasses::Hold);
  RUNCOM.IECHO = 1;
  Compute();
  EXPECT_GT(RUNCOM.KSTAT, 0) << ERRCOM.messageNumber;
  // Three passes (RL = 1k, 2k, 3k), then the display closes and the run ends.
  ASSERT_EQ(Starts().size(), 3u);
  EXPECT_EQ(RUNCOM.IECHO, 0);
  const int out = V("OUT");
  ASSERT_GT(out, 0);
  const auto divider = [](double rl) { return rl / (1000.0 + rl); };
  // After the first pass the start is the result; later ones extrapolate linearly.
  EXPECT_NEAR(Starts()[0][out - 1], divider(1000), 1e-9);
  EXPECT_NEAR(Starts()[1][out - 1], 2 * divider(2000) - divider(1000), 1e-9);
  EXPECT_NEAR(Starts()[2][out - 1], 2 * divider(3000) - divider(2000), 1e-9);
  EXPECT_EQ(VV(DisplayData.analysis(kTransientKind).SWIDX), 3000.0);
}

// Continue without a parameter set runs the analysis again; closing the display in the next hold
// ends the run instead of running it again with nobody left to stop it.
TEST_F(AnalysisPasses, ContinueRunsAgainAndAClosedDisplayEndsTheRun) {
  ASSERT_TRUE(SetUpRun(kSweptNetwork)) << ERRCOM.messageNumber;
  Starts().clear();
  ScriptPauseRunDisplay([](int call, int& expired, int) {
    Starts().emplace_back();
    expired = 0;
    return call == 1 ? 0 : 1;
  });
  RUNCOM.IECHO = 1;
  Compute();
  EXPECT_EQ(Starts().size(), 2u);
  EXPECT_EQ(RUNCOM.IECHO, 0);
  EXPECT_GT(RUNCOM.KSTAT, 0) << ERRCOM.messageNumber;
}

TEST_F(AnalysisPasses, BatchMakesOnePassAndAStopEndsTheLoop) {
  ASSERT_TRUE(SetUpRun(kSweptNetwork)) << ERRCOM.messageNumber;
  Starts().clear();
  ScriptPauseRunDisplay(&AnalysisPasses::Hold);
  // Batch: no hold is asked for.
  RUNCOM.IECHO = 0;
  Compute();
  EXPECT_EQ(PauseRunDisplayCount(), 0);
  EXPECT_GT(RUNCOM.KSTAT, 0) << ERRCOM.messageNumber;
  // A Stop polled during the pass ends the loop before the hold.
  RUNCOM.IECHO = 1;
  RUNCOM.KSTAT = kStopped;
  NumericalOperations();
  EXPECT_EQ(PauseRunDisplayCount(), 0);
  ReleaseAll();
}

TEST_F(AnalysisPasses, TheDisplayDataOfARun) {
  ASSERT_TRUE(SetUpRun(kSweptNetwork)) << ERRCOM.messageNumber;
  const DisplayWindowData& w = DisplayData.window(kTransientKind);
  EXPECT_EQ(w.NC, 2);
  EXPECT_EQ(w.LABEL(1).Trimmed(), "TIME");
  EXPECT_EQ(w.LABEL(2).Trimmed(), "V(OUT)");
  EXPECT_EQ(w.LO(1), 0.0f);
  EXPECT_FLOAT_EQ(w.HI(1), 0.01f);
  EXPECT_EQ(DisplayData.window(5).flags(2), 3);
  EXPECT_EQ(DisplayData.window(4).LABEL(1).Trimmed(), "FREQ");
  const DisplayAnalysisData& a = DisplayData.analysis(kTransientKind);
  EXPECT_EQ(a.SNAME.View().substr(0, 3), std::string_view("RL\0", 3));
  EXPECT_EQ(a.SWVAL, 1000.0);
  char label[kDisplayNameBytes];
  int length = 0;
  EXPECT_EQ(DSPVAL(label, length), 1000.0);
  EXPECT_STREQ(label, "RL= 1.000000D+03");
  EXPECT_EQ(length, 16);
  char name[32];
  int count = 0;
  double sweep[4];
  DSPRNG(name, count, sweep);
  EXPECT_STREQ(name, "RL");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(sweep[0], 1000.0);  // step, start, stop, factor
  EXPECT_EQ(sweep[1], 1000.0);
  EXPECT_EQ(sweep[2], 3000.0);
  char labels[64];
  float lo[5], hi[5], period = 0;
  DSPCRV(labels, sizeof labels, count, lo, hi, period);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(labels), std::string("TIME\1V(OUT)"));
  EXPECT_EQ(period, 1e38f);
}

TEST_F(AnalysisPasses, ARangeThatCannotStepIsAnErrorBeforeTheFirstPass) {
  for (const char* range : {"FREQ=1,10,0;", "FREQ=10,-1,LOG:2;"}) {
    SCOPED_TRACE(range);
    EXPECT_FALSE(SetUpRun(std::string("$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1K;\nEND;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\n") +
                          range + "\nEND;\n$OUT:\nV(IN);\nEND;\n$$STOP\n"));
    EXPECT_EQ(ERRCOM.messageNumber, 652);
    EXPECT_EQ(ERRCOM.context.Trimmed(), "[FREQ]");
    for (int k = 1; k <= kAnalysisKinds; ++k) EXPECT_EQ(RUNCOM.KOMAND(k), 0);
    ReleaseAll();
  }
}

// Only a run with the interactive display waits for a parameter set: without display outputs the
// output file keeps its unit.
TEST_F(AnalysisPasses, AcceptParametersHoldTheOutputFileOnlyWithADisplay) {
  ASSERT_TRUE(SetUpRun(kSweptNetwork)) << ERRCOM.messageNumber;
  RUNCOM.IPACC(1, kTransientKind) = 1;
  RUNCOM.OutputUnit() = 7;
  RUNCOM.IECHO = 1;
  CVIDEO();
  EXPECT_EQ(RUNCOM.OutputUnit(), -7);
  ReleaseAll();
  ASSERT_TRUE(SetUpRun("$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1K;\nEND;\n$$TRA\n$PAR:\nTIME=0,1m,1u;\nEND;\n"
                       "$OUT:\nV(IN);\nEND;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  RUNCOM.IPACC(1, kTransientKind) = 1;
  RUNCOM.OutputUnit() = 7;
  RUNCOM.IECHO = 1;
  CVIDEO();
  EXPECT_EQ(RUNCOM.IECHO, 0);
  EXPECT_EQ(RUNCOM.OutputUnit(), 7);
  RUNCOM.IPACC(1, kTransientKind) = 0;
}

}  // namespace
}  // namespace tirmex
