#pragma once
// The fonts behind the stand-in's font objects: which DejaVu face and size a logical font maps to, and
// the glyphs of that face rendered once by FreeType in monochrome mode.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/gdi.hpp"

namespace w32::fonts {

enum class Face { Sans, SansBold, Mono, MonoBold };

// A mapped font: the face, the cell height (ascent + descent) in pixels, and whether it is slanted.
struct FontChoice {
  Face face = Face::Sans;
  int cell = 13;
  bool italic = false;
  bool operator<(const FontChoice& o) const {
    if (face != o.face) return face < o.face;
    if (cell != o.cell) return cell < o.cell;
    return italic < o.italic;
  }
};

// The mapping of CreateFontIndirect; it reads no file.
FontChoice ChooseFont(const LOGFONT& font);
// The stock fonts 10 to 14.
FontChoice StockFont(int index);

struct Glyph {
  int left = 0;     // ink origin right of the pen position
  int top = 0;      // ink rows above the baseline
  int width = 0;
  int rows = 0;
  int advance = 0;  // pen movement in pixels
  std::vector<std::uint8_t> ink;  // width x rows, 1 where the glyph is drawn
};

struct Metrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int average_width = 0;
  int max_width = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool fixed_pitch = false;
};

// A face at one size with its 256 glyphs (bytes without a glyph of their own get a box).
class FontInstance {
 public:
  const Metrics& GetMetrics() const { return metrics_; }
  const Glyph& GlyphOf(unsigned char byte) const { return glyphs_[byte]; }

 private:
  friend const FontInstance& Open(const FontChoice& choice);
  Metrics metrics_;
  std::vector<Glyph> glyphs_;
};

// The instance of a mapped font; the first call opens FreeType and every face file.
const FontInstance& Open(const FontChoice& choice);

void SetDirectory(const std::string& directory);

}  // namespace w32::fonts
