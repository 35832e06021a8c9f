#pragma once
// The two small panes the run display pops up over a button of its button bar: the Confirm/Undo
// pane that stands in for Abort until the user decides, and the rolling-tables control pane with
// Help, Cancel and one button per table. Both are columns of panel buttons as wide as the bar's
// buttons, lying along the bottom of the main window over the button they cover, and are placed
// again whenever the main window changes size.
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kConfirmGroup = 84;
constexpr int kTablePaneGroup = 85;

// ---- Confirm/Undo ----
xl::Window CreateConfirmPane(xl::Display display, xl::Window parent, xl::XFontStruct* font, xl::Colormap colormap,
                             xl::Pixel borderPixel, xl::Pixel foreground, xl::Pixel background);
void SetConfirmAnchor(int button);
void PlaceConfirmPane();
void RelayoutConfirmPane();
void ShowConfirmPane();
void HideConfirmPane();
// The Confirm and Undo buttons (-1 before the pane exists).
int GetConfirmButton();
int GetUndoButton();

// ---- Rolling-tables control pane ----
enum TablePaneButton : int {
  kTablePaneHelp = 0,
  kTablePaneCancel = 1,
  kTablePaneNonlin = 2,
  kTablePaneEventDet = 3,
  kTablePaneNumIntegr = 4,
  kTablePaneValues = 5,
};
constexpr int kTablePaneButtons = 6;
xl::Window CreateTableControlPane(xl::Display display, xl::Window parent, xl::XFontStruct* font,
                                  xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                                  xl::Pixel backgroundPixel);
void SetTableControlReference(int button);
void ShowTableControlPane();
void HideTableControlPane();
void LayoutTableControlPane();
void RelayoutTableControlPane();
// k = table kind + 2: 3 NumIntegr, 4 EventDetInfo, 5 NonlinSolv; any other k does nothing.
void EnableTableButton(int k);
void DisableTableButtons();
int GetTablePaneButton(int index);

// A new program run: both panes forgotten.
void ResetBarPanes();

}  // namespace tirmex
