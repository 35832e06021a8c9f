/*
 * Lets the user drag a rectangle on the plot, pick a curve number from a small selector window,
 * and see that region enlarged in a window kept for that curve. ZoomDispatchEvent sends plot
 * events through PlotPress, PlotMotion and PlotRelease, which end by showing the selector; its
 * buttons call ZoomCurveButton, which turns the rectangle into value limits and maps the view. A
 * view accepts drags of its own that narrow its limits further, and dashed marks on the canvas
 * show where the regions lie. All of this works on one shared record, gZoom, which
 * CreateZoomWindows must fill before events have any effect and which ReleaseZoomViews disarms.
 */
#include "gui/app/zoom_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "engine/frame/engineering_format.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr Bilingual kSelectorTitle = {"Specify zoom-variable", "Zoom - Spécifiez variable"};
constexpr Bilingual kCloseLabel = {"Close", "Fermer"};
constexpr Bilingual kViewTitle = {"Curve %d", "Courbe %d"};
constexpr Bilingual kXMessage = {"below smallest X-interval!", "inférieur á l'intervalle-X min!"};
constexpr Bilingual kYMessage = {"below smallest Y-interval!", "inférieur á l'intervalle-Y min!"};
// Eight zeros, as many characters as kLabelDigits, are measured to get the width of the field an
// axis label is drawn in.
constexpr const char* kDigits = "00000000";
constexpr int kLabelDigits = 8;
// The sunken box round a view's Close button is this much wider and taller than the button.
constexpr int kCloseBoxMargin = 8;
// X drawing requests carry signed 16-bit coordinates, so this limit leaves about 2700 pixels of
// room for the margins that are added afterwards.
constexpr double kPixelLimit = 30000.0;

// Default places of the views by the screen-size class: view c at (x0 + (c - 1) dx, y0 + (c - 1) dy).
struct ViewPlaces {
  int x0, y0, dx, dy;
};
constexpr ViewPlaces kViewPlaces[4] = {{0, 0, 0, 0}, {294, 90, 0, 18}, {425, 0, 10, 90}, {610, 68, 16, 90}};

// The state of the whole zoom: handles, colours, views and drags. The functions here read and
// write it directly, so their order of calls matters.
ZoomRecord gZoom;

// Views are indexed by curve number, starting at 1. There is no bounds check, so public functions
// test ValidView before they come here.
ZoomView& View(int c) { return gZoom.views[static_cast<std::size_t>(c)]; }
// Index 0 is the drag on the plot itself, and index c from 1 on is the drag inside view c.
ZoomDrag& Drag(int c) { return gZoom.drags[static_cast<std::size_t>(c)]; }
bool ValidView(int c) { return c >= 1 && c <= kZoomViews; }
// The selector's handle stands for the whole set of windows: ReleaseZoomViews sets it to 0, and
// from then on the functions guarded by this test do nothing.
bool Exists() { return gZoom.selector != 0; }

int LineHeight() { return gZoom.font != nullptr ? FontHeight(gZoom.font) : 0; }

int TextWidthOf(const std::string& text) {
  return gZoom.font != nullptr ? XTextWidth(gZoom.font, text.c_str(), static_cast<int>(text.size())) : 0;
}

// A band is shown, and may be taken, only when it is more than 2 pixels in both directions.
bool BandTakes(const ZoomDrag& d) { return d.bandWidth() > 2 && d.bandHeight() > 2; }

int ViewOf(Window w) {
  // A view whose window could not be created holds 0, so a zero argument must leave before the
  // loop or it would match that view. The result 0 means "not a view", which callers also use as
  // the index of the plot's drag.
  if (w == 0) return 0;
  for (int c = 1; c <= kZoomViews; ++c)
    if (View(c).window == w) return c;
  return 0;
}

// Turns a selector button into its curve number, one more than its place in the array. A negative
// handle means there is no button, so it must not match an empty entry.
int CurveOfButton(int button) {
  for (int k = 0; k < kZoomViews; ++k)
    if (gZoom.buttons[static_cast<std::size_t>(k)] == button && button >= 0) return k + 1;
  return 0;
}

int CloseButtonView(int button) {
  for (int c = 1; c <= kZoomViews; ++c)
    if (View(c).closeButton == button && button >= 0) return c;
  return 0;
}

// A product turned into pixels: cut toward zero, within +-30000; an undefined one gives 0.
int Truncated(double v) {
  if (!(v >= -kPixelLimit)) return v > 0 ? static_cast<int>(kPixelLimit) : -static_cast<int>(kPixelLimit);
  if (v > kPixelLimit) return static_cast<int>(kPixelLimit);
  return static_cast<int>(std::trunc(v));
}

// An undefined value gets the lower limit, which puts it far left in ZoomX and far below the view
// in ZoomY, where DrawZoomGrid skips it.
int ClampedPart(double v) {
  if (std::isnan(v)) return -static_cast<int>(kPixelLimit);
  return Truncated(v);
}

// The relative width of [a, b] is above the smallest interval that single precision shows.
bool WideEnough(double a, double b) {
  // The distance is measured against |a| + |b|: for 1 and 3 it is 2 / 4 = 0.5. Limits that are
  // both 0, infinite or undefined are refused, so callers keep their earlier range or scale
  // instead of dividing by nothing.
  const double sum = std::fabs(a) + std::fabs(b);
  if (!(sum != 0.0) || !std::isfinite(sum)) return false;
  return std::fabs((b - a) / sum) > kSmallestZoomInterval;
}

// Leading blanks of the formatted number are dropped so that the text begins at the left edge of
// its label field.
std::string Engineering(float value) {
  char text[32] = {};
  FormatEngineeringSingle(value, kLabelDigits, text);
  const char* p = text;
  while (*p == ' ') ++p;
  return p;
}

void DefaultPlace(int c, int& x, int& y) {
  // The class indexes a table of four rows, so it is clamped first. With class 2, view 3 goes to
  // (425 + 2 * 10, 0 + 2 * 90) = (445, 180).
  const int cls = std::clamp(GetScreenSizeClass(), 0, 3);
  const ViewPlaces& p = kViewPlaces[cls];
  x = p.x0 + (c - 1) * p.dx;
  y = p.y0 + (c - 1) * p.dy;
}

// The main window's client area on the screen: the selector is placed in its coordinates.
void MainOrigin(int& x, int& y) {
  Window root = 0;
  int w = 0, h = 0, border = 0, depth = 0;
  x = y = 0;
  XGetGeometry(gZoom.display, gZoom.mainWindow, &root, &x, &y, &w, &h, &border, &depth);
}

void DrawBand(Window w, const ZoomDrag& d) {
  // The band is drawn with exclusive-or, so repeating the call with unchanged coordinates removes
  // it. Both sizes are reduced by 1 because an X rectangle outline covers one pixel more than the
  // width and height it is given.
  if (w == gZoom.canvas) ForgetDrawnSteps();
  XDrawRectangle(gZoom.display, w, gZoom.xorGc, d.startX, d.startY, d.bandWidth() - 1, d.bandHeight() - 1);
}

// Serves for drawing and for removing: callers pass the curve's colour to show a mark and the
// canvas background to take it off. The mark's stored position must therefore still be the drawn
// one when it is removed.
void DrawMark(const ZoomView& v, Pixel pixel) {
  ForgetDrawnSteps();
  XSetForeground(gZoom.display, gZoom.dashedGc, pixel);
  XDrawRectangle(gZoom.display, gZoom.canvas, gZoom.dashedGc, v.markX, v.markY, v.markWidth - 1, v.markHeight - 1);
}

// A zero size stands for "no mark". Closing a view and SuspendZoom rely on this to make a mark
// disappear from later drawing.
bool HasMark(const ZoomView& v) { return v.markWidth != 0 && v.markHeight != 0; }

// The text drawn with the exclusive-or context: a second drawing takes it away again.
void ToggleMessage(int c, const Bilingual& text, int line) {
  // The caller has to remember whether the text is on the screen, as CheckZoomInterval does with
  // its two flags. The line number puts the X message on the first text line and the Y message on
  // the second.
  const ZoomView& v = View(c);
  const std::string s = Text(text);
  XDrawString(gZoom.display, v.window, gZoom.xorGc, v.left + 10, v.top + line * LineHeight(), s.c_str(),
              static_cast<int>(s.size()));
}

// The selector's context is also borrowed to fill and label the views. Whoever changes its
// foreground calls this afterwards, so the next user finds black on the selector's background.
void ResetSelectorContext() {
  XSetForeground(gZoom.display, gZoom.selectorGc, gZoom.black);
  XSetBackground(gZoom.display, gZoom.selectorGc, gZoom.paleGreen);
}

void RedrawPlotCanvas() {
  FillPlotCanvas(gZoom.canvasBackground);
  RedrawPlot();
}

void CreateSelector() {
  const int h = LineHeight();
  // The window holds a title row and a button row, each h + 4 high, plus 8 pixels of border. With
  // a line height of 13 that is 2 * 17 + 8 = 42.
  gZoom.selectorWidth = TextWidthOf(Text(kSelectorTitle)) + 10;
  gZoom.selectorHeight = 2 * (h + 4) + 8;
  gZoom.selector = CreateTopLevelWindow(gZoom.display, gZoom.root, gZoom.mainWindow, 0, 0, gZoom.selectorWidth,
                                        gZoom.selectorHeight, 0, gZoom.black, gZoom.paleGreen, ExposureMask,
                                        GetDisplayVisual(), gZoom.colormap, "tirmex", "Tirmex",
                                        "tirmex modify parameters");
  if (gZoom.selector == 0) return;
  gZoom.selectorGc = CreateForegroundGC(gZoom.display, gZoom.selector, gZoom.black, gZoom.paleGreen);
  if (gZoom.font != nullptr) XSetFont(gZoom.display, gZoom.selectorGc, gZoom.font->fid);
  std::array<GridLabel, kZoomViews> labels{};
  std::array<Pixel, kZoomViews> texts{}, faces{};
  std::array<int, kZoomViews> groups{};
  std::array<ButtonActivateProc, kZoomViews> actions{};
  for (int k = 0; k < kZoomViews; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    // Button k carries the number k + 1 and that curve's colour, the same shift that CurveOfButton
    // undoes when the button is pressed.
    std::snprintf(labels[i].data(), kGridLabelSize, "%d", k + 1);
    texts[i] = gZoom.curves[i + 1];
    faces[i] = gZoom.face;
    groups[i] = kZoomSelectorGroup;
    actions[i] = ZoomCurveButton;
  }
  CreateButtonGrid(gZoom.display, gZoom.selector, gZoom.font, 1, kZoomViews, 5, h + 4, gZoom.selectorWidth - 12,
                   h + 4, texts, faces, groups, actions, labels, gZoom.buttons, GetDisplayVisual());
}

void CreateZoomViews() {
  Pixel red = 0, green = 0, blue = 0;
  GetDisplayColours(gZoom.black, gZoom.white, red, green, blue);
  // This context draws the rubber bands and the interval messages. It depends on the canvas
  // background, so SetZoomColours has to adjust it when that colour changes.
  gZoom.xorGc = CreateXorGC(gZoom.display, gZoom.canvas, gZoom.canvasBackground, gZoom.white);
  if (gZoom.font != nullptr) XSetFont(gZoom.display, gZoom.xorGc, gZoom.font->fid);
  gZoom.dashedGc = CreateForegroundGC(gZoom.display, gZoom.canvas, gZoom.white, gZoom.black);
  // A double-dashed line paints its gaps in the context's background colour. With dashes of one
  // pixel on and one off, a mark alternates between the curve's colour and black.
  XSetLineAttributes(gZoom.display, gZoom.dashedGc, 0, LineDoubleDash, CapButt, JoinMiter);
  const char dashes[2] = {1, 1};
  XSetDashes(gZoom.display, gZoom.dashedGc, 0, dashes, 2);
  const int h = LineHeight();
  const std::string close = Text(kCloseLabel);
  const int closeWidth = TextWidthOf(close) + 8;
  for (int c = 1; c <= kZoomViews; ++c) {
    ZoomView& v = View(c);
    int x = 0, y = 0;
    DefaultPlace(c, x, y);
    v.window = CreateSimpleWindowEx(gZoom.display, gZoom.root, x, y, kZoomViewWidth, kZoomViewHeight, 0, gZoom.black,
                                    gZoom.viewBackground, kZoomViewEventMask, GetDisplayVisual());
    // A view without a window is skipped and keeps handle 0. The others are still created, and
    // ZoomCurveButton tests the handle before mapping.
    if (v.window == 0) continue;
    XSetTransientForHint(gZoom.display, v.window, gZoom.mainWindow);
    char title[32] = {};
    std::snprintf(title, sizeof title, Text(kViewTitle).c_str(), c);
    SetStandardWindowProperties(gZoom.display, v.window, x, y, kZoomViewWidth, kZoomViewHeight, "", "", title);
    // With this protocol registered, the window manager's close command arrives as a ClientMessage
    // that ViewEvent turns into a press of Close. Otherwise the window manager could cut the
    // program's whole display connection.
    Atom atom = XInternAtom(gZoom.display, "WM_DELETE_WINDOW", 0);
    XSetWMProtocols(gZoom.display, v.window, &atom, 1);
    v.gc = CreateForegroundGC(gZoom.display, v.window, gZoom.curves[static_cast<std::size_t>(c)], gZoom.paleGreen);
    v.closeButton = CreatePanelButton(gZoom.display, v.window, gZoom.font, 2, 2, closeWidth, h + 4, gZoom.black,
                                      gZoom.face, close.c_str(), ZoomCloseButton, GetDisplayVisual());
    if (v.closeButton >= 0) SetButtonGroup(v.closeButton, kZoomCloseGroup + c - 1);
    // The size has to be stored before UpdateZoomGeometry, which derives the inner area from it.
    v.width = kZoomViewWidth;
    v.height = kZoomViewHeight;
    UpdateZoomGeometry(c);
  }
}

// ---- Events of the plot (the main window and the canvas) ----

void PlotPress(const XButtonEvent& e) {
  ZoomDrag& d = Drag(0);
  // A press while the selector waits for a choice drops the selection instead of starting a drag.
  // The band flag is cleared before the redraw so that DrawZoomMarks cannot put the band back, and
  // pressCancelled makes PlotEvent ignore the motion and release that follow.
  if (gZoom.pending != 0) {
    gZoom.bandDrawn = 0;
    if (gZoom.selector != 0) XUnmapWindow(gZoom.display, gZoom.selector);
    RedrawPlotCanvas();
    gZoom.pending = 0;
    gZoom.pressCancelled = 1;
    return;
  }
  d.dragging = 1;
  gZoom.dragWindow = e.window;
  const PlotLayout l = ComputePlotLayout();
  // Events of the main window are shifted to canvas coordinates. If the canvas starts at x = 100,
  // a press at 150 becomes 50, and one at 80 becomes -20 and is then held at 0.
  gZoom.offsetX = e.window == gZoom.mainWindow ? -l.x : 0;
  gZoom.offsetY = e.window == gZoom.mainWindow ? -l.y : 0;
  // The earlier start is kept because PlotRelease puts it back when the press turns out to be a
  // plain click.
  gZoom.previousStartX = d.startX;
  gZoom.previousStartY = d.startY;
  d.startX = std::max(e.x + gZoom.offsetX, 0);
  d.startY = std::max(e.y + gZoom.offsetY, 0);
  d.currentX = d.startX;
  d.currentY = d.startY;
  HoldDisplay(1);
}

void PlotMotion(const XMotionEvent& e) {
  ZoomDrag& d = Drag(0);
  gZoom.movedPlot = 1;
  const PlotLayout l = ComputePlotLayout();
  // Canvas coordinates whichever window the pointer is over.
  int x = e.x, y = e.y;
  if (e.window == gZoom.mainWindow) {
    x -= l.x;
    y -= l.y;
  }
  // The upper limit is applied first and the start last, so the band grows to the right and
  // downwards only. With the start at 40, a pointer at 25 gives 40, an empty band.
  x = std::max(std::min(x, l.width), d.startX);
  y = std::max(std::min(y, l.height), d.startY);
  TrackRubberBand(x, y, gZoom.canvas);
}

void PlotRelease() {
  ZoomDrag& d = Drag(0);
  // A usable band leaves the drag flag at 1 on purpose: ComputeZoomRange reads it to know that the
  // rectangle is measured on the plot, and AssignZoomRegion clears it after that.
  if (gZoom.movedPlot != 0 && BandTakes(d)) {
    ShowZoomSelector();
    gZoom.pending = 1;
    gZoom.movedPlot = 0;
  } else {
    // Without a usable band the press counts as a click: the drag is undone and the pause of the
    // display is toggled.
    d.startX = gZoom.previousStartX;
    d.startY = gZoom.previousStartY;
    gZoom.pending = 0;
    d.dragging = 0;
    TogglePauseDisplay();
  }
  // Further motion is ignored from here until the next press clears the flag.
  gZoom.pressCancelled = 1;
}

int PlotEvent(XEvent& e) {
  ZoomDrag& d = Drag(0);
  switch (e.type) {
    case ButtonPress:
      gZoom.pressCancelled = 0;
      // The waiting selection is tested before the enabled flag, so a press can still cancel it
      // after the zoom has been disabled.
      if (gZoom.pending != 0) {
        PlotPress(e.xbutton);
        return 1;
      }
      if (gZoom.enabled == 0) return 0;
      PlotPress(e.xbutton);
      return 1;
    case MotionNotify:
      if (d.dragging == 0 || gZoom.enabled == 0 || gZoom.pressCancelled != 0) return 0;
      PlotMotion(e.xmotion);
      return 1;
    case ButtonRelease:
      if (d.dragging == 0 || gZoom.enabled == 0 || gZoom.pressCancelled != 0) return 0;
      PlotRelease();
      return 1;
    default:
      return 0;
  }
}

// ---- Events of a view ----

void ViewRelease(int c) {
  ZoomDrag& d = Drag(c);
  // The drag is in window coordinates, so the margins are subtracted before the limits are
  // computed. EraseZoomMarks must run before RecomputeZoomMarks: it needs the old positions to
  // take the marks off, and the recomputation overwrites them.
  if (gZoom.movedViews != 0 && BandTakes(d)) {
    const ZoomView& v = View(c);
    XRaiseWindow(gZoom.display, v.window);
    gZoom.movedViews = 0;
    gZoom.bandDrawn = 0;
    ComputeZoomRange(c, d.startX - v.left, d.startY - v.top, d.bandWidth(), d.bandHeight());
    RedrawZoomView(v.window);
    EraseZoomMarks();
    RecomputeZoomMarks();
    RedrawPlot();
    // RedrawZoomView has painted over the whole window, messages included. Clearing the flags
    // keeps the next toggle from drawing a text when it means to remove one.
    gZoom.messageX = gZoom.messageY = 0;
  } else {
    gZoom.bandDrawn = 0;
  }
  d.dragging = 0;
}

// Returns 1 on every path, so an event that reaches a view is used up even when dragging is not
// allowed.
int ViewEvent(int c, XEvent& e) {
  ZoomView& v = View(c);
  ZoomDrag& d = Drag(c);
  const bool allowed = ZoomAllowed() != 0 && gZoom.enabled != 0;
  switch (e.type) {
    case ClientMessage:
      if (IsDeleteWindowEvent(e, v.window) != 0) ZoomCloseButton(v.closeButton);
      return 1;
    case ButtonPress:
      if (!allowed) return 1;
      d.dragging = 1;
      gZoom.messageX = gZoom.messageY = 0;
      // The start is held inside the left and top margins, so the offsets later passed to
      // ComputeZoomRange are not negative.
      d.startX = std::max(e.xbutton.x, v.left);
      d.startY = std::max(e.xbutton.y, v.top);
      d.currentX = d.startX;
      d.currentY = d.startY;
      return 1;
    case MotionNotify: {
      if (!allowed || d.dragging == 0) return 1;
      gZoom.movedViews = 1;
      const int x = std::max(std::min(e.xmotion.x, v.left + v.innerWidth), d.startX);
      const int y = std::max(std::min(e.xmotion.y, v.top + v.innerHeight), d.startY);
      // The band is updated first because CheckZoomInterval reads the new corner from the drag
      // record.
      TrackRubberBand(x, y, v.window);
      CheckZoomInterval(c, gZoom.messageX, gZoom.messageY);
      return 1;
    }
    case ButtonRelease:
      if (!allowed || d.dragging == 0) return 1;
      ViewRelease(c);
      return 1;
    case Expose:
      // Exposures come in runs that count down to 0. Waiting for the last one draws the view once
      // instead of once per rectangle.
      if (e.xexpose.count == 0) RedrawZoomView(v.window);
      return 1;
    case ConfigureNotify:
      // This event also reports plain moves, which leave the inner area and the scales as they
      // are.
      if (e.xconfigure.width != v.width || e.xconfigure.height != v.height) {
        v.width = e.xconfigure.width;
        v.height = e.xconfigure.height;
        UpdateZoomGeometry(c);
      }
      return 1;
    default:
      return 1;
  }
}

}  // namespace

ZoomRecord& ZoomState() { return gZoom; }

// ---------------------------------------------------------------------------------------------
// Creation and events.

Window CreateZoomWindows(Display display, Window mainWindow, Window root, Window canvas, XFontStruct* font,
                         Pixel textPixel, Pixel selectorBackground, Pixel buttonFace, Pixel viewBackground,
                         Colormap colormap, Pixel labelBackground, Pixel canvasBackground, Pixel gridPixel) {
  // The handles and colours must be stored before anything is created, because the creating
  // functions take them from gZoom rather than as arguments. The result is the selector's handle,
  // 0 if it could not be created.
  gZoom.display = display;
  gZoom.mainWindow = mainWindow;
  gZoom.root = root;
  gZoom.canvas = canvas;
  gZoom.font = font;
  gZoom.text = textPixel;
  gZoom.paleGreen = selectorBackground;
  gZoom.face = buttonFace;
  gZoom.viewBackground = viewBackground;
  gZoom.colormap = colormap;
  gZoom.labelBackground = labelBackground;
  gZoom.canvasBackground = canvasBackground;
  gZoom.grid = gridPixel;
  PlotScales s;
  GetPlotScales(s);
  // Curve 0 is included in the count, so the highest curve number is one less.
  gZoom.maxCurve = s.curveCount - 1;
  gZoom.xCurve = s.xCurve;
  gZoom.plotWidth = s.width;
  gZoom.plotHeight = s.height;
  GetCurvePixels(gZoom.curves);
  // Must precede CreateZoomViews, where UpdateZoomGeometry uses this width for the left margin.
  gZoom.digitsWidth = TextWidthOf(kDigits);
  CreateSelector();
  CreateZoomViews();
  return gZoom.selector;
}

int ZoomDispatchEvent(XEvent* event) {
  if (event == nullptr || !Exists()) return 0;
  const Window w = event->xany.window;
  const int c = ViewOf(w);
  // A view always keeps itself drawn and may always be closed; only the drags wait for the zoom.
  if (c != 0) {
    // The result 0 leaves the event to the caller.
    const bool own = event->type == Expose || event->type == ConfigureNotify || event->type == ClientMessage;
    if (!own && ZoomAllowed() == 0) return 0;
    return ViewEvent(c, *event);
  }
  if (ZoomAllowed() == 0) return 0;
  if (w != 0 && (w == gZoom.mainWindow || w == gZoom.canvas)) return PlotEvent(*event);
  return 0;
}

void ZoomCurveButton(int button) {
  const int c = CurveOfButton(button);
  // The x axis has no view against itself, and a curve the plot does not hold has nothing to show.
  if (c == 0 || c == gZoom.xCurve || c > GetMaxCurve()) {
    ReleasePanelButton(button);
    return;
  }
  ZoomView& v = View(c);
  // The view remembers the x curve it was opened with. Marks are later drawn only while the plot
  // uses that same curve.
  v.xCurve = gZoom.xCurve;
  gZoom.pending = 0;
  AssignZoomRegion(c);
  // A hidden view is only mapped here: the exposure that follows reaches RedrawZoomView, which
  // draws it and sets its shown flag. A view already on the screen may get no exposure, so it is
  // redrawn directly.
  if (v.shown == 0) {
    if (v.window != 0) {
      XMapRaised(gZoom.display, v.window);
      XMapSubwindows(gZoom.display, v.window);
      SetZoomTarget(c, v.window, 1, v.left, v.top, v.innerWidth, v.innerHeight, v.gc);
    }
  } else {
    XRaiseWindow(gZoom.display, v.window);
    RedrawZoomView(v.window);
  }
  ReleasePanelButton(button);
}

void ZoomCloseButton(int button) {
  const int c = CloseButtonView(button);
  if (c == 0) return;
  ZoomView& v = View(c);
  // The mark is dropped before the canvas is redrawn at the end, so DrawZoomMarks no longer finds
  // one for this view.
  v.markWidth = v.markHeight = 0;
  ReleasePanelButton(button);
  XUnmapWindow(gZoom.display, v.window);
  XResizeWindow(gZoom.display, v.window, kZoomViewWidth, kZoomViewHeight);
  int x = 0, y = 0;
  DefaultPlace(c, x, y);
  XMoveWindow(gZoom.display, v.window, x, y);
  // Storing the default size at once means the ConfigureNotify caused by the resize finds nothing
  // changed.
  v.width = kZoomViewWidth;
  v.height = kZoomViewHeight;
  UpdateZoomGeometry(c);
  v.shown = 0;
  Drag(c).dragging = 0;
  SetZoomTarget(c, v.window, 0, 0, 0, 0, 0, v.gc);
  XRaiseWindow(gZoom.display, gZoom.mainWindow);
  FocusMainWindow();
  // The plot is drawn again without the mark wherever the view stood: a top-level window keeps its
  // own pixels, so a view that covered the canvas exposes nothing there when it goes.
  RedrawPlotCanvas();
}

Window GetZoomSelector() { return gZoom.selector; }

// ---------------------------------------------------------------------------------------------
// Views.

void RedrawZoomView(Window view) {
  const int c = ViewOf(view);
  if (c == 0) return;
  ZoomView& v = View(c);
  const int h = LineHeight();
  // The drawing target is registered again on each full redraw, because a resize may have changed
  // the inner area since the last time.
  SetZoomTarget(c, v.window, 1, v.left, v.top, v.innerWidth, v.innerHeight, v.gc);
  XSetForeground(gZoom.display, gZoom.selectorGc, gZoom.viewBackground);
  XFillRectangle(gZoom.display, v.window, gZoom.selectorGc, 0, 0, v.width, v.height);
  XSetForeground(gZoom.display, gZoom.selectorGc, gZoom.canvasBackground);
  // In a very small window the margins exceed the size and the inner width or height turns
  // negative. X takes sizes as unsigned, so they are held at 0.
  XFillRectangle(gZoom.display, v.window, gZoom.selectorGc, v.left, v.top, std::max(v.innerWidth, 0),
                 std::max(v.innerHeight, 0));
  const std::string title = std::string("X: ") + GetCurveLabel(v.xCurve) + "       Y: " + GetCurveLabel(c);
  const int baseline = HasLargeCaption() != 0 ? h - 4 : h - 3;
  DrawTextInBox(gZoom.display, v.window, gZoom.selectorGc, gZoom.font, gZoom.curves[static_cast<std::size_t>(c)],
                gZoom.labelBackground, v.left + 20, baseline, TextWidthOf(title), title.c_str());
  DrawZoomGrid(c);
  v.shown = 1;
  int bx = 0, by = 0, bw = 0, bh = 0;
  GetButtonGeometry(v.closeButton, &bx, &by, &bw, &bh);
  DrawBevelBox(gZoom.display, v.window, 0, 0, bw + kCloseBoxMargin, bh + kCloseBoxMargin, gZoom.white, gZoom.black,
               -1);
  // The curve comes after the grid so that it lies on top. It is drawn with v.gc, whose colour
  // DrawZoomGrid has set back to the curve's.
  RedrawZoomCurve(c, v.xCurve);
  ResetSelectorContext();
}

// A lighter refresh than RedrawZoomView: it clears the inner area and redraws grid, labels and
// curve, but leaves the title, the outer background and the box round Close alone.
void RedrawZoomViews() {
  if (!Exists()) return;
  for (int c = 1; c <= kZoomViews; ++c) {
    ZoomView& v = View(c);
    if (v.shown == 0) continue;
    XSetForeground(gZoom.display, gZoom.selectorGc, gZoom.canvasBackground);
    XFillRectangle(gZoom.display, v.window, gZoom.selectorGc, v.left, v.top, std::max(v.innerWidth, 0),
                   std::max(v.innerHeight, 0));
    DrawZoomGrid(c);
    RedrawZoomCurve(c, v.xCurve);
    ResetSelectorContext();
  }
}

void DrawZoomGrid(int c) {
  if (!ValidView(c) || !Exists()) return;
  ZoomView& v = View(c);
  const Pixel pixel = gZoom.curves[static_cast<std::size_t>(c)];
  const int lw = gZoom.digitsWidth;
  float a = 0, b = 0, p = 0, q = 0;
  // The grid has eleven lines at tenths of the widened range. With a = 0 and b = 50, line k = 3
  // stands at 15. Lines on or outside the edges of the inner area are skipped.
  WidenAxisRange(10, v.xMinimum, v.xMaximum, a, b);
  WidenAxisRange(10, v.yMinimum, v.yMaximum, p, q);
  XSetForeground(gZoom.display, v.gc, gZoom.grid);
  // The extreme starting values let the first visible line pass the spacing tests without a
  // special case.
  int nextLabel = -32768, firstLabelLeft = 32767, fieldEnd = -32768;
  bool firstDrawn = false;
  for (int k = 0; k <= 10; ++k) {
    const float value = a + static_cast<float>(k) * 0.1f * (b - a);
    const int px = ZoomX(c, value);
    if (!(v.left < px && px < v.left + v.innerWidth)) continue;
    XDrawLine(gZoom.display, v.window, v.gc, px, v.top, px, v.top + v.innerHeight);
    // A label needs a full field width from the previous labelled line. With a width of 56 and a
    // label at 100, lines up to 156 stay unlabelled.
    if (px <= nextLabel) continue;
    // A label's field is centred on its line; near the right edge it moves left to end inside the
    // window, and where it then meets the label before, it is left out.
    const int fieldLeft = std::min(px - lw / 2, v.width - lw);
    if (firstDrawn && fieldLeft < fieldEnd) continue;
    DrawTextInBox(gZoom.display, v.window, gZoom.selectorGc, gZoom.font, pixel, gZoom.labelBackground, fieldLeft,
                  v.height - 3, lw, Engineering(value).c_str());
    nextLabel = px + lw;
    fieldEnd = fieldLeft + lw;
    if (!firstDrawn) firstLabelLeft = px - lw / 2;
    firstDrawn = true;
  }
  // The Close button and the box round it stand at the top of the y labels' column.
  int bx = 0, by = 0, bw = 0, bh = 0;
  GetButtonGeometry(v.closeButton, &bx, &by, &bw, &bh);
  const int closeBoxBottom = bh + kCloseBoxMargin;
  const int ascent = gZoom.font != nullptr ? gZoom.font->ascent : 0;
  for (int k = 0; k <= 10; ++k) {
    const float value = p + static_cast<float>(k) * 0.1f * (q - p);
    const int py = ZoomY(c, value);
    if (!(v.top < py && py < v.top + v.innerHeight)) continue;
    XDrawLine(gZoom.display, v.window, v.gc, v.left, py, v.left + v.innerWidth - 1, py);
    // The lowest y label would run into the first x label.
    if (firstDrawn && firstLabelLeft <= v.left && py + 5 >= v.top + v.innerHeight) continue;
    // A label under the Close button would show only in part: its line stays unlabelled.
    if (py + 5 - ascent - 1 < closeBoxBottom) continue;
    DrawTextInBox(gZoom.display, v.window, gZoom.selectorGc, gZoom.font, pixel, gZoom.labelBackground, 2, py + 5, lw,
                  Engineering(value).c_str());
  }
  // The context was switched to the grid colour above, and the curve is drawn with it next.
  XSetForeground(gZoom.display, v.gc, pixel);
  ResetSelectorContext();
}

void UpdateZoomGeometry(int c) {
  if (!ValidView(c)) return;
  ZoomView& v = View(c);
  const int h = LineHeight();
  // The left margin holds the y labels, and one text line each at top and bottom holds the title
  // and the x labels. With labels 56 wide, a line height of 13 and a window of 400 by 300, the
  // inner area is 338 by 274 and starts at (59, 13).
  v.left = gZoom.digitsWidth + 3;
  v.top = h;
  v.innerWidth = v.width - v.left - 3;
  v.innerHeight = v.height - 2 * h;
  // Scales are pixels per unit. A range too narrow to divide by leaves the former scale in place.
  if (WideEnough(v.xMinimum, v.xMaximum))
    v.xScale = static_cast<double>(v.innerWidth) / (static_cast<double>(v.xMaximum) - v.xMinimum);
  if (WideEnough(v.yMinimum, v.yMaximum))
    v.yScale = static_cast<double>(v.innerHeight) / (static_cast<double>(v.yMaximum) - v.yMinimum);
}

void ComputeZoomRange(int c, int x0, int y0, int w, int h) {
  if (!ValidView(c)) return;
  ZoomView& v = View(c);
  int W = 0, H = 0, decades = 0, lowest = 0;
  double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
  // The plot's drag flag decides what the rectangle refers to: the whole plot when a region is
  // being assigned, or the view's present limits when the user drags inside the view. Callers must
  // therefore clear that flag only after this call.
  if (Drag(0).dragging != 0) {
    PlotScales s;
    GetPlotScales(s);
    gZoom.xCurve = s.xCurve;
    v.xCurve = s.xCurve;
    W = s.width;
    H = s.height;
    decades = s.decades;
    lowest = s.lowestExponent;
    const std::size_t xc = static_cast<std::size_t>(std::clamp(v.xCurve, 0, kPlotCurves - 1));
    xLow = s.minimum[xc];
    xHigh = s.maximum[xc];
    yLow = s.minimum[static_cast<std::size_t>(c)];
    yHigh = s.maximum[static_cast<std::size_t>(c)];
  } else {
    W = v.innerWidth;
    H = v.innerHeight;
    xLow = v.xMinimum;
    xHigh = v.xMaximum;
    yLow = v.yMinimum;
    yHigh = v.yMaximum;
  }
  // An empty reference has no pixel size: the region stays.
  if (W <= 0 || H <= 0) return;
  double xa = 0, xb = 0;
  // On a logarithmic plot equal pixels are equal fractions of a decade. With 3 decades on 300
  // pixels from exponent 0, the columns 100 to 200 give 10 to 100. The view itself then shows
  // these limits on a linear scale.
  if (decades > 0) {
    const double d = static_cast<double>(decades) / W;
    xa = std::pow(10.0, lowest + x0 * d);
    xb = std::pow(10.0, lowest + (x0 + w) * d);
  } else {
    const double d = (xHigh - xLow) / W;
    xa = xLow + x0 * d;
    xb = xLow + (x0 + w) * d;
  }
  const double d = (yHigh - yLow) / H;
  // Rows count downwards and values upwards, so the rectangle's bottom edge gives the lower limit.
  // With values 0 to 100 on 200 rows, y0 = 50 and h = 40 give (200 - 90) * 0.5 = 55 and 150 * 0.5
  // = 75.
  const double ya = yLow + (H - y0 - h) * d;
  const double yb = yLow + (H - y0) * d;
  // The two directions are accepted separately: a band too narrow in one keeps the old limits
  // there and still zooms in the other.
  if (WideEnough(xa, xb)) {
    v.xMinimum = static_cast<float>(xa);
    v.xMaximum = static_cast<float>(xb);
    v.xScale = static_cast<double>(v.innerWidth) / (xb - xa);
  }
  if (WideEnough(ya, yb)) {
    v.yMinimum = static_cast<float>(ya);
    v.yMaximum = static_cast<float>(yb);
    v.yScale = static_cast<double>(v.innerHeight) / (yb - ya);
  }
}

void CheckZoomInterval(int c, int& xMessage, int& yMessage) {
  if (!ValidView(c)) return;
  const ZoomView& v = View(c);
  const ZoomDrag& d = Drag(c);
  const int bw = d.bandWidth(), bh = d.bandHeight();
  const bool band = BandTakes(d);
  // The band's width is measured against its upper limit alone. A limit of 0 counts as wide
  // enough, which avoids the division.
  const auto ratio = [](double a, double b) { return b == 0.0 ? 1.0 : std::fabs((b - a) / b); };
  const double dx = v.innerWidth > 0 ? (static_cast<double>(v.xMaximum) - v.xMinimum) / v.innerWidth : 0.0;
  const double xs = v.xMinimum + (d.startX - v.left) * dx;
  const double xe = v.xMinimum + (d.startX - v.left + bw) * dx;
  // The messages are toggled only when the state changes, since drawing one again would erase it.
  // Values of 1.5 and 2.5 give a ratio of 0.4. A band too small to be shown also takes a standing
  // message away.
  if (ratio(xs, xe) < kSmallestZoomInterval && band) {
    if (xMessage == 0) ToggleMessage(c, kXMessage, 1);
    xMessage = 1;
  } else if (xMessage != 0) {
    ToggleMessage(c, kXMessage, 1);
    xMessage = 0;
  }
  const double dy = v.innerHeight > 0 ? (static_cast<double>(v.yMaximum) - v.yMinimum) / v.innerHeight : 0.0;
  const double yt = v.yMinimum + (v.innerHeight - (d.startY - v.top)) * dy;
  const double yb = v.yMinimum + (v.innerHeight - (d.startY - v.top) - bh) * dy;
  if (ratio(yb, yt) < kSmallestZoomInterval && band) {
    if (yMessage == 0) ToggleMessage(c, kYMessage, 2);
    yMessage = 1;
  } else if (yMessage != 0) {
    ToggleMessage(c, kYMessage, 2);
    yMessage = 0;
  }
}

int ZoomX(int c, float value) {
  if (!ValidView(c)) return 0;
  const ZoomView& v = View(c);
  // With left = 59, a lower limit of 2 and 100 pixels per unit, the value 2.5 lands at 59 + 50 =
  // 109. Values outside the range give pixels outside the inner area, so callers test or clip.
  return v.left + ClampedPart((static_cast<double>(value) - v.xMinimum) * v.xScale);
}

int ZoomY(int c, float value) {
  if (!ValidView(c)) return 0;
  const ZoomView& v = View(c);
  // The lower limit lies at the bottom of the inner area and larger values go up, hence the
  // subtraction.
  return v.top + v.innerHeight - ClampedPart((static_cast<double>(value) - v.yMinimum) * v.yScale);
}

int ZoomCurveY(int c, float value) {
  const int y = ZoomY(c, value);
  if (!ValidView(c)) return y;
  const ZoomView& v = View(c);
  // The region's lower limit lies one row below the inner area: a curve on it takes the bottom row.
  return y == v.top + v.innerHeight && v.innerHeight > 0 ? y - 1 : y;
}

// ---------------------------------------------------------------------------------------------
// The band, the selector and the marks.

void TrackRubberBand(int x, int y, Window window) {
  const int c = ViewOf(window);
  ZoomDrag& d = Drag(c);
  const Window target = c == 0 ? gZoom.canvas : window;
  // The old band is removed with its old corner before the corner is replaced. Both draws use the
  // same size test, so a band that was never drawn is not "removed" into view.
  if (BandTakes(d)) DrawBand(target, d);
  d.currentX = x;
  d.currentY = y;
  if (BandTakes(d)) {
    DrawBand(target, d);
    gZoom.bandDrawn = 1;
  }
  if (c == 0) {
    // The plot size is stored with the band so that RecomputeZoomMarks can scale it if the plot is
    // resized before a curve is chosen.
    gZoom.plotWidth = ComputePlotLayout().width;
    gZoom.plotHeight = ComputePlotLayout().height;
  }
}

void PlaceZoomSelector() {
  if (gZoom.selector == 0) return;
  const ZoomDrag& d = Drag(0);
  const PlotLayout l = ComputePlotLayout();
  // The selector's right edge follows the band's right edge and its bottom stays 2 pixels above
  // the band's top. With l.x = 100, a band ending at 300 and a width of 180, x is 220.
  const int x = std::max(l.x + d.currentX - gZoom.selectorWidth, 0);
  const int y = l.y + d.startY - gZoom.selectorHeight - 2;
  int mx = 0, my = 0;
  MainOrigin(mx, my);
  XMoveWindow(gZoom.display, gZoom.selector, mx + x, my + y);
  const std::string title = Text(kSelectorTitle);
  ResetSelectorContext();
  XDrawImageString(gZoom.display, gZoom.selector, gZoom.selectorGc, 5, LineHeight() + 2, title.c_str(),
                   static_cast<int>(title.size()));
  DrawBevelBox(gZoom.display, gZoom.selector, 2, 2, gZoom.selectorWidth - 4, gZoom.selectorHeight - 4, gZoom.white,
               gZoom.black, -1);
}

void ShowZoomSelector() {
  if (gZoom.selector == 0) return;
  PlaceZoomSelector();
  XMapRaised(gZoom.display, gZoom.selector);
  XMapSubwindows(gZoom.display, gZoom.selector);
}

void AssignZoomRegion(int c) {
  if (!ValidView(c)) return;
  ZoomDrag& d = Drag(0);
  // Without a usable band the view keeps the region it already has, so pressing a curve's button
  // can still bring its view up.
  if (!BandTakes(d)) return;
  // The band is on the canvas at this point, and the second exclusive-or drawing takes it off
  // before the mark replaces it.
  DrawBand(gZoom.canvas, d);
  gZoom.bandDrawn = 0;
  ZoomView& v = View(c);
  // Choosing the curve again moves its region: the old mark goes first.
  if (HasMark(v)) DrawMark(v, gZoom.canvasBackground);
  v.markX = d.startX;
  v.markY = d.startY;
  v.markWidth = d.bandWidth();
  v.markHeight = d.bandHeight();
  DrawMark(v, gZoom.curves[static_cast<std::size_t>(c)]);
  ComputeZoomRange(c, d.startX, d.startY, d.bandWidth(), d.bandHeight());
  if (gZoom.selector != 0) XUnmapWindow(gZoom.display, gZoom.selector);
  // Ends the drag only after ComputeZoomRange, which would otherwise take the view's own limits as
  // its reference.
  d.dragging = 0;
  // The selector stood over the top of the canvas: whatever it covered is drawn again.
  if (d.startY <= 2) RedrawPlotCanvas();
}

void DrawZoomMarks() {
  if (!Exists()) return;
  GetCurvePixels(gZoom.curves);
  const ZoomDrag& d = Drag(0);
  // The band is toggled, so this call suits a canvas that has just been redrawn without it. On one
  // that still shows the band it would erase it.
  if (gZoom.bandDrawn != 0 && d.bandWidth() > 1 && d.bandHeight() > 1) {
    DrawBand(gZoom.canvas, d);
    if (gZoom.pending != 0) PlaceZoomSelector();
  }
  PlotScales s;
  GetPlotScales(s);
  for (int c = 1; c <= kZoomViews; ++c) {
    const ZoomView& v = View(c);
    // A mark has a place only on an x axis of the same curve, so views opened against another one
    // are passed over.
    if (v.xCurve == s.xCurve && HasMark(v)) DrawMark(v, gZoom.curves[static_cast<std::size_t>(c)]);
  }
}

void EraseZoomMarks() {
  if (!Exists()) return;
  PlotScales s;
  GetPlotScales(s);
  for (int c = 1; c <= kZoomViews; ++c) {
    const ZoomView& v = View(c);
    if (v.xCurve == s.xCurve && HasMark(v)) DrawMark(v, gZoom.canvasBackground);
  }
}

void RecomputeZoomMarks() {
  if (!Exists()) return;
  PlotScales s;
  GetPlotScales(s);
  const int W = s.width, H = s.height;
  ZoomDrag& d = Drag(0);
  // A band still on the screen keeps its relative place when the plot changes size: a start at 100
  // on a width of 400 moves to 150 on a width of 600. The stored size is updated only afterwards.
  if (gZoom.bandDrawn != 0 && gZoom.plotWidth > 0 && gZoom.plotHeight > 0 &&
      (W != gZoom.plotWidth || H != gZoom.plotHeight)) {
    d.startX = d.startX * W / gZoom.plotWidth;
    d.currentX = d.currentX * W / gZoom.plotWidth;
    d.startY = d.startY * H / gZoom.plotHeight;
    d.currentY = d.currentY * H / gZoom.plotHeight;
  }
  gZoom.plotWidth = W;
  gZoom.plotHeight = H;
  const std::size_t X = static_cast<std::size_t>(std::clamp(s.xCurve, 0, kPlotCurves - 1));
  const double xRange = s.maximum[X] - s.minimum[X];
  for (int c = 1; c <= kZoomViews && c <= s.curveCount - 1; ++c) {
    ZoomView& v = View(c);
    if (v.xCurve != s.xCurve || !HasMark(v) || v.shown == 0) continue;
    const std::size_t i = static_cast<std::size_t>(c);
    const double yRange = s.maximum[i] - s.minimum[i];
    // A mark is placed only where the plot's ranges give it a place.
    if (!(yRange != 0.0) || !std::isfinite(yRange)) continue;
    if (s.decades > 0) {
      // A limit of zero or below has no logarithm, so the mark stays where it was.
      if (!(v.xMinimum > 0.0f) || !(v.xMaximum > 0.0f)) continue;
      const double perDecade = static_cast<double>(W) / s.decades;
      v.markX = Truncated((std::log10(static_cast<double>(v.xMinimum)) - s.lowestExponent) * perDecade);
      // The width is the difference of two truncated positions, so the right edge falls on its own
      // pixel. Limits 10 to 100 on 3 decades over 300 pixels give a position of 100 and a width of
      // 100.
      v.markWidth = Truncated((std::log10(static_cast<double>(v.xMaximum)) - s.lowestExponent) * perDecade) - v.markX;
    } else {
      if (!(xRange != 0.0) || !std::isfinite(xRange)) continue;
      v.markX = Truncated((v.xMinimum - s.minimum[X]) * W / xRange);
      v.markWidth = Truncated((static_cast<double>(v.xMaximum) - v.xMinimum) * W / xRange);
    }
    // This reverses the arithmetic of ComputeZoomRange: limits 55 to 75 of a range 0 to 100 on 200
    // rows give 200 - 150 = 50 and a height of 40.
    v.markY = Truncated(H + (s.minimum[i] - v.yMaximum) * H / yRange);
    v.markHeight = Truncated((static_cast<double>(v.yMaximum) - v.yMinimum) * H / yRange);
  }
}

// ---------------------------------------------------------------------------------------------
// Calls of the dialogs and the feed.

void SuspendZoom() {
  // Sets the marks' sizes aside and zeroes them, so no mark is drawn until ResumeZoom. The two
  // calls must alternate, since a second suspension would save the zeros over the real sizes.
  gZoom.suspendedXCurve = gZoom.xCurve;
  for (int c = 1; c <= kZoomViews; ++c) {
    ZoomView& v = View(c);
    v.savedMarkWidth = v.markWidth;
    v.savedMarkHeight = v.markHeight;
    v.markWidth = v.markHeight = 0;
  }
  gZoom.enabled = 0;
}

void ResumeZoom() {
  // The marks come back only if the x curve is still the one of the suspension. After a change
  // their positions belong to another axis, and they stay hidden.
  if (gZoom.xCurve == gZoom.suspendedXCurve)
    for (int c = 1; c <= kZoomViews; ++c) {
      ZoomView& v = View(c);
      v.markWidth = v.savedMarkWidth;
      v.markHeight = v.savedMarkHeight;
    }
  gZoom.enabled = 1;
}

void SetZoomEnabled(int flag) { gZoom.enabled = flag; }
// Applies to views opened from now on; one that is already open keeps the x curve stored in it.
void SetZoomXCurve(int curve) { gZoom.xCurve = curve; }

void SetZoomColours(Pixel windowBackground, Pixel canvasBackground, Pixel grid) {
  gZoom.viewBackground = windowBackground;
  gZoom.labelBackground = windowBackground;
  gZoom.canvasBackground = canvasBackground;
  gZoom.grid = grid;
  // The colours are kept even when no windows exist, but the contexts and buttons below need them.
  if (!Exists()) return;
  // Drawing combines this value with what is on the screen, so background ^ (background ^ white)
  // gives white, and a second drawing gives the background again. With 5 and 7 the value is 2: 5 ^
  // 2 = 7 and 7 ^ 2 = 5.
  XSetForeground(gZoom.display, gZoom.xorGc, canvasBackground ^ gZoom.white);
  GetCurvePixels(gZoom.curves);
  for (int k = 0; k < kZoomViews; ++k) {
    const int b = gZoom.buttons[static_cast<std::size_t>(k)];
    if (b < 0) continue;
    SetButtonTextColor(b, gZoom.curves[static_cast<std::size_t>(k + 1)]);
    RedrawButton(b);
  }
  for (int c = 1; c <= kZoomViews; ++c) {
    ZoomView& v = View(c);
    if (v.window == 0) continue;
    // Setting a window's background repaints nothing by itself, so a visible view is redrawn
    // explicitly below.
    XSetWindowBackground(gZoom.display, v.window, windowBackground);
    XSetForeground(gZoom.display, v.gc, gZoom.curves[static_cast<std::size_t>(c)]);
    if (v.shown != 0) RedrawZoomView(v.window);
  }
}

void EnableZoomButtons() {
  for (int b : gZoom.buttons)
    if (b >= 0) SetButtonSensitive(b);
}

void DisableZoomButtons() {
  for (int b : gZoom.buttons)
    if (b >= 0) SetButtonInsensitive(b);
}

// ---------------------------------------------------------------------------------------------
// Lifetime.

void ReleaseZoomViews() {
  if (!Exists()) return;
  for (int c = 1; c <= kZoomViews; ++c) {
    ZoomView& v = View(c);
    // The target is switched off before its context is freed, so that it is no longer active with
    // a context that is gone.
    SetZoomTarget(c, v.window, 0, 0, 0, 0, 0, v.gc);
    if (v.window != 0) XUnmapWindow(gZoom.display, v.window);
    if (v.gc != 0) XFreeGC(gZoom.display, v.gc);
    v.gc = 0;
    v.shown = 0;
    v.markWidth = v.markHeight = 0;
    Drag(c).dragging = 0;
  }
  XUnmapWindow(gZoom.display, gZoom.selector);
  // The loop goes over pointers so that each handle in the record is zeroed after it is freed and
  // cannot be freed twice.
  for (GC* gc : {&gZoom.xorGc, &gZoom.dashedGc, &gZoom.selectorGc}) {
    if (*gc != 0) XFreeGC(gZoom.display, *gc);
    *gc = 0;
  }
  gZoom.pending = gZoom.bandDrawn = gZoom.enabled = 0;
  Drag(0).dragging = 0;
  // Nothing of the display is left to draw on.
  gZoom.selector = 0;
  ResetZoomTargets();
}

void ResetZoomViews() {
  // Puts the record back to its initial values without freeing anything on the display. While
  // windows exist, ReleaseZoomViews has to come first, since their handles are forgotten here.
  gZoom = ZoomRecord{};
  ResetZoomTargets();
}

}  // namespace tirmex
