// Component evaluation and stamping on descriptions compiled and set up in-process: the residual
// of small networks against their equations written by hand, the walk over the evaluation lists
// (conditions and jumps), procedures and matrix components, and the errors of an evaluation.
#include "engine/model/component_evaluation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/errors.hpp"
#include "engine/model/evaluation_session.hpp"
#include "engine/model/model.hpp"
#include "engine/evaluation/model_work.hpp"

namespace tirmex {
namespace {

class ComponentEvaluationBase : public EvaluationSession {
 protected:
  // The group that defines the register of component `name`.
  static int GroupOf(const std::string& name) {
    const int i = Number(name);
    if (i == 0) return 0;
    const int r = Components().LastWord(i);
    const EngineDescription& d = Description;
    for (int g = 1; g <= d.groupCount; ++g)
      for (int k = 0; k < d.groups(g).recordCount; ++k)
        if (d.records(d.groups(g).records + k).registerAddress == r) return g;
    return 0;
  }
  static int RegisterOf(const std::string& name) { return Components().LastWord(Number(name)); }
  static std::vector<int> EvaluatedRegisters() {
    std::vector<int> registers;
    for (int i = 0; i < Description.evaluatedCount; ++i)
      registers.push_back(Description.records(Description.evaluated(i)).registerAddress);
    return registers;
  }
  // Residual row of variable v.
  static double Row(const std::vector<double>& f, int v) { return f[static_cast<std::size_t>(v - 1)]; }
  static std::vector<double> RandomPoint(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::vector<double> x(static_cast<std::size_t>(N()));
    for (double& v : x) v = u(rng);
    return x;
  }
  // The branch-current variable of a component (its third connection word).
  static int Current(const std::string& name) { return Components().Record(Number(name)).Connection(3); }
};

class ComponentEvaluation : public ComponentEvaluationBase {};

// A divider with a current source: at x = 0 the residual holds only the sources; at any point it is
// Kirchhoff's current law at each node and the source's voltage equation.
TEST_F(ComponentEvaluation, ResidualOfADividerIsItsNodeEquations) {
  ASSERT_TRUE(SetUpRun("Divider\n$$DES\n$NET:\nE1(A,0)=5;\nR1(A,B)=1k;\nR2(B,0)=3k;\nJ1(B,0)=2m;\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  RUNCOM.IMODE = 2;
  const int a = V("A"), b = V("B"), e = Current("E1");
  ASSERT_GT(e, 0);
  ASSERT_EQ(N(), 3);
  const std::vector<double> zero(3, 0.0);
  const std::vector<double> f0 = Residual(zero, zero, 1.0);
  EXPECT_EQ(Row(f0, e), -5.0);
  EXPECT_EQ(Row(f0, b), 2e-3);
  EXPECT_EQ(Row(f0, a), 0.0);
  std::mt19937 rng(11);
  for (int k = 0; k < 5; ++k) {
    const std::vector<double> x = RandomPoint(rng);
    auto X = [&](int v) { return x[static_cast<std::size_t>(v - 1)]; };
    const std::vector<double> f = Residual(x, zero, 1.0);
    EXPECT_NEAR(Row(f, a), (X(a) - X(b)) / 1e3 + X(e), 1e-15);
    EXPECT_NEAR(Row(f, b), (X(b) - X(a)) / 1e3 + X(b) / 3e3 + 2e-3, 1e-15);
    EXPECT_NEAR(Row(f, e), X(a) - 5.0, 1e-15);
  }
  // A linear network stamps nothing with connections: the Jacobian is the linear store's.
  int linear = -1;
  Jacobian(zero, zero, 1.0, nullptr, &linear);
  EXPECT_EQ(linear, 1);
}

// Each element's residual as its equation gives it, at random points: a varying resistor's branch
// equation, an inductor's and a capacitor's, a mutual inductance coupling two currents, a
// conductance, a one-terminal source, a current and a voltage source on node voltages.
TEST_F(ComponentEvaluation, ResidualOfEachElementAtRandomPoints) {
  ASSERT_TRUE(SetUpRun("Elements\n$$DES\n$NET:\nE1(A,0)=1+V(B)*V(B);\nRV(A,B)=100+V(A)*V(A);\nL1(B,0)=1m;\n"
                       "L2(C,0)=2m*(1+V(C)*V(C));\nM1(L1,L2)=0.5m*(1+V(A)*V(A));\nC1(B,C)=1u*(2+V(B)*V(C));\n"
                       "G1(C,0)=1m*(1+V(C)*V(C));\nQS1(C)=1m*V(A)*V(B);\nDN1(A)=3u*(1+V(A)*V(A));\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int a = V("A"), b = V("B"), c = V("C");
  const int ie = Current("E1"), ir = Current("RV"), l1 = Current("L1"), l2 = Current("L2");
  ASSERT_GT(ie * ir * l1 * l2, 0);
  std::mt19937 rng(5);
  for (int k = 0; k < 5; ++k) {
    const std::vector<double> x = RandomPoint(rng), x0 = RandomPoint(rng);
    const double alpha = 7.5;
    auto X = [&](int v) { return x[static_cast<std::size_t>(v - 1)]; };
    auto D = [&](int v) { return alpha * X(v) - x0[static_cast<std::size_t>(v - 1)]; };
    const std::vector<double> f = Residual(x, x0, alpha);
    const double m = 0.5e-3 * (1 + X(a) * X(a));
    // Branch equations.
    EXPECT_NEAR(Row(f, ie), X(a) - (1 + X(b) * X(b)), 1e-12);
    EXPECT_NEAR(Row(f, ir), X(a) - X(b) - (100 + X(a) * X(a)) * X(ir), 1e-9);
    EXPECT_NEAR(Row(f, l1), X(b) - 1e-3 * D(l1) - m * D(l2), 1e-12);
    EXPECT_NEAR(Row(f, l2), X(c) - 2e-3 * (1 + X(c) * X(c)) * D(l2) - m * D(l1), 1e-12);
    // Node equations: the currents leaving each node.
    const double ic = 1e-6 * (2 + X(b) * X(c)) * (D(b) - D(c));
    EXPECT_NEAR(Row(f, a), X(ie) + X(ir) + 3e-6 * (1 + X(a) * X(a)) * D(a), 1e-12);
    EXPECT_NEAR(Row(f, b), -X(ir) + X(l1) + ic, 1e-12);
    EXPECT_NEAR(Row(f, c), X(l2) - ic + 1e-3 * (1 + X(c) * X(c)) * X(c) - 1e-3 * X(a) * X(b), 1e-12);
  }
}

// A procedure's two outputs are the two "%" variables' values, in the order of its arguments.
TEST_F(ComponentEvaluation, ProcedureOutputsInArgumentOrder) {
  ASSERT_TRUE(SetUpRun("Procedure\n$$DES\n$PRO:\nPQ(X,Y,P,Q);\nP=X*Y+1;\nQ=X-2*Y*Y;\nEND;\n$NET:\n"
                       "R1(A,0)=1k;\nR2(B,0)=1k;\nPQ(V(A),V(B),%P1,%Q1);\nJ1(A,0)=1m*%P1;\nJ2(B,0)=1m*%Q1;\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; NOEXPLI; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int a = V("A"), b = V("B"), p = V("P1"), q = V("Q1");
  ASSERT_GT(p, 0);
  ASSERT_GT(q, 0);
  std::mt19937 rng(3);
  const std::vector<double> x = RandomPoint(rng), x0(x.size(), 0.0);
  auto X = [&](int v) { return x[static_cast<std::size_t>(v - 1)]; };
  const std::vector<double> f = Residual(x, x0, 1.0);
  EXPECT_NEAR(Row(f, p), -X(p) + X(a) * X(b) + 1, 1e-14);
  EXPECT_NEAR(Row(f, q), -X(q) + X(a) - 2 * X(b) * X(b), 1e-14);
}

// A procedure of one output gives the value it assigns to that output, not what its body leaves on
// the stack.
TEST_F(ComponentEvaluation, AProcedureOfOneOutput) {
  ASSERT_TRUE(SetUpRun("Procedure\n$$DES\n$PRO:\nSQ(X,P);\nP=X*X+3;\nT=2*X;\nEND;\n$NET:\nR1(A,0)=1k;\n"
                       "SQ(V(A),%P1);\nJ1(A,0)=1m*%P1;\nEND;\n$$TRA\n$PAR: TIME=0,1m,10u; NOEXPLI; END;\n"
                       "$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int a = V("A"), p = V("P1");
  ASSERT_GT(p, 0);
  std::mt19937 rng(8);
  const std::vector<double> x = RandomPoint(rng), x0(x.size(), 0.0);
  auto X = [&](int v) { return x[static_cast<std::size_t>(v - 1)]; };
  const std::vector<double> f = Residual(x, x0, 1.0);
  EXPECT_NEAR(Row(f, p), -X(p) + X(a) * X(a) + 3, 1e-14);
  std::vector<char> pattern;
  const std::vector<double> J = Jacobian(x, x0, 1.0, &pattern);
  EXPECT_NEAR(J[static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(N()) + static_cast<std::size_t>(a - 1)],
              2 * X(a), 1e-14);
}

// A group's factor scales a procedure's results and their derivatives alike.
TEST_F(ComponentEvaluation, AFactorScalesAProceduresResultsWithTheirDerivatives) {
  ASSERT_TRUE(SetUpRun("Procedure\n$$DES\n$PRO:\nPQ(X,Y,P,Q);\nP=X*Y+1;\nQ=X-2*Y*Y;\nEND;\n"
                       "$NET:\nR1(A,0)=1k;\nR2(B,0)=1k;\nPQ(V(A),V(B),%P1,%Q1);\nJ1(A,0)=3*V(A)*V(A);\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; NOEXPLI; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int g = GroupOf("P1");
  ASSERT_GT(g, 0);
  const EngineDescription::ComponentGroup& G = Description.groups(g);
  ASSERT_EQ(G.recordCount, 2);
  const int factor = Components().Record(Number("J1")).ValueWord();
  ASSERT_GT(factor, B);
  ASSERT_EQ(VV(factor - B), 3.0);
  std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.0), xdot = x;
  x[static_cast<std::size_t>(V("A") - 1)] = 0.5;
  x[static_cast<std::size_t>(V("B") - 1)] = -2.0;
  const std::vector<int> results = {Description.records(G.records).registerAddress,
                                    Description.records(G.records + 1).registerAddress};
  std::vector<double> values(2), derivatives(4), sens(4), mixed(16);
  std::vector<int> variables(4), list(8), extra(4);
  const EvaluatorWork work{sens, mixed, variables, list, extra};
  FX(G.functionNumber, Description.argumentPool.Stretch(G.arguments, G.argumentCount), factor, x, xdot, 2, results,
     values, 2, derivatives, 0, 1, 0, work);
  ASSERT_GT(RUNCOM.KSTAT, 0);
  EXPECT_EQ(values[0], 3 * (0.5 * -2.0 + 1));
  EXPECT_EQ(values[1], 3 * (0.5 - 2 * 4.0));
  EXPECT_EQ(VV(results[0] - B), values[0]);
  EXPECT_EQ(VV(results[1] - B), values[1]);
  // dP/dA = Y, dP/dB = X; dQ/dA = 1, dQ/dB = -4Y: each times the factor.
  EXPECT_EQ(derivatives, (std::vector<double>{3 * -2.0, 3 * 0.5, 3 * 1.0, 3 * 8.0}));
}

// Without a function a component's value is its factor, 1.0 without one; in DC the functions see
// the time of the DC interval's start, and the time is given back exactly.
TEST_F(ComponentEvaluation, FactorsAndTheTimeOfDc) {
  ASSERT_TRUE(SetUpRun("Time\n$$DES\n$NET:\nR1(A,0)=1k;\nJ1(A,0)=V(A)*TIME;\nEND;\n"
                       "$$D.C\n$PAR: TIME=0.25; END;\n$OUT: V(A); END;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n"
                       "$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  const int g = GroupOf("J1");
  ASSERT_GT(g, 0);
  const EngineDescription::ComponentGroup& G = Description.groups(g);
  std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.0), xdot = x;
  x[static_cast<std::size_t>(V("A") - 1)] = 2.0;
  std::vector<int> results = {RegisterOf("J1")};
  std::vector<double> values(1), derivatives(1), sens(2), mixed(2);
  std::vector<int> variables(2), list(8), extra(2);
  const EvaluatorWork work{sens, mixed, variables, list, extra};
  const double start = RUNCOM.intervalRecords(1, 1);
  const double now = 0.0123456789;
  RUNCOM.IMODE = 1;
  VV(1) = now;
  const double v = FX(G.functionNumber, Description.argumentPool.Stretch(G.arguments, G.argumentCount), 0, x, xdot, 1,
                      results, values, 1, derivatives, 0, 1, 0, work);
  EXPECT_GT(RUNCOM.KSTAT, 0);
  EXPECT_EQ(v, 2.0 * start);
  EXPECT_EQ(derivatives[0], start);
  EXPECT_EQ(VV(1), now);
  RUNCOM.IMODE = 2;
  EXPECT_EQ(FX(G.functionNumber, Description.argumentPool.Stretch(G.arguments, G.argumentCount), 0, x, xdot, 1, results,
               values, 1, derivatives, 0, 1, 0, work),
            2.0 * now);
  // No function: the factor, or 1.0.
  const int k = Components().Record(Number("R1")).ValueWord();
  EXPECT_EQ(FX(0, {}, k, x, xdot, 1, results, values, 0, {}, 0, 0, 0, work), 1000.0);
  EXPECT_EQ(VV(results[0] - B), 1000.0);
  EXPECT_EQ(FX(0, {}, 0, x, xdot, 1, results, values, 0, {}, 0, 0, 0, work), 1.0);
  EXPECT_EQ(values[0], 1.0);
}

// A diode's function, called directly (no sensitivity parameter) and through the general
// protocol (a parameter count with the sensitivity flag off), gives the same value, derivative,
// register and noted variable bit for bit, both equal to the closed forms; a division by zero in
// another component fails both ways with the same message.
TEST_F(ComponentEvaluation, ADirectCallAgreesWithTheGeneralProtocol) {
  ASSERT_TRUE(SetUpRun("Diode\n$$DES\n$NET:\nR1(A,0)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nJ2(A,0)=1E-3/V(A);\nEND;\n"
                       "$$D.C\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  struct Outcome {
    double value = 0, stored = 0, derivative = 0;
    bool failed = false;
    int variable = 0, message = 0;
  };
  auto evaluate = [&](const std::string& name, double v, int P) {
    const EngineDescription::ComponentGroup& G = Description.groups(GroupOf(name));
    const auto arguments = Description.argumentPool.Stretch(G.arguments, G.argumentCount);
    std::vector<int> results = {RegisterOf(name)};
    std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.0), xdot = x;
    x[static_cast<std::size_t>(V("A") - 1)] = v;
    std::vector<double> values(1), derivatives(1), sens(2), mixed(2);
    std::vector<int> variables(2), list(8), extra(2);
    const EvaluatorWork work{sens, mixed, variables, list, extra};
    RUNCOM.KSTAT = kRunning;
    ERRCOM.messageNumber = 0;
    Outcome o;
    o.value = FX(G.functionNumber, arguments, G.valueCode, x, xdot, 1, results, values, 1, derivatives, P, 1, 0, work);
    o.failed = RUNCOM.KSTAT <= 0;
    o.stored = VV(results[0] - B);
    o.derivative = derivatives[0];
    o.variable = variables[0];
    o.message = ERRCOM.messageNumber;
    return o;
  };
  ASSERT_GT(GroupOf("J1"), 0);
  for (const double v : {-1.0, 0.0, 0.3, 0.65}) {
    SCOPED_TRACE(v);
    const Outcome direct = evaluate("J1", v, 0), general = evaluate("J1", v, 1);
    ASSERT_FALSE(direct.failed);
    ASSERT_FALSE(general.failed);
    EXPECT_EQ(direct.value, general.value);
    EXPECT_EQ(direct.stored, general.stored);
    EXPECT_EQ(direct.derivative, general.derivative);
    EXPECT_EQ(direct.variable, V("A"));
    EXPECT_EQ(general.variable, V("A"));
    EXPECT_NEAR(direct.value, 1e-14 * std::expm1(v / 0.025), 1e-12 * std::abs(direct.value) + 1e-30);
    EXPECT_NEAR(direct.derivative, 1e-14 * std::exp(v / 0.025) / 0.025, 1e-12 * direct.derivative);
  }
  ASSERT_GT(GroupOf("J2"), 0);
  const Outcome direct = evaluate("J2", 0.0, 0), general = evaluate("J2", 0.0, 1);
  EXPECT_TRUE(direct.failed);
  EXPECT_TRUE(general.failed);
  EXPECT_EQ(direct.message, 505);
  EXPECT_EQ(general.message, 505);
  EXPECT_EQ(direct.value, general.value);
}

// Walks made again and again (the residual and the Jacobian, as a sweep makes them) give the values
// and derivatives of a first walk bit for bit: the components of one variable argument, those of
// two, and a division that fails in a later walk fails as in a first one, naming its component.
TEST_F(ComponentEvaluation, WalksMadeAgainMatchAFirstWalkBitForBit) {
  ASSERT_TRUE(SetUpRun("Again\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\n"
                       "R2(A,B)=10;\nJ2(B,0)=2m*V(B)*V(B);\nJ3(A,B)=1m*(V(A)-V(B))*(V(A)-V(B));\nJ4(B,0)=1E-3/V(B);\n"
                       "END;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 1;
  std::mt19937 rng(11);
  const std::vector<double> x0(static_cast<std::size_t>(N()), 0.0);
  auto point = [&] {
    std::vector<double> x = RandomPoint(rng);
    x[static_cast<std::size_t>(V("B") - 1)] = 0.5 + std::abs(x[static_cast<std::size_t>(V("B") - 1)]);
    return x;
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const std::vector<double> before = point(), x = point();
    Residual(before, x0, 0.0);
    Jacobian(before, x0, 0.0);
    const std::vector<double> f = Residual(x, x0, 0.0), J = Jacobian(x, x0, 0.0);
    ResetInterpreterWork();
    EXPECT_EQ(Residual(x, x0, 0.0), f);
    EXPECT_EQ(Jacobian(x, x0, 0.0), J);
  }
  std::vector<double> x = point();
  Residual(x, x0, 0.0);
  Residual(x, x0, 0.0);
  x[static_cast<std::size_t>(V("B") - 1)] = 0.0;
  bool ok = true;
  Residual(x, x0, 0.0, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ERRCOM.messageNumber, 505);
  FormatErrorContext();
  FixedText<80> lines[10];
  ASSERT_EQ(ERRGTL(lines, 10), 1);
  EXPECT_EQ(lines[0].Trimmed(), "in specification of J4 in $NET");
}

// The walk over a list: a condition of exactly 0.0 skips nothing, a positive one skips the next
// group; a jump group moves the walk J groups on and is never evaluated itself.
TEST_F(ComponentEvaluation, ConditionsAndJumpsMoveTheWalk) {
  std::string network = "Walk\n$$DES\n$NET:\nR1(A,0)=1k;\nC0(A,0)=V(A);\n";
  for (int k = 1; k <= 6; ++k) network += "J" + std::to_string(k) + "(A,0)=1m*V(A)*V(A)*" + std::to_string(k) + ";\n";
  ASSERT_TRUE(SetUpRun(network + "END;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int condition = GroupOf("C0");
  ASSERT_GT(condition, 0);
  // The source C0 becomes a condition: its value is V(A).
  const int index = RegisterOf("C0") - B - 1;
  int triple[3] = {};
  GetRegisterNodeTriple(index, triple);
  SetRegisterDescription(index, 0, -1, 20, triple, 0);
  std::vector<int> J(7);
  for (int k = 1; k <= 6; ++k) J[static_cast<std::size_t>(k)] = GroupOf("J" + std::to_string(k));
  auto registerOf = [&](int k) { return RegisterOf("J" + std::to_string(k)); };
  // The state list: C0, J1 .. J6.
  RunArray<int>& list = Description.lists[kStateList];
  ASSERT_TRUE(list.Allocate(10));
  list(0) = condition;
  for (int k = 1; k <= 6; ++k) list(k) = J[static_cast<std::size_t>(k)];
  list(7) = 0;
  Description.listCounts[kStateList] = 7;
  std::vector<double> x(static_cast<std::size_t>(N()), 0.0), x0 = x;
  const int state = kStateList, none = 0;
  // V(A) = 0.0 exactly: nothing skipped.
  Residual(x, x0, 1.0);
  ASSERT_TRUE(jaceval(state, none, none));
  EXPECT_EQ(EvaluatedRegisters(), (std::vector<int>{registerOf(1), registerOf(2), registerOf(3), registerOf(4),
                                                    registerOf(5), registerOf(6)}));
  // Positive: J1 skipped; negative: nothing skipped.
  x[static_cast<std::size_t>(V("A") - 1)] = 0.5;
  Residual(x, x0, 1.0);
  ASSERT_TRUE(jaceval(state, none, none));
  EXPECT_EQ(EvaluatedRegisters(),
            (std::vector<int>{registerOf(2), registerOf(3), registerOf(4), registerOf(5), registerOf(6)}));
  x[static_cast<std::size_t>(V("A") - 1)] = -0.5;
  Residual(x, x0, 1.0);
  ASSERT_TRUE(jaceval(state, none, none));
  EXPECT_EQ(EvaluatedRegisters().size(), 6u);
  // J2 made a jump group of J = 3 at index 2: the walk goes on at index 6 (J6), J2 itself is
  // never evaluated; J = 0 moves nothing.
  EngineDescription::ComponentGroup& jump = Description.groups(J[2]);
  const EngineDescription::ComponentGroup saved = jump;
  jump.recordCount = 0;
  jump.jump = 3;
  ASSERT_TRUE(jaceval(state, none, none));
  EXPECT_EQ(EvaluatedRegisters(), (std::vector<int>{registerOf(1), registerOf(6)}));
  jump.jump = 0;
  ASSERT_TRUE(jaceval(state, none, none));
  EXPECT_EQ(EvaluatedRegisters(),
            (std::vector<int>{registerOf(1), registerOf(3), registerOf(4), registerOf(5), registerOf(6)}));
  // A backward jump that could only loop ends the walk with a numbered error, no overrun.
  jump.jump = -2;
  EXPECT_FALSE(jaceval(state, none, none));
  EXPECT_EQ(ERRCOM.messageNumber, 213);
  EXPECT_LE(Description.evaluatedCount, Description.evaluated.Size());
  jump = saved;
}

// A user bloc keeps no value and its record ends with its last argument: that argument, here PI,
// must stay what it is however often the lists are evaluated, and no record may claim it.
TEST_F(ComponentEvaluation, AUserBlocLeavesTheRegistersItReads) {
  ASSERT_TRUE(SetUpRun("Bloc\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,0)=1k;\nUSERBLOC(A,0)=SIN(PI);\nK=2*PI;\n"
                       "J1(A,0)=1m*V(A)*K;\nEND;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  const double pi = 3.14159265358979;
  const int bloc = Number("USERB001");
  ASSERT_GT(bloc, 0);
  const int read = Components().LastWord(bloc);
  ASSERT_GT(read, B);
  ASSERT_DOUBLE_EQ(VV(read - B), pi);
  for (int g = 1; g <= Description.groupCount; ++g)
    for (int k = 0; k < Description.groups(g).recordCount; ++k)
      EXPECT_NE(Description.records(Description.groups(g).records + k).registerAddress, read) << g;
  std::mt19937 rng(7);
  for (int pass = 0; pass < 3; ++pass) {
    const std::vector<double> x = RandomPoint(rng), x0(x.size(), 0.0);
    bool ok = false;
    Residual(x, x0, 1.0, &ok);
    ASSERT_TRUE(ok) << pass;
    EXPECT_DOUBLE_EQ(VV(read - B), pi) << pass;
    EXPECT_DOUBLE_EQ(Value("K"), 2 * pi) << pass;
  }
}

// The evaluation state stays on the group that failed, so the report names the component and the
// models it sits in.
TEST_F(ComponentEvaluation, AFailedEvaluationNamesItsComponentAndModels) {
  ASSERT_TRUE(SetUpRun("Failing\n$$DES\n$MOD:\nINNER(P);\nJX(P,0)=1m*LOG(V(P));\nR9(P,0)=1k;\nEND;\n"
                       "$MOD:\nOUTER(P);\nX2(P)=INNER;\nEND;\n$NET:\nR1(A,0)=1k;\nX1(A)=OUTER;\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  std::vector<double> x(static_cast<std::size_t>(N()), -1.0), x0(x.size(), 0.0);
  bool ok = true;
  Residual(x, x0, 1.0, &ok);
  EXPECT_FALSE(ok);
  EXPECT_GT(ERRCOM.messageNumber, 0);
  EXPECT_NE(GetEvaluatedRegister(), 0);
  FormatErrorContext();
  FixedText<80> lines[10];
  const int n = ERRGTL(lines, 10);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(lines[0].Trimmed(), "in specification of JX in $MODEL: INNER");
  EXPECT_EQ(lines[1].Trimmed(), "referenced from X2 in $MODEL: OUTER");
  EXPECT_EQ(lines[2].Trimmed(), "referenced from X1 in $NET");
}

}  // namespace
}  // namespace tirmex

namespace tirmex {
namespace {

// The matrix components of a description: a matrix function of a constant matrix and a vector of
// node voltages, and of a matrix of node voltages and their time derivatives.
class MatrixComponents : public ComponentEvaluationBase {
 protected:
  void SetUp() override {
    ComponentEvaluationBase::SetUp();
    ASSERT_TRUE(SetUpRun("Matrices\n$$DES\n$NET:\nR1(A,0)=1k;\nR2(B,0)=1k;\nR3(C,0)=1k;\n"
                         "MAT(M)(2,3)=(1,2,3,-4,5,6);\nMAT(%X)(3,1)=(V(A),V(B),V(C));\nMAT(%Y)(2,1)=M*%X;\n"
                         "MAT(%Z)(2,2)=(V(A),0.5,V(B)',V(C));\nMAT(%S)(2,1)=%Z*%Y-%Y;\n"
                         "J1(A,0)=1m*%Y.(1,1)*%Y.(2,1);\nJ2(B,0)=1m*%S.(1,1)*%S.(2,1);\nEND;\n"
                         "$$D.C\n$PAR: TIME=0.5; END;\n$OUT: V(A); END;\n"
                         "$$TRA\n$PAR: TIME=0,1m,10u; NOEXPLI; END;\n$OUT: V(A); END;\n$$STOP\n"))
        << ERRCOM.messageNumber << Listing();
    RUNCOM.IMODE = 2;
  }
  // The matrix group and the group of a computed matrix's first element.
  static int MatrixGroup(const std::string& first) {
    const int g = GroupOf(first);
    return g > 0 ? Description.records(Description.groups(g).records).matrixGroup : -1;
  }
  // The first element's variable of an internal matrix, by the name of its first element.
  static int Element(const std::string& first) { return Components().Record(Number(first)).Connection(1); }
  // The name of the first element of matrix k (from 1).
  static std::string First(int k) { return std::string(TrimRight(MatrixTable.MATFST(k).Str())); }
};

// A matrix of values: its members' registers, every second entry from its first, take the values.
TEST_F(MatrixComponents, AMatrixOfValuesCopiesThemIntoItsRegisters) {
  const int first = RegisterOf(First(1));
  const double values[6] = {1, 2, 3, -4, 5, 6};
  for (int e = 0; e < 6; ++e) VV(first - B + 2 * e) = 0.0;
  const int fixed = kFixedList, none = 0;
  ASSERT_TRUE(jaceval(fixed, none, none));
  for (int e = 0; e < 6; ++e) EXPECT_EQ(VV(first - B + 2 * e), values[e]) << e;
}

TEST_F(MatrixComponents, ValuesOfProductsAndDifferences) {
  // The elements of X, Y, Z and S are variables of their own, numbered from their first.
  const int xv = Element(First(2)), y = Element(First(3)), z = Element(First(4)), s = Element(First(5));
  const int a = V("A"), b = V("B"), c = V("C");
  std::mt19937 rng(17);
  for (int k = 0; k < 4; ++k) {
    const std::vector<double> x = RandomPoint(rng), x0 = RandomPoint(rng);
    const double alpha = 3.0;
    auto X = [&](int v) { return x[static_cast<std::size_t>(v - 1)]; };
    const double Y1 = 1 * X(xv) + 2 * X(xv + 1) + 3 * X(xv + 2), Y2 = -4 * X(xv) + 5 * X(xv + 1) + 6 * X(xv + 2);
    // Y itself is evaluated with the fixed list: its residual rows are the linear store's.
    const std::vector<double> f = Residual(x, x0, alpha);
    EXPECT_NEAR(Row(f, y), -X(y) + Y1, 1e-12);
    EXPECT_NEAR(Row(f, y + 1), -X(y + 1) + Y2, 1e-12);
    // The elements of X and Z are node voltages and a time derivative.
    const double bdot = alpha * X(b) - x0[static_cast<std::size_t>(b - 1)];
    EXPECT_NEAR(Row(f, xv), -X(xv) + X(a), 1e-12);
    EXPECT_NEAR(Row(f, xv + 1), -X(xv + 1) + X(b), 1e-12);
    EXPECT_NEAR(Row(f, z), -X(z) + X(a), 1e-12);
    EXPECT_NEAR(Row(f, z + 2), -X(z + 2) + bdot, 1e-12);
    EXPECT_NEAR(Row(f, z + 3), -X(z + 3) + X(c), 1e-12);
    // S = Z Y - Y reads the elements of Z and Y as variables.
    const double S1 = X(z) * X(y) + X(z + 1) * X(y + 1) - X(y), S2 = X(z + 2) * X(y) + X(z + 3) * X(y + 1) - X(y + 1);
    EXPECT_NEAR(Row(f, s), -X(s) + S1, 1e-12);
    EXPECT_NEAR(Row(f, s + 1), -X(s + 1) + S2, 1e-12);
    const auto& group = Description.matrixGroups(MatrixGroup(First(5)));
    EXPECT_NEAR(group.values(0), S1, 1e-12);
    EXPECT_NEAR(group.values(1), S2, 1e-12);
    EXPECT_EQ(Value(First(5)), group.values(0));
  }
}

// The function's code edited in place so that its sizes disagree: the product, the sum and the
// assignment are refused with their numbers, and the component keeps its values.
TEST_F(MatrixComponents, SizesThatDisagreeAreRefused) {
  const int g = GroupOf(First(5));
  ASSERT_GT(g, 0);
  const int body = FunctionHead(KK, KK(Description.groups(g).functionNumber)).BodyStart();
  // The body of S = Z Y - Y: Z, Y, product, Y, difference, end.
  ASSERT_EQ(KK(body + 2), -17);
  std::vector<double> x(static_cast<std::size_t>(N()), 0.25), x0(x.size(), 0.0);
  Residual(x, x0, 1.0);
  const auto& group = Description.matrixGroups(MatrixGroup(First(5)));
  const double before[2] = {group.values(0), group.values(1)};
  struct Case {
    std::vector<int> words;
    int message;
  };
  const std::vector<int> saved = {KK(body), KK(body + 1), KK(body + 2), KK(body + 3), KK(body + 4), KK(body + 5)};
  const int z = saved[0], yy = saved[1], end = saved[5];
  const Case cases[] = {
      {{yy, z, -17, yy, -16, end}, 577},  // 2 x 1 times 2 x 2
      {{z, yy, -15, yy, -16, end}, 576},  // 2 x 2 plus 2 x 1
      {{z, z, -17, z, -16, end}, 575},    // a 2 x 2 result for a 2 x 1 component
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.words.size(); ++i) KK(body + static_cast<int>(i)) = c.words[i];
    RUNCOM.KSTAT = kRunning;
    bool ok = true;
    Residual(x, x0, 1.0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    EXPECT_EQ(group.values(0), before[0]);
    EXPECT_EQ(group.values(1), before[1]);
  }
  for (std::size_t i = 0; i < saved.size(); ++i) KK(body + static_cast<int>(i)) = saved[i];
}

// Operands deeper than the work area has slots for are refused (562), never written past it.
TEST_F(MatrixComponents, OperandsDeeperThanTheStackAreRefused) {
  const int g = GroupOf(First(5));
  const int head = KK(Description.groups(g).functionNumber);
  const FunctionHead original(KK, head);
  const int z = KK(original.BodyStart());
  // A copy of the head behind the code in use, with a body of 120 pushes and 119 sums.
  std::vector<int> words(120, z);
  for (int i = 0; i < 119; ++i) words.push_back(-15);
  const int free = RUNCOM.KKUSED + 10;
  const FunctionHead copy(KK, free);
  const int body = free + FunctionHead::kHeadWords;
  copy.ClosingWord() = -(body + static_cast<int>(words.size()));
  copy.TypeWord() = original.TypeWord();
  copy.SlotKinds() = original.SlotKinds();
  for (std::size_t i = 0; i < words.size(); ++i) KK(body + static_cast<int>(i)) = words[i];
  KK(body + static_cast<int>(words.size())) = -2 * B;
  const int f = Description.groups(g).functionNumber;
  KK(f) = free;
  for (int depths : {MatrixTable.MAXDEP, 150}) {
    SCOPED_TRACE(depths);
    const int kept = MatrixTable.MAXDEP;
    MatrixTable.MAXDEP = depths;
    std::vector<double> work(static_cast<std::size_t>(MatrixTable.MAXMEL) * 10 * (depths + 1), 0.0);
    RUNCOM.KSTAT = kRunning;
    ERRMSG(0, 0, " ");
    std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.1);
    MFX(MatrixGroup(First(5)), f, Description.argumentPool.Stretch(Description.groups(g).arguments,
                                                                     Description.groups(g).argumentCount),
        x, x, 1, 0, 0, Description.records(Description.groups(g).records).registerAddress, 9, work);
    EXPECT_EQ(ERRCOM.messageNumber, 562);
    MatrixTable.MAXDEP = kept;
  }
  KK(f) = head;
}

// A matrix's first element carries what every element depends on: the product of variable
// matrices, whose later elements have no function of their own, is evaluated at every iteration,
// and so is an element-wise matrix whose first element reads a time derivative while the later
// ones are constant.
TEST_F(MatrixComponents, TheFirstElementCarriesWhatEveryElementDependsOn) {
  EXPECT_LT(Components().Record(Number(First(5))).TypeWord(), 0);
  const std::span<const int> state = DescriptionListGroups(kStateList);
  EXPECT_NE(std::find(state.begin(), state.end(), GroupOf(First(5))), state.end());
  ReleaseAll();
  ASSERT_TRUE(SetUpRun("Elements\n$$DES\n$NET:\nR1(A,0)=1k;\nC1(A,0)=1u;\nMAT(%Z)(2,1)=(V(A)',0.5);\n"
                       "J1(A,0)=1m*%Z.(1,1)*%Z.(2,1);\nEND;\n$$TRA\n$PAR: TIME=0,1m,10u; NOEXPLI; END;\n"
                       "$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int z = Element(First(1)), a = V("A");
  EXPECT_LT(Components().Record(Number(First(1))).TypeWord(), 0);
  std::mt19937 rng(5);
  for (int k = 0; k < 3; ++k) {
    const std::vector<double> x = RandomPoint(rng), x0 = RandomPoint(rng);
    const double alpha = 7.0;
    const std::vector<double> f = Residual(x, x0, alpha);
    const double adot = alpha * x[static_cast<std::size_t>(a - 1)] - x0[static_cast<std::size_t>(a - 1)];
    EXPECT_NEAR(Row(f, z), -x[static_cast<std::size_t>(z - 1)] + adot, 1e-12);
  }
}

// In DC the matrix functions see the DC time, and the time is given back exactly.
TEST_F(MatrixComponents, TheTimeIsRestoredExactlyAfterADcCall) {
  const int g = GroupOf(First(5));
  RUNCOM.IMODE = 1;
  const double now = 0.1 + 1e-17;
  VV(1) = now;
  std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.1);
  MFX(MatrixGroup(First(5)), Description.groups(g).functionNumber,
      Description.argumentPool.Stretch(Description.groups(g).arguments, Description.groups(g).argumentCount), x, x, 1,
      0, 0, Description.records(Description.groups(g).records).registerAddress, Description.maxMatrixConnectionCount,
      Description.matrixWork.Stretch(0, Description.matrixWork.Size()));
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(VV(1), now);
}

}  // namespace
}  // namespace tirmex

namespace tirmex {
namespace {

class EvaluationLinks : public ComponentEvaluationBase {
 protected:
  void TearDown() override {
    ModelLink = saved_;
    ComponentEvaluationBase::TearDown();
  }
  ModelLinks saved_ = ModelLink;
};

int gParameter = 0;  // the register code of the one sensitivity parameter

// With a sensitivity parameter among its arguments, the evaluator asks for the derivative by it and
// stores it as the result register's partial derivative: d(K V(A)^2 + V(A)) / dK = V(A)^2.
TEST_F(EvaluationLinks, DerivativesByASensitivityParameter) {
  ASSERT_TRUE(SetUpRun("Sensitivity\n$$DES\n$CON:\nK=2;\nEND;\n$NET:\nR1(A,0)=1k;\nJ1(A,0)=V(A)*V(A)*K+V(A);\n"
                       "END;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  const int g = GroupOf("J1");
  ASSERT_GT(g, 0);
  const EngineDescription::ComponentGroup& G = Description.groups(g);
  const std::span<const int> arguments = Description.argumentPool.Stretch(G.arguments, G.argumentCount);
  gParameter = 0;
  for (int c : arguments)
    if (c > B) gParameter = c;
  ASSERT_GT(gParameter, B) << "K is an argument";
  ModelLink.SensParameterIndex = [](int code) { return code == gParameter ? 0 : -1; };
  ModelLink.SensitivityParameterCode = [](int, int) { return gParameter; };
  SetSensitivityCount(1);
  SetSensitivityParameter(gParameter - B - 1, 0);
  std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.0), xdot = x;
  x[static_cast<std::size_t>(V("A") - 1)] = 1.5;
  const std::vector<int> results = {RegisterOf("J1")};
  std::vector<double> values(1), derivatives(1), sens(2), mixed(4);
  std::vector<int> variables(2), list(16), extra(2);
  const EvaluatorWork work{sens, mixed, variables, list, extra};
  const double v =
      FX(G.functionNumber, arguments, G.valueCode, x, xdot, 1, results, values, 1, derivatives, 1, 1, 1, work);
  ASSERT_GT(RUNCOM.KSTAT, 0) << ERRCOM.messageNumber;
  EXPECT_EQ(v, 1.5 * 1.5 * 2 + 1.5);
  EXPECT_EQ(derivatives[0], 2 * 1.5 * 2 + 1);
  EXPECT_EQ(sens[0], 1.5 * 1.5);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(GetPartialDerivative(results[0] - B - 1, 0), 1.5 * 1.5);
}

double gFrequency = 0.0;
int gAcCalls = 0;

// In an AC analysis the groups go to the analyses' evaluator, and the records keep its frequency
// derivatives, connection k of result j at (k + 1) m + j.
TEST_F(EvaluationLinks, AnAcAnalysisEvaluatesThroughItsOwnEvaluator) {
  ASSERT_TRUE(SetUpRun("AC\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nJ1(B,0)=1m*V(A)*V(B);\nEND;\n"
                       "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,100,LOG:2; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  gAcCalls = 0;
  ModelLink.ACFX = [](int, std::span<const int>, int, std::span<const double>, std::span<const double>, int m,
                      std::span<const int>, std::span<double> results, int ncols, std::span<double> derivatives,
                      std::span<double> omega, int, int) {
    ++gAcCalls;
    for (int j = 0; j < m; ++j) {
      results[static_cast<std::size_t>(j)] = 7.0;
      for (int k = 0; k < ncols; ++k) {
        derivatives[static_cast<std::size_t>(j * ncols + k)] = 10.0 + k;
        omega[static_cast<std::size_t>((k + 1) * m + j)] = gFrequency + k;
      }
    }
    return 7.0;
  };
  RUNCOM.IMODE = 4;
  gFrequency = 100.0;
  const int state = kStateList, with = 1, none = 0;
  ASSERT_TRUE(jaceval(state, with, none));
  EXPECT_GE(gAcCalls, 1);
  const auto& r = Description.records(Description.groups(GroupOf("J1")).records);
  ASSERT_EQ(r.connectionCount, 2);
  EXPECT_EQ(r.value, 7.0);
  EXPECT_EQ(Description.derivativePool(r.derivatives + 1), 11.0);
  EXPECT_EQ(Description.frequencyPool(r.freqDerivatives), 100.0);
  EXPECT_EQ(Description.frequencyPool(r.freqDerivatives + 1), 101.0);
}

// A current source read through the register store is evaluated afresh at the bound vectors.
TEST_F(EvaluationLinks, ACurrentSourceIsEvaluatedWhenItsRegisterIsRead) {
  ASSERT_TRUE(SetUpRun("Read\n$$DES\n$NET:\nR1(A,0)=1k;\nJ1(A,0)=1m*V(A)*V(A);\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.IMODE = 2;
  // The walk over the state list records which group defines the register.
  Residual(std::vector<double>(static_cast<std::size_t>(N()), 1.0), std::vector<double>(static_cast<std::size_t>(N()), 0.0),
           1.0);
  std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.0), xdot = x;
  x[static_cast<std::size_t>(V("A") - 1)] = 3.0;
  SetSolutionVectors(x, xdot);
  const int a = RegisterOf("J1");
  VV(a - B) = -1.0;
  std::uint8_t kind = 0;
  int triple[3] = {}, count = 0, codes[4] = {};
  double derivatives[4] = {}, partials[4] = {};
  EXPECT_DOUBLE_EQ(GetRegisterComponent(a, kind, triple, count, codes, derivatives, partials), 9e-3);
  EXPECT_EQ(kind, 6);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(codes[0], V("A"));
}

}  // namespace
}  // namespace tirmex

namespace tirmex {
namespace {

class ExplicitDependence : public ComponentEvaluationBase {};

// W = 2 U, U = V(A) V(B): the explicit variable W depends on V(A) by 2 V(B) and on V(B) by 2 V(A);
// with V(B) = 0 only the partial by V(B) is listed.
TEST_F(ExplicitDependence, OnlyNonZeroPartialsAreListed) {
  ASSERT_TRUE(SetUpRun("Explicit\n$$DES\n$NET:\nR1(A,0)=1k;\nR2(B,0)=1k;\n%U=V(A)*V(B);\n%W=2*%U;\n"
                       "J1(A,B)=1m*%W;\nEND;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  const int w = V("W");
  if (w <= N()) GTEST_SKIP() << "no variable is eliminated as explicit";
  RUNCOM.IMODE = 2;
  const int a = V("A"), b = V("B");
  std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.0), xdot = x;
  x[static_cast<std::size_t>(a - 1)] = 1.25;
  ASSERT_TRUE(fexpli(x, xdot, 1));
  EXPECT_EQ(x[static_cast<std::size_t>(w - 1)], 0.0);
  std::vector<double> values(8, -1.0);
  std::vector<int> codes(8, -1);
  EXPDEP(w - N(), values, codes);
  EXPECT_EQ(codes[0], b);
  EXPECT_EQ(values[0], 2 * 1.25);
  EXPECT_EQ(codes[1], 0);
  // Both partials at a general point, in store order.
  x[static_cast<std::size_t>(b - 1)] = -0.5;
  ASSERT_TRUE(fexpli(x, xdot, 1));
  EXPECT_EQ(x[static_cast<std::size_t>(w - 1)], 2 * 1.25 * -0.5);
  EXPDEP(w - N(), values, codes);
  std::vector<std::pair<int, double>> listed;
  for (int k = 0; codes[static_cast<std::size_t>(k)] != 0; ++k)
    listed.push_back({codes[static_cast<std::size_t>(k)], values[static_cast<std::size_t>(k)]});
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<int, double>>{{std::min(a, b), a < b ? -1.0 : 2.5},
                                                         {std::max(a, b), a < b ? 2.5 : -1.0}}));
}

}  // namespace
}  // namespace tirmex

namespace tirmex {
namespace {

class PostProcessingPass : public ComponentEvaluationBase {};

// The post-processing pass of DC: the system variables its statements read are copied into their
// registers, then each statement is evaluated in order, a later one reading an earlier result.
TEST_F(PostProcessingPass, StatementsOfTheAnalysisInOrder) {
  ASSERT_TRUE(SetUpRun("Post\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=1k;\nEND;\n$$D.C\n"
                       "$POS: G=V(B)/V(A)+V(B); H=2*G; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  const std::span<const int> groups = DescriptionListGroups(kPostDcList);
  ASSERT_EQ(groups.size(), 2u);
  std::vector<double> x(static_cast<std::size_t>(kSystemVariableCapacity), 0.0), xdot = x;
  x[static_cast<std::size_t>(V("A") - 1)] = 2.0;
  x[static_cast<std::size_t>(V("B") - 1)] = 0.5;
  SetSolutionVectors(x, xdot);
  RUNCOM.IMODE = 1;
  FPOS();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  const int g = Description.records(Description.groups(groups[0]).records).registerAddress;
  const int h = Description.records(Description.groups(groups[1]).records).registerAddress;
  EXPECT_EQ(VV(g - B), 0.5 / 2.0 + 0.5);
  EXPECT_EQ(VV(h - B), 2 * (0.5 / 2.0 + 0.5));
  EXPECT_EQ(Description.evaluatedCount, 2);
}

}  // namespace
}  // namespace tirmex
