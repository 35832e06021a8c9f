// The private colour base, the display's colour slots with the colour file, the date and time stamp
// and the text cursor.
#include "gui/display/colour_base.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame/run_environment.hpp"
#include "engine/frame/window_port.hpp"
#include "gui/xlayer/layer_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex::xl;
namespace fs = std::filesystem;

// Each test runs in a scratch directory of its own with fresh diagnostics and a fresh colour base,
// so that a colour file written there and lines in the spy report belong to that test alone.
// Colour tests first call Allocate, then look names up directly or through the display's ten
// colour slots, which defaults fill and a colour file may override line by line. Pixels hold red
// in the low byte, so red is 0x0000FF and blue 0xFF0000. The remaining tests cover the exit
// without a usable visual, the date and time stamp held from its first call, and the text cursor
// read back pixel by pixel.
class ColourBase : public tirmex_test::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    old_ = fs::current_path();
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("tirmex_colours_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ResetDiagnostics();
    ResetColourBase();
  }
  // Undoes SetUp in reverse: the working directory belongs to the whole process, so it goes back
  // to the old one before the scratch directory is removed.
  void TearDown() override {
    ResetColourBase();
    ResetRunEnvironment();
    ResetDiagnostics();
    fs::current_path(old_);
    fs::remove_all(dir_);
    LayerTest::TearDown();
  }
  // SetUp resets the colour base, so tests that look colours up call this first. A failed ASSERT
  // leaves just this helper, not the calling test.
  void Allocate() { ASSERT_EQ(CreatePrivateColormap(display, 0, 0, DefaultVisual(display, 0)), DefaultColormap(display, 0)); }
  // The spy report's lines from the first.
  static std::vector<std::string> SpyLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < SpyCurrentLine(); ++i) lines.push_back(SpyReportLine(i));
    return lines;
  }
  static std::string Name(const ColourName& n) { return std::string(n.data()); }
  // The multiplication copies one level into the three colour bytes: Grey(42) is 0x2A2A2A.
  static Pixel Grey(int v) { return static_cast<Pixel>(v * 0x010101); }
  fs::path old_, dir_;
};

TEST_F(ColourBase, EveryStartTakesTheDefaultColormapAndAllocatesEveryEntry) {
  Allocate();
  // A null visual is accepted, and a repeated call gives the same colormap.
  EXPECT_EQ(CreatePrivateColormap(display, 0, 0, nullptr), DefaultColormap(display, 0));
  Colormap picked = 0;
  EXPECT_EQ(PickColormap(display, 0, 0, DefaultVisual(display, 0), picked), 1);
  EXPECT_EQ(picked, 1);
  struct Case {
    const char* name;
    Pixel pixel;
  };
  for (const Case& c : {Case{"black", 0x000000}, Case{"white", 0xFCFCFC}, Case{"red", 0x0000FF},
                        Case{"aquamarine", 0x93DB70}, Case{"yellow green", 0x32CC99}, Case{"dark slate grey", 0x4F4F2F},
                        Case{"grey15", Grey(42)}, Case{"grey50", Grey(130)}, Case{"grey95", Grey(242)},
                        Case{"grey55", Grey(142)}, Case{"grey65", Grey(167)}}) {
    EXPECT_EQ(GetColorPixel(c.name), c.pixel) << c.name;
  }
  // Lookups that succeed leave no trace in the spy report; the next test relies on the failing
  // ones to write there.
  EXPECT_TRUE(SpyLines().empty());
  // Every entry by index, the names in their order.
  EXPECT_STREQ(GetColorBaseName(0), "aquamarine");
  // The named colours end at index 63 and the greys follow from 64 in steps of five, so grey95
  // sits at 64 + (95 - 15) / 5 = 80.
  EXPECT_STREQ(GetColorBaseName(63), "yellow green");
  EXPECT_STREQ(GetColorBaseName(64), "grey15");
  EXPECT_STREQ(GetColorBaseName(80), "grey95");
  EXPECT_STREQ(GetColorBaseName(81), "");
  EXPECT_STREQ(GetColorBaseName(-1), "");
  EXPECT_EQ(FindColorBaseIndex("grey95"), 80);
  EXPECT_EQ(FindColorBaseIndex("grey100"), -1);  // not in the base
  // Names are matched by their exact spelling; "gray" is not taken for "grey".
  EXPECT_EQ(FindColorBaseIndex("dark slate gray"), -1);
  EXPECT_EQ(FindColorBaseIndex(nullptr), -1);
  std::array<Pixel, kColorBaseSize> all{};
  CopyColorBasePixels(all);
  for (int i = 0; i < kColorBaseSize; ++i) {
    EXPECT_EQ(all[static_cast<std::size_t>(i)], GetColorBasePixel(i)) << i;
    // Index 64 gives n = 15 and level 5 + 75 / 2 = 42; index 80 gives n = 95 and level 5 + 475 / 2
    // = 242. For the named colours below 64 the value of n is not used.
    const int n = 15 + 5 * (i - 64);  // "grey<n>" is 5 + 2.5 n, rounded down
    if (i >= 64) EXPECT_EQ(all[static_cast<std::size_t>(i)], Grey(5 + 5 * n / 2)) << i;
  }
  // An index outside the base gives 0, which is also the pixel of black, so the result alone does
  // not tell the two apart.
  EXPECT_EQ(GetColorBasePixel(200), 0u);
}

TEST_F(ColourBase, AnUnknownNameGivesBlackAndALineInTheSpyReport) {
  Allocate();
  // Case counts, so "Black" is unknown. The pixel 0 would be the same for a real black, which is
  // why the spy lines are compared as well.
  EXPECT_EQ(GetColorPixel("Black"), 0u);
  EXPECT_EQ(GetColorPixel("grey100"), 0u);
  EXPECT_EQ(GetColorPixel(nullptr), 0u);
  EXPECT_EQ(SpyLines(), (std::vector<std::string>{"Could not find colorname [Black]", "Could not find colorname [grey100]",
                                                  "Could not find colorname []"}));
  // A known name ignores the default passed with it; an unknown one returns that default and adds
  // two lines to the three already in the report.
  EXPECT_EQ(AllocColorBaseColor("orange", 0x123456), 0x3232CCu);
  EXPECT_EQ(AllocColorBaseColor("Orange", 0x123456), 0x123456u);
  const std::vector<std::string> lines = SpyLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Error: colorname [Orange] not found in private colorbase");
  EXPECT_EQ(lines[4], "Using default color instead");
  ColourName names[3]{};
  std::strcpy(names[0].data(), "red");
  std::strcpy(names[1].data(), "cyan");
  std::strcpy(names[2].data(), "no such");
  // The 9s are no result of any lookup here, so an entry left unwritten would show.
  Pixel pixels[3] = {9, 9, 9};
  ColourNamesToPixels(names, pixels, 3);
  EXPECT_EQ(pixels[0], 0x0000FFu);
  EXPECT_EQ(pixels[1], 0xFFFF00u);
  EXPECT_EQ(pixels[2], 0u);
}

TEST_F(ColourBase, TheSlotsStartAtTheirDefaults) {
  Allocate();
  SetDefaultColourSlots();
  const ColourSlots& s = DisplayColourSlots();
  const char* names[] = {"grey65", "black", "black", "grey55", "navy blue", "yellow", "cyan", "green", "orange red", " "};
  // The tenth slot is a spare whose name is a single blank; its pixel is expected to be 0 after a
  // reset.
  const Pixel pixels[] = {Grey(167), 0, 0, Grey(142), 0x8E2323, 0x00FFFF, 0xFFFF00, 0x00FF00, 0x7F00FF, 0};
  for (int i = 0; i < kColourSlotCount; ++i) {
    EXPECT_EQ(Name(s.names[static_cast<std::size_t>(i)]), names[i]) << i;
    EXPECT_EQ(s.pixels[static_cast<std::size_t>(i)], pixels[i]) << i;
  }
  EXPECT_STREQ(ColourAreaTable[0], "Window background");
  EXPECT_STREQ(ColourAreaTable[8], "Curve 4");
}

TEST_F(ColourBase, TheColourFileReplacesTheSlotsLineByLine) {
  const std::string twenty = "abcdefghijklmnopqrst";  // 20 characters, no colour
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> names;  // of slots 0 to 9 afterwards
    std::vector<Pixel> pixels;
  };
  const std::vector<std::string> defaults = {"grey65", "black", "black", "grey55", "navy blue",
                                             "yellow", "cyan",  "green", "orange red", " "};
  const std::vector<Pixel> defaultPixels = {Grey(167), 0, 0, Grey(142), 0x8E2323, 0x00FFFF, 0xFFFF00, 0x00FF00, 0x7F00FF, 0};
  // Builds the expected slots from the defaults plus the listed changes. Names and pixels are
  // given apart because a name that is no colour changes the shown name but not the pixel.
  auto with = [&](std::vector<std::pair<int, std::string>> names, std::vector<std::pair<int, Pixel>> pixels) {
    Case c;
    c.names = defaults;
    c.pixels = defaultPixels;
    for (auto& [i, n] : names) c.names[static_cast<std::size_t>(i)] = n;
    for (auto& [i, p] : pixels) c.pixels[static_cast<std::size_t>(i)] = p;
    return c;
  };
  std::vector<Case> cases;
  {
    Case c = with({{0, "white"}, {1, "red"}, {2, "blue"}}, {{0, 0xFCFCFC}, {1, 0x0000FF}, {2, 0xFF0000}});
    c.what = "three lines change slots 0 to 2";
    c.file = "white\nred\nblue\n";
    cases.push_back(c);
  }
  {
    // No pixel is listed for slot 0: the 20 letters are stored as its name, but being no colour
    // they leave the default grey65 pixel.
    Case c = with({{0, twenty}, {1, "cyan"}}, {{1, 0xFFFF00}});
    c.what = "20 characters are taken whole";
    c.file = twenty + "\ncyan\n";
    cases.push_back(c);
  }
  {
    // The reader takes 20 characters, drops the X and goes on in the same line, so "red" lands in
    // slot 1 and "blue" in slot 2.
    Case c = with({{0, twenty}, {1, "red"}, {2, "blue"}}, {{1, 0x0000FF}, {2, 0xFF0000}});
    c.what = "a longer line loses its 21st character";
    c.file = twenty + "Xred\nblue\n";
    cases.push_back(c);
  }
  {
    Case c = with({{0, "Red"}, {1, "sea green"}}, {{1, 0x6B8E23}});
    c.what = "an unknown name keeps the pixel and shows the name";
    c.file = "Red\nsea green\n";
    cases.push_back(c);
  }
  {
    Case c = with({{0, "cyan"}}, {{0, 0xFFFF00}});
    c.what = "a last line without its line end";
    c.file = "cyan";
    cases.push_back(c);
  }
  {
    Case c = with({{0, ""}, {1, "bl"}, {2, "red"}}, {{2, 0x0000FF}});
    c.what = "an empty line and a binary byte";
    // The explicit length 11 carries the NUL byte into the string, where a plain literal would end
    // at it. The name then reads as "bl", which is no colour, so slot 1 keeps its pixel.
    c.file = std::string("\nbl\0ue\nred\n", 11);
    cases.push_back(c);
  }
  {
    Case c = with({}, {});
    for (int i = 0; i < 10; ++i) c.names[static_cast<std::size_t>(i)] = "grey50";
    for (int i = 0; i < 10; ++i) c.pixels[static_cast<std::size_t>(i)] = Grey(130);
    c.what = "a huge file: ten lines are read";
    for (int i = 0; i < 20000; ++i) c.file += "grey50\n";
    cases.push_back(c);
  }
  {
    Case c = with({}, {});
    c.what = "an empty file";
    cases.push_back(c);
  }
  Allocate();
  for (const Case& c : cases) {
    SetDefaultColourSlots();
    // The huge file gives this slot the pixel of grey50, and the empty file after it expects 0
    // again.
    DisplayColourSlots().pixels[9] = 0;  // the display's start-up gives the spare slot its pixel
    // The unnamed stream is destroyed at the end of the statement, so the file is written out and
    // closed before ReadColorFile opens it. Binary mode keeps the bytes as given.
    std::ofstream(dir_ / "tirmex&&.col", std::ios::binary) << c.file;
    InitDirectories("tirmex", (dir_ / "in.trx").string());
    ColourSlots kept;
    ReadColorFile(kept, DisplayColourSlots());
    for (int i = 0; i < kColourSlotCount; ++i) {
      EXPECT_EQ(Name(DisplayColourSlots().names[static_cast<std::size_t>(i)]), c.names[static_cast<std::size_t>(i)])
          << c.what << " slot " << i;
      EXPECT_EQ(DisplayColourSlots().pixels[static_cast<std::size_t>(i)], c.pixels[static_cast<std::size_t>(i)])
          << c.what << " slot " << i;
      // The defaults are kept as they were before the file.
      EXPECT_EQ(Name(kept.names[static_cast<std::size_t>(i)]), defaults[static_cast<std::size_t>(i)]) << c.what;
      EXPECT_EQ(kept.pixels[static_cast<std::size_t>(i)], defaultPixels[static_cast<std::size_t>(i)]) << c.what;
    }
  }
  // No file: the defaults stay.
  fs::remove(dir_ / "tirmex&&.col");
  SetDefaultColourSlots();
  ColourSlots kept;
  ReadColorFile(kept, DisplayColourSlots());
  EXPECT_EQ(Name(DisplayColourSlots().names[0]), "grey65");
  EXPECT_EQ(Name(kept.names[4]), "navy blue");
}

// googletest runs suites whose names end in DeathTest before the others, so the child process
// starts before other tests have left threads behind.
class ColourBaseDeathTest : public ColourBase {};

TEST_F(ColourBaseDeathTest, ADisplayWithoutTheDefaultVisualCannotGoOn) {
  Visual other;
  Colormap picked = 7;
  // Failure is told by the return value alone: the default colormap is still stored over the 7.
  EXPECT_EQ(PickColormap(display, 0, 0, &other, picked), 0);
  EXPECT_EQ(picked, DefaultColormap(display, 0));
  // The call ends the process, so EXPECT_EXIT runs it in a child and matches the exit code and the
  // text on standard error.
  EXPECT_EXIT(CreatePrivateColormap(display, 0, 0, &other), testing::ExitedWithCode(1),
              "^Error: Could not create a Colormap\\.\n$");
}

TEST_F(ColourBase, TheDateAndTimeAreThoseOfTheFirstCall) {
  char time1[16], date1[16], time2[16], date2[16];
  // The filler shows how far the stamp writes: "hh:mm:ss" and its terminator take indexes 0 to 8,
  // so index 9 must still be '#'.
  std::memset(time1, '#', sizeof time1);
  GetDateTimeStamp(time1, date1);
  // More than a second passes, so a clock read again would give another time.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  GetDateTimeStamp(time2, date2);
  EXPECT_STREQ(time1, time2);
  EXPECT_STREQ(date1, date2);
  EXPECT_TRUE(std::regex_match(time1, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << time1;
  EXPECT_TRUE(std::regex_match(date1, std::regex("[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}")))
      << date1;
  EXPECT_EQ(time1[9], '#');  // 8 characters and the terminator
  // The engine's port gives the same stamp.
  char time3[16], date3[16];
  tirmex::Windows().GetDateTimeStamp(time3, date3);
  EXPECT_STREQ(time3, time1);
  // Null buffers must be accepted; returning at all is the check.
  GetDateTimeStamp(nullptr, nullptr);
}

TEST_F(ColourBase, TheTextCursorIsAnIBeam) {
  Window w = ShownTopLevel(40, 40);
  GC gc = XCreateGC(display, w, 0, nullptr);
  // The cursor stands at x = 20 with its foot at y = 30, is 7 pixels wide and 10 high.
  DrawTextCursor(display, w, gc, 20, 30, 7, 10);
  Picture p = PictureOf(w);
  auto black = [&](int x, int y) { return p.At(x, y) == 0; };
  // Bars from x - 3 to x + 3 (horizontal lines keep their end point) at y - 10 and y.
  for (int x = 17; x <= 23; ++x) {
    EXPECT_TRUE(black(x, 20)) << x;
    EXPECT_TRUE(black(x, 30)) << x;
  }
  // The pixels just outside the bars, beside the stem and below the foot stay clear, so a cursor
  // drawn too wide or too long fails.
  EXPECT_FALSE(black(16, 20));
  EXPECT_FALSE(black(24, 30));
  for (int y = 20; y <= 30; ++y) EXPECT_TRUE(black(20, y)) << y;
  EXPECT_FALSE(black(21, 25));
  EXPECT_FALSE(black(20, 31));
}

}  // namespace
