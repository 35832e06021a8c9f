// Block copies between contexts: the window layer's plane copies and exclusive-or text depend on how a
// monochrome source takes the target's colours.
#include <vector>

#include "platform/win32/gdi_state.hpp"

namespace w32 {

namespace {

using gdi::Box;
using gdi::Coord;
using gdi::DeviceContext;

// The value a source pixel takes in the target store.
std::uint32_t Converted(std::uint32_t value, const DeviceContext& source, const DeviceContext& target) {
  const bool from_mono = source.surface->IsMono(), to_mono = target.surface->IsMono();
  if (from_mono == to_mono) return value;
  // 0 bits take the target's text colour and 1 bits its background colour.
  if (from_mono) return target.surface->ValueOf(value != 0 ? target.bk_colour : target.text_colour);
  // Pixels of the source's background colour become 1 bits, all others 0.
  return value == (source.bk_colour & 0x00FFFFFFu) ? 1u : 0u;
}

}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int xs, int ys, DWORD rop) {
  DeviceContext* target = gdi::FindContext(hdc);
  DeviceContext* from = gdi::FindContext(source);
  if (target == nullptr || from == nullptr || !target->surface || !from->surface) return 0;
  if (width <= 0 || height <= 0) return 1;
  const Coord tx = gdi::StoreX(*target, x), ty = gdi::StoreY(*target, y);
  const Coord sx = gdi::StoreX(*from, xs), sy = gdi::StoreY(*from, ys);
  const raster::ClipArea& clip = gdi::ClipOf(*target);
  // Target pixels that are inside the clip bounds and have a source pixel.
  Box area{tx, ty, tx + raster::CutCoord(width), ty + raster::CutCoord(height)};
  area = raster::Intersect(area, clip.Bounds());
  area = raster::Intersect(area, Box{tx - sx, ty - sy, tx - sx + from->surface->Width(),
                                     ty - sy + from->surface->Height()});
  if (area.Empty()) return 1;

  // Everything is read before anything is written, so a copy inside one store (a scroll) keeps its rows.
  const Coord w = area.right - area.left, h = area.bottom - area.top;
  std::vector<std::uint32_t> block(static_cast<std::size_t>(w * h));
  for (Coord r = 0; r < h; ++r) {
    const std::uint32_t* row = from->surface->Row(static_cast<int>(area.top + r - ty + sy));
    for (Coord c = 0; c < w; ++c) {
      block[static_cast<std::size_t>(r * w + c)] = Converted(row[area.left + c - tx + sx], *from, *target);
    }
  }
  const bool invert = rop == SRCINVERT;
  Surface& out = *target->surface;
  for (Coord r = 0; r < h; ++r) {
    const Coord yy = area.top + r;
    if (yy < 0 || yy >= out.Height()) continue;
    std::uint32_t* row = out.Row(static_cast<int>(yy));
    clip.ForEachPiece(yy, area.left, area.right, [&](Coord a, Coord e) {
      a = std::max<Coord>(a, 0);
      e = std::min<Coord>(e, out.Width());
      for (Coord xx = a; xx < e; ++xx) {
        const std::uint32_t v = block[static_cast<std::size_t>(r * w + (xx - area.left))];
        row[xx] = invert ? (row[xx] ^ v) : v;
      }
      raster::Widen(target->drawn, yy, a, e);
    });
  }
  return 1;
}

}  // namespace w32
