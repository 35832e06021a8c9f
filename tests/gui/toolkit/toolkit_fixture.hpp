#pragma once
// The toolkit's tests: a fresh window session on the headless host with the colour base allocated,
// the toolkit's tables empty, a font, a shown parent window, and input given through the host's
// script (a pointer move before each press) with every event offered to the buttons first.
#include <string>
#include <vector>

#include "gui/display/colour_base.hpp"
#include "gui/display/window_state.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/check_boxes.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/menus.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/row_pixmaps.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/toolkit/text_panes.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/display_connection.hpp"
#include "gui/xlayer/layer_fixture.hpp"

namespace tirmex_test {

// What the test callbacks saw, in order ("activate 3", "input 1 5 0 ''", "draw 2").
inline std::vector<std::string>& CallbackLog() {
  static std::vector<std::string> log;
  return log;
}

class ToolkitTest : public LayerTest {
 protected:
  struct ScreenXY {
    int x, y;
  };
  void SetUp() override {
    LayerTest::SetUp();
    ResetAll();
    tirmex::CreatePrivateColormap(display, 0, 0, DefaultVisual(display, 0));
    CallbackLog().clear();
    font = XLoadQueryFont(display, "fixedsys");
  }
  void TearDown() override {
    XFreeFont(display, font);
    ResetAll();
    LayerTest::TearDown();
  }
  static void ResetAll() {
    tirmex::ResetPushButtons();
    tirmex::ResetPanelButtons();
    tirmex::ResetRowPixmaps();
    tirmex::ResetTextPanes();
    tirmex::ResetTextFields();
    tirmex::ResetCheckBoxes();
    tirmex::ResetListBoxes();
    tirmex::ResetMenus();
    tirmex::ResetColourBase();
    tirmex::ResetWindowState();
    tirmex::ResetDisplayConnection();
    tirmex::ResetDiagnostics();
  }
  static Pixel Grey(const char* name) { return tirmex::GetColorPixel(name); }

  // Runs the script to its end, every event offered to the buttons.
  void Pump() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      tirmex::ButtonDispatchEvent(&copy);
    });
  }
  // A screen point at (x, y) inside a window (inside a bordered child's border).
  ScreenXY ScreenPoint(Window w, int x, int y) const {
    w32::POINT p{x + (HasBorder(w) ? CurrentBorderWidth() : 0), y + (HasBorder(w) ? CurrentBorderWidth() : 0)};
    w32::ClientToScreen(Handle(w), &p);
    return {p.x, p.y};
  }
  // A click of the left button inside a button's window, then the script runs.
  void ClickButton(int button, int x = 5, int y = 5) {
    const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(button), x, y);
    clock_ += 100;
    ASSERT_TRUE(host->Click(clock_, p.x, p.y)) << host->Refusal();
    Pump();
  }
  // The pixel at (x, y) inside a bordered child (its border outside).
  w32::COLORREF Inside(Window w, int x, int y) const { return PictureOf(w).At(x + 2, y + 2); }

  XFontStruct* font = nullptr;
  std::int64_t clock_ = 0;
};

}  // namespace tirmex_test
