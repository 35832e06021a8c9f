/*
 * Runs the dialog in which the user changes the axis limits of the plotted curves, one list row
 * per curve. CreateScalesDialog reads the rows from the plot and OpenScalesDialog shows them on a
 * paused display. Typed limits and the row buttons then give a row a state, and ScalesOk turns the
 * states into new last values and hands them to the plot, while ScalesCancel drops them. OK and
 * Cancel both end in CloseScalesDialog, which frees the bar and resumes the display. Rows, window
 * handles, the message and the measured width are kept in gScales, and column positions are
 * computed from it at each drawing.
 */
#include "gui/app/scales_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/frame/bridge.hpp"
#include "engine/frame/engineering_format.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/plot_feed.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/row_pixmaps.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {

using namespace xl;
namespace {

ScalesDialogState gScales;

constexpr const char* kScalesHelpEnglish[] = {
    "CHANGE OF SCALES",
    "1.  Select a variable by highlighting a line with the mouse",
    "2.  Write the 2 axis limits (free format) separated by comma",
    "3.  Press return to enter new limits",
    "4.  Go to 1, or press 'OK' when all changes have been made",
    "'Help' exits from help (if hidden, use help-window close button)",
    "'Cancel'  undoes all changes and unmaps change-of-scale pane",
    "'Clear.Text.Area'  deletes data on highlighted line",
    "'Initial.Values'  reinserts original axis scale",
    "'Auto.Scaling'  enables automatic scaling (pretty values)",
    "'OK'  Enters all new data and rescales coordinate system",
    ""};
constexpr const char* kScalesHelpFrench[] = {
    "CHANGEMENT D'ECHELLES",
    "1.  Selectionez une variable en cliquant sur une ligne",
    "2.  Spécifiez les bornes des 2 axes (format libre) separées par virgules",
    "3.  Tapez retour pour enregister les nouvelles bornes",
    "4.  Retournez à 1, ou cliquez sur 'OK' après avoir terminé la sélection",
    "'Aide' ferme la fenêtre Aide (si invisible, utiliser le bouton 'Fermer')",
    "'Annuler'  annule toutes spécifications et ferme 'Changement d'échelles'",
    "'Rafraichir'  efface les spécifications sur la ligne choisie",
    "'Valeurs.Init'  rétablit les bornes initiales",
    "'AutoEchelles'  établit automatiquement des bornes convenables",
    "'OK'  enregistre toutes les spécifications et reorganise les bornes d'axes",
    ""};
constexpr BilingualHelp kScalesHelp = {kScalesHelpEnglish, kScalesHelpFrench};


constexpr Bilingual kTitle = {"Tirmex - Change scales", "Tirmex - Changement d'échelles"};
constexpr Bilingual kHeadings[] = {
    {"Scales to be modified", "Echelles à modifier"}, {"Initial Values", "Valeurs initiales"},
    {"Last Values", "Valeur actuelle"}};
// Indexed by gScales.message, in the same order as the box colours in DrawScalesMessage; a new
// message needs an entry in both and a wider clamp there.
constexpr Bilingual kMessages[] = {{"Select: click a line", "Sélection: cliquer sur une ligne"},
                                   {"Type limits (low,high) then<cr>", "Tapez les bornes (inf.,sup.) puis <cr>"},
                                   {"Data accepted", "Données acceptées"},
                                   {"No change", "Pas de changement"},
                                   {"Wrong format, retype", "Format illégal, retapez"}};
// Indexed by a row's state; the first entry belongs to a row without a change, which shows no tag.
constexpr Bilingual kTags[] = {{"", ""}, {"newval", "nouv.val."}, {"initval", "val.init"}, {"auto", "auto"}};
constexpr Bilingual kAutomaticText = {"auto-scaling", "auto-echelles"};
// The order is shared with the callbacks in CreateScalesDialog, with the special case for index 2
// in ButtonLabels, and with ScalesDialogCloseRequest, which takes Cancel as the button after Help.
constexpr Bilingual kButtons[] = {{"Help", "Aide"},           {"Cancel", "Annuler"},
                                  {"ClearTextArea", "Rafraichir"}, {"InitialValues", "Valeurs.Init"},
                                  {"AutoScaling", "AutoEchelles"}, {"OK", "OK"}};
// Positions on a grid 640 units wide, scaled to the dialog later. The second and third must equal
// kInitialColumn and kLastColumn, or the headings part from their numbers.
constexpr int kHeadingColumns[] = {10, 242, 373};
constexpr int kInitialColumn = 242;
constexpr int kLastColumn = 373;
constexpr int kMessageColumn = 432;

// Window texts are Latin-1.

bool IsAutomatic(double low, double high) { return low > 1e35 && high < -1e35; }

// Rows can be changed without a window: the callers then update the states and leave the drawing
// out.
bool HasWindow() { return gScales.dialog != 0 && gScales.listBox >= 0; }

// Also turns away -1, the number for no selected row.
bool ValidRow(int row) { return row >= 0 && row < gScales.rowCount; }

// Does not check the row. ResetScaleRows and GetScaleChanges go past rowCount on purpose, up to
// kPlotCurves.
ScaleRow& Row(int row) { return gScales.rows[static_cast<std::size_t>(row)]; }

// Needs a font. The text is Latin-1, so its bytes are its characters.
int TextWidth(const std::string& text) {
  return XTextWidth(gScales.font, text.c_str(), static_cast<int>(text.size()));
}


std::string LimitText(float value) {
  std::array<char, 24> t{};
  FormatEngineeringSingle(value, 7, t.data());
  return t.data();
}

// A pair of limits round `column` of the 640-unit grid before its column moves: the low limit ends
// short of it, the high one starts just after it; automatic limits are one text centred on it.
struct PlacedPair {
  // Automatic limits fill just the first text; the second stays empty and is skipped when
  // measuring and drawing.
  std::array<std::string, 2> text;
  std::array<int, 2> x{};
};
PlacedPair PlacePair(float low, float high, int column, int width) {
  PlacedPair p;
  // Automatic limits are an inverted pair, such as low 1e36 and high -1e36, which gets one text in
  // place of two numbers.
  if (IsAutomatic(low, high)) {
    p.text[0] = Text(kAutomaticText);
    p.x[0] = ScaleBy640(column - TextWidth(p.text[0]) / 2, width);
    return p;
  }
  p.text = {LimitText(low), LimitText(high)};
  // For column 242 and a low limit 40 pixels wide, the low text starts at 192 and ends at 232 and
  // the high one starts at 247, all before scaling to the grid.
  p.x = {ScaleBy640(column - TextWidth(p.text[0]) - 10, width), ScaleBy640(column + 5, width)};
  // On a narrow grid the low limit still ends a blank short of the high one.
  p.x[0] = std::min(p.x[0], p.x[1] - TextWidth(" ") - TextWidth(p.text[0]));
  return p;
}

// Limits as wide as the format writes them, so that the columns keep their room whatever is typed.
constexpr float kWidestLimits[][2] = {{-888.8e-3f, -888.8e-3f}, {-888.8e6f, -888.8e6f}, {-888.8e-15f, -888.8e-15f}};

// Finds for both number columns the span that holds the widest pair it may have to show, and lets
// LayOutListHeadings place the headings around those spans. The result carries the shift that
// LayOutScaleRow adds to the numbers, so headings and numbers move together.
ListHeadings Headings(int grid) {
  std::array<ColumnSpan, 2> spans{};
  for (int c = 0; c < 2; ++c) {
    ColumnSpan& span = spans[static_cast<std::size_t>(c)];
    const int column = c == 0 ? kInitialColumn : kLastColumn;
    auto widen = [&](float low, float high) {
      const PlacedPair p = PlacePair(low, high, column, grid);
      for (int k = 0; k < 2; ++k) {
        const std::string& t = p.text[static_cast<std::size_t>(k)];
        if (t.empty()) continue;
        const int left = p.x[static_cast<std::size_t>(k)], right = left + TextWidth(t);
        // An empty span is replaced, not merged, or its starting values would count as part of the
        // column. After that it grows: {180, 232} joined with {247, 290} gives {180, 290}.
        span = span.right <= span.left ? ColumnSpan{left, right}
                                       : ColumnSpan{std::min(span.left, left), std::max(span.right, right)};
      }
    };
    // Without rows the spans stay empty, as there are no numbers to make room for.
    if (gScales.rowCount > 0) {
      for (const auto& w : kWidestLimits) widen(w[0], w[1]);
      widen(static_cast<float>(kAutomaticLow), static_cast<float>(kAutomaticHigh));
    }
    for (int i = 0; i < gScales.rowCount; ++i) {
      const ScaleRow& r = gScales.rows[static_cast<std::size_t>(i)];
      if (c == 0) widen(static_cast<float>(r.initialLow), static_cast<float>(r.initialHigh));
      else widen(static_cast<float>(r.lastLow), static_cast<float>(r.lastHigh));
    }
  }
  return LayOutListHeadings(gScales.font, grid, {Text(kHeadings[0]), Text(kHeadings[1]), Text(kHeadings[2])},
                            {kHeadingColumns[0], kHeadingColumns[1], kHeadingColumns[2]}, kMessageColumn, spans);
}

// The columns' grid at the dialog's present width.
int Grid() { return ListDialogGrid(gScales.parts, gScales.width); }

ListHeadings Headings() { return Headings(Grid()); }

// Measured at each call, because the texts depend on the chosen language.
int WidestMessage() {
  std::array<std::string, std::size(kMessages)> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = Text(kMessages[i]);
  return WidestText(gScales.font, texts);
}

// Besides returning the width it refreshes gScales.width, which Grid() reads; some callers use it
// for that alone. If the window cannot be asked, the last known width stands.
int DialogWidth() {
  xl::XWindowAttributes a{};
  if (gScales.dialog != 0 && XGetWindowAttributes(gScales.display, gScales.dialog, &a) != 0) gScales.width = a.width;
  return gScales.width;
}

// Leaves room for the descent and one pixel more: a font height of 16 with a descent of 3 puts the
// baseline at 12.
int HeadingBaseline() { return FontHeight(gScales.font) - gScales.font->descent - 1; }

// The list box keeps the text being typed as its button label, the same one that ScaleRowEntered
// reads.
void ClearTypedText() {
  if (gScales.listBox >= 0) ClearButtonLabel(gScales.listBox);
}

// One label more than there are buttons; the last stays empty.
std::array<GridLabel, std::size(kButtons) + 1> ButtonLabels() {
  std::array<GridLabel, std::size(kButtons) + 1> labels{};
  for (std::size_t i = 0; i < std::size(kButtons); ++i) {
    std::string t = Text(kButtons[i]);
    // Index 2 is the English "ClearTextArea", which gets a shorter caption when captions are
    // large. The French label stays as it is.
    if (i == 2 && HasLargeCaption() != 0 && GetLanguage() != 1) t = "Clear Text";
    std::snprintf(labels[i].data(), kGridLabelSize, "%s", t.c_str());
  }
  return labels;
}

// Whether the dialog's texts fit at a width with its columns on a grid, in a shape: its rows as
// they now are, the widest message, the buttons' labels.
bool TextsFit(int width, int grid, const ListDialogShape& shape) {
  // Without a font nothing can be measured, so the texts count as fitting; the test has to come
  // first because Headings measures with that font.
  return gScales.font == nullptr || ListDialogTextsFit(gScales.font, width, gScales.rowCount, Headings(grid),
                                                       WidestMessage(), ButtonLabels(), shape);
}

// As wide as the main window and just below it, as that stands now.
void PlaceScalesDialog() {
  if (gScales.dialog == 0) return;
  PlaceListDialog(gScales.display, gScales.dialog, gScales.font, gScales.parts, TextsFit);
  // Placing the dialog may have changed its width, so the remembered one is read again before any
  // row is laid out.
  DialogWidth();
}

}  // namespace

const ScalesDialogState& ScalesDialog() { return gScales; }

xl::Window CreateScalesDialog(xl::Display display, xl::Window root, xl::Window owner, xl::XFontStruct* font,
                              xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                              xl::Pixel backgroundPixel, int* listBoxOut) {
  (void)borderPixel;
  // Comes first because the list is created with rowCount rows and TextsFit measures their limits.
  // The plot must therefore already have its scales.
  ResetScaleRows();
  gScales.display = display;
  gScales.font = font;
  gScales.textPixel = textPixel;
  gScales.background = backgroundPixel;
  GetDisplayColours(gScales.black, gScales.white, gScales.red, gScales.green, gScales.blue);
  int colours = 0, planes = 0, resolution = 0;
  xl::GetColorCaps(colours, planes, resolution);
  // Medium sea green does not read on a screen of 20 colours.
  if (colours == 20) gScales.green = GetColorPixel("dark green");
  xl::XGCValues values{};
  values.foreground = textPixel;
  values.background = backgroundPixel;
  values.font = font != nullptr ? font->fid : nullptr;
  gScales.gc = XCreateGC(display, root, xl::GCForeground | xl::GCBackground | xl::GCFont, &values);
  const std::array<GridLabel, std::size(kButtons) + 1> labels = ButtonLabels();
  const std::array<ButtonActivateProc, std::size(kButtons)> callbacks = {
      ScalesHelp, ScalesCancel, ScalesClearTextArea, ScalesInitialValues, ScalesAutoScaling, ScalesOk};
  // A reference into gScales, so that what CreateListDialog fills in is still there for Grid(),
  // the placing and the drawing.
  ListDialogParts& parts = gScales.parts;
  gScales.dialog = CreateListDialog(display, root, owner, Text(kTitle).c_str(), gScales.gc, font, textPixel,
                                    backgroundPixel, colormap, gScales.rowCount, parts, labels, callbacks,
                                    ScaleRowEntered, DrawScaleRow, DrawScalesHeader, DrawScalesMessage, TextsFit);
  gScales.listBox = parts.listBox;
  gScales.rowPixmap = parts.rowPixmap;
  if (listBoxOut != nullptr) *listBoxOut = parts.listBox;
  if (gScales.dialog != 0) {
    // With this protocol set, the window manager's close arrives as a message and does not take
    // the window away, so it can be treated as Cancel.
    xl::Atom close = XInternAtom(display, "WM_DELETE_WINDOW", 0);
    XSetWMProtocols(display, gScales.dialog, &close, 1);
    DialogWidth();
  }
  return gScales.dialog;
}

// Takes the plot's present limits as initial, last and new values at once. The initial ones are
// not written again by any button, which is how "Initial Values" can bring them back.
void ResetScaleRows() {
  PlotScales s;
  const int n = std::min(GetPlotScales(s), kPlotCurves);
  gScales.rowCount = n;
  for (int i = 0; i < kPlotCurves; ++i) {
    // Runs over all kPlotCurves rows: with 3 curves the rows from 3 on are blanked, so no name or
    // limit of an earlier plot stays behind.
    ScaleRow& r = Row(i);
    r = ScaleRow{};
    if (i >= n) continue;
    std::snprintf(r.name.data(), r.name.size(), "%s", GetCurveLabel(i));
    // Widened from the plot's single precision.
    r.initialLow = r.lastLow = r.newLow = static_cast<float>(s.minimum[static_cast<std::size_t>(i)]);
    r.initialHigh = r.lastHigh = r.newHigh = static_cast<float>(s.maximum[static_cast<std::size_t>(i)]);
  }
  gScales.message = kScalesSelect;
  gScales.selected = -1;
}

// Starts a fresh round of changes: the states and tags go, while the initial and last limits stay
// as the previous OK left them.
void FillScaleRows() {
  gScales.message = kScalesSelect;
  for (ScaleRow& r : gScales.rows) r.state = kScaleUnchanged;
  if (!HasWindow()) return;
  std::array<xl::Pixel, kPlotCurves> pixels{};
  // Asked for at each opening, so colours changed while the dialog was closed show up here.
  GetCurvePixels(pixels);
  for (int i = 0; i < gScales.rowCount; ++i) ClearListBoxItem(gScales.listBox, i);
  FillListBox(gScales.listBox, DrawScaleRow);
  for (int i = 0; i < gScales.rowCount; ++i) SetListBoxRowColor(gScales.listBox, i, pixels[static_cast<std::size_t>(i)]);
}

// Curve i has its low limit at 2 * i and its high one at 2 * i + 1, so curve 2 uses 4 and 5. The
// limits are the row's new ones whatever its state, and have to be read together with the state.
void GetScaleChanges(std::array<double, 2 * kPlotCurves>& limits, std::array<int, kPlotCurves>& states) {
  for (int i = 0; i < kPlotCurves; ++i) {
    const ScaleRow& r = Row(i);
    limits[static_cast<std::size_t>(2 * i)] = r.newLow;
    limits[static_cast<std::size_t>(2 * i + 1)] = r.newHigh;
    states[static_cast<std::size_t>(i)] = r.state;
  }
}

void SetScaleRowState(int state, const char* tag, int row) {
  if (!ValidRow(row)) return;
  Row(row).state = state;
  // Typed limits stay in view beside "newval"; for the other states they no longer apply and are
  // cleared.
  if (state != kScaleNewValue) ClearTypedText();
  if (state == kScaleAutomatic) SetCurveAutoScale(row, 1);
  if (HasWindow()) {
    const int h = FontHeight(gScales.font);
    const std::string t = platform::Latin1FromUtf8(tag);
    // A tag no wider than "newval" gets that tag's width, so such tags start at the same x. With a
    // width of 800, h = 16 and tw = 50 the tag starts at 722 and ends at 772.
    const int tw = std::max(TextWidth(Text(kTags[kScaleNewValue])), TextWidth(t));
    SetListBoxItem(gScales.listBox, row, DialogWidth() - h - tw - 12, tw, gScales.green, gScales.white, t.c_str());
  }
  gScales.message = kScalesAccepted;
  DrawScalesMessage();
}

// The list calls this at two moments: when a row is picked, which just asks for limits, and when
// the typed text is entered, which is then read and judged.
void ScaleRowEntered(int listBox) {
  if (GetListBoxEditState(listBox) == kListPicked) {
    gScales.message = kScalesTypeLimits;
    gScales.selected = GetListBoxSelection(listBox);
    // The limits are typed into the list: the pick gives it the keyboard.
    FocusListBox(listBox);
    DrawScalesMessage();
    return;
  }
  std::array<char, kListValueSize> text{};
  ButtonGetLabel(listBox, text.data(), static_cast<int>(text.size()));
  const int row = GetListBoxSelection(listBox);
  gScales.selected = row;
  // Text entered with no row selected has nowhere to go and is dropped.
  if (!ValidRow(row)) return;
  ShowListBoxRowValue(listBox, row);
  std::array<double, 10> values{};
  const int count = ParseNumberList(text.data(), values.data());
  // No number at all takes back the row's pending change. "1,5" is accepted and so is "5,1", as
  // the order is not checked; "3,3", a single number or three numbers are refused.
  if (count == 0) {
    gScales.message = kScalesNoChange;
    Row(row).state = kScaleUnchanged;
    if (HasWindow()) ClearListBoxItem(listBox, row);
    DrawScalesMessage();
  } else if (count == 2 && values[0] != values[1]) {
    Row(row).newLow = values[0];
    Row(row).newHigh = values[1];
    SetScaleRowState(kScaleNewValue, Pick(kTags[1]), row);
  } else {
    // Anything but two different numbers leaves the row as it was.
    gScales.message = kScalesWrongFormat;
    DrawScalesMessage();
  }
}

// Entry 0 is the curve's name, 1 and 2 are the initial limits, 3 and 4 the last ones. An invalid
// row or a missing font gives a result with nothing filled in.
ScaleRowTexts LayOutScaleRow(int row) {
  ScaleRowTexts t;
  if (!ValidRow(row) || gScales.font == nullptr) return t;
  // Called for its refresh: Headings() and Grid() below both work from the remembered width.
  DialogWidth();
  const ListHeadings h = Headings();
  const ScaleRow& r = Row(row);
  const PlacedPair initial = PlacePair(static_cast<float>(r.initialLow), static_cast<float>(r.initialHigh),
                                       kInitialColumn, Grid());
  const PlacedPair last =
      PlacePair(static_cast<float>(r.lastLow), static_cast<float>(r.lastHigh), kLastColumn, Grid());
  for (std::size_t k = 0; k < 2; ++k) {
    t.text[1 + k] = initial.text[k];
    // The same shift as the heading above, so a column that had to move keeps its numbers under
    // its title.
    t.x[1 + k] = initial.x[k] + h.shift[1];
    t.text[3 + k] = last.text[k];
    t.x[3 + k] = last.x[k] + h.shift[2];
  }
  // A long name stops short of the limits.
  t.x[0] = 5;
  // Needs x[1], so it comes after the limits. With the initial limits at 192 and a blank 5 pixels
  // wide, the name may take 192 - 5 - 5 = 182 pixels.
  t.text[0] = FittedText(gScales.font, r.name.data(), t.x[1] - t.x[0] - TextWidth(" "));
  return t;
}

ListHeadings ScalesDialogHeadings() {
  DialogWidth();
  return Headings();
}

void DrawScaleRow(int row) {
  // Text goes into the row's pixmap, so without one there is nothing to draw on.
  if (!ValidRow(row) || gScales.rowPixmap < 0) return;
  const ScaleRowTexts t = LayOutScaleRow(row);
  for (std::size_t i = 0; i < t.text.size(); ++i)
    if (!t.text[i].empty()) DrawRowPixmapText(gScales.rowPixmap, row, t.x[i], t.text[i].c_str());
}

void DrawScalesHeader() {
  if (gScales.dialog == 0 || gScales.font == nullptr) return;
  const int w = DialogWidth();
  const int y = HeadingBaseline();
  // A blank across the full width wipes the earlier headings, which may have stood elsewhere
  // before a resize.
  DrawTextInBox(gScales.display, gScales.dialog, gScales.gc, gScales.font, gScales.background, gScales.black, 0, y, w,
                " ");
  const ListHeadings h = Headings();
  // Drawn first as the list is laid out again: the typed limits then keep clear of the columns.
  if (gScales.listBox >= 0) PlaceListDialogTypedValues(gScales.listBox, gScales.font, h);
  for (int i = 0; i < 3; ++i) {
    const std::string t = Text(kHeadings[i]);
    DrawTextInBox(gScales.display, gScales.dialog, gScales.gc, gScales.font, gScales.background, gScales.black,
                  h.x[static_cast<std::size_t>(i)], y, TextWidth(t), t.c_str());
  }
}

void DrawScalesMessage() {
  if (gScales.dialog == 0 || gScales.font == nullptr) return;
  const int w = DialogWidth();
  // One box colour per message, in the order of kMessages: black for the two prompts, green for
  // accepted, blue for no change, red for a wrong format.
  const xl::Pixel boxes[] = {gScales.black, gScales.black, gScales.green, gScales.blue, gScales.red};
  // Keeps both lookups inside their five entries.
  const int m = std::clamp(gScales.message, 0, 4);
  // The box never leaves the band: a text wider than the box is cut, so none of it stays behind.
  const ListDialogStatusBox b = ListDialogStatusPlace(gScales.parts, Headings(), w, HeadingBaseline());
  DrawTextInBox(gScales.display, gScales.dialog, gScales.gc, gScales.font, gScales.white, boxes[m], b.x, b.y, b.width,
                FittedText(gScales.font, Text(kMessages[m]), b.width).c_str());
  // The header is drawn with the same graphics context, so its colours are set back to black on
  // the dialog's background after the message.
  XSetForeground(gScales.display, gScales.gc, gScales.black);
  XSetBackground(gScales.display, gScales.gc, gScales.background);
}

void ScalesHelp(int button) {
  ToggleHelp(button, kScalesHelp);
  ReleasePanelButton(button);
}

// Passing the Help button's number makes this equal to a press of Help: the shown text is toggled
// away and the button comes up.
void ScalesHelpClosed() {
  const int first = GetScalesDialogFirstButton();
  ToggleHelp(first, kScalesHelp);
  ReleasePanelButton(first);
}

void ScalesCancel(int button) {
  // Typed limits may remain in newLow and newHigh, but without a state ScalesOk passes the row
  // over.
  for (ScaleRow& r : gScales.rows) r.state = kScaleUnchanged;
  CloseScalesDialog();
  ClearTypedText();
  ReleasePanelButton(button);
  HideHelpWindow();
}

void ScalesClearTextArea(int button) {
  ClearTypedText();
  const int row = gScales.listBox >= 0 ? GetListBoxSelection(gScales.listBox) : -1;
  if (ValidRow(row)) {
    // Withdraws the selected row's pending change before the list restores the row. With no row
    // selected, just the typed text is cleared.
    Row(row).state = kScaleUnchanged;
    RestoreListDialogRow(gScales.listBox, row);
  }
  ReleasePanelButton(button);
}

void ScalesInitialValues(int button) {
  const int row = gScales.listBox >= 0 ? GetListBoxSelection(gScales.listBox) : -1;
  // Marks the row; the initial limits become its last values when OK is pressed.
  if (ValidRow(row)) SetScaleRowState(kScaleInitial, Pick(kTags[2]), row);
  ReleasePanelButton(button);
}

void ScalesAutoScaling(int button) {
  const int row = gScales.listBox >= 0 ? GetListBoxSelection(gScales.listBox) : -1;
  if (ValidRow(row)) SetScaleRowState(kScaleAutomatic, "auto", row);
  // The tag is the same word in both languages, so none is picked.
  ReleasePanelButton(button);
}

// First settles each changed row's last limits and automatic scaling, then sends all rows to the
// plot in one request, and finally clears the states and closes the dialog.
void ScalesOk(int button) {
  bool change = false;
  for (int i = 0; i < gScales.rowCount; ++i) {
    ScaleRow& r = Row(i);
    if (r.state == kScaleNewValue) {
      r.lastLow = r.newLow;
      r.lastHigh = r.newHigh;
      SetCurveAutoScale(i, 0);
    } else if (r.state == kScaleInitial) {
      r.lastLow = r.initialLow;
      r.lastHigh = r.initialHigh;
      // Initial limits can themselves be automatic; the row then has to take the automatic branch
      // below, not keep fixed limits.
      if (IsAutomatic(r.lastLow, r.lastHigh)) r.state = kScaleAutomatic;
    }
    if (r.state == kScaleUnchanged) continue;
    if (r.state == kScaleAutomatic || IsAutomatic(r.newLow, r.newHigh)) {
      // The automatic pair is stored as the last value, so the row later shows the automatic text
      // in place of numbers.
      r.lastLow = kAutomaticLow;
      r.lastHigh = kAutomaticHigh;
      r.state = kScaleAutomatic;
      // A row committed as automatic keeps scaling with the data that follows.
      SetCurveAutoScale(i, 1);
    }
    // The plot is rescaled from here just when the display is halted; otherwise the rows and the
    // automatic flags are all that changes.
    if (IsDisplayHalted() != 0) change = true;
  }
  if (change) {
    std::array<double, 2 * kPlotCurves> limits{};
    std::array<int, kPlotCurves> states{};
    GetScaleChanges(limits, states);
    // Non-zero asks for a new drawing. The zoom marks are computed again first, since they depend
    // on the scales.
    if (ApplyScaleRequests(limits, states) != 0) {
      RecomputeZoomMarks();
      RedrawPlot();
      DrawPlotLabels();
    }
  }
  // Has to wait until GetScaleChanges has read the states; cleared earlier, each row would be sent
  // as unchanged.
  for (ScaleRow& r : gScales.rows) r.state = kScaleUnchanged;
  ReleasePanelButton(button);
  CloseScalesDialog();
  ClearTypedText();
  HideHelpWindow();
}

void OpenScalesDialog(int button) {
  RealTimeDisplayState& d = RealTimeDisplay();
  // A call while the dialog is up neither maps nor refills it, so changes in progress survive.
  if (d.scalesDialogUp == 0 && gScales.dialog != 0) {
    // Placed before it is mapped, so it does not first appear where the main window used to be.
    PlaceScalesDialog();
    XMapRaised(gScales.display, gScales.dialog);
    XMapSubwindows(gScales.display, gScales.dialog);
    FillScaleRows();
    if (gScales.listBox >= 0) RedrawListBox(gScales.listBox);
  }
  d.scalesOpener = button;
  d.scalesDialog = gScales.dialog;
  d.scalesDialogUp = 1;
  // An already paused display is left as it is, and during an end-of-part hold no pause window is
  // shown.
  if (d.paused == 0) {
    d.paused = 1;
    if (d.endOfPartHold == 0) ShowPauseWindow();
  }
  SetZoomEnabled(0);
}

void ScalesDialogFollowsMain() {
  // A closed dialog needs no following, because OpenScalesDialog places it anew.
  if (RealTimeDisplay().scalesDialogUp == 0 || !HasWindow()) return;
  PlaceScalesDialog();
  RedrawListBox(gScales.listBox);
}

// The common ending for OK, Cancel and the window manager's close. It does not touch the rows, so
// the callers that hold pending changes settle or drop them themselves.
void CloseScalesDialog() {
  RealTimeDisplayState& d = RealTimeDisplay();
  d.scalesDialogUp = 0;
  ReleasePanelButton(d.scalesOpener);
  // The bar went insensitive at the opening; every ending of the dialog gives it back.
  if (d.dialogGroup != 0) SetGroupSensitive(d.dialogGroup);
  if (gScales.dialog != 0) XUnmapWindow(gScales.display, gScales.dialog);
  SetApplyScaleDialog(1);
  // The dialog's close resumes the display, even one the user had paused before.
  d.paused = 0;
  if (d.endOfPartHold == 0) ShowPauseWindow();
  SetZoomEnabled(1);
  FocusMainWindow();
}

// Puts the record back to its defaults; no window or graphics context is released here.
void ResetScalesDialog() { gScales = ScalesDialogState{}; }

}  // namespace tirmex
