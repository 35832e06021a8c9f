/*
 * Turns the range of a stepped parameter into a list of values and shows them in a small window,
 * with a marker on both sides of each value after the first. CreateSweepWindow must run first: it
 * fills the shared record gSweep, sizes the window by the number of values and makes the marker
 * bitmap. The window is shown once FollowMainWindowMap maps it, and DrawSweepWindow repaints it
 * from the record alone. DrawSweepMarker takes its target window and graphics context from the
 * caller, so the glyphs also serve outside the list.
 */
#include "gui/app/sweep_window.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "engine/frame/engineering_format.hpp"
#include "gui/app/display_state.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr Bilingual kHeading = {" Swept Parameter Value ", " Valeur du paramètre varié "};
constexpr const char* kTitle = "Tirmex Sweep";
constexpr int kGapBelowMain = 25;
constexpr int kValueWidth = 10;

// The ten glyphs as the user sees them, top row first ('#' set): plus, cross, hollow square,
// hollow triangles up and down, hollow diamond, hollow square again, filled triangles up and down,
// filled diamond.
constexpr const char* kGlyphRows[kMarkerSize][kMarkerGlyphs] = {
    {"...###...", "##.....##", "#########", "....#....", "#########", "....#....", "#########", "....#....",
     "#########", "....#...."},
    {"...###...", "###...###", "#########", "...###...", "#########", "...###...", "#########", "...###...",
     "#########", "...###..."},
    {"...###...", ".###.###.", "##.....##", "...#.#...", ".#.....#.", "..##.##..", "##.....##", "...###...",
     ".#######.", "..#####.."},
    {"#########", "..#####..", "##.....##", "..##.##..", ".##...##.", ".##...##.", "##.....##", "..#####..",
     ".#######.", ".#######."},
    {"#########", "...###...", "##.....##", "..#...#..", "..#...#..", "##.....##", "##.....##", "..#####..",
     "..#####..", "#########"},
    {"#########", "..#####..", "##.....##", ".##...##.", "..##.##..", ".##...##.", "##.....##", ".#######.",
     "..#####..", ".#######."},
    {"...###...", ".###.###.", "##.....##", ".#.....#.", "...#.#...", "..##.##..", "##.....##", ".#######.",
     "...###...", "..#####.."},
    {"...###...", "###...###", "#########", "#########", "...###...", "...###...", "#########", "#########",
     "...###...", "...###..."},
    {"...###...", "##.....##", "#########", "#########", "....#....", "....#....", "#########", "#########",
     "....#....", "....#...."},
};

// Ninety glyph columns need twelve whole bytes a row, hence the 96 columns, and the strip takes 12
// * 9 = 108 bytes.
constexpr int kStripBytesPerRow = kMarkerStripWidth / 8;
using MarkerStrip = std::array<unsigned char, kStripBytesPerRow * kMarkerSize>;

// The strip as X bitmap bits: glyph k in columns 9(k - 1) .. 9k - 1, the leftmost pixel of each
// byte in its low bit.
constexpr MarkerStrip PackMarkerGlyphs() {
  MarkerStrip strip{};
  for (int row = 0; row < kMarkerSize; ++row)
    for (int k = 0; k < kMarkerGlyphs; ++k)
      for (int column = 0; column < kMarkerSize; ++column) {
        if (kGlyphRows[row][k][column] != '#') continue;
        // Nine columns do not fill whole bytes, so neighbouring glyphs share some and the bits are
        // ORed in. For the second glyph, k = 1 and column = 0 give x = 9, which is bit 1 of byte
        // 1; bit 0 there is the first glyph's last column.
        const int x = kMarkerSize * k + column;
        strip[static_cast<std::size_t>(row * kStripBytesPerRow + x / 8)] |= static_cast<unsigned char>(1u << (x % 8));
      }
  return strip;
}
constexpr MarkerStrip MarkerGlyphs = PackMarkerGlyphs();

SweepWindowState gSweep;

int TextWidth(const std::string& text) {
  return gSweep.font == nullptr ? 0 : XTextWidth(gSweep.font, text.c_str(), static_cast<int>(text.size()));
}

// The display range's values: the first, then each by its increment or factor. A range of more
// steps than glyphs lists its first values only.
void ReadSweptValues() {
  int count = 0;
  double range[4] = {};
  char name[64] = {};
  gSweep.n = -1;
  if (GetDisplayRange(count, range, name) == 0) return;
  // A count of 14 is cut to 10 steps, so the eleven values fill the array exactly; a negative
  // count leaves the first value alone.
  gSweep.n = std::clamp(count, 0, kSweepValues - 1);
  const double increment = range[0], factor = range[3];
  gSweep.values[0] = range[1];
  // Each value comes from the one before it. From 1 with factor 10, three steps give 1, 10, 100,
  // 1000. The increment counts only when the factor is 0: from 1 with increment 0.5 they give 1,
  // 1.5, 2, 2.5.
  for (int i = 0; i < gSweep.n; ++i) {
    const double v = gSweep.values[static_cast<std::size_t>(i)];
    gSweep.values[static_cast<std::size_t>(i + 1)] = factor == 0.0 ? v + increment : v * factor;
  }
  const std::size_t length = strnlen(name, kSweepNameChars);
  std::memcpy(gSweep.name.data(), name, length);
  gSweep.name[length] = '\0';
}

}  // namespace

const SweepWindowState& SweepWindow() { return gSweep; }

Window CreateSweepWindow(Display display, Window root, Window owner, XFontStruct* font, Colormap colormap,
                         Pixel borderPixel, Pixel textPixel, Pixel backgroundPixel, int& valueCount) {
  valueCount = 0;
  gSweep = SweepWindowState{};
  gSweep.display = display;
  gSweep.owner = owner;
  gSweep.font = font;
  gSweep.textPixel = textPixel;
  gSweep.backgroundPixel = backgroundPixel;
  GetDisplayColours(gSweep.black, gSweep.white, gSweep.red, gSweep.green, gSweep.blue);
  int x = 0, y = 0, mainWidth = 0, mainHeight = 0;
  GetMainWindowGeometry(x, y, mainWidth, mainHeight);
  y += mainHeight + kGapBelowMain;
  gSweep.lineHeight = font != nullptr ? FontHeight(font) : 0;
  gSweep.descent = font != nullptr ? font->descent : 0;
  ReadSweptValues();
  // Heading, name and n + 1 values make n + 3 lines, so ReadSweptValues has to come first. With n
  // = 4, a line height of 16 and a descent of 3, the height is 7 * 16 + 3 = 115.
  const int height = (gSweep.n + 3) * gSweep.lineHeight + gSweep.descent;
  int screenWidth = 0, screenHeight = 0;
  // On a screen 768 high, a list of 115 starts at 768 - 115 - 25 = 628 at the lowest, so a y of
  // 700 becomes 628.
  GetScreenSize(display, &screenWidth, &screenHeight);
  // A main window near the bottom of the screen: the list ends above the screen's edge instead.
  if (screenHeight - height - kGapBelowMain <= y) y = screenHeight - height - kGapBelowMain;
  // The floor of 1, here and for the height below, is for a missing font, when text measures 0: X
  // refuses a window of no size.
  gSweep.width = std::max({TextWidth(Text(kHeading)), TextWidth(gSweep.name.data()), 1});
  gSweep.window = CreateTopLevelWindow(display, root, owner, x, y, gSweep.width, std::max(height, 1), 2, borderPixel,
                                       backgroundPixel, ExposureMask, GetDisplayVisual(), colormap, "tirmex", "Tirmex",
                                       kTitle);
  if (gSweep.window == 0) return 0;
  // The window manager's close is refused: the list goes and comes with the main window.
  gSweep.deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  XSetWMProtocols(display, gSweep.window, &gSweep.deleteWindowAtom, 1);
  gSweep.gc = CreateForegroundGC(display, gSweep.window, textPixel, backgroundPixel);
  if (font != nullptr) XSetFont(display, gSweep.gc, font->fid);
  valueCount = gSweep.n + 1;
  // Made without a sweep too, but only after gSweep.window is set, as the bitmap is created on
  // that window.
  CreateMarkerBitmap();
  return gSweep.window;
}

void DrawSweepWindow() {
  SweepWindowState& s = gSweep;
  if (s.window == 0 || s.gc == 0 || s.font == nullptr) return;
  const int h = s.lineHeight;
  DrawTextInBox(s.display, s.window, s.gc, s.font, s.backgroundPixel, s.textPixel, 0, h - s.descent, s.width,
                Text(kHeading).c_str());
  // DrawTextInBox was handed this graphics context together with both colours, so they are set
  // again before the plain text.
  XSetForeground(s.display, s.gc, s.textPixel);
  XSetBackground(s.display, s.gc, s.backgroundPixel);
  const int nameLength = static_cast<int>(std::strlen(s.name.data()));
  XDrawImageString(s.display, s.window, s.gc, 0, 2 * h - s.descent, s.name.data(), nameLength);
  XDrawLine(s.display, s.window, s.gc, 0, 2 * h + 1, s.width, 2 * h + 1);
  XDrawLine(s.display, s.window, s.gc, 0, 2 * h + 2, s.width, 2 * h + 2);
  // q is half of the margin beside the number. A width of 200 and a number field of 80 put the
  // number at 60 and the markers' centres at 30 and 170.
  const int wn = NumberFieldWidth(s.font, kValueWidth);
  const int q = (s.width - wn) / 4;
  for (int i = 0; i <= s.n; ++i) {
    char text[32] = {};
    FormatEngineeringNumber(s.values[static_cast<std::size_t>(i)], kValueWidth, text);
    const int baseline = (i + 3) * h;
    XDrawImageString(s.display, s.window, s.gc, (s.width - wn) / 2, baseline, text, static_cast<int>(std::strlen(text)));
    // The first value has no marker; step i uses glyph i, and n is at most 10, so the glyph
    // exists.
    if (i == 0) continue;
    DrawSweepMarker(s.window, s.gc, q, baseline - h / 3, i);
    DrawSweepMarker(s.window, s.gc, s.width - q, baseline - h / 3, i);
  }
  XFlush(s.display);
}

void CreateMarkerBitmap() {
  if (gSweep.window == 0) return;
  gSweep.markerBitmap = XCreateBitmapFromData(gSweep.display, gSweep.window,
                                              reinterpret_cast<const char*>(MarkerGlyphs.data()), kMarkerStripWidth,
                                              kMarkerSize);
}

void DrawSweepMarker(Window window, GC gc, int x, int y, int k) {
  if (k <= 0 || k > kMarkerGlyphs || gSweep.markerBitmap == 0 || window == 0 || gc == 0) return;
  // Glyph 3 starts at column 18 of the strip. Half of 9 is 4, so a centre at x = 50 covers 46 to
  // 54. Clear bits paint the background colour, so the marker hides what lies under its square.
  // The bitmap belongs to gSweep.display, and window and gc must too.
  XCopyPlane(gSweep.display, gSweep.markerBitmap, window, gc, kMarkerSize * (k - 1), 0, kMarkerSize, kMarkerSize,
             x - kMarkerSize / 2, y - kMarkerSize / 2, 1);
}

int SweepWindowHoldsValues() { return gSweep.window != 0 && gSweep.n >= 0 ? 1 : 0; }

void FollowMainWindowMap(int mapped) {
  if (SweepWindowHoldsValues() == 0) return;
  if (mapped != 0)
    XMapRaised(gSweep.display, gSweep.window);
  else
    XUnmapWindow(gSweep.display, gSweep.window);
}

void ResetSweepWindow() { gSweep = SweepWindowState{}; }

}  // namespace tirmex
