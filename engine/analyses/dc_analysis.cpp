#include "engine/analyses/dc_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/analyses/analyses.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/control_lists.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/solvers/sparse_jacobian.hpp"
#include "engine/frame/function_code.hpp"

namespace tirmex {
namespace {

constexpr int kError = 1, kMaxit = 9, kSmallDiagonal = 17, kConditionNumber = 18;

// The class (1 to 3) of system variable s, from the type word of its record.
int VariableClass(int s) {
  const WordStore store = ControlCodeStore();
  const long entry = static_cast<long>(RUNCOM.IPSYS) + 1 + s;
  if (RUNCOM.IPSYS <= 0 || !store.Holds(entry)) return 0;
  const long record = std::labs(store(entry));
  if (!store.Holds(record)) return 0;
  const int c = store(record) / RUNCOM.CodeBoundary;
  return c == 0 ? 3 : c;
}

void SetVariable(int t, double value) {
  if (t >= 1 && t <= kSystemVariableCapacity) RUNCOM.XVEC(t) = value;
}
double Register(int code) {
  const int i = code - RUNCOM.CodeBoundary;
  return i >= 1 && i <= NWWREL ? VV(i) : 0.0;
}

// MAXIT is a count: rounded, and held inside what an int holds whatever the description says.
int IterationLimit() {
  const double given = RUNCOM.PAR(kMaxit, kDcKind);
  return static_cast<int>(std::isnan(given) ? 0.0 : std::clamp(std::round(given), 0.0, 2.0e9));
}

bool SavedSolutionOfDc() { return std::abs(RUNCOM.lastDumpRequest) / RUNCOM.CodeBoundary == kDcKind; }

}  // namespace

void INIVAL() {
  const int k = RUNCOM.IMODE;
  if (k < 1 || k > kAnalysisKinds) return;
  const WordStore store = ControlCodeStore();
  const int N = std::min(Description.N, kSystemVariableCapacity);
  if (RUNCOM.IPINIT(k) > 0) {
    const ExpandedInitialValues triples(store, RUNCOM.IPINIT(k));
    for (int e = 1; triples.Holds(1) && e <= triples.Count() && triples.Holds(1 + 3 * e); ++e)
      if (triples.Variable(e) > 0) SetVariable(triples.Variable(e), Register(triples.ValueCode(e)));
  }
  if (RUNCOM.INITL(k) > 0) {
    const InitialValueList pairs(store, RUNCOM.INITL(k));
    for (int e = 1; pairs.Holds(1) && e <= pairs.Count() && pairs.Holds(2 * e + 1); ++e) {
      const int c = pairs.Variable(e);
      const double value = Register(pairs.ValueCode(e));
      if (c > 0 && c < RUNCOM.CodeBoundary) {
        SetVariable(c, value);
      } else if (c >= RUNCOM.CodeBoundary) {
        const int m = ((c % RUNCOM.CodeBoundary) - 1) % 3 + 1;
        for (int s = 1; s <= N; ++s)
          if (VariableClass(s) == m) SetVariable(s, value);
      }
    }
  }
}

bool PREDC(std::span<const double> start, int firstPass) {
  TraceScope trace("PREDC");
  RUNCOM.IMODE = kDcKind;
  // Errors of the solve name the analysis, not the set-up that ended before it.
  ERRTXT("in D.C. ANALYSIS");
  SetAnalysisKind(kDcKind - 1);
  VV(kTimeRegister) = RUNCOM.intervalRecords(1, kDcKind);
  for (int v = 1; v <= kSystemVariableCapacity; ++v) {
    RUNCOM.XD(v) = 0.0;
    RUNCOM.XVEC(v) = static_cast<std::size_t>(v) <= start.size() ? start[static_cast<std::size_t>(v - 1)] : 0.0;
  }
  if (firstPass != 0) INIVAL();
  SetPivotTolerances(RUNCOM.PAR(kSmallDiagonal, kDcKind), RUNCOM.PAR(kConditionNumber, kDcKind));
  const std::span<double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
  double radius = 1.0;
  const double eps = RUNCOM.PAR(kError, kDcKind);
  const int maxIterations = IterationLimit();
  const int blocCount = BlocPartition()[0];
  bool solved = dcsolver(x, xdot, radius, eps, {}, maxIterations, blocCount, OPTCOM.showBlocit) != 0 &&
                RUNCOM.KSTAT > 0 && fexpli(x, xdot, 0);
  // The phase is timed, and the solution saved when asked for, whether or not the solve succeeded.
  ELTIME("DC solution");
  if (SavedSolutionOfDc()) SAVSOL();
  return solved && RUNCOM.KSTAT > 0;
}

}  // namespace tirmex
