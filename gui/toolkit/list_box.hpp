#pragma once
// The list box: a pick list with an editable value per row, built on one push button whose window
// shows the rows, two arrow panel buttons for scrolling when there are more rows than fit, and a
// row pixmap holding every row's text. A click picks a row, typed keys edit its value and Return
// confirms it; the owner's activate callback is told after each pick and each confirmation and
// reads the edit state. A list box is addressed by the number of its own push button.
#include <array>

#include "gui/toolkit/push_buttons.hpp"

namespace tirmex {

constexpr int kMaxListRows = 10;
constexpr int kListValueSize = 40;  // at most 39 characters and the NUL
constexpr int kMaxListValue = kListValueSize - 1;
constexpr int kListItemTextSize = 80;
constexpr int kMaxScaledButtons = 14;

enum ListBoxEditState : int { kListIdle = 0, kListPicked = 1, kListConfirmed = 2 };

using ListBoxRowProc = void (*)(int row);
using ListBoxHookProc = void (*)();

struct ListBoxItem {
  int used = 0;
  int x = 0;
  int width = 0;
  xl::Pixel textPixel = 0;
  xl::Pixel boxPixel = 0;
  std::array<char, kListItemTextSize> text{};
};

struct ListBoxRecord {
  xl::Display display = 0;
  xl::Window owner = 0;  // the window whose size drives the layout
  xl::Window parent = 0;
  xl::XFontStruct* font = nullptr;
  xl::GC gc = 0;
  std::array<std::array<char, kListValueSize>, kMaxListRows> values{};
  xl::Pixel textPixel = 0;
  xl::Pixel background = 0;
  int listWidth = 0;
  int valueStart = 0;  // where the owner's columns end: a typed value starts no further left
  int rowCount = 0;
  int visibleRows = 0;
  int pointerOffset = 0;
  int firstRow = 0;
  int selected = -1;
  int upArrow = -1;
  int downArrow = -1;
  int editState = kListIdle;
  int rowPixmap = -1;
  int scaledCount = 0;
  ListBoxRowProc rowProc = nullptr;
  ListBoxHookProc beginProc = nullptr;
  ListBoxHookProc endProc = nullptr;
  // Beside the record: the value cells, the row markers and the buttons rescaled with the list.
  std::array<ListBoxItem, kMaxListRows> items{};
  std::array<xl::Pixel, kMaxListRows> rowColors{};
  std::array<int, kMaxScaledButtons> scaled{};
  int referenceWidth = 0, referenceHeight = 0;
};

// The record of a list box that exists, else nullptr.
const ListBoxRecord* FindListBox(int listBox);

// Returns the list box number (its push button's), -1 when no button could be made. At most 10
// rows are kept. Its window takes the visual given.
int CreateListBox(xl::Display display, xl::Window parent, int x, int y, int width, int height, xl::GC gc,
                  xl::Pixel textPixel, xl::Pixel background, int pointerOffset, xl::XFontStruct* font, int rowCount,
                  int rowPixmapWidth, ButtonActivateProc activate, int* rowPixmapOut, xl::Visual* visual);
void SetListBoxUserData(int listBox, xl::Window owner);
// The buttons below the list, rescaled with its width; `referenceHeight` is the band they take
// below the list (a row of buttons, or more), which the list leaves free when it is laid out again.
void SetListBoxScaledButtons(int listBox, int n, const int* buttons, int referenceWidth, int referenceHeight);
void SetListBoxCallbacks(int listBox, ListBoxRowProc row, ListBoxHookProc begin, ListBoxHookProc end);
void FillListBox(int listBox, ListBoxRowProc fill);
void RedrawListBox(int listBox);
void SelectListBoxRow(int listBox, int newRow, int oldRow);
void ShowListBoxRowValue(int listBox, int row);
// Where a row's typed value has its place in a list of the given width.
int ListBoxValueX(int listWidth);
// Where the list shows a row's typed value: at its place, or right of it where the owner's columns
// end later (SetListBoxValueStart), so that it never covers them.
int ListBoxRowValueX(int listBox);
void SetListBoxValueStart(int listBox, int x);
void SetListBoxItem(int listBox, int item, int x, int width, xl::Pixel textPixel, xl::Pixel boxPixel,
                    const char* text);
void SetListBoxItemGeometry(int listBox, int item, int x, int width);
void ClearListBoxItem(int listBox, int item);
void ClearListBoxRowValue(int listBox, int row);
void SetListBoxFirstRow(int listBox, int row);
void SetListBoxRowColor(int listBox, int row, xl::Pixel pixel);
xl::Pixel GetListBoxRowColor(int listBox, int row);
int GetListBoxSelection(int listBox);
int GetListBoxEditState(int listBox);
void FocusListBox(int listBox);
void DrawListBoxItem(int listBox, int row);
void DrawListBoxRowMarker(int listBox, int row);
void ClearListBoxSelection(int listBox);
void LayoutListBox(int listBox, int x, int y, int width, int height);
void RepaintListBoxRows(int listBox);
void ListBoxInput(xl::Display display, int listBox, xl::XEvent* event, xl::KeySym keysym, const char* text);
void DrawListBoxCallback(xl::Display display, int listBox, xl::XEvent* event);
void ListBoxScrollUp(int arrowButton);
void ListBoxScrollDown(int arrowButton);

// Text painters; texts are taken up to 399 characters.
void DrawTextLeft(xl::Display display, xl::Drawable d, xl::XFontStruct* font, xl::GC gc, int x, int y,
                  const char* text);
void DrawTextCentredH(xl::Display display, xl::Drawable d, xl::XFontStruct* font, xl::GC gc, int x, int y, int width,
                      const char* text);
void DrawTextCentredV(xl::Display display, xl::Drawable d, xl::XFontStruct* font, xl::GC gc, int x, int y, int height,
                      const char* text);
void DrawTextCentred(xl::Display display, xl::Drawable d, xl::XFontStruct* font, xl::GC gc, int x, int y, int width,
                     int height, const char* text);

// A new window session: no list boxes.
void ResetListBoxes();

}  // namespace tirmex
