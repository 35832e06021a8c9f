#pragma once
// Device contexts, drawing objects, bitmaps and fonts of our Win32 stand-in: the GDI calls the window
// layer makes, drawn by our own renderer into Surface pixel stores, with glyphs of the DejaVu fonts
// rasterised by FreeType in monochrome mode (so every pixel is the same on every run and host).
//
// Handles are 32-bit numbers, 0 meaning none or failure. Device contexts and drawing objects share one
// numbering, so a context is never mistaken for an object. Coordinates are logical: the context's
// viewport origin is added, then the context's place in its pixel store. Coordinates are taken as at
// most 2^27 in size (larger ones are cut there); drawing is clipped to the store, the context's visible
// area and its selected clip region, so no call writes outside a store.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/surface.hpp"
#include "platform/win32/win32_types.hpp"

namespace w32 {

using HPEN = HANDLE;
using HBITMAP = HANDLE;
using HFONT = HANDLE;
using HRGN = HANDLE;

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;

// Pen styles; any other style draws solid.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// Mix modes of lines and figures; any other mode draws as copy.
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;

// Raster operations of BitBlt; any other operation copies.
constexpr DWORD SRCCOPY = 0x00CC0020u;
constexpr DWORD SRCINVERT = 0x00660046u;

// Text background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Mapping modes: pixels only.
constexpr int MM_TEXT = 1;

// Region kinds as the clip calls report them.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Device capabilities.
constexpr int DRIVERVERSION = 0;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int COLORRES = 108;

// Font weights and pitch.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr int FIXED_PITCH = 1;
constexpr int VARIABLE_PITCH = 2;

constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRIC {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// ---- Device contexts ----

// A memory context holding the 1 x 1 monochrome default bitmap; `hdc` is ignored (every context here
// is compatible with every bitmap).
HDC CreateCompatibleDC(HDC hdc);
// Deletes a memory context; its selected objects become free to delete. A window context is released
// with ReleaseSurfaceDC instead, and DeleteDC refuses it.
BOOL DeleteDC(HDC hdc);

// The window manager's door for window contexts (GetDC, GetWindowDC, BeginPaint): a context that draws
// into `surface`, a top-level window's pixel store, with the window's point (0, 0) at `origin` in the
// store and drawing limited to `visible`, the window's visible area as rectangles in store coordinates
// (right and bottom exclusive; overlapping rectangles are allowed). Text colour, background, objects
// and modes start at their defaults. Bitmaps cannot be selected into it. Returns 0 without a store.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const std::vector<RECT>& visible);
// Points a context made by CreateSurfaceDC at another store, origin or visible area (the window moved,
// was resized, hidden or covered while the context was held), keeping its objects and modes; what it
// drew into a store it leaves is forgotten. FALSE for any other handle or without a store.
BOOL RetargetSurfaceDC(HDC hdc, std::shared_ptr<Surface> surface, POINT origin, const std::vector<RECT>& visible);
// Ends a context made by CreateSurfaceDC (ReleaseDC, EndPaint); FALSE for any other handle. `drawn`,
// when given, receives the bounds of the store pixels the context wrote (store coordinates; all zero
// when it wrote none), for the host to show them.
BOOL ReleaseSurfaceDC(HDC hdc, RECT* drawn = nullptr);

// Hands what the program drew to the host now: a host that shows pixels at its own pace sends them
// at once (the last lines of windows about to close).
BOOL GdiFlush();

// The screen that GetDeviceCaps describes (the host sets it; 1024 x 768 until then).
void SetDeviceScreenSize(int width, int height);

int SetMapMode(HDC hdc, int mode);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous);
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
int SetBkMode(HDC hdc, int mode);
COLORREF GetNearestColor(HDC hdc, COLORREF colour);
int GetDeviceCaps(HDC hdc, int index);

// ---- Objects ----

HGDIOBJ GetStockObject(int index);
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
// The colour of a live solid brush (class backgrounds are erased with it); false for anything else.
bool BrushColour(HBRUSH brush, COLORREF* colour);
// A colour bitmap compatible with the context: monochrome when a memory context holds a monochrome
// bitmap, else colour; a zero width or height gives a 1 x 1 monochrome bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// A bitmap from the caller's bits: 1 bit per pixel (leftmost pixel in the high bit, 1 white) or 24 or
// 32 (blue, green, red bytes); rows padded to 16 bits; no bits give a black bitmap.
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bits_per_pixel, const void* bits);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HFONT CreateFontIndirect(const LOGFONT* font);
// Selects a pen, brush, font or bitmap and returns the one it replaces; a region is selected as the clip
// region and the region kind returned. A deleted handle, an object of another kind or a bitmap already
// held by another context gives 0 and changes nothing.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Deletes an object; refused (FALSE) while it is selected into a context. Stock objects stay.
BOOL DeleteObject(HGDIOBJ object);
// The clip region becomes a copy of `region` (in the window's coordinates, not moved by the viewport
// origin); 0 removes it.
int SelectClipRgn(HDC hdc, HRGN region);

// ---- Drawing ----

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// The line from the current position to (x, y) without the end point, which becomes the position.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
// Filled with the brush and outlined with the pen over left..right-1, top..bottom-1.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// Fills left..right-1, top..bottom-1 with the brush, in copy mode whatever the mix mode.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Filled (alternate rule) and outlined.
BOOL Polygon(HDC hdc, const POINT* points, int count);
// The ellipse in the bounding box, counter-clockwise from the ray through (xs, ys) to the ray through
// (xe, ye); equal rays draw the whole ellipse. Pie fills the sector and outlines it with its radii.
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);
// CLR_INVALID outside the clip area.
COLORREF GetPixel(HDC hdc, int x, int y);

// Copies from `source` at (xs, ys) to `hdc` at (x, y), with SRCCOPY or SRCINVERT. From monochrome to
// colour, 0 bits take the target's text colour and 1 bits its background colour; from colour to
// monochrome, the source's background colour gives 1 bits. A copy inside one store reads everything
// before it writes.
BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int xs, int ys, DWORD rop);

// ---- Text ----

// Latin-1 bytes with (x, y) the top-left of the cell; in opaque mode the cell (advances by ascent +
// descent) is first filled with the background colour. Not affected by the mix mode.
BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);

// Where the DejaVu font files are read from (/usr/share/fonts/truetype/dejavu until set). A face is
// opened at its first text call; a missing file stops the program with one line naming the file and the
// package fonts-dejavu-core, exit status 1.
void SetFontDirectory(const std::string& directory);

}  // namespace w32
