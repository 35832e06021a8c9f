#pragma once
// MorvEdit's main window: the menu bar (File, Edit, Options, Help and the application's menu), the
// main editbox over the shared input text, and the status fields at the right of the bar. The
// editor has no event loop of its own: the application's loops offer it every event.
#include "engine/frame/text_grid.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// Command codes: every menu's items numbered on from the one before.
constexpr int kCommandNew = 1, kCommandLoad = 2, kCommandSave = 3, kCommandSaveAs = 4, kCommandExit = 5;
constexpr int kCommandCut = 6, kCommandCopy = 7, kCommandPaste = 8, kCommandClear = 9;
constexpr int kCommandTab = 10, kCommandFind = 11, kCommandChange = 12, kCommandBlockStyle = 13;
constexpr int kCommandHelpFirst = 14, kCommandHelpLast = 20;
constexpr int kCommandGo = 21, kCommandAppHelp = 22;

// Keyboard states of the menu bar.
constexpr int kAltIdle = 0, kAltDown = 1, kAltMnemonic = 2, kAltBarActive = 3, kAltSwallow = 4;

using EditorCommandProc = void (*)(int code);

void CreateEditorWindow(xl::Display display, xl::Window parent, xl::Window topLevel, xl::Visual* visual,
                        xl::Pixel background, int x, int y, int width, int height, const char* title,
                        xl::Pixel textBackground, xl::Pixel textPixel, const char* fontName, xl::XFontStruct* font,
                        xl::Window transientFor, int screenWidth, int screenHeight, int fit80Columns, int depth);
// The application's menu (menu 5); at most two items are kept.
void AddEditorAppMenu(xl::Window window, const char* title, int itemCount, const char* const* items,
                      const int* underlines, EditorCommandProc callback);
int GetGoCommandCode();
void AttachEditorDocument(TextGrid* grid);
int ShowEditorWindow(int column, int line, int markFlag, int regionCount, const MarkedRegion* regions);
void CloseEditorWindow();
void CloseEditorFromMenu();
// Run after the window closes (the hello pane updates its Edit button).
void SetEditorClosedHook(void (*hook)());
void RelayoutEditorWindow();
// The buffer holds at least 100 bytes.
void GetEditorFileName(char* buffer);
void SetEditorFileName(const char* name);
// The file name, or "" for the unnamed text.
const char* GetSaveFileName();
void UpdateEditorTitle();
int SaveEditorText(const char* name);
// Writes the text to another file as a copy (the backup a run starts from): the text still belongs
// to its own file, whose recorded state, read-only mark and changes not saved there stay. Returns the
// save's status.
int SaveEditorCopy(const char* name);
int IsEditorTextModified();
xl::Window GetEditorWindow();
void GetEditorPosition(int& x, int& y);
void FreeEditorStorage();
void LoadEditorFile(const char* name);
void NewEditorDocument();
int EditorWindowEvent(xl::XEvent* event);
void EditorCursorMoved(int line, int column);
void SetEditorDialogActive(int flag);
int IsEditorDialogActive();
void RunAppMenuCommand(int code);
void RunEditorCommand(int code);
// The Help menu's item text (index 0 to 6) in the current language.
const char* GetHelpTopicName(int index);
int EchoValue(int value);
void OpenCurrentPullDown();

// The shared input text as the editor's document.
void AttachInputText();
int OpenEditorOnInput(int column, int line, int markFlag, int regionCount, const MarkedRegion* regions);

// What the window shows, for the application and the tests.
struct EditorMenuView {
  int currentMenu = 0;
  int highlighted = 0;
  int pullDownOpen = 0;
  int altState = 0;
  int mapped = 0;
  int hasFocus = 0;
  int x = 0, y = 0, width = 0, height = 0;
};
EditorMenuView GetEditorMenuView();
const char* GetEditorTitleText();
// The position field's text as last drawn ("00123:007").
const char* GetPositionFieldText();
xl::Window GetEditorPullDownWindow();
// The bar's title span of menu m (1 to 5) in the window, and the pull-down's width.
void GetMenuTitleSpan(int menu, int& x, int& width);
// A new window session (the tests run one after another).
void ResetEditorWindow();

}  // namespace tirmex
