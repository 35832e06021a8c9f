// The drawing gallery: a window drawn through the layer's X calls only, with a sample of everything
// the widgets and windows draw, kept as a snapshot reference so that any change of a pixel shows up
// for review.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/xlayer/layer_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex_test;
namespace fs = std::filesystem;

// An arrow of 13 x 11 pixels with its hot spot at its tip.
constexpr const char* kArrowBitmap =
    "#define arrow_width 13\n"
    "#define arrow_height 11\n"
    "#define arrow_x_hot 6\n"
    "#define arrow_y_hot 0\n"
    "static unsigned char arrow_bits[] = {\n"
    "   0x40, 0x00, 0xe0, 0x00, 0xf0, 0x01, 0xf8, 0x03, 0xfc, 0x07, 0xfe, 0x0f, 0xf0, 0x01, 0xf0, 0x01,\n"
    "   0xf0, 0x01, 0xf0, 0x01, 0xff, 0x1f};\n";

class DrawingGallery : public LayerTest {
 protected:
  Pixel Named(const char* name) {
    XColor screen, exact;
    EXPECT_EQ(XAllocNamedColor(display, DefaultColormap(display, 0), name, &screen, &exact), 1) << name;
    return screen.pixel;
  }
};

TEST_F(DrawingGallery, SnapshotOfEverythingTheLayerDrawsThroughItsXCalls) {
  host->SetScreenSize(500, 400);
  Window w = ShownTopLevel(360, 250, Named("light grey"));
  XStoreName(display, w, "Drawing gallery");
  RunScript();
  const Pixel red = Named("red"), seaGreen = Named("sea green"), grey50 = Named("grey50");
  const Pixel black = BlackPixel(display, 0), white = WhitePixel(display, 0);
  GC gc = CreateForegroundGC(display, w, red, white);

  // Lines: plain, wide and dashed; a horizontal line keeps its end point.
  XDrawLine(display, w, gc, 10, 10, 80, 40);
  XSetForeground(display, gc, seaGreen);
  XSetLineAttributes(display, gc, 3, LineSolid, CapButt, JoinMiter);
  XDrawLine(display, w, gc, 10, 40, 80, 10);
  XSetForeground(display, gc, grey50);
  XSetLineAttributes(display, gc, 1, LineOnOffDash, CapButt, JoinMiter);
  XDrawLine(display, w, gc, 10, 46, 80, 46);
  XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);
  const XPoint steps[] = {{90, 40}, {100, 10}, {110, 40}, {120, 10}};
  XDrawLines(display, w, gc, steps, 4, CoordModeOrigin);

  // Points.
  XSetForeground(display, gc, black);
  XPoint dots[12];
  for (int i = 0; i < 12; ++i) dots[i] = XPoint{static_cast<std::int16_t>(130 + 3 * i), static_cast<std::int16_t>(12 + (i % 3) * 4)};
  XDrawPoints(display, w, gc, dots, 12, CoordModeOrigin);

  // A dotted rectangle over filled ones.
  XSetForeground(display, gc, seaGreen);
  XFillRectangle(display, w, gc, 180, 8, 40, 30);
  XSetForeground(display, gc, red);
  XFillRectangle(display, w, gc, 200, 20, 40, 25);
  XSetForeground(display, gc, black);
  XSetLineAttributes(display, gc, 1, LineDoubleDash, CapButt, JoinMiter);
  XDrawRectangle(display, w, gc, 175, 4, 70, 45);
  XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);

  // Arcs, a full pie and a part of one, a filled polygon.
  XSetForeground(display, gc, red);
  XDrawArc(display, w, gc, 260, 6, 40, 40, 0, 90 * 64);
  XDrawArc(display, w, gc, 260, 6, 40, 40, 180 * 64, -90 * 64);
  XSetForeground(display, gc, grey50);
  XFillArc(display, w, gc, 305, 8, 40, 30, 0, 23040);
  XSetForeground(display, gc, seaGreen);
  XFillArc(display, w, gc, 10, 55, 50, 50, 45 * 64, 225 * 64);
  XSetForeground(display, gc, red);
  const XPoint star[] = {{95, 55}, {105, 100}, {70, 72}, {120, 72}, {85, 100}};
  XFillPolygon(display, w, gc, star, 5, Complex, CoordModeOrigin);

  // Text in four fonts, transparent and on its cell.
  const char* fonts[] = {"-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1", "fixed", "8x13", "fixedsys"};
  GC text = CreateForegroundGC(display, w, black, Named("khaki"));
  int y = 125;
  for (const char* name : fonts) {
    XFontStruct* font = XLoadQueryFont(display, name);
    XSetFont(display, text, font);
    std::string sample = std::string(name).substr(0, 12) + " A\xE9";
    XDrawString(display, w, text, 10, y, sample.c_str(), static_cast<int>(sample.size()));
    XDrawImageString(display, w, text, 190, y, sample.c_str(), static_cast<int>(sample.size()));
    y += FontHeight(font) + 4;
    XFreeFont(display, font);
  }

  // An X bitmap file copied in two colour pairs.
  fs::path file = fs::temp_directory_path() / ("tirmex_arrow_" + std::to_string(::getpid()) + ".xbm");
  std::ofstream(file) << kArrowBitmap;
  unsigned width = 0, height = 0;
  Pixmap arrow = 0;
  int xHot = -1, yHot = -1;
  ASSERT_EQ(XReadBitmapFile(display, w, file.c_str(), &width, &height, &arrow, &xHot, &yHot), BitmapSuccess);
  fs::remove(file);
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 11u);
  GC pair1 = CreateForegroundGC(display, w, red, white);
  GC pair2 = CreateForegroundGC(display, w, white, Named("navy"));
  XCopyPlane(display, arrow, w, pair1, 0, 0, width, height, 140, 60, 1);
  XCopyPlane(display, arrow, w, pair2, 0, 0, width, height, 165, 60, 1);

  // Clip rectangles: the fill reaches the box of the two squares, not the squares only.
  GC clipped = CreateForegroundGC(display, w, seaGreen, white);
  const XRectangle squares[] = {{0, 0, 10, 10}, {30, 20, 10, 10}};
  XSetClipRectangles(display, clipped, 200, 55, squares, 2, Unsorted);
  XFillRectangle(display, w, clipped, 190, 50, 80, 50);
  XSetForeground(display, clipped, black);
  XDrawLine(display, w, clipped, 190, 50, 270, 100);

  // A rubber band drawn twice leaves the picture as it was.
  Picture before = PictureOf(w);
  GC band = CreateXorGC(display, w, black, white);
  for (int i = 0; i < 2; ++i) {
    XDrawRectangle(display, w, band, 50, 60, 250, 150);
    XDrawLine(display, w, band, 50, 60, 300, 210);
  }
  EXPECT_TRUE(PictureOf(w) == before);

  EXPECT_TRUE(MatchesSnapshot(host->WindowPicture(Handle(w)), "xlayer_drawing_gallery"));
}

}  // namespace
