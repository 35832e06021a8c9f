// The change-scales and ACCEPT dialogs of the real program on a private Xvfb, while the user moves
// and resizes the main window: each dialog stands just below the main window and is as wide as it,
// when it opens, while it is up, and (ACCEPT) when it comes back after OK.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/driven_program.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRcStep =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,5m,10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";

// What is done to the main window, in turn: its inside made width x height, or (width 0) its inside
// moved to x, y.
struct Change {
  int width, height;
  int x = 0, y = 0;
};
// Larger, then smaller than it opened (660 x 480), then moved.
constexpr Change kChanges[] = {{900, 650}, {640, 480}, {0, 0, 200, 120}};

// The end-of-part hold has begun once its countdown box's pale green fills the band of its first
// line, in the main window's top-left corner.
bool HoldCountdownShown(const w32::Surface& main) {
  constexpr w32::COLORREF kPaleGreen = 143 | (188 << 8) | (143 << 16);
  int green = 0;
  for (int y = 8; y < 24 && y < main.Height(); ++y)
    for (int x = 15; x < 115 && x < main.Width(); ++x) green += main.Pixel(x, y) == kPaleGreen ? 1 : 0;
  return green > 500;
}

// The buttons' face, grey80 as near as the screen shows it.
bool IsButtonFace(w32::COLORREF c) {
  const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>((c >> 16) & 0xFF);
  return r == g && g == b && r >= 200 && r <= 210;
}

// A screen tall enough for every size with the dialog below the main window: no dialog is lifted to
// stay on the screen.
class ListDialogProgram : public tirmex_test::DrivenProgramTest {
 protected:
  std::string Screen() const override { return "1280x1024x24"; }

  // The change made and seen through; false when the server never showed it.
  bool Apply(tirmex_test::XWindowId main, const Change& c) {
    if (c.width == 0) {
      driver_->Move(main, c.x, c.y);
      return WaitFor([&] {
        const tirmex_test::XGeometry g = driver_->Geometry(main);
        return g.x == c.x && g.y == c.y;
      });
    }
    driver_->Resize(main, c.width, c.height);
    return driver_->WaitForSize(main, c.width, c.height);
  }
  // Whether the dialog stands below the main window, as wide as it (on a main window narrower than
  // 645 pixels, up to 15 wider), at its left edge, 25 pixels below its inside (both insides framed
  // alike).
  bool BelowMain(tirmex_test::XWindowId dialog, tirmex_test::XWindowId main) {
    const tirmex_test::XGeometry d = driver_->Geometry(dialog), m = driver_->Geometry(main);
    const bool wide = m.width >= 645 ? d.width == m.width : d.width >= m.width && d.width <= m.width + 15;
    return driver_->IsShown(dialog) && wide && d.x == m.x && d.y == m.y + m.height + 25;
  }
  void ExpectBelowMain(tirmex_test::XWindowId dialog, tirmex_test::XWindowId main) {
    WaitFor([&] { return BelowMain(dialog, main); });
    const tirmex_test::XGeometry d = driver_->Geometry(dialog), m = driver_->Geometry(main);
    EXPECT_TRUE(BelowMain(dialog, main)) << "dialog " << d.x << "," << d.y << " " << d.width << "x" << d.height
                                         << ", main " << m.x << "," << m.y << " " << m.width << "x" << m.height;
  }
  static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The bar's buttons along the bottom of the main window: 3 Stop, 5 Scales of the seven, clicked
  // once the bar is drawn there (after a resize, at the window's new bottom).
  void ClickBar(tirmex_test::XWindowId main, int k) {
    const tirmex_test::XGeometry g = driver_->Geometry(main);
    // Inside the button near its left end, clear of its label.
    const int x = (g.width - 8) * (k - 1) / 7 + 12, y = g.height - 14;
    driver_->CaptureUntil(main, [&](const w32::Surface& s) {
      return s.Width() == g.width && s.Height() == g.height && IsButtonFace(s.Pixel(x, y));
    });
    driver_->Click(main, x, y);
  }
};

TEST_F(ListDialogProgram, TheScalesDialogFollowsTheMainWindowOpenOrNot) {
  Write("rc.trx", kRcStep);
  Start("-geometry 660x480+10+10 rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  // The run is over at once; its hold then waits, its countdown up.
  ASSERT_TRUE(HoldCountdownShown(driver_->CaptureUntil(main, HoldCountdownShown, 30000)));
  tirmex_test::XWindowId scales = 0;
  for (const Change& c : kChanges) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    // Changed while the dialog is closed, then opened.
    ASSERT_TRUE(Apply(main, c));
    ClickBar(main, 5);
    if (scales == 0) scales = driver_->FindWindowByTitle("Tirmex - Change scales");
    ASSERT_NE(scales, 0u);
    ASSERT_TRUE(driver_->WaitForViewable(scales, true));
    ExpectBelowMain(scales, main);
    // Changed while it is up.
    ASSERT_TRUE(Apply(main, c.width != 0 ? Change{c.width + 60, c.height + 40} : Change{0, 0, c.x + 50, c.y + 30}));
    ExpectBelowMain(scales, main);
    driver_->SendDeleteWindow(scales);
    ASSERT_TRUE(driver_->WaitForViewable(scales, false));
  }
  ClickBar(main, 3);
  EXPECT_EQ(program_->Wait(20000), 0);
}

TEST_F(ListDialogProgram, TheAcceptDialogFollowsTheMainWindowAndComesBackBelowItAfterOk) {
  fs::copy_file(fs::path(TIRMEX_EXAMPLES) / "rc_accept.trx", dir_ / "rc.trx");
  Start("-geometry 660x480+10+10 rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  const tirmex_test::XWindowId dialog = driver_->FindWindowByTitle("Tirmex Modify Parameters", 30000);
  ASSERT_NE(dialog, 0u);
  ExpectBelowMain(dialog, main);
  for (const Change& c : kChanges) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    // Changed while the dialog is up.
    ASSERT_TRUE(Apply(main, c));
    ExpectBelowMain(dialog, main);
    // OK, the last of six buttons along the bottom: the next run ends in the dialog again, below the
    // main window as it now stands. A short run may take the dialog down and bring it back between
    // two looks: its unmap and map are counted as they come.
    const tirmex_test::XGeometry g = driver_->Geometry(dialog);
    driver_->WatchMapping(dialog);
    driver_->Click(dialog, g.width * 11 / 12, g.height - 10);
    ASSERT_TRUE(driver_->WaitForMappings(dialog, 1, 1, 30000)) << "the next run ends in the dialog again";
    ExpectBelowMain(dialog, main);
  }
  ClickBar(main, 3);
  EXPECT_EQ(program_->Wait(20000), 0);
}

}  // namespace
