#pragma once
// The sweep window and the curve markers: when the display window steps a parameter, a small
// window just below the main window lists the swept values, each with the marker that the plot
// draws on that value's curves. The ten 9 x 9 marker glyphs live in one bitmap made on the sweep
// window, which the plot's curve drawing shares.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// Values the window can list: the first value and at most ten steps, one glyph per step.
constexpr int kSweepValues = 11;
constexpr int kMarkerGlyphs = 10;
constexpr int kMarkerSize = 9;
constexpr int kMarkerStripWidth = 96;  // ten glyphs and six empty columns
constexpr int kSweepNameChars = 25;

struct SweepWindowState {
  xl::Display display = 0;
  xl::Window owner = 0;
  xl::XFontStruct* font = nullptr;
  xl::Window window = 0;
  xl::GC gc = 0;
  xl::Pixel textPixel = 0;
  xl::Pixel backgroundPixel = 0;
  xl::Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  xl::Atom deleteWindowAtom = 0;
  // Steps after the first value, -1 without a sweep; at most kSweepValues - 1 are listed.
  int n = -1;
  std::array<double, kSweepValues> values{};
  std::array<char, kSweepNameChars + 1> name{};
  int lineHeight = 0;
  int descent = 0;
  int width = 0;
  xl::Pixmap markerBitmap = 0;
};
const SweepWindowState& SweepWindow();

// Builds the hidden window for the current display window's parameter stepping; valueCount gets
// the number of values it lists (0 without a sweep: the window is then never shown).
xl::Window CreateSweepWindow(xl::Display display, xl::Window root, xl::Window owner, xl::XFontStruct* font,
                             xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                             xl::Pixel backgroundPixel, int& valueCount);
// The Expose handler: heading, parameter name, and each value with its marker on both sides.
void DrawSweepWindow();
void CreateMarkerBitmap();
// Glyph k (1 .. 10) centred on (x, y) in the context's colours; nothing for another k or before
// the bitmap exists.
void DrawSweepMarker(xl::Window window, xl::GC gc, int x, int y, int k);
// 1 when the window lists values (it is then shown with the main window).
int SweepWindowHoldsValues();
// Hides or shows the window with the main window.
void FollowMainWindowMap(int mapped);

// A new program run: the window forgotten.
void ResetSweepWindow();

}  // namespace tirmex
