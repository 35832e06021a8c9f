#pragma once
// Row pixmaps: off-screen one-bit buffers of text rows of one font height, into which owners draw
// row texts and from which rows are copied into a window in normal or inverted colours (the list
// box keeps all its rows in one). And the creation of the program's main window with the
// command line's "-geom" and "-icon" words applied.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxRowPixmaps = 10;
constexpr int kRowPixmapWidth = 1152;
constexpr int kRowPixmapRowHeight = 24;

struct RowPixmap {
  xl::Display display = 0;
  xl::Pixmap pixmap = 0;
  xl::XFontStruct* font = nullptr;
  xl::GC gc = 0;  // foreground 1, background 0, the font set
  int width = 0;  // the span cleared and copied
  int rows = 0;
  // The pixmap's size: 1152 x rows x 24 unless a wider span or a taller font needed more.
  int pixmapWidth = 0, pixmapHeight = 0;
};
// The record of a row pixmap in range, else nullptr.
const RowPixmap* FindRowPixmap(int n);

// -1 when 10 exist.
int CreateRowPixmap(xl::Display display, xl::Drawable drawable, int width, int rows, xl::XFontStruct* font);
void ClearRowPixmap(int n);
// Nothing when width, rows and font are the recorded ones; otherwise records them, sets a new font
// on the context and clears the rows.
void ResizeRowPixmap(int n, int width, int rows, xl::XFontStruct* font);
void DrawRowPixmapText(int n, int row, int x, const char* text);
void ClearRowPixmapRow(int n, int row, int x, int width);
// Rows first to last: one-bits in the context's foreground, zero-bits in its background.
void CopyRowPixmapRows(int n, int first, int last, xl::Window window, xl::GC gc, int x, int y);

constexpr int kNormalWindowState = 1;
constexpr int kIconicWindowState = 3;
// Iconic when a word after the program's name begins with "-icon".
int GetInitialWindowState(int argc, const char* const* argv);
// The main window: the caller's geometry with "-geom" applied (written back), the size hints with
// the minimum, class hint, title, initial state (iconic also marks the main pane iconified) and
// background. Returns its id.
xl::Window CreateTopLevelShell(xl::Display display, xl::Window parent, int argc, const char** argv, int minWidth,
                               int minHeight, int* x, int* y, int* width, int* height, xl::Pixel borderPixel,
                               xl::Pixel backgroundPixel, std::int32_t eventMask, xl::Visual* visual,
                               const char* title, const char* resourceName, const char* resourceClass);

// A new window session.
void ResetRowPixmaps();

}  // namespace tirmex
