#pragma once
// State the editbox's files share (the editor folder only).
#include "gui/editor/editbox.hpp"

namespace tirmex::editbox {

struct SharedState {
  xl::GC gc = 0;
  xl::Pixel white = 0, grey35 = 0, orange = 0, red = 0;
  int count = 0;
  // Repaint state of the view.
  int repaintFirst = 0, repaintLast = 0;
  int repaintRows = 0, updateNeeded = 0, blockChanged = 0, pageScroll = 0;
  // Marked error regions of the main box.
  int regionCount = 0;
  MarkedRegion regions[64];
  int marksShown = 0;
  int mainObscured = 0;
  int firstChangeColumn = 0, firstChangeLine = 0;
  int dragging = 0, dragCell = 0;
  int altDigits[3] = {}, altDigitCount = 0, collectingAlt = 0;
  int yankCount = 0;
  int lineDigits[5] = {}, lineDigitCount = 0;
  // Fonts the boxes loaded by name (theirs to free).
  xl::XFontStruct* loadedFonts[kEditboxCount] = {};
};

SharedState& Shared();
EditboxRecord& Box(int box);
inline TextGrid& Grid(int box) { return *Box(box).grid; }
inline char* RowOf(const TextGrid& g, int line) {
  return g.chars + static_cast<long>(g.lineIndex[line]) * g.lineWidth;
}
inline int& LengthOf(TextGrid& g, int line) { return g.lineLength[g.lineIndex[line]]; }
int CharWidth(int box);
int LineHeight(int box);
// The first non-blank column of a line (its length when all blank).
int IndentOf(int box, int line);
// A new line at index `at` holding count characters of text; 0 when the grid is full.
int InsertLineAt(int box, int at, const char* text, int count);

}  // namespace tirmex::editbox
