#pragma once
// Scrollbars: a small window with an arrow at each end, a trough and a slider whose length shows the
// visible share of the content and whose place shows the scroll position. An arrow scrolls one unit,
// the trough one page (visible - 1 units), the slider freely; an arrow or trough held down repeats
// its step after a delay, timed on the window side's clock. Every change of position reaches the
// owner through its scroll callback. The viewports own them, two each.
//
// Scrollbars are numbered 0 to 38 and never freed; a released one is reused by the next scrollbar
// created in the same parent. Callers pass only numbers CreateScrollbar returned; -1 does nothing.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxScrollbars = 39;
constexpr int kScrollbarVertical = 1;
constexpr int kScrollbarHorizontal = 2;
// The press loops' delay before repeating and their repeat period, in seconds.
constexpr double kScrollbarRepeatDelay = 0.6;
constexpr double kScrollbarRepeatPeriod = 0.03;

using ScrollCallback = void (*)(int scrollbar, int position);
using ScrollPressCallback = void (*)(int scrollbar);
using ScrollStepProc = void (*)(int scrollbar, int step);

struct ScrollbarRecord {
  xl::Display display = 0;
  xl::Window window = 0;
  xl::Window parent = 0;
  xl::Window refocusWindow = 0;
  xl::Window focusWindow = 0;
  int mapped = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int position = 0;
  int sliderStart = 0;
  int sliderLength = 0;
  int maximumPosition = 0;
  int total = 1;
  int visible = 1;
  int inUse = 0;
  int firstArrowPressed = 0, secondArrowPressed = 0;
  int frame = 0;
  int orientation = kScrollbarVertical;
  int quiet = 0;  // range and position change without drawing (SetScrollbarQuiet)
  int shownStart = -1, shownLength = -1;  // the slider as last painted (-1: not on the screen)
  ScrollCallback scroll = nullptr;
  ScrollPressCallback press = nullptr;
};

// The press in progress (one at a time): mode 0 none, 1 first arrow, 2 second arrow, 3 trough before
// the slider, 4 trough after it, 5 slider drag.
struct ScrollbarInteraction {
  int scrollbar = -1;
  int mode = 0;
  int inside = 0;
  int grabOffset = 0;
};

// The record of an existing scrollbar, else nullptr (for the viewports and the tests).
const ScrollbarRecord* FindScrollbarRecord(int n);
const ScrollbarInteraction& ScrollbarPress();

// -1 with a spy line when 39 exist. `step` receives ScrollbarStep.
int CreateScrollbar(xl::Display display, xl::Visual* visual, xl::Window parent, xl::Window focusWindow,
                    ScrollCallback scroll, ScrollStepProc* step, xl::Window refocusWindow, int frame, int orientation,
                    ScrollPressCallback press);
void MapScrollbar(int n, int x, int y, int width, int height);
void MoveScrollbar(int n, int x, int y, int width, int height);
void UnmapScrollbar(int n);
void ReleaseScrollbar(int n);
void SetScrollbarRange(int n, int total, int visible, int reset);
void ScrollbarStep(int n, int step);
// With 1, changes of range and position (SetScrollbarRange, ScrollbarStep) are kept without being
// drawn: the owner draws the bar later, with its own content (DrawScrollbarTrough).
void SetScrollbarQuiet(int n, int quiet);
// 1 when the event is a scrollbar window's (and was handled), else 0.
int ScrollbarDispatchEvent(xl::XEvent* event);
void ResetScrollbarPosition(int n);
void UpdateScrollbarSlider(int n);
// Position - k, without drawing or callback.
void ShiftScrollbarPosition(int n, int k);

int FindScrollbar(xl::Window w);
int IsScrollbarWindow(xl::Window w);
// 0 for a number that is no scrollbar.
xl::Window ScrollbarWindow(int n);
xl::Window ScrollbarWindowOf(int n);
// The parent of a scrollbar window, 0 for another window.
xl::Window ScrollbarParent(xl::Window w);
// grey75: the slider, the viewports' corner and heading band.
xl::Pixel ScrollbarSliderPixel();

void DrawScrollbar(int n);
void RedrawScrollbar(int n);
void DrawScrollbarTrough(int n);
// The trough and the slider, only when the slider is not where it was last painted: a table's new
// lines move it now and then.
void DrawMovedScrollbarSlider(int n);
void DrawScrollbarArrow(int n, int which);
void DrawScrollbarSlider(int n, int erase);

// A new window session: no scrollbars, no press.
void ResetScrollbars();

}  // namespace tirmex
