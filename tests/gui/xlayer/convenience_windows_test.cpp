// The convenience creators, size hints and the geometry strings of "-geom".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/xlayer/display_connection.hpp"
#include "gui/xlayer/layer_fixture.hpp"

namespace {

using namespace tirmex_test;

// Checks the path from a "-geom" option to a window's place and size, then the size hints and the
// creators that build on them. Geometry text is parsed into flags and numbers, and negative
// offsets are resolved against the screen and window size. The window tests create real windows on
// the fixture's host and read the result back from the layer's records, XGetGeometry or the client
// rectangle. Marker values put in before a call show which outputs it left alone.
class ConvenienceWindows : public LayerTest {
 protected:
  void TearDown() override {
    // The visual test stores a depth in the shared connection; the reset keeps it from reaching a
    // later test.
    tirmex::ResetDisplayConnection();
    LayerTest::TearDown();
  }
};

TEST_F(ConvenienceWindows, GeometryStringsAsTheTableReadsThem) {
  struct Case {
    const char* text;
    int flags;
    int x, y;
    unsigned width, height;
    bool error;
  };
  // The flags add up as 1 for x, 2 for y, 4 for width, 8 for height, 16 for negative x and 32 for
  // negative y. "400x300+10-20" gives 15 + 32 = 47, and "-0-0" gives 3 + 48 = 51, which is how -0
  // differs from +0. A separator too many stops the parse before the number ahead of it is stored:
  // "100x200x300" keeps the width but not 200. An overlong number instead yields no flags and no
  // values at all.
  const Case cases[] = {
      {"400x300+10-20", 47, 10, -20, 400, 300, false},
      {"+50+60", 3, 50, 60, 7, 7, false},  // the empty token before the first "+" does nothing
      {"-0-0", 51, 0, 0, 7, 7, false},
      {"100x200x300", 4, 7, 7, 100, 7, true},  // the second "x" ends the parse
      {"1a0x2b0", 12, 7, 7, 10, 20, false},    // other characters are skipped
      {"640X480", 12, 7, 7, 640, 480, false},
      {"", 0, 7, 7, 7, 7, false},
      {"300", 4, 7, 7, 300, 7, false},
      {"x100", 8, 7, 7, 7, 100, false},
      {"10+20+30+40", 5, 20, 7, 10, 7, true},
      {"2147483647x1", 12, 7, 7, 2147483647u, 1, false},
      // A number too long for a window coordinate, or a token longer than its buffer, spoils the text.
      {"2147483648x1", 0, 7, 7, 7, 7, true},
      {"100x200+99999999999999999999+1", 0, 7, 7, 7, 7, true},
      {"+0000000000000000000000000000000001+1", 0, 7, 7, 7, 7, true},
  };
  for (const Case& c : cases) {
    // A 7 that survives the call means the text did not set that value.
    int x = 7, y = 7;
    unsigned width = 7, height = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(XParseGeometry(c.text, &x, &y, &width, &height), c.flags) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error ? "error\n" : "") << c.text;
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
    EXPECT_EQ(height, c.height) << c.text;
  }
  EXPECT_EQ(XParseGeometry(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Null outputs are skipped, but their flags still count: 1 + 2 + 4 + 8 = 15.
  EXPECT_EQ(XParseGeometry("10x20+1+2", nullptr, nullptr, nullptr, nullptr), 15);
}

TEST_F(ConvenienceWindows, TheGeomOptionPlacesAWindowFromTheScreensEdges) {
  struct Case {
    std::vector<const char*> words;
    int x, y, width, height;
  };
  // A negative offset is measured from the far edge: "-10-10" gives x = 1024 - 200 - 10 = 814 and
  // y = 768 - 100 - 10 = 658. The size in the text applies first, so "300x200-0-0" gives 1024 -
  // 300 = 724 and 768 - 200 = 568.
  const Case cases[] = {
      {{"tirmex", "-geom", "-10-10"}, 814, 658, 200, 100},
      {{"tirmex", "-geometry", "300x200+5+6", "in.trx"}, 5, 6, 300, 200},
      {{"tirmex", "-geom", "300x200-0-0"}, 724, 568, 300, 200},
      {{"tirmex", "in.trx", "-geom"}, 1, 2, 200, 100},  // the option itself when it is the last word
      {{"tirmex", "in.trx"}, 1, 2, 200, 100},
      {{"tirmex", "-geom", "-2147483647-0", "x"}, -2147483647 + 1024 - 200, 668, 200, 100},
  };
  for (const Case& c : cases) {
    int x = 1, y = 2, width = 200, height = 100;
    ApplyGeomOption(static_cast<int>(c.words.size()), const_cast<const char**>(c.words.data()), 1024, 768, &x, &y,
                    &width, &height);
    EXPECT_EQ(x, c.x) << c.words.back();
    EXPECT_EQ(y, c.y) << c.words.back();
    EXPECT_EQ(width, c.width) << c.words.back();
    EXPECT_EQ(height, c.height) << c.words.back();
  }
  // The exact x would be 10 - 2147483647 - 2147483647, far below the range of an int; wrapped to
  // 32 bits it would come out as 12.
  int x = 0, y = 0, width = 2147483647, height = 10;
  ApplyGeometryString("-2147483647+0", 10, 10, &x, &y, &width, &height);
  EXPECT_EQ(x, -2147483647);  // cut, never wrapped
}

TEST_F(ConvenienceWindows, TheGeomValueIsABoundedCopy) {
  std::string longValue(300, '1');
  const char* words[] = {"tirmex", "-geom", longValue.c_str()};
  // The eight extra characters are a guard: filled with '#', they reveal a copy that runs past
  // kGeomValueSize. Of the 300 digits, 199 and the terminator are kept.
  char value[kGeomValueSize + 8];
  std::fill(std::begin(value), std::end(value), '#');
  EXPECT_EQ(GetGeomOption(3, words, value), 1);
  EXPECT_EQ(std::string(value), std::string(199, '1'));
  EXPECT_EQ(value[kGeomValueSize], '#');
  // "-g" is too short to count as the option. The buffer is emptied even then, so no earlier value
  // lingers.
  const char* none[] = {"tirmex", "-g", "1x1"};
  EXPECT_EQ(GetGeomOption(3, none, value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(GetGeomOption(3, words, nullptr), 0);
}

TEST_F(ConvenienceWindows, SizeHintsWithAndWithoutMaximum) {
  struct Case {
    int maxWidth, maxHeight;
    int flags;
    int storedMaxWidth, storedMaxHeight;
  };
  // A maximum of 10000 or more means no limit, while 9999 is still a real one. With both free, the
  // flags stay 7 and the stored maxima keep their -1. One real maximum is enough to add 8, and the
  // free direction then gets 32767.
  for (const Case& c : {Case{10000, 10000, 7, -1, -1}, Case{20000, 99999, 7, -1, -1}, Case{300, 200, 15, 300, 200},
                        Case{9999, 9999, 15, 9999, 9999},
                        // A maximum in one direction only leaves the other free.
                        Case{300, 10000, 15, 300, 32767}, Case{10000, 50, 15, 32767, 50}}) {
    XSizeHints hints;
    hints.max_width = -1;
    hints.max_height = -1;
    FillSizeHints(10, 20, c.maxWidth, c.maxHeight, 1, 2, 30, 40, &hints);
    EXPECT_EQ(hints.flags, c.flags) << c.maxWidth << " " << c.maxHeight;
    EXPECT_EQ(hints.max_width, c.storedMaxWidth) << c.maxWidth << " " << c.maxHeight;
    EXPECT_EQ(hints.max_height, c.storedMaxHeight) << c.maxWidth << " " << c.maxHeight;
    EXPECT_EQ(hints.min_width, 10);
    EXPECT_EQ(hints.min_height, 20);
    EXPECT_EQ(hints.x, 1);
    EXPECT_EQ(hints.height, 40);
  }
  FillSizeHints(1, 1, 1, 1, 1, 1, 1, 1, nullptr);
  // A window with a maximum width only keeps its height.
  Window w = TopLevel(0, 0, 200, 100);
  // The maximum of 150 cuts the width of 200 at once, although the size passed with the hints is
  // also 200. The height limit of 10000 counts as none, so 100 stays.
  SetNormalHints(display, w, 50, 50, 150, 10000, 0, 0, 200, 100);
  int gx, gy, gw = 0, gh = 0;
  XGetGeometry(display, w, nullptr, &gx, &gy, &gw, &gh, nullptr, nullptr);
  EXPECT_EQ(gw, 150);
  EXPECT_EQ(gh, 100);
}

TEST_F(ConvenienceWindows, ASimpleWindowTakesItsColoursAndMask) {
  // The border colour comes before the background in the argument list; the distinct values here
  // would expose a swap.
  Window top = CreateSimpleWindowEx(display, kRootWindow, 10, 20, 100, 50, 0, 0x0000FF, 0x00FF00,
                                    ExposureMask | KeyPressMask, nullptr);
  ASSERT_GT(top, 0);
  EXPECT_EQ(Record(top).backgroundPixel, 0x00FF00u);
  EXPECT_EQ(Record(top).borderPixel, 0x0000FFu);
  EXPECT_EQ(Record(top).eventMask, ExposureMask | KeyPressMask);
  Window child = CreateSimpleWindowEx(display, top, 1, 2, 30, 10, 2, 0x0000FF, 0xFF0000, 0, nullptr);
  EXPECT_EQ(Record(child).parent, top);
  EXPECT_EQ(Record(child).borderWidth, 2);
  // No window was made under number 150, so a child of it is refused with 0.
  EXPECT_EQ(CreateSimpleWindowEx(display, 150, 1, 2, 30, 10, 2, 0, 0, 0, nullptr), 0);
}

TEST_F(ConvenienceWindows, AConvenienceTopLevelIsATransientOfFixedSize) {
  Window owner = TopLevel(0, 0, 300, 200);
  XMapWindow(display, owner);
  // The parent is the root and the owner is passed separately: the dialog is a top-level window
  // tied to its owner, not a child inside it.
  Window w = CreateTopLevelWindow(display, kRootWindow, owner, 100, 80, 160, 90, 0, 0, 0xFFFFFF, ExposureMask, nullptr,
                                  DefaultColormap(display, 0), "dialog", "Dialog", "A dialog");
  ASSERT_GT(w, 0);
  EXPECT_EQ(IsTransientWindow(w), 1);
  EXPECT_EQ(Record(w).owner, owner);
  EXPECT_EQ(Record(w).title, "A dialog");
  EXPECT_EQ(Record(w).resourceName, "dialog");
  EXPECT_EQ(Record(w).className, "class2");  // the registered class keeps its own name
  XMapWindow(display, w);
  RunScript();
  // The user cannot size it.
  ASSERT_TRUE(host->DragFrame(100, Handle(w), w32::HTBOTTOMRIGHT, 80, 60));
  ASSERT_TRUE(host->DragFrame(200, Handle(w), w32::HTTOPLEFT, 30, 20));
  RunScript();
  w32::RECT client;
  w32::GetClientRect(Handle(w), &client);
  EXPECT_EQ(client.right, 160);
  EXPECT_EQ(client.bottom, 90);
  int gx, gy, gw = 0, gh = 0;
  XGetGeometry(display, w, nullptr, &gx, &gy, &gw, &gh, nullptr, nullptr);
  EXPECT_EQ(gw, 160);
  EXPECT_EQ(gh, 90);
  // A window with the standard properties only may grow, but not below its first size.
  Window plain = TopLevel(0, 0, 100, 60);
  SetStandardWindowProperties(display, plain, 0, 0, 100, 60, "plain", "Plain", "Plain");
  XMapWindow(display, plain);
  RunScript();
  // The first drag would shrink the window to 50 by 30 but is held at 100 by 60. The second then
  // adds 70 and 40, giving 170 by 100; had the shrink gone through, the end would be 120 by 70.
  ASSERT_TRUE(host->DragFrame(300, Handle(plain), w32::HTBOTTOMRIGHT, -50, -30));
  ASSERT_TRUE(host->DragFrame(400, Handle(plain), w32::HTBOTTOMRIGHT, 70, 40));
  RunScript();
  w32::GetClientRect(Handle(plain), &client);
  EXPECT_EQ(client.right, 170);
  EXPECT_EQ(client.bottom, 100);
  EXPECT_EQ(Record(plain).title, "Plain");
}

TEST_F(ConvenienceWindows, NoWindowLeftMakesNoTopLevel) {
  // Windows are numbered from 1 in order of creation, so this loop uses up every number below
  // kWindowSlots. Both creators after it must then return 0.
  for (int i = 1; i < kWindowSlots; ++i) ASSERT_EQ(TopLevel(0, 0, 10, 10), i);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateTopLevelWindow(display, kRootWindow, 1, 0, 0, 10, 10, 0, 0, 0, 0, nullptr, 1, "a", "A", "t"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("more windows"), std::string::npos);
  EXPECT_EQ(CreateWindowStub(display, 1, 0, 0, 10, 10, 0, 8, 0), 0);
}

TEST_F(ConvenienceWindows, TheVisualIsTheDefaultOne) {
  Visual* visual = nullptr;
  int depth = 0;
  EXPECT_EQ(FindVisual(display, 0, &visual, &depth), 1);
  EXPECT_EQ(visual, DefaultVisual(display, 0));
  // In X's numbering 3 is PseudoColor, where a pixel is an index into a colormap; at a depth of 8
  // that allows 256 entries.
  EXPECT_EQ(visual->visual_class, 3);
  EXPECT_EQ(depth, 8);
  // The display's depth is every creator's.
  tirmex::Connection().depth = depth;
  EXPECT_EQ(tirmex::GetDisplayDepth(), 8);
}

}  // namespace
