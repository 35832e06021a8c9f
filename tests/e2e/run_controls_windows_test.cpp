// The run display's Stop and Abort in the real program on a private Xvfb, driven as a user drives
// them: a long RC run stopped in mid-course keeps its results and ends with status 0; a second one,
// aborted and confirmed, ends with status 1. No window is left either way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/driven_program.hpp"

namespace {

namespace fs = std::filesystem;

// Ten seconds of an RC step in steps of at most 10 us, a row every millisecond: a run of a minute
// or more, which only the user's button ends early.
constexpr const char* kLongRc =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,10,1m;\n  HMAX=10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n"
    "$$STOP\n";
constexpr double kEndTime = 10.0;
constexpr double kRC = 1e-3;

// The rows of the listing's results table: time and V(OUT).
struct ResultRows {
  int count = 0;
  double lastTime = -1;
  double worstError = 0;  // against 1 - exp(-t/RC)
};
ResultRows ReadResultRows(const std::string& listing) {
  ResultRows r;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    double t = 0, v = 0;
    std::string rest;
    if (line.find('E') == std::string::npos || !(row >> t >> v) || (row >> rest)) continue;
    ++r.count;
    r.lastTime = t;
    r.worstError = std::max(r.worstError, std::fabs(v - (1.0 - std::exp(-t / kRC))));
  }
  return r;
}

class RunControlsProgram : public tirmex_test::DrivenProgramTest {
 protected:
  // The run is under way once its listing holds result rows: the run windows then exist.
  bool WaitForResults(int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      if (ReadResultRows(Read("tirmex.out")).count > 20) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The long transient started, its main window found and its first results listed.
  void StartLongRun(tirmex_test::XWindowId& main) {
    Write("rc.trx", kLongRc);
    Start("rc.trx");
    main = driver_->FindWindowByTitle("T I R M E X");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(WaitForResults()) << Read("tirmex.out");
  }
  // The centre of bar button k (0 Help, 1 Abort, 2 Stop ...) of the seven along the bottom.
  static void BarButton(const tirmex_test::XGeometry& g, int k, int& x, int& y) {
    x = 5 + (g.width - 8) * (2 * k + 1) / 14;
    y = g.height - 14;
  }
};

TEST_F(RunControlsProgram, StopInMidRunKeepsTheResultsAndEndsWithStatusZero) {
  tirmex_test::XWindowId main = 0;
  ASSERT_NO_FATAL_FAILURE(StartLongRun(main));
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  int x = 0, y = 0;
  BarButton(g, 2, x, y);
  driver_->Click(main, x, y);
  EXPECT_EQ(program_->Wait(30000), 0);
  const std::string listing = Read("tirmex.out");
  EXPECT_NE(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Number of integration steps"), std::string::npos) << listing;
  const ResultRows rows = ReadResultRows(listing);
  EXPECT_GT(rows.count, 20);
  EXPECT_LT(rows.lastTime, kEndTime);
  EXPECT_LT(rows.worstError, 5e-3);
  EXPECT_FALSE(driver_->Exists(main));
  EXPECT_TRUE(driver_->TopLevelWindows().empty());
}

TEST_F(RunControlsProgram, AbortThenConfirmEndsTheRunWithStatusOne) {
  tirmex_test::XWindowId main = 0;
  ASSERT_NO_FATAL_FAILURE(StartLongRun(main));
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  int x = 0, y = 0;
  BarButton(g, 1, x, y);
  const w32::Surface before = driver_->Capture(main);
  driver_->Click(main, x, y);
  // Confirm is the upper of the two buttons of the pane that comes up just above Abort. The pane's
  // pixels may reach the screen in two draws: its place is taken once two captures agree on it.
  int top = 0, bottom = -1, seenTop = -1, seenBottom = -1;
  driver_->CaptureUntil(main, [&](const w32::Surface& after) {
    const bool found = tirmex_test::ChangedBlockAbove(before, after, x, y - 20, top, bottom);
    const bool settled = found && top == seenTop && bottom == seenBottom;
    seenTop = found ? top : -1;
    seenBottom = found ? bottom : -1;
    return settled;
  });
  ASSERT_GE(bottom - top, 10);
  driver_->Click(main, x, top + (bottom - top) / 4);
  EXPECT_EQ(program_->Wait(30000), 1);
  const std::string listing = Read("tirmex.out");
  EXPECT_NE(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << listing;
  const ResultRows rows = ReadResultRows(listing);
  EXPECT_LT(rows.lastTime, kEndTime);
  EXPECT_FALSE(driver_->Exists(main));
  EXPECT_TRUE(driver_->TopLevelWindows().empty());
}

}  // namespace
