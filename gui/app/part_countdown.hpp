#pragma once
// The end-of-part countdown of the real-time display: a small window in the top-left corner of the
// main window that counts 30 seconds down while the display holds at the end of a part; the
// display's pump stops it when the user acts.
#include <cstdint>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kPartCountdownSeconds = 30;

xl::Window CreatePartCountdownWindow(xl::Display display, xl::Window parent, xl::XFontStruct* font, int x, int y,
                                     xl::Pixel textPixel, xl::Pixel backgroundPixel, xl::Pixel borderPixel,
                                     std::int32_t eventMask);
void DrawPartCountdown(xl::Window w, int continueMode);
// The texts and the number now shown, again: an Expose of the window (its paint, due since it was
// mapped and sized, clears it to its background after the first drawing).
void RedrawPartCountdown(int continueMode);
void StartPartCountdown(int continueMode);
// Shows the number for the seconds passed, then sleeps one second; 1 once 30 seconds have passed.
int TickPartCountdown();
void StopPartCountdown();
// The number now shown (0 before the first second passed) and its text colour: for the tests and
// the redraw.
int PartCountdownNumber();
xl::Pixel PartCountdownNumberPixel();
xl::Window GetPartCountdownWindow();
// A new program run: the window forgotten.
void ResetPartCountdown();

}  // namespace tirmex
