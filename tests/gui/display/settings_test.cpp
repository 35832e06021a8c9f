#include "gui/display/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "gui/display/settings.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tirmex_ini_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ResetSettingsState();
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    ResetSettingsState();
  }
  static std::string Text() {
    std::ifstream in("tirmex.ini");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path old_, dir_;
};

TEST_F(SettingsFile, CreatedWithItsHeaderAndSectionsKeepTheirEntries) {
  SetScreenSize(1024, 768, 0);
  ASSERT_TRUE(SaveWindowPosSize(0, 1, 2, 3, 4));
  EXPECT_EQ(Text(), "/* tirmex.ini\n * Configuration file for tirmex\n * Do not edit\n */\n\n[possize]\n0,2,0=1,2,3,4\n");
  ASSERT_TRUE(SaveWindowPosSize(0, 5, 6, 7, 8));  // the same window replaces its line
  ASSERT_TRUE(SaveWindowPosSize(3, 9, 9, 9, 9));  // another one is added to the section
  ASSERT_TRUE(SaveSettingsValue("language", 1));
  EXPECT_EQ(Text(),
            "/* tirmex.ini\n * Configuration file for tirmex\n * Do not edit\n */\n\n[possize]\n0,2,0=5,6,7,8\n"
            "3,2,0=9,9,9,9\n\n[values]\nlanguage=1\n");
  int x, y, w, h;
  LoadWindowPosSize(3, x, y, w, h);
  EXPECT_EQ(x + y + w + h, 36);
  LoadWindowPosSize(6, x, y, w, h);  // not stored: the default for 1024x768
  EXPECT_EQ(x, 233);
  EXPECT_EQ(w, 769);
  EXPECT_FALSE(fs::exists("tirmex.ini.tmp"));
}

// A file the reader cannot take whole (one line past the limit, one line a character too long) is
// never rewritten: its rest would be lost.
TEST_F(SettingsFile, AFileNotReadWholeIsNeverRewritten) {
  struct Case {
    const char* name;
    int lines;
    std::size_t longLine;
    bool rewritten;
  };
  const Case cases[] = {
      {"990 lines", 990, 0, true},
      {"1001 lines", 1001, 0, false},
      {"a line of 255 characters", 10, 255, true},
      {"a line of 256 characters", 10, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettingsState();
    {
      std::ofstream out("tirmex.ini");
      for (int i = 0; i < c.lines; ++i) out << (i == 3 && c.longLine > 0 ? std::string(c.longLine, 'x') : "; note") << "\n";
    }
    const std::string before = Text();
    EXPECT_EQ(SaveSettingsValue("language", 1), c.rewritten);
    if (c.rewritten)
      EXPECT_NE(Text().find("language=1"), std::string::npos);
    else
      EXPECT_EQ(Text(), before);
  }
}

TEST_F(SettingsFile, LanguageIsClampedAndLoadedOnce) {
  struct Case {
    const char* line;
    int language;
  } cases[] = {{"language=1", 1}, {"language=2", 1}, {"language=-3", 0}, {"other=1", 0}};
  for (const Case& c : cases) {
    ResetSettingsState();
    std::ofstream("tirmex.ini") << "\n[values]\n" << c.line << "\n";
    LoadLanguage();
    EXPECT_EQ(GetLanguage(), c.language) << c.line;
    std::ofstream("tirmex.ini") << "\n[values]\nlanguage=0\n";
    LoadLanguage();
    EXPECT_EQ(GetLanguage(), c.language) << "loaded once";
  }
}

TEST_F(SettingsFile, ResolutionAndScreenSizeClasses) {
  EXPECT_EQ(GetResolutionClass(1280, 800), -1);
  EXPECT_EQ(GetResolutionClass(1152, 864), 3);
  EXPECT_EQ(GetResolutionClass(1152, 900), 6);
  ComputeScreenSizeClass(800, 480);
  EXPECT_EQ(GetScreenSizeClass(), 2);
  ResetSettingsState();
  ComputeScreenSizeClass(1152, 864);
  EXPECT_EQ(GetScreenSizeClass(), 4);
}

}  // namespace
