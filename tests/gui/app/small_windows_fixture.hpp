#pragma once
// The small application windows' tests: the toolkit's headless session, run in a directory of its
// own (the settings file "tirmex.ini" lives in the working directory), with every record of the
// real-time display and of the status, prompt, help, error and table windows fresh, and the
// program's words given as a session started with them would have them.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/app/display_state.hpp"
#include "gui/app/error_prompt.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/scrollbars.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "gui/toolkit/toolkit_fixture.hpp"
#include "gui/toolkit/viewports.hpp"

namespace tirmex_test {

class SmallWindowsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("tirmex_small_windows_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    ToolkitTest::SetUp();
    ResetSmallWindows();
    SetWords({"tirmex", "-batch", "x.trx"});
  }
  void TearDown() override {
    ResetSmallWindows();
    tirmex::SetProgramArguments(0, nullptr);
    ToolkitTest::TearDown();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void ResetSmallWindows() {
    // No real-time display is left started by the test before: a table opens the display it finds.
    tirmex::ResetRealTimeDisplayState();
    tirmex::ResetSettingsState();
    tirmex::ResetStatusRecord();
    tirmex::ResetTableWindows();
    tirmex::ResetTextWindows();
    tirmex::ResetViewports();
    tirmex::ResetScrollbars();
    tirmex::ResetErrorPrompt();
    tirmex::ResetHelpWindow();
    tirmex::ResetErrorWindows();
  }
  // The process's words, as the shell would give them.
  void SetWords(std::vector<std::string> words) {
    words_ = std::move(words);
    argv_.clear();
    for (std::string& w : words_) argv_.push_back(w.data());
    tirmex::SetProgramArguments(static_cast<int>(argv_.size()), argv_.data());
  }
  static void French() { std::ofstream("tirmex.ini") << "[values]\nlanguage=1\n"; }
  // Lets the scripted input up to `ms` from now reach the queue.
  void Deliver(int ms) { host->Sleep(static_cast<w32::DWORD>(ms)); }
  std::int64_t Now() const { return host->NowMilliseconds(); }
  // The window's outer corner and inner size as the layer keeps them.
  struct Geometry {
    int x, y, width, height;
  };
  Geometry GeometryOf(Window w) const {
    Window root = 0;
    int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth);
    return {x, y, width, height};
  }
  std::string TitleOf(Window w) const { return Table().windows[static_cast<std::size_t>(w)].title; }

  std::filesystem::path old_, dir_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

}  // namespace tirmex_test
