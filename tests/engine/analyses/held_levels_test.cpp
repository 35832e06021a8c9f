// The parts of a network whose level only inductors hold, found from the Jacobian of small networks
// set up in-process. A resistor, a capacitor, a source or a nonlinear element to the reference ties
// its node and every node joined to it; an element between two nodes joins them without tying them;
// an inductor's own equation joins nothing, so the nodes at its two ends stay apart, and a current
// source leaves its node as free as an inductor does.
#include "engine/analyses/held_levels.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

class HeldLevels : public EvaluationSession {};

TEST_F(HeldLevels, PartsOfSmallNetworks) {
  struct Case {
    const char* what;
    std::string network;
    std::vector<std::vector<const char*>> parts;  // the nodes of each part; every other node is tied
  };
  // A and B are tied by the divider and its source.
  const std::string divider = "E1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=1k;\n";
  const Case cases[] = {
      {"a resistor to the reference ties its node", divider, {}},
      {"a node on one inductor", divider + "L1(C,B)=10;\n", {{"C"}}},
      {"a resistor from that node to the reference ties it", divider + "L1(C,B)=10;\nR3(C,0)=1k;\n", {}},
      {"a capacitor from it to the reference ties it", divider + "L1(C,B)=10;\nC1(C,0)=1u;\n", {}},
      {"a floating capacitor joins two such nodes without tying them",
       divider + "L1(C,B)=10;\nL2(D,B)=10;\nC1(C,D)=1u;\n", {{"C", "D"}}},
      {"an inductor's own equation joins nothing", divider + "L1(C,B)=10;\nL2(D,C)=1m;\n", {{"C"}, {"D"}}},
      {"a current source to the reference leaves the part free",
       divider + "L1(C,B)=10;\nL2(D,C)=1m;\nR3(D,E)=1k;\nJ1(E,0)=1m;\n", {{"C"}, {"D", "E"}}},
      {"a nonlinear element to the reference ties its part",
       divider + "L1(C,B)=10;\nL2(D,C)=1m;\nR3(D,E)=1k;\nJ1(E,0)=1m*V(E)*V(E);\n", {{"C"}}},
      {"the series RLC: the capacitor joins A to the node its resistor ties",
       "E1(IN,0)=SIN(2*PI*1000*TIME);\nL1(IN,A)=10m;\nC1(A,B)=1u;\nR1(B,0)=100;\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SetUpRun("Held levels\n$$DES\n$NET:\n" + c.network + "END;\n$$TRA\n$PAR: TIME=0,1m,0.1m; END;\n"
                         "$OUT: V(A); END;\n$$STOP\n"))
        << ERRCOM.messageNumber << Listing();
    // The Jacobian at a point where the nonlinear element is not flat.
    Jacobian(std::vector<double>(static_cast<std::size_t>(N()), 0.5), std::vector<double>(static_cast<std::size_t>(N())),
             1e4);
    const InductorHeldParts found = FindInductorHeldParts(N());
    ASSERT_EQ(found.part.size(), static_cast<std::size_t>(N()) + 1);
    EXPECT_EQ(found.count, static_cast<int>(c.parts.size()));
    std::set<int> numbers;
    std::vector<int> inPart(static_cast<std::size_t>(N()) + 1, 0);
    for (const auto& nodes : c.parts) {
      const int number = found.part[static_cast<std::size_t>(V(nodes.front()))];
      EXPECT_GT(number, 0) << nodes.front();
      EXPECT_TRUE(numbers.insert(number).second) << nodes.front() << " shares a part with another";
      for (const char* node : nodes) {
        ASSERT_GT(V(node), 0) << node;
        EXPECT_EQ(found.part[static_cast<std::size_t>(V(node))], number) << node;
        inPart[static_cast<std::size_t>(V(node))] = 1;
      }
    }
    // Every other variable, node voltage or current, belongs to no part.
    for (int v = 1; v <= N(); ++v)
      if (inPart[static_cast<std::size_t>(v)] == 0) EXPECT_EQ(found.part[static_cast<std::size_t>(v)], 0) << v;
    ReleaseAll();
  }
}

}  // namespace
}  // namespace tirmex
