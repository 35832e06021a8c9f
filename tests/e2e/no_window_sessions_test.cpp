// "-B" sessions from a desktop: with a display at hand (a private Xvfb) a wrong command line or a
// missing description ends at once with its message on the error stream and status 1; no prompt
// window waits for a person and nothing of the window side is left behind ("spy.out",
// "tirmex.log"). Without a file name the usage lines say what the program takes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/running_program.hpp"
#include "support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ended {
  int status = -1;  // -1: had to be killed (it waited for something)
  std::string output, errors;
  std::set<std::string> files;  // what the directory holds afterwards
};

class NoWindowSessions : public tirmex_test::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    char pattern[] = "/tmp/tirmex_nowin_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "rc.trx") << "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    XvfbTest::TearDown();
  }

  // Runs tirmex in the directory with DISPLAY on the test's server; a run that has not ended after
  // a generous limit is killed.
  Ended Run(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& more = {}) {
    std::string command = "cd " + Quote(dir_.string()) + " && exec " + Quote(TIRMEX_BINARY);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " >.stdout 2>.stderr";
    std::string problem;
    std::map<std::string, std::optional<std::string>> environment = {{"DISPLAY", Display()},
                                                                     {"ASAN_OPTIONS", "detect_leaks=0"}};
    environment.insert(more.begin(), more.end());
    auto program = tirmex_test::RunningProgram::Start({"/bin/sh", "-c", command}, environment, &problem);
    Ended e;
    if (program == nullptr) {
      ADD_FAILURE() << problem;
      return e;
    }
    e.status = program->Wait(30000);
    e.output = ReadFile(dir_ / ".stdout");
    e.errors = ReadFile(dir_ / ".stderr");
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != ".stdout" && name != ".stderr") e.files.insert(name);
    }
    return e;
  }

  fs::path dir_;
};

TEST_F(NoWindowSessions, AWrongLineEndsAtOnceWithItsMessageOnTheErrorStream) {
  const std::string usage = "Usage:   tirmex\n          tirmex input_filename\n";
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  } cases[] = {
      {{"-B", "nosuch.trx"}, "File [nosuch.trx] not found\n"},
      {{"-B", "-nosuch", "rc.trx"}, "Illegal option [-nosuch]\n"},
      // "-B" after the wrong word, not applied yet, still keeps the prompt away.
      {{"-nosuch", "-B", "rc.trx"}, "Illegal option [-nosuch]\n"},
      {{"-B", "-o", "nodir/out.lst", "rc.trx"}, "Outputfile [nodir/out.lst] is not write-accessible\n"},
      {{"-B", "-o"}, "Option [-o] requires value\n"},
      {{"-B"}, usage},
      {{"-B", "-db", "i"}, usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Ended e = Run(c.args);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.errors, c.errors);
    EXPECT_EQ(e.output, "");
    EXPECT_EQ(e.files, std::set<std::string>{"rc.trx"});
  }
}

// Asked for, the usage is the session's output and no failure.
TEST_F(NoWindowSessions, HelpPrintsTheUsageAsItsOutput) {
  const Ended e = Run({"-B", "-help"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.output, "Usage:   tirmex\n          tirmex input_filename\n");
  EXPECT_EQ(e.errors, "");
  EXPECT_EQ(e.files, std::set<std::string>{"rc.trx"});
}

// The right line runs as ever, and leaves only its listing.
TEST_F(NoWindowSessions, ARightLineRunsAndLeavesOnlyItsListing) {
  const Ended e = Run({"-B", "rc.trx"});
  EXPECT_EQ(e.status, 0) << e.errors;
  EXPECT_EQ(e.files, (std::set<std::string>{"rc.trx", "tirmex.out"}));
}

// The window system's libraries (X and what it brings, FreeType) are loaded when windows open, and
// PNG files are the tests' own: a batch run, even with a display at hand, loads none of them. The
// dynamic loader names every object it loads (LD_DEBUG=files).
TEST_F(NoWindowSessions, ABatchRunLoadsNoWindowLibrary) {
  const Ended e = Run({"-B", "rc.trx"}, {{"LD_DEBUG", "files"}});
  EXPECT_EQ(e.status, 0);
  ASSERT_NE(e.errors.find("file=libc.so.6"), std::string::npos) << "no report of the loaded objects:\n" << e.errors;
  for (const char* library : {"libX11", "libxcb", "libfreetype", "libpng"})
    EXPECT_EQ(e.errors.find(library), std::string::npos) << library << " is loaded:\n" << e.errors;
}

// "-B -noecho": no window and a silent console, the listing complete; an error still reaches the
// error stream. Without "-noecho" the same run echoes its statements and a line per step.
TEST_F(NoWindowSessions, BatchWithoutEchoLeavesTheConsoleSilent) {
  std::ofstream(dir_ / "steps.trx") << "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n"
                                       "$$TRA\n$PAR: TIME=0,5m,0; END;\n$OUT: V(OUT); END;\n$$STOP\n";
  std::ofstream(dir_ / "wrong.trx") << "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1k;\nEND;\n"
                                       "$$D.C\n$PAR: ERROR=0; END;\n$$STOP\n";
  const Ended echoed = Run({"-B", "steps.trx"});
  EXPECT_EQ(echoed.status, 0) << echoed.errors;
  EXPECT_NE(echoed.output.find("\nS      1 "), std::string::npos) << echoed.output;
  const std::string listing = ReadFile(dir_ / "tirmex.out");
  fs::remove(dir_ / "tirmex.out");

  const Ended quiet = Run({"-B", "-noecho", "steps.trx"});
  EXPECT_EQ(quiet.status, 0) << quiet.errors;
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(quiet.files, (std::set<std::string>{"rc.trx", "steps.trx", "wrong.trx", "tirmex.out"}));
  // The same table of results, whatever the console showed (the heading's date and the timings
  // around it may differ).
  const auto table = [](const std::string& text) {
    const std::size_t from = text.find('\n', text.find("TRANSIENT ANALYSIS"));
    const std::size_t to = text.find("Number of variables");
    return from == std::string::npos || to == std::string::npos || to < from ? std::string() : text.substr(from, to - from);
  };
  const std::string quietListing = ReadFile(dir_ / "tirmex.out");
  EXPECT_NE(table(listing).find("5.000000E-03"), std::string::npos) << listing;
  EXPECT_EQ(table(quietListing), table(listing));

  const Ended wrong = Run({"-B", "-noecho", "wrong.trx"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.output, "");
  EXPECT_NE(wrong.errors.find("Error 629"), std::string::npos) << wrong.errors;
}

}  // namespace
