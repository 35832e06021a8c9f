#pragma once
// The zoom of the real-time plot. A drag on the plot canvas draws a rubber band; releasing it shows
// a small selector with one button per dependent curve, and choosing curve c opens that curve's
// zoom view: a window of its own showing curve c against the plot's x axis within the band, with
// its own grid and labels, which goes on growing as points arrive. A drag inside a view zooms
// further. The plot marks the region of every open view with a dotted rectangle in the curve's
// colour. The views live hidden from the first run on and are shown and hidden by the zoom alone.
#include <array>

#include "gui/app/plot_pane.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kZoomViews = 4;  // views 1 .. 4, one per dependent curve
constexpr int kZoomViewWidth = 338;
constexpr int kZoomViewHeight = 301;
constexpr int kZoomSelectorGroup = 73;
// Each view's Close button is a group of its own: kZoomCloseGroup + c - 1.
constexpr int kZoomCloseGroup = 75;
constexpr std::int32_t kZoomViewEventMask = 124;
// A region narrower than this, relative to its limits, is below what single precision shows.
constexpr double kSmallestZoomInterval = 0.0001;

struct ZoomView {
  xl::Window window = 0;
  int width = kZoomViewWidth, height = kZoomViewHeight;
  int left = 0, top = 0, innerWidth = 0, innerHeight = 0;
  float xMinimum = 0, xMaximum = 0, yMinimum = 0, yMaximum = 0;
  double xScale = 0, yScale = 0;
  int xCurve = 0;
  int shown = 0;
  // The region's rectangle on the canvas; a width or height of 0 is no mark.
  int markX = 0, markY = 0, markWidth = 0, markHeight = 0;
  int savedMarkWidth = 0, savedMarkHeight = 0;
  xl::GC gc = 0;
  int closeButton = -1;
};

// Rubber-band state: index 0 the plot canvas, 1 .. 4 the views.
struct ZoomDrag {
  int dragging = 0;
  int startX = 0, startY = 0, currentX = 0, currentY = 0;
  int bandWidth() const { return currentX - startX; }
  int bandHeight() const { return currentY - startY; }
};

struct ZoomRecord {
  xl::Display display = 0;
  xl::Window mainWindow = 0, root = 0, canvas = 0;
  xl::XFontStruct* font = nullptr;
  xl::Colormap colormap = 0;
  xl::Pixel black = 0, white = 0, text = 0, paleGreen = 0, face = 0;
  xl::Pixel viewBackground = 0, labelBackground = 0, canvasBackground = 0, grid = 0;
  std::array<xl::Pixel, kPlotCurves> curves{};
  xl::GC xorGc = 0, dashedGc = 0, selectorGc = 0;
  xl::Window selector = 0;
  int selectorWidth = 0, selectorHeight = 0;
  std::array<int, kZoomViews> buttons{-1, -1, -1, -1};
  std::array<ZoomView, kZoomViews + 1> views{};  // 1-based
  std::array<ZoomDrag, kZoomViews + 1> drags{};
  // The plot drag: where it began, the canvas's offset in the main window, the start before it.
  xl::Window dragWindow = 0;
  int offsetX = 0, offsetY = 0;
  int previousStartX = 0, previousStartY = 0;
  // The canvas size the band was last drawn for.
  int plotWidth = 0, plotHeight = 0;
  int maxCurve = 0;
  int xCurve = 0, suspendedXCurve = 0;
  int digitsWidth = 0;
  // Flags.
  int bandDrawn = 0, pending = 0, movedPlot = 0, movedViews = 0, pressCancelled = 0;
  int enabled = 0;  // from the plot's calibration on
  int messageX = 0, messageY = 0;
};
ZoomRecord& ZoomState();

// ---- Creation and events ----
// The selector and the four views, hidden; returns the selector.
xl::Window CreateZoomWindows(xl::Display display, xl::Window mainWindow, xl::Window root, xl::Window canvas,
                             xl::XFontStruct* font, xl::Pixel textPixel, xl::Pixel selectorBackground,
                             xl::Pixel buttonFace, xl::Pixel viewBackground, xl::Colormap colormap,
                             xl::Pixel labelBackground, xl::Pixel canvasBackground, xl::Pixel gridPixel);
// 1 when the zoom took the event.
int ZoomDispatchEvent(xl::XEvent* event);
void ZoomCurveButton(int button);
void ZoomCloseButton(int button);
xl::Window GetZoomSelector();

// ---- Views ----
void RedrawZoomView(xl::Window view);
void RedrawZoomViews();
void DrawZoomGrid(int c);
void UpdateZoomGeometry(int c);
// View c's region from a rectangle: of the plot canvas while a plot drag is being assigned, else of
// the view itself.
void ComputeZoomRange(int c, int x, int y, int width, int height);
// Shows or removes the interval messages while a band is dragged in view c.
void CheckZoomInterval(int c, int& xMessage, int& yMessage);
// Pixels of view c, limited to +-30000 from its origin.
int ZoomX(int c, float value);
int ZoomY(int c, float value);
// ZoomY for a curve's points: a value on the region's lower limit is drawn in the bottom row.
int ZoomCurveY(int c, float value);

// ---- The band, the selector and the marks ----
void TrackRubberBand(int x, int y, xl::Window window);
void PlaceZoomSelector();
void ShowZoomSelector();
void AssignZoomRegion(int c);
void DrawZoomMarks();
void EraseZoomMarks();
void RecomputeZoomMarks();

// ---- Calls of the dialogs and the feed ----
// While the x-axis and XY-format dialogs are up the marks are put aside and the zoom waits.
void SuspendZoom();
// The marks come back when the x axis is still the one they were made on.
void ResumeZoom();
void SetZoomEnabled(int flag);
void SetZoomXCurve(int curve);
void SetZoomColours(xl::Pixel windowBackground, xl::Pixel canvasBackground, xl::Pixel grid);
void EnableZoomButtons();
void DisableZoomButtons();

// ---- The curve store's share: drawing into the views ----
// Attaches view window (on 1) to curve c with its context clipped to the inner area, or detaches it.
void SetZoomTarget(int c, xl::Window window, int on, int clipX, int clipY, int clipWidth, int clipHeight, xl::GC gc);
int IsZoomTargetOn(int c);
void DrawZoomCurvePoints(int c, const xl::XPoint* points, int count);
void DrawZoomCurveSegment(int c, int first, int last, int lineWidth, int& lastX, int& lastY, int xCurve);
void RedrawZoomCurve(int c, int xCurve);
void DrawZoomStep(int i, int x, int y, int previousX, int previousY);
// The feed's share for sample n, after the canvas drew it: every attached view draws its step.
void FeedZoomViews(int n);

// ---- Lifetime ----
// The close-down of the windows: the views detached and their contexts given back.
void ReleaseZoomViews();
// A new program run: the zoom forgotten.
void ResetZoomViews();
// The store's attachments alone forgotten (part of ResetZoomViews).
void ResetZoomTargets();

}  // namespace tirmex
