/*
 * Builds, places, shows and hides two small columns of buttons that lie over a button of the run
 * display's bar. Both panes use one record type and the same helpers, and the public functions
 * pass in the record of the pane they serve. Creation measures the labels, makes the window and
 * stores the button ids. An anchor button must be set as well, since placement does nothing
 * without one. Showing a pane places it against the parent's present size, and the relayout calls
 * repeat that placement later.
 */
#include "gui/app/bar_panes.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "gui/app/display_state.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;


// The order of these rows is fixed: GetConfirmButton reads id 0 and GetUndoButton id 1.
constexpr int kConfirmButtons = 2;
constexpr Bilingual kConfirmLabels[kConfirmButtons] = {{"Confirm", "Confirmer"}, {"Undo", "Regret"}};
constexpr ButtonActivateProc kConfirmActions[kConfirmButtons] = {ConfirmAbort, UndoAbort};

// Labels and actions must stay in the order of TablePaneButton, whose values index the button ids
// made from these two arrays.
constexpr Bilingual kTablePaneLabels[kTablePaneButtons] = {
    {"Help", "Aide"},         {"Cancel", "Annuler"},    {"NonlinSolv", "Solv.Nonlin."},
    {"EventDetInfo", "Info.Evèn."}, {"NumIntegr", "Intég.Num"}, {"Values", "Valeurs"}};
constexpr ButtonActivateProc kTablePaneActions[kTablePaneButtons] = {
    TablesHelpButton, TablesCancelButton, TablesNonlinButton, TablesEventDetButton, TablesNumIntegrButton,
    TablesValuesButton};

// The room a label needs beside its text: a button's bevel on each side and a little air.
constexpr int kLabelAir = 10;

// A column of panel buttons over one button of the bar.
struct ColumnPane {
  Display display = 0;
  Window parent = 0;
  XFontStruct* font = nullptr;
  Window window = 0;
  GC gc = 0;
  // While this is -1 the pane has no button to lie over, and PlaceColumnPane returns without
  // moving it.
  int anchor = -1;
  int x = 0, y = 0, width = 0, height = 0;
  int buttonHeight = 0;
  int rows = 0;
  // Ids in row order, sized for the larger pane. The Confirm pane fills the first two and the
  // others stay -1, meaning no button.
  std::array<int, kTablePaneButtons> buttons{-1, -1, -1, -1, -1, -1};
  int referenceWidth = 0, referenceHeight = 0;  // the buttons' size the pane was built for
  int raised = 1;  // the Confirm pane is framed raised, the tables pane sunken
  int shown = 0;
};
ColumnPane gConfirm;
ColumnPane gTablesPane;


// N is deduced from both arrays, so labels and actions of different lengths do not compile. rows
// must equal N, because the grid has one column and N entries.
template <std::size_t N>
Window CreateColumnPane(ColumnPane& p, int rows, int group, const Bilingual (&labels)[N],
                        const ButtonActivateProc (&actions)[N], Display display, Window parent, XFontStruct* font,
                        Colormap colormap, Pixel border, Pixel text, Pixel face) {
  p.display = display;
  p.parent = parent;
  p.font = font;
  p.rows = rows;
  p.buttonHeight = FontHeight(font) + 6;
  int stopWidth = 0, stopHeight = 0;
  GetStopButtonSize(stopWidth, stopHeight);
  // As wide as the bar's buttons, or as the widest label needs: none may run over a bevel.
  for (std::size_t i = 0; i < N; ++i) {
    const std::string label = Text(labels[i]);
    stopWidth = std::max(stopWidth, XTextWidth(font, label.c_str(), static_cast<int>(label.size())) + kLabelAir);
  }
  // With a button height of 20, two rows give a pane 45 high: 40 for the buttons and 5 for the
  // frame.
  p.height = rows * p.buttonHeight + 5;
  p.width = stopWidth + 8;
  p.window = CreateTopLevelWindow(display, parent, parent, 0, 0, p.width, p.height, 0, border, face, ExposureMask,
                                  GetDisplayVisual(), colormap, "tirmex", "Tirmex", "");
  // On failure window stays 0, and placing, showing and hiding all test for that, so a pane that
  // was not created is simply passed over.
  if (p.window == 0) return 0;
  p.gc = CreateForegroundGC(display, p.window, text, face);
  if (font != nullptr) XSetFont(display, p.gc, font->fid);
  std::array<GridLabel, N> gridLabels{};
  std::array<Pixel, N> texts{}, faces{};
  std::array<int, N> groups{};
  for (std::size_t i = 0; i < N; ++i) {
    // A label longer than the grid's fixed field is cut here and still ends with a zero byte.
    std::snprintf(gridLabels[i].data(), kGridLabelSize, "%s", Text(labels[i]).c_str());
    texts[i] = text;
    faces[i] = face;
    groups[i] = group;
  }
  // The size the grid is created with is kept because PlaceColumnPane hands it to ScaleButtonRow
  // as the base for later scaling.
  p.referenceWidth = stopWidth;
  p.referenceHeight = rows * p.buttonHeight;
  CreateButtonGrid(display, p.window, font, rows, 1, 2, 2, p.referenceWidth, p.referenceHeight, texts, faces, groups,
                   actions, gridLabels, std::span<int>(p.buttons.data(), N), GetDisplayVisual());
  return p.window;
}

// Along the bottom of the main window, over the anchor button's column.
void PlaceColumnPane(ColumnPane& p) {
  if (p.window == 0 || p.anchor < 0) return;
  Window root = 0;
  int px = 0, py = 0, parentWidth = 0, parentHeight = 0, border = 0, depth = 0;
  XGetGeometry(p.display, p.parent, &root, &px, &py, &parentWidth, &parentHeight, &border, &depth);
  // The anchor is measured afresh each time, as the bar's buttons may have been scaled since. A
  // narrower anchor does not shrink the pane below the width its labels needed.
  int ax = 0, ay = 0, aw = 0, ah = 0;
  GetButtonGeometry(p.anchor, &ax, &ay, &aw, &ah);
  aw = std::max(aw, p.referenceWidth);
  p.width = aw + 8;
  // Over its button, but inside the parent when wider than the button.
  p.x = std::max(std::min(ax + 1, parentWidth - p.width), 0);
  // Measured up from the parent's bottom edge: with a parent 400 high, a button height of 20 and
  // two rows, y is 400 - 45 - 20 - 10 = 325. One button height plus 10 stays free below the pane.
  p.y = parentHeight - p.height - p.buttonHeight - 10;
  XMoveResizeWindow(p.display, p.window, p.x, p.y, p.width, p.height);
  Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  GetDisplayColours(black, white, red, green, blue);
  DrawBevelBox(p.display, p.window, 0, 0, p.width, p.height, white, black, p.raised != 0 ? 1 : -1);
  if (p.referenceWidth > 0 && p.referenceHeight > 0)
    ScaleButtonRow(p.rows, p.buttons.data(), p.referenceWidth, p.referenceHeight, aw, p.rows * p.buttonHeight);
}

// The first placement puts the window in position before it appears; the second runs once it is
// mapped, so that the bevel is drawn on the visible window.
void ShowColumnPane(ColumnPane& p) {
  if (p.window == 0) return;
  PlaceColumnPane(p);
  XMapRaised(p.display, p.window);
  XMapSubwindows(p.display, p.window);
  p.shown = 1;
  PlaceColumnPane(p);
}

// The window, its buttons and the anchor are kept, so the pane can be shown again without being
// created again.
void HideColumnPane(ColumnPane& p) {
  if (p.window == 0) return;
  XUnmapWindow(p.display, p.window);
  p.shown = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Confirm/Undo.

Window CreateConfirmPane(Display display, Window parent, XFontStruct* font, Colormap colormap, Pixel borderPixel,
                         Pixel foreground, Pixel background) {
  gConfirm.raised = 1;
  return CreateColumnPane(gConfirm, kConfirmButtons, kConfirmGroup, kConfirmLabels, kConfirmActions, display, parent,
                          font, colormap, borderPixel, foreground, background);
}

// Only stores the button: a pane already on screen moves at its next placement.
void SetConfirmAnchor(int button) { gConfirm.anchor = button; }
void PlaceConfirmPane() { PlaceColumnPane(gConfirm); }
void RelayoutConfirmPane() { PlaceColumnPane(gConfirm); }
void ShowConfirmPane() { ShowColumnPane(gConfirm); }
void HideConfirmPane() { HideColumnPane(gConfirm); }
int GetConfirmButton() { return gConfirm.buttons[0]; }
int GetUndoButton() { return gConfirm.buttons[1]; }

// ---------------------------------------------------------------------------------------------
// Rolling-tables control pane.

Window CreateTableControlPane(Display display, Window parent, XFontStruct* font, Colormap colormap,
                              Pixel borderPixel, Pixel textPixel, Pixel backgroundPixel) {
  gTablesPane.raised = 0;
  const Window w = CreateColumnPane(gTablesPane, kTablePaneButtons, kTablePaneGroup, kTablePaneLabels,
                                    kTablePaneActions, display, parent, font, colormap, borderPixel, textPixel,
                                    backgroundPixel);
  // The table buttons start insensitive, and EnableTableButton turns them on singly.
  if (w != 0) DisableTableButtons();
  return w;
}

void SetTableControlReference(int button) { gTablesPane.anchor = button; }
void ShowTableControlPane() { ShowColumnPane(gTablesPane); }
void HideTableControlPane() { HideColumnPane(gTablesPane); }
void LayoutTableControlPane() { PlaceColumnPane(gTablesPane); }
void RelayoutTableControlPane() { PlaceColumnPane(gTablesPane); }

// For k = 3 the index is 7 - 3 = 4, the NumIntegr button, and for k = 5 it is 2. A pane not yet
// created holds -1 there, and a button that is already sensitive is left alone.
void EnableTableButton(int k) {
  // Table kinds 1 to 3 have their buttons at 4, 3 and 2.
  if (k < 3 || k > 5) return;
  const int b = gTablesPane.buttons[static_cast<std::size_t>(7 - k)];
  if (b >= 0 && IsButtonSensitive(b) == 0) SetButtonSensitive(b);
}

// Covers indices 2 to 4 only; Help, Cancel and Values keep their state.
void DisableTableButtons() {
  for (int i = kTablePaneNonlin; i <= kTablePaneNumIntegr; ++i) {
    const int b = gTablesPane.buttons[static_cast<std::size_t>(i)];
    if (b >= 0) SetButtonInsensitive(b);
  }
}

int GetTablePaneButton(int index) {
  return index >= 0 && index < kTablePaneButtons ? gTablesPane.buttons[static_cast<std::size_t>(index)] : -1;
}

// Clears the records without any window call. The anchors go back to -1 too, so each must be set
// again after the pane is recreated.
void ResetBarPanes() {
  gConfirm = ColumnPane{};
  gTablesPane = ColumnPane{};
}

}  // namespace tirmex
