// The ACCEPT dialog of the real program on a private Xvfb, driven as a user drives it: the RC
// example with R1 open to change ends its run in "Tirmex Modify Parameters"; its row picked, 2000
// typed with Return and OK start the next run, whose curve rises with the doubled time constant;
// Stop then ends the session with a whole listing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <thread>
#include <utility>
#include <vector>

#include "support/driven_program.hpp"

namespace {

namespace fs = std::filesystem;

constexpr w32::COLORREF kBlack = 0x000000;   // the canvas (colour slot 2)
constexpr w32::COLORREF kYellow = 0x00FFFF;  // curve 1, V(OUT) (colour slot 5)

// Where the canvas lies in a capture of the main window: the widest stretch of columns (and then
// of rows) that are mostly black, grid lines of a pixel or two within it.
struct Canvas {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool Found() const { return left >= 0 && right > left + 100 && top >= 0 && bottom > top + 100; }
  int X(double fraction) const { return left + static_cast<int>(std::lround(fraction * (right - left))); }
  int Y(double fraction) const { return bottom - static_cast<int>(std::lround(fraction * (bottom - top))); }
};

// The longest stretch of marked places, gaps of up to three places allowed inside it.
std::pair<int, int> LongestStretch(const std::vector<bool>& marked) {
  std::pair<int, int> best{-1, -1};
  int start = -1, last = -1;
  for (int i = 0; i <= static_cast<int>(marked.size()); ++i) {
    const bool on = i < static_cast<int>(marked.size()) && marked[static_cast<std::size_t>(i)];
    if (on) {
      if (start < 0 || i - last > 4) start = i;
      last = i;
      if (last - start > best.second - best.first) best = {start, last};
    }
  }
  return best;
}

Canvas FindCanvas(const w32::Surface& s) {
  Canvas c;
  const int W = s.Width(), H = s.Height();
  std::vector<bool> columns(static_cast<std::size_t>(W)), rows(static_cast<std::size_t>(H));
  for (int x = 0; x < W; ++x) {
    int black = 0;
    for (int y = H / 4; y < 3 * H / 4; ++y) black += s.Pixel(x, y) == kBlack ? 1 : 0;
    columns[static_cast<std::size_t>(x)] = black > H / 4;
  }
  std::tie(c.left, c.right) = LongestStretch(columns);
  if (c.left < 0) return c;
  for (int y = 0; y < H; ++y) {
    int black = 0;
    for (int x = c.left; x <= c.right; ++x) black += s.Pixel(x, y) == kBlack ? 1 : 0;
    rows[static_cast<std::size_t>(y)] = black > (c.right - c.left) / 2;
  }
  std::tie(c.top, c.bottom) = LongestStretch(rows);
  return c;
}

// Whether the curve passes column x (and its neighbours) within `band` pixels of row y.
bool CurveNear(const w32::Surface& s, int x, int y, int band) {
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -band; dy <= band; ++dy) {
      const int px = x + dx, py = y + dy;
      if (px >= 0 && py >= 0 && px < s.Width() && py < s.Height() && s.Pixel(px, py) == kYellow) return true;
    }
  return false;
}

class AcceptProgram : public tirmex_test::DrivenProgramTest {};

TEST_F(AcceptProgram, ANewValueTypedInTheDialogRunsTheNextRunWithIt) {
  fs::copy_file(fs::path(TIRMEX_EXAMPLES) / "rc_accept.trx", dir_ / "rc.trx");
  Start("rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  const tirmex_test::XWindowId dialog = driver_->FindWindowByTitle("Tirmex Modify Parameters", 30000);
  ASSERT_NE(dialog, 0u);
  const w32::Surface first = driver_->CaptureSettled(main);
  const Canvas c = FindCanvas(first);
  ASSERT_TRUE(c.Found()) << c.left << " " << c.right << " " << c.top << " " << c.bottom;
  const int band = (c.bottom - c.top) / 20;
  // At 2 ms the first run (RC = 1 ms) stands at 1 - e^-2, not yet at 1 - e^-1.
  const int x2 = c.X(2.0 / 5.0);
  EXPECT_TRUE(CurveNear(first, x2, c.Y(1.0 - std::exp(-2.0)), band));
  EXPECT_FALSE(CurveNear(first, x2, c.Y(1.0 - std::exp(-1.0)), band));

  // One row: a heading line, the row, the buttons (font height fh each, the buttons' row 4 more).
  const tirmex_test::XGeometry g = driver_->Geometry(dialog);
  const int fh = (g.height - 10) / 3;
  // The value is typed once the program has handled the pick (which gives the list the keyboard)
  // and drawn it.
  const w32::Surface unpicked = driver_->CaptureSettled(dialog);
  driver_->Click(dialog, 40, fh + fh / 2);
  const w32::Surface picked = driver_->CaptureUntil(
      dialog, [&](const w32::Surface& s) { return s.Width() > 0 && !tirmex_test::SamePixels(s, unpicked); });
  ASSERT_FALSE(tirmex_test::SamePixels(picked, unpicked)) << "the pick is drawn";
  // The keys and the click reach the program in the order they were made.
  ASSERT_TRUE(driver_->Type("2000\r"));
  // OK, the last of six buttons along the bottom. A short run may take the dialog down and bring it
  // back between two looks: its unmap and map are counted as they come.
  driver_->WatchMapping(dialog);
  driver_->Click(dialog, g.width * 11 / 12, g.height - (fh + 4) / 2 - 3);
  ASSERT_TRUE(driver_->WaitForMappings(dialog, 1, 1, 30000)) << "the second run ends in the dialog again";
  ASSERT_TRUE(driver_->WaitForViewable(dialog, true));
  const w32::Surface second = driver_->CaptureSettled(main);
  // The second run (RC = 2 ms) reaches 1 - e^-1 at 2 ms and 1 - e^-0.5 at 1 ms.
  EXPECT_TRUE(CurveNear(second, x2, c.Y(1.0 - std::exp(-1.0)), band));
  EXPECT_TRUE(CurveNear(second, c.X(1.0 / 5.0), c.Y(1.0 - std::exp(-0.5)), band));

  // Stop, third of the seven buttons along the bottom of the main window.
  const tirmex_test::XGeometry m = driver_->Geometry(main);
  driver_->Click(main, (m.width - 8) * 5 / 14 + 5, m.height - 14);
  EXPECT_EQ(program_->Wait(20000), 0);
  EXPECT_FALSE(driver_->Exists(main));
  // No parameter set was chosen with Select: the runs' results are not listed, and the listing ends
  // with the statistics, the time table and its last line all the same.
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(listing.find("THE FOLLOWING RESULTS HAVE BEEN COMPUTED"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" Number of variables:"), std::string::npos) << listing;
  EXPECT_NE(listing.find("ELAPSED TIME"), std::string::npos) << listing;
  EXPECT_NE(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << listing;
}

// The rows of one line of the run heading's text.
struct TextBand {
  int top = -1, bottom = -1;
};

// The column of the corner box round "C" and "O": its left edge, the last column from the right
// that is black from the heading's top to its bottom.
int CornerBoxLeft(const w32::Surface& s) {
  for (int x = s.Width() - 6; x > s.Width() / 2; --x) {
    bool black = true;
    for (int y = 4; y < 48 && black; ++y) black = s.Pixel(x, y) == kBlack;
    if (black) return x;
  }
  return -1;
}

// The three lines of the heading: bands of rows with black text left of the corner box.
std::vector<TextBand> HeadingBands(const w32::Surface& s, int end) {
  std::vector<TextBand> bands;
  bool in = false;
  for (int y = 4; y < s.Height() / 2 && bands.size() <= 3; ++y) {
    // The heading's box ends at the first row that is a line across (black from end to end).
    int black = 0;
    for (int x = 10; x < end; ++x) black += s.Pixel(x, y) == kBlack ? 1 : 0;
    if (black > (end - 10) * 9 / 10) break;
    const bool text = black > 0;
    if (text && !in) bands.push_back({y, y});
    if (text) bands.back().bottom = y;
    in = text;
  }
  return bands;
}

// The last stretch of text columns of a band, after a gap of at least `gap` columns.
std::pair<int, int> LastWord(const w32::Surface& s, const TextBand& b, int end, int gap) {
  int last = -1, first = -1;
  for (int x = end - 1; x >= 10; --x) {
    bool text = false;
    for (int y = b.top; y <= b.bottom && !text; ++y) text = s.Pixel(x, y) == kBlack;
    if (!text) {
      if (last >= 0 && first - x > gap) break;
      continue;
    }
    if (last < 0) last = x;
    first = x;
  }
  return {first, last};
}

// Whether the band of `s` holds the pixels of `pattern` (columns from..to of its band) with its
// first column at x.
bool SameText(const w32::Surface& pattern, const TextBand& pb, int from, int to, const w32::Surface& s,
              const TextBand& b, int x) {
  if (b.bottom - b.top != pb.bottom - pb.top) return false;
  for (int dx = 0; dx <= to - from; ++dx)
    for (int dy = 0; dy <= pb.bottom - pb.top; ++dy)
      if ((pattern.Pixel(from + dx, pb.top + dy) == kBlack) != (s.Pixel(x + dx, b.top + dy) == kBlack)) return false;
  return true;
}

// The RC step with R1 open to change, under a title as long as a heading line takes.
constexpr const char* kTitledRcAccept =
    "The RC step with R1 open to change between runs (interactive sessions only).\n$$DESCRIPTION\n$NETWORK:\n"
    "  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n$PARAMETERS:\n  TIME=0,5m,10u;\n"
    "  ACCEPT(BRANCH(R1));\nEND;\n$OUTPUT:\n  V(OUT)!;\nEND;\n$$STOP\n";

// In an ACCEPT session the third heading line holds the analysis title, marked "(MODIFIED
// PARAMETERS)", and the session's date. On the narrowest main window (629 pixels) the date is
// still shown whole, inside the heading's box and clear of the column of "C" and "O", in either
// language.
TEST_F(AcceptProgram, TheHeadingKeepsItsDateOnTheNarrowestWindow) {
  for (const bool french : {false, true}) {
    SCOPED_TRACE(french ? "French" : "English");
    Write("rc.trx", kTitledRcAccept);
    Write("tirmex.ini", french ? "[values]\nlanguage=1\n" : "");
    Start("-geometry 900x480+10+10 rc.trx");
    const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
    ASSERT_NE(main, 0u);
    ASSERT_NE(driver_->FindWindowByTitle(french ? "Tirmex Modifier Parametres" : "Tirmex Modify Parameters", 30000), 0u);
    // Wide: the date stands apart at the end of the third line (its words a blank apart, a gap of
    // many blanks before it).
    int wideEnd = -1, from = -1, to = -1;
    std::vector<TextBand> wideBands;
    const w32::Surface wide = driver_->CaptureUntil(main, [&](const w32::Surface& s) {
      wideEnd = CornerBoxLeft(s);
      wideBands = HeadingBands(s, std::max(wideEnd, 0));
      if (wideEnd <= 0 || wideBands.size() != 3) return false;
      std::tie(from, to) = LastWord(s, wideBands[2], wideEnd, 20);
      return to - from > 60;
    });
    ASSERT_EQ(wideBands.size(), 3u);
    ASSERT_GT(to - from, 60) << "a date of some twenty characters";
    // Narrow: the same pixels of the date, inside the heading's box.
    driver_->Resize(main, 629, 465);
    ASSERT_TRUE(driver_->WaitForSize(main, 629, 465));
    int end = -1, at = -1;
    driver_->CaptureUntil(main, [&](const w32::Surface& s) {
      end = CornerBoxLeft(s);
      const std::vector<TextBand> bands = HeadingBands(s, std::max(end, 0));
      at = -1;
      if (s.Width() != 629 || end <= 0 || bands.size() != 3) return false;
      for (int x = 10; x + (to - from) < s.Width() && at < 0; ++x)
        if (SameText(wide, wideBands[2], from, to, s, bands[2], x)) at = x;
      return at >= 0;
    });
    ASSERT_GE(at, 0) << "the date is shown whole";
    EXPECT_LT(at + (to - from), end - 2) << "inside the heading's box";
    // Stop, third of the seven buttons along the bottom.
    driver_->Click(main, (629 - 8) * 5 / 14 + 5, 465 - 14);
    EXPECT_EQ(program_->Wait(20000), 0);
  }
}

// The pixels of a picture in colours that neither of two others shows.
int PixelsOfNewColours(const w32::Surface& s, const w32::Surface& a, const w32::Surface& b) {
  std::set<w32::COLORREF> known;
  for (const w32::Surface* p : {&a, &b})
    for (int y = 0; y < p->Height(); ++y)
      for (int x = 0; x < p->Width(); ++x) known.insert(p->Pixel(x, y));
  int n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) n += known.count(s.Pixel(x, y)) == 0 ? 1 : 0;
  return n;
}

// The dialog's close box does what Cancel does: a value typed and entered is dropped, the analysis
// runs again with the last values, and the dialog comes back as it was.
TEST_F(AcceptProgram, TheCloseBoxCancelsLikeCancel) {
  fs::copy_file(fs::path(TIRMEX_EXAMPLES) / "rc_accept.trx", dir_ / "rc.trx");
  Start("rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  const tirmex_test::XWindowId dialog = driver_->FindWindowByTitle("Tirmex Modify Parameters", 30000);
  ASSERT_NE(dialog, 0u);
  const tirmex_test::XGeometry g = driver_->Geometry(dialog);
  const int fh = (g.height - 10) / 3;
  // The dialog as it first shows, once it has stood unchanged for half a second.
  const auto still = [&] {
    w32::Surface last = driver_->CaptureSettled(dialog);
    for (int tries = 0; tries < 20; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const w32::Surface again = driver_->CaptureSettled(dialog);
      if (tirmex_test::SamePixels(again, last)) break;
      last = again;
    }
    return last;
  };
  const w32::Surface untouched = still();
  for (const bool closeBox : {true, false}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    driver_->Click(dialog, 40, fh + fh / 2);
    const w32::Surface picked = driver_->CaptureUntil(
        dialog, [&](const w32::Surface& s) { return s.Width() > 0 && !tirmex_test::SamePixels(s, untouched); });
    ASSERT_FALSE(tirmex_test::SamePixels(picked, untouched)) << "the pick is drawn";
    // Every key taken before the close (the window system hands a close request on ahead of keys
    // still on their way): Return marks the row and says "Data accepted" in a colour of its own.
    ASSERT_TRUE(driver_->Type("2000\r"));
    const auto marked = [&](const w32::Surface& s) { return PixelsOfNewColours(s, untouched, picked) > 100; };
    driver_->CaptureUntil(dialog, marked);
    const w32::Surface entered = still();
    ASSERT_TRUE(marked(entered)) << "the value is marked";
    driver_->WatchMapping(dialog);
    if (closeBox)
      driver_->SendDeleteWindow(dialog);
    else
      driver_->Click(dialog, g.width * 3 / 12, g.height - (fh + 4) / 2 - 3);  // Cancel, second of six
    ASSERT_TRUE(driver_->WaitForMappings(dialog, 1, 1, 30000)) << "the run again, and the dialog back";
    ASSERT_TRUE(driver_->WaitForViewable(dialog, true));
    const w32::Surface back = driver_->CaptureUntil(
        dialog, [&](const w32::Surface& s) { return tirmex_test::SamePixels(s, untouched); });
    EXPECT_TRUE(tirmex_test::SamePixels(back, untouched)) << "the last value unchanged, nothing marked";
  }
  const tirmex_test::XGeometry m = driver_->Geometry(main);
  driver_->Click(main, (m.width - 8) * 5 / 14 + 5, m.height - 14);
  EXPECT_EQ(program_->Wait(20000), 0);
}

}  // namespace
