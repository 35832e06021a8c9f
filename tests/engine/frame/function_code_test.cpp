#include "engine/frame/function_code.hpp"

#include <gtest/gtest.h>

#include "engine/driver/session_start.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;  // CodeBoundary during a run

// The words at the edges of each range of function code, as the interpreter must tell them apart:
// the last store before the jumps, a jump of length 0, the two end markers and the first word past
// them.
TEST(FunctionCode, WordsAtTheEdgesOfTheRanges) {
  const CodeRanges r{B};
  struct Case {
    int word;
    bool call, store, jump;
    int decoded;  // the function, slot or jump length the word names
  };
  const Case cases[] = {
      {-100, false, false, false, 0},          // the negation, not a call of function 0
      {-101, true, false, false, 1},           // the first call
      {-99999, true, false, false, 99899},     // the last call
      {-100000, false, true, false, 0},        // a store into slot 0: the store range begins here
      {-100001, false, true, false, 1},
      {-(B - 1), false, true, false, B - 1 - 100000},
      {-B, false, false, true, 0},             // a jump of length 0
      {-(2 * B - 1), false, false, true, B - 1},
      {-2 * B, false, false, false, 0},        // the outermost end marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(r.IsCallWord(c.word), c.call);
    EXPECT_EQ(r.IsStoreWord(c.word), c.store);
    EXPECT_EQ(r.IsJumpWord(c.word), c.jump);
    if (c.call) EXPECT_EQ(r.FunctionOfCallWord(c.word), c.decoded);
    if (c.store) EXPECT_EQ(r.SlotOfStoreWord(c.word), c.decoded);
    if (c.jump) EXPECT_EQ(r.JumpLength(c.word), c.decoded);
  }
  EXPECT_EQ(r.OutermostEndWord(), -2 * B);
  EXPECT_EQ(r.NestedEndWord(), -2 * B - 1);
  EXPECT_EQ(r.CallWord(kFunctionIntegral), -138);
  EXPECT_EQ(r.StoreWord(3), -100003);
  EXPECT_EQ(r.JumpWord(4), -(B + 4));
}

// Operand codes: each range's first and last code, and the code just past it.
TEST(FunctionCode, OperandCodeRanges) {
  const CodeRanges r{B};
  struct Case {
    int code;
    bool variable, derivative, reg, component;
  };
  const Case cases[] = {
      {0, false, false, false, false},       {1, true, false, false, false},
      {800, true, false, false, false},      {801, true, true, false, false},
      {B - 1, true, true, false, false},     {B, false, false, true, false},
      {2 * B - 1, false, false, true, false}, {2 * B, false, false, false, true},
      {3 * B - 1, false, false, false, true}, {3 * B, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(r.IsVariableCode(c.code), c.variable);
    EXPECT_EQ(r.IsTimeDerivativeCode(c.code), c.derivative);
    EXPECT_EQ(r.IsRegisterCode(c.code), c.reg);
    EXPECT_EQ(r.IsComponentCode(c.code), c.component);
  }
  EXPECT_EQ(TimeDerivativeCode(7), 807);
  EXPECT_EQ(VariableOfCode(807), 7);
  EXPECT_EQ(r.RegisterOfCode(r.RegisterCode(44)), 44);
  EXPECT_EQ(r.ComponentOfCode(r.ComponentCode(22501)), 22501);
  EXPECT_EQ(r.StateSlotCode(kDelaySlotKind), 3 * B);
  EXPECT_EQ(r.StateSlotCode(kStateSlotKind), 3 * B + 1000);
  EXPECT_EQ(r.StateSlotCode(kRandomSlotKind), 3 * B + 2000);
  EXPECT_EQ(r.CountOfWord(r.CountWord(6)), 6);
  EXPECT_TRUE(r.IsCountWord(r.CountWord(0)));
  EXPECT_FALSE(r.IsCountWord(-B + 1));
  EXPECT_EQ(r.NameKind(2 * B + 17), 2);
  EXPECT_EQ(r.NamePath(2 * B + 17), 17);
}

// The built-in function numbers as the descriptions' compiled code carries them.
TEST(FunctionCode, BuiltinNumbersNameTheTableEntries) {
  struct Case {
    int number;
    BuiltinFunctionNumber named;
    const char* name;
  };
  const Case cases[] = {
      {1, kFunctionSinh, "SINH"},     {19, kFunctionIdentity, "#Z"},       {21, kFunctionOld, "OLD"},
      {25, kFunctionDel, "DEL"},      {30, kFunctionTabl, "TABL#"},        {37, kFunctionLaplace, "LAPLACE"},
      {38, kFunctionIntegral, "INTEGRAL"}, {41, kFunctionSpline, "SPLINE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.named, c.number) << c.name;
    EXPECT_STREQ(BuiltinFunctionTable[c.number - 1].name, c.name);
  }
  EXPECT_EQ(kBuiltinFunctions, 41);
}

}  // namespace
}  // namespace tirmex
