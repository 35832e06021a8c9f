// Evaluation of the tables for the interpreter: a table called as a function (column lookup or
// two-argument interpolation), cubic splines with cached second derivatives, and step functions
// with quadratic blends.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/table_records.hpp"

namespace tirmex {
namespace {

// A slope argument above this limit means that no end slope was given; SlopePresent compares
// against it.
constexpr double kSlopePresentLimit = 9.99999e+199;
// Upper bound on the set-ups kept per table; EvaluateSpline reuses the newest slot once it is
// reached.
constexpr int kSplineCacheLimit = 32;

// The spline system's compressed rows and the dense work vector, shared by every set-up and grown
// only when a set-up needs more room.
struct SplineWork {
  // Rows count from 1, and the extra entry rowStart[m + 1] closes the last row, so the row arrays
  // hold m + 2 elements.
  std::unique_ptr<int[]> rowStart;  // entries of row i at rowStart[i] .. rowStart[i + 1] - 1
  std::unique_ptr<int[]> diagonal;  // position of row i's diagonal
  std::unique_ptr<int[]> column;
  std::unique_ptr<double[]> value;
  std::unique_ptr<double[]> dense;
  // Both rooms drop to 0 when an allocation fails, so the next set-up tries again instead of using
  // null arrays.
  int rowRoom = 0;
  int entryRoom = 0;
  int size = 0;  // the n they were last grown for
};
SplineWork gWork;

// Makes room for m rows and the given number of matrix entries. Growing discards the old contents,
// which is harmless because SetUpSpline lays out its rows and values afresh on each call. False
// when memory is refused.
bool EnsureWork(int m, int entries) {
  if (m + 2 > gWork.rowRoom) {
    gWork.rowStart.reset(new (std::nothrow) int[static_cast<std::size_t>(m + 2)]);
    gWork.diagonal.reset(new (std::nothrow) int[static_cast<std::size_t>(m + 2)]);
    gWork.dense.reset(new (std::nothrow) double[static_cast<std::size_t>(m + 2)]);
    gWork.rowRoom = (gWork.rowStart && gWork.diagonal && gWork.dense) ? m + 2 : 0;
    if (gWork.rowRoom == 0) return false;
    gWork.size = m;
  }
  if (entries > gWork.entryRoom) {
    gWork.column.reset(new (std::nothrow) int[static_cast<std::size_t>(entries)]);
    gWork.value.reset(new (std::nothrow) double[static_cast<std::size_t>(entries)]);
    gWork.entryRoom = (gWork.column && gWork.value) ? entries : 0;
    if (gWork.entryRoom == 0) return false;
    gWork.size = m;
  }
  return true;
}

// A point (x_r, y_r) of block 1, column `column`, read through the register references.
struct CurvePoint {
  double x, y;
  int xCode, yCode;
};
// Keeps the register codes beside the values, so that the partial derivatives can later be matched
// to the registers the point was read from. A code of 0 marks a plain number.
CurvePoint Point(const TableBlock& b, int column, int row) {
  CurvePoint p{};
  p.x = ReadTableEntry(b.Element(0, row), p.xCode);
  p.y = ReadTableEntry(b.Element(column, row), p.yCode);
  return p;
}

// Adds the partial derivatives of the entries that refer to each requested register.
struct EntryPartial {
  int code;
  double partial;
};
// A position is a 1-based index into both output and codes. A register may stand in several of the
// entries used, so its partials are summed, not assigned.
void FillReferenceDerivatives(std::span<double> output, const int& K, std::span<const int> codes,
                              std::span<const int> positions, const EntryPartial* partials, int count) {
  for (int k = 1; k <= K && k <= static_cast<int>(positions.size()); ++k) {
    int e = positions[k - 1];
    if (e < 1 || e > static_cast<int>(output.size())) continue;
    // Zeroed before the code is looked at: a requested register that none of the entries refers to
    // must end with a derivative of 0, not a value from an earlier call.
    output[e - 1] = 0.0;
    int code = e <= static_cast<int>(codes.size()) ? codes[e - 1] : 0;
    // Plain numbers carry code 0 in the partials. Without this test a request with code 0 would
    // collect the partials of all of them.
    if (code <= 0) continue;
    for (int i = 0; i < count; ++i)
      if (partials[i].code == code) output[e - 1] += partials[i].partial;
  }
}

// Linear interpolation of column a1 at abscissa a2, with derivatives for the registers among the
// four entries used. On failure it sets the status and returns 0, and the derivatives may be left
// unset or incomplete.
double InterpolateColumn(const TableRecord& r, double a1, double a2, double& dfda1, double& dfda2,
                         std::span<double> output, const int& K, std::span<const int> codes,
                         std::span<const int> positions, int& status, std::span<double> slopes2) {
  const TableBlock& b = r.blocks[0];
  // The negated comparison also refuses a NaN column number, which would otherwise reach the
  // conversion to int.
  double n = std::trunc(a1 + 0.1);
  if (!(n <= b.columns)) {
    status = 1;
    return 0.0;
  }
  dfda1 = 0.0;
  int j = a1 <= 0.5 ? 1 : static_cast<int>(std::trunc(a1));
  int m = b.points;
  if (m < 2) {
    status = kTableTooSmall;
    return 0.0;
  }
  double x = a2;
  if (r.period > 0) x = std::fmod(x, r.period);
  // Bisection that keeps at least one segment. With abscissae 0, 10, 20, 30 and x = 25, lo moves
  // 1, 2, 3 while hi stays 4. An x outside the table ends in the first or last segment and is
  // extrapolated along its line.
  int lo = 1, hi = m;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (x < ReadTableEntry(b.Element(0, mid)))
      hi = mid;
    else
      lo = mid;
  }
  CurvePoint pl = Point(b, j, lo), ph = Point(b, j, hi);
  // Abscissae taken from registers can change during the run, so the order is tested again here
  // before dividing; the negated form also catches NaN.
  if (!(ph.x > pl.x)) {
    status = kTableNotIncreasing;
    return 0.0;
  }
  double slope = (ph.y - pl.y) / (ph.x - pl.x);
  double t = (x - pl.x) / (ph.x - pl.x);
  double f = (x - pl.x) * slope + pl.y;
  dfda2 = slope;
  // Moving an abscissa changes the slope as well as the distance to x, hence the factors 1 - t and
  // t. For points (0, 0) and (10, 20) at x = 5, slope is 2 and t is 0.5: both abscissae get -1 and
  // both ordinates 0.5.
  const EntryPartial partials[4] = {
      {pl.xCode, -slope * (1 - t)}, {ph.xCode, -slope * t}, {pl.yCode, 1 - t}, {ph.yCode, t}};
  FillReferenceDerivatives(output, K, codes, positions, partials, 4);
  // The caller may also ask how dfda2 depends on the registers. As dfda2 is the segment slope,
  // these are the derivatives of (yh - yl) / (xh - xl), independent of x.
  if (!slopes2.empty()) {
    const double dx = ph.x - pl.x;
    const EntryPartial slopePartials[4] = {
        {pl.xCode, slope / dx}, {ph.xCode, -slope / dx}, {pl.yCode, -1 / dx}, {ph.yCode, 1 / dx}};
    FillReferenceDerivatives(slopes2, K, codes, positions, slopePartials, 4);
  }
  return f;
}

// The segment of a curve around x: the first abscissa above x closes it, else the last segment.
int SegmentEnd(const TableBlock& b, double x) {
  // Starting at row 2 keeps row - 1 a valid point, provided the block has two points, which the
  // callers check first. The strict comparison puts an x that equals an inner abscissa into the
  // segment beginning there.
  for (int row = 2; row <= b.points; ++row)
    if (ReadTableEntry(b.Element(0, row)) > x) return row;
  return b.points;
}

// Interpolates in x on two neighbouring curves, then linearly in y between the two results. The
// curves are either columns of one grid, with their parameters in the header row, or separate
// blocks, with the parameter in element (0, 0).
double InterpolateTwoDimensional(const TableRecord& r, double x, double y, double& dfda1, double& dfda2,
                                 std::span<double> output, const int& K, std::span<const int> codes,
                                 std::span<const int> positions, int& status, std::span<double> slopes1,
                                 std::span<double> slopes2) {
  const TableBlock *lower = nullptr, *upper = nullptr;
  int lowerColumn = 1, upperColumn = 1;
  double yLo = 0, yHi = 0;
  int yLoCode = 0, yHiCode = 0;
  if (r.blockCount == 1) {
    const TableBlock& grid = r.blocks[0];
    int c = grid.columns;
    if (c < 2) {
      status = kTableTooSmall;
      return 0.0;
    }
    int j = 2;
    while (j <= c && !(ReadTableEntry(grid.Element(j, 0)) > y)) ++j;
    // A y at or beyond the last curve parameter uses the last pair of curves, and one below the
    // first uses the first pair, so the result is extrapolated.
    if (j > c) j = c;
    // In a grid both curves share one block and its abscissae; the column number alone tells them
    // apart.
    lower = upper = &grid;
    lowerColumn = j - 1;
    upperColumn = j;
    yLo = ReadTableEntry(grid.Element(j - 1, 0), yLoCode);
    yHi = ReadTableEntry(grid.Element(j, 0), yHiCode);
  } else {
    int bl = 2;
    while (bl <= r.blockCount && !(ReadTableEntry(r.blocks[bl - 1].Element(0, 0)) > y)) ++bl;
    if (bl > r.blockCount) bl = r.blockCount;
    // bl is the 1-based number of the upper block, so the lower one has index bl - 2. Starting the
    // search at 2 keeps that index from going negative.
    lower = &r.blocks[bl - 2];
    upper = &r.blocks[bl - 1];
    yLo = ReadTableEntry(lower->Element(0, 0), yLoCode);
    yHi = ReadTableEntry(upper->Element(0, 0), yHiCode);
  }
  if (lower->points < 2 || upper->points < 2 || lower->columns < lowerColumn || upper->columns < upperColumn) {
    status = kTableTooSmall;
    return 0.0;
  }
  // Separate blocks may have different abscissae, so x is located on each curve independently.
  int rl = SegmentEnd(*lower, x), ru = SegmentEnd(*upper, x);
  CurvePoint a = Point(*lower, lowerColumn, rl - 1), b = Point(*lower, lowerColumn, rl);
  CurvePoint c = Point(*upper, upperColumn, ru - 1), d = Point(*upper, upperColumn, ru);
  // These three differences are divisors below. Those read from registers can become zero during
  // the run, whatever was checked when the table was stored.
  if (!(b.x > a.x) || !(d.x > c.x) || yHi == yLo) {
    status = kTableNotIncreasing;
    return 0.0;
  }
  double s1 = (b.y - a.y) / (b.x - a.x);
  double s2 = (d.y - c.y) / (d.x - c.x);
  double g1 = (x - a.x) * s1 + a.y;
  double g2 = (x - c.x) * s2 + c.y;
  // dY is the slope between the curves and so the derivative by y. With g1 = 10 at parameter 1 and
  // g2 = 20 at parameter 3, y = 2 gives dY = 5, u = 0.5 and f = 15.
  double dY = (g2 - g1) / (yHi - yLo);
  double u = (y - yLo) / (yHi - yLo);
  double f = (y - yLo) * dY + g1;
  dfda1 = (y - yLo) * (s2 - s1) / (yHi - yLo) + s1;
  dfda2 = dY;
  double t1 = (x - a.x) / (b.x - a.x);
  double t2 = (x - c.x) / (d.x - c.x);
  // The four ordinate weights sum to 1. In a grid a and c, and likewise b and d, share an abscissa
  // entry; its two contributions appear under the same code and are added by the fill.
  const EntryPartial partials[10] = {
      {a.yCode, (1 - u) * (1 - t1)},     {b.yCode, (1 - u) * t1},     {c.yCode, u * (1 - t2)},
      {d.yCode, u * t2},                 {a.xCode, -(1 - u) * (1 - t1) * s1}, {b.xCode, -(1 - u) * t1 * s1},
      {c.xCode, -u * (1 - t2) * s2},     {d.xCode, -u * t2 * s2},     {yLoCode, -dY * (1 - u)},
      {yHiCode, -dY * u}};
  FillReferenceDerivatives(output, K, codes, positions, partials, 10);
  // Derivatives of dfda1, which equals (1 - u) * s1 + u * s2: the ordinates and abscissae act
  // through s1 and s2, the curve parameters through u.
  if (!slopes1.empty()) {
    const double dx1 = b.x - a.x, dx2 = d.x - c.x, dy = yHi - yLo;
    const EntryPartial slopePartials[10] = {
        {a.yCode, -(1 - u) / dx1},      {b.yCode, (1 - u) / dx1},       {c.yCode, -u / dx2},
        {d.yCode, u / dx2},             {a.xCode, (1 - u) * s1 / dx1},  {b.xCode, -(1 - u) * s1 / dx1},
        {c.xCode, u * s2 / dx2},        {d.xCode, -u * s2 / dx2},       {yLoCode, -(1 - u) * (s2 - s1) / dy},
        {yHiCode, -u * (s2 - s1) / dy}};
    FillReferenceDerivatives(slopes1, K, codes, positions, slopePartials, 10);
  }
  // Derivatives of dfda2 = (g2 - g1) / dy: points of the lower curve enter with the opposite sign
  // to those of the upper one, and the parameters through the divisor.
  if (!slopes2.empty()) {
    const double dy = yHi - yLo;
    const EntryPartial slopePartials[10] = {
        {a.yCode, -(1 - t1) / dy},      {b.yCode, -t1 / dy},            {c.yCode, (1 - t2) / dy},
        {d.yCode, t2 / dy},             {a.xCode, (1 - t1) * s1 / dy},  {b.xCode, t1 * s1 / dy},
        {c.xCode, -(1 - t2) * s2 / dy}, {d.xCode, -t2 * s2 / dy},       {yLoCode, dY / dy},
        {yHiCode, -dY / dy}};
    FillReferenceDerivatives(slopes2, K, codes, positions, slopePartials, 10);
  }
  return f;
}

// A NaN slope fails the comparison too and therefore counts as absent.
bool SlopePresent(double slope) { return slope <= kSlopePresentLimit; }
// Slope keys of a cached set-up: an absent slope matches any other absent one.
bool SameSlope(double a, double b) { return a == b || (!SlopePresent(a) && !SlopePresent(b)); }

// Solves for the second derivatives s[1 .. m] at the points of block 1, column 1. Returns 0, 1 when
// the work arrays cannot grow, or kTableNotIncreasing when an interval or a pivot is empty.
int SetUpSpline(const TableRecord& r, double startSlope, double endSlope, double* s) {
  const TableBlock& b = r.blocks[0];
  const int m = b.points;
  const bool periodic = r.period != 0.0;
  const bool hasStart = SlopePresent(startSlope);
  const bool hasEnd = SlopePresent(endSlope);
  // Without a period a row has at most three entries. With one, the closing row may be full (m
  // entries) and the others hold at most four, which stays within 5 * m.
  if (!EnsureWork(m, periodic ? 5 * m : 3 * m)) return 1;
  auto X = [&](int i) { return ReadTableEntry(b.Element(0, i)); };
  auto Y = [&](int i) { return ReadTableEntry(b.Element(1, i)); };
  auto H = [&](int i) { return X(i + 1) - X(i); };
  for (int i = 1; i < m; ++i)
    if (!(H(i) > 0)) return kTableNotIncreasing;

  int* start = gWork.rowStart.get();
  int* diag = gWork.diagonal.get();
  int* col = gWork.column.get();
  double* val = gWork.value.get();
  double* w = gWork.dense.get();
  int fill = 0;
  // Appends the columns of a row in increasing order (structural zeros kept, repeats merged).
  auto addRow = [&](int i, std::initializer_list<int> columns) {
    // Columns outside 1 .. m are skipped, so callers pass 0 for a column they do not want. Merging
    // repeats matters for short curves: with m = 2, column 2 and column m are the same.
    start[i] = fill;
    for (int c : columns) {
      if (c < 1 || c > m) continue;
      bool seen = false;
      for (int p = start[i]; p < fill; ++p) seen = seen || col[p] == c;
      if (seen) continue;
      int p = fill++;
      while (p > start[i] && col[p - 1] > c) {
        col[p] = col[p - 1];
        --p;
      }
      col[p] = c;
    }
    // Done after the insertion, since inserting a smaller column shifts the entries and would make
    // an earlier diagonal position wrong.
    for (int p = start[i]; p < fill; ++p) {
      val[p] = 0.0;
      if (col[p] == i) diag[i] = p;
    }
  };
  // Needs the start of the following row, so no equation may be added before all rows are laid out
  // and closed. It accumulates because two terms can fall on one column, as in the periodic
  // closing row with m = 2.
  auto add = [&](int i, int c, double v) {
    for (int p = start[i]; p < start[i + 1]; ++p)
      if (col[p] == c) val[p] += v;
  };

  // Row structure with room for the fill of the elimination.
  addRow(1, {1, 2, periodic && !hasStart ? m : 0});
  // The periodic first row couples to column m, and eliminating it carries that column down
  // through the rows. Its place is reserved here because the factorisation cannot insert entries.
  for (int i = 2; i <= m - 1; ++i) addRow(i, {i - 1, i, i + 1, periodic && i < m - 1 ? m : 0});
  if (periodic && !hasEnd) {
    // Elimination can fill any column of the periodic closing row, so the whole row is stored.
    start[m] = fill;
    for (int c = 1; c <= m; ++c) {
      col[fill] = c;
      val[fill] = 0.0;
      if (c == m) diag[m] = fill;
      ++fill;
    }
  } else {
    addRow(m, {m - 1, m});
  }
  start[m + 1] = fill;

  // Equations; the right-hand side goes into s.
  double h1 = H(1), hm = H(m - 1);
  // A given start slope fixes the spline's first derivative at point 1. Otherwise the second
  // derivative there is 0, or equal to the one at point m for a periodic table.
  if (hasStart) {
    add(1, 1, 2 * h1);
    add(1, 2, h1);
    s[1] = 6 * ((Y(2) - Y(1)) / h1 - startSlope);
  } else {
    add(1, 1, 1.0);
    if (periodic) add(1, m, -1.0);
    s[1] = 0.0;
  }
  // Each inner equation makes the first derivative continuous at point i. For abscissae 0, 1, 2
  // with ordinates 0, 1, 0 and no end slopes, the right side is -12 and the diagonal 4, so s[2] =
  // -3.
  for (int i = 2; i <= m - 1; ++i) {
    double hp = H(i - 1), hi = H(i);
    add(i, i - 1, hp);
    add(i, i, 2 * (hp + hi));
    add(i, i + 1, hi);
    s[i] = 6 * ((Y(i + 1) - Y(i)) / hi - (Y(i) - Y(i - 1)) / hp);
  }
  if (hasEnd) {
    add(m, m - 1, hm);
    add(m, m, 2 * hm);
    s[m] = 6 * (endSlope - (Y(m) - Y(m - 1)) / hm);
  } else if (!periodic) {
    add(m, m, 1.0);
    s[m] = 0.0;
  } else {
    // Without an end slope a periodic curve must leave point m with the slope it has at point 1,
    // which ties the last interval to the first.
    add(m, 1, 2 * h1);
    add(m, 2, h1);
    add(m, m - 1, hm);
    add(m, m, 2 * hm);
    s[m] = 6 * ((Y(2) - Y(1)) / h1 - (Y(m) - Y(m - 1)) / hm);
  }

  // Row-by-row factorisation without pivoting over the prepared structure.
  for (int c = 1; c <= m; ++c) w[c] = 0.0;
  // Each row is spread into w, reduced by the finished rows above it, and gathered back. w must be
  // zero between rows; it is cleared before the loop because an earlier call may have returned in
  // mid-row.
  for (int i = 1; i <= m; ++i) {
    for (int p = start[i]; p < start[i + 1]; ++p) w[col[p]] = val[p];
    // The columns are visited in increasing order, which addRow guarantees: w[k] must have
    // received the updates of all earlier pivots before it becomes a multiplier.
    for (int p = start[i]; p < diag[i]; ++p) {
      int k = col[p];
      if (w[k] == 0.0) continue;
      double pivot = val[diag[k]];
      if (pivot == 0.0) return kTableNotIncreasing;
      w[k] /= pivot;
      for (int q = diag[k] + 1; q < start[k + 1]; ++q) w[col[q]] -= w[k] * val[q];
    }
    for (int p = start[i]; p < start[i + 1]; ++p) {
      val[p] = w[col[p]];
      w[col[p]] = 0.0;
    }
    // A zero diagonal is refused here, so the backward substitution can divide by it.
    if (val[diag[i]] == 0.0) return kTableNotIncreasing;
  }
  // Forward substitution with the unit lower factor, then backward with the upper one.
  for (int i = 1; i <= m; ++i)
    for (int p = start[i]; p < diag[i]; ++p) s[i] -= val[p] * s[col[p]];
  // Runs from the last row up, as row i needs the finished values of the columns to its right.
  for (int i = m; i >= 1; --i) {
    for (int p = diag[i] + 1; p < start[i + 1]; ++p) s[i] -= val[p] * s[col[p]];
    s[i] /= val[diag[i]];
  }
  return 0;
}

// The table that a SPLINE or STEPS call reads, by its first block alone: null, with the status,
// when there is no such table or the block holds fewer than two points.
TableRecord* FirstBlockTable(int table, int& status) {
  status = 0;
  TableRecord* r = FindTable(table);
  if (r == nullptr) {
    status = kNoSuchTable;
    return nullptr;
  }
  const TableBlock& b = r->blocks[0];
  if (b.points < 2 || b.columns < 1) {
    status = kTableTooSmall;
    return nullptr;
  }
  return r;
}

}  // namespace

// Also sets the recorded rooms and size back to 0, so the next set-up allocates again.
void ReleaseInterpolationArrays() { gWork = SplineWork{}; }
int SplineWorkSize() { return gWork.size; }

// Table class 1 is a column lookup, all others interpolate between curves. The helpers write the
// status only on failure, so it is cleared first. With a non-zero status the derivatives may be
// unset and must not be used.
double EvaluateTableFunction(double& a1, double& a2, double& dfda1, double& dfda2, std::span<double> output,
                             const int& table, const int& K, std::span<const int> codes,
                             std::span<const int> positions, int& status, std::span<double> slopes1,
                             std::span<double> slopes2) {
  status = 0;
  const TableRecord* r = FindTable(table);
  if (r == nullptr) {
    status = kNoSuchTable;
    return 0.0;
  }
  // A column number has no derivative: its slopes stay 0.
  if (r->tableClass == 1) {
    for (int k = 1; k <= K && k <= static_cast<int>(positions.size()); ++k)
      if (const int e = positions[k - 1]; e >= 1 && e <= static_cast<int>(slopes1.size())) slopes1[e - 1] = 0.0;
    return InterpolateColumn(*r, a1, a2, dfda1, dfda2, output, K, codes, positions, status, slopes2);
  }
  return InterpolateTwoDimensional(*r, a1, a2, dfda1, dfda2, output, K, codes, positions, status, slopes1, slopes2);
}

namespace {

// Lists the register references among the spline's points once per table: only a table whose
// entries name parameters can change under a set-up.
bool ListSplineReferences(TableRecord& r) {
  // A count of 0 is a valid result meaning no references, which is why "not yet listed" is a
  // negative count.
  if (r.splineReferenceCount >= 0) return true;
  const TableBlock& b = r.blocks[0];
  std::vector<int> offsets;
  if (r.referenceCount > 0)
    for (int column = 0; column <= 1; ++column)
      for (int row = 1; row <= b.points; ++row) {
        // The offset repeats the layout of TableBlock::Element: with 4 points, column 1, row 2 is
        // at 5 * 1 + 2 = 7.
        int code = 0;
        if (DecodeTableReference(b.Element(column, row), code))
          offsets.push_back((b.points + 1) * column + row);
      }
  if (!offsets.empty()) {
    r.splineReferences.reset(new (std::nothrow) int[offsets.size()]);
    // The count stays negative here, so the next call tries to build the list again.
    if (!r.splineReferences) return false;
    std::copy(offsets.begin(), offsets.end(), r.splineReferences.get());
  }
  r.splineReferenceCount = static_cast<int>(offsets.size());
  return true;
}

// Whether the referenced points still hold the values a set-up was made from.
bool StillBuiltFrom(const TableRecord& r, const SplineSetUp& setUp) {
  // The comparison is exact, so any change of a referenced value causes a new solve. With no
  // references the loop is empty and the set-up stays valid.
  for (int k = 0; k < r.splineReferenceCount; ++k)
    if (ReadTableEntry(r.blocks[0].data[r.splineReferences[k]]) != setUp.builtFrom[k]) return false;
  return true;
}

// Computes the set-up's second derivatives from the points as they stand and notes the values of the
// referenced ones. Returns the set-up's status (0 when made).
int MakeSetUp(TableRecord& r, SplineSetUp& setUp) {
  const int m = r.blocks[0].points;
  // Existing arrays are reused, also those of a slot given up earlier: their sizes depend on the
  // table alone, not on the slopes. Entry 0 is unused.
  if (!setUp.second) setUp.second.reset(new (std::nothrow) double[static_cast<std::size_t>(m + 1)]);
  if (r.splineReferenceCount > 0 && !setUp.builtFrom)
    setUp.builtFrom.reset(new (std::nothrow) double[static_cast<std::size_t>(r.splineReferenceCount)]);
  if (!setUp.second || (r.splineReferenceCount > 0 && !setUp.builtFrom)) return 1;
  for (int k = 0; k < r.splineReferenceCount; ++k)
    setUp.builtFrom[k] = ReadTableEntry(r.blocks[0].data[r.splineReferences[k]]);
  return SetUpSpline(r, setUp.startSlope, setUp.endSlope, setUp.second.get());
}

}  // namespace

// Finds or makes the set-up for this pair of end slopes, then evaluates the cubic of the interval
// holding x. On failure it sets the status, returns 0 and leaves dydx unset.
double EvaluateSpline(double& x, double& startSlope, double& endSlope, double& dydx, const int& table,
                      int& status) {
  TableRecord* r = FirstBlockTable(table, status);
  if (r == nullptr) return 0.0;
  if (!ListSplineReferences(*r)) {
    status = 1;
    return 0.0;
  }
  const TableBlock& b = r->blocks[0];
  const int m = b.points;
  const double* s = nullptr;
  for (int k = 0; k < r->splineCount && s == nullptr; ++k) {
    SplineSetUp& setUp = r->splines[k];
    if (!SameSlope(setUp.startSlope, startSlope) || !SameSlope(setUp.endSlope, endSlope)) continue;
    if (!StillBuiltFrom(*r, setUp)) {
      const int result = MakeSetUp(*r, setUp);
      if (result != 0) {
        // A set-up that cannot be made again leaves the cache.
        for (int j = k; j + 1 < r->splineCount; ++j) std::swap(r->splines[j], r->splines[j + 1]);
        // The swaps have moved the failed set-up just past the counted ones, where a later set-up
        // can take over its arrays; the others keep their order.
        --r->splineCount;
        status = result;
        return 0.0;
      }
    }
    s = setUp.second.get();
  }
  if (s == nullptr) {
    // Slopes that change from call to call would grow the cache without end: beyond its limit the
    // newest set-up is recomputed in place (a set-up depends on its keys and the points alone).
    if (r->splineCount >= kSplineCacheLimit) --r->splineCount;
    // The room grows 1, 3, 7, 15 and so on. The set-ups are moved, so their arrays change owner
    // without being copied.
    if (r->splineCount + 1 > r->splineRoom) {
      int room = r->splineRoom * 2 + 1;
      std::unique_ptr<SplineSetUp[]> grown(new (std::nothrow) SplineSetUp[static_cast<std::size_t>(room)]);
      if (!grown) {
        status = 1;
        return 0.0;
      }
      for (int k = 0; k < r->splineCount; ++k) grown[k] = std::move(r->splines[k]);
      r->splines = std::move(grown);
      r->splineRoom = room;
    }
    SplineSetUp& setUp = r->splines[r->splineCount];
    setUp.startSlope = startSlope;
    setUp.endSlope = endSlope;
    const int result = MakeSetUp(*r, setUp);
    if (result != 0) {
      setUp.second.reset();
      status = result;
      return 0.0;
    }
    // Counted only once the solve has succeeded, so a failed set-up is never found by the search
    // above.
    ++r->splineCount;
    s = setUp.second.get();
  }
  double v = x;
  if (r->period > 0) v = std::fmod(v, r->period);
  // Unlike the linear tables, a spline is not extrapolated: an argument outside the points, or
  // NaN, gives status 2.
  double x1 = ReadTableEntry(b.Element(0, 1)), xm = ReadTableEntry(b.Element(0, m));
  if (v < x1 || v > xm || std::isnan(v)) {
    status = 2;
    return 0.0;
  }
  int lo = 1, hi = m;
  while (hi - lo > 1) {
    int mid = (hi + lo) / 2;
    if (v < ReadTableEntry(b.Element(0, mid)))
      hi = mid;
    else
      lo = mid;
  }
  double xl = ReadTableEntry(b.Element(0, lo)), xh = ReadTableEntry(b.Element(0, hi));
  double yl = ReadTableEntry(b.Element(1, lo)), yh = ReadTableEntry(b.Element(1, hi));
  double h = xh - xl;
  if (!(h > 0)) {
    status = kTableNotIncreasing;
    return 0.0;
  }
  double A = (xh - v) / h;
  double B = (v - xl) / h;
  // A and B are the linear weights of the two ends, and the cubic terms vanish at both points.
  // With h = 1, ordinates 0 and 1, s[lo] = 0 and s[hi] = -3, the middle gives 0.5 + 0.1875 =
  // 0.6875 and dydx = 1.125.
  double value = A * yl + B * yh + ((A * A * A - A) * s[lo] + (B * B * B - B) * s[hi]) * h * h / 6;
  dydx = (yh - yl) / h + ((3 * B * B - 1) * s[hi] - (3 * A * A - 1) * s[lo]) * h / 6;
  return value;
}

double EvaluateSteps(double& x, double& width, double& derivative, const int& table, int& status) {
  derivative = 0.0;
  const TableRecord* r = FirstBlockTable(table, status);
  if (r == nullptr) return 0.0;
  const TableBlock& b = r->blocks[0];
  const int m = b.points;
  auto X = [&](int i) { return ReadTableEntry(b.Element(0, i)); };
  auto Y = [&](int i) { return ReadTableEntry(b.Element(1, i)); };
  const bool periodic = r->period > 0;
  double v = x;
  if (periodic) v = std::fmod(v, r->period);
  // k closes the segment around v, and the ordinate of the point that opens the segment is its
  // level.
  int k = SegmentEnd(b, v);
  double current = Y(k - 1);
  if (width == 0) return current;
  double h = width / 2;
  double xk = X(k), xs = X(k - 1);
  // Farther than half a width from both jumps the level is flat.
  if (v <= xk - h && v >= xs + h) return current;
  if (v <= xk - h) {
    // Just after a jump the blend needs the level before it. In a periodic table the first segment
    // follows the last one, whose level is Y(m - 1).
    double previous = 0;
    if (k > 2)
      previous = Y(k - 2);
    else if (periodic)
      previous = Y(m - 1);
    else
      return current;
    // d runs from -h at the jump to 0 where the blend ends. From level 0 to 10 with width 2, the
    // jump itself gives 5 and half a unit later 8.75.
    double d = v - xs - h;
    return current - 0.5 * ((current - previous) / (h * h)) * d * d;
  }
  double next = 0;
  if (k < m)
    next = Y(k);
  else if (periodic)
    next = Y(1);
  else
    return current;
  // The mirrored half before the jump: d grows from 0 to h, reaching the mean of both levels at
  // the jump, where it meets the other half. In the same example, half a unit before the jump
  // gives 1.25.
  double d = v - xk + h;
  return current + 0.5 * ((next - current) / (h * h)) * d * d;
}

}  // namespace tirmex
