// Text in the selected font: Latin-1 bytes, each a glyph of the mapped DejaVu face.
#include "platform/win32/gdi_state.hpp"

namespace w32 {

namespace {

using gdi::Box;
using gdi::Coord;
using gdi::DeviceContext;

// A context holds only the handle of its font, so the lookup is repeated on each call. nullptr
// means the handle names no font object now, and the callers then return 0.
const fonts::FontInstance* FontOf(const DeviceContext& dc) {
  const gdi::ObjectRecord* font = gdi::FindObject(dc.font, gdi::Kind::Font);
  if (font == nullptr) return nullptr;
  return &fonts::Open(font->font);
}

// Sums the advances, not the widths of the ink. The cast matters where char is signed: byte 0xE9
// would otherwise ask for glyph -23 instead of 233. A count of 0 never touches text, which may
// then be null.
Coord Extent(const fonts::FontInstance& font, const char* text, int count) {
  Coord width = 0;
  for (int i = 0; i < count; ++i) width += font.GlyphOf(static_cast<unsigned char>(text[i])).advance;
  return width;
}

}  // namespace

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface || count < 0 || (text == nullptr && count > 0)) return 0;
  const fonts::FontInstance* font = FontOf(*dc);
  if (font == nullptr) return 0;
  const fonts::Metrics& m = font->GetMetrics();
  const raster::ClipArea& clip = gdi::ClipOf(*dc);
  const Box bounds = clip.Bounds();
  Surface& surface = *dc->surface;
  const Coord left = gdi::StoreX(*dc, x), top = gdi::StoreY(*dc, y);
  // y names the top of the text cell. With top 10 and ascent 12 the baseline is 22, and a glyph
  // whose top is 9 starts at row 13.
  const Coord baseline = top + m.ascent;

  if (dc->bk_mode == OPAQUE) {
    // The whole cell is filled before the first glyph, since ink may reach outside its own advance
    // and a fill per glyph would wipe its neighbour's.
    raster::PixelWriter ground(surface, clip, surface.ValueOf(dc->bk_colour), false, &dc->drawn);
    const Box cell = raster::Intersect(Box{left, top, left + Extent(*font, text, count), top + m.height}, bounds);
    for (Coord yy = cell.top; yy < cell.bottom; ++yy) ground.Span(yy, cell.left, cell.right);
  }
  raster::PixelWriter ink(surface, clip, surface.ValueOf(dc->text_colour), false, &dc->drawn);
  Coord pen = left;
  for (int i = 0; i < count; ++i) {
    // Glyphs past the right edge cannot reach back into view.
    if (pen - 2 * m.max_width > bounds.right) break;
    const fonts::Glyph& g = font->GlyphOf(static_cast<unsigned char>(text[i]));
    const Coord gx = pen + g.left, gy = baseline - g.top;
    // Only skips glyphs wholly outside the clip's bounding box; the clip itself was handed to the
    // writer for the single points.
    if (gx + g.width > bounds.left && gx < bounds.right && gy + g.rows > bounds.top && gy < bounds.bottom) {
      for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.width; ++c) {
          if (g.ink[static_cast<std::size_t>(r) * g.width + c] != 0) ink.Point(gx + c, gy + r);
        }
      }
    }
    // Skipped glyphs advance the pen too, or the rest of the line would shift.
    pen += g.advance;
  }
  return 1;
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) return 0;
  const fonts::FontInstance* font = FontOf(*dc);
  if (font == nullptr) return 0;
  const Coord width = Extent(*font, text, count);
  // Capped before narrowing, so that a very long text cannot come out as a negative width.
  size->cx = static_cast<std::int32_t>(std::min<Coord>(width, 0x7FFFFFFF));
  size->cy = font->GetMetrics().height;
  return 1;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || metrics == nullptr) return 0;
  const fonts::FontInstance* font = FontOf(*dc);
  if (font == nullptr) return 0;
  const fonts::Metrics& m = font->GetMetrics();
  *metrics = TEXTMETRIC{};
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  metrics->tmInternalLeading = m.internal_leading;
  metrics->tmExternalLeading = 0;
  metrics->tmAveCharWidth = m.average_width;
  metrics->tmMaxCharWidth = m.max_width;
  metrics->tmWeight = m.weight;
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFF;
  metrics->tmDefaultChar = 0x1F;
  metrics->tmBreakChar = 0x20;
  metrics->tmItalic = m.italic ? 1 : 0;
  // As in Win32, the low bit marks a font whose characters differ in width.
  metrics->tmPitchAndFamily = m.fixed_pitch ? 0 : 1;
  return 1;
}

}  // namespace w32
