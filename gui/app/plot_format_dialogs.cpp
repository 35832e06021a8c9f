/*
 * Runs two small pop-up dialogs, one for how the plot curves are drawn and one for which curve
 * serves as the x axis. Both are built by the same helpers and placed over the bar button that
 * opened them. Changes act on the curve store or plot pane at once, so OK merely closes, while
 * Cancel first puts back a snapshot taken at opening and then takes the OK path. A dialog has to
 * be created, then given its anchor button, before it can be shown. The zoom is suspended while a
 * dialog is up and resumed on closing.
 */
#include "gui/app/plot_format_dialogs.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {

using namespace xl;
namespace {

// ---------------------------------------------------------------------------------------------
// Saved formats of the curve store.

struct SavedFormats {
  // Indexed by curve number like the store's curves; filled from 0 to maxCurve when the XY dialog
  // opens, and read back by its Cancel.
  std::array<int, kPlotCurves> style{}, visible{};
  int xCurve = 0;
  // The curve the XY dialog's action buttons work on: a number from 1, or one of the two constants
  // for all and none. It outlives the dialog and goes back to none at the next SaveCurveFormats.
  int selection = kNoCurveSelected;
};
SavedFormats gSaved;

// The store follows the plot pane's x axis and ranges even before the first point is drawn.
CurveStoreRecord& SyncedStore() {
  SyncCurveScales();
  return CurveStore();
}

// The order matters: the clearing wipes the grid too, so the grid comes back first and the curves
// are drawn over it.
void RedrawStoredCurves() {
  ClearPlotCanvas();
  DrawPlotGrid();
  RedrawCurves();
  RedrawZoomViews();
}

// ---------------------------------------------------------------------------------------------
// The two dialogs share one build: a row of five selection buttons, OK and Cancel, and a column of
// action buttons, all over the anchor button of the bar.

constexpr int kSelectionButtons = 5;
// Sizes the column arrays here and in BuildSmallDialog, which copies its labels without a bounds
// check: a dialog with more action buttons needs this raised first.
constexpr int kMaxColumnButtons = 6;

// One dialog's windows, measures and button handles. The defaults mean "not built": window 0 and
// anchor -1 make the placing code return at once.
struct SmallDialog {
  xl::Display display = 0;
  xl::Window window = 0;
  xl::Window mainWindow = 0;
  xl::GC gc = 0;
  xl::XFontStruct* font = nullptr;
  int w0 = 0, r = 0;  // w0: the buttons' width the dialog was built for
  int columnRows = 0;  // 6 for the XY format, 2 for the independent variable
  int bottomGap = 0;   // the rows' distance to the main window's bottom
  // The bar button the dialog stands over; negative until one is set, and PlaceSmallDialog does
  // nothing until then.
  int anchor = -1;
  // Set by ShowSmallDialog and cleared by the OK handlers, not by CloseSmallDialog; the
  // recolouring uses it to decide whether to place the dialog again.
  int shown = 0;
  // The index is the curve number for 1 to 4; index 0 is the "all" button of one dialog and the
  // "X" button of the other.
  std::array<int, kSelectionButtons> selection{};
  std::array<int, 2> okCancel{};
  // In the order of the labels given at creation; the independent-variable dialog fills the first
  // 2 and leaves the rest 0.
  std::array<int, kMaxColumnButtons> column{};
  // The selection row, the OK row and the column, plus 10 pixels of margin. With r = 20 the XY
  // dialog gets (2 + 6) * 20 + 10 = 170 and the other (2 + 2) * 20 + 10 = 90.
  int height() const { return (2 + columnRows) * r + 10; }
};
// The room a label needs beside its text: a button's bevel on each side and a little air.
constexpr int kLabelAir = 10;

SmallDialog gXY;
SmallDialog gIndep;
// The log state when the independent-variable dialog opened; Cancel compares it with the present
// one to know whether the toggle must be undone.
int gLogAtOpening = 0;



// Copies a label into the fixed-size cell the button grid takes; a text too long for it is cut,
// and the result still ends in a zero.
GridLabel Cell(const std::string& text) {
  GridLabel g{};
  std::snprintf(g.data(), g.size(), "%s", text.c_str());
  return g;
}

constexpr const char* kXYHelpEnglish[] = {"MODIFICATION OF XY-FORMAT",
                                          "Main-menu buttons are locked until OK or UNDO is pressed.",
                                          "A variable '1','2','3','4', or 'A' (all) must be selected",
                                          "in order to enable the modification buttons.",
                                          "'Continuous'  draws solid curves",
                                          "'Points'  shows computed points only",
                                          "'Histogram' draws vertical lines between x-axis and points",
                                          "'Show'  turns on the selected curve",
                                          "'Hide'  turns off the selected curve",
                                          "'Help'   exits from help",
                                          ""};
constexpr const char* kXYHelpFrench[] = {
    "MODIFICATION DE FORMAT XY",
    "Menu principal est verrouillé jusqu'à l'activation de 'OK' ou 'Annuler'",
    "Une variable '1','2','3','4', ou 'T' (tous) doit être sélectionnée",
    "afin d'activer les boutons de modification.",
    "'Courbes'  affiche les résultats comme courbes",
    "'Points'  affiche les résultats comme points discrets",
    "'Histo' histogramme, lignes verticales entre l'axe X et les points résultats",
    "'Afficher'  affiche la courbe sélectionnée",
    "'Cacher'  éteint la courbe sélectionnée",
    "'Aide'   fermeture de la fenêtre d'Aide",
    ""};
constexpr BilingualHelp kXYHelp = {kXYHelpEnglish, kXYHelpFrench};

constexpr const char* kIndepHelpEnglish[] = {"MODIFICATION OF AXIS OF INDEPENDENT VARIABLE",
                                             "Main-menu buttons are locked until OK or UNDO is pressed",
                                             "'X'   reselects time or freq as independant variable",
                                             "'1','2','3','4'  selects a new independant variable",
                                             "'LOG/LIN'  toggles between log and lin scale on independant",
                                             "          variable-axis (freq or time only)",
                                             "'HELP'   exits from help",
                                             ""};
constexpr const char* kIndepHelpFrench[] = {
    "MODIFICATION D'AXIS DE LA VARIABLE INDEPENDENTE",
    "Menu principal est verrouillé jusqu'à l'activation de 'OK' ou 'Annuler'",
    "'X'   remet le temps ou la fréquence comme variable indépendante",
    "'1','2','3','4'  sélectionnent une nouvelle variable indépendente",
    "'Log/Lin'  commute entre une échelle logarithmique ou linéaire sur l'axe",
    "          de la variable indépendente (limitée à la fréquence ou au temps)",
    "'Aide'   ouvre/ferme la fenêtre Aide",
    ""};
constexpr BilingualHelp kIndepHelp = {kIndepHelpEnglish, kIndepHelpFrench};

// Starts at 1 because button 0 stands for no single curve. The pixel index is the curve number, so
// the digits take the colours of their curves.
void ColourCurveButtons(SmallDialog& s) {
  std::array<xl::Pixel, kPlotCurves> pixels{};
  GetCurvePixels(pixels);
  for (int k = 1; k < kSelectionButtons; ++k) {
    SetButtonTextColor(s.selection[static_cast<std::size_t>(k)], pixels[static_cast<std::size_t>(k)]);
    RedrawButton(s.selection[static_cast<std::size_t>(k)]);
  }
}

// Builds the window and its buttons but does not map them. Column and columnProcs must have the
// same length and order, at most kMaxColumnButtons. Returns 0 when the window could not be
// created, and then no button exists.
xl::Window BuildSmallDialog(SmallDialog& s, xl::Display display, xl::Window mainWindow, xl::XFontStruct* font,
                            xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel, xl::Pixel facePixel,
                            int w0, const char* name, const std::array<std::string, kSelectionButtons>& selection,
                            const std::array<ButtonActivateProc, kSelectionButtons>& selectionProcs,
                            ButtonActivateProc ok, ButtonActivateProc cancel, std::span<const std::string> column,
                            std::span<const ButtonActivateProc> columnProcs) {
  s.display = display;
  s.mainWindow = mainWindow;
  s.font = font;
  // As wide as the bar's buttons, or as its labels need: none may run over a button's bevel.
  const std::string okText = "OK";
  const std::string cancelText = Text({"Cancel", "Annuler"});
  const int tOk = XTextWidth(font, okText.c_str(), static_cast<int>(okText.size()));
  const int tC = XTextWidth(font, cancelText.c_str(), static_cast<int>(cancelText.size()));
  // OK and Cancel must fit side by side. With text widths of 14 and 42 this is 14 + 42 + 2 * 10 +
  // 5 = 81, so a bar width of 70 would be raised to 81.
  int needed = tOk + tC + 2 * kLabelAir + 5;
  for (const std::string& label : column)
    needed = std::max(needed, XTextWidth(font, label.c_str(), static_cast<int>(label.size())) + kLabelAir);
  // The widened value is kept because PlaceSmallDialog uses it both as the least width and as the
  // width it scales the buttons from.
  s.w0 = std::max(w0, needed);
  w0 = s.w0;
  s.r = FontHeight(font) + 6;
  s.columnRows = static_cast<int>(column.size());
  s.window = CreateTopLevelWindow(display, GetCurrentRootWindow(), mainWindow, 0, 0, w0 + 8, s.height(), 1,
                                  borderPixel, facePixel, xl::ExposureMask, GetDisplayVisual(), colormap, "tirmex",
                                  "Tirmex", name);
  if (s.window == 0) return 0;
  xl::XGCValues v{};
  v.foreground = textPixel;
  v.background = facePixel;
  v.font = font != nullptr ? font->fid : nullptr;
  s.gc = XCreateGC(display, s.window, xl::GCForeground | xl::GCBackground | xl::GCFont, &v);
  std::array<GridLabel, kSelectionButtons> labels{};
  std::array<xl::Pixel, kSelectionButtons> texts{}, faces{};
  std::array<int, kSelectionButtons> groups{};
  for (int k = 0; k < kSelectionButtons; ++k) {
    labels[static_cast<std::size_t>(k)] = Cell(selection[static_cast<std::size_t>(k)]);
    texts[static_cast<std::size_t>(k)] = textPixel;
    faces[static_cast<std::size_t>(k)] = facePixel;
    groups[static_cast<std::size_t>(k)] = kDialogSelectionGroup;
  }
  CreateButtonGrid(display, s.window, font, 1, kSelectionButtons, 2, 2, w0 + 1, s.r, texts, faces, groups,
                   selectionProcs, labels, s.selection, GetDisplayVisual());
  // Has to follow the grid, which fills in the handles in s.selection that this reads.
  ColourCurveButtons(s);
  // OK and Cancel share their row by the widths of their texts.
  const int p = (w0 + 1 + 4 - tOk - tC - 6) / 4;
  // The spare width is split into four equal paddings, one on each side of both texts. With w0 =
  // 81 and texts of 14 and 42, p = (86 - 14 - 42 - 6) / 4 = 6, OK is 14 + 12 = 26 wide and Cancel
  // gets the remaining 81 + 3 - 26 - 6 = 52.
  const int okWidth = tOk + 2 * p;
  s.okCancel[0] = CreatePanelButton(display, s.window, font, 2, s.r + 3, okWidth, s.r, textPixel, facePixel,
                                    okText.c_str(), ok, GetDisplayVisual());
  s.okCancel[1] = CreatePanelButton(display, s.window, font, okWidth + 4, s.r + 3, w0 + 1 + 2 - okWidth - 6, s.r,
                                    textPixel, facePixel, cancelText.c_str(), cancel, GetDisplayVisual());
  for (int b : s.okCancel) SetButtonGroup(b, kDialogActionGroup);
  std::array<GridLabel, kMaxColumnButtons> columnLabels{};
  std::array<xl::Pixel, kMaxColumnButtons> columnTexts{}, columnFaces{};
  std::array<int, kMaxColumnButtons> columnGroups{};
  for (std::size_t k = 0; k < column.size(); ++k) {
    columnLabels[k] = Cell(column[k]);
    columnTexts[k] = textPixel;
    columnFaces[k] = facePixel;
    columnGroups[k] = kDialogActionGroup;
  }
  const std::size_t n = column.size();
  // The arrays have room for six, so the spans are cut to the n entries in use. The grid starts 5
  // pixels below the two upper rows and ends 5 above the lower edge, in step with height().
  CreateButtonGrid(display, s.window, font, static_cast<int>(n), 1, 2, 2 * s.r + 5, w0, static_cast<int>(n) * s.r,
                   std::span(columnTexts).first(n), std::span(columnFaces).first(n), std::span(columnGroups).first(n),
                   columnProcs, std::span(columnLabels).first(n), std::span(s.column).first(n), GetDisplayVisual());
  return s.window;
}

// Computes the place afresh from the main window and the anchor button, so it can be called again
// after either has moved or changed size.
void PlaceSmallDialog(SmallDialog& s) {
  if (s.window == 0 || s.anchor < 0) return;
  int mx = 0, my = 0, mw = 0, hm = 0;
  GetMainWindowGeometry(mx, my, mw, hm);
  int bx = 0, by = 0, bw = 0, bh = 0;
  GetButtonGeometry(s.anchor, &bx, &by, &bw, &bh);
  // A bar button narrower than the built width must not squeeze the labels: a button of 70 with w0
  // = 81 still gives 81.
  bw = std::max(bw, s.w0);
  const int h = s.height();
  // Over its button, but inside the main window when wider than the button.
  const int x = std::max(std::min(bx + 1, mw - bw - 8), 0);
  // With mw = 300, bw = 81 and a button at 250, x is min(251, 211) = 211, and the 89 pixels of
  // width end exactly at the window's edge. With hm = 600, h = 170, r = 20 and a gap of 8, y is
  // 402.
  XMoveResizeWindow(s.display, s.window, x, hm - h - s.r - s.bottomGap, bw + 8, h);
  xl::Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  // Fetched at each placing, so the recolour functions get the bevel redrawn in the current
  // colours by placing the dialog again.
  GetDisplayColours(black, white, red, green, blue);
  DrawBevelBox(s.display, s.window, 0, 0, bw + 8, h, white, black, -1);
  // The width scaled from is the built one at every call, not that of the last placing. The
  // heights are the same before and after, so the rows keep their height.
  ScaleButtonRow(s.columnRows, s.column.data(), s.w0, s.columnRows * s.r, bw, s.columnRows * s.r);
  ScaleButtonRow(2, s.okCancel.data(), s.w0 + 1, s.r, bw + 3, s.r);
  ScaleButtonRow(kSelectionButtons, s.selection.data(), s.w0 + 1, s.r, bw + 6, s.r);
}

void ShowSmallDialog(SmallDialog& s) {
  if (s.window == 0) return;
  // Placed before mapping so that it appears where it belongs, and once more afterwards because
  // under X a bevel drawn into an unmapped window leaves nothing on the screen.
  PlaceSmallDialog(s);
  // A dialog opens with no selection button pressed; for the XY dialog this agrees with the
  // selection SaveCurveFormats has just cleared.
  for (int b : s.selection) ReleasePanelButton(b);
  XMapRaised(s.display, s.window);
  XMapSubwindows(s.display, s.window);
  PlaceSmallDialog(s);
  s.shown = 1;
}

// Gives -1 for a button that is not in the row. The curve handlers test for k < 1, which turns
// away both that and button 0.
int SelectionIndex(const SmallDialog& s, int button) {
  for (int k = 0; k < kSelectionButtons; ++k)
    if (s.selection[static_cast<std::size_t>(k)] == button) return k;
  return -1;
}

// The protocol's close: the dialog unmapped, its opener and its own button released, the bar's
// group sensitive again.
void CloseSmallDialog(SmallDialog& s, int ownButton, int opener) {
  if (s.window != 0) XUnmapWindow(s.display, s.window);
  ReleasePanelButton(opener);
  ReleasePanelButton(ownButton);
  SetGroupSensitive(RealTimeDisplay().dialogGroup);
}

// Both flags 0 leaves both buttons released, which is how a mixed set of shown and hidden curves
// looks.
void SetShowHide(int showPressed, int hidePressed) {
  const int show = GetXYShowButton(), hide = GetXYHideButton();
  if (showPressed != 0) PressPanelButton(show); else ReleasePanelButton(show);
  if (hidePressed != 0) PressPanelButton(hide); else ReleasePanelButton(hide);
}

// Switches the selected curve, or curves 1 to maxCurve for "all", on or off. A curve already in
// the wanted state is skipped, so nothing is redrawn for it.
void ShowOrHide(int on, int ownButton) {
  CurveStoreRecord& store = CurveStore();
  const int sel = gSaved.selection;
  if (sel == kNoCurveSelected) {
    // Without a selection there is nothing to act on, and the button must not stay down as if it
    // had taken effect.
    ReleasePanelButton(ownButton);
    return;
  }
  // "All" begins at 1 because column 0 holds the x values of the feed. With maxCurve = 3 the loop
  // covers 1 to 3; with curve 2 selected it covers just 2.
  const int first = sel == kAllCurvesSelected ? 1 : sel;
  const int last = sel == kAllCurvesSelected ? store.maxCurve : sel;
  for (int i = first; i <= last && i < kPlotCurves; ++i) {
    StoreCurve& c = store.curves[static_cast<std::size_t>(i)];
    if (c.shown == on) continue;
    SetCurveVisible(i, on);
    SetShowHide(on, on == 0 ? 1 : 0);
    c.shown = on;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The curve store's formats.

void SetCurveStyle(int selection, int style) {
  CurveStoreRecord& store = CurveStore();
  if (selection == kNoCurveSelected) return;
  bool changed = false;
  if (selection == kAllCurvesSelected) {
    // Leaves out the curve that serves as x axis: with maxCurve = 3 and xCurve = 2 the style goes
    // to 0, 1 and 3. This branch redraws even if the styles were the same already.
    for (int i = 0; i <= store.maxCurve && i < kPlotCurves; ++i)
      if (i != store.xCurve) store.curves[static_cast<std::size_t>(i)].style = style;
    changed = true;
  } else if (selection >= 0 && selection < kPlotCurves) {
    StoreCurve& c = store.curves[static_cast<std::size_t>(selection)];
    // Compared before the assignment below, so choosing the style a curve already has costs no
    // redraw.
    changed = c.style != style;
    c.style = style;
  }
  if (changed) RedrawStoredCurves();
}

void SaveCurveFormats() {
  const CurveStoreRecord& store = CurveStore();
  for (int i = 0; i <= store.maxCurve && i < kPlotCurves; ++i) {
    // Curves above maxCurve are neither saved nor restored, so both loops rely on maxCurve staying
    // the same while the dialog is up.
    gSaved.style[static_cast<std::size_t>(i)] = store.curves[static_cast<std::size_t>(i)].style;
    gSaved.visible[static_cast<std::size_t>(i)] = store.curves[static_cast<std::size_t>(i)].visible;
  }
  // Each opening starts without a selection, so the style and Show/Hide buttons have no effect
  // until a curve or "all" is picked.
  gSaved.selection = kNoCurveSelected;
}

void RestoreCurveFormats() {
  CurveStoreRecord& store = CurveStore();
  bool changed = false;
  for (int i = 0; i <= store.maxCurve && i < kPlotCurves; ++i) {
    StoreCurve& c = store.curves[static_cast<std::size_t>(i)];
    const int style = gSaved.style[static_cast<std::size_t>(i)];
    const int visible = gSaved.visible[static_cast<std::size_t>(i)];
    // Tested before the old values are written back; a Cancel after no real change then leaves the
    // plot undisturbed.
    if (c.style != style || c.visible != visible) changed = true;
    c.style = style;
    c.visible = visible;
    // The flag behind the Show and Hide buttons has to follow the restored visibility, or the next
    // opening would press the wrong one.
    c.shown = visible;
  }
  if (changed) RedrawStoredCurves();
}

// Reads the store after a sync, so the value kept is the plot pane's present x axis and not a
// stale one.
void SaveXCurve() { gSaved.xCurve = SyncedStore().xCurve; }

void RestoreXCurve() {
  // Returns early when the axis is unchanged. Otherwise the plot pane is told first and the store
  // then follows it through the sync.
  if (SyncedStore().xCurve == gSaved.xCurve) return;
  SetXCurve(gSaved.xCurve);
  SyncCurveScales();
}

int GetSelectedCurve() { return gSaved.selection; }

// ---------------------------------------------------------------------------------------------
// XY-format dialog.

xl::Window CreateXYFormatDialog(xl::Display display, xl::Window mainWindow, xl::XFontStruct* font,
                                xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                                xl::Pixel facePixel, int stopButtonWidth) {
  gXY.bottomGap = 8;
  const std::array<std::string, kSelectionButtons> selection = {GetLanguage() == 1 ? "T" : "A", "1", "2", "3", "4"};
  const std::array<ButtonActivateProc, kSelectionButtons> procs = {XYAllButton, XYCurveButton, XYCurveButton,
                                                                   XYCurveButton, XYCurveButton};
  // The order is relied on twice: it must match columnProcs below, and Show and Hide must stay at
  // 3 and 4, where GetXYShowButton and GetXYHideButton look for them.
  const std::array<std::string, 6> column = {Text({"Continuous", "Courbes"}), "Points",
                                             Text({"Histogram", "Histo"}),    Text({"Show", "Afficher"}),
                                             Text({"Hide", "Cacher"}),        Text({"Help", "Aide"})};
  const std::array<ButtonActivateProc, 6> columnProcs = {XYContinuousButton, XYPointsButton, XYHistogramButton,
                                                         XYShowButton,       XYHideButton,   XYFormatHelpButton};
  const xl::Window w = BuildSmallDialog(gXY, display, mainWindow, font, colormap, borderPixel, textPixel, facePixel,
                                        stopButtonWidth, "tirmex modify parameters", selection, procs, XYFormatOk,
                                        XYFormatCancel, column, columnProcs);
  RealTimeDisplay().xyFormatDialog = w;
  return w;
}

void SetXYFormatAnchor(int button) { gXY.anchor = button; }
void PlaceXYFormatDialog() { PlaceSmallDialog(gXY); }
void RelayoutXYFormatDialog() { PlaceSmallDialog(gXY); }
void ShowXYFormatDialog() { ShowSmallDialog(gXY); }

void RecolourXYFormatButtons() {
  if (gXY.window == 0) return;
  ColourCurveButtons(gXY);
  if (gXY.shown != 0) PlaceSmallDialog(gXY);
}

void SetXYFormatDialogShown(int flag) { gXY.shown = flag; }
int GetXYShowButton() { return gXY.column[3]; }
int GetXYHideButton() { return gXY.column[4]; }

// The style numbers are those DrawCurveStep switches on: 2 draws points, 3 draws bars from the
// baseline, and 1 falls to its default, connected lines. The button is released at once because it
// triggers an action and shows no state.
void XYContinuousButton(int button) {
  SetCurveStyle(gSaved.selection, 1);
  ReleasePanelButton(button);
}
void XYPointsButton(int button) {
  SetCurveStyle(gSaved.selection, 2);
  ReleasePanelButton(button);
}
void XYHistogramButton(int button) {
  SetCurveStyle(gSaved.selection, 3);
  ReleasePanelButton(button);
}
void XYShowButton(int button) { ShowOrHide(1, button); }
void XYHideButton(int button) { ShowOrHide(0, button); }

// Show or Hide is pressed when the curves agree. With three curves of which two are shown, all and
// none both end up false and neither button is pressed.
void XYAllButton(int /*button*/) {
  const CurveStoreRecord& store = CurveStore();
  gSaved.selection = kAllCurvesSelected;
  SetShowHide(0, 0);
  bool all = true, none = true;
  for (int i = 1; i <= store.maxCurve && i < kPlotCurves; ++i) {
    if (store.curves[static_cast<std::size_t>(i)].shown != 0) none = false;
    else all = false;
  }
  // With no curves the loop never runs and both flags stay true; the maxCurve test keeps both
  // buttons from being pressed then.
  if (store.maxCurve >= 1 && all) PressPanelButton(GetXYShowButton());
  if (store.maxCurve >= 1 && none) PressPanelButton(GetXYHideButton());
}

void XYCurveButton(int button) {
  const int k = SelectionIndex(gXY, button);
  const CurveStoreRecord& store = CurveStore();
  if (k < 1 || store.maxCurve < k) {
    // No such curve: the selection stays as it was.
    ReleasePanelButton(button);
    return;
  }
  // From here on the style and Show/Hide buttons act on this curve; the line after next makes the
  // pair display its present state.
  gSaved.selection = k;
  const int shown = store.curves[static_cast<std::size_t>(k)].shown;
  SetShowHide(shown == 1 ? 1 : 0, shown == 1 ? 0 : 1);
}

void XYFormatHelpButton(int button) {
  ToggleHelp(button, kXYHelp);
  ReleasePanelButton(button);
}

void OpenXYFormatDialog(int button) {
  RealTimeDisplayState& d = RealTimeDisplay();
  // A second opening while the dialog is up would save the already changed formats and leave
  // Cancel nothing to go back to.
  if (d.xyFormatDialogUp != 0) return;
  d.xyFormatOpener = button;
  d.xyFormatDialogUp = 1;
  // Taken before the dialog can change anything. The anchor below must likewise be set before
  // showing, since placing needs it.
  SaveCurveFormats();
  SetXYFormatAnchor(button);
  ShowXYFormatDialog();
  SuspendZoom();
}

// Closes without applying anything, the changes having been made as the buttons were pressed;
// Cancel uses it as its closing step too.
void XYFormatOk(int button) {
  RealTimeDisplayState& d = RealTimeDisplay();
  CloseSmallDialog(gXY, button, d.xyFormatOpener);
  d.xyFormatDialogUp = 0;
  SetXYFormatDialogShown(0);
  HideHelpWindow();
  // The x axis stayed: the views' marks, put aside while the dialog was up, come back.
  ResumeZoom();
  SetZoomEnabled(1);
  FocusMainWindow();
}

void XYFormatCancel(int button) {
  RestoreCurveFormats();
  XYFormatOk(button);
}

// ---------------------------------------------------------------------------------------------
// Independent-variable dialog.

xl::Window CreateIndepVarDialog(xl::Display display, xl::Window mainWindow, xl::XFontStruct* font,
                                xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                                xl::Pixel facePixel, int stopButtonWidth) {
  gIndep.bottomGap = 10;
  const std::array<std::string, kSelectionButtons> selection = {"X", "1", "2", "3", "4"};
  const std::array<ButtonActivateProc, kSelectionButtons> procs = {IndepVarXButton, IndepVarCurveButton,
                                                                   IndepVarCurveButton, IndepVarCurveButton,
                                                                   IndepVarCurveButton};
  // Log/Lin must stay first: SetLogLinSensitive addresses it as column[0].
  const std::array<std::string, 2> column = {"Log/Lin", Text({"Help", "Aide"})};
  const std::array<ButtonActivateProc, 2> columnProcs = {IndepVarLogLinButton, IndepVarHelpButton};
  const xl::Window w = BuildSmallDialog(gIndep, display, mainWindow, font, colormap, borderPixel, textPixel,
                                        facePixel, stopButtonWidth, "", selection, procs, IndepVarOk,
                                        IndepVarCancel, column, columnProcs);
  RealTimeDisplay().indepVarDialog = w;
  return w;
}

void SetIndepVarAnchor(int button) { gIndep.anchor = button; }
void PlaceIndepVarDialog() { PlaceSmallDialog(gIndep); }
void RelayoutIndepVarDialog() { PlaceSmallDialog(gIndep); }
void ShowIndepVarDialog() { ShowSmallDialog(gIndep); }

void RecolourIndepVarButtons() {
  if (gIndep.window == 0) return;
  ColourCurveButtons(gIndep);
  if (gIndep.shown != 0) PlaceSmallDialog(gIndep);
}

void SetIndepVarDialogShown(int flag) { gIndep.shown = flag; }

void SetLogLinSensitive(int flag) {
  if (flag != 0) SetButtonSensitive(gIndep.column[0]);
  else SetButtonInsensitive(gIndep.column[0]);
}

void SetIndepVarCurveButtonsSensitive(int flag) {
  for (int k = 1; k < kSelectionButtons; ++k) {
    if (flag != 0) SetButtonSensitive(gIndep.selection[static_cast<std::size_t>(k)]);
    else SetButtonInsensitive(gIndep.selection[static_cast<std::size_t>(k)]);
  }
}

// Makes curve 0 the x axis again, on a linear scale, and frees the Log/Lin button, which is
// available for that axis alone.
void IndepVarXButton(int /*button*/) {
  CurveStoreRecord& store = SyncedStore();
  if (store.xCurve == 0) return;
  SetLogLinSensitive(1);
  store.decades = 0;
  // Must come before the switch: after the sync store.xCurve may name the new axis, and the old
  // curve would keep its log request.
  store.curves[static_cast<std::size_t>(store.xCurve)].logRequested = 0;
  SetXCurveLog(0, 0, 0);
  SyncCurveScales();
  RecolourIndepVarButtons();
}

// Makes a dependent curve the x axis, always linear. Ignored for a curve that does not exist, for
// the present x curve, and when there are fewer than two curves: with maxCurve = 1 nothing would
// be left to draw against it.
void IndepVarCurveButton(int button) {
  CurveStoreRecord& store = SyncedStore();
  const int k = SelectionIndex(gIndep, button);
  // Another dependent curve must remain to be drawn.
  if (k < 1 || store.maxCurve < k || store.maxCurve < 2 || k == store.xCurve) return;
  SetLogLinSensitive(0);
  store.decades = 0;
  store.curves[static_cast<std::size_t>(store.xCurve)].logRequested = 0;
  SetXCurveLog(k, 0, 0);
  SyncCurveScales();
}

// Flips the x axis between linear and logarithmic. Cancel calls it with -1, as there is no pressed
// button to release then.
void IndepVarLogLinButton(int button) {
  CurveStoreRecord& store = SyncedStore();
  StoreCurve& x = store.curves[static_cast<std::size_t>(store.xCurve)];
  // Flipped first and judged afterwards; if the log scale turns out impossible, the last line
  // takes the request back.
  x.logRequested = x.logRequested != 0 ? 0 : 1;
  if (button >= 0) ReleasePanelButton(button);
  if (x.logRequested == 0) {
    SetIndepVarCurveButtonsSensitive(1);
    store.decades = 0;
    SetXCurveLog(store.xCurve, 0, 0);
    SyncCurveScales();
    return;
  }
  int lo = 0, hi = 0;
  // Two conditions for a log axis: a sweep period above about 1e37, so that a period of 0.02, at
  // which WrapSweep would wrap the axis, is refused, and limits for which NiceAxisScale finds
  // decades.
  if (static_cast<float>(store.sweepPeriod) > 9.999999999999998e+36f &&
      NiceAxisScale(static_cast<float>(x.minimum), static_cast<float>(x.maximum), lo, hi) != 0) {
    // While the axis is logarithmic no other x curve may be picked; going back to linear makes the
    // curve buttons sensitive again.
    SetIndepVarCurveButtonsSensitive(0);
    SetStoreLogDecades(lo, hi);
    SetXCurveLog(store.xCurve, lo, hi);
    return;
  }
  // A range that reaches 0 or below has no decades: the axis stays linear.
  SetIndepVarCurveButtonsSensitive(1);
  store.decades = 0;
  // Without this the next press would count as switching log off instead of trying it again.
  x.logRequested = 0;
}

void IndepVarHelpButton(int button) {
  ToggleHelp(button, kIndepHelp);
  ReleasePanelButton(button);
}

void OpenIndepVarDialog(int button) {
  RealTimeDisplayState& d = RealTimeDisplay();
  if (d.indepVarDialogUp != 0) return;
  d.indepVarOpener = button;
  d.indepVarDialogUp = 1;
  SyncCurveScales();
  // Read after the sync and before the user can toggle, as the reference for Cancel. If log is on,
  // the curve buttons start insensitive; if a dependent curve is the x axis, Log/Lin does.
  gLogAtOpening = IsXLogRequested();
  SetIndepVarCurveButtonsSensitive(gLogAtOpening != 0 ? 0 : 1);
  SetLogLinSensitive(GetXCurve() != 0 ? 0 : 1);
  SaveXCurve();
  SetIndepVarAnchor(button);
  ShowIndepVarDialog();
  SuspendZoom();
}

void IndepVarOk(int button) {
  RealTimeDisplayState& d = RealTimeDisplay();
  CloseSmallDialog(gIndep, button, d.indepVarOpener);
  d.indepVarDialogUp = 0;
  SetIndepVarDialogShown(0);
  // The x curve may have changed while the dialog was up, so the zoom is told the plot's present
  // one before it resumes.
  PlotScales scales;
  GetPlotScales(scales);
  SetZoomXCurve(scales.xCurve);
  ResumeZoom();
  HideHelpWindow();
  SetZoomEnabled(1);
}

void IndepVarCancel(int button) {
  const int now = IsXLogRequested();
  if (now != gLogAtOpening) {
    // The toggle acts on the x axis it finds, so its order against the restore matters.
    if (now != 0) {
      // Log was switched on in the dialog: it is switched off while the axis it was set on is
      // still the x axis. Restoring first would make the toggle act on another curve's flag.
      IndepVarLogLinButton(-1);
      RestoreXCurve();
    } else {
      // Log was on at opening and is off now: the saved axis has to come back first, so that the
      // toggle turns log on for that axis.
      RestoreXCurve();
      IndepVarLogLinButton(-1);
    }
  } else {
    RestoreXCurve();
  }
  IndepVarOk(button);
  HideHelpWindow();
  FocusMainWindow();
}

// Puts the records back to their defaults without destroying the windows. Showing, placing and
// recolouring then do nothing until the dialogs are created again.
void ResetPlotFormatDialogs() {
  gSaved = SavedFormats{};
  gXY = SmallDialog{};
  gIndep = SmallDialog{};
  gLogAtOpening = 0;
}

}  // namespace tirmex
