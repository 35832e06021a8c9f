#pragma once
// Text windows: top-level windows that show lines through one viewport, with scrollbars, keyboard
// scrolling and an optional heading band. Their lines live in the window's own line store (in ring
// mode the newest lines are kept) or, for an external-lines window, with the creator, which hands
// out each row through a row callback. The rolling tables are made of them.
//
// Windows are numbered 0 to 5 and never reused; a closed window keeps its number and ignores every
// operation.
#include "gui/toolkit/text_window_store.hpp"
#include "gui/toolkit/viewports.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxTextWindows = 6;

using TextWindowCallback = void (*)(int window);

// What CreateTextWindow is given.
struct TextWindowSpec {
  xl::Display display = 0;
  xl::Visual* visual = nullptr;
  xl::Window parent = 0;
  xl::Window transientOwner = 0;  // 0: none
  int x = 0, y = 0, width = 0, height = 0;
  int sizeMode = 1;
  int rows = 0, columns = 0;
  const char* backgroundColour = "white";
  const char* textColour = "black";
  const char* title = "";
  int textMode = 0;  // non-zero: a text viewport with a heading band
  int ring = 0;
  const char* fontName = nullptr;
  int resizable = 0;
  int headingCount = 0;
  const char* const* headings = nullptr;
  TextWindowCallback close = nullptr;
  ViewportPressCallback press = nullptr;
  TextWindowCallback focus = nullptr;
  int closeAllowed = 0;
  int externalLines = 0;
  ViewportRowCallback row = nullptr;
};

struct TextWindowRecord {
  xl::Window window = 0;
  xl::Atom deleteAtom = 0;
  TextWindowStore store;
  ViewportRecord* viewport = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  int mapped = 0;
  TextWindowCallback close = nullptr;
  TextWindowCallback focus = nullptr;
  int closed = 0;
  int lineCount = 0;
  int closeAllowed = 0;
  xl::XSizeHints hints;
  int externalLines = 0;
  int moved = 0;
};

// The record of window n (closed ones too), else nullptr.
const TextWindowRecord* FindTextWindowRecord(int n);

// -1 when 6 windows exist, the store cannot be allocated or the viewport cannot be made.
int CreateTextWindow(const TextWindowSpec& spec);
// 0 when the event is none of theirs, else the viewport's action code or 1.
int TextWindowEvent(xl::XEvent* event);
void ShowTextWindow(int n);
void RaiseTextWindow(int n);
void HideTextWindow(int n);
// Stores the geometry under window key + 1 of the settings file; once per window.
void CloseTextWindow(int key, int n);
void AppendTextWindowLine(int n, const char* text);
void SetTextWindowHeader(int n, int count, const char* const* texts);
int GrowTextWindowLines(int n, int extraRows, int extraColumns);
void ClearTextWindow(int n);
void ResetTextWindowScroll(int n);
int IsTextWindow(int n);
int FindTextWindow(xl::Window w);
int FindTextWindowOfWidget(xl::Window w);
void TextWindowSizeHint(int n, int width, int height);
// The scrollbars call it at the start of a press: the text windows' pending exposes are drawn.
void TextWindowExpose(int scrollbar);

// A new window session: no text windows.
void ResetTextWindows();

}  // namespace tirmex
