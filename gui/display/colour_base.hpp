#pragma once
// The program's private colour base: 81 named colours whose pixels are allocated once, by which every
// window and widget names its colours; the real-time display's ten colour slots with their defaults
// and the colour file "tirmex&&.col" that replaces them; and two small services kept with them, the
// session's date and time stamp and the I-beam text cursor.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kColorBaseSize = 81;
constexpr int kColourSlotCount = 10;
constexpr int kColourNameSize = 22;  // a slot's name with its terminator
constexpr int kColourAreaSize = 24;
constexpr const char* kColourFileName = "tirmex&&.col";

using ColourName = std::array<char, kColourNameSize>;
// The display's colour slots: 0 window background, 1 headings, 2 coordinate-system background,
// 3 grid, 4 to 8 the curves 0 to 4, 9 spare.
struct ColourSlots {
  std::array<xl::Pixel, kColourSlotCount> pixels{};
  std::array<ColourName, kColourSlotCount> names{};
};
ColourSlots& DisplayColourSlots();
// The defaults as the colour file found them, for the colour dialog's Default button.
ColourSlots& DefaultColourSlots();

// The areas of the slots, as the colour dialog names them.
inline constexpr std::array<const char*, kColourSlotCount> ColourAreaTable = {
    "Window background", "Headings", "Coord.system background", "Coord.system grid", "Curve 0",
    "Curve 1",           "Curve 2",  "Curve 3",                 "Curve 4",           ""};

// Takes the colormap for the window's visual and allocates the 81 pixels; a visual that needs a
// colormap of its own, which the display cannot make, ends the program with status 1.
xl::Colormap CreatePrivateColormap(xl::Display display, int screen, xl::Window w, xl::Visual* visual);
int PickColormap(xl::Display display, int screen, xl::Window w, xl::Visual* visual, xl::Colormap& colormap);
// The pixel of an exact, case-sensitive name; an unknown name gives black and a line in the spy
// report.
xl::Pixel GetColorPixel(const char* name);
// Entries 0 to 80; another index gives the empty name and black's pixel.
const char* GetColorBaseName(int i);
int FindColorBaseIndex(const char* name);
xl::Pixel GetColorBasePixel(int i);
void CopyColorBasePixels(std::array<xl::Pixel, kColorBaseSize>& pixels);
xl::Pixel AllocColorBaseColor(const char* name, xl::Pixel defaultPixel);
void ColourNamesToPixels(const ColourName* names, xl::Pixel* pixels, int n);
// Slots 0 to 8 at their default colours, slot 9 named " ".
void SetDefaultColourSlots();
// Keeps the slots as the defaults, then takes the names of the input directory's colour file, one a
// line, 20 characters at most: a name of the colour base changes the slot's pixel; any name is kept.
void ReadColorFile(ColourSlots& keptDefaults, ColourSlots& slots);
// Engine-callable: the time "%H:%M:%S" and date "%d %b %Y" of the first call, every call (buffers
// of 9 and 12 characters at least).
void GetDateTimeStamp(char* timeText, char* dateText);
// An I-beam: two bars width wide at y - height and y, joined at x.
void DrawTextCursor(xl::Display display, xl::Drawable d, xl::GC gc, int x, int y, int width, int height);
// A new program run: pixels and slots at their initial values.
void ResetColourBase();

}  // namespace tirmex
