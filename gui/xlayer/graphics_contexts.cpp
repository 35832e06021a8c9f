// Graphics contexts: a fixed table of drawing attributes (colours, line, font, raster function, clip
// box) that the calls only store; a drawing call binds its context to the drawable's device context
// for that call alone, making the pen and brush it needs and giving everything back afterwards.
#include <algorithm>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/user32.hpp"

namespace tirmex::xl {
namespace {

// Holds the graphics-context records and turns one of them, together with a drawable, into a
// device context ready for drawing. The X calls write to a record through InUse, so an id that is
// out of range or free is silently ignored. A GcBinding later reads the record: Bind chooses the
// device context by the kind of drawable and selects the tools, and the destructor undoes this.
// The binding keeps a pointer into gGcs, so UseRasterFunction sees later changes to the record,
// but a pen or brush already made does not. For drawable -1, SetPaintDC has to come first.
std::array<GcRecord, kGcSlots> gGcs;

// Holds the address of the caller's handle, not the handle itself. PaintDC reads through it at
// each call, so that storage must stay valid until SetPaintDC names another place or nullptr.
struct PaintContext {
  int flag = 0;
  std::uint32_t* place = nullptr;
};
PaintContext gPaint;

// Far beyond any window: clip origins are cut there, so that the box stays a 32-bit box.
constexpr int kFarCoordinate = 1 << 24;

// The plane mask with which drawing on a window reaches its frame.
constexpr std::uint32_t kWholeWindowMask = 3;

GcRecord* InUse(GC gc) { return IsGcInUse(gc) ? &gGcs[static_cast<std::size_t>(gc)] : nullptr; }

// A function other than copy and exclusive or keeps the current mode: the copy default in
// XCreateGC, the previous setting in XSetFunction.
int MixOf(int function, int current) {
  if (function == GXcopy) return w32::R2_COPYPEN;
  if (function == GXxor) return w32::R2_XORPEN;
  return current;
}

// Leaves the box inverted (minimum 2000, maximum 0), which Bind recognises as a box without
// rectangles.
void ResetClip(GcRecord& r) {
  r.clipActive = false;
  r.clipMinX = kClipBoxReset;
  r.clipMinY = kClipBoxReset;
  r.clipMaxX = 0;
  r.clipMaxY = 0;
}

void Widen(GcRecord& r, std::int32_t x, std::int32_t y) {
  r.clipMinX = std::min(r.clipMinX, x);
  r.clipMinY = std::min(r.clipMinY, y);
  r.clipMaxX = std::max(r.clipMaxX, x);
  r.clipMaxY = std::max(r.clipMaxY, y);
}

// Pixmaps and the paint drawable have no window record to read, so both choices give black for
// them.
w32::COLORREF WindowPixel(Drawable d, bool border) {
  if (!IsWindowId(d)) return PixelToColorref(DisplayState().blackPixel);
  return PixelToColorref(border ? Record(d).borderPixel : Record(d).backgroundPixel);
}

}  // namespace

std::array<GcRecord, kGcSlots>& GcTable() { return gGcs; }

// The range test must come before the array access. It also excludes slot 0, so the setters cannot
// alter the record used for clearing.
bool IsGcInUse(GC gc) { return gc >= 1 && gc < kGcSlots && gGcs[static_cast<std::size_t>(gc)].inUse; }

// Records hold no pens, brushes or regions, which belong to bindings, so no GDI object needs
// deleting here.
void ResetGraphicsContexts() {
  gGcs = {};
  gPaint = PaintContext{};
}

// Only context colours get this mapping; WindowPixel hands a window's pixels to PixelToColorref
// unchanged.
w32::COLORREF GcColour(Pixel pixel) {
  if (pixel == 1) return PixelToColorref(DisplayState().whitePixel);
  if (pixel == 0) return PixelToColorref(DisplayState().blackPixel);
  return PixelToColorref(pixel);
}

w32::HDC PaintDC() { return gPaint.place != nullptr ? *gPaint.place : 0; }
bool MeasureInPaintDC() { return gPaint.flag != 0 && PaintDC() != 0; }

void SetPaintDC(int flag, std::uint32_t* place) {
  gPaint.flag = flag;
  gPaint.place = place;
}

// ---- The table ----

GC XCreateGC(Display, Drawable, std::uint32_t valuemask, const XGCValues* values) {
  GC id = 0;
  // The lowest free slot wins, so a freed id can soon be handed out again and then names the new
  // context.
  for (GC i = 1; i < kGcSlots && id == 0; ++i)
    if (!gGcs[static_cast<std::size_t>(i)].inUse) id = i;
  if (id == 0) {
    SpyPrintf("Error: not enough memory for creating gc's\n");
    return 0;
  }
  GcRecord& r = gGcs[static_cast<std::size_t>(id)];
  // XFreeGC only drops the flag, so the previous user's font, plane mask and clip box are wiped
  // here.
  r = GcRecord{};
  r.function = w32::R2_COPYPEN;
  r.foreground = DisplayState().blackPixel;
  r.background = DisplayState().whitePixel;
  r.lineWidth = 1;
  r.lineStyle = LineSolid;
  if (values != nullptr) {
    if ((valuemask & GCFunction) != 0) r.function = MixOf(values->function, r.function);
    if ((valuemask & GCForeground) != 0) r.foreground = values->foreground;
    if ((valuemask & GCBackground) != 0) r.background = values->background;
    if ((valuemask & GCLineWidth) != 0) r.lineWidth = values->line_width;
    if ((valuemask & GCLineStyle) != 0) r.lineStyle = values->line_style;
    if ((valuemask & GCFont) != 0) r.font = values->font;
  }
  r.inUse = true;
  return id;
}

void XFreeGC(Display, GC gc) {
  if (GcRecord* r = InUse(gc)) r->inUse = false;
}

void XSetForeground(Display, GC gc, Pixel pixel) {
  if (GcRecord* r = InUse(gc)) r->foreground = pixel;
}

void XSetBackground(Display, GC gc, Pixel pixel) {
  if (GcRecord* r = InUse(gc)) r->background = pixel;
}

void XSetFunction(Display, GC gc, int function) {
  if (GcRecord* r = InUse(gc)) r->function = MixOf(function, r->function);
}

// Both values go to CreatePen when a binding is made, a negative width as 0. The cap and join
// styles are dropped.
void XSetLineAttributes(Display, GC gc, int width, int style, int, int) {
  if (GcRecord* r = InUse(gc)) {
    r->lineWidth = width;
    r->lineStyle = style;
  }
}

void XSetFont(Display, GC gc, Font font) {
  if (GcRecord* r = InUse(gc)) r->font = font;
}

void XSetPlaneMask(Display, GC gc, std::uint32_t mask) {
  if (GcRecord* r = InUse(gc)) r->planeMask = mask;
}

void XSetClipRectangles(Display, GC gc, int clipX, int clipY, const XRectangle* rectangles, int count, int) {
  GcRecord* r = InUse(gc);
  if (r == nullptr) return;
  // Set before the null test: with no rectangles given, a box still in its reset state clips
  // everything away.
  r->clipActive = true;
  if (rectangles == nullptr) return;
  // Every rectangle widens the box; the record keeps the first hundred.
  clipX = std::clamp(clipX, -kFarCoordinate, kFarCoordinate);
  clipY = std::clamp(clipY, -kFarCoordinate, kFarCoordinate);
  for (int i = 0; i < count; ++i) {
    const XRectangle& rect = rectangles[i];
    std::int32_t x = rect.x + clipX, y = rect.y + clipY;
    // Bind clips by the box alone, so rectangles past the hundredth still count although they are
    // not stored.
    if (i < kClipRectangles) {
      r->clipRectangles[static_cast<std::size_t>(i)] = rect;
      r->clipCorners[static_cast<std::size_t>(i)] = XPoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
    Widen(*r, x, y);
    // The far corner is exclusive, as CreateRectRgn expects. On a reset box, a 30 by 40 rectangle
    // at (10, 20) gives minimum (10, 20) and maximum (40, 60).
    Widen(*r, x + rect.width, y + rect.height);
  }
}

// Only pixmap 0, meaning no mask, has an effect; any other pixmap leaves the clip box as it was.
void XSetClipMask(Display, GC gc, Pixmap pixmap) {
  GcRecord* r = InUse(gc);
  if (r != nullptr && pixmap == 0) ResetClip(*r);
}

void XSetDashes(Display, GC, int, const char*, int) {}
void XSetGraphicsExposures(Display, GC, Bool) {}
void XSetFillStyle(Display, GC, int) {}
void XSetSubwindowMode(Display, GC, int) {}
Status XGetGCValues(Display, GC, std::uint32_t, XGCValues*) { return 0; }

GC CreateForegroundGC(Display display, Drawable drawable, Pixel foreground, Pixel background) {
  XGCValues values;
  values.foreground = foreground;
  values.background = background;
  return XCreateGC(display, drawable, GCForeground | GCBackground, &values);
}

// Drawing the exclusive or of both colours over the background shows the foreground, and drawing
// it again restores the background. With foreground 0x0000FF on 0xFFFFFF the stored pixel is
// 0xFFFF00, and 0xFFFFFF ^ 0xFFFF00 is 0x0000FF.
GC CreateXorGC(Display display, Drawable drawable, Pixel foreground, Pixel background) {
  XGCValues values;
  values.function = GXxor;
  values.foreground = foreground ^ background;
  values.background = 0;
  return XCreateGC(display, drawable, GCFunction | GCForeground | GCBackground, &values);
}

// ---- Binding ----

GcBinding::GcBinding(Drawable d, GC gc, BindColour pen, BindColour brush, bool withFont) {
  if (IsGcInUse(gc)) Bind(d, &gGcs[static_cast<std::size_t>(gc)], pen, brush, withFont);
}

// Slot 0 has plane mask 0 and no active clip, so clearing goes through GetDC and is not cut by a
// clip box.
GcBinding::GcBinding(Window w, Clearing) {
  if (IsWindowId(w)) Bind(w, &gGcs[0], BindColour::Background, BindColour::Background, false);
}

// source_ is set only once a device context is held, and it tells the destructor how to give that
// context back. Each early return leaves dc_ at 0, so the binding counts as unbound.
void GcBinding::Bind(Drawable d, const GcRecord* gc, BindColour pen, BindColour brush, bool withFont) {
  gc_ = gc;
  const WindowTable& t = Table();
  if (d == kPaintDrawable) {
    dc_ = PaintDC();
    if (dc_ == 0) return;
    source_ = Source::Paint;
    oldRop_ = w32::GetROP2(dc_);
    // The setter returns the previous value, so setting a dummy and putting the old value back
    // reads the state without changing it. The background colour and mode are read the same way.
    oldText_ = w32::SetTextColor(dc_, 0);
    w32::SetTextColor(dc_, oldText_);
    oldBk_ = w32::SetBkColor(dc_, 0);
    w32::SetBkColor(dc_, oldBk_);
    oldBkMode_ = w32::SetBkMode(dc_, w32::OPAQUE);
    w32::SetBkMode(dc_, oldBkMode_);
  } else if (IsWindowId(d)) {
    window_ = t.handle[static_cast<std::size_t>(d)];
    if (gc_->planeMask == kWholeWindowMask) {
      // This context starts at the window's outer corner, so a framed window needs the frame
      // offsets to reach its client area.
      dc_ = w32::GetWindowDC(window_);
      if (IsFramedWindow(d)) GetFrameOffsets(dx_, dy_);
    } else {
      dc_ = w32::GetDC(window_);
    }
    if (dc_ == 0) return;
    source_ = Source::Window;
    if (HasBorder(d)) {
      dx_ += CurrentBorderWidth();
      dy_ += CurrentBorderWidth();
    }
  } else if (IsDrawableId(d)) {
    w32::HBITMAP bitmap = t.pixmapBitmap[static_cast<std::size_t>(d)];
    // XFreePixmap zeroes the bitmap but the id remains, so drawing on a freed pixmap ends here.
    if (bitmap == 0) return;
    dc_ = w32::CreateCompatibleDC(0);
    oldBitmap_ = w32::SelectObject(dc_, bitmap);
    // A bitmap can be selected into only one device context at a time, so a second binding to the
    // same pixmap fails here while the first is alive.
    if (oldBitmap_ == 0) {
      w32::DeleteDC(dc_);
      dc_ = 0;
      return;
    }
    source_ = Source::Pixmap;
  } else {
    return;
  }

  auto colour = [&](BindColour c) -> w32::COLORREF {
    switch (c) {
      case BindColour::Border: return WindowPixel(d, true);
      case BindColour::Background: return WindowPixel(d, false);
      case BindColour::Foreground: return GcColour(gc_->foreground);
      case BindColour::GcBackground: return GcColour(gc_->background);
      case BindColour::White: return PixelToColorref(DisplayState().whitePixel);
      default: return PixelToColorref(DisplayState().blackPixel);
    }
  };
  if (pen != BindColour::None) {
    // Width 0 is valid and gives a pen one pixel wide.
    pen_ = w32::CreatePen(gc_->lineStyle, std::max(gc_->lineWidth, 0), colour(pen));
    oldPen_ = w32::SelectObject(dc_, pen_);
  }
  if (brush != BindColour::None) {
    brush_ = w32::CreateSolidBrush(colour(brush));
    oldBrush_ = w32::SelectObject(dc_, brush_);
  }
  if (withFont) {
    // The font may have been freed since XSetFont, so it is checked before its handle is read. If
    // it is gone, the context's current font stays and the metrics below describe that one.
    if (IsLiveFont(gc_->font)) oldFont_ = w32::SelectObject(dc_, gc_->font->font_handle);
    w32::SetTextColor(dc_, GcColour(gc_->foreground));
    w32::SetBkColor(dc_, GcColour(gc_->background));
    w32::GetTextMetrics(dc_, &metrics_);
  }
  if (gc_->clipActive) {
    // The box in device coordinates; a box no rectangle widened clips everything away.
    if (gc_->clipMinX <= gc_->clipMaxX && gc_->clipMinY <= gc_->clipMaxY)
      clip_ = w32::CreateRectRgn(gc_->clipMinX + dx_, gc_->clipMinY + dy_, gc_->clipMaxX + dx_, gc_->clipMaxY + dy_);
    else
      clip_ = w32::CreateRectRgn(0, 0, 0, 0);
    w32::SelectClipRgn(dc_, clip_);
  }
}

// Tools are deselected before they are deleted, because GDI does not delete a pen or brush still
// selected, and all this happens before the context is given back. The font is only deselected,
// since it belongs to its font record.
GcBinding::~GcBinding() {
  if (dc_ == 0) return;
  if (clip_ != 0) {
    w32::SelectClipRgn(dc_, 0);
    w32::DeleteObject(clip_);
  }
  if (oldFont_ != 0) w32::SelectObject(dc_, oldFont_);
  if (pen_ != 0) {
    if (oldPen_ != 0) w32::SelectObject(dc_, oldPen_);
    w32::DeleteObject(pen_);
  }
  if (brush_ != 0) {
    if (oldBrush_ != 0) w32::SelectObject(dc_, oldBrush_);
    w32::DeleteObject(brush_);
  }
  switch (source_) {
    case Source::Window:
      w32::ReleaseDC(window_, dc_);
      break;
    case Source::Pixmap:
      // Frees the bitmap for the next binding and lets XFreePixmap delete it.
      w32::SelectObject(dc_, oldBitmap_);
      w32::DeleteDC(dc_);
      break;
    // A borrowed context is neither released nor deleted; its mix mode, colours and background
    // mode are put back.
    case Source::Paint:
      w32::SetROP2(dc_, oldRop_);
      w32::SetTextColor(dc_, oldText_);
      w32::SetBkColor(dc_, oldBk_);
      w32::SetBkMode(dc_, oldBkMode_);
      break;
    case Source::None:
      break;
  }
}

void GcBinding::UseRasterFunction() {
  // Slot 0 holds function 0, which is not a mix mode, so clearing keeps the context's own. A
  // nonzero dc_ also guarantees that gc_ is set.
  if (dc_ != 0 && gc_ != &gGcs[0]) w32::SetROP2(dc_, gc_->function);
}

}  // namespace tirmex::xl
