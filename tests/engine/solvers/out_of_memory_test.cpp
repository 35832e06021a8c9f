// Exhausted memory: every allocation of the pattern, the ordering, the stores and the correction is
// made to fail in turn, and each failure must end in its numbered message, unwound and without a
// crash or a write past a store.
#include <filesystem>
#include <new>
#include <string>
#include <set>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/solvers/nonlinear_iteration.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"
#include "tests/support/allocation_failure.hpp"

namespace {
// The engine allocates its run arrays with new (std::nothrow) T[n]: this binary's version can refuse one.
int& gAllocationsBeforeFailure = tirmex::test::NothrowAllocationsBeforeFailure();
}  // namespace

namespace tirmex::test {
namespace {

class OutOfMemory : public SolverTest {
 protected:
  // Runs `steps` with allocation k failing, for k = 0, 1, ... until every allocation went through;
  // collects the messages reported.
  template <class Steps>
  std::set<int> FailEachAllocation(Steps steps) {
    std::set<int> messages;
    for (int k = 0;; ++k) {
      SetUp();
      gAllocationsBeforeFailure = k;
      const bool completed = steps();
      const bool failed = gAllocationsBeforeFailure == -1;
      gAllocationsBeforeFailure = -1;
      SCOPED_TRACE(testing::Message() << "allocation " << k);
      if (!failed) {
        EXPECT_TRUE(completed);
        EXPECT_EQ(ERRCOM.messageNumber, 0);
        TearDown();
        break;
      }
      EXPECT_FALSE(completed);
      EXPECT_NE(ERRCOM.messageNumber, 0);
      EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
      EXPECT_EQ(TRCSTK.depth, 0);
      messages.insert(ERRCOM.messageNumber);
      TearDown();
    }
    return messages;
  }
};

// A complete bipartite bloc: the first elimination fills a clique larger than the fill list's room.
HandPattern Bipartite() {
  HandPattern p;
  p.n = 42;
  p.blocs = OneBloc(42);
  for (int i = 1; i <= 20; ++i)
    for (int j = 21; j <= 40; ++j) p.marks.push_back({i, j});
  p.marks.push_back({1, 41});
  p.marks.push_back({2, 42});
  p.ties = {{1, 0, 41}, {2, 0, 42}};
  return p;
}

TEST_F(OutOfMemory, ThePatternAndItsOrdering) {
  const HandPattern p = Bipartite();
  const std::set<int> messages = FailEachAllocation([&] { return OrderPattern(p) == 1 && ERROK(); });
  EXPECT_EQ(messages, (std::set<int>{870, 880, 881, 882, 883, 885}));
}

TEST_F(OutOfMemory, TheStoresAndTheCorrection) {
  const HandPattern p = Grid(3, 4);
  Dense A(12);
  for (auto [i, j] : p.marks) A(i, j) = A(j, i) = -1.0;
  auto run = [&](bool pivoting) {
    if (pivoting) OPTCOM.pivoting = 1;  // "-piv"
    const int pending = gAllocationsBeforeFailure;
    gAllocationsBeforeFailure = -1;  // the pattern is not what is tested here
    if (OrderPattern(p) != 1) return false;
    gAllocationsBeforeFailure = pending;
    if (AllocateJacobian() == 0 || InitializeNumOperations() == 0 || linalloc() == 0) return false;
    SetPivotTolerances(1e-3, 1e12);
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j)
        if (A(i, j) != 0.0) AddJacobianEntry(A(i, j), i, j, 1);
    double rowSum = 0;
    std::vector<double> b(12, 1.0), x(12, 0.0);
    AssembleJacobian(0.0, rowSum, x, 0, 0);
    int modified = 0;
    const int bloc = 1;
    // A zero diagonal everywhere: the fixed order enlarges pivots, so the solve needs its correction.
    return LUFactorization(modified, bloc) == 1 && substi(b, x, bloc) == 1;
  };
  EXPECT_EQ(FailEachAllocation([&] { return run(false); }), (std::set<int>{930, 932, 934, 935, 937, 958}));
  EXPECT_EQ(FailEachAllocation([&] { return run(true); }), (std::set<int>{930, 931, 932, 933, 935, 936, 958}));
}

TEST_F(OutOfMemory, TheNonlinearSolversWorkAreas) {
  auto workArea = [] {
    FreeSolverArrays();
    return inisolv(5) == 1;
  };
  EXPECT_EQ(FailEachAllocation(workArea), (std::set<int>{903}));
  auto blocIteration = [] {
    const int pending = gAllocationsBeforeFailure;
    gAllocationsBeforeFailure = -1;
    FreeSolverArrays();
    FreeBlocIterationStore();
    if (inisolv(3) != 1) return false;
    gAllocationsBeforeFailure = pending;
    solver_detail::SetBlocIterationRun(2, 1);
    return AllocateBlocIterations(1) == 1;
  };
  EXPECT_EQ(FailEachAllocation(blocIteration), (std::set<int>{904, 905}));
  auto names = [] {
    FreeBlocIterationStore();
    labs2c(2, 1, 1, 4, "A");
    labs2c(2, 2, 2, 4, "B");
    return ERROK();
  };
  EXPECT_EQ(FailEachAllocation(names), (std::set<int>{905}));
  FreeSolverArrays();
  FreeBlocIterationStore();
}

// The ring of the Jacobian dump: each of its arrays refused in turn gives 990, and no file is made.
TEST_F(OutOfMemory, TheJacobianDump) {
  char pattern[] = "/tmp/tirmex_dump_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  InitDirectories("tirmex", dir + "/x.trx");
  const HandPattern grid = Grid(2, 2);  // the ordered pattern keeps its bloc array
  auto run = [&] {
    const int pending = gAllocationsBeforeFailure;
    gAllocationsBeforeFailure = -1;
    if (OrderPattern(grid) != 1 || AllocateJacobian() == 0) return false;
    gAllocationsBeforeFailure = pending;
    OPTCOM.jacobianCount = 4;
    RUNCOM.KOMAND(1) = 1;
    const bool made = JacobiDump(4) == 1;
    FreeJacobianDump();
    OPTCOM.jacobianCount = 0;
    RUNCOM.KOMAND(1) = 0;
    EXPECT_EQ(std::filesystem::exists(dir + "/tirmex.jac"), made);
    std::filesystem::remove(dir + "/tirmex.jac");
    return made;
  };
  EXPECT_EQ(FailEachAllocation(run), (std::set<int>{990}));
  std::filesystem::remove_all(dir);
}

TEST_F(OutOfMemory, TheBranchGraphAnswersZeroAndMinusOne) {
  for (int k = 0; k < 2; ++k) {
    gAllocationsBeforeFailure = k;
    EXPECT_EQ(InitBranchGraph(10), 0);
    EXPECT_EQ(gAllocationsBeforeFailure, -1);
  }
  ASSERT_EQ(InitBranchGraph(2), 1);
  ASSERT_EQ(AddGraphBranch(1, 1, 2, 0), 1);
  ASSERT_EQ(AddGraphBranch(2, 2, 0, 0), 1);
  gAllocationsBeforeFailure = 0;
  EXPECT_EQ(AddGraphBranch(3, 1, 0, 0), 0);  // the array is full: its growth fails
  gAllocationsBeforeFailure = 0;
  std::vector<int> loop(4);
  EXPECT_EQ(FindBranchLoop(loop), -1);
  EXPECT_FALSE(BranchGraph.branches.Exists());
  EXPECT_EQ(TRCSTK.depth, 0);
}

// The analyses' sensitivity store and post-processing tables, which this binary's refusing
// allocator reaches as well: each set-up step that allocates ends in its own message.
TEST_F(OutOfMemory, TheSensitivityStoreAndThePostProcessingTables) {
  constexpr int B = 100000000;
  SensitivityLists.type(1, kDcKind) = 9;
  SensitivityLists.code(1, kDcKind) = B + 4;
  SensitivityLists.valueCode(1, kDcKind) = B + 4;
  const int counts[5] = {1, 0, 0, 0, 0};
  RUNCOM.rangeTop(1) = RUNCOM.NSTF;
  auto setUp = [&] {
    FreeSensSpace();
    int longest = 0;
    if (!AllocateSensSpace(counts, nullptr, 400, 10) || !GetHiddenParameters(10)) return false;
    BuildSensDependencies(longest);
    return SensitivityList(nullptr, counts, nullptr, 400) && InitializeSensAnalysis(1, 3);
  };
  EXPECT_EQ(FailEachAllocation(setUp), (std::set<int>{800, 801, 802, 803, 804, 805, 815, 816}));
  FreeSensSpace();
  SensitivityLists.type.Fill(0);
  SensitivityLists.code.Fill(0);
  SensitivityLists.valueCode.Fill(0);

  // One pair {component 1, register B + 5} for DC, read from a word list of the code register.
  constexpr int p = 290000;
  KK(p) = 2;
  KK(p + 1) = 1;
  KK(p + 2) = B + 5;
  int rows[20] = {};
  rows[3] = p;
  const int none = 0;
  EXPECT_EQ(FailEachAllocation([&] { return PostProc(rows, none); }), (std::set<int>{830}));
  FreePostProcessingTables();
  KK(p) = KK(p + 1) = KK(p + 2) = 0;
}

}  // namespace
}  // namespace tirmex::test
