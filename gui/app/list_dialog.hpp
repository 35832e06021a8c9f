#pragma once
// The window shared by the change-scales and the ACCEPT dialogs: a top-level window as wide as the
// main window and just below it, a heading line, a list box of at most five visible rows, and one
// row of panel buttons along its bottom (on a main window too narrow for one row, a status line above
// the buttons and a second row of buttons). The owner fills the rows and draws the heading through the
// list box's callbacks. The first button of each of the two dialogs is remembered, so that the
// display can tell whose help text the help window shows.
#include <array>
#include <functional>
#include <span>
#include <string>

#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kListDialogVisibleRows = 5;

// Where the status and the buttons go: the status at the right of the heading line or on a line of
// its own above the buttons, the buttons on one row or on two.
struct ListDialogShape {
  int statusLine = 0;
  int buttonRows = 1;
};

struct ListDialogParts {
  int listBox = -1;
  int rowPixmap = -1;
  int width = 0, grid = 0;  // the dialog's width and its columns' grid, as built or last placed
  ListDialogShape shape;
  int statusBaseline = 0;  // the status line's text baseline, when the status has a line of its own
  xl::Window reference = 0;  // the main window the dialog belongs to
  int rows = 0;
  std::array<int, kMaxScaledButtons> buttons{};  // the row of buttons, -1 beyond their count
  int buttonCount = 0;
};
// The columns' grid of a dialog now `width` wide that was built as `parts`: the grid it was built
// with, widened or narrowed in step with the dialog.
int ListDialogGrid(const ListDialogParts& parts, int width);

// Whether every text of a dialog fits at a given width with its columns laid out on a grid `grid`
// pixels wide (at most the width: a narrower grid draws the columns closer together), the status
// and the buttons placed as `shape` says.
using ListDialogFit = std::function<bool(int width, int grid, const ListDialogShape& shape)>;

// Builds the dialog unmapped; 0 when no window was made. Labels end at the first empty cell; with
// n = 0 neither list nor buttons are made. A dialog is as wide as the main window, its columns on a
// grid of that width, unless `fits` says its texts need more room: the columns then close up on a
// narrower grid, and where that is not enough the dialog grows taller at the main window's width:
// the buttons take a second row, then the status a line of its own, then both. Only where even that
// does not hold them does it take the narrowest width at which its texts fit, as far as the screen
// allows, moving left where it would leave the screen.
xl::Window CreateListDialog(xl::Display display, xl::Window parent, xl::Window reference, const char* title, xl::GC gc,
                            xl::XFontStruct* font, xl::Pixel textPixel, xl::Pixel background, xl::Colormap colormap,
                            int n, ListDialogParts& out, std::span<const GridLabel> labels,
                            std::span<const ButtonActivateProc> callbacks, ButtonActivateProc listActivate,
                            ListBoxRowProc row, ListBoxHookProc begin, ListBoxHookProc end,
                            const ListDialogFit& fits = {});
// The dialog follows its main window: as wide as it is now and just below it, its shape chosen again
// for that width (as a dialog built there has it), its buttons laid out again. The owner redraws
// the list (RedrawListBox) to lay out the rest.
void PlaceListDialog(xl::Display display, xl::Window dialog, xl::XFontStruct* font, ListDialogParts& parts,
                     const ListDialogFit& fits = {});
// A row whose mark was taken back: its value shown again, its mark item cleared, the row selected
// and the list given the keyboard for the next typed value.
void RestoreListDialogRow(int listBox, int row);
// The height of a dialog of n rows for the font height fh.
int ListDialogHeight(int n, int fh);
int GetScalesDialogFirstButton();
int GetAcceptDialogFirstButton();
// 1 when the text is the change-scales dialog's title in either language.
int IsScalesDialogTitle(const char* text);
// 1 when the text is the ACCEPT dialog's title in either language.
int IsAcceptDialogTitle(const char* text);
// The ink of a value column over all its rows, before the column moves: from `left` to `right`
// pixels (nothing when right <= left).
struct ColumnSpan {
  int left = 0, right = 0;
};
// The heading line of the two dialogs and the columns below it: the first heading at `firstColumn`,
// the other two centred on theirs, and the status box from `statusColumn` to the right edge, all on
// the 640-unit grid of `gridWidth`. A column whose heading would meet the heading before it, or whose
// values would meet the values (or the first heading) before them, moves right, heading and values
// together, to leave a blank between them; the status box starts after the last heading.
struct ListHeadings {
  std::array<int, 3> x{}, width{};
  std::array<int, 3> shift{};  // how far each column moved right of its place: its rows move with it
  int statusX = 0;
  int valuesRight = 0;  // where the last column's values end, moved
};
ListHeadings LayOutListHeadings(const xl::XFontStruct* font, int gridWidth, const std::array<std::string, 3>& texts,
                                const std::array<int, 3>& columns, int statusColumn,
                                const std::array<ColumnSpan, 2>& values = {});
// The list's typed values start a blank after the values laid out as `h` end, where that is right
// of their own place (on a narrow screen, where the values cannot end before it).
void PlaceListDialogTypedValues(int listBox, const xl::XFontStruct* font, const ListHeadings& h);
// Whether a dialog of `rows` rows and the given width holds its texts laid out as `h`: the widest
// status text inside the status box (on the heading line or on its own line, as `shape` says), the
// values left of a typed value's own place, and every button label inside its button's bevels.
bool ListDialogTextsFit(const xl::XFontStruct* font, int dialogWidth, int rows, const ListHeadings& h,
                        int statusWidth, std::span<const GridLabel> labels, const ListDialogShape& shape = {});
// Where a dialog draws its status text: from `x` over `width` pixels on the baseline `y`; nothing
// left of the right edge when the heading line has no room.
struct ListDialogStatusBox {
  int x = 0, y = 0, width = 0;
};
ListDialogStatusBox ListDialogStatusPlace(const ListDialogParts& parts, const ListHeadings& h, int dialogWidth,
                                          int headingBaseline);
// The widest of the texts in the font.
int WidestText(const xl::XFontStruct* font, std::span<const std::string> texts);
// The text cut at its end to at most `width` pixels in the font.
std::string FittedText(const xl::XFontStruct* font, const std::string& text, int width);

// A new program run: no dialog remembered.
void ResetListDialogs();

}  // namespace tirmex
