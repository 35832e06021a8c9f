#pragma once
// The real-time display's questions about the current display window, and its answers, in the
// window side's form. The data are the analyses'; the window side reaches them here.

namespace tirmex {

// The settings of the current real-time display window. Texts come from name lists that stay
// valid until the next call of the same routine.
constexpr int kDisplayCurveLabelBytes = 256;
constexpr int kDisplayParameterBytes = 255;
constexpr int kDisplayRangeNameBytes = 26;  // 25 characters and a NUL
// The curves' limits and labels (at most 5 each) and the sweep period; returns the curve count.
int GetDisplayCurveLabels(float* lower, float* upper, int& count, const char** labels, float& period);
// The x-axis curve (0 the independent variable), the logarithmic flag and five curve entries.
void GetDisplayWindowAxes(int& xCurve, int& logFlag, int* entries);
// The curve-parameter stepping: step count, (step, start, stop, factor) and the name (at least
// kDisplayRangeNameBytes). 1 when the step is not 0.
int GetDisplayRange(int& count, double* values, char* name);
void SetDisplayAxisValue(int step, double value);
// The ACCEPT parameters (at most 10): names and values; the names untouched when there are none.
int GetDisplayParameters(const char** names, double* values);
// All ten values and the flag (0 a new run with the values, 1 a stored set chosen for output).
void SetDisplayParameters(const double* values, int flag);
// A rounded axis range of n divisions around [minimum, maximum]. A limit that is not finite
// leaves the range as given: there is nothing to round.
void WidenAxisRange(int n, float minimum, float maximum, float& newMinimum, float& newMaximum);
// Decade limits of a logarithmic axis; 0 (outputs unchanged) when the range has none.
int NiceAxisScale(double minimum, double maximum, int& lowExponent, int& highExponent);

}  // namespace tirmex
