/*
 * Allocates the pixels of the named colours into one table as soon as the colormap is chosen, so
 * that later lookups by name or index only read an array. CreatePrivateColormap therefore has to
 * run before GetColorPixel, SetDefaultColourSlots or ReadColorFile; until then the pixels in the
 * table are 0. The display's slots take their defaults from that table, and the colour file may
 * then override them after a copy of the earlier set is kept. The date stamp and the text cursor
 * use none of this state.
 */
#include "gui/display/colour_base.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/frame/run_environment.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/clocks.hpp"

namespace tirmex {
namespace {

// In this order: 64 named colours, then "grey15" to "grey95" in steps of 5, each 5 + 2.5 N. Their
// components are the window layer's for the same names.
constexpr const char* colorbase[kColorBaseSize] = {
    "aquamarine", "black", "blue", "blue violet", "brown", "cadet blue", "coral", "cornflower blue", "cyan",
    "dark green", "dark olive green", "dark orchid", "dark slate blue", "dark slate grey", "dark turquoise",
    "firebrick", "forest green", "gold", "goldenrod", "green", "green yellow", "indian red", "khaki", "light blue",
    "light steel blue", "lime green", "magenta", "maroon", "medium aquamarine", "medium blue", "medium forest green",
    "medium goldenrod", "medium orchid", "medium sea green", "medium slate blue", "medium spring green",
    "medium turquoise", "medium violet red", "midnight blue", "navy blue", "orange", "orange red", "orchid",
    "pale green", "pink", "plum", "purple", "red", "salmon", "sea green", "sienna", "sky blue", "slate blue",
    "spring green", "steel blue", "tan", "thistle", "turquoise", "violet", "violet red", "wheat", "white", "yellow",
    "yellow green", "grey15", "grey20", "grey25", "grey30", "grey35", "grey40", "grey45", "grey50", "grey55",
    "grey60", "grey65", "grey70", "grey75", "grey80", "grey85", "grey90", "grey95",
};

// Index of "black" in colorbase, the fallback for unknown names and indices out of range; it has
// to follow if the table is reordered.
constexpr int kBlackEntry = 1;

// The slots' default names; slot 9 is spare.
constexpr std::array<const char*, kColourSlotCount> kDefaultSlotNames = {
    "grey65", "black", "black", "grey55", "navy blue", "yellow", "cyan", "green", "orange red", " "};
constexpr int kDefaultSlotsWithColour = 9;

// One line of the colour file is read into a buffer of the slot name's size, the line end included.
constexpr int kColourLineSize = kColourNameSize - 1;

struct ColourBase {
  xl::Display display = 0;
  xl::Colormap colormap = 0;
  std::array<xl::Pixel, kColorBaseSize> pixels{};
  ColourSlots slots;
  ColourSlots defaults;
};
ColourBase gBase;

// The session's start stamp: taken once for the program run.
struct DateTimeStamp {
  bool taken = false;
  std::string time, date;
};
DateTimeStamp gStamp;

// The widths leave out the terminator: "%H:%M:%S" gives 8 characters, and "%d %b %Y" with a
// three-letter month 2 + 1 + 3 + 1 + 4 = 11.
constexpr std::size_t kTimeTextWidth = 8;
constexpr std::size_t kDateTextWidth = 11;

// Cuts a name to 21 characters. Bytes behind the terminator keep their old content, so a reader
// has to stop at the terminator.
void SetName(ColourName& slot, const char* name) {
  std::size_t n = std::min<std::size_t>(std::strlen(name), kColourNameSize - 1);
  std::memcpy(slot.data(), name, n);
  slot[n] = '\0';
}

// The buffer needs width + 1 bytes; a null one is skipped, so a caller can ask for just one of the
// two texts.
void CopyText(char* out, const std::string& text, std::size_t width) {
  if (out == nullptr) return;
  std::size_t n = std::min(text.size(), width);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// One line of the colour file: at most 21 characters with its line end, which is dropped; a longer
// line gives up its 21st character and goes on as the next line. False at the end of the file.
bool ReadColourLine(std::FILE* file, ColourName& name) {
  char line[kColourNameSize] = {};
  int n = 0;
  int c = 0;
  // The length is tested before the read, so a full buffer takes nothing more from the file. A
  // line of 25 characters gives 20 now, loses one, and its last 4 become the next slot's name.
  while (n < kColourLineSize && (c = std::fgetc(file)) != EOF) {
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // Only the end of the file leaves n at 0; a blank line has n = 1 for its line end and gives an
  // empty name, which still uses up a slot.
  if (n == 0) return false;
  // A last line without its line end keeps all of its characters.
  if (line[n - 1] == '\n' || n == kColourLineSize) --n;
  line[n] = '\0';
  name = ColourName{};
  std::memcpy(name.data(), line, static_cast<std::size_t>(n) + 1);
  return true;
}

}  // namespace

ColourSlots& DisplayColourSlots() { return gBase.slots; }
ColourSlots& DefaultColourSlots() { return gBase.defaults; }

void ResetColourBase() { gBase = ColourBase{}; }

int PickColormap(xl::Display display, int screen, xl::Window w, xl::Visual* visual, xl::Colormap& colormap) {
  // The layer has one visual, the default one; no visual named means it.
  if (visual == nullptr || visual == xl::DefaultVisual(display, screen)) {
    colormap = xl::DefaultColormap(display, screen);
    return 1;
  }
  // The 0 asks for a colormap with no entries allocated beforehand. It has to be set on the window
  // as well, or the window would not be shown with it.
  colormap = xl::XCreateColormap(display, w, visual, 0);
  if (colormap != 0) {
    xl::XSetWindowColormap(display, w, colormap);
    return 1;
  }
  colormap = xl::DefaultColormap(display, screen);
  return 0;
}

xl::Colormap CreatePrivateColormap(xl::Display display, int screen, xl::Window w, xl::Visual* visual) {
  gBase.display = display;
  xl::Colormap colormap = 0;
  if (PickColormap(display, screen, w, visual, colormap) == 0) {
    std::fputs("Error: Could not create a Colormap.\n", stderr);
    std::fflush(stderr);
    xl::XCloseDisplay(display);
    std::exit(1);
  }
  // Both the display and the colormap have to be in gBase before the loop, because
  // AllocColorBaseColor reads them from there. An entry that cannot be allocated gets black, so
  // the table has no gaps.
  gBase.colormap = colormap;
  const xl::Pixel fallback = xl::BlackPixel(display, screen);
  for (int i = 0; i < kColorBaseSize; ++i)
    gBase.pixels[static_cast<std::size_t>(i)] = AllocColorBaseColor(colorbase[i], fallback);
  return colormap;
}

// The exact match against the table comes first, so a name that only the window layer knows is
// refused too. The lookup fills in the components, and the allocation then adds the pixel to the
// same request.
xl::Pixel AllocColorBaseColor(const char* name, xl::Pixel defaultPixel) {
  const int i = FindColorBaseIndex(name);
  xl::XColor request;
  if (i < 0 || xl::XLookupColor(gBase.display, gBase.colormap, colorbase[i], &request, nullptr) == 0) {
    SpyWindowPrintf("Error: colorname [%s] not found in private colorbase\n", name != nullptr ? name : "");
    SpyWindowPrintf("Using default color instead\n");
    return defaultPixel;
  }
  if (xl::XAllocColor(gBase.display, gBase.colormap, &request) == 0) {
    SpyWindowPrintf("Error: Could not create color [%d,%d,%d]\n", request.red, request.green, request.blue);
    SpyWindowPrintf("Using default color instead\n");
    return defaultPixel;
  }
  return request.pixel;
}

xl::Pixel GetColorPixel(const char* name) {
  int i = FindColorBaseIndex(name);
  if (i < 0) {
    SpyWindowPrintf("Could not find colorname [%s]\n", name != nullptr ? name : "");
    i = kBlackEntry;
  }
  return gBase.pixels[static_cast<std::size_t>(i)];
}

const char* GetColorBaseName(int i) { return i >= 0 && i < kColorBaseSize ? colorbase[i] : ""; }

int FindColorBaseIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kColorBaseSize; ++i)
    if (std::strcmp(colorbase[i], name) == 0) return i;
  return -1;
}

xl::Pixel GetColorBasePixel(int i) {
  return gBase.pixels[static_cast<std::size_t>(i >= 0 && i < kColorBaseSize ? i : kBlackEntry)];
}

void CopyColorBasePixels(std::array<xl::Pixel, kColorBaseSize>& pixels) { pixels = gBase.pixels; }

// Both arrays must hold n entries. The bounded length keeps a row without a terminator from being
// read past its 22 bytes; an unknown name gives black, as in GetColorPixel.
void ColourNamesToPixels(const ColourName* names, xl::Pixel* pixels, int n) {
  if (names == nullptr || pixels == nullptr) return;
  for (int i = 0; i < n; ++i) {
    const ColourName& row = names[i];
    std::string name(row.data(), strnlen(row.data(), row.size()));
    pixels[i] = GetColorPixel(name.c_str());
  }
}

void SetDefaultColourSlots() {
  for (int s = 0; s < kDefaultSlotsWithColour; ++s) {
    SetName(gBase.slots.names[static_cast<std::size_t>(s)], kDefaultSlotNames[static_cast<std::size_t>(s)]);
    gBase.slots.pixels[static_cast<std::size_t>(s)] = GetColorPixel(kDefaultSlotNames[static_cast<std::size_t>(s)]);
  }
  // The spare slot gets its name alone: looking up " " would report an unknown colour, and its
  // pixel stays as it was.
  SetName(gBase.slots.names[kDefaultSlotsWithColour], kDefaultSlotNames[kDefaultSlotsWithColour]);
}

void ReadColorFile(ColourSlots& keptDefaults, ColourSlots& slots) {
  // Copied before the file is opened, so the defaults are kept even when there is no file.
  keptDefaults = slots;
  const std::string path = GetInputDirPath() + kColourFileName;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  for (int s = 0; s < kColourSlotCount; ++s) {
    ColourName name;
    // A short file is accepted: after three lines, slots 3 to 9 keep their earlier names and
    // pixels.
    if (!ReadColourLine(file, name)) break;
    slots.names[static_cast<std::size_t>(s)] = name;
    int i = FindColorBaseIndex(name.data());
    // An unknown name leaves the slot's earlier pixel in place, so a slot's name and pixel need
    // not agree afterwards.
    if (i >= 0) slots.pixels[static_cast<std::size_t>(s)] = gBase.pixels[static_cast<std::size_t>(i)];
  }
  std::fclose(file);
}

void GetDateTimeStamp(char* timeText, char* dateText) {
  if (!gStamp.taken) {
    // Time and date come from one clock reading, so they cannot fall on different sides of
    // midnight.
    const std::time_t now = std::time(nullptr);
    gStamp.time = platform::FormatLocalTime("%H:%M:%S", now);
    gStamp.date = platform::FormatLocalTime("%d %b %Y", now);
    gStamp.taken = true;
  }
  CopyText(timeText, gStamp.time, kTimeTextWidth);
  CopyText(dateText, gStamp.date, kDateTextWidth);
}

void DrawTextCursor(xl::Display display, xl::Drawable d, xl::GC gc, int x, int y, int width, int height) {
  // The halves are whole numbers, so widths 6 and 7 both reach 3 pixels to each side of x. With y
  // = 40 and height = 12 the bars lie at 28 and 40.
  const int half = width / 2;
  xl::XDrawLine(display, d, gc, x - half, y - height, x + half, y - height);
  xl::XDrawLine(display, d, gc, x, y - height, x, y);
  xl::XDrawLine(display, d, gc, x - half, y, x + half, y);
}

}  // namespace tirmex
