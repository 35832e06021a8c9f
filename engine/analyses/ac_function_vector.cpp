// The AC form of the group evaluator: a component group's values, its coefficients by the variables
// it references (probed with unit values from zero, which gives the coefficients of a function
// linear in them), the derivatives of both by OMEGA for the group delay and by the sensitivity
// parameters for the adjoint sensitivities, and in the set-up evaluation the coefficients of its
// transport-delay references.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/frame/run_arrays.hpp"
#include "engine/analyses/ac_analysis.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/evaluation/value_and_derivatives.hpp"

namespace tirmex {

// ACFX finds the linear form of a component group by running its function several times: once with
// the variable arguments at zero, once per variable with that one at 1, in the set-up also once
// per delay reference, and last at the caller's own values, whose results go to the registers.
// GroupEvaluation does each run: it fills the shared derivative request, calls FUNVAL and reduces
// the returned partials by the chain rule. ACProbeState tells ACDELY which run is in progress, so
// it has to be back at its resting values (0 and -1) before ACFX returns.
ACProbeStateRecord ACProbeState;

namespace {

constexpr int kSensitivityDependencies = kRequestEntries;
constexpr int kMaxSensitivityWidth = 50;

// A code less CodeBoundary is the register's index in VV; a code outside the table reads as 0.
double RegisterValue(int code) {
  const long k = static_cast<long>(code) - RUNCOM.CodeBoundary;
  return Table1<double, NWWREL>::InRange(k) ? VV(k) : 0.0;
}
// A code outside the table is ignored, so a result without a register needs no test by the caller.
void SetRegisterValue(int code, double v) {
  const long k = static_cast<long>(code) - RUNCOM.CodeBoundary;
  if (Table1<double, NWWREL>::InRange(k)) VV(k) = v;
}

// Numbers up to NSTF have no head. Above that f is a position in KK whose word points to the head,
// accepted only if it lies after f; 0 stands for no head.
int HeadOf(int f) {
  if (f <= RUNCOM.NSTF || !Table1<int, NWWCOD>::InRange(f)) return 0;
  const int h = KK(f);
  return h > f && Table1<int, NWWCOD>::InRange(h + 1) ? h : 0;
}

// One reduced evaluation: per component its value, d/dOMEGA and its P parameter derivatives.
struct Reduced {
  // Both indices count from 0: with P = 3, parameter 2 of component 1 is at 1 * 3 + 2 = 5.
  std::vector<double> value, dOmega, sens;  // sens(p, c) at c P + p
};

// Classify has to run once before the first Evaluate; it appends to its lists, so a second call
// would enter the arguments twice. The argument codes are held as a span and must outlive the
// object.
class GroupEvaluation {
 public:
  GroupEvaluation(int f, std::span<const int> args, int m, int P) : f_(f), args_(args), m_(std::max(m, 1)), P_(P) {}
  void Classify(bool sensitivities);
  bool Evaluate(std::span<const double> x, std::span<const double> xdot, Reduced& r, double& result);
  // Arguments past kMaxArgumentSlots are neither probed nor given derivative requests.
  int Slots() const { return std::min(static_cast<int>(args_.size()), kMaxArgumentSlots); }

  std::vector<int> V;        // argument positions (from 1) of the variable arguments
  std::vector<int> W;        // argument positions of the frequency arguments
  std::vector<int> Dcode;    // per second-set request entry (from 1) the parameter + 1 or register code
  int extras = 0;
  bool sensWanted = false;

 private:
  void Request();
  // The columns of output c (the result or a procedure's output argument).
  template <class Visit>
  void ForEachOutput(Visit visit);
  void Reduce(ValueAndDerivatives s, int c, Reduced& r);

  int f_;
  std::span<const int> args_;
  int m_;
  int P_;
  std::vector<int> extraCodes_;
};

void GroupEvaluation::Classify(bool sensitivities) {
  const int s = Slots();
  for (int i = 1; i <= s; ++i) {
    const int c = args_[static_cast<std::size_t>(i - 1)];
    if (IsVariableCode(c)) V.push_back(i);
    if (c >= RUNCOM.CodeBoundary && HasOmegaDerivative(c) != 0) W.push_back(i);
  }
  // Element 0 is unused, so that an index into Dcode equals the request entry.
  Dcode.assign(static_cast<std::size_t>(s) + 1, 0);
  if (!sensitivities || P_ <= 0) return;
  for (int i = 1; i <= s; ++i) {
    const int c = args_[static_cast<std::size_t>(i - 1)];
    const int k = c >= RUNCOM.CodeBoundary ? SensParameterIndex(c) : -1;
    if (k < 0) continue;
    // A direct parameter is stored as its index plus 1, keeping 0 for no dependence; a register
    // with partials of its own keeps its code, by which Reduce looks them up.
    Dcode[static_cast<std::size_t>(i)] = k == kHasPartials ? c : k + 1;
    sensWanted = true;
  }
  extraCodes_.assign(static_cast<std::size_t>(kSensitivityDependencies), 0);
  extras = std::clamp(GetSensDependencies(f_, extraCodes_.data()), 0, kSensitivityDependencies);
  // The extras follow the argument slots in the same request table, so only the room left after s
  // entries is theirs.
  extras = std::min(extras, kRequestEntries - s);
  for (int j = 1; j <= extras; ++j) {
    const int code = extraCodes_[static_cast<std::size_t>(j - 1)];
    const int k = SensParameterIndex(code);
    // These go to the elements after s, matching request entries s + j.
    Dcode.push_back(k >= 0 && k != kHasPartials ? k + 1 : code);
    sensWanted = true;
  }
}

// The request record is shared by all groups, so it is filled anew before each evaluation and the
// slots of this group are cleared first.
void GroupEvaluation::Request() {
  DerivativeRequestRecord& R = DerivativeRequest;
  const int s = Slots();
  for (int i = 1; i <= s; ++i) R.firstRequest(i) = R.secondRequest(i) = 0;
  for (int i : W) R.firstRequest(i) = args_[static_cast<std::size_t>(i - 1)];
  // Set before the early return, or the count of an earlier group would remain in force.
  R.extraCount = 0;
  if (!sensWanted) return;
  for (int i = 1; i <= s; ++i)
    if (Dcode[static_cast<std::size_t>(i)] != 0) R.secondRequest(i) = args_[static_cast<std::size_t>(i - 1)];
  for (int j = 1; j <= extras; ++j) {
    R.firstRequest(s + j) = 0;
    R.secondRequest(s + j) = extraCodes_[static_cast<std::size_t>(j - 1)];
  }
  R.extraCount = extras;
}

// Visits the outputs in component order, numbered from 0 and at most m_ of them. Components not
// visited keep the zeros Evaluate gave them.
template <class Visit>
void GroupEvaluation::ForEachOutput(Visit visit) {
  const int head = HeadOf(f_);
  int c = 0;
  if (head > 0) {
    const FunctionHead h(WordStore::Quiet(KK), head);
    if (h.IsProcedure()) {
      const EntryColumns columns = ResultEntry().Columns();
      // Returning arguments are numbered without gaps: if only arguments 2 and 5 return values,
      // they become components 0 and 1.
      for (int i = 1; i <= Slots() && c < m_; ++i)
        if (h.Holds(4 + i) && h.Returns(i))
          visit(c++, ValueAndDerivatives(SlotArea.Data() + static_cast<long>(i) * columns.Width(), columns));
    }
  }
  // An ordinary function, or a procedure without returning arguments, has its result as the only
  // output.
  if (c == 0) visit(0, ResultEntry());
}

void GroupEvaluation::Reduce(ValueAndDerivatives s, int c, Reduced& r) {
  const DerivativeRequestRecord& R = DerivativeRequest;
  r.value[static_cast<std::size_t>(c)] = s.Value();
  double dOmega = 0.0;
  for (int k = 1; k <= s.FirstCount(); ++k) {
    const int e = R.firstIndex(k);
    if (e < 1 || e > Slots()) continue;
    // Chain rule over the frequency arguments: dA/dOMEGA times the partial by A. firstIndex leads
    // from the packed column k back to the argument.
    dOmega += GetOmegaDerivative(args_[static_cast<std::size_t>(e - 1)]) * s.First(k);
  }
  r.dOmega[static_cast<std::size_t>(c)] = dOmega;
  if (!sensWanted) return;
  double* S = r.sens.data() + static_cast<long>(c) * P_;
  for (int p = 0; p < P_; ++p) S[p] = 0.0;
  for (int q = 1; q <= s.SecondCount(); ++q) {
    const int e = R.secondIndex(q);
    if (e < 1 || static_cast<std::size_t>(e) >= Dcode.size()) continue;
    const int d = Dcode[static_cast<std::size_t>(e)];
    const double partial = s.Second(q);
    if (d >= 1 && d <= P_) {
      // Added rather than assigned, since one parameter can enter through several arguments.
      S[d - 1] += partial;
    } else if (d >= RUNCOM.CodeBoundary) {
      // The argument is a register that itself depends on parameters: a stored derivative of 0.5
      // and a partial of 4 add 2.
      for (int p = 1; p <= P_; ++p) S[p - 1] += GetRegisterSensDerivative(d, p) * partial;
    }
  }
}

bool GroupEvaluation::Evaluate(std::span<const double> x, std::span<const double> xdot, Reduced& r, double& result) {
  r.value.assign(static_cast<std::size_t>(m_), 0.0);
  r.dOmega.assign(static_cast<std::size_t>(m_), 0.0);
  r.sens.assign(static_cast<std::size_t>(m_) * std::max(P_, 0), 0.0);
  Request();
  // ACDELY numbers the delay references from this count, so a reference has the same number in
  // every run only if each run starts at 0.
  ACProbeState.referenceCount = 0;
  result = FUNVAL(f_, args_, RunFunctionCode(), x, xdot, W.empty() ? 0 : 1, sensWanted ? 1 : 0, 0);
  if (RUNCOM.KSTAT <= 0) return false;
  ForEachOutput([&](int c, ValueAndDerivatives s) { Reduce(s, c, r); });
  return true;
}

}  // namespace

// Returns the scaled function result, while the components, their coefficients and derivatives go
// to the spans. After a failed evaluation the output spans are left unwritten.
double ACFX(int f, std::span<const int> arguments, int factorCode, std::span<const double> x,
            std::span<const double> xdot, int m, std::span<const int> resultCodes, std::span<double> results, int ncols,
            std::span<double> derivatives, std::span<double> omegaRows, int P, int parametersFlag) {
  TraceScope trace("ACFX");
  const double scale = factorCode == 0 ? 1.0 : RegisterValue(factorCode);
  // A group without a function is its factor alone, a constant with no coefficients to write.
  if (f == 0) {
    SpanAt(results, 0) = scale;
    SetRegisterValue(SpanAt(resultCodes, 0), scale);
    return scale;
  }
  m = std::max(m, 1);
  P = std::clamp(P, 0, kMaxSensitivityWidth);
  GroupEvaluation g(f, arguments, m, P);
  g.Classify(parametersFlag != 0);
  const int nV = static_cast<int>(g.V.size());
  // The probes change entries of private copies: the caller's vectors stay as they are.
  static std::vector<double> xs, xds;
  xs.assign(x.begin(), x.end());
  xds.assign(xdot.begin(), xdot.end());
  // The element of the private copies behind an argument: code 3 is xs[2], code
  // kDerivativeCodeOffset + 3 is xds[2]. A code past the vector gets a spare cell reset to 0.
  auto entry = [&](int position) -> double& {
    const int c = arguments[static_cast<std::size_t>(position - 1)];
    static double spare = 0.0;
    if (c > kDerivativeCodeOffset) {
      const std::size_t k = static_cast<std::size_t>(c - kDerivativeCodeOffset - 1);
      return k < xds.size() ? xds[k] : (spare = 0.0);
    }
    const std::size_t k = static_cast<std::size_t>(c - 1);
    return k < xs.size() ? xs[k] : (spare = 0.0);
  };
  std::vector<double> coef(static_cast<std::size_t>(m) * nV, 0.0), dcoef(coef.size(), 0.0);
  std::vector<double> scoef(coef.size() * static_cast<std::size_t>(P), 0.0);
  int delayReferences = 0;
  double result = 0.0;
  Reduced base, probe;
  // Every failure has been reported; the probes are put back.
  auto abandon = [&]() {
    ACProbeState.variableProbe = 0;
    ACProbeState.delayProbe = -1;
    return scale * result;
  };
  // Without variable arguments delayReferences stays 0, so the delay probes are skipped as well.
  if (nV > 0) {
    // All variables go to zero together, so the base run yields just the constant part that each
    // probe subtracts.
    for (int i : g.V) entry(i) = 0.0;
    ACProbeState.variableProbe = 0;
    ACProbeState.delayProbe = -1;
    if (!g.Evaluate(xs, xds, base, result)) return abandon();
    // Taken now because each later run restarts the count.
    delayReferences = ACProbeState.referenceCount;
    for (int i = 1; i <= nV; ++i) {
      entry(g.V[static_cast<std::size_t>(i - 1)]) = 1.0;
      ACProbeState.variableProbe = i;
      // ACDELY files the change of a delayed expression under this code.
      ACProbeState.probedCode = arguments[static_cast<std::size_t>(g.V[static_cast<std::size_t>(i - 1)] - 1)];
      if (!g.Evaluate(xs, xds, probe, result)) return abandon();
      for (int c = 0; c < m; ++c) {
        const std::size_t at = static_cast<std::size_t>(c) * nV + (i - 1);
        // For 3x + 5 and a factor of 2 the base is 5, the probe 8 and the coefficient 2 * (8 - 5)
        // = 6.
        coef[at] = scale * (probe.value[static_cast<std::size_t>(c)] - base.value[static_cast<std::size_t>(c)]);
        dcoef[at] = scale * (probe.dOmega[static_cast<std::size_t>(c)] - base.dOmega[static_cast<std::size_t>(c)]);
        for (int p = 0; p < P && g.sensWanted; ++p)
          scoef[at * P + p] = scale * (probe.sens[static_cast<std::size_t>(c) * P + p] -
                                       base.sens[static_cast<std::size_t>(c) * P + p]);
      }
      // Back to zero, so that the next probe has a single variable at 1.
      entry(g.V[static_cast<std::size_t>(i - 1)]) = 0.0;
    }
    for (int i : g.V) {
      const int c = arguments[static_cast<std::size_t>(i - 1)];
      // The delay probes and the final run work at the caller's values, so the copies are restored
      // from x and xdot.
      entry(i) = c > kDerivativeCodeOffset ? (static_cast<std::size_t>(c - kDerivativeCodeOffset - 1) < xdot.size()
                                                  ? xdot[static_cast<std::size_t>(c - kDerivativeCodeOffset - 1)]
                                                  : 0.0)
                                           : (static_cast<std::size_t>(c - 1) < x.size() ? x[static_cast<std::size_t>(c - 1)] : 0.0);
    }
    ACProbeState.variableProbe = 0;
  }
  // The coefficients with which each delay reference enters the function, in the set-up only.
  if (RUNCOM.acEvaluationFlag != 0 && delayReferences > 0) {
    // ACDELY keeps the delay number of the first kACDelayReferences references only, so no later
    // one can be probed.
    const int n = std::min(delayReferences, kACDelayReferences);
    // From 0 upwards ACDELY no longer records dependences, which keeps the lists of the variable
    // probes intact; at 0 each reference yields 0, giving the function without its delayed parts.
    ACProbeState.delayProbe = 0;
    Reduced r;
    double fD = 0.0, vj = 0.0;
    if (!g.Evaluate(xs, xds, r, fD)) return abandon();
    fD *= scale;
    for (int j = 1; j <= n; ++j) {
      ACProbeState.delayProbe = j;
      if (!g.Evaluate(xs, xds, r, vj)) return abandon();
      // For 2 D + 1, with D the delayed value, and a factor of 3, fD is 3 and the probe gives 9,
      // so the outer coefficient is 6.
      if (!setacdly(ACProbeState.referenceDelay[j - 1], scale * vj - fD)) return abandon();
    }
    ACProbeState.delayProbe = -1;
  }
  Reduced final;
  ACProbeState.variableProbe = 0;
  // In the set-up this run clears the dependence lists again, which does no harm because setacdly
  // has already copied them into the records.
  if (!g.Evaluate(xs, xds, final, result)) return abandon();
  for (int c = 0; c < m; ++c) {
    const int code = SpanAt(resultCodes, c);
    const double value = scale * final.value[static_cast<std::size_t>(c)];
    const double dOmega = scale * final.dOmega[static_cast<std::size_t>(c)];
    SpanAt(omegaRows, c) = dOmega;
    // Row 0 holds the derivatives of the values and row i those of the coefficients of variable i:
    // with m = 2, component 1 and variable 3 are at 3 * 2 + 1 = 7.
    for (int i = 1; i <= nV; ++i) SpanAt(omegaRows, static_cast<long>(i) * m + c) = dcoef[static_cast<std::size_t>(c) * nV + i - 1];
    if (!g.W.empty()) StoreOmegaDerivative(code, dOmega);
    if (g.sensWanted)
      for (int p = 1; p <= P; ++p) {
        updatesens(SensitivityParameterCode(RUNCOM.IMODE, p), code,
                   scale * final.sens[static_cast<std::size_t>(c) * P + p - 1]);
        // SetComponentDerivative counts component, variable and parameter from 1, the arrays here
        // from 0.
        for (int i = 1; i <= nV; ++i)
          SetComponentDerivative(c + 1, i, p, scoef[(static_cast<std::size_t>(c) * nV + i - 1) * P + p - 1]);
      }
    SpanAt(results, c) = value;
    SetRegisterValue(code, value);
    // The caller's rows are ncols wide, while coef is packed nV wide. Columns beyond nV are not
    // touched.
    for (int i = 1; i <= ncols && i <= nV; ++i)
      SpanAt(derivatives, static_cast<long>(c) * ncols + i - 1) = coef[static_cast<std::size_t>(c) * nV + i - 1];
  }
  return scale * result;
}

}  // namespace tirmex
