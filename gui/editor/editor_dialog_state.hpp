#pragma once
// The popup dialog's one record, which its loop, the commands and the help pages share (the editor
// folder only).
#include "engine/frame/text_grid.hpp"
#include "gui/editor/editor_dialog.hpp"

namespace tirmex::dialog {

constexpr int kMaxExternalLines = 50;

struct DialogState {
  int created = 0;
  xl::Display display = 0;
  xl::Visual* visual = nullptr;
  int depth = 0;
  xl::Window window = 0, parent = 0, transientFor = 0;
  xl::Atom deleteAtom = 0;
  xl::GC gc = 0;
  xl::XFontStruct* font = nullptr;
  xl::Pixel background = 0, white = 0, black = 0, grey20 = 0, grey90 = 0;
  int screenWidth = 0, screenHeight = 0;
  int mainEditbox = 0;
  int buttons[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};  // by button code
  int buttonWidth = 60, buttonHeight = 26;
  // Short (tab length), long (names, Find), Find str, Rpl. with.
  int boxes[4] = {-1, -1, -1, -1};
  TextGrid grids[4];
  char* boxChars[4] = {};
  char title[100] = {};
  char name[257] = {};
  char preText[257] = {};
  int kind = 0, layout = 0;
  int defaultButton = 0, result = 0, visible = 0, focusPending = 0;
  int activeChangeBox = 0, findRetry = 0, findPrefilled = 0, matchSelected = 0;
  int changePreselected = 0, preColumn = 0, preLine = 0;
  char changeTexts[2][257] = {};
  short changeColumn = 0, changeLine = 0;
  int style = 0;
  char styleName[16] = {};
  int fieldLeft = 0, fieldWidth = 0, fieldTop = 0, fieldHeight = 0, boundary1 = 0, boundary2 = 0;
  int page = 0;
  const char* external[kMaxExternalLines] = {};
  int externalCount = 0, externalFlag = 0;
  int helpX = 0, helpY = 0, helpWidth = 300, helpHeight = 130;
  char scratch[256] = {};
  int editorOpen = 0;
  DialogEventFilter applicationFilter = nullptr;
  DialogEventFilter exposureHandler = nullptr;
};

DialogState& State();
int Language();

}  // namespace tirmex::dialog
