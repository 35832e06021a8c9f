#pragma once
// The real-time plot feed: each computed point of the running analysis's display outputs goes to the
// plot window, as long as the run is interactive.
#include <span>

namespace tirmex {

// The point buffer of a caller: the independent variable, then one value per plotted curve.
constexpr int kPlotPointValues = 8;

// Assembles the point of the running analysis into point (independent variable first, then the
// display outputs after the list's own first one), checks it for overflow (996), skips a point that
// repeats the last one plotted when the display asks for changed points only, and hands it to the
// plot. first is 0 on the first point of an analysis pass. The run status takes the plot's answer.
void TRAPLO(std::span<double> point, int first);

// Hands one point to the plot window (not under "-B", which answers 1); a Stop or Abort answer (0 or
// below) becomes the run status and ends the driving of the windows for the rest of the run.
int PLOPNT(double x, std::span<const double> values, int first);

// Forgets the last plotted point (a new run).
void ResetPlotFeed();

}  // namespace tirmex
