// The $TAB decoder, the inline TABLE and PWL constructs and the one-column references: tables are
// decoded from small descriptions and then evaluated through the table store's lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/model/model.hpp"
#include "engine/evaluation/table_records.hpp"

namespace tirmex {
namespace {

// Drives tables into the table store by two routes and looks values up there: whole descriptions
// go through DecodeMessage, while single statements are put into StatementBuffer for TABEXP, which
// creates tables for inline constructs, or TABREF, which completes references to existing ones. A
// table name sits in a slot of range 1 whose KFADR holds the negated table number, and that number
// is what the form and lookup calls take. Names and tables build up within a session, so tests
// that count them or provoke errors depend on where a session starts.
class TableDecoder : public CompilerSession {
 protected:
  // A description whose $$DES holds the given subsections and an empty network.
  static std::string With(const std::string& tables) {
    return "$$DES\n" + tables + "$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n";
  }

  int Slot(const std::string& name, int range = 1) {
    int top = RUNCOM.rangeTop(range);
    int slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(range), top, slot, kForward, kSearch) == 1 ? slot : 0;
  }
  // The table number of a table name (0 when the name is no table).
  int Table(const std::string& name) {
    int slot = Slot(name);
    return slot > 0 && KFADR(slot) < 0 ? -KFADR(slot) : 0;
  }
  static double Value(int table, double a1, double a2, int* statusOut = nullptr) {
    double d1 = 0, d2 = 0;
    int status = 0, k = 0;
    // For a table of columns a1 is the column and a2 the abscissa; for a grid or a family of
    // curves a1 is X and a2 is Y. The derivatives d1 and d2 are dropped.
    double v = EvaluateTableFunction(a1, a2, d1, d2, {}, table, k, {}, {}, status);
    if (statusOut != nullptr) *statusOut = status;
    return v;
  }
  void Put(const std::string& statement) {
    StatementBuffer.Blank();
    for (std::size_t i = 0; i < statement.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = statement[i];
  }
  static std::string Statement(int length) {
    return std::string(StatementBuffer.View().substr(0, static_cast<std::size_t>(length)));
  }
  static std::string Anonymous(int n) {
    std::string digits = std::to_string(n);
    // The name is a percent sign and eight characters filled with # on the left: 1 gives %#######1
    // and 12 gives %######12.
    return "%" + std::string(8 - digits.size(), '#') + digits;
  }
};

TEST_F(TableDecoder, EveryFormReachesTheStoreAndEvaluates) {
  WriteFile("curve.tab",
            "# x, two values\n"
            "\n"
            "0  1  2\n"
            "1, 3, 4   # a comment\n"
            "\t2\t5 ,6\n");
  ASSERT_EQ(DecodeMessage(With("$TAB: T1:\n0,0,1,10,2,15;\nEND;\n"
                               "$TAB: (ID=7):\n(0,1,2),(1,3,4),(2,1,2),REPEAT;\nEND;\n"
                               "$TAB: TF:\n<curve.tab>;\nEND;\n"
                               "$TAB: G2:\n(X:0,1,2,(Y=0):0,1,2,(Y=1):10,11,12);\nEND;\n"
                               "$TAB: P2:\n((Y=0):(0,1),(1,2),(Y=1):(0,3),(2,4));\nEND;\n")),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Str();
  // A table declared by ID has no name of its own. It is found under #T, the character whose code
  // is the ID, and # up to eight characters.
  int t1 = Table("T1"), id7 = Table(std::string("#T\7#####")), tf = Table("TF"), g2 = Table("G2"), p2 = Table("P2");
  ASSERT_EQ(std::vector<int>({t1, id7, tf, g2, p2}), std::vector<int>({1, 2, 3, 4, 5}));
  EXPECT_EQ(TableCount(), 5);

  // The flat list: one column, interpolated and extrapolated linearly.
  EXPECT_EQ(GetTableForm(t1), 1);
  EXPECT_DOUBLE_EQ(Value(t1, 1, 0.5), 5);
  EXPECT_DOUBLE_EQ(Value(t1, 1, 1.5), 12.5);
  // Beyond the last point the last segment goes on: from (1,10) to (2,15) the slope is 5, so 3
  // gives 15 + 5 = 20.
  EXPECT_DOUBLE_EQ(Value(t1, 1, 3), 20);
  // The vectors with REPEAT: two columns, period 2.
  EXPECT_EQ(GetTableForm(id7), 2);
  EXPECT_DOUBLE_EQ(FindTable(id7)->period, 2);
  EXPECT_DOUBLE_EQ(Value(id7, 2, 0.5), 3);
  // With period 2 the abscissa 4.5 falls back to 0.5, halfway between 1 and 3 in the first column.
  EXPECT_DOUBLE_EQ(Value(id7, 1, 4.5), 2);
  // The file: comment and blank lines skipped, blanks, TABs and commas between values.
  EXPECT_EQ(GetTableForm(tf), 2);
  EXPECT_DOUBLE_EQ(Value(tf, 1, 1.5), 4);
  EXPECT_DOUBLE_EQ(Value(tf, 2, 0.5), 3);
  // The grid and the family of curves take two arguments.
  EXPECT_EQ(GetTableForm(g2), 2);
  // At X=1 the curves for Y=0 and Y=1 give 1 and 11, and Y=0.5 lies halfway between them.
  EXPECT_DOUBLE_EQ(Value(g2, 1, 0.5), 6);
  EXPECT_EQ(FindTable(p2)->blockCount, 2);
  // Each curve has its own abscissae. At X=1 the first gives 2 and the second, halfway from (0,3)
  // to (2,4), gives 3.5; their mean is 2.75.
  EXPECT_DOUBLE_EQ(Value(p2, 1, 0.5), 2.75);

  // The register "$" + name passes the table by value: its function number + 0.1.
  int byValue = Slot("$T1", 5);
  ASSERT_GT(byValue, 0);
  // Slot returns a position counted over all ranges, while VV counts registers from 1 within range
  // 5, hence the subtraction.
  EXPECT_DOUBLE_EQ(VV(byValue - RUNCOM.rangeStart(5) + 1), Slot("T1") + 0.1);
}

TEST_F(TableDecoder, NamesInTablesAreReferencesReadAtRunTime) {
  ASSERT_EQ(DecodeMessage(With("$TAB: TR:\n0,PI,1,2;\nEND;\n")), 0) << ERRCOM.messageNumber;
  int t = Table("TR");
  ASSERT_GT(t, 0);
  // The reference calls count tables from 0, unlike the lookup and GetTableForm, so they get t -
  // 1.
  EXPECT_EQ(GetTableRefCount(t - 1), 1);
  int pi = Slot("PI", 5) - RUNCOM.rangeStart(5) + 1;
  std::vector<int> list(2);
  ASSERT_EQ(CollectTableReferences(t - 1, list), 1);
  // A reference is stored as the register number raised by CodeBoundary, which sets it apart from
  // a plain value.
  EXPECT_EQ(list[0], RUNCOM.CodeBoundary + pi);
  // The lookup reads referenced registers relative to this base, so it has to be set before the
  // first Value call on this table.
  SetTableValueBase(&VV(1));
  EXPECT_NEAR(Value(t, 1, 0), 3.14159265358979, 1e-12);
  VV(pi) = 4;
  // The new register value counts without decoding again: halfway between 4 and 2 is 3.
  EXPECT_DOUBLE_EQ(Value(t, 1, 0.5), 3);
}

struct TableError {
  const char* what;
  std::string tables;
  std::vector<std::pair<std::string, std::string>> files;
  int message;
  const char* context;  // a part of the error's context
};

std::string Bracketed(const std::string& name) { return "$TAB: TF:\n<" + name + ">;\nEND;\n"; }

TEST_F(TableDecoder, BadTablesGetTheirNumberedErrors) {
  // 1.00000005E208, which reads as a reference to register 5, written over three lines (the
  // statement reader joins them).
  const std::string huge =
      "100000005" + std::string(61, '0') + "\n" + std::string(70, '0') + "\n" + std::string(69, '0');
  // The digits of huge add up to 9 + 61 + 70 + 69 = 209, which puts the leading 1 at 10 to the
  // power 208. Line numbers in the expected contexts count comment and blank lines of the table
  // file too.
  const std::vector<TableError> cases = {
      {"abscissae not increasing", "$TAB: T1:\n0,0,1,10,1,15;\nEND;\n", {}, 436, "[1]"},
      {"odd number of elements", "$TAB: T1:\n0,0,1,10,2;\nEND;\n", {}, 137, ""},
      {"one point only", "$TAB: T1:\n0,0;\nEND;\n", {}, 759, ""},
      {"vectors of different lengths", "$TAB: T1:\n(0,1,2),(1,3,4),(2,5);\nEND;\n", {}, 22, ""},
      {"vector not opened", "$TAB: T1:\n(0,1),2,3;\nEND;\n", {}, 21, ""},
      {"vector not closed", "$TAB: T1:\n(0,1,(1,2);\nEND;\n", {}, 7, ""},
      {"identification number too large", "$TAB: (ID=256):\n0,0,1,1;\nEND;\n", {}, 249, ""},
      {"identification number not a number", "$TAB: (ID=A):\n0,0,1,1;\nEND;\n", {}, 81, ""},
      {"name used twice", "$TAB: T1:\n0,0,1,1;\nEND;\n$TAB: T1:\n0,0,1,1;\nEND;\n", {}, 314, "[T1]"},
      {"name of a built-in function", "$TAB: SIN:\n0,0,1,1;\nEND;\n", {}, 314, ""},
      {"name too long", "$TAB: " + std::string(32, 'T') + ":\n0,0,1,1;\nEND;\n", {}, 206, ""},
      {"no END", "$TAB: T1:\n0,0,1,1;\nX;\n", {}, 112, ""},
      {"file name without brackets", "$TAB: T1:\ncurve.tab;\nEND;\n", {}, 19, ""},
      {"unknown form", "$TAB: T1:\nA:B;\nEND;\n", {}, 10, ""},
      {"periods that do not match", "$TAB: T1:\n0,0,1,1,REPEAT;\nEND;\n", {}, 302, ""},
      {"data after REPEAT", "$TAB: T1:\n0,0,1,0,REPEAT,2,2;\nEND;\n", {}, 6, ""},
      {"unknown name", "$TAB: T1:\n0,NOSUCH,1,1;\nEND;\n", {}, 162, "[NOSUCH]"},
      {"number read as a register reference", "$TAB: T1:\n0," + huge + ",1,1;\nEND;\n", {}, 162, ""},
      {"grid head", "$TAB: G:\n(X:0,1,(Z=0):1,2,(Y=1):3,4);\nEND;\n", {}, 5, ""},
      {"grid block short", "$TAB: G:\n(X:0,1,(Y=0):1,(Y=1):3,4);\nEND;\n", {}, 22, ""},
      {"grid not closed", "$TAB: G:\n(X:0,1,(Y=0):1,2,(Y=1):3,4;\nEND;\n", {}, 162, ""},
      {"pairs out of turn", "$TAB: P:\n((Y=0):(0,1),2,(Y=1):(0,3),(2,4));\nEND;\n", {}, 5, ""},
      {"pairs not closed", "$TAB: P:\n((Y=0):(0,1),(1,2),(Y=1):(0,3),(2,4);\nEND;\n", {}, 38, ""},
      {"pairs not increasing", "$TAB: P:\n((Y=0):(0,1),(0,2),(Y=1):(0,3),(2,4));\nEND;\n", {}, 436, "[X-value: 0]"},
      {"missing file", Bracketed("none.tab"), {}, 704, "[none.tab]"},
      {"directory", Bracketed("../" + dir_.filename().string()), {}, 703, ""},
      {"two commas", Bracketed("c.tab"), {{"c.tab", "0 1\n1,,2\n"}}, 499, "[File: c.tab line    2]"},
      {"trailing comma", Bracketed("c.tab"), {{"c.tab", "0 1\n1,2,\n"}}, 499, ""},
      {"leading comma", Bracketed("c.tab"), {{"c.tab", "0 1\n,1 2\n"}}, 22, ""},
      {"too many values",
       Bracketed("c.tab"),
       {{"c.tab", "# h\n0 1 2\n1 2 3\n\n2 3 4 5\n"}},
       22,
       "[File: c.tab line    5]"},
      {"x not increasing", Bracketed("c.tab"), {{"c.tab", "0 1\n2 2\n2 3\n"}}, 449, "line    3]"},
      {"one line", Bracketed("c.tab"), {{"c.tab", "# only\n0 1\n"}}, 759, "[File: c.tab]"},
      {"no line", Bracketed("c.tab"), {{"c.tab", ""}}, 759, ""},
      {"one value a line", Bracketed("c.tab"), {{"c.tab", "0\n1\n"}}, 499, ""},
      {"not a number", Bracketed("c.tab"), {{"c.tab", "0 1\n1 nan\n"}}, 162, "[File: c.tab line    2]"},
      {"line too long", Bracketed("c.tab"), {{"c.tab", "0 1\n1 " + std::string(300, '2') + "\n"}}, 499, ""},
  };
  for (const TableError& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, text] : c.files) WriteFile(name, text);
    // T1 comes back in many cases, yet 314 is expected only where one description declares it
    // twice, so DecodeMessage must not carry names over from the case before.
    EXPECT_EQ(DecodeMessage(With(c.tables)), c.message) << ERRCOM.context.Str();
    // An empty context is found at position 0 of whatever text is there, so those cases check the
    // message number alone.
    EXPECT_NE(ERRCOM.context.Str().find(c.context), std::string::npos) << ERRCOM.context.Str();
  }
}

TEST_F(TableDecoder, InlineTablesBecomeCallsOfAnonymousTables) {
  StartSession();
  struct Case {
    const char* statement;
    const char* rewritten;
    std::vector<double> at;  // x, then the expected value of the first new table
  };
  // The inner construct is compiled first and gets the first name.
  const std::vector<Case> cases = {
      {"Y=2*TABLE(0,0,1,10)(X)", "Y=2*@1(1,X)", {0.5, 5}},
      {"Y=TABLE((0,1,2),(1,3,4))(2,X)", "Y=@1(2,X)", {0.5, 2}},
      {"Y=TABLE(0,0,1,1)(TABLE(0,1,1,2)(X))+1", "Y=@2(1,@1(1,X))+1", {0.5, 1.5}},
      {"Y=PWL(V(A,B),(0,0),(1,2))", "Y=@1(V(A,B),@0)", {0.5, 1}},
      {"Y=PWL(X,0,0,1,4)", "Y=@1(X,@0)", {0.25, 1}},
  };
  // The session starts once for all cases, so anonymous names keep counting up; counter holds how
  // many the earlier cases used.
  int counter = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    std::string s = c.statement;
    Put(s);
    int newLast = 0;
    int first = TableCount() + 1;
    ASSERT_EQ(TABEXP(static_cast<int>(s.size()), newLast, "()+-*/,=:"), 1) << ERRCOM.messageNumber;
    std::string expected = c.rewritten;
    // Turns the placeholders @1 and @2 into the names this case should get. With counter at 2, @2
    // becomes %#######4 and @1 becomes %#######3. @0 is literal text of a rewritten PWL call and
    // ends the loop, so it must stand after all placeholders.
    for (std::size_t at; (at = expected.find('@')) != std::string::npos && expected[at + 1] != '0';)
      expected.replace(at, 2, Anonymous(counter + (expected[at + 1] - '0')));
    counter += static_cast<int>(TableCount() + 1 - first);
    EXPECT_EQ(Statement(newLast), expected);
    // For nested constructs the first new table is the inner one: TABLE(0,1,1,2) gives 1.5 at 0.5.
    EXPECT_DOUBLE_EQ(Value(first, 1, c.at[0]), c.at[1]);
    EXPECT_EQ(GetTableForm(first), s.find("PWL") != std::string::npos || s.find("(2,X)") != std::string::npos ? 2 : 1);
  }
  // Without a construct the statement is left as it is.
  Put("Y=XTABLE(1)+PWL2(3)");
  int newLast = 0;
  // The keywords count only as whole names, so XTABLE and PWL2 do not match. A return of 0 also
  // stands for a refused statement, which the next test tells apart by KSTAT.
  EXPECT_EQ(TABEXP(19, newLast, "()+-*/,=:"), 0);
  EXPECT_EQ(Statement(19), "Y=XTABLE(1)+PWL2(3)");
}

TEST_F(TableDecoder, MisplacedInlineTablesAreRefused) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"Y=2*PWL(X,(0,0),(1,1))", 164},  {"Y=PWL(X,(0,0),(1,1))+1", 164},
      {"Y=PWL((0,0),(1,1))(X)", 164},   {"Y=PWL(X,(0,0),(1,1))*TABLE(0,0,1,1)(X)", 164},
      {"Y=PWL(X,0,0,1,0,REPEAT)", 167}, {"Y=TABLE(0,0,1,1)", 5},
      {"Y=TABLE(0,0,1,1", 5},           {"Y=TABLE(0,0,1,1)(A,B,C)", 5},
      {"Y=TABLE(0,0,1,1,1,1)(X)", 436}, {"Y=TABLE(<none.tab>)(X)", 704},
  };
  for (const auto& [statement, message] : cases) {
    SCOPED_TRACE(statement);
    // A refused statement leaves KSTAT and the message set, so each case needs a fresh session.
    StartSession();
    Put(statement);
    int newLast = 0;
    EXPECT_EQ(TABEXP(static_cast<int>(statement.size()), newLast, "()+-*/,=:"), 0);
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    EXPECT_EQ(ERRCOM.messageNumber, message);
  }
  StartSession();
  // Range 1 is made to look full up to the start of range 2, which leaves no slot for the
  // anonymous table's name.
  RUNCOM.rangeTop(1) = RUNCOM.rangeStart(2) - 1;
  Put("Y=TABLE(0,0,1,1)(X)");
  int newLast = 0;
  EXPECT_EQ(TABEXP(19, newLast, "()+-*/,=:"), 0);
  EXPECT_EQ(ERRCOM.messageNumber, 219);
  // Ten constructs in a statement are rewritten; an eleventh is more than the rewriting holds.
  for (const auto& [count, message] : {std::pair{10, 0}, std::pair{11, 213}}) {
    // The new session also undoes the full range set above; without it the ten constructs would
    // find no slots.
    StartSession();
    std::string many = "Y=0";
    for (int i = 0; i < count; ++i) many += "+TABLE(0,0,1,1)(X)";
    Put(many);
    EXPECT_EQ(TABEXP(static_cast<int>(many.size()), newLast, "()+-*/,=:"), message == 0 ? 1 : 0);
    EXPECT_EQ(ERRCOM.messageNumber, message);
  }
}

TEST_F(TableDecoder, OneColumnReferencesGetTheirColumn) {
  ASSERT_EQ(DecodeMessage(With("$TAB: T1:\n0,0,1,1;\nEND;\n$TAB: T2:\n(0,0,0),(1,1,1);\nEND;\n")), 0);
  std::string s = "Y=T1(X)+T2(X)+T1(1,X)+SIN(X)+T1(T1(A+B))+XT1(X)+T1()";
  Put(s);
  int last = static_cast<int>(s.size());
  ASSERT_EQ(TABREF(last), 1);
  // Only references to the one-column T1 with a single argument gain "1,", nested ones included.
  // T2, the call that already has two arguments, the empty call and XT1 stay. Three insertions
  // lengthen the statement by six, and last follows.
  EXPECT_EQ(Statement(last), "Y=T1(1,X)+T2(X)+T1(1,X)+SIN(X)+T1(1,T1(1,A+B))+XT1(X)+T1()");
  // No room for the insertion: the caller reports it.
  std::string full(kStatementChars - 1, 'A');
  // The replacement keeps the length at kStatementChars - 1, so the two characters to insert would
  // end one past the buffer.
  full.replace(0, 5, "T1(X)");
  Put(full);
  last = static_cast<int>(full.size());
  EXPECT_EQ(TABREF(last), 0);
}

}  // namespace
}  // namespace tirmex
