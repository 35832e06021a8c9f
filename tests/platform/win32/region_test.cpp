/*
 * Checks Region cuts and overlaps against pixel-by-pixel answers from PointInRect, and against
 * areas summed by Area.
 */
#include "platform/win32/region.hpp"

#include <gtest/gtest.h>

namespace {

using namespace w32;

// Adds the rectangles up separately, so overlapping ones would count shared pixels twice and give
// too large a sum.
long Area(const Region& r) {
  long a = 0;
  for (const RECT& x : r.Rects()) a += static_cast<long>(x.right - x.left) * (x.bottom - x.top);
  return a;
}

TEST(Region, SubtractAndIntersectKeepExactlyTheRightPixels) {
  struct Case {
    const char* what;
    RECT base, cut;
    long area;
  };
  const Case cases[] = {
      {"hole in the middle", {0, 0, 10, 10}, {3, 3, 6, 6}, 91},
      {"corner", {0, 0, 10, 10}, {8, 8, 20, 20}, 96},
      {"band across", {0, 0, 10, 10}, {-5, 4, 15, 5}, 90},
      {"everything", {0, 0, 10, 10}, {-1, -1, 11, 11}, 0},
      {"nothing shared", {0, 0, 10, 10}, {10, 0, 20, 10}, 100},
      {"empty cut", {0, 0, 10, 10}, {5, 5, 5, 9}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Region r(c.base);
    r.Subtract(c.cut);
    EXPECT_EQ(Area(r), c.area);
    // Looks two pixels past the base on each side to catch pixels added outside.
    for (int y = -2; y < 12; ++y)
      for (int x = -2; x < 12; ++x)
        EXPECT_EQ(r.Contains(x, y), PointInRect(c.base, x, y) && !PointInRect(c.cut, x, y)) << x << "," << y;
  }
  Region r(RECT{0, 0, 10, 10});
  r.Subtract(RECT{3, 3, 6, 6});
  r.Intersect(RECT{0, 0, 5, 5});
  // The 3 x 3 hole shares just 2 x 2 with the 5 x 5 that is kept.
  EXPECT_EQ(Area(r), 25 - 4);
  RECT b = r.Bounds();
  EXPECT_EQ(b.right, 5);
  EXPECT_EQ(b.bottom, 5);
  EXPECT_TRUE(Region(RECT{5, 5, 5, 9}).Empty());
}

}  // namespace
