/*
 * Plays timed input into the window manager on a virtual clock and composes pictures of the
 * windows in memory. Each script call fills in a Step, and Add checks it and puts it at the end of
 * the queue. AdvanceTo takes the due steps from the front, sets the clock to each one's time and
 * has Run inject it. This relies on the queue being in time order, which Add ensures by refusing a
 * step that goes back. WaitForInput decides how far the clock jumps when the program blocks, and
 * ends the process through Fail when nothing can ever arrive.
 */
#include "platform/win32/headless_host.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/gdi.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"

namespace w32 {
namespace {

constexpr COLORREF kDesktop = RGB(0, 128, 128);

// Virtual keys a script may name.
bool IsKnownKey(int vk) {
  // The codes of digits and letters equal their ASCII capitals, so the A key is 'A'. A small 'a'
  // is 0x61, which is the code of VK_NUMPAD1 and is accepted as that key.
  if (vk >= '0' && vk <= '9') return true;
  if (vk >= 'A' && vk <= 'Z') return true;
  if (vk >= VK_SPACE && vk <= VK_HELP) return true;
  if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) return true;
  if (vk >= VK_F1 && vk <= VK_F24) return true;
  if (vk >= VK_OEM_1 && vk <= VK_OEM_3) return true;
  if (vk >= VK_OEM_4 && vk <= VK_OEM_7) return true;
  switch (vk) {
    case VK_CANCEL: case VK_BACK: case VK_TAB: case VK_CLEAR: case VK_RETURN: case VK_SHIFT: case VK_CONTROL:
    case VK_MENU: case VK_PAUSE: case VK_CAPITAL: case VK_ESCAPE: case VK_LWIN: case VK_RWIN: case VK_APPS:
    case VK_NUMLOCK: case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Refuses the control characters other than these four, and the range 0x7F to 0x9F, which has no
// printable characters in Latin-1.
bool IsTypable(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == '\b' || (c >= 0x20 && c <= 0x7E) || c >= 0xA0;
}

void PressAndRelease(BYTE vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
}

void TypeCharacter(unsigned char c) {
  BYTE vk = 0;
  bool shift = false;
  // A character without a key, such as an accented letter, is sent as a bare character, down and
  // up, with no virtual key.
  if (!KeyOfCharacter(c, &vk, &shift)) {
    InjectCharacter(c, true);
    InjectCharacter(c, false);
    return;
  }
  // Caps Lock turns letters: the script asks for the character, so Shift makes up for it.
  if (vk >= 'A' && vk <= 'Z' && (AsyncKeyState(VK_CAPITAL) & 0x01) != 0) shift = !shift;
  // Read once before anything is injected, so the last two lines can put Shift back as the script
  // left it. Typing 'A' with Shift up and Caps Lock off gives Shift down, A down, A up, Shift up;
  // typing 'a' with Shift held lifts Shift round the key instead.
  bool shiftHeld = (AsyncKeyState(VK_SHIFT) & 0x80) != 0;
  if (shift && !shiftHeld) InjectKey(VK_SHIFT, true);
  if (!shift && shiftHeld) InjectKey(VK_SHIFT, false);
  PressAndRelease(vk);
  if (shift && !shiftHeld) InjectKey(VK_SHIFT, false);
  if (!shift && shiftHeld) InjectKey(VK_SHIFT, true);
}

}  // namespace

void HeadlessHost::Reset() {
  now_ = 0;
  // This has to go back together with the clock, or Add would refuse the early steps of the next
  // script.
  lastStep_ = 0;
  stepsGiven_ = 0;
  steps_.clear();
  refusal_.clear();
  idle_ = nullptr;
  screenWidth_ = 1024;
  screenHeight_ = 768;
}

void HeadlessHost::SetScreenSize(int width, int height) {
  screenWidth_ = std::max(width, 1);
  screenHeight_ = std::max(height, 1);
  // The device capabilities are shared by the whole process, so only the host in use may change
  // them.
  if (CurrentHost() == this) SetDeviceScreenSize(screenWidth_, screenHeight_);
}

// Checks a step and queues it. The number is counted before the checks, so it matches the order of
// the script calls even after a refusal. A refused step leaves the queue and lastStep_ as they
// were, and Refusal() keeps the latest message.
bool HeadlessHost::Add(Step step, const char* what) {
  step.number = ++stepsGiven_;
  char buffer[200];
  auto refuse = [&](const char* why) {
    std::snprintf(buffer, sizeof buffer, "script step %d (%s at %lld ms): %s", step.number, what,
                  static_cast<long long>(step.at), why);
    refusal_ = buffer;
    return false;
  };
  // After a step at 500 ms, one at 400 is refused, while another at 500 is accepted and runs after
  // the first.
  if (step.at < lastStep_ || step.at < now_) return refuse("its time goes back before an earlier step or the clock");
  bool keyStep = step.kind == StepKind::KeyDown || step.kind == StepKind::KeyUp || step.kind == StepKind::Key;
  if (keyStep && !IsKnownKey(step.key)) {
    std::snprintf(buffer, sizeof buffer, "unknown virtual-key code %d", step.key);
    // The text needs its own copy, because refuse writes its message into the same buffer and
    // would otherwise read what it is overwriting.
    std::string why = buffer;
    return refuse(why.c_str());
  }
  // The three modifiers are the bits 1, 2 and 4, so a value of 8 or more is refused here.
  if (step.kind == StepKind::Key && (step.modifiers & ~(kShiftKey | kControlKey | kAltKey)) != 0)
    return refuse("unknown modifier");
  if (step.kind == StepKind::Type)
    for (unsigned char c : step.text)
      if (!IsTypable(c)) return refuse("a character that no key types");
  lastStep_ = step.at;
  steps_.push_back(std::move(step));
  return true;
}

bool HeadlessHost::MoveTo(std::int64_t at, int x, int y) {
  Step s;
  s.kind = StepKind::Move;
  s.at = at;
  s.x = x;
  s.y = y;
  return Add(s, "move");
}

bool HeadlessHost::Press(std::int64_t at, MouseButton button) {
  Step s;
  s.kind = StepKind::Press;
  s.at = at;
  s.button = button;
  return Add(s, "press");
}

bool HeadlessHost::Release(std::int64_t at, MouseButton button) {
  Step s;
  s.kind = StepKind::Release;
  s.at = at;
  s.button = button;
  return Add(s, "release");
}

bool HeadlessHost::Click(std::int64_t at, int x, int y, MouseButton button) {
  Step s;
  s.kind = StepKind::Click;
  s.at = at;
  s.x = x;
  s.y = y;
  s.button = button;
  return Add(s, "click");
}

bool HeadlessHost::KeyDown(std::int64_t at, int virtualKey) {
  Step s;
  s.kind = StepKind::KeyDown;
  s.at = at;
  s.key = virtualKey;
  return Add(s, "key down");
}

bool HeadlessHost::KeyUp(std::int64_t at, int virtualKey) {
  Step s;
  s.kind = StepKind::KeyUp;
  s.at = at;
  s.key = virtualKey;
  return Add(s, "key up");
}

bool HeadlessHost::Key(std::int64_t at, int virtualKey, unsigned modifiers) {
  Step s;
  s.kind = StepKind::Key;
  s.at = at;
  s.key = virtualKey;
  s.modifiers = modifiers;
  return Add(s, "key");
}

bool HeadlessHost::Type(std::int64_t at, std::string_view latin1) {
  Step s;
  s.kind = StepKind::Type;
  s.at = at;
  // Copied, as the step runs later, when the caller's text may be gone.
  s.text = std::string(latin1);
  return Add(s, "typed text");
}

bool HeadlessHost::CloseBox(std::int64_t at, HWND hwnd) {
  Step s;
  s.kind = StepKind::CloseBox;
  s.at = at;
  s.hwnd = hwnd;
  return Add(s, "close box");
}

bool HeadlessHost::DragFrame(std::int64_t at, HWND hwnd, LRESULT part, int dx, int dy) {
  Step s;
  s.kind = StepKind::DragFrame;
  s.at = at;
  s.hwnd = hwnd;
  s.part = part;
  // For a drag, x and y hold the distance to move and not a screen position.
  s.x = dx;
  s.y = dy;
  return Add(s, "frame drag");
}

bool HeadlessHost::Minimise(std::int64_t at, HWND hwnd) {
  Step s;
  s.kind = StepKind::Minimise;
  s.at = at;
  s.hwnd = hwnd;
  return Add(s, "minimise");
}

bool HeadlessHost::Restore(std::int64_t at, HWND hwnd) {
  Step s;
  s.kind = StepKind::Restore;
  s.at = at;
  s.hwnd = hwnd;
  return Add(s, "restore");
}

void HeadlessHost::Fail(const std::string& message) const {
  std::fprintf(stderr, "headless host at %lld ms: %s\n", static_cast<long long>(now_), message.c_str());
  std::fflush(stderr);
  std::abort();
}

// The point is looked up when the step runs, so the script need not know where the window has
// moved to. Fail does not return, so p is set whenever the click is injected.
void HeadlessHost::ClickFramePart(const Step& step, LRESULT part, const char* what) {
  POINT p;
  if (!FramePartPoint(step.hwnd, part, &p)) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "script step %d (%s): window %#x shows no such part of its frame",
                  step.number, what, static_cast<unsigned>(step.hwnd));
    Fail(buffer);
  }
  InjectMouseMove(p.x, p.y);
  InjectButton(0, true);
  InjectButton(0, false);
}

void HeadlessHost::Run(const Step& step) {
  int button = static_cast<int>(step.button);
  switch (step.kind) {
    case StepKind::Move:
      InjectMouseMove(step.x, step.y);
      return;
    case StepKind::Press:
      InjectButton(button, true);
      return;
    case StepKind::Release:
      InjectButton(button, false);
      return;
    case StepKind::Click:
      InjectMouseMove(step.x, step.y);
      InjectButton(button, true);
      InjectButton(button, false);
      return;
    case StepKind::KeyDown:
      InjectKey(static_cast<BYTE>(step.key), true);
      return;
    case StepKind::KeyUp:
      InjectKey(static_cast<BYTE>(step.key), false);
      return;
    case StepKind::Key:
      // The modifiers are let go in the reverse order, so each one's press and release enclose
      // those of the next, as with Ctrl, Shift and Alt held down in turn.
      if ((step.modifiers & kControlKey) != 0) InjectKey(VK_CONTROL, true);
      if ((step.modifiers & kShiftKey) != 0) InjectKey(VK_SHIFT, true);
      if ((step.modifiers & kAltKey) != 0) InjectKey(VK_MENU, true);
      PressAndRelease(static_cast<BYTE>(step.key));
      if ((step.modifiers & kAltKey) != 0) InjectKey(VK_MENU, false);
      if ((step.modifiers & kShiftKey) != 0) InjectKey(VK_SHIFT, false);
      if ((step.modifiers & kControlKey) != 0) InjectKey(VK_CONTROL, false);
      return;
    case StepKind::Type:
      for (unsigned char c : step.text) TypeCharacter(c);
      return;
    case StepKind::CloseBox:
      ClickFramePart(step, HTCLOSE, "close box");
      return;
    case StepKind::Minimise:
      ClickFramePart(step, HTMINBUTTON, "minimise");
      return;
    case StepKind::DragFrame: {
      POINT p;
      if (!FramePartPoint(step.hwnd, step.part, &p)) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "script step %d (frame drag): window %#x shows no frame part %d",
                      step.number, static_cast<unsigned>(step.hwnd), static_cast<int>(step.part));
        Fail(buffer);
      }
      InjectMouseMove(p.x, p.y);
      InjectButton(0, true);
      // The distance is added to the point where the frame was grabbed: taken at (100, 50) with dx
      // 20 and dy 0, the button is released at (120, 50).
      InjectMouseMove(p.x + step.x, p.y + step.y);
      InjectButton(0, false);
      return;
    }
    case StepKind::Restore:
      if (!IsWindow(step.hwnd)) {
        char buffer[120];
        std::snprintf(buffer, sizeof buffer, "script step %d (restore): %#x is not a window", step.number,
                      static_cast<unsigned>(step.hwnd));
        Fail(buffer);
      }
      InjectSystemCommand(step.hwnd, SC_RESTORE);
      return;
  }
}

// With the clock at 100, t at 300 and steps at 150 and 250, the steps run with the clock showing
// 150 and then 250, and it ends at 300.
void HeadlessHost::AdvanceTo(std::int64_t t) {
  while (!steps_.empty() && steps_.front().at <= t) {
    Step step = std::move(steps_.front());
    // The step leaves the queue before it runs, so if its input leads back here it is not played
    // twice.
    steps_.pop_front();
    now_ = std::max(now_, step.at);
    Run(step);
  }
  now_ = std::max(now_, t);
}

// A negative deadline means there is no timer. With the clock at 100, a deadline of 400 and the
// next step at 250, the clock stops at 250 and that step runs; with no step before the deadline it
// goes to 400.
void HeadlessHost::WaitForInput(std::int64_t deadline) {
  AdvanceTo(now_);
  if (!steps_.empty() && (deadline < 0 || steps_.front().at <= deadline)) {
    AdvanceTo(steps_.front().at);
    return;
  }
  if (deadline >= 0) {
    AdvanceTo(deadline);
    return;
  }
  // Reached only with no script and no deadline. If the hook says it brought something, the wait
  // ends and the caller can look again.
  if (idle_ && idle_()) return;
  Fail("a blocking wait has nothing to wait for: no message queued, no timer and no scripted input left");
}

Surface HeadlessHost::Screen() const {
  Surface screen(screenWidth_, screenHeight_, SurfaceFormat::Colour24);
  screen.Fill(kDesktop);
  // Windows are painted from the bottom up, so that a higher one covers those below it. One with
  // no store or no rectangle is left out.
  for (HWND top : ShownTopLevelsBottomUp()) {
    std::shared_ptr<Surface> store = TopLevelPixels(top);
    RECT r;
    if (!store || !GetWindowRect(top, &r)) continue;
    screen.CopyFrom(*store, RECT{0, 0, store->Width(), store->Height()}, r.left, r.top);
  }
  return screen;
}

Surface HeadlessHost::WindowPicture(HWND hwnd) const {
  std::shared_ptr<Surface> store = TopLevelPixels(hwnd);
  RECT r;
  // A window that is not shown, or has no pixels, gives a 0 x 0 picture, so callers should check
  // the size before they read from it.
  if (!store || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &r)) return Surface(0, 0, SurfaceFormat::Colour24);
  POINT o = WindowOriginInStore(hwnd, true);
  // No bigger than the store holds.
  int width = std::min<int>(r.right - r.left, store->Width());
  // Should the window be 300 high but its store only 280, the picture is 280 high and the copy
  // stays inside the store.
  int height = std::min<int>(r.bottom - r.top, store->Height());
  Surface picture(width, height, SurfaceFormat::Colour24);
  picture.CopyFrom(*store, RECT{o.x, o.y, o.x + width, o.y + height}, 0, 0);
  return picture;
}

// The host is one static object, so each call gives the same reference, and a script queued
// through an earlier one is lost. The old window session is ended before the host is cleared and
// chosen again.
HeadlessHost& UseHeadlessHost() {
  static HeadlessHost host;
  ResetWindowSystem();
  host.Reset();
  ChooseHost(&host);
  // Our frames show their titles on this screen.
  SetCaptionTextPainter(&PaintCaptionText);
  return host;
}

}  // namespace w32
