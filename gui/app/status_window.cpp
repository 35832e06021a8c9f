#include "gui/app/status_window.hpp"

namespace tirmex {
namespace {

StatusWindowState gStatus;

}  // namespace

StatusWindowState& StatusState() { return gStatus; }
void ResetStatusRecord() { gStatus = StatusWindowState{}; }

void SetIconified(int flag) { gStatus.iconified = flag; }
int IsIconified() { return gStatus.iconified; }
int GetIconified() { return gStatus.iconified; }
int IsStatusWindowMode() { return gStatus.batchWindowMode; }
xl::Display GetStatusDisplay() { return gStatus.display; }
xl::Visual* GetStatusVisual() { return gStatus.visual; }
xl::Window GetStatusRoot() { return gStatus.root; }

}  // namespace tirmex
