/*
 * Pairs each font request with the look the chosen font must have, as constant tables that tests
 * can loop over. Described builds the LOGFONT requests of the first table, while the second names
 * its fonts by stock index. The tables are inline, so all sources that include them share one
 * copy.
 */
#pragma once
// The fonts the window layer asks for (its descriptions and aliases, and the stock fonts), with the
// cells, weights and pitches they must map to; shared by the text tests and the gallery.
#include <cstdio>

#include "platform/win32/gdi.hpp"

namespace gdi_test {

using namespace w32;

// Fields not set here stay zero, the width among them. A face name too long for its array is cut
// and still ends in null.
inline LOGFONT Described(const char* face, int height, int weight, bool italic) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  return lf;
}

// The fonts of the window layer's descriptions and aliases, and what they map to.
struct MappedFont {
  const char* name;
  LOGFONT font;
  // Equals the requested height but for two rows: MS Sans Serif 2 must give 13 and Fixedsys 10
  // must give 15.
  int cell;
  // Set for weights 600 and 700 and clear up to 500, except that the face Courier New Bold is bold
  // at 500, where Courier New is not.
  bool bold;
  bool fixed;
};

// Filled by calls at program start, so initialisers of other static objects should not read it.
inline const MappedFont kMappedFonts[] = {
    {"Arial 14", Described("Arial", 14, 400, false), 14, false, false},
    {"Arial 14 italic", Described("Arial", 14, 400, true), 14, false, false},
    {"Arial 11", Described("Arial", 11, 400, false), 11, false, false},
    {"Arial 11 italic", Described("Arial", 11, 400, true), 11, false, false},
    {"Arial 20 bold italic", Described("Arial", 20, 700, true), 20, true, false},
    {"Helvetica 10 weight 50", Described("Helvetica", 10, 50, false), 10, false, false},
    {"Helvetica 12", Described("Helvetica", 12, 400, false), 12, false, false},
    {"Helvetica 15", Described("Helvetica", 15, 400, false), 15, false, false},
    {"Helvetica 16", Described("Helvetica", 16, 400, false), 16, false, false},
    {"Helvetica 17", Described("Helvetica", 17, 400, false), 17, false, false},
    {"MS Sans Serif 2", Described("MS Sans Serif", 2, 100, false), 13, false, false},
    {"Courier New 11 bold", Described("Courier New", 11, 700, false), 11, true, true},
    {"Courier New 14 bold", Described("Courier New", 14, 700, false), 14, true, true},
    {"Courier New 14", Described("Courier New", 14, 300, false), 14, false, true},
    {"Courier New 16", Described("Courier New", 16, 200, false), 16, false, true},
    {"Courier New 16 width 8", Described("Courier New", 16, 400, false), 16, false, true},
    {"Courier New 17 weight 600", Described("Courier New", 17, 600, false), 17, true, true},
    {"Courier New 18", Described("Courier New", 18, 500, false), 18, false, true},
    {"Courier New Bold 18", Described("Courier New Bold", 18, 500, false), 18, true, true},
    {"Fixedsys 10", Described("Fixedsys", 10, 500, false), 15, false, true},
    {"unknown face", Described("Zapf Chancery", 14, 400, false), 14, false, false},
};

struct StockFont {
  const char* name;
  int index;
  int cell;
  bool bold;
  bool fixed;
};

inline const StockFont kStockFonts[] = {
    {"stock 10", OEM_FIXED_FONT, 13, false, true},   {"stock 11", ANSI_FIXED_FONT, 13, false, true},
    {"stock 12", ANSI_VAR_FONT, 13, false, false},   {"stock 13", SYSTEM_FONT, 16, true, false},
    {"stock 14", DEVICE_DEFAULT_FONT, 16, true, false},
};

}  // namespace gdi_test
