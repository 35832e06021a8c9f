// The end-of-part countdown of the real program on a private Xvfb: its texts stay in its box while the
// seconds are counted down, not only in the first second (the window's paint, due since it was
// mapped and sized, used to clear it to its background, leaving a bare box with the number); in
// French, in the server's fonts, the box stands left of the C and R buttons; the main window's close
// box ends the last countdown at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "support/driven_program.hpp"

namespace {

// A short RC step: the run ends at once and the display counts down before it closes.
constexpr const char* kShortRc =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,5m,0.1m;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";

constexpr w32::COLORREF kPaleGreen = 143 | (188 << 8) | (143 << 16);
constexpr w32::COLORREF kBlack = 0;

// The countdown's first line sits in the band from the box's top to below its first baseline; the
// number is drawn well to the right of the start of its text.
struct FirstLine {
  int green = 0, black = 0;
};
FirstLine LookAtFirstLine(const w32::Surface& main) {
  FirstLine f;
  for (int y = 8; y < 24; ++y)
    for (int x = 15; x < 115; ++x) {
      const w32::COLORREF c = main.Pixel(x, y);
      if (c == kPaleGreen) ++f.green;
      if (c == kBlack) ++f.black;
    }
  return f;
}

bool BoxShown(const w32::Surface& main) { return LookAtFirstLine(main).green > 500; }

// The box's rows at the top of the main window: those more than 400 pixels wide in its colour, and
// its rightmost pixel.
struct BoxExtent {
  int filled = 0, rightmost = -1;
};
BoxExtent BoxRows(const w32::Surface& main) {
  BoxExtent b;
  for (int y = 0; y < 80 && y < main.Height(); ++y) {
    int green = 0;
    for (int x = 0; x < main.Width(); ++x)
      if (main.Pixel(x, y) == kPaleGreen) {
        b.rightmost = std::max(b.rightmost, x);
        ++green;
      }
    b.filled += green > 400 ? 1 : 0;
  }
  return b;
}

class PartCountdownProgram : public tirmex_test::DrivenProgramTest {};

TEST_F(PartCountdownProgram, TheTextsStayWhileTheSecondsAreCounted) {
  Write("rc.trx", kShortRc);
  Start("rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X", 30000);
  ASSERT_NE(main, 0u);
  // The box is up once its colour fills the band.
  const w32::Surface first = driver_->CaptureUntil(
      main, [](const w32::Surface& s) { return LookAtFirstLine(s).green > 500; }, 30000);
  const FirstLine atStart = LookAtFirstLine(first);
  ASSERT_GT(atStart.green, 500);
  EXPECT_GT(atStart.black, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const w32::Surface later = driver_->CaptureSettled(main);
  const FirstLine after = LookAtFirstLine(later);
  EXPECT_GT(after.green, 500);
  EXPECT_GT(after.black, 30) << "the countdown's text is gone";
  // The same text, pixel for pixel, where the number is not.
  std::size_t differing = 0;
  for (int y = 8; y < 24; ++y)
    for (int x = 15; x < 115; ++x) differing += first.Pixel(x, y) != later.Pixel(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0u);
  program_->CloseInput();
}

// The French texts are longer than a 660-pixel window: the box breaks them onto a further line and
// ends left of the corner box of the C and R buttons, whose faces stay in sight (before: the box ran
// to the window's edge over both, its last word cut).
TEST_F(PartCountdownProgram, TheFrenchBoxStandsLeftOfTheCornerButtons) {
  Write("rc.trx", kShortRc);
  Write("tirmex.ini", "[values]\nlanguage=1\n");
  Start("-geometry 660x480+10+10 rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X", 30000);
  ASSERT_NE(main, 0u);
  // Once drawn whole, its lines' rows filled in its colour.
  const w32::Surface s = driver_->CaptureUntil(main, [](const w32::Surface& m) { return BoxRows(m).filled > 40; }, 30000);
  ASSERT_EQ(s.Width(), 660);
  const BoxExtent box = BoxRows(s);
  EXPECT_GT(box.filled, 40) << "three lines of text";
  EXPECT_LT(box.rightmost, 625) << "the box reaches the C and R buttons";
  // The corner box's buttons: their grey faces beside the letters.
  for (const int y : {10, 34}) {
    const w32::COLORREF c = s.Pixel(s.Width() - 8, y);
    EXPECT_TRUE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) >= 150) << "a button covered at row " << y;
  }
  program_->CloseInput();
}

// The close box during the last countdown ends it as its last second does: the program ends at
// once with status 0 and the whole listing (before: the Abort question, and the end 30 s later).
TEST_F(PartCountdownProgram, TheCloseBoxEndsTheLastCountdownAtOnce) {
  Write("rc.trx", kShortRc);
  Start("rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X", 30000);
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(BoxShown(driver_->CaptureUntil(main, BoxShown, 30000)));
  const auto sent = std::chrono::steady_clock::now();
  driver_->SendDeleteWindow(main);
  EXPECT_EQ(program_->Wait(20000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(20)) << "the countdown ran on";
  const std::string listing = Read("tirmex.out");
  EXPECT_NE(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << listing;
  EXPECT_FALSE(driver_->Exists(main));
}

}  // namespace
