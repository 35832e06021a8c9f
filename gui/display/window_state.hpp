#pragma once
// What the windows of every layer report of the user and of the main window: the hold that any key
// or click sets (it stops the end-of-part countdown), and whether the main window is iconified (from
// its map events, and from the start of a session with "-icon").
namespace tirmex {

void HoldDisplay(int flag);
int DisplayHeld();
void SetIconified(int flag);
int GetIconified();
// Engine-callable: the same flag.
int IsIconified();
// A new program run: neither held nor iconified.
void ResetWindowState();

}  // namespace tirmex
