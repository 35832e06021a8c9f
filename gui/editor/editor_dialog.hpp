#pragma once
// MorvEdit's one popup dialog: every question, error box and help page, run modally, and the File
// and Options commands that chain its questions.
#include "gui/editor/editor_links.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// Button codes RunEditorDialog returns.
constexpr int kDialogCancel = 1, kDialogNo = 2, kDialogYes = 3, kDialogOk = 4, kDialogRetry = 5, kDialogChange = 6,
              kDialogAll = 7, kDialogClose = 8;

// Dialog kinds.
constexpr int kKindEmptyName = 0, kKindLoadName = 1, kKindSaveName = 2, kKindNoName = 3, kKindSaveChanges = 5,
              kKindFileExists = 7, kKindFind = 8, kKindNoMatch = 9, kKindTab = 10, kKindTabRange = 11,
              kKindBlockStyle = 12, kKindChange = 13, kKindLoadFailed = 15, kKindTooManyLines = 17,
              kKindSaveFailed = 20, kKindHelp = 22, kKindLineTooLong = 24;

void CreateEditorDialog(xl::Display display, xl::Visual* visual, xl::Window parent, xl::Window transientFor,
                        xl::XFontStruct* font, xl::Pixel background, int mainEditbox, int depth);
// The text buffer holds at least 257 bytes.
int RunEditorDialog(char* text, int kind);
void SetEditorDialogTitle(const char* title);
void SetEditorDialogDefault(int button);
// The name the message lines of kinds 5, 15 and 20 show.
void SetEditorDialogName(const char* name);
int FileMenuCommand(int command);
int AskSaveChanges();
int SaveEditorTextAs();
void EditorErrorBox(const char* name, int status);
void ReportSaveFailure(const char* name);
int SaveOrReport(const char* name);
void FreeDialogStorage();
int IsEditorDialogEvent(const xl::XEvent* event);
void FocusDialogWindow();
// Raises the waiting dialog and gives the keys back to its box or its window.
void RefocusEditorDialog();
void SetEditorOpen(int flag);
int IsEditorOpen();
int CloseEditorIfOpen();
// Where CloseEditorIfOpen takes the editor's file name from (the hello pane's input-file name).
void SetEditorInputNameSource(const char* (*source)());
int IsMatchSelected();
void GetChangePosition(short& column, short& line);
char* GetDialogScratch();
xl::Window GetEditorDialogWindow();
// The dialog's button of a code (1 to 8), for the tests and the help display.
int GetDialogButton(int code);
int GetDialogDefault();
int GetDialogKind();
// Message line i (0-based) of the kind shown last, as drawn; 0 past its last line.
int DialogMessageLine(int i, char* buffer, int size);
// The box's editbox number of a layout (short 1, long 2, Find str 3, Rpl. with 4).
int GetDialogBoxNumber(int which);

// While a dialog waits, the application's own filters see every event first (the main window's
// iconify and close requests); 1 when they took it. Exposures of the application's windows that
// nobody else draws go to the redraw handler.
using DialogEventFilter = int (*)(xl::XEvent* event);
void SetDialogApplicationFilter(DialogEventFilter filter);
void SetDialogExposureHandler(DialogEventFilter handler);

// Help pages.
void HelpMenuCommand(int command);
void ShowEditorHelpLines(const char* const* lines, int count, const char* topic);
void SizeHelpDialog();
void DrawHelpPage();
// The page's lines in the current language as drawn (page 0 formatted); count out.
int HelpPageLine(int page, int line, char* buffer, int size);
int HelpPageLineCount(int page);
void GetHelpGeometry(int& x, int& y, int& width, int& height);

void ResetEditorDialog();

}  // namespace tirmex
