// Dynamic pivoting: deferred pivots instead of modified ones, fill-ins linked into sorted row chains,
// the row-scaled tail, growth and restart of the store, and its singular columns.
#include <cmath>
#include <random>
#include <vector>

#include "engine/model/model.hpp"
#include "support/echo_pane_run.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

constexpr double kPivotTolerance = 1e-2;

class DynamicPivoting : public SolverTest {
 protected:
  void Load(const HandPattern& p, const Dense& A, bool pivoting = true) {
    spec_ = p;
    A_ = A;
    if (pivoting) OPTCOM.pivoting = 1;  // "-piv"
    ASSERT_EQ(OrderPattern(spec_), 1);
    ASSERT_EQ(AllocateJacobian(), 1);
    ASSERT_EQ(InitializeNumOperations(), 1);
    SetPivotTolerances(kPivotTolerance, 1e12);
    for (int i = 1; i <= A.n; ++i)
      for (int j = 1; j <= A.n; ++j)
        if (A(i, j) != 0.0) AddJacobianEntry(A(i, j), i, j, 1);
    Assemble();
  }
  void Assemble() {
    LoadLinearCoefficients();  // clears the fill-in positions; no linear store: G and C start at 0
    for (int i = 1; i <= A_.n; ++i)
      for (int j = 1; j <= A_.n; ++j)
        if (A_(i, j) != 0.0) AddJacobianEntry(A_(i, j), i, j, 1);
    double rowSum = 0.0;
    std::vector<double> none(static_cast<std::size_t>(A_.n), 0.0);
    AssembleJacobian(0.0, rowSum, none, 0, 0);
  }
  std::vector<int> All() const {
    std::vector<int> v;
    for (int i = 1; i <= A_.n; ++i) v.push_back(i);
    return v;
  }
  // Solves with the factors and compares with the dense solve.
  double SolveError(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> b(static_cast<std::size_t>(A_.n)), x(b.size()), reference(b.size());
    for (double& v : b) v = u(rng);
    const int bloc = 1;
    EXPECT_EQ(substi(b, x, bloc), 1);
    EXPECT_TRUE(DenseSolve(A_, All(), b, reference));
    return RelativeError(x, reference, All());
  }
  // Every row chain runs in strictly increasing column order and holds the pattern's positions and
  // the inserted ones; the number of positions it holds.
  int ChainPositions() {
    const SparseJacobianRecord& s = SparseJacobian;
    int count = 0;
    for (int i = 1; i <= s.order; ++i) {
      int last = 0;
      for (int p = s.rowHead(i); p != 0; p = s.link(p)) {
        EXPECT_GT(s.columnIndex(p), last) << "row " << i;
        last = s.columnIndex(p);
        ++count;
      }
    }
    return count;
  }
  HandPattern spec_;
  Dense A_;
};

// A random single-bloc network with many zero diagonals whose matrix is still well conditioned.
Dense WeakDiagonalSystem(std::mt19937& rng, int nodes, HandPattern& p) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), unit(0.0, 1.0);
  for (;;) {
    p = RandomNetwork(rng, nodes, 3, 1, 0.12);
    Dense A(p.n);
    for (auto [i, j] : p.marks) A(i, j) = u(rng), A(j, i) = u(rng);
    for (int i = 1; i <= p.n; ++i) A(i, i) = unit(rng) < 0.4 ? 0.0 : 3.0 * u(rng);
    if (ConditionNumber(A, [&] {
          std::vector<int> v;
          for (int i = 1; i <= p.n; ++i) v.push_back(i);
          return v;
        }()) < 1e6)
      return A;
  }
}

TEST_F(DynamicPivoting, BadDiagonalsAreDeferredAndTheSolveEqualsTheDenseOne) {
  std::mt19937 rng(31);
  int deferred = 0, inserted = 0;
  for (int repeat = 0; repeat < 25; ++repeat) {
    SCOPED_TRACE(testing::Message() << "repeat " << repeat);
    HandPattern p;
    const Dense A = WeakDiagonalSystem(rng, 15 + repeat, p);
    Load(p, A);
    ASSERT_EQ(SparseJacobian.pivoting, 1);
    int modified = -1;
    const int bloc = 1;
    ASSERT_EQ(LUFactorization(modified, bloc), 1) << ERRCOM.messageNumber;
    EXPECT_EQ(SparseJacobian.modifiedCount, 0);
    EXPECT_LE(SolveError(rng), 1e-10);
    const int fills = SparseJacobian.nextFree - (SparseJacobian.nonzeros + 1);
    EXPECT_EQ(ChainPositions(), SparseJacobian.nonzeros + fills);
    deferred += SolverStatistics.deferredCount;
    inserted += fills;
    // The next factorisation starts with the deferred columns in the tail and the fill-ins in place.
    Assemble();
    ASSERT_EQ(LUFactorization(modified, bloc), 1);
    EXPECT_LE(SolveError(rng), 1e-10);
    TearDown();
    SetUp();
  }
  EXPECT_GT(deferred, 0);
  EXPECT_GT(inserted, 0);
}

TEST_F(DynamicPivoting, AcceptablePivotsKeepTheOrderWithoutFillOrInterchanges) {
  std::mt19937 rng(8);
  const HandPattern p = RandomNetwork(rng, 40, 0, 1, 0.08);
  Dense A(p.n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (auto [i, j] : p.marks) A(i, j) = u(rng), A(j, i) = u(rng);
  for (int i = 1; i <= p.n; ++i) A(i, i) = 50.0;
  Load(p, A);
  std::vector<int> order;
  for (int k = 1; k <= p.n; ++k) order.push_back(SparseMatrixStructure.pivotOrder(k));
  int modified = 0;
  const int bloc = 1;
  ASSERT_EQ(LUFactorization(modified, bloc), 1);
  for (int k = 1; k <= p.n; ++k) EXPECT_EQ(SparseJacobian.pivotOrder(k), order[static_cast<std::size_t>(k - 1)]);
  EXPECT_EQ(SparseJacobian.nextFree, SparseJacobian.nonzeros + 1);
  EXPECT_EQ(SolverStatistics.deferredCount, 0);
  EXPECT_EQ(SolverStatistics.maxInterchanges, 0);
  EXPECT_LE(SolveError(rng), 1e-12);
}

TEST_F(DynamicPivoting, TheTailPivotsOnRowScaledValues) {
  // Both pivots are bad, so both columns go to the tail. Column 1 holds 2 in row 1 and 1 in row 2;
  // row 1 is scaled by 1/1000, row 2 by 1: the scaled choice is row 2, the plain one would be row 1.
  HandPattern p;
  p.n = 2;
  p.blocs = OneBloc(2);
  p.marks = {{1, 2}};
  Dense A(2);
  A(1, 1) = 2.0;
  A(1, 2) = 1000.0;
  A(2, 1) = 1.0;
  Load(p, A);
  int modified = 0;
  const int bloc = 1;
  ASSERT_EQ(LUFactorization(modified, bloc), 1);
  EXPECT_EQ(SolverStatistics.deferredCount, 2);
  EXPECT_EQ(SparseJacobian.rowOrder(1), 2);
  EXPECT_EQ(SolverStatistics.maxInterchanges, 1);
  std::mt19937 rng(1);
  EXPECT_LE(SolveError(rng), 1e-14);
}

TEST_F(DynamicPivoting, ShortOfRoomTheStoreGrowsByFiveNAndRestartsAtTheSameStep) {
  std::mt19937 rng(12);
  HandPattern p;
  Dense A;
  // Enough deferrals that their fill-ins outgrow the first room.
  for (;;) {
    A = WeakDiagonalSystem(rng, 40, p);
    for (int i = 1; i <= p.n; ++i)
      if (i % 4 != 0) A(i, i) = 0.0;
    std::vector<int> all;
    for (int i = 1; i <= p.n; ++i) all.push_back(i);
    if (ConditionNumber(A, all) < 1e6) break;
  }
  Load(p, A);
  const int n = p.n;
  const int firstCapacity = SparseJacobian.capacity;
  EXPECT_EQ(firstCapacity, SparseJacobian.nonzeros + 1 + 5 * n);  // the growth of the chains' set-up
  int restart = 1, errorCode = 0, growths = 0;
  for (;;) {
    const DynamicStep step = LUFACT(kPivotTolerance, n, restart, SolverStatistics.deferredCount,
                                    SolverStatistics.maxInterchanges, errorCode);
    ASSERT_EQ(errorCode, 0);
    if (step == DynamicStep::kFinished) break;
    ASSERT_EQ(step, DynamicStep::kShortOfRoom);
    // It stopped before the deferral it had no room for: that column is still the one at the step.
    EXPECT_FALSE(HasLinkSpace());
    EXPECT_GE(restart, 1);
    const int before = SparseJacobian.capacity;
    ASSERT_GT(IncreaseJacSize(), 0);
    EXPECT_EQ(SparseJacobian.capacity, before + 5 * n);
    ++growths;
  }
  EXPECT_GT(growths, 0);
  EXPECT_LE(SolveError(rng), 1e-10);
  EXPECT_EQ(SparseJacobian.modifiedCount, 0);
}

TEST_F(DynamicPivoting, AFillInsertionWithNoRoomLeftGrowsTheStore) {
  HandPattern p = Grid(3, 3);
  Dense A(9);
  for (int i = 1; i <= 9; ++i) A(i, i) = 1.0;
  Load(p, A);
  SparseJacobianRecord& s = SparseJacobian;
  s.nextFree = s.capacity;  // every position taken
  const int capacity = s.capacity;
  const int row = 1, column = 9;
  EXPECT_EQ(InsertFillEntry(row, column), 1);
  EXPECT_EQ(s.capacity, capacity + 5 * 9);
  EXPECT_EQ(s.columnIndex(capacity), 9);
  EXPECT_EQ(InsertFillEntry(row, column), 0);  // present now
  const int middle = 3;
  EXPECT_EQ(InsertFillEntry(row, middle), 1);
  std::vector<int> columns;
  for (int q = s.rowHead(1); q != 0; q = s.link(q)) columns.push_back(s.columnIndex(q));
  EXPECT_EQ(columns, (std::vector<int>{1, 2, 3, 4, 9}));
}

TEST_F(DynamicPivoting, AZeroTailColumnGives627NamingItsVariable) {
  struct Case {
    const char* what;
    int n;
    std::vector<std::pair<int, int>> marks;
    std::vector<double> values;  // row-major
    int column;
  };
  const Case cases[] = {
      // Column 2 is zero: deferred alone, its last pivot would divide by zero.
      {"last pivot", 3, {{1, 2}, {2, 3}}, {1, 0, 0, 1, 0, 1, 0, 0, 1}, 2},
      // Columns 1 and 2 are zero: both deferred, the first tail step finds nothing.
      {"tail column", 4, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}},
       {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 4, 1, 0, 0, 1, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPattern p;
    p.n = c.n;
    p.blocs = OneBloc(c.n);
    p.marks = c.marks;
    Dense A(c.n);
    A.a = c.values;
    Load(p, A);
    int modified = 0;
    const int bloc = 1;
    EXPECT_EQ(LUFactorization(modified, bloc), 0);
    EXPECT_EQ(ERRCOM.messageNumber, 627);
    char name[81] = {};
    const int length = SystemVariableName(c.column, name);
    const std::string expected = length > 0 ? "[" + std::string(name, static_cast<std::size_t>(length)) + "]" : "";
    EXPECT_EQ(std::string(ERRCOM.context.Trimmed()), expected);
    EXPECT_EQ(RUNCOM.factorizations(1), 1);
    TearDown();
    SetUp();
  }
}

TEST_F(DynamicPivoting, AnOrderOfOneNeverPivotsDynamically) {
  HandPattern p;
  p.n = 1;
  p.blocs = OneBloc(1);
  Dense A(1);
  A(1, 1) = 4.0;
  Load(p, A);
  EXPECT_EQ(OPTCOM.pivoting, 1);
  EXPECT_EQ(SparseJacobian.pivoting, 0);
  int modified = 0;
  const int bloc = 1;
  ASSERT_EQ(LUFactorization(modified, bloc), 1);
  std::vector<double> b = {2.0}, x(1);
  ASSERT_EQ(substi(b, x, bloc), 1);
  EXPECT_EQ(x[0], 0.5);
}

// Restart clicked in the echo pane waits for the factorisation's next poll. The host's clock moves
// 1 ms at each poll that finds nothing, so a click given k ms ahead is taken at the (k+1)-th poll:
// up to order 100 nothing polls and the click stays waiting; above, one poll per step, the last
// taking a click given n - 1 ms ahead and none after it. A Restart taken leaves the factorisation
// unfinished: LUFactorization fails with no message.
TEST_F(DynamicPivoting, SystemsAboveOrderHundredArePolledAtEveryStep) {
  struct Case {
    int n, clickAfter;
    bool stopped;
  } cases[] = {{100, 0, false}, {101, 0, true}, {101, 100, true}, {101, 101, false}, {120, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " click after " << c.clickAfter);
    EchoPaneRun run;
    run.Open();
    HandPattern p;
    p.n = c.n;
    p.blocs = OneBloc(c.n);
    Dense A(c.n);
    for (int i = 1; i <= c.n; ++i) A(i, i) = 2.0;
    Load(p, A);
    OPTCOM.noWindows = 0;
    run.ClickRestart(c.clickAfter);
    int modified = 0;
    const int bloc = 1;
    EXPECT_EQ(LUFactorization(modified, bloc), c.stopped ? 0 : 1);
    EXPECT_EQ(RUNCOM.KSTAT, c.stopped ? kRestartRequested : kRunning);
    EXPECT_EQ(ERRCOM.messageNumber, 0);
    EXPECT_EQ(EchoPaneRun::Pane().restart, c.stopped ? 1 : 0);
    TearDown();
    SetUp();
  }
}

TEST_F(DynamicPivoting, PivotingSwitchedOnAfterAllocationGetsItsArrays) {
  std::mt19937 rng(3);
  HandPattern p;
  const Dense A = WeakDiagonalSystem(rng, 20, p);
  Load(p, A, false);
  ASSERT_EQ(SparseJacobian.pivoting, 0);
  OPTCOM.pivoting = 1;  // switched on for the AC analysis
  ASSERT_EQ(InitializeNumOperations(), 1);
  EXPECT_EQ(SparseJacobian.pivoting, 1);
  Assemble();
  int modified = 0;
  const int bloc = 1;
  ASSERT_EQ(LUFactorization(modified, bloc), 1);
  EXPECT_LE(SolveError(rng), 1e-10);
}

// Dynamic pivoting factorises the whole system in one pass, across blocs: eliminating a pivot of one
// bloc fills between its neighbours in later blocs, and the factors must keep those fills (a
// dropped fill gave a solve far from the dense one with a good status).
TEST_F(DynamicPivoting, ASystemOfSeveralBlocsIsFactorisedWholeWithItsFillAcrossBlocs) {
  struct Case {
    const char* what;
    int nodes, sources, blocs;
    double density;
  };
  const Case cases[] = {{"a star from bloc 1 into bloc 2", 0, 0, 0, 0.0},
                        {"a random network of three blocs with sources", 24, 3, 3, 0.15},
                        {"a random network of four blocs, dense couplings", 30, 4, 4, 0.3}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeJacobian();
    FreeMatrixStructure();
    HandPattern p;
    Dense A;
    if (c.nodes == 0) {
      p.n = 3;
      p.blocs = {2, 1, 2, 2};
      p.marks = {{1, 2}, {1, 3}};
      A = Dense(3);
      A(1, 1) = 4, A(1, 2) = 1, A(1, 3) = 1, A(2, 1) = 1, A(2, 2) = 3, A(3, 1) = 1, A(3, 3) = 3;
    } else {
      p = RandomNetwork(rng, c.nodes, c.sources, c.blocs, c.density);
      A = Dense(p.n);
      for (auto [i, j] : p.marks) A(i, j) = u(rng), A(j, i) = u(rng);
      for (int i = 1; i <= c.nodes; ++i) A(i, i) = 4.0 + c.nodes * c.density;
    }
    Load(p, A);
    int modified = 0;
    const int bloc = 1;
    ASSERT_EQ(LUFactorization(modified, bloc), 1) << ERRCOM.messageNumber;
    EXPECT_LE(SolveError(rng), 1e-10);
  }
}

}  // namespace
}  // namespace tirmex::test
