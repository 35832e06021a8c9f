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

void StoreValues(float* row, double x, const double* values) {
  CurveStoreRecord& s = S();
  for (int i = 0; i <= s.maxCurve; ++i) {
    double v = i == 0 ? x : values[i - 1];
    if (!(std::fabs(v) > kSmallestStored)) v = 0.0;
    row[i] = static_cast<float>(v);
    RecordCurveValue(i, v);
  }
}

bool BeyondRunStart(int n) {
  const CurveStoreRecord& s = S();
  return s.runCount > 0 && n > s.runStart[static_cast<std::size_t>(s.runCount - 1)];
}

// The x pixel of sample n and the value the wrap compares.
int PointX(const float* row, float& wrapValue) {
  CurveStoreRecord& s = S();
  if (s.decades > 0) {
    wrapValue = LogOfX(row[s.xCurve]);
    return LogX(wrapValue);
  }
  wrapValue = row[0];
  return LinearX(row[s.xCurve], s.xCurve == 0 ? s.offset : 0.0);
}

// A step that would only draw again what the curve's last step left drawn is left out: on a long
// run thousands of points fall on one pixel. What a drawn step covers, the other curves no longer
// know to be theirs.
bool ChangesNothing(const StoreCurve& c, int x, int y, int mark) {
  if (mark != 0 || x != c.drawnX || y != c.drawnY) return false;
  return c.style >= 2 || (x == c.lastX && y == c.lastY);
}

void NoteStepDrawn(int i, int x, int y, int mark) {
  CurveStoreRecord& s = S();
  StoreCurve& c = s.curves[static_cast<std::size_t>(i)];
  // The covered box: the line (or bar) of the step; a step marker may reach anywhere.
  const int bx = c.style == 3 ? x + 2 * i - 2 : x;
  const int left = std::min(bx, c.style <= 1 ? c.lastX : bx), right = std::max(bx, c.style <= 1 ? c.lastX : bx);
  const int top = std::min(y, c.style == 3 ? s.baseline : c.style <= 1 ? c.lastY : y);
  const int bottom = std::max(y, c.style == 3 ? s.baseline : c.style <= 1 ? c.lastY : y);
  for (StoreCurve& other : s.curves) {
    if (&other == &c || other.drawnX == kNoPixel) continue;
    if (mark != 0 || (other.drawnX >= left && other.drawnX <= right && other.drawnY >= top && other.drawnY <= bottom))
      other.drawnX = other.drawnY = kNoPixel;
  }
  // A line leaves out its end point unless it is level (the layer draws it then, as X does).
  const bool endDrawn = c.style >= 2 || (mark == 0 && y == c.lastY);
  c.drawnX = endDrawn ? x : kNoPixel;
  c.drawnY = endDrawn ? y : kNoPixel;
}

void DrawPoint(int n, const float* row, int xp, int k) {
  CurveStoreRecord& s = S();
  const bool beyond = BeyondRunStart(n);
  const bool xScaled = s.curves[static_cast<std::size_t>(s.xCurve)].scale != 0.0;
  for (int i = 0; i <= s.maxCurve; ++i) {
    if (i == s.xCurve) continue;
    StoreCurve& c = s.curves[static_cast<std::size_t>(i)];
    const int yp = CurveY(i, row[i]);
    const int mark = IsMarkerColumn(i, c.lastX, xp, k);
    if (s.calibrated != 0 && c.visible != 0 && (beyond || c.style == 3) && xScaled) {
      if (!ChangesNothing(c, xp, yp, mark)) {
        DrawCurveStep(i, xp, yp, c.lastX, c.lastY, mark);
        NoteStepDrawn(i, xp, yp, mark);
      }
    } else {
      c.drawnX = c.drawnY = kNoPixel;
    }
    c.lastX = xp;
    c.lastY = yp;
  }
}

// The sample keeps the engine's flag, negated where the sweep wraps; the samples whose kept flag is
// negative are the ones a redraw starts again at the left.
void WrapSweep(int n, float v, int flag) {
  CurveStoreRecord& s = S();
  const float threshold = static_cast<float>(s.nextThreshold);
  const bool wraps = n >= 2 && v >= threshold && s.previousValue < threshold;
  if (wraps) {
    if (s.xCurve == 0)
      for (StoreCurve& c : s.curves) c.lastX = s.firstX;
    ForgetDrawnSteps();
    s.offset = s.nextThreshold;
    s.nextThreshold += s.sweepPeriod;
  }
  if ((wraps ? -flag : flag) < 0) s.wraps.push_back(n);
}

}  // namespace

int xxydrw(double x, const double* values, int flag) {
  CurveStoreRecord& s = S();
  // A display that was left, or whose table could not be set up, takes no point.
  if (IsRunDisplayClosed() != 0 || s.ready == 0 || s.valueBlocks.empty() || values == nullptr) return PollRunDisplay();
  FeedTrace trace;
  const int n = s.sampleCount;
  const int k = s.stepIndex;
  if (s.calibrated == 0) Calibrate(n, flag);
  float* row = NewSampleRow();
  if (row == nullptr) {
    s.exhausted = 1;
    return 1;
  }
  if (flag == 0) OpenRun(n, k);
  if (s.runCount == 0) OpenRun(n, k);  // a feed that never said where its run starts
  StoreValues(row, x, values);
  if (s.xCurve != 0) {
    if (BeyondRunStart(n))
      DrawProgressBar(StoredValue(n - 1, 0), row[0]);
    else
      ClearProgressBar();
  }
  float v = 0;
  const int xp = PointX(row, v);
  if (n == 0) s.firstX = xp;
  DrawPoint(n, row, xp, k);
  FeedZoomViews(n);
  WrapSweep(n, v, flag);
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
