// Scrollbars.
#include "gui/toolkit/scrollbars.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "engine/frame/run_environment.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/clock.hpp"

namespace tirmex {

namespace {

using namespace xl;

constexpr int kArrowBigThickness = 18;
// Clock readings are whole milliseconds: a span counts as passed within half of one.
constexpr double kClockSlack = 0.0005;

// Runs the scrollbars from creation to pointer handling and painting. Each record keeps a logical
// position and a pixel sliderStart derived from it; a drag goes the other way, from pixel to
// position. Steps, drags and range changes update the record and repaint, and steps and drags also
// tell the owner through the scroll callback. A held arrow or trough press runs its own loop,
// which polls the event queue between steps. Slots below count hold a record, and a released one
// stays for reuse.
struct ScrollbarTable {
  std::array<std::unique_ptr<ScrollbarRecord>, kMaxScrollbars> records{};
  int count = 0;
};
ScrollbarTable gBars;
// One press at a time for all bars. Modes 1 and 2 are the arrows, 3 and 4 the trough before and
// after the slider, 5 a drag, 0 none; inside tells whether the pointer is still on the pressed
// part.
ScrollbarInteraction gPress;

ScrollbarRecord* Find(int n) {
  return n >= 0 && n < gBars.count ? gBars.records[static_cast<std::size_t>(n)].get() : nullptr;
}

// The bar's measures along its axis: thickness t, length len, inset b, arrow a, trough T from P0.
struct Measures {
  int t, len, b, a, trough, p0;
  int Pend(int slider) const { return len + b - t - slider; }
};
// A framed vertical bar of 18 x 200 gives t 18, b 2, a 14, trough 200 - 36 + 4 = 168 and p0 16. A
// 40-pixel slider then has Pend 144, which puts its end at 184, where the trough ends too.
Measures MeasuresOf(const ScrollbarRecord& r) {
  Measures m{};
  const bool vertical = r.orientation == kScrollbarVertical;
  m.t = vertical ? r.width : r.height;
  m.len = vertical ? r.height : r.width;
  m.b = r.frame != 0 ? 2 : 0;
  m.a = m.t - 2 * m.b;
  m.trough = m.len - 2 * m.t + 2 * m.b;
  m.p0 = m.t - m.b;
  return m;
}

// The slider takes the visible share of the trough: 20 of 100 units in a trough of 168 give 33
// pixels, and maximumPosition becomes 80.
void ComputeSliderLength(ScrollbarRecord& r) {
  const Measures m = MeasuresOf(r);
  const int trough = std::max(m.trough, 0);
  const long long s = static_cast<long long>(r.visible) * trough / (r.total < 2 ? 1 : r.total);
  // Never shorter than an arrow, never longer than the trough.
  r.sliderLength = static_cast<int>(std::min<long long>(std::max<long long>(s, m.a), trough));
  r.maximumPosition = r.total - r.visible;
}

// Maps position to pixel. With p0 16, trough 168, slider 33 and maximum 80, position 40 lies at 16
// + 67 = 83, the fraction of 67.5 being cut.
int SliderPixelPosition(const ScrollbarRecord& r) {
  const Measures m = MeasuresOf(r);
  const int pend = m.Pend(r.sliderLength);
  if (r.position == 0 || r.maximumPosition < 1) return m.p0;
  if (r.position >= r.maximumPosition) return pend;
  const double along = static_cast<double>(m.trough - r.sliderLength) / r.maximumPosition * r.position;
  return std::min(m.p0 + static_cast<int>(along), pend);
}

int ClampedSliderStart(const ScrollbarRecord& r) {
  const Measures m = MeasuresOf(r);
  return std::min(SliderPixelPosition(r), m.len + m.b - m.t - r.sliderLength);
}

void ClampSliderPosition(ScrollbarRecord& r) { r.sliderStart = ClampedSliderStart(r); }

// One context per drawing call.
struct Painter {
  explicit Painter(const ScrollbarRecord& r) : display(r.display), window(r.window) {
    gc = XCreateGC(display, window, 0, nullptr);
  }
  // Freeing and flushing here sends a drawing out as soon as its painter's scope ends, before a
  // callback or wait that follows.
  ~Painter() {
    XFreeGC(display, gc);
    XFlush(display);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  void Fill(Pixel pixel, int x, int y, int width, int height) {
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, window, gc, x, y, width, height);
  }
  Display display;
  Window window;
  GC gc = 0;
};

// A rectangle given along and across the bar, in window coordinates.
struct Box {
  int x, y, width, height;
};
Box AlongAcross(const ScrollbarRecord& r, int along, int across, int length, int thickness) {
  if (r.orientation == kScrollbarVertical) return {across, along, thickness, length};
  return {along, across, length, thickness};
}

// Erasing paints the trough colour at the current sliderStart, so a move has to erase first, then
// change sliderStart, then paint.
void PaintSlider(ScrollbarRecord& r, Painter& p, int erase) {
  const Measures m = MeasuresOf(r);
  // Minus one means that no slider is on screen; it stands unless the painting below is reached,
  // and DrawMovedScrollbarSlider compares against it.
  r.shownStart = r.shownLength = -1;
  if (r.sliderLength <= 0 || m.a <= 0) return;
  const Box box = AlongAcross(r, r.sliderStart, m.b, r.sliderLength, m.a);
  if (erase != 0) {
    p.Fill(GetColorPixel("grey90"), box.x, box.y, box.width, box.height);
    return;
  }
  r.shownStart = r.sliderStart;
  r.shownLength = r.sliderLength;
  p.Fill(GetColorPixel("grey75"), box.x, box.y, box.width, box.height);
  Draw3DFrame(r.display, r.window, box.x, box.y, box.width, box.height, 1, 1, 2);
}

void PaintArrow(const ScrollbarRecord& r, Painter& p, int which) {
  const Measures m = MeasuresOf(r);
  if (m.a <= 0) return;
  const int along = which == 1 ? m.b : m.len - m.t + m.b;
  const Box box = AlongAcross(r, along, m.b, m.a, m.a);
  p.Fill(GetColorPixel("grey75"), box.x, box.y, box.width, box.height);
  const bool vertical = r.orientation == kScrollbarVertical;
  const int direction = vertical ? (which == 1 ? 0 : 180) : (which == 1 ? 270 : 90);
  XSetForeground(r.display, p.gc, BlackPixel(r.display, 0));
  DrawArrow(r.display, r.window, p.gc, direction, box.x + box.width / 2, box.y + box.height / 2,
            m.t >= kArrowBigThickness ? 2 : 1);
  const int pressed = which == 1 ? r.firstArrowPressed : r.secondArrowPressed;
  if (pressed != 0)
    Draw3DFrame(r.display, r.window, box.x, box.y, box.width, box.height, 3, 4, 2);
  else
    Draw3DFrame(r.display, r.window, box.x, box.y, box.width, box.height, 1, 1, 2);
}

// A trough press moves one unit less than a page, 19 with 20 visible, so that one unit of the old
// view stays in sight.
int StepOfMode(const ScrollbarRecord& r, int mode) {
  switch (mode) {
    case 1: return -1;
    case 2: return 1;
    case 3: return -(r.visible - 1);
    case 4: return r.visible - 1;
    default: return 0;
  }
}
// The part of the bar a mode pressed.
int PartOfMode(int mode) { return mode <= 2 ? mode : mode + 1; }

int Coordinate(const ScrollbarRecord& r, int x, int y) { return r.orientation == kScrollbarVertical ? y : x; }

// Returns 0 outside, 1 and 2 for the arrows, 3 for the slider, 4 and 5 for the trough before and
// after it. The arrows are tested first and so own their border pixels: in a framed bar of 18 x
// 200, c up to 16 is part 1 and from 184 part 2.
int ScrollbarHitTest(const ScrollbarRecord& r, int x, int y) {
  if (x < 0 || x > r.width || y < 0 || y > r.height) return 0;
  const Measures m = MeasuresOf(r);
  const int c = Coordinate(r, x, y);
  if (c <= m.t - m.b) return 1;
  if (c >= m.len - (m.t - m.b)) return 2;
  if (c < r.sliderStart) return 4;
  if (c > r.sliderStart + r.sliderLength) return 5;
  return 3;
}

void SetArrowPressed(ScrollbarRecord& r, int which, int pressed) {
  (which == 1 ? r.firstArrowPressed : r.secondArrowPressed) = pressed;
  // The flag is stored first because the drawing reads it from the record. An unmapped bar just
  // keeps the flag.
  if (r.mapped != 0) DrawScrollbarArrow(FindScrollbar(r.window), which);
}

void EndScrollbarInteraction(int n) {
  ScrollbarRecord* r = Find(n);
  XUngrabPointer(r != nullptr ? r->display : 1);
  if (r != nullptr) {
    if (r->firstArrowPressed != 0) SetArrowPressed(*r, 1, 0);
    if (r->secondArrowPressed != 0) SetArrowPressed(*r, 2, 0);
    if (r->refocusWindow != 0) XSetInputFocus(r->display, r->refocusWindow, 0, 0);
  }
  // The repeat loop tests mode and inside, so clearing them here stops it even from within a poll.
  gPress.mode = 0;
  gPress.inside = 0;
  gPress.scrollbar = -1;
}

void DragScrollbarSlider(int n, int coordinate) {
  ScrollbarRecord& r = *Find(n);
  const Measures m = MeasuresOf(r);
  int start = coordinate - gPress.grabOffset;
  // At either end a further pull outwards is ignored, without repaint or callback.
  if (start < r.sliderStart && r.sliderStart == m.p0) return;
  if (start > r.sliderStart && r.sliderStart + r.sliderLength >= m.len + m.b - m.t) return;
  // std::clamp needs its upper bound at or above the lower one, which Pend alone does not give in
  // a very short bar.
  start = std::clamp(start, m.p0, std::max(m.p0, m.Pend(r.sliderLength)));
  if (start != r.sliderStart && r.mapped != 0) {
    Painter p(r);
    PaintSlider(r, p, 1);
    r.sliderStart = start;
    PaintSlider(r, p, 0);
  }
  r.sliderStart = start;
  // A slider that fills the trough has no room to move: no position to compute.
  const int room = m.trough - r.sliderLength;
  if (r.maximumPosition < 1 || room <= 0) return;
  // Reverses SliderPixelPosition: with room 135 and maximum 80 the ratio is 1.6875, so start 83
  // with p0 16 gives 67 / 1.6875 + 0.5 = 40.2, position 40. The half makes up for the cut
  // fraction.
  const float ratio = static_cast<float>(room) / static_cast<float>(r.maximumPosition);
  const int position = static_cast<int>(std::trunc((start - m.p0) / ratio + 0.5));
  r.position = std::clamp(position, 0, r.maximumPosition);
  if (r.scroll != nullptr) r.scroll(n, r.position);
}

// Declared early because the calls form a ring: the repeat waits by polling, polling tracks the
// pointer, and tracking can restart the repeat.
void ScrollbarAutoRepeat(int n);

void TrackScrollbarPointer(int n, int coordinate, int part) {
  ScrollbarRecord& r = *Find(n);
  const int mode = gPress.mode;
  if (mode == 5) {
    DragScrollbarSlider(n, coordinate);
    return;
  }
  if (mode < 1 || mode > 4) return;
  const int pressed = PartOfMode(mode);
  if (part != pressed && gPress.inside != 0) {
    // Leaving the part pauses the press without ending it: the mode stays, and coming back sets
    // inside and starts the repeat again.
    gPress.inside = 0;
    if (mode <= 2) SetArrowPressed(r, mode, 0);
  } else if (part == pressed && gPress.inside == 0) {
    gPress.inside = 1;
    if (mode <= 2) SetArrowPressed(r, mode, 1);
    ScrollbarAutoRepeat(n);
  }
}

// The part under the pointer of a motion event; under the press's grab its window is the bar's.
int PartUnderPointer(const ScrollbarRecord& r, const XEvent& e) {
  return e.xmotion.window == r.window ? ScrollbarHitTest(r, e.xmotion.x, e.xmotion.y) : 0;
}

// One look at the queue without waiting; 1 when the press is over (or the pointer left its part).
int PollScrollbarRelease(int n) {
  ScrollbarRecord& r = *Find(n);
  // One look at the queue first: an empty poll costs the host one idle turn, no more.
  if (XEventsQueued(r.display, 0) == 0) return 0;
  XEvent e;
  // The release is looked for first, so it wins over motions queued before it. Each check removes
  // the event it finds.
  if (XCheckTypedEvent(r.display, ButtonRelease, &e) != 0) {
    EndScrollbarInteraction(n);
    return 1;
  }
  if (XCheckTypedEvent(r.display, MotionNotify, &e) != 0) {
    TrackScrollbarPointer(n, Coordinate(r, e.xmotion.x, e.xmotion.y), PartUnderPointer(r, e));
    return gPress.inside == 0 ? 1 : 0;
  }
  if (XCheckTypedEvent(r.display, KeyPress, &e) != 0) return 0;
  // Letting go of Alt or Meta ends the press too; other key releases are dropped, as key presses
  // are above.
  if (XCheckTypedEvent(r.display, KeyRelease, &e) != 0) {
    KeySym keysym = 0;
    char text[4];
    XLookupString(&e.xkey, text, sizeof text, &keysym, nullptr);
    if (!IsAltOrMetaKey(keysym)) return 0;
    EndScrollbarInteraction(n);
    return 1;
  }
  if (r.focusWindow != 0 && XCheckTypedWindowEvent(r.display, r.focusWindow, FocusOut, &e) != 0) {
    EndScrollbarInteraction(n);
    return 1;
  }
  // Something else is queued. An event of the bar's own window (its focus, hit-test and expose
  // events) is taken as its dispatch would take it, so that the next polls find the queue empty
  // and stay cheap; another window's event goes back in front.
  XNextEvent(r.display, &e);
  if (e.xany.window != r.window)
    XPutBackEvent(r.display, &e);
  else if (e.type == Expose)
    DrawScrollbar(n);
  return 0;
}

// Polls until `span` seconds from `from` have passed (0) or the press is over (1). A poll that left
// the clock where it was waits a millisecond, so the loop never spins; under the headless host an
// empty poll itself moves the virtual clock by its millisecond.
int WaitOnPress(int n, double from, double span, bool runPressCallback) {
  for (bool first = true;; first = false) {
    const double before = WallClockSeconds();
    if (PollScrollbarRelease(n) != 0) return 1;
    // Runs once, after the first poll has shown that the press is still on.
    if (first && runPressCallback) {
      ScrollbarRecord* r = Find(n);
      if (r->press != nullptr) r->press(n);
    }
    const double now = WallClockSeconds();
    if (now - from >= span - kClockSlack) return 0;
    if (now == before) w32::Sleep(1);
  }
}

// Steps first and waits afterwards. The period is measured from the end of the step, so a slow
// scroll callback does not make steps pile up.
void ScrollbarAutoRepeat(int n) {
  while (gPress.mode >= 1 && gPress.mode <= 4 && gPress.inside != 0) {
    ScrollbarStep(n, StepOfMode(*Find(n), gPress.mode));
    if (WaitOnPress(n, WallClockSeconds(), kScrollbarRepeatPeriod, false) != 0) return;
  }
}

// A press on the slider only notes its offset and returns, as later motion events drive the drag.
// The other parts step once, wait the initial delay and then repeat until the press ends or the
// pointer leaves.
void StartPress(int n, const XEvent& e) {
  ScrollbarRecord& r = *Find(n);
  const int part = ScrollbarHitTest(r, e.xbutton.x, e.xbutton.y);
  if (part == 0) return;
  // With the grab, motion and release still arrive when the pointer is outside the bar.
  XGrabPointer(r.display, r.window);
  gPress.scrollbar = n;
  gPress.inside = 1;
  // Indexed by hit-test part: the slider, part 3, becomes mode 5, and the trough parts 4 and 5
  // become modes 3 and 4. PartOfMode undoes this for modes 1 to 4.
  static constexpr int kModeOfPart[] = {0, 1, 2, 5, 3, 4};
  gPress.mode = kModeOfPart[part];
  if (gPress.mode == 5) {
    // Keeps the grabbed point under the pointer: pressing at 90 with the slider at 83 gives 7,
    // which each drag subtracts.
    gPress.grabOffset = Coordinate(r, e.xbutton.x, e.xbutton.y) - r.sliderStart;
    return;
  }
  if (gPress.mode <= 2) SetArrowPressed(r, gPress.mode, 1);
  // Taken before the first step, so the time its callback needs counts towards the delay.
  const double start = WallClockSeconds();
  ScrollbarStep(n, StepOfMode(r, gPress.mode));
  if (WaitOnPress(n, start, kScrollbarRepeatDelay, true) != 0) return;
  ScrollbarAutoRepeat(n);
}

void ScrollbarPointerEvent(int n, const XEvent& e) {
  const ScrollbarRecord& r = *Find(n);
  switch (e.type) {
    case ButtonPress:
      if (e.xbutton.button == 112 && gPress.mode == 0) StartPress(n, e);
      break;
    case ButtonRelease:
      // Ends the press of the bar that holds it, which need not be bar n.
      if (gPress.mode != 0) EndScrollbarInteraction(gPress.scrollbar);
      break;
    case MotionNotify:
      if (gPress.mode != 0 && gPress.scrollbar == n)
        TrackScrollbarPointer(n, Coordinate(r, e.xmotion.x, e.xmotion.y), PartUnderPointer(r, e));
      break;
    default: break;
  }
}

}  // namespace

const ScrollbarRecord* FindScrollbarRecord(int n) { return Find(n); }
const ScrollbarInteraction& ScrollbarPress() { return gPress; }

// Reuses a released bar of the same parent, window included, and makes a new one only when there
// is none.
int CreateScrollbar(Display display, Visual* visual, Window parent, Window focusWindow, ScrollCallback scroll,
                    ScrollStepProc* step, Window refocusWindow, int frame, int orientation, ScrollPressCallback press) {
  int n = -1;
  for (int i = 0; i < gBars.count && n < 0; ++i)
    if (gBars.records[static_cast<std::size_t>(i)]->inUse == 0 &&
        gBars.records[static_cast<std::size_t>(i)]->parent == parent)
      n = i;
  if (n < 0) {
    if (gBars.count >= kMaxScrollbars) {
      SpyPrintf("not enough space for more scrollbars\n");
      return -1;
    }
    XSetWindowAttributes a;
    a.background_pixel = GetColorPixel("grey90");
    a.event_mask = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask | FocusChangeMask;
    const Window w = XCreateWindow(display, parent, 0, 0, 10, 10, 0, 0, 0, visual, CWBackPixel | CWEventMask, &a);
    if (w <= 0) return -1;
    n = gBars.count++;
    gBars.records[static_cast<std::size_t>(n)] = std::make_unique<ScrollbarRecord>();
    gBars.records[static_cast<std::size_t>(n)]->window = w;
  }
  ScrollbarRecord& r = *gBars.records[static_cast<std::size_t>(n)];
  // The window has to be saved, as the next line wipes the record.
  const Window w = r.window;
  r = ScrollbarRecord{};
  r.display = display;
  r.window = w;
  r.parent = parent;
  r.focusWindow = focusWindow;
  r.refocusWindow = refocusWindow;
  r.frame = frame;
  r.orientation = orientation == kScrollbarHorizontal ? kScrollbarHorizontal : kScrollbarVertical;
  r.scroll = scroll;
  r.press = press;
  r.inUse = 1;
  r.width = r.height = 10;
  if (step != nullptr) *step = ScrollbarStep;
  return n;
}

// Shows a bar at position 0; one that is already mapped is left alone and takes MoveScrollbar
// instead. Painting is left to the Expose event.
void MapScrollbar(int n, int x, int y, int width, int height) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr || r->mapped != 0) return;
  r->x = x, r->y = y, r->width = width, r->height = height;
  r->firstArrowPressed = r->secondArrowPressed = 0;
  XMoveResizeWindow(r->display, r->window, x, y, width, height);
  ResetScrollbarPosition(n);
  XMapWindow(r->display, r->window);
  // A press left over from an earlier mapping would block new ones, as StartPress is reached only
  // in mode 0.
  if (gPress.scrollbar == n) gPress = ScrollbarInteraction{};
  r->mapped = 1;
}

void MoveScrollbar(int n, int x, int y, int width, int height) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr || r->mapped == 0) return;
  r->x = x, r->y = y, r->width = width, r->height = height;
  ComputeSliderLength(*r);
  ClampSliderPosition(*r);
  XMoveResizeWindow(r->display, r->window, x, y, width, height);
}

void UnmapScrollbar(int n) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr || r->mapped == 0) return;
  XUnmapWindow(r->display, r->window);
  r->mapped = 0;
  r->shownStart = r->shownLength = -1;
}

// The window and record stay, so CreateScrollbar can hand them out again for the same parent.
void ReleaseScrollbar(int n) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr) return;
  UnmapScrollbar(n);
  r->inUse = 0;
}

void SetScrollbarRange(int n, int total, int visible, int reset) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr) return;
  if (total != r->total || visible != r->visible) {
    // With visible between 1 and total, maximumPosition cannot go below 0, which the clamp of the
    // position relies on: total 5 and visible 20 are stored as 5 and 5, maximum 0.
    r->total = std::max(total, 1);
    r->visible = std::clamp(visible, 1, r->total);
    if (reset != 0) {
      ResetScrollbarPosition(n);
    } else {
      // The order counts: this sets maximumPosition, which limits the position, from which the
      // slider start follows.
      ComputeSliderLength(*r);
      r->position = std::clamp(r->position, 0, r->maximumPosition);
      ClampSliderPosition(*r);
    }
    DrawScrollbarTrough(n);
  } else if (reset != 0) {
    ResetScrollbarPosition(n);
    DrawScrollbarTrough(n);
  }
}

// Moves by a signed number of units and stops at the ends: from 75 a step of 19 with maximum 80
// lands on 80. A step that changes nothing makes no callback.
void ScrollbarStep(int n, int step) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr) return;
  const int position = std::clamp(r->position + step, 0, std::max(r->maximumPosition, 0));
  if (position == r->position) return;
  r->position = position;
  const int start = ClampedSliderStart(*r);
  // In a long list one unit can be less than a pixel; then nothing is repainted, but the owner is
  // still told.
  if (start != r->sliderStart) {
    if (r->mapped != 0 && r->quiet == 0) {
      Painter p(*r);
      PaintSlider(*r, p, 1);
      r->sliderStart = start;
      PaintSlider(*r, p, 0);
    }
    r->sliderStart = start;
  }
  if (r->scroll != nullptr) r->scroll(n, r->position);
}

void SetScrollbarQuiet(int n, int quiet) {
  ScrollbarRecord* r = Find(n);
  if (r != nullptr) r->quiet = quiet != 0 ? 1 : 0;
}

int ScrollbarDispatchEvent(XEvent* event) {
  if (event == nullptr) return 0;
  const int n = FindScrollbar(event->xany.window);
  if (n < 0) return 0;
  if (event->type == Expose)
    DrawScrollbar(n);
  else if (event->type == ButtonPress || event->type == ButtonRelease || event->type == MotionNotify)
    ScrollbarPointerEvent(n, *event);
  return 1;
}

void ResetScrollbarPosition(int n) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr) return;
  r->position = 0;
  ComputeSliderLength(*r);
  r->sliderStart = MeasuresOf(*r).p0;
}

void UpdateScrollbarSlider(int n) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr || r->mapped == 0) return;
  ComputeSliderLength(*r);
  ClampSliderPosition(*r);
}

// Changes the number alone; the slider stays where it is until it is recomputed, for example by
// UpdateScrollbarSlider.
void ShiftScrollbarPosition(int n, int k) {
  ScrollbarRecord* r = Find(n);
  if (r != nullptr) r->position -= k;
}

int FindScrollbar(Window w) {
  if (w <= 0) return -1;
  for (int i = 0; i < gBars.count; ++i)
    if (gBars.records[static_cast<std::size_t>(i)]->window == w) return i;
  return -1;
}

int IsScrollbarWindow(Window w) { return FindScrollbar(w) >= 0 ? 1 : 0; }

Window ScrollbarWindow(int n) {
  const ScrollbarRecord* r = Find(n);
  return r != nullptr ? r->window : 0;
}
Window ScrollbarWindowOf(int n) { return ScrollbarWindow(n); }

Window ScrollbarParent(Window w) {
  const ScrollbarRecord* r = Find(FindScrollbar(w));
  return r != nullptr ? r->parent : 0;
}

Pixel ScrollbarSliderPixel() { return GetColorPixel("grey75"); }

void DrawScrollbar(int n) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr) return;
  // The window's grey90 background doubles as the trough, so clearing paints it.
  XClearWindow(r->display, r->window);
  {
    Painter p(*r);
    if (r->frame != 0) Draw3DFrame(r->display, r->window, 0, 0, r->width, r->height, 1, 4, 2);
    PaintArrow(*r, p, 1);
    PaintArrow(*r, p, 2);
    PaintSlider(*r, p, 0);
  }
}

void RedrawScrollbar(int n) { DrawScrollbar(n); }

// Repaints just the trough and slider, leaving arrows and frame alone. Unmapped and quiet bars are
// skipped.
void DrawScrollbarTrough(int n) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr || r->mapped == 0 || r->quiet != 0) return;
  const Measures m = MeasuresOf(*r);
  Painter p(*r);
  if (m.trough > 0 && m.a > 0) {
    const Box box = AlongAcross(*r, m.p0, m.b, m.trough, m.a);
    p.Fill(GetColorPixel("grey90"), box.x, box.y, box.width, box.height);
  }
  PaintSlider(*r, p, 0);
}

// Paints only if the slider differs from the one on screen, as it can after quiet steps. Quiet
// must be off by then, or DrawScrollbarTrough returns at once.
void DrawMovedScrollbarSlider(int n) {
  const ScrollbarRecord* r = Find(n);
  if (r != nullptr && (r->sliderStart != r->shownStart || r->sliderLength != r->shownLength)) DrawScrollbarTrough(n);
}

void DrawScrollbarArrow(int n, int which) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr || (which != 1 && which != 2)) return;
  Painter p(*r);
  PaintArrow(*r, p, which);
}

void DrawScrollbarSlider(int n, int erase) {
  ScrollbarRecord* r = Find(n);
  if (r == nullptr) return;
  Painter p(*r);
  PaintSlider(*r, p, erase);
}

// Destroys the records and forgets the press, so numbering starts at 0 again.
void ResetScrollbars() {
  gBars = ScrollbarTable{};
  gPress = ScrollbarInteraction{};
}

}  // namespace tirmex
