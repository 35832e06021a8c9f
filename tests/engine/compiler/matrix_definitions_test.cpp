// The head of a matrix definition, matrix files and the rewriting of matrix expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "matrix_session.hpp"

namespace tirmex {
namespace {

// Define and Values both put a statement into the buffer and run MATDEF on it; the first returns
// what MATDEF reports of the head, the second the element values. Neither clears MatrixTable or
// the last message, so a test that runs several statements must do so itself.
class MatrixDefinitions : public MatrixSession {
 protected:
  struct Head {
    int result = 0, nel = 0, internal = 0, rhs = 0, pos = 0;
  };
  Head Define(const std::string& statement, int ctx = 0) {
    Head h;
    const int last = Put(statement);
    // One static object serves all calls, so values of an earlier statement may still be in it.
    static MatrixValues values;
    h.result = MATDEF(values, ctx, h.pos, last, h.nel, h.internal, h.rhs);
    return h;
  }
  std::vector<double> Values(const std::string& statement, int& message) {
    static MatrixValues values;
    int pos = 0, nel = 0, internal = 0, rhs = 0;
    const int last = Put(statement);
    MATDEF(values, 0, pos, last, nel, internal, rhs);
    message = Message();
    std::vector<double> v;
    // Elements count from 1, and nel is the number of rows times columns that MATDEF worked out.
    for (int i = 1; i <= nel; ++i) v.push_back(values(i));
    return v;
  }
};

TEST_F(MatrixDefinitions, HeadsAndTheirErrors) {
  struct Case {
    const char* statement;
    // With result 0 only the message is compared. The field rhs is 1 when a list or an expression
    // follows "=", and listOrExpression tells them apart, 0 for a list.
    int result, nel, internal, rhs, listOrExpression, message;
  };
  // An opening parenthesis does not decide the kind: (1,-2,R1,3) is a list, while (B+C)*D is an
  // expression. MATRIX=5 and MAT(A)=5 give result 0 without a message, as they are no matrix
  // definitions. A size of 70 by 70, 4900 elements, is refused.
  const Case cases[] = {
      {"MAT(A)(2,3)", 1, 6, 0, 0, 0, 0},
      {"MAT(%A)(1,1)", 1, 1, 1, 0, 0, 0},
      {"MAT(A)(2,2)=(1,-2,R1,3)", 1, 4, 0, 1, 0, 0},
      {"MAT(A)(2,2)=(-1,2,3,4)", 1, 4, 0, 1, 0, 0},
      {"MAT(A)(2,2)=B*C", 1, 4, 0, 1, 1, 0},
      {"MAT(A)(2,2)=(B+C)*D", 1, 4, 0, 1, 1, 0},
      {"MATRIX=5", 0, 0, 0, 0, 0, 0},
      {"MAT(A)=5", 0, 0, 0, 0, 0, 0},
      {"MAT(A)(2,3,4)", 0, 0, 0, 0, 0, 196},
      {"MAT(A)(2)", 0, 0, 0, 0, 0, 196},
      {"MAT(A)(2.5,3)", 0, 0, 0, 0, 0, 195},
      {"MAT(A)(2,B)", 0, 0, 0, 0, 0, 195},
      {"MAT(A)(2,)", 0, 0, 0, 0, 0, 197},
      {"MAT(A)(2*3,1)", 0, 0, 0, 0, 0, 197},
      {"MAT(A)(2,3)X", 0, 0, 0, 0, 0, 197},
      {"MAT(A)(2,3)+", 0, 0, 0, 0, 0, 198},
      {"MAT(A)(70,70)", 0, 0, 0, 0, 0, 278},
      {"MAT(A)(20000,20000)", 0, 0, 0, 0, 0, 278},
      {"MAT(A)(2,2)=(1,2", 0, 0, 0, 0, 0, 27},
      {"MAT(ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456)(1,1)", 0, 0, 0, 0, 0, 206},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ERRMSG(0, 0, " ");
    // The rows reuse the name A, which would be refused as a duplicate if the table kept it; an
    // empty table also puts each new matrix at entry 1.
    MatrixTable = MatrixTableRecord{};
    const Head h = Define(c.statement);
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(h.result, c.result);
    if (c.result == 0) continue;
    EXPECT_EQ(h.nel, c.nel);
    EXPECT_EQ(h.internal, c.internal);
    EXPECT_EQ(h.rhs, c.rhs);
    EXPECT_EQ(MatrixTable.MATRHS(1), c.listOrExpression);
    if (c.rhs == 1) {
      // The position is left just after the "=", where the reading of the right side goes on.
      EXPECT_EQ(TextAt(StatementBuffer.View(), h.pos - 1), '=');
    }
  }
  // The name is kept without its "%"; the context of a name error shows it.
  MatrixTable = MatrixTableRecord{};
  ERRMSG(0, 0, " ");
  Define("MAT(%XY)(1,2)");
  EXPECT_EQ(MatrixTable.MATNAM(1).Str(), "XY");
  EXPECT_EQ(MatrixTable.MATKND(1), kMatrixInternal);
  Define("MAT(%XY)(1,2)");
  EXPECT_EQ(Message(), 269);
  EXPECT_EQ(ERRCOM.context.Str(), "[%XY]");
}

TEST_F(MatrixDefinitions, NamesClashInTheirContextAndWithConstants) {
  struct Case {
    // The same name is defined once in each context, and the message is that of the second
    // definition. Contexts 0 and 7000 keep their names apart, but -1 clashes with either,
    // whichever comes first.
    int firstContext, secondContext, message;
  };
  const Case cases[] = {
      {0, 0, 269},                         // twice in the network
      {7000, 7000, 269},                   // twice in one model
      {7000, 7001, 0},                     // in two models
      {0, 7000, 0},                        // in the network and in a model
      {-1, 0, 269},                        // first defined in $CON: clashes everywhere
      {-1, 2, 269},      {7000, -1, 269},  // $CON after a model
      {2, 3, 0},                           // two post-processing sections
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstContext) + " " + std::to_string(c.secondContext));
    ERRMSG(0, 0, " ");
    MatrixTable = MatrixTableRecord{};
    // The first definition must succeed, otherwise a message could come from it and not from the
    // clash.
    EXPECT_EQ(Define("MAT(A)(1,1)", c.firstContext).result, 1);
    Define("MAT(A)(1,1)", c.secondContext);
    EXPECT_EQ(Message(), c.message);
  }
}

TEST_F(MatrixDefinitions, TheHundredAndFirstMatrixIsRefused) {
  Start();
  // Every matrix has a single element and its own name, so neither size nor a duplicate can stop
  // the loop before the table is full.
  for (int k = 1; k <= NWWMAT; ++k) ASSERT_EQ(Define("MAT(M" + std::to_string(k) + ")(1,1)").result, 1) << k;
  EXPECT_EQ(Define("MAT(LAST)(1,1)").result, 0);
  EXPECT_EQ(Message(), 278);
  // The refused matrix is not counted.
  EXPECT_EQ(MatrixTable.NMAT, NWWMAT);
}

TEST_F(MatrixDefinitions, MatrixFiles) {
  using namespace std::string_literals;
  struct Case {
    // A std::string, because one row has a null character inside that would end a plain C string.
    std::string content;
    std::vector<double> values;
    int message;
  };
  // Tabs, line ends, blank lines and the null character separate values as blanks do, and two
  // commas together leave no empty element between them. Scale suffixes work, so 4k is 4000. The
  // file must hold exactly the 2*3 = 6 values: five or seven give 273, and a field that is no
  // number gives 272.
  const Case cases[] = {
      {"1 2, 3\n4k 5 6\n", {1, 2, 3, 4000, 5, 6}, 0},
      {"1\t2\0003\n\n  4,,5 6"s, {1, 2, 3, 4, 5, 6}, 0},
      {"1 2 3 4 5\n", {}, 273},
      {"1 2 3 4 5 6 7\n", {}, 273},
      {"", {}, 273},
      {"1 2 x 4 5 6\n", {}, 272},
      {"1 2 3 4 5 1e\n", {}, 272},
      // A field longer than the reader takes is no number.
      {"1 2 3 4 5 0." + std::string(80, '0') + "1\n", {}, 272},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    ERRMSG(0, 0, " ");
    MatrixTable = MatrixTableRecord{};
    WriteFile("m.dat", c.content);
    int message = 0;
    std::vector<double> values = Values("MAT(A)(2,3)=<m.dat>", message);
    EXPECT_EQ(message, c.message);
    if (c.message == 0) {
      EXPECT_EQ(values, c.values);
      // A matrix filled from a file is marked in MATINF, and MATRHS stays 0.
      EXPECT_EQ(MatrixTable.MATINF(1), 1);
      EXPECT_EQ(MatrixTable.MATRHS(1), 0);
    }
  }
  ERRMSG(0, 0, " ");
  MatrixTable = MatrixTableRecord{};
  int message = 0;
  // A file that does not exist has its own message, apart from those about its content.
  Values("MAT(A)(2,3)=<none.dat>", message);
  EXPECT_EQ(message, 147);
}

TEST_F(MatrixDefinitions, AFileLongerThanItsMatrixStopsAtTheLimit) {
  Start();
  std::string big;
  // Each line has 5000 values in 10000 characters, so the limit is passed within the first line.
  for (int i = 0; i < 5000; ++i) big += "1 ";
  WriteFile("big.dat", big + "\n" + big + "\n");
  static MatrixValues values;
  int count = 0;
  ASSERT_EQ(MATFIL("big.dat", 4, count, values), 1);
  // Reading stops one value past the limit of 4, which is enough for the caller to see that there
  // are too many.
  EXPECT_EQ(count, 5);
  // Through the definition, for a matrix of the largest size too.
  int message = 0;
  Values("MAT(A)(2,2)=<big.dat>", message);
  EXPECT_EQ(message, 273);
  ERRMSG(0, 0, " ");
  MatrixTable = MatrixTableRecord{};
  // 40 by 100 is 4000 elements, still fewer than the 10000 values in the file.
  Values("MAT(A)(40,100)=<big.dat>", message);
  EXPECT_EQ(message, 273);
}

TEST_F(MatrixDefinitions, ExpressionsAreRewrittenOverFirstElementNames) {
  // Each matrix takes four elements, so A starts at element 1, B at 5 and D at 9. The matrix C of
  // the rows below then starts at 13.
  const std::string head = "$$DES\n$NET:\nMAT(A)(2,2);\nMAT(%B)(2,2);\nMAT(D)(2,2);\n";
  ASSERT_EQ(DecodeMessage(head + "END;\n$$STOP\n"), 0);
  RUNCOM.IMODE = kNoAnalysis;
  struct Case {
    const char* expression;
    const char* rewritten;
    int message;
  };
  const Case cases[] = {
      {"A*%B'+D", "__000013=__000001*%__00005'+__000009", 0},
      {"(A+D)*%B", "__000013=(__000001+__000009)*%__00005", 0},
      {"A*2", "", 493},
      {"F(A)", "", 485},
      {"A*Q", "", 492},
      {"%A", "", 492},  // A is no internal matrix
      {"A+ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "", 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    ERRMSG(0, 0, " ");
    // Remembered so that C can be taken out of the table after each row; otherwise the next row
    // would define it twice.
    const int before = MatrixTable.NMAT;
    const Head h = Define(std::string("MAT(C)(2,2)=") + c.expression);
    ASSERT_EQ(h.result, 1);
    // Define leaves the element count as it was, so C's four elements are added for the call of
    // MATCOD and taken off again. This keeps C at element 13 in every row.
    MatrixTable.NMATEL += h.nel;
    int length = 0;
    // The statement is put into the buffer again with the same text, so the position from Define
    // still points just after its "=".
    const int coded = MATCOD(Put(std::string("MAT(C)(2,2)=") + c.expression), h.pos, RUNCOM.range4Start, length, 0);
    MatrixTable.NMATEL -= h.nel;
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(coded, c.message == 0 ? 1 : 0);
    if (c.message == 0) {
      EXPECT_EQ(Statement(length), c.rewritten);
    }
    MatrixTable.NMAT = before;
  }
  // Both forms are eight characters long: the "%" of an internal matrix costs one of the six
  // digits.
  EXPECT_EQ(MatrixElementName(5, false), "__000005");
  EXPECT_EQ(MatrixElementName(5, true), "%__00005");
}

}  // namespace
}  // namespace tirmex
