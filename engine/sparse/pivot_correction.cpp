// The correction over modified pivots, real and complex: the small system (E^T Z - D^-1) y = E^T x',
// its full-pivoting factorisation with the condition indicator, and x := x' - Z y.
#include "engine/sparse/pivot_correction.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/solver_work.hpp"

namespace tirmex {
namespace {

constexpr int kIllConditioned = 601;
// The error of a refused correction (correctd, ccorr) or of a non-finite solution (the solve that
// gave it), by the refusing routine's local index.
enum RefusalError { kSolutionRefused = 1 };  // 601
// A corrected component within a few rounding units of the amount taken off it is a cancellation:
// zero. Above that it keeps what digits it has: when the enlarged pivots leave the matrix nearly
// singular, x' and Z y run to 1e12 times the answer and a true value of 1 comes out at 1e-12 of them.
constexpr double kCancellation = 8 * std::numeric_limits<double>::epsilon();

// Column-major m-row matrices and 1-based items over 0-based storage.
struct Matrix {
  // The spans are views into the caller's work storage, so element writes work through a const
  // object. Only the row count is kept, which lets one type serve both the m x (m + 1) W and the m
  // x m F.
  std::span<double> a;
  int m;
  double& operator()(int r, int c) const { return a[static_cast<std::size_t>(c - 1) * m + (r - 1)]; }
};
template <class T>
T& Item(std::span<T> s, int k) {
  return s[static_cast<std::size_t>(k - 1)];
}
// k picks the modified pivot and j the variable, so entry (r, k) of E^T Z is ZValue(Z, n, k,
// rows[r]). With n = 4, k = 2, j = 3 it reads element 1 * 4 + 2 = 6.
double ZValue(std::span<const double> Z, int n, int k, int j) {
  return Z[static_cast<std::size_t>(k - 1) * n + (j - 1)];
}

struct Complex {
  double re = 0, im = 0;
};
Complex Times(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex Minus(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
// Division with the divisor's larger part as reference, so that no intermediate overflows.
Complex Over(Complex a, Complex b) {
  // Dividing 1 by 2i takes this branch: ratio 0, den 2, result 0 - 0.5i. A zero divisor would give
  // 0/0 in the branch below, so callers divide only by pivots already found to be above zero.
  if (std::fabs(b.re) < std::fabs(b.im)) {
    const double ratio = b.re / b.im, den = b.re * ratio + b.im;
    return {(a.re * ratio + a.im) / den, (a.im * ratio - a.re) / den};
  }
  const double ratio = b.im / b.re, den = b.re + b.im * ratio;
  return {(a.re + a.im * ratio) / den, (a.im - a.re * ratio) / den};
}
// The modulus the indicators use: one part alone when it is ten times the other.
double GuardedModulus(Complex z) {
  const double a = std::fabs(z.re), c = std::fabs(z.im);
  // With one part zero and the other not, one of the next two tests returns, so the root below
  // never divides by a zero part. For 3 + 4i it gives 3 * sqrt(16/9 + 1) = 5; for 11 + 1i the
  // shortcut gives 11 instead of about 11.05.
  if (a == 0.0 && c == 0.0) return 0.0;
  if (a > 10.0 * c) return a;
  if (c > 10.0 * a) return c;
  return a * std::sqrt((c / a) * (c / a) + 1.0);
}
double ExactModulus(Complex z) { return std::sqrt(z.re * z.re + z.im * z.im); }

struct ComplexMatrix {
  Matrix re, im;
  Complex Get(int r, int c) const { return {re(r, c), im(r, c)}; }
  void Set(int r, int c, Complex z) const {
    re(r, c) = z.re;
    im(r, c) = z.im;
  }
};

// The pivot sizes of a full elimination: steps 1..m-1 and the last diagonal. A search that stopped
// leaves a zero pivot.
void RecordPivot(SmallSystemVerdict& verdict, double size, bool first) {
  // A fresh verdict holds 0 for both sizes, so the first pivot must overwrite them; otherwise the
  // smallest would stay 0 and CorrectionAccepted would refuse every system.
  if (first || size < verdict.smallestPivot) verdict.smallestPivot = size;
  if (first || size > verdict.largestPivot) verdict.largestPivot = size;
}

}  // namespace

// Rows and columns stay where they are in F; only P and Q are permuted, and step s finds its pivot
// at F(P(s), Q(s)). Column 1 of W is not read, so the right-hand side may be filled in afterwards.
// PrepareRealCorrection handles m = 1 itself, as the indicator needs a 2 x 2 block.
void CORLU(int m, RealCorrectionWork work, SmallSystemVerdict& verdict) {
  verdict = SmallSystemVerdict{};
  const Matrix W{work.W, m}, F{work.F, m};
  for (int c = 1; c <= m; ++c)
    for (int r = 1; r <= m; ++r) F(r, c) = W(r, c + 1);
  for (int k = 1; k <= m; ++k) Item(work.P, k) = Item(work.Q, k) = k;
  auto P = [&](int k) -> int& { return Item(work.P, k); };
  auto Q = [&](int k) -> int& { return Item(work.Q, k); };
  double a11 = 0, a12 = 0, a21 = 0, a22 = 0;
  for (int s = 1; s <= m - 1; ++s) {
    // The last 2 x 2 block is taken before this step's search and elimination change it. The
    // indicator therefore depends on the order left by the earlier steps, not on the final swap.
    if (s == m - 1) {
      a11 = F(P(m - 1), Q(m - 1));
      a12 = F(P(m - 1), Q(m));
      a21 = F(P(m), Q(m - 1));
      a22 = F(P(m), Q(m));
    }
    double best = 0.0;
    int bestRow = 0, bestColumn = 0;
    for (int t = s; t <= m; ++t)
      for (int u = s; u <= m; ++u)
        if (std::fabs(F(P(t), Q(u))) > best) best = std::fabs(F(P(t), Q(u))), bestRow = t, bestColumn = u;
    // Reached when the remaining block holds nothing greater than zero, NaN entries included since
    // they fail the comparison. The recorded zero pivot and the untouched singular indicator both
    // lead to refusal.
    if (!(best > 0.0)) {
      RecordPivot(verdict, 0.0, s == 1);
      return;
    }
    std::swap(P(s), P(bestRow));
    std::swap(Q(s), Q(bestColumn));
    RecordPivot(verdict, best, s == 1);
    const double pivot = F(P(s), Q(s));
    for (int t = s + 1; t <= m; ++t) {
      // The multiplier is not stored. Column Q(s) below the pivot keeps its undivided entries, and
      // ApplyRealCorrection divides by the pivot when it carries the elimination over to the
      // right-hand side.
      const double ratio = F(P(t), Q(s)) / pivot;
      for (int u = s + 1; u <= m; ++u) F(P(t), Q(u)) = F(P(t), Q(u)) - ratio * F(P(s), Q(u));
    }
  }
  // The last diagonal has had no search of its own, so it is recorded here; it may be zero.
  RecordPivot(verdict, std::fabs(F(P(m), Q(m))), false);
  const double det = a11 * a22 - a12 * a21;
  // For the block 4, 1 / 2, 3 the determinant is 10 and the indicator 2 / 10 = 0.2. It grows as
  // the two products cancel; a zero determinant leaves the singular value in place.
  if (det != 0.0) verdict.indicator = std::fabs(a12 * a21 / det);
}

// The result depends on the factorisation alone, not on x', so substi prepares it once and reuses
// it for later solves with the same factors. The amounts v must be nonzero, since their inverses
// are taken.
void PrepareRealCorrection(std::span<const double> Z, RealCorrectionWork work, std::span<const double> v,
                           std::span<const int> rows, int n, int m, SmallSystemVerdict& verdict) {
  const Matrix W{work.W, m};
  for (int r = 1; r <= m; ++r)
    for (int k = 1; k <= m; ++k) W(r, k + 1) = ZValue(Z, n, k, Item(rows, r));
  for (int r = 1; r <= m; ++r) W(r, r + 1) = W(r, r + 1) - 1.0 / Item(v, r);
  if (m > 1) {
    CORLU(m, work, verdict);
    return;
  }
  verdict = SmallSystemVerdict{};
  const Matrix F{work.F, m};
  F(1, 1) = W(1, 2);
  Item(work.P, 1) = Item(work.Q, 1) = 1;
  // With v = 0.5 and a Z entry of 1.5 the system is 1.5 - 2 = -0.5 and the indicator 2 / 0.5 = 4:
  // it measures how far the two terms cancel.
  verdict.indicator = W(1, 2) == 0.0 ? kSingularIndicator : std::fabs((1.0 / Item(v, 1)) / W(1, 2));
  verdict.smallestPivot = verdict.largestPivot = std::fabs(W(1, 2));
}

bool CorrectionAccepted(double tolerance, int m, SmallSystemVerdict& verdict) {
  // The comparisons here are written so that a NaN refuses the correction.
  bool accepted = verdict.indicator <= tolerance;
  // Only the last 2 x 2 block speaks in the indicator: a small pivot earlier in the elimination, or
  // a zero one, refuses the correction as well.
  if (!(verdict.smallestPivot > 0.0)) {
    accepted = false;
    verdict.indicator = kSingularIndicator;
  } else if (m > 1 && !(verdict.smallestPivot >= verdict.largestPivot / tolerance)) {
    // The tolerance also bounds the spread of the pivots. At 1e6 with a largest pivot of 2, a
    // smallest of 1e-6 lies below the limit 2e-6; the indicator is then raised to the ratio 2e6,
    // so that the reported number explains the refusal.
    accepted = false;
    const double ratio = verdict.largestPivot / verdict.smallestPivot;
    if (!(verdict.indicator >= ratio)) verdict.indicator = ratio;
  }
  return accepted;
}

namespace {

// Whether a correction left a solution: not when every corrected value lies below `share` of the
// largest correction. `lost` gets their ratio (the singular indicator when nothing is left).
bool SolutionKept(double largestCorrection, double largestValue, double share, double& lost) {
  // With a largest correction of 1e6 and a share of 1e-12 the limit is 1e-6: a largest value of
  // 1e-7 is refused and lost becomes 1e13.
  if (largestCorrection == 0.0 || largestValue >= share * largestCorrection) return true;
  lost = largestValue > 0.0 ? std::fmin(largestCorrection / largestValue, kSingularIndicator) : kSingularIndicator;
  return false;
}

}  // namespace

// Needs the factors and permutations of an accepted system, whose pivots are all nonzero. It
// writes only column 1 of W, y and x, so the same factors serve the next solve. The loss is judged
// after x has changed: on false the caller must solve again or discard x.
bool ApplyRealCorrection(std::span<double> x, std::span<const double> Z, RealCorrectionWork work,
                         std::span<const int> rows, int n, int m, std::span<const int> variables, double& lost) {
  const Matrix W{work.W, m}, F{work.F, m};
  auto P = [&](int k) { return Item(work.P, k); };
  auto Q = [&](int k) { return Item(work.Q, k); };
  for (int r = 1; r <= m; ++r) W(r, 1) = x[static_cast<std::size_t>(Item(rows, r) - 1)];
  for (int s = 1; s <= m - 1; ++s) {
    const double ratio = W(P(s), 1) / F(P(s), Q(s));
    for (int t = s + 1; t <= m; ++t) W(P(t), 1) = W(P(t), 1) - ratio * F(P(t), Q(s));
  }
  for (int s = m; s >= 1; --s) {
    double sum = W(P(s), 1);
    for (int u = s + 1; u <= m; ++u) sum -= F(P(s), Q(u)) * Item(work.y, Q(u));
    // Storing under Q(s) undoes the column permutation, so y(k) belongs to column k of Z in the
    // sum below.
    Item(work.y, Q(s)) = sum / F(P(s), Q(s));
  }
  double largestCorrection = 0.0, largestValue = 0.0;
  for (int j : variables) {
    double sum = 0.0;
    for (int k = 1; k <= m; ++k) sum += ZValue(Z, n, k, j) * Item(work.y, k);
    double& xj = x[static_cast<std::size_t>(j - 1)];
    // A zero sum would make the ratio test divide by zero. After taking off 1e12, a remainder of
    // 1e-3 (ratio 1e-15) becomes 0, while 1e-2 (ratio 1e-14) stays.
    if (sum != 0.0) {
      xj -= sum;
      if (std::fabs(xj / sum) < kCancellation) xj = 0.0;
    }
    // fmax passes over a NaN, so a NaN component is not caught here; substi tests the solution for
    // finiteness afterwards.
    largestCorrection = std::fmax(largestCorrection, std::fabs(sum));
    largestValue = std::fmax(largestValue, std::fabs(xj));
  }
  return SolutionKept(largestCorrection, largestValue, kLostSolution, lost);
}

// The trace scope carries the given routine name, so substi can report a refusal of its cached
// correction under "correctd" without calling that function.
void RefuseCorrection(const char* routine, double indicator, int m) {
  ERRCOM.conditionIndicator = indicator;
  ERRCOM.perturbationCount = m;
  ERRCOM.singularPosition = std::abs(ERRCOM.singularPosition);
  TraceScope trace(routine);
  ERRMSG(kSolutionRefused, kIllConditioned, " ");
}

void RefuseNonFiniteSolution(int pivoting, int modifiedCount) {
  ERRCOM.perturbationCount = pivoting != 0 ? 0 : modifiedCount;
  // singularPosition names the first enlarged pivot; with none to blame, a value left by an
  // earlier factorisation must not appear in the diagnosis.
  if (ERRCOM.perturbationCount == 0) ERRCOM.singularPosition = 0;
  ERRCOM.conditionIndicator = kSingularIndicator;
  ERRC(kSolutionRefused, kIllConditioned);
}

// Does in one call what substi does in separate steps around its cache; x is untouched until the
// small system has been accepted.
bool correctd(double tolerance, std::span<double> x, std::span<const double> Z, RealCorrectionWork work,
              std::span<const double> v, std::span<const int> rows, int n, int m, std::span<const int> variables) {
  SmallSystemVerdict verdict;
  PrepareRealCorrection(Z, work, v, rows, n, m, verdict);
  if (!CorrectionAccepted(tolerance, m, verdict)) {
    RefuseCorrection("correctd", verdict.indicator, m);
    return false;
  }
  double lost = 0.0;
  if (!ApplyRealCorrection(x, Z, work, rows, n, m, variables, lost)) {
    RefuseCorrection("correctd", lost, m);
    return false;
  }
  return true;
}

// Follows CORLU step by step, including the undivided entries below each pivot, which ccorr relies
// on in its forward sweep.
void CCORRD(int m, ComplexCorrectionWork work, SmallSystemVerdict& verdict) {
  verdict = SmallSystemVerdict{};
  const ComplexMatrix W{{work.WRe, m}, {work.WIm, m}}, F{{work.FRe, m}, {work.FIm, m}};
  for (int c = 1; c <= m; ++c)
    for (int r = 1; r <= m; ++r) F.Set(r, c, W.Get(r, c + 1));
  for (int k = 1; k <= m; ++k) Item(work.P, k) = Item(work.Q, k) = k;
  auto P = [&](int k) -> int& { return Item(work.P, k); };
  auto Q = [&](int k) -> int& { return Item(work.Q, k); };
  Complex a11, a12, a21, a22;
  for (int s = 1; s <= m - 1; ++s) {
    if (s == m - 1) {
      a11 = F.Get(P(m - 1), Q(m - 1));
      a12 = F.Get(P(m - 1), Q(m));
      a21 = F.Get(P(m), Q(m - 1));
      a22 = F.Get(P(m), Q(m));
    }
    double best = 0.0;
    int bestRow = 0, bestColumn = 0;
    for (int t = s; t <= m; ++t)
      for (int u = s; u <= m; ++u)
        if (const double size = ExactModulus(F.Get(P(t), Q(u))); size > best) best = size, bestRow = t, bestColumn = u;
    if (!(best > 0.0)) {
      RecordPivot(verdict, 0.0, s == 1);
      return;
    }
    std::swap(P(s), P(bestRow));
    std::swap(Q(s), Q(bestColumn));
    RecordPivot(verdict, best, s == 1);
    const Complex pivot = F.Get(P(s), Q(s));
    for (int t = s + 1; t <= m; ++t) {
      const Complex ratio = Over(F.Get(P(t), Q(s)), pivot);
      for (int u = s + 1; u <= m; ++u) F.Set(P(t), Q(u), Minus(F.Get(P(t), Q(u)), Times(ratio, F.Get(P(s), Q(u)))));
    }
  }
  RecordPivot(verdict, ExactModulus(F.Get(P(m), Q(m))), false);
  const Complex p = Times(a11, a22);
  const Complex det = Minus(p, Times(a12, a21));
  // The numerator is a11 a22, where CORLU uses a12 a21. The products differ by the determinant, so
  // the two ratios lie within about 1 of each other.
  if (det.re != 0.0 || det.im != 0.0) verdict.indicator = GuardedModulus(p) / GuardedModulus(det);
}

bool ccorr(double tolerance, std::span<double> xRe, std::span<double> xIm, std::span<const double> ZRe,
           std::span<const double> ZIm, ComplexCorrectionWork work, std::span<const double> v,
           std::span<const int> rows, int n, int m) {
  const ComplexMatrix W{{work.WRe, m}, {work.WIm, m}}, F{{work.FRe, m}, {work.FIm, m}};
  auto Zk = [&](int k, int j) { return Complex{ZValue(ZRe, n, k, j), ZValue(ZIm, n, k, j)}; };
  for (int r = 1; r <= m; ++r) {
    for (int k = 1; k <= m; ++k) W.Set(r, k + 1, Zk(k, Item(rows, r)));
    const std::size_t i = static_cast<std::size_t>(Item(rows, r) - 1);
    // Nothing is cached in the complex form: each call fills the right-hand side together with the
    // system and factorises again.
    W.Set(r, 1, {xRe[i], xIm[i]});
  }
  // The enlargements are real, so only the real part of the diagonal changes.
  for (int r = 1; r <= m; ++r) W.re(r, r + 1) = W.re(r, r + 1) - 1.0 / Item(v, r);
  SmallSystemVerdict verdict;
  if (m > 1) {
    CCORRD(m, work, verdict);
  } else {
    F.Set(1, 1, W.Get(1, 2));
    Item(work.P, 1) = Item(work.Q, 1) = 1;
    const double modulus = GuardedModulus(W.Get(1, 2));
    verdict.indicator = modulus == 0.0 ? kSingularIndicator : std::fabs(1.0 / (modulus * Item(v, 1)));
    verdict.smallestPivot = verdict.largestPivot = ExactModulus(W.Get(1, 2));
  }
  if (!CorrectionAccepted(tolerance, m, verdict)) {
    RefuseCorrection("ccorr", verdict.indicator, m);
    return false;
  }
  auto P = [&](int k) { return Item(work.P, k); };
  auto Q = [&](int k) { return Item(work.Q, k); };
  for (int s = 1; s <= m - 1; ++s) {
    const Complex ratio = Over(W.Get(P(s), 1), F.Get(P(s), Q(s)));
    for (int t = s + 1; t <= m; ++t) W.Set(P(t), 1, Minus(W.Get(P(t), 1), Times(ratio, F.Get(P(t), Q(s)))));
  }
  for (int s = m; s >= 1; --s) {
    Complex sum = W.Get(P(s), 1);
    for (int u = s + 1; u <= m; ++u)
      sum = Minus(sum, Times(F.Get(P(s), Q(u)), {Item(work.yRe, Q(u)), Item(work.yIm, Q(u))}));
    const Complex y = Over(sum, F.Get(P(s), Q(s)));
    Item(work.yRe, Q(s)) = y.re;
    Item(work.yIm, Q(s)) = y.im;
  }
  double largestCorrection = 0.0, largestValue = 0.0;
  for (int j = 1; j <= n; ++j) {
    Complex sum;
    for (int k = 1; k <= m; ++k) {
      const Complex t = Times(Zk(k, j), {Item(work.yRe, k), Item(work.yIm, k)});
      sum.re += t.re;
      sum.im += t.im;
    }
    const std::size_t i = static_cast<std::size_t>(j - 1);
    // Each part is tested against its own sum, so an imaginary part that is pure rounding is
    // cleared even when the real part is large.
    if (sum.re != 0.0) {
      xRe[i] -= sum.re;
      if (std::fabs(xRe[i] / sum.re) < kCancellation) xRe[i] = 0.0;
    }
    if (sum.im != 0.0) {
      xIm[i] -= sum.im;
      if (std::fabs(xIm[i] / sum.im) < kCancellation) xIm[i] = 0.0;
    }
    // Sizes are taken as the larger of the two parts, for corrections and values alike, so that
    // their ratio compares like with like.
    largestCorrection = std::fmax(largestCorrection, std::fmax(std::fabs(sum.re), std::fabs(sum.im)));
    largestValue = std::fmax(largestValue, std::fmax(std::fabs(xRe[i]), std::fabs(xIm[i])));
  }
  double lost = 0.0;
  if (!SolutionKept(largestCorrection, largestValue, kLostAcSolution, lost)) {
    RefuseCorrection("ccorr", lost, m);
    return false;
  }
  return true;
}

}  // namespace tirmex
