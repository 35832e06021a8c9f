/*
 * Shows the stored parameter sets as a scrolling table, lets the user pick one by mouse and passes
 * the pick on when OK is pressed. CreateParameterSetPane must come first, because it makes the
 * windows, buttons and off-screen pictures whose handles the rest find in the shared gSets.
 * RefreshParameterSetPane then reads names and values, writes the first rows into an off-screen
 * text pane and resets the scroll position. Scrolling by sets formats one more row, while
 * scrolling by parameters just copies from a different x offset. Copying the table wipes out the
 * inverted row, so the callers that copy draw the highlight again afterwards.
 */
#include "gui/app/parameter_set_pane.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/help_texts.hpp"
#include "gui/app/help_window.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/toolkit/text_panes.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

using namespace xl;

namespace {

// Handles stay 0 or -1 until CreateParameterSetPane fills them in, and the drawing code tests for
// those values to do nothing while the pane does not exist.
ParameterSetPaneState gSets;

constexpr Bilingual kTitle = {"Tirmex - Select Parameters", "Tirmex - Sélectioner Parametres"};
// The order is shared with the actions in CreateBottomRow and with gSets.buttons, where index 0 is
// used as Help and index 1 as Cancel. Change all of them together.
constexpr Bilingual kButtons[] = {{"Help", "Aide"}, {"Cancel", "Annuler"}, {"OK", "OK"}};
constexpr Bilingual kHeaderSet = {"Set#", "Jeu#"};
// Same order as the actions in CreateListArea: sets up, columns right, columns left, sets down.
constexpr const char* kArrowLabels[] = {"\x02", "\x01", "\x03", "\x04"};

constexpr const char* kSetHelpEnglish[] = {
    "SELECT PARAMETER SET",
    "By means of this panel, one of the specifed parameter-sets may be se-",
    "lected for output.",
    "Select a parameter set by clicking the mouse on one of the displayed",
    "lines. This action will simultanously highlight the selected parame-",
    "ter-set and the corresponding curve-set.",
    "'HELP'   exits from help (if hidden, use help-window close button)",
    "'CANCEL'  unmaps select-parameters pane",
    "'OK'  generates output from highlighted parameter-set",
    "If too much data to fit into the pane, arrow buttons will be available",
    ""};
constexpr const char* kSetHelpFrench[] = {
    "SELECTION D'UN JEU DE PARAMETRES",
    "Ce panneau permet de choisir pour la sortie un des jeux de",
    "paramètres spécifiés.",
    "Choisissez un jeu de paramètres en cliquant sur une des lignes",
    "affichées. Le jeu choisi et les courbes correspondantes sont",
    "alors mis en évidence.",
    "'AIDE'   ferme l'aide (si invisible, utiliser le bouton 'Fermer')",
    "'ANNULER'  ferme le panneau de sélection",
    "'OK'  produit la sortie du jeu de paramètres choisi",
    "Si les données dépassent le panneau, des flèches permettent de défiler",
    ""};
constexpr BilingualHelp kSetHelp = {kSetHelpEnglish, kSetHelpFrench};

// Gives 0 without a font, so that layout sums still work out before any text can be measured.
int Width(const XFontStruct* font, const char* text) {
  return font != nullptr ? XTextWidth(font, text, static_cast<int>(std::strlen(text))) : 0;
}

// This is also the highest set number, since set 0 exists besides the counted ones: a count of 3
// means rows 0 to 3. Loops and range checks therefore use <= against it.
int SetCount() { return std::max(GetParameterSetCount(), 0); }

// One visible row goes to set 0, hence the minus 1: with a count of 4 the five rows 0 to 4 just
// fit, with 5 the arrows are needed. gSets.count must be current before this is asked.
bool Overflows() { return gSets.count > kSetVisibleColumns || SetCount() > kSetVisibleRows - 1; }

// Column c of the table starts at the left margin of its parameter column; column 0 shows the set
// numbers as well.
int ColumnOffset() { return gSets.firstColumn == 0 ? 0 : gSets.firstColumn * kSetColumnWidth + kSetLeftMargin; }

void CopyTable() {
  if (gSets.listWindow == 0) return;
  CopyTextPane(gSets.textPane, gSets.listWindow, gSets.listGc, ColumnOffset(), 0, 0, 0);
}

// Gives -1 for a set that is scrolled out, not drawn yet or not picked at all (-1). The row
// drawing functions ignore a negative row, so callers pass the result on unchecked. It depends on
// firstRow, which must be updated before a highlight is placed.
int VisibleRowOf(int set) {
  const int row = set - gSets.firstRow;
  return set >= 0 && row >= 0 && row < gSets.rowsDrawn && row < kSetVisibleRows ? row : -1;
}

void DrawRowPlain(int row) {
  if (row < 0 || gSets.listWindow == 0) return;
  CopyTextPaneRow(gSets.textPane, gSets.listWindow, gSets.listGc, row, ColumnOffset(), 0, 0, 0);
}

// The list area shows the table again whenever it is exposed.
void DrawParameterSetList(Display, int, XEvent* event) {
  // A nonzero count means more Expose events of the same series follow; drawing waits for the last
  // one, so the table is copied once.
  if (event == nullptr || event->type != Expose || event->xexpose.count != 0) return;
  CopyTable();
  HighlightParameterSetRow(VisibleRowOf(gSets.selected));
}

// A nonzero forward appends the row below those drawn, 0 inserts it at the top. firstRow is left
// alone, so the scrolling callers adjust it themselves.
void FormatAndAdd(int set, int forward) {
  SetRowPositions x{};
  SetRowTexts t{};
  FormatParameterSetRow(gSets.font, set, gSets.count, x, t);
  AddParameterSetRow(gSets.count, x, t, forward);
}

void ShowArrows() {
  const bool shown = Overflows();
  for (int a : gSets.arrows) {
    // A button that could not be created has a negative number and is passed over.
    if (a < 0) continue;
    if (shown) {
      MapButton(a);
      RedrawButton(a);
    } else {
      UnmapButton(a);
    }
  }
  gSets.arrowsShown = shown ? 1 : 0;
}

// The row is placed up from the bottom edge: its own height of fh + 4 plus 3 pixels of margin.
void CreateBottomRow(Display display, int fh) {
  std::array<GridLabel, 3> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i)
    std::snprintf(labels[i].data(), kGridLabelSize, "%s", Text(kButtons[i]).c_str());
  const std::array<Pixel, 3> texts = {gSets.textPixel, gSets.textPixel, gSets.textPixel};
  const std::array<Pixel, 3> faces = {gSets.background, gSets.background, gSets.background};
  const std::array<int, 3> groups = {kSetButtonGroup, kSetButtonGroup, kSetButtonGroup};
  const std::array<ButtonActivateProc, 3> actions = {ParameterSetHelp, ParameterSetCancel, ParameterSetOK};
  CreateButtonGrid(display, gSets.pane, gSets.font, 1, 3, 0, gSets.height - (fh + 4) - 3, gSets.width, fh + 4, texts,
                   faces, groups, actions, labels, gSets.buttons, GetDisplayVisual());
}

// The table is drawn on a push button, which supplies the window, the expose callback and the
// input callback. Its height of 5 * fh stands for kSetVisibleRows rows of one font height each, so
// the two have to change together.
void CreateListArea(Display display, int fh) {
  gSets.listWidth = gSets.width - 8;
  gSets.listButton = ButtonCreate(display, gSets.pane, 2, fh + 2, gSets.listWidth, 5 * fh, gSets.borderPixel,
                                  gSets.background, ButtonPressMask | ExposureMask, GetDisplayVisual());
  if (gSets.listButton >= 0) {
    SetButtonGroup(gSets.listButton, kSetListGroup);
    SetButtonCallbacks(gSets.listButton, DrawParameterSetList, ParameterSetListInput, nullptr);
    gSets.listWindow = GetButtonWindow(gSets.listButton);
    gSets.listGc = CreateForegroundGC(display, gSets.listWindow, gSets.textPixel, gSets.background);
    if (gSets.font != nullptr) XSetFont(display, gSets.listGc, gSets.font->fid);
  }
  std::array<GridLabel, 4> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i) std::snprintf(labels[i].data(), kGridLabelSize, "%s", kArrowLabels[i]);
  const std::array<Pixel, 4> texts = {gSets.textPixel, gSets.textPixel, gSets.textPixel, gSets.textPixel};
  const std::array<Pixel, 4> faces = {gSets.background, gSets.background, gSets.background, gSets.background};
  const std::array<int, 4> groups = {kSetArrowGroup, kSetArrowGroup, kSetArrowGroup, kSetArrowGroup};
  const std::array<ButtonActivateProc, 4> actions = {ScrollSetsUp, ScrollColumnsRight, ScrollColumnsLeft,
                                                     ScrollSetsDown};
  // The arrows lie over the right end of the full-width list. With a width of 600 and fh 15 they
  // start at 592 - 15 + 4 = 581; RefreshParameterSetPane narrows the list to 575 when they are
  // shown, so that it ends at 577, left of them.
  CreateButtonGrid(display, gSets.pane, gSets.font, 4, 1, gSets.listWidth - fh + 4, fh + 2, fh, 5 * fh, texts, faces,
                   groups, actions, labels, gSets.arrows, GetDisplayVisual());
  gSets.textPane = CreateTextPane(display, gSets.listWindow != 0 ? gSets.listWindow : gSets.pane, gSets.font,
                                  kSetVisibleRows, kSetTableWidth);
  // The header is a bitmap of depth 1. It needs a GC of its own, because a GC can only be used on
  // drawables of the depth it was created for; the colours come in when CopyParameterSetHeader
  // copies it.
  gSets.header = XCreatePixmap(display, gSets.pane, kSetTableWidth, std::max(fh, 1), 1);
  gSets.headerGc = CreateForegroundGC(display, gSets.header, 0, 1);
  if (gSets.font != nullptr) XSetFont(display, gSets.headerGc, gSets.font->fid);
  XSetForeground(display, gSets.headerGc, 0);
  XFillRectangle(display, gSets.header, gSets.headerGc, 0, 0, kSetTableWidth, std::max(fh, 1));
}

}  // namespace

const ParameterSetPaneState& ParameterSetPane() { return gSets; }

xl::Window CreateParameterSetPane(xl::Display display, xl::Window parent, xl::Window mainWindow, xl::XFontStruct* font,
                                  xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                                  xl::Pixel background) {
  // These fields are stored before anything is built, since CreateBottomRow and CreateListArea
  // take their font, colours and sizes from gSets.
  gSets.display = display;
  gSets.font = font;
  gSets.borderPixel = borderPixel;
  gSets.textPixel = textPixel;
  gSets.background = background;
  const int fh = font != nullptr ? FontHeight(font) : 0;
  gSets.fh = fh;
  const int extra = GetScreenSizeClass() >= 3 ? 6 : 10;
  // One header line and five table rows, then the button row of fh + 4 and some spacing. With fh
  // 15 and extra 10 this is 90 + 19 + 10 = 119.
  gSets.height = 6 * fh + (fh + 4) + extra;
  int mx = 0, my = 0, mw = 0, mh = 0;
  GetMainWindowGeometry(mx, my, mw, mh);
  gSets.width = mw;
  int screenWidth = 0, screenHeight = 0;
  GetScreenSize(display, &screenWidth, &screenHeight);
  // The pane goes 25 pixels below the main window unless it would run off the screen. With a main
  // window from 100 to 700, a screen 768 high and a pane of 119, the smaller of 725 and 624 is
  // taken, so it overlaps the main window.
  const int y = std::min(my + mh + 25, screenHeight - gSets.height - 25);
  gSets.pane = CreateTopLevelWindow(display, parent, mainWindow, mx, y, gSets.width, gSets.height, 2, borderPixel,
                                    background, KeyPressMask | ButtonPressMask | ExposureMask, GetDisplayVisual(),
                                    colormap, "tirmex", "Tirmex", Text(kTitle).c_str());
  RealTimeDisplay().parameterSetPane = gSets.pane;
  if (gSets.pane == 0) return 0;
  Atom close = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  // With this protocol set, the window manager sends a message when the user closes the pane
  // instead of cutting the program's connection to the display.
  XSetWMProtocols(display, gSets.pane, &close, 1);
  XGCValues v{};
  v.foreground = textPixel;
  v.background = background;
  v.font = font != nullptr ? font->fid : nullptr;
  gSets.gc = XCreateGC(display, gSets.pane, GCForeground | GCBackground | GCFont, &v);
  CreateBottomRow(display, fh);
  CreateListArea(display, fh);
  return gSets.pane;
}

void RefreshParameterSetPane() {
  if (gSets.pane == 0) return;
  // Rows are appended at rowsDrawn, so it has to be back at 0 before the loop below fills the
  // table from the top.
  gSets.rowsDrawn = 0;
  const char* names[kAcceptParameters] = {};
  std::array<double, kAcceptParameters> values{};
  // The count is clamped to the size of the arrays that are indexed with it, and is set before
  // Overflows decides on the list width.
  gSets.count = std::clamp(GetDisplayParameters(names, values.data()), 0, kAcceptParameters);
  for (int i = 0; i < kAcceptParameters; ++i) {
    auto& n = gSets.names[static_cast<std::size_t>(i)];
    n.fill('\0');
    // Longer names are cut to fit; a missing name stays empty and leaves its column without a
    // caption.
    if (i < gSets.count && names[i] != nullptr) std::snprintf(n.data(), n.size(), "%s", names[i]);
  }
  const int s = SetCount();
  // Room for the arrows when the table does not fit.
  gSets.listWidth = Overflows() ? gSets.width - 10 - gSets.fh : gSets.width - 8;
  if (gSets.listWindow != 0) ResizeButton(gSets.listButton, gSets.listWidth, 5 * gSets.fh);
  ClearTextPane(gSets.textPane);
  if (gSets.listWindow != 0) XClearWindow(gSets.display, gSets.listWindow);
  // Reset before the header and rows are drawn, because both are copied to the window at
  // ColumnOffset.
  gSets.firstRow = gSets.firstColumn = 0;
  DrawParameterSetHeader(gSets.count);
  // Set 0 is drawn even when the store is empty: s = 0 gives one row, s = 9 gives the rows 0 to 4.
  for (int k = 0; k <= std::min(s, kSetVisibleRows - 1); ++k) FormatAndAdd(k, 1);
  ShowArrows();
  HighlightParameterSetRow(VisibleRowOf(gSets.selected));
}

// Repaints from the off-screen table and header without formatting any values again, keeping the
// scroll position.
void RedrawParameterSetPane() {
  if (gSets.pane == 0) return;
  for (int b : gSets.buttons) RedrawButton(b);
  ShowArrows();
  CopyParameterSetHeader(ColumnOffset());
  CopyTable();
  HighlightParameterSetRow(VisibleRowOf(gSets.selected));
}

int GetParameterSetHelpButton() { return gSets.buttons[0]; }

void ParameterSetHelpClosed() {
  ToggleHelp(gSets.buttons[0], kSetHelp);
  ReleasePanelButton(gSets.buttons[0]);
}

// Takes the same steps as ParameterSetCancel, but no button was pressed here, so the stored Cancel
// button is the one released.
void ParameterSetCloseRequest() {
  ShowParameterSetPane(0);
  ReleasePanelButton(gSets.buttons[1]);
  HideHelpWindow();
}

int IsParameterSetChosen() { return gSets.chosen; }

void FormatParameterSetRow(const xl::XFontStruct* font, int k, int n, SetRowPositions& positions, SetRowTexts& texts) {
  // Keeps the index i within the position and text arrays, which hold one entry more than there
  // are parameters, for the set number.
  n = std::clamp(n, 0, kAcceptParameters);
  std::array<float, kAcceptParameters> values{};
  GetParameterSetValues(k, values.data());
  for (auto& t : texts) t.fill('\0');
  positions.fill(0);
  std::snprintf(texts[0].data(), kSetTextSize, "%3d", k);
  const int negative = Width(font, "-0.0000e+00");
  const int positive = Width(font, "0.0000e+00");
  for (int i = 1; i <= n; ++i) {
    const float v = values[static_cast<std::size_t>(i - 1)];
    // A float's exponent has at most two digits, so 11 characters hold any finite value and the 16
    // of the slot leave room for the terminator.
    std::snprintf(texts[static_cast<std::size_t>(i)].data(), kSetTextSize, "%11.4e", static_cast<double>(v));
    // Centres the width of a negative number in the column. With widths of 66 and 60, parameter 1
    // starts at 0 + 24 + (120 - 66) / 2 = 51 when negative; otherwise 5 * 6 / 8 = 3 is added,
    // giving 54.
    int x = (i - 1) * kSetColumnWidth + kSetLeftMargin + (kSetColumnWidth - negative) / 2;
    // A value without its sign starts later by about a minus sign's width, so the digits line up.
    if (!(v < 0)) x += 5 * (negative - positive) / 8;
    positions[static_cast<std::size_t>(i)] = x;
  }
}

void AddParameterSetRow(int n, const SetRowPositions& positions, const SetRowTexts& texts, int forward) {
  n = std::clamp(n, 0, kAcceptParameters);
  // The text pane takes its texts in slots of its own width.
  std::array<char, (kAcceptParameters + 1) * kTextPaneFieldWidth> slots{};
  // Copies whole texts with their zero padding. This relies on kTextPaneFieldWidth being at least
  // kSetTextSize; a smaller slot would let one text run into the next.
  for (int i = 0; i <= n; ++i)
    std::memcpy(slots.data() + static_cast<std::size_t>(i) * kTextPaneFieldWidth,
                texts[static_cast<std::size_t>(i)].data(), kSetTextSize);
  if (forward != 0) {
    // The first five calls after a refresh fill rows 0 to 4. After that the table is scrolled by
    // one and the new row always goes into row 4, with rowsDrawn staying at 5.
    int row = gSets.rowsDrawn;
    if (row >= kSetVisibleRows) {
      ScrollTextPane(gSets.textPane, 1);
      row = kSetVisibleRows - 1;
    }
    DrawTextPaneFields(gSets.textPane, row, n + 1, positions.data(), slots.data());
    gSets.rowsDrawn = std::min(gSets.rowsDrawn + 1, kSetVisibleRows);
  } else {
    // A row comes in at the top and one leaves at the bottom: as many rows are drawn as before.
    ScrollTextPane(gSets.textPane, -1);
    DrawTextPaneFields(gSets.textPane, 0, n + 1, positions.data(), slots.data());
  }
  CopyTable();
}

void DrawParameterSetHeader(int n) {
  // Without a font there are no widths or ascent to place captions by, so the header stays as it
  // is.
  if (gSets.header == 0 || gSets.font == nullptr) return;
  n = std::clamp(n, 0, kAcceptParameters);
  const int fh = std::max(gSets.fh, 1);
  XSetForeground(gSets.display, gSets.headerGc, 0);
  // Clears the whole bitmap first, or longer captions from an earlier refresh would show beside
  // the new ones.
  XFillRectangle(gSets.display, gSets.header, gSets.headerGc, 0, 0, kSetTableWidth, fh);
  XSetBackground(gSets.display, gSets.headerGc, 1);
  const int y = gSets.font->ascent;
  const std::string set = Text(kHeaderSet);
  // Image strings paint glyphs in the foreground, here 0, on a box of the background, here 1.
  // After the copy to the pane the captions therefore appear inverted, as background-coloured
  // letters on text-coloured boxes.
  XDrawImageString(gSets.display, gSets.header, gSets.headerGc, 0, y, set.c_str(), static_cast<int>(set.size()));
  const int caption = HasLargeCaption() != 0 ? 13 : 0;
  for (int i = 1; i <= n; ++i) {
    const char* name = gSets.names[static_cast<std::size_t>(i - 1)].data();
    // Centres the name in its column, moved right by the caption allowance. A name 40 wide for
    // parameter 2 starts at 120 + 24 + (120 - 40) / 2 = 184 without that allowance.
    const int x = (i - 1) * kSetColumnWidth + kSetLeftMargin + caption + (kSetColumnWidth - Width(gSets.font, name)) / 2;
    XDrawImageString(gSets.display, gSets.header, gSets.headerGc, x, y, name, static_cast<int>(std::strlen(name)));
  }
  CopyParameterSetHeader(ColumnOffset());
}

// Bits set to 1 come out in the foreground of gSets.gc and bits of 0 in its background. The copy
// is as wide as the list, so listWidth must be settled first.
void CopyParameterSetHeader(int xOffset) {
  if (gSets.pane == 0 || gSets.header == 0) return;
  XCopyPlane(gSets.display, gSets.header, gSets.pane, gSets.gc, xOffset, 0, gSets.listWidth, std::max(gSets.fh, 1), 0,
             1, 1);
}

void HighlightParameterSetRow(int row) {
  if (row < 0 || row >= kSetVisibleRows || gSets.listWindow == 0) return;
  // Inverts by exchanging the colours of listGc for one copy. Nothing is toggled, so drawing the
  // same row twice leaves it highlighted.
  XSetForeground(gSets.display, gSets.listGc, gSets.background);
  XSetBackground(gSets.display, gSets.listGc, gSets.textPixel);
  CopyTextPaneRow(gSets.textPane, gSets.listWindow, gSets.listGc, row, ColumnOffset(), 0, 0, 0);
  // The plain copies share this GC, so the colours must be put back or the next CopyTable would
  // invert the whole table.
  XSetForeground(gSets.display, gSets.listGc, gSets.textPixel);
  XSetBackground(gSets.display, gSets.listGc, gSets.background);
}

void MoveParameterSetHighlight(int newSet, int oldSet) {
  // The old row is restored first: a second click on the same set then still ends with it
  // highlighted.
  DrawRowPlain(VisibleRowOf(oldSet));
  HighlightParameterSetRow(VisibleRowOf(newSet));
}

void ParameterSetListInput(xl::Display, int, xl::XEvent* event, xl::KeySym, const char*) {
  if (event == nullptr || (event->type != KeyPress && event->type != ButtonPress)) return;
  // Done for a key press as well as for a click; what follows is for clicks alone.
  HoldDisplay(1);
  if (event->type != ButtonPress || gSets.fh <= 0) return;
  // With fh 15 and firstRow 2, a click at y 40 gives 37 / 15 = 2 and so set 4. Integer division
  // rounds toward zero, so the top pixels with y below 3 still count as the first row at usual
  // font heights.
  const int set = (event->xbutton.y - 3) / gSets.fh + gSets.firstRow;
  // Below the last stored set nothing is picked.
  if (set < 0 || set > SetCount() || set >= gSets.firstRow + gSets.rowsDrawn) return;
  const int old = gSets.selected;
  gSets.selected = set;
  MoveParameterSetHighlight(set, old);
  HighlightPass(set);
}

void ParameterSetHelp(int button) {
  ToggleHelp(button, kSetHelp);
  ReleasePanelButton(button);
}

void ParameterSetCancel(int button) {
  ShowParameterSetPane(0);
  HideHelpWindow();
  ReleasePanelButton(button);
}

void ParameterSetOK(int button) {
  ShowParameterSetPane(0);
  HideHelpWindow();
  // Without a picked set there is nothing to hand over: the pane only closes.
  if (gSets.selected >= 0 && gSets.selected <= SetCount()) {
    SelectParameterSet(gSets.selected);
    gSets.chosen = 1;
  }
  ReleasePanelButton(button);
}

void ScrollSetsUp(int button) {
  if (gSets.firstRow > 0) {
    // The new top row is drawn while firstRow still has its old value; the highlight is placed
    // after the decrement, when set numbers and rows agree again.
    FormatAndAdd(gSets.firstRow - 1, 0);
    --gSets.firstRow;
    HighlightParameterSetRow(VisibleRowOf(gSets.selected));
  }
  ReleasePanelButton(button);
}

void ScrollSetsDown(int button) {
  // The set just below the visible rows must exist. With a count of 7 and firstRow 2, set 7 comes
  // in and firstRow becomes 3; the next press finds 8 > 7 and does nothing but release the button.
  if (gSets.firstRow + kSetVisibleRows <= SetCount()) {
    FormatAndAdd(gSets.firstRow + kSetVisibleRows, 1);
    ++gSets.firstRow;
    HighlightParameterSetRow(VisibleRowOf(gSets.selected));
  }
  ReleasePanelButton(button);
}

void ScrollColumnsLeft(int button) {
  if (gSets.firstColumn > 0) {
    --gSets.firstColumn;
    // The text pane holds the parameter columns beyond the visible ones too, so a new offset is
    // enough. Table and header must be copied with the same offset to keep captions above their
    // values.
    CopyTable();
    CopyParameterSetHeader(ColumnOffset());
    HighlightParameterSetRow(VisibleRowOf(gSets.selected));
  }
  ReleasePanelButton(button);
}

void ScrollColumnsRight(int button) {
  // Stops when the last parameter is the fifth visible column: with 7 parameters firstColumn goes
  // no further than 2. With five or fewer it stays 0.
  if (gSets.count - kSetVisibleColumns > gSets.firstColumn) {
    ++gSets.firstColumn;
    CopyTable();
    CopyParameterSetHeader(ColumnOffset());
    HighlightParameterSetRow(VisibleRowOf(gSets.selected));
  }
  ReleasePanelButton(button);
}

// Puts the fields back to their defaults, including the pick and the chosen flag. It destroys no
// windows or pictures, and the pane has to be created again before it can be used.
void ResetParameterSetPane() { gSets = ParameterSetPaneState{}; }

}  // namespace tirmex
