// Rewritings of the statement buffer: quoted texts become string registers, integral ranges the
// plain INTEGRAL call with a marked integration variable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/compiler/statement_reader.hpp"

namespace tirmex {
namespace {

// Checks two passes that rewrite the shared StatementBuffer in place: QUOSCN moves quoted texts
// into the QuotedTexts table, and INTARG flattens the ranges of INTEGRAL calls. A test writes a
// statement with Put, hands its last column to the pass, then compares the buffer and the status.
// The text table and the register names of range 5 outlive a single statement, so SetUp decodes a
// minimal description and empties the text table before each test.
class StatementRewriting : public CompilerSession {
 protected:
  void SetUp() override {
    CompilerSession::SetUp();
    StartSession();
    PutDescription("$$DES\n$NET:\nEND;\n$$STOP\n");
    ASSERT_TRUE(Decode());
    QuotedTexts = QuotedTextTable{};
  }
  static int Put(const std::string& text) {
    StatementBuffer.Blank();
    // Columns count from 1, so text[0] lands in column 1 and the returned size is also the last
    // column in use.
    for (std::size_t i = 0; i < text.size(); ++i) StatementBuffer(static_cast<int>(i + 1)) = text[i];
    return static_cast<int>(text.size());
  }
  static std::string Statement(int last) {
    return std::string(StatementBuffer.View().substr(0, static_cast<std::size_t>(last)));
  }
  static int RegisterSlot(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(5);
    return SYMSRC(name, RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1 ? position : 0;
  }
};

TEST_F(StatementRewriting, QuotedTextsBecomeStringRegisters) {
  struct Case {
    const char* before;
    const char* after;
    QuotedTextScan status;
    const char* stored;  // the first text stored
  };
  const Case cases[] = {
      {"A='ABC'", "A=STR#0001", QuotedTextScan::kReplaced, "ABC"},
      {"R1(A,B)=F(X,'A B',Y)", "R1(A,B)=F(X,STR#0001,Y)", QuotedTextScan::kReplaced, "A B"},
      {"R1(A,B)=V(A)'*2", "R1(A,B)=V(A)'*2", QuotedTextScan::kReplaced, nullptr},
      {"R1(A,B)=F('X')+G('Y',Z)", "R1(A,B)=F(STR#0001)+G(STR#0002,Z)", QuotedTextScan::kReplaced, "X"},
      {"R1(A,B)=SIN('ABC')", "R1(A,B)=SIN('ABC')", QuotedTextScan::kBuiltinArgument, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Each case expects numbering from STR#0001, so the texts of the case before must go.
    QuotedTexts = QuotedTextTable{};
    int last = Put(c.before);
    // The case with a lone quote after a closing parenthesis keeps its text yet still gives
    // kReplaced, so this status alone does not prove that a text was replaced.
    EXPECT_EQ(QUOSCN(last), c.status);
    EXPECT_EQ(Statement(last), c.after);
    if (c.stored != nullptr) EXPECT_EQ(QuotedTexts.text(1).Trimmed(), c.stored);
  }
  // The table holds 20 texts for the whole run.
  QuotedTexts = QuotedTextTable{};
  for (int i = 1; i <= 20; ++i) {
    int last = Put("A='T'");
    ASSERT_EQ(QUOSCN(last), QuotedTextScan::kReplaced);
  }
  EXPECT_EQ(Statement(10), "A=STR#0020");
  int last = Put("A='T'");
  EXPECT_EQ(QUOSCN(last), QuotedTextScan::kTableFull);

  // Texts that would make the statement longer than its buffer are refused, the buffer whole.
  QuotedTexts = QuotedTextTable{};
  std::string quotes;
  for (int i = 0; i < 10; ++i) quotes += ",''";
  // The length is 4 + (kStatementChars - 40) + 30 + 1 = kStatementChars - 5. Ten two-character
  // texts turned into eight-character registers would add 60 and overrun the buffer by 55.
  std::string longStatement = "A=F(" + std::string(kStatementChars - 40, 'X') + quotes + ")";
  last = Put(longStatement);
  EXPECT_EQ(QUOSCN(last), QuotedTextScan::kTooLong);
  EXPECT_EQ(last, static_cast<int>(longStatement.size()));
  EXPECT_EQ(Statement(last), longStatement);
}

TEST_F(StatementRewriting, IntegralRangesBecomePlainCalls) {
  int last = Put("Y=INTEGRAL(F,(X=0,1))+INTEGRAL(G,(X=A,B))");
  ERRMSG(0, 0, " ");
  INTARG(last);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  // The parentheses and the equals sign give way to blanks and a comma one for one, so last still
  // holds after INTARG.
  EXPECT_EQ(Statement(last), "Y=INTEGRAL(F, X,0,1 )+INTEGRAL(G, X,A,B )");
  const int x = RegisterSlot("X");
  ASSERT_GT(x, 0);
  EXPECT_EQ(II(x), 1);
  // An integral over TIME adds no name; the plain forms stay as written.
  const int top = RUNCOM.rangeTop(5);
  for (const char* plain :
       {"Y=INTEGRAL(F,(TIME=0,1))", "Y=INTEGRAL(F)", "Y=INTEGRAL(F,X,A,B)", "Y=MAX(INTEGRAL(F),1)"}) {
    last = Put(plain);
    INTARG(last);
    EXPECT_EQ(RUNCOM.KSTAT, kRunning) << plain;
  }
  EXPECT_EQ(RUNCOM.rangeTop(5), top);
  EXPECT_EQ(Statement(last), "Y=MAX(INTEGRAL(F),1)");
}

TEST_F(StatementRewriting, MalformedIntegralRangesGiveTheirMessages) {
  int position = 0;
  // P must be a known register name before INTARG runs: the fourth case expects 296 for it,
  // whereas the new name X was accepted in the test above.
  SYMSRC("P", RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), position, kForward, kAdd);  // a parameter
  const std::pair<const char*, int> cases[] = {
      {"Y=INTEGRAL(F,(X,0,1))", 293},
      {"Y=INTEGRAL(F,(2=0,1))", 294},
      {"Y=INTEGRAL(F,(ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG=0,1))", 295},
      {"Y=INTEGRAL(F,(P=0,1))", 296},
      {"Y=INTEGRAL(F,(X=0))", 297},
      {"Y=INTEGRAL(F,(X=0,1,2))", 297},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    ERRMSG(0, 0, " ");
    INTARG(Put(text));
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    EXPECT_EQ(ERRCOM.messageNumber, message);
  }
}

}  // namespace
}  // namespace tirmex
