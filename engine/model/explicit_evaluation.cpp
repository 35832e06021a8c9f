// The explicit variables computed before every evaluation of the equation system, in their order:
// each definition's function at the current values, scaled by its factor, stored where the
// components read variables, and with derivatives asked for, its derivatives by the implicit
// variables of its dependence list, through the explicit variables it uses (the chain rule).
#include <algorithm>
#include <cstdlib>
#include <span>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/model/post_input.hpp"

namespace tirmex {

namespace {

constexpr int kDcMode = 1;

// The entries of evaluation position e's dependence list: [first, end) as indexes of IEXDEP.
struct ListRange {
  int first = 0, end = 0;
};
ListRange DependenceRange(int e) {
  const ExplicitVariableTables& X = ExplicitVariables;
  ListRange range;
  if (e < 1 || e > X.NEXPL) return range;
  range.first = X.IEXPTR(e) - 1;
  range.end = (e < X.NEXPL ? X.IEXPTR(e + 1) : X.IEXPTR(0)) - 1;
  const int size = static_cast<int>(X.IEXDEP.size());
  range.first = std::clamp(range.first, 0, size);
  range.end = std::clamp(range.end, range.first, size);
  return range;
}

// The first entry of e's list that holds code, -1 when none.
int EntryOf(const ListRange& range, int code) {
  const ExplicitVariableTables& X = ExplicitVariables;
  for (int j = range.first; j < range.end; ++j)
    if (X.IEXDEP[static_cast<std::size_t>(j)] == code) return j;
  return -1;
}

}  // namespace

void COMPXP(int k, int withDerivatives, std::span<double> x, std::span<const double> xd) {
  TraceScope trace("COMPXP");
  ExplicitVariableTables& X = ExplicitVariables;
  const ComponentList components;
  const int i = X.IEXLST(k);
  const ComponentRecord r = components.Record(i);
  const int P = components.RecordPosition(i), Q = components.RecordEnd(i);
  const int v = r.Connection(1);
  const int nsysv = RUNCOM.NSYSV;
  if (v - nsysv < 1 || v - nsysv > kMaxSystemVariables) return;
  const int e = X.IEXIDX(v - nsysv);
  const int factorCode = r.ValueWord();
  const double F = factorCode == 0 ? 1.0 : VV(RegisterOfCode(factorCode));
  double value = 1.0;
  if (Q - P > ComponentRecord::kFunctionAt) {  // the record has a function part
    const int f = r.FunctionNumber();
    const int m = std::max(0, std::min(r.ArgumentCount(), Q - P - ComponentRecord::kArgumentCountAt));
    std::span<const int> args(&r.Argument(1), static_cast<std::size_t>(m));
    const ListRange range = DependenceRange(e);
    int requested[kMaxArgumentSlots];
    int n = 0;
    if (withDerivatives != 0) {
      DerivativeRequest.extraCount = 0;
      for (int j = 1; j <= m && j <= kMaxArgumentSlots; ++j) {
        const int c = args[static_cast<std::size_t>(j - 1)];
        DerivativeRequest.firstRequest(j) = 0;
        DerivativeRequest.secondRequest(j) = 0;
        if (IsVariableCode(c)) {
          DerivativeRequest.firstRequest(j) = 1;
          requested[n++] = c;
        }
      }
      for (int j = range.first; j < range.end; ++j) X.EXDERV[static_cast<std::size_t>(j)] = 0.0;
    }
    // A DC evaluation sees TIME at the start of the DC analysis.
    const double time = VV(kTimeRegister);
    if (RUNCOM.IMODE == kDcMode) VV(kTimeRegister) = RUNCOM.intervalRecords(1, kDcKind);
    value = FUNVAL(f, args, RunFunctionCode(), x, xd, withDerivatives, 0, 0);
    VV(kTimeRegister) = time;
    if (RUNCOM.KSTAT <= 0) return;
    if (withDerivatives != 0) {
      const ValueAndDerivatives result = ResultEntry();
      for (int c = 1; c <= n && c <= result.FirstCount(); ++c) {
        const int code = requested[c - 1];
        const double D = result.First(c);
        const int u = VariableOfCode(code);
        if (u > nsysv) {
          const ListRange from = DependenceRange(X.IEXIDX(std::min(u - nsysv, kMaxSystemVariables)));
          for (int j2 = from.first; j2 < from.end; ++j2) {
            const int j = EntryOf(range, X.IEXDEP[static_cast<std::size_t>(j2)]);
            if (j >= 0) X.EXDERV[static_cast<std::size_t>(j)] += X.EXDERV[static_cast<std::size_t>(j2)] * D * F;
          }
        } else {
          const int j = EntryOf(range, code);
          if (j >= 0) X.EXDERV[static_cast<std::size_t>(j)] += F * D;
        }
      }
    }
  }
  const double y = F * value;
  if (e >= 1 && e <= kMaxSystemVariables) X.EXVAL(e) = y;
  if (v >= 1 && v <= static_cast<int>(x.size())) x[static_cast<std::size_t>(v - 1)] = y;
  const int target = components.LastWord(i);
  if (IsRegisterCode(target)) VV(RegisterOfCode(target)) = y;
}

bool fexpli(std::span<double> x, std::span<const double> xd, int withDerivatives) {
  TraceScope trace("fexpli");
  ERRCOM.statementReference = 0;
  const ExplicitVariableTables& X = ExplicitVariables;
  const ComponentList components;
  for (int k = 1; k <= X.NEXPL && RUNCOM.KSTAT > 0; ++k) {
    const int i = X.IEXLST(k);
    if (i <= 0) continue;
    // Outside an analysis only the definitions that depend on no system variable can be computed.
    if (RUNCOM.IMODE > 0 || components.Record(i).TypeWord() > 0) COMPXP(k, withDerivatives, x, xd);
  }
  return RUNCOM.KSTAT > 0;
}

}  // namespace tirmex
