#pragma once
// The printers of a point's results: the result table of the listing (line layout, or columns once
// an integration has set up its heading), the value records of the dump files and the records of
// the special output file; the opening of a run's output channels and dump files.
#include <string_view>

namespace tirmex {

// The heading of the result table: columns for 1 to 4 short labels, else the line layout.
void TABHDR();
void OUTTAB();
// One value record of the dump file that carries channel kind |kind| (8, 9, 10) in the running analysis.
void OUT9(int kind);
// One record of the special output file (4 unformatted, -4 text).
void OUTSPC(int kind);
// Opens the run's output channels at its first pass: the special output file with its heading, and
// every dump file of the running analysis with its labels. False when the special file cannot be opened.
bool OPDUMP();
// Opens the dump files of the running analysis among the channels given and hands them their labels;
// labels := the labels of the last dump file handled.
void WRILAB(int n, const int* channels, int& labels);

// The DC sweep's label (the swept parameter's name, empty when there is no sweep), which heads each
// point of the tables and is the dump files' first label.
void SetSweepLabel(std::string_view label);
void ResetResultPrinters();

}  // namespace tirmex
