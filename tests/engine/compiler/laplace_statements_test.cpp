// Laplace transfer-function statements: the gain becomes LAPLACE's first argument, through an
// auxiliary variable where it is an expression; wrong forms are numbered errors that leave the
// statement as it was; the gain form compiles and evaluates to its first argument.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/expression_compiler.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/model/model.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// Rewrite puts one statement into the buffer, runs LAPDAT over it and returns the buffer at the
// length that LAPDAT leaves, which differs from the original once an argument is inserted.
class Laplace : public NetworkFixture {
 protected:
  std::string Rewrite(const std::string& statement, int& message) {
    NetworkScope scope = Scope();
    int length = Put(statement);
    LAPDAT(scope, 1, length);
    message = Message();
    return Buffer(length);
  }
};

TEST_F(Laplace, StatementsTakeTheirGainAsTheFirstArgument) {
  struct Case {
    const char* statement;
    const char* rewritten;
    bool auxiliary;
  };
  // Without a gain the first argument becomes 0. The single operands V#A# and %G are moved in
  // directly, while the plain name K gets an auxiliary variable just as an expression does.
  const Case cases[] = {
      {"Y=LAPLACE(N,D)", "Y=LAPLACE(0,N,D)", false},
      {"Y=V#A#*LAPLACE(N,D)", "Y=LAPLACE(V#A#,N,D)", false},
      {"Y=%G*LAPLACE(N,(D))", "Y=LAPLACE(%G,N,(D))", false},
      {"Y=2*K*LAPLACE(N,D)", "Y=LAPLACE(%#L#####1,N,D)", true},
      {"Y=LAPLACE(N,D)*(K+1)", "Y=LAPLACE(%#L#####1,N,D)", true},
      {"E1(A,0)=LAPLACE(N,D)*K", "E1(A,0)=LAPLACE(%#L#####1,N,D)", true},
      // A leading sign and an exponent's sign belong to the gain.
      {"E1(A,0)=-2E-3*LAPLACE(N,D)", "E1(A,0)=LAPLACE(%#L#####1,N,D)", true},
      // Statements without a LAPLACE value of their own are left alone.
      {"Y=MYLAPLACE(N)", "Y=MYLAPLACE(N)", false},
      {"LAPLACE(N,D)", "LAPLACE(N,D)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // Decoding the network afresh for each row keeps the auxiliary numbering at 1, which the
    // expected texts depend on.
    ASSERT_EQ(NetworkRecords("K=3; %G=V(A);"), 0);
    const int top = RUNCOM.rangeTop(3);
    int message = 0;
    EXPECT_EQ(Rewrite(c.statement, message), c.rewritten);
    ASSERT_EQ(message, 0) << ERRCOM.context.Trimmed();
    // An auxiliary variable takes exactly one new slot in range 3; a direct gain takes none. Its
    // record is found by the name without the "%" of the rewritten text.
    EXPECT_EQ(RUNCOM.rangeTop(3), top + (c.auxiliary ? 1 : 0));
    if (c.auxiliary) EXPECT_EQ(Record("#L#####1", 1)[0], 1);
  }
}

TEST_F(Laplace, WrongFormsAreNumberedErrorsAndLeaveTheStatement) {
  struct Case {
    const char* statement;
    int message;
  };
  // A sum is accepted as gain only in parentheses, so K+1 beside the product gives 62. A LAPLACE
  // that is a later term or another function's argument gives 307, factors on both sides give 42,
  // and anything but "*" after its closing parenthesis gives 61.
  const Case cases[] = {
      {"Y=LAPLACE(N,D)*K+1", 62}, {"Y=K+1*LAPLACE(N,D)", 62}, {"Y=1+LAPLACE(N,D)", 307}, {"Y=MAX(LAPLACE(N,D),1)", 307},
      {"Y=2*LAPLACE(N,D)*3", 42}, {"Y=LAPLACE(N,D)K", 61},    {"Y=LAPLACE(N,D)+1", 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(Network("K=3;"), 0);
    ResumeDecoding();
    // Both marks are taken before the rewriting and compared after it, so a refused statement
    // cannot leave an auxiliary variable behind.
    const int top = RUNCOM.rangeTop(3);
    const int kpos = KK(2);
    int message = 0;
    EXPECT_EQ(Rewrite(c.statement, message), c.statement);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(RUNCOM.rangeTop(3), top);
    EXPECT_EQ(KK(2), kpos);
  }
  EXPECT_EQ(Network("K=3;\nE1(A,0)=LAPLACE(1,2)*K+1;"), 62);
  EXPECT_EQ(ERRCOM.inputLineNumber, 4);
}

TEST_F(Laplace, TheGainFormCompilesAndEvaluatesToItsGain) {
  ASSERT_EQ(NetworkRecords("E1(A,0)=2*LAPLACE(1,1+s); %Y=LAPLACE(1,2);"), 0) << ERRCOM.messageNumber;
  // LAPLACE(1,2) was written without a gain, so the record holds three arguments, 0, 1 and 2.
  EXPECT_EQ(Record("Y", 8), (std::vector<int>{1, V("Y"), 0, 37, 3, Lit(0), Lit(1), Lit(2)}));
  const std::vector<int> e1 = Record("E1", 10);
  const std::vector<int> code = Code(e1[5]);
  ASSERT_GE(code.size(), 2u);
  // The factor 2 has become an argument, so no multiplication stands between the function's word
  // and the last word of the code.
  EXPECT_EQ(code[code.size() - 2], -137);
  EXPECT_EQ(VARCLS(137), 3);

  // The expression compiler takes the written two arguments or the gain form; code has three.
  const int first = RUNCOM.rangeTop(5) + 1;
  char own[] = "F";
  PutStringSlot(first, own);
  struct Case {
    const char* text;
    // A function rather than a vector, so that Lit is called after MACODE has compiled the text
    // and not when the table is built. The error rows have none, and the loop leaves them before
    // calling it.
    std::vector<int> (*words)();
    double value;
    int message;
  };
  const Case cases[] = {
      {"LAPLACE(4,5)",
       [] {
         return std::vector<int>{Lit(0), Lit(4), Lit(5), -137, -5};
       },
       0.0, 0},
      {"1+LAPLACE(3,4,5)", [] { return std::vector<int>{Lit(1), Lit(3), Lit(4), Lit(5), -137, -15, -5}; }, 4.0, 0},
      {"LAPLACE(4)", nullptr, 0, 306},
      {"LAPLACE(1,2,3,4)", nullptr, 0, 306},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the message of the row before, which would otherwise be read as this row's.
    ERRMSG(0, 0, " ");
    std::string text = c.text;
    int position = 1, function = 0, type = 0;
    // The new function begins at the first free word, so its body runs from BodyStart to the new
    // KFTOP.
    const int start = KFTOP + 1;
    MACODE(text, static_cast<int>(text.size()), position, first, first, function, type);
    EXPECT_EQ(Message(), c.message);
    if (c.message != 0) continue;
    std::vector<int> words;
    for (int p = FunctionHead(KF, start).BodyStart(); p <= KFTOP; ++p) words.push_back(KF(p));
    EXPECT_EQ(words, c.words());
    const double value = FUNVAL(function, std::span<const int>(), DecodingFunctionCode(), std::span<const double>(),
                                std::span<const double>(), 0, 0, 0);
    ASSERT_EQ(Message(), 0);
    // The function yields its first argument: 1+LAPLACE(3,4,5) is 1+3 = 4, and the two-argument
    // form yields its inserted gain 0.
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace tirmex
