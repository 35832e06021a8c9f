#pragma once
// The status window's record as the windows built so far read it: the batch status window's
// connection, whether that window exists, and the main window's iconified flag. The status window
// itself sets them when it is made; until then they keep their initial values (all 0).
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

struct StatusWindowState {
  xl::Display display = 0;
  int screen = 0;
  xl::Window root = 0;
  xl::Visual* visual = nullptr;
  int batchWindowMode = 0;  // 1 once the batch status window exists
  int iconified = 0;        // the main window is iconified
};
StatusWindowState& StatusState();
// A new program run.
void ResetStatusRecord();

void SetIconified(int flag);
// Engine-callable.
int IsIconified();
int GetIconified();
int IsStatusWindowMode();
xl::Display GetStatusDisplay();
xl::Visual* GetStatusVisual();
xl::Window GetStatusRoot();

}  // namespace tirmex
