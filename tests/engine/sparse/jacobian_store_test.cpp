// The Jacobian store and the linear-coefficient store: stamping, loading with the DC diagonal shift,
// assembly and the bloc products.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/model/branch_graph.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

class JacobianStore : public SolverTest {
 protected:
  // A chain 1 - 2 - 3 - 4 in one bloc (or two: {1, 2} and {3, 4}).
  void Chain(bool twoBlocs = false) {
    spec_.n = 4;
    spec_.blocs = twoBlocs ? std::vector<int>{2, 1, 1, 2, 2} : OneBloc(4);
    spec_.marks = {{1, 2}, {2, 3}, {3, 4}};
    ASSERT_EQ(OrderPattern(spec_), 1);
    ASSERT_EQ(AllocateJacobian(), 1);
    ASSERT_EQ(InitializeNumOperations(), 1);
    ASSERT_EQ(linalloc(), 1);
  }
  // The chain with one impedance branch from node 1 to node 3: rows 1 and 3 are marked.
  void ChainWithRowsOneAndThreeMarked() {
    Chain();
    ASSERT_EQ(InitBranchGraph(spec_.n), 1);
    ASSERT_EQ(AddGraphBranch(1, 1, 0, 3), 1);
    std::vector<int> loop(8);
    ASSERT_EQ(FindBranchLoop(loop), 0);
  }
  static double G(int i, int j) { return LinearCoefficientStore.linearG(FindPatternPosition(i, j)); }
  static double C(int i, int j) { return LinearCoefficientStore.linearC(FindPatternPosition(i, j)); }
  static double GPart(int i, int j) { return SparseJacobian.GPart(FindPatternPosition(i, j)); }
  static double CPart(int i, int j) { return SparseJacobian.CPart(FindPatternPosition(i, j)); }
  static double LU(int i, int j) { return SparseJacobian.luValues(FindPatternPosition(i, j)); }
  HandPattern spec_;
};

TEST_F(JacobianStore, SettersStoreOrAddAndIgnoreWhatIsOutsideThePattern) {
  Chain();
  SetLinearCoefficient(2.0, 1, 2, kGKind);
  SetLinearCoefficient(3.0, 1, 2, kGKind);  // the second value stays
  AddLinearCoefficient(1.5, 2, 3, kTimeDerivativeKind);
  AddLinearCoefficient(1.5, 2, 3, 0x102);  // only the low byte of the part word counts: C kind
  AddLinearCoefficient(1.0, 2, 2, 0x101);
  AddLinearCoefficient(9.0, 1, 4, kGKind);  // not in the pattern
  AddLinearCoefficient(9.0, 0, 1, kGKind);
  AddLinearCoefficientAt(false, -FindPatternPosition(3, 4), 2.5);
  AddLinearCoefficientAt(true, 0, 2.5);
  AddLinearSource(4.0, 3);
  AddLinearSource(4.0, 0);
  EXPECT_EQ(G(1, 2), 3.0);
  EXPECT_EQ(C(2, 3), 3.0);
  EXPECT_EQ(G(2, 2), 1.0);
  EXPECT_EQ(G(3, 4), -2.5);
  double largestG = 0, largestC = 0;
  MaxLinearCoefficients(largestG, largestC);
  EXPECT_EQ(largestG, 3.0);
  EXPECT_EQ(largestC, 3.0);
  // The residual of a row: -fixed term + G x + C xdot; a row with nothing stored is the negated term.
  const std::vector<double> x = {1, 2, 3, 4}, xdot = {10, 20, 30, 40};
  EXPECT_EQ(LinearResidual(2, x, xdot), 1.0 * 2 + 3.0 * 30);
  EXPECT_EQ(LinearResidual(3, x, xdot), -4.0 - 2.5 * 4);
  // Every row at once is the rows one by one, also where x or xdot stops short of a row's columns
  // (those terms count 0).
  for (const std::size_t reach : {std::size_t{4}, std::size_t{3}, std::size_t{1}}) {
    const std::span<const double> shortX(x.data(), reach), shortXdot(xdot.data(), reach == 1 ? 4 : reach);
    std::vector<double> f(4, 99.0);
    ASSERT_TRUE(LinearResiduals(4, shortX, shortXdot, f));
    for (int row = 1; row <= 4; ++row)
      EXPECT_EQ(f[static_cast<std::size_t>(row - 1)], LinearResidual(row, shortX, shortXdot)) << reach << " " << row;
  }
  std::vector<double> three(3, 0.0);
  EXPECT_FALSE(LinearResiduals(4, x, xdot, three));

  AddJacobianEntry(5.0, 2, 1, 1);
  AddJacobianEntry(6.0, 2, 1, 2);
  AddJacobianEntry(7.0, 1, 3, 1);  // not in the pattern
  AddJacobianEntry(7.0, 0, 0, 1);
  AddJacobianEntryAt(true, -FindPatternPosition(4, 4), 1.25);
  AddJacobianEntryAt(false, 0, 1.25);
  EXPECT_EQ(GPart(2, 1), 5.0);
  EXPECT_EQ(CPart(2, 1), 6.0);
  EXPECT_EQ(CPart(4, 4), -1.25);
  double sum = 0;
  for (int p = 1; p <= SparseJacobian.nonzeros; ++p) sum += SparseJacobian.GPart(p) + SparseJacobian.CPart(p);
  EXPECT_EQ(sum, 5.0 + 6.0 - 1.25);
}

TEST_F(JacobianStore, AReactiveElementStampsTheDiagonalsPlusAndTheCouplingMinus) {
  Chain();
  const double h = 0.5, v = 4.0;
  const int a = 2, b = 3, ground = 0;
  StampReactiveElement(h, v, a, b);
  EXPECT_EQ(G(2, 2), 4.0);
  EXPECT_EQ(G(3, 3), 4.0);
  EXPECT_EQ(G(2, 3), -4.0);
  EXPECT_EQ(G(3, 2), -4.0);
  // A two-node element conserves current: every column of its stamp sums to zero, and so do its terms.
  EXPECT_EQ(G(2, 2) + G(3, 2), 0.0);
  EXPECT_EQ(LinearCoefficientStore.fixedTerm(2), 2.0);
  EXPECT_EQ(LinearCoefficientStore.fixedTerm(3), -2.0);
  // To the reference node: the diagonal and the fixed term of the one node only.
  StampReactiveElement(h, v, a, ground);
  EXPECT_EQ(G(2, 2), 8.0);
  EXPECT_EQ(G(2, 3), -4.0);
  EXPECT_EQ(LinearCoefficientStore.fixedTerm(2), 4.0);
}

TEST_F(JacobianStore, TheDiagonalShiftIsAppliedOncePerLoadAndRemovedExactly) {
  ChainWithRowsOneAndThreeMarked();
  // Rows 1 and 3 are reached by impedance branches; rows 2 and 4 get the shift.
  ASSERT_EQ(GetGraphNodeMark(1), 1);
  ASSERT_EQ(GetGraphNodeMark(3), 1);
  SetLinearCoefficient(1e-20, 2, 2, kGKind);
  SetLinearCoefficient(-1.0, 2, 1, kGKind);
  SetLinearCoefficient(0.5, 2, 3, kGKind);
  SetLinearCoefficient(2.0, 4, 3, kGKind);
  SetLinearCoefficient(7.0, 1, 1, kGKind);
  SetLinearCoefficient(3.0, 3, 3, kTimeDerivativeKind);

  // A removal before any load changes nothing.
  ASSERT_EQ(AllocDiagonalShift(GraphNodeMarks()), 1);
  RemoveDiagonalShift();
  EXPECT_EQ(G(2, 2), 1e-20);

  ASSERT_EQ(AllocDiagonalShift(GraphNodeMarks()), 1);
  LoadLinearCoefficients();
  LoadLinearCoefficients();  // once per shift, however often loaded
  EXPECT_EQ(G(2, 2), 1e-20 + 1.5 + 1e-20);
  EXPECT_EQ(G(4, 4), 2.0);
  EXPECT_EQ(G(1, 1), 7.0);  // marked row: no shift
  EXPECT_EQ(SparseJacobian.diagonalShift(1), 0.0);
  EXPECT_EQ(GPart(2, 2), G(2, 2));
  EXPECT_EQ(CPart(3, 3), 3.0);
  RemoveDiagonalShift();
  EXPECT_EQ(G(2, 2), 1e-20);  // not (1e-20 + 1.5) - 1.5, which is 0
  EXPECT_EQ(G(4, 4), 0.0);
  EXPECT_EQ(G(1, 1), 7.0);
  EXPECT_FALSE(SparseJacobian.diagonalShift.Exists());
  LoadLinearCoefficients();
  EXPECT_EQ(GPart(2, 2), 1e-20);
}

// A row written as f - x (a % variable's) has a negative diagonal: the shift deepens it instead of
// cancelling it, so that the shifted matrix keeps the row.
TEST_F(JacobianStore, TheDiagonalShiftFollowsTheSignOfTheDiagonal) {
  ChainWithRowsOneAndThreeMarked();
  SetLinearCoefficient(-1.0, 2, 2, kGKind);  // the row of %X = f alone
  SetLinearCoefficient(-3.0, 4, 4, kGKind);
  SetLinearCoefficient(1.0, 4, 3, kGKind);
  ASSERT_EQ(AllocDiagonalShift(GraphNodeMarks()), 1);
  LoadLinearCoefficients();
  EXPECT_EQ(G(2, 2), -2.0);
  EXPECT_EQ(G(4, 4), -7.0);
  EXPECT_EQ(GPart(2, 2), -2.0);
  RemoveDiagonalShift();
  EXPECT_EQ(G(2, 2), -1.0);
  EXPECT_EQ(G(4, 4), -3.0);
  EXPECT_EQ(G(4, 3), 1.0);
}

TEST_F(JacobianStore, AssemblyAndTheBlocProducts) {
  Chain(true);
  // Bloc 1 = {1, 2}, bloc 2 = {3, 4}; (2, 3) and (3, 2) couple the blocs.
  const double g[4][4] = {{4, -1, 0, 0}, {-2, 5, -1, 0}, {0, -1, 6, -3}, {0, 0, -1, 7}};
  const double c[4][4] = {{1, 0, 0, 0}, {0, -0.0, 0, 0}, {0, 0, 0, -2}, {0, 0, 0, 0}};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      AddJacobianEntry(g[i - 1][j - 1], i, j, 1);
      AddJacobianEntry(c[i - 1][j - 1], i, j, 2);
    }
  double largest = 0.0;
  const std::vector<double> solution(4, 0.0);
  const double factor = 10.0;
  AssembleJacobian(factor, largest, solution, 1, 1);
  EXPECT_EQ(LU(1, 1), 14.0);
  EXPECT_EQ(LU(3, 4), -23.0);
  EXPECT_EQ(largest, 30.0);  // row 3: 1 + 6 + 23
  // A negative zero in the C part is no state entry.
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(IsStateColumn(j), j == 1 || j == 4 ? 1 : 0) << j;
  EXPECT_EQ(SparseJacobian.stateRowSum(3), 2.0);
  EXPECT_EQ(MaxBlocCRowSum(1), 1.0);
  EXPECT_EQ(MaxBlocCRowSum(2), 2.0);

  const std::vector<double> v = {1, 2, 3, 4};
  std::vector<double> y(4, 99.0);
  double m = -1;
  BlocMatVec(2, 0, v, y, m);
  EXPECT_EQ(y, (std::vector<double>{0, 0, 6 * 3 - 23 * 4, -3 + 7 * 4}));
  EXPECT_EQ(m, 25.0);
  BlocMatVec(1, 1, v, y, m);  // transposed: y_c = sum over rows r of a(r, c) v_r
  EXPECT_EQ(y, (std::vector<double>{14 * 1 - 2 * 2, -1 * 1 + 5 * 2, 0, 0}));
  const std::vector<double> negative = {-1, -1, 0, 0};
  BlocMatVec(1, 0, negative, y, m);
  EXPECT_EQ(m, 0.0);  // every product negative: the largest is 0
  CPartMatVec(v, y);
  EXPECT_EQ(y, (std::vector<double>{1, 0, -8, 0}));
  int columns[4] = {};
  double values[4] = {};
  EXPECT_EQ(GetBlocRowEntries(1, 2, columns, values), 2);
  EXPECT_EQ(columns[1], 2);
  EXPECT_EQ(values[1], 5.0);
}

// Assemblies in turn over a C part that stays, changes and stays again: the state facts (state
// columns and C row sums) always those of the C part being assembled, the values and the largest
// row sum those of the G and C parts of the moment.
TEST_F(JacobianStore, EachAssemblyHasTheStateFactsOfItsOwnCPart) {
  Chain();
  const std::vector<double> solution(4, 0.0);
  double largest = 0.0;
  struct Step {
    int row, column;
    double g, c;          // added to GPart and CPart at (row, column) before the assembly
    double factor;
    double stateSum[4];   // the C row sums expected after it
    int stateColumn[4];
  };
  const Step steps[] = {
      {2, 3, -1.0, 0.5, 2.0, {0, 0.5, 0, 0}, {0, 0, 1, 0}},
      {1, 1, 3.0, 0.0, 2.0, {0, 0.5, 0, 0}, {0, 0, 1, 0}},      // G alone: the same facts
      {1, 1, 0.0, 0.0, 4.0, {0, 0.5, 0, 0}, {0, 0, 1, 0}},      // another factor
      {1, 2, 1.0, -0.25, 4.0, {0.25, 0.5, 0, 0}, {0, 1, 1, 0}}, // a new C entry
      {2, 3, 0.0, -0.5, 4.0, {0.25, 0, 0, 0}, {0, 1, 0, 0}},    // an entry back to 0
      {4, 4, -7.0, 0.0, 4.0, {0.25, 0, 0, 0}, {0, 1, 0, 0}},
  };
  double gPart[5][5] = {}, cPart[5][5] = {};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.row * 10 + step.column);
    AddJacobianEntry(step.g, step.row, step.column, 1);
    AddJacobianEntry(step.c, step.row, step.column, 2);
    gPart[step.row][step.column] += step.g;
    cPart[step.row][step.column] += step.c;
    AssembleJacobian(step.factor, largest, solution, 1, 1);
    double rowSums[5] = {};
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(SparseJacobian.stateRowSum(i), step.stateSum[i - 1]) << i;
      EXPECT_EQ(IsStateColumn(i), step.stateColumn[i - 1]) << i;
      for (int j = 1; j <= 4; ++j) {
        if (FindPatternPosition(i, j) == 0) continue;
        const double value = step.factor * cPart[i][j] + gPart[i][j];
        EXPECT_EQ(LU(i, j), value) << i << " " << j;
        rowSums[i] += std::fabs(value);
      }
    }
    EXPECT_EQ(largest, *std::max_element(rowSums + 1, rowSums + 5));
  }
}

// A system of one bloc reads its rows where they stand: every row's view is exactly its entries of
// the bloc, and the bloc products take every entry; split in two blocs neither bloc holds them all.
TEST_F(JacobianStore, InOneBlocARowIsReadWhereItStands) {
  for (const bool twoBlocs : {false, true}) {
    SCOPED_TRACE(twoBlocs);
    SetUp();
    Chain(twoBlocs);
    const double g[4][4] = {{4, -1, 0, 0}, {-2, 5, -1, 0}, {0, -1, 6, -3}, {0, 0, -1, 7}};
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) AddJacobianEntry(g[i - 1][j - 1], i, j, 1);
    double largest = 0.0;
    AssembleJacobian(0.0, largest, std::vector<double>(4, 0.0), 1, 1);
    EXPECT_EQ(BlocHoldsEveryVariable(1), !twoBlocs);
    EXPECT_FALSE(BlocHoldsEveryVariable(2));
    for (int r = 1; r <= 4; ++r) {
      const JacobianRowView row = JacobianRowEntries(r);
      int columns[4] = {};
      double values[4] = {};
      const int count = GetBlocRowEntries(1, r, columns, values);
      if (twoBlocs) continue;
      ASSERT_EQ(row.columns.size(), static_cast<std::size_t>(count));
      for (int e = 0; e < count; ++e) {
        EXPECT_EQ(row.columns[static_cast<std::size_t>(e)], columns[e]);
        EXPECT_EQ(row.values[static_cast<std::size_t>(e)], values[e]);
        EXPECT_EQ(values[e], g[r - 1][columns[e] - 1]);
      }
    }
    EXPECT_TRUE(JacobianRowEntries(0).columns.empty());
    EXPECT_TRUE(JacobianRowEntries(5).columns.empty());
    // The whole matrix at once gives every row as the same stretch of the store.
    const JacobianRowsView rows = JacobianRows();
    ASSERT_TRUE(rows.Whole());
    for (int r = 0; r <= 5; ++r) {
      const JacobianRowView one = JacobianRowEntries(r), all = rows.Row(r);
      EXPECT_EQ(all.columns.data(), one.columns.data()) << r;
      EXPECT_EQ(all.columns.size(), one.columns.size()) << r;
      EXPECT_EQ(all.values.data(), one.values.data()) << r;
      EXPECT_EQ(all.values.size(), one.values.size()) << r;
    }
    // A x over the bloc against the dense product.
    const std::vector<double> v = {1, 2, 3, 4};
    std::vector<double> y(4, 99.0);
    double m = 0.0;
    BlocMatVec(1, 0, v, y, m);
    for (int i = 1; i <= 4; ++i) {
      double dense = 0.0;
      for (int j = 1; j <= 4; ++j)
        if (!twoBlocs || (i <= 2 && j <= 2)) dense += g[i - 1][j - 1] * v[static_cast<std::size_t>(j - 1)];
      EXPECT_EQ(y[static_cast<std::size_t>(i - 1)], twoBlocs && i > 2 ? 0.0 : dense) << i;
    }
  }
}

// What a solve resolves of each variable: the terms of its own row (the assembled entries by the
// values they multiply) over its diagonal; for a group, the terms of all its rows over their
// coefficients on the group's variables taken together, where capacitances inside it cancel.
TEST_F(JacobianStore, RowRoundingWeighsEachRowsTermsAgainstItsOwnCoefficient) {
  Chain();
  // Rows 2 and 3 a capacitor of 1 between them and a conductance of 0.5 from row 3 to row 4; row 1 a
  // node tied by 1 to 2 beside a large coupling of 1E6 to nothing else; row 4 with an empty diagonal.
  const auto add = [](double g, double c, int i, int j) {
    if (g != 0.0) AddJacobianEntry(g, i, j, 1);
    if (c != 0.0) AddJacobianEntry(c, i, j, 2);
  };
  add(1.0, 0.0, 1, 1);
  add(-1.0, 0.0, 1, 2);
  add(1.0, 0.0, 2, 1);
  add(0.0, 1.0, 2, 2);
  add(0.0, -1.0, 2, 3);
  add(0.0, -1.0, 3, 2);
  add(0.5, 1.0, 3, 3);
  add(-0.5, 0.0, 3, 4);
  add(1.0, 0.0, 4, 3);
  double largest = 0.0;
  AssembleJacobian(10.0, largest, {}, 0, 0);
  const std::vector<double> x = {2.0, -3.0, 5.0, 1e6};
  std::vector<double> rounding(4, -1.0);
  ASSERT_TRUE(RowRounding(x, rounding));
  // Row 1: |1 x 2| + |-1 x -3| = 5 over 1; row 2: |1 x 2| + |10 x -3| + |-10 x 5| = 82 over 10;
  // row 3: |-10 x -3| + |10.5 x 5| + |-0.5 x 1E6| over 10.5; row 4 has no diagonal.
  EXPECT_DOUBLE_EQ(rounding[0], 5.0);
  EXPECT_DOUBLE_EQ(rounding[1], 8.2);
  EXPECT_DOUBLE_EQ(rounding[2], (30.0 + 52.5 + 5e5) / 10.5);
  EXPECT_EQ(rounding[3], 0.0);
  // Rows 2 and 3 as a group: the capacitor between them cancels, leaving 1 (row 2 from variable 1 is
  // no member) + 0.5; the terms of the two rows, 82 and 500082.5, added as independent roundings, over
  // 0.5.
  const std::vector<int> group = {0, 0, 1, 1, 0};
  std::vector<double> groupRounding(2, -1.0);
  ASSERT_TRUE(RowRounding(x, rounding, group, groupRounding));
  EXPECT_DOUBLE_EQ(groupRounding[1], std::hypot(82.0, 30.0 + 52.5 + 5e5) / 0.5);
  // Short vectors: nothing written.
  std::vector<double> shortRounding(3, -1.0);
  EXPECT_FALSE(RowRounding(x, shortRounding));
  EXPECT_EQ(shortRounding[0], -1.0);
}

// A group whose own coefficients cancel (a capacitor between rows 2 and 3, nothing else on them) is
// tied through the variables its rows hold outside it: row 1, an inductor's current (L = 0.5, entered
// at node 2, driven by V2), moves with the level by 1 / (-10 x 0.5), 0.2. With a second inductor the
// same at node 3 (row 4), the two currents share a tie of 0.4: the level resolves to its rows' terms
// over that, which reaches each current by 0.2, far beyond what its own row says. One current alone is
// what KCL over the cut fixes, whatever the level: it keeps its own row's rounding. The group's own
// rounding stays 0 either way.
TEST_F(JacobianStore, AGroupTiedThroughInductorsPassesItsRoundingToCurrentsThatShareTheTie) {
  struct Case {
    const char* what;
    bool second;
    double current, other;
  };
  // Row 1's own terms: |-5 x 1E-3| + |1 x 2| over 5; row 4's: |-5 x -1E-3| + |1 x 2| over 5.
  const Case cases[] = {{"two currents", true, std::hypot(40.001, 40.001) / 2.0, std::hypot(40.001, 40.001) / 2.0},
                        {"one current", false, 2.005 / 5.0, 0.0}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Chain();
    const auto add = [](double g, double c, int i, int j) {
      if (g != 0.0) AddJacobianEntry(g, i, j, 1);
      if (c != 0.0) AddJacobianEntry(c, i, j, 2);
    };
    add(0.0, -0.5, 1, 1);
    add(1.0, 0.0, 1, 2);
    add(1.0, 0.0, 2, 1);
    add(0.0, 1.0, 2, 2);
    add(0.0, -1.0, 2, 3);
    add(0.0, -1.0, 3, 2);
    add(0.0, 1.0, 3, 3);
    if (t.second) {
      add(1.0, 0.0, 3, 4);
      add(1.0, 0.0, 4, 3);
      add(0.0, -0.5, 4, 4);
    } else {
      add(1.0, 0.0, 4, 4);
    }
    double largest = 0.0;
    AssembleJacobian(10.0, largest, {}, 0, 0);
    const std::vector<double> x = {1e-3, 2.0, 2.0, t.second ? -1e-3 : 0.0};
    std::vector<double> rounding(4, -1.0), groupRounding(2, -1.0);
    const std::vector<int> group = {0, 0, 1, 1, 0};
    ASSERT_TRUE(RowRounding(x, rounding, group, groupRounding));
    // Rows 2 and 3: |1 x 1E-3| + |10 x 2| + |-10 x 2|, and |-10 x 2| + |10 x 2| (+ |1 x -1E-3|).
    EXPECT_DOUBLE_EQ(rounding[0], t.current);
    EXPECT_DOUBLE_EQ(rounding[1], 40.001 / 10.0);
    EXPECT_DOUBLE_EQ(rounding[3], t.other);
    EXPECT_EQ(groupRounding[1], 0.0);
  }
}

TEST_F(JacobianStore, TheStoreGrowsByFiveNPositions) {
  Chain();
  const int capacity = SparseJacobian.capacity;
  EXPECT_EQ(capacity, SparseJacobian.nonzeros + 1);
  EXPECT_EQ(SparseJacobian.growthTarget, 0);
  EXPECT_EQ(IncreaseJacSize(), capacity + 20);
  EXPECT_EQ(SparseJacobian.growthTarget, capacity + 20);
  EXPECT_EQ(SparseJacobian.luValues.Size(), capacity + 20);
  EXPECT_EQ(SparseJacobian.luValues(capacity + 19), 0.0);
}

TEST_F(JacobianStore, EveryRowChainOfDynamicPivotingEndsAtTheRowsEnd) {
  // Under "-piv" each row starts as a chain over its own stretch of positions, in column order,
  // whose last link is 0: a chain that ran on into the next row would factorise that row's
  // entries as its own.
  OPTCOM.pivoting = 1;
  spec_.n = 5;
  spec_.blocs = OneBloc(5);
  spec_.marks = {{1, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 5}};
  ASSERT_EQ(OrderPattern(spec_), 1);
  ASSERT_EQ(AllocateJacobian(), 1);
  ASSERT_EQ(InitializeNumOperations(), 1);
  const SparseJacobianRecord& s = SparseJacobian;
  ASSERT_EQ(s.pivoting, 1);
  // The chains are laid again over links that earlier fill-ins left pointing anywhere.
  for (int p = 0; p < s.capacity; ++p) SparseJacobian.link(p) = 1;
  ASSERT_EQ(LinkedListInit(), 1);
  EXPECT_EQ(s.nextFree, s.nonzeros + 1);
  for (int i = 1; i <= s.order; ++i) {
    std::vector<int> walked;
    for (int p = s.rowHead(i); p != 0 && walked.size() <= static_cast<std::size_t>(s.nonzeros); p = s.link(p))
      walked.push_back(p);
    std::vector<int> stretch;
    for (int p = s.rowStart(i); p < s.rowStart(i + 1); ++p) stretch.push_back(p);
    EXPECT_EQ(walked, stretch) << "row " << i;
  }
}

TEST_F(JacobianStore, WithoutAPatternTheStoreIsEmptyAndRunsStillEnd) {
  // The run driver allocates the store even when the set-up ordered nothing.
  EXPECT_EQ(AllocateJacobian(), 1);
  EXPECT_EQ(SparseJacobian.order, 0);
  EXPECT_EQ(InitializeNumOperations(), 1);
  FreeJacobian();
  FreeLinearCoefficients();
  FreeMatrixStructure();
  EXPECT_FALSE(SparseJacobian.luValues.Exists());
  EXPECT_EQ(TRCSTK.depth, 0);
}

}  // namespace
}  // namespace tirmex::test
