// A run restarted from the echo pane's error wait (Edit, the fix, Go) on the headless host with the
// real engine: the listing keeps the failed run's echo up to its error and then holds the restarted
// run once, each of its output times on one row.
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

using RestartedSession = InteractiveSession;

TEST_F(RestartedSession, TheFixedRunListsEachOutputTimeOnce) {
  Write("rc.trx",
        "RC step\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=QQ;\nC1(OUT,0)=1u;\nEND;\n$$TRAN\n$PAR:\nTIME=0,1m,100u;\n"
        "ERROR=1E-6;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n");
  Check([] { EXPECT_EQ(Pane().wait, 1); });
  Click([] { return Pane().echoRow[2]; });  // Edit: the editor opens at the error
  Key(w32::VK_END), Key(w32::VK_LEFT), Key(w32::VK_BACK), Key(w32::VK_BACK), Type("1k");
  Go();
  Answer(tirmex::kDialogYes);  // at the countdown's end: the fix goes into its file
  Run({"-echo", (dir_ / "rc.trx").string()});
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " R1(IN,OUT)=QQ;"), 1) << listing;
  EXPECT_EQ(Count(listing, " R1(IN,OUT)=1k;"), 1) << listing;
  EXPECT_EQ(Count(listing, "\n TRANSIENT ANALYSIS "), 1) << listing;
  EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
  // The rows: every 100 us from 0 to 1 ms once, in order, on 1 - e^(-t/RC).
  const std::regex row(R"( +([-0-9.E+]+) +([-0-9.E+]+))");
  std::vector<double> times;
  std::smatch m;
  std::size_t from = 0;
  for (std::size_t to = listing.find('\n'); to != std::string::npos; from = to + 1, to = listing.find('\n', from)) {
    const std::string line = listing.substr(from, to - from);
    if (!std::regex_match(line, m, row)) continue;
    times.push_back(std::stod(m[1]));
    EXPECT_NEAR(std::stod(m[2]), 1 - std::exp(-times.back() / 1e-3), 1e-4) << line;
  }
  ASSERT_EQ(times.size(), 11u) << listing;
  for (std::size_t j = 0; j < times.size(); ++j) EXPECT_NEAR(times[j], 1e-4 * static_cast<double>(j), 1e-12) << j;
}

}  // namespace
}  // namespace tirmex_test
