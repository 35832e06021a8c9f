/*
 * Answers the editbox's questions when no editor window exists: the key filter claims no event,
 * the focus and mapped tests say yes, and find-next and the menu commands do nothing. The yank
 * text, overwrite state, prefill flag and change box live in variables here, so a caller can read
 * back what was set.
 */
#include "gui/editor/editor_links.hpp"

#include <cstdio>

namespace tirmex {
namespace {
std::string gYankText;
int gOverwriteShown = 0;
int gFindPrefilled = 0;
int gActiveChangeBox = 3;
}  // namespace

int EditorKeyFilter(xl::XEvent*) { return 0; }
int IsEditorFocused() { return 1; }
int IsEditorMapped() { return 1; }
void DrawOverwriteLabel(int on) { gOverwriteShown = on; }

void ShowYankMessage(int count) {
  if (count < 0) {
    gYankText.clear();
    return;
  }
  char text[40];
  // A count of 0 takes the plural, "Yanked 0 lines".
  std::snprintf(text, sizeof text, count == 1 ? "Yanked %d line" : "Yanked %d lines", count);
  gYankText = text;
}

void EditorFindNext() {}
void OptionsMenuCommand(int) {}
void GetEditboxMargins(int& horizontal, int& vertical) {
  horizontal = 0;
  vertical = 0;
}
int IsFindPrefilled() { return gFindPrefilled; }
void SetFindPrefilled(int flag) { gFindPrefilled = flag; }
void SetMatchSelected(int) {}
void ClearDialogScratch() {}
int GetActiveChangeBox() { return gActiveChangeBox; }
void SetActiveChangeBox(int box) { gActiveChangeBox = box; }
const std::string& MenuBarYankText() { return gYankText; }
int MenuBarOverwriteShown() { return gOverwriteShown; }

}  // namespace tirmex
