// Functions and procedures: the records that $FUN and $PRO compile into KF, their values in the
// interpreter (IF-THEN-ELSE constructs, locals, procedure calls that return their arguments), and
// the numbered errors of wrong heads and bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/model/model.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

class FunctionDefinitions : public CompilerSession {
 protected:
  // Decodes the subsections of a description without a network (which ends with message 106).
  int Define(const std::string& subsections) {
    const int message = DecodeMessage("$$DES\n" + subsections + "$$STOP\n");
    return message == 106 ? 0 : message;
  }
  static int Function(const char* name) {
    int top = RUNCOM.rangeTop(1), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) == 1 ? slot : 0;
  }
  // The value of function f for argument values (pooled as literals), as the interpreter gives it.
  static double Value(int f, std::vector<double> arguments) {
    std::vector<int> codes;
    for (double a : arguments) {
      int reg = 0;
      INSCON(a, reg);
      codes.push_back(B + reg);
    }
    ERRMSG(0, 0, " ");
    return FUNVAL(f, codes, DecodingFunctionCode(), {}, {}, 0, 0, 0);
  }
  static std::vector<int> Words(int from, int to) {
    std::vector<int> words;
    for (int p = from; p <= to; ++p) words.push_back(KF(p));
    return words;
  }
};

TEST_F(FunctionDefinitions, FunctionRecordAndValue) {
  ASSERT_EQ(Define("$FUN:\nF(X);\nF=X*2;\nEND;\n"), 0);
  const int f = Function("F");
  ASSERT_GT(f, RUNCOM.NSTF);
  const FunctionHead head(KF, KFADR(f));
  // The last store into the function's name ends the record: its value stays on the stack.
  EXPECT_EQ(head.ArgumentCount(), 1);
  EXPECT_EQ(head.SlotKinds(), 0);
  const int E = head.ClosingWord();
  EXPECT_EQ(KF(E), -100001);
  EXPECT_EQ(E, head.Position() + 6);
  EXPECT_EQ(Value(f, {3}), 6);
  // Locals and a function without arguments; a reference to TIME flags the record.
  ASSERT_EQ(Define("$FUN:\nF(X);\nY=X+1;\nF=Y*Y;\nEND;\n$FUN:\nG;\nT=TIME;\nG=7;\nEND;\n"), 0);
  EXPECT_EQ(Value(Function("F"), {3}), 16);
  const FunctionHead g(KF, KFADR(Function("G")));
  EXPECT_EQ(g.TypeWord(), kTimeFlag);
  EXPECT_EQ(g.ArgumentCount(), 0);
  EXPECT_TRUE(g.DependsOnTime());
  EXPECT_FALSE(g.DependsOnFrequency());
  EXPECT_EQ(Value(Function("G"), {}), 7);
}

TEST_F(FunctionDefinitions, IfThenElseConstructs) {
  const char* const absolute = "$FUN:\nF(X);\nIF(X.GT.0)THEN F=X;\nELSE F=-X;\nENDIF;\nEND;\n";
  ASSERT_EQ(Define(absolute), 0);
  // The last assignment lies inside the construct: the word 1 is appended and returns slot 1.
  EXPECT_EQ(KF(FunctionHead(KF, KFADR(Function("F"))).End() - 1), 1);
  EXPECT_EQ(Value(Function("F"), {3}), 3);
  EXPECT_EQ(Value(Function("F"), {-4}), 4);

  ASSERT_EQ(Define("$FUN:\nS(X);\nIF(X.GT.0)THEN S=1;\nELSEIF(X.LT.0)THEN S=-1;\nELSE S=0;\nENDIFENDIF;\nEND;\n"), 0);
  for (const auto& [x, sign] : {std::pair{5.0, 1.0}, std::pair{-5.0, -1.0}, std::pair{0.0, 0.0}})
    EXPECT_EQ(Value(Function("S"), {x}), sign) << x;

  ASSERT_EQ(Define("$FUN:\nF(X);\nIF(X.GT.0)THEN IF(X.GT.10)THEN F=2;\nELSE F=1;\nENDIF;\nELSE F=0;\nENDIF;\n"
                   "F=F+100;\nEND;\n"),
            304);
  ASSERT_EQ(Define("$FUN:\nF(X);\nIF(X.GT.0)THEN IF(X.GT.10)THEN Y=2;\nELSE Y=1;\nENDIF;\nELSE Y=0;\nENDIF;\n"
                   "F=Y+100;\nEND;\n"),
            0);
  for (const auto& [x, value] : {std::pair{20.0, 102.0}, std::pair{5.0, 101.0}, std::pair{-1.0, 100.0}})
    EXPECT_EQ(Value(Function("F"), {x}), value) << x;

  // The slots of OLD are inserted in front of their call: the jumps keep their targets.
  ASSERT_EQ(Define("$FUN:\nF(X);\nIF(X.GT.0)THEN F=OLD(X)+10;\nELSE F=X;\nENDIF;\nEND;\n"), 0);
  const int f = Function("F");
  EXPECT_EQ(FunctionHead(KF, KFADR(f)).SlotKinds(), 2);  // one memory slot of kind 2
  EXPECT_EQ(FunctionHead(KF, KFADR(f)).SlotCount(), 2);
  EXPECT_EQ(FunctionHead(KF, KFADR(f)).TypeWord(), kTimeFlag + 1);
  // The slot's argument names the register that holds the earlier value.
  constexpr int kState = 90000;
  VV(kState) = 7;
  EXPECT_EQ(Value(f, {-2, B + kState}), -2);
  EXPECT_EQ(Value(f, {2, B + kState}), 17);
}

TEST_F(FunctionDefinitions, ProceduresReturnTheirArguments) {
  ASSERT_EQ(Define("$PRO:\nP(A,B);\nB=A*2;\nP=A+1;\nEND;\n"), 0);
  const int p = Function("P");
  const FunctionHead head(KF, KFADR(p));
  ASSERT_TRUE(head.IsProcedure());
  // One kind word per slot: 100 when the body stores into it, plus the pushes of the slot.
  EXPECT_EQ(Words(head.Position() + 3, head.Position() + 5), (std::vector<int>{100, 2, 100}));
  EXPECT_TRUE(head.Returns(0));
  EXPECT_FALSE(head.Returns(1));
  EXPECT_TRUE(head.Returns(2));
  EXPECT_EQ(head.BodyStart(), head.Position() + FunctionHead::kHeadWords + 3);
  Value(p, {3, 0});
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(SlotArea(1), 4);
  EXPECT_EQ(SlotArea(3), 6);

  // A call in a body assigns a new local through the auxiliary P#000001.
  ASSERT_EQ(Define("$PRO:\nP(A,B);\nB=A*2;\nEND;\n$FUN:\nF(X);\nP(X,Y);\nF=Y+1;\nEND;\n"), 0);
  EXPECT_EQ(Value(Function("F"), {3}), 7);
  ASSERT_EQ(
      Define("$PRO:\nP(A,B);\nB=A*2;\nEND;\n$PRO:\nQ(X,Z);\nIF(X.GT.0)THEN P(X,Y);\nELSE Y=0;\nENDIF;\nZ=Y;\nEND;\n"),
      0);
  Value(Function("Q"), {5, 0});
  EXPECT_EQ(SlotArea(3), 10);
}

TEST_F(FunctionDefinitions, WrongHeadsAndBodies) {
  const std::pair<const char*, int> cases[] = {
      {"$FUN:\nF();\nF=1;\nEND;\n", 24},
      {"$FUN:\n(X);\nEND;\n", 24},
      {"$FUN:\nF(A,A);\nF=A;\nEND;\n", 316},
      {"$FUN:\nF(F);\nF=1;\nEND;\n", 316},
      {"$FUN:\nF(A)X;\nF=A;\nEND;\n", 25},
      {"$FUN:\n1F(A);\nEND;\n", 317},
      {"$FUN:\nF(1A);\nEND;\n", 317},
      {"$FUN:\nF(A,B\n$NET:\n", 23},
      {"$FUN:\nF(A(B));\nEND;\n", 5},
      {"$FUN:\nF)A;\nEND;\n", 5},
      {"$FUN:\nSIN(X);\nEND;\n", 314},
      {"$FUN:\nF(X)\n$NET:\nEND;\n", 112},
      {"$FUN:\nF(X);\nF=X*SHORTCIRCUIT;\nEND;\n", 18},
      {"$FUN:\nF(X);\n1Y=X;\nEND;\n", 318},
      {"$FUN:\nF(X);\nIF(X.GT.0)Y=1;\nEND;\n", 54},
      {"$FUN:\nF(X);\nY.GT.1=1;\nEND;\n", 54},
      {"$FUN:\nF(X);\n=X;\nEND;\n", 5},
      {"$FUN:\nF(X);\nF=X\n$NET:\n", 112},
      {"$FUN:\nF(X);\nF=X;\n", 112},
      {"$FUN:\nF(X);\nF=X;\nABC;\n$NET:\n", 4},
      {"$FUN:\nF(X);\nIF(X.GT.0)THEN F=1;\nENDIF;\nEND;\n", 319},
      {"$FUN:\nF(X);\nIF(X.GT.0)THEN F=1;\nELSE F=2;\nENDIF ENDIF;\nEND;\n", 319},
      {"$FUN:\nF(X);\nIF(X.GT.0)THEN F=1;\nELSE F=2;\nENDIFX;\nEND;\n", 319},
      {"$FUN:\nF(X);\nIF(X.GT.0)THEN F=1;\nELSE F=2;\nELSE F=3;\nENDIF;\nEND;\n", 319},
      {"$FUN:\nF(X);\nIF(X.GT.0)THEN;\nEND;\n", 319},
      {"$FUN:\nF(X);\nIF(X.GT.0)THEN F=1;\nELSE F=2;\nEND;\n", 319},
      {"$FUN:\nF(X);\nF=F+X;\nEND;\n", 304},
      {"$FUN:\nF(X);\nF=G(X);\nEND;\n", 305},
      // A function or procedure that calls itself: its name is not defined before its END.
      {"$FUN:\nF(X);\nF=F(X-1);\nEND;\n", 305},
      {"$PRO:\nP(X,Y);\nP(X,Y);\nEND;\n", 415},
      // Procedure calls in a body.
      {"$FUN:\nG(X);\nG=X;\nEND;\n$FUN:\nF(X);\nG(X,Y);\nF=1;\nEND;\n", 416},
      {"$PRO:\nP(A,B);\nB=A;\nEND;\n$FUN:\nF(X);\nP(X);\nF=1;\nEND;\n", 306},
      {"$PRO:\nP(A,B);\nB=A;\nEND;\n$FUN:\nF(X);\nY=1;\nP(X,Y);\nF=Y;\nEND;\n", 417},
      {"$PRO:\nP(A,B);\nB=A;\nEND;\n$FUN:\nF(X);\nP(X,X);\nF=1;\nEND;\n", 417},
      {"$PRO:\nP(A,B);\nB=A;\nEND;\n$FUN:\nF(X);\nP(X,2*Y);\nF=1;\nEND;\n", 417},
      {"$PRO:\nP(A,B);\nB=A;\nEND;\n$FUN:\nF(X);\nP(X,PI);\nF=1;\nEND;\n", 417},
      {"$FUN:\nF(X);\nCALLOFNOTHING;\nEND;\n", 37},
      {"$FUN:\nF(X);\nP(X,Y;\nEND;\n", 38},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Define(text), message) << ERRCOM.context.Trimmed();
  }
}

TEST_F(FunctionDefinitions, BoundedTables) {
  // The assigned-flag table holds the result and 49 arguments; the head allows 500 arguments.
  auto head = [](int n) {
    std::string text = "$PRO:\nP(";
    for (int i = 1; i <= n; ++i) text += (i > 1 ? (i % 10 == 0 ? ",\nA" : ",A") : "A") + std::to_string(i);
    return text + ");\nA1=1;\nEND;\n";
  };
  EXPECT_EQ(Define(head(49)), 0);
  EXPECT_EQ(Define(head(50)), 220);
  EXPECT_EQ(Define(head(501)), 46);
  // Locals beyond the free part of the component-name range.
  StartSession();
  PutDescription("$$DES\n$FUN:\nF(X);\nY=1;\nZ=2;\nF=Y+Z;\nEND;\n$$STOP\n");
  RUNCOM.rangeTop(3) = RUNCOM.rangeStart(4) - 4;
  Decode();
  EXPECT_EQ(ERRCOM.messageNumber, 232);
  // A full function-and-table range.
  StartSession();
  PutDescription("$$DES\n$FUN:\nF(X);\nF=X;\nEND;\n$$STOP\n");
  RUNCOM.rangeTop(1) = RUNCOM.rangeStart(2) - 1;
  Decode();
  EXPECT_EQ(ERRCOM.messageNumber, 219);
}

}  // namespace
}  // namespace tirmex
