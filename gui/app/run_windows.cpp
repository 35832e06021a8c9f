/*
 * Builds the button bar and the two corner buttons of the main window, and runs what each of them
 * does. An action that opens a bar dialog or pane goes through OpenFromBar, which notes the
 * opener's group in dialogGroup and makes it insensitive; the pane's or dialog's ending later
 * gives that group back and lets the opener come up. The button numbers live in gControls and
 * everything else in the shared RealTimeDisplay() state, whose flags (abortPending, tablesPaneUp,
 * colourDialogOpen, outputWindowOpen) tell what is open. CreateRunWindowControls has to run before
 * CreateRunDialogs, which takes the Stop button's width from the bar.
 */
#include "gui/app/run_windows.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "gui/app/accept_dialog.hpp"
#include "gui/app/bar_panes.hpp"
#include "gui/app/colour_dialog.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/help_texts.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/parameter_set_pane.hpp"
#include "gui/app/plot_format_dialogs.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/scales_dialog.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;


// The values index kBarLabels, kBarActions and gControls.bar alike, so the three must keep the
// same order: kTables = 3 picks "Tables", TablesButton and bar[3].
enum BarButton : int { kHelp = 0, kAbort = 1, kStop = 2, kTables = 3, kScales = 4, kIndepVar = 5, kXYGraph = 6 };
constexpr Bilingual kBarLabels[kControlPanelButtons] = {
    {"Help", "Aide"},         {"Abort", "Quitter"},   {"Stop", "Terminer"},  {"Tables", "Tableaux"},
    {"Scales", "Echelles"}, {"IndepVar", "Var.Indép"}, {"XYGraph", "Graph.XY"}};
constexpr ButtonActivateProc kBarActions[kControlPanelButtons] = {DisplayHelpButton, AbortButton,    StopButton,
                                                                   TablesButton,      ScalesButton,   IndepVarButton,
                                                                   XYGraphButton};
constexpr Bilingual kColoursLabel = {"C", "C"};
constexpr Bilingual kConsoleLabel = {"O", "R"};
// "C" and "O" are no radio buttons of the bar: each is a group of its own.
constexpr int kColoursGroup = 86;
// Making the bar's group insensitive leaves these two buttons alone, which is why ColoursButton
// and ConsoleButton switch the other corner button themselves.
constexpr int kConsoleGroup = 87;

// Button numbers as the toolkit gave them; -1 stands for a button not created, so a number is
// tested for >= 0 before most uses.
struct RunWindowControls {
  std::array<int, kControlPanelButtons> bar{-1, -1, -1, -1, -1, -1, -1};
  int colours = -1;
  int console = -1;
};
RunWindowControls gControls;

RealTimeDisplayState& D() { return RealTimeDisplay(); }

int Bar(int i) { return gControls.bar[static_cast<std::size_t>(i)]; }

// Asks the window afresh at each call, so a resize needs no bookkeeping here. Without a main
// window both sizes are 0.
void MainSize(int& W, int& H) {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  Window root = 0;
  int x = 0, y = 0, border = 0, depth = 0;
  W = H = 0;
  if (d.mainWindow != 0) XGetGeometry(c.display, d.mainWindow, &root, &x, &y, &W, &H, &border, &depth);
}

int MainFontHeight() { return D().mainFont != nullptr ? FontHeight(D().mainFont) : 0; }

// The "C" and "O" buttons keep to the main window's right edge.
void PlaceCornerButtons(int W) {
  // With W = 800 and h = 16 both buttons start at x = 772 and, being h + 5 = 21 wide, end 7 pixels
  // short of the edge. "C" covers y 4 to 25 and "O" starts at 27, which leaves a gap of 2.
  const int h = MainFontHeight();
  if (gControls.colours >= 0) MoveButton(gControls.colours, W - h - 12, 4);
  if (gControls.console >= 0) MoveButton(gControls.console, W - h - 12, h + 11);
}

// The dialog protocol's opening: the bar waits, the opener stays pressed.
void OpenFromBar(int button) {
  // The group is kept because the closing side does not know which button opened it:
  // ReleaseDialogButtons and CloseScalesDialog make sensitive whatever dialogGroup holds. Each
  // caller presses its own button right afterwards.
  RealTimeDisplayState& d = D();
  d.dialogGroup = GetButtonGroup(button);
  SetGroupInsensitive(d.dialogGroup);
  HideHelpWindow();
}

// The tables pane closes before each of its buttons acts.
void CloseTablesPane(int button) {
  // Releases both the pane's button and the Tables button that opened it. Clearing tablesPaneUp is
  // what lets TablesButton open the pane again.
  RealTimeDisplayState& d = D();
  HideTableControlPane();
  ReleaseDialogButtons(button, d.tablesOpener);
  d.tablesPaneUp = 0;
}

// The pane goes first, so the bar is sensitive again before the table window appears or
// disappears.
void ToggleTableFromPane(int button, int kind) {
  CloseTablesPane(button);
  HideHelpWindow();
  ToggleTableWindow(kind);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation.

Window CreateControlPanel(Display display, Window parent, Visual* visual, XFontStruct* font, Pixel borderPixel,
                          Pixel textPixel, Pixel facePixel) {
  // The bar is a child window holding a grid of one row and seven columns. The grid writes its
  // button numbers straight into gControls.bar; when the window cannot be made, 0 is returned and
  // those numbers stay as they were.
  int x = 0, y = 0, width = 0, height = 0;
  ControlPanelGeometry(x, y, width, height);
  const Window panel = CreateSimpleWindowEx(display, parent, x, y, width, height, 0, borderPixel, facePixel,
                                            ExposureMask, visual);
  if (panel == 0) return 0;
  SetStandardWindowProperties(display, panel, x, y, width, height, "tirmex", "Tirmex", "");
  std::array<GridLabel, kControlPanelButtons> labels{};
  std::array<Pixel, kControlPanelButtons> texts{}, faces{};
  std::array<int, kControlPanelButtons> groups{};
  for (int i = 0; i < kControlPanelButtons; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    // A label longer than kGridLabelSize - 1 bytes is cut, and stays terminated.
    std::snprintf(labels[k].data(), kGridLabelSize, "%s", Text(kBarLabels[i]).c_str());
    texts[k] = textPixel;
    faces[k] = facePixel;
    // One group for all seven, so that a single SetGroupInsensitive call stops the whole bar.
    groups[k] = kControlPanelGroup;
  }
  const int h = font != nullptr ? FontHeight(font) : 0;
  CreateButtonGrid(display, panel, font, 1, kControlPanelButtons, 2, 2, width - 8, h + 4, texts, faces, groups,
                   kBarActions, labels, gControls.bar, visual);
  return panel;
}

// For a main window of 800 by 600 and a font height of 16 this gives x = 3, y = 569, width = 796
// and height = 28: the bar ends 3 pixels above the bottom and 1 pixel short of the right edge.
void ControlPanelGeometry(int& x, int& y, int& width, int& height) {
  int W = 0, H = 0;
  MainSize(W, H);
  const int h = MainFontHeight();
  x = 3;
  y = H - h - 15;
  width = W - 4;
  height = h + 12;
}

void CreateRunWindowControls() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  const Pixel black = d.black[0], grey80 = d.grey80[0];
  d.controlPanel = CreateControlPanel(c.display, d.mainWindow, GetDisplayVisual(), d.mainFont, black, black, grey80);
  // The Stop button's number exists only once the grid has been created, so this cannot move above
  // the line before it.
  SetStopButton(Bar(kStop));
  int W = 0, H = 0;
  MainSize(W, H);
  const int h = MainFontHeight();
  // Position and size repeat the arithmetic of PlaceCornerButtons; if the two differ, the buttons
  // jump at the first RedrawControlPanel.
  gControls.colours = CreatePanelButton(c.display, d.mainWindow, d.mainFont, W - h - 12, 4, h + 5, h + 5, black, grey80,
                                        Text(kColoursLabel).c_str(), ColoursButton, GetDisplayVisual());
  gControls.console = CreatePanelButton(c.display, d.mainWindow, d.mainFont, W - h - 12, h + 11, h + 5, h + 5, black,
                                        grey80, Text(kConsoleLabel).c_str(), ConsoleButton, GetDisplayVisual());
  if (gControls.colours >= 0) SetButtonGroup(gControls.colours, kColoursGroup);
  if (gControls.console >= 0) SetButtonGroup(gControls.console, kConsoleGroup);
  // AbortButton and TablesButton test these two handles for 0 before they open anything.
  d.tablesPane = CreateTableControlPane(c.display, d.mainWindow, d.mainFont, c.colormap, black, black, grey80);
  d.confirmPane = CreateConfirmPane(c.display, d.mainWindow, d.mainFont, c.colormap, black, black, grey80);
}

void CreateRunDialogs() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  const Pixel black = d.black[0], grey80 = d.grey80[0];
  int listBox = -1;
  CreateScalesDialog(c.display, c.root, d.mainWindow, d.mainFont, c.colormap, black, black, grey80, &listBox);
  // A description without ACCEPT parameters has no use for the dialog.
  const char* names[kAcceptParameters] = {};
  double values[kAcceptParameters] = {};
  // Just the count is of use here; the names and values are fetched because the call fills them,
  // and then dropped.
  if (GetDisplayParameters(names, values) > 0) {
    int count = 0;
    CreateAcceptDialog(c.display, c.root, d.mainWindow, d.mainFont, c.colormap, black, black, grey80, &listBox,
                       &count);
    CreateParameterSetPane(c.display, c.root, d.mainWindow, d.mainFont, c.colormap, black, black, grey80);
  }
  int stopWidth = 0, stopHeight = 0;
  // Both format dialogs are given the Stop button's width. Before the bar exists that width would
  // be 0.
  GetStopButtonSize(stopWidth, stopHeight);
  CreateXYFormatDialog(c.display, d.mainWindow, d.mainFont, c.colormap, black, black, grey80, stopWidth);
  CreateIndepVarDialog(c.display, d.mainWindow, d.mainFont, c.colormap, black, black, grey80, stopWidth);
}

void MapRunWindowControls() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  if (d.controlPanel != 0) {
    XMapWindow(c.display, d.controlPanel);
    // Mapping a window does not map its children, so the bar's buttons need a call of their own.
    XMapSubwindows(c.display, d.controlPanel);
  }
  MapButton(gControls.colours);
  MapButton(gControls.console);
}

void RedrawControlPanel() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  if (d.controlPanel == 0) return;
  int x = 0, y = 0, width = 0, height = 0;
  ControlPanelGeometry(x, y, width, height);
  // The bar is moved before its buttons are laid out, and both use the same geometry, so the
  // buttons fill the new width.
  XMoveResizeWindow(c.display, d.controlPanel, x, y, width, height);
  Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  GetDisplayColours(black, white, red, green, blue);
  // Drawn on the main window one pixel outside the bar on each side; under the bar's own window it
  // would be hidden.
  DrawBevelBox(c.display, d.mainWindow, x - 1, y - 1, width + 2, height + 2, white, black, -1);
  // The grid is addressed by its first button, the Help button.
  if (Bar(0) >= 0) LayoutButtonGrid(gControls.bar[0], 1, kControlPanelButtons, 2, 2, width - 4, height - 4);
  int W = 0, H = 0;
  MainSize(W, H);
  PlaceCornerButtons(W);
}

void RelayoutBarPanes() {
  // Two separate tests rather than a choice: the close box can bring up the abort question while
  // the tables pane is up.
  RealTimeDisplayState& d = D();
  if (d.abortPending != 0) RelayoutConfirmPane();
  if (d.tablesPaneUp != 0) RelayoutTableControlPane();
}

// Gives 0 by 0 while there is no Stop button.
void GetStopButtonSize(int& width, int& height) {
  int x = 0, y = 0;
  width = height = 0;
  if (Bar(kStop) >= 0) GetButtonGeometry(Bar(kStop), &x, &y, &width, &height);
}

int GetHelpButton() { return Bar(kHelp); }
int GetAbortButton() { return Bar(kAbort); }
int GetStopButton() { return Bar(kStop); }
int GetTablesButton() { return Bar(kTables); }
int GetScalesButton() { return Bar(kScales); }
int GetColoursButton() { return gControls.colours; }
int GetConsoleButton() { return gControls.console; }

// ---------------------------------------------------------------------------------------------
// The bar's buttons.

void DisplayHelpButton(int button) {
  // The same call shows the text or takes it away. The button comes up at once, so help does not
  // hold the bar as a dialog does.
  ToggleHelp(button, D().continueMode != 0 ? kDisplayContinueHelp : kDisplayHelp);
  ReleasePanelButton(button);
}

void AbortButton(int button) {
  RealTimeDisplayState& d = D();
  // A display already left, or an abort already waiting, asks nothing more.
  if (d.leave != 0 || d.abortPending != 0 || d.confirmPane == 0) {
    // While the question is up this button is its opener and has to stay pressed. In the other
    // cases nothing was opened, so it comes up again.
    if (d.abortPending == 0) ReleasePanelButton(button);
    return;
  }
  OpenFromBar(button);
  PressPanelButton(button);
  // UndoAbort and ConfirmAbort release this button, since they are called with the pane's own
  // button number.
  d.confirmOpener = button;
  // The question stands over the main window's bar: the window comes to the front with it, above an
  // Output window lying over the bar (the close box asks while one covers it).
  XRaiseWindow(Connection().display, d.mainWindow);
  SetConfirmAnchor(button);
  ShowConfirmPane();
  // From here a further press is ignored, RelayoutBarPanes places the pane again after a resize,
  // and ConfirmAbort accepts an answer.
  d.abortPending = 1;
}

void StopButton(int button) {
  // A display being left takes no second stop. With continueMode 1 the wait ends at once;
  // otherwise the editor's unsaved text is asked about first, and Cancel there leaves the run
  // going. A stop sets RunStatus to 0, where an abort sets -1.
  RealTimeDisplayState& d = D();
  if (d.leave != 0) {
    ReleasePanelButton(button);
    return;
  }
  d.stopPressed = 1;
  if (d.continueMode == 1) {
    d.leave = 1;
    if (IsHelpShown() != 0) HideHelpWindow();
    ClearButtonFace(button);
    // The old label is cleared first, or the new one would be drawn over it. The literal is UTF-8
    // and the window texts are Latin-1: unconverted, the "ê" would show as two characters.
    ButtonSetLabel(button, platform::Latin1FromUtf8(GetLanguage() == 1 ? "Arrêter" : "Stop").c_str());
    DrawButtonLabel(button);
  } else if (SaveEditsBeforeClose() != 0) {
    d.leave = 1;
    d.RunStatus = 0;
  }
  ReleasePanelButton(button);
}

void TablesButton(int button) {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  // A press while the pane is up changes nothing: the button is already its pressed opener.
  if (d.tablesPaneUp != 0 || d.tablesPane == 0) return;
  OpenFromBar(button);
  PressPanelButton(button);
  d.tablesOpener = button;
  XRaiseWindow(c.display, d.mainWindow);
  SetTableControlReference(button);
  ShowTableControlPane();
  d.tablesPaneUp = 1;
}

void ScalesButton(int button) {
  // No test for an open dialog is needed, because OpenScalesDialog checks scalesDialogUp itself.
  // The group taken here comes back in CloseScalesDialog.
  OpenFromBar(button);
  PressPanelButton(button);
  OpenScalesDialog(button);
}

void IndepVarButton(int button) {
  if (D().indepVarDialogUp != 0) return;
  OpenFromBar(button);
  PressPanelButton(button);
  OpenIndepVarDialog(button);
}

void XYGraphButton(int button) {
  if (D().xyFormatDialogUp != 0) return;
  OpenFromBar(button);
  PressPanelButton(button);
  OpenXYFormatDialog(button);
}

void ColoursButton(int button) {
  RealTimeDisplayState& d = D();
  // The colours are tried on a still display: the bar, "O" and the zoom wait meanwhile.
  d.dialogGroup = GetButtonGroup(Bar(kStop));
  // The group comes from Stop, not from "C": it is the bar that has to wait, and
  // ColourDialogClosed gives back what dialogGroup names.
  SetGroupInsensitive(d.dialogGroup);
  if (gControls.console >= 0) SetButtonInsensitive(gControls.console);
  DisableZoomButtons();
  // A toggle, so it is called just for a running display; on a paused one it would resume it.
  if (d.paused == 0) TogglePauseDisplay();
  OpenColorDialog(button);
  d.colourDialogOpen = 1;
}

// Acts as a switch: with the Output window open a press hands over to ToggleTableWindow, and the
// undoing of the steps below is done in TableWindowHidden.
void ConsoleButton(int button) {
  RealTimeDisplayState& d = D();
  if (d.outputWindowOpen != 0) {
    ToggleTableWindow(kOutputTable);
    return;
  }
  if (d.paused == 0) TogglePauseDisplay();
  // Set before the window is opened: if that fails, TableWindowHidden is called to undo the pause
  // and the insensitive buttons, and it stops early when the flag is 0.
  d.outputWindowOpen = 1;
  // During an end-of-part hold "C" and the zoom stay usable. TableWindowHidden repeats this test
  // so that it gives back what was taken here.
  if (d.endOfPartHold == 0 && gControls.colours >= 0) SetButtonInsensitive(gControls.colours);
  if (d.endOfPartHold == 0) DisableZoomButtons();
  if (OpenOutputWindow() == 0)
    TableWindowHidden(kOutputTable);
  else
    ReleasePanelButton(button);
}

// ---------------------------------------------------------------------------------------------
// The panes' buttons.

void TablesHelpButton(int button) {
  CloseTablesPane(button);
  ShowTablesHelp(button);
}

void TablesCancelButton(int button) {
  CloseTablesPane(button);
  FocusMainWindow();
}

void TablesNonlinButton(int button) { ToggleTableFromPane(button, kSolverTable); }
void TablesEventDetButton(int button) { ToggleTableFromPane(button, kEventTable); }
void TablesNumIntegrButton(int button) { ToggleTableFromPane(button, kIntegrationTable); }
void TablesValuesButton(int button) { ToggleTableFromPane(button, kValuesTable); }

void UndoAbort(int button) {
  // Takes back what AbortButton did and leaves the leave flag alone, so the run goes on.
  // ConfirmAbort also ends here when the save question is cancelled.
  RealTimeDisplayState& d = D();
  HideConfirmPane();
  ReleaseDialogButtons(button, d.confirmOpener);
  d.abortPending = 0;
  FocusMainWindow();
}

void ConfirmAbort(int button) {
  RealTimeDisplayState& d = D();
  // An answer counts only while the question stands; a second press, or one after the display is
  // being left, does nothing.
  if (d.leave != 0 || d.abortPending == 0) return;
  // Closing the windows would drop the editor's unsaved text: its question comes first, and
  // Cancel keeps the run going as Undo does.
  if (SaveEditsBeforeClose() == 0) {
    UndoAbort(button);
    return;
  }
  HideConfirmPane();
  // The same tidying as in UndoAbort, but without handing the keyboard to the main window, as the
  // display is now being left.
  ReleaseDialogButtons(button, d.confirmOpener);
  d.abortPending = 0;
  d.leave = 1;
  d.RunStatus = -1;
}

// ---------------------------------------------------------------------------------------------
// Hooks.

void TableWindowHidden(int kind) {
  if (kind != kOutputTable) return;
  RealTimeDisplayState& d = D();
  // In countdown mode OutputWindowClosed takes over, and none of the run's buttons or its pause is
  // touched.
  if (IsCountdownMode() != 0) {
    OutputWindowClosed();
    return;
  }
  if (gControls.console >= 0) ReleasePanelButton(gControls.console);
  if (d.outputWindowOpen == 0) return;
  // Cleared before the rest is given back, so that a second report of the same closing stops above
  // and cannot resume a display paused since.
  d.outputWindowOpen = 0;
  if (d.endOfPartHold == 0 && gControls.colours >= 0) SetButtonSensitive(gControls.colours);
  if (d.endOfPartHold == 0) EnableZoomButtons();
  if (d.paused != 0) TogglePauseDisplay();
  FocusMainWindow();
}

int ZoomAllowed() {
  const RealTimeDisplayState& d = D();
  // With the Output window open the answer is 0 in a running part and 1 during an end-of-part
  // hold; an open colour dialog makes it 0 in both.
  return d.colourDialogOpen == 0 && (d.outputWindowOpen == 0 || d.endOfPartHold != 0) ? 1 : 0;
}

// Relies on dialogGroup still naming the group that the opening made insensitive, so a new opener
// must set it as OpenFromBar does.
int ReleaseDialogButtons(int ownButton, int openingButton) {
  ReleasePanelButton(openingButton);
  ReleasePanelButton(ownButton);
  SetGroupSensitive(D().dialogGroup);
  return 0;
}

void ShowTablesHelp(int button) { ToggleHelp(button, kTablesHelp); }

void MainWindowCloseRequest() {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  // An icon is restored first so that the question can be seen. Otherwise an end-of-session
  // countdown may take the request, and a non-zero answer ends it here; what remains acts like a
  // press of Abort.
  if (GetIconified() != 0)
    XMapRaised(c.display, d.mainWindow);
  else if (EndSessionCountdownOnClose() != 0)
    return;
  if (Bar(kAbort) >= 0) AbortButton(Bar(kAbort));
}

void DisplayHelpClosed() {
  // The text is still shown at this point, so the toggle behind the button takes it away.
  if (Bar(kHelp) >= 0) DisplayHelpButton(Bar(kHelp));
}

void HelpWindowCloseRequest() {
  // The help text's owner decides: its own Help button must come up with the window.
  const int owner = GetHelpOwnerShown();
  if (owner >= 0 && owner == GetScalesDialogFirstButton())
    ScalesHelpClosed();
  else if (owner >= 0 && owner == GetAcceptDialogFirstButton())
    AcceptHelpClosed();
  else if (owner >= 0 && owner == GetParameterSetHelpButton())
    ParameterSetHelpClosed();
  else
    HideHelpWindow();
}

void ScalesDialogCloseRequest() {
  // Cancel follows Help in the dialog's button row, hence first + 1. Without buttons the dialog is
  // just closed.
  const int first = GetScalesDialogFirstButton();
  if (first >= 0)
    ScalesCancel(first + 1);
  else
    CloseScalesDialog();
}

void PressColoursButton() { PressPanelButton(gControls.colours); }

// Undoes ColoursButton step by step. A paused display is resumed here even when it was already
// paused before the dialog opened.
void ColourDialogClosed() {
  RealTimeDisplayState& d = D();
  ReleasePanelButton(gControls.colours);
  SetGroupSensitive(d.dialogGroup);
  if (gControls.console >= 0) SetButtonSensitive(gControls.console);
  EnableZoomButtons();
  d.colourDialogOpen = 0;
  if (d.paused != 0) TogglePauseDisplay();
  FocusMainWindow();
}

// The caller's array must hold kColourSlotCount pixels, which are copied. Slot 0 is the window and
// label background, 1 the main foreground, 2 the canvas, 3 the grid and 4 onwards the curves. The
// colours are stored before anything is redrawn, so the drawing finds the new ones.
void ApplyColourSlots(const xl::Pixel* pixels) {
  RealTimeDisplayState& d = D();
  DisplayConnection& c = Connection();
  ColourSlots& slots = DisplayColourSlots();
  for (int i = 0; i < kColourSlotCount; ++i) slots.pixels[static_cast<std::size_t>(i)] = pixels[i];
  const auto slot = [&slots](int i) { return slots.pixels[static_cast<std::size_t>(i)]; };
  PlotColours colours;
  colours.windowBackground = colours.labelBackground = slot(0);
  colours.canvasBackground = slot(2);
  colours.grid = slot(3);
  // Curve 0 takes slot 4 and curve 2 slot 6, so there must be at least 4 + kPlotCurves slots.
  for (int i = 0; i < kPlotCurves; ++i) colours.curves[static_cast<std::size_t>(i)] = slot(4 + i);
  SetPlotColours(colours);
  if (d.mainWindow != 0) {
    XSetWindowBackground(c.display, d.mainWindow, slot(0));
    if (d.mainGc != 0) {
      XSetBackground(c.display, d.mainGc, slot(0));
      XSetForeground(c.display, d.mainGc, slot(1));
    }
    // A new window background changes nothing on the screen until the window is cleared, and
    // clearing wipes the contents, which are then drawn again.
    XClearWindow(c.display, d.mainWindow);
    RedrawMainWindow();
  }
  if (d.plotPane != 0) {
    FillPlotCanvas(slot(2));
    RedrawPlot();
  }
  const ScalesDialogState& scales = ScalesDialog();
  // A closed dialog can be left alone: FillScaleRows asks for the curve colours again at the next
  // opening.
  if (d.scalesDialogUp != 0 && scales.listBox >= 0) {
    for (int i = 0; i < kPlotCurves; ++i) SetListBoxRowColor(scales.listBox, i, slot(4 + i));
    RedrawListBox(scales.listBox);
  }
  RecolourIndepVarButtons();
  RecolourXYFormatButtons();
  SetZoomColours(slot(0), slot(2), slot(3));
}

void ResetRunWindowControls() {
  // Puts every button number back to -1, so that the tests for >= 0 hold until the controls are
  // created again.
  gControls = RunWindowControls{};
  ResetBarPanes();
  ResetScalesDialog();
  ResetListDialogs();
  ResetPlotFormatDialogs();
  ResetAcceptDialog();
  ResetParameterSetPane();
  ResetColorDialog();
}

}  // namespace tirmex
