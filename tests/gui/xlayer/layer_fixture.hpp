#pragma once
// A fixture for the window layer's tests on the headless host: a fresh window session with the
// display open, the caption setting of each test, and a way to run the script to its end while
// collecting every event XNextEvent gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_manager.hpp"

namespace tirmex_test {

using namespace tirmex::xl;

// Posted when the script is over and nothing else waits: the collection ends at it.
constexpr w32::UINT kEndOfScript = w32::WM_USER + 0x3FF;

class LayerTest : public testing::Test {
 protected:
  void SetUp() override { StartSession(20); }
  void TearDown() override {
    w32::ResetWindowSystem();
    ResetWindowLayer();
    w32::ResetProcessSettings();
  }

  // A new window session with the system caption `captionHeight` pixels high.
  void StartSession(int captionHeight) {
    host = &w32::UseHeadlessHost();
    ResetWindowLayer();
    w32::SetSystemCaptionHeight(captionHeight);
    RefreshCaptionMetrics();
    display = XOpenDisplay("");
    ASSERT_EQ(display, 1);
  }

  Window TopLevel(int x, int y, int width, int height, std::int32_t mask = 0) {
    XSetWindowAttributes a;
    a.event_mask = mask;
    return XCreateWindow(display, kRootWindow, x, y, width, height, 0, 0, 0, nullptr, CWEventMask, &a);
  }
  Window Child(Window parent, int x, int y, int width, int height, std::int32_t mask = 0, int border = 0) {
    XSetWindowAttributes a;
    a.event_mask = mask;
    return XCreateWindow(display, parent, x, y, width, height, border, 0, 0, nullptr, CWEventMask, &a);
  }
  static w32::HWND Handle(Window w) { return Table().handle[static_cast<std::size_t>(w)]; }
  static void SetMask(Window w, std::int32_t mask) {
    XSetWindowAttributes a;
    a.event_mask = mask;
    XChangeWindowAttributes(1, w, CWEventMask, &a);
  }

  // Every event XNextEvent gives until the script is over and nothing waits any more; onEach sees
  // each as it comes (XLookupString must be asked before the next event is taken).
  std::vector<XEvent> RunScript(const std::function<void(const XEvent&)>& onEach = nullptr) {
    std::vector<XEvent> events;
    host->SetIdleHook([] {
      for (Window w = 1; w < Table().nextId; ++w)
        if (IsWindowId(w) && Handle(w) != 0) return w32::PostMessageA(Handle(w), kEndOfScript, 0, 0) != 0;
      return false;
    });
    for (;;) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == static_cast<int>(kEndOfScript)) break;
      if (onEach) onEach(e);
      events.push_back(e);
    }
    host->SetIdleHook(nullptr);
    return events;
  }
  // The same, with only the events of the given types kept.
  std::vector<XEvent> RunScript(std::vector<int> types) {
    std::vector<XEvent> kept;
    for (const XEvent& e : RunScript())
      if (std::find(types.begin(), types.end(), e.type) != types.end()) kept.push_back(e);
    return kept;
  }
  static std::vector<int> Types(const std::vector<XEvent>& events) {
    std::vector<int> types;
    for (const XEvent& e : events) types.push_back(e.type);
    return types;
  }

  // A window's inside as the screen shows it: a framed window's client area, a child's whole window
  // (a bordered child's border included).
  struct Picture {
    w32::Surface pixels;
    int dx = 0, dy = 0;
    w32::COLORREF At(int x, int y) const { return pixels.Pixel(x + dx, y + dy); }
    bool operator==(const Picture& o) const {
      if (pixels.Width() != o.pixels.Width() || pixels.Height() != o.pixels.Height()) return false;
      for (int y = 0; y < pixels.Height(); ++y)
        for (int x = 0; x < pixels.Width(); ++x)
          if (pixels.Pixel(x, y) != o.pixels.Pixel(x, y)) return false;
      return true;
    }
  };
  Picture PictureOf(Window w) const {
    Picture p{host->WindowPicture(Handle(w))};
    if (IsFramedWindow(w)) GetFrameOffsets(p.dx, p.dy);
    return p;
  }
  // A shown top-level window whose first paint is over, so that drawing stays.
  Window ShownTopLevel(int width, int height, Pixel background = 0xFFFFFF) {
    XSetWindowAttributes a;
    a.background_pixel = background;
    a.event_mask = ExposureMask;
    Window w = XCreateWindow(display, kRootWindow, 0, 0, width, height, 0, 0, 0, nullptr, CWBackPixel | CWEventMask, &a);
    XMapWindow(display, w);
    RunScript();
    return w;
  }

  w32::HeadlessHost* host = nullptr;
  Display display = 0;
};

}  // namespace tirmex_test
