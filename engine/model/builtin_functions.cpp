// The built-in function library of the interpreter: each function works in place on the value
// stack, its result with the derivative columns replacing the entry of its first argument.
#include <algorithm>
#include <cmath>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"
#include "engine/model/model_links.hpp"

namespace tirmex {

// One-based stack position of each argument's entry. MORVFU refills it on each call, and entry 1
// also marks where the result goes.
Table1<int, kMaxArgumentSlots, 516> ArgumentPositions;
// Partial derivative of the result by each argument, read by LinearColumns. MORVFU zeroes the
// entries in use first, so a case sets just those that are not 0.
Table1<double, kMaxArgumentSlots, 516> ArgumentPartials;
Table<int, 0, 255> TABMAP;

namespace {

// Function numbers of the built-ins with special handling here.
enum Builtin {
  kSinh = 1, kCosh, kTanh, kQuant, kSign, kIpower, kExp, kLog, kLog10, kSin, kCos, kTan, kSqrt, kAbs, kAtan,
  kMax, kMin, kDif, kIdentity, kRad, kOld, kIfgt, kIflt, kIfeq, kDel, kInv, kMod, kRandom, kZeroref, kTabl,
  kPwl, kReal, kImag, kArg, kConjug, kComplex, kLaplace, kIntegral, kIpow, kSteps, kSpline
};

// An exponent beyond this bound cannot give a useful double and would loop for long.
constexpr double kIpowExponentLimit = 10000;

constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo24 = 16777216.0;

// How the derivative columns of the result arise: Chain scales the first argument's columns by d1
// and d2, Linear sums the arguments' columns weighted by ArgumentPartials, Kept leaves the first
// argument's columns in place.
enum class ColumnRule { Chain, Linear, Kept };

struct ErrorEntry {
  int index;
  int message;
};

// The library's errors by local index (8 to 13 belong to other routines of the list).
constexpr ErrorEntry kDummyFunction{1, 507}, kLogOfNonPositive{2, 508}, kLog10OfNonPositive{3, 509},
    kSqrtOfNegative{4, 510}, kSqrtDerivativeAtZero{5, 511}, kInverseOfZero{6, 505}, kUserFunction{7, 523},
    kNegativePowerOfZero{14, 525}, kZeroToPowerZero{15, 526}, kAcDelay{16, 962}, kModuloZero{17, 505},
    kQuantumZero{18, 505}, kIpowExponent{19, 515}, kNotALibraryFunction{20, 515}, kStateArgument{21, 515},
    kPwlElement{22, 518}, kStackBounds{23, 502};

// Returns the local index, which is nonzero for each entry above, so a caller raises the message
// and sets its status in one statement.
int Report(const ErrorEntry& e, const char* context) {
  PROCNM("FUNVAL");
  PROCNM("MORVFU");
  ERRMSG(e.index, e.message, context);
  PROCNM("MORVFU");
  PROCNM("FUNVAL");
  return e.index;
}

double Value(int k) { return ValueStack(ArgumentPositions(k)); }

// Register index named by a hidden state argument (the code B + k), 0 when it names none.
int StateRegister(double argument, int extra) {
  // The range test runs on the double, before the conversion to int, so a NaN or a huge argument
  // yields 0. With a boundary of 1000, the argument 1007.1 names register 7; extra asks that as
  // many registers after it exist too.
  double k = std::round(argument) - RUNCOM.CodeBoundary;
  return (k >= 1 && k + extra <= NWWREL) ? static_cast<int>(k) : 0;
}

// The OLD and ZEROREF state functions.
double OLDREF(int n, int k, int& status) {
  // With all partials at 0 the linear rule clears the result's columns: the state functions count
  // as constants for the derivatives.
  for (int i = 1; i <= (n == kOld ? 2 : 4); ++i) ArgumentPartials(i) = 0.0;
  double x = Value(1);
  const bool dcOrAc = RUNCOM.IMODE == 1 || RUNCOM.IMODE == 4;
  const int steps = ModelLink.AcceptedStepCount();
  double v = x;
  if (dcOrAc) {
    // VV(k) is the earlier value, VV(k + 1) the present one and VV(k + 2) the last ZEROREF result.
    // In this branch v stays x, so OLD returns its own argument.
    VV(k + 1) = x;
  } else {
    v = VV(k);
    if (!(n == kZeroref && steps < 1)) VV(k + 1) = x;
  }
  if (n == kOld) return v;
  double s = std::round(Value(2));
  double r = VV(k + 2);
  if (dcOrAc || steps < 1) {
    r = 0.0;
  } else if (steps == 1 || v == 0) {
    // There is no earlier sign to compare with here, so the sign of x decides; x equal to 0 keeps
    // the stored result.
    if (x > 0)
      r = 1.0;
    else if (x < 0)
      r = -1.0;
  } else if (s < 0 && v < 0 && x > 0) {
    // A crossing is seen from the signs of v and x: with s = -1, v = -0.2 and x = 0.3 the result
    // becomes 1. Without a crossing r keeps the value read from VV(k + 2), so the result holds
    // between crossings.
    r = 1.0;
  } else if (s > 0 && v > 0 && x < 0) {
    r = -1.0;
  }
  VV(k + 2) = r;
  status = 0;
  return r;
}

// The RANDOM generator: one draw per distinct value of TIME.
double RNDGEN(int k) {
  // VV(k) is the generator state and VV(k + 1) the time of its last draw, so repeated evaluations
  // at one time get the same number. For a whole state below 2^32 the product stays below 2^53 and
  // is exact in a double; state 1 becomes 69070.
  if (VV(1) != VV(k + 1)) VV(k) = std::fmod(69069.0 * VV(k) + 1.0, kTwo32);
  VV(k + 1) = VV(1);
  // The low 24 bits of the state, scaled to the range from 0 up to but excluding 1: state 69070
  // gives about 0.0041.
  return std::fmod(VV(k), kTwo24) / kTwo24;
}

// Chain rule of a function of its first argument, in place on the entry e.
void ChainColumns(double* e, double d1, double d2, bool first, bool second) {
  const int n1 = DerivativeRequest.firstCount, n2 = DerivativeRequest.secondCount;
  // An entry is a grid: e[0] the value, e[i] the first set of derivatives, e[stride * j] the
  // second set, e[i + stride * j] the mixed ones. With n1 = 2 the stride is 3, so e[4] belongs to
  // i = 1, j = 1.
  const int stride = n1 + 1;
  if (first) {
    for (int i = 1; i <= n1; ++i) {
      if (second)
        for (int j = 1; j <= n2; ++j) e[i + stride * j] = d2 * e[i] * e[stride * j] + d1 * e[i + stride * j];
      // Scaled after the mixed columns of this i, which need the old e[i]. For the same reason the
      // second set is scaled last, after the whole loop. With d1 = 6, d2 = 2, e[i] = 1, e[stride *
      // j] = 4 and a mixed column of 0, the new mixed column is 8.
      e[i] *= d1;
    }
  }
  if (second)
    for (int j = 1; j <= n2; ++j) e[stride * j] *= d1;
}

// Linear rule: every column of the result from the same columns of the arguments.
void LinearColumns(double* stack, int m, int width) {
  double* result = stack + ArgumentPositions(1) - 1;
  const double p1 = ArgumentPartials(1);
  for (int c = 1; c < width; ++c) {
    // The result shares its storage with the first argument, so each column is summed in r and
    // stored once all arguments have been read.
    double r = p1 == 1.0 ? result[c] : p1 * result[c];
    for (int k = 2; k <= m; ++k) {
      double pk = ArgumentPartials(k);
      // Skipping a zero partial also keeps an infinite or NaN column of an unselected later
      // argument, such as the other branch of an IF function, out of the sum.
      if (pk != 0.0) r += pk * stack[ArgumentPositions(k) - 1 + c];
    }
    result[c] = r;
  }
}

}  // namespace

// On entry top is the position of the last argument's entry, on success that of the result; width
// is the number of words per entry. A failure sets status to the local error index and returns
// with top unchanged. m may be changed for the caller too.
void MORVFU(int n, int& m, int& top, int width, int firstFlag, int secondFlag, int& status) {
  status = 0;
  // These functions have a fixed argument count that includes hidden arguments, so the count
  // passed in is overridden before the positions are derived from it.
  if (n == kOld) m = 2;
  if (n == kDel || n == kZeroref) m = 4;
  if (n == kRandom) m = 1;
  // LAPLACE carries its gain in front of the two written arguments.
  if (n == kLaplace) m = 3;
  // Must precede the position loop, which writes one table entry per argument.
  if (m < 0 || m > kMaxArgumentSlots) {
    status = Report(kNotALibraryFunction, " ");
    return;
  }
  if (m == 0) {
    // Without arguments there is no entry to replace, so the result opens a new one above top.
    ArgumentPositions(1) = top + width;
  } else {
    // With width 3, two arguments and top at 10, the entries start at 7 and 10.
    for (int k = 1; k <= m; ++k) ArgumentPositions(k) = top - (m - k) * width;
  }
  // Position 1 is the lowest one used, and the entry at top the highest unless a new one is
  // opened. Checking these ends covers the entries between them before any is touched.
  if (ArgumentPositions(1) < 1 || top + width - 1 > kInterpreterWords ||
      (m == 0 && ArgumentPositions(1) + width - 1 > kInterpreterWords)) {
    status = Report(kStackBounds, " ");
    return;
  }
  for (int k = 1; k <= m; ++k) ArgumentPartials(k) = 0.0;
  double* stack = ValueStack.Data();
  // Positions count from 1 while Data() counts from 0, hence the 1 taken off.
  double* e = stack + ArgumentPositions(1) - 1;
  const bool first = firstFlag != 0 && DerivativeRequest.firstCount > 0;
  const bool second = secondFlag != 0 && DerivativeRequest.secondCount > 0;

  if (n > RUNCOM.NSTF0 && n <= RUNCOM.NSTF) {
    int request = first ? 0 : 1;
    int s = 0;
    // USRFUN gets ArgumentPartials to fill; the linear rule below turns those partials into the
    // derivative columns.
    double v = USRFUN(ValueStack, ArgumentPartials, ArgumentPositions, request, s, n);
    if (s != 0) {
      status = Report(kUserFunction, " ");
      return;
    }
    // The new entry may hold leftovers of earlier calculations; a function without arguments has
    // zero derivatives.
    if (m == 0)
      for (int c = 1; c < width; ++c) e[c] = 0.0;
    e[0] = v;
    if (width >= 2 && m > 0) LinearColumns(stack, m, width);
    top = ArgumentPositions(1);
    return;
  }

  // x is the last argument and a the first. They coincide for one argument, which the chain-rule
  // cases on x rely on because ChainColumns works on the first entry.
  const double x = m > 0 ? stack[top - 1] : 0.0;
  const double a = m >= 1 ? Value(1) : 0.0;
  const double b = m >= 2 ? Value(2) : 0.0;
  double value = 0.0, d1 = 0.0, d2 = 0.0;
  ColumnRule rule = ColumnRule::Chain;
  switch (n) {
    case kSinh:
      value = std::sinh(x);
      d1 = std::cosh(x);
      d2 = value;
      break;
    case kCosh:
      value = std::cosh(x);
      d1 = std::sinh(x);
      d2 = value;
      break;
    case kTanh:
      value = std::tanh(x);
      d1 = 1 - value * value;
      d2 = -2 * value * d1;
      break;
    case kQuant: {
      double q = b, lo = Value(3), hi = Value(4);
      // A zero quantum has no steps: the quotient would make the value undefined.
      if (q == 0.0) {
        status = Report(kQuantumZero, "QUANT");
        return;
      }
      if (a >= hi) {
        value = hi;
      } else if (a <= lo) {
        value = lo;
      } else {
        // Rounds to the nearest multiple of q, halves away from zero: a = 7.4 with q = 2 gives
        // trunc(4.2) * 2 = 8, and -7.4 gives -8, each held within lo and hi.
        double r = std::trunc(std::fabs(a / q) + 0.5) * q;
        value = a < 0 ? std::max(-r, lo) : std::min(r, hi);
      }
      // The columns of a pass through unchanged, as if the staircase had slope 1.
      rule = ColumnRule::Kept;
      break;
    }
    case kSign:
      // Zero counts as positive. The partials stay 0, so the linear rule clears the columns.
      value = x < 0 ? -1.0 : 1.0;
      rule = ColumnRule::Linear;
      break;
    case kIpower:
      status = Report(kDummyFunction, " ");
      return;
    case kExp:
      // Beyond ln(1e15) the exponential continues as a straight line of slope 1e15, which keeps
      // the value and d1 continuous and avoids overflow: at the limit the line gives 1 * 1e15. At
      // -50 and below, value and derivatives stay 0.
      if (x > 34.538776) {
        value = (x - 33.538776) * 1e15;
        d1 = 1e15;
      } else if (x > -50) {
        value = std::exp(x);
        d1 = d2 = value;
      }
      break;
    case kLog:
      if (x <= 0) {
        status = Report(kLogOfNonPositive, " ");
        return;
      }
      value = std::log(x);
      d1 = 1 / x;
      d2 = -1 / (x * x);
      break;
    case kLog10:
      if (x <= 0) {
        status = Report(kLog10OfNonPositive, " ");
        return;
      }
      value = std::log10(x);
      // The factor is 1 / ln(10), from log10(x) = ln(x) / ln(10).
      d1 = 0.4342944819032518 / x;
      d2 = -d1 / x;
      break;
    case kSin:
      value = std::sin(x);
      d1 = std::cos(x);
      d2 = -value;
      break;
    case kCos:
      value = std::cos(x);
      d1 = -std::sin(x);
      d2 = -value;
      break;
    case kTan:
      value = std::tan(x);
      d1 = 1 + value * value;
      d2 = 2 * value * d1;
      break;
    case kSqrt:
      if (x < 0) {
        status = Report(kSqrtOfNegative, " ");
        return;
      }
      value = std::sqrt(x);
      // The slope is infinite at 0, which matters just when there are derivative columns. With
      // width 1 the root of 0 is accepted, and the infinite d1 and d2 below go unused.
      if (width >= 2 && value == 0) {
        status = Report(kSqrtDerivativeAtZero, " ");
        return;
      }
      d1 = 0.5 / value;
      d2 = -0.25 / (value * value * value);
      break;
    case kAbs:
      value = std::fabs(x);
      if (x >= 0)
        rule = ColumnRule::Kept;
      else
        d1 = -1.0;
      break;
    case kAtan:
      value = std::atan(x);
      d1 = 1 / (1 + x * x);
      d2 = -2 * x / ((1 + x * x) * (1 + x * x));
      break;
    case kMax:
    case kMin:
      // Equal arguments fall to the other branch, so both value and derivatives then come from b.
      if (n == kMax ? a > b : a < b) {
        value = a;
        rule = ColumnRule::Kept;
      } else {
        value = b;
        ArgumentPartials(2) = 1.0;
        rule = ColumnRule::Linear;
      }
      break;
    case kDif:
      value = a - b;
      ArgumentPartials(1) = 1.0;
      ArgumentPartials(2) = -1.0;
      rule = ColumnRule::Linear;
      break;
    case kIdentity:
    case kArg:
    case kConjug:
    case kComplex:
    case kLaplace:
      value = a;
      rule = ColumnRule::Kept;
      break;
    case kRad: {
      // With ap and bp the shifted arguments, the value is (ap^2 + bp^2)(ap + bp), the factor that
      // multiplied by ap - bp gives ap^4 - bp^4. The partials follow from the product rule.
      double ap = a + 273.16, bp = b + 273.16, s = ap + bp, q = ap * ap + bp * bp;
      value = q * s;
      ArgumentPartials(1) = 2 * ap * s + q;
      ArgumentPartials(2) = 2 * bp * s + q;
      rule = ColumnRule::Linear;
      break;
    }
    case kOld:
    case kZeroref: {
      // The state argument is the last one. OLDREF also uses the two registers after k, hence the
      // 2.
      int k = StateRegister(Value(m), 2);
      if (k == 0) {
        status = Report(kStateArgument, n == kOld ? "OLD" : "ZEROREF");
        return;
      }
      value = OLDREF(n, k, status);
      rule = ColumnRule::Linear;
      break;
    }
    case kIfgt:
    case kIflt:
    case kIfeq: {
      bool c = n == kIfgt ? a > b : (n == kIflt ? a < b : a == b);
      // Both alternatives are already evaluated on the stack; the partial of 1 makes the
      // derivatives follow the selected one.
      value = c ? Value(3) : Value(4);
      ArgumentPartials(c ? 3 : 4) = 1.0;
      rule = ColumnRule::Linear;
      break;
    }
    case kDel: {
      int s = 0;
      int* positions = &ArgumentPositions(1);
      value = ModelLink.ACDELY(positions, DerivativeRequest.firstCount, DerivativeRequest.secondCount, width, s);
      if (s != 0) {
        status = Report(kAcDelay, " ");
        return;
      }
      rule = ColumnRule::Linear;
      break;
    }
    case kInv:
      if (x == 0) {
        status = Report(kInverseOfZero, " ");
        return;
      }
      value = 1 / x;
      d1 = -1 / (x * x);
      d2 = 2 / (x * x * x);
      break;
    case kMod:
      // A zero divisor leaves no remainder to take.
      if (b == 0.0) {
        status = Report(kModuloZero, "MOD");
        return;
      }
      // The remainder takes the sign of a: -7 and 3 give -7 - (-2 * 3) = -1. The partial by b is
      // left at 0.
      value = a - std::trunc(a / b) * b;
      ArgumentPartials(1) = 1.0;
      rule = ColumnRule::Linear;
      break;
    case kRandom: {
      int k = static_cast<int>(std::fmod(std::round(x), RUNCOM.CodeBoundary));
      // Register k + 1 must exist as well, because RNDGEN keeps the time of its last draw there.
      if (!(std::round(x) >= 0) || k < 1 || k + 1 > NWWREL) {
        status = Report(kStateArgument, "RANDOM");
        return;
      }
      value = RNDGEN(k);
      rule = ColumnRule::Linear;
      break;
    }
    case kPwl: {
      rule = ColumnRule::Linear;
      if (RUNCOM.IMODE <= 0) break;  // no analysis: no segment is assumed yet
      double slope = 0, intercept = 0;
      double k = std::round(b) - RUNCOM.CodeBoundary;
      if (!(k >= 1 && k <= NWWREL) || !ModelLink.PiecewiseLinearSegment(static_cast<int>(k), a, slope, intercept)) {
        status = Report(kPwlElement, "PWL");
        return;
      }
      // The element is evaluated on the straight line of its current segment, so the slope is also
      // the exact partial by a.
      value = a * slope + intercept;
      ArgumentPartials(1) = slope;
      break;
    }
    case kReal:
    case kImag:
      value = 0.0;
      rule = ColumnRule::Kept;
      break;
    case kIpow: {
      // Written as a negated comparison so that a NaN exponent is rejected too, before the
      // conversion to int.
      if (!(std::fabs(b) <= kIpowExponentLimit)) {
        status = Report(kIpowExponent, "IPOW");
        return;
      }
      int p = static_cast<int>(std::round(b));
      if (p >= 2) {
        double below = 1.0;  // a^(p - 2)
        // Starting from a^(p - 2) gives value and both derivatives without a division, so a = 0
        // works. For a = 3 and p = 4: below is 9, power 27, value 81, d1 108 and d2 108.
        for (int i = 0; i < p - 2; ++i) below *= a;
        double power = below * a;
        value = power * a;
        d1 = p * power;
        d2 = static_cast<double>(p) * (p - 1) * below;
      } else if (p == 1) {
        value = a;
        d1 = 1.0;
      } else if (p == 0) {
        if (a == 0) {
          status = Report(kZeroToPowerZero, " ");
          return;
        }
        value = 1.0;
      } else {
        if (a == 0) {
          status = Report(kNegativePowerOfZero, " ");
          return;
        }
        value = 1.0;
        for (int i = 0; i < -p; ++i) value /= a;
        // For a = 2 and p = -2 the value is 0.25, d1 is -2 * 0.125 = -0.25 and d2 is 6 * 0.0625 =
        // 0.375.
        d1 = p * (value / a);
        d2 = static_cast<double>(p) * (p - 1) * (value / a / a);
      }
      // b's columns are ignored: the chain rule runs on a's entry.
      break;
    }
    default:
      status = Report(kNotALibraryFunction, " ");
      return;
  }
  if (status != 0) return;
  // Written after the switch because this word still held the first argument, which the cases
  // read.
  e[0] = value;
  top = ArgumentPositions(1);
  if (width < 2) return;
  switch (rule) {
    case ColumnRule::Chain:
      ChainColumns(e, d1, d2, first, second);
      break;
    case ColumnRule::Linear:
      LinearColumns(stack, m, width);
      break;
    case ColumnRule::Kept:
      break;
  }
}

}  // namespace tirmex
