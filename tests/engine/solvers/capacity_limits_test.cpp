// The engine's capacities at their edges, through the real pipeline up to the first operating point:
// each limit itself compiles, sets up and solves to the closed form of its circuit; one past it ends
// in the limit's numbered error, never in a crash or an overrun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

class CapacityLimits : public EvaluationSession {
 protected:
  // Sets up a DC run of `network`; 0 when it is set up and solved, else the message number.
  int Solve(const std::string& network) {
    if (started_) ReleaseAll();
    started_ = true;
    const std::string text = "Limits\n$$DES\n$NET:\n" + network + "END;\n$$D.C\n$OUT: V(N1); END;\n$$STOP\n";
    if (!SetUpRun(text)) return ERRCOM.messageNumber == 0 ? -1 : ERRCOM.messageNumber;
    return PREDC() ? 0 : (ERRCOM.messageNumber == 0 ? -1 : ERRCOM.messageNumber);
  }
  // The value of a system variable by its name (a node or an explicit variable), through the
  // set-up's own variable list, which follows the final numbering.
  static int Variable(const std::string& name) {
    const SystemVariableList list(KK, RUNCOM.IPSYS);
    for (int v = 1; v <= list.Count(); ++v)
      if (list.Pairs(v) >= 1 && SlotText(list.PairSlot(v, 1)) == name) return v;
    return 0;
  }
  static double X(const std::string& name) {
    const int v = Variable(name);
    EXPECT_GE(v, 1) << name;
    return v >= 1 ? RUNCOM.XVEC(v) : std::nan("");
  }
  bool started_ = false;
};

// A 1 V source at N1, R0 = 1k (1 + %X1) from N1 to N2 with the explicit %X1 = 2 V(N1) (so R0 is 3k
// and carries a current variable), a chain N2 - N3 - ... - Nn of 1k resistors closed to ground by
// RG = 1k. Implicit variables: n nodes, the source's and R0's currents. R0's value also reads `last`
// (times 0) so that the last explicit variable is used. V(Nk) = 1 - (k + 1)/(n + 2) for k >= 2.
std::string Chain(int n, const std::string& last = "%X1") {
  std::string network = "E1(N1,0)=1;\n%X1=2*V(N1);\nR0(N1,N2)=1K*(1+%X1+0*" + last + ");\n";
  for (int k = 3; k <= n; ++k)
    network += "R" + std::to_string(k) + "(N" + std::to_string(k - 1) + ",N" + std::to_string(k) + ")=1K;\n";
  return network + "RG(N" + std::to_string(n) + ",0)=1K;\n";
}

double ChainVoltage(int k, int n) { return k == 1 ? 1.0 : 1.0 - (k + 1.0) / (n + 2.0); }

// Every variable may stay in the equation system: the chain of 400 nodes keeps 402 implicit
// variables beside its explicit %X1; two hundred circuits E = 1 V, R = 1 Ohm, L = 1 mH keep all 800,
// the last of them I(L200), 1 A like the first.
TEST_F(CapacityLimits, EightHundredImplicitVariablesSolveToTheLast) {
  ASSERT_EQ(Solve(Chain(400)), 0) << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  EXPECT_EQ(RUNCOM.NSYSV, 402);
  for (const int k : {1, 2, 200, 399, 400}) {
    const std::string node = "N" + std::to_string(k);
    EXPECT_NEAR(X(node), ChainVoltage(k, 400), 1e-12) << node;
  }
  EXPECT_NEAR(X("X1"), 2.0, 1e-12);

  std::string circuits;
  for (int k = 1; k <= 200; ++k) {
    const std::string n = std::to_string(k);
    circuits += "E" + n + "(N" + n + ",0)=1; R" + n + "(N" + n + ",B" + n + ")=1; L" + n + "(B" + n + ",0)=1E-3;\n";
  }
  ASSERT_EQ(Solve(circuits), 0) << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  EXPECT_EQ(RUNCOM.NSYSV, 800);
  EXPECT_EQ(RUNCOM.NSYSTO, 800);
  EXPECT_EQ(Variable("L200"), 800);
  for (const char* current : {"L1", "L200"}) EXPECT_NEAR(X(current), 1.0, 1e-12) << current;
  EXPECT_NEAR(X("N200"), 1.0, 1e-12);
  EXPECT_NEAR(X("B200"), 0.0, 1e-12);
}

// The chain's 400 implicit variables and 400 explicit ones %Xk = %X(k-1) + V(N(min(k, 398))): 800
// system variables, the last of them %X400. One more explicit variable ends in 233.
TEST_F(CapacityLimits, EightHundredSystemVariablesSolveToTheLastAndOneMoreEndsIn233) {
  for (const int explicitCount : {400, 401}) {
    SCOPED_TRACE(explicitCount);
    std::string network = Chain(398, "%X" + std::to_string(explicitCount));
    for (int k = 2; k <= explicitCount; ++k)
      network += "%X" + std::to_string(k) + "=%X" + std::to_string(k - 1) + "+V(N" + std::to_string(std::min(k, 398)) +
                 ");\n";
    const int message = Solve(network);
    if (explicitCount == 401) {
      EXPECT_EQ(message, 233);
      EXPECT_EQ(ERRCOM.context.Trimmed(), "[801 variables (max  800)]");
      continue;
    }
    ASSERT_EQ(message, 0);
    EXPECT_EQ(RUNCOM.NSYSTO, 800);
    // Variables are numbered as they first appear: %X400 (in R0) before %X2 .. %X399, so the last,
    // variable 800, is %X399.
    EXPECT_EQ(Variable("X399"), 800);
    double expected = 2.0;
    for (int k = 2; k <= 399; ++k) expected += ChainVoltage(std::min(k, 398), 398);
    EXPECT_NEAR(RUNCOM.XVEC(800), expected, 1e-9);
    EXPECT_NEAR(X("X400"), expected + ChainVoltage(398, 398), 1e-9);
  }
}

// J1 follows the chords of I = 1m V^2 at V = 0, 0.01, ... from a 0.8 V source through 1k: 100 segments
// solve on the chord that holds the point; a 101st is refused with its message.
TEST_F(CapacityLimits, OneHundredPiecewiseLinearSegments) {
  const auto network = [](int segments) {
    std::string points;
    for (int k = 0; k <= segments; ++k) {
      const double v = 0.01 * k;
      char pair[64];
      std::snprintf(pair, sizeof pair, ",%.6g,%.8g", v, 1e-3 * v * v);
      // Description lines hold 80 characters: four points a line.
      points += (k % 4 == 3 ? "\n" : "") + std::string(pair);
    }
    return "E1(N1,0)=0.8;\nR1(N1,A)=1K;\nJ1(A,0)=PWL(V(A)" + points + ");\n";
  };
  ASSERT_EQ(Solve(network(100)), 0);
  // V + V^2 = 0.8 meets V = 0.5247, on the chord from a = 0.52 to a + h: I = 1m (a^2 + (2a + h)(V - a)),
  // so (0.8 - V)/1k = I gives V = (0.8 + a^2 + a h) / (1 + 2a + h).
  const double a = 0.52, h = 0.01;
  EXPECT_NEAR(X("A"), (0.8 + a * a + a * h) / (1.0 + 2.0 * a + h), 1e-12);
  EXPECT_EQ(Solve(network(101)), 212);
}

// At DC a delay reads its argument now: with n references of V(N1) = 1, (1 - V)/1k = n m + V/1k gives
// V(A) = (1 - n)/2.
std::string Delays(int delays) {
  std::string sum;
  for (int k = 1; k <= delays; ++k) sum += (k > 1 ? "+\n" : "") + std::string("DEL(V(N1),") + std::to_string(k) + "U)";
  return "E1(N1,0)=1;\nR1(N1,A)=1K;\nJ1(A,0)=1E-3*(" + sum + ");\nR2(A,0)=1K;\n";
}

// One and seven delay references in one statement (seven is the most the compiler lets one statement
// hold) solve; an eighth is refused by the compiler with 221 before the set-up's limit of ten could be met.
TEST_F(CapacityLimits, DelayReferencesOfOneComponent) {
  for (const int n : {1, 7}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(Solve(Delays(n)), 0);
    EXPECT_NEAR(X("A"), (1.0 - n) / 2.0, 1e-12);
  }
  EXPECT_EQ(Solve(Delays(8)), 221);
}

}  // namespace
}  // namespace tirmex
