// The drawing calls: each binds its graphics context to the drawable for the one call and draws in
// X coordinates, which the binding moves inside a bordered child's border.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/user32.hpp"

namespace tirmex::xl {
namespace {

constexpr int kMaxRequestSize = 5000;
// A full turn of an arc's extent, in 64ths of a degree.
constexpr int kFullCircle = 23040;
constexpr double kRadiansPerDegree = 0.017453;
// Device coordinates are cut far outside any window, so that no sum overflows.
constexpr long long kFarCoordinate = 1LL << 28;
// The widest scratch an exclusive-or text needs: no window is wider.
constexpr int kWidestText = 32767;

int Device(long long v) { return static_cast<int>(std::clamp(v, -kFarCoordinate, kFarCoordinate)); }
int Device(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -static_cast<double>(kFarCoordinate), static_cast<double>(kFarCoordinate)));
}

std::vector<w32::POINT> DevicePoints(const GcBinding& b, const XPoint* points, int count) {
  std::vector<w32::POINT> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    out.push_back(w32::POINT{static_cast<w32::LONG>(points[i].x + b.Dx()), static_cast<w32::LONG>(points[i].y + b.Dy())});
  return out;
}

void Line(const GcBinding& b, long long x1, long long y1, long long x2, long long y2) {
  w32::MoveToEx(b.Dc(), Device(x1 + b.Dx()), Device(y1 + b.Dy()), nullptr);
  w32::LineTo(b.Dc(), Device(x2 + b.Dx()), Device(y2 + b.Dy()));
}

// An arc's end as the window system takes it: the point of the ellipse of the box at the angle (in
// 64ths of a degree, taken in whole degrees).
w32::POINT ArcEnd(int x, int y, int width, int height, long long sixtyFourths) {
  double radians = static_cast<double>(sixtyFourths / 64) * kRadiansPerDegree;
  const double halfWidth = width / 2, halfHeight = height / 2;
  return w32::POINT{Device(x + halfWidth + halfWidth * std::cos(radians) - 1),
                    Device(y + halfHeight + halfHeight * std::sin(-radians) - 1)};
}

void DrawArcOrPie(Drawable d, GC gc, int x, int y, int width, int height, int angle1, int angle2, bool fill) {
  GcBinding b(d, gc, BindColour::Foreground, BindColour::Foreground, false);
  if (!b.Bound()) return;
  // As every other figure: an exclusive-or arc drawn twice gives the picture back.
  b.UseRasterFunction();
  if (angle2 == kFullCircle) angle2 = 0;
  w32::POINT start = ArcEnd(x, y, width, height, angle1);
  w32::POINT end = ArcEnd(x, y, width, height, static_cast<long long>(angle1) + angle2);
  if (angle2 < 0) std::swap(start, end);
  const int left = Device(static_cast<long long>(x) + b.Dx()), top = Device(static_cast<long long>(y) + b.Dy());
  const int right = Device(static_cast<long long>(x) + width + b.Dx());
  const int bottom = Device(static_cast<long long>(y) + height + b.Dy());
  const int xs = start.x + b.Dx(), ys = start.y + b.Dy(), xe = end.x + b.Dx(), ye = end.y + b.Dy();
  if (fill)
    w32::Pie(b.Dc(), left, top, right, bottom, xs, ys, xe, ye);
  else
    w32::Arc(b.Dc(), left, top, right, bottom, xs, ys, xe, ye);
}

// The font a binding drew with, for a scratch context to draw the same letters.
w32::HGDIOBJ FontOf(const GcBinding& b) {
  const XFontStruct* font = b.Gc().font;
  return IsLiveFont(font) ? font->font_handle : w32::GetStockObject(w32::SYSTEM_FONT);
}

bool IsMonoPixmap(Drawable d) {
  return d >= 1 && IsDrawableId(d) && !IsWindowId(d) && Table().pixmapMono[static_cast<std::size_t>(d)];
}

// Exclusive-or text: the text's own cell is drawn into a one-bit scratch as large as the text and
// combined into the drawable with (x, y) its top-left corner, the letters in the foreground and the
// rest of the cell in the background. A colour target colours the scratch's bits through its own
// text and background colours; a one-bit target takes the bits as they are, so the scratch is then
// drawn in the context's colours.
void DrawXorText(const GcBinding& b, Drawable d, int x, int y, const char* text, int length) {
  w32::SIZE size{};
  if (!w32::GetTextExtentPoint32(b.Dc(), text, length, &size) || size.cx <= 0 || size.cy <= 0) return;
  const int width = std::min<int>(size.cx, kWidestText);
  const bool monoTarget = IsMonoPixmap(d);
  const w32::COLORREF ink = monoTarget ? GcColour(b.Gc().foreground) : w32::RGB(0, 0, 0);
  const w32::COLORREF ground = monoTarget ? GcColour(b.Gc().background) : w32::RGB(255, 255, 255);
  w32::HDC scratch = w32::CreateCompatibleDC(0);
  w32::HBITMAP bits = w32::CreateBitmap(width, size.cy, 1, 1, nullptr);
  w32::HGDIOBJ oldBits = bits != 0 ? w32::SelectObject(scratch, bits) : 0;
  if (oldBits != 0) {
    w32::HGDIOBJ oldFont = w32::SelectObject(scratch, FontOf(b));
    w32::SetTextColor(scratch, ink);
    w32::SetBkColor(scratch, ground);
    w32::SetBkMode(scratch, w32::OPAQUE);
    w32::TextOut(scratch, 0, 0, text, length);
    w32::SetTextColor(b.Dc(), GcColour(b.Gc().foreground));
    w32::SetBkColor(b.Dc(), GcColour(b.Gc().background));
    w32::BitBlt(b.Dc(), Device(static_cast<long long>(x) + b.Dx()), Device(static_cast<long long>(y) + b.Dy()), width,
                size.cy, scratch, 0, 0, w32::SRCINVERT);
    if (oldFont != 0) w32::SelectObject(scratch, oldFont);
    w32::SelectObject(scratch, oldBits);
  }
  w32::DeleteDC(scratch);
  if (bits != 0) w32::DeleteObject(bits);
}

}  // namespace

// ---- Lines and figures ----

void XDrawLine(Display, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
  GcBinding b(d, gc, BindColour::Foreground, BindColour::None, false);
  if (!b.Bound()) return;
  b.UseRasterFunction();
  // The window system leaves out a line's end point; a horizontal line keeps it, as X draws it.
  long long xEnd = y1 == y2 ? static_cast<long long>(x2) + 1 : x2;
  Line(b, x1, y1, xEnd, y2);
}

void XDrawPoint(Display display, Drawable d, GC gc, int x, int y) { XDrawLine(display, d, gc, x, y, x, y); }

void XDrawPoints(Display, Drawable d, GC gc, const XPoint* points, int count, int) {
  if (points == nullptr || count <= 0) return;
  GcBinding b(d, gc, BindColour::Foreground, BindColour::None, false);
  if (!b.Bound()) return;
  b.UseRasterFunction();
  for (int i = 0; i < count; ++i) Line(b, points[i].x, points[i].y, points[i].x + 1, points[i].y);
}

void XDrawLines(Display, Drawable d, GC gc, const XPoint* points, int count, int) {
  if (points == nullptr || count <= 0) return;
  GcBinding b(d, gc, BindColour::Foreground, BindColour::None, false);
  if (!b.Bound()) return;
  b.UseRasterFunction();
  std::vector<w32::POINT> device = DevicePoints(b, points, count);
  w32::Polyline(b.Dc(), device.data(), count);
}

void XDrawRectangle(Display, Drawable d, GC gc, int x, int y, int width, int height) {
  GcBinding b(d, gc, BindColour::Foreground, BindColour::None, false);
  if (!b.Bound()) return;
  b.UseRasterFunction();
  const long long right = static_cast<long long>(x) + width, bottom = static_cast<long long>(y) + height;
  Line(b, x, y, right, y);
  Line(b, right, y, right, bottom);
  Line(b, right, bottom, x, bottom);
  Line(b, x, bottom, x, y);
}

void XDrawRectangles(Display display, Drawable d, GC gc, const XRectangle* rectangles, int count) {
  if (rectangles == nullptr) return;
  for (int i = 0; i < count; ++i)
    XDrawRectangle(display, d, gc, rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
}

void XFillRectangle(Display, Drawable d, GC gc, int x, int y, int width, int height) {
  GcBinding b(d, gc, BindColour::Foreground, BindColour::Foreground, false);
  if (!b.Bound()) return;
  b.UseRasterFunction();
  w32::Rectangle(b.Dc(), Device(static_cast<long long>(x) + b.Dx()), Device(static_cast<long long>(y) + b.Dy()),
                 Device(static_cast<long long>(x) + width + b.Dx()), Device(static_cast<long long>(y) + height + b.Dy()));
}

void XFillPolygon(Display, Drawable d, GC gc, const XPoint* points, int count, int, int) {
  if (points == nullptr || count <= 0) return;
  GcBinding b(d, gc, BindColour::Foreground, BindColour::Foreground, false);
  if (!b.Bound()) return;
  b.UseRasterFunction();
  std::vector<w32::POINT> device = DevicePoints(b, points, count);
  w32::Polygon(b.Dc(), device.data(), count);
}

void XDrawArc(Display, Drawable d, GC gc, int x, int y, int width, int height, int angle1, int angle2) {
  DrawArcOrPie(d, gc, x, y, width, height, angle1, angle2, false);
}

void XFillArc(Display, Drawable d, GC gc, int x, int y, int width, int height, int angle1, int angle2) {
  DrawArcOrPie(d, gc, x, y, width, height, angle1, angle2, true);
}

// ---- Text ----

void XDrawString(Display, Drawable d, GC gc, int x, int y, const char* text, int length) {
  if (text == nullptr || length <= 0) return;
  // Text on the root goes to the named paint context.
  if (d == kRootWindow) d = kPaintDrawable;
  GcBinding b(d, gc, BindColour::None, BindColour::None, true);
  if (!b.Bound()) return;
  w32::SetBkMode(b.Dc(), w32::TRANSPARENT);
  if (b.Gc().function == w32::R2_XORPEN)
    DrawXorText(b, d, x, y, text, length);
  else
    w32::TextOut(b.Dc(), Device(static_cast<long long>(x) + b.Dx()),
                 Device(static_cast<long long>(y) - b.Metrics().tmAscent + b.Dy()), text, length);
  w32::SetBkMode(b.Dc(), w32::OPAQUE);
}

void XDrawImageString(Display, Drawable d, GC gc, int x, int y, const char* text, int length) {
  if (text == nullptr || length <= 0) return;
  GcBinding b(d, gc, BindColour::None, BindColour::None, true);
  if (!b.Bound()) return;
  w32::SetBkMode(b.Dc(), w32::OPAQUE);
  w32::TextOut(b.Dc(), Device(static_cast<long long>(x) + b.Dx()),
               Device(static_cast<long long>(y) - b.Metrics().tmAscent + b.Dy()), text, length);
}

// ---- Clearing ----

void XClearArea(Display display, Window w, int x, int y, int width, int height, Bool exposures) {
  if (!IsWindowId(w)) return;
  const WindowRecord& r = Record(w);
  if (width == 0) width = r.width - 2 * r.borderWidth;
  if (height == 0) height = r.height - 2 * r.borderWidth;
  int border = 0;
  {
    GcBinding b(w, GcBinding::Clearing{});
    if (!b.Bound()) return;
    border = b.Dx();
    w32::Rectangle(b.Dc(), Device(static_cast<long long>(x) + b.Dx()), Device(static_cast<long long>(y) + b.Dy()),
                   Device(static_cast<long long>(x) + width + b.Dx()), Device(static_cast<long long>(y) + height + b.Dy()));
  }
  if (exposures == 0) return;
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.display = display;
  e.xexpose.window = w;
  e.xexpose.count = 0;
  e.xexpose.x = x + border;
  e.xexpose.y = y + border;
  e.xexpose.width = width;
  e.xexpose.height = height;
  XSendEvent(display, w, 0, ExposureMask, &e);
}

void XClearWindow(Display display, Window w) { XClearArea(display, w, 0, 0, 0, 0, 0); }

// ---- Copies from pixmaps ----

namespace {

// A memory context holding a pixmap's bitmap for the length of a copy.
class PixmapContext {
 public:
  explicit PixmapContext(Pixmap p) {
    w32::HBITMAP bitmap = Table().pixmapBitmap[static_cast<std::size_t>(p)];
    if (bitmap == 0) return;
    dc_ = w32::CreateCompatibleDC(0);
    old_ = w32::SelectObject(dc_, bitmap);
    if (old_ == 0) {
      w32::DeleteDC(dc_);
      dc_ = 0;
    }
  }
  ~PixmapContext() {
    if (dc_ == 0) return;
    w32::SelectObject(dc_, old_);
    w32::DeleteDC(dc_);
  }
  PixmapContext(const PixmapContext&) = delete;
  PixmapContext& operator=(const PixmapContext&) = delete;
  w32::HDC Dc() const { return dc_; }

 private:
  w32::HDC dc_ = 0;
  w32::HGDIOBJ old_ = 0;
};

bool IsPixmapId(Drawable d) { return IsDrawableId(d) && !IsWindowId(d); }

// One-bits of a one-bit source come out in the foreground, zero-bits in the background.
void ColourPlane(w32::HDC target, const GcRecord& gc) {
  w32::SetTextColor(target, GcColour(gc.background));
  w32::SetBkColor(target, GcColour(gc.foreground));
}

void CopyFromPixmap(Drawable source, Drawable target, GC gc, int sourceX, int sourceY, int width, int height,
                    int targetX, int targetY, bool plane) {
  if (!IsPixmapId(source) || !IsGcInUse(gc)) return;
  const GcRecord& context = GcTable()[static_cast<std::size_t>(gc)];
  // Positions and sizes travel as 16-bit values.
  const int sx = static_cast<std::int16_t>(sourceX), sy = static_cast<std::int16_t>(sourceY);
  int w = static_cast<std::int16_t>(width), h = static_cast<std::int16_t>(height);
  int tx = static_cast<std::int16_t>(targetX), ty = static_cast<std::int16_t>(targetY);
  PixmapContext from(source);
  if (from.Dc() == 0) return;
  if (IsWindowId(target)) {
    w32::HWND hwnd = Table().handle[static_cast<std::size_t>(target)];
    w32::HDC dc = w32::GetDC(hwnd);
    if (dc == 0) return;
    if (HasBorder(target)) {
      // The copy stays inside the border.
      const int border = CurrentBorderWidth();
      const WindowRecord& r = Record(target);
      tx += border;
      ty += border;
      w = std::min(w, r.width - border - tx);
      h = std::min(h, r.height - border - ty);
    }
    if (plane) ColourPlane(dc, context);
    w32::BitBlt(dc, tx, ty, w, h, from.Dc(), sx, sy, w32::SRCCOPY);
    w32::ReleaseDC(hwnd, dc);
  } else if (target == source) {
    if (plane) ColourPlane(from.Dc(), context);
    w32::BitBlt(from.Dc(), tx, ty, w, h, from.Dc(), sx, sy, w32::SRCCOPY);
  } else if (IsPixmapId(target)) {
    PixmapContext to(target);
    if (to.Dc() == 0) return;
    if (plane) ColourPlane(to.Dc(), context);
    w32::BitBlt(to.Dc(), tx, ty, w, h, from.Dc(), sx, sy, w32::SRCCOPY);
  }
}

}  // namespace

void XCopyPlane(Display, Drawable source, Drawable target, GC gc, int sourceX, int sourceY, int width, int height,
                int targetX, int targetY, std::uint32_t) {
  CopyFromPixmap(source, target, gc, sourceX, sourceY, width, height, targetX, targetY, true);
}

void XCopyArea(Display, Drawable source, Drawable target, GC gc, int sourceX, int sourceY, int width, int height,
               int targetX, int targetY) {
  CopyFromPixmap(source, target, gc, sourceX, sourceY, width, height, targetX, targetY, false);
}

int XMaxRequestSize(Display) { return kMaxRequestSize; }

}  // namespace tirmex::xl
