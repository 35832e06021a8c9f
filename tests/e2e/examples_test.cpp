// Every description a new user finds in examples/ decodes without error in batch mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

// The DC example shows the solver at work: its iteration lines on the console, the last one in the listing.
TEST(Examples, TheOperatingPointExampleShowsItsIterations) {
  std::ifstream in(std::filesystem::path(TIRMEX_EXAMPLES) / "diode_operating_point.trx");
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty());
  auto r = RunTirmex(text.str());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  int shown = 0;
  for (const std::string& line : tirmex_test::Lines(r.console))
    if (line.rfind("I=", 0) == 0 && line.find("GAM=") != std::string::npos) ++shown;
  EXPECT_GE(shown, 3) << r.console;
  EXPECT_NE(r.listing.find("GAM="), std::string::npos) << r.listing;
}

}  // namespace
