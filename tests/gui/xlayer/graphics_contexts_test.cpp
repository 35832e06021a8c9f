// The graphics-context table: slots handed out and taken back, the stored attributes, the clip box,
// and ids never handed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/xlayer/layer_fixture.hpp"

namespace {

using namespace tirmex_test;

// Adds nothing to the session of LayerTest but a way to look straight into the context table, so
// the tests can check what a call stored and not just what it returned.
class GraphicsContexts : public LayerTest {
 protected:
  // Uses the id itself as the index, with no range check, so pass only ids that lie inside the
  // table. The result refers to the live slot, so a reference held across a later call shows the
  // changed values.
  static const GcRecord& Gc(GC gc) { return GcTable()[static_cast<std::size_t>(gc)]; }
};

TEST_F(GraphicsContexts, The149thContextIsRefusedAndAFreedSlotComesBack) {
  Window w = TopLevel(0, 0, 50, 50);
  std::vector<GC> made;
  for (int i = 0; i < 148; ++i) made.push_back(XCreateGC(display, w, 0, nullptr));
  // Ids run from 1 to 148 in the order of creation; 0 stays free to mean refusal.
  for (int i = 0; i < 148; ++i) EXPECT_EQ(made[static_cast<std::size_t>(i)], i + 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(XCreateGC(display, w, 0, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: not enough memory for creating gc's\n");
  // The table is full at this point, so the freed slot is the one place left and the next creation
  // has to give 77 again.
  XFreeGC(display, 77);
  EXPECT_FALSE(Gc(77).inUse);
  EXPECT_EQ(XCreateGC(display, w, 0, nullptr), 77);
  // The slot comes back with its defaults, not with what its last user left.
  XSetForeground(display, 77, 0x123456);
  // The null list goes with a count of 0. Whatever this call leaves in the clip state must be gone
  // once the slot is made anew.
  XSetClipRectangles(display, 77, 0, 0, nullptr, 0, Unsorted);
  XFreeGC(display, 77);
  EXPECT_EQ(XCreateGC(display, w, 0, nullptr), 77);
  EXPECT_EQ(Gc(77).foreground, 0u);
  EXPECT_FALSE(Gc(77).clipActive);
}

TEST_F(GraphicsContexts, DefaultsAndTheMaskedValues) {
  GC plain = XCreateGC(display, 0, 0, nullptr);
  const GcRecord& p = Gc(plain);
  EXPECT_EQ(p.function, w32::R2_COPYPEN);
  EXPECT_EQ(p.foreground, 0u);          // the black pixel
  EXPECT_EQ(p.background, 0xFFFFFFu);   // the white pixel
  EXPECT_EQ(p.lineWidth, 1);
  EXPECT_EQ(p.lineStyle, LineSolid);
  EXPECT_EQ(p.font, nullptr);
  EXPECT_EQ(p.planeMask, 0u);
  EXPECT_FALSE(p.clipActive);
  // The unset box is inside out, its minimum at 2000 and its maximum at 0, so the first ordinary
  // rectangle replaces both. A rectangle from 0 to 10 turns 2000 into 0 and 0 into 10.
  EXPECT_EQ(p.clipMinX, 2000);
  EXPECT_EQ(p.clipMaxY, 0);

  // All five values differ from the defaults, so a value taken without its mask bit would show up
  // in the checks below.
  XGCValues v;
  v.function = GXxor;
  v.foreground = 0x0000FF;
  v.background = 0x00FF00;
  v.line_width = 3;
  v.line_style = LineOnOffDash;
  // Only the masked values count.
  GC some = XCreateGC(display, 0, GCForeground | GCLineStyle, &v);
  EXPECT_EQ(Gc(some).function, w32::R2_COPYPEN);
  EXPECT_EQ(Gc(some).foreground, 0x0000FFu);
  EXPECT_EQ(Gc(some).background, 0xFFFFFFu);
  EXPECT_EQ(Gc(some).lineWidth, 1);
  EXPECT_EQ(Gc(some).lineStyle, LineOnOffDash);
  GC all = XCreateGC(display, 0, GCFunction | GCForeground | GCBackground | GCLineWidth | GCLineStyle, &v);
  EXPECT_EQ(Gc(all).function, w32::R2_XORPEN);
  EXPECT_EQ(Gc(all).background, 0x00FF00u);
  EXPECT_EQ(Gc(all).lineWidth, 3);

  // Function codes: 2 copy, 1 exclusive or, anything else leaves the function.
  struct Case {
    int code;
    int mix;
  };
  // The cases share one context and depend on their order: a code that is ignored must show the
  // mix left by the case before it. So 3 and 0 still read exclusive or after GXxor, and 6 still
  // reads copy after the second GXcopy.
  for (const Case& c : {Case{GXcopy, w32::R2_COPYPEN}, Case{GXxor, w32::R2_XORPEN}, Case{3, w32::R2_XORPEN},
                        Case{0, w32::R2_XORPEN}, Case{GXcopy, w32::R2_COPYPEN}, Case{6, w32::R2_COPYPEN}}) {
    XSetFunction(display, all, c.code);
    EXPECT_EQ(Gc(all).function, c.mix) << c.code;
  }
  XSetLineAttributes(display, all, 2, LineDoubleDash, CapButt, JoinMiter);
  EXPECT_EQ(Gc(all).lineWidth, 2);
  EXPECT_EQ(Gc(all).lineStyle, LineDoubleDash);
  XSetPlaneMask(display, all, 3);
  EXPECT_EQ(Gc(all).planeMask, 3u);
  XGCValues read;
  // 99 is a marker that differs from the stored foreground of 0xFF, so it proves that the refused
  // query wrote nothing.
  read.foreground = 99;
  EXPECT_EQ(XGetGCValues(display, all, GCForeground, &read), 0);
  EXPECT_EQ(read.foreground, 99u);
}

TEST_F(GraphicsContexts, TheXorContextDrawsForegroundXorBackground) {
  GC gc = CreateXorGC(display, 0, BlackPixel(display, 0), WhitePixel(display, 0));
  EXPECT_EQ(Gc(gc).function, w32::R2_XORPEN);
  // The stored colour is the difference of the two, here 0xFFFFFF. Drawn with exclusive or, it
  // turns background into foreground, and drawing a second time brings the background back.
  EXPECT_EQ(Gc(gc).foreground, 0u ^ 0xFFFFFFu);
  EXPECT_EQ(Gc(gc).background, 0u);
  GC red = CreateForegroundGC(display, 0, 0x0000FF, 0x00FF00);
  EXPECT_EQ(Gc(red).function, w32::R2_COPYPEN);
  EXPECT_EQ(Gc(red).foreground, 0x0000FFu);
  EXPECT_EQ(Gc(red).background, 0x00FF00u);
}

TEST_F(GraphicsContexts, TheClipBoxIsTheBoundingBoxOfEveryRectangleSinceClippingWasTurnedOff) {
  GC gc = XCreateGC(display, 0, 0, nullptr);
  const XRectangle two[] = {{0, 0, 10, 10}, {50, 50, 10, 10}};
  XSetClipRectangles(display, gc, 0, 0, two, 2, Unsorted);
  EXPECT_TRUE(Gc(gc).clipActive);
  EXPECT_EQ(Gc(gc).clipMinX, 0);
  EXPECT_EQ(Gc(gc).clipMinY, 0);
  // The far edge is position plus size, 50 + 10 = 60, and the gap between the two rectangles
  // counts as inside the box.
  EXPECT_EQ(Gc(gc).clipMaxX, 60);
  EXPECT_EQ(Gc(gc).clipMaxY, 60);
  EXPECT_EQ(Gc(gc).clipCorners[1].x, 50);
  // A later call widens the box moved by its origin.
  const XRectangle one[] = {{-5, 0, 5, 5}};
  // The rectangle lands at x -5 + 100 = 95 and y 0 - 20 = -20, ending at 100 and -15. That moves
  // the right edge from 60 to 100 and the top from 0 to -20, while the left and bottom edges stay.
  XSetClipRectangles(display, gc, 100, -20, one, 1, Unsorted);
  EXPECT_EQ(Gc(gc).clipMinX, 0);
  EXPECT_EQ(Gc(gc).clipMinY, -20);
  EXPECT_EQ(Gc(gc).clipMaxX, 100);
  // The lists are filled from index 0 again on each call, unlike the box, which adds up. The
  // corner has the origin added, while the rectangle beside it is kept as the caller gave it.
  EXPECT_EQ(Gc(gc).clipCorners[0].x, 95);
  EXPECT_EQ(Gc(gc).clipRectangles[0].x, -5);
  // A clip mask of none turns clipping off and resets the box; another pixmap does nothing.
  XSetClipMask(display, gc, 5);
  EXPECT_TRUE(Gc(gc).clipActive);
  XSetClipMask(display, gc, 0);
  EXPECT_FALSE(Gc(gc).clipActive);
  EXPECT_EQ(Gc(gc).clipMinX, 2000);
  EXPECT_EQ(Gc(gc).clipMaxX, 0);
}

TEST_F(GraphicsContexts, BeyondAHundredRectanglesTheBoxStillTakesThemAll) {
  GC gc = XCreateGC(display, 0, 0, nullptr);
  std::vector<XRectangle> many;
  for (int i = 0; i < 101; ++i) many.push_back(XRectangle{static_cast<std::int16_t>(i), 0, 1, 1});
  // This last rectangle comes after the first hundred and alone reaches 310 and 410; the others
  // end at x 101 and y 1.
  many.push_back(XRectangle{300, 400, 10, 10});
  XSetClipRectangles(display, gc, 0, 0, many.data(), static_cast<int>(many.size()), Unsorted);
  EXPECT_EQ(Gc(gc).clipMaxX, 310);
  EXPECT_EQ(Gc(gc).clipMaxY, 410);
  EXPECT_EQ(Gc(gc).clipRectangles[99].x, 99);  // the first hundred are kept
}

TEST_F(GraphicsContexts, IdsNeverHandedOutAreIgnored) {
  GC gc = XCreateGC(display, 0, 0, nullptr);
  XFreeGC(display, gc);
  // The ids cover both ends and beyond: 0 and -1 lie below the first id, 149 is one past the last,
  // 1000 is far out, and gc was valid until it was freed.
  for (GC bad : {0, -1, 149, 1000, gc}) {
    XSetForeground(display, bad, 0x42);
    XSetBackground(display, bad, 0x42);
    XSetFunction(display, bad, GXxor);
    XSetLineAttributes(display, bad, 9, 1, 0, 0);
    XSetFont(display, bad, nullptr);
    XSetPlaneMask(display, bad, 3);
    const XRectangle r{0, 0, 1, 1};
    XSetClipRectangles(display, bad, 0, 0, &r, 1, Unsorted);
    XSetClipMask(display, bad, 0);
    XFreeGC(display, bad);
  }
  // Looks through the whole table, since a write through a wrong id could land in another slot
  // than the one it names.
  for (int i = 0; i < kGcSlots; ++i) {
    EXPECT_NE(GcTable()[static_cast<std::size_t>(i)].foreground, 0x42u) << i;
    EXPECT_FALSE(GcTable()[static_cast<std::size_t>(i)].clipActive) << i;
  }
  EXPECT_EQ(XMaxRequestSize(display), 5000);
}

}  // namespace
