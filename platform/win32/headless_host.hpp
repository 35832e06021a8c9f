#pragma once
// The headless host, on which every window test runs: a screen in memory composited from the
// shown top-levels in Z order (owned popups above their owners), each in its plain frame with its
// title; PNG snapshots of the screen or of one window; input scripted at given times and screen
// positions; and a virtual clock that moves only when the program waits: a blocking wait jumps to
// the next scripted input or timer, Sleep moves it by its length, a poll that finds nothing by 1 ms.
//
// A blocking wait with nothing queued, no timer and no script left stops the test at once with a
// message (unless the test's idle hook brings something): never a hang. A script step whose time
// goes back, or that names an unknown key, is refused when it is given (false; Refusal() names it).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/host.hpp"
#include "platform/win32/surface.hpp"
#include "platform/win32/win32_types.hpp"

namespace w32 {

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };
// Modifiers of a scripted key: held down around it.
enum KeyModifier : unsigned { kShiftKey = 1, kControlKey = 2, kAltKey = 4 };

class HeadlessHost final : public Host {
 public:
  // ---- Script: times in milliseconds of the virtual clock, never going back ----
  bool MoveTo(std::int64_t at, int x, int y);
  bool Press(std::int64_t at, MouseButton button = MouseButton::Left);
  bool Release(std::int64_t at, MouseButton button = MouseButton::Left);
  // A move to (x, y), a press and a release.
  bool Click(std::int64_t at, int x, int y, MouseButton button = MouseButton::Left);
  bool KeyDown(std::int64_t at, int virtualKey);
  bool KeyUp(std::int64_t at, int virtualKey);
  // A press and release of the key with the modifiers held around it.
  bool Key(std::int64_t at, int virtualKey, unsigned modifiers = 0);
  // Latin-1 text: keys of the United States layout where the character has one (Shift as
  // needed), else the character alone; tab, line feed, return and backspace are their keys.
  bool Type(std::int64_t at, std::string_view latin1);
  // The furniture of a frame, found where the window is when the step runs: a click on the close
  // or minimise box; a drag of a frame part (HTCAPTION moves, HTLEFT ... HTBOTTOMRIGHT size) by
  // (dx, dy); a restore as a taskbar would ask it.
  bool CloseBox(std::int64_t at, HWND hwnd);
  bool DragFrame(std::int64_t at, HWND hwnd, LRESULT part, int dx, int dy);
  bool Minimise(std::int64_t at, HWND hwnd);
  bool Restore(std::int64_t at, HWND hwnd);

  const std::string& Refusal() const { return refusal_; }
  std::size_t StepsLeft() const { return steps_.size(); }
  // Called when a blocking wait has nothing to wait for; true when it brought something (a
  // posted message, a script step, a timer).
  void SetIdleHook(std::function<bool()> hook) { idle_ = std::move(hook); }
  // Also the size the device capabilities describe.
  void SetScreenSize(int width, int height);

  // ---- Pictures ----
  Surface Screen() const;
  // The window (frame included) as its top-level's store holds it; empty while not shown.
  Surface WindowPicture(HWND hwnd) const;

  // ---- Host ----
  std::int64_t NowMilliseconds() override { return now_; }
  void DeliverPendingInput() override { AdvanceTo(now_); }
  void IdlePoll() override { AdvanceTo(now_ + 1); }
  void WaitForInput(std::int64_t deadline) override;
  void Sleep(DWORD milliseconds) override { AdvanceTo(now_ + milliseconds); }
  int ScreenWidth() override { return screenWidth_; }
  int ScreenHeight() override { return screenHeight_; }

  // A fresh host: clock at 0, no script, no hook, screen 1024 x 768.
  void Reset();

 private:
  enum class StepKind { Move, Press, Release, Click, KeyDown, KeyUp, Key, Type, CloseBox, DragFrame, Minimise, Restore };
  struct Step {
    int number = 0;
    StepKind kind = StepKind::Move;
    std::int64_t at = 0;
    int x = 0, y = 0;
    MouseButton button = MouseButton::Left;
    int key = 0;
    unsigned modifiers = 0;
    std::string text;
    HWND hwnd = 0;
    LRESULT part = 0;
  };
  bool Add(Step step, const char* what);
  void Run(const Step& step);
  void AdvanceTo(std::int64_t t);
  void ClickFramePart(const Step& step, LRESULT part, const char* what);
  [[noreturn]] void Fail(const std::string& message) const;

  std::int64_t now_ = 0;
  std::int64_t lastStep_ = 0;
  int stepsGiven_ = 0;
  std::deque<Step> steps_;
  std::string refusal_;
  std::function<bool()> idle_;
  int screenWidth_ = 1024;
  int screenHeight_ = 768;
};

// Ends any window session (ResetWindowSystem) and chooses a fresh headless host.
HeadlessHost& UseHeadlessHost();

}  // namespace w32
