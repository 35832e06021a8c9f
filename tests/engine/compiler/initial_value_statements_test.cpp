// Initial-value statements of a network: the initial-value record with its targets and value
// codes, the slot it takes like a component, and the numbered errors of wrong targets and values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

class InitialValues : public NetworkFixture {
 protected:
  // The words of the initial-value record whose slot follows the component named `before`.
  static std::vector<int> InitialRecord(const std::string& before, int targets) {
    return Words(II(Slot3(before) + 1), 1 + 3 * targets);
  }
};

TEST_F(InitialValues, RecordsOfEveryKindOfTargetAndValue) {
  struct Case {
    const char* statements;
    const char* before;
    std::vector<int> (*record)();
  };
  const Case cases[] = {
      {"L1(N1,0)=1m; INIT_DC(V(N1)=1,I(L1)=0.5m);", "L1",
       [] { return std::vector<int>{91, 1, V("N1"), Lit(1), 2, V("L1"), Lit(5e-4)}; }},
      {"R1(A,0)=1; INIT_TRANS(I(R1)=1);", "R1",
       [] {
         return std::vector<int>{92, Slot3("R1"), 0, Lit(1)};
       }},
      {"R1(N1,0)=1; INIT_DC(V(N1)=-5);", "R1",
       [] {
         return std::vector<int>{91, 1, V("N1"), Lit(-5)};
       }},
      {"%X=V(A)*2; INIT_PER(%X=+PI);", "X",
       [] {
         return std::vector<int>{93, 3, V("X"), Reg("PI")};
       }},
      {"K=2; R1(N1,0)=K; INIT_AC(V(N1)=K,T(N1)=1);", "R1",
       [] { return std::vector<int>{94, 1, V("N1"), C("K"), 1, V("N1"), Lit(1)}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    ASSERT_EQ(NetworkRecords(c.statements), 0) << ERRCOM.messageNumber << ERRCOM.context.Trimmed();
    const std::vector<int> expected = c.record();
    EXPECT_EQ(InitialRecord(c.before, static_cast<int>(expected.size() - 1) / 3), expected);
    // The record's slot is taken without a name; the port conductances follow it.
    EXPECT_EQ(SlotName(Slot3(c.before) + 1), "");
    EXPECT_EQ(Slot3("G_P_1_"), Slot3(c.before) + 2);
    EXPECT_EQ(II(Slot3("G_P_1_")), II(Slot3(c.before) + 1) + static_cast<int>(expected.size()));
  }
}

TEST_F(InitialValues, TheRecordByNameAndTheListOfItsAnalysisAfterTheExpansion) {
  const char* const statements = "L1(N1,0)=1m; INIT_TRANS(V(N1)=1,I(L1)=0.5m);";
  ASSERT_EQ(NetworkRecords(statements), 0) << ERRCOM.messageNumber;
  const InitialValuesRecord record(KK, II(Slot3("L1") + 1));
  EXPECT_EQ(record.TypeWord(), InitialValuesType(kTransientKind));
  EXPECT_EQ(record.AnalysisKind(), kTransientKind);
  EXPECT_EQ(record.Target(1), 1);  // a node voltage
  EXPECT_EQ(record.Variable(1), V("N1"));
  EXPECT_EQ(record.ValueCode(1), Lit(1));
  EXPECT_EQ(record.Target(2), 2);  // a branch current
  EXPECT_EQ(record.Variable(2), V("L1"));
  EXPECT_EQ(record.ValueCode(2), Lit(5e-4));
  // The model expansion gathers the entries of every INIT_TRANS into the transient list, with the
  // model path of each (0 at the top level).
  ASSERT_EQ(Network(statements), 0) << ERRCOM.messageNumber;
  ASSERT_GT(RUNCOM.IPINIT(kTransientKind), 0);
  EXPECT_EQ(RUNCOM.IPINIT(kDcKind), 0);
  const ExpandedInitialValues list(ControlCodeStore(), RUNCOM.IPINIT(kTransientKind));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Path(1), 0);
  EXPECT_EQ(list.Variable(1), V("N1"));
  EXPECT_EQ(list.ValueCode(1), Lit(1));
  EXPECT_EQ(list.Path(2), 0);
  EXPECT_EQ(list.Variable(2), V("L1"));
  EXPECT_EQ(list.ValueCode(2), Lit(5e-4));
}

TEST_F(InitialValues, WrongTargetsAndValuesAreNumberedErrors) {
  struct Case {
    std::string statements;
    int message;
  };
  const Case cases[] = {
      {"X=5; R1(N1,0)=1; INIT_DC(V(N1)=-X);", 97},
      {"R1(N1,0)=1; INIT_DC(V(N1)=1+2);", 79},
      {"R1(N1,0)=1; INIT_DC(V(N1)=1)X;", 80},
      {"R1(N1,0)=1; INIT_DC(V(N1)=1,N1=1);", 150},
      {"R1(N1,0)=1; INIT_DC(%" + std::string(32, 'L') + "=1);", 70},
      {"R1(N1,0)=1; INIT_DC(I(N1)=1);", 151},
      {"INIT_DC(V(NOPE)=1);", 152},
      {"INIT_DC(I(NOPE)=1);", 153},
      {"L1(A,0)=1m; L2(B,0)=1m; M1(L1,L2)=0.5; INIT_DC(I(M1)=1);", 154},
      {"R1(N1,0)=1; INIT_DC(V(N1)=NOSUCH);", 155},
      {"R1(N1,0)=1; INIT_DC(V(N1)=" + std::string(40, '9') + ");", 299},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(Network(c.statements), c.message);
  }
  EXPECT_EQ(Network("R1(N1,0)=1;\nINIT_DC(V(N1)=1+2);"), 79);
  EXPECT_EQ(ERRCOM.inputLineNumber, 4);
  // No "=" after the first target: not an initial-value statement.
  ASSERT_EQ(Network("R1(N1,0)=1;"), 0);
  NetworkScope scope = Scope();
  StatementText text("INIT_AC(X)");
  EXPECT_FALSE(INICHK(text, 1, 10, scope, RUNCOM.rangeTop(3), RUNCOM.rangeTop(4), 1, 0));
}

TEST_F(InitialValues, TheRecordSlotOfALaterRunHoldsNoFormerName) {
  StartSession();
  PutDescription("$$DES\n$NET:\nR1(A,0)=1; R2(A,0)=1;\nEND;\n$$STOP\n");
  ASSERT_TRUE(Decode());
  WriteFile("test.trx", "$$DES\n$NET:\nR1(A,0)=1; INIT_DC(V(A)=1); R2(A,0)=1;\nEND;\n$$STOP\n");
  RUNCOM.KSTAT = kRestartRequested;
  ASSERT_TRUE(NEWRUN());
  ASSERT_TRUE(NXTRUN());
  CopyDescriptionLines();
  EXPECT_TRUE(Decode()) << ERRCOM.messageNumber;
  EXPECT_EQ(Slot3("R2"), Slot3("R1") + 2);
}

}  // namespace
}  // namespace tirmex
