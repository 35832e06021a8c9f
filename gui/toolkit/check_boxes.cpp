// Check boxes.
#include "gui/toolkit/check_boxes.hpp"

#include <memory>

#include "gui/display/colour_base.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

struct CheckBoxTable {
  // The first `count` entries are never null, which the loops below rely on when they dereference
  // Box(i).
  std::array<std::unique_ptr<CheckBoxRecord>, kMaxCheckBoxes> records;
  int count = 0;
};
CheckBoxTable gBoxes;

CheckBoxRecord* Box(int n) {
  return n >= 0 && n < gBoxes.count ? gBoxes.records[static_cast<std::size_t>(n)].get() : nullptr;
}

Display BoxDisplay() { return TheToolkitDisplay().display; }

int FindBox(Window w) {
  for (int i = 0; i < gBoxes.count; ++i)
    if (Box(i)->window == w) return i;
  return -1;
}

int MakeBox(Display display, Visual* visual, Window parent) {
  if (gBoxes.count >= kMaxCheckBoxes) return -1;
  XSetWindowAttributes a;
  a.background_pixel = WhitePixel(display, DefaultScreen(display));
  a.event_mask = ButtonPressMask | ButtonReleaseMask | ExposureMask;
  // Size and place are provisional; CreateCheckBox sets the real ones. The table grows only after
  // the window exists, so a failure leaves it unchanged.
  const Window w = XCreateWindow(display, parent, 0, 0, 10, 10, 0, 0, 0, visual, CWBackPixel | CWEventMask, &a);
  if (w == 0) return -1;
  auto record = std::make_unique<CheckBoxRecord>();
  record->window = w;
  record->parent = parent;
  gBoxes.records[static_cast<std::size_t>(gBoxes.count)] = std::move(record);
  return gBoxes.count++;
}

}  // namespace

const CheckBoxRecord* FindCheckBoxRecord(int box) { return Box(box); }

int CreateCheckBox(Display display, Visual* visual, Window parent, int x, int y, int size, int focusSlot, int inRing,
                   int* bound, CheckBoxProc callback) {
  // Must come first: BoxDisplay reads the display remembered here.
  RememberToolkitDisplay(display);
  int n = -1;
  // The parent must match because a reused box keeps its old X window, which is a child of that
  // parent.
  for (int i = 0; i < gBoxes.count && n < 0; ++i)
    if (Box(i)->active == 0 && Box(i)->parent == parent) n = i;
  if (n < 0) n = MakeBox(display, visual, parent);
  if (n < 0) return -1;
  CheckBoxRecord& b = *Box(n);
  b.x = x;
  b.y = y;
  b.width = size;
  b.height = size;
  b.focusSlot = focusSlot;
  b.inRing = inRing;
  b.bound = bound;
  b.callback = callback;
  // Any non-zero bound value becomes 1, since a toggle computes 1 - value: a stored 7 would turn
  // into -6. The bound integer itself is not changed here.
  b.value = bound != nullptr && *bound != 0 ? 1 : 0;
  b.active = 1;
  XMoveResizeWindow(BoxDisplay(), b.window, x, y, size, size);
  XMapRaised(BoxDisplay(), b.window);
  return n;
}

int CheckBoxAt(const XEvent* event) {
  if (event == nullptr) return 0;
  const int n = FindBox(event->xany.window);
  // A hidden box keeps its window in the table, so being found is not enough; it must also be
  // active.
  return n >= 0 && Box(n)->active != 0 ? 1 : 0;
}

void CheckBoxEvent(XEvent* event) {
  const int n = FindBox(event->xany.window);
  if (n < 0) return;
  switch (event->type) {
    case Expose:
      DrawCheckBoxFrame(n);
      DrawCheckBoxFace(n, 0);
      break;
    case ButtonPress:
      ToggleCheckBox(n, ButtonPress);
      break;
    case ButtonRelease:
      ToggleCheckBox(n, ButtonRelease);
      // Focus goes to the parent after the toggle, so the callback has already run.
      XSetInputFocus(BoxDisplay(), Box(n)->parent, 0, 0);
      break;
    default:
      break;
  }
}

void ToggleCheckBox(int box, int eventType) {
  CheckBoxRecord* b = Box(box);
  if (b == nullptr) return;
  if (eventType == ButtonPress) {
    DrawCheckBoxFace(box, 1);
  } else if (eventType == ButtonRelease) {
    // The value changes on release only; a press just greys the face. The bound integer is written
    // last, so the callback can still read the old value there, but anything it stores there is
    // overwritten. The callback must not reset the check boxes, as the record is used after it
    // returns.
    b->value = 1 - b->value;
    DrawCheckBoxFace(box, 0);
    if (b->callback != nullptr) b->callback(b->value, b);
    if (b->bound != nullptr) *b->bound = b->value;
  }
}

void HideCheckBox(int box) {
  CheckBoxRecord* b = Box(box);
  if (b == nullptr) return;
  XUnmapWindow(BoxDisplay(), b->window);
  // The record and window stay, ready for CreateCheckBox to take again.
  b->active = 0;
}

void DrawCheckBoxFrame(int box) {
  const CheckBoxRecord* b = Box(box);
  if (b != nullptr) Draw3DFrame(BoxDisplay(), b->window, 0, 0, b->width, b->height, 1, 4, 2);
}

void DrawCheckBoxFace(int box, int pressed) {
  const CheckBoxRecord* b = Box(box);
  if (b == nullptr) return;
  Display d = BoxDisplay();
  GC gc = XCreateGC(d, b->window, 0, nullptr);
  XSetForeground(d, gc, pressed != 0 ? GetColorPixel("grey70") : WhitePixel(d, DefaultScreen(d)));
  // Leaves the 2-pixel frame untouched: a box of size 18 is filled from 2 to 15. The fill also
  // wipes the old mark.
  XFillRectangle(d, b->window, gc, 2, 2, b->width - 4, b->height - 4);
  if (b->value == 1) {
    XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
    // The mark's centre is fixed whatever the box size; it covers 4 to 12 across and 6 to 13 down.
    DrawCheckMark(d, b->window, gc, 9, 9);
  }
  XFreeGC(d, gc);
}

void ResetCheckBoxes() {
  // Frees the records without touching the X windows; pointers from FindCheckBoxRecord become
  // invalid.
  for (auto& r : gBoxes.records) r.reset();
  gBoxes.count = 0;
}

}  // namespace tirmex
