#pragma once
// The editor's texts held as arrays of NUL-terminated rows, and its character lookup.

namespace tirmex {

// The Latin-1 character of code-page 437 code `code` into text (NUL-ended); 0 for a code outside
// 0 to 255.
int LookupLatin1Char(int code, char* text, int& codeOut);

// Arrays of NUL-terminated rows.
void ReadTextRows(const char* name, char* rows, int maxRows, int rowWidth, int tabLength);
void ClearTextRows(char* rows, int count, int rowWidth);
void WriteTextRows(const char* name, const char* rows, int count, int rowWidth);
int HasTextAfterRow(const char* rows, int count, int rowWidth, int row);
char* GetTextGridScratch();

}  // namespace tirmex
