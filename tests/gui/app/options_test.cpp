/*
 * Checks what OpenAppDisplay makes of a command line: a display that opens fills in the screen,
 * root window and pixel values, while -h and a display that cannot be reached end the process,
 * with 0 and 1. The fixture gives each test a working directory of its own, where tirmex.ini is
 * written, and resets the settings and window layer around it. The ending cases run in the child
 * process of EXPECT_EXIT, so the test itself goes on and must still put back the host or
 * environment it changed.
 */
#include "gui/app/options.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/display/settings.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/window_manager.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

class AppDisplay : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The process id keeps test processes running side by side out of each other's directory;
    // tests within one process reuse the name, which TearDown has removed by then.
    dir_ = fs::temp_directory_path() / ("tirmex_display_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ResetSettingsState();
    w32::UseHeadlessHost();
    xl::ResetWindowLayer();
  }
  void TearDown() override {
    w32::ResetWindowSystem();
    xl::ResetWindowLayer();
    w32::ResetProcessSettings();
    xl::RefreshCaptionMetrics();
    ResetSettingsState();
    // Leave the directory before removing it, or the process would stand in a deleted one and the
    // next current_path() would fail.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

TEST_F(AppDisplay, OpensTheScreenAndHandsItsSizeAndCaptionToTheSettings) {
  struct Case {
    int caption;
    const char* line;  // window 0 of the 1024 x 768 class (2) and the caption variant
  };
  // Heights 20 and 21 lie on either side of the step between caption variants 0 and 1. The
  // newlines around each expected text make it match a whole line of the file.
  for (const Case& c : {Case{20, "\n0,2,0=1,2,3,4\n"}, Case{21, "\n0,2,1=1,2,3,4\n"}}) {
    ResetSettingsState();
    fs::remove("tirmex.ini");
    w32::SetSystemCaptionHeight(c.caption);
    xl::RefreshCaptionMetrics();
    const char* words[] = {"tirmex", "-display", "somewhere:0", "x.trx"};
    // Each starting value differs from the one expected below, so a result left unwritten fails.
    int screen = -1;
    xl::Window root = -1;
    xl::Pixel black = 1, white = 0;
    EXPECT_EQ(OpenAppDisplay(4, words, screen, root, black, white, kUsageText), 1);
    EXPECT_EQ(screen, 0);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(black, 0u);
    EXPECT_EQ(white, 0xFFFFFFu);
    // Setting a handler returns the one it replaces, which is how the installed one is read.
    EXPECT_EQ(xl::XSetIOErrorHandler(nullptr), &xl::XIOErrorHandler);  // installed
    ASSERT_TRUE(SaveWindowPosSize(0, 1, 2, 3, 4));
    std::ifstream in("tirmex.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(c.line), std::string::npos) << text.str();
  }
}

TEST_F(AppDisplay, HelpPrintsTheUsageAndEndsWithZero) {
  const char* words[] = {"tirmex", "-h"};
  int screen = 0;
  xl::Window root = 0;
  xl::Pixel black = 0, white = 0;
  EXPECT_EXIT(OpenAppDisplay(2, words, screen, root, black, white, kUsageText), testing::ExitedWithCode(0),
              "Usage:   tirmex\n          tirmex input_filename\n");
}

// A host whose display server cannot be reached.
class Unreachable final : public w32::Host {
 public:
  std::int64_t NowMilliseconds() override { return 0; }
  void DeliverPendingInput() override {}
  void WaitForInput(std::int64_t) override {}
  void Sleep(w32::DWORD) override {}
  int ScreenWidth() override { return 1024; }
  int ScreenHeight() override { return 768; }
  // The reason given here must not reach the output: the test compares all of stderr with Eq,
  // where a plain string would match any part.
  bool OpenDisplay(const std::string& name, std::string* failure) override {
    *failure = "no server answers at " + name;
    return false;
  }
};

TEST_F(AppDisplay, AServerThatCannotBeReachedEndsTheProgramWithOne) {
  static Unreachable host;
  w32::ResetWindowSystem();
  ASSERT_TRUE(w32::ChooseHost(&host));
  const char* words[] = {"tirmex", "-display", "far:2"};
  int screen = 0;
  xl::Window root = 0;
  xl::Pixel black = 0, white = 0;
  // One line says it: the host's own reason is not printed beside it.
  EXPECT_EXIT(OpenAppDisplay(3, words, screen, root, black, white, kUsageText), testing::ExitedWithCode(1),
              testing::Eq(std::string("Cannot connect to X server [far:2]\n")));
  w32::ChooseHost(nullptr);
}

TEST_F(AppDisplay, ADisplayThatCannotBeReachedEndsTheProgramWithOne) {
  w32::ResetWindowSystem();  // no window system to connect to
  struct Case {
    std::vector<const char*> words;
    const char* message;
  };
  const char* saved = std::getenv("DISPLAY");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards `saved` only
  // tells set from unset.
  std::string keep = saved != nullptr ? saved : "";
  ::setenv("DISPLAY", ":93", 1);
  // The messages are regular expressions, hence the escaped brackets.
  const Case cases[] = {
      {{"tirmex", "-display", "nowhere:5"}, "Cannot connect to X server \\[nowhere:5\\]\n"},
      {{"tirmex", "-disp", "far:1", "x.trx"}, "Cannot connect to X server \\[far:1\\]\n"},
      {{"tirmex", "x.trx"}, "Cannot connect to X server \\[:93\\]\n"},  // the environment's
  };
  for (const Case& c : cases) {
    int screen = 0;
    xl::Window root = 0;
    xl::Pixel black = 0, white = 0;
    EXPECT_EXIT(OpenAppDisplay(static_cast<int>(c.words.size()), const_cast<const char**>(c.words.data()), screen, root,
                               black, white, kUsageText),
                testing::ExitedWithCode(1), c.message);
  }
  if (saved != nullptr)
    ::setenv("DISPLAY", keep.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

}  // namespace
