// conder: the derivatives of the constants of the $CON section by the sensitivity parameters that
// are constants themselves. For each such parameter the statements are walked in their order; a
// statement whose operands depend on the parameter gets its derivative by the chain rule from the
// derivatives of the statements before it, so a chain of constants carries the dependence through.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/evaluation/value_and_derivatives.hpp"

namespace tirmex {

namespace {

// Pairs (register code, derivative by the current parameter) of one parameter.
constexpr int kDependencyPairs = 4000;

class ConstantDerivatives {
 public:
  bool Run();

 private:
  enum Error { kTooManyDependencies = 1 };
  static constexpr int kMessages[] = {0, 300};
  bool Fail(Error e) {
    ERRMSG(e, kMessages[e], " ");
    return false;
  }
  bool Parameter(const SensSpec& spec);
  bool Statement(const ParameterStatement& s);
  bool MatrixStatement(const ParameterStatement& s, int matrix, int m);
  bool Append(int code, double d) {
    if (static_cast<int>(codes_.size()) >= kDependencyPairs) return Fail(kTooManyDependencies);
    codes_.push_back(code);
    derivatives_.push_back(d);
    return true;
  }
  // The arguments of a statement (at most what its record holds).
  std::vector<int> Arguments(const ParameterStatement& s) const {
    std::vector<int> args;
    for (int a = 1; a <= std::clamp(s.ArgumentCount(), 0, kMaxArgumentSlots); ++a) args.push_back(s.Argument(a));
    return args;
  }

  std::vector<int> codes_;
  std::vector<double> derivatives_;
  std::vector<int> out1_, idx_;
  int nextra_ = 0;
};

bool ConstantDerivatives::Run() {
  TraceScope trace("conder");
  if (SensSpecCount(kDcKind - 1) > 0) MarkSensParameters();
  for (int i = 1; i <= SensSpecCount(kDcKind - 1) && RUNCOM.KSTAT > 0; ++i) {
    DerivativeRequest.extraCount = 0;
    const SensSpec spec = SensSpecOf(kDcKind - 1, i);
    if (spec.itemKind != kSensConstantItem) continue;
    // Only a numbered parameter has a column to record into.
    const int j = SensParameterIndex(spec.parameterCode);
    if (j < 0 || j == kHasPartials) continue;
    if (!Parameter(spec)) break;
  }
  return RUNCOM.KSTAT > 0;
}

bool ConstantDerivatives::Parameter(const SensSpec& spec) {
  codes_.assign(1, spec.itemCode);
  derivatives_.assign(1, 1.0);
  if (RUNCOM.IPCON > 0) {
    const ParameterStatementList list(KK, RUNCOM.IPCON);
    for (int s = 1; s <= std::max(list.Count(), 0); ++s)
      if (!Statement(list.Record(s))) return false;
  }
  for (std::size_t k = 0; k < codes_.size(); ++k) {
    if (codes_[k] != spec.parameterCode && updatesens(spec.parameterCode, codes_[k], derivatives_[k]) == 0) return false;
    SetDependencyBit(spec.parameterCode, codes_[k]);
  }
  return true;
}

bool ConstantDerivatives::Statement(const ParameterStatement& s) {
  int row = 0, col = 0;
  const int matrix = MATFND(0, SlotText(std::abs(s.NameSlot())), row, col);
  const std::vector<int> args = Arguments(s);
  const int f = s.FunctionNumber();
  out1_.assign(args.size() + codes_.size() + 1, 0);
  idx_.assign(args.size() + codes_.size() + 1, 0);
  nextra_ = 0;
  // A matrix expression is one compiled function over whole matrices (an element's own statement is
  // not): the parameter may reach it through any element of its operands, not only the first.
  const bool whole = matrix > 0 && f > RUNCOM.NSTF;
  if (whole) {
    std::size_t elements = codes_.size() + 1;
    for (int a : args)
      for (int k = 1; k <= std::min(MatrixTable.NMAT, NWWMAT); ++k)
        if (MatrixTable.MATADR(k) == a) elements += static_cast<std::size_t>(std::max(MatrixTable.MATROW(k), 0)) *
                                                   static_cast<std::size_t>(std::max(MatrixTable.MATCOL(k), 0));
    out1_.assign(args.size() + elements, 0);
    idx_.assign(args.size() + elements, 0);
  }
  const int m = CODWLK(f, args, codes_, out1_, idx_, nextra_, whole);
  if (m == 0) return true;
  if (whole) return MatrixStatement(s, matrix, std::min<int>(m, static_cast<int>(idx_.size())));

  // First derivatives by the matched arguments, then by the registers the function's code names.
  DerivativeRequestRecord& R = DerivativeRequest;
  const int n = static_cast<int>(args.size());
  if (n + nextra_ > kRequestEntries) return Fail(kTooManyDependencies);
  for (int a = 1; a <= n; ++a) {
    R.firstRequest(a) = out1_[static_cast<std::size_t>(a - 1)] != 0 ? 1 : 0;
    R.secondRequest(a) = 0;
  }
  for (int e = 1; e <= nextra_; ++e) {
    R.firstRequest(n + e) = out1_[static_cast<std::size_t>(n + e - 1)];
    R.secondRequest(n + e) = 0;
  }
  R.extraCount = nextra_;
  std::vector<int> outputs(static_cast<std::size_t>(std::max(n, 1)), 0);
  const int written = FUNVAR(f, n, outputs);
  const std::span<const double> x(RUNCOM.XVEC.Data(), kSystemVariableCapacity);
  FUNVAL(f, args, RunFunctionCode(), x, x, 1, 0, 0);
  R.extraCount = 0;
  if (RUNCOM.KSTAT <= 0) return false;
  // A negated matrix element is its parameter scaled by DOWN: so is its derivative.
  const double scale = s.Scale() > RUNCOM.CodeBoundary ? VV(s.Scale() - RUNCOM.CodeBoundary) : 1.0;
  auto chain = [&](auto column) {
    double sum = 0.0;
    for (int a = 1; a <= m; ++a) {
      const int at = idx_[static_cast<std::size_t>(a - 1)];
      if (at >= 1 && at <= static_cast<int>(derivatives_.size())) sum += column(a) * derivatives_[at - 1];
    }
    return sum;
  };
  if (written == 0) {
    const ValueAndDerivatives result = ResultEntry();
    return Append(s.Target(), scale * chain([&](int a) { return a <= result.FirstCount() ? result.First(a) : 0.0; }));
  }
  const int W = EntryWidth();
  for (int o = 0; o < written; ++o) {
    const int slot = outputs[static_cast<std::size_t>(o)];
    const int argument = slot - 1;
    if (argument < 1 || argument > n) continue;
    const double d = chain([&](int a) {
      const long at = static_cast<long>(slot - 1) * W + 1 + a;
      return a < W && Table1<double, kInterpreterWords>::InRange(at) ? SlotArea(at) : 0.0;
    });
    if (!Append(args[static_cast<std::size_t>(argument - 1)], d)) return false;
  }
  return true;
}

// A matrix statement: every element of the matrix, by the m listed operands.
bool ConstantDerivatives::MatrixStatement(const ParameterStatement& s, int matrix, int m) {
  std::vector<int> listed;
  for (int a = 1; a <= m; ++a) {
    const int at = idx_[static_cast<std::size_t>(a - 1)];
    listed.push_back(at >= 1 && at <= static_cast<int>(codes_.size()) ? codes_[at - 1] : 0);
  }
  const int f = s.FunctionNumber();
  const int head = Table1<int, NWWCOD>::InRange(f) ? KK(f) : 0;
  if (MATFUN(matrix, head, Arguments(s), RunFunctionCode(), {}, {}, m, 0, m, listed) == 0 || RUNCOM.KSTAT <= 0)
    return false;
  const long elements = static_cast<long>(MatrixTable.MATROW(matrix)) * MatrixTable.MATCOL(matrix);
  for (long e = 1; e <= elements; ++e) {
    double sum = 0.0;
    for (int a = 1; a <= m; ++a) {
      const long at = (e - 1) * (m + 1) + a + 1;
      const double d = Table1<double, kInterpreterWords>::InRange(at) ? ValueStack(at) : 0.0;
      const int k = idx_[static_cast<std::size_t>(a - 1)];
      if (d != 0.0 && k >= 1 && k <= static_cast<int>(derivatives_.size())) sum += d * derivatives_[k - 1];
    }
    if (sum != 0.0 && !Append(s.Target() + static_cast<int>(e) - 1, sum)) return false;
  }
  return true;
}

}  // namespace

int conder() {
  ConstantDerivatives walk;
  return walk.Run() ? 1 : 0;
}

}  // namespace tirmex
