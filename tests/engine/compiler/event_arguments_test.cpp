// Threshold and event arguments: ZEROREF calls rewritten into time events, kept as reference events
// or given auxiliary variables as expression events; the event tables they fill, the event records
// of a transient section, and the numbered errors of wrong calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

class Events : public NetworkFixture {
 protected:
  // Rewrites statement with THRARG after a network with a named value X; the rewritten text.
  std::string Rewrite(const std::string& statement, int& message) {
    NetworkScope scope = Scope();
    int end = Put(statement);
    THRARG(scope, StatementBuffer, 1, end);
    message = Message();
    return Buffer(end);
  }
  static int EventName(int k, std::string& name) {
    name = SlotName(RUNCOM.rangeTop(2) + k);
    return static_cast<int>(name.size());
  }
};

TEST_F(Events, CallsBecomeTimeReferenceOrExpressionEvents) {
  struct Case {
    const char* statement;
    const char* rewritten;
    int (*time)();        // the event-time entry, 0 for none
    int (*hint)();        // its parallel entry
    const char* watched;  // the event-name entry, "" for none
  };
  const Case cases[] = {
      {"R1(A,B)=ZEROREF(TIME-1m)", "R1(A,B)=IFGT(TIME,1m,1,-1)", [] { return Lit(1e-3); }, [] { return -1; }, ""},
      {"R1(A,B)=ZEROREF(5m-TIME,DOWN)", "R1(A,B)=IFLT(TIME,5m,1,-1)", [] { return Lit(5e-3); }, [] { return -1; }, ""},
      {"R1(A,B)=ZEROREF(TIME+PI)", "R1(A,B)=IFGT(TIME,-PI,1,-1)", [] { return -Reg("PI"); }, [] { return -1; }, ""},
      {"R1(A,B)=ZEROREF(2+TIME,UP,3)", "R1(A,B)=IFGT(TIME,-2,1,-1)", [] { return -Lit(2); }, [] { return Lit(3); }, ""},
      {"R1(A,B)=2*ZEROREF(V#A#)+ZEROREF(%Y',UPDOWN)", "R1(A,B)=2*ZEROREF(V#A#)+ZEROREF(%Y',UPDOWN)", [] { return 0; },
       [] { return 0; }, "A"},
      {"R1(A,B)=ZEROREF(TIME-X,UP)", "R1(A,B)=ZEROREF(%#Z#####1,UP)", [] { return 0; }, [] { return 0; }, "#Z#####1"},
      // Ten characters or fewer are never examined.
      {"ZEROREF(A)", "ZEROREF(A)", [] { return 0; }, [] { return 0; }, ""},
      {"R1(A,B)=MYZEROREF(TIME-1)", "R1(A,B)=MYZEROREF(TIME-1)", [] { return 0; }, [] { return 0; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(NetworkRecords("X=5; %Y=V(A);"), 0);
    int message = 0;
    EXPECT_EQ(Rewrite(c.statement, message), c.rewritten);
    ASSERT_EQ(message, 0);
    EXPECT_EQ(EventArguments.time(1), c.time());
    if (c.time() != 0) EXPECT_EQ(EventArguments.hint(1), c.hint());
    EXPECT_EQ(EventArguments.time(2), 0);
    std::string name;
    EventName(1, name);
    if (*c.watched != '\0') EXPECT_EQ(name, c.watched);
    const bool counted = c.time() != 0 || *c.watched != '\0';
    const int expected = std::string(c.statement).find("%Y'") != std::string::npos ? 2 : counted ? 1 : 0;
    EXPECT_EQ(EventArguments.counter, expected);
  }
  // The second reference event of the statement watches Y.
  std::string name;
  ASSERT_EQ(NetworkRecords("X=5; %Y=V(A);"), 0);
  int message = 0;
  Rewrite("R1(A,B)=ZEROREF(V#A#)+ZEROREF(%Y')", message);
  EventName(2, name);
  EXPECT_EQ(name, "Y");
}

TEST_F(Events, IdenticalExpressionsShareTheirVariableWithinAScope) {
  ASSERT_EQ(NetworkRecords("J1(A,0)=ZEROREF(V(A)-V(B));\nJ2(B,0)=ZEROREF(V(A)-V(B),DOWN);\nJ3(A,B)=ZEROREF(V(B)-V(A));"), 0);
  EXPECT_EQ(EventArguments.counter, 2);
  EXPECT_GT(Slot3("#Z#####1"), 0);
  EXPECT_GT(Slot3("#Z#####2"), 0);
  EXPECT_EQ(Slot3("#Z#####3"), 0);
  // The auxiliary variables are compiled before the statements that watch them.
  EXPECT_LT(Slot3("#Z#####1"), Slot3("J1"));
  EXPECT_EQ(Record("J2", 8)[7], V("#Z#####1"));
  char entry[128];
  ASSERT_EQ(KeyValueCount(), 2);
  FormatKeyValue(1, entry, sizeof entry);
  EXPECT_STREQ(entry, "%#Z#####1=V(A)-V(B)");
  // Another network or model body has its own variables: the same text names other nodes there.
  NetworkScope other = Scope();
  other.COMPFST = RUNCOM.rangeTop(3) + 1;
  int end = Put("J4(A,0)=ZEROREF(V#A#-V#B#)");
  THRARG(other, StatementBuffer, 1, end);
  EXPECT_EQ(Buffer(end), "J4(A,0)=ZEROREF(%#Z#####3)");
}

TEST_F(Events, ConditionalStatementsCompileTheirEventsOnce) {
  ASSERT_EQ(NetworkRecords("IF(PI.GT.0)THEN J1(A,0)=ZEROREF(V(A)-V(B))+ZEROREF(V(C));\nELSE; J1(A,0)=0; ENDIF;"), 0)
      << ERRCOM.messageNumber;
  EXPECT_EQ(EventArguments.counter, 2);
  // The auxiliary variable stands before the construct, outside the condition.
  EXPECT_LT(Slot3("#Z#####1"), Slot3("?20???1"));
  EXPECT_EQ(ComponentLevel(Slot3("#Z#####1")), 0);
  std::string name;
  EventName(2, name);
  EXPECT_EQ(name, "C");
  EventName(3, name);
  EXPECT_EQ(name, "");
}

TEST_F(Events, WrongCallsAreNumberedErrors) {
  struct Case {
    const char* statement;
    int message;
  };
  const Case cases[] = {
      {"R1(A,B)=ZEROREF(V#A#,SIDEWAYS)", 282},     {"R1(A,B)=ZEROREF(TIME-1m,LEFT)", 282},
      {"R1(A,B)=ZEROREF(TIME-1m,UP,NOSUCH)", 299}, {"R1(A,B)=ZEROREF(V#A#,UP,1,2)", 83},
      {"R1(A,B)=ZEROREF(TIME-1m,UP,1,2)", 83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(Network("X=5;"), 0);
    int message = 0;
    EXPECT_EQ(Rewrite(c.statement, message), c.statement);
    EXPECT_EQ(message, c.message);
  }
  // The event-time table holds 400 time events.
  ASSERT_EQ(Network("X=5;"), 0);
  for (int i = 1; i <= kEventTimes; ++i) EventArguments.time(i) = Lit(5);
  int message = 0;
  Rewrite("R1(A,B)=ZEROREF(TIME-1m)", message);
  EXPECT_EQ(message, 283);
  // The watched names stay in the room between the model names and the component names.
  ASSERT_EQ(Network("X=5;"), 0);
  RUNCOM.rangeTop(2) = RUNCOM.rangeStart(3) - 1;
  Rewrite("R1(A,B)=ZEROREF(V#A#)", message);
  EXPECT_EQ(message, 283);
  // The event records stay inside the list store.
  ASSERT_EQ(Network("X=5;"), 0);
  EventArguments.counter = 1;
  ListStore.count = kListStoreWords - 10;
  int hint = 0;
  EVTGEN(kTransientKind, hint);
  EXPECT_EQ(Message(), 283);
  EXPECT_EQ(ListStore.count, kListStoreWords - 10);
  // Through the network: the message with the statement's line.
  EXPECT_EQ(Network("X=5;\nJ1(A,0)=ZEROREF(V(A),SIDEWAYS);"), 282);
  EXPECT_EQ(ERRCOM.inputLineNumber, 4);
}

TEST_F(Events, TransientSectionsGetOneRecordPerTimeEvent) {
  ASSERT_EQ(Network("J1(A,0)=ZEROREF(TIME-1m); J2(A,0)=ZEROREF(V(A)); J3(A,0)=ZEROREF(2m+TIME,UP,5);",
                    "$$TRA\n$OUT: V(A); END;\n"),
            0)
      << ERRCOM.messageNumber;
  const int head = RUNCOM.IPDET(kTransientKind);
  ASSERT_GT(head, 0);
  const EventList events(ControlCodeStore(), head);
  EXPECT_EQ(events.Count(), 2);
  // Room for the three counted events.
  EXPECT_GE(ListStore.count, ListStorePosition(head) + 3 * EventRecord::kWords);
  std::vector<int> first, second;
  for (int w = 1; w <= EventRecord::kWords; ++w) {
    first.push_back(events.Record(1).Word(w));
    second.push_back(events.Record(2).Word(w));
  }
  EXPECT_EQ(first, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, B + 1, 0, 0, 0, 0, 0, 0, Lit(1e-3), 0}));
  EXPECT_EQ(second, (std::vector<int>{0, Lit(5), 0, 0, 0, 0, 0, B + 1, 0, Lit(2e-3), 0, 0, 0, 0, 0, 0}));
  // By name: TIME crossing TIME-1m, and 2m+TIME with its own hint.
  EXPECT_EQ(events.Record(1).Side(1).Code(1), B + 1);
  EXPECT_EQ(events.Record(1).SubtractedTimeCode(), Lit(1e-3));
  EXPECT_EQ(events.Record(1).Hint(), 0);
  EXPECT_EQ(events.Record(2).AddedTimeCode(), Lit(2e-3));
  EXPECT_EQ(events.Record(2).Hint(), Lit(5));
  EXPECT_EQ(EventArguments.counter, 0);
  // A periodic section of a description without events gets no head.
  ASSERT_EQ(Network("R1(A,0)=1;", "$$PER\n$OUT: V(A); END;\n"), 0);
  EXPECT_EQ(RUNCOM.IPDET(kPeriodicKind), 0);
}

}  // namespace
}  // namespace tirmex
