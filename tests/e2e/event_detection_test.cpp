// Event location as a user meets it with "tirmex -B": the crossings of a 50 Hz sine on the console
// and, with EVENTIN, under "INFORMATION ABOUT EVENTS" at the end of the listing with the same
// times; a JUMP event restarting the integration at order 1 with the solution still on its closed
// form.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

constexpr double kW = 2 * M_PI * 50;

std::string Sine(const std::string& parameters) {
  return "Sine events\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*50*TIME);\nR1(A,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,10m,1m; "
         "HMAX=10u; " +
         parameters + " END;\n$DET: V(A)=0.5;\nEND;\n$OUT: V(A); END;\n$$STOP\n";
}

// The numbers that follow `prefix` on the lines that begin with it.
std::vector<double> After(const std::string& text, const std::string& prefix) {
  std::vector<double> values;
  for (const std::string& line : Lines(text))
    if (line.rfind(prefix, 0) == 0) values.push_back(std::stod(line.substr(prefix.size())));
  return values;
}

TEST(EventDetection, SineCrossingsAreReportedAndListedWithTheirTimes) {
  const auto r = RunTirmex(Sine("EVENTIN;"));
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<double> console = After(r.console, " EVENT AT TIME: ");
  ASSERT_EQ(console.size(), 2u) << r.console;
  EXPECT_NE(r.console.find(" EVENT AT TIME:  1.66666666"), std::string::npos) << r.console;
  EXPECT_NEAR(console[0], std::asin(0.5) / kW, 1e-9);
  EXPECT_NEAR(console[1], (M_PI - std::asin(0.5)) / kW, 1e-9);
  EXPECT_NE(r.console.find(";  V(A)= 5.00000E-01;  UP"), std::string::npos);
  EXPECT_NE(r.console.find(";  V(A)= 5.00000E-01;  DOWN"), std::string::npos);
  EXPECT_NE(r.console.find("          INTERPOLATING INTERVAL: "), std::string::npos);

  // The listing's report carries the crossing times the console showed.
  ASSERT_NE(r.listing.find("INFORMATION ABOUT EVENTS"), std::string::npos) << r.listing;
  const std::vector<double> up = After(r.listing, "   UP-going crossing at TIME=");
  const std::vector<double> down = After(r.listing, " DOWN-going crossing at TIME=");
  ASSERT_EQ(up.size(), 1u) << r.listing;
  ASSERT_EQ(down.size(), 1u);
  EXPECT_NEAR(up[0], console[0], 1e-13);
  EXPECT_NEAR(down[0], console[1], 1e-13);
  EXPECT_EQ(After(r.listing, " V(A)=").size(), 2u);
  EXPECT_NEAR(After(r.listing, " V(A)=")[0], 0.5, 1e-12);
  // The interval of the up-going crossing brackets the level.
  const std::regex interval(R"(^ Found in value interval: +(\S+) +(\S+)$)");
  std::smatch m;
  int intervals = 0;
  for (const std::string& line : Lines(r.listing)) {
    if (!std::regex_match(line, m, interval)) continue;
    const double low = std::stod(m[1]), high = std::stod(m[2]);
    EXPECT_LT(std::min(low, high), 0.5);
    EXPECT_GT(std::max(low, high), 0.5);
    EXPECT_EQ(intervals == 0, low <= high);
    ++intervals;
  }
  EXPECT_EQ(intervals, 2);
  // The event-information file is a scratch file of the run.
  EXPECT_FALSE(r.HasFile("infoev.dat"));
}

// A "%" variable that the description computes from others stays a variable of the system when an
// event watches it, the last event of the list as much as the first: %Y = 2 V(A) reaches 1 where
// V(A) reaches 0.5, and V(A) reaches -0.5 on the way down.
TEST(EventDetection, AnEventOnAComputedVariableLastInTheListIsLocated) {
  const auto r = RunTirmex(
      "Events on variables\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*50*TIME);\nR1(A,0)=1k;\n%Y=2*V(A);\nEND;\n$$TRA\n"
      "$PAR: TIME=0,20m,1m; HMAX=10u; END;\n$DET: V(A)=-0.5;\n%Y=1;\nEND;\n$OUT: V(A); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<double> times = After(r.console, " EVENT AT TIME: ");
  ASSERT_EQ(times.size(), 4u) << r.console;
  const double a = std::asin(0.5) / kW, half = M_PI / kW;
  const double expected[] = {a, half - a, half + a, 2 * half - a};  // %Y up, %Y down, V(A) down, V(A) up
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(times[static_cast<std::size_t>(i)], expected[i], 1e-9) << i;
  EXPECT_NE(r.console.find(";  %Y= 1.00000E+00;  UP"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(";  %Y= 1.00000E+00;  DOWN"), std::string::npos) << r.console;
}

TEST(EventDetection, WithoutEventinTheListingHasNoEventReport) {
  const auto r = RunTirmex(Sine(""));
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  EXPECT_EQ(After(r.console, " EVENT AT TIME: ").size(), 2u);
  EXPECT_EQ(r.listing.find("INFORMATION ABOUT EVENTS"), std::string::npos);
  EXPECT_FALSE(r.HasFile("infoev.dat"));
}

// The event-information file cannot be created (a directory holds its name): the open's numbered
// error names it and the run fails before integrating.
TEST(EventDetection, AnEventFileThatCannotBeCreatedEndsTheRun) {
  RunOptions options;
  options.files = {{"infoev.dat/.keep", ""}};
  const auto r = RunTirmex(Sine("EVENTIN;"), options);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.listing.find("Error 147  (in TRANSIENT ANALYSIS)"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("infoev.dat   (IO-"), std::string::npos) << r.listing;
  EXPECT_EQ(r.console.find(" EVENT AT TIME: "), std::string::npos);
}

// The capacitor's sine restarts at the top of its wave: order 1 again, the values still the sine's.
TEST(EventDetection, AJumpEventRestartsTheIntegrationAtOrderOne) {
  RunOptions options;
  options.args = {"-B", "-db", "t"};
  const auto r = RunTirmex(
      "Jump\n$$DES\n$NET:\nJ1(0,A)=2*PI*50*1U*COS(2*PI*50*TIME);\nC1(A,0)=1U;\nEND;\n$$TRA\n"
      "$PAR: TIME=0,10m,1m; ERROR=1E-6; END;\n$DET: JUMP(RATE(V(A))=0);\nEND;\n$OUT: V(A); END;\n$$STOP\n",
      options);
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<double> events = After(r.console, " EVENT AT TIME: ");
  ASSERT_EQ(events.size(), 1u) << r.console;
  EXPECT_NEAR(events[0], 5e-3, 2e-8);
  const std::vector<double> restarts = After(r.console, " REINITIALIZATION AT TIME  ");
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_NEAR(restarts[0], events[0], 1e-10);
  // The step after the restart runs at order 1 from step count 0.
  bool after = false, checked = false;
  for (const std::string& line : Lines(r.listing)) {
    if (line.rfind(" S", 0) != 0 || line.size() < 50) continue;
    const std::size_t t = line.find(" T ");
    if (t == std::string::npos) continue;
    std::string time = line.substr(t + 3, 11);
    time[time.find('D')] = 'E';
    // The first step of the restarted method: step count 1 after the event.
    if (!after && std::stod(time) > events[0] * (1 + 1e-9) && std::stoi(line.substr(2, 7)) == 1) {
      after = true;
      EXPECT_NE(line.find(" K1 "), std::string::npos) << line;
      checked = true;
    }
  }
  EXPECT_TRUE(checked) << r.listing;
  // The grid after the restart is still the sine.
  const std::regex row(R"(^ +([0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
  std::smatch m;
  int rows = 0;
  for (const std::string& line : Lines(r.listing)) {
    if (!std::regex_match(line, m, row)) continue;
    ++rows;
    EXPECT_NEAR(std::stod(m[2]), std::sin(kW * std::stod(m[1])), 2e-4) << line;
  }
  EXPECT_EQ(rows, 11);
}

}  // namespace
