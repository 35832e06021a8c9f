#pragma once
// What the hello pane, the echo pane and the countdown share inside the application folder.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// Exposures of the small windows, keyboard mapping, the help window's close, the main window's
// map, unmap and configure, handled alike in every loop of the pane; true when the event was one.
bool HandleSharedEvent(xl::XEvent& e);
void HandleHelloEvent(xl::XEvent& e);
void TakeTypedLine();
void CreateEchoWindow();
// The echo window and its row of buttons laid out again for the pane's present size.
void FitEchoWindow();
void CreateCountdownButtons();

}  // namespace tirmex
