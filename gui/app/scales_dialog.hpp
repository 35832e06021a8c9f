#pragma once
// The change-scales dialog of the real-time display: one list row per plotted curve with its initial
// and last axis limits. The user picks a row and types "low,high" and Return, or marks the row for
// its initial limits or for automatic scaling; OK hands the marked rows to the plot. The dialog
// pauses the display while it is up; its close lets the plot apply the settings at its next point.
#include <array>
#include <string>

#include "gui/app/list_dialog.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

enum ScaleRowState : int { kScaleUnchanged = 0, kScaleNewValue = 1, kScaleInitial = 2, kScaleAutomatic = 3 };
enum ScalesMessage : int { kScalesSelect = 0, kScalesTypeLimits = 1, kScalesAccepted = 2, kScalesNoChange = 3,
                           kScalesWrongFormat = 4 };

// Automatic limits as the dialog stores them (any low above 1e35 with a high below -1e35 means so).
constexpr double kAutomaticLow = 9.999999999999997e35;
constexpr double kAutomaticHigh = -9.999999999999997e35;

struct ScaleRow {
  std::array<char, kPlotLabelChars + 1> name{};
  double initialLow = 0, initialHigh = 0;
  double lastLow = 0, lastHigh = 0;
  double newLow = 0, newHigh = 0;
  int state = kScaleUnchanged;
};

struct ScalesDialogState {
  std::array<ScaleRow, kPlotCurves> rows{};
  int rowCount = 0;
  int message = kScalesSelect;
  int selected = -1;
  xl::Display display = 0;
  xl::Window dialog = 0;
  int listBox = -1;
  int rowPixmap = -1;
  xl::GC gc = 0;
  xl::XFontStruct* font = nullptr;
  xl::Pixel textPixel = 0, background = 0;
  xl::Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  int width = 0;
  ListDialogParts parts;  // the width and the columns' grid the dialog was built with
};
const ScalesDialogState& ScalesDialog();

// Built once by the first CreateRunWindows, unmapped; 0 when no window was made.
xl::Window CreateScalesDialog(xl::Display display, xl::Window root, xl::Window owner, xl::XFontStruct* font,
                              xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                              xl::Pixel backgroundPixel, int* listBoxOut);
// The rows from the plot's curves; again at every later run.
void ResetScaleRows();
void FillScaleRows();
void GetScaleChanges(std::array<double, 2 * kPlotCurves>& limits, std::array<int, kPlotCurves>& states);
void SetScaleRowState(int state, const char* tag, int row);
// The list box's activate callback: a pick, or a typed text confirmed with Return.
void ScaleRowEntered(int listBox);
void DrawScaleRow(int row);
// What row `row` shows and where: its name, then its initial and its last limits, each pair low and
// high (automatic limits are one text, the pair's second left empty), each text from its x on.
struct ScaleRowTexts {
  std::array<std::string, 5> text;
  std::array<int, 5> x{};
};
ScaleRowTexts LayOutScaleRow(int row);
// The heading line and the columns as the dialog's width lays them out.
ListHeadings ScalesDialogHeadings();
void DrawScalesHeader();
void DrawScalesMessage();
void ScalesHelp(int button);
void ScalesCancel(int button);
void ScalesClearTextArea(int button);
void ScalesInitialValues(int button);
void ScalesAutoScaling(int button);
void ScalesOk(int button);
// The help window closed while it showed this dialog's help.
void ScalesHelpClosed();
// Opening from the Scales button b, and the close of every ending: the display is paused while the
// dialog is up, and goes on at its close even when the user had paused it.
void OpenScalesDialog(int button);
// The main window moved or changed its size: the dialog, when it is up, stands below it again, as
// wide as it.
void ScalesDialogFollowsMain();
void CloseScalesDialog();
// A new program run: the dialog forgotten.
void ResetScalesDialog();

}  // namespace tirmex
