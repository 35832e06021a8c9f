// The expression compiler: postfix code words of expressions, operator rules, default arguments,
// numbered errors, sharing of identical functions, and the interpreter running what it compiles.
#include "engine/compiler/expression_compiler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/model.hpp"

namespace tirmex {
namespace {

// A register's code word is B plus its number, so B + 1 is the first register (TIME in the cases
// below), while small positive words such as 2 are local slots. The gap keeps the two kinds apart
// in one integer.
constexpr int B = 100000000;
// Local slots of the compiled expressions: 1 the function's own name F, then A, B and X.
constexpr int A_ = 2, B_ = 3, X_ = 4;

// Runs the compiler without a function statement around it: SetUp writes the local names F, A, B
// and X by hand, Compile appends code to KF and returns just the new words, and Lit, Reg and Call
// build the words to compare them with.
class ExpressionCompiler : public CompilerSession {
 protected:
  void SetUp() override {
    CompilerSession::SetUp();
    StartSession();
    PutDescription("$$DES\n$NET:\nEND;\n$$STOP\n");
    // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs on a
    // session that did not decode.
    ASSERT_TRUE(Decode());
    // The register "$T" through which the $TAB subsection passes table T to SPLINE and STEPS.
    int position = 0;
    // This has to come before first_ is taken: the added name raises the top of range 5, and the
    // slot it occupies would otherwise be the one given to F.
    SYMSRC("$T", RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), position, kForward, kAdd);
    // The four locals lie just above the top of range 5, which is not raised for them, so Reg does
    // not find them. The slot first_ + i has local number i + 1, which gives F 1, A 2, B 3 and X
    // 4.
    first_ = RUNCOM.rangeTop(5) + 1;
    const char* names[4] = {"F", "A", "B", "X"};
    for (int i = 0; i < 4; ++i) Name(first_ + i, names[i]);
    last_ = first_ + 3;
  }

  static void Name(int slot, const char* name) {
    char buffer[32];
    std::strcpy(buffer, name);
    PutStringSlot(slot, buffer);
  }

  // The words that RHSIDE writes for text, the end word included; message: the error, 0 for none.
  std::vector<int> Compile(const std::string& text, int* message = nullptr) {
    // Clears the error of an earlier expression. Without it, one failed case in a table would make
    // the following ones look failed too.
    ERRMSG(0, 0, " ");
    ERRCOM.context.Blank();
    // RHSIDE appends after KFTOP and Compile does not set KFTOP back, so the start is noted here
    // to return the words of this call without those of earlier ones.
    int start = KFTOP + 1;
    int position = 1;
    timeFlag_ = frequencyFlag_ = 0;
    RHSIDE(text, static_cast<int>(text.size()), position, first_, last_, 1, timeFlag_, frequencyFlag_);
    if (message != nullptr) *message = RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
    std::vector<int> words;
    for (int p = start; p <= KFTOP; ++p) words.push_back(KF(p));
    return words;
  }

  int Message(const std::string& text) {
    int message = 0;
    Compile(text, &message);
    return message;
  }

  // The code of a pooled literal value (0 when it is not pooled).
  static int Lit(double v) {
    // The comparison is exact, and a literal is found only once some expression has used it. A
    // test must therefore compile its literals before it builds a table of expected words, or the
    // 0 returned here ends up in the table.
    for (int r = LiteralPoolStart(); r <= RUNCOM.registerCount; ++r)
      if (VV(r) == v) return B + r;
    return 0;
  }
  // Searches with a copy of the range top, so a lookup leaves the range as it is. The first name
  // of range 5 gives B + 1, the third B + 3; an unknown name gives -1, which matches no register
  // code.
  static int Reg(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(5);
    return SYMSRC(name, RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1
               ? B + position - RUNCOM.rangeStart(5) + 1
               : -1;
  }
  // Function n is called by the word -(100 + n): SIN, number 10, is -110. This leaves -100 free
  // for the unary operator and the smaller magnitudes for the binary operators and the end word
  // -5.
  static int Call(int n) { return -(100 + n); }

  int first_ = 0, last_ = 0;
  int timeFlag_ = 0, frequencyFlag_ = 0;
};

TEST_F(ExpressionCompiler, TokensAndDottedOperators) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, int>> tokens;
  };
  // Each token is the text before an operator together with that operator's code. The text is
  // empty where two operators meet, as between .AND. and .NOT., and the minus of 1.5E-3 belongs to
  // the number. The plain 10 stands for .GE., whose postfix word below is -10.
  const Case cases[] = {
      {"A.GT.B+1", {{"A", kTokenGt}, {"B", kTokenPlus}, {"1", kTokenEnd}}},
      {"X.AND..NOT.Y", {{"X", kTokenAnd}, {"", kTokenNot}, {"Y", kTokenEnd}}},
      {"2**K*1.5E-3", {{"2", kTokenPower}, {"K", kTokenTimes}, {"1.5E-3", kTokenEnd}}},
      {"F(A,B);", {{"F", kTokenOpen}, {"A", kTokenComma}, {"B", kTokenClose}, {"", kTokenSemicolon}}},
      {"P.GE.Q.OR.R.NE.S", {{"P", 10}, {"Q", kTokenOr}, {"R", kTokenNe}, {"S", kTokenEnd}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // Declared outside the token loop because NXTOKN moves it past each token; the next call
    // continues from there.
    int position = 1;
    for (const auto& [item, code] : c.tokens) {
      char buffer[kTokenItemChars];
      int length = 0, got = 0, status = 0;
      NXTOKN(text, static_cast<int>(text.size()), position, buffer, length, got, status);
      EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), item);
      EXPECT_EQ(got, code);
      EXPECT_EQ(status, 0);
    }
  }
}

TEST_F(ExpressionCompiler, PreScanRewritesNodeAndBranchQuantities) {
  // A pair of nodes becomes a difference in parentheses, so that a following factor applies to
  // both terms, and an apostrophe is repeated on each of them. FV(A) stays as it is: its V is the
  // end of a longer name.
  const std::pair<const char*, const char*> cases[] = {
      {"R1(A,B)=V(N1)*2", "R1(A,B)=V#N1#*2"},
      {"E1(A,0)=V(A,B)+I(R1)", "E1(A,0)=(V#A#-V#B#)+I#R1#"},
      {"C1(A,0)=V(A,B)'*T(X)", "C1(A,0)=(V#A#'-V#B#')*T#X#"},
      {"G1(A,0)=Q(L1)'+FV(A)", "G1(A,0)=Q#L1#'+FV(A)"},
  };
  for (const auto& [before, after] : cases) {
    StatementText text(before);
    int last = static_cast<int>(std::strlen(before));
    ASSERT_TRUE(PRESCN(text, last, "VITQ"));
    EXPECT_EQ(std::string(text.View().substr(0, static_cast<std::size_t>(last))), after);
    EXPECT_EQ(text.LastNonBlank(), last);
  }
  // A rewrite that would not fit the statement buffer is refused, the buffer left whole.
  StatementText full;
  // The buffer is filled to its last character, so a rewrite has no room to grow. V(A,B) has 6
  // characters and (V#A#-V#B#) has 11, which is 5 too many.
  for (int p = 1; p <= kStatementChars; ++p) full(p) = 'A';
  const std::string reference = "+V(A,B)";
  for (std::size_t i = 0; i < reference.size(); ++i) full(kStatementChars - 10 + static_cast<int>(i)) = reference[i];
  int last = kStatementChars;
  ERRMSG(0, 0, " ");
  EXPECT_FALSE(PRESCN(full, last, "VITQ"));
  EXPECT_EQ(ERRCOM.messageNumber, 3);
  EXPECT_EQ(last, kStatementChars);
}

TEST_F(ExpressionCompiler, PostfixCodeOfOperatorsAndCalls) {
  // The calls of Lit in the table are evaluated while the table is built, before the loop compiles
  // anything; 2, 2.5 and 1 must be in the pool by then.
  Compile("2+2.5+1");  // pool the literals used below
  struct Case {
    const char* text;
    std::vector<int> words;
  };
  // Operands come before their operator and -5 ends the code: A-B-X is A B -16 X -16, that is
  // (A-B)-X. Minus and .NOT. share the word -100, which works because a condition is 1 or -1.
  // Omitted arguments are filled in so that a call finds its full number of operands: ZEROREF(A)
  // gets UPDOWN and LASTSTEP, and TABL#(A,B) a 0 in the middle.
  const std::vector<Case> cases = {
      {"-A**2", {A_, -100, Lit(2), -19, -5}},  // unary operators bind first: (-A)**2
      {"A-B-X", {A_, B_, -16, X_, -16, -5}},   // binary operators associate left
      {"A**B**X", {A_, B_, -19, X_, -19, -5}},
      {"A+B*X", {A_, B_, X_, -17, -15, -5}},
      {"(A+B)/X", {A_, B_, -15, X_, -18, -5}},
      {"A*(-B)", {A_, B_, -100, -17, -5}},
      {"+A", {A_, -5}},
      {"A.GT.-B", {A_, B_, -100, -9, -5}},
      {".NOT.(A.GT.B)", {A_, B_, -9, -100, -5}},
      {"(A.GT.B).AND.(X.LT.B)", {A_, B_, -9, X_, B_, -11, -7, -5}},
      {"A.GE.B.OR.X.LE.A", {A_, B_, -10, X_, A_, -12, -6, -5}},
      {"A.EQ.B.AND.X.NE.1", {A_, B_, -13, X_, Lit(1), -14, -7, -5}},
      {"SIN(A)+B", {A_, Call(10), B_, -15, -5}},
      {"MAX(A,B*X)", {A_, B_, X_, -17, Call(16), -5}},
      {"RANDOM()*2.5", {Call(28), Lit(2.5), -17, -5}},
      {"ZEROREF(A)", {A_, Reg("UPDOWN"), Reg("LASTSTEP"), Call(29), -5}},
      {"ZEROREF(A,B)", {A_, B_, Reg("LASTSTEP"), Call(29), -5}},
      {"DEL(A,B)", {A_, B_, 0, Call(25), -5}},
      {"TABL#(A,B)", {A_, 0, B_, Call(30), -5}},
      {"SPLINE(A,T)", {A_, Reg("$T"), B + 44, B + 44, Call(41), -5}},
      {"SPLINE(A,T,B)", {A_, Reg("$T"), B_, B + 44, Call(41), -5}},
      {"STEPS(A,T)", {A_, Reg("$T"), 0, Call(40), -5}},
      {"A*TIME+PI", {A_, B + 1, -17, Reg("PI"), -15, -5}},
      {"#", {B, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int message = 0;
    EXPECT_EQ(Compile(c.text, &message), c.words);
    EXPECT_EQ(message, 0);
  }
}

// The lower limit is compiled again in front and stored by the word -(100000 + slot), so the
// integration variable has a value before the integrand reads it. In INTEGRAL(A), A is slot 2 and
// the variable takes slot 3. That is also B's number, but B does not occur in the expression.
TEST_F(ExpressionCompiler, IntegralGetsItsDefaultsAndItsLowerLimitInFront) {
  const int start = Reg("Start#T"), stop = Reg("Stop#T");
  struct Case {
    const char* text;
    std::vector<int> words;
  };
  // Puts the literal 1 into the pool before the table below asks for its code.
  Compile("1");
  const Case cases[] = {
      // TIME becomes the integration variable: a local slot after the highest one in use.
      {"INTEGRAL(A)", {start, -100003, A_, 3, start, stop, Call(38), -5}},
      {"INTEGRAL(A,X)", {start, -100004, A_, X_, start, stop, Call(38), -5}},
      {"INTEGRAL(A,X,B)", {B_, -100004, A_, X_, B_, stop, Call(38), -5}},
      {"INTEGRAL(X*X,X,A,B)+1", {A_, -100004, X_, X_, -17, X_, A_, B_, Call(38), Lit(1), -15, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Compile(c.text), c.words);
  }
}

TEST_F(ExpressionCompiler, TimeAndFrequencyDependenceAndPooling) {
  // OLD, DEL and RANDOM set the time flag although TIME does not appear in their text.
  const std::tuple<const char*, int, int> cases[] = {
      {"A*TIME", 1, 0},   {"OMEGA*A", 0, 1},  {"FREQ+1", 0, 1}, {"OLD(A)", 1, 0},
      {"DEL(A,B)", 1, 0}, {"RANDOM()", 1, 0}, {"A+B", 0, 0},
  };
  for (const auto& [text, time, frequency] : cases) {
    SCOPED_TRACE(text);
    Compile(text);
    EXPECT_EQ(timeFlag_, time);
    EXPECT_EQ(frequencyFlag_, frequency);
  }
  const int before = RUNCOM.registerCount;
  std::vector<int> words = Compile("2.75*A+2.75");
  // The literal occurs twice but adds one register. This holds only for a value that is not yet in
  // the pool, so 2.75 must not be used earlier in this test.
  EXPECT_EQ(RUNCOM.registerCount, before + 1);
  EXPECT_EQ(words[0], words[3]);
}

TEST_F(ExpressionCompiler, WrongExpressionsGiveTheirMessages) {
  struct Case {
    std::string text;
    int message;
  };
  // .NOT.A.GT.B fails with 18 because .NOT. binds first and meets the plain value A; with
  // parentheses around the comparison it compiles. A*-B is refused although A.GT.-B is accepted.
  // SPLINE and STEPS without their table have the number 751, not the general 306 for a wrong
  // argument count.
  const std::vector<Case> cases = {
      {"A*-B", 11},
      {"A+", 9},
      {"SIN()", 306},
      {"SIN(A,B)", 306},
      {"RANDOM(A)", 306},
      {"MAX(A)", 306},
      {"A.AND.B", 18},
      {".NOT.A.GT.B", 18},
      {"A=B", 10},
      {"A;B", 10},
      {"A,B", 16},
      {"A)", 78},
      {"(A", 27},
      {"UNKNOWN+1", 303},
      {"F+1", 304},
      {"FOO(A)", 305},
      {"PWL(A,B)", 164},
      {"(A)(B)", 12},
      {"*A", 12},
      {"2(A)", 13},
      {"(A)B", 13},
      {"A.NOT.B", 17},
      {"(A,B)", 306},
      {"MAX(A,B,X)", 306},
      {"SPLINE(A)", 751},
      {"STEPS(A)", 751},
      {"DEL(A)", 306},
      {"", 12},
      {std::string(256, 'N'), 214},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Message(c.text), c.message);
  }
  // An undefined variable or function is named in the error's context.
  Message("A+UNKNOWN");
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[UNKNOWN]");
  Message("B*FOO(A)");
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[FOO]");
}

TEST_F(ExpressionCompiler, ParenthesesNestedPastTheLevelTablesAreRefused) {
  // Plain parentheses leave no code words, so 20 levels around A compile to the same two words as
  // A alone; level 21 is the first one refused.
  auto nested = [](int levels) { return std::string(levels, '(') + "A" + std::string(levels, ')'); };
  EXPECT_EQ(Compile(nested(20)), (std::vector<int>{A_, -5}));
  EXPECT_EQ(Message(nested(21)), 213);
  EXPECT_EQ(Message(nested(24)), 213);
  // Calls hold two stack entries per level; the operator stack fills first.
  std::string calls;
  // Thirteen levels are fewer than the 20 that parentheses may reach, so this refusal comes from
  // the stack entries of the calls, not from the depth.
  for (int i = 0; i < 13; ++i) calls += "SIN(";
  calls += "A" + std::string(13, ')');
  EXPECT_EQ(Message(calls), 213);
}

// Moves of code words test the room left in KF: a full register is a numbered error.
TEST_F(ExpressionCompiler, CodeMovesCheckTheRoomLeftInTheRegister) {
  const std::pair<const char*, int> cases[] = {
      {"INTEGRAL(A,X,B)", 7},  // the six words fit, the lower limit and its store do not
      {"TABL#(A,B)", 2},       // the omitted argument's word no longer fits between the two
      {"A+B", 2},
  };
  for (const auto& [text, room] : cases) {
    SCOPED_TRACE(text);
    // Set again for each case because compiling moves KFTOP. A+B needs four words (A, B, the
    // operator and the end word), so a room of 2 is too small.
    KFTOP = kFunctionCodeWords - room;
    EXPECT_EQ(Message(text), 209);
    EXPECT_LE(KFTOP, kFunctionCodeWords);
  }
  // The exact fit: INTEGRAL(A,X,B) takes eight words, the lower limit and its store included. With
  // 7 left it was refused above; with 8 it ends on the last word of the register.
  KFTOP = kFunctionCodeWords - 8;
  EXPECT_EQ(Message("INTEGRAL(A,X,B)"), 0);
  EXPECT_EQ(KFTOP, kFunctionCodeWords);
}

TEST_F(ExpressionCompiler, IdenticalAnonymousFunctionsAreShared) {
  // MACODE uses its last two parameters both ways. The first goes in as 0 for a function or -1 for
  // a procedure and comes back as the slot; the second goes in as the argument count and comes
  // back as the type word, so A*TIME with 3 gives 1003.
  auto compile = [this](const std::string& text, int argumentCount, bool procedure = false) {
    ERRMSG(0, 0, " ");
    int position = 1, function = procedure ? -1 : 0, type = argumentCount;
    MACODE(text, static_cast<int>(text.size()), position, first_, last_, function, type);
    EXPECT_EQ(RUNCOM.KSTAT, kRunning) << text;
    return std::pair<int, int>(function, type);
  };
  const int top = RUNCOM.rangeTop(1);
  auto [f1, t1] = compile("A*B+1", 3);
  EXPECT_EQ(f1, top + 1);
  EXPECT_EQ(t1, 3);
  const FunctionHead head(KF, KFADR(f1));
  EXPECT_EQ(head.ClosingWord(), head.Position() + 3 + 5);  // after three head words and five code words
  EXPECT_EQ(head.BodyStart(), head.Position() + FunctionHead::kHeadWords);
  EXPECT_FALSE(head.IsProcedure());
  EXPECT_EQ(head.TypeWord(), 3);
  EXPECT_EQ(head.ArgumentCount(), 3);
  EXPECT_EQ(head.SlotKinds(), 0);
  EXPECT_EQ(KF(head.End()), -5);
  char name[40] = {};
  GetStringSlot(f1, name);
  EXPECT_STREQ(name, "########");
  const int kfTop = KFTOP;
  auto [f2, t2] = compile("A*B+1", 3);
  EXPECT_EQ(f2, f1);
  // The second compilation leaves nothing behind: neither the code register nor the range of
  // function names has grown.
  EXPECT_EQ(KFTOP, kfTop);
  EXPECT_EQ(RUNCOM.rangeTop(1), top + 1);
  auto [f3, t3] = compile("A*TIME", 3);
  EXPECT_EQ(t3, 1003);
  EXPECT_EQ(f3, top + 2);
  // Other code, another argument count or the procedure form: no sharing.
  EXPECT_NE(compile("A*B+2", 3).first, f1);
  EXPECT_NE(compile("A*B+1", 2).first, f1);
  EXPECT_NE(compile("A*B+1", 3, true).first, f1);
  // Other functions were compiled after f3, so the search for an identical one must look further
  // back than the latest record.
  EXPECT_EQ(compile("A*TIME", 3).first, f3);
}

// The interpreter runs what the compiler writes: values and first derivatives by the arguments.
TEST_F(ExpressionCompiler, CompiledExpressionsEvaluateWithTheirDerivatives) {
  struct Case {
    const char* text;
    std::vector<double> at;  // A, B, X
    double value;
    std::vector<double> derivatives;
  };
  const double a = 2, b = 3;
  // A**B**X is (A**B)**X, so at 2, 3, 2 the value is 8 squared, 64, and the derivative by A is
  // 6*2**5 = 192. MAX passes on the derivative of its larger argument only. In the integral X is
  // bound, hence its derivative 0, and the derivative by the upper limit is the integrand there,
  // 2*2 = 4.
  const std::vector<Case> cases = {
      {"A*B+SIN(A)", {a, b, 1}, a * b + std::sin(a), {b + std::cos(a), a, 0}},
      {"-A**2", {-3, 0, 0}, 9, {-6, 0, 0}},
      {"A-B-X", {10, 3, 2}, 5, {1, -1, -1}},
      {"A**B**X", {2, 3, 2}, 64, {6 * 32, 64 * std::log(2.0) * 2, 64 * std::log(8.0)}},
      {"(A-B)/X", {7, 1, 2}, 3, {0.5, -0.5, -1.5}},
      {"A.GT.B", {3, 2, 0}, 1, {0, 0, 0}},
      {"A.GT.B", {1, 2, 0}, -1, {0, 0, 0}},
      {"(A.GT.B).AND.(X.LT.B)", {3, 2, 1}, 1, {0, 0, 0}},
      {".NOT.(A.LE.B)", {3, 2, 1}, 1, {0, 0, 0}},
      {"MAX(A,B)*X+EXP(X)", {1, 4, 0.5}, 2 + std::exp(0.5), {0, 0.5, 4 + std::exp(0.5)}},
      {"INTEGRAL(X*X,X,A,B)", {0, 2, 0}, 8.0 / 3, {0, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ERRMSG(0, 0, " ");
    int position = 1, function = 0, type = 3;
    std::string text = c.text;
    MACODE(text, static_cast<int>(text.size()), position, first_, last_, function, type);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning);
    // Asks for the first derivative by each of the three arguments; this has to be set before
    // FUNVAL runs.
    for (int i = 1; i <= 3; ++i) DerivativeRequest.firstRequest(i) = 1;
    // Without the offset B these codes are not registers but positions in c.at, so the arguments
    // A, B and X take its three values in order.
    const int codes[3] = {1, 2, 3};
    double value = FUNVAL(function, codes, DecodingFunctionCode(), c.at, std::span<const double>(), 1, 0, 0);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
    EXPECT_NEAR(value, c.value, 1e-9);
    // The derivative by argument i is read from place 1 + i of the value stack, so this loop must
    // come before any other evaluation reuses the stack.
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(ValueStack(1 + i), c.derivatives[static_cast<std::size_t>(i - 1)], 1e-6) << i;
  }
}

}  // namespace
}  // namespace tirmex
