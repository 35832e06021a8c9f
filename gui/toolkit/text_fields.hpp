#pragma once
// One-line text fields that edit their caller's buffer in place, the keyboard focus ring of numbered
// slots that Tab walks, and the event filter that the event loops offer every event first. Fields
// are numbered in creation order and never freed; a hidden field is taken again by the next
// creator with the same parent. Field numbers are used as their creator returned them.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxTextFields = 39;
constexpr int kFocusSlots = 100;
constexpr int kMaxFieldText = 255;  // the caller's buffer has room for 255 characters and the NUL
constexpr int kFieldFontNameSize = 256;
constexpr const char* kDefaultFieldFont = "W31-MS Sans Serif-2-10-100-n-t";

struct TextFieldRecord {
  xl::Window window = 0;
  xl::Window parent = 0;
  int active = 0;    // 1 shown and in use; 0 hidden and reusable by a creator with the same parent
  int selected = 0;  // the whole text is selected
  int hasFocus = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int caret = 0;  // 0 to the text's length
  int focusSlot = 0;
  int inRing = 0;
  char* text = nullptr;
  std::array<char, kFieldFontNameSize> fontName{};
};

// The display of the first field, menu or check box made, and its screen's white (background) and
// black (text) pixels.
struct ToolkitDisplay {
  xl::Display display = 0;
  xl::Pixel white = 0;
  xl::Pixel black = 0;
};

// Which kind of widget last took the pointer focus.
enum FocusClass : int { kNoFocusClass = 0, kFieldFocusClass = 1, kMenuFocusClass = 2 };

struct FocusRing {
  std::array<int, kFocusSlots> slots{};  // 1 occupied, 0 free
  int current = 0;
  int clickFocusClass = kNoFocusClass;
  int keyboardMode = 0;  // Alt_L, Meta_L or Menu held down
  int pointerDown = 0;
};

const FocusRing& TheFocusRing();
const ToolkitDisplay& TheToolkitDisplay();
// The first display a field, menu or check box is made on stays the toolkit's.
void RememberToolkitDisplay(xl::Display display);
// The record of a field that exists, else nullptr.
const TextFieldRecord* FindTextFieldRecord(int field);
int TextFieldCount();

// The text buffer must hold 256 bytes. -1 when 39 fields exist and none is reusable.
int CreateTextField(xl::Display display, xl::Visual* visual, xl::Window parent, int x, int y, int width, int height,
                    char* text, int focusSlot, int inRing, const char* fontName);
void HideTextField(int field);
void ShowTextField(int field, char* text, int width);
int FindTextField(xl::Window w);
int TextFieldAt(const xl::XEvent* event);
int FieldHeightForFont(int field);
void TextFieldEvent(xl::XEvent* event);
void TextFieldKeyPress(int field, xl::XEvent* event);
void TextFieldClick(int field, int eventType, int x, int y);
int TextWouldOverflow(int field, char character);
void SetFieldFocus(int field, int selectAll);
void UnfocusTextFields();
void DrawTextField(int field, int withFrame);
void DrawFieldText(int field);
void DrawFieldCaret(int field, int erase);

void SetFocusSlots(int first, int count, int value);
void SetCurrentFocusSlot(int slot);
int SlotWidgetClass(int slot);
int FieldUsesSlot(int slot);
void FocusFieldInSlot(int slot);
int FocusFieldBySlot(int slot);
int FocusNextField();
// 1 when the event was consumed. Return is never consumed: the calling loop acts on it.
int DispatchFieldEvent(xl::XEvent* event);

void GetEventKeysym(xl::XEvent* event, int* state, xl::KeySym* keysym);
int IsModifierKey(xl::KeySym keysym);
void SendTabKey(xl::Display display, xl::Window w);
void SendKeyEvent(xl::Display display, xl::Window w, int keycode, int state);
void GetScreenSize(xl::Display display, int* width, int* height);

// A new window session: no fields, an empty ring, no toolkit display.
void ResetTextFields();

}  // namespace tirmex
