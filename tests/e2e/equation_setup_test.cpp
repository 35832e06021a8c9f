// The set-up of the equation system as a user sees it: "-stop" ends a correct run after the set-up
// with its statistics, a loop of impedance branches is reported branch by branch, and the code
// reorganisation's limits end the run at the statement concerned.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlock;
using tirmex_test::ErrorBlockAfter;
using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

RunOptions Stop() {
  RunOptions o;
  o.args = {"-B", "-stop"};
  return o;
}

bool HasLine(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A ladder of three nodes, a voltage source and a capacitor: 3 nodes, the source's current and the
// current of the resistor whose value follows TIME are the variables.
const char* const kLadder =
    "Ladder\n"
    "$$DES\n"
    "$NET:\n"
    "E1(A,0)=1;\n"
    "R1(A,B)=1k;\n"
    "R2(B,C)=1k+TIME;\n"
    "R3(C,0)=2k;\n"
    "C1(B,0)=1u;\n"
    "END;\n"
    "$$TRA\n"
    "$PAR: TIME=0,1m,10u; END;\n"
    "$OUT: V(C); END;\n"
    "$$STOP\n";

TEST(EquationSetup, StopEndsAfterTheSetUpWithItsStatistics) {
  auto r = RunTirmex(kLadder, Stop());
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_FALSE(Contains(r.listing, "Error")) << r.listing;
  // Variables: nodes A, B, C, the current of E1 and the current of R2.
  EXPECT_TRUE(Contains(r.listing, " Number of variables:    5     (of which    5 are implicit)")) << r.listing;
  EXPECT_TRUE(Contains(r.listing, " Number of nodes:    3")) << r.listing;
  for (const char* line : {" Number of non-zero coefficients before factorization:",
                           " Number of non-zero coefficients incl. fill-ins:", " Number of factorization operations:",
                           " Number of substitution operations:"})
    EXPECT_TRUE(Contains(r.listing, line)) << line << "\n" << r.listing;
  // The pattern: five diagonal positions and the pairs A-B (R1), B and C with R2's current, A with
  // E1's current; no fill-in.
  EXPECT_TRUE(Contains(r.listing, "before factorization:    13")) << r.listing;
  EXPECT_TRUE(Contains(r.listing, "incl. fill-ins:    13")) << r.listing;
  EXPECT_TRUE(Contains(r.listing, "Set-up of sparse-matrix structure")) << r.listing;
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

TEST(EquationSetup, ExamplesSetUpWithoutError) {
  for (const char* name : {"rc_lowpass.trx", "amplifier.trx"}) {
    RunOptions o = Stop();
    o.descriptionName = name;
    std::ifstream in(std::string(TIRMEX_EXAMPLES) + "/" + name);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    auto r = RunTirmex(text, o);
    EXPECT_EQ(r.exitStatus, 0) << name << "\n" << r.listing;
    EXPECT_FALSE(Contains(r.listing, "Error")) << name << "\n" << r.listing;
  }
}

// A voltage source in parallel with a resistor whose value follows TIME: both keep their branch
// currents, which the loop leaves undetermined.
TEST(EquationSetup, ImpedanceLoopIsReportedBranchByBranch) {
  const std::string description =
      "Loop\n"
      "$$DES\n"
      "$NET:\n"
      "E1(A,0)=1;\n"
      "RT(A,0)=1k+TIME;\n"
      "R9(A,0)=1k;\n"
      "END;\n"
      "$$TRA\n"
      "$PAR: TIME=0,1m,10u; END;\n"
      "$OUT: V(A); END;\n"
      "$$STOP\n";
  auto r = RunTirmex(description);
  EXPECT_NE(r.exitStatus, 0);
  const std::vector<std::string> lines = Lines(r.listing);
  const auto head = std::find(lines.begin(), lines.end(), " MATRIX GENERATION ERROR: ILLEGAL LOOP OF IMPEDANCE ELEMENTS:");
  ASSERT_NE(head, lines.end()) << r.listing;
  ASSERT_LT(head + 5, lines.end());
  EXPECT_EQ(*(head + 1), "");
  EXPECT_EQ(*(head + 2), " BRANCH REF.               COMPONENT       (IN MODEL)");
  std::vector<std::string> branches = {*(head + 3), *(head + 4)};
  std::sort(branches.begin(), branches.end());
  EXPECT_EQ(branches[0], " E1                        E1");
  EXPECT_EQ(branches[1], " RT                        RT");
  const std::vector<std::string> block = ErrorBlockAfter(r.listing, "RT(A,0)=1k+TIME;", 3);
  ASSERT_EQ(block.size(), 3u) << r.listing;
  EXPECT_EQ(block[0], " Error 619  (during set-up of equation system)");
  EXPECT_EQ(block[1], " Illegal impedance loop");
  // The message names the elements of the loop itself, on the error stream too, which the report
  // above does not reach: in the order of the loop, the earlier-entered branch first.
  EXPECT_EQ(block[2], " [E1, RT]");
  EXPECT_NE(r.errors.find("Illegal impedance loop\n[E1, RT]"), std::string::npos) << r.errors;
}

// The loops a user writes by mistake, each named by its elements in the message: two voltage sources
// on one node, a source across an inductor of a DC run, a ring of three sources through two nodes
// (named around the loop as the search closed it), and a ring of 30 sources through 29 nodes, whose
// names are cut after the last that fits, with "...".
TEST(EquationSetup, AnImpedanceLoopIsNamedByItsElements) {
  struct Case {
    std::string network;
    const char* named;
  };
  std::string ring = "E1(A,0)=1;\n";
  for (int k = 2; k <= 29; ++k)
    ring += "E" + std::to_string(k) + "(N" + std::to_string(k) + "," + (k == 2 ? "A" : "N" + std::to_string(k - 1)) +
            ")=1;\n";
  ring += "E30(N29,0)=1;\nR1(A,0)=1k;\n";
  const Case cases[] = {
      {"E1(A,0)=1;\nE2(A,0)=2;\nR1(A,0)=1k;\n", " [E1, E2]"},
      {"E1(A,0)=1;\nL1(A,0)=1m;\n", " [E1, L1]"},
      {"E1(A,0)=1;\nE2(A,B)=1;\nE3(B,0)=1;\nR1(B,0)=1k;\n", " [E3, E1, E2]"},
      {ring, " [E30, E1, E2, E3, E4, E5, E6, E7, E8, E9, E10, E11, E12, E13, E14, ...]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    auto r = RunTirmex("Loop\n$$DES\n$NET:\n" + c.network + "END;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1) << r.listing;
    const std::vector<std::string> block = ErrorBlock(r.listing, 3);
    ASSERT_EQ(block.size(), 3u) << r.listing;
    EXPECT_EQ(block[0], " Error 619  (during set-up of equation system)");
    EXPECT_EQ(block[1], " Illegal impedance loop");
    EXPECT_EQ(block[2], c.named) << r.listing;
  }
}

// The branch of a loop inside a model is named by its model references and its model.
TEST(EquationSetup, LoopInsideAModelNamesItsPath) {
  const std::string description =
      "Loop in a model\n"
      "$$DES\n"
      "$MOD:\n"
      "CELL(P,N);\n"
      "EC(P,N)=1;\n"
      "RC(P,N)=1k+TIME;\n"
      "END;\n"
      "$NET:\n"
      "X1(A,0)=CELL;\n"
      "R1(A,0)=1k;\n"
      "END;\n"
      "$$TRA\n"
      "$PAR: TIME=0,1m,10u; END;\n"
      "$OUT: V(A); END;\n"
      "$$STOP\n";
  auto r = RunTirmex(description);
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_TRUE(HasLine(r.listing, " X1(RC)                    RC                CELL")) << r.listing;
  EXPECT_TRUE(HasLine(r.listing, " X1(EC)                    EC                CELL")) << r.listing;
  EXPECT_TRUE(HasLine(r.listing, " [X1(EC), X1(RC)]")) << r.listing;
}

// No loop: a constant resistor (which keeps no branch current), an inductor without a DC section,
// a source whose value uses a node voltage, components of an else-part (a resistor of a THEN part
// keeps its branch current even with a constant value, so it stays off the source's nodes here).
TEST(EquationSetup, BranchesThatFormNoLoop) {
  const std::vector<std::string> networks = {
      "E1(A,0)=1;\nR1(A,0)=1k;\n",
      "E1(A,0)=1;\nL1(A,0)=1m;\nR1(A,0)=1k;\n",
      "E1(A,B)=2*V(C);\nRT(A,B)=1k+TIME;\nR1(B,0)=1k;\nR2(C,0)=1k;\nR3(A,C)=1k;\n",
      "E1(A,0)=1;\nR1(A,B)=1k;\nIF(PI.GT.0)THEN RE(B,0)=1k; ELSE; RT(A,0)=1k+TIME; ENDIF;\n",
  };
  for (const std::string& network : networks) {
    const std::string description = "No loop\n$$DES\n$NET:\n" + network +
                                    "END;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(A); END;\n$$STOP\n";
    auto r = RunTirmex(description, Stop());
    EXPECT_EQ(r.exitStatus, 0) << network << r.listing;
    EXPECT_FALSE(Contains(r.listing, "ILLEGAL LOOP")) << network << r.listing;
  }
}

// A condition of constants chose its part once: the loop check passes over the part not taken and
// takes the part taken, the ELSE part included. A resistor of a part keeps its branch current, so
// across the source E1 it closes a loop whenever its part is in the check; a condition on the
// unknowns keeps its THEN part there, and so does a condition of constants inside that THEN part,
// which the constant components never evaluated.
TEST(EquationSetup, TheLoopCheckTakesThePartsThatConstantsChose) {
  struct Case {
    const char* k;
    const char* construct;
    bool loop;
  };
  const Case cases[] = {
      {"0", "IF(K.GT.0)THEN RL(A,0)=1k; ELSE; ENDIF;", false},
      {"1", "IF(K.GT.0)THEN RL(A,0)=1k; ELSE; ENDIF;", false},  // taken, RL of constant value has no current
      {"0", "IF(K.GT.0)THEN RL(B,0)=1k; ELSE; E2(A,0)=3; ENDIF;", true},
      {"1", "IF(K.GT.0)THEN RL(B,0)=1k; ELSE; E2(A,0)=3; ENDIF;", false},
      {"0", "IF(K.GT.0)THEN RL(B,0)=1k; ELSE;\nIF(K.LT.0)THEN E2(A,0)=3; ELSE; ENDIF; ENDIF;", false},
      {"0", "IF(V(B).GT.1)THEN RL(A,0)=1k; ELSE; ENDIF;", true},
      {"0", "IF(V(B).GT.1)THEN\nIF(K.GT.0)THEN RL(A,0)=1k; ELSE; ENDIF; ELSE; ENDIF;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("K=") + c.k + " " + c.construct);
    auto r = RunTirmex(std::string("Parts\n$$DES\n$CON: K=") + c.k + "; END;\n$NET:\nE1(A,0)=5;\nR1(A,B)=1k;\n" +
                           "R2(B,0)=1k;\n" + c.construct + "\nEND;\n$$D.C\n$OUT: V(B); END;\n$$STOP\n",
                       Stop());
    EXPECT_EQ(Contains(r.listing, "ILLEGAL LOOP"), c.loop) << r.listing;
    EXPECT_EQ(Contains(r.listing, "Error 619"), c.loop) << r.listing;
    EXPECT_EQ(r.exitStatus == 0, !c.loop) << r.listing;
  }
}

// Delay references of a component count its functions' references: seven in each of two
// components (the most one statement may hold) set up without error. A component with more than ten
// cannot be written, so the set-up's own limit is tested on records built by hand.
TEST(EquationSetup, DelayReferencesOfFunctionsCountInTheirComponent) {
  const std::string description =
      "Delays\n$$DES\n$FUN:\nD5(X);\nD5=DEL(X,1u)+DEL(X,2u)+DEL(X,3u)+DEL(X,4u)+DEL(X,5u);\nEND;\n"
      "$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nJ1(B,0)=1m*(D5(V(A))+DEL(V(A),6u)+DEL(V(A),7u));\n"
      "J2(B,0)=1m*(D5(V(B))+DEL(V(B),6u)+DEL(V(B),7u));\nR2(B,0)=1k;\nEND;\n"
      "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(B); END;\n$$STOP\n";
  auto r = RunTirmex(description, Stop());
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_FALSE(Contains(r.listing, "Error")) << r.listing;
}

}  // namespace
