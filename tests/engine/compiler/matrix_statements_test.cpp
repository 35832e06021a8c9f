// Matrices of the network: one element statement per element, element references, updates of
// matrices read from files, and the numbered errors of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/model/model.hpp"
#include "matrix_session.hpp"

namespace tirmex {
namespace {

class MatrixStatements : public MatrixSession {
 protected:
  // The network's records as its decoders leave them, before the model expansion.
  int Network(const std::string& statements) { return DecodeRecords("$NET:\n" + statements + "\nEND;\n"); }
};

TEST_F(MatrixStatements, AListBecomesOneStatementPerElement) {
  ASSERT_EQ(Network("MAT(Z)(2,5);\nR1=5;\nMAT(A)(2,2)=(1,-2,R1,3);"), 0);
  const MatrixTableRecord& T = MatrixTable;
  ASSERT_EQ(T.NMAT, 2);
  EXPECT_EQ(T.NMATEL, 14);
  EXPECT_EQ(Record("__000001", 3), (std::vector<int>{10, C("__000001"), Lit(0)}));
  EXPECT_EQ(Record("__000010", 3), (std::vector<int>{10, C("__000010"), Lit(0)}));
  EXPECT_EQ(Record("__000011", 3), (std::vector<int>{10, C("__000011"), Lit(1)}));
  EXPECT_EQ(Record("__000012", 3), (std::vector<int>{10, C("__000012"), Lit(-2)}));
  EXPECT_EQ(Arguments("__000013"), (std::vector<int>{C("R1")}));
  EXPECT_EQ(Record("__000014", 3), (std::vector<int>{10, C("__000014"), Lit(3)}));
  EXPECT_EQ(T.MATFST(2).Str(), "__000011");
  EXPECT_EQ(T.MATADR(2), C("__000011"));
  EXPECT_EQ(T.MATEXP(2), C("__000011"));
  EXPECT_EQ(T.MATADR(1), C("__000001"));
  EXPECT_EQ(T.MATKND(2), kMatrixPlain);
  EXPECT_EQ(T.MATCTX(2), 0);
  EXPECT_EQ(T.MATOK(2), 1);
  EXPECT_EQ(T.MATRHS(2), 0);
}

TEST_F(MatrixStatements, ValuesFromAFileAndFromAnExpression) {
  WriteFile("m.dat", "1 2 3\n4k 5 6\n");
  ASSERT_EQ(Network("MAT(F)(2,3)=<m.dat>;\nMAT(A)(2,2)=(1,2,3,4);\nMAT(B)(2,2)=(5,6,7,8);\nMAT(C)(2,2)=A*B;"), 0);
  const MatrixTableRecord& T = MatrixTable;
  EXPECT_EQ(Record("__000004", 3), (std::vector<int>{10, C("__000004"), Lit(4000)}));
  EXPECT_EQ(T.MATINF(1), 1);
  // C's element (1,1) holds the expression over the first elements of A and B.
  EXPECT_EQ(Arguments("__000015"), (std::vector<int>{C("__000007"), C("__000011")}));
  EXPECT_EQ(Record("__000016", 3), (std::vector<int>{10, C("__000016"), Lit(0)}));
  EXPECT_EQ(Slot3("__000019"), 0);
  EXPECT_EQ(T.MATRHS(4), 1);
  EXPECT_EQ(T.MATFST(4).Str(), "__000015");
  EXPECT_EQ(T.MATADR(4), C("__000015"));
  EXPECT_EQ(T.MATEXP(4), C("__000015"));
}

TEST_F(MatrixStatements, InternalMatricesKeepTheirVariablesTogether) {
  ASSERT_EQ(Network("MAT(%P)(2,1)=(V(N1),V(N2));\nMAT(%Q)(2,1)=%P';\nR1(N1,0)=1;"), 0);
  const MatrixTableRecord& T = MatrixTable;
  // The elements' variables come before the nodes that their values name.
  EXPECT_EQ(V("__00002"), V("__00001") + 1);
  EXPECT_GT(V("N1"), V("__00002"));
  EXPECT_EQ(T.MATADR(1), V("__00001"));
  EXPECT_EQ(T.MATKND(1), kMatrixInternal);
  EXPECT_EQ(T.MATFST(1).Str(), "__00001");
  EXPECT_EQ(Record("__00001", 2), (std::vector<int>{1, V("__00001")}));
  // Q = P': the element (1,1) of Q is the time derivative of P's first variable.
  EXPECT_EQ(T.MATADR(2), V("__00003"));
  EXPECT_EQ(Record("__00003", 2), (std::vector<int>{1, V("__00003")}));
  EXPECT_EQ(Branch("__00003").Argument(1), V("__00001") + 800);
}

// The names of an internal matrix's variables hold five digits of the element numbers.
TEST_F(MatrixStatements, InternalElementNumbersStayWithinTheirNames) {
  for (const auto& [numbered, message] : {std::pair{99997, 0}, std::pair{99998, 278}}) {
    SCOPED_TRACE(numbered);
    Start();
    for (int c = 5; c <= 7; ++c) CONTXT(c) = "NET"[c - 5];
    MatrixTable.NMATEL = numbered;
    NetworkScope scope;
    scope.KPOS = KK(2) + 1;
    scope.COMPFST = RUNCOM.rangeTop(3) + 1;
    scope.SYSFST = RUNCOM.range4Start;
    scope.LOCEND = RUNCOM.rangeTop(5);
    int newLength = 0;
    EXPECT_TRUE(NETMAT(Put("MAT(%P)(1,2)"), newLength, scope));
    EXPECT_EQ(Message(), message);
    if (message == 0) {
      EXPECT_EQ(MatrixTable.MATFST(1).Str(), "__99998");
      EXPECT_EQ(V("__99999"), V("__99998") + 1);
    }
  }
}

TEST_F(MatrixStatements, ElementReferencesOnTheRightSide) {
  ASSERT_EQ(Network("MAT(A)(2,2)=(1,2,3,4);\nX=A.(2,1)+1;\nMAT(%B)(1,2);\n%Y=%B.(1,2)*2;"), 0);
  EXPECT_EQ(Arguments("X"), (std::vector<int>{C("__000003")}));
  EXPECT_EQ(Branch("Y").Argument(1), V("__00006"));
  struct Case {
    const char* reference;
    int message;
  };
  const Case cases[] = {
      {"A.(3,1)", 497}, {"A.(1,3)", 498}, {"A.(1)", 491},     {"A.(1,2,1)", 489}, {"A.(0,1)", 497},
      {"A.(1,0)", 498}, {"A.(x,1)", 490}, {"A.(1+1,2)", 488}, {"Q.(1,1)", 492},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(Network(std::string("MAT(A)(2,2);\nX=") + c.reference + "*2;"), c.message);
  }
  EXPECT_EQ(ERRCOM.context.Str(), "[Q]");
}

TEST_F(MatrixStatements, DefinitionErrors) {
  struct Case {
    const char* statements;
    int message;
  };
  const Case cases[] = {
      {"MAT(A)(2,2)=(1,2,3);", 481},           {"MAT(A)(2,2)=(1,2,3,4,5);", 481},     {"MAT(A)(2,2)=(1,2*3,4,5);", 199},
      {"MAT(A)(2,2)=(1,,3,4);", 199},          {"MAT(A)(2,2)=(1,2,3,UNKNOWN);", 313}, {"MAT(A)(0,3);", 495},
      {"MAT(A)(1,1);\nMAT(A)(2,2);", 269},     {"MAT(A)(2,2)=<none.dat>;", 147},      {"MAT(A)(2,2)=B*C;", 492},
      {"MAT(A)(2,2);\nMAT(C)(2,2)=A+3;", 493},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(Network(c.statements), c.message);
  }
}

TEST_F(MatrixStatements, UpdatesOfMatricesReadFromFiles) {
  WriteFile("m.dat", "1 2 3 4\n");
  ASSERT_EQ(Network("MAT(MATRXA)(2,2)=<m.dat>;\nMATRXA.(1,2)=7;\nMATRXA.(2,2)=8;\nR1(A,0)=1;"), 0);
  // The update is a second definition of the element, with the first one's code.
  EXPECT_EQ(Record("__000002", 3), (std::vector<int>{10, MatrixTable.MATADR(1) + 1, Lit(7)}));
  EXPECT_LT(II(Slot3("__000002")), 0);
  EXPECT_EQ(Record("__000004", 3)[2], Lit(8));
  struct Case {
    const char* statements;
    int message;
  };
  const Case cases[] = {
      {"MAT(MATRXB)(2,2);\nMATRXB.(1,2)=7;", 275},
      {"MAT(MATRXA)(2,2)=<m.dat>;\nR9=1;\nMATRXA.(1,2)=7;", 276},
      {"MAT(MATRXA)(2,2)=<m.dat>;\nMAT(MATRXB)(2,2)=<m.dat>;\nMATRXA.(1,2)=7;", 276},
      {"MAT(MATRXA)(2,2)=<m.dat>;\nNOMATX.(1,2)=7;", 274},
      // A short name updates as a long one does.
      {"MAT(B)(2,2);\nB.(1,2)=7;", 275},
      {"MAT(A)(2,2)=<m.dat>;\nR9=1;\nA.(1,2)=7;", 276},
      {"MAT(A)(2,2)=<m.dat>;\nNO.(1,2)=7;", 274},
      {"MAT(A)(2,2)=<m.dat>;\nA.(1,2)=7;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(Network(c.statements), c.message);
  }
}

TEST_F(MatrixStatements, ReferencesByWhereTheElementsLive) {
  Start();
  const int k = RegisterMatrix("P", 2, 2, {1, 2, 3, 4});
  int newLast = 0;
  int last = Put("X=P.(2,1)+P.(1,2)");
  ASSERT_EQ(MATELE(StatementBuffer, 1, last, newLast, 0), 1);
  EXPECT_EQ(Statement(newLast), "X=__000003+__000002");
  EXPECT_EQ(Register(k, 2, 1), RegisterCodeOf("__000003") - B);
  // A plain matrix of the network is named by its element numbers; an internal one through the
  // component list, which does not exist before the expansion.
  MatrixTable.NMAT = 3;
  MatrixTable.MATNAM(2) = "N";
  MatrixTable.MATCTX(2) = 0;
  MatrixTable.MATADR(2) = 2 * B + 1;
  MatrixTable.MATROW(2) = MatrixTable.MATCOL(2) = 2;
  MatrixTable.MATFST(2) = "__000011";
  MatrixTable.MATNAM(3) = "I";
  MatrixTable.MATCTX(3) = 0;
  MatrixTable.MATADR(3) = 1;
  MatrixTable.MATKND(3) = kMatrixInternal;
  MatrixTable.MATROW(3) = MatrixTable.MATCOL(3) = 2;
  MatrixTable.MATFST(3) = "__00015";
  last = Put("N.(2,2)=1");
  ASSERT_EQ(MATELE(StatementBuffer, 1, last, newLast, 0), 1);
  EXPECT_EQ(Statement(newLast), "__000014=1");
  last = Put("%Z=%I.(1,1)");
  EXPECT_EQ(MATELE(StatementBuffer, 1, last, newLast, 0), 0);
  EXPECT_EQ(Message(), 492);
  EXPECT_EQ(Statement(last), "%Z=%I.(1,1)");
}

// $CON: every element is a parameter of the register-name range.
TEST_F(MatrixStatements, ConstantMatricesArePlainParameters) {
  Start();
  const int p = ++RUNCOM.rangeTop(5);
  Name(p, "P");
  VV(p - RUNCOM.rangeStart(5) + 1) = 3;
  WriteFile("m.dat", "1 2 3 4\n");
  struct Case {
    const char* statement;
    std::vector<double> values;
    int message;
  };
  const Case cases[] = {
      {"MAT(B)(1,2)=(P,-P)", {3, -3}, 0}, {"MAT(B)(1,3)=(1.5,-2,+P)", {1.5, -2, 3}, 0},
      {"MAT(B)(2,2)", {0, 0, 0, 0}, 0},   {"MAT(B)(2,2)=<m.dat>", {1, 2, 3, 4}, 0},
      {"MAT(B)(1,2)=(P,Q)", {}, 313},     {"MAT(B)(1,2)=(P,1,2)", {}, 481},
      {"MAT(B)(1,2)=(P)", {}, 481},       {"MAT(B)(1,2)=(1,2*P)", {}, 480},
      {"MAT(%B)(1,2)", {}, 496},          {"MAT(B)(0,3)", {}, 495},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ERRMSG(0, 0, " ");
    const int top = RUNCOM.rangeTop(5);
    MatrixTable = MatrixTableRecord{};
    int newLength = -1, adr = 0;
    EXPECT_EQ(PARMAT(Put(c.statement), newLength, adr), 1);
    EXPECT_EQ(Message(), c.message);
    if (c.message == 0) {
      EXPECT_EQ(newLength, 0);
      EXPECT_EQ(adr, B + top - RUNCOM.rangeStart(5) + 2);
      EXPECT_EQ(MatrixTable.MATADR(1), adr);
      EXPECT_EQ(MatrixTable.MATEXP(1), adr);
      EXPECT_EQ(MatrixTable.MATFST(1).Str(), "__000001");
      EXPECT_EQ(RegisterCodeOf("__000001"), adr);
      std::vector<double> values;
      for (std::size_t i = 0; i < c.values.size(); ++i) values.push_back(VV(adr - B + static_cast<int>(i)));
      EXPECT_EQ(values, c.values);
    }
    RUNCOM.rangeTop(5) = top;
  }
  ERRMSG(0, 0, " ");
  int newLength = 0, adr = 0;
  EXPECT_EQ(PARMAT(Put("X=P*2"), newLength, adr), 0);
  EXPECT_EQ(adr, 0);
}

// C=A*B in $CON: the statement is rewritten over the first elements, checked, evaluated, and its
// result becomes the values of C's parameters.
TEST_F(MatrixStatements, ConstantMatrixExpressionsAreEvaluated) {
  Start();
  int newLength = 0, adr = 0;
  ASSERT_EQ(PARMAT(Put("MAT(A)(2,3)=(1,2,3,4,5,6)"), newLength, adr), 1);
  ASSERT_EQ(PARMAT(Put("MAT(B)(3,2)=(7,8,9,10,11,12)"), newLength, adr), 1);
  const std::string statement = "MAT(C)(2,2)=A*B";
  ASSERT_EQ(PARMAT(Put(statement), newLength, adr), 1);
  ASSERT_EQ(Message(), 0);
  EXPECT_EQ(Statement(newLength), "__000013=__000001*__000007");
  // Compiled as the $CON decoder compiles it: the left side, then the operands.
  const int first = RUNCOM.rangeTop(5) + 1;
  Name(first, "__000013");
  Name(first + 1, "__000001");
  Name(first + 2, "__000007");
  int position = 10, function = 0, type = 3;
  MACODE(StatementBuffer.View(), newLength, position, first, first + 2, function, type);
  ASSERT_EQ(Message(), 0);
  const std::vector<int> operands = {MatrixTable.MATADR(1), MatrixTable.MATADR(2)};
  int elements = 0, depth = 0;
  ASSERT_EQ(MATERR(function, operands, DecodingFunctionCode(), elements, depth), 0);
  MatrixTable.MATMEL(3) = elements;
  ASSERT_EQ(MATFUN(3, KFADR(function), operands, DecodingFunctionCode(), {}, {}, 0, 0, 0, {}), 1);
  for (int i = 1; i <= 4; ++i) VV(adr - B + i - 1) = ValueStack(i);
  EXPECT_EQ((std::vector<double>{VV(adr - B), VV(adr - B + 1), VV(adr - B + 2), VV(adr - B + 3)}),
            (std::vector<double>{58, 64, 139, 154}));
}

// The whole subsection $CON: matrix statements, expressions over them and element references, as
// the description reads them.
TEST_F(MatrixStatements, ConstantSubsectionEvaluatesMatrixExpressions) {
  auto value = [](const std::string& name) { return VV(RegisterCodeOf(name) - B); };
  ASSERT_EQ(DecodeMessage("$$DES\n$CON:\nP=6;\nMAT(A)(2,3)=(1,2,3,4,5,-P);\nMAT(B)(3,2)=(7,8,9,10,11,12);\n"
                          "MAT(D)(2,2)=(1,1,1,1);\nMAT(C)(2,2)=A*B-D;\nX=C.(2,2)+1;\nEND;\n$NET:\nEND;\n$$STOP\n"),
            0);
  // C = A x B - D, with A(2,3) = -P.
  EXPECT_EQ((std::vector<double>{value("__000017"), value("__000018"), value("__000019"), value("__000020")}),
            (std::vector<double>{57, 63, 6, 9}));
  EXPECT_EQ(value("X"), 10);
  const MatrixTableRecord& T = MatrixTable;
  ASSERT_EQ(T.NMAT, 4);
  EXPECT_EQ(T.MATRHS(4), 1);
  EXPECT_EQ(T.MATMEL(4), 6);
  EXPECT_EQ(T.MATDEP(4), 2);
  EXPECT_EQ(T.MAXMEL, 6);
  EXPECT_EQ(T.MAXDEP, 2);
  // The element that follows P has a parameter record of its own (the factor DOWN for the sign);
  // the expression of C one over its operands, and X one over C's element.
  ASSERT_EQ(NKQ, 3);
  const int p = KQPOS(1);
  EXPECT_EQ(KQPOS(2), p + 8);
  EXPECT_EQ((std::vector<int>{KQ(p + 3), KQ(p + 4), KQ(p + 5), KQ(p + 6), KQ(p + 7)}),
            (std::vector<int>{RegisterCodeOf("__000006"), B + 21, 19, 1, RegisterCodeOf("P")}));
  const int c = KQPOS(2);
  EXPECT_EQ(KQ(c + 3), T.MATADR(4));
  EXPECT_EQ((std::vector<int>{KQ(c + 6), KQ(c + 7), KQ(c + 8), KQ(c + 9)}),
            (std::vector<int>{3, T.MATADR(1), T.MATADR(2), T.MATADR(3)}));
  EXPECT_EQ(KQ(KQPOS(3) + 7), RegisterCodeOf("__000020"));

  struct Case {
    std::string statements;
    int message;
  };
  const Case cases[] = {
      {"MAT(C)(3,3)=A*B;", 575},
      {"MAT(C)(2,2)=A+B;", 482},
      {"MAT(C)(2,2)=A*A;", 483},
      {"MAT(C)(2,3)=A*2;", 493},
      {"MAT(C)(2,3)=F(A);", 485},
      {"MAT(C)(2,3)=A+Z;", 492},
      {"MAT(C)(2,2)=(1,2,3,4);\nY=C.(0,1);", 497},
      {"MAT(C)(2,2)=(1,2,3,4);\nY=C.(1,0);", 498},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statements);
    EXPECT_EQ(DecodeMessage("$$DES\n$CON:\nMAT(A)(2,3)=(1,2,3,4,5,6);\nMAT(B)(3,2)=(7,8,9,10,11,12);\n" + k.statements +
                            "\nEND;\n$NET:\nEND;\n$$STOP\n"),
              k.message);
  }
}

}  // namespace
}  // namespace tirmex
