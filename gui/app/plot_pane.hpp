#pragma once
// The plot pane of the real-time display: the canvas inside the main window, its bevelled frame,
// the limits and names of the curves beside it, the x-axis limits and name under it, the grid and
// the progress bar; and, per curve, the value range that maps onto the canvas, which curve gives
// the x axis and whether that axis is logarithmic. The curve store reads these ranges to turn
// values into pixels.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kPlotCurves = 5;
constexpr int kPlotLabelChars = 50;
constexpr std::int32_t kCanvasEventMask = 189;

// Pixels of the plot's colour areas.
struct PlotColours {
  xl::Pixel windowBackground = 0;
  xl::Pixel canvasBackground = 0;
  xl::Pixel grid = 0;
  xl::Pixel labelBackground = 0;
  std::array<xl::Pixel, kPlotCurves> curves{};
};

// The canvas's place in the main window.
struct PlotLayout {
  int width = 0, height = 0, x = 0, y = 0;
};

// What the curve store takes from the pane.
struct PlotScales {
  int width = 0, height = 0, xCurve = 0, decades = 0, lowestExponent = 0;
  std::array<double, kPlotCurves> scale{}, minimum{}, maximum{};
  std::array<int, kPlotCurves> autoScale{};
  int curveCount = 0;  // maxCurve + 1
};

// ---- Geometry, creation and colours ----
xl::Window CreatePlotPane(xl::Display display, xl::Window mainWindow, xl::XFontStruct* font, const PlotColours& colours,
                          int xDivisions, int yDivisions);
PlotLayout ComputePlotLayout();
void ResizePlotPane();
void SetPlotColours(const PlotColours& colours);
void FillPlotCanvas(xl::Pixel pixel);
void ClearPlotCanvas();
void GetCurveGCs(std::array<xl::GC, kPlotCurves>& gcs);
void GetCurvePixels(std::array<xl::Pixel, kPlotCurves>& pixels);
xl::Window GetPlotCanvas();

// ---- Curve ranges and the x axis ----
void LoadCurveLabels();
void SetCurveRange(int i, double minimum, double maximum, const char* label);
void SetCurveAutoScale(int curve, int flag);
// Requests per curve: 1 the given limits, 2 the engine's, 3 or more from the data. 1 when anything
// changed (the canvas is then cleared; the caller redraws).
int ApplyScaleRequests(const std::array<double, 2 * kPlotCurves>& limits, const std::array<int, kPlotCurves>& requests);
int GetPlotScales(PlotScales& scales);
void SetXCurve(int curve);
void SetXCurveLog(int curve, int lowestExponent, int highestExponent);
int IsXCurveChanging();
void ResetPlotForRun();
int GetMaxCurve();
// The limits now mapped onto the canvas, and the label, of curve i.
void GetCurveLimits(int i, float& minimum, float& maximum);
const char* GetCurveLabel(int i);
int GetPlotDecades();

// ---- Drawing ----
void RedrawPlot();
void DrawPlotLabels();
void DrawPlotGrid();
void DrawProgressBar(double previous, double current);
void ClearProgressBar();
void ClearPlotFrameTop();
void ClearCurveNameMarks();

// A new program run: the pane forgotten (its windows and contexts belong to the ended session).
void ResetPlotPane();

}  // namespace tirmex
