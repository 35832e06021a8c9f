#include "engine/driver/equation_setup.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/driver/end_of_run.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/branch_graph.hpp"
#include "engine/model/model.hpp"
#include "engine/sparse/sparse_pattern.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

// MATRIX on component lists written by hand: records of words 1 to 10, a function part when given,
// the value register last.
class MatrixPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
    RUNCOM.CodeBoundary = B;
    RUNCOM.NSTF = RUNCOM.NSTF0 = 41;
    RUNCOM.IMODE = -1;
    RUNCOM.ConsoleUnit() = 0;  // the loop report stays in the listing
  }
  void TearDown() override { ReleaseAll(); }

  struct Record {
    int type = 2;
    int w4 = 0, w5 = 0, w6 = 0;
    int f = 0;
    std::vector<int> args = {};
  };
  void Write(int variables, const std::vector<Record>& records) {
    RUNCOM.NSYSV = RUNCOM.NSYSTO = variables;
    // The bloc partition of the post-input processing: every variable in bloc 1.
    RUNCOM.IPCOMP = 29000;
    KK(29000) = static_cast<int>(records.size());
    int p = 30000;
    for (std::size_t j = 0; j < records.size(); ++j) {
      const Record& r = records[j];
      KK(29001 + static_cast<int>(j)) = p;
      for (int w : {r.type, 0, 0, r.w4, r.w5, r.w6, 0, 0, 0, 0}) KK(p++) = w;
      if (r.f > 0) {
        KK(p++) = r.f;
        KK(p++) = static_cast<int>(r.args.size());
        for (int a : r.args) KK(p++) = a;
      }
      KK(p++) = B + 5000 + static_cast<int>(j);
    }
    KK(29001 + static_cast<int>(records.size())) = p;
  }
  static bool Marked(int i, int j) { return FindPatternPosition(i, j) != 0; }
};

// A voltage source (variable 3) and a resistor keeping its current (variable 4) across nodes 1, 2.
TEST_F(MatrixPassTest, ASourceAndAResistorAcrossTheSameNodesFormALoop) {
  Write(4, {{.type = 7, .w4 = 1, .w5 = 2, .w6 = 3}, {.type = -1002, .w4 = 1, .w5 = 2, .w6 = 4}});
  MATRIX();
  EXPECT_EQ(ERRCOM.messageNumber, 619);
  EXPECT_EQ(ERRCOM.errorIndex, 5);
}

// The branches of an else-part are no graph branches, yet their positions are marked.
TEST_F(MatrixPassTest, AnElsePartIsMarkedButNotEntered) {
  // Condition, its jump over the then-part (one component), the then-part, the jump over the
  // else-part (one component), the else-part.
  Write(4, {{.type = 7, .w4 = 1, .w5 = 2, .w6 = 3},
            {.type = 20},
            {.type = 21, .w4 = -(B + 1)},
            {.type = 5, .w4 = 1, .w5 = 2},
            {.type = 21, .w4 = -(B + 1)},
            {.type = -1002, .w4 = 1, .w5 = 2, .w6 = 4}});
  MATRIX();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  EXPECT_TRUE(Marked(1, 4));
  EXPECT_TRUE(Marked(2, 4));
  EXPECT_TRUE(Marked(1, 2));
  EXPECT_FALSE(Marked(3, 4));
  EXPECT_GT(RUNCOM.nonzerosBefore, 0);
}

// A jump word that counts backwards moves a walk nowhere: the walk goes on forward and ends.
TEST_F(MatrixPassTest, ANegativeJumpCountMovesTheWalkForward) {
  Write(4, {{.type = 21, .w4 = -(B - 3)}, {.type = 7, .w4 = 1, .w5 = 2, .w6 = 3},
            {.type = -1002, .w4 = 1, .w5 = 2, .w6 = 4}});
  MATRIX();
  EXPECT_EQ(ERRCOM.messageNumber, 619);
}

// A procedure's output components: an inductor enters the graph without a DC section, and every
// output is marked against the procedure's operands.
TEST_F(MatrixPassTest, ProcedureOutputsEnterTheGraphAndTheirMarks) {
  // Function 42: a procedure of three slots, the last two outputs.
  auto procedure = [] {
    const int h = 20000;
    KK(42) = h;
    KK(h) = -(h + 8);
    KK(h + 1) = 3;
    KK(h + 2) = 0;
    KK(h + 3 + 1) = 0;
    KK(h + 3 + 2) = 100;
    KK(h + 3 + 3) = 100;
    KK(h + 7) = 0;
    KK(h + 8) = -5;
  };
  procedure();
  Write(5, {{.type = 7, .w4 = 1, .w5 = 2, .w6 = 3},
            {.type = -1, .w4 = 5, .f = 42, .args = {5, B + 1, B + 2}},
            {.type = 3, .w4 = 1, .w5 = 2, .w6 = 4},
            {.type = 1, .w4 = 5}});
  MATRIX();
  EXPECT_EQ(ERRCOM.messageNumber, 619);  // the inductor closes a loop with the source

  ReleaseAll();
  SetUp();
  procedure();
  Write(5, {{.type = 7, .w4 = 1, .w5 = 0, .w6 = 3},
            {.type = -1, .w4 = 5, .f = 42, .args = {5, B + 1, B + 2}},
            {.type = 3, .w4 = 2, .w5 = 0, .w6 = 4},
            {.type = 5, .w4 = 1, .w5 = 2}});
  MATRIX();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  EXPECT_TRUE(Marked(4, 5));  // the inductor's current against the operand
  EXPECT_TRUE(Marked(2, 4));
  EXPECT_TRUE(Marked(1, 5));  // the conductance's nodes against the operand
  EXPECT_TRUE(Marked(2, 5));
}

// A coefficient block marks the positions of its non-zero coefficients, symmetrically.
TEST_F(MatrixPassTest, CoefficientBlocksMarkTheirNonZeroCoefficients) {
  RUNCOM.NSYSV = RUNCOM.NSYSTO = 3;
  VV(6000) = 1.0;  // (1,1)
  VV(6001) = 0.0;  // (1,2)
  VV(6002) = 2.0;  // (1,3)
  VV(6003) = 0.0;
  VV(6004) = 1.0;
  VV(6005) = 0.0;
  VV(6006) = 0.0;
  VV(6007) = 0.0;
  VV(6008) = 1.0;
  RUNCOM.IPCOMP = 29000;
  KK(29000) = 1;
  KK(29001) = 30000;
  const std::vector<int> words = {50, 0, 0, 1, 2, 3, 0, 0, 0, B + 6000, B + 5000};
  for (std::size_t k = 0; k < words.size(); ++k) KK(30000 + static_cast<int>(k)) = words[k];
  KK(29002) = 30000 + static_cast<int>(words.size());
  MATRIX();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_TRUE(Marked(1, 3));
  EXPECT_TRUE(Marked(3, 1));
  EXPECT_FALSE(Marked(1, 2));
  EXPECT_FALSE(Marked(2, 3));
}

// The loop list holds as many branches as the system has variables: a loop of 401 branches is
// reported as the loop it is, one longer than the list is refused with the limit message.
TEST_F(MatrixPassTest, ALoopLongerThanTheListIsRefused) {
  for (const auto& [nodes, message] : {std::pair{401, 619}, std::pair{801, 244}}) {
    SetUp();
    std::vector<Record> records;
    for (int k = 1; k <= nodes; ++k)
      records.push_back({.type = -1002, .w4 = k, .w5 = k == nodes ? 1 : k + 1, .w6 = nodes + k});
    Write(2 * nodes, records);
    MATRIX();
    EXPECT_EQ(ERRCOM.messageNumber, message) << nodes;
    TearDown();
  }
}

// The operand list holds every variable of the system, each once: a conductance reading variables 3
// to 800 is marked against each of them (800 by its value, not as a time derivative), and one that
// reads 400 variables by value and by time derivative, 800 arguments, against its 400 variables.
TEST_F(MatrixPassTest, AnOperandListHoldsEveryVariableOnce) {
  struct Case {
    int operands;
    bool derivativesToo;  // each variable also read by its time derivative
  };
  for (const Case& c : {Case{798, false}, Case{400, true}}) {
    SetUp();
    std::vector<int> args;
    for (int v = 1; v <= c.operands; ++v) args.push_back(2 + v);
    if (c.derivativesToo)
      for (int v = 1; v <= c.operands; ++v) args.push_back(800 + 2 + v);
    Write(2 + c.operands, {{.type = -5, .w4 = 1, .w5 = 2, .f = 1, .args = args}});
    MATRIX();
    EXPECT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
    EXPECT_TRUE(Marked(1, 2 + c.operands)) << c.operands;
    EXPECT_TRUE(Marked(2, 3));
    TearDown();
  }
}

}  // namespace
}  // namespace tirmex
