#pragma once
// What the editbox asks of the editor window (editor_window.cpp) and its dialog (editor_dialog.cpp).
// An editbox in a window of its own, with no editor made, counts as mapped and focused.
#include <string>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

int EditorKeyFilter(xl::XEvent* event);
int IsEditorFocused();
int IsEditorMapped();
void DrawOverwriteLabel(int on);
// -1 erases the message; n > 0 shows "Yanked n line(s)".
void ShowYankMessage(int count);
void EditorFindNext();
void OptionsMenuCommand(int command);
void GetEditboxMargins(int& horizontal, int& vertical);
int IsFindPrefilled();
void SetFindPrefilled(int flag);
void SetMatchSelected(int flag);
void ClearDialogScratch();
int GetActiveChangeBox();
void SetActiveChangeBox(int box);
// The menu bar's yank message as last shown (empty when erased) and the overwrite label's state.
const std::string& MenuBarYankText();
int MenuBarOverwriteShown();

}  // namespace tirmex
