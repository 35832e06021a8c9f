#pragma once
// The controls of the run display: the button bar along the bottom of the main window (Help, Abort,
// Stop, Tables, Scales, IndepVar, XYGraph), the "C" and "O" buttons in its top-right corner, every
// button's action, and the common way the display's dialogs and panes open and close: the opening
// button stays pressed and the bar is insensitive until the dialog's own button closes it.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kControlPanelGroup = 1;
constexpr int kControlPanelButtons = 7;

// Window side: built by the first CreateRunWindows, mapped with the plot.
void CreateRunWindowControls();
// The change-scales, ACCEPT, XY-format and independent-variable dialogs, hidden; after the plot pane,
// whose curves give the scales rows.
void CreateRunDialogs();
void MapRunWindowControls();
xl::Window CreateControlPanel(xl::Display display, xl::Window parent, xl::Visual* visual, xl::XFontStruct* font,
                              xl::Pixel borderPixel, xl::Pixel textPixel, xl::Pixel facePixel);
void ControlPanelGeometry(int& x, int& y, int& width, int& height);
// Lays the bar out again for the main window's size and keeps "C" and "O" at its right edge.
void RedrawControlPanel();
// The panes over the bar, placed again for the main window's size.
void RelayoutBarPanes();
void GetStopButtonSize(int& width, int& height);
int GetHelpButton();
int GetAbortButton();
int GetStopButton();
int GetTablesButton();
int GetScalesButton();
int GetColoursButton();
int GetConsoleButton();

// Button actions (each receives its own button number).
void DisplayHelpButton(int button);
void AbortButton(int button);
void StopButton(int button);
void TablesButton(int button);
void ScalesButton(int button);
void IndepVarButton(int button);
void XYGraphButton(int button);
void ColoursButton(int button);
void ConsoleButton(int button);
void TablesHelpButton(int button);
void TablesCancelButton(int button);
void TablesNonlinButton(int button);
void TablesEventDetButton(int button);
void TablesNumIntegrButton(int button);
void TablesValuesButton(int button);
void ConfirmAbort(int button);
void UndoAbort(int button);

// Hooks of the tables and dialogs.
// A table window was hidden or closed (only the Output window matters here).
void TableWindowHidden(int kind);
// 1 when the plot may be zoomed: no colour dialog, and no Output window outside an end-of-part hold.
int ZoomAllowed();
// Releases both buttons and makes the current group sensitive again; 0.
int ReleaseDialogButtons(int ownButton, int openingButton);
void ShowTablesHelp(int button);
// The window manager's close request of the main window during a run: Abort with its confirmation.
void MainWindowCloseRequest();
// A help window closed by the window manager while the display's own help was shown.
void DisplayHelpClosed();
// The window manager's close of the help window: the owner's Help button comes up with it.
void HelpWindowCloseRequest();
// The window manager's close of the change-scales dialog: its Cancel.
void ScalesDialogCloseRequest();
// The colour dialog's side: "C" shown pressed again; the dialog closed; ten pixels that become the
// display's colour slots and recolour every window of the display at once.
void PressColoursButton();
void ColourDialogClosed();
void ApplyColourSlots(const xl::Pixel* pixels);

// A new program run: the controls and the dialogs forgotten.
void ResetRunWindowControls();

}  // namespace tirmex
