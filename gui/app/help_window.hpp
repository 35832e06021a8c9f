#pragma once
// The one help window that every Help button shares: a button passes itself and its help text; a
// second press of the same button hides the text again, another button's press replaces it. The
// window sizes itself to the text.
#include <cstdint>

#include "gui/app/help_texts.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kHelpLines = 24;  // the most lines a help text shows before its ending empty line

xl::Window CreateHelpWindow(xl::Display display, xl::Window parent, xl::Window transientFor, xl::XFontStruct* font,
                            int x, int y, xl::Pixel foreground, xl::Pixel background, xl::Pixel border,
                            std::int32_t eventMask);
// The text is an array of lines ended by an empty line.
void ToggleHelp(int owner, const char* const* text);
// The text of the current language.
void ToggleHelp(int owner, const BilingualHelp& text);
void DrawHelpWindow(int resize);
void HideHelpWindow();
void MarkHelpShown();
// The button of the latest ToggleHelp; the button whose text is shown (-1 none).
int GetHelpOwner();
int GetHelpOwnerShown();
int IsHelpShown();
int GetHelpLineCount();
// A new program run.
void ResetHelpWindow();

}  // namespace tirmex
