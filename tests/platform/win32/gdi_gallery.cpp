#include "tests/platform/win32/gdi_gallery.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/platform/win32/mapped_fonts.hpp"

namespace tirmex_test {
namespace {

using namespace w32;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kGreen = RGB(0, 150, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);
constexpr COLORREF kYellow = RGB(255, 230, 80);
constexpr COLORREF kPaleGreen = RGB(200, 240, 200);
constexpr COLORREF kPaleBlue = RGB(210, 225, 255);
// É, á, ß, °, ÿ and a descender, in Latin-1.
constexpr const char kSample[] = "\xC9\xE1\xDF\xB0\xFFg";

// Selects a new object for a scope, then selects the previous one back and deletes the new one.
class Using {
 public:
  Using(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
  ~Using() {
    SelectObject(dc_, old_);
    DeleteObject(object_);
  }
  Using(const Using&) = delete;
  Using& operator=(const Using&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_;
  HGDIOBJ old_;
};

void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Lines of every pen style and width, and a fan of slopes in a thin and a wide pen.
void DrawPens(HDC dc) {
  struct PenRow {
    int style, width;
    COLORREF colour;
  };
  const PenRow rows[] = {{PS_SOLID, 1, kBlack}, {PS_DASH, 1, kRed},   {PS_DOT, 1, kBlue}, {PS_SOLID, 2, kGreen},
                         {PS_SOLID, 3, kBlack}, {PS_SOLID, 5, kRed}, {PS_DOT, 4, kBlue}};
  int y = 5;
  for (const PenRow& r : rows) {
    Using pen(dc, CreatePen(r.style, r.width, r.colour));
    Line(dc, 6, y, 90, y);
    y += 8;
  }
  for (int width : {1, 3}) {
    Using pen(dc, CreatePen(PS_SOLID, width, width == 1 ? kBlack : kBlue));
    const int x = width == 1 ? 100 : 126;
    for (int k = 0; k <= 4; ++k) Line(dc, x, 4, x + 6 * k, 60 - 6 * k);
  }
}

// Exclusive-or lines and a figure over coloured stripes; one line drawn twice leaves no trace.
void DrawXor(HDC dc) {
  const COLORREF stripes[] = {kYellow, kPaleGreen, kRed, kBlue};
  for (int i = 0; i < 4; ++i) Fill(dc, RECT{160 + 35 * i, 2, 195 + 35 * i, 62}, stripes[i]);
  const int old = SetROP2(dc, R2_XORPEN);
  {
    Using pen(dc, CreatePen(PS_SOLID, 1, kWhite));
    Line(dc, 162, 10, 298, 10);
    Line(dc, 162, 58, 298, 14);
    Line(dc, 170, 60, 290, 4);  // twice: restored
    Line(dc, 170, 60, 290, 4);
  }
  {
    Using pen(dc, CreatePen(PS_SOLID, 4, RGB(0, 255, 255)));
    Line(dc, 165, 20, 295, 50);
  }
  {
    Using pen(dc, CreatePen(PS_DOT, 1, kWhite));
    Using brush(dc, CreateSolidBrush(RGB(255, 0, 255)));
    Rectangle(dc, 200, 30, 260, 56);
  }
  SetROP2(dc, old);
}

// Dotted and dashed outlines over a coloured ground, whose gaps keep the ground.
void DrawDottedOutlines(HDC dc) {
  Fill(dc, RECT{310, 2, 475, 62}, kYellow);
  HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const COLORREF colours[] = {kBlack, kBlue, kRed};
  for (int k = 0; k < 3; ++k) {
    Using pen(dc, CreatePen(PS_DOT, 1, colours[k]));
    Rectangle(dc, 316 + 9 * k, 6 + 7 * k, 470 - 9 * k, 58 - 7 * k);
  }
  {
    Using pen(dc, CreatePen(PS_DASH, 1, kGreen));
    Rectangle(dc, 346, 27, 440, 37);
  }
  SelectObject(dc, old);
}

// Rectangles, polygons, arcs and pies.
void DrawFigures(HDC dc) {
  {
    Using brush(dc, CreateSolidBrush(kRed));
    Rectangle(dc, 6, 70, 40, 100);
  }
  {
    HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Using brush(dc, CreateSolidBrush(kBlue));
    Rectangle(dc, 46, 70, 80, 100);
    SelectObject(dc, pen);
  }
  {
    Using pen(dc, CreatePen(PS_SOLID, 3, kGreen));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 6, 106, 80, 136);
    SelectObject(dc, brush);
  }
  // A five-pointed star: the alternate rule leaves its middle open.
  std::vector<POINT> star;
  for (int k = 0; k < 5; ++k) {
    const double a = std::numbers::pi * (0.5 + 0.8 * k);
    star.push_back(POINT{static_cast<LONG>(std::lround(125 + 34 * std::cos(a))),
                         static_cast<LONG>(std::lround(104 - 34 * std::sin(a)))});
  }
  {
    Using brush(dc, CreateSolidBrush(kYellow));
    Polygon(dc, star.data(), static_cast<int>(star.size()));
  }
  {
    const POINT triangle[] = {{165, 136}, {185, 72}, {200, 136}};
    Using pen(dc, CreatePen(PS_DASH, 1, kBlue));
    Using brush(dc, CreateSolidBrush(kPaleGreen));
    Polygon(dc, triangle, 3);
  }
  // Arcs counter-clockwise from the start ray to the end ray; equal rays give the whole ellipse.
  Arc(dc, 206, 72, 266, 132, 266, 102, 236, 72);
  {
    Using pen(dc, CreatePen(PS_SOLID, 3, kRed));
    Arc(dc, 212, 78, 260, 126, 236, 126, 260, 102);
  }
  {
    Using pen(dc, CreatePen(PS_DOT, 1, kBlue));
    Arc(dc, 206, 72, 266, 132, 206, 102, 236, 132);
  }
  {
    Using brush(dc, CreateSolidBrush(kBlue));
    Pie(dc, 272, 72, 332, 132, 332, 72, 272, 102);
  }
  {
    Using brush(dc, CreateSolidBrush(kPaleBlue));
    Pie(dc, 336, 80, 372, 130, 372, 105, 372, 105);
  }
}

// A one-bit arrow blitted in two colour pairs: 0 bits take the text colour, 1 bits the background.
void DrawBitmaps(HDC dc) {
  // 16 x 12, rows of 16 bits, leftmost pixel in the high bit; the arrow is 0 bits on 1 bits.
  const unsigned short rows[12] = {0xFFFF, 0xFEFF, 0xFC7F, 0xF83F, 0xF01F, 0xE00F,
                                   0xFC7F, 0xFC7F, 0xFC7F, 0xFC7F, 0xFFFF, 0xFFFF};
  unsigned char bits[24];
  for (int i = 0; i < 12; ++i) {
    bits[2 * i] = static_cast<unsigned char>(rows[i] >> 8);
    bits[2 * i + 1] = static_cast<unsigned char>(rows[i] & 0xFF);
  }
  HBITMAP arrow = CreateBitmap(16, 12, 1, 1, bits);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, arrow);
  struct Pair {
    COLORREF text, background;
  };
  const Pair pairs[] = {{kBlack, kWhite}, {kRed, kYellow}};
  for (int i = 0; i < 2; ++i) {
    SetTextColor(dc, pairs[i].text);
    SetBkColor(dc, pairs[i].background);
    BitBlt(dc, 380 + 22 * i, 72, 16, 12, mem, 0, 0, SRCCOPY);
  }
  // Inverted onto a stripe, then once more at a shifted place, to show the exclusive or.
  Fill(dc, RECT{424, 70, 476, 86}, kPaleGreen);
  SetTextColor(dc, kBlack);
  SetBkColor(dc, kBlue);
  BitBlt(dc, 426, 72, 16, 12, mem, 0, 0, SRCINVERT);
  BitBlt(dc, 434, 72, 16, 12, mem, 0, 0, SRCINVERT);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(arrow);
  SetTextColor(dc, kBlack);
  SetBkColor(dc, kWhite);
}

// Figures larger than a selected clip region are cut at it.
void DrawClipped(HDC dc) {
  HRGN region = CreateRectRgn(380, 92, 430, 138);
  SelectClipRgn(dc, region);
  DeleteObject(region);
  {
    Using brush(dc, CreateSolidBrush(kGreen));
    Pie(dc, 370, 80, 440, 130, 0, 0, 0, 0);
  }
  {
    Using pen(dc, CreatePen(PS_SOLID, 3, kRed));
    Line(dc, 360, 90, 460, 140);
  }
  SelectClipRgn(dc, 0);
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 379, 91, 431, 139);
  SelectObject(dc, brush);
}

// Every mapped face and size: an opaque and a transparent sample over a ground of two colours.
void DrawSamples(HDC dc) {
  std::vector<HGDIOBJ> fonts;
  std::vector<HGDIOBJ> made;
  for (const gdi_test::MappedFont& f : gdi_test::kMappedFonts) {
    made.push_back(CreateFontIndirect(&f.font));
    fonts.push_back(made.back());
  }
  for (const gdi_test::StockFont& f : gdi_test::kStockFonts) fonts.push_back(GetStockObject(f.index));
  const int columns = 3, perColumn = (static_cast<int>(fonts.size()) + columns - 1) / columns;
  int x = 4, y = 144;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (i > 0 && static_cast<int>(i) % perColumn == 0) {
      x += 158;
      y = 144;
    }
    HGDIOBJ old = SelectObject(dc, fonts[i]);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SIZE size{};
    GetTextExtentPoint32(dc, kSample, 6, &size);
    const int half = tm.tmHeight / 2;
    Fill(dc, RECT{x, y, x + 2 * size.cx + 12, y + half}, kPaleGreen);
    Fill(dc, RECT{x, y + half, x + 2 * size.cx + 12, y + tm.tmHeight}, kPaleBlue);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kYellow);
    SetTextColor(dc, kBlack);
    TextOut(dc, x + 2, y, kSample, 6);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kRed);
    TextOut(dc, x + size.cx + 8, y, kSample, 6);
    SelectObject(dc, old);
    y += tm.tmHeight + 2;
  }
  for (HGDIOBJ f : made) DeleteObject(f);
  SetBkMode(dc, OPAQUE);
}

}  // namespace

void DrawGallery(HDC dc) {
  DrawPens(dc);
  DrawXor(dc);
  DrawDottedOutlines(dc);
  DrawFigures(dc);
  DrawBitmaps(dc);
  DrawClipped(dc);
  DrawSamples(dc);
}

void DrawGalleryChild(HDC dc, const RECT& client, bool lower) {
  Using pen(dc, CreatePen(PS_SOLID, 2, lower ? kRed : kBlue));
  Line(dc, 0, 0, client.right, client.bottom);
  Line(dc, client.right, 0, 0, client.bottom);
}

}  // namespace tirmex_test
