// The start of a series of steps: the values just after the start from two short steps, judged by
// the closed forms of small networks set up in-process (a node a source holds, the voltage L dJ/dt
// of an inductor a ramped current source drives, a capacitor that cannot jump), with the run left
// as the short steps found it; and the start point that takes those values, on vectors made by hand.
#include "engine/analyses/series_start.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/model/evaluation_session.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/sparse/solver_statistics.hpp"

namespace tirmex {
namespace {

class SeriesStart : public EvaluationSession {
 protected:
  // The transient of a network set up for the corrector as the time loop has it before its first
  // step, every variable at rest.
  void Prepare(const std::string& network, const std::string& output, std::vector<std::string> options = {"-B", "-noecho"}) {
    ASSERT_TRUE(SetUpRun("Series start\n$$DES\n$NET:\n" + network + "END;\n$$TRA\n$PAR: TIME=0,1m,0.1m; END;\n" +
                             "$OUT: " + output + "; END;\n$$STOP\n",
                         options))
        << ERRCOM.messageNumber << Listing();
    SetAnalysisKind(kTransientKind - 1);
    ASSERT_TRUE(InitNumericalIntegration());
    SetSolverControls(kTol, std::span<const double>(&RUNCOM.PAR(1, 1), kParameterSlots * kAnalysisKinds), N());
    (void)InitOutputTimes(0, nullptr, 20, 0);
    SetPivotTolerances(RUNCOM.PAR(17, kTransientKind), RUNCOM.PAR(18, kTransientKind));
    start_.assign(static_cast<std::size_t>(N()), 0.0);
    weights_.assign(static_cast<std::size_t>(N()), 1.0);
  }
  // The short steps' values, and their line extended back to the start (empty when none).
  bool Short(double h, std::vector<double>& after) {
    ShortStepValues values;
    const bool ok = ShortStep(N(), {0.0, h, kTol, 1.0, 1}, View1<const double>(start_.data(), N()),
                              View1<const double>(weights_.data(), N()), values);
    after.clear();
    if (values.Found(N()))
      for (std::size_t i = 0; i < values.first.size(); ++i) after.push_back(2.0 * values.first[i] - values.second[i]);
    return ok;
  }
  double At(const std::vector<double>& values, const char* node) {
    return values[static_cast<std::size_t>(V(node) - 1)];
  }
  static constexpr double kTol = 1e-6;
  std::vector<double> start_, weights_;
};

TEST_F(SeriesStart, ShortStepsGiveTheValuesJustAfterAJumpAtTheStart) {
  // A source of 1 V at rest: its node is at 1 V at once; the capacitor behind 1 kOhm cannot jump. Two
  // implicit steps of q = eps / RC leave it at q / (1 + q) and q / (1 + q) + q / (1 + q)^2: their line
  // at the start is q^2 / (1 + q)^2.
  const double h = 1e-6, q = 0.01 * h / 1e-3;
  Prepare("E1(A,0)=1;\nR1(A,B)=1k;\nC1(B,0)=1u;\n", "V(A); V(B)");
  std::vector<double> after;
  ASSERT_TRUE(Short(h, after));
  ASSERT_EQ(after.size(), static_cast<std::size_t>(N()));
  EXPECT_NEAR(At(after, "A"), 1.0, 1e-12);
  EXPECT_NEAR(At(after, "B"), q * q / ((1 + q) * (1 + q)), 1e-16);
  ReleaseAll();

  // A current source ramped at 2 A/s out of node A through 10 mH to the reference: V(A) = -L dJ/dt =
  // -20 mV from the first instant, where the start point has 0.
  Prepare("J1(A,0)=2*TIME;\nL1(A,0)=10m;\n", "V(A)");
  ASSERT_TRUE(Short(1e-6, after));
  ASSERT_EQ(after.size(), static_cast<std::size_t>(N()));
  EXPECT_NEAR(At(after, "A"), -0.02, 1e-12);
}

// A node reached only through an inductor leaves the fixed order an empty diagonal against the
// inductor's L/h; at a hundredth of the first step the correction of its pivot is refused and the
// run switches to dynamic pivoting; a run that pivots dynamically from the start defers columns there
// and links in their fill-ins. The short steps give the switch and the deferrals back, with the room
// they took and the figures the listing reports, and the corrector's work vectors, counts and TIME.
TEST_F(SeriesStart, ShortStepsLeaveTheRunAsTheyFoundIt) {
  for (const char* way : {"fixed order", "-piv"}) {
    SCOPED_TRACE(way);
    const bool pivoting = std::string(way) == "-piv";
    Prepare("E1(N0,0)=1.8298728*SIN(2*PI*1.3228275E+07*TIME);\nR1(N0,N1)=300;\nL1(N17,0)=5.4E-05;\nR3(N8,0)=18;\n"
            "L2(N14,N8)=9.7E-06;\nL3(N11,N1)=2.2E-06;\nC1(N14,N8)=8.8E-10;\nC3(N17,N8)=7.4E-12;\n",
            "V(N11)", pivoting ? std::vector<std::string>{"-B", "-noecho", "-piv"} : std::vector<std::string>{"-B", "-noecho"});
    const SparseJacobianRecord& s = SparseJacobian;
    ASSERT_EQ(s.pivoting, pivoting ? 1 : 0);
    const int capacity = s.capacity, nextFree = s.nextFree, factorizations = RUNCOM.factorizations(kTransientKind),
              substitutions = RUNCOM.substitutions(kTransientKind);
    std::vector<int> order;
    for (int k = 1; k <= N(); ++k) order.push_back(s.pivotOrder(k));
    IntegrationWork& d = IntegrationData;
    std::vector<double> sum(static_cast<std::size_t>(N())), predictor(sum);
    for (std::size_t i = 0; i < sum.size(); ++i) {
      sum[i] = d.historySum(static_cast<long>(i)) = 3.0 + static_cast<double>(i);
      predictor[i] = d.predictor(static_cast<long>(i)) = -1.0 - static_cast<double>(i);
    }
    VV(kTimeRegister) = 8.91e-15;
    std::vector<double> after;
    ASSERT_TRUE(Short(8.91e-15, after));
    ASSERT_EQ(after.size(), static_cast<std::size_t>(N()));
    EXPECT_EQ(s.pivoting, pivoting ? 1 : 0);
    EXPECT_EQ(s.capacity, capacity);
    if (pivoting) EXPECT_EQ(s.nextFree, nextFree);
    for (int k = 1; k <= N(); ++k) EXPECT_EQ(s.pivotOrder(k), order[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(SolverStatistics.deferredCount, 0);
    EXPECT_EQ(SolverStatistics.maxInterchanges, 0);
    EXPECT_EQ(s.factorsBloc, 0) << "the matrix holds no factors";
    EXPECT_EQ(RUNCOM.factorizations(kTransientKind), factorizations);
    EXPECT_EQ(RUNCOM.substitutions(kTransientKind), substitutions);
    EXPECT_EQ(VV(kTimeRegister), 8.91e-15);
    for (std::size_t i = 0; i < sum.size(); ++i) {
      EXPECT_EQ(d.historySum(static_cast<long>(i)), sum[i]);
      EXPECT_EQ(d.predictor(static_cast<long>(i)), predictor[i]);
    }
    // The source is 0 at the start and nothing moves within 1e-16 s: V(N11) follows V(N1) there.
    EXPECT_NEAR(At(after, "N11"), 0.0, 1e-6);
    ReleaseAll();
  }
}

// ---- The start point that takes the values after the start -----------------------------------

std::vector<int> gStates;  // 1 .. N
int IsState(const int& column) { return gStates[static_cast<std::size_t>(column)]; }

TEST(ConsistentStart, OnlyWhatNoStateHoldsTakesTheValuesAfterTheStartAndOnlyBeyondError) {
  // Variable 1 a state of its own, 2 and 3 the states of a floating set, 4 no state.
  gStates = {0, 1, 1, 1, 0};
  FloatingParts parts;
  parts.count = 1;
  parts.part = {0, 0, 1, 1, 0};
  parts.held = parts.split = {0, 0};
  constexpr double TOL = 1e-6;
  struct Case {
    const char* what;
    std::vector<double> start, first, second;  // the values after the start: 2 first - second
    std::vector<double> taken;                 // the start point afterwards (the start kept when equal)
    StartTaken result;
  };
  const Case cases[] = {
      {"a state keeps its value where its short steps move it alike", {0, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0},
       {0, 0, 0, 0}, StartTaken::kNothing},
      {"the variable no state holds takes its value after the start", {0, 0, 0, 0}, {0, 0, 0, 0.5},
       {0, 0, 0, 0.5}, {0, 0, 0, 0.5}, StartTaken::kValues},
      // Moves of 3 and 1 weighed by 1 / max(1, |value|)^2: (3 / 9 + 1) / (1 / 9 + 1) = 1.2.
      // The short steps move the set on at their second step (after = 2 first - second).
      {"a floating set moves by the shift that fits its states best", {7, 0, 0, 0}, {7, 1.5, 0.5, 0}, {7, 0, 0, 0},
       {7, 1.2, 1.2, 0}, StartTaken::kValues},
      {"each state weighed by the value it moves from", {0, 3, 1, 0}, {0, 1.5, 0.5, 0}, {0, 3, 1, 0},
       {0, 1.8, -0.2, 0}, StartTaken::kValues},
      // A capacitor inside the set that its first short step empties and its second leaves: forced.
      {"a difference inside a set that the network forces to jump", {0, 3, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
       {0, 0, 0, 0}, StartTaken::kStates},
      {"a move of 0.9 ERROR is no jump", {0, 0, 0, 0}, {0, 0, 0, 0.9e-6}, {0, 0, 0, 0.9e-6}, {0, 0, 0, 0},
       StartTaken::kNothing},
      {"one of 1.1 ERROR is", {0, 0, 0, 0}, {0, 0, 0, 1.1e-6}, {0, 0, 0, 1.1e-6}, {0, 0, 0, 1.1e-6},
       StartTaken::kValues},
      {"ERROR relative to the values", {0, 0, 0, 10}, {0, 0, 0, 10 + 9e-6}, {0, 0, 0, 10 + 9e-6}, {0, 0, 0, 10},
       StartTaken::kNothing},
      // The first short step moves the state by 1E-3 and the second not at all: the network forces
      // the jump (a current source into an inductor), and the state takes it.
      {"a state the network forces to jump takes its value after the start", {0, 0, 0, 0}, {1e-3, 0, 0, 0},
       {1e-3, 0, 0, 0}, {1e-3, 0, 0, 0}, StartTaken::kStates},
      {"with its move on: x1 - (x2 - x1)", {0, 0, 0, 0}, {1, 0, 0, 0}, {1.05, 0, 0, 0}, {0.95, 0, 0, 0},
       StartTaken::kStates},
      // A first move ten times the second or less is the state's own motion: it stays.
      {"a first move of nine times the second is no jump", {0, 0, 0, 0}, {0.9, 0, 0, 0}, {1.0, 0, 0, 0},
       {0, 0, 0, 0}, StartTaken::kNothing},
  };
  const std::vector<double> weights = {1, 1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> start = c.start;
    const ShortStepValues values{c.first, c.second};
    const StartTaken taken = ConsistentStart(4, View1<double>(start.data(), 4), values,
                                             View1<const double>(weights.data(), 4), &IsState, parts, TOL);
    EXPECT_EQ(taken, c.result);
    for (std::size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(start[i], c.taken[i], 1e-15) << i + 1;
  }
  // No short steps: nothing moves.
  std::vector<double> start = {0, 0, 0, 0};
  EXPECT_EQ(ConsistentStart(4, View1<double>(start.data(), 4), ShortStepValues{},
                            View1<const double>(weights.data(), 4), &IsState, parts, TOL),
            StartTaken::kNothing);
}

// Short steps that grow (the second goes on more than ten times as far as the first went) by more
// than a thousandth of the weight say nothing of the values after the start: the start stays, though
// it does jump. Short steps that ring (the second turns back farther) force no state to jump: where
// one would be, the start stays; the values no state holds read from them as ever. Smaller ringing,
// a turn back that ends within ERROR of the start (the impulse of the jump, back at 0), and a smooth
// start that goes on three times as far, are read as ever.
TEST(ConsistentStart, ShortStepsThatGrowOrRingForceNoJump) {
  gStates = {0, 1, 1, 1, 0};
  FloatingParts parts;
  parts.count = 1;
  parts.part = {0, 0, 1, 1, 0};
  parts.held = parts.split = {0, 0};
  struct Case {
    const char* what;
    std::vector<double> first, second;
    std::vector<double> taken;
    StartTaken result;
  };
  const Case cases[] = {
      {"growing", {0, 0, 0, 1e-3}, {0, 0, 0, 0.2}, {0, 0, 0, 0}, StartTaken::kRinging},
      {"ringing where no state would jump", {0, 0, 0, 0.5}, {0, 0, 0, -0.7}, {0, 0, 0, 1.7}, StartTaken::kValues},
      {"ringing beside a state forced to jump", {1e-3, 0, 0, 0.5}, {1e-3, 0, 0, -0.7}, {0, 0, 0, 0},
       StartTaken::kRinging},
      // L dI/dt back at 0 once the current stands, a rounding below it: the state jumps.
      {"back at the start within a rounding beside a state forced to jump", {1e-3, 0, 0, 0.5},
       {1e-3, 0, 0, -5.8e-17}, {1e-3, 0, 0, 1.0}, StartTaken::kStates},
      {"past the start by twice ERROR beside a state forced to jump", {1e-3, 0, 0, 0.5}, {1e-3, 0, 0, -2e-6},
       {0, 0, 0, 0}, StartTaken::kRinging},
      {"ringing below a thousandth of the weight", {0, 0, 0, 1e-4}, {0, 0, 0, -2e-4}, {0, 0, 0, 4e-4},
       StartTaken::kValues},
      {"going on three times as far", {0, 0, 0, 1e-3}, {0, 0, 0, 4e-3}, {0, 0, 0, -2e-3}, StartTaken::kValues},
  };
  const std::vector<double> weights = {1, 1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> start = {0, 0, 0, 0};
    const ShortStepValues values{c.first, c.second};
    bool jumped = false;
    EXPECT_EQ(ConsistentStart(4, View1<double>(start.data(), 4), values, View1<const double>(weights.data(), 4),
                              &IsState, parts, 1e-6, &jumped),
              c.result);
    for (std::size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(start[i], c.taken[i], 1e-15) << i + 1;
    EXPECT_TRUE(jumped);
  }
}

}  // namespace
}  // namespace tirmex
