// The curve store's drawing into the zoom views: each dependent curve may be attached to its view,
// and the stored samples and each new point are drawn there with the view's own mapping.
#include <algorithm>
#include <array>
#include <cstdint>

#include "gui/app/curve_store.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

using namespace xl;

// One curve's link to its view. lastX and lastY are the end of what was drawn so far, in view
// pixels: RedrawZoomCurve leaves them and FeedZoomViews goes on from there. firstX is the place of
// sample 0, where a wrapped curve starts again.
struct ZoomTarget {
  int on = 0;
  Window window = 0;
  GC gc = 0;
  int lastX = 0, lastY = 0, firstX = 0;
};
struct ZoomTargets {
  std::array<ZoomTarget, kPlotCurves> curves{};
  // 1 while at least one curve is on, so that FeedZoomViews can return at once for each new sample
  // when no view is in use.
  int active = 0;
};
ZoomTargets gTargets;

// Curves count from 1 here; index 0 as an x curve stands for the plot's time axis.
bool ValidCurve(int c) { return c >= 1 && c <= kZoomViews; }

ZoomTarget& Target(int c) { return gTargets.curves[static_cast<std::size_t>(c)]; }

bool HasSamples() { return SampleRow(0) != nullptr; }

float Value(int s, int i) { return StoredValue(s, i); }

// The x value of sample s as the view of c maps it: on the plot's own linear time axis the sweep
// offset comes off, so a wrapped curve starts again at the left.
float ZoomXValue(int s, int xCurve, double offset) {
  // With an offset of 20, a sample at 23 is mapped as 3.
  return static_cast<float>(static_cast<double>(Value(s, xCurve)) - offset);
}

// The handles are tested apart from the switch, since a target can be turned on with a zero window
// or GC.
bool CanDraw(int c) {
  const ZoomTarget& t = Target(c);
  return t.on != 0 && t.window != 0 && t.gc != 0 && CurveStore().display != 0;
}

}  // namespace

// Turning a curve on also limits its GC to the given rectangle, so drawing cannot run outside it.
// Turning it off leaves window and GC in the target and only clears the switch.
void SetZoomTarget(int c, Window window, int on, int clipX, int clipY, int clipWidth, int clipHeight, GC gc) {
  if (!ValidCurve(c)) return;
  ZoomTarget& t = Target(c);
  if (on != 0) {
    gTargets.active = 1;
    t.on = 1;
    t.window = window;
    t.gc = gc;
    const Display d = ZoomState().display;
    XSetClipMask(d, gc, 0);
    XRectangle r;
    // X rectangles have 16-bit fields. A plain cast would turn 40000 into -25536 and move the clip
    // area to the other side; the clamp gives 32767.
    r.x = static_cast<std::int16_t>(std::clamp(clipX, -32768, 32767));
    r.y = static_cast<std::int16_t>(std::clamp(clipY, -32768, 32767));
    r.width = static_cast<std::uint16_t>(std::clamp(clipWidth, 0, 65535));
    r.height = static_cast<std::uint16_t>(std::clamp(clipHeight, 0, 65535));
    XSetClipRectangles(d, gc, 0, 0, &r, 1, 0);
    return;
  }
  t.on = 0;
  gTargets.active = 0;
  // The condition covers the whole of the or, so the flag becomes 1 at the first curve still on
  // and stays 1.
  for (int k = 1; k <= kZoomViews; ++k) gTargets.active = gTargets.active != 0 || Target(k).on != 0 ? 1 : 0;
}

int IsZoomTargetOn(int c) { return ValidCurve(c) ? Target(c).on : 0; }

void DrawZoomCurvePoints(int c, const XPoint* points, int count) {
  if (!ValidCurve(c) || !CanDraw(c) || count <= 0 || points == nullptr) return;
  const CurveStoreRecord& s = CurveStore();
  const ZoomTarget& t = Target(c);
  const StoreCurve& curve = s.curves[static_cast<std::size_t>(c)];
  if (curve.style == 3) {
    for (int p = 0; p < count; ++p) {
      // Bars of different curves stand two pixels apart so they do not hide each other: curve 1 is
      // not shifted, curve 3 moves by 4.
      const int x = points[p].x + 2 * c - 2;
      XDrawLine(s.display, t.window, t.gc, x, 1000, x, points[p].y);
    }
    return;
  }
  for (const auto& [start, n] : PolylineChunks(count, s.chunk)) {
    if (curve.style == 2)
      XDrawPoints(s.display, t.window, t.gc, points + start, n, CoordModeOrigin);
    else
      XDrawLines(s.display, t.window, t.gc, points + start, n, CoordModeOrigin);
  }
}

// Draws the samples first to last, both included, and returns the end point through lastX and
// lastY. A range outside the stored samples is refused and leaves both untouched.
void DrawZoomCurveSegment(int c, int first, int last, int lineWidth, int& lastX, int& lastY, int xCurve) {
  CurveStoreRecord& s = CurveStore();
  if (!ValidCurve(c) || !HasSamples() || first < 0 || last >= s.sampleCount || first > last) return;
  if (xCurve < 0 || xCurve > s.maxCurve || c > s.maxCurve) return;
  ZoomTarget& t = Target(c);
  if (t.gc != 0) {
    XSetForeground(s.display, t.gc, ZoomState().curves[static_cast<std::size_t>(c)]);
    if (lineWidth != 1) XSetLineAttributes(s.display, t.gc, lineWidth, LineSolid, CapButt, JoinMiter);
  }
  const StoreCurve& curve = s.curves[static_cast<std::size_t>(c)];
  // A hidden curve or a single sample still goes through the loop, because the end point is needed
  // for the next new sample.
  const bool drawn = curve.visible != 0 && first + 1 < s.sampleCount && first < last;
  const bool wrapping = xCurve == 0 && s.decades == 0;
  // The search needs the wrap list in ascending order; the loop then only has to compare with the
  // next entry.
  auto wrap = std::lower_bound(s.wraps.begin(), s.wraps.end(), first);
  int wraps = 0;
  PolylineOut line(c, drawn, DrawZoomCurvePoints);
  for (int k = first; k <= last; ++k) {
    const double offset = wrapping ? wraps * s.sweepPeriod : 0.0;
    line.Add(ZoomX(c, ZoomXValue(k, xCurve, offset)), ZoomCurveY(c, Value(k, c)));
    // The sample at a wrap is placed with the old offset, so the line first reaches its end. It
    // then restarts at firstX at the same height, and the raised offset applies from the next
    // sample.
    if (wrap != s.wraps.end() && *wrap == k) {
      ++wrap;
      if (xCurve != 0) continue;
      lastX = line.Last().x;
      lastY = line.Last().y;
      line.Restart(t.firstX, lastY);
      ++wraps;
    }
  }
  lastX = line.Last().x;
  lastY = line.Last().y;
  line.Flush();
  // Back to width 1, because FeedZoomViews draws with the same GC and sets no width itself.
  if (t.gc != 0) XSetLineAttributes(s.display, t.gc, 1, LineSolid, CapButt, JoinMiter);
}

// Draws every run with its own width. A curve plotted against itself is left out, as in
// FeedZoomViews.
void RedrawZoomCurve(int c, int xCurve) {
  const CurveStoreRecord& s = CurveStore();
  if (!ValidCurve(c) || !HasSamples() || c == xCurve) return;
  ZoomTarget& t = Target(c);
  // Where a wrapped curve starts again: sample 0's place in this view.
  if (xCurve >= 0 && xCurve <= s.maxCurve) t.firstX = ZoomX(c, Value(0, xCurve));
  for (int r = 0; r < s.runCount; ++r) {
    int first = 0, last = 0, width = 1;
    GetRunRange(r, first, last, width);
    DrawZoomCurveSegment(c, first, last, width, t.lastX, t.lastY, xCurve);
  }
  if (s.display != 0) XFlush(s.display);
}

// Draws one new sample in the same three styles as DrawZoomCurvePoints. The previous point matters
// only for the line style.
void DrawZoomStep(int i, int x, int y, int previousX, int previousY) {
  if (!ValidCurve(i) || !CanDraw(i)) return;
  const CurveStoreRecord& s = CurveStore();
  const ZoomTarget& t = Target(i);
  switch (s.curves[static_cast<std::size_t>(i)].style) {
    case 2:
      XDrawPoint(s.display, t.window, t.gc, x, y);
      break;
    case 3:
      XDrawLine(s.display, t.window, t.gc, x + 2 * i - 2, 1000, x + 2 * i - 2, y);
      break;
    default:
      XDrawLine(s.display, t.window, t.gc, previousX, previousY, x, y);
      break;
  }
}

void FeedZoomViews(int n) {
  const CurveStoreRecord& s = CurveStore();
  if (gTargets.active == 0 || s.valueBlocks.empty() || n < 0 || n >= s.capacity) return;
  // True when the sample has a predecessor in the latest run. If that run starts at 40, sample 40
  // draws no line, which would join it to the run before, and 41 is the first to do so.
  const bool beyond = s.runCount > 0 && n > s.runStart[static_cast<std::size_t>(s.runCount - 1)];
  const bool xScaled = s.curves[static_cast<std::size_t>(s.xCurve)].scale != 0.0;
  for (int c = 1; c <= kZoomViews && c <= s.maxCurve; ++c) {
    ZoomTarget& t = Target(c);
    if (t.on == 0) continue;
    // Clamped because the number is used to read a stored value.
    const int xCurve = std::clamp(ZoomState().views[static_cast<std::size_t>(c)].xCurve, 0, s.maxCurve);
    if (c == xCurve) continue;
    // The canvas starts a wrapped curve again at the left; so does its view.
    if (n > 0 && SweepWrappedAt(n - 1) != 0 && xCurve == 0) t.lastX = t.firstX;
    const double offset = xCurve == 0 && s.xCurve == 0 && s.decades == 0 ? s.offset : 0.0;
    const int zx = ZoomX(c, ZoomXValue(n, xCurve, offset));
    const int zy = ZoomCurveY(c, Value(n, c));
    if (n == 0) t.firstX = zx;
    const StoreCurve& curve = s.curves[static_cast<std::size_t>(c)];
    // A bar stands alone, so style 3 is drawn for the first sample of a run too.
    if (s.calibrated != 0 && curve.visible != 0 && (beyond || curve.style == 3) && xScaled)
      DrawZoomStep(c, zx, zy, t.lastX, t.lastY);
    // Updated even when nothing was drawn, so that a curve made visible later goes on from the
    // newest sample and not from an old one.
    t.lastX = zx;
    t.lastY = zy;
  }
}

// Forgets windows and GCs without freeing them.
void ResetZoomTargets() { gTargets = ZoomTargets{}; }

}  // namespace tirmex
