// The AC analysis driver: the settings handed over with the description, the Jacobian at the
// operating point, the complex matrix, the optional pole-zero analysis and the frequency loop, with
// the excitation built from the AC source list, the port table and the branch values that the AC
// post-processing reads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/ac_analysis.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/complex_interpreter.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/plot_feed.hpp"
#include "engine/analyses/pole_zero.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegree = 57.2957795131;
constexpr int kPolzer = 13, kSmallDiagonal = 17, kConditionNumber = 18;

constexpr double kPortTermination = 0.02;  // 50 ohm at every port while the matrix is factorised
constexpr int kCurrentSourceKind = 6;
// The messages of a singular or ill-conditioned matrix ("Jacobian is singular" to "Non-connected node").
constexpr int kFirstSingularMessage = 600, kLastSingularMessage = 605;

constexpr int kNoRoomForPoleZero = 901;
constexpr int kNoRoomForPostProcessing = 902;
// acppinit's error by local index.
enum AcppinitError { kNoRoomForPairs = 1 };  // 902: the post-processing pairs
constexpr int kTooManyOutputs = 971;
constexpr int kVideoSpace = 994;
// ACAnalysis' error by local index.
enum AcAnalysisError { kNoRoomForAnalysis = 1 };  // 971: the result vector is short; 901: the pole-zero arrays
// acsolv's error by local index.
enum AcsolvError { kNoRoomForSweep = 1 };  // 971: the table of outputs; 994: the display's point

struct ACSettings {
  double* registers = nullptr;
  double polzer = 0.0, smallDiagonal = 1e-6, conditionNumber = 1e6;
  int N = 0;
};
ACSettings gSettings;

struct ACPostPairList {
  int first = 0, last = 0;  // result registers, less one
  int count = 0;            // pairs filled
  int capacity = 0;
  RunArray<int> pairs;      // value code, register code
  bool allocated = false;
};
ACPostPairList gPairs;

struct PoleZeroArrays {
  RunArray<double> samples, coefficients, reals;
  RunArray<float> uncertainty, words;
  RunArray<int> exponents;
  void Release() { *this = PoleZeroArrays{}; }
};
PoleZeroArrays gPoleZero;

// The complex evaluation stack of the AC post-processing: 50 entries of 4 (P + 1) doubles.
std::vector<double> gPostStack;

template <class T>
std::span<T> Whole(RunArray<T>& a) {
  return a.Exists() ? std::span<T>(a.Data(), static_cast<std::size_t>(a.Size())) : std::span<T>();
}

int N() { return std::clamp(Description.N, 0, kSystemVariableCapacity); }

bool PoleZeroWanted() { return gSettings.polzer != 0.0 && N() > 1; }

bool AllocatePoleZeroArrays() {
  const PoleZeroWorkSizes need = PoleZeroWorkSizesFor(PoleZeroElementCount());
  // Sized at least as the hand-over's point count asks.
  const long M = std::max<long>(Description.acSize, 1);
  PoleZeroArrays& a = gPoleZero;
  return a.samples.Allocate(std::max(need.samples, 2 * M)) && a.coefficients.Allocate(std::max(need.coefficients, M)) &&
         a.reals.Allocate(std::max(need.reals, M)) && a.uncertainty.Allocate(std::max(need.uncertainty, M)) &&
         a.words.Allocate(std::max(need.words, 2 * M)) && a.exponents.Allocate(std::max(need.exponents, M));
}

// The operating point's Jacobian, unless the DC analysis of the run has left it assembled free of
// the holds of its initial values.
bool AssembleOperatingPoint() {
  if (GetDescriptionFlag(0) != 0 && !DcJacobianHeld()) return true;
  SetAnalysisKind(kDcKind - 1);
  if (Description.N > 0) LoadLinearCoefficients();
  if (!jaceval(3, 1, 0)) return false;
  int linear = 0;
  StampComponentsJacobian(linear);
  SetAnalysisKind(kAcKind - 1);
  return true;
}

// The progress line ("FREQ=",1P,E10.3," - SOLVING").
std::string ProgressLine(double f) { return "FREQ=" + platform::EditE(f, 10, 3, 1) + " - SOLVING"; }

class FrequencyLoop {
 public:
  FrequencyLoop(double* acVector, int nn) : X_(acVector), nn_(nn) {}
  bool Run();

 private:
  double* Column(int c) const { return X_ + static_cast<long>(c - 1) * nn_; }
  std::span<double> ColumnSpan(int c) const { return {Column(c), static_cast<std::size_t>(nn_)}; }
  // Columns 3 and 4 together: ACSVEC writes the imaginary parts nn after the real ones.
  std::span<double> Excitation() const { return {Column(3), 2 * static_cast<std::size_t>(nn_)}; }
  bool SetUpEvaluation();
  bool SolvePoint(int i, double f);
  bool Finish();

  double* X_;
  int nn_;
  bool sens_ = false;
  int p_ = 0;
  PortTable ports_;
  char label_[81] = {};
  int labelLength_ = 0;
};

bool FrequencyLoop::SetUpEvaluation() {
  RUNCOM.acEvaluationFlag = 1;
  const PostProcessingBlock post(KK, kAcKind);
  if (sens_) {
    AllocateACSensStore(post.FirstVariable(), post.LastVariable());
    RUNCOM.IMODE = kDcKind;
    const bool ok = jaceval(1, 1, 1) && jaceval(3, 1, 1);
    RUNCOM.IMODE = kAcKind;
    if (!ok) return false;
    // The delays learn their AC coefficients only from an evaluation in AC mode: without it every
    // DEL component of a run with sensitivities would be left out of the matrix.
    if (RUNCOM.DelayListPosition > 0 && !jaceval(1, 0, 0)) return false;
  } else if (!jaceval(1, 0, 0)) {
    return false;
  }
  LoadComplexCoefficients();
  ResetOmegaSlots();
  if (!jaceval(4, 0, sens_ ? 1 : 0)) return false;
  RUNCOM.acEvaluationFlag = 0;
  return true;
}

bool FrequencyLoop::Run() {
  double range[4];
  for (int w = 1; w <= 4; ++w) range[w - 1] = RUNCOM.intervalRecords(w, kAcKind);
  double start = 0, stop = 0, step = 0, ratio = 0;
  int n = 0;
  if (!STEPNO(range, start, stop, step, ratio, n)) return Finish();
  sens_ = RUNCOM.MSENS(kAcKind) > 0;
  VV(kFreqRegister) = start;
  VV(kOmegaRegister) = kTwoPi * start;
  if (!SetUpEvaluation()) return Finish();
  DSPVAL(label_, labelLength_);
  labelLength_ = std::clamp(labelLength_, 0, 80);
  ports_ = PortTable{};
  if (N() > 0) {
    p_ = ACPTAB(ports_);
    if (p_ == 0) ACSVEC(Excitation(), nn_);
  }
  double f = ratio != 0.0 ? start / ratio : start;
  // An interactive sweep with display outputs starts its Values table empty.
  if (RUNCOM.IPVDO(kAcKind) != 0 && RUNCOM.IECHO != 0 && OPTCOM.batch == 0) Windows().FlushTableWindow(0);
  if (InitACTableStore(n + 1, N()) < 0) {
    ERRMSG(kNoRoomForSweep, kTooManyOutputs, " ");
    return Finish();
  }
  PrepareACOutputDemands();
  for (int i = 0; i <= n; ++i) {
    if (ratio == 0.0) {
      f = start;
      if (n > 0) f = (n * step * i) / n + start;
    } else {
      f = f * ratio;
    }
    if (!SolvePoint(i, f)) break;
    if (f == stop) break;
  }
  return Finish();
}

bool FrequencyLoop::SolvePoint(int i, double f) {
  static_cast<void>(i);
  VV(kFreqRegister) = f;
  VV(kOmegaRegister) = kTwoPi * f;
  const std::string progress = ProgressLine(f);
  LoadComplexCoefficients();
  ResetOmegaSlots();
  if (jaceval(4, 1, sens_ ? 1 : 0)) StampComponentsAC();
  // Sources whose values follow components are rebuilt from the values just evaluated.
  if (p_ == 0 && N() > 0) ACSVEC(Excitation(), nn_);
  SetACFrequency(VV(kOmegaRegister), 0.0);
  for (int k = 1; k <= p_; ++k) {
    const int t1 = ports_(k, 1), t2 = ports_(k, 2);
    if (t1 != 0) AddComplexEntry(kPortTermination, 0.0, t1, t1);
    if (t2 != 0) AddComplexEntry(kPortTermination, 0.0, t2, t2);
    if (t1 != 0 && t2 != 0) {
      AddComplexEntry(-kPortTermination, 0.0, t1, t2);
      AddComplexEntry(-kPortTermination, 0.0, t2, t1);
    }
  }
  if (RUNCOM.IECHO == 0) DWRITE(RUNCOM.ConsoleUnit(), 1, progress.substr(0, std::min<std::size_t>(progress.size(), 72)));
  if (RUNCOM.KSTAT <= 0) return false;
  const int n = N();
  if (n > 0) {
    int modified = 0;
    if (cmplxlu(modified) == 0) return false;
    if (p_ > 0) {
      ACPORT(p_, ports_, X_, nn_);
    } else {
      for (int r = 0; r < n; ++r) {
        Column(1)[r] = Column(3)[r];
        Column(2)[r] = Column(4)[r];
        Column(5)[r] = Column(1)[r];
        Column(6)[r] = Column(2)[r];
      }
      if (cmplxsub(ColumnSpan(5), ColumnSpan(6), ColumnSpan(1), ColumnSpan(2), 0) == 0) return false;
    }
  }
  const PostProcessingBlock post(KK, kAcKind);
  if (RUNCOM.KSTAT > 0 && post.Exists()) {
    CopyACPairValues();
    const int P = std::clamp(RUNCOM.MSENS(kAcKind), 0, kMaxSensitivityParameters);
    gPostStack.assign(static_cast<std::size_t>(kComplexStackEntries) * ComplexStackEntry::Size(P), 0.0);
    CMPFUN(gPostStack, P, std::span<const double>(X_, 2 * static_cast<std::size_t>(nn_)), nn_);
  }
  if (RUNCOM.KSTAT <= 0) return false;
  const int first = post.Exists() ? post.FirstVariable() : 0, last = post.Exists() ? post.LastVariable() : 0;
  if (!acoutput(1, first, last)) return false;
  double plotted[kPlotPointValues] = {};
  TRAPLO(plotted, std::min(i, 1));
  if (RUNCOM.KSTAT <= 0) return false;
  if (RUNCOM.IECHO != 0 && Windows().IsVideoActive() != 0) {
    ERRMSG(kNoRoomForSweep, kVideoSpace, " ");
    return false;
  }
  if (RUNCOM.OutputUnit() > 0) {
    StoreACTableRow();
    if (RUNCOM.IPDUMP(kAcKind) != 0)
      for (int k = 1; k <= RUNCOM.NINTVL && k <= kIntervals; ++k)
        if (OutputInterval(k).Type() >= kIntervalDumpBase + 1) OUT9(OutputInterval(k).Type());
  }
  return !StopOnInterrupt() && RUNCOM.KSTAT > 0;
}

bool FrequencyLoop::Finish() {
  bool result = RUNCOM.KSTAT >= 0;
  if (result && RUNCOM.OutputUnit() > 0) {
    if (RUNCOM.IECHO == 0) DWRITE(RUNCOM.ConsoleUnit(), 1, "");
    ACOUT(std::string_view(label_, static_cast<std::size_t>(labelLength_)));
  }
  RUNCOM.acEvaluationFlag = 0;
  ELTIME("AC analysis");
  return result;
}

}  // namespace

void SetACParameters(double* vv, const double* acRow, const int& n) {
  gSettings.registers = vv;
  gSettings.polzer = acRow != nullptr ? acRow[kPolzer - 1] : 0.0;
  gSettings.smallDiagonal = acRow != nullptr ? acRow[kSmallDiagonal - 1] : 1e-6;
  gSettings.conditionNumber = acRow != nullptr ? acRow[kConditionNumber - 1] : 1e6;
  gSettings.N = n;
}

namespace {

// A coefficient past the largest double leaves the complex matrix singular: the message of the
// factorisation, which names a row, names the element it came from as well.
void NameNonFiniteElement() {
  const int number = ERRCOM.messageNumber;
  if (number < kFirstSingularMessage || number > kLastSingularMessage || ERRCOM.context.LastNonBlank() > 0) return;
  const std::string context = NonFiniteContext();
  if (context != " ") ERRCOM.context = "[" + context + "]";
}

}  // namespace

bool ACAnalysis(double* acVector, int nn, int points) {
  TraceEnter("ACAnalysis");
  static_cast<void>(points);
  SetAnalysisKind(kAcKind - 1);
  if (PoleZeroWanted()) Windows().SetPivoting();
  if (!AssembleOperatingPoint()) return TraceErrorExit("ACAnalysis", 0, 0);
  // The linear matrices go once the complex matrix holds them, but only in a run of one pass: the
  // display's Continue runs the sweep again from them, and released they would leave it singular.
  if (StoreChanged() == 0 && RUNCOM.IECHO == 0) ReleaseLinearMatrices();
  if (AllocateComplexCoefMatrix() == 0) return TraceErrorExit("ACAnalysis", 0, 0);
  SetComplexTolerances(gSettings.smallDiagonal, gSettings.conditionNumber);
  if (acVector == nullptr || nn < N() + 1) return TraceErrorExit("ACAnalysis", kNoRoomForAnalysis, kTooManyOutputs);
  const std::span<double> vector(acVector, 6 * static_cast<std::size_t>(nn));
  if (PoleZeroWanted()) {
    if (!AllocatePoleZeroArrays()) return TraceErrorExit("ACAnalysis", kNoRoomForAnalysis, kNoRoomForPoleZero);
    PoleZeroArrays& a = gPoleZero;
    if (!acpz(vector, nn, Whole(a.samples), Whole(a.coefficients), Whole(a.reals), Whole(a.uncertainty),
              Whole(a.words), Whole(a.exponents)))
      return TraceErrorExit("ACAnalysis", 0, 0);
  }
  if (!acsolv(acVector, nn)) {
    NameNonFiniteElement();
    return TraceErrorExit("ACAnalysis", 0, 0);
  }
  TraceEnter("ACAnalysis");
  return true;
}

bool acsolv(double* acVector, const int& nn) {
  TraceScope trace("acsolv");
  return FrequencyLoop(acVector, nn).Run();
}

void ACSVEC(std::span<double> E, const int& nn) {
  const int n = std::min(N(), nn);
  const long NN = nn;
  auto at = [&](long i) -> double& {
    static double spare = 0.0;
    return i >= 0 && static_cast<std::size_t>(i) < E.size() ? E[static_cast<std::size_t>(i)] : (spare = 0.0);
  };
  for (int i = 1; i <= n; ++i) at(i - 1) = at(NN + i - 1) = 0.0;
  if (RUNCOM.NAC <= 0 || !Table1<int, NWWCOD>::InRange(RUNCOM.NAC)) return;
  const AcSourceList list(KK, RUNCOM.NAC);
  for (int j = 1; j <= list.Count(); ++j) {
    const AcSource s = list.Entry(j);
    if (!s.Holds(AcSource::kWords)) break;
    // A source in a part of an IF that is not taken is not in the network.
    if (AcSourceLeftOut(j)) continue;
    auto value = [](int code) {
      const long r = static_cast<long>(code) - RUNCOM.CodeBoundary;
      return code != 0 && Table1<double, NWWREL>::InRange(r) ? VV(r) : 0.0;
    };
    const double first = value(s.Value(1)), second = value(s.Value(2));
    double re = first, im = second;
    if (s.Kind() <= 0) {
      const double a = second / kDegree;
      re = first * std::cos(a);
      im = first * std::sin(a);
    }
    auto add = [&](int row, double sign) {
      if (row < 1 || row > n) return;
      at(row - 1) += sign * re;
      at(NN + row - 1) += sign * im;
    };
    if (std::abs(s.Kind()) == kCurrentSourceKind) {
      add(s.Connection(2), 1.0);
      add(s.Connection(1), -1.0);
    } else {
      add(s.Connection(3), 1.0);
    }
  }
}

int ACPTAB(PortTable& T) {
  T = PortTable{};
  if (N() <= 0 || RUNCOM.NAC <= 0 || !Table1<int, NWWCOD>::InRange(RUNCOM.NAC)) return 0;
  const AcSourceList list(KK, RUNCOM.NAC);
  if (list.Count() <= 0 || !list.Entry(1).Holds(AcSource::kWords) || list.Entry(1).Component() >= 0) return 0;
  const int count = std::min(list.Count(), 2);
  for (int j = 1; j <= count; ++j) {
    T(j, 1) = list.Entry(j).Connection(1);
    T(j, 2) = list.Entry(j).Connection(2);
  }
  return count;
}

void acppinit(const int& first, const int& last, const int& count, const int& valueCode, const int& registerCode) {
  ACPostPairList& L = gPairs;
  if (!L.allocated) {
    L.first = first - 1;
    L.last = last - 1;
    L.capacity = std::max(count, 0) + 1;
    if (!L.pairs.Allocate(2L * L.capacity)) {
      TraceEnter("acppinit");
      TraceErrorExit("acppinit", kNoRoomForPairs, kNoRoomForPostProcessing);
      return;
    }
    L.count = 0;
    L.allocated = true;
  }
  if (L.count >= L.capacity) return;
  L.pairs(2L * L.count) = valueCode;
  L.pairs(2L * L.count + 1) = registerCode;
  ++L.count;
}

int AcPostPairCount() { return gPairs.count; }
void AcPostPair(int e, int& valueCode, int& registerCode) {
  const bool in = e >= 1 && e <= gPairs.count;
  valueCode = in ? gPairs.pairs(2L * (e - 1)) : 0;
  registerCode = in ? gPairs.pairs(2L * (e - 1) + 1) : 0;
}

void CopyACPairValues() {
  const ACPostPairList& L = gPairs;
  if (!L.allocated) return;
  bool any = false;
  for (int e = 0; e < L.count; ++e) any = any || L.pairs(2L * e) != 0;
  if (!any) return;
  for (int r = L.first + 1; r <= L.last + 1; ++r)
    if (Table1<double, NWWREL>::InRange(r)) VV(r) = 0.0;
  for (int e = 0; e < L.count; ++e) {
    const int valueCode = L.pairs(2L * e), registerCode = L.pairs(2L * e + 1);
    if (valueCode == 0) continue;
    double re = 0.0, im = 0.0;
    ACBranchCurrent(valueCode, re, im);
    const long r = static_cast<long>(registerCode) - RUNCOM.CodeBoundary;
    if (!Table1<double, NWWREL>::InRange(r) || !Table1<double, NWWREL>::InRange(r + 3)) continue;
    VV(r) = re;
    VV(r + 1) = im;
    VV(r + 2) = 0.0;
    VV(r + 3) = 0.0;
  }
}

double ACFREQ() { return VV(kFreqRegister); }

void FreeACResults() {
  gPairs = ACPostPairList{};
  gPoleZero.Release();
  gPostStack.clear();
  gPostStack.shrink_to_fit();
  FreeACDelayRecords();
}

}  // namespace tirmex
