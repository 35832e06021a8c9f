#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "engine/analyses/ac_analysis.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/event_detection.hpp"
#include "engine/analyses/dc_analysis.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr int kModeRegister = 5;
constexpr int kSmallDiagonal = 17, kConditionNumber = 18;
// preops' error by local index.
enum PreopsError { kNoPlotBuffers = 1 };  // 995: the display has no room for the pass
constexpr int kNoRoomForVideo = 995;
// Compute's error by local index.
enum ComputeError { kNoRoomForVectors = 1 };  // 900: the run's vectors cannot be allocated
constexpr int kNoRoomForIntegration = 900;

RunArray<double>& Vector(RunVector v) { return Description.workVectors[static_cast<int>(v)]; }

// Applies the display's sweep value: the constants of the description follow the swept register.
bool ReevaluateConstants() {
  if (RUNCOM.IPCON <= 0) return true;
  const ParameterStatementList constants(KK, RUNCOM.IPCON);
  for (int i = 1; i <= constants.Count(); ++i) {
    const ParameterStatement c = constants.Record(i);
    const int f = c.FunctionNumber();
    if (f <= 0) continue;
    const int n = std::clamp(c.ArgumentCount(), 0, kMaxArgumentSlots);
    int args[kMaxArgumentSlots] = {};
    for (int a = 1; a <= n; ++a) args[a - 1] = c.Argument(a);
    const double value = FUNVAL(f, std::span<const int>(args, static_cast<std::size_t>(n)), RunFunctionCode(),
                                std::span<const double>(RUNCOM.XVEC.Data(), kSystemVariableCapacity),
                                std::span<const double>(RUNCOM.XD.Data(), kSystemVariableCapacity), 0, 0, 0);
    if (RUNCOM.KSTAT <= 0) return false;
    VV(c.Target() - RUNCOM.CodeBoundary) = value;
  }
  return true;
}

// The analysis of one pass; 0 is no analysis and counts as a success.
bool RunAnalysis(int kind) {
  switch (kind) {
    case kDcKind: return dc(Vector(RunVector::kDCSweep).Data(), Vector(RunVector::kIntegration).Data());
    case kTransientKind: {
      double start = 0.0;
      return OpenEventInformation(kTransientKind) &&
             NumericalIntegration(Vector(RunVector::kIntegration).Data(), start, CRVAL(), start, 0);
    }
    case kPeriodicKind: return PeriodicSteadyState(Vector(RunVector::kIntegration).Data());
    case kAcKind:
      return ACAnalysis(Description.acResults.Data(), Description.N + 1, Description.acSize);
    default: return true;
  }
}

// The start of the next pass: the result on the first analysis of an outer pass, else the linear
// extrapolation 2 x result - previous result.
void Extrapolate(bool firstPass) {
  RunArray<double>& start = Vector(RunVector::kStart);
  RunArray<double>& result = Vector(RunVector::kResult);
  RunArray<double>& previous = Vector(RunVector::kPreviousResult);
  for (int i = 0; i < Description.N; ++i) {
    const double d = firstPass ? 0.0 : result(i) - previous(i);
    previous(i) = result(i);
    start(i) = result(i) + d;
  }
}

constexpr const char* kHeadings[] = {"D.C. ANALYSIS", "TRANSIENT ANALYSIS", "PERIODIC STEADY STATE ANALYSIS",
                                     "A.C. ANALYSIS"};

}  // namespace

std::span<double> RunVectorData(RunVector v) {
  RunArray<double>& a = Vector(v);
  return a.Exists() ? std::span<double>(a.Data(), static_cast<std::size_t>(a.Size())) : std::span<double>();
}

bool STEPNO(const double* range, double& start, double& stop, double& step, double& factor, int& n) {
  start = range[0];
  stop = range[1];
  step = range[2];
  factor = 0.0;
  n = 0;
  if (start == 0.0 && stop == 0.0) return true;
  constexpr double kMostIntervals = 1.0e8;
  if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step)) return false;
  if (range[3] == 0.0) {
    double a = start, b = stop, s = step;
    if (stop < start) {
      a = -a;
      b = -b;
      s = -s;
    }
    // A step that points away from the stop is taken towards it: 1,0,0.1 steps down from 1 to 0
    // rather than giving a range without a point.
    if (s < 0) {
      s = -s;
      step = -step;
    }
    // A zero step steps nowhere: only a single point is a range without steps.
    if (s == 0.0) return a == b;
    const double q = (b - a) / s;
    if (!(std::fabs(q) <= kMostIntervals)) return false;
    n = static_cast<int>(q);
    if (a + n * s < b - 0.001 * s) n = n + 1;
    return true;
  }
  // A logarithmic range needs a positive ratio and at least one point per decade.
  const double m = std::round(step);
  if (!(stop / start > 0.0) || !(m >= 1.0) || m > kMostIntervals) return false;
  // A range that shrinks towards its stop takes the points of the growing range of the reciprocals,
  // inverted: counted the other way it would have no point at all.
  if (stop / start < 1.0) {
    const double reciprocals[4] = {1.0 / start, 1.0 / stop, step, range[3]};
    double a = 0, b = 0, s = 0, f = 0;
    if (!STEPNO(reciprocals, a, b, s, f, n)) {
      n = 0;
      return false;
    }
    factor = 1.0 / f;
    return true;
  }
  const double decades = std::trunc(std::log10(stop / start));
  if (!(std::fabs(decades * m) <= kMostIntervals)) return false;
  const int d = static_cast<int>(decades);
  double p = start * std::pow(10.0, d);
  const int points = static_cast<int>(m);
  factor = std::pow(10.0, 1.0 / points);
  n = d * points;
  for (int i = 1; i <= points; ++i) {
    if (stop * 0.9999 < p) break;
    n = n + 1;
    p = p * factor;
  }
  return true;
}

double CRVAL() { return AnalysisInterval(kTransientKind).Stop(); }

void RUNHED(std::string_view title) {
  const std::string_view t = title.substr(0, std::min<std::size_t>(title.size(), 50));
  ERRTXT("in " + std::string(t.substr(0, std::min<std::size_t>(t.size(), 30))));
  // Line 1 is the banner's title line, line 2 the description's title.
  SESTXT.runHeading(1) = SESTXT.titleLine;
  SESTXT.runHeading(2) = SESTXT.descriptionTitle;
  // Line 3 is the title over the session's date and time, which the start-up put in its columns
  // 53 to 72: the title takes columns 1 to 50 only.
  FixedText<80>& line3 = SESTXT.runHeading(3);
  line3 = SESTXT.dateLine;
  for (int c = 1; c <= 50; ++c) line3(c) = c <= static_cast<int>(t.size()) ? t[static_cast<std::size_t>(c - 1)] : ' ';
  const int mode = std::abs(RUNCOM.IMODE);
  if (mode >= 1 && mode <= kAnalysisKinds && RUNCOM.IPACC(1, mode) != 0) {
    const std::string_view marked = "(MODIFIED PARAMETERS)";
    for (int c = 19; c <= 50; ++c) line3(c) = c - 19 < static_cast<int>(marked.size()) ? marked[c - 19] : ' ';
  }
  const int k = RUNCOM.IMODE == -3 ? kSpectrumSlot : RUNCOM.IMODE;
  const bool listed = (RUNCOM.IMODE > 0 && RUNCOM.IPOUT(kDescriptionSlot) > 0) ||
                      (k >= 1 && k <= kOutputSlots && RUNCOM.IPOUT(k) > 0);
  if (listed) {
    const int out = RUNCOM.OutputUnit();
    DWRITE(out, 100, SESTXT.runHeading(1).View().substr(0, 72));
    DWRITE(out, 1, SESTXT.runHeading(2).View().substr(0, 72));
    DWRITE(out, 1, line3.View().substr(0, 72));
    DWRITE(out, 1, " ");
  }
  DisplayData.titles(1) = SESTXT.runHeading(1);
  DisplayData.titles(2) = SESTXT.runHeading(2);
  DisplayData.titles(3).Set(line3.View().substr(0, 72));
}

bool RESHED() {
  if (DisplayData.parameterSetFlag == 0) return false;
  RUNCOM.OutputUnit() = std::abs(RUNCOM.OutputUnit());
  const int out = RUNCOM.OutputUnit();
  DWRITE(out, 1, " ***** THE FOLLOWING RESULTS HAVE BEEN COMPUTED *****");
  DWRITE(out, 1, " ***** FOR THE PARAMETER SET:                   *****");
  DWRITE(out, 1, " ");
  const int w = std::clamp(DisplayData.cw, 1, kDisplayKeys);
  const DisplayAnalysisData& a = DisplayData.analysis(w);
  std::string compact;
  for (int i = 1; i <= std::clamp(a.NPAR, 0, kDisplayParameters); ++i) {
    const std::string_view raw = a.PNAME(i).View();
    std::string name(raw.substr(0, raw.find('\0')));
    const std::string padded = (name + std::string(kDisplayNameChars, ' ')).substr(0, kDisplayNameChars);
    DWRITE(out, 1, (" " + padded + " = " + platform::EditE(a.VAL(i), 14, 7, 1)).substr(0, 72));
    name.erase(name.find_last_not_of(' ') + 1);
    compact += name + "=" + platform::EditE(a.VAL(i), 11, 4, 1) + "  ";
  }
  const std::size_t end = std::min<std::size_t>(compact.size() >= 2 ? compact.size() - 2 : 0, 80);
  compact.resize(end);
  ERRCOM.statementText.Set(compact);
  SESTXT.parameterSetLine.Set(compact);
  SetParameterSetLine(compact);
  return true;
}

bool ACAPLY() {
  const int w = std::clamp(DisplayData.cw, 1, kDisplayKeys);
  const DisplayAnalysisData& a = DisplayData.analysis(w);
  for (int i = 1; i <= std::clamp(a.NPAR, 0, kDisplayParameters); ++i) VV(a.IDX(i)) = a.VAL(i);
  return CONUPD(RUNCOM.IPACC(2, w));
}

namespace {

// The values of a pass: the sweep value, the constants, the DC operating point or the initial
// values, the independent variable. Whether the headings follow (false: straight to the result).
bool PrepareValues(int kind, int first, int firstPass, double* start, double* result, double* integ, char* label,
                   int& length) {
  if (first != 0) {
    jaceval(1, 0, 1);
    if (RUNCOM.KSTAT <= 0) return false;
  }
  DSPVAL(label, length);
  if (length > 0 && !ReevaluateConstants()) return true;
  if (RUNCOM.KOMAND(kDcKind) > 0) {
    double values[4];
    int index = 0;
    char name[kDisplayNameBytes];
    if (GetDefaultRecord(values, index, name) != 0) VV(index) = values[0];
    (void)integ;
    const std::span<const double> from(start, static_cast<std::size_t>(std::max(Description.N, 0)));
    if (!PREDC(from, firstPass) || RUNCOM.KSTAT <= 0) return false;
    // The operating point is the pass's result: the next pass starts from it.
    for (int i = 0; i < Description.N; ++i) result[i] = RUNCOM.XVEC(i + 1);
  } else {
    RUNCOM.IMODE = kind;
    if (Description.N > 0) {
      for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = 0.0;
      INIVAL();
    }
  }
  RUNCOM.IMODE = kind;
  UserFunctionRunContext.integers(1) = kind;
  const double t0 = AnalysisInterval(std::clamp(kind, 1, kAnalysisKinds)).Start();
  VV(kTimeRegister) = t0;
  UserFunctionRunContext.values(1) = UserFunctionRunContext.values(2) = t0;
  if (!jaceval(2, 0, 0)) return false;
  VV(kModeRegister) = kind;
  return true;
}

// The headings of the pass, the initial values, the tolerances and, on the first pass, the dump
// files and the run windows.
void StartPass(int kind, int first, int firstPass, const char* label, int length) {
  double values[4];
  int index = 0;
  char name[kDisplayNameBytes];
  if (kind > kDcKind || GetDefaultRecord(values, index, name) != 0)
    RUNHED(kHeadings[std::clamp(kind, 1, kAnalysisKinds) - 1]);
  if (kind != kDcKind) {
    const int out = RUNCOM.OutputUnit();
    if (out != RUNCOM.ConsoleUnit() && length > 0 && (RUNCOM.IPOUT(kind) > 0 || RUNCOM.IPOUT(kDescriptionSlot) > 0))
      DWRITE(out, 2, std::string_view(label, static_cast<std::size_t>(length)));
    if (firstPass != 0) INIVAL();
    SetPivotTolerances(RUNCOM.PAR(kSmallDiagonal, kind), RUNCOM.PAR(kConditionNumber, kind));
    if (Description.delayCount > 0) ResetDelayHistory(kind, &RUNCOM.intervalRecords(1, kind));
  }
  if (first != 0 && OPDUMP() && RUNCOM.IECHO != 0) Windows().CreateRunWindows();
}

}  // namespace

bool preops(const int& kind, const int& first, const int& firstPass, double* start, double* result, double* integ) {
  TraceScope trace("preops");
  if (kind <= 0) return true;
  char label[kDisplayNameBytes] = {};
  int length = 0;
  if (PrepareValues(kind, first, firstPass, start, result, integ, label, length))
    StartPass(kind, first, firstPass, label, length);
  if (RUNCOM.KSTAT <= 0) return false;
  if (Windows().PlotBuffersReady() == 0) {
    ERRMSG(kNoPlotBuffers, kNoRoomForVideo, " ");
    return false;
  }
  return true;
}

void NumericalOperations() {
  TraceScope trace("NumericalOperations");
  int kind = Description.lastKind;
  bool first = true, firstPass = true;
  int continued = 0, heading = 0;
  bool outer = true;
  while (outer) {
    RunArray<double>& start = Vector(RunVector::kStart);
    for (int i = 0; i < Description.N; ++i) start(i) = 0.0;
    firstPass = true;
    bool inner = true;
    while (inner) {
      if (!preops(kind, first ? 1 : 0, firstPass ? 1 : 0, start.Data(), Vector(RunVector::kResult).Data(),
                  Vector(RunVector::kIntegration).Data()))
        return;
      if (!RunAnalysis(kind)) return;
      Extrapolate(firstPass);
      first = false;
      firstPass = false;
      if (RUNEND()) {
        outer = false;
        break;
      }
      if (AGUIBK(continued, 0)) continue;
      inner = false;
      // A display that was closed in the hold (or none at all) asks for no further pass: the
      // loop would otherwise run the analysis again and again with nobody to stop it.
      if (continued == 0 || heading != 0 || RUNCOM.IECHO == 0) {
        outer = false;
        break;
      }
      heading = RESHED() ? 1 : 0;
      if (Windows().WasStopPressed() || !ACAPLY()) outer = false;
    }
  }
  if (RUNCOM.KSTAT > 0) FlushDumpFiles();
  WriteJacobianDump();
}

void Compute() {
  TraceEnter("Compute");
  const long n = 8L * Description.N + 1;
  for (RunVector v : {RunVector::kStart, RunVector::kResult, RunVector::kDCSweep, RunVector::kIntegration,
                      RunVector::kPreviousResult})
    if (!Vector(v).Allocate(n)) {
      TraceErrorExit("Compute", kNoRoomForVectors, kNoRoomForIntegration);
      return;
    }
  if (InitializeNumOperations() == 0) {
    TraceErrorExit("Compute", 0, 0);
    return;
  }
  const int P = Description.sensitivityParameterCount, N = Description.N, D = Description.delayCount;
  const bool ok = (P <= 0 || InitializeSensAnalysis(P, N)) &&
                  (D <= 0 || (RUNCOM.KOMAND(kAcKind) > 0 ? AllocateACDelays(D) : AllocateDelays(D, P))) &&
                  AllocateNumIntegration(N, P) &&
                  ((RUNCOM.KOMAND(kDcKind) <= 0 && RUNCOM.KOMAND(kTransientKind) <= 0 &&
                    RUNCOM.KOMAND(kPeriodicKind) <= 0) ||
                   JacobiDump(N) != 0);
  if (!ok) {
    TraceErrorExit("Compute", 0, 0);
    return;
  }
  NumericalOperations();
  TraceEnter("Compute");
}

}  // namespace tirmex
