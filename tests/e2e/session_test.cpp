// A batch session as a user runs it: the banner, the command line and its retype prompt, the end.
#include <gtest/gtest.h>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

const char* kDescription = "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";

TEST(Session, BatchRunWritesBannerListingAndEnd) {
  auto r = RunTirmex(kDescription);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  auto lines = Lines(r.listing);
  ASSERT_GE(lines.size(), 3u);
  // The date stamp stands in columns 53 to 72 of the date line (after the carriage-control blank).
  ASSERT_GE(lines[0].size(), 73u);
  EXPECT_EQ(lines[0].substr(0, 53), std::string(53, ' '));
  EXPECT_EQ(lines[1], " TIRMEX 4.15");
  EXPECT_EQ(lines[2].substr(0, 15), " Version date: ");
  EXPECT_EQ(lines[2].size(), 21u);
  EXPECT_EQ(lines.back(), " EXECUTION OF TIRMEX TERMINATED");
  EXPECT_NE(r.console.find("TIRMEX 4.15"), std::string::npos);
}

TEST(Session, NoechoKeepsTheConsoleSilent) {
  RunOptions o;
  o.args = {"-noecho"};
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console.find("TIRMEX 4.15"), std::string::npos);
  EXPECT_NE(r.listing.find("TIRMEX 4.15"), std::string::npos);
}

TEST(Session, HelpPrintsUsageAndEndsWithZero) {
  RunOptions o;
  o.args = {"-help"};
  o.appendDescription = false;
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.errors.find("Usage:   tirmex\n          tirmex input_filename\n"), std::string::npos);
  EXPECT_FALSE(r.HasFile("tirmex.out"));
}

struct WrongLine {
  std::vector<std::string> args;
  bool appendDescription;
  const char* message;
};

class WrongCommandLine : public testing::TestWithParam<WrongLine> {};

// Each wrong line gets its message and a retype prompt; the empty answer ends the session with no listing.
TEST_P(WrongCommandLine, PromptsForRetypeAndEmptyAnswerEnds) {
  RunOptions o;
  o.args = GetParam().args;
  o.appendDescription = GetParam().appendDescription;
  auto r = RunTirmex(kDescription, o);
  EXPECT_NE(r.errors.find(std::string(GetParam().message) + ", or abort (cr)"), std::string::npos) << r.errors;
  EXPECT_FALSE(r.HasFile("tirmex.out"));
  EXPECT_NE(r.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WrongCommandLine,
    testing::Values(WrongLine{{"-B", "-x"}, true, "Illegal option [-x]. Retype"},
                    WrongLine{{"-B", "-o"}, false, "Option [-o] requires value. Retype"},
                    WrongLine{{"-B", "-db", "q"}, true, "Illegal option [q]. Retype"},
                    WrongLine{{"-B", "missing.trx"}, false, "File [missing.trx] not found. Retype"},
                    WrongLine{{"-B", "-o", "test.trx"}, true, "test.trx] is the input file. Retype"},
                    WrongLine{{"-B", "-s*"}, true, "Asterisk (*) not allowed in command line. Retype"}));

TEST(Session, RetypedLineIsCheckedAgainAndRuns) {
  RunOptions o;
  o.args = {"-B", "-x"};
  o.input = "-B -o other.out test.trx\n";
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_TRUE(r.HasFile("other.out"));
  EXPECT_FALSE(r.HasFile("tirmex.out"));
}

TEST(Session, OutputNameResolvesAgainstTheInputDirectory) {
  RunOptions o;
  o.descriptionName = "in/run.trx";
  o.args = {"-B", "-o", "../res/out.lst"};
  o.files = {{"res/.keep", ""}};
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_TRUE(r.HasFile("res/out.lst"));
}

TEST(Session, ShowDirPrintsTheFileReport) {
  RunOptions o;
  o.args = {"-B", "-show", "dir"};
  auto r = RunTirmex(kDescription, o);
  for (const char* label : {"Application:     [tirmex]", "Application dir: [", "Working dir:     [",
                            "Input dir:       [", "Output-file:     ["})
    EXPECT_NE(r.console.find(label), std::string::npos) << label;
}

}  // namespace
