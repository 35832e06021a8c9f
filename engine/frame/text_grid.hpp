#pragma once
// The text grid: a fixed rectangle of characters with a line index that orders its rows into lines.
// InputText is the one grid that the editor and the engine share: the engine reads the description
// straight out of it, the editor edits it in place. It lives here, below both, so that each may
// include it.
#include <string_view>

namespace tirmex {

struct TextGrid {
  char* chars = nullptr;   // maxLines rows of lineWidth characters, blank where no text is
  char fileName[100] = {};
  int maxLines = 0;
  int lineWidth = 0;
  int lineCount = 1;
  int tabLength = 8;
  int highestLineCount = 0;
  int* lineIndex = nullptr;   // line i lies in row lineIndex[i]
  int* lineLength = nullptr;  // per row: the column after its last stored character
  // Rows from readyRows on have not been used since the characters were handed over: they are made
  // blank, with length 0, when a line first reaches them (UpdateTextGridHighWater, which every
  // growth of lineCount goes through), so setting up a large grid costs nothing.
  int readyRows = 0;
};

// Load statuses of LoadTextGrid.
constexpr int kGridCannotOpen = 0;
constexpr int kGridNotReadable = 1;
constexpr int kGridLoaded = 4;
constexpr int kGridTooManyLines = 5;
constexpr int kGridLineTooLong = 6;

void InitTextGrid(TextGrid& grid, char* chars, int keepChars, int maxLines, int lineWidth, int tabLength);
void ClearTextGrid(TextGrid& grid, int keepChars);
void BlankFillChars(char* chars, int columns, int rows);
// Raises the high-water mark to lineCount, making the rows of the lines reached for the first time
// ready (blank) before they are written.
void UpdateTextGridHighWater(TextGrid& grid);
int LoadTextGrid(TextGrid& grid, const char* name);
// Loads a text held in memory by the rules of LoadTextGrid, under the given file name (the editor's
// text of that file).
int LoadTextGridFromMemory(TextGrid& grid, const char* name, std::string_view text);
void FreeTextGridStore(TextGrid& grid);

// The shared input text.
void InitInputText(char* chars, int maxLines, int lineWidth, int tabLength);
TextGrid* GetInputText();
const int* GetInputLineArray();
int GetInputLineCount();
int LoadInputText(int& status, int& count, const char* name);
int LoadInputTextFile(const char* name);
void ClearInputText();
// 1 while the input text holds one line, has no file name and is unchanged since it was set up.
int IsInputTextEmpty();
// Marks the input text changed (the editor's edits).
void MarkInputTextChanged();
// Lets the editor release its storage (the hook the editor registers when it takes the input text),
// then frees the input text's per-line arrays; the character array belongs to the engine. Safe to
// call twice.
void FreeInputText();
void SetInputTextReleaseHook(void (*hook)());

}  // namespace tirmex
