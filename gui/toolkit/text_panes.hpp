#pragma once
// Text panes: off-screen one-bit pictures of a fixed number of text rows, into which lines are
// written (numbered or not) and scrolled a line at a time, and from which the owner copies the
// whole pane, one row or a span of columns into a window through its own context. The owner can
// repaint after an expose without rebuilding its lines.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxTextPanes = 42;
constexpr int kTextPaneWidth = 1152;
constexpr int kTextPaneFieldWidth = 80;  // the slots of DrawTextPaneFields' texts

struct TextPane {
  xl::Display display = 0;
  xl::Drawable drawable = 0;
  xl::Pixmap pixmap = 0;
  xl::GC gc = 0;  // foreground 1, background 0, the pane's font
  xl::XFontStruct* font = nullptr;
  int sourceX = 0;
  int spare = 0;
  int visibleWidth = 0;
  int heightInUse = 0;  // rows x font height
  int rows = 0;
  int lineCount = 0;  // lines written; forward appends keep counting past the rows
  int createdRows = 0;  // the rows the pixmap holds
};
// The record of a pane in range, else nullptr.
const TextPane* FindTextPane(int n);

// The pane's number; -1, with a line in the spy report, when 42 exist.
int CreateTextPane(xl::Display display, xl::Drawable drawable, xl::XFontStruct* font, int rows, int visibleWidth);
void ClearTextPane(int n);
void SetTextPaneSize(int n, int width, int height);
// Rows beyond those of the creation are cut to them.
void SetTextPaneRows(int n, int rows);
// 0 for an empty text (nothing drawn, nothing counted), else 1. Forward fills the rows and then
// scrolls up; backward scrolls down and writes row 0.
int AppendTextPaneLine(int n, const char* text, int length, int forward, int numbered);
// Numbered lines begin with "%4d>" of the line count + 1.
void DrawTextPaneLine(int n, int row, const char* text, int length, int numbered);
// By k rows: up for k > 0, down for k < 0; the rows left behind keep their pixels.
void ScrollTextPane(int n, int k);
// count texts, text i from the i-th 80-character slot of texts, at x positions i.
void DrawTextPaneFields(int n, int row, int count, const int* xPositions, const char* texts);
void DrawTextPaneText(int n, int row, const char* text);
void CopyTextPane(int n, xl::Window window, xl::GC gc, int sourceX, int sourceY, int x, int y);
void CopyTextPaneRow(int n, xl::Window window, xl::GC gc, int row, int sourceX, int sourceY, int x, int y);
// Columns are tenths of the width of "0000000000"; the span ends at the visible width at most.
void CopyTextPaneSpan(int n, xl::Window window, xl::GC gc, int row, int firstColumn, int lastColumn, int sourceX,
                      int sourceY, int x, int y);

// A new window session.
void ResetTextPanes();

}  // namespace tirmex
