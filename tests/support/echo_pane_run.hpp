#pragma once
// The real echo pane for the tests that call the engine's polls directly: a fresh headless host in a
// temporary working directory (the close-down writes the session's settings there), and the
// interactive windows of a run named in the hello pane. The pane answers the polls from the clicks
// the test gives, as a user's: Abort closes the windows, Restart ends the run.
//
// When a click arrives: the host's clock moves only when the program looks at the window system
// and finds nothing (1 ms a look), so a click given at once is taken by the next poll, and one
// given later by a later poll (a poll without a count looks once).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/frame/resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/options.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/user32.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {

class EchoPaneRun {
 public:
  // The host and the working directory; Open makes the windows (after any session start of the
  // test: a session start resets them).
  EchoPaneRun() {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("tirmex_echo_pane_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    ResetSettingsState();
    UseStatusWindowHost();
    host_ = static_cast<w32::HeadlessHost*>(w32::CurrentHost());
  }
  ~EchoPaneRun() {
    // The windows a run left open close as the session's end closes them (fonts and all); then the
    // port forgets the interactive session.
    CloseDownGui();
    Windows().ResetWindowRecords(ResetKind::Session);
    EndStatusWindowHost();
    ResetOptionFlags();
    ResetSettingsState();
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  EchoPaneRun(const EchoPaneRun&) = delete;
  EchoPaneRun& operator=(const EchoPaneRun&) = delete;

  // The user types the run's file in the hello pane (with "-echo" when echo is wanted) and Return;
  // the run announces a phase of four lines and polls its first line, as the reader does. The
  // engine's options stay the test's own.
  void Open(bool echo = true) {
    const std::string file = "run.trx";
    std::ofstream(file) << "$$DES\n$$STOP\n";
    const OptionRecord options = OPTCOM;
    ResetOptionFlags();  // no file named yet: the hello pane asks
    static float idle = 0.0f;
    Windows().InitRealTimeDisplay(&idle);
    EXPECT_TRUE(host_->Type(host_->NowMilliseconds(), (echo ? "-echo " : "") + file + "\r")) << host_->Refusal();
    EXPECT_EQ(Windows().RunHelloPane("1", "2", "3"), 1);
    OPTCOM = options;
    static const std::string lines = std::string(80 * 4, ' ').replace(0, 5, "$$DES");
    Windows().SetEchoPhase(4, 4, 27, 0, 0, lines.data(), 80, "Input Decoding of 4 lines. #", "");
    int abort = 0, restart = 0;
    Windows().PollEchoPane(1, abort, restart);
    EXPECT_EQ(Pane().echoShown, echo ? 1 : 0);
  }

  // A click on a push button of the pane, afterMs of the host's clock from now.
  void Click(int button, int afterMs = 0) {
    ASSERT_GE(button, 0);
    w32::POINT p{6, 6};
    w32::ClientToScreen(xl::Table().handle[static_cast<std::size_t>(GetButtonWindow(button))], &p);
    EXPECT_TRUE(host_->Click(host_->NowMilliseconds() + afterMs, p.x, p.y)) << host_->Refusal();
  }
  // Abort of the echo window, or of the run row while the echo is off.
  void ClickAbort(int afterMs = 0) { Click(Pane().echoShown != 0 ? Pane().echoRow[0] : Pane().runRow[1], afterMs); }
  void ClickRestart(int afterMs = 0) { Click(Pane().echoRow[3], afterMs); }

  static HelloPaneState& Pane() { return HelloPane(); }

 private:
  std::filesystem::path old_, dir_;
  w32::HeadlessHost* host_ = nullptr;
};

}  // namespace tirmex
