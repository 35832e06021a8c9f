// The real-time plot feed of the DC sweep as the display receives it: every sweep point with the
// swept value and the plotted outputs, the first marked as such, a blank line in the Values table per
// point; a Stop answer ends the sweep and the driving of the windows; nothing is plotted in batch
// mode, and "-B" draws nothing; a value the plot cannot take ends the analysis with 996. The AC sweep
// plots each frequency, the time loop each accepted step, the spectrum each harmonic.
#include "engine/analyses/plot_feed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/analyses/ac_analysis.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/dc_analysis.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/periodic_steady_state.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/model/evaluation_session.hpp"
#include "support/echo_pane_run.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

// VIN over R1 = 1k and R2 = 3k: V(OUT) = 0.75·VIN.
std::string Divider(const std::string& scale, const std::string& sweep) {
  return "Plot feed\n$$DES\n$CON: VIN=1; END;\n$NET:\nE1(IN,0)=VIN*" + scale +
         ";\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\nEND;\n$$D.C\n$PAR: SWEEP(" + sweep + "); END;\n$OUT: V(OUT); END;\n"
         "$PLO:\nY=V(OUT);\nEND;\n$$STOP\n";
}

class PlotFeed : public EvaluationSession {
 protected:
  // Sets the run up, makes it interactive (or batch, or "-B") and runs the operating point and the sweep.
  // stopAt: the point whose plot answers Stop (0: none; -1: the run's echo pane is opened and Abort
  // clicked there before the run).
  bool Sweep(const std::string& text, int batch, int noWindows, int stopAt = 0) {
    if (!SetUpRun(text)) return false;
    if (stopAt < 0) {
      pane_ = std::make_unique<EchoPaneRun>();
      pane_->Open();
    }
    OPTCOM.batch = batch;
    OPTCOM.noWindows = noWindows;
    ClearPollScript();
    if (stopAt > 0) ScriptPlotPointAnswer(stopAt, 0);
    if (stopAt < 0) pane_->ClickAbort();
    std::vector<double> sweep(8 * static_cast<std::size_t>(N()) + 1), integ(8 * static_cast<std::size_t>(N()) + 1);
    if (!PREDC()) return false;
    // The sweep alone is interactive: the operating point before it polls nothing.
    RUNCOM.IECHO = 1;
    const bool result = dc(sweep.data(), integ.data());
    OPTCOM.batch = 1;
    OPTCOM.noWindows = 1;
    return result;
  }
  void TearDown() override {
    RUNCOM.IECHO = 0;
    ClearPollScript();
    pane_.reset();
    EvaluationSession::TearDown();
  }
  std::unique_ptr<EchoPaneRun> pane_;
};

TEST_F(PlotFeed, EverySweepPointIsPlottedWithTheSweptValue) {
  ASSERT_TRUE(Sweep(Divider("1", "VIN=1,5,1"), 0, 0)) << ERRCOM.messageNumber;
  const auto& points = ShownCalls().plotPoints;
  ASSERT_EQ(points.size(), 5u);
  for (std::size_t j = 0; j < points.size(); ++j) {
    const double vin = 1.0 + static_cast<double>(j);
    EXPECT_DOUBLE_EQ(points[j].x, vin) << j;
    ASSERT_FALSE(points[j].values.empty());
    EXPECT_NEAR(points[j].values[0], 0.75 * vin, 1e-12 * vin) << j;
    EXPECT_EQ(points[j].flag, j == 0 ? 0 : 1) << j;
  }
  EXPECT_EQ(ShownCalls().valuesTableBlanks, 5);
  EXPECT_EQ(ShownCalls().tableFlushes, std::vector<int>{0});
  // The Values table got its heading at the first point: the plotted output's label.
  bool headed = false;
  for (const std::string& h : ShownCalls().tableHeaders) headed = headed || (h.rfind("0:", 0) == 0 && h.find("V(OUT)") != std::string::npos);
  EXPECT_TRUE(headed);
}

TEST_F(PlotFeed, AStopAnswerEndsTheSweepAndTheDrivingOfTheWindows) {
  EXPECT_FALSE(Sweep(Divider("1", "VIN=1,5,1"), 0, 0, 3));
  EXPECT_EQ(ShownCalls().plotPoints.size(), 3u);
  EXPECT_EQ(RUNCOM.KSTAT, 0);
  EXPECT_EQ(RUNCOM.IECHO, 0);
}

// While no display window stands, the echo pane is asked at the first point: an abort there ends the
// sweep before any point is plotted.
TEST_F(PlotFeed, AnAbortBeforeTheFirstPointEndsTheSweep) {
  Sweep(Divider("1", "VIN=1,5,1"), 0, 0, -1);
  EXPECT_EQ(EchoPaneRun::Pane().abort, 1);
  EXPECT_EQ(IsGuiOpen(), 0);
  EXPECT_TRUE(ShownCalls().plotPoints.empty());
  EXPECT_LE(RUNCOM.KSTAT, 0);
}

TEST_F(PlotFeed, BatchRunsPlotNothingAndMinusBDrawsNothing) {
  ASSERT_TRUE(Sweep(Divider("1", "VIN=1,3,1"), 1, 0)) << ERRCOM.messageNumber;
  EXPECT_TRUE(ShownCalls().plotPoints.empty());
  EXPECT_EQ(ShownCalls().valuesTableBlanks, 0);
  ASSERT_TRUE(Sweep(Divider("1", "VIN=1,3,1"), 0, 1)) << ERRCOM.messageNumber;
  EXPECT_TRUE(ShownCalls().plotPoints.empty());
  EXPECT_EQ(RUNCOM.KSTAT, 1);
  EXPECT_EQ(PLOPNT(1.0, {}, 0), 1);
}

// V(OUT) = 7.5e36 is plotted; 1.5e37 is past what the plot takes.
TEST_F(PlotFeed, AValueThePlotCannotTakeEndsTheAnalysisWith996) {
  EXPECT_FALSE(Sweep(Divider("1E37", "VIN=1,3,1"), 0, 0));
  EXPECT_EQ(ERRCOM.messageNumber, 996);
  ASSERT_EQ(ShownCalls().plotPoints.size(), 1u);
  EXPECT_DOUBLE_EQ(ShownCalls().plotPoints[0].values[0], 7.5e36);
}

// An RC low-pass (1k, 1u) swept over three decades: each frequency is plotted with FREQ as its
// independent variable, the first point of the pass marked; Stop at the second ends the sweep.
TEST_F(PlotFeed, EveryFrequencyOfTheAcSweepIsPlotted) {
  const std::string text =
      "RC\n$$DES\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$A.C\n$SOU: E1=1; END;\n"
      "$PAR: FREQ=10,10k,LOG:1; END;\n$OUT: V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n$$STOP\n";
  for (const int stopAt : {0, 2}) {
    ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    OPTCOM.batch = 0;
    OPTCOM.noWindows = 0;
    ClearPollScript();
    if (stopAt > 0) ScriptPlotPointAnswer(stopAt, 0);
    RUNCOM.IECHO = 1;
    RUNCOM.IMODE = kAcKind;
    const bool result = ACAnalysis(Description.acResults.Data(), N() + 1, Description.acSize);
    OPTCOM.batch = 1;
    OPTCOM.noWindows = 1;
    const auto& points = ShownCalls().plotPoints;
    if (stopAt > 0) {
      EXPECT_EQ(points.size(), 2u);
      EXPECT_EQ(RUNCOM.KSTAT, 0);
      EXPECT_EQ(RUNCOM.IECHO, 0);
      continue;
    }
    EXPECT_TRUE(result) << ERRCOM.messageNumber;
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t j = 0; j < points.size(); ++j) {
      const double f = 10.0 * std::pow(10.0, static_cast<double>(j));
      EXPECT_NEAR(points[j].x, f, 1e-9 * f) << j;
      EXPECT_EQ(points[j].flag, j == 0 ? 0 : 1) << j;
      ASSERT_FALSE(points[j].values.empty());
      const double wrc = 2.0 * M_PI * f * 1e-3;
      // V(OUT) plots its real part, 1/(1 + (wRC)^2).
      EXPECT_NEAR(points[j].values[0], 1.0 / (1.0 + wrc * wrc), 1e-9) << j;
    }
    TearDown();
    SetUp();
  }
}

// An RC step (1k, 1u) integrated interactively: the start point is the first of the pass, every
// accepted step follows in time order with 1 - e^(-t/RC); a Stop answer ends the integration.
TEST_F(PlotFeed, EveryAcceptedStepOfTheTransientIsPlotted) {
  const std::string text =
      "RC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$PAR: TIME=0,2m,1m; END;\n"
      "$OUT: V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n$$STOP\n";
  for (const int stopAt : {0, 4}) {
    ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    OPTCOM.batch = 0;
    OPTCOM.noWindows = 0;
    ClearPollScript();
    if (stopAt > 0) ScriptPlotPointAnswer(stopAt, 0);
    SetAnalysisKind(kTransientKind - 1);
    RUNCOM.IECHO = 1;
    std::vector<double> weights(static_cast<std::size_t>(N()) + 1, 0.0), spectrum(10, 0.0);
    double save = 0.0, end = 2e-3;
    const bool result = NumericalIntegration(View1<double>(weights.data(), N()), View1<double>(&save, 1), end,
                                             View1<double>(spectrum.data(), 10), 0);
    OPTCOM.batch = 1;
    OPTCOM.noWindows = 1;
    const auto& points = ShownCalls().plotPoints;
    if (stopAt > 0) {
      EXPECT_FALSE(result);
      EXPECT_EQ(points.size(), 4u);
      EXPECT_EQ(RUNCOM.KSTAT, 0);
      continue;
    }
    EXPECT_TRUE(result) << ERRCOM.messageNumber;
    ASSERT_GT(points.size(), 5u);
    EXPECT_EQ(points[0].x, 0.0);
    EXPECT_EQ(points[0].flag, 0);
    for (std::size_t j = 1; j < points.size(); ++j) {
      EXPECT_GE(points[j].x, points[j - 1].x) << j;
      EXPECT_EQ(points[j].flag, 1) << j;
      ASSERT_FALSE(points[j].values.empty());
      // Within the default ERROR of 0.01 of the full swing.
      EXPECT_NEAR(points[j].values[0], 1.0 - std::exp(-points[j].x / 1e-3), 0.02) << j;
    }
    EXPECT_NEAR(points.back().x, 2e-3, 1e-12);
    TearDown();
    SetUp();
  }
}

// The spectrum of %X = 2 cos(wt) + 0.5 cos(3wt) is plotted a point per harmonic, HARMONIC against
// MAGN(%X): 1 at the first, 0.25 at the third, nothing between.
TEST_F(PlotFeed, TheSpectrumPlotsAPointPerHarmonic) {
  const std::string text =
      "Cosines\n$$DES\n$NET:\nE1(IN,0)=SIN(2*PI*TIME/1m);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n"
      "%X=2*COS(2*PI*TIME/1m)+0.5*COS(6*PI*TIME/1m);\nEND;\n$$PER\n$PAR: PERIOD=1m; FFT; END;\n$OUT: %X; END;\n"
      "$OUT: MODE=FFT; %X; END;\n$PLO: Y=%X; END;\n$PLO: MODE=FFT; X=HARMONIC; Y=MAGN(%X); END;\n$$STOP\n";
  ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
  OPTCOM.batch = 0;
  OPTCOM.noWindows = 0;
  ClearPollScript();
  RUNCOM.IECHO = 1;
  constexpr int kSamples = (1 << kSpectrumExponent) + 1;
  std::vector<double> samples(static_cast<std::size_t>(kSpectrumOutputs) * kSamples, 0.0);
  for (int j = 1; j <= kSamples; ++j) {
    const double wt = 2.0 * M_PI * (j - 1) / (kSamples - 1);
    samples[static_cast<std::size_t>(kSpectrumOutputs) * (j - 1)] = 2.0 * std::cos(wt) + 0.5 * std::cos(3.0 * wt);
  }
  FOUR(kSpectrumExponent, kSpectrumHarmonics, View1<const double>(samples.data(), static_cast<long>(samples.size())));
  OPTCOM.batch = 1;
  OPTCOM.noWindows = 1;
  const auto& points = ShownCalls().plotPoints;
  ASSERT_EQ(points.size(), static_cast<std::size_t>(kSpectrumHarmonics));
  for (std::size_t h = 0; h < points.size(); ++h) {
    EXPECT_EQ(points[h].x, static_cast<double>(h + 1));
    EXPECT_EQ(points[h].flag, h == 0 ? 0 : 1);
    ASSERT_FALSE(points[h].values.empty());
    EXPECT_NEAR(points[h].values[0], h == 0 ? 1.0 : h == 2 ? 0.25 : 0.0, 1e-9) << h;
  }
  EXPECT_EQ(ShownCalls().valuesTableBlanks, kSpectrumHarmonics);
}

}  // namespace
}  // namespace tirmex
