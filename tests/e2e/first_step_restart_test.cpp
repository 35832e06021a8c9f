// A first step found far too small restarts the integration from its start with a larger one. What
// the listing shows of it, with every-step output and "-db t": the first try's point stays (it is a
// point of the solution), the restart's first step is h * sqrt(TOL / error), and from there on every
// time is listed once, in order, on the closed form of the RC step.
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

TEST(FirstStepRestart, TheRestartedIntegrationListsEachPointOnceOnTheClosedForm) {
  constexpr double kRC = 1e-3, kTol = 1e-6;
  RunOptions o;
  o.args = {"-B", "-db", "t"};
  const auto r = RunTirmex("RC from rest\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$INI:\n"
                           "V(OUT)=0;\nEND;\n$PAR:\nTIME=0,5m,0;\nERROR=1E-6;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
                           o);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::regex row(R"( +([-0-9.E+]+) +([-0-9.E+]+))");
  const std::regex debug(R"( S +(\d+) F.* H ([-0-9.D+]+) T.* E ([-0-9.D+]+) D +\d+)");
  std::vector<double> times, values, errors;
  std::vector<int> counts;
  std::smatch m;
  for (const std::string& line : Lines(r.listing)) {
    if (std::regex_match(line, m, row)) {
      times.push_back(std::stod(m[1]));
      values.push_back(std::stod(m[2]));
    } else if (std::regex_match(line, m, debug)) {
      std::string e = m[3];
      e[e.find('D')] = 'E';
      counts.push_back(std::stoi(m[1]));
      errors.push_back(std::stod(e));
    }
  }
  ASSERT_GE(times.size(), 4u) << r.listing;
  ASSERT_GE(counts.size(), 2u) << r.listing;
  // The second step of the first try found an error below TOL / 100: the count starts again.
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 1);
  ASSERT_LT(errors[0], 0.01 * kTol);
  const double h0 = times[1];
  EXPECT_NEAR(times[2], h0 * std::sqrt(kTol / errors[0]), 1e-3 * times[2]);
  for (std::size_t j = 0; j < times.size(); ++j) {
    if (j > 0) EXPECT_GT(times[j], times[j - 1]) << j;
    EXPECT_NEAR(values[j], 1 - std::exp(-times[j] / kRC), 100 * kTol) << times[j];
  }
  EXPECT_DOUBLE_EQ(times.back(), 5e-3);
  // The totals count the steps of the integration that went on; the first try's point is listed
  // besides them and the start point.
  const std::regex total(R"(Number of integration steps +(\d+))");
  ASSERT_TRUE(std::regex_search(r.listing, m, total)) << r.listing;
  EXPECT_EQ(times.size(), static_cast<std::size_t>(std::stoi(m[1])) + 2);
}

}  // namespace
