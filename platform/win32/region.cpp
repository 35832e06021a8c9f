/*
 * Rectangle arithmetic on half-open rectangles, and a Region that keeps its pixels as a list of
 * them. Intersect and Subtract build a new list and swap it in, dropping empty results, so the
 * rectangles stay disjoint and none is empty.
 */
#include "platform/win32/region.hpp"

#include <algorithm>

namespace w32 {

bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return IsRectEmpty(r) ? RECT{} : r;
}

RECT UnionRects(const RECT& a, const RECT& b) {
  if (IsRectEmpty(a)) return IsRectEmpty(b) ? RECT{} : b;
  if (IsRectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT OffsetRectBy(const RECT& r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool PointInRect(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

Region::Region(const RECT& r) {
  // An empty rectangle gives an empty region, so Empty() needs to check only the list.
  if (!IsRectEmpty(r)) rects_.push_back(r);
}

RECT Region::Bounds() const {
  RECT b{};
  // UnionRects ignores the empty starting value, so the origin is not drawn into the bounds.
  for (const RECT& r : rects_) b = UnionRects(b, r);
  return b;
}

bool Region::Contains(int x, int y) const {
  return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) { return PointInRect(r, x, y); });
}

void Region::Intersect(const RECT& clip) {
  std::vector<RECT> kept;
  for (const RECT& r : rects_) {
    RECT i = IntersectRects(r, clip);
    if (!IsRectEmpty(i)) kept.push_back(i);
  }
  rects_.swap(kept);
}

void Region::Subtract(const RECT& cut) {
  if (IsRectEmpty(cut)) return;
  std::vector<RECT> kept;
  for (const RECT& r : rects_) {
    RECT i = IntersectRects(r, cut);
    if (IsRectEmpty(i)) {
      kept.push_back(r);
      continue;
    }
    // Up to four pieces around the cut: full-width bands above and below, then the sides.
    if (r.top < i.top) kept.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) kept.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) kept.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) kept.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  rects_.swap(kept);
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects_) r = OffsetRectBy(r, dx, dy);
}

}  // namespace w32
