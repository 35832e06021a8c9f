#pragma once
// The display of a session whose Console table must show lines before any window of its own exists
// (neither the real-time display nor the batch status window): a hidden main window on the display
// named by the command line, with the private colours.
namespace tirmex {

// Opens the display (the program ends with status 1 when it cannot); returns 1.
int InitConsoleDisplay();

}  // namespace tirmex
