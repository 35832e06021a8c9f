// AC sources and ports of $SOU: the 7-word records, the coefficient store, the port records with
// their conductances, and the numbered errors.
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// Decodes $SOU statements for a fixed AC network and checks the source records they produce, along
// with the numbers and port conductances behind them. Sources with an argument runs the decoder
// and returns its message number; without one it gives a view of the resulting source list, which
// Block copies entry by entry. Number and Group supply the expected component numbers and node
// codes, so they too rely on a decode having run.
class AcSources : public NetworkFixture {
 protected:
  // Holds one voltage and one current source, the constant AMPL and three nodes, enough for values
  // taken by name and for one port more than is allowed.
  static constexpr const char* kNetwork =
      "$$DES\n$CON:\nAMPL=2;\nEND;\n$NET:\nE1(A,0)=1; J2(B,0)=2; R1(A,B)=1k; R2(B,N3)=1k; R3(N3,0)=1;\n"
      "C1(A,0)=1u;\nEND;\n$OUT:\nV(A);\nEND;\n";
  int Sources(const std::string& statements) {
    return DecodeMessage(std::string(kNetwork) + "$$A.C\n$SOU:\n" + statements + "\nEND;\n$$STOP\n");
  }
  static int Number(const char* name) {
    int slot = 0, number = 0;
    NAMPOS(name, slot, 0, number);
    return number;
  }
  static ComponentRecord Component(int number) { return ComponentList().Record(number); }
  // The view is built from the current count at each call, so it does not go stale after another
  // decode.
  static AcSourceList Sources() { return AcSourceList(ControlCodeStore(), RUNCOM.NAC); }
  // Every word of source entry e, read through the entry's view.
  static std::vector<int> Block(int e) {
    // Words count from 1 up to the record size.
    std::vector<int> words;
    for (int w = 1; w <= AcSource::kWords; ++w) words.push_back(Sources().Entry(e).Word(w));
    return words;
  }
  static int Group(const char* node) {
    FixedText<80> name(node);
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&name, 1), slots, 1, 0, groups);
    return groups[0];
  }
};

TEST_F(AcSources, SourceRecordsCarryNodesBranchAndValueCodes) {
  ASSERT_EQ(Sources("E1=1;\nJ2=COM(1,0.5);\nJ2=POL(1,90);\nE1=AMPL;\nJ2=R1;"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Sources().Count(), 5);
  const int e1 = Number("E1"), j2 = Number("J2");
  const ComponentRecord r = Component(e1), rj = Component(j2);
  // The values of the statements are extra reals, which the end of input puts behind the literal
  // pool: the records hold their register codes, in the order of the statements.
  const int x = Sources().Entry(1).Value(1);
  EXPECT_EQ(Block(1), (std::vector<int>{e1, kTypeE, r.Connection(1), r.Connection(2), r.Connection(3), x, 0}));
  EXPECT_EQ(Block(2),
            (std::vector<int>{j2, kTypeJ, rj.Connection(1), rj.Connection(2), rj.Connection(3), x + 1, x + 2}));
  EXPECT_EQ(Block(3),
            (std::vector<int>{j2, -kTypeJ, rj.Connection(1), rj.Connection(2), rj.Connection(3), x + 3, x + 4}));
  EXPECT_EQ(Sources().Entry(3).Kind(), -kTypeJ);  // POL: magnitude and angle
  // A named constant keeps its own register and adds nothing to the coefficient store, nor does
  // the component value below. That leaves 1 + 2 + 2 = 5 stored numbers.
  EXPECT_EQ(Sources().Entry(4).Value(1), Reg("AMPL"));
  // A component's value reaches the source through the component's value register.
  EXPECT_EQ(Sources().Entry(5).Value(1), ComponentList().LastWord(Number("R1")));
  // VV is indexed without the offset B; R1 is 1k, so 1000 is expected.
  EXPECT_DOUBLE_EQ(VV(Sources().Entry(5).Value(1) - B), 1000.0);
  EXPECT_EQ(PostInput.acReference, 1);
  EXPECT_EQ(CoefficientStore.count, 5);
  const double values[] = {1, 1, 0.5, 1, 90};
  for (int m = 1; m <= 5; ++m) {
    EXPECT_DOUBLE_EQ(CoefficientStore.value(m), values[m - 1]) << m;
    // The registers run on from x in the order of the store, so number m sits at x - B + m - 1.
    EXPECT_DOUBLE_EQ(VV(x - B + m - 1), values[m - 1]) << m;
  }
  EXPECT_GT(x - B, LiteralPoolStart());
  EXPECT_EQ(RUNCOM.IPPORT(1), 0);
  EXPECT_EQ(RUNCOM.IPPORT(2), Reg("Y11") - B);
}

TEST_F(AcSources, PortsGiveRecordsAndJoinTheirConductances) {
  ASSERT_EQ(Sources("PORT(1)=NODE(A,B);\nPORT(2)=NODE(N3);"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Sources().Count(), 2);
  // A port carries its negated number in place of a component number and is entered as a current
  // source. A node left out, as in PORT(2), becomes 0.
  EXPECT_EQ(Block(1), (std::vector<int>{-1, kTypeJ, Group("A"), Group("B"), 0, 0, 0}));
  EXPECT_EQ(Block(2), (std::vector<int>{-2, kTypeJ, Group("N3"), 0, 0, 0, 0}));
  EXPECT_EQ(RUNCOM.IPPORT(1), 2);
  // The port conductances are the last two components.
  const int count = ComponentList().Count();
  const ComponentRecord g1 = Component(count - 1), g2 = Component(count);
  EXPECT_EQ(g1.Connection(1), Group("A"));
  EXPECT_EQ(g1.Connection(2), Group("B"));
  EXPECT_EQ(g2.Connection(1), Group("N3"));
  EXPECT_EQ(g2.Connection(2), 0);
}

TEST_F(AcSources, ErrorsAreNumbered) {
  struct Case {
    const char* statements;
    int message;
  } cases[] = {
      {"J2=COM(1,0.5;", 27},
      {"E1=XYZ;", 380},
      {"R1=1;", 379},
      {"E9=1;", 370},
      {"V(A)=1;", 378},
      {"=1;", 30},
      {"E1;", 30},
      {"X9(E1)=1;", 368},
      {"E*=1;", 141},
      {"E1,LABEL=1;", 377},
      {"PORT(2)=NODE(A);", 123},
      {"PORT(1)=NODE(A); E1=1;", 121},
      {"E1=1; PORT(1)=NODE(A);", 122},
      {"PORT(1)=NODE(A); PORT(2)=NODE(B); PORT(3)=NODE(N3);", 241},
      {"PORT(12)=NODE(A);", 57},
      {"PORT(1)=NOD(A);", 58},
      {"PORT(1)=NODE(A,B,N3);", 240},
      {"PORT(1)=NODE(Q7);", 442},
      {"E1=1; FOO;", 30},
      {"E1=1; ;", 112},
  };
  // Ports must be numbered in order from 1 and cannot be mixed with sources; the message, 121 or
  // 122, depends on which came first. A third port is refused.
  for (const Case& c : cases) EXPECT_EQ(Sources(c.statements), c.message) << c.statements;
}

TEST_F(AcSources, TheCoefficientStoreHolds4000Numbers) {
  std::string statements;
  // Each COM stores two numbers, so 2000 statements fill the store to exactly 4000, which is still
  // accepted. The single number of E1=3 is then one too many.
  for (int i = 0; i < 2000; ++i) statements += "J2=COM(1,2);\n";
  EXPECT_EQ(Sources(statements), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(CoefficientStore.count, 4000);
  EXPECT_EQ(Sources(statements + "E1=3;"), 201);
}

}  // namespace
}  // namespace tirmex
