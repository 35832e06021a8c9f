#pragma once
// The connection the program's windows are made on, which the display's start-up opens: the display,
// its default screen and root, the visual and depth every window creator takes, the colormap, black
// and white, and the program's words (for "-geom", "-icon" and the window manager's command). Until
// the display is opened its fields keep their initial values (all 0).
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

struct DisplayConnection {
  xl::Display display = 0;
  int screen = 0;
  xl::Window root = 0;
  xl::Visual* visual = nullptr;
  int depth = 0;
  xl::Colormap colormap = 0;
  xl::Pixel blackPixel = 0;
  xl::Pixel whitePixel = 0;
  int argc = 0;
  xl::ArgvSlots argv{};
};
DisplayConnection& Connection();
// What every window creator takes.
int GetDisplayDepth();
// A new program run: every field at its initial value.
void ResetDisplayConnection();

}  // namespace tirmex
