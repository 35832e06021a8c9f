// The sensitivity solve: the parameter stamp by register kind, and dx/dp of a parametric system
// against finite differences of its solution, with one bloc, with several blocs coupled both ways,
// and with dynamic pivoting. The right-hand sides are the test's own; the solve writes dx/dp into the
// run's history store.
#include <cstdint>
#include <vector>

#include "engine/frame/component_types.hpp"
#include "engine/model/register_store.hpp"
#include "engine/solvers/sensitivity_solve.hpp"
#include "engine/sparse/sensitivity_history.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

// ---- XSRHS, one table ---------------------------------------------------------------------------
// Registers 1..9 of kinds 1..9, all with branch variable 3 and nodes 1 and 2; register 10 a current
// source to the reference node. x = (2, 5, 7), x' = (0.5, 1.5, 3), D = 0.25, VV of the kind-9
// register 4.
class ParameterStamp : public ::testing::Test {
 protected:
  void SetUp() override {
    ERRCOM = ErrorRecord{};
    TRCSTK = TraceStack{};
    FreeRegisters();
    ASSERT_EQ(InitRegister(&VV(1), 10, 3, 0, 0), 1);
    for (int kind = 1; kind <= 9; ++kind) {
      const int triple[3] = {3, 1, 2};
      SetRegisterDescription(kind - 1, 0, -1, static_cast<std::uint8_t>(kind), triple, 0);
    }
    const int grounded[3] = {3, 1, 0};
    SetRegisterDescription(9, 0, -1, static_cast<std::uint8_t>(kTypeJ), grounded, 0);
    VV(9) = 4.0;
  }
  void TearDown() override {
    FreeRegisters();
    RUNCOM.IMODE = 0;
  }
  static int Address(int record) { return kRegisterAddressBase + 1 + record; }
};

TEST_F(ParameterStamp, EachKindAddsItsTermsAndDcSkipsTheDynamicOnes) {
  struct Case {
    int record;  // 0-based; kind record + 1 for the first nine
    int mode;
    int row;
    double R1, R2, R3;
  } cases[] = {
      {0, kTransientKind, 0, -0.25, 0, 0},             // "%": its node
      {1, kTransientKind, 0, 0, 0, 1.75},              // R: D x(q)
      {2, kTransientKind, 0, 0, 0, 0.75},              // L: D x'(q)
      {2, kDcKind, 0, 0, 0, 0},                        // L in DC: nothing
      {3, kTransientKind, 0, 0.25, -0.25, 0.25},       // C: t = D (x'(a) - x'(b))
      {3, kDcKind, 0, 0, 0, 0},                        // C in DC: nothing
      {4, kDcKind, 0, 0.75, -0.75, 0.75},              // G: t = D (x(a) - x(b))
      {5, kDcKind, 0, -0.25, 0.25, -0.25},             // J
      {9, kDcKind, 0, -0.25, 0, -0.25},                // J to the reference node
      {6, kDcKind, 0, 0, 0, 0.25},                     // E
      {7, kTransientKind, 0, 0.375, 0.125, 0},         // M: each node the other's x'
      {7, kDcKind, 0, 0, 0, 0},                        // M in DC: nothing
      {8, kDcKind, 0, -0.046875, 0.046875, 0},         // 1/G: D' = -D / V^2
      {1, kDcKind, 2, 0, -0.25, 0},                    // a row number: only that row, register ignored
  };
  const std::vector<double> x = {0, 2, 5, 7}, xdot = {0, 0.5, 1.5, 3};
  for (const Case& c : cases) {
    RUNCOM.IMODE = c.mode;
    std::vector<double> R(4, 0.0);
    XSRHS(Address(c.record), 0.25, x, xdot, c.row, R);
    EXPECT_DOUBLE_EQ(R[1], c.R1) << "record " << c.record << " mode " << c.mode;
    EXPECT_DOUBLE_EQ(R[2], c.R2) << "record " << c.record << " mode " << c.mode;
    EXPECT_DOUBLE_EQ(R[3], c.R3) << "record " << c.record << " mode " << c.mode;
    EXPECT_EQ(R[0], 0.0);
  }
  // An address of no register, and a row beyond the right-hand side: nothing, nowhere.
  std::vector<double> R(4, 0.0);
  XSRHS(Address(500), 1.0, x, xdot, 0, R);
  XSRHS(Address(1), 1.0, x, xdot, 9, R);
  EXPECT_EQ(R, std::vector<double>(4, 0.0));
}

// ---- trasn ---------------------------------------------------------------------------------------
// The parametric system A(p1) x = b(p1, p2) with A(p1) = A0 + p1 A1, b = b0 + p1^2 b1 + sin(p2) b2,
// both parameters at 0.7: r_1 = 2 p1 b1 - A1 x, r_2 = cos(p2) b2.
struct ParametricSystem {
  Dense A0, A1;
  std::vector<double> b0, b1, b2;
  double p = 0.7;
  Dense A(double at) const {
    Dense a(A0.n);
    for (std::size_t k = 0; k < a.a.size(); ++k) a.a[k] = A0.a[k] + at * A1.a[k];
    return a;
  }
  std::vector<double> b(int parameter, double at) const {
    std::vector<double> v = b0;
    const double p1 = parameter == 1 ? at : p, p2 = parameter == 2 ? at : p;
    for (std::size_t i = 0; i < v.size(); ++i) v[i] += p1 * p1 * b1[i] + std::sin(p2) * b2[i];
    return v;
  }
};

struct SensitivityStore {
  const ParametricSystem* system = nullptr;
  int n = 0;
};
SensitivityStore gStore;

void TestRHS(std::span<const double> x, std::span<const double>, std::span<double> B) {
  const ParametricSystem& s = *gStore.system;
  const int n = gStore.n;
  for (int i = 1; i <= n; ++i) {
    double a1x = 0.0;
    for (int j = 1; j <= n; ++j) a1x += s.A1(i, j) * x[static_cast<std::size_t>(j)];
    B[static_cast<std::size_t>(i)] += 2.0 * s.p * s.b1[static_cast<std::size_t>(i - 1)] - a1x;
    B[static_cast<std::size_t>(n + 1 + i)] += std::cos(s.p) * s.b2[static_cast<std::size_t>(i - 1)];
  }
}

class SensitivitySolve : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    gStore = SensitivityStore{};
    RUNCOM.IMODE = kDcKind;
    RUNCOM.PAR(1, kDcKind) = 1e-13;
    RUNCOM.PAR(9, kDcKind) = 500;
  }
  void TearDown() override {
    SensitivityHistory = IntegSensArrays{};
    RUNCOM.MSENS(kDcKind) = 0;
    SolverTest::TearDown();
  }
  // Six variables in the blocs given, couplings between blocs both ways.
  static ParametricSystem System() {
    ParametricSystem s;
    const int n = 6;
    s.A0 = Dense(n);
    s.A1 = Dense(n);
    const double couplings[][3] = {{1, 2, -1.0}, {2, 1, -0.5}, {3, 4, 0.75}, {4, 3, -1.0}, {5, 6, 0.4},
                                   {6, 5, 0.3},  {2, 3, -0.6}, {3, 2, 0.2},  {4, 5, 0.5},  {5, 4, -0.7},
                                   {6, 1, 0.45}, {1, 6, -0.35}};
    for (int i = 1; i <= n; ++i) s.A0(i, i) = 3.0 + 0.25 * i, s.A1(i, i) = 0.1 * i;
    for (const auto& c : couplings) {
      s.A0(static_cast<int>(c[0]), static_cast<int>(c[1])) = c[2];
      s.A1(static_cast<int>(c[0]), static_cast<int>(c[1])) = 0.3 * c[2];
    }
    s.b0 = {1, -2, 0.5, 3, -1, 2};
    s.b1 = {0.5, 1, -1, 0, 2, 0.25};
    s.b2 = {-1, 0, 1, 2, 0.5, -0.75};
    return s;
  }
  // Orders, stamps A(p) and factorises as the DC solve leaves it; x the solution at p.
  void Prepare(const ParametricSystem& s, std::vector<int> blocs, bool pivoting, std::vector<double>& x) {
    const int n = s.A0.n;
    OPTCOM.pivoting = pivoting ? 1 : 0;
    // The pattern keeps the bloc array by reference: it lives as long as the test.
    HandPattern& layout = layout_;
    layout = HandPattern{};
    layout.n = n;
    layout.blocs = std::move(blocs);
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j)
        if (s.A0(i, j) != 0.0 || s.A0(j, i) != 0.0) layout.marks.push_back({i, j});
    ASSERT_EQ(OrderPattern(layout), 1);
    ASSERT_EQ(AllocateJacobian(), 1);
    ASSERT_EQ(InitializeNumOperations(), 1);
    SetPivotTolerances(1e-3, 1e12);
    const Dense A = s.A(s.p);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (A(i, j) != 0.0) AddJacobianEntry(A(i, j), i, j, 1);
    double rowSum = 0.0;
    std::vector<double> none(static_cast<std::size_t>(n), 0.0);
    AssembleJacobian(0.0, rowSum, none, 0, 0);
    int modified = 0;
    for (int b = layout.blocs[0]; b >= 1; --b) ASSERT_EQ(LUFactorization(modified, b), 1);
    std::vector<int> all;
    for (int i = 1; i <= n; ++i) all.push_back(i);
    x.assign(static_cast<std::size_t>(n), 0.0);
    ASSERT_TRUE(DenseSolve(A, all, s.b(1, s.p), x));
  }
  // Central differences of the dense solution by parameter k.
  static std::vector<double> FiniteDifference(const ParametricSystem& s, int k) {
    const double h = 1e-5;
    const int n = s.A0.n;
    std::vector<int> all;
    for (int i = 1; i <= n; ++i) all.push_back(i);
    std::vector<double> up(static_cast<std::size_t>(n)), down(static_cast<std::size_t>(n));
    const double pu = s.p + h, pd = s.p - h;
    EXPECT_TRUE(DenseSolve(k == 1 ? s.A(pu) : s.A(s.p), all, s.b(k, pu), up));
    EXPECT_TRUE(DenseSolve(k == 1 ? s.A(pd) : s.A(s.p), all, s.b(k, pd), down));
    std::vector<double> d(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = (up[i] - down[i]) / (2 * h);
    return d;
  }
  // The history store for n variables and two parameters, every entry `fill`.
  static void History(int n, double fill) {
    IntegSensArrays& h = SensitivityHistory;
    h = IntegSensArrays{};
    h.N = n;
    h.P = 2;
    ASSERT_TRUE(h.state.Allocate(2L * (n + 1)));
    ASSERT_TRUE(h.history.Allocate(2L * kSensitivityHistoryLevels * (n + 1)));
    h.state.Fill(0.0);
    h.history.Fill(fill);
    h.allocated = true;
  }
  // Whether every history entry still holds `fill`.
  static bool HistoryUntouched(double fill) {
    const IntegSensArrays& h = SensitivityHistory;
    for (long i = 0; i < h.history.Size(); ++i)
      if (h.history(i) != fill) return false;
    return true;
  }
  HandPattern layout_;
};

TEST_F(SensitivitySolve, MatchesFiniteDifferencesWhateverTheBlocPartition) {
  struct Case {
    std::vector<int> blocs;
    bool pivoting;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1, 1}, false},
      {{3, 1, 1, 2, 2, 3, 3}, false},
      {{3, 3, 2, 1, 2, 3, 1}, false},
      {{1, 1, 1, 1, 1, 1, 1}, true},
  };
  const ParametricSystem s = System();
  for (const Case& c : cases) {
    SetUp();
    std::vector<double> x;
    Prepare(s, c.blocs, c.pivoting, x);
    const int n = 6;
    gStore.system = &s;
    gStore.n = n;
    History(n, 99.0);
    RUNCOM.MSENS(kDcKind) = 2;
    std::vector<double> x1(n + 1, 0.0), xdot(n + 1, 0.0), B(2 * (n + 1), 0.0), w(n, 0.0);
    for (int i = 1; i <= n; ++i) x1[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i - 1)];
    TestRHS(x1, xdot, B);
    ASSERT_TRUE(SolveSensitivityColumns(B, w, 2, 0));
    for (int k = 1; k <= 2; ++k) {
      const std::vector<double> reference = FiniteDifference(s, k);
      for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(GetSensHistory(i, 0, k), reference[static_cast<std::size_t>(i - 1)], 1e-7)
            << "blocs " << c.blocs[0] << " pivoting " << c.pivoting << " parameter " << k << " variable " << i;
    }
    TearDown();
  }
}

TEST_F(SensitivitySolve, WithoutParametersOrRoomForThemNothingIsStored) {
  const ParametricSystem s = System();
  std::vector<double> x;
  Prepare(s, {1, 1, 1, 1, 1, 1, 1}, false, x);
  gStore.system = &s;
  gStore.n = 6;
  History(6, 99.0);
  std::vector<double> x1(7, 0.0), xdot(7, 0.0), B(14, 0.0), w(6, 0.0);
  trasn(x1, xdot, B, w, 0);
  EXPECT_TRUE(HistoryUntouched(99.0));
  // A right-hand-side store too small for the parameters is never written past.
  RUNCOM.MSENS(kDcKind) = 2;
  std::vector<double> small(7, 0.0);
  trasn(x1, xdot, small, w, 0);
  EXPECT_TRUE(HistoryUntouched(99.0));
}

}  // namespace
}  // namespace tirmex::test
