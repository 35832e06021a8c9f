// Fonts by X name: the alias table turns X font names into stock fonts or "W31" descriptions (face,
// height, width, weight, style), from which the window system's fonts are made; the records carry
// the metrics every caller lays its text out by.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/gdi.hpp"

namespace tirmex::xl {
namespace {

struct FontAlias {
  const char* xName;
  const char* windowsFont;  // a stock font's name or a "W31" description
};

constexpr FontAlias XFontAliasTable[] = {
    {"-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1", "SYSTEM_FONT"},
    {"-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1", "ANSI_FIXED_FONT"},
    {"variable", "OEM_FIXED_FONT"},
    {"6*13", "ANSI_VAR_FONT"},
    {"8x13", "OEM_FIXED_FONT"},
    {"fixed", "SYSTEM_FONT"},
    {"9x15", "DEVICE_DEFAULT_FONT"},
    {"9x15(NT)", "W31-Fixedsys-10-2-500-n-t"},
    {"-Adobe-Helvetica-Bold-R-Normal--14-*-*-*-*-*-*", "W31-Arial-14-0-400-n-t"},
    {"-Adobe-Helvetica-Bold-O-Normal--14-*-*-*-*-*-*", "W31-Arial-14-0-400-i-t"},
    {"-Adobe-Courier-Bold-R-Normal--14-*-*-*-*-*-*", "W31-Courier New-14-0-700-n-t"},
    {"-Adobe-Helvetica-Bold-R-Normal--12-*-*-*-*-*-*", "W31-Arial-11-0-400-n-t"},
    {"-Adobe-Helvetica-Bold-O-Normal--12-*-*-*-*-*-*", "W31-Arial-11-0-400-i-t"},
    {"-Adobe-Courier-Bold-R-Normal--12-*-*-*-*-*-*", "W31-Courier New-11-0-700-n-t"},
    {"-adobe-helvetica-bold-r-normal--14-100-100-100-p-82-iso8859-1", "W31-Helvetica-16-0-400-n-t"},
    {"-adobe-helvetica-bold-r-normal--17-120-100-100-p-92-iso8859-1", "W31-Helvetica-17-0-400-n-t"},
    {"-adobe-helvetica-bold-r-normal--14-120-100-100-p-92-iso8859-1", "W31-Helvetica-15-0-400-n-t"},
    {"-adobe-helvetica-bold-o-normal--8-80-75-75-p-50-iso8859-1", "W31-Helvetica-12-0-400-n-t"},
    {"-adobe-helvetica-bold-o-normal--6-80-75-75-p-50-iso8859-1", "W31-Helvetica-10-0-50-n-t"},
    {"-adobe-courier-bold-r-normal--14-100-100-100-m-90-iso8859-1", "W31-Courier New-16-0-300-n-t"},
    {"-adobe-courier-bold-r-normal--12-100-100-100-m-90-iso8859-1", "W31-Courier New-14-0-300-n-t"},
    {"-adobe-courier-medium-r-normal--24-240-75-75-m-150-iso8859-1", "W31-Courier New-18-0-500-n-t"},
    {"-adobe-courier-bold-r-normal--20-140-100-100-m-110-iso8859-1", "W31-Courier New Bold-18-0-500-n-t"},
    {"-adobe-courier-bold-r-normal--13-100-100-100-m-110-iso8859-1", "W31-Courier New-16-0-200-n-t"},
    {"-bitstream-prestige-medium-r-normal--19-160-72-72-m-110-iso8859-1", "W31-Courier New-17-10-600-n-t"},
    {"fixedsys", "W31-Fixedsys-10-12-500-n-t"},
    {"fixedsys(NT)", "W31-Fixedsys-10-2-500-n-t"},
};
static_assert(sizeof XFontAliasTable / sizeof XFontAliasTable[0] == 27);

struct StockFontName {
  const char* name;
  int stockObject;
};
constexpr StockFontName kStockFonts[] = {
    {"SYSTEM_FONT", w32::SYSTEM_FONT},       {"ANSI_FIXED_FONT", w32::ANSI_FIXED_FONT},
    {"OEM_FIXED_FONT", w32::OEM_FIXED_FONT}, {"ANSI_VAR_FONT", w32::ANSI_VAR_FONT},
    {"DEVICE_DEFAULT_FONT", w32::DEVICE_DEFAULT_FONT},
};

constexpr int kFaceWidth = w32::LF_FACESIZE - 1;
constexpr std::string_view kDescriptionMark = "W31";

// The records XLoadQueryFont made and XFreeFont has not freed: a context never draws with a freed one.
std::vector<XFontStruct*> gLiveFonts;

// The NT family's own faces for two names.
std::string SubstitutedName(const char* name) {
  std::string n = name != nullptr ? name : "";
  if (GetVersionClass() == 3 || GetVersionClass() == 4) {
    if (n == "9x15") return "9x15(NT)";
    if (n == "fixedsys") return "fixedsys(NT)";
  }
  return n;
}

int StockObjectOf(std::string_view name) {
  for (const StockFontName& s : kStockFonts)
    if (name == s.name) return s.stockObject;
  return -1;
}

// Fills the record from the alias table; false when the name is not in it.
bool LookUpAlias(XFontStruct& font) {
  for (const FontAlias& a : XFontAliasTable) {
    if (font.name != a.xName) continue;
    int stock = StockObjectOf(a.windowsFont);
    if (stock >= 0) {
      font.stock_font = stock;
    } else {
      font.description = a.windowsFont;
      font.described = 1;
    }
    return true;
  }
  return false;
}

// The next field of a description up to "-" (or its end); false when there is none left.
bool NextField(std::string_view& rest, std::string_view& field) {
  if (rest.data() == nullptr) return false;
  std::size_t dash = rest.find('-');
  field = rest.substr(0, dash);
  rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
  return true;
}

// A decimal field as the description gives it; a missing or unreadable one counts as 0.
bool NumberField(std::string_view& rest, long& value) {
  value = 0;
  std::string_view field;
  if (!NextField(rest, field) || field.empty()) return false;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) {
    value = 0;
    return false;
  }
  return true;
}

}  // namespace

bool IsLiveFont(const XFontStruct* font) {
  return font != nullptr && std::find(gLiveFonts.begin(), gLiveFonts.end(), font) != gLiveFonts.end();
}

void CreateW31Font(XFontStruct* font) {
  if (font == nullptr) return;
  w32::LOGFONT lf{};
  std::string_view rest = font->description;
  std::string_view mark, face, style;
  long height = 0, width = 0, weight = 0;
  bool complete = NextField(rest, mark);
  complete = NextField(rest, face) && complete;
  complete = NumberField(rest, height) && complete;
  complete = NumberField(rest, width) && complete;
  complete = NumberField(rest, weight) && complete;
  complete = NextField(rest, style) && complete;
  if (!complete) SpyPrintf("Incomplete font description [%s]\n", font->description.c_str());
  // The window system keeps 31 characters of a face.
  std::size_t n = std::min<std::size_t>(face.size(), kFaceWidth);
  std::copy_n(face.begin(), n, lf.lfFaceName);
  lf.lfFaceName[n] = '\0';
  lf.lfHeight = static_cast<w32::LONG>(std::clamp<long>(height, -32767, 32767));
  lf.lfWidth = static_cast<w32::LONG>(std::clamp<long>(width, -32767, 32767));
  lf.lfWeight = static_cast<w32::LONG>(std::clamp<long>(weight, 0, 1000));
  lf.lfItalic = !style.empty() && style.front() == 'i' ? 1 : 0;
  font->font_handle = w32::CreateFontIndirect(&lf);
}

XFontStruct* XLoadQueryFont(Display, const char* name) {
  auto* font = new XFontStruct;
  font->fid = font;
  font->name = SubstitutedName(name);
  if (font->name.find(kDescriptionMark) != std::string::npos) {
    font->description = font->name;
    font->described = 1;
  } else if (!LookUpAlias(*font)) {
    SpyPrintf("Couldn't find requested font in font table.\nSystem default font used instead.\n");
    font->stock_font = w32::SYSTEM_FONT;
  }
  ScreenDC dc;
  if (font->described != 0)
    CreateW31Font(font);
  else
    font->font_handle = w32::GetStockObject(font->stock_font);
  w32::HGDIOBJ old = w32::SelectObject(dc.Get(), font->font_handle);
  w32::TEXTMETRIC metrics{};
  if (w32::GetTextMetrics(dc.Get(), &metrics)) {
    font->descent = metrics.tmDescent;
    font->ascent = metrics.tmAscent;
    font->height = metrics.tmHeight;
  }
  if (old != 0) w32::SelectObject(dc.Get(), old);
  gLiveFonts.push_back(font);
  return font;
}

XFontStruct* LoadFont(Display display, const char* name, int) { return XLoadQueryFont(display, name); }

int FontHeight(const XFontStruct* font) { return font != nullptr ? font->ascent + font->descent : 0; }

void XFreeFont(Display, XFontStruct* font) {
  if (font == nullptr) return;
  auto it = std::find(gLiveFonts.begin(), gLiveFonts.end(), font);
  if (it == gLiveFonts.end()) return;
  gLiveFonts.erase(it);
  // A context that still names the font falls back to the default one rather than a freed record.
  for (GcRecord& gc : GcTable())
    if (gc.font == font) gc.font = nullptr;
  w32::DeleteObject(font->font_handle);
  delete font;
}

int XTextWidth(const XFontStruct* font, const char* text, int count) {
  if (text == nullptr || count <= 0) return 0;
  ScreenDC screen;
  w32::HDC dc = MeasureInPaintDC() ? PaintDC() : screen.Get();
  w32::HGDIOBJ old = IsLiveFont(font) ? w32::SelectObject(dc, font->font_handle) : 0;
  w32::SIZE size{};
  w32::GetTextExtentPoint32(dc, text, count, &size);
  if (old != 0) w32::SelectObject(dc, old);
  return static_cast<std::uint16_t>(size.cx);
}

void XFreeFontNames(char** names) {
  if (names == nullptr) return;
  for (char** n = names; *n != nullptr; ++n) std::free(*n);
  std::free(names);
}

void XFreeFontInfo(char** names, XFontStruct* info, int) {
  XFreeFontNames(names);
  // Only a record the layer made is the layer's to free.
  XFreeFont(kDisplayHandle, info);
}

}  // namespace tirmex::xl
