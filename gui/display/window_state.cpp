/*
 * Keeps one global record of the hold and iconified flags, which callers set and read as plain
 * ints until ResetWindowState clears both.
 */
#include "gui/display/window_state.hpp"

namespace tirmex {
namespace {

struct WindowState {
  int hold = 0;
  int iconified = 0;
};
WindowState gState;

}  // namespace

void HoldDisplay(int flag) { gState.hold = flag; }
int DisplayHeld() { return gState.hold; }
void SetIconified(int flag) { gState.iconified = flag; }
int GetIconified() { return gState.iconified; }
int IsIconified() { return gState.iconified; }
void ResetWindowState() { gState = WindowState{}; }

}  // namespace tirmex
