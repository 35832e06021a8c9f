// The complex LU of the AC matrix in place: the fixed-order factorisation of the whole system with
// enlarged small pivots and its solves (plain and transposed) with the correction over them; dynamic
// pivoting with deferrals and a row-interchanging tail and its solves; the determinant as a
// normalised mantissa and a decimal exponent; the factorisation statistics.
#include <cfloat>
#include <climits>
#include <cmath>
#include <string_view>
#include <utility>

#include "engine/frame/errors.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/sparse/dynamic_factorisation.hpp"
#include "engine/sparse/pivot_chains.hpp"
#include "engine/sparse/pivot_correction.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/sparse/sparse.hpp"

namespace tirmex {
namespace {

constexpr int kSingularCorrectionSpace = 957;
constexpr int kPivotingSpace = 959;
constexpr int kIllConditionedPivot = 626;
constexpr int kSingularPivot = 627;
constexpr int kSingularSolve = 651;
// CLUPIV's and ComplexDeterminant's error by local index.
enum PivotError { kUndeterminedVariable = 1 };  // 626 or 627: the pivot of a variable is refused
// CSUBLK's error by local index.
enum CsublkError { kNoSolution = 1 };  // 651
// cmplxsub's error by local index.
enum CmplxsubError { kNoRoomForCorrection = 1 };  // 957: the modified pivots' correction
// cmplxlu's error by local index.
enum CmplxluError { kNoRoomForPivoting = 1 };  // 959: the factors cannot grow
constexpr int kPollInterval = 100;  // pivot steps between two polls in interactive runs
constexpr double kZeroPivotShare = 0.001;  // a zero pivot gets this share of its row's largest U entry
constexpr double kSmallPivotGrowth = 1000.0;

ComplexCoefMatrixRecord& Y() { return ComplexCoefMatrix; }

struct Cx {
  double re = 0, im = 0;
};
// The larger of two values, a NaN giving way to the other as in fmax, without a library call.
double Larger(double a, double b) { return a < b || std::isnan(a) ? b : a; }
// Sizes are the larger of the two parts, everywhere but the diagonal test of dynamic pivoting.
double Size(Cx a) { return Larger(std::fabs(a.re), std::fabs(a.im)); }
bool IsZero(Cx a) { return a.re == 0.0 && a.im == 0.0; }
Cx Times(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Cx Minus(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
// A divisor b as the quotients by it read it: b and |b|^2. Only where |b|^2 leaves the range of
// normal numbers (a part of b beyond about 1e154 or below 1e-154), which would make a quotient
// infinite or zero, b is first scaled by a power of two, and each quotient is scaled back.
PivotDivisor DivisorBeyondRange(Cx b, double d) {
  if (IsZero(b) || !std::isfinite(Size(b))) return {b.re, b.im, d, 0};
  const int e = std::ilogb(Size(b));
  const double re = std::ldexp(b.re, -e), im = std::ldexp(b.im, -e);
  return {re, im, re * re + im * im, e};
}
[[gnu::always_inline]] inline PivotDivisor DivisorOf(Cx b) {
  const double d = b.re * b.re + b.im * b.im;
  if (d >= DBL_MIN && d <= DBL_MAX) [[likely]]
    return {b.re, b.im, d, 0};
  return DivisorBeyondRange(b, d);
}
// a conj(b) / |b|^2, divided and not multiplied by a reciprocal: the factors depend on this form
// to the last bit. A reciprocal rounds twice, so that a pivot divided by itself is no longer 1 and
// an exact zero of the solution (the voltage of a port a source holds) comes out as rounding noise.
[[gnu::always_inline]] inline Cx DividedBy(Cx a, const PivotDivisor& b) {
  const Cx q{(a.re * b.re + a.im * b.im) / b.square, (a.im * b.re - a.re * b.im) / b.square};
  return b.scale == 0 ? q : Cx{std::ldexp(q.re, -b.scale), std::ldexp(q.im, -b.scale)};
}
Cx Over(Cx a, Cx b) { return DividedBy(a, DivisorOf(b)); }

Cx At(int p) { return {Y().realPart(p), Y().imagPart(p)}; }
void Put(int p, Cx v) {
  Y().realPart(p) = v.re;
  Y().imagPart(p) = v.im;
}
Cx Work(int c) { return {Y().workReal(c), Y().workImag(c)}; }
void PutWork(int c, Cx v) {
  Y().workReal(c) = v.re;
  Y().workImag(c) = v.im;
}
Cx Element(std::span<const double> re, std::span<const double> im, int v) {
  const std::size_t i = static_cast<std::size_t>(v - 1);
  return {re[i], im[i]};
}
void SetElement(std::span<double> re, std::span<double> im, int v, Cx value) {
  const std::size_t i = static_cast<std::size_t>(v - 1);
  re[i] = value.re;
  im[i] = value.im;
}

int DiagonalPosition(int row) { return (*Y().sortedPosition)((*Y().diagonalIndex)(row)); }

int FindInChain(int r, int c) { return FindInChain(Y(), r, c); }

void ReportVariable(const char* routine, int number, int variable) {
  char name[81] = {};
  const int length = FrameLink.SystemVariableName(variable, name);
  TraceScope trace(routine);
  ERRMSG(kUndeterminedVariable, number,
         std::string_view(name, static_cast<std::size_t>(length > 0 && length <= 80 ? length : 0)));
}

// Single precision as the tail's comparisons see it; beyond its range a size is infinite.
float Single(double size) { return size > FLT_MAX ? HUGE_VALF : static_cast<float>(size); }

// The complex matrix as the elimination of dynamic pivoting sees it.
struct ComplexStore {
  using Value = Cx;
  using Chains = ComplexCoefMatrixRecord;
  static constexpr bool kRefusesZeroPivot = true;  // it is never divided by
  static constexpr bool kSkipsZeroFactor = true;
  static constexpr bool kPollsSteps = false;
  static constexpr int kPolledOrder = 0;

  Chains& chains() const { return Y(); }
  Cx At(int p) const { return tirmex::At(p); }
  void Put(int p, Cx v) const { tirmex::Put(p, v); }
  static double Size(Cx v) { return tirmex::Size(v); }
  // The exact modulus without forming its square, which leaves the range for parts beyond 1e154 or
  // below 1e-154: an infinite square passed any diagonal, however small against its row.
  static double Modulus(Cx v) { return std::hypot(v.re, v.im); }
  static bool IsZero(Cx v) { return tirmex::IsZero(v); }
  static Cx Over(Cx a, Cx b) { return tirmex::Over(a, b); }
  static Cx Times(Cx a, Cx b) { return tirmex::Times(a, b); }
  static Cx Minus(Cx a, Cx b) { return tirmex::Minus(a, b); }
  // An empty row stays empty through the eliminations: its weight never decides anything.
  static double Scale(double largest) { return largest > 0.0 ? 1.0 / largest : 0.0; }
  // Single precision as the tail's comparisons see it.
  static double Rank(double size) { return Single(size); }
  static bool StopRequested() { return false; }
  // The solve tells a zero last pivot.
  bool LastStep(int row, int column) const {
    Y().pivotPosition(row) = FindInChain(row, column);
    return true;
  }
  void RecordPivot(int row, int p) const { Y().pivotPosition(row) = p; }
  bool HasLinkSpace() const { return ComplexHasLinkSpace(); }
  int Insert(int row, int column) const { return ComplexInsertFillEntry(row, column); }
  RunArray<double>& scale() const { return Y().workReal; }
  RunArray<double>& quality() const { return Y().workImag; }
  RunArray<int>& mark() const { return Y().workList1; }  // -1 eliminated, a position while a column of the pivot row
  RunArray<int>& recorded() const { return Y().workList2; }  // the columns of the pivot row
  RunArray<int>& second() const { return Y().workList3; }    // the structure completion's marks
};

bool VectorsHold(std::span<const double> a, std::span<const double> b, std::span<double> c, std::span<double> d,
                 int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  return a.size() >= size && b.size() >= size && c.size() >= size && d.size() >= size;
}

// The correction arrays for m modified pivots; false when they cannot grow.
bool CorrectionArraysFor(int m) {
  ComplexCoefMatrixRecord& y = Y();
  if (m <= y.correctionCapacity) return true;
  const long mm = m, n = y.order;
  if (!y.WRe.Resize(mm * (mm + 1)) || !y.WIm.Resize(mm * (mm + 1)) || !y.FRe.Resize(mm * mm) ||
      !y.FIm.Resize(mm * mm) || !y.ZRe.Resize(mm * n) || !y.ZIm.Resize(mm * n) || !y.correctionRows.Resize(mm) ||
      !y.correctionColumns.Resize(mm))
    return false;
  y.correctionCapacity = m;
  return true;
}

// Removes the modified pivots' effect from x: one unit solve per modified pivot, then the small system.
bool CorrectSolution(std::span<double> xRe, std::span<double> xIm, int transposed) {
  ComplexCoefMatrixRecord& y = Y();
  const int m = y.modifiedCount, n = y.order;
  if (!CorrectionArraysFor(m)) return TraceErrorExit("cmplxsub", kNoRoomForCorrection, kSingularCorrectionSpace);
  for (int k = 1; k <= m; ++k) {
    for (int v = 1; v <= n; ++v) y.workReal(v) = y.workImag(v) = 0.0;
    y.workReal(y.modifiedVariable(k)) = 1.0;
    const long first = static_cast<long>(k - 1) * n;
    CSLUSB(y.workReal.Stretch(1, n), y.workImag.Stretch(1, n), y.ZRe.Stretch(first, n), y.ZIm.Stretch(first, n),
           transposed);
  }
  const long mm = m;
  const ComplexCorrectionWork work = {y.WRe.Stretch(0, mm * (mm + 1)), y.WIm.Stretch(0, mm * (mm + 1)),
                                      y.FRe.Stretch(0, mm * mm),       y.FIm.Stretch(0, mm * mm),
                                      y.workReal.Stretch(1, m),        y.workImag.Stretch(1, m),
                                      y.correctionRows.Stretch(0, m),  y.correctionColumns.Stretch(0, m)};
  if (!ccorr(y.correctionTolerance, xRe, xIm, y.ZRe.Stretch(0, mm * n), y.ZIm.Stretch(0, mm * n), work,
             y.modifiedValue.Stretch(1, m), y.modifiedVariable.Stretch(1, m), n, m))
    return TraceErrorExit("cmplxsub", 0, 0);
  return true;
}

}  // namespace

bool CLUFAC(double pivotTolerance, int& modifiedPivots) {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order;
  // The pattern's arrays were checked against one another when the matrix was allocated (the sorted
  // columns with them), so the elimination walks them unchecked.
  double* const re = y.realPart.Data();
  double* const im = y.imagPart.Data();
  double* const workRe = y.workReal.Data();
  double* const workIm = y.workImag.Data();
  PivotDivisor* const divisors = y.pivotDivisors.Data();
  const int* const rowStart = y.rowStart.Data();
  const int* const column = y.columnIndex.Data();
  const int* const sorted = y.sortedPosition->Data();
  const int* const sortedColumn = y.sortedColumn.Data();
  const int* const diagonal = y.diagonalIndex->Data();
  const int* const order = y.pivotOrder.Data();
  int nextPoll = ECHOON() != 0 ? kPollInterval : n + kPollInterval;
  modifiedPivots = 0;
  for (int k = 1; k <= n; ++k) {
    const int i = order[k];
    if (k == nextPoll) {
      int aborted = 0;
      if (REQSTP(-1, aborted) || aborted != 0) return false;
      nextPoll += kPollInterval;
    }
    const int rowFirst = rowStart[i], rowEnd = rowStart[i + 1];
    for (int p = rowFirst; p < rowEnd; ++p) {
      workRe[column[p]] = re[p];
      workIm[column[p]] = im[p];
    }
    const int diagonalAt = diagonal[i];
    if (k > 1) {
      for (int q = rowFirst; q < diagonalAt; ++q) {
        const int j = sortedColumn[q];
        const Cx w{workRe[j], workIm[j]};
        if (IsZero(w)) continue;
        // The multiplier w / U(j, j), through the divisor that row j's step kept.
        const Cx l = DividedBy(w, divisors[j]);
        workRe[j] = l.re;
        workIm[j] = l.im;
        const int uEnd = rowStart[j + 1];
        for (int u = diagonal[j] + 1; u < uEnd; ++u) {
          const int c = sortedColumn[u], position = sorted[u];
          const Cx updated = Minus(Cx{workRe[c], workIm[c]}, Times(l, Cx{re[position], im[position]}));
          workRe[c] = updated.re;
          workIm[c] = updated.im;
        }
      }
    }
    for (int p = rowFirst; p < rowEnd; ++p) {
      re[p] = workRe[column[p]];
      im[p] = workIm[column[p]];
    }
    double r = 0.0;
    for (int q = diagonalAt + 1; q < rowEnd; ++q) {
      const int c = sortedColumn[q];
      r = Larger(r, Size(Cx{workRe[c], workIm[c]}));
    }
    const int pivotAt = sorted[diagonalAt];
    Cx d{workRe[i], workIm[i]};
    const bool accepted = !IsZero(d) && r * pivotTolerance <= Size(d);
    if (!accepted) {
      const double v = IsZero(d) ? (r == 0.0 ? 1.0 : kZeroPivotShare * r) : r * kSmallPivotGrowth * pivotTolerance;
      // Enlarged, not refused: the solves correct for it.
      if (modifiedPivots == 0) ERRCOM.singularPosition = i;
      ++modifiedPivots;
      y.modifiedValue(modifiedPivots) = v;
      y.modifiedVariable(modifiedPivots) = i;
      re[pivotAt] += v;
      d.re += v;
    }
    // From the pivot as it stands in the factors (d is what was just gathered there).
    divisors[i] = DivisorOf(d);
  }
  LUFACS();
  return true;
}

ComplexStep CLUPIV(double pivotTolerance, int& restart, int& errorCode) {
  errorCode = 0;
  ComplexCoefMatrixRecord& y = Y();
  DynamicFactorisation<ComplexStore> factorisation(ComplexStore{}, pivotTolerance, y.order, y.deferredCount);
  int interchanges = 0, errorColumn = 0;
  if (factorisation.Run(restart, interchanges, errorCode, errorColumn) == PivotingStep::kShortOfRoom) {
    LUFACS();
    return ComplexStep::kShortOfRoom;
  }
  if (errorCode == kNoPivotingError)
    y.interchangeCount = interchanges;
  else if (errorCode != kPivotGrowthFailed)
    ReportVariable("CLUPIV", errorCode == kPivotIllConditioned ? kIllConditionedPivot : kSingularPivot, errorColumn);
  LUFACS();
  return ComplexStep::kFinished;
}

namespace {

// The two sweeps of the fixed-order solve over the rows' L and U stretches; the transposed system
// reads every a(i, j) at its partner's position, a(j, i).
template <bool kTransposed>
void SolveFixedOrder(const double* br, const double* bi, double* xr, double* xi) {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order;
  // Unchecked walks as in CLUFAC; the vectors hold n values (cmplxsub checks them).
  const double* const re = y.realPart.Data();
  const double* const im = y.imagPart.Data();
  const PivotDivisor* const divisors = y.pivotDivisors.Data();
  const SolveRow* const rows = y.solveRows.Data();
  const SolveEntry* const entries = y.solveEntries.Data();
  // Subtracts x[j] a over a stretch of entries from sum.
  const auto reduce = [&](Cx sum, int first, int end) {
    for (int q = first; q < end; ++q) {
      const SolveEntry& e = entries[q];
      const int p = kTransposed ? e.mirror : e.position;
      if (kTransposed && p == 0) continue;  // no partner: a zero coefficient
      sum = Minus(sum, Times(Cx{xr[e.column - 1], xi[e.column - 1]}, Cx{re[p], im[p]}));
    }
    return sum;
  };
  const auto divide = [&](Cx sum, int i) { return DividedBy(sum, divisors[i]); };
  for (int k = 1; k <= n; ++k) {
    const SolveRow& row = rows[k];
    const int i = row.row;
    Cx x = reduce(Cx{br[i - 1], bi[i - 1]}, row.lowerFirst, row.upperFirst);
    if (kTransposed) x = divide(x, i);
    xr[i - 1] = x.re;
    xi[i - 1] = x.im;
  }
  for (int k = n; k >= 1; --k) {
    const SolveRow& row = rows[k];
    const int i = row.row;
    Cx x = reduce(Cx{xr[i - 1], xi[i - 1]}, row.upperFirst, row.end);
    if (!kTransposed) x = divide(x, i);
    xr[i - 1] = x.re;
    xi[i - 1] = x.im;
  }
}

}  // namespace

bool CSLUSB(std::span<const double> bRe, std::span<const double> bIm, std::span<double> xRe, std::span<double> xIm,
            int transposed) {
  if (transposed != 0)
    SolveFixedOrder<true>(bRe.data(), bIm.data(), xRe.data(), xIm.data());
  else
    SolveFixedOrder<false>(bRe.data(), bIm.data(), xRe.data(), xIm.data());
  SUBCNT();
  return true;
}

namespace {

// L U x = b over the pivot order; false at a zero pivot.
bool SolvePlain(std::span<double> xRe, std::span<double> xIm) {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order;
  RunArray<int>& done = y.workList4;
  for (int k = 1; k <= n; ++k) {
    const int r = y.rowOrder(k);
    Cx sum = Work(r);
    for (int p = y.rowHead(r); p != 0; p = y.link(p))
      if (const int j = y.columnIndex(p); done(j) != 0) sum = Minus(sum, Times(Element(xRe, xIm, j), At(p)));
    const int c = y.pivotOrder(k);
    SetElement(xRe, xIm, c, sum);
    done(c) = 1;
  }
  for (int k = n; k >= 1; --k) {
    const int c = y.pivotOrder(k), r = y.rowOrder(k);
    Cx sum = Element(xRe, xIm, c), pivot;
    for (int p = y.rowHead(r); p != 0; p = y.link(p)) {
      const int j = y.columnIndex(p);
      if (j == c)
        pivot = At(p);
      else if (done(j) == 0)
        sum = Minus(sum, Times(Element(xRe, xIm, j), At(p)));
    }
    if (IsZero(pivot)) return false;
    done(c) = 0;
    SetElement(xRe, xIm, c, Over(sum, pivot));
  }
  return true;
}

// (L U)^T x = b through the work vectors S; false at a zero pivot.
bool SolveTransposed(std::span<double> xRe, std::span<double> xIm) {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order;
  RunArray<int>& done = y.workList4;
  for (int k = 1; k <= n; ++k) {
    const int v = y.pivotOrder(k), r = y.rowOrder(k);
    done(v) = 1;
    const int at = y.pivotPosition(r);
    const Cx pivot = at == 0 ? Cx{} : At(at);
    if (IsZero(pivot)) return false;
    const Cx s = Over(Work(v), pivot);
    PutWork(v, s);
    if (k == n) continue;
    for (int p = y.rowHead(r); p != 0; p = y.link(p))
      if (const int j = y.columnIndex(p); done(j) == 0) PutWork(j, Minus(Work(j), Times(s, At(p))));
  }
  for (int k = n; k >= 1; --k) {
    const int v = y.pivotOrder(k);
    done(v) = 0;
    if (k == 1) continue;
    for (int p = y.rowHead(y.rowOrder(k)); p != 0; p = y.link(p))
      if (const int j = y.columnIndex(p); done(j) != 0) PutWork(j, Minus(Work(j), Times(Work(v), At(p))));
  }
  for (int k = 1; k <= n; ++k) SetElement(xRe, xIm, y.rowOrder(k), Work(y.pivotOrder(k)));
  return true;
}

}  // namespace

bool CSUBLK(std::span<const double> bRe, std::span<const double> bIm, std::span<double> xRe, std::span<double> xIm,
            int transposed) {
  ComplexCoefMatrixRecord& y = Y();
  RunArray<int>& done = y.workList4;
  // The work vectors hold b for the plain solve and S for the transposed one.
  for (int v = 1; v <= y.order; ++v) {
    done(v) = 0;
    PutWork(v, Element(bRe, bIm, v));
  }
  const bool solved = transposed == 0 ? SolvePlain(xRe, xIm) : SolveTransposed(xRe, xIm);
  if (!solved) {
    TraceScope trace("CSUBLK");
    ERRMSG(kNoSolution, kSingularSolve, " ");
  }
  SUBCNT();
  return solved;
}

bool ComplexHasLinkSpace() {
  const ComplexCoefMatrixRecord& y = Y();
  return static_cast<long>(y.nextFree) + 2L * y.order <= y.capacity;
}

int ComplexInsertFillEntry(const int& row, const int& column) {
  return InsertChainEntry(Y(), row, column, IncreaseComplexMatrixSize, [](int at) { Put(at, Cx{}); });
}

int cmplxlu(int& modifiedPivots) {
  TraceEnter("cmplxlu");
  ComplexCoefMatrixRecord& y = Y();
  modifiedPivots = 0;
  if (!y.realPart.Exists() || y.order == 0) {
    TraceEnter("cmplxlu");
    return 1;
  }
  if (y.pivoting == 0) {
    int count = 0;
    if (!CLUFAC(y.pivotTolerance, count)) {
      y.modifiedCount = 0;
      return TraceErrorExit("cmplxlu", 0, 0);
    }
    y.modifiedCount = count;
    modifiedPivots = count;
    TraceEnter("cmplxlu");
    return 1;
  }
  int restart = 1;
  for (;;) {
    int errorCode = 0;
    const ComplexStep step = CLUPIV(y.pivotTolerance, restart, errorCode);
    if (errorCode == kPivotGrowthFailed) return TraceErrorExit("cmplxlu", kNoRoomForPivoting, kPivotingSpace);
    if (errorCode != 0) return TraceErrorExit("cmplxlu", 0, 0);
    if (step == ComplexStep::kFinished) break;
    if (IncreaseComplexMatrixSize() < 0) return TraceErrorExit("cmplxlu", kNoRoomForPivoting, kPivotingSpace);
  }
  if (y.interchangeCount > y.maxInterchanges) y.maxInterchanges = y.interchangeCount;
  TraceEnter("cmplxlu");
  return 1;
}

int cmplxsub(std::span<const double> bRe, std::span<const double> bIm, std::span<double> xRe, std::span<double> xIm,
             const int& transposed) {
  TraceEnter("cmplxsub");
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order;
  if (!y.realPart.Exists() || n == 0) {
    TraceEnter("cmplxsub");
    return 1;
  }
  if (!VectorsHold(bRe, bIm, xRe, xIm, n)) return TraceErrorExit("cmplxsub", 0, 0);
  if (y.pivoting != 0) {
    if (!CSUBLK(bRe, bIm, xRe, xIm, transposed)) return TraceErrorExit("cmplxsub", 0, 0);
  } else {
    CSLUSB(bRe, bIm, xRe, xIm, transposed);
    if (y.modifiedCount > 0 && !CorrectSolution(xRe, xIm, transposed)) return 0;
  }
  // Finite data that solve to a non-finite answer come from a matrix too near singular to trust.
  const auto finite = [n](std::span<const double> v) {
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(v[static_cast<std::size_t>(i)])) return false;
    return true;
  };
  if (!(finite(xRe) && finite(xIm)) && finite(bRe) && finite(bIm)) {
    RefuseNonFiniteSolution(y.pivoting, y.modifiedCount);
    return TraceErrorExit("cmplxsub", 0, 0);
  }
  TraceEnter("cmplxsub");
  return 1;
}

void CPXMUL(const double& aRe, const double& aIm, const double& bRe, const double& bIm, double& pRe, double& pIm,
            int& exponent) {
  auto normalise = [&exponent](Cx v) {
    const double size = Size(v);
    if (!(size > 0.0) || !std::isfinite(size)) return v;
    const int e = static_cast<int>(std::trunc(std::log10(size)));
    exponent += e;
    // In two halves, so that the factor of a subnormal operand stays finite.
    const double half = std::pow(10.0, -(e / 2)), rest = std::pow(10.0, -(e - e / 2));
    return Cx{v.re * half * rest, v.im * half * rest};
  };
  const Cx a = normalise({aRe, aIm});
  const Cx b = normalise({bRe, bIm});
  const Cx product = Times(a, b);
  pRe = product.re;
  pIm = product.im;
}

int ComplexDeterminant(double& detRe, double& detIm, int& exponent) {
  ComplexCoefMatrixRecord& y = Y();
  const int n = y.order;
  detRe = 1.0;
  detIm = 0.0;
  if (!y.realPart.Exists() || n == 0) return 1;
  // The pivots as they stand in the factors: an enlarged one with its enlargement, one beyond the
  // range at its own size (its divisor holds it scaled).
  auto pivotOf = [&y](int i) { return y.pivoting != 0 ? y.pivotPosition(i) : DiagonalPosition(i); };
  // A zero pivot has no decimal exponent: the matrix is singular and has no determinant to give.
  for (int i = 1; i <= n; ++i)
    if (const int at = pivotOf(i); at == 0 || IsZero(At(at))) {
      detRe = detIm = 0.0;
      ReportVariable("ComplexDeterminant", kSingularPivot, at == 0 ? i : y.columnIndex(at));
      return 0;
    }
  const Cx first = At(pivotOf(1));
  detRe = first.re;
  detIm = first.im;
  for (int i = 2; i <= n; ++i) {
    const Cx pivot = At(pivotOf(i));
    CPXMUL(detRe, detIm, pivot.re, pivot.im, detRe, detIm, exponent);
  }
  if (y.pivoting != 0 && y.interchangeCount % 2 != 0) {
    detRe = -detRe;
    detIm = -detIm;
  }
  return 1;
}

void ComplexLUStatistics(int& operations, int& squares, int& sum, int& deferred, int& interchanges) {
  ComplexCoefMatrixRecord& y = Y();
  operations = squares = sum = 0;
  deferred = y.deferredCount;
  interchanges = y.maxInterchanges;
  if (y.pivoting == 0 || !y.realPart.Exists()) return;
  const int n = y.order;
  RunArray<int>& eliminated = y.workList5;
  for (int v = 1; v <= n; ++v) eliminated(v) = 0;
  long long ops = 0, sq = 0, total = 0;
  for (int k = 1; k <= n; ++k) {
    const int c = y.pivotOrder(k);
    eliminated(c) = 1;
    long long count = 0;
    for (int p = y.rowHead(c); p != 0; p = y.link(p))
      if (eliminated(y.columnIndex(p)) == 0) ++count;
    ops += 2 * count;
    total += count;
    sq += count * count;
  }
  ops += n;
  auto saturate = [](long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); };
  operations = saturate(ops);
  squares = saturate(sq);
  sum = saturate(total);
}

}  // namespace tirmex
