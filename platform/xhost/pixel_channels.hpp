#pragma once
// The colour channels of a TrueColor visual: where each channel's bits lie in a pixel, and an 8-bit
// component put into or taken out of them.
#include <cstdint>

namespace xhost {

struct Channel {
  int shift = 0;
  int bits = 0;
};

inline Channel ChannelOf(unsigned long mask) {
  Channel c;
  if (mask == 0) return c;
  while ((mask & 1) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  while ((mask & 1) != 0) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

inline std::uint32_t Place(int value8, const Channel& c) {
  std::uint32_t v = static_cast<std::uint32_t>(value8 & 0xFF);
  v = c.bits <= 8 ? v >> (8 - c.bits) : v << (c.bits - 8);
  return v << c.shift;
}

inline int Take(unsigned long pixel, const Channel& c) {
  unsigned long v = (pixel >> c.shift) & ((1ul << c.bits) - 1);
  return static_cast<int>(c.bits >= 8 ? v >> (c.bits - 8) : v << (8 - c.bits));
}

}  // namespace xhost
