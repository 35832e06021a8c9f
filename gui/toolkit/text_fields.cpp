// Text fields, the focus ring and the field event filter.
#include "gui/toolkit/text_fields.hpp"

#include <cstring>
#include <memory>

#include "gui/display/colour_base.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/check_boxes.hpp"
#include "gui/toolkit/menus.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// Turns window events into edits of short texts and into moves of the keyboard focus. An event
// loop hands its events to DispatchFieldEvent, which deals with the mode keys and Tab itself and
// passes the rest by window to a menu, a text field or a check box. A key press that reaches a
// field changes the caller's buffer and the caret, and the field is then repainted from that
// buffer. Fields, ring and toolkit display are shared by all the functions here, so a field has to
// be created before anything is drawn, and the ring's current slot, the fields' hasFocus flags and
// clickFocusClass are changed together.
constexpr std::int32_t kFieldEventMask = 0x3F;  // keys, buttons, motion with a button, Exposure
constexpr int kTabKeyCode = 9;

// Entries 0 to count - 1 are always filled, because a field is hidden but not removed before
// ResetTextFields. The loops below rely on this and use Field(i) without a null check.
struct FieldTable {
  std::array<std::unique_ptr<TextFieldRecord>, kMaxTextFields> records;
  int count = 0;
};
FieldTable gFields;
FocusRing gRing;
ToolkitDisplay gToolkit;

TextFieldRecord* Field(int n) {
  return n >= 0 && n < gFields.count ? gFields.records[static_cast<std::size_t>(n)].get() : nullptr;
}
bool IsSlot(int slot) { return slot >= 0 && slot < kFocusSlots; }
int& Slot(int slot) { return gRing.slots[static_cast<std::size_t>(slot)]; }

// Looks at no more than 256 bytes, so a buffer without a NUL ends the count there. A null buffer
// counts as empty.
int TextLength(const TextFieldRecord& f) {
  return f.text != nullptr ? static_cast<int>(strnlen(f.text, kMaxFieldText + 1)) : 0;
}

void FetchScreenPixels(Display display) {
  gToolkit.white = WhitePixel(display, DefaultScreen(display));
  gToolkit.black = BlackPixel(display, DefaultScreen(display));
}

// The font for one drawing or measure, released on scope exit.
struct FieldFont {
  // The font is loaded anew for each use, from the name kept in the record. `font` is null when
  // loading fails, and each user has to allow for that.
  explicit FieldFont(const TextFieldRecord& f) : font(XLoadQueryFont(gToolkit.display, f.fontName.data())) {}
  ~FieldFont() {
    if (font != nullptr) XFreeFont(gToolkit.display, font);
  }
  // Not copyable: two holders of one font would free it twice.
  FieldFont(const FieldFont&) = delete;
  FieldFont& operator=(const FieldFont&) = delete;
  XFontStruct* font;
};

int FontLineHeight(const XFontStruct* font) { return font != nullptr ? font->ascent + font->descent : 0; }

// A null or empty name selects the default font. A name longer than 255 characters is cut, and the
// last byte is set to NUL because strncpy does not end a cut copy.
void TakeFontName(TextFieldRecord& f, const char* name) {
  const char* chosen = name != nullptr && name[0] != '\0' ? name : kDefaultFieldFont;
  std::strncpy(f.fontName.data(), chosen, f.fontName.size() - 1);
  f.fontName.back() = '\0';
}

// The parent has to match because the old window is used again and stays a child of the window it
// was made in. The lowest free number wins.
int FindReusable(Window parent) {
  for (int i = 0; i < gFields.count; ++i)
    if (Field(i)->active == 0 && Field(i)->parent == parent) return i;
  return -1;
}

// The number is given out only once the window exists, so a failed XCreateWindow uses up none. The
// 10 by 10 size is provisional: CreateTextField moves and resizes the window before mapping it.
int MakeField(Display display, Visual* visual, Window parent) {
  if (gFields.count >= kMaxTextFields) return -1;
  FetchScreenPixels(display);
  XSetWindowAttributes a;
  a.background_pixel = gToolkit.white;
  a.event_mask = kFieldEventMask;
  const Window w = XCreateWindow(display, parent, 0, 0, 10, 10, 0, 0, 0, visual, CWBackPixel | CWEventMask, &a);
  if (w == 0) return -1;
  auto record = std::make_unique<TextFieldRecord>();
  record->window = w;
  record->parent = parent;
  gFields.records[static_cast<std::size_t>(gFields.count)] = std::move(record);
  return gFields.count++;
}

// Any character the key makes, but never a control character: those would put a byte the text
// cannot show, or a NUL that cuts it, at the caret.
bool IsTypedCharacter(KeySym keysym, int produced, char c) {
  if (produced != 1) return false;
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return false;
  // Keysyms below 256 are the Latin-1 characters. The keypad digits lie outside that range and are
  // let in by name, while other keys that also produce a byte are refused.
  return keysym < 256 || (keysym >= XK_KP_0 && keysym <= XK_KP_9);
}

// Repaints only when there was a selection, so an ordinary key press costs no extra drawing here.
void DropSelection(TextFieldRecord& f, int field) {
  if (f.selected == 0) return;
  f.selected = 0;
  DrawTextField(field, 0);
}

// The focus holders of the other class give it up before a slot of this class takes it.
void LeaveClickFocus(int newClass) {
  // Within one class nothing is given up here: moving from field to field is settled by
  // SetFieldFocus, which clears the other fields itself.
  if (gRing.clickFocusClass == newClass) return;
  if (gRing.clickFocusClass == kMenuFocusClass) CloseOpenMenu();
  if (gRing.clickFocusClass == kFieldFocusClass) UnfocusTextFields();
}

}  // namespace

const FocusRing& TheFocusRing() { return gRing; }
const ToolkitDisplay& TheToolkitDisplay() { return gToolkit; }
void RememberToolkitDisplay(Display display) {
  if (gToolkit.display == 0) gToolkit.display = display;
}
const TextFieldRecord* FindTextFieldRecord(int field) { return Field(field); }
int TextFieldCount() { return gFields.count; }

// Takes a hidden field of the same parent before making a new one, then sets it up the same way in
// both cases. The unnamed height parameter is ignored, since the font decides the height. The
// caret starts behind the existing text, and a slot outside 0 to 99 becomes slot 0.
int CreateTextField(Display display, Visual* visual, Window parent, int x, int y, int width, int, char* text,
                    int focusSlot, int inRing, const char* fontName) {
  RememberToolkitDisplay(display);
  int n = FindReusable(parent);
  if (n < 0) n = MakeField(display, visual, parent);
  if (n < 0) return -1;
  TextFieldRecord& f = *Field(n);
  f.text = text;
  TakeFontName(f, fontName);
  {
    FieldFont measure(f);
    // Line height plus 8 pixels for frame and margin: ascent 12 and descent 3 give 23. Without a
    // font the height is 8.
    f.height = FontLineHeight(measure.font) + 8;
  }
  f.x = x;
  f.y = y;
  f.width = width;
  XMoveResizeWindow(gToolkit.display, f.window, x, y, width, f.height);
  XMapRaised(gToolkit.display, f.window);
  f.selected = 0;
  f.hasFocus = 0;
  f.active = 1;
  f.caret = TextLength(f);
  f.focusSlot = IsSlot(focusSlot) ? focusSlot : 0;
  f.inRing = inRing;
  if (inRing != 0) SetFocusSlots(f.focusSlot, 1, 1);
  return n;
}

// Frees the ring slot too, so that Tab no longer stops there. If it was the current slot,
// SetFocusSlots moves the ring back to slot 0.
void HideTextField(int field) {
  TextFieldRecord* f = Field(field);
  if (f == nullptr) return;
  XUnmapWindow(gToolkit.display, f->window);
  f->active = 0;
  f->inRing = 0;
  SetFocusSlots(f->focusSlot, 1, 0);
}

void ShowTextField(int field, char* text, int width) {
  TextFieldRecord* f = Field(field);
  if (f == nullptr) return;
  f->text = text;
  f->width = width;
  // The caret stays where it was, but never past the new text.
  if (f->caret > TextLength(*f)) f->caret = TextLength(*f);
  XResizeWindow(gToolkit.display, f->window, width, f->height);
  XMapRaised(gToolkit.display, f->window);
  f->active = 1;
  f->inRing = 1;
  SetFocusSlots(f->focusSlot, 1, 1);
}

int FindTextField(Window w) {
  for (int i = 0; i < gFields.count; ++i)
    if (Field(i)->window == w) return i;
  return -1;
}

int TextFieldAt(const XEvent* event) { return event != nullptr && FindTextField(event->xany.window) >= 0 ? 1 : 0; }

int FieldHeightForFont(int field) {
  const TextFieldRecord* f = Field(field);
  if (f == nullptr) return 0;
  FieldFont measure(*f);
  return FontLineHeight(measure.font) + 8;
}

// An exposure repaints the frame as well, whereas edits repaint only the inside. Key releases are
// passed on too, but TextFieldKeyPress drops them.
void TextFieldEvent(XEvent* event) {
  const int n = FindTextField(event->xany.window);
  if (n < 0) return;
  switch (event->type) {
    case Expose:
      DrawTextField(n, 1);
      break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
      TextFieldClick(n, event->type, event->xbutton.x, event->xbutton.y);
      break;
    case KeyPress:
    case KeyRelease:
      TextFieldKeyPress(n, event);
      break;
    default:
      break;
  }
}

void TextFieldKeyPress(int field, XEvent* event) {
  TextFieldRecord* f = Field(field);
  if (f == nullptr || event->type != KeyPress || f->text == nullptr) return;
  char c = '\0';
  KeySym keysym = 0;
  int status = 0;
  const int produced = XLookupString(&event->xkey, &c, 1, &keysym, &status);
  // Up and Down leave before DropSelection, so they keep a selection that every other key press
  // removes.
  if (keysym == XK_Up || keysym == XK_Down) return;
  // Typing does not replace a selected text. The selection is only dropped, and the key then acts
  // at the caret, which selecting put at the end.
  DropSelection(*f, field);
  const int length = TextLength(*f);
  // The buffer belongs to the caller, who may have shortened the text since the last key, so the
  // caret is brought back within it before it is used as an index.
  if (f->caret > length) f->caret = length;
  switch (keysym) {
    case XK_Left:
      if (f->caret > 0) {
        // The old caret has to be erased before the index changes, because DrawFieldCaret works
        // out its place from f->caret.
        DrawFieldCaret(field, 1);
        --f->caret;
      }
      break;
    case XK_Right:
      if (f->caret < length) {
        DrawFieldCaret(field, 1);
        ++f->caret;
      }
      break;
    case XK_Delete:
      if (f->caret < length) StringDeleteAt(f->text, f->caret, 1);
      break;
    case XK_BackSpace:
      if (f->caret > 0) {
        DrawFieldCaret(field, 1);
        --f->caret;
        StringDeleteAt(f->text, f->caret, 1);
      }
      break;
    default:
      // Three limits guard an insertion: the character must be printable, the buffer must have
      // room and the text must still fit the window. A length of 254 is the last that accepts one
      // more: 255 characters and the NUL fill the 256 bytes.
      if (IsTypedCharacter(keysym, produced, c) && length < kMaxFieldText && f->caret < kMaxFieldText &&
          TextWouldOverflow(field, c) == 0) {
        const char insertion[2] = {c, '\0'};
        StringInsertAt(f->text, kMaxFieldText + 1, f->caret, insertion);
        ++f->caret;
      }
      break;
  }
  DrawTextField(field, 0);
}

// A press makes the field's slot the current one, so the next Tab goes on from here. The
// coordinates are not used: a click gives focus but leaves the caret where it was.
void TextFieldClick(int field, int eventType, int, int) {
  TextFieldRecord* f = Field(field);
  if (f == nullptr) return;
  if (eventType == ButtonPress) {
    SetCurrentFocusSlot(f->focusSlot);
    SetFieldFocus(field, 0);
    gRing.pointerDown = 1;
  } else if (eventType == ButtonRelease) {
    gRing.pointerDown = 0;
  }
}

// Answers 1 also when there is no field, text or font, which blocks typing wherever the width
// cannot be measured.
int TextWouldOverflow(int field, char character) {
  const TextFieldRecord* f = Field(field);
  if (f == nullptr || f->text == nullptr) return 1;
  const int length = TextLength(*f);
  FieldFont measure(*f);
  if (measure.font == nullptr) return 1;
  const int width = XTextWidth(measure.font, f->text, length) + XTextWidth(measure.font, &character, 1);
  // In a field 100 wide the text may take 92 pixels: 85 plus a character of 7 still fits, 85 plus
  // 8 does not.
  return width > f->width - 8 ? 1 : 0;
}

// The other fields lose focus and are repainted first, so two carets never show at once. A number
// that is no field, such as -1, therefore just clears the focus everywhere. With selectAll the
// caret goes to the end, because DrawFieldText paints the selection up to the caret.
void SetFieldFocus(int field, int selectAll) {
  for (int i = 0; i < gFields.count; ++i) {
    TextFieldRecord& other = *Field(i);
    if (i == field || other.hasFocus == 0) continue;
    other.hasFocus = 0;
    other.selected = 0;
    DrawTextField(i, 0);
  }
  TextFieldRecord* f = Field(field);
  if (f == nullptr) return;
  f->hasFocus = 1;
  f->selected = 0;
  if (selectAll != 0) {
    f->caret = TextLength(*f);
    f->selected = 1;
  }
  DrawTextField(field, selectAll);
  XSetInputFocus(gToolkit.display, f->window, 0, 0);
}

void UnfocusTextFields() { SetFieldFocus(-1, 0); }

// The text comes before the caret, since DrawFieldText fills the inside with white and would wipe
// out a caret drawn earlier.
void DrawTextField(int field, int withFrame) {
  const TextFieldRecord* f = Field(field);
  if (f == nullptr) return;
  if (withFrame != 0) Draw3DFrame(gToolkit.display, f->window, 0, 0, f->width, f->height, 1, 4, 2);
  DrawFieldText(field);
  DrawFieldCaret(field, 0);
}

void DrawFieldText(int field) {
  const TextFieldRecord* f = Field(field);
  if (f == nullptr) return;
  Display d = gToolkit.display;
  GC gc = XCreateGC(d, f->window, 0, nullptr);
  FieldFont face(*f);
  XSetForeground(d, gc, gToolkit.white);
  XFillRectangle(d, f->window, gc, 2, 2, f->width - 4, f->height - 4);
  const int length = TextLength(*f);
  if (face.font != nullptr && length > 0) {
    XSetFont(d, gc, face.font);
    const int baseline = BaselineForHeight(f->height, face.font);
    XSetForeground(d, gc, gToolkit.black);
    XDrawString(d, f->window, gc, 5, baseline, f->text, length);
    if (f->selected != 0) {
      const int top = baseline - face.font->ascent;
      const int before = XTextWidth(face.font, f->text, f->caret < length ? f->caret : length);
      // The bar starts one pixel left of the text, which begins at 5, and ends one pixel right of
      // it, hence the width plus 2. Taking `top` off twice leaves equal margins above and below.
      XFillRectangle(d, f->window, gc, 4, top, before + 2, f->height - 2 * top);
      XSetForeground(d, gc, gToolkit.white);
      // Drawn a second time in white, because the bar has just covered the black text.
      XDrawString(d, f->window, gc, 5, baseline, f->text, length);
    }
  }
  XFreeGC(d, gc);
}

// Draws nothing for a field without focus, so callers need not check that first.
void DrawFieldCaret(int field, int erase) {
  const TextFieldRecord* f = Field(field);
  if (f == nullptr || f->hasFocus == 0) return;
  FieldFont face(*f);
  if (face.font == nullptr) return;
  Display d = gToolkit.display;
  GC gc = XCreateGC(d, f->window, 0, nullptr);
  const int length = TextLength(*f);
  const int baseline = BaselineForHeight(f->height, face.font);
  const int x = 5 + XTextWidth(face.font, f->text, f->caret < length ? f->caret : length);
  const int top = baseline - face.font->ascent;
  const int bottom = top + face.font->ascent + face.font->descent;
  // White serves both to erase and to show the caret on the black selection bar. An empty text has
  // no bar, so its caret is black even when selected.
  const bool white = length > 0 && (erase != 0 || f->selected != 0);
  XSetForeground(d, gc, white ? gToolkit.white : GetColorPixel("black"));
  XDrawLine(d, f->window, gc, x, top, x, bottom);
  // The short strokes at top and bottom are left out on a selection, where the caret is a plain
  // line.
  if (f->selected == 0 || length == 0) {
    XDrawLine(d, f->window, gc, x - 1, top, x + 1, top);
    XDrawLine(d, f->window, gc, x - 1, bottom, x + 1, bottom);
  }
  XFreeGC(d, gc);
}

// Slot numbers outside the ring are skipped. Freeing the current slot sends the ring back to 0,
// from where the next Tab starts its search at 1.
void SetFocusSlots(int first, int count, int value) {
  for (int s = first; s < first + count; ++s) {
    if (!IsSlot(s)) continue;
    Slot(s) = value;
    if (value == 0 && s == gRing.current) gRing.current = 0;
  }
}

void SetCurrentFocusSlot(int slot) {
  if (IsSlot(slot)) gRing.current = slot;
}

// Fields are asked before menus, so a slot number used by both counts as a field's.
int SlotWidgetClass(int slot) {
  if (FieldUsesSlot(slot) != 0) return kFieldFocusClass;
  if (MenuSlotOwner(slot) != 0) return kMenuFocusClass;
  return kNoFocusClass;
}

int FieldUsesSlot(int slot) {
  for (int i = 0; i < gFields.count; ++i)
    if (Field(i)->focusSlot == slot) return 1;
  return 0;
}

// Requires inRing, so a hidden field that still carries this slot number is passed over in favour
// of the one on show.
void FocusFieldInSlot(int slot) {
  for (int i = 0; i < gFields.count; ++i)
    if (Field(i)->inRing != 0 && Field(i)->focusSlot == slot) {
      SetFieldFocus(i, 1);
      return;
    }
}

// Unlike FocusFieldInSlot this does not ask for inRing, and it reports whether a field was found.
// The ring's current slot is left alone.
int FocusFieldBySlot(int slot) {
  for (int i = 0; i < gFields.count; ++i)
    if (Field(i)->focusSlot == slot) {
      SetFieldFocus(i, 1);
      return 1;
    }
  return 0;
}

int FocusNextField() {
  int found = -1;
  // Goes once round the ring and stops before the current slot: from 98 it tries 99, then 0, 1 and
  // so on up to 97. If no other slot is occupied, the result is 0 and the focus stays put.
  for (int s = (gRing.current + 1) % kFocusSlots; s != gRing.current; s = (s + 1) % kFocusSlots)
    if (Slot(s) != 0) {
      found = s;
      break;
    }
  if (found < 0) return 0;
  gRing.current = found;
  const int kind = SlotWidgetClass(found);
  // The old holder lets go before the new one is focused. In the other order UnfocusTextFields
  // could take the focus from a field that had just received it.
  LeaveClickFocus(kind);
  if (kind == kMenuFocusClass) FocusMenuInSlot(found);
  if (kind == kFieldFocusClass) FocusFieldInSlot(found);
  gRing.clickFocusClass = kind;
  return 1;
}

// The order of the tests matters: mode keys, Tab and Return are settled before any widget sees
// them, and an open menu comes before the fields and check boxes.
int DispatchFieldEvent(XEvent* event) {
  if (event == nullptr) return 0;
  if (event->type == KeyPress || event->type == KeyRelease) {
    int state = 0;
    KeySym keysym = 0;
    GetEventKeysym(event, &state, &keysym);
    if (keysym == XK_Alt_L || keysym == XK_Meta_L || keysym == XK_Menu) {
      gRing.keyboardMode = event->type == KeyPress ? 1 : 0;
      return 1;
    }
    if (event->type == KeyPress && keysym == XK_Tab) {
      // While the mode is on, Tab only ends it and goes on to the widgets below instead of
      // stepping the ring. It also goes on when no other slot is occupied; a field then inserts
      // nothing, as Tab is not a typed character.
      if (gRing.keyboardMode != 0)
        gRing.keyboardMode = 0;
      else if (FocusNextField() != 0)
        return 1;
    }
    if (event->type == KeyPress && keysym == XK_Return) return 0;
  }
  // With a menu open, a button press in any window goes to the menu code, even one meant for a
  // field.
  if (FindMenu(event->xany.window, nullptr) >= 0 || (event->type == ButtonPress && CurrentOpenMenu() >= 0)) {
    if (gRing.clickFocusClass == kFieldFocusClass && event->type == ButtonPress) UnfocusTextFields();
    MenuEvent(event);
    if (event->type == ButtonPress) gRing.clickFocusClass = kMenuFocusClass;
    return 1;
  }
  if (TextFieldAt(event) != 0) {
    if (gRing.clickFocusClass == kMenuFocusClass && event->type == ButtonPress) CloseOpenMenu();
    TextFieldEvent(event);
    if (event->type == ButtonPress) gRing.clickFocusClass = kFieldFocusClass;
    return 1;
  }
  if (CheckBoxAt(event) != 0) {
    CheckBoxEvent(event);
    return 1;
  }
  return 0;
}

// Only the keysym and the modifier state are handed back. The one-byte buffer is there because
// XLookupString wants a place for the character.
void GetEventKeysym(XEvent* event, int* state, KeySym* keysym) {
  char buffer = '\0';
  int status = 0;
  *keysym = 0;
  XLookupString(&event->xkey, &buffer, 1, keysym, &status);
  *state = event->xkey.state;
}

int IsModifierKey(KeySym keysym) {
  return IsAltOrMetaKey(keysym) ? 1 : 0;
}

void SendTabKey(Display display, Window w) { SendKeyEvent(display, w, kTabKeyCode, 0); }

void SendKeyEvent(Display display, Window w, int keycode, int state) {
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.display = display;
  e.xkey.window = w;
  e.xkey.keycode = keycode;
  e.xkey.state = state;
  XSendEvent(display, w, 0, 0, &e);
}

void GetScreenSize(Display display, int* width, int* height) {
  const Screen screen = XDefaultScreenOfDisplay(display);
  *width = XWidthOfScreen(screen);
  *height = XHeightOfScreen(screen);
}

// Forgets the records without destroying their windows. Numbering starts again at 0, and the next
// widget made decides the toolkit display anew.
void ResetTextFields() {
  for (auto& r : gFields.records) r.reset();
  gFields.count = 0;
  gRing = FocusRing{};
  gToolkit = ToolkitDisplay{};
}

}  // namespace tirmex
