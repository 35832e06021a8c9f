#pragma once
// Whole interactive sessions in-process on the headless host: the real engine, the main window, the
// hello and echo panes, the editor and the countdown. The user's actions are queued before the
// session starts and given one at a time whenever the session waits with nothing to do (the host's
// idle hook), so that each action finds the windows as they are then. A session that waits with no
// action left stops the test (never a hang).
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/driver/main_routine.hpp"
#include "engine/frame/runcom.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/options.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/host.hpp"
#include "platform/win32/user32.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex_test {

namespace fs = std::filesystem;

// A size of the main window's inside.
struct MainSize {
  int width, height;
};

class InteractiveSession : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tirmex_session_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    tirmex::ResetOptionFlags();
    tirmex::ClearPollScript();
    tirmex::ResetSettingsState();
    tirmex::UseStatusWindowHost();
    host_ = static_cast<w32::HeadlessHost*>(w32::CurrentHost());
    actions_.clear();
    host_->SetIdleHook([this] { return NextAction(); });
  }
  void TearDown() override {
    if (host_ != nullptr) host_->SetIdleHook(nullptr);
    tirmex::EndStatusWindowHost();
    fs::current_path(old_);
    fs::remove_all(dir_);
    tirmex::ResetSettingsState();
  }

  static void Write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  static std::string Read(const std::string& name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }

  // The program run with these words after the program's name.
  void Run(std::vector<std::string> words) {
    args_ = {"tirmex"};
    for (auto& w : words) args_.push_back(w);
    argv_.clear();
    for (auto& a : args_) argv_.push_back(a.data());
    tirmex::SetProgramArguments(static_cast<int>(argv_.size()), argv_.data());
    testing::internal::CaptureStdout();
    tirmex::ETMAIN();
    const std::string captured = testing::internal::GetCapturedStdout();
    // A check that failed inside the session reported there: its message is among the captured lines.
    if (HasFailure()) std::cout << captured;
  }

 public:
  // ---- Actions, each given when the session next waits ----
  void Then(std::function<void()> action) { actions_.push_back(std::move(action)); }
  void Type(const std::string& text) {
    Then([this, text] { EXPECT_TRUE(host_->Type(At(), text)) << host_->Refusal(); });
  }
  void Key(int vk, unsigned modifiers = 0) {
    Then([this, vk, modifiers] { EXPECT_TRUE(host_->Key(At(), vk, modifiers)) << host_->Refusal(); });
  }
  // A click on a button of the editor's question (kDialogYes, kDialogNo, kDialogCancel).
  void Answer(int code) {
    Then([this, code] {
      int x = 0, y = 0, w = 0, h = 0;
      tirmex::GetButtonGeometry(tirmex::GetDialogButton(code), &x, &y, &w, &h);
      const w32::POINT p = WindowPoint(tirmex::GetEditorDialogWindow(), x + w / 2, y + h / 2);
      EXPECT_TRUE(host_->Click(At(), p.x, p.y)) << host_->Refusal();
    });
  }
  // The editor's application menu by its keys: Alt+R, then G (Go).
  void Go() { Key('R', w32::kAltKey), Key('G'); }
  // Checks made when the session next waits.
  void Check(std::function<void()> check) { Then(std::move(check)); }
  // Lets the session go on, a second of the virtual clock at a time (a pointer move to the screen's
  // empty corner), until `ready` holds; the test fails when it has not after `seconds`.
  void WaitFor(std::function<bool()> ready, int seconds = 600) {
    Then([this, ready, seconds] { WaitStep(ready, seconds); });
  }
  // A click on a push button by the number that the pane's record holds when the action runs.
  void Click(std::function<int()> button) {
    Then([this, button] {
      const int b = button();
      ASSERT_GE(b, 0);
      const w32::POINT p = ButtonPoint(b);
      EXPECT_TRUE(host_->Click(At(), p.x, p.y)) << host_->Refusal();
    });
  }
  // The window manager's close request of the main window as a taskbar gives it, also while the
  // window is iconified (its frame then shows no close box).
  void RequestMainClose() {
    Then([this] {
      const w32::HWND h = tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())];
      EXPECT_NE(w32::PostMessageA(h, w32::WM_SYSCOMMAND, w32::SC_CLOSE, 0), 0);
      brought_ = true;
    });
  }
  void CloseMain() {
    Then([this] {
      EXPECT_TRUE(host_->CloseBox(At(), tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())]))
          << host_->Refusal();
    });
  }
  // The main window's frame dragged until its inside is width x height, its bottom left corner kept.
  void ResizeMain(int width, int height) {
    Then([this, width, height] {
      const tirmex::xl::Window main = tirmex::GetMainWindow();
      tirmex::xl::Window root = 0;
      int x = 0, y = 0, w = 0, h = 0, border = 0, depth = 0;
      tirmex::xl::XGetGeometry(1, main, &root, &x, &y, &w, &h, &border, &depth);
      // The right edge and the top one: the bottom edge is the dialogs' (below the main window,
      // they overlap its frame).
      const w32::HWND hwnd = tirmex::xl::Table().handle[static_cast<std::size_t>(main)];
      EXPECT_TRUE(host_->DragFrame(At(), hwnd, w32::HTRIGHT, width - w, 0)) << host_->Refusal();
      EXPECT_TRUE(host_->DragFrame(At() + 100, hwnd, w32::HTTOP, 0, h - height)) << host_->Refusal();
    });
    Check([width, height] {
      EXPECT_EQ(tirmex::RealTimeDisplay().mainWidth, width);
      EXPECT_EQ(tirmex::RealTimeDisplay().mainHeight, height);
    });
  }
  // A dialog below the main window as it stands: as wide (on a main window narrower than 645 pixels
  // up to 15 wider), at its left edge, 25 pixels below it or higher, to end 25 pixels above the
  // screen's bottom.
  static void ExpectBelowMain(tirmex::xl::Window dialog) {
    tirmex::xl::Window root = 0;
    int x = 0, y = 0, w = 0, h = 0, mx = 0, my = 0, mw = 0, mh = 0, border = 0, depth = 0;
    tirmex::xl::XGetGeometry(1, dialog, &root, &x, &y, &w, &h, &border, &depth);
    tirmex::xl::XGetGeometry(1, tirmex::GetMainWindow(), &root, &mx, &my, &mw, &mh, &border, &depth);
    int sw = 0, sh = 0;
    tirmex::GetScreenSize(1, &sw, &sh);
    if (mw >= 645) {
      EXPECT_EQ(w, mw) << "as wide as the main window";
      EXPECT_EQ(x, mx) << "at its left edge";
    } else {
      EXPECT_GE(w, mw);
      EXPECT_LE(w, mw + 15);
    }
    EXPECT_EQ(y, std::min(my + mh + 25, sh - h - 25)) << "below the main window";
    EXPECT_TRUE(tirmex::xl::Table().windows[static_cast<std::size_t>(dialog)].mapped);
  }
  // Another session in the same test: a fresh host, no actions left.
  void FreshHost() {
    tirmex::UseStatusWindowHost();
    host_ = static_cast<w32::HeadlessHost*>(w32::CurrentHost());
    actions_.clear();
    host_->SetIdleHook([this] { return NextAction(); });
  }
  // A screen tall enough for the main window below the editor (which opens at (125, 150), 700 x 400),
  // so that the pane's buttons stay within reach while the editor is up.
  void UseTallScreen() {
    host_->SetScreenSize(1600, 1200);
    Write("tirmex.ini", "\n[possize]\n0,5,0=0,600,742,539\n");
  }
  // The screen point inside a push button, as it is now.
  static w32::POINT ButtonPoint(int button) {
    w32::POINT p{6, 6};
    w32::ClientToScreen(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetButtonWindow(button))], &p);
    return p;
  }
  // A point of a window (inside its border) on the screen.
  static w32::POINT WindowPoint(tirmex::xl::Window w, int x, int y) {
    const int border = tirmex::xl::HasBorder(w) ? tirmex::xl::CurrentBorderWidth() : 0;
    w32::POINT p{x + border, y + border};
    w32::ClientToScreen(tirmex::xl::Table().handle[static_cast<std::size_t>(w)], &p);
    return p;
  }
  static w32::POINT PanePoint(int x, int y) { return WindowPoint(Pane().paneWindow, x, y); }
  static tirmex::HelloPaneState& Pane() { return tirmex::HelloPane(); }

  std::int64_t At() { return host_->NowMilliseconds() + 10; }

  w32::HeadlessHost* host_ = nullptr;

 protected:
  fs::path dir_, old_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;

 private:
  bool NextAction() {
    if (actions_.empty()) return false;
    auto action = std::move(actions_.front());
    actions_.pop_front();
    const std::size_t before = host_->StepsLeft();
    brought_ = false;
    action();
    // An action that only looked lets the next one run too.
    return host_->StepsLeft() > before || brought_ || NextAction();
  }
  void WaitStep(const std::function<bool()>& ready, int seconds) {
    if (ready()) return;
    ASSERT_GT(seconds, 0) << "the session never reached the awaited state";
    EXPECT_TRUE(host_->MoveTo(At() + 1000, host_->ScreenWidth() - 1, host_->ScreenHeight() - 1)) << host_->Refusal();
    actions_.push_front([this, ready, seconds] { WaitStep(ready, seconds - 1); });
  }
  std::deque<std::function<void()>> actions_;
  bool brought_ = false;  // the action posted a message
};

}  // namespace tirmex_test
