/*
 * Resizes, fills and copies the pixel rectangles of a store, clipping first so that the inner
 * loops need no bounds checks of their own for writing.
 */
#include "platform/win32/pixel_store.hpp"

#include <algorithm>

namespace w32 {

void PixelStore::Resize(int w, int h, COLORREF colour, bool keep) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  std::vector<COLORREF> next(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour);
  if (keep) {
    int cw = std::min(w, width), ch = std::min(h, height);
    for (int y = 0; y < ch; ++y)
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(Index(0, y)), cw,
                  next.begin() + static_cast<std::ptrdiff_t>(y) * w);
  }
  // The copy above reads the old rows through Index, which uses the old width, so the size changes
  // only afterwards.
  pixels.swap(next);
  width = w;
  height = h;
}

void PixelStore::Fill(const RECT& r, COLORREF c) {
  RECT f = IntersectRects(r, RECT{0, 0, width, height});
  for (int y = f.top; y < f.bottom; ++y)
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(Index(f.left, y)), f.right - f.left, c);
}

void PixelStore::Fill(const Region& area, COLORREF c) {
  for (const RECT& r : area.Rects()) Fill(r, c);
}

void PixelStore::CopyFrom(const PixelStore& from, const RECT& src, int x, int y) {
  RECT s = IntersectRects(src, RECT{0, 0, from.width, from.height});
  RECT d = IntersectRects(OffsetRectBy(s, x - src.left, y - src.top), RECT{0, 0, width, height});
  // Taken from the unclipped src, so clipping shifts nothing: with src.left = -5 and x = 10, dx is
  // -15 and source column 0 lands in column 15.
  int dx = src.left - x, dy = src.top - y;  // destination to source
  for (int row = d.top; row < d.bottom; ++row)
    for (int col = d.left; col < d.right; ++col) pixels[Index(col, row)] = from.At(col + dx, row + dy);
}

}  // namespace w32
