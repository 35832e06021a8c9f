/*
 * Keeps the samples of the plotted curves in memory, maps them to pixels and draws them again on
 * demand. Samples lie in rows of stride floats, spread over fixed-size blocks, and runStart
 * divides the rows into runs. InitCurveStore must come first, and SyncCurveScales has to fetch the
 * current scales before a redraw, as RedrawCurves does. DrawCurveSegment then walks one run of one
 * curve, turns values into points with SampleX and CurveY, and hands them through PolylineOut to
 * DrawCurvePoints.
 */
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

// Callers test this before using StoredValue, which checks nothing itself.
bool HasTable() { return gStore.ready != 0 && !gStore.valueBlocks.empty(); }

float Value(int s, int i) { return StoredValue(s, i); }

// XPoint holds 16-bit coordinates, so 40000 becomes 32767 here instead of wrapping round to a
// negative number.
std::int16_t Short(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Clearing a vector keeps its memory, hence the shrinking. The sample and run counts stay as they
// are; HasTable is what turns later readers away.
void ReleaseTable() {
  gStore.valueBlocks.clear();
  gStore.valueBlocks.shrink_to_fit();
  gStore.wraps.clear();
  gStore.wraps.shrink_to_fit();
  gStore.points.reset();
  gStore.capacity = 0;
}

// One more block of samples; false (nothing changed) when it cannot be had.
bool TakeSampleBlock() {
  std::unique_ptr<float[]> block(new (std::nothrow) float[static_cast<std::size_t>(kSampleBlockRows) *
                                                          static_cast<std::size_t>(gStore.stride)]);
  if (block == nullptr) return false;
  // Only the pointer to the block moves when the vector grows, so row addresses handed out earlier
  // stay valid until the table is released.
  gStore.valueBlocks.push_back(std::move(block));
  gStore.capacity += kSampleBlockRows;
  return true;
}

// At least 2, because a full line buffer carries one point over and still needs room for a new
// one.
int PointBufferSize() { return std::max(gStore.chunk, 2); }

// x of sample s in the store's current mapping; o the sweep offset on a linear time axis.
int SampleX(int s, double offset) {
  if (gStore.decades > 0) return LogX(StoredLogX(s));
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
// Polylines.

void PolylineOut::Add(int x, int y) {
  XPoint* p = gStore.points.get();
  if (p == nullptr) return;
  // A full buffer is drawn and started again. For a line its last point becomes the first of the
  // next piece, so no gap shows between the two.
  if (count_ == PointBufferSize()) {
    Flush();
    // Histogram bars and points stand alone: only a line carries its last point over.
    const bool joined = gStore.curves[static_cast<std::size_t>(curve_)].style <= 1;
    if (joined) p[0] = p[count_ - 1];
    count_ = joined ? 1 : 0;
  }
  p[count_].x = Short(x);
  p[count_].y = Short(y);
  last_ = p[count_];
  ++count_;
}

// Draws what has been collected and begins at a new place without a line between, as a sweep that
// wraps to the left edge needs.
void PolylineOut::Restart(int x, int y) {
  Flush();
  count_ = 0;
  Add(x, y);
}

void PolylineOut::Flush() {
  // With drawn_ false the points are still collected, so Last() gives the end position of a hidden
  // curve too.
  if (drawn_ && count_ > 0 && gStore.points != nullptr) draw_(curve_, gStore.points.get(), count_);
}

// ---------------------------------------------------------------------------------------------
// The pixel mapping.

int ClampedPixel(double product) {
  // Written as a negated comparison so that a NaN ends here as well. Both limits come before the
  // cast, as converting a double too large for int is undefined.
  if (!(product >= -kPixelClamp)) return -kPixelClamp;
  if (product > kPixelClamp) return kPixelClamp;
  return static_cast<int>(std::trunc(product));
}

// Pixel rows count downwards from the top, so the scaled value is taken from the baseline: with
// minimum 0, scale 2 and baseline 200, a value of 30 gives y 140 and a value of 0 gives 199.
int CurveY(int i, double value) {
  const StoreCurve& c = gStore.curves[static_cast<std::size_t>(i)];
  const int y = gStore.baseline - ClampedPixel((value - c.minimum) * c.scale);
  // The range's H + 1 pixel rows meet a canvas of H rows: a value on the lower limit takes the
  // bottom row, as one on the upper limit takes the top row.
  return y == gStore.baseline && gStore.baseline > 0 ? y - 1 : y;
}

// The offset takes off the sweeps already completed: with minimum 0, scale 20 and a period of 10,
// x 12 in the second sweep gives (12 - 10) * 20 = 40.
int LinearX(double value, double offset) {
  const StoreCurve& x = gStore.curves[static_cast<std::size_t>(gStore.xCurve)];
  return ClampedPixel((value - x.minimum - offset) * x.scale);
}

// With 100 pixels per decade and a lowest exponent of -2, a logarithm of 0.5 gives x 250.
int LogX(float logValue) {
  return ClampedPixel(static_cast<double>(gStore.pixelsPerDecade) *
                      (static_cast<double>(logValue) - gStore.lowestExponent));
}

float LogOfX(double value) {
  // Zero, negative values and NaN have no usable logarithm and take the floor of -37.
  if (!(value > 1e-37)) return -37.0f;
  return static_cast<float>(std::log10(value));
}

// Neighbouring pieces share one point so that lines join up: 10 points in pieces of 4 give (0, 4),
// (3, 4) and (6, 4). A size of at least 2 makes each step move forward.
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
  // XMaxRequestSize counts units of four bytes, the size of one XPoint, so half of what remains
  // after 3 units fits in a single request.
  gStore.chunk = display != 0 ? (XMaxRequestSize(display) - 3) / 2 : 2498;
  // The old blocks were laid out for the previous stride, so they go before new ones are taken.
  // The point buffer depends on chunk, which must be set by now.
  ReleaseTable();
  gStore.points.reset(new (std::nothrow) XPoint[static_cast<std::size_t>(PointBufferSize())]);
  // If either allocation fails both are given up, and HasTable then keeps appends and redraws out.
  if (gStore.points == nullptr || !TakeSampleBlock()) {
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
  // Only records the wish; SyncCurveScales works out the decades once the limits of the axis are
  // known.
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
}

// Returns the place for row sampleCount without counting it: the row becomes readable through
// SampleRow only when sampleCount is raised. The floats are not initialised, so the caller has to
// fill all stride of them. Null means there is no table or no memory for another block.
float* NewSampleRow() {
  if (!HasTable()) return nullptr;
  const int n = gStore.sampleCount;
  if (n >= gStore.capacity && !TakeSampleBlock()) return nullptr;
  return gStore.valueBlocks[static_cast<std::size_t>(n / kSampleBlockRows)].get() +
         static_cast<std::size_t>(n % kSampleBlockRows) * static_cast<std::size_t>(gStore.stride);
}

const float* SampleRow(int s) {
  if (!HasTable() || s < 0 || s >= gStore.sampleCount) return nullptr;
  return gStore.valueBlocks[static_cast<std::size_t>(s / kSampleBlockRows)].get() +
         static_cast<std::size_t>(s % kSampleBlockRows) * static_cast<std::size_t>(gStore.stride);
}

// Does no checking: s must be below sampleCount and i below stride.
float StoredValue(int s, int i) {
  return gStore.valueBlocks[static_cast<std::size_t>(s / kSampleBlockRows)]
                           [static_cast<std::size_t>(s % kSampleBlockRows) * static_cast<std::size_t>(gStore.stride) +
                            static_cast<std::size_t>(i)];
}

// The binary search relies on wraps being in ascending order.
int SweepWrappedAt(int s) { return std::binary_search(gStore.wraps.begin(), gStore.wraps.end(), s) ? 1 : 0; }

float StoredLogX(int s) { return LogOfX(StoredValue(s, gStore.xCurve)); }

void FreePlotBuffers() {
  ReleaseTable();
  FreeStepLog();
  FlushTableWindow(kIntegrationTable);
}

// Keeps the blocks and their capacity, so the next samples reuse the memory.
void ClearCurveStore() {
  gStore.sampleCount = gStore.runCount = gStore.passCount = 0;
  gStore.wraps.clear();
  ForgetDrawnSteps();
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
      // Moves the bars of each further curve 2 pixels to the right so that they stand side by
      // side: curve 1 is not shifted, curve 3 is shifted by 4.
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

// Walks the samples even for a hidden curve, because lastX and lastY must still report where it
// ends. The line width is set for this segment only and goes back to 1 at the end, as the GC is
// used again by later draws.
void DrawCurveSegment(int curve, int run, int first, int last, int lineWidth, int& lastX, int& lastY) {
  if (!HasTable() || first < 0 || last >= gStore.sampleCount) return;
  ForgetDrawnSteps();
  std::array<Pixel, kPlotCurves> pixels{};
  GetCurvePixels(pixels);
  for (int i = 0; i < kPlotCurves; ++i)
    XSetForeground(gStore.display, gStore.gcs[static_cast<std::size_t>(i)], pixels[static_cast<std::size_t>(i)]);
  const GC gc = gStore.gcs[static_cast<std::size_t>(curve)];
  if (lineWidth != 1) XSetLineAttributes(gStore.display, gc, lineWidth, LineSolid, CapButt, JoinMiter);
  const int k = gStore.runId[static_cast<std::size_t>(run)] % kRunsPerPass;
  // When another curve is the x axis, the plot does not show curve 0 along it, so the progress bar
  // shows the span of curve 0 instead.
  if (gStore.xCurve != 0) {
    ClearProgressBar();
    DrawProgressBar(Value(first, 0), Value(last, 0));
  }
  const StoreCurve& c = gStore.curves[static_cast<std::size_t>(curve)];
  const bool drawn = c.visible != 0 && first + 1 < gStore.sampleCount && first < last;
  const bool wrapping = gStore.xCurve == 0;
  // Finds the first wrap at or after first. Wraps are counted from there, so the offset is right
  // only when first lies in the first sweep of its run.
  auto wrap = std::lower_bound(gStore.wraps.begin(), gStore.wraps.end(), first);
  int wraps = 0;
  PolylineOut line(curve, drawn, DrawCurvePoints);
  for (int s = first; s <= last; ++s) {
    const double offset = wrapping ? wraps * gStore.sweepPeriod : 0.0;
    const int x = SampleX(s, offset);
    const int y = CurveY(curve, Value(s, curve));
    if (s > first && c.visible != 0 && c.style <= 1 && IsMarkerColumn(curve, line.Last().x, x, k) != 0)
      DrawSweepMarker(gStore.canvas, gc, x, y, k);
    line.Add(x, y);
    // The sample at a wrap is drawn at the end of the old sweep, then the line starts again at
    // firstX at the same height. Later samples have one more period taken off. With another x
    // curve the wrap is only skipped over.
    if (wrap != gStore.wraps.end() && *wrap == s) {
      ++wrap;
      if (!wrapping) continue;
      lastX = line.Last().x;
      lastY = line.Last().y;
      line.Restart(gStore.firstX, lastY);
      ++wraps;
    }
  }
  lastX = line.Last().x;
  lastY = line.Last().y;
  line.Flush();
  XSetLineAttributes(gStore.display, gc, 1, LineSolid, CapButt, JoinMiter);
}

void ForgetDrawnSteps() {
  for (StoreCurve& c : gStore.curves) c.drawnX = c.drawnY = kNoPixel;
}

// Draws over what is on the canvas; a caller that needs old lines gone has to clear it first, as
// HighlightPass does.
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
  // Done only while decades is 0, so a log axis once set is kept. The check that high exceeds low
  // keeps the division for pixelsPerDecade away from zero: exponents -2 to 3 on 500 pixels give 5
  // decades of 100.
  if (gStore.decades == 0 && logWanted && NiceAxisScale(x.minimum, x.maximum, low, high) != 0 && high > low) {
    gStore.decades = high - low;
    gStore.lowestExponent = low;
    SetXCurveLog(gStore.xCurve, low, high);
  }
  gStore.markerSpacing = gStore.width / 8;
  if (gStore.decades > 0) gStore.pixelsPerDecade = static_cast<float>(gStore.width) / static_cast<float>(gStore.decades);
  RecomputeZoomMarks();
}

// Hiding clears the canvas, since one curve cannot be taken out of the drawn picture alone, and
// the others are then redrawn. Showing simply draws on top.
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

// The canvas is cleared when an earlier highlight goes, because its 2-pixel lines would show
// beneath the normal ones. The highlight list grows with zeros, so passes in between stay normal.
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

// An invalid curve number leaves both results as the caller had set them.
void GetCurveDataRange(int curve, float& smallest, float& largest) {
  if (curve < 0 || curve >= kPlotCurves) return;
  smallest = gStore.curves[static_cast<std::size_t>(curve)].smallest;
  largest = gStore.curves[static_cast<std::size_t>(curve)].largest;
}

// pixelsPerDecade is not updated here; the next SyncCurveScales does that.
void SetStoreLogDecades(int lowestExponent, int highestExponent) {
  gStore.decades = highestExponent - lowestExponent;
  gStore.lowestExponent = lowestExponent;
}

int IsXLogRequested() { return gStore.curves[static_cast<std::size_t>(gStore.xCurve)].logRequested; }
int GetXCurve() { return gStore.xCurve; }

// Puts each member back to its initial value, so InitCurveStore has to run again before samples
// can be stored.
void ResetCurveStore() {
  ReleaseTable();
  gStore = CurveStoreRecord{};
}

}  // namespace tirmex
