// Push buttons: the table of 110 records, their setters and getters, their drawing helpers, the
// event dispatch and the grid layout.
#include "gui/toolkit/push_buttons.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/display/key_services.hpp"
#include "gui/display/window_state.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// The panel buttons' bevel: a label keeps clear of it.
constexpr int kLabelBevel = 2;

// Holds the button records in a fixed array, where a button's number is its index and entries
// below count are in use. Setters change a record and, where it matters, its graphics context;
// drawing helpers read both. Events arrive through ButtonDispatchEvent, which finds the record by
// window and hands over to ButtonHandleEvent, and that runs the button's own callbacks. Redraws
// asked for by the program take the same path with a made-up Expose event. No single button is
// removed, so numbers stay valid until ResetPushButtons.
struct ButtonTable {
  std::array<ButtonRecord, kMaxButtons> records{};
  int count = 0;
};
ButtonTable gButtons;

// Checks against count, not the array size, so unused records cannot be reached. The array does
// not move, so the pointer survives later creations.
ButtonRecord* Find(int button) {
  if (button < 0 || button >= gButtons.count) return nullptr;
  return &gButtons.records[static_cast<std::size_t>(button)];
}

// Getters that fall back on button 0 while any button exists.
const ButtonRecord* FindOrFirst(int button) {
  if (const ButtonRecord* r = Find(button)) return r;
  return Find(0);
}

// Bounded by the array, so a label without a terminator cannot be read past its end.
std::size_t LabelLength(const ButtonRecord& r) { return strnlen(r.label.data(), r.label.size()); }

void DrawPolygon(const ButtonRecord& r, const XPoint (&points)[3], int shape) {
  XFillPolygon(r.display, r.window, r.gc, points, 3, shape, CoordModeOrigin);
}

// XPoint holds 16-bit coordinates, hence the narrowing.
XPoint Point(int x, int y) { return XPoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

}  // namespace

const ButtonRecord* FindButton(int button) { return Find(button); }
int ButtonCount() { return gButtons.count; }

// The number is taken after the window exists, so a failed creation uses up no record. Text,
// background and insensitive colours all start as the background pixel, so text does not show
// until SetButtonTextColor. No context is attached yet: SetButtonGC must come before the setters
// and drawing calls that use one.
int ButtonCreate(Display display, Window parent, int x, int y, int width, int height, Pixel borderPixel,
                 Pixel backgroundPixel, std::int32_t eventMask, Visual* visual) {
  if (gButtons.count >= kMaxButtons) return -1;
  const Window w = CreateSimpleWindowEx(display, parent, x, y, width, height, kButtonBorderWidth, borderPixel,
                                        backgroundPixel, eventMask, visual);
  if (w == 0) return -1;
  const int number = gButtons.count++;
  ButtonRecord& r = gButtons.records[static_cast<std::size_t>(number)];
  // Clears what an unused record may hold, so label, callbacks and flags start from their
  // defaults.
  r = ButtonRecord{};
  r.display = display;
  r.parent = parent;
  r.window = w;
  // The creation geometry is kept beside the current one as the base for ScaleButton.
  r.x = r.createX = x;
  r.y = r.createY = y;
  r.width = r.createWidth = width;
  r.height = r.createHeight = height;
  r.textColor = r.background = r.insensitiveColor = backgroundPixel;
  return number;
}

// An unknown number yields button 0's window, and 0 comes back only when there are no buttons, so
// the result cannot tell whether a button exists.
Window GetButtonWindow(int button) {
  const ButtonRecord* r = FindOrFirst(button);
  return r != nullptr ? r->window : 0;
}

GC GetButtonGC(int button) {
  const ButtonRecord* r = FindOrFirst(button);
  return r != nullptr ? r->gc : 0;
}

void SetButtonGC(int button, GC gc) {
  if (ButtonRecord* r = Find(button)) r->gc = gc;
}

// A null font is recorded but leaves the context's font alone; DrawButtonText then has no
// measurements to centre with.
void SetButtonFont(int button, XFontStruct* font) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  r->font = font;
  if (font != nullptr) XSetFont(r->display, r->gc, font);
}

// The context's background matters because labels are drawn with XDrawImageString, which fills the
// box behind the characters with it.
void SetButtonBackground(int button, Pixel pixel) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  XSetBackground(r->display, r->gc, pixel);
  r->background = pixel;
}

// An insensitive button gets its insensitive colour whatever pixel is passed, so callers need not
// check the flag. The record's text colour is unchanged.
void SetButtonForeground(int button, Pixel pixel) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  XSetForeground(r->display, r->gc, r->sensitive != 0 ? pixel : r->insensitiveColor);
}

void SetButtonTextColor(int button, Pixel pixel) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  // Stored even while the button is insensitive, so the colour is there when it becomes sensitive
  // again.
  r->textColor = pixel;
  SetButtonForeground(button, pixel);
}

// Touches the record alone; the colour shows after the next SetButtonForeground or
// ShowButtonInsensitive.
void SetButtonInsensitiveColor(int button, Pixel pixel) {
  if (ButtonRecord* r = Find(button)) r->insensitiveColor = pixel;
}

Pixel GetButtonTextColor(int button) {
  const ButtonRecord* r = Find(button);
  return r != nullptr ? r->textColor : 0;
}

int GetButtonGroup(int button) {
  const ButtonRecord* r = Find(button);
  return r != nullptr ? r->group : -1;
}

void SetButtonGroup(int button, int group) {
  if (ButtonRecord* r = Find(button)) r->group = group;
}

int GetButtonState(int button) {
  const ButtonRecord* r = Find(button);
  return r != nullptr ? r->state : 0;
}

void SetButtonState(int button, int state) {
  if (ButtonRecord* r = Find(button)) r->state = state;
}

// The buffer is emptied first, so an unknown button yields an empty string. The copy is cut to
// fit: a size of 5 turns "Cancel" into "Canc".
void ButtonGetLabel(int button, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = '\0';
  const ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  const std::size_t n = std::min(LabelLength(*r), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, r->label.data(), n);
  buffer[n] = '\0';
}

// A refused or null text leaves the old label in place. Nothing is redrawn here, so a visible
// button needs a redraw afterwards.
void ButtonSetLabel(int button, const char* text) {
  ButtonRecord* r = Find(button);
  if (r == nullptr || text == nullptr) return;
  // A label too long for the record is refused whole rather than cut.
  const std::size_t n = strnlen(text, kMaxButtonLabel + 1);
  if (n > static_cast<std::size_t>(kMaxButtonLabel)) return;
  std::memcpy(r->label.data(), text, n);
  r->label[n] = '\0';
}

void ClearButtonLabel(int button) {
  if (ButtonRecord* r = Find(button)) r->label[0] = '\0';
}

void SetButtonCallbacks(int button, ButtonDrawProc draw, ButtonInputProc input, ButtonActivateProc activate) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  r->callbacks.draw = draw;
  r->callbacks.input = input;
  r->callbacks.activate = activate;
}

void ActivateButton(int button) {
  const ButtonRecord* r = Find(button);
  if (r != nullptr && r->callbacks.activate != nullptr) r->callbacks.activate(button);
}

void ButtonDrawLine(int button, int x1, int y1, int x2, int y2) {
  const ButtonRecord* r = Find(button);
  if (r != nullptr) XDrawLine(r->display, r->window, r->gc, x1, y1, x2, y2);
}

// Two one-pixel lines run along each edge. For a 20 by 10 button the outer lines lie on 0, 19 and
// 9, the inner ones on 1, 18 and 8. The bottom and right lines come second and so own the shared
// corners, such as (19, 0) and (0, 9). The context's foreground is left at bottomRight, so set it
// again before drawing text.
void DrawButtonBevel(int button, Pixel topLeft, Pixel bottomRight) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  const int w1 = r->width - 1, h1 = r->height - 1;
  XSetForeground(r->display, r->gc, topLeft);
  ButtonDrawLine(button, 0, 0, w1, 0);
  ButtonDrawLine(button, 0, 1, w1 - 1, 1);
  ButtonDrawLine(button, 0, 0, 0, h1);
  ButtonDrawLine(button, 1, 1, 1, h1 - 1);
  XSetForeground(r->display, r->gc, bottomRight);
  ButtonDrawLine(button, 0, h1, w1, h1);
  ButtonDrawLine(button, 1, h1 - 1, w1 - 1, h1 - 1);
  ButtonDrawLine(button, w1, h1, w1, 0);
  ButtonDrawLine(button, w1 - 1, h1 - 1, w1 - 1, 1);
}

// Draws each of the others alike, without looking at its state; SetGroupStateExcept is the
// matching step for the records.
void RedrawGroupExcept(int skip, int group, Pixel topLeft, Pixel bottomRight) {
  for (int b = 0; b < gButtons.count; ++b)
    if (b != skip && gButtons.records[static_cast<std::size_t>(b)].group == group)
      DrawButtonBevel(b, topLeft, bottomRight);
}

void SetGroupStateExcept(int skip, int group, int state) {
  for (int b = 0; b < gButtons.count; ++b) {
    ButtonRecord& r = gButtons.records[static_cast<std::size_t>(b)];
    if (b != skip && r.group == group) r.state = state;
  }
}

// Directions are 1 up, -1 down, 2 right and -2 left; other values draw nothing. Since y grows
// downwards, the up arrow has its tip at cy - 4: on a 20 by 20 button its points are (4, 14), (10,
// 6) and (16, 14). The fill uses the context's current foreground.
void DrawButtonArrow(int button, int direction) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  const int cx = r->width / 2, cy = r->height / 2;
  switch (direction) {
    case 1: DrawPolygon(*r, {Point(cx - 6, cy + 4), Point(cx, cy - 4), Point(cx + 6, cy + 4)}, Convex); break;
    case -1: DrawPolygon(*r, {Point(cx - 5, cy - 4), Point(cx, cy + 4), Point(cx + 5, cy - 4)}, Convex); break;
    case 2: DrawPolygon(*r, {Point(cx - 4, cy - 5), Point(cx + 4, cy), Point(cx - 4, cy + 5)}, Convex); break;
    case -2: DrawPolygon(*r, {Point(cx + 4, cy - 6), Point(cx - 4, cy), Point(cx + 4, cy + 6)}, Convex); break;
    default: break;
  }
}

void DrawButtonText(int button, const char* text) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr || text == nullptr) return;
  const auto first = static_cast<unsigned char>(text[0]);
  // A first byte of 1 to 4 asks for an arrow in place of text: right, up, left, down in that
  // order. The table's entry 0 just pads the index.
  if (first >= 1 && first <= 4) {
    constexpr int kDirection[] = {0, 2, 1, -2, -1};
    DrawButtonArrow(button, kDirection[first]);
    return;
  }
  int length = static_cast<int>(strnlen(text, kButtonLabelSize));
  int ascent = 0, height = 0, width = 0;
  if (r->font != nullptr) {
    ascent = r->font->ascent;
    height = FontHeight(r->font);
    width = XTextWidth(r->font, text, length);
    // A label wider than the face inside the bevels loses its last characters rather than
    // drawing over the bevels.
    while (length > 1 && width > r->width - 2 * kLabelBevel) width = XTextWidth(r->font, text, --length);
  }
  // Centres the text, with y on the baseline. For a face 60 by 20 and a text 40 wide, 12 high with
  // ascent 9, x is 10 and y is 4 + 9 = 13.
  const int x = (r->width - width) / 2;
  const int y = (r->height - height) / 2 + ascent;
  XDrawImageString(r->display, r->window, r->gc, x, y, text, length);
}

void DrawButtonLabel(int button) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  // A copy: the draw may come back to this record through a callback.
  std::array<char, kButtonLabelSize> label = r->label;
  label.back() = '\0';
  DrawButtonText(button, label.data());
}

// Runs the draw callback through a local Expose event that is not sent to the server. The count is
// 0 because DrawPanelButton ignores exposures with more to follow.
void RedrawButton(int button) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.display = r->display;
  e.xexpose.window = r->window;
  e.xexpose.count = 0;
  e.xexpose.x = 0;
  e.xexpose.y = 0;
  e.xexpose.width = r->width;
  e.xexpose.height = r->height;
  ButtonHandleEvent(button, &e);
}

// Leaves the sensitive flag alone; SetButtonInsensitive changes both flag and look.
void ShowButtonInsensitive(int button) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  XSetForeground(r->display, r->gc, r->insensitiveColor);
  RedrawButton(button);
}

void ShowButtonSensitive(int button) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  XSetForeground(r->display, r->gc, r->textColor);
  RedrawButton(button);
}

void SetButtonInsensitive(int button) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  // The flag must change before the redraw, because DrawPanelButton picks the text colour through
  // SetButtonForeground, which reads it.
  r->sensitive = 0;
  ShowButtonInsensitive(button);
}

void SetButtonSensitive(int button) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  r->sensitive = 1;
  ShowButtonSensitive(button);
}

// Each matching button is redrawn at once through its draw callback.
void SetGroupInsensitive(int group) {
  for (int b = 0; b < gButtons.count; ++b)
    if (gButtons.records[static_cast<std::size_t>(b)].group == group) SetButtonInsensitive(b);
}

void SetGroupSensitive(int group) {
  for (int b = 0; b < gButtons.count; ++b)
    if (gButtons.records[static_cast<std::size_t>(b)].group == group) SetButtonSensitive(b);
}

// An unknown button counts as insensitive, so input handlers that test this ignore it.
int IsButtonSensitive(int button) {
  const ButtonRecord* r = Find(button);
  return r != nullptr ? r->sensitive : 0;
}

void ClearButtonFace(int button) {
  const ButtonRecord* r = Find(button);
  if (r != nullptr) XClearArea(r->display, r->window, 2, 2, r->width - 3, r->height - 3, 0);
}

void MapButton(int button) {
  const ButtonRecord* r = Find(button);
  if (r != nullptr) XMapWindow(r->display, r->window);
}

void UnmapButton(int button) {
  const ButtonRecord* r = Find(button);
  if (r != nullptr) XUnmapWindow(r->display, r->window);
}

// An unchanged size sends no request. The creation size is kept, so a later ScaleButton starts
// from that and not from the size set here.
void ResizeButton(int button, int width, int height) {
  ButtonRecord* r = Find(button);
  if (r == nullptr || (width == r->width && height == r->height)) return;
  r->width = width;
  r->height = height;
  XResizeWindow(r->display, r->window, width, height);
}

// Like ResizeButton, changes the current place and not the base for scaling.
void MoveButton(int button, int x, int y) {
  ButtonRecord* r = Find(button);
  if (r == nullptr || (x == r->x && y == r->y)) return;
  r->x = x;
  r->y = y;
  XMoveWindow(r->display, r->window, x, y);
}

// Works from the creation geometry, so repeated scaling does not pile up rounding. Results are cut
// towards zero: a width of 33 at 1.5 gives 49.
void ScaleButton(int button, double fx, double fy, double fwidth, double fheight) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  // The factors count in single precision, so that a layout scales the same on every call.
  auto scaled = [](int value, double factor) {
    return static_cast<int>(static_cast<double>(value) * static_cast<double>(static_cast<float>(factor)));
  };
  r->x = scaled(r->createX, fx);
  r->y = scaled(r->createY, fy);
  r->width = scaled(r->createWidth, fwidth);
  r->height = scaled(r->createHeight, fheight);
  XMoveResizeWindow(r->display, r->window, r->x, r->y, r->width, r->height);
}

// Sets current and creation geometry together, so a following ScaleButton with factors of 1 keeps
// this rectangle.
void RebaseButton(int button, int x, int y, int width, int height) {
  ButtonRecord* r = Find(button);
  if (r == nullptr) return;
  r->x = r->createX = x;
  r->y = r->createY = y;
  r->width = r->createWidth = width;
  r->height = r->createHeight = height;
  XMoveResizeWindow(r->display, r->window, x, y, width, height);
}

// All four pointers are written without a check and must be valid; an unknown button gives zeros.
void GetButtonGeometry(int button, int* x, int* y, int* width, int* height) {
  const ButtonRecord* r = Find(button);
  *x = r != nullptr ? r->x : 0;
  *y = r != nullptr ? r->y : 0;
  *width = r != nullptr ? r->width : 0;
  *height = r != nullptr ? r->height : 0;
}

int ButtonFontAscent() {
  // Button 2 is the one whose font the callers mean; without it any button's font serves.
  if (const ButtonRecord* r = Find(2); r != nullptr && r->font != nullptr) return r->font->ascent;
  for (int b = 0; b < gButtons.count; ++b)
    if (const XFontStruct* f = gButtons.records[static_cast<std::size_t>(b)].font) return f->ascent;
  return 0;
}

// Returns 1 once a button owns the window, even if its callbacks ignore the event, and 0 so the
// caller can try elsewhere. The search ends at the match, so it does not go on over a table that a
// callback may have changed.
int ButtonDispatchEvent(XEvent* event) {
  if (event == nullptr) return 0;
  for (int b = 0; b < gButtons.count; ++b)
    if (gButtons.records[static_cast<std::size_t>(b)].window == event->xany.window) {
      ButtonHandleEvent(b, event);
      return 1;
    }
  return 0;
}

int ButtonHandleEvent(int button, XEvent* event) {
  const ButtonRecord* r = Find(button);
  if (r == nullptr || event == nullptr) return 0;
  // Callbacks and display are copied before any callback runs, since one may change this record or
  // reset the table; r is not read afterwards.
  const ButtonCallbacks callbacks = r->callbacks;
  const Display display = r->display;
  switch (event->type) {
    case Expose:
      if (callbacks.draw != nullptr) callbacks.draw(display, button, event);
      XFlush(display);
      break;
    case KeyPress: {
      KeySym keysym = 0;
      char text[2] = {};
      LookupKeyEvent(event, &keysym, text);
      // The hook sees each key before the button's own input callback, and also when there is
      // none.
      KeyEventHook(event, keysym);
      if (callbacks.input != nullptr) callbacks.input(display, button, event, keysym, text);
      HoldDisplay(1);
      break;
    }
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
      // Pointer events carry no key, so the callback gets keysym 0 and an empty string.
      if (callbacks.input != nullptr) callbacks.input(display, button, event, 0, "");
      HoldDisplay(1);
      break;
    default:
      break;
  }
  return 0;
}

// Places buttons first, first + 1 and so on row by row, 2 pixels apart. One row of 3 in width 100
// shares 100 - 2 - 6 = 92 pixels: 30 each with 2 left over, giving widths 30, 31, 31 and starts x,
// x + 32, x + 65. The creation geometry is untouched, so a later ScaleButton does not build on
// this layout.
void LayoutButtonGrid(const int& first, int rows, int columns, int x, int y, int width, int height) {
  // More cells than the table has buttons cannot all be buttons.
  if (rows <= 0 || columns <= 0 || rows > kMaxButtons || columns > kMaxButtons) return;
  const int n = rows * columns;
  const int cellWidth = (width - 2 - 2 * columns) / columns;
  const int cellHeight = (height - 2 - 2 * rows) / rows;
  int widthLeft = (width - 2 - 2 * columns) % columns;
  int heightLeft = (height - 2 - 2 * rows) % rows;
  std::vector<int> widths(static_cast<std::size_t>(n), cellWidth), heights(static_cast<std::size_t>(n), cellHeight);
  // The pixels the division leaves go one at a time to the buttons from the last one backwards.
  for (int k = n - 1; widthLeft > 0; k = (k + n - 1) % n, --widthLeft) ++widths[static_cast<std::size_t>(k)];
  for (int k = n - 1; heightLeft > 0; k = (k + n - 1) % n, --heightLeft) ++heights[static_cast<std::size_t>(k)];
  std::vector<int> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const auto k = static_cast<std::size_t>(row * columns + column);
      // Each place builds on the neighbour to the left or above, so cells must be filled in row
      // order.
      xs[k] = column == 0 ? x : xs[k - 1] + widths[k - 1] + 2;
      ys[k] = row == 0 ? y : ys[k - static_cast<std::size_t>(columns)] + heights[k - static_cast<std::size_t>(columns)] + 2;
    }
  for (int k = 0; k < n; ++k) {
    ButtonRecord* r = Find(first + k);
    // A number without a button leaves its cell empty; the others keep their places.
    if (r == nullptr) continue;
    const auto i = static_cast<std::size_t>(k);
    r->x = xs[i];
    r->y = ys[i];
    r->width = widths[i];
    r->height = heights[i];
    XMoveResizeWindow(r->display, r->window, r->x, r->y, r->width, r->height);
  }
}

// Numbering starts again at 0, so numbers kept from before must be dropped: they would name
// nothing or a newer button.
void ResetPushButtons() { gButtons = ButtonTable{}; }

}  // namespace tirmex
