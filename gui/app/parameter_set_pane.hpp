#pragma once
// The select-parameter-set pane's table: one row per stored ACCEPT parameter set, one column of
// 120 pixels per parameter, the values placed so that their digits line up whatever their sign.
#include <array>

#include "gui/app/accept_dialog.hpp"
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kSetTableWidth = 1200;
constexpr int kSetColumnWidth = kSetTableWidth / 10;
constexpr int kSetLeftMargin = kSetTableWidth / 50;
constexpr int kSetTextSize = 16;

using SetRowTexts = std::array<std::array<char, kSetTextSize>, kAcceptParameters + 1>;
using SetRowPositions = std::array<int, kAcceptParameters + 1>;

// Text 0 the set number "%3d" at x 0, text i (1..n) the value of parameter i as "%11.4e" in its
// column; n is clamped to 0..10.
void FormatParameterSetRow(const xl::XFontStruct* font, int k, int n, SetRowPositions& positions, SetRowTexts& texts);

}  // namespace tirmex
