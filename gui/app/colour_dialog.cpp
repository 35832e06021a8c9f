/*
 * Lets the user try colours on the live display, then keep or drop them. Each area carries four
 * pixel and name pairs: committed and default are the sources, Old is loaded from one of them, and
 * New starts as Old and takes the palette picks. CreateColorDialog must run first, as it fills the
 * shared state the other functions work on; OpenColorDialog then only maps the windows.
 * ColorDialogDispatchEvent redraws on exposure and passes clicks to SelectColourArea and, once an
 * area is picked, to PickPaletteColour. OK commits New and ends through Cancel, which reloads the
 * committed set, applies it and hides the dialog.
 */
#include "gui/app/colour_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/app/colour_file.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

using namespace xl;

namespace {

ColorDialogState gColours;

constexpr Bilingual kTitle = {"CUSTOMIZE COLORS", "PERSONNALISATION DE COULEURS"};
constexpr Bilingual kHeadings[] = {{"Area", "Elément"}, {"Old", "Dernier"}, {"New", "Nouveau"}};
constexpr Bilingual kInfoTitle = {"CUSTOMIZE", "PERSONNALISATION"};
// The order is that of ColourDialogButton and of the actions in CreateButtons: a button's index is
// 3 * row + column, so Cancel, 3, opens the second row.
constexpr Bilingual kButtons[] = {{"Help", "Aide"},      {"Default", "Défaut"}, {"Current", "Actuel"},
                                  {"Cancel", "Annuler"}, {"Reset", "Remise"},   {"OK", "OK"}};
// One group number per button, in the order of kButtons: Default and Current share 20, Cancel and
// OK share 21.
constexpr int kButtonGroups[] = {18, 20, 20, 21, 22, 21};
constexpr const char* kInfoEnglish[] = {"'Help' exits help.",         "Pick an area to change.",
                                        "Choose a new color.",        "Press 'Reset' for another go.",
                                        "'OK' saves and quits.",      "'Cancel' quits without saving."};
// Seven entries against six in English, because one sentence is broken over two lines;
// MeasureColorInfoPane sizes the pane from the list in use.
constexpr const char* kInfoFrench[] = {"'Aide': fermeture Aide.",
                                       "Sélectionnez l'élément à modifier.",
                                       "Sélectionnez la couleur.",
                                       "Appuyer sur 'Remise' pour ré-",
                                       "initialiser.",
                                       "'OK': Appliquer et quitter.",
                                       "'Annuler': annule sans enregister."};
// Nine cells of 29 make 261; the last column is drawn 3 pixels wider to fill 264.
constexpr int kPaletteWidth = 264;
constexpr int kPaletteHeight = 155;
constexpr int kAreaListHeight = 190;
constexpr int kBoxWidth = 46;
constexpr int kOldColumn = 160;
constexpr int kNewColumn = 214;

ColourArea& Area(int i) { return gColours.areas[static_cast<std::size_t>(i)]; }

// The last byte is forced to zero so that a name filling its whole array still ends as a C string.
void CopyName(ColourName& to, const ColourName& from) {
  to = from;
  to.back() = '\0';
}

std::vector<std::string> InfoLines() {
  std::vector<std::string> lines;
  // The French lines become Latin-1, one byte for each accented letter, because XTextWidth and
  // XDrawString work byte by byte.
  if (GetLanguage() == 1)
    for (const char* l : kInfoFrench) lines.push_back(platform::Latin1FromUtf8(l));
  else
    for (const char* l : kInfoEnglish) lines.push_back(l);
  return lines;
}

int Width(const XFontStruct* font, const std::string& text) {
  return font != nullptr ? XTextWidth(font, text.c_str(), static_cast<int>(text.size())) : 0;
}

// Text centred vertically in the band from y, height high, starting at x.
void DrawInBand(Window w, XFontStruct* font, int x, int y, int height, const std::string& text) {
  if (font == nullptr) return;
  XSetFont(gColours.display, gColours.gc, font->fid);
  XSetForeground(gColours.display, gColours.gc, gColours.black);
  // With a font height of 13 and an ascent of 11, a band at y 1 that is 18 high gets its baseline
  // at 1 + 2 + 11 = 14.
  const int baseline = y + (height - FontHeight(font)) / 2 + font->ascent;
  XDrawString(gColours.display, w, gColours.gc, x, baseline, text.c_str(), static_cast<int>(text.size()));
}

void DrawCentredInBox(Window w, XFontStruct* font, int x, int y, int width, int height, const std::string& text) {
  DrawInBand(w, font, x + (width - Width(font, text)) / 2, y, height, text);
}

void Fill(Window w, Pixel pixel, int x, int y, int width, int height) {
  XSetForeground(gColours.display, gColours.gc, pixel);
  XFillRectangle(gColours.display, w, gColours.gc, x, y, width, height);
}

// Takes newPixel and not newBox: the box stays grey until a pick, while newPixel holds the colour
// the area has in the New column.
std::array<Pixel, kColourSlotCount> Column(bool useNew) {
  std::array<Pixel, kColourSlotCount> pixels{};
  for (int i = 0; i < kColourSlotCount; ++i) pixels[static_cast<std::size_t>(i)] = useNew ? Area(i).newPixel : Area(i).oldPixel;
  return pixels;
}

// Current, Default, Reset and Cancel start the New column again from the Old one, which is then in
// force on the display.
void ResetColumns() {
  // From here on palette clicks are ignored until an area is chosen again.
  gColours.areaPicked = 0;
  ResetNewBoxes();
  DrawNewBoxes();
  // This fill covers the strip with the names, so they have to be drawn after it.
  ClearAreaHighlight();
  DrawAreaNames();
  TakeOldAsNew();
  ApplyColourSlots(Column(false).data());
}

// Builds one grid of three buttons at the top and one at the bottom of the dialog. The handles
// that come back in out are stored at 3 * row + column, where the ColourDialogButton constants
// find them.
void CreateButtons(Display display, Visual* visual) {
  std::array<GridLabel, 3> labels{};
  const std::array<Pixel, 3> texts = {gColours.black, gColours.black, gColours.black};
  const std::array<Pixel, 3> faces = {gColours.grey80, gColours.grey80, gColours.grey80};
  const ButtonActivateProc actions[] = {ColorDialogHelp,   ColorDialogDefault, ColorDialogCurrent,
                                        ColorDialogCancel, ColorDialogReset,   ColorDialogOk};
  for (int row = 0; row < 2; ++row) {
    std::array<int, 3> groups{}, out{-1, -1, -1};
    std::array<ButtonActivateProc, 3> rowActions{};
    for (int c = 0; c < 3; ++c) {
      const int k = 3 * row + c;
      std::snprintf(labels[static_cast<std::size_t>(c)].data(), kGridLabelSize, "%s", Text(kButtons[k]).c_str());
      groups[static_cast<std::size_t>(c)] = kButtonGroups[k];
      rowActions[static_cast<std::size_t>(c)] = actions[k];
    }
    // With a large caption the lower row starts 4 pixels further down, as much as the upper row
    // has grown.
    const int y = row == 0 ? 0 : 369 + gColours.extra;
    CreateButtonGrid(display, gColours.dialog, gColours.mainFont, 1, 3, 1, y, kColourDialogWidth - 2,
                     gColours.rowHeight - 1, texts, faces, groups, rowActions, labels, out, visual);
    for (int c = 0; c < 3; ++c) gColours.buttons[static_cast<std::size_t>(3 * row + c)] = out[static_cast<std::size_t>(c)];
  }
}

// Must run before ResetNewBoxes and the child windows use these pixels. The palette is later drawn
// and picked from the copied base pixels, by the index FindColorBaseIndex gives.
void TakeDialogColours() {
  int colours = 0, planes = 0, resolution = 0;
  GetColorCaps(colours, planes, resolution);
  gColours.grey80 = GetColorPixel("grey80");
  gColours.grey45 = GetColorPixel("grey45");
  gColours.grey95 = GetColorPixel("grey95");
  gColours.infoBackground = GetColorPixel(colours == 20 ? "turquoise" : "light steel blue");
  gColours.grey85 = GetColorPixel("grey85");
  gColours.grey90 = GetColorPixel("grey90");
  gColours.grey30 = GetColorPixel("grey30");
  CopyColorBasePixels(gColours.base);
}

// The test for 0 is needed because a window not yet created is also 0 here and would match.
bool Ours(Window w) {
  return w != 0 && (w == gColours.dialog || w == gColours.palette || w == gColours.areaList || w == gColours.infoPane);
}

}  // namespace

const ColorDialogState& ColorDialog() { return gColours; }

// The colours are copied before any window is made, so the committed and default sets are there
// even when the dialog window cannot be had. Pixels, fonts and measurements come before the
// children that take their background and size from them.
void CreateColorDialog(xl::Display display, int screen, xl::Window root, xl::Window owner, const ColourSlots& slots,
                       const ColourSlots& defaults, const std::array<const char*, kColourSlotCount>& areaNames,
                       xl::Visual* visual, xl::Colormap colormap, xl::XFontStruct* mainFont) {
  ColorDialogState& c = gColours;
  c.rowHeight = 22;
  c.dialogHeight = c.rowHeight + 371;
  c.extra = 0;
  // Both button rows grow by 4, hence 8 more in all: the height goes from 22 + 371 = 393 to 401.
  if (HasLargeCaption() != 0) {
    c.rowHeight += 4;
    c.dialogHeight += 8;
    c.extra = 4;
  }
  for (int i = 0; i < kColourSlotCount; ++i) {
    ColourArea& a = Area(i);
    const std::size_t k = static_cast<std::size_t>(i);
    a.committed = slots.pixels[k];
    CopyName(a.committedName, slots.names[k]);
    a.defaultPixel = defaults.pixels[k];
    CopyName(a.defaultName, defaults.names[k]);
    std::snprintf(a.area.data(), a.area.size(), "%s", areaNames[k] != nullptr ? areaNames[k] : "");
  }
  c.display = display;
  c.screen = screen;
  c.root = root;
  c.owner = owner;
  c.white = WhitePixel(display, screen);
  c.black = BlackPixel(display, screen);
  c.mainFont = mainFont;
  int x = 658, y = 39;
  if (GetScreenSizeClass() == 1) {
    x = 364;
    y = 0;
  } else if (GetScreenSizeClass() == 2) {
    x = 454;
    y = 55;
  }
  constexpr std::int32_t kMask = ButtonPressMask | ExposureMask;
  c.dialog = CreateTopLevelWindow(display, root, owner, x, y, kColourDialogWidth, c.dialogHeight, 0, c.black, c.white,
                                  kMask, visual, colormap, "tirmex", "Tirmex", Text(kTitle).c_str());
  // With dialog at 0, OpenColorDialog returns at once.
  if (c.dialog == 0) return;
  // Makes the window manager send a ClientMessage when the user closes the window, which the
  // dispatcher turns into Cancel.
  Atom close = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  XSetWMProtocols(display, c.dialog, &close, 1);
  TakeDialogColours();
  // A null font is allowed for: DrawInBand then leaves its text out.
  c.smallFont = XLoadQueryFont(display, "6*13");
  c.gc = CreateForegroundGC(display, c.dialog, c.black, c.white);
  // The dialog starts in Current mode, so Old and New both begin as the committed set.
  TakeCommittedAsOld();
  TakeOldAsNew();
  ResetNewBoxes();
  MeasureColorInfoPane();
  c.infoPane = CreateSimpleWindowEx(display, c.dialog, 15, 60, c.infoWidth, c.infoHeight, 0, c.black,
                                    c.infoBackground, kMask, visual);
  // With a row height of 22 the area list covers y 24 to 213 and the palette starts at 215.
  c.palette = CreateSimpleWindowEx(display, c.dialog, 2, c.rowHeight + 193, kPaletteWidth, kPaletteHeight, 0, c.black,
                                   c.white, kMask, visual);
  c.areaList = CreateSimpleWindowEx(display, c.dialog, 2, c.rowHeight + 2, kPaletteWidth, kAreaListHeight, 0, c.black,
                                    c.grey80, kMask, visual);
  CreateButtons(display, visual);
}

// Resets no colours, because creation and each close leave Old and New equal to the committed set.
// A call while the dialog is open presses the colours button and does nothing else.
void OpenColorDialog(int) {
  ColorDialogState& c = gColours;
  if (c.dialog == 0) return;
  if (c.open != 0) {
    PressColoursButton();
    return;
  }
  XMapRaised(c.display, c.dialog);
  XMapSubwindows(c.display, c.dialog);
  // Mapping the subwindows brought up the info pane too; it stays hidden until Help is pressed.
  if (c.infoPane != 0) XUnmapWindow(c.display, c.infoPane);
  // Matches currentMode, which is 1 at creation and after each close.
  PressPanelButton(c.buttons[kColourCurrent]);
  c.open = 1;
}

int ColorDialogDispatchEvent(xl::XEvent* event) {
  ColorDialogState& c = gColours;
  if (event == nullptr || !Ours(event->xany.window)) return 0;
  const Window w = event->xany.window;
  // Exposures come in a series whose count runs down to 0, so painting on the last one redraws the
  // window once.
  const bool exposed = event->type == Expose && event->xexpose.count == 0;
  if (w == c.dialog) {
    if (exposed) ClearColorDialog();
    if (event->type == ClientMessage && IsDeleteWindowEvent(*event, w) != 0) ColorDialogCancel(c.buttons[kColourCancel]);
  } else if (w == c.palette) {
    if (exposed) DrawColorPalette();
    // A colour needs an area to go to first.
    if (event->type == ButtonPress && c.areaPicked != 0) PickPaletteColour(event->xbutton.x, event->xbutton.y);
  } else if (w == c.areaList) {
    // The order counts: the boxes are filled inside the outlines of the frame, and the highlight
    // is painted before the names it would otherwise cover.
    if (exposed) {
      DrawAreaListFrame();
      DrawNewBoxes();
      DrawOldBoxes();
      if (c.areaPicked != 0) DrawAreaHighlight();
      DrawAreaNames();
    }
    if (event->type == ButtonPress && event->xbutton.y > 20) SelectColourArea(event->xbutton.y);
  } else if (w == c.infoPane) {
    if (exposed) DrawColorInfoPane();
  }
  return 1;
}

// A toggle: the flag flips, and the pane is raised or unmapped to match.
void ColorDialogHelp(int button) {
  ColorDialogState& c = gColours;
  c.infoShown = c.infoShown != 0 ? 0 : 1;
  if (c.infoPane != 0) {
    if (c.infoShown != 0)
      XMapRaised(c.display, c.infoPane);
    else
      XUnmapWindow(c.display, c.infoPane);
  }
  ReleasePanelButton(button);
}

// Loads the built-in colours into Old and, through ResetColumns, into New and onto the display, so
// earlier picks are lost. The committed set is not touched: Cancel can still go back to it, while
// OK would commit the defaults.
void ColorDialogDefault(int button) {
  ColorDialogState& c = gColours;
  if (c.defaultMode != 0) {
    // The active one of the Current/Default pair stays pressed and changes nothing.
    PressPanelButton(button);
    return;
  }
  c.currentMode = 0;
  TakeDefaultsAsOld();
  DrawOldBoxes();
  ResetColumns();
  ReleasePanelButton(c.buttons[kColourReset]);
  c.defaultMode = 1;
}

// The counterpart of ColorDialogDefault, with the committed colours as the source. A repeated
// press returns early, so picks in the New column survive it.
void ColorDialogCurrent(int button) {
  ColorDialogState& c = gColours;
  if (c.currentMode != 0) {
    PressPanelButton(button);
    return;
  }
  c.defaultMode = 0;
  TakeCommittedAsOld();
  DrawOldBoxes();
  ResetColumns();
  ReleasePanelButton(c.buttons[kColourReset]);
  c.currentMode = 1;
}

// Drops the picks but keeps the Old column and the mode: after Default it goes back to the
// defaults, not to the committed colours.
void ColorDialogReset(int button) {
  ResetColumns();
  ReleasePanelButton(button);
}

// Also the last step of OK, which has by then made New the committed set. Reloading that set
// therefore keeps the picks after OK and drops them on a plain Cancel.
void ColorDialogCancel(int button) {
  ColorDialogState& c = gColours;
  if (c.open == 0) {
    ReleasePanelButton(button);
    return;
  }
  // The Old boxes are not redrawn, since the window is about to be hidden and the next exposure
  // paints them.
  TakeCommittedAsOld();
  ResetColumns();
  ReleasePanelButton(c.buttons[kColourReset]);
  ReleasePanelButton(c.buttons[kColourOk]);
  ReleasePanelButton(c.buttons[kColourCancel]);
  c.currentMode = 1;
  c.defaultMode = 0;
  c.infoShown = 0;
  ReleasePanelButton(c.buttons[kColourDefault]);
  c.open = 0;
  XUnmapWindow(c.display, c.dialog);
  ColourDialogClosed();
}

// Commits each area, picked or not. After Default and one pick, for instance, one area takes the
// picked colour and the other nine the defaults.
void ColorDialogOk(int button) {
  std::array<ColourName, kColourSlotCount> names{};
  for (int i = 0; i < kColourSlotCount; ++i) {
    ColourArea& a = Area(i);
    a.committed = a.newPixel;
    CopyName(a.committedName, a.newName);
    names[static_cast<std::size_t>(i)] = a.committedName;
  }
  // A file that cannot be written is reported by the writer; the colours stay in force for this
  // session all the same.
  WriteColorFile(names);
  // Has to follow the commit, because Cancel puts the committed colours in force.
  ColorDialogCancel(button);
}

// Frees smallFont only; mainFont belongs to the caller. The null left behind makes a second call
// do nothing.
void FreeColorDialogFont() {
  if (gColours.smallFont != nullptr) XFreeFont(gColours.display, gColours.smallFont);
  gColours.smallFont = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void DrawColorPalette() {
  ColorDialogState& c = gColours;
  if (c.palette == 0) return;
  // Cells run row by row, so cell 11 is row 1, column 2. A name the colour base does not know
  // gives a black cell, and PickPaletteColour ignores a click on it.
  for (int cell = 0; cell < kPaletteColumns * kPaletteRows; ++cell) {
    const int row = cell / kPaletteColumns, column = cell % kPaletteColumns;
    const int index = FindColorBaseIndex(kPaletteOrder[static_cast<std::size_t>(cell)]);
    const Pixel pixel = index >= 0 ? c.base[static_cast<std::size_t>(index)] : c.black;
    Fill(c.palette, pixel, kPaletteCellWidth * column, kPaletteCellHeight * row,
         column == kPaletteColumns - 1 ? kPaletteCellWidth + 3 : kPaletteCellWidth, kPaletteCellHeight);
  }
  XSetForeground(c.display, c.gc, c.black);
  for (int i = 0; i <= kPaletteRows - 1; ++i)
    XDrawLine(c.display, c.palette, c.gc, 0, kPaletteCellHeight * i, kPaletteWidth, kPaletteCellHeight * i);
  XDrawLine(c.display, c.palette, c.gc, 0, 152, kPaletteWidth, 152);
  for (int i = 0; i <= kPaletteColumns - 1; ++i)
    XDrawLine(c.display, c.palette, c.gc, kPaletteCellWidth * i, 0, kPaletteCellWidth * i, kPaletteHeight);
  XDrawLine(c.display, c.palette, c.gc, 261, 0, 261, kPaletteHeight);
  // Comes last because the fills and grid lines run out to the edges of the window.
  DrawDoubleBevel(c.display, c.palette, c.gc, c.grey45, c.grey95, 2, 0, 0, kPaletteWidth, kPaletteHeight);
}

void DrawAreaListFrame() {
  ColorDialogState& c = gColours;
  if (c.areaList == 0) return;
  XSetForeground(c.display, c.gc, c.black);
  // An X outline covers one pixel more than the size given, so 263 by 188 from (0, 1) reaches the
  // last column and row of the 264 by 190 window.
  XDrawRectangle(c.display, c.areaList, c.gc, 0, 1, 263, 188);
  XDrawLine(c.display, c.areaList, c.gc, 0, 18, kPaletteWidth, 18);
  DrawInBand(c.areaList, c.smallFont, 5, 1, 18, Text(kHeadings[0]));
  DrawCentredInBox(c.areaList, c.smallFont, kOldColumn, 1, kBoxWidth, 18, Text(kHeadings[1]));
  DrawCentredInBox(c.areaList, c.smallFont, kNewColumn, 1, kBoxWidth, 18, Text(kHeadings[2]));
  XSetForeground(c.display, c.gc, c.black);
  // Each outline spans 47 by 15 pixels; the fills, 45 by 13 and one pixel further in, leave it
  // whole.
  for (int i = 0; i < kColourSlotCount; ++i) {
    XDrawRectangle(c.display, c.areaList, c.gc, kOldColumn, 20 + kAreaRowHeight * i, kBoxWidth, 14);
    XDrawRectangle(c.display, c.areaList, c.gc, kNewColumn, 20 + kAreaRowHeight * i, kBoxWidth, 14);
  }
}

void DrawOldBoxes() {
  if (gColours.areaList == 0) return;
  for (int i = 0; i < kColourSlotCount; ++i)
    Fill(gColours.areaList, Area(i).oldPixel, kOldColumn + 1, 21 + kAreaRowHeight * i, kBoxWidth - 1, 13);
}

// Paints newBox, so an area without a pick shows grey80 and not its actual New colour.
void DrawNewBoxes() {
  if (gColours.areaList == 0) return;
  for (int i = 0; i < kColourSlotCount; ++i)
    Fill(gColours.areaList, Area(i).newBox, kNewColumn + 1, 21 + kAreaRowHeight * i, kBoxWidth - 1, 13);
}

// XDrawString paints only the letters, so the background or highlight must already be in place.
void DrawAreaNames() {
  if (gColours.areaList == 0) return;
  for (int i = 0; i < kColourSlotCount; ++i)
    DrawInBand(gColours.areaList, gColours.smallFont, 5, 21 + kAreaRowHeight * i, 14, Area(i).area.data());
}

// Row 3 is filled from y 19 + 51 = 70 for 17 pixels. The strip ends at x 156, short of the Old
// column at 160, so the boxes need no redraw.
void DrawAreaHighlight() {
  if (gColours.areaList == 0) return;
  Fill(gColours.areaList, gColours.grey90, 1, 19 + kAreaRowHeight * gColours.selected, 156, kAreaRowHeight);
}

// One fill of 10 * 17 = 170 covers all rows, whichever area was highlighted.
void ClearAreaHighlight() {
  if (gColours.areaList == 0) return;
  Fill(gColours.areaList, gColours.grey80, 1, 19, 156, 170);
}

void DrawColorInfoPane() {
  ColorDialogState& c = gColours;
  if (c.infoPane == 0 || c.mainFont == nullptr) return;
  DrawDoubleBevel(c.display, c.infoPane, c.gc, c.grey45, c.grey95, 1, 0, 0, c.infoWidth, c.infoHeight);
  XSetFont(c.display, c.gc, c.mainFont->fid);
  XSetForeground(c.display, c.gc, c.white);
  const std::string title = Text(kInfoTitle);
  XDrawString(c.display, c.infoPane, c.gc, (c.infoWidth - Width(c.mainFont, title)) / 2, c.infoLine + 10,
              title.c_str(), static_cast<int>(title.size()));
  const std::vector<std::string> lines = InfoLines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    XDrawString(c.display, c.infoPane, c.gc, 10,
                c.mainFont->ascent + 10 + (static_cast<int>(i) + 2) * c.infoLine, lines[i].c_str(),
                static_cast<int>(lines[i].size()));
}

// Needs mainFont set, and reads the same lines as DrawColorInfoPane. Without a font the widths and
// line height are 0, which leaves a pane of 20 by 20.
void MeasureColorInfoPane() {
  ColorDialogState& c = gColours;
  const std::vector<std::string> lines = InfoLines();
  int widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, Width(c.mainFont, l));
  c.infoWidth = widest + 20;
  c.infoLine = c.mainFont != nullptr ? c.mainFont->ascent + c.mainFont->descent : 0;
  // Two extra lines make room for the title and 20 gives a margin of 10 at top and bottom: six
  // lines of 13 give 8 * 13 + 20 = 124.
  c.infoHeight = (static_cast<int>(lines.size()) + 2) * c.infoLine + 20;
}

void ClearColorDialog() {
  if (gColours.dialog == 0) return;
  Fill(gColours.dialog, gColours.grey80, 0, 0, kColourDialogWidth, gColours.dialogHeight);
}

// Changes the stored Old column only; drawing and applying it are left to the callers.
void TakeCommittedAsOld() {
  for (int i = 0; i < kColourSlotCount; ++i) {
    Area(i).oldPixel = Area(i).committed;
    CopyName(Area(i).oldName, Area(i).committedName);
  }
}

void TakeDefaultsAsOld() {
  for (int i = 0; i < kColourSlotCount; ++i) {
    Area(i).oldPixel = Area(i).defaultPixel;
    CopyName(Area(i).oldName, Area(i).defaultName);
  }
}

// The names go along with the pixels, so OK has a name to save even for an area that was never
// picked.
void TakeOldAsNew() {
  for (int i = 0; i < kColourSlotCount; ++i) {
    Area(i).newPixel = Area(i).oldPixel;
    CopyName(Area(i).newName, Area(i).oldName);
  }
}

// grey80 is also the background of the area list, so a box without a pick looks empty.
// DrawNewBoxes has to follow to show it.
void ResetNewBoxes() {
  for (int i = 0; i < kColourSlotCount; ++i) Area(i).newBox = gColours.grey80;
}

// A click at (60, 20) is column 2 of row 1, cell 11, "forest green". Its base pixel goes to
// newPixel and newBox of the selected area, and its name to newName for the file. A click outside
// the cells or on an unknown name changes nothing.
void PickPaletteColour(int x, int y) {
  const int cell = PaletteCellAt(x, y);
  if (cell < 0) return;
  const char* name = kPaletteOrder[static_cast<std::size_t>(cell)];
  const int index = FindColorBaseIndex(name);
  if (index < 0) return;
  ColourArea& a = Area(std::clamp(gColours.selected, 0, kColourSlotCount - 1));
  a.newPixel = a.newBox = gColours.base[static_cast<std::size_t>(index)];
  a.newName.fill('\0');
  std::snprintf(a.newName.data(), a.newName.size(), "%s", name);
  DrawNewBoxes();
  // Sends the whole New column; areas without a pick carry their Old colour in it.
  ApplyColourSlots(Column(true).data());
}

// A click at y 75 gives (75 - 21) / 17 = 3, and the clamp keeps the result on one of the ten
// areas. Both fills wipe the name strip, so the names are drawn last.
void SelectColourArea(int y) {
  gColours.areaPicked = 1;
  gColours.selected = std::clamp((y - 21) / kAreaRowHeight, 0, kColourSlotCount - 1);
  ClearAreaHighlight();
  DrawAreaHighlight();
  DrawAreaNames();
}

void ResetColorDialog() {
  // A program run that ended without the close-down still gives the font back.
  FreeColorDialogFont();
  // Follows the freeing of the font, since it overwrites the display and font pointer needed for
  // that.
  gColours = ColorDialogState{};
}

}  // namespace tirmex
