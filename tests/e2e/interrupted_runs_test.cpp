// A "-B" run ended by SIGINT or SIGTERM keeps what it computed: it stops at its next accepted step,
// its listing and its dump end with their last whole line, the listing's last line says the run
// was interrupted, and the status is 128 + the signal's number.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"
#include "support/running_program.hpp"

namespace {

namespace fs = std::filesystem;
using tirmex_test::DumpRows;
using tirmex_test::Lines;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs that go on until stopped: an RC low-pass driven by a sine with steps of at most 1 us over
// 100000 s, a DC sweep of ten million points, an AC sweep of 100000 points a decade. Each writes
// its dump as it goes. And an operating point of a network without a root (1 + V + V^2 = 0), whose
// iteration would go on for MAXIT iterations: it dumps nothing.
const char* const kTransient =
    "$$DES\n$NET:\nE1(IN,0)=SIN(2*PI*1k*TIME);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n"
    "$$TRA\n$PAR: TIME=0,1E5,1m; HMAX=1u; END;\n$OUT: V(OUT); END;\n$DUM: V(OUT); END;\n$$STOP\n";
const char* const kDcSweep =
    "$$DES\n$CON: VIN=0; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n"
    "$$D.C\n$PAR: SWEEP(VIN=0,1E5,0.01); END;\n$OUT: V(A); END;\n$DUM: V(A); END;\n$$STOP\n";
const char* const kNoRoot =
    "$$DES\n$NET:\nJ1(A,0)=1+V(A)*V(A);\nR1(A,0)=1;\nEND;\n$$D.C\n$PAR: MAXIT=2000000000; END;\n$OUT: V(A); END;\n"
    "$$STOP\n";
const char* const kAcSweep =
    "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n"
    "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1,1E12,LOG:100000; END;\n$OUT: V(OUT); END;\n$DUM: DB(V(OUT)); END;\n"
    "$$STOP\n";

TEST(InterruptedRuns, ASignalEndsTheRunWithWholeFilesAndItsStatus) {
  struct Case {
    const char* description;
    const char* progress;  // how the console's lines of the running analysis begin
    int signal;
    int status;
    const char* lastLine;
    bool dumps = true;
  } cases[] = {
      {kTransient, " TIME=", SIGINT, 130, " EXECUTION OF TIRMEX INTERRUPTED BY SIGINT"},
      {kTransient, " TIME=", SIGTERM, 143, " EXECUTION OF TIRMEX INTERRUPTED BY SIGTERM"},
      {kDcSweep, "I=", SIGTERM, 143, " EXECUTION OF TIRMEX INTERRUPTED BY SIGTERM"},
      {kNoRoot, "I=", SIGINT, 130, " EXECUTION OF TIRMEX INTERRUPTED BY SIGINT", false},
      {kAcSweep, "FREQ=", SIGINT, 130, " EXECUTION OF TIRMEX INTERRUPTED BY SIGINT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.progress) + " " + c.lastLine);
    char pattern[] = "/tmp/tirmex_interrupt_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "endless.trx") << c.description;
    const std::string command = "cd '" + dir.string() + "' && exec '" + TIRMEX_BINARY + "' -B endless.trx 2>.stderr";
    std::string problem;
    auto program = tirmex_test::RunningProgram::Start({"/bin/sh", "-c", command},
                                                      {{"DISPLAY", std::nullopt}, {"ASAN_OPTIONS", "detect_leaks=0"}},
                                                      &problem);
    ASSERT_NE(program, nullptr) << problem;
    // The console's progress lines show the analysis under way (they come in blocks: the console
    // is a pipe here).
    bool running = false;
    for (std::size_t seen = 0; !running && program->WaitForLines(seen + 1, 120000); ++seen)
      running = program->Lines()[seen].rfind(c.progress, 0) == 0;
    ASSERT_TRUE(running) << "the analysis never showed its progress";
    program->Signal(c.signal);
    EXPECT_EQ(program->Wait(120000), c.status);

    const std::string listing = ReadFile(dir / "tirmex.out");
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.back(), '\n');
    EXPECT_EQ(Lines(listing).back(), c.lastLine);
    EXPECT_NE(listing.find("ELAPSED TIME"), std::string::npos) << "the time table is missing";
    // Each record of the dump holds its one value, the last one too.
    const std::string dump = ReadFile(dir / "tirmex.dmp");
    if (c.dumps) {
      ASSERT_FALSE(dump.empty());
      EXPECT_EQ(dump.back(), '\n');
      const auto records = DumpRows(dump);
      EXPECT_GT(records.size(), 1u);
      for (const auto& r : records) EXPECT_EQ(r.size(), 1u);
      EXPECT_TRUE(std::regex_match(Lines(dump).back(), std::regex(R"(^ ?-?[0-9]\.[0-9]{4}E[-+][0-9]{2}$)")))
          << "[" << Lines(dump).back() << "]";
    } else {
      EXPECT_TRUE(DumpRows(dump).empty()) << dump;
    }
    EXPECT_EQ(ReadFile(dir / ".stderr"), "");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// The transient's table keeps its rows whole up to the last step taken: each has its time and its
// value.
TEST(InterruptedRuns, TheTransientTableEndsWithAWholeRow) {
  char pattern[] = "/tmp/tirmex_interrupt_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "endless.trx") << kTransient;
  const std::string command = "cd '" + dir.string() + "' && exec '" + TIRMEX_BINARY + "' -B endless.trx";
  std::string problem;
  auto program = tirmex_test::RunningProgram::Start(
      {"/bin/sh", "-c", command}, {{"DISPLAY", std::nullopt}, {"ASAN_OPTIONS", "detect_leaks=0"}}, &problem);
  ASSERT_NE(program, nullptr) << problem;
  // Past the 4 KiB the listing's buffer holds, so that an unflushed end would show.
  ASSERT_TRUE(program->WaitForLine(" TIME= 2.000000E-01", 300000));
  program->Signal(SIGINT);
  EXPECT_EQ(program->Wait(120000), 130);
  const std::regex started(R"(^ +[0-9]\.[0-9]{6}E[-+][0-9]{2}.*$)");
  const std::regex whole(R"(^ +[0-9]\.[0-9]{6}E[-+][0-9]{2} +-?[0-9]\.[0-9]{6}E[-+][0-9]{2}$)");
  int rows = 0;
  for (const std::string& line : Lines(ReadFile(dir / "tirmex.out"))) {
    if (!std::regex_match(line, started)) continue;
    ++rows;
    EXPECT_TRUE(std::regex_match(line, whole)) << "[" << line << "]";
  }
  EXPECT_GT(rows, 200);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// One step may hold any number of grid times: an RC of 1000 s stepped up to 1E4 s, listed every 1 us,
// writes some 1E10 rows from its first steps on. A signal ends it at a whole row, as at a step.
TEST(InterruptedRuns, ASignalEndsTheRowsOfALongStep) {
  char pattern[] = "/tmp/tirmex_interrupt_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "rows.trx") << "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1;\nEND;\n"
                                     "$$TRA\n$PAR: TIME=0,1E5,1u; END;\n$OUT: V(OUT); END;\n$$STOP\n";
  const std::string command = "cd '" + dir.string() + "' && exec '" + TIRMEX_BINARY + "' -B rows.trx >/dev/null";
  std::string problem;
  auto program = tirmex_test::RunningProgram::Start(
      {"/bin/sh", "-c", command}, {{"DISPLAY", std::nullopt}, {"ASAN_OPTIONS", "detect_leaks=0"}}, &problem);
  ASSERT_NE(program, nullptr) << problem;
  // Until the listing holds rows past the 4 KiB of its buffer.
  for (int waited = 0; waited < 1200 && (!fs::exists(dir / "tirmex.out") || fs::file_size(dir / "tirmex.out") < 65536);
       ++waited)
    usleep(100000);
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait(60000), 143);
  const std::string listing = ReadFile(dir / "tirmex.out");
  EXPECT_EQ(Lines(listing).back(), " EXECUTION OF TIRMEX INTERRUPTED BY SIGTERM");
  const std::regex started(R"(^ +[0-9]\.[0-9]{6}E[-+][0-9]{2}.*$)");
  const std::regex whole(R"(^ +[0-9]\.[0-9]{6}E[-+][0-9]{2} +-?[0-9]\.[0-9]{6}E[-+][0-9]{2}$)");
  int rows = 0;
  for (const std::string& line : Lines(listing)) {
    if (!std::regex_match(line, started)) continue;
    ++rows;
    EXPECT_TRUE(std::regex_match(line, whole)) << "[" << line << "]";
  }
  EXPECT_GT(rows, 500);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
