#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/string_slots.hpp"
#include "model_test_support.hpp"
#include "platform/file_units.hpp"

namespace tirmex::test {
namespace {

class InterpreterTest : public ModelTest {
 protected:
  // Asks for the first and second set of derivatives by the given arguments.
  static void RequestBoth(const std::vector<int>& arguments) {
    for (int i : arguments) {
      DerivativeRequest.firstRequest(i) = 1;
      DerivativeRequest.secondRequest(i) = 1;
    }
  }
};

// f(x, y) = x * y ** 2, compiled as a function whose closing word is the store into its name.
TEST_F(InterpreterTest, ValueFirstDerivativesAndMixedColumnsTravelTogether) {
  VV(6001) = 2.0;
  int p = DefineFunction(42, 2, {2, 3, Reg(6001), -19, -17}, 0, {}, false, Store(1));
  int closing = KK(p);
  RequestBoth({1, 2});
  double f = Evaluate(42, {1, 2}, {3.0, 2.0}, 1, 1);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_DOUBLE_EQ(f, 12.0);
  EXPECT_EQ(EntryWidth(), 9);
  EXPECT_DOUBLE_EQ(Column(1, 0), 4.0);   // df/dx
  EXPECT_DOUBLE_EQ(Column(2, 0), 12.0);  // df/dy
  EXPECT_DOUBLE_EQ(Column(0, 1), 4.0);
  EXPECT_DOUBLE_EQ(Column(0, 2), 12.0);
  EXPECT_DOUBLE_EQ(Column(1, 1), 0.0);  // d2f/dx2
  EXPECT_DOUBLE_EQ(Column(1, 2), 4.0);  // d2f/dxdy = 2y
  EXPECT_DOUBLE_EQ(Column(2, 1), 4.0);
  EXPECT_DOUBLE_EQ(Column(2, 2), 6.0);  // d2f/dy2 = 2x
  // The call rewrote the requests into column numbers and gave the closing word back.
  EXPECT_EQ(DerivativeRequest.firstRequest(2), 2);
  EXPECT_EQ(DerivativeRequest.secondIndex(2), 2);
  EXPECT_EQ(KK(closing), Store(1));
  EXPECT_EQ(ERRCOM.functionDepth, -1);
}

TEST_F(InterpreterTest, ValueOnlyCallLeavesRequestListsAlone) {
  DefineFunction(42, 1, {2, 2, -17});
  DerivativeRequest.firstRequest(1) = 7;
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {5.0}), 25.0);
  EXPECT_EQ(EntryWidth(), 1);
  EXPECT_EQ(DerivativeRequest.firstRequest(1), 7);
}

// A function rewritten in place between calls (same store, same head position) is read afresh: the
// argument count and the body's end come from its head words as they now stand.
TEST_F(InterpreterTest, AFunctionRewrittenInPlaceIsReadByItsNewHead) {
  const int p = DefineFunction(42, 1, {2, 2, -17});
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {5.0}), 25.0);
  const FunctionHead head(KK, p);
  const int body = p + FunctionHead::kHeadWords;
  KK(body + 1) = 3;  // x * y
  head.TypeWord() = 2;
  EXPECT_DOUBLE_EQ(Evaluate(42, {1, 2}, {5.0, 3.0}), 15.0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  KK(body + 3) = 2;  // x * y + x, the closing word one further on
  KK(body + 4) = -15;
  KK(body + 5) = -5;
  head.ClosingWord() = body + 5;
  EXPECT_DOUBLE_EQ(Evaluate(42, {1, 2}, {5.0, 3.0}), 20.0);
  EXPECT_EQ(KK(body + 5), -5);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

// The body's words count as much as its head: a body changed in place under the same head runs as
// it now stands, and a word it can no longer run is refused as any malformed word.
TEST_F(InterpreterTest, ABodyRewrittenInPlaceUnderTheSameHeadRunsItsNewWords) {
  const int p = DefineFunction(42, 1, {2, 2, -17});
  const int body = p + FunctionHead::kHeadWords;
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {5.0}), 25.0);
  KK(body + 2) = -15;  // x + x
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {5.0}), 10.0);
  KK(body + 1) = Call(kFunctionExp);  // -EXP(x)
  KK(body + 2) = -100;
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {0.5}), -std::exp(0.5));
  KK(body + 2) = -50;  // no such word
  Evaluate(42, {1}, {0.5});
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 515);
  SetUp();
  const int q = DefineFunction(42, 1, {2, Reg(6001), -17});
  VV(6001) = 3.0;
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {2.0}), 6.0);
  KK(q + FunctionHead::kHeadWords + 1) = Reg(6002);  // another register
  VV(6002) = 7.0;
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {2.0}), 14.0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

// f(x, y) = (EXP(x / c) - 1) * y - x, a body of operands, operators and a built-in, at every shape
// of entry the callers ask for, against the closed forms of its derivatives.
TEST_F(InterpreterTest, AStraightBodyGivesItsClosedFormsAtEveryEntryShape) {
  const double c = 0.5, x = 0.3, y = 1.7;
  const double e = std::exp(x / c);
  const double f = (e - 1) * y - x, fx = y * e / c - 1, fy = e - 1, fxx = y * e / (c * c), fxy = e / c, fyy = 0.0;
  struct Case {
    std::vector<int> first, second;  // the arguments requested in each set
  };
  const Case cases[] = {{{}, {}}, {{1}, {}}, {{1, 2}, {}}, {{}, {2}}, {{2}, {1}}, {{1, 2}, {1, 2}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.first.size() << " first, " << k.second.size() << " second");
    SetUp();
    VV(6001) = c;
    VV(6002) = 1.0;
    DefineFunction(42, 2, {2, Reg(6001), -18, Call(kFunctionExp), Reg(6002), -16, 3, -17, 2, -16});
    for (int i : k.first) DerivativeRequest.firstRequest(i) = 1;
    for (int j : k.second) DerivativeRequest.secondRequest(j) = 1;
    const double v = Evaluate(42, {1, 2}, {x, y}, k.first.empty() ? 0 : 1, k.second.empty() ? 0 : 1);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning);
    EXPECT_DOUBLE_EQ(v, f);
    EXPECT_EQ(EntryWidth(), static_cast<int>((k.first.size() + 1) * (k.second.size() + 1)));
    const double d[3] = {0.0, fx, fy};
    const double dd[3][3] = {{0, 0, 0}, {0, fxx, fxy}, {0, fxy, fyy}};
    for (std::size_t i = 1; i <= k.first.size(); ++i) EXPECT_NEAR(Column(static_cast<int>(i), 0), d[k.first[i - 1]], 1e-12);
    for (std::size_t j = 1; j <= k.second.size(); ++j) {
      EXPECT_NEAR(Column(0, static_cast<int>(j)), d[k.second[j - 1]], 1e-12);
      for (std::size_t i = 1; i <= k.first.size(); ++i)
        EXPECT_NEAR(Column(static_cast<int>(i), static_cast<int>(j)), dd[k.first[i - 1]][k.second[j - 1]], 1e-12);
    }
  }
}

TEST_F(InterpreterTest, OperatorsOnTwoOperands) {
  struct Case {
    int op;
    double a, b, value;
  };
  const Case cases[] = {
      {-15, 2, 3, 5},   {-16, 2, 3, -1},  {-17, 2, 3, 6},   {-18, 3, 2, 1.5}, {-19, 4, 0.5, 2},
      {-9, 2, 1, 1},    {-9, 1, 1, -1},   {-10, 1, 1, 1},   {-11, 1, 2, 1},   {-12, 2, 2, 1},
      {-12, 3, 2, -1},  {-13, 0.1 + 0.2, 0.3, -1},          {-13, 4, 4, 1},   {-14, 4, 4, -1},
      {-6, 0, 0, -1},   {-6, 0, 0.5, 1},  {-7, 1, 0, -1},   {-7, 1, 2, 1},    {-7, -1, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    SetUp();
    DefineFunction(42, 2, {2, 3, c.op});
    RequestBoth({1, 2});
    double v = Evaluate(42, {1, 2}, {c.a, c.b}, 1, 1);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning);
    EXPECT_DOUBLE_EQ(v, c.value);
    if (c.op >= -14) {  // truth values carry no derivatives
      for (int col = 1; col < EntryWidth(); ++col) EXPECT_EQ(ValueStack(1 + col), 0.0);
    } else {
      // Against finite differences of the value.
      for (int i = 1; i <= 2; ++i) {
        double h = 1e-6;
        std::vector<double> up{c.a, c.b}, down{c.a, c.b};
        up[i - 1] += h;
        down[i - 1] -= h;
        double fd = (Evaluate(42, {1, 2}, up) - Evaluate(42, {1, 2}, down)) / (2 * h);
        RequestBoth({1, 2});
        Evaluate(42, {1, 2}, {c.a, c.b}, 1, 1);
        EXPECT_NEAR(Column(i, 0), fd, 1e-6 * (1 + std::fabs(fd)));
        EXPECT_NEAR(Column(0, i), fd, 1e-6 * (1 + std::fabs(fd)));
      }
    }
  }
}

TEST_F(InterpreterTest, NegationChangesValueAndEveryColumn) {
  DefineFunction(42, 1, {2, 2, -17, -100});
  RequestBoth({1});
  EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {3.0}, 1, 1), -9.0);
  EXPECT_DOUBLE_EQ(Column(1, 0), -6.0);
  EXPECT_DOUBLE_EQ(Column(1, 1), -2.0);
}

TEST_F(InterpreterTest, RefusedArithmetic) {
  struct Case {
    int op;
    double a, b;
    int message;
  };
  const Case cases[] = {{-18, 1.0, -0.0, 505}, {-18, 1.0, 0.0, 505}, {-19, 0.0, 2.0, 506},
                        {-19, -8.0, 1.0 / 3, 506}};
  for (const Case& c : cases) {
    SetUp();
    DefineFunction(42, 2, {2, 3, c.op});
    Evaluate(42, {1, 2}, {c.a, c.b});
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    EXPECT_EQ(ERRCOM.functionDepth, 0);
    EXPECT_EQ(ERRCOM.functionNumbers(0), 42);
  }
}

// IF (x > 0) THEN F = x ELSE F = -x ENDIF, with the conditional skip and the two jumps.
TEST_F(InterpreterTest, ConditionalSkipAndJumps) {
  VV(6001) = 0.0;
  DefineFunction(42, 1, {2, Reg(6001), -9, -20, Jump(3), 2, Store(1), Jump(3), 2, -100, Store(1), 1});
  for (double x : {2.0, -3.0}) {
    DerivativeRequest.firstRequest(1) = 1;
    EXPECT_DOUBLE_EQ(Evaluate(42, {1}, {x}, 1, 0), std::fabs(x));
    EXPECT_DOUBLE_EQ(Column(1, 0), x > 0 ? 1.0 : -1.0);
  }
}

// F(k) = F(k + 1)(x) + 1 down to the last, which returns x: the chain of nested calls.
TEST_F(InterpreterTest, CallsNestElevenDeepAndTheTwelfthIsRefused) {
  VV(6001) = 1.0;
  for (int depth : {11, 12}) {
    SetUp();
    VV(6001) = 1.0;
    std::vector<int> closings;
    for (int k = 0; k < depth; ++k)
      closings.push_back(KK(DefineFunction(42 + k, 1, {2, Call(43 + k), Reg(6001), -15})));
    closings.push_back(KK(DefineFunction(42 + depth, 1, {2})));
    double v = Evaluate(42, {1}, {5.0});
    if (depth == 11) {
      EXPECT_EQ(RUNCOM.KSTAT, kRunning);
      EXPECT_DOUBLE_EQ(v, 16.0);
    } else {
      EXPECT_EQ(ERRCOM.messageNumber, 504);
      EXPECT_EQ(ERRCOM.functionDepth, 11);
      for (int level = 0; level <= 11; ++level) EXPECT_EQ(ERRCOM.functionNumbers(level), 42 + level);
    }
    // Every body has its closing word back, after the error too.
    for (int closing : closings) EXPECT_EQ(KK(closing), -5);
  }
}

// PROC P(A, B): B = A * A;  FUNCTION G(X): P(X, Y); G = Y * 2.
TEST_F(InterpreterTest, ProcedureWritesOutputArgumentsBackWithTheirColumns) {
  VV(6001) = 2.0;
  const int P = 42, G = 43;
  DefineFunction(P, 2, {2, 2, -17, Store(3)}, 0, {0, 2, 100}, true, 0);
  DefineFunction(G, 1, {2, 3, Call(P), Store(4), 3, Reg(6001), -17}, 0, {}, false, Store(1));
  DerivativeRequest.firstRequest(1) = 1;
  EXPECT_DOUBLE_EQ(Evaluate(G, {1}, {3.0}, 1, 0), 18.0);
  EXPECT_DOUBLE_EQ(Column(1, 0), 12.0);

  // Called outermost, the procedure leaves its slots in the slot area.
  DerivativeRequest.firstRequest(1) = 1;
  Evaluate(P, {1, 2}, {4.0, 0.0}, 1, 0);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  int w = EntryWidth();
  EXPECT_DOUBLE_EQ(SlotArea((3 - 1) * w + 1), 16.0);
  EXPECT_DOUBLE_EQ(SlotArea((3 - 1) * w + 2), 8.0);
}

// F(Y, H) = INTEGRAL(X * Y, X, 0, H): the lower limit stored into X first, as the compiler does.
TEST_F(InterpreterTest, IntegralWithLeibnizTermsForTheLimits) {
  VV(6001) = 0.0;
  DefineFunction(42, 2, {Reg(6001), Store(4), 4, 2, -17, 4, Reg(6001), 3, Call(38)}, 0, {}, false, Store(1));
  RequestBoth({1, 2});
  double v = Evaluate(42, {1, 2}, {3.0, 2.0}, 1, 1);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_NEAR(v, 6.0, 1e-12);            // y h^2 / 2
  EXPECT_NEAR(Column(1, 0), 2.0, 1e-12);  // h^2 / 2
  EXPECT_NEAR(Column(2, 0), 6.0, 1e-12);  // f(h) = y h
  EXPECT_NEAR(Column(0, 1), 2.0, 1e-12);
  EXPECT_NEAR(Column(1, 2), 0.0, 1e-12);  // the limits enter with the integrand's value only

  struct Case {
    double lo, hi, value;
  };
  const Case limits[] = {{0, M_PI, 2.0}, {1, 1, 0.0}, {M_PI, 0, -2.0}};
  for (const Case& c : limits) {
    SetUp();
    DefineFunction(42, 2, {2, Store(4), 4, Call(10), 4, 2, 3, Call(38)}, 0, {}, false, Store(1));
    EXPECT_NEAR(Evaluate(42, {1, 2}, {c.lo, c.hi}), c.value, 1e-7);
  }
}

TEST_F(InterpreterTest, IntegrationVariableMustBeASlot) {
  VV(6001) = 0.0;
  DefineFunction(42, 1, {2, Reg(6001), Reg(6001), 2, Call(38)});
  Evaluate(42, {1}, {1.0});
  EXPECT_EQ(ERRCOM.messageNumber, 515);
}

TEST_F(InterpreterTest, SixthIntegralSiteIsRefused) {
  VV(6001) = 0.0;
  VV(6002) = 1.0;
  for (int sites : {5, 6}) {
    SetUp();
    VV(6001) = 0.0;
    VV(6002) = 1.0;
    std::vector<int> body;
    for (int k = 0; k < sites; ++k) {
      for (int w : {Reg(6001), Store(3), 3, 3, Reg(6001), Reg(6002), Call(38)}) body.push_back(w);
      if (k > 0) body.push_back(-15);
    }
    DefineFunction(42, 1, body);
    double v = Evaluate(42, {1}, {0.0});
    if (sites == 5) {
      EXPECT_NEAR(v, 2.5, 1e-12);
    } else {
      EXPECT_EQ(ERRCOM.messageNumber, 522);
    }
  }
}

TEST_F(InterpreterTest, DelayKeepsTheDelayedColumnsInDcAndRecordsTheReference) {
  VV(6003) = 3.0;  // the delay number, as the code reorganisation fills it
  for (int mode : {1, 2}) {
    SetUp();
    VV(6003) = 3.0;
    RUNCOM.IMODE = mode;
    DerivativeRequest.firstRequest(1) = 1;
    double v = Evaluate(25, {1, 2, 0, Reg(6003)}, {1.5, 0.2}, 1, 0);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning);
    EXPECT_DOUBLE_EQ(v, 1.5);  // outside the transient the history gives x itself
    EXPECT_EQ(DelayTrace.count, 1);
    EXPECT_EQ(DelayTrace.delayNumber(1), 3);
    EXPECT_DOUBLE_EQ(DelayTrace.columns(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(Column(1, 0), mode == 1 ? 1.0 : 0.0);
  }
  Evaluate(25, {1, 2, 0, Reg(6003)}, {1.5, 0.0});
  EXPECT_EQ(ERRCOM.messageNumber, 524);
}

TEST_F(InterpreterTest, EleventhDelayReferenceIsRefused) {
  VV(6003) = 1.0;
  std::vector<int> body;
  for (int k = 0; k < 11; ++k) {
    for (int w : {2, 2, 0, Reg(6003), Call(25)}) body.push_back(w);
    if (k > 0) body.push_back(-15);
  }
  DefineFunction(42, 1, body);
  Evaluate(42, {1}, {0.5});
  EXPECT_EQ(ERRCOM.messageNumber, 513);
}

// A table entry that refers to a register gives the derivative by that register.
TEST_F(InterpreterTest, TableFunctionDifferentiatesByReferencedRegister) {
  VV(7000) = 5.0;
  double reference = (Reg(7000) + 0.10000000149011612) * 1.0000000000000005e+200;
  int t = DefineTable({0, 1, 2, reference, 4, 9});
  KK(60) = -t;
  DefineFunction(42, 1, {Reg(6004), 2, Call(60)});
  VV(6004) = 1.0;
  DerivativeRequest.firstRequest(1) = 1;
  DerivativeRequest.extraCount = 1;
  DerivativeRequest.secondRequest(2) = Reg(7000);
  double v = Evaluate(42, {1}, {1.5}, 1, 1);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_DOUBLE_EQ(v, 4.0);             // between (0, 1) and (2, 5)
  EXPECT_DOUBLE_EQ(Column(1, 0), 2.0);  // slope
  EXPECT_DOUBLE_EQ(Column(0, 1), 0.75);  // weight of the referenced value
  EXPECT_EQ(DerivativeRequest.extraCount, 0);
}

TEST_F(InterpreterTest, TableReferencesThatNameNoTableAreRefused) {
  // TABL# with an identification number outside 0 .. 255, and one that names no table.
  Evaluate(30, {1, 2, 3}, {300, 1, 0.5});
  EXPECT_EQ(ERRCOM.messageNumber, 517);
  SetUp();
  Evaluate(30, {1, 2, 3}, {7, 1, 0.5});
  EXPECT_EQ(ERRCOM.messageNumber, 518);
  SetUp();
  Evaluate(40, {1, 2, 3}, {0.5, 3, 0});  // STEPS on function 3, which is no table
  EXPECT_EQ(ERRCOM.messageNumber, 518);
}

TEST_F(InterpreterTest, WorkAreaLimits) {
  // 500 argument slots fit while (W + 1) 500 + 1 <= 4000; 501 never.
  DefineFunction(42, 500, {2});
  std::vector<int> codes(500, 0);
  std::vector<double> x(800, 1.0);
  codes[0] = 1;
  Evaluate(42, codes, x);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  for (int i = 1; i <= 3; ++i) DerivativeRequest.firstRequest(i) = 1;  // W = 4
  Evaluate(42, codes, x, 1, 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  for (int i = 1; i <= 6; ++i) DerivativeRequest.firstRequest(i) = 1;  // W = 7
  Evaluate(42, codes, x, 1, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 503);

  SetUp();
  DefineFunction(42, 501, {2});
  codes.assign(501, 0);
  Evaluate(42, codes, x);
  EXPECT_EQ(ERRCOM.messageNumber, 516);

  SetUp();
  DefineFunction(42, 1, {2});
  Evaluate(42, {3 * B}, x);
  EXPECT_EQ(ERRCOM.messageNumber, 516);

  SetUp();
  DefineFunction(42, 0, std::vector<int>(4001, Reg(1)));
  Evaluate(42, {}, x);
  EXPECT_EQ(ERRCOM.messageNumber, 502);

  // Wide entries: the outermost slots themselves must fit, not only (W + 1) s + 1 words.
  SetUp();
  DefineFunction(42, 1, {2});
  DerivativeRequest.extraCount = 60;
  for (int i = 2; i <= 61; ++i) DerivativeRequest.firstRequest(i) = DerivativeRequest.secondRequest(i) = Reg(7000 + i);
  Evaluate(42, {1}, x, 1, 1);
  EXPECT_EQ(ERRCOM.messageNumber, 503);

  // Nested frames of 500 slots each run out of the slot area.
  SetUp();
  for (int k = 0; k < 8; ++k) {
    std::vector<int> body(500, 2);
    body.push_back(Call(43 + k));
    DefineFunction(42 + k, 500, body);
  }
  DefineFunction(50, 500, {2});
  codes.assign(500, 1);
  Evaluate(42, codes, x);
  EXPECT_EQ(ERRCOM.messageNumber, 503);
  EXPECT_EQ(ERRCOM.functionDepth, 6);
}

// Code that the compiler never writes still ends with a numbered error, inside the registers.
TEST_F(InterpreterTest, MalformedCodeIsRefused) {
  const std::vector<int> bodies[] = {
      {2, Jump(NWWCOD)},  // a jump past the register
      {-15},              // an operator without operands
      {2, -50},           // no such word
      {2, Call(999)},     // a function without a head
      {2, B},             // a placeholder left unnumbered
      {2, -2 * B - 1},    // a nested end marker with no call open
  };
  for (const std::vector<int>& body : bodies) {
    SetUp();
    DefineFunction(42, 1, body);
    Evaluate(42, {1}, {1.0});
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    EXPECT_EQ(ERRCOM.messageNumber, 515);
  }
}

TEST_F(InterpreterTest, ResultThatIsNoFiniteNumberIsRefused) {
  DefineFunction(42, 1, {2, 2, -17, 2, -17});
  Evaluate(42, {1}, {1e200});
  EXPECT_EQ(ERRCOM.messageNumber, 515);
}

TEST_F(InterpreterTest, DecodingEvaluationRunsOnTheFunctionCodeRegister) {
  KFADR(42) = 10;
  KF(10) = 14;
  KF(11) = 1;
  KF(12) = 0;
  KF(13) = 2;
  KF(14) = -5;
  for (int f = 1; f <= kBuiltinFunctions; ++f) KFADR(f) = BuiltinFunctionTable[f - 1].args;
  std::vector<double> x{7.0};
  EXPECT_DOUBLE_EQ(FUNVAL(42, std::vector<int>{1}, DecodingFunctionCode(), x, {}, 0, 0, 0), 7.0);
  EXPECT_DOUBLE_EQ(FUNVAL(13, std::vector<int>{1}, DecodingFunctionCode(), std::vector<double>{16.0}, {}, 0, 0, 0),
                   4.0);
  EXPECT_EQ(KF(14), -5);
}

// The end-of-run report names the function in which the division failed and its caller.
TEST_F(InterpreterTest, DivisionByZeroReportNamesTheChainOfFunctions) {
  AllocStringSlots(NWWCOF);
  char outer[] = "OUTER", inner[] = "INNER";
  PutStringSlot(42, outer);
  PutStringSlot(43, inner);
  DefineFunction(43, 1, {2, 2, 2, -16, -18});
  int closing = KK(DefineFunction(42, 1, {2, Call(43)}));
  Evaluate(42, {1}, {2.0});
  ASSERT_EQ(ERRCOM.messageNumber, 505);
  EXPECT_EQ(KK(closing), -5);

  OPTCOM.batch = 1;
  std::string path = ::testing::TempDir() + "/interpreter_report.txt";
  ASSERT_EQ(platform::OpenUnit(40, path, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
  int aborted = 0;
  ERRLST(40, aborted);
  platform::RewindUnit(40);
  std::string text, line;
  while (platform::ReadRecord(40, line) == 0) text += line + "\n";
  platform::CloseUnit(40, true);
  EXPECT_NE(text.find("Divide by zero"), std::string::npos) << text;
  EXPECT_NE(text.find("in $FUNCTION: INNER"), std::string::npos) << text;
  EXPECT_NE(text.find("called from $FUNCTION: OUTER"), std::string::npos) << text;
  EXPECT_NE(text.find("[FUNVAL]"), std::string::npos) << text;
}

TEST_F(InterpreterTest, ModelResetEmptiesWorkAreasChainAndTables) {
  DefineTable({0, 1, 1, 2});
  DefineFunction(42, 1, {2, Call(43)});
  DefineFunction(43, 1, {2, 2, 2, -16, -18});
  Evaluate(42, {1}, {2.0});
  ASSERT_EQ(ERRCOM.functionDepth, 1);
  ResetModelRecords(ResetKind::NextRun);
  EXPECT_EQ(ERRCOM.functionDepth, -1);
  EXPECT_EQ(ERRCOM.functionNumbers(1), 0);
  EXPECT_EQ(TableCount(), 0);
  EXPECT_EQ(ValueStack(1), 0.0);
  EXPECT_EQ(DerivativeRequest.firstCount, 0);
}


// The direct call of a component's function makes the requests FX makes (the first set by every
// variable argument) and leaves the same value, columns, request tables and chain as FUNVAL after
// those requests; the derivatives also match the closed forms of f(x, y) = (EXP(x / c) - 1) * y - x.
TEST_F(InterpreterTest, DirectCallMatchesTheRequestedCallBitForBit) {
  const double c = 0.5, x = 0.3, y = 1.7, xdot = -0.8;
  struct Case {
    std::vector<int> codes;
    bool wantFirst;
    double a, b;          // the values the codes name
    std::vector<int> at;  // per column, the argument it differentiates by (1 x, 2 y)
  };
  const Case cases[] = {
      {{1, 2}, true, x, y, {1, 2}},          {{1, 2}, false, x, y, {}},
      {{1, Reg(6003)}, true, x, y, {1}},     {{Reg(6003), 2}, true, y, y, {2}},
      {{1, 0}, true, x, 0.0, {1}},           {{801, 2}, true, xdot, y, {1, 2}},
      {{Reg(6003), Reg(6003)}, true, y, y, {}},
  };
  const std::vector<int> body{2, Reg(6001), -18, Call(kFunctionExp), Reg(6002), -16, 3, -17, 2, -16};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "codes " << k.codes[0] << ", " << k.codes[1] << " first " << k.wantFirst);
    const std::vector<double> values{x, y}, rates{xdot};
    auto define = [&] {
      SetUp();
      VV(6001) = c;
      VV(6002) = 1.0;
      VV(6003) = y;
      const int at = DefineFunction(42, 2, body);
      BeginRunTranslations();  // the code handed over as a run's
      return at;
    };
    // The reference: FUNVAL after the requests FX makes.
    define();
    for (int i = 1; i <= 2; ++i)
      DerivativeRequest.firstRequest(i) = k.wantFirst && k.codes[i - 1] >= 1 && k.codes[i - 1] < B ? 1 : 0;
    const int flag = k.at.empty() ? 0 : 1;
    const double v = FUNVAL(42, k.codes, RunFunctionCode(), values, rates, flag, 0, 0);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning);
    std::vector<double> columns;
    for (int i = 0; i <= static_cast<int>(k.at.size()); ++i) columns.push_back(Column(i, 0));
    const DerivativeRequestRecord requests = DerivativeRequest;

    const int p = define();
    DerivativeRequest.firstRequest(1) = DerivativeRequest.firstRequest(2) = 9;  // what an earlier call left
    double direct = -1.0;
    ASSERT_EQ(FUNVALDirect(42, k.codes, values, rates, k.wantFirst, direct), kDirectDone);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning);
    EXPECT_EQ(direct, v);
    EXPECT_EQ(EntryWidth(), static_cast<int>(k.at.size()) + 1);
    for (int i = 0; i <= static_cast<int>(k.at.size()); ++i) EXPECT_EQ(Column(i, 0), columns[i]) << "column " << i;
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(DerivativeRequest.firstRequest(i), requests.firstRequest(i));
      EXPECT_EQ(DerivativeRequest.secondRequest(i), requests.secondRequest(i));
    }
    for (int i = 1; i <= static_cast<int>(k.at.size()); ++i)
      EXPECT_EQ(DerivativeRequest.firstIndex(i), requests.firstIndex(i));
    EXPECT_EQ(DerivativeRequest.firstCount, requests.firstCount);
    EXPECT_EQ(DerivativeRequest.secondCount, 0);
    EXPECT_EQ(ERRCOM.functionDepth, -1);
    EXPECT_EQ(KK(KK(p)), -5);  // the closing word given back

    const double e = std::exp(k.a / c);
    EXPECT_NEAR(direct, (e - 1) * k.b - k.a, 1e-12);
    const double d[3] = {0.0, k.b * e / c - 1, e - 1};
    for (std::size_t i = 1; i <= k.at.size(); ++i) EXPECT_NEAR(Column(static_cast<int>(i), 0), d[k.at[i - 1]], 1e-12);
  }
}

// Anything but that shape of call is left to FUNVAL untouched: a procedure, a built-in, fewer or more
// codes than slots, a body with a store or a nested call, an argument code that names no value. A
// failure inside the body is reported as FUNVAL reports it.
TEST_F(InterpreterTest, DirectCallLeavesOtherCallsToTheInterpreter) {
  struct Case {
    const char* what;
    std::vector<int> body;
    std::vector<int> codes;
    bool procedure;
    int function;
  };
  const Case cases[] = {
      {"procedure", {2, 2, -17}, {1}, true, 42},
      {"built-in", {}, {1}, false, kFunctionExp},
      {"fewer codes", {2, 3, -17}, {1}, false, 42},
      {"more codes", {2, 2, -17}, {1, 2}, false, 42},
      {"store", {2, Store(3), 3, 3, -17}, {1}, false, 42},
      {"nested call", {2, Call(43)}, {1}, false, 42},
      {"register beyond the store", {2, 2, -17}, {Reg(NWWREL + 1)}, false, 42},
      {"delay slot", {2, 2, -17}, {StateSlotCode(kDelaySlotKind)}, false, 42},
      {"value beyond the array", {2, 2, -17}, {5}, false, 42},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const int arguments = k.what == std::string("fewer codes") ? 2 : 1;
    DefineFunction(43, 1, {2, 2, -15});
    const int p = k.function == 42 ? DefineFunction(42, arguments, k.body, 0, k.procedure ? std::vector<int>{0, 0} : std::vector<int>{}, k.procedure) : 0;
    const int closing = p > 0 ? std::abs(KK(p)) : 0;
    BeginRunTranslations();
    DerivativeRequest.firstRequest(1) = 7;
    ERRCOM.functionDepth = -1;
    double result = -1.0;
    EXPECT_EQ(FUNVALDirect(k.function, k.codes, std::vector<double>{2.0}, {}, true, result), kDirectNotTaken);
    EXPECT_EQ(DerivativeRequest.firstRequest(1), 7);
    EXPECT_EQ(ERRCOM.functionDepth, -1);
    EXPECT_EQ(RUNCOM.KSTAT, kRunning);
    if (closing > 0) EXPECT_EQ(KK(closing), -5);
  }
  SetUp();
  const int p = DefineFunction(42, 2, {2, 3, -18});
  BeginRunTranslations();
  double result = -1.0;
  EXPECT_EQ(FUNVALDirect(42, std::vector<int>{1, 2}, std::vector<double>{1.0, 0.0}, {}, true, result), kDirectFailed);
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 505);
  EXPECT_EQ(result, 0.0);
  EXPECT_EQ(KK(KK(p)), -5);
}

// A call made again from one site runs the shape a direct call left for it: the same value and
// column bit for bit, with and without the column, until the arguments change or the code is handed
// over anew; a body that fails goes back untouched (nothing reported) to the direct call, which
// reports it.
TEST_F(InterpreterTest, ACallMadeAgainRunsItsKeptShapeUntilTheCallChanges) {
  VV(6001) = 0.5;
  VV(6002) = 1.0;
  VV(6003) = 1.7;
  // (EXP(x / c) - 1) * y - x, y a register
  const int p = DefineFunction(42, 2, {2, Reg(6001), -18, Call(kFunctionExp), Reg(6002), -16, 3, -17, 2, -16});
  const int bodyStart = p + FunctionHead::kHeadWords;
  DefineFunction(45, 2, {2, 3, -17});
  DefineFunction(43, 2, {2, 3, -18});
  DefineFunction(44, 1, {2, Call(kFunctionLog)});
  BeginRunTranslations();
  const std::vector<int> codes{1, Reg(6003)};
  struct Outcome {
    int status;
    double value, column;
  };
  auto again = [&](const std::vector<int>& c, double x, bool first) {
    Outcome r{0, -1.0, -1.0};
    r.status = FUNVALAgain(7, 42, c, std::vector<double>{x}, {}, first, r.value);
    r.column = EntryWidth() == 2 ? Column(1, 0) : 0.0;
    return r;
  };
  auto direct = [&](double x, bool first) {
    Outcome r{0, -1.0, -1.0};
    r.status = FUNVALDirect(42, codes, std::vector<double>{x}, {}, first, r.value);
    r.column = EntryWidth() == 2 ? Column(1, 0) : 0.0;
    return r;
  };
  // The shape one direct call leaves serves calls with the column and without.
  EXPECT_EQ(again(codes, 0.3, true).status, kDirectNotTaken);  // no shape yet
  ASSERT_EQ(direct(0.3, true).status, kDirectDone);
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first);
    for (const double x : {0.1, -0.4, 0.9}) {
      const Outcome a = again(codes, x, first);
      ASSERT_EQ(a.status, kDirectDone);
      EXPECT_EQ(EntryWidth(), first ? 2 : 1);
      const Outcome d = direct(x, first);
      EXPECT_EQ(a.value, d.value);
      EXPECT_EQ(a.column, d.column);
      EXPECT_NEAR(a.value, (std::exp(x / 0.5) - 1) * 1.7 - x, 1e-12);
      if (first) EXPECT_NEAR(a.column, 1.7 * std::exp(x / 0.5) / 0.5 - 1, 1e-12);
    }
  }
  // Other argument codes, though equal, are another call.
  const std::vector<int> same = codes;
  EXPECT_EQ(again(same, 0.2, true).status, kDirectNotTaken);
  // The body rewritten, (EXP(x / c) - y) * y - x, and handed over again.
  KK(bodyStart + 4) = Reg(6003);
  BeginRunTranslations();
  EXPECT_EQ(again(codes, 0.2, true).status, kDirectNotTaken);
  ASSERT_EQ(direct(0.2, true).status, kDirectDone);
  const Outcome rewritten = again(codes, 0.2, true);
  ASSERT_EQ(rewritten.status, kDirectDone);
  EXPECT_NEAR(rewritten.value, (std::exp(0.4) - 1.7) * 1.7 - 0.2, 1e-12);
  // The head rewritten, one argument slot more, and handed over: the two codes no longer fill it.
  FunctionHead(KK, p).TypeWord() = 3;
  BeginRunTranslations();
  EXPECT_EQ(again(codes, 0.2, true).status, kDirectNotTaken);
  EXPECT_EQ(direct(0.2, true).status, kDirectNotTaken);
  FunctionHead(KK, p).TypeWord() = 2;
  BeginRunTranslations();

  // Two variable arguments: the calls without columns go quickly; one with them (three doubles an
  // entry) goes the ordinary way and leaves the shape to the calls without.
  const std::vector<int> both{1, 2};
  double product = 0.0;
  EXPECT_EQ(FUNVALAgain(10, 45, both, std::vector<double>{2.0, 3.0}, {}, false, product), kDirectNotTaken);
  ASSERT_EQ(FUNVALDirect(45, both, std::vector<double>{2.0, 3.0}, {}, false, product), kDirectDone);
  ASSERT_EQ(FUNVALAgain(10, 45, both, std::vector<double>{2.0, 5.0}, {}, false, product), kDirectDone);
  EXPECT_EQ(product, 10.0);
  EXPECT_EQ(FUNVALAgain(10, 45, both, std::vector<double>{2.0, 5.0}, {}, true, product), kDirectNotTaken);
  ASSERT_EQ(FUNVALDirect(45, both, std::vector<double>{2.0, 5.0}, {}, true, product), kDirectDone);
  EXPECT_EQ(EntryWidth(), 3);
  ASSERT_EQ(FUNVALAgain(10, 45, both, std::vector<double>{4.0, 5.0}, {}, false, product), kDirectDone);
  EXPECT_EQ(product, 20.0);
  ForgetPendingSite();

  // x / y, y a register, and LOG(x): kept at harmless values, then failing.
  const std::vector<int> quotient{1, Reg(6004)}, logarithm{1};
  struct Failing {
    const char* what;
    int function;
    const std::vector<int>& codes;
    double good, bad;
  };
  const Failing failing[] = {
      {"division by zero", 43, quotient, 1.0, 1.0}, {"log of a negative", 44, logarithm, 2.0, -1.0},
      {"not a number", 43, quotient, 1.0, 1e300}};
  for (const Failing& k : failing) {
    SCOPED_TRACE(k.what);
    VV(6004) = 2.0;
    double value = 0.0;
    RUNCOM.KSTAT = kRunning;
    ERRCOM.messageNumber = 0;
    EXPECT_EQ(FUNVALAgain(8, k.function, k.codes, std::vector<double>{k.good}, {}, true, value), kDirectNotTaken);
    ASSERT_EQ(FUNVALDirect(k.function, k.codes, std::vector<double>{k.good}, {}, true, value), kDirectDone);
    ASSERT_EQ(FUNVALAgain(8, k.function, k.codes, std::vector<double>{k.good}, {}, true, value), kDirectDone);
    VV(6004) = k.what == std::string("division by zero") ? 0.0 : k.what == std::string("not a number") ? 1e-300 : 2.0;
    EXPECT_EQ(FUNVALAgain(8, k.function, k.codes, std::vector<double>{k.bad}, {}, true, value), kDirectNotTaken);
    EXPECT_EQ(ERRCOM.messageNumber, 0);
    EXPECT_EQ(RUNCOM.KSTAT, kRunning);
    EXPECT_EQ(FUNVALDirect(k.function, k.codes, std::vector<double>{k.bad}, {}, true, value), kDirectFailed);
    EXPECT_GT(ERRCOM.messageNumber, 0);
    ForgetPendingSite();
  }
}

// Every kind of operation a kept shape runs, an operand taken with the operator after it or not,
// gives the direct call's value and column bit for bit: sums, differences, products, quotients and
// powers of slots and registers, negation, 0 for an omitted argument, EXP and another built-in.
TEST_F(InterpreterTest, EveryOperationOfAKeptShapeMatchesTheDirectCall) {
  struct Case {
    const char* what;
    std::vector<int> body;  // x is slot 2, y slot 3 (a register's value), c and d registers
  };
  const int x = 2, y = 3, c = Reg(6001), d = Reg(6002);
  const Case cases[] = {
      {"x + c, y + x", {x, c, -15, y, x, -15, -17}},
      {"c - x, x - y", {c, x, -16, x, y, -16, -18}},
      {"x * c ** y", {x, c, y, -19, -17}},
      {"-(x / d) ** c", {x, d, -18, -100, c, -19}},
      {"SQRT(x * x + c) - EXP(-x)", {x, x, -17, c, -15, Call(kFunctionSqrt), x, -100, Call(kFunctionExp), -16}},
      {"x * y - (y - c) / x", {x, y, -17, y, c, -16, x, -18, -16}},
      {"0 + x with an omitted operand", {0, x, -15, d, -17}},
  };
  const std::vector<int> codes{1, Reg(6003)};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    VV(6001) = 0.75;
    VV(6002) = -2.5;
    VV(6003) = 1.3;
    DefineFunction(42, 2, k.body);
    BeginRunTranslations();
    double value = 0.0;
    ASSERT_EQ(FUNVALAgain(9, 42, codes, std::vector<double>{0.4}, {}, false, value), kDirectNotTaken);
    ASSERT_EQ(FUNVALDirect(42, codes, std::vector<double>{0.4}, {}, false, value), kDirectDone);
    for (const bool first : {false, true}) {
      for (const double v : {0.4, 1.7, 2.9}) {
        double again = 0.0, direct = 0.0;
        ASSERT_EQ(FUNVALAgain(9, 42, codes, std::vector<double>{v}, {}, first, again), kDirectDone) << v;
        const int width = EntryWidth();
        const double column = first ? Column(1, 0) : 0.0;
        ASSERT_EQ(FUNVALDirect(42, codes, std::vector<double>{v}, {}, first, direct), kDirectDone);
        EXPECT_EQ(width, EntryWidth());
        EXPECT_EQ(again, direct) << v;
        if (first) EXPECT_EQ(column, Column(1, 0)) << v;
      }
    }
  }
}

// A body handed over as the run's code runs translated, operands taken with their operators; it
// gives what the word-by-word run gives, bit for bit, at every entry shape: columns of both sets, a
// register's column asked for, widths fixed and not. What it cannot finish is reported from its
// word as the word-by-word run reports it.
TEST_F(InterpreterTest, ATranslatedBodyGivesTheWordByWordResultAtEveryEntryShape) {
  const int x = 2, y = 3, c = Reg(6001), d = Reg(6002);
  struct Body {
    const char* what;
    std::vector<int> words;
    double x, y;
    int message;  // 0: none
  };
  const Body bodies[] = {
      {"(EXP(x / c) - 1) * y - x", {x, c, -18, Call(kFunctionExp), d, -16, y, -17, x, -16}, 0.3, 1.7, 0},
      {"x * c ** y", {x, c, y, -19, -17}, 0.3, 1.7, 0},
      {"-(x / d) + SQRT(x * x + c)", {x, d, -18, -100, x, x, -17, c, -15, Call(kFunctionSqrt), -15}, 0.3, 1.7, 0},
      {"(x > y) + (x <= c) * y", {x, y, -9, x, c, -12, y, -17, -15}, 0.3, 1.7, 0},
      {"x AND c OR y <> d", {x, c, -7, y, d, -14, -6}, 0.3, 1.7, 0},
      {"0 - x + c * c", {0, x, -16, c, c, -17, -15}, 0.3, 1.7, 0},
      {"x / (y - y)", {x, y, y, -16, -18}, 0.3, 1.7, 505},
      {"x ** y, x negative", {x, y, -19}, -0.3, 1.7, 506},
      {"LOG(x - c)", {x, c, -16, Call(kFunctionLog)}, 0.3, 1.7, -1},
      {"x * x * x * x, not finite", {x, x, -17, x, -17, x, -17}, 1e100, 1.7, 515},
  };
  struct Shape {
    std::vector<int> first, second;  // the arguments requested in each set
    bool registers;                  // c asked for in the first set, d in the second
  };
  const Shape shapes[] = {{{}, {}, false},   {{1}, {}, false},    {{1, 2}, {}, false}, {{1, 2}, {}, true},
                          {{1}, {2}, false}, {{1, 2}, {1, 2}, true}};
  struct Outcome {
    double value;
    int status, message, depth, width;
    std::vector<double> entry;
  };
  for (const Body& b : bodies) {
    for (const Shape& k : shapes) {
      SCOPED_TRACE(testing::Message() << b.what << ": " << k.first.size() << " first, " << k.second.size()
                                      << " second" << (k.registers ? ", registers" : ""));
      auto run = [&](bool translated) {
        SetUp();
        VV(6001) = 0.75;
        VV(6002) = 1.25;
        DefineFunction(42, 2, b.words);
        if (translated) BeginRunTranslations();
        for (int i : k.first) DerivativeRequest.firstRequest(i) = 1;
        for (int j : k.second) DerivativeRequest.secondRequest(j) = 1;
        if (k.registers) {
          DerivativeRequest.extraCount = 1;
          DerivativeRequest.firstRequest(3) = c;
          if (!k.second.empty()) DerivativeRequest.secondRequest(3) = d;
        }
        Outcome o;
        o.value = Evaluate(42, {1, 2}, {b.x, b.y}, k.first.empty() ? 0 : 1, k.second.empty() ? 0 : 1);
        o.status = RUNCOM.KSTAT;
        o.message = ERRCOM.messageNumber;
        o.depth = ERRCOM.functionDepth;
        o.width = EntryWidth();
        for (int w = 1; w <= o.width; ++w) o.entry.push_back(ValueStack(w));
        return o;
      };
      const Outcome word = run(false), translated = run(true);
      if (b.message == 0) {
        ASSERT_EQ(word.status, kRunning);
      } else {
        EXPECT_EQ(word.status, kErrorStatus);
        if (b.message > 0) EXPECT_EQ(word.message, b.message);
      }
      EXPECT_EQ(translated.status, word.status);
      EXPECT_EQ(translated.message, word.message);
      EXPECT_EQ(translated.depth, word.depth);
      EXPECT_EQ(translated.width, word.width);
      if (b.message != 0) continue;
      EXPECT_EQ(translated.value, word.value);
      EXPECT_EQ(translated.entry, word.entry);
    }
  }
}

// The translations and the shapes live as long as the run's code: a function rewritten and handed
// over again runs its new words at every site, and once the code is released every call is made
// word by word (the direct and quick calls decline) with the words as they then stand.
TEST_F(InterpreterTest, TranslationsLiveAsLongAsTheRunsCode) {
  VV(6001) = 2.0;
  const int p = DefineFunction(42, 1, {2, Reg(6001), -17, Reg(6001), -15});  // x * c + c
  const int bodyStart = p + FunctionHead::kHeadWords;
  const std::vector<int> codes{1};
  auto call = [&](int site, double x) {
    double value = 0.0;
    if (FUNVALAgain(site, 42, codes, std::vector<double>{x}, {}, true, value) != kDirectDone)
      EXPECT_EQ(FUNVALDirect(42, codes, std::vector<double>{x}, {}, true, value), kDirectDone);
    EXPECT_EQ(RUNCOM.KSTAT, kRunning);
    return value;
  };
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const bool product = run % 2 == 0;
    KK(bodyStart + 2) = product ? -17 : -18;  // x * c + c, then x / c + c
    BeginRunTranslations();
    for (const double x : {1.0, 3.0, 5.0})
      for (const int site : {11, 12}) EXPECT_EQ(call(site, x), (product ? x * 2.0 : x / 2.0) + 2.0);
  }
  ReleaseRunTranslations();
  KK(bodyStart + 2) = -16;  // x - c + c
  double value = 0.0;
  EXPECT_EQ(FUNVALAgain(11, 42, codes, std::vector<double>{3.0}, {}, true, value), kDirectNotTaken);
  EXPECT_EQ(FUNVALDirect(42, codes, std::vector<double>{3.0}, {}, true, value), kDirectNotTaken);
  ForgetPendingSite();
  EXPECT_EQ(Evaluate(42, {1}, {3.0}), 3.0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

}  // namespace
}  // namespace tirmex::test
