#pragma once
// The curve store of the real-time plot: every point the engine sent during a run, in the order
// received, grouped into runs (one per pass of the analysis and per step of a curve parameter), so
// that the plot can be drawn again at any time; the pixel mapping over the plot pane's ranges; and
// the drawing of each run of each curve as polylines, points or histogram bars.
#include <array>
#include <vector>

#include "gui/app/plot_pane.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kSampleCapacityStep = 1000;
constexpr int kRunsPerPass = 1000;  // run id = (pass - 1) * 1000 + step
constexpr int kPixelClamp = 30000;
constexpr float kNoSmallest = 1e37f;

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
};

struct CurveStoreRecord {
  xl::Display display = 0;
  xl::Window canvas = 0;
  int maxCurve = 0;
  // Sample table: row s holds curves 0 .. maxCurve of sample s.
  float* values = nullptr;
  float* logX = nullptr;
  int* flags = nullptr;
  xl::XPoint* points = nullptr;
  int stride = 1;  // maxCurve + 1
  int sampleCount = 0;
  int capacity = 0;  // 1000 at the first set-up, kept across runs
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
void FreePlotBuffers();
void ClearCurveStore();
void ResetSweepWrap();
void GetRunRange(int run, int& first, int& last, int& width);
void DrawCurvePoints(int curve, const xl::XPoint* points, int count);
void DrawCurveSegment(int curve, int run, int first, int last, int lineWidth, int& lastX, int& lastY);
void RedrawCurves();
void SyncCurveScales();
void RecomputeLogX();
void SetCurveVisible(int curve, int flag);
void HighlightPass(int pass);
void GetCurveDataRange(int curve, float& smallest, float& largest);
void SetStoreLogDecades(int lowestExponent, int highestExponent);
int IsXLogRequested();
int GetXCurve();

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
