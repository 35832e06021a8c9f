// Components whose value depends on nothing, evaluated once after the end of input: their values,
// the node classes that short circuits merge, fixed resistors as conductances, the jumps of constant
// IF conditions; then the branch-current variables of resistors and of the components whose current
// an AC sensitivity output senses, shared by the records of one name and path.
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
  int Concom(const std::string& network, const std::string& sections = "$$D.C\n$OUT:\nV(N1);\nEND;\n",
             const std::string& constants = "") {
    const int message =
        DecodeMessage("$$DES\n" + constants + "$NET:\n" + network + "\nEND;\n" + sections + "$$STOP\n");
    if (message != 0) return message;
    BindComponentValues();
    for (const std::string& name : timeDependent_) MarkTimeDependent(Number(name));
    CONCOM(lists_);
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }
  int Class(const char* node) const { return lists_.NODCLS(V(node)); }
  NodeMergeLists lists_;
  CurrentSensingLists sensing_;
  std::vector<std::string> timeDependent_;
};

TEST_F(ConstantComponents, ValuesAreStoredAndFixedResistorsBecomeConductances) {
  ASSERT_EQ(Concom("R1(N1,N2)=2*1K; C1(N2,0)=3U*2; E1(N1,0)=5; R2(N2,0)=TIME*1K;"), 0);
  timeDependent_ = {};
  const int r1 = Number("R1"), c1 = Number("C1"), e1 = Number("E1"), r2 = Number("R2");
  EXPECT_DOUBLE_EQ(Value(r1), 2000.0);
  EXPECT_DOUBLE_EQ(Value(c1), 6e-6);
  EXPECT_DOUBLE_EQ(Value(e1), 5.0);
  EXPECT_EQ(Record(r1).TypeWord(), kTypeReciprocalG);
  EXPECT_EQ(Record(c1).TypeWord(), kTypeC);
  EXPECT_EQ(Record(e1).TypeWord(), kTypeE);
  EXPECT_EQ(lists_.count, 0);
  for (int v = 1; v <= 5; ++v) EXPECT_EQ(lists_.NODCLS(v), v);
  EXPECT_EQ(ERRCOM.statementReference, 0);
  (void)r2;
}

TEST_F(ConstantComponents, AResistorThatDependsOnTimeKeepsItsKindAndGetsACurrent) {
  timeDependent_ = {"R2"};
  ASSERT_EQ(Concom("R1(N1,N2)=1K; R2(N2,0)=TIME*1K; E1(N1,0)=1;"), 0);
  const int r1 = Number("R1"), r2 = Number("R2");
  EXPECT_EQ(Record(r1).TypeWord(), kTypeReciprocalG);
  EXPECT_EQ(Record(r2).TypeWord(), -(kTimeFlag + kTypeR));
  const int before = RUNCOM.nVariables;
  int oldcount = 0;
  CURVAR(sensing_, oldcount);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(oldcount, before);
  // The fixed resistor needs no current; the varying one gets the next variable, named after it.
  EXPECT_EQ(Record(r1).Connection(3), 0);
  ASSERT_EQ(RUNCOM.nVariables, before + 1);
  EXPECT_EQ(Record(r2).Connection(3), before + 1);
  EXPECT_EQ(SlotText(sensing_.SENNAM(1)), "R2");
  EXPECT_EQ(II(sensing_.SENNAM(1)), 2);
  EXPECT_EQ(sensing_.SENCOD(1), 2 * B + 0);
}

TEST_F(ConstantComponents, ShortCircuitsMergeNodeClasses) {
  // A short circuit to the reference node.
  ASSERT_EQ(Concom("R1(N1,N3)=1; R3(N3,0)=SHORTCIR; E1(N1,0)=1;"), 0);
  const int r3 = Number("R3");
  EXPECT_EQ(Class("N3"), 0);
  EXPECT_EQ(Class("N1"), V("N1"));
  ASSERT_EQ(lists_.count, 1);
  EXPECT_EQ(lists_.SHORTL(1), r3);
  EXPECT_EQ(Record(r3).TypeWord(), kTypeReciprocalG);
  // Two short circuits in parallel: the second changes nothing but is listed.
  ASSERT_EQ(Concom("R1(N1,N2)=1; RA(N2,N5)=SHORTCIR; RB(N2,N5)=SHORTCIR; R5(N5,0)=1; E1(N1,0)=1;"), 0);
  EXPECT_EQ(Class("N5"), Class("N2"));
  EXPECT_EQ(Class("N2"), V("N2"));
  EXPECT_EQ(lists_.count, 2);
  EXPECT_EQ(lists_.NODORD(V("N2")), 1);
  // The second node is kept only when it was kept before the first: here N3 takes N4's class.
  ASSERT_EQ(Concom("RA(N4,N2)=SHORTCIR; RB(N3,N4)=SHORTCIR; R1(N2,0)=1;\nR3(N3,0)=1; E1(N4,0)=1; R4(N1,N4)=1;"), 0)
      << ERRCOM.messageNumber << ERRCOM.context.Trimmed();
  EXPECT_EQ(Class("N2"), V("N3"));
  EXPECT_EQ(Class("N3"), V("N3"));
  EXPECT_EQ(Class("N4"), V("N3"));
  EXPECT_EQ(lists_.NODORD(V("N4")), 1);
  EXPECT_EQ(lists_.NODORD(V("N3")), 2);
  // Both kept before: the one kept first stays.
  ASSERT_EQ(Concom("RA(N2,N5)=SHORTCIR; RB(N3,N6)=SHORTCIR; RC(N3,N2)=SHORTCIR;\n"
                   "R2(N2,0)=1; E1(N1,N2)=1;"),
            0);
  for (const char* node : {"N2", "N3", "N5", "N6"}) EXPECT_EQ(Class(node), V("N2")) << node;
  EXPECT_EQ(lists_.count, 3);
}

TEST_F(ConstantComponents, AConstantTrueConditionEvaluatesItsThenPart) {
  ASSERT_EQ(Concom("IF(PI.GT.0)THEN R1(N1,0)=1; ELSE; R1(N1,0)=2; ENDIF; E1(N1,0)=1;"), 0);
  // Both records of R1 hold the value of R1; the ELSE part is passed over.
  const std::vector<int> r1 = All("R1");
  ASSERT_EQ(r1.size(), 2u);
  EXPECT_DOUBLE_EQ(Value(r1[0]), 1.0);
  EXPECT_EQ(Record(r1[0]).TypeWord(), kTypeReciprocalG);
  EXPECT_EQ(Record(r1[1]).TypeWord(), kTypeR);
  ASSERT_EQ(Concom("IF(PI.LT.0)THEN R1(N1,0)=1; ELSE; R1(N1,0)=2; ENDIF; E1(N1,0)=1;"), 0);
  EXPECT_EQ(Record(All("R1")[0]).TypeWord(), kTypeR);
  EXPECT_EQ(Record(All("R1")[1]).TypeWord(), kTypeReciprocalG);
  EXPECT_DOUBLE_EQ(Value(All("R1")[1]), 2.0);
}

TEST_F(ConstantComponents, AnAcSensitivityOfACapacitorCurrentGivesItACurrentSharedByItsRecords) {
  timeDependent_ = {};
  ASSERT_EQ(Concom("E1(N1,0)=1; R1(N1,N2)=P; IF(PI.GT.0)THEN C1(N2,0)=1U; ELSE; C1(N2,0)=2U; ENDIF;",
                   "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n$OUT:\n(I(C1),SEN(P));\nEND;\n",
                   "$CON:\nP=1K;\nEND;\n"),
            0)
      << ERRCOM.messageNumber;
  int oldcount = 0;
  const int before = RUNCOM.nVariables;
  CURVAR(sensing_, oldcount);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  const std::vector<int> c1 = All("C1");
  ASSERT_EQ(c1.size(), 2u);
  EXPECT_EQ(sensing_.sensedCount, 1);
  EXPECT_EQ(RUNCOM.nVariables, before + 1);
  EXPECT_EQ(Record(c1[0]).Connection(3), before + 1);
  EXPECT_EQ(Record(c1[1]).Connection(3), before + 1);
}

// At most 800 system variables: the current variables of resistors count too.
TEST_F(ConstantComponents, CurrentVariablesPast800EndIn233) {
  std::string network = "E1(N1,0)=1;\n";
  for (int r = 1; r <= 200; ++r) network += "R" + std::to_string(r) + "(N" + std::to_string(r) + ",0)=1K*TIME;\n";
  timeDependent_.clear();
  for (int r = 1; r <= 200; ++r) timeDependent_.push_back("R" + std::to_string(r));
  ASSERT_EQ(Concom(network), 0);
  RUNCOM.nVariables = 800 - 200;
  int oldcount = 0;
  CURVAR(sensing_, oldcount);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(RUNCOM.nVariables, 800);
  ASSERT_EQ(Concom(network), 0);
  RUNCOM.nVariables = 800 - 200 + 1;
  CURVAR(sensing_, oldcount);
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 233);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[801 variables (max  800)]");
}

}  // namespace
}  // namespace tirmex
