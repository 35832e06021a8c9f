#pragma once
// The types and records of our Win32 stand-in that the drawing calls share with the window calls.
// Handles are 32-bit integers and never addresses.
#include <cstdint>

namespace w32 {

using BOOL = std::int32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using LONG = std::int32_t;
// Red in the low byte, then green, then blue; the high byte 0.
using COLORREF = std::uint32_t;

using HANDLE = std::uint32_t;
using HBRUSH = HANDLE;
using HGDIOBJ = HANDLE;
using HDC = HANDLE;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

// Right and bottom are exclusive, as everywhere in Win32.
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

}  // namespace w32
