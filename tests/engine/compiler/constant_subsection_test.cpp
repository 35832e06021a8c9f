// Constants, $CON: the values that the parameters get at once in VV, the parameter statement
// records of KQ, procedures whose assigned arguments become parameters, tables in constants, and the
// numbered errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

class Constants : public CompilerSession {
 protected:
  // Decodes the subsections of a description without a network (which ends with message 106).
  int Define(const std::string& subsections) {
    const int message = DecodeMessage("$$DES\n" + subsections + "$$STOP\n");
    return message == 106 ? 0 : message;
  }
  static int Slot(const char* name) {
    int top = RUNCOM.rangeTop(5), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kBackward, kSearch) == 1 ? slot : 0;
  }
  static int Code(const char* name) { return B + Slot(name) - RUNCOM.rangeStart(5) + 1; }
  static double Value(const char* name) { return VV(Code(name) - B); }
  static int Function(const char* name) {
    int top = RUNCOM.rangeTop(1), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) == 1 ? slot : 0;
  }
  static std::vector<int> Record(int k) {
    std::vector<int> words;
    for (int p = KQPOS(k); p < KQPOS(k + 1); ++p) words.push_back(KQ(p));
    return words;
  }
};

TEST_F(Constants, ValuesAndRecords) {
  ASSERT_EQ(Define("$CON:\nA=1.5k;\nB=2*A;\nC=SIN(A)+B;\nD=MAX(A,3k);\nEND;\n"), 0);
  EXPECT_EQ(Value("A"), 1500);
  EXPECT_EQ(Value("B"), 3000);
  EXPECT_DOUBLE_EQ(Value("C"), std::sin(1500.0) + 3000);
  EXPECT_EQ(Value("D"), 3000);
  EXPECT_EQ(II(Slot("A")), 0);
  // A number writes no record; B=2*A writes one with the operand A.
  ASSERT_EQ(NKQ, 3);
  EXPECT_EQ(KQPOS(1), 1);
  const std::vector<int> b = Record(1);
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(b[2], Slot("B"));
  EXPECT_EQ(b[3], Code("B"));
  EXPECT_GT(b[5], RUNCOM.NSTF);
  EXPECT_EQ(b[6], 1);
  EXPECT_EQ(b[7], Code("A"));
  // C's operands in order of first appearance; D is one direct call of the built-in MAX.
  EXPECT_EQ(Record(2)[6], 2);
  EXPECT_EQ(Record(2)[7], Code("A"));
  EXPECT_EQ(Record(2)[8], Code("B"));
  const std::vector<int> d = Record(3);
  EXPECT_EQ(d[5], 16);
  EXPECT_EQ(d[6], 2);
  EXPECT_EQ(d[7], Code("A"));
  EXPECT_EQ(KQPOS(4), KQTOP + 1);
  EXPECT_EQ(RUNCOM.namedRegisterCount, RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1);
  // A later definition of a name overwrites its value and adds a second record.
  ASSERT_EQ(Define("$CON:\nA=2;\nB=A*A;\nEND;\n$CON:\nA=3;\nB=A*A*A;\nEND;\n"), 0);
  EXPECT_EQ(Value("B"), 27);
  EXPECT_EQ(NKQ, 2);
}

TEST_F(Constants, FunctionsProceduresAndTables) {
  ASSERT_EQ(Define("$FUN:\nF(X);\nIF(X.GT.1)THEN F=X*X;\nELSE F=0;\nENDIF;\nEND;\n"
                   "$PRO:\nP(X,Y,Z);\nY=X+1;\nZ=X*2;\nEND;\n"
                   "$TAB:\nT:\n0,0,1,10,2,30;\nEND;\n"
                   "$CON:\nA=F(3);\nB=F(3)+1;\nP(A,C,D);\nE=T(1.5);\nG=T(1,0.5)*2;\nH=TABLE(0,0,1,4)(0.25);\nEND;\n"),
            0);
  EXPECT_EQ(Value("A"), 9);
  EXPECT_EQ(Value("B"), 10);
  // The procedure's assigned arguments are new parameters holding what it assigned.
  EXPECT_EQ(Value("C"), 10);
  EXPECT_EQ(Value("D"), 18);
  EXPECT_GT(Slot("P#P00001"), 0);
  EXPECT_EQ(Value("E"), 20);
  EXPECT_EQ(Value("G"), 10);
  EXPECT_EQ(Value("H"), 1);
  // The call keeps its record: the procedure itself on the arguments in order.
  const std::vector<int> call = Record(3);
  EXPECT_EQ(call[5], Function("P"));
  EXPECT_EQ(call[6], 3);
  EXPECT_EQ(call[8], Code("C"));
  // The new parameters enter the procedure as 0, whatever an earlier run left in VV.
  StartSession();
  PutDescription("$$DES\n$PRO:\nP(X,Y);\nY=Y+X;\nEND;\n$CON:\nP(2,C);\nEND;\n$$STOP\n");
  for (int k = RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 2; k <= kLiteralPoolStart - 1; ++k) VV(k) = 99;
  Decode();
  EXPECT_EQ(Value("C"), 2);
  // A procedure call that is no direct call goes through a procedure-form anonymous function.
  ASSERT_EQ(Define("$PRO:\nP(X,Y);\nY=X+1;\nEND;\n$CON:\nA=2;\nP(A*3,C);\nEND;\n"), 0);
  EXPECT_EQ(Value("C"), 7);
}

TEST_F(Constants, NumberedErrors) {
  const std::pair<const char*, int> cases[] = {
      {"G=2*D;", 301},
      {"TIME=1;", 205},
      {"PI=3;", 205},
      {"X=TIME*2;", 108},
      {"X=OMEGA;", 108},
      {"X=SHORTCIR*2;", 116},
      {"A+B=1;", 450},
      {"1A=2;", 318},
      {".5=1;", 451},
      {"%A=1;", 175},
      {"AB;", 4},
      {"ABCDEF;", 37},
      {"X=RANDOM();", 111},
      {"X=2*'TEXT';", 174},
      {"X="
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA*2;",
       206},
  };
  for (const auto& [statements, message] : cases) {
    SCOPED_TRACE(statements);
    EXPECT_EQ(Define(std::string("$CON:\n") + statements + "\nEND;\n"), message) << ERRCOM.context.Trimmed();
  }
  // A statement that the next "$" cuts off has lost the subsection's END.
  EXPECT_EQ(Define("$CON:\nA=1;\nB=2\n"), 112);
  EXPECT_EQ(Define("$CON:\nA=1\n"), 112);
  EXPECT_EQ(Define("$CON:\nA=1;\n"), 112);
  EXPECT_EQ(Define("$FUN:\nF(X);\nF=X*TIME;\nEND;\n$CON:\nA=F(2);\nEND;\n"), 111);
  EXPECT_EQ(Define("$FUN:\nF(X);\nF=X*TIME;\nEND;\n$CON:\nA=F(2)+1;\nEND;\n"), 111);
  EXPECT_EQ(Define("$PRO:\nP(X,Y);\nY=X;\nEND;\n$CON:\nB=1;\nP(2,B);\nEND;\n"), 417);
  // A full parameter statement register.
  StartSession();
  PutDescription("$$DES\n$CON:\nA=1;\nB=A*2;\nEND;\n$$STOP\n");
  KQTOP = kParameterStatementWords - 5;
  Decode();
  EXPECT_EQ(ERRCOM.messageNumber, 207);
}

}  // namespace
}  // namespace tirmex
