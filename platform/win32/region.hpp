#pragma once
// A set of pixels as disjoint rectangles: the area where a window may draw (its rectangle, cut by
// its parents' client areas, the siblings above it and its own children) and the parts of it that
// drawing and erasing touch. Small by nature: a window has few overlapping neighbours.
#include <vector>

#include "platform/win32/win32_types.hpp"

namespace w32 {

bool IsRectEmpty(const RECT& r);
// The common part; empty (all zero) when they do not meet.
RECT IntersectRects(const RECT& a, const RECT& b);
// The smallest rectangle holding both; an empty one adds nothing.
RECT UnionRects(const RECT& a, const RECT& b);
RECT OffsetRectBy(const RECT& r, int dx, int dy);
bool PointInRect(const RECT& r, int x, int y);

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r);

  bool Empty() const { return rects_.empty(); }
  const std::vector<RECT>& Rects() const { return rects_; }
  // The smallest rectangle holding every pixel of the region.
  RECT Bounds() const;
  bool Contains(int x, int y) const;

  void Intersect(const RECT& r);
  void Subtract(const RECT& r);
  void Offset(int dx, int dy);

 private:
  std::vector<RECT> rects_;  // disjoint, none empty
};

}  // namespace w32
