// The frequency range of an AC section as a user writes it in $PAR: FREQ or OMEGA, from zero or
// not, stepped linearly or by decades. An RC low-pass (R = 1 kOhm, C = 1 uF) gives every point its
// closed form H = 1 / (1 + j w RC), so each listed row is checked at the frequency it names.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRC = 1e-3;

struct Row {
  double freq, magnitude, angle;
};

// The rows of the listing's AC table: FREQ, REAL, IMAG, MAGN, ANGLE, ...
std::vector<Row> TableRows(const std::string& listing) {
  std::vector<Row> rows;
  const std::vector<std::string> lines = Lines(listing);
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind("     FREQ        REAL", 0) != 0) ++i;
  for (++i; i < lines.size() && !lines[i].empty(); ++i) {
    std::istringstream in(lines[i]);
    double f = 0, re = 0, im = 0, mag = 0, angle = 0;
    if (!(in >> f >> re >> im >> mag >> angle)) break;
    rows.push_back({f, mag, angle});
  }
  return rows;
}

TEST(AcSweepRanges, FreqAndOmegaSweepTheAngularFrequenciesTheyName) {
  struct Case {
    const char* statement;
    std::vector<double> omegas;  // the angular frequencies the sweep must visit, in order
  };
  std::vector<double> perDecadeHalf;  // 0.1 Hz to 1 kHz, two points per decade (zero start: stop / 10000)
  for (int j = 0; j <= 8; ++j) perDecadeHalf.push_back(kTwoPi * 0.1 * std::pow(10.0, j / 2.0));
  const Case cases[] = {
      {"FREQ=0,1K,250;", {0, kTwoPi * 250, kTwoPi * 500, kTwoPi * 750, kTwoPi * 1000}},
      {"FREQ=0,1K,LOG:2;", perDecadeHalf},
      {"OMEGA=0,2K,500;", {0, 500, 1000, 1500, 2000}},
      {"OMEGA=0,2K;", {0, 2000}},
      {"OMEGA=1K;", {1000}},
      {"OMEGA=1,10K,LOG:1;", {1, 10, 100, 1000, 10000}},
      {"OMEGA=0,10K,LOG:1;", {1, 10, 100, 1000, 10000}},  // zero start: stop / 10000
      {"OMEGA=3K,1K,-1K;", {3000, 2000, 1000}},
      // A step that points away from the stop is taken towards it.
      {"OMEGA=3K,1K,1K;", {3000, 2000, 1000}},
      {"OMEGA=1K,3K,-1K;", {1000, 2000, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const auto r = RunTirmex(std::string("RC low-pass\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n"
                                         "END;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\n") +
                             c.statement + "\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 0) << r.listing;
    EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
    const std::vector<Row> rows = TableRows(r.listing);
    ASSERT_EQ(rows.size(), c.omegas.size()) << r.listing;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const double w = c.omegas[j];
      // FREQ is listed with six digits, MAGN with four, ANGLE with three decimals.
      EXPECT_NEAR(rows[j].freq, w / kTwoPi, 1e-5 * w / kTwoPi) << j;
      EXPECT_NEAR(rows[j].magnitude, 1 / std::sqrt(1 + w * kRC * w * kRC), 6e-4) << j;
      EXPECT_NEAR(rows[j].angle, -std::atan(w * kRC) * 360 / kTwoPi, 2e-3) << j;
    }
  }
}

// A range that cannot be stepped by decades is refused where it is written.
TEST(AcSweepRanges, ALogarithmicRangeWithoutStopOrCountIsRefused) {
  for (const char* statement : {"OMEGA=0,0,LOG:10;", "OMEGA=1,1K,LOG:0;", "FREQ=0,0,LOG:10;"}) {
    SCOPED_TRACE(statement);
    const auto r = RunTirmex(std::string("RC low-pass\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n"
                                         "END;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\n") +
                             statement + "\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n");
    EXPECT_NE(r.exitStatus, 0);
    const std::vector<std::string> block = tirmex_test::ErrorBlock(r.listing, 3);
    ASSERT_EQ(block.size(), 3u) << r.listing;
    EXPECT_EQ(block[0], " Error 431  (during input decoding, section/subsection $$A.C $PAR)");
    EXPECT_EQ(block[1], " Indices inconsistent with LOG-specification");
    EXPECT_EQ(block[2], " [" + std::string(statement).substr(0, std::string(statement).size() - 1) + "]");
  }
}

}  // namespace
