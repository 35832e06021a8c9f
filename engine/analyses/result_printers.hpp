#pragma once
// What the result printers (TABHDR, OUTTAB, OUT9, OUTSPC and OPDUMP, declared in analyses.hpp) keep
// beside them: the opening of the dump files and the DC sweep's label.
#include <string_view>

namespace tirmex {

// Opens the dump files of the running analysis among the channels given and hands them their labels;
// labels := the labels of the last dump file handled.
void WRILAB(int n, const int* channels, int& labels);

// The DC sweep's label (the swept parameter's name, empty when there is no sweep), which heads each
// point of the tables and is the dump files' first label.
void SetSweepLabel(std::string_view label);
void ResetResultPrinters();

}  // namespace tirmex
