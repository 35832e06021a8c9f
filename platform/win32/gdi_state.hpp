#pragma once
// The records behind GDI handles, shared by the object, drawing, copy and text calls of this folder.
#include <memory>
#include <vector>

#include "platform/win32/fonts.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/raster.hpp"

namespace w32::gdi {

using raster::Box;
using raster::Coord;

enum class Kind { Pen, Brush, Font, Bitmap, Region };

struct PenRecord {
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

struct BrushRecord {
  bool hollow = false;
  COLORREF colour = 0;
};

struct ObjectRecord {
  Kind kind = Kind::Pen;
  bool stock = false;
  int selections = 0;  // contexts holding it: it may not be deleted meanwhile
  PenRecord pen;
  BrushRecord brush;
  fonts::FontChoice font;
  std::shared_ptr<Surface> bitmap;
  HDC holder = 0;            // a bitmap is held by one context at a time
  std::vector<Box> region;  // rectangles of a region, right and bottom exclusive
};

struct DeviceContext {
  bool memory = true;  // a memory context holds a bitmap; the others draw into a window's store
  std::shared_ptr<Surface> surface;
  Coord origin_x = 0;  // where the context's (0, 0) lies in the store
  Coord origin_y = 0;
  std::vector<Box> visible;  // store coordinates; a memory context's whole bitmap
  HGDIOBJ pen = 0;
  HGDIOBJ brush = 0;
  HGDIOBJ font = 0;
  HGDIOBJ bitmap = 0;
  bool has_clip_region = false;
  std::vector<Box> clip_region;  // the context's own coordinates (before the viewport origin)
  int rop2 = R2_COPYPEN;
  int bk_mode = OPAQUE;
  int map_mode = MM_TEXT;
  COLORREF text_colour = 0;
  COLORREF bk_colour = 0x00FFFFFFu;
  Coord viewport_x = 0;
  Coord viewport_y = 0;
  Coord position_x = 0;
  Coord position_y = 0;
  raster::ClipArea clip;
  bool clip_stale = true;
  Box drawn;  // store pixels written since the context was made or last retargeted
};

// The record of a handle of the given kind; nullptr for a handle never given, deleted, or of another kind.
ObjectRecord* FindObject(HGDIOBJ handle, Kind kind);
DeviceContext* FindContext(HDC handle);

// Where a context may draw, in store coordinates.
const raster::ClipArea& ClipOf(DeviceContext& dc);
// Logical coordinates to store coordinates.
inline Coord StoreX(const DeviceContext& dc, Coord x) {
  return raster::CutCoord(x) + dc.viewport_x + dc.origin_x;
}
inline Coord StoreY(const DeviceContext& dc, Coord y) {
  return raster::CutCoord(y) + dc.viewport_y + dc.origin_y;
}

}  // namespace w32::gdi
