#pragma once
// The error window, a small firebrick window "Tirmex error!" near the top right of its owner, which
// shows the lines of an engine error message (and the echo pane's error lines) and stays up; and
// the DEBUG OUTPUT window beside it, a child of the main window for diagnostic lines, for which the
// error window makes room once it holds a line.
#include <cstdint>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kErrorWindowLines = 26;
constexpr int kErrorWindowMask = 0x87d;
constexpr int kErrorWindowInitialY = 9;
constexpr int kErrorWindowRightGap = 12;
constexpr int kDebugLines = 20;
constexpr int kDebugPoolSize = 1620;
constexpr int kDebugLineCharacters = 80;

// ---- Error window ----
xl::Window CreateErrorWindow(xl::Display display, xl::Window root, xl::Window owner, std::int32_t eventMask);
// At most 26 lines are taken.
void ShowErrorLines(int count, const char* const* lines);
void LayoutErrorWindow(int count, const char* const* lines);
void RelayoutErrorWindow();
void RedrawErrorWindow();
void SetErrorWindowY(int y);
xl::Window GetErrorWindow();
xl::Window GetErrorWindowOwner();
int GetErrorWindowHeight();
int GetErrorWindowLineCount();
void FlushErrorWindow(int any);
void UnmapAndFlush(xl::Window w);
// Engine-callable: the lines of the current error message in the error window.
void ShowEngineErrors();

// ---- DEBUG OUTPUT ----
xl::Window CreateDebugOutputWindow(xl::Display display, xl::Window parent, xl::Window root, xl::XFontStruct* font,
                                   xl::Pixel text, xl::Pixel light, xl::Pixel border, xl::Pixel background,
                                   std::int32_t eventMask);
// Lines past the 20th or past the pool are dropped.
void AddDebugLine(const char* text);
void ShowDebugOutput(int y);
void DrawDebugLines();
int IsDebugOutputShown();
int GetDebugLineCount();
xl::Window GetDebugOutputWindow();

// A new program run: no windows, no lines.
void ResetErrorWindows();

}  // namespace tirmex
