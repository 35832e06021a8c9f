/*
 * Turns wide strokes, ellipses and polygons into half-open row spans and writes spans to a
 * surface. StrokeRow and EllipseRow work out one row's columns at a time, while EllipseOutline and
 * PolygonInterior gather their rows in a SpanSet. SpanSet::Paint hands merged spans to a
 * PixelWriter, which cuts each to the ClipArea and the store, copies or combines the value, and
 * widens the drawn box if it has one. Sector only answers geometric questions about two rays from
 * a box's centre. SpanSet merges lazily, so code that walks its rows must call Normalise first.
 */
#include "platform/win32/raster.hpp"

#include <cmath>

namespace w32::raster {

Coord CutCoord(Coord v) {
  if (v > kCoordLimit) return kCoordLimit;
  if (v < -kCoordLimit) return -kCoordLimit;
  return v;
}

Box Intersect(const Box& a, const Box& b) {
  Box r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom)};
  // Boxes that miss each other leave crossed edges here; they all become the one all-zero box.
  if (r.Empty()) return Box{};
  return r;
}

// Overlapping input boxes can give overlapping results, which a ClipArea accepts.
std::vector<Box> Intersect(const std::vector<Box>& a, const std::vector<Box>& b) {
  std::vector<Box> out;
  for (const Box& p : a) {
    for (const Box& q : b) {
      Box r = Intersect(p, q);
      if (!r.Empty()) out.push_back(r);
    }
  }
  return out;
}

// ---- ClipArea ----

ClipArea::ClipArea(std::vector<Box> boxes) {
  for (const Box& b : boxes) {
    if (b.Empty()) continue;
    // The first kept box sets the bounds outright, since taking minima against the default box
    // would stretch them to the origin.
    if (boxes_.empty()) {
      bounds_ = b;
    } else {
      bounds_.left = std::min(bounds_.left, b.left);
      bounds_.top = std::min(bounds_.top, b.top);
      bounds_.right = std::max(bounds_.right, b.right);
      bounds_.bottom = std::max(bounds_.bottom, b.bottom);
    }
    boxes_.push_back(b);
  }
}

bool ClipArea::Contains(Coord x, Coord y) const {
  for (const Box& b : boxes_) {
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
  }
  return false;
}

// ---- PixelWriter ----

void Widen(Box& box, Coord y, Coord x0, Coord x1) {
  if (x1 <= x0) return;
  // An empty box is replaced, not widened, for the same reason: row 5 with columns 3 to 7 turns it
  // into {3, 5, 7, 6}.
  if (box.Empty()) {
    box = Box{x0, y, x1, y + 1};
    return;
  }
  box.left = std::min(box.left, x0);
  box.right = std::max(box.right, x1);
  box.top = std::min(box.top, y);
  box.bottom = std::max(box.bottom, y + 1);
}

void PixelWriter::Point(Coord x, Coord y) {
  // The clip area may reach beyond the store, so both tests are needed before the row pointer is
  // formed.
  if (!clip_.Contains(x, y) || !surface_.Contains(x, y)) return;
  std::uint32_t* p = surface_.Row(static_cast<int>(y)) + x;
  *p = xor_ ? (*p ^ value_) : value_;
  if (drawn_ != nullptr) Widen(*drawn_, y, x, x + 1);
}

void PixelWriter::Span(Coord y, Coord x0, Coord x1) {
  if (y < 0 || y >= surface_.Height()) return;
  // The pieces are disjoint even when clip boxes overlap; a pixel handed out twice would cancel
  // itself under exclusive or.
  clip_.ForEachPiece(y, x0, x1, [&](Coord a, Coord e) {
    // A piece wholly outside the store ends with a >= e, so the loop writes nothing and Widen
    // ignores it.
    if (a < 0) a = 0;
    if (e > surface_.Width()) e = surface_.Width();
    std::uint32_t* row = surface_.Row(static_cast<int>(y));
    for (Coord x = a; x < e; ++x) row[x] = xor_ ? (row[x] ^ value_) : value_;
    if (drawn_ != nullptr) Widen(*drawn_, y, a, e);
  });
}

// ---- SpanSet ----

void SpanSet::Add(Coord y, Coord x0, Coord x1) {
  // Dropping empty spans here means a row exists only if it holds pixels, which lets Empty() look
  // at the map alone.
  if (x1 <= x0) return;
  rows_[y].emplace_back(x0, x1);
  dirty_ = true;
}

// Sorts each row by start and joins spans that overlap or touch: (2, 5), (5, 8), (7, 9) become (2,
// 9). Const readers call it, hence the mutable members.
void SpanSet::Normalise() const {
  if (!dirty_) return;
  for (auto& [y, spans] : rows_) {
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<Coord, Coord>> merged;
    for (const auto& s : spans) {
      if (!merged.empty() && s.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, s.second);
      } else {
        merged.push_back(s);
      }
    }
    spans.swap(merged);
  }
  dirty_ = false;
}

bool SpanSet::Contains(Coord x, Coord y) const {
  Normalise();
  auto it = rows_.find(y);
  if (it == rows_.end()) return false;
  for (const auto& s : it->second) {
    if (x >= s.first && x < s.second) return true;
  }
  return false;
}

// Walks the sorted cuts of the same row from left to right, with a as the start of what is still
// uncut. For 10 to 20 without 12 to 14 and 18 to 25, it adds 10 to 12, then 14 to 18, and stops
// with a = 25.
SpanSet SpanSet::Without(const SpanSet& other) const {
  Normalise();
  other.Normalise();
  SpanSet out;
  for (const auto& [y, spans] : rows_) {
    auto it = other.rows_.find(y);
    // The span is copied, so moving a leaves this set unchanged.
    for (auto [a, e] : spans) {
      if (it != other.rows_.end()) {
        for (const auto& cut : it->second) {
          if (cut.second <= a || cut.first >= e) continue;
          if (cut.first > a) out.Add(y, a, cut.first);
          a = std::max(a, cut.second);
          if (a >= e) break;
        }
      }
      if (a < e) out.Add(y, a, e);
    }
  }
  return out;
}

void SpanSet::Paint(PixelWriter& writer) const {
  Normalise();
  for (const auto& [y, spans] : rows_) {
    for (const auto& s : spans) writer.Span(y, s.first, s.second);
  }
}

// ---- Strokes of wide pens ----

namespace {

// The default, lo above hi, is the empty interval; lo equal to hi is a single point and counts as
// covered.
struct Interval {
  double lo = 1.0;
  double hi = 0.0;
  bool Empty() const { return hi < lo; }
};

// Gives the hull, filling any gap between the two. That suits a round-ended stroke, which is
// convex and so meets a row in one piece.
Interval Unite(Interval a, Interval b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return Interval{std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

// Half the chord comes from Pythagoras: r = 5 and a row 3 away from the centre give s = 4.
Interval DiscRow(double cx, double cy, double r, double y) {
  const double t = y - cy;
  if (std::fabs(t) > r) return Interval{};
  const double s = std::sqrt(r * r - t * t);
  return Interval{cx - s, cx + s};
}

// The part of row y within distance r of the segment, its ends excepted (the discs cover those).
Interval BandRow(double ax, double ay, double bx, double by, double r, double y) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // A segment of no length has no direction to divide by; the end discs alone draw the dot.
  if (len2 == 0.0) return Interval{};
  const double len = std::sqrt(len2);
  const double v = y - ay;
  // Starts unbounded and is narrowed by two conditions: the foot of the perpendicular lies on the
  // segment, and the distance to its line is at most r. As dx and dy are not both 0, at least one
  // of them sets finite limits.
  Interval out{-HUGE_VAL, HUGE_VAL};
  // 0 <= u*dx + v*dy <= len2, with u = x - ax.
  if (dx != 0.0) {
    double p = (-v * dy) / dx, q = (len2 - v * dy) / dx;
    // Dividing by a negative dx turns the inequality round, so the limits may arrive swapped.
    if (p > q) std::swap(p, q);
    out.lo = std::max(out.lo, p);
    out.hi = std::min(out.hi, q);
  } else if (v * dy < 0.0 || v * dy > len2) {
    return Interval{};
  }
  // |u*dy - v*dx| <= r*len.
  if (dy != 0.0) {
    double p = (v * dx - r * len) / dy, q = (v * dx + r * len) / dy;
    if (p > q) std::swap(p, q);
    out.lo = std::max(out.lo, p);
    out.hi = std::min(out.hi, q);
  } else if (std::fabs(v * dx) > r * len) {
    return Interval{};
  }
  if (out.Empty()) return Interval{};
  return Interval{out.lo + ax, out.hi + ax};
}

// Pixels are sampled a little below and right of their centres, so that a boundary running exactly
// through centres takes the pixels above and left of it: a 2-pixel pen covers 2 rows, not 3.
constexpr double kTieShift = 1.0 / 256.0;

}  // namespace

bool StrokeRow(double ax, double ay, double bx, double by, double width, Coord y, Coord& x0, Coord& x1) {
  const double r = width / 2.0;
  const double sy = static_cast<double>(y) + kTieShift;
  Interval span = Unite(DiscRow(ax, ay, r, sy), DiscRow(bx, by, r, sy));
  span = Unite(span, BandRow(ax, ay, bx, by, r, sy));
  if (span.Empty()) return false;
  // The same shift settles ties between columns: a span from 9.0 to 11.0 gives lo = 9 and hi = 11,
  // so columns 9 and 10.
  const double lo = std::ceil(span.lo - kTieShift);
  const double hi = std::floor(span.hi - kTieShift) + 1.0;
  // A thin stroke can pass between samples: 9.2 to 9.8 gives lo = hi = 10 and covers nothing.
  if (hi <= lo) return false;
  x0 = static_cast<Coord>(lo);
  x1 = static_cast<Coord>(hi);
  return true;
}

// ---- Ellipses ----

bool EllipseRow(const Box& box, Coord y, Coord& x0, Coord& x1) {
  // EllipseOutline relies on false for rows outside the box to recognise the top and bottom edges.
  if (box.Empty() || y < box.top || y >= box.bottom) return false;
  const Coord w = box.right - box.left, h = box.bottom - box.top;
  // In doubled coordinates a pixel centre is 2x + 1 and the ellipse centre left + right: the pixel is
  // inside when (jx / w)^2 + (jy / h)^2 <= 1, jx = 2x + 1 - left - right. Exact integers keep the figure
  // symmetric about both axes.
  const Coord jy = 2 * y + 1 - box.top - box.bottom;
  using Wide = __int128;
  // The product grows with the fourth power of the box size, too much for 64 bits with large
  // boxes.
  const Wide rhs = static_cast<Wide>(w) * w * (static_cast<Wide>(h) * h - static_cast<Wide>(jy) * jy);
  if (rhs < 0) return false;
  const Wide h2 = static_cast<Wide>(h) * h;
  // Largest q with (q * h)^2 <= rhs, from a floating guess made exact.
  Coord q = static_cast<Coord>(std::sqrt(static_cast<double>(rhs) / static_cast<double>(h2)));
  while (q > 0 && static_cast<Wide>(q) * q * h2 > rhs) --q;
  while (static_cast<Wide>(q + 1) * (q + 1) * h2 <= rhs) ++q;
  // |2x + 1 - left - right| <= q.
  const Coord m = box.left + box.right - 1;  // 2x - m in [-q, q]
  // For a 4 by 4 box at the origin, row 0 has jy = -3, rhs = 112 and q = 2; with m = 3 that gives
  // x0 = 1 and x1 = 3.
  x0 = detail::FloorDiv(m - q + 1, 2);       // ceil((m - q) / 2)
  x1 = detail::FloorDiv(m + q, 2) + 1;
  // A row inside the box can still miss every pixel centre: in a box 2 wide and 8 high at the
  // origin, row 0 has q = 0 and m = 1, so x0 and x1 are both 1.
  return x1 > x0;
}

void EllipseOutline(const Box& box, const Box& rows, SpanSet& out) {
  for (Coord y = std::max(box.top, rows.top); y < std::min(box.bottom, rows.bottom); ++y) {
    Coord a, e;
    if (!EllipseRow(box, y, a, e)) continue;
    // The neighbouring rows are computed even when they lie outside `rows`, so cutting the range
    // does not change the outline.
    Coord ua, ue, da, de;
    const bool up = EllipseRow(box, y - 1, ua, ue);
    const bool down = EllipseRow(box, y + 1, da, de);
    if (!up || !down) {
      out.Add(y, a, e);
      continue;
    }
    // Inner pixels have all four neighbours inside.
    const Coord in0 = std::max({a + 1, ua, da});
    // In the 4 by 4 box, row 1 spans 0 to 4 and row 0 spans 1 to 3, so in0 = 1 and in1 = 3,
    // leaving columns 0 and 3 as outline.
    const Coord in1 = std::min({e - 1, ue, de});
    if (in1 <= in0) {
      out.Add(y, a, e);
    } else {
      out.Add(y, a, in0);
      out.Add(y, in1, e);
    }
  }
}

// ---- Sectors ----

namespace {
// With y upwards, positive when b lies counter-clockwise of a. It is 0 for both equal and opposite
// directions, which the sign of Dot then tells apart.
Coord Cross(Coord ax, Coord ay, Coord bx, Coord by) { return ax * by - ay * bx; }
Coord Dot(Coord ax, Coord ay, Coord bx, Coord by) { return ax * bx + ay * by; }
}  // namespace

Sector::Sector(const Box& box, Coord xs, Coord ys, Coord xe, Coord ye)
    : box_(box), cx2_(box.left + box.right - 1), cy2_(box.top + box.bottom - 1) {
  // Doubled vectors with y upwards, so counter-clockwise is the positive turn.
  sx_ = 2 * xs - cx2_;
  sy_ = cy2_ - 2 * ys;
  ex_ = 2 * xe - cx2_;
  ey_ = cy2_ - 2 * ye;
  whole_ = (sx_ == 0 && sy_ == 0) || (ex_ == 0 && ey_ == 0) ||
           (Cross(sx_, sy_, ex_, ey_) == 0 && Dot(sx_, sy_, ex_, ey_) > 0);
}

bool Sector::ContainsPixel(Coord x, Coord y) const {
  if (whole_) return true;
  const Coord vx = 2 * x - cx2_, vy = cy2_ - 2 * y;
  // The centre has no direction and belongs to every sector.
  if (vx == 0 && vy == 0) return true;
  // Half-turns measured from the start ray: 0 for [0, pi), 1 for [pi, 2 pi).
  auto half = [&](Coord px, Coord py) {
    const Coord c = Cross(sx_, sy_, px, py);
    return (c > 0 || (c == 0 && Dot(sx_, sy_, px, py) > 0)) ? 0 : 1;
  };
  const int hv = half(vx, vy), he = half(ex_, ey_);
  // In different half-turns, the pixel is inside only if its half comes before the end ray's.
  if (hv != he) return hv < he;
  // Within one half-turn the sign of the cross product orders the two directions. With start (1,
  // 0) and end (0, 1), (1, 1) gives 1 and is inside, while (-1, 1) gives -1 and is outside.
  return Cross(vx, vy, ex_, ey_) >= 0;
}

std::pair<double, double> Sector::Centre() const {
  return {static_cast<double>(cx2_) / 2.0, static_cast<double>(cy2_) / 2.0};
}

std::pair<double, double> Sector::OnEllipse(Coord dx, Coord dy) const {
  // The outline's pixels lie half a pixel inside the box on each side.
  const double w = static_cast<double>(box_.right - box_.left - 1);
  const double h = static_cast<double>(box_.bottom - box_.top - 1);
  const auto [mx, my] = Centre();
  // A ray of length 0 or a box one pixel thin falls back to the centre, which also avoids dividing
  // by 0.
  if ((dx == 0 && dy == 0) || w <= 0 || h <= 0) return {mx, my};
  const double fx = static_cast<double>(dx) / w, fy = static_cast<double>(dy) / h;
  // Scales the ray to meet the ellipse: in a 5 by 5 box at the origin, (4, 0) gives k = 1 and the
  // point (4, 2). The y term is subtracted because dy points upwards.
  const double k = 1.0 / std::sqrt(fx * fx + fy * fy);
  return {mx + k * static_cast<double>(dx) / 2.0, my - k * static_cast<double>(dy) / 2.0};
}

// ---- Polygons ----

void PolygonInterior(const std::vector<std::pair<Coord, Coord>>& points, const Box& bounds, SpanSet& out) {
  const std::size_t n = points.size();
  if (n < 3) return;
  Coord ymin = points[0].second, ymax = points[0].second;
  for (const auto& p : points) {
    ymin = std::min(ymin, p.second);
    ymax = std::max(ymax, p.second);
  }
  const Coord top = std::max(ymin, bounds.top), bottom = std::min(ymax, bounds.bottom);
  std::vector<Coord> cuts;
  for (Coord y = top; y < bottom; ++y) {
    cuts.clear();
    for (std::size_t i = 0; i < n; ++i) {
      auto [x0, y0] = points[i];
      auto [x1, y1] = points[(i + 1) % n];
      if (y0 == y1) continue;
      if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
      }
      // Leaving out an edge's lower end counts a vertex between two descending edges once and a
      // peak twice or not at all, so the cuts always pair up.
      if (y < y0 || y >= y1) continue;
      // The first pixel at or right of the crossing: ceil(x0 + (y - y0)(x1 - x0) / (y1 - y0)).
      const Coord num = x0 * (y1 - y0) + (y - y0) * (x1 - x0);
      const Coord den = y1 - y0;
      // den is positive thanks to the swap, as FloorDiv requires. The edge (0, 0) to (3, 2) at y =
      // 1 has num = 3 and den = 2, giving 2.
      cuts.push_back(-detail::FloorDiv(-num, den));
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
      // Cutting to the bounds may turn a pair round; Add drops it.
      out.Add(y, std::max(cuts[i], bounds.left), std::min(cuts[i + 1], bounds.right));
    }
  }
}

}  // namespace w32::raster
