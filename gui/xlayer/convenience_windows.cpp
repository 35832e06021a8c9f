// The convenience creators most windows are made with: a plain window with its colours and event
// mask, a fixed-size window transient for an owner, and the standard window-manager properties.
#include <algorithm>

#include "gui/xlayer/display_connection.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex::xl {
namespace {

// A maximum of this size or more is no maximum.
constexpr int kNoMaximum = 10000;
// The largest size a window may take, for a direction without maximum beside one with.
constexpr int kLargestWindowSide = 32767;
constexpr int kInputOutput = 0;
constexpr int kTrueColor = 4;
// FindVisual passes over a visual with fewer bits per pixel than this, whatever its class.
constexpr int kLeastDepth = 8;

}  // namespace

// GetDisplayDepth supplies the depth, so the caller chooses the visual but not the depth it is
// used with. The result of XCreateWindow goes back unchecked, and the caller has to test it for 0.
Window CreateSimpleWindowEx(Display display, Window parent, int x, int y, int width, int height, int borderWidth,
                            Pixel borderPixel, Pixel backgroundPixel, std::int32_t eventMask, Visual* visual) {
  XSetWindowAttributes attributes;
  attributes.background_pixel = backgroundPixel;
  attributes.border_pixel = borderPixel;
  attributes.event_mask = eventMask;
  // An attribute takes effect only when its bit is in this mask. The three bits match the three
  // fields filled above, so a further attribute needs both its field and its bit.
  return XCreateWindow(display, parent, x, y, width, height, borderWidth, GetDisplayDepth(), kInputOutput, visual,
                       CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
}

// Makes the window through CreateSimpleWindowEx, then adds the owner, the properties and the
// colormap. The size is fixed by giving the same width and height as minimum and maximum: a 300 x
// 200 window gets 300 x 200 for both.
Window CreateTopLevelWindow(Display display, Window parent, Window owner, int x, int y, int width, int height,
                            int borderWidth, Pixel borderPixel, Pixel backgroundPixel, std::int32_t eventMask,
                            Visual* visual, Colormap colormap, const char* resourceName, const char* resourceClass,
                            const char* title) {
  Window w = CreateSimpleWindowEx(display, parent, x, y, width, height, borderWidth, borderPixel, backgroundPixel,
                                  eventMask, visual);
  // With no window there is nothing to set properties on, so the caller gets the 0 before any
  // further call is made.
  if (w == 0) return 0;
  // The popup is made before the properties, which it must keep.
  XSetTransientForHint(display, w, owner);
  SetStandardWindowProperties(display, w, x, y, width, height, resourceName, resourceClass, title);
  // Has to follow SetStandardWindowProperties, which writes size hints without a maximum. In the
  // other order those would replace the fixed size and the window could be enlarged.
  SetNormalHints(display, w, width, height, width, height, x, y, width, height);
  XSetWindowColormap(display, w, colormap);
  XSetWindowBackground(display, w, backgroundPixel);
  return w;
}

// The given size also serves as the minimum, so the user may enlarge the window but not shrink it
// below its first size.
void SetStandardWindowProperties(Display display, Window w, int x, int y, int width, int height,
                                 const char* resourceName, const char* resourceClass, const char* title) {
  XSizeHints size;
  // 10000 is not below kNoMaximum, so both directions count as unbounded and PMaxSize stays out of
  // the flags.
  FillSizeHints(width, height, kNoMaximum, kNoMaximum, x, y, width, height, &size);
  XSetWMNormalHints(display, w, &size);
  XStoreName(display, w, title);
  XClassHint classHint;
  classHint.res_name = resourceName;
  classHint.res_class = resourceClass;
  XSetClassHint(display, w, &classHint);
  SetInitialState(display, w, NormalState);
}

void SetNormalHints(Display display, Window w, int minWidth, int minHeight, int maxWidth, int maxHeight, int x, int y,
                    int width, int height) {
  XSizeHints hints;
  FillSizeHints(minWidth, minHeight, maxWidth, maxHeight, x, y, width, height, &hints);
  XSetWMNormalHints(display, w, &hints);
}

// Turns sizes and position into one hints record for both callers above. With a maximum of 400 x
// 10000 the record gets max_width 400, max_height 32767 and the PMaxSize flag. A null record is
// left alone.
void FillSizeHints(int minWidth, int minHeight, int maxWidth, int maxHeight, int x, int y, int width, int height,
                   XSizeHints* hints) {
  if (hints == nullptr) return;
  hints->x = x;
  hints->y = y;
  hints->width = width;
  hints->height = height;
  hints->min_width = minWidth;
  hints->min_height = minHeight;
  // The comparison is strict: 9999 is still a maximum, 10000 is none. Zero and negative values
  // count as maxima too.
  const bool widthBounded = maxWidth < kNoMaximum, heightBounded = maxHeight < kNoMaximum;
  if (widthBounded) hints->max_width = maxWidth;
  if (heightBounded) hints->max_height = maxHeight;
  // A maximum in one direction only leaves the other free, rather than at whatever the record held.
  if (widthBounded && !heightBounded) hints->max_height = kLargestWindowSide;
  if (heightBounded && !widthBounded) hints->max_width = kLargestWindowSide;
  // PMaxSize covers both directions at once, so one bounded direction is enough to set it. Without
  // it the maximum fields keep their old contents, and the flags tell the reader to ignore them.
  hints->flags = widthBounded || heightBounded ? PPosition | PSize | PMinSize | PMaxSize : PPosition | PSize | PMinSize;
}

void SetInitialState(Display display, Window w, int state) {
  XWMHints hints;
  hints.flags = InputHint | StateHint;
  hints.input = 1;
  hints.initial_state = state;
  XSetWMHints(display, w, &hints);
}

// Tries the classes in order, and for each the default visual before the listed ones, so a usable
// PseudoColor visual wins over a TrueColor one. Either output pointer may be null. The result is 1
// when a visual was found, else 0.
int FindVisual(Display display, int screen, Visual** visual, int* depth) {
  for (int visualClass : {kPseudoColor, kTrueColor}) {
    Visual* standard = DefaultVisual(display, screen);
    if (standard != nullptr && standard->visual_class == visualClass && DefaultDepth(display, screen) >= kLeastDepth) {
      if (visual != nullptr) *visual = standard;
      if (depth != nullptr) *depth = DefaultDepth(display, screen);
      return 1;
    }
    XVisualInfo wanted;
    wanted.c_class = visualClass;
    int count = 0;
    // The XGetVisualInfo in display.cpp answers null with a count of 0, so with it the loop below
    // does not run and the default visual alone decides.
    XVisualInfo* found = XGetVisualInfo(display, 0, &wanted, &count);
    for (int i = 0; found != nullptr && i < count; ++i) {
      if (found[i].depth < kLeastDepth) continue;
      if (visual != nullptr) *visual = found[i].visual;
      if (depth != nullptr) *depth = found[i].depth;
      // The visual and depth are copied out before the list is released, and the list is released
      // on both ways out of the search.
      XFree(found);
      return 1;
    }
    if (found != nullptr) XFree(found);
  }
  // A failed search still sets the outputs, so a caller does not go on with values from before the
  // call.
  if (visual != nullptr) *visual = nullptr;
  if (depth != nullptr) *depth = 0;
  return 0;
}

Window CreateWindowStub(Display, Window, int, int, int, int, int, int, int) { return 0; }

}  // namespace tirmex::xl
