#pragma once
// The editor's search over the main editbox's text: case-sensitive, line by line (a match never
// spans two lines), forward from the cursor with one wrap round the text.

namespace tirmex {

// 1 and the match when found. A new search takes the text; Find next (newSearch 0) repeats the last
// successful one, from just after the match it showed while the cursor still stands there.
int FindText(int box, const char* text, short& column, short& line, int newSearch);
// Puts the cursor on the match and selects it (every block style selects exactly the match);
// length 0 means the length of the remembered text.
void ShowFoundText(int box, short column, short line, int length);
// Forward from the position to the end of the text, no wrap, nothing remembered; when found the
// position becomes the cell just after the match.
int FindFrom(int box, const char* text, short& column, short& line);
// What the Find dialog proposes: a one-line selection less its trailing blanks, else the word under
// the cursor; 0 when the cursor stands on a blank.
int GetFindPreset(int& line, int& column, int& length);
void ResetSearch();
void ClearSearchText();
int IsSearchActive();
const char* GetSearchText();
void DrawStoredMark(int box, int on);
// Forgets the search and the match shown (a new session).
void ForgetSearch();

}  // namespace tirmex
