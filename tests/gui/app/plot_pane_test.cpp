// The plot pane, the curve store and the per-point feed on the headless host: the layout rule,
// the grid, the scale requests, the pixel mapping with its clamps, the growth of the sample table,
// the chunks of a long polyline, the time-axis wrap, histogram bars, curve-parameter steps, the
// RC step drawn where 1 - e^(-t/RC) puts it, and the steps left out because they change no pixel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/frame/trace.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

using tirmex::CurveStore;

TEST_F(RunDisplayTest, CanvasFollowsTheLayoutRule) {
  tirmex::CreateRunWindows();
  struct Case {
    int width, height;
  };
  const Case cases[] = {{800, 600}, {629, 465}, {1024, 700}};
  const int h = FontHeight(font);
  const int n = tirmex::NumberFieldWidth(font, 9) + 2;
  for (const Case& c : cases) {
    XResizeWindow(display, main, c.width, c.height);
    tirmex::ResizePlotPane();
    const tirmex::PlotLayout l = Layout();
    EXPECT_EQ(l.x, n + 6) << c.width;
    EXPECT_EQ(l.y, 5 * h + 3) << c.width;
    EXPECT_EQ(l.width, c.width - 2 * n - 8) << c.width;
    EXPECT_EQ(l.height, c.height - (5 * h + 3) - 11 * h / 2) << c.width;
    int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
    Window root = 0;
    XGetGeometry(display, tirmex::GetPlotCanvas(), &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(x, l.x);
    EXPECT_EQ(y, l.y);
    EXPECT_EQ(width, l.width);
    EXPECT_EQ(height, l.height);
  }
}

TEST_F(RunDisplayTest, GridLinearAndLogarithmic) {
  tirmex::CreateRunWindows();
  const tirmex::PlotLayout l = Layout();
  tirmex::FillPlotCanvas(Slot(2));
  tirmex::DrawPlotGrid();
  std::vector<int> linear;
  for (int k = 1; k < 10; ++k) linear.push_back(l.width * k / 10);
  EXPECT_EQ(GridColumns(Canvas(), l.width, l.height, Slot(3)), linear);

  // Three decades from 0.1 to 100: 2..9 in the first, 1..9 in the others.
  tirmex::SetXCurveLog(0, -1, 2);
  tirmex::FillPlotCanvas(Slot(2));
  tirmex::DrawPlotGrid();
  std::vector<int> logarithmic;
  for (int d = 0; d < 3; ++d)
    for (int m = d == 0 ? 2 : 1; m <= 9; ++m)
      logarithmic.push_back(static_cast<int>(std::trunc((std::log10(m) + d) * l.width / 3 + 0.5)));
  EXPECT_EQ(GridColumns(Canvas(), l.width, l.height, Slot(3)), logarithmic);
  EXPECT_EQ(logarithmic.size(), 8u + 9u + 9u);
}

TEST_F(RunDisplayTest, ScaleRequestsOneTwoThreeAndTheLogSwitch) {
  tirmex::CreateRunWindows();
  // The RC samples recorded for automatic scaling.
  for (int k = 0; k <= 10; ++k) tirmex::RecordCurveValue(1, Step(kEndTime * k / 10));
  struct Case {
    int curve, request;
    double lo, hi;
    int changed;
    float wantLo, wantHi;
  };
  const float noLimit = tirmex::kNoLimit;
  const Case cases[] = {
      {1, 0, -5.0, 5.0, 0, noLimit, -noLimit},   // no request: nothing changes
      {1, 1, -2.0, 3.0, 1, -2.0f, 3.0f},         // the given pair
      {1, 2, 0.0, 0.0, 1, noLimit, -noLimit},    // the engine's limits back
      {1, 3, 0.0, 0.0, 1, 0.0f, 1.0f},           // from the data: 0 .. 0.9933 widened
      {1, 3, 0.0, 0.0, 0, 0.0f, 1.0f},           // the same data again: no change
      {0, 1, 1e-3, 4e-3, 1, 1e-3f, 4e-3f},
  };
  for (const Case& c : cases) {
    std::array<double, 2 * tirmex::kPlotCurves> limits{};
    std::array<int, tirmex::kPlotCurves> requests{};
    limits[static_cast<std::size_t>(2 * c.curve)] = c.lo;
    limits[static_cast<std::size_t>(2 * c.curve + 1)] = c.hi;
    requests[static_cast<std::size_t>(c.curve)] = c.request;
    EXPECT_EQ(tirmex::ApplyScaleRequests(limits, requests), c.changed) << c.curve << " " << c.request;
    float lo = 0, hi = 0;
    tirmex::GetCurveLimits(c.curve, lo, hi);
    EXPECT_FLOAT_EQ(lo, c.wantLo) << c.curve << " " << c.request;
    EXPECT_FLOAT_EQ(hi, c.wantHi) << c.curve << " " << c.request;
  }
  // Switching the x axis to decades reports a change once, and back again once.
  std::array<double, 2 * tirmex::kPlotCurves> limits{};
  std::array<int, tirmex::kPlotCurves> none{};
  tirmex::SetXCurveLog(0, -1, 2);
  EXPECT_EQ(tirmex::ApplyScaleRequests(limits, none), 1);
  EXPECT_EQ(tirmex::ApplyScaleRequests(limits, none), 0);
  // A new x range on a logarithmic axis takes new decades.
  std::array<int, tirmex::kPlotCurves> x{};
  x[0] = 1;
  limits[0] = 0.002;
  limits[1] = 350.0;
  EXPECT_EQ(tirmex::ApplyScaleRequests(limits, x), 1);
  EXPECT_EQ(tirmex::GetPlotDecades(), 6);
  EXPECT_EQ(CurveStore().decades, 6);
  EXPECT_EQ(CurveStore().lowestExponent, -3);
  tirmex::SetXCurveLog(0, 0, 0);
  EXPECT_EQ(tirmex::ApplyScaleRequests(limits, none), 1);
}

TEST_F(RunDisplayTest, PixelMappingClampsWhatHasNoPlace) {
  tirmex::DisplayData.window(2).LO(2) = 1.0f;
  tirmex::DisplayData.window(2).HI(2) = 1.0f;
  tirmex::CreateRunWindows();
  tirmex::SyncCurveScales();
  const int H = Layout().height;
  const double inf = std::numeric_limits<double>::infinity();
  // V(OUT) has equal limits (a zero range): every value goes to the clamp's edge, its own too.
  EXPECT_EQ(tirmex::CurveY(1, 0.5), H + 30000);
  EXPECT_EQ(tirmex::CurveY(1, 1.0), H + 30000);
  EXPECT_EQ(tirmex::CurveY(1, std::nan("")), H + 30000);
  struct Case {
    double product;
    int pixel;
  };
  const Case cases[] = {{12.9, 12},   {-12.9, -12},  {29999.9, 29999}, {30000.5, 30000}, {-1e300, -30000},
                        {inf, 30000}, {-inf, -30000}, {std::nan(""), -30000}};
  for (const Case& c : cases) EXPECT_EQ(tirmex::ClampedPixel(c.product), c.pixel) << c.product;
  // x on the linear time axis: W / 5 ms pixels per second.
  const int W = Layout().width;
  EXPECT_EQ(tirmex::LinearX(2.5e-3, 0.0), static_cast<int>(std::trunc(2.5e-3 * (W / static_cast<double>(static_cast<float>(kEndTime))))));
  EXPECT_EQ(tirmex::LinearX(1.0, 0.0), 30000);
  EXPECT_EQ(tirmex::LogOfX(0.0), -37.0f);
  EXPECT_EQ(tirmex::LogOfX(1e-38), -37.0f);
  EXPECT_EQ(tirmex::LogOfX(-5.0), -37.0f);
  EXPECT_FLOAT_EQ(tirmex::LogOfX(100.0), 2.0f);
}

TEST_F(RunDisplayTest, SampleTableGrowsABlockAtATimeKeepingItsRows) {
  tirmex::CreateRunWindows();
  constexpr int kBlock = tirmex::kSampleBlockRows;
  EXPECT_EQ(CurveStore().capacity, kBlock);
  while (CurveStore().sampleCount < kBlock) Feed(1e-6 * CurveStore().sampleCount, 0.5, CurveStore().sampleCount == 0 ? 0 : 1);
  EXPECT_EQ(CurveStore().capacity, kBlock);
  // The first point past the block takes the next one; the rows before it stay where they were.
  const float* before = tirmex::SampleRow(kBlock - 1);
  Feed(1e-3, 0.25, 1);
  EXPECT_EQ(CurveStore().capacity, 2 * kBlock);
  EXPECT_EQ(CurveStore().sampleCount, kBlock + 1);
  EXPECT_EQ(tirmex::SampleRow(kBlock - 1), before);
  EXPECT_FLOAT_EQ(tirmex::StoredValue(kBlock, 1), 0.25f);
  EXPECT_FLOAT_EQ(tirmex::StoredValue(kBlock - 1, 1), 0.5f);
  EXPECT_FLOAT_EQ(tirmex::StoredValue(kBlock - 1, 0), static_cast<float>(1e-6 * (kBlock - 1)));
  EXPECT_EQ(tirmex::SampleRow(kBlock + 1), nullptr);
  EXPECT_EQ(tirmex::SampleRow(-1), nullptr);
}

TEST_F(RunDisplayTest, AFailedGrowthDropsThePointAndKeepsTheTable) {
  tirmex::CreateRunWindows();
  constexpr int kBlock = tirmex::kSampleBlockRows;
  while (CurveStore().sampleCount < kBlock) Feed(1e-6 * CurveStore().sampleCount, 0.5, CurveStore().sampleCount == 0 ? 0 : 1);
  const int runs = CurveStore().runCount;
  tirmex::test::NothrowAllocationsBeforeFailure() = 0;  // the next block is refused
  EXPECT_EQ(Feed(2e-3, 0.75, 0), 1);
  EXPECT_EQ(tirmex::IsVideoActive(), 1);
  EXPECT_EQ(CurveStore().capacity, kBlock);
  EXPECT_EQ(CurveStore().sampleCount, kBlock);
  // The dropped point opened no run.
  EXPECT_EQ(CurveStore().runCount, runs);
  EXPECT_FLOAT_EQ(tirmex::StoredValue(kBlock - 1, 1), 0.5f);
  // The next point grows the table and is kept.
  Feed(2e-3, 0.75, 0);
  EXPECT_EQ(CurveStore().capacity, 2 * kBlock);
  EXPECT_EQ(CurveStore().sampleCount, kBlock + 1);
  EXPECT_EQ(CurveStore().runCount, runs + 1);
}

TEST_F(RunDisplayTest, TinyValuesAreStoredAsZero) {
  tirmex::CreateRunWindows();
  struct Case {
    double value;
    float stored;
  };
  const Case cases[] = {{1e-38, 0.0f}, {-1e-38, 0.0f}, {1e-37, 0.0f}, {2e-37, 2e-37f}, {std::nan(""), 0.0f}, {-3.5, -3.5f}};
  for (const Case& c : cases) {
    const int n = CurveStore().sampleCount;
    Feed(1e-4, c.value, n == 0 ? 0 : 1);
    EXPECT_EQ(tirmex::StoredValue(n, 1), c.stored) << c.value;
  }
}

TEST_F(RunDisplayTest, LongPolylinesGoOutInJoinedChunks) {
  EXPECT_EQ(XMaxRequestSize(display), 5000);
  tirmex::CreateRunWindows();
  EXPECT_EQ(CurveStore().chunk, 2498);
  using Chunks = std::vector<std::pair<int, int>>;
  EXPECT_EQ(tirmex::PolylineChunks(5000, 2498), (Chunks{{0, 2498}, {2497, 2498}, {4994, 6}}));
  EXPECT_EQ(tirmex::PolylineChunks(2498, 2498), (Chunks{{0, 2498}}));
  EXPECT_EQ(tirmex::PolylineChunks(2499, 2498), (Chunks{{0, 2498}, {2497, 2}}));
  EXPECT_EQ(tirmex::PolylineChunks(1, 2498), (Chunks{{0, 1}}));
  EXPECT_TRUE(tirmex::PolylineChunks(0, 2498).empty());
}

TEST_F(RunDisplayTest, TheTimeAxisWrapsAtTheSweepPeriod) {
  tirmex::DisplayData.period = 1.0f;
  tirmex::DisplayData.window(2).HI(1) = 1.0f;
  tirmex::CreateRunWindows();
  const double times[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.25};
  for (double t : times) Feed(t, 0.5, t == 0.0 ? 0 : 1);
  const tirmex::CurveStoreRecord& s = CurveStore();
  // The first point reaching each period is still drawn with the old offset and marks the wrap.
  const int wrapped[] = {0, 0, 0, 0, -1, 0, 0, -1, 0};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(-tirmex::SweepWrappedAt(n), wrapped[n]) << n;
  EXPECT_DOUBLE_EQ(s.offset, 2.0);
  EXPECT_DOUBLE_EQ(s.nextThreshold, 3.0);
  const int W = Layout().width;
  EXPECT_EQ(tirmex::LinearX(1.25, 1.0), static_cast<int>(std::trunc(0.25 * W)));
}

TEST_F(RunDisplayTest, HistogramBarsStandOnARunsFirstPoint) {
  tirmex::DisplayData.window(2).flags(2) = 3;  // curve 1 a histogram
  tirmex::DisplayData.window(2).LO(2) = 0.0f;
  tirmex::DisplayData.window(2).HI(2) = 1.0f;
  tirmex::CreateRunWindows();
  FeedStep(10);
  tirmex::FinishPartRescale();  // the first full drawing
  ASSERT_EQ(CurveStore().curves[1].style, 3);
  const int W = Layout().width, H = Layout().height;
  // A new run's first point gets its bar at once.
  CurveStore().calibrated = 1;
  Feed(2.6e-3, 0.5, 0);
  const int x = static_cast<int>(std::trunc(2.6e-3 * (W / static_cast<double>(static_cast<float>(kEndTime)))));
  const Picture p = Canvas();
  EXPECT_EQ(p.At(x, H - 1), Slot(5));
  EXPECT_EQ(p.At(x, H - H / 2 + 2), Slot(5));
  EXPECT_NE(p.At(x, H - H / 2 - 3), Slot(5));
}

TEST_F(RunDisplayTest, CurveParameterStepsThenBackToTheStart) {
  tirmex::DisplayAnalysisData& a = tirmex::DisplayData.analysis(2);
  a.step = 1.0;
  a.start = 0.0;
  a.factor = 0.0;
  a.count = 3;
  tirmex::CreateRunWindows();
  EXPECT_DOUBLE_EQ(a.SWVAL, 0.0);
  struct Step {
    int result, k;
    double value;
  };
  const Step steps[] = {{1, 1, 1.0}, {1, 2, 2.0}, {1, 3, 3.0}, {0, 0, 0.0}};
  for (const Step& s : steps) {
    EXPECT_EQ(tirmex::NextCurveParameterStep(), s.result) << s.k;
    EXPECT_EQ(CurveStore().stepIndex, s.k);
    EXPECT_EQ(a.stepNumber, s.k);
    EXPECT_DOUBLE_EQ(a.SWVAL, s.value);
  }
  // Multiplying steps.
  a.step = 1.0;
  a.start = 1.0;
  a.factor = 10.0;
  a.count = 2;
  tirmex::CreateRunWindows();
  EXPECT_EQ(tirmex::NextCurveParameterStep(), 1);
  EXPECT_DOUBLE_EQ(a.SWVAL, 10.0);
  EXPECT_EQ(tirmex::NextCurveParameterStep(), 1);
  EXPECT_DOUBLE_EQ(a.SWVAL, 100.0);
  EXPECT_EQ(tirmex::NextCurveParameterStep(), 0);
  EXPECT_DOUBLE_EQ(a.SWVAL, 1.0);
}

TEST_F(RunDisplayTest, RunsAndPassesOfAStepPlot) {
  tirmex::DisplayAnalysisData& a = tirmex::DisplayData.analysis(2);
  a.step = 1.0;
  a.count = 1;
  tirmex::CreateRunWindows();
  FeedStep(4);                          // pass 1, step 0
  tirmex::NextCurveParameterStep();     // step 1
  FeedStep(4);
  tirmex::NextCurveParameterStep();     // back to step 0: a new pass
  CurveStore().highlight.assign(4, 1);  // every pass highlighted before
  FeedStep(4);
  const tirmex::CurveStoreRecord& s = CurveStore();
  ASSERT_EQ(s.runCount, 3);
  EXPECT_EQ(s.passCount, 2);
  EXPECT_EQ(s.runId[0], 0);
  EXPECT_EQ(s.runId[1], 1);
  EXPECT_EQ(s.runId[2], 1000);
  // The pass that started clears its own flag only.
  EXPECT_EQ(s.highlight[1], 0);
  EXPECT_EQ(s.highlight[0], 1);
  int first = 0, last = 0, width = 0;
  tirmex::GetRunRange(1, first, last, width);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 9);
  EXPECT_EQ(width, 2);
  tirmex::GetRunRange(2, first, last, width);
  EXPECT_EQ(last, 14);
  EXPECT_EQ(width, 1);
}

TEST_F(RunDisplayTest, RunTablesGrowPastAThousandRuns) {
  tirmex::CreateRunWindows();
  for (int r = 0; r < 1500; ++r) Feed(1e-6 * r, 0.5, 0);
  EXPECT_EQ(CurveStore().runCount, 1500);
  EXPECT_EQ(CurveStore().passCount, 1500);
  EXPECT_EQ(CurveStore().runStart[1499], 1499);
  EXPECT_EQ(CurveStore().runId[1499], 1499 * 1000);
  int first = 0, last = 0, width = 0;
  tirmex::GetRunRange(1499, first, last, width);
  EXPECT_EQ(first, 1499);
  EXPECT_EQ(last, 1499);
}

TEST_F(RunDisplayTest, TheRcStepLiesWhereItsClosedFormPutsIt) {
  tirmex::CreateRunWindows();
  FeedStep(100);
  tirmex::FinishPartRescale();
  float lo = 0, hi = 0;
  tirmex::GetCurveLimits(1, lo, hi);
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 1.0f);
  const int W = Layout().width, H = Layout().height;
  const Picture p = Canvas();
  for (int k = 0; k <= 100; ++k) {
    const double t = kEndTime * k / 100;
    const int x = static_cast<int>(std::trunc(t * W / kEndTime));
    const int y = H - static_cast<int>(std::trunc(Step(t) * H));
    EXPECT_TRUE(ColourNear(p, x, y, Slot(5))) << "t " << t << " at " << x << "," << y;
  }
  // Nothing of the curve's colour far from it: at mid-height before the curve rose there.
  EXPECT_FALSE(ColourNear(p, W - 5, H - 5, Slot(5), 1));
  // The name beside the plot and the axis name under it.
  EXPECT_STREQ(tirmex::GetCurveLabel(1), "V(OUT)");
  EXPECT_STREQ(tirmex::GetCurveLabel(0), "TIME");
}

// A curve on either limit of a fixed range is drawn: on the lower one in the canvas's bottom row,
// as it comes and when the plot is drawn again.
TEST_F(RunDisplayTest, ACurveOnEitherLimitOfTheRangeIsDrawn) {
  tirmex::DisplayData.window(2).LO(2) = 0.0f;
  tirmex::DisplayData.window(2).HI(2) = 1.0f;
  tirmex::CreateRunWindows();
  for (int k = 0; k <= 100; ++k) Feed(kEndTime * k / 100, k < 50 ? 0.0 : 1.0, k == 0 ? 0 : 1);
  tirmex::FinishPartRescale();
  const int W = Layout().width, H = Layout().height;
  // The pixels of row y from x0 to x1 not in the curve's colour.
  const auto missing = [&](const Picture& p, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += p.At(x, y) != Slot(5) ? 1 : 0;
    return n;
  };
  for (const char* when : {"fed", "redrawn"}) {
    SCOPED_TRACE(when);
    const Picture p = Canvas();
    EXPECT_EQ(missing(p, H - 1, 2, W * 2 / 5), 0);  // the lower limit
    EXPECT_EQ(missing(p, 0, W * 3 / 5, W - 2), 0);  // the upper limit
    tirmex::FillPlotCanvas(Slot(2));
    tirmex::RedrawPlot();
  }
}

TEST_F(RunDisplayTest, TheFeedTracesItselfAndAnswersTheRunStatus) {
  tirmex::CreateRunWindows();
  tirmex::RealTimeDisplay().RunStatus = 0;
  EXPECT_EQ(Feed(0.0, 0.0, 0), 0);
  tirmex::RealTimeDisplay().RunStatus = 1;
  EXPECT_EQ(Feed(1e-4, 0.1, 1), 1);
  EXPECT_EQ(CurveStore().sampleCount, 2);
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

TEST_F(RunDisplayTest, ALogarithmicAcAxisTakesItsDecadesFromTheData) {
  tirmex::DisplayData.cw = 4;
  auto& w = tirmex::DisplayData.window(4);
  w.NC = 2;
  Label(4, 1, "FREQ");
  Label(4, 2, "VDB(OUT)");
  w.LO(1) = 0.1f;
  w.HI(1) = 100.0f;
  w.LOGX = 1;
  w.LO(2) = -40.0f;
  w.HI(2) = 0.0f;
  for (int f = 1; f <= 6; ++f) w.flags(f) = 1;
  tirmex::CreateRunWindows();
  Feed(0.1, -1.0, 0);
  EXPECT_EQ(tirmex::GetPlotDecades(), 3);
  EXPECT_EQ(CurveStore().decades, 3);
  EXPECT_EQ(CurveStore().lowestExponent, -1);
  const int W = Layout().width;
  for (double f : {1.0, 10.0, 100.0}) {
    Feed(f, -10.0, 1);
    const int n = CurveStore().sampleCount - 1;
    EXPECT_EQ(CurveStore().curves[1].lastX,
              static_cast<int>(std::trunc(static_cast<float>(W) / 3.0f * (std::log10(f) + 1.0))))
        << f;
    EXPECT_FLOAT_EQ(tirmex::StoredLogX(n), static_cast<float>(std::log10(f)));
  }
  tirmex::FinishPartRescale();
  // The axis reads 0.1 and 100 with its name marked logarithmic; 2..9, 1..9, 1..9 grid lines.
  tirmex::FillPlotCanvas(Slot(2));
  tirmex::DrawPlotGrid();
  EXPECT_EQ(GridColumns(Canvas(), Layout().width, Layout().height, Slot(3)).size(), 26u);
  tirmex::RedrawPlot();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(main).pixels, "run_display_log_axis"));
}

TEST_F(RunDisplayTest, AnAutomaticCurveIsRescaledAsItGrows) {
  tirmex::CreateRunWindows();
  FeedStep(100);
  tirmex::FinishPartRescale();
  float lo = 0, hi = 0;
  tirmex::GetCurveLimits(1, lo, hi);
  ASSERT_FLOAT_EQ(hi, 1.0f);
  // A first point of a new run calibrates the plot: from then on 101 / 5 + 5 values out of range
  // rescale it.
  Feed(0.0, 0.0, 0);
  ASSERT_EQ(CurveStore().calibrated, 1);
  EXPECT_EQ(CurveStore().rescaleLimit, 101 / 5 + 5);
  for (int k = 1; k <= 25; ++k) Feed(1e-4 * k, 4.2, 1);
  tirmex::GetCurveLimits(1, lo, hi);
  EXPECT_FLOAT_EQ(hi, 1.0f);
  Feed(2.6e-3, 4.2, 1);
  Feed(2.7e-3, 4.2, 1);
  tirmex::GetCurveLimits(1, lo, hi);
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 5.0f);
  // Both runs are drawn again in the new scale: the first run's end near 0.99 of 5.
  const int W = Layout().width, H = Layout().height;
  const Picture p = Canvas();
  EXPECT_TRUE(ColourNear(p, W - 1, H - static_cast<int>(std::trunc(Step(kEndTime) / 5.0 * H)), Slot(5)));
  EXPECT_TRUE(ColourNear(p, static_cast<int>(2.7e-3 / kEndTime * W), H - static_cast<int>(std::trunc(4.2 / 5.0 * H)), Slot(5)));
}

TEST_F(RunDisplayTest, EveryPassOfASweepStaysDrawn) {
  tirmex::DisplayData.window(2).LO(2) = 0.0f;
  tirmex::DisplayData.window(2).HI(2) = 2.0f;
  tirmex::DisplayAnalysisData& a = tirmex::DisplayData.analysis(2);
  a.step = 1.0;
  a.start = 1.0;
  a.count = 1;
  tirmex::CreateRunWindows();
  for (double amplitude : {1.0, 2.0}) {
    for (int k = 0; k <= 50; ++k) {
      const double t = kEndTime * k / 50;
      Feed(t, amplitude * Step(t), k == 0 ? 0 : 1);
    }
    tirmex::NextCurveParameterStep();
  }
  tirmex::FinishPartRescale();
  const int W = Layout().width, H = Layout().height;
  const Picture p = Canvas();
  for (double amplitude : {1.0, 2.0}) {
    const double t = 2e-3;
    EXPECT_TRUE(ColourNear(p, static_cast<int>(t / kEndTime * W), H - static_cast<int>(std::trunc(amplitude * Step(t) / 2.0 * H)), Slot(5)))
        << amplitude;
  }
}

// Thousands of steps fall on one pixel on a long run, and the feed leaves out those that would draw
// nothing new. Lines crossing each other, points and histogram bars drawn live must give the canvas
// that drawing every step gives.
TEST_F(RunDisplayTest, StepsLeftOutChangeNoPixel) {
  auto& w = tirmex::DisplayData.window(2);
  w.NC = 5;
  const char* names[] = {"V(A)", "V(B)", "V(C)", "V(D)"};
  for (int c = 2; c <= 5; ++c) {
    Label(2, c, names[c - 2]);
    w.LO(c) = -1.5f;
    w.HI(c) = 1.5f;
  }
  w.flags(4) = 2;  // V(C) as points
  w.flags(5) = 3;  // V(D) as histogram bars
  tirmex::CreateRunWindows();
  FeedStep(10);
  tirmex::FinishPartRescale();
  CurveStore().calibrated = 1;
  const Pixel background = Slot(2);
  tirmex::FillPlotCanvas(background);
  const int first = CurveStore().sampleCount;
  constexpr int kSteps = 20000;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = kEndTime * k / kSteps, u = static_cast<double>(k) / kSteps;
    const double values[4] = {-1.0 + 2.0 * u, std::sin(12.0 * std::numbers::pi * u), 0.5 * std::cos(9.0 * std::numbers::pi * u),
                              0.3 + 0.2 * std::sin(40.0 * std::numbers::pi * u)};
    tirmex::xxydrw(t, values, k == 0 ? 0 : 1);
  }
  ASSERT_EQ(CurveStore().sampleCount, first + kSteps + 1);
  const Picture live = Canvas();
  // Every step again, in the feed's order, on the cleared canvas.
  tirmex::FillPlotCanvas(background);
  std::array<int, 5> lastX{}, lastY{};
  for (int n = first; n < CurveStore().sampleCount; ++n) {
    const int x = tirmex::LinearX(tirmex::StoredValue(n, 0), 0.0);
    for (int i = 1; i <= 4; ++i) {
      const int y = tirmex::CurveY(i, tirmex::StoredValue(n, i));
      if (n > first || CurveStore().curves[static_cast<std::size_t>(i)].style == 3)
        tirmex::DrawCurveStep(i, x, y, lastX[static_cast<std::size_t>(i)], lastY[static_cast<std::size_t>(i)], 0);
      lastX[static_cast<std::size_t>(i)] = x;
      lastY[static_cast<std::size_t>(i)] = y;
    }
  }
  const Picture every = Canvas();
  const int W = Layout().width, H = Layout().height;
  int differing = 0;
  std::array<int, 6> coloured{};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      differing += live.At(x, y) != every.At(x, y) ? 1 : 0;
      for (int i = 1; i <= 4; ++i) coloured[static_cast<std::size_t>(i)] += every.At(x, y) == Slot(4 + i) ? 1 : 0;
    }
  EXPECT_EQ(differing, 0);
  // Each curve left its colour on the canvas.
  for (int i = 1; i <= 4; ++i) EXPECT_GT(coloured[static_cast<std::size_t>(i)], 50) << i;
}

}  // namespace
}  // namespace tirmex_test
