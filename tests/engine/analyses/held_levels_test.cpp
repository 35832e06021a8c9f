// The parts of a network whose level only inductors hold, found from the Jacobian of small networks
// set up in-process. A resistor, a capacitor, a source or a nonlinear element to the reference ties
// its node and every node joined to it; an element between two nodes joins them without tying them;
// an inductor's own equation joins nothing, so the nodes at its two ends stay apart, and a current
// source leaves its node as free as an inductor does; a source controlled by a node's voltage reads
// it without joining it. Then the floating capacitor sets, whose levels the error test may leave out.
#include "engine/analyses/held_levels.hpp"

#include <gtest/gtest.h>

#include <cmath>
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
    bool read = false;                            // an equation outside a part reads its level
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
      {"a source controlled by the voltage across the cut reads the part without joining it",
       divider + "L1(C,B)=10;\nJ1(C,0)=1m*TIME;\nJ2(D,0)=2m*V(C,B);\nR3(D,0)=1k;\n", {{"C"}}, true},
      {"one controlled by a difference inside the part reads no level",
       divider + "L1(C,B)=10;\nL2(D,B)=10;\nR3(C,D)=1k;\nJ2(E,0)=2m*V(C,D);\nR4(E,0)=1k;\n", {{"C", "D"}}},
      {"a voltage source joins its nodes, and ties them to the reference",
       divider + "L1(C,B)=10;\nE2(D,C)=1;\nR3(D,E)=1k;\nE3(E,0)=1;\n", {}},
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
    EXPECT_EQ(found.read, c.read);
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
      if (inPart[static_cast<std::size_t>(v)] == 0) {
        EXPECT_EQ(found.part[static_cast<std::size_t>(v)], 0) << v;
      }
    ReleaseAll();
  }
}

// Capacitors join node voltages into sets; a set no capacitor ties to the reference floats. Its level
// is split off the error test from the start where only inductors hold it, and every set's is where
// a source reads such a level; a level that follows resistors stays in the test.
TEST_F(HeldLevels, FloatingCapacitorSets) {
  struct Case {
    const char* what;
    std::string network;
    std::vector<std::vector<const char*>> sets;  // the nodes of each floating set
    std::vector<int> split;                      // per set in that order
  };
  const std::string divider = "E1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=1k;\n";
  const Case cases[] = {
      {"a capacitor to the reference floats nothing", divider + "C1(B,0)=1u;\n", {}, {}},
      {"a coupling capacitor floats: its level follows the resistors",
       divider + "C1(B,C)=1u;\nR3(C,0)=1k;\n", {{"B", "C"}}, {0}},
      {"a chain of capacitors down to the reference is tied", divider + "C1(B,C)=1u;\nC2(C,0)=1u;\n", {}, {}},
      {"a capacitor inside a part on inductors: held, split off",
       divider + "L1(C,B)=10;\nL2(D,B)=10;\nC1(C,D)=1u;\nC2(B,E)=1u;\nR3(E,0)=1k;\n", {{"C", "D"}, {"B", "E"}},
       {1, 0}},
      {"a source reading the level of the cut: every level is split off",
       divider + "L1(C,B)=10;\nL2(D,B)=10;\nC1(C,D)=1u;\nC2(B,E)=1u;\nR3(E,0)=1k;\nJ1(C,0)=1m*TIME;\n"
                 "J2(F,0)=2m*V(C,B);\nR4(F,0)=1k;\n",
       {{"C", "D"}, {"B", "E"}}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SetUpRun("Floating sets\n$$DES\n$NET:\n" + c.network + "END;\n$$TRA\n$PAR: TIME=0,1m,0.1m; END;\n"
                         "$OUT: V(A); END;\n$$STOP\n"))
        << ERRCOM.messageNumber << Listing();
    Jacobian(std::vector<double>(static_cast<std::size_t>(N()), 0.5), std::vector<double>(static_cast<std::size_t>(N())),
             1e4);
    const FloatingParts found = FindFloatingParts(N());
    ASSERT_EQ(found.part.size(), static_cast<std::size_t>(N()) + 1);
    ASSERT_EQ(found.count, static_cast<int>(c.sets.size()));
    ASSERT_EQ(found.split.size(), c.sets.size() + 1);
    std::vector<int> inSet(static_cast<std::size_t>(N()) + 1, 0);
    for (std::size_t k = 0; k < c.sets.size(); ++k) {
      const int number = found.part[static_cast<std::size_t>(V(c.sets[k].front()))];
      ASSERT_GT(number, 0) << c.sets[k].front();
      for (const char* node : c.sets[k]) {
        EXPECT_EQ(found.part[static_cast<std::size_t>(V(node))], number) << node;
        inSet[static_cast<std::size_t>(V(node))] = 1;
      }
      EXPECT_EQ(found.split[static_cast<std::size_t>(number)], c.split[k]) << c.sets[k].front();
    }
    for (int v = 1; v <= N(); ++v)
      if (inSet[static_cast<std::size_t>(v)] == 0) {
        EXPECT_EQ(found.part[static_cast<std::size_t>(v)], 0) << v;
      }
    ReleaseAll();
  }
}

// The floating levels still in the error test leave it once they decide a step that was cut at least
// in half at the same order as they decided the try before it, their share having fallen by less
// than the step^1.5 (a step cut in half: to more than 0.5^1.5 = 0.354 of it). The second try of each
// case after a first one that they decided alone (share 1e-3 of an estimate whose rest passes).
TEST(FloatingLevelWeighing, LevelsLeaveTheTestWhenTheirShareFallsSlowerThanTheStepToTheOneAndAHalf) {
  constexpr double TOL = 1e-6, without = 4e-6, first = 1e-3;
  struct Case {
    const char* what;
    double levels, without, step;  // the second try's; the first try's step is 1
    int order;                     // the first try's is 2
    bool leave;
  };
  const Case cases[] = {
      {"a share falling as step^1.45 follows no error of the method", first * std::pow(0.5, 1.45), without, 0.5, 2,
       true},
      {"one falling as step^1.55 may still be the method's", first * std::pow(0.5, 1.55), without, 0.5, 2, false},
      {"a step cut by less than half tells nothing", first, without, 0.51, 2, false},
      {"nor one at another order", first, without, 0.5, 3, false},
      {"nor one that the rest decides too", first, 10.0 * TOL, 0.5, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FloatingParts parts;
    parts.count = 3;
    parts.part = {0, 1, 2, 3};
    parts.held = {0, 0, 0, 1};
    parts.split = {0, 0, 0, 1};
    LevelDecision last;
    const double firstError = std::hypot(first, without);
    EXPECT_EQ(WeighFloatingLevels(parts, last, firstError, first, without, 1.0, 2, TOL), firstError);
    EXPECT_TRUE(last.decided);
    const double error = std::hypot(c.levels, c.without);
    const double weighed = WeighFloatingLevels(parts, last, error, c.levels, c.without, c.step, c.order, TOL);
    EXPECT_EQ(weighed, c.leave ? c.without : error);
    EXPECT_EQ(parts.split, (c.leave ? std::vector<char>{0, 1, 1, 1} : std::vector<char>{0, 0, 0, 1}));
    if (c.leave) {
      EXPECT_FALSE(last.decided);
    }
  }
}

// Only a try that the levels decided alone counts as the first of the two: one that the rest decided
// as well, or that passed, leaves the next try to start afresh.
TEST(FloatingLevelWeighing, OnlyATryTheLevelsDecidedAloneStartsTheComparison) {
  constexpr double TOL = 1e-6;
  const double decidedLevels = 1e-3, passing = 4e-6;
  struct Case {
    const char* what;
    double levels, without;  // of the first try, at step 1
  };
  const Case cases[] = {
      {"the rest decided it too", decidedLevels, 20.0 * TOL},
      {"the whole passed", 5e-6, passing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FloatingParts parts;
    parts.count = 1;
    parts.part = {0, 1};
    parts.split = {0, 0};
    LevelDecision last;
    (void)WeighFloatingLevels(parts, last, std::hypot(c.levels, c.without), c.levels, c.without, 1.0, 1, TOL);
    EXPECT_FALSE(last.decided);
    const double error = std::hypot(decidedLevels, passing);
    EXPECT_EQ(WeighFloatingLevels(parts, last, error, decidedLevels, passing, 0.25, 1, TOL), error);
    EXPECT_EQ(parts.split[1], 0);
  }
}

}  // namespace
}  // namespace tirmex
