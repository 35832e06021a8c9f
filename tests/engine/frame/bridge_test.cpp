/*
 * Checks the calls that carry texts, run options, report lines, listing lines and number lists
 * across plain C arrays and the engine's globals. Most tests fill a fixed-size buffer and look at
 * the count that comes back as well as at the cut when the input is too long. RUNCOM, OPTCOM and
 * SESTXT are shared by the whole process, so a test sets the fields it depends on first, and the
 * listing test puts the output unit back at its end.
 */
#include "engine/frame/bridge.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "platform/file_units.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

// Trailing blanks are dropped when packing, so the all-blank third text becomes empty but still
// counts. Splitting ends each word inside the buffer itself, which must therefore outlive the word
// pointers.
TEST(Bridge, NameListsSeparateByByteOneAndSplitInPlace) {
  std::string_view texts[3] = {"FIRST   ", "SECOND", "   "};
  char buffer[255];
  EXPECT_EQ(PackNameList(texts, 3, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), std::string("FIRST\1SECOND\1"));
  const char* words[3];
  EXPECT_EQ(SplitNameList(buffer, sizeof buffer, 3, words), 3);
  EXPECT_STREQ(words[0], "FIRST");
  EXPECT_STREQ(words[1], "SECOND");
  EXPECT_STREQ(words[2], "");

  // A list that does not fit is cut at a whole text, inside the buffer.
  std::string_view big[2] = {std::string_view("ABCDEFGHIJ"), std::string_view("KLMNOPQRST")};
  // Both texts would need 10 + 1 + 10 characters and the end mark, 22 bytes in all. Only the first
  // fits into 16, and no separator is left behind it.
  char small[16];
  EXPECT_EQ(PackNameList(big, 2, small, sizeof small), 1);
  EXPECT_STREQ(small, "ABCDEFGHIJ");
}

// The program name is put in front as word 0, so three words give a count of 4. Two blanks in a
// row enclose an empty word, which raises the count to 5.
TEST(Bridge, CommandWordsSplitAtEveryBlank) {
  const char* words[16];
  int count = 0;
  SplitArgumentText("-o out.lst run.trx", count, words);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(words[0], "tirmex");
  EXPECT_STREQ(words[3], "run.trx");
  SplitArgumentText("-o  out.lst run.trx", count, words);
  ASSERT_EQ(count, 5);
  EXPECT_STREQ(words[2], "");

  // A text longer than the buffer is cut inside it.
  std::string longText(400, 'a');
  SplitArgumentText(longText.c_str(), count, words);
  EXPECT_EQ(count, 2);
  // The buffer holds 254 characters and the end mark; "tirmex" and its blank take 7, which leaves
  // 247.
  EXPECT_EQ(std::strlen(words[1]), 254u - 7u);
}

TEST(Bridge, RunOptionsTakeTheLastCall) {
  OptionRecord options;
  options.pivotValue = 0.5;
  options.batch = options.noWindows = options.echo = 1;
  options.debugI = options.debugP = 1;
  options.showDir = options.showVar = 1;
  options.stop = options.pivoting = 1;
  options.jacobianCount = 7;
  options.tst = 1;
  // Cleared first, so that the 1 found below can only come from showVar.
  RUNCOM.varListingFlag = 0;
  OPTSET(options);
  EXPECT_EQ(OPTCOM.pivotValue, 0.5);
  EXPECT_EQ(OPTCOM.noWindows, 1);
  EXPECT_EQ(OPTCOM.debugI, 1);
  EXPECT_EQ(OPTCOM.debugR, 0);
  EXPECT_EQ(OPTCOM.debugP, 1);
  EXPECT_EQ(OPTCOM.showBlocit, 0);
  EXPECT_EQ(OPTCOM.jacobianCount, 7);
  EXPECT_EQ(OPTCOM.tst, 1);
  EXPECT_EQ(RUNCOM.varListingFlag, 1);
  // A default record replaces the earlier options; nothing of the first call is merged in.
  OPTSET(OptionRecord{});
  EXPECT_EQ(OPTCOM.debugP, 0);
  EXPECT_EQ(OPTCOM.jacobianCount, 0);
  EXPECT_EQ(OPTCOM.pivotValue, 0);
}

TEST(Bridge, ReportLinesEndAtTheFirstEmptyOne) {
  // The lines are global and could hold texts from elsewhere, so all ten are emptied. They count
  // from 1, the array from 0: lines[1] is reportLines(2).
  for (int i = 1; i <= 10; ++i) SESTXT.reportLines(i).SetEmpty();
  const char* lines[10];
  EXPECT_EQ(GetReportLines(lines), 0);
  SESTXT.reportLines(1) = "Problem size:";
  SESTXT.reportLines(2) = "Elapsed time:";
  ASSERT_EQ(GetReportLines(lines), 2);
  EXPECT_STREQ(lines[1], "Elapsed time:");
}

TEST(Bridge, ListingReadBackNeverMovesTheWriter) {
  std::string path = (fs::temp_directory_path() / ("tirmex_rb_" + std::to_string(::getpid()))).string();
  ASSERT_EQ(platform::OpenUnit(11, path, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
  RUNCOM.OutputUnit() = 11;
  RUNCOM.outputLineCount = 0;
  DWRITE(11, 1, "first line");
  DWRITE(11, 1, "second line");
  EXPECT_EQ(GetOutputLineCount(), 2);
  char text[81];
  ASSERT_EQ(ReadOutputLine(text), 1);
  // The line is padded with blanks to 80 columns, so a blank follows the text, and the end mark
  // sits at index 80.
  EXPECT_EQ(std::string(text).substr(0, 12), " first line ");
  EXPECT_EQ(text[80], '\0');
  DWRITE(11, 1, "third line");  // still appended after the second
  ASSERT_EQ(ReadOutputLine(text), 1);
  platform::CloseUnit(11);
  CloseOutputReader();
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), " first line\n second line\n third line\n");
  fs::remove(path);
  RUNCOM.OutputUnit() = 7;
}

}  // namespace

namespace {

// The suffix k multiplies by 1000. A malformed item makes the whole result -1, whereas an empty
// text is a valid list of 0 values.
TEST(Bridge, NumberListsInTheDescriptionsNumberSyntax) {
  double v[10];
  EXPECT_EQ(ParseNumberList("1,2.5k", v), 2);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 2500.0);
  EXPECT_EQ(ParseNumberList("1,X", v), -1);
  EXPECT_EQ(ParseNumberList("", v), 0);
  EXPECT_EQ(ParseNumberList("1,2,3,4,5,6,7,8,9,10,11,12", v), 10);  // nothing past the tenth value
  EXPECT_EQ(v[9], 10.0);
}

}  // namespace
