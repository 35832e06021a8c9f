#pragma once
// What the editbox asks of the editor window and its dialog. Until the editor window is built these
// are small stand-ins: no filter takes a key, the window counts as mapped and focused, and the
// menu bar's texts are only remembered.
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
