// The renumbering after short circuits: the removed nodes disappear from the component records,
// the names, the outputs, the events, the initial values and the AC sources; the variables are
// numbered again without gaps and the short circuits leave the component list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

class NodeRenumbering : public PostInputSession {
 protected:
  // Decodes through the end of input, which evaluates the constant components and renumbers; old
  // keeps the numbers of the nodes' names.
  int Renumber(const std::string& network, const std::string& sections) {
    old_.clear();
    const int message = DecodeMessage("$$DES\n$NET:\n" + network + "\nEND;\n" + sections + "$$STOP\n");
    for (const char* node : {"N1", "N2", "N3", "N4", "N5"}) old_.push_back(V(node));
    return message;
  }
  int Old(int node) const { return old_[static_cast<std::size_t>(node - 1)]; }
  std::vector<int> old_;
  // The five nodes of the chain and E1's branch current.
  const int oldCount_ = 6;
};

// Nodes 1 to 5 in order, then the source's branch current.
constexpr const char* kChain = "R1(N1,N2)=1; R2(N2,N3)=1; R3(N3,N4)=1;\nR4(N4,N5)=1; R5(N5,0)=1; E1(N1,0)=1;\n";

TEST_F(NodeRenumbering, AShortCircuitRemovesANodeAndRenumbersTheRest) {
  ASSERT_EQ(Renumber(std::string(kChain) + "RS(N2,N4)=SHORTCIR;",
                     "$$TRA\n$INI:\nV(N5)=0.5;\nEND;\n$PAR:\nTIME=0,1;\nEND;\n$DET:\nV(N4)=0.5;\nEND;\n"
                     "$OUT:\nV(N4);\nV(N5);\nEND;\n"),
            0)
      << ERRCOM.messageNumber;
  // The nodes 1 to 5 in order of definition; 4 joins 2, 5 becomes 4.
  ASSERT_EQ(old_, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(RUNCOM.NSYSV, oldCount_ - 1);
  EXPECT_EQ(Record(Number("RS")).TypeWord(), 0);
  const ComponentRecord r3 = Record(Number("R3")), r4 = Record(Number("R4")), r5 = Record(Number("R5"));
  EXPECT_EQ(r3.Connection(1), 3);
  EXPECT_EQ(r3.Connection(2), 2);
  EXPECT_EQ(r4.Connection(1), 2);
  EXPECT_EQ(r4.Connection(2), 4);
  EXPECT_EQ(r5.Connection(1), 4);
  // E1's branch current moves down with the rest.
  EXPECT_EQ(Record(Number("E1")).Connection(3), oldCount_ - 1);
  // The class of 2 is known by both names, the others keep theirs.
  EXPECT_EQ(Names(2), (std::vector<std::string>{"N2", "N4"}));
  EXPECT_EQ(Names(4), (std::vector<std::string>{"N5"}));
  // The output of the merged node prints its class.
  const OutputList outputs(KK, RUNCOM.IPOUT(kTransientKind));
  ASSERT_EQ(outputs.Count(), 2);
  EXPECT_EQ(outputs.Record(1).Code(), 2);
  EXPECT_EQ(outputs.Record(2).Code(), 4);
  // The initial value of the highest node takes its new number and keeps its value.
  const InitialValueList initial(KK, RUNCOM.INITL(kTransientKind));
  ASSERT_EQ(initial.Count(), 1);
  EXPECT_EQ(initial.Variable(1), 4);
  EXPECT_DOUBLE_EQ(VV(initial.ValueCode(1) - B), 0.5);
  // An event on the merged node watches its class.
  const EventList events(KK, RUNCOM.IPDET(kTransientKind));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(events.Record(1).Side(1).Variable(1), 2);
}

TEST_F(NodeRenumbering, AShortCircuitToTheReferenceNode) {
  ASSERT_EQ(Renumber(std::string(kChain) + "RS(N3,0)=SHORTCIR;",
                     "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$DET:\nV(N3)=0.5;\nV(N4)=0.5;\nEND;\n$OUT:\nV(N3);\nEND;\n"),
            0)
      << ERRCOM.messageNumber;
  // Every reference to node 3 is the reference node now.
  EXPECT_EQ(Record(Number("R2")).Connection(2), 0);
  EXPECT_EQ(Record(Number("R3")).Connection(1), 0);
  EXPECT_EQ(Record(Number("R3")).Connection(2), 3);
  EXPECT_EQ(RUNCOM.NSYSV, oldCount_ - 1);
  // The event that watched only node 3 is gone; the other watches node 4 under its new number.
  const EventList events(KK, RUNCOM.IPDET(kTransientKind));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(events.Record(1).Side(1).Variable(1), 3);
  // The names of node 3 belong to the reference node.
  EXPECT_EQ(Names(0), (std::vector<std::string>{"N3"}));
  const OutputList outputs(KK, RUNCOM.IPOUT(kTransientKind));
  EXPECT_EQ(outputs.Record(1).Code(), 0);
}

TEST_F(NodeRenumbering, OutputsOfARemovedShortCircuitAndMergedConnexNodesLeaveTheirLists) {
  ASSERT_EQ(Renumber(std::string(kChain) + "RS(N2,N4)=SHORTCIR;",
                     "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$OUT:\nI(RS);\nCONNEX(N2,N4,N5);\nV(N1);\nEND;\n"),
            0)
      << ERRCOM.messageNumber;
  const OutputList outputs(KK, RUNCOM.IPOUT(kTransientKind));
  ASSERT_EQ(outputs.Count(), 2);
  // The CONNEX item keeps the class once: N4 has gone into N2's.
  const OutputEntry connex = outputs.Record(1);
  EXPECT_EQ(connex.Type(), kOutConnex);
  EXPECT_EQ(connex.ConnexCount(), 2);
  EXPECT_EQ(connex.ConnexCode(1), 2);
  EXPECT_EQ(connex.ConnexCode(2), 4);
  EXPECT_EQ(outputs.Record(2).Code(), 1);
}

}  // namespace
}  // namespace tirmex
