/*
 * Collects the run's sweep, parameter and curve definitions into the shared DisplayData record,
 * hands them out window by window, and computes table headers and axis bounds. CVIDEO fills the
 * record and has to run before the DSP routines and COLHED, which work on the window or analysis
 * chosen by cw. A new sweep value enters through DSPSTX and reaches the circuit's value table VV
 * only when DSPVAL runs. AXRANG and AXSCAL use nothing but their arguments.
 */
#include "engine/analyses/display_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/bridge.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/compiler/control_lists.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

DisplayDataRecord DisplayData;

namespace {

constexpr int kPeriodParameter = 3;
constexpr int kSpectrumWindow = 5;

// The current window's analysis (1 to 4), 0 for none or the spectrum.
int CurrentAnalysis() { return DisplayData.cw >= 1 && DisplayData.cw <= kDisplayKeys ? DisplayData.cw : 0; }

// A name of a 25-character field: cut to 24 characters and NUL-ended.
void PutName(FixedText<kDisplayNameChars>& field, const char* name) {
  field.Blank();
  // At most 24 characters are counted, so the NUL written after them lands in element 25 at the
  // latest.
  const std::size_t n = strnlen(name, kDisplayNameChars - 1);
  for (std::size_t i = 0; i < n; ++i) field(static_cast<int>(i) + 1) = name[i];
  field(static_cast<int>(n) + 1) = '\0';
}

// A text up to its NUL, without trailing blanks.
std::string_view Shown(std::string_view text) {
  // Without a NUL, find gives npos and the minimum keeps the whole text.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The output-interval span of the time-domain analyses.
void TimeRange() {
  // Takes the smallest start and largest stop over the output intervals and writes them back as
  // the interval of the periodic analysis, or of the transient one when no periodic one is
  // requested. CVIDEO later reads that interval for its window, so this has to run first.
  if (RUNCOM.KOMAND(kPeriodicKind) <= 0 && RUNCOM.KOMAND(kTransientKind) <= 0) return;
  double tmin = RUNCOM.BIG, tmax = -RUNCOM.BIG;
  const int n = std::clamp(RUNCOM.NINTVL, 0, kIntervals);
  for (int i = 1; i <= n; ++i) {
    const OutputInterval interval(i);
    tmin = std::min(tmin, interval.Start());
    tmax = std::max(tmax, interval.Stop());
    // A logarithmic interval pulls the start of the shown range down to 0, whatever its own start
    // is.
    if (interval.Logarithmic() != 0.0) tmin = 0.0;
  }
  // Without an interval the range keeps what the description gave.
  if (n == 0) return;
  const AnalysisInterval range(RUNCOM.KOMAND(kPeriodicKind) > 0 ? kPeriodicKind : kTransientKind);
  range.Start() = tmin;
  range.Stop() = tmax;
  range.Step() = tmax - tmin;
}

// Fills window w's labels and limits from its video record. CVIDEO must have set the default
// label, range and LOGX of the x-axis before, because entry 1 is not reset here but only
// overwritten where the record says so.
void VideoEntries(int w) {
  DisplayWindowData& d = DisplayData.window(w);
  const int slot = w == kSpectrumWindow ? kSpectrumSlot : w;
  for (int c = 2; c <= kDisplayCurves; ++c) {
    // The low limit above the high one marks a curve without limits of its own; real limits
    // replace the pair below.
    d.LO(c) = kNoLimit;
    d.HI(c) = -kNoLimit;
  }
  d.NC = 0;
  if (RUNCOM.IPVDO(slot) == 0) return;
  const VideoRecord video(KK, RUNCOM.IPVDO(slot));
  const int m = std::clamp(video.Count(), 0, kDisplayCurves);
  for (int c = 1; c <= m; ++c) {
    const int row = video.Row(c);
    // Stored from 0, so entry 1 gives 0, the default x-axis, and entry 3 gives 2. If several
    // entries carry the mark, the last one counts.
    if (KK(row + 8) == 2) d.XAXIS = c - 1;
    char label[256] = {};
    int column = 0;
    VideoOutputLabel(slot, c, column, label);
    d.LABEL(c).Set(label);
    // The top frequency is that of harmonic 50, matching the 0 to 50 range CVIDEO gives the
    // HARMONIC axis: a period of 1e-6 gives 5e7. Explicit limits on entry 1, read just below,
    // still replace it.
    if (w == kSpectrumWindow && std::string_view(label) == "FREQ" && DisplayData.period != 0.0f)
      d.HI(1) = 50.0f / DisplayData.period;
    // Limits are stored as a mantissa and a power of ten: 5 and -3 give 0.005.
    if (KK(row + 7) == 2) {
      d.LO(c) = static_cast<float>(KK(row + 9) * std::pow(10.0, KK(row + 10)));
      d.HI(c) = static_cast<float>(KK(row + 11) * std::pow(10.0, KK(row + 12)));
    }
  }
  d.NC = m;
  // LOGX was taken from the analysis's own sweep variable, so it does not hold once another entry
  // is the x-axis.
  if (d.XAXIS > 0) d.LOGX = 0;
}

// Loads the adjustable parameters and the sweep of each analysis from the keyed store. Parameter
// values start from what VV holds at this moment, the sweep value from the start of its range.
void ParameterSets() {
  for (int k = 1; k <= kDisplayKeys; ++k) {
    DisplayAnalysisData& a = DisplayData.analysis(k);
    for (int i = 1; i <= kDisplayParameters; ++i) {
      a.VAL(i) = 0.0;
      a.IDX(i) = 0;
      a.PNAME(i).Blank();
    }
    // The clamp keeps the loop below and the later copies in DSPPAR within the tables of 10.
    a.NPAR = std::clamp(KeyedListCount(k), 0, kDisplayParameters);
    for (int i = 1; i <= a.NPAR; ++i) {
      char name[kDisplayNameBytes] = {};
      GetKeyedListEntry(k, i, a.IDX(i), name);
      PutName(a.PNAME(i), name);
      a.VAL(i) = VV(a.IDX(i));
    }
    a.count = 0;
    a.SWVAL = a.start = a.stop = a.step = a.factor = 0.0;
    a.SNAME.Blank();
    double range[4];
    char name[kDisplayNameBytes] = {};
    // range is filled only when a record exists; otherwise the zeros and the blank name set above
    // stand, and a count of 0 tells DSPRNG's caller there is no sweep.
    if (GetKeyedRecord(k, range, a.SWIDX, name) != 0) {
      PutName(a.SNAME, name);
      STEPNO(range, a.start, a.stop, a.step, a.factor, a.count);
      a.SWVAL = a.start;
    }
  }
}

int PackTexts(std::string_view* texts, int count, char* buffer, int size) {
  // Leaves an ended, empty string in the buffer before the packing starts; a size of 0 leaves the
  // buffer untouched.
  if (size > 0) buffer[0] = '\0';
  return PackNameList(texts, count, buffer, size);
}

}  // namespace

// Sets up the whole display record for a run. The order matters: the time range comes before the
// windows' ranges, and the default labels and ranges before VideoEntries, which may replace them.
void CVIDEO() {
  DisplayDataRecord& D = DisplayData;
  D.period = RUNCOM.KOMAND(kPeriodicKind) > 0 ? static_cast<float>(RUNCOM.PAR(kPeriodParameter, kPeriodicKind))
                                              : static_cast<float>(RUNCOM.BIG);
  D.cw = 0;
  // When several analyses are requested, the one with the highest kind number becomes the current
  // window.
  for (int k = 1; k <= kAnalysisKinds; ++k)
    if (RUNCOM.KOMAND(k) > 0) D.cw = k;
  for (int w = 1; w <= kDisplayWindows; ++w) {
    D.window(w).flags.Fill(1);
    D.window(w).XAXIS = D.window(w).LOGX = 0;
    for (int c = 1; c <= kDisplayCurves; ++c) D.window(w).LABEL(c).Blank();
  }
  TimeRange();
  double values[4];
  int index = 0;
  char name[kDisplayNameBytes] = {};
  DisplayWindowData& dc = D.window(1);
  if (GetDefaultRecord(values, index, name) != 0) {
    dc.LO(1) = static_cast<float>(values[0]);
    dc.HI(1) = static_cast<float>(values[1]);
    dc.LOGX = values[3] > 0.0 ? 1 : 0;
    dc.LABEL(1).Set(name);
  } else {
    dc.LO(1) = dc.HI(1) = 0.0f;
  }
  for (int w = 2; w <= kAnalysisKinds; ++w) {
    const AnalysisInterval range(w);
    D.window(w).LO(1) = static_cast<float>(range.Start());
    D.window(w).HI(1) = static_cast<float>(range.Stop());
    D.window(w).LOGX = range.Logarithmic() > 0.0 ? 1 : 0;
  }
  // The periodic window shows exactly one period from its start, replacing the stop read in the
  // loop above.
  D.window(3).HI(1) = D.window(3).LO(1) + D.period;
  D.window(2).LABEL(1).Set("TIME");
  D.window(3).LABEL(1).Set("TIME");
  D.window(4).LABEL(1).Set("FREQ");
  D.window(5).LABEL(1).Set("HARMONIC");
  D.window(5).LO(1) = 0.0f;
  D.window(5).HI(1) = 50.0f;
  for (int f = 2; f <= 6; ++f) D.window(5).flags(f) = 3;
  for (int w = 1; w <= kDisplayWindows; ++w) VideoEntries(w);
  ParameterSets();
  bool any = false;
  for (int w = 1; w <= kDisplayWindows; ++w) any = any || D.window(w).NC != 0;
  // With no curve in any window there is nothing to display, so the echo is turned off and the
  // console unit made positive again.
  if (!any) {
    RUNCOM.IECHO = 0;
    RUNCOM.ConsoleUnit() = std::abs(RUNCOM.ConsoleUnit());
  }
  // Only a run with the interactive display can apply a parameter set: without it the results
  // must reach the output file at once.
  if (RUNCOM.IECHO != 0 && CurrentAnalysis() != 0 && RUNCOM.IPACC(1, D.cw) > 0)
    RUNCOM.OutputUnit() = -std::abs(RUNCOM.OutputUnit());
}

// Puts the current sweep value into VV and returns it with a "name=value" label. Returns 0 with an
// empty label, leaving VV alone, when no analysis is current or it has no sweep. The label's size
// is not passed, so the caller must provide room for the name, the number and a NUL.
double DSPVAL(char* label, int& length) {
  label[0] = '\0';
  length = 0;
  const int w = CurrentAnalysis();
  if (w == 0 || RUNCOM.IPSWEP(1, w) == 0) return 0.0;
  DisplayAnalysisData& a = DisplayData.analysis(w);
  const std::string_view name = Shown(a.SNAME.View());
  VV(a.SWIDX) = a.SWVAL;
  const std::string text = std::string(name) + "=" + platform::EditD(a.SWVAL, 13, 6, 1);
  std::memcpy(label, text.data(), text.size());
  label[text.size()] = '\0';
  length = static_cast<int>(text.size());
  if (RUNCOM.IECHO == 0) DWRITE(RUNCOM.ConsoleUnit(), 2, text);
  return a.SWVAL;
}

// Uses cw directly rather than CurrentAnalysis, so the spectrum window is served too; a cw outside
// 1 to 5 gives zeros.
void DSPWIN(int& xaxis, int& logx, int* flags) {
  const int w = DisplayData.cw;
  const bool inside = w >= 1 && w <= kDisplayWindows;
  xaxis = inside ? DisplayData.window(w).XAXIS : 0;
  logx = inside ? DisplayData.window(w).LOGX : 0;
  for (int f = 1; f <= 5; ++f) flags[f - 1] = inside ? DisplayData.window(w).flags(f) : 0;
}

// The sweep array is ordered step, start, stop, factor, unlike the order of the fields in the
// record.
void DSPRNG(char* name, int& count, double* sweep) {
  const int w = CurrentAnalysis();
  name[0] = '\0';
  count = 0;
  for (int i = 0; i < 4; ++i) sweep[i] = 0.0;
  if (w == 0) return;
  const DisplayAnalysisData& a = DisplayData.analysis(w);
  const std::string_view shown = Shown(a.SNAME.View());
  std::copy(shown.begin(), shown.end(), name);  // an empty name may have no storage
  name[shown.size()] = '\0';
  count = a.count;
  sweep[0] = a.step;
  sweep[1] = a.start;
  sweep[2] = a.stop;
  sweep[3] = a.factor;
}

void DSPPAR(char* names, int size, int& count, double* values) {
  const int w = CurrentAnalysis();
  count = w == 0 ? 0 : DisplayData.analysis(w).NPAR;
  std::string_view texts[kDisplayParameters];
  for (int i = 1; i <= count; ++i) {
    texts[i - 1] = Shown(DisplayData.analysis(w).PNAME(i).View());
    values[i - 1] = DisplayData.analysis(w).VAL(i);
  }
  PackTexts(texts, count, names, size);
}

// Entry 1 of the labels and limits is the x-axis, so count includes it. lo and hi need room for up
// to 5 elements.
void DSPCRV(char* labels, int size, int& count, float* lo, float* hi, float& period) {
  const int w = DisplayData.cw;
  const bool inside = w >= 1 && w <= kDisplayWindows;
  count = inside ? DisplayData.window(w).NC : 0;
  std::string_view texts[kDisplayCurves];
  for (int c = 1; c <= count; ++c) {
    texts[c - 1] = Shown(DisplayData.window(w).LABEL(c).View());
    lo[c - 1] = DisplayData.window(w).LO(c);
    hi[c - 1] = DisplayData.window(w).HI(c);
  }
  period = DisplayData.period;
  PackTexts(texts, count, labels, size);
}

// Reads all 10 values whatever NPAR is, so the caller must pass a full array. Only the display
// record changes here, not VV; the flag is stored even when no analysis is current.
void DSPPST(const double* values, const int& flag) {
  const int w = CurrentAnalysis();
  if (w != 0)
    for (int i = 1; i <= kDisplayParameters; ++i) DisplayData.analysis(w).VAL(i) = values[i - 1];
  DisplayData.parameterSetFlag = flag;
}

// The value waits in SWVAL until the next DSPVAL copies it into VV.
void DSPSTX(const int& step, const double& value) {
  const int w = CurrentAnalysis();
  if (w == 0) return;
  DisplayData.analysis(w).stepNumber = step;
  DisplayData.analysis(w).SWVAL = value;
}

// Sends the current window's table header: one line of centred labels if all are at most 14
// characters long, otherwise a numbered list of labels above a ruler of column numbers.
void COLHED() {
  const int w = DisplayData.cw;
  if (w < 1 || w > kDisplayWindows) return;
  const DisplayWindowData& d = DisplayData.window(w);
  const int n = std::clamp(d.NC, 0, kDisplayCurves);
  int widths[kDisplayCurves] = {};
  int W = 0;
  for (int c = 1; c <= n; ++c) {
    const int length = static_cast<int>(Shown(d.LABEL(c).View()).size());
    // A blank label counts as 49 wide, which is over 14 and so forces the numbered list.
    widths[c - 1] = length == 0 ? 49 : length;
    W = std::max(W, widths[c - 1]);
  }
  if (W <= 14) {
    std::string line(80, ' ');
    for (int c = 1; c <= n; ++c) {
      const std::string_view label = Shown(d.LABEL(c).View());
      // Columns are centred on positions 8, 24, 40, 56 and 72. "TIME" in column 2 starts at 24 - 2
      // = 22.
      const int first = 8 + 16 * (c - 1) - widths[c - 1] / 2;
      for (std::size_t i = 0; i < label.size(); ++i) {
        const int at = first + static_cast<int>(i);
        if (at >= 1 && at <= 80) line[static_cast<std::size_t>(at - 1)] = label[i];
      }
    }
    line.resize(79);
    const char* lines[1] = {line.c_str()};
    Windows().SetTableHeader(0, 1, lines);
    return;
  }
  std::string texts[kDisplayCurves + 1];
  const char* lines[kDisplayCurves + 1];
  for (int c = 1; c <= n; ++c) texts[c - 1] = "#" + std::to_string(c - 1) + ": " + std::string(Shown(d.LABEL(c).View()));
  const std::string_view ruler = "      #0              #1              #2              #3              #4";
  // Cuts the ruler after the last column in use: two columns keep 27 characters, which end past
  // "#1" at 23 and 24 but before "#2" at 39.
  texts[n] = std::string(ruler.substr(0, static_cast<std::size_t>(std::clamp(16 * n - 5, 0, static_cast<int>(ruler.size())))));
  for (int c = 0; c <= n; ++c) lines[c] = texts[c].c_str();
  Windows().SetTableHeader(0, n + 1, lines);
}

// Finds round bounds for a linear axis of n divisions, with steps of 1, 2 or 5 times a power of
// ten. A window that begins or ends at 0 is preferred. With n = 5, 112 to 147 becomes 100 to 150.
void AXRANG(const int& n, const double& xmin, const double& xmax, double& lo, double& hi) {
  if (xmax == xmin) {
    if (xmin == 0.0) {
      lo = -1e-30;
      hi = 1e-30;
    } else {
      // A single nonzero value gets a range around it: 5 gives 0.5 to 9.5.
      lo = xmin - 0.9 * std::fabs(xmin);
      hi = xmin + 0.9 * std::fabs(xmin);
    }
  } else {
    lo = xmin;
    hi = xmax;
  }
  const int divisions = std::max(n, 1);
  const double s = hi - lo;
  // Shrinking each end by 0.025 % lets data that passes a round bound only by rounding still fit
  // that bound.
  double a = hi - 0.00025 * s, b = lo + 0.00025 * s;
  double span = a - b;
  int e = 0;
  if (span < 1e-30) {
    e = -30;
  } else if (span >= static_cast<double>(1e36f)) {
    e = 36;
    span = static_cast<double>(2e36f);
    a = static_cast<double>(1e36f);
    b = static_cast<double>(-1e36f);
  } else {
    // Adding 100 before the truncation makes it round down for negative logarithms too: a span of
    // 0.05 gives 98.7, then 98, then -2.
    e = static_cast<int>(std::trunc(std::log10(span) + 100.0)) - 100;
  }
  static constexpr double kSteps[] = {1.0, 2.0, 5.0, 10.0, 20.0};
  int k = 0;
  while (k < 4 && divisions * std::pow(10.0, e - 1) * kSteps[k] < span) ++k;
  for (; k < 5; ++k) {
    const double width = divisions * std::pow(10.0, e - 1) * kSteps[k];
    const double step = width / divisions;
    const double t = b + width;
    double m = std::trunc(t / step);
    // Truncation goes towards 0, so a negative t needs one less for c0 to stay at or below b.
    if (t < 0.0) m -= 1.0;
    const double c0 = m * step - width;
    int count = 0;
    // Tries windows from the rightmost one leftwards while they still reach a. The bound on count
    // ends the loop when step is too small against c for the subtraction to change it.
    for (double c = c0; c + width >= a && count <= 4 * divisions + 4; c -= step) {
      if (std::fabs(c) < 0.0001 * span) {
        lo = 0.0;
        hi = width;
        return;
      }
      if (std::fabs(c + width) < 0.0001 * span) {
        lo = -width;
        hi = 0.0;
        return;
      }
      ++count;
    }
    // Snapping the start down to a multiple of step can leave the window short of a; the next
    // larger step is tried then.
    if (count == 0) continue;
    // Takes the middle one of the windows that fit. For 112 to 147, those starting at 110 and 100
    // fit, so count is 2 and lo becomes 100.
    lo = c0 - (count / 2) * step;
    hi = lo + width;
    return;
  }
  // No nice window: the shrunk range itself.
  lo = b;
  hi = a;
}

bool AXSCAL(const double& xmin, const double& xmax, int& loExp, int& hiExp) {
  if (xmax <= 0.0 || xmin < 0.0) return false;
  hiExp = static_cast<int>(std::trunc(std::log10(xmax) + 100.0)) - 100;
  // A maximum within 0.1 % above a power of ten keeps that power as the top: 1000.5 gives 3, while
  // 500 moves up from 2 to 3.
  if (std::pow(10.0, hiExp) * 1.001 <= xmax) hiExp = hiExp + 1;
  loExp = hiExp - 3;
  // Looks for the highest decade at or just above xmin, at least one below the top: 2 to 500 gives
  // exponents 0 and 3. If xmin is 0 or more than ten decades down, the three decades set above
  // remain.
  for (int e = hiExp - 1; e >= hiExp - 10; --e)
    if (std::pow(10.0, e) * 0.999 <= xmin) {
      loExp = e;
      break;
    }
  return true;
}

}  // namespace tirmex
