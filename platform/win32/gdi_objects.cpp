// Device contexts and drawing objects: the handle table, selection with Win32's refusals, and the
// context's modes and colours.
#include <cmath>
#include <unordered_map>

#include "platform/win32/gdi_state.hpp"
#include "platform/win32/process.hpp"

namespace w32 {

namespace {

using gdi::Box;
using gdi::Coord;
using gdi::DeviceContext;
using gdi::Kind;
using gdi::ObjectRecord;

// Handles carry their kind in the top byte, like the window manager's, so that a window, a drawing
// object and a context are never taken for one another. Stock objects sit at fixed serials below
// kFirstSerial. Serials are given upwards and wrap round past live handles only: drawing calls create
// and delete pens and brushes all the time, and a stale handle should find nothing for as long as may be.
constexpr std::uint32_t kObjectHandles = kDrawingObjectHandles;
constexpr std::uint32_t kContextHandles = kDeviceContextHandles;
constexpr std::uint32_t kSerialMask = kHandleSerialMask;
// A stock handle is this base plus the Win32 index, so WHITE_BRUSH (0) sits at serial 0x100 and
// BLACK_PEN (7) at 0x107. All of these must stay below kFirstSerial, or NextFree could reach them.
constexpr HGDIOBJ kStockBase = kObjectHandles | 0x100;
constexpr int kStockCount = 15;
// The bitmap that a new memory context starts with. Its offset of 31 lies beyond kStockCount, so
// GetStockObject does not give it out; a program meets it only as the previous object when it
// selects its first bitmap.
constexpr HGDIOBJ kDefaultBitmap = kStockBase + 31;
constexpr std::uint32_t kFirstSerial = 0x1000;

// Bitmaps larger than this are refused: a side beyond what positions of 16 bits reach, or more pixels
// than a few screens hold.
constexpr int kMaxBitmapSide = 32767;
// 1 << 24 is 16777216 pixels: 4096 x 4096 just fits, and a bitmap 32767 wide may be 512 high but
// not 513.
constexpr long long kMaxBitmapPixels = 1LL << 24;

// The device the capabilities describe.
constexpr int kPixelsPerInch = 96;
constexpr int kDriverVersion = 0x4000;
constexpr int kBitsPerPixel = 24;

// Everything the calls below share lives here. Two separate maps and two separate counters mean
// that a context and a drawing object may have equal serials and still differ in the top byte of
// their handles.
struct Registry {
  std::unordered_map<HGDIOBJ, ObjectRecord> objects;
  std::unordered_map<HDC, DeviceContext> contexts;
  std::uint32_t next_object = kFirstSerial;
  std::uint32_t next_context = 1;
  int screen_width = 1024;
  int screen_height = 768;
  Registry();
  HGDIOBJ NewObjectHandle();
  HDC NewContextHandle();
};

// The registry is built at the first call, and its constructor fills in the stock objects, so they
// are there before any lookup can ask for them.
Registry& State() {
  static Registry registry;
  return registry;
}

ObjectRecord StockPen(int style, COLORREF colour) {
  ObjectRecord r;
  r.kind = Kind::Pen;
  r.stock = true;
  r.pen = gdi::PenRecord{style, 1, colour};
  return r;
}

ObjectRecord StockBrush(bool hollow, COLORREF colour) {
  ObjectRecord r;
  r.kind = Kind::Brush;
  r.stock = true;
  r.brush = gdi::BrushRecord{hollow, colour};
  return r;
}

ObjectRecord StockFontRecord(int index) {
  ObjectRecord r;
  r.kind = Kind::Font;
  r.stock = true;
  r.font = fonts::StockFont(index);
  return r;
}

// Stock records are written straight to their fixed handles and not through AddObject, which would
// give them running serials. The stock flag on each makes DeleteObject leave them in place.
Registry::Registry() {
  objects[kStockBase + WHITE_BRUSH] = StockBrush(false, RGB(255, 255, 255));
  objects[kStockBase + LTGRAY_BRUSH] = StockBrush(false, RGB(192, 192, 192));
  objects[kStockBase + GRAY_BRUSH] = StockBrush(false, RGB(128, 128, 128));
  objects[kStockBase + DKGRAY_BRUSH] = StockBrush(false, RGB(64, 64, 64));
  objects[kStockBase + BLACK_BRUSH] = StockBrush(false, RGB(0, 0, 0));
  objects[kStockBase + NULL_BRUSH] = StockBrush(true, 0);
  objects[kStockBase + WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
  objects[kStockBase + BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
  objects[kStockBase + NULL_PEN] = StockPen(PS_NULL, 0);
  // The font indices run from 10 to 14. Index 9 has no stock object, so the table has a gap there,
  // which GetStockObject has to check for.
  for (int i = OEM_FIXED_FONT; i <= DEVICE_DEFAULT_FONT; ++i) objects[kStockBase + i] = StockFontRecord(i);
  ObjectRecord bitmap;
  bitmap.kind = Kind::Bitmap;
  bitmap.stock = true;
  bitmap.bitmap = std::make_shared<Surface>(1, 1, SurfaceFormat::Mono1);
  objects[kDefaultBitmap] = bitmap;
}

// The next serial not in use; live handles are far fewer than the serials, so the search ends.
template <class Map>
std::uint32_t NextFree(std::uint32_t& next, std::uint32_t first, std::uint32_t kind, const Map& live) {
  for (;;) {
    const std::uint32_t h = kind | next;
    next = next == kSerialMask ? first : next + 1;
    if (live.count(h) == 0) return h;
  }
}

HGDIOBJ Registry::NewObjectHandle() { return NextFree(next_object, kFirstSerial, kObjectHandles, objects); }

HDC Registry::NewContextHandle() { return NextFree(next_context, 1, kContextHandles, contexts); }

HGDIOBJ AddObject(ObjectRecord record) {
  Registry& s = State();
  const HGDIOBJ h = s.NewObjectHandle();
  s.objects.emplace(h, std::move(record));
  return h;
}

Box WholeOf(const Surface& surface) { return Box{0, 0, surface.Width(), surface.Height()}; }

// Takes one selection of an object off; a bitmap is free again for other contexts.
void Deselect(HGDIOBJ handle) {
  auto& objects = State().objects;
  auto it = objects.find(handle);
  if (it == objects.end()) return;
  if (it->second.selections > 0) --it->second.selections;
  if (it->second.kind == Kind::Bitmap && it->second.selections == 0) it->second.holder = 0;
}

// Counts a selection and, for a bitmap, notes the context that has it. The context's own slot is
// not touched here: the caller sets it, and each Select must be matched by one Deselect, or
// DeleteObject would refuse the object for good.
void Select(HGDIOBJ handle, HDC holder) {
  auto& objects = State().objects;
  auto it = objects.find(handle);
  if (it == objects.end()) return;
  ++it->second.selections;
  if (it->second.kind == Kind::Bitmap) it->second.holder = holder;
}

// Gives a context its starting objects and enters it in the table. The handle is made before the
// selections, since Select records it as the bitmap's holder. A window context keeps the surface
// its caller placed and has no bitmap handle.
HDC NewContext(DeviceContext dc) {
  Registry& s = State();
  dc.pen = kStockBase + BLACK_PEN;
  dc.brush = kStockBase + WHITE_BRUSH;
  dc.font = kStockBase + SYSTEM_FONT;
  const HDC h = s.NewContextHandle();
  Select(dc.pen, h);
  Select(dc.brush, h);
  Select(dc.font, h);
  if (dc.memory) {
    dc.bitmap = kDefaultBitmap;
    Select(dc.bitmap, h);
    // A memory context draws into the pixels of its selected bitmap, so the surface is shared with
    // the object's record and the visible part is the whole of it, here a single pixel.
    dc.surface = s.objects[kDefaultBitmap].bitmap;
    dc.visible = {WholeOf(*dc.surface)};
  }
  s.contexts.emplace(h, std::move(dc));
  return h;
}

// The caller says which sort of context it means to end, and a mismatch is refused: DeleteDC
// cannot end a window's context, nor ReleaseSurfaceDC a memory one.
BOOL EndContext(HDC hdc, bool memory) {
  auto& contexts = State().contexts;
  auto it = contexts.find(hdc);
  if (it == contexts.end() || it->second.memory != memory) return 0;
  const DeviceContext& dc = it->second;
  // The selections must be given back before the erase, for dc refers to the entry that is about
  // to go. Otherwise the pens, brushes and bitmaps would count as in use for ever. A window
  // context has bitmap 0, which is skipped.
  for (HGDIOBJ h : {dc.pen, dc.brush, dc.font, dc.bitmap}) {
    if (h != 0) Deselect(h);
  }
  contexts.erase(it);
  return 1;
}

// A window context's store, where the window's (0, 0) lies in it, and the part it may draw in.
void PlaceOnSurface(DeviceContext& dc, std::shared_ptr<Surface> surface, POINT origin,
                    const std::vector<RECT>& visible) {
  // Pixels drawn into another store are no longer this context's to show.
  if (dc.surface != surface) dc.drawn = Box{};
  dc.surface = std::move(surface);
  dc.origin_x = raster::CutCoord(origin.x);
  dc.origin_y = raster::CutCoord(origin.y);
  dc.visible.clear();
  for (const RECT& r : visible) dc.visible.push_back(Box{r.left, r.top, r.right, r.bottom});
  // The cached clip was worked out for the former store and origin. The program's clip region is
  // kept as it is, since it is in the context's own coordinates, and ClipOf lays it round the new
  // origin.
  dc.clip_stale = true;
}

int RegionKind(const std::vector<Box>& boxes) {
  if (boxes.empty()) return NULLREGION;
  return boxes.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Callers rule out negative sides first; two of them would give a positive product and pass this
// test.
bool SizeAllowed(int width, int height) {
  return width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         static_cast<long long>(width) * height <= kMaxBitmapPixels;
}

HBITMAP AddBitmap(std::shared_ptr<Surface> surface) {
  ObjectRecord r;
  r.kind = Kind::Bitmap;
  r.bitmap = std::move(surface);
  return AddObject(std::move(r));
}

// Win32 answers a zero width or height with a 1 x 1 monochrome bitmap.
HBITMAP TinyBitmap() { return AddBitmap(std::make_shared<Surface>(1, 1, SurfaceFormat::Mono1)); }

}  // namespace

// ---- Shared with the drawing calls ----

namespace gdi {

// The pointer stays good while other objects are added, as an unordered_map does not move its
// elements, but it ends when the object is deleted.
ObjectRecord* FindObject(HGDIOBJ handle, Kind kind) {
  auto& objects = State().objects;
  auto it = objects.find(handle);
  if (it == objects.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

DeviceContext* FindContext(HDC handle) {
  auto& contexts = State().contexts;
  auto it = contexts.find(handle);
  return it == contexts.end() ? nullptr : &it->second;
}

// Works the clip out only when something has marked it stale, and otherwise answers the stored
// one. Code that changes the surface, the visible boxes, the origin or the clip region must
// therefore set clip_stale, or drawing goes on with the old area. The reference points into the
// context and ends with it.
const raster::ClipArea& ClipOf(DeviceContext& dc) {
  if (!dc.clip_stale) return dc.clip;
  std::vector<Box> boxes;
  // The visible boxes are cut to the surface so that no drawing reaches outside its pixels.
  // Without a surface the list stays empty and nothing can be drawn.
  if (dc.surface) boxes = raster::Intersect(dc.visible, {WholeOf(*dc.surface)});
  if (dc.has_clip_region) {
    std::vector<Box> region;
    for (const Box& b : dc.clip_region) {
      // The region moves from context to store coordinates by the origin alone: with origin_x at
      // 100, a box from 5 to 20 becomes 105 to 120. The viewport origin takes no part.
      region.push_back(Box{b.left + dc.origin_x, b.top + dc.origin_y, b.right + dc.origin_x,
                           b.bottom + dc.origin_y});
    }
    boxes = raster::Intersect(boxes, region);
  }
  dc.clip = raster::ClipArea(std::move(boxes));
  dc.clip_stale = false;
  return dc.clip;
}

}  // namespace gdi

// ---- Device contexts ----

HDC CreateCompatibleDC(HDC) { return NewContext(DeviceContext{}); }

BOOL DeleteDC(HDC hdc) { return EndContext(hdc, true); }

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const std::vector<RECT>& visible) {
  if (!surface) return 0;
  DeviceContext dc;
  dc.memory = false;
  PlaceOnSurface(dc, std::move(surface), origin, visible);
  return NewContext(std::move(dc));
}

// Moves a living window context to another store or place and leaves its pen, brush, font, colours
// and modes as the program set them.
BOOL RetargetSurfaceDC(HDC hdc, std::shared_ptr<Surface> surface, POINT origin, const std::vector<RECT>& visible) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || dc->memory || !surface) return 0;
  PlaceOnSurface(*dc, std::move(surface), origin, visible);
  return 1;
}

// The drawn bounds are read before EndContext, which destroys the record they are in. When the
// handle is unknown or names a memory context, *drawn is left as it was.
BOOL ReleaseSurfaceDC(HDC hdc, RECT* drawn) {
  const DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr || dc->memory) return 0;
  if (drawn != nullptr) {
    // Cut to the store as it is now (it may have shrunk since), so the bounds fit its coordinates.
    const Box b = raster::Intersect(dc->drawn, WholeOf(*dc->surface));
    *drawn = b.Empty() ? RECT{}
                       : RECT{static_cast<LONG>(b.left), static_cast<LONG>(b.top), static_cast<LONG>(b.right),
                              static_cast<LONG>(b.bottom)};
  }
  return EndContext(hdc, false);
}

void SetDeviceScreenSize(int width, int height) {
  State().screen_width = std::max(0, width);
  State().screen_height = std::max(0, height);
}

int SetMapMode(HDC hdc, int mode) {
  DeviceContext* dc = gdi::FindContext(hdc);
  // Only pixels: other modes are refused and the context keeps drawing in pixels.
  if (dc == nullptr || mode != MM_TEXT) return 0;
  const int previous = dc->map_mode;
  dc->map_mode = mode;
  return previous;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return 0;
  if (previous != nullptr) {
    previous->x = static_cast<std::int32_t>(dc->viewport_x);
    previous->y = static_cast<std::int32_t>(dc->viewport_y);
  }
  // The clip is not marked stale here, because ClipOf does not use the viewport origin; only
  // StoreX and StoreY add it.
  dc->viewport_x = raster::CutCoord(x);
  dc->viewport_y = raster::CutCoord(y);
  return 1;
}

int SetROP2(HDC hdc, int mode) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return 0;
  const int previous = dc->rop2;
  // The former mode is the answer, so a caller can put it back later. Win32's modes begin at 1,
  // which leaves 0 to mean an unknown context.
  dc->rop2 = mode;
  return previous;
}

int GetROP2(HDC hdc) {
  DeviceContext* dc = gdi::FindContext(hdc);
  return dc == nullptr ? 0 : dc->rop2;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return CLR_INVALID;
  const COLORREF previous = dc->text_colour;
  // Only the three colour bytes are kept: 0x02FF0000 is stored as 0x00FF0000. A stored colour can
  // thus never equal CLR_INVALID, the answer for an unknown context.
  dc->text_colour = colour & 0x00FFFFFFu;
  return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return CLR_INVALID;
  const COLORREF previous = dc->bk_colour;
  dc->bk_colour = colour & 0x00FFFFFFu;
  return previous;
}

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = gdi::FindContext(hdc);
  // TRANSPARENT and OPAQUE are both nonzero, so 0 can only mean that the call was refused and the
  // mode has not changed.
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int previous = dc->bk_mode;
  dc->bk_mode = mode;
  return previous;
}

COLORREF GetNearestColor(HDC hdc, COLORREF colour) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return CLR_INVALID;
  // A monochrome surface holds just two colours, so the answer is pure white or black there. On
  // other surfaces each 24-bit colour is its own nearest.
  if (dc->surface && dc->surface->IsMono()) return NearerWhite(colour) ? RGB(255, 255, 255) : 0;
  return colour & 0x00FFFFFFu;
}

int GetDeviceCaps(HDC hdc, int index) {
  // The context only has to exist. The answers describe the screen, even for a memory context that
  // holds a monochrome bitmap.
  if (gdi::FindContext(hdc) == nullptr) return 0;
  const Registry& s = State();
  auto millimetres = [](int pixels) {
    // At 96 pixels to an inch of 25.4 mm, a width of 1024 gives 270.9, rounded to 271 mm, and a
    // height of 768 gives 203.2, rounded to 203 mm.
    return static_cast<int>(std::lround(pixels * 25.4 / kPixelsPerInch));
  };
  switch (index) {
    case DRIVERVERSION: return kDriverVersion;
    case HORZSIZE: return millimetres(s.screen_width);
    case VERTSIZE: return millimetres(s.screen_height);
    case HORZRES: return s.screen_width;
    case VERTRES: return s.screen_height;
    case BITSPIXEL: return kBitsPerPixel;
    case PLANES: return 1;
    case NUMCOLORS: return -1;  // more colours than a palette holds
    case LOGPIXELSX:
    case LOGPIXELSY: return kPixelsPerInch;
    case COLORRES: return kBitsPerPixel;
    default: return 0;
  }
}

// ---- Objects ----

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= kStockCount) return 0;
  const HGDIOBJ h = kStockBase + static_cast<HGDIOBJ>(index);
  // An index within the range may still have no object, such as 9, and gets 0.
  return State().objects.count(h) != 0 ? h : 0;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  ObjectRecord r;
  r.kind = Kind::Pen;
  r.pen.style = style;
  // Widths of zero or less become 1, so a pen record always has a line at least one pixel wide.
  r.pen.width = width < 1 ? 1 : width;
  r.pen.colour = colour & 0x00FFFFFFu;
  return AddObject(std::move(r));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  ObjectRecord r;
  r.kind = Kind::Brush;
  r.brush.colour = colour & 0x00FFFFFFu;
  return AddObject(std::move(r));
}

// False means there is nothing to fill with: a handle that is no brush, or the hollow brush.
// *colour is then left alone, and a null pointer is allowed when only the answer matters.
bool BrushColour(HBRUSH brush, COLORREF* colour) {
  const ObjectRecord* r = gdi::FindObject(brush, Kind::Brush);
  if (r == nullptr || r->brush.hollow) return false;
  if (colour != nullptr) *colour = r->brush.colour;
  return true;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (width < 0 || height < 0 || !SizeAllowed(width, height)) return 0;
  if (width == 0 || height == 0) return TinyBitmap();
  const DeviceContext* dc = gdi::FindContext(hdc);
  if (hdc != 0 && dc == nullptr) return 0;
  // The format follows the bitmap now selected in a memory context. A fresh one still has its
  // monochrome bitmap, so a bitmap made from it is monochrome too; to get colour, pass a window's
  // context or 0.
  const bool mono = dc != nullptr && dc->memory && dc->surface && dc->surface->IsMono();
  return AddBitmap(
      std::make_shared<Surface>(width, height, mono ? SurfaceFormat::Mono1 : SurfaceFormat::Colour24));
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bits_per_pixel, const void* bits) {
  if (planes != 1 || width < 0 || height < 0 || !SizeAllowed(width, height)) return 0;
  if (bits_per_pixel != 1 && bits_per_pixel != 24 && bits_per_pixel != 32) return 0;
  if (width == 0 || height == 0) return TinyBitmap();
  const bool mono = bits_per_pixel == 1;
  auto surface =
      std::make_shared<Surface>(width, height, mono ? SurfaceFormat::Mono1 : SurfaceFormat::Colour24);
  if (bits != nullptr) {
    const auto* data = static_cast<const unsigned char*>(bits);
    // Rows are padded to a multiple of 16 bits.
    const std::size_t row_bytes = ((static_cast<std::size_t>(width) * bits_per_pixel + 15) / 16) * 2;
    const std::size_t step = bits_per_pixel / 8;
    for (int y = 0; y < height; ++y) {
      const unsigned char* row = data + row_bytes * static_cast<std::size_t>(y);
      for (int x = 0; x < width; ++x) {
        if (mono) {
          // The leftmost pixel is the highest bit of its byte: for x = 10 this takes byte 1 and
          // shifts it right by 5.
          surface->SetValue(x, y, (row[x >> 3] >> (7 - (x & 7))) & 1u);
        } else {
          const unsigned char* p = row + step * static_cast<std::size_t>(x);
          // The bytes of a pixel lie in the order blue, green, red. With 32 bits the step is 4 and
          // the fourth byte is ignored, since the surface keeps 24-bit colour.
          surface->SetValue(x, y, RGB(p[2], p[1], p[0]));
        }
      }
    }
  }
  return AddBitmap(std::move(surface));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  ObjectRecord r;
  r.kind = Kind::Region;
  // Corners in either order; an empty rectangle gives an empty region.
  Box b{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  b = Box{raster::CutCoord(b.left), raster::CutCoord(b.top), raster::CutCoord(b.right),
          raster::CutCoord(b.bottom)};
  // An empty box is not stored, so an empty region is one with no boxes, which is what RegionKind
  // tests for. The call still gives a valid handle.
  if (!b.Empty()) r.region.push_back(b);
  return AddObject(std::move(r));
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) return 0;
  ObjectRecord r;
  r.kind = Kind::Font;
  r.font = fonts::ChooseFont(*font);
  return AddObject(std::move(r));
}

int SelectClipRgn(HDC hdc, HRGN region) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return RGN_ERROR;
  // No region at all means no limit beyond the visible part, while an empty region lets nothing be
  // drawn. has_clip_region keeps the two apart, as the box list is empty in both cases.
  if (region == 0) {
    dc->has_clip_region = false;
    dc->clip_region.clear();
    dc->clip_stale = true;
    return SIMPLEREGION;
  }
  const ObjectRecord* r = gdi::FindObject(region, Kind::Region);
  if (r == nullptr) return RGN_ERROR;
  dc->has_clip_region = true;
  // The boxes are copied and no selection is counted, so the program may delete the region
  // straight afterwards and the clip stays.
  dc->clip_region = r->region;
  dc->clip_stale = true;
  return RegionKind(dc->clip_region);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = gdi::FindContext(hdc);
  if (dc == nullptr) return 0;
  auto& objects = State().objects;
  auto it = objects.find(object);
  if (it == objects.end()) return 0;
  ObjectRecord& r = it->second;
  HGDIOBJ* slot = nullptr;
  switch (r.kind) {
    case Kind::Region:
      // For a region the answer is its complexity or RGN_ERROR, not a previous handle, so it must
      // not be selected back later.
      return static_cast<HGDIOBJ>(SelectClipRgn(hdc, object));
    case Kind::Pen: slot = &dc->pen; break;
    case Kind::Brush: slot = &dc->brush; break;
    case Kind::Font: slot = &dc->font; break;
    case Kind::Bitmap:
      // Only a memory context takes a bitmap, and a bitmap lives in one context at a time.
      if (!dc->memory) return 0;
      // The stock bitmap is exempt because it sits in every new memory context at once. A bitmap
      // already held by this same context passes and meets the early return below.
      if (r.holder != 0 && r.holder != hdc && !r.stock) return 0;
      slot = &dc->bitmap;
      break;
  }
  const HGDIOBJ previous = *slot;
  if (previous == object) return previous;
  // Both calls change counts only and neither add nor erase entries, so the reference r is still
  // good after them.
  Deselect(previous);
  Select(object, hdc);
  *slot = object;
  if (r.kind == Kind::Bitmap) {
    // Drawing now goes to the new bitmap's pixels, and the visible box and the clip must follow
    // its size. The former bitmap keeps its pixels through its own record.
    dc->surface = r.bitmap;
    dc->visible = {WholeOf(*dc->surface)};
    dc->clip_stale = true;
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto& objects = State().objects;
  auto it = objects.find(object);
  if (it == objects.end()) return 0;
  if (it->second.stock) return 1;  // stock objects stay
  // An object still selected somewhere is refused, because the context would be left with a handle
  // that finds nothing. The program has to select another object first.
  if (it->second.selections > 0) return 0;
  objects.erase(it);
  return 1;
}

}  // namespace w32
