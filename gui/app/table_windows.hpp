#pragma once
// The six rolling table windows through which the engine shows its progress: 0 Values, 1 Numerical
// Integration, 2 Event Detection Info, 3 Nonlinear Solver, 4 Console and 5 Output. Each kind is one
// text window, opened on first use and kept until the program ends; the rolling kinds keep their
// newest 100 lines. The Values and Numerical Integration windows only count their lines: each shown
// row is formatted by the kind's row callback. The engine reaches them by kind number.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

enum TableKind : int {
  kValuesTable = 0,
  kIntegrationTable = 1,
  kEventTable = 2,
  kSolverTable = 3,
  kConsoleTable = 4,
  kOutputTable = 5,
};
constexpr int kTableKinds = 6;
constexpr int kTableHeadingLines = 6;
constexpr int kTableHeadingWidth = 84;  // a heading slot, its terminator included
constexpr int kOutputColumns = 85;
constexpr int kOutputExtraRows = 50;

using TableCallback = void (*)();
using TableRowCallback = const char* (*)(int line, int width);

struct TableKindRecord {
  int window = -1;  // the text window; kept after it is closed
  int shown = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int sizeMode = 1;
  int rows = 100;
  int columns = 0;
  const char* background = "";
  const char* textColour = "";
  const char* englishTitle = "";
  int textMode = 1;
  int ring = 1;
  const char* fontName = "W31-Courier New-16-8-400-n-t";
  int resizable = 1;
  int headingCount = 0;
  int showAtOpen = 0;
  TableCallback buttonPress = nullptr;
  int closeAllowed = 1;
  int externalLines = 0;
  TableRowCallback row = nullptr;
};
const TableKindRecord& TableKindOf(int kind);

// ---- Engine-callable ----
void AppendTableLine(int kind, const char* text);
void AppendValuesTableBlank();
// lineCount NUL-ended lines; the first 6 are kept, each cut to its slot.
void SetTableHeader(int kind, int lineCount, const char* const* lines);
void FlushTableWindow(int kind);
// One console line of the engine in the Console table.
void ShowConsoleAndWait(const char* text);

// ---- Window side ----
// 1 when the kind's window exists afterwards.
int OpenTableWindow(int kind);
void ToggleTableWindow(int kind);
void OpenTableWindowIfClosed(int kind);
void CloseTableWindows();
int TableWindowEvent(xl::XEvent* event);
void SetTableButtonCallback(int kind, TableCallback callback);
// The row formatter of an external-lines kind (Values, Numerical Integration).
void SetTableRowCallback(int kind, TableRowCallback row);
// 1 when the Output window was filled with the listing, else 0.
int OpenOutputWindow();
void TableWindowClosed(int window);
void TableWindowFocused(int window);
void ToggleConsolePause();
int IsConsolePaused();
// The Values heading's height above its rows (0 until a heading of several lines).
int ValuesHeadingHeight();
// 1 after CloseTableWindows: every entry then returns at once.
int TablesClosed();
// A new program run: every kind back to its initial record.
void ResetTableWindows();

}  // namespace tirmex
