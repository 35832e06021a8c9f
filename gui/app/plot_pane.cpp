/*
 * Keeps the state of the plot in one record, gPane, and draws from it: the grid goes into the
 * canvas window, while the frame, limits, names and progress bar go into the main window around
 * it. CreatePlotPane fills the record, and until it has made the canvas the drawing functions
 * return at once. Limits come in through SetCurveRange and ApplyScaleRequests and leave through
 * GetPlotScales, which also stores the mapping that DrawProgressBar uses, so the scales must be
 * fetched before a bar can appear. Positions are derived from the main window's size and the font.
 */
#include "gui/app/plot_pane.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "engine/frame/engineering_format.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

using namespace xl;

// The engine limits keep what SetCurveRange was given, so that a request of 2 or a new run can
// bring them back; minimum and maximum are the ones in force. After either of these changes,
// UpdateRange must run, because GetPlotScales divides by range.
struct PlotCurve {
  float engineMinimum = 0, engineMaximum = 0;
  float minimum = 0, maximum = 0, range = 0;
  int autoScale = 0;
  std::array<char, kPlotLabelChars + 1> label{};
};

// A non-zero canvas is what marks the pane as created; see Exists.
struct PlotPaneRecord {
  Display display = 0;
  Window mainWindow = 0;
  XFontStruct* font = nullptr;
  Window canvas = 0;
  PlotColours colours;
  Pixel white = 0, black = 0, grey45 = 0, grey85 = 0;
  int xDivisions = 10, yDivisions = 10;
  int maxCurve = 0;
  int xCurve = 0;
  // Zero decades means a linear x axis. Otherwise it is the highest exponent less the lowest: -1
  // and 3 give 4 decades.
  int decades = 0, lowestExponent = 0, highestExponent = 0;
  // The axis kind that ApplyScaleRequests last reported, so that a switch between linear and
  // logarithmic counts as a change once and not on each call.
  int logShown = 0;
  float sweepPeriod = 1e38f;
  int xLabelDigits = 10, curveLabelDigits = 8;
  int xChanging = 0;
  PlotLayout layout;
  int mainWidth = 0;
  // Both bar contexts draw on the main window: barMainGc in the colour of curve 0, barCanvasGc in
  // white.
  GC gridGc = 0, labelGc = 0, barMainGc = 0, barCanvasGc = 0;
  std::array<GC, kPlotCurves> curveGc{};
  // The progress bar's mapping, as the last GetPlotScales found it.
  double barScale = 0;
  // While barScale is still 0, finite values map to pixel 0, both bar ends are clamped to the same
  // place and nothing is drawn.
  double barMinimum = 0;
  std::array<PlotCurve, kPlotCurves> curves{};
};
PlotPaneRecord gPane;

bool Exists() { return gPane.canvas != 0; }

// The label is cut at kPlotLabelChars and loses its trailing blanks, which would push centred
// names off centre. Filling with zeros first guarantees the terminator, and a null label gives an
// empty name.
void SetLabel(PlotCurve& c, const char* label) {
  c.label.fill('\0');
  if (label == nullptr) return;
  std::size_t n = std::min<std::size_t>(std::strlen(label), kPlotLabelChars);
  while (n > 0 && (label[n - 1] == ' ' || label[n - 1] == '\0')) --n;
  std::memcpy(c.label.data(), label, n);
}

void UpdateRange(PlotCurve& c) { c.range = c.maximum - c.minimum; }

// The box lies 4 pixels outside the canvas. Passing the same amount twice raises the top and
// leaves the bottom in place: with 2 and 2 the top moves to y - 6 and the bottom stays at y +
// height + 4.
void DrawFrame(int yShift, int heightExtra) {
  const PlotLayout& l = gPane.layout;
  DrawBevelBox(gPane.display, gPane.mainWindow, l.x - 4, l.y - 4 - yShift, l.width + 9, l.height + 8 + heightExtra,
               gPane.grey85, gPane.grey45, 1);
}

// The frame round the canvas: taller at the top while the progress bar of curve 0 runs there.
void DrawCanvasFrame() {
  if (gPane.xCurve == 0)
    DrawFrame(0, 0);
  else
    DrawFrame(2, 2);
}

std::string Engineering(float value, int width) {
  char text[32] = {};
  FormatEngineeringSingle(value, width, text);
  // The field's leading blanks would shift the centred text.
  const char* p = text;
  while (*p == ' ') ++p;
  return p;
}

// Coordinates here are those of the main window, not of the canvas.
void DrawLabelText(Pixel pixel, int x, int y, int width, const std::string& text) {
  DrawTextInBox(gPane.display, gPane.mainWindow, gPane.labelGc, gPane.font, pixel, gPane.colours.windowBackground, x,
                y, width, text.c_str());
}

int TextWidthOf(const std::string& text) {
  return XTextWidth(gPane.font, text.c_str(), static_cast<int>(text.size()));
}

// Odd curves are labelled left of the canvas and even ones right, each side stacked downwards. A
// side that holds two curves is raised by h + 2: with maxCurve 4 and h = 12, curves 1 and 2 sit at
// l.y - 14 and curves 3 and 4 at l.y - 2. With maxCurve 3 only the left side is raised.
void DrawCurveLimitsAndNames() {
  const PlotLayout& l = gPane.layout;
  const int h = FontHeight(gPane.font);
  const int c8 = NumberFieldWidth(gPane.font, 8);
  const int leftShift = gPane.maxCurve >= 3 ? -(h + 2) : 0;
  const int rightShift = gPane.maxCurve == 4 ? -(h + 2) : 0;
  const int markWidth = XTextWidth(gPane.font, "#0", 2);
  for (int i = 1; i <= gPane.maxCurve; ++i) {
    // The x curve has its limits under the axis instead. Its slot stays empty, so the other curves
    // keep their places.
    if (i == gPane.xCurve) continue;
    const PlotCurve& c = gPane.curves[static_cast<std::size_t>(i)];
    const Pixel pixel = gPane.colours.curves[static_cast<std::size_t>(i)];
    const bool left = i % 2 == 1;
    const int x = left ? l.x - c8 - 7 : l.x + l.width + 7;
    const int y = left ? l.y + leftShift + ((i - 1) / 2) * h : l.y + rightShift + ((i - 2) / 2) * h;
    DrawLabelText(pixel, x, y, c8, Engineering(c.maximum, gPane.curveLabelDigits));
    DrawLabelText(pixel, x, y + l.height, c8, Engineering(c.minimum, gPane.curveLabelDigits));
    const std::string name = c.label.data();
    const int nameWidth = TextWidthOf(name);
    // The space left beside the name, before it on the left side and after it on the right, is
    // where ClearCurveNameMarks clears its box.
    const int nameX = left ? 25 : x + c8 - nameWidth - 18;
    DrawLabelText(pixel, nameX, y + l.height + 17 * h / 8, nameWidth, name);
    (void)markWidth;
  }
}

void DrawXAxisLabels() {
  const PlotLayout& l = gPane.layout;
  const int h = FontHeight(gPane.font);
  const int c10 = NumberFieldWidth(gPane.font, 10);
  const int baseline = l.y + l.height + 5 * h / 4;
  const PlotCurve& x = gPane.curves[static_cast<std::size_t>(gPane.xCurve)];
  const Pixel pixel = gPane.colours.curves[static_cast<std::size_t>(gPane.xCurve)];
  std::string name = x.label.data();
  // On a logarithmic axis the ends are labelled with whole powers of ten, not with the curve's own
  // limits, because the grid spans exactly those decades.
  if (gPane.decades > 0) {
    const std::string low = Engineering(std::pow(10.0f, static_cast<float>(gPane.lowestExponent)), 6);
    const std::string high = Engineering(std::pow(10.0f, static_cast<float>(gPane.highestExponent)), 6);
    DrawLabelText(pixel, l.x - 4, baseline, TextWidthOf(low), low);
    DrawLabelText(pixel, l.x + l.width + 4 - TextWidthOf(high), baseline, TextWidthOf(high), high);
    name += " (log_scale)";
  } else {
    DrawLabelText(pixel, l.x - 4, baseline, c10, Engineering(x.minimum, gPane.xLabelDigits));
    DrawLabelText(pixel, l.x + l.width - c10 + 4, baseline, c10, Engineering(x.maximum, gPane.xLabelDigits));
  }
  const int nameWidth = TextWidthOf(name);
  DrawLabelText(pixel, l.x + l.width / 2 - nameWidth / 2, baseline, nameWidth, name);
}

// With another curve on the x axis, curve 0 (which drives the progress bar) is labelled above.
void DrawIndependentAbove() {
  const PlotLayout& l = gPane.layout;
  const int c8 = NumberFieldWidth(gPane.font, 8);
  const int baseline = l.y - 12;
  const PlotCurve& c = gPane.curves[0];
  const Pixel pixel = gPane.colours.curves[0];
  // The frame is raised by 4 pixels here, so DrawPlotLabels does not call DrawCanvasFrame as well
  // in this case.
  DrawFrame(4, 4);
  DrawLabelText(pixel, l.x - 4, baseline, c8, Engineering(c.minimum, gPane.curveLabelDigits));
  DrawLabelText(pixel, l.x + l.width + 4 - c8, baseline, c8, Engineering(c.maximum, gPane.curveLabelDigits));
  const std::string name = c.label.data();
  const int nameWidth = TextWidthOf(name);
  DrawLabelText(pixel, l.x + l.width / 2 - nameWidth / 2, baseline, nameWidth, name);
}

// Sets changed only if the widened limits differ from those in force, so repeating an automatic
// request over the same data does not clear the canvas. It never resets the flag, which may
// already be set by an earlier curve.
void ApplyAutomaticRequest(int i, PlotCurve& c, bool& changed) {
  float smallest = 0, largest = 0;
  GetCurveDataRange(i, smallest, largest);
  // Written as a negation so that a NaN is rejected too; the old limits then stay.
  if (!(smallest <= largest)) return;  // nothing recorded yet
  float lo = 0, hi = 0;
  WidenAxisRange(10, smallest, largest, lo, hi);
  if (lo != c.minimum || hi != c.maximum) changed = true;
  c.minimum = lo;
  c.maximum = hi;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Geometry, creation and colours.

PlotLayout ComputePlotLayout() {
  PlotLayout l;
  if (gPane.font == nullptr || gPane.mainWindow == 0) return l;
  const int h = FontHeight(gPane.font);
  // One character more than a curve limit needs, plus 2 pixels. This field is reserved on both
  // sides, leaving n + 6 pixels on the left and n + 2 on the right.
  const int n = NumberFieldWidth(gPane.font, gPane.curveLabelDigits + 1) + 2;
  Window root = 0;
  int x = 0, y = 0, wm = 0, hm = 0, border = 0, depth = 0;
  XGetGeometry(gPane.display, gPane.mainWindow, &root, &x, &y, &wm, &hm, &border, &depth);
  l.x = n + 6;
  l.y = 5 * h + 3;
  // A main window smaller than its minimum still gets a canvas of one pixel.
  l.width = std::max(wm - 2 * n - 8, 1);
  // The space above is 5h + 3 and below it 11h / 2: with h = 12 and a main window 600 high, 600 -
  // 63 - 66 leaves 471.
  l.height = std::max(hm - (5 * h + 3) - 11 * h / 2, 1);
  gPane.mainWidth = wm;
  return l;
}

// The order matters: the x curve and the layout are needed before the canvas and its frame, the
// contexts need the canvas, and InitCurveStore comes last because LoadCurveLabels sets the
// maxCurve and sweepPeriod it is given.
Window CreatePlotPane(Display display, Window mainWindow, XFontStruct* font, const PlotColours& colours,
                      int xDivisions, int yDivisions) {
  gPane.display = display;
  gPane.mainWindow = mainWindow;
  gPane.font = font;
  Pixel red = 0, green = 0, blue = 0;
  GetDisplayColours(gPane.black, gPane.white, red, green, blue);
  gPane.grey45 = GetColorPixel("grey45");
  int screenColours = 0, planes = 0, resolution = 0;
  GetColorCaps(screenColours, planes, resolution);
  gPane.grey85 = GetColorPixel(screenColours == 20 ? "grey90" : "grey85");
  gPane.colours = colours;
  gPane.xDivisions = std::max(xDivisions, 1);
  gPane.yDivisions = std::max(yDivisions, 1);
  int logFlag = 0;
  int entries[kPlotCurves] = {};
  GetDisplayWindowAxes(gPane.xCurve, logFlag, entries);
  // xCurve indexes the curve arrays without further checks, so it is forced into range here and
  // compared with the real curve count in LoadCurveLabels.
  if (gPane.xCurve < 0 || gPane.xCurve >= kPlotCurves) gPane.xCurve = 0;
  gPane.layout = ComputePlotLayout();
  const PlotLayout& l = gPane.layout;
  gPane.canvas = CreateSimpleWindowEx(display, mainWindow, l.x, l.y, l.width, l.height, 0, colours.canvasBackground,
                                      colours.canvasBackground, kCanvasEventMask, GetDisplayVisual());
  DrawCanvasFrame();
  gPane.gridGc = CreateForegroundGC(display, gPane.canvas, colours.grid, colours.canvasBackground);
  gPane.labelGc = CreateForegroundGC(display, mainWindow, colours.curves[0], colours.windowBackground);
  XSetFont(display, gPane.labelGc, font->fid);
  for (int i = 0; i < kPlotCurves; ++i)
    gPane.curveGc[static_cast<std::size_t>(i)] =
        CreateForegroundGC(display, gPane.canvas, colours.curves[static_cast<std::size_t>(i)], colours.canvasBackground);
  SetStandardWindowProperties(display, gPane.canvas, l.x, l.y, l.width, l.height, "tirmex", "Tirmex", "");
  gPane.barMainGc = CreateForegroundGC(display, mainWindow, colours.curves[0], colours.windowBackground);
  gPane.barCanvasGc = CreateForegroundGC(display, mainWindow, gPane.white, colours.windowBackground);
  LoadCurveLabels();
  InitCurveStore(display, gPane.canvas, gPane.maxCurve, gPane.sweepPeriod);
  return gPane.canvas;
}

// Nothing is redrawn here. The layout must be renewed before the canvas is moved, since the move
// takes its position and size from it.
void ResizePlotPane() {
  if (!Exists()) return;
  ForgetDrawnSteps();
  gPane.layout = ComputePlotLayout();
  const PlotLayout& l = gPane.layout;
  XMoveResizeWindow(gPane.display, gPane.canvas, l.x, l.y, l.width, l.height);
  RecomputeZoomMarks();
}

void SetPlotColours(const PlotColours& colours) {
  gPane.colours = colours;
  if (!Exists()) return;
  ForgetDrawnSteps();
  // X does not repaint a window when its background changes, so the new colour shows only after
  // the next clear.
  XSetWindowBackground(gPane.display, gPane.canvas, colours.canvasBackground);
  XSetForeground(gPane.display, gPane.gridGc, colours.grid);
  XSetBackground(gPane.display, gPane.gridGc, colours.canvasBackground);
  for (int i = 0; i < kPlotCurves; ++i) {
    XSetForeground(gPane.display, gPane.curveGc[static_cast<std::size_t>(i)], colours.curves[static_cast<std::size_t>(i)]);
    XSetBackground(gPane.display, gPane.curveGc[static_cast<std::size_t>(i)], colours.canvasBackground);
  }
}

void FillPlotCanvas(Pixel pixel) {
  if (!Exists()) return;
  ForgetDrawnSteps();
  // The grid context is borrowed for the fill and gets its own colour back afterwards.
  XSetForeground(gPane.display, gPane.gridGc, pixel);
  XFillRectangle(gPane.display, gPane.canvas, gPane.gridGc, 0, 0, gPane.layout.width, gPane.layout.height);
  XSetForeground(gPane.display, gPane.gridGc, gPane.colours.grid);
}

void ClearPlotCanvas() {
  if (!Exists()) return;
  ForgetDrawnSteps();
  XSetBackground(gPane.display, gPane.gridGc, gPane.colours.canvasBackground);
  XClearWindow(gPane.display, gPane.canvas);
}

void GetCurveGCs(std::array<GC, kPlotCurves>& gcs) { gcs = gPane.curveGc; }
void GetCurvePixels(std::array<Pixel, kPlotCurves>& pixels) { pixels = gPane.colours.curves; }
Window GetPlotCanvas() { return gPane.canvas; }

// ---------------------------------------------------------------------------------------------
// Curve ranges and the x axis.

void LoadCurveLabels() {
  float lower[kPlotCurves] = {}, upper[kPlotCurves] = {};
  const char* labels[kPlotCurves] = {};
  int count = 0;
  float period = 1e38f;
  GetDisplayCurveLabels(lower, upper, count, labels, period);
  // The count bounds the loop over the local arrays below, so it may not exceed kPlotCurves.
  count = std::clamp(count, 0, kPlotCurves);
  gPane.sweepPeriod = period;
  // Set before the loop because SetCurveRange can only raise maxCurve; this is where it can fall
  // when there are fewer curves than before.
  gPane.maxCurve = std::max(count - 1, 0);
  // If a logarithmic axis is still in force, the next ApplyScaleRequests reports it as a change
  // again.
  gPane.logShown = 0;
  for (int i = 0; i < count; ++i) SetCurveRange(i, lower[i], upper[i], labels[i]);
  if (gPane.xCurve > gPane.maxCurve) gPane.xCurve = 0;
}

void SetCurveRange(int i, double minimum, double maximum, const char* label) {
  if (i < 0 || i >= kPlotCurves) return;
  PlotCurve& c = gPane.curves[static_cast<std::size_t>(i)];
  c.engineMinimum = c.minimum = static_cast<float>(minimum);
  c.engineMaximum = c.maximum = static_cast<float>(maximum);
  UpdateRange(c);
  SetLabel(c, label);
  // Limits that span nothing, such as 0 and 0, turn automatic scaling on; 0 and 5 turn it off.
  c.autoScale = minimum >= maximum ? 1 : 0;
  gPane.maxCurve = std::max(gPane.maxCurve, i);
}

void SetCurveAutoScale(int curve, int flag) {
  if (curve >= 0 && curve < kPlotCurves) gPane.curves[static_cast<std::size_t>(curve)].autoScale = flag;
}

// For each curve a request of 0 or less keeps the limits, 1 takes the pair from limits (curve 3
// uses entries 6 and 7), 2 returns to the engine's limits and anything higher fits the recorded
// data. A result of 1 tells the caller that something changed; an existing canvas has then been
// cleared and not redrawn.
int ApplyScaleRequests(const std::array<double, 2 * kPlotCurves>& limits, const std::array<int, kPlotCurves>& requests) {
  bool changed = false;
  for (int i = 0; i <= gPane.maxCurve; ++i) {
    PlotCurve& c = gPane.curves[static_cast<std::size_t>(i)];
    const int r = requests[static_cast<std::size_t>(i)];
    if (r <= 0) continue;
    if (r == 1) {
      c.minimum = static_cast<float>(limits[static_cast<std::size_t>(2 * i)]);
      c.maximum = static_cast<float>(limits[static_cast<std::size_t>(2 * i + 1)]);
      changed = true;
    } else if (r == 2) {
      c.minimum = c.engineMinimum;
      c.maximum = c.engineMaximum;
      changed = true;
    } else {
      ApplyAutomaticRequest(i, c, changed);
    }
    UpdateRange(c);
    int low = 0, high = 0;
    // New limits on a logarithmic x curve need new exponents, and the curve store must get the
    // same ones or curves and grid would disagree. If NiceAxisScale returns 0, the old decades
    // stay.
    if (changed && i == gPane.xCurve && gPane.decades > 0 && NiceAxisScale(c.minimum, c.maximum, low, high) != 0) {
      gPane.decades = high - low;
      gPane.lowestExponent = low;
      gPane.highestExponent = high;
      SetStoreLogDecades(low, high);
    }
  }
  if (gPane.logShown == 0 && gPane.decades > 0) {
    gPane.logShown = 1;
    changed = true;
  } else if (gPane.logShown == 1 && gPane.decades == 0) {
    gPane.logShown = 0;
    changed = true;
  }
  if (changed && Exists()) {
    ForgetDrawnSteps();
    XClearWindow(gPane.display, gPane.canvas);
  }
  return changed ? 1 : 0;
}

// Scales are pixels per unit: a height of 400 over a range of 50 gives 8. The entries are filled
// for all kPlotCurves curves, although the returned count covers only those up to maxCurve.
int GetPlotScales(PlotScales& s) {
  s.width = gPane.layout.width;
  s.height = gPane.layout.height;
  s.xCurve = gPane.xCurve;
  s.decades = gPane.decades;
  s.lowestExponent = gPane.lowestExponent;
  for (int i = 0; i < kPlotCurves; ++i) {
    const PlotCurve& c = gPane.curves[static_cast<std::size_t>(i)];
    // A zero range gives an infinite scale: the pixel mapping puts such values at its clamp's edge.
    s.scale[static_cast<std::size_t>(i)] = static_cast<double>(s.height) / static_cast<double>(c.range);
    s.minimum[static_cast<std::size_t>(i)] = c.minimum;
    s.maximum[static_cast<std::size_t>(i)] = c.maximum;
    s.autoScale[static_cast<std::size_t>(i)] = c.autoScale;
  }
  const PlotCurve& x = gPane.curves[static_cast<std::size_t>(gPane.xCurve)];
  // The x curve runs across the canvas, so its height-based scale from the loop is replaced by one
  // based on the width.
  s.scale[static_cast<std::size_t>(gPane.xCurve)] = static_cast<double>(s.width) / static_cast<double>(x.range);
  // The bar follows curve 0 along the width even when another curve is on the x axis.
  gPane.barScale = static_cast<double>(s.width) / static_cast<double>(gPane.curves[0].range);
  gPane.barMinimum = gPane.curves[0].minimum;
  s.curveCount = gPane.maxCurve + 1;
  return s.curveCount;
}

// Choosing the same curve again still redraws everything, which SetXCurveLog relies on when only
// the decades change. The main window is cleared too, because the labels around the canvas move
// with the x curve.
void SetXCurve(int curve) {
  if (curve < 0 || curve >= kPlotCurves) return;
  // Raised only for the duration of the redraw below, so IsXCurveChanging answers 1 only to code
  // that runs inside it.
  if (curve != gPane.xCurve) gPane.xChanging = 1;
  gPane.xCurve = curve;
  if (Exists()) {
    ForgetDrawnSteps();
    XClearWindow(gPane.display, gPane.mainWindow);
    XClearWindow(gPane.display, gPane.canvas);
    RedrawPlot();
  }
  gPane.xChanging = 0;
}

// The exponents are stored first because SetXCurve redraws with them. Equal exponents give 0
// decades and so a linear axis; -1 and 2 give 3 decades.
void SetXCurveLog(int curve, int lowestExponent, int highestExponent) {
  gPane.decades = highestExponent - lowestExponent;
  gPane.lowestExponent = lowestExponent;
  gPane.highestExponent = highestExponent;
  SetXCurve(curve);
}

int IsXCurveChanging() { return gPane.xChanging; }

// Drops limits chosen during the last run and goes back to the engine's. The old buffers are
// released before the store is set up again, and the scales are synchronised last, when ranges and
// store are both renewed.
void ResetPlotForRun() {
  for (PlotCurve& c : gPane.curves) {
    c.minimum = c.engineMinimum;
    c.maximum = c.engineMaximum;
    UpdateRange(c);
    c.autoScale = c.engineMinimum >= c.engineMaximum ? 1 : 0;
  }
  FreePlotBuffers();
  InitCurveStore(gPane.display, gPane.canvas, gPane.maxCurve, gPane.sweepPeriod);
  SyncCurveScales();
}

int GetMaxCurve() { return gPane.maxCurve; }

// An index out of range leaves both outputs as the caller had them.
void GetCurveLimits(int i, float& minimum, float& maximum) {
  if (i < 0 || i >= kPlotCurves) return;
  minimum = gPane.curves[static_cast<std::size_t>(i)].minimum;
  maximum = gPane.curves[static_cast<std::size_t>(i)].maximum;
}

// The pointer leads into the record, so a later SetCurveRange for this curve changes the text
// behind it. It is never null.
const char* GetCurveLabel(int i) {
  if (i < 0 || i >= kPlotCurves) return "";
  return gPane.curves[static_cast<std::size_t>(i)].label.data();
}

int GetPlotDecades() { return gPane.decades; }

// ---------------------------------------------------------------------------------------------
// Drawing.

void RedrawPlot() {
  if (!Exists()) return;
  // Labels come first because DrawPlotLabels renews the layout that the grid then reads. The grid
  // comes before the curves so that they lie on top of it.
  DrawPlotLabels();
  DrawPlotGrid();
  RedrawCurves();
  DrawZoomMarks();
  DrawRunHeading();
}

void DrawPlotLabels() {
  if (!Exists()) return;
  gPane.layout = ComputePlotLayout();
  if (gPane.xCurve == 0) DrawCanvasFrame();
  DrawCurveLimitsAndNames();
  DrawXAxisLabels();
  if (gPane.xCurve != 0) DrawIndependentAbove();
}

void DrawPlotGrid() {
  if (!Exists()) return;
  ForgetDrawnSteps();
  const int W = gPane.layout.width, H = gPane.layout.height;
  XSetForeground(gPane.display, gPane.gridGc, gPane.colours.grid);
  for (int k = 1; k < gPane.yDivisions; ++k) {
    const int y = H * k / gPane.yDivisions;
    XDrawLine(gPane.display, gPane.canvas, gPane.gridGc, 0, y, W, y);
  }
  if (gPane.decades <= 0) {
    for (int k = 1; k < gPane.xDivisions; ++k) {
      const int x = W * k / gPane.xDivisions;
      XDrawLine(gPane.display, gPane.canvas, gPane.gridGc, x, 0, x, H);
    }
    return;
  }
  // The first decade starts at 2 because its 1 is the left edge; in later decades the 1 draws the
  // line between two decades.
  for (int d = 0; d < gPane.decades; ++d)
    for (int m = d == 0 ? 2 : 1; m <= 9; ++m) {
      // With W = 300 and 3 decades, m = 2 in decade d = 1 gives 1.301 * 100 + 0.5, so the line is
      // at x = 130.
      const double at = (std::log10(static_cast<double>(m)) + d) * W / gPane.decades + 0.5;
      const int x = static_cast<int>(std::trunc(at));
      XDrawLine(gPane.display, gPane.canvas, gPane.gridGc, x, 0, x, H);
    }
}

namespace {

// A bar end in pixels: the truncation cannot overflow, whatever the value.
int BarPixel(double value) {
  const double d = (value - gPane.barMinimum) * gPane.barScale;
  // The negated test also catches NaN, which arises when curve 0 has a zero range: the scale is
  // then infinite and a value equal to the minimum gives 0 times infinity.
  if (!(d >= -30000.0)) return -30000;
  if (d > 30000.0) return 30000;
  return static_cast<int>(std::trunc(d));
}

}  // namespace

void DrawProgressBar(double previous, double current) {
  if (!Exists()) return;
  const int x0 = gPane.layout.x, y0 = gPane.layout.y, W = gPane.layout.width;
  // The start is pulled back 4 pixels behind the end of the previous step, so the new coloured
  // rows paint over that step's white end edge and the bar looks continuous. With x0 = 80 and a
  // previous value at pixel 100, the last step ended at 179 and this one starts at 175.
  int xa = BarPixel(previous) + x0 - 5;
  int xb = BarPixel(current) + x0 - 1;
  for (int* x : {&xa, &xb}) {
    if (*x < x0 + 2) *x = x0 + 2;
    if (*x > x0 + W + 2) *x = x0 + W;
  }
  // Steps that lie wholly off one side have both ends clamped to the same pixel and draw nothing.
  if (xa == xb) return;
  Display d = gPane.display;
  Window w = gPane.mainWindow;
  GC white = gPane.barCanvasGc, colour = gPane.barMainGc;
  XDrawLine(d, w, white, xa, y0 - 5, xb - 2, y0 - 5);
  XDrawLine(d, w, colour, xa, y0 - 4, xb - 2, y0 - 4);
  XDrawLine(d, w, colour, xa, y0 - 3, xb, y0 - 3);
  XDrawLine(d, w, white, xa, y0 - 2, xb, y0 - 2);
  // The white end edge is drawn last, over the ends of the rows.
  XDrawLine(d, w, white, xb - 1, y0 - 2, xb - 1, y0 - 5);
  XDrawLine(d, w, white, xb, y0 - 2, xb, y0 - 5);
}

void ClearProgressBar() {
  if (!Exists()) return;
  const PlotLayout& l = gPane.layout;
  // The context is borrowed for erasing and must get the colour of curve 0 back, since
  // DrawProgressBar draws with whatever it holds.
  XSetForeground(gPane.display, gPane.barMainGc, gPane.colours.windowBackground);
  XFillRectangle(gPane.display, gPane.mainWindow, gPane.barMainGc, l.x, l.y - 5, l.width + 1, 5);
  XSetForeground(gPane.display, gPane.barMainGc, gPane.colours.curves[0]);
}

// Clears a wider strip than ClearProgressBar. The strip covers the frame's top edge at y - 4, so
// the frame is drawn again afterwards at its plain height.
void ClearPlotFrameTop() {
  if (!Exists()) return;
  const PlotLayout& l = gPane.layout;
  XSetForeground(gPane.display, gPane.barMainGc, gPane.colours.windowBackground);
  XFillRectangle(gPane.display, gPane.mainWindow, gPane.barMainGc, l.x - 3, l.y - 5, l.width + 4, 5);
  XSetForeground(gPane.display, gPane.barMainGc, gPane.colours.curves[0]);
  DrawFrame(0, 0);
}

// The positions repeat the arithmetic of DrawCurveLimitsAndNames and must be changed together with
// it. The x curve is not skipped here, so a mark left from before it moved to the axis goes as
// well.
void ClearCurveNameMarks() {
  if (!Exists()) return;
  const PlotLayout& l = gPane.layout;
  const int h = FontHeight(gPane.font);
  const int c8 = NumberFieldWidth(gPane.font, 8);
  const int markWidth = XTextWidth(gPane.font, "#0", 2);
  const int leftShift = gPane.maxCurve >= 3 ? -(h + 2) : 0;
  const int rightShift = gPane.maxCurve == 4 ? -(h + 2) : 0;
  for (int i = 1; i <= gPane.maxCurve; ++i) {
    const bool left = i % 2 == 1;
    const int x = left ? l.x - c8 - 7 : l.x + l.width + 7;
    const int y = left ? l.y + leftShift + ((i - 1) / 2) * h : l.y + rightShift + ((i - 2) / 2) * h;
    const int markX = left ? 6 : x + c8 - markWidth + 1;
    FillTextBox(gPane.display, gPane.mainWindow, gPane.labelGc, gPane.font, gPane.colours.curves[static_cast<std::size_t>(i)],
                gPane.colours.windowBackground, markX, y + l.height + 17 * h / 8, markWidth);
  }
}

// With canvas back at 0 the drawing functions do nothing until CreatePlotPane runs again. Only the
// record is reset; no X call is made.
void ResetPlotPane() { gPane = PlotPaneRecord{}; }

}  // namespace tirmex
