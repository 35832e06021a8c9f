/*
 * Turns colour names into pixels for one display, and also supplies the session's start stamp and
 * draws a text cursor. CreatePrivateColormap must come first: it records the display and colormap
 * and allocates a pixel for each entry of the colour table. Later lookups by name or index read
 * those stored pixels and allocate nothing. The display's colour slots are first filled with
 * default names and pixels, after which a colour file can replace them slot by slot. All colour
 * state sits in one record that a reset clears, while the stamp is kept apart and survives it.
 */
#include "gui/app/colour_base.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/frame/run_environment.hpp"
#include "gui/app/display_state.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/clocks.hpp"

namespace tirmex {
namespace {

// Channels run from 0 to 255 and are scaled up when the colour is allocated.
struct ColourEntry {
  const char* name;
  int red, green, blue;
};

// In this order: 64 named colours, then "grey15" to "grey95" in steps of 5, each 5 + 2.5 N.
constexpr ColourEntry colorbase[kColorBaseSize] = {
    {"aquamarine", 112, 219, 147},
    {"black", 0, 0, 0},
    {"blue", 0, 0, 255},
    {"blue violet", 159, 95, 159},
    {"brown", 165, 42, 42},
    {"cadet blue", 95, 159, 159},
    {"coral", 255, 127, 0},
    {"cornflower blue", 66, 66, 111},
    {"cyan", 0, 255, 255},
    {"dark green", 47, 79, 47},
    {"dark olive green", 79, 79, 47},
    {"dark orchid", 153, 50, 204},
    {"dark slate blue", 107, 35, 142},
    {"dark slate grey", 47, 79, 79},
    {"dark turquoise", 112, 147, 219},
    {"firebrick", 142, 35, 35},
    {"forest green", 35, 142, 35},
    {"gold", 204, 127, 50},
    {"goldenrod", 219, 219, 112},
    {"green", 0, 255, 0},
    {"green yellow", 147, 219, 112},
    {"indian red", 79, 47, 47},
    {"khaki", 159, 159, 95},
    {"light blue", 191, 216, 216},
    {"light steel blue", 143, 143, 188},
    {"lime green", 50, 204, 50},
    {"magenta", 255, 0, 255},
    {"maroon", 142, 35, 107},
    {"medium aquamarine", 50, 204, 153},
    {"medium blue", 50, 50, 204},
    {"medium forest green", 107, 142, 35},
    {"medium goldenrod", 234, 234, 173},
    {"medium orchid", 147, 112, 219},
    {"medium sea green", 66, 111, 66},
    {"medium slate blue", 127, 0, 255},
    {"medium spring green", 127, 255, 0},
    {"medium turquoise", 112, 219, 219},
    {"medium violet red", 219, 112, 147},
    {"midnight blue", 47, 47, 79},
    {"navy blue", 35, 35, 142},
    {"orange", 204, 50, 50},
    {"orange red", 255, 0, 127},
    {"orchid", 219, 112, 219},
    {"pale green", 143, 188, 143},
    {"pink", 188, 143, 143},
    {"plum", 234, 173, 234},
    {"purple", 176, 0, 255},
    {"red", 255, 0, 0},
    {"salmon", 111, 66, 66},
    {"sea green", 35, 142, 107},
    {"sienna", 142, 107, 35},
    {"sky blue", 50, 153, 204},
    {"slate blue", 0, 127, 255},
    {"spring green", 0, 255, 127},
    {"steel blue", 35, 107, 142},
    {"tan", 219, 147, 112},
    {"thistle", 216, 191, 216},
    {"turquoise", 173, 234, 234},
    {"violet", 79, 47, 79},
    {"violet red", 204, 50, 153},
    {"wheat", 216, 216, 191},
    {"white", 252, 252, 252},
    {"yellow", 255, 255, 0},
    {"yellow green", 153, 204, 50},
    {"grey15", 42, 42, 42}, {"grey20", 55, 55, 55}, {"grey25", 67, 67, 67},
    {"grey30", 80, 80, 80}, {"grey35", 92, 92, 92}, {"grey40", 105, 105, 105},
    {"grey45", 117, 117, 117}, {"grey50", 130, 130, 130}, {"grey55", 142, 142, 142},
    {"grey60", 155, 155, 155}, {"grey65", 167, 167, 167}, {"grey70", 180, 180, 180},
    {"grey75", 192, 192, 192}, {"grey80", 205, 205, 205}, {"grey85", 217, 217, 217},
    {"grey90", 230, 230, 230}, {"grey95", 242, 242, 242},
};

// Index of "black" in the table above, used for unknown names and indices out of range. It must
// follow if entries are inserted before it.
constexpr int kBlackEntry = 1;

// The slots' default names; slot 9 is spare.
constexpr std::array<const char*, kColourSlotCount> kDefaultSlotNames = {
    "grey65", "black", "black", "grey55", "navy blue", "yellow", "cyan", "green", "orange red", " "};
// The spare slot's name is not in the table, so it is left out of the loop that looks up pixels
// and gets only its name.
constexpr int kDefaultSlotsWithColour = 9;

// A screen of this many colours shows grey85 where others show pale green.
constexpr int kSixteenColourScreen = 20;

// One line of the colour file is read into a buffer of the slot name's size, the line end included.
constexpr int kColourLineSize = kColourNameSize - 1;

// pixels runs parallel to colorbase: pixels[i] is the allocated colour of colorbase[i].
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
// Held outside ColourBase, so ResetColourBase does not make the session take a new time.
DateTimeStamp gStamp;

// Lengths without the closing zero byte, so callers need room for 9 and 12 characters.
constexpr std::size_t kTimeTextWidth = 8;
constexpr std::size_t kDateTextWidth = 11;

// Cuts a name that is too long to kColourNameSize - 1 characters, so the slot is always
// terminated. The name must not be null.
void SetName(ColourName& slot, const char* name) {
  std::size_t n = std::min<std::size_t>(std::strlen(name), kColourNameSize - 1);
  std::memcpy(slot.data(), name, n);
  slot[n] = '\0';
}

// A null target is skipped, which lets a caller ask for the time or the date alone. Otherwise out
// must hold width + 1 characters.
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
  while (n < kColourLineSize && (c = std::fgetc(file)) != EOF) {
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // Nothing read means the end of the file. An empty line still reads its line end, so it returns
  // true with an empty name and uses up a slot.
  if (n == 0) return false;
  // A last line without its line end keeps all of its characters.
  if (line[n - 1] == '\n' || n == kColourLineSize) --n;
  line[n] = '\0';
  // The whole array is cleared first, so no characters of an earlier, longer name remain behind
  // the new one.
  name = ColourName{};
  std::memcpy(name.data(), line, static_cast<std::size_t>(n) + 1);
  return true;
}

}  // namespace

// Both functions return the live records, so a caller's changes take effect at once. The
// references stay valid after a reset, which assigns over the same object.
ColourSlots& DisplayColourSlots() { return gBase.slots; }
ColourSlots& DefaultColourSlots() { return gBase.defaults; }

// All pixels read as 0 afterwards until CreatePrivateColormap has run again.
void ResetColourBase() { gBase = ColourBase{}; }

// Returns 1 when the colormap suits the visual, whether it is the shared default or a new one. On
// 0 creation failed and colormap holds the screen's default instead.
int PickColormap(xl::Display display, int screen, xl::Window w, xl::Visual* visual, xl::Colormap& colormap) {
  // The layer has one visual, the default one; no visual named means it.
  if (visual == nullptr || visual == xl::DefaultVisual(display, screen)) {
    colormap = xl::DefaultColormap(display, screen);
    return 1;
  }
  colormap = xl::XCreateColormap(display, w, visual, 0);
  if (colormap != 0) {
    // A colormap of its own has to be attached to the window, or the window's pixels would be
    // shown through another map.
    xl::XSetWindowColormap(display, w, colormap);
    return 1;
  }
  colormap = xl::DefaultColormap(display, screen);
  return 0;
}

// Does not return on failure: it reports the error, closes the display and ends the program with
// status 1.
xl::Colormap CreatePrivateColormap(xl::Display display, int screen, xl::Window w, xl::Visual* visual) {
  gBase.display = display;
  xl::Colormap colormap = 0;
  if (PickColormap(display, screen, w, visual, colormap) == 0) {
    std::fputs("Error: Could not create a Colormap.\n", stderr);
    std::fflush(stderr);
    xl::XCloseDisplay(display);
    std::exit(1);
  }
  // Must be stored before the loop, because AllocColorBaseColor takes the display and colormap
  // from gBase and not as arguments.
  gBase.colormap = colormap;
  const xl::Pixel fallback = xl::BlackPixel(display, screen);
  for (int i = 0; i < kColorBaseSize; ++i)
    gBase.pixels[static_cast<std::size_t>(i)] = AllocColorBaseColor(colorbase[i].name, fallback);
  return colormap;
}

// Asks the display for a new allocation, unlike GetColorPixel, which reads the stored pixels. An
// unknown name or a refused allocation is logged and gives defaultPixel.
xl::Pixel AllocColorBaseColor(const char* name, xl::Pixel defaultPixel) {
  int i = FindColorBaseIndex(name);
  if (i < 0) {
    SpyWindowPrintf("Error: colorname [%s] not found in private colorbase\n", name != nullptr ? name : "");
    SpyWindowPrintf("Using default color instead\n");
    return defaultPixel;
  }
  xl::XColor request;
  // X colour channels have 16 bits, so 127 becomes 127 * 256 = 32512 and 255 becomes 65280. The
  // largest product still fits.
  request.red = static_cast<std::uint16_t>(colorbase[i].red * 256);
  request.green = static_cast<std::uint16_t>(colorbase[i].green * 256);
  request.blue = static_cast<std::uint16_t>(colorbase[i].blue * 256);
  request.flags = xl::DoRed | xl::DoGreen | xl::DoBlue;
  if (xl::XAllocColor(gBase.display, gBase.colormap, &request) == 0) {
    SpyWindowPrintf("Error: Could not create color [%d,%d,%d]\n", request.red, request.green, request.blue);
    SpyWindowPrintf("Using default color instead\n");
    return defaultPixel;
  }
  return request.pixel;
}

// Always yields a pixel: an unknown or null name is logged and shown as black.
xl::Pixel GetColorPixel(const char* name) {
  int i = FindColorBaseIndex(name);
  if (i < 0) {
    SpyWindowPrintf("Could not find colorname [%s]\n", name != nullptr ? name : "");
    i = kBlackEntry;
  }
  return gBase.pixels[static_cast<std::size_t>(i)];
}

// Out of range gives an empty string, never null, so the result can be printed or compared
// directly.
const char* GetColorBaseName(int i) { return i >= 0 && i < kColorBaseSize ? colorbase[i].name : ""; }

// The match is exact, including case and spaces: "Navy Blue" is not found. A null name gives -1
// just like an unknown one.
int FindColorBaseIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kColorBaseSize; ++i)
    if (std::strcmp(colorbase[i].name, name) == 0) return i;
  return -1;
}

xl::Pixel GetColorBasePixel(int i) {
  return gBase.pixels[static_cast<std::size_t>(i >= 0 && i < kColorBaseSize ? i : kBlackEntry)];
}

void CopyColorBasePixels(std::array<xl::Pixel, kColorBaseSize>& pixels) { pixels = gBase.pixels; }

// The caller provides room for n pixels. Names that are not in the table come out black through
// GetColorPixel.
void ColourNamesToPixels(const ColourName* names, xl::Pixel* pixels, int n) {
  if (names == nullptr || pixels == nullptr) return;
  for (int i = 0; i < n; ++i) {
    const ColourName& row = names[i];
    // A row may fill its whole array without a closing zero byte, so the length is bounded by the
    // row size and the text copied into a terminated string.
    std::string name(row.data(), strnlen(row.data(), row.size()));
    pixels[i] = GetColorPixel(name.c_str());
  }
}

// Needs the pixels from CreatePrivateColormap. Fills the slots and the fixed colours of the
// real-time display, overwriting whatever a colour file had put there.
void SetDefaultDisplayColours() {
  for (int s = 0; s < kDefaultSlotsWithColour; ++s) {
    SetName(gBase.slots.names[static_cast<std::size_t>(s)], kDefaultSlotNames[static_cast<std::size_t>(s)]);
    gBase.slots.pixels[static_cast<std::size_t>(s)] = GetColorPixel(kDefaultSlotNames[static_cast<std::size_t>(s)]);
  }
  SetName(gBase.slots.names[kDefaultSlotsWithColour], kDefaultSlotNames[kDefaultSlotsWithColour]);
  int colours = 0, planes = 0, resolution = 0;
  xl::GetColorCaps(colours, planes, resolution);
  RealTimeDisplayState& d = RealTimeDisplay();
  d.paleGreen = GetColorPixel(colours == kSixteenColourScreen ? "grey85" : "pale green");
  d.grey80[0] = GetColorPixel("grey80");
  d.lightBlue = GetColorPixel("light blue");
  d.grey80[1] = GetColorPixel("grey80");
  d.black[0] = GetColorPixel("black");
  d.black[1] = GetColorPixel("black");
  d.red = GetColorPixel("red");
  d.mediumSeaGreen = GetColorPixel("medium sea green");
  d.blue = GetColorPixel("blue");
}

// Replaces slots in file order, one line per slot. A missing file changes nothing, and a short one
// leaves the remaining slots as they were.
void ReadColorFile(ColourSlots& keptDefaults, ColourSlots& slots) {
  // Copied before the file is opened, so the earlier colours are kept even when there is no file.
  keptDefaults = slots;
  // No separator is added between the two parts.
  const std::string path = GetInputDirPath() + kColourFileName;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  for (int s = 0; s < kColourSlotCount; ++s) {
    ColourName name;
    if (!ReadColourLine(file, name)) break;
    slots.names[static_cast<std::size_t>(s)] = name;
    int i = FindColorBaseIndex(name.data());
    // A name missing from the table is still stored in the slot, but the slot goes on showing its
    // previous pixel.
    if (i >= 0) slots.pixels[static_cast<std::size_t>(s)] = gBase.pixels[static_cast<std::size_t>(i)];
  }
  std::fclose(file);
}

// The first call fixes the time and each later call returns the same texts, so everything stamped
// in one program run agrees.
void GetDateTimeStamp(char* timeText, char* dateText) {
  if (!gStamp.taken) {
    const std::time_t now = std::time(nullptr);
    gStamp.time = platform::FormatLocalTime("%H:%M:%S", now);
    gStamp.date = platform::FormatLocalTime("%d %b %Y", now);
    gStamp.taken = true;
  }
  CopyText(timeText, gStamp.time, kTimeTextWidth);
  CopyText(dateText, gStamp.date, kDateTextWidth);
}

// Draws an I-beam standing on y: a bar at the top, a stem and a bar at the bottom. Halving drops
// the remainder, so widths 6 and 7 both reach from x - 3 to x + 3.
void DrawTextCursor(xl::Display display, xl::Drawable d, xl::GC gc, int x, int y, int width, int height) {
  const int half = width / 2;
  xl::XDrawLine(display, d, gc, x - half, y - height, x + half, y - height);
  xl::XDrawLine(display, d, gc, x, y - height, x, y);
  xl::XDrawLine(display, d, gc, x - half, y, x + half, y);
}

}  // namespace tirmex
