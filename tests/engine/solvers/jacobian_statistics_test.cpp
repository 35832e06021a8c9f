// The factorisation statistics of dynamic pivoting: the non-zeros of L and U and the operation
// sums, against a symbolic elimination of the pattern in the same pivot order.
#include <random>
#include <vector>

#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

class JacobianStatisticsTest : public SolverTest {};

TEST_F(JacobianStatisticsTest, CountsOfTheFactorsOfDynamicPivoting) {
  std::mt19937 rng(23);
  for (const HandPattern& p : {Grid(3, 4), Grid(5, 5), RandomNetwork(rng, 15, 0, 1, 0.2)}) {
    SetUp();
    // Strongly dominant diagonals: no pivot is deferred and no row interchanged.
    Dense A(p.n);
    for (auto [i, j] : p.marks) A(i, j) = A(j, i) = -1.0;
    for (int i = 1; i <= p.n; ++i) A(i, i) = 4.0 * p.n;
    OPTCOM.pivoting = 1;
    ASSERT_EQ(OrderPattern(p), 1);
    ASSERT_EQ(AllocateJacobian(), 1);
    ASSERT_EQ(InitializeNumOperations(), 1);
    SetPivotTolerances(1e-2, 1e12);
    for (int i = 1; i <= p.n; ++i)
      for (int j = 1; j <= p.n; ++j)
        if (A(i, j) != 0.0) AddJacobianEntry(A(i, j), i, j, 1);
    double rowSum = 0.0;
    std::vector<double> none(static_cast<std::size_t>(p.n), 0.0);
    AssembleJacobian(0.0, rowSum, none, 0, 0);
    int modified = 0;
    const int bloc = 1;
    ASSERT_EQ(LUFactorization(modified, bloc), 1);
    // The symbolic elimination in the pivot order the factorisation used.
    std::vector<std::vector<char>> B(static_cast<std::size_t>(p.n) + 1, std::vector<char>(static_cast<std::size_t>(p.n) + 1, 0));
    for (int i = 1; i <= p.n; ++i)
      for (int j = 1; j <= p.n; ++j) B[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = A(i, j) != 0.0;
    std::vector<char> done(static_cast<std::size_t>(p.n) + 1, 0);
    long long first = p.n, second = 0, third = 0;
    for (int k = 1; k <= p.n; ++k) {
      const auto c = static_cast<std::size_t>(SparseJacobian.pivotOrder(k));
      done[c] = 1;
      long long r = 0;
      for (std::size_t j = 1; j <= static_cast<std::size_t>(p.n); ++j) r += !done[j] && B[c][j];
      for (std::size_t i = 1; i <= static_cast<std::size_t>(p.n); ++i)
        for (std::size_t j = 1; j <= static_cast<std::size_t>(p.n); ++j)
          if (!done[i] && !done[j] && B[i][c] && B[c][j]) B[i][j] = 1;
      first += 2 * r;
      second += r * r;
      third += r;
    }
    int nonzeros = -1, factorOps = -1, substOps = -1, subMatrix = -1, permutations = -1;
    JacobianStatistics(nonzeros, factorOps, substOps, subMatrix, permutations);
    EXPECT_EQ(nonzeros, first);
    EXPECT_EQ(factorOps, second);
    EXPECT_EQ(substOps, third);
    EXPECT_EQ(subMatrix, SolverStatistics.deferredCount);
    EXPECT_EQ(permutations, SolverStatistics.maxInterchanges);
    TearDown();
  }
  // Without dynamic pivoting the first three are 0.
  SetUp();
  // The ordering keeps the pattern's bloc partition: it must outlive the run.
  const HandPattern grid = Grid(2, 2);
  ASSERT_EQ(OrderPattern(grid), 1);
  ASSERT_EQ(AllocateJacobian(), 1);
  ASSERT_EQ(InitializeNumOperations(), 1);
  int nonzeros = -1, factorOps = -1, substOps = -1, subMatrix = -1, permutations = -1;
  JacobianStatistics(nonzeros, factorOps, substOps, subMatrix, permutations);
  EXPECT_EQ(nonzeros + factorOps + substOps, 0);
}

}  // namespace
}  // namespace tirmex::test
