// Event detection of $DET: the 16-word event records with hints, jumps, derivatives, MOD(TIME,p)
// and PERIOD sides, and the numbered errors.
#include <string>
#include <vector>

#include "engine/compiler/output_codes.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// Decodes small descriptions that end in a $DET subsection and checks either the message number or
// the event records left in the control code store. Called with statements, Events decodes; called
// without arguments, it views the transient list of the latest decoding. The expected words come
// from name, number and register lookups in that same decoded state, so they must follow a
// successful decode.
class EventDetection : public NetworkFixture {
 protected:
  // Events can refer to the nodes A and B, the constant LEVEL and the variable %X. The section
  // argument selects the analysis whose event list is filled.
  int Events(const std::string& statements, const char* section = "$$TRA") {
    return DecodeMessage(
        "$$DES\n$CON:\nLEVEL=2;\nEND;\n$NET:\nR1(A,0)=1; R2(A,B)=1; R3(B,0)=1; %X=V(A);\nEND;\n$OUT:\nV(A);\nEND;\n" + std::string(section) +
        "\n$DET:\n" + statements + "\nEND;\n$$STOP\n");
  }
  // Expected literals go through the engine's own conversion, so that 1U is the same double as the
  // one the decoding stored.
  static double N(const char* text) {
    double value = 0;
    ConvertNumberItem(text, value);
    return value;
  }
  static int Head() { return RUNCOM.IPDET(kTransientKind); }
  static EventList Events() { return EventList(ControlCodeStore(), Head()); }
  // Every word of event record e, read through the record's view.
  static std::vector<int> Event(int e) {
    const EventRecord record = Events().Record(e);
    std::vector<int> words;
    for (int w = 1; w <= EventRecord::kWords; ++w) words.push_back(record.Word(w));
    return words;
  }
  // NAMTYP resolves one name into a slot and a group. The records keep both: the group as a side's
  // code, the slot (see SlotOf) as its name word.
  static int Group(const char* node, int kind = 1) {
    FixedText<80> name(node);
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&name, 1), slots, kind, 0, groups);
    return groups[0];
  }
  static int SlotOf(const char* node, int kind = 1) {
    FixedText<80> name(node);
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&name, 1), slots, kind, 0, groups);
    return slots[0];
  }
};

TEST_F(EventDetection, RecordsHoldSidesHintsAndJumps) {
  ASSERT_EQ(Events("V(A)=2.5;\nH=1U;\n"), 409);  // a default hint after an event statement
  ASSERT_EQ(Events("H=1U;\nV(A)=2.5;\n(V(A)=V(B),H=10N);\nJUMP(V(A)=LEVEL);\nJUMP((V(A,B)=1,H=1N));\n"
                   "RATE(V(A))=0;\nV(A)'=0;\nMOD(TIME,1M)=0.5M;\nPERIOD(2):TIME=0;\n%X=V(B);"),
            0)
      << ERRCOM.messageNumber;
  EXPECT_EQ(Events().Count(), 9);
  // Nine records of 16 words fill the 144 words right behind the head, with nothing stored after
  // them.
  EXPECT_EQ(ListStore.count, ListStorePosition(Head()) + 9 * EventRecord::kWords);
  const int a = Group("A"), b = Group("B"), sa = SlotOf("A"), sb = SlotOf("B");
  const std::vector<int> va{0, 1, 0, sa, 0, a, 0};
  // A record is the jump flag, the hint and two sides, 2 + 7 + 7 = 16 words. A side holds
  // derivative, quantity kind, path, two name slots and two codes.
  auto event = [](int jump, int hint, std::vector<int> first, std::vector<int> second) {
    std::vector<int> words{jump, hint};
    words.insert(words.end(), first.begin(), first.end());
    words.insert(words.end(), second.begin(), second.end());
    return words;
  };
  const std::vector<int> fixed25{0, 0, 0, 0, 0, Lit(2.5), 0};
  EXPECT_EQ(Event(1), event(0, Lit(N("1U")), va, fixed25));
  EXPECT_EQ(Event(2), event(0, Lit(N("10N")), va, {0, 1, 0, sb, 0, b, 0}));
  // LEVEL is stored as its register's code, not as the value 2, and the event takes the default
  // hint 1U.
  EXPECT_EQ(Event(3), event(1, Lit(N("1U")), va, {0, 0, 0, 0, 0, Reg("LEVEL"), 0}));
  EXPECT_EQ(Event(4), event(1, Lit(N("1N")), {0, 1, 0, sa, sb, a, b}, {0, 0, 0, 0, 0, Lit(1), 0}));
  const std::vector<int> rate{1, 1, 0, sa, 0, a, 0}, zero{0, 0, 0, 0, 0, Lit(0), 0};
  EXPECT_EQ(Event(5), event(0, Lit(N("1U")), rate, zero));
  EXPECT_EQ(Event(6), event(0, Lit(N("1U")), rate, zero));
  // One side needs both codes here: TIME's register, then the literal 1M. The quantity kind stays
  // 0, as for a plain number.
  EXPECT_EQ(Event(7), event(0, Lit(N("1U")), {0, 0, 0, 0, 0, B + 1, Lit(N("1M"))}, {0, 0, 0, 0, 0, Lit(N("0.5M")), 0}));
  EXPECT_EQ(Event(8), event(0, Lit(N("1U")), {0, 0, 0, 0, 0, B + RUNCOM.periodRegister, Lit(2)}, zero));
  // The words by name: a JUMP event with its own hint between two node voltages, and %X=V(B).
  const EventRecord jump = Events().Record(4);
  EXPECT_EQ(jump.Jump(), 1);
  EXPECT_EQ(jump.Hint(), Lit(N("1N")));
  EXPECT_EQ(jump.Side(1).Derivative(), 0);
  EXPECT_EQ(jump.Side(1).QuantityKind(), kOutVoltage);
  EXPECT_EQ(jump.Side(1).Path(), 0);
  EXPECT_EQ(jump.Side(1).NameSlot(1), sa);
  EXPECT_EQ(jump.Side(1).NameSlot(2), sb);
  EXPECT_EQ(jump.Side(1).Variable(1), a);
  EXPECT_EQ(jump.Side(1).Variable(2), b);
  EXPECT_EQ(jump.Side(2).QuantityKind(), 0);
  EXPECT_EQ(jump.Side(2).Code(1), Lit(1));
  EXPECT_EQ(Events().Record(5).Side(1).Derivative(), 1);
  EXPECT_EQ(Events().Record(9).Side(1).QuantityKind(), kOutPercent);
  EXPECT_EQ(Events().Record(9).Side(2).QuantityKind(), kOutVoltage);
}

TEST_F(EventDetection, EventsWithoutHintHaveNone) {
  ASSERT_EQ(Events("V(OUT)=2.5;"), 372);
  ASSERT_EQ(Events("V(A)=2.5;", "$$PER"), 0) << ERRCOM.messageNumber;
  // The periodic list has its own head, so the view without arguments would not show this event.
  EXPECT_EQ(EventList(ControlCodeStore(), RUNCOM.IPDET(kPeriodicKind)).Record(1).Hint(), 0);
}

TEST_F(EventDetection, ErrorsAreNumbered) {
  struct Case {
    const char* statements;
    int message;
  } cases[] = {
      {"JUMP(V(A)=1;", 5},
      {"JUMP(V(A)=1,H=1N);", 5},
      {"RATE(V(A))'=0;", 409},
      {"MOD(TIME,1M=0;", 27},
      {"PERIOD(2)=0;", 5},
      {"V(A,B,A)=1;", 220},
      {"V(NOSUCH)=1;", 372},
      {"BRANCH(R1)=1;", 411},
      {"V(A)=1,V(B)=2;", 410},
      {"V(A);", 30},
      {"H=NOSUCH;", 380},
      {"X1(V(A))=1;", 368},
      {"V(A*)=1;", 141},
      {"V(A)=1,LABEL=X;", 377},
      {"H=ABCDEFGHIJABCDEFGHIJABCDEFGHIJAB;", 299},
      {"V(A)=1; ;", 112},
  };
  for (const Case& c : cases) EXPECT_EQ(Events(c.statements), c.message) << c.statements;
}

TEST_F(EventDetection, AThousandEventsAtMost) {
  std::string statements;
  for (int i = 0; i < 1000; ++i) statements += "V(A)=1;\n";
  // The limit is inclusive: event 1000 is accepted, event 1001 gives message 283.
  EXPECT_EQ(Events(statements), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Events(statements + "V(B)=1;"), 283);
}

}  // namespace
}  // namespace tirmex
