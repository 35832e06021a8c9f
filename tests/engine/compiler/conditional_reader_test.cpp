// IF-THEN-ELSE constructs of a network: the condition component, the jump records and their
// patched skips, nesting, and the numbered errors of unbalanced constructs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

class Conditionals : public NetworkFixture {
 protected:
  // The label index of a range-3 slot.
  static int Label(int slot) { return slot - RUNCOM.rangeStart(3) + 1; }
  // The type words of the records of the network in KK order, up to the port conductances.
  static std::vector<int> RecordTypes() {
    std::vector<int> types;
    for (int s = RUNCOM.rangeStart(3); s <= RUNCOM.rangeTop(3); ++s) {
      if (SlotName(s).rfind("G_P_", 0) == 0) break;
      types.push_back(KK(std::abs(II(s))));
    }
    return types;
  }
};

TEST_F(Conditionals, ThenAndElsePartsWithTheirJumpRecords) {
  ASSERT_EQ(NetworkRecords("IF(PI.GT.0)THEN R1(N1,N2)=1K; ELSE; R1(N1,N2)=2K; ENDIF;"), 0) << ERRCOM.context.Trimmed();
  // The condition component, the IF label, the first resistor, the ELSE label, the second resistor.
  EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"?20???1", "?21", "R1", "?21", "R1", "G_P_1_", "G_P_2_"}));
  EXPECT_EQ(RecordTypes(), (std::vector<int>{kTypeCondition, kTypeJump, kTypeR, kTypeJump, kTypeR}));
  const int first = RUNCOM.rangeStart(3);
  const int ifLabel = Label(first + 1), elseLabel = Label(first + 3);
  // The IF's jump skips to the ELSE label; the ELSE's jump skips to the last name at ENDIF.
  EXPECT_EQ(Words(II(first + 1), 3), (std::vector<int>{21, -(B + elseLabel - ifLabel), 0}));
  EXPECT_EQ(Words(II(first + 3), 3), (std::vector<int>{21, -(B + Label(first + 4) - elseLabel), 0}));
  EXPECT_EQ(JumpRecord(KK, II(first + 1)).Jump(), elseLabel - ifLabel);
  EXPECT_EQ(JumpRecord(KK, II(first + 3)).Jump(), Label(first + 4) - elseLabel);
  // The records follow each other: condition (with its component code), jump, resistor, jump, resistor.
  const BranchRecord condition(KK, II(first), BranchRecord::NodesOf(kTypeCondition));
  EXPECT_EQ(II(first + 1), II(first) + condition.LengthWith(condition.ArgumentCount()) + 1);
  EXPECT_EQ(II(first + 2), II(first + 1) + JumpRecord::kWords);
  EXPECT_EQ(II(first + 3), II(first + 2) + 6);
  EXPECT_EQ(-II(first + 4), II(first + 3) + 3);
  // The redefinition in the ELSE part: a negated attribute, both at level 1, the labels too.
  EXPECT_LT(II(first + 4), 0);
  for (int s = first; s <= first + 4; ++s) EXPECT_EQ(ComponentLevel(s), 1) << s;
  EXPECT_EQ(IfConstructs.depth, 0);
  EXPECT_EQ(IfConstructs.constructCount, 1);
}

TEST_F(Conditionals, NestedConstructsOpenedByOneStatement) {
  ASSERT_EQ(NetworkRecords("IF(PI.GT.0)THEN IF(PI.LT.5)THEN R1(A,0)=1; ELSE; R1(A,0)=2; ENDIF;\n"
                    "ELSE; R1(A,0)=3; ENDIF; R2(A,0)=4;"),
            0)
      << ERRCOM.context.Trimmed();
  EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"?20???1", "?21", "?20???2", "?21", "R1", "?21", "R1", "?21",
                                                        "R1", "R2", "G_P_1_", "G_P_2_"}));
  const int first = RUNCOM.rangeStart(3);
  EXPECT_EQ(ComponentLevel(first + 2), 2);  // the inner condition
  EXPECT_EQ(ComponentLevel(first + 8), 1);  // R1 of the outer ELSE
  EXPECT_EQ(ComponentLevel(first + 9), 0);
  // The outer IF skips to the outer ELSE; the outer ELSE skips to the last name at its ENDIF.
  EXPECT_EQ(JumpRecord(KK, II(first + 1)).Jump(), Label(first + 7) - Label(first + 1));
  EXPECT_EQ(JumpRecord(KK, II(first + 7)).Jump(), Label(first + 8) - Label(first + 7));
  EXPECT_EQ(JumpRecord(KK, II(first + 3)).Jump(), Label(first + 5) - Label(first + 3));
  EXPECT_EQ(JumpRecord(KK, II(first + 5)).Jump(), Label(first + 6) - Label(first + 5));
}

TEST_F(Conditionals, UnbalancedConstructsAreNumberedErrors) {
  std::string deep;
  for (int i = 0; i < 21; ++i) deep += "IF(PI.GT.0)THEN ";
  struct Case {
    std::string statements;
    int message;
    int line;
  };
  const Case cases[] = {
      {"IF(PI.GT.0)THEN R1(A,0)=1;\nENDIF;", 448, 4},
      {"IF(PI.GT.0)THEN R1(A,0)=1; ELSE; R2(A,0)=1;\nELSE; R3(A,0)=1; ENDIF;", 331, 4},
      {"R1(A,0)=1;\nENDIF;", 332, 4},
      // At the END, with the reader on the line after it.
      {"IF(PI.GT.0)THEN R1(A,0)=1; ELSE; R2(A,0)=1;", 333, 5},
      {"R0(A,0)=1;\n" + Wrapped(deep + "R1(A,0)=1;"), 200, 8},
      // A loop header behind an IF prefix.
      {"IF(PI.GT.0)THEN FOR(I=1,2)DO R1(A,0)=I; ENDDO; ELSE; ENDIF;", 291, 3},
      // A name of the THEN part defined again in the same part.
      {"IF(PI.GT.0)THEN R1(A,0)=1; R1(A,0)=2; ELSE; ENDIF;", 343, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(Network(c.statements), c.message);
    EXPECT_EQ(ERRCOM.inputLineNumber, c.line);
  }
}

TEST_F(Conditionals, PrefixesOnlyWithThenAndWithinTheConstructCount) {
  ASSERT_EQ(Network("R1(A,0)=1;"), 0);
  NetworkScope scope = Scope();
  // Without THEN nothing is consumed.
  int last = Put("IF(PI.GT.0)R2(A,0)=1");
  int position = 0;
  CONDI(position, last, scope);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(Buffer(last), "IF(PI.GT.0)R2(A,0)=1");
  EXPECT_EQ(IfConstructs.depth, 0);
  // The 10000th construct of a run.
  IfConstructs.constructCount = 9999;
  last = Put("IF(PI.GT.0)THEN R2(A,0)=1");
  position = 0;
  ThresholdsCompiled = false;
  CONDI(position, last, scope);
  EXPECT_EQ(Message(), 262);
  // A consumed prefix leaves the rest at the start of the buffer.
  IfConstructs.constructCount = 41;
  last = Put("IF(PI.GT.0)THENIF(PI.LT.9)THENR2(A,0)=1");
  position = 0;
  ThresholdsCompiled = false;
  CONDI(position, last, scope);
  ASSERT_EQ(Message(), 0);
  EXPECT_NE(position, 0);
  EXPECT_EQ(Buffer(last), "R2(A,0)=1");
  EXPECT_EQ(IfConstructs.depth, 2);
  EXPECT_EQ(SlotName(RUNCOM.rangeTop(3) - 1), "?20??43");
  // ELSE and ENDIF leave what follows them.
  last = Put("ELSER3(A,0)=1");
  EXPECT_TRUE(ELSEND(last, scope));
  EXPECT_EQ(Buffer(last), "R3(A,0)=1");
  last = Put("R4(A,0)=1");
  EXPECT_FALSE(ELSEND(last, scope));
}

}  // namespace
}  // namespace tirmex
