// Every description a new user finds in examples/ decodes without error in batch mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(r.listing.find(" Error "), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(" EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
