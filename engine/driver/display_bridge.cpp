// The real-time display's questions about the current display window, and its answers, in the
// window side's form: values and split name lists. The data are the analyses'; these wrappers
// only convert.
#include <cmath>
#include <cstring>

#include "engine/driver/display_bridge.hpp"

#include "engine/analyses/display_data.hpp"
#include "engine/frame/bridge.hpp"

namespace tirmex {
namespace {

char gCurveLabels[kDisplayCurveLabelBytes];
char gParameterNames[kDisplayParameterBytes];
constexpr int kMaxCurves = 5;
constexpr int kMaxParameters = 10;

}  // namespace

int GetDisplayCurveLabels(float* lower, float* upper, int& count, const char** labels, float& period) {
  count = 0;
  DSPCRV(gCurveLabels, kDisplayCurveLabelBytes, count, lower, upper, period);
  if (count < 0) count = 0;
  if (count > kMaxCurves) count = kMaxCurves;
  return SplitNameList(gCurveLabels, kDisplayCurveLabelBytes, count, labels);
}

void GetDisplayWindowAxes(int& xCurve, int& logFlag, int* entries) { DSPWIN(xCurve, logFlag, entries); }

int GetDisplayRange(int& count, double* values, char* name) {
  DSPRNG(name, count, values);
  return values[0] != 0.0 ? 1 : 0;
}

void SetDisplayAxisValue(int step, double value) { DSPSTX(step, value); }

int GetDisplayParameters(const char** names, double* values) {
  int count = 0;
  DSPPAR(gParameterNames, kDisplayParameterBytes, count, values);
  if (count <= 0) return 0;
  if (count > kMaxParameters) count = kMaxParameters;
  return SplitNameList(gParameterNames, kDisplayParameterBytes, count, names);
}

void SetDisplayParameters(const double* values, int flag) { DSPPST(values, flag); }

void WidenAxisRange(int n, float minimum, float maximum, float& newMinimum, float& newMaximum) {
  if (!std::isfinite(minimum) || !std::isfinite(maximum)) {
    newMinimum = minimum;
    newMaximum = maximum;
    return;
  }
  double lo = 0.0, hi = 0.0;
  AXRANG(n, static_cast<double>(minimum), static_cast<double>(maximum), lo, hi);
  newMinimum = static_cast<float>(lo);
  newMaximum = static_cast<float>(hi);
}

int NiceAxisScale(double minimum, double maximum, int& lowExponent, int& highExponent) {
  // The decade arithmetic takes whole exponents of the limits: an infinite or undefined limit has none.
  if (!std::isfinite(minimum) || !std::isfinite(maximum)) return 0;
  int lo = 0, hi = 0;
  if (!AXSCAL(minimum, maximum, lo, hi)) return 0;
  lowExponent = lo;
  highExponent = hi;
  return 1;
}

}  // namespace tirmex
