#pragma once
// The CUSTOMIZE COLORS dialog of the real-time display: the ten colour areas of the display with
// their colours in force (Old) and the ones tried (New), and a 9 x 9 palette of the colour base.
// Every pick recolours the display at once; OK keeps the new colours and saves them in the colour
// file for the next session, Cancel (and the window manager's close) puts back the colours in
// force when the dialog opened, Default shows the built-in colours and Current the committed ones.
#include <array>

#include "gui/display/colour_base.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kColourDialogWidth = 268;
constexpr int kAreaRowHeight = 17;
constexpr int kColourInfoLinesMax = 7;

enum ColourDialogButton : int { kColourHelp = 0, kColourDefault = 1, kColourCurrent = 2, kColourCancel = 3,
                                kColourReset = 4, kColourOk = 5 };

struct ColourArea {
  xl::Pixel committed = 0;
  ColourName committedName{};
  xl::Pixel defaultPixel = 0;
  ColourName defaultName{};
  xl::Pixel oldPixel = 0;
  ColourName oldName{};
  xl::Pixel newPixel = 0;
  ColourName newName{};
  xl::Pixel newBox = 0;  // the dialog's background until a colour is picked
  std::array<char, kColourAreaSize> area{};
};

struct ColorDialogState {
  std::array<ColourArea, kColourSlotCount> areas{};
  std::array<xl::Pixel, kColorBaseSize> base{};
  // Dialog colours.
  xl::Pixel grey80 = 0, grey45 = 0, grey95 = 0, infoBackground = 0, grey85 = 0, grey90 = 0, grey30 = 0;
  xl::Pixel white = 0, black = 0;
  xl::Display display = 0;
  int screen = 0;
  xl::Window root = 0, owner = 0;
  xl::Window dialog = 0, palette = 0, areaList = 0, infoPane = 0;
  xl::GC gc = 0;
  xl::XFontStruct* mainFont = nullptr;
  xl::XFontStruct* smallFont = nullptr;  // "6*13", the dialog's own
  int rowHeight = 22, dialogHeight = 393, extra = 0;
  int infoWidth = 0, infoHeight = 0, infoLine = 0;
  int open = 0;
  int areaPicked = 0;
  int currentMode = 1;
  int defaultMode = 0;
  int infoShown = 0;
  int selected = 0;
  std::array<int, 6> buttons{-1, -1, -1, -1, -1, -1};
};
const ColorDialogState& ColorDialog();

// Built hidden with the run windows, from the colours in force and the defaults.
void CreateColorDialog(xl::Display display, int screen, xl::Window root, xl::Window owner, const ColourSlots& slots,
                       const ColourSlots& defaults, const std::array<const char*, kColourSlotCount>& areaNames,
                       xl::Visual* visual, xl::Colormap colormap, xl::XFontStruct* mainFont);
void OpenColorDialog(int openingButton);
// 1 when the event belongs to one of the dialog's four windows (handled), else 0.
int ColorDialogDispatchEvent(xl::XEvent* event);

void ColorDialogHelp(int button);
void ColorDialogDefault(int button);
void ColorDialogCurrent(int button);
void ColorDialogCancel(int button);
void ColorDialogReset(int button);
void ColorDialogOk(int button);
// The close-down frees the dialog's own font.
void FreeColorDialogFont();

void DrawColorPalette();
void DrawAreaListFrame();
void DrawOldBoxes();
void DrawNewBoxes();
void DrawAreaNames();
void DrawAreaHighlight();
void ClearAreaHighlight();
void DrawColorInfoPane();
void MeasureColorInfoPane();
void ClearColorDialog();
void TakeCommittedAsOld();
void TakeDefaultsAsOld();
void TakeOldAsNew();
void ResetNewBoxes();
// A click at (x, y) of the palette: the selected area takes the cell's colour.
void PickPaletteColour(int x, int y);
// A click at y of the area list (below its heading): that area becomes the selected one.
void SelectColourArea(int y);

// A new program run: the dialog forgotten.
void ResetColorDialog();

}  // namespace tirmex
