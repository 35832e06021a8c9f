// The trust-region hybrid solver on one-variable and two-variable systems whose iterations can be
// followed by hand: the method chosen, the step taken, the radius, the statuses and what the monitor
// shows of each iteration.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/echo_pane_run.hpp"
#include "tests/engine/solvers/hand_made_system.hpp"

namespace tirmex::test {
namespace {

struct HybridRun {
  int result = 0;
  int status = -1;
  double radius = 0;
  std::vector<double> x;
};

class Hybrid : public HandMadeTest {
 protected:
  HybridRun Solve(HandMadeSystem& system, std::vector<double> start, double radius, double eps, int maxIterations,
                  std::vector<int> frozen = {}) {
    Load(system);
    OpenListing();
    return SolveLoaded(start, radius, eps, maxIterations, frozen);
  }
  template <class Equations = HandMadeEquations>
  HybridRun SolveLoaded(std::vector<double> start, double radius, double eps, int maxIterations,
                        std::vector<int> frozen = {}) {
    HybridRun run;
    run.x = start;
    run.radius = radius;
    if (frozen.empty()) frozen.assign(start.size(), 0);
    const std::vector<double> base(start.size(), 0.0);
    run.result = SolveHybrid<Equations>(run.x, run.x, base, 0.0, run.radius, eps, 0, frozen, maxIterations,
                                        run.status, 1);
    return run;
  }
  // The monitor's console lines (a batch DC run without windows writes nothing else there).
  static const std::vector<std::string>& Lines() { return ShownCalls().consoleLines; }
  // Columns of a DC line: GAM, HNORM and the method.
  static std::string Gamma(const std::string& line) { return line.substr(12, 9); }
  static std::string Hnorm(const std::string& line) { return line.substr(46, 9); }
  static std::string Method(const std::string& line) { return line.size() >= 61 ? line.substr(57, 4) : ""; }
};

// f = 2^-70 (x - 10): so small a gradient that the Cauchy multiplier is 0, and exact in binary.
HandMadeSystem FlatLine() {
  HandMadeSystem s;
  const double scale = std::ldexp(1.0, -70);
  s.residual = [scale](const std::vector<double>& x, std::vector<double>& f) { f[0] = scale * (x[0] - 10.0); };
  s.jacobian = [scale](const std::vector<double>&, Dense& J) { J(1, 1) = scale; };
  return s;
}

HandMadeSystem ArcTangent() {
  HandMadeSystem s;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) { f[0] = std::atan(x[0]); };
  s.jacobian = [](const std::vector<double>& x, Dense& J) { J(1, 1) = 1.0 / (1.0 + x[0] * x[0]); };
  return s;
}

// f = offset + x, with the Jacobian told as -1: every step the solver takes climbs.
HandMadeSystem WrongSlope(double offset) {
  HandMadeSystem s;
  s.residual = [offset](const std::vector<double>& x, std::vector<double>& f) { f[0] = offset + x[0]; };
  s.jacobian = [](const std::vector<double>&, Dense& J) { J(1, 1) = -1.0; };
  return s;
}

TEST_F(Hybrid, QuadraticStepRoots) {
  struct Case {
    double a, b, c;
    int found;
    double root1, root2;
  };
  const Case cases[] = {
      {0.0, 0.0, 1.0, 0, 0, 0},     // no equation
      {-0.0, 2.0, -4.0, 1, 2, 2},   // linear, either zero of a
      {1.0, 0.0, -4.0, 1, -2, 2},   // symmetric pair
      {1.0, 0.0, 4.0, 0, 0, 0},     // no real symmetric pair
      {1.0, -3.0, 2.0, 1, 1, 2},    // b < 0
      {1.0, 3.0, 2.0, 1, -2, -1},   // b > 0
      {-1.0, 1.0, 2.0, 1, -1, 2},   // a < 0: the smaller root still first
      {1.0, 1.0, 1.0, 0, 0, 0},     // negative discriminant
      {1.0, -2.0, 1.0, 1, 1, 1},    // double root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
    double r1 = 99, r2 = 99;
    ASSERT_EQ(SolveQuadraticStep(c.a, c.b, c.c, r1, r2), c.found);
    if (c.found == 0) continue;
    EXPECT_DOUBLE_EQ(r1, c.root1);
    EXPECT_DOUBLE_EQ(r2, c.root2);
  }
}

TEST_F(Hybrid, OrderZeroConvergesAtOnceWithoutAnIteration) {
  HandMadeSystem s;
  s.n = 0;
  s.residual = [](const std::vector<double>&, std::vector<double>&) {};
  s.jacobian = [](const std::vector<double>&, Dense&) {};
  const HybridRun run = Solve(s, {}, 1.0, 0.01, 50);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(s.residualCalls, 1);
  EXPECT_EQ(s.jacobianCalls, 0);
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(Listing().empty());
}

TEST_F(Hybrid, LinearSystemTakesOnePlainStepAndWritesNoClosingLine) {
  HandMadeSystem s;
  s.n = 2;
  s.linear = 1;
  // 4 x1 + x2 = 1, x1 + 3 x2 = 2: x = (1/11, 7/11).
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = 4 * x[0] + x[1] - 1;
    f[1] = x[0] + 3 * x[1] - 2;
  };
  s.jacobian = [](const std::vector<double>&, Dense& J) {
    J(1, 1) = 4, J(1, 2) = 1, J(2, 1) = 1, J(2, 2) = 3;
  };
  const HybridRun run = Solve(s, {0.0, 0.0}, 1.0, 0.01, 50);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_NEAR(run.x[0], 1.0 / 11, 1e-15);
  EXPECT_NEAR(run.x[1], 7.0 / 11, 1e-15);
  EXPECT_EQ(run.radius, 1.0);  // a linear step leaves the radius alone
  EXPECT_EQ(s.jacobianCalls, 1);
  ASSERT_EQ(Lines().size(), 1u);
  // The blank method; GNORM the largest row sum 5, HNORM |x|^2 = 50/121.
  EXPECT_EQ(Lines()[0].substr(0, 12), "I=   1  GAM=");
  EXPECT_EQ(Lines()[0].substr(21), "  GNORM=5.000D+00  HNORM=4.132D-01       NDIAG=  0");
  EXPECT_EQ(RUNCOM.factorizations(1), 1);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(Hybrid, ZeroGradientTakesNewtonDirectionStepsOfTheRadius) {
  // With alpha 0 each step is the Newton step cut to squared length D; every step reduces F exactly
  // as predicted, so D triples until the Newton point lies inside: D = 1, 3, 9 then the full step.
  HandMadeSystem s = FlatLine();
  const HybridRun run = Solve(s, {0.0}, 1.0, 0.01, 50);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.x[0], 10.0);
  EXPECT_EQ(run.radius, 27.0);
  const double d4 = 10.0 - (1.0 + std::sqrt(3.0) + 3.0);  // the distance left after three composite steps
  char hnorm4[16];
  std::snprintf(hnorm4, sizeof hnorm4, "%.3E", d4 * d4);
  std::string expected4 = hnorm4;
  expected4[5] = 'D';
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"COMP", "1.000D+00"}, {"COMP", "3.000D+00"}, {"COMP", "9.000D+00"}, {"NEWT", expected4}, {"NEWT", "0.000D+00"}};
  ASSERT_EQ(Lines().size(), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(Lines()[k]);
    EXPECT_EQ(Method(Lines()[k]), steps[k].first);
    EXPECT_EQ(Hnorm(Lines()[k]), steps[k].second);
  }
  EXPECT_EQ(Gamma(Lines().back()), "0.000D+00");
  // A nonlinear solve closes with its last line in the listing, after two empty lines.
  const std::vector<std::string> listing = Listing();
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[0], "");
  EXPECT_EQ(listing[1], "");
  EXPECT_EQ(listing[2], " " + Lines().back());
  EXPECT_EQ(listing[3], "");
}

TEST_F(Hybrid, RejectedStepQuartersTheRadiusAndKeepsGamma) {
  // atan from 3 with D = 100: the gradient step of length 10 lands at -7 where F is larger.
  HandMadeSystem s = ArcTangent();
  const HybridRun run = Solve(s, {3.0}, 100.0, 0.01, 2);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Method(Lines()[0]), "GRAD");
  EXPECT_EQ(Hnorm(Lines()[0]), "1.000D+02");
  EXPECT_EQ(Gamma(Lines()[0]), "1.560D+00");  // atan(3)^2, the value before the step
  // From 3 again with D = 25: length 5 to -2, accepted.
  EXPECT_EQ(Method(Lines()[1]), "GRAD");
  EXPECT_EQ(Hnorm(Lines()[1]), "2.500D+01");
  EXPECT_EQ(Gamma(Lines()[1]), "1.226D+00");  // atan(-2)^2
  EXPECT_NEAR(run.x[0], -2.0, 1e-12);
  EXPECT_EQ(run.radius, 25.0);
  // Start, two trials and the evaluation at the restored iterate.
  EXPECT_EQ(s.residualCalls, 4);
  // The limit with the step (25) not below the residual (1.23): status 1, no closing line.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(Hybrid, RadiusBelowTheFloorEndsWithStatusFourBeforeThatIterationIsShown) {
  // Every Newton step climbs; D = 1e-35 (the entry floor) quarters four times to 3.9e-38 and the
  // fifth quarter falls below 1e-38.
  HandMadeSystem s = WrongSlope(1e-20);
  const HybridRun run = Solve(s, {0.0}, 1e-40, 1e-30, 50);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.radius, 1e-35 / 1024);
  EXPECT_EQ(run.x[0], 0.0);
  ASSERT_EQ(Lines().size(), 4u);
  for (const std::string& line : Lines()) {
    EXPECT_EQ(Method(line), "NEWT");
    EXPECT_EQ(Gamma(line), "1.000D-40");
    EXPECT_EQ(Hnorm(line), "0.000D+00");  // 1e-40 is shown as 0
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(Hybrid, IterationLimitStatusTellsWhetherTheLastStepOutgrewTheResidual) {
  struct Case {
    double start;
    int status;
    const char* method;
  };
  // From 3 a gradient step of length 1 to 2: S = 1 < atan(2)^2. From 0.5 the Newton step lands near
  // 0: S = (1.25 atan 0.5)^2 = 0.336 > F.
  const Case cases[] = {{3.0, 2, "GRAD"}, {0.5, 1, "NEWT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TearDown();
    SetUp();
    HandMadeSystem s = ArcTangent();
    const HybridRun run = Solve(s, {c.start}, 1.0, 0.01, 1);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.status, c.status);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Method(Lines()[0]), c.method);
    EXPECT_TRUE(Listing().empty());
  }
}

TEST_F(Hybrid, ConvergedStepThenRejectedEndsConvergedAtTheEarlierIterate) {
  // f = x told with slope -1: from 0.01 the Newton step doubles x, F grows and the step is
  // rejected, but F and S were already below the threshold.
  HandMadeSystem s = WrongSlope(0.0);
  const HybridRun run = Solve(s, {0.01}, 1.0, 0.1, 50);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.x[0], 0.01);
  EXPECT_EQ(run.radius, 0.25);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "I=   1  GAM=1.000D-04  GNORM=1.000D+00  HNORM=1.000D-04  NEWT NDIAG=  0");
  const std::vector<std::string> listing = Listing();
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[2], " " + Lines()[0]);
}

TEST_F(Hybrid, CauchyTermOverflowEndsWithStatusThree) {
  HandMadeSystem s;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) { f[0] = 1e20 + 1e30 * x[0]; };
  s.jacobian = [](const std::vector<double>&, Dense& J) { J(1, 1) = 1e30; };
  const HybridRun run = Solve(s, {0.0}, 1.0, 0.01, 50);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.x[0], 0.0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(Hybrid, FrozenVariablesNeitherMoveNorComeBack) {
  HandMadeSystem s;
  s.n = 2;
  s.linear = 1;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = x[0] + x[1] - 3;
    f[1] = x[1] - 5;
  };
  s.jacobian = [](const std::vector<double>&, Dense& J) { J(1, 1) = 1, J(1, 2) = 1, J(2, 2) = 1; };
  // h solves J h = f(0) = (-3, -5): h = (2, -5); only x1 takes its step.
  const HybridRun run = Solve(s, {0.0, 0.0}, 1.0, 0.01, 50, {0, 1});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.x[0], -2.0);
  EXPECT_EQ(run.x[1], 0.0);
}

// A variable frozen at a value its own equation already holds, driving the free ones through linear
// equations that the builder calls nonlinear. The step model then is exact once it leaves the frozen
// variable out, as the step does: every gradient or composite step reduces F by exactly what it
// predicted, so it has squared length D and D triples until the Newton point lies inside. A frozen
// share kept in the model would aim the steps at the frozen variable and shrink D instead.
TEST_F(Hybrid, FrozenVariablesTakeNoPartInTheStepModel) {
  struct Case {
    const char* name;
    int n;
    std::function<void(const std::vector<double>&, std::vector<double>&)> residual;
    std::function<void(const std::vector<double>&, Dense&)> jacobian;
    std::vector<double> start, solution;
    double radius;
    const char* firstGamma;  // F after the first step, when checked
    const char* method;      // of the steps before the Newton point lies inside
  };
  const Case cases[] = {
      // x2 = 10 x1 with x1 held at 2: the first step of length 1 goes wholly to x2, F = (1 - 20)^2.
      {"chain",
       2,
       [](const std::vector<double>& x, std::vector<double>& f) {
         f[0] = x[0] - 2;
         f[1] = x[1] - 10 * x[0];
       },
       [](const std::vector<double>&, Dense& J) { J(1, 1) = 1, J(2, 1) = -10, J(2, 2) = 1; },
       {2.0, 0.0},
       {2.0, 20.0},
       1.0,
       "3.610D+02",
       "GRAD"},
      // x2 = 5 x1 and x3 / 10 = x1 / 2 with x1 held at 1: the Cauchy point lies inside D and the
      // Newton point far outside, so the steps are composite.
      {"ill-scaled pair",
       3,
       [](const std::vector<double>& x, std::vector<double>& f) {
         f[0] = x[0] - 1;
         f[1] = x[1] - 5 * x[0];
         f[2] = 0.1 * x[2] - 0.5 * x[0];
       },
       [](const std::vector<double>&, Dense& J) {
         J(1, 1) = 1, J(2, 1) = -5, J(2, 2) = 1, J(3, 1) = -0.5, J(3, 3) = 0.1;
       },
       {1.0, 0.0, 0.0},
       {1.0, 5.0, 5.0},
       30.0,
       nullptr,
       "COMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a work area and monitor of its own; its lines are those it added.
    FreeSolverArrays();
    DCMONI = DcMonitorRecord{};
    const std::size_t before = Lines().size();
    HandMadeSystem s;
    s.n = c.n;
    s.residual = c.residual;
    s.jacobian = c.jacobian;
    std::vector<int> frozen(static_cast<std::size_t>(c.n), 0);
    frozen[0] = 1;
    const HybridRun run = Solve(s, c.start, c.radius, 1e-10, 50, frozen);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.x[0], c.start[0]);
    for (std::size_t i = 1; i < run.x.size(); ++i) EXPECT_NEAR(run.x[i], c.solution[i], 1e-9);
    const std::vector<std::string> lines(Lines().begin() + static_cast<std::ptrdiff_t>(before), Lines().end());
    ASSERT_GE(lines.size(), 3u);
    if (c.firstGamma != nullptr) EXPECT_EQ(Gamma(lines[0]), c.firstGamma);
    EXPECT_EQ(Method(lines[0]), c.method);
    double D = c.radius;
    int modelSteps = 0;
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      if (Method(line) == "NEWT") break;
      char shown[16];
      std::snprintf(shown, sizeof shown, "%.3E", D);
      std::string expected = shown;
      expected[5] = 'D';
      EXPECT_EQ(Hnorm(line), expected);
      D *= 3.0;
      ++modelSteps;
    }
    EXPECT_GE(modelSteps, 1);
    EXPECT_EQ(Method(lines.back()), "NEWT");
    CloseListing();
  }
}

TEST_F(Hybrid, FailingEvaluationEndsTheCallWithoutAMessageOfItsOwn) {
  HandMadeSystem s = ArcTangent();
  s.failResidualAt = 2;
  const HybridRun run = Solve(s, {3.0}, 1.0, 0.01, 50);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 562);
  EXPECT_EQ(TRCSTK.depth, 0);
}

TEST_F(Hybrid, StopInTheEchoPaneEndsWithStatusStop) {
  EchoPaneRun pane;
  pane.Open();
  HandMadeSystem s = ArcTangent();
  Load(s);
  OPTCOM.batch = 0;
  OPTCOM.noWindows = 0;
  RUNCOM.IECHO = 1;
  pane.ClickAbort();  // taken at the first iteration's poll
  const HybridRun run = SolveLoaded({3.0}, 1.0, 0.01, 50);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.status, kAbortRequested);
  EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
  EXPECT_EQ(s.jacobianCalls, 1);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
}

// Vectors that do not reach every variable of the order, or a work area made for a smaller order,
// are refused before anything is read or written.
TEST_F(Hybrid, VectorsShorterThanTheOrderAreRefused) {
  HandMadeSystem s = ArcTangent();
  s.n = 2;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = std::atan(x[0]);
    f[1] = x[1];
  };
  s.jacobian = [](const std::vector<double>& x, Dense& J) {
    J(1, 1) = 1.0 / (1.0 + x[0] * x[0]);
    J(2, 2) = 1.0;
  };
  Load(s);
  struct Case {
    std::size_t x, base;
  };
  for (const Case& c : {Case{1, 2}, Case{2, 1}, Case{0, 0}}) {
    ERRCOM = ErrorRecord{};
    RUNCOM.KSTAT = kRunning;
    std::vector<double> x(c.x, 1.0);
    const std::vector<double> base(c.base, 0.0);
    double radius = 1.0;
    int status = -1;
    EXPECT_EQ(SolveHybrid<HandMadeEquations>(x, x, base, 0.0, radius, 0.01, 0, {}, 50, status, 1), 0);
    EXPECT_EQ(ERRCOM.messageNumber, 903);
    EXPECT_EQ(s.residualCalls, 0);
    double norm = 0;
    const std::vector<double> weights(2, 1.0);
    ERRCOM = ErrorRecord{};
    RUNCOM.KSTAT = kRunning;
    EXPECT_EQ(SolveNewton<HandMadeEquations>(x, x, weights, base, 0.0, norm, 5, status, 1), 0);
    EXPECT_EQ(ERRCOM.messageNumber, 903);
  }
  // The work area of a smaller order.
  FreeSolverArrays();
  ASSERT_EQ(inisolv(1), 1);
  SolverControls.order = 2;
  ERRCOM = ErrorRecord{};
  RUNCOM.KSTAT = kRunning;
  std::vector<double> x(2, 1.0);
  const std::vector<double> base(2, 0.0);
  double radius = 1.0;
  int status = -1;
  EXPECT_EQ(SolveHybrid<HandMadeEquations>(x, x, base, 0.0, radius, 0.01, 0, {}, 50, status, 1), 0);
  EXPECT_EQ(ERRCOM.messageNumber, 903);
  EXPECT_EQ(s.residualCalls, 0);
}

}  // namespace
}  // namespace tirmex::test

namespace tirmex::test {
namespace {

// x1^2 + x2 - 11 = 0, x1 + x2^2 - 7 = 0: from the origin the trust region grows and shrinks.
HandMadeSystem Himmelblau() {
  HandMadeSystem s;
  s.n = 2;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = x[0] * x[0] + x[1] - 11;
    f[1] = x[0] + x[1] * x[1] - 7;
  };
  s.jacobian = [](const std::vector<double>& x, Dense& J) {
    J(1, 1) = 2 * x[0], J(1, 2) = 1, J(2, 1) = 1, J(2, 2) = 2 * x[1];
  };
  return s;
}

// The requests of a paired run read as a plain run's ('p' as 'r', 'a' as 'j').
std::string AsPlain(std::string requests) {
  for (char& c : requests) c = c == 'p' ? 'r' : c == 'a' ? 'j' : c;
  return requests;
}

TEST_F(Hybrid, PairedEvaluationRunsAlikeAndTakesEachJacobianFromTheResidualJustBefore) {
  struct Case {
    const char* name;
    HandMadeSystem (*make)();
    std::vector<double> start;
    double radius, eps;
    int maxIterations;
  };
  const Case cases[] = {
      {"converging", ArcTangent, {3.0}, 1.0, 1e-9, 50},
      {"rejected step", ArcTangent, {3.0}, 100.0, 0.01, 2},
      {"rejected step, room to go on", ArcTangent, {3.0}, 100.0, 1e-9, 50},
      {"iteration limit", ArcTangent, {0.5}, 1.0, 0.01, 1},
      {"radius floor", [] { return WrongSlope(1e-20); }, {0.0}, 1e-40, 1e-30, 50},
      {"converged then rejected", [] { return WrongSlope(0.0); }, {0.01}, 1.0, 0.1, 50},
      {"two variables", Himmelblau, {0.0, 0.0}, 1.0, 1e-10, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HybridRun runs[2];
    HandMadeSystem systems[2] = {c.make(), c.make()};
    for (int paired = 0; paired <= 1; ++paired) {
      TearDown();
      SetUp();
      Load(systems[paired]);
      runs[paired] = paired == 0 ? SolveLoaded<HandMadeEquations>(c.start, c.radius, c.eps, c.maxIterations)
                                 : SolveLoaded<PairedHandMadeEquations>(c.start, c.radius, c.eps, c.maxIterations);
    }
    const HandMadeSystem &plain = systems[0], &paired = systems[1];
    EXPECT_EQ(runs[1].result, runs[0].result);
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].radius, runs[0].radius);
    EXPECT_EQ(runs[1].x, runs[0].x);
    EXPECT_EQ(paired.residualPoints, plain.residualPoints);
    EXPECT_EQ(paired.jacobianPoints, plain.jacobianPoints);
    EXPECT_EQ(AsPlain(paired.requests), plain.requests);
    // Every Jacobian comes from the residual just before it; a residual formed for a Jacobian that
    // does not come is only the trial of a rejected step, followed by the residual at the iterate
    // it returns to.
    EXPECT_EQ(paired.requests.find('j'), std::string::npos) << paired.requests;
    for (std::size_t i = 0; i < paired.requests.size(); ++i) {
      if (paired.requests[i] == 'a') EXPECT_TRUE(i > 0 && paired.requests[i - 1] == 'p') << paired.requests;
      if (paired.requests[i] == 'p' && (i + 1 == paired.requests.size() || paired.requests[i + 1] != 'a'))
        EXPECT_TRUE(i + 1 < paired.requests.size() && (paired.requests[i + 1] == 'r' || paired.requests[i + 1] == 'p'))
            << paired.requests;
    }
  }
}

}  // namespace
}  // namespace tirmex::test
