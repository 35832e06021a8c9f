// The linear-coefficient store: the constant part of the equation system, stamped once per run.
#include "engine/sparse/linear_coefficients.hpp"

#include <algorithm>
#include <cmath>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/sparse.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

// Holds one system in the form residual = G·x + C·xdot − fixed term, with G and C as parallel
// arrays over a shared sparse pattern. linalloc sizes the arrays and borrows the pattern, and has
// to run before any stamping. The stamping functions then add entries, by row and column or by a
// position already looked up, and the residual functions walk the pattern rows to evaluate the
// sum. Rows, columns and positions count from 1, while x, xdot and f count from 0. All of it works
// on this one global record, so a second system cannot be held beside the first.
LinearCoefficientStoreRecord LinearCoefficientStore;

namespace {

constexpr int kStoreOutOfMemory = 958;
constexpr int kStoreSite = 200;

LinearCoefficientStoreRecord& L() { return LinearCoefficientStore; }

// The position of (row, column) in the ordered pattern, 0 when it has none.
int PositionOf(int row, int column) {
  // Row or column 0 ends here as position 0, so callers can stamp an element with one end at 0 and
  // have those entries dropped.
  if (row < 1 || row > L().order || column < 1 || column > L().order || !L().linearG.Exists()) return 0;
  return FindPatternPosition(row, column);
}

// A row whose columns may lie outside x or xdot, summed as LinearResidual sums it.
[[gnu::cold, gnu::noinline]] double CheckedRow(bool hasG, bool hasC, std::span<const double> G,
                                               std::span<const double> C, std::span<const int> columns,
                                               std::span<const double> x, std::span<const double> xdot, double fixed,
                                               int from, int end) {
  double r = -fixed;
  for (int p = from; p < end; ++p) {
    const std::size_t j = static_cast<std::size_t>(columns[static_cast<std::size_t>(p)] - 1);
    const double g = hasG && j < x.size() ? G[static_cast<std::size_t>(p)] * x[j] : 0.0;
    const double c = hasC && j < xdot.size() ? C[static_cast<std::size_t>(p)] * xdot[j] : 0.0;
    r += g + c;
  }
  return r;
}

// Only the low byte of part selects the array, and any kind other than kGKind goes to C.
RunArray<double>& KindArray(int part) { return (part & 0xff) == kGKind ? L().linearG : L().linearC; }

}  // namespace

int linalloc() {
  TraceEnter("linalloc");
  FreeLinearCoefficients();
  LinearCoefficientStoreRecord& s = L();
  int one = 0;
  GetMatrixDimensions(one, s.order, s.nonzeros);
  // The extra element leaves index 0 spare, so 1-based rows and positions index directly.
  if (!s.fixedTerm.Allocate(static_cast<long>(s.order) + 1) || !s.linearG.Allocate(static_cast<long>(s.nonzeros) + 1) ||
      !s.linearC.Allocate(static_cast<long>(s.nonzeros) + 1))
    return TraceErrorExit("linalloc", kStoreSite, kStoreOutOfMemory);
  const RunArray<int>* pivotOrder = nullptr;
  // The store keeps pointers to the pattern arrays, not copies, so they must outlive its use. The
  // pivot order is not kept.
  GetMatrixPattern(s.rowStart, s.columnIndex, pivotOrder);
  TraceEnter("linalloc");
  return 1;
}

void SetLinearCoefficient(double v, int row, int column, int part) {
  if (int p = PositionOf(row, column); p != 0) KindArray(part)(p) = v;
}

void AddLinearCoefficient(double v, int row, int column, int part) {
  if (int p = PositionOf(row, column); p != 0) KindArray(part)(p) += v;
}

// The sign of position carries the sign of the stamp: position -7 with v = 2.5 subtracts 2.5 from
// entry 7. Position 0 means no entry, matching PositionOf.
void AddLinearCoefficientAt(bool toC, int position, double v) {
  if (position == 0) return;
  const long p = position < 0 ? -static_cast<long>(position) : position;
  RunArray<double>& target = toC ? L().linearC : L().linearG;
  if (p > L().nonzeros || !target.InRange(p)) return;
  target(p) += position < 0 ? -v : v;
}

void AddLinearSource(double v, int row) {
  if (row > 0 && row <= L().order) L().fixedTerm(row) += v;
}

// Adds v·(x[a] − x[b] − h) to row a and its negative to row b. With v = 2, h = 3, a = 1, b = 2,
// the fixed terms gain 6 and -6, and row 1 gains 2·x1 − 2·x2 − 6. With b = 0 only the (a, a) entry
// and the source of row a remain.
void StampReactiveElement(const double& h, const double& v, const int& a, const int& b) {
  const double w = v * h;
  if (a > 0) AddLinearSource(w, a);
  AddLinearCoefficient(v, a, a, kGKind);
  AddLinearCoefficient(-v, a, b, kGKind);
  if (b > 0) AddLinearSource(-w, b);
  AddLinearCoefficient(-v, b, a, kGKind);
  AddLinearCoefficient(v, b, b, kGKind);
}

// The pointers refer to the arrays inside the global record, so a later release or linalloc
// changes what they show.
void GetLinearCoefficients(const RunArray<double>*& linearG, const RunArray<double>*& linearC) {
  linearG = &L().linearG;
  linearC = &L().linearC;
}

void MaxLinearCoefficients(double& largestG, double& largestC) {
  largestG = 0;
  largestC = 0;
  for (int p = 1; p <= L().nonzeros && p < L().linearG.Size(); ++p) {
    // A NaN entry fails this comparison and so leaves the maximum as it was.
    if (std::fabs(L().linearG(p)) > largestG) largestG = std::fabs(L().linearG(p));
    if (std::fabs(L().linearC(p)) > largestC) largestC = std::fabs(L().linearC(p));
  }
}

double LinearResidual(int row, std::span<const double> x, std::span<const double> xdot) {
  const LinearCoefficientStoreRecord& s = L();
  if (row < 1 || row > s.order || s.rowStart == nullptr || !s.rowStart->Exists()) return 0.0;
  double r = -s.fixedTerm(row);
  for (int p = (*s.rowStart)(row); p < (*s.rowStart)(row + 1); ++p) {
    // Column 3 reads x[2]. A column of 0 wraps to a huge unsigned index, fails the size tests
    // below and contributes nothing.
    const std::size_t j = static_cast<std::size_t>((*s.columnIndex)(p) - 1);
    const double g = s.linearG.Exists() && j < x.size() ? s.linearG(p) * x[j] : 0.0;
    const double c = s.linearC.Exists() && j < xdot.size() ? s.linearC(p) * xdot[j] : 0.0;
    r += g + c;
  }
  return r;
}

// Writes the residuals of rows 1 to n into f. On false, f may already hold some rows, so its
// contents are not a complete result.
bool LinearResiduals(int n, std::span<const double> x, std::span<const double> xdot, std::span<double> f) {
  const LinearCoefficientStoreRecord& s = L();
  if (n < 1 || n > s.order || f.size() < static_cast<std::size_t>(n) || s.rowStart == nullptr ||
      s.columnIndex == nullptr)
    return false;
  // Every residual evaluation of every step runs here: the stretches are checked once, and each row
  // sums the same terms in the same order as LinearResidual.
  const std::span<const int> rowStart = s.rowStart->Stretch(0, n + 2);
  if (rowStart.size() != static_cast<std::size_t>(n + 2) || rowStart[1] < 0 || rowStart[n + 1] < rowStart[1])
    return false;
  // The start of row n + 1 is one past the last position. With n = 2 and row starts 1, 3, 5,
  // positions 1 to 4 are in use, and a stretch of 5 covers indices 0 to 4.
  const long positions = rowStart[n + 1];
  const std::span<const int> columns = s.columnIndex->Stretch(0, positions);
  const std::span<const double> G = s.linearG.Stretch(0, positions), C = s.linearC.Stretch(0, positions);
  const std::span<const double> fixed = s.fixedTerm.Stretch(0, n + 1);
  const bool hasG = s.linearG.Exists(), hasC = s.linearC.Exists();
  if (columns.size() != static_cast<std::size_t>(positions) || fixed.size() != static_cast<std::size_t>(n + 1) ||
      (hasG && G.size() != columns.size()) || (hasC && C.size() != columns.size()))
    return false;
  // A row whose every column both vectors reach, with both parts present, is summed without a
  // check per term; any other row is summed again whole with the checks of LinearResidual. A row
  // that does not lie within the positions ends the pass (the caller then takes LinearResidual).
  const int* column = columns.data();
  // With G or C absent, reach is 0, so the fast loop stops before it reads through a pointer to a
  // missing array.
  const std::size_t reach = hasG && hasC ? std::min(x.size(), xdot.size()) : 0;
  const double *g = G.data(), *c = C.data(), *xv = x.data(), *dv = xdot.data();
  const int last = rowStart[n + 1];
  for (int row = 1; row <= n; ++row) {
    const int from = rowStart[row], end = rowStart[row + 1];
    if (end < from || end > last) return false;
    double r = -fixed[static_cast<std::size_t>(row)];
    int p = from;
    for (; p < end; ++p) {
      const std::size_t j = static_cast<std::size_t>(column[p] - 1);
      if (j >= reach) break;
      // The two products are added together before they join r, as in LinearResidual; another
      // grouping could round differently.
      r += g[p] * xv[j] + c[p] * dv[j];
    }
    if (p < end) [[unlikely]]
      r = CheckedRow(hasG, hasC, G, C, columns, x, xdot, fixed[static_cast<std::size_t>(row)], from, end);
    f[static_cast<std::size_t>(row - 1)] = r;
  }
  return true;
}

// The fixed terms, dimensions and pattern pointers stay, so LinearResidual can still return the
// negated fixed term when neither matrix exists.
void ReleaseLinearMatrices() {
  L().linearG.Release();
  L().linearC.Release();
}

// Replacing the whole record also resets the dimensions and drops the borrowed pattern pointers,
// so linalloc starts from nothing left by an earlier run.
void FreeLinearCoefficients() { LinearCoefficientStore = LinearCoefficientStoreRecord{}; }

}  // namespace tirmex
