// The fixed-order LU and its solve against dense solves of each bloc; enlarged small pivots and the
// correction that removes them; singular systems and what the error report shows of them.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/sparse/pivot_correction.hpp"
#include "platform/file_units.hpp"
#include "support/echo_pane_run.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

constexpr double kPivotTolerance = 1e-3;
constexpr double kCorrectionTolerance = 1e12;

// A system over an ordered pattern: the dense matrix it was stamped from, for the references.
class RealLU : public SolverTest {
 protected:
  // Orders the pattern, allocates the store and stamps A (every non-zero must be in the pattern).
  void Load(const HandPattern& p, const Dense& A) {
    spec_ = p;
    A_ = A;
    ASSERT_EQ(OrderPattern(spec_), 1);
    ASSERT_EQ(AllocateJacobian(), 1);
    ASSERT_EQ(InitializeNumOperations(), 1);
    SetPivotTolerances(kPivotTolerance, kCorrectionTolerance);
    for (int i = 1; i <= A.n; ++i)
      for (int j = 1; j <= A.n; ++j)
        if (A(i, j) != 0.0) {
          ASSERT_NE(FindPatternPosition(i, j), 0) << i << "," << j;
          AddJacobianEntry(A(i, j), i, j, 1);
        }
    double rowSum = 0.0;
    std::vector<double> none(static_cast<std::size_t>(A.n), 0.0);
    AssembleJacobian(0.0, rowSum, none, 0, 0);
  }
  std::vector<int> BlocVariables(int b) const {
    std::vector<int> v;
    for (int i = 1; i <= spec_.n; ++i)
      if (spec_.blocs[static_cast<std::size_t>(i)] == b) v.push_back(i);
    return v;
  }
  // Factorises and solves every bloc, each against its own dense solve; the largest relative error.
  double SolveAllBlocs(const std::vector<double>& b, int* modifiedTotal = nullptr) {
    double worst = 0.0;
    for (int bloc = 1; bloc <= spec_.blocs[0]; ++bloc) {
      int modified = -1;
      EXPECT_EQ(LUFactorization(modified, bloc), 1);
      if (modifiedTotal != nullptr) *modifiedTotal += modified;
      std::vector<double> x(b.size(), 0.0), reference(b.size(), 0.0);
      EXPECT_EQ(substi(b, x, bloc), 1) << "message " << ERRCOM.messageNumber;
      const std::vector<int> variables = BlocVariables(bloc);
      EXPECT_TRUE(DenseSolve(A_, variables, b, reference));
      worst = std::max(worst, RelativeError(x, reference, variables));
    }
    return worst;
  }
  // The end-of-run error report as the listing shows it.
  std::string Report() {
    const std::string path = (std::filesystem::temp_directory_path() / ("tirmex_lu_" + std::to_string(::getpid()))).string();
    EXPECT_EQ(platform::OpenUnit(11, path, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
    int aborted = 0;
    RUNCOM.CodeBoundary = 100000000;
    ERRLST(11, aborted);
    platform::FlushUnit(11);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    platform::CloseUnit(11, true);
    return text.str();
  }

  HandPattern spec_;
  Dense A_;
};

// Random values on a network's pattern; `weakDiagonal` of the diagonals become zero or tiny.
Dense RandomValues(std::mt19937& rng, const HandPattern& p, double weakDiagonal) {
  Dense A(p.n);
  std::uniform_real_distribution<double> u(-1.0, 1.0), unit(0.0, 1.0);
  for (auto [i, j] : p.marks) {
    A(i, j) = u(rng);
    A(j, i) = u(rng);
  }
  for (int i = 1; i <= p.n; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= p.n; ++j) sum += std::fabs(A(i, j));
    const double w = unit(rng);
    A(i, i) = w < weakDiagonal / 2 ? 0.0 : w < weakDiagonal ? 1e-14 : (1.0 + sum) * (unit(rng) < 0.5 ? -1 : 1);
  }
  return A;
}

// A random network whose blocs are well conditioned although many of its diagonals are zero or tiny:
// zero diagonals can make a random matrix singular, and only sound ones compare with a dense solve.
Dense SoundRandomSystem(std::mt19937& rng, int nodes, int blocs, HandPattern& p) {
  for (;;) {
    p = RandomNetwork(rng, nodes, 4, blocs, 0.1);
    Dense A = RandomValues(rng, p, 0.4);
    bool sound = true;
    for (int bloc = 1; bloc <= blocs && sound; ++bloc) {
      std::vector<int> variables;
      for (int i = 1; i <= p.n; ++i)
        if (p.blocs[static_cast<std::size_t>(i)] == bloc) variables.push_back(i);
      sound = ConditionNumber(A, variables) < 1e6;
    }
    if (sound) return A;
  }
}

std::vector<double> RandomVector(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> b(static_cast<std::size_t>(n));
  for (double& v : b) v = u(rng);
  return b;
}

TEST_F(RealLU, BlocSolvesEqualDenseSolves) {
  std::mt19937 rng(4242);
  struct Case {
    int nodes, sources, blocs;
    double density;
  } cases[] = {{10, 2, 1, 0.3}, {40, 5, 1, 0.08}, {60, 8, 3, 0.06}, {90, 10, 4, 0.04}, {150, 20, 2, 0.02}};
  for (const Case& c : cases)
    for (int repeat = 0; repeat < 3; ++repeat) {
      SCOPED_TRACE(testing::Message() << c.nodes << " nodes, " << c.blocs << " blocs");
      const HandPattern p = RandomNetwork(rng, c.nodes, c.sources, c.blocs, c.density);
      Load(p, RandomValues(rng, p, 0.0));
      int modified = 0;
      EXPECT_LE(SolveAllBlocs(RandomVector(rng, p.n), &modified), 1e-12);
      EXPECT_EQ(modified, 0);
      TearDown();
      SetUp();
    }
}

TEST_F(RealLU, ZeroAndTinyPivotsAreEnlargedAndCorrectedAway) {
  std::mt19937 rng(99);
  int modifiedSeen = 0, severalSeen = 0;
  for (int repeat = 0; repeat < 30; ++repeat) {
    SCOPED_TRACE(testing::Message() << "repeat " << repeat);
    HandPattern p;
    const Dense A = SoundRandomSystem(rng, 20 + repeat, 1 + repeat % 3, p);
    Load(p, A);
    int modified = 0;
    // The dense solve is of the matrix as stamped, without the enlargements.
    EXPECT_LE(SolveAllBlocs(RandomVector(rng, p.n), &modified), 1e-10);
    modifiedSeen += modified;
    if (GetModifiedPivotCount() > 1) ++severalSeen;
    TearDown();
    SetUp();
  }
  EXPECT_GT(modifiedSeen, 0);
  EXPECT_GT(severalSeen, 0);
}

// The sign of det(A) by elimination with row exchanges in long double: 0 when a column has no pivot.
int DenseDeterminantSign(const Dense& A) {
  const int n = A.n;
  std::vector<long double> M(A.a.begin(), A.a.end());
  int sign = 1;
  for (int k = 0; k < n; ++k) {
    int best = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(M[static_cast<std::size_t>(r * n + k)]) > std::fabs(M[static_cast<std::size_t>(best * n + k)])) best = r;
    const long double pivot = M[static_cast<std::size_t>(best * n + k)];
    if (pivot == 0) return 0;
    if (best != k) {
      sign = -sign;
      for (int c = 0; c < n; ++c) std::swap(M[static_cast<std::size_t>(k * n + c)], M[static_cast<std::size_t>(best * n + c)]);
    }
    if (pivot < 0) sign = -sign;
    for (int r = k + 1; r < n; ++r) {
      const long double l = M[static_cast<std::size_t>(r * n + k)] / pivot;
      for (int c = k; c < n; ++c) M[static_cast<std::size_t>(r * n + c)] -= l * M[static_cast<std::size_t>(k * n + c)];
    }
  }
  return sign;
}

// The sign of det(G + s C) read from the fixed-order factors, their enlarged pivots taken back through
// the small system of the correction (several of them, exchanged by its full pivoting), against a
// dense elimination of the same matrix; the pencil's C on part of the diagonals moves it through
// both signs.
TEST_F(RealLU, TheDeterminantsSignComesFromTheFactorsAndTheCorrection) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int told = 0, both = 0, several = 0, checks = 0;
  for (int repeat = 0; repeat < 30; ++repeat) {
    SCOPED_TRACE(testing::Message() << "repeat " << repeat);
    HandPattern p;
    const Dense G = SoundRandomSystem(rng, 12 + repeat, 1, p);
    Load(p, G);
    Dense C(p.n);
    for (int i = 1; i <= p.n; ++i)
      if (unit(rng) < 0.3) {
        C(i, i) = unit(rng) < 0.5 ? -1.0 : 1.0;
        AddJacobianEntry(C(i, i), i, i, 2);
      }
    int modified = 0;
    ASSERT_EQ(LUFactorization(modified, 1), 1);
    if (modified > 1) ++several;
    std::vector<double> x(static_cast<std::size_t>(p.n), 0.0), b = RandomVector(rng, p.n);
    ASSERT_EQ(substi(b, x, 1), 1);
    const int dense = DenseDeterminantSign(G);
    EXPECT_EQ(FactorsDeterminantSign(), dense);
    EXPECT_EQ(CheckedDeterminantSign(0.0), dense);
    bool positive = false, negative = false;
    for (const double factor : {0.1, 1.0, 10.0, 100.0, 1000.0}) {
      Dense A = G;
      for (int i = 1; i <= p.n; ++i) A(i, i) += factor * C(i, i);
      int sign = 7;
      ASSERT_TRUE(DeterminantSignAt(factor, sign));
      ++checks;
      if (sign == 0) continue;
      ++told;
      EXPECT_EQ(sign, DenseDeterminantSign(A)) << "factor " << factor;
      (sign > 0 ? positive : negative) = true;
    }
    if (positive && negative) ++both;
    TearDown();
    SetUp();
  }
  EXPECT_GT(several, 5);
  EXPECT_GT(told, checks * 3 / 4);
  EXPECT_GT(both, 3);
}

TEST_F(RealLU, PivotTestEnlargesBySqrtTolRegardlessOfSign) {
  // Row 1 is eliminated first: pivot d against its later entry r.
  HandPattern p;
  p.n = 2;
  p.blocs = OneBloc(2);
  p.marks = {{1, 2}};
  const double r = 4.0;
  struct Case {
    double d;
    bool modified;
  } cases[] = {{0.0, true}, {1e-3 * r, true}, {-1e-3 * r, true}, {2e-3 * r, false}, {-2e-3 * r, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    Dense A(2);
    A(1, 1) = c.d;
    A(1, 2) = r;
    A(2, 1) = 1.0;
    A(2, 2) = 1e-300;  // no later entry: accepted whatever its size
    Load(p, A);
    int modified = -1;
    const int bloc = 1;
    ASSERT_EQ(LUFactorization(modified, bloc), 1);
    EXPECT_EQ(modified, c.modified ? 1 : 0);
    if (c.modified) {
      EXPECT_EQ(SparseJacobian.modifiedValue(1), std::sqrt(kPivotTolerance) * r);
      EXPECT_EQ(SparseJacobian.modifiedRow(1), 1);
      EXPECT_EQ(ERRCOM.singularPosition, 1);
      EXPECT_EQ(SparseJacobian.luValues(FindPatternPosition(1, 1)), c.d + std::sqrt(kPivotTolerance) * r);
    }
    std::vector<double> b = {1.0, 2.0}, x(2), reference(2);
    ASSERT_EQ(substi(b, x, bloc), 1);
    ASSERT_TRUE(DenseSolve(A, {1, 2}, b, reference));
    EXPECT_LE(RelativeError(x, reference, {1, 2}), 1e-12);
    TearDown();
    SetUp();
  }
}

TEST_F(RealLU, OnlyTheBlocIsSolvedAndEverySolveIsCorrected) {
  std::mt19937 rng(5);
  HandPattern p;
  const Dense A = SoundRandomSystem(rng, 40, 2, p);
  Load(p, A);
  const int bloc = 2;
  int modified = 0;
  ASSERT_EQ(LUFactorization(modified, bloc), 1);
  ASSERT_GT(modified, 0);
  const std::vector<int> variables = BlocVariables(bloc);
  for (int solve = 0; solve < 2; ++solve) {
    const std::vector<double> b = RandomVector(rng, p.n);
    std::vector<double> x(static_cast<std::size_t>(p.n), 7.5), reference(static_cast<std::size_t>(p.n));
    ASSERT_EQ(substi(b, x, bloc), 1);
    ASSERT_TRUE(DenseSolve(A_, variables, b, reference));
    EXPECT_LE(RelativeError(x, reference, variables), 1e-9);
    for (int i = 1; i <= p.n; ++i)
      if (p.blocs[static_cast<std::size_t>(i)] != bloc) {
        EXPECT_EQ(x[static_cast<std::size_t>(i - 1)], 7.5);
      }
  }
}

// A bloc that holds every variable is worked without reading its marks, and from its second
// factorisation on along walks made from its pattern; with one more variable in a bloc of its own,
// the same bloc is worked through its marks every time. Both ways give the same factors, enlarged
// pivots and solutions bit for bit at every factorisation (the values change between them through
// the C part's factor), and leave the marks clear.
TEST_F(RealLU, ABlocOfEveryVariableWorksAsTheSameBlocInALargerSystem) {
  struct Outcome {
    std::vector<int> pivots, modifiedRows;
    std::vector<std::pair<int, double>> factors;
    std::vector<double> modifiedValues, x;
    bool operator==(const Outcome&) const = default;
  };
  auto marksClear = [] {
    for (const RunArray<int>* marks : {&SparseJacobian.workList1, &SparseJacobian.workList2, &SparseJacobian.workList3})
      for (long i = 0; i < marks->Size(); ++i)
        if ((*marks)(i) != 0) return false;
    return true;
  };
  constexpr double kFactors[] = {0.0, 0.5, -2.0, 1e-3};
  std::mt19937 rng(31);
  int modifiedSeen = 0;
  for (int repeat = 0; repeat < 12; ++repeat) {
    SCOPED_TRACE(testing::Message() << "repeat " << repeat);
    HandPattern p;
    const Dense A = SoundRandomSystem(rng, 25 + repeat, 1, p);
    const Dense C = RandomValues(rng, p, 0.0);
    const std::vector<double> b = RandomVector(rng, p.n + 1);
    auto work = [&](bool alone) {
      HandPattern q = p;
      Dense B = A;
      if (!alone) {
        q.n = p.n + 1;
        q.blocs.push_back(2);
        q.blocs[0] = 2;
        B = Dense(q.n);
        for (int i = 1; i <= p.n; ++i)
          for (int j = 1; j <= p.n; ++j) B(i, j) = A(i, j);
        B(q.n, q.n) = 3.0;
      }
      std::vector<Outcome> outcomes;
      Load(q, B);
      for (int i = 1; i <= p.n; ++i)
        for (int j = 1; j <= p.n; ++j)
          if (C(i, j) != 0.0) AddJacobianEntry(C(i, j), i, j, 2);
      const SparseJacobianRecord& s = SparseJacobian;
      for (const double factor : kFactors) {
        double rowSum = 0.0;
        std::vector<double> none(static_cast<std::size_t>(q.n), 0.0);
        AssembleJacobian(factor, rowSum, none, 0, 0);
        Outcome o;
        for (int k = s.blocStart(1); k < s.blocStart(2); ++k) o.pivots.push_back(s.pivotOrder(k));
        int modified = 0;
        const int bloc = 1;
        EXPECT_EQ(LUFactorization(modified, bloc), 1);
        for (int k = 1; k <= modified; ++k) {
          o.modifiedRows.push_back(s.modifiedRow(k));
          o.modifiedValues.push_back(s.modifiedValue(k));
        }
        for (int i = 1; i <= p.n; ++i)
          for (int at = s.rowStart(i); at < s.rowStart(i + 1); ++at)
            o.factors.push_back({s.columnIndex(at), s.luValues(at)});
        for (int solve = 0; solve < 2; ++solve) {  // the second solve reuses the correction
          std::vector<double> x(static_cast<std::size_t>(q.n), 0.0);
          EXPECT_EQ(substi(std::span<const double>(b).first(static_cast<std::size_t>(q.n)), x, bloc), 1);
          o.x.insert(o.x.end(), x.begin(), x.begin() + p.n);
        }
        EXPECT_TRUE(marksClear());
        outcomes.push_back(o);
      }
      TearDown();
      SetUp();
      return outcomes;
    };
    const std::vector<Outcome> alone = work(true), part = work(false);
    ASSERT_EQ(alone.size(), part.size());
    for (std::size_t k = 0; k < alone.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "factorisation " << k + 1);
      ASSERT_EQ(alone[k].pivots, part[k].pivots);  // the same order, or the comparison says nothing
      EXPECT_EQ(alone[k].modifiedRows, part[k].modifiedRows);
      EXPECT_EQ(alone[k].modifiedValues, part[k].modifiedValues);
      EXPECT_EQ(alone[k].factors, part[k].factors);
      EXPECT_EQ(alone[k].x, part[k].x);
      modifiedSeen += static_cast<int>(alone[k].modifiedRows.size());
    }
    EXPECT_FALSE(alone[0] == alone[2]);  // the values did change between factorisations
  }
  EXPECT_GT(modifiedSeen, 0);  // the pivot test's enlargement and the correction were compared too
}

// Two chains of the same size and entry count but different couplings, one run after the other: the
// second is never solved along the first one's walks, at its first factorisation or later.
TEST_F(RealLU, AnotherPatternOfTheSameSizeIsNotSolvedAlongEarlierWalks) {
  const int n = 30;
  auto chain = [&](bool shuffled) {
    HandPattern p;
    p.n = n;
    p.blocs = OneBloc(n);
    std::vector<int> node(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) node[static_cast<std::size_t>(i)] = i + 1;
    if (shuffled) std::shuffle(node.begin(), node.end(), std::mt19937(7));
    for (int i = 0; i + 1 < n; ++i)
      p.marks.push_back({node[static_cast<std::size_t>(i)], node[static_cast<std::size_t>(i + 1)]});
    return p;
  };
  std::mt19937 rng(11);
  for (const bool shuffled : {false, true, false}) {
    SCOPED_TRACE(shuffled ? "shuffled chain" : "plain chain");
    const HandPattern p = chain(shuffled);
    const Dense A = RandomValues(rng, p, 0.0);
    Load(p, A);
    std::vector<int> variables(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) variables[static_cast<std::size_t>(i)] = i + 1;
    for (int round = 0; round < 3; ++round) {
      const std::vector<double> b = RandomVector(rng, n);
      double rowSum = 0.0;
      AssembleJacobian(0.0, rowSum, b, 0, 0);  // the factors overwrote the matrix
      int modified = 0;
      const int bloc = 1;
      ASSERT_EQ(LUFactorization(modified, bloc), 1);
      std::vector<double> x(static_cast<std::size_t>(n), 0.0), reference(static_cast<std::size_t>(n), 0.0);
      ASSERT_EQ(substi(b, x, bloc), 1);
      ASSERT_TRUE(DenseSolve(A, variables, b, reference));
      EXPECT_LE(RelativeError(x, reference, variables), 1e-12) << "round " << round;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(RealLU, ASingularMatrixGives601WithItsDiagnosis) {
  struct Case {
    const char* what;
    Dense A;
    int firstModified;
    bool infinite;
  };
  Dense zero(1);  // one variable, pivot 0: replaced by 1.0, then the correction finds W = 0
  Dense rankOne(2);  // [[1, 1], [1, 1]]: the second pivot vanishes
  rankOne(1, 1) = rankOne(1, 2) = rankOne(2, 1) = rankOne(2, 2) = 1.0;
  Dense twice(3);  // a zero row and column besides a singular pair: two modified pivots
  twice(1, 1) = twice(1, 2) = twice(2, 1) = twice(2, 2) = 2.0;
  const Case cases[] = {{"zero", zero, 1, true}, {"rank one", rankOne, 2, false}, {"two", twice, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPattern p;
    p.n = c.A.n;
    p.blocs = OneBloc(p.n);
    if (p.n > 1) p.marks = {{1, 2}};
    if (p.n > 2) p.marks.push_back({2, 3});
    Load(p, c.A);
    int modified = 0;
    const int bloc = 1;
    ASSERT_EQ(LUFactorization(modified, bloc), 1);
    ASSERT_GT(modified, 0);
    std::vector<double> b(static_cast<std::size_t>(p.n), 1.0), x(static_cast<std::size_t>(p.n), 0.0);
    EXPECT_EQ(substi(b, x, bloc), 0);
    EXPECT_EQ(ERRCOM.messageNumber, 601);
    EXPECT_EQ(ERRCOM.perturbationCount, modified);
    EXPECT_EQ(ERRCOM.singularPosition, c.firstModified);
    EXPECT_GT(ERRCOM.conditionIndicator, kCorrectionTolerance);
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    const std::string report = Report();
    EXPECT_NE(report.find("Substitution error. Jacobian or coefficient matrix is singular or\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("First zero or small value on the diagonal was detected at\n row, column:   " +
                          std::to_string(c.firstModified) + ",   " + std::to_string(c.firstModified)),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("A perturbation method using  " + std::to_string(modified) + " diagonal perturbations"),
              std::string::npos)
        << report;
    if (c.infinite) {
      EXPECT_NE(report.find("Infinite!  (Jacobian is singular)"), std::string::npos) << report;
    }
    TearDown();
    SetUp();
  }
}

// A node reached only through an inductor (node C of A -R1- B -R2- 0 with L from C to B, driven at
// A): its row holds only the inductor current, whose own diagonal is -L/h. The fixed order takes the
// empty diagonal of C first; the correction of its enlargement is too ill-conditioned to trust, so
// dynamic pivoting takes the matrix over for the rest of the run and solves it. A bloc of a
// partitioned system keeps the fixed order and its 601; a matrix singular for dynamic pivoting too
// is reported as the fixed order reports it.
TEST_F(RealLU, AnUnusableFixedOrderGivesWayToDynamicPivoting) {
  enum Variable { kA = 1, kE, kB, kC, kL };
  auto network = [](double inductance) {
    Dense A(5);
    A(kA, kA) = 1e-3, A(kA, kB) = -1e-3, A(kA, kE) = 1.0;  // KCL at A with the source current
    A(kE, kA) = 1.0;                                        // the source: V(A) = E
    A(kB, kA) = -1e-3, A(kB, kB) = 2e-3, A(kB, kL) = -1.0;  // KCL at B, the inductor current enters
    A(kC, kL) = 1.0;                                        // KCL at C: the inductor current alone
    A(kL, kC) = 1.0, A(kL, kB) = -1.0, A(kL, kL) = -inductance / 1e-11;  // V(C) - V(B) = L di/dt
    return A;
  };
  struct Case {
    const char* what;
    Dense A;
    std::vector<int> blocs;
    bool takenOver;
  };
  Dense singular = network(10.0);
  singular(kC, kL) = 0.0;  // C then floats: nothing fixes its voltage
  const Case cases[] = {
      {"one bloc", network(10.0), OneBloc(5), true},
      {"a bloc of a partitioned system", network(10.0), {2, 1, 1, 1, 2, 2}, false},
      {"singular both ways", singular, OneBloc(5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPattern p;
    p.n = 5;
    p.blocs = c.blocs;
    p.marks = {{kA, kB}, {kA, kE}, {kB, kL}, {kC, kL}};
    p.ties = {{kA, 0, kE}};
    Load(p, c.A);
    SetPivotTolerances(1e-6, 1e6);  // the analyses' defaults
    std::mt19937 rng(5);
    for (int assembly = 1; assembly <= 2; ++assembly) {
      SCOPED_TRACE(testing::Message() << "assembly " << assembly);
      LoadLinearCoefficients();  // as every assembly does: clears the fill-in positions of dynamic pivoting
      for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
          if (A_(i, j) != 0.0) AddJacobianEntry(A_(i, j), i, j, 1);
      double rowSum = 0.0;
      AssembleJacobian(0.0, rowSum, std::vector<double>(5, 0.0), 0, assembly);
      const std::vector<double> b = RandomVector(rng, 5);
      const int last = c.blocs[0];
      int modified = -1;
      ASSERT_EQ(LUFactorization(modified, last), 1);
      EXPECT_EQ(SparseJacobian.pivoting, c.takenOver ? 1 : 0);
      if (assembly == 1) {
        EXPECT_EQ(modified, c.takenOver ? 0 : 1);
      }
      std::vector<double> x(5, 0.0), reference(5, 0.0);
      if (c.takenOver) {
        ASSERT_EQ(substi(b, x, last), 1) << ERRCOM.messageNumber;
        ASSERT_TRUE(DenseSolve(A_, BlocVariables(1), b, reference));
        EXPECT_LT(RelativeError(x, reference, BlocVariables(1)), 1e-9);
        EXPECT_NEAR(x[kL - 1], b[kC - 1], 1e-15);  // the inductor current is what KCL at C leaves for it
        EXPECT_EQ(SolverStatistics.deferredCount, 1);
        continue;
      }
      EXPECT_EQ(substi(b, x, last), 0);
      EXPECT_EQ(ERRCOM.messageNumber, 601);
      EXPECT_GT(ERRCOM.conditionIndicator, 1e6);
      EXPECT_EQ(SolverStatistics.deferredCount, 0);
      EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
      break;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(RealLU, ANonFiniteMatrixIsNoSuccess) {
  HandPattern p;
  p.n = 2;
  p.blocs = OneBloc(2);
  p.marks = {{1, 2}};
  Dense A(2);
  A(1, 1) = 2.0;
  A(1, 2) = std::numeric_limits<double>::quiet_NaN();
  A(2, 1) = 1.0;
  A(2, 2) = 3.0;
  Load(p, A);
  int modified = 0;
  const int bloc = 1;
  ASSERT_EQ(LUFactorization(modified, bloc), 1);
  std::vector<double> b = {1.0, 1.0}, x(2);
  EXPECT_EQ(substi(b, x, bloc), 0);
  EXPECT_EQ(ERRCOM.messageNumber, 601);
}

// Finite data that solve to an infinite or NaN answer are 601 whichever way the bloc is worked: by
// the general kernels, or along the walks from the third factorisation on (from the first when an
// earlier case left walks of the same pattern). Finite answers at the edge of the range pass.
TEST_F(RealLU, ANonFiniteSolutionIsRefusedAlongTheWalksToo) {
  constexpr double kMax = std::numeric_limits<double>::max(), kTiny = std::numeric_limits<double>::denorm_min();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double d1, d2, b1, b2;
    bool refused;
  } cases[] = {{2.0, 1.0, kMax, -kMax, false},  {1.0, 1.0, kTiny, -0.0, false}, {0.5, 1.0, kMax, 1.0, true},
               {1e-300, 1.0, 1e300, 1.0, true}, {1.0, 0.5, 1.0, -kMax, true},   {1.0, kNaN, 1.0, 1.0, true},
               {1.0, 1.0, kInf, 1.0, false}};  // data not finite: no verdict on the matrix
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d1 << " " << c.d2 << " " << c.b1 << " " << c.b2);
    HandPattern p;
    p.n = 2;
    p.blocs = OneBloc(2);
    p.marks = {{1, 2}};
    Dense A(2);
    A(1, 1) = c.d1;
    A(2, 2) = c.d2;
    Load(p, A);
    const std::vector<double> b = {c.b1, c.b2};
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(testing::Message() << "factorisation " << round);
      double rowSum = 0.0;
      std::vector<double> none(2, 0.0), x(2, 0.0);
      AssembleJacobian(0.0, rowSum, none, 0, 0);
      int modified = 0;
      const int bloc = 1;
      ASSERT_EQ(LUFactorization(modified, bloc), 1);
      ERRCOM.messageNumber = 0;
      EXPECT_EQ(substi(b, x, bloc), c.refused ? 0 : 1);
      EXPECT_EQ(ERRCOM.messageNumber, c.refused ? 601 : 0);
      if (!c.refused && std::isfinite(c.b1)) {
        EXPECT_EQ(x[0], c.b1 / c.d1);
        EXPECT_EQ(x[1], c.b2 / c.d2);
      }
      RUNCOM.KSTAT = kRunning;
    }
    TearDown();
    SetUp();
  }
}

// Only the last 2 x 2 block speaks in the indicator: diag(1e-20, 1, 1) has an indicator of 0.
TEST_F(RealLU, ASmallEarlierPivotOfTheSmallSystemRefusesTheCorrection) {
  const int n = 3, m = 3;
  // W = Z(rows) - D^-1 = diag(2e-20 - 1e-20, 2 - 1, 2 - 1).
  std::vector<double> Z = {2e-20, 0, 0, 0, 2, 0, 0, 0, 2};
  std::vector<double> v = {1e20, 1, 1};
  std::vector<int> rows = {1, 2, 3};
  std::vector<double> W(m * (m + 1)), F(m * m), y(m);
  std::vector<int> P(m), Q(m);
  RealCorrectionWork work{W, F, y, P, Q};
  SmallSystemVerdict verdict;
  for (int r = 0; r < m; ++r)
    for (int k = 0; k < m; ++k) W[static_cast<std::size_t>((k + 1) * m + r)] = Z[static_cast<std::size_t>(k * n + r)] - (r == k ? 1.0 / v[static_cast<std::size_t>(r)] : 0.0);
  CORLU(m, work, verdict);
  EXPECT_EQ(verdict.indicator, 0.0);
  std::vector<double> x = {1, 1, 1};
  EXPECT_FALSE(correctd(1e10, x, Z, work, v, rows, n, m, std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ERRCOM.messageNumber, 601);
  EXPECT_GE(ERRCOM.conditionIndicator, 1e19);
  EXPECT_EQ(x, (std::vector<double>{1, 1, 1}));  // left as it was
}

TEST_F(RealLU, TheIndicatorReadsTheTrailingBlockBeforeItsExchange) {
  // m = 2: the block [[1, 2], [3, 4]] is saved before the full pivot moves 4 to the front.
  const int m = 2;
  std::vector<double> W = {0, 0, 1, 3, 2, 4}, F(4), y(2);
  std::vector<int> P(2), Q(2);
  SmallSystemVerdict verdict;
  CORLU(m, RealCorrectionWork{W, F, y, P, Q}, verdict);
  EXPECT_DOUBLE_EQ(verdict.indicator, 3.0);  // |2 * 3 / (1 * 4 - 2 * 3)|
  EXPECT_EQ(P, (std::vector<int>{2, 1}));
  EXPECT_EQ(Q, (std::vector<int>{2, 1}));
  EXPECT_EQ(verdict.largestPivot, 4.0);
}

TEST_F(RealLU, CountersRisePerAnalysisKind) {
  struct Case {
    int mode, method, kind;
  } cases[] = {{kDcKind, kNoDcMethod, kDcKind},
               {kDcKind, kTransientMethod, kDcByTransientKind},
               {kTransientKind, kTransientMethod, kTransientKind},
               {kPeriodicKind, kNoDcMethod, kPeriodicKind},
               {kSpectrumRunning, kNoDcMethod, kPeriodicKind},
               {kAcKind, kNoDcMethod, kAcKind},
               {kNoAnalysis, kNoDcMethod, 0}};
  HandPattern p;
  p.n = 1;
  p.blocs = OneBloc(1);
  Dense A(1);
  A(1, 1) = 2.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Load(p, A);
    RUNCOM.IMODE = c.mode;
    RUNCOM.dcMethod = c.method;
    int modified = 0;
    const int bloc = 1;
    std::vector<double> b = {1.0}, x(1);
    ASSERT_EQ(LUFactorization(modified, bloc), 1);
    ASSERT_EQ(substi(b, x, bloc), 1);
    ASSERT_EQ(substi(b, x, bloc), 1);
    EXPECT_EQ(x[0], 0.5);
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(RUNCOM.factorizations(k), k == c.kind ? 1 : 0) << k;
      EXPECT_EQ(RUNCOM.substitutions(k), k == c.kind ? 2 : 0) << k;
    }
    EXPECT_EQ(ERRCOM.messageNumber, 0);
    TearDown();
    SetUp();
  }
}

// The polls are seen through Restart clicked in the echo pane: the host's clock moves 1 ms at each
// poll that finds nothing, so a click given k ms ahead is taken at the (k+1)-th poll. With p polls,
// a click given p - 1 ms ahead ends the factorisation and one given p ms ahead stays waiting. A bloc
// factorised twice before is factorised along its walks, and polled alike.
TEST_F(RealLU, LargeBlocsArePolledEveryHundredColumnsInInteractiveRuns) {
  struct Case {
    int n, echo, polls;
  } cases[] = {{99, 1, 0}, {100, 1, 1}, {250, 1, 2}, {250, 0, 0}};
  for (const Case& c : cases) {
    for (const auto& [clickAfter, earlier] : {std::pair{c.polls - 1, 0}, {c.polls, 0}, {c.polls - 1, 2}, {c.polls, 2}}) {
      if (clickAfter < 0) continue;
      const bool taken = clickAfter < c.polls;
      SCOPED_TRACE(testing::Message() << c.n << " echo " << c.echo << " click after " << clickAfter << ", " << earlier
                                      << " earlier factorisations");
      EchoPaneRun run;
      run.Open();
      HandPattern chain;
      chain.n = c.n;
      chain.blocs = OneBloc(c.n);
      Dense A(c.n);
      for (int i = 1; i <= c.n; ++i) {
        A(i, i) = 4.0;
        if (i < c.n) chain.marks.push_back({i, i + 1}), A(i, i + 1) = A(i + 1, i) = -1.0;
      }
      Load(chain, A);
      OPTCOM.noWindows = 0;
      RUNCOM.IECHO = c.echo;
      int modified = 0;
      const int bloc = 1;
      for (int k = 0; k < earlier; ++k) {
        ASSERT_EQ(LUFactorization(modified, bloc), 1);
        double rowSum = 0.0;
        std::vector<double> none(static_cast<std::size_t>(c.n), 0.0);
        AssembleJacobian(0.0, rowSum, none, 0, 0);
      }
      run.ClickRestart(clickAfter);
      // A Restart taken ends the factorisation with no message of its own.
      EXPECT_EQ(LUFactorization(modified, bloc), taken ? 0 : 1);
      EXPECT_EQ(RUNCOM.KSTAT, taken ? kRestartRequested : kRunning);
      EXPECT_EQ(ERRCOM.messageNumber, 0);
      EXPECT_EQ(SparseJacobian.modifiedCount, 0);
      TearDown();
      SetUp();
    }
  }
}

}  // namespace
}  // namespace tirmex::test
