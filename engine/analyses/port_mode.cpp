// Port mode of the AC analysis: the short-circuit admittance matrix of one or two ports. The
// matrix is factorised with a 50-ohm termination at every port; a unit current into each port in
// turn gives the impedance matrix of the terminated network, whose inverse less the terminations
// is the network's own admittance matrix.
#include <algorithm>
#include <span>

#include "engine/analyses/ac_analysis.hpp"
#include "engine/analyses/complex_interpreter.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/sparse/complex_matrix.hpp"

namespace tirmex {

namespace {

constexpr double kPortTermination = 0.02;
// ACPORT's error by local index.
enum AcportError { kPortMatrixSingular = 1 };  // 612: the port matrix has no inverse
constexpr int kYMatrixUndefined = 612;
constexpr int kBlock = 4;  // value pair, OMEGA pair

// The port matrix: block (k, j) of order n at (k - 1) + n (j - 1).
double gPortMatrix[4 * kBlock];

ComplexStackEntry Block(double* matrix, int n, int k, int j) {
  return ComplexStackEntry(matrix + kBlock * ((k - 1) + n * (j - 1)), 0);
}

}  // namespace

int MATNPT(const int& n, double* M, const int& d) {
  static double one[kBlock], W1[kBlock], W2[kBlock], D[kBlock], Q[4][kBlock];
  const int copied = d == 0 ? 2 : kBlock;
  if (n == 1) {
    one[0] = 1.0;
    one[1] = one[2] = one[3] = 0.0;
    if (!CMPDIV(ComplexStackEntry(one, 0), Block(M, 1, 1, 1), ComplexStackEntry(W1, 0))) return 0;
    for (int e = 0; e < kBlock; ++e) M[e] = W1[e];
    return 1;
  }
  if (n != 2) return 0;
  CMPMUL(Block(M, 2, 1, 1), Block(M, 2, 2, 2), ComplexStackEntry(W1, 0));
  CMPMUL(Block(M, 2, 1, 2), Block(M, 2, 2, 1), ComplexStackEntry(W2, 0));
  for (int e = 0; e < kBlock; ++e) D[e] = e < copied ? W1[e] - W2[e] : 0.0;
  const int order[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (int q = 0; q < 4; ++q)
    if (!CMPDIV(Block(M, 2, order[q][0], order[q][1]), ComplexStackEntry(D, 0), ComplexStackEntry(Q[q], 0))) return 0;
  // The inverse of [a b; c d] is [d -b; -c a] / det.
  for (int e = 0; e < copied; ++e) {
    Block(M, 2, 1, 1).Words()[e] = Q[3][e];
    Block(M, 2, 1, 2).Words()[e] = -Q[1][e];
    Block(M, 2, 2, 1).Words()[e] = -Q[2][e];
    Block(M, 2, 2, 2).Words()[e] = Q[0][e];
  }
  return 1;
}

void ACPORT(const int& p, PortTable& T, double* X, const int& nn) {
  TraceScope trace("ACPORT");
  const int N = std::clamp(Description.N, 0, nn - 1);
  const int ports = std::clamp(p, 0, 2);
  auto column = [&](int c) { return X + static_cast<long>(c - 1) * nn; };
  auto span = [&](int c) { return std::span<double>(column(c), static_cast<std::size_t>(nn)); };
  for (int e = 0; e < 4 * kBlock; ++e) gPortMatrix[e] = 0.0;
  for (int j = 1; j <= ports; ++j) {
    for (int r = 0; r < N; ++r) column(5)[r] = column(6)[r] = 0.0;
    if (T(j, 1) >= 1 && T(j, 1) <= N) column(5)[T(j, 1) - 1] = 1.0;
    if (T(j, 2) >= 1 && T(j, 2) <= N) column(5)[T(j, 2) - 1] = -1.0;
    if (cmplxsub(span(5), span(6), span(2 * j - 1), span(2 * j), 0) == 0 || RUNCOM.KSTAT <= 0) return;
    for (int k = 1; k <= ports; ++k) {
      auto voltage = [&](int c) {
        double v = 0.0;
        if (T(k, 1) >= 1 && T(k, 1) <= N) v += column(c)[T(k, 1) - 1];
        if (T(k, 2) >= 1 && T(k, 2) <= N) v -= column(c)[T(k, 2) - 1];
        return v;
      };
      ComplexStackEntry b = Block(gPortMatrix, ports, k, j);
      b.Re() = voltage(2 * j - 1);
      b.Im() = voltage(2 * j);
    }
  }
  if (RUNCOM.KSTAT <= 0) return;
  for (int k = 1; k <= ports; ++k)
    for (int j = 1; j <= ports; ++j) Block(gPortMatrix, ports, k, j).PairRe(0) = Block(gPortMatrix, ports, k, j).PairIm(0) = 0.0;
  if (MATNPT(ports, gPortMatrix, 0) == 0) {
    ERRMSG(kPortMatrixSingular, kYMatrixUndefined, " ");
    return;
  }
  for (int k = 1; k <= ports; ++k) Block(gPortMatrix, ports, k, k).Re() -= kPortTermination;
  int r = RUNCOM.IPPORT(2);
  for (int m = 1; m <= ports; ++m)
    for (int n = 1; n <= ports; ++n) {
      const double* b = Block(gPortMatrix, ports, m, n).Words();
      for (int e = 0; e < kBlock; ++e, ++r)
        if (Table1<double, NWWREL>::InRange(r)) VV(r) = b[e];
    }
}

}  // namespace tirmex
