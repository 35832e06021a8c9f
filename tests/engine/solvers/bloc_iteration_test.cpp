// The DC driver: one hybrid solve for one bloc, the global bloc iteration for several, the messages
// that end a solve that does not converge, the residual check and the "-show blocit" printout.
#include <cmath>
#include <string>
#include <vector>

#include "support/echo_pane_run.hpp"
#include "tests/engine/solvers/hand_made_system.hpp"

namespace tirmex::test {
namespace {

struct DcRun {
  int result = 0;
  double radius = 1.0;
  std::vector<double> x;
};

class BlocIteration : public HandMadeTest {
 protected:
  DcRun Solve(HandMadeSystem& system, std::vector<double> start, double eps, int maxIterations, int show = 0,
              double radius = 1.0) {
    Load(system);
    return SolveLoaded(system, start, eps, maxIterations, show, radius);
  }
  DcRun SolveLoaded(HandMadeSystem& system, std::vector<double> start, double eps, int maxIterations, int show = 0,
                    double radius = 1.0) {
    DcRun run;
    run.x = start;
    run.radius = radius;
    const std::vector<double> base(start.size(), 0.0);
    const std::vector<int> frozen(start.size(), 0);
    const int blocs = system.blocs.empty() ? 1 : system.blocs[0];
    run.result = SolveDc<HandMadeEquations>(run.x, base, run.radius, eps, frozen, maxIterations, blocs, show);
    return run;
  }
  // Names for the printout, as the equation set-up hands them over.
  static void Names(const std::vector<std::string>& names, const std::vector<int>& blocs) {
    const int n = static_cast<int>(names.size());
    int total = 0;
    for (const std::string& name : names) total += static_cast<int>(name.size()) + 1;
    for (int i = 1; i <= n; ++i)
      labs2c(n, i, blocs[static_cast<std::size_t>(i)], total, names[static_cast<std::size_t>(i - 1)].c_str());
  }
  static std::string Spy() { return ShownCalls().spyText; }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

HandMadeSystem ArcTangent() {
  HandMadeSystem s;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) { f[0] = std::atan(x[0]); };
  s.jacobian = [](const std::vector<double>& x, Dense& J) { J(1, 1) = 1.0 / (1.0 + x[0] * x[0]); };
  return s;
}

// 2 x1 - x2 = 1 and -x1 + 2 x2 = 1 in two blocs: each outer iteration quarters the error.
HandMadeSystem CoupledPair() {
  HandMadeSystem s;
  s.n = 2;
  s.blocs = {2, 1, 2};
  s.linear = 1;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = 2 * x[0] - x[1] - 1;
    f[1] = -x[0] + 2 * x[1] - 1;
  };
  s.jacobian = [](const std::vector<double>&, Dense& J) {
    J(1, 1) = 2, J(1, 2) = -1, J(2, 1) = -1, J(2, 2) = 2;
  };
  return s;
}

TEST_F(BlocIteration, OneBlocMapsTheHybridStatusesToMessages) {
  struct Case {
    double start;
    int maxIterations;
    int result, message, site;
  };
  // From 0.5 the limit comes with a step above the residual (status 1), from 3 without progress
  // (status 2); with room to iterate atan converges.
  const Case cases[] = {{0.5, 1, 0, 606, 4}, {3.0, 1, 0, 608, 5}, {3.0, 100, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TearDown();
    SetUp();
    HandMadeSystem s = ArcTangent();
    const DcRun run = Solve(s, {c.start}, 1e-8, c.maxIterations);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    EXPECT_EQ(ERRCOM.errorIndex, c.site);
    EXPECT_EQ(TRCSTK.depth, 0);
    // One bloc needs none of the bloc-iteration vectors.
    EXPECT_TRUE(solver_detail::SolutionHistory(0).empty());
    if (c.result == 1) EXPECT_NEAR(run.x[0], 0.0, 1e-8);
  }
}

TEST_F(BlocIteration, RadiusBelowItsFloorAndAStopEndTheSolve) {
  // Told the wrong slope every step climbs: the radius falls below 1e-38 (608). A stop in the echo
  // pane ends it without a message.
  HandMadeSystem s;
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) { f[0] = 1e-20 + x[0]; };
  s.jacobian = [](const std::vector<double>&, Dense& J) { J(1, 1) = -1.0; };
  DcRun run = Solve(s, {0.0}, 1e-30, 50, 0, 1e-40);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 608);

  TearDown();
  SetUp();
  EchoPaneRun pane;
  pane.Open();
  HandMadeSystem atan = ArcTangent();
  Load(atan);
  OPTCOM.batch = 0;
  OPTCOM.noWindows = 0;
  RUNCOM.IECHO = 1;
  pane.ClickAbort(2);  // past the first iteration's poll
  run = SolveLoaded(atan, {3.0}, 1e-8, 100);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
  EXPECT_EQ(TRCSTK.depth, 0);
  // The pane showed the iteration whose poll took the Abort.
  EXPECT_EQ(EchoPaneRun::Pane().count, 2);
  EXPECT_EQ(atan.jacobianCalls, 2);
}

TEST_F(BlocIteration, TwoCoupledBlocsConvergeAndArePrintedPerOuterIteration) {
  HandMadeSystem s = CoupledPair();
  Load(s);
  Names({"V(A)", "V(B)"}, s.blocs);
  const DcRun run = SolveLoaded(s, {0.0, 0.0}, 1e-6, 50, 1);
  ASSERT_EQ(run.result, 1);
  EXPECT_NEAR(run.x[0], 1.0, 1e-6);
  EXPECT_NEAR(run.x[1], 1.0, 1e-6);
  const std::string spy = Spy();
  // Outer iteration 1: bloc 1 with x2 = 0 gives x1 = 0.5, then bloc 2 gives x2 = 0.75; f1 = -0.75.
  const std::string blanks14(14, ' '), blanks16(16, ' ');
  const std::string first = "Iteration #1: Global solution vector after having solved:\n" + blanks14 + blanks14 +
                            "bloc 1" + blanks14 + "bloc 2\n" + "1 V(A)" + blanks16 + "5.000000000000e-01  5.000000000000e-01\n" +
                            "2 V(B)" + blanks16 + "0.000000000000e+00  7.500000000000e-01\n" +
                            "Norm2 of residual vector: 7.500000e-01\n" +
                            "Norm2 of weighted residual vector: 1.500000e+00\n\n\n";
  EXPECT_EQ(spy.substr(0, first.size()), first);
  // The rate appears from the third outer iteration on: the steps shrink by 4.
  const std::size_t third = spy.find("Iteration #3");
  ASSERT_NE(third, std::string::npos);
  EXPECT_EQ(spy.substr(0, third).find("Convergence rate"), std::string::npos);
  EXPECT_EQ(Count(spy, "Iteration #"), Count(spy, "Convergence rate: 2.500000e-01\n") + 2);
  // Each outer iteration is two linear solves, one iteration each.
  EXPECT_EQ(s.jacobianCalls, 2 * Count(spy, "Iteration #"));
}

TEST_F(BlocIteration, BlocsSolvedInTheFirstOuterIterationHaveNoRate) {
  HandMadeSystem s;
  s.n = 2;
  s.blocs = {2, 2, 1};  // variable 1 in bloc 2, listed after variable 2
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = x[0] * x[0] - 4.0;
    f[1] = x[1] - 7.0;
  };
  s.jacobian = [](const std::vector<double>& x, Dense& J) { J(1, 1) = 2.0 * x[0], J(2, 2) = 1.0; };
  Load(s);
  Names({"X", "Y"}, s.blocs);
  const DcRun run = SolveLoaded(s, {1.0, 0.0}, 1e-8, 50, 1);
  ASSERT_EQ(run.result, 1);
  EXPECT_NEAR(run.x[0], 2.0, 1e-12);
  EXPECT_EQ(run.x[1], 7.0);
  const std::string spy = Spy();
  EXPECT_EQ(Count(spy, "Iteration #"), 1);
  EXPECT_EQ(spy.find("Convergence rate"), std::string::npos);
  // Rows by bloc: Y (bloc 1) first.
  EXPECT_LT(spy.find("1 Y "), spy.find("2 X "));
}

TEST_F(BlocIteration, OuterLimitWithoutConvergenceEndsWith628) {
  HandMadeSystem s = CoupledPair();
  const DcRun run = Solve(s, {0.0, 0.0}, 1e-6, 3);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 628);
  EXPECT_EQ(ERRCOM.errorIndex, 3);
  EXPECT_EQ(s.jacobianCalls, 6);  // every bloc solve converged
  EXPECT_TRUE(Spy().empty());
}

TEST_F(BlocIteration, BlocAtItsLimitEndsTheWholeSolveAtOnce) {
  HandMadeSystem s;
  s.n = 2;
  s.blocs = {2, 1, 2};
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    f[0] = std::atan(x[0]);
    f[1] = x[1] - 7.0;
  };
  s.jacobian = [](const std::vector<double>& x, Dense& J) { J(1, 1) = 1.0 / (1.0 + x[0] * x[0]), J(2, 2) = 1.0; };
  const DcRun run = Solve(s, {0.5, 0.0}, 1e-8, 1);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 606);
  EXPECT_EQ(ERRCOM.errorIndex, 1);
  EXPECT_EQ(run.x[1], 0.0);  // bloc 2 never solved
}

TEST_F(BlocIteration, ResidualCheckScalesByTheVariablesExceptAtZero) {
  HandMadeSystem s;
  s.n = 2;
  s.blocs = {2, 1, 2};
  s.residual = [](const std::vector<double>&, std::vector<double>& f) { f[0] = 3.0, f[1] = -4.0; };
  s.jacobian = [](const std::vector<double>&, Dense& J) { J(1, 1) = 1, J(2, 2) = 1; };
  Load(s);
  ASSERT_EQ(AllocateBlocIterations(0), 1);
  solver_detail::SetBlocIterationRun(2, 1);
  // A stands for the plain norm 5; W takes |f1| unscaled (x1 = 0) and |f2| / 2.
  const std::vector<double> x = {0.0, 2.0};
  AllocIterationStore(2, 2);
  EXPECT_EQ(CheckBlocIteration<HandMadeEquations>(x, 5.0, 0), BlocCheck::kNotConverged);  // A < eps is strict
  EXPECT_EQ(CheckBlocIteration<HandMadeEquations>(x, 5.5, 0), BlocCheck::kConverged);
  EXPECT_NE(Spy().find("Norm2 of residual vector: 5.000000e+00\n"), std::string::npos) << Spy();
  EXPECT_NE(Spy().find("Norm2 of weighted residual vector: 3.605551e+00\n"), std::string::npos);
  // A failed evaluation is told, even where the norms of what it left would pass.
  s.failResidualAt = s.residualCalls + 1;
  EXPECT_EQ(CheckBlocIteration<HandMadeEquations>(x, 100.0, 1), BlocCheck::kEvaluationFailed);
}

TEST_F(BlocIteration, NamesAreKeptInBlocOrderAndRefusedWithoutRoom) {
  HandMadeSystem s;
  s.n = 4;
  s.blocs = {2, 2, 1, 2, 1};
  s.residual = [](const std::vector<double>& x, std::vector<double>& f) {
    for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] - (i + 1);
  };
  s.jacobian = [](const std::vector<double>&, Dense& J) {
    for (int i = 1; i <= 4; ++i) J(i, i) = 1;
  };
  s.linear = 1;
  Load(s);
  Names({"A", "B", "C", "D"}, s.blocs);
  const DcRun run = SolveLoaded(s, {0, 0, 0, 0}, 1e-8, 10, 1);
  ASSERT_EQ(run.result, 1);
  const std::string spy = Spy();
  const std::size_t b = spy.find("\n1 B "), d = spy.find("\n1 D "), a = spy.find("\n2 A "), c = spy.find("\n2 C ");
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(b, d);
  EXPECT_LT(d, a);
  EXPECT_LT(a, c);

  // A text of no room cannot hold the names.
  labs2c(2, 1, 1, 0, "A");
  EXPECT_EQ(ERRCOM.messageNumber, 905);
  EXPECT_EQ(TRCSTK.depth, 0);
  // A name longer than the total promised is cut to the room there is.
  ERRCOM = ErrorRecord{};
  RUNCOM.KSTAT = kRunning;
  labs2c(1, 1, 1, 3, "LONGNAME");
  EXPECT_EQ(ERRCOM.messageNumber, 0);
}

}  // namespace
}  // namespace tirmex::test
