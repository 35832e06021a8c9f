// The report at the top of the step after a breakpoint or a located event: the console lines, the
// Event Detection table line of an interactive run, and the restart of the method after kind 2.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/integration.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/runcom.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

constexpr const char* kHeader = "***********EVENT************     Instant   Type  LowIntervalLim HighIntervalLim";

class RestartReport : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
    RUNCOM.IMODE = kTransientKind;
    RUNCOM.ConsoleUnit() = 6;
    RUNCOM.OutputUnit() = 7;
    RUNCOM.IECHO = 0;
    ClearPollScript();
    // Three variables, order 2: five slots; the current point in slot 4 with its differences behind.
    history_.columns = columns_.data();
    history_.A = 4;
    history_.N = 3;
    history_.Link(3, 1e-6);
    history_.c = 4;
    for (int j = 1; j <= history_.slots; ++j)
      for (int i = 1; i <= 3; ++i) history_.X(i, j) = 10.0 * j + i;
    label_.fill(' ');
  }
  void Label(const std::string& first, const std::string& second = "") {
    label_.fill(' ');
    std::memcpy(label_.data(), first.data(), first.size());
    label_[first.size()] = '\0';
    std::memcpy(label_.data() + 80, second.data(), second.size());
  }
  void Report(double TIME, int kindIn, double restartIn, double h = 4e-6, double low = 0.0, double high = 0.0) {
    kind_ = kindIn;
    restart_ = restartIn;
    h_ = h;
    K_ = 3;
    direction_ = 1;
    const double interval[2] = {low, high};
    RUNSTL(TIME, 0.0, 1e-3, 0.0, history_, View1<double>(startCopy_.data(), 3), View1<double>(weights_.data(), 3), h_,
           restart_, K_, direction_, kind_, label_, interval);
  }
  static std::vector<std::string> Console() { return ShownCalls().consoleLines; }

  DifferenceHistory history_;
  std::array<double, 4 * 8> columns_{};
  std::array<double, 3> startCopy_{}, weights_{7.0, 7.0, 7.0};
  std::array<char, 160> label_{};
  double h_ = 0.0, restart_ = 0.0;
  int K_ = 0, direction_ = 0, kind_ = 0;
};

TEST_F(RestartReport, ABreakpointShowsItsTimeAndKeepsTheHistory) {
  Label("TimeControlled");
  Report(1.234e-3, 1, 0.0);
  const std::vector<std::string> lines = Console();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " EVENT AT TIME:  1.2340000000E-03;  TimeControlled");
  EXPECT_EQ(lines[1].find_first_not_of(' '), std::string::npos);
  // Kind 1: order 1 again, nothing restarted.
  EXPECT_EQ(K_, 1);
  EXPECT_EQ(kind_, 0);
  EXPECT_EQ(restart_, 0.0);
  EXPECT_EQ(history_.c, 4);
  EXPECT_EQ(h_, 4e-6);
  EXPECT_EQ(direction_, 1);
  EXPECT_EQ(weights_[0], 7.0);
  // A batch run has no tables.
  EXPECT_TRUE(ShownCalls().tableLines.empty());
}

TEST_F(RestartReport, AnInteractiveRunListsTheEventInItsTable) {
  RUNCOM.IECHO = 1;
  RUNCOM.ConsoleUnit() = -6;  // silent while the run is interactive
  struct Case {
    const char* label;
    double low, high;
    std::string line;
  } cases[] = {
      {"TimeControlled", 0.0, 0.0, "TimeControlled                 1.00000E-03"},
      {"V(A)= 0.50000E+00;  UP  ", 0.25, 0.75,
       "V(A)= 0.50000E+00              1.00000E-03   up   0.2500000E+00   0.7500000E+00"},
      {"A_RATHER_LONG_LEFT_SIDE_NAME_THAT_RUNS_ON=B;  DOWN", 2.0, -1.0,
       "A_RATHER_LONG_LEFT_SIDE_NAME   1.00000E-03 down   0.2000000E+01  -0.1000000E+01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ClearPollScript();
    Label(c.label);
    Report(1e-3, 1, 0.0, 4e-6, c.low, c.high);
    ASSERT_EQ(ShownCalls().tableHeaders, (std::vector<std::string>{std::string("2:") + kHeader}));
    ASSERT_EQ(ShownCalls().tableLines.size(), 1u);
    EXPECT_EQ(ShownCalls().tableLines[0].first, 2);
    std::string expected = c.line;
    expected.resize(79, ' ');
    EXPECT_EQ(ShownCalls().tableLines[0].second, expected);
    EXPECT_TRUE(Console().empty());
  }
}

TEST_F(RestartReport, AnEventLineShowsAtMost42CharactersOfTheLabelAndItsIntervalLine) {
  Label("A_RATHER_LONG_LEFT_SIDE_NAME_THAT_RUNS_ON=B;  DOWN",
        "          INTERPOLATING INTERVAL:  2.0000000000000E+00  -1.0000000000000E+00");
  Report(2.5e-4, 1, 0.0);
  const std::vector<std::string> lines = Console();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " EVENT AT TIME:  2.5000000000E-04;  A_RATHER_LONG_LEFT_SIDE_NAME_THAT_RUNS_ON=");
  EXPECT_EQ(lines[0].size(), 36u + 42u);
  EXPECT_EQ(lines[1], "          INTERPOLATING INTERVAL:  2.0000000000000E+00  -1.0000000000000E+00");
}

TEST_F(RestartReport, KindTwoRestartsTheMethodAtTheCurrentPoint) {
  // The default restart step here is (TEND - T0) 1e-5 = 1e-8.
  struct Case {
    double h, restart;
    double expected;
  } cases[] = {
      {4e-6, 0.0, 1e-8},   // a longer step comes down to the default
      {4e-9, 0.0, 4e-9},   // a shorter one stays
      {4e-6, 2e-7, 2e-7},  // the event's own restart step wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    SetUp();
    Label("TimeControlled");
    Report(5e-4, 2, c.restart, c.h);
    EXPECT_EQ(h_, c.expected);
    EXPECT_EQ(history_.c, 1);
    EXPECT_EQ(history_.next(history_.c), 2);
    for (int j = 1; j <= history_.slots; ++j) EXPECT_EQ(history_.hstep(j), c.expected) << j;
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(history_.X(i, 1), 40.0 + i);
      EXPECT_EQ(startCopy_[i - 1], 40.0 + i);
      EXPECT_EQ(weights_[i - 1], 1.0);
    }
    EXPECT_EQ(K_, 1);
    EXPECT_EQ(kind_, 0);
    EXPECT_EQ(restart_, 0.0);
    EXPECT_EQ(direction_, 0);
    // The listing is no console: the restart is announced there.
    const std::vector<std::string> lines = Console();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], " REINITIALIZATION AT TIME   5.0000000E-04");
  }
  // A listing that is the console does not get the line twice.
  SetUp();
  RUNCOM.OutputUnit() = 6;
  Label("TimeControlled");
  Report(5e-4, 2, 0.0);
  EXPECT_EQ(Console().size(), 2u);
}

}  // namespace
}  // namespace tirmex
