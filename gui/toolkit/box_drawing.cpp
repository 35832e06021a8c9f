// Frames, bevels, boxes, arrows, check marks and the text painters and metrics the windows share.
#include "gui/toolkit/box_drawing.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/display/colour_base.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

struct Line {
  int x1, y1, x2, y2;
};

// A context of the routine's own, freed when it goes.
class TemporaryGC {
 public:
  TemporaryGC(Display display, Drawable d, Pixel foreground, Pixel background)
      : display_(display), gc_(CreateForegroundGC(display, d, foreground, background)) {}
  ~TemporaryGC() { XFreeGC(display_, gc_); }
  // A copy would own the same GC, and the two destructors would free it twice.
  TemporaryGC(const TemporaryGC&) = delete;
  TemporaryGC& operator=(const TemporaryGC&) = delete;
  GC Get() const { return gc_; }

 private:
  Display display_;
  GC gc_;
};

// Only the foreground is changed, and it stays at this pixel afterwards. Later calls paint over
// earlier ones, so the order of the calls decides the colour of a corner that two lines share.
void DrawLines(Display display, Drawable d, GC gc, Pixel pixel, std::initializer_list<Line> lines) {
  XSetForeground(display, gc, pixel);
  for (const Line& l : lines) XDrawLine(display, d, gc, l.x1, l.y1, l.x2, l.y2);
}

// X points hold 16-bit coordinates, so callers must stay within -32768 to 32767.
XPoint Point(int x, int y) { return XPoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

// This and the helpers below measure a null font or null text as 0, which lets the painters and
// metrics use them without tests of their own.
int Ascent(const XFontStruct* font) { return font != nullptr ? font->ascent : 0; }
int Height(const XFontStruct* font) { return font != nullptr ? FontHeight(font) : 0; }
int TextWidth(const XFontStruct* font, const char* text, int length) {
  return font != nullptr && text != nullptr ? XTextWidth(font, text, length) : 0;
}
int Length(const char* text) { return text != nullptr ? static_cast<int>(std::strlen(text)) : 0; }

// The greys of a 3D frame, by the pair they paint; 0 is a pair not drawn.
struct FrameGreys {
  Pixel bottomRightOuter = 0, bottomRightInner = 0, topLeftOuter = 0, topLeftInner = 0;
  // In the order of the fields above: 0 and 2 are the outer pairs, 1 and 3 the inner ones. The
  // flags decide what is drawn, because 0 can also be a real pixel value.
  bool outer[4] = {false, false, false, false};  // which pairs are drawn
};

// The frame's colours by kind and variant; false when the frame draws nothing (or rectangles).
bool FrameColours(int kind, int variant, int relief, FrameGreys& g) {
  const Pixel grey80 = GetColorPixel("grey80"), grey95 = GetColorPixel("grey95");
  const Pixel grey60 = GetColorPixel("grey60"), grey25 = GetColorPixel("grey25");
  // The arguments go bottom-right outer, bottom-right inner, top-left outer, top-left inner. The
  // outer pairs are always drawn; `inner` switches both inner pairs together.
  auto set = [&g](Pixel a, Pixel b, Pixel c, Pixel d, bool inner) {
    g.bottomRightOuter = a;
    g.bottomRightInner = b;
    g.topLeftOuter = c;
    g.topLeftInner = d;
    g.outer[0] = g.outer[2] = true;
    g.outer[1] = g.outer[3] = inner;
  };
  switch (kind) {
    case 1:
      // Kind 1 is strict about its variant, while kinds 3 and 4 take anything but 1 as the sunken
      // form: variant 2 draws nothing for kind 1 but a sunken frame for kind 3. Kinds 5 and 6
      // ignore variant and relief.
      if (relief != 1 && relief != 2) return false;
      if (variant == 1) set(grey25, grey60, grey80, grey95, true);
      else if (variant == 4) set(grey95, grey80, grey60, grey25, true);
      else return false;
      return true;
    case 3:
      if (variant == 1) set(grey25, 0, grey95, 0, false);
      else set(grey95, 0, grey25, 0, false);
      return true;
    case 4:
      if (variant == 1) set(grey25, grey25, grey95, grey95, true);
      else set(grey95, grey95, grey25, grey25, true);
      return true;
    case 5: set(grey80, 0, grey60, 0, false); return true;
    case 6: set(grey95, grey80, grey25, grey60, true); return true;
    default: return false;
  }
}

}  // namespace

void Draw3DFrame(Display display, Drawable d, int x, int y, int width, int height, int kind, int variant, int relief) {
  const int w = width, h = height;
  if (kind == 2) {
    if (relief != 2) return;
    TemporaryGC gc(display, d, GetColorPixel("grey25"), 0);
    // XDrawRectangle reaches one pixel beyond the width it is given, hence w - 1 and w - 3. For x
    // 0 and width 20 the outer rectangle runs from 0 to 19 and the inner one from 1 to 18.
    XDrawRectangle(display, d, gc.Get(), x, y, w - 1, h - 1);
    XSetForeground(display, gc.Get(), GetColorPixel("grey60"));
    XDrawRectangle(display, d, gc.Get(), x + 1, y + 1, w - 3, h - 3);
    return;
  }
  FrameGreys g;
  if (!FrameColours(kind, variant, relief, g)) return;
  TemporaryGC gc(display, d, g.bottomRightOuter, 0);
  const GC c = gc.Get();
  // For a 10 by 10 rectangle at 0,0 the inner lines lie on -1 and 10 and the outer ones on -2 and
  // 11, so nothing inside is touched. The top-left lines stop short of the top-right and
  // bottom-left corners, which keep the bottom-right colours.
  if (kind == 1 && relief == 1) {
    // Around the rectangle, two pixels out.
    DrawLines(display, d, c, g.bottomRightOuter, {{x - 2, y + h + 1, x + w + 1, y + h + 1}, {x + w + 1, y - 2, x + w + 1, y + h + 1}});
    DrawLines(display, d, c, g.bottomRightInner, {{x - 1, y + h, x + w, y + h}, {x + w, y - 1, x + w, y + h}});
    DrawLines(display, d, c, g.topLeftOuter, {{x - 2, y - 2, x + w, y - 2}, {x - 2, y - 2, x - 2, y + h}});
    DrawLines(display, d, c, g.topLeftInner, {{x - 1, y - 1, x + w - 1, y - 1}, {x - 1, y - 1, x - 1, y + h - 1}});
    return;
  }
  // Inside a 10 by 10 rectangle at 0,0 the outer lines lie on 0 and 9, the inner ones on 1 and 8.
  // The left line is drawn after the bottom one and takes the bottom-left corner; the top line
  // ends one pixel early, so the top-right corner keeps the bottom-right colour.
  if (g.outer[0])
    DrawLines(display, d, c, g.bottomRightOuter, {{x, y + h - 1, x + w - 1, y + h - 1}, {x + w - 1, y, x + w - 1, y + h - 1}});
  if (g.outer[1])
    DrawLines(display, d, c, g.bottomRightInner, {{x + 1, y + h - 2, x + w - 2, y + h - 2}, {x + w - 2, y + 1, x + w - 2, y + h - 2}});
  if (g.outer[2]) DrawLines(display, d, c, g.topLeftOuter, {{x, y, x + w - 2, y}, {x, y, x, y + h - 1}});
  if (g.outer[3]) DrawLines(display, d, c, g.topLeftInner, {{x + 1, y + 1, x + w - 3, y + 1}, {x + 1, y + 1, x + 1, y + h - 2}});
}

void DrawDoubleBevel(Display display, Drawable d, GC gc, Pixel colourA, Pixel colourB, int style, int x, int y,
                     int width, int height) {
  const int w = width, h = height;
  // Style 1 puts colour B on the top and left and colour A on the bottom and right; style 2 puts A
  // on the top and left instead. Any other style draws nothing and leaves the context unchanged.
  if (style == 1) {
    DrawLines(display, d, gc, colourB, {{x, y, x + w - 1, y}, {x, y + 1, x + w - 1, y + 1}, {x, y + 2, x, y + h},
                                        {x + 1, y + 2, x + 1, y + h - 1}});
    DrawLines(display, d, gc, colourA, {{x + 2, y + h - 2, x + w - 2, y + h - 2}, {x + 1, y + h - 1, x + w - 2, y + h - 1},
                                        {x + w - 2, y + 2, x + w - 2, y + h}, {x + w - 1, y + 1, x + w - 1, y + h}});
  } else if (style == 2) {
    DrawLines(display, d, gc, colourB, {{x + w - 1, y, x + w - 1, y + h}, {x + w - 2, y + 1, x + w - 2, y + h - 2},
                                        {x + 1, y + h - 2, x + w - 2, y + h - 2}, {x, y + h - 1, x + w - 1, y + h - 1}});
    DrawLines(display, d, gc, colourA, {{x, y, x, y + h - 1}, {x + 1, y, x + 1, y + h - 2}, {x + 2, y, x + w - 1, y},
                                        {x + 2, y + 1, x + w - 2, y + 1}});
  }
}

void DrawSingleBevel(Display display, Drawable d, GC gc, Pixel colourA, Pixel colourB, int style, int x, int y,
                     int width, int height) {
  const int w = width, h = height;
  // In both styles the two shared corners take the top-left colour. Style 1 starts the colour A
  // lines one pixel in to spare them, while style 2 draws the top and left last, over them.
  if (style == 1) {
    DrawLines(display, d, gc, colourB, {{x, y, x + w - 1, y}, {x, y, x, y + h - 1}});
    DrawLines(display, d, gc, colourA, {{x + 1, y + h - 1, x + w - 1, y + h - 1}, {x + w - 1, y + 1, x + w - 1, y + h - 1}});
  } else if (style == 2) {
    DrawLines(display, d, gc, colourB, {{x + w - 1, y, x + w - 1, y + h - 1}, {x, y + h - 1, x + w - 1, y + h - 1}});
    DrawLines(display, d, gc, colourA, {{x, y, x, y + h - 1}, {x, y, x + w - 1, y}});
  }
}

void DrawButtonFrame(Display display, Drawable d, int button, Pixel colourA, Pixel colourB) {
  if (FindButton(button) == nullptr) return;
  int x = 0, y = 0, w = 0, h = 0;
  GetButtonGeometry(button, &x, &y, &w, &h);
  TemporaryGC gc(display, d, colourB, colourA);
  // The extra 6 allows for a border of 2 on each side and one pixel beyond it. A button at x 10,
  // 40 wide, covers 10 to 53 with its border, and the bevel runs from 9 to 54.
  DrawSingleBevel(display, d, gc.Get(), colourA, colourB, 1, x - 1, y - 1, w + 6, h + 6);
}

void DrawBevelBox(Display display, Drawable d, int x, int y, int width, int height, Pixel light, Pixel dark,
                  int style) {
  const int x2 = x + width - 1, y2 = y + height - 1;
  // `first` goes to the bottom and right edges of the 2-pixel bevel, `second` to its top and left.
  // Style -2 therefore has light at the bottom right and looks sunken. Styles 0, 1 and -1 take the
  // etched branch, where the two colours run side by side along each edge.
  const Pixel first = style >= 0 ? dark : light, second = style >= 0 ? light : dark;
  TemporaryGC gc(display, d, first, second);
  const GC c = gc.Get();
  if (std::abs(style) == 2) {
    DrawLines(display, d, c, first, {{x2, y - 1, x2, y2}, {x2 - 1, y, x2 - 1, y2}, {x + 2, y2 - 1, x2, y2 - 1}, {x + 1, y2, x2, y2}});
    DrawLines(display, d, c, second, {{x, y, x, y2}, {x + 1, y, x + 1, y2 - 1}, {x, y, x2 - 2, y}, {x, y - 1, x2 - 1, y - 1}});
  } else {
    DrawLines(display, d, c, first, {{x + 1, y, x + 1, y2 - 1}, {x2, y, x2, y2}, {x, y + 1, x2 - 1, y + 1}, {x, y2, x2, y2}});
    DrawLines(display, d, c, second, {{x2 - 1, y, x2 - 1, y2 - 1}, {x, y, x, y2 - 1}, {x, y, x2 - 2, y}, {x + 1, y2 - 1, x2 - 1, y2 - 1}});
  }
}

void DrawEtchedHLine(Display display, Drawable d, int x, int y, int length) {
  TemporaryGC gc(display, d, GetColorPixel("grey50"), 0);
  // Both end points are drawn, so length 100 from x 5 covers 5 to 105. The white line directly
  // below makes the groove.
  DrawLines(display, d, gc.Get(), GetColorPixel("grey50"), {{x, y, x + length, y}});
  DrawLines(display, d, gc.Get(), GetColorPixel("white"), {{x, y + 1, x + length, y + 1}});
}

void DrawArrow(Display display, Drawable d, GC gc, int direction, int cx, int cy, int size) {
  // `a` is half the base of the triangle and `b` sets how far the tip reaches. A small up arrow
  // has its tip at cy - 1 and its base at cy + 2, from cx - 3 to cx + 3. A size other than 1 gives
  // the large one.
  const int a = size == 1 ? 3 : 4, b = size == 1 ? 1 : 2;
  XPoint p[3];
  switch (direction) {
    case 0: p[0] = Point(cx, cy - b), p[1] = Point(cx - a, cy + 2), p[2] = Point(cx + a, cy + 2); break;
    case 180: p[0] = Point(cx, cy + b), p[1] = Point(cx - a, cy - 2), p[2] = Point(cx + a, cy - 2); break;
    case 90: p[0] = Point(cx + b + 1, cy), p[1] = Point(cx - b, cy - a), p[2] = Point(cx - b, cy + a); break;
    case 270: p[0] = Point(cx - b - 1, cy), p[1] = Point(cx + b, cy - a), p[2] = Point(cx + b, cy + a); break;
    default: return;
  }
  XFillPolygon(display, d, gc, p, 3, Complex, CoordModeOrigin);
}

void DrawCheckMark(Display display, Drawable d, GC gc, int cx, int cy) {
  // The first three points are the upper edge of the tick, and the last three are the same edge
  // moved down 2 pixels and walked backwards. The shape is not convex, so it must not be filled
  // with the Convex hint.
  const XPoint p[6] = {Point(cx - 5, cy - 1), Point(cx - 2, cy + 2), Point(cx + 3, cy - 3),
                       Point(cx + 3, cy - 1), Point(cx - 2, cy + 4), Point(cx - 5, cy + 1)};
  XFillPolygon(display, d, gc, p, 6, Complex, CoordModeOrigin);
}

void DrawLargeCheckMark(Display display, Drawable d, GC gc, int cx, int cy) {
  // Built like the smaller tick, with the lower edge 3 pixels down and a span from cx - 6 to cx +
  // 5.
  const XPoint p[6] = {Point(cx - 6, cy - 2), Point(cx - 2, cy + 2), Point(cx + 5, cy - 5),
                       Point(cx + 5, cy - 2), Point(cx - 2, cy + 5), Point(cx - 6, cy + 1)};
  XFillPolygon(display, d, gc, p, 6, Complex, CoordModeOrigin);
}

void FillTextBox(Display display, Drawable d, GC gc, const XFontStruct* font, Pixel textPixel, Pixel boxPixel, int x,
                 int y, int width) {
  // The background is set for a following XDrawImageString, which paints the cells behind its
  // characters with it. The foreground is first the box pixel for the fill and then the text
  // pixel, so the caller can draw at once. With a null font the rectangle has no height.
  XSetBackground(display, gc, boxPixel);
  XSetForeground(display, gc, boxPixel);
  XFillRectangle(display, d, gc, x - 1, y - Ascent(font), width + 2, Height(font));
  XSetForeground(display, gc, textPixel);
}

void DrawTextInBox(Display display, Drawable d, GC gc, const XFontStruct* font, Pixel textPixel, Pixel boxPixel,
                   int x, int y, int width, const char* text) {
  FillTextBox(display, d, gc, font, textPixel, boxPixel, x, y, width);
  const int length = Length(text);
  if (length == 0) return;
  // Text wider than the box is not clipped but sticks out on both sides: 60 pixels of text in a
  // width of 40 start at x - 10.
  XDrawImageString(display, d, gc, x + (width - TextWidth(font, text, length)) / 2, y, text, length);
}

void DrawInverseText(Display display, Drawable d, GC gc, Pixel foreground, Pixel background, int x, int y,
                     const char* text) {
  // The context ends with the given pair even for null text, since the colours are set outside the
  // test.
  XSetForeground(display, gc, background);
  XSetBackground(display, gc, foreground);
  if (text != nullptr) XDrawImageString(display, d, gc, x, y, text, Length(text));
  XSetForeground(display, gc, foreground);
  XSetBackground(display, gc, background);
}

int NumberFieldWidth(const XFontStruct* font, int n) {
  static constexpr char kWidestNumber[] = "-0.000000000000";
  // Measures the first n characters of the pattern, so n = 4 gives the width of "-0.0". A larger n
  // than the pattern holds is cut to its full length.
  return TextWidth(font, kWidestNumber, std::clamp(n, 0, static_cast<int>(sizeof kWidestNumber) - 1));
}

int ScaleBy640(int value, int size) {
  // In 64 bits: a negative position scales as a number, and no product overflows.
  return static_cast<int>(static_cast<std::int64_t>(value) * size / 640);
}

// With ascent 10, font height 14 and a box height of 20, the baseline is 10 + 3 = 13 below the
// top.
int BaselineForHeight(int height, const XFontStruct* font) { return Ascent(font) + (height - Height(font)) / 2; }

int CentredTextX(int width, const XFontStruct* font, const char* text) {
  // Negative when the text is wider than the space, so that it overhangs evenly.
  return (width - TextWidth(font, text, Length(text))) / 2;
}

int MaxTextWidth(const char* const* texts, int n, const XFontStruct* font) {
  int widest = 0;
  // A null array or n of 0 or less gives 0, and a null entry counts as width 0.
  for (int i = 0; texts != nullptr && i < n; ++i) widest = std::max(widest, TextWidth(font, texts[i], Length(texts[i])));
  return widest;
}

void StringToUpperAscii(char* text) {
  for (; text != nullptr && *text != '\0'; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

int StringInsertAt(char* text, std::size_t capacity, int position, const char* insertion) {
  if (text == nullptr || capacity == 0) return 0;
  const std::size_t length = strnlen(text, capacity);
  if (length == capacity) {
    // Not ended inside its buffer: end it there, and insert nothing.
    text[capacity - 1] = '\0';
    return static_cast<int>(capacity - 1);
  }
  const std::size_t added = insertion != nullptr ? std::strlen(insertion) : 0;
  // One byte is kept for the NUL: with capacity 8, "abcd" takes 3 more characters (4 + 3 + 1 = 8)
  // but not 4. Text that does not fit is refused whole, never cut.
  if (added == 0 || length + added + 1 > capacity) return static_cast<int>(length);
  const std::size_t at = static_cast<std::size_t>(std::clamp(position, 0, static_cast<int>(length)));
  // The tail is copied out first because the insertion is written over it. `insertion` must not
  // point into `text`, as memcpy allows no overlap.
  const std::string tail(text + at, length - at);
  std::memcpy(text + at, insertion, added);
  std::memcpy(text + at + added, tail.c_str(), tail.size() + 1);
  return static_cast<int>(length + added);
}

int StringDeleteAt(char* text, int position, int count) {
  if (text == nullptr) return 0;
  const int length = Length(text);
  if (position < 0 || position >= length || count <= 0) return length;
  const int removed = std::min(count, length - position);
  // Source and target overlap, hence memmove, and the extra byte carries the NUL along. In
  // "pressure" with position 5 and count 10, 3 characters go and "press" is left.
  std::memmove(text + position, text + position + removed, static_cast<std::size_t>(length - position - removed + 1));
  return length - removed;
}

}  // namespace tirmex
