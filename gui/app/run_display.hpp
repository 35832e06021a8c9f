#pragma once
// The real-time display during a run: the run windows of the main window (heading, plot pane,
// pause window, end-of-part countdown, error window), the event pump that dispatches every event
// of the display's windows, the engine's two polls (one during a run, one at the end of each part
// of a computation), the pause and hold logic and the main window's redraw. The engine runs on the
// same thread and keeps the display alive by calling the polls; time spent in them is booked as
// idle time.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// ---- Engine-callable ----
// Creates the run windows at the first call, else clears them for the next run.
void CreateRunWindows();
// The run status (1 go on, 0 Stop, -1 Abort) after handling the events already queued.
int PollRunDisplay();
// The end-of-part hold: sweepStepDue 1 when the swept parameter moved on (the engine repeats the
// analysis at once); continueMode 1 when another part follows. The leave flag.
int PauseRunDisplay(int& sweepStepDue, int continueMode);
void RestartPlot();
// 1 once the display was left and its windows closed: later engine calls do nothing.
int IsRunDisplayClosed();

// ---- Window side ----
void PollDisplayEvents();
void DispatchDisplayEvent(char* text, xl::XEvent* event);
void TogglePauseDisplay();
void SetPaused(int flag);
void ShowPauseWindow();
void DrawPauseWindow(int mode);
void RedrawMainWindow();
void DrawRunHeading();
// The main window's close box while the session's last countdown runs ("Display will go in"):
// the countdown ends as at its last second (1). 0, and nothing done, at any other time: a run, a
// countdown between parts or a held display asks about the Abort instead.
int EndSessionCountdownOnClose();

// What the display does when its leave flag ends it: the session's close-down of the interactive
// windows. Without one, the display's own windows are unmapped.
using CloseDownHook = void (*)();
void SetCloseDownHook(CloseDownHook hook);
// The Stop button's number once the control panel exists (-1 before).
void SetStopButton(int button);

// A new program run: the display's run windows and flags forgotten.
void ResetRunDisplay();

}  // namespace tirmex
