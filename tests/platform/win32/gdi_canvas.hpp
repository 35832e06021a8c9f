#pragma once
// A memory context over a fresh bitmap filled with a ground colour, for probing what the GDI calls draw.
#include <vector>

#include "platform/win32/gdi.hpp"

namespace gdi_test {

using namespace w32;

constexpr COLORREF kGround = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

class Canvas {
 public:
  Canvas(int width, int height, COLORREF ground = kGround, bool mono = false)
      : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(0);
    bitmap_ = mono ? CreateBitmap(width, height, 1, 1, nullptr) : CreateCompatibleBitmap(0, width, height);
    old_ = SelectObject(dc_, bitmap_);
    Fill(ground);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  void Fill(COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    RECT r{0, 0, width_, height_};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  std::vector<COLORREF> Picture() const {
    std::vector<COLORREF> p;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) p.push_back(At(x, y));
    }
    return p;
  }

 private:
  int width_, height_;
  HDC dc_ = 0;
  HBITMAP bitmap_ = 0;
  HGDIOBJ old_ = 0;
};

// Selects an object for the lifetime of the guard, then selects the previous one back and deletes it.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
  ~Selected() {
    SelectObject(dc_, old_);
    DeleteObject(object_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_;
  HGDIOBJ old_;
};

}  // namespace gdi_test
