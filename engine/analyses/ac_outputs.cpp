// The AC outputs of a frequency point: value, magnitude, angle, dB and group delay of every
// available output of the AC slot, and their derivatives by the sensitivity parameters, by the
// adjoint method (one transposed solve with the point's factors per output); and the AC tables
// written from the stored rows after the sweep.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/ac_analysis.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/engineering_format.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegree = 57.2957795131;
constexpr double kDbPerNeper = 8.68588963806;  // 20 / ln 10
// A zero output's level: any value below -99999.999 prints as " -infin. ".
constexpr double kMinusInfinity = -1.0e30;
// Nine characters wide, ten with a minus sign, so this is the largest size that still fits the
// ten-wide fixed fields written by Field.
constexpr double kPrintLimit = 99999.999;
constexpr int kCapacitor = 4, kConductance = 5, kCurrentSource = 6, kResistor = 9;
// The share of a value's size below which a part of it is the rounding of the point's solve (a few
// thousand units of the last place).
constexpr double kRoundingShare = 1e-12;

// One shared instance, gWork, serves every function here. AllocateACOutputWork must fill it before
// a solve, and FreeACOutputWork empties it. The solution pointers belong to the caller and must
// outlive it.
struct ACOutputWork {
  int n = 0;
  double* xRe = nullptr;  // not owned: columns 1 and 2 of the AC vector
  double* xIm = nullptr;
  double* x0 = nullptr;   // not owned: the operating point, variable v at v - 1
  double* yRe = nullptr;  // not owned: the adjoint solution of the table store
  double* yIm = nullptr;
  // Accumulators for the right side of the transposed solve, variable v at v - 1. AddRhs only
  // adds, so they must be zero before a new right side is built.
  RunArray<double> rhsRe, rhsIm;
  RunArray<int> codes;
  RunArray<double> coefs, dcoefs, spare, dvec, drows;
  // Limits taken from the description counts. They size the arrays above, and counts returned
  // while walking the elements are cut to them before indexing.
  int A = 0, B = 0;
  RunArray<double> results;  // GetACResults: P + 1 records of six
};
ACOutputWork gWork;

// Per available output of the AC slot whether any presentation shows its group delay; the adjoint
// solve that only the group delay needs is skipped for the others (their records carry 0 there).
std::vector<char> gDelayShown;

// A table names its columns in a list, where 6 is the group delay. The other presentations carry a
// bit mask, where bit 5 is the delay and an empty mask counts as showing it.
bool ShowsDelay(const OutputRecord* r, bool table, int t) {
  if (r == nullptr) return false;
  if (table) {
    int columns[6] = {};
    const int q = ACColumnList(kAcKind, t, columns);
    for (int i = 0; i < q; ++i)
      if (columns[i] == 6) return true;
    return false;
  }
  return r->columns == 0 || (r->columns & (1 << 5)) != 0;
}

// Variable v of the AC solution (0 for none or beyond the equations).
Complex XAt(int v) {
  // The solution lies in two runs of N + 1 doubles, real parts first, so the imaginary part of v
  // is N + 1 places after its real part. Index 0 yields zero, which lets callers use ground nodes
  // without a test.
  const ACOutputWork& w = gWork;
  if (v < 1 || v > w.n || w.xRe == nullptr) return {};
  const double* base = Description.acResults.Data();
  const long NN = Description.N + 1L;
  if (base == nullptr) return {};
  return {base[v - 1], base[NN + v - 1]};
}
// Follows the same convention as XAt: an index outside 1..n contributes zero.
Complex YAt(const double* yRe, const double* yIm, int v) {
  if (v < 1 || v > gWork.n) return {};
  return {yRe[v - 1], yIm[v - 1]};
}
double X0(int v) { return v >= 1 && v <= gWork.n && gWork.x0 != nullptr ? gWork.x0[v - 1] : 0.0; }

// Contributions to the same variable add up, as when a controlling variable is also a terminal of
// the element. Ground is dropped.
void AddRhs(int v, Complex c) {
  if (v < 1 || v > gWork.n) return;
  gWork.rhsRe(v - 1) += c.real();
  gWork.rhsIm(v - 1) += c.imag();
}

void ClearRhs() {
  for (int v = 0; v <= gWork.n; ++v) gWork.rhsRe(v) = gWork.rhsIm(v) = 0.0;
}

// Solves with whatever rhsRe and rhsIm hold and leaves them unchanged; clearing is the caller's
// task. A zero from cmplxsub becomes false.
bool SolveTransposed(double* yRe, double* yIm) {
  const std::size_t n = static_cast<std::size_t>(gWork.n) + 1;
  const int transposed = 1;
  return cmplxsub(std::span<const double>(gWork.rhsRe.Data(), n), std::span<const double>(gWork.rhsIm.Data(), n),
                  std::span<double>(yRe, n), std::span<double>(yIm, n), transposed) != 0;
}

// W(z) = z(e1) - z(e2) + z(e0) and dz = z(e1) - z(e2) of an element's node triple.
Complex WeightOf(const int* t, const double* yRe, const double* yIm) {
  return YAt(yRe, yIm, t[1]) - YAt(yRe, yIm, t[2]) + YAt(yRe, yIm, t[0]);
}
Complex DeltaX(const int* t) { return XAt(t[1]) - XAt(t[2]); }

// The factor y' (dA/dvalue) x of an element without its sign and without j omega, both of which
// the callers apply by type. Types 2 and 3 touch one diagonal place, type 8 two mirrored places,
// and the rest the usual pattern of a branch. With t[0] = 0 that last case is (y1 - y2)(x1 - x2).
Complex ElementAdjointProduct(const int* t, int type, const double* yRe, const double* yIm) {
  if (type == 2 || type == 3) return YAt(yRe, yIm, t[0]) * XAt(t[0]);
  if (type == 8) return YAt(yRe, yIm, t[1]) * XAt(t[2]) + YAt(yRe, yIm, t[2]) * XAt(t[1]);
  return WeightOf(t, yRe, yIm) * DeltaX(t);
}

// The types for which ACAdjNetwSolution can build a right side for the element's current.
bool IsBranchElement(int type) {
  return type == kCapacitor || type == kConductance || type == kCurrentSource || type == kResistor;
}

// The derived sensitivity elements of parameter p: magnitude, angle (degrees) and dB.
void DeriveElements(double* S, int p, double re, double im) {
  const double s = re * re + im * im;
  if (s == 0.0) return;
  const double m = std::sqrt(s);
  const double dr = S[6 * p], di = S[6 * p + 1];
  S[6 * p + 2] = (re * dr + im * di) / m;
  S[6 * p + 3] = (re * di - im * dr) * kDegree / s;
  S[6 * p + 4] = S[6 * p + 2] * kDbPerNeper / m;
}

// y^T db/dp of the AC sources: an output depends on a parameter that sets a source value through
// the excitation as well as through the matrix.
void SourceSensitivities(const double* yRe, const double* yIm, double* S, int P) {
  if (P <= 0 || RUNCOM.NAC <= 0 || !Table1<int, NWWCOD>::InRange(RUNCOM.NAC)) return;
  const AcSourceList list(KK, RUNCOM.NAC);
  if (list.Count() <= 0 || !list.Entry(1).Holds(AcSource::kWords) || list.Entry(1).Component() < 0) return;
  // A source value is given by a code whose distance from CodeBoundary is its register. Code 0 or
  // a register out of range reads as 0.
  auto value = [](int code) {
    const long r = static_cast<long>(code) - RUNCOM.CodeBoundary;
    return code != 0 && Table1<double, NWWREL>::InRange(r) ? VV(r) : 0.0;
  };
  for (int e = 1; e <= list.Count(); ++e) {
    const AcSource source = list.Entry(e);
    if (!source.Holds(AcSource::kWords)) break;
    if (AcSourceLeftOut(e)) continue;
    const int c1 = source.Value(1), c2 = source.Value(2);
    const double first = value(c1), second = value(c2);
    // With a kind of zero or below, the two values are magnitude and phase in degrees; otherwise
    // they are the real and imaginary parts.
    const bool polar = source.Kind() <= 0;
    const double a = second / kDegree;
    for (int p = 0; p < P; ++p) {
      const double d1 = c1 != 0 ? GetRegisterSensDerivative(c1, p + 1) : 0.0;
      const double d2 = c2 != 0 ? GetRegisterSensDerivative(c2, p + 1) : 0.0;
      if (d1 == 0.0 && d2 == 0.0) continue;
      Complex db(d1, d2);
      // The derivative of first * exp(ja) by the product rule; d2 is in degrees and is divided by
      // kDegree to become radians. With first = 2, second = 90, d1 = 0 and d2 = 1 the result is
      // about -0.035 + 0j.
      if (polar)
        db = Complex(d1 * std::cos(a) - first * std::sin(a) * d2 / kDegree,
                     d1 * std::sin(a) + first * std::cos(a) * d2 / kDegree);
      Complex sum;
      // A current source enters the right side at its two nodes with opposite signs. The other
      // kinds enter a single equation, the one given by connection 3.
      if (std::abs(source.Kind()) == kCurrentSource) {
        sum = YAt(yRe, yIm, source.Connection(2)) * db - YAt(yRe, yIm, source.Connection(1)) * db;
      } else {
        sum = YAt(yRe, yIm, source.Connection(3)) * db;
      }
      // Adds to the matrix part already in S, so S must have been cleared and this must run before
      // the magnitude, angle and dB are derived from it.
      S[6 * p] += sum.real();
      S[6 * p + 1] += sum.imag();
    }
  }
}

}  // namespace

// Returns 1 when all arrays were obtained and 0 otherwise. re and im receive the adjoint solutions
// of acoutput and GetACResults, and each new solve overwrites the last one.
int AllocateACOutputWork(int N, double* re, double* im, double* x) {
  ACOutputWork& w = gWork;
  // Starting from an empty record also drops the results array, which GetACResults then allocates
  // anew for the current number of parameters.
  w = ACOutputWork{};
  w.n = std::clamp(N, 0, kSystemVariableCapacity);
  w.xRe = Description.acResults.Data();
  w.xIm = w.xRe != nullptr ? w.xRe + Description.N + 1 : nullptr;
  w.yRe = re;
  w.yIm = im;
  w.x0 = x;
  if (!w.rhsRe.Allocate(w.n + 1L) || !w.rhsIm.Allocate(w.n + 1L)) return 0;
  ClearRhs();
  int W = 0, maxConnections = 0, maxArguments = 0;
  GetDescriptionCounts(W, maxConnections, maxArguments);
  w.A = std::max(W, 0);
  w.B = std::max(maxConnections, 0);
  const long A1 = w.A + 1L, B1 = w.B + 1L;
  return w.codes.Allocate(B1) && w.coefs.Allocate(B1) && w.dcoefs.Allocate(B1) && w.spare.Allocate(A1 + 1) &&
                 w.dvec.Allocate(A1 + 1) && w.drows.Allocate(B1 * A1)
             ? 1
             : 0;
}

// Clearing the delay marks as well keeps those of one sweep from being applied to the outputs of
// the next.
void FreeACOutputWork() {
  gWork = ACOutputWork{};
  gDelayShown.clear();
}

// Sets the right side to the derivative of the output by each solution variable and solves the
// transposed system. The resulting y then gives the output's derivative by any quantity as a
// product with the change of the matrix or of the sources, without another solve.
bool ACAdjNetwSolution(int adr1, int adr2, double* yRe, double* yIm) {
  ACOutputWork& w = gWork;
  if (!w.rhsRe.Exists() || yRe == nullptr || yIm == nullptr) return false;
  // Below the register base the addresses are variables and the output is their difference: +1 at
  // adr1 and -1 at adr2, with address 0 standing for ground.
  if (adr1 < kRegisterAddressBase) {
    ClearRhs();
    if (adr1 > 0 && adr1 <= w.n) w.rhsRe(adr1 - 1) = 1.0;
    if (adr2 > 0 && adr2 <= w.n) w.rhsRe(adr2 - 1) = -1.0;
    if (!SolveTransposed(yRe, yIm)) return false;
    ClearRhs();
    return true;
  }
  std::uint8_t kind = 0;
  int t[3] = {};
  int c = 0;
  const double value = GetRegisterComponent(adr1, kind, t, c, w.codes.Data(), w.coefs.Data(), w.spare.Data());
  const int type = kind;
  // For other registers no system is solved: the return is true but yRe and yIm keep their earlier
  // content, so callers must not take true alone as proof of a new solution.
  if (!IsBranchElement(type)) return true;
  const double omega = kTwoPi * ACFREQ();
  const Complex jw(0.0, omega);
  Complex G;
  // The admittance through which the element's own voltage drives its current. A current source
  // has none and keeps G at zero; a resistor of value 0 also gets zero, which avoids the division.
  if (type == kCapacitor) G = jw * value;
  if (type == kConductance) G = value;
  if (type == kResistor) G = value != 0.0 ? 1.0 / value : 0.0;
  ClearRhs();
  // The operating-point voltage across the element. It is needed because a value that follows a
  // controlling variable changes the current in proportion to this voltage.
  double V = 0.0;
  if (t[1] != 0) {
    AddRhs(t[1], G);
    V = X0(t[1]);
  }
  if (t[2] != 0) {
    AddRhs(t[2], -G);
    V -= X0(t[2]);
  }
  c = std::clamp(c, 0, w.B);
  for (int k = 0; k < c; ++k) {
    // The sign of a code tells how the variable acts: positive directly, negative through its time
    // derivative, hence the factor j omega. The variable number is the absolute value.
    const int u = std::abs(w.codes(k));
    const Complex F = w.codes(k) > 0 ? Complex(1.0) : jw;
    const double a = w.coefs(k);
    // Small-signal terms of a value that depends on variable u with slope a: a * V for i = gV, a
    // alone for a source, and -a * V / R^2 for i = V/R. With R = 100, V = 2 and a = 5 the resistor
    // adds -0.001.
    if (type == kConductance) AddRhs(u, a * V * F);
    if (type == kCurrentSource) AddRhs(u, a * F);
    if (type == kResistor && value != 0.0) AddRhs(u, -a * V * F / (value * value));
  }
  if (!SolveTransposed(yRe, yIm)) return false;
  ClearRhs();
  return true;
}

// The derivative of the output by omega, formed as -y' (dA/domega) x from three parts: entries
// proportional to j omega, element values that themselves follow the frequency, and delays. yRe
// and yIm must be the adjoint solution of the same output at the present point.
bool DphiDomega(const double* yRe, const double* yIm, double& dRe, double& dIm) {
  ACOutputWork& w = gWork;
  Complex D;
  const Complex j(0.0, 1.0);
  double c = 0.0;
  int r = 0, k = 0;
  while (NextFrequencyEntry(c, r, k) != 0) D -= j * c * YAt(yRe, yIm, r) * XAt(k);
  const double omega = kTwoPi * ACFREQ();
  const Complex jw(0.0, omega);
  double value = 0.0;
  int count = 0, type = 0;
  int t[3] = {};
  while (NextComponentEntry(value, w.dvec.Data(), w.dcoefs.Data(), w.codes.Data(), count, t, type) != 0) {
    count = std::clamp(count, 0, w.B);
    // The derivative of the element's value by omega; it scales the terms of every type that is
    // not described by its connection coefficients.
    const double dw = w.dvec(0);
    // These types act through coefficients on controlling variables, so the derivative is taken
    // coefficient by coefficient. Type 7 is weighted by a single equation and enters with the
    // opposite sign.
    if (type == 1 || type == 6 || type == 7) {
      const Complex weight = type == 7 ? YAt(yRe, yIm, t[0]) : WeightOf(t, yRe, yIm);
      for (int q = 0; q < count; ++q) {
        const int u = std::abs(w.codes(q));
        Complex T = -w.dcoefs(q) * weight * XAt(u);
        if (type == 7) T = -T;
        D += w.codes(q) < 0 ? jw * T : T;
      }
    } else {
      Complex Q = ElementAdjointProduct(t, type, yRe, yIm);
      // The matrix holds 1/R, whose derivative is -1/R^2. That minus cancels the one in front of
      // y' dA x, so the resistor stays positive while capacitor and conductance are negated on the
      // next line.
      if (type == kResistor) Q = value != 0.0 ? Q / (value * value) : Complex();
      if (type == kCapacitor || type == kConductance) Q = -Q;
      const Complex T = Q * dw;
      D += type == 3 || type == kCapacitor || type == 8 ? jw * T : T;
    }
  }
  double delayRe = 0.0, delayIm = 0.0;
  DelayFrequencyDerivative(omega, w.xRe, w.xIm, yRe, yIm, delayRe, delayIm);
  D += Complex(delayRe, delayIm);
  dRe = D.real();
  dIm = D.imag();
  return true;
}

namespace {

// A stamp enters its coefficients M times its factor (times j omega for a capacitance stamp): a
// parameter that the factor follows moves the output by -d(factor)/dp y' M x.
template <class Add>
void StampSensitivities(const double* yRe, const double* yIm, Complex jw, Add add, int P) {
  // The double sum y' M x is formed once per stamp and then only scaled for each parameter. Stamps
  // without a factor register depend on no parameter and are passed over.
  for (int m = 1; m <= CoefficientMatrixCount(); ++m) {
    int n = 0, kind = 0, factor = 0;
    if (!GetCoefficientMatrix(m, n, kind, factor) || factor == 0) continue;
    Complex Q;
    for (int r = 1; r <= n; ++r) {
      const Complex y = YAt(yRe, yIm, CoefficientMatrixVariable(m, r));
      // A zero adjoint value wipes out the whole row, so its entries need not be read.
      if (y == Complex()) continue;
      for (int c = 1; c <= n; ++c) Q += y * CoefficientMatrixEntry(m, r, c) * XAt(CoefficientMatrixVariable(m, c));
    }
    if (kind == kTypeStampDerivative) Q *= jw;
    for (int p = 0; p < P; ++p)
      if (const double d = GetRegisterSensDerivative(factor, p + 1); d != 0.0) add(p, -d * Q);
  }
}

}  // namespace

// Fills places 0 and 1 of each parameter's six numbers in S and zeroes the other four. S needs
// room for 6 * P values, and y must be the solution for the output in question. The parts are
// summed in turn: element values, operating point and coefficients, stamps, and sources.
void ACAdjointSensitivities(const double* yRe, const double* yIm, double* S) {
  ACOutputWork& w = gWork;
  const int P = std::max(GetSensOutputCount(kAcKind - 1), 0);
  for (int e = 0; e < 6 * P; ++e) S[e] = 0.0;
  const double omega = kTwoPi * ACFREQ();
  const Complex jw(0.0, omega);
  auto add = [&](int p, Complex v) {
    if (p < 0 || p >= P) return;
    S[6 * p] += v.real();
    S[6 * p + 1] += v.imag();
  };
  // Direct dependences of element values on the parameters.
  int a = 0, type = 0, count = 0;
  double value = 0.0;
  int t[3] = {};
  const int* list = nullptr;
  const double* partials = nullptr;
  while (NextListedRegister(a, type, value, t, count, list, partials) != 0) {
    if (type == 1 || type == 6 || type == 7 || list == nullptr) continue;
    // An element in a part of an IF that is not taken is not in the network: its value moves nothing.
    if (RegisterLeftOut(a - kRegisterAddressBase - 1)) continue;
    const Complex Q = ElementAdjointProduct(t, type, yRe, yIm);
    // When the register is itself parameter p its derivative is exactly 1; otherwise the stored
    // partial derivative of the register by p is used.
    const int own = GetRegisterSensIndex(a - kRegisterAddressBase - 1);
    for (int q = 0; q < count; ++q) {
      const int p = list[q];
      const double d = own == p ? 1.0 : GetRegisterPartial(a, p);
      // Each line is -y' (dA/dvalue) x with the sign the type has in the matrix. For a resistor of
      // 100 ohms that is itself the parameter the term is Q / 10000.
      if (type == 2) add(p, d * Q);
      if (type == kConductance) add(p, -d * Q);
      if (type == kCapacitor) add(p, -jw * d * Q);
      if (type == 3 || type == 8) add(p, jw * d * Q);
      if (type == kResistor && value != 0.0) add(p, d * Q / (value * value));
    }
  }
  // Dependences through the operating point and through the connection coefficients.
  int W = 0;
  while (GetComponentStamp(a, type, t, W, count, w.codes.Data(), w.coefs.Data(), w.drows.Data()) != 0) {
    if (W <= 0 || count <= 0 || RegisterLeftOut(a - kRegisterAddressBase - 1)) continue;
    count = std::min(count, w.B);
    W = std::min(W, w.A);
    const Complex wy = type == 2 || type == 3 || type == 7 ? YAt(yRe, yIm, t[0]) : WeightOf(t, yRe, yIm);
    Complex xv;
    // The solution factor belonging to a change of the element's value. Types 2 and 3 use their
    // own variable, types 4 and 5 the voltage between their nodes; the remaining types have only
    // coefficient terms.
    if (type >= 2 && type <= 5) xv = (type == 2 || type == 3 ? XAt(t[0]) : Complex()) + DeltaX(t);
    for (int p = 0; p < W; ++p) {
      Complex T;
      if (type >= 2 && type <= 5)
        for (int k = 0; k < count; ++k) {
          if (w.codes(k) <= 0) continue;
          // Chain rule: the sensitivity of the controlling variable to the parameter times the
          // slope of the element's value by that variable.
          const double ds = GetSensHistory(w.codes(k), 0, p + 1) * w.coefs(k);
          // T collects the change of the matrix product and is subtracted at the end, so the signs
          // here are the reverse of those in the direct loop above.
          if (type == 2) T -= ds * wy * xv;
          if (type == 3) T -= jw * ds * wy * xv;
          if (type == 4) T += jw * ds * wy * xv;
          if (type == 5) T += ds * wy * xv;
        }
      for (int k = 0; k < count; ++k) {
        const int u = std::abs(w.codes(k));
        // The coefficient changes of one parameter lie together, count of them, followed by those
        // of the next parameter.
        const double delta = w.drows(k + static_cast<long>(p) * count);
        T += w.codes(k) <= 0 ? jw * delta * wy * XAt(u) : delta * wy * XAt(u);
      }
      add(p, -T);
    }
  }
  StampSensitivities(yRe, yIm, jw, add, P);
  SourceSensitivities(yRe, yIm, S, P);
}

// Must run after the output lists are known and before the sweep. out_id counts from 0 while
// acoutput counts its outputs from 1. One presentation that shows the delay is enough to mark an
// output.
void PrepareACOutputDemands() {
  const int count = AvailableOutputCount(kAcKind);
  gDelayShown.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
  auto mark = [&](const OutputRecord* r, bool table, int t) {
    if (r != nullptr && r->out_id >= 0 && r->out_id < count && ShowsDelay(r, table, t))
      gDelayShown[static_cast<std::size_t>(r->out_id)] = 1;
  };
  for (int t = 1; t <= TableOutputCount(kAcKind); ++t) mark(GetTableOutput(kAcKind, t), true, t);
  for (int v = 1; v <= VideoOutputCount(kAcKind); ++v) mark(GetVideoOutput(kAcKind, v), false, v);
  for (int j = 1; j <= 3; ++j)
    for (int d = 1; d <= DumpOutputCount(kAcKind, j); ++d) mark(GetDumpOutput(kAcKind, j, d), false, d);
}

// flag asks for group delays; first and last bound the registers holding post-processing results,
// with first = 0 for none. A failed adjoint solve ends the loop with false, leaving the later
// outputs with their previous records.
bool acoutput(const int& flag, const int& first, const int& last) {
  TraceEnter("acoutput");
  ACOutputWork& w = gWork;
  const int P = std::max(GetSensOutputCount(kAcKind - 1), 0);
  const int count = AvailableOutputCount(kAcKind);
  for (int i = 1; i <= count; ++i) {
    AvailableOutput* a = GetAvailableOutput(kAcKind, i);
    if (a == nullptr) continue;
    ACOutputRecord& R = a->ac;
    // Sensitivities are formed only if the record has room for all six numbers of every parameter.
    const bool sens = P > 0 && R.sens.Exists() && R.sens.Size() >= 6L * P;
    // Without the demands of this sweep every output computes its group delay.
    const bool shown = gDelayShown.size() != static_cast<std::size_t>(count) ||
                       gDelayShown[static_cast<std::size_t>(i - 1)] != 0;
    int g = shown ? flag : 0;
    double re = 0.0, im = 0.0;
    // A complex register that no element of the network defines has no adjoint system: its group
    // delay is not known, which is not a delay of 0.
    bool delayUnknown = false;
    const int r = a->adr1 - kRegisterAddressBase;
    const bool postRegister = a->adr1 > kRegisterAddressBase && first != 0 && r >= first && r <= last;
    // A port parameter Ymn holds its imaginary part in Ymn#1, as a post-processing result does.
    const int y11 = RUNCOM.IPPORT(2);
    // Sixteen registers from y11 on belong to the port parameters, four to each. Only the first of
    // each four is a real part with its imaginary part next to it: offsets 0, 4, 8 and 12.
    const bool portRegister = RUNCOM.IPPORT(1) > 0 && y11 > 0 && r >= y11 && r < y11 + 16 && (r - y11) % 4 == 0;
    if (a->adr1 < kRegisterAddressBase) {
      const Complex v = XAt(a->adr1) - XAt(a->adr2);
      re = v.real();
      im = v.imag();
    } else if (!ACBranchCurrent(a->adr1, re, im)) {
      // The value is read from the register itself, so there is no adjoint solution to take a
      // delay from. The next register counts as an imaginary part only for the two complex kinds.
      g = 0;
      re = Table1<double, NWWREL>::InRange(r) ? VV(r) : 0.0;
      im = (postRegister || portRegister) && Table1<double, NWWREL>::InRange(r + 1) ? VV(r + 1) : 0.0;
      delayUnknown = postRegister || portRegister;
    }
    // One solve serves both the group delay and the sensitivities further down, which is why it is
    // made if either is wanted.
    if ((g != 0 || sens) && !ACAdjNetwSolution(a->adr1, a->adr2, w.yRe, w.yIm))
      return TraceErrorExit("acoutput", 0, 0);
    double dRe = 0.0, dIm = 0.0;
    if (g != 0) DphiDomega(w.yRe, w.yIm, dRe, dIm);
    const double s = re * re + im * im;
    R.column[0] = re;
    R.column[1] = im;
    R.column[2] = std::sqrt(s);
    R.column[3] = s != 0.0 ? std::atan2(im, re) * kDegree : 0.0;
    // 10 log of the squared magnitude equals 20 log of the magnitude: 3 + 4j gives s = 25 and
    // 13.98 dB.
    R.column[4] = s != 0.0 ? 10.0 * std::log10(s) : kMinusInfinity;
    // Minus the derivative of the angle by omega, in seconds. For the value -j with derivative
    // -0.001 this gives (-1)(-0.001) / 1 = 1 ms. When no delay was asked for, both derivatives are
    // zero and so is the result.
    R.column[5] = delayUnknown ? kNoValueMarker : s != 0.0 ? (im * dRe - re * dIm) / s : 0.0;
    // The rounding of a difference of two node values is the values' own, not a share of what is left.
    double size = R.column[2];
    // For nodes at 1.000001 and 1 the difference is 1e-6, but the rounding is taken as about
    // 1e-12, from the node values, and not 1e-18.
    if (a->adr1 < kRegisterAddressBase) size = std::max({size, std::abs(XAt(a->adr1)), std::abs(XAt(a->adr2))});
    R.rounding = kRoundingShare * size;
    if (!sens) continue;
    double* S = R.sens.Data();
    if (postRegister) {
      for (int p = 0; p < P; ++p) {
        GetRegisterSensitivity(a->adr1, p, S[6 * p], S[6 * p + 1]);
        DeriveElements(S, p, re, im);
      }
    } else if (a->adr1 > kRegisterAddressBase &&
               (GetRegisterType(a->adr1 - kRegisterAddressBase - 1) == 10 ||
                GetRegisterType(a->adr1 - kRegisterAddressBase - 1) == 0)) {
      // These registers hold real numbers, so the partial derivative serves for the real part and
      // the magnitude, and the other places are zero.
      for (int p = 0; p < P; ++p) {
        const double d = GetRegisterPartial(a->adr1, p);
        S[6 * p] = d;
        S[6 * p + 1] = 0.0;
        S[6 * p + 2] = d;
        S[6 * p + 3] = S[6 * p + 4] = S[6 * p + 5] = 0.0;
      }
    } else if (a->adr1 > kRegisterAddressBase && !ACBranchCurrent(a->adr1, dRe, dIm)) {
      // No adjoint system was solved for this output: its sensitivities are not known.
      for (int e = 0; e < 6 * P; ++e) S[e] = kNoValueMarker;
    } else {
      ACAdjointSensitivities(w.yRe, w.yIm, S);
      for (int p = 0; p < P; ++p) DeriveElements(S, p, re, im);
    }
  }
  TraceEnter("acoutput");
  return true;
}

// Derivatives of the real and imaginary part of the quantity at address k by every parameter. dRe
// and dIm need room for P values and are zeroed first, so they hold zeros after a failure. The
// adjoint solution in the shared work is overwritten.
void GetACResults(int k, double* dRe, double* dIm) {
  TraceEnter("GetACResults");
  ACOutputWork& w = gWork;
  const int P = std::max(GetSensOutputCount(kAcKind - 1), 0);
  for (int p = 0; p < P; ++p) dRe[p] = dIm[p] = 0.0;
  // The array is allocated at the first call and kept. The extra record keeps its size above zero
  // when there are no parameters.
  if ((!w.results.Exists() && !w.results.Allocate(6L * (P + 1))) || !ACAdjNetwSolution(k, 0, w.yRe, w.yIm)) {
    TraceErrorExit("GetACResults", 0, 0);
    return;
  }
  ACAdjointSensitivities(w.yRe, w.yIm, w.results.Data());
  for (int p = 0; p < P; ++p) {
    dRe[p] = w.results(6L * p);
    dIm[p] = w.results(6L * p + 1);
  }
  TraceEnter("GetACResults");
}

// ---- The AC tables -------------------------------------------------------------------------------

namespace {

// from counts from 1 as print columns do. Text beyond the end of the row is dropped, so a row
// never grows.
void Put(std::string& row, int from, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && from - 1 + i < row.size(); ++i) row[from - 1 + i] = text[i];
}

// Chooses the form of one ten-wide table entry. Angles and levels use three decimals while they
// fit; other columns use the exponent form.
std::string Field(int column, double v, bool undefined, bool sensitivity, double magnitude) {
  if (sensitivity && undefined) return "un-defined";
  const double a = std::fabs(v);
  switch (column) {
    case 4:
      // Small sensitivities change to the exponent form because three decimals would leave too few
      // digits: 0.0012345 would print as 0.001.
      if (a > kPrintLimit || (sensitivity && a < 0.009)) return platform::EditE(v, 10, 3, 1);
      return platform::EditF(v, 10, 3);
    case 5:
      if (sensitivity) return a > kPrintLimit || a < 0.009 ? platform::EditE(v, 10, 3, 1) : platform::EditF(v, 10, 3);
      if (v > kPrintLimit) return " +infin. ";
      if (v < -kPrintLimit) return " -infin. ";
      return platform::EditF(v, 10, 3);
    case 6:
      // A zero output has no phase and therefore no delay; the stored 0 must not be printed as if
      // it were one.
      if (magnitude == 0.0) return "un-defined";
      if (sensitivity) return "not-avail.";
      return platform::EditE(v, 10, 3, 1);
    default: return platform::EditE(v, 10, 3, 1);
  }
}

constexpr const char* kHeadings[6] = {"    REAL   ", "    IMAG   ", "    MAGN   ", "     ANGLE ", "      DB   ",
                                      "   GR-DEL  "};
// Only the angle and dB headings differ: a relative sensitivity is given per percent of the
// parameter.
constexpr const char* kRelativeHeadings[6] = {"    REAL   ", "    IMAG   ", "    MAGN   ", "     DEG/% ",
                                              "     DB/%  ", "   GR-DEL  "};

}  // namespace

// Writes one table per output from the rows stored during the sweep; nothing is solved again. If
// STEPNO finds no valid range, nothing is written.
void ACOUT(std::string_view subTitle) {
  TraceScope trace("ACOUT");
  const int out = RUNCOM.OutputUnit();
  const int outputs = TableOutputCount(kAcKind);
  double range[4];
  for (int w = 1; w <= 4; ++w) range[w - 1] = RUNCOM.intervalRecords(w, kAcKind);
  double start = 0, stop = 0, step = 0, ratio = 0;
  int n = 0;
  if (!STEPNO(range, start, stop, step, ratio, n)) return;
  // A sweep that a stop request ended has fewer rows than its interval.
  const int rows = std::min(n + 1, ACTableRowsStored());
  // When the step is below a hundred-thousandth of the stop value, the exponent form with five
  // decimals could print neighbouring frequencies alike, so ENGFMT is used. A stop of 1e6 with a
  // step of 5 is such a case.
  const bool eng = step * 100000.0 < stop;
  const int m = static_cast<int>(std::min<std::size_t>(subTitle.size(), 80));
  const bool hasSubTitle = m > 0 && subTitle[0] != ' ' && subTitle[0] != '\0';
  int c = 0;
  for (int t = 1; t <= outputs; ++t) {
    char buffer[81] = {};
    int type = 0, adr1 = 0, adr2 = 0, sf = 0;
    const int L = std::clamp(GetTableOutputLabel(kAcKind, t, type, adr1, adr2, sf, buffer), 0, 80);
    std::string label(buffer, 80);
    // Blanks replace whatever follows the label in the buffer, zero bytes included, since the
    // heading may be cut beyond L.
    for (int i = L; i < 80; ++i) label[static_cast<std::size_t>(i)] = ' ';
    const bool relative = sf != 0 && label.compare(0, 5, "SENS(") == 0;
    int h = L;
    if (hasSubTitle) {
      const std::string text = " (PARAMETERS: " + std::string(subTitle.substr(0, static_cast<std::size_t>(m))) + ")";
      // The inserted text is m + 15 characters long, so up to m = 43 it ends in column 58: with m
      // = 20 it runs from 24 to 58. Longer subtitles start in column 1. The label is overwritten
      // from there on.
      const int from = std::max(44 - m, 1);
      for (int i = from; i <= 80; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - from);
        label[static_cast<std::size_t>(i - 1)] = k < text.size() ? text[k] : ' ';
      }
      h = 72;
    }
    ++c;
    if (RUNCOM.IECHO == 0)
      DWRITE(RUNCOM.ConsoleUnit(), 1, "PROCESSING OF: " + label.substr(0, static_cast<std::size_t>(L)) +
                                          "  FOR OUTPUT TABLES");
    // The shorter the tables, the more of them form a group. With n = 5 the groups have four, so
    // tables 1, 5 and 9 take the first branch below.
    const int k = n < 1 ? 7 : n < 2 ? 6 : n < 4 ? 5 : n < 7 ? 4 : n < 10 ? 3 : 2;
    if (c == 1 || n > 20 || c % k == 1)
      DWRITE(out, 100, " ");
    else
      DWRITE(out, 3, " ");
    DWRITE(out, 1, label.substr(0, static_cast<std::size_t>(h)) + (relative ? " (Relative Sensitivity)" : ""));
    int columns[6] = {};
    const int q = std::clamp(ACColumnList(kAcKind, t, columns), 0, 6);
    std::string header(76, ' ');
    Put(header, 1, "    FREQ");
    for (int i = 1; i <= q; ++i) {
      const int col = std::clamp(columns[i - 1], 1, 6);
      Put(header, 11 * i + 2, relative ? kRelativeHeadings[col - 1] : kHeadings[col - 1]);
    }
    DWRITE(out, 2, header);
    // The loop multiplies before it uses f, so one ratio is taken off here to make the first row
    // equal to start.
    double f = ratio != 0.0 ? start / ratio : start;
    for (int j = 0; j < rows; ++j) {
      if (ratio == 0.0) {
        // Computed from the row number and not by repeated adding, so rounding does not build up
        // along the sweep.
        f = n > 0 ? (n * step * j) / n + start : start;
      } else {
        f = f * ratio;
      }
      // Registers 2 and 3 follow the row being printed, as frequency and angular frequency, and
      // keep the last row's values after the return.
      VV(2) = f;
      VV(3) = kTwoPi * f;
      std::string row(80, ' ');
      if (eng) {
        char text[21] = {};
        std::memset(text, ' ', 20);
        ENGFMT(text, f, 12);
        std::string e(text);
        Put(row, 1, e.substr(0, std::min<std::size_t>(e.size(), 20)));
      } else {
        Put(row, 1, platform::EditE(f, 12, 5, 1));
      }
      int flags[6] = {};
      double values[6] = {};
      GetACTableRow(t, j, flags, values);
      // Passed to every field of the row so that a delay can be recognised as undefined even if
      // the table does not show the magnitude.
      const double magnitude = ACTableRowMagnitude(t, j);
      for (int i = 1; i <= q; ++i)
        Put(row, 11 * i + 3, Field(columns[i - 1], values[i - 1], flags[i - 1] != 0, sf != 0, magnitude));
      // The sixth entry starts in column 69 and is ten wide, so column 78 is the last one in use.
      DWRITE(out, 1, row.substr(0, 78));
    }
  }
}

}  // namespace tirmex
