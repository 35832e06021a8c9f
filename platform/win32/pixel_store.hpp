#pragma once
// The 24-bit pixels of one top-level window (frame included) or of the headless screen. A pixel is a
// COLORREF value, 0x00BBGGRR (red in the low byte, as the window layer's pixel values are), rows top
// down, `width` pixels each. Every write is clipped to the store.
#include <cstdint>
#include <vector>

#include "platform/win32/region.hpp"
#include "platform/win32/win32_types.hpp"

namespace w32 {

struct PixelStore {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;

  // Resizes to w x h filled with `colour`; with keep, the part that both sizes share keeps its pixels.
  void Resize(int w, int h, COLORREF colour, bool keep);
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  COLORREF At(int x, int y) const { return Inside(x, y) ? pixels[Index(x, y)] : 0; }
  void Set(int x, int y, COLORREF c) {
    if (Inside(x, y)) pixels[Index(x, y)] = c;
  }
  void Fill(const RECT& r, COLORREF c);
  void Fill(const Region& area, COLORREF c);
  // Copies `from` (the rectangle src of it) with its top left corner at (x, y) of this store.
  void CopyFrom(const PixelStore& from, const RECT& src, int x, int y);

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  }
};

}  // namespace w32
