/*
 * Builds a top window with a row of four buttons and turns a point inside one of them into window
 * coordinates. The colormap is created first, because the window and the buttons then ask for
 * their pixels by colour name.
 */
#include "gui/toolkit/button_grid_window.hpp"

#include <vector>

#include "gui/display/colour_base.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex_test {

using namespace tirmex;
using namespace tirmex::xl;

bool MakeButtonGridWindow(Display display, ButtonActivateProc activate, ButtonGridWindow* out) {
  CreatePrivateColormap(display, 0, 0, DefaultVisual(display, 0));
  XFontStruct* font = out->font = XLoadQueryFont(display, "fixedsys");
  XSetWindowAttributes a;
  a.background_pixel = GetColorPixel("grey80");
  a.event_mask = ExposureMask | StructureNotifyMask;
  out->top = XCreateWindow(display, kRootWindow, kGridWindowX, kGridWindowY, kGridWindowWidth, kGridWindowHeight, 0,
                           0, 0, nullptr, CWBackPixel | CWEventMask, &a);
  // Ends the build before a missing window or font is used; whatever was made by then stays in
  // out.
  if (out->top == 0 || font == nullptr) return false;
  XStoreName(display, out->top, kGridWindowTitle);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  XSetWMProtocols(display, out->top, &deleteWindow, 1);

  const std::vector<Pixel> text(4, GetColorPixel("black")), face(4, GetColorPixel("grey80"));
  const std::vector<int> groups{3, 3, 3, 5};
  const std::vector<ButtonActivateProc> activates(4, activate);
  std::vector<GridLabel> labels(4, GridLabel{});
  const char* names[] = {"One", "\x02", "Three", "Other"};
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t c = 0; names[i][c] != '\0'; ++c) labels[i][c] = names[i][c];
  CreateButtonGrid(display, out->top, font, 1, 4, 10, 10, 400, 30, text, face, groups, activates, labels, out->buttons,
                   nullptr);
  for (int b : out->buttons)
    if (b < 0) return false;
  // Both states are set before the buttons are mapped, so they are in place when the buttons first
  // appear.
  SetButtonInsensitive(out->buttons[2]);
  SetButtonState(out->buttons[3], 1);
  for (int b : out->buttons) MapButton(b);
  XMapWindow(display, out->top);
  return true;
}

// Here button is an index from 0 to 3 into the window's array, not the toolkit's button number.
// The geometry gives the outer corner, so the border is added to reach the inside.
void ButtonPointInTop(const ButtonGridWindow& window, int button, int x, int y, int* topX, int* topY) {
  int bx, by, bw, bh;
  GetButtonGeometry(window.buttons[static_cast<std::size_t>(button)], &bx, &by, &bw, &bh);
  *topX = bx + kButtonBorderWidth + x;
  *topY = by + kButtonBorderWidth + y;
}

}  // namespace tirmex_test
