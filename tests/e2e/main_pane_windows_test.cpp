// The main window's pane of the real program on a private Xvfb, read back as a user reads it: the
// echo of a description longer than the echo window shows, each row holding its own line only
// (also after a resize), and the hello pane's input line with a long path, which stays inside its
// frame while typed, when refused and when the line is full.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/driven_program.hpp"

namespace {

constexpr w32::COLORREF kBlack = 0x000000;
constexpr w32::COLORREF kCyan = 0xFFFF00;  // the pane's border and the frame's outline
constexpr w32::COLORREF kRed = 0x0000FF;   // messages

// 66 lines: a ladder of 30 sections whose R lines are long and G lines short, then a line that
// names nothing defined (line 64), whose error stops the run with the echo window up.
std::string LadderWithAnUndefinedName() {
  std::string d = "$$DESCRIPTION\n$NETWORK:\n  E1(N0,0)=1;\n";
  for (int k = 1; k <= 30; ++k) {
    d += "  R" + std::to_string(k) + "(N" + std::to_string(k - 1) + ",N" + std::to_string(k) + ")=1000*(1+0.001*" +
         std::to_string(k) + ");\n";
    d += "  G" + std::to_string(k) + "(N" + std::to_string(k) + ",0)=1u;\n";
  }
  return d + "  R99(N30,0)=UNDEFINED_NAME;\nEND;\n$$STOP\n";
}

// How far the text of each pixel row of the echo list reaches (its rightmost pixel that is not the
// list's grey), for the rows that hold text and that the window `covering` (on the screen at c)
// leaves free; the main window lies at m.
std::vector<int> EchoRowEnds(const w32::Surface& s, const tirmex_test::XGeometry& m, const tirmex_test::XGeometry& c) {
  // The list's grey: the commonest colour of its right half, where no line reaches.
  std::map<w32::COLORREF, int> counts;
  for (int y = 60; y < s.Height() - 60; ++y)
    for (int x = s.Width() * 3 / 4; x < s.Width() - 30; ++x) ++counts[s.Pixel(x, y)];
  if (counts.empty()) return {};
  const w32::COLORREF grey =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  std::vector<int> ends;
  for (int y = 60; y < s.Height() - 60; ++y) {
    const int rootY = m.y + y;
    if (rootY >= c.y - 2 && rootY <= c.y + c.height + 2) continue;
    int end = -1;
    for (int x = 20; x < s.Width() - 30; ++x)
      if (s.Pixel(x, y) != grey) end = x;
    if (end >= 0) ends.push_back(end);
  }
  return ends;
}

class MainPaneProgram : public tirmex_test::DrivenProgramTest {};

// The share of text rows that end well short of the longest: the short G lines, which a row that
// kept the end of the R line before would show as long as it.
double ShortRowShare(const std::vector<int>& ends) {
  if (ends.empty()) return 0;
  const int longest = *std::max_element(ends.begin(), ends.end());
  const auto shorter = std::count_if(ends.begin(), ends.end(), [&](int end) { return end < 20 + (longest - 20) * 3 / 4; });
  return static_cast<double>(shorter) / static_cast<double>(ends.size());
}

TEST_F(MainPaneProgram, TheEchoRowsHoldTheirOwnLinesOnceTheListScrolls) {
  Write("ladder.trx", LadderWithAnUndefinedName());
  Start("-geometry 660x480+10+10 ladder.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  // The error stops the run and opens the echo window on the last lines read.
  const tirmex_test::XWindowId error = driver_->FindWindowByTitle("Tirmex error!", 30000);
  ASSERT_NE(error, 0u);
  const tirmex_test::XGeometry e = driver_->Geometry(error);
  // The list drawn whole (some twenty lines) shows half its lines, the G lines, short; a row that
  // kept the end of the R line before it would show as long as that.
  const auto shown = [&](const w32::Surface& s) {
    const std::vector<int> ends = EchoRowEnds(s, driver_->Geometry(main), e);
    return ends.size() > 100 && ShortRowShare(ends) > 0.3;
  };
  EXPECT_TRUE(shown(driver_->CaptureUntil(main, shown)));
  // A resize draws the list again from the rows the pane keeps.
  driver_->Resize(main, 700, 520);
  ASSERT_TRUE(driver_->WaitForSize(main, 700, 520));
  EXPECT_TRUE(shown(driver_->CaptureUntil(main, [&](const w32::Surface& s) { return s.Width() == 700 && shown(s); })));
  // Abort in the echo window's row of buttons, first of five along its bottom.
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  driver_->Click(main, g.width / 10, g.height - 27);
  EXPECT_EQ(program_->Wait(20000), 1);
}

// The frame round the hello pane's prompt, input line and buttons: its cyan outline, found by the
// top and bottom edges (rows that are cyan over most of the frame's width).
struct Frame {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool Found() const { return left > 4 && right > left + 300 && top > 0 && bottom > top + 40; }
};

Frame FindFrame(const w32::Surface& s) {
  Frame f;
  for (int y = s.Height() / 3; y < s.Height() - 4; ++y) {
    int first = -1, last = -1, count = 0;
    for (int x = 4; x < s.Width() - 4; ++x)
      if (s.Pixel(x, y) == kCyan) {
        if (first < 0) first = x;
        last = x;
        ++count;
      }
    if (count < 300) continue;
    if (f.top < 0) {
      f.top = y;
      f.left = first;
      f.right = last;
    }
    f.bottom = y;
  }
  return f;
}

// Within the frame's rows: pixels that are not the pane's black left and right of the frame, pixels
// of `colour` inside and outside it, and rows whose outline is broken.
struct FrameReading {
  int outsideNotBlack = 0;
  int colourInside = 0;
  int colourOutside = 0;
  int brokenOutline = 0;
};

FrameReading ReadFrame(const w32::Surface& s, const Frame& f, w32::COLORREF colour) {
  FrameReading r;
  for (int y = f.top; y <= f.bottom; ++y) {
    for (int x = 4; x < s.Width() - 4; ++x) {
      const bool inside = x > f.left && x < f.right;
      const w32::COLORREF p = s.Pixel(x, y);
      if (!inside && x != f.left && x != f.right && p != kBlack) ++r.outsideNotBlack;
      if (p == colour) ++(inside ? r.colourInside : r.colourOutside);
    }
    if (s.Pixel(f.left, y) != kCyan || s.Pixel(f.right, y) != kCyan) ++r.brokenOutline;
  }
  return r;
}

// The input line's cursor: a bar of 4 x 16 pixels in one colour that is neither the frame's grey,
// the text's black nor the outline's cyan; its left column, or -1.
int CursorX(const w32::Surface& s, const Frame& f) {
  const w32::COLORREF field = s.Pixel(f.left + 8, f.top + 8);
  for (int y = f.top; y + 16 <= f.bottom; ++y)
    for (int x = f.left; x + 4 <= f.right; ++x) {
      const w32::COLORREF c = s.Pixel(x, y);
      if (c == field || c == kBlack || c == kCyan) continue;
      bool bar = true;
      for (int dy = 0; dy < 16 && bar; ++dy)
        for (int dx = 0; dx < 4 && bar; ++dx) bar = s.Pixel(x + dx, y + dy) == c;
      if (bar) return x;
    }
  return -1;
}

constexpr unsigned long kKeyBackSpace = 0xff08;

TEST_F(MainPaneProgram, ALongPathStaysInsideTheInputLinesFrame) {
  Start("-geometry 660x480+10+10");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  Frame f;
  driver_->CaptureUntil(main, [&](const w32::Surface& s) { return (f = FindFrame(s)).Found(); });
  ASSERT_TRUE(f.Found()) << f.left << " " << f.right << " " << f.top << " " << f.bottom;
  driver_->MovePointerInto(main, 20, 20);
  driver_->SetInputFocus(main);
  // 70 characters, far wider than the field: it shows their end, the cursor after it at the
  // field's right end.
  const std::string path = "a_rather_long_directory_name/for_the_input_line/and_a_file_named/a.trx";
  ASSERT_EQ(path.size(), 70u);
  ASSERT_TRUE(driver_->Type(path));
  const w32::Surface typed =
      driver_->CaptureUntil(main, [&](const w32::Surface& s) { return CursorX(s, f) >= f.right - 25; });
  EXPECT_GE(CursorX(typed, f), f.right - 25) << "the cursor at the end of the field";
  const FrameReading t = ReadFrame(typed, f, kRed);
  EXPECT_EQ(t.outsideNotBlack, 0) << "nothing of the line beside the frame";
  EXPECT_EQ(t.brokenOutline, 0) << "the frame's outline stays whole";
  EXPECT_EQ(t.colourInside, 0) << "no message yet";
  // Five more are taken, the sixth is refused with the limit said in red on the prompt line.
  ASSERT_TRUE(driver_->Type("cdefgh"));
  const auto redInside = [&](int least) {
    return [&f, least](const w32::Surface& s) { return ReadFrame(s, f, kRed).colourInside > least; };
  };
  const FrameReading full = ReadFrame(driver_->CaptureUntil(main, redInside(50)), f, kRed);
  EXPECT_GT(full.colourInside, 50) << "the limit is said";
  EXPECT_EQ(full.colourOutside, 0);
  EXPECT_EQ(full.outsideNotBlack, 0);
  // BackSpace brings the prompt back; Return on the missing file shows "File not found" and the name
  // in red, all inside the frame.
  ASSERT_TRUE(driver_->Key(kKeyBackSpace));
  const auto noRed = [&](const w32::Surface& s) { return ReadFrame(s, f, kRed).colourInside == 0; };
  EXPECT_TRUE(noRed(driver_->CaptureUntil(main, noRed))) << "the prompt is back";
  ASSERT_TRUE(driver_->Type("\n"));
  const FrameReading refused = ReadFrame(driver_->CaptureUntil(main, redInside(300)), f, kRed);
  EXPECT_GT(refused.colourInside, 300) << "the message and the name in red";
  EXPECT_EQ(refused.colourOutside, 0);
  EXPECT_EQ(refused.outsideNotBlack, 0);
  EXPECT_EQ(refused.brokenOutline, 0);
  driver_->SendDeleteWindow(main);
  EXPECT_EQ(program_->Wait(20000), 0);
}

}  // namespace
