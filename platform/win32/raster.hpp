#pragma once
// Scan conversion of the GDI figures in store coordinates, shared by the drawing and text calls.
// Every routine walks only the rows and columns inside the clip area's bounds, so a figure a million
// pixels wide costs no more than one the size of the store.
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/win32/surface.hpp"

namespace w32::raster {

using Coord = long long;

// Coordinates beyond this are cut to it: far outside any store, and small enough that products of two
// coordinates stay exact in 64 bits.
constexpr Coord kCoordLimit = Coord{1} << 27;
Coord CutCoord(Coord v);

// Half-open box: left <= x < right, top <= y < bottom.
struct Box {
  Coord left = 0;
  Coord top = 0;
  Coord right = 0;
  Coord bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};
Box Intersect(const Box& a, const Box& b);
// The pairwise intersections of two lists of boxes, empty ones dropped.
std::vector<Box> Intersect(const std::vector<Box>& a, const std::vector<Box>& b);

// Where a context may draw in its store: boxes that may overlap, and their bounds.
class ClipArea {
 public:
  ClipArea() = default;
  explicit ClipArea(std::vector<Box> boxes);
  const Box& Bounds() const { return bounds_; }
  const std::vector<Box>& Boxes() const { return boxes_; }
  bool Contains(Coord x, Coord y) const;
  // Calls f(x0, x1) for the clipped pieces of the row span x0 <= x < x1; overlapping boxes never give a
  // pixel twice.
  template <class F>
  void ForEachPiece(Coord y, Coord x0, Coord x1, F&& f) const;

 private:
  std::vector<Box> boxes_;
  Box bounds_;
};

// Widens `box` to hold the row span x0 <= x < x1 of row y.
void Widen(Box& box, Coord y, Coord x0, Coord x1);

// Writes values into a store through a clip area, copying or combining by exclusive or. With `drawn`,
// every pixel written widens that box, so that a window's host learns which part to show again.
class PixelWriter {
 public:
  PixelWriter(Surface& surface, const ClipArea& clip, std::uint32_t value, bool exclusive_or,
              Box* drawn = nullptr)
      : surface_(surface), clip_(clip), value_(value), xor_(exclusive_or), drawn_(drawn) {}
  void Point(Coord x, Coord y);
  void Span(Coord y, Coord x0, Coord x1);  // x0 <= x < x1

 private:
  Surface& surface_;
  const ClipArea& clip_;
  std::uint32_t value_;
  bool xor_;
  Box* drawn_;
};

// A set of pixels kept as sorted, disjoint row spans; a figure gathers its pixels here when parts of
// it overlap, so that an exclusive-or drawing touches each pixel once.
class SpanSet {
 public:
  void Add(Coord y, Coord x0, Coord x1);  // x0 <= x < x1
  void AddPoint(Coord x, Coord y) { Add(y, x, x + 1); }
  bool Contains(Coord x, Coord y) const;
  // This set without the pixels of `other`.
  SpanSet Without(const SpanSet& other) const;
  void Paint(PixelWriter& writer) const;
  bool Empty() const { return rows_.empty(); }
  // f(y, x0, x1) for every span, rows from the top.
  template <class F>
  void ForEachSpan(F&& f) const {
    Normalise();
    for (const auto& [y, spans] : rows_) {
      for (const auto& s : spans) f(y, s.first, s.second);
    }
  }

 private:
  void Normalise() const;
  mutable std::map<Coord, std::vector<std::pair<Coord, Coord>>> rows_;
  mutable bool dirty_ = false;
};

// The pixels of a one-pixel line from (x0, y0) to (x1, y1) without its end point: f(x, y, step) with
// step counted from the start, only for pixels inside `bounds`.
template <class F>
void StepLine(Coord x0, Coord y0, Coord x1, Coord y1, const Box& bounds, F&& f);

// Dash patterns of the cosmetic pens, in pixels on then off.
struct DashPattern {
  int on;
  int off;
};
constexpr DashPattern kDash{18, 6};
constexpr DashPattern kDot{3, 3};

// The columns of row y covered by a round-ended stroke of the given width around the segment from a to
// b (pixel centres; ties go to the top and left). False when the row misses the stroke.
bool StrokeRow(double ax, double ay, double bx, double by, double width, Coord y, Coord& x0, Coord& x1);

// The columns of row y inside the ellipse of the bounding box (pixel centres inside); x0 <= x < x1.
bool EllipseRow(const Box& box, Coord y, Coord& x0, Coord& x1);
// The ellipse's own pixels: inside it with a 4-neighbour outside it.
void EllipseOutline(const Box& box, const Box& rows, SpanSet& out);

// Rays from the centre of a box, counter-clockwise from `start` to `end`, in doubled coordinates so a
// half-pixel centre stays exact. Equal directions (or a ray of length 0) take the whole turn.
class Sector {
 public:
  Sector(const Box& box, Coord xs, Coord ys, Coord xe, Coord ye);
  bool Whole() const { return whole_; }
  bool ContainsPixel(Coord x, Coord y) const;
  // Where the start and end rays meet the ellipse through the outline's pixels (pixel coordinates).
  std::pair<double, double> StartOnEllipse() const { return OnEllipse(sx_, sy_); }
  std::pair<double, double> EndOnEllipse() const { return OnEllipse(ex_, ey_); }
  std::pair<double, double> Centre() const;

 private:
  std::pair<double, double> OnEllipse(Coord dx, Coord dy) const;
  Box box_;
  Coord cx2_, cy2_;  // doubled centre
  Coord sx_, sy_, ex_, ey_;
  bool whole_;
};

// The interior of a polygon by the alternate (even-odd) rule, sampled at the pixels' own points (so a
// square from (10, 10) to (20, 20) covers 10 to 19), only inside `bounds`.
void PolygonInterior(const std::vector<std::pair<Coord, Coord>>& points, const Box& bounds, SpanSet& out);

// ---- template bodies ----

template <class F>
void ClipArea::ForEachPiece(Coord y, Coord x0, Coord x1, F&& f) const {
  if (y < bounds_.top || y >= bounds_.bottom) return;
  if (boxes_.size() == 1) {
    const Box& b = boxes_[0];
    Coord a = x0 < b.left ? b.left : x0;
    Coord e = x1 > b.right ? b.right : x1;
    if (a < e) f(a, e);
    return;
  }
  // Boxes may overlap: gather the pieces, merge, then hand them out.
  std::vector<std::pair<Coord, Coord>> pieces;
  for (const Box& b : boxes_) {
    if (y < b.top || y >= b.bottom) continue;
    Coord a = x0 < b.left ? b.left : x0;
    Coord e = x1 > b.right ? b.right : x1;
    if (a < e) pieces.emplace_back(a, e);
  }
  if (pieces.empty()) return;
  std::sort(pieces.begin(), pieces.end());
  Coord a = pieces[0].first, e = pieces[0].second;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].first <= e) {
      if (pieces[i].second > e) e = pieces[i].second;
    } else {
      f(a, e);
      a = pieces[i].first;
      e = pieces[i].second;
    }
  }
  f(a, e);
}

namespace detail {
// floor(n / d) for d > 0.
inline Coord FloorDiv(Coord n, Coord d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
}  // namespace detail

template <class F>
void StepLine(Coord x0, Coord y0, Coord x1, Coord y1, const Box& bounds, F&& f) {
  if (bounds.Empty()) return;
  const Coord dx = x1 - x0, dy = y1 - y0;
  const Coord adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (adx == 0 && ady == 0) return;
  const bool x_major = adx >= ady;
  const Coord n = x_major ? adx : ady;      // pixels drawn: steps 0 .. n-1
  const Coord major_dir = x_major ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
  const Coord major0 = x_major ? x0 : y0;
  const Coord minor0 = x_major ? y0 : x0;
  const Coord minor_d = x_major ? dy : dx;  // minor change over n steps
  const Coord lo = x_major ? bounds.left : bounds.top;
  const Coord hi = x_major ? bounds.right : bounds.bottom;  // exclusive
  // Steps whose major coordinate lies inside the bounds.
  Coord first, last;  // inclusive
  if (major_dir > 0) {
    first = lo - major0;
    last = hi - 1 - major0;
  } else {
    first = major0 - (hi - 1);
    last = major0 - lo;
  }
  if (first < 0) first = 0;
  if (last > n - 1) last = n - 1;
  for (Coord i = first; i <= last; ++i) {
    const Coord major = major0 + major_dir * i;
    // Nearest minor coordinate, halves rounded up.
    const Coord minor = minor0 + detail::FloorDiv(2 * i * minor_d + n, 2 * n);
    const Coord x = x_major ? major : minor;
    const Coord y = x_major ? minor : major;
    if (x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom) f(x, y, i);
  }
}

}  // namespace w32::raster
