// The end-of-part countdown of the real program on a private Xvfb: its texts stay in its box while the
// seconds are counted down, not only in the first second (the window's paint, due since it was
// mapped and sized, used to clear it to its background, leaving a bare box with the number).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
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

}  // namespace
