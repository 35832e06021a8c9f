/*
 * Checks the layer's display calls on a headless host: opening, screen facts, names, pixel values,
 * small queries and error reports. The same screen is asked for both by display and number 0 and
 * by the screen value 1, and the two ways have to agree. An error travels from the window system's
 * display handler through the installed X handler to standard error, so the handlers must be
 * installed before such a report can arrive. Tests that need a fresh start call ResetWindowLayer
 * themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gui/xlayer/layer_fixture.hpp"

namespace {

using namespace tirmex_test;

class TheDisplay : public LayerTest {};

TEST_F(TheDisplay, OpensOnTheHeadlessHostWhateverItsName) {
  for (const char* name : {"", ":0", "remote.example.org:1.0", "nonsense"}) {
    // With the reset each name is a first opening and not a second one on an open display.
    ResetWindowLayer();
    EXPECT_EQ(XOpenDisplay(name), 1) << name;
  }
  EXPECT_EQ(XOpenDisplay(nullptr), 1);
  EXPECT_EQ(DefaultScreen(display), 0);
  EXPECT_EQ(XDefaultScreenOfDisplay(display), 1);
  EXPECT_EQ(RootWindow(display, 0), 0);
  EXPECT_EQ(XRootWindowOfScreen(1), 0);
  EXPECT_EQ(BlackPixel(display, 0), 0u);
  EXPECT_EQ(XBlackPixelOfScreen(1), 0u);
  EXPECT_EQ(WhitePixel(display, 0), 0xFFFFFFu);
  EXPECT_EQ(XWhitePixelOfScreen(1), 0xFFFFFFu);
  // The depth reported is 8 although pixel values carry 24 bits of colour, as the white pixel
  // 0xFFFFFF shows.
  EXPECT_EQ(DefaultDepth(display, 0), 8);
  EXPECT_EQ(XDefaultDepthOfScreen(1), 8);
  EXPECT_EQ(DefaultColormap(display, 0), 1);
  EXPECT_EQ(XCreateColormap(display, 0, nullptr, 0), 0);  // no private colormaps
  ASSERT_NE(DefaultVisual(display, 0), nullptr);
  EXPECT_EQ(DefaultVisual(display, 0), XDefaultVisualOfScreen(1));  // one and the same record
  EXPECT_EQ(DefaultVisual(display, 0)->visual_class, 3);
  XVisualInfo wanted;
  wanted.depth = 24;
  // Starting from -1 proves that the call writes the 0 itself when nothing matches.
  int count = -1;
  EXPECT_EQ(XGetVisualInfo(display, 0, &wanted, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(TheDisplay, TheScreensSizeComesFromTheDevice) {
  EXPECT_EQ(XWidthOfScreen(1), 1024);
  EXPECT_EQ(XHeightOfScreen(1), 768);
  EXPECT_EQ(DisplayWidth(display, 0), 1024);
  EXPECT_EQ(XDisplayHeight(display, 0), 768);
  // At the device's 96 pixels an inch.
  EXPECT_EQ(XWidthMMOfScreen(1), 271);
  // 768 pixels at 96 an inch are 8 inches or 203.2 mm, and 1024 give 270.9 mm: the results 203 and
  // 271 are rounded, not cut.
  EXPECT_EQ(XHeightMMOfScreen(1), 203);
  host->SetScreenSize(1280, 1024);  // the host's screen is the device's
  // The size is not kept from the opening: the host's new size shows without another XOpenDisplay.
  EXPECT_EQ(XWidthOfScreen(1), 1280);
  EXPECT_EQ(XDisplayHeight(display, 0), 1024);
  int colours = 0, planes = 0, resolution = 0;
  GetColorCaps(colours, planes, resolution);
  EXPECT_EQ(planes, 1);
  EXPECT_GT(resolution, 0);
}

TEST_F(TheDisplay, TheNameIsTheOneAskedForElseTheEnvironments) {
  const char* saved = std::getenv("DISPLAY");
  // The value is copied because changing the environment may invalidate the pointer getenv gave.
  std::string keep = saved != nullptr ? saved : "";
  ::setenv("DISPLAY", ":7", 1);
  EXPECT_STREQ(XDisplayName("host:3"), "host:3");
  EXPECT_STREQ(XDisplayName(""), ":7");
  EXPECT_STREQ(XDisplayName(nullptr), ":7");
  ::unsetenv("DISPLAY");
  EXPECT_STREQ(XDisplayName(nullptr), "");
  // A variable that was not set before stays removed; only one that existed, even an empty one, is
  // put back.
  if (saved != nullptr) ::setenv("DISPLAY", keep.c_str(), 1);
  EXPECT_STREQ(DisplayString(display), "");
  EXPECT_STREQ(XServerVendor(display), "");
}

TEST_F(TheDisplay, WithoutAWindowSystemTheDisplayCannotBeOpened) {
  w32::ResetWindowSystem();  // no host chosen
  ResetWindowLayer();
  EXPECT_EQ(XOpenDisplay(":0"), 0);
}

TEST_F(TheDisplay, PixelsAreTheColoursValues) {
  struct Case {
    int r, g, b;
    Pixel pixel;
  };
  // Red sits in the lowest byte and blue in the third: 255, 0, 128 becomes 0x8000FF.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{255, 255, 255, 0xFFFFFF}, Case{255, 0, 128, 0x8000FF},
                        Case{1, 2, 3, 0x030201}}) {
    EXPECT_EQ(ColorToPixel(c.r, c.g, c.b), c.pixel);
    EXPECT_EQ(PixelToColorref(c.pixel), w32::RGB(c.r, c.g, c.b));
  }
  EXPECT_EQ(PixelToColorref(0xAB123456u), 0x123456u);  // the high byte is no colour
  EXPECT_EQ(PixelToRGB(0x00FF00u), w32::RGB(0, 255, 0));
}

TEST_F(TheDisplay, SmallQueriesAndTheirConstants) {
  for (int code : {0, 65, 0xFF0D}) {
    EXPECT_EQ(XKeycodeToKeysym(display, code, 0), code);
    EXPECT_EQ(XKeysymToKeycode(display, code), code);
  }
  EXPECT_STREQ(XKeysymToString(65), "");
  EXPECT_EQ(XCreateFontCursor(display, 68), 0);
  EXPECT_EQ(XFlush(display), 1);
  struct Bit {
    std::uint32_t value;
    int n, bit;
  };
  // Bit numbers outside 0 to 31 read as 0, so a caller may pass 32 or -1 without an undefined
  // shift.
  for (const Bit& b : {Bit{5, 0, 1}, Bit{5, 1, 0}, Bit{0x80000000u, 31, 1}, Bit{0xFFFFFFFFu, 32, 0}, Bit{1, -1, 0}})
    EXPECT_EQ(TestBit(b.value, b.n), b.bit) << b.value << " " << b.n;
  char text[8] = "garbage";
  XGetErrorText(display, 3, text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST_F(TheDisplay, ErrorHandlersAreKeptAndReportOnTheErrorStream) {
  EXPECT_EQ(XSetErrorHandler(nullptr), nullptr);
  InstallXErrorHandlers();
  // Setting a handler hands back the previous one, so passing null both reads the installed
  // handler and takes it out.
  EXPECT_EQ(XSetErrorHandler(nullptr), &XProtocolErrorHandler);
  EXPECT_EQ(XSetIOErrorHandler(nullptr), &XIOErrorHandler);
  XErrorEvent error;
  error.serial = 42;
  error.resourceid = 0x1234;
  error.error_code = 3;
  error.request_code = 8;
  error.minor_code = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(XProtocolErrorHandler(display, &error), 0);
  // The request shows as major and minor code with its name, and the resource in decimal: 0x1234
  // is 4660.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n\nX Error:\n\t\n\tSerial number of request: 42\n\tOp Code: 8.0 MapWindow\n\tError Code: 3\n"
            "\tResource ID of failed request: 4660\n\ton display " + DisplayState().name + ".\n");
  error.request_code = 200;  // no core request: no name
  testing::internal::CaptureStderr();
  XProtocolErrorHandler(display, &error);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\tOp Code: 200.0 \n"), std::string::npos);
}

TEST_F(TheDisplay, ARefusedRequestTheDisplayReportsReachesTheHandler) {
  // Without a handler the display keeps its own report.
  EXPECT_EQ(w32::CurrentDisplayErrorHandler(), nullptr);
  EXPECT_EQ(w32::CurrentDisplayLostHandler(), nullptr);
  InstallXErrorHandlers();
  // These are asserts because the handler is called through the pointer below.
  ASSERT_NE(w32::CurrentDisplayErrorHandler(), nullptr);
  ASSERT_NE(w32::CurrentDisplayLostHandler(), nullptr);
  w32::DisplayError refused;
  refused.display = ":3";
  refused.serial = 99;
  refused.resource = 0x400007;
  refused.errorCode = 9;
  refused.requestCode = 62;
  refused.minorCode = 0;
  refused.text = "BadDrawable (invalid Pixmap or Window parameter)";
  testing::internal::CaptureStderr();
  w32::CurrentDisplayErrorHandler()(refused);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("X Error:\n\tBadDrawable (invalid Pixmap or Window parameter)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\tOp Code: 62.0 CopyArea\n\tError Code: 9\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\tResource ID of failed request: 4194311\n"), std::string::npos) << report;
  char text[8];
  XGetErrorText(display, 9, text, sizeof text);  // cut to the buffer
  EXPECT_STREQ(text, "BadDraw");
  // The text is kept for the code it came with, 9; code 3 does not get it.
  XGetErrorText(display, 3, text, sizeof text);
  EXPECT_STREQ(text, "");
  // Taking out the X handler unhooks the window system's error handler as well.
  XSetErrorHandler(nullptr);
  EXPECT_EQ(w32::CurrentDisplayErrorHandler(), nullptr);
  ResetWindowLayer();
  EXPECT_EQ(w32::CurrentDisplayLostHandler(), nullptr);
}

// Googletest runs suites whose names end in DeathTest before the others.
class TheDisplayDeathTest : public LayerTest {};

TEST_F(TheDisplayDeathTest, ALostConnectionEndsTheProgramWithItsTwoLines) {
  // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
  // program.
  EXPECT_EXIT(XIOErrorHandler(1), testing::ExitedWithCode(1),
              "X Error: Fatal I/O error on display .*\\.\nConnection to X-server lost\\.\n");
  InstallXErrorHandlers();
  EXPECT_EXIT(w32::CurrentDisplayLostHandler()(":4"), testing::ExitedWithCode(1), "Connection to X-server lost\\.\n");
}

}  // namespace
