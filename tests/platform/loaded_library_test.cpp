#include "platform/loaded_library.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A system library opened by soname gives typed entry points that work; a second open shares the first.
TEST(LoadedLibrary, OpensBySonameAndFindsTypedEntryPoints) {
  platform::LoadedLibrary m;
  std::string failure;
  ASSERT_TRUE(m.Open("libm.so.6", &failure)) << failure;
  EXPECT_TRUE(m.IsOpen());
  EXPECT_TRUE(m.Open("libm.so.6", &failure));
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(m.Find("cos", cosine, &failure)) << failure;
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_DOUBLE_EQ(cosine(M_PI), -1.0);
}

// What cannot be loaded or found is reported with its name, and nothing is set.
TEST(LoadedLibrary, AMissingLibraryOrEntryPointIsReported) {
  std::string failure;
  platform::LoadedLibrary none;
  EXPECT_FALSE(none.Open("libtirmex_no_such_library.so.9", &failure));
  EXPECT_FALSE(none.IsOpen());
  EXPECT_NE(failure.find("libtirmex_no_such_library.so.9"), std::string::npos) << failure;
  double (*entry)(double) = nullptr;
  EXPECT_FALSE(none.Find("cos", entry, &failure));
  EXPECT_EQ(entry, nullptr);
  EXPECT_NE(failure.find("cos"), std::string::npos) << failure;

  platform::LoadedLibrary m;
  ASSERT_TRUE(m.Open("libm.so.6", &failure)) << failure;
  EXPECT_FALSE(m.Find("tirmex_no_such_entry", entry, &failure));
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(failure, "libm.so.6 has no entry point tirmex_no_such_entry");
}

}  // namespace
