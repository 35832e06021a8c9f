/*
 * Approaches a D.C. solution by ramping listed registers from zero to their final values in equal
 * steps and solving the system at each one. CONMET overwrites the registers in place, has CONUPD
 * recompute the listed constants when a parameter is among them, then runs the solver on XVEC
 * itself. Both functions report success through RUNCOM.KSTAT, which stays above 0 while nothing
 * has failed.
 */
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "engine/analyses/dc_analysis.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"

namespace tirmex {
namespace {

constexpr int kError = 1, kMaxit = 9;

// Codes at or below CodeBoundary, or past the register store, give null, so callers must test the
// pointer before use.
double* RegisterAt(int code) {
  const int i = code - RUNCOM.CodeBoundary;
  return i >= 1 && i <= NWWREL ? &VV(i) : nullptr;
}

// Constant c of the $CON list evaluated again at the registers' current values. False after an
// evaluation error.
bool UpdateConstant(int c) {
  const ParameterStatementList list(KK, RUNCOM.IPCON);
  if (RUNCOM.IPCON <= 0 || c < 1 || c > list.Count()) return true;
  const ParameterStatement r = list.Record(c);
  const int f = r.FunctionNumber(), n = std::max(r.ArgumentCount(), 0);
  std::vector<int> arguments;
  for (int a = 1; a <= n; ++a) arguments.push_back(r.Argument(a));
  const double* scaleRegister = r.Scale() != 0 ? RegisterAt(r.Scale()) : nullptr;
  const double scale = scaleRegister != nullptr ? *scaleRegister : 1.0;
  const int m = f > 0 ? MATLOC(r.Target()) : 0;
  const MatrixTableRecord& T = MatrixTable;
  if (m > 0 && m <= NWWMAT && T.MATRHS(m) != 0) {
    if (MATFUN(m, KK(f), arguments, RunFunctionCode(), {}, {}, 0, 0, 0, {}) == 0 || RUNCOM.KSTAT <= 0) return false;
    // No derivatives were requested, so the stack holds one value per element: a 2 by 3 matrix
    // fills six consecutive registers from the target on.
    for (int e = 1; e <= T.MATROW(m) * T.MATCOL(m); ++e)
      if (double* target = RegisterAt(r.Target() + e - 1)) *target = ValueStack(e);
    return true;
  }
  // Without a function the constant is just its scale register's current value, or 1 when it has
  // none.
  double v = scale;
  if (f > 0) {
    v *= FUNVAL(f, arguments, RunFunctionCode(), {}, {}, 0, 0, 0);
    if (RUNCOM.KSTAT < 1) return false;
  }
  // A procedure leaves the arguments it assigned in its slots (slot 1 its own name).
  const int head = f > RUNCOM.NSTF && f <= NWWCOD ? KK(f) : 0;
  if (head > 0 && WordStore(KK).Holds(head) && FunctionHead(KK, head).IsProcedure()) {
    const FunctionHead h(KK, head);
    for (int a = 1; a <= n; ++a)
      if (h.Returns(a))
        if (double* target = RegisterAt(arguments[static_cast<std::size_t>(a - 1)])) *target = SlotArea(a + 1);
    return true;
  }
  if (double* target = RegisterAt(r.Target())) *target = v;
  return true;
}

}  // namespace

// Constants are recomputed in list order and written straight to their registers, so a later one
// sees the new values of those before it. A list of 0 changes nothing.
bool CONUPD(int list) {
  TraceScope trace("CONUPD");
  if (list > 0) {
    const ListView constants(ControlCodeStore(), list);
    for (int e = 1; constants.Exists() && e <= constants.Word(1); ++e)
      if (!UpdateConstant(constants.Word(1 + e))) break;
  }
  return RUNCOM.KSTAT > 0;
}

bool CONMET(std::span<int> frozen) {
  TraceScope trace("CONMET");
  const ParameterList entries(ControlCodeStore(), RUNCOM.IPCOME(1));
  const int count = RUNCOM.IPCOME(1) > 0 && entries.Holds(1) ? std::max(entries.Count(), 0) : 0;
  // The ramped registers and their final values, read once.
  std::vector<double*> registers;
  // The ramp overwrites the registers, so the final values must be saved before the first step.
  std::vector<double> finals;
  std::vector<bool> parameter;
  const ComponentList components(KK, RUNCOM.IPCOMP);
  for (int j = 1; j <= count && entries.Holds(2 * j + 1); ++j) {
    const bool isParameter = entries.Kind(j) == ParameterList::kRegisterEntry;
    const int reference = entries.Code(j);
    double* r = nullptr;
    if (isParameter)
      r = RegisterAt(reference);
    else if (components.Exists() && reference >= 1 && reference <= components.Count())
      r = RegisterAt(components.Record(reference).ValueWord());
    // Skipping the entry in all three vectors together keeps their indices matched.
    if (r == nullptr) continue;
    registers.push_back(r);
    finals.push_back(*r);
    parameter.push_back(isParameter);
  }
  const int steps = std::max(RUNCOM.KONTIN, 1);
  const std::span<double> x(&RUNCOM.XVEC(1), kSystemVariableCapacity), xdot(&RUNCOM.XD(1), kSystemVariableCapacity);
  for (double& d : xdot) d = 0.0;
  double radius = 1.0;
  const double given = RUNCOM.PAR(kMaxit, RUNCOM.IMODE);
  // NaN has to be caught first because clamp passes it through, and the upper bound keeps the
  // conversion within int: 1e12 becomes 2000000000.
  const int maxIterations = static_cast<int>(std::isnan(given) ? 0.0 : std::clamp(std::round(given), 0.0, 2.0e9));
  // With 4 steps and a final value of 10 the register takes 0, 2.5, 5, 7.5 and 10.
  for (int s = 0; s <= steps; ++s) {
    bool anyParameter = false;
    for (std::size_t j = 0; j < registers.size(); ++j) {
      *registers[j] = s * finals[j] / steps;
      anyParameter = anyParameter || parameter[j];
    }
    if (anyParameter && !CONUPD(RUNCOM.IPCOME(2))) break;
    // From step 2 on the solver starts from XVEC as the previous step left it.
    if (s < 2) VOLTIN(frozen);
    if (RUNCOM.KSTAT < 1) break;
    const int none = 0;
    if (dcsolver(x, xdot, radius, RUNCOM.PAR(kError, RUNCOM.IMODE), frozen, maxIterations, none, none) == 0) break;
    char line[80];
    // The division is between integers, so step 2 of 3 prints 66.
    std::snprintf(line, sizeof line, " CONTINUATION METHOD CONVERGES WITH PARAMETERS AT%4d %% OF FINAL VALUES",
                  static_cast<int>(std::trunc(s * 100.0)) / steps);
    DWRITE(RUNCOM.ConsoleUnit(), 1, "D.C. ANALYSIS");
    DWRITE(RUNCOM.ConsoleUnit(), 1, line);
  }
  return RUNCOM.KSTAT > 0;
}

}  // namespace tirmex
