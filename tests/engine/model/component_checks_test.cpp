// The classification of the components at the end of input, read from their type words in KK: what
// a value depends on (time, frequency, an ACCEPT or sweep parameter, a continuation parameter, the
// system variables), IF groups, value statements passing their flags on, the linearity test of the
// controlled sources, and the parameter lists' dependent $CON statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/string_slots.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

class ComponentChecks : public PostInputSession {
 protected:
  int Process(const std::string& network, const std::string& sections, const std::string& constants = "",
              bool interactive = false) {
    StartSession();
    PutDescription("$$DES\n" + constants + "$NET:\n" + network + "\nEND;\n" + sections + "$$STOP\n");
    // ACCEPT asks for the windows of an interactive session.
    if (interactive) OPTCOM.batch = 0;
    Decode();
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }
  static int Type(const std::string& name, int record = 0) { return Record(All(name).at(record)).TypeWord(); }
};

constexpr const char* kTransient = "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(N1);\nEND;\n";
constexpr const char* kAc = "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n$OUT:\nV(N1);\nEND;\n";

TEST_F(ComponentChecks, TypeWordsTellWhatTheValueDependsOn) {
  struct Case {
    const char* what;
    const char* network;
    const char* sections;
    const char* component;
    int word;
  };
  const Case cases[] = {
      // Time without an AC section: evaluated at every iteration (negative).
      {"source on TIME", "E1(N1,0)=SIN(TIME); R1(N1,0)=1K;", kTransient, "E1", -1007},
      {"source on TIME with AC", "E1(N1,0)=SIN(TIME); R1(N1,0)=1K;", kAc, "E1", 1007},
      {"resistor on FREQ in AC", "E1(N1,0)=1; R1(N1,0)=1K*(1+FREQ);", kAc, "R1", 2002},
      {"resistor on OMEGA in AC", "E1(N1,0)=1; R1(N1,0)=1K*(1+OMEGA);", kAc, "R1", 2002},
      {"resistor on MODE in AC", "E1(N1,0)=1; R1(N1,0)=1K*(1+MODE);", kAc, "R1", 3002},
      {"resistor on AC in AC", "E1(N1,0)=1; R1(N1,0)=1K*(1+AC);", kAc, "R1", 2002},
      {"conductance on TRANS", "E1(N1,0)=1; G1(N1,0)=1M*(1+TRANS);", kTransient, "G1", -1005},
      {"conductance on PERSTST", "E1(N1,0)=1; G1(N1,0)=1M*(1+PERSTST);", kTransient, "G1", -1005},
      {"OLD", "E1(N1,0)=1; R1(N1,0)=1K; J1(N1,0)=OLD(1M);", kTransient, "J1", -1006},
      {"RANDOM", "E1(N1,0)=1; R1(N1,0)=1K; J1(N1,0)=1M*RANDOM();", kTransient, "J1", -1006},
      // A controlled source linear in a node voltage is not evaluated at every iteration; its
      // square is.
      {"linear source", "E1(N1,0)=1; R1(N2,0)=1K; J1(N2,0)=2M*V(N1)+1M;", kTransient, "J1", 6},
      {"squared source", "E1(N1,0)=1; R1(N2,0)=1K; J1(N2,0)=1M*V(N1)*V(N1);", kTransient, "J1", -6},
      {"linear variable", "E1(N1,0)=1; R1(N1,0)=1K; %X=3*V(N1); R2(N1,0)=%X;", kTransient, "R2", -2},
      // A resistor on a node voltage keeps the system-variable mark: only sources and variables
      // are tested for linearity.
      {"resistor on a voltage", "E1(N1,0)=1; R1(N1,0)=1K*(1+V(N1));", kTransient, "R1", -2},
      // A value statement on FREQ passes the flag to the components that use it.
      {"inherited frequency", "E1(N1,0)=1; K=FREQ*2; R1(N1,0)=1K*(1+K);", kAc, "R1", 2002},
      {"value statement on FREQ", "E1(N1,0)=1; K=FREQ*2; R1(N1,0)=1K*(1+K);", kAc, "K", 2010},
      // Constant: nothing at all, and a fixed resistor is a conductance.
      {"constant", "E1(N1,0)=1; R1(N1,0)=1K*(1+PI);", kTransient, "R1", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Process(c.network, c.sections), 0) << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
    EXPECT_EQ(Type(c.component), c.word);
  }
}

// The positions of the value statements go to the work list handed in: one statement more than it
// holds is refused.
TEST_F(ComponentChecks, ValueStatementsMustFitTheWorkList) {
  for (const std::size_t words : {std::size_t{2}, std::size_t{1}}) {
    SCOPED_TRACE(words);
    ASSERT_EQ(Process("E1(N1,0)=1; K=FREQ*2; L=K*3; R1(N1,0)=1K*(1+L);", kAc), 0) << ERRCOM.messageNumber;
    DependenceSets sets;
    std::vector<int> work(words, 0);
    COMCHK(sets, work);
    if (words == 2) {
      EXPECT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
      EXPECT_EQ(work, (std::vector<int>{Number("K"), Number("L")}));
    } else {
      EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
      EXPECT_EQ(ERRCOM.messageNumber, 228);
    }
  }
}

TEST_F(ComponentChecks, EveryMemberOfAnIfGroupTakesTheGroupsWord) {
  const char* const network = "E1(N1,0)=1; R2(N1,0)=1K;\nIF(PI.GT.0)THEN R1(N1,0)=1K*(1+TIME); ELSE; R1(N1,0)=2K; ENDIF;";
  // Without an AC section the time-dependent member makes the whole group negative.
  ASSERT_EQ(Process(network, kTransient), 0) << ERRCOM.messageNumber;
  const int first = Number("R1") - 2;  // the condition, its jump, R1, the jump of ELSE, R1
  const std::vector<int> expected = {-1020, -1021, -1002, -1021, -1002};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(Record(first + j).TypeWord(), expected[static_cast<std::size_t>(j)]) << j;
  // With an AC section the group is time-dependent only.
  ASSERT_EQ(Process("E1(N1,0)=1; R2(N1,0)=1K;\nIF(PI.GT.0)THEN R1(N1,0)=1K*(1+TIME); ELSE; R1(N1,0)=2K; ENDIF;",
                    kAc),
            0)
      << ERRCOM.messageNumber;
  for (int j = 0; j < 5; ++j)
    EXPECT_EQ(Record(Number("R1") - 2 + j).TypeWord(), std::vector<int>({1020, 1021, 1002, 1021, 1002})[j]) << j;
}

TEST_F(ComponentChecks, AcceptedParametersReachTheirComponentsThroughConstants) {
  const char* const sections =
      "$$TRA\n$PAR:\nTIME=0,1m;\nACCEPT(P);\nEND;\n$OUT:\nV(N1)!;\nEND;\n";
  ASSERT_EQ(Process("E1(N1,0)=1; R1(N1,0)=1K*(1+Q); R2(N1,0)=1K*(1+S);", sections,
                    "$CON:\nP=1;\nQ=2*P;\nS=3;\nEND;\n", true),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  // R1 depends on P through Q (+4000); S does not depend on P.
  EXPECT_EQ(Type("R1"), 4002);
  EXPECT_EQ(Type("R2"), 9);
  // The analysis lists the statement of Q among those that depend on its ACCEPT parameters.
  const int dependents = RUNCOM.IPACC(2, 2);
  ASSERT_GT(dependents, 0);
  EXPECT_EQ(KK(dependents), 1);
  const ParameterStatementList statements;
  const int q = KK(dependents + 1);
  EXPECT_EQ(statements.Record(q).Target(), Reg("Q"));
}

TEST_F(ComponentChecks, ContinuationParametersGetAConstantFactorOfTheirOwn) {
  ASSERT_EQ(Process("E1(N1,0)=1; RW=5; R1(N1,0)=1K*(1+RW);", "$$D.C\n$PAR:\nMETHOD=CONTIN(20,RW);\nEND;\n"
                    "$OUT:\nV(N1);\nEND;\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  // RW names a component: it has a private copy of its factor and the continuation's mark; R1 uses
  // its value and inherits the mark.
  const int rw = Number("RW");
  EXPECT_EQ(Record(rw).TypeWord(), 8010);
  EXPECT_DOUBLE_EQ(VV(Record(rw).ValueWord() - B), 5.0);
  EXPECT_EQ(Type("R1"), 8002);
}

// The parameter dependence on lists made by hand: a component without a constant factor has none
// to copy, and the dependence sets refuse more than they hold.
TEST_F(ComponentChecks, ParameterListsThatCannotBeServed) {
  ASSERT_EQ(Process("E1(N1,0)=1; R1(N1,0)=1K*(1+V(N1));", kTransient), 0) << ERRCOM.messageNumber;
  // The compiler names no component without a constant factor in a parameter list; a list that
  // did could not give it a private one.
  const int r1 = Number("R1");
  Record(r1).ValueWord() = 0;
  auto append = [](std::initializer_list<int> words) {
    const int head = RUNCOM.KKUSED + 1;
    for (int w : words) KK(++RUNCOM.KKUSED) = w;
    return head;
  };
  Table1<int, kDependenceSetWords> regs, funcs;
  int dependents = -1;
  const ParameterListReference component[1] = {{append({1, 0, r1}), &dependents}};
  PARDEP(component, 4000, regs, funcs);
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 229);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[R1]");
  // 1599 registers fill a set; one more is refused.
  for (const int n : {1599, 1600}) {
    RUNCOM.KSTAT = kRunning;
    ERRCOM.messageNumber = 0;
    const int head = append({n});
    for (int j = 1; j <= n; ++j) append({9, B + 20000 + j});
    const ParameterListReference many[1] = {{head, &dependents}};
    PARDEP(many, 4000, regs, funcs);
    EXPECT_EQ(ERRCOM.messageNumber, n == 1599 ? 0 : 213) << n;
    if (n == 1599) {
      EXPECT_EQ(regs(1599), B + 20000 + 1599);
      EXPECT_EQ(regs(1600), 0);
      EXPECT_TRUE(MEMBER(regs, B + 20000 + 7));
      EXPECT_FALSE(MEMBER(regs, B + 20000 + 1600));
      EXPECT_EQ(dependents, 0);
    }
  }
}

TEST(TypeWords, FlagsComposeAndDecode) {
  EXPECT_EQ(TYPWRD(7, true, false, false, false, true), -1007);
  EXPECT_EQ(TYPWRD(2, true, true, true, true, false), 15002);
  bool p8 = false, p4 = false, f = false, t = false;
  DECFLG(-1007, p8, p4, f, t);
  EXPECT_FALSE(p8 || p4 || f || t);
  DECFLG(999, p8, p4, f, t);
  EXPECT_FALSE(p8 || p4 || f || t);
  DECFLG(9010, p8, p4, f, t);
  EXPECT_TRUE(p8 && t);
  EXPECT_FALSE(p4 || f);
  DECFLG(6002, p8, p4, f, t);
  EXPECT_TRUE(p4 && f);
}

}  // namespace
}  // namespace tirmex
