// Components whose value depends on nothing, evaluated once at the end of input: their values, the
// node classes that short circuits merge, fixed resistors as conductances, the jumps of constant IF
// conditions; then the branch-current variables of resistors and of the components whose current an
// AC sensitivity output senses, shared by the records of one name and path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/component_types.hpp"
#include "engine/frame/string_slots.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

class ConstantComponents : public PostInputSession {
 protected:
  // Decodes the network with the given sections (by default a DC output), through the end of input.
  int Process(const std::string& network, const std::string& sections = "$$D.C\n$OUT:\nV(N1);\nEND;\n",
              const std::string& constants = "") {
    return DecodeMessage("$$DES\n" + constants + "$NET:\n" + network + "\nEND;\n" + sections + "$$STOP\n");
  }
  // The first pair of system variable v: its code (kind x B + path) and its name.
  static std::pair<int, std::string> FirstName(int v) {
    const SystemVariableList list(KK, RUNCOM.IPSYS);
    if (v < 0 || v > list.Count() || list.Pairs(v) < 1) return {0, ""};
    return {list.PairCode(v, 1), SlotText(list.PairSlot(v, 1))};
  }
};

TEST_F(ConstantComponents, ValuesAreStoredAndFixedResistorsBecomeConductances) {
  ASSERT_EQ(Process("R1(N1,N2)=2*1K; C1(N2,0)=3U*2; E1(N1,0)=5; R2(N2,0)=1K;"), 0) << ERRCOM.messageNumber;
  const int r1 = Number("R1"), c1 = Number("C1"), e1 = Number("E1"), r2 = Number("R2");
  EXPECT_DOUBLE_EQ(Value(r1), 2000.0);
  EXPECT_DOUBLE_EQ(Value(c1), 6e-6);
  EXPECT_DOUBLE_EQ(Value(e1), 5.0);
  EXPECT_DOUBLE_EQ(Value(r2), 1000.0);
  EXPECT_EQ(Record(r1).TypeWord(), kTypeReciprocalG);
  EXPECT_EQ(Record(r2).TypeWord(), kTypeReciprocalG);
  EXPECT_EQ(Record(c1).TypeWord(), kTypeC);
  EXPECT_EQ(Record(e1).TypeWord(), kTypeE);
  // A fixed resistor needs no current: the nodes and E1's branch current are all.
  EXPECT_EQ(Record(r1).Connection(3), 0);
  EXPECT_EQ(RUNCOM.NSYSV, 3);
  EXPECT_EQ(ERRCOM.statementReference, 0);
}

TEST_F(ConstantComponents, AResistorThatDependsOnTimeKeepsItsKindAndGetsACurrent) {
  ASSERT_EQ(Process("R1(N1,N2)=1K; R2(N2,0)=TIME*1K; E1(N1,0)=1;"), 0) << ERRCOM.messageNumber;
  const int r1 = Number("R1"), r2 = Number("R2");
  EXPECT_EQ(Record(r1).TypeWord(), kTypeReciprocalG);
  // Time-dependent without an AC section: evaluated at every iteration.
  EXPECT_EQ(Record(r2).TypeWord(), -(kTimeFlag + kTypeR));
  // N1, N2, E1's current, then R2's current, named after it.
  EXPECT_EQ(Record(r1).Connection(3), 0);
  ASSERT_EQ(RUNCOM.NSYSV, 4);
  EXPECT_EQ(Record(r2).Connection(3), 4);
  EXPECT_EQ(FirstName(4), (std::pair<int, std::string>{2 * B + 0, "R2"}));
  char text[81];
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(ABSNAM(4, text))), "I(R2)");
}

TEST_F(ConstantComponents, ShortCircuitsMergeNodeClasses) {
  // A short circuit to the reference node: N3 is known as a name of the reference node.
  ASSERT_EQ(Process("R1(N1,N3)=1; R3(N3,0)=SHORTCIR; E1(N1,0)=1;"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Record(Number("R3")).TypeWord(), 0);
  EXPECT_EQ(Record(Number("R1")).Connection(2), 0);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"N3"}));
  EXPECT_EQ(RUNCOM.NSYSV, 2);
  // Two short circuits in parallel: the second changes nothing; both leave the list.
  ASSERT_EQ(Process("R1(N1,N2)=1; RA(N2,N5)=SHORTCIR; RB(N2,N5)=SHORTCIR; R5(N5,0)=1; E1(N1,0)=1;"), 0);
  EXPECT_EQ(Names(V("N2")), (std::vector<std::string>{"N2", "N5"}));
  EXPECT_EQ(Record(Number("RA")).TypeWord(), 0);
  EXPECT_EQ(Record(Number("RB")).TypeWord(), 0);
  EXPECT_EQ(Record(Number("R5")).Connection(1), V("N2"));
  // The second node is kept only when it was kept before the first: N3 keeps the class of N4 and
  // N2 (numbered N4 1, N2 2, N3 3 in order of appearance).
  ASSERT_EQ(Process("RA(N4,N2)=SHORTCIR; RB(N3,N4)=SHORTCIR; R1(N2,0)=1;\nR3(N3,0)=1; E1(N4,0)=1; R4(N1,N4)=1;"),
            0)
      << ERRCOM.messageNumber << ERRCOM.context.Trimmed();
  EXPECT_EQ(Names(1), (std::vector<std::string>{"N3", "N4", "N2"}));
  EXPECT_EQ(Names(Record(Number("R4")).Connection(1)), (std::vector<std::string>{"N1"}));
  EXPECT_EQ(Record(Number("R1")).Connection(1), 1);
  EXPECT_EQ(Record(Number("R4")).Connection(2), 1);
  // Both kept before: the one kept first stays.
  ASSERT_EQ(Process("RA(N2,N5)=SHORTCIR; RB(N3,N6)=SHORTCIR; RC(N3,N2)=SHORTCIR;\n"
                    "R2(N2,0)=1; E1(N1,N2)=1;",
                    "$$D.C\n$OUT:\nV(N2);\nEND;\n"),
            0);
  EXPECT_EQ(Names(1), (std::vector<std::string>{"N2", "N5", "N3", "N6"}));
}

TEST_F(ConstantComponents, AConstantTrueConditionEvaluatesItsThenPart) {
  ASSERT_EQ(Process("IF(PI.GT.0)THEN R1(N1,0)=1; ELSE; R1(N1,0)=2; ENDIF; E1(N1,0)=1;"), 0);
  // The THEN part is evaluated and the ELSE part passed over; the fixed resistor makes every record
  // of its name a conductance.
  const std::vector<int> r1 = All("R1");
  ASSERT_EQ(r1.size(), 2u);
  EXPECT_DOUBLE_EQ(Value(r1[0]), 1.0);
  EXPECT_EQ(Record(r1[0]).TypeWord(), kTypeReciprocalG);
  EXPECT_EQ(Record(r1[1]).TypeWord(), kTypeReciprocalG);
  EXPECT_NE(Value(r1[1]), 2.0);
  ASSERT_EQ(Process("IF(PI.LT.0)THEN R1(N1,0)=1; ELSE; R1(N1,0)=2; ENDIF; E1(N1,0)=1;"), 0);
  EXPECT_NE(Value(All("R1")[0]), 1.0);
  EXPECT_DOUBLE_EQ(Value(All("R1")[1]), 2.0);
}

TEST_F(ConstantComponents, AnAcSensitivityOfACapacitorCurrentGivesItACurrentSharedByItsRecords) {
  ASSERT_EQ(Process("E1(N1,0)=1; R1(N1,N2)=P; IF(PI.GT.0)THEN C1(N2,0)=1U; ELSE; C1(N2,0)=2U; ENDIF;",
                    "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n$OUT:\n(I(C1),SEN(P));\nEND;\n",
                    "$CON:\nP=1K;\nEND;\n"),
            0)
      << ERRCOM.messageNumber;
  const std::vector<int> c1 = All("C1");
  ASSERT_EQ(c1.size(), 2u);
  // N1, N2, E1's current, then C1's.
  EXPECT_EQ(RUNCOM.NSYSV, 4);
  EXPECT_EQ(Record(c1[0]).Connection(3), 4);
  EXPECT_EQ(Record(c1[1]).Connection(3), 4);
  // The output asked for the current by the component: it is bound to the variable.
  const OutputEntry item = OutputList(KK, RUNCOM.IPOUT(kAcKind)).Record(1);
  EXPECT_EQ(item.TypeWord() > 0, true);
  EXPECT_EQ(item.Code(), 4);
}

// At most 800 system variables: the current variables of resistors count too. With 800 of them the
// elimination leaves 799 implicit ones beside %X; one more ends the current sensing.
TEST_F(ConstantComponents, CurrentVariablesPast800EndIn233) {
  for (const int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    // N1 .. N399, their 399 resistor currents, E1's current and %X: 800 variables.
    std::string network = "E1(N1,0)=1; %X=V(N1);\n";
    for (int r = 1; r <= 399; ++r) network += "R" + std::to_string(r) + "(N" + std::to_string(r) + ",0)=1K*TIME;\n";
    if (extra != 0) network += "RX(N1,0)=1K*TIME;\n";
    const int message = Process(network);
    if (extra == 0) {
      EXPECT_EQ(message, 0) << ERRCOM.context.Trimmed();
      EXPECT_EQ(RUNCOM.NSYSV, 799);
      EXPECT_EQ(RUNCOM.NSYSTO, 800);
    } else {
      EXPECT_EQ(message, 233);
      EXPECT_EQ(ERRCOM.context.Trimmed(), "[801 variables (max  800)]");
    }
  }
}

}  // namespace
}  // namespace tirmex
