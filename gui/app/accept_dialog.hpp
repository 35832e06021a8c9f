#pragma once
// The ACCEPT dialog of the real-time display: between the parts of an interactive run it lists the
// parameters the description marks with ACCEPT, each with its initial value and its value in the
// last run. The user picks a row, types a new value and Return, or asks for the initial value; OK
// hands all ten values to the engine for the next run and stores them as a parameter set, Cancel
// drops the typed values. Closing the dialog ends the display's end-of-part hold.
#include <array>
#include <string>
#include <vector>

#include "gui/app/list_dialog.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kAcceptParameters = 10;
constexpr int kAcceptNameChars = 25;

enum AcceptRowState : int { kAcceptUnchanged = 0, kAcceptNewValue = 1, kAcceptInitial = 2 };
enum AcceptStatus : int { kAcceptSelect = 0, kAcceptTypeValue = 1, kAcceptAccepted = 2, kAcceptNoChange = 3,
                          kAcceptWrongFormat = 4 };

struct AcceptParameter {
  std::array<char, kAcceptNameChars + 1> name{};
  double initial = 0, typed = 0, last = 0;
  int state = kAcceptUnchanged;
};

struct AcceptDialogState {
  xl::Display display = 0;
  xl::Window dialog = 0;
  xl::GC gc = 0;
  xl::XFontStruct* font = nullptr;
  xl::Pixel textPixel = 0, background = 0;
  xl::Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  int listBox = -1, rowPixmap = -1;
  int width = 0;
  ListDialogParts parts;  // the width and the columns' grid the dialog was built with
  int count = 0;
  std::array<AcceptParameter, kAcceptParameters> parameters{};
  int status = kAcceptSelect;
  int initialAnchor = 0, lastAnchor = 0;  // where the value columns end, from the first row's values
  // Set 0 holds the initial values, set k the values of the k-th OK. The store grows as runs are
  // added: a long session keeps every run's set.
  std::vector<std::array<float, kAcceptParameters>> sets;
};
const AcceptDialogState& AcceptDialog();

// Built once with the run windows; 0 when no window was made.
xl::Window CreateAcceptDialog(xl::Display display, xl::Window parent, xl::Window mainWindow, xl::XFontStruct* font,
                              xl::Colormap colormap, xl::Pixel black, xl::Pixel textPixel, xl::Pixel background,
                              int* listBoxOut, int* countOut);
void InitAcceptValues();
// Shown by the display at the end of a part: the rows refilled, every mark dropped.
void RefillAcceptDialog();
// The display's showing of the dialog in the end-of-part hold: mapped raised, refilled, the error
// window kept above it.
void ShowAcceptDialog();
// The main window moved or changed its size: the dialog, when it is up, stands below it again, as
// wide as it.
void AcceptDialogFollowsMain();
int GetParameterSetCount();
void GetParameterSetValues(int k, float* values10);
// Hands set k to the engine for output; a set that is not stored hands nothing.
void SelectParameterSet(int k);
void AcceptHelpClosed();
// The window manager's close: Cancel.
void AcceptCloseRequest();
void AcceptListActivate(int listBox);
void MarkAcceptRow(int state, const char* tag, int row);
void DrawAcceptRow(int row);
// What row `row` shows and where: its name, initial value and last value, each from its x on.
struct AcceptRowTexts {
  std::array<std::string, 3> text;
  std::array<int, 3> x{};
};
AcceptRowTexts LayOutAcceptRow(int row);
// The heading line and the columns as the dialog's width lays them out.
ListHeadings AcceptDialogHeadings();
void DrawAcceptHeadings();
void DrawAcceptStatus();
void AcceptHelp(int button);
void AcceptCancel(int button);
void AcceptSelect(int button);
void AcceptClearEntry(int button);
void AcceptInitValue(int button);
void AcceptOK(int button);
// The display's side: the dialog unmapped and the end-of-part hold ended; and the select pane's
// mapping (the pane itself is the select-parameter-set pane's).
void CloseAcceptDialog();
void ShowParameterSetPane(int flag);
// A new program run: the dialog forgotten.
void ResetAcceptDialog();

}  // namespace tirmex
