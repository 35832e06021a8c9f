// Lines and figures: pens of one pixel (solid, dashed, dotted) step along the line and leave out its end
// point; wider pens are round-ended strokes centred on the line. Figures are filled with the brush
// inside their outline, then outlined with the pen; the gaps of a dashed outline keep what was there.
#include <cmath>
#include <numbers>

#include "platform/win32/gdi_state.hpp"

namespace w32 {

namespace {

using gdi::Box;
using gdi::Coord;
using gdi::DeviceContext;
using gdi::Kind;
using raster::PixelWriter;
using raster::SpanSet;
using Path = std::vector<std::pair<Coord, Coord>>;

// Wide arcs are stroked as chords: about one every two pixels of the arc, within these bounds.
constexpr int kFewestChords = 8;
constexpr int kMostChords = 4096;

// What the selected pen means for one drawing call. `wide` and `dashed` are never both set;
// `pattern` counts only when `dashed` is set, and with `none` the other fields keep their
// defaults.
struct PenInk {
  bool none = false;
  bool wide = false;
  double width = 1.0;
  bool dashed = false;
  raster::DashPattern pattern{1, 0};
  COLORREF colour = 0;
};

// A handle that leads to no pen is treated like PS_NULL: nothing is inked, and the caller still
// goes on to fill.
PenInk InkOf(const DeviceContext& dc) {
  PenInk ink;
  const gdi::ObjectRecord* pen = gdi::FindObject(dc.pen, Kind::Pen);
  if (pen == nullptr || pen->pen.style == PS_NULL) {
    ink.none = true;
    return ink;
  }
  ink.colour = pen->pen.colour;
  ink.width = pen->pen.width;
  // Dashes belong to one-pixel pens; a wider pen of any style draws solid.
  ink.wide = pen->pen.width > 1;
  if (!ink.wide && pen->pen.style == PS_DASH) {
    ink.dashed = true;
    ink.pattern = raster::kDash;
  } else if (!ink.wide && pen->pen.style == PS_DOT) {
    ink.dashed = true;
    ink.pattern = raster::kDot;
  }
  return ink;
}

// Null means "do not fill", for a missing brush as well as a hollow one. The pointer leads into
// the object's own record and is not the caller's to keep or free.
const gdi::BrushRecord* BrushOf(const DeviceContext& dc) {
  const gdi::ObjectRecord* brush = gdi::FindObject(dc.brush, Kind::Brush);
  if (brush == nullptr || brush->brush.hollow) return nullptr;
  return &brush->brush;
}

// With 3 on and 1 off, steps 0 to 2 ink, step 3 is a gap and step 4 inks again. `on + off` is the
// divisor and must not be 0.
bool DashOn(const raster::DashPattern& p, Coord step) { return step % (p.on + p.off) < p.on; }

// Exclusive or for lines and figures; every other mix mode draws as copy.
bool UsesXor(const DeviceContext& dc) { return dc.rop2 == R2_XORPEN; }

// The longer of the two distances, which is the number of pixels a thin line takes without its end
// point: (0,0) to (5,2) gives 5. The dash phase advances by it.
Coord Steps(Coord x0, Coord y0, Coord x1, Coord y1) {
  return std::max(x1 > x0 ? x1 - x0 : x0 - x1, y1 > y0 ? y1 - y0 : y0 - y1);
}

// A thin segment straight into the store, the dash pattern going on from `phase`.
void PaintThinSegment(PixelWriter& w, const PenInk& ink, const Box& bounds, Coord x0, Coord y0, Coord x1,
                      Coord y1, Coord& phase) {
  // The end point is left out, so a joint is inked by the following segment alone. Under exclusive
  // or, inking it twice would restore the old pixel.
  raster::StepLine(x0, y0, x1, y1, bounds, [&](Coord x, Coord y, Coord i) {
    if (!ink.dashed || DashOn(ink.pattern, phase + i)) w.Point(x, y);
  });
  // The full length is added whatever the bounds cut away, so the place where the next segment's
  // dashes begin does not depend on the clip.
  phase += Steps(x0, y0, x1, y1);
}

// A figure being drawn: what the pen inks, the pixels of its path that the brush leaves alone (the gaps
// of dashes included), and what the brush fills.
struct Figure {
  // Pixels for the pen. Whatever goes in here goes into `frame` too, so the brush cannot reach a
  // pixel that the pen inks.
  SpanSet drawn;
  SpanSet frame;
  // May overlap `frame`: PaintFigure takes the frame out before it paints, so the code that
  // collects the fill need not avoid the outline.
  SpanSet fill;
};

void AddThinPath(Figure& f, const PenInk& ink, const Box& bounds, const Path& path, bool closed) {
  // Besides placing the dashes, this tells at the end whether any segment had a length; it is
  // still 0 when all the points coincide.
  Coord phase = 0;
  const std::size_t n = path.size();
  // Four points give four segments when closed, the last one leading back to point 0, and three
  // when open. For an empty open path `n - 1` wraps to a huge number, and the `n >= 2` test keeps
  // the loop from running.
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments && n >= 2; ++i) {
    const auto [x0, y0] = path[i];
    const auto [x1, y1] = path[(i + 1) % n];
    raster::StepLine(x0, y0, x1, y1, bounds, [&](Coord x, Coord y, Coord step) {
      f.frame.AddPoint(x, y);
      if (!ink.dashed || DashOn(ink.pattern, phase + step)) f.drawn.AddPoint(x, y);
    });
    phase += Steps(x0, y0, x1, y1);
  }
  // A closed figure shrunk to one point is that pixel.
  if (closed && phase == 0 && n >= 1) {
    const auto [x, y] = path[0];
    if (x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom) {
      f.frame.AddPoint(x, y);
      f.drawn.AddPoint(x, y);
    }
  }
}

// Round-ended strokes along every segment, united so that joins are inked once.
void AddWideSegment(SpanSet& out, double width, const Box& bounds, double ax, double ay, double bx,
                    double by) {
  // One pixel more than half the width, so that rounding loses no row; StrokeRow decides which
  // rows are really touched. A level stroke of width 3 at y = 10 has a reach of 2.5 and tries rows
  // 7 to 13.
  const double reach = width / 2.0 + 1.0;
  const Coord top = std::max(bounds.top, static_cast<Coord>(std::floor(std::min(ay, by) - reach)));
  const Coord bottom = std::min(bounds.bottom, static_cast<Coord>(std::ceil(std::max(ay, by) + reach)) + 1);
  for (Coord y = top; y < bottom; ++y) {
    Coord x0, x1;
    if (!raster::StrokeRow(ax, ay, bx, by, width, y, x0, x1)) continue;
    x0 = std::max(x0, bounds.left);
    x1 = std::min(x1, bounds.right);
    out.Add(y, x0, x1);
  }
}

void AddWidePath(SpanSet& out, double width, const Box& bounds,
                 const std::vector<std::pair<double, double>>& path, bool closed) {
  const std::size_t n = path.size();
  // A single point has no segment, so it is stroked from itself to itself; the loop below skips
  // it.
  if (n == 1) AddWideSegment(out, width, bounds, path[0].first, path[0].second, path[0].first,
                             path[0].second);
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments && n >= 2; ++i) {
    const auto [ax, ay] = path[i];
    const auto [bx, by] = path[(i + 1) % n];
    AddWideSegment(out, width, bounds, ax, ay, bx, by);
  }
}

std::vector<std::pair<double, double>> AsDoubles(const Path& path) {
  std::vector<std::pair<double, double>> out;
  out.reserve(path.size());
  for (const auto& [x, y] : path) out.emplace_back(static_cast<double>(x), static_cast<double>(y));
  return out;
}

void AddOutline(Figure& f, const PenInk& ink, const Box& bounds, const Path& path, bool closed) {
  if (ink.none) return;
  if (ink.wide) {
    AddWidePath(f.drawn, ink.width, bounds, AsDoubles(path), closed);
    // A wide stroke has no gaps, so the pixels kept from the brush are just the inked ones.
    f.frame = f.drawn;
  } else {
    AddThinPath(f, ink, bounds, path, closed);
  }
}

// The brush inside the outline, then the pen.
void PaintFigure(DeviceContext& dc, const PenInk& ink, Figure& f) {
  const raster::ClipArea& clip = gdi::ClipOf(dc);
  Surface& surface = *dc.surface;
  if (const gdi::BrushRecord* brush = BrushOf(dc)) {
    PixelWriter w(surface, clip, surface.ValueOf(brush->colour), UsesXor(dc), &dc.drawn);
    // The frame comes out first for two reasons: the gaps of a dashed outline must keep what was
    // there, and under exclusive or a pixel painted by both brush and pen would end up with a mix
    // of the two colours.
    f.fill.Without(f.frame).Paint(w);
  }
  if (!ink.none) {
    PixelWriter w(surface, clip, surface.ValueOf(ink.colour), UsesXor(dc), &dc.drawn);
    f.drawn.Paint(w);
  }
}

// A box's rows and columns inside the bounds.
void AddBox(SpanSet& out, const Box& box, const Box& bounds) {
  const Box b = raster::Intersect(box, bounds);
  for (Coord y = b.top; y < b.bottom; ++y) out.Add(y, b.left, b.right);
}

// The corners may come in either order: left 10 and right 4 cover the same columns as left 4 and
// right 10. The right and bottom edges of the result lie outside the box.
Box NormalisedBox(const DeviceContext& dc, int left, int top, int right, int bottom) {
  const Coord l = gdi::StoreX(dc, left), r = gdi::StoreX(dc, right);
  const Coord t = gdi::StoreY(dc, top), b = gdi::StoreY(dc, bottom);
  return Box{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// ---- Arcs and pies ----

// The ellipse's outline pixels within the sector, the dash pattern counted from the start ray.
void AddThinArc(Figure& f, const PenInk& ink, const Box& box, const raster::Sector& sector,
                const Box& bounds) {
  SpanSet outline;
  raster::EllipseOutline(box, bounds, outline);
  std::vector<std::pair<double, std::pair<Coord, Coord>>> ordered;
  // Named variables: not every compiler we build with lets a lambda capture structured bindings.
  const std::pair<double, double> centre = sector.Centre(), from = sector.StartOnEllipse();
  const double mx = centre.first, my = centre.second;
  // Rows grow downwards, so y is subtracted from the centre's to make angles grow
  // counterclockwise. The pixel straight above the centre is at a quarter turn.
  const double start = std::atan2(my - from.second, from.first - mx);
  outline.ForEachSpan([&](Coord y, Coord x0, Coord x1) {
    for (Coord x = std::max(x0, bounds.left); x < std::min(x1, bounds.right); ++x) {
      if (!sector.ContainsPixel(x, y)) continue;
      f.frame.AddPoint(x, y);
      if (!ink.dashed) {
        f.drawn.AddPoint(x, y);
        continue;
      }
      // The spans arrive row by row, not along the curve, so a dashed arc first needs each pixel's
      // angle from the start ray. With the start at a quarter turn, the pixel straight below the
      // centre gives minus half a turn, which the loop brings to plus half a turn.
      double turn = std::atan2(my - static_cast<double>(y), static_cast<double>(x) - mx) - start;
      while (turn < 0) turn += 2 * std::numbers::pi;
      ordered.push_back({turn, {x, y}});
    }
  });
  if (!ink.dashed) return;
  std::sort(ordered.begin(), ordered.end());
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // A pixel's place in the sorted order serves as its dash step, so dashes are measured in
    // pixels and not in degrees.
    if (DashOn(ink.pattern, static_cast<Coord>(i))) {
      f.drawn.AddPoint(ordered[i].second.first, ordered[i].second.second);
    }
  }
}

// Points along the outline's centre from the start ray to the end ray, for wide pens.
std::vector<std::pair<double, double>> ArcPoints(const Box& box, const raster::Sector& sector) {
  const auto [mx, my] = sector.Centre();
  // The half axes run between pixel centres: a box from 0 to 11 has its last pixel at 10, so `a`
  // is 5.
  const double a = static_cast<double>(box.right - box.left - 1) / 2.0;
  const double b = static_cast<double>(box.bottom - box.top - 1) / 2.0;
  double t0 = 0.0, sweep = 2 * std::numbers::pi;
  // A box one pixel wide or high has a zero half axis, which the divisions below could not take;
  // it keeps the full sweep.
  if (!sector.Whole() && a > 0 && b > 0) {
    const auto [sx, sy] = sector.StartOnEllipse();
    const auto [ex, ey] = sector.EndOnEllipse();
    // Dividing by the half axes turns the ellipse into a unit circle, so the result is the
    // parameter that cos and sin need below, which differs from the plain angle unless both axes
    // are equal.
    t0 = std::atan2((my - sy) / b, (sx - mx) / a);
    const double t1 = std::atan2((my - ey) / b, (ex - mx) / a);
    // The arc runs counterclockwise from start to end. From a quarter turn to 0 the difference is
    // minus a quarter, which becomes three quarters; equal rays give a whole turn.
    sweep = t1 - t0;
    while (sweep <= 0) sweep += 2 * std::numbers::pi;
  }
  // The arc's length, estimated from the mean of the half axes. A full circle with both at 50 is
  // about 314 pixels long and gets 157 chords.
  const double around = std::numbers::pi * (a + b) * sweep / (2 * std::numbers::pi);
  const int chords = std::clamp(static_cast<int>(around / 2.0), kFewestChords, kMostChords);
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k <= chords; ++k) {
    const double t = t0 + sweep * k / chords;
    points.emplace_back(mx + a * std::cos(t), my - b * std::sin(t));
  }
  return points;
}

// Collects outline and fill first and paints them together at the end. An empty box or an empty
// clip counts as success with nothing drawn; 0 is returned only without a context or a surface.
BOOL DrawArcOrPie(HDC hdc, bool pie, int left, int top, int right, int bottom, int xs, int ys, int xe,
                  int ye) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface) return 0;
  const Box box = NormalisedBox(*dc, left, top, right, bottom);
  if (box.Empty()) return 1;
  const raster::ClipArea& clip = gdi::ClipOf(*dc);
  if (clip.Bounds().Empty()) return 1;
  // The thin outline and the fill stay inside the box; wide strokes reach half their width beyond it.
  const Box bounds = raster::Intersect(clip.Bounds(), box);
  const raster::Sector sector(box, gdi::StoreX(*dc, xs), gdi::StoreY(*dc, ys), gdi::StoreX(*dc, xe),
                              gdi::StoreY(*dc, ye));
  const PenInk ink = InkOf(*dc);
  Figure f;
  // Outline.
  if (!ink.none && ink.wide) {
    std::vector<std::pair<double, double>> path = ArcPoints(box, sector);
    // With the centre in front and the path closed, the first segment is the radius to the start
    // of the arc and the closing one leads back from its end.
    if (pie && !sector.Whole()) path.insert(path.begin(), sector.Centre());
    AddWidePath(f.drawn, ink.width, clip.Bounds(), path, pie || sector.Whole());
    f.frame = f.drawn;
  } else if (!ink.none) {
    AddThinArc(f, ink, box, sector, bounds);
    if (pie && !sector.Whole()) {
      const auto [mx, my] = sector.Centre();
      // Adding a half and taking the floor rounds halves upwards for negative values too: 2.5
      // gives 3 and -0.5 gives 0.
      const Coord cx = static_cast<Coord>(std::floor(mx + 0.5)), cy = static_cast<Coord>(std::floor(my + 0.5));
      for (auto [px, py] : {sector.StartOnEllipse(), sector.EndOnEllipse()}) {
        const Coord ex = static_cast<Coord>(std::floor(px + 0.5)), ey = static_cast<Coord>(std::floor(py + 0.5));
        Path radius{{cx, cy}, {ex, ey}};
        AddThinPath(f, ink, bounds, radius, false);
        // AddThinPath leaves out the end of an open path, so the pixel where the radius meets the
        // arc is added here, solid even for a dashed pen. It has to be tested against the bounds
        // by hand.
        if (ex >= bounds.left && ex < bounds.right && ey >= bounds.top && ey < bounds.bottom) {
          f.frame.AddPoint(ex, ey);
          f.drawn.AddPoint(ex, ey);
        }
      }
    }
  }
  // Fill.
  if (pie) {
    for (Coord y = bounds.top; y < bounds.bottom; ++y) {
      Coord x0, x1;
      if (!raster::EllipseRow(box, y, x0, x1)) continue;
      x0 = std::max(x0, bounds.left);
      x1 = std::min(x1, bounds.right);
      if (sector.Whole()) {
        f.fill.Add(y, x0, x1);
        continue;
      }
      // Runs of pixels inside the sector (two at most on a row).
      Coord run = x0;
      // The loop goes one step past the row so that the last run is closed as well. For a row from
      // 0 to 6 with pixels 2 and 3 outside the sector, it adds 0 to 2, an empty run at 3, and 4 to
      // 6.
      for (Coord x = x0; x <= x1; ++x) {
        if (x < x1 && sector.ContainsPixel(x, y)) continue;
        f.fill.Add(y, run, x);
        run = x + 1;
      }
    }
  }
  PaintFigure(*dc, ink, f);
  return 1;
}

}  // namespace

// The position is kept in the caller's coordinates and turned into store coordinates only when a
// line is drawn. A context without a surface can therefore still be given one.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return 0;
  if (previous != nullptr) {
    previous->x = static_cast<std::int32_t>(dc->position_x);
    previous->y = static_cast<std::int32_t>(dc->position_y);
  }
  dc->position_x = raster::CutCoord(x);
  dc->position_y = raster::CutCoord(y);
  return 1;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface) return 0;
  const POINT from{static_cast<std::int32_t>(dc->position_x), static_cast<std::int32_t>(dc->position_y)};
  const POINT to{x, y};
  const POINT points[2] = {from, to};
  const BOOL ok = Polyline(hdc, points, 2);
  // The position moves on even when the pen is null and nothing was inked, so a chain of calls
  // keeps its shape.
  dc->position_x = raster::CutCoord(x);
  dc->position_y = raster::CutCoord(y);
  return ok;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface || points == nullptr || count < 2) return 0;
  const PenInk ink = InkOf(*dc);
  if (ink.none) return 1;
  const raster::ClipArea& clip = gdi::ClipOf(*dc);
  PixelWriter w(*dc->surface, clip, dc->surface->ValueOf(ink.colour), UsesXor(*dc), &dc->drawn);
  if (!ink.wide) {
    // One phase runs through all the segments, so the dashes carry on round the corners instead of
    // starting afresh at each point.
    Coord phase = 0;
    for (int i = 0; i + 1 < count; ++i) {
      PaintThinSegment(w, ink, clip.Bounds(), gdi::StoreX(*dc, points[i].x), gdi::StoreY(*dc, points[i].y),
                       gdi::StoreX(*dc, points[i + 1].x), gdi::StoreY(*dc, points[i + 1].y), phase);
    }
    return 1;
  }
  Path path;
  for (int i = 0; i < count; ++i) path.emplace_back(gdi::StoreX(*dc, points[i].x), gdi::StoreY(*dc, points[i].y));
  // Wide segments overlap at their joints. They are united here and painted once, since under
  // exclusive or a second pass would undo the first.
  SpanSet drawn;
  AddWidePath(drawn, ink.width, clip.Bounds(), AsDoubles(path), false);
  drawn.Paint(w);
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface) return 0;
  const Box box = NormalisedBox(*dc, left, top, right, bottom);
  if (box.Empty()) return 1;
  const Box bounds = gdi::ClipOf(*dc).Bounds();
  const PenInk ink = InkOf(*dc);
  Figure f;
  if (ink.none) {
    // Without a pen the filled area is one pixel narrower and lower, as in Win32.
    AddBox(f.fill, Box{box.left, box.top, box.right - 1, box.bottom - 1}, bounds);
  } else {
    // Right and bottom lie outside the box, hence the -1: for 0, 0, 10, 5 the corners are (0,0),
    // (9,0), (9,4) and (0,4), and the fill covers columns 1 to 8 and rows 1 to 3.
    const Path path{{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                    {box.left, box.bottom - 1}};
    AddOutline(f, ink, bounds, path, true);
    AddBox(f.fill, Box{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, bounds);
  }
  PaintFigure(*dc, ink, f);
  return 1;
}

// Takes the brush from its argument, not from the context, and copies whatever the mix mode is. A
// rectangle with reversed edges is not put in order as in Rectangle: it counts as empty and
// succeeds.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = gdi::FindContext(hdc);
  const gdi::ObjectRecord* b = gdi::FindObject(brush, Kind::Brush);
  if (dc == nullptr || !dc->surface || rect == nullptr || b == nullptr) return 0;
  if (b->brush.hollow || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  const Box box{gdi::StoreX(*dc, rect->left), gdi::StoreY(*dc, rect->top), gdi::StoreX(*dc, rect->right),
                gdi::StoreY(*dc, rect->bottom)};
  const raster::ClipArea& clip = gdi::ClipOf(*dc);
  PixelWriter w(*dc->surface, clip, dc->surface->ValueOf(b->brush.colour), false, &dc->drawn);
  const Box area = raster::Intersect(box, clip.Bounds());
  for (Coord y = area.top; y < area.bottom; ++y) w.Span(y, area.left, area.right);
  return 1;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface || points == nullptr || count < 2) return 0;
  const Box bounds = gdi::ClipOf(*dc).Bounds();
  Path path;
  for (int i = 0; i < count; ++i) path.emplace_back(gdi::StoreX(*dc, points[i].x), gdi::StoreY(*dc, points[i].y));
  const PenInk ink = InkOf(*dc);
  Figure f;
  // Two points are enough: the closed outline runs there and back, and as each way leaves out its
  // own end, both end pixels are inked.
  AddOutline(f, ink, bounds, path, true);
  raster::PolygonInterior(path, bounds, f.fill);
  PaintFigure(*dc, ink, f);
  return 1;
}

// Neither joins the ends to the centre nor fills, so the selected brush has no effect.
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  return DrawArcOrPie(hdc, false, left, top, right, bottom, xs, ys, xe, ye);
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  return DrawArcOrPie(hdc, true, left, top, right, bottom, xs, ys, xe, ye);
}

// Ignores the mix mode and returns the colour read back from the store, which need not equal
// `colour` if the store cannot hold it exactly. A pixel outside the clip is left alone and gives
// CLR_INVALID.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface) return CLR_INVALID;
  const Coord sx = gdi::StoreX(*dc, x), sy = gdi::StoreY(*dc, y);
  if (!gdi::ClipOf(*dc).Contains(sx, sy)) return CLR_INVALID;
  dc->surface->SetValue(sx, sy, dc->surface->ValueOf(colour));
  if (dc->surface->Contains(sx, sy)) raster::Widen(dc->drawn, sy, sx, sx + 1);
  return dc->surface->Pixel(sx, sy);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || !dc->surface) return CLR_INVALID;
  const Coord sx = gdi::StoreX(*dc, x), sy = gdi::StoreY(*dc, y);
  // The clip limits reading as well as writing: a pixel outside it gives CLR_INVALID even when the
  // surface has it.
  if (!gdi::ClipOf(*dc).Contains(sx, sy)) return CLR_INVALID;
  return dc->surface->Pixel(sx, sy);
}

}  // namespace w32
