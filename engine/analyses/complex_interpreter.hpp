#pragma once
// The interpreter of the AC post-processing code: the compiled post-processing statements of the AC
// section evaluated in complex arithmetic at every frequency point, each value carrying its
// derivative by the angular frequency (for group delays) and its derivatives by the run's
// sensitivity parameters (for the AC sensitivities). Results go back into VV and the AC
// sensitivity store, where the AC outputs read them.
#include <span>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kComplexStackEntries = 50;
constexpr int kComplexCallLevels = 10;  // nested compiled functions below the post-processing code
constexpr int kSlotBindings = 4000;     // slots of all active function frames
constexpr int kMaxSensitivityParameters = 25;

// `ComplexStackEntry`: a value with its derivatives, 4 rows of P + 1 doubles, the columns (0 to P)
// running fastest in storage. Column 0 holds the value (row 1 real part, row 2 imaginary part) and
// its frequency pair (rows 3 and 4: the derivatives of the real and imaginary part by OMEGA); column
// j holds parameter pair j (rows 1 and 2: the derivatives by sensitivity parameter j). Rows 3 and 4
// of the parameter columns are not used.
//
// The rules of every operation treat the frequency pair and the parameter pairs alike, so the
// entry names them as derivative pairs d = 0 (frequency) to P (parameters). The entry is a view of
// storage that its stack owns; it copies as a pointer.
class ComplexStackEntry {
 public:
  ComplexStackEntry(double* words, int P) : w_(words), P_(P) {}
  static constexpr int Size(int P) { return 4 * (P + 1); }

  double& Re() const { return w_[0]; }
  double& Im() const { return w_[P_ + 1]; }
  double& PairRe(int d) const { return d == 0 ? w_[2 * (P_ + 1)] : w_[d]; }
  double& PairIm(int d) const { return d == 0 ? w_[3 * (P_ + 1)] : w_[P_ + 1 + d]; }
  // Row r (1 to 4), column j (0 to P).
  double& At(int r, int j) const { return w_[(r - 1) * (P_ + 1) + j]; }
  int P() const { return P_; }
  double* Words() const { return w_; }

  void CopyFrom(ComplexStackEntry from) const {
    for (int i = 0; i < Size(P_); ++i) w_[i] = from.w_[i];
  }
  void Clear() const {
    for (int i = 0; i < Size(P_); ++i) w_[i] = 0.0;
  }

 private:
  double* w_;
  int P_;
};

// `ComplexEvalStack`: the caller's 50 entries of P + 1 columns, entry k (from 1) from
// 4(P + 1)(k - 1) reals on. An entry outside the stack, or a stack shorter than its 50 entries,
// records message 213 and gives a scratch entry.
class ComplexEvalStack {
 public:
  ComplexEvalStack(std::span<double> words, int P) : words_(words), P_(P) {}
  bool Usable() const {
    return P_ >= 0 && P_ <= kMaxSensitivityParameters &&
           static_cast<long>(words_.size()) >= static_cast<long>(kComplexStackEntries) * ComplexStackEntry::Size(P_);
  }
  ComplexStackEntry Entry(int k) const;
  int P() const { return P_; }

 private:
  std::span<double> words_;
  int P_;
};

// The post-processing code of the AC analysis at the current frequency: S the stack (room for
// 50 x 4 x (NP + 1) reals), NP the number of sensitivity parameters, A the AC solution as an NA x 2
// array (real parts, then imaginary parts). Failures through ERRMSG and KSTAT.
void CMPFUN(std::span<double> S, int NP, std::span<const double> A, int NA);

// R := X Y, X / Y, X ** Y with every derivative pair; R may be X. CMPDIV is false (R untouched) for
// a divisor 0, CMPPOW for a base 0.
void CMPMUL(ComplexStackEntry X, ComplexStackEntry Y, ComplexStackEntry R);
bool CMPDIV(ComplexStackEntry X, ComplexStackEntry Y, ComplexStackEntry R);
bool CMPPOW(ComplexStackEntry X, ComplexStackEntry Y, ComplexStackEntry R);

// The standard function n on the entries from k on: k is lowered by its argument count minus one
// and entry k receives the complex result. Failures through ERRMSG and KSTAT.
void CMORVF(const ComplexEvalStack& S, int& k, int n, int NP);

// Modulus and angle (in (-pi, pi]) of x + iy; sin, cos and tan of x + iy.
double ComplexAbs(double x, double y);
double ComplexArg(double x, double y);
void ComplexSin(double x, double y, double& re, double& im);
void ComplexCos(double x, double y, double& re, double& im);
void ComplexTan(double x, double y, double& re, double& im);

}  // namespace tirmex
