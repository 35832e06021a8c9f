#include "gui/app/plot_feed.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "engine/frame/trace.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/sweep_window.hpp"
#include "gui/app/zoom_views.hpp"
#include "platform/win32/clock.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr double kSmallestStored = 1e-37;
constexpr long long kCalibrationHundredths = 250;

CurveStoreRecord& S() { return CurveStore(); }

long long ClockHundredths() { return w32::ClockMilliseconds() / 10; }

// The trace pair of the feed: entered once, left on every way out.
class FeedTrace {
 public:
  FeedTrace() { TraceEnter("xxydrw"); }
  ~FeedTrace() { TraceEnter("xxydrw"); }
};

// Grows every per-sample buffer by one step; on a failure the old table stays whole and in use.
bool GrowSampleTable() {
  CurveStoreRecord& s = S();
  const std::size_t oldCapacity = static_cast<std::size_t>(s.capacity);
  const std::size_t capacity = oldCapacity + kSampleCapacityStep;
  const std::size_t stride = static_cast<std::size_t>(s.stride);
  float* values = new (std::nothrow) float[capacity * stride];
  float* logX = new (std::nothrow) float[capacity];
  int* flags = new (std::nothrow) int[capacity];
  XPoint* points = new (std::nothrow) XPoint[capacity];
  if (values == nullptr || logX == nullptr || flags == nullptr || points == nullptr) {
    delete[] values;
    delete[] logX;
    delete[] flags;
    delete[] points;
    return false;
  }
  std::copy(s.values, s.values + oldCapacity * stride, values);
  std::copy(s.logX, s.logX + oldCapacity, logX);
  std::copy(s.flags, s.flags + oldCapacity, flags);
  delete[] s.values;
  delete[] s.logX;
  delete[] s.flags;
  delete[] s.points;
  s.values = values;
  s.logX = logX;
  s.flags = flags;
  s.points = points;
  s.capacity = static_cast<int>(capacity);
  return true;
}

void Calibrate(int n, int flag) {
  CurveStoreRecord& s = S();
  if (n == 2) s.clockMark = ClockHundredths();
  if (n > 2 && (ClockHundredths() - s.clockMark > kCalibrationHundredths || flag == 0)) {
    s.rescaleLimit = n / 5 + 5;
    s.calibrated = 1;
    RedrawPlot();
    DrawRunHeading();
    for (StoreCurve& c : s.curves) c.outOfRange = 0;
    SetZoomEnabled(1);
  }
  SyncCurveScales();
}

// The run tables grow with the runs: a display window may hold any number of passes and steps.
void OpenRun(int n, int k) {
  CurveStoreRecord& s = S();
  const std::size_t r = static_cast<std::size_t>(s.runCount);
  if (s.runStart.size() <= r) {
    s.runStart.resize(r + kRunsPerPass);
    s.runId.resize(r + kRunsPerPass);
  }
  s.runStart[r] = n;
  if (k == 0) {
    ++s.passCount;
    // A new pass starts unhighlighted.
    const std::size_t pass = static_cast<std::size_t>(s.passCount - 1);
    if (s.highlight.size() <= pass) s.highlight.resize(pass + 1, 0);
    s.highlight[pass] = 0;
    if (s.highlighted == static_cast<int>(pass)) s.highlighted = -1;
  }
  s.runId[r] = (s.passCount - 1) * kRunsPerPass + k;
  ++s.runCount;
}

void StoreValues(int n, double x, const double* values) {
  CurveStoreRecord& s = S();
  for (int i = 0; i <= s.maxCurve; ++i) {
    double v = i == 0 ? x : values[i - 1];
    if (!(std::fabs(v) > kSmallestStored)) v = 0.0;
    s.values[static_cast<std::size_t>(n) * s.stride + i] = static_cast<float>(v);
    RecordCurveValue(i, v);
  }
}

bool BeyondRunStart(int n) {
  const CurveStoreRecord& s = S();
  return s.runCount > 0 && n > s.runStart[static_cast<std::size_t>(s.runCount - 1)];
}

// The x pixel of sample n and the value the wrap compares.
int PointX(int n, float& wrapValue) {
  CurveStoreRecord& s = S();
  const float* row = s.values + static_cast<std::size_t>(n) * s.stride;
  if (s.decades > 0) {
    s.logX[n] = LogOfX(row[s.xCurve]);
    wrapValue = s.logX[n];
    return LogX(s.logX[n]);
  }
  s.logX[n] = LogOfX(row[s.xCurve]);
  wrapValue = row[0];
  return LinearX(row[s.xCurve], s.xCurve == 0 ? s.offset : 0.0);
}

void DrawPoint(int n, int xp, int k) {
  CurveStoreRecord& s = S();
  const float* row = s.values + static_cast<std::size_t>(n) * s.stride;
  const bool beyond = BeyondRunStart(n);
  const bool xScaled = s.curves[static_cast<std::size_t>(s.xCurve)].scale != 0.0;
  for (int i = 0; i <= s.maxCurve; ++i) {
    if (i == s.xCurve) continue;
    StoreCurve& c = s.curves[static_cast<std::size_t>(i)];
    const int yp = CurveY(i, row[i]);
    const int mark = IsMarkerColumn(i, c.lastX, xp, k);
    if (s.calibrated != 0 && c.visible != 0 && (beyond || c.style == 3) && xScaled)
      DrawCurveStep(i, xp, yp, c.lastX, c.lastY, mark);
    c.lastX = xp;
    c.lastY = yp;
  }
}

void WrapSweep(int n, float v) {
  CurveStoreRecord& s = S();
  const float threshold = static_cast<float>(s.nextThreshold);
  if (n < 2 || !(v >= threshold) || !(s.previousValue < threshold)) return;
  if (s.xCurve == 0)
    for (StoreCurve& c : s.curves) c.lastX = s.firstX;
  s.offset = s.nextThreshold;
  s.nextThreshold += s.sweepPeriod;
  s.flags[n] = -s.flags[n];
}

}  // namespace

int xxydrw(double x, const double* values, int flag) {
  CurveStoreRecord& s = S();
  // A display that was left, or whose table could not be set up, takes no point.
  if (IsRunDisplayClosed() != 0 || s.ready == 0 || s.values == nullptr || values == nullptr) return PollRunDisplay();
  FeedTrace trace;
  const int n = s.sampleCount;
  const int k = s.stepIndex;
  if (s.calibrated == 0) Calibrate(n, flag);
  if (n > s.capacity - 5 && !GrowSampleTable()) {
    s.exhausted = 1;
    return 1;
  }
  s.flags[n] = flag;
  if (flag == 0) OpenRun(n, k);
  if (s.runCount == 0) OpenRun(n, k);  // a feed that never said where its run starts
  StoreValues(n, x, values);
  if (s.xCurve != 0) {
    if (BeyondRunStart(n))
      DrawProgressBar(s.values[static_cast<std::size_t>(n - 1) * s.stride], s.values[static_cast<std::size_t>(n) * s.stride]);
    else
      ClearProgressBar();
  }
  float v = 0;
  const int xp = PointX(n, v);
  if (n == 0) s.firstX = xp;
  DrawPoint(n, xp, k);
  FeedZoomViews(n);
  WrapSweep(n, v);
  s.previousValue = v;
  s.scaleDialogRequest = 0;
  s.sampleCount = n + 1;
  if (s.display != 0) XFlush(s.display);
  return PollRunDisplay();
}

int IsVideoActive() { return S().exhausted; }
int PlotBuffersReady() { return S().ready; }

void RecordCurveValue(int i, double value) {
  CurveStoreRecord& s = S();
  StoreCurve& c = s.curves[static_cast<std::size_t>(i)];
  const float v = static_cast<float>(value);
  // A value without a place on any axis cannot take part in the scaling.
  if (!std::isfinite(v)) return;
  c.smallest = std::min(c.smallest, v);
  c.largest = std::max(c.largest, v);
  c.request = 0;
  if (c.autoScale == 0) return;
  if (v < c.minimum || v > c.maximum || c.outOfRange > 1) ++c.outOfRange;
  if (c.outOfRange <= s.rescaleLimit) return;
  std::array<double, 2 * kPlotCurves> limits{};
  std::array<int, kPlotCurves> requests{};
  requests[static_cast<std::size_t>(i)] = 3;
  if (ApplyScaleRequests(limits, requests) != 0) {
    DrawPlotGrid();
    RedrawCurves();
    DrawRunHeading();
    DrawPlotLabels();
    DrawZoomMarks();
  }
  c.request = 0;
  c.outOfRange = 0;
}

void SetApplyScaleDialog(int flag) { S().scaleDialogRequest = flag; }

void FinishPartRescale() {
  CurveStoreRecord& s = S();
  std::array<double, 2 * kPlotCurves> limits{};
  std::array<int, kPlotCurves> requests{};
  bool any = false;
  for (int i = 0; i <= s.maxCurve; ++i)
    if (s.curves[static_cast<std::size_t>(i)].outOfRange > 0) {
      requests[static_cast<std::size_t>(i)] = 3;
      any = true;
    }
  if (any || s.calibrated == 0) {
    const int changed = ApplyScaleRequests(limits, requests);
    if (changed != 0 || s.calibrated == 0) RedrawPlot();
  }
  for (StoreCurve& c : s.curves) {
    c.request = 0;
    c.outOfRange = 0;
  }
  SetZoomEnabled(1);
}

int NextCurveParameterStep() {
  CurveStoreRecord& s = S();
  if (s.stepping == 0) return 0;
  s.stepValue = s.stepFactor == 0.0 ? s.stepValue + s.stepSize : s.stepValue * s.stepFactor;
  if (s.stepIndex < s.stepCount) {
    ++s.stepIndex;
    SetDisplayAxisValue(s.stepIndex, s.stepValue);
    return 1;
  }
  s.stepValue = s.stepStart;
  s.stepIndex = 0;
  SetDisplayAxisValue(0, s.stepValue);
  return 0;
}

void DrawCurveStep(int i, int x, int y, int previousX, int previousY, int mark) {
  CurveStoreRecord& s = S();
  if (s.canvas == 0) return;
  const StoreCurve& c = s.curves[static_cast<std::size_t>(i)];
  const GC gc = s.gcs[static_cast<std::size_t>(i)];
  switch (c.style) {
    case 2:
      XDrawPoint(s.display, s.canvas, gc, x, y);
      break;
    case 3:
      XDrawLine(s.display, s.canvas, gc, x + 2 * i - 2, s.baseline, x + 2 * i - 2, y);
      break;
    default:
      if (mark != 0) DrawSweepMarker(s.canvas, gc, x, y, s.stepIndex);
      XDrawLine(s.display, s.canvas, gc, previousX, previousY, x, y);
      break;
  }
}

int IsMarkerColumn(int c, int previousX, int x, int k) {
  const int u = S().markerSpacing;
  if (k <= 0 || u <= 0) return 0;
  const int column = (((x + u + 1) / (2 * u)) * 2 - 1) * u + 10 * (c - 1);
  return column >= previousX && column < x ? 1 : 0;
}

}  // namespace tirmex
