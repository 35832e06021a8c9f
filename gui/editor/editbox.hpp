#pragma once
// The editbox: the editor's multi-line text widget, a window onto one TextGrid that it edits in
// place. Box 0 shows the shared InputText; boxes 1 to 4 are the dialogs' one-line fields.
#include "engine/frame/text_grid.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kEditboxCount = 5;
constexpr int kMainEditbox = 0;

// Save statuses of SaveEditboxText.
constexpr int kSaveCannotOpen = 0;
constexpr int kSaveNotWritable = 2;
constexpr int kSaveDone = 4;

struct MarkedRegion {
  int line = 0;
  int firstColumn = 0;
  int endColumn = 0;  // excluded
};

struct EditboxRecord {
  xl::Display display = 0;
  xl::Window window = 0, parent = 0;
  int x = 0, y = 0;
  int scrollbarFlags = 0;
  int cursorColumn = 0, cursorLine = 0;
  int frameStyle = 0;
  int number = 0;
  int leftMargin = 0, topMargin = 0;
  int mapped = 0;
  int highlighted = 0;
  int lineSpacing = 0;
  int overwrite = 0;
  int drawnColumn = -1, drawnRow = -1;
  int cursorStyle = 0;
  int hasReturnCallback = 0;
  int keepView = 0;
  int hasCursorCallback = 0;
  int changed = 0;
  int requestedWidth = 0, requestedHeight = 0;
  int visibleRows = 0, visibleColumns = 0;
  int firstColumn = 0, firstLine = 0;
  int highestRow = 0, freeRowCount = 0;
  int maxWidth = 0, maxHeight = 0;
  int fullSize = 0, fit80Columns = 0;
  int visible = 0;
  char markText[256] = {};
  short markColumn = 0, markRow = 0;
  int markShown = 0;
  int focusWanted = 0;
  int rangeActive = 0, rangeAnchor = 0, rangeExtent = 0;
  int innerWidth = 0, innerHeight = 0;
  int* freeRows = nullptr;
  xl::Pixel background = 0, foreground = 0, selection = 0, cursorColour = 0;
  void (*returnCallback)() = nullptr;
  void (*cursorCallback)(int line, int column) = nullptr;
  void (*sizeCallback)(int width, int height, int fullWidth, int fullHeight) = nullptr;
  xl::XFontStruct* font = nullptr;
  TextGrid* grid = nullptr;
};

int EditboxCreate(xl::Display display, xl::Window parent, int x, int y, int width, int height, xl::Pixel background,
                  xl::Pixel foreground, xl::Pixel selection, xl::Pixel cursor, int frameStyle, int scrollbarFlags,
                  int leftMargin, int topMargin, const char* fontName, int lineSpacing, int cursorStyle, int maxWidth,
                  int maxHeight, int fullSize, xl::XFontStruct* font, int fit80Columns, int depth, xl::Visual* visual);
void AttachTextGrid(int box, TextGrid* grid, void (*sizeCallback)(int, int, int, int));
void ShowEditbox(int box, int column, int line, int markFlag, int regionCount, const MarkedRegion* regions);
void HideEditbox(int box);
int EditboxEvent(xl::XEvent* event);
void ResizeEditbox(int box, int keepColumn, int keepLine, int width, int height);
void ResetEditboxView(int box);
void RefreshEditbox(int box);
int SaveEditboxText(int box, const char* name);
int IsEditboxChanged(int box);
void SetEditboxChanged(int box, int value);
void SetMainEditboxFlag(int value);
void GetFirstChangePosition(int& column, int& line);
xl::Window GetEditboxWindow(int box);
void GetEditboxSize(int box, int& width, int& height);
void SetEditboxTabLength(int box, int length);
int GetEditboxTabLength(int box);
void SetEditboxCursor(int box, int column, int line);
int GetEditboxCursor(int box);
void SetEditboxCursorCallback(int box, void (*callback)(int line, int column));
void SetEditboxReturnCallback(int box, void (*callback)());
void FocusEditbox(int box);
void SetEditboxVisible(int box, int value);
void GetEditboxLine(int box, int line, char* buffer);
void GetEditboxLineAt(int box, char* buffer, int line);
EditboxRecord* GetEditboxRecords();
int IsMainEditboxObscured();
void FreeEditboxFonts();
int IsLineInEditboxRange(int box, int line);
// Highlights the box (and no other) or takes its highlight off; changed boxes are exposed anew.
void ToggleEditboxHighlight(int box);
// Forgets every editbox (the window session they lived in is gone).
void ResetEditboxes();

// Keys and editing.
void EditboxKey(int box, const char* text, xl::KeySym keysym, int state);
void InsertLineChars(int box, int column, const char* text, int count);
void DeleteLineChars(int box, int column, int count);
void ReplaceLineChars(int box, int line, int column, int count, const char* text);
void ClearCursorLine(int box);
void InsertEditboxLine(int box, const char* text, int count);
void DeleteEditboxLine(int box);
void AppendEmptyLastLine();
void MarkEditboxChange(int box, int operation, int column, int line);
// Copies count characters of the source box's line into line 0 of the target box at its column.
void SetEditboxFirstLine(int source, int column, int line, int count, int target, int targetColumn);
// Mode not 0 keeps a digit key (up to 5); mode 0 moves the main box's cursor to the line numbered by
// the kept digits (counted from 1) and forgets them.
void GoToLineDigit(int mode, xl::KeySym keysym);
void ResetYankCount();
// Starts (1) or cancels (0) the collection of an Alt + keypad character code.
void SetAltDigitsActive(int on);
int GetYankCount();

// View and drawing.
int IsCursorOutsideColumns(int box);
int IsCursorOutsideRows(int box);
void ScrollToCursor(int box);
void SetEditboxScroll(int box, int firstColumn, int firstLine);
void UpdateEditboxView(int box, int full);
void RedrawEditbox(int box);
void RepaintEditboxRows(int box);
void UpdateCursorMark(int box, int draw);
void DrawCursorCell(int box, int erase, int column, int row, int width, int height);
void DrawEditboxText(int box, int column, int row, const char* text, int count, xl::Pixel background,
                     xl::Pixel foreground);
void DrawMarkedRegions();
int IsInMarkedRegion(int line, int column);
void SetUpdateNeededFlag(int value);
void SetBlockRepaintFlag(int value);
void SetRowsRepaintFlag(int value);
void SetRepaintRows(int first, int last);
void SetPageScroll(int mode);
xl::Pixel GetOrangePixel();
xl::Pixel GetNavyBluePixel();
// The marked error regions of the main box: stored and shown, or switched off (redrawn plain).
void SetMarkedRegions(int count, const MarkedRegion* regions);
void SwitchMarksOff();
int AreMarksShown();

// Fills and dumps of a box's grid from other sources (nothing in the editor calls them): a line feed
// or the end of a row goes to the next row, a tab is tabLength blanks, NUL bytes are dropped. A file
// that cannot be read leaves the box as it was.
void LoadEditboxFile(int box, const char* name, int column, int line, int keepView);
void FillEditboxFromString(int box, const char* text, int column, int line, int keepView);
// Rows of lineWidth + 1 bytes, NUL-ended, one line each.
void FillEditboxFromRows(int box, const char* rows, int count, int column, int line, int keepView);
// The reverse: count rows, each blank-padded to lineWidth and NUL-ended.
void CopyEditboxToRows(int box, char* rows, int count);
// Every line up to the last non-empty one, each ended by a line feed.
void DumpEditboxText(int box, const char* name);
void FinishEditboxFill(int box, int column, int line);
// The first tab of each line becomes tabLength blanks where the line has room for them.
void ExpandEditboxTabs(int box);

}  // namespace tirmex
