// Colours by name: the layer's own table of X colour names and the colour requests, each answered
// with the pixel of the nearest colour the screen shows.
#include <cstring>
#include <string_view>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex::xl {
namespace {

// Answers X colour requests from a fixed table of names and from given component values.
// FindNamedColour searches the table for XAllocNamedColor and XLookupColor, while XAllocColor
// works from the components in the caller's XColor; all three get the pixel from ColorToPixel. The
// table holds components from 0 to 255 and XColor holds 16-bit ones, so values are scaled by 256
// on the way out and shifted right by 8 on the way in. The display and colormap arguments play no
// part.
struct NamedColour {
  const char* name;
  int red, green, blue;
};

// Matched exactly and case-sensitively; "white" is not full white. The greys are 5 + 12.5 k for
// "grey" and "gray" followed by 5 k.
constexpr NamedColour XColorNameTable[] = {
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
    {"dark slate gray", 47, 79, 79},
    {"dark slate grey", 47, 79, 79},
    {"dark turquoise", 112, 147, 219},
    {"dim gray", 84, 84, 84},
    {"dim grey", 84, 84, 84},
    {"firebrick", 142, 35, 35},
    {"forest green", 35, 142, 35},
    {"gold", 204, 127, 50},
    {"goldenrod", 219, 219, 112},
    {"gray", 192, 192, 192},
    {"green", 0, 255, 0},
    {"green yellow", 147, 219, 112},
    {"grey", 192, 192, 192},
    {"indian red", 79, 47, 47},
    {"khaki", 159, 159, 95},
    {"light blue", 191, 216, 216},
    {"light gray", 168, 168, 168},
    {"light grey", 168, 168, 168},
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
    {"navy", 35, 35, 142},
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
    {"grey0", 0, 0, 0}, {"grey5", 17, 17, 17}, {"grey10", 30, 30, 30},
    {"grey15", 42, 42, 42}, {"grey20", 55, 55, 55}, {"grey25", 67, 67, 67},
    {"grey30", 80, 80, 80}, {"grey35", 92, 92, 92}, {"grey40", 105, 105, 105},
    {"grey45", 117, 117, 117}, {"grey50", 130, 130, 130}, {"grey55", 142, 142, 142},
    {"grey60", 155, 155, 155}, {"grey65", 167, 167, 167}, {"grey70", 180, 180, 180},
    {"grey75", 192, 192, 192}, {"grey80", 205, 205, 205}, {"grey85", 217, 217, 217},
    {"grey90", 230, 230, 230}, {"grey95", 242, 242, 242}, {"grey100", 255, 255, 255},
    {"gray0", 0, 0, 0}, {"gray5", 17, 17, 17}, {"gray10", 30, 30, 30},
    {"gray15", 42, 42, 42}, {"gray20", 55, 55, 55}, {"gray25", 67, 67, 67},
    {"gray30", 80, 80, 80}, {"gray35", 92, 92, 92}, {"gray40", 105, 105, 105},
    {"gray45", 117, 117, 117}, {"gray50", 130, 130, 130}, {"gray55", 142, 142, 142},
    {"gray60", 155, 155, 155}, {"gray65", 167, 167, 167}, {"gray70", 180, 180, 180},
    {"gray75", 192, 192, 192}, {"gray80", 205, 205, 205}, {"gray85", 217, 217, 217},
    {"gray90", 230, 230, 230}, {"gray95", 242, 242, 242}, {"gray100", 255, 255, 255},
};
// Stops the build when an entry is added or dropped without adjusting the count: 42 numbered greys
// and 72 other names.
static_assert(sizeof XColorNameTable / sizeof XColorNameTable[0] == 114);

// Scans from the top and returns the first match, so a second entry of the same name would have no
// effect and the order is otherwise free. Blanks count: "navy blue" is found, "navyblue" is not.
const NamedColour* FindNamedColour(const char* name) {
  // strcmp must not be given a null pointer, so a null name is treated as unknown.
  if (name == nullptr) return nullptr;
  for (const NamedColour& c : XColorNameTable)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

}  // namespace

// Only pixel is written; the caller's components stay as requested even if the screen shows a
// slightly different colour. It fails for a null color alone.
Status XAllocColor(Display, Colormap, XColor* color) {
  if (color == nullptr) return 0;
  // Keeps the high byte of each 16-bit component: 65535 becomes 255 and 49344 becomes 192.
  color->pixel = ColorToPixel(color->red >> 8, color->green >> 8, color->blue >> 8);
  return 1;
}

// Fills in only the pixel of screenColor, not its components, and ignores the last argument;
// XLookupColor is the call that gives components. An unknown name leaves screenColor untouched and
// returns 0.
Status XAllocNamedColor(Display, Colormap, const char* name, XColor* screenColor, XColor*) {
  const NamedColour* c = FindNamedColour(name);
  if (c == nullptr) {
    // The %s format needs a real string, so a null name is printed as an empty one.
    SpyPrintf("Colorname [%s] not found\n", name != nullptr ? name : "");
    return 0;
  }
  // Table values already have 8 bits, so they go in without the shift XAllocColor needs. A null
  // screenColor still returns 1, which tells the caller that the name exists.
  if (screenColor != nullptr) screenColor->pixel = ColorToPixel(c->red, c->green, c->blue);
  return 1;
}

// Unlike XAllocNamedColor it reports an unknown name only through the result, with no spy line.
// Both outputs receive the same table values, so the exact and the screen colour do not differ
// here.
Status XLookupColor(Display, Colormap, const char* name, XColor* exactColor, XColor* screenColor) {
  const NamedColour* c = FindNamedColour(name);
  if (c == nullptr) return 0;
  for (XColor* out : {exactColor, screenColor}) {
    // Either output may be null; the other one is still filled.
    if (out == nullptr) continue;
    // The largest value, 255 * 256 = 65280, fits into 16 bits. "white" gives 252 * 256 = 64512,
    // and shifting that right by 8 returns 252, so passing the result to XAllocColor asks for the
    // same colour again.
    out->red = static_cast<std::uint16_t>(c->red * 256);
    out->green = static_cast<std::uint16_t>(c->green * 256);
    out->blue = static_cast<std::uint16_t>(c->blue * 256);
    // Marks all three components as set, as X calls that read the structure expect.
    out->flags = DoRed | DoGreen | DoBlue;
    out->pixel = ColorToPixel(c->red, c->green, c->blue);
  }
  return 1;
}

}  // namespace tirmex::xl
