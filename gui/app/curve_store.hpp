#pragma once
// The curve store of the real-time plot: every point the engine sent during a run, in the order
// received, grouped into runs (one per pass of the analysis and per step of a curve parameter), so
// that the plot can be drawn again at any time; the pixel mapping over the plot pane's ranges; and
// the drawing of each run of each curve as polylines, points or histogram bars.
#include <array>
#include <memory>
#include <vector>

#include "gui/app/plot_pane.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// The sample table is kept in blocks of this many samples that never move once taken: a point
// costs the same at the millionth sample as at the first.
constexpr int kSampleBlockRows = 4096;
constexpr int kRunsPerPass = 1000;  // run id = (pass - 1) * 1000 + step
constexpr int kPixelClamp = 30000;
constexpr float kNoSmallest = 1e37f;
constexpr int kNoPixel = -2147483647 - 1;

struct StoreCurve {
  double scale = 0, minimum = 0, maximum = 0;
  int autoScale = 0;
  int style = 1;  // 0 and 1 lines, 2 points, 3 histogram
  int visible = 1;
  int shown = 0;
  int logRequested = 0;
  float smallest = kNoSmallest, largest = -kNoSmallest;
  int outOfRange = 0, request = 0;
  int lastX = 0, lastY = 0;
  // The pixel that the curve's last step left drawn in its colour: a step there, of no length,
  // would change nothing on the canvas (kNoPixel: none known).
  int drawnX = kNoPixel, drawnY = kNoPixel;
};

struct CurveStoreRecord {
  xl::Display display = 0;
  xl::Window canvas = 0;
  int maxCurve = 0;
  // Sample table: row s holds curves 0 .. maxCurve of sample s (SampleRow). The samples at which
  // the sweep wrapped, in order; the work area for the pixel points of one polyline chunk.
  std::vector<std::unique_ptr<float[]>> valueBlocks;
  std::vector<int> wraps;
  std::unique_ptr<xl::XPoint[]> points;
  int stride = 1;  // maxCurve + 1
  int sampleCount = 0;
  int capacity = 0;  // samples the blocks taken so far hold
  int ready = 1;     // 0 for good once a set-up allocation failed
  // Runs; highlight flags by pass (from 0).
  std::vector<int> runStart, runId, highlight;
  int runCount = 0, passCount = 0, highlighted = -1;
  std::array<StoreCurve, kPlotCurves> curves{};
  std::array<xl::GC, kPlotCurves> gcs{};
  int xCurve = 0;
  int width = 0, baseline = 0;
  int decades = 0, lowestExponent = 0;
  float pixelsPerDecade = 0;
  int markerSpacing = 0;
  int chunk = 2498;
  // Time-axis wrap.
  double sweepPeriod = 1e38;
  double offset = 0;
  double nextThreshold = 1e38;
  float previousValue = 0;
  int firstX = 0;
  // The feed's state (one for the display; calibration survives the runs).
  int scaleDialogRequest = 0;
  int calibrated = 0;
  long long clockMark = 0;
  int rescaleLimit = 1000;
  int exhausted = 0;
  // Curve-parameter stepping.
  int stepping = 0, stepIndex = 0, stepCount = 0;
  double stepValue = 0, stepSize = 0, stepStart = 0, stepFactor = 0;
};
CurveStoreRecord& CurveStore();

void InitCurveStore(xl::Display display, xl::Window canvas, int maxCurve, double sweepPeriod);
// ---- The sample table ----
// The row of the next sample (number sampleCount), taking another block when the table is full;
// nullptr when that block could not be had (the table stays whole and in use).
float* NewSampleRow();
// Row s of the stored samples, nullptr for s outside 0 .. sampleCount - 1.
const float* SampleRow(int s);
// Value of curve i at sample s (s and i within the table).
float StoredValue(int s, int i);
// 1 when the sweep wrapped at stored sample s.
int SweepWrappedAt(int s);
// The log10 of sample s's x value for a logarithmic axis (LogOfX of the X curve's value).
float StoredLogX(int s);
void FreePlotBuffers();
void ClearCurveStore();
void ResetSweepWrap();
void GetRunRange(int run, int& first, int& last, int& width);
void DrawCurvePoints(int curve, const xl::XPoint* points, int count);
void DrawCurveSegment(int curve, int run, int first, int last, int lineWidth, int& lastX, int& lastY);
void RedrawCurves();
// Something else drew on the canvas or cleared it: no step is known to leave it as it is.
void ForgetDrawnSteps();
void SyncCurveScales();
void SetCurveVisible(int curve, int flag);
void HighlightPass(int pass);
void GetCurveDataRange(int curve, float& smallest, float& largest);
void SetStoreLogDecades(int lowestExponent, int highestExponent);
int IsXLogRequested();
int GetXCurve();

// The points of one polyline on their way out through the store's point buffer: drawn a chunk at a
// time as the buffer fills, each chunk after the first starting at the last point of the one
// before so that the line joins. Nothing is drawn unless `drawn`.
class PolylineOut {
 public:
  using Draw = void (*)(int curve, const xl::XPoint* points, int count);
  PolylineOut(int curve, bool drawn, Draw draw) : curve_(curve), drawn_(drawn), draw_(draw) {}
  void Add(int x, int y);
  // The line ends at the last point added and starts again at (x, y).
  void Restart(int x, int y);
  void Flush();
  const xl::XPoint& Last() const { return last_; }

 private:
  int curve_;
  bool drawn_;
  Draw draw_;
  int count_ = 0;
  xl::XPoint last_{};
};

// ---- The pixel mapping ----
// A value's distance from the minimum in pixels, limited to +-30000; an undefined product (a zero
// or non-finite range or value) gives the lower edge.
int ClampedPixel(double product);
// y of a value of curve i on the canvas; x of a sample on a linear axis (o the sweep offset) and on
// a logarithmic one.
int CurveY(int i, double value);
int LinearX(double value, double offset);
int LogX(float logValue);
// log10 of an x value, -37 for a value not above 1e-37.
float LogOfX(double value);
// The chunks a polyline of count points goes out in: starts and sizes, each chunk after the first
// starting at the last point of the one before.
std::vector<std::pair<int, int>> PolylineChunks(int count, int chunkSize);

// A new program run: the store emptied and its buffers freed.
void ResetCurveStore();

}  // namespace tirmex
