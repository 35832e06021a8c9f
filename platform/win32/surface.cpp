#include "platform/win32/surface.hpp"

namespace w32 {

namespace {
constexpr COLORREF kWhite = 0x00FFFFFFu;
constexpr COLORREF kColourBits = 0x00FFFFFFu;
}  // namespace

bool NearerWhite(COLORREF colour) {
  // Nearer white than black by Euclidean distance: sum((255 - c)^2) < sum(c^2) <=> 2 * sum(c) > 765.
  const unsigned sum = (colour & 0xFFu) + ((colour >> 8) & 0xFFu) + ((colour >> 16) & 0xFFu);
  return 2 * sum > 765;
}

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

}  // namespace w32
