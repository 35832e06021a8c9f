// CMORVF, the standard functions of the AC post-processing in complex form: the value of each
// function with the rule that carries the frequency pair and the parameter pairs of its argument
// through it, and the modulus, angle, sine, cosine and tangent they are built on.
#include <cmath>
#include <string>

#include "engine/analyses/complex_interpreter.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLog10OfE = 0.4342944819032518;

// CMORVF's errors by local index.
enum FunctionError {
  kLogOfZero = 1,
  kInverseOfZero,
  kLogDerivative,
  kSqrtDerivative,
  kAbsDerivative,
  kAtanDerivative,
  kArgDerivative,
  kNoComplexForm,
  kTableFunction,
  kTangentPole,
  kInvalidArguments,
};
constexpr int kFunctionMessages[] = {0, 554, 555, 554, 556, 557, 558, 559, 563, 758, 551, 566};

struct Complex {
  double re, im;
};
Complex Times(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// Every derivative pair (x', y') of the entry becomes f' (x' + i y').
void ApplyFactor(ComplexStackEntry e, Complex f) {
  for (int d = 0; d <= e.P(); ++d) {
    const double x = e.PairRe(d), y = e.PairIm(d);
    e.PairRe(d) = f.re * x - f.im * y;
    e.PairIm(d) = f.im * x + f.re * y;
  }
}

void SetValue(ComplexStackEntry e, Complex t) {
  e.Re() = t.re;
  e.Im() = t.im;
}

// The angle of the principal branch: the negative real axis (a zero imaginary part of either
// sign) has +pi.
double PrincipalAngle(double x, double y) {
  if (y == 0.0) return x < 0.0 ? kPi : 0.0;
  return std::atan2(y, x);
}

class StandardFunction {
 public:
  StandardFunction(const ComplexEvalStack& S, int& k, int n) : S_(S), k_(k), n_(n) {}
  void Evaluate();

 private:
  bool Fail(FunctionError error, const std::string& object = " ") {
    ERRMSG(error, kFunctionMessages[error], object);
    return false;
  }
  bool Elementary(ComplexStackEntry e, double x, double y);
  std::string Name() const { return SlotText(RUNCOM.rangeStart(1) + n_ - 1); }
  bool Selecting(int first);

  const ComplexEvalStack& S_;
  int& k_;
  int n_;
};

void StandardFunction::Evaluate() {
  TraceScope trace("CMORVF");
  switch (n_) {
    case kFunctionTabl:
    case kFunctionPwl:
    case kFunctionSteps:
    case kFunctionSpline:
      Fail(kTableFunction, Name());
      return;
    case kFunctionQuant:
    case kFunctionSign:
    case kFunctionIpower:
    case kFunctionRad:
    case kFunctionOld:
    case kFunctionDel:
    case kFunctionMod:
    case kFunctionRandom:
    case kFunctionZeroref:
    case kFunctionLaplace:
    case kFunctionIntegral:
    case kFunctionIpow:
      Fail(kNoComplexForm, Name());
      return;
    default:
      if (n_ > kFunctionSpline) {  // the user-library functions have no complex form
        Fail(kNoComplexForm, Name());
        return;
      }
  }
  const int count = KK(n_);
  if (count < 1 || k_ - (count - 1) < 1) {
    Fail(kInvalidArguments);
    return;
  }
  k_ -= count - 1;
  const ComplexStackEntry e = S_.Entry(k_);
  const double x = e.Re(), y = e.Im();
  switch (n_) {
    case kFunctionMax:
    case kFunctionMin:
    case kFunctionIfgt:
    case kFunctionIflt:
    case kFunctionIfeq:
      Selecting(k_);
      return;
    case kFunctionDif: {
      const ComplexStackEntry b = S_.Entry(k_ + 1);
      e.Re() -= b.Re();
      e.Im() -= b.Im();
      for (int d = 0; d <= e.P(); ++d) {
        e.PairRe(d) -= b.PairRe(d);
        e.PairIm(d) -= b.PairIm(d);
      }
      return;
    }
    case kFunctionComplex: {
      // The real part of a plus i times the real part of b.
      const ComplexStackEntry b = S_.Entry(k_ + 1);
      e.Im() = b.Re();
      for (int d = 0; d <= e.P(); ++d) e.PairIm(d) = b.PairRe(d);
      return;
    }
    case kFunctionIdentity:
      return;
    default:
      Elementary(e, x, y);
  }
}

// MAX, MIN and the IF functions copy the whole entry of the argument they take; moduli decide,
// and equal moduli keep the first argument.
bool StandardFunction::Selecting(int first) {
  const ComplexStackEntry a = S_.Entry(first), b = S_.Entry(first + 1);
  const double ma = ComplexAbs(a.Re(), a.Im()), mb = ComplexAbs(b.Re(), b.Im());
  int taken = first;
  switch (n_) {
    case kFunctionMax: taken = mb > ma ? first + 1 : first; break;
    case kFunctionMin: taken = mb < ma ? first + 1 : first; break;
    case kFunctionIfgt: taken = ma > mb ? first + 2 : first + 3; break;
    case kFunctionIflt: taken = ma < mb ? first + 2 : first + 3; break;
    default: taken = ma == mb ? first + 2 : first + 3; break;
  }
  if (taken != first) a.CopyFrom(S_.Entry(taken));
  return true;
}

// The functions of one argument z = x + iy: the value first, then the factor of the derivative
// rule, which the tangent-like functions form from their result t.
bool StandardFunction::Elementary(ComplexStackEntry e, double x, double y) {
  Complex t{0.0, 0.0}, f{0.0, 0.0};
  switch (n_) {
    case kFunctionSinh: {  // -i sin(iz), iz = -y + ix
      Complex s;
      ComplexSin(-y, x, s.re, s.im);
      t = {s.im, -s.re};
      ComplexCos(-y, x, f.re, f.im);  // cosh z = cos(iz)
      break;
    }
    case kFunctionCosh: {
      ComplexCos(-y, x, t.re, t.im);
      Complex s;
      ComplexSin(-y, x, s.re, s.im);
      f = {s.im, -s.re};  // sinh z = -i sin(iz)
      break;
    }
    case kFunctionTanh: {
      Complex s;
      ComplexTan(-y, x, s.re, s.im);
      if (!std::isfinite(s.re) || !std::isfinite(s.im)) return Fail(kTangentPole);
      t = {s.im, -s.re};
      const Complex t2 = Times(t, t);
      f = {1.0 - t2.re, -t2.im};
      break;
    }
    case kFunctionExp: {
      const double m = std::exp(x);
      t = {m * std::cos(y), m * std::sin(y)};
      f = t;
      break;
    }
    case kFunctionLog:
    case kFunctionLog10: {
      const double scale = n_ == kFunctionLog ? 1.0 : kLog10OfE;
      const double m = ComplexAbs(x, y);
      if (m == 0.0) return Fail(kLogOfZero);
      SetValue(e, {scale * std::log(m), scale * PrincipalAngle(x, y)});
      const double q = x * x + y * y;
      if (q == 0.0) return Fail(kLogDerivative);
      ApplyFactor(e, {scale * x / q, -scale * y / q});
      return true;
    }
    case kFunctionSin:
      ComplexSin(x, y, t.re, t.im);
      ComplexCos(x, y, f.re, f.im);
      break;
    case kFunctionCos:
      ComplexCos(x, y, t.re, t.im);
      ComplexSin(-x, -y, f.re, f.im);  // -sin z = sin(-z)
      break;
    case kFunctionTan: {
      ComplexTan(x, y, t.re, t.im);
      if (!std::isfinite(t.re) || !std::isfinite(t.im)) return Fail(kTangentPole);
      const Complex t2 = Times(t, t);
      f = {1.0 + t2.re, t2.im};
      break;
    }
    case kFunctionSqrt: {
      const double r = std::sqrt(ComplexAbs(x, y)), phi = 0.5 * ComplexArg(x, y);
      t = {r * std::cos(phi), r * std::sin(phi)};
      SetValue(e, t);
      const double q = t.re * t.re + t.im * t.im;
      if (q == 0.0) return Fail(kSqrtDerivative);
      ApplyFactor(e, {0.5 * t.re / q, -0.5 * t.im / q});
      return true;
    }
    case kFunctionAbs: {
      const double m = ComplexAbs(x, y);
      SetValue(e, {m, 0.0});
      if (m == 0.0) return Fail(kAbsDerivative);
      for (int d = 0; d <= e.P(); ++d) {
        e.PairRe(d) = (x * e.PairRe(d) + y * e.PairIm(d)) / m;
        e.PairIm(d) = 0.0;
      }
      return true;
    }
    case kFunctionAtan: {
      SetValue(e, {0.5 * (std::atan2(x, 1.0 - y) - std::atan2(-x, 1.0 + y)),
                   0.5 * std::log(ComplexAbs(1.0 + y, x) / ComplexAbs(1.0 - y, x))});
      const Complex w{x * x + 1.0 - y * y, 2.0 * x * y};  // 1 + z^2
      const double q = w.re * w.re + w.im * w.im;
      if (q == 0.0) return Fail(kAtanDerivative);
      ApplyFactor(e, {w.re / q, -w.im / q});
      return true;
    }
    case kFunctionInv: {
      const double q = x * x + y * y;
      if (q == 0.0) return Fail(kInverseOfZero);
      t = {x / q, -y / q};
      const Complex t2 = Times(t, t);
      f = {-t2.re, -t2.im};
      break;
    }
    case kFunctionReal:
    case kFunctionImag: {
      SetValue(e, {n_ == kFunctionReal ? x : y, 0.0});
      for (int d = 0; d <= e.P(); ++d) {
        if (n_ == kFunctionImag) e.PairRe(d) = e.PairIm(d);
        e.PairIm(d) = 0.0;
      }
      return true;
    }
    case kFunctionArg: {
      SetValue(e, {ComplexArg(x, y), 0.0});
      const double q = x * x + y * y;
      if (q == 0.0) return Fail(kArgDerivative);
      for (int d = 0; d <= e.P(); ++d) {
        e.PairRe(d) = (x * e.PairIm(d) - y * e.PairRe(d)) / q;
        e.PairIm(d) = 0.0;
      }
      return true;
    }
    case kFunctionConjug:
      SetValue(e, {x, -y});
      for (int d = 0; d <= e.P(); ++d) e.PairIm(d) = -e.PairIm(d);
      return true;
    default:
      return Fail(kNoComplexForm, Name());
  }
  SetValue(e, t);
  ApplyFactor(e, f);
  return true;
}

}  // namespace

void CMORVF(const ComplexEvalStack& S, int& k, int n, int NP) {
  StandardFunction function(S, k, n);
  function.Evaluate();
}

double ComplexAbs(double x, double y) {
  const double a = std::fabs(x), b = std::fabs(y);
  if (a == 0.0 || b == 0.0) return a > b ? a : b;
  const double big = a > b ? a : b, small = a > b ? b : a;
  if (std::sqrt(big) / std::sqrt(small) > 10000.0) return big;
  const double s = big > 1e19 ? 1e-19 : big < 1e-19 ? 1e19 : 1.0;
  const double m = std::sqrt((s * small) * (s * small) + (s * big) * (s * big)) / s;
  // The scales keep the squares in range up to about 1e173 either way; beyond, the squares
  // themselves overflow or vanish.
  if (!std::isfinite(m) || m < 0.5 * big) return std::hypot(a, b);
  return m;
}

double ComplexArg(double x, double y) { return PrincipalAngle(x, y); }

void ComplexSin(double x, double y, double& re, double& im) {
  re = std::sin(x) * std::cosh(y);
  im = std::cos(x) * std::sinh(y);
}

void ComplexCos(double x, double y, double& re, double& im) {
  re = std::cos(x) * std::cosh(y);
  im = -std::sin(x) * std::sinh(y);
}

void ComplexTan(double x, double y, double& re, double& im) {
  // Far from the real axis cosh(2y) overflows where the quotients have long reached 0 and +-1.
  if (std::fabs(y) > 350.0) {
    re = 0.0;
    im = y > 0.0 ? 1.0 : -1.0;
    return;
  }
  const double q = std::cos(2.0 * x) + std::cosh(2.0 * y);
  re = std::sin(2.0 * x) / q;
  im = std::sinh(2.0 * y) / q;
}

}  // namespace tirmex
