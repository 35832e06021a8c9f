#pragma once
// A pixel store that device contexts draw into: a top-level window's pixels, the screen, a bitmap.
// A colour store keeps one colour value per pixel (red in the low byte, then green, then blue); a
// monochrome store keeps one bit per pixel, 0 black and 1 white. Stores are shared between the bitmap
// or window that owns them and the device contexts drawing into them, so a store outlives every
// context that still holds it.
#include <cstdint>
#include <vector>

#include "platform/win32/win32_types.hpp"

namespace w32 {

enum class SurfaceFormat { Colour24, Mono1 };

// A colour is white in a monochrome store when it lies nearer white than black (the sum of its
// components above half of 3 x 255).
bool NearerWhite(COLORREF colour);

class Surface {
 public:
  // Negative sizes give an empty store; the caller bounds the size.
  Surface(int width, int height, SurfaceFormat format);

  int Width() const { return width_; }
  int Height() const { return height_; }
  SurfaceFormat Format() const { return format_; }
  bool IsMono() const { return format_ == SurfaceFormat::Mono1; }
  bool Contains(long long x, long long y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }

  // The pixel as a colour (black or white in a monochrome store); black outside the store.
  COLORREF Pixel(long long x, long long y) const;
  // The stored value (a colour, or the bit of a monochrome store); 0 outside the store.
  std::uint32_t Value(long long x, long long y) const;
  // Stores a value; nothing outside the store.
  void SetValue(long long x, long long y, std::uint32_t value);
  // The value that a colour takes in this store.
  std::uint32_t ValueOf(COLORREF colour) const;
  // Every pixel in one colour.
  void Fill(COLORREF colour);
  // The part of a rectangle inside the store in one colour.
  void Fill(const RECT& rect, COLORREF colour);
  // New size, every pixel in `colour`; with keep, the part both sizes share keeps its pixels. The format
  // stays.
  void Resize(int width, int height, COLORREF colour, bool keep);
  // Copies the rectangle `source` of another store of the same format with its top-left corner at
  // (x, y); only pixels that exist in both stores move.
  void CopyFrom(const Surface& from, const RECT& source, int x, int y);

  // One row of stored values, Width() long; rows are contiguous. The caller keeps 0 <= y < Height().
  std::uint32_t* Row(int y) { return values_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const {
    return values_.data() + static_cast<std::size_t>(y) * width_;
  }

 private:
  int width_;
  int height_;
  SurfaceFormat format_;
  std::vector<std::uint32_t> values_;
};

}  // namespace w32
