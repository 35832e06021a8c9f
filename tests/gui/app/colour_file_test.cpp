// The colour file written by the colour dialog's OK: ten "%s\n" lines that the next session reads
// back, a failed write that leaves the previous file whole and says why, and the palette's hit test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/frame/run_environment.hpp"
#include "gui/app/colour_file.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_fixture.hpp"

namespace tirmex_test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory, named after the process id, and InitDirectories is given an
// input file inside it, so the colour file lands there as tirmex&&.col. The tests write through
// WriteColorFile with names built by Names(), then compare the raw bytes from FileText() or read
// them back with ReadColorFile. The palette test needs no fixture, because it only calls lookups
// on constant tables.
class ColourFile : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    dir_ = fs::temp_directory_path() / ("tirmex_colour_file_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    tirmex::InitDirectories("tirmex", (dir_ / "in.trx").string());
  }
  void TearDown() override {
    // If a test ends while the directory is read-only, remove_all could not delete its entries, so
    // write permission is added back first.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
    LayerTest::TearDown();
  }
  static std::array<tirmex::ColourName, tirmex::kColourSlotCount> Names(const char* last) {
    std::array<tirmex::ColourName, tirmex::kColourSlotCount> n{};
    const char* names[] = {"grey65", "black", "white", "grey50", "navy blue", "red", "blue", "dark green", "gold", last};
    for (int i = 0; i < tirmex::kColourSlotCount; ++i)
      std::snprintf(n[static_cast<std::size_t>(i)].data(), tirmex::kColourNameSize, "%s", names[i]);
    return n;
  }
  // Read in binary so that line ends are compared as written; a file that cannot be opened gives
  // an empty string.
  std::string FileText() const {
    std::ifstream in(dir_ / "tirmex&&.col", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(ColourFile, TenLinesThatTheNextSessionReadsBack) {
  ASSERT_EQ(tirmex::WriteColorFile(Names(" ")), 1);
  EXPECT_EQ(FileText(), "grey65\nblack\nwhite\ngrey50\nnavy blue\nred\nblue\ndark green\ngold\n \n");
  // The count is 1 because in.trx only supplies a path and is never created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary is left";
  tirmex::ColourSlots kept, slots;
  tirmex::ReadColorFile(kept, slots);
  // Slot 4 has a blank inside and slot 9 is one blank, so the reader has to take whole lines
  // rather than words.
  EXPECT_STREQ(slots.names[4].data(), "navy blue");
  EXPECT_STREQ(slots.names[9].data(), " ");

  // A second OK replaces the file whole.
  ASSERT_EQ(tirmex::WriteColorFile(Names("wheat")), 1);
  EXPECT_EQ(FileText(), "grey65\nblack\nwhite\ngrey50\nnavy blue\nred\nblue\ndark green\ngold\nwheat\n");
}

TEST_F(ColourFile, AFailedWriteLeavesTheOldFileAndSaysWhy) {
  ASSERT_EQ(tirmex::WriteColorFile(Names(" ")), 1);
  const std::string before = FileText();
  // Root ignores permission bits, so this half would not fail for root and is left out.
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(tirmex::WriteColorFile(Names("wheat")), 0);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(FileText(), before) << "the previous file stays byte for byte";
  }
  // An input directory that is not a directory fails for any user.
  std::ofstream(dir_ / "plain") << "x";
  tirmex::InitDirectories("tirmex", (dir_ / "plain" / "in.trx").string());
  testing::internal::CaptureStderr();
  EXPECT_EQ(tirmex::WriteColorFile(Names("wheat")), 0);
  const std::string spy = testing::internal::GetCapturedStderr();
  EXPECT_NE(spy.find("plain/tirmex&&.col"), std::string::npos) << spy;
  EXPECT_NE(spy.find("Not a directory"), std::string::npos) << spy;
  EXPECT_EQ(FileText(), before);
}

TEST(PaletteHitTest, CellsByColumnAndRowWithTheWideLastColumn) {
  struct Case {
    int x, y, cell;
  };
  // Cells are 29 wide and 17 high, numbered row * 9 + column: (263, 17) is row 1, column 8, so 17.
  // The last column starts at 232 and runs past 260, so 261 is still column 8; y = 153 lies below
  // the ninth row and gives -1.
  const Case cases[] = {
      {0, 0, 0},        {28, 16, 0},     {29, 0, 1},      {29 * 8 - 1, 0, 7}, {29 * 8, 0, 8},
      {261, 0, 8},      {263, 0, 8},     {263, 17, 17},   {0, 17 * 8, 72},    {263, 17 * 9 - 1, 80},
      {0, 17 * 9, -1},  {-1, 0, -1},     {0, -1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(tirmex::PaletteCellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
  // Every colour-base name occurs once in the palette.
  std::set<std::string> names(tirmex::kPaletteOrder.begin(), tirmex::kPaletteOrder.end());
  // A repeated name would shrink the set below 81, the 9 by 9 cells.
  EXPECT_EQ(names.size(), 81u);
  for (const char* n : tirmex::kPaletteOrder) EXPECT_GE(tirmex::FindColorBaseIndex(n), 0) << n;
}

}  // namespace
}  // namespace tirmex_test
