#pragma once
// The per-point feed of the real-time plot: the engine hands every output point of the current
// display window to xxydrw, which stores it, draws the new piece of every visible curve at once,
// keeps the automatic scales up to date, wraps the time axis at the sweep period and lets the
// display handle the user's events before it answers. Also the engine's checks on the plot's
// storage, the stepping of a curve parameter between passes and the rescaling at the end of a part.
namespace tirmex {

// ---- Engine-callable ----
// values: curves 1 .. maxCurve; flag 0 opens a run. The display's run status (1 go on, 0 Stop,
// -1 Abort); 1 without storing when the table could not grow.
int xxydrw(double x, const double* values, int flag);
// 1 after a failed growth of the sample table.
int IsVideoActive();
// 0 when the set-up allocation of the sample table failed.
int PlotBuffersReady();

// ---- Window side ----
void RecordCurveValue(int i, double value);
void SetApplyScaleDialog(int flag);
void FinishPartRescale();
// 1 when the curve parameter moved to its next step (the engine repeats the analysis with it).
int NextCurveParameterStep();
void DrawCurveStep(int i, int x, int y, int previousX, int previousY, int mark);
// 1 when k > 0 and a step-marker column of curve c lies in [previousX, x).
int IsMarkerColumn(int c, int previousX, int x, int k);

}  // namespace tirmex
