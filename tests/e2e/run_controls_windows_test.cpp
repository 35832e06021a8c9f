// The run display's Stop and Abort in the real program on a private Xvfb, driven as a user drives
// them: a long RC run stopped in mid-course keeps its results and ends with status 0; a second one,
// aborted and confirmed, ends with status 1 and a listing that says so. No window is left either
// way. The Abort question of the main window's close box comes in front of the Output window that
// covered the bar.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/driven_program.hpp"
#include "support/e2e_helper.hpp"

namespace {

namespace fs = std::filesystem;
using tirmex_test::Lines;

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
  // The listing says why it ends where the run got to.
  EXPECT_NE(listing.find(" RUN ABORTED BY THE USER\n\n EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Number of integration steps"), std::string::npos) << listing;
  const ResultRows rows = ReadResultRows(listing);
  EXPECT_LT(rows.lastTime, kEndTime);
  EXPECT_FALSE(driver_->Exists(main));
  EXPECT_TRUE(driver_->TopLevelWindows().empty());
}

// A short RC step: its end-of-part hold waits with the run windows up.
constexpr const char* kRcStep =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,5m,10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";

// The end-of-part hold has begun once its countdown box's pale green fills the band of its first
// line, in the main window's top-left corner.
bool HoldCountdownShown(const w32::Surface& main) {
  constexpr w32::COLORREF kPaleGreen = 143 | (188 << 8) | (143 << 16);
  int green = 0;
  for (int y = 8; y < 24 && y < main.Height(); ++y)
    for (int x = 15; x < 115 && x < main.Width(); ++x) green += main.Pixel(x, y) == kPaleGreen ? 1 : 0;
  return green > 500;
}

// At the end hold, O opens the Output window over the main window's lower left, bar and all; the
// main window's close box then asks Confirm or Undo over Abort, in front of the Output window, and
// Confirm there closes the display. The run had done its work: its listing is whole, the status 0.
TEST_F(RunControlsProgram, TheAbortQuestionComesInFrontOfTheOutputWindow) {
  Write("rc.trx", kRcStep);
  Start("-geometry 660x480+10+10 rc.trx");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(HoldCountdownShown(driver_->CaptureUntil(main, HoldCountdownShown, 30000)));
  const tirmex_test::XGeometry g = driver_->Geometry(main);
  int x = 0, y = 0;
  BarButton(g, 1, x, y);
  // The main window as it shows before the Output window and the question: the picture the
  // question changes.
  const w32::Surface unasked = driver_->CaptureSettled(main);
  // O, the lower of the two small buttons in the top-right corner; the hold stays while the Output
  // window is open.
  driver_->Click(main, g.width - 12, 32);
  const tirmex_test::XWindowId output = driver_->FindWindowByTitle("Tirmex Output");
  ASSERT_NE(output, 0u);
  const tirmex_test::XGeometry o = driver_->Geometry(output);
  ASSERT_TRUE(o.x < g.x + x && o.y < g.y + y - 60 && o.x + o.width > g.x + x && o.y + o.height > g.y + y)
      << "the Output window covers Abort and the place above it";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto order = [&] {
    const std::vector<tirmex_test::XWindowId> all = driver_->TopLevelWindows();
    return std::find(all.begin(), all.end(), main) - std::find(all.begin(), all.end(), output);
  };
  ASSERT_LT(order(), 0) << "the Output window lies over the main window";
  driver_->SendDeleteWindow(main);
  for (int waited = 0; waited < 10000 && order() < 0; waited += 100)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(order(), 0) << "the main window comes to the front with its question";
  // Confirm is the upper of the two buttons of the pane over Abort; taken once two captures agree.
  int top = 0, bottom = -1, seenTop = -1, seenBottom = -1;
  driver_->CaptureUntil(main, [&](const w32::Surface& after) {
    const bool found = tirmex_test::ChangedBlockAbove(unasked, after, x, y - 20, top, bottom);
    const bool settled = found && top == seenTop && bottom == seenBottom;
    seenTop = found ? top : -1;
    seenBottom = found ? bottom : -1;
    return settled;
  });
  ASSERT_GE(bottom - top, 10) << "Confirm and Undo show over Abort";
  driver_->Click(main, x, top + (bottom - top) / 4);
  EXPECT_EQ(program_->Wait(30000), 0);
  const std::string listing = Read("tirmex.out");
  EXPECT_NE(listing.find("Number of integration steps"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("RUN ABORTED"), std::string::npos) << listing;
  EXPECT_EQ(Lines(listing).back(), " EXECUTION OF TIRMEX TERMINATED");
  EXPECT_TRUE(driver_->TopLevelWindows().empty());
}

}  // namespace
