/*
 * Keeps one dialog's state in gAccept and drives it through toolkit callbacks. CreateAcceptDialog
 * loads names and values from the engine, InitAcceptValues stores them as set 0, and
 * ShowAcceptDialog places, maps and refills the window. A typed entry passes through
 * AcceptListActivate, which only marks its row; AcceptOK turns the marks into last values, appends
 * a parameter set and hands the values to the engine. OK, Cancel and the choice of a stored set
 * all go through CloseAcceptDialog, which ends the hold. Positions are worked out from the width
 * held in gAccept, so DialogWidth has to refresh it before Grid or Headings is used.
 */
#include "gui/app/accept_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/driver/display_bridge.hpp"
#include "engine/frame/bridge.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/parameter_set_pane.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/row_pixmaps.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {

using namespace xl;

namespace {

// The callbacks receive only a button or list box number, so everything else they need is found
// here.
AcceptDialogState gAccept;


constexpr Bilingual kTitle = {"Tirmex Modify Parameters", "Tirmex Modifier Parametres"};
constexpr Bilingual kHeadings[] = {{"Parameter to be modified", "Parametre à modifier"},
                                   {"Initial Value", "Valeur Initiale"},
                                   {"Last Value", "Dernière Valeur"}};
// Indexed by AcceptStatus, as is the colour table in DrawAcceptStatus: a new status needs an entry
// at the same place in all three.
constexpr Bilingual kStatus[] = {{"Select: click a line", "Sélection: cliquer une ligne"},
                                 {"Type new value, then<cr>", "Tapez nouvelle valeur, puis <Enter>"},
                                 {"Data accepted", "Données acceptées"},
                                 {"No change", "Pas de changement"},
                                 {"Wrong format, retype", "Format illegal, retapez"}};
constexpr Bilingual kNewTag = {"newval", "nouv.val"};
constexpr Bilingual kInitTag = {"initval", "val.init"};
// The order is tied to the callbacks array in CreateAcceptDialog, which pairs label i with
// callback i. Help has to stay first, because AcceptHelpClosed toggles the help through the
// dialog's first button.
constexpr Bilingual kButtons[] = {{"Help", "Aide"},          {"Cancel", "Annuler"},
                                  {"Select", "Sélection"},   {"ClearEntry", "Rafraichir"},
                                  {"InitValue", "ValeurInit."}, {"OK", "OK"}};
// Column positions before scaling; ScaleBy640 moves them to the grid in use.
constexpr int kInitialColumn = 242;
constexpr int kLastColumn = 373;
constexpr int kStatusColumn = 432;

constexpr const char* kAcceptHelpEnglish[] = {
    "MODIFICATION OF PARAMETERS SPECIFIED BY ACCEPT STATEMENTS",
    "1.  Select a parameter by highlighting a line with the mouse.",
    "2.  Write the new value (free format).",
    "3.  Press return to enter new value.",
    "4.  Go to 1, or press 'OK' when all changes have been made.",
    "'HELP' exits from help (if hidden, use help-window close button).",
    "'SELECT'  pops up a select-menu from which a parameter set.",
    "    may be selected for output.",
    "'CANCEL'  undoes all changes and unmaps.",
    "    modification-of-parameters pane.",
    "'CLEAR.TEXT.AREA'  deletes data on highlighted line.",
    "'INITIAL.VALUE'  reinserts original value.",
    "'OK'  Enters all new data and starts a new run.",
    ""};
constexpr const char* kAcceptHelpFrench[] = {
    "MODIFICATION DE PARAMETRES SPECIFIÉS PAR COMMANDE 'ACCEPT'",
    "1.  Sélectionnez un paramètre en cliquant sur une ligne.",
    "2.  Spécifiez la nouvelle valeur (format libre).",
    "3.  Tapez retour pour enregistrer la nouvelle valeur.",
    "4.  Retournez à 1, ou cliquez sur 'OK' après avoir terminé.",
    "'AIDE' ferme la fenêtre Aide (si invisible, utiliser le bouton 'Fermer').",
    "'SELECTION'  ouvre un menu duquel un jeu de paramètres",
    "    peut être choisi pour la sortie.",
    "'ANNULER'  annule toutes les modifications et ferme",
    "    la fenêtre de modification des paramètres.",
    "'RAFRAICHIR'  efface les données de la ligne choisie.",
    "'VALEURINIT.'  rétablit la valeur initiale.",
    "'OK'  enregistre toutes les données et démarre un nouveau calcul.",
    ""};
constexpr BilingualHelp kAcceptHelp = {kAcceptHelpEnglish, kAcceptHelpFrench};


// The guard for row numbers from outside: it turns away the -1 SelectedRow gives without a list
// box. Param itself checks nothing, and count never exceeds the ten rows of the array.
bool ValidRow(int row) { return row >= 0 && row < gAccept.count; }
AcceptParameter& Param(int i) { return gAccept.parameters[static_cast<std::size_t>(i)]; }

int TextWidth(const std::string& t) { return XTextWidth(gAccept.font, t.c_str(), static_cast<int>(t.size())); }

// Asks the X server for the present width and keeps it in gAccept.width. Without a dialog, or when
// the query fails, the width known before stands.
int DialogWidth() {
  XWindowAttributes a{};
  if (gAccept.dialog != 0 && XGetWindowAttributes(gAccept.display, gAccept.dialog, &a) != 0) gAccept.width = a.width;
  return gAccept.width;
}

// The columns' grid at the dialog's present width.
int Grid() { return ListDialogGrid(gAccept.parts, gAccept.width); }

int Scaled(int x) { return ScaleBy640(x, Grid()); }

// At least 15 characters, padded in front: 1.5 gives three blanks and "1.500000e+00". Even a sign
// with a three-digit exponent takes only 14, so every finite value has the same length, which
// PlaceValue relies on to line up the right ends.
std::string ValueText(double v) {
  std::array<char, 32> t{};
  std::snprintf(t.data(), t.size(), "%15.6e", v);
  return t.data();
}

// A value as a row shows it: right-aligned on its column's anchor, without the blanks in front,
// which would paint over the end of the column before.
struct PlacedValue {
  std::string text;
  int x = 0;
};
// The padded text is placed first, then the start moves right by the width of the blanks dropped.
// In a font of 6 pixels a character the padded text is 90 wide; with anchor 287 and a grid that
// leaves 197 unscaled, 1.5 starts at 197 + 90 - 72 = 215 and ends at 287. Only the left edge is
// scaled, since the font does not grow with the window.
PlacedValue PlaceValue(double v, int anchor, int width) {
  const std::string t = ValueText(v);
  const std::size_t first = t.find_first_not_of(' ');
  PlacedValue p;
  p.text = first == std::string::npos ? std::string() : t.substr(first);
  p.x = ScaleBy640(anchor - TextWidth(t), width) + TextWidth(t) - TextWidth(p.text);
  return p;
}

// A value of every sign and exponent the format gives with two digits, so that the columns keep
// their room whatever the runs bring.
constexpr double kWidestValue = -8.888888e+88;

// Finds the room each value column takes on the given grid, so that the headings can be laid out
// around it. The grid is a parameter because TextsFit tries grids the dialog does not have yet.
ListHeadings Headings(int grid) {
  std::array<ColumnSpan, 2> spans{};
  for (int c = 0; c < 2; ++c) {
    ColumnSpan& span = spans[static_cast<std::size_t>(c)];
    const int anchor = c == 0 ? gAccept.initialAnchor : gAccept.lastAnchor;
    auto widen = [&](double v) {
      const PlacedValue p = PlaceValue(v, anchor, grid);
      const int right = p.x + TextWidth(p.text);
      // The first value replaces the empty span; merged with it instead, the column would seem to
      // start at 0.
      if (span.right <= span.left) span = {p.x, right};
      span = {std::min(span.left, p.x), std::max(span.right, right)};
    };
    // An empty list leaves both spans empty, so the headings get no value columns to respect.
    if (gAccept.count > 0) widen(kWidestValue);
    for (int i = 0; i < gAccept.count; ++i) widen(c == 0 ? Param(i).initial : Param(i).last);
  }
  return LayOutListHeadings(gAccept.font, grid, {Text(kHeadings[0]), Text(kHeadings[1]), Text(kHeadings[2])},
                            {10, kInitialColumn, kLastColumn}, kStatusColumn, spans);
}

ListHeadings Headings() { return Headings(Grid()); }

// Measures all the status texts, not the one showing, so that a later change of status needs no
// wider dialog.
int WidestStatus() {
  std::array<std::string, std::size(kStatus)> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = Text(kStatus[i]);
  return WidestText(gAccept.font, texts);
}

int SelectedRow() { return gAccept.listBox >= 0 ? GetListBoxSelection(gAccept.listBox) : -1; }

void ClearTypedText() {
  if (gAccept.listBox >= 0) ClearButtonLabel(gAccept.listBox);
}

// One entry more than there are buttons; the last stays empty. A text longer than kGridLabelSize
// allows is cut.
std::array<GridLabel, std::size(kButtons) + 1> ButtonLabels() {
  std::array<GridLabel, std::size(kButtons) + 1> labels{};
  for (std::size_t i = 0; i < std::size(kButtons); ++i)
    std::snprintf(labels[i].data(), kGridLabelSize, "%s", Text(kButtons[i]).c_str());
  return labels;
}

// Whether the dialog's texts fit at a width with its columns on a grid, in a shape.
bool TextsFit(int width, int grid, const ListDialogShape& shape) {
  return gAccept.font == nullptr ||
         ListDialogTextsFit(gAccept.font, width, gAccept.count, Headings(grid), WidestStatus(), ButtonLabels(), shape);
}

// As wide as the main window and just below it, as that stands now.
void PlaceAcceptDialog() {
  if (gAccept.dialog == 0) return;
  PlaceListDialog(gAccept.display, gAccept.dialog, gAccept.font, gAccept.parts, TextsFit);
  DialogWidth();
}

// Writes the rows' last values as set k, growing the store when k lies past its end. Places from
// count on hold 0. Sets are kept as float, so a value read back from one has about seven
// significant digits, while the row keeps its double.
void StoreSet(int k) {
  if (static_cast<int>(gAccept.sets.size()) <= k) gAccept.sets.resize(static_cast<std::size_t>(k) + 1);
  auto& set = gAccept.sets[static_cast<std::size_t>(k)];
  set.fill(0.0f);
  for (int i = 0; i < gAccept.count; ++i) set[static_cast<std::size_t>(i)] = static_cast<float>(Param(i).last);
}

}  // namespace

const AcceptDialogState& AcceptDialog() { return gAccept; }

xl::Window CreateAcceptDialog(xl::Display display, xl::Window parent, xl::Window mainWindow, xl::XFontStruct* font,
                              xl::Colormap colormap, xl::Pixel black, xl::Pixel textPixel, xl::Pixel background,
                              int* listBoxOut, int* countOut) {
  (void)black;
  const char* names[kAcceptParameters] = {};
  std::array<double, kAcceptParameters> values{};
  // The count comes from the engine and is held to 0..10, the size of the arrays here.
  const int n = std::clamp(GetDisplayParameters(names, values.data()), 0, kAcceptParameters);
  gAccept.count = n;
  // Runs over all ten rows, not just the n in use, so that nothing of an earlier dialog stays in
  // the rest.
  for (int i = 0; i < kAcceptParameters; ++i) {
    AcceptParameter& p = Param(i);
    p = AcceptParameter{};
    if (i >= n) continue;
    std::snprintf(p.name.data(), p.name.size(), "%s", names[i] != nullptr ? names[i] : "");
    p.initial = values[static_cast<std::size_t>(i)];
  }
  // Needs count and the initial values set above, and has to come before the anchors below, which
  // read the first row's last value.
  InitAcceptValues();
  gAccept.display = display;
  gAccept.font = font;
  gAccept.textPixel = textPixel;
  gAccept.background = background;
  GetDisplayColours(gAccept.black, gAccept.white, gAccept.red, gAccept.green, gAccept.blue);
  XGCValues v{};
  v.foreground = textPixel;
  v.background = background;
  v.font = font != nullptr ? font->fid : nullptr;
  gAccept.gc = XCreateGC(display, parent, GCForeground | GCBackground | GCFont, &v);
  const std::array<GridLabel, std::size(kButtons) + 1> labels = ButtonLabels();
  const std::array<ButtonActivateProc, std::size(kButtons)> callbacks = {AcceptHelp,       AcceptCancel,
                                                                         AcceptSelect,     AcceptClearEntry,
                                                                         AcceptInitValue,  AcceptOK};
  // The value columns end where the first row's values would end centred on them.
  if (n > 0 && font != nullptr) {
    // With 15 characters of 6 pixels, half the text is 45, so the anchors become 242 + 45 = 287
    // and 373 + 45 = 418. They are set before CreateListDialog because TextsFit reaches them
    // through Headings.
    gAccept.initialAnchor = kInitialColumn + TextWidth(ValueText(Param(0).initial)) / 2;
    gAccept.lastAnchor = kLastColumn + TextWidth(ValueText(Param(0).last)) / 2;
  }
  ListDialogParts& parts = gAccept.parts;
  gAccept.dialog = CreateListDialog(display, parent, mainWindow, Text(kTitle).c_str(), gAccept.gc, font, textPixel,
                                    background, colormap, n, parts, labels, callbacks, AcceptListActivate,
                                    DrawAcceptRow, DrawAcceptHeadings, DrawAcceptStatus, TextsFit);
  gAccept.listBox = parts.listBox;
  gAccept.rowPixmap = parts.rowPixmap;
  if (gAccept.dialog != 0) {
    // With this protocol set, the window manager sends a message when the user closes the window
    // instead of cutting the connection. The 0 lets the atom be created if it does not exist yet.
    Atom close = XInternAtom(display, "WM_DELETE_WINDOW", 0);
    XSetWMProtocols(display, gAccept.dialog, &close, 1);
    DialogWidth();
  }
  RealTimeDisplay().acceptDialog = gAccept.dialog;
  if (listBoxOut != nullptr) *listBoxOut = parts.listBox;
  if (countOut != nullptr) *countOut = n;
  return gAccept.dialog;
}

// Puts every row back to its initial value and drops the stored sets, so set numbers start again:
// afterwards only set 0 exists and the next OK stores set 1.
void InitAcceptValues() {
  for (int i = 0; i < gAccept.count; ++i) {
    AcceptParameter& p = Param(i);
    p.last = p.typed = p.initial;
    p.state = kAcceptUnchanged;
  }
  gAccept.sets.clear();
  StoreSet(0);
  gAccept.status = kAcceptSelect;
}

void RefillAcceptDialog() {
  // The typed values may stay in the rows: AcceptOK reads one only where the state is
  // kAcceptNewValue.
  for (int i = 0; i < gAccept.count; ++i) Param(i).state = kAcceptUnchanged;
  gAccept.status = kAcceptSelect;
  if (gAccept.listBox >= 0) {
    for (int i = 0; i < gAccept.count; ++i) ClearListBoxItem(gAccept.listBox, i);
    FillListBox(gAccept.listBox, DrawAcceptRow);
    RedrawListBox(gAccept.listBox);
  }
  ResetSweepWrap();
}

void ShowAcceptDialog() {
  RealTimeDisplayState& d = RealTimeDisplay();
  DisplayConnection& c = Connection();
  if (gAccept.dialog == 0) return;
  // Placed before it is mapped, so that it comes up at the main window's present position and
  // width.
  PlaceAcceptDialog();
  XMapRaised(gAccept.display, gAccept.dialog);
  XMapSubwindows(gAccept.display, gAccept.dialog);
  d.acceptDialogUp = 1;
  RefillAcceptDialog();
  // Has to follow XMapRaised, which puts the dialog on top of the stack.
  if (d.errorWindowUp != 0 && GetErrorWindow() != 0) XRaiseWindow(c.display, GetErrorWindow());
}

void AcceptDialogFollowsMain() {
  // A dialog that is down needs no move, as ShowAcceptDialog places it anew each time.
  if (RealTimeDisplay().acceptDialogUp == 0 || gAccept.dialog == 0) return;
  PlaceAcceptDialog();
  if (gAccept.listBox >= 0) RedrawListBox(gAccept.listBox);
}

// Counts the sets made by OK, leaving out set 0, and so is also the highest valid set number:
// three stored sets give 2. Before InitAcceptValues has run it is -1.
int GetParameterSetCount() { return static_cast<int>(gAccept.sets.size()) - 1; }

// Always writes ten floats, so the caller's array must have room for them; a set that is not
// stored gives zeros.
void GetParameterSetValues(int k, float* values10) {
  for (int i = 0; i < kAcceptParameters; ++i)
    values10[i] = k >= 0 && k < static_cast<int>(gAccept.sets.size())
                      ? gAccept.sets[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]
                      : 0.0f;
}

// Set 0, the initial values, may be chosen too. The rows' last values are not changed, so the
// dialog goes on from the last OK, not from the set chosen here.
void SelectParameterSet(int k) {
  if (k < 0 || k > GetParameterSetCount()) return;
  std::array<double, kAcceptParameters> values{};
  for (int i = 0; i < kAcceptParameters; ++i)
    values[static_cast<std::size_t>(i)] = gAccept.sets[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
  // The second argument is 1 here and 0 in AcceptOK; it is what tells the two requests apart.
  SetDisplayParameters(values.data(), 1);
  CloseAcceptDialog();
  ClearCurveStore();
}

void AcceptHelpClosed() {
  const int first = GetAcceptDialogFirstButton();
  ToggleHelp(first, kAcceptHelp);
  ReleasePanelButton(first);
}

// No panel button was pressed, so -1 stands in for the button number.
void AcceptCloseRequest() { AcceptCancel(-1); }

// Called both when a row is picked and when an entry is finished; the list's edit state tells
// which. The number of values parsed then decides: one marks the row with a new value, none takes
// back the row's mark, anything else changes only the status.
void AcceptListActivate(int listBox) {
  if (GetListBoxEditState(listBox) == kListPicked) {
    // The value is typed into the list: the pick gives it the keyboard.
    FocusListBox(listBox);
    gAccept.status = kAcceptTypeValue;
    DrawAcceptStatus();
    return;
  }
  const int row = GetListBoxSelection(listBox);
  if (!ValidRow(row)) return;
  std::array<char, kListValueSize> text{};
  ButtonGetLabel(listBox, text.data(), static_cast<int>(text.size()));
  ShowListBoxRowValue(listBox, row);
  std::array<double, 10> values{};
  const int count = ParseNumberList(text.data(), values.data());
  if (count == 1) {
    Param(row).typed = values[0];
    MarkAcceptRow(kAcceptNewValue, Pick(kNewTag), row);
  } else if (count == 0) {
    gAccept.status = kAcceptNoChange;
    // An empty entry thus undoes an earlier new or initial value on this row, and OK will keep its
    // last value.
    Param(row).state = kAcceptUnchanged;
    ClearListBoxItem(listBox, row);
    DrawAcceptStatus();
  } else {
    // Anything but one number leaves the row as it was.
    gAccept.status = kAcceptWrongFormat;
    DrawAcceptStatus();
  }
}

// Records what OK is to do with the row and shows it as a tag at the right. The row's last value
// is not touched yet.
void MarkAcceptRow(int state, const char* tag, int row) {
  if (!ValidRow(row)) return;
  Param(row).state = state;
  if (state == kAcceptInitial) ClearTypedText();
  if (gAccept.listBox >= 0 && gAccept.font != nullptr) {
    // Converted before it is measured, because TextWidth counts bytes and an accented letter takes
    // two in UTF-8.
    const std::string t = platform::Latin1FromUtf8(tag);
    const int tw = TextWidth(t);
    // The tag ends one font height and 12 pixels short of the right edge: in a dialog 640 wide,
    // with a font height of 13 and a tag of 36, it starts at 640 - 13 - 36 - 12 = 579.
    SetListBoxItem(gAccept.listBox, row, DialogWidth() - FontHeight(gAccept.font) - tw - 12, tw, gAccept.white,
                   gAccept.green, t.c_str());
  }
  gAccept.status = kAcceptAccepted;
  DrawAcceptStatus();
}

// Gives empty texts for an invalid row or without a font. The other rows are laid out from the
// window's width at the time of the call.
AcceptRowTexts LayOutAcceptRow(int row) {
  AcceptRowTexts r;
  if (!ValidRow(row) || gAccept.font == nullptr) return r;
  // Called for its effect: Headings and Grid below use the width it stores.
  DialogWidth();
  const AcceptParameter& p = Param(row);
  // The values move with their headings.
  const ListHeadings h = Headings();
  const PlacedValue initial = PlaceValue(p.initial, gAccept.initialAnchor, Grid());
  const PlacedValue last = PlaceValue(p.last, gAccept.lastAnchor, Grid());
  r.x[1] = initial.x + h.shift[1];
  r.x[2] = last.x + h.shift[2];
  r.text[1] = initial.text;
  r.text[2] = last.text;
  // A long name stops short of the values.
  r.x[0] = Scaled(5);
  // The name gets the room up to the initial value less one blank: from 5 to 215 with a blank of
  // 6, that is 204 pixels.
  r.text[0] = FittedText(gAccept.font, p.name.data(), r.x[1] - r.x[0] - TextWidth(" "));
  return r;
}

ListHeadings AcceptDialogHeadings() {
  DialogWidth();
  return Headings();
}

void DrawAcceptRow(int row) {
  if (!ValidRow(row) || gAccept.rowPixmap < 0 || gAccept.font == nullptr) return;
  const AcceptRowTexts r = LayOutAcceptRow(row);
  for (std::size_t i = 0; i < r.text.size(); ++i) DrawRowPixmapText(gAccept.rowPixmap, row, r.x[i], r.text[i].c_str());
}

void DrawAcceptHeadings() {
  if (gAccept.dialog == 0 || gAccept.font == nullptr) return;
  const int w = DialogWidth();
  const int y = gAccept.font->ascent - 1;
  // Clears the full width first, since headings drawn for another width may have stood elsewhere.
  DrawTextInBox(gAccept.display, gAccept.dialog, gAccept.gc, gAccept.font, gAccept.background, gAccept.black, 0, y, w,
                " ");
  const ListHeadings h = Headings();
  // Drawn first as the list is laid out again: the typed values then keep clear of the columns.
  if (gAccept.listBox >= 0) PlaceListDialogTypedValues(gAccept.listBox, gAccept.font, h);
  for (int i = 0; i < 3; ++i) {
    const std::string t = Text(kHeadings[i]);
    DrawTextInBox(gAccept.display, gAccept.dialog, gAccept.gc, gAccept.font, gAccept.background, gAccept.black,
                  h.x[static_cast<std::size_t>(i)], y, TextWidth(t), t.c_str());
  }
}

void DrawAcceptStatus() {
  if (gAccept.dialog == 0 || gAccept.font == nullptr) return;
  const int w = DialogWidth();
  const Pixel boxes[] = {gAccept.black, gAccept.black, gAccept.green, gAccept.blue, gAccept.red};
  // Keeps the index inside both five-entry tables.
  const int m = std::clamp(gAccept.status, 0, 4);
  // The box never leaves the band: a text wider than the box is cut, so none of it stays behind.
  const ListDialogStatusBox b = ListDialogStatusPlace(gAccept.parts, Headings(), w, gAccept.font->ascent - 1);
  DrawTextInBox(gAccept.display, gAccept.dialog, gAccept.gc, gAccept.font, gAccept.white, boxes[m], b.x, b.y, b.width,
                FittedText(gAccept.font, Text(kStatus[m]), b.width).c_str());
  // The GC is shared with the rest of the dialog, so it gets back the colours it was created with.
  XSetForeground(gAccept.display, gAccept.gc, gAccept.textPixel);
  XSetBackground(gAccept.display, gAccept.gc, gAccept.background);
}

void AcceptHelp(int button) {
  ToggleHelp(button, kAcceptHelp);
  ReleasePanelButton(button);
}

// Dropping the marks is enough to undo the changes, as last values and stored sets change only on
// OK.
void AcceptCancel(int button) {
  for (int i = 0; i < gAccept.count; ++i) Param(i).state = kAcceptUnchanged;
  CloseAcceptDialog();
  ClearTypedText();
  HideHelpWindow();
  ReleasePanelButton(button);
}

// Leaves the marks and the hold as they are; choosing a set in the pane ends the hold through
// SelectParameterSet.
void AcceptSelect(int button) {
  ShowParameterSetPane(1);
  RefreshParameterSetPane();
  HideHelpWindow();
  ReleasePanelButton(button);
}

void AcceptClearEntry(int button) {
  const int row = SelectedRow();
  if (ValidRow(row)) {
    // Without a mark, OK keeps the row's last value. With no row selected the button is only
    // released.
    Param(row).state = kAcceptUnchanged;
    ClearTypedText();
    RestoreListDialogRow(gAccept.listBox, row);
  }
  ReleasePanelButton(button);
}

void AcceptInitValue(int button) {
  const int row = SelectedRow();
  if (ValidRow(row)) MarkAcceptRow(kAcceptInitial, Pick(kInitTag), row);
  ReleasePanelButton(button);
}

// Settles each row by its mark: with initial 1, last 2 and typed 3, a new value gives 3, the
// initial mark gives 1, and no mark keeps 2.
void AcceptOK(int button) {
  // One past the highest set, so StoreSet appends: with sets 0 to 2 stored, k is 3. A set is added
  // even when no row was changed.
  const int k = GetParameterSetCount() + 1;
  for (int i = 0; i < gAccept.count; ++i) {
    AcceptParameter& p = Param(i);
    if (p.state == kAcceptNewValue) p.last = p.typed;
    else if (p.state == kAcceptInitial) p.last = p.initial;
    p.state = kAcceptUnchanged;
  }
  // Has to come after the loop, because StoreSet copies the last values just settled.
  StoreSet(k);
  CloseAcceptDialog();
  // Taken from the rows, not from the stored set, so the engine gets the full doubles; places past
  // count are 0.
  std::array<double, kAcceptParameters> values{};
  for (int i = 0; i < gAccept.count; ++i) values[static_cast<std::size_t>(i)] = Param(i).last;
  SetDisplayParameters(values.data(), 0);
  ClearTypedText();
  HideHelpWindow();
  ReleasePanelButton(button);
}

// Works without a dialog window too: the flags are cleared either way, so the hold ends. Marks and
// typed text are left to the callers.
void CloseAcceptDialog() {
  RealTimeDisplayState& d = RealTimeDisplay();
  DisplayConnection& c = Connection();
  if (gAccept.dialog != 0) XUnmapWindow(gAccept.display, gAccept.dialog);
  d.acceptDialogUp = 0;
  // Closing the dialog is what ends the end-of-part hold the engine waits in.
  d.endOfPartHold = 0;
  if (d.mainWindow != 0) XRaiseWindow(c.display, d.mainWindow);
  FocusMainWindow();
}

void ShowParameterSetPane(int flag) {
  RealTimeDisplayState& d = RealTimeDisplay();
  DisplayConnection& c = Connection();
  if (d.parameterSetPane != 0) {
    if (flag != 0) {
      XMapRaised(c.display, d.parameterSetPane);
      XMapSubwindows(c.display, d.parameterSetPane);
    } else {
      XUnmapWindow(c.display, d.parameterSetPane);
    }
  }
  d.parameterSetPaneUp = flag;
}

// Replaces the state without any X call. The list box and row pixmap numbers return to -1 and the
// window to 0, on which the drawing functions return early, and the stored sets are gone until
// InitAcceptValues runs again.
void ResetAcceptDialog() { gAccept = AcceptDialogState{}; }

}  // namespace tirmex
