// The fill and dump routines of the editbox: tabs expanded, rows wrapped and round-tripped, and a
// file that cannot be read leaving the box as it was.
#include <fstream>
#include <functional>
#include <sstream>
#include <cstring>

#include "tests/gui/editor/editbox_fixture.hpp"

namespace tirmex_test {
namespace {

using Lines = std::vector<std::string>;

// Fills a small editbox from strings, files and rows and checks the lines that result, then dumps
// one back to a file. Each case starts with a new box of 5 rows by 10 columns holding "old" and
// "text", runs its fill on it, and compares the text and the soundness of the grid. The fixture's
// box and grid are made public here because the case functions reach them through a reference to
// this class.
class EditboxFillTest : public EditboxTest {
 public:
  using EditboxTest::box;
  using EditboxTest::grid;
};

TEST_F(EditboxFillTest, FillsAndDumpsKeepRowsWithinTheGrid) {
  const std::string dir = testing::TempDir();
  const std::string file = dir + "editbox_fill_in.txt", dump = dir + "editbox_fill_out.txt";
  // The length 7 keeps the NUL byte in the file. The expected text drops that byte and has an
  // empty third line after the final line end.
  std::ofstream(file, std::ios::binary) << std::string("x\ty\n\0z\n", 7);
  struct FillCase {
    const char* name;
    std::function<void(EditboxFillTest&)> fill;
    Lines expected;
  };
  // A tab adds a fixed run of blanks rather than moving to a stop: "a", 8 blanks and "b" fill the
  // 10 columns exactly. Twelve characters wrap after the tenth, and of seven lines the five that
  // have rows stay.
  const FillCase cases[] = {
      {"a tab is tab-length blanks", [](EditboxFillTest& t) { tirmex::FillEditboxFromString(t.box, "a\tb\ncd", 0, 0, 0); },
       {"a        b", "cd"}},
      {"the end of a row goes on in the next", [](EditboxFillTest& t) { tirmex::FillEditboxFromString(t.box, "0123456789AB", 0, 0, 0); },
       {"0123456789", "AB"}},
      {"more text than rows is dropped", [](EditboxFillTest& t) { tirmex::FillEditboxFromString(t.box, "1\n2\n3\n4\n5\n6\n7", 0, 0, 0); },
       {"1", "2", "3", "4", "5"}},
      {"a file with NUL bytes", [file](EditboxFillTest& t) { tirmex::LoadEditboxFile(t.box, file.c_str(), 0, 0, 0); },
       {"x        y", "z", ""}},
      {"a file that cannot be read leaves the box", [dir](EditboxFillTest& t) {
         tirmex::LoadEditboxFile(t.box, (dir + "no_such_file.txt").c_str(), 0, 0, 0);
         // On Linux a directory can be opened for reading but not read, so this reaches a later
         // failure than the missing file does. Neither may clear the old text.
         tirmex::LoadEditboxFile(t.box, dir.c_str(), 0, 0, 0);  // a directory: the read fails
       },
       {"old", "text"}},
      {"rows round-trip", [](EditboxFillTest& t) {
         // Each row is the grid's 10 columns and a terminator. Copied back, rows are padded with
         // blanks to the full width, while the grid's own line lengths leave trailing blanks out.
         char rows[3][11] = {"first", "  second", ""};
         tirmex::FillEditboxFromRows(t.box, &rows[0][0], 3, 0, 0, 0);
         char back[3][11];
         tirmex::CopyEditboxToRows(t.box, &back[0][0], 3);
         EXPECT_STREQ(back[0], "first     ");
         EXPECT_STREQ(back[1], "  second  ");
         EXPECT_STREQ(back[2], "          ");
       },
       {"first", "  second", ""}},
      {"the first tab of a line expands where it fits", [](EditboxFillTest& t) {
         tirmex::FillEditboxFromString(t.box, "", 0, 0, 0);
         // The bytes go straight into the first two grid rows, past the fill routine, which would
         // expand the tabs itself. With tab length 3, the first row's first tab becomes three
         // blanks and its second tab stays. The second row would grow from 10 to 12 characters, so
         // it is left alone.
         std::memcpy(t.grid.chars, "a\tb\tc", 5);
         std::memcpy(t.grid.chars + 10, "abcdefgh\ti", 10);  // would not fit: kept
         t.grid.lineCount = 2;
         tirmex::SetEditboxTabLength(t.box, 3);
         tirmex::ExpandEditboxTabs(t.box);
       },
       {"a   b\tc", "abcdefgh\ti"}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    tirmex::ResetEditboxes();
    MakeBox(5, 10, {"old", "text"});
    c.fill(*this);
    Pump();
    EXPECT_EQ(Text(), c.expected);
    EXPECT_TRUE(GridSound());
    // MakeBox creates a new window for each case and expects box number 0, hence the reset above
    // and this removal.
    XDestroyWindow(display, tirmex::GetEditboxWindow(box));
    Pump();
  }
  // The dump stops after the last non-empty line.
  tirmex::ResetEditboxes();
  // The two empty lines at the end are left out of the dump; the one between "ab" and "cd" is
  // kept.
  MakeBox(5, 10, {"ab", "", "cd", "", ""});
  tirmex::DumpEditboxText(box, dump.c_str());
  std::stringstream written;
  written << std::ifstream(dump, std::ios::binary).rdbuf();
  EXPECT_EQ(written.str(), "ab\n\ncd\n");
}

}  // namespace
}  // namespace tirmex_test
