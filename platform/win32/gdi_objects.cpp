#include <unordered_map>

#include "platform/win32/gdi.hpp"
#include "platform/win32/process.hpp"

namespace w32 {
namespace {

struct Brushes {
  std::uint32_t next = 1;
  std::unordered_map<HBRUSH, COLORREF> colours;
};
Brushes gBrushes;

}  // namespace

HBRUSH CreateSolidBrush(COLORREF colour) {
  if (gBrushes.next > kHandleSerialMask) return 0;
  HBRUSH h = kDrawingObjectHandles | gBrushes.next++;
  gBrushes.colours[h] = colour & 0x00FFFFFF;
  return h;
}

bool BrushColour(HBRUSH brush, COLORREF* colour) {
  auto it = gBrushes.colours.find(brush);
  if (it == gBrushes.colours.end()) return false;
  if (colour != nullptr) *colour = it->second;
  return true;
}

BOOL DeleteObject(HGDIOBJ object) { return gBrushes.colours.erase(object) > 0 ? TRUE : FALSE; }

}  // namespace w32
