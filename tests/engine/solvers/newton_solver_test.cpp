// The Newton solver on small systems followed by hand: convergence by either rule, divergence and
// the escalation to the stricter level, the flush of tiny entries, and the reuse of the LU factors
// only while they are the bloc's factors of the latest assembly.
#include <cmath>
#include <vector>

#include "engine/evaluation/pwl_segments.hpp"
#include "engine/solvers/solvers.hpp"
#include "tests/engine/solvers/hand_made_system.hpp"

namespace tirmex::test {
namespace {

struct NewtonRun {
  int result = 0;
  int status = -1;
  double jacobianNorm = 0;
  std::vector<double> x;
};

class Newton : public HandMadeTest {
 protected:
  void SetUp() override {
    HandMadeTest::SetUp();
    RUNCOM.IMODE = 2;  // the transient's step solver
  }
  // "ERROR" and "MNL" of every analysis kind, as the transient hands them over.
  void Controls(double tolerance, double level, int order) {
    std::vector<double> rows(4 * 50, 0.0);
    for (int k = 0; k < 4; ++k) {
      rows[static_cast<std::size_t>(50 * k)] = tolerance;
      rows[static_cast<std::size_t>(50 * k + 7)] = level;
    }
    SetSolverControls(tolerance, rows, order);
  }
  template <class Equations = HandMadeEquations>
  NewtonRun Run(std::vector<double> start, int step, int bloc = 1, std::vector<double> weights = {}) {
    NewtonRun run;
    run.x.assign(start.size(), 0.0);
    if (weights.empty()) weights.assign(start.size(), 1.0);
    const std::vector<double> base(start.size(), 0.0);
    run.result = SolveNewton<Equations>(run.x, start, weights, base, 0.0, run.jacobianNorm, step, run.status, bloc);
    return run;
  }
};

HandMadeSystem Cube() {  // x^3 - 8, root 2
  HandMadeSystem s;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) { f[0] = x[0] * x[0] * x[0] - 8.0; };
  s.jacobian = [](const std::vector<double>& x, Dense& J) { J(1, 1) = 3.0 * x[0] * x[0]; };
  return s;
}

HandMadeSystem Line(double slope, double root, double toldSlope) {
  HandMadeSystem s;
  s.residual = [slope, root](const std::vector<double>& x, std::vector<double>& f) { f[0] = slope * (x[0] - root); };
  s.jacobian = [toldSlope](const std::vector<double>&, Dense& J) { J(1, 1) = toldSlope; };
  return s;
}

TEST_F(Newton, OrderZeroEvaluatesTheResidualOnce) {
  HandMadeSystem s;
  s.n = 0;
  s.residual = [](const std::vector<double>&, std::vector<double>&) {};
  s.jacobian = [](const std::vector<double>&, Dense&) {};
  Load(s);
  Controls(1e-3, 2, 0);
  const NewtonRun run = Run({}, 5);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(s.residualCalls, 1);
  EXPECT_EQ(s.jacobianCalls, 0);
}

TEST_F(Newton, LinearBlocAtLevelThreeConvergesOnTheZeroCorrection) {
  struct Case {
    double root;
    double start;
  };
  // The second case ends with x all zero: 0 <= 1e-20 x 0 still converges.
  const Case cases[] = {{3.0, 0.0}, {0.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    TearDown();
    SetUp();
    HandMadeSystem s = Line(2.0, c.root, 2.0);
    Load(s);
    Controls(1e-6, 3, 1);
    const NewtonRun run = Run({c.start}, 5);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.x[0], c.root);
    EXPECT_EQ(s.residualCalls, 2);
    EXPECT_EQ(s.jacobianCalls, 2);
    EXPECT_EQ(run.jacobianNorm, 2.0);
  }
}

TEST_F(Newton, ChordDivergenceAtLevelTwoEscalatesToFullNewtonFromTheStart) {
  // Level 2 keeps J(1) = 3: 1 -> 3.33 -> -6.35, the second correction larger than the first.
  // Level 3 starts again from 1 with a new Jacobian at every iterate of Newton's method.
  HandMadeSystem s = Cube();
  Load(s);
  Controls(1e-6, 2, 1);
  const NewtonRun run = Run({1.0}, 5);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_NEAR(run.x[0], 2.0, 1e-12);
  ASSERT_GE(s.jacobianPoints.size(), 5u);
  EXPECT_EQ(s.jacobianPoints[0][0], 1.0);  // the chord of level 2
  EXPECT_EQ(s.jacobianPoints[1][0], 1.0);  // level 3 from the start again
  double x = 1.0;
  for (std::size_t k = 2; k < 5; ++k) {
    x -= (x * x * x - 8.0) / (3.0 * x * x);
    EXPECT_NEAR(s.jacobianPoints[k][0], x, 1e-12 * x);
  }
  // Two iterations at level 2, then one Jacobian per level-3 iteration, at most ten.
  EXPECT_EQ(s.residualCalls, 2 + static_cast<int>(s.jacobianPoints.size()) - 1);
  EXPECT_LE(s.jacobianPoints.size(), 11u);
}

TEST_F(Newton, DivergenceEndsWithStatusTwo) {
  struct Case {
    double level;
    HandMadeSystem system;
    double start, weight;
    int jacobians;
  };
  // atan from 2 overshoots further at every step; from level 2 it diverges once at each level. A
  // first correction whose weighted square exceeds 1e38 is a divergence too.
  const Case cases[] = {{3, HandMadeSystem{}, 2.0, 1.0, 2}, {2, HandMadeSystem{}, 2.0, 1.0, 3},
                        {3, Line(1.0, 1e20, 1.0), 0.0, 1e-10, 1}};
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    TearDown();
    SetUp();
    HandMadeSystem s = cases[c].system;
    if (!s.residual) {
      s.residual = [](const std::vector<double>& x, std::vector<double>& f) { f[0] = std::atan(x[0]); };
      s.jacobian = [](const std::vector<double>& x, Dense& J) { J(1, 1) = 1.0 / (1.0 + x[0] * x[0]); };
    }
    Load(s);
    Controls(1e-6, cases[c].level, 1);
    const NewtonRun run = Run({cases[c].start}, 5, 1, {cases[c].weight});
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(s.jacobianCalls, cases[c].jacobians);
  }
}

TEST_F(Newton, TinyEntriesAreFlushedToZero) {
  // From 0 one step reaches 5e-41, which becomes exactly 0 and converges.
  HandMadeSystem s = Line(1.0, 5e-41, 1.0);
  Load(s);
  Controls(1e-6, 3, 1);
  const NewtonRun run = Run({0.0}, 5);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.x[0], 0.0);
  EXPECT_FALSE(std::signbit(run.x[0]));
  EXPECT_EQ(s.residualCalls, 1);
}

TEST_F(Newton, RelativeStepRuleAloneAcceptsAStepLostInRounding) {
  // f = x - 3 told with slope 1e30: every correction is about 1e-30 and the residual stays large.
  struct Case {
    double start;
    int status;
    int iterations;
    double x;
  };
  // From 1 the step vanishes against x: converged there. From 0 it never does: the limit at level 2
  // (5), then at level 3 (10), each from the start.
  const Case cases[] = {{1.0, 0, 1, 1.0}, {0.0, 1, 15, 3e-29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TearDown();
    SetUp();
    HandMadeSystem s = Line(1.0, 3.0, 1e30);
    Load(s);
    Controls(1e-3, 2, 1);
    const NewtonRun run = Run({c.start}, 5);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(s.residualCalls, c.iterations);
    EXPECT_NEAR(run.x[0], c.x, 1e-3 * c.x);
  }
}

// Two independent blocs: x1^2 = 4 and x2 = 7.
HandMadeSystem TwoBlocs() {
  HandMadeSystem s;
  s.n = 2;
  s.blocs = {2, 1, 2};
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = x[0] * x[0] - 4.0;
    f[1] = x[1] - 7.0;
  };
  s.jacobian = [](const std::vector<double>& x, Dense& J) {
    J(1, 1) = 2.0 * x[0];
    J(2, 2) = 1.0;
  };
  return s;
}

TEST_F(Newton, LevelOneReusesFactorsOnlyWhileTheyAreTheBlocsOfTheLatestAssembly) {
  enum Between { kNothing, kOtherBlocSolved, kLaterAssembly, kStoreCleared };
  struct Case {
    Between between;
    bool rebuilt;
  };
  const Case cases[] = {{kNothing, false}, {kOtherBlocSolved, true}, {kLaterAssembly, true}, {kStoreCleared, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.between));
    TearDown();
    SetUp();
    HandMadeSystem s = TwoBlocs();
    Load(s);
    Controls(1e-2, 1, 2);
    // An earlier step (step 0 rebuilds at every iteration) leaves bloc 1's factors at x1 = 2.
    NewtonRun first = Run({2.5, 0.0}, 0, 1);
    ASSERT_EQ(first.status, 0);
    if (c.between == kOtherBlocSolved) ASSERT_EQ(Run({2.0, 0.0}, 0, 2).status, 0);
    if (c.between == kLaterAssembly) {
      double rowSum = 0;
      int linear = 0;
      const std::vector<double> elsewhere = {5.0, 0.0};
      HandMadeEquations::Jacobian(elsewhere, elsewhere, 0.0, rowSum, linear, 0, 0);
    }
    // The numerical operations set up afresh clear the values the factors were in.
    if (c.between == kStoreCleared) ASSERT_EQ(InitializeNumOperations(), 1);
    const int jacobiansBefore = s.jacobianCalls;
    const int factorizationsBefore = RUNCOM.factorizations(2);
    const NewtonRun run = Run({2.01, 0.0}, 3, 1);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_NEAR(run.x[0], 2.0, 1e-4);
    EXPECT_EQ(s.jacobianCalls > jacobiansBefore, c.rebuilt);
    EXPECT_EQ(RUNCOM.factorizations(2) > factorizationsBefore, c.rebuilt);
    if (c.rebuilt) EXPECT_EQ(s.jacobianPoints[static_cast<std::size_t>(jacobiansBefore)][0], 2.01);
  }
}

TEST_F(Newton, NewtonLevelsOutsideOneToThreeAreTheNearest) {
  const int cases[][2] = {{-4, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {1000, 3}};
  for (const auto& c : cases) EXPECT_EQ(NewtonLevelInUse(c[0]), c[1]) << c[0];
  // "MNL" 2.85 truncates to 2, 1.95 to 2 (the 0.1 added first); 7 reads as 3; NaN as 1.
  const double mnl[] = {2.85, 1.95, 7.0, std::nan("")};
  const int expected[] = {2, 2, 3, 1};
  for (std::size_t k = 0; k < 4; ++k) {
    Controls(1e-3, mnl[k], 1);
    EXPECT_EQ(SolverControls.newtonLevel(2), expected[k]) << mnl[k];
  }
}

TEST_F(Newton, FailingEvaluationEndsTheCallAtOnce) {
  HandMadeSystem s = Cube();
  s.failResidualAt = 2;
  Load(s);
  Controls(1e-6, 3, 1);
  const NewtonRun run = Run({1.0}, 5);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 562);
  EXPECT_EQ(TRCSTK.depth, 0);
  EXPECT_EQ(s.residualCalls, 2);
}

// One piecewise-linear element of segments (right end, slope, intercept), the first assumed, as the
// code reorganisation leaves the tables.
void OneElement(const std::vector<std::vector<double>>& segments) {
  PwlTables& t = PWLTAB;
  t = PwlTables{};
  const int count = static_cast<int>(segments.size());
  for (int m = 1; m <= count; ++m) {
    t.breakpoint(m) = segments[static_cast<std::size_t>(m - 1)][0];
    t.slope(m) = segments[static_cast<std::size_t>(m - 1)][1];
    t.intercept(m) = segments[static_cast<std::size_t>(m - 1)][2];
  }
  t.pwlElementCount = 1;
  t.firstSegment(1) = 1;
  t.firstSegment(2) = count + 1;
  t.segmentCount(1) = count;
  t.placeValue(1) = 1;
  t.assumedSegment(1) = 1;
  t.combinationCount = count;
  t.combinationNumber = 1;
}

// f = PWL(x) - target: the element answers with the line of its assumed segment.
HandMadeSystem OnElement(double target) {
  HandMadeSystem s;
  s.residual = [target](const std::vector<double>& x, std::vector<double>& f) {
    double slope = 0, intercept = 0;
    PwlSegmentLine(1, x[0], slope, intercept);
    f[0] = slope * x[0] + intercept - target;
  };
  s.jacobian = [](const std::vector<double>& x, Dense& J) {
    double slope = 0, intercept = 0;
    PwlSegmentLine(1, x[0], slope, intercept);
    J(1, 1) = slope;
  };
  return s;
}

// The chords of x^2 at 0, 1, 2, 3: PWL(x) = 3 on the first chord gives x = 3, which lies on the
// third; on the second it gives 5/3, which lies there.
TEST_F(Newton, PiecewiseLinearElementStepsToTheSegmentItsSolutionLiesIn) {
  OneElement({{1, 1, 0}, {2, 3, -2}, {3, 5, -6}});
  HandMadeSystem s = OnElement(3.0);
  Load(s);
  Controls(1e-9, 3, 1);
  const NewtonRun run = Run({0.0}, 5);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_DOUBLE_EQ(run.x[0], 5.0 / 3.0);
  EXPECT_EQ(PWLTAB.assumedSegment(1), 2);
  EXPECT_EQ(PWLTAB.attemptCount, 2);
  // Every solve starts again from the start vector.
  EXPECT_EQ(s.jacobianPoints.front()[0], 0.0);
}

// Each segment's root lies on the other segment: after both combinations the solve gives up.
TEST_F(Newton, PiecewiseLinearSegmentsThatCannotAgreeEndWithStatusTwo) {
  OneElement({{1, 1, -5}, {2, 1, 5}});
  HandMadeSystem s = OnElement(0.0);
  Load(s);
  Controls(1e-9, 3, 1);
  const NewtonRun run = Run({0.0}, 5);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(PWLTAB.attemptCount, 2);
  // The trust-region solver gives up the same way.
  OneElement({{1, 1, -5}, {2, 1, 5}});
  RUNCOM.IMODE = 1;
  std::vector<double> x = {0.0};
  const std::vector<double> base = {0.0};
  const std::vector<int> frozen = {0};
  double radius = 1.0;
  int status = -1;
  EXPECT_EQ(SolveHybrid<HandMadeEquations>(x, x, base, 0.0, radius, 1e-9, 0, frozen, 50, status, 1), 1);
  EXPECT_EQ(status, 2);
  PWLTAB = PwlTables{};
}

}  // namespace
}  // namespace tirmex::test

namespace tirmex::test {
namespace {

// Newton's Jacobians at every level and step, with chord reuse and an escalation after divergence,
// come from the residual just before them and leave the iteration as it was.
TEST_F(Newton, PairedEvaluationRunsAlikeAndTakesEachJacobianFromTheResidualJustBefore) {
  struct Case {
    const char* name;
    HandMadeSystem (*make)();
    double start, level;
    int step;
  };
  const Case cases[] = {
      {"start steps", Cube, 3.0, 2, 1},      {"chord at level 1", Cube, 2.5, 1, 5},
      {"chord at level 2", Cube, 2.5, 2, 5}, {"full Newton", Cube, 3.0, 3, 5},
      {"escalation", [] { return Line(1.0, 1.0, 0.3); }, 0.0, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewtonRun runs[2];
    HandMadeSystem systems[2] = {c.make(), c.make()};
    for (int paired = 0; paired <= 1; ++paired) {
      TearDown();
      SetUp();
      Load(systems[paired]);
      Controls(1e-6, c.level, 1);
      runs[paired] = paired == 0 ? Run<HandMadeEquations>({c.start}, c.step) : Run<PairedHandMadeEquations>({c.start}, c.step);
    }
    const HandMadeSystem &plain = systems[0], &paired = systems[1];
    EXPECT_EQ(runs[1].result, runs[0].result);
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].jacobianNorm, runs[0].jacobianNorm);
    EXPECT_EQ(runs[1].x, runs[0].x);
    EXPECT_EQ(paired.residualPoints, plain.residualPoints);
    EXPECT_EQ(paired.jacobianPoints, plain.jacobianPoints);
    std::string asPlain = paired.requests;
    for (char& r : asPlain) r = r == 'p' ? 'r' : r == 'a' ? 'j' : r;
    EXPECT_EQ(asPlain, plain.requests);
    EXPECT_NE(plain.requests.find('j'), std::string::npos);
    // Each Jacobian is paired with the residual before it, and no residual is formed for nothing.
    for (std::size_t i = 0; i < paired.requests.size(); ++i) {
      EXPECT_NE(paired.requests[i], 'j') << paired.requests;
      if (paired.requests[i] == 'a') EXPECT_TRUE(i > 0 && paired.requests[i - 1] == 'p') << paired.requests;
      if (paired.requests[i] == 'p') EXPECT_TRUE(i + 1 < paired.requests.size() && paired.requests[i + 1] == 'a');
    }
  }
}

}  // namespace
}  // namespace tirmex::test
