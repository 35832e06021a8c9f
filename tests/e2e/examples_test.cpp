// Every description a new user finds in examples/ decodes without error in batch mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::RunTirmex;

namespace {

TEST(Examples, EveryExampleDescriptionRunsWithoutError) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TIRMEX_EXAMPLES)) {
    if (entry.path().extension() != ".trx") continue;
    ++seen;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    auto r = RunTirmex(text.str());
    SCOPED_TRACE(entry.path().filename().string());
    // ACCEPT parameters need the display: batch refuses them (the session tests run such examples).
    if (text.str().find("ACCEPT(") != std::string::npos) {
      EXPECT_NE(r.listing.find("Error 427"), std::string::npos) << r.listing;
      continue;
    }
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(r.listing.find(" Error "), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(" EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
  }
  EXPECT_GT(seen, 0);
}

std::string Example(const char* name) {
  std::ifstream in(std::filesystem::path(TIRMEX_EXAMPLES) / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A number of the listing in the 1PE form (an "E" exponent).
double Number(const std::string& text) { return std::stod(text); }

// The DC example shows the solver at work: its iteration lines on the console, the last one in the
// listing. What its comment says of them holds: GAM, the squared residuals, falls to nothing while
// GNORM, the Jacobian's norm, stays put; the operating point solves the diode's equation.
TEST(Examples, TheOperatingPointExampleShowsItsIterations) {
  const std::string text = Example("diode_operating_point.trx");
  ASSERT_FALSE(text.empty());
  auto r = RunTirmex(text);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::regex iteration(R"(^ ?I= +[0-9]+  GAM=(\S+)  GNORM=(\S+)  HNORM=(\S+))"
                             R"(  (NEWT|GRAD|COMP|    ) NDIAG= +[0-9]+$)");
  std::vector<double> gam, gnorm;
  for (const std::string& line : tirmex_test::Lines(r.console)) {
    std::smatch m;
    if (!std::regex_match(line, m, iteration)) continue;
    auto d = [](std::string v) {
      std::replace(v.begin(), v.end(), 'D', 'E');
      return Number(v);
    };
    gam.push_back(d(m[1]));
    gnorm.push_back(d(m[2]));
  }
  ASSERT_GE(gam.size(), 3u) << r.console;
  EXPECT_LT(gam.back(), 1e-20 * gam.front());
  for (double g : gnorm) EXPECT_EQ(g, gnorm.front());
  EXPECT_NE(r.listing.find("GAM="), std::string::npos) << r.listing;
  // 5 V = 1 kOhm x I + V(A), I = 1E-14 (exp(V(A) / 25 mV) - 1).
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.listing, m, std::regex(R"(V\(A\): +(\S+))"))) << r.listing;
  const double v = Number(m[1]);
  EXPECT_NEAR(5.0 - v - 1e3 * 1e-14 * (std::exp(v / 0.025) - 1.0), 0.0, 1e-4);
}

// The RC example's ERROR of 1E-4 keeps every grid value within 0.05 % of a volt of 1 - e^(-t/RC);
// the default would leave it 2 % of a volt low at t = RC.
TEST(Examples, TheRcExampleFollowsItsClosedForm) {
  auto r = RunTirmex(Example("rc_lowpass.trx"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::regex row(R"(^ +([0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
  int rows = 0;
  for (const std::string& line : tirmex_test::Lines(r.listing)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    ++rows;
    const double t = Number(m[1]);
    EXPECT_NEAR(Number(m[2]), 1.0 - std::exp(-t / 1e-3), 5e-4) << t;
  }
  EXPECT_EQ(rows, 501);
}

// The two amplifier examples show what they say: a sweep of 21 points whose linear part is 50 x
// VIN through ROUT into RLOAD and the table's first segment (2 uS), clamped above 0.6 V; and an AC
// response that is that gain rolled off by CLOAD, a single pole.
TEST(Examples, TheAmplifierExamplesShowTheSweepAndTheResponse) {
  const double load = 1.0 / 4400.0 + 1e-6 / 0.5, rout = 1e-3;
  {
    auto r = RunTirmex(Example("amplifier_sweep.trx"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::regex vin(R"(^  VIN= ?(-?[0-9]\.[0-9]{6}E[-+][0-9]{2}) +V\(A\):.*$)");
    const std::regex vc(R"(^ +V\(C\): +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
    std::vector<double> inputs, outputs;
    for (const std::string& line : tirmex_test::Lines(r.listing)) {
      std::smatch m;
      if (std::regex_match(line, m, vin)) inputs.push_back(Number(m[1]));
      if (std::regex_match(line, m, vc)) outputs.push_back(Number(m[1]));
    }
    ASSERT_EQ(inputs.size(), 21u) << r.listing;
    ASSERT_EQ(outputs.size(), 21u) << r.listing;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(inputs[i]);
      const double linear = 50.0 * inputs[i] * rout / (rout + load);
      if (linear < 0.55)
        EXPECT_NEAR(outputs[i], linear, 1e-6 + 1e-6 * std::fabs(linear));
      else
        EXPECT_LT(outputs[i], 0.8);
    }
  }
  {
    auto r = RunTirmex(Example("amplifier.trx"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    // The operating point is labelled with the TIME it was solved at, not the first frequency.
    EXPECT_NE(r.listing.find("\n  TIME= 0.000000E+00    V(A): "), std::string::npos) << r.listing;
    const std::string e = R"((-?[0-9]\.[0-9]{3,5}E[-+][0-9]{2}))";
    const std::regex row("^ +" + e + " +" + e + " +" + e + " +" + e + " .*$");
    int rows = 0;
    for (const std::string& line : tirmex_test::Lines(r.listing)) {
      std::smatch m;
      if (!std::regex_match(line, m, row)) continue;
      ++rows;
      const double f = Number(m[1]);
      const std::complex<double> cload(0.0, 2.0 * std::numbers::pi * f * 100e-9);
      const std::complex<double> h = 50.0 * rout / (rout + load + cload);
      EXPECT_NEAR(Number(m[2]), h.real(), 2e-3 * std::abs(h)) << f;
      EXPECT_NEAR(Number(m[3]), h.imag(), 2e-3 * std::abs(h)) << f;
    }
    EXPECT_EQ(rows, 41);
  }
}

}  // namespace
