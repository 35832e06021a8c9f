// A batch session as a user runs it: the banner, the command line and its retype prompt, the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::PermissionsBind;
using tirmex_test::RunOptions;
using tirmex_test::RunResult;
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

// The program chooses its X host at start, but a -B session opens no display: one that names a
// display where no server runs changes nothing.
TEST(Session, ABatchSessionNeedsNoDisplay) {
  RunOptions o;
  o.display = ":4987";
  auto withBadDisplay = RunTirmex(kDescription, o);
  auto withoutDisplay = RunTirmex(kDescription);
  EXPECT_EQ(withBadDisplay.exitStatus, 0) << withBadDisplay.errors;
  EXPECT_EQ(withBadDisplay.errors, withoutDisplay.errors);
  EXPECT_EQ(Lines(withBadDisplay.listing).size(), Lines(withoutDisplay.listing).size());
  EXPECT_EQ(Lines(withBadDisplay.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// "-noecho" and "-batch" open a status window: their sessions run on an X server
// (batch_windows_test.cpp).

TEST(Session, HelpPrintsUsageAndEndsWithZero) {
  RunOptions o;
  o.args = {"-help"};
  o.appendDescription = false;
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.errors.find("Usage:   tirmex\n          tirmex input_filename\n"), std::string::npos);
  EXPECT_FALSE(r.HasFile("tirmex.out"));
}

TEST(Session, ADescriptionNameWithABlankStaysOneWord) {
  RunOptions o;
  o.descriptionName = "my circuit.trx";
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_NE(r.listing.find(" EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
}

// The times a text occurs in another.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct WrongLine {
  std::vector<std::string> args;
  bool appendDescription;
  const char* message;
};

class WrongCommandLine : public testing::TestWithParam<WrongLine> {};

// Each wrong line gets its message and the session ends with status 1 and no listing. "-B" asks for
// no retype: the message alone goes to the error stream, and nothing of the window side is touched.
// "-batch" would ask in the prompt window: with no display to ask on, the prompt and one line of
// the reason go to the error stream.
TEST_P(WrongCommandLine, EndsWithItsMessage) {
  const std::string message = GetParam().message;
  const std::string bare = message.substr(0, message.size() - std::string(". Retype").size());
  for (const char* mode : {"-B", "-batch"}) {
    SCOPED_TRACE(mode);
    RunOptions o;
    o.args = GetParam().args;
    std::replace(o.args.begin(), o.args.end(), std::string("-B"), std::string(mode));
    o.appendDescription = GetParam().appendDescription;
    auto r = RunTirmex(kDescription, o);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_FALSE(r.HasFile("tirmex.out"));
    if (std::string(mode) == "-B") {
      EXPECT_NE(r.errors.find(bare + "\n"), std::string::npos) << r.errors;
      EXPECT_EQ(Lines(r.errors).size(), 1u) << r.errors;
      EXPECT_FALSE(r.HasFile("spy.out"));
      EXPECT_FALSE(r.HasFile("tirmex.log"));
    } else {
      EXPECT_NE(r.errors.find(message + ", or abort (cr)\n"), std::string::npos) << r.errors;
      EXPECT_EQ(Count(r.errors, "annot connect"), 1u) << r.errors;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WrongCommandLine,
    testing::Values(WrongLine{{"-B", "-x"}, true, "Illegal option [-x]. Retype"},
                    WrongLine{{"-B", "-o"}, false, "Option [-o] requires value. Retype"},
                    WrongLine{{"-B", "-db", "q"}, true, "Illegal option [q]. Retype"},
                    WrongLine{{"-B", "missing.trx"}, false, "File [missing.trx] not found. Retype"},
                    WrongLine{{"-B", "-o", "test.trx"}, true, "test.trx] is the input file. Retype"},
                    WrongLine{{"-B", "-s*"}, true, "Asterisk (*) not allowed in command line. Retype"}));

// A retyped line is typed into the prompt window: batch_windows_test.cpp drives it on an X server.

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



// A batch run that ends in an error tells the error stream why: the report lines of the error
// window, once, in the session's language (a session without windows never loads the language
// setting, so "-B" stays English). Standard output holds none of it; the listing's report is
// the same as ever. The "-batch" and "-noecho" cases need an X server (batch_windows_test.cpp).
TEST(Session, AFailedBatchRunTellsTheErrorStreamWhy) {
  const char* kMissingSemicolon = "$$DES\n$NET:\nR1(A,0)=1k\nEND;\n$$STOP\n";
  const char* kFrench = "[values]\nlanguage=1\n";
  struct Case {
    std::vector<std::string> args;
    const char* settings;
    const char* head;
    const char* message;
  } cases[] = {
      {{"-B"}, "", "Error 313", "Parameter has not been defined"},
      {{"-B"}, kFrench, "Error 313", "Parameter has not been defined"},
  };
  for (const Case& c : cases) {
    RunOptions o;
    o.args = c.args;
    if (c.settings[0] != '\0') o.files = {{"tirmex.ini", c.settings}};
    auto r = RunTirmex(kMissingSemicolon, o);
    const std::string where = c.args[0] + (c.settings[0] != '\0' ? " (French setting)" : "");
    EXPECT_EQ(r.exitStatus, 1) << where;
    const std::string head = std::string(c.head) + "  (during input decoding, section/subsection $$DES $NET)";
    EXPECT_EQ(r.errors, head + "\n" + c.message + "\n[1kEND]\n") << where;
    EXPECT_EQ(Count(r.console, c.head), 0u) << where;
    EXPECT_EQ(Count(r.console, c.message), 0u) << where;
    EXPECT_EQ(Count(r.listing, " " + head + "\n " + c.message + "\n [1kEND]\n"), 1u) << where;
  }
  // A run without error leaves the error stream empty.
  auto clean = RunTirmex(kDescription);
  EXPECT_EQ(clean.exitStatus, 0);
  EXPECT_EQ(clean.errors, "");
}

// Where standard output and the error stream meet (a terminal, "2>&1"), the console lines of a failed
// run come first, each whole, then the error: the error is written after the console is flushed.
TEST(Session, TheErrorFollowsTheConsoleLinesWhereTheStreamsMeet) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"an error in the description", {}},
      {"no listing: the whole report on the error stream", {{"tirmex.out/.keep", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.files = c.files;
    auto apart = RunTirmex("$$DES\n$NET:\nE1(IN,0)=VX;\nR1(IN,0)=1k;\nEND;\n$$STOP\n", o);
    ASSERT_EQ(apart.exitStatus, 1);
    ASSERT_FALSE(apart.errors.empty());
    ASSERT_FALSE(apart.console.empty());
    ASSERT_EQ(apart.console.back(), '\n');
    o.mergeStreams = true;
    auto merged = RunTirmex("$$DES\n$NET:\nE1(IN,0)=VX;\nR1(IN,0)=1k;\nEND;\n$$STOP\n", o);
    EXPECT_EQ(merged.exitStatus, 1);
    // The same lines but for the date of the run and its directory.
    auto same = [](const RunResult& r, const std::string& text) {
      std::string t = text.substr(text.find('\n') + 1);
      for (std::size_t at; (at = t.find(r.dir.string())) != std::string::npos;) t.replace(at, r.dir.string().size(), "DIR");
      return t;
    };
    EXPECT_EQ(same(merged, merged.console), same(apart, apart.console + apart.errors));
  }
}

// A listing that cannot be opened is named in the report, which goes to the error stream whole
// (once: there is no listing to hold it).
TEST(Session, AListingThatCannotBeOpenedIsNamed) {
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> readOnly;
    std::map<std::string, std::string> files;
    std::string listing;  // as named: against the input directory, absolute when that is the working one
    bool absolute;
  } cases[] = {
      {"a directory of the listing's name", "test.trx", {}, {{"tirmex.out/.keep", ""}}, "tirmex.out", true},
      {"a read-only directory", "ro/test.trx", {"ro"}, {}, "ro/tirmex.out", false},
  };
  for (const Case& c : cases) {
    if (!c.readOnly.empty() && !PermissionsBind()) {
      std::printf("skipped (%s): no user for whom permissions bind\n", c.what);
      continue;
    }
    RunOptions o;
    o.descriptionName = c.description;
    o.readOnly = c.readOnly;
    o.files = c.files;
    o.unprivileged = true;
    auto r = RunTirmex(kDescription, o);
    EXPECT_EQ(r.exitStatus, 1) << c.what;
    EXPECT_EQ(Count(r.errors, " Error 147\n File not found or file could not be opened\n"), 1u) << c.what << r.errors;
    const std::string listing = c.absolute ? (r.dir / c.listing).string() : c.listing;
    EXPECT_NE(r.errors.find(" [" + listing + "   (IO-"), std::string::npos) << c.what << r.errors;
    EXPECT_EQ(r.console.find("Error 147"), std::string::npos) << c.what;
  }
}

}  // namespace
