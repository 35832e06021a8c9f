// The residual and Jacobian builders on descriptions compiled and set up by the real pipeline: the
// Jacobian against central differences of the residual on descriptions generated at random with
// every kind of element, and the residual of circuits whose equations are known in closed form.
#include "engine/solvers/jacobian_builders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

// A description with every element kind, its nodes, values and couplings drawn at random: fixed
// and varying resistors, inductors with a mutual inductance, capacitors, conductances, current and
// voltage sources (two- and one-terminal), auxiliary variables that only feed other values (the
// candidates for elimination) and one that is a node of a source, an IF-THEN-ELSE on a node
// voltage, a procedure with two outputs, a matrix function over a vector of node voltages, and a
// coefficient stamp entered as a conductance block (kind 50) and a capacitance block (kind 51).
class RandomDescription {
 public:
  explicit RandomDescription(unsigned seed) : rng_(seed) {}

  std::string Text(bool noExplicit) {
    std::ostringstream t;
    t << "Random " << rng_() << "\n$$DES\n";
    t << "$PRO:\nPQ(X,Y,P,Q);\nP=X*Y+" << Number(0.5, 1.5) << ";\nQ=X-" << Number(0.5, 1.5) << "*Y*Y;\nEND;\n";
    t << "$MAT:\nS1(1,2);\nCOEF=" << Number(1, 2) << ",-1,-1," << Number(1, 2) << ";\nEND;\n";
    t << "$NET:\n";
    // The voltage sources and the varying resistors on a random forest of branches: no loop.
    std::vector<std::string> p;
    for (int i = 1; i <= kNodes; ++i) p.push_back("N" + std::to_string(i));
    std::shuffle(p.begin(), p.end(), rng_);
    t << "E1(" << p[0] << "," << p[1] << ")=" << Number(0.5, 1) << "+0.3*" << Term() << ";\n";
    t << "BN1(" << p[2] << ")=0.2*" << Term() << ";\n";
    for (int i = 1; i <= kNodes; ++i) t << "R0" << i << "(N" << i << ",0)=" << Number(0.5, 2) << "k;\n";
    t << "RV1(" << p[3] << "," << p[1] << ")=" << Number(50, 150) << "+20*" << Term() << "*" << Term() << ";\n";
    t << "L1(" << Pair() << ")=1m*(1+0.1*" << Term() << "*" << Term() << ");\n";
    t << "L2(" << Node() << ",0)=" << Number(1, 3) << "m;\n";
    t << "M1(L1,L2)=0.1m*(1+0.2*" << Term() << ");\n";
    t << "C1(" << Pair() << ")=1u*(1+0.2*" << Term() << "*" << Term() << ");\n";
    t << "DN1(" << Node() << ")=" << Number(1, 3) << "u*(1+0.1*" << Term() << ");\n";
    t << "G1(" << Pair() << ")=1m*(1+" << Term() << "*" << Term() << ");\n";
    t << "J1(" << Pair() << ")=1m*" << Term() << "*" << Term() << ";\n";
    t << "QS1(" << Node() << ")=1m*(" << Term() << "+" << Term() << ");\n";
    t << "%U=" << Term() << "*" << Term() << "+" << Number(0.1, 1) << ";\n";
    t << "%W=%U*" << Term() << "+" << Term() << ";\n";
    t << "J2(" << Pair() << ")=1m*%W;\n";
    t << "%A=" << Term() << "+0.5*" << Term() << ";\n";
    t << "QS2(" << Node() << ")=1m*%A*%A;\n";
    const std::string ri = p[4] + ",0";
    t << "IF(V(" << Node() << ").GT." << Number(-0.2, 0.2) << ")THEN\nRI(" << ri << ")=" << Number(300, 600) << "+50*"
      << Term() << ";\nELSE;\nRI(" << ri << ")=" << Number(700, 900) << ";\nENDIF;\n";
    t << "PQ(" << Term() << "," << Term() << ",%P1,%Q1);\n";
    t << "J3(" << Pair() << ")=1m*(%P1*%Q1+%P1);\n";
    t << "MAT(M)(2,2)=(" << Number(0.5, 2) << "," << Number(-1, 1) << "," << Number(-1, 1) << "," << Number(0.5, 2)
      << ");\n";
    t << "MAT(%X)(2,1)=(V(N1),V(N2));\n";
    t << "MAT(%Y)(2,1)=M*%X;\n";
    t << "J4(" << Pair() << ")=1m*%Y.(1,1)*%Y.(2,1);\n";
    t << "MAT(%Z)(2,2)=(V(" << Node() << ")," << Number(-1, 1) << ",V(" << Node() << ")',V(" << Node() << "));\n";
    t << "MAT(%S)(2,1)=%Z*%X-%Y;\n";
    t << "QS3(" << Node() << ")=1m*(%S.(1,1)+2*%S.(2,1));\n";
    t << "G5(" << Pair() << ")=S1*" << Number(1, 2) << "m;\n";
    t << "C5(" << Pair() << ")=S1*" << Number(1, 2) << "u;\n";
    t << "END;\n$$TRA\n$PAR: TIME=0,1m,10u;" << (noExplicit ? " NOEXPLI;" : "") << " END;\n$OUT: V(N1); END;\n$$STOP\n";
    return t.str();
  }

 private:
  static constexpr int kNodes = 5;
  std::string Number(double lo, double hi) {
    std::ostringstream s;
    s.precision(6);
    s << std::uniform_real_distribution<double>(lo, hi)(rng_);
    return s.str();
  }
  std::string Node() { return "N" + std::to_string(std::uniform_int_distribution<int>(1, kNodes)(rng_)); }
  std::string Other(const std::string& n) {
    std::string m = Node();
    while (m == n) m = Node();
    return m;
  }
  std::string Pair() {
    const std::string a = Node();
    return a + "," + (std::uniform_int_distribution<int>(0, 3)(rng_) == 0 ? std::string("0") : Other(a));
  }
  // A smooth term in the system variables: node voltages, their time derivatives, the inductors'
  // and the source's currents, and time.
  std::string Term() {
    switch (std::uniform_int_distribution<int>(0, 7)(rng_)) {
      case 0: return "V(" + Node() + ")";
      case 1: return "(V(" + Node() + ")-V(" + Node() + "))";
      case 2: return "V(" + Node() + ")'";
      case 3: return "EXP(0.3*V(" + Node() + "))";
      case 4: return "SIN(V(" + Node() + ")+TIME)";
      case 5: return "I(L1)";
      case 6: return "I(E1)";
      default: return "(1+V(" + Node() + ")*V(" + Node() + "))";
    }
  }
  std::mt19937 rng_;
};

class JacobianBuilders : public EvaluationSession {
 protected:
  // Central differences of the residual in every variable at (x, x0, alpha) against the assembled
  // Jacobian: equal at the pattern's positions, zero elsewhere.
  void ExpectJacobianOfResidual(std::mt19937& rng, const std::string& text) {
    const std::size_t n = static_cast<std::size_t>(N());
    ASSERT_GT(n, 0u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(n), x0(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = u(rng);
      x0[i] = u(rng);
    }
    const double alpha = std::uniform_real_distribution<double>(1.0, 50.0)(rng);
    std::vector<char> pattern;
    const std::vector<double> J = Jacobian(x, x0, alpha, &pattern);
    ASSERT_TRUE(ERROK()) << ERRCOM.messageNumber << "\n" << text;
    for (std::size_t j = 0; j < n; ++j) {
      const double h = 1e-6 * std::max(1.0, std::fabs(x[j]));
      std::vector<double> up = x, down = x;
      up[j] += h;
      down[j] -= h;
      bool ok = false;
      const std::vector<double> fu = Residual(up, x0, alpha, &ok);
      ASSERT_TRUE(ok) << ERRCOM.messageNumber;
      const std::vector<double> fd = Residual(down, x0, alpha, &ok);
      ASSERT_TRUE(ok) << ERRCOM.messageNumber;
      for (std::size_t i = 0; i < n; ++i) {
        const double difference = (fu[i] - fd[i]) / (2 * h);
        const double scale = 1.0 + std::fabs(difference) + std::fabs(fu[i]) * 1e-3;
        const double analytic = J[i * n + j];
        EXPECT_NEAR(analytic, difference, 1e-5 * scale)
            << "row " << i + 1 << " (" << Name(static_cast<int>(i + 1)) << ") column " << j + 1 << " ("
            << Name(static_cast<int>(j + 1)) << ")" << (pattern[i * n + j] ? "" : " off the pattern") << "\n"
            << text;
      }
    }
  }
  // The assembled Jacobian in the LU store, dense and row-major.
  static std::vector<double> Assembled() {
    const std::size_t n = static_cast<std::size_t>(N());
    std::vector<double> J(n * n, 0.0);
    for (int i = 1; i <= N(); ++i)
      for (int j = 1; j <= N(); ++j)
        if (const int p = FindPatternPosition(i, j); p != 0)
          J[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(j - 1)] = GetLUValues()(p);
    return J;
  }
  // Each random description of seeds 1..seeds, with explicit variables and without, set up as a
  // transient run at a small TIME; body(seed, text) runs on each until a failure.
  template <class Body>
  void ForEachRandomRun(unsigned seeds, Body body) {
    for (unsigned seed = 1; seed <= seeds; ++seed) {
      for (bool noExplicit : {false, true}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + (noExplicit ? " NOEXPLI" : ""));
        RandomDescription description(seed);
        const std::string text = description.Text(noExplicit);
        ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber << "\n" << text << Listing();
        RUNCOM.IMODE = 2;
        VV(1) = 1e-4 * seed;
        body(seed, text);
        if (HasFailure()) return;
        ReleaseAll();
      }
    }
  }
  static std::string Name(int v) {
    char text[81] = {};
    const int length = SystemVariableName(v, text);
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
  }
};

TEST_F(JacobianBuilders, AgreesWithDifferencesOfTheResidualOnRandomDescriptions) {
  ForEachRandomRun(20, [&](unsigned seed, const std::string& text) {
    std::mt19937 rng(seed * 7919u);
    for (int point = 0; point < 2; ++point) ExpectJacobianOfResidual(rng, text);
  });
}

// The residual that forms the derivatives for the Jacobian that follows, and that Jacobian stamped
// from its records, against the two built apart at the same point: bit for bit, linear flag and
// largest row sum included.
TEST_F(JacobianBuilders, PairedBuildsEqualTheSeparateBuildsBitForBit) {
  ForEachRandomRun(12, [&](unsigned seed, const std::string& text) {
    const std::size_t n = static_cast<std::size_t>(N());
    std::mt19937 rng(seed * 104729u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int point = 0; point < 3; ++point) {
      std::vector<double> x(n), x0(n);
      for (std::size_t i = 0; i < n; ++i) {
        x[i] = u(rng);
        x0[i] = u(rng);
      }
      const double alpha = point == 0 ? 0.0 : std::uniform_real_distribution<double>(1.0, 50.0)(rng);
      // Apart, as a solver asked before: the residual, then the Jacobian evaluating again.
      std::vector<double> xdot(n + 2, 0.0), f(n + 2, 0.0);
      ASSERT_TRUE(BuildFunctionVector(x, x0, xdot, f, alpha));
      double rowSum = 0.0;
      int linear = -1;
      ASSERT_TRUE(BuildJacobian(x, xdot, alpha, rowSum, linear, 0, 0));
      const std::vector<double> J = Assembled();
      // Paired.
      std::vector<double> pairedXdot(n + 2, 0.0), pairedF(n + 2, 0.0);
      ASSERT_TRUE(BuildResidualForJacobian(x, x0, pairedXdot, pairedF, alpha));
      double pairedRowSum = 0.0;
      int pairedLinear = -1;
      ASSERT_TRUE(BuildJacobianAtResidual(x, pairedXdot, alpha, pairedRowSum, pairedLinear, 0, 0));
      const std::vector<double> pairedJ = Assembled();
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(pairedF[i], f[i]) << "row " << i + 1 << "\n" << text;
        EXPECT_EQ(pairedXdot[i], xdot[i]) << "variable " << i + 1;
      }
      EXPECT_EQ(pairedJ, J) << text;
      EXPECT_EQ(pairedRowSum, rowSum);
      EXPECT_EQ(pairedLinear, linear);
    }
  });
}

// The Jacobian stamped into its parts taken whole once per build against the same stamps entered
// one by one (as for a store that cannot give its parts whole): bit for bit, with every
// element kind, explicit variables spread over their dependencies, matrices and coefficient stamps.
TEST_F(JacobianBuilders, StampsIntoTheWholePartsEqualTheStampsEntryByEntry) {
  ForEachRandomRun(12, [&](unsigned seed, const std::string& text) {
    const std::size_t n = static_cast<std::size_t>(N());
    std::mt19937 rng(seed * 15485863u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(n), xdot(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = u(rng);
      xdot[i] = u(rng);
    }
    const double alpha = std::uniform_real_distribution<double>(1.0, 50.0)(rng);
    double rowSum = 0.0, linkedRowSum = 0.0;
    int linear = -1, linkedLinear = -1;
    StampIntoWholeParts(true);
    ASSERT_TRUE(BuildJacobian(x, xdot, alpha, rowSum, linear, 0, 0));
    const std::vector<double> J = Assembled();
    StampIntoWholeParts(false);
    const bool built = BuildJacobian(x, xdot, alpha, linkedRowSum, linkedLinear, 0, 0);
    StampIntoWholeParts(true);
    ASSERT_TRUE(built);
    EXPECT_EQ(Assembled(), J) << text;
    EXPECT_EQ(linkedRowSum, rowSum);
    EXPECT_EQ(linkedLinear, linear);
    EXPECT_EQ(linear, 0);
  });
}

// A network whose varying records are sources and auxiliary variables only (the records a Jacobian
// enters as they stand): the second and later Jacobians of a run may take their entries from what
// the first one entered, with the new derivatives. At points on both sides of an IF, so that the
// evaluated records change from one build to the next, every Jacobian equals the one stamped entry
// by entry at the same point, bit for bit, and the differences of the residual.
TEST_F(JacobianBuilders, JacobiansOfSourcesKeptFromBuildToBuildEqualTheStampsEntryByEntry) {
  const std::string text =
      "Sources\n$$DES\n$NET:\n"
      "E1(N4,0)=1; R4(N4,N1)=1k; R1(N1,N2)=1k; R2(N2,0)=2k; R3(N3,0)=1k; C1(N2,0)=1u;\n"
      "J1(N1,0)=1E-3*(EXP(V(N1)/0.5)-1);\n"
      "J2(N2,N3)=1m*V(N2)*V(N3);\n"
      "%U=V(N3)*V(N3)+V(N1);\n"
      "J3(N3,0)=1m*%U;\n"
      "IF(V(N1).GT.0)THEN\nJ4(N2,0)=2m*V(N2)*V(N2);\nELSE;\nJ5(N3,N2)=3m*V(N1)*V(N3);\nENDIF;\n"
      "END;\n$$TRA\n$PAR: TIME=0,1m,10u; NOEXPLI; END;\n$OUT: V(N1); END;\n$$STOP\n";
  ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const std::size_t n = static_cast<std::size_t>(N());
  std::mt19937 rng(2027u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::vector<double>> points;
  for (int k = 0; k < 8; ++k) {
    std::vector<double> x(n);
    for (double& xi : x) xi = u(rng);
    points.push_back(x);
  }
  const std::vector<double> xdot(n, 0.5);
  auto build = [&](const std::vector<double>& x, int& linear) {
    double rowSum = 0.0;
    EXPECT_TRUE(BuildJacobian(x, xdot, 10.0, rowSum, linear, 0, 0));
    return Assembled();
  };
  std::vector<std::vector<double>> kept;
  for (const auto& x : points) {
    int linear = -1;
    kept.push_back(build(x, linear));
    EXPECT_EQ(linear, 0);
  }
  StampIntoWholeParts(false);
  for (std::size_t k = 0; k < points.size(); ++k) {
    int linear = -1;
    EXPECT_EQ(build(points[k], linear), kept[k]) << "point " << k;
    EXPECT_EQ(linear, 0);
  }
  StampIntoWholeParts(true);
  // The residuals of one run at every point in turn (the records' values entered as the last pass
  // of the same records entered them) against each point's residual as the first of a fresh run.
  std::vector<double> x0(n, 0.25);
  std::vector<std::vector<double>> inTurn;
  for (const auto& x : points) inTurn.push_back(Residual(x, x0, 10.0));
  for (std::size_t k = 0; k < points.size(); ++k) {
    ReleaseAll();
    ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    RUNCOM.IMODE = 2;
    EXPECT_EQ(Residual(points[k], x0, 10.0), inTurn[k]) << "point " << k;
  }
  // And against the residual's differences, at points taken with entries kept.
  for (int k = 0; k < 2; ++k) ExpectJacobianOfResidual(rng, text);
}

// A walk of the lists between the residual and its Jacobian (another residual, at another point), or
// a new hand-over, replaces the residual's records: the Jacobian is then evaluated again at its own
// x and xdot.
TEST_F(JacobianBuilders, AJacobianWhoseResidualRecordsWereReplacedIsEvaluatedAgain) {
  RandomDescription description(3);
  const std::string text = description.Text(false);
  ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber << "\n" << text << Listing();
  RUNCOM.IMODE = 2;
  const std::size_t n = static_cast<std::size_t>(N());
  std::mt19937 rng(17u);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(n), x0(n), other(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = u(rng);
    x0[i] = u(rng);
    other[i] = u(rng);
  }
  const double alpha = 20.0;
  std::vector<double> xdot(n + 2, 0.0), f(n + 2, 0.0), otherXdot(n + 2, 0.0), otherF(n + 2, 0.0);
  double rowSum = 0.0;
  int linear = -1;
  ASSERT_TRUE(BuildFunctionVector(x, x0, xdot, f, alpha));
  ASSERT_TRUE(BuildJacobian(x, xdot, alpha, rowSum, linear, 0, 0));
  const std::vector<double> J = Assembled();
  ASSERT_TRUE(BuildResidualForJacobian(x, x0, xdot, f, alpha));
  ASSERT_TRUE(BuildFunctionVector(other, x0, otherXdot, otherF, alpha));
  double laterRowSum = 0.0;
  int laterLinear = -1;
  ASSERT_TRUE(BuildJacobianAtResidual(x, xdot, alpha, laterRowSum, laterLinear, 0, 0));
  EXPECT_EQ(Assembled(), J);
  EXPECT_EQ(laterRowSum, rowSum);
  EXPECT_EQ(laterLinear, linear);
  // The residual's records go with its description: after the run is released and the network
  // handed over again, the Jacobian evaluates its own point.
  ASSERT_TRUE(BuildResidualForJacobian(x, x0, xdot, f, alpha));
  ReleaseAll();
  ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
  RUNCOM.IMODE = 2;
  laterRowSum = 0.0;
  laterLinear = -1;
  ASSERT_TRUE(BuildJacobianAtResidual(x, xdot, alpha, laterRowSum, laterLinear, 0, 0));
  EXPECT_EQ(Assembled(), J);
  EXPECT_EQ(laterRowSum, rowSum);
  EXPECT_EQ(laterLinear, linear);
}

// SQRT has no derivative at 0. The residual formed for a Jacobian leaves it unreported, bit for bit
// the plain residual (the solver may reject the point and never ask for that Jacobian); the Jacobian
// that follows reports it as BuildJacobian does, with its message and its routine chain.
TEST_F(JacobianBuilders, ADerivativeWithNoValueIsReportedOnlyByTheJacobianThatAsksForIt) {
  const std::string text =
      "Root\n$$DES\n$NET:\nE1(N1,0)=1;\nR1(N1,N2)=1K;\nJ1(N2,0)=1M*SQRT(V(N2));\nR2(N2,0)=2K;\nEND;\n"
      "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(N2); END;\n$$STOP\n";
  ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int n2 = V("N2");
  ASSERT_GE(n2, 1);
  const std::size_t n = static_cast<std::size_t>(N());
  std::vector<double> x(n, 0.25), x0(n, 0.0);
  x[static_cast<std::size_t>(n2 - 1)] = 0.0;
  struct Outcome {
    std::vector<double> f;
    bool residual = false, jacobian = false;
    int message = 0;
    std::vector<std::string> chain;
  };
  auto run = [&](bool paired) {
    ERRCOM = ErrorRecord{};
    RUNCOM.KSTAT = kRunning;
    TRCSTK.depth = 0;
    Outcome o;
    std::vector<double> xdot(n + 2, 0.0);
    o.f.assign(n + 2, 0.0);
    double rowSum = 0.0;
    int linear = -1;
    if (paired) {
      o.residual = BuildResidualForJacobian(x, x0, xdot, o.f, 10.0);
      o.jacobian = BuildJacobianAtResidual(x, xdot, 10.0, rowSum, linear, 0, 0);
    } else {
      o.residual = BuildFunctionVector(x, x0, xdot, o.f, 10.0);
      o.jacobian = BuildJacobian(x, xdot, 10.0, rowSum, linear, 0, 0);
    }
    o.message = ERRCOM.messageNumber;
    for (int i = 1; i <= ERRCOM.traceDepth && i <= kTraceEntries; ++i) o.chain.push_back(TRCSTK.entries(i).Str());
    ERRCOM = ErrorRecord{};
    RUNCOM.KSTAT = kRunning;
    TRCSTK.depth = 0;
    return o;
  };
  const Outcome plain = run(false), paired = run(true);
  EXPECT_TRUE(plain.residual);
  EXPECT_FALSE(plain.jacobian);
  EXPECT_EQ(plain.message, 511);
  EXPECT_TRUE(paired.residual);
  EXPECT_EQ(paired.f, plain.f);
  EXPECT_FALSE(paired.jacobian);
  EXPECT_EQ(paired.message, 511);
  EXPECT_EQ(paired.chain, plain.chain);
  // A paired residual the solver rejects leaves nothing behind: the next pair at a point with a
  // derivative stamps without evaluating again and without an error.
  x[static_cast<std::size_t>(n2 - 1)] = 0.0;
  std::vector<double> xdot(n + 2, 0.0), f(n + 2, 0.0);
  ASSERT_TRUE(BuildResidualForJacobian(x, x0, xdot, f, 10.0));
  x[static_cast<std::size_t>(n2 - 1)] = 0.04;
  const Outcome later = run(true), laterPlain = run(false);
  EXPECT_TRUE(later.residual);
  EXPECT_TRUE(later.jacobian) << later.message;
  EXPECT_TRUE(laterPlain.jacobian);
  EXPECT_EQ(later.f, laterPlain.f);
}

}  // namespace
}  // namespace tirmex
