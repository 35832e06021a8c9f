// Panel buttons and button grids.
#include "gui/toolkit/panel_buttons.hpp"

#include <algorithm>
#include <cstring>

#include "gui/display/colour_base.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// Greys shared by the drawing and input callbacks of the panel buttons. Each creation fills them,
// and the bevel calls read them at drawing time, so buttons made earlier are drawn with the latest
// lookup too. Sunken and raised differ in the order of the two greys: light above and left raises
// a button, shadow there sinks it.
PanelColours gPanel;

void LookUpPanelColours() {
  gPanel.shadow = GetColorPixel("grey50");
  gPanel.light = GetColorPixel("grey95");
  gPanel.insensitive = GetColorPixel("grey90");
}

}  // namespace

const PanelColours& PanelButtonColours() { return gPanel; }

int CreatePanelButton(Display display, Window parent, XFontStruct* font, int x, int y, int width, int height,
                      Pixel textPixel, Pixel facePixel, const char* label, ButtonActivateProc activate,
                      Visual* visual) {
  // The greys come first because the insensitive colour is copied into the button's record below.
  LookUpPanelColours();
  const GC gc = CreateForegroundGC(display, parent, textPixel, facePixel);
  if (font != nullptr) XSetFont(display, gc, font);
  const int b = ButtonCreate(display, parent, x, y, width, height, facePixel, facePixel, kPanelButtonEventMask, visual);
  if (b < 0) {
    // No button keeps the context, so it goes back: failures cannot use the contexts up.
    XFreeGC(display, gc);
    return -1;
  }
  ButtonSetLabel(b, label);
  // The context must be in the record before the colour and font setters run, since they write
  // through it to the server.
  SetButtonGC(b, gc);
  SetButtonTextColor(b, textPixel);
  SetButtonBackground(b, facePixel);
  SetButtonInsensitiveColor(b, gPanel.insensitive);
  SetButtonFont(b, font);
  SetButtonCallbacks(b, DrawPanelButton, PanelButtonInput, activate);
  return b;
}

namespace {

// Cell k of a grid, taken row by row: its button's place and size.
struct GridCell {
  int x = 0, y = 0, width = 0, height = 0;
};
// Integer division drops the remainder, so the right and lower edges may stay unused. With width
// 100 and 3 columns a cell is 33 wide: buttons start at x, x + 33 and x + 66, each 31 wide, and
// the last pixel is left over. The 2-pixel gap is dropped along a direction that has a single
// cell.
GridCell CellOfGrid(int k, int rows, int columns, int x, int y, int width, int height) {
  const int cellWidth = width / columns, cellHeight = height / rows;
  const int row = k / columns, column = k % columns;
  return {x + column * cellWidth, y + row * cellHeight, columns > 1 ? cellWidth - 2 : cellWidth,
          rows > 1 ? cellHeight - 2 : cellHeight};
}

}  // namespace

void CreateButtonGrid(Display display, Window parent, XFontStruct* font, int rows, int columns, int x, int y,
                      int width, int height, std::span<const Pixel> textPixels, std::span<const Pixel> facePixels,
                      std::span<const int> groups, std::span<const ButtonActivateProc> activates,
                      std::span<const GridLabel> labels, std::span<int> out, Visual* visual) {
  if (rows <= 0 || columns <= 0) return;
  // The product is taken in size_t, so large row and column counts cannot overflow an int. Entries
  // of out beyond the grid are left as they were.
  const std::size_t cells = std::min(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), out.size());
  const std::size_t given = std::min({textPixels.size(), facePixels.size(), groups.size(), activates.size(),
                                      labels.size()});
  for (std::size_t k = 0; k < cells; ++k) {
    // The entry is set before any skip, so a cell without a button still reads -1.
    out[k] = -1;
    if (k >= given) continue;
    // A cell's label is ended within its entry, whatever the caller left in it.
    GridLabel label = labels[k];
    label.back() = '\0';
    if (label[0] == '\0') continue;
    const GridCell c = CellOfGrid(static_cast<int>(k), rows, columns, x, y, width, height);
    out[k] = CreatePanelButton(display, parent, font, c.x, c.y, c.width, c.height, textPixels[k], facePixels[k],
                               label.data(), activates[k], visual);
    // A failed creation gives -1 here, which SetButtonGroup ignores.
    SetButtonGroup(out[k], groups[k]);
  }
}

void PlaceButtonGrid(std::span<const int> buttons, int rows, int columns, int x, int y, int width, int height) {
  if (rows <= 0 || columns <= 0) return;
  const std::size_t cells = std::min(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), buttons.size());
  for (std::size_t k = 0; k < cells; ++k) {
    if (buttons[k] < 0) continue;
    const GridCell c = CellOfGrid(static_cast<int>(k), rows, columns, x, y, width, height);
    // Rebasing, not moving, makes the new rectangle the one later scaling starts from.
    RebaseButton(buttons[k], c.x, c.y, c.width, c.height);
  }
}

// The reference size must be the one the buttons were created or last rebased for, because
// ScaleButton starts from that geometry. Going from 400 to 600 wide gives 1.5, so x 10 becomes 15,
// and repeating the call changes nothing further.
void ScaleButtonRow(int n, const int* buttons, int referenceWidth, int referenceHeight, int newWidth, int newHeight) {
  if (buttons == nullptr || referenceWidth == 0 || referenceHeight == 0) return;
  const float fx = static_cast<float>(newWidth) / static_cast<float>(referenceWidth);
  const float fy = static_cast<float>(newHeight) / static_cast<float>(referenceHeight);
  for (int i = 0; i < n; ++i) ScaleButton(buttons[i], fx, fy, fx, fy);
}

void PanelButtonInput(Display display, int button, XEvent* event, KeySym, const char*) {
  if (event == nullptr || event->type != ButtonPress || IsButtonSensitive(button) == 0) return;
  const int group = GetButtonGroup(button);
  // The rest of the group is raised and its state cleared before this button sinks, which keeps
  // one button pressed per group.
  RedrawGroupExcept(button, group, gPanel.light, gPanel.shadow);
  SetGroupStateExcept(button, group, 0);
  SetButtonState(button, 1);
  DrawButtonBevel(button, gPanel.shadow, gPanel.light);
  XFlush(display);
  // Activation comes last, on a finished and flushed display, so an action that releases its own
  // button has the final word on state and bevel.
  ActivateButton(button);
}

void DrawPanelButton(Display, int button, XEvent* event) {
  // A nonzero count announces more exposures to come; the whole button is drawn once, at the last
  // of them.
  if (event == nullptr || event->type != Expose || event->xexpose.count != 0) return;
  if (GetButtonState(button) == 1)
    DrawButtonBevel(button, gPanel.shadow, gPanel.light);
  else
    DrawButtonBevel(button, gPanel.light, gPanel.shadow);
  // The bevel leaves its own grey as the context's foreground, so the text colour is set again
  // before the label. SetButtonForeground swaps in the insensitive colour when needed.
  SetButtonForeground(button, GetButtonTextColor(button));
  DrawButtonLabel(button);
}

// Other buttons of the group keep their state and bevel, unlike after a user's press.
void PressPanelButton(int button) {
  if (FindButton(button) == nullptr) return;
  SetButtonState(button, 1);
  DrawButtonBevel(button, gPanel.shadow, gPanel.light);
}

void ReleasePanelButton(int button) {
  if (FindButton(button) == nullptr) return;
  SetButtonState(button, 0);
  DrawButtonBevel(button, gPanel.light, gPanel.shadow);
}

// Bevels drawn before the next creation would use pixel 0 for both greys.
void ResetPanelButtons() { gPanel = PanelColours{}; }

}  // namespace tirmex
