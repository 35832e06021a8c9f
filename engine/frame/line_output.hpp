#pragma once
// Every line the engine writes to the listing or its console goes through DWRITE. Unit 6 is the
// console, a unit of 0 or below writes nothing, any other unit is a file.
#include <string_view>

namespace tirmex {

constexpr int kConsoleUnit = 6;
// The unit that the end of a run attaches to the error stream when there is no listing.
constexpr int kErrorStreamUnit = 98;

// spacing: 0 or 1 no advance (0 on the console overprints a counter), 2 to 99 that many - 1 empty
// lines first, 100 or more a page break.
void DWRITE(int unit, int spacing, std::string_view text);
void DWRGUI(std::string_view text, int one, int length, int overprint);
void SpyOverprint(const char* text);
int ECHOON();
void ECHSET(int value);

}  // namespace tirmex
