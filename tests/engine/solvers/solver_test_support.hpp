#pragma once
// Helpers for the tests of engine/solvers: a clean engine, patterns described as lists of positions,
// random structurally symmetric systems with blocs, and dense reference solves in long double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/branch_graph.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex::test {

// A pattern to order: n variables, the bloc of each (blocs[0] the bloc count), the marked
// positions and the voltage-source ties {node a, node b, branch variable}.
struct HandPattern {
  int n = 0;
  std::vector<int> blocs;
  std::vector<std::pair<int, int>> marks;
  std::vector<std::vector<int>> ties;
};

// One bloc holding every variable.
inline std::vector<int> OneBloc(int n) {
  std::vector<int> b(static_cast<std::size_t>(n) + 1, 1);
  b[0] = 1;
  return b;
}

// A grid of rows x columns nodes with five-point coupling.
inline HandPattern Grid(int rows, int columns) {
  HandPattern p;
  p.n = rows * columns;
  p.blocs = OneBloc(p.n);
  auto node = [columns](int r, int c) { return r * columns + c + 1; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (c + 1 < columns) p.marks.push_back({node(r, c), node(r, c + 1)});
      if (r + 1 < rows) p.marks.push_back({node(r, c), node(r + 1, c)});
    }
  return p;
}

// A random network: `nodes` node variables and `sources` branch variables of voltage sources tied to
// two nodes (or a node and the reference), every variable in one of `blocCount` blocs, and random
// couplings (some of them between blocs).
inline HandPattern RandomNetwork(std::mt19937& rng, int nodes, int sources, int blocCount, double density) {
  HandPattern p;
  p.n = nodes + sources;
  p.blocs.assign(static_cast<std::size_t>(p.n) + 1, 1);
  p.blocs[0] = blocCount;
  std::uniform_int_distribution<int> bloc(1, blocCount), node(1, nodes), maybeGround(0, nodes);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 1; i <= nodes; ++i) p.blocs[static_cast<std::size_t>(i)] = bloc(rng);
  for (int i = 1; i <= nodes; ++i)
    for (int j = i + 1; j <= nodes; ++j)
      if (u(rng) < density) p.marks.push_back({i, j});
  for (int s = 1; s <= sources; ++s) {
    const int v = nodes + s;
    const int a = node(rng), b = maybeGround(rng);
    p.blocs[static_cast<std::size_t>(v)] = p.blocs[static_cast<std::size_t>(a)];
    p.marks.push_back({a, v});
    if (b != 0) p.marks.push_back({b, v});
    p.ties.push_back({a, b, v});
  }
  return p;
}

// numbsys, ties, marks, chkmat and statist; the result of chkmat.
inline int OrderPattern(const HandPattern& p, int* figures = nullptr) {
  if (numbsys(p.n, p.blocs) == 0) return 0;
  for (const std::vector<int>& t : p.ties) {
    const int record[3] = {t[0], t[1], t[2]};
    TieVariableToNodes(record);
  }
  for (auto [i, j] : p.marks) MarkPatternEntry(i, j);
  const int ordered = chkmat();
  if (ordered != 0) {
    int local[4] = {};
    int* f = figures != nullptr ? figures : local;
    statist(f[0], f[1], f[2], f[3]);
  }
  FreeOccupancyBitmap();
  return ordered;
}

// A dense matrix, row-major, 1-based access.
struct Dense {
  int n = 0;
  std::vector<double> a;
  explicit Dense(int size = 0) : n(size), a(static_cast<std::size_t>(size) * size, 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
  double operator()(int i, int j) const { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
};

// Solves the system of the given variables (rows and columns of A restricted to them) by Gaussian
// elimination with partial pivoting in long double: x[v - 1] for each variable v of the list.
inline bool DenseSolve(const Dense& A, const std::vector<int>& variables, const std::vector<double>& b,
                       std::vector<double>& x) {
  const std::size_t m = variables.size();
  std::vector<long double> M(m * (m + 1));
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t c = 0; c < m; ++c) M[r * (m + 1) + c] = A(variables[r], variables[c]);
    M[r * (m + 1) + m] = b[static_cast<std::size_t>(variables[r] - 1)];
  }
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t best = k;
    for (std::size_t r = k + 1; r < m; ++r)
      if (std::fabs(M[r * (m + 1) + k]) > std::fabs(M[best * (m + 1) + k])) best = r;
    if (M[best * (m + 1) + k] == 0) return false;
    for (std::size_t c = 0; c <= m; ++c) std::swap(M[k * (m + 1) + c], M[best * (m + 1) + c]);
    for (std::size_t r = k + 1; r < m; ++r) {
      const long double l = M[r * (m + 1) + k] / M[k * (m + 1) + k];
      for (std::size_t c = k; c <= m; ++c) M[r * (m + 1) + c] -= l * M[k * (m + 1) + c];
    }
  }
  for (std::size_t k = m; k-- > 0;) {
    long double s = M[k * (m + 1) + m];
    for (std::size_t c = k + 1; c < m; ++c) s -= M[k * (m + 1) + c] * static_cast<long double>(x[static_cast<std::size_t>(variables[c] - 1)]);
    x[static_cast<std::size_t>(variables[k] - 1)] = static_cast<double>(s / M[k * (m + 1) + k]);
  }
  return true;
}

// The condition number (maximum norm) of the system of the given variables; infinite when singular.
inline double ConditionNumber(const Dense& A, const std::vector<int>& variables) {
  const int n = A.n;
  double norm = 0.0, inverseNorm = 0.0;
  std::vector<double> column(static_cast<std::size_t>(n), 0.0), x(static_cast<std::size_t>(n), 0.0);
  std::vector<double> rowSums(static_cast<std::size_t>(n), 0.0);
  for (int r : variables) {
    double sum = 0.0;
    for (int c : variables) sum += std::fabs(A(r, c));
    norm = std::max(norm, sum);
  }
  for (int c : variables) {
    std::fill(column.begin(), column.end(), 0.0);
    column[static_cast<std::size_t>(c - 1)] = 1.0;
    if (!DenseSolve(A, variables, column, x)) return std::numeric_limits<double>::infinity();
    for (int r : variables) rowSums[static_cast<std::size_t>(r - 1)] += std::fabs(x[static_cast<std::size_t>(r - 1)]);
  }
  for (int r : variables) inverseNorm = std::max(inverseNorm, rowSums[static_cast<std::size_t>(r - 1)]);
  return norm * inverseNorm;
}

// The largest difference over the variables, relative to the largest reference value.
inline double RelativeError(const std::vector<double>& x, const std::vector<double>& reference,
                            const std::vector<int>& variables) {
  double diff = 0.0, size = 0.0;
  for (int v : variables) {
    diff = std::max(diff, std::fabs(x[static_cast<std::size_t>(v - 1)] - reference[static_cast<std::size_t>(v - 1)]));
    size = std::max(size, std::fabs(reference[static_cast<std::size_t>(v - 1)]));
  }
  return size > 0 ? diff / size : diff;
}

// A clean engine and clean solver stores for each test.
class SolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ERRCOM = ErrorRecord{};
    TRCSTK = TraceStack{};
    OPTCOM = OptionRecord{};
    OPTCOM.batch = 1;
    OPTCOM.noWindows = 1;
    RUNCOM.KSTAT = kRunning;
    RUNCOM.IMODE = kDcKind;
    RUNCOM.IECHO = 0;
    RUNCOM.dcMethod = kNoDcMethod;
    // No analysis asked for: an AC run left by an earlier test would order every bloc as one system.
    RUNCOM.KOMAND.Fill(0);
    RUNCOM.factorizations.Fill(0);
    RUNCOM.substitutions.Fill(0);
    ClearPollScript();
    FreeJacobian();
    FreeLinearCoefficients();
    FreeMatrixStructure();
    SolverStatistics = SolverStatisticsRecord{};
  }
  void TearDown() override {
    FreeJacobian();
    FreeLinearCoefficients();
    FreeMatrixStructure();
    ClearPollScript();
  }
};

}  // namespace tirmex::test
