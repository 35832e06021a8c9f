// The built-in function library of the interpreter: each function works in place on the value
// stack, its result with the derivative columns replacing the entry of its first argument.
#include <algorithm>
#include <cmath>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/evaluation/pwl_segments.hpp"

namespace tirmex {

Table1<int, kMaxArgumentSlots, 516> ArgumentPositions;
Table1<double, kMaxArgumentSlots, 516> ArgumentPartials;
Table<int, 0, 255> TABMAP;

namespace {

// The one-argument built-ins with value and derivative from ElementaryFunction.
bool IsElementaryNumber(int n) {
  switch (n) {
    case kFunctionSinh:
    case kFunctionCosh:
    case kFunctionTanh:
    case kFunctionExp:
    case kFunctionLog:
    case kFunctionLog10:
    case kFunctionSin:
    case kFunctionCos:
    case kFunctionTan:
    case kFunctionSqrt:
    case kFunctionAbs:
    case kFunctionAtan:
    case kFunctionInv:
      return true;
    default:
      return false;
  }
}

// An exponent beyond this bound cannot give a useful double and would loop for long.
constexpr double kIpowExponentLimit = 10000;

constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo24 = 16777216.0;

// EXP continues as a straight line above this argument and is 0 below the lower one.
constexpr double kLog10OfE = 0.4342944819032518;
constexpr double kZeroCelsius = 273.16;

// MORVFU's errors by local index (8 to 13 belong to other routines of the same list).
enum MorvfuError {
  kDummyFunction = 1,
  kLogOfNonPositive,
  kLog10OfNonPositive,
  kSqrtOfNegative,
  kSqrtDerivativeAtZero,
  kInverseOfZero,
  kUserFunction,
  kNegativePowerOfZero = 14,
  kZeroToPowerZero,
  kAcDelay,
  kModuloZero,
  kQuantumZero,
  kIpowExponent,
  kNotALibraryFunction,
  kStateArgument,
  kPwlElement,
  kStackBounds,
};
constexpr int kMorvfuMessages[kStackBounds + 1] = {0,   507, 508, 509, 510, 511, 505, 523, 0,   0,   0,   0,
                                                   0,   0,   525, 526, 962, 505, 505, 515, 515, 515, 518, 502};

// How the columns of the result follow from those of the arguments.
enum class ColumnRule {
  Chain,   // a function of its first argument: f' and f''
  Linear,  // ArgumentPartials times the same column of each argument
  Kept,    // the first argument's columns stand
};

// What the value step of a built-in gives.
struct BuiltinValue {
  double value = 0.0;
  ColumnRule rule = ColumnRule::Chain;
  Partials derivatives;  // for the chain rule: fa = f', faa = f'' at the argument
};

double Value(int k) { return ValueStack(ArgumentPositions(k)); }

// Register index named by a hidden state argument (the code B + k), 0 when it names none.
int StateRegister(double argument, int extra) {
  double k = RegisterOfCode(std::round(argument));
  return (k >= 1 && k + extra <= NWWREL) ? static_cast<int>(k) : 0;
}

// The OLD and ZEROREF state functions.
double OLDREF(int n, int k) {
  for (int i = 1; i <= (n == kFunctionOld ? 2 : 4); ++i) ArgumentPartials(i) = 0.0;
  double x = Value(1);
  const bool dcOrAc = IsDc(RUNCOM.IMODE) || IsAc(RUNCOM.IMODE);
  const int steps = ModelLink.AcceptedStepCount();
  double v = x;
  if (dcOrAc) {
    VV(k + 1) = x;
  } else {
    v = VV(k);
    if (!(n == kFunctionZeroref && steps < 1)) VV(k + 1) = x;
  }
  if (n == kFunctionOld) return v;
  double s = std::round(Value(2));
  double r = VV(k + 2);
  if (dcOrAc || steps < 1) {
    r = 0.0;
  } else if (steps == 1 || v == 0) {
    if (x > 0)
      r = 1.0;
    else if (x < 0)
      r = -1.0;
  } else if (s < 0 && v < 0 && x > 0) {
    r = 1.0;
  } else if (s > 0 && v > 0 && x < 0) {
    r = -1.0;
  }
  VV(k + 2) = r;
  return r;
}

// The RANDOM generator: one draw per distinct value of TIME.
double RNDGEN(int k) {
  if (VV(1) != VV(k + 1)) VV(k) = std::fmod(69069.0 * VV(k) + 1.0, kTwo32);
  VV(k + 1) = VV(1);
  return std::fmod(VV(k), kTwo24) / kTwo24;
}

// One call of MORVFU: the arguments are the top m entries of the value stack, the result replaces
// the first argument's entry.
class BuiltinCall {
 public:
  BuiltinCall(int n, int width, int firstFlag)
      : n_(n),
        width_(width),
        columns_{DerivativeRequest.firstCount, DerivativeRequest.secondCount},
        first_(firstFlag != 0 && DerivativeRequest.firstCount > 0) {}
  // A call whose columns are known without the request tables.
  BuiltinCall(int n, int width, int firstFlag, EntryColumns columns)
      : n_(n), width_(width), columns_(columns), first_(firstFlag != 0 && columns.n1 > 0) {}
  // The status: 0, or the index of the error reported.
  int Run(int& m, int& top);
  int RunElementary(int top);
  int RunElementaryQuiet(int top);

 private:
  bool Fail(MorvfuError error, const char* context = " ") {
    error_ = error;
    context_ = context;
    return false;
  }
  bool PlaceArguments(int& m, int top);
  bool CallUserFunction(int m);
  bool Evaluate(int m, BuiltinValue& r);
  bool ElementaryFunction(double x, BuiltinValue& r);
  int Report();
  bool IntegerPower(double a, double b, BuiltinValue& r);
  bool SelectionOrCombination(double x, double a, double b, BuiltinValue& r);
  bool StateFunction(int m, double x, double a, double b, BuiltinValue& r);
  void ApplyColumnRule(const BuiltinValue& r, int m);
  void LinearColumns(int m);

  ValueAndDerivatives ArgumentEntry(int k) { return {&ValueStack(ArgumentPositions(k)), columns_}; }

  const int n_;
  int width_;  // W; the AC delay receives it by reference
  const EntryColumns columns_;
  const bool first_;  // first-set columns are formed
  int error_ = 0;
  const char* context_ = " ";
};

// The count the interpreter sees (hidden state arguments, LAPLACE's gain in front of the written
// two) and the stack position of each argument's value; a function of no arguments pushes its
// result in a new entry above the top.
bool BuiltinCall::PlaceArguments(int& m, int top) {
  switch (n_) {
    case kFunctionOld: m = 2; break;
    case kFunctionDel:
    case kFunctionZeroref: m = 4; break;
    case kFunctionRandom: m = 1; break;
    case kFunctionLaplace: m = 3; break;
    default: break;
  }
  if (m < 0 || m > kMaxArgumentSlots) return Fail(kNotALibraryFunction);
  if (m == 0) {
    ArgumentPositions(1) = top + width_;
  } else {
    for (int k = 1; k <= m; ++k) ArgumentPositions(k) = top - (m - k) * width_;
  }
  if (ArgumentPositions(1) < 1 || top + width_ - 1 > kInterpreterWords ||
      (m == 0 && ArgumentPositions(1) + width_ - 1 > kInterpreterWords))
    return Fail(kStackBounds);
  for (int k = 1; k <= m; ++k) ArgumentPartials(k) = 0.0;
  return true;
}

// A user-library function: its value and its partials by each argument.
bool BuiltinCall::CallUserFunction(int m) {
  int request = first_ ? 0 : 1;
  int status = 0;
  int n = n_;
  const double v = USRFUN(ValueStack, ArgumentPartials, ArgumentPositions, request, status, n);
  if (status != 0) return Fail(kUserFunction);
  const ValueAndDerivatives e = ArgumentEntry(1);
  if (m == 0)
    for (int c = 1; c < width_; ++c) e.Column(c) = 0.0;
  e.Value() = v;
  if (width_ >= 2 && m > 0) LinearColumns(m);
  return true;
}

// The functions of one argument, whose columns follow by the chain rule with f' and f''.
bool BuiltinCall::ElementaryFunction(double x, BuiltinValue& r) {
  double& value = r.value;
  double& d1 = r.derivatives.fa;
  double& d2 = r.derivatives.faa;
  switch (n_) {
    case kFunctionSinh:
      value = std::sinh(x);
      d1 = std::cosh(x);
      d2 = value;
      break;
    case kFunctionCosh:
      value = std::cosh(x);
      d1 = std::sinh(x);
      d2 = value;
      break;
    case kFunctionTanh:
      value = std::tanh(x);
      d1 = 1 - value * value;
      d2 = -2 * value * d1;
      break;
    case kFunctionExp:
      ExpWithDerivative(x, value, d1);
      if (x <= kExpUpper) d2 = d1;
      break;
    case kFunctionLog:
      if (x <= 0) return Fail(kLogOfNonPositive);
      value = std::log(x);
      d1 = 1 / x;
      d2 = -1 / (x * x);
      break;
    case kFunctionLog10:
      if (x <= 0) return Fail(kLog10OfNonPositive);
      value = std::log10(x);
      d1 = kLog10OfE / x;
      d2 = -d1 / x;
      break;
    case kFunctionSin:
      value = std::sin(x);
      d1 = std::cos(x);
      d2 = -value;
      break;
    case kFunctionCos:
      value = std::cos(x);
      d1 = -std::sin(x);
      d2 = -value;
      break;
    case kFunctionTan:
      value = std::tan(x);
      d1 = 1 + value * value;
      d2 = 2 * value * d1;
      break;
    case kFunctionSqrt:
      if (x < 0) return Fail(kSqrtOfNegative);
      value = std::sqrt(x);
      if (width_ >= 2 && value == 0) {
        if (!DerivativesAhead.ahead) return Fail(kSqrtDerivativeAtZero);
        DerivativesAhead.unformed = true;  // columns of 0 in place of the derivative nobody asked for yet
        break;
      }
      d1 = 0.5 / value;
      d2 = -0.25 / (value * value * value);
      break;
    case kFunctionAbs:
      value = std::fabs(x);
      if (x >= 0)
        r.rule = ColumnRule::Kept;
      else
        d1 = -1.0;
      break;
    case kFunctionAtan:
      value = std::atan(x);
      d1 = 1 / (1 + x * x);
      d2 = -2 * x / ((1 + x * x) * (1 + x * x));
      break;
    case kFunctionInv:
      if (x == 0) return Fail(kInverseOfZero);
      value = 1 / x;
      d1 = -1 / (x * x);
      d2 = 2 / (x * x * x);
      break;
    default:
      return Fail(kNotALibraryFunction);
  }
  return true;
}

// IPOW(a, b): a to the whole power NINT(b) by repeated multiplication or division; the chain rule
// runs on a's entry (b's columns are ignored).
bool BuiltinCall::IntegerPower(double a, double b, BuiltinValue& r) {
  if (!(std::fabs(b) <= kIpowExponentLimit)) return Fail(kIpowExponent, "IPOW");
  const int p = static_cast<int>(std::round(b));
  double& value = r.value;
  double& d1 = r.derivatives.fa;
  double& d2 = r.derivatives.faa;
  if (p >= 2) {
    double below = 1.0;  // a^(p - 2)
    for (int i = 0; i < p - 2; ++i) below *= a;
    const double power = below * a;
    value = power * a;
    d1 = p * power;
    d2 = static_cast<double>(p) * (p - 1) * below;
  } else if (p == 1) {
    value = a;
    d1 = 1.0;
  } else if (p == 0) {
    if (a == 0) return Fail(kZeroToPowerZero);
    value = 1.0;
  } else {
    if (a == 0) return Fail(kNegativePowerOfZero);
    value = 1.0;
    for (int i = 0; i < -p; ++i) value /= a;
    d1 = p * (value / a);
    d2 = static_cast<double>(p) * (p - 1) * (value / a / a);
  }
  return true;
}

// The functions that choose among their arguments or combine them linearly: their columns are
// those of the chosen argument, or the linear rule with the partials set here.
bool BuiltinCall::SelectionOrCombination(double x, double a, double b, BuiltinValue& r) {
  r.rule = ColumnRule::Linear;
  switch (n_) {
    case kFunctionQuant: {
      const double q = b, lo = Value(3), hi = Value(4);
      // A zero quantum has no steps: the quotient would make the value undefined.
      if (q == 0.0) return Fail(kQuantumZero, "QUANT");
      if (a >= hi) {
        r.value = hi;
      } else if (a <= lo) {
        r.value = lo;
      } else {
        const double step = std::trunc(std::fabs(a / q) + 0.5) * q;
        r.value = a < 0 ? std::max(-step, lo) : std::min(step, hi);
      }
      r.rule = ColumnRule::Kept;  // the quantiser passes x's derivatives
      break;
    }
    case kFunctionSign:
      r.value = x < 0 ? -1.0 : 1.0;
      break;
    case kFunctionMax:
    case kFunctionMin:
      if (n_ == kFunctionMax ? a > b : a < b) {
        r.value = a;
        r.rule = ColumnRule::Kept;
      } else {
        r.value = b;
        ArgumentPartials(2) = 1.0;
      }
      break;
    case kFunctionDif:
      r.value = a - b;
      ArgumentPartials(1) = 1.0;
      ArgumentPartials(2) = -1.0;
      break;
    case kFunctionIdentity:
    case kFunctionArg:
    case kFunctionConjug:
    case kFunctionComplex:
    case kFunctionLaplace:
      r.value = a;
      r.rule = ColumnRule::Kept;
      break;
    case kFunctionReal:
    case kFunctionImag:
      r.value = 0.0;
      r.rule = ColumnRule::Kept;
      break;
    case kFunctionRad: {
      const double ap = a + kZeroCelsius, bp = b + kZeroCelsius, s = ap + bp, q = ap * ap + bp * bp;
      r.value = q * s;
      ArgumentPartials(1) = 2 * ap * s + q;
      ArgumentPartials(2) = 2 * bp * s + q;
      break;
    }
    case kFunctionIfgt:
    case kFunctionIflt:
    case kFunctionIfeq: {
      const bool c = n_ == kFunctionIfgt ? a > b : (n_ == kFunctionIflt ? a < b : a == b);
      r.value = c ? Value(3) : Value(4);
      ArgumentPartials(c ? 3 : 4) = 1.0;
      break;
    }
    case kFunctionMod:
      // A zero divisor leaves no remainder to take.
      if (b == 0.0) return Fail(kModuloZero, "MOD");
      r.value = a - std::trunc(a / b) * b;
      ArgumentPartials(1) = 1.0;
      break;
    default:
      return Fail(kNotALibraryFunction);
  }
  return true;
}

// The functions that keep state in registers named by a hidden argument (OLD, ZEROREF, RANDOM), the
// piecewise-linear segment of PWL# and DEL in the AC analysis: their columns follow the linear rule,
// with partials 0 unless the function sets them.
bool BuiltinCall::StateFunction(int m, double x, double a, double b, BuiltinValue& r) {
  r.rule = ColumnRule::Linear;
  switch (n_) {
    case kFunctionOld:
    case kFunctionZeroref: {
      const int k = StateRegister(Value(m), 2);
      if (k == 0) return Fail(kStateArgument, n_ == kFunctionOld ? "OLD" : "ZEROREF");
      r.value = OLDREF(n_, k);
      break;
    }
    case kFunctionRandom: {
      const double code = std::round(x);
      const double k = std::fmod(code, RUNCOM.CodeBoundary);
      if (!(code >= 0) || !(k >= 1 && k < NWWREL)) return Fail(kStateArgument, "RANDOM");
      r.value = RNDGEN(static_cast<int>(k));
      break;
    }
    case kFunctionPwl: {
      if (RUNCOM.IMODE <= kNoAnalysis) break;  // no analysis: no segment is assumed yet
      double slope = 0, intercept = 0;
      const double k = RegisterOfCode(std::round(b));
      if (!(k >= 1 && k <= NWWREL) || !PwlSegmentLine(static_cast<int>(k), a, slope, intercept))
        return Fail(kPwlElement, "PWL");
      r.value = a * slope + intercept;
      ArgumentPartials(1) = slope;
      break;
    }
    case kFunctionDel: {
      int status = 0;
      int* positions = &ArgumentPositions(1);
      r.value = ModelLink.ACDELY(positions, DerivativeRequest.firstCount, DerivativeRequest.secondCount,
                       width_, status);
      if (status != 0) return Fail(kAcDelay);
      break;
    }
    default:
      return Fail(kNotALibraryFunction);
  }
  return true;
}

// The value of built-in n, by its family.
bool BuiltinCall::Evaluate(int m, BuiltinValue& r) {
  const double x = m > 0 ? Value(m) : 0.0;
  const double a = m >= 1 ? Value(1) : 0.0;
  const double b = m >= 2 ? Value(2) : 0.0;
  if (IsElementaryNumber(n_)) return ElementaryFunction(x, r);
  switch (n_) {
    case kFunctionIpower:
      return Fail(kDummyFunction);
    case kFunctionIpow:
      return IntegerPower(a, b, r);
    case kFunctionOld:
    case kFunctionZeroref:
    case kFunctionRandom:
    case kFunctionPwl:
    case kFunctionDel:
      return StateFunction(m, x, a, b, r);
    default:
      return SelectionOrCombination(x, a, b, r);
  }
}

// Linear rule: every column of the result from the same columns of the arguments.
void BuiltinCall::LinearColumns(int m) {
  const ValueAndDerivatives result = ArgumentEntry(1);
  const double p1 = ArgumentPartials(1);
  for (int c = 1; c < width_; ++c) {
    double r = p1 == 1.0 ? result.Column(c) : p1 * result.Column(c);
    for (int k = 2; k <= m; ++k) {
      const double pk = ArgumentPartials(k);
      if (pk != 0.0) r += pk * ArgumentEntry(k).Column(c);
    }
    result.Column(c) = r;
  }
}

void BuiltinCall::ApplyColumnRule(const BuiltinValue& r, int m) {
  switch (r.rule) {
    case ColumnRule::Chain:
      ApplyChainRule(ArgumentEntry(1), r.derivatives);
      break;
    case ColumnRule::Linear:
      LinearColumns(m);
      break;
    case ColumnRule::Kept:
      break;
  }
}

int BuiltinCall::Run(int& m, int& top) {
  BuiltinValue r;
  bool done = PlaceArguments(m, top);
  if (done && n_ > RUNCOM.NSTF0 && n_ <= RUNCOM.NSTF) {
    done = CallUserFunction(m);
    if (done) top = ArgumentPositions(1);
  } else if (done) {
    done = Evaluate(m, r);
    if (done) {
      ArgumentEntry(1).Value() = r.value;
      top = ArgumentPositions(1);
      if (width_ >= 2) ApplyColumnRule(r, m);
    }
  }
  if (done) return 0;
  return Report();
}

// A function of one argument works on the entry at top alone: no argument table to fill, and the
// columns follow by the chain rule (or stand, for ABS of a positive value).
int BuiltinCall::RunElementary(int top) {
  BuiltinValue r;
  const ValueAndDerivatives e{&ValueStack(top), columns_};
  if (!ElementaryFunction(e.Value(), r)) return Report();
  e.Value() = r.value;
  if (width_ >= 2 && r.rule == ColumnRule::Chain) ApplyChainRule(e, r.derivatives);
  return 0;
}

// RunElementary that reports nothing: the status alone.
int BuiltinCall::RunElementaryQuiet(int top) {
  BuiltinValue r;
  const ValueAndDerivatives e{&ValueStack(top), columns_};
  if (!ElementaryFunction(e.Value(), r)) return error_;
  e.Value() = r.value;
  if (width_ >= 2 && r.rule == ColumnRule::Chain) ApplyChainRule(e, r.derivatives);
  return 0;
}

int BuiltinCall::Report() {
  // The library is reached only through FUNVAL, which enters the trace only for a report.
  PROCNM("FUNVAL");
  PROCNM("MORVFU");
  ERRMSG(error_, kMorvfuMessages[error_], context_);
  PROCNM("MORVFU");
  PROCNM("FUNVAL");
  return error_;
}

}  // namespace

void MORVFU(int n, int& m, int& top, int width, int firstFlag, int secondFlag, int& status) {
  BuiltinCall call(n, width, firstFlag);
  status = call.Run(m, top);
}

bool IsElementaryFunction(int n) {
  return IsElementaryNumber(n) && (n <= RUNCOM.NSTF0 || n > RUNCOM.NSTF);  // a user-library function of that number goes first
}

int ElementaryOnTop(int n, int top, int width, int firstFlag) {
  BuiltinCall call(n, width, firstFlag);
  return call.RunElementary(top);
}

int ElementaryOnTopQuiet(int n, int top, EntryColumns columns) {
  BuiltinCall call(n, columns.Width(), columns.n1 > 0 ? 1 : 0, columns);
  return call.RunElementaryQuiet(top);
}

}  // namespace tirmex
