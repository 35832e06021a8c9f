#pragma once
// Viewports: a clipped window showing a grid of text cells in one fixed-pitch font, larger than
// itself, with a vertical and a horizontal scrollbar that appear only while the content does not
// fit, a 16 x 16 corner square between them, an optional heading band above the rows that scrolls
// sideways with them, and keyboard scrolling. Rows come from a line store or, for external lines,
// from the owner's row callback. Each text window holds one; nothing else creates them.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/toolkit/scrollbars.hpp"
#include "gui/toolkit/text_window_store.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxViewports = 40;
constexpr int kViewportTextMode = 3;
constexpr int kViewportPlainMode = 1;
constexpr int kViewportScrollbarThickness = 16;
// New lines are drawn at most once per this many milliseconds of the clock (ViewportShowNewLine).
constexpr std::int64_t kViewportLinePace = 40;

// The action codes ViewportEvent gives besides 0 (not the viewport's) and -1 (consumed).
constexpr int kViewportEscape = 1;
constexpr int kViewportTab = 2;
constexpr int kViewportBackTab = 3;
constexpr int kViewportF1 = 4;  // F2 to F4 follow

struct ViewportRecord;
using ViewportSizeCallback = void (*)(int width, int height);
using ViewportPressCallback = void (*)(ViewportRecord* viewport);
// The text of a line for external lines: at least `width` characters are read only up to its NUL.
using ViewportRowCallback = const char* (*)(int line, int width);

// What CreateViewport is given.
struct ViewportSpec {
  xl::Display display = 0;
  xl::Visual* visual = nullptr;
  xl::Window parent = 0;
  int mode = kViewportPlainMode;
  const char* fontName = nullptr;
  const char* textColour = "black";
  const char* backgroundColour = "white";
  int border = 0;
  int x = 0, y = 0;
  int* width = nullptr;   // in and out
  int* height = nullptr;  // in and out
  int sizeMode = 1;
  int cellRows = 0, cellColumns = 0;
  int resizable = 0;
  ViewportSizeCallback size = nullptr;
  TextWindowStore* store = nullptr;
  int headingCount = 0;
  const char* const* headings = nullptr;
  int keysOff = 0;
  ScrollPressCallback expose = nullptr;
  ViewportPressCallback press = nullptr;
  int externalLines = 0;
  ViewportRowCallback row = nullptr;
  int contentRows = 0, contentColumns = 0;
  const int* lineCount = nullptr;
};

struct ViewportRecord {
  int firstColumn = 0, firstLine = 0;
  int visibleColumns = 0, visibleRows = 0;
  int thickness = kViewportScrollbarThickness;
  int vertical = -1, horizontal = -1;
  int verticalShown = 0, horizontalShown = 0, cornerShown = 0;
  int border = 0, borderWidth = 2;
  xl::Window parent = 0, window = 0, corner = 0;
  int x = 0, y = 0, width = 0, height = 0;
  xl::XFontStruct* font = nullptr;
  int charWidth = 0, lineHeight = 0;
  xl::Pixel textPixel = 0, backgroundPixel = 0;
  int mode = kViewportPlainMode;
  int hasFocus = 0;
  ScrollStepProc step = nullptr;
  xl::Display display = 0;
  xl::Visual* visual = nullptr;
  int contentRows = 0, contentColumns = 0;
  int resizable = 0;
  TextWindowStore* store = nullptr;
  int headingCount = 0;
  std::vector<std::string> headings;
  int headingHeight = 0;
  ViewportSizeCallback size = nullptr;
  int keysOff = 0;
  ScrollPressCallback expose = nullptr;
  ViewportPressCallback press = nullptr;
  int mapped = 0, focusPending = 0, visible = 0;
  ViewportRowCallback row = nullptr;
  int externalLines = 0;
  const int* lineCount = nullptr;
  // The band was last drawn for this first column and column count.
  int bandFirstColumn = -1, bandColumns = -1;
  // New lines came since the rows were last drawn for them, at `rowsDrawnAt` (the clock's
  // milliseconds; at first a pace ago, so the first line is drawn at once); while `rowsHeld`, a
  // scroll moves the view without drawing it.
  int rowsPending = 0, rowsHeld = 0;
  std::int64_t rowsDrawnAt = -kViewportLinePace;
};

// Null with a spy line when 40 viewports exist.
ViewportRecord* CreateViewport(const ViewportSpec& spec);
int ViewportEvent(ViewportRecord* viewport, xl::XEvent* event);
void MapViewport(ViewportRecord* viewport);
void UnmapViewport(ViewportRecord* viewport);
// Frees the record: the caller drops its reference.
void DestroyViewport(ViewportRecord* viewport);
void SetViewportFocus(ViewportRecord* viewport);
void ResizeViewport(ViewportRecord* viewport, int width, int height);
// The view follows the newest line at once (first line, scrollbar ranges and positions); its pixels
// follow at most once per kViewportLinePace, and before the program looks for input with nothing
// else to do (DrawPendingViewports, which the window layer calls).
void ViewportShowNewLine(ViewportRecord* viewport);
// Draws the viewports whose new lines wait: with all 0 those whose pace has come, else every one.
void DrawPendingViewports(int all);
void SetViewportHeader(ViewportRecord* viewport, int count, const char* const* texts);
int SetViewportExtent(ViewportRecord* viewport, const TextWindowStore& store);
void AnnounceViewportSize(ViewportRecord* viewport);
void RedrawViewport(ViewportRecord* viewport);
void DrawViewport(ViewportRecord* viewport, int clear, int full);
void DrawViewportHeader(ViewportRecord* viewport, int framed);
void RefreshViewportHeader(ViewportRecord* viewport);
void LayoutViewport(ViewportRecord* viewport);
void PlaceViewportScrollbars(ViewportRecord* viewport, int width, int height);
void ShowViewportScrollbars(ViewportRecord* viewport, int horizontal, int vertical);
void ViewportScrolled(int scrollbar, int position);
void ViewportKeyScroll(ViewportRecord* viewport, xl::KeySym keysym, int state);
ViewportRecord* FindViewportByScrollbar(int scrollbar);
int ViewportOwnsWindow(const ViewportRecord* viewport, xl::Window w);
// The line total and the widest line the viewport scrolls over.
int ViewportLineTotal(const ViewportRecord& viewport);
int ViewportWidestLine(const ViewportRecord& viewport);

// A new window session: no viewports.
void ResetViewports();

}  // namespace tirmex
