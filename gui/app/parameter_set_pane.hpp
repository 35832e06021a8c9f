#pragma once
// The select-parameter-set pane: every stored ACCEPT parameter set as one row of a table (set 0 the
// initial values, set k those of the k-th OK), one column of 120 pixels per parameter with the
// values placed so that their digits line up whatever their sign. A pick highlights that run's
// curves; OK hands the picked set to the engine for output, after which the ACCEPT dialog no longer
// comes up at the end of a part. Arrows scroll the table when it holds more than five rows or five
// parameters.
#include <array>

#include "gui/app/accept_dialog.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kSetTableWidth = 1200;
constexpr int kSetColumnWidth = kSetTableWidth / 10;
constexpr int kSetLeftMargin = kSetTableWidth / 50;
constexpr int kSetTextSize = 16;
constexpr int kSetVisibleRows = 5;
constexpr int kSetVisibleColumns = 5;
constexpr int kSetListGroup = -97;
constexpr int kSetButtonGroup = 5;
constexpr int kSetArrowGroup = 9;

using SetRowTexts = std::array<std::array<char, kSetTextSize>, kAcceptParameters + 1>;
using SetRowPositions = std::array<int, kAcceptParameters + 1>;

struct ParameterSetPaneState {
  xl::Display display = 0;
  xl::Window pane = 0;
  xl::GC gc = 0;
  xl::XFontStruct* font = nullptr;
  xl::Pixel borderPixel = 0, textPixel = 0, background = 0;
  int width = 0, height = 0, fh = 0;
  // The list area: a push button drawn on by the pane, its text pane and the header picture.
  int listButton = -1;
  xl::Window listWindow = 0;
  xl::GC listGc = 0;
  int listWidth = 0;
  int textPane = -1;
  xl::Pixmap header = 0;
  xl::GC headerGc = 0;
  std::array<int, 3> buttons{-1, -1, -1};    // Help, Cancel, OK
  std::array<int, 4> arrows{-1, -1, -1, -1};  // up, right, left, down
  int arrowsShown = 0;
  int count = 0;  // parameters
  std::array<std::array<char, kAcceptNameChars + 1>, kAcceptParameters> names{};
  int selected = -1;  // the picked set; kept over refreshes and reopenings
  int firstRow = 0, firstColumn = 0;
  int rowsDrawn = 0;
  int chosen = 0;  // a set went to the engine: set for the rest of the program run
};
const ParameterSetPaneState& ParameterSetPane();

// Built hidden with the run windows; its window, 0 when none was made.
xl::Window CreateParameterSetPane(xl::Display display, xl::Window parent, xl::Window mainWindow, xl::XFontStruct* font,
                                  xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                                  xl::Pixel background);
// The table loaded again from the store and drawn from its first row and column.
void RefreshParameterSetPane();
void RedrawParameterSetPane();
int GetParameterSetHelpButton();
void ParameterSetHelpClosed();
// The window manager's close: Cancel.
void ParameterSetCloseRequest();
int IsParameterSetChosen();

// Text 0 the set number "%3d" at x 0, text i (1..n) the value of parameter i as "%11.4e" in its
// column; n is clamped to 0..10.
void FormatParameterSetRow(const xl::XFontStruct* font, int k, int n, SetRowPositions& positions, SetRowTexts& texts);
void AddParameterSetRow(int n, const SetRowPositions& positions, const SetRowTexts& texts, int forward);
void DrawParameterSetHeader(int n);
void CopyParameterSetHeader(int xOffset);
// Draws visible row `row` (0..4) inverted.
void HighlightParameterSetRow(int row);
void MoveParameterSetHighlight(int newSet, int oldSet);

// The pane's buttons and list.
void ParameterSetListInput(xl::Display display, int button, xl::XEvent* event, xl::KeySym keysym, const char* text);
void ParameterSetHelp(int button);
void ParameterSetCancel(int button);
void ParameterSetOK(int button);
void ScrollSetsUp(int button);
void ScrollSetsDown(int button);
void ScrollColumnsLeft(int button);
void ScrollColumnsRight(int button);

// A new program run: the pane forgotten.
void ResetParameterSetPane();

}  // namespace tirmex
