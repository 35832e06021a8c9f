#pragma once
// The colour dialog's palette order and the writing of the colour file "tirmex&&.col": ten lines,
// line i the name of colour slot i. The file is replaced whole or not at all, so a failed write
// never leaves the next session a cut file.
#include <array>

#include "gui/display/colour_base.hpp"

namespace tirmex {

constexpr int kPaletteColumns = 9;
constexpr int kPaletteRows = 9;
constexpr int kPaletteCellWidth = 29;
constexpr int kPaletteCellHeight = 17;

// The colour-base names of the palette's cells, row by row.
inline constexpr std::array<const char*, kPaletteColumns * kPaletteRows> kPaletteOrder = {
    "wheat", "green yellow", "medium forest green", "red", "orange red", "maroon", "light steel blue", "grey15",
    "grey60", "medium goldenrod", "yellow green", "forest green", "orange", "dark slate blue", "violet red",
    "dark turquoise", "grey20", "grey65", "goldenrod", "lime green", "medium sea green", "brown", "purple", "orchid",
    "sky blue", "grey25", "grey70", "yellow", "medium spring green", "dark green", "firebrick", "dark orchid", "plum",
    "slate blue", "grey30", "grey75", "khaki", "green", "dark olive green", "indian red", "medium violet red",
    "thistle", "blue", "grey35", "grey80", "pink", "spring green", "dark slate grey", "salmon", "magenta",
    "light blue", "medium blue", "grey40", "grey85", "coral", "aquamarine", "cornflower blue", "sienna",
    "medium orchid", "turquoise", "navy blue", "grey45", "grey90", "sea green", "pale green", "blue violet", "gold",
    "medium slate blue", "medium turquoise", "midnight blue", "grey50", "grey95", "medium aquamarine", "cadet blue",
    "steel blue", "tan", "violet", "cyan", "black", "grey55", "white"};

// The palette cell under (x, y) of the palette window, -1 outside the 81 cells. The last column is
// wider: its last three pixels still give column 8.
int PaletteCellAt(int x, int y);

// Writes the ten names as "%s\n" lines to a temporary file in the input directory and renames it
// over the colour file. 1 when saved; 0 with a spy-report line naming the file and the reason, the
// previous file left as it was.
int WriteColorFile(const std::array<ColourName, kColourSlotCount>& names);

}  // namespace tirmex
