/*
 * Keeps pixels as one 32-bit value each in a contiguous, row-by-row array, for colour and
 * monochrome stores alike. ValueOf turns a colour into the stored form and Pixel turns it back,
 * while Value and SetValue handle the stored form directly. Single-pixel access checks its
 * coordinates; Fill and CopyFrom cut their area to the store first, because Row does no checking.
 */
#include "platform/win32/surface.hpp"

#include <algorithm>
#include <cstring>

namespace w32 {

namespace {
constexpr COLORREF kWhite = 0x00FFFFFFu;
constexpr COLORREF kColourBits = 0x00FFFFFFu;
}  // namespace

bool NearerWhite(COLORREF colour) {
  // Nearer white than black by Euclidean distance: sum((255 - c)^2) < sum(c^2) <=> 2 * sum(c) > 765.
  const unsigned sum = (colour & 0xFFu) + ((colour >> 8) & 0xFFu) + ((colour >> 16) & 0xFFu);
  // Grey 0x808080 sums to 384 and gives 768, so white; 0x7F7F7F gives 762, so black. 765 is odd,
  // so there is no tie.
  return 2 * sum > 765;
}

// If either side is not positive, both become 0. The array is sized from the members, so values_
// must stay declared after them.
Surface::Surface(int width, int height, SurfaceFormat format)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      format_(format),
      values_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {}

COLORREF Surface::Pixel(long long x, long long y) const {
  const std::uint32_t v = Value(x, y);
  if (IsMono()) return v != 0 ? kWhite : 0u;
  return v;
}

std::uint32_t Surface::Value(long long x, long long y) const {
  if (!Contains(x, y)) return 0;
  return values_[static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)];
}

void Surface::SetValue(long long x, long long y, std::uint32_t value) {
  if (!Contains(x, y)) return;
  values_[static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)] = value;
}

std::uint32_t Surface::ValueOf(COLORREF colour) const {
  if (IsMono()) return NearerWhite(colour) ? 1u : 0u;
  return colour & kColourBits;
}

void Surface::Fill(COLORREF colour) {
  const std::uint32_t v = ValueOf(colour);
  for (auto& p : values_) p = v;
}

void Surface::Fill(const RECT& rect, COLORREF colour) {
  const std::uint32_t v = ValueOf(colour);
  // After this cut an area outside the store has crossed limits and the loops do not run.
  const int left = std::max<int>(rect.left, 0), right = std::min<int>(rect.right, width_);
  const int top = std::max<int>(rect.top, 0), bottom = std::min<int>(rect.bottom, height_);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) Row(y)[x] = v;
  }
}

void Surface::Resize(int width, int height, COLORREF colour, bool keep) {
  // The new store is built apart and then replaces this one, so row pointers taken earlier must
  // not be used afterwards.
  Surface next(width, height, format_);
  next.Fill(colour);
  if (keep) next.CopyFrom(*this, RECT{0, 0, width_, height_}, 0, 0);
  *this = std::move(next);
}

void Surface::CopyFrom(const Surface& from, const RECT& source, int x, int y) {
  // Values of different formats do not mean the same thing, so nothing is copied.
  if (from.format_ != format_) return;
  // Source rows and columns that exist in the source and land inside this store.
  const long long dx = static_cast<long long>(x) - source.left, dy = static_cast<long long>(y) - source.top;
  // Limits are in source coordinates; -dx is the source column landing on column 0. Copying from
  // column 0 to x = -3 gives dx = -3 and starts at column 3.
  const long long left = std::max<long long>({source.left, 0, -dx});
  const long long top = std::max<long long>({source.top, 0, -dy});
  const long long right = std::min<long long>({source.right, from.width_, width_ - dx});
  const long long bottom = std::min<long long>({source.bottom, from.height_, height_ - dy});
  if (right <= left || bottom <= top) return;
  // Inside one store, rows move in the order that never overwrites a row still to be read.
  const bool bottom_first = &from == this && dy > 0;
  for (long long k = 0; k < bottom - top; ++k) {
    const long long sy = bottom_first ? bottom - 1 - k : top + k;
    const std::uint32_t* in = from.Row(static_cast<int>(sy)) + left;
    std::uint32_t* out = Row(static_cast<int>(sy + dy)) + (left + dx);
    // With dy = 0 inside one store, the two stretches of a row may overlap, which memmove allows
    // and memcpy does not.
    std::memmove(out, in, static_cast<std::size_t>(right - left) * sizeof(std::uint32_t));
  }
}

}  // namespace w32
