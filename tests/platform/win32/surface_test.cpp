#include "platform/win32/surface.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace {

using w32::COLORREF;
using w32::RECT;
using w32::RGB;
using w32::Surface;
using w32::SurfaceFormat;

// A store whose every pixel tells where it was: (x, y) as the colour x + 256 y.
Surface Numbered(int w, int h) {
  Surface s(w, h, SurfaceFormat::Colour24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s.SetValue(x, y, static_cast<COLORREF>(x + 256 * y));
  }
  return s;
}

TEST(Surface, FillResizeAndCopyStayInside) {
  Surface s(6, 4, SurfaceFormat::Colour24);
  s.Fill(RECT{-100, 1, 3, INT_MAX}, RGB(1, 2, 3));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.Pixel(x, y), (x < 3 && y >= 1) ? RGB(1, 2, 3) : 0u) << x << y;
  }
  EXPECT_EQ(s.Pixel(-1, 0), 0u);
  EXPECT_EQ(s.Pixel(6, 0), 0u);
  s.SetValue(6, 0, 7);  // outside: ignored

  // Growing keeps the shared part and fills the rest; shrinking keeps the top-left.
  Surface n = Numbered(4, 3);
  n.Resize(6, 5, RGB(9, 9, 9), true);
  EXPECT_EQ(n.Width(), 6);
  EXPECT_EQ(n.Height(), 5);
  EXPECT_EQ(n.Pixel(3, 2), static_cast<COLORREF>(3 + 256 * 2));
  EXPECT_EQ(n.Pixel(4, 2), RGB(9, 9, 9));
  EXPECT_EQ(n.Pixel(0, 3), RGB(9, 9, 9));
  n.Resize(2, 2, 0, true);
  EXPECT_EQ(n.Pixel(1, 1), static_cast<COLORREF>(1 + 256));
  n.Resize(3, 3, RGB(4, 4, 4), false);
  EXPECT_EQ(n.Pixel(1, 1), RGB(4, 4, 4));
  n.Resize(-3, 5, 0, true);
  EXPECT_EQ(n.Width(), 0);
  EXPECT_EQ(n.Height(), 0);

  // Copies between stores: only pixels present in both move.
  struct Copy {
    RECT source;
    int x, y;
    int probe_x, probe_y;  // in the target
    long expected;         // source pixel number, or -1 for untouched
  };
  const Copy copies[] = {
      {{1, 1, 3, 3}, 0, 0, 0, 0, 1 + 256},
      {{1, 1, 3, 3}, 0, 0, 2, 0, -1},
      {{-2, -2, 2, 2}, 0, 0, 2, 2, 0},  // source corner outside: lands shifted
      {{-2, -2, 2, 2}, 0, 0, 1, 1, -1},
      {{0, 0, 5, 5}, 3, 3, 4, 4, 1 + 256},
      {{0, 0, 5, 5}, INT_MIN, 0, 0, 0, -1},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, 3, 3, -1},  // its pixel 0 would land 2^31 away
      {{0, 0, INT_MAX, INT_MAX}, 0, 0, 3, 3, 3 + 3 * 256},
  };
  for (const Copy& c : copies) {
    Surface target(5, 5, SurfaceFormat::Colour24);
    target.Fill(RGB(0, 0, 0xEE));
    const Surface source = Numbered(5, 5);
    target.CopyFrom(source, c.source, c.x, c.y);
    EXPECT_EQ(target.Pixel(c.probe_x, c.probe_y), c.expected < 0 ? RGB(0, 0, 0xEE) : static_cast<COLORREF>(c.expected))
        << c.source.left << "," << c.source.top << " to " << c.x << "," << c.y;
  }
  // Stores of different formats do not mix.
  Surface mono(5, 5, SurfaceFormat::Mono1);
  mono.CopyFrom(Numbered(5, 5), RECT{0, 0, 5, 5}, 0, 0);
  EXPECT_EQ(mono.Value(1, 1), 0u);
}

TEST(Surface, CopyInsideOneStoreKeepsItsRows) {
  for (int shift : {-2, -1, 1, 2}) {
    SCOPED_TRACE(shift);
    Surface s = Numbered(6, 8);
    s.CopyFrom(s, RECT{0, 2, 6, 6}, shift, 2 + shift);
    for (int y = 2; y < 6; ++y) {
      for (int x = 0; x < 6; ++x) {
        const int tx = x + shift, ty = y + shift;
        if (tx < 0 || tx >= 6) continue;
        EXPECT_EQ(s.Pixel(tx, ty), static_cast<COLORREF>(x + 256 * y)) << x << "," << y;
      }
    }
  }
}

}  // namespace
