#include "gui/app/curve_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "gui/app/plot_feed.hpp"
#include "gui/app/sweep_window.hpp"
#include "gui/app/table_rows.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

using namespace xl;

CurveStoreRecord gStore;

bool HasTable() { return gStore.ready != 0 && gStore.values != nullptr; }

float Value(int s, int i) { return gStore.values[static_cast<std::size_t>(s) * gStore.stride + i]; }

std::int16_t Short(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

void ReleaseTable() {
  delete[] gStore.values;
  delete[] gStore.logX;
  delete[] gStore.flags;
  delete[] gStore.points;
  gStore.values = nullptr;
  gStore.logX = nullptr;
  gStore.flags = nullptr;
  gStore.points = nullptr;
}

// x of sample s in the store's current mapping; o the sweep offset on a linear time axis.
int SampleX(int s, double offset) {
  if (gStore.decades > 0) return LogX(gStore.logX[s]);
  return LinearX(Value(s, gStore.xCurve), offset);
}

// Draws every run of every curve but the x curve again, keeping where each curve ended.
void DrawAllRuns() {
  for (int r = 0; r < gStore.runCount; ++r)
    for (int c = 0; c <= gStore.maxCurve; ++c) {
      if (c == gStore.xCurve) continue;
      int first = 0, last = 0, width = 1;
      GetRunRange(r, first, last, width);
      StoreCurve& curve = gStore.curves[static_cast<std::size_t>(c)];
      DrawCurveSegment(c, r, first, last, width, curve.lastX, curve.lastY);
    }
}

void ClearAndGrid() {
  if (gStore.canvas == 0) return;
  ClearPlotCanvas();
  DrawPlotGrid();
}

}  // namespace

CurveStoreRecord& CurveStore() { return gStore; }

// ---------------------------------------------------------------------------------------------
// The pixel mapping.

int ClampedPixel(double product) {
  if (!(product >= -kPixelClamp)) return -kPixelClamp;
  if (product > kPixelClamp) return kPixelClamp;
  return static_cast<int>(std::trunc(product));
}

int CurveY(int i, double value) {
  const StoreCurve& c = gStore.curves[static_cast<std::size_t>(i)];
  return gStore.baseline - ClampedPixel((value - c.minimum) * c.scale);
}

int LinearX(double value, double offset) {
  const StoreCurve& x = gStore.curves[static_cast<std::size_t>(gStore.xCurve)];
  return ClampedPixel((value - x.minimum - offset) * x.scale);
}

int LogX(float logValue) {
  return ClampedPixel(static_cast<double>(gStore.pixelsPerDecade) *
                      (static_cast<double>(logValue) - gStore.lowestExponent));
}

float LogOfX(double value) {
  if (!(value > 1e-37)) return -37.0f;
  return static_cast<float>(std::log10(value));
}

std::vector<std::pair<int, int>> PolylineChunks(int count, int chunkSize) {
  std::vector<std::pair<int, int>> chunks;
  if (count <= 0) return chunks;
  const int size = std::max(chunkSize, 2);
  for (int start = 0;; start += size - 1) {
    const int n = std::min(size, count - start);
    chunks.emplace_back(start, n);
    if (start + n >= count) break;
  }
  return chunks;
}

// ---------------------------------------------------------------------------------------------
// Set-up and the table.

void InitCurveStore(Display display, Window canvas, int maxCurve, double sweepPeriod) {
  gStore.sampleCount = gStore.runCount = gStore.passCount = 0;
  gStore.display = display;
  gStore.canvas = canvas;
  gStore.maxCurve = std::clamp(maxCurve, 0, kPlotCurves - 1);
  gStore.stride = gStore.maxCurve + 1;
  if (gStore.capacity == 0) gStore.capacity = kSampleCapacityStep;
  ReleaseTable();
  const std::size_t n = static_cast<std::size_t>(gStore.capacity);
  gStore.values = new (std::nothrow) float[n * static_cast<std::size_t>(gStore.stride)];
  gStore.logX = new (std::nothrow) float[n];
  gStore.flags = new (std::nothrow) int[n];
  gStore.points = new (std::nothrow) XPoint[n];
  if (gStore.values == nullptr || gStore.logX == nullptr || gStore.flags == nullptr || gStore.points == nullptr) {
    ReleaseTable();
    gStore.ready = 0;
  }
  int xCurve = 0, logFlag = 0;
  int entries[kPlotCurves] = {};
  GetDisplayWindowAxes(xCurve, logFlag, entries);
  GetCurveGCs(gStore.gcs);
  for (int i = 0; i < kPlotCurves; ++i) {
    StoreCurve& c = gStore.curves[static_cast<std::size_t>(i)];
    c.smallest = kNoSmallest;
    c.largest = -kNoSmallest;
    c.outOfRange = 0;
    c.request = 0;
    c.style = entries[i];
    c.logRequested = 0;
    c.visible = 1;
    c.shown = i <= gStore.maxCurve ? 1 : 0;
  }
  if (logFlag == 1) gStore.curves[0].logRequested = 1;
  gStore.scaleDialogRequest = 0;
  gStore.sweepPeriod = sweepPeriod;
  ResetSweepWrap();
  gStore.stepIndex = 0;
  char name[kDisplayRangeNameBytes] = {};
  double range[4] = {};
  int count = 0;
  gStore.stepping = GetDisplayRange(count, range, name);
  gStore.stepSize = range[0];
  gStore.stepStart = range[1];
  gStore.stepFactor = range[3];
  gStore.stepCount = count;
  if (gStore.stepping != 0) {
    gStore.stepValue = gStore.stepStart;
    SetDisplayAxisValue(0, gStore.stepStart);
  }
  gStore.chunk = display != 0 ? (XMaxRequestSize(display) - 3) / 2 : 2498;
}

void FreePlotBuffers() {
  ReleaseTable();
  FreeStepLog();
  FlushTableWindow(kIntegrationTable);
}

void ClearCurveStore() {
  gStore.sampleCount = gStore.runCount = gStore.passCount = 0;
  ClearAndGrid();
}

void ResetSweepWrap() {
  gStore.offset = 0;
  gStore.nextThreshold = gStore.sweepPeriod;
}

void GetRunRange(int run, int& first, int& last, int& width) {
  first = gStore.runStart[static_cast<std::size_t>(run)];
  const int end = run + 1 < gStore.runCount ? gStore.runStart[static_cast<std::size_t>(run + 1)] : gStore.sampleCount;
  last = std::max(end - 1, first);
  const std::size_t pass = static_cast<std::size_t>(gStore.runId[static_cast<std::size_t>(run)] / kRunsPerPass);
  width = pass < gStore.highlight.size() && gStore.highlight[pass] != 0 ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void DrawCurvePoints(int curve, const XPoint* points, int count) {
  if (gStore.canvas == 0 || count <= 0) return;
  const StoreCurve& c = gStore.curves[static_cast<std::size_t>(curve)];
  const GC gc = gStore.gcs[static_cast<std::size_t>(curve)];
  if (c.style == 3) {
    for (int p = 0; p < count; ++p) {
      const int x = points[p].x + 2 * curve - 2;
      XDrawLine(gStore.display, gStore.canvas, gc, x, gStore.baseline, x, points[p].y);
    }
    return;
  }
  for (const auto& [start, n] : PolylineChunks(count, gStore.chunk)) {
    if (c.style == 2)
      XDrawPoints(gStore.display, gStore.canvas, gc, points + start, n, CoordModeOrigin);
    else
      XDrawLines(gStore.display, gStore.canvas, gc, points + start, n, CoordModeOrigin);
  }
}

void DrawCurveSegment(int curve, int run, int first, int last, int lineWidth, int& lastX, int& lastY) {
  if (!HasTable() || first < 0 || last >= gStore.sampleCount) return;
  std::array<Pixel, kPlotCurves> pixels{};
  GetCurvePixels(pixels);
  for (int i = 0; i < kPlotCurves; ++i)
    XSetForeground(gStore.display, gStore.gcs[static_cast<std::size_t>(i)], pixels[static_cast<std::size_t>(i)]);
  const GC gc = gStore.gcs[static_cast<std::size_t>(curve)];
  if (lineWidth != 1) XSetLineAttributes(gStore.display, gc, lineWidth, LineSolid, CapButt, JoinMiter);
  const int k = gStore.runId[static_cast<std::size_t>(run)] % kRunsPerPass;
  if (gStore.xCurve != 0) {
    ClearProgressBar();
    DrawProgressBar(Value(first, 0), Value(last, 0));
  }
  const StoreCurve& c = gStore.curves[static_cast<std::size_t>(curve)];
  const bool drawn = c.visible != 0 && first + 1 < gStore.sampleCount && first < last;
  int wraps = 0, j = 0;
  XPoint* p = gStore.points;
  for (int s = first; s <= last; ++s) {
    const double offset = gStore.xCurve == 0 ? wraps * gStore.sweepPeriod : 0.0;
    const int x = SampleX(s, offset);
    const int y = CurveY(curve, Value(s, curve));
    p[j].x = Short(x);
    p[j].y = Short(y);
    if (j > 0 && c.visible != 0 && c.style <= 1 && IsMarkerColumn(curve, p[j - 1].x, x, k) != 0)
      DrawSweepMarker(gStore.canvas, gc, x, y, k);
    ++j;
    if (gStore.flags[s] < 0 && gStore.xCurve == 0) {
      lastX = p[j - 1].x;
      lastY = p[j - 1].y;
      if (drawn) DrawCurvePoints(curve, p, j);
      p[0].x = Short(gStore.firstX);
      p[0].y = Short(lastY);
      j = 1;
      ++wraps;
    }
  }
  lastX = p[j - 1].x;
  lastY = p[j - 1].y;
  if (drawn) DrawCurvePoints(curve, p, j);
  XSetLineAttributes(gStore.display, gc, 1, LineSolid, CapButt, JoinMiter);
}

void RedrawCurves() {
  if (!HasTable() || gStore.sampleCount == 0) return;
  SyncCurveScales();
  DrawAllRuns();
  XFlush(gStore.display);
}

void SyncCurveScales() {
  PlotScales s;
  GetPlotScales(s);
  gStore.width = s.width;
  gStore.baseline = s.height;
  gStore.xCurve = s.xCurve;
  for (int i = 0; i < kPlotCurves; ++i) {
    StoreCurve& c = gStore.curves[static_cast<std::size_t>(i)];
    c.scale = s.scale[static_cast<std::size_t>(i)];
    c.minimum = s.minimum[static_cast<std::size_t>(i)];
    c.maximum = s.maximum[static_cast<std::size_t>(i)];
    c.autoScale = s.autoScale[static_cast<std::size_t>(i)];
  }
  if (gStore.xCurve != 0) SetCurveVisible(0, 0);
  bool logWanted = false;
  for (const StoreCurve& c : gStore.curves) logWanted = logWanted || c.logRequested != 0;
  int low = 0, high = 0;
  const StoreCurve& x = gStore.curves[static_cast<std::size_t>(gStore.xCurve)];
  if (gStore.decades == 0 && logWanted && NiceAxisScale(x.minimum, x.maximum, low, high) != 0 && high > low) {
    gStore.decades = high - low;
    gStore.lowestExponent = low;
    RecomputeLogX();
    SetXCurveLog(gStore.xCurve, low, high);
  }
  gStore.markerSpacing = gStore.width / 8;
  if (gStore.decades > 0) gStore.pixelsPerDecade = static_cast<float>(gStore.width) / static_cast<float>(gStore.decades);
  RecomputeZoomMarks();
}

void RecomputeLogX() {
  if (!HasTable()) return;
  for (int s = 0; s < gStore.sampleCount; ++s) gStore.logX[s] = LogOfX(Value(s, gStore.xCurve));
}

void SetCurveVisible(int curve, int flag) {
  if (curve < 0 || curve >= kPlotCurves) return;
  StoreCurve& c = gStore.curves[static_cast<std::size_t>(curve)];
  if (flag == c.visible) return;
  c.visible = flag;
  if (flag == 0) ClearPlotCanvas();
  DrawPlotGrid();
  if (HasTable() && gStore.sampleCount > 0 && IsXCurveChanging() == 0) {
    DrawAllRuns();
    XFlush(gStore.display);
  }
}

void HighlightPass(int pass) {
  if (pass < 0) return;
  if (gStore.highlighted >= 0 && static_cast<std::size_t>(gStore.highlighted) < gStore.highlight.size()) {
    ClearPlotCanvas();
    gStore.highlight[static_cast<std::size_t>(gStore.highlighted)] = 0;
  }
  if (static_cast<std::size_t>(pass) >= gStore.highlight.size()) gStore.highlight.resize(static_cast<std::size_t>(pass) + 1, 0);
  gStore.highlight[static_cast<std::size_t>(pass)] = 1;
  gStore.highlighted = pass;
  DrawPlotGrid();
  RedrawCurves();
}

void GetCurveDataRange(int curve, float& smallest, float& largest) {
  if (curve < 0 || curve >= kPlotCurves) return;
  smallest = gStore.curves[static_cast<std::size_t>(curve)].smallest;
  largest = gStore.curves[static_cast<std::size_t>(curve)].largest;
}

void SetStoreLogDecades(int lowestExponent, int highestExponent) {
  gStore.decades = highestExponent - lowestExponent;
  gStore.lowestExponent = lowestExponent;
}

int IsXLogRequested() { return gStore.curves[static_cast<std::size_t>(gStore.xCurve)].logRequested; }
int GetXCurve() { return gStore.xCurve; }

void ResetCurveStore() {
  ReleaseTable();
  gStore = CurveStoreRecord{};
}

}  // namespace tirmex
