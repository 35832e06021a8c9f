// The elimination of explicit variables at the end of input: which "%" variables leave the equation
// system, their definitions as kind 11 in evaluation order, the numbering (implicit first), the
// dependence lists; then their evaluation before every evaluation of the system, with derivatives
// by the implicit variables through the chain rule, checked against closed forms and finite
// differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/string_slots.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

class ExplicitVariables : public PostInputSession {
 protected:
  int Process(const std::string& network, const std::string& sections = kTransient,
              const std::string& constants = "") {
    return DecodeMessage("$$DES\n" + constants + "$NET:\n" + network + "\nEND;\n" + sections + "$$STOP\n");
  }
  // The system variable named `name` (its first name), 0 when none.
  static int Variable(const std::string& name) {
    const SystemVariableList list(KK, RUNCOM.IPSYS);
    for (int v = 1; v <= list.Count(); ++v)
      if (list.Pairs(v) >= 1 && SlotText(list.PairSlot(v, 1)) == name) return v;
    return 0;
  }
  static std::vector<int> Dependences(const std::string& name) {
    const std::span<const int> d = ExplicitVariableDependencies(Variable(name));
    return std::vector<int>(d.begin(), d.end());
  }
  // The evaluation position of an explicit variable.
  static int Position(const std::string& name) {
    return tirmex::ExplicitVariables.IEXIDX(Variable(name) - RUNCOM.NSYSV);
  }
  // The derivative of explicit variable `name` by code, after fexpli with derivatives.
  static double Derivative(const std::string& name, int code) {
    const ExplicitVariableTables& X = tirmex::ExplicitVariables;
    const int k = Position(name);
    const int end = k < X.NEXPL ? X.IEXPTR(k + 1) : X.IEXPTR(0);
    for (int j = X.IEXPTR(k); j < end; ++j)
      if (X.IEXDEP[static_cast<std::size_t>(j - 1)] == code) return X.EXDERV[static_cast<std::size_t>(j - 1)];
    return NAN;
  }
  // Evaluates the explicit variables at the given values of the implicit ones.
  std::vector<double>& Evaluate(const std::vector<std::pair<int, double>>& values, int withDerivatives) {
    x_.assign(800, 0.0);
    xd_.assign(800, 0.0);
    for (const auto& [v, value] : values) x_[static_cast<std::size_t>(v - 1)] = value;
    RUNCOM.IMODE = 2;
    EXPECT_TRUE(fexpli(x_, xd_, withDerivatives));
    return x_;
  }
  static constexpr const char* kTransient = "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(N1);\nEND;\n";
  std::vector<double> x_, xd_;
};

TEST_F(ExplicitVariables, AVariableThatOnlyFeedsFunctionsBecomesExplicit) {
  ASSERT_EQ(Process("E1(N1,0)=1; %X=2*V(N1); R1(N1,0)=1K*(1+%X);"), 0) << ERRCOM.messageNumber;
  // N1, E1's current, R1's current are solved for; X is computed.
  EXPECT_EQ(RUNCOM.NSYSV, 3);
  EXPECT_EQ(RUNCOM.NSYSTO, 4);
  EXPECT_EQ(Variable("X"), 4);
  EXPECT_EQ(tirmex::ExplicitVariables.NEXPL, 1);
  const int x = Number("X");
  // Linear in N1: the definition needs no evaluation at every iteration.
  EXPECT_EQ(Record(x).TypeWord(), 11);
  EXPECT_EQ(Record(x).Connection(1), 4);
  EXPECT_EQ(tirmex::ExplicitVariables.IEXLST(1), x);
  // R1 uses X: its argument is renumbered with it.
  EXPECT_EQ(Record(Number("R1")).Argument(1), 4);
  EXPECT_EQ(Dependences("X"), (std::vector<int>{Variable("N1")}));
  EXPECT_EQ(ExplicitVariableClass(4), 1);
  char text[81];
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(ABSNAM(4, text))), "%X");
}

TEST_F(ExplicitVariables, WhatKeepsEveryVariableImplicit) {
  const std::string network = "E1(N1,0)=P; %X=2*V(N1); R1(N1,0)=1K*(1+%X);";
  const struct {
    const char* what;
    std::string sections;
  } cases[] = {
      {"an AC section", "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n$OUT:\nV(N1);\nEND;\n"},
      {"NOEXPLI in DC", "$$D.C\n$PAR:\nNOEXPLI;\nEND;\n$OUT:\nV(N1);\nEND;\n"},
      {"NOEXPLI in the transient", "$$TRA\n$PAR:\nTIME=0,1;\nNOEXPLI;\nEND;\n$OUT:\nV(N1);\nEND;\n"},
      {"sensitivities", "$$D.C\n$OUT:\n(V(N1),SEN(P));\nEND;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Process(network, c.sections, "$CON:\nP=1;\nEND;\n"), 0)
        << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
    EXPECT_EQ(RUNCOM.NSYSTO, RUNCOM.NSYSV);
    EXPECT_EQ(tirmex::ExplicitVariables.NEXPL, 0);
    EXPECT_EQ(std::abs(Record(Number("X")).TypeWord()) % 1000, 1);
  }
}

TEST_F(ExplicitVariables, CyclesChainsAndDerivativesDecideTheOrder) {
  // Two definitions that use each other: the lower-numbered becomes explicit (a variable is
  // numbered where it is first named: Y before X).
  ASSERT_EQ(Process("E1(N1,0)=1; %X=%Y+1; %Y=%X*2+V(N1); R1(N1,0)=1K*(1+%Y);"), 0) << ERRCOM.messageNumber;
  ASSERT_LT(V("Y"), V("X"));
  EXPECT_GT(Variable("Y"), RUNCOM.NSYSV);
  EXPECT_LE(Variable("X"), RUNCOM.NSYSV);
  // In a longer cycle only the highest-numbered member stays implicit (C, A, B in that order).
  ASSERT_EQ(Process("E1(N1,0)=1; %A=%C+V(N1); %B=%A*2; %C=%B+1; R1(N1,0)=1K*(1+%C);"), 0) << ERRCOM.messageNumber;
  ASSERT_LT(V("C"), V("A"));
  ASSERT_LT(V("A"), V("B"));
  EXPECT_GT(Variable("C"), RUNCOM.NSYSV);
  EXPECT_GT(Variable("A"), RUNCOM.NSYSV);
  EXPECT_LE(Variable("B"), RUNCOM.NSYSV);
  EXPECT_EQ(RUNCOM.NSYSTO - RUNCOM.NSYSV, 2);
  // A chain x = f(y), y = g(z): y first, and x depends on z alone.
  ASSERT_EQ(Process("E1(N1,0)=1; %X=2*%Y; %Y=V(N1)**2; R1(N1,0)=1K*(1+%X);"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(RUNCOM.NSYSTO - RUNCOM.NSYSV, 2);
  EXPECT_EQ(Position("Y"), 1);
  EXPECT_EQ(Position("X"), 2);
  EXPECT_EQ(Dependences("X"), (std::vector<int>{Variable("N1")}));
  EXPECT_EQ(ExplicitVariableClass(Variable("Y")), 2);
  EXPECT_EQ(ExplicitVariableClass(Variable("X")), 2);
  // A variable whose time derivative is used stays implicit.
  ASSERT_EQ(Process("E1(N1,0)=1; %X=2*V(N1); J1(N1,0)=1U*%X';"), 0) << ERRCOM.messageNumber;
  EXPECT_LE(Variable("X"), RUNCOM.NSYSV);
  EXPECT_EQ(RUNCOM.NSYSTO, RUNCOM.NSYSV);
}

TEST_F(ExplicitVariables, ASourceOnAnExplicitVariableDependsOnTheSystemVariables) {
  ASSERT_EQ(Process("E1(N1,0)=1; R1(N2,0)=1K; %X=2*V(N1); J1(N2,0)=1M*%X;"), 0) << ERRCOM.messageNumber;
  EXPECT_GT(Variable("X"), RUNCOM.NSYSV);
  EXPECT_EQ(Record(Number("J1")).TypeWord(), -6);
}

TEST_F(ExplicitVariables, AnUnusedVariableIsNamed) {
  // A node that only a user bloc names is no node of any component.
  EXPECT_EQ(Process("E1(N1,0)=1; R1(N1,0)=1K; USERBLOC(N5,0)=SIN(PI);"), 998);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[V(N5)]");
}

// The equation system holds every variable the description may have: more than 400 stay implicit
// beside the explicit ones.
TEST_F(ExplicitVariables, MoreThanFourHundredImplicitVariablesStay) {
  for (const int nodes : {398, 399, 400}) {
    SCOPED_TRACE(nodes);
    // The nodes, E1's and R0's currents, and an explicit %X.
    std::string network = "E1(N1,0)=1; %X=2*V(N1); R0(N1,0)=1K*(1+%X);\n";
    for (int r = 2; r <= nodes; ++r) network += "R" + std::to_string(r) + "(N" + std::to_string(r) + ",0)=1K;\n";
    ASSERT_EQ(Process(network), 0) << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
    EXPECT_EQ(RUNCOM.NSYSV, nodes + 2);
    EXPECT_EQ(RUNCOM.NSYSTO, nodes + 3);
    EXPECT_EQ(Variable("X"), nodes + 3);
  }
}

// x = 2u, u = y^2: X(x) = 2y^2 and dx/dy = 4y, the derivative taken over from u's list.
TEST_F(ExplicitVariables, ChainedDerivativesFollowTheChainRule) {
  ASSERT_EQ(Process("E1(N1,0)=1; %U=V(N1)**2; %X=2*%U; R1(N1,0)=1K*(1+%X);"), 0) << ERRCOM.messageNumber;
  const int y = Variable("N1"), u = Variable("U"), x = Variable("X");
  ASSERT_GT(x, RUNCOM.NSYSV);
  const std::vector<double>& values = Evaluate({{y, 3.0}}, 1);
  EXPECT_DOUBLE_EQ(values[static_cast<std::size_t>(u - 1)], 9.0);
  EXPECT_DOUBLE_EQ(values[static_cast<std::size_t>(x - 1)], 18.0);
  EXPECT_DOUBLE_EQ(tirmex::ExplicitVariables.EXVAL(Position("X")), 18.0);
  EXPECT_DOUBLE_EQ(VV(ValueCode(Number("X")) - B), 18.0);
  EXPECT_DOUBLE_EQ(Derivative("U", y), 6.0);
  EXPECT_DOUBLE_EQ(Derivative("X", y), 12.0);
  // The same as the set-up reads them, beside the dependence list.
  ASSERT_EQ(ExplicitVariableDerivatives(x).size(), 1u);
  EXPECT_DOUBLE_EQ(ExplicitVariableDerivatives(x)[0], 12.0);
  EXPECT_TRUE(ExplicitVariableDerivatives(y).empty());
  // Without derivatives the values only.
  Evaluate({{y, 1.5}}, 0);
  EXPECT_DOUBLE_EQ(x_[static_cast<std::size_t>(x - 1)], 4.5);
  EXPECT_DOUBLE_EQ(Derivative("X", y), 12.0);
}

TEST_F(ExplicitVariables, DerivativesThroughChainsEqualFiniteDifferences) {
  ASSERT_EQ(Process("E1(N1,0)=1; R2(N1,N2)=1K; R3(N2,0)=1K;\n"
                    "%A=EXP(V(N1))+V(N2); %B=SIN(%A)*V(N2); %C=%B/(1+%A**2);\n"
                    "R1(N2,0)=1K*(1+%C**2);"),
            0)
      << ERRCOM.messageNumber;
  const int n1 = Variable("N1"), n2 = Variable("N2"), c = Variable("C");
  ASSERT_GT(c, RUNCOM.NSYSV);
  const double p1 = 0.3, p2 = -0.7, h = 1e-6;
  Evaluate({{n1, p1}, {n2, p2}}, 1);
  const double d1 = Derivative("C", n1), d2 = Derivative("C", n2);
  auto valueAt = [&](double a, double b) { return Evaluate({{n1, a}, {n2, b}}, 0)[static_cast<std::size_t>(c - 1)]; };
  EXPECT_NEAR(d1, (valueAt(p1 + h, p2) - valueAt(p1 - h, p2)) / (2 * h), 1e-7);
  EXPECT_NEAR(d2, (valueAt(p1, p2 + h) - valueAt(p1, p2 - h)) / (2 * h), 1e-7);
}

TEST_F(ExplicitVariables, TheDcEvaluationSeesTimeAtTheStartOfTheDcAnalysis) {
  ASSERT_EQ(Process("E1(N1,0)=1; %X=TIME*V(N1); R1(N1,0)=1K*(1+%X);",
                    "$$D.C\n$PAR:\nTIME=5m;\nEND;\n$OUT:\nV(N1);\nEND;\n"),
            0)
      << ERRCOM.messageNumber;
  const int x = Variable("X");
  ASSERT_GT(x, RUNCOM.NSYSV);
  std::vector<double> values(800, 0.0), rates(800, 0.0);
  values[static_cast<std::size_t>(Variable("N1") - 1)] = 2.0;
  VV(1) = 7.0;
  RUNCOM.IMODE = 1;
  ASSERT_TRUE(fexpli(values, rates, 0));
  EXPECT_DOUBLE_EQ(values[static_cast<std::size_t>(x - 1)], 5e-3 * 2.0);
  EXPECT_DOUBLE_EQ(VV(1), 7.0);
  // A function that fails on the DC start value leaves TIME as it was, too.
  ASSERT_EQ(Process("E1(N1,0)=1; %X=LOG(TIME)*V(N1); R1(N1,0)=1K*(1+%X);",
                    "$$D.C\n$PAR:\nTIME=-1;\nEND;\n$OUT:\nV(N1);\nEND;\n"),
            0)
      << ERRCOM.messageNumber;
  ASSERT_GT(Variable("X"), RUNCOM.NSYSV);
  VV(1) = 7.0;
  RUNCOM.IMODE = 1;
  EXPECT_FALSE(fexpli(values, rates, 0));
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_DOUBLE_EQ(VV(1), 7.0);
}

// A stamp's variables add nothing to the dependence relation; the internal node of a stamp has no
// definition to compute it from and stays implicit with the stamp's other nodes.
TEST_F(ExplicitVariables, AVariableOnlyInAStampStaysImplicit) {
  ASSERT_EQ(Process("E1(X,0)=1; G2(X,Y)=S2; R1(Y,0)=1K; %K=2*V(X); R2(Y,0)=1K*(1+%K);",
                    "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(X);\nEND;\n", "$MAT:\nS2(3,1);\nCOEF=1,0,0,0,1,0,0,0,1;\nEND;\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  EXPECT_EQ(tirmex::ExplicitVariables.NEXPL, 1);
  EXPECT_EQ(RUNCOM.NSYSTO, RUNCOM.NSYSV + 1);
  EXPECT_EQ(Variable("K"), RUNCOM.NSYSTO);
  const ExplicitVariableTables& T = tirmex::ExplicitVariables;
  EXPECT_EQ(Record(T.IEXLST(1)).Kind(), kTypeExplicitDefinition);
}

// The spectrum list copies its items: their variables move with the numbering, their names stay.
TEST_F(ExplicitVariables, TheSpectrumListFollowsTheNewNumbers) {
  ASSERT_EQ(Process("%X=3; E1(A,0)=SIN(TIME)*%X; R1(A,B)=1K; R2(B,0)=1K;",
                    "$$PER\n$PAR:\nPERIOD=1m;\nFFT;\nEND;\n$OUT:\nV(B);\nEND;\n"
                    "$OUT:\nMODE=FFT;\nV(A);\nV(A,B);\nEND;\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  ASSERT_EQ(tirmex::ExplicitVariables.NEXPL, 1);
  // X was numbered first; A and B move down by one.
  ASSERT_EQ(V("X"), 1);
  const SpectrumList list(KK, RUNCOM.IPFFT);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Record(1).Code(), Variable("A"));
  EXPECT_EQ(list.Record(2).Code(), Variable("A"));
  EXPECT_EQ(list.Record(2).SecondCode(), Variable("B"));
  EXPECT_EQ(Variable("A"), V("A") - 1);
  EXPECT_EQ(SlotText(list.Record(1).First()), "A");
  EXPECT_EQ(SlotText(list.Record(2).First()), "A");
  EXPECT_EQ(SlotText(list.Record(2).Second()), "B");
}

TEST_F(ExplicitVariables, ADefinitionWithoutFunctionIsItsFactor) {
  ASSERT_EQ(Process("E1(N1,0)=1; %X=3; R1(N1,0)=1K*(1+%X*V(N1));"), 0) << ERRCOM.messageNumber;
  const int x = Variable("X");
  ASSERT_GT(x, RUNCOM.NSYSV);
  EXPECT_TRUE(Dependences("X").empty());
  EXPECT_EQ(ExplicitVariableClass(x), 0);
  // Its value depends on nothing: computed outside an analysis too.
  std::vector<double> values(800, 0.0), rates(800, 0.0);
  RUNCOM.IMODE = 0;
  ASSERT_TRUE(fexpli(values, rates, 1));
  EXPECT_DOUBLE_EQ(values[static_cast<std::size_t>(x - 1)], 3.0);
  EXPECT_DOUBLE_EQ(tirmex::ExplicitVariables.EXVAL(Position("X")), 3.0);
}

TEST_F(ExplicitVariables, AnErrorLeavesTheLaterVariablesAsTheyWere) {
  ASSERT_EQ(Process("E1(N1,0)=1; %U=LOG(V(N1)); %X=2*%U; R1(N1,0)=1K*(1+%X);"), 0) << ERRCOM.messageNumber;
  const int y = Variable("N1"), x = Variable("X");
  Evaluate({{y, std::exp(1.0)}}, 0);
  EXPECT_DOUBLE_EQ(x_[static_cast<std::size_t>(x - 1)], 2.0);
  std::vector<double> values(800, 0.0), rates(800, 0.0);
  values[static_cast<std::size_t>(y - 1)] = -1.0;
  values[static_cast<std::size_t>(x - 1)] = 42.0;
  EXPECT_FALSE(fexpli(values, rates, 0));
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_DOUBLE_EQ(values[static_cast<std::size_t>(x - 1)], 42.0);
  EXPECT_DOUBLE_EQ(tirmex::ExplicitVariables.EXVAL(Position("X")), 2.0);
}

}  // namespace
}  // namespace tirmex
