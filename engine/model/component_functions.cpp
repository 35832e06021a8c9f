// The function evaluator of the components (FX), the post-processing pass (FPOS) and the linear
// dependence of an explicit variable (EXPDEP). FX runs a component's compiled function once per
// evaluation, asking the interpreter for the derivative columns the caller needs, and stores the
// scaled results with their derivatives by the variable arguments and by the sensitivity
// parameters.
#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "engine/evaluation/model_links.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/delay_store.hpp"
#include "engine/sparse/sensitivity_data.hpp"
#include "engine/sparse/sensitivity_history.hpp"

namespace tirmex {

namespace {

double RegisterValue(int code) {
  const int k = RegisterOfCode(code);
  return Table1<double, NWWREL>::InRange(k) ? VV(k) : 0.0;
}
void SetRegisterValue(int code, double value) {
  const int k = RegisterOfCode(code);
  if (Table1<double, NWWREL>::InRange(k)) VV(k) = value;
}
bool HasKK(long p) { return Table1<int, NWWCOD>::InRange(p); }

// The head position of compiled function f, 0 for a built-in, library or table function.
int HeadOf(int f) {
  if (f <= RUNCOM.NSTF || !HasKK(f)) return 0;
  const int h = KK(f);
  return h > f && HasKK(h + 1) ? h : 0;
}

// Whether argument i of function f (from 1) is an output argument of a procedure.
bool IsOutputArgument(int head, int i) {
  if (head <= 0) return false;
  const FunctionHead h(WordStore::Quiet(KK), head);
  return h.IsProcedure() && h.Holds(4 + i) && h.Returns(i);
}

// One call of FX: what every step reads.
struct Evaluation {
  int f = 0;
  std::span<const int> arguments;
  double factor = 1.0;
  std::span<const double> x, xdot;
  int m = 0;
  std::span<const int> resultCodes;
  std::span<double> results;
  int NV = 0;
  std::span<double> firstDerivatives;
  int P = 0;
  const EvaluatorWork* work = nullptr;
  int q = 0;  // second-set columns
  bool firstSet = false, secondSet = false;
  bool acSensitivities = false;  // the mixed derivatives of an AC run with sensitivities
};

int Slots(const Evaluation& e) { return std::min(static_cast<int>(e.arguments.size()), kRequestEntries); }

// No derivative asked for by any argument slot (Slots never passes the request tables' extent).
void ClearRequests(DerivativeRequestRecord& R, int slots) {
  int* const first = R.firstRequest.Data();
  int* const second = R.secondRequest.Data();
  for (int i = 0; i < slots; ++i) first[i] = second[i] = 0;
}

// The source entry of output c: entry 1 of the value stack, or for a procedure the slot of its
// output argument in the outermost frame.
ValueAndDerivatives OutputSlot(int argument) {
  const EntryColumns columns = ResultEntry().Columns();
  return {SlotArea.Data() + static_cast<long>(argument) * columns.Width(), columns};
}

// A column of an entry that the interpreter may not have formed (0 then).
double FirstColumn(ValueAndDerivatives s, int i) { return i <= s.FirstCount() ? s.First(i) : 0.0; }
double SecondColumn(ValueAndDerivatives s, int j) { return j <= s.SecondCount() ? s.Second(j) : 0.0; }
double MixedColumn(ValueAndDerivatives s, int i, int j) {
  return i <= s.FirstCount() && j <= s.SecondCount() ? s.Mixed(i, j) : 0.0;
}

// The outputs of the evaluation in order: entry 1 of the stack for a function, the output
// arguments' slots for a procedure.
template <class Visit>
void ForEachOutput(const Evaluation& e, Visit visit) {
  const int head = HeadOf(e.f);
  const bool procedure = head > 0 && FunctionHead(WordStore::Quiet(KK), head).IsProcedure();
  int c = 0;
  if (procedure) {
    for (int i = 1; i <= Slots(e) && c < e.m; ++i)
      if (IsOutputArgument(head, i)) visit(++c, OutputSlot(i));
  }
  if (c == 0) visit(1, ResultEntry());
}

// The AC second derivatives: per output, d(dvalue/dx_j)/dp through the state sensitivities of the
// variable arguments, from the mixed columns of a call that asks for both sets by the variables.
bool FXSEC(Evaluation& e) {
  DerivativeRequestRecord& R = DerivativeRequest;
  const EvaluatorWork& w = *e.work;
  R.extraCount = 0;
  int n = 0;
  for (int i = 1; i <= Slots(e); ++i) {
    const int c = e.arguments[static_cast<std::size_t>(i - 1)];
    const bool variable = IsVariableCode(c);
    R.firstRequest(i) = R.secondRequest(i) = variable ? 1 : 0;
    if (variable && n < e.NV) SpanAt(w.variableList, n++) = c;
  }
  FUNVAL(e.f, e.arguments, RunFunctionCode(), e.x, e.xdot, 1, 1, 0);
  if (RUNCOM.KSTAT <= 0) return false;
  const long block = static_cast<long>(e.NV) * e.P;
  ForEachOutput(e, [&](int c, ValueAndDerivatives s) {
    for (long k = 0; k < block; ++k) SpanAt(w.mixedDerivatives, (c - 1) * block + k) = 0.0;
    for (int j = 1; j <= e.NV; ++j)
      for (int p = 1; p <= e.P; ++p) {
        double sum = 0.0;
        for (int k = 1; k <= e.NV; ++k) {
          const int code = SpanAt(w.variableList, k - 1);
          if (code > kDerivativeCodeOffset) continue;
          sum += e.factor * MixedColumn(s, j, k) * GetSensHistory(code, 0, p);
        }
        SpanAt(w.mixedDerivatives, (c - 1) * block + (j - 1) * e.P + p - 1) = sum;
      }
  });
  return true;
}

// The requests of the first set: every variable argument, in argument order.
void RequestFirstSet(Evaluation& e) {
  DerivativeRequestRecord& R = DerivativeRequest;
  int n = 0;
  for (int i = 1; i <= Slots(e); ++i) {
    const int c = e.arguments[static_cast<std::size_t>(i - 1)];
    const bool variable = IsVariableCode(c);
    R.firstRequest(i) = variable ? 1 : 0;
    if (variable) {
      if (n < e.NV) SpanAt(e.work->variableList, n) = c;
      ++n;
    }
  }
  e.firstSet = n > 0;
}

// What RequestFirstSet notes besides the requests, for a call whose requests the interpreter made
// itself: the variable arguments in column order. Whether there is one.
bool NoteVariableArguments(std::span<const int> arguments, int NV, std::span<int> variableList) {
  const int slots = std::min(static_cast<int>(arguments.size()), kRequestEntries);
  int n = 0;
  for (int i = 1; i <= slots; ++i) {
    const int c = arguments[static_cast<std::size_t>(i - 1)];
    if (!IsVariableCode(c)) continue;
    if (n < NV) SpanAt(variableList, n) = c;
    ++n;
  }
  return n > 0;
}

// The requests of the second set: the arguments that are sensitivity parameters, the registers the
// function depends on, and for a function of time alone every parameter of the analysis kind.
void RequestSecondSet(Evaluation& e) {
  DerivativeRequestRecord& R = DerivativeRequest;
  const EvaluatorWork& w = *e.work;
  const int s = Slots(e);
  const int limit = kRequestEntries;
  int extra = std::clamp(GetSensDependencies(e.f, w.extraList.data()), 0, static_cast<int>(w.extraList.size()));
  for (int p = 1; p <= std::min(e.P, limit); ++p) R.parameterColumn(p) = 0;
  e.q = 0;
  auto column = [&](int parameter) {
    ++e.q;
    SpanAt(w.sensitivityList, e.q - 1) = parameter;
    if (parameter >= 1 && parameter <= limit) R.parameterColumn(parameter) = e.q;
  };
  for (int i = 1; i <= s; ++i) {
    const int c = e.arguments[static_cast<std::size_t>(i - 1)];
    const int k = c >= RUNCOM.CodeBoundary ? SensParameterIndex(c) : -1;
    if (k < 0) continue;
    R.secondRequest(i) = c;
    // A constant computed from parameters carries its derivatives: its column names the register.
    column(k == kHasPartials ? c : k + 1);
  }
  int entries = 0;
  for (int j = 1; j <= extra && s + j <= limit; ++j, ++entries) {
    const int code = w.extraList[static_cast<std::size_t>(j - 1)];
    R.secondRequest(s + j) = code;
    R.firstRequest(s + j) = 0;
    const int k = SensParameterIndex(code);
    ++e.q;
    SpanAt(w.sensitivityList, e.q - 1) = k >= 0 && k != kHasPartials ? k + 1 : code;
    if (k >= 0 && k + 1 <= limit) R.parameterColumn(k + 1) = e.q;
  }
  const int head = HeadOf(e.f);
  // A function of time alone gets a column for every sensitivity parameter, even one no argument names.
  if (head > 0 && std::abs(FunctionHead(WordStore::Quiet(KK), head).TypeWord()) / kTypeKindModulus ==
                      kTimeFlag / kTypeKindModulus) {
    for (int p = 1; p <= std::min(e.P, limit); ++p) {
      if (R.parameterColumn(p) != 0 || s + entries + 1 > limit) continue;
      ++entries;
      R.secondRequest(s + entries) = SensitivityParameterCode(RUNCOM.IMODE, p);
      R.firstRequest(s + entries) = 0;
      column(p);
    }
  }
  R.extraCount = entries;
  e.secondSet = e.q > 0;
}

// Stores output c from its source entry: its value, its derivatives by the variables (scaled), the
// delays' coefficients, and its derivatives by the sensitivity parameters.
void FXSTOR(Evaluation& e, int c, ValueAndDerivatives s, double value) {
  const EvaluatorWork& w = *e.work;
  const int code = SpanAt(e.resultCodes, c - 1);
  SpanAt(e.results, c - 1) = value;
  SetRegisterValue(code, value);
  const long mixedBlock = static_cast<long>(e.NV) * e.P;
  auto mixed = [&](int i, int p) -> double& { return SpanAt(w.mixedDerivatives, (c - 1) * mixedBlock + (i - 1) * e.P + p - 1); };
  const DelayTraceRecord& D = DelayTrace;
  if (e.firstSet) {
    for (int i = 1; i <= e.NV; ++i) SpanAt(e.firstDerivatives, static_cast<long>(c - 1) * e.NV + i - 1) = e.factor * FirstColumn(s, i);
    const int kind = std::clamp(RUNCOM.IMODE, 1, 5);
    if (RUNCOM.MSENS(kind) > 0 && RUNCOM.IMODE >= 1)
      for (int i = 1; i <= e.NV; ++i)
        for (int r = 1; r <= std::min(D.count, kDelayReferences); ++r) {
          const double d = i <= D.columnCount(r) ? D.columns(i, r) : 0.0;
          if (!PutDelayCoefficient(D.delayNumber(r), i, e.NV, SpanAt(w.variableList, i - 1), d)) break;
        }
  }
  if (e.secondSet) {
    const int references = std::min(D.count, kDelayReferences);
    if (references > 0) ClearDelayAccumulators(&D.delayNumber(1), references, e.P);
    for (int p = 1; p <= e.P; ++p) SpanAt(w.sensitivityValues, p - 1) = 0.0;
    for (int qq = 1; qq <= e.q; ++qq) {
      const int entry = SpanAt(w.sensitivityList, qq - 1);
      auto add = [&](int p, double weight) {
        SpanAt(w.sensitivityValues, p - 1) += weight * e.factor * SecondColumn(s, qq);
        if (e.firstSet && e.acSensitivities)
          for (int i = 1; i <= e.NV; ++i) mixed(i, p) += weight * e.factor * MixedColumn(s, i, qq);
        for (int r = 1; r <= references; ++r) {
          const double d = qq <= D.columnCount(r) ? D.columns(qq, r) : 0.0;
          AddDelayAccumulator(D.delayNumber(r), p, weight * e.factor * d);
        }
      };
      if (entry >= 1 && entry <= e.P) {
        add(entry, 1.0);
      } else {
        for (int p = 1; p <= e.P; ++p) add(p, GetRegisterSensDerivative(entry, p));
      }
    }
    for (int p = 1; p <= e.P; ++p)
      updatesens(SensitivityParameterCode(RUNCOM.IMODE, p), code, SpanAt(w.sensitivityValues, p - 1));
  }
  if (e.P > 0 && RUNCOM.KOMAND(kAcKind) != 0)
    for (int i = 1; i <= e.NV; ++i)
      for (int p = 1; p <= e.P; ++p) SetComponentSensDerivative(c, i, p, value, mixed(i, p));
}

// A component without a function: its factor is its value.
void StoreFactor(Evaluation& e, int sensitivityFlag) {
  const int code = SpanAt(e.resultCodes, 0);
  SpanAt(e.results, 0) = e.factor;
  SetRegisterValue(code, e.factor);
  if (sensitivityFlag == 0 || e.P <= 0 || SensParameterIndex(code) < 0) return;
  for (int p = 1; p <= e.P; ++p) {
    const double d = GetRegisterSensDerivative(code, p);
    SpanAt(e.work->sensitivityValues, p - 1) = d;
    updatesens(SensitivityParameterCode(RUNCOM.IMODE, p), code, d);
  }
}

// In DC the functions see the time of the DC interval's start; TIME is given back exactly.
class FunctionTime {
 public:
  FunctionTime() : saved_(VV(kTimeRegister)) {
    if (RUNCOM.IMODE == kDcKind) VV(kTimeRegister) = RUNCOM.intervalRecords(1, kDcKind);
  }
  ~FunctionTime() { VV(kTimeRegister) = saved_; }
  FunctionTime(const FunctionTime&) = delete;
  FunctionTime& operator=(const FunctionTime&) = delete;

 private:
  const double saved_;
};

// The stores of a call of one result whose entry the interpreter left: the value, and with columns
// its first-set columns by the NV variable arguments scaled by the factor (beyond the entry's, 0).
void StoreOneResult(double value, double factor, int resultCode, std::span<double> results, int NV,
                    std::span<double> firstDerivatives, bool columns) {
  SpanAt(results, 0) = value;
  SetRegisterValue(resultCode, value);
  if (!columns) return;
  const ValueAndDerivatives s = ResultEntry();
  for (int i = 1; i <= NV; ++i) SpanAt(firstDerivatives, i - 1) = factor * FirstColumn(s, i);
}

}  // namespace

double FX(int f, std::span<const int> arguments, int factorCode, std::span<const double> x,
          std::span<const double> xdot, int m, std::span<const int> resultCodes, std::span<double> results, int NV,
          std::span<double> firstDerivatives, int P, int derivativeFlag, int sensitivityFlag,
          const EvaluatorWork& work) {
  static const FixedText<32> kTraceName("FX");
  TraceScope trace(kTraceName);
  const FunctionTime time;
  const double factor = factorCode == 0 ? 1.0 : RegisterValue(factorCode);
  // A function asked for its value and its columns by the variable arguments alone: the
  // interpreter makes the requests FX would make, and the outputs need no walk.
  if (double r = 0.0; f != 0 && P <= 0 && m == 1 &&
                      FUNVALDirect(f, arguments, x, xdot, derivativeFlag != 0 && NV > 0, r) != kDirectNotTaken) {
    const double value = factor * r;
    const bool columns = derivativeFlag != 0 && NV > 0 && NoteVariableArguments(arguments, NV, work.variableList);
    if (RUNCOM.KSTAT > 0) StoreOneResult(value, factor, SpanAt(resultCodes, 0), results, NV, firstDerivatives, columns);
    return value;
  }
  Evaluation e;
  e.f = f;
  e.arguments = arguments;
  e.factor = factor;
  e.x = x;
  e.xdot = xdot;
  e.m = m;
  e.resultCodes = resultCodes;
  e.results = results;
  e.NV = std::max(NV, 0);
  e.firstDerivatives = firstDerivatives;
  e.P = std::max(P, 0);
  e.work = &work;
  double value = e.factor;
  if (f == 0) {
    StoreFactor(e, sensitivityFlag);
  } else {
    DerivativeRequestRecord& R = DerivativeRequest;
    R.extraCount = 0;
    const int slots = Slots(e);
    ClearRequests(R, slots);
    bool ok = true;
    e.acSensitivities = derivativeFlag != 0 && e.NV > 0 && sensitivityFlag != 0 && e.P > 0 &&
                        RUNCOM.KOMAND(kAcKind) != 0;
    if (e.acSensitivities) {
      ok = FXSEC(e);
      ClearRequests(R, slots);
    }
    if (ok && derivativeFlag != 0 && e.NV > 0) RequestFirstSet(e);
    if (ok && sensitivityFlag != 0 && e.P > 0) RequestSecondSet(e);
    if (ok) {
      const double r = FUNVAL(f, arguments, RunFunctionCode(), x, xdot, e.firstSet ? 1 : 0, e.secondSet ? 1 : 0, e.q);
      ok = RUNCOM.KSTAT > 0;
      value = e.factor * r;
    }
    // A procedure's results are scaled like its derivatives, so that a stamped derivative is the
    // derivative of the value stored.
    if (ok)
      ForEachOutput(e, [&](int c, ValueAndDerivatives s) {
        FXSTOR(e, c, s, s.Words() == ResultEntry().Words() ? value : e.factor * s.Value());
      });
  }
  return value;
}

double FXAgain(const WalkVectors& w, int site, int f, std::span<const int> arguments, int factorCode,
               std::span<const int> resultCodes, int NV, bool& quick) {
  quick = false;
  if (f != 0 && RUNCOM.KSTAT > 0) {
    const FunctionTime time;
    const bool wantFirst = w.derivativeFlag != 0 && NV > 0;
    if (double r = 0.0; FUNVALAgain(site, f, arguments, w.x, w.xdot, wantFirst, r) == kDirectDone) {
      const double factor = factorCode == 0 ? 1.0 : RegisterValue(factorCode);
      const double value = factor * r;
      StoreOneResult(value, factor, SpanAt(resultCodes, 0), w.results, NV, w.firstDerivatives,
                     wantFirst && ResultEntry().FirstCount() > 0);
      quick = true;
      return value;
    }
  }
  const double value = FX(f, arguments, factorCode, w.x, w.xdot, 1, resultCodes, w.results, NV, w.firstDerivatives, 0,
                          w.derivativeFlag, w.sensitivityFlag, *w.work);
  ForgetPendingSite();
  return value;
}

// ---------------------------------------------------------------------------------------------

void FPOS() {
  TraceScope trace("FPOS");
  const int k = RUNCOM.IMODE;
  if (k < 1 || k > kAnalysisKinds) return;
  const int B = RUNCOM.CodeBoundary;
  const PostProcessingBlock block(KK, k);
  for (int j = block.FirstVariable(); j >= 1 && j <= block.LastVariable() && j <= NWWREL; ++j) VV(j) = 0.0;
  const int sensitivities = std::clamp(SensitivityColumns(k), 0, kSensitivityParameterEntries);
  static std::vector<double> derivatives;
  derivatives.assign(static_cast<std::size_t>(sensitivities) + 1, 0.0);
  // The references come in pairs: the second word of each is the quantity's register code.
  int i = 0;
  double value = 0.0;
  while (ModelLink.NextPostValue(k, value, derivatives.data())) {
    i += 2;
    if (!HasKK(static_cast<long>(block.ReferenceHead()) + i)) break;
    const int code = block.Reference(i);
    SetRegisterValue(code, value);
    // The statements that read the quantity take its derivatives from its register, as they do a
    // post-processing variable's.
    for (int j = 1; j <= sensitivities; ++j) {
      const double d = derivatives[static_cast<std::size_t>(j - 1)];
      PutPostSens(code - B - block.FirstVariable() + 1, j, d);
      updatesens(SensitivityParameterCode(k, j), code, d);
    }
  }
  // The system variables the statements read, by value and by sensitivity.
  const PostVariableTable& T = PostVariables;
  for (int e = T.PPSTRT(k); e >= 1 && e <= T.PPSTRT(k) + T.PPCNT(k) - 1 && e <= kPostVariables; ++e) {
    if (T.PPMAT(e) > 0) ResetPostProcMatrixGroup(kRegisterAddressBase + T.PPPOS(e), T.PPMAT(e));
    const int code = T.PPCODE(e);
    if (Table1<double, NWWREL>::InRange(T.PPPOS(e))) VV(T.PPPOS(e)) = BoundVariableValue(code);
    for (int j = 1; j <= sensitivities; ++j) {
      const double d =
          code <= kDerivativeCodeOffset ? GetSensHistory(code, 0, j) : GetStateSens(code - kDerivativeCodeOffset, j);
      updatesens(SensitivityParameterCode(k, j), kRegisterAddressBase + T.PPPOS(e), d);
    }
  }
  const int mode = k + 4;
  const int derivatives0 = 0;
  const int parameters = sensitivities > 0 ? 1 : 0;
  jaceval(mode, derivatives0, parameters);
}

// ---------------------------------------------------------------------------------------------

void EXPDEP(int k, std::span<double> values, std::span<int> codes) {
  const int v = Description.N + k;
  const std::span<const int> dependences = ExplicitVariableDependencies(v);
  const std::span<const double> derivatives = ExplicitVariableDerivatives(v);
  std::size_t n = 0;
  for (std::size_t j = 0; j < dependences.size() && j < derivatives.size(); ++j) {
    if (derivatives[j] == 0.0 || n + 1 >= codes.size() || n >= values.size()) continue;
    codes[n] = dependences[j];
    values[n] = derivatives[j];
    ++n;
  }
  if (n < codes.size()) codes[n] = 0;
}

}  // namespace tirmex
