#include "platform/win32/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "platform/loaded_library.hpp"

namespace w32::fonts {

namespace {

constexpr const char* kFaceFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
                                      "DejaVuSansMono-Bold.ttf"};
constexpr int kFaceCount = 4;

// Cells: the smallest size, the fixed system face's size, and a ceiling that keeps a glyph small.
constexpr int kSmallestCell = 13;
constexpr int kSmallestAskedCell = 8;
constexpr int kFixedSystemCell = 15;
constexpr int kLargestCell = 400;
// DejaVu's cell is 2384 font units for an em of 2048: a negative height (the em) becomes a cell this way.
constexpr int kCellUnits = 2384;
constexpr int kEmUnits = 2048;
// Weight from which a face is bold.
constexpr int kBoldWeight = 600;
// Slant of the italic faces (x moves by this much of y), in 16.16 fixed point.
constexpr FT_Fixed kItalicShear = 0x3333;  // 0.2

// Faces the window layer names; every other face is proportional.
constexpr std::string_view kFixedPitchFaces[] = {"courier new", "courier", "fixedsys"};
constexpr std::string_view kFixedSystemFace = "fixedsys";

// FreeType's entry points, from the system's library, opened with the first text call: a batch
// session never loads it (nor the libraries it brings).
struct FreeType {
  platform::LoadedLibrary library;
  decltype(&::FT_Init_FreeType) Init = nullptr;
  decltype(&::FT_New_Face) NewFace = nullptr;
  decltype(&::FT_Get_Sfnt_Table) GetSfntTable = nullptr;
  decltype(&::FT_Get_Char_Index) GetCharIndex = nullptr;
  decltype(&::FT_Load_Char) LoadChar = nullptr;
  decltype(&::FT_Set_Pixel_Sizes) SetPixelSizes = nullptr;
  decltype(&::FT_Set_Transform) SetTransform = nullptr;

  bool Load(std::string* failure) {
    return library.Open("libfreetype.so.6", failure) && library.Find("FT_Init_FreeType", Init, failure) &&
           library.Find("FT_New_Face", NewFace, failure) && library.Find("FT_Get_Sfnt_Table", GetSfntTable, failure) &&
           library.Find("FT_Get_Char_Index", GetCharIndex, failure) && library.Find("FT_Load_Char", LoadChar, failure) &&
           library.Find("FT_Set_Pixel_Sizes", SetPixelSizes, failure) &&
           library.Find("FT_Set_Transform", SetTransform, failure);
  }
};
FreeType ft;

struct FaceStore {
  std::string directory = "/usr/share/fonts/truetype/dejavu";
  FT_Library library = nullptr;
  FT_Face faces[kFaceCount] = {};
  bool opened = false;
  std::map<FontChoice, std::unique_ptr<FontInstance>> instances;
};

FaceStore& Store() {
  static FaceStore store;
  return store;
}

[[noreturn]] void StopForMissingFont(const std::string& path) {
  std::fprintf(stderr, "tirmex: cannot read the font file %s: install the package fonts-dejavu-core\n",
               path.c_str());
  std::exit(1);
}

// Opens FreeType and the four faces at the first text call: a session that never draws text never
// reads them, and a missing file stops the program at once rather than leaving windows without letters.
void OpenFaces() {
  FaceStore& s = Store();
  if (s.opened) return;
  std::string failure;
  if (!ft.Load(&failure)) {
    std::fprintf(stderr, "tirmex: the FreeType library could not be loaded: %s\n", failure.c_str());
    std::exit(1);
  }
  if (ft.Init(&s.library) != 0) {
    std::fprintf(stderr, "tirmex: the FreeType library could not start\n");
    std::exit(1);
  }
  for (int i = 0; i < kFaceCount; ++i) {
    const std::string path = s.directory + "/" + kFaceFiles[i];
    if (ft.NewFace(s.library, path.c_str(), 0, &s.faces[i]) != 0) StopForMissingFont(path);
  }
  s.opened = true;
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The design units of a face's cell: the Windows ascent and descent of its OS/2 table.
void CellUnits(FT_Face face, int& ascent, int& descent) {
  const auto* os2 = static_cast<const TT_OS2*>(ft.GetSfntTable(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  } else {
    ascent = face->ascender;
    descent = -face->descender;
  }
  if (ascent + descent <= 0) {
    ascent = kEmUnits * 4 / 5;
    descent = kEmUnits / 5;
  }
}

Glyph BoxGlyph(int advance, int ppem) {
  // An outline box the height of a capital, inside the advance.
  Glyph g;
  g.advance = advance;
  g.left = 1;
  g.width = std::max(1, advance - 2);
  g.rows = std::max(2, (ppem * 7 + 5) / 10);
  g.top = g.rows;
  g.ink.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
  for (int y = 0; y < g.rows; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (y == 0 || y == g.rows - 1 || x == 0 || x == g.width - 1) g.ink[y * g.width + x] = 1;
    }
  }
  return g;
}

// Renders one glyph; false when the face has none for the byte.
bool RenderGlyph(FT_Face face, unsigned char byte, Glyph& g) {
  if (byte < 0x20 || ft.GetCharIndex(face, byte) == 0) return false;
  if (ft.LoadChar(face, byte, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
    return false;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.ink.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return g.width == 0 || g.rows == 0;
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      g.ink[y * g.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return true;
}

}  // namespace

FontChoice ChooseFont(const LOGFONT& font) {
  FontChoice c;
  const std::string_view raw(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  std::string name = Lowered(Trimmed(raw));
  bool bold = font.lfWeight >= kBoldWeight;
  // "Courier New Bold" is Courier New in bold.
  constexpr std::string_view kBoldSuffix = "bold";
  if (name.size() >= kBoldSuffix.size() &&
      name.compare(name.size() - kBoldSuffix.size(), kBoldSuffix.size(), kBoldSuffix) == 0) {
    bold = true;
    name = std::string(Trimmed(std::string_view(name).substr(0, name.size() - kBoldSuffix.size())));
  }
  bool fixed = false;
  for (std::string_view f : kFixedPitchFaces) fixed = fixed || name == f;
  c.face = fixed ? (bold ? Face::MonoBold : Face::Mono) : (bold ? Face::SansBold : Face::Sans);
  c.italic = font.lfItalic != 0;

  // A positive height is the cell; a negative one the em.
  long long cell = font.lfHeight;
  if (cell < 0) cell = (-cell * kCellUnits + kEmUnits / 2) / kEmUnits;
  if (cell < kSmallestAskedCell) cell = kSmallestCell;
  if (cell > kLargestCell) cell = kLargestCell;
  // The fixed system face comes in one size only.
  if (name == kFixedSystemFace) cell = kFixedSystemCell;
  c.cell = static_cast<int>(cell);
  return c;
}

FontChoice StockFont(int index) {
  switch (index) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      return FontChoice{Face::SansBold, 16, false};
    case ANSI_VAR_FONT:
      return FontChoice{Face::Sans, 13, false};
    default:  // OEM_FIXED_FONT, ANSI_FIXED_FONT
      return FontChoice{Face::Mono, 13, false};
  }
}

const FontInstance& Open(const FontChoice& choice) {
  OpenFaces();
  FaceStore& s = Store();
  auto& slot = s.instances[choice];
  if (slot) return *slot;
  slot = std::make_unique<FontInstance>();
  FontInstance& font = *slot;

  FT_Face face = s.faces[static_cast<int>(choice.face)];
  int units_up = 0, units_down = 0;
  CellUnits(face, units_up, units_down);
  const int units = units_up + units_down;
  const int cell = choice.cell;
  const int ppem = std::max(1, (cell * face->units_per_EM + units / 2) / units);

  Metrics& m = font.metrics_;
  m.height = cell;
  m.ascent = (cell * units_up + units / 2) / units;
  m.descent = cell - m.ascent;
  m.internal_leading = std::max(0, cell - ppem);
  m.weight = (choice.face == Face::SansBold || choice.face == Face::MonoBold) ? FW_BOLD : FW_NORMAL;
  m.italic = choice.italic;
  m.fixed_pitch = choice.face == Face::Mono || choice.face == Face::MonoBold;

  ft.SetPixelSizes(face, 0, static_cast<FT_UInt>(ppem));
  FT_Matrix shear{0x10000, choice.italic ? kItalicShear : 0, 0, 0x10000};
  ft.SetTransform(face, &shear, nullptr);

  font.glyphs_.resize(256);
  std::vector<bool> missing(256, false);
  for (int b = 0; b < 256; ++b) {
    missing[b] = !RenderGlyph(face, static_cast<unsigned char>(b), font.glyphs_[b]);
  }
  ft.SetTransform(face, nullptr, nullptr);

  const auto* os2 = static_cast<const TT_OS2*>(ft.GetSfntTable(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->xAvgCharWidth > 0) {
    m.average_width = (os2->xAvgCharWidth * ppem + face->units_per_EM / 2) / face->units_per_EM;
  } else {
    m.average_width = font.glyphs_['x'].advance;
  }
  m.average_width = std::max(1, m.average_width);
  const int box_advance = m.fixed_pitch ? font.glyphs_['0'].advance : m.average_width;
  for (int b = 0; b < 256; ++b) {
    if (missing[b]) font.glyphs_[b] = BoxGlyph(std::max(3, box_advance), ppem);
    m.max_width = std::max(m.max_width, font.glyphs_[b].advance);
  }
  return font;
}

void SetDirectory(const std::string& directory) { Store().directory = directory; }

}  // namespace w32::fonts

namespace w32 {
void SetFontDirectory(const std::string& directory) { fonts::SetDirectory(directory); }
}  // namespace w32
