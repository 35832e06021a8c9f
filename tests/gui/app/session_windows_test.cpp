// The echo messages that the session windows format for the engine's phases, in both languages.
#include "gui/app/session_windows.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/display/settings.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

// Each test runs in a scratch directory because the settings file is opened by a relative name.
// The old working directory is a process-wide state and has to be put back afterwards.
class EchoMessages : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The process id keeps test programs running side by side apart; tests within one process
    // share the name, so each must remove the directory when it ends.
    dir_ = fs::temp_directory_path() / ("tirmex_echo_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it, since some systems refuse to remove the current one.
    fs::current_path(old_);
    fs::remove_all(dir_);
    ResetSettingsState();
  }
  static void UseLanguage(int language) {
    ResetSettingsState();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // language is loaded.
    std::ofstream("tirmex.ini") << "\n[values]\nlanguage=" << language << "\n";
    LoadLanguage();
  }
  static std::string Format(int number, const char* value) {
    SessionWindows windows;
    // Zeroed, so a number that writes nothing comes back as an empty string.
    char text[256] = {};
    windows.FormatEchoMessage(0, number, value, text);
    return text;
  }
  fs::path old_, dir_;
};

// The value arrives already padded to five characters: "   12" after "Checking " gives four blanks
// before the 12.
TEST_F(EchoMessages, ThePhasesOfTheEndOfInput) {
  struct Case {
    int number;
    const char* english;
    const char* french;
  } cases[] = {
      {2, "Checking    12 System components. #  ", "Vérification de    12 composants. #  "},
      {7, "Checking    12 model paths. #  ", "Vérification de    12 chemins de modèles. #  "},
      {8, "Extraction of implicit variables (   12 variables), #  ",
       "Extraction des variables implicites (   12 variables), #  "},
  };
  for (const Case& c : cases) {
    UseLanguage(0);
    EXPECT_EQ(Format(c.number, "   12"), c.english);
    UseLanguage(1);
    EXPECT_EQ(Format(c.number, "   12"), c.french);
  }
  // A number outside the table formats nothing.
  EXPECT_EQ(Format(9, "   12"), "");
}

// The solver's and the integration's texts take no value; a null value leaves "%s" empty.
TEST_F(EchoMessages, TheNumericalPhasesAndTheirHeadings) {
  // The last two rows pass "x" yet expect empty text, so the value must not leak out.
  struct Case {
    int group, number;
    const char* value;
    const char* english;
    const char* french;
  } cases[] = {
      {1, 1, nullptr, "Iterating for stationary solution; Iteration count:  ",
       "Itération vers une solution stationnaire; Itération #  "},
      {1, 4, "", "ITERATION     GAMMA        GNORM        HNORM    METHOD  DIAG.MOD",
       "ITERATION     GAMMA        GNORM        HNORM   METHODE  DIAG.MOD"},
      {2, 1, nullptr, "Integrating timedomain solution. Timestep:", "Intégration de la solution en transitoire. Pas#:"},
      {0, 1, nullptr, "Input Decoding of  lines. #  ", "Décodage de  lignes. #  "},
      {2, 3, "x", "", ""},
      {3, 0, "x", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.number));
    // One object and one buffer serve both languages: the text must follow the language at the
    // call, and a shorter French text must end itself over the English one.
    SessionWindows windows;
    char text[256] = {};
    UseLanguage(0);
    windows.FormatEchoMessage(c.group, c.number, c.value, text);
    EXPECT_STREQ(text, c.english);
    UseLanguage(1);
    windows.FormatEchoMessage(c.group, c.number, c.value, text);
    EXPECT_STREQ(text, c.french);
  }
}

}  // namespace
