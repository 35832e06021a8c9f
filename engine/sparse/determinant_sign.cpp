// The sign of the determinant of the assembled matrix G + factor C, read from its fixed-order factors:
// the pivots (a symmetric order leaves no permutation sign), and for enlarged pivots the small system
// of the correction. A linear network's determinant vanishes at its poles, so two factors of one
// sign on either side of a real pole disagree.
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {
namespace {

// A pivot is trusted where it stands above this share of the terms that made it: below, what rounding
// left of them may have chosen its sign.
constexpr double kTrustedShare = 1e-9;

SparseJacobianRecord& J() { return SparseJacobian; }

// The marks of PermutationSign, read at every step of a linear network with many sources: they keep
// their room from one call to the next.
std::vector<char> gSeen;
constexpr int kInversionsUpTo = 16;

int SignOf(double v) { return v > 0.0 ? 1 : v < 0.0 ? -1 : 0; }

// +1 for an even permutation of 1..m (item k at element k - 1), -1 for an odd one. A few exchanges
// (the sources of a network) count their inversions in place; more walk the cycles.
int PermutationSign(std::span<const int> p, int m) {
  if (m <= 1) return 1;
  int odd = 0;
  if (m <= kInversionsUpTo) {
    for (int a = 0; a < m; ++a)
      for (int b = a + 1; b < m; ++b) odd ^= p[static_cast<std::size_t>(a)] > p[static_cast<std::size_t>(b)] ? 1 : 0;
    return odd != 0 ? -1 : 1;
  }
  std::vector<char>& seen = gSeen;
  seen.assign(static_cast<std::size_t>(m) + 1, 0);
  for (int k = 1; k <= m; ++k) {
    if (seen[static_cast<std::size_t>(k)] != 0) continue;
    int length = 0;
    for (int j = k; j >= 1 && j <= m && seen[static_cast<std::size_t>(j)] == 0; j = p[static_cast<std::size_t>(j - 1)]) {
      seen[static_cast<std::size_t>(j)] = 1;
      ++length;
    }
    odd ^= (length + 1) % 2;
  }
  return odd != 0 ? -1 : 1;
}

// Factors the sign can be read from: fixed order over every variable, complete, without a DC shift,
// and with the correction of their enlarged pivots made and accepted.
bool FactorsTellSign() {
  const SparseJacobianRecord& s = J();
  const int n = s.order;
  if (n < 1 || s.pivoting != 0 || s.shiftApplied != 0 || s.factorsBloc == 0 || !BlocHoldsEveryVariable(s.factorsBloc))
    return false;
  if (s.pivotOrder.Size() < n + 1L || s.sortedPosition == nullptr || s.diagonalIndex == nullptr) return false;
  if (s.modifiedCount == 0) return true;
  return s.correctionReady != 0 && s.correctionRefused == 0 && s.correctionFirst == 1 && s.correctionLast == n &&
         s.modifiedCount <= s.correctionCapacity;
}

double PivotOf(int i) {
  const SparseJacobianRecord& s = J();
  return s.luValues((*s.sortedPosition)((*s.diagonalIndex)(i)));
}

// The small system E^T Z - D^-1 of the correction: the sign of its determinant times that of the
// enlargements' own (-D)^m, which together turn det(A') into det(A). 0 where a pivot of its
// elimination is not trusted against the largest of the terms its entries were made of (checked).
int CorrectionSign(bool checked) {
  const SparseJacobianRecord& s = J();
  const int m = s.modifiedCount, n = s.order;
  if (m == 0) return 1;
  const long mm = m;
  const std::span<const double> F = s.correctionFactors.Stretch(0, mm * mm);
  const std::span<const int> P = s.correctionRows.Stretch(0, mm), Q = s.correctionColumns.Stretch(0, mm);
  if (F.empty() || P.empty() || Q.empty()) return 0;
  double scale = 0.0;
  if (checked) {
    const std::span<const double> Z = s.unitSolutions.Stretch(0, mm * n);
    if (Z.empty()) return 0;
    for (int r = 1; r <= m; ++r) {
      const int row = s.modifiedRow(r);
      if (row < 1 || row > n) return 0;
      scale = std::max(scale, 1.0 / std::fabs(s.modifiedValue(r)));
      for (int k = 1; k <= m; ++k)
        scale = std::max(scale, std::fabs(Z[static_cast<std::size_t>((k - 1) * mm + row - 1)]));
    }
  }
  int sign = m % 2 == 0 ? 1 : -1;
  for (int k = 1; k <= m; ++k) sign *= SignOf(s.modifiedValue(k));
  for (int t = 1; t <= m; ++t) {
    const int r = P[static_cast<std::size_t>(t - 1)], c = Q[static_cast<std::size_t>(t - 1)];
    if (r < 1 || r > m || c < 1 || c > m) return 0;
    const double pivot = F[static_cast<std::size_t>((c - 1) * mm + r - 1)];
    if (checked && !(std::fabs(pivot) > kTrustedShare * scale)) return 0;
    sign *= SignOf(pivot);
  }
  return sign * PermutationSign(P, m) * PermutationSign(Q, m);
}

// Every pivot against the terms that made it: its entry of the assembled matrix (factor C + G, with
// the enlargement) and the products of its row's multipliers with the largest later entry of the rows
// they eliminate, which bound what the elimination took from it.
bool PivotsTrusted(double factor) {
  const SparseJacobianRecord& s = J();
  const int n = s.order;
  std::vector<int> stepOf(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k <= n; ++k) {
    const int i = s.pivotOrder(k);
    if (i < 1 || i > n) return false;
    stepOf[static_cast<std::size_t>(i)] = k;
  }
  std::vector<double> later(static_cast<std::size_t>(n) + 1, 0.0), made(static_cast<std::size_t>(n) + 1, 0.0);
  for (int k = 1; k <= s.modifiedCount; ++k) {
    const int i = s.modifiedRow(k);
    if (i < 1 || i > n) return false;
    made[static_cast<std::size_t>(i)] += s.modifiedValue(k);
  }
  for (int i = 1; i <= n; ++i)
    for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p) {
      const int c = s.columnIndex(p);
      if (c < 1 || c > n) return false;
      if (stepOf[static_cast<std::size_t>(c)] > stepOf[static_cast<std::size_t>(i)])
        later[static_cast<std::size_t>(i)] = std::max(later[static_cast<std::size_t>(i)], std::fabs(s.luValues(p)));
      else if (c == i)
        made[static_cast<std::size_t>(i)] = std::fabs(made[static_cast<std::size_t>(i)] + factor * s.CPart(p) + s.GPart(p));
    }
  for (int i = 1; i <= n; ++i) {
    double terms = made[static_cast<std::size_t>(i)];
    for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p)
      if (const int c = s.columnIndex(p); stepOf[static_cast<std::size_t>(c)] < stepOf[static_cast<std::size_t>(i)])
        terms += std::fabs(s.luValues(p)) * later[static_cast<std::size_t>(c)];
    if (!(std::fabs(PivotOf(i)) > kTrustedShare * terms)) return false;
  }
  return true;
}

// The pivots' signs: read at every step, over the stretches the kernels take.
int PivotsSign() {
  const SparseJacobianRecord& s = J();
  const int n = s.order;
  const long nnz = s.rowStart(n + 1) - 1;
  const std::span<const double> lu = s.luValues.Stretch(0, nnz + 1);
  const std::span<const int> sorted = s.sortedPosition->Stretch(0, nnz + 1), diagonal = s.diagonalIndex->Stretch(0, n + 1);
  if (static_cast<long>(lu.size()) != nnz + 1 || static_cast<long>(sorted.size()) != nnz + 1 ||
      static_cast<int>(diagonal.size()) != n + 1)
    return 0;
  int negative = 0;
  bool zero = false;
  for (int i = 1; i <= n; ++i) {
    const int at = diagonal[static_cast<std::size_t>(i)];
    if (at < 1 || at > nnz) return 0;
    const int position = sorted[static_cast<std::size_t>(at)];
    if (position < 1 || position > nnz) return 0;
    const double pivot = lu[static_cast<std::size_t>(position)];
    negative += pivot < 0.0 ? 1 : 0;
    zero = zero || !(pivot < 0.0 || pivot > 0.0);
  }
  return zero ? 0 : negative % 2 == 0 ? 1 : -1;
}

int SignOfFactors(bool checked, double factor) {
  if (!FactorsTellSign()) return 0;
  const int sign = PivotsSign();
  if (sign == 0 || (checked && !PivotsTrusted(factor))) return 0;
  return sign * CorrectionSign(checked);
}

// luValues := factor CPart + GPart over the pattern, as the assembly makes it, leaving the assembly's
// facts and count alone.
bool AssembleQuietly(double factor) {
  SparseJacobianRecord& s = J();
  const int n = s.order;
  if (n < 1 || s.pivoting != 0 || s.shiftApplied != 0) return false;
  const long nnz = s.rowStart(n + 1) - 1;
  const std::span<double> lu = s.luValues.Stretch(1, nnz);
  const std::span<const double> G = std::as_const(s.GPart).Stretch(1, nnz), C = std::as_const(s.CPart).Stretch(1, nnz);
  if (nnz < 1 || static_cast<long>(lu.size()) != nnz || static_cast<long>(G.size()) != nnz ||
      static_cast<long>(C.size()) != nnz)
    return false;
  for (long k = 0; k < nnz; ++k) lu[static_cast<std::size_t>(k)] = factor * C[static_cast<std::size_t>(k)] + G[static_cast<std::size_t>(k)];
  s.correctionReady = 0;
  s.factorsBloc = 0;
  return true;
}

}  // namespace

int FactorsDeterminantSign() { return SignOfFactors(false, 0.0); }

int CheckedDeterminantSign(double factor) { return SignOfFactors(true, factor); }

bool DeterminantSignAt(double factor, int& sign) {
  sign = 0;
  SparseJacobianRecord& s = J();
  if (!AssembleQuietly(factor)) return true;
  const FactorisationWay way = CurrentFactorisationWay();
  int modified = 0;
  if (LUFactorization(modified, 1) == 0) return false;
  // A switch to dynamic pivoting made for this matrix alone is taken back: its factors tell no sign.
  if (s.pivoting == 0) sign = CheckedDeterminantSign(factor);
  RestoreFactorisationWay(way);
  s.factorsBloc = 0;
  return true;
}

bool FactoriseLatestAssemblyAgain() {
  SparseJacobianRecord& s = J();
  if (!AssembleQuietly(s.assemblyFactor)) return true;
  int modified = 0;
  if (LUFactorization(modified, 1) == 0) return false;
  s.factorsAssembly = s.assemblyCount;
  return true;
}

}  // namespace tirmex
