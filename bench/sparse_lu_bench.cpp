// Times the sparse linear core on a square grid of nodes (five-point coupling, diagonally dominant
// conductances, one bloc): the pattern marks, the minimum-fill ordering with its compressed rows, the
// store allocation, assembly, fixed-order factorisation and one solve. Usage: sparse_lu_bench [side]
// (316 by default, about 100000 variables). Prints the times, the fill and the residual of the solve.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace tirmex;
  const int side = argc > 1 ? std::atoi(argv[1]) : 316;
  if (side < 2) return 1;
  const int n = side * side;
  auto node = [side](int r, int c) { return r * side + c + 1; };
  RUNCOM.KSTAT = kRunning;
  RUNCOM.IECHO = 0;
  RUNCOM.IMODE = kDcKind;
  std::vector<int> blocs(static_cast<std::size_t>(n) + 1, 1);
  blocs[0] = 1;

  Clock::time_point t0 = Clock::now();
  if (numbsys(n, blocs) == 0) return 1;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      if (c + 1 < side) MarkPatternEntry(node(r, c), node(r, c + 1));
      if (r + 1 < side) MarkPatternEntry(node(r, c), node(r + 1, c));
    }
  const double marking = Since(t0);
  t0 = Clock::now();
  if (chkmat() == 0) return 1;
  int before = 0, after = 0, sum = 0, squares = 0;
  statist(before, after, sum, squares);
  FreeOccupancyBitmap();
  const double ordering = Since(t0);

  t0 = Clock::now();
  if (AllocateJacobian() == 0 || InitializeNumOperations() == 0) return 1;
  SetPivotTolerances(1e-3, 1e10);
  // A conductance between neighbours and a small one to ground at every node.
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const int i = node(r, c);
      AddJacobianEntry(1e-3, i, i, 1);
      auto couple = [&](int j, double g) {
        AddJacobianEntry(g, i, i, 1);
        AddJacobianEntry(g, j, j, 1);
        AddJacobianEntry(-g, i, j, 1);
        AddJacobianEntry(-g, j, i, 1);
      };
      if (c + 1 < side) couple(node(r, c + 1), 1.0 + 0.1 * (i % 7));
      if (r + 1 < side) couple(node(r + 1, c), 1.0 + 0.1 * (i % 5));
    }
  double rowSum = 0.0;
  std::vector<double> x(static_cast<std::size_t>(n), 0.0), b(static_cast<std::size_t>(n));
  AssembleJacobian(0.0, rowSum, x, 0, 0);
  const double assembly = Since(t0);
  // The right-hand side of a known solution, taken before the matrix is overwritten by its factors.
  std::vector<double> known(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) known[static_cast<std::size_t>(i - 1)] = std::sin(0.001 * i);
  BlocMatVec(1, 0, known, b, rowSum);

  t0 = Clock::now();
  int modified = 0;
  const int bloc = 1;
  if (LUFactorization(modified, bloc) == 0) return 1;
  const double factorisation = Since(t0);
  t0 = Clock::now();
  if (substi(b, x, bloc) == 0) return 1;
  const double solve = Since(t0);
  double error = 0.0;
  for (int i = 0; i < n; ++i) error = std::fmax(error, std::fabs(x[static_cast<std::size_t>(i)] - known[static_cast<std::size_t>(i)]));

  std::printf("grid %d x %d: %d variables\n", side, side, n);
  std::printf("non-zeros before ordering %d, with fill-ins %d; pivot-row sum %d, squares %d\n", before, after, sum,
              squares);
  std::printf("marks %.3f s, ordering and compressed rows %.3f s, store and assembly %.3f s\n", marking, ordering,
              assembly);
  std::printf("factorisation %.3f s (%d modified pivots), solve %.3f s, largest error %.2e\n", factorisation, modified,
              solve, error);
  FreeJacobian();
  FreeLinearCoefficients();
  FreeMatrixStructure();
  return error < 1e-8 ? 0 : 1;
}
